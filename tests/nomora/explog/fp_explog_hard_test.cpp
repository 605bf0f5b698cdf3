// The single-precision e^x and ln on hard floating-point nodes: when the
// kernel takes them, bit for bit against a replica of its steps written with the
// machine's float and fmaf (subnormal operands and results flushed to zeros
// of their sign, as the float nodes without subnormals do) on tables the
// test computes itself with MPFR, and within the stated bound of Function.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "device/device.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/options.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/feature_map.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// A model on a device with hard single-precision multiply-add and hard
// floating point enabled.
HarnessOptions hardOptions(unsigned long ulps) {
  HarnessOptions options = coreOptions(false, false);
  options.comparisons = {Comparison::Ulps(ulps)};
  options.deviceLookup = hardMultAddDevice;
  options.optionValues = {{&floatOption::enableHardFP, 1}};
  return options;
}

// The generic architectures bring in a table generator unit and the hard datapath does not, so its
// absence is how the tests below tell that the hard datapath was chosen.
bool hasTableGenerator(const CModel& model) {
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (auto* math = dynamic_cast<const CMathFunc*>(unit))
      if (dynamic_cast<const DMFxPTableGenerator*>(math->GetCore()) != nullptr)
        return true;
  return false;
}

// ---------------------------------------------------------------- the replica

float flush(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; }
// A float node: operands and result flushed, NaN canonical.
float node(float v) { return std::isnan(v) ? floatOf(0x7f800001u) : flush(v); }

float roundedToFloat(mpfr_srcptr v) { return mpfr_get_flt(v, MPFR_RNDN); }

// Constants of the e^x replica: k ln 2 split into a rounded part and its remainder, and e^a for a
// = ±i/256.
struct Tables {
  std::array<float, 256> high{}, low{};
  std::array<float, 512> ea{};
  Tables() {
    mpfr_t ln2, product, h, l;
    // The 64-bit ln 2 times an 8-bit k fits the 128-bit product exactly. With h at 24 bits,
    // converting it to float rounds no further, and l holds what h left out.
    mpfr_inits2(128, product, l, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(ln2, 64);
    mpfr_init2(h, 24);
    mpfr_const_log2(ln2, MPFR_RNDN);
    for (int i = 0; i < 256; ++i) {
      // The index is k in eight-bit two's complement: 127 stands for k = 127, 128 for k = -128 and
      // 255 for k = -1. A k of +128 has no entry of its own.
      mpfr_mul_si(product, ln2, i < 128 ? i : i - 256, MPFR_RNDN);
      mpfr_set(h, product, MPFR_RNDN);
      mpfr_sub(l, product, h, MPFR_RNDN);
      high[static_cast<std::size_t>(i)] = roundedToFloat(h);
      low[static_cast<std::size_t>(i)] = roundedToFloat(l);
    }
    mpfr_t e;
    mpfr_init2(e, 100);
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 256; ++i) {
        // The first half of the table holds e^(i/256) and the second e^(-i/256), so e^-0.25 is at
        // 256 + 64 = 320. Both i and i/256 are exact here; rounding starts with the exponential.
        mpfr_set_si(e, s ? -i : i, MPFR_RNDN);
        mpfr_div_2ui(e, e, 8, MPFR_RNDN);
        mpfr_exp(e, e, MPFR_RNDN);
        ea[static_cast<std::size_t>(s * 256 + i)] = roundedToFloat(e);
      }
    mpfr_clears(ln2, product, h, l, e, static_cast<mpfr_ptr>(nullptr));
  }
};

// Built at the first call and shared afterwards, so the MPFR work is not repeated for each
// operand.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Reads binary digits, highest first: "1011" runs through 1, 2, 5 and 11. Characters are not
// checked, and beyond 32 digits the leading ones are shifted out.
std::uint32_t bitsFromString(const char* s) {
  std::uint32_t v = 0;
  for (; *s; ++s)
    v = (v << 1) | static_cast<std::uint32_t>(*s - '0');
  return v;
}

