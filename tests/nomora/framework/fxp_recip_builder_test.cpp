// The fixed-point reciprocal 1/(1 + y) over the installed coefficient cache
// "inv1o1pX.cache": its named signals and units, the fuse option, its value
// against a model of its steps on GMP integers and against 1/(1 + y) in
// MPFR, and the same model simulated in GHDL.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include <mpfr.h>

#include "fp_builder_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "table_test_support.h"

namespace nomora_fxp_recip_builder_test {

using mqx::Format;
using nomora_test::BuilderBench;
using nomora_test::Fmt;
using nomora_test::restrictionPattern;

// The datapath that fxpRecip builds is compared bit for bit with modelSteps, which repeats its
// steps on GMP integers from the same coefficient record. RecipBench builds it for the tests that
// look at signals, units or single values, while the GHDL test makes its own model with a clock
// target. Control runs in a fixed order: build, add the output port, make, then set inputs and
// evaluate. The record is shared by the model, the structural test and the argument list, so a
// changed cache file moves the expected values and the segment boundaries together.
const TabGenParams kRequest{28, 29, 2};

// The installed record and the evaluator's plan on the bits below the
// address, as the test reads and computes them.
struct Record {
  // The number of rows fixes how y is split. If address is 7, the top 7 bits of y select the row
  // and the plan's argument has the other 45 bits, still with 52 fraction bits, so its weights run
  // from 2^-8 down to 2^-52.
  Record() : table(nomora_test::readFixture("inv1o1pX.cache", kRequest)) {
    address = static_cast<int>(simulation::bitsForAddr(table.rows));
    plan = nomora_test::HornerPlan::make(Fmt{52 - address, 52, false}, table.formats);
  }
  nomora_test::FixtureTable table;
  int address = 0;
  // Empty when HornerPlan::make refuses the formats. modelSteps dereferences it, so the test over
  // all arguments asserts that it has a value first.
  std::optional<nomora_test::HornerPlan> plan;
};

const Record& record() {
  // Made on the first call, so the file is read once per process and not during static
  // initialisation.
  static const Record r;
  return r;
}

// The steps of the reciprocal on integers: the polynomial's raw output, r
// (its 29 leading fraction bits), the Newton step, and the 53 leading
// fraction bits of 2r + ulp - floor((1 + y) r^2).
struct RecipSteps {
  mpz_class polynomial;  // raw bits of invYExt
  mpz_class r;           // invY, weight 2^-29
  mpz_class result;      // invYDP, weight 2^-53
};

// Takes y as its raw 52-bit fraction, not as 1 + y. Each step keeps the weight noted beside it, so
// that shifts line up operands of different weights.
RecipSteps modelSteps(const mpz_class& y) {
  const Record& rec = record();
  const int low = 52 - rec.address;
  const mpz_class row = y >> low;
  const mpz_class z = y & ((mpz_class(1) << low) - 1);
  std::vector<mpz_class> a;
  // The coefficients are taken as raw bit patterns, a_0 first, from one and the same row.
  for (const std::vector<mpz_class>& coefficient : rec.table.raw) a.push_back(coefficient[row.get_ui()]);
  const nomora_test::HornerResult p = nomora_test::hornerModel(*rec.plan, z, a, false);
  RecipSteps s;
  // The model's value may be signed. rawOf turns it into the w-bit pattern that the invYExt signal
  // holds, which can then be shifted and masked.
  s.polynomial = nomora_test::rawOf(p.v, p.format.w);
  const int f = p.format.f;
  // Keeps the weights 2^-1 to 2^-29 and drops integer and sign bits. With f = 35 the shift would
  // be 6; f has to be at least 29.
  s.r = (s.polynomial >> (f - 29)) & ((mpz_class(1) << 29) - 1);
  // The square takes bit 28 of r, the weight 2^-1, as set and never reads it: r = 1/2 + t 2^-29.
  // For r = 0.75, b27 is 1, L is 0 and t is 2^27, so sum1 is 2^28 and the square is 5 * 2^54 +
  // 2^56 = 9 * 2^54, which at 2^-58 is 9/16.
  const mpz_class b27 = (s.r >> 27) & 1;
  const mpz_class L = s.r & ((mpz_class(1) << 27) - 1);
  const mpz_class t = s.r & ((mpz_class(1) << 28) - 1);
  // r^2 at 2^-58 as 1/4 + b27/16 + L^2 + t + b27 L/2, cut to 58 bits.
  const mpz_class sum1 = 2 * t + (b27 != 0 ? L : mpz_class(0));                   // at 2^-30
  const mpz_class square = ((4 + b27) << 54) + L * L + (sum1 << 28);              // at 2^-58
  // For r in [1/2, 1) the square is at most (2^29 - 1)^2, below 2^58, so the cut loses nothing. It
  // follows the signals: invYSqr has 58 bits, while invYSqrFull may have more.
  const mpz_class squareCut = square & ((mpz_class(1) << 58) - 1);
  // Adding 2^52 puts the leading one of 1 + y above the 52 fraction bits. The weights 2^-58 and
  // 2^-52 multiply to 2^-110.
  const mpz_class product = squareCut * ((mpz_class(1) << 52) + y);               // at 2^-110
  const mpz_class truncated = product >> 54;                                      // at 2^-56
  // Shifting r by 28 rather than 27 places both aligns it to 2^-56 and doubles it. The 1 is one
  // unit at 2^-56 and makes up in part for the product having been cut downwards.
  mpz_class difference = (s.r << 28) + 1 - truncated;                             // at 2^-56
  // The floor remainder is non-negative whatever the sign of the difference, so it equals the low
  // 56 bits of a two's complement subtractor. Integer bits are lost here, which is why a value of
  // 1 or slightly more wraps to about 0.
  mpz_fdiv_r_2exp(difference.get_mpz_t(), difference.get_mpz_t(), 56);
  s.result = difference >> 3;
  return s;
}

// A model holding fxpRecip of its one input.
struct RecipBench : BuilderBench {
  // A negative fuse leaves the option unset, so the default can be tested. A non-null enableOut
  // adds the port "en" and hands its signal back. It is added after x, so x stays input 0.
  explicit RecipBench(int fuse = 0, vorsk::Signal** enableOut = nullptr) {
    // Has to come before fxpRecip: the table generator exists once that call returns, and the fuse
    // test reads its flag before make().
    if (fuse >= 0) options.setOptionValue(DMFxPTableGenerator::optionFuseCoefTables, fuse);
    x = input("x", Format::fixed(52, 52, false));
    vorsk::Signal* enable = nullptr;
    if (enableOut) enable = *enableOut = input("en", Format::fixed(1, 0, false));
    result = fxpRecip(x, enable, "recip");
    // The list of created signals is shared by all models, and some tests hold several benches at
    // once, so signals of other models are filtered out.
    for (vorsk::Signal* s : SignalManager::createdSignals)
      if (s->getModel() == model.get()) named[s->name()] = s;
  }
  CMathFunc* unit(const std::string& name) const {
    for (CMathFunc* u : mathUnits())
      if (u->GetName() == name) return u;
    return nullptr;
  }
  // An unknown name gives a default Format, so a missing signal shows up as a failed comparison
  // with its name instead of a null dereference.
  Format format(const std::string& name) const {
    auto it = named.find(name);
    return it == named.end() ? Format() : Format::of(it->second->getType());
  }

