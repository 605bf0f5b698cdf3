// A coefficient table feeding a polynomial evaluator, made at 300 MHz in
// both memory forms: the evaluated model equals the test's exact model on
// every argument, and its VHDL, simulated in GHDL on those arguments,
// passes its automatic test bench.

#include <gtest/gtest.h>

#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"
#include "nomora/framework/builder_fp.h"
#include "table_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace nomora_table_ghdl_test {

using nomora_test::Fmt;

class NomoraTableGhdl : public ::testing::TestWithParam<bool> {};

TEST_P(NomoraTableGhdl, TableAndEvaluatorMatchInGhdl) {
  const bool fuse = GetParam();
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  // The bench reads bit-string stimulus files.
  options.stimulusBase2 = true;
  CModel model(&options, fuse ? "poly_fused" : "poly_tables");
  model.setLintMode(mqx::LintMode::Structural);
  struct Cleanup {
    ~Cleanup() { SignalManager::clearCreatedSignals(); }
  } cleanup;

  // y: a 10-bit fraction; its top 4 bits address the 16 rows, the 6 below
  // are the polynomial's argument (weights 2^-5 .. 2^-10).
  vorsk::FixedPoint yType(10, 10, false);
  vorsk::Signal* y = model.AddInputPort("y", &yType);
  std::unique_ptr<TableGeneratorOutput> table(
      tableGenerator(y, nullptr, TableGeneratorOptions({10, 14, 2}, fuse, "test_ghdl.cache"), "inv"));
  ASSERT_EQ(table->addressBits, 4);
  vorsk::FixedPoint zType(6, 10, false);
  vorsk::Signal* z = range(y, 5, 0, &zType, "z");
  vorsk::Signal* p = polynomialEvaluator(z, table->coefficients, nullptr, "pe");
  model.AddOutputPort("p", p);
  model.Make();
  EXPECT_GT(model.inputToOutputLatency(), 0);

  const nomora_test::FixtureTable fixture = nomora_test::readFixture("test_ghdl.cache", {10, 14, 2});
  const std::optional<nomora_test::HornerPlan> plan = nomora_test::HornerPlan::make(Fmt{6, 10, false}, fixture.formats);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(Fmt::of(p->fxp()), plan->ST.back());
  mqx::Evaluator ev(model);
  std::vector<mqx::testing::StimulusLine> lines;
  for (long yr = 0; yr < 1024; ++yr) {
    ev.setInput(0, yr);
    ev.evaluate();
    const auto row = static_cast<std::size_t>(yr >> 6);
    std::vector<mpz_class> a;
    for (const auto& coefficient : fixture.raw) a.push_back(coefficient[row]);
    const nomora_test::HornerResult want = nomora_test::hornerModel(*plan, yr & 63, a, false);
    ASSERT_EQ(mpz_class(ev.output(0)), nomora_test::rawOf(want.v, want.format.w)) << "y " << yr;
    mqx::testing::StimulusLine line;
    line.channel = static_cast<int>(yr % 256);
    line.inputs.emplace_back(yr);
    lines.push_back(std::move(line));
  }
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(model, lines);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0) << run.describe();
  EXPECT_GT(run.checked, 0) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(MemoryForms, NomoraTableGhdl, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Fused") : std::string("PerCoefficient");
                         });

} // namespace nomora_table_ghdl_test
