// The adders' datapaths: the dual path (a close and a far path side by side)
// and the ones'-complement add, on either path, compute the same bits as the
// float node they lower (exhaustively at tiny formats, on seeded random
// operands and the special classes at common, mixed and FPLib formats, with
// and without subnormals, ties to even and away); the dual path's critical
// path is shorter than the single path's, in the estimate that sets a node's
// stage count and in the lowering's own nodes; the ones' complement adds
// with fewer adders; the adder units place the datapath their architecture
// and degrade arguments ask for, also through their kernel.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/device.h"
#include "lowering_check.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"
#include "vorsk/generator_types.h"

namespace adder_datapath_test {

using lowering_test::LoweringCheck;
using lowering_test::loweringSpec;
using mqx::AdderDatapath;
using mqx::FloatNodeSpec;
using mqx::FloatOp;
using mqx::FloatTie;
using mqx::Format;
using mqx::LoweringStep;

const AdderDatapath kSingle{false, false}, kDual{true, false}, kSingleOnes{false, true}, kDualOnes{true, true};
// The forms besides the single two's-complement path, which lowering_test
// covers.
const std::vector<AdderDatapath> kForms{kDual, kSingleOnes, kDualOnes};

FloatNodeSpec adderSpec(FloatOp op, const Format& f, bool subnormals, FloatTie tie, AdderDatapath datapath) {
  FloatNodeSpec spec = loweringSpec(op, f, subnormals, tie);
  spec.datapath = datapath;
  return spec;
}

TEST(MqxAdderDatapath, LoweringsExhaustiveAtTinyFormats) {
  for (const AdderDatapath& form : kForms)
    for (FloatOp op : {FloatOp::Add, FloatOp::Sub})
      for (const Format& f : {Format::ieee(3, 2), Format::ieee(4, 3), Format::ieee(5, 2)})
        for (bool subnormals : {false, true})
          for (FloatTie tie : {FloatTie::Even, FloatTie::Away}) {
            const FloatNodeSpec spec = adderSpec(op, f, subnormals, tie, form);
            SCOPED_TRACE(spec.describe());
            LoweringCheck check(spec);
            lowering_test::checkExhaustively(check, spec);
          }
}

TEST(MqxAdderDatapath, LoweringsSampledAtCommonFormats) {
  unsigned seed = 500;
  for (const AdderDatapath& form : kForms)
    for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(7, 29), Format::ieee(11, 52)})
      for (FloatOp op : {FloatOp::Add, FloatOp::Sub})
        for (bool subnormals : {false, true})
          for (FloatTie tie : {FloatTie::Even, FloatTie::Away}) {
            const FloatNodeSpec spec = adderSpec(op, f, subnormals, tie, form);
            SCOPED_TRACE(spec.describe());
            LoweringCheck check(spec);
            lowering_test::checkSampled(check, spec, 1000, ++seed);
          }
}

// Operands of different formats and results narrower or wider than them:
// the close path rounds where the result has fewer fraction bits or a
// smaller exponent range; FPLib operands and results.
TEST(MqxAdderDatapath, LoweringsAtMixedAndFPLibFormats) {
  struct Row {
    FloatOp op;
    std::vector<Format> operands;
    Format result;
  };
  const std::vector<Row> rows{
      {FloatOp::Add, {Format::ieee(8, 23), Format::ieee(5, 10)}, Format::ieee(5, 10)},
      {FloatOp::Sub, {Format::ieee(5, 10), Format::ieee(8, 23)}, Format::ieee(11, 52)},
      {FloatOp::Sub, {Format::ieee(4, 3), Format::ieee(4, 3)}, Format::ieee(3, 5)},
      {FloatOp::Add, {Format::ieee(4, 4), Format::ieee(3, 2)}, Format::ieee(4, 2)},
      {FloatOp::Sub, {Format::fplib(4, 3), Format::ieee(4, 3)}, Format::fplib(4, 3)},
  };
  unsigned seed = 700;
  for (const AdderDatapath& form : kForms)
    for (const Row& row : rows)
      for (bool subnormals : {false, true}) {
        FloatNodeSpec spec = adderSpec(row.op, row.result, subnormals, FloatTie::Even, form);
        spec.operands = row.operands;
        SCOPED_TRACE(spec.describe());
        LoweringCheck check(spec);
        lowering_test::checkExhaustivelyOrSampled(check, spec, 4000, ++seed);
      }
}

