// The Remez exchange on a grid with refined extrema.

#include "remez.h"

#include <algorithm>

namespace polycache {

std::vector<Real> unitGrid(int points, mpfr_prec_t precision) {
  std::vector<Real> grid;
  grid.reserve(static_cast<std::size_t>(points));
  for (int i = 0; i < points; ++i) {
    grid.emplace_back(precision);
    mpfr_set_ui(grid.back(), static_cast<unsigned long>(i), MPFR_RNDN);
    mpfr_div_ui(grid.back(), grid.back(), static_cast<unsigned long>(points - 1), MPFR_RNDN);
  }
  return grid;
}

void evaluatePolynomial(mpfr_ptr out, const std::vector<Real>& coefficients, mpfr_srcptr tau) {
  if (coefficients.empty()) {
    mpfr_set_zero(out, 1);
    return;
  }
  mpfr_set(out, coefficients.back(), MPFR_RNDN);
  for (std::size_t k = coefficients.size() - 1; k-- > 0;) mpfr_fma(out, out, tau, coefficients[k], MPFR_RNDN);
}

namespace {

// Solves the (d + 2) x (d + 2) levelled system: sum_k b_k tau_j^k +
// (-1)^j E = g_j. Gaussian elimination with partial pivoting, ties to the
// lowest row. Returns b_0 .. b_d and E; false for a singular system.
bool solveLevelled(const std::vector<Real>& tau, const std::vector<Real>& g, int degree, mpfr_prec_t p,
                   std::vector<Real>& b, Real& level) {
  const int n = degree + 2;
  std::vector<std::vector<Real>> a(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    std::vector<Real>& row = a[static_cast<std::size_t>(j)];
    Real power(p, 1);
    for (int k = 0; k <= degree; ++k) {
      row.emplace_back(power);
      mpfr_mul(power, power, tau[static_cast<std::size_t>(j)], MPFR_RNDN);
    }
    row.emplace_back(p, j % 2 == 0 ? 1 : -1);
    row.emplace_back(g[static_cast<std::size_t>(j)]);
  }
  Real factor(p), product(p);
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (mpfr_cmpabs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)],
                      a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)]) > 0)
        pivot = r;
    if (mpfr_zero_p(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)])) return false;
    std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(pivot)]);
    const std::vector<Real>& pr = a[static_cast<std::size_t>(c)];
    for (int r = c + 1; r < n; ++r) {
      std::vector<Real>& row = a[static_cast<std::size_t>(r)];
      mpfr_div(factor, row[static_cast<std::size_t>(c)], pr[static_cast<std::size_t>(c)], MPFR_RNDN);
      for (int k = c; k <= n; ++k) {
        mpfr_mul(product, factor, pr[static_cast<std::size_t>(k)], MPFR_RNDN);
        mpfr_sub(row[static_cast<std::size_t>(k)], row[static_cast<std::size_t>(k)], product, MPFR_RNDN);
      }
    }
  }
  std::vector<Real> x(static_cast<std::size_t>(n), Real(p));
  for (int r = n - 1; r >= 0; --r) {
    const std::vector<Real>& row = a[static_cast<std::size_t>(r)];
    Real sum(p);
    mpfr_set(sum, row[static_cast<std::size_t>(n)], MPFR_RNDN);
    for (int k = r + 1; k < n; ++k) {
      mpfr_mul(product, row[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(k)], MPFR_RNDN);
      mpfr_sub(sum, sum, product, MPFR_RNDN);
    }
    mpfr_div(x[static_cast<std::size_t>(r)], sum, row[static_cast<std::size_t>(r)], MPFR_RNDN);
  }
  b.assign(x.begin(), x.begin() + degree + 1);
  level = x[static_cast<std::size_t>(degree + 1)];
  return true;
}

// The indices of d + 2 alternating extrema of the grid errors: the largest
// |e| of each run of one sign (ties to the first), then, while there are
// too many, the smaller end dropped, or the smallest inner one with its
// smaller neighbour. Fewer than d + 2 runs give an empty list.
std::vector<std::size_t> alternatingExtrema(const std::vector<Real>& e, int degree) {
  std::vector<std::size_t> picks;
  int sign = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const int s = sgn(e[i]) < 0 ? -1 : 1;
    if (s != sign) {
      picks.push_back(i);
      sign = s;
    } else if (mpfr_cmpabs(e[i], e[picks.back()]) > 0) {
      picks.back() = i;
    }
  }
  const std::size_t want = static_cast<std::size_t>(degree + 2);
  if (picks.size() < want) return {};
  auto smaller = [&](std::size_t a, std::size_t b) { return mpfr_cmpabs(e[picks[a]], e[picks[b]]) < 0; };
  while (picks.size() > want) {
    const std::size_t last = picks.size() - 1;
    if (picks.size() == want + 1) {
      picks.erase(picks.begin() + static_cast<long>(smaller(0, last) ? 0 : last));
      continue;
    }
    std::size_t k = 0;
    for (std::size_t i = 1; i < picks.size(); ++i)
      if (smaller(i, k)) k = i;
    if (k == 0 || k == last) {
      picks.erase(picks.begin() + static_cast<long>(k));
    } else {
      const std::size_t other = smaller(k - 1, k + 1) ? k - 1 : k + 1;
      picks.erase(picks.begin() + static_cast<long>(std::max(k, other)));
      picks.erase(picks.begin() + static_cast<long>(std::min(k, other)));
    }
  }
  return picks;
}

