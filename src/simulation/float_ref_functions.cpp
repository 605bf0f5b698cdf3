// Elementary functions of the float references. SingleRef computes with the
// C runtime's float functions, DoubleRef with its double functions and
// VarFloatRef with MPFR's correctly rounded functions at the destination's
// precision. cbrt, expm1, log1p, hypot and round follow Boost.Math with its
// throwing error policy. Doubles are evaluated at double precision (never
// promoted to long double); the single forms of expm1 and log1p widen their
// argument to double, cbrt of a float is evaluated in double as Boost does
// by default, and hypot of floats works in float.

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <boost/math/policies/error_handling.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/cbrt.hpp>
#include <boost/math/special_functions/expm1.hpp>
#include <boost/math/special_functions/hypot.hpp>
#include <boost/math/special_functions/round.hpp>

#include "simulation/var_float_ref.h"

namespace simulation {

namespace {

namespace bmp = boost::math::policies;
using MathPolicy = bmp::policy<bmp::promote_float<false>, bmp::promote_double<false>>;
using CbrtPolicy = bmp::policy<bmp::promote_double<false>>;
constexpr const char* kOverflow = "numeric overflow";

// log1p(a) in double: a < -1 raises the domain error, a = -1 the overflow
// error; otherwise log(u) * (a / (u - 1)) with u = 1 + a, which cancels the
// rounding error of u.
double log1pDouble(double a) {
  static const char* const function = "boost::math::log1p<%1%>(%1%)";
  if (a < -1)
    return bmp::raise_domain_error<double>(function, "log1p(x) requires x > -1, but got x = %1%.", a,
                                           MathPolicy());
  if (a == -1)
    return -bmp::raise_overflow_error<double>(function, kOverflow, MathPolicy());
  const double u = 1 + a;
  if (u == 1.0)
    return a;
  return std::log(u) * (a / (u - 1.0));
}

// expm1(a) in double; a >= 709 (the largest argument of exp at which the
// result stays finite, rounded down) raises the overflow error.
double expm1Double(double a) {
  if (a >= 709.0)
    return bmp::raise_overflow_error<double>("boost::math::expm1<%1%>(%1%)", kOverflow, MathPolicy());
  return boost::math::expm1(a, MathPolicy());
}

// Boost's hypot, whose overflow error (an infinite operand) gives +inf.
template <class T> T hypotOrInf(T a, T b) {
  try {
    return boost::math::hypot(a, b, MathPolicy());
  } catch (const std::overflow_error&) {
    return std::numeric_limits<T>::infinity();
  }
}

// Toward zero; infinities and NaN unchanged.
template <class T> T truncate(T a) {
  if (!std::isfinite(a))
    return a;
  return a >= 0 ? std::floor(a) : std::ceil(a);
}

// Nearest integer with ties to even, computed exactly (adding 1/2 first
// would misround 1/2 - ulp and odd values beyond the fraction width). A zero
// result is +0; infinities and NaN are unchanged.
template <class T> T rintTiesEven(T a) {
  if (!std::isfinite(a))
    return a;
  const T t = std::trunc(a);
  const T f = a - t; // exact: the fraction bits of a
  const bool odd = std::fmod(t, T(2)) != 0;
  T r = t;
  if (f > T(0.5) || (f == T(0.5) && odd))
    r = t + T(1);
  else if (f < T(-0.5) || (f == T(-0.5) && odd))
    r = t - T(1);
  return r == 0 ? T(0) : r;
}

} // namespace

// ---------------------------------------------------------------------------
// SingleRef

void SingleRef::setSqrt(const SingleRef& a) { *m_value = std::sqrt(*a.m_value); }
void SingleRef::setCbrt(const SingleRef& a) { *m_value = boost::math::cbrt(*a.m_value, CbrtPolicy()); }
void SingleRef::setLog(const SingleRef& a) { *m_value = std::log(*a.m_value); }
void SingleRef::setLog2(const SingleRef& a) { *m_value = std::log(*a.m_value) / std::log(2.0f); }
void SingleRef::setLog10(const SingleRef& a) { *m_value = std::log10(*a.m_value); }
void SingleRef::setLog1p(const SingleRef& a) {
  *m_value = static_cast<float>(log1pDouble(static_cast<double>(*a.m_value)));
}
void SingleRef::setExp(const SingleRef& a) { *m_value = std::exp(*a.m_value); }
void SingleRef::setExp2(const SingleRef& a) { *m_value = std::exp(std::log(2.0f) * *a.m_value); }
void SingleRef::setExp10(const SingleRef& a) { *m_value = std::exp(std::log(10.0f) * *a.m_value); }

void SingleRef::setExpm1(const SingleRef& a) {
  const double r = expm1Double(static_cast<double>(*a.m_value));
  if (std::fabs(r) > static_cast<double>(FLT_MAX)) {
    *m_value = bmp::raise_overflow_error<float>("boost::math::expm1<%1%>(%1%)", kOverflow, MathPolicy());
    return;
  }
  *m_value = static_cast<float>(r);
}

void SingleRef::setTrunc(const SingleRef& a) { *m_value = truncate(*a.m_value); }
void SingleRef::setRint(const SingleRef& a) { *m_value = rintTiesEven(*a.m_value); }
void SingleRef::setRound(const SingleRef& a) { *m_value = boost::math::round(*a.m_value, MathPolicy()); }
void SingleRef::setFloor(const SingleRef& a) { *m_value = std::floor(*a.m_value); }
void SingleRef::setCeil(const SingleRef& a) { *m_value = std::ceil(*a.m_value); }
void SingleRef::setSin(const SingleRef& a) { *m_value = std::sin(*a.m_value); }
void SingleRef::setCos(const SingleRef& a) { *m_value = std::cos(*a.m_value); }
void SingleRef::setTan(const SingleRef& a) { *m_value = std::tan(*a.m_value); }
void SingleRef::setCot(const SingleRef& a) { *m_value = 1.0f / std::tan(*a.m_value); }
void SingleRef::setASin(const SingleRef& a) { *m_value = std::asin(*a.m_value); }
void SingleRef::setACos(const SingleRef& a) { *m_value = std::acos(*a.m_value); }
void SingleRef::setATan(const SingleRef& a) { *m_value = std::atan(*a.m_value); }
void SingleRef::setATan2(const SingleRef& a, const SingleRef& b) { *m_value = std::atan2(*a.m_value, *b.m_value); }
void SingleRef::setHypot(const SingleRef& a, const SingleRef& b) { *m_value = hypotOrInf(*a.m_value, *b.m_value); }
void SingleRef::setPow(const SingleRef& a, const SingleRef& b) { *m_value = std::pow(*a.m_value, *b.m_value); }

// ---------------------------------------------------------------------------
// DoubleRef

void DoubleRef::setSqrt(const DoubleRef& a) { *m_value = std::sqrt(*a.m_value); }
void DoubleRef::setCbrt(const DoubleRef& a) { *m_value = boost::math::cbrt(*a.m_value, CbrtPolicy()); }
void DoubleRef::setLog(const DoubleRef& a) { *m_value = std::log(*a.m_value); }
void DoubleRef::setLog2(const DoubleRef& a) { *m_value = std::log(*a.m_value) / std::log(2.0); }
void DoubleRef::setLog10(const DoubleRef& a) { *m_value = std::log10(*a.m_value); }
void DoubleRef::setLog1p(const DoubleRef& a) { *m_value = log1pDouble(*a.m_value); }
void DoubleRef::setExp(const DoubleRef& a) { *m_value = std::exp(*a.m_value); }
void DoubleRef::setExp2(const DoubleRef& a) { *m_value = std::exp(std::log(2.0) * *a.m_value); }
void DoubleRef::setExp10(const DoubleRef& a) { *m_value = std::exp(std::log(10.0) * *a.m_value); }
void DoubleRef::setExpm1(const DoubleRef& a) { *m_value = expm1Double(*a.m_value); }
void DoubleRef::setTrunc(const DoubleRef& a) { *m_value = truncate(*a.m_value); }
void DoubleRef::setRint(const DoubleRef& a) { *m_value = rintTiesEven(*a.m_value); }
void DoubleRef::setRound(const DoubleRef& a) { *m_value = boost::math::round(*a.m_value, MathPolicy()); }
void DoubleRef::setFloor(const DoubleRef& a) { *m_value = std::floor(*a.m_value); }
void DoubleRef::setCeil(const DoubleRef& a) { *m_value = std::ceil(*a.m_value); }
void DoubleRef::setSin(const DoubleRef& a) { *m_value = std::sin(*a.m_value); }
void DoubleRef::setCos(const DoubleRef& a) { *m_value = std::cos(*a.m_value); }
void DoubleRef::setTan(const DoubleRef& a) { *m_value = std::tan(*a.m_value); }
void DoubleRef::setCot(const DoubleRef& a) { *m_value = 1.0 / std::tan(*a.m_value); }
void DoubleRef::setASin(const DoubleRef& a) { *m_value = std::asin(*a.m_value); }
void DoubleRef::setACos(const DoubleRef& a) { *m_value = std::acos(*a.m_value); }
void DoubleRef::setATan(const DoubleRef& a) { *m_value = std::atan(*a.m_value); }
void DoubleRef::setATan2(const DoubleRef& a, const DoubleRef& b) { *m_value = std::atan2(*a.m_value, *b.m_value); }
void DoubleRef::setHypot(const DoubleRef& a, const DoubleRef& b) { *m_value = hypotOrInf(*a.m_value, *b.m_value); }
void DoubleRef::setPow(const DoubleRef& a, const DoubleRef& b) { *m_value = std::pow(*a.m_value, *b.m_value); }

// ---------------------------------------------------------------------------
// VarFloatRef

void VarFloatRef::setSqrt(const VarFloatRef& a) { mpfr_sqrt(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setRecipSqrt(const VarFloatRef& a) { mpfr_rec_sqrt(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setCbrt(const VarFloatRef& a) { mpfr_cbrt(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setLog(const VarFloatRef& a) { mpfr_log(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setLog2(const VarFloatRef& a) { mpfr_log2(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setLog10(const VarFloatRef& a) { mpfr_log10(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setLog1p(const VarFloatRef& a) { mpfr_log1p(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setExp(const VarFloatRef& a) { mpfr_exp(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setExp2(const VarFloatRef& a) { mpfr_exp2(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setExp10(const VarFloatRef& a) { mpfr_exp10(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setExpm1(const VarFloatRef& a) { mpfr_expm1(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setTrunc(const VarFloatRef& a) { mpfr_rint(value(), a.value(), MPFR_RNDZ); }
void VarFloatRef::setRint(const VarFloatRef& a) { mpfr_rint(value(), a.value(), MPFR_RNDN); }
// Nearest integer with ties away from zero, then rounded to this precision.
void VarFloatRef::setRound(const VarFloatRef& a) { mpfr_round(value(), a.value()); }
void VarFloatRef::setFloor(const VarFloatRef& a) { mpfr_rint(value(), a.value(), MPFR_RNDD); }
void VarFloatRef::setCeil(const VarFloatRef& a) { mpfr_rint(value(), a.value(), MPFR_RNDU); }
void VarFloatRef::setSin(const VarFloatRef& a) { mpfr_sin(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setCos(const VarFloatRef& a) { mpfr_cos(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setTan(const VarFloatRef& a) { mpfr_tan(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setCot(const VarFloatRef& a) { mpfr_cot(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setASin(const VarFloatRef& a) { mpfr_asin(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setACos(const VarFloatRef& a) { mpfr_acos(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setATan(const VarFloatRef& a) { mpfr_atan(value(), a.value(), MPFR_RNDN); }
void VarFloatRef::setATan2(const VarFloatRef& a, const VarFloatRef& b) {
  mpfr_atan2(value(), a.value(), b.value(), MPFR_RNDN);
}
void VarFloatRef::setHypot(const VarFloatRef& a, const VarFloatRef& b) {
  mpfr_hypot(value(), a.value(), b.value(), MPFR_RNDN);
}
void VarFloatRef::setPow(const VarFloatRef& a, const VarFloatRef& b) {
  mpfr_pow(value(), a.value(), b.value(), MPFR_RNDN);
}
void VarFloatRef::setPown(const VarFloatRef& a, int n) { mpfr_pow_si(value(), a.value(), n, MPFR_RNDN); }

} // namespace simulation
