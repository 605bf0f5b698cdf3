#pragma once
// An MPFR number that frees itself, with the few operations the generator
// writes often. Every decision of the generator is taken on these numbers
// (and on GMP integers), at fixed precisions, so that its results do not
// depend on the machine, the compiler or the number of threads.

#include <utility>

#include <gmpxx.h>
#include <mpfr.h>

namespace polycache {

class Real {
public:
  explicit Real(mpfr_prec_t precision) { mpfr_init2(m_value, precision); }
  Real(mpfr_prec_t precision, long value) : Real(precision) { mpfr_set_si(m_value, value, MPFR_RNDN); }
  Real(const Real& other) : Real(mpfr_get_prec(other.m_value)) { mpfr_set(m_value, other.m_value, MPFR_RNDN); }
  Real(Real&& other) noexcept : Real(mpfr_get_prec(other.m_value)) { mpfr_swap(m_value, other.m_value); }
  Real& operator=(const Real& other) {
    if (this != &other) {
      mpfr_set_prec(m_value, mpfr_get_prec(other.m_value));
      mpfr_set(m_value, other.m_value, MPFR_RNDN);
    }
    return *this;
  }
  Real& operator=(Real&& other) noexcept {
    mpfr_swap(m_value, other.m_value);
    return *this;
  }
  ~Real() { mpfr_clear(m_value); }

  mpfr_ptr get() { return m_value; }
  mpfr_srcptr get() const { return m_value; }
  operator mpfr_ptr() { return m_value; }
  operator mpfr_srcptr() const { return m_value; }
  mpfr_prec_t precision() const { return mpfr_get_prec(m_value); }

private:
  mpfr_t m_value;
};

// The sign of x (-1, 0 or 1); mpfr_sgn is a macro that wants a pointer.
inline int sgn(mpfr_srcptr x) { return mpfr_sgn(x); }

// 2^e exactly.
inline void setPow2(mpfr_ptr out, long e) { mpfr_set_ui_2exp(out, 1, e, MPFR_RNDN); }

// The integer of x on the grid 2^-f, rounded to nearest with ties to even
// (x * 2^f must fit the integer's exact range, as it always does here).
inline mpz_class roundToGrid(mpfr_srcptr x, long f) {
  Real scaled(mpfr_get_prec(x) + 2);
  mpfr_mul_2si(scaled, x, f, MPFR_RNDN); // exact
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), scaled, MPFR_RNDN);
  return out;
}

// v * 2^-f, exactly (the precision must hold v).
inline void setScaled(mpfr_ptr out, const mpz_class& v, long f) {
  mpfr_set_z(out, v.get_mpz_t(), MPFR_RNDN);
  mpfr_mul_2si(out, out, -f, MPFR_RNDN);
}

} // namespace polycache
