// The fixed-point sine: every argument of the small inputs of the cache's
// grid and seeded arguments of the wide ones against MPFR's sine and
// against its own model, the request and the bit select it builds, ports
// without a format, the formats it refuses and its VHDL in GHDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "nomora/fxp/hw_fxp_sin.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

CoreHarness::CoreFactory sine(const Format& x, const Format& r) {
  vorsk::FixedPoint* fx = keptFormat(x);
  vorsk::FixedPoint* fr = keptFormat(r);
  return [fx, fr] { return new DMFxPSin(fx, fr); };
}

Format fraction(int w) { return Format::fixed(w, w, false); }

// The datapath within two units of Function (through the harness) and below
// two units of MPFR's sine on every argument.
void checkSine(int wi, int wo, const Vectors& vectors) {
  SCOPED_TRACE("wi=" + std::to_string(wi) + " wo=" + std::to_string(wo));
  const Format x = fraction(wi), r = fraction(wo);
  HarnessOptions options;
  options.comparisons = {Comparison::ClampedAbsolute(std::ldexp(2.0, -wo))};
  CoreHarness harness(sine(x, r), {x}, {r}, options);
  const HarnessReport report = harness.run(vectors);
  ASSERT_TRUE(report.passed()) << report.describe();
  mqx::Evaluator& ev = harness.evaluator();
  for (const std::vector<Pattern>& v : vectors) {
    ev.setInput(0, v[0].get());
    ev.evaluate();
    const mpq_class u = fixedValue(v[0], x);
    const mpq_class error = errorInUnits(Pattern(ev.output(0)), r, mpfrReference(mpfr_sin, u, wo + 64));
    ASSERT_LT(error, 2) << "sin(" << u << ")";
  }
}

class NomoraFxPSinEvery : public ::testing::TestWithParam<int> {};

// Every argument of the 8-, 10- and 12-bit inputs, for every output width
// of the cache's grid.
TEST_P(NomoraFxPSinEvery, EveryArgumentForEveryOutputWidth) {
  const int wi = GetParam();
  for (int wo : {8, 10, 12, 14, 16, 20, 24, 32}) checkSine(wi, wo, single(everyPattern(fraction(wi))));
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPSinEvery, ::testing::Values(8, 10, 12));

class NomoraFxPSinSeeded : public ::testing::TestWithParam<int> {};

TEST_P(NomoraFxPSinSeeded, SeededArguments) {
  const int w = GetParam();
  checkSine(w, w, seededFixedVectors({fraction(w)}, 100000, 110u + static_cast<unsigned>(w)));
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPSinSeeded, ::testing::Values(16, 20, 24, 32));

// The made model asks "sin.cache" for (wi, wo, 2), hands the evaluator (a
// unit the builder always names "invPolyEval") the
// bits below the table's address at their own weights ("yP"), and takes
// the first wo fraction bits of the polynomial with the bit select "R_uid".
TEST(NomoraFxPSin, TheRequestTheArgumentAndTheBitSelect) {
  const Format x = fraction(16), r = fraction(12);
  CoreHarness harness(sine(x, r), {x}, {r});
  CModel& model = harness.model();
  const DMFxPTableGenerator* generator = nullptr;
  CMathFunc* evaluator = nullptr;
  const CBitSelect* select = nullptr;
  for (CFuncUnit* u : model.GetFuncUnits()) {
    if (auto* f = dynamic_cast<CMathFunc*>(u)) {
      if (auto* g = dynamic_cast<const DMFxPTableGenerator*>(f->GetCore())) generator = g;
      if (u->GetName() == "invPolyEval") evaluator = f;
    }
    if (u->GetName().rfind("dut_R_uid", 0) == 0 && u->GetName().find("_d") == std::string::npos)
      select = dynamic_cast<const CBitSelect*>(u);
  }
  ASSERT_NE(generator, nullptr);
  ASSERT_EQ(generator->m_params.size(), 1u);
  EXPECT_EQ(generator->m_params[0], (TabGenParams{16, 12, 2}));
  const int a = static_cast<int>(simulation::bitsForAddr(generator->getIntervals()));
  ASSERT_NE(evaluator, nullptr);
  auto* core = dynamic_cast<DMFxPPolynomialEvaluator*>(evaluator->GetCore());
  ASSERT_NE(core, nullptr);
  ASSERT_NE(core->m_xFormat, nullptr);
  EXPECT_EQ(Format::of(core->m_xFormat), Format::fixed(16 - a, 16, false)) << "yP";
  EXPECT_TRUE(std::any_of(model.GetFuncUnits().begin(), model.GetFuncUnits().end(),
                          [](CFuncUnit* u) { return u->GetName() == "dut_yP"; }));
  ASSERT_NE(select, nullptr);
  const int L = core->m_sumSignals.back()->fxp()->fraction();
  EXPECT_EQ(select->GetHi(), L - 1);
  EXPECT_EQ(select->GetLo(), L - 12);
  const int id = std::stoi(select->GetName().substr(9));
  EXPECT_GT(id, 1);
  EXPECT_LE(id, static_cast<int>(model.getCreationId()));
}