// The critical path of a lowering as its own nodes' delays give it, made
// without stages on the device's delays.
double loweringCriticalPath(const FloatNodeSpec& spec, device::Device* device) {
  CModelOptions options(true);
  options.setDevice(device);
  auto lowering = mqx::lowerFloatNode(spec, options, "critical");
  double longest = 0.0;
  for (CFuncUnit* unit : lowering->model().GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit)) longest = std::max(longest, op->GetOffset() + op->GetDelay());
  return longest;
}

TEST(MqxAdderDatapath, DualPathShortensTheCriticalPath) {
  device::Device* device = device::deviceFactory.GetDevice("Helvane V", "", "fast", "auto");
  ASSERT_NE(device, nullptr);
  const mqx::DelayModel delays(device);
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(7, 29), Format::ieee(11, 52)})
    for (bool ones : {false, true}) {
      const AdderDatapath single{false, ones}, dual{true, ones};
      SCOPED_TRACE(f.toString() + (ones ? " ones' complement" : " two's complement"));
      auto estimate = [&](AdderDatapath datapath) {
        return mqx::loweringDelay(mqx::floatLoweringPath(FloatOp::Add, {f, f}, f, datapath), delays);
      };
      // The estimate: the longer path of the two beside each other is
      // shorter than the single path by more than a logic level.
      EXPECT_LT(estimate(dual) + delays.logicLevel(), estimate(single));
      // The lowerings as built, each node at its own delay.
      const double singleBuilt =
          loweringCriticalPath(adderSpec(FloatOp::Add, f, false, FloatTie::Away, single), device);
      const double dualBuilt = loweringCriticalPath(adderSpec(FloatOp::Add, f, false, FloatTie::Away, dual), device);
      EXPECT_LT(dualBuilt, 0.9 * singleBuilt) << "single " << singleBuilt << " ns, dual " << dualBuilt << " ns";
    }
  // The delay of side-by-side paths is the longer one's.
  const std::vector<LoweringStep> path{{LoweringStep::Logic, 1, 0, LoweringStep::Common},
                                       {LoweringStep::Logic, 2, 0, LoweringStep::First},
                                       {LoweringStep::Logic, 3, 0, LoweringStep::Second},
                                       {LoweringStep::Logic, 5, 0, LoweringStep::Beside}};
  EXPECT_DOUBLE_EQ(mqx::loweringDelay(path, delays), 4 * delays.logicLevel());
}

