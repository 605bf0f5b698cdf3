// The FPC codec over every FPC-IEEE and FPC pattern of the origin (4, 3)
// with headroom 0 to 3, every code included: decoding agrees with the
// test's own reading on rationals, encoding a decoded value gives it back,
// and encoding gives back every pattern in the casts' form.

#include <gtest/gtest.h>

#include <string>

#include <gmpxx.h>
#include <mpfr.h>

#include "nomora/fused/fpc_format.h"

namespace {

using nomora::FPCClass;
using nomora::FPCLayout;

struct LayoutRow {
  std::string name;
  FPCLayout layout;
};

void PrintTo(const LayoutRow& r, std::ostream* os) { *os << r.name; }

// The test's own reading of a regular pattern, on rationals, straight from
// the format's definition.
mpq_class rationalValue(const FPCLayout& l, unsigned long bits) {
  const unsigned long mantissa = bits & ((1ul << l.mantissaWidth) - 1);
  long exponent = static_cast<long>((bits >> l.mantissaWidth) & ((1ul << l.exponentWidth) - 1));
  if (exponent >= (1l << (l.exponentWidth - 1))) exponent -= 1l << l.exponentWidth;
  const bool negative = (bits >> (l.mantissaWidth + l.exponentWidth)) & 1ul;
  const long bias = (1l << (l.exponentWidth - 3)) - 1;
  mpq_class m = l.explicitOne ? mpq_class(mantissa)
                              : mpq_class(mantissa) + mpq_class(mpz_class(1) << l.mantissaWidth);
  const long fractionBits = l.explicitOne ? l.mantissaWidth - l.headroom - 1 : l.mantissaWidth;
  const long scale = exponent - bias - fractionBits;
  mpz_class power = mpz_class(1) << static_cast<unsigned long>(scale < 0 ? -scale : scale);
  mpq_class v = scale < 0 ? mpq_class(m / power) : mpq_class(m * power);
  v.canonicalize();
  return negative ? mpq_class(-v) : v;
}

mpq_class rationalOf(mpfr_srcptr x) {
  if (mpfr_zero_p(x)) return 0;
  mpz_class m;
  const mpfr_exp_t e = mpfr_get_z_2exp(m.get_mpz_t(), x);
  mpq_class v(m);
  if (e >= 0)
    v *= mpq_class(mpz_class(1) << static_cast<unsigned long>(e));
  else
    v /= mpq_class(mpz_class(1) << static_cast<unsigned long>(-e));
  v.canonicalize();
  return v;
}

class FPCCodec : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(FPCCodec, EveryPatternAndCode) {
  const FPCLayout l = GetParam().layout;
  const unsigned long patterns = 1ul << l.width();
  mpfr_t value, again;
  mpfr_init2(value, 2);
  mpfr_init2(again, 2);
  for (unsigned code = 0; code < 8; ++code)
    for (unsigned long bits = 0; bits < patterns; ++bits) {
      const mpz_class word(bits);
      const FPCClass c = nomora::decodeFPC(l, word, code, value);
      const bool negative = ((bits >> (l.width() - 1)) & 1ul) != 0;
      const std::string where = GetParam().name + " bits " + std::to_string(bits) + " code " + std::to_string(code);
      switch (code) {
      case 0: {
        ASSERT_EQ(c, FPCClass::Regular) << where;
        const mpq_class expected = rationalValue(l, bits);
        ASSERT_TRUE(mpfr_number_p(value)) << where;
        ASSERT_EQ(rationalOf(value), expected) << where;
        if (expected == 0) {
          ASSERT_EQ(mpfr_signbit(value) != 0, negative) << where;
        }
        break;
      }
      case 1:
        ASSERT_EQ(c, FPCClass::NaN) << where;
        ASSERT_TRUE(mpfr_nan_p(value)) << where;
        break;
      case 4:
        ASSERT_EQ(c, FPCClass::Infinity) << where;
        ASSERT_TRUE(mpfr_inf_p(value)) << where;
        ASSERT_EQ(mpfr_signbit(value) != 0, negative) << where;
        break;
      default:
        // The zero bit, or two or more bits: a zero of the number's sign.
        ASSERT_EQ(c, FPCClass::Zero) << where;
        ASSERT_TRUE(mpfr_zero_p(value)) << where;
        ASSERT_EQ(mpfr_signbit(value) != 0, negative) << where;
        break;
      }
      // Encoding the decoded value gives it back (a regular FPC-IEEE number
      // is never zero; NaN keeps no sign in MPFR).
      const auto encoded = nomora::encodeFPC(l, value, c);
      ASSERT_TRUE(encoded.has_value()) << where;
      EXPECT_EQ(encoded->code, nomora::fpcCodeOfClass(c)) << where;
      const FPCClass back = nomora::decodeFPC(l, encoded->bits, encoded->code, again);
      ASSERT_EQ(back, c) << where;
      if (c == FPCClass::NaN) {
        EXPECT_TRUE(mpfr_nan_p(again)) << where;
      } else {
        EXPECT_TRUE(mpfr_equal_p(again, value)) << where;
        EXPECT_EQ(mpfr_signbit(again), mpfr_signbit(value)) << where;
      }
    }
  mpfr_clear(value);
  mpfr_clear(again);
}

// Every pattern the cast from IEEE gives at the origin (4, 3), NaN with the
// canonical fraction 1 and subnormals aside (they take the zero code and
// keep their fraction), is what encoding its value and class gives.
TEST_P(FPCCodec, CastsFormPatterns) {
  const FPCLayout l = GetParam().layout;
  const int wEi = l.originExponentWidth();
  const int wFi = l.originFractionWidth();
  ASSERT_EQ(wEi, 4);
  ASSERT_EQ(wFi, 3);
  mpfr_t value;
  mpfr_init2(value, 8);
  int checked = 0;
  for (unsigned long ieee = 0; ieee < (1ul << (1 + wEi + wFi)); ++ieee) {
    const unsigned long fraction = ieee & ((1ul << wFi) - 1);
    const unsigned long exponent = (ieee >> wFi) & ((1ul << wEi) - 1);
    const bool negative = (ieee >> (wEi + wFi)) & 1ul;
    const unsigned long allOnes = (1ul << wEi) - 1;
    FPCClass c = FPCClass::Regular;
    if (exponent == 0 && fraction == 0) c = FPCClass::Zero;
    if (exponent == 0 && fraction != 0) continue;
    if (exponent == allOnes) c = fraction == 0 ? FPCClass::Infinity : FPCClass::NaN;
    if (c == FPCClass::NaN && fraction != 1) continue;
    // The cast's form: the exponent widened by two zero bits, the mantissa
    // [d zeros][1][fraction][d zeros] (FPC) or the fraction (FPC-IEEE).
    unsigned long mantissa = fraction;
    if (l.explicitOne) mantissa = (((1ul << wFi) | fraction) << l.headroom);
    const unsigned long bits =
        ((negative ? 1ul : 0ul) << (l.exponentWidth + l.mantissaWidth)) | (exponent << l.mantissaWidth) | mantissa;
    // The value of the IEEE number.
    if (c == FPCClass::Regular) {
      mpfr_set_ui(value, (1ul << wFi) | fraction, MPFR_RNDN);
      mpfr_mul_2si(value, value, static_cast<long>(exponent) - 7 - wFi, MPFR_RNDN);
      if (negative) mpfr_neg(value, value, MPFR_RNDN);
    } else if (c == FPCClass::Zero) {
      mpfr_set_zero(value, negative ? -1 : 1);
    } else if (c == FPCClass::Infinity) {
      mpfr_set_inf(value, negative ? -1 : 1);
    } else {
      mpfr_set_nan(value);
      mpfr_setsign(value, value, negative, MPFR_RNDN);
    }
    const auto encoded = nomora::encodeFPC(l, value, c);
    ASSERT_TRUE(encoded.has_value()) << ieee;
    EXPECT_EQ(encoded->bits, mpz_class(bits)) << GetParam().name << " IEEE pattern " << ieee;
    EXPECT_EQ(encoded->code, nomora::fpcCodeOfClass(c)) << ieee;
    ++checked;
  }
  mpfr_clear(value);
  EXPECT_EQ(checked, 2 * (14 * 8 + 1 + 1 + 1));
}

// A regular value with more significant bits than the field holds, or an
// exponent beyond it, has no encoding; an FPC-IEEE regular zero neither.
TEST(FPCCodecRefusals, ValuesWithoutAnEncoding) {
  mpfr_t v;
  mpfr_init2(v, 64);
  const FPCLayout ieee = FPCLayout::fpcIEEE(4, 3);
  const FPCLayout fpc = FPCLayout::fpc(4, 3, 1);
  mpfr_set_d(v, 1.0625, MPFR_RNDN);  // 5 significant bits
  EXPECT_FALSE(nomora::encodeFPC(ieee, v, FPCClass::Regular).has_value());
  EXPECT_TRUE(nomora::encodeFPC(fpc, v, FPCClass::Regular).has_value());
  mpfr_set_d(v, 1.03125, MPFR_RNDN);  // 6 significant bits: the FPC field (W = 6) still holds them
  EXPECT_TRUE(nomora::encodeFPC(fpc, v, FPCClass::Regular).has_value());
  mpfr_set_d(v, 1.015625, MPFR_RNDN);  // 7 significant bits
  EXPECT_FALSE(nomora::encodeFPC(fpc, v, FPCClass::Regular).has_value());
  mpfr_set_ui_2exp(v, 1, 40, MPFR_RNDN);  // exponent field 47 > 31
  EXPECT_FALSE(nomora::encodeFPC(ieee, v, FPCClass::Regular).has_value());
  mpfr_set_ui_2exp(v, 1, 24, MPFR_RNDN);  // exponent field 31: the largest
  const auto top = nomora::encodeFPC(ieee, v, FPCClass::Regular);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->bits, mpz_class(31ul << 3));
  mpfr_set_ui_2exp(v, 1, -39, MPFR_RNDN);  // exponent field -32: the smallest
  const auto bottom = nomora::encodeFPC(ieee, v, FPCClass::Regular);
  ASSERT_TRUE(bottom.has_value());
  EXPECT_EQ(bottom->bits, mpz_class(32ul << 3));
  mpfr_set_zero(v, 1);
  EXPECT_FALSE(nomora::encodeFPC(ieee, v, FPCClass::Regular).has_value());
  mpfr_set_inf(v, 1);
  EXPECT_FALSE(nomora::encodeFPC(fpc, v, FPCClass::Regular).has_value());
  mpfr_clear(v);
}

INSTANTIATE_TEST_SUITE_P(Origin43, FPCCodec,
                         ::testing::Values(LayoutRow{"FPCIEEE", FPCLayout::fpcIEEE(4, 3)},
                                           LayoutRow{"FPCHeadroom0", FPCLayout::fpc(4, 3, 0)},
                                           LayoutRow{"FPCHeadroom1", FPCLayout::fpc(4, 3, 1)},
                                           LayoutRow{"FPCHeadroom2", FPCLayout::fpc(4, 3, 2)},
                                           LayoutRow{"FPCHeadroom3", FPCLayout::fpc(4, 3, 3)}),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) { return info.param.name; });

} // namespace
