// The generator's own algorithms: the Remez fit equioscillates and reports
// its largest error, rounding with re-fits is never worse than rounding the
// minimax coefficients alone, and the quotients give finite values and
// coefficients at their removable singular points.

#include <gtest/gtest.h>

#include <random>

#include "functions.h"
#include "record.h"
#include "remez.h"

namespace polycachegen_algorithms_test {

using polycache::Function;
using polycache::Key;
using polycache::Real;

constexpr mpfr_prec_t kP = 100;

// The error Q - g at tau.
void errorAt(mpfr_ptr out, const std::vector<Real>& b, const polycache::PointFunction& g, mpfr_srcptr tau) {
  Real q(kP), f(kP);
  polycache::evaluatePolynomial(q, b, tau);
  g(f, tau);
  mpfr_sub(out, q, f, MPFR_RNDN);
}

// The extrema of the error by the test's own search: 4001 samples, each
// local maximum of |e| refined by golden-section search. Value and place of
// each, in order.
struct Extremum {
  Real tau{kP};
  Real e{kP};
};

std::vector<Extremum> extremaOf(const std::vector<Real>& b, const polycache::PointFunction& g) {
  const int n = 4001;
  std::vector<Real> tau, e;
  for (int i = 0; i < n; ++i) {
    tau.emplace_back(kP);
    mpfr_set_ui(tau.back(), static_cast<unsigned long>(i), MPFR_RNDN);
    mpfr_div_ui(tau.back(), tau.back(), n - 1, MPFR_RNDN);
    e.emplace_back(kP);
    errorAt(e.back(), b, g, tau.back());
  }
  std::vector<Extremum> out;
  for (int i = 0; i < n; ++i) {
    const bool left = i == 0 || mpfr_cmpabs(e[i], e[i - 1]) >= 0;
    const bool right = i == n - 1 || mpfr_cmpabs(e[i], e[i + 1]) > 0;
    if (!left || !right) continue;
    Extremum x;
    mpfr_set(x.tau, tau[i], MPFR_RNDN);
    mpfr_set(x.e, e[i], MPFR_RNDN);
    if (i > 0 && i < n - 1) {
      // Golden-section search of |e| on the two neighbouring steps.
      Real lo(kP), hi(kP), c(kP), d(kP), ec(kP), ed(kP), ratio(kP);
      mpfr_set(lo, tau[i - 1], MPFR_RNDN);
      mpfr_set(hi, tau[i + 1], MPFR_RNDN);
      mpfr_sqrt_ui(ratio, 5, MPFR_RNDN);
      mpfr_sub_ui(ratio, ratio, 1, MPFR_RNDN);
      mpfr_div_2ui(ratio, ratio, 1, MPFR_RNDN);
      for (int step = 0; step < 60; ++step) {
        mpfr_sub(c, hi, lo, MPFR_RNDN);
        mpfr_mul(c, c, ratio, MPFR_RNDN);
        mpfr_sub(d, hi, c, MPFR_RNDN);
        mpfr_add(c, lo, c, MPFR_RNDN);
        errorAt(ec, b, g, c);
        errorAt(ed, b, g, d);
        if (mpfr_cmpabs(ec, ed) > 0)
          mpfr_set(lo, d, MPFR_RNDN);
        else
          mpfr_set(hi, c, MPFR_RNDN);
      }
      mpfr_add(x.tau, lo, hi, MPFR_RNDN);
      mpfr_div_2ui(x.tau, x.tau, 1, MPFR_RNDN);
      errorAt(x.e, b, g, x.tau);
    }
    out.push_back(x);
  }
  return out;
}

struct FitCase {
  std::string what;
  std::string function;
  int a;
  long segment;
  int degree;
  int out;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.what; }

class PolycachegenRemez : public ::testing::TestWithParam<FitCase> {};

// The fit of a segment of a cache function: d + 2 alternating extrema of
// equal size within 2^-10 relative, and the reported error is the largest.
TEST_P(PolycachegenRemez, EquioscillatesAndReportsItsLargestError) {
  const FitCase& c = GetParam();
  const Function* f = polycache::findFunction(c.function);
  ASSERT_NE(f, nullptr);
  const Key key{10, c.out, c.degree};
  const polycache::SegmentFit fit = polycache::fitSegment(*f, key, c.a, 1, c.segment);
  ASSERT_EQ(fit.fit.coefficients.size(), static_cast<std::size_t>(c.degree + 1));
  EXPECT_TRUE(fit.fit.converged);
  EXPECT_LE(fit.fit.rounds, 12);
  const polycache::PointFunction g = [f, &c](mpfr_ptr out, mpfr_srcptr tau) {
    Real u(kP + 64);
    mpfr_add_ui(u, tau, static_cast<unsigned long>(c.segment), MPFR_RNDN);
    mpfr_mul_2si(u, u, -c.a, MPFR_RNDN);
    f->evaluate(out, u, kP + 32);
  };
  std::vector<Real> b;
  for (const Real& x : fit.fit.coefficients) {
    b.emplace_back(kP);
    mpfr_set(b.back(), x, MPFR_RNDN);
  }
  const std::vector<Extremum> ext = extremaOf(b, g);
  // The largest extrema alternate in sign: take the largest of each sign run.
  std::vector<Extremum> runs;
  for (const Extremum& x : ext) {
    if (!runs.empty() && polycache::sgn(runs.back().e) == polycache::sgn(x.e)) {
      if (mpfr_cmpabs(x.e, runs.back().e) > 0) runs.back() = x;
    } else {
      runs.push_back(x);
    }
  }
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.degree + 2));
  Real largest(kP, 0), smallest(kP), spread(kP);
  mpfr_set_inf(smallest, 1);
  for (const Extremum& x : runs) {
    if (mpfr_cmpabs(x.e, largest) > 0) mpfr_abs(largest, x.e, MPFR_RNDN);
    if (mpfr_cmpabs(x.e, smallest) < 0) mpfr_abs(smallest, x.e, MPFR_RNDN);
  }
  mpfr_sub(spread, largest, smallest, MPFR_RNDN);
  mpfr_div(spread, spread, largest, MPFR_RNDN);
  EXPECT_LE(mpfr_get_d(spread, MPFR_RNDN), 1.0 / 1024) << c.what;
  // The reported error is the largest error, to the precision of the search.
  Real gap(kP);
  mpfr_sub(gap, fit.fit.error, largest, MPFR_RNDN);
  mpfr_div(gap, gap, largest, MPFR_RNDN);
  EXPECT_LE(std::abs(mpfr_get_d(gap, MPFR_RNDN)), 1e-9) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PolycachegenRemez,
                         ::testing::Values(FitCase{"inverseDegree1", "inverse", 4, 0, 1, 11},
                                           FitCase{"inverseDegree3", "inverse", 2, 3, 3, 38},
                                           FitCase{"sinPiAtZero", "sinpixo2o2x", 3, 0, 2, 20},
                                           FitCase{"logAtOne", "log1pxo2oxm1", 4, 15, 4, 47},
                                           FitCase{"expm1Degree5", "eatxm1o2x", 1, 0, 5, 53},
                                           FitCase{"sqrtDegree0", "sqrt1pxo2", 6, 40, 0, 11},
                                           FitCase{"asinHalf", "arcsinx", 1, 0, 2, 13}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.what; });

