// Type, dead-block and domain handlers of the stall/valid blocks.

#include "vorsk/miscblocks/stallvalid.h"

#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// Builds the type in the context that ContextMgr holds at the time, so a context has to be in
// force whenever the handlers run.
PureValueRef oneBitValue() { return typeValue(NumTypeSpec::ufixed(1, 0), ContextMgr::get()); }

// The type of a port as a NumTypeSpec rebuilds it: empty for an aggregate
// or no type.
PureValueRef rebuilt(const PureValueRef& type) { return typeValue(typeSpec(type, ContextMgr::get()), ContextMgr::get()); }

// Compares addresses, not text: a separate string object with the same characters does not match.
bool sameKey(const PureValueRef& value, const StaticString& key) {
  return value.get_ptr() == static_cast<const Value*>(key.get_ptr());
}

// Builds the name that stallLaneNumber takes apart, so an output lane can be addressed from the
// number read off an input lane.
PureValueRef laneName(const StaticString& key, int n) {
  Context* ctx = ContextMgr::get();
  return PureValueRef(PureTupleValue::get(key, numberName(n, ctx), ctx));
}

} // namespace

// Unlike the lane checks of the unrollers, this one answers false for a foreign name, which lets
// handlers try one key after another while walking through all ports. The early returns leave lane
// untouched, so it may be read only after a true result.
bool stallLaneNumber(const PureValueRef& name, const StaticString& key, int& lane) {
  const ValueRefBase<const PureTupleValue> t = dynamic_ref_cast<ValueRefBase<const PureTupleValue>>(name);
  if (!t.valid() || t->size() != 2) return false;
  const PureValueRef first = to_pure(t->at(0));
  if (!first.valid() || !sameKey(first, key)) return false;
  return nameNumber(to_pure(t->at(1)), lane);
}

// ---------------------------------------------------------------- stall register

void StallRegTypeHandler::inferStatic(TypeInferAPI2& api) const {
  api.setPortType(A_STALLREG_PORT_STALL_FRONT, oneBitValue());
  api.setWireType(A_STALLREG_WIRE_STALL_BACK, oneBitValue());
}

void StallRegTypeHandler::inferForward(TypeInferAPI2& api) const {
  api.setPortType(A_STALLREG_PORT_STALL_FRONT, oneBitValue());
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    const PureValueRef name = ports.get();
    int n = 0;
    // Each port is tried as a valid lane, then as a data lane. A port that is neither, such as the
    // stall input, falls through and is left alone.
    if (stallLaneNumber(name, A_STALLREG_PORTKEY_VALID_BACK, n)) {
      NumTypeSpec s = typeSpec(api.getPortType(name), ContextMgr::get());
      s.requireBool(false);
      // The one restricted type goes to both the port and the output of the same number, so the
      // two cannot differ. Valid input 2 sets valid output 2, whatever the order in which the
      // ports are listed.
      const PureValueRef value = typeValue(s, ContextMgr::get());
      api.setPortType(name, value);
      api.setWireType(laneName(A_STALLREG_WIREKEY_VALID_FRONT, n), value);
    } else if (stallLaneNumber(name, A_STALLREG_PORTKEY_DATA_BACK, n)) {
      const PureValueRef type = api.getPortType(name);
      api.setPortType(name, type);
      api.setWireType(laneName(A_STALLREG_WIREKEY_DATA_FRONT, n), rebuilt(type));
    }
  }
  // Reads back the type of the stall input, so it relies on that port having been set at the top
  // of this method.
  api.setWireType(A_STALLREG_WIRE_STALL_BACK, api.getPortType(A_STALLREG_PORT_STALL_FRONT));
}

// ---------------------------------------------------------------- stall enable

void StallEnableTypeHandler::inferForward(TypeInferAPI2& api) const {
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    const PureValueRef name = ports.get();
    int n = 0;
    // Valid and stall lanes have different keys but the same rule. The lane number is not needed
    // here; the call only tests the key.
    if (stallLaneNumber(name, A_STALLENABLE_PORTKEY_VALID_BACK, n) ||
        stallLaneNumber(name, A_STALLENABLE_PORTKEY_STALL_FRONT, n)) {
      NumTypeSpec s = typeSpec(api.getPortType(name), ContextMgr::get());
      s.requireBool(false);
      api.setPortType(name, typeValue(s, ContextMgr::get()));
    }
  }
  api.setWireType(A_STALLENABLE_WIRE_ENABLE, oneBitValue());
  api.setWireType(A_STALLENABLE_WIRE_STALL_BACK, oneBitValue());
  // The valid outputs are found by walking through the wires themselves, not derived from the
  // input lanes, so their number need not match that of the inputs.
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) {
    int n = 0;
    if (stallLaneNumber(wires.get(), A_STALLENABLE_WIREKEY_VALID_FRONT, n)) api.setWireType(wires.get(), oneBitValue());
  }
}

// ---------------------------------------------------------------- stall enter and exit

void StallBoundaryTypeHandler::inferStatic(TypeInferAPI2& api) const {
  api.setPortType(*mKeys.stallIn, oneBitValue());
  api.setPortType(*mKeys.validIn, oneBitValue());
  api.setWireType(*mKeys.stallOut, oneBitValue());
  api.setWireType(*mKeys.validOut, oneBitValue());
}

