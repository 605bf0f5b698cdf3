#pragma once
// Packers between the MPFR value of a float and the bit pattern that a port
// value carries for its float type: an IEEE-754-style layout of any exponent
// and fraction width,
//   bit wE + wF          sign (1 = negative)
//   bits wF..wF+wE-1     biased exponent, bias 2^(wE-1) - 1; 0 = zero or
//                        subnormal, all ones = infinity or NaN
//   bits 0..wF-1         fraction without the hidden bit
// with one fixed NaN pattern and a process-wide switch that flushes
// subnormals to zero.

#include "simulation/amath.h"
#include "simulation/amath_mpfr.h"
#include "simulation/port_values.h"
#include "simulation/value_types.h"

namespace simulation {

class VarFloatPacker {
public:
  VarFloatPacker() = default;
  VarFloatPacker(const VarFloatPacker&) = default;
  VarFloatPacker& operator=(const VarFloatPacker&) = default;

  // Sets w's integer from x.
  virtual void packBits(mpfr_srcptr x, WideTypedFormat* w) const = 0;
  // Sets x from w's integer, rounded to x's precision.
  virtual void unpackBits(mpfr_ptr x, const WideTypedFormat* w) const = 0;

  // Process-wide flush switch of the packers (default true).
  static bool subnormalsToZero;
  // Sets the packers' switch and those of IEEE_Single and IEEE_Double.
  static void flushSubnormalsToZero(bool on);

protected:
  ~VarFloatPacker() = default;
};

// The general (wE, wF) layout. Exponent widths must be 1..30 and fraction
// widths at least 1; other widths are refused with a restriction report and
// pack to 0 (unpack to NaN).
class VarFloatPackerDefault : public VarFloatPacker {
public:
  // The widths are those of w's float type; a type that is not a float type
  // reports "tRep == TR_SP || tRep == TR_DP || tRep == TR_MPFR".
  void packBits(mpfr_srcptr x, WideTypedFormat* w) const override;
  void unpackBits(mpfr_ptr x, const WideTypedFormat* w) const override;

  // out = the pattern of x in the (wE, wF) layout. x is expected at precision
  // wF + 1; a value of another precision is first rounded to it (to nearest).
  // NaN packs to sign 1, exponent all ones, fraction 3 and raises MPFR's range
  // flag; values beyond the exponent range pack to the infinity of their sign.
  void packBits(mpfr_srcptr x, int wE, int wF, mpz_ptr out) const;
  // x = the value of the (wE, wF) pattern `in`, rounded to x's precision.
  void unpackBits(mpfr_ptr x, int wE, int wF, mpz_srcptr in) const;
};

// Packs through a float: x to double (nearest), to float (nearest), then the
// IEEE_Single view with its flush switch.
class VFPackerSingle : public VarFloatPacker {
public:
  void packBits(mpfr_srcptr x, WideTypedFormat* w) const override;
  // Requires a single port value ("s.isSingle()").
  void unpackBits(mpfr_ptr x, const WideTypedFormat* w) const override;
};

// Packs through a double and the IEEE_Double view.
class VFPackerDouble : public VarFloatPacker {
public:
  void packBits(mpfr_srcptr x, WideTypedFormat* w) const override;
  // Requires a double port value ("s.isDouble()").
  void unpackBits(mpfr_ptr x, const WideTypedFormat* w) const override;
};

// The library's packer objects.
extern const VarFloatPackerDefault varFloatPackerDefault;
extern const VFPackerSingle vfPackerSingle;
extern const VFPackerDouble vfPackerDouble;

// The packer for a float of the given widths: the single packer for (8, 23),
// the double packer for (11, 52), the default packer for all others.
const VarFloatPacker* packerForWidths(int wE, int wF);

} // namespace simulation