// The steps of the single-precision datapath, on the machine's floats.
std::uint32_t hardExpReplica(std::uint32_t xb) {
  const Tables& t = tables();
  const std::uint32_t signX = xb >> 31, expX = (xb >> 23) & 255, fracX = xb & 0x7fffff;
  // A zero exponent field counts as zero whatever the fraction, so subnormal operands take the
  // path of e^0 = 1.
  const bool zeroX = expX == 0, infX = expX == 255 && fracX == 0, nanX = expX == 255 && fracX != 0;
  const bool regularX = !zeroX && expX != 255;
  const std::uint32_t expFracX = xb & 0x7fffffff;
  // With the sign removed, float patterns sort like unsigned integers, so one integer comparison
  // finds the range limit. Infinities and NaNs pass it too, which is why regularX is tested again
  // below.
  const bool inputOverflow = !signX && expFracX > bitsFromString("1000010101100010111001000010111");
  const bool inputUnderflow = signX && expFracX > bitsFromString("1000010101100000000111100110011");
  // 2 |x| cut to four fraction bits (floor(32 |x|)) and k.
  const int shiftVal = 133 - static_cast<int>(expX);
  // Bits 3 to 7 of the shift are set when it is 8 or more (|x| below 0.5, where k is 0) and also
  // when it is negative (|x| from 128 up, settled by the exceptions). For x = 1 the shift is 6 and
  // 2048 >> 6 = 32.
  const bool shiftUdf = ((static_cast<unsigned>(shiftVal) >> 3) & 31u) != 0;
  const std::uint32_t oXLow = 2048u | (fracX >> 12);
  const std::uint32_t fxpXRed = shiftUdf ? 0 : oXLow >> (shiftVal & 7);
  mpfr_t c;
  // Twelve bits hold 1/ln 2 with eleven fraction bits, so cInt is the integer 2955. The 200-bit ln
  // 2 keeps its own error out of that rounding.
  mpfr_init2(c, 12);
  mpfr_set_ui(c, 1, MPFR_RNDN);
  mpfr_t ln2;
  mpfr_init2(ln2, 200);
  mpfr_const_log2(ln2, MPFR_RNDN);
  mpfr_div(c, c, ln2, MPFR_RNDN);
  mpfr_mul_2ui(c, c, 11, MPFR_RNDN);
  const long cInt = mpfr_get_si(c, MPFR_RNDN);
  mpfr_clears(c, ln2, static_cast<mpfr_ptr>(nullptr));
  const long e2 = (static_cast<long>(fxpXRed) * cInt) >> 14; // |x|/ln 2 in quarters
  // Adding two quarters before the floor rounds k to the nearest integer. For x = 1, e2 = (32 *
  // 2955) >> 14 = 5, the sum is 7 and k = 1; for x = -1 the sum is -6 + 2 + 1 = -3 and k = -1.
  const long quarters = (signX ? -e2 - 1 : e2) + 2 + static_cast<long>(signX);
  // C++ division truncates towards zero, so negative values need their own formula to get the
  // floor: -3 gives -((3 + 3) / 4) = -1.
  const long kFloor = quarters >= 0 ? quarters / 4 : -((-quarters + 3) / 4);
  const int expTmp = static_cast<std::int8_t>(static_cast<std::uint8_t>(kFloor & 255));
  // Bit 7 without bit 8 means k is 128 or more, which the eight-bit expTmp would confuse with
  // -128. A true -128 has both bits set.
  const bool maxExpCond = ((kFloor >> 7) & 1) && !((kFloor >> 8) & 1);
  const std::size_t index = static_cast<std::uint8_t>(expTmp);
  // These digits are the same magnitude as the overflow limit above, slightly below 128 ln 2, with
  // a positive low part. An operand that has not overflowed is therefore never above high, and the
  // reduced argument is not positive.
  const float high = maxExpCond ? floatOf(bitsFromString("01000010101100010111001000010111")) : t.high[index];
  const float low = maxExpCond ? floatOf(bitsFromString("00110110111101111101000111001111")) : t.low[index];
  // The reduction.
  const float x = flush(floatOf(xb));
  // The high part must go first: while x and high are within a factor of two of each other this
  // difference is exact, and the small low part then corrects it. Subtracting a rounded sum of
  // both would lose the low part.
  const float yP0 = node(x - high);
  const float yP = node(yP0 - low);
  const std::uint32_t yb = bitsOf(yP);
  const std::uint32_t signYP = yb >> 31, expYP = (yb >> 23) & 255, fracYPTop = (yb & 0x7fffff) >> 16;
  // Turns |yP| into a count of 1/256. For yP = 0.3 the exponent field is 125 and the top fraction
  // bits are 25, so (128 + 25) >> 1 = 76, and 76/256 = 0.297.
  const std::uint32_t fxpA = ((128u | fracYPTop) >> ((126u - expYP) & 15u)) & 255u;
  const float eA = t.ea[signYP * 256 + fxpA];
  // Below 1/128 no table point is used: a becomes 0, e^a becomes 1 and all of yP goes to the
  // series. This also discards the table address when the four-bit shift above has wrapped.
  const bool udfA = static_cast<int>(expYP) <= 119;
  const float eAPost = udfA ? 1.0f : eA;
  // Each mask keeps the fraction bits worth at least 1/256 at that exponent, so that a equals the
  // table address. For yP = 0.3, 25 & 126 = 24 and a = 0.25 * (1 + 24/128) = 76/256.
  static const std::uint32_t masks[8] = {64, 96, 112, 120, 124, 126, 127, 0};
  const std::uint32_t fracA = (fracYPTop & masks[expYP & 7]) << 16;
  // With udfA the exponent field is zero but fraction bits may remain; the flush turns that
  // pattern into a signed zero.
  const float a = flush(floatOf((signYP << 31) | ((udfA ? 0u : expYP) << 23) | fracA));
  const float b = node(yP - a);
  // e^b is taken as 1 + b (1 + b/2). Each step is a fused multiply-add with a single rounding, so
  // a separate multiply and add here could differ in the last bit.
  const float oPBo2 = node(std::fmaf(b, 0.5f, 1.0f));
  const float eB = node(std::fmaf(b, oPBo2, 1.0f));
  const float eY = node(eAPost * eB);
  // The exponent field.
  const std::uint32_t eyb = bitsOf(eY);
  // The two low bits of the exponent field are enough to recover it, since eY stays near 1: 01,
  // 10, 11 and 00 stand for 125, 126, 127 and 128.
  static const int update[4] = {128, 125, 126, 127};
  const int updated = expTmp + update[(eyb >> 23) & 3];
  // The wrap to eight bits is what makes k = 128 work: expTmp is -128, eY below 1 has field 126,
  // and -2 & 255 = 254, the largest finite exponent.
  const std::uint32_t expR = static_cast<std::uint32_t>(updated) & 255u;
  // There are no subnormal results, so a field of 0 or less becomes zero. The sign test is needed
  // because the wrapped k of 128 also gives a negative value here, for large positive x.
  const bool belowNormal = signX && updated <= 0;
  // Exceptions and the result.
  const bool excRZero = (regularX && (inputUnderflow || belowNormal)) || (infX && signX);
  const bool excRInf = (infX && !signX) || (regularX && inputOverflow);
  // Indexed by the NaN, infinity and zero flags: 1 is an ordinary result, 0 zero, 2 infinity and 3
  // NaN. The flags exclude one another here, so the combined entries are not reached.
  static const int codes[8] = {1, 0, 2, 0, 3, 0, 0, 0};
  const int code = codes[(nanX ? 4 : 0) + (excRInf ? 2 : 0) + (excRZero ? 1 : 0)];
  const std::uint32_t frac = code == 1 ? (eyb & 0x7fffff) : code == 3 ? 1u : 0u;
  const std::uint32_t exp = code == 1 ? expR : code >= 2 ? 255u : 0u;
  // The sign comes from eY even in the special cases. For infinite or NaN operands eY is the NaN
  // made by node, whose sign is positive whatever NaN the machine produced.
  return (eyb & 0x80000000u) | (exp << 23) | frac;
}

