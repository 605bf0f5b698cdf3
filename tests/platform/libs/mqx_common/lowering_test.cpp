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
#include "mqx_common/float_arith.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "lowering_check.h"
#include "mqx_test_support.h"
#include "vorsk/signal.h"

namespace lowering_test {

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
      // Every pattern: a regular code with a zero exponent and fraction is a
      // signed zero.
      {FloatOp::Add, {Format::fplib(3, 2), Format::fplib(3, 2)}, Format::fplib(3, 2)},
      {FloatOp::Mul, {Format::fplib(3, 2), Format::fplib(3, 2)}, Format::fplib(3, 2)},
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
      checkExhaustivelyOrSampled(check, spec, 4000, ++seed);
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