  vorsk::Signal* x = nullptr;
  vorsk::Signal* result = nullptr;
  std::map<std::string, vorsk::Signal*> named;
};

// f counts the bits below the binary point: ufix(29, 28) is the 29 bits of r read as 2r, and
// ufix(a, 0) is a plain integer.
Format ufix(int w, int f) { return Format::fixed(w, f, false); }

TEST(FxpRecip, NamedSignalsUnitsAndWiring) {
  const Record& rec = record();
  ASSERT_TRUE(rec.plan.has_value());
  const int a = rec.address;
  EXPECT_EQ(a, static_cast<int>(simulation::bitsForValue(rec.table.rows - 1)));
  vorsk::Signal* enable = nullptr;
  RecipBench b(0, &enable);
  ASSERT_EQ(b.result, b.named["invYDP"]);

  // The widths can be checked against modelSteps. The 3 bits of invY27TinvY27 and the 54 of
  // squarer27 add up to the 57 of tConc, enough for (4 + b27) 2^54 + L^2.
  const std::vector<std::pair<std::string, Format>> given = {
      {"y", ufix(52, 52)},
      {"fracYAddr", ufix(a, 0)},
      {"yPE", ufix(52 - a, 52)},
      {"invYExt", rec.plan->ST.back().layer()},
      {"invY", ufix(29, 29)},
      {"invY27", ufix(1, 0)},
      {"invY26to0", ufix(27, 29)},
      {"invY27to0T2", ufix(28, 29)},
      {"signedY27", Format::fixed(1, 0, true)},
      {"invY26to0T27", ufix(27, 0)},
      {"invY26to0T27T2", ufix(27, 30)},
      {"sCst", ufix(2, 0)},
      {"invY27TinvY27", ufix(3, 0)},
      {"squarer27", ufix(54, 58)},
      {"tConc", ufix(57, 0)},
      {"rReint", ufix(57, 58)},
      {"invYSqr", ufix(58, 58)},
      {"fxpYFull", ufix(53, 52)},
      {"yTInvYSqr", ufix(57, 56)},
      {"invYT2t", ufix(29, 28)},
      {"rndBit", ufix(1, 56)},
      {"invYDP", ufix(53, 53)},
  };
  for (const auto& [name, format] : given) EXPECT_EQ(b.format(name), format) << name;
  // The rows whose formats the layer's operators give: their binary points.
  EXPECT_EQ(b.format("sum1").f, 30);
  EXPECT_EQ(b.format("invYSqrFull").f, 58);
  EXPECT_GE(b.format("invYSqrFull").w, 58);
  EXPECT_EQ(b.format("invYT2RndBit").f, 56);
  EXPECT_EQ(b.format("invYDPSub").f, 56);
  EXPECT_TRUE(b.format("invYDPSub").s);
  EXPECT_EQ(b.result->basename(), b.x->basename());

  // The table and the evaluator, on the model's own enable; the signal
  // operators on the given one.
  CMathFunc* table = b.unit("invTab");
  CMathFunc* evaluator = b.unit("invPE");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(evaluator, nullptr);
  // The generator of the request, read from the record (its formats are
  // its own objects, so they compare by value).
  auto* generator = dynamic_cast<DMFxPTableGenerator*>(table->GetCore());
  ASSERT_NE(generator, nullptr);
  const DMFxPTableGenerator expected(false, 28, 29, 2, "inv1o1pX.cache", "");
  EXPECT_FALSE(generator->m_fuseTables);
  EXPECT_EQ(generator->m_params, expected.m_params);
  EXPECT_EQ(generator->m_intervals, static_cast<std::uint32_t>(rec.table.rows));
  ASSERT_EQ(generator->m_coefData.size(), 3u);
  // Every table entry is compared, so the hardware and modelSteps are known to start from the same
  // coefficients.
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t row = 0; row < rec.table.raw[k].size(); ++row)
      ASSERT_EQ(mpz_class(generator->m_coefData[k][row]), rec.table.raw[k][row]) << "coefficient " << k << " row " << row;
  ASSERT_EQ(generator->getCoefFormat().size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(Fmt::of(generator->getCoefFormat()[k]), rec.table.formats[k]);
  EXPECT_EQ(table->getInPort(0)->GetNet(), BuilderBench::net(b.named["fracYAddr"]));
  EXPECT_EQ(evaluator->getInPort(0)->GetNet(), BuilderBench::net(b.named["yPE"]));
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(evaluator->getInPort(1 + k)->GetNet(), table->getOutPort(k)->GetNet()) << "coefficient " << k;
  EXPECT_EQ(evaluator->getOutPort(0)->GetNet(), BuilderBench::net(b.named["invYExt"]));
  // A given enable reaches the table and the evaluator as well. Port 1 follows the table's
  // address; port 4 follows the evaluator's argument and its three coefficients.
  EXPECT_EQ(table->getInPort(1)->GetNet(), BuilderBench::net(enable));
  EXPECT_EQ(evaluator->getInPort(4)->GetNet(), BuilderBench::net(enable));
  for (const char* name : {"invY26to0T27", "sum1", "squarer27", "yTInvYSqr", "invYDPSub"}) {
    auto* node = dynamic_cast<COperator*>(BuilderBench::net(b.named[name])->GetDriver()->GetUnit());
    ASSERT_NE(node, nullptr) << name;
    EXPECT_EQ(node->GetEnablePort()->GetNet(), BuilderBench::net(enable)) << name;
  }

  // Without an enable the units take the model's own.
  RecipBench own(0);
  EXPECT_EQ(own.unit("invTab")->getInPort(1)->GetNet(), own.model->GetEnableNet());
  EXPECT_EQ(own.unit("invPE")->getInPort(4)->GetNet(), own.model->GetEnableNet());
}

TEST(FxpRecip, FuseOptionSetsTheFlagAndKeepsTheValues) {
  // Of the three settings (unset, 1 and 2) only 1 is expected to raise the flag.
  RecipBench plain(-1), fused(1), other(2);
  for (RecipBench* b : {&plain, &fused, &other}) b->output("r", b->result);
  const auto flag = [](RecipBench& b) {
    return dynamic_cast<DMFxPTableGenerator*>(b.unit("invTab")->GetCore())->m_fuseTables;
  };
  EXPECT_FALSE(flag(plain));
  EXPECT_TRUE(flag(fused));
  EXPECT_FALSE(flag(other));
  mqx::Evaluator& a = plain.make();
  mqx::Evaluator& b = fused.make();
  std::mt19937_64 random(7);
  for (int i = 0; i < 300; ++i) {
    // Dropping 12 of 64 random bits leaves 52, the width of y, so the value fits the port and a
    // non-negative long.
    const long y = static_cast<long>(random() >> 12);
    a.setInput(0, y);
    b.setInput(0, y);
    a.evaluate();
    b.evaluate();
    ASSERT_EQ(mpz_cmp(a.output(0), b.output(0)), 0) << "y " << y;
  }
}

// The arguments of the value tests: seeded 52-bit values, both sides of
// every segment boundary, and the smallest and largest arguments.
std::vector<mpz_class> arguments() {
  const int low = 52 - record().address;
  std::vector<mpz_class> ys = {0, 1, 2, (mpz_class(1) << 52) - 1, (mpz_class(1) << 52) - 2};
  // Starts at row 1 because the lower boundary of row 0 is 0, which is already listed. boundary -
  // 1 has all address-free bits set in the row before, and boundary has them all clear.
  for (int row = 1; row < record().table.rows; ++row) {
    const mpz_class boundary = mpz_class(row) << low;
    ys.push_back(boundary - 1);
    ys.push_back(boundary);
  }
  gmp_randclass random(gmp_randinit_mt);
  // The fixed seed makes every call return the same list. The GHDL parts depend on this: each
  // builds the list for itself and takes its own quarter.
  random.seed(1053);
  for (int i = 0; i < 10000; ++i) ys.push_back(random.get_z_bits(52));
  return ys;
}

TEST(FxpRecip, EqualsTheModelOfItsStepsAndStaysNearTheReciprocal) {
  ASSERT_TRUE(record().plan.has_value());
  RecipBench b;
  b.output("r", b.result);
  mqx::Evaluator& ev = b.make();
  mpfr_t exact, got, diff, lowBound, highBound;
  mpfr_inits2(256, exact, got, diff, lowBound, highBound, static_cast<mpfr_ptr>(nullptr));
  // -(2^-53 + 2^-55) < result - 1/(1 + y) <= 2^-55
  mpfr_set_ui_2exp(lowBound, 5, -55, MPFR_RNDN);
  // 5 * 2^-55 is 2^-53 + 2^-55, since 2^-53 is 4 * 2^-55.
  mpfr_neg(lowBound, lowBound, MPFR_RNDN);
  mpfr_set_ui_2exp(highBound, 1, -55, MPFR_RNDN);
  for (const mpz_class& y : arguments()) {
    ev.setInput(0, y.get_mpz_t());
    ev.evaluate();
    const mpz_class result(ev.output(0));
    const RecipSteps s = modelSteps(y);
    // The polynomial is compared before the result, so a failure tells whether the table and
    // evaluator or the Newton step went wrong.
    ASSERT_EQ(mpz_class(ev.value(b.named["invYExt"])), s.polynomial) << "y " << y;
    ASSERT_EQ(result, s.result) << "y " << y;
    // The wrapped result 0 is a whole unit away from 1/(1 + 0), so only the comparison with the
    // model applies there.
    if (y == 0) continue;
    // 1/(1 + y) = 2^52 / (2^52 + y)
    const mpz_class onePlusY = (mpz_class(1) << 52) + y;
    mpfr_set_z(exact, onePlusY.get_mpz_t(), MPFR_RNDN);
    mpfr_ui_div(exact, 1, exact, MPFR_RNDN);
    mpfr_mul_2si(exact, exact, 52, MPFR_RNDN);
    // The premise of the bound: the table's polynomial within 2^-29 of
    // 1/(1 + y).
    const nomora_test::Fmt& pf = record().plan->ST.back();
    const mpz_class pv = nomora_test::decodeRaw(s.polynomial, pf);
    mpfr_set_z_2exp(got, pv.get_mpz_t(), -pf.f, MPFR_RNDN);
    mpfr_sub(diff, got, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    ASSERT_LE(mpfr_cmp_ui_2exp(diff, 1, -29), 0) << "the polynomial at y " << y;
    // Why the bounds hold: the polynomial is within 2^-29 and the cut to 29 bits takes off less
    // than 2^-29, so r is off by less than 2^-28. The Newton step turns this error e into -(1 + y)
    // e^2, above -2^-55. The added unit and the cut product raise the value by less than 2^-55
    // together, and the last cut lowers it by less than 2^-53.
    mpfr_set_z_2exp(got, result.get_mpz_t(), -53, MPFR_RNDN);
    mpfr_sub(diff, got, exact, MPFR_RNDN);
    ASSERT_GT(mpfr_cmp(diff, lowBound), 0) << "y " << y << ": " << mpfr_get_d(diff, MPFR_RNDN);
    ASSERT_LE(mpfr_cmp(diff, highBound), 0) << "y " << y << ": " << mpfr_get_d(diff, MPFR_RNDN);
  }
  mpfr_clears(exact, got, diff, lowBound, highBound, static_cast<mpfr_ptr>(nullptr));
}

// At y = 0 the true value 1 has no place in 53 fraction bits. With the
// installed record r = 1 - 2^-29, (1 + y) r^2 truncated is 1 - 2^-28, and
// 2r + ulp minus it is 1 + 2^-56: its 53 leading fraction bits are all
// zero, so the result is 0.
TEST(FxpRecip, ValueAtZero) {
  RecipBench b;
  b.output("r", b.result);
  mqx::Evaluator& ev = b.make();
  ev.setInput(0, 0L);
  ev.evaluate();
  EXPECT_EQ(mpz_class(ev.output(0)), modelSteps(0).result);
  // Pins the r that the worked numbers above start from, so a different record fails here with a
  // clear cause.
  EXPECT_EQ(modelSteps(0).r, (mpz_class(1) << 29) - 1);
  EXPECT_EQ(mpz_class(ev.output(0)), 0);
}

// The arguments go through GHDL in four parts that run in parallel, each
// part every fourth argument.
class FxpRecipGhdl : public ::testing::TestWithParam<int> {};

// The number of parts has to equal the stride of the loop over the arguments, or some would be
// left out or run twice.
INSTANTIATE_TEST_SUITE_P(Parts, FxpRecipGhdl, ::testing::Range(0, 4));

TEST_P(FxpRecipGhdl, MadeAt300MHzMatchesTheEvaluator) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  options.stimulusBase2 = true;
  CModel model(&options, "fxp_recip");
  model.setLintMode(mqx::LintMode::Structural);
  // Declared after the model and so destroyed before it: the created signals are cleared while the
  // model still exists, also when an ASSERT leaves the test early.
  struct Cleanup {
    ~Cleanup() { SignalManager::clearCreatedSignals(); }
  } cleanup;
  vorsk::FixedPoint xType(52, 52, false);
  vorsk::Signal* x = model.AddInputPort("x", &xType);
  model.AddOutputPort("r", fxpRecip(x, nullptr, "recip"));
  model.Make();
  EXPECT_GT(model.inputToOutputLatency(), 0);
  mqx::Evaluator ev(model);
  std::vector<mqx::testing::StimulusLine> lines;
  const std::vector<mpz_class> ys = arguments();
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < ys.size(); i += 4) {
    ev.setInput(0, ys[i].get_mpz_t());
    ev.evaluate();
    // Confirms the evaluator's value against the integer model before GHDL is run on the same
    // argument.
    ASSERT_EQ(mpz_class(ev.output(0)), modelSteps(ys[i]).result) << "y " << ys[i];
    mqx::testing::StimulusLine line;
    line.channel = static_cast<int>(lines.size() % 256);
    line.inputs.emplace_back(ys[i].get_mpz_t());
    lines.push_back(std::move(line));
  }
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(model, lines);
  EXPECT_TRUE(run.passed()) << run.describe();
  // A simulation that compared too few lines would fail here even if it reported no mismatch.
  EXPECT_EQ(run.checked, static_cast<long>(lines.size())) << run.describe();
}