// ---------------------------------------------------------------- tests

// The hard datapath is taken only with all five conditions, and not for an
// FPLib result.
TEST(ExpHardArchitecture, TheChoice) {
  struct Case {
    std::string what;
    Format in, out;
    bool device, enabled, feature;
    bool hard;
  };
  const Format s = kSingle, sl = Format::fplib(8, 23), h = Format::ieee(8, 24);
  const std::vector<Case> cases{
      {"all five", s, s, true, true, true, true},
      {"an FPLib operand", sl, s, true, true, true, false},
      {"an FPLib result", s, sl, true, true, true, false},
      {"another format", h, h, true, true, true, false},
      {"no device with hard blocks", s, s, false, true, true, false},
      {"hard floating point not enabled", s, s, true, false, true, false},
      {"the feature UseHardFloatingPoint off", s, s, true, true, false, false},
  };
  // The feature is global state, so its value is saved and put back for the tests that follow. The
  // checks in the loop are EXPECTs, which let the function run on to the restore.
  const bool before = util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
  for (const Case& c : cases) {
    // Set before the harness is built, as the architecture is checked on the model the harness
    // holds.
    util::SetFeatureBoolean("UseHardFloatingPoint", c.feature);
    HarnessOptions options = hardOptions(2);
    if (!c.device)
      options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
    if (!c.enabled)
      options.optionValues.clear();
    // The lambda copies wF, so the core is built with the fraction width of this case, 24 in the
    // row with another format.
    const unsigned wF = static_cast<unsigned>(c.in.wF);
    CoreHarness harness([wF] { return new DMFloatExpE(8, wF, true); }, {c.in}, {c.out}, options);
    EXPECT_EQ(hasTableGenerator(harness.model()), !c.hard) << c.what;
    const HarnessReport report = harness.run(seededVectors({c.in}, 500, 501));
    EXPECT_TRUE(report.passed()) << c.what << ": " << report.describe();
  }
  util::SetFeatureBoolean("UseHardFloatingPoint", before);
  EXPECT_EQ(util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true), before);
}

