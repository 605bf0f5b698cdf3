// The fixed-point lowerings of the float nodes, evaluated bit for bit by the
// evaluator, equal the float nodes they replace: exhaustively at tiny
// formats, on seeded random operands and the special classes at the common
// ones, with and without subnormals, ties to even and away, mixed and FPLib
// formats; pipelined lowerings keep exactly the node's stage count.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/lowering.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "mqx_test_support.h"
#include "vorsk/signal.h"

namespace lowering_test {

using mqx::FloatNodeSpec;
using mqx::FloatOp;
using mqx::FloatTie;
using mqx::Format;

// Compares a lowering with the node's evaluator on operand patterns.
class LoweringCheck {
public:
  explicit LoweringCheck(const FloatNodeSpec& spec)
      : m_spec(spec), m_lowering(mqx::lowerFloatNode(spec, m_options, "lowered")),
        m_evaluator(m_lowering->model(), mqx::LintMode::Structural),
        m_node(spec.op, spec.operands, spec.result, spec.subnormals, spec.tie) {}

  // The first mismatch as text, empty when the patterns agree.
  std::string check(const std::vector<mpz_class>& operands) {
    std::vector<mpz_srcptr> args;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      m_evaluator.setInput(static_cast<int>(i), operands[i].get_mpz_t());
      args.push_back(operands[i].get_mpz_t());
    }
    m_evaluator.evaluate();
    m_node.evaluate(args, m_expected.get_mpz_t());
    if (mpz_cmp(m_evaluator.output(0), m_expected.get_mpz_t()) == 0) return std::string();
    std::string text = m_spec.describe() + ": operands";
    for (const mpz_class& v : operands) text += " " + v.get_str(2);
    return text + " lowered " + mpz_class(m_evaluator.output(0)).get_str(2) + " node " + m_expected.get_str(2);
  }

  CModel& model() { return m_lowering->model(); }

private:
  FloatNodeSpec m_spec;
  CModelOptions m_options{true};
  std::unique_ptr<mqx::FloatLowering> m_lowering;
  mqx::Evaluator m_evaluator;
  mqx::FloatNodeEvaluator m_node;
  mpz_class m_expected;
};

FloatNodeSpec loweringSpec(FloatOp op, const Format& f, bool subnormals, FloatTie tie = FloatTie::Even) {
  FloatNodeSpec spec;
  spec.op = op;
  spec.operands.assign(static_cast<std::size_t>(mqx::floatOpArity(op)), f);
  spec.result = f;
  spec.subnormals = subnormals;
  spec.tie = tie;
  return spec;
}

// Special classes and random bits of a format, as the GHDL tests draw
// them.
std::vector<mpz_class> loweringSpecials(const Format& f) {
  std::vector<mpz_class> out;
  for (const simulation::MPZ& p : mqx::testing::specialPatterns(f)) out.emplace_back(p.get());
  return out;
}

mpz_class loweringRandom(std::mt19937_64& random, const Format& f) {
  return mpz_class(mqx::testing::randomPattern(random, f).get());
}

// Every pattern pair (or triple) of the formats.
void checkExhaustively(LoweringCheck& check, const FloatNodeSpec& spec) {
  const std::size_t n = spec.operands.size();
  std::vector<unsigned long> counts;
  for (const Format& f : spec.operands) counts.push_back(1ul << f.width());
  std::vector<unsigned long> index(n, 0);
  std::vector<mpz_class> operands(n);
  for (;;) {
    for (std::size_t i = 0; i < n; ++i) operands[i] = index[i];
    const std::string failure = check.check(operands);
    ASSERT_TRUE(failure.empty()) << failure;
    std::size_t i = 0;
    while (i < n && ++index[i] == counts[i]) index[i++] = 0;
    if (i == n) break;
  }
}

