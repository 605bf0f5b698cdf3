#pragma once
// Fixed-point values of the front ends (the control block, the primitive
// blocks and the blocks that drive generated models): the smallest
// fixed-point format of constants, and rounding and saturating conversions
// into port values.

#include <cstddef>

namespace simulation {
struct WideTypedFormat;
}

// The smallest fixed-point format that holds the value exactly: a finite
// double is m * 2^e with m odd (or zero); the fraction is max(0, -e), the
// stored integer V = value * 2^fraction, signed exactly when V < 0, and the
// width the fewest bits holding V (unsigned: the bit length of V, at least
// 1; signed: the bit length of -V - 1, plus 1). 0.1 is its double's exact
// value, 3602879701896397 * 2^-55: (52, 55, unsigned). A NaN counts as 0;
// an infinity is the keyed error MQX_VALUE_NOT_FINITE. Widths are not
// capped (1e-300 asks for about a thousand fraction bits).
void determineBestDataType(double value, int& width, int& fraction, bool& isSigned);
// One format for all the values: the largest fraction of the elements,
// signed when any is negative, the width the largest that the elements'
// integers need at that fraction (signed widths when signed). No elements:
// (1, 0, unsigned).
void determineBestDataTypeForArray(const double* values, std::size_t count, int& width, int& fraction, bool& isSigned);
// The same over the real parts and, when imag is not null, the imaginary
// parts together.
void determineBestDataTypeForVectorComplex(const double* real, const double* imag, std::size_t count, int& width,
                                           int& fraction, bool& isSigned);

// Clamps the value's integer, already at the target's fraction bits, into
// the range of a width-bit integer (signed [-2^(w-1), 2^(w-1) - 1], unsigned
// [0, 2^w - 1]; a width of 0 or less gives 0) and makes its port type fixed
// point. Returns whether it clamped.
bool roundSatWideTypedFormat(simulation::WideTypedFormat& value, int width, bool isSigned);
// d * 2^fraction rounded to the nearest integer, ties away from zero,
// computed on the double's exact value, then clamped as above (NaN gives 0,
// an infinity the largest or smallest value). Returns whether it clamped.
bool roundSatDoubleToWideTypedFormat(simulation::WideTypedFormat& value, double d, int width, int fraction,
                                     bool isSigned);
