// The folded floating-point unit: its plan meets every operation's cycle
// count; Function against MPFR (exhaustively at (4,3), seeded random at
// (8,23)) with the special values of IEEE 754; the datapath, run through
// the cycle simulator over the start protocol, against Function; latency 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_common/float_values.h"
#include "mqx_common/folded_alu.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace folded_alu_test {

using mqx::Format;

struct FormatRow {
  int wE, wF;
};

// ---------------------------------------------------------------- reference

mpz_class pattern(int wE, int wF, bool sign, long exponent, long fraction) {
  mpz_class bits = (mpz_class(exponent) << wF) + fraction;
  if (sign) bits += mpz_class(1) << (wE + wF);
  return bits;
}

// The IEEE result of the operation on the operands (subnormal operands read
// as zeros), rounded to nearest even at wF + 1 bits and then flushed below
// the smallest normal number and overflowed at 2^(bias + 1), as bits.
mpz_class reference(int op, const mpz_class& xBits, const mpz_class& yBits, int wE, int wF) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_t x, y, r;
  mpfr_inits2(wF + 1, x, y, r, static_cast<mpfr_ptr>(nullptr));
  mqx::unpackFloat(x, xBits.get_mpz_t(), wE, wF, false, false);
  mqx::unpackFloat(y, yBits.get_mpz_t(), wE, wF, false, false);
  switch (op) {
  case 0: mpfr_ui_div(r, 1, x, MPFR_RNDN); break;
  case 1:
    // IEEE 754: rSqrt(-0) is -infinity (MPFR gives +infinity).
    if (mpfr_zero_p(x))
      mpfr_set_inf(r, mpfr_signbit(x) ? -1 : 1);
    else
      mpfr_rec_sqrt(r, x, MPFR_RNDN);
    break;
  case 2: mpfr_sqrt(r, x, MPFR_RNDN); break;
  case 3: mpfr_div(r, x, y, MPFR_RNDN); break;
  case 4: mpfr_mul(r, x, y, MPFR_RNDN); break;
  default: mpfr_set_zero(r, 1); break;
  }
  const long bias = (1l << (wE - 1)) - 1;
  if (mpfr_regular_p(r)) {
    const long e = static_cast<long>(mpfr_get_exp(r)) - 1;  // |r| in [2^e, 2^(e+1))
    if (e < 1 - bias) mpfr_set_zero(r, mpfr_signbit(r) ? -1 : 1);
    if (e > bias) mpfr_set_inf(r, mpfr_signbit(r) ? -1 : 1);
  }
  const simulation::MPZ packed = packFloatingPointToMPZ(r, wE, wF, false, false);
  mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
  return mpz_class(packed.get());
}

bool isNaN(const mpz_class& bits, int wE, int wF) {
  const mpz_class magnitude = bits & ((mpz_class(1) << (wE + wF)) - 1);
  return magnitude > (((mpz_class(1) << wE) - 1) << wF);
}

// The position of a non-NaN pattern in the order of the format's values:
// both zeros one point, the infinities one past the largest finite values.
mpz_class orderIndex(const mpz_class& bits, int wE, int wF) {
  const mpz_class magnitude = bits & ((mpz_class(1) << (wE + wF)) - 1);
  return mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + wF)) ? mpz_class(-magnitude) : magnitude;
}

// Steps between two results in the format (NaN matches NaN only).
long distance(const mpz_class& a, const mpz_class& b, int wE, int wF) {
  if (isNaN(a, wE, wF) || isNaN(b, wE, wF)) return isNaN(a, wE, wF) && isNaN(b, wE, wF) ? 0 : 1000000;
  const mpz_class d = abs(orderIndex(a, wE, wF) - orderIndex(b, wE, wF));
  return d.fits_slong_p() ? d.get_si() : 1000000;
}

// ---------------------------------------------------------------- unit under test

