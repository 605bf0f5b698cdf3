// The legacy work object and the output operations it leaves to the output
// callback: input flags per kind, the per-kind data, the restrictions, and
// each operation against values computed outside the module (GMP for the
// integer operations, MPFR for the CORDIC angles, the test's own bit count).

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mqx_prim/mqx_prim_channel.h"
#include "mqx_prim/mqx_prim_legacy.h"
#include "mqx_prim/mqx_prim_registry.h"
#include "prim_blocks.h"
#include "probe_model.h"

using mqx_prim_testing::ControlFixture;
using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::valueOf;
using simulation::WideTypedFormat;

namespace {

// A compiled probe block "top/b" with its MATLAB host current and its port
// description. params: dialog parameters by index over probeParameters';
// mask: mask parameters (name, text).
struct LegacyBlock {
  LegacyBlock(const std::string& kind, int nIn, int nOut, const std::string& in, const std::string& out,
              const std::vector<std::pair<int, std::string>>& params = {},
              const std::vector<std::pair<std::string, std::string>>& mask = {}) {
    std::vector<std::string> p = probeParameters(kind, nIn, nOut, in, out);
    for (const auto& [index, text] : params) p[static_cast<size_t>(index)] = text;
    simhost::SFunctionBlock& block = model.probe("b", p);
    for (const auto& [name, text] : mask) block.param(name, text);
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    host = std::make_unique<matlab::CurrentHost>(model.sim().host());
    ports = std::make_unique<PBlockPortInfo>(S);
  }
  // The legacy work object of the block (with a control object first when
  // `control` is set).
  PWorkLegacy& work(bool control = false) {
    if (control && !fixture) fixture = std::make_unique<ControlFixture>(S, false);
    if (!legacy) legacy = std::make_unique<PWorkLegacy>(S, *ports);
    return *legacy;
  }
  ProbeModel model;
  SimStruct* S = nullptr;
  std::unique_ptr<matlab::CurrentHost> host;
  std::unique_ptr<PBlockPortInfo> ports;
  std::unique_ptr<ControlFixture> fixture;
  std::unique_ptr<PWorkLegacy> legacy;
};

// Flat values of one step.
struct Values {
  explicit Values(size_t n = 64) : inputs(n), outputs(n) {}
  void set(size_t i, const mpz_class& v) { mpz_set(inputs[i].m_value, v.get_mpz_t()); }
  mpz_class out(size_t i) const { return valueOf(outputs[i]); }
  std::vector<WideTypedFormat> inputs;
  std::vector<WideTypedFormat> outputs;
};

int run(LegacyBlock& b, Values& v, int tid = 0) {
  return computeLegacyOutputs(b.S, &b.work(), v.inputs.data(), v.outputs.data(), tid);
}

// floor(x / 2^n) for n > 0, x * 2^-n otherwise.
mpz_class shifted(const mpz_class& x, long n) {
  mpz_class r;
  if (n > 0) mpz_fdiv_q_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(n));
  else mpz_mul_2exp(r.get_mpz_t(), x.get_mpz_t(), static_cast<mp_bitcnt_t>(-n));
  return r;
}

mpz_class randomBits(std::mt19937_64& random, int width, bool isSigned) {
  mpz_class v = 0;
  for (int b = 0; b < width; b += 32) {
    v <<= 32;
    v += static_cast<unsigned long>(random() & 0xffffffffu);
  }
  mpz_class m = 1;
  m <<= width;
  v %= m;
  if (isSigned && v >= m / 2) v -= m;
  return v;
}

} // namespace

// ---------------------------------------------------------------------------
// The work object

TEST(LegacyWork, StepHandsTheBlockToTheOutputCallback) {
  LegacyBlock b("ShiftRight", 2, 1, "sfix8:1;int8:1", "sfix8:1");
  PWork::StepParam step;
  EXPECT_EQ(b.work().executeStep(step), -1);
  EXPECT_FALSE(b.work().hasUpdate());
}

TEST(LegacyWork, InputFlagsPerKind) {
  struct Row {
    const char* kind;
    int inputs;
    std::vector<std::uint8_t> flags;
  };
  const Row rows[] = {
      {"AddSLoad", 5, {0, 0, 1, 0, 0}},
      {"Kind49", 6, {0, 0, 1, 0, 1, 1}},
      {"SynthInfo", 3, {0, 0, 0}},
      {"ShiftRight", 2, {1, 1}},
      {"Cordic", 4, {1, 1, 1, 1}},
  };
  for (const Row& r : rows) {
    std::string in;
    for (int i = 0; i < r.inputs; ++i)
      in += std::string(i ? ";" : "") + (i ? "sfix8_En" + std::to_string(i) : std::string("sfix8")) + ":1";
    LegacyBlock b(r.kind, r.inputs, 3, in, "sfix8:1;sfix8:1;sfix8:1");
    b.work();
    EXPECT_EQ(b.ports->inputFlags, r.flags) << r.kind;
  }
}

