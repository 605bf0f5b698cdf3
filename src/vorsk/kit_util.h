#pragma once
// Small queries on names and models that passes share.

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Model;

namespace util {

// Strips the name suffixes that the aggregate, complex and vector unrollers
// append: while the name is a pair whose second element is the string
// "aunroll", "cunroll" or "vunroll", the name becomes its first element. An
// empty name comes back empty.
PureValueRef getPreUnrolledPrefix(const PureValueRef& name);

// True when the model's circuit-timing parameter is absent, "false" or
// "synthScheduled".
bool isScheduledModel(const Model& model);

// True when the model is not optimised ("synthOptimize" is "false") and its
// circuit timing is "synthNoScheduleNoShuffle".
bool isNotOptimizedNotScheduledModel(const Model& model);

} // namespace util
} // namespace vorsk
