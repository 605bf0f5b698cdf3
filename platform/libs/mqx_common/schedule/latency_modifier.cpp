// The latency-constraint modifier base: its destructor anchors the class.

#include "mqx_common/latency_modifier.h"

LatencyConstraintModifier::~LatencyConstraintModifier() = default;
