// The front ends' utilities against exact arithmetic: best data types,
// rounding and saturating conversions, read/write modes, path names and
// generation runs.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include <gmpxx.h>

#include "frontend_support.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "simulation/port_values.h"

namespace frontend_utils_test {

// The exact rational of a double.
mpq_class exactOf(double d) {
  mpq_class q;
  // Every finite double is an integer times a power of two, so mpq_set_d converts it without
  // rounding. Infinities and NaN have no rational value, so callers must sort them out before
  // calling.
  mpq_set_d(q.get_mpq_t(), d);
  return q;
}

// Whether V * 2^-F equals the value with V an integer of the format.
bool holds(const mpq_class& value, int width, int fraction, bool isSigned) {
  mpq_class scaled = value;
  // The shift count is unsigned, so the fraction must not be negative here; callers that try one
  // fraction bit less first check that the fraction is above 0.
  mpq_mul_2exp(scaled.get_mpq_t(), scaled.get_mpq_t(), static_cast<mp_bitcnt_t>(fraction));
  // The rational stays in lowest terms, so a denominator of 1 means that the scaled value is an
  // integer. For example, 0.75 at fraction 1 is 3/2 and fails, while at fraction 2 it is 3 and
  // goes on to the range check.
  if (scaled.get_den() != 1) return false;
  const mpz_class v = scaled.get_num();
  // This has to come before the shift below: a signed width of 0 would turn into the shift count
  // -1, which is a huge number once unsigned.
  if (width < 1) return false;
  mpz_class low = 0, high = 1;
  mpz_mul_2exp(high.get_mpz_t(), high.get_mpz_t(), static_cast<mp_bitcnt_t>(isSigned ? width - 1 : width));
  // Two's complement range: width 3 signed accepts -4 to 3, width 3 unsigned accepts 0 to 7.
  if (isSigned) low = -high;
  return v >= low && v < high;
}

using frontend::errorOf;

TEST(MqxBestDataType, SmallestExactFormatByReconstruction) {
  // The values on either side of a power of two pin the width: 255 takes 8 bits and 256 takes 9,
  // while -256 still fits 9 signed bits and -257 needs 10. The extremes of the double range force
  // very large widths or fractions.
  const double values[] = {0.0,    1.0,   5.0,   -1.0,    -4.0,   0.75,   -0.75, 0.1,       3.0e-5,
                           1e-300, 255.0, 256.0, -256.0,  -257.0, 0.5,    -0.5,  DBL_MAX,   -DBL_MAX,
                           DBL_MIN, 4.9e-324, 1234567.890625, -3.0 / 1024.0};
  for (double d : values) {
    int w = 0, f = 0;
    bool s = false;
    determineBestDataType(d, w, f, s);
    const mpq_class q = exactOf(d);
    SCOPED_TRACE(testing::Message() << d << " gave (" << w << ", " << f << ", " << s << ")");
    // The sign follows the value alone: zero and positive values must come back unsigned, so they
    // spend no bit on a sign.
    EXPECT_EQ(s, q < 0);
    EXPECT_TRUE(holds(q, w, f, s));
    // One bit less of width, or of fraction, does not hold it.
    if (w > 1) {
      EXPECT_FALSE(holds(q, w - 1, f, s));
    }
    if (f > 0) {
      EXPECT_FALSE(holds(q, w, f - 1, s));
    }
    EXPECT_GE(f, 0);
  }
  // Named cases.
  struct Named {
    double value;
    int w, f;
    bool s;
  };
  // The 0.1 case follows from its double: the 53-bit significand ends in one zero bit, which
  // leaves an odd 52-bit integer times 2^-55. The -1 case needs just one bit, since one signed bit
  // covers -1 to 0.
  for (const Named& n : {Named{5, 3, 0, false}, Named{-1, 1, 0, true}, Named{-4, 3, 0, true},
                         Named{0.75, 2, 2, false}, Named{-0.75, 3, 2, true}, Named{0, 1, 0, false},
                         Named{0.1, 52, 55, false}}) {
    int w = 0, f = 0;
    bool s = true;
    determineBestDataType(n.value, w, f, s);
    EXPECT_EQ(w, n.w) << n.value;
    EXPECT_EQ(f, n.f) << n.value;
    EXPECT_EQ(s, n.s) << n.value;
  }
  // A NaN counts as 0; an infinity is a keyed error for the user.
  int w = 9, f = 9;
  // The three outputs start at values that differ from the expected ones, so a call that returned
  // without writing them would fail the checks.
  bool s = true;
  determineBestDataType(std::nan(""), w, f, s);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(f, 0);
  EXPECT_FALSE(s);
  for (double inf : {HUGE_VAL, -HUGE_VAL}) {
    const std::string error = errorOf([&] { determineBestDataType(inf, w, f, s); });
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the key.
    EXPECT_EQ(error.rfind("MQX_VALUE_NOT_FINITE: ", 0), 0u) << error;
    EXPECT_NE(error.find("determineBestDataType"), std::string::npos) << error;
  }
}

TEST(MqxBestDataType, ArrayAndComplexFormsAgreeWithTheElements) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_int_distribution<long> mantissa(-(1L << 20), 1L << 20);
  for (int round = 0; round < 40; ++round) {
    std::vector<double> real, imag;
    const int count = 1 + round % 6;
    for (int i = 0; i < count; ++i) {
      // The mantissa has at most 21 bits and the exponent stays within 40 either way, so ldexp is
      // exact and the element is precisely the intended value.
      real.push_back(std::ldexp(static_cast<double>(mantissa(random)), exponent(random)));
      imag.push_back(std::ldexp(static_cast<double>(mantissa(random)), exponent(random)));
    }
    // Every fifth round puts a NaN among the elements; it must count as 0 and not disturb the
    // format that the others need.
    if (round % 5 == 0) real[0] = std::nan("");
    // The reference: the largest fraction, signed when any is negative, the
    // largest width of the integers at that fraction.
    auto reference = [](const std::vector<double>& values, int& w, int& f, bool& s) {
      f = 0;
      s = false;
      for (double v : values) {
        int ew, ef;
        bool es;
        determineBestDataType(v, ew, ef, es);
        f = std::max(f, ef);
        s = s || es;
      }
      // Widths need a second pass because they depend on the final fraction and sign. For {5,
      // 0.75} the elements alone take (3, 0) and (2, 2), but at fraction 2 the 5 becomes 20 and
      // needs 5 bits, so the array takes (5, 2).
      w = 1;
      for (double v : values) {
        const mpq_class q = std::isnan(v) ? mpq_class(0) : exactOf(v);
        // The search needs no upper limit: the common fraction is at least the element's own, so
        // the scaled value is an integer and some width holds it.
        for (int width = 1;; ++width)
          if (holds(q, width, f, s)) {
            w = std::max(w, width);
            break;
          }
      }
    };
    int w, f, rw, rf;
    bool s, rs;
    determineBestDataTypeForArray(real.data(), real.size(), w, f, s);
    reference(real, rw, rf, rs);
    EXPECT_EQ(std::tie(w, f, s), std::tie(rw, rf, rs)) << "array of round " << round;
    determineBestDataTypeForVectorComplex(real.data(), imag.data(), real.size(), w, f, s);
    // The complex form must give one format for both parts, the same as for a single array of all
    // real and imaginary values.
    std::vector<double> both = real;
    both.insert(both.end(), imag.begin(), imag.end());
    reference(both, rw, rf, rs);
    EXPECT_EQ(std::tie(w, f, s), std::tie(rw, rf, rs)) << "complex of round " << round;
    determineBestDataTypeForVectorComplex(real.data(), nullptr, real.size(), w, f, s);
    reference(real, rw, rf, rs);
    EXPECT_EQ(std::tie(w, f, s), std::tie(rw, rf, rs)) << "real parts only of round " << round;
  }
  // An unsigned element in a signed array needs its sign bit.
  const double mixed[] = {3.0, -1.0};
  int w, f;
  bool s;
  determineBestDataTypeForArray(mixed, 2, w, f, s);
  EXPECT_EQ(std::tie(w, f, s), std::make_tuple(3, 0, true));
  // An empty array takes the format of 0, and the null pointer is allowed because the count is 0.
  determineBestDataTypeForArray(nullptr, 0, w, f, s);
  EXPECT_EQ(std::tie(w, f, s), std::make_tuple(1, 0, false));
  const double withInfinity[] = {1.0, HUGE_VAL};
  EXPECT_EQ(errorOf([&] { determineBestDataTypeForArray(withInfinity, 2, w, f, s); }).rfind("MQX_VALUE_NOT_FINITE", 0),
            0u);
  // Here the real part is 1.0 and the infinity is the imaginary part, so both parts have to be
  // checked for it.
  EXPECT_EQ(errorOf([&] {
              determineBestDataTypeForVectorComplex(withInfinity, withInfinity + 1, 1, w, f, s);
            }).rfind("MQX_VALUE_NOT_FINITE", 0),
            0u);
}

