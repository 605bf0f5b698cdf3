#pragma once
// What the tests of the FPC cores share: the value and class of an IEEE
// pattern as the FPC cores read it, and the MPFR rounding mode of an FPC
// rounding type.

#include <mpfr.h>

#include "fp_test_kit.h"
#include "nomora/fused/fpc_format.h"

namespace nomora_test {

// The value of an IEEE pattern with subnormals read as zeros of their sign,
// and its class.
nomora::FPCClass ieeeValue(const Pattern& p, int wE, int wF, mpfr_ptr v);

// 0 to nearest, 1 toward minus infinity, 2 toward plus infinity, 3 toward
// zero.
mpfr_rnd_t roundingModeOf(int roundingType);

} // namespace nomora_test
