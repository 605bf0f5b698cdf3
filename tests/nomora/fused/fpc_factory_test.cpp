// The adder-tree and scalar-product unit factories with a normalisation
// period of 0 (the FPC-IEEE forms) and a positive one (the FPC forms, the
// preset's method kept): each builds its unit in the harness's model, and
// the unit meets its core's model as the directly built core does (exactly
// for the FPC-IEEE forms, within the FPC forms' bound on operands of one
// sign).

#include <gtest/gtest.h>

#include <typeinfo>

#include "mqx_common/core_bases.h"  // factory_support.h names DecomposeMathFunc
#include "factory_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/testing/run_factory.h"
#include "vorsk/block.h"
#include "vorsk/key_constants.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

std::vector<Pin> treePins(const char* stem, int count) {
  std::vector<Pin> all;
  for (int i = 0; i < count; ++i) all.push_back({stem + std::to_string(i), single()});
  return all;
}

struct TreeFactoryRow {
  const char* name;
  const vorsk::StaticString* type;
  int operands;
  int period;
  int rounding;
  std::string core;
};

void PrintTo(const TreeFactoryRow& r, std::ostream* os) { *os << r.name; }

class FPCTreeFactories : public ::testing::TestWithParam<TreeFactoryRow> {};

TEST_P(FPCTreeFactories, TheFactorysUnitMeetsItsCoresModel) {
  const TreeFactoryRow& row = GetParam();
  FactoryBench bench;
  vorsk::Block* block = bench.block("blk", *row.type, treePins("i", row.operands), treePins("o", 1));
  FuncUnitInfo preset;
  preset.method = row.period;
  preset.intParams = {row.operands, row.rounding};
  std::string built;
  CoreHarness::UnitFactory make = [&](CModel* model) -> CFuncUnit* {
    const mqx::testing::FactoryRun run =
        mqx::testing::runFactory(bench.factory(*row.type), *block, model, "dut", preset, std::nullopt, true);
    if (run.unit != nullptr && run.unit->GetCore() != nullptr) built = typeid(*run.unit->GetCore()).name();
    return run.unit;
  };
  const bool fpc = row.period > 0;
  HarnessOptions options;
  options.rounding = roundingModeOf(row.rounding);
  options.comparisons = {fpc ? Comparison::Ulps(8) : Comparison::Exact()};
  const std::vector<Format> inputs(static_cast<std::size_t>(row.operands), kSingle);
  CoreHarness harness(make, inputs, {kSingle}, options);
  EXPECT_NE(built.find(row.core), std::string::npos) << built;
  Vectors vectors = seededVectors(inputs, 3000, 66u);
  if (fpc)
    for (auto& v : vectors)
      for (Pattern& p : v) mpz_clrbit(p.get(), 31);
  const auto report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FPCTreeFactories,
    ::testing::Values(TreeFactoryRow{"AddBlockPeriod0", &vorsk::A_ADD_BLOCK, 5, 0, 1, "DMFloatFPCIEEEAdderTree"},
                      TreeFactoryRow{"AddBlockPeriod2", &vorsk::A_ADD_BLOCK, 5, 2, 0, "DMFloatFPCAdderTree"},
                      TreeFactoryRow{"ScalarProductBlockPeriod0", &vorsk::A_SCALAR_PRODUCT_BLOCK, 4, 0, 2,
                                     "DMFloatFPCIEEEDotProduct"},
                      TreeFactoryRow{"ScalarProductBlockPeriod1", &vorsk::A_SCALAR_PRODUCT_BLOCK, 6, 1, 3,
                                     "DMFloatFPCDotProduct"}),
    [](const ::testing::TestParamInfo<TreeFactoryRow>& info) { return info.param.name; });

} // namespace
