#pragma once
// The multiples of a constant that come nearest to the floats of a format:
// where a function has zeros or poles at the multiples k c (c = pi/2 for
// the trigonometric functions of x), the floats nearest to them are its
// hardest arguments. And Euclid's descent on windows of the bits of 1 / c,
// which finds the floats within a bound of a multiple.

#include <functional>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

namespace ostrel_test {

// For each binade [2^e, 2^(e+1)) with e from 0 up to the format's largest
// exponent (bias = 2^(wE-1) - 1), the k >= 1 whose multiple k c lies in the
// binade nearest to a float of wF fraction bits, found through the
// convergents of c 2^(wF - e) (with unit 2^(e - wF), k c is j units from the
// grid when k c 2^(wF - e) is j from an integer); binades that hold no
// multiple give none. constant writes c into its argument (4000 bits).
inline std::vector<mpz_class> nearestMultiples(const std::function<void(mpfr_ptr)>& constant, int wE, int wF) {
  std::vector<mpz_class> out;
  const long bias = (1L << (wE - 1)) - 1;
  mpfr_t c, frac, t, best, x;
  mpfr_inits2(4000, c, frac, t, best, x, static_cast<mpfr_ptr>(nullptr));
  for (long e = 0; e <= bias; ++e) {
    constant(c);
    mpfr_mul_2si(c, c, wF - e, MPFR_RNDN);
    // k ranges over [2^wF / c, 2^(wF + 1) / c).
    mpz_class kmin, kmax;
    mpfr_ui_div(t, 1, c, MPFR_RNDN);
    mpfr_mul_2si(t, t, wF, MPFR_RNDN);
    mpfr_get_z(kmin.get_mpz_t(), t, MPFR_RNDU);
    mpfr_mul_2si(t, t, 1, MPFR_RNDN);
    mpfr_get_z(kmax.get_mpz_t(), t, MPFR_RNDD);
    if (kmin < 1) kmin = 1;
    if (kmax < kmin) continue;
    std::vector<mpz_class> denominators;
    mpz_class qPrev = 0, q = 1;
    mpfr_set(frac, c, MPFR_RNDN);
    for (int n = 0; n < 200 && q <= kmax; ++n) {
      mpz_class a;
      mpfr_get_z(a.get_mpz_t(), frac, MPFR_RNDD);
      if (n > 0) {
        const mpz_class next = a * q + qPrev;
        qPrev = q;
        q = next;
      }
      if (q > kmax) break;
      denominators.push_back(q);
      mpfr_sub_z(frac, frac, a.get_mpz_t(), MPFR_RNDN);
      if (mpfr_zero_p(frac)) break;
      mpfr_ui_div(frac, 1, frac, MPFR_RNDN);
    }
    mpz_class bestK = 0;
    mpfr_set_inf(best, 1);
    for (const mpz_class& d : denominators) {
      mpz_class j = (kmin + d - 1) / d;
      for (int step = 0; step < 4 && j * d <= kmax; ++step, ++j) {
        const mpz_class k = j * d;
        mpfr_mul_z(t, c, k.get_mpz_t(), MPFR_RNDN);
        mpfr_frac(x, t, MPFR_RNDN);
        if (mpfr_cmp_d(x, 0.5) > 0) mpfr_ui_sub(x, 1, x, MPFR_RNDN);
        if (mpfr_less_p(x, best)) {
          mpfr_set(best, x, MPFR_RNDN);
          bestK = k;
        }
      }
    }
    if (bestK != 0) out.push_back(bestK);
  }
  mpfr_clears(c, frac, t, best, x, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// The smallest x >= 0 with lo <= (a x) mod n <= hi, for 0 <= lo <= hi < n and
// 0 <= a < n; -1 when there is none. Euclid's descent: when no multiple of a
// lies in [lo, hi], the x sought is ceil((lo + n k) / a) for the smallest
// k >= 1 with (n k) mod a in [(-hi) mod a, (-lo) mod a], the same problem on
// (n mod a, a).
inline mpz_class firstInWindow(const mpz_class& a, const mpz_class& n, const mpz_class& lo, const mpz_class& hi) {
  if (lo == 0) return 0;
  if (a == 0) return -1;
  mpz_class x;
  mpz_cdiv_q(x.get_mpz_t(), lo.get_mpz_t(), a.get_mpz_t());
  if (a * x <= hi) return x;
  const mpz_class rLo = (a - hi % a) % a, rHi = (a - lo % a) % a;
  const mpz_class k = firstInWindow(n % a, a, rLo, rHi);
  if (k < 0) return -1;
  mpz_class numerator = lo + n * k;
  mpz_cdiv_q(x.get_mpz_t(), numerator.get_mpz_t(), a.get_mpz_t());
  return x;
}

// Whether some m in [from, from + count) has (a m) mod n within t of 0 or n
// (0 <= a, t < n).
inline bool someMultipleWithin(const mpz_class& a, const mpz_class& n, const mpz_class& from, const mpz_class& count,
                               const mpz_class& t) {
  // a (from + x) mod n within t of 0: (a x) mod n in [-t - s, t - s] mod n.
  const mpz_class s = (a * from) % n;
  const mpz_class lo = ((n - t - s) % n + n) % n, hi = ((n + t - s) % n + n) % n;
  auto found = [&](const mpz_class& l, const mpz_class& h) {
    const mpz_class x = firstInWindow(a, n, l, h);
    return x >= 0 && x < count;
  };
  if (lo <= hi) return found(lo, hi);
  return found(lo, n - 1) || found(0, hi);
}

} // namespace ostrel_test
