#include "vorsk/primblocks/countertyperules.h"

#include <gmp.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The bits a counter needs to reach limit - 1, with the width rule of
// util::bitWidth (the significant bits of a non-negative value, at least 1;
// the significant bits of the magnitude plus a sign bit for a negative one).
// The limit is rounded to an integer as NumberValue::toInt64 rounds it, but
// kept exact, so that limit - 1 cannot overflow and a limit beyond the
// 64-bit range is not wrapped. Zero when the width is beyond the int range.
std::int64_t counterWidth(const NumberValue& limit) {
  mpz_t last;
  mpz_init(last);
  limit.toScaledMPZ(last, 0);
  mpz_sub_ui(last, last, 1);
  std::size_t bits = 1;
  if (mpz_sgn(last) > 0) {
    bits = mpz_sizeinbase(last, 2);
  } else if (mpz_sgn(last) < 0) {
    mpz_neg(last, last);
    bits = mpz_sizeinbase(last, 2) + 1;
  }
  mpz_clear(last);
  return bits > static_cast<std::size_t>(INT_MAX) ? 0 : static_cast<std::int64_t>(bits);
}

// The counter's type from its limit parameter: a number, or a non-empty
// tuple of numbers (a vector of counters). Anything else, an element that
// is not a number included, gives no type.
NumTypeSpec counterType(const ValueRefBase<const Value>& limit) {
  if (const NumberValue* number = plainNumber(limit)) {
    const std::int64_t width = counterWidth(*number);
    return width > 0 ? NumTypeSpec::ufixed(static_cast<int>(width), 0) : NumTypeSpec();
  }
  const TupleValue* tuple = dynamic_cast<const TupleValue*>(limit.get_ptr());
  if (!tuple || tuple->size() == 0 || tuple->size() > static_cast<std::size_t>(INT32_MAX)) return NumTypeSpec();
  std::int64_t width = 0;
  for (std::size_t i = 0; i < tuple->size(); ++i) {
    const NumberValue* element = plainNumber(tuple->at(i));
    const std::int64_t elementWidth = element ? counterWidth(*element) : 0;
    if (elementWidth == 0) return NumTypeSpec();
    width = std::max(width, elementWidth);
  }
  NumTypeSpec result = NumTypeSpec::ufixed(static_cast<int>(width), 0);
  result.addVector(static_cast<int>(tuple->size()));
  return result;
}

bool relaxedBools(const TypeInferAPI& api) { return isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS)); }

// The type specification of a Boolean input, tested as the block's flag
// says.
NumTypeSpec enableSpec(TypeInferAPI& api, const Port* port, bool relaxed) {
  NumTypeSpec spec = typeSpec(api.getConnectedType(port), api.getBlock().getContext());
  spec.requireBool(relaxed);
  return spec;
}

NumTypeSpec fixedSpec(TypeInferAPI& api, const Port* port) {
  NumTypeSpec spec = typeSpec(api.getConnectedType(port), api.getBlock().getContext());
  spec.requireFixed();
  return spec;
}

} // namespace

void CounterTypeHandler::inferTypes(TypeInferAPI& api) const {
  NumTypeSpec out = counterType(api.getParam(A_COUNTER_LIMIT));
  const Port* enable = api.getPort(A_PORT_ENABLE);
  const NumTypeSpec enableType = enableSpec(api, enable, relaxedBools(api));
  setSpec(api, enable, enableType);
  // A vector enable makes a scalar counter a vector of counters.
  out.mergeVectors(enableType);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), out);
}

void SequenceTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Port* enable = api.getPort(A_PORT_ENABLE);
  const NumTypeSpec enableType = enableSpec(api, enable, relaxedBools(api));
  setSpec(api, enable, enableType);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), enableType);
}

void LdCounterTypeHandler::inferTypes(TypeInferAPI& api) const {
  const bool relaxed = relaxedBools(api);
  const Port* enablePort = api.getPort(A_LD_COUNTER_PORT_ENABLE);
  const Port* loadPort = api.getPort(A_LD_COUNTER_PORT_LOAD);
  const Port* initialPort = api.getPort(A_LD_COUNTER_PORT_INITIAL);
  const Port* stepPort = api.getPort(A_LD_COUNTER_PORT_STEP);
  const Port* limitPort = api.getPort(A_LD_COUNTER_PORT_LIMIT);
  const NumTypeSpec enable = enableSpec(api, enablePort, relaxed);
  const NumTypeSpec load = enableSpec(api, loadPort, relaxed);
  const NumTypeSpec initial = fixedSpec(api, initialPort);
  const NumTypeSpec step = fixedSpec(api, stepPort);
  const NumTypeSpec limit = fixedSpec(api, limitPort);
  // The count has the limit's type and the common shape of every input.
  NumTypeSpec out = limit;
  out.mergeVectors(enable);
  out.mergeVectors(load);
  out.mergeVectors(step);
  out.mergeVectors(initial);
  if (!out.valid()) return;
  setSpec(api, enablePort, enable);
  setSpec(api, loadPort, load);
  setSpec(api, initialPort, initial);
  setSpec(api, stepPort, step);
  setSpec(api, limitPort, limit);
  setSpec(api, api.getWire(A_PRIM_WIRE_OUT), out);
}

void FIFOTypeHandler::inferStatic(TypeInferAPI2& api) const {
  NumTypeSpec depth;
  depth.fromFixedValue(api.getParam(A_FIFO_DEPTH), false);
  // One real flag per FIFO of a vector of depths; a plain flag without a
  // depth.
  depth.setComplex(false);
  setFlagWires(api, depth, {&A_FIFO_WIRE_VALID, &A_FIFO_WIRE_LOW, &A_FIFO_WIRE_HIGH});
}

void FIFOTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const bool relaxed = isTrueKey(api.getParam(A_PRIM_RELAX_BOOLS));
  NumTypeSpec writeEnable = typeSpec(api.getPortType(A_FIFO_PORT_WRITE_EN), ctx);
  NumTypeSpec readAck = typeSpec(api.getPortType(A_FIFO_PORT_READ_ACK), ctx);
  NumTypeSpec flush = typeSpec(api.getPortType(A_FIFO_PORT_FLUSH), ctx);
  NumTypeSpec out = typeSpec(api.getPortType(A_FIFO_PORT_DATA), ctx);
  writeEnable.requireBool(relaxed);
  readAck.requireBool(relaxed);
  flush.requireBool(relaxed);
  NumTypeSpec depth;
  depth.fromFixedValue(api.getParam(A_FIFO_DEPTH), false);
  for (const NumTypeSpec* shape : {&depth, &writeEnable, &readAck, &flush})
    if (shape->valid()) out.mergeVectors(*shape);
  api.setWireType(A_FIFO_WIRE_DATA, typeValue(out, ctx));
}

} // namespace internal
} // namespace vorsk
