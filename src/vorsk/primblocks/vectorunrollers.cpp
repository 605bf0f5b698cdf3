/*
 * Rewires vector forms of primitive blocks onto substitute blocks that take scalar inputs. The
 * original port and wire methods choose how each connection is split, preAttach builds the
 * substitutes, the attach methods connect them element by element, and postAttach deletes the
 * replaced block. The multi-index handed to an attach method decides which numbered or paired name
 * the connection gets on the substitute. The demultiplexer also carries the element count from
 * originalPort into preAttach, so those two must run in that order.
 */
#include "vorsk/primblocks/vectorunrollers.h"

#include <climits>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

PureValueRef number(int n, Context* ctx) { return NumberValue::get(n, ctx); }

// The flat element number of the multi-index; 0 for a whole attach.
int flatIndex(const VectorDecorSpec& spec, const std::vector<int>& indices) {
  return indices.empty() ? 0 : spec.elementIndex(indices);
}

// Every parameter of the block that refers to no node, onto the copy.
void copySettings(Block& from, Block& to) {
  for (auto it = from.param_begin(); it != from.param_end(); ++it) {
    const auto [key, param] = *it;
    const ValueRefBase<Value> value = param;
    // Connections are left out because attachPort sets them anew under the substitute's own input
    // names.
    if (dynamic_cast<const NodeValue*>(value.get_ptr())) continue;
    to.setParam(key, value);
  }
}

} // namespace

// The number is written only on success; for an empty, non-numeric or fractional name it keeps its
// old value, so callers must test the result before reading it.
bool wholeNumberName(const PureValueRef& name, int& number) {
  const auto* value = name.valid() ? dynamic_cast<const NumberValue*>(name.get_ptr()) : nullptr;
  if (!value || !value->isInt()) return false;
  number = value->toInt();
  return true;
}

// Repeated calls with one name return the same wire, so several attaches can share an output.
Wire& wireOnFirstUse(Block& block, const PureValueRef& name) {
  if (Wire* wire = block.getWire(name)) return *wire;
  return *Wire::create(block, name);
}

// The pointer is taken by reference and cleared, so a second call does nothing.
void deleteReplacedBlock(Block*& block) {
  if (!block) return;
  delete block;
  block = nullptr;
}

// ---------------------------------------------------------------- reductions

PrimReduceVectorUnroller::PrimReduceVectorUnroller(Block& block) : mBlock(&block), mSubstitute(nullptr) {}
PrimReduceVectorUnroller::~PrimReduceVectorUnroller() = default;

VectorUnroller::AttachMode PrimReduceVectorUnroller::originalWire(Wire&, const VectorDecorSpec&) { return ATTACH_WHOLE; }

VectorUnroller::AttachMode PrimReduceVectorUnroller::originalPort(Port&, const VectorDecorSpec&) {
  return ATTACH_OWN_TYPE;
}

// The copied settings include the old block type, so the scalar type must be set after
// copySettings or the copy would overwrite it. A type that is neither of the two reductions, such
// as the scalar product's, stays as copied.
void PrimReduceVectorUnroller::preAttach(const VectorDecorSpec&) {
  Context* ctx = mBlock->getContext();
  mSubstitute = Block::create(mBlock->getModel(), mBlock->getName()->toString() + "_vunroll");
  copySettings(*mBlock, *mSubstitute);
  const ValueRefBase<Value> type = mBlock->getParam(A_BLOCK_TYPE.get(ctx));
  if (unrollsupport::isKey(type, A_ADD_REDUCE_BLOCK))
    mSubstitute->setParam(A_BLOCK_TYPE.get(ctx), A_ADD_BLOCK.get(ctx));
  else if (unrollsupport::isKey(type, A_BIT_JOIN_REDUCE_BLOCK))
    mSubstitute->setParam(A_BLOCK_TYPE.get(ctx), A_BIT_JOIN_BLOCK.get(ctx));
}

// Only input 0 is spread out: a vector of three elements fills inputs 0, 1 and 2 of the
// substitute. Ports with another name are not connected here.
void PrimReduceVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                          Wire& source) {
  int n = -1;
  if (!wholeNumberName(port.getName(), n) || n != 0) return;
  mSubstitute->setParam(number(flatIndex(spec, indices), mBlock->getContext()), source);
}

void PrimReduceVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec&, const std::vector<int>&,
                                          MaybePort& target) {
  target.setWire(wireOnFirstUse(*mSubstitute, wire.getName()));
}

// Deletion has to come last, since the attach methods still read the context from mBlock.
void PrimReduceVectorUnroller::postAttach() { deleteReplacedBlock(mBlock); }

// attachPort pairs the operands by flat index, so element k of input 0 and element k of input 1
// must arrive with the same multi-index.
VectorUnroller::AttachMode ScalarProductVectorUnroller::originalPort(Port&, const VectorDecorSpec&) {
  return ATTACH_EXPAND;
}

