// The divider, the square root and the reciprocal: their Function against
// the machine's float and double and against exact references, their
// datapaths on named special rows (NaN, zero and infinity bits included),
// FPLib ports, the table requests of every architecture and class, the
// divider's architecture rules, the formats the tables cannot serve, and the
// VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core_table.h"
#include "device/device.h"
#include "fp_test_kit.h"
#include "mqx_common/messages.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;


// ---------------------------------------------------------------- Function against the machine

template <class T> bool sameBits(T expected, const Pattern& got, const Format& f) {
  // A NaN is matched by kind alone, because its sign and payload differ from machine to machine.
  // Everything else is compared as a bit pattern, so +0 and -0 count as different, which a plain
  // == on the values would miss.
  if (std::isnan(expected)) return isNaN(got, f.wE, f.wF);
  return mpz_cmp(patternOf(expected).get(), got.get()) == 0;
}

// Every Function is the MPFR operation correctly rounded at the output
// precision: with subnormals it is IEEE arithmetic, bit for bit.
TEST(FPTableFunction, MachineDivisionRootAndReciprocal) {
  // The cores are built without arguments and then serve both precisions: the formats and the
  // subnormal switches come from the FunctionCall objects, so the same div answers single2 and
  // later double2.
  DMFloatDiv div;
  DMFloatSqrt root;
  DMFloatInverse recip;
  // A fixed seed makes a failing operand reproducible from one run to the next.
  std::mt19937_64 random(41);
  const FunctionCall single1{{kSingle}, kSingle, true, true};
  const FunctionCall single2{{kSingle, kSingle}, kSingle, true, true};
  std::vector<float> xs;
  for (const Pattern& p : allSpecialPatterns(8, 23)) xs.push_back(floatOf(p));
  // Random bits are reinterpreted as an encoding rather than drawn as a real number, so exponents
  // are spread evenly over the whole range and subnormals, infinities and NaNs can turn up among
  // the random operands too.
  for (int n = 0; n < 20000; ++n) xs.push_back(floatOf(static_cast<std::uint32_t>(random())));
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // The divisor is another element of the same list, picked by a fixed stride: i = 0 pairs xs[0]
    // with xs[3], i = 1 pairs xs[1] with xs[10]. The special patterns stand first in the list, so
    // the early indices divide special values by other special values.
    const float x = xs[i], y = xs[(i * 7 + 3) % xs.size()];
    ASSERT_TRUE(sameBits(x / y, single2(div, {patternOf(x), patternOf(y)}), kSingle)) << x << " / " << y;
    ASSERT_TRUE(sameBits(std::sqrt(x), single1(root, {patternOf(x)}), kSingle)) << x;
    ASSERT_TRUE(sameBits(1.0f / x, single1(recip, {patternOf(x)}), kSingle)) << x;
  }
  const FunctionCall double1{{kDouble}, kDouble, true, true};
  const FunctionCall double2{{kDouble, kDouble}, kDouble, true, true};
  std::vector<double> ds;
  for (const Pattern& p : allSpecialPatterns(11, 52)) ds.push_back(doubleOf(p));
  for (int n = 0; n < 20000; ++n) ds.push_back(doubleOf(static_cast<std::uint64_t>(random())));
  for (std::size_t i = 0; i < ds.size(); ++i) {
    // The stride differs from the single-precision loop (5i + 1), but the purpose is the same: i =
    // 0 divides ds[0] by ds[1], i = 1 divides ds[1] by ds[6].
    const double x = ds[i], y = ds[(i * 5 + 1) % ds.size()];
    ASSERT_TRUE(sameBits(x / y, double2(div, {patternOf(x), patternOf(y)}), kDouble)) << x << " / " << y;
    ASSERT_TRUE(sameBits(std::sqrt(x), double1(root, {patternOf(x)}), kDouble)) << x;
    ASSERT_TRUE(sameBits(1.0 / x, double1(recip, {patternOf(x)}), kDouble)) << x;
  }
}

// The root of a finite pattern, rounded to nearest into (wE, wF).
Pattern rootReference(const Pattern& x, int wE, int wF, bool subnormals) {
  // A rational has no signed zero, so valueOf hands the sign back separately. The test for v == 0
  // also catches a subnormal pattern when subnormals is false. The root of -0 is -0, hence the
  // sign goes into the result. Callers must sort out NaN, infinity and negative nonzero values
  // first.
  bool negativeZero = false;
  const mpq_class v = valueOf(x, wE, wF, subnormals, &negativeZero);
  if (v == 0) return ieeePattern(wE, wF, negativeZero, 0, 0);
  return roundedSquareRoot(v, wE, wF, subnormals);
}

