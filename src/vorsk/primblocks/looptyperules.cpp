/*
 * Works out the wire types of two loop-control blocks from the types that reach their ports. The
 * loop rule scans the ports for limits and types the value and flag wires of each limit on its
 * own, so a limit that fails its checks does not hold back the others. The for-loop rule has two
 * stages that write the same six control wires through one helper: one reads a parameter, the
 * other the inputs, which also give the count its type.
 */
#include "vorsk/primblocks/looptyperules.h"

#include <algorithm>
#include <array>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The wire name of the key, paired with the limit port's index when the
// port has one.
PureValueRef loopWireName(const StaticString& key, const PureValueRef& index, Context* ctx) {
  const PureValueRef plain(key.get(ctx));
  return index.valid() ? PureValueRef(PureTupleValue::get(plain, index, ctx)) : plain;
}

// The for-loop's control wires, in the order they are typed.
const std::array<const StaticString*, 6>& forLoopControlWires() {
  static const std::array<const StaticString*, 6> wires = {
      &A_FOR_LOOP_WIRE_BODY_START, &A_FOR_LOOP_WIRE_LOOP_DONE, &A_FOR_LOOP_WIRE_EMPTY_LOOP,
      &A_FOR_LOOP_WIRE_FIRST_ITER, &A_FOR_LOOP_WIRE_LAST_ITER, &A_FOR_LOOP_WIRE_VALID};
  return wires;
}

void setForLoopControls(TypeInferAPI2& api, const NumTypeSpec& flag, Context* ctx) {
  const PureValueRef flagType = typeValue(flag, ctx);
  for (const StaticString* name : forLoopControlWires()) api.setWireType(*name, flagType);
}

} // namespace

void LoopTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  setSpec(api, block.getPort(A_LOOP_PORT_GO), boolSpec());
  setSpec(api, block.getPort(A_LOOP_PORT_ENABLE), boolSpec());
  setSpec(api, block.getWire(A_LOOP_WIRE_VALID), boolSpec());

  // Names are compared by address, not by content: a port counts as a limit when its name, or the
  // first half of its name pair, is the very object this key holds.
  const Value* limitKey = A_LOOP_PORT_LIMIT.get_ptr();
  for (const Port& port : block.ports()) {
    const PureValueRef name = port.getName();
    const PureTupleValue* pair = dynamic_cast<const PureTupleValue*>(name.get_ptr());
    PureValueRef index;
    if (pair && pair->size() == 2) {
      // An indexed limit port ("loopPortLimit", i); a pair without a number
      // as its index names no limit.
      if (pair->at(0).get_ptr() != limitKey || !plainNumber(pair->at(1))) continue;
      index = pair->at(1);
    } else if (name.get_ptr() != limitKey) {
      continue;
    }
    const PureValueRef type = api.getConnectedType(port);
    NumTypeSpec limit = typeSpec(type, ctx);
    limit.requireFixed();
    limit.requireReal();
    // The plain limit may be a vector of limits, an indexed one is a scalar.
    if (limit.vectorDepth() > (index.valid() ? 0u : 1u)) limit.invalidate();
    if (!limit.valid()) continue;
    api.setType(port, type);
    NumTypeSpec flag = boolSpec();
    // A limit that is a vector of 4 gives a vector of 4 one-bit flags; a scalar limit leaves a
    // single bit.
    flag.mergeVectors(limit);
    api.setType(block.getWire(loopWireName(A_LOOP_WIRE_VALUE, index, ctx)), type);
    setSpec(api, block.getWire(loopWireName(A_LOOP_WIRE_FIRST_ITER, index, ctx)), flag);
    setSpec(api, block.getWire(loopWireName(A_LOOP_WIRE_LAST_ITER, index, ctx)), flag);
  }
}

void ForLoopTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec flag(api.getParam(A_FOR_LOOP_VECTOR_TYPE), ctx);
  // Without a usable parameter the control wires get no type here and wait for inferForward.
  if (!flag.valid()) return;
  // The parameter's numeric type gives way to one unsigned integer bit without fraction bits; its
  // vector shape is what is kept.
  flag.setToFixed(false, 1, 0);
  setForLoopControls(api, flag, ctx);
}

void ForLoopTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  // The count below picks the initial value, the step and the limit by positions 2, 3 and 4, so
  // reordering these names means changing those indices too.
  const std::array<const StaticString*, 6> portNames = {
      &A_FOR_LOOP_PORT_BODY_DONE, &A_FOR_LOOP_PORT_LOOP_START, &A_FOR_LOOP_PORT_INITIAL,
      &A_FOR_LOOP_PORT_STEP,      &A_FOR_LOOP_PORT_LIMIT,      &A_FOR_LOOP_PORT_ENABLE};
  std::array<NumTypeSpec, 6> inputs;
  for (std::size_t i = 0; i < portNames.size(); ++i) {
    inputs[i] = typeSpec(api.getPortType(*portNames[i]), ctx);
    inputs[i].requireFixed();
    inputs[i].requireReal();
  }
  for (std::size_t i = 0; i < portNames.size(); ++i) api.setPortType(*portNames[i], typeValue(inputs[i], ctx));

  NumTypeSpec flag = boolSpec();
  for (const NumTypeSpec& input : inputs) flag.mergeVectors(input);
  setForLoopControls(api, flag, ctx);

  const NumTypeSpec& initial = inputs[2];
  const NumTypeSpec& step = inputs[3];
  const NumTypeSpec& limit = inputs[4];
  // Covers the initial value and the limit, with enough fraction bits for
  // the step.
  NumTypeSpec count = NumTypeSpec::typeOp(initial, limit, NumTypeSpec::OP_WIDEST);
  // A count of 8 integer and 2 fraction bits with a step of 4 fraction bits becomes 8 and 4. The
  // step's integer bits play no part.
  if (count.valid())
    setCheckedFixedBits(count, count.intBits(), std::max(count.fracBits(), step.fracBits()));
  // The shape was merged from all six inputs, so a vector enable gives a vector count even when
  // the initial value and the limit are scalars.
  count.setVectors(flag);
  api.setWireType(A_FOR_LOOP_WIRE_COUNT, typeValue(count, ctx));
}

} // namespace internal
} // namespace vorsk
