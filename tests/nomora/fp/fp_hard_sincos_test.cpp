// The hard single-precision architectures of the sine and the cosine of x:
// bit for bit against a replica of their two-part reduction and table-and-
// Taylor evaluation (each float operation rounded once to nearest even,
// subnormal operands as zeros, results below 2^-126 flushed), within a
// stated bound of the correctly rounded value, the choice of architecture,
// and the cosine in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "device/device.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "util/feature_map.h"

namespace nomora_hard_sincos_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

// ---------------------------------------------------------------- the replica

// A float node's result: the exact value rounded once to 24 bits, nearest
// even; below 2^-126 a zero of its sign, from 2^128 on an infinity; NaN
// canonical.
std::uint32_t roundNode(mpfr_srcptr exact) {
  if (mpfr_nan_p(exact)) return 0x7F800001u;
  const std::uint32_t signBit = mpfr_signbit(exact) ? 0x80000000u : 0u;
  if (mpfr_inf_p(exact)) return signBit | 0x7F800000u;
  if (mpfr_zero_p(exact)) return signBit;
  mpfr_t r;
  mpfr_init2(r, 24);
  mpfr_set(r, exact, MPFR_RNDN);
  std::uint32_t out;
  if (mpfr_get_exp(r) - 1 < -126)
    out = signBit;
  else if (mpfr_get_exp(r) - 1 > 127)
    out = signBit | 0x7F800000u;
  else
    out = bitsOf(mpfr_get_flt(r, MPFR_RNDN));
  mpfr_clear(r);
  return out;
}

// An operand as the nodes read it: subnormals as zeros of their sign.
void operand(mpfr_ptr out, std::uint32_t bits) {
  if ((bits & 0x7F800000u) == 0) bits &= 0x80000000u;
  mpfr_set_flt(out, floatOf(bits), MPFR_RNDN);
}

enum class Op { Add, Sub, Mul, MultAdd };

std::uint32_t node(Op op, std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
  mpfr_t x, y, z, r;
  mpfr_inits2(700, x, y, z, r, static_cast<mpfr_ptr>(nullptr));
  operand(x, a);
  operand(y, b);
  operand(z, c);
  switch (op) {
  case Op::Add:
    mpfr_add(r, x, y, MPFR_RNDN);
    break;
  case Op::Sub:
    mpfr_sub(r, x, y, MPFR_RNDN);
    break;
  case Op::Mul:
    mpfr_mul(r, x, y, MPFR_RNDN);
    break;
  case Op::MultAdd:
    mpfr_fma(r, x, y, z, MPFR_RNDN);
    break;
  }
  const std::uint32_t out = roundNode(r);
  mpfr_clears(x, y, z, r, static_cast<mpfr_ptr>(nullptr));
  return out;
}