// The vertex of the parabola through the grid errors around i, within one
// grid step of point i (the end points stay where they are).
void refinedPoint(mpfr_ptr out, const std::vector<Real>& grid, const std::vector<Real>& e, std::size_t i) {
  mpfr_set(out, grid[i], MPFR_RNDN);
  if (i == 0 || i + 1 == grid.size()) return;
  const mpfr_prec_t p = mpfr_get_prec(out);
  Real num(p), den(p), step(p), shift(p);
  mpfr_sub(num, e[i - 1], e[i + 1], MPFR_RNDN);
  mpfr_mul_2ui(den, e[i], 1, MPFR_RNDN);
  mpfr_sub(den, e[i - 1], den, MPFR_RNDN);
  mpfr_add(den, den, e[i + 1], MPFR_RNDN);
  if (mpfr_zero_p(den)) return;
  mpfr_sub(step, grid[i + 1], grid[i], MPFR_RNDN);
  mpfr_mul(shift, num, step, MPFR_RNDN);
  mpfr_div(shift, shift, den, MPFR_RNDN);
  mpfr_div_2ui(shift, shift, 1, MPFR_RNDN);
  if (mpfr_cmpabs(shift, step) > 0) mpfr_setsign(shift, step, mpfr_signbit(shift), MPFR_RNDN);
  mpfr_add(out, out, shift, MPFR_RNDN);
}

// Moves each inner reference point of the fit to the vertex of the
// parabola through it and two points an eighth of a grid step away, twice,
// the second time an eighth of that; the error found there raises the
// fit's error where it is larger.
void polishExtrema(Fit& fit, const std::vector<Real>& grid, const PointFunction& g, mpfr_prec_t p) {
  Real step(p), left(p), right(p), eL(p), eC(p), eR(p), f(p), q(p), num(p), den(p), shift(p);
  mpfr_sub(step, grid[1], grid[0], MPFR_RNDN);
  auto errorAt = [&](mpfr_ptr out, mpfr_srcptr tau) {
    evaluatePolynomial(q, fit.coefficients, tau);
    g(f, tau);
    mpfr_sub(out, q, f, MPFR_RNDN);
  };
  for (std::size_t j = 1; j + 1 < fit.reference.size(); ++j) {
    Real& tau = fit.reference[j];
    mpfr_div_2ui(shift, step, 3, MPFR_RNDN);
    for (int round = 0; round < 2; ++round) {
      mpfr_sub(left, tau, shift, MPFR_RNDN);
      mpfr_add(right, tau, shift, MPFR_RNDN);
      errorAt(eL, left);
      errorAt(eC, tau);
      errorAt(eR, right);
      mpfr_sub(num, eL, eR, MPFR_RNDN);
      mpfr_mul_2ui(den, eC, 1, MPFR_RNDN);
      mpfr_sub(den, eL, den, MPFR_RNDN);
      mpfr_add(den, den, eR, MPFR_RNDN);
      if (!mpfr_zero_p(den)) {
        mpfr_mul(num, num, shift, MPFR_RNDN);
        mpfr_div(num, num, den, MPFR_RNDN);
        mpfr_div_2ui(num, num, 1, MPFR_RNDN);
        if (mpfr_cmpabs(num, shift) > 0) mpfr_setsign(num, shift, mpfr_signbit(num), MPFR_RNDN);
        mpfr_add(tau, tau, num, MPFR_RNDN);
      }
      mpfr_div_2ui(shift, shift, 3, MPFR_RNDN);
    }
    errorAt(fit.referenceErrors[j], tau);
    if (mpfr_cmpabs(fit.referenceErrors[j], fit.error) > 0) mpfr_abs(fit.error, fit.referenceErrors[j], MPFR_RNDN);
  }
}

} // namespace

