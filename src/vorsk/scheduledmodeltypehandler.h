#pragma once
// Handlers of scheduled-model blocks (block type "scheduledModelBlock") and
// of the two blocks that pass types through by name (unscheduled and
// boundary blocks).

#include <utility>
#include <vector>

#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"

namespace vorsk {
namespace internal {

// Types a scheduled-model block from the handle stored in its
// "scheduledModelValue": while its "scheduledModelOriginalTypes" flag is the
// interned "true", every input port and output wire gets the handle's
// original (design-side) type of its name; otherwise the scheduled model's
// own type. A handle that does not read back sets nothing, and so does a
// name without a recorded type. The flag set on a handle without original
// types is an internal restriction.
class ScheduledModelTypeHandler : public TypeInferHandler2 {
public:
  void inferStatic(TypeInferAPI2& api) const override;
};

// The clock domains of a scheduled-model block, chosen by the same flag:
// each input port and output wire whose name the handle knows gets its
// domain fixed (ports in port order, then wires). Nothing passes through
// the block.
class ScheduledModelDomainHandler : public DomainPropagationHandler {
public:
  std::vector<std::pair<DomainPoint, PureValueRef>> inferStatic(const Block& block,
                                                                const RefChain& refChain) const override;
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// Unscheduled block: once its inputs are typed, each input port's type is
// set again on the port and on the output wire of the same name.
class UnschedTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

// Boundary block: the same name-for-name pass-through (also the base of
// the latency placeholder's type handler).
class BoundaryTypeHandler : public TypeInferHandler2 {
public:
  void inferForward(TypeInferAPI2& api) const override;
};

} // namespace internal
} // namespace vorsk
