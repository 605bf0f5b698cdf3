// Making the records of one component: the search over segment counts and
// guard bits, the fits, the rounding with re-fits, the measurement of the
// error, the constraints and the rule.

#include "record.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "real.h"
#include "remez.h"

namespace polycache {

std::string Request::describe() const {
  std::ostringstream out;
  out << file() << " (" << key.in << ", " << key.out << ", " << key.degree << ")";
  return out.str();
}

namespace {

constexpr int kMaxSegmentBits = 16;
constexpr int kMaxGuard = 8;
// Wide enough for exact sums of the bound, the constraints and the shifts.
constexpr mpfr_prec_t kWide = 1200;

// The integer nearest above (up) or below of a value.
mpz_class integerOf(mpfr_srcptr x, bool up) {
  Real r(mpfr_get_prec(x));
  if (up)
    mpfr_ceil(r, x);
  else
    mpfr_floor(r, x);
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), r, MPFR_RNDN);
  return out;
}

// The fewest bits of a signed format that hold the integer.
int signedWidth(const mpz_class& v) {
  if (v >= 0) return 1 + (v == 0 ? 0 : static_cast<int>(mpz_sizeinbase(v.get_mpz_t(), 2)));
  const mpz_class m = -v - 1;
  return 1 + (m == 0 ? 0 : static_cast<int>(mpz_sizeinbase(m.get_mpz_t(), 2)));
}

// The indices of the segments that meet the function's accuracy domain, the
// first, the last and 16 evenly spaced ones first, then the others in order.
std::vector<long> domainSegments(const Domain& domain, int a) {
  const long n = 1L << a;
  std::vector<long> inside;
  for (long r = 0; r < n; ++r) {
    // Segment r starts at r 2^-a; the domain ends at 2^upperLog2.
    const long startScaled = r; // r 2^-a
    const long endScaled = domain.upperLog2 + a >= 0 ? (1L << (domain.upperLog2 + a)) : 0;
    const bool meets =
        domain.upperLog2 + a < 0 ? r == 0 : (domain.closed ? startScaled <= endScaled : startScaled < endScaled);
    if (meets || domain.grid) inside.push_back(r);
  }
  std::vector<long> order;
  std::vector<bool> taken(inside.size(), false);
  auto take = [&](std::size_t i) {
    if (i < inside.size() && !taken[i]) {
      taken[i] = true;
      order.push_back(inside[i]);
    }
  };
  if (!inside.empty()) {
    take(0);
    take(inside.size() - 1);
    for (std::size_t i = 0; i < 16; ++i) take((i + 1) * inside.size() / 17);
    for (std::size_t i = 0; i < inside.size(); ++i) take(i);
  }
  return order;
}

// The function on one segment, as a function of tau in [0, 1].
class SegmentFunction {
public:
  SegmentFunction(const Function& f, const Key& key, int a, long r)
      : m_f(f), m_a(a), m_r(r), m_p(workingPrecision(key)), m_q(workingPrecision(key) + 32) {}

  void operator()(mpfr_ptr out, mpfr_srcptr tau) const {
    Real u(m_q + kMaxSegmentBits + 2);
    mpfr_add_ui(u, tau, static_cast<unsigned long>(m_r), MPFR_RNDN); // exact
    mpfr_mul_2si(u, u, -m_a, MPFR_RNDN);
    m_f.evaluate(out, u, m_q);
  }

private:
  const Function& m_f;
  int m_a;
  long m_r;
  mpfr_prec_t m_p, m_q;
};

// One request's work at one segment count: the grid values and the
// minimax fit of every segment in the domain.
struct Level {
  int a = 0;
  std::vector<long> domain; // probe order
  std::vector<std::vector<Real>> values;
  std::vector<Fit> fits;
  // Every fit leaves room for the smallest bound T of the largest guard
  // count: the minimax error bounds every rounded polynomial's from below.
  bool feasible = true;
  // The largest lower bound of a segment's minimax error.
  Real largest{2};
};

// One request's work at (a, g): the rounded coefficients of every domain
// segment and what the measurement found.
struct Rounded {
  int a = 0, g = 0;
  std::vector<std::vector<mpz_class>> c; // [domain position][k] on 2^-F_k
  std::vector<Real> eLow, eHigh;         // the error's range
  std::vector<Real> pLow, pHigh;         // P's range (with value ranges only)
  bool withinBudget = true;
};

// The state of one request while its component is solved.
struct Work {
  const Request* request;
  mpfr_prec_t p;
  int points;
  std::vector<Real> grid;
  // The grid of the fits: every fourth point of the measurement's grid.
  std::vector<Real> coarse;
  Real budget;
  std::map<int, std::unique_ptr<Level>> levels;
  std::map<std::pair<int, int>, std::unique_ptr<Rounded>> rounded;