// The operands of the replica sweep: seeded patterns over all exponents,
// and the bands the datapath treats apart.
std::vector<std::uint32_t> hardOperands(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> xs;
  for (const Pattern& p : allSpecialPatterns(8, 23))
    xs.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.get())));
  std::uniform_real_distribution<float> band(-104.0f, 90.0f), half(-0.5f, 0.5f), tiny(-0x1p-7f, 0x1p-7f);
  // Values on both sides of the overflow and underflow limits, and around -126 ln 2 = -87.3365,
  // below which the result is no longer a normal number.
  for (float v : {88.72283172607422f, 88.7228393f, -88.0296859741211f, -88.02969f, -87.3365f, -87.336548f, 88.0f, 88.5f,
                  88.72283f, 0.0f, -0.0f})
    xs.push_back(bitsOf(v));
  // Every k of the k ln 2 tables (128 through its constants) and every
  // address of the e^a table the reduction reaches (|yP| below 0.8 ln 2);
  // an x whose k from floor(2 |x|) alone was one too small in magnitude,
  // its yP beyond the table.
  xs.push_back(0xc1b3fbb2u);
  // An offset of 0.2 is less than half of ln 2 (0.347), so k stays the nearest multiple while the
  // reduced argument takes both signs.
  for (int k = -128; k <= 128; ++k)
    for (float d : {-0.2f, 0.0f, 0.2f})
      xs.push_back(bitsOf(static_cast<float>(k) * 0.6931472f + d));
  // Points midway between table entries, with |x| below 0.5 so that k is 0: i = 3 gives 3.5/256,
  // address 3 and b = 0.5/256.
  for (int i = -90; i <= 90; ++i)
    xs.push_back(bitsOf((static_cast<float>(i) + 0.5f) / 256.0f));
  // Random operands only fill up to count; the fixed ones above are always kept.
  while (xs.size() < count) {
    switch (random() % 4) {
    case 0:
      // Raw 32-bit patterns, which also bring in NaNs, infinities and magnitudes far out of range.
      xs.push_back(static_cast<std::uint32_t>(random()));
      break;
    case 1:
      xs.push_back(bitsOf(band(random)));
      break;
    case 2:
      xs.push_back(bitsOf(half(random)));
      break;
    default:
      // Near multiples of ln 2, where the reduced argument is small, and the
      // wrapped k of 128.
      xs.push_back(bitsOf(static_cast<float>(static_cast<int>(random() % 256) - 128) * 0.6931472f + tiny(random)));
      break;
    }
  }
  return xs;
}