// The core generator's sine sets no formats on its ports: the core puts
// its own on them before it binds, and the bit select that drives the
// output net is as wide as the result.
TEST(NomoraFxPSin, PortsWithoutAFormatTakeTheCoresFormats) {
  OneUnitModel m(new DMFxPSin(keptFormat(fraction(10)), keptFormat(fraction(14))), fraction(10), {fraction(14)}, false);
  m.unit->Expand();
  CBitSelect* select = nullptr;
  for (CFuncUnit* u : m.model->GetFuncUnits())
    if (u->GetName().rfind("dut_R_uid", 0) == 0) select = dynamic_cast<CBitSelect*>(u);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(m.unit->getInPort(0)->getFormat(), fraction(10));
  EXPECT_EQ(m.unit->getOutPort(0)->getFormat(), fraction(14));
  EXPECT_EQ(select->GetHi() - select->GetLo() + 1, 14);
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getWidth(), 14);
  EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->GetNet(), m.outputs[0]);
}

TEST(NomoraFxPSin, RefusesWhatTheCacheDoesNotServe) {
  struct Refusal {
    const char* what;
    Format x, r, xPort, rPort;
    const char* text;
  };
  const std::vector<Refusal> refusals{
      {"a signed argument", Format::fixed(12, 12, true), fraction(12), Format::fixed(12, 12, true), fraction(12),
       "the argument is no unsigned pure fraction"},
      {"an argument with integer bits", Format::fixed(12, 10, false), fraction(12), Format::fixed(12, 10, false),
       fraction(12), "the argument is no unsigned pure fraction"},
      {"a signed result", fraction(12), Format::fixed(12, 12, true), fraction(12), Format::fixed(12, 12, true),
       "the result is no unsigned pure fraction"},
      {"a width pair off the grid", fraction(9), fraction(12), fraction(9), fraction(12),
       "\"sin.cache\" holds no table for the request (9, 12, 2)"},
      {"a result port of another format", fraction(12), fraction(12), fraction(12), Format::fixed(12, 10, false),
       "does not carry the core's format (12,12,u)"},
      {"an argument port of another format", fraction(12), fraction(12), Format::fixed(12, 11, false), fraction(12),
       "does not carry the core's format (12,12,u)"},
  };
  ::testing::internal::CaptureStdout();  // the cache reader reports what it misses
  for (const Refusal& r : refusals) {
    try {
      CoreHarness harness(sine(r.x, r.r), {r.xPort}, {r.rPort});
      ADD_FAILURE() << r.what << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << r.what;
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << r.what << ": " << e.getMessage();
    }
  }
  ::testing::internal::GetCapturedStdout();
}

TEST(NomoraFxPSinGhdl, SixteenBits) {
  HarnessOptions options;
  options.comparisons = {Comparison::ClampedAbsolute(std::ldexp(2.0, -16))};
  CoreHarness harness(sine(fraction(16), fraction(16)), {fraction(16)}, {fraction(16)}, at300MHz(options));
  const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 2000, 110);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, 2000);
}

} // namespace