  explicit Work(const Request& r)
      : request(&r), p(workingPrecision(r.key)), points(64 * (r.key.degree + 2) + 1),
        grid(unitGrid(64 * (r.key.degree + 2) + 1, workingPrecision(r.key))),
        coarse(unitGrid(16 * (r.key.degree + 2) + 1, workingPrecision(r.key))), budget(kWide) {
    // (1 - 2^-6) 2^-outPrecision.
    mpfr_set_ui_2exp(budget, 63, -(r.key.out + 6), MPFR_RNDN);
  }
  const Key& key() const { return request->key; }
  int degree() const { return request->key.degree; }
  int fraction(int k, int a, int g) const { return key().out + g - k * a; }
  // A lower bound of T for g guard bits, whatever the formats: each of the
  // n steps drops argument bits below M(ST) 2^-(a + width), at least
  // 2^-(out + g + 1) in the result, and each of the first n - 1 cuts its
  // product (the coefficient's fraction bits and the argument's make the
  // product finer than the cut), another 2^-(out + g + 1).
  void lowerBound(mpfr_ptr out, int g) const {
    const int n = degree();
    mpfr_set_si_2exp(out, n == 0 ? 0 : 2 * n - 1, -(key().out + g + 1), MPFR_RNDN);
  }
  // The values of the fine grid at the coarse grid's points.
  static constexpr std::size_t kStride = 4;
  std::vector<Real> coarseValues(const std::vector<Real>& values) const {
    std::vector<Real> out;
    out.reserve(coarse.size());
    for (std::size_t i = 0; i < values.size(); i += kStride) out.push_back(values[i]);
    return out;
  }
};

// The coefficients of Q(tau) from c_k on 2^-F_k: b_k = C_k 2^-(F_k + k a).
std::vector<Real> tauCoefficients(const Work& w, const std::vector<mpz_class>& c, int a, int g) {
  std::vector<Real> b;
  for (std::size_t k = 0; k < c.size(); ++k) {
    b.emplace_back(w.p + 128);
    setScaled(b.back(), c[k], w.fraction(static_cast<int>(k), a, g) + static_cast<long>(k) * a);
  }
  return b;
}

// The signed error Q - g at tau, with two numbers of scratch.
void errorAt(mpfr_ptr out, const std::vector<Real>& b, const SegmentFunction& g, mpfr_srcptr tau, Real& q, Real& f) {
  evaluatePolynomial(q, b, tau);
  g(f, tau);
  mpfr_sub(out, q, f, MPFR_RNDN);
}

// The measurement of the accuracy rule on the grid errors e (of Q with
// coefficients b): every local maximum of |e| (with bothSigns every local
// extremum of e) refined by bisection on the sign of the slope, a
// difference over 2^-48 of the segment, to a bracket of 2^-40 of it.
void measure(const Work& w, const std::vector<Real>& b, const SegmentFunction& g, const std::vector<Real>& e,
             bool bothSigns, mpfr_ptr low, mpfr_ptr high) {
  const mpfr_prec_t p = w.p;
  mpfr_set(low, e.front(), MPFR_RNDN);
  mpfr_set(high, e.front(), MPFR_RNDN);
  for (const Real& x : e) {
    mpfr_min(low, low, x, MPFR_RNDN);
    mpfr_max(high, high, x, MPFR_RNDN);
  }
  const std::size_t m = e.size();
  Real lo(p), hi(p), mid(p), ahead(p), eMid(p), eAhead(p), width(p), stop(p), q(p + 128), f(p);
  setPow2(stop, -40);
  for (std::size_t i = 1; i + 1 < m; ++i) {
    const int up = mpfr_cmp(e[i], e[i - 1]) >= 0 && mpfr_cmp(e[i], e[i + 1]) >= 0;
    const int down = mpfr_cmp(e[i], e[i - 1]) <= 0 && mpfr_cmp(e[i], e[i + 1]) <= 0;
    // A local maximum of |e| is a maximum of e where e > 0 or a minimum
    // where e < 0.
    bool refine = false, seekMaximum = false;
    if (up && (bothSigns || sgn(e[i]) > 0)) refine = true, seekMaximum = true;
    if (!refine && down && (bothSigns || sgn(e[i]) < 0)) refine = true, seekMaximum = false;
    if (!refine) continue;
    mpfr_set(lo, w.grid[i - 1], MPFR_RNDN);
    mpfr_set(hi, w.grid[i + 1], MPFR_RNDN);
    for (;;) {
      mpfr_sub(width, hi, lo, MPFR_RNDN);
      if (mpfr_lessequal_p(width, stop)) break;
      mpfr_add(mid, lo, hi, MPFR_RNDN);
      mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
      mpfr_set_ui_2exp(ahead, 1, -48, MPFR_RNDN);
      mpfr_add(ahead, mid, ahead, MPFR_RNDN);
      errorAt(eMid, b, g, mid, q, f);
      errorAt(eAhead, b, g, ahead, q, f);
      mpfr_min(low, low, eMid, MPFR_RNDN);
      mpfr_max(high, high, eMid, MPFR_RNDN);
      const int slope = mpfr_cmp(eAhead, eMid);
      if ((slope > 0) == seekMaximum)
        mpfr_set(lo, mid, MPFR_RNDN);
      else
        mpfr_set(hi, mid, MPFR_RNDN);
    }
    mpfr_add(mid, lo, hi, MPFR_RNDN);
    mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
    errorAt(eMid, b, g, mid, q, f);
    mpfr_min(low, low, eMid, MPFR_RNDN);
    mpfr_max(high, high, eMid, MPFR_RNDN);
  }
}

