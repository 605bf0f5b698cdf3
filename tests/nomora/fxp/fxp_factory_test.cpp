// The unit factories that create the fixed-point cores and the conversions
// (divide, cast in each of its methods, the fixed-point multifunction
// block, the fixed-point reciprocal, the sine and cosine of pi x): each
// builds its unit through the factory protocol in the harness's model, and
// the unit's datapath is checked against its core's model with the
// comparison of that core.

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "mqx_common/core_bases.h"  // factory_support.h names DecomposeMathFunc
#include "factory_support.h"
#include "fxp_testkit.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/run_factory.h"
#include "vorsk/key_constants.h"
#include "vorsk/block.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

struct FactoryRow {
  const char* name;
  const vorsk::StaticString* type;
  std::vector<Pin> ports, wires;
  std::vector<Format> inputs, outputs;
  Comparison comparison;
  std::string core;
};

void PrintTo(const FactoryRow& r, std::ostream* os) { *os << r.name; }

class NomoraFxPFactories : public ::testing::TestWithParam<FactoryRow> {};

TEST_P(NomoraFxPFactories, TheFactorysUnitMeetsItsCoresModel) {
  const FactoryRow& row = GetParam();
  FactoryBench bench;
  vorsk::Block* block = bench.block("blk", *row.type, row.ports, row.wires);
  std::string built;
  CoreHarness::UnitFactory make = [&](CModel* model) -> CFuncUnit* {
    const mqx::testing::FactoryRun run = mqx::testing::runFactory(bench.factory(*row.type), *block, model, "dut");
    if (run.unit != nullptr && run.unit->GetCore() != nullptr) built = typeid(*run.unit->GetCore()).name();
    return run.unit;
  };
  HarnessOptions options;
  options.comparisons = std::vector<Comparison>(row.outputs.size(), row.comparison);
  CoreHarness harness(make, row.inputs, row.outputs, options);
  EXPECT_NE(built.find(row.core), std::string::npos) << built;
  Vectors vectors = seededFixedVectors(row.inputs, 5000, 26u);
  if (row.inputs[0].kind != Format::FIXED) vectors = seededVectors(row.inputs, 5000, 26u);
  // Left to the cores' own tests: the divider's zero divisors (an exact
  // comparison) and the NaNs of sign 1 of float to fixed, where the model
  // gives the largest value and the datapath saturates by the sign.
  Vectors kept;
  for (const std::vector<Pattern>& v : vectors) {
    if (row.core == "DMFxPDiv" && mpz_sgn(v[1].get()) == 0) continue;
    if (row.core == "DMFPToFxP" && isNaN(v[0], 8, 23) && fieldsOf(v[0], 8, 23).negative) continue;
    kept.push_back(v);
  }
  vectors = std::move(kept);
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  EXPECT_GT(vectors.size(), 4000u);
}

const Format s16 = Format::fixed(16, 8, true), s12 = Format::fixed(12, 8, true), s24 = Format::fixed(24, 12, true);

INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraFxPFactories,
    ::testing::Values(
        FactoryRow{"divide",
                   &vorsk::A_DIVIDE_BLOCK,
                   {{"i0", sfix(8, 8)}, {"i1", sfix(4, 8)}},
                   {{"out", sfix(12, 12)}},
                   {s16, s12},
                   {s24},
                   Comparison::ClampedAbsolute(std::ldexp(1.0, -12)),
                   "DMFxPDiv"},
        FactoryRow{"cast_fixed_to_float",
                   &vorsk::A_CAST_BLOCK,
                   {{"i0", sfix(8, 4)}},
                   {{"out", single()}},
                   {Format::fixed(12, 4, true)},
                   {Format::ieee(8, 23)},
                   Comparison::Faithful(),
                   "DMFxPToFP"},
        FactoryRow{"cast_float_to_fixed",
                   &vorsk::A_CAST_BLOCK,
                   {{"i0", single()}},
                   {{"out", sfix(4, 12)}},
                   {Format::ieee(8, 23)},
                   {Format::fixed(16, 12, true)},
                   Comparison::Exact(),
                   "DMFPToFxP"},
        FactoryRow{"cast_float_to_float",
                   &vorsk::A_CAST_BLOCK,
                   {{"i0", doublePrecision()}},
                   {{"out", single()}},
                   {Format::ieee(11, 52)},
                   {Format::ieee(8, 23)},
                   Comparison::Faithful(),
                   "DMFPIEEEToFPIEEE"},
        FactoryRow{"fixed_multifunction",
                   &vorsk::A_FIXED_MFUNC_BLOCK,
                   {{"i0", sfix(16, 0)}, {"i1", sfix(16, 0)}, {"i2", sfix(16, 0)}, {"i3", ufix(2, 0)}, {"i4", ufix(5, 0)}},
                   {{"o0", sfix(16, 0)}, {"o1", ufix(1, 0)}},
                   {Format::fixed(16, 0, true), Format::fixed(16, 0, true), Format::fixed(16, 0, true),
                    Format::fixed(2, 0, false), Format::fixed(5, 0, false)},
                   {Format::fixed(16, 0, true), Format::fixed(1, 0, false)},
                   Comparison::Exact(),
                   "DMFxPFusedMultiFunction"},
        // 10 signed bits: one table of every operand, Function's value.
        FactoryRow{"fixed_reciprocal",
                   &vorsk::A_RECIPROCAL_BLOCK,
                   {{"i0", sfix(4, 6)}},
                   {{"out", sfix(4, 6)}},
                   {Format::fixed(10, 6, true)},
                   {Format::fixed(10, 6, true)},
                   Comparison::Exact(),
                   "DMFxPReciprocal"},
        // The sine and cosine of pi x within 1.5 units (the bound of their
        // own sweeps): min(fX - 2, 10) table bits for one function, the
        // fused block's default of 10 above 12 fraction bits.
        FactoryRow{"sin_pi_x",
                   &vorsk::A_SINPIX_BLOCK,
                   {{"i0", ufix(0, 14)}},
                   {{"out", sfix(2, 14)}},
                   {Format::fixed(14, 14, false)},
                   {Format::fixed(16, 14, true)},
                   Comparison::ClampedAbsolute(1.5 * std::ldexp(1.0, -14)),
                   "DMFxPSinCosPiX"},
        FactoryRow{"cos_pi_x",
                   &vorsk::A_COSPIX_BLOCK,
                   {{"i0", ufix(0, 10)}},
                   {{"out", sfix(2, 10)}},
                   {Format::fixed(10, 10, false)},
                   {Format::fixed(12, 10, true)},
                   Comparison::ClampedAbsolute(1.5 * std::ldexp(1.0, -10)),
                   "DMFxPSinCosPiX"},
        FactoryRow{"sin_cos_pi_x_fused",
                   &vorsk::A_SINCOSPIXFUSED_BLOCK,
                   {{"i0", ufix(0, 16)}},
                   {{"o0", sfix(2, 16)}, {"o1", sfix(2, 16)}},
                   {Format::fixed(16, 16, false)},
                   {Format::fixed(18, 16, true), Format::fixed(18, 16, true)},
                   Comparison::ClampedAbsolute(1.5 * std::ldexp(1.0, -16)),
                   "DMFxPSinCosPiX"}),
    [](const ::testing::TestParamInfo<FactoryRow>& info) { return std::string(info.param.name); });

} // namespace
