// Stimulus generators: exhaustive walks and counts, special values, pi/2
// windows, random floating-point and fixed-point values, injected vectors
// and hand tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "arithforge_test_support.h"
#include "cmd_tools/stimulus_generators.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/test_vector_driver.h"

namespace {

using arithforge_test::Number;
using arithforge_test::Ports;

// A generated vector that frees its numbers.
struct GeneratedVector {
  explicit GeneratedVector(std::size_t n) : values(n) {}
  ~GeneratedVector() { freeValues(values); }
  GeneratedVector(const GeneratedVector&) = delete;
  GeneratedVector& operator=(const GeneratedVector&) = delete;
  void clear() { freeValues(values); }
  std::vector<NumValue> values;
};

// The value of IEEE pattern r of (3,2): the reference for the patterns the
// exhaustive walk gives as they are.
void ieeeValueOf(mpfr_ptr out, unsigned long r) {
  const vorsk::FloatingPoint format(3, 2);
  NumValue bits;
  mpz_set_ui(bits.bits, r);
  NumValue v = bitsToValue(bits, &format);
  mpfr_set(out, v.fp, MPFR_RNDN);
  NumValue::releaseMPFR(v.fp);
}

bool sameValue(mpfr_srcptr a, mpfr_srcptr b) {
  if (mpfr_nan_p(a) || mpfr_nan_p(b)) return mpfr_nan_p(a) && mpfr_nan_p(b);
  return mpfr_equal_p(a, b) && mpfr_signbit(a) == mpfr_signbit(b);
}

// Without ranges the walk of a one-input (3,2) operator goes through the
// IEEE patterns in order; zeros and (without subnormals) subnormal patterns
// give -0, with subnormals the subnormal values.
TEST(ArithforgeGenerators, ExhaustiveWalkOfTheFormat) {
  Ports ports;
  const PortSpecList in = {ports.ieee("x", 3, 2)};
  for (bool subnormals : {false, true}) {
    TestingOptions t;
    t.subnormals = subnormals;
    ASSERT_EQ(getExhaustiveTestCount(in, t), 64);
    GeneratedVector v(1);
    Number want(3);
    for (int i = 0; i < 64; ++i) {
      generateExhaustiveStimuli(v.values, in, t, i);
      ASSERT_EQ(mpfr_get_prec(v.values[0].fp), 3);
      ASSERT_EQ(v.values[0].flag, 0);
      const unsigned long exp = (i >> 2) & 7, frac = i & 3;
      if (exp == 0 && (frac == 0 || !subnormals))
        mpfr_set_zero(want, -1);
      else
        ieeeValueOf(want, static_cast<unsigned long>(i));
      if (exp == 0 && frac != 0 && subnormals) {
        mpfr_set_ui_2exp(want, frac, -4, MPFR_RNDN);
        if (i & 32) mpfr_neg(want, want, MPFR_RNDN);
      }
      ASSERT_TRUE(sameValue(v.values[0].fp, want)) << i;
      v.clear();
    }
  }
  // Named patterns: 0 and 32 are -0, 28 +inf, 60 -inf, 29 and 63 NaN.
  TestingOptions t;
  GeneratedVector v(1);
  for (auto [i, check] : std::map<int, int>{{0, 0}, {32, 0}, {28, 1}, {60, 2}, {29, 3}, {63, 3}}) {
    generateExhaustiveStimuli(v.values, in, t, i);
    mpfr_srcptr x = v.values[0].fp;
    switch (check) {
    case 0: EXPECT_TRUE(mpfr_zero_p(x) && mpfr_signbit(x)) << i; break;
    case 1: EXPECT_TRUE(mpfr_inf_p(x) && mpfr_sgn(x) > 0) << i; break;
    case 2: EXPECT_TRUE(mpfr_inf_p(x) && mpfr_sgn(x) < 0) << i; break;
    default: EXPECT_TRUE(mpfr_nan_p(x)) << i; break;
    }
    v.clear();
  }
}

// Exponent ranges, value ranges and the sign options.
TEST(ArithforgeGenerators, ExhaustiveWalkWithRangesAndSigns) {
  Ports ports;
  const PortSpecList in = {ports.ieee("x", 3, 2)};
  GeneratedVector v(1);
  {
    // Exponents -1 and 0, both signs: 4 * 2 * 2 values, all normal.
    TestingOptions t;
    t.expMin = -1;
    t.expMax = 0;
    ASSERT_EQ(getExhaustiveTestCount(in, t), 16);
    for (int i = 0; i < 16; ++i) {
      generateExhaustiveStimuli(v.values, in, t, i);
      const long frac = i % 4, x = (i / 4) % 2;
      const double want = (i >= 8 ? -1 : 1) * std::ldexp(4 + frac, static_cast<int>(x - 1 - 2));
      EXPECT_EQ(mpfr_cmp_d(v.values[0].fp, want), 0) << i;
      v.clear();
    }
  }
  {
    // A value range of bit patterns 40 to 47.
    TestingOptions t;
    mpz_set_ui(t.valMin, 40);
    mpz_set_ui(t.valMax, 47);
    ASSERT_EQ(getExhaustiveTestCount(in, t), 8);
    Number want(3);
    for (int i = 0; i < 8; ++i) {
      generateExhaustiveStimuli(v.values, in, t, i);
      ieeeValueOf(want, 40u + static_cast<unsigned>(i));
      EXPECT_TRUE(sameValue(v.values[0].fp, want)) << i;
      v.clear();
    }
  }
  for (int signs = 0; signs < 3; ++signs) {
    // Only positive, only negative, both named (random signs as with none).
    TestingOptions t;
    t.positiveStimuli = signs != 1;
    t.negativeStimuli = signs != 0;
    const int count = getExhaustiveTestCount(in, t);
    ASSERT_EQ(count, signs == 2 ? 64 : 32);
    int negatives = 0;
    for (int i = 0; i < count; ++i) {
      generateExhaustiveStimuli(v.values, in, t, i);
      mpfr_srcptr x = v.values[0].fp;
      if (!mpfr_nan_p(x) && !mpfr_zero_p(x) && mpfr_sgn(x) < 0) ++negatives;
      v.clear();
    }
    // Finite non-zero values and infinities: 6 binades of 4 and one infinity.
    EXPECT_EQ(negatives, signs == 0 ? 0 : 25) << signs;
  }
  // verbosity above 9 traces each vector.
  TestingOptions t;
  t.verbosity = 10;
  ::testing::internal::CaptureStdout();
  generateExhaustiveStimuli(v.values, in, t, 13);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Test index 13 e=3, f=1x=1.250000e+00\n");
}

TEST(ArithforgeGenerators, ExhaustiveCounts) {
  Ports ports;
  const PortSpec fx = ports.fixed("c", 4, 1, true), fl = ports.ieee("x", 3, 2), u3 = ports.fixed("u", 3, 0, false);
  struct Row {
    PortSpecList ports;
    long valMin, valMax;
    int expMin, expMax;
    bool positive;
    long count;
  };
  const Row rows[] = {
      {{fx}, 1, 0, 1, 0, false, 16},           {{fx}, 3, 9, 1, 0, false, 7},
      {{fl}, 0, 9, 1, 0, false, 10},           {{fl}, 1, 0, 1, 0, false, 64},
      {{fl}, 1, 0, 1, 0, true, 32},            {{fl}, 1, 0, -1, 0, false, 16},
      {{fl}, 0, 9, -1, 0, false, 16},          {{fl, u3}, 1, 0, 1, 0, false, 512},
      {{fl, fx, u3}, 2, 3, 1, 0, false, 8},    {{}, 1, 0, 1, 0, false, 0},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    mpz_set_si(t.valMin, row.valMin);
    mpz_set_si(t.valMax, row.valMax);
    t.expMin = row.expMin;
    t.expMax = row.expMax;
    t.positiveStimuli = row.positive;
    EXPECT_EQ(getExhaustiveTestCount(row.ports, t), row.count) << row.count;
  }
  // A count beyond 32 bits is exact and refused, never wrapped.
  const PortSpecList singles = {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)};
  TestingOptions t;
  EXPECT_EQ(mpz_sizeinbase(exactExhaustiveTestCount(singles, t).get(), 2), 65u);
  EXPECT_THROW(getExhaustiveTestCount(singles, t), TestVectorError);
  EXPECT_THROW(getSpecialCasesTestCount({ports.fixed("w", 40, 0, false)}, t), TestVectorError);
}

