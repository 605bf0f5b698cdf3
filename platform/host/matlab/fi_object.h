#pragma once
// Stand-in fixed-point objects: object arrays of class "embedded.fi" with the
// operations callers make on them through mexCallMATLAB: `double` (the values)
// and `get` ("int": the stored integers in the smallest built-in integer class
// of their word length and signedness, double above 32 bits; "WordLength",
// "FractionLength"). Values must be exact in the format; others are refused.

#include "matlab/host.h"

#include <vector>

namespace matlab::testing {

// A 1 x n object (n = values.size()); throws MexError when a value is not
// exact in the format or the format is not valid (word length 1 to 128).
ArrayPtr fiObject(const std::vector<double>& values, bool isSigned, int wordLength, int fractionLength);

// Registers fi(value, signed, word length, fraction length) in the host.
void addFiFunction(Host& host);

} // namespace matlab::testing
