// The comparison delegates: the four comparisons over every kind against the
// machine's relational operators, MPFR's predicates and GMP, complex
// comparisons through the merge of the part results, and the delegates and
// factories whose operation a control input chooses.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_common/core_bases.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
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

// The mix reaches the edge cases of ordering: zeros of both signs, infinities, NaN, and 1e-40,
// which is subnormal in single but normal in double. 1.0000001 still differs from 1.0 in single,
// where it rounds to the next float above 1.
const std::vector<double> kValues = {0.0, -0.0, 1.0, -1.0, 2.5, 1e-40, kInf, -kInf, kNaN, 3.0, 1.0000001};

// Both operands share one type and the result is fixed point. The type goes in by address, so a
// caller that passes a local type such as f53 or f18 keeps it alive while its delegates run.
POperatorInfo compareInfo(const simulation::VarType* operand) {
  POperatorInfo info;
  info.m_outTypes = {kFixed};
  info.m_inTypes = {operand, operand};
  return info;
}

// The four comparisons of the machine: LT, GTE, EQ, NE (less or greater).
template <class T> std::vector<long> machine(T a, T b) {
  // The order of the entries must match the order in which onBlock runs its delegates. The last
  // entry is not written as a != b, because that is true for NaN; with a NaN operand this form
  // gives 0 in all four places. For 0.0 and -0.0 the result is 0, 1, 1, 0.
  return {a < b ? 1L : 0L, a >= b ? 1L : 0L, a == b ? 1L : 0L, (a < b || b < a) ? 1L : 0L};
}

// Runs the four comparison delegates over all pairs of values, as vector
// elements of one block, and answers their outputs per pair.
template <class R>
std::vector<std::vector<long>> onBlock(const std::string& portType, const simulation::VarType* type,
                                       const std::vector<std::pair<double, double>>& pairs,
                                       const std::function<void(simulation::WideTypedFormat&, double)>& encode) {
  // The port width is the number of pairs, so 121 pairs on double ports give "double:121" for both
  // inputs and "ufix1:121" for the output.
  const std::string port = portType + ":" + std::to_string(pairs.size());
  std::vector<std::vector<long>> results(pairs.size());
  // Each call builds a fresh block and step around one delegate and appends one result to every
  // pair, so the order of the calls below decides what each position in a result means.
  auto run = [&](ComplexDelegate* d) {
    // The block type stays CmpLT for all four runs. The operation comes from the delegate handed
    // in, not from this name.
    Block b("CmpLT", 2, 1, port + ";" + port, "ufix1:" + std::to_string(pairs.size()));
    PVectorMap work(b.S, *b.ports, d);
    Step step(static_cast<int>(2 * pairs.size()), static_cast<int>(pairs.size()));
    // The flat input array holds all first operands and then all second operands: pair i sits at
    // slots i and n + i, where n is the number of pairs.
    for (size_t i = 0; i < pairs.size(); ++i) {
      encode(step.inputs[i], pairs[i].first);
      encode(step.inputs[pairs.size() + i], pairs[i].second);
    }
    work.executeStep(step.param);
    for (size_t i = 0; i < pairs.size(); ++i) results[i].push_back(mpz_get_si(step.outputs[i].m_value));
  };
  const POperatorInfo info = compareInfo(type);
  // LT, GTE, EQ, NE: the order that machine() and the other expected vectors use. Moving one of
  // these lines would compare results of different operations.
  run(new CxDBinary<PCompareLT<R>, FixedRef, R>(info, false));
  run(new CxDBinary<PCompareGTE<R>, FixedRef, R>(info, false));
  run(new CxDBinary<simulation::PCompareEQ<R>, FixedRef, R>(info, false));
  run(new CxDBinary<simulation::PCompareNE<R>, FixedRef, R>(info, false));
  return results;
}

// Forms the full square, so each value also meets itself and each unequal pair appears in both
// orders: 11 values give 121 pairs.
std::vector<std::pair<double, double>> allPairs(const std::vector<double>& v) {
  std::vector<std::pair<double, double>> p;
  for (double a : v)
    for (double b : v) p.push_back({a, b});
  return p;
}

} // namespace

