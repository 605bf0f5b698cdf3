// The floating-point accumulator: its ports; Function, cycle after cycle
// with the state it hands on, against an accumulator written here on exact
// rationals; the made datapath in the cycle simulator, with restarts and
// enable patterns, against the same accumulator; and the generated VHDL in
// GHDL against the cycle simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_common/float_acc.h"
#include "mqx_common/float_values.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace float_acc_test {

using mqx::Format;

struct Config {
  int wE, wF, lsbA, msbA, maxMSBX;
  std::string describe() const {
    return "(" + std::to_string(wE) + "," + std::to_string(wF) + ") lsbA " + std::to_string(lsbA) + " msbA " +
           std::to_string(msbA) + " maxMSBX " + std::to_string(maxMSBX);
  }
};

// A typical single-precision accumulator; a small one whose inputs can
// reach beyond its sum, so that sums wrap; a tiny format whose subnormal
// numbers lie inside the window and whose sums overflow the format; a
// double-precision one wider than its significand; one narrower than it.
const std::vector<Config> kConfigs = {
    {8, 23, -20, 30, 12}, {5, 10, -12, 6, 8}, {4, 3, -9, 9, 4}, {11, 52, -60, 70, 60}, {8, 23, 2, 12, 10}};

mpz_class power2(long e) {
  mpz_class v;
  mpz_setbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(e));
  return v;
}

mpq_class scaled(const mpz_class& v, long e) {
  mpq_class q(v);
  if (e >= 0)
    q *= mpq_class(power2(e));
  else
    q /= mpq_class(power2(-e));
  q.canonicalize();
  return q;
}

// ---------------------------------------------------------------- reference

// What one cycle shows: the result bits and the three flags.
struct Shown {
  mpz_class r;
  bool xo = false, xu = false, ao = false;
  bool operator==(const Shown& o) const { return r == o.r && xo == o.xo && xu == o.xu && ao == o.ao; }
};

std::string describeShown(const Shown& s) {
  return "r " + s.r.get_str(2) + " xo " + std::to_string(s.xo) + " xu " + std::to_string(s.xu) + " ao " +
         std::to_string(s.ao);
}

// The accumulator on exact rationals: the sum is a rational of the grid
// 2^lsbA in [-2^msbA, 2^msbA); r is MPFR's correctly rounded conversion
// of the sum to wF + 1 bits, then flushed below the smallest normal number
// and overflowed from 2^(bias + 1).
class Reference {
public:
  explicit Reference(const Config& c) : m_c(c) {}

  Shown step(const mpz_class& xBits, bool start) {
    const int wE = m_c.wE, wF = m_c.wF;
    const long bias = (1l << (wE - 1)) - 1;
    const mpz_class exponentField = (xBits >> wF) & ((mpz_class(1) << wE) - 1);
    const mpz_class fractionField = xBits & ((mpz_class(1) << wF) - 1);
    const bool negative = mpz_tstbit(xBits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + wF)) != 0;
    Shown shown;
    mpq_class added = 0;
    if (exponentField == (mpz_class(1) << wE) - 1) {
      shown.xo = true;
    } else {
      // |x| exactly, subnormal numbers included.
      const long e = exponentField == 0 ? 1 - bias - wF : exponentField.get_si() - bias - wF;
      const mpz_class significand = exponentField == 0 ? fractionField : fractionField + power2(wF);
      const mpq_class magnitude = scaled(significand, e);
      const mpq_class inUnits = magnitude / mpq_class(scaled(1, m_c.lsbA));
      mpz_class whole;
      mpz_fdiv_q(whole.get_mpz_t(), inUnits.get_num_mpz_t(), inUnits.get_den_mpz_t());
      shown.xo = whole >= power2(m_c.maxMSBX - m_c.lsbA + 1);
      if (!shown.xo) {
        shown.xu = mpq_class(whole) != inUnits;
        added = scaled(whole, m_c.lsbA) * (negative ? -1 : 1);
      }
    }
    mpq_class total = (start ? mpq_class(0) : m_sum) + added;
    const mpq_class top = scaled(1, m_c.msbA);
    const bool fits = total >= -top && total < top;
    while (total >= top) total -= 2 * top;
    while (total < -top) total += 2 * top;
    m_sum = total;
    m_ao = !fits || (!start && m_ao);
    shown.ao = m_ao;
    shown.r = rounded();
    return shown;
  }

  const mpq_class& sum() const { return m_sum; }

