#pragma once
// The value types of the operator and delegate tests: the built-in single
// and double, the legacy fixed type and the wide working precision of the
// functions of pi*x; a quiet NaN and the infinity.

#include <limits>

#include "simulation/value_types.h"

namespace mqx_prim_testing {

inline const simulation::VarType* const kSingle = &simulation::SysSingleType::builtIn;
inline const simulation::VarType* const kDouble = &simulation::SysDoubleType::builtIn;
inline const simulation::VarType* const kFixed = &simulation::WideFixedType::legacy;
inline const simulation::VarFloatType kSilver("floatSilver", 23, 1000, false);

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

} // namespace mqx_prim_testing