void StallBoundaryTypeHandler::inferForward(TypeInferAPI2& api) const {
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    const PureValueRef name = ports.get();
    int n = 0;
    // Skips the stall and valid inputs, which inferStatic has typed already.
    if (!stallLaneNumber(name, *mKeys.dataIn, n)) continue;
    // Port and output get the same rebuilt value. Lanes are paired by number: the type of data
    // input 3 goes to data output 3, even if lanes 0 to 2 do not exist.
    const PureValueRef value = rebuilt(api.getPortType(name));
    api.setPortType(name, value);
    api.setWireType(laneName(*mKeys.dataOut, n), value);
  }
}

// The list must follow the field order of Keys: stall in, valid in, stall out, valid out, data in,
// data out. All six have the same pointer type, so a swapped pair would still compile and type the
// wrong signals.
StallEnterTypeHandler::StallEnterTypeHandler()
    : StallBoundaryTypeHandler({&A_STALLENTER_PORT_STALL_FRONT, &A_STALLENTER_PORT_VALID_BACK,
                                &A_STALLENTER_WIRE_STALL_BACK, &A_STALLENTER_WIRE_VALID_FRONT,
                                &A_STALLENTER_PORTKEY_DATA_BACK, &A_STALLENTER_WIREKEY_DATA_FRONT}) {}

// Same field order as for the enter block, with the keys of the exit block.
StallExitTypeHandler::StallExitTypeHandler()
    : StallBoundaryTypeHandler({&A_STALLEXIT_PORT_STALL_FRONT, &A_STALLEXIT_PORT_VALID_BACK,
                                &A_STALLEXIT_WIRE_STALL_BACK, &A_STALLEXIT_WIRE_VALID_FRONT,
                                &A_STALLEXIT_PORTKEY_DATA_BACK, &A_STALLEXIT_WIREKEY_DATA_FRONT}) {}

// ---------------------------------------------------------------- connector

void StallValidConnectorTypeHandler::inferStatic(TypeInferAPI2& api) const {
  const PureValueRef bit = oneBitValue();
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) api.setPortType(ports.get(), bit);
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) api.setWireType(wires.get(), bit);
}

// Neither the block nor the late flag is looked at, so the answer is the same in early and late
// passes.
bool StallValidConnectorDeadBlockHandler::isImmortal(const Block&, bool) const { return true; }

// Iterating the block itself yields its wires, while the ports come from ports(), so both loops
// are needed to cover the connector. Each point carries the reference chain it was asked for.
std::vector<std::pair<DomainPoint, PureValueRef>>
StallValidConnectorDomainPropagationHandler::inferStatic(const Block& block, const RefChain& refChain) const {
  const PureValueRef ignore(A_SCHEDULE_DOMAIN_IGNORE);
  std::vector<std::pair<DomainPoint, PureValueRef>> points;
  for (const Wire& wire : block) points.emplace_back(DomainPoint(wire, refChain), ignore);
  for (const Port& port : block.ports()) points.emplace_back(DomainPoint(port, refChain), ignore);
  return points;
}

// The empty list ends propagation here: from a point on a connector no further point is reached.
std::vector<DomainPoint> StallValidConnectorDomainPropagationHandler::propagateFromPoint(const DomainPoint&) const {
  return {};
}

} // namespace internal
} // namespace vorsk

namespace vorsk {

// The five block classes must already exist in the context, since each lookup result is
// dereferenced at once.
void registerStallValidBlockHandlers(Context* ctx) {
  // Makes ctx the current context until the function returns, for code that asks ContextMgr for
  // it, as the type helpers above do.
  ContextMgr scope(ctx);
  using namespace internal;
  registerNewHandler<TypeInferHandler2, StallRegTypeHandler>(*ctx->getBlockClass(A_STALLREG_BLOCK));
  registerNewHandler<TypeInferHandler2, StallEnableTypeHandler>(*ctx->getBlockClass(A_STALLENABLE_BLOCK));

  BlockClass& enter = *ctx->getBlockClass(A_STALLENTER_BLOCK);
  registerNewHandler<TypeInferHandler2, StallEnterTypeHandler>(enter);
  // The same three unrollers serve the enter and the exit block, because their shared base picks
  // the keys from the block type when it is constructed. Only the type handler differs between the
  // two classes.
  registerNewHandler<AggregateUnrollHandler, AggregateUnrollHandlerT<StallBoundaryAggregateUnroller>>(enter);
  registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<StallBoundaryVectorUnroller>>(enter);
  registerNewHandler<ComplexUnrollHandler, ComplexUnrollHandlerT<StallBoundaryComplexUnroller>>(enter);

  BlockClass& exit = *ctx->getBlockClass(A_STALLEXIT_BLOCK);
  registerNewHandler<TypeInferHandler2, StallExitTypeHandler>(exit);
  registerNewHandler<AggregateUnrollHandler, AggregateUnrollHandlerT<StallBoundaryAggregateUnroller>>(exit);
  registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<StallBoundaryVectorUnroller>>(exit);
  registerNewHandler<ComplexUnrollHandler, ComplexUnrollHandlerT<StallBoundaryComplexUnroller>>(exit);

  // A connector gets no unrollers: its signals are all one bit, so it has no compound lanes to
  // split.
  BlockClass& connector = *ctx->getBlockClass(A_STALLVALID_CONNECTOR_BLOCK);
  registerNewHandler<TypeInferHandler2, StallValidConnectorTypeHandler>(connector);
  registerNewHandler<DeadBlockHandler, StallValidConnectorDeadBlockHandler>(connector);
  registerNewHandler<DomainPropagationHandler, StallValidConnectorDomainPropagationHandler>(connector);
}

} // namespace vorsk