private:
  mpz_class rounded() const {
    const int wE = m_c.wE, wF = m_c.wF;
    const long bias = (1l << (wE - 1)) - 1;
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_t r;
    mpfr_init2(r, wF + 1);
    mpfr_set_q(r, m_sum.get_mpq_t(), MPFR_RNDN);
    if (mpfr_regular_p(r)) {
      const long e = static_cast<long>(mpfr_get_exp(r)) - 1;  // |r| in [2^e, 2^(e+1))
      if (e < 1 - bias) mpfr_set_zero(r, mpfr_signbit(r) ? -1 : 1);
      if (e > bias) mpfr_set_inf(r, mpfr_signbit(r) ? -1 : 1);
    }
    const simulation::MPZ bits = packFloatingPointToMPZ(r, wE, wF, false, false);
    mpfr_clear(r);
    return mpz_class(bits.get());
  }

  Config m_c;
  mpq_class m_sum = 0;
  bool m_ao = false;
};

// Inputs that exercise the window: exponents around lsbA and maxMSBX (and
// beyond, as far as the format reaches), zeros, subnormal numbers,
// infinities, NaN and uniformly random patterns; starts about one cycle in
// sixteen.
class InputSource {
public:
  InputSource(const Config& c, unsigned seed) : m_c(c), m_random(seed) {}

  mpz_class next() {
    const int wE = m_c.wE, wF = m_c.wF;
    const long bias = (1l << (wE - 1)) - 1, top = (1l << wE) - 1;
    const mpz_class fraction = random(wF);
    const bool sign = m_random() % 2 != 0;
    long exponent = 0;
    switch (m_random() % 16) {
    case 0: exponent = 0; break;                                    // a zero or a subnormal number
    case 1: return pattern(sign, top, m_random() % 3 == 0 ? 1 : 0);  // infinity or NaN
    case 2: return pattern(sign, 0, 0);
    case 3: return random(wE + wF + 1);
    default: {
      // Around the window: from lsbA - wF - 2 to maxMSBX + 2.
      const long lo = m_c.lsbA - wF - 2, hi = m_c.maxMSBX + 2;
      const long e = lo + static_cast<long>(m_random() % static_cast<unsigned long>(hi - lo + 1));
      exponent = std::max(1l, std::min(top - 1, e + bias));
    }
    }
    return pattern(sign, exponent, fraction);
  }
  bool start() { return m_random() % 16 == 0; }
  int enable() { return m_random() % 4 != 0 ? 1 : 0; }

private:
  mpz_class pattern(bool sign, long exponent, const mpz_class& fraction) const {
    mpz_class bits = (mpz_class(exponent) << m_c.wF) + fraction;
    if (sign) bits += power2(m_c.wE + m_c.wF);
    return bits;
  }
  mpz_class random(int bits) {
    mpz_class v = 0;
    for (int k = 0; k < bits; ++k) v = 2 * v + static_cast<int>(m_random() % 2);
    return v;
  }

  Config m_c;
  std::mt19937_64 m_random;
};

// ---------------------------------------------------------------- unit under test

// A single-entity model around the unit, as the core generator builds it.
class AccModel {
public:
  AccModel(const Config& c, double mhz, bool enableInput, bool combinational = false) : config(c) {
    options.clockFrequencyMHz = mhz;
    options.stimulusBase2 = true;
    options.errors = {0.5f};
    if (enableInput) options.setOptionValue(synthOption::genGlobalEnableInput, 1);
    if (combinational) options.setOptionValue(synthOption::forceCombinational, 1);
    ieee = std::make_unique<vorsk::FloatingPoint>(c.wE, c.wF);
    flag = std::make_unique<vorsk::FixedPoint>(1, 0, false);
    model = std::make_unique<CSynthSingleEntity>(
        &options, "accumulator", PortSpecList{{"x", ieee.get()}, {"n", flag.get()}},
        PortSpecList{{"r", ieee.get()}, {"xo", flag.get()}, {"xu", flag.get()}, {"ao", flag.get()}}, WRAPPER_NONE);
    model->setLintMode(mqx::LintMode::Strict);
    model->setHasValidAndChannel(true);
    unit = new CFloatAcc(model.get(), "fpAccTest", c.wE, c.wF, c.lsbA, c.msbA, c.maxMSBX);
    if (enableInput) unit->setGlobalEnable(true);
    model->setEntity(unit);
  }
  ~AccModel() {
    model.reset();
    SignalManager::clearCreatedSignals();
  }

