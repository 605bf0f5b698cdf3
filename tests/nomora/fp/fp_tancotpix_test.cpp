// The tangent and cotangent of pi x: quotients of a sine and a cosine of
// pi x unit through the faithful divider (the tangent with its direct path
// for tiny x), within a stated bound of their Function; their Function
// against MPFR, with the parity of integers past the range of a long; the
// rows where model and datapath part.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "fp_test_kit.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/fp/hw_fp_cotpix.h"
#include "nomora/fp/hw_fp_tanpix.h"

namespace nomora_tancotpix_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

CoreHarness::CoreFactory coreOf(bool tangent) {
  if (tangent) return [] { return new DMFloatTanPiX(); };
  return [] { return new DMFloatCotPiX(); };
}

// The measured bound of the quotients, in steps of the format.
constexpr unsigned long kPiQuotientUlps = 4;

HarnessOptions quotientOptions() {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Ulps(kPiQuotientUlps)};
  return o;
}

// The patterns but the subnormal ones, which the datapaths read as zeros
// (SubnormalOperands checks them).
Vectors withoutSubnormals(const Vectors& vectors, int wE, int wF) {
  Vectors out;
  for (const std::vector<Pattern>& v : vectors)
    if (!isSubnormal(v[0], wE, wF)) out.push_back(v);
  return out;
}

class TanCotPiXSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(TanCotPiXSweep, WithinTheBound) { checkSweep(GetParam()); }

