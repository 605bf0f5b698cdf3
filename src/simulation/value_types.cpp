/*
 * Defines VarType's destructor out of line and the three built-in type objects.
 */
#include "simulation/value_types.h"

namespace simulation {

VarType::~VarType() = default;

const WideFixedType WideFixedType::legacy("SPTfixed");
const SysSingleType SysSingleType::builtIn("single");
const SysDoubleType SysDoubleType::builtIn("double");

} // namespace simulation