TEST(PrimCompare, FourComparisonsOverEveryKind) {
  // Every test opens with this guard. As the first local it is destroyed last, after the blocks,
  // delegates and references that the test builds.
  TempStacksGuard stacks;
  const auto pairs = allPairs(kValues);
  // Single and double against the machine's operators.
  const auto single = onBlock<SingleRef>("single", kSingle, pairs, [](simulation::WideTypedFormat& w, double v) {
    // The value is rounded to float before it is encoded, and the same cast is applied to the
    // expected operands below, so both sides compare the same numbers.
    simulation::IEEE_Single(static_cast<float>(v)).Set(w);
    w.setSimPortType(simulation::SPT_SINGLE);
  });
  const auto dbl = onBlock<DoubleRef>("double", kDouble, pairs, [](simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  });
  // The setting is read at run time because it changes the right answer. For the pair 0.0 and
  // 1e-40 in single, flushing makes the operands equal (0, 1, 1, 0); without it the first is less
  // (1, 0, 0, 0).
  const bool flush = simulation::IEEE_Single::subnormalsToZero;
  for (size_t i = 0; i < pairs.size(); ++i) {
    float a = static_cast<float>(pairs[i].first), b = static_cast<float>(pairs[i].second);
    if (flush) { // the ports read subnormals as zeros of their sign
      if (std::fpclassify(a) == FP_SUBNORMAL) a = std::signbit(a) ? -0.0f : 0.0f;
      if (std::fpclassify(b) == FP_SUBNORMAL) b = std::signbit(b) ? -0.0f : 0.0f;
    }
    EXPECT_EQ(single[i], machine(a, b)) << pairs[i].first << " vs " << pairs[i].second;
    // The double operands are used as they are, since none of the values is subnormal in double.
    EXPECT_EQ(dbl[i], machine(pairs[i].first, pairs[i].second)) << pairs[i].first << " vs " << pairs[i].second;
  }
  // Variable precision at 53 bits on double ports, against MPFR's predicates.
  const simulation::VarFloatType f53("float64_m52", 11, 52, true);
  // 52 stored bits and the implicit one give the 53 bits of a double, so every port value enters
  // the variable type without rounding.
  const auto var = onBlock<VarFloatRef>("double", &f53, pairs, [](simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  });
  mpfr_t x, y;
  // The argument list is variadic and ends at a null mpfr_ptr, hence the cast; mpfr_clears below
  // needs the same terminator.
  mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
  for (size_t i = 0; i < pairs.size(); ++i) {
    mpfr_set_d(x, pairs[i].first, MPFR_RNDN);
    mpfr_set_d(y, pairs[i].second, MPFR_RNDN);
    // The predicates promise only a nonzero value for true, so they are mapped to 1 before the
    // comparison. mpfr_lessgreater_p is false for NaN, as is the NE entry in machine().
    const std::vector<long> want = {mpfr_less_p(x, y) ? 1L : 0L, mpfr_greaterequal_p(x, y) ? 1L : 0L,
                                    mpfr_equal_p(x, y) ? 1L : 0L, mpfr_lessgreater_p(x, y) ? 1L : 0L};
    EXPECT_EQ(var[i], want) << pairs[i].first << " vs " << pairs[i].second;
  }
  mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
  // Fixed point compares the stored integers, against GMP.
  const std::vector<double> ints = {0, 1, -1, 127, -128, 5, 4};
  // The 7 integers give 49 pairs. They include the limits of a signed byte and neighbours such as
  // 4 and 5, whose results would change with an error of one.
  const auto fpairs = allPairs(ints);
  // The integer is written straight into the slot's value, with no floating-point bit pattern and
  // no port type as in the encoders above.
  const auto fixed = onBlock<FixedRef>("sfix32", kFixed, fpairs, [](simulation::WideTypedFormat& w, double v) {
    mpz_set_d(w.m_value, v);
  });
  for (size_t i = 0; i < fpairs.size(); ++i) {
    // Only the sign of cmp carries meaning, so the expected results test it against zero instead
    // of using its magnitude.
    const int c = cmp(mpz_class(fpairs[i].first), mpz_class(fpairs[i].second));
    EXPECT_EQ(fixed[i], (std::vector<long>{c < 0, c >= 0, c == 0, c != 0})) << fpairs[i].first << " vs "
                                                                            << fpairs[i].second;
  }
}

TEST(PrimCompare, VariablePrecisionAt18Bits) {
  TempStacksGuard stacks;
  const simulation::VarFloatType f18("float26_m17", 8, 17, true);
  const POperatorInfo info = compareInfo(&f18);
  // No block is built here: the operands are set directly and the operators are called by hand, so
  // the operands can hold 18-bit values that no port has to carry.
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
      // This store does the rounding. Just above 1 the 18-bit values are 2^-17 apart, about
      // 7.6e-6, so 1 + 1e-7 becomes 1 while 1 + 1e-5 becomes 1 + 2^-17 and stays different.
      mpfr_set_d(a.value(), x, MPFR_RNDN);
      mpfr_set_d(b.value(), y, MPFR_RNDN);
      // All four operators write into the same output, so the integer is read out before the next
      // one runs.
      auto run = [&](auto& op) {
        op.apply2Op(out, a, b);
        return mpz_get_si(out.getRef());
      };
      EXPECT_EQ(run(lt), mpfr_less_p(a.value(), b.value()) ? 1 : 0) << x << " < " << y;
      EXPECT_EQ(run(gte), mpfr_greaterequal_p(a.value(), b.value()) ? 1 : 0) << x << " >= " << y;
      EXPECT_EQ(run(eq), mpfr_equal_p(a.value(), b.value()) ? 1 : 0) << x << " == " << y;
      EXPECT_EQ(run(ne), mpfr_lessgreater_p(a.value(), b.value()) ? 1 : 0) << x << " != " << y;
    }
  // The loop takes its expected values from the same rounded operands and so would not notice a
  // change in the rounding. This last check fixes the answer itself: the two inputs must compare
  // equal.
  mpfr_set_d(a.value(), 1.0, MPFR_RNDN);
  mpfr_set_d(b.value(), 1.0 + 1e-7, MPFR_RNDN);
  eq.apply2Op(out, a, b);
  EXPECT_EQ(mpz_get_si(out.getRef()), 1);
}