// Several ports: every index gives another vector, and the last port's
// value changes fastest.
TEST(ArithforgeGenerators, ExhaustiveWalkOfSeveralPorts) {
  Ports ports;
  const PortSpecList in = {ports.ieee("x", 3, 2), ports.ieee("y", 3, 2), ports.fixed("c", 2, 0, true)};
  TestingOptions t;
  t.expMin = 0;
  t.expMax = 1;
  t.positiveStimuli = true;
  const int count = getExhaustiveTestCount(in, t);
  ASSERT_EQ(count, 8 * 8 * 4);
  std::set<std::vector<double>> seen;
  GeneratedVector v(3);
  for (int i = 0; i < count; ++i) {
    generateExhaustiveStimuli(v.values, in, t, i);
    seen.insert({mpfr_get_d(v.values[0].fp, MPFR_RNDN), mpfr_get_d(v.values[1].fp, MPFR_RNDN),
                 mpfr_get_d(v.values[2].fp, MPFR_RNDN)});
    v.clear();
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(count));
}

// The special-value list in order, 13 or 15 entries; with several ports the
// last one varies fastest.
TEST(ArithforgeGenerators, SpecialValues) {
  Ports ports;
  const vorsk::FloatingPoint single(8, 23);
  Number pi(24);
  mpfr_set_d(pi, 3.141592, MPFR_RNDN);
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const double entries[] = {0.0, -0.0, mpfr_get_d(pi, MPFR_RNDN), -mpfr_get_d(pi, MPFR_RNDN), inf, -inf, nan, 1.0,
                            -1.0, std::ldexp(1, 122), -std::ldexp(1, 122), 2 - std::ldexp(1, -23),
                            1 + std::ldexp(1, -23), std::ldexp(1, -149), -std::ldexp(1, -149), nan};
  for (int d = 0; d < 16; ++d) {
    mpfr_ptr x = specialFloatingPointValue(single, d);
    Number want(entries[d], 24);
    EXPECT_EQ(mpfr_get_prec(x), 24);
    EXPECT_TRUE(sameValue(x, want)) << d;
    NumValue::releaseMPFR(x);
  }

  const PortSpecList two = {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)};
  TestingOptions t;
  ASSERT_EQ(getSpecialCasesTestCount(two, t), 169);
  t.subnormals = true;
  ASSERT_EQ(getSpecialCasesTestCount(two, t), 225);
  t.subnormals = false;
  GeneratedVector v(2);
  for (int i = 0; i < 169; ++i) {
    generateSpecialCasesStimuli(v.values, two, t, i, 169);
    Number a(entries[i / 13], 24), b(entries[i % 13], 24);
    ASSERT_TRUE(sameValue(v.values[0].fp, a) && sameValue(v.values[1].fp, b)) << i;
    v.clear();
  }
  // A signed fixed (3,1) port: the patterns 0 to 7 as values.
  const PortSpecList mixed = {ports.ieee("a", 8, 23), ports.fixed("c", 3, 1, true)};
  ASSERT_EQ(getSpecialCasesTestCount(mixed, t), 13 * 8);
  const double fixedValues[] = {0, 0.5, 1, 1.5, -2, -1.5, -1, -0.5};
  for (int i = 0; i < 13 * 8; ++i) {
    generateSpecialCasesStimuli(v.values, mixed, t, i, 13 * 8);
    Number a(entries[i / 8], 24);
    ASSERT_TRUE(sameValue(v.values[0].fp, a)) << i;
    ASSERT_EQ(mpfr_cmp_d(v.values[1].fp, fixedValues[i % 8]), 0) << i;
    v.clear();
  }
  EXPECT_EQ(getSpecialCasesTestCount({}, t), 0);
}