TEST(LegacyWork, AddWithLoadAlignsAllButTheFlaggedInput) {
  // Fractions 0..4: inputs 0, 1, 3 and 4 align to the largest among them (4);
  // input 2 keeps its own.
  LegacyBlock b("AddSLoad", 5, 1, "sfix8:1;sfix8_En1:1;sfix8_En6:1;sfix8_En3:1;sfix8_En4:1", "sfix16:1");
  PWorkLegacy& w = b.work();
  w.alignInputFractions(*b.ports);
  std::vector<int> shifts;
  for (const PPortInfo* p : w.inputs) shifts.push_back(p->alignShift);
  EXPECT_EQ(shifts, (std::vector<int>{4, 3, 0, 1, 0}));
}

TEST(LegacyWork, CountLeadingModesInAnyLetterCase) {
  const std::pair<const char*, int> rows[] = {
      {"'Count Leading Zeroes'", 0}, {"'count leading ones'", 1}, {"'COUNT LEADING DIGITS'", 2}};
  for (const auto& [text, mode] : rows) {
    LegacyBlock b("CountLeading", 1, 1, "sfix8:1", "ufix4:1", {{10, text}});
    EXPECT_EQ(b.work().countLeadingMode, mode) << text;
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{0})) << "no flags";
  }
}

TEST(LegacyWork, CordicCellsPerOutputValue) {
  // A complex input and an output of width 4: 8 cells, empty until the first
  // step builds each one's table.
  LegacyBlock complexIn("Cordic", 4, 3, "sfix16_En13:4:c;sfix16_En13:4:c;sfix16_En13:4;ufix1:1",
                        "sfix20_En13:4:c;sfix20_En13:4:c;sfix16_En13:4:c");
  PWorkLegacy& w = complexIn.work();
  ASSERT_EQ(w.cordicCells.size(), 8u);
  for (WideTypedFormat* cell : w.cordicCells) EXPECT_EQ(cell, nullptr);
  Values v(128);
  run(complexIn, v);
  for (WideTypedFormat* cell : w.cordicCells) EXPECT_NE(cell, nullptr) << "every cell gets its table";
  // Real ports: one cell per element.
  LegacyBlock realIn("Cordic", 4, 3, "sfix16_En13:4;sfix16_En13:4;sfix16_En13:4;ufix1:1",
                     "sfix20_En13:4;sfix20_En13:4;sfix16_En13:4");
  EXPECT_EQ(realIn.work().cordicCells.size(), 4u);

  // Each part of a complex vector is a vector of its own, turned by the
  // element's real angle: the imaginary parts give what real ports give.
  Values c(128), r(128);
  std::mt19937_64 random(5);
  for (size_t e = 0; e < 4; ++e) {
    const long re[] = {static_cast<long>(random() % 20000) - 10000, static_cast<long>(random() % 20000) - 10000};
    const long im[] = {static_cast<long>(random() % 20000) - 10000, static_cast<long>(random() % 20000) - 10000};
    const long angle = static_cast<long>(random() % 20000) - 10000;
    for (size_t k = 0; k < 2; ++k) {
      c.set(8 * k + 2 * e, re[k]);
      c.set(8 * k + 2 * e + 1, im[k]);
      r.set(4 * k + e, im[k]);
    }
    c.set(16 + e, angle);
    r.set(8 + e, angle);
  }
  c.set(20, 0);
  r.set(12, 0);
  run(complexIn, c);
  run(realIn, r);
  for (size_t e = 0; e < 4; ++e) {
    EXPECT_EQ(c.out(2 * e + 1), r.out(e)) << "x, element " << e;
    EXPECT_EQ(c.out(8 + 2 * e + 1), r.out(4 + e)) << "y, element " << e;
    EXPECT_EQ(c.out(16 + 2 * e + 1), r.out(8 + e)) << "angle, element " << e;
  }
}