  // One cycle of the made model.
  Shown cycle(const mpz_class& x, bool start, int enable) {
    CPortIn* in = model->GetInputUnit();
    in->setValue(CPortIn::O_VALID, 1l);
    in->setValue(CPortIn::O_CHAN, 0l);
    in->setValue(CPortIn::O_DATA0, x.get_mpz_t());
    in->setValue(CPortIn::O_DATA0 + 1, start ? 1l : 0l);
    if (CGPIn* e = model->GetGlobalEnableInput()) e->setValue(CGPIn::O_DATA0, static_cast<long>(enable));
    model->Execute();
    Shown shown;
    shown.r = mpz_class(model->GetOutputUnit(0)->getValue(CPortOut::I_DATA0));
    bool* flags[] = {&shown.xo, &shown.xu, &shown.ao};
    for (int k = 0; k < 3; ++k)
      *flags[k] = mpz_get_ui(model->GetOutputUnit(k + 1)->getValue(CPortOut::I_DATA0)) != 0;
    return shown;
  }

  Config config;
  CModelOptions options{true};
  std::unique_ptr<vorsk::Type> ieee, flag;
  std::unique_ptr<CSynthSingleEntity> model;
  CFloatAcc* unit = nullptr;
};

// ---------------------------------------------------------------- ports

TEST(MqxFloatAcc, PortsAndParameters) {
  AccModel m({8, 23, -20, 30, 12}, 200, false);
  CFloatAcc* u = m.unit;
  EXPECT_EQ(u->GetFuType(), CFuncUnit::FU_FLOATACC);
  EXPECT_STREQ(CFuncUnit::GetFuTypeName(u->GetFuType()), "CFloatAcc");
  EXPECT_EQ(u->getLsbA(), -20);
  EXPECT_EQ(u->getMsbA(), 30);
  EXPECT_EQ(u->getMaxMSBX(), 12);
  EXPECT_EQ(u->sumWidth(), 51);
  EXPECT_EQ(u->inputWidth(), 33);
  EXPECT_EQ(u->getInPort(CFloatAcc::I_X)->getFormat(), Format::ieee(8, 23));
  EXPECT_EQ(u->getInPort(CFloatAcc::I_NDS)->getFormat(), Format::fixed(1, 0, false));
  EXPECT_EQ(u->getOutPort(CFloatAcc::O_R)->getFormat(), Format::ieee(8, 23));
  for (int port : {CFloatAcc::O_XOVERFLOW, CFloatAcc::O_XUNDERFLOW, CFloatAcc::O_ACCOVERFLOW})
    EXPECT_EQ(u->getOutPort(port)->getFormat(), Format::fixed(1, 0, false)) << port;
  EXPECT_EQ(u->getInPort(CFloatAcc::I_X)->getName(), "I_X");
  EXPECT_EQ(u->getInPort(CFloatAcc::I_NDS)->getName(), "I_NDS");
  EXPECT_EQ(u->getOutPort(CFloatAcc::O_ACCOVERFLOW)->getName(), "O_ACCOVERFLOW");
}

TEST(MqxFloatAcc, ParametersOutsideTheirOrderAreARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto build = [](int lsbA, int msbA, int maxMSBX) {
    CModelOptions options(true);
    CModel m(&options, "acc");
    new CFloatAcc(&m, "fpAccTest", 8, 23, lsbA, msbA, maxMSBX);
  };
  EXPECT_EXIT(build(4, 4, 10), ::testing::ExitedWithCode(100),
              "Internal Error: .*unit 'fpAccTest' needs lsbA below msbA and not above maxMSBX, got lsbA 4, msbA 4");
  EXPECT_EXIT(build(4, 10, 3), ::testing::ExitedWithCode(100), "Internal Error: .*maxMSBX 3");
}

// ---------------------------------------------------------------- Function

struct FlagCounts {
  int ao = 0, xo = 0, xu = 0;
};