// Every special value is a number of its format also where the exponents
// are fewest: at wE = 2 (exponents 0 and 1) the entries 2^(bias - 5) become
// the smallest normal number, 1; from wE = 3 on they stay 2^(bias - 5).
// Each finite entry packs and reads back unchanged (a value outside the
// format ends the process in the packing).
TEST(ArithforgeGenerators, SpecialValuesOfTheNarrowestExponents) {
  const std::vector<std::pair<int, double>> large = {{2, 1.0}, {3, std::ldexp(1, -2)}, {4, std::ldexp(1, 2)}};
  for (const auto& [wE, want] : large) {
    for (int wF : {1, 3, 23}) {
      SCOPED_TRACE("(" + std::to_string(wE) + "," + std::to_string(wF) + ")");
      const vorsk::FloatingPoint format(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
      for (int d : {9, 10}) {
        mpfr_ptr x = specialFloatingPointValue(format, d);
        EXPECT_EQ(mpfr_get_d(x, MPFR_RNDN), d == 9 ? want : -want) << d;
        NumValue::releaseMPFR(x);
      }
      for (int d = 0; d < 13; ++d) {
        mpfr_ptr x = specialFloatingPointValue(format, d);
        if (mpfr_number_p(x) && !mpfr_zero_p(x)) {
          mqx::FloatPacking how;
          how.truncateInRange = true;
          const simulation::MPZ bits = packFloatingPointToMPZ(x, wE, wF, how);
          Number back(wF + 1);
          mqx::unpackFloat(back, bits, wE, wF, false, false);
          EXPECT_TRUE(sameValue(back, x)) << d;
        }
        NumValue::releaseMPFR(x);
      }
    }
  }
}

// Each window holds W consecutive values of the port's precision around
// k pi/2, h = W / 2 steps below to W - 1 - h above; every port the same.
TEST(ArithforgeGenerators, PiOverTwoWindows) {
  Ports ports;
  const PortSpecList in = {ports.ieee("x", 8, 23), ports.ieee("y", 11, 52), ports.fixed("z", 16, 13, true)};
  for (int width : {1, 4, 5}) {
    TestingOptions t;
    t.piTestCount = 2;
    t.piTestWidth = width;
    GeneratedVector v(3);
    for (int i = 0; i < 2 * width; ++i) {
      generatePiOverTwoRegionStimuli(v.values, in, t, i);
      const int j = i % width, k = i / width + 1, h = width / 2;
      for (std::size_t p = 0; p < 3; ++p) {
        const mpfr_prec_t precision = p == 0 ? 24 : p == 1 ? 53 : 16;
        Number want(precision), halfPi(300);
        mpfr_const_pi(halfPi, MPFR_RNDN);
        mpfr_mul_ui(halfPi, halfPi, static_cast<unsigned long>(k), MPFR_RNDN);
        mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
        mpfr_set(want, halfPi, MPFR_RNDN);
        for (int s = j; s < h; ++s) mpfr_nextbelow(want);
        for (int s = h; s < j; ++s) mpfr_nextabove(want);
        EXPECT_TRUE(mpfr_equal_p(v.values[p].fp, want)) << width << " " << i << " " << p;
      }
      v.clear();
    }
  }
}

TEST(ArithforgeGenerators, RandomFloatingPointValues) {
  const vorsk::FloatingPoint single(8, 23), tiny(3, 2);
  auto draw = [](const vorsk::FloatingPoint& format, const TestingOptions& t, int n,
                 const std::function<void(mpfr_srcptr)>& check) {
    std::srand(1);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, static_cast<unsigned long>(t.testCount));
    for (int i = 0; i < n; ++i) {
      mpfr_ptr x = randomFloatingPointValue(state, format, t);
      check(x);
      NumValue::releaseMPFR(x);
    }
    gmp_randclear(state);
    std::srand(1);
  };
  // Reproducible from the test count.
  TestingOptions t;
  t.testCount = 77;
  std::vector<double> first, second;
  draw(single, t, 200, [&](mpfr_srcptr x) { first.push_back(mpfr_get_d(x, MPFR_RNDN)); });
  draw(single, t, 200, [&](mpfr_srcptr x) { second.push_back(mpfr_get_d(x, MPFR_RNDN)); });
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_TRUE(first[i] == second[i] || (std::isnan(first[i]) && std::isnan(second[i])));

  // Exponents within the range.
  t.expMin = -3;
  t.expMax = 5;
  std::set<long> exponents;
  draw(single, t, 2000, [&](mpfr_srcptr x) {
    if (mpfr_regular_p(x)) exponents.insert(static_cast<long>(mpfr_get_exp(x)) - 1);
  });
  EXPECT_EQ(*exponents.begin(), -3);
  EXPECT_EQ(*exponents.rbegin(), 5);
  // One binade: magnitudes in [1, 2).
  t.expMin = t.expMax = 0;
  draw(single, t, 2000, [&](mpfr_srcptr x) {
    if (mpfr_regular_p(x)) {
      EXPECT_TRUE(mpfr_cmpabs_ui(x, 1) >= 0 && mpfr_cmpabs_ui(x, 2) < 0);
    }
  });

  // Signs and replacements over 10,000 draws.
  struct Counts {
    int zero = 0, inf = 0, nan = 0, negative = 0, positive = 0;
  };
  auto census = [&](const TestingOptions& options) {
    Counts c;
    draw(single, options, 10000, [&](mpfr_srcptr x) {
      if (mpfr_nan_p(x)) ++c.nan;
      if (mpfr_zero_p(x)) ++c.zero;
      if (mpfr_inf_p(x)) ++c.inf;
      if (!mpfr_nan_p(x)) ++(mpfr_signbit(x) ? c.negative : c.positive);
    });
    return c;
  };
  TestingOptions plain;
  plain.testCount = 5;
  const Counts all = census(plain);
  EXPECT_GT(all.zero, 50);
  EXPECT_GT(all.inf, 50);
  EXPECT_GT(all.nan, 50);
  EXPECT_GT(all.negative, 4000);
  EXPECT_GT(all.positive, 4000);
  TestingOptions noInf = plain, noNaN = plain, positive = plain, negative = plain, both = plain;
  noInf.genInf = false;
  noNaN.genNaN = false;
  positive.positiveStimuli = true;
  negative.negativeStimuli = true;
  both.positiveStimuli = both.negativeStimuli = true;
  EXPECT_EQ(census(noInf).inf, 0);
  EXPECT_GT(census(noInf).nan, 50);
  EXPECT_EQ(census(noNaN).nan, 0);
  EXPECT_GT(census(noNaN).inf, 50);
  EXPECT_EQ(census(positive).negative, 0);
  EXPECT_EQ(census(negative).positive, 0);
  EXPECT_GT(census(both).negative, 4000);
  EXPECT_GT(census(both).positive, 4000);

  // With subnormals, exponents reach emin - wF, where the value has one bit;
  // every subnormal lies on the format's grid.
  TestingOptions sub = plain;
  sub.subnormals = true;
  int smallest = 0;
  draw(tiny, sub, 4000, [&](mpfr_srcptr x) {
    if (!mpfr_regular_p(x)) return;
    const long e = static_cast<long>(mpfr_get_exp(x)) - 1;
    EXPECT_GE(e, -4);
    if (e == -4) {
      // One significant bit: the smallest subnormal itself.
      EXPECT_EQ(mpfr_cmp_si_2exp(x, mpfr_signbit(x) ? -1 : 1, -4), 0);
      ++smallest;
    }
    Number scaled(10);
    mpfr_mul_2si(scaled, x, 4, MPFR_RNDN);
    EXPECT_TRUE(mpfr_integer_p(scaled)) << mpfr_get_d(x, MPFR_RNDN);
  });
  EXPECT_GT(smallest, 0);
}

