#pragma once
// The bit-accurate models of the function cores as the agreement tests call
// them: operands as MPFR numbers, the results of the core's Function as
// doubles, and the unit in the last place of a precision.

#include <mpfr.h>

#include <cmath>
#include <vector>

#include "mqx_common/core_bases.h"
#include "mqx_common/float_values.h"

namespace mqx_prim_testing {

// The core's Function on the operands (each exact at operandPrecision bits)
// with the MPFR exponent range of the format (wE, wF); every result as a
// double, result k at precisions[k] (the last precision serves the rest).
inline std::vector<double> coreOutputs(CFuncUnitFunctionInterface& core, int wE, int wF,
                                       const std::vector<double>& operands, int operandPrecision,
                                       const std::vector<unsigned>& precisions) {
  std::vector<NumValue> in, out;
  for (double v : operands) {
    mpfr_ptr p = NumValue::allocateMPFR(operandPrecision);
    mpfr_set_d(p, v, MPFR_RNDN);
    in.emplace_back(p);
  }
  {
    mqx::MPFRExponentRange range;
    range.setFor(wE, wF, false);
    core.Function(out, in, precisions, {MPFR_RNDN}, false);
  }
  std::vector<double> results;
  for (NumValue& v : out) {
    results.push_back(mpfr_get_d(v.fp, MPFR_RNDN));
    NumValue::releaseMPFR(v.fp);
  }
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  return results;
}

// The core's first result on operands of the format (wE, wF).
inline double coreValue(CFuncUnitFunctionInterface& core, int wE, int wF, const std::vector<double>& operands) {
  return coreOutputs(core, wE, wF, operands, wF + 1, {static_cast<unsigned>(wF + 1)}).at(0);
}

// One unit in the last place of v at precision p.
inline double ulpAt(double v, int p) {
  int e = 0;
  std::frexp(v, &e);
  return std::ldexp(1.0, e - p);
}

} // namespace mqx_prim_testing