// At (5,10), with and without subnormals, against the exact references:
// quotients and reciprocals rounded once from exact rationals, roots from
// integer square roots. NaN, infinities, zeros and negative roots take the
// IEEE rules.
TEST(FPTableFunction, ExactReferencesAtHalfPrecision) {
  DMFloatDiv div;
  DMFloatSqrt root;
  DMFloatInverse recip;
  // With 16-bit operands the one-operand functions can be checked over all 65536 encodings, once
  // for each subnormal mode; pairs of operands would be too many, so division samples them.
  const std::vector<Pattern> all = everyEncoding(5, 10);
  std::mt19937 random(43);
  for (bool sub : {false, true}) {
    const FunctionCall one{{kHalf}, kHalf, sub, sub};
    const FunctionCall two{{kHalf, kHalf}, kHalf, sub, sub};
    for (const Pattern& x : all) {
      const bool nan = isNaN(x, 5, 10), inf = isInf(x, 5, 10);
      // The sign is read from the encoding and not from the rational, since the rational of -0 or
      // of a flushed negative subnormal is just 0.
      const bool negative = fieldsOf(x, 5, 10).negative;
      bool xNegativeZero = false;
      // NaN and infinity get the placeholder 0, so each chain below must test them before it
      // trusts qx == 0. That is why the root condition carries !inf: without it -infinity would
      // look like -0 and miss the NaN it must give, while -0 and flushed negative subnormals
      // rightly go on to rootReference.
      const mpq_class qx = (nan || inf) ? mpq_class(0) : valueOf(x, 5, 10, sub, &xNegativeZero);
      // 1 / x.
      Pattern expected;
      if (nan)
        expected = canonicalNaN(5, 10);
      else if (inf)
        expected = ieeePattern(5, 10, negative, 0, 0);
      else if (qx == 0)
        expected = infinity(5, 10, negative);
      else
        expected = roundRational(1 / qx, false, 5, 10, sub);
      ASSERT_EQ(bitsText(one(recip, {x}), 16), bitsText(expected, 16))
          << "1 / " << bitsText(x, 16) << (sub ? " with" : " without") << " subnormals";
      // sqrt(x).
      if (nan || (negative && !(qx == 0 && !inf)))
        expected = canonicalNaN(5, 10);
      else if (inf)
        expected = x;
      else
        expected = rootReference(x, 5, 10, sub);
      ASSERT_EQ(bitsText(one(root, {x}), 16), bitsText(expected, 16)) << "sqrt " << bitsText(x, 16);
      // x / y for a few y.
      for (int k = 0; k < 4; ++k) {
        // Four random divisors for each dividend give up to 4 * 65536 quotients in each mode. The
        // generator is not reseeded between the modes, so the second pass meets other pairs.
        const Pattern& y = all[random() % all.size()];
        // The reference quotient is a rational, which can hold neither NaN nor infinity. Division
        // with such operands is covered by the machine comparison and the special rows.
        if (nan || inf || isNaN(y, 5, 10) || isInf(y, 5, 10)) continue;
        bool yNegativeZero = false;
        const mpq_class qy = valueOf(y, 5, 10, sub, &yNegativeZero);
        // The quotient's sign is the exclusive or of the operand signs. It is needed on its own
        // because a zero or infinite result cannot take it from qx / qy: -0 / 5 has the rational
        // value 0 but must come out as -0.
        const bool signR = negative != fieldsOf(y, 5, 10).negative;
        // This branch keeps GMP from dividing by zero, which would abort the program. With
        // subnormals off, a subnormal y is 0 here as well, so 1 / y is expected to be a signed
        // infinity.
        if (qy == 0)
          expected = qx == 0 ? canonicalNaN(5, 10) : infinity(5, 10, signR);
        else
          expected = roundRational(qx / qy, signR, 5, 10, sub);
        ASSERT_EQ(bitsText(two(div, {x, y}), 16), bitsText(expected, 16))
            << bitsText(x, 16) << " / " << bitsText(y, 16) << (sub ? " with" : " without") << " subnormals";
      }
    }
  }
}

// ---------------------------------------------------------------- special rows


class FPTableSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPTableSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

// A rational value rounded into single precision, its sign given for a zero.
Pattern roundSingle(const mpq_class& v, bool subnormals, bool negativeZero = false) {
  return roundRational(v, negativeZero, 8, 23, subnormals);
}

// The operand is read with subnormals kept, whatever mode the row tests; the mode matters only
// afterwards, when roundSingle rounds the result.
mpq_class valueSingle(float v) { return valueOf(patternOf(v), 8, 23, true); }