TEST(PrimCompare, ComplexComparisonsMergeThePartResults) {
  TempStacksGuard stacks;
  POperatorInfo merge;
  merge.m_outTypes = {kFixed};
  // The second entry is the mask switch: it is off here and is set to 1 for the last block of this
  // test.
  merge.m_intParams = {1, 0};
  // The operands are lists of parts, real before imaginary, with a single entry when the port is
  // real. The row holds a factory and not a delegate, so each block gets a new one.
  struct Row {
    std::string name;
    std::function<ComplexDelegate*(const POperatorInfo&, const POperatorInfo&)> make;
    std::string in0, in1;
    std::vector<double> a, b;
    long want;
  };
  using R = DoubleRef;
  // Equality needs both parts to agree, so the two part results are joined with And. A real
  // operand counts as having imaginary part 0: 3 equals 3 + 0i but not 3 + 1i.
  auto eqMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<simulation::PCompareEQ<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  // With And the order holds only if it holds in both parts. For 1 + 5i < 2 + 1i the parts give 1
  // and 0, so the result is 0, although the first operand is not >= the second either.
  auto ltMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<PCompareLT<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  auto gteMerge = [](const POperatorInfo& c, const POperatorInfo& m) {
    return new CxDBinaryCompMerge<PCompareGTE<R>, simulation::PAnd<0>, FixedRef, R>(c, m);
  };
  // One differing part is enough for not-equal, hence Or in place of And. With NaN + 0i against
  // real 1, NaN is neither less nor greater and 0 equals 0, so both parts give 0 and so does the
  // result.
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
    // The index runs on through both operands, because the second starts right after the parts of
    // the first: at slot 1 after a real operand, at slot 2 after a complex one.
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
  // The slots read 4 + 5i and 4 + 6i. The real parts agree and the imaginary parts differ, so Or
  // gives 1, and the mask must leave that bit in place.
  const long in[] = {4, 5, 4, 6};
  for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
  work.executeStep(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 1);
}

// ---------------------------------------------------------------------------
// Control inputs


TEST(PrimControl, ComparisonChosenByTheControlInput) {
  TempStacksGuard stacks;
  // Codes 0 to 4 select the named relations; 7 and -1 stand for codes outside that range, above
  // and below it.
  const std::vector<int> codes = {0, 1, 2, 3, 4, 7, -1};
  const std::vector<std::pair<double, double>> pairs = {{1, 2}, {2, 1}, {2, 2}, {0.0, -0.0}, {kNaN, 1}, {1, kNaN},
                                                        {-kInf, kInf}};
  // The default branch is not-equal built from less and greater, so like the other five results it
  // is 0 when an operand is NaN. The same lambda also serves the fixed-point check, where the
  // integers convert to double exactly.
  auto relation = [](int code, double a, double b) -> long {
    switch (code) {
    case 0: return a < b;
    case 1: return a <= b;
    case 2: return a == b;
    case 3: return a >= b;
    case 4: return a > b;
    default: return a < b || a > b;
    }
  };
  for (int code : codes) {
    Block b("CmpLT", 3, 1, "sfix8:1;double:7;double:7", "ufix1:7");
    PVectorMap work(b.S, *b.ports,
                    new CxDCtrlBinary<PCompareCtrl<DoubleRef>, FixedRef, DoubleRef>(compareInfo(kDouble), false));
    Step step(16, 8);
    mpz_set_si(step.inputs[0].m_value, code); // a scalar control serves every element
    // Slot 0 holds the control, slots 1 to 7 the first operands and slots 8 to 14 the second. The
    // offset 8 is one control plus seven elements and must change with the number of pairs.
    for (size_t i = 0; i < pairs.size(); ++i) {
      putDouble(step.inputs[1 + i], pairs[i].first);
      putDouble(step.inputs[8 + i], pairs[i].second);
    }
    work.executeStep(step.param);
    for (size_t i = 0; i < pairs.size(); ++i)
      EXPECT_EQ(mpz_get_si(step.outputs[i].m_value), relation(code, pairs[i].first, pairs[i].second))
          << "code " << code << " on " << pairs[i].first << ", " << pairs[i].second;
  }
  // Fixed point: the stored integers; other codes are not-equal.
  Block b("CmpLT", 3, 1, "sfix8:1;sfix16:1;sfix16:1", "ufix1:1");
  PVectorMap work(b.S, *b.ports,
                  new CxDCtrlBinary<PCompareCtrl<FixedRef>, FixedRef, FixedRef>(compareInfo(kFixed), false));
  Step step(8, 4);
  mpz_set_si(step.inputs[1].m_value, -3);
  mpz_set_si(step.inputs[2].m_value, 5);
  // Only the control slot changes between runs; -3 and 5 stay in place. Codes 0, 1, 7 and -1 must
  // give 1 on them, and codes 2, 3 and 4 must give 0.
  for (int code : codes) {
    mpz_set_si(step.inputs[0].m_value, code);
    work.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), relation(code, -3, 5)) << code;
  }
  // Only the real parts are compared.
  Block c("CmpLT", 3, 1, "sfix8:1;double:1:c;double:1:c", "ufix1:1");
  PVectorMap complexWork(c.S, *c.ports,
                         new CxDCtrlBinary<PCompareCtrl<DoubleRef>, FixedRef, DoubleRef>(compareInfo(kDouble), false));
  // The step of the fixed-point block is reused, with all five slots overwritten. The operands are
  // 1 + 5i and 1 - 5i under code 2, so the result 1 shows that the differing imaginary parts play
  // no role.
  mpz_set_si(step.inputs[0].m_value, 2);
  putDouble(step.inputs[1], 1);
  putDouble(step.inputs[2], 5);
  putDouble(step.inputs[3], 1);
  putDouble(step.inputs[4], -5);
  complexWork.executeStep(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 1);
}