TEST(ArithforgeGenerators, RandomFixedPointValues) {
  const vorsk::FixedPoint s(6, 2, true);
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, 9);
  TestingOptions t;
  mpz_set_ui(t.valMin, 10);
  mpz_set_ui(t.valMax, 40);
  std::set<long> patterns;
  for (int i = 0; i < 2000; ++i) {
    mpfr_ptr x = randomFixedPointValue(state, s, t);
    EXPECT_EQ(mpfr_get_prec(x), 7);
    Number scaled(20);
    mpfr_mul_2si(scaled, x, 2, MPFR_RNDN);
    ASSERT_TRUE(mpfr_integer_p(scaled));
    const long raw = mpfr_get_si(scaled, MPFR_RNDN);
    // Raw patterns from 32 on are the negative values.
    EXPECT_EQ(raw < 0, raw + 64 >= 32 && raw + 64 <= 40);
    patterns.insert(raw < 0 ? raw + 64 : raw);
    NumValue::releaseMPFR(x);
  }
  EXPECT_EQ(*patterns.begin(), 10);
  EXPECT_EQ(*patterns.rbegin(), 40);
  EXPECT_EQ(patterns.size(), 31u);
  // Without a range: every pattern of the format.
  TestingOptions whole;
  patterns.clear();
  for (int i = 0; i < 2000; ++i) {
    mpfr_ptr x = randomFixedPointValue(state, s, whole);
    EXPECT_TRUE(mpfr_cmp_d(x, -8) >= 0 && mpfr_cmp_d(x, 7.75) <= 0);
    patterns.insert(std::lround(mpfr_get_d(x, MPFR_RNDN) * 4));
    NumValue::releaseMPFR(x);
  }
  EXPECT_EQ(patterns.size(), 64u);
  gmp_randclear(state);
}

