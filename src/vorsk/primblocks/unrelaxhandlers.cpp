/*
 * Tells by name whether a port of a primitive block is a Boolean control port. The handlers keep
 * no state: four of them pass a fixed key list to isOneOf, while the select handler first takes
 * the key out of a two-part name.
 */
#include "vorsk/primblocks/unrelaxhandlers.h"

#include <initializer_list>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"

namespace vorsk {
namespace internal {

namespace {

// An empty name matches nothing, so callers may pass one unchecked.
bool isOneOf(const PureValueRef& name, std::initializer_list<const StaticString*> keys) {
  if (!name.valid()) return false;
  for (const StaticString* key : keys)
    if (name.get_ptr() == static_cast<const Value*>(key->get_ptr())) return true;
  return false;
}

} // namespace

bool DualMemUnrelaxHandler::isBoolPort(PureValueRef portName) const {
  return isOneOf(portName, {&A_DUAL_MEM_PORT_WRITE1_EN, &A_DUAL_MEM_PORT_WRITE2_EN});
}

bool CounterSequenceUnrelaxHandler::isBoolPort(PureValueRef portName) const {
  return isOneOf(portName, {&A_PORT_ENABLE});
}

bool LdCounterUnrelaxHandler::isBoolPort(PureValueRef portName) const {
  return isOneOf(portName, {&A_LD_COUNTER_PORT_ENABLE, &A_LD_COUNTER_PORT_LOAD});
}

bool FIFOUnrelaxHandler::isBoolPort(PureValueRef portName) const {
  return isOneOf(portName, {&A_FIFO_PORT_WRITE_EN, &A_FIFO_PORT_READ_ACK, &A_FIFO_PORT_FLUSH});
}

// Only a pair whose first entry is the control key matches; the second entry is not looked at, so
// every x counts, while the bare key without a pair does not.
bool SelectUnrelaxHandler::isBoolPort(PureValueRef portName) const {
  const PureTupleValue* tuple = portName.valid() ? dynamic_cast<const PureTupleValue*>(portName.get_ptr()) : nullptr;
  return tuple && tuple->size() == 2 && isOneOf(tuple->maybeAt(0), {&A_SELECT_PORTKEY_CTRL});
}

} // namespace internal
} // namespace vorsk