TEST(PrimControl, AddSubtractWithControl) {
  TempStacksGuard stacks;
  // Real double: 5 and 3 give 2 with control 0, 8 with control 1.
  {
    Block b("AddSub", 3, 1, "sfix8:1;double:1;double:1", "double:1");
    // The factory returns null for a block it declines, so the pointer is checked before it is
    // used. The unique_ptr takes over the work it returns.
    std::unique_ptr<PWork> work(createAddSubCtrlWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    putDouble(step.inputs[1], 5);
    putDouble(step.inputs[2], 3);
    // Only zero subtracts; any other tested control adds, including the negative -4.
    for (auto [control, want] : {std::pair<long, double>{0, 2}, {1, 8}, {-4, 8}}) {
      mpz_set_si(step.inputs[0].m_value, control);
      work->executeStep(step.param);
      EXPECT_EQ(doubleAt(step.outputs[0]), want) << control;
    }
  }
  // Complex single: the same real control for both parts.
  {
    Block b("AddSub", 3, 1, "sfix8:1;single:1:c;single:1:c", "single:1:c");
    std::unique_ptr<PWork> work(createAddSubCtrlWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(8, 4);
    // The data are 5 + 1i and 3 + 4i. Control 0 gives 2 - 3i and control 1 gives 8 + 5i.
    const float data[] = {5, 1, 3, 4};
    for (size_t i = 0; i < 4; ++i) {
      simulation::IEEE_Single(data[i]).Set(step.inputs[1 + i]);
      step.inputs[1 + i].setSimPortType(simulation::SPT_SINGLE);
    }
    // The output slot holds the bit pattern of the single as an integer, so it is narrowed to 32
    // bits and reinterpreted, not converted by value.
    auto at = [&](size_t i) { return std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(step.outputs[i].m_value))); };
    mpz_set_si(step.inputs[0].m_value, 0);
    work->executeStep(step.param);
    EXPECT_EQ(at(0), 2.0f);
    EXPECT_EQ(at(1), -3.0f);
    mpz_set_si(step.inputs[0].m_value, 1);
    work->executeStep(step.param);
    EXPECT_EQ(at(0), 8.0f);
    EXPECT_EQ(at(1), 5.0f);
  }
  // Fixed point: the control keeps its fraction length, the data inputs are
  // aligned.
  {
    Block b("AddSub", 3, 1, "sfix8_En2:1;sfix16_En4:2;sfix16_En4:2", "sfix17_En4:2");
    std::unique_ptr<PWork> work(createAddSubCtrlWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    // The one flagged input is the control, whose 2 fraction bits differ from the 4 of the data
    // and output ports.
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{1, 0, 0}));
    Step step(8, 4);
    mpz_set_si(step.inputs[0].m_value, 0);
    // With 4 fraction bits these stand for 5 and -1, then 3 and 2. Subtracting gives 2 and -3,
    // stored as 32 and -48.
    const long data[] = {80, -16, 48, 32};
    for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[1 + i].m_value, data[i]);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 32);
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), -48);
  }
  // Declined port counts.
  Block two("AddSub", 2, 1, "double:1;double:1", "double:1");
  // With two inputs there is no port left for the control, so the factory answers null. The
  // minimum and maximum factory below likewise declines a second output.
  EXPECT_EQ(createAddSubCtrlWork(two.S, *two.ports), nullptr);
  Block outs("AddSub", 3, 2, "sfix8:1;double:1;double:1", "double:1;double:1");
  EXPECT_EQ(createMinMaxCtrlWork(outs.S, *outs.ports), nullptr);
}