// The exact reference of the saturating conversions.
mpz_class clampRef(const mpz_class& v, int width, bool isSigned, bool& clamped) {
  clamped = false;
  // A format without bits holds only 0, so any other value counts as clamped. Returning here also
  // keeps a negative shift count from the code below.
  if (width <= 0) {
    clamped = v != 0;
    return 0;
  }
  mpz_class top = 1;
  // The power is one past the largest value: 128 for 8 signed bits, giving -128 to 127, and 256
  // for 8 unsigned bits, giving 0 to 255.
  mpz_mul_2exp(top.get_mpz_t(), top.get_mpz_t(), static_cast<mp_bitcnt_t>(isSigned ? width - 1 : width));
  const mpz_class low = isSigned ? mpz_class(-top) : mpz_class(0);
  const mpz_class high = top - 1;
  if (v < low) {
    clamped = true;
    return low;
  }
  if (v > high) {
    clamped = true;
    return high;
  }
  return v;
}

mpz_class roundAwayRef(const mpq_class& q) {
  // Nearest integer, ties away from zero.
  mpq_class magnitude = abs(q) + mpq_class(1, 2);
  mpz_class r;
  // Flooring works on the magnitude so that both signs round alike: -2.5 gives 2.5 + 0.5 = 3 and
  // then -3. Adding a half to the signed value and flooring would give -2.
  mpz_fdiv_q(r.get_mpz_t(), magnitude.get_num_mpz_t(), magnitude.get_den_mpz_t());
  return q < 0 ? mpz_class(-r) : r;
}