Fit remez(const std::vector<Real>& grid, const std::vector<Real>& values, const PointFunction& g, int degree,
          mpfr_prec_t p, bool polish) {
  const int n = degree + 2;
  Fit best(p);
  mpfr_set_inf(best.error, 1);
  // The Chebyshev extrema (1 - cos(j pi / (d + 1))) / 2.
  std::vector<Real> tau, gTau;
  Real pi(p);
  mpfr_const_pi(pi, MPFR_RNDN);
  for (int j = 0; j < n; ++j) {
    tau.emplace_back(p);
    mpfr_mul_ui(tau.back(), pi, static_cast<unsigned long>(j), MPFR_RNDN);
    mpfr_div_ui(tau.back(), tau.back(), static_cast<unsigned long>(degree + 1), MPFR_RNDN);
    mpfr_cos(tau.back(), tau.back(), MPFR_RNDN);
    mpfr_ui_sub(tau.back(), 1, tau.back(), MPFR_RNDN);
    mpfr_div_2ui(tau.back(), tau.back(), 1, MPFR_RNDN);
    if (j == 0) mpfr_set_zero(tau.back(), 1);
    if (j == n - 1) mpfr_set_ui(tau.back(), 1, MPFR_RNDN);
    gTau.emplace_back(p);
    g(gTau.back(), tau.back());
  }
  std::vector<Real> e(grid.size(), Real(p));
  std::vector<Real> b;
  Real level(p), q(p), largest(p), smallest(p), spread(p);
  for (int round = 1; round <= 12; ++round) {
    if (!solveLevelled(tau, gTau, degree, p, b, level)) break;
    mpfr_set_zero(largest, 1);
    for (std::size_t i = 0; i < grid.size(); ++i) {
      evaluatePolynomial(q, b, grid[i]);
      mpfr_sub(e[i], q, values[i], MPFR_RNDN);
      if (mpfr_cmpabs(e[i], largest) > 0) mpfr_abs(largest, e[i], MPFR_RNDN);
    }
    const std::vector<std::size_t> picks = alternatingExtrema(e, degree);
    std::vector<Real> nextTau, nextG, nextE;
    bool agree = false;
    if (!picks.empty()) {
      mpfr_set_inf(smallest, 1);
      for (std::size_t j : picks) {
        nextTau.emplace_back(p);
        refinedPoint(nextTau.back(), grid, e, j);
        nextG.emplace_back(p);
        if (mpfr_equal_p(nextTau.back(), grid[j]))
          mpfr_set(nextG.back(), values[j], MPFR_RNDN);
        else
          g(nextG.back(), nextTau.back());
        nextE.emplace_back(p);
        evaluatePolynomial(q, b, nextTau.back());
        mpfr_sub(nextE.back(), q, nextG.back(), MPFR_RNDN);
        if (mpfr_cmpabs(nextE.back(), largest) > 0) mpfr_abs(largest, nextE.back(), MPFR_RNDN);
        if (mpfr_cmpabs(nextE.back(), smallest) < 0) mpfr_abs(smallest, nextE.back(), MPFR_RNDN);
      }
      // The largest of the levelled errors exceeds the smallest by at most
      // 2^-10 of itself.
      Real top(p, 0);
      for (const Real& x : nextE)
        if (mpfr_cmpabs(x, top) > 0) mpfr_abs(top, x, MPFR_RNDN);
      mpfr_sub(spread, top, smallest, MPFR_RNDU);
      mpfr_mul_2si(top, top, -10, MPFR_RNDN);
      agree = mpfr_lessequal_p(spread, top) != 0;
    }
    if (mpfr_less_p(largest, best.error)) {
      best.coefficients = b;
      mpfr_set(best.error, largest, MPFR_RNDN);
      best.converged = agree;
      best.rounds = round;
      best.reference = nextTau;
      best.referenceErrors = nextE;
    }
    if (agree || picks.empty() || mpfr_zero_p(largest)) break;
    tau = std::move(nextTau);
    gTau = std::move(nextG);
  }
  if (!best.coefficients.empty() && best.reference.size() == static_cast<std::size_t>(n)) {
    if (polish) polishExtrema(best, grid, g, p);
    // The errors at an alternating reference bound the minimax error from
    // below.
    bool alternate = true;
    for (int j = 1; j < n; ++j)
      alternate = alternate && sgn(best.referenceErrors[static_cast<std::size_t>(j)]) ==
                                   -sgn(best.referenceErrors[static_cast<std::size_t>(j - 1)]);
    if (alternate) {
      mpfr_set_inf(best.lowerBound, 1);
      for (const Real& x : best.referenceErrors)
        if (mpfr_cmpabs(x, best.lowerBound) < 0) mpfr_abs(best.lowerBound, x, MPFR_RNDN);
    }
  }
  if (best.coefficients.empty()) {
    // A singular first system: the constant through the middle of the range.
    best.coefficients.assign(static_cast<std::size_t>(degree + 1), Real(p));
    Real lo(p), hi(p);
    mpfr_set(lo, values.front(), MPFR_RNDN);
    mpfr_set(hi, values.front(), MPFR_RNDN);
    for (const Real& v : values) {
      mpfr_min(lo, lo, v, MPFR_RNDN);
      mpfr_max(hi, hi, v, MPFR_RNDN);
    }
    mpfr_add(best.coefficients[0], lo, hi, MPFR_RNDN);
    mpfr_div_2ui(best.coefficients[0], best.coefficients[0], 1, MPFR_RNDN);
    mpfr_sub(best.error, hi, lo, MPFR_RNDU);
    mpfr_div_2ui(best.error, best.error, 1, MPFR_RNDU);
  }
  return best;
}

} // namespace polycache