TEST(PrimControl, MinimumAndMaximumWithControl) {
  TempStacksGuard stacks;
  // Control 0 asks for the minimum and any other value, such as 5, for the maximum. A NaN on one
  // side yields the other operand and NaN on both sides stays NaN. On equal operands y is
  // returned, which is why min(-0, 0) is +0 here and max(0, -0) is -0.
  struct Row {
    long control;
    double x, y, want;
  } rows[] = {
      {0, 1, 2, 1},          {1, 1, 2, 2},         {0, kNaN, 2, 2},        {0, 2, kNaN, 2},
      {1, kNaN, kNaN, kNaN}, {1, kNaN, 2, 2},      {1, 2, kNaN, 2},        {0, 0.0, -0.0, -0.0},
      {0, -0.0, 0.0, 0.0},   {1, 0.0, -0.0, -0.0}, {5, -kInf, kInf, kInf}, {0, 3, 3, 3},
  };
  Block b("MinMax", 3, 1, "sfix8:1;double:1;double:1", "double:1");
  std::unique_ptr<PWork> work(createMinMaxCtrlWork(b.S, *b.ports));
  ASSERT_NE(work, nullptr);
  Step step(4, 4);
  for (const Row& r : rows) {
    mpz_set_si(step.inputs[0].m_value, r.control);
    putDouble(step.inputs[1], r.x);
    putDouble(step.inputs[2], r.y);
    work->executeStep(step.param);
    // A plain equality check would fail on the NaN row and could not tell -0 from +0, which
    // several rows depend on.
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[0]), r.want))
        << (r.control == 0 ? "min(" : "max(") << r.x << ", " << r.y << ") = " << doubleAt(step.outputs[0]);
  }
  // Fixed point: x when strictly smaller (larger), else y.
  Block f("MinMax", 3, 1, "sfix8:1;sfix16:1;sfix16:1", "sfix16:1");
  std::unique_ptr<PWork> fixed(createMinMaxCtrlWork(f.S, *f.ports));
  // The smaller and the larger operand each appear on both sides, so a delegate that returned a
  // fixed side would fail: min(3, 5) takes x, min(7, -2) takes y.
  for (auto [control, x, y, want] : {std::tuple<long, long, long, long>{0, 3, 5, 3}, {1, 3, 5, 5}, {0, 7, -2, -2},
                                     {1, 7, -2, 7}}) {
    mpz_set_si(step.inputs[0].m_value, control);
    mpz_set_si(step.inputs[1].m_value, x);
    mpz_set_si(step.inputs[2].m_value, y);
    fixed->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << control << ": " << x << ", " << y;
  }
}

// ---------------------------------------------------------------------------
// ldexp, integer power and polynomial banks with a control input

namespace {

// A description whose double parameters are the given values.
struct ValuesInfo : POperatorInfo {
  std::vector<double> values;
  // The index is checked by at(), so a delegate that asks for more coefficients than the test
  // supplies gets an exception and not a stray value.
  double getDoubleParam(unsigned index, bool) const override { return values.at(index); }
};

template <class R> POperatorInfo unaryInfo(const simulation::VarType* out, const simulation::VarType* in,
                                           std::vector<int> params = {}) {
  POperatorInfo info;
  info.m_outTypes = {out};
  info.m_inTypes = {in};
  info.m_intParams = std::move(params);
  return info;
}

} // namespace