// A single-entity model around the unit, as the core generator builds it.
class FoldedModel {
public:
  explicit FoldedModel(const FormatRow& f, double mhz = 200.0, bool enableInput = false) : format(f) {
    options.clockFrequencyMHz = mhz;
    if (enableInput) options.setOptionValue(synthOption::genGlobalEnableInput, 1);
    ieee = std::make_unique<vorsk::FloatingPoint>(f.wE, f.wF);
    ieeeOut = std::make_unique<vorsk::FloatingPoint>(f.wE, f.wF);
    op = std::make_unique<vorsk::Unsigned>(3);
    start = std::make_unique<vorsk::Unsigned>(1);
    model = std::make_unique<CSynthSingleEntity>(
        &options, "folded", PortSpecList{{"x", ieee.get()}, {"y", ieee.get()}, {"op", op.get()}, {"n", start.get()}},
        PortSpecList{{"r", ieeeOut.get()}}, WRAPPER_NONE);
    model->setHasValidAndChannel(true);
    unit = new CFPFoldedALUNR(model.get(), "fpFoldedALUTest");
    for (int port : {CFPFoldedALUNR::I_X, CFPFoldedALUNR::I_Y}) unit->getInPort(port)->setIEEE(f.wE, f.wF);
    unit->getInPort(CFPFoldedALUNR::I_S)->setFixedPoint(false, 3, 0);
    unit->getInPort(CFPFoldedALUNR::I_N)->setFixedPoint(false, 1, 0);
    unit->getOutPort(CFPFoldedALUNR::O_R)->setIEEE(f.wE, f.wF);
    if (enableInput) unit->setGlobalEnable(true);
    model->setEntity(unit);
  }
  ~FoldedModel() {
    model.reset();
    SignalManager::clearCreatedSignals();
  }

  // Function's result bits for operand bits.
  mpz_class function(int opCode, const mpz_class& x, const mpz_class& y, bool subnormalsAsValues = false) {
    std::vector<NumValue> in;
    for (const mpz_class& bits : {x, y}) {
      NumValue v(NumValue::allocateMPFR(format.wF + 1));
      mqx::unpackFloat(v.fp, bits.get_mpz_t(), format.wE, format.wF, false, subnormalsAsValues);
      in.push_back(v);
    }
    NumValue code(NumValue::allocateMPFR(3));
    mpfr_set_si(code.fp, opCode, MPFR_RNDN);
    in.push_back(code);
    NumValue go(NumValue::allocateMPFR(2));
    mpfr_set_si(go.fp, 1, MPFR_RNDN);
    in.push_back(go);
    std::vector<NumValue> out;
    unit->Function(out, in, {static_cast<unsigned>(format.wF + 1)}, {MPFR_RNDU}, true);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.at(0).flag, 0);
    const simulation::MPZ bits = packFloatingPointToMPZ(out.at(0).fp, format.wE, format.wF, false, false);
    for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
    for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
    return mpz_class(bits.get());
  }

  // One cycle of the made model: the inputs, then the output, valid and
  // channel it shows.
  struct Shown {
    mpz_class result;
    int valid = 0, channel = 0;
  };
  Shown cycle(const mpz_class& x, const mpz_class& y, long opCode, long go, int enable = 1, int valid = 1,
              int channel = 0) {
    CPortIn* in = model->GetInputUnit();
    in->setValue(CPortIn::O_VALID, static_cast<long>(valid));
    in->setValue(CPortIn::O_CHAN, static_cast<long>(channel));
    in->setValue(CPortIn::O_DATA0, x.get_mpz_t());
    in->setValue(CPortIn::O_DATA0 + 1, y.get_mpz_t());
    in->setValue(CPortIn::O_DATA0 + 2, opCode);
    in->setValue(CPortIn::O_DATA0 + 3, go);
    if (CGPIn* e = model->GetGlobalEnableInput()) e->setValue(CGPIn::O_DATA0, static_cast<long>(enable));
    model->Execute();
    CPortOut* out = model->GetOutputUnit(0);
    Shown shown;
    shown.result = mpz_class(out->getValue(CPortOut::I_DATA0));
    shown.valid = static_cast<int>(mpz_get_ui(out->getValue(CPortOut::I_VALID)));
    shown.channel = static_cast<int>(mpz_get_ui(out->getValue(CPortOut::I_CHAN)));
    return shown;
  }

  FormatRow format;
  CModelOptions options{true};
  std::unique_ptr<vorsk::Type> ieee, ieeeOut, op, start;
  std::unique_ptr<CSynthSingleEntity> model;
  CFPFoldedALUNR* unit = nullptr;
};

