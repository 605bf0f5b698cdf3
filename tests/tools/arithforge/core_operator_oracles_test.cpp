// The test vectors of the operators on the floating-point function cores
// against oracles written apart from the cores. Correctly rounded runs at
// (8,23) with subnormal numbers give, on every line of their response
// files, the machine's float quotient and reciprocal, sqrtf, floorf, ceilf,
// roundf, rintf, the fractional part x - truncf(x) as modff gives it,
// fdimf, ldexpf (where the exact result is not below the normal numbers)
// and the float product; the comparisons agree with C's relational
// operators (not equal is false with a NaN); minimum and maximum are
// fminimum_num and fmaximum_num (by magnitude fminimum_mag_num and
// fmaximum_mag_num).
// For the faithful cores (the trigonometric ones, the reciprocal square
// root, the hypotenuses and range reduction) MPFR's value of the function
// lies between the two alternatives of every line.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "function_ranges.h"
#include "operator_oracle_support.h"

namespace {

using arithforge_test::Number;
using arithforge_flow_test::checkFloats;
using arithforge_flow_test::floatOf;
using arithforge_flow_test::integerOf;
using arithforge_flow_test::Vectors;
using Floats = std::vector<float>;
using Fields = std::vector<mpz_class>;

class ArithforgeCoreOracles : public arithforge_flow_test::OperatorOracleTest {};

TEST_F(ArithforgeCoreOracles, DivisionAndReciprocalAreTheFloatQuotient) {
  for (const char* version : {"0", "1", "2"}) {
    SCOPED_TRACE(version);
    checkFloats(vectorsOf({"FPDiv", "8", "23", version}), [](const Floats& x, const Fields&) { return x[0] / x[1]; });
  }
  checkFloats(vectorsOf({"FPInverse", "8", "23"}), [](const Floats& x, const Fields&) { return 1.0f / x[0]; });
}

TEST_F(ArithforgeCoreOracles, SquareRootIsSqrtf) {
  checkFloats(vectorsOf({"FPSqrt", "8", "23"}), [](const Floats& x, const Fields&) { return std::sqrt(x[0]); });
}

TEST_F(ArithforgeCoreOracles, RoundingFunctionsAreTheLibraryFunctions) {
  struct Row {
    const char* name;
    std::function<float(float)> f;
  };
  const std::vector<Row> rows = {
      {"FPFloor", [](float x) { return std::floor(x); }},
      {"FPCeil", [](float x) { return std::ceil(x); }},
      {"FPRound", [](float x) { return std::round(x); }},
      {"FPRint", [](float x) { return std::rint(x); }},
      // x - trunc(x), a zero with the sign of x as modf gives it.
      {"FPFrac", [](float x) {
         float whole;
         return std::modf(x, &whole);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    checkFloats(vectorsOf({row.name, "8", "23"}), [&](const Floats& x, const Fields&) { return row.f(x[0]); });
  }
}

TEST_F(ArithforgeCoreOracles, PositiveDifferenceIsFdimf) {
  checkFloats(vectorsOf({"FPDim", "8", "23"}), [](const Floats& x, const Fields&) { return std::fdim(x[0], x[1]); });
}

// y is the signed 10-bit integer of the second field. On the vectors whose
// exact results are not below the normal numbers: there the core cuts the
// significand where ldexpf rounds it.
TEST_F(ArithforgeCoreOracles, LdExpIsLdexpf) {
  const Vectors v = vectorsOf({"FPLdExp", "8", "23", "10"});
  std::size_t compared = 0;
  for (std::size_t k = 0; k < v.in.size() && k < v.out.size(); ++k) {
    const float x = floatOf(v.in[k][0]);
    const int y = static_cast<int>(integerOf(v.in[k][1], 10, true).get_si());
    const double exact = std::ldexp(static_cast<double>(x), y);
    if (exact != 0 && std::fabs(exact) < static_cast<double>(FLT_MIN)) continue;
    const float want = std::ldexp(x, y);
    arithforge_flow_test::expectFloat(v.out[k][0], want, "line " + std::to_string(k));
    ++compared;
    if (HasFailure()) return;
  }
  EXPECT_GT(compared, 1000u);
}

// The core multiplies whatever the select.
TEST_F(ArithforgeCoreOracles, MultiplyOrAddWithSubnormalsIsTheFloatProduct) {
  checkFloats(vectorsOf({"FPAddMultSubnorm", "8", "23"}), [](const Floats& x, const Fields&) { return x[0] * x[1]; });
}

TEST_F(ArithforgeCoreOracles, ComparisonsAreTheRelationalOperators) {
  struct Row {
    const char* type;
    std::function<bool(float, float)> holds;
  };
  const std::vector<Row> rows = {
      {"-2", [](float a, float b) { return a < b; }},
      {"-1", [](float a, float b) { return a <= b; }},
      {"0", [](float a, float b) { return a == b; }},
      {"1", [](float a, float b) { return a >= b; }},
      {"2", [](float a, float b) { return a > b; }},
      {"3", [](float a, float b) { return a != b && !std::isnan(a) && !std::isnan(b); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const Vectors v = vectorsOf({"FPCompare", "8", "23", row.type});
    for (std::size_t k = 0; k < v.in.size(); ++k) {
      const float a = floatOf(v.in[k][0]), b = floatOf(v.in[k][1]);
      ASSERT_EQ(v.out[k][0], row.holds(a, b) ? 1 : 0) << "line " << k << ": " << a << " " << b;
    }
  }
}

// The minimum or maximum, of the values or of their magnitudes (equal
// magnitudes fall back to the signed order), alone or chosen by the fused
// units' select: the C library's
// minimumNumber and maximumNumber of IEEE 754-2019, which take the other
// operand of a NaN, quiet or signalling (fmin and fmax give a NaN for a
// signalling one), a NaN only of two, and order the zeros by sign.
TEST_F(ArithforgeCoreOracles, MinimumAndMaximumAreTheLibraryFunctions) {
  struct Row {
    const char* name;
    float (*f)(float, float);
    // The fused units' select s: 0 the minimum, 1 the maximum.
    float (*selected)(float, float) = nullptr;
  };
  for (const Row& row : {Row{"FPMin", fminimum_numf}, Row{"FPMax", fmaximum_numf}, Row{"FPMinAbs", fminimum_mag_numf},
                         Row{"FPMaxAbs", fmaximum_mag_numf}, Row{"FPMinMaxFused", fminimum_numf, fmaximum_numf},
                         Row{"FPMinMaxAbsFused", fminimum_mag_numf, fmaximum_mag_numf}}) {
    SCOPED_TRACE(row.name);
    const Vectors v = vectorsOf({row.name, "8", "23"});
    checkFloats(v, [&](const Floats& x, const Fields& bits) {
      return (row.selected && bits[2] != 0 ? row.selected : row.f)(x[0], x[1]);
    });
    // The special values in every combination hold lines with one NaN
    // operand, a signalling one among them, and with two.
    std::size_t oneNaN = 0, signalling = 0, twoNaN = 0;
    for (std::size_t k = 0; k < v.in.size(); ++k) {
      const bool a = std::isnan(floatOf(v.in[k][0])), b = std::isnan(floatOf(v.in[k][1]));
      oneNaN += a != b;
      twoNaN += a && b;
      for (std::size_t p = 0; p < 2; ++p)
        signalling += std::isnan(floatOf(v.in[k][p])) && !mpz_tstbit(v.in[k][p].get_mpz_t(), 22);
    }
    EXPECT_GE(oneNaN, 20u);
    EXPECT_GE(signalling, 20u);
    EXPECT_GE(twoNaN, 1u);
  }
}

// ---------------------------------------------------------------- faithful cores

// The value of an IEEE pattern of (wE, wF) bits.
void ieeeValue(mpfr_ptr out, const mpz_class& bits, int wE, int wF) {
  const mpz_class fraction = bits & ((mpz_class(1) << wF) - 1);
  const long exponent = mpz_class((bits >> wF) & ((mpz_class(1) << wE) - 1)).get_si();
  const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + wF)) != 0;
  const long bias = (1l << (wE - 1)) - 1;
  if (exponent == (1l << wE) - 1) {
    if (fraction != 0)
      mpfr_set_nan(out);
    else
      mpfr_set_inf(out, negative ? -1 : 1);
    return;
  }
  // Subnormal numbers and zeros: 0.f 2^(1 - bias); others 1.f 2^(e - bias).
  const mpz_class significand = exponent == 0 ? fraction : fraction + (mpz_class(1) << wF);
  mpfr_set_z_2exp(out, significand.get_mpz_t(), (exponent == 0 ? 1 : exponent) - bias - wF, MPFR_RNDN);
  if (negative) mpfr_neg(out, out, MPFR_RNDN);
  if (negative && mpfr_zero_p(out)) mpfr_set_zero(out, -1);
}

using Reference = std::function<void(mpfr_ptr r, const std::vector<mpfr_ptr>& x)>;

constexpr mpfr_prec_t kPrecision = 600;

// Every line whose operands are not subnormal: the reference value of the
// function, at 600 bits, lies between the first two alternatives of each
// output, the faithful pair that the further alternatives of a bound above
// 1 surround (both NaN when it is a NaN), unless it lies below the normal
// numbers of the output format (these cores take subnormal operands and
// results as zeros). An infinite alternative stands for 2^(emax + 1) on
// the real line, as the response files count it: a result past it takes
// infinity for both. Where the operator's function is bounded
// (function_ranges.h) and the neighbour on one side lies beyond the range,
// that side is the format's value nearest inside it, with the reference
// between it and the range's end. The output format is (wE, outFraction);
// the inputs are single precision.
void checkBetween(const Vectors& v, const std::vector<Reference>& outputs, int wE = 8, int outFraction = 23,
                  const std::string& op = "") {
  Number rangeLo(kPrecision), rangeHi(kPrecision);
  const bool bounded = arithforge_test::functionRange(op, rangeLo, rangeHi);
  auto insideEnd = [&](mpfr_srcptr alternative, mpfr_srcptr want) {
    return bounded && arithforge_test::nearestInsideTheRange(alternative, rangeLo, rangeHi, outFraction) &&
           mpfr_cmp(want, rangeLo) >= 0 && mpfr_cmp(want, rangeHi) <= 0;
  };
  // Whatever exponent range the run left for its format.
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  Number low(kPrecision), high(kPrecision), want(kPrecision);
  for (std::size_t k = 0; k < v.in.size() && k < v.out.size(); ++k) {
    std::vector<std::unique_ptr<Number>> operands;
    std::vector<mpfr_ptr> x;
    std::string where = "line " + std::to_string(k) + ":";
    bool subnormal = false;
    for (const mpz_class& bits : v.in[k]) {
      operands.push_back(std::make_unique<Number>(kPrecision));
      ieeeValue(*operands.back(), bits, 8, 23);
      x.push_back(*operands.back());
      where += " " + std::to_string(floatOf(bits));
      subnormal = subnormal || std::fpclassify(floatOf(bits)) == FP_SUBNORMAL;
    }
    if (subnormal) continue;
    ASSERT_EQ(v.groups.size(), outputs.size()) << where;
    std::size_t first = 0;
    for (std::size_t j = 0; j < outputs.size(); first += v.groups[j], ++j) {
      ASSERT_GE(v.groups[j], 2u) << where;
      ASSERT_LE(first + v.groups[j], v.out[k].size()) << where;
      outputs[j](want, x);
      ieeeValue(low, v.out[k][first], wE, outFraction);
      ieeeValue(high, v.out[k][first + 1], wE, outFraction);
      const std::string text = where + " output " + std::to_string(j) + " reference " +
                               std::to_string(mpfr_get_d(want, MPFR_RNDN)) + " alternatives " +
                               std::to_string(mpfr_get_d(low, MPFR_RNDN)) + " " +
                               std::to_string(mpfr_get_d(high, MPFR_RNDN));
      if (mpfr_nan_p(want)) {
        ASSERT_TRUE(mpfr_nan_p(low) && mpfr_nan_p(high)) << text;
        continue;
      }
      ASSERT_FALSE(mpfr_nan_p(low) || mpfr_nan_p(high)) << text;
      // No alternative beyond the function's range.
      for (std::size_t a = 0; bounded && a < v.groups[j]; ++a) {
        Number value(kPrecision);
        ieeeValue(value, v.out[k][first + a], wE, outFraction);
        ASSERT_TRUE(mpfr_cmp(value, rangeLo) >= 0 && mpfr_cmp(value, rangeHi) <= 0)
            << text << ": alternative " << a << " is " << mpfr_get_d(value, MPFR_RNDN);
      }
      if (mpfr_regular_p(want) && mpfr_get_exp(want) <= 2 - (1l << (wE - 1))) continue;
      // A lower +infinity and an upper -infinity at 2^(emax + 1), emax =
      // 2^(wE - 1) - 1, with their sign.
      if (mpfr_inf_p(low) && !mpfr_signbit(low)) mpfr_set_si_2exp(low, 1, 1l << (wE - 1), MPFR_RNDN);
      if (mpfr_inf_p(high) && mpfr_signbit(high)) mpfr_set_si_2exp(high, -1, 1l << (wE - 1), MPFR_RNDN);
      ASSERT_TRUE(mpfr_cmp(low, want) <= 0 || insideEnd(low, want)) << text;
      ASSERT_TRUE(mpfr_cmp(high, want) >= 0 || insideEnd(high, want)) << text;
    }
  }
}

// A reference of one argument from an MPFR function.
Reference unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](mpfr_ptr r, const std::vector<mpfr_ptr>& x) { f(r, x[0], MPFR_RNDN); };
}

void cotPi(mpfr_ptr r, const std::vector<mpfr_ptr>& x) {
  mpfr_tanpi(r, x[0], MPFR_RNDN);
  mpfr_ui_div(r, 1, r, MPFR_RNDN);
}

TEST_F(ArithforgeCoreOracles, TrigonometricCoresLieBetweenTheirAlternatives) {
  struct Row {
    std::vector<std::string> op;
    std::vector<Reference> outputs;
  };
  const std::vector<Row> rows = {
      {{"FPSinX", "8", "23"}, {unary(mpfr_sin)}},
      {{"FPCosX", "8", "23"}, {unary(mpfr_cos)}},
      {{"FPSinCosX", "8", "23"}, {unary(mpfr_sin), unary(mpfr_cos)}},
      {{"FPTanX", "8", "23"}, {unary(mpfr_tan)}},
      {{"FPCotX", "8", "23"}, {unary(mpfr_cot)}},
      {{"FPSinPiX", "8", "23"}, {unary(mpfr_sinpi)}},
      {{"FPCosPiX", "8", "23"}, {unary(mpfr_cospi)}},
      {{"FPSinCosPiX", "8", "23"}, {unary(mpfr_sinpi), unary(mpfr_cospi)}},
      {{"FPTanPiX", "8", "23"}, {unary(mpfr_tanpi)}},
      {{"FPCotPiX", "8", "23"}, {cotPi}},
      {{"FPArcsinX", "8", "23"}, {unary(mpfr_asin)}},
      {{"FPArcsinPi", "8", "23"}, {unary(mpfr_asinpi)}},
      {{"FPArccosX", "8", "23"}, {unary(mpfr_acos)}},
      {{"FPArctanX", "8", "23"}, {unary(mpfr_atan)}},
      // atan2(a, b): the angle of the point with abscissa b, ordinate a.
      {{"FPArctan2", "8", "23"}, {[](mpfr_ptr r, const std::vector<mpfr_ptr>& x) { mpfr_atan2(r, x[0], x[1], MPFR_RNDN); }}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op.front());
    checkBetween(vectorsOf(row.op, true, false), row.outputs, 8, 23, row.op.front());
  }
}

// The arccosine and arctangent over pi, among them values within 2^-100 of
// +-1/2 (acospi(-1e-38), atanpi(-1.6e31)), where the alternatives lie on
// either side of the exact value.
TEST_F(ArithforgeCoreOracles, OverPiCoresLieBetweenTheirAlternatives) {
  checkBetween(vectorsOf({"FPArccosPi", "8", "23"}, true, false), {unary(mpfr_acospi)}, 8, 23, "FPArccosPi");
  checkBetween(vectorsOf({"FPArctanPi", "8", "23"}, true, false), {unary(mpfr_atanpi)}, 8, 23, "FPArctanPi");
}

// The hypotenuse in three dimensions follows the formula, an infinite
// operand giving +infinity beside a NaN (as MPFR's two-operand hypotenuse
// and IEEE 754 do).
TEST_F(ArithforgeCoreOracles, RootAndHypotenuseCoresLieBetweenTheirAlternatives) {
  // Minus infinity for -0, as the core's function says (MPFR's is +inf).
  checkBetween(vectorsOf({"FPRecipSqrt", "8", "23"}, true, false), {[](mpfr_ptr r, const std::vector<mpfr_ptr>& x) {
                 if (mpfr_zero_p(x[0]) && mpfr_signbit(x[0]))
                   mpfr_set_inf(r, -1);
                 else
                   mpfr_rec_sqrt(r, x[0], MPFR_RNDN);
               }});
  checkBetween(vectorsOf({"FPHypot", "8", "23"}, true, false),
               {[](mpfr_ptr r, const std::vector<mpfr_ptr>& x) { mpfr_hypot(r, x[0], x[1], MPFR_RNDN); }});
  checkBetween(vectorsOf({"FPHypot3d", "8", "23"}, true, false), {[](mpfr_ptr r, const std::vector<mpfr_ptr>& x) {
                 if (mpfr_inf_p(x[0]) || mpfr_inf_p(x[1]) || mpfr_inf_p(x[2])) {
                   mpfr_set_inf(r, 1);
                   return;
                 }
                 Number square(2 * kPrecision);
                 mpfr_sqr(r, x[0], MPFR_RNDN);
                 mpfr_sqr(square, x[1], MPFR_RNDN);
                 mpfr_add(r, r, square, MPFR_RNDN);
                 mpfr_sqr(square, x[2], MPFR_RNDN);
                 mpfr_add(r, r, square, MPFR_RNDN);
                 mpfr_sqrt(r, r, MPFR_RNDN);
               }});
}

// The fraction of a full turn, (x mod 2 pi) / 2 pi in [0, 1), with seven
// more fraction bits, for every finite x, small ones of either sign too; a
// NaN for the infinities.
TEST_F(ArithforgeCoreOracles, RangeReductionLiesBetweenItsAlternatives) {
  Vectors v = vectorsOf({"FPRangeReduction", "8", "23"}, true, false), turns;
  turns.groups = v.groups;
  std::size_t small = 0;
  for (std::size_t k = 0; k < v.in.size() && k < v.out.size(); ++k) {
    const float x = floatOf(v.in[k][0]);
    if (std::fabs(x) < std::ldexp(1.0f, -11) && x != 0) ++small;
    turns.in.push_back(v.in[k]);
    turns.out.push_back(v.out[k]);
  }
  EXPECT_GT(small, 400u);
  checkBetween(
      turns,
      {[](mpfr_ptr r, const std::vector<mpfr_ptr>& x) {
        if (!mpfr_number_p(x[0])) {
          mpfr_set_nan(r);
          return;
        }
        Number turn(kPrecision);
        mpfr_const_pi(turn, MPFR_RNDN);
        mpfr_mul_2ui(turn, turn, 1, MPFR_RNDN);
        mpfr_div(r, x[0], turn, MPFR_RNDN);
        mpfr_frac(turn, r, MPFR_RNDN);  // in (-1, 1), of the sign of r
        if (mpfr_sgn(turn.get()) < 0) mpfr_add_ui(turn, turn, 1, MPFR_RNDN);
        mpfr_set(r, turn, MPFR_RNDN);
      }},
      8, 30);
}

} // namespace