// The parameter is the seed of the operand list.
class ExpHardReplica : public ::testing::TestWithParam<unsigned> {};

// 100,000 operands in four parts, bit for bit.
TEST_P(ExpHardReplica, BitForBit) {
  CoreHarness harness([] { return new DMFloatExpE(8, 23, true); }, {kSingle}, {kSingle}, hardOptions(2));
  // The replica describes the hard datapath alone, so a comparison with any other architecture
  // must stop here.
  ASSERT_FALSE(hasTableGenerator(harness.model()));
  mqx::Evaluator& ev = harness.evaluator();
  for (std::uint32_t xb : hardOperands(GetParam(), 25000)) {
    // The pattern goes in as an integer, not as a float value; long has to be wider than 32 bits
    // for patterns with the sign bit to stay positive.
    ev.setInput(0, static_cast<long>(xb));
    ev.evaluate();
    const std::uint32_t got = static_cast<std::uint32_t>(mpz_get_ui(ev.output(0)));
    ASSERT_EQ(bitsText(Pattern(got), 32), bitsText(Pattern(hardExpReplica(xb)), 32))
        << "x = " << floatOf(xb) << " (" << bitsText(Pattern(xb), 32) << ")";
  }
}

// And within its bound of Function: the e^a table and the second-degree
// series stay within one ulp, the product rounding adds one.
TEST_P(ExpHardReplica, WithinTheBound) {
  CoreHarness harness([] { return new DMFloatExpE(8, 23, true); }, {kSingle}, {kSingle}, hardOptions(2));
  Vectors vectors;
  // The shifted seed draws random operands other than those of the bit-for-bit test.
  for (std::uint32_t xb : hardOperands(GetParam() + 1000, 5000))
    vectors.push_back({Pattern(xb)});
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
}

INSTANTIATE_TEST_SUITE_P(Parts, ExpHardReplica, ::testing::Values(601u, 602u, 603u, 604u));

// ---------------------------------------------------------------- ln

struct LnTables {
  // elog2 is indexed by the biased exponent, and the other two tables by y in units of 1/256, with
  // ln(256/i) and 256/i scaled by 2^34.
  std::array<float, 256> elog2{};
  std::array<float, 512> logs{};
  std::array<std::uint64_t, 512> reciprocals{};
  LnTables() {
    mpfr_t ln2, v, r, scaled;
    mpfr_init2(ln2, 250);
    mpfr_init2(v, 24);
    mpfr_init2(r, 200);
    mpfr_init2(scaled, 36);
    mpfr_const_log2(ln2, MPFR_RNDN);
    for (int i = 0; i < 256; ++i) {
      mpfr_mul_si(v, ln2, i - 127, MPFR_RNDN);
      elog2[static_cast<std::size_t>(i)] = roundedToFloat(v);
    }
    for (int i = 0; i < 512; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      // The reduced y lies in [0.75, 1.5), so only addresses 192 to 383 are formed from operands.
      // Address 0 supplies the zero logarithm for operands next to 1.
      if (i < 128) {
        logs[at] = i == 0 ? 0.0f : 1.0f;
        reciprocals[at] = 1;
        continue;
      }
      mpfr_set_ui(r, 256, MPFR_RNDN);
      mpfr_div_ui(r, r, static_cast<unsigned long>(i), MPFR_RNDN);
      mpfr_log(v, r, MPFR_RNDN);
      logs[at] = roundedToFloat(v);
      mpfr_set_ui(scaled, 256, MPFR_RNDN);
      mpfr_div_ui(scaled, scaled, static_cast<unsigned long>(i), MPFR_RNDN);
      mpfr_mul_2ui(scaled, scaled, 34, MPFR_RNDN);
      mpfr_rint(scaled, scaled, MPFR_RNDN);
      const std::uint64_t n = static_cast<std::uint64_t>(mpfr_get_ld(scaled, MPFR_RNDN));
      // The reciprocal is nudged up below 256 and down from 256 on. At i = 256 the entry is 2^34 -
      // 1, so y = 1 gives a product just under 1, which yIsZero below detects.
      reciprocals[at] = i < 256 ? n + 1 : n - 1;
    }
    mpfr_clears(ln2, v, r, scaled, static_cast<mpfr_ptr>(nullptr));
  }
};

