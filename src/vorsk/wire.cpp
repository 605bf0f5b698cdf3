/*
 * Connects and disconnects wires by writing parameters of the consuming block. That block's
 * bookkeeping then calls registerPort or unregisterPort, so a wire's port list changes while the
 * destructor and replace walk it. MaybePort goes through the same parameter writes.
 */
#include "vorsk/wire.h"

#include <algorithm>

#include "vorsk/corevalues.h"

namespace vorsk {

Wire::Wire(const PureValueRef& name, Block* block) : Node(name, block), mDesign(&block->getModel().getDesign()) {
  block->registerWire(this);
}

Wire::~Wire() {
  // Disconnect every consumer; each step removes one port from the list.
  for (auto it = mPorts.begin(); it != mPorts.end();) {
    Port* port = *it;
    // Step on first: setParam erases this port's list node, and std::list keeps iterators to other
    // nodes valid.
    ++it;
    port->getBlock().setParam(port->getName(), ValueRefBase<Value>());
  }
  cleanup();
  getBlock().unregisterWire(this);
}

Wire* Wire::create(Block& block, const PureValueRef& name) { return new Wire(name, &block); }

Wire* Wire::create(Block& block, const std::string& name) {
  return create(block, PureValueRef(StringValue::get(name, block.getContext())));
}

void Wire::registerPort(Port* port) { mPorts.push_back(port); }

void Wire::unregisterPort(Port* port) {
  auto it = std::find(mPorts.begin(), mPorts.end(), port);
  // Erasing end() is undefined, so the port must be listed.
  VORSK_ASSERT(mPorts.end() != it);
  mPorts.erase(it);
}

void Wire::replace(Wire& other) {
  // Each step would append the new port to this very list: nothing to move.
  if (&other == this) return;
  for (auto it = mPorts.begin(); it != mPorts.end();) {
    Port* port = *it;
    ++it;
    // With ports a, b here and c on other, other ends as c, a, b.
    port->getBlock()[port->getName()] = other;
  }
}

// ---------------------------------------------------------------- MaybePort

Port* MaybePort::getPort() { return mBlock->getPort(mName); }

const Port* MaybePort::getPort() const { return static_cast<const Block*>(mBlock)->getPort(mName); }

void MaybePort::setWire(Wire& wire) { mBlock->setParam(mName, wire); }

void MaybePort::setWire(Wire* wire) {
  if (wire)
    setWire(*wire);
  else
    clearWire();
}

void MaybePort::clearWire() { mBlock->setParam(mName, ValueRefBase<Value>()); }

} // namespace vorsk