// -valRange bounds the bit patterns random values draw: a fixed-point
// input's two's-complement patterns, and a floating-point input's
// encodings without an exponent range (its sign as the sign options force
// it; the once-in-a-hundred replacements put in zeros of the pattern's
// sign, and infinities and NaN only where the options allow them). With
// -expRange in force a floating-point input draws by exponent instead.
// Over 4,000 draws each row gives exactly its set of patterns.
TEST(ArithforgeGenerators, RandomValuesKeepToTheValueRange) {
  Ports ports;
  struct Row {
    const char* name;
    PortSpec port;
    unsigned long valMin, valMax;
    std::function<void(TestingOptions&)> set;
    std::set<unsigned long> patterns;
  };
  auto finite = [](TestingOptions& t) { t.genInf = t.genNaN = false; };
  auto span = [](unsigned long lo, unsigned long hi, std::set<unsigned long> more) {
    for (unsigned long k = lo; k <= hi; ++k) more.insert(k);
    return more;
  };
  const std::vector<Row> rows = {
      // (3,2): 0 s | 3 exponent bits | 2 fraction bits; 13 to 22 are 1.25 to
      // 3.5, 41 to 46 are -0.3125 to -0.75.
      {"positive encodings", ports.ieee("a", 3, 2), 13, 22, finite, span(13, 22, {0})},
      {"negative encodings", ports.ieee("a", 3, 2), 41, 46, finite, span(41, 46, {32})},
      {"negative encodings made positive", ports.ieee("a", 3, 2), 41, 46,
       [&](TestingOptions& t) {
         finite(t);
         t.positiveStimuli = true;
       },
       span(9, 14, {0})},
      {"one encoding with infinities", ports.ieee("a", 3, 2), 17, 17, [](TestingOptions& t) { t.genNaN = false; },
       {0, 17, 28}},
      {"an exponent range instead", ports.ieee("a", 3, 2), 17, 17,
       [&](TestingOptions& t) {
         finite(t);
         t.positiveStimuli = true;
         t.expMin = t.expMax = -1;
       },
       {0, 8, 9, 10, 11}},
      {"the top unsigned patterns", ports.fixed("u", 6, 0, false), 60, 63, [](TestingOptions&) {}, span(60, 63, {})},
      {"signed patterns across the sign", ports.fixed("s", 6, 2, true), 30, 34, [](TestingOptions&) {},
       span(30, 34, {})},
      {"one signed pattern", ports.fixed("s", 6, 2, true), 63, 63, [](TestingOptions&) {}, {63}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestingOptions t;
    mpz_set_ui(t.valMin, row.valMin);
    mpz_set_ui(t.valMax, row.valMax);
    row.set(t);
    std::srand(3);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 11);
    std::set<unsigned long> drawn;
    for (int i = 0; i < 4000; ++i) {
      const vorsk::FloatingPoint* fp = row.port.asFloatingPoint();
      mpfr_ptr x =
          fp ? randomFloatingPointValue(state, *fp, t) : randomFixedPointValue(state, *row.port.asFixedPoint(), t);
      const simulation::MPZ pattern = fp ? packFloatingPointToMPZ(x, *fp, t, false)
                                         : packFixedPointToMPZ(x, *row.port.asFixedPoint());
      drawn.insert(mpz_get_ui(pattern.get()));
      NumValue::releaseMPFR(x);
    }
    gmp_randclear(state);
    EXPECT_EQ(drawn, row.patterns);
  }
}