// Runs Function cycle by cycle, handing on the sum and the overflow flag it
// gave, against the reference.
void runFunction(const Config& c, int cycles, unsigned seed, FlagCounts& flagsSeen) {
  SCOPED_TRACE(c.describe());
  AccModel m(c, 200, false);
  Reference reference(c);
  InputSource source(c, seed);
  std::vector<NumValue> state;  // [S, ao] of the last call
  for (int t = 0; t < cycles; ++t) {
    const mpz_class x = source.next();
    const bool start = t == 0 || source.start();
    std::vector<NumValue> in;
    NumValue xValue(NumValue::allocateMPFR(c.wF + 1));
    mqx::unpackFloat(xValue.fp, x.get_mpz_t(), c.wE, c.wF, false, true);
    in.push_back(xValue);
    NumValue n(NumValue::allocateMPFR(2));
    mpfr_set_ui(n.fp, start ? 1 : 0, MPFR_RNDN);
    in.push_back(n);
    for (const NumValue& v : state) in.push_back(v);
    std::vector<NumValue> out;
    m.unit->Function(out, in, {static_cast<unsigned>(c.wF + 1)}, {MPFR_RNDU}, false);
    for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
    ASSERT_EQ(out.size(), 5u);
    Shown got;
    got.r = mpz_class(packFloatingPointToMPZ(out[0].fp, c.wE, c.wF, false, false).get());
    got.xo = !mpfr_zero_p(out[1].fp);
    got.xu = !mpfr_zero_p(out[2].fp);
    got.ao = !mpfr_zero_p(out[3].fp);
    const Shown want = reference.step(x, start);
    ASSERT_EQ(got, want) << "cycle " << t << " x " << x.get_str(2) << " start " << start << "\n got  "
                         << describeShown(got) << "\n want " << describeShown(want);
    // The state handed on is the sum itself.
    mpq_class sum;
    mpfr_get_q(sum.get_mpq_t(), out[4].fp);
    ASSERT_EQ(sum, reference.sum()) << "cycle " << t;
    NumValue::releaseMPFR(out[0].fp);
    NumValue::releaseMPFR(out[1].fp);
    NumValue::releaseMPFR(out[2].fp);
    state = {out[4], out[3]};
    flagsSeen.ao += want.ao;
    flagsSeen.xo += want.xo;
    flagsSeen.xu += want.xu;
  }
  for (NumValue& v : state) NumValue::releaseMPFR(v.fp);
}

TEST(MqxFloatAcc, FunctionAgainstExactSums) {
  unsigned seed = 11;
  FlagCounts seen;
  for (const Config& c : kConfigs) runFunction(c, 4000, seed++, seen);
  // The inputs reached every flag.
  EXPECT_GT(seen.ao, 0);
  EXPECT_GT(seen.xo, 0);
  EXPECT_GT(seen.xu, 0);
}

// Named cases at (8,23), lsbA -4, msbA 8, maxMSBX 5: what x adds and
// flags, and how the sum starts, wraps and rounds.
TEST(MqxFloatAcc, FunctionNamedCases) {
  const Config c{8, 23, -4, 8, 5};
  AccModel m(c, 200, false);
  auto bits = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return mpz_class(static_cast<unsigned long>(b));
  };
  struct Row {
    const char* what;
    float x;
    bool start;
    float r;
    bool xo, xu, ao;
  };
  const std::vector<Row> rows = {
      {"a start", 3.25f, true, 3.25f, false, false, false},
      {"bits below 2^-4 are cut toward zero", -1.03125f, false, 2.25f, false, true, false},
      {"|x| = 2^6 does not fit", 64.0f, false, 2.25f, true, false, false},
      {"63.9375 fits", 63.9375f, false, 66.1875f, false, false, false},
      {"infinity is not added", std::numeric_limits<float>::infinity(), false, 66.1875f, true, false, false},
      {"63.5 added", 63.5f, false, 129.6875f, false, false, false},
      {"63.5 again", 63.5f, false, 193.1875f, false, false, false},
      {"the sum passes 2^8 and wraps", 63.5f, false, 256.6875f - 512.0f, false, false, true},
      {"the overflow stays with the sum", 1.0f, false, 257.6875f - 512.0f, false, false, true},
      {"a start clears it", -0.0f, true, 0.0f, false, false, false},
      {"a tiny x adds nothing but its flag", 0.01f, false, 0.0f, false, true, false},
  };
  std::vector<NumValue> state;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<NumValue> in;
    NumValue x(NumValue::allocateMPFR(24));
    mqx::unpackFloat(x.fp, bits(row.x).get_mpz_t(), 8, 23, false, true);
    in.push_back(x);
    NumValue n(NumValue::allocateMPFR(2));
    mpfr_set_ui(n.fp, row.start ? 1 : 0, MPFR_RNDN);
    in.push_back(n);
    for (const NumValue& v : state) in.push_back(v);
    std::vector<NumValue> out;
    m.unit->Function(out, in, {24}, {MPFR_RNDN}, false);
    for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(mpz_class(packFloatingPointToMPZ(out[0].fp, 8, 23, false, false).get()), bits(row.r));
    EXPECT_EQ(!mpfr_zero_p(out[1].fp), row.xo);
    EXPECT_EQ(!mpfr_zero_p(out[2].fp), row.xu);
    EXPECT_EQ(!mpfr_zero_p(out[3].fp), row.ao);
    for (int k = 0; k < 3; ++k) NumValue::releaseMPFR(out[static_cast<std::size_t>(k)].fp);
    state = {out[4], out[3]};
  }
  for (NumValue& v : state) NumValue::releaseMPFR(v.fp);
}

