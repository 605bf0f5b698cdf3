#pragma once
// Type inference of scheduled-model blocks (block type "scheduledModelBlock").

#include "vorsk/handler_kinds.h"

namespace vorsk {
namespace internal {

// Types a scheduled-model block from the handle stored in its
// "scheduledModelValue": while its "scheduledModelOriginalTypes" flag is
// "true", every input port and output wire gets the handle's original
// (design-side) type of its name; afterwards the scheduled model's own type.
// A handle that does not read back, or a name without a recorded type, sets
// nothing.
class ScheduledModelTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