TEST(PrimControl, LdExpAndIntegerPower) {
  TempStacksGuard stacks;
  // The ends of the range leave single precision in both directions: 1.5 * 2^130 overflows to
  // infinity and -0.1 * 2^-200 underflows to -0, while double still holds both.
  const std::vector<int> exponents = {-200, -3, -1, 0, 1, 5, 130};
  const std::vector<double> values = {1.5, -0.1, 3e-39, 1e30, 0.0, -7.0};
  // The flag goes in as the integer parameter of the delegates and turns the sign of the exponent:
  // with it set, a control of 5 scales by 2^-5.
  for (bool negate : {false, true}) {
    // Double: the machine's ldexp; single: through double, rounded once.
    Block b("LdExp", 2, 1, "double:6;sfix16:1", "double:6");
    PVectorMap work(b.S, *b.ports,
                    new CxDCtrlUnary<PLdExp<DoubleRef>, DoubleRef>(unaryInfo<DoubleRef>(kDouble, kDouble, {negate}),
                                                                    false));
    Block s("LdExp", 2, 1, "single:6;sfix16:1", "single:6");
    PVectorMap single(s.S, *s.ports,
                      new CxDCtrlUnary<PLdExp<SingleRef>, SingleRef>(unaryInfo<SingleRef>(kSingle, kSingle, {negate}),
                                                                      false));
    Block f("LdExp", 2, 1, "sfix32:6;sfix16:1", "sfix40:6");
    PVectorMap fixed(f.S, *f.ports,
                     new CxDCtrlUnary<simulation::PLdExp<FixedRef>, FixedRef>(
                         unaryInfo<FixedRef>(kFixed, kFixed, {negate}), false));
    for (int e : exponents) {
      const int k = negate ? -e : e;
      Step step(8, 8), sstep(8, 8), fstep(8, 8);
      for (size_t i = 0; i < values.size(); ++i) {
        putDouble(step.inputs[i], values[i]);
        simulation::IEEE_Single(static_cast<float>(values[i])).Set(sstep.inputs[i]);
        sstep.inputs[i].setSimPortType(simulation::SPT_SINGLE);
        // The fixed-point operands are the values in eighths, cut toward zero: 1.5 becomes 12 and
        // -7 becomes -56.
        mpz_set_si(fstep.inputs[i].m_value, static_cast<long>(values[i] * 8));
      }
      mpz_set_si(step.inputs[6].m_value, e);
      mpz_set_si(sstep.inputs[6].m_value, e);
      // The fixed-point block gets the exponent limited to -20..20, so -200 arrives as -20. The
      // expected shift fk below repeats the same limit before it applies the negation.
      mpz_set_si(fstep.inputs[6].m_value, e < -20 ? -20 : (e > 20 ? 20 : e));
      work.executeStep(step.param);
      single.executeStep(sstep.param);
      fixed.executeStep(fstep.param);
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(sameDouble(doubleAt(step.outputs[i]), std::ldexp(values[i], k))) << values[i] << " e " << k;
        float in = static_cast<float>(values[i]);
        if (simulation::IEEE_Single::subnormalsToZero && std::fpclassify(in) == FP_SUBNORMAL)
          in = std::signbit(in) ? -0.0f : 0.0f; // the port reads it flushed
        // Scaling in double is exact for these inputs, so the cast to float is the only rounding.
        // Results can become subnormal here, such as 1.5 * 2^-130, which is why the flush is
        // applied to the result as well as to the input.
        float want = static_cast<float>(std::ldexp(static_cast<double>(in), k));
        if (simulation::IEEE_Single::subnormalsToZero && std::fpclassify(want) == FP_SUBNORMAL)
          want = std::signbit(want) ? -0.0f : 0.0f;
        const float got = std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(sstep.outputs[i].m_value)));
        // Comparing bit patterns makes the sign of a zero count, which a float comparison would
        // ignore.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << values[i] << " e " << k;
        const int fk = negate ? -(e < -20 ? -20 : (e > 20 ? 20 : e)) : (e < -20 ? -20 : (e > 20 ? 20 : e));
        mpz_class x = static_cast<long>(values[i] * 8), wantFixed;
        // A negative exponent must round toward minus infinity and not toward zero, hence the
        // floor division: -56 scaled by 2^-5 is -1.75 and must give -2.
        if (fk >= 0)
          wantFixed = x << fk;
        else
          mpz_fdiv_q_2exp(wantFixed.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(-fk));
        EXPECT_EQ(mpz_class(fstep.outputs[i].m_value), wantFixed) << x << " e " << fk;
      }
    }
  }
  // Variable precision: exact scaling rounded once; x^n against MPFR.
  const simulation::VarFloatType f18("float26_m17", 8, 17, true);
  const simulation::VarFloatType f53("float64_m52", 11, 52, true);
  // Input at 53 bits and output at 18 place the only rounding at the result. One description
  // serves both the scaling and the power delegate.
  POperatorInfo narrowing = unaryInfo<VarFloatRef>(&f18, &f53, {0});
  CxDCtrlUnary<PLdExp<VarFloatRef>, VarFloatRef> ldexpV(narrowing, false);
  CxDCtrlUnary<PPown<VarFloatRef>, VarFloatRef> pown(narrowing, false);
  Block v("LdExp", 2, 1, "double:1;sfix16:1", "double:1");
  // The map carries no delegate of its own. It supplies the ports while the two local delegates
  // are called through apply, and their results are read from their out members instead of the
  // output slots.
  PVectorMap holder(v.S, *v.ports, nullptr);
  Step step(4, 4);
  mpfr_t want;
  mpfr_init2(want, 18);
  for (double x : {1.0 + 1e-9, -3.3, 0.7, 1e10}) {
    for (int n : {-3, 0, 2, 7}) {
      putDouble(step.inputs[0], x);
      mpz_set_si(step.inputs[1].m_value, n);
      ldexpV.apply(holder, step.param, 0, 0);
      mpfr_set_d(want, std::ldexp(x, n), MPFR_RNDN);
      EXPECT_EQ(mpfr_cmp(ldexpV.out.value(), want), 0) << x << " e " << n;
      pown.apply(holder, step.param, 0, 0);
      mpfr_t xx;
      mpfr_init2(xx, 53);
      mpfr_set_d(xx, x, MPFR_RNDN);
      // The base is held exactly in 53 bits and MPFR rounds the power once to the 18 bits of want.
      // Exponent -3 covers the reciprocal and 0 the constant 1.
      mpfr_pow_si(want, xx, n, MPFR_RNDN);
      mpfr_clear(xx);
      EXPECT_EQ(mpfr_cmp(pown.out.value(), want), 0) << x << " ^ " << n;
    }
  }
  mpfr_clear(want);
}

