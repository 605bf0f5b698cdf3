/*
 * Maps a domain point on a channel boundary to the point on the block's other side, port to wire
 * or wire to port, by looking its name up in one table that is read in either direction. The
 * handler for the enable block answers from the presence of a port alone.
 */
#include "vorsk/primblocks/domainhandlers.h"

#include <utility>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The control names of a channel boundary, port first.
const std::pair<const StaticString*, const StaticString*> kChannelPairs[] = {
    {&A_PORT_VALID, &A_WIRE_VALID},
    {&A_PORT_PACKET_BEGIN, &A_WIRE_PACKET_BEGIN},
    {&A_PORT_CHANNEL, &A_WIRE_CHANNEL},
};

bool sameKey(const PureValueRef& name, const StaticString& key, Context* ctx) {
  return name.valid() && name.get_ptr() == static_cast<const Value*>(key.get(ctx).get_ptr());
}

// The partner of a name; any other name is its own partner.
PureValueRef partner(const PureValueRef& name, bool fromPort, Context* ctx) {
  for (const auto& [port, wire] : kChannelPairs) {
    if (sameKey(name, fromPort ? *port : *wire, ctx)) return (fromPort ? *wire : *port).get(ctx);
  }
  // Numbered data points end here, since their port and wire carry the same name: port 2 gives
  // wire 2.
  return name;
}

} // namespace

std::vector<DomainPoint> ChannelBoundaryDomainHandler::propagateFromPoint(const DomainPoint& point) const {
  std::vector<DomainPoint> result;
  if (!point.valid()) return result;
  const Block& block = point.block();
  Context* ctx = block.getContext();
  // The partner keeps the chain of the incoming point, because the crossing stays within one
  // block.
  const RefChain chain = point.refChain();
  if (point.isPort()) {
    if (const Wire* wire = block.getWire(partner(point.port().getName(), true, ctx))) result.emplace_back(*wire, chain);
  } else {
    if (const Port* port = block.getPort(partner(point.wire().getName(), false, ctx))) result.emplace_back(*port, chain);
  }
  return result;
}

bool EnableDeadBlockHandler::isImmortal(const Block& block, bool) const {
  return block.getPort(NumberValue::get(0, block.getContext())) != nullptr;
}

} // namespace internal
} // namespace vorsk
