#pragma once
// Floating-point arithmetic of the float nodes and of the arithmetic units'
// bit-accurate models.
//
// A float node reads each operand in its own format (IEEE-style or FPLib),
// computes the exact result of its operation and rounds it once into its
// result format: to nearest with ties to even (or away from zero where a
// unit asks for it), overflow to an infinity of the result's sign, with the
// format's subnormal numbers or, without them, subnormal operands read as
// zeros and results below the smallest normal number flushed to zeros of
// their sign. NaN results are canonical (sign 0, fraction 1).
//
// Internally the operation is rounded to odd at two bits beyond the target
// precision (which keeps every later rounding to nearest, or to any coarser
// grid, equal to the rounding of the exact value) and then rounded onto the
// format's grid. Everything runs in MPFR's widest exponent range; the
// process-wide range is put back on every way out.

#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "mqx_common/format.h"

namespace mqx {

enum class FloatOp { Add, Sub, Mul, MultAdd, MultSub };

// "add", "sub", "mul", "multadd", "multsub".
const char* floatOpName(FloatOp op);
// 2, or 3 for the fused multiply-adds (a * b + c, a * b - c).
int floatOpArity(FloatOp op);

enum class FloatTie { Even, Away };

// The datapath of a float add or subtract (the other operations have one):
// the single path, or the dual path (a close path for effective subtractions
// of operands whose exponents differ by at most one, a far path for the
// rest, side by side, and a final selection), each with a two's- or a
// ones'-complement add of the significands. Every form rounds the same value.
struct AdderDatapath {
  bool dualPath = false;
  bool onesComplement = false;
  bool operator==(const AdderDatapath&) const = default;
};

// The values of a floating-point format, or of MPFR numbers of one precision
// in an exponent range: precision significant bits; the smallest normal
// number is 2^(eminNormal - 1) and numbers at or above 2^emax overflow (MPFR
// exponents); below the smallest normal the spacing stays
// 2^(eminNormal - precision) with subnormals, and without them a rounded
// result below the smallest normal becomes a zero when flushBelowNormal.
struct FloatGrid {
  mpfr_prec_t precision = 2;
  mpfr_exp_t eminNormal = 0;
  mpfr_exp_t emax = 0;
  bool subnormals = false;
  bool flushBelowNormal = false;

  // The format (wE, wF): precision wF + 1, eminNormal 3 - 2^(wE-1), emax
  // 2^(wE-1); without subnormals results below the smallest normal flush.
  static FloatGrid ofFormat(int wE, int wF, bool subnormals);
};

// x = op(a, b[, c]) rounded to odd at x's precision. Special values follow
// IEEE 754 (NaN from invalid operations, signed zeros and infinities). The
// caller provides an exponent range wide enough for the exact result (MPFR's
// widest).
void floatOpToOdd(FloatOp op, mpfr_ptr x, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr c);

// out = x rounded to nearest on the grid (x exact, or rounded to odd with at
// least grid.precision + 2 bits); out needs grid.precision bits. scratch is
// a work number that is resized as needed. Runs in the current exponent
// range, which must hold x and the grid (MPFR's widest does).
void roundToGrid(mpfr_ptr out, mpfr_srcptr x, const FloatGrid& grid, FloatTie tie, mpfr_ptr scratch);

// The bit-accurate value of one float operation as the units' Function
// gives it: out = op(a, b[, c]) at out's precision, rounded with rnd in the
// caller's exponent range (mpfr_check_range), then subnormalised when asked.
// With MPFR_RNDN and FloatTie::Away ties go away from zero. Operands may lie
// outside the caller's range; the computation runs in MPFR's widest range and
// the caller's range is in force again on return.
void floatFunction(FloatOp op, mpfr_ptr out, mpfr_srcptr a, mpfr_srcptr b, mpfr_srcptr c, mpfr_rnd_t rnd, FloatTie tie,
                   bool subnormalize);

// The value of one float node: operands as raw bits of their formats, the
// result as raw bits of its format. Holds its MPFR work numbers, so an
// evaluation allocates little.
class FloatNodeEvaluator {
public:
  FloatNodeEvaluator(FloatOp op, std::vector<Format> operands, const Format& result, bool subnormals, FloatTie tie);
  ~FloatNodeEvaluator();
  FloatNodeEvaluator(const FloatNodeEvaluator&) = delete;
  FloatNodeEvaluator& operator=(const FloatNodeEvaluator&) = delete;

  // operands[i] holds the raw bits of operand i.
  void evaluate(const std::vector<mpz_srcptr>& operands, mpz_ptr result);

private:
  FloatOp m_op;
  std::vector<Format> m_operands;
  Format m_result;
  bool m_subnormals;
  FloatTie m_tie;
  FloatGrid m_grid;
  mpfr_t m_in[3];
  mpfr_t m_exact;
  mpfr_t m_rounded;
  mpfr_t m_scratch;
};

} // namespace mqx