std::uint32_t tableFloat(bool sine, unsigned index) {
  mpfr_t a, v;
  mpfr_init2(a, 24);
  mpfr_init2(v, 24);
  mpfr_set_ui_2exp(a, index, -6, MPFR_RNDN);
  if (sine)
    mpfr_sin(v, a, MPFR_RNDN);
  else
    mpfr_cos(v, a, MPFR_RNDN);
  const std::uint32_t out = bitsOf(mpfr_get_flt(v, MPFR_RNDN));
  mpfr_clears(a, v, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// sin |rrx| by the table-and-Taylor evaluation with tables of p bits.
std::uint32_t evaluate(std::uint32_t rrx, int p) {
  const std::uint32_t frac = rrx & 0x7FFFFFu, e = (rrx >> 23) & 0xFFu;
  const std::uint32_t u = rrx & 0x7FFFFFFFu;
  const std::vector<std::int64_t> masks = nomora::hardSinMaskTable(p);
  const unsigned maskBits = p == 6 ? 3 : 4;
  const std::uint32_t top = frac >> (23 - p);
  const std::uint32_t fracA = (top & static_cast<std::uint32_t>(masks[e & ((1u << maskBits) - 1)])) << (23 - p);
  const bool flush = e <= 120;
  const std::uint32_t a = ((flush ? 0u : e) << 23) | fracA;
  const std::uint32_t b = node(Op::Sub, u, a);
  const std::uint32_t topBits = ((1u << 23) | frac) >> (23 - p);
  const unsigned shiftBits = p == 6 ? 3 : 4;
  unsigned shift = ((p == 6 ? 127u : 129u) - e) & ((1u << shiftBits) - 1);
  if (flush) shift = (1u << shiftBits) - 1;
  const unsigned index = shift >= 32 ? 0 : topBits >> shift;
  const std::uint32_t sinA = tableFloat(true, index), cosA = tableFloat(false, index);
  const std::uint32_t expB = (b >> 23) & 0xFFu;
  const std::uint32_t expBo2 = expB == 0 ? 0 : expB - 1;
  const std::uint32_t minusBo2 = 0x80000000u | (expBo2 << 23) | (b & 0x7FFFFFu);
  const std::uint32_t one = 0x3F800000u, third = 0x3EAAAAABu;
  const std::uint32_t cosB = node(Op::MultAdd, b, minusBo2, one);
  const std::uint32_t sinB = node(Op::Mul, b, node(Op::MultAdd, node(Op::Mul, b, minusBo2), third, one));
  return node(Op::MultAdd, sinB, cosA, node(Op::Mul, sinA, cosB));
}

std::uint32_t replicaSine(std::uint32_t x, int p) {
  const std::uint32_t e = (x >> 23) & 0xFFu, frac = x & 0x7FFFFFu, signX = x >> 31;
  const std::uint32_t u = x & 0x7FFFFFFFu;
  bool two, one;
  if (p == 6) {
    two = e == 129 && (frac >> 20) != 0;
    one = e == 128 || (e == 129 && (frac >> 20) == 0);
  } else {
    two = e == 129;
    one = e == 128;
  }
  const bool noRR = !(one || two);
  const std::uint32_t high = noRR ? 0u : two ? 0x40C90FDAu : 0x40490FDAu;
  const std::uint32_t low = noRR ? 0u : two ? 0x34A22169u : 0x34222169u;
  const std::uint32_t sum = node(Op::Add, node(Op::Sub, high, u), low);
  const std::uint32_t rrxSign = noRR ? 0u : sum >> 31;
  const std::uint32_t value = evaluate((rrxSign << 31) | (sum & 0x7FFFFFFFu), p);
  // A NaN (of NaN and infinite x) is positive.
  if ((value & 0x7FFFFFFFu) > 0x7F800000u) return value & 0x7FFFFFFFu;
  const std::uint32_t computed = two ? (value >> 31) ^ 1u : value >> 31;
  return ((rrxSign ^ signX ^ computed) << 31) | (value & 0x7FFFFFFFu);
}

std::uint32_t replicaCosine(std::uint32_t x, int p) {
  const std::uint32_t e = (x >> 23) & 0xFFu, frac = x & 0x7FFFFFu;
  const std::uint32_t u = x & 0x7FFFFFFFu;
  const bool select = p == 8 ? (e == 128 || e == 129) : (e == 129 || (e == 128 && (frac >> 20) >= 3));
  const std::uint32_t high = select ? 0x4096CBE3u : 0x3FC90FDAu;
  const std::uint32_t low = select ? 0x34F9990Fu : 0x33A22169u;
  const std::uint32_t rrx = node(Op::Add, node(Op::Sub, high, u), low);
  const std::uint32_t value = evaluate(rrx, p);
  const std::uint32_t rrSign = select ? (rrx >> 31) ^ 1u : rrx >> 31;
  return ((rrSign ^ (value >> 31)) << 31) | (value & 0x7FFFFFFFu);
}

// The replica's nodes equal the machine's float arithmetic where every
// value stays normal.
TEST(HardSinCosReplica, NodesAsTheMachine) {
  std::mt19937 random(116);
  std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
  for (int n = 0; n < 20000; ++n) {
    const float a = uniform(random), b = uniform(random), c = uniform(random);
    if (std::fabs(a) < 1e-3f || std::fabs(b) < 1e-3f || std::fabs(c) < 1e-3f) continue;
    EXPECT_EQ(node(Op::Add, bitsOf(a), bitsOf(b)), bitsOf(a + b));
    EXPECT_EQ(node(Op::Sub, bitsOf(a), bitsOf(b)), bitsOf(a - b));
    EXPECT_EQ(node(Op::Mul, bitsOf(a), bitsOf(b)), bitsOf(a * b));
    const float fused = std::fmaf(a, b, c);
    if (std::fabs(fused) > 1e-30f) {
      EXPECT_EQ(node(Op::MultAdd, bitsOf(a), bitsOf(b), bitsOf(c)), bitsOf(fused));
    }
  }
  // The evaluation's edge cases: 1/64 reads the table, just below it the
  // Taylor terms alone, -0 gives +0.
  EXPECT_EQ(evaluate(bitsOf(1.0f / 64), 6), tableFloat(true, 1));
  const float below = std::nextafter(1.0f / 64, 0.0f);
  EXPECT_NEAR(floatOf(evaluate(bitsOf(below), 6)), std::sin(below), 1e-9);
  EXPECT_EQ(evaluate(bitsOf(-0.0f), 6), 0u);
  EXPECT_EQ(evaluate(bitsOf(std::nextafter(2.0f, 0.0f)), 6) >> 23, bitsOf(std::sin(127.0f / 64)) >> 23);
}

// ---------------------------------------------------------------- the datapaths

// The measured bound of the hard architectures against the correctly
// rounded sine and cosine, over the arguments of hardArguments.
constexpr unsigned long kHardUlps = 2;

HarnessOptions hardOptions(bool hardFP = true, std::function<device::Device*()> device = hardMultAddDevice) {
  HarnessOptions o;
  o.deviceLookup = std::move(device);
  if (hardFP) o.optionValues = {{&floatOption::enableHardFP, 1}};
  o.comparisons = {Comparison::Ulps(kHardUlps)};
  return o;
}

struct HardRow {
  std::string name;
  bool sine;
  int p;
  float limit;
};

void PrintTo(const HardRow& r, std::ostream* os) { *os << r.name; }

// The seeded arguments below the row's limit and the edges of its intervals.
std::vector<std::uint32_t> hardArguments(const HardRow& r) {
  std::vector<std::uint32_t> out;
  for (float v : {2.0f, 4.0f, 4.5f, 2.75f, 2.7f, 2.8f, 4.4f, 4.6f, 1.5f, 1.0f / 64, 6.0f, 6.28f})
    if (v < r.limit) out.push_back(bitsOf(v));
  out.push_back(bitsOf(std::nextafter(r.limit, 0.0f)));
  for (float v : {1.0f / 64})
    for (float w : {std::nextafter(v, 0.0f), std::nextafter(v, 1.0f)}) out.push_back(bitsOf(w));
  for (std::uint32_t e = 120; e <= 129; ++e)
    for (std::uint32_t f : {0u, 0x2AAAAAu, 0x7FFFFFu}) {
      const std::uint32_t bits = (e << 23) | f;
      if (floatOf(bits) < r.limit) out.push_back(bits);
    }
  for (std::uint32_t special : {0x00000000u, 0x00000005u, 0x7F800000u, 0x7FC00000u, 0x7F800001u})
    out.push_back(special);
  const std::size_t fixed = out.size();
  for (std::size_t i = 0; i < fixed; ++i) out.push_back(out[i] ^ 0x80000000u);
  std::mt19937 random(r.sine ? 1161u : 1162u);
  std::uniform_real_distribution<float> uniform(-r.limit, r.limit);
  while (out.size() < fixed * 2 + 100000) {
    const float v = uniform(random);
    if (std::fabs(v) < r.limit) out.push_back(bitsOf(v));
  }
  return out;
}

class HardSinCos : public ::testing::TestWithParam<HardRow> {};

// Bit for bit against the replica, and within kHardUlps steps of Function
// (NaN for NaN and the infinities).
TEST_P(HardSinCos, ReplicaAndBound) {
  const HardRow& r = GetParam();
  const Format f = Format::ieee(8, 23);
  const bool memory = r.p == 8;
  CoreHarness::CoreFactory core;
  if (r.sine)
    core = [memory] { return new DMFloatSinX(8, 23, true, memory); };
  else
    core = [memory] { return new DMFloatCosX(8, 23, true, memory); };
  const std::vector<std::uint32_t> arguments = hardArguments(r);
  // The models mark |x| > 2 pi, outside the domain of the forms without
  // range reduction (the cosine's the infinities too, whose sine is NaN);
  // the harness skips those (the replica above holds the sine's datapath up
  // to 8 bit for bit).
  HarnessOptions options = hardOptions();
  for (std::uint32_t x : arguments) {
    const float v = floatOf(x);
    if (!std::isnan(v) && !(r.sine && std::isinf(v)) && std::fabs(static_cast<double>(v)) > 2 * M_PI)
      ++options.allowedSkips;
  }
  CoreHarness harness(core, {f}, {f}, options);
  mqx::Evaluator& ev = harness.evaluator();
  for (std::uint32_t x : arguments) {
    ev.setInput(0, static_cast<long>(x));
    ev.evaluate();
    const std::uint32_t got = static_cast<std::uint32_t>(mpz_get_ui(ev.output(0)));
    const std::uint32_t expected = r.sine ? replicaSine(x, r.p) : replicaCosine(x, r.p);
    ASSERT_EQ(bitsText(Pattern(static_cast<simulation::SINT>(got)), 32),
              bitsText(Pattern(static_cast<simulation::SINT>(expected)), 32))
        << r.name << " x=" << floatOf(x);
  }
  std::vector<Pattern> patterns;
  for (std::uint32_t x : arguments) patterns.emplace_back(static_cast<simulation::SINT>(x));
  const mqx::testing::HarnessReport report = harness.run(single(patterns));
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, patterns.size());
  EXPECT_EQ(report.skipped, options.allowedSkips);
}

INSTANTIATE_TEST_SUITE_P(Architectures, HardSinCos,
                         ::testing::Values(HardRow{"Sin_P6", true, 6, 8.0f}, HardRow{"Sin_P8", true, 8, 8.0f},
                                           HardRow{"Cos_P6", false, 6, 6.71f}, HardRow{"Cos_P8", false, 8, 8.0f}),
                         [](const ::testing::TestParamInfo<HardRow>& info) { return info.param.name; });

// Each of the conditions missing gives the general architecture: sin 100
// and cos 100 correct (the hard one does not reach past 8).
TEST(HardSinCosChoice, EachConditionMissingGivesTheGeneralArchitecture) {
  auto run = [&](bool sine, bool noRR, int wF, HarnessOptions options) {
    const Format f = Format::ieee(8, wF);
    CoreHarness::CoreFactory core;
    if (sine)
      core = [noRR, wF] { return new DMFloatSinX(8, static_cast<unsigned>(wF), noRR, false); };
    else
      core = [noRR, wF] { return new DMFloatCosX(8, static_cast<unsigned>(wF), noRR, false); };
    CoreHarness harness(core, {f}, {f}, options);
    const Pattern p = roundRational(mpq_class(100), false, 8, wF, false);
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, p.get());
    ev.evaluate();
    const double got = valueOf(Pattern(ev.output(0)), 8, wF, false).get_d();
    return std::fabs(got - (sine ? std::sin(100.0) : std::cos(100.0))) < 1e-5;
  };
  for (bool sine : {true, false}) {
    EXPECT_FALSE(run(sine, true, 23, hardOptions())) << "all conditions: the hard architecture";
    EXPECT_TRUE(run(sine, false, 23, hardOptions())) << "with range reduction";
    EXPECT_TRUE(run(sine, true, 22, hardOptions())) << "another format";
    EXPECT_TRUE(run(sine, true, 23, hardOptions(false))) << "hard floating point off";
    EXPECT_TRUE(run(sine, true, 23, hardOptions(true, deviceWithoutHardMultAdd)))
        << "a device without hard multiply-add";
    const bool before = util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
    util::SetFeatureBoolean("UseHardFloatingPoint", false);
    EXPECT_TRUE(run(sine, true, 23, hardOptions())) << "the feature off";
    util::SetFeatureBoolean("UseHardFloatingPoint", before);
  }
}

TEST(HardSinCosGhdl, CosineP6) {
  const Format f = Format::ieee(8, 23);
  checkGhdlRow({"CosHard_8_23", [] { return new DMFloatCosX(8, 23, true, false); }, {f}, f, hardOptions()}, 63);
}

} // namespace nomora_hard_sincos_test