// The special classes against each other, then seeded random operands.
void checkSampled(LoweringCheck& check, const FloatNodeSpec& spec, int randomCount, unsigned seed) {
  const std::size_t n = spec.operands.size();
  std::vector<std::vector<mpz_class>> specials;
  for (const Format& f : spec.operands) specials.push_back(loweringSpecials(f));
  std::vector<mpz_class> operands(n);
  for (const mpz_class& a : specials[0])
    for (const mpz_class& b : specials[1]) {
      operands[0] = a;
      operands[1] = b;
      if (n == 3) {
        for (const mpz_class& c : specials[2]) {
          operands[2] = c;
          const std::string failure = check.check(operands);
          ASSERT_TRUE(failure.empty()) << failure;
        }
      } else {
        const std::string failure = check.check(operands);
        ASSERT_TRUE(failure.empty()) << failure;
      }
    }
  std::mt19937_64 random(seed);
  for (int k = 0; k < randomCount; ++k) {
    for (std::size_t i = 0; i < n; ++i) operands[i] = loweringRandom(random, spec.operands[i]);
    // Every fourth vector brings the exponents close, so that additions
    // cancel and products land near the ends of the range.
    if (k % 4 == 0 && n >= 2) {
      const Format& f0 = spec.operands[0];
      const Format& f1 = spec.operands[1];
      if (f0 == f1) {
        const mpz_class mask = (mpz_class(1) << f0.wF) - 1;
        operands[1] = (operands[0] & ~mask) ^ (random() % 4 == 0 ? mpz_class(1) << (f0.wE + f0.wF) : mpz_class(0));
        operands[1] |= loweringRandom(random, f0) & mask;
      }
    }
    const std::string failure = check.check(operands);
    ASSERT_TRUE(failure.empty()) << failure;
  }
}

struct ExhaustiveRow {
  FloatOp op;
  Format format;
};

TEST(MqxLowering, AddSubMulExhaustiveAtTinyFormats) {
  for (FloatOp op : {FloatOp::Add, FloatOp::Sub, FloatOp::Mul})
    for (const Format& f : {Format::ieee(3, 2), Format::ieee(4, 3), Format::ieee(5, 2)})
      for (bool subnormals : {false, true}) {
        const FloatNodeSpec spec = loweringSpec(op, f, subnormals);
        SCOPED_TRACE(spec.describe());
        LoweringCheck check(spec);
        checkExhaustively(check, spec);
      }
}

TEST(MqxLowering, TiesAwayExhaustiveAtTinyFormats) {
  for (FloatOp op : {FloatOp::Add, FloatOp::Mul})
    for (const Format& f : {Format::ieee(3, 2), Format::ieee(4, 3), Format::ieee(5, 2)})
      for (bool subnormals : {false, true}) {
        const FloatNodeSpec spec = loweringSpec(op, f, subnormals, FloatTie::Away);
        SCOPED_TRACE(spec.describe());
        LoweringCheck check(spec);
        checkExhaustively(check, spec);
      }
}

TEST(MqxLowering, FusedMultiplyAddExhaustiveAtThreeTwo) {
  for (FloatOp op : {FloatOp::MultAdd, FloatOp::MultSub})
    for (bool subnormals : {false, true}) {
      const FloatNodeSpec spec = loweringSpec(op, Format::ieee(3, 2), subnormals);
      SCOPED_TRACE(spec.describe());
      LoweringCheck check(spec);
      checkExhaustively(check, spec);
    }
}

TEST(MqxLowering, FusedMultiplyAddSampledAtSmallFormats) {
  unsigned seed = 11;
  for (FloatOp op : {FloatOp::MultAdd, FloatOp::MultSub})
    for (const Format& f : {Format::ieee(4, 3), Format::ieee(5, 2)})
      for (bool subnormals : {false, true})
        for (FloatTie tie : {FloatTie::Even, FloatTie::Away}) {
          const FloatNodeSpec spec = loweringSpec(op, f, subnormals, tie);
          SCOPED_TRACE(spec.describe());
          LoweringCheck check(spec);
          checkSampled(check, spec, 20000, ++seed);
        }
}

