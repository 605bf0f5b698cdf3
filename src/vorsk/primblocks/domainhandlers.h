#pragma once
// Clock domains through the channel boundary blocks: each input port shares
// its domain with one output wire, the control ports with their paired
// control wires and the numbered data ports with the wires of the same
// numbers. Also the liveness of the enable sink for dead-block removal.

#include <vector>

#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/handler_kinds.h"

namespace vorsk {
namespace internal {

class ChannelBoundaryDomainHandler : public DomainPropagationHandler {
public:
  // A port gives the output wire it is paired with, a wire the input port;
  // at most one point, none when the partner is absent or the point invalid.
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

// The enable sink stays while it has its input 0, in every dead-block pass,
// early or late; without it the passes judge it by the use of its outputs.
class EnableDeadBlockHandler : public DeadBlockHandler {
public:
  using DeadBlockHandler::isImmortal;
  bool isImmortal(const Block& block, bool late) const override;
};

} // namespace internal
} // namespace vorsk
