// The comparison delegates: the four comparisons over every kind against the
// machine's relational operators, MPFR's predicates and GMP, and complex
// comparisons through the merge of the part results.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim_ops.h"
#include "mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/port_values.h"

using namespace mqx_prim;
using mqx_prim_testing::Block;
using mqx_prim_testing::Step;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;
using simulation::testing::TempStacksGuard;
using namespace mqx_prim_testing;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::vector<double> kValues = {0.0, -0.0, 1.0, -1.0, 2.5, 1e-40, kInf, -kInf, kNaN, 3.0, 1.0000001};

POperatorInfo compareInfo(const simulation::VarType* operand) {
  POperatorInfo info;
  info.m_outTypes = {kFixed};
  info.m_inTypes = {operand, operand};
  return info;
}

// The four comparisons of the machine: LT, GTE, EQ, NE (less or greater).
template <class T> std::vector<long> machine(T a, T b) {
  return {a < b ? 1L : 0L, a >= b ? 1L : 0L, a == b ? 1L : 0L, (a < b || b < a) ? 1L : 0L};
}

// Runs the four comparison delegates over all pairs of values, as vector
// elements of one block, and answers their outputs per pair.
template <class R>
std::vector<std::vector<long>> onBlock(const std::string& portType, const simulation::VarType* type,
                                       const std::vector<std::pair<double, double>>& pairs,
                                       const std::function<void(simulation::WideTypedFormat&, double)>& encode) {
  const std::string port = portType + ":" + std::to_string(pairs.size());
  std::vector<std::vector<long>> results(pairs.size());
  auto run = [&](ComplexDelegate* d) {
    Block b("CmpLT", 2, 1, port + ";" + port, "ufix1:" + std::to_string(pairs.size()));
    PVectorMap work(b.S, *b.ports, d);
    Step step(static_cast<int>(2 * pairs.size()), static_cast<int>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
      encode(step.inputs[i], pairs[i].first);
      encode(step.inputs[pairs.size() + i], pairs[i].second);
    }
    work.executeStep(step.param);
    for (size_t i = 0; i < pairs.size(); ++i) results[i].push_back(mpz_get_si(step.outputs[i].m_value));
  };
  const POperatorInfo info = compareInfo(type);
  run(new CxDBinary<PCompareLT<R>, FixedRef, R>(info, false));
  run(new CxDBinary<PCompareGTE<R>, FixedRef, R>(info, false));
  run(new CxDBinary<simulation::PCompareEQ<R>, FixedRef, R>(info, false));
  run(new CxDBinary<simulation::PCompareNE<R>, FixedRef, R>(info, false));
  return results;
}

std::vector<std::pair<double, double>> allPairs(const std::vector<double>& v) {
  std::vector<std::pair<double, double>> p;
  for (double a : v)
    for (double b : v) p.push_back({a, b});
  return p;
}

} // namespace

TEST(PrimCompare, FourComparisonsOverEveryKind) {
  TempStacksGuard stacks;
  const auto pairs = allPairs(kValues);
  // Single and double against the machine's operators.
  const auto single = onBlock<SingleRef>("single", kSingle, pairs, [](simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Single(static_cast<float>(v)).Set(w);
    w.setSimPortType(simulation::SPT_SINGLE);
  });
  const auto dbl = onBlock<DoubleRef>("double", kDouble, pairs, [](simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  });
  const bool flush = simulation::IEEE_Single::subnormalsToZero;
  for (size_t i = 0; i < pairs.size(); ++i) {
    float a = static_cast<float>(pairs[i].first), b = static_cast<float>(pairs[i].second);
    if (flush) { // the ports read subnormals as zeros of their sign
      if (std::fpclassify(a) == FP_SUBNORMAL) a = std::signbit(a) ? -0.0f : 0.0f;
      if (std::fpclassify(b) == FP_SUBNORMAL) b = std::signbit(b) ? -0.0f : 0.0f;
    }
    EXPECT_EQ(single[i], machine(a, b)) << pairs[i].first << " vs " << pairs[i].second;
    EXPECT_EQ(dbl[i], machine(pairs[i].first, pairs[i].second)) << pairs[i].first << " vs " << pairs[i].second;
  }
  // Variable precision at 53 bits on double ports, against MPFR's predicates.
  const simulation::VarFloatType f53("float64_m52", 11, 52, true);
  const auto var = onBlock<VarFloatRef>("double", &f53, pairs, [](simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  });
  mpfr_t x, y;
  mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
  for (size_t i = 0; i < pairs.size(); ++i) {
    mpfr_set_d(x, pairs[i].first, MPFR_RNDN);
    mpfr_set_d(y, pairs[i].second, MPFR_RNDN);
    const std::vector<long> want = {mpfr_less_p(x, y) ? 1L : 0L, mpfr_greaterequal_p(x, y) ? 1L : 0L,
                                    mpfr_equal_p(x, y) ? 1L : 0L, mpfr_lessgreater_p(x, y) ? 1L : 0L};
    EXPECT_EQ(var[i], want) << pairs[i].first << " vs " << pairs[i].second;
  }
  mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
  // Fixed point compares the stored integers, against GMP.
  const std::vector<double> ints = {0, 1, -1, 127, -128, 5, 4};
  const auto fpairs = allPairs(ints);
  const auto fixed = onBlock<FixedRef>("sfix32", kFixed, fpairs, [](simulation::WideTypedFormat& w, double v) {
    mpz_set_d(w.m_value, v);
  });
  for (size_t i = 0; i < fpairs.size(); ++i) {
    const int c = cmp(mpz_class(fpairs[i].first), mpz_class(fpairs[i].second));
    EXPECT_EQ(fixed[i], (std::vector<long>{c < 0, c >= 0, c == 0, c != 0})) << fpairs[i].first << " vs "
                                                                            << fpairs[i].second;
  }
}