// The estimate of every element against the stated sum, computed here from
// the default table's figures (a logic level 0.45 ns, an adder of n bits
// 0.55 + 0.025 n ns, two select bits per level of six-input LUTs): the
// single path's unpack, exponent difference (wE + 1 bits), alignment,
// significand add (wF + 5), leading-zero count, normalisation, rounding add
// (wE + wF + 1) and pack; the product-add's add of 3 wF + 6 bits; the dual
// path's far path (exponent difference, alignment, the one add of wF + 5
// bits, one-bit normalisation, rounding add), its close path (one-bit
// alignment, difference of wF + 3 bits, leading zeros, normalisation, and
// the rounding add where the close path is not exact), and the adders
// beside them (the two's complement's second far add, the close path's
// other difference). Each branch is summed on its own with the common
// elements, so that an element off the critical path counts too.
TEST(MqxAdderDatapath, EveryElementOfTheEstimateAtItsStatedDelay) {
  const mqx::DelayModel delays(nullptr);
  const double L = 0.45;
  auto A = [](int bits) { return 0.55 + 0.025 * bits; };
  auto bitsFor = [](int v) {
    int b = 1;
    while ((1 << b) <= v) ++b;
    return b;
  };
  auto mux = [&](int v) { return (bitsFor(v) + 1) / 2 * L; }; // a shift over v bits
  auto zeros = [&](int v) { return L + mux(v); };             // leading zeros of v bits
  // The sum of the common elements and those of one branch, the branch's
  // elements taken as the first of two side by side.
  auto branch = [&](const std::vector<LoweringStep>& path, LoweringStep::Branch b) {
    std::vector<LoweringStep> kept;
    for (LoweringStep step : path)
      if (step.branch == LoweringStep::Common || step.branch == b) {
        if (step.branch == b) step.branch = LoweringStep::First;
        kept.push_back(step);
      }
    return mqx::loweringDelay(kept, delays);
  };
  // By hand at (8, 23): 12 logic levels and adders of 9, 28 and 32 bits.
  EXPECT_NEAR(mqx::loweringDelay(mqx::floatLoweringPath(FloatOp::Add, {Format::ieee(8, 23), Format::ieee(8, 23)},
                                                        Format::ieee(8, 23), kSingle),
                                 delays),
              12 * 0.45 + 0.775 + 1.25 + 1.35, 1e-12);
  struct Row {
    std::vector<Format> operands;
    Format result;
  };
  const std::vector<Row> rows{
      {{Format::ieee(5, 10), Format::ieee(5, 10)}, Format::ieee(5, 10)},
      {{Format::ieee(8, 23), Format::ieee(8, 23)}, Format::ieee(8, 23)},
      {{Format::ieee(11, 52), Format::ieee(11, 52)}, Format::ieee(11, 52)},
      {{Format::ieee(7, 30), Format::ieee(7, 30)}, Format::ieee(7, 30)},
      // Wider operands: the close path rounds.
      {{Format::ieee(11, 52), Format::ieee(8, 23)}, Format::ieee(8, 23)},
      {{Format::ieee(8, 24), Format::ieee(8, 24)}, Format::ieee(6, 24)},
  };
  for (const Row& row : rows) {
    const int wE = row.result.wE;
    int wF = row.result.wF;
    for (const Format& f : row.operands) wF = std::max(wF, f.wF);
    const int w = wF + 4, c = wF + 2;
    const bool exact = mqx::closePathExact(row.operands, row.result);
    SCOPED_TRACE(row.result.toString() + " from " + row.operands[0].toString() + ", " + row.operands[1].toString());
    const double rounding = A(wE + wF + 1);
    for (FloatOp op : {FloatOp::Add, FloatOp::Sub})
      for (bool ones : {false, true}) {
        SCOPED_TRACE(ones ? "ones' complement" : "two's complement");
        const auto single = mqx::floatLoweringPath(op, row.operands, row.result, {false, ones});
        EXPECT_NEAR(mqx::loweringDelay(single, delays),
                    L + A(wE + 1) + mux(w) + A(w + 1) + zeros(w + 1) + mux(w + 1) + rounding + L, 1e-12);
        const auto dual = mqx::floatLoweringPath(op, row.operands, row.result, {true, ones});
        const double common = 3 * L;
        const double far = A(wE + 1) + mux(w) + A(w + 1) + L + rounding;
        const double close = L + A(c + 1) + zeros(c) + mux(c) + (exact ? 0.0 : rounding);
        const double beside = (ones ? 0.0 : A(w + 1)) + A(c + 1);
        EXPECT_NEAR(branch(dual, LoweringStep::First), common + far, 1e-12);
        EXPECT_NEAR(branch(dual, LoweringStep::Second), common + close, 1e-12);
        EXPECT_NEAR(branch(dual, LoweringStep::Beside), common + beside, 1e-12);
        EXPECT_NEAR(mqx::loweringDelay(dual, delays), common + std::max(far, close), 1e-12);
      }
    // The product-add: the product of the significands, then the addend's
    // alignment and the add over 3 wF + 5 bits.
    const int p = row.result.wF, m = 3 * p + 5;
    for (FloatOp op : {FloatOp::MultAdd, FloatOp::MultSub})
      EXPECT_NEAR(
          mqx::loweringDelay(mqx::floatLoweringPath(op, {row.result, row.result, row.result}, row.result), delays),
          L + delays.multiplier(p + 1, p + 1) + mux(m) + A(m + 1) + zeros(m + 1) + mux(m + 1) + A(wE + p + 1) + L,
          1e-12);
  }
}

// The adders a lowering holds (add, add/subtract, add with carry).
int adders(const FloatNodeSpec& spec) {
  CModelOptions options(true);
  auto lowering = mqx::lowerFloatNode(spec, options, "adders");
  int count = 0;
  for (CFuncUnit* unit : lowering->model().GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit))
      if (op->GetOpcode() == mqx::Opcode::Add || op->GetOpcode() == mqx::Opcode::AddSub ||
          op->GetOpcode() == mqx::Opcode::AddCarryReset)
        ++count;
  return count;
}

int estimatedAdders(const Format& f, AdderDatapath datapath) {
  const std::vector<LoweringStep> path = mqx::floatLoweringPath(FloatOp::Sub, {f, f}, f, datapath);
  return static_cast<int>(
      std::count_if(path.begin(), path.end(), [](const LoweringStep& s) { return s.kind == LoweringStep::Adder; }));
}

TEST(MqxAdderDatapath, OnesComplementAddsWithFewerAdders) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    SCOPED_TRACE(f.toString());
    auto count = [&](AdderDatapath datapath) {
      return adders(adderSpec(FloatOp::Sub, f, false, FloatTie::Even, datapath));
    };
    // The single path: one add of the significands where the two's
    // complement has four (the sum, the sticky bit added to the aligned
    // operand, the difference and the negation of a negative one); the
    // exponents' adders are the same.
    EXPECT_EQ(count(kSingleOnes) + 3, count(kSingle));
    // The dual path: the far path's one add where the two's complement has
    // the sum beside the difference.
    EXPECT_EQ(count(kDualOnes) + 1, count(kDual));
    // The estimate counts one add for both complements on the single path
    // and the far path's second adder of the two's complement.
    EXPECT_EQ(estimatedAdders(f, kSingleOnes), estimatedAdders(f, kSingle));
    EXPECT_EQ(estimatedAdders(f, kDualOnes) + 1, estimatedAdders(f, kDual));
  }
}