// ---------------------------------------------------------------- refusals

class FxpRecipRefusals : public ::testing::Test {
protected:
  // In this style the child process runs the test again from its start, so it does not inherit the
  // parent's state at the point of the check.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FxpRecipRefusals, ArgumentsTheDatapathCannotRead) {
  const auto onModel = [](const Format& f) {
    BuilderBench b;
    fxpRecip(b.input("x", f), nullptr, "recip");
  };
  // This format also has 1 + 11 + 40 = 52 bits, so a check of the width alone would let it
  // through.
  EXPECT_EXIT(onModel(Format::ieee(11, 40)), ::testing::ExitedWithCode(100),
              restrictionPattern("'x->fxp()!=NULL'. fxpRecip: The input signal be in [0,1), having fixed-point semantic",
                                 "fxpRecip"));
  EXPECT_EXIT(onModel(Format::fixed(51, 51, false)), ::testing::ExitedWithCode(100),
              restrictionPattern("fxpRecip: the argument 'x' has 51 bits; the datapath reads a 52-bit fraction",
                                 "fxpRecip"));
  EXPECT_EXIT(onModel(Format::fixed(53, 52, false)), ::testing::ExitedWithCode(100),
              restrictionPattern("fxpRecip: the argument 'x' has 53 bits", "fxpRecip"));
  EXPECT_EXIT(
      {
        nomora_test::KitBench k;
        fxpRecip(k.signal("x", Format::fixed(52, 52, false)), nullptr, "recip");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("fxpRecip not implemented in VORSK", "fxpRecip"));
  EXPECT_EXIT(
      {
        nomora_test::KitBench k;
        fxpRecip(k.looseSignal("x", Format::fixed(52, 52, false)), nullptr, "recip");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("'(an!=NULL) ^ (aw!=NULL)'", "fxpRecip"));
  EXPECT_EXIT(
      {
        vorsk::FixedPoint type(52, 52, false);
        vorsk::Signal loose(nullptr, nullptr, &type, "x", "x");
        fxpRecip(&loose, nullptr, "recip");
      },
      ::testing::ExitedWithCode(100), restrictionPattern("'(m!=NULL) ^ (mVORSK!=NULL)'", "fxpRecip"));
}

} // namespace nomora_fxp_recip_builder_test