// The largest error of the coefficients c_k (values) on the segment.
double errorOf(const Function& f, const Key& key, int a, long segment, const std::vector<mpq_class>& c) {
  Real low(key.out + 64), high(key.out + 64);
  polycache::measureError(f, key, a, segment, c, false, low, high);
  mpfr_neg(low, low, MPFR_RNDN);
  mpfr_max(high, high, low, MPFR_RNDN);
  return mpfr_get_d(high, MPFR_RNDN);
}

struct RoundCase {
  std::string function;
  Key key;
  int a, g;
  long segment;
};

// Rounding from the highest coefficient down with re-fits of the lower
// ones is never worse than rounding each minimax coefficient on its own.
TEST(PolycachegenRounding, RefitIsNeverWorseThanPlainRounding) {
  const std::vector<RoundCase> cases{
      {"inverse", {10, 11, 1}, 4, 1, 0},      {"inverse", {23, 26, 2}, 6, 1, 17},
      {"sinpixo2o2x", {17, 20, 2}, 4, 2, 9},  {"log1pxox", {35, 38, 3}, 5, 1, 0},
      {"arctanxox", {44, 47, 4}, 4, 2, 11},   {"eatxo2", {52, 53, 5}, 5, 1, 31},
      {"cbrt2p2xo2", {26, 28, 2}, 7, 3, 100}, {"recipSqrtEven", {17, 18, 2}, 3, 1, 0},
  };
  for (const RoundCase& c : cases) {
    const Function& f = *polycache::findFunction(c.function);
    const polycache::SegmentFit fit = polycache::fitSegment(f, c.key, c.a, c.g, c.segment);
    std::vector<mpq_class> refit, plain;
    for (int k = 0; k <= c.key.degree; ++k) {
      const long fk = c.key.out + c.g - k * c.a;
      // c_k of the re-fitted rounding.
      mpq_class v(fit.rounded[static_cast<std::size_t>(k)]);
      if (fk >= 0)
        mpq_div_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(fk));
      else
        mpq_mul_2exp(v.get_mpq_t(), v.get_mpq_t(), static_cast<mp_bitcnt_t>(-fk));
      refit.push_back(v);
      // The minimax coefficient b_k 2^(k a), rounded on its own.
      Real scaled(c.key.out + 200);
      mpfr_mul_2si(scaled, fit.fit.coefficients[static_cast<std::size_t>(k)], static_cast<long>(k) * c.a, MPFR_RNDN);
      mpq_class w(polycache::roundToGrid(scaled, fk));
      if (fk >= 0)
        mpq_div_2exp(w.get_mpq_t(), w.get_mpq_t(), static_cast<mp_bitcnt_t>(fk));
      else
        mpq_mul_2exp(w.get_mpq_t(), w.get_mpq_t(), static_cast<mp_bitcnt_t>(-fk));
      plain.push_back(w);
    }
    const double withRefit = errorOf(f, c.key, c.a, c.segment, refit);
    const double alone = errorOf(f, c.key, c.a, c.segment, plain);
    EXPECT_LE(withRefit, alone) << c.function << " (" << c.key.in << ", " << c.key.out << ", " << c.key.degree
                                << ") segment " << c.segment;
    EXPECT_GT(withRefit, 0.0);
  }
}