const LnTables& lnTables() {
  static const LnTables t;
  return t;
}

// The steps of the single-precision ln, on the machine's floats.
std::uint32_t hardLnReplica(std::uint32_t xb) {
  const LnTables& t = lnTables();
  const std::uint32_t signX = xb >> 31, expX = (xb >> 23) & 255, m = xb & 0x7fffff;
  const bool zeroX = expX == 0, infX = expX == 255 && m == 0, nanX = expX == 255 && m != 0;
  // A significand of 1.5 or more is halved and the exponent raised by one, which centres y around
  // 1. For x = 3.5, y = 0.875 and e = 129, that is 2^2 * 0.875.
  const std::uint32_t branch = m >> 22;
  const std::uint32_t e = (expX + branch) & 255;
  // y with 24 fraction bits in both cases; the upper bits, down to 1/256, form the table address.
  const std::uint64_t yFxp = branch ? ((1u << 23) | m) : ((1u << 24) | (m << 1));
  const std::uint32_t yPFxp = static_cast<std::uint32_t>(yFxp >> 16);
  const float y = floatOf(((branch ? 126u : 127u) << 23) | m);
  const std::uint32_t top9 = m >> 14;
  // True for x in [1, 1 + 2^-9) and [1 - 2^-10, 1). There y - 1 is used directly with a zero
  // logarithm; just below 1, ln(256/255) would otherwise have to cancel against the series and
  // cost accuracy.
  const bool taylor = e == 127 && ((top9 == 0 && !branch) || (top9 == 511 && branch));
  const float logrp = t.logs[taylor ? 0 : yPFxp];
  const unsigned __int128 p = static_cast<unsigned __int128>(yFxp) * t.reciprocals[yPFxp];
  // The product has 58 fraction bits, so a clear bit 58 means it is below 1 and its fraction bits
  // cannot be read as 1 + z.
  const bool yIsZero = ((p >> 58) & 1) == 0;
  const std::uint32_t pHigh = static_cast<std::uint32_t>(p >> 35) & 0x7fffff;
  const std::uint32_t pLow = static_cast<std::uint32_t>(p >> 12) & 0x7fffff;
  const float pHighFP = floatOf((127u << 23) | pHigh), pLowFP = floatOf((104u << 23) | pLow);
  // pLowFP carries an implicit leading one worth 2^-23. Subtracting 1 + 2^-23 instead of 1 removes
  // it in advance, so the sum on the next line is the product minus 1.
  const float t1 = node(pHighFP - floatOf(0x3f800001u));
  const float z = node((taylor ? y : t1) + (taylor ? -1.0f : pLowFP));
  // Clearing the exponent field leaves at most a subnormal pattern, which the flush makes a zero
  // of the same sign.
  const float zPost = yIsZero ? flush(floatOf(bitsOf(z) & 0x807fffffu)) : z;
  // Evaluates ln(1 + z) as z (1 + z (-1/2 + z/3)) from the inside out. The constants are given as
  // patterns because their last bits affect the bit-for-bit result.
  const float s0 = node(std::fmaf(zPost, floatOf(0x3eaaaaabu), floatOf(0xbf000001u)));
  const float s1 = node(std::fmaf(zPost, s0, 1.0f));
  // y times the reciprocal r is 1 + z, so ln y = ln(1 + z) - ln r. The exponent's multiple of ln 2
  // is added last.
  const float s2 = node(std::fmaf(zPost, s1, -logrp));
  const float s3 = node(t.elog2[e] + s2);
  const bool excRZero = xb == 0x3f800000u;
  // The infinity takes its sign from s3: exponent field 0 selects about -127 ln 2 and gives minus
  // infinity, field 255 a large positive value. Subnormals count as zero.
  const bool excRInf = (infX && !signX) || zeroX;
  // Negative zero is left out, so it gives minus infinity like positive zero, while negative
  // infinity gives NaN.
  const bool excRNaN = (!zeroX && signX) || nanX;
  static const int codes[8] = {1, 0, 2, 0, 3, 0, 0, 0};
  const int code = codes[(excRNaN ? 4 : 0) + (excRInf ? 2 : 0) + (excRZero ? 1 : 0)];
  const std::uint32_t sb = bitsOf(s3);
  const std::uint32_t frac = code == 1 ? (sb & 0x7fffff) : code == 3 ? 1u : 0u;
  const std::uint32_t exp = code == 1 ? ((sb >> 23) & 255) : code >= 2 ? 255u : 0u;
  // A NaN is positive.
  return (code == 3 ? 0u : sb & 0x80000000u) | (exp << 23) | frac;
}