// Input 0 lands on even numbers and input 1 on odd ones, so they never collide: element 2 of input
// 0 becomes input 2 * 2 + 0 = 4, and element 2 of input 1 becomes input 5.
void ScalarProductVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                             Wire& source) {
  int n = -1;
  if (!wholeNumberName(port.getName(), n) || (n != 0 && n != 1)) return;
  mSubstitute->setParam(number(2 * flatIndex(spec, indices) + n, mBlock->getContext()), source);
}

// ---------------------------------------------------------------- loop

namespace {

// These outputs exist once per dimension; originalWire and attachWire both ask here, so that the
// splitting and the naming agree.
bool isCounterWire(const PureValueRef& name) {
  return unrollsupport::isKey(name, A_LOOP_WIRE_VALUE) || unrollsupport::isKey(name, A_LOOP_WIRE_FIRST_ITER) ||
         unrollsupport::isKey(name, A_LOOP_WIRE_LAST_ITER);
}

// The dimension of an element: the first index, 0 for a port or wire
// attached as a scalar (empty multi-index).
int dimension(const std::vector<int>& indices) { return indices.empty() ? 0 : indices.front(); }

} // namespace

LoopVecUnroller::LoopVecUnroller(Block& block) : mBlock(&block), mSubstitute(nullptr) {}
LoopVecUnroller::~LoopVecUnroller() = default;

VectorUnroller::AttachMode LoopVecUnroller::originalWire(Wire& wire, const VectorDecorSpec&) {
  return isCounterWire(wire.getName()) ? ATTACH_OWN_TYPE : ATTACH_WHOLE;
}

VectorUnroller::AttachMode LoopVecUnroller::originalPort(Port& port, const VectorDecorSpec&) {
  return unrollsupport::isKey(port.getName(), A_LOOP_PORT_LIMIT) ? ATTACH_OWN_TYPE : ATTACH_WHOLE;
}

void LoopVecUnroller::preAttach(const VectorDecorSpec&) { mSubstitute = createSubstitute(*mBlock); }

// Limit element 1 becomes (loopPortLimit 1), and a scalar limit becomes (loopPortLimit 0), so the
// paired form is used even for a single dimension.
void LoopVecUnroller::attachPort(Port& port, const VectorDecorSpec&, const std::vector<int>& indices, Wire& source) {
  Context* ctx = mBlock->getContext();
  if (unrollsupport::isKey(port.getName(), A_LOOP_PORT_LIMIT))
    mSubstitute->setParam(PureTupleValue::get(port.getName(), number(dimension(indices), ctx), ctx), source);
  else
    mSubstitute->setParam(port.getName(), source);
}

void LoopVecUnroller::attachWire(Wire& wire, const VectorDecorSpec&, const std::vector<int>& indices,
                                 MaybePort& target) {
  Context* ctx = mBlock->getContext();
  const PureValueRef name = isCounterWire(wire.getName())
                                ? PureValueRef(PureTupleValue::get(wire.getName(), number(dimension(indices), ctx), ctx))
                                : wire.getName();
  // Outputs other than the counters keep one name for the whole loop, and each counter gets one
  // wire per dimension.
  target.setWire(wireOnFirstUse(*mSubstitute, name));
}

void LoopVecUnroller::postAttach() { deleteReplacedBlock(mBlock); }

// ---------------------------------------------------------------- demultiplexer

DemuxVectorUnroller::DemuxVectorUnroller(Block& block) : mBlock(&block), mElements(0), mGroupSize(1) {}
DemuxVectorUnroller::~DemuxVectorUnroller() = default;

std::int64_t DemuxVectorUnroller::groupSize(std::int64_t channels, std::int64_t numberedOutputs,
                                            std::int64_t elements) {
  // Without a usable channel count the numbered outputs decide: 5 outputs on 2 elements give (5 +
  // 1) / 2 = 3 per group.
  if (channels < 1) channels = numberedOutputs;
  // The result is at least 1 because groupOf and preAttach divide by it.
  if (channels < 1 || elements < 1) return 1;
  return (channels + elements - 1) / elements;
}

VectorUnroller::AttachMode DemuxVectorUnroller::originalWire(Wire&, const VectorDecorSpec&) { return ATTACH_WHOLE; }

VectorUnroller::AttachMode DemuxVectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  if (!unrollsupport::isKey(port.getName(), A_DEMUX_PORT_DATA)) return ATTACH_WHOLE;
  // preAttach sizes the groups from this count; while it is still 0, no group is made.
  mElements = spec.elementCount();
  return ATTACH_OWN_TYPE;
}