// Rows expected from every configuration are those whose result is exact or fixed by the IEEE
// special rules. Inexact results are added only for the correctly rounding cores, because a
// faithful core may return either neighbour of the true value and has no single expected pattern.
std::vector<SpecialRow> tableSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float maxf = std::numeric_limits<float>::max();
  const float minNormal = std::numeric_limits<float>::min();
  const float sub = std::numeric_limits<float>::denorm_min();
  const Pattern nanS = canonicalNaN(8, 23);
  // The sign is set, the fraction is nonzero and its top bit is clear. The rows expect the
  // canonical NaN from it, which shows that neither the sign nor the payload of a NaN operand
  // passes through to the result.
  const Pattern nanPayload = ieeePattern(8, 23, true, 255, 0x155555);

  struct Config {
    std::string name;
    bool cr, sub;
  };
  const std::vector<Config> configs{{"CR_flush", true, false}, {"CR_subnormals", true, true},
                                    {"Faithful_flush", false, false}, {"Faithful_subnormals", false, true}};

  // The divider.
  for (const Config& c : configs) {
    // The flags are copied into the factory, because the rows outlive this function while c refers
    // to a local vector. The row lambda below may capture by reference, since it is called only
    // inside the loop.
    auto make = [cr = c.cr, s = c.sub] { return new DMFloatDiv(8, 23, cr, 0, subnormalSupport(s)); };
    auto row = [&](const std::string& what, Pattern x, Pattern y, Pattern r) {
      rows.push_back({"Div_" + c.name + "_" + what, make, {kSingle, kSingle}, kSingle, {x, y}, r,
                      coreOptions(c.cr, c.sub)});
    };
    row("zero_by_zero", patternOf(0.0f), patternOf(-0.0f), nanS);
    row("inf_by_inf", patternOf(-inf), patternOf(inf), nanS);
    row("NaN_by_one", nanPayload, patternOf(1.0f), nanS);
    row("one_by_NaN", patternOf(1.0f), nanPayload, nanS);
    // A finite nonzero dividend over zero gives infinity with the combined sign: + over - is
    // -infinity here, and - over - is +infinity in the next row.
    row("three_by_zero", patternOf(3.0f), patternOf(-0.0f), patternOf(-inf));
    row("mthree_by_mzero", patternOf(-3.0f), patternOf(-0.0f), patternOf(inf));
    row("zero_by_inf", patternOf(0.0f), patternOf(inf), patternOf(0.0f));
    row("mzero_by_inf", patternOf(-0.0f), patternOf(inf), patternOf(-0.0f));
    row("zero_by_mthree", patternOf(0.0f), patternOf(-3.0f), patternOf(-0.0f));
    row("inf_by_three", patternOf(inf), patternOf(3.0f), patternOf(inf));
    row("three_by_minf", patternOf(3.0f), patternOf(-inf), patternOf(-0.0f));
    // An infinite dividend wins over a zero divisor: the result is infinity, not the NaN that 0/0
    // and infinity/infinity give.
    row("inf_by_zero", patternOf(inf), patternOf(0.0f), patternOf(inf));
    // Divisors with zero fraction: the dividend's mantissa passes.
    row("x_by_four", patternOf(1.2345678f), patternOf(4.0f), patternOf(1.2345678f / 4.0f));
    // Both literals have a fraction of all ones: 1.9999999f is 2 - 2^-23, and doubling it gives 4
    // - 2^-22, which is 3.9999998f. Only the exponent moves, so faithful cores must hit these bits
    // too.
    row("x_by_mhalf", patternOf(-1.9999999f), patternOf(-0.5f), patternOf(3.9999998f));
    row("max_by_two", patternOf(maxf), patternOf(2.0f), patternOf(maxf / 2.0f));
    // The rounded exponent at the top of the range.
    row("max_by_half", patternOf(maxf), patternOf(0.5f), patternOf(inf));
    // The true quotient is near 1e60, far above the largest single near 3.4e38, so the exponent
    // overflows by a wide margin, unlike the previous row, which overflows by one step.
    row("large_by_small", patternOf(1e30f), patternOf(1e-30f), patternOf(inf));
    if (c.cr) {
      // maxf is 2^128 (1 - 2^-24) and the divisor is 1 - 2^-24, so the quotient is exactly 2^128,
      // one step past the largest finite value, and the expected result is infinity.
      row("max_by_one_minus", patternOf(maxf), patternOf(0.99999994f), roundSingle(valueSingle(maxf) / valueSingle(0.99999994f), c.sub));
      row("three_by_seven", patternOf(3.0f), patternOf(7.0f), patternOf(3.0f / 7.0f));
    }
    // Quotients whose exponent falls to zero or below: zero without
    // subnormals; subnormal values (exact ties to even) with them.
    const mpq_class halfMin = valueSingle(minNormal) / 2;
    // The quotient is exactly 2^-127. With subnormals it is the pattern with exponent field 0 and
    // fraction 2^22; without them it becomes zero.
    row("minNormal_by_two", patternOf(minNormal), patternOf(2.0f), roundSingle(halfMin, c.sub));
    // The last argument supplies the minus sign in case the result is flushed: zero from a
    // rational would otherwise lose it, and the row must expect -0.
    row("mminNormal_by_two", patternOf(-minNormal), patternOf(2.0f), roundSingle(-halfMin, c.sub, true));
    // The quotient near 1e-60 is far below half of the smallest subnormal, 2^-150, so it is zero
    // in both modes.
    row("small_by_large", patternOf(1e-30f), patternOf(1e30f), roundSingle(valueSingle(1e-30f) / valueSingle(1e30f), c.sub));
    if (c.sub) {
      // Ties of the subnormal grid: 3/2 and 5/2 units go to 2, 1/2 unit to 0.
      if (c.cr) {
        row("tie_three_halves", ieeePattern(8, 23, false, 0, 3), patternOf(2.0f), ieeePattern(8, 23, false, 0, 2));
        row("tie_five_halves", ieeePattern(8, 23, false, 0, 5), patternOf(2.0f), ieeePattern(8, 23, false, 0, 2));
        row("tie_half_unit", patternOf(sub), patternOf(2.0f), patternOf(0.0f));
        // Here the tie goes up in magnitude: 7/2 units lies between 3 and 4, and 4 is the even
        // one. The negative sign must not change the choice.
        row("tie_seven_halves", ieeePattern(8, 23, true, 0, 7), patternOf(2.0f), ieeePattern(8, 23, true, 0, 4));
      }
      // Both operands are subnormal and the quotient is a normal number, so their leading zeros
      // have to be counted into the exponent: 3 units over 1 unit is exactly 3.
      row("sub_by_sub", patternOf(3 * sub), patternOf(sub), patternOf(3.0f));
      // The divisor is -2^-149, so the true quotient is -2^149, which overflows. The flushing
      // cores reach the same bits by another way, as their divisor reads as -0.
      row("one_by_sub", patternOf(1.0f), patternOf(-sub), patternOf(-inf));
      row("sub_by_four", ieeePattern(8, 23, false, 0, 4096), patternOf(4.0f), ieeePattern(8, 23, false, 0, 1024));
    } else {
      // The operand is read as zero, so even a division by one does not give it back.
      row("sub_by_one", patternOf(sub), patternOf(1.0f), patternOf(0.0f));
      row("one_by_msub", patternOf(1.0f), patternOf(-sub), patternOf(-inf));
    }
  }
  // The Newton-Raphson architecture in double precision: exact cases.
  {
    // Version 1 is built without correct rounding, so these rows keep to special values, to
    // overflow and to quotients that are exact in double precision. A faithful result must equal
    // the true value when that value is representable.
    auto make = [] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_OFF); };
    const double dinf = std::numeric_limits<double>::infinity();
    auto row = [&](const std::string& what, Pattern x, Pattern y, Pattern r) {
      rows.push_back({"Div_PANR_" + what, make, {kDouble, kDouble}, kDouble, {x, y}, r, coreOptions(false, false)});
    };
    row("x_by_eight", patternOf(1.2345678901234567), patternOf(8.0), patternOf(1.2345678901234567 / 8.0));
    row("zero_by_zero", patternOf(0.0), patternOf(0.0), canonicalNaN(11, 52));
    row("one_by_zero", patternOf(1.0), patternOf(-0.0), patternOf(-dinf));
    // Unlike a power of two, 3 has a nonzero fraction (1.5 * 2), so the mantissas really are
    // divided, and the answer must still be exactly 2.
    row("six_by_three", patternOf(6.0), patternOf(3.0), patternOf(2.0));
    row("max_by_half", patternOf(std::numeric_limits<double>::max()), patternOf(0.5), patternOf(dinf));
  }

  // The square root.
  for (const Config& c : configs) {
    // The root's constructor takes no subnormal setting. The mode of c reaches the row through
    // coreOptions instead, so the flush and subnormal configurations build the same core under
    // different options.
    auto make = [cr = c.cr] { return new DMFloatSqrt(8, 23, cr); };
    auto row = [&](const std::string& what, Pattern x, Pattern r) {
      rows.push_back({"Sqrt_" + c.name + "_" + what, make, {kSingle}, kSingle, {x}, r, coreOptions(c.cr, c.sub)});
    };
    row("p0", patternOf(0.0f), patternOf(0.0f));
    row("m0", patternOf(-0.0f), patternOf(-0.0f));
    row("inf", patternOf(inf), patternOf(inf));
    row("minf", patternOf(-inf), nanS);
    row("mone", patternOf(-1.0f), nanS);
    row("mmax", patternOf(-maxf), nanS);
    row("NaN", nanPayload, nanS);
    row("four", patternOf(4.0f), patternOf(2.0f));
    row("two_and_a_quarter", patternOf(2.25f), patternOf(1.5f));
    row("quarter", patternOf(0.25f), patternOf(0.5f));
    // A negative subnormal is a negative number when subnormals are kept, so its root is NaN. When
    // they are flushed it is read as -0, and the root of -0 is -0.
    row("msub", patternOf(-sub), c.sub ? nanS : patternOf(-0.0f));
    // Field 128 with all ones is 4 - 2^-22. Its root is about 2 - 2^-24 - 2^-50, just under the
    // midpoint between 2 - 2^-23 and 2, so it must round down to 2 - 2^-23. A slight error in the
    // datapath would tip it over to 2.
    if (c.cr) {
      // Odd exponents with all-ones fractions, and subnormal operands.
      for (unsigned long e : {128ul, 126ul, 254ul})
        row("odd_ones_" + std::to_string(e), ieeePattern(8, 23, false, e, (1ul << 23) - 1),
            rootReference(ieeePattern(8, 23, false, e, (1ul << 23) - 1), 8, 23, c.sub));
      row("two", patternOf(2.0f), patternOf(std::sqrt(2.0f)));
      row("max", patternOf(maxf), patternOf(std::sqrt(maxf)));
      // The operand is 2^-149 and its root 2^-74.5 is a normal number, so a subnormal operand has
      // to be normalised here but the result never needs denormalising.
      row("sub", patternOf(sub), c.sub ? patternOf(std::sqrt(sub)) : patternOf(0.0f));
      row("largest_sub", ieeePattern(8, 23, false, 0, (1ul << 23) - 1),
          rootReference(ieeePattern(8, 23, false, 0, (1ul << 23) - 1), 8, 23, c.sub));
    }
  }

  // The reciprocal (subnormals with correct rounding only).
  for (const Config& c : configs) {
    if (c.sub && !c.cr) continue;
    auto make = [cr = c.cr, s = c.sub] { return new DMFloatInverse(8, 23, cr, subnormalSupport(s)); };
    auto row = [&](const std::string& what, Pattern x, Pattern r) {
      rows.push_back({"Recip_" + c.name + "_" + what, make, {kSingle}, kSingle, {x}, r, coreOptions(c.cr, c.sub)});
    };
    row("p0", patternOf(0.0f), patternOf(inf));
    row("m0", patternOf(-0.0f), patternOf(-inf));
    row("inf", patternOf(inf), patternOf(0.0f));
    row("minf", patternOf(-inf), patternOf(-0.0f));
    row("NaN", nanPayload, nanS);
    row("four", patternOf(4.0f), patternOf(0.25f));
    row("mhalf", patternOf(-0.5f), patternOf(-2.0f));
    // This is the largest power of two whose reciprocal is still normal: 2^-126 is the smallest
    // normal single. It must survive in both modes, next to the 2^127 row, which does not.
    row("two_126", patternOf(0x1p126f), patternOf(0x1p-126f));
    // Exponent fields above 2^wE - 3: zero without subnormals (2^127 and
    // 1.5 2^126 included, whose reciprocals lie below the smallest normal
    // number); subnormal results with them.
    const auto recipOf = [&](float v) { return roundSingle(1 / valueSingle(v), c.sub); };
    row("two_127", patternOf(0x1p127f), recipOf(0x1p127f));
    row("one_and_a_half_126", patternOf(1.5f * 0x1p126f), recipOf(1.5f * 0x1p126f));
    row("max", patternOf(maxf), recipOf(maxf));
    // The reciprocal is about -2^-128. Without subnormals it is flushed, and the last argument
    // makes the expected zero negative.
    row("mmax", patternOf(-maxf), roundSingle(-1 / valueSingle(maxf), c.sub, true));
    // Exponent field 254 with the two top fraction bits set is 1.75 * 2^127. Its reciprocal, 4/7 *
    // 2^-127, is inexact, so with subnormals the row also checks rounding at the shortened
    // subnormal precision.
    row("three_254", ieeePattern(8, 23, false, 254, 3ul << 21), recipOf(floatOf(ieeePattern(8, 23, false, 254, 3ul << 21))));
    if (c.cr) row("three", patternOf(3.0f), patternOf(1.0f / 3.0f));
    if (c.sub) {
      // Subnormal operands: top three fraction bits zero give infinity.
      row("sub", patternOf(sub), patternOf(inf));
      // A fraction of 2^20 units is 2^-129, and its reciprocal 2^129 still overflows.
      row("sub_top_001", ieeePattern(8, 23, false, 0, 1ul << 20), patternOf(inf));
      // A fraction of 2^22 units is 2^-127, and its reciprocal 2^127 is exact and fits the range:
      // the leading fraction bit decides that the result is finite.
      row("sub_top_100", ieeePattern(8, 23, false, 0, 1ul << 22), patternOf(0x1p127f));
      row("sub_top_111", ieeePattern(8, 23, true, 0, (1ul << 23) - 1),
          roundSingle(1 / valueSingle(floatOf(ieeePattern(8, 23, true, 0, (1ul << 23) - 1))), true));
    } else {
      // The operand is flushed to a signed zero, so the result is the infinity of 1/0 and must
      // keep the sign, as the next row shows.
      row("sub", patternOf(sub), patternOf(inf));
      row("msub", patternOf(-sub), patternOf(-inf));
    }
  }
  return rows;
}