// ---------------------------------------------------------------- datapath

// The made model, cycle by cycle, against the reference run on the enabled
// cycles' inputs: the output shows, L cycles of pipeline after, the result
// of the input of the last enabled cycle before it (with L = 0, of this
// cycle's input when it is enabled).
void runDatapath(const Config& c, double mhz, bool enablePattern, bool combinational, int cycles, unsigned seed) {
  SCOPED_TRACE(c.describe() + " at " + std::to_string(mhz) + " MHz");
  AccModel m(c, mhz, enablePattern, combinational);
  m.model->Make();
  const int latency = m.model->inputToOutputLatency(true);
  if (combinational)
    EXPECT_EQ(latency, 0);
  else
    EXPECT_GE(latency, 1);
  m.model->Reset();
  Reference reference(c);
  InputSource source(c, seed);
  std::vector<Shown> results;  // the reference's result of each enabled input
  long enabledBefore = 0;
  int compared = 0;
  for (int t = 0; t < cycles; ++t) {
    const mpz_class x = source.next();
    const bool start = t == 0 || source.start();
    const int enable = enablePattern && t > 0 ? source.enable() : 1;
    const Shown shown = m.cycle(x, start, enable);
    if (enable) results.push_back(reference.step(x, start));
    // The result the output shows.
    const long index = latency == 0 ? (enable ? enabledBefore : -1) : enabledBefore - latency;
    if (index >= 0) {
      const Shown& want = results[static_cast<std::size_t>(index)];
      ASSERT_EQ(shown, want) << "cycle " << t << "\n got  " << describeShown(shown) << "\n want "
                             << describeShown(want);
      ++compared;
    }
    enabledBefore += enable;
  }
  EXPECT_GT(compared, cycles / 2);
}

TEST(MqxFloatAcc, DatapathAtSingle) { runDatapath(kConfigs[0], 400, false, false, 3000, 21); }
TEST(MqxFloatAcc, DatapathWrapping) { runDatapath(kConfigs[1], 300, true, false, 3000, 22); }
TEST(MqxFloatAcc, DatapathTinyFormat) { runDatapath(kConfigs[2], 300, true, false, 3000, 23); }
TEST(MqxFloatAcc, DatapathAtDouble) { runDatapath(kConfigs[3], 400, true, false, 1500, 24); }
TEST(MqxFloatAcc, DatapathNarrowSum) { runDatapath(kConfigs[4], 200, true, false, 2000, 25); }
TEST(MqxFloatAcc, DatapathCombinational) { runDatapath(kConfigs[0], 200, true, true, 2000, 26); }

// ---------------------------------------------------------------- VHDL

// Stimulus with restarts, random enables and gaps in valid; the responses
// are the cycle simulator's, which the bench must reproduce.
void runBench(const Config& c, double mhz, int cycles, unsigned seed) {
  SCOPED_TRACE(c.describe());
  AccModel m(c, mhz, true);
  m.model->Make();
  InputSource source(c, seed);
  std::mt19937 random(seed);
  std::vector<mqx::testing::StimulusLine> lines;
  for (int t = 0; t < cycles; ++t) {
    mqx::testing::StimulusLine line;
    line.valid = random() % 8 != 0 ? 1 : 0;
    line.channel = t % 256;
    const mpz_class x = source.next();
    line.inputs.emplace_back(simulation::MPZ());
    mpz_set(line.inputs.back(), x.get_mpz_t());
    line.inputs.emplace_back(simulation::MPZ(static_cast<long>(t == 0 || source.start())));
    line.enable = t == 0 ? 1 : source.enable();
    lines.push_back(std::move(line));
  }
  mqx::testing::GhdlOptions options;
  options.source = mqx::testing::ResponseSource::CycleSimulator;
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(*m.model, lines, options);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_GT(run.checked, cycles / 2) << run.describe();
}

TEST(MqxFloatAccGhdl, SingleWithEnable) { runBench(kConfigs[0], 400, 400, 31); }
TEST(MqxFloatAccGhdl, WrappingSumsAtHalf) { runBench(kConfigs[1], 300, 400, 32); }

} // namespace float_acc_test