// The limits of -valRange before anything is written: the range's top at
// most the largest pattern of every input that reads it (taken at that
// pattern, refused one past it, naming the input and its patterns), and
// some input that reads it: random or exhaustive vectors of a fixed-point
// input, or of a floating-point input without -expRange.
TEST(ArithforgeGenerators, ValueRangeLimits) {
  Ports ports;
  const PortSpecList fixed8 = {ports.fixed("a", 8, 0, false)};
  const PortSpecList signed8 = {ports.fixed("s", 8, 4, true)};
  const PortSpecList single = {ports.ieee("x", 8, 23)};
  const PortSpecList ldexp = {ports.ieee("x", 8, 23), ports.fixed("y", 10, 0, true)};
  const PortSpecList out = {ports.ieee("q", 8, 23)};
  const std::string noInput = " is read by no input of the run";
  struct Row {
    const char* name;
    const PortSpecList* inputs;
    unsigned long long valMin, valMax;
    std::function<void(TestingOptions&)> set;
    std::string refusal;  // empty: taken
  };
  auto random = [](TestingOptions& t) { t.randomTests = true; };
  auto exponents = [](TestingOptions& t) {
    t.randomTests = true;
    t.expMin = -3;
    t.expMax = 3;
  };
  const std::vector<Row> rows = {
      {"every unsigned pattern", &fixed8, 0, 255, random, ""},
      {"the top unsigned pattern", &fixed8, 255, 255, random, ""},
      {"one past the unsigned patterns", &fixed8, 0, 256, random,
       "The value range 0 to 256 of -valRange leaves the bit patterns of input 'a' (0 to 255)"},
      {"the top signed patterns", &signed8, 250, 255, [](TestingOptions& t) { t.exhaustiveTests = true; }, ""},
      {"one past the signed patterns", &signed8, 250, 256, [](TestingOptions& t) { t.exhaustiveTests = true; },
       "leaves the bit patterns of input 's' (0 to 255)"},
      {"every single-precision encoding", &single, 0, 4294967295ull, random, ""},
      {"one past the encodings", &single, 4294967295ull, 4294967296ull, random,
       "leaves the bit patterns of input 'x' (0 to 4294967295)"},
      {"floating point with an exponent range", &single, 3, 9, exponents, noInput},
      {"a fixed-point input beside it", &ldexp, 3, 9, exponents, ""},
      {"past the fixed-point input beside it", &ldexp, 3, 1024, exponents,
       "leaves the bit patterns of input 'y' (0 to 1023)"},
      {"special values only", &single, 3, 9, [](TestingOptions& t) { t.specialCaseTests = true; }, noInput},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestingOptions t;
    t.testCount = 10;
    mpz_import(t.valMin, 1, -1, sizeof row.valMin, 0, 0, &row.valMin);
    mpz_import(t.valMax, 1, -1, sizeof row.valMax, 0, 0, &row.valMax);
    row.set(t);
    try {
      checkTestVectorRun("topModel", *row.inputs, out, t);
      EXPECT_TRUE(row.refusal.empty()) << "taken";
    } catch (const TestVectorError& e) {
      EXPECT_FALSE(row.refusal.empty()) << e.what();
      if (!row.refusal.empty()) {
        EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
      }
    }
  }
}