TEST(MqxLowering, EveryOperationSampledAtCommonFormats) {
  unsigned seed = 100;
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 7), Format::ieee(8, 23), Format::ieee(11, 52)})
    for (FloatOp op : {FloatOp::Add, FloatOp::Sub, FloatOp::Mul, FloatOp::MultAdd, FloatOp::MultSub})
      for (bool subnormals : {false, true})
        for (FloatTie tie : {FloatTie::Even, FloatTie::Away}) {
          const FloatNodeSpec spec = loweringSpec(op, f, subnormals, tie);
          SCOPED_TRACE(spec.describe());
          LoweringCheck check(spec);
          checkSampled(check, spec, 1500, ++seed);
        }
}

// Operands of different formats (the units' per-port formats), FPLib
// operands and results, results narrower and wider than the operands.
TEST(MqxLowering, MixedAndFPLibFormats) {
  struct Row {
    FloatOp op;
    std::vector<Format> operands;
    Format result;
  };
  const std::vector<Row> rows{
      {FloatOp::Add, {Format::ieee(8, 23), Format::ieee(5, 10)}, Format::ieee(5, 10)},
      {FloatOp::Sub, {Format::ieee(5, 10), Format::ieee(8, 23)}, Format::ieee(11, 52)},
      {FloatOp::Mul, {Format::ieee(8, 23), Format::fplib(5, 10)}, Format::fplib(8, 23)},
      {FloatOp::Mul, {Format::ieee(4, 3), Format::ieee(3, 2)}, Format::ieee(5, 6)},
      {FloatOp::Add, {Format::fplib(4, 3), Format::fplib(4, 3)}, Format::fplib(4, 3)},
      {FloatOp::MultAdd, {Format::ieee(5, 10), Format::ieee(5, 10), Format::ieee(8, 23)}, Format::ieee(8, 23)},
      {FloatOp::MultSub, {Format::fplib(8, 7), Format::ieee(8, 7), Format::ieee(5, 10)}, Format::ieee(8, 7)},
  };
  unsigned seed = 300;
  for (const Row& row : rows)
    for (bool subnormals : {false, true}) {
      FloatNodeSpec spec = loweringSpec(row.op, row.result, subnormals);
      spec.operands = row.operands;
      SCOPED_TRACE(spec.describe());
      LoweringCheck check(spec);
      bool small = true;
      for (const Format& f : spec.operands) small = small && f.width() <= 9;
      if (small)
        checkExhaustively(check, spec);
      else
        checkSampled(check, spec, 4000, ++seed);
    }
}

// A pipelined lowering keeps the node's stage count exactly and computes
// the same bits (registers are wires in combinational evaluation); the
// stage count of a node in a made model is the one its lowering gets.
TEST(MqxLowering, PipelinedLoweringsKeepTheStageCount) {
  for (int stages : {1, 2, 5}) {
    FloatNodeSpec spec = loweringSpec(FloatOp::MultAdd, Format::ieee(8, 23), true);
    spec.stages = stages;
    SCOPED_TRACE(spec.describe());
    LoweringCheck check(spec);
    EXPECT_EQ(check.model().inputToOutputLatency(), stages);
    checkSampled(check, spec, 300, 40u + static_cast<unsigned>(stages));
  }

  for (double mhz : {100.0, 300.0, 600.0}) {
    mqx_test::TestModel t("parent", mqx::LintMode::Strict);
    t.options.clockFrequencyMHz = mhz;
    vorsk::Signal* a = t.input("a", Format::ieee(8, 23));
    vorsk::Signal* b = t.input("b", Format::ieee(8, 23));
    t.output("q", fpAdd(a, b, nullptr, "sum", false, true));
    t.model->Make();
    const COperator* node = nullptr;
    for (CFuncUnit* unit : t.model->GetFuncUnits())
      if (auto* op = dynamic_cast<COperator*>(unit); op && mqx::isFloatOpcode(op->GetOpcode())) node = op;
    ASSERT_NE(node, nullptr);
    auto lowering = mqx::lowerFloatNode(*node);
    EXPECT_EQ(lowering->spec().stages, node->GetStages());
    EXPECT_EQ(lowering->model().inputToOutputLatency(), node->GetStages()) << mhz << " MHz";
    EXPECT_GE(node->GetStages(), 1);
    EXPECT_EQ(lowering->model().GetName(), node->GetName());
  }
}

} // namespace lowering_test
