#pragma once
// Internal restrictions of the core generator's test-vector writers: the
// report names the generator's source as src/cmd_tools/arithforge.

#include "util/zarn_assert.h"

#define ARITHFORGE_RESTRICTION(expression, message)                                                     \
  ::zarn_assert_handler((expression), "src/cmd_tools/arithforge", __LINE__, __PRETTY_FUNCTION__, (message))

// Ends the process when the condition does not hold; the report carries
// the condition's text.
#define ARITHFORGE_CHECK(condition, message)                                                            \
  do {                                                                                                  \
    if (!(condition)) ARITHFORGE_RESTRICTION(#condition, (message));                                    \
  } while (0)