// The range of Q on [0, 1]: its ends and the zeros of Q' that the grid
// brackets, found by bisection.
void polynomialRange(const Work& w, const std::vector<Real>& b, mpfr_ptr low, mpfr_ptr high) {
  const mpfr_prec_t p = w.p + 64;
  std::vector<Real> db;
  for (std::size_t k = 1; k < b.size(); ++k) {
    db.emplace_back(p);
    mpfr_mul_ui(db.back(), b[k], static_cast<unsigned long>(k), MPFR_RNDN);
  }
  Real v(p);
  evaluatePolynomial(v, b, w.coarse.front());
  mpfr_set(low, v, MPFR_RNDN);
  mpfr_set(high, v, MPFR_RNDN);
  evaluatePolynomial(v, b, w.coarse.back());
  mpfr_min(low, low, v, MPFR_RNDN);
  mpfr_max(high, high, v, MPFR_RNDN);
  if (db.empty()) return;
  Real d0(p), d1(p), lo(p), hi(p), mid(p), dm(p);
  evaluatePolynomial(d0, db, w.coarse.front());
  for (std::size_t i = 1; i < w.coarse.size(); ++i) {
    evaluatePolynomial(d1, db, w.coarse[i]);
    if (sgn(d0) * sgn(d1) < 0) {
      mpfr_set(lo, w.coarse[i - 1], MPFR_RNDN);
      mpfr_set(hi, w.coarse[i], MPFR_RNDN);
      const int sLo = sgn(d0);
      // Near its extremum P is flat: the place to 2^-64 gives the value.
      for (int step = 0; step < 64; ++step) {
        mpfr_add(mid, lo, hi, MPFR_RNDN);
        mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);
        evaluatePolynomial(dm, db, mid);
        if (sgn(dm) == sLo)
          mpfr_set(lo, mid, MPFR_RNDN);
        else
          mpfr_set(hi, mid, MPFR_RNDN);
      }
      evaluatePolynomial(v, b, lo);
      mpfr_min(low, low, v, MPFR_RNDN);
      mpfr_max(high, high, v, MPFR_RNDN);
      evaluatePolynomial(v, b, hi);
      mpfr_min(low, low, v, MPFR_RNDN);
      mpfr_max(high, high, v, MPFR_RNDN);
    }
    mpfr_swap(d0, d1);
  }
}

bool hasValueRange(const Constraints& c) { return c.lower || c.upper; }

// The grid values of one segment.
std::vector<Real> gridValues(const Work& w, const SegmentFunction& g) {
  std::vector<Real> values;
  values.reserve(w.grid.size());
  for (const Real& tau : w.grid) {
    values.emplace_back(w.p);
    g(values.back(), tau);
  }
  return values;
}

Level& levelOf(Work& w, int a) {
  std::unique_ptr<Level>& slot = w.levels[a];
  if (slot) return *slot;
  slot = std::make_unique<Level>();
  Level& level = *slot;
  level.a = a;
  level.domain = domainSegments(w.request->function->domain(), a);
  mpfr_set_prec(level.largest, kWide);
  mpfr_set_zero(level.largest, 1);
  Real room(kWide);
  w.lowerBound(room, kMaxGuard);
  mpfr_sub(room, w.budget, room, MPFR_RNDN);
  for (long r : level.domain) {
    const SegmentFunction g(*w.request->function, w.key(), a, r);
    std::vector<Real> values = gridValues(w, g);
    Fit fit = remez(w.coarse, w.coarseValues(values), g, w.degree(), w.p, true);
    mpfr_max(level.largest, level.largest, fit.lowerBound, MPFR_RNDN);
    const bool within = mpfr_lessequal_p(fit.lowerBound, room) != 0;
    level.values.push_back(std::move(values));
    level.fits.push_back(std::move(fit));
    // The minimax error bounds every rounded polynomial's error from below.
    if (!within) {
      level.feasible = false;
      break;
    }
  }
  return level;
}

