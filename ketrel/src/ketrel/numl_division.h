#pragma once
// Exact division of bit vectors of any widths, on value bits (unknown bits
// and flags are not looked at).

#include "ketrel/numl_integer.h"

namespace Sim {

// q := n / d (of q's width) and r := n mod d (of r's width), unsigned; either
// may be null. Answers false, leaving both untouched, when d is zero.
bool DivideUnsigned(const NUML_UINTEGER& n, const NUML_UINTEGER& d, NUML_UINTEGER* q, NUML_UINTEGER* r);

// Signed division of two's-complement values: q := n / d truncated toward
// zero, r := n - q * d (the sign of n), each of its own width (the caller
// makes them wide enough). Answers false, leaving both untouched, when d is
// zero or the quotient is the overflow of the most negative n of its width
// divided by -1.
bool DivideSigned(const NUML_SINTEGER& n, const NUML_SINTEGER& d, NUML_SINTEGER* q, NUML_SINTEGER* r);

} // namespace Sim