TEST(LegacyWork, ConvertDataFromTheInputAndTheOutputType) {
  LegacyBlock b("Convert", 1, 2, "sfix16_En6:1", "ufix8_En2:1;ufix1:1",
                {{6, "'Truncate'"}, {8, "'Symmetric'"}});
  PWorkLegacy& w = b.work();
  ASSERT_NE(w.convert, nullptr);
  EXPECT_EQ(w.convert->shift, 4);
  EXPECT_EQ(w.convert->roundingMode, 2);
  EXPECT_EQ(w.convert->saturationMode, 2);
  EXPECT_TRUE(w.convert->hasSecondOutput);
  EXPECT_EQ(valueOf(w.convert->satMax), 255) << "unsigned 8-bit output";
  EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{1}));
}

TEST(LegacyWork, ChannelAndBufferBlocksQueueTheirCommands) {
  // Channel-out with a packet-begin port and four outputs: one data output.
  LegacyBlock out("ChannelOut", 4, 4, "boolean:1;boolean:1;uint8:1;sfix8:2", "boolean:1;boolean:1;uint8:1;sfix8:2",
                  {}, {{"packetBeginPresent", "1"}});
  PWorkLegacy& w = out.work(true);
  EXPECT_EQ(w.buffer, nullptr) << "no buffer before the post-compile commands";
  LegacyBlock in("ChannelIn", 3, 3, "boolean:1;uint8:1;sfix8:1", "boolean:1;uint8:1;sfix8:1");
  PWorkLegacy& wi = in.work(true);
  auto* channelIn = dynamic_cast<PChannelIn*>(wi.buffer);
  ASSERT_NE(channelIn, nullptr);
  EXPECT_EQ(channelIn->records.size(), 1u) << "the control record only";
  LegacyBlock gp("GPIn", 1, 1, "sfix8:1", "sfix8:1");
  EXPECT_NE(gp.work(true).buffer, nullptr);
}

TEST(LegacyWorkDeathTest, Restrictions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without a data port.
  EXPECT_EXIT(
      {
        LegacyBlock b("ChannelOut", 3, 3, "boolean:1;boolean:1;uint8:1", "boolean:1;boolean:1;uint8:1", {},
                      {{"packetBeginPresent", "1"}});
        b.work(true);
      },
      ::testing::ExitedWithCode(100), "The Channel Out block must have at least one data port");
  // A kind that its factory always builds.
  EXPECT_EXIT(
      {
        LegacyBlock b("Mux", 2, 1, "ufix1:1;sfix8:1", "sfix8:1");
        b.work();
      },
      ::testing::ExitedWithCode(100), "Code should be unreachable");
  // A count-leading text other than the three names.
  EXPECT_EXIT(
      {
        LegacyBlock b("CountLeading", 1, 1, "sfix8:1", "ufix4:1", {{10, "'zeros'"}});
        b.work();
      },
      ::testing::ExitedWithCode(100), "Code should be unreachable");
  // Buffer and channel blocks without a control object.
  for (const char* kind : {"GPIn", "GPOut", "ChannelIn"})
    EXPECT_EXIT(
        {
          LegacyBlock b(kind, 3, 3, "boolean:1;uint8:1;sfix8:1", "boolean:1;uint8:1;sfix8:1");
          b.work();
        },
        ::testing::ExitedWithCode(100), "control != NULL")
        << kind;
  // The output operations need the legacy work object.
  EXPECT_EXIT(
      {
        LegacyBlock b("ShiftRight", 2, 1, "sfix8:1;int8:1", "sfix8:1");
        PWorkChannelVector vector(b.S, *b.ports, 1);
        Values v;
        computeLegacyOutputs(b.S, &vector, v.inputs.data(), v.outputs.data(), 0);
      },
      ::testing::ExitedWithCode(100), "pLegacy != NULL");
}

// ---------------------------------------------------------------------------
// Variable shifts