// Taken with all five conditions (an FPLib result too), not with
// subnormal handling.
TEST(LnHardArchitecture, TheChoice) {
  struct Case {
    std::string what;
    Format in, out;
    bool device, enabled, subnormals;
    bool hard;
  };
  const Format s = kSingle, sl = Format::fplib(8, 23), h = Format::ieee(8, 24);
  const std::vector<Case> cases{
      {"all five", s, s, true, true, false, true},
      {"an FPLib result", s, sl, true, true, false, true},
      {"an FPLib operand", sl, s, true, true, false, false},
      {"another format", h, h, true, true, false, false},
      {"no device with hard blocks", s, s, false, true, false, false},
      {"hard floating point not enabled", s, s, true, false, false, false},
      {"subnormal handling", s, s, true, true, true, false},
  };
  for (const Case& c : cases) {
    HarnessOptions options = hardOptions(1);
    if (!c.device)
      options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
    if (!c.enabled)
      options.optionValues.clear();
    if (c.subnormals) {
      options.subnormals = true;
      options.subnormalOperands = mqx::testing::SubnormalOperands::AsValues;
      // Appended after the possible clear above, which would otherwise remove this setting as
      // well.
      options.optionValues.push_back({&floatOption::subnormals, 1});
    }
    const unsigned wF = static_cast<unsigned>(c.in.wF);
    CoreHarness harness([wF] { return new DMFloatLoge(8, wF, true); }, {c.in}, {c.out}, options);
    EXPECT_EQ(hasTableGenerator(harness.model()), !c.hard) << c.what;
    const HarnessReport report = harness.run(seededVectors({c.in}, 500, 701));
    EXPECT_TRUE(report.passed()) << c.what << ": " << report.describe();
  }
  const bool before = util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
  util::SetFeatureBoolean("UseHardFloatingPoint", false);
  {
    // The feature is not a harness option, so it gets a harness of its own; only the choice of
    // architecture is checked here, without running vectors.
    CoreHarness harness([] { return new DMFloatLoge(8, 23, true); }, {kSingle}, {kSingle}, hardOptions(1));
    EXPECT_TRUE(hasTableGenerator(harness.model())) << "the feature UseHardFloatingPoint off";
  }
  util::SetFeatureBoolean("UseHardFloatingPoint", before);
}

