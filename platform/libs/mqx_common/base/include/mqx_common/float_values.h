#pragma once
// Floating-point bit patterns and MPFR values.

#include <gmp.h>
#include <mpfr.h>

#include "simulation/amath.h"

namespace mqx {

// How packFloatingPointToMPZ reads its value.
struct FloatPacking {
  // The FPLib layout: the exception code (0 zero, 1 regular, 2 infinity,
  // 3 NaN) on top of sign, exponent and fraction.
  bool withException = false;
  // The format has subnormal numbers.
  bool subnormals = false;
  // A NaN's fraction is 2^(wF-1) (a quiet NaN) instead of 1.
  bool quietNaN = false;
  // The value is taken as a number of the format, not rounded into it: its
  // significand is cut toward zero onto the format's grid (subnormal grid
  // included), and a regular value whose exponent e (|value| in [2^e,
  // 2^(e+1))) lies outside [emin - (wF with subnormals, else 0), emax] is an
  // internal restriction: the line "minExp=%d, currentExponent%d,
  // maxExponent=%d \n" goes to standard output and the process ends with
  // "packFloatingPointToMPZ input is out of FP range".
  bool truncateInRange = false;
};

} // namespace mqx

// The bit pattern of an MPFR value in the format (wE, wF): sign, biased
// exponent (bias 2^(wE-1) - 1) and fraction; with withException the FPLib
// layout, the exception code (0 zero, 1 regular, 2 infinity, 3 NaN) on top.
// Unless how.truncateInRange is set the value is rounded to nearest, ties to
// even, into the format: without subnormals a value that rounds below the
// smallest normal number gives a zero of its sign, with them it takes the
// subnormal grid, and beyond the largest finite number it gives an
// infinity of its sign. NaN is sign 0, exponent all ones, fraction 1 (or
// 2^(wF-1) with quietNaN). MPFR's exponent range is not changed.
simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, const mqx::FloatPacking& how);
// The same, rounding to nearest, with a signalling NaN.
simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, bool withException = false,
                                       bool subnormals = false);

namespace mqx {

// The value of a bit pattern of the format (wE, wF), IEEE-style or FPLib.
// out must have at least wF + 1 bits of precision; the value is exact.
// A subnormal pattern (exponent field 0, fraction not 0) reads as its value
// when subnormalsAsValues is set, else as a zero of its sign. FPLib patterns
// take zero, infinity and NaN from their code. MPFR's exponent range is not
// changed.
void unpackFloat(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues);

// out (given wF + 1 bits of precision) = x rounded to nearest, ties to even,
// into the format (wE, wF) with subnormals kept when subnormals is set;
// overflow gives an infinity, NaN stays NaN.
void roundToFloatFormat(mpfr_ptr out, mpfr_srcptr x, int wE, int wF, bool subnormals);

// The general forms of packFloatingPointToMPZ and unpackFloat, with a big
// integer for every field, for formats of any width. Those two take them
// for patterns wider than a 64-bit word and for the rare values a word path
// leaves out; on every other pattern and value the word paths give the same
// results.
namespace reference {
simulation::MPZ packFloatingPointToMPZ(mpfr_srcptr value, int wE, int wF, const FloatPacking& how);
void unpackFloat(mpfr_ptr out, mpz_srcptr bits, int wE, int wF, bool fplib, bool subnormalsAsValues);
} // namespace reference

// Saves MPFR's process-wide exponent range and puts it back when it dies.
class MPFRExponentRange {
public:
  MPFRExponentRange();
  ~MPFRExponentRange();
  MPFRExponentRange(const MPFRExponentRange&) = delete;
  MPFRExponentRange& operator=(const MPFRExponentRange&) = delete;

  // The range of the format (wE, wF): emax = 2^(wE-1); emin = 3 - 2^(wE-1)
  // - wF with subnormals (so that mpfr_subnormalize gives gradual
  // underflow), MPFR's lowest without.
  void setFor(int wE, int wF, bool subnormals);
  // MPFR's widest range.
  void setWidest();

private:
  mpfr_exp_t m_emin;
  mpfr_exp_t m_emax;
};

} // namespace mqx