TEST(LegacyOutputs, VariableShiftsAgainstGmp) {
  // x (3 elements) and one shift amount that serves all of them.
  LegacyBlock right("ShiftRight", 2, 1, "sfix40:3;int16:1", "sfix40:3");
  LegacyBlock left("ShiftLeft", 2, 1, "sfix40:3;int16:1", "sfix40:3");
  struct Case {
    long x[3];
    long s;
  };
  std::vector<Case> cases = {{{-5, 5, -1}, 1}, {{3, -3, 1}, 200}, {{7, -7, 1 << 20}, -200}, {{1, -1, 0}, 128},
                             {{-1, 9, 100}, -128}, {{123456, -123456, 0}, 0}};
  std::mt19937_64 random(136);
  for (int i = 0; i < 200; ++i) {
    Case c{};
    for (long& x : c.x) x = static_cast<long>(random() % 2000001) - 1000000;
    c.s = static_cast<long>(random() % 601) - 300;
    cases.push_back(c);
  }
  for (const Case& c : cases)
    for (LegacyBlock* b : {&right, &left}) {
      const bool isLeft = b == &left;
      Values v;
      for (size_t e = 0; e < 3; ++e) v.set(e, c.x[e]);
      v.set(3, c.s);
      run(*b, v);
      const long amount = std::clamp(isLeft ? -c.s : c.s, -128L, 128L);
      for (size_t e = 0; e < 3; ++e)
        EXPECT_EQ(v.out(e), shifted(c.x[e], amount)) << (isLeft ? "left " : "right ") << c.x[e] << " by " << c.s;
    }
  // The Part's cases written out.
  Values v;
  v.set(0, -5);
  v.set(3, 1);
  run(right, v);
  EXPECT_EQ(v.out(0), -3);
  v.set(0, 3);
  v.set(3, 200);
  run(left, v);
  EXPECT_EQ(v.out(0), mpz_class(3) << 128);
}

// ---------------------------------------------------------------------------
// Convert