TEST(ArithforgeGenerators, InjectedValues) {
  Ports ports;
  const PortSpecList in = {ports.ieee("x", 8, 23), ports.fixed("c", 8, 3, true)};
  Number a(100), b(100);
  mpfr_const_pi(a, MPFR_RNDN);
  mpfr_const_log2(b, MPFR_RNDN);
  TestingOptions t;
  t.injectedValues = {a, b};
  GeneratedVector v(2);
  generateInjectedStimuli(v.values, in, t, 0, 1);
  Number wantA(24), wantB(9);
  mpfr_set(wantA, a, MPFR_RNDN);
  mpfr_set(wantB, b, MPFR_RNDN);
  EXPECT_EQ(mpfr_get_prec(v.values[0].fp), 24);
  EXPECT_EQ(mpfr_get_prec(v.values[1].fp), 9);
  EXPECT_TRUE(mpfr_equal_p(v.values[0].fp, wantA));
  EXPECT_TRUE(mpfr_equal_p(v.values[1].fp, wantB));
}

TEST(ArithforgeGenerators, HandTests) {
  const std::map<componentType, int> counts = {
      {15, 5},  {17, 1},  {20, 9},  {24, 6},  {25, 9},  {31, 1},  {33, 1},  {37, 3},  {39, 5},
      {41, 1},  {46, 10}, {56, 36}, {57, 36}, {60, 36}, {62, 36}, {74, 36}, {63, 1},  {70, 1},
      {73, 1},  {86, 1},  {93, 1},  {64, 3},  {65, 3},  {66, 3},  {67, 3},  {68, 3},  {69, 18},
      {71, 12}, {72, 12}, {76, 6},  {82, 8},  {88, 13}, {89, 23}, {90, 3},  {92, 9}};
  for (componentType c = -1; c < 120; ++c) {
    const auto it = counts.find(c);
    const int count = it == counts.end() ? 0 : it->second;
    EXPECT_EQ(getHandTestCount(c), count) << c;
    int ports = 0;
    const std::vector<double>& values = handTestValues(c, ports);
    if (count > 0 && c != 33) {
      EXPECT_GT(ports, 0) << c;
      EXPECT_EQ(values.size(), static_cast<std::size_t>(count * ports)) << c;
    }
  }
  int ports = 0;
  EXPECT_TRUE(handTestValues(33, ports).empty());
  EXPECT_EQ(handTestValues(30, ports).size(), 36u);  // keyed to the trigonometric values
  EXPECT_EQ(handTestValues(30, ports), handTestValues(56, ports));
  EXPECT_EQ(handTestValues(24, ports),
            (std::vector<double>{6.39391e-32, -6.39391e-32, 0, 6.39391e-32, -6.39391e-32, 1, 160, -10, 0, 160, -10, 1,
                                 -9.2345, 1.1234, 0, -9.2345, 1.1234, 1}));
  EXPECT_EQ(handTestValues(82, ports), (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}));
  const std::vector<double>& pow = handTestValues(92, ports);
  ASSERT_EQ(pow.size(), 18u);
  EXPECT_TRUE(std::signbit(pow[4]) && pow[4] == 0 && pow[5] == 3);
  EXPECT_EQ(pow[16], -1);
  EXPECT_EQ(pow[17], 1620);

  // The generator fits the values to the ports; FPRecipSqrt has no values:
  // NaN in a floating-point port, the maximum in a fixed-point one.
  Ports p;
  const PortSpecList lnPorts = {p.ieee("x", 8, 23)};
  TestingOptions t;
  t.component = 82;
  GeneratedVector v(1);
  for (int i = 0; i < 8; ++i) {
    generateHandTestStimuli(v.values, lnPorts, t, i);
    EXPECT_EQ(mpfr_get_prec(v.values[0].fp), 24);
    EXPECT_EQ(mpfr_cmp_d(v.values[0].fp, 0.25 * (i + 1)), 0);
    v.clear();
  }
  t.component = 33;
  const PortSpecList mixed = {p.ieee("x", 5, 10), p.fixed("c", 8, 3, true)};
  GeneratedVector w(2);
  generateHandTestStimuli(w.values, mixed, t, 0);
  EXPECT_TRUE(mpfr_nan_p(w.values[0].fp));
  EXPECT_EQ(mpfr_cmp_d(w.values[1].fp, 15.875), 0);
  // Values beyond a format are fitted: 1e20 overflows half precision.
  w.clear();
  t.component = 76;
  const PortSpecList half = {p.ieee("a", 5, 10), p.ieee("b", 5, 10)};
  generateHandTestStimuli(w.values, half, t, 5);
  EXPECT_TRUE(mpfr_inf_p(w.values[0].fp) && mpfr_inf_p(w.values[1].fp));
}

} // namespace