TEST(PrimControl, PolynomialBanks) {
  TempStacksGuard stacks;
  // Three banks of two polynomials of three coefficients; coefficient j of
  // polynomial i is value i + 6 j (all constant terms first).
  ValuesInfo info;
  info.m_outTypes = {kSingle};
  // The three numbers are the banks, the polynomials over all banks and the coefficients per
  // polynomial; 6 * 3 accounts for the 18 values. The single-bank case below follows the same
  // scheme with 1, 2, 3 and 6 values.
  info.m_intParams = {3, 6, 3};
  // The fixed seed gives the same coefficients on every run.
  std::mt19937 random(41);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (int i = 0; i < 18; ++i) info.values.push_back(u(random));
  // Evaluates from the highest coefficient down, each 6 places before the last: row 3 uses values
  // 15, 9 and 3.
  auto horner = [&](int row, float x) {
    float r = static_cast<float>(info.values[static_cast<size_t>(row + 12)]);
    for (int k = 1; k >= 0; --k) {
      // The volatile product is rounded to float before the addition. Without it the compiler
      // could fuse the two steps, and the exact comparison below could fail in the last bit.
      volatile float p = r * x;
      r = p + static_cast<float>(info.values[static_cast<size_t>(row + 6 * k)]);
    }
    return r;
  };
  Block b("Polynomial", 2, 1, "single:4;sfix16:1", "single:4");
  PVectorMap work(b.S, *b.ports, new CxDCtrlUnary<PPolynomialBank<SingleRef>, SingleRef>(info, false));
  Step step(8, 8);
  const float xs[] = {0.5f, -1.25f, 2.0f, 0.1f};
  for (size_t i = 0; i < 4; ++i) {
    simulation::IEEE_Single(xs[i]).Set(step.inputs[i]);
    step.inputs[i].setSimPortType(simulation::SPT_SINGLE);
  }
  // Controls 0 to 2 choose their own bank; those outside the range, 3, 100 and -1, all fall to the
  // last one.
  for (auto [control, bank] : {std::pair<long, int>{0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}, {-1, 2}}) {
    mpz_set_si(step.inputs[4].m_value, control);
    work.executeStep(step.param);
    for (size_t e = 0; e < 4; ++e) {
      const float got = std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(step.outputs[e].m_value)));
      // Within a bank the elements take its polynomials in turn: elements 0 and 2 use the first, 1
      // and 3 the second. With bank 1, element 3 is checked against row 3.
      EXPECT_EQ(got, horner(static_cast<int>(e % 2) + 2 * bank, xs[e])) << "control " << control << " element " << e;
    }
  }
  // One bank: no control input is read (the block has none).
  ValuesInfo one = info;
  one.m_intParams = {1, 2, 3};
  one.values = {1, 2, 3, 4, 5, 6}; // p0 = 1 + 3x + 5x^2, p1 = 2 + 4x + 6x^2
  Block c("Polynomial", 1, 1, "double:2", "double:2");
  one.m_outTypes = {kDouble};
  PVectorMap single(c.S, *c.ports, new CxDCtrlUnary<PPolynomialBank<DoubleRef>, DoubleRef>(one, false));
  Step s(4, 4);
  // Element 0 goes through p0 and element 1 through p1: p0(2) = 27 and p1(-1) = 4.
  putDouble(s.inputs[0], 2);
  putDouble(s.inputs[1], -1);
  single.executeStep(s.param);
  EXPECT_EQ(doubleAt(s.outputs[0]), 1 + 3 * 2 + 5 * 4);
  EXPECT_EQ(doubleAt(s.outputs[1]), 2 - 4 + 6);
}

TEST(PrimControl, MultiplexerAndSelector) {
  TempStacksGuard stacks;
  // Multiplexer of three data inputs: control 0..2 picks input 1..3, 3 and -1
  // give 0; the stored integers pass unchanged.
  POperatorInfo mux;
  mux.m_outTypes = {kFixed};
  mux.m_intParams = {3};
  Block b("Mux", 4, 1, "sfix8:1;sfix16:2;sfix16:2;sfix16:2", "sfix16:2");
  PVectorMap work(b.S, *b.ports, new CxDSelUnary<simulation::PMux>(mux, false));
  Step step(8, 4);
  const long data[] = {11, 12, 21, 22, 31, 32};
  // Slot 0 is left for the control; the inputs follow in pairs, so input 2 holds 21 and 22 in
  // slots 3 and 4.
  for (size_t i = 0; i < 6; ++i) mpz_set_si(step.inputs[1 + i].m_value, data[i]);
  for (auto [control, want0, want1] : {std::tuple<long, long, long>{0, 11, 12}, {1, 21, 22}, {2, 31, 32}, {3, 0, 0},
                                       {-1, 0, 0}}) {
    mpz_set_si(step.inputs[0].m_value, control);
    work.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want0) << control;
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), want1) << control;
  }
  // Complex data: both parts from the chosen input; a control per element.
  Block c("Mux", 3, 1, "sfix8:2;sfix16:2:c;sfix16:2:c", "sfix16:2:c");
  // The description is built by a lambda called on the spot. It names two data inputs, and the
  // elementwise delegate reads one control for each element.
  PVectorMap complexMux(c.S, *c.ports, new CxDSelUnaryElementwise<simulation::PMux>([] {
                          POperatorInfo m;
                          m.m_outTypes = {kFixed};
                          m.m_intParams = {2};
                          return m;
                        }()));
  Step cs(12, 4);
  mpz_set_si(cs.inputs[0].m_value, 1);
  mpz_set_si(cs.inputs[1].m_value, 0);
  // The two controls take slots 0 and 1, so data start at slot 2: input 1 holds 100 to 103 and
  // input 2 holds 104 to 107, as real and imaginary parts in turn.
  for (size_t i = 0; i < 8; ++i) mpz_set_si(cs.inputs[2 + i].m_value, 100 + static_cast<long>(i));
  complexMux.executeStep(cs.param);
  EXPECT_EQ(mpz_get_si(cs.outputs[0].m_value), 104); // element 0 of input 2
  EXPECT_EQ(mpz_get_si(cs.outputs[1].m_value), 105);
  EXPECT_EQ(mpz_get_si(cs.outputs[2].m_value), 102); // element 1 of input 1
  EXPECT_EQ(mpz_get_si(cs.outputs[3].m_value), 103);

  // Selector of four cases: default d0, then (condition, data) pairs.
  POperatorInfo sel;
  sel.m_outTypes = {kFixed};
  sel.m_intParams = {4, 4};
  Block s("Select", 7, 1, "sfix16:1;ufix1:1;sfix16:1;ufix1:1;sfix16:1;ufix1:1;sfix16:1", "sfix16:1");
  PVectorMap selector(s.S, *s.ports, new CxDSelUnary<simulation::PSelector>(sel, false));
  Step ss(8, 4);
  // Data sit in the even slots and conditions in the odd ones. The data are written once, and the
  // loop changes only the conditions.
  mpz_set_si(ss.inputs[0].m_value, -5);
  mpz_set_si(ss.inputs[2].m_value, 10);
  mpz_set_si(ss.inputs[4].m_value, 20);
  mpz_set_si(ss.inputs[6].m_value, 30);
  // The first true condition wins: 0, 1, 1 gives 20 although the third is also set, and with none
  // set the default -5 is returned.
  for (auto [c1, c2, c3, want] : {std::tuple<long, long, long, long>{0, 1, 1, 20}, {0, 0, 0, -5}, {1, 1, 1, 10},
                                  {0, 0, 1, 30}}) {
    mpz_set_si(ss.inputs[1].m_value, c1);
    mpz_set_si(ss.inputs[3].m_value, c2);
    mpz_set_si(ss.inputs[5].m_value, c3);
    selector.executeStep(ss.param);
    EXPECT_EQ(mpz_get_si(ss.outputs[0].m_value), want) << c1 << c2 << c3;
  }
}

