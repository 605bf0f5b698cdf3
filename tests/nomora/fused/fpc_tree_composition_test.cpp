// The FPC adder trees and dot products against the composition of their
// nodes. Every node of the tree schedule (the cast from IEEE, the
// multiplier, the FPC-to-FPC widening, the FPC adder, the normaliser and
// the cast back to IEEE) is built alone through its builder on FPC ports and
// run by the evaluator; applied along the schedule (pairs level by level,
// the odd operand carried, the narrower operand of a pair widened to the
// other's width, every sum of each p-th adder level normalised, the root
// normalised when its width is not wF + 1) they give the tree's result bit
// for bit. Each node's own datapath is held to its rule on rationals by the
// node tests (fpc_add_test, fpc_norm_test, fpc_casts_test, fpc_mul_test).
//
// The exact sum: where no operand and no node is special and the result is
// a normal number, the result differs from the exact sum of the addends
// (or products), computed on GMP rationals with subnormal operands read as
// zeros, by no more than the errors the nodes' rules allow: half a unit of
// the left operand's last place per adder (its right operand cut a quarter
// below that place, the magnitude's last bit dropped), a unit of the
// result's last place per multiplier and normaliser (one rounding each);
// casts and widenings are exact.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/fpc_format.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

// An FPC number as its node gives it: the bits of the number port, the
// 3-bit code and the mantissa width.
struct FPCValue {
  mpz_class bits;
  unsigned code = 0;
  int width = 0;
};

// The nodes of one format and rounding type, each a model of its own made
// once, on FPC ports.
class Nodes {
public:
  Nodes(int wE, int wF, int rounding) : m_wE(wE), m_wF(wF), m_rounding(rounding) {}

  FPCValue castIn(const Pattern& x) {
    Node& n = node("castIn", 0, [&](mqx_test::TestModel& b) {
      const FPCValuePair p = castIEEEToFPC(b.input("x", Format::ieee(m_wE, m_wF)), nullptr, "c", m_wF + 1);
      return std::vector<vorsk::Signal*>{p.first, p.second};
    });
    n.ev->setInput(0, x.get());
    return run(n, m_wF + 1);
  }
  FPCValue multiply(const Pattern& x, const Pattern& y) {
    Node& n = node("mul", 0, [&](mqx_test::TestModel& b) {
      const FPCValuePair p = fpcMul(b.input("x", Format::ieee(m_wE, m_wF)), b.input("y", Format::ieee(m_wE, m_wF)),
                                    nullptr, "m", m_rounding);
      return std::vector<vorsk::Signal*>{p.first, p.second};
    });
    n.ev->setInput(0, x.get());
    n.ev->setInput(1, y.get());
    return run(n, m_wF + 1);
  }
  FPCValue widen(const FPCValue& a, int width) {
    if (a.width == width) return a;
    Node& n = node("widen" + std::to_string(width), a.width, [&](mqx_test::TestModel& b) {
      const FPCValuePair p = castFPCToFPC(number(b, "x", a.width), nullptr, "w", width);
      return std::vector<vorsk::Signal*>{p.first, p.second};
    });
    set(n, 0, a);
    return run(n, width);
  }
  FPCValue add(const FPCValue& a, const FPCValue& c) {
    Node& n = node("add", a.width, [&](mqx_test::TestModel& b) {
      const FPCValuePair x = number(b, "x", a.width), y = number(b, "y", a.width);
      const FPCValuePair p = fpcAdd(x, y, b.input("s", Format::fixed(1, 0, false)), nullptr, "a", m_rounding);
      return std::vector<vorsk::Signal*>{p.first, p.second};
    });
    set(n, 0, a);
    set(n, 2, c);
    n.ev->setInput(4, 0l);
    return run(n, a.width + 2);
  }
  FPCValue normalise(const FPCValue& a) {
    Node& n = node("norm", a.width, [&](mqx_test::TestModel& b) {
      vorsk::FloatingPoint target(static_cast<unsigned>(m_wE), static_cast<unsigned>(m_wF));
      const FPCValuePair p = fpcNorm(number(b, "x", a.width), nullptr, "n", &target, m_rounding);
      return std::vector<vorsk::Signal*>{p.first, p.second};
    });
    set(n, 0, a);
    return run(n, m_wF + 1);
  }
  Pattern castOut(const FPCValue& a) {
    Node& n = node("castOut", a.width, [&](mqx_test::TestModel& b) {
      return std::vector<vorsk::Signal*>{castFPCToIEEE(number(b, "x", a.width), nullptr, "o")};
    });
    set(n, 0, a);
    n.ev->evaluate();
    return Pattern(n.ev->output(0));
  }