TEST(PrimCompare, VariablePrecisionAt18Bits) {
  TempStacksGuard stacks;
  const simulation::VarFloatType f18("float26_m17", 8, 17, true);
  const POperatorInfo info = compareInfo(&f18);
  VarFloatRef a(&f18), b(&f18);
  FixedRef out(kFixed);
  PCompareLT<VarFloatRef> lt(info);
  PCompareGTE<VarFloatRef> gte(info);
  simulation::PCompareEQ<VarFloatRef> eq(info);
  simulation::PCompareNE<VarFloatRef> ne(info);
  // Values that differ beyond 18 bits compare equal once rounded.
  const std::vector<double> values = {0.0, -0.0, 1.0, 1.0 + 1e-7, 1.0 + 1e-5, -3.5, kInf, kNaN, 1e-30};
  for (double x : values)
    for (double y : values) {
      mpfr_set_d(a.value(), x, MPFR_RNDN);
      mpfr_set_d(b.value(), y, MPFR_RNDN);
      auto run = [&](auto& op) {
        op.apply2Op(out, a, b);
        return mpz_get_si(out.getRef());
      };
      EXPECT_EQ(run(lt), mpfr_less_p(a.value(), b.value()) ? 1 : 0) << x << " < " << y;
      EXPECT_EQ(run(gte), mpfr_greaterequal_p(a.value(), b.value()) ? 1 : 0) << x << " >= " << y;
      EXPECT_EQ(run(eq), mpfr_equal_p(a.value(), b.value()) ? 1 : 0) << x << " == " << y;
      EXPECT_EQ(run(ne), mpfr_lessgreater_p(a.value(), b.value()) ? 1 : 0) << x << " != " << y;
    }
  mpfr_set_d(a.value(), 1.0, MPFR_RNDN);
  mpfr_set_d(b.value(), 1.0 + 1e-7, MPFR_RNDN);
  eq.apply2Op(out, a, b);
  EXPECT_EQ(mpz_get_si(out.getRef()), 1);
}

TEST(PrimCompare, ComplexComparisonsMergeThePartResults) {
  TempStacksGuard stacks;
  POperatorInfo merge;
  merge.m_outTypes = {kFixed};
  merge.m_intParams = {1, 0};
  struct Row {
    std::string name;
    std::function<ComplexDelegate*(const POperatorInfo&, const POperatorInfo&)> make;
    std::string in0, in1;
    std::vector<double> a, b;
    long want;
  };
  using R = DoubleRef;
  auto eqMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<simulation::PCompareEQ<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  auto ltMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<PCompareLT<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  auto gteMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<PCompareGTE<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  auto neMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<simulation::PCompareNE<R>, simulation::POr<0>, FixedRef, R>(c, m);
  };
  const std::vector<Row> rows = {
      {"real 3 == 3 + 0i", eqMerge, "double:1", "double:1:c", {3}, {3, 0}, 1},
      {"real 3 == 3 + 1i", eqMerge, "double:1", "double:1:c", {3}, {3, 1}, 0},
      {"1 + 5i < 2 + 1i", ltMerge, "double:1:c", "double:1:c", {1, 5}, {2, 1}, 0},
      {"1 + 1i < 2 + 2i", ltMerge, "double:1:c", "double:1:c", {1, 1}, {2, 2}, 1},
      {"2 + 2i >= 2 + 1i", gteMerge, "double:1:c", "double:1:c", {2, 2}, {2, 1}, 1},
      {"1 + 2i != 1 + 3i", neMerge, "double:1:c", "double:1:c", {1, 2}, {1, 3}, 1},
      {"1 + 2i != 1 + 2i", neMerge, "double:1:c", "double:1:c", {1, 2}, {1, 2}, 0},
      {"1 + 0i != real 1", neMerge, "double:1:c", "double:1", {1, 0}, {1}, 0},
      {"nan != real 1", neMerge, "double:1:c", "double:1", {kNaN, 0}, {1}, 0},
  };
  for (const Row& row : rows) {
    Block b("CmpEQ", 2, 1, row.in0 + ";" + row.in1, "ufix1:1");
    PVectorMap work(b.S, *b.ports, row.make(compareInfo(kDouble), merge));
    Step step(8, 4);
    size_t k = 0;
    for (double v : row.a) {
      simulation::IEEE_Double(v).Set(step.inputs[k]);
      step.inputs[k++].setSimPortType(simulation::SPT_DOUBLE);
    }
    for (double v : row.b) {
      simulation::IEEE_Double(v).Set(step.inputs[k]);
      step.inputs[k++].setSimPortType(simulation::SPT_DOUBLE);
    }
    work.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), row.want) << row.name;
  }
  // With the mask on, the merged result keeps its low bits only.
  POperatorInfo masked = merge;
  masked.m_intParams = {1, 1};
  Block b("CmpNE", 2, 1, "sfix16:1:c;sfix16:1:c", "ufix1:1");
  PVectorMap work(b.S, *b.ports,
                  new CxDBinaryCompMerge<simulation::PCompareNE<FixedRef>, simulation::POr<0>, FixedRef, FixedRef>(
                      compareInfo(kFixed), masked));
  Step step(8, 4);
  const long in[] = {4, 5, 4, 6};
  for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
  work.executeStep(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 1);
}