TEST(MqxRoundSat, DoublesAgainstExactRationals) {
  // Named cases of the conversion.
  struct Named {
    double d;
    int w, f;
    bool s;
    long expected;
    bool clamped;
  };
  // Rounding comes before the range check. With one signed bit, 1.5 rounds to 2 and is clamped to
  // 0, the top of the range -1 to 0; 0.3 at fraction 4 is 4.8 and becomes 5.
  for (const Named& n : {Named{2.5, 8, 0, true, 3, false}, Named{-2.5, 8, 0, true, -3, false},
                         Named{0.3, 8, 4, true, 5, false}, Named{1000, 8, 0, true, 127, true},
                         Named{-1, 8, 0, false, 0, true}, Named{-1000, 8, 0, true, -128, true},
                         Named{0.5, 1, 0, false, 1, false}, Named{-0.5, 1, 0, true, -1, false},
                         Named{1.5, 1, 0, true, 0, true}, Named{3.0, 0, 0, true, 0, true}}) {
    simulation::WideTypedFormat value;
    // Starting as a double port makes the last check of the loop meaningful: the conversion itself
    // has to switch the type to fixed.
    value.setSimPortType(simulation::SPT_DOUBLE);
    const bool clamped = roundSatDoubleToWideTypedFormat(value, n.d, n.w, n.f, n.s);
    EXPECT_EQ(mpz_get_si(value.m_value), n.expected) << n.d << " (" << n.w << ", " << n.f << ", " << n.s << ")";
    EXPECT_EQ(clamped, n.clamped) << n.d;
    EXPECT_EQ(value.getSimPortType(), simulation::SPT_FIXED);
  }
  // Ties of both signs, widths 1 to 130, fractions -4 to 70, edges.
  std::mt19937_64 random(11);
  std::uniform_int_distribution<long> mantissa(-(1L << 53) + 1, (1L << 53) - 1);
  std::uniform_int_distribution<int> exponent(-80, 80);
  for (int width : {1, 2, 7, 8, 31, 32, 33, 63, 64, 65, 100, 130})
    for (int fraction : {-4, -1, 0, 1, 4, 17, 52, 70})
      for (bool isSigned : {false, true})
        for (int k = 0; k < 12; ++k) {
          double d;
          if (k < 4) {
            // An exact tie at this fraction: (m + 1/2) * 2^-fraction.
            const long m = static_cast<long>(mantissa(random) >> 30) * (k % 2 ? -1 : 1);
            // The shift by 30 leaves m about 23 bits, so 2m + 1 is exact as a double. With m = 2
            // and fraction 4, d is 5/32, which scales to 2.5 and must round to 3.
            d = std::ldexp(static_cast<double>(2 * m + 1), -fraction - 1);
          } else if (k < 6) {
            // The saturation edges: the largest and smallest values.
            d = (k == 4 ? 1.0 : -1.0) * std::ldexp(1.0, std::min(width, 1000) - fraction - (isSigned ? 1 : 0));
          } else {
            d = std::ldexp(static_cast<double>(mantissa(random)), exponent(random));
          }
          simulation::WideTypedFormat value;
          const bool clamped = roundSatDoubleToWideTypedFormat(value, d, width, fraction, isSigned);
          mpq_class q = exactOf(d);
          // Shift counts are unsigned, so a negative fraction is applied as a division: at
          // fraction -4 the value 40 becomes 40/16 = 2.5 and rounds to 3.
          if (fraction >= 0)
            mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(fraction));
          else
            mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-fraction));
          bool expectClamped = false;
          // The order matters at the upper edge: 127.5 into 8 signed bits first rounds to 128 and
          // is then clamped to 127 with the flag set.
          const mpz_class expected = clampRef(roundAwayRef(q), width, isSigned, expectClamped);
          ASSERT_EQ(mpz_class(value.m_value), expected)
              << d << " at (" << width << ", " << fraction << ", " << isSigned << ")";
          ASSERT_EQ(clamped, expectClamped) << d;
        }
  // NaN gives 0, infinities the extremes.
  simulation::WideTypedFormat value;
  EXPECT_FALSE(roundSatDoubleToWideTypedFormat(value, std::nan(""), 8, 0, true));
  EXPECT_EQ(mpz_get_si(value.m_value), 0);
  EXPECT_TRUE(roundSatDoubleToWideTypedFormat(value, HUGE_VAL, 8, 3, true));
  EXPECT_EQ(mpz_get_si(value.m_value), 127);
  EXPECT_TRUE(roundSatDoubleToWideTypedFormat(value, -HUGE_VAL, 8, 3, true));
  EXPECT_EQ(mpz_get_si(value.m_value), -128);
  // The lowest unsigned value is 0, so negative infinity stores the same 0 as a NaN does; only the
  // returned flag tells the two apart.
  EXPECT_TRUE(roundSatDoubleToWideTypedFormat(value, -HUGE_VAL, 8, 3, false));
  EXPECT_EQ(mpz_get_si(value.m_value), 0);
}