// Rounds the coefficients of one segment's fit from the highest degree
// down, to nearest even at 2^-F_k, re-fitting the lower ones by Remez to the
// function minus the rounded higher terms after each rounding. The integers
// C_k of c_k = C_k 2^-F_k.
std::vector<mpz_class> roundCoefficients(const Work& w, const std::vector<Real>& values, const Fit& fit,
                                         const SegmentFunction& gf, int a, int g) {
  const int d = w.degree();
  const mpfr_prec_t p = w.p;
  std::vector<Real> current = fit.coefficients;
  std::vector<mpz_class> c(static_cast<std::size_t>(d + 1));
  std::vector<Real> fixed; // rounded b_j for j >= k, indexed by j
  fixed.assign(static_cast<std::size_t>(d + 1), Real(p + 128, 0));
  Real scaled(p + 128), term(p + 128);
  for (int k = d; k >= 0; --k) {
    const auto K = static_cast<std::size_t>(k);
    // c_k = b_k 2^(k a), rounded to nearest even at 2^-F_k.
    mpfr_mul_2si(scaled, current[K], static_cast<long>(k) * a, MPFR_RNDN);
    c[K] = roundToGrid(scaled, w.fraction(k, a, g));
    setScaled(fixed[K], c[K], w.fraction(k, a, g) + static_cast<long>(k) * a);
    if (k == 0) break;
    // sum_(j >= k) b_j tau^j, into out (of the precision of the b_j).
    auto rounded = [&fixed, k, d](mpfr_ptr out, mpfr_srcptr tau) {
      mpfr_set(out, fixed[static_cast<std::size_t>(d)], MPFR_RNDN);
      for (int j = d - 1; j >= k; --j) mpfr_fma(out, out, tau, fixed[static_cast<std::size_t>(j)], MPFR_RNDN);
      for (int j = 0; j < k; ++j) mpfr_mul(out, out, tau, MPFR_RNDN);
    };
    // Re-fit b_0 .. b_(k-1) to g - sum_(j >= k) b_j tau^j.
    std::vector<Real> residual;
    residual.reserve(w.coarse.size());
    for (std::size_t i = 0; i < w.coarse.size(); ++i) {
      rounded(term, w.coarse[i]);
      residual.emplace_back(p);
      mpfr_sub(residual.back(), values[i * Work::kStride], term, MPFR_RNDN);
    }
    const PointFunction residualAt = [&gf, &rounded, p](mpfr_ptr o, mpfr_srcptr tau) {
      Real f(p), t(p + 128);
      gf(f, tau);
      rounded(t, tau);
      mpfr_sub(o, f, t, MPFR_RNDN);
    };
    const Fit refit = remez(w.coarse, residual, residualAt, k - 1, p);
    for (int j = 0; j < k; ++j) current[static_cast<std::size_t>(j)] = refit.coefficients[static_cast<std::size_t>(j)];
  }
  return c;
}

// The error of the coefficients C_k (on 2^-F_k) on the grid; its largest
// magnitude into largest.
std::vector<Real> gridErrors(const Work& w, const std::vector<Real>& b, const std::vector<Real>& values,
                             mpfr_ptr largest) {
  std::vector<Real> e;
  e.reserve(values.size());
  Real q(w.p + 128);
  mpfr_set_zero(largest, 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    evaluatePolynomial(q, b, w.grid[i]);
    e.emplace_back(w.p);
    mpfr_sub(e.back(), q, values[i], MPFR_RNDN);
    if (mpfr_cmpabs(e.back(), largest) > 0) mpfr_abs(largest, e.back(), MPFR_RNDN);
  }
  return e;
}

// The rounding of one segment: with re-fits, or the minimax coefficients
// each rounded on its own where that measures a smaller error (ties to the
// re-fits). Its error's range into low and high.
std::vector<mpz_class> roundSegment(const Work& w, const std::vector<Real>& values, const Fit& fit,
                                    const SegmentFunction& gf, int a, int g, bool bothSigns, mpfr_ptr low,
                                    mpfr_ptr high) {
  const mpfr_prec_t p = w.p;
  Real largest(p), eps(p);
  std::vector<mpz_class> refit = roundCoefficients(w, values, fit, gf, a, g);
  std::vector<Real> b = tauCoefficients(w, refit, a, g);
  measure(w, b, gf, gridErrors(w, b, values, largest), bothSigns, low, high);
  std::vector<mpz_class> plain;
  Real scaled(p + 128);
  for (int k = 0; k <= w.degree(); ++k) {
    mpfr_mul_2si(scaled, fit.coefficients[static_cast<std::size_t>(k)], static_cast<long>(k) * a, MPFR_RNDN);
    plain.push_back(roundToGrid(scaled, w.fraction(k, a, g)));
  }
  if (plain == refit) return refit;
  mpfr_neg(eps, low, MPFR_RNDN);
  mpfr_max(eps, eps, high, MPFR_RNDN);
  b = tauCoefficients(w, plain, a, g);
  const std::vector<Real> e = gridErrors(w, b, values, largest);
  // The grid's largest error is a lower bound of the measured one.
  if (mpfr_cmp(largest, eps) >= 0) return refit;
  Real plainLow(p), plainHigh(p);
  measure(w, b, gf, e, bothSigns, plainLow, plainHigh);
  mpfr_neg(largest, plainLow, MPFR_RNDN);
  mpfr_max(largest, largest, plainHigh, MPFR_RNDN);
  if (mpfr_cmp(largest, eps) >= 0) return refit;
  mpfr_set(low, plainLow, MPFR_RNDN);
  mpfr_set(high, plainHigh, MPFR_RNDN);
  return plain;
}