Sweep piQuotientSweep(const std::string& name, bool tangent, int wE, int wF, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, coreOf(tangent), {f}, {f}, quotientOptions(), std::move(vectors)};
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  for (bool tangent : {true, false}) {
    const std::string n = tangent ? "TanPi" : "CotPi";
    rows.push_back(piQuotientSweep(n + "_every_5_10", tangent, 5, 10,
                                   [] { return withoutSubnormals(single(everyEncoding(5, 10)), 5, 10); }));
    for (int part = 0; part < 4; ++part)
      rows.push_back(piQuotientSweep(n + "_seeded_8_23_part" + std::to_string(part), tangent, 8, 23, [part] {
        return withoutSubnormals(seededVectors({Format::ieee(8, 23)}, 25000, 5930u + part), 8, 23);
      }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(piQuotientSweep(n + "_seeded_11_52_part" + std::to_string(part), tangent, 11, 52, [part] {
        return withoutSubnormals(seededVectors({Format::ieee(11, 52)}, 10000, 5940u + part), 11, 52);
      }));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, TanCotPiXSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ---------------------------------------------------------------- Function

mpfr_ptr callModel(bool tangent, mpfr_srcptr x, unsigned precision) {
  std::unique_ptr<DecomposeMathFunc> core(tangent ? static_cast<DecomposeMathFunc*>(new DMFloatTanPiX())
                                                  : static_cast<DecomposeMathFunc*>(new DMFloatCotPiX()));
  NumValue in(NumValue::allocateMPFR(mpfr_get_prec(x)));
  mpfr_set(in.fp, x, MPFR_RNDN);
  std::vector<NumValue> out;
  core->Function(out, {in}, {precision}, {MPFR_RNDN}, false);
  NumValue::releaseMPFR(in.fp);
  return out.at(0).fp;
}

// The poles and zeros by the rules (the cotangent's zeros of the sign of
// sin(pi x)), the parity of integers at and far above 2^63 read from the
// value, and MPFR's tanpi and cot(pi x) elsewhere.
TEST(TanCotPiXFunction, PolesZerosAndMPFR) {
  struct Row {
    double x;
    double tan, cot;
  };
  const double inf = HUGE_VAL;
  const std::vector<Row> rows{
      {0.5, inf, 0.0},        {-0.5, -inf, -0.0},       {1.5, -inf, -0.0},     {-1.5, inf, 0.0},
      {std::ldexp(1.0, 40) + 0.5, inf, 0.0},            {-std::ldexp(1.0, 40) - 1.5, inf, 0.0},
      {0.0, 0.0, inf},        {-0.0, 0.0, -inf},        {1.0, 0.0, -inf},      {-1.0, 0.0, inf},
      {2.0, 0.0, inf},        {-2.0, 0.0, -inf},        {3.0, 0.0, -inf},
      {std::ldexp(1.0, 63), 0.0, inf},                  {-std::ldexp(1.0, 63), 0.0, -inf},
      {std::ldexp(1.0, 64) + std::ldexp(1.0, 12), 0.0, inf},
      {std::ldexp(1.0, 120), 0.0, inf},                 {-std::ldexp(1.0, 1000), 0.0, -inf},
  };
  for (const Row& r : rows)
    for (bool tangent : {true, false}) {
      mpfr_t x;
      mpfr_init2(x, 53);
      mpfr_set_d(x, r.x, MPFR_RNDN);
      mpfr_ptr got = callModel(tangent, x, 53);
      const double expected = tangent ? r.tan : r.cot;
      if (std::isinf(expected) || expected == 0.0) {
        if (std::isinf(expected)) {
          EXPECT_TRUE(mpfr_inf_p(got)) << (tangent ? "tan " : "cot ") << r.x;
          EXPECT_EQ(mpfr_signbit(got) != 0, std::signbit(expected)) << (tangent ? "tan " : "cot ") << r.x;
        } else if (tangent) {
          EXPECT_TRUE(mpfr_zero_p(got) && !mpfr_signbit(got)) << "tan " << r.x;
        } else {
          // The half-integers: an exact zero of the sign of sin(pi x), not
          // the residue of pi x, which the wide exponent formats hold.
          EXPECT_TRUE(mpfr_zero_p(got)) << "cot " << r.x << " gives " << mpfr_get_d(got, MPFR_RNDN);
          EXPECT_EQ(mpfr_signbit(got) != 0, std::signbit(expected)) << "cot " << r.x;
        }
      }
      NumValue::releaseMPFR(got);
      mpfr_clear(x);
    }
  // Elsewhere MPFR's tanpi, and cos(pi x) / sin(pi x) at 1,000 bits.
  std::mt19937_64 random(5950);
  std::uniform_real_distribution<double> uniform(-20.0, 20.0);
  for (int n = 0; n < 2000; ++n) {
    mpfr_t x, reference, s, c;
    mpfr_init2(x, 53);
    mpfr_set_d(x, uniform(random), MPFR_RNDN);
    mpfr_inits2(1000, s, c, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(reference, 53);
    mpfr_tanpi(reference, x, MPFR_RNDN);
    mpfr_ptr tanGot = callModel(true, x, 53);
    EXPECT_TRUE(mpfr_equal_p(tanGot, reference)) << mpfr_get_d(x, MPFR_RNDN);
    mpfr_sinpi(s, x, MPFR_RNDN);
    mpfr_cospi(c, x, MPFR_RNDN);
    mpfr_div(c, c, s, MPFR_RNDN);
    mpfr_set(reference, c, MPFR_RNDN);
    mpfr_ptr cotGot = callModel(false, x, 53);
    EXPECT_TRUE(mpfr_equal_p(cotGot, reference)) << mpfr_get_d(x, MPFR_RNDN);
    NumValue::releaseMPFR(tanGot);
    NumValue::releaseMPFR(cotGot);
    mpfr_clears(x, reference, s, c, static_cast<mpfr_ptr>(nullptr));
  }
}

// Arguments below a double's range (the wide exponent formats have them):
// tan and cot of pi x as MPFR's tanpi and cospi / sinpi at 1,000 bits, a
// finite cotangent near 1 / (pi x), not the pole of the zeros.
TEST(TanCotPiXFunction, TinyArgumentsAsMPFR) {
  for (long e : {1080L, 1526L, 2046L, 32000L})
    for (double m : {1.0, -1.25, 1.7182818}) {
      mpfr_t x, reference, s, c;
      mpfr_init2(x, 24);
      mpfr_set_d(x, m, MPFR_RNDN);
      mpfr_div_2ui(x, x, static_cast<unsigned long>(e), MPFR_RNDN);
      mpfr_init2(reference, 24);
      mpfr_inits2(1000, s, c, static_cast<mpfr_ptr>(nullptr));
      mpfr_tanpi(reference, x, MPFR_RNDN);
      mpfr_ptr tanGot = callModel(true, x, 24);
      EXPECT_TRUE(mpfr_regular_p(tanGot) && mpfr_equal_p(tanGot, reference)) << "tan " << m << " 2^-" << e;
      mpfr_sinpi(s, x, MPFR_RNDN);
      mpfr_cospi(c, x, MPFR_RNDN);
      mpfr_div(c, c, s, MPFR_RNDN);
      mpfr_set(reference, c, MPFR_RNDN);
      mpfr_ptr cotGot = callModel(false, x, 24);
      EXPECT_TRUE(mpfr_regular_p(cotGot) && mpfr_equal_p(cotGot, reference)) << "cot " << m << " 2^-" << e;
      NumValue::releaseMPFR(tanGot);
      NumValue::releaseMPFR(cotGot);
      mpfr_clears(x, reference, s, c, static_cast<mpfr_ptr>(nullptr));
    }
}

// ---------------------------------------------------------------- rows where model and datapath part

// Zeros: the tangent gives x itself (the model +0 for both); the
// cotangent's datapath the divider's quotient, an infinity of x's sign.
// Subnormal operands: read as zeros (the tangent gives a zero of x's sign:
// no result is subnormal; it passed the pattern on).
// Integers: the quotient of the units, a zero (the tangent model +0).
TEST(TanCotPiXRows, DatapathBits) {
  const Format f = Format::ieee(8, 23);
  CoreHarness tangent(coreOf(true), {f}, {f}, quotientOptions());
  CoreHarness cotangent(coreOf(false), {f}, {f}, quotientOptions());
  auto run = [](CoreHarness& h, float x) {
    h.evaluator().setInput(0, patternOf(x).get());
    h.evaluator().evaluate();
    return floatOf(Pattern(h.evaluator().output(0)));
  };
  const float sub = std::numeric_limits<float>::denorm_min() * 3;
  EXPECT_EQ(bitsOf(run(tangent, 0.0f)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(run(tangent, -0.0f)), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(run(tangent, sub)), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(run(tangent, -sub)), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(run(tangent, std::numeric_limits<float>::denorm_min())), bitsOf(0.0f));
  EXPECT_EQ(bitsOf(run(tangent, -std::ldexp(std::numeric_limits<float>::min(), -1))), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(run(tangent, 3.0f)), bitsOf(-0.0f));
  EXPECT_EQ(bitsOf(run(tangent, -2.0f)), bitsOf(-0.0f));
  EXPECT_EQ(run(tangent, 0.5f), HUGE_VALF);
  EXPECT_EQ(run(tangent, 1.5f), -HUGE_VALF);
  EXPECT_EQ(run(tangent, -1.5f), HUGE_VALF);
  EXPECT_TRUE(std::isnan(run(tangent, HUGE_VALF)));
  // The direct path below 2^-13: pi x rounded to nearest.
  const float tiny = std::ldexp(1.375f, -15);
  EXPECT_NEAR(run(tangent, tiny), static_cast<float>(M_PI * tiny), std::ldexp(tiny, -21));
  EXPECT_EQ(run(cotangent, 0.0f), HUGE_VALF);
  EXPECT_EQ(run(cotangent, -0.0f), -HUGE_VALF);
  EXPECT_EQ(run(cotangent, sub), HUGE_VALF);
  EXPECT_EQ(run(cotangent, 1.0f), -HUGE_VALF);
  EXPECT_EQ(run(cotangent, -1.0f), HUGE_VALF);
  EXPECT_EQ(run(cotangent, 2.0f), HUGE_VALF);
  EXPECT_EQ(bitsOf(run(cotangent, 0.5f)), bitsOf(0.0f));
  EXPECT_TRUE(std::isnan(run(cotangent, -HUGE_VALF)));
  EXPECT_TRUE(std::isnan(run(cotangent, std::nanf(""))));
}

// cot(pi x) as cos(pi x) / sin(pi x) at the output's precision.
int cotPi(mpfr_ptr out, mpfr_srcptr x, mpfr_rnd_t rounding) {
  mpfr_t s;
  mpfr_init2(s, mpfr_get_prec(out));
  mpfr_sinpi(s, x, MPFR_RNDN);
  mpfr_cospi(out, x, MPFR_RNDN);
  const int t = mpfr_div(out, out, s, rounding);
  mpfr_clear(s);
  return t;
}

// One step from the poles and zeros: the half-integers and integers with
// their neighbours, and the smallest normal numbers with theirs above.
TEST(TanCotPiXRows, OneStepFromPolesAndZeros) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    std::vector<Pattern> args;
    mpfr_t v;
    mpfr_init2(v, 64);
    for (double centre : {0.5, 1.0, 1.5, 2.0, 3.0, -0.5, -1.0, -2.5}) {
      mpfr_set_d(v, centre, MPFR_RNDN);
      for (const Pattern& p : withNeighbours(nearestPattern(v, f.wE, f.wF), f.wE, f.wF)) args.push_back(p);
    }
    mpfr_clear(v);
    for (bool negative : {false, true})
      for (const Pattern& p : withNeighbours(ieeePattern(f.wE, f.wF, negative, 1, 1), f.wE, f.wF)) args.push_back(p);
    checkSignsWithinBound(coreOf(true), f, quotientOptions(), args, mpfr_tanpi, "tanpi " + formatName(f.wE, f.wF));
    checkSignsWithinBound(coreOf(false), f, quotientOptions(), args, cotPi, "cotpi " + formatName(f.wE, f.wF));
  }
}

// At and next to |x| = 2^-Q and 2^(-Q-1) (Q = floor((wF + 2)/2), the
// units' tiny bound; 2^(-s-1) with s = ceil((wF + 1)/2) is 2^(-Q-1)):
// within the bound, the sign of the function.
TEST(TanCotPiXRows, SmallArgumentBoundaries) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const unsigned long bias = (1UL << (f.wE - 1)) - 1;
    const unsigned long q = static_cast<unsigned long>((f.wF + 2) / 2);
    const std::vector<Pattern> args = aroundPowersOfTwo(f.wE, f.wF, {bias - q, bias - q - 1});
    checkSignsWithinBound(coreOf(true), f, quotientOptions(), args, mpfr_tanpi, "tanpi " + formatName(f.wE, f.wF));
    checkSignsWithinBound(coreOf(false), f, quotientOptions(), args, cotPi, "cotpi " + formatName(f.wE, f.wF));
  }
}

TEST(TanCotPiXGhdl, CotangentHalf) {
  const Format f = Format::ieee(5, 10);
  checkGhdlRow({"CotPi_5_10", coreOf(false), {f}, f, quotientOptions()}, 58);
}

} // namespace nomora_tancotpix_test
