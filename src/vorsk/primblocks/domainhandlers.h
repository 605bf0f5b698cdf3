#pragma once
// Clock domains through the channel boundary blocks: each input port shares
// its domain with one output wire, the control ports with their paired
// control wires and the numbered data ports with the wires of the same
// numbers.

#include <vector>

#include "vorsk/domaininfer.h"

namespace vorsk {
namespace internal {

class ChannelBoundaryDomainHandler : public DomainPropagationHandler {
public:
  // A port gives the output wire it is paired with, a wire the input port;
  // at most one point, none when the partner is absent or the point invalid.
  std::vector<DomainPoint> propagateFromPoint(const DomainPoint& point) const override;
};

} // namespace internal
} // namespace vorsk