// Operands of the ln sweep: seeded patterns over every exponent field, the
// window around 1, and the table points i/256.
std::vector<std::uint32_t> lnOperands(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> xs;
  for (const Pattern& p : allSpecialPatterns(8, 23))
    xs.push_back(static_cast<std::uint32_t>(mpz_get_ui(p.get())));
  // One positive operand for each exponent field, including 0 and 255, so each entry of the
  // exponent table gets addressed.
  for (std::uint32_t e = 0; e < 256; ++e)
    xs.push_back((e << 23) | (static_cast<std::uint32_t>(random()) & 0x7fffff));
  // Here y falls exactly on a table point, from 192/256 = 0.75 to 383/256, where the product with
  // the reciprocal is closest to 1 and yIsZero matters.
  for (int i = 192; i < 384; ++i)
    xs.push_back(bitsOf(static_cast<float>(i) / 256.0f));
  while (xs.size() < count) {
    // The sign is cleared because negative nonzero operands all give NaN and would exercise none
    // of the arithmetic.
    if (random() % 2 == 0) {
      xs.push_back(static_cast<std::uint32_t>(random()) & 0x7fffffffu);
    } else {
      // At most 6000 patterns from 1.0, about 0.0007 above or 0.0004 below, which stays inside the
      // window where y - 1 is used directly.
      const int offset = static_cast<int>(random() % 12000) - 6000;
      xs.push_back(static_cast<std::uint32_t>(static_cast<int>(0x3f800000) + offset));
    }
  }
  return xs;
}

class LnHardReplica : public ::testing::TestWithParam<unsigned> {};

TEST_P(LnHardReplica, BitForBit) {
  CoreHarness harness([] { return new DMFloatLoge(8, 23, true); }, {kSingle}, {kSingle}, hardOptions(1));
  // As for e^x, the replica holds only for the hard datapath.
  ASSERT_FALSE(hasTableGenerator(harness.model()));
  mqx::Evaluator& ev = harness.evaluator();
  for (std::uint32_t xb : lnOperands(GetParam(), 25000)) {
    ev.setInput(0, static_cast<long>(xb));
    ev.evaluate();
    const std::uint32_t got = static_cast<std::uint32_t>(mpz_get_ui(ev.output(0)));
    ASSERT_EQ(bitsText(Pattern(got), 32), bitsText(Pattern(hardLnReplica(xb)), 32))
        << "x = " << floatOf(xb) << " (" << bitsText(Pattern(xb), 32) << ")";
  }
}

TEST_P(LnHardReplica, WithinTheBound) {
  CoreHarness harness([] { return new DMFloatLoge(8, 23, true); }, {kSingle}, {kSingle}, hardOptions(1));
  Vectors vectors;
  for (std::uint32_t xb : lnOperands(GetParam() + 1000, 5000))
    vectors.push_back({Pattern(xb)});
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
}

INSTANTIATE_TEST_SUITE_P(Parts, LnHardReplica, ::testing::Values(801u, 802u, 803u, 804u));

} // namespace

namespace {

// Runs the same hard cores through a GHDL simulation instead of the evaluator.
class ExpLogHardGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(ExpLogHardGhdl, BenchPasses) {
  const GhdlRow& r = GetParam();
  CoreHarness harness(r.core, r.inputs, {r.output}, at300MHz(r.options));
  ASSERT_FALSE(hasTableGenerator(harness.model()));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, 901);
  EXPECT_TRUE(run.passed()) << run.describe();
  // Besides the overall verdict, some vectors must have been checked; a bench that compared
  // nothing would otherwise count as a success.
  EXPECT_EQ(run.errors, 0);
  EXPECT_GT(run.checked, 0);
}

// The name of each row becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cores, ExpLogHardGhdl,
    ::testing::Values(
        GhdlRow{"Exp_hard_8_23", [] { return new DMFloatExpE(8, 23, true); }, {kSingle}, kSingle, hardOptions(2)},
        GhdlRow{"Ln_hard_8_23", [] { return new DMFloatLoge(8, 23, true); }, {kSingle}, kSingle, hardOptions(1)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