// Rounds the coefficients of every domain segment from the highest degree
// down, re-fitting the lower ones after each rounding, and measures them.
Rounded& roundedOf(Work& w, int a, int g) {
  std::unique_ptr<Rounded>& slot = w.rounded[{a, g}];
  if (slot) return *slot;
  slot = std::make_unique<Rounded>();
  Rounded& out = *slot;
  out.a = a;
  out.g = g;
  Level& level = levelOf(w, a);
  const mpfr_prec_t p = w.p;
  const bool bothSigns = w.request->constraints.oneSided;
  const bool ranges = hasValueRange(w.request->constraints);
  // Every segment's error is at least its minimax error and T at least its
  // lower bound: what is left for the error.
  Real room(kWide);
  w.lowerBound(room, g);
  mpfr_sub(room, w.budget, room, MPFR_RNDN);
  if (mpfr_cmp(level.largest, room) > 0) {
    out.withinBudget = false;
    return out;
  }
  for (std::size_t s = 0; s < level.domain.size(); ++s) {
    const long r = level.domain[s];
    const SegmentFunction gf(*w.request->function, w.key(), a, r);
    const std::vector<Real>& values = level.values[s];
    out.eLow.emplace_back(p);
    out.eHigh.emplace_back(p);
    std::vector<mpz_class> c =
        roundSegment(w, values, level.fits[s], gf, a, g, bothSigns, out.eLow.back(), out.eHigh.back());
    const std::vector<Real> b = tauCoefficients(w, c, a, g);
    if (ranges) {
      out.pLow.emplace_back(p + 64);
      out.pHigh.emplace_back(p + 64);
      polynomialRange(w, b, out.pLow.back(), out.pHigh.back());
    }
    out.c.push_back(std::move(c));
    // A segment beyond that fails this g whatever the formats are.
    Real eps(p);
    mpfr_neg(eps, out.eLow.back(), MPFR_RNDN);
    mpfr_max(eps, eps, out.eHigh.back(), MPFR_RNDN);
    if (mpfr_cmp(eps, room) > 0) {
      out.withinBudget = false;
      break;
    }
  }
  return out;
}

// A request's record while its component's (a, g) is checked.
struct Candidate {
  Work* work;
  int a = 0, g = 0;
  Rounded* rounded = nullptr;
  std::vector<mpz_class> shift; // c_0 shift of each domain segment, in units
  std::vector<Format> formats;
  Real bound{kWide}; // T, the largest over the configurations it is read in
};

std::vector<Format> formatsOf(const Candidate& c) {
  const Work& w = *c.work;
  const int d = w.degree();
  std::vector<Format> formats;
  for (int k = 0; k <= d; ++k) {
    int width = 2;
    for (std::size_t s = 0; s < c.rounded->c.size(); ++s) {
      mpz_class v = c.rounded->c[s][static_cast<std::size_t>(k)];
      if (k == 0) v += c.shift[s];
      width = std::max(width, signedWidth(v));
    }
    formats.push_back(Format{width, w.fraction(k, c.a, c.g), true});
  }
  return formats;
}

