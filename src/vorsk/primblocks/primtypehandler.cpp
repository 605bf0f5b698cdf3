/*
 * Turns the types known on a block's ports into types on its wires, using NumTypeSpec for the
 * arithmetic and type values for what is recorded. The handlers for merged inputs go through
 * accumInputs, which walks the numbered ports, records their types and folds them into one result;
 * setOutput then puts that on the output wire. The signal and channel handlers bypass the merge
 * and pair ports with wires of the same name. The handlers keep no state between calls, so
 * inference can run them again once more types are known.
 */
#include "vorsk/primblocks/primtypehandler.h"

#include <climits>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- helpers

NumTypeSpec typeSpec(const PureValueRef& type, Context* ctx) {
  return type.valid() ? NumTypeSpec(ValueRefBase<const Value>(type), ctx) : NumTypeSpec();
}

PureValueRef typeValue(const NumTypeSpec& spec, Context* ctx) { return spec.toValue(ctx); }

NumTypeSpec boolSpec() { return NumTypeSpec::ufixed(1, 0); }

void setCheckedFixedBits(NumTypeSpec& spec, std::int64_t intBits, std::int64_t fracBits) {
  // The range tests come first so that the sum cannot overflow 64 bits. One width may be negative
  // as long as the total is positive: -3 integer and 8 fraction bits give a valid 5-bit type,
  // while 4 and -4 give none.
  const bool fits = intBits >= INT_MIN && intBits <= INT_MAX && fracBits >= INT_MIN && fracBits <= INT_MAX &&
                    intBits + fracBits > 0 && intBits + fracBits <= INT_MAX;
  if (!fits) {
    spec.invalidate();
    return;
  }
  spec.setFixedBits(static_cast<int>(intBits), static_cast<int>(fracBits));
}

// Compares pointers, so a different value that merely means true, such as the number 1, does not
// count.
bool isTrueKey(const ValueRefBase<const Value>& value) {
  return value.valid() && value.get_ptr() == static_cast<const Value*>(A_TRUE.get_ptr());
}

// Leaves number untouched when it returns false.
bool nameNumber(const PureValueRef& name, int& number) {
  const NumberValue* n = dynamic_cast<const NumberValue*>(name.get_ptr());
  if (!n || n->isSpecial()) return false;
  number = n->toInt();
  return true;
}

PureValueRef numberName(int n, Context* ctx) { return PureValueRef(NumberValue::get(n, ctx)); }

// An empty reference also gives null, since dynamic_cast passes null through. The result is a bare
// pointer that holds no reference, so the value must be kept alive by the caller.
const NumberValue* plainNumber(const ValueRefBase<const Value>& value) {
  const NumberValue* n = dynamic_cast<const NumberValue*>(value.get_ptr());
  return n && !n->isSpecial() ? n : nullptr;
}

void setSpec(TypeInferAPI& api, const Port* port, const NumTypeSpec& spec) {
  api.setType(port, typeValue(spec, api.getBlock().getContext()));
}

void setSpec(TypeInferAPI& api, const Wire* wire, const NumTypeSpec& spec) {
  api.setType(wire, typeValue(spec, api.getBlock().getContext()));
}

void setFlagWires(TypeInferAPI2& api, const NumTypeSpec& shape, std::initializer_list<const StaticString*> wires) {
  NumTypeSpec flag = shape;
  flag.setToFixed(false, 1, 0);
  const PureValueRef flagType = typeValue(flag, ContextMgr::get());
  for (const StaticString* wire : wires) api.setWireType(*wire, flagType);
}

namespace {

// Places the further input x above the bits gathered in r.
void bitJoin(NumTypeSpec& r, const NumTypeSpec& x, bool mostSignificant) {
  r.mergeDecors(x);
  if (!r.valid()) return;
  const std::int64_t ir = r.intBits(), fr = r.fracBits();
  // The total width is the sum of both widths in either branch. If x has fraction bits, the binary
  // point stays inside x and all of r drops below it: r with 4 integer and 4 fraction bits and x
  // with 3 and 2 give 3 and 10. Otherwise r keeps its point and x extends the integer part: the
  // same r with x of 8 and 0 gives 12 and 4.
  if (x.fracBits() > 0)
    setCheckedFixedBits(r, x.intBits(), ir + fr + x.fracBits());
  else
    setCheckedFixedBits(r, ir + x.intBits(), fr + x.fracBits());
  // The sign belongs to the top input, so a port numbered below one already met must not change
  // it.
  if (mostSignificant) r.setSigned(x.isSigned());
}

NumTypeSpec::TypeOp typeOpOf(AbstractPrimTypeHandler::AccumMode mode) {
  switch (mode) {
  case AbstractPrimTypeHandler::ACCUM_LOGICAL:
    return NumTypeSpec::OP_LOGICAL;
  case AbstractPrimTypeHandler::ACCUM_ADD:
  case AbstractPrimTypeHandler::ACCUM_ADD_SIGNED:
    return NumTypeSpec::OP_ADD;
  case AbstractPrimTypeHandler::ACCUM_MULTIPLY:
    return NumTypeSpec::OP_MULT;
  // Serves the widest and float modes; bit joins never get here because accumInputs sends them to
  // bitJoin.
  default:
    return NumTypeSpec::OP_WIDEST;
  }
}

// Sets the merged type on the block's wire of the name, when it has one.
void setOutput(TypeInferAPI& api, const StaticString& wireName, const NumTypeSpec& type) {
  // A block without the wire yields null, for which nothing is recorded.
  api.setType(api.getWire(wireName), typeValue(type, api.getBlock().getContext()));
}

} // namespace

