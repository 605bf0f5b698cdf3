#pragma once
// What the S-function helpers share among their own sources.

#include <gmp.h>

#include "simstruc.h"
#include "simulation/value_types.h"
#include "util/zarn_assert.h"

// An internal restriction reported with the text that names it (the
// condition as the system's reports spell it), the source file, line and
// function; ends the process with exit code 100.
#define SIM_RESTRICT(condition, text, message)                                                                         \
  do {                                                                                                                 \
    if (!(condition)) ::zarn_assert_handler((text), __FILE__, __LINE__, __PRETTY_FUNCTION__, (message));               \
  } while (0)

namespace sim_util {

// The float precision named by the block's mask parameter "floatPrecision"
// (a text of up to 255 characters): a failed read is the keyed error
// COULD_NOT_CONVERT_TYPE_STRING_DATA, a name the dictionary lacks an
// internal restriction.
const simulation::VarFloatType* maskFloatPrecision(SimStruct* S);

// The process-wide scratch integer of the port conversions (made with room
// for 128 bits).
mpz_ptr scratchInteger();

} // namespace sim_util
