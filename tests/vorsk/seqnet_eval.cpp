/*
 * Works out wire values on demand by recursing from a wire to the inputs of the block that drives
 * it. value() tries the wires set by the test, then this cycle's cached results, and leaves the
 * rest to compute(). set() and tick() drop the cache, since either can change any wire downstream.
 * A failure adds a message and counts as 0, so evaluation carries on.
 */
#include "seqnet_eval.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace seqnet_eval {

using vorsk::Block;
using vorsk::StaticString;
using vorsk::Wire;

namespace {

// Compares addresses, not text, which relies on equal strings being interned to one value per
// context.
bool isKind(const Block& block, const StaticString& kind) {
  const auto type = block.getParam(vorsk::A_BLOCK_TYPE.get(block.getContext()));
  return type.get_ptr() && type.get_ptr() == static_cast<const vorsk::Value*>(kind.get(block.getContext()).get_ptr());
}

std::string nameOf(const Wire& wire) {
  return wire.getBlock().getName()->toString() + "." + wire.getName()->toString();
}

} // namespace

SeqNetEvaluator::SeqNetEvaluator(const vorsk::Model& model) {
  for (const Block& block : model)
    if (isKind(block, vorsk::A_DELAY_BLOCK)) mDelays.insert(&block);
}

void SeqNetEvaluator::set(const Wire& wire, std::int64_t value) {
  mDriven[&wire] = value;
  mComputed.clear();
}

std::int64_t SeqNetEvaluator::value(const Wire& wire) {
  const auto driven = mDriven.find(&wire);
  if (driven != mDriven.end()) return driven->second;
  const auto known = mComputed.find(&wire);
  if (known != mComputed.end()) return known->second;
  // Meeting a wire that is still being computed means a combinational loop. Delays end the
  // recursion because compute() returns their stored state without reading their input.
  if (!mInProgress.insert(&wire).second) return fail("loop without a delay through " + nameOf(wire));
  const std::int64_t v = compute(wire);
  mInProgress.erase(&wire);
  mComputed[&wire] = v;
  return v;
}

void SeqNetEvaluator::tick() {
  std::map<const Block*, std::int64_t> next;
  // All inputs are read against the old state before any delay changes, so chained delays shift by
  // one step per tick whatever their order in the set.
  for (const Block* delay : mDelays) next[delay] = input(*delay, 0);
  mDelayState = next;
  mComputed.clear();
}

std::int64_t SeqNetEvaluator::fail(const std::string& message) {
  mErrors.push_back(message);
  return 0;
}

std::int64_t SeqNetEvaluator::input(const Block& block, int number) {
  const vorsk::Port* port = block.getPort(vorsk::PureValueRef(vorsk::NumberValue::get(number, block.getContext())));
  if (!port) return fail("undriven input " + std::to_string(number) + " of " + block.getName()->toString());
  return value(port->getWire());
}

std::int64_t SeqNetEvaluator::input(const Block& block, const std::string& key) {
  const vorsk::Port* port = block.getPort(vorsk::PureValueRef(vorsk::StringValue::get(key, block.getContext())));
  if (!port) return fail("undriven input " + key + " of " + block.getName()->toString());
  return value(port->getWire());
}

std::int64_t SeqNetEvaluator::compute(const Wire& wire) {
  const Block& b = wire.getBlock();
  if (isKind(b, vorsk::A_CONST_BLOCK)) {
    const auto* n =
        dynamic_cast<const vorsk::NumberValue*>(b.getParam(vorsk::A_CONST_VALUE.get(b.getContext())).get_ptr());
    return n ? n->toInt64(0) : fail("constant without a number: " + b.getName()->toString());
  }
  if (isKind(b, vorsk::A_SUB_BLOCK)) return input(b, 0) - input(b, 1);
  if (isKind(b, vorsk::A_CMP_GE_BLOCK)) return input(b, 0) >= input(b, 1) ? 1 : 0;
  if (isKind(b, vorsk::A_CMP_LT_BLOCK)) return input(b, 0) < input(b, 1) ? 1 : 0;
  if (isKind(b, vorsk::A_AND_BLOCK)) return input(b, 0) & input(b, 1);
  if (isKind(b, vorsk::A_XOR_BLOCK)) return input(b, 0) ^ input(b, 1);
  if (isKind(b, vorsk::A_NOT_BLOCK)) return input(b, 0) == 0 ? 1 : 0;
  // Just the selected input is evaluated, so an undriven or looping input on the other side
  // reports no error.
  if (isKind(b, vorsk::A_MUX_BLOCK)) return input(b, vorsk::A_MUX_PORT_SELECT.get(b.getContext())->getString()) == 0
                                                ? input(b, 0)
                                                : input(b, 1);
  if (isKind(b, vorsk::A_DELAY_BLOCK)) {
    const auto state = mDelayState.find(&b);
    // A delay has no entry until the first tick and reads 0 until then.
    return state == mDelayState.end() ? 0 : state->second;
  }
  return fail("cannot evaluate " + nameOf(wire));
}

} // namespace seqnet_eval