// Patterns of a format: the special classes, then uniformly random ones.
std::vector<mpz_class> operandPatterns(const FormatRow& f, std::mt19937_64& random, int count) {
  std::vector<mpz_class> patterns;
  for (const simulation::MPZ& s : mqx::testing::specialPatterns(Format::ieee(f.wE, f.wF)))
    patterns.emplace_back(s.get());
  // Negative ones and the largest finite numbers too.
  const long top = (1l << f.wE) - 1;
  for (bool sign : {false, true}) {
    patterns.push_back(pattern(f.wE, f.wF, sign, top - 1, (1l << std::min(f.wF, 40)) - 1));
    patterns.push_back(pattern(f.wE, f.wF, sign, 1, 0));
    patterns.push_back(pattern(f.wE, f.wF, sign, (1l << (f.wE - 1)) - 1, 0));
  }
  while (static_cast<int>(patterns.size()) < count)
    patterns.push_back(mpz_class(mqx::testing::randomPattern(random, Format::ieee(f.wE, f.wF)).get()));
  return patterns;
}

// ---------------------------------------------------------------- plan

TEST(MqxFoldedAlu, PlanMeetsTheCycleCounts) {
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(0), 23);
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(1), 26);
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(2), 19);
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(3), 22);
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(4), 6);
  EXPECT_EQ(CFPFoldedALUNR::cycleCount(5), -1);
  struct Row {
    int wE, wF, k;
  };
  for (const Row& row : {Row{4, 3, 1}, Row{5, 10, 2}, Row{8, 23, 3}, Row{11, 52, 5}, Row{15, 112, 11},
                         Row{30, 112, 11}, Row{2, 1, 1}}) {
    SCOPED_TRACE(std::to_string(row.wE) + "," + std::to_string(row.wF));
    const FoldedAluPlan plan = FoldedAluPlan::of(row.wE, row.wF);
    EXPECT_EQ(plan.k, row.k);
    EXPECT_GE(plan.nd, plan.p + 2);
    EXPECT_GE(plan.ns, plan.p + 3);
    for (int op = 0; op < 5; ++op) EXPECT_LE(plan.resultCycles(op), CFPFoldedALUNR::cycleCount(op)) << op;
    // One step fewer per cycle would miss a count.
    if (plan.k > 1) {
      const int d = (plan.p + 2 + plan.k - 2) / (plan.k - 1), s = (plan.p + 3 + plan.k - 2) / (plan.k - 1);
      EXPECT_TRUE(d + 3 > 22 || s + 3 > 19 || s + d + 3 > 26);
    }
  }
}

// ---------------------------------------------------------------- Function

// Every pair of (4,3) patterns: the quotient, product, reciprocal and
// square root are correctly rounded, the reciprocal square root within one
// unit in the last place; the codes 5 to 7 give +0. Subnormal operands read
// as zeros even when handed over as values.
TEST(MqxFoldedAlu, FunctionExhaustiveAtFourThree) {
  const FormatRow f{4, 3};
  FoldedModel m(f);
  const int n = 1 << (f.wE + f.wF + 1);
  for (int xi = 0; xi < n; ++xi) {
    const mpz_class x(xi);
    for (int op = 0; op < 3; ++op) {
      const mpz_class got = m.function(op, x, 0, xi % 2 == 0);
      const mpz_class want = reference(op, x, 0, f.wE, f.wF);
      if (op == 1) {
        ASSERT_LE(distance(got, want, f.wE, f.wF), 1) << "op 1 x " << xi;
      } else if (isNaN(want, f.wE, f.wF)) {
        ASSERT_TRUE(isNaN(got, f.wE, f.wF)) << "op " << op << " x " << xi;
      } else {
        ASSERT_EQ(got, want) << "op " << op << " x " << xi;
      }
    }
    for (int yi = 0; yi < n; ++yi)
      for (int op : {3, 4}) {
        const mpz_class got = m.function(op, x, yi, false);
        const mpz_class want = reference(op, x, yi, f.wE, f.wF);
        if (isNaN(want, f.wE, f.wF))
          ASSERT_TRUE(isNaN(got, f.wE, f.wF)) << "op " << op << " x " << xi << " y " << yi;
        else
          ASSERT_EQ(got, want) << "op " << op << " x " << xi << " y " << yi;
      }
    for (int op : {5, 6, 7}) ASSERT_EQ(m.function(op, x, x), 0) << op;
  }
}

