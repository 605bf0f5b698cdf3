#pragma once
// The exponent limits of a floating-point port's format, as the test-value
// routines use them: bias = 2^(wE-1) - 1, emin = 1 - bias, emax = bias.

#include "vorsk/generator_types.h"

struct FloatLimits {
  explicit FloatLimits(const vorsk::FloatingPoint& format)
      : wE(static_cast<int>(format.exp())), wF(static_cast<int>(format.frac())), bias((1l << (wE - 1)) - 1),
        emin(1 - bias), emax(bias) {}
  int wE;
  int wF;
  long bias;
  long emin;
  long emax;
};