  // The value of a regular FPC number of the width, exactly, and its last
  // place.
  std::pair<mpq_class, mpq_class> valueAndUlp(const FPCValue& a) const {
    const nomora::FPCLayout layout = nomora::FPCLayout::fpc(m_wE, m_wF, (a.width - m_wF - 1) / 2);
    mpfr_t v;
    mpfr_init2(v, 64);
    nomora::decodeFPC(layout, a.bits, a.code, v);
    mpq_class q;
    if (!mpfr_zero_p(v)) mpfr_get_q(q.get_mpq_t(), v);
    mpfr_clear(v);
    long e = mpz_class((a.bits >> a.width) & ((mpz_class(1) << (m_wE + 2)) - 1)).get_si();
    if (e >= (1l << (m_wE + 1))) e -= 1l << (m_wE + 2);
    return {q, pow2(e - layout.bias() - layout.fractionBits())};
  }

private:
  struct Node {
    std::unique_ptr<mqx_test::TestModel> model;
    mqx::Evaluator* ev = nullptr;
  };

  FPCValuePair number(mqx_test::TestModel& b, const std::string& name, int width) const {
    return {b.input(name, Format::ieee(m_wE + 2, width)), b.input(name + "c", Format::fixed(3, 0, false))};
  }
  template <class Build> Node& node(const std::string& kind, int width, Build build) {
    const auto key = std::make_pair(kind, width);
    auto it = m_nodes.find(key);
    if (it != m_nodes.end()) return it->second;
    Node n;
    n.model = std::make_unique<mqx_test::TestModel>(kind, mqx::LintMode::Structural);
    const std::vector<vorsk::Signal*> outputs = build(*n.model);
    for (std::size_t k = 0; k < outputs.size(); ++k) n.model->output("r" + std::to_string(k), outputs[k]);
    n.ev = &n.model->make();
    return m_nodes.emplace(key, std::move(n)).first->second;
  }
  static void set(Node& n, int input, const FPCValue& a) {
    n.ev->setInput(input, a.bits.get_mpz_t());
    n.ev->setInput(input + 1, static_cast<long>(a.code));
  }
  static FPCValue run(Node& n, int width) {
    n.ev->evaluate();
    return {mpz_class(n.ev->output(0)), static_cast<unsigned>(mpz_get_ui(n.ev->output(1))), width};
  }

  int m_wE, m_wF, m_rounding;
  std::map<std::pair<std::string, int>, Node> m_nodes;
};

struct Row {
  bool products;
  int wE, wF, n, rounding, period;
  std::size_t vectors;
};

std::string nameOf(const Row& r) {
  return std::string(r.products ? "FPCDotProduct" : "FPCAdderTree") + "N" + std::to_string(r.n) + "_" +
         formatName(r.wE, r.wF) + "Type" + std::to_string(r.rounding) + "Period" +
         (r.period < 0 ? "Minus" + std::to_string(-r.period) : std::to_string(r.period));
}
std::string rowName(const ::testing::TestParamInfo<Row>& info) { return nameOf(info.param); }
void PrintTo(const Row& r, std::ostream* os) { *os << nameOf(r); }

// The result of the composed nodes, and the sum of the errors their rules
// allow (nothing when an operand or node is special).
struct Composition {
  Pattern result;
  std::optional<mpq_class> allowed;
  std::vector<mpq_class> operands;  // the exact addends (products)
};

Composition compose(Nodes& nodes, const Row& r, const std::vector<Pattern>& in) {
  Composition c;
  mpq_class allowed = 0;
  bool special = false;
  std::vector<FPCValue> level;
  auto regular = [&](const FPCValue& v) {
    if (v.code != 0) special = true;
    return !special;
  };
  if (r.products) {
    for (std::size_t j = 0; 2 * j + 1 < in.size(); ++j) {
      const FPCValue x = nodes.castIn(in[2 * j]), y = nodes.castIn(in[2 * j + 1]);
      const FPCValue p = nodes.multiply(in[2 * j], in[2 * j + 1]);
      if (regular(x) && regular(y) && regular(p)) {
        c.operands.push_back(nodes.valueAndUlp(x).first * nodes.valueAndUlp(y).first);
        allowed += nodes.valueAndUlp(p).second;
      }
      level.push_back(p);
    }
  } else {
    for (const Pattern& x : in) {
      level.push_back(nodes.castIn(x));
      if (regular(level.back())) c.operands.push_back(nodes.valueAndUlp(level.back()).first);
    }
  }
  int counter = r.period;
  while (level.size() >= 2) {
    --counter;
    const bool normalise = r.period > 0 && counter == 0;
    std::vector<FPCValue> next;
    for (std::size_t i = 0; 2 * i < level.size(); ++i) {
      if (2 * i + 1 == level.size()) {
        next.push_back(level[2 * i]);
        continue;
      }
      const int width = std::max(level[2 * i].width, level[2 * i + 1].width);
      const FPCValue a = nodes.widen(level[2 * i], width), b = nodes.widen(level[2 * i + 1], width);
      FPCValue sum = nodes.add(a, b);
      if (regular(sum)) {
        // The left operand is the one of the larger exponent.
        const auto [va, ua] = nodes.valueAndUlp(a);
        const auto [vb, ub] = nodes.valueAndUlp(b);
        allowed += (ua > ub ? ua : ub) / 2;
      }
      if (normalise) {
        const FPCValue n = nodes.normalise(sum);
        if (regular(n)) allowed += nodes.valueAndUlp(n).second;
        sum = n;
      }
      next.push_back(sum);
    }
    if (normalise) counter = r.period;
    level = next;
  }
  FPCValue root = level.front();
  if (root.width != r.wF + 1) {
    const FPCValue n = nodes.normalise(root);
    if (regular(n)) allowed += nodes.valueAndUlp(n).second;
    root = n;
  }
  c.result = nodes.castOut(root);
  if (!special) c.allowed = allowed;
  return c;
}