TEST(MqxFoldedAlu, FunctionSeededRandomAtSingle) {
  const FormatRow f{8, 23};
  FoldedModel m(f);
  std::mt19937_64 random(7);
  const std::vector<mpz_class> xs = operandPatterns(f, random, 4000), ys = operandPatterns(f, random, 4000);
  long worst = 0;
  for (std::size_t i = 0; i < xs.size(); ++i)
    for (int op = 0; op < 5; ++op) {
      const mpz_class& y = ys[(i * 7 + static_cast<std::size_t>(op)) % ys.size()];
      const mpz_class got = m.function(op, xs[i], y);
      const mpz_class want = reference(op, xs[i], y, f.wE, f.wF);
      const long d = distance(got, want, f.wE, f.wF);
      if (op == 1)
        ASSERT_LE(d, 1) << "x " << xs[i].get_str(2);
      else
        ASSERT_EQ(d, 0) << "op " << op << " x " << xs[i].get_str(2) << " y " << y.get_str(2);
      worst = std::max(worst, d);
    }
  EXPECT_LE(worst, 1);
}

// Special values, by name, at (8,23).
TEST(MqxFoldedAlu, SpecialValues) {
  const FormatRow f{8, 23};
  FoldedModel m(f);
  const mpz_class pz = 0, nz = pattern(8, 23, true, 0, 0), pinf = pattern(8, 23, false, 255, 0),
                  ninf = pattern(8, 23, true, 255, 0), nan = pattern(8, 23, false, 255, 1),
                  quiet = pattern(8, 23, true, 255, 1 << 22), two = pattern(8, 23, false, 128, 0),
                  minusTwo = pattern(8, 23, true, 128, 0), subnormal = pattern(8, 23, false, 0, 5);
  struct Row {
    const char* what;
    int op;
    mpz_class x, y, want;
  };
  const std::vector<Row> rows = {
      {"1/+0", 0, pz, 0, pinf},         {"1/-0", 0, nz, 0, ninf},          {"1/+inf", 0, pinf, 0, pz},
      {"1/-inf", 0, ninf, 0, nz},       {"1/NaN", 0, quiet, 0, nan},       {"1/subnormal", 0, subnormal, 0, pinf},
      {"rsqrt(+0)", 1, pz, 0, pinf},    {"rsqrt(-0)", 1, nz, 0, ninf},     {"rsqrt(+inf)", 1, pinf, 0, pz},
      {"rsqrt(-inf)", 1, ninf, 0, nan}, {"rsqrt(-2)", 1, minusTwo, 0, nan}, {"sqrt(+0)", 2, pz, 0, pz},
      {"sqrt(-0)", 2, nz, 0, nz},       {"sqrt(+inf)", 2, pinf, 0, pinf},  {"sqrt(-inf)", 2, ninf, 0, nan},
      {"sqrt(-2)", 2, minusTwo, 0, nan}, {"0/0", 3, pz, nz, nan},          {"inf/inf", 3, pinf, ninf, nan},
      {"2/-0", 3, two, nz, ninf},       {"-inf/2", 3, ninf, two, ninf},    {"-0/2", 3, nz, two, nz},
      {"2/-inf", 3, two, ninf, nz},     {"NaN/2", 3, nan, two, nan},       {"0*inf", 4, pz, ninf, nan},
      {"-inf*2", 4, ninf, two, ninf},   {"-0*2", 4, nz, two, nz},          {"2*NaN", 4, two, quiet, nan},
      {"code 5", 5, two, two, pz},      {"code 7", 7, ninf, nan, pz},
  };
  for (const Row& row : rows) EXPECT_EQ(m.function(row.op, row.x, row.y), row.want) << row.what;
  // A record of flag 1 among x, y and op gives a result of flag 1.
  std::vector<NumValue> in(4), out;
  for (NumValue& v : in) {
    v.fp = NumValue::allocateMPFR(24);
    mpfr_set_ui(v.fp, 1, MPFR_RNDN);
    v.flag = 0;
  }
  in[2].flag = 1;
  m.unit->Function(out, in, {24}, {MPFR_RNDN}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].flag, 1);
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  NumValue::releaseMPFR(out[0].fp);
}