// The datapath of the only float node of a made model.
AdderDatapath datapathOfFloatNode(CModel& model) {
  const COperator* node = nullptr;
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && mqx::isFloatOpcode(op->GetOpcode())) {
      EXPECT_EQ(node, nullptr) << "a second float node";
      node = op;
    }
  EXPECT_NE(node, nullptr);
  return node ? mqx::floatNodeDatapath(*node) : AdderDatapath{};
}

// A unit's ports on the model's inputs and a new output "q".
void placeUnit(mqx_test::TestModel& t, CFuncUnit* unit, const std::vector<vorsk::Signal*>& inputs,
               const std::vector<int>& inputPorts, int outputPort, const Format& result) {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    unit->getInPort(inputPorts[i])->Connect(static_cast<CNet*>(inputs[i]->getConnection()));
  auto* out = new CNet(t.model.get());
  unit->getOutPort(outputPort)->Connect(out);
  unit->PropagateClocksAndWidths(nullptr);
  t.output("q", new vorsk::Signal(t.model.get(), out, t.model->newType(result), "q", "q"));
}

TEST(MqxAdderDatapath, UnitsPlaceTheDatapathTheyAreGiven) {
  const Format f = Format::ieee(5, 10);
  struct Row {
    int architecture;
    bool degrade;
    AdderDatapath expected;
  };
  enum Placed { Adder, AddSub, Kernel };
  // Any architecture but 0 is the dual path.
  for (const Row& row : {Row{0, false, kSingle}, Row{1, false, kDual}, Row{0, true, kSingleOnes},
                         Row{1, true, kDualOnes}, Row{2, false, kDual}})
    for (Placed placed : {Adder, AddSub, Kernel}) {
      SCOPED_TRACE("architecture " + std::to_string(row.architecture) + (row.degrade ? ", degraded" : "") +
                   ", placed as " + std::to_string(placed));
      mqx_test::TestModel t("unit", mqx::LintMode::Structural);
      vorsk::Signal* a = t.input("a", f);
      vorsk::Signal* b = t.input("b", f);
      CModelOptions kernelOptions(true);
      CModel kernelModel(&kernelOptions, "kernelModel");
      switch (placed) {
      case Adder:
        placeUnit(t, new CFloatAdd(t.model.get(), "u", 5, 10, 2, true, 0, row.architecture, row.degrade, true), {a, b},
                  {CFloatAdd::I_X, CFloatAdd::I_Y}, CFloatAdd::O_R, f);
        break;
      case AddSub:
        placeUnit(t, new CFloatAddSub(t.model.get(), "u", 5, 10, 1, true, 0, row.architecture, row.degrade),
                  {a, b, t.input("s", Format::fixed(1, 0, false))},
                  {CFloatUnit::I_A, CFloatUnit::I_B, CFloatUnit::I_ADD}, CFloatUnit::O_Q, f);
        break;
      case Kernel: {
        auto* kernel = new CFloatAdd(&kernelModel, "kernel", 5, 10, 2, true, 0, row.architecture, row.degrade, false);
        std::vector<vorsk::Signal*> sums;
        vorsk::FunctionGenerationOptions options;
        static_cast<DMKernelDecomposition*>(kernel)->decomposeKernel(sums, {a, b}, nullptr, options);
        ASSERT_EQ(sums.size(), 1u);
        t.output("q", sums[0]);
        break;
      }
      }
      t.model->Make();
      EXPECT_EQ(datapathOfFloatNode(*t.model), row.expected);
    }
}

class MqxAdderDatapathMisuse : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MqxAdderDatapathMisuse, OnlyAddersHaveAnotherDatapath) {
  EXPECT_DEATH(
      {
        mqx_test::TestModel t;
        vorsk::Signal* a = t.input("a", Format::ieee(5, 10));
        mqx::detail::floatNode("fpMul", FloatOp::Mul, {a, a}, Format::ieee(5, 10), nullptr, "p", false, false,
                               FloatTie::Even, kDual);
      },
      "fpMul: only an add or subtract has a dual-path or ones'-complement datapath");
}

} // namespace adder_datapath_test