TEST(PrimControl, MinMaxAgreesWithTheHardwareCoreOnOrdinaryValues) {
  TempStacksGuard stacks;
  // The hardware core's model at single and double precision against the
  // block's delegate on the same operands.
  std::mt19937_64 random(43);
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  // NaN and pairs of zeros with opposite signs are left out of this list; they are checked
  // separately at the end, since on such zeros the two sides give different results.
  std::vector<std::pair<double, double>> pairs = {{1, 2}, {2, 1}, {-3, 3}, {5, 5}, {-kInf, 1}, {kInf, -kInf}};
  for (int i = 0; i < 200; ++i) pairs.push_back({u(random), u(random)});
  // Builds a new block for each call and returns the result as double. Widening a single to double
  // is exact, so both precisions can be compared in the same way.
  auto delegateResult = [](long control, double x, double y, bool single) {
    Block b("MinMax", 3, 1, single ? "sfix8:1;single:1;single:1" : "sfix8:1;double:1;double:1",
            single ? "single:1" : "double:1");
    std::unique_ptr<PWork> work(createMinMaxCtrlWork(b.S, *b.ports));
    Step step(4, 4);
    mpz_set_si(step.inputs[0].m_value, control);
    for (int k = 0; k < 2; ++k) {
      const double v = k == 0 ? x : y;
      if (single) {
        simulation::IEEE_Single(static_cast<float>(v)).Set(step.inputs[1 + k]);
        step.inputs[1 + k].setSimPortType(simulation::SPT_SINGLE);
      } else {
        putDouble(step.inputs[1 + k], v);
      }
    }
    work->executeStep(step.param);
    return single ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(step.outputs[0].m_value))))
                  : doubleAt(step.outputs[0]);
  };
  auto core = [](bool maximum, double x, double y, bool single) {
    const unsigned p = single ? 24 : 53;
    mpfr_t a, b;
    mpfr_inits2(p, a, b, static_cast<mpfr_ptr>(nullptr));
    // For single, the operand is rounded to float just as the delegate's input is, so both sides
    // start from the same number; 24 and 53 bits then hold it without further rounding.
    mpfr_set_d(a, single ? static_cast<float>(x) : x, MPFR_RNDN);
    mpfr_set_d(b, single ? static_cast<float>(y) : y, MPFR_RNDN);
    mpfr_ptr r = nomora::minMaxOf(a, b, maximum, false, p, MPFR_RNDN);
    // The result is copied into a double before it is given back through releaseMPFR; a and b are
    // separate and are cleared on their own.
    const double d = mpfr_get_d(r, MPFR_RNDN);
    NumValue::releaseMPFR(r);
    mpfr_clears(a, b, static_cast<mpfr_ptr>(nullptr));
    return d;
  };
  for (bool single : {true, false})
    for (auto [x, y] : pairs)
      for (long control : {0L, 1L})
        EXPECT_TRUE(sameDouble(delegateResult(control, x, y, single), core(control != 0, x, y, single)))
            << (control ? "max(" : "min(") << x << ", " << y << ")" << (single ? " single" : " double");
  // Where the rules differ: zeros of both signs. The block takes input 2 on
  // equal values; the core orders -0 below +0.
  for (bool single : {true, false}) {
    // For min(-0, +0) the delegate returns its second operand, +0, and the core returns -0. For
    // max(+0, -0) the results are -0 and +0.
    EXPECT_TRUE(sameDouble(delegateResult(0, -0.0, 0.0, single), 0.0));
    EXPECT_TRUE(sameDouble(core(false, -0.0, 0.0, single), -0.0));
    EXPECT_TRUE(sameDouble(delegateResult(1, 0.0, -0.0, single), -0.0));
    EXPECT_TRUE(sameDouble(core(true, 0.0, -0.0, single), 0.0));
    // Both agree that a NaN is passed over.
    EXPECT_TRUE(sameDouble(delegateResult(0, kNaN, 2, single), 2));
    EXPECT_TRUE(sameDouble(core(false, kNaN, 2, single), 2));
  }
}