namespace {

const char* const kRounding[] = {"Biased", "Unbiased", "Truncate", "TruncateToZero"};
const char* const kSaturation[] = {"None", "Asymmetric", "Symmetric"};

// The convert block's definitions with exact rationals: the rounded value of
// x / 2^shift and the saturated result with its overflow flag.
std::pair<mpz_class, int> convertOracle(const mpz_class& x, int shift, int rounding, int saturation, int outWidth,
                                        bool outSigned, bool inSigned) {
  mpq_class q(x);
  if (shift > 0) q /= mpq_class(mpz_class(1) << shift);
  else q *= mpq_class(mpz_class(1) << -shift);
  q.canonicalize();
  mpz_class fl;
  mpz_fdiv_q(fl.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  const mpq_class frac = q - mpq_class(fl);
  mpz_class t;
  switch (rounding) {
  case 0: t = frac >= mpq_class(1, 2) ? fl + 1 : fl; break;
  case 1:
    if (frac == mpq_class(1, 2)) t = mpz_odd_p(fl.get_mpz_t()) ? fl + 1 : fl;
    else t = frac > mpq_class(1, 2) ? fl + 1 : fl;
    break;
  case 2: t = fl; break;
  default: t = (q < 0 && frac != 0) ? fl + 1 : fl; break;
  }
  if (saturation == 0) return {t, 0};
  mpz_class hi, lo;
  if (outSigned) {
    hi = (mpz_class(1) << (outWidth - 1)) - 1;
    lo = !inSigned ? mpz_class(0) : (saturation == 2 ? mpz_class(-hi) : mpz_class(-hi - 1));
  } else {
    hi = (mpz_class(1) << outWidth) - 1;
    lo = 0;
  }
  if (t > hi) return {hi, 1};
  if (t < lo) return {lo, 1};
  return {t, 0};
}

} // namespace

TEST(LegacyOutputs, ConvertThePartsCases) {
  // Input sfix16_En6 into sfix8_En4: shift 2.
  const long expected6[] = {2, 2, 1, 1};
  const long expectedMinus6[] = {-1, -2, -2, -1};
  for (int m = 0; m < 4; ++m) {
    LegacyBlock b("Convert", 1, 1, "sfix16_En6:1", "sfix8_En4:1",
                  {{6, std::string("'") + kRounding[m] + "'"}, {8, "'None'"}});
    Values v;
    v.set(0, 6);
    run(b, v);
    EXPECT_EQ(v.out(0), expected6[m]) << kRounding[m];
    v.set(0, -6);
    run(b, v);
    EXPECT_EQ(v.out(0), expectedMinus6[m]) << kRounding[m];
  }
  // An intermediate 300 into a signed 8-bit output: 127, overflow 1.
  LegacyBlock sat("Convert", 1, 2, "sfix16_En2:1", "sfix8:1;ufix1:1", {{6, "'Truncate'"}, {8, "'Asymmetric'"}});
  Values v;
  v.set(0, 1200);
  run(sat, v);
  EXPECT_EQ(v.out(0), 127);
  EXPECT_EQ(v.out(1), 1);
  v.set(0, 400);
  run(sat, v);
  EXPECT_EQ(v.out(0), 100);
  EXPECT_EQ(v.out(1), 0);
}

TEST(LegacyOutputs, ConvertEveryMethodAndSaturationAgainstGmp) {
  struct Types {
    const char* in;
    const char* out;
    int inWidth;
    bool inSigned;
    int shift;
    int outWidth;
    bool outSigned;
  };
  const Types types[] = {
      {"sfix20_En8:3", "sfix10_En3:3", 20, true, 5, 10, true},
      {"sfix14_En4:3", "ufix6_En2:3", 14, true, 2, 6, false},
      {"ufix12_En4:3", "sfix6_En1:3", 12, false, 3, 6, true},
      {"sfix8_En2:3", "sfix9_En5:3", 8, true, -3, 9, true},
      {"sfix70_En33:3", "sfix40_En1:3", 70, true, 32, 40, true},
  };
  std::mt19937_64 random(2136);
  for (const Types& t : types)
    for (int m = 0; m < 4; ++m)
      for (int s = 0; s < 3; ++s) {
        LegacyBlock b("Convert", 1, 2, t.in, std::string(t.out) + ";ufix1:3",
                      {{6, std::string("'") + kRounding[m] + "'"}, {8, std::string("'") + kSaturation[s] + "'"}});
        for (int step = 0; step < 40; ++step) {
          Values v;
          for (size_t e = 0; e < 3; ++e) v.set(e, randomBits(random, t.inWidth, t.inSigned));
          // Ties and values at the edges too.
          if (step == 0 && t.shift > 0) {
            v.set(0, mpz_class(1) << (t.shift - 1));
            v.set(1, -(mpz_class(3) << (t.shift - 1)));
          }
          run(b, v);
          for (size_t e = 0; e < 3; ++e) {
            const auto [value, overflow] =
                convertOracle(valueOf(v.inputs[e]), t.shift, m, s, t.outWidth, t.outSigned, t.inSigned);
            EXPECT_EQ(v.out(e), value) << t.in << " " << kRounding[m] << " " << kSaturation[s] << " x=" << valueOf(v.inputs[e]);
            EXPECT_EQ(v.out(e + 3), overflow) << t.in << " " << kRounding[m] << " " << kSaturation[s];
          }
        }
      }
}

// ---------------------------------------------------------------------------
// Count leading bits

TEST(LegacyOutputs, CountLeadingBitsOfEveryEightBitValue) {
  const char* modes[] = {"'Count Leading Zeroes'", "'Count Leading Ones'", "'Count Leading Digits'"};
  for (const char* type : {"sfix8:1", "ufix8:1"})
    for (int mode = 0; mode < 3; ++mode) {
      LegacyBlock b("CountLeading", 1, 1, type, "ufix4:1", {{10, modes[mode]}});
      const bool isSigned = type[0] == 's';
      for (int raw = 0; raw < 256; ++raw) {
        const long stored = isSigned && raw >= 128 ? raw - 256 : raw;
        Values v;
        v.set(0, stored);
        run(b, v);
        // The test's own count over the bit string, most significant first.
        std::string bits;
        for (int i = 7; i >= 0; --i) bits += ((raw >> i) & 1) ? '1' : '0';
        const char reference = mode == 0 ? '0' : mode == 1 ? '1' : bits[0];
        const size_t first = bits.find_first_not_of(reference);
        const long count = first == std::string::npos ? 8 : static_cast<long>(first);
        EXPECT_EQ(v.out(0), count) << type << " mode " << mode << " value " << stored;
      }
    }
  // The Part's cases: digits of 0b11110000 and zeroes of 0.
  LegacyBlock digits("CountLeading", 1, 1, "ufix8:1", "ufix4:1", {{10, "'Count Leading Digits'"}});
  Values v;
  v.set(0, 0xF0);
  run(digits, v);
  EXPECT_EQ(v.out(0), 4);
  LegacyBlock zeroes("CountLeading", 1, 1, "ufix8:1", "ufix4:1", {{10, "'Count Leading Zeroes'"}});
  v.set(0, 0);
  run(zeroes, v);
  EXPECT_EQ(v.out(0), 8);
}

// ---------------------------------------------------------------------------
// CORDIC

namespace {

// atan2(y, x) of two stored integers of the same fraction length, with MPFR.
double mpfrAtan2(const mpz_class& y, const mpz_class& x) {
  mpfr_t a, b, r;
  mpfr_inits2(200, a, b, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_z(a, y.get_mpz_t(), MPFR_RNDN);
  mpfr_set_z(b, x.get_mpz_t(), MPFR_RNDN);
  mpfr_atan2(r, a, b, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return d;
}

// The difference of two angles, brought into (-pi, pi].
double angleDifference(double a, double b) {
  double d = std::fmod(a - b, 2 * M_PI);
  if (d > M_PI) d -= 2 * M_PI;
  if (d <= -M_PI) d += 2 * M_PI;
  return d;
}

} // namespace

TEST(LegacyOutputs, CordicAnglesWithinTheStageBound) {
  // x and y: 4 integer and 20 fraction bits; the angle 13 fraction bits.
  // Stages N = 4 + 20 + 2; the bound is N + 2 units of the angle's last
  // place.
  LegacyBlock b("Cordic", 4, 3, "sfix24_En20:1;sfix24_En20:1;sfix16_En13:1;ufix1:1",
                "sfix28_En20:1;sfix28_En20:1;sfix16_En13:1");
  const int stages = 4 + 20 + 2;
  const double ulp = std::ldexp(1.0, -13);
  const double bound = (stages + 2) * ulp;
  const double one = std::ldexp(1.0, 20);

  // The Part's case: vectoring, x = -1, y = 0.5, z = 0.
  {
    Values v;
    v.set(0, mpz_class(-1) << 20);
    v.set(1, mpz_class(1) << 19);
    v.set(2, 0);
    v.set(3, 1);
    run(b, v);
    const double z = std::ldexp(valueOf(v.outputs[2]).get_d(), -13);
    EXPECT_NEAR(z, M_PI - std::atan(0.5), bound);
    EXPECT_NEAR(z, mpfrAtan2(mpz_class(1), mpz_class(-2)), bound);
  }

  std::mt19937_64 random(50);
  std::uniform_real_distribution<double> radius(0.25, 1.9);
  std::uniform_real_distribution<double> angle(-M_PI, M_PI);
  for (int i = 0; i < 300; ++i) {
    const double r = radius(random);
    const double phi = angle(random);
    const mpz_class x(std::floor(r * std::cos(phi) * one));
    const mpz_class y(std::floor(r * std::sin(phi) * one));
    // Vectoring: the angle of (x, y).
    Values v;
    v.set(0, x);
    v.set(1, y);
    v.set(2, 0);
    v.set(3, 1);
    run(b, v);
    const double z = std::ldexp(valueOf(v.outputs[2]).get_d(), -13);
    EXPECT_LE(std::fabs(angleDifference(z, mpfrAtan2(y, x))), bound) << "vectoring " << x << ", " << y;

    // Rotation of (x, 0), x > 0, by an angle: the output vector's angle is
    // that angle.
    const double theta = angle(random);
    const mpz_class zq(std::floor(theta / ulp));
    const mpz_class xr(std::floor(r * one));
    Values w;
    w.set(0, xr);
    w.set(1, 0);
    w.set(2, zq);
    w.set(3, 0);
    run(b, w);
    const double expected = zq.get_d() * ulp;
    const double got = mpfrAtan2(valueOf(w.outputs[1]), valueOf(w.outputs[0]));
    EXPECT_LE(std::fabs(angleDifference(got, expected)), bound) << "rotation by " << expected;
  }
}

namespace {

// atan(2^-stage) * 2^fraction, and pi / 2^halvings * 2^fraction, rounded to
// the nearest integer (ties away from zero) by MPFR.
mpz_class mpfrRoundedAtan(int stage, int fraction) {
  mpfr_t a;
  mpfr_init2(a, 300);
  mpfr_set_ui_2exp(a, 1, -stage, MPFR_RNDN);
  mpfr_atan(a, a, MPFR_RNDN);
  mpfr_mul_2si(a, a, fraction, MPFR_RNDN);
  mpfr_round(a, a);
  mpz_class r;
  mpfr_get_z(r.get_mpz_t(), a, MPFR_RNDN);
  mpfr_clear(a);
  return r;
}
mpz_class mpfrRoundedPi(int halvings, int fraction) {
  mpfr_t a;
  mpfr_init2(a, 300);
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_mul_2si(a, a, fraction - halvings, MPFR_RNDN);
  mpfr_round(a, a);
  mpz_class r;
  mpfr_get_z(r.get_mpz_t(), a, MPFR_RNDN);
  mpfr_clear(a);
  return r;
}

// The CORDIC of the block's description on exact integers, with every stage
// angle and pi rounded by MPFR: the rotated x, y and the angle left (rotation)
// or gathered (vectoring).
struct CordicResult {
  mpz_class x, y, z;
};
CordicResult cordicReference(mpz_class x, mpz_class y, mpz_class z, bool vectoring, int stages, int angleFraction) {
  const mpz_class pi = mpfrRoundedPi(0, angleFraction), halfPi = mpfrRoundedPi(1, angleFraction);
  mpz_class turn = 0;
  bool flip = false;
  if (vectoring) {
    if (x < 0) {
      x = -x;
      turn = y < 0 ? mpz_class(-pi) : pi;
    }
  } else if (z > halfPi) {
    z -= pi;
    flip = true;
  } else if (z < -halfPi) {
    z += pi;
    flip = true;
  }
  for (int j = 0; j < stages; ++j) {
    const bool down = vectoring ? y < 0 : z >= 0;
    const mpz_class xs = shifted(x, j), ys = shifted(y, j), t = mpfrRoundedAtan(j, angleFraction);
    if (down) {
      x -= ys, y += xs, z -= t;
    } else {
      x += ys, y -= xs, z += t;
    }
  }
  if (vectoring && turn != 0) z = turn - z;
  if (!vectoring && flip) x = -x, y = -y;
  return {x, y, z};
}

} // namespace

// The block's outputs equal the CORDIC whose stage angles are
// atan(2^-i) * 2^13 rounded to the nearest integer by MPFR, exactly, in both
// modes over every quadrant: a stage angle rounded otherwise (cut, or off by
// one unit) moves the angle output by whole units.
TEST(LegacyOutputs, CordicIsTheIterationOverTheStageAnglesRoundedByMpfr) {
  LegacyBlock b("Cordic", 4, 3, "sfix24_En20:1;sfix24_En20:1;sfix16_En13:1;ufix1:1",
                "sfix28_En20:1;sfix28_En20:1;sfix16_En13:1");
  const int stages = 4 + 20 + 2;
  std::mt19937_64 random(5150);
  std::uniform_int_distribution<long> coordinate(-(3L << 20), (3L << 20));
  std::uniform_int_distribution<long> angle(-25735, 25735);  // within (-pi, pi) in 13 fraction bits
  for (int i = 0; i < 200; ++i) {
    const mpz_class x(coordinate(random)), y(coordinate(random)), z(angle(random));
    for (bool vectoring : {true, false}) {
      Values v;
      v.set(0, x);
      v.set(1, y);
      v.set(2, vectoring ? mpz_class(0) : z);
      v.set(3, vectoring ? 1 : 0);
      run(b, v);
      const CordicResult want = cordicReference(x, y, vectoring ? mpz_class(0) : z, vectoring, stages, 13);
      const std::string where = std::string(vectoring ? "vectoring " : "rotation ") + x.get_str() + ", " +
                                y.get_str() + ", " + z.get_str();
      EXPECT_EQ(v.out(0), want.x) << where;
      EXPECT_EQ(v.out(1), want.y) << where;
      EXPECT_EQ(v.out(2), want.z) << where;
    }
  }
  // The table is what the stage angles are: the first four of 13 fraction
  // bits, from MPFR.
  EXPECT_EQ(mpfrRoundedAtan(0, 13), 6434);  // pi/4 * 8192 = 6433.98
  EXPECT_EQ(mpfrRoundedAtan(1, 13), 3798);
  EXPECT_EQ(mpfrRoundedPi(0, 13), 25736);
}

// ---------------------------------------------------------------------------
// Demultiplexer

TEST(LegacyOutputs, DemultiplexerTableAndHeldOutputs) {
  // 8 channels on a data input of width 2; outputs select channels 0, 5, 5.
  LegacyBlock b("Demux", 3, 1, "sfix8:2;ufix1:1;uint8:1", "sfix8:3", {{9, "[0.4 5 5]"}, {10, "8"}});
  PWorkLegacy& w = b.work();
  ASSERT_NE(w.demux, nullptr);
  const PDemuxData& d = *w.demux;
  EXPECT_EQ(d.numInputChans, 8u);
  EXPECT_EQ(d.numOutputs, 3u);
  EXPECT_EQ(d.chansPerElement, 4u);
  EXPECT_EQ(d.elementOfChannel[0], 0);
  EXPECT_EQ(d.elementOfChannel[5], 1);
  EXPECT_EQ(d.outputsOfChannel[0], (std::vector<std::int64_t>{0}));
  EXPECT_EQ(d.outputsOfChannel[5], (std::vector<std::int64_t>{1, 2}));
  for (int c : {1, 2, 3, 4, 6, 7}) EXPECT_TRUE(d.outputsOfChannel[static_cast<size_t>(c)].empty()) << c;

  // Steps: (data, valid, channel) -> outputs.
  struct Step {
    long data[2];
    long valid;
    long channel;
    long out[3];
  };
  const Step steps[] = {
      {{11, 12}, 1, 0, {11, 0, 0}},   // channel 0 on element 0, channel 4 unselected
      {{21, 22}, 1, 1, {11, 22, 22}}, // channel 1 unselected, channel 5 on element 1
      {{31, 32}, 0, 0, {11, 22, 22}}, // not valid: held
      {{41, 42}, 1, 9, {11, 22, 22}}, // a channel beyond the count: held
      {{-51, 52}, 1, 0, {-51, 22, 22}},
  };
  for (const Step& s : steps) {
    Values v;
    v.set(0, s.data[0]);
    v.set(1, s.data[1]);
    v.set(2, s.valid);
    v.set(3, s.channel);
    run(b, v);
    for (size_t o = 0; o < 3; ++o) EXPECT_EQ(v.out(o), s.out[o]) << "channel " << s.channel << " output " << o;
  }
}

TEST(LegacyOutputs, DemultiplexerValidation) {
  struct Row {
    const char* selection;
    const char* id; // null: accepted
    const char* outchan;
    const char* index;
  };
  const Row rows[] = {
      {"[-0.3 7]", nullptr, "", ""},
      // Rounded half up: -0.5 is channel 0, a little less is channel -1.
      {"[-0.5 7.49]", nullptr, "", ""},
      {"[-0.51]", "DEMUX_VECTOR_INDEX_BELOW_ZERO", "0", "-1"},
      {"[7.5]", "DEMUX_VECTOR_INDEX_TOOBIG", "0", "8"},
      {"[-2]", "DEMUX_VECTOR_INDEX_BELOW_ZERO", "0", "-2"},
      {"[8]", "DEMUX_VECTOR_INDEX_TOOBIG", "0", "8"},
      {"[1 2 7.6]", "DEMUX_VECTOR_INDEX_TOOBIG", "2", "8"},
      {"[-3e9]", "DEMUX_VECTOR_INDEX_BELOW_ZERO", "0", "-3000000000"},
      {"[0 5e9]", "DEMUX_VECTOR_INDEX_TOOBIG", "1", "5000000000"},
      {"[1e300]", "DEMUX_VECTOR_INDEX_TOOBIG", "0", nullptr},
      {"[NaN]", "DEMUX_VECTOR_INDEX_TOOBIG", "0", "NaN"},
  };
  for (const Row& r : rows) {
    LegacyBlock b("Demux", 3, 1, "sfix8:2;ufix1:1;uint8:1", "sfix8:1", {{9, r.selection}, {10, "8"}});
    if (!r.id) {
      EXPECT_NO_THROW(validateDemux(b.S, *b.ports)) << r.selection;
      continue;
    }
    if (!r.index) {
      // A value beyond every integer: refused, whatever its digits.
      try {
        validateDemux(b.S, *b.ports);
        ADD_FAILURE() << r.selection << " accepted";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), r.id);
      }
      continue;
    }
    expectKeyedError([&] { validateDemux(b.S, *b.ports); }, r.id,
                     {{"block", "top/b"}, {"outchan", r.outchan}, {"index", r.index}});
  }
  // The registry runs it for kind 54.
  PrimValidatorMap validators;
  registerPrimValidators(validators);
  EXPECT_EQ(validators.at(static_cast<PRIM_TYPE>(54)), validateDemux);
}

// ---------------------------------------------------------------------------
// Buffers without a bound model

TEST(LegacyOutputs, BuffersPassTheirValues) {
  for (const char* kind : {"GPIn", "GPOut"}) {
    // Port 0 a complex vector fed by a real vector (imaginary parts read 0);
    // port 1 a vector fed by a scalar.
    LegacyBlock b(kind, 2, 2, "sfix8:2;sfix8:1", "sfix8:2:c;sfix8:3", {}, {});
    b.work(true);
    for (long base : {10, -20, 30}) {
      Values v;
      v.set(0, base);
      v.set(1, base + 1);
      v.set(2, base + 2);
      run(b, v);
      const long expected[] = {base, 0, base + 1, 0, base + 2, base + 2, base + 2};
      for (size_t i = 0; i < 7; ++i) EXPECT_EQ(v.out(i), expected[i]) << kind << " value " << i;
    }
  }
}