DecomposeMathFunc* makeTree(const Row& r) {
  const auto uE = static_cast<unsigned>(r.wE), uF = static_cast<unsigned>(r.wF);
  if (r.products) return new DMFloatFPCDotProduct(uE, uF, r.n, r.rounding, r.period);
  return new DMFloatFPCAdderTree(uE, uF, r.n, r.rounding, r.period);
}

class FPCTreeComposition : public ::testing::TestWithParam<Row> {};

TEST_P(FPCTreeComposition, EqualsItsNodesAndStaysNearTheExactSum) {
  const Row& r = GetParam();
  const Format f = Format::ieee(r.wE, r.wF);
  const std::vector<Format> inputs(static_cast<std::size_t>(r.n), f);
  CoreHarness tree([&] { return makeTree(r); }, inputs, {f}, HarnessOptions());
  mqx::Evaluator& ev = tree.evaluator();
  Nodes nodes(r.wE, r.wF, r.rounding);
  const Vectors vectors = seededVectors(inputs, r.vectors, 330 + static_cast<unsigned long>(r.n * 16 + r.rounding));
  std::size_t summed = 0, inexact = 0;
  for (const std::vector<Pattern>& v : vectors) {
    for (std::size_t i = 0; i < v.size(); ++i) ev.setInput(static_cast<int>(i), v[i].get());
    ev.evaluate();
    const Pattern got(ev.output(0));
    const Composition c = compose(nodes, r, v);
    std::string operands;
    for (const Pattern& p : v) operands += " " + bitsText(p, f.width());
    ASSERT_EQ(mpz_cmp(got.get(), c.result.get()), 0)
        << "operands" << operands << ": tree " << bitsText(got, f.width()) << ", nodes " << bitsText(c.result, f.width());
    // The exact sum, where the result is a normal number.
    const Fields fields = fieldsOf(got, r.wE, r.wF);
    if (!c.allowed || fields.exponent == 0 || fields.exponent == (1ul << r.wE) - 1) continue;
    mpq_class exact = 0;
    for (const mpq_class& q : c.operands) exact += q;
    mpfr_t result;
    mpfr_init2(result, r.wF + 1);
    ieeeValue(got, r.wE, r.wF, result);
    mpq_class value;
    mpfr_get_q(value.get_mpq_t(), result);
    mpfr_clear(result);
    ASSERT_LE(abs(value - exact), *c.allowed) << "operands" << operands << ": the result is " << value.get_d()
                                              << ", the exact sum " << exact.get_d();
    ++summed;
    if (value != exact) ++inexact;
  }
  // Most vectors are compared with the exact sum, and some of them are
  // not exact.
  EXPECT_GT(summed, r.vectors / 2);
  EXPECT_GT(inexact, 0u);
}

std::vector<Row> rows() {
  std::vector<Row> all;
  // Every rounding type and period shape of the adder tree at one count;
  // the other counts, the dot products and the other formats at a few.
  for (int t = 0; t < 4; ++t)
    for (const int p : {1, 2, 4, 0}) all.push_back({false, 8, 23, 5, t, p, 1500});
  for (const int n : {2, 3, 8, 16}) all.push_back({false, 8, 23, n, 0, 4, 1500});
  for (int t = 0; t < 4; ++t) all.push_back({true, 8, 23, 6, t, 4, 1500});
  for (const int p : {1, 2, 0}) all.push_back({true, 8, 23, 8, 1, p, 1500});
  all.push_back({false, 5, 10, 7, 3, 2, 3000});
  all.push_back({true, 5, 10, 4, 2, 1, 3000});
  all.push_back({false, 11, 52, 6, 0, 3, 800});
  all.push_back({true, 11, 52, 6, 2, -1, 800});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCTreeComposition, ::testing::ValuesIn(rows()), rowName);

} // namespace