// The shift of c_0 (in units of its last place) that meets the
// constraints with the bound T, the smallest in magnitude; false when none
// does.
bool constraintShift(const Candidate& cand, std::size_t s, mpz_class& shift) {
  const Work& w = *cand.work;
  const Constraints& k = w.request->constraints;
  const Rounded& rd = *cand.rounded;
  const long f0 = w.fraction(0, cand.a, cand.g);
  Real unit(kWide), x(kWide), y(kWide);
  setPow2(unit, -f0);
  bool hasLow = false, hasHigh = false;
  mpz_class low, high;
  auto atLeast = [&](const mpz_class& v) {
    if (!hasLow || v > low) low = v;
    hasLow = true;
  };
  auto atMost = [&](const mpz_class& v) {
    if (!hasHigh || v < high) high = v;
    hasHigh = true;
  };
  // Exact values: c_0 itself.
  const long r = w.levels.at(cand.a)->domain[s];
  for (const auto& [u0, value] : k.exact) {
    mpq_class start(r);
    mpq_div_2exp(start.get_mpq_t(), start.get_mpq_t(), static_cast<mp_bitcnt_t>(cand.a));
    if (start != u0) continue;
    mpq_class target = value;
    if (f0 >= 0)
      mpq_mul_2exp(target.get_mpq_t(), target.get_mpq_t(), static_cast<mp_bitcnt_t>(f0));
    else
      mpq_div_2exp(target.get_mpq_t(), target.get_mpq_t(), static_cast<mp_bitcnt_t>(-f0));
    if (target.get_den() != 1) return false;
    const mpz_class delta = target.get_num() - rd.c[s][0];
    atLeast(delta);
    atMost(delta);
  }
  if (k.lower) {
    // P_min + shift - T >= lower.
    mpfr_set_q(x, k.lower->get_mpq_t(), MPFR_RNDU);
    mpfr_add(x, x, cand.bound, MPFR_RNDU);
    mpfr_sub(x, x, rd.pLow[s], MPFR_RNDU);
    mpfr_div(x, x, unit, MPFR_RNDU);
    mpz_class n = integerOf(x, true);
    if (k.lowerStrict && mpfr_integer_p(x)) n += 1;
    atLeast(n);
  }
  if (k.upper) {
    // P_max + shift + T <= upper.
    mpfr_set_q(x, k.upper->get_mpq_t(), MPFR_RNDD);
    mpfr_sub(x, x, cand.bound, MPFR_RNDD);
    mpfr_sub(x, x, rd.pHigh[s], MPFR_RNDD);
    mpfr_div(x, x, unit, MPFR_RNDD);
    mpz_class n = integerOf(x, false);
    if (k.upperStrict && mpfr_integer_p(x)) n -= 1;
    atMost(n);
  }
  if (k.oneSided) {
    // e_min + shift >= T, and e_max + shift + T < 2^-(in + 1).
    mpfr_sub(x, cand.bound, rd.eLow[s], MPFR_RNDU);
    mpfr_div(x, x, unit, MPFR_RNDU);
    atLeast(integerOf(x, true));
    setPow2(y, -(w.key().in + 1));
    mpfr_sub(y, y, cand.bound, MPFR_RNDD);
    mpfr_sub(y, y, rd.eHigh[s], MPFR_RNDD);
    mpfr_div(y, y, unit, MPFR_RNDD);
    mpz_class n = integerOf(y, false);
    if (mpfr_integer_p(y)) n -= 1;
    atMost(n);
  }
  if (hasLow && hasHigh && low > high) return false;
  if (hasLow && low > 0)
    shift = low;
  else if (hasHigh && high < 0)
    shift = high;
  else
    shift = 0;
  return true;
}

// The rule for every domain segment with its shift and the bound.
bool meetsRule(const Candidate& cand) {
  const Work& w = *cand.work;
  const Rounded& rd = *cand.rounded;
  Real unit(kWide), lo(kWide), hi(kWide), eps(kWide);
  setPow2(unit, -w.fraction(0, cand.a, cand.g));
  for (std::size_t s = 0; s < rd.c.size(); ++s) {
    mpfr_mul_z(lo, unit, cand.shift[s].get_mpz_t(), MPFR_RNDN); // exact
    mpfr_add(hi, rd.eHigh[s], lo, MPFR_RNDU);
    mpfr_add(lo, rd.eLow[s], lo, MPFR_RNDD);
    mpfr_neg(lo, lo, MPFR_RNDU);
    mpfr_max(eps, hi, lo, MPFR_RNDU);
    mpfr_add(eps, eps, cand.bound, MPFR_RNDU);
    if (mpfr_cmp(eps, w.budget) > 0) return false;
  }
  return true;
}

// The outside rows' constants f(r 2^-a), rounded and held by the format.
mpz_class outsideConstant(const Work& w, int a, int g, long r, const Format& format) {
  Real u(w.p + 32), f(w.p);
  mpfr_set_si_2exp(u, r, -a, MPFR_RNDN);
  w.request->function->evaluate(f, u, w.p + 32);
  mpz_class v = roundToGrid(f, w.fraction(0, a, g));
  const mpz_class top = (mpz_class(1) << (format.width - 1)) - 1;
  const mpz_class bottom = -(mpz_class(1) << (format.width - 1));
  return std::clamp(v, bottom, top);
}

Record recordOf(const Candidate& cand) {
  const Work& w = *cand.work;
  Record rec;
  rec.request = *w.request;
  rec.a = cand.a;
  rec.guard = cand.g;
  rec.formats = cand.formats;
  const long n = 1L << cand.a;
  const Level& level = *w.levels.at(cand.a);
  std::map<long, std::size_t> position;
  for (std::size_t s = 0; s < level.domain.size(); ++s) position[level.domain[s]] = s;
  for (long r = 0; r < n; ++r) {
    std::vector<mpz_class> row;
    auto it = position.find(r);
    for (int k = 0; k <= w.degree(); ++k) {
      const Format& f = cand.formats[static_cast<std::size_t>(k)];
      mpz_class v = 0;
      if (it != position.end()) {
        v = cand.rounded->c[it->second][static_cast<std::size_t>(k)];
        if (k == 0) v += cand.shift[it->second];
      } else if (k == 0) {
        v = outsideConstant(w, cand.a, cand.g, r, f);
      }
      // Two's complement in the format's width.
      mpz_class pattern;
      mpz_fdiv_r_2exp(pattern.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(f.width));
      row.push_back(pattern);
    }
    rec.rows.push_back(std::move(row));
  }
  return rec;
}

