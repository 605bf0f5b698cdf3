// Float operations rounded once into a format, and the units' bit-accurate
// form of them.

#include "mqx_common/float_arith.h"

#include <algorithm>

#include "mqx_common/float_values.h"
#include "util/zarn_assert.h"

namespace mqx {

// Two routes share one rounding core here: applyOp computes the operation in MPFR, floatOpToOdd
// keeps a trace of the discarded bits, and roundToGrid makes the one real rounding decision.
// FloatNodeEvaluator takes this route from raw bits to raw bits, with a grid fixed at
// construction. floatFunction uses it only for ties away from zero and otherwise lets MPFR round
// directly. Both widen MPFR's exponent range before computing.
const char* floatOpName(FloatOp op) {
  switch (op) {
  case FloatOp::Add: return "add";
  case FloatOp::Sub: return "sub";
  case FloatOp::Mul: return "mul";
  case FloatOp::MultAdd: return "multadd";
  case FloatOp::MultSub: return "multsub";
  }
  return "unknown";
}

int floatOpArity(FloatOp op) { return op == FloatOp::MultAdd || op == FloatOp::MultSub ? 3 : 2; }

// For wE = 5, wF = 10 this gives precision 11, eminNormal -13 and emax 16: the smallest normal
// number is 2^-14, and magnitudes from 2^16 up overflow.
FloatGrid FloatGrid::ofFormat(int wE, int wF, bool subnormals) {
  FloatGrid grid;
  const mpfr_exp_t half = mpfr_exp_t{1} << (wE - 1);
  grid.precision = wF + 1;
  grid.eminNormal = 3 - half;
  grid.emax = half;
  grid.subnormals = subnormals;
  grid.flushBelowNormal = !subnormals;
  return grid;
}

namespace {

// Returns MPFR's ternary value, the sign of the rounding error, which callers need to tell exact
// from inexact results. c is read only by the fused operations.
int applyOp(FloatOp op, mpfr_ptr x, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr c, mpfr_rnd_t rnd) {
  switch (op) {
  case FloatOp::Add: return mpfr_add(x, a, b, rnd);
  case FloatOp::Sub: return mpfr_sub(x, a, b, rnd);
  case FloatOp::Mul: return mpfr_mul(x, a, b, rnd);
  case FloatOp::MultAdd: return mpfr_fma(x, a, b, c, rnd);
  case FloatOp::MultSub: return mpfr_fms(x, a, b, c, rnd);
  }
  return 0;
}

} // namespace

// Example with a 2-bit target and 4 bits here: 1.010001b truncates to 1.010b, which would look
// like a tie and round to 1.0b. Setting the last bit gives 1.011b, which rounds correctly to 1.1b.
void floatOpToOdd(FloatOp op, mpfr_ptr x, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr c) {
  const int ternary = applyOp(op, x, a, b, c, MPFR_RNDZ);
  // Inexact: force the last bit to one. A truncated value whose last bit is
  // zero moves one unit away from zero, which sets that bit without a carry.
  if (ternary != 0 && mpfr_regular_p(x) && mpfr_min_prec(x) < mpfr_get_prec(x)) {
    if (mpfr_sgn(x) > 0)
      mpfr_nextabove(x);
    else
      mpfr_nextbelow(x);
  }
}

void roundToGrid(mpfr_ptr out, mpfr_srcptr x, const FloatGrid& grid, FloatTie tie, mpfr_ptr scratch) {
  if (mpfr_nan_p(x)) {
    mpfr_set_nan(out);
    return;
  }
  const int sign = mpfr_signbit(x) ? -1 : 1;
  if (mpfr_inf_p(x)) {
    mpfr_set_inf(out, sign);
    return;
  }
  if (mpfr_zero_p(x)) {
    mpfr_set_zero(out, sign);
    return;
  }
  const mpfr_exp_t e = mpfr_get_exp(x);
  // Exponent of the grid spacing around x. With wE = 5, wF = 10, the value 1.0 has e = 1 and
  // spacing 2^-10; under subnormals the spacing stops shrinking at 2^-24.
  const mpfr_exp_t ulpExp =
      (e >= grid.eminNormal || !grid.subnormals) ? e - grid.precision : grid.eminNormal - grid.precision;
  // scratch must hold all of x, so that the rounding to an integer below is the only inexact step.
  if (mpfr_get_prec(scratch) < mpfr_get_prec(x)) mpfr_set_prec(scratch, mpfr_get_prec(x));
  mpfr_abs(scratch, x, MPFR_RNDN);
  mpfr_mul_2si(scratch, scratch, -ulpExp, MPFR_RNDN);
  // One grid step is now 1, so rounding to an integer rounds to the grid. mpfr_round sends halves
  // away from zero, mpfr_rint with MPFR_RNDN to the even integer.
  if (tie == FloatTie::Even)
    mpfr_rint(scratch, scratch, MPFR_RNDN);
  else
    mpfr_round(scratch, scratch);
  mpfr_mul_2si(scratch, scratch, ulpExp, MPFR_RNDN);
  if (mpfr_zero_p(scratch)) {
    mpfr_set_zero(out, sign);
    return;
  }
  // The exponent is read again because rounding can carry into the next power of two. For wE = 5,
  // wF = 10, 65520 is 2047.5 steps of 32, becomes 65536 with exponent 17, and overflows.
  const mpfr_exp_t re = mpfr_get_exp(scratch);
  if (re > grid.emax) {
    mpfr_set_inf(out, sign);
    return;
  }
  // Tested after rounding, so a value just below the smallest normal that rounds up to it is kept.
  if (grid.flushBelowNormal && re < grid.eminNormal) {
    mpfr_set_zero(out, sign);
    return;
  }
  mpfr_set(out, scratch, MPFR_RNDN);
  if (sign < 0) mpfr_neg(out, out, MPFR_RNDN);
}

void floatFunction(FloatOp op, mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr c, mpfr_rnd_t rnd, FloatTie tie,
                   bool subnormalize) {
  // The guard puts the caller's range back on every way out; the explicit
  // switch back below lets the result be checked against it.
  MPFRExponentRange callerRange;
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  auto restoreCaller = [&] {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(emax);
    mpfr_set_emin(emin);
  };
  callerRange.setWidest();
  const mpfr_prec_t p = mpfr_get_prec(out);
  if (rnd == MPFR_RNDN && tie == FloatTie::Away) {
    mpfr_t exact, scratch;
    mpfr_init2(exact, p + 3);
    mpfr_init2(scratch, p + 3);
    floatOpToOdd(op, exact, a, b, c);
    FloatGrid grid;
    grid.precision = p;
    // Makes the subnormal spacing 2^(emin - 1), the smallest positive number in the caller's
    // range.
    grid.eminNormal = subnormalize ? emin + p - 1 : emin;
    grid.emax = emax;
    grid.subnormals = subnormalize;
    grid.flushBelowNormal = false;
    roundToGrid(out, exact, grid, FloatTie::Away, scratch);
    // Rounding to odd keeps exact on the same side of out as the true result, so this comparison
    // gives the true error's sign. NaN is left out because it has no order.
    const int ternary = mpfr_nan_p(out) ? 0 : mpfr_cmp(out, exact);
    mpfr_clear(exact);
    mpfr_clear(scratch);
    restoreCaller();
    mpfr_check_range(out, ternary, MPFR_RNDN);
    return;
  }
  // The ternary value is passed through each step: mpfr_check_range needs the caller's range back
  // in force, and mpfr_subnormalize uses the error's sign to avoid rounding twice.
  int ternary = applyOp(op, out, a, b, c, rnd);
  restoreCaller();
  ternary = mpfr_check_range(out, ternary, rnd);
  if (subnormalize) mpfr_subnormalize(out, ternary, rnd);
}

FloatNodeEvaluator::FloatNodeEvaluator(FloatOp op, std::vector<Format> operands, const Format& result, bool subnormals,
                                       FloatTie tie)
    : m_op(op), m_operands(std::move(operands)), m_result(result), m_subnormals(subnormals), m_tie(tie),
      m_grid(FloatGrid::ofFormat(result.wE, result.wF, subnormals)) {
  ZARN_ASSERT(static_cast<int>(m_operands.size()) == floatOpArity(op) && result.isFloat(),
              "FloatNodeEvaluator: one floating-point format per operand and a floating-point result");
  // All three inputs are initialised even for two operands, since the destructor clears all three.
  // wF + 1 bits hold an operand's significand without rounding.
  for (int i = 0; i < 3; ++i) {
    const int wF = i < static_cast<int>(m_operands.size()) ? m_operands[static_cast<std::size_t>(i)].wF : 1;
    mpfr_init2(m_in[i], std::max(wF + 1, 2));
  }
  mpfr_init2(m_exact, result.wF + 3);
  mpfr_init2(m_rounded, result.wF + 1);
  mpfr_init2(m_scratch, result.wF + 3);
}

FloatNodeEvaluator::~FloatNodeEvaluator() {
  for (auto& value : m_in) mpfr_clear(value);
  mpfr_clear(m_exact);
  mpfr_clear(m_rounded);
  mpfr_clear(m_scratch);
}

// Overwrites the member work numbers, so concurrent calls need separate evaluators.
void FloatNodeEvaluator::evaluate(const std::vector<mpz_srcptr>& operands, mpz_ptr result) {
  MPFRExponentRange range;
  range.setWidest();
  for (std::size_t i = 0; i < m_operands.size(); ++i) {
    const Format& f = m_operands[i];
    unpackFloat(m_in[i], operands[i], f.wE, f.wF, f.kind == Format::FPLIB, m_subnormals);
  }
  floatOpToOdd(m_op, m_exact, m_in[0], m_in[1], m_in[2]);
  roundToGrid(m_rounded, m_exact, m_grid, m_tie, m_scratch);
  // m_rounded already lies on the result grid, so packing only encodes it.
  const simulation::MPZ bits =
      packFloatingPointToMPZ(m_rounded, m_result.wE, m_result.wF, m_result.kind == Format::FPLIB, m_subnormals);
  mpz_set(result, bits);
}

} // namespace mqx