// ---------------------------------------------------------------- datapath

// Runs operations through the made model: a start cycle with the operands,
// then cycles without start whose inputs change (the operands need not be
// held). The output shows Function's result from resultCycles(op) on and
// holds it to the next start, at the latest at the cycle count; valid and
// channel pass without delay.
void runDatapath(const FormatRow& f, int operations, unsigned seed, bool enablePattern) {
  FoldedModel m(f, 200.0, enablePattern);
  m.model->Make();
  ASSERT_EQ(m.model->inputToOutputLatency(true), 0);
  const FoldedAluPlan plan = FoldedAluPlan::of(f.wE, f.wF);
  std::mt19937_64 random(seed);
  const std::vector<mpz_class> patterns = operandPatterns(f, random, operations);
  m.model->Reset();
  int channel = 0;
  for (int t = 0; t < operations; ++t) {
    const int op = t % 8 < 5 ? t % 8 : static_cast<int>(random() % 8);
    const mpz_class& x = patterns[static_cast<std::size_t>(t)];
    const mpz_class& y = patterns[static_cast<std::size_t>((t * 13 + 5) % operations)];
    const mpz_class want = m.function(op, x, y);
    const int counted = op < 5 ? CFPFoldedALUNR::cycleCount(op) : plan.resultCycles(op);
    const int ready = plan.resultCycles(op);
    // Enabled cycles after the start: the result stands after `ready`
    // of them and is still there two past the cycle count.
    int enabled = 0;
    int line = 0;
    int startEnable = 1;
    do {
      const bool first = line == 0;
      const int enable = first ? startEnable : enablePattern ? static_cast<int>(random() % 4 != 0) : 1;
      const mpz_class noise(mqx::testing::randomPattern(random, Format::ieee(f.wE, f.wF)).get());
      const auto shown = first ? m.cycle(x, y, op, 1, enable, 1, channel)
                               : m.cycle(noise, noise, static_cast<long>(random() % 8), 0, enable, line % 2, channel);
      ASSERT_EQ(shown.valid, first ? 1 : line % 2);
      ASSERT_EQ(shown.channel, channel);
      if (enabled >= ready) {
        ASSERT_EQ(shown.result, want) << "op " << op << " x " << x.get_str(2) << " y " << y.get_str(2) << " cycle "
                                      << line;
      }
      if (enable) ++enabled;
      ++line;
    } while (enabled <= counted + 2);
    channel = (channel + 1) % 256;
  }
}

TEST(MqxFoldedAlu, DatapathAtFourThree) { runDatapath({4, 3}, 600, 1, false); }
TEST(MqxFoldedAlu, DatapathAtHalf) { runDatapath({5, 10}, 600, 2, false); }
TEST(MqxFoldedAlu, DatapathAtSingle) { runDatapath({8, 23}, 1000, 3, false); }
TEST(MqxFoldedAlu, DatapathAtDouble) { runDatapath({11, 52}, 300, 4, false); }
TEST(MqxFoldedAlu, DatapathAtQuadruple) { runDatapath({15, 112}, 60, 6, false); }
TEST(MqxFoldedAlu, DatapathWithEnablePattern) { runDatapath({8, 23}, 300, 5, true); }

// The cycles are state, not pipeline stages: latency 0 at every clock
// frequency, and the output comes straight from the state register.
TEST(MqxFoldedAlu, LatencyZero) {
  for (double mhz : {50.0, 400.0, 1000.0})
    for (const FormatRow& f : {FormatRow{8, 23}, FormatRow{11, 52}}) {
      FoldedModel m(f, mhz);
      m.model->Make();
      EXPECT_EQ(m.model->inputToOutputLatency(true), 0) << mhz << " MHz, wF " << f.wF;
      EXPECT_EQ(m.model->GetOutputUnit(0)->get_tStep() - m.model->GetInputUnit()->get_tStep(), 0);
    }
}

} // namespace folded_alu_test