// The fixed-point sine's grid: 2^in rows whose constants hold the rounded
// values, checked at their one argument.
std::optional<Record> gridRecord(Work& w) {
  const Key& key = w.key();
  const int a = key.in;
  for (int g = 1; g <= kMaxGuard; ++g) {
    Candidate cand;
    cand.work = &w;
    cand.a = a;
    cand.g = g;
    std::unique_ptr<Rounded>& slot = w.rounded[{a, g}];
    slot = std::make_unique<Rounded>();
    cand.rounded = slot.get();
    std::unique_ptr<Level>& level = w.levels[a];
    level = std::make_unique<Level>();
    level->a = a;
    bool ok = true;
    const long n = 1L << a;
    Real u(w.p + 32), f(w.p), v(kWide), err(kWide);
    for (long r = 0; r < n && ok; ++r) {
      level->domain.push_back(r);
      mpfr_set_si_2exp(u, r, -a, MPFR_RNDN);
      w.request->function->evaluate(f, u, w.p + 32);
      std::vector<mpz_class> c(static_cast<std::size_t>(key.degree + 1), 0);
      c[0] = roundToGrid(f, w.fraction(0, a, g));
      setScaled(v, c[0], w.fraction(0, a, g));
      mpfr_sub(err, v, f, MPFR_RNDN);
      // The evaluator gives c_0 unchanged at its one argument.
      mpfr_abs(err, err, MPFR_RNDU);
      ok = mpfr_lessequal_p(err, w.budget) != 0;
      const Constraints& k = w.request->constraints;
      if (k.lower)
        ok = ok && (k.lowerStrict ? mpfr_cmp_q(v, k.lower->get_mpq_t()) > 0 : mpfr_cmp_q(v, k.lower->get_mpq_t()) >= 0);
      if (k.upper)
        ok = ok && (k.upperStrict ? mpfr_cmp_q(v, k.upper->get_mpq_t()) < 0 : mpfr_cmp_q(v, k.upper->get_mpq_t()) <= 0);
      cand.rounded->c.push_back(std::move(c));
      cand.shift.push_back(0);
    }
    if (!ok) continue;
    cand.formats = formatsOf(cand);
    return recordOf(cand);
  }
  return std::nullopt;
}

// The offsets of the members' segment counts: a_m = A + offset_m, from the
// shares of the groups that link them; false for shares that contradict
// each other.
bool memberOffsets(const Component& comp, std::vector<int>& offset) {
  const std::size_t n = comp.requests.size();
  offset.assign(n, 0);
  std::vector<bool> known(n, false);
  known[0] = true;
  for (bool changed = true; changed;) {
    changed = false;
    for (const StackGroup& group : comp.groups)
      for (const auto& [i, si] : group.members) {
        if (!known[i]) continue;
        // K = a_i + s_i; a_j = K - s_j.
        for (const auto& [j, sj] : group.members) {
          const int want = offset[i] + si - sj;
          if (!known[j]) {
            offset[j] = want;
            known[j] = true;
            changed = true;
          } else if (offset[j] != want) {
            return false;
          }
        }
      }
  }
  return std::all_of(known.begin(), known.end(), [](bool b) { return b; });
}

// Checks the component at member segment counts a_m and one guard count g:
// formats, bounds and shifts settled together, then the rule.
std::optional<std::vector<Candidate>> tryComponent(const Component& comp, std::vector<Work>& works,
                                                   const std::vector<int>& a, int g) {
  const std::size_t n = works.size();
  std::vector<Candidate> cands(n);
  for (std::size_t i = 0; i < n; ++i) {
    Candidate& c = cands[i];
    c.work = &works[i];
    c.a = a[i];
    c.g = g;
    c.rounded = &roundedOf(works[i], a[i], g);
    if (!c.rounded->withinBudget) return std::nullopt;
    c.shift.assign(c.rounded->c.size(), 0);
    c.formats = formatsOf(c);
  }
  Real t(kWide);
  for (int iteration = 0; iteration < 16; ++iteration) {
    // T of each member: the largest over its own formats and every group it
    // is stacked in.
    for (std::size_t i = 0; i < n; ++i) {
      if (!truncationBound(cands[i].formats, cands[i].a, cands[i].bound)) return std::nullopt;
    }
    for (const StackGroup& group : comp.groups) {
      std::vector<Format> common;
      int ac = a[group.members.front().first];
      for (const auto& member : group.members) ac = std::min(ac, a[member.first]);
      const std::size_t coefficients = cands[group.members.front().first].formats.size();
      for (std::size_t k = 0; k < coefficients; ++k) {
        std::vector<Format> each;
        for (const auto& member : group.members) each.push_back(cands[member.first].formats[k]);
        common.push_back(commonFormat(each));
      }
      if (!truncationBound(common, ac, t)) return std::nullopt;
      for (const auto& member : group.members)
        mpfr_max(cands[member.first].bound, cands[member.first].bound, t, MPFR_RNDU);
    }
    bool stable = true;
    for (Candidate& c : cands) {
      for (std::size_t s = 0; s < c.shift.size(); ++s)
        if (!constraintShift(c, s, c.shift[s])) return std::nullopt;
      const std::vector<Format> formats = formatsOf(c);
      if (formats != c.formats) {
        c.formats = formats;
        stable = false;
      }
    }
    if (!stable) continue;
    for (const Candidate& c : cands)
      if (!meetsRule(c)) return std::nullopt;
    return cands;
  }
  return std::nullopt;
}

} // namespace

