// The functions of the coefficient cache files, each through a form that
// loses no accuracy where a direct form would cancel: log1p and expm1 for
// logarithms and exponentials near 1, and the limits at the removable
// singular points of the quotients (u = 0 for a quotient by u, u = 1 for a
// quotient by u - 1).

#include "functions.h"

#include "real.h"

namespace polycache {

namespace {

constexpr Domain kUnit{0, false, false};
constexpr Domain kHalfClosed{-1, true, false};
constexpr Domain kHalfOpen{-1, false, false};
constexpr Domain kGrid{0, false, true};

// ln(b) at the precision of out.
void logOf(mpfr_ptr out, unsigned long b) {
  // MPFR's log2 constant is the natural logarithm of 2, about 0.6931, not a logarithm to base 2.
  // The library caches it, so repeated calls are cheap.
  if (b == 2)
    mpfr_const_log2(out, MPFR_RNDN);
  else {
    mpfr_set_ui(out, b, MPFR_RNDN);
    mpfr_log(out, out, MPFR_RNDN);
  }
}

// q = log1p(v) / (w * ln b), where v -> 0 as w -> 0 with v / w -> ratio;
// at v = 0 the limit ratio / ln b. (b = 0: natural logarithm.)
void log1pQuotient(mpfr_ptr q, mpfr_srcptr v, mpfr_srcptr w, unsigned long b, mpfr_srcptr ratio) {
  const mpfr_prec_t p = mpfr_get_prec(q);
  Real num(p), den(p);
  // The test is on w, the divisor. With w = 0 the quotient would be 0 / 0, so ratio / 1 takes its
  // place and the division by ln b below serves both branches.
  if (mpfr_zero_p(w)) {
    mpfr_set(num, ratio, MPFR_RNDN);
    mpfr_set_ui(den, 1, MPFR_RNDN);
  } else {
    mpfr_log1p(num, v, MPFR_RNDN);
    mpfr_set(den, w, MPFR_RNDN);
  }
  if (b != 0) {
    Real lb(p);
    logOf(lb, b);
    // ln b goes into the denominator, which leaves a single division at the end. For v = 1, w = 2
    // and b = 2 the result is 0.6931 / (2 * 0.6931) = 0.5.
    mpfr_mul(den, den, lb, MPFR_RNDN);
  }
  mpfr_div(q, num, den, MPFR_RNDN);
}

} // namespace

const std::vector<Function>& allFunctions() {
  // Built once, on the first call, and kept until the program ends, so the reference returned here
  // and the pointers from findFunction stay valid. Two ids may share a kind, as "inverse" and
  // "inv1o1pX" do.
  static const std::vector<Function> functions{
      {"sinpixo2o2x", Function::SinPiXo2o2X, kUnit},
      {"arctanxox", Function::ArcTanXoX, kUnit},
      {"arcsinxo2x", Function::ArcSinXo2X, kHalfClosed},
      {"arcsinx", Function::ArcSinX, kHalfClosed},
      {"arccosxo2", Function::ArcCosXo2, kHalfOpen},
      {"inverse", Function::Inverse, kUnit},
      {"inv1o1pX", Function::Inverse, kUnit},
      {"sin", Function::Sin, kGrid},
      {"sqrt1pxo2", Function::Sqrt1pXo2, kUnit},
      {"sqrt2p2xo2", Function::Sqrt2p2Xo2, kUnit},
      {"recipSqrtOdd", Function::RecipSqrtOdd, kUnit},
      {"recipSqrtEven", Function::RecipSqrtEven, kUnit},
      {"log1pxox", Function::Log1pXoX, kUnit},
      {"log1pxo2oxm1", Function::Log1pXo2oXm1, kUnit},
      {"log21pxo2x", Function::Log21pXo2X, kUnit},
      {"log21pxo2oxm1", Function::Log21pXo2oXm1, kUnit},
      {"tlog101pxox", Function::TLog101pXoX, kUnit},
      {"tlog101pxo2ox", Function::TLog101pXo2oXm1, kUnit},
      {"eatxo2", Function::EAtXo2, kUnit},
      {"eatxm1o2x", Function::EAtXm1o2X, kUnit},
      {"eatmxm1omx", Function::EAtMXm1oMX, kUnit},
      {"twoatxo2", Function::TwoAtXo2, kUnit},
      {"tenatxo2o2", Function::TenAtXo2o2, kUnit},
      {"cbrt1pxo2", Function::Cbrt1pXo2, kUnit},
      {"cbrt2p2xo2", Function::Cbrt2p2Xo2, kUnit},
      {"cbrt4p4xo2", Function::Cbrt4p4Xo2, kUnit},
  };
  return functions;
}

// Ids are compared exactly, including case. An unknown id gives a null pointer, which the caller
// has to check for.
const Function* findFunction(const std::string& id) {
  for (const Function& f : allFunctions())
    if (f.id() == id) return &f;
  return nullptr;
}

namespace {

// Numbers of one thread, reused from call to call at the precision asked.
struct Scratch {
  Real r{2}, s{2}, one{2}, half{2}, um1{2};
  void at(mpfr_prec_t p) {
    // The five numbers change precision together, so that of r speaks for all of them.
    if (r.precision() == p) return;
    // mpfr_set_prec discards the value, so one and half are set again below. r, s and um1 hold
    // nothing useful afterwards and must be assigned before they are read.
    for (Real* x : {&r, &s, &one, &half, &um1}) mpfr_set_prec(*x, p);
    mpfr_set_ui(one, 1, MPFR_RNDN);
    mpfr_set_ui_2exp(half, 1, -1, MPFR_RNDN);
  }
};

} // namespace

void Function::evaluate(mpfr_ptr out, mpfr_srcptr u, mpfr_prec_t working) const {
  const mpfr_prec_t p = working;
  // One set per thread, so threads need no lock, and a run of calls at the same precision skips
  // the set-up. Each case leaves its result in r.
  thread_local Scratch scratch;
  scratch.at(p);
  Real& r = scratch.r;
  Real& s = scratch.s;
  const Real& one = scratch.one;
  const Real& half = scratch.half;
  const bool atZero = mpfr_zero_p(u) != 0;
  Real& um1 = scratch.um1; // u - 1, exact
  mpfr_sub_ui(um1, u, 1, MPFR_RNDN);
  switch (m_kind) {
  // sin(pi u / 2) / (2u). At u = 1 this is 1 / 2; as u goes to 0 the sine approaches pi u / 2,
  // which gives the limit pi / 4.
  case SinPiXo2o2X:
    if (atZero) { // pi / 4
      mpfr_const_pi(r, MPFR_RNDN);
      mpfr_div_2ui(r, r, 2, MPFR_RNDN);
    } else {
      mpfr_const_pi(s, MPFR_RNDN);
      mpfr_mul(s, s, u, MPFR_RNDN);
      mpfr_div_2ui(s, s, 1, MPFR_RNDN);
      mpfr_sin(r, s, MPFR_RNDN);
      mpfr_div(r, r, u, MPFR_RNDN);
      mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    }
    break;
  case ArcTanXoX:
    if (atZero)
      mpfr_set_ui(r, 1, MPFR_RNDN);
    else {
      mpfr_atan(r, u, MPFR_RNDN);
      mpfr_div(r, r, u, MPFR_RNDN);
    }
    break;
  case ArcSinXo2X:
    if (atZero)
      mpfr_set(r, half, MPFR_RNDN);
    else {
      mpfr_asin(r, u, MPFR_RNDN);
      mpfr_div(r, r, u, MPFR_RNDN);
      mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    }
    break;
  case ArcSinX:
    mpfr_asin(r, u, MPFR_RNDN);
    break;
  case ArcCosXo2:
    mpfr_acos(r, u, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  case Inverse:
    mpfr_add_ui(s, u, 1, MPFR_RNDN);
    mpfr_ui_div(r, 1, s, MPFR_RNDN);
    break;
  case Sin:
    mpfr_sin(r, u, MPFR_RNDN);
    break;
  // sqrt(1 + u) / 2, or sqrt(2 + 2u) / 2 for the doubled form. The first runs from 0.5 at u = 0 to
  // 0.7071 at u = 1, and the second goes on from there to 1.
  case Sqrt1pXo2:
  case Sqrt2p2Xo2:
    mpfr_add_ui(s, u, 1, MPFR_RNDN);
    if (m_kind == Sqrt2p2Xo2) mpfr_mul_2ui(s, s, 1, MPFR_RNDN);
    mpfr_sqrt(r, s, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  case RecipSqrtOdd:
  case RecipSqrtEven:
    mpfr_add_ui(s, u, 1, MPFR_RNDN);
    // Here the odd form is the doubled one: 1 / sqrt(2 + 2u) falls from 0.7071 to 0.5 as u goes
    // from 0 to 1, while the even form falls from 1 to 0.7071.
    if (m_kind == RecipSqrtOdd) mpfr_mul_2ui(s, s, 1, MPFR_RNDN);
    mpfr_rec_sqrt(r, s, MPFR_RNDN);
    break;
  case Log1pXoX:
    // The numerator's argument and the divisor are both u, so their ratio is 1 and so is the limit
    // at u = 0; base 0 leaves the natural logarithm undivided.
    log1pQuotient(r, u, u, 0, one);
    break;
  case Log21pXo2X: {
    // log2(1 + u) / (2u) = log1p(u) / (2u ln 2); the limit 1 / (2 ln 2).
    Real w(p);
    mpfr_mul_2ui(w, u, 1, MPFR_RNDN);
    log1pQuotient(r, u, w, 2, half);
    break;
  }
  case TLog101pXoX:
    log1pQuotient(r, u, u, 10, one);
    break;
  case Log1pXo2oXm1:
  case Log21pXo2oXm1:
  case TLog101pXo2oXm1: {
    // log((1 + u) / 2) = log1p((u - 1) / 2); over u - 1, the limit 1/2 at
    // u = 1.
    Real v(p);
    mpfr_div_2ui(v, um1, 1, MPFR_RNDN);
    // The three kinds differ in the base alone. At u = 0, v is -0.5 and the divisor -1, so the
    // natural form gives 0.6931 and base 2 gives 1.
    const unsigned long b = m_kind == Log1pXo2oXm1 ? 0 : m_kind == Log21pXo2oXm1 ? 2 : 10;
    log1pQuotient(r, v, um1, b, half);
    break;
  }
  case EAtXo2:
    mpfr_exp(r, u, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  case EAtXm1o2X:
    if (atZero)
      mpfr_set(r, half, MPFR_RNDN);
    else {
      mpfr_expm1(r, u, MPFR_RNDN);
      mpfr_div(r, r, u, MPFR_RNDN);
      mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    }
    break;
  case EAtMXm1oMX:
    if (atZero)
      mpfr_set_ui(r, 1, MPFR_RNDN);
    else {
      // Computes (1 - e^-u) / u as expm1(-u) / (-u), where the two minus signs cancel. At u = 1 it
      // is -0.6321 / -1 = 0.6321.
      mpfr_neg(s, u, MPFR_RNDN);
      mpfr_expm1(r, s, MPFR_RNDN);
      mpfr_div(r, r, s, MPFR_RNDN);
    }
    break;
  case TwoAtXo2:
    mpfr_exp2(r, u, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  case TenAtXo2o2:
    // 10^(u / 2) / 2: the exponent is halved before the power and the result after it. At u = 1
    // this gives 3.1623 / 2 = 1.5811.
    mpfr_div_2ui(s, u, 1, MPFR_RNDN);
    mpfr_exp10(r, s, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  case Cbrt1pXo2:
  case Cbrt2p2Xo2:
  case Cbrt4p4Xo2:
    mpfr_add_ui(s, u, 1, MPFR_RNDN);
    // The factor under the root is 1, 2 or 4, so the three forms join up: over u from 0 to 1 they
    // cover 0.5 to 0.63, 0.63 to 0.7937 and 0.7937 to 1.
    if (m_kind == Cbrt2p2Xo2) mpfr_mul_2ui(s, s, 1, MPFR_RNDN);
    if (m_kind == Cbrt4p4Xo2) mpfr_mul_2ui(s, s, 2, MPFR_RNDN);
    mpfr_cbrt(r, s, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    break;
  }
  // The one rounding to the precision of out; everything before ran at the working precision. As
  // out is not written earlier, it may be the same number as u.
  mpfr_set(out, r, MPFR_RNDN);
}

} // namespace polycache