// ---------------------------------------------------------------- the base

void AbstractPrimTypeHandler::inferTypes(TypeInferAPI&) const {}

NumTypeSpec AbstractPrimTypeHandler::accumInputs(TypeInferAPI& api, AccumMode mode, int* highest) const {
  VORSK_ASSERT(mode >= ACCUM_WIDEST && mode <= ACCUM_BIT_JOIN);
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  NumTypeSpec result;
  // The first usable input starts the result; testing the result's validity
  // instead would let a later input restart a merge that already failed.
  bool first = true;
  // Once cleared, this stays false: later ports are still visited for their own types and for the
  // highest number, but no longer merged.
  bool merging = true;
  int max = -1;
  for (const Port& port : block.ports()) {
    int n = 0;
    if (!nameNumber(port.getName(), n)) continue;
    bool mostSignificant = false;
    // Counted before the type is looked at, so highest includes ports whose type is still unknown.
    if (n > max) {
      max = n;
      mostSignificant = true;
    }
    PureValueRef type = api.getConnectedType(port);
    NumTypeSpec x = typeSpec(type, ctx);
    if (mode == ACCUM_FLOAT) x.requireFloat();
    if (mode == ACCUM_BIT_JOIN) x.requireFixed();
    if (!x.valid()) {
      result.invalidate();
      merging = false;
      continue;
    }
    // Records the connected type itself, not the spec x derived from it.
    api.setType(port, type);
    if (!merging) continue;
    // The first input is copied without an operation, so three inputs in an add mode apply OP_ADD
    // twice.
    if (first) {
      result = x;
      first = false;
    } else if (mode == ACCUM_BIT_JOIN) {
      bitJoin(result, x, mostSignificant);
    } else {
      result.applyOp(x, typeOpOf(mode));
    }
  }
  // Done after the loop so that each merge step still works with the inputs' own signs.
  if (mode == ACCUM_ADD_SIGNED) result.setSigned(true);
  if (highest) *highest = max;
  return result;
}

// ---------------------------------------------------------------- thin rules

void WidestTypeHandler::inferTypes(TypeInferAPI& api) const {
  setOutput(api, A_PRIM_WIRE_OUT, accumInputs(api, ACCUM_WIDEST));
}

void LogicalTypeHandler::inferTypes(TypeInferAPI& api) const {
  setOutput(api, A_PRIM_WIRE_OUT, accumInputs(api, ACCUM_LOGICAL));
}

void NAryFloatTypeHandler::inferTypes(TypeInferAPI& api) const {
  // One merge serves both wires, as accumInputs also records the port types.
  const NumTypeSpec result = accumInputs(api, ACCUM_FLOAT);
  setOutput(api, A_PRIM_WIRE_OUT, result);
  setOutput(api, A_PRIM_WIRE_AUX, result);
}

void BitJoinTypeHandler::inferTypes(TypeInferAPI& api) const {
  setOutput(api, A_PRIM_WIRE_OUT, accumInputs(api, ACCUM_BIT_JOIN));
}

// ---------------------------------------------------------------- boundaries

void SignalTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  for (const Port& port : block.ports()) {
    int n = 0;
    if (!nameNumber(port.getName(), n)) continue;
    const Wire* wire = block.getWire(port.getName());
    if (!wire) continue;
    PureValueRef type = api.getConnectedType(port);
    // Only an input without a type takes the one from the wire's consumers; if both are unknown,
    // the empty type records nothing.
    if (!type.valid()) type = api.getConnectedType(wire);
    api.setType(port, type);
    api.setType(wire, type);
  }
}

void ChannelTypeHandler::inferStatic(TypeInferAPI2& api) const {
  const PureValueRef boolean = typeValue(boolSpec(), ContextMgr::get());
  api.setPortType(A_PORT_VALID, boolean);
  api.setWireType(A_WIRE_VALID, boolean);
  api.setPortType(A_PORT_PACKET_BEGIN, boolean);
  api.setWireType(A_WIRE_PACKET_BEGIN, boolean);
}

void ChannelTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const NumTypeSpec channel = typeSpec(api.getPortType(A_PORT_CHANNEL), ctx);
  // The wire gets 8 bits whatever the width of the port. An unknown, complex or vector channel
  // type leaves it unset.
  if (channel.isFixed() && !channel.isComplex() && !channel.isVector())
    api.setWireType(A_WIRE_CHANNEL, typeValue(NumTypeSpec::ufixed(8, 0), ctx));
  NameEnumerator ports = api.getPortNames();
  while (ports.next()) {
    int n = 0;
    // The number itself is not used; the test only keeps control ports out of the copy.
    if (nameNumber(ports.get(), n)) api.setWireType(ports.get(), api.getPortType(ports.get()));
  }
}

} // namespace internal
} // namespace vorsk