void measureError(const Function& f, const Key& key, int a, long segment, const std::vector<mpq_class>& coefficients,
                  bool extremaOfBothSigns, mpfr_ptr low, mpfr_ptr high) {
  Request request;
  request.function = &f;
  request.key = key;
  Work w(request);
  const SegmentFunction g(f, key, a, segment);
  std::vector<Real> b;
  for (std::size_t k = 0; k < coefficients.size(); ++k) {
    b.emplace_back(w.p + 128);
    mpfr_set_q(b.back(), coefficients[k].get_mpq_t(), MPFR_RNDN);
    mpfr_mul_2si(b.back(), b.back(), -static_cast<long>(k) * a, MPFR_RNDN);
  }
  std::vector<Real> e;
  Real value(w.p), q(w.p + 128);
  for (const Real& tau : w.grid) {
    g(value, tau);
    evaluatePolynomial(q, b, tau);
    e.emplace_back(w.p);
    mpfr_sub(e.back(), q, value, MPFR_RNDN);
  }
  measure(w, b, g, e, extremaOfBothSigns, low, high);
}

SegmentFit fitSegment(const Function& f, const Key& key, int a, int g, long segment) {
  Request request;
  request.function = &f;
  request.key = key;
  const Work w(request);
  const SegmentFunction gf(f, key, a, segment);
  const std::vector<Real> values = gridValues(w, gf);
  SegmentFit out{remez(w.coarse, w.coarseValues(values), gf, key.degree, w.p, true), {}};
  Real low(w.p), high(w.p);
  out.rounded = roundSegment(w, values, out.fit, gf, a, g, false, low, high);
  return out;
}

Solution solveComponent(const Component& comp) {
  Solution solution;
  std::vector<int> offset;
  if (!memberOffsets(comp, offset)) {
    solution.failure = "the stacking groups of " + comp.requests.front().describe() + " give contradicting shares";
    return solution;
  }
  std::vector<Work> works;
  works.reserve(comp.requests.size());
  for (const Request& r : comp.requests) works.emplace_back(r);
  const int lowest = *std::min_element(offset.begin(), offset.end());
  const bool grid = comp.requests.size() == 1 && comp.requests.front().function->domain().grid;
  for (int A = -lowest;; ++A) {
    std::vector<int> a;
    bool inRange = true;
    for (std::size_t i = 0; i < works.size(); ++i) {
      a.push_back(A + offset[i]);
      const int limit = grid ? works[i].key().in - 1 : kMaxSegmentBits;
      inRange = inRange && a.back() <= limit;
    }
    if (!inRange) break;
    bool feasible = true;
    for (std::size_t i = 0; i < works.size() && feasible; ++i) feasible = levelOf(works[i], a[i]).feasible;
    if (feasible) {
      for (int g = 1; g <= kMaxGuard; ++g) {
        std::optional<std::vector<Candidate>> found = tryComponent(comp, works, a, g);
        if (!found) continue;
        for (const Candidate& c : *found) solution.records.push_back(recordOf(c));
        return solution;
      }
    }
    // This segment count is settled: free its grids.
    for (std::size_t i = 0; i < works.size(); ++i) {
      works[i].levels.erase(a[i]);
      for (int g = 1; g <= kMaxGuard; ++g) works[i].rounded.erase({a[i], g});
    }
  }
  if (grid) {
    if (std::optional<Record> rec = gridRecord(works.front())) {
      solution.records.push_back(std::move(*rec));
      return solution;
    }
  }
  std::string names;
  for (const Request& r : comp.requests) names += (names.empty() ? "" : ", ") + r.describe();
  solution.failure = "no table of " + names + " meets the accuracy rule within 2^" + std::to_string(kMaxSegmentBits) +
                     " rows and " + std::to_string(kMaxGuard) + " guard bits";
  return solution;
}

} // namespace polycache