// GoogleTest requires the generated names to be unique within the suite, so the name of a new row
// must differ from the others after testName has turned it into a test name.
INSTANTIATE_TEST_SUITE_P(Rows, FPTableSpecialRows, ::testing::ValuesIn(tableSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- FPLib ports

struct PortRow {
  std::string name;
  // The factory is called when the test runs, long after the row was made, so a lambda stored here
  // must capture its values by copy.
  CoreHarness::CoreFactory core;
  std::vector<Format> inputs;
  Format output;
  HarnessOptions options;
};

// GoogleTest finds this overload by the argument's type and prints the name for a parameter, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const PortRow& r, std::ostream* os) { *os << r.name; }

class FPTablePorts : public ::testing::TestWithParam<PortRow> {};

// Recoded FPLib operands give the IEEE path's values; an FPLib output on
// IEEE operands carries the code on top and compares by the FPLib rule.
TEST_P(FPTablePorts, FPLibOperandsAndResults) {
  const PortRow& r = GetParam();
  CoreHarness harness(r.core, r.inputs, {r.output}, r.options);
  const Vectors vectors = seededVectors(r.inputs, 3000, 47);
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
  // A report can pass without having compared much; this demands that each of the 3000 vectors was
  // checked.
  EXPECT_EQ(report.checked, vectors.size());
  // The result reaches the output through a bit select of the output's
  // width: wE + wF + 3 bits for an FPLib output.
  int selectWidth = -1;
  // Only bit selects whose name starts with "dut_" count, as these belong to the unit under test.
  // The width is high minus low plus one, and if several match the last one is kept. If none
  // matches, the -1 stays and the check below fails. For (5,10) it expects 16 bits on an IEEE
  // output and 18 on an FPLib one.
  for (const CFuncUnit* unit : harness.model().GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT && unit->GetName().rfind("dut_", 0) == 0) {
      auto* select = static_cast<const CBitSelect*>(unit);
      selectWidth = select->GetHi() - select->GetLo() + 1;
    }
  EXPECT_EQ(selectWidth, r.output.width());
}

std::vector<PortRow> portRows() {
  std::vector<PortRow> rows;
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
    const Format ieee = Format::ieee(wE, wF), fplib = Format::fplib(wE, wF);
    // These copies exist for the factories below: before C++20 a lambda cannot capture a
    // structured binding such as wE, and the cores take unsigned widths.
    const unsigned e = static_cast<unsigned>(wE), m = static_cast<unsigned>(wF);
    const std::string n = formatName(wE, wF);
    for (bool cr : {true, false}) {
      const std::string mode = cr ? "_CR" : "_Faithful";
      // The factories of the in, out and both rows are alike. The core is never told about FPLib;
      // the port formats in the row alone make the difference.
      rows.push_back({"Div_fplib_in" + mode + "_" + n, [e, m, cr] { return new DMFloatDiv(e, m, cr, 0, SUBNORM_OFF); },
                      {fplib, fplib}, ieee, coreOptions(cr, false)});
      rows.push_back({"Div_fplib_out" + mode + "_" + n, [e, m, cr] { return new DMFloatDiv(e, m, cr, 0, SUBNORM_OFF); },
                      {ieee, ieee}, fplib, coreOptions(cr, false)});
      // One operand of each kind shows that the conversion is decided port by port and not once
      // for the whole unit.
      rows.push_back({"Div_fplib_both" + mode + "_" + n, [e, m, cr] { return new DMFloatDiv(e, m, cr, 0, SUBNORM_OFF); },
                      {ieee, fplib}, fplib, coreOptions(cr, false)});
      rows.push_back({"Recip_fplib_in" + mode + "_" + n, [e, m, cr] { return new DMFloatInverse(e, m, cr, SUBNORM_OFF); },
                      {fplib}, ieee, coreOptions(cr, false)});
      rows.push_back({"Recip_fplib_out" + mode + "_" + n, [e, m, cr] { return new DMFloatInverse(e, m, cr, SUBNORM_OFF); },
                      {ieee}, fplib, coreOptions(cr, false)});
    }
  }
  const Format dl = Format::fplib(11, 52);
  rows.push_back({"Div_fplib_PANR_11_52", [] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_OFF); }, {dl, dl}, dl,
                  coreOptions(false, false)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Ports, FPTablePorts, ::testing::ValuesIn(portRows()),
                         [](const ::testing::TestParamInfo<PortRow>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- table requests and architectures

// The class of a fraction width: the first of the bounds 10, 17, 23, 26,
// 35, 44 it does not exceed, else the last class.
int classOf(int wF) {
  // The result indexes the requests of a RequestRow, so the order must match theirs. A width on a
  // bound stays in its class and the next one moves on: 23 gives 2, 24 gives 3, and both 45 and 52
  // give 6.
  const int bounds[] = {10, 17, 23, 26, 35, 44};
  for (int k = 0; k < 6; ++k)
    if (wF <= bounds[k]) return k;
  return 6;
}

struct RequestRow {
  std::string name;
  std::size_t operands;
  // The factory takes the exponent and the fraction width, so one row can build its core at each
  // width the test visits.
  std::function<DecomposeMathFunc*(unsigned, unsigned)> core;
  bool correctRounding;
  // The request of each class (twice for the stacked root tables).
  std::vector<std::vector<TabGenParams>> requests;
};

void PrintTo(const RequestRow& r, std::ostream* os) { *os << r.name; }

class FPTableRequests : public ::testing::TestWithParam<RequestRow> {};

// At both sides of every class bound, the made model's table unit carries
// the request of the class, and the core keeps its promise there.
TEST_P(FPTableRequests, EveryClassBound) {
  const RequestRow& r = GetParam();
  // Each bound is paired with the width just above it, which catches a selector that uses < in
  // place of <=. The end 52 is the widest format the tables serve.
  for (int wF : {10, 11, 17, 18, 23, 24, 26, 27, 35, 36, 44, 45, 52}) {
    const int wE = wF <= 27 ? 8 : 11;
    const Format f = Format::ieee(wE, wF);
    const std::vector<Format> inputs(r.operands, f);
    CoreHarness harness([&] { return r.core(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); }, inputs, {f},
                        coreOptions(r.correctRounding, false));
    // At a width just above a bound the request is wider than the format: wF 11 must ask for the
    // record that starts with 17, not one made for 11.
    EXPECT_EQ(describe(madeTableRequests(harness.model())), describe(r.requests[static_cast<std::size_t>(classOf(wF))]))
        << r.name << " at wF " << wF;
    // Adding wF to the seed gives each width its own vectors while keeping them reproducible.
    const HarnessReport report = harness.run(seededVectors(inputs, 300, 51 + static_cast<unsigned long>(wF)));
    EXPECT_TRUE(report.passed()) << r.name << " at wF " << wF << ": " << report.describe();
  }
}

std::vector<RequestRow> requestRows() {
  using P = std::vector<TabGenParams>;
  // The root reads two tables in one unit, and both get the same parameters, so each class expects
  // the same record twice.
  auto twice = [](std::vector<TabGenParams> column) {
    std::vector<P> out;
    for (const TabGenParams& p : column) out.push_back({p, p});
    return out;
  };
  auto once = [](std::vector<TabGenParams> column) {
    std::vector<P> out;
    for (const TabGenParams& p : column) out.push_back({p});
    return out;
  };
  // The second number is the class bound plus a fixed margin, 2 here, as 23 gives 25. The
  // correctly rounding reciprocal and root share this column. A new class must be added to every
  // column and to classOf together.
  const std::vector<TabGenParams> ruleC{{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                        {35, 37, 3}, {44, 46, 4}, {52, 54, 5}};
  // The margins over the class bound are 4 for the correctly rounding divider and 3 for the
  // faithful one, and 2 and 1 for the reciprocal and the root. In the last class the divider also
  // stops at degree 4 where the others take 5.
  return {
      {"Div_CR", 2, [](unsigned e, unsigned f) { return new DMFloatDiv(e, f, true, 0, SUBNORM_OFF); }, true,
       once({{10, 14, 1}, {17, 21, 2}, {23, 27, 2}, {26, 30, 2}, {35, 39, 3}, {44, 48, 4}, {52, 56, 4}})},
      {"Div_Faithful", 2, [](unsigned e, unsigned f) { return new DMFloatDiv(e, f, false, 0, SUBNORM_OFF); }, false,
       once({{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2}, {35, 38, 3}, {44, 47, 4}, {52, 55, 4}})},
      {"Recip_CR", 1, [](unsigned e, unsigned f) { return new DMFloatInverse(e, f, true, SUBNORM_OFF); }, true, once(ruleC)},
      {"Recip_Faithful", 1, [](unsigned e, unsigned f) { return new DMFloatInverse(e, f, false, SUBNORM_OFF); }, false,
       once({{10, 11, 1}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2}, {35, 36, 3}, {44, 45, 4}, {52, 53, 5}})},
      {"Sqrt_CR", 1, [](unsigned e, unsigned f) { return new DMFloatSqrt(e, f, true); }, true, twice(ruleC)},
      {"Sqrt_Faithful", 1, [](unsigned e, unsigned f) { return new DMFloatSqrt(e, f, false); }, false,
       twice({{10, 11, 1}, {17, 18, 2}, {23, 24, 2}, {26, 27, 2}, {35, 36, 3}, {44, 45, 4}, {52, 53, 5}})},
  };
}

INSTANTIATE_TEST_SUITE_P(Selectors, FPTableRequests, ::testing::ValuesIn(requestRows()),
                         [](const ::testing::TestParamInfo<RequestRow>& info) { return testName(info.param.name); });

// The selectors themselves, beyond the classes: every width above 44 takes
// the last class, and the faithful column of the root is one free function.
TEST(FPTableRequestsDirect, SelectorsBeyondTheClasses) {
  // The selector itself refuses nothing, not even 1000. Widths above 52 are turned away later,
  // when the model is made, as the format tests below show.
  for (int w : {45, 52, 53, 64, 1000}) {
    EXPECT_EQ(DMFloatSqrt::getTableParams(w), (TabGenParams{52, 53, 5})) << w;
    EXPECT_EQ(nomora::sqrtFaithfulTableParams(w), DMFloatSqrt::getTableParams(w)) << w;
  }
  // Below the first bound there is no lower limit: zero and negative widths fall into the first
  // class as well.
  for (int w : {-5, 0, 1, 10}) EXPECT_EQ(DMFloatSqrt::getTableParams(w), (TabGenParams{10, 11, 1})) << w;
  DMFloatInverse inverse;
  for (int family : {-1, 0, 7, 10, 11, 12}) {
    inverse.m_deviceFamily = family;
    // The family matters only for widths 45 to 52. At 53 every family tried gets degree 5 again,
    // and at 44 the class below answers with its own degree 4.
    const int degree = family == 7 || family == 11 ? 4 : 5;
    EXPECT_EQ(inverse.getTableParams(45), (TabGenParams{52, 53, degree})) << family;
    EXPECT_EQ(inverse.getTableParams(52), (TabGenParams{52, 53, degree})) << family;
    EXPECT_EQ(inverse.getTableParams(53), (TabGenParams{52, 53, 5})) << family;
    EXPECT_EQ(inverse.getTableParams(44), (TabGenParams{44, 45, 4})) << family;
  }
}

// The faithful reciprocal of double precision asks the degree of the
// device family of its model: 4 for the families 11 (from the shipped
// device description) and 7 (set by a unit factory after the unit took the
// core), 5 for another family and without a device. Every choice is
// faithful.
TEST(FPTableRequestsDirect, FaithfulReciprocalDegreeFollowsTheFamily) {
  struct Case {
    std::string what;
    device::Device* device;
    int family;  // set on the core after the unit took it, -2 for none
    int degree;
  };
  device::Device* helvaneV = device::deviceFactory.GetDevice("Helvane V", "", "fast", "auto");
  device::Device* helvaneIV = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  ASSERT_NE(helvaneV, nullptr);
  ASSERT_NE(helvaneIV, nullptr);
  // The row named after family 11 means something only if the device description really carries
  // that number, so this is checked before the cases run.
  ASSERT_EQ(static_cast<int>(helvaneV->GetFamily()), 11);
  for (const Case& c : std::vector<Case>{{"family 11", helvaneV, -2, 4},
                                         {"family 10", helvaneIV, -2, 5},
                                         {"family 7 by a unit factory", nullptr, 7, 4},
                                         {"no device", nullptr, -2, 5}}) {
    HarnessOptions options = coreOptions(false, false);
    options.device = c.device;
    const int family = c.family;
    // This factory builds the whole unit and not just the core, because the case must reach the
    // core after the unit's constructor has had it. The family written last is then the one in
    // force when the model is made.
    CoreHarness harness(
        [family](CModel* model) {
          auto* core = new DMFloatInverse(11, 52, false, SUBNORM_OFF);
          auto* unit = new CMathFunc(model, "dut", core, true);
          if (family != -2) core->m_deviceFamily = family;
          return unit;
        },
        {kDouble}, {kDouble}, options);
    // The request of the made model is compared, not the selector's return value, so this also
    // shows that the family reaches the core in time.
    EXPECT_EQ(describe(madeTableRequests(harness.model())), describe({{52, 53, c.degree}})) << c.what;
    const HarnessReport report = harness.run(seededVectors({kDouble}, 2000, 53));
    EXPECT_TRUE(report.passed()) << c.what << ": " << report.describe();
  }
}

// The divider's architectures: version 1 outside double precision and
// version 2 without correct rounding throw their text through Make, and the
// model they leave is destroyed whole; any version other than 1 and 2 acts
// as 0; version 2 with correct rounding builds the correctly rounded one.
TEST(FPDivArchitecture, VersionsAndTheirRefusal) {
  // The two version 1 rows miss double precision in different ways: one is single, the other has
  // the right exponent width but one fraction bit too few. Version 2 is refused without correct
  // rounding in both formats.
  for (auto [version, cr, wE, wF] : std::vector<std::tuple<int, bool, int, int>>{
           {1, false, 8, 23}, {1, false, 11, 51}, {2, false, 8, 23}, {2, false, 11, 52}}) {
    // The count is taken before the inner block and compared after it. The block destroys the
    // half-made model first, so a net left behind by the throw would show as a difference.
    const std::size_t netsBefore = CNet::liveCount();
    {
      const Format f = Format::ieee(wE, wF);
      UnitModel m({f, f}, {f});
      m.add(new DMFloatDiv(static_cast<unsigned>(wE), static_cast<unsigned>(wF), cr, version, SUBNORM_OFF));
      try {
        m.model->Make();
        ADD_FAILURE() << "version " << version << ": Make returned";
      } catch (const char* text) {
        EXPECT_STREQ(text, "Invalid choice of flags for the divider architecture");
      }
    }
    EXPECT_EQ(CNet::liveCount(), netsBefore) << "version " << version;
  }
  for (int version : {-1, 0, 3, 17}) {
    CoreHarness harness([version] { return new DMFloatDiv(8, 23, false, version, SUBNORM_OFF); }, {kSingle, kSingle},
                        {kSingle}, coreOptions(false, false));
    // {23, 26, 2} is the faithful request that version 0 makes for this width, so the odd version
    // numbers are shown to build the same tables.
    EXPECT_EQ(describe(madeTableRequests(harness.model())), describe({{23, 26, 2}})) << version;
  }
  CoreHarness v2([] { return new DMFloatDiv(8, 23, true, 2, SUBNORM_OFF); }, {kSingle, kSingle}, {kSingle},
                 coreOptions(true, false));
  EXPECT_EQ(describe(madeTableRequests(v2.model())), describe({{23, 27, 2}}));
  EXPECT_TRUE(v2.run(seededVectors({kSingle, kSingle}, 2000, 57)).passed());
  CoreHarness panr([] { return new DMFloatDiv(11, 52, false, 1, SUBNORM_OFF); }, {kDouble, kDouble}, {kDouble},
                   coreOptions(false, false));
  // Version 1 asks for a much smaller table than the {52, 55, 4} of version 0 at the same format,
  // which is how the test tells that the other architecture was really built.
  EXPECT_EQ(describe(madeTableRequests(panr.model())), describe({{28, 29, 2}}));
}

// A divider whose kernel gets the options of the test instead of its
// wrapper's.
class DivWithOptions : public DMFloatDiv {
public:
  DivWithOptions(unsigned wE, unsigned wF, bool cr, int version, std::vector<vorsk::FunctionGenerationOptionKey> keys)
      : DMFloatDiv(wE, wF, cr, version, SUBNORM_OFF), m_keys(std::move(keys)) {}
  // The options of the wrapper are dropped on purpose, and a new set made from m_keys is passed on
  // to the base class.
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions&) override {
    // The option set holds plain pointers, so this vector owns the objects and keeps them alive
    // until the kernel returns. Growing the vector moves the owning pointers but not the options
    // themselves, so the addresses already handed over stay valid.
    std::vector<std::unique_ptr<vorsk::FunctionGenerationOption>> owned;
    vorsk::FunctionGenerationOptions options;
    for (vorsk::FunctionGenerationOptionKey key : m_keys) {
      owned.push_back(std::make_unique<vorsk::FunctionGenerationOption>(key));
      options.mOptions.push_back(owned.back().get());
    }
    DMFloatDiv::decomposeKernel(os, is, enable, options);
  }

private:
  std::vector<vorsk::FunctionGenerationOptionKey> m_keys;
};

// Options 0 and 7 refresh the kernel's flags: a kernel given options that
// contradict its constructor follows the options.
TEST(FPDivArchitecture, OptionsRefreshTheKernelsFlags) {
  struct Case {
    std::string what;
    // cr and version go to the constructor, while request, correctRounding and panr are what is
    // expected once the keys have been applied.
    bool cr;
    int version;
    std::vector<vorsk::FunctionGenerationOptionKey> keys;
    Format format;
    TabGenParams request;
    bool correctRounding, panr;
  };
  // The third case sets both flags in single precision, where version 1 alone would be refused.
  // Correct rounding takes precedence: the request is the {23, 27, 2} of the correctly rounding
  // divider, although m_algoPANR is true as well.
  const std::vector<Case> cases{
      {"faithful core told to round correctly", false, 0, {vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING}, kSingle, {23, 27, 2}, true, false},
      {"correctly rounding core told nothing", true, 0, {}, kSingle, {23, 26, 2}, false, false},
      {"version 1 told to round correctly", false, 1, {vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING, vorsk::FUNC_GEN_OPT_DIV_PANR},
       kSingle, {23, 27, 2}, true, true},
      {"version 2 told PA+NR", true, 2, {vorsk::FUNC_GEN_OPT_DIV_PANR}, kDouble, {28, 29, 2}, false, true},
  };
  for (const Case& c : cases) {
    // The harness calls the factory while it is being constructed, which fills this pointer. It is
    // read only while the harness exists.
    DivWithOptions* core = nullptr;
    const unsigned wE = static_cast<unsigned>(c.format.wE), wF = static_cast<unsigned>(c.format.wF);
    // The harness judges by c.correctRounding, the promise after the options, and not by the
    // constructor's c.cr. Otherwise the second case would hold a faithful result to correct
    // rounding.
    CoreHarness harness(
        [&] {
          core = new DivWithOptions(wE, wF, c.cr, c.version, c.keys);
          return core;
        },
        {c.format, c.format}, {c.format}, coreOptions(c.correctRounding, false));
    EXPECT_EQ(core->m_correctRounding, c.correctRounding) << c.what;
    EXPECT_EQ(core->m_algoPANR, c.panr) << c.what;
    EXPECT_EQ(describe(madeTableRequests(harness.model())), describe({c.request})) << c.what;
    const HarnessReport report = harness.run(seededVectors({c.format, c.format}, 1000, 59));
    EXPECT_TRUE(report.passed()) << c.what << ": " << report.describe();
  }
}

// ---------------------------------------------------------------- formats the tables cannot serve

struct TableFormatRow {
  // The name is more than a label: the test looks for "_CR" in it to choose the rounding promise,
  // and takes the part before the first underscore as the class name in the expected message.
  std::string name;
  std::function<DecomposeMathFunc*(unsigned, unsigned)> core;
  std::size_t operands;
  int wE, wF;
  // The condition text, empty when the format is served.
  std::string condition;
};

void PrintTo(const TableFormatRow& r, std::ostream* os) { *os << r.name; }

class FPTableFormats : public ::testing::TestWithParam<TableFormatRow> {};

// A served format makes and keeps the core's promise over every encoding
// (or seeded vectors); an unservable one ends with NOMORA_FORMAT_UNSUPPORTED
// and its model is destroyed whole.
TEST_P(FPTableFormats, ServedOrRefused) {
  const TableFormatRow& r = GetParam();
  const Format f = Format::ieee(r.wE, r.wF);
  const std::vector<Format> inputs(r.operands, f);
  const unsigned wE = static_cast<unsigned>(r.wE), wF = static_cast<unsigned>(r.wF);
  if (r.condition.empty()) {
    const bool cr = r.name.find("_CR") != std::string::npos;
    CoreHarness harness([&] { return r.core(wE, wF); }, inputs, {f}, coreOptions(cr, false));
    // Formats whose operands have at most 16 bits together are tried exhaustively, which caps the
    // run at 65536 vectors. A single (5, 4) operand has 10 bits and gives 1024 patterns, whereas
    // two of them have 20 bits and fall back to seeded vectors.
    const Vectors vectors = f.width() * static_cast<int>(r.operands) <= 16 ? (r.operands == 1 ? single(everyEncoding(r.wE, r.wF))
                                                                                              : pairs(everyEncoding(r.wE, r.wF), everyEncoding(r.wE, r.wF)))
                                                                            : seededVectors(inputs, 2000, 61);
    const HarnessReport report = harness.run(vectors);
    EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
    return;
  }
  const std::size_t netsBefore = CNet::liveCount();
  {
    UnitModel m(inputs, {f});
    m.add(r.core(wE, wF));
    try {
      m.model->Make();
      ADD_FAILURE() << r.name << ": Make returned";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      // The text is rebuilt from the row: "DMFloatDiv_CR_wF53" is cut to "DMFloatDiv", followed by
      // the widths and the row's condition.
      EXPECT_EQ(e.getMessage(), "The function core " + r.name.substr(0, r.name.find('_')) +
                                    " cannot be built for the format (wE=" + std::to_string(r.wE) + ", wF=" +
                                    std::to_string(r.wF) + "): " + r.condition + ".");
    }
  }
  EXPECT_EQ(CNet::liveCount(), netsBefore) << r.name;
}

// The address bits of the narrowest record a core requests.
int addressBits(TabGenParams params, const std::vector<std::string>& files) {
  // The count comes from the table generator itself, with the same parameters for each file, so
  // the limits tested below follow the tables if these change. The number of intervals fixes how
  // many address bits are needed to select one.
  DMFxPTableGenerator generator(false, std::vector<TabGenParams>(files.size(), params), files);
  return static_cast<int>(simulation::bitsForAddr(generator.getIntervals()));
}

std::vector<TableFormatRow> tableFormatRows() {
  const std::string above52 = "the fraction width 53 is above 52, the widest the coefficient tables are made for";
  auto tableText = [](int address, int fraction) {
    return "the coefficient table reads " + std::to_string(address) + " address bits of " + std::to_string(fraction) +
           " fraction bits";
  };
  struct Core {
    std::string name;
    std::function<DecomposeMathFunc*(unsigned, unsigned)> make;
    std::size_t operands;
    // The address bits read from the fraction in the narrowest class.
    int fractionAddressBits;
  };
  const std::vector<std::string> inverseFile{"inverse.cache"};
  const std::vector<std::string> rootFiles{"sqrt1pxo2.cache", "sqrt2p2xo2.cache"};
  // The parameters are those of the narrowest class, since the lower limit is met there. For the
  // root one bit is subtracted, because one of its address bits does not come from the fraction.
  const std::vector<Core> cores{
      {"DMFloatDiv_CR", [](unsigned e, unsigned f) { return new DMFloatDiv(e, f, true, 0, SUBNORM_OFF); }, 2,
       addressBits({10, 14, 1}, inverseFile)},
      {"DMFloatDiv_Faithful", [](unsigned e, unsigned f) { return new DMFloatDiv(e, f, false, 0, SUBNORM_OFF); }, 2,
       addressBits({10, 13, 1}, inverseFile)},
      {"DMFloatInverse_CR", [](unsigned e, unsigned f) { return new DMFloatInverse(e, f, true, SUBNORM_OFF); }, 1,
       addressBits({10, 12, 1}, inverseFile)},
      {"DMFloatInverse_Faithful", [](unsigned e, unsigned f) { return new DMFloatInverse(e, f, false, SUBNORM_OFF); },
       1, addressBits({10, 11, 1}, inverseFile)},
      {"DMFloatSqrt_CR", [](unsigned e, unsigned f) { return new DMFloatSqrt(e, f, true); }, 1,
       addressBits({10, 12, 1}, rootFiles) - 1},
      {"DMFloatSqrt_Faithful", [](unsigned e, unsigned f) { return new DMFloatSqrt(e, f, false); }, 1,
       addressBits({10, 11, 1}, rootFiles) - 1},
  };
  std::vector<TableFormatRow> rows;
  for (const Core& c : cores) {
    // Each core gets four rows that stand on both sides of its two limits: 52 is served and 53
    // refused, a fraction as wide as the table address is served and one bit less refused. With 4
    // address bits, (5, 4) would be made, and (5, 3) would end with "4 address bits of 3 fraction
    // bits".
    rows.push_back({c.name + "_wF52", c.make, c.operands, 11, 52, ""});
    rows.push_back({c.name + "_wF53", c.make, c.operands, 11, 53, above52});
    const int a = c.fractionAddressBits;
    rows.push_back({c.name + "_narrowest", c.make, c.operands, 5, a, ""});
    rows.push_back({c.name + "_below_narrowest", c.make, c.operands, 5, a - 1, tableText(a, a - 1)});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Cores, FPTableFormats, ::testing::ValuesIn(tableFormatRows()),
                         [](const ::testing::TestParamInfo<TableFormatRow>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- defaults and VHDL

// The square root built without arguments is a correctly rounded
// single-precision core.
TEST(FPTableDefaults, SquareRootWithoutArguments) {
  CoreHarness harness([] { return new DMFloatSqrt(); }, {kSingle}, {kSingle}, coreOptions(true, false));
  // {23, 25, 2} is the correctly rounding request for this width; a faithful default would ask for
  // {23, 24, 2}. The record appears twice for the two root tables.
  EXPECT_EQ(describe(madeTableRequests(harness.model())), describe({{23, 25, 2}, {23, 25, 2}}));
  const HarnessReport report = harness.run(seededVectors({kSingle}, 5000, 67));
  EXPECT_TRUE(report.passed()) << report.describe();
}

class FPTableGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(FPTableGhdl, BenchPasses) { checkGhdlRow(GetParam(), 71); }

// The three benches spread the options over the cores: correct rounding with subnormals, double
// precision, and a faithful core with an FPLib output. The names are used as they stand, without
// testName, so they may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cores, FPTableGhdl,
    ::testing::Values(GhdlRow{"Div_CR_subnormals_8_23", [] { return new DMFloatDiv(8, 23, true, 0, SUBNORM_ON); },
                              {kSingle, kSingle}, kSingle, coreOptions(true, true)},
                      GhdlRow{"Sqrt_CR_11_52", [] { return new DMFloatSqrt(11, 52, true); }, {kDouble}, kDouble,
                              coreOptions(true, false)},
                      GhdlRow{"Recip_Faithful_fplib_out_5_10",
                              [] { return new DMFloatInverse(5, 10, false, SUBNORM_OFF); }, {kHalf},
                              Format::fplib(5, 10), coreOptions(false, false)}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return info.param.name; });

} // namespace