TEST(MqxRoundSat, IntegersClampedIntoTheirWidth) {
  std::mt19937_64 random(13);
  for (int width : {0, 1, 2, 8, 32, 63, 64, 65, 100, 130})
    for (bool isSigned : {false, true}) {
      std::vector<mpz_class> values{0, 1, -1};
      // These powers surround both range edges. For width 8, 127 and -128 fit the signed format
      // while 128 and -129 are clamped, and 255 and 256 do the same for the unsigned one. Width 0
      // would give a shift of -1, which is skipped.
      for (int shift : {width - 1, width, width + 1})
        if (shift >= 0) {
          mpz_class p = 1;
          mpz_mul_2exp(p.get_mpz_t(), p.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
          for (const mpz_class& v : {mpz_class(p), mpz_class(p - 1), mpz_class(-p), mpz_class(-p - 1)})
            values.push_back(v);
        }
      gmp_randclass gmp(gmp_randinit_default);
      gmp.seed(static_cast<unsigned long>(width * 2 + isSigned));
      for (int k = 0; k < 8; ++k) {
        // Subtracting 2^139 centres the 140 random bits on zero, so both signs occur and most
        // values exceed even the widest format of 130 bits.
        mpz_class v = gmp.get_z_bits(140) - (mpz_class(1) << 139);
        values.push_back(v);
      }
      for (const mpz_class& v : values) {
        simulation::WideTypedFormat value;
        value.setSimPortType(simulation::SPT_SINGLE);
        mpz_set(value.m_value, v.get_mpz_t());
        const bool clamped = roundSatWideTypedFormat(value, width, isSigned);
        bool expectClamped = false;
        const mpz_class expected = clampRef(v, width, isSigned, expectClamped);
        ASSERT_EQ(mpz_class(value.m_value), expected) << v << " into " << width << (isSigned ? " signed" : " unsigned");
        ASSERT_EQ(clamped, expectClamped) << v;
        ASSERT_EQ(value.getSimPortType(), simulation::SPT_FIXED);
      }
    }
  (void)random;
}

TEST(MqxReadWriteMode, TextsGiveTheirModes) {
  struct Row {
    const char* text;
    int mode;
  };
  // Case and surrounding white space are ignored, but the inner text must match exactly: a slash,
  // a single space or nothing may join the two words, while a hyphen or a spaced slash gives 0, as
  // does any unknown text.
  for (const Row& r : {Row{"Read", 1}, Row{"read", 1}, Row{"  READ\t", 1}, Row{"Write", 2}, Row{"wRiTe ", 2},
                       Row{"Read/Write", 3}, Row{"ReadWrite", 3}, Row{"read write", 3}, Row{"Constant", 4},
                       Row{" constant ", 4}, Row{"", 0}, Row{"   ", 0}, Row{"Read-Write", 0}, Row{"Reads", 0},
                       Row{"Const", 0}, Row{"Read / Write", 0}}) {
    EXPECT_EQ(GetRWMode(r.text), r.mode) << "'" << r.text << "'";
  }
  EXPECT_EQ(GetRWMode(nullptr), 0);
}

TEST(MqxPathNames, LongPathsStayShortStableAndApart) {
  std::string path = "top";
  while (path.size() < 400) path += "/Subsystem " + std::to_string(path.size());
  const std::string a = SanitiseName(path, 1);
  const std::string b = SanitiseName(path + "x", 1);
  const std::string c = SanitiseName("x" + path.substr(1), 1);
  EXPECT_LE(a.size(), 200u);
  // The full length is 191 + 1 + 8 = 200; it is one less when the cut leaves a trailing underscore
  // that is dropped.
  EXPECT_GE(a.size(), 199u);
  EXPECT_EQ(a, SanitiseName(path, 1)) << "stable";
  EXPECT_NE(a, b) << "paths sharing a 400-character prefix stay apart";
  EXPECT_NE(a, c);
  EXPECT_EQ(a.find('/'), std::string::npos);
  EXPECT_EQ(a.find("__"), std::string::npos);
  EXPECT_EQ(SanitiseName(a), a) << "a kind-1 name is a legal identifier";
  // The first 191 characters of the kind-0 name (less a trailing '_'), '_'
  // and eight hexadecimal digits.
  const std::string plain = SanitiseName(path);
  std::string prefix = plain.substr(0, 191);
  while (!prefix.empty() && prefix.back() == '_') prefix.pop_back();
  EXPECT_EQ(a.substr(0, prefix.size()), prefix);
  EXPECT_EQ(a.size(), prefix.size() + 9);
  EXPECT_EQ(a[prefix.size()], '_');
  for (std::size_t i = prefix.size() + 1; i < a.size(); ++i)
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(a[i])) && !std::isupper(static_cast<unsigned char>(a[i]))) << a;
  // A path whose cut falls just after a separator keeps no trailing '_'.
  const std::string cutAtSlash = std::string(190, 'a') + "/" + std::string(100, 'b');
  // The slash is character 191 of the path, so the kept prefix ends in an underscore. That one is
  // dropped before the joining underscore is added, which leaves 190 + 1 + 8 = 199 characters.
  const std::string cut = SanitiseName(cutAtSlash, 1);
  EXPECT_EQ(cut.substr(0, 191), std::string(190, 'a') + "_");
  EXPECT_EQ(cut.size(), 199u);
  // Short paths and other kinds give the one-argument rule.
  EXPECT_EQ(SanitiseName("top/dut/gain", 1), SanitiseName("top/dut/gain"));
  EXPECT_EQ(SanitiseName("top/dut/gain", 1), "top_dut_gain");
  EXPECT_EQ(SanitiseName(path, 0), plain);
  EXPECT_EQ(SanitiseName(path, 7), plain);
  EXPECT_EQ(SanitiseName("a\nb", 1), "a_b");
  // Many long paths with one prefix: no two alike.
  std::set<std::string> names;
  // The names differ only after more than 400 characters, far beyond the kept prefix, so the
  // hexadecimal digits alone must keep all 200 apart.
  for (int i = 0; i < 200; ++i) names.insert(SanitiseName(path + "/leaf" + std::to_string(i), 1));
  EXPECT_EQ(names.size(), 200u);
}

TEST(MqxStopwatch, TocCountsFromTic) {
  tic();
  const double first = toc();
  // Reading the stopwatch must not restart it: the second reading still counts from the one tic,
  // so it cannot be below the first.
  const double second = toc();
  EXPECT_GE(first, 0.0);
  EXPECT_GE(second, first);
  EXPECT_STREQ(GetQOVNVersionString(), "Ostrel 16.0 b211");
  EXPECT_EQ(std::string(GetQOVNVersionString()).find('\n'), std::string::npos);
}

} // namespace frontend_utils_test