// With a group size of 2, output 3 belongs to group 1. The result is null for a negative number,
// for one past the last group and for a group that was never created.
Block* DemuxVectorUnroller::groupOf(int c) const {
  if (c < 0) return nullptr;
  const std::int64_t group = c / mGroupSize;
  return group < static_cast<std::int64_t>(mGroups.size()) ? mGroups[static_cast<std::size_t>(group)] : nullptr;
}

// Works in two passes over the outputs, because the group size may depend on how many numbered
// outputs there are and must be known before one is assigned to a group.
void DemuxVectorUnroller::preAttach(const VectorDecorSpec&) {
  Context* ctx = mBlock->getContext();
  std::int64_t channels = 0;
  const ValueRefBase<Value> count = mBlock->getParam(A_DEMUX_CHANNEL_COUNT.get(ctx));
  // A missing, non-numeric or special count leaves channels at 0, which makes groupSize fall back
  // to the numbered outputs.
  if (const auto* value = dynamic_cast<const NumberValue*>(count.get_ptr()); value && !value->isSpecial())
    channels = value->toInt();
  std::int64_t numbered = 0;
  int c = 0;
  for (Wire& wire : *mBlock)
    if (wholeNumberName(wire.getName(), c)) ++numbered;
  mGroupSize = groupSize(channels, numbered, mElements);
  mGroups.assign(static_cast<std::size_t>(mElements > 0 ? mElements : 0), nullptr);

  for (Wire& wire : *mBlock) {
    // Negative numbers must go before the division, which truncates toward zero: with a group size
    // of 2, output -1 would otherwise fall into group 0.
    if (!wholeNumberName(wire.getName(), c) || c < 0) continue;
    const std::int64_t group = c / mGroupSize;
    // Happens when the channel count is lower than the output numbers suggest: with count 4 and 2
    // elements the size is 2, so output 5 would need group 2 and is passed over.
    if (group >= mElements) continue;
    Block*& block = mGroups[static_cast<std::size_t>(group)];
    // A group block is made only when its first output turns up. With 6 channels on 4 elements the
    // size is 2, outputs 0 to 5 fill groups 0 to 2, and group 3 stays null.
    if (!block) {
      block = Block::create(mBlock->getModel(), PureTupleValue::get(mBlock->getName(), StringValue::get("vunroll", ctx),
                                                                    number(static_cast<int>(group), ctx), ctx));
      block->setParam(A_BLOCK_TYPE.get(ctx), A_DEMUX_BLOCK.get(ctx));
    }
    // Outputs are renumbered within their group: with size 2, output 5 becomes output 1 of group
    // 2.
    Wire::create(*block, number(static_cast<int>(c % mGroupSize), ctx));
  }
}

void DemuxVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                     Wire& source) {
  if (unrollsupport::isKey(port.getName(), A_DEMUX_PORT_DATA)) {
    const int k = flatIndex(spec, indices);
    // A data element whose group has no outputs is dropped here.
    if (k >= 0 && k < static_cast<int>(mGroups.size()) && mGroups[static_cast<std::size_t>(k)])
      mGroups[static_cast<std::size_t>(k)]->setParam(port.getName(), source);
    return;
  }
  // Every other input is shared, so each existing group gets the same source.
  for (Block* group : mGroups)
    if (group) group->setParam(port.getName(), source);
}

void DemuxVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec&, const std::vector<int>&, MaybePort& target) {
  int c = 0;
  if (!wholeNumberName(wire.getName(), c)) return;
  Block* group = groupOf(c);
  if (!group) return;
  // The wire is looked up, not created, since preAttach has already made the outputs; if there is
  // none, the target is left as it was.
  if (Wire* out = group->getWire(number(static_cast<int>(c % mGroupSize), mBlock->getContext())))
    target.setWire(*out);
}

void DemuxVectorUnroller::postAttach() { deleteReplacedBlock(mBlock); }

// ---------------------------------------------------------------- look-up table

void LUTVectorUnroller::preAttachExtended(const VectorDecorSpec& expandSpec, GlobalTypePass& types,
                                          const std::vector<const Block*>& refChain) {
  Context* ctx = mBlock->getContext();
  const Wire* out = mBlock->getWire(A_PRIM_WIRE_OUT.get(ctx));
  NumTypeSpec spec(out ? types.getType(*out, refChain) : PureValueRef(), ctx);
  // Each copy reads a single entry, so the type recorded must be that of one element.
  spec.stripVectors();
  mBlock->setParam(A_LUT_TYPE.get(ctx), ValueRefBase<Value>(spec.toValue(ctx)));
  // Must follow the setParam above, so that the type is on the block before the element copies are
  // prepared; LUTTypeHandler prefers a valid "lutType" to the type it would derive from the
  // contents.
  preAttach(expandSpec);
}

} // namespace internal
} // namespace vorsk