// The quotients at their removable singular points: finite values equal to
// the limits the nearby values approach, and finite fitted coefficients on
// the segments that reach them.
TEST(PolycachegenSingularities, LimitsAndFiniteCoefficients) {
  struct Case {
    std::string function;
    bool atOne; // the quotient by u - 1
  };
  const std::vector<Case> cases{{"sinpixo2o2x", false},  {"arctanxox", false},   {"arcsinxo2x", false},
                                {"log1pxox", false},     {"log1pxo2oxm1", true}, {"log21pxo2x", false},
                                {"log21pxo2oxm1", true}, {"tlog101pxox", false}, {"tlog101pxo2ox", true},
                                {"eatxm1o2x", false},    {"eatmxm1omx", false}};
  for (const Case& c : cases) {
    const Function& f = *polycache::findFunction(c.function);
    Real u(200), at(100), near(100), gap(100);
    mpfr_set_ui(u, c.atOne ? 1 : 0, MPFR_RNDN);
    f.evaluate(at, u, 150);
    ASSERT_TRUE(mpfr_number_p(at)) << c.function;
    // 2^-40 away the value is within 2^-35 of the limit.
    Real step(200);
    mpfr_set_ui_2exp(step, 1, -40, MPFR_RNDN);
    if (c.atOne)
      mpfr_sub(u, u, step, MPFR_RNDN);
    else
      mpfr_set(u, step, MPFR_RNDN);
    f.evaluate(near, u, 150);
    mpfr_sub(gap, near, at, MPFR_RNDN);
    EXPECT_LT(std::abs(mpfr_get_d(gap, MPFR_RNDN)), std::ldexp(1.0, -35)) << c.function;
    // The fit of the segment of a fine table that reaches the point.
    const long segment = c.atOne ? 255 : 0;
    const polycache::SegmentFit fit = polycache::fitSegment(f, Key{35, 38, 3}, 8, 2, segment);
    for (const Real& b : fit.fit.coefficients) EXPECT_TRUE(mpfr_number_p(b)) << c.function;
    for (const mpz_class& v : fit.rounded) EXPECT_LT(abs(v), mpz_class(1) << 60) << c.function;
    EXPECT_TRUE(mpfr_number_p(fit.fit.error)) << c.function;
    EXPECT_LT(mpfr_get_d(fit.fit.error, MPFR_RNDN), std::ldexp(1.0, -38)) << c.function;
  }
}

} // namespace polycachegen_algorithms_test
