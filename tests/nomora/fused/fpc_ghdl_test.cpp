// The FPC cores in GHDL: made at 300 MHz, the stimulus from the evaluator
// (seeded vectors and the special classes), every checked cycle without
// error. The FPC-IEEE adder tree of 5 addends at (8, 23) with rounding type
// 0, the FPC dot product of 6 factors with period 2 at (8, 23) and type 1,
// the FPC adder tree of 16 addends with period 4 at (5, 10), and the FPC-IEEE
// adder/subtractor alone on FPC-IEEE ports of origin (5, 10) with its code
// and select ports. GHDL missing fails these tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"

namespace {

using namespace nomora_test;

mqx::testing::HarnessOptions asZeros(int rounding) {
  mqx::testing::HarnessOptions options;
  options.subnormalOperands = mqx::testing::SubnormalOperands::AsZeros;
  options.rounding = roundingModeOf(rounding);
  return options;
}

class FPCGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPCGhdl, BenchPasses) { checkGhdlRow(GetParam(), 66); }

INSTANTIATE_TEST_SUITE_P(
    Trees, FPCGhdl,
    ::testing::Values(GhdlRow{"FPCIEEEAdderTree5_8_23", [] { return new DMFloatFPCIEEEAdderTree(8, 23, 5, 0); },
                              std::vector<Format>(5, kSingle), kSingle, asZeros(0)},
                      GhdlRow{"FPCDotProduct6_8_23_Period2", [] { return new DMFloatFPCDotProduct(8, 23, 6, 1, 2); },
                              std::vector<Format>(6, kSingle), kSingle, asZeros(1)},
                      GhdlRow{"FPCAdderTree16_5_10_Period4", [] { return new DMFloatFPCAdderTree(5, 10, 16, 0, 4); },
                              std::vector<Format>(16, kHalf), kHalf, asZeros(0)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

// The adder on its own FPC-IEEE ports: number, code, number, code, select;
// the result and its code. The bench compares with the evaluator's
// responses.
TEST(FPCGhdlAdder, OnFPCIEEEPorts) {
  mqx::testing::HarnessOptions options = at300MHz(asZeros(0));
  auto previous = options.setFields;
  options.setFields = [previous](CModelOptions& fields) {
    previous(fields);
    fields.errors = {0.5f, 0.5f};
  };
  const Format number = Format::ieee(7, 10), code = Format::fixed(3, 0, false);
  mqx::testing::CoreHarness harness([] { return new DMFloatFPCIEEEALU(7, 10, 0); },
                                    {number, code, number, code, Format::fixed(1, 0, false)}, {number, code},
                                    options);
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, 66);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  EXPECT_GT(run.checked, 0);
}

} // namespace
