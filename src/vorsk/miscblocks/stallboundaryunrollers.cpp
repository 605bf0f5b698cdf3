// The unrollers that replace a stall enter or exit block carrying compound
// data lanes by one whose data lanes are scalar: data lane n of w(n) scalars
// becomes the lanes base(n) to base(n) + w(n) - 1, on each side separately.

#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/miscblocks/stallvalid.h"
#include "vorsk/nodevalue.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- lane sizes

void StallLaneSizes::record(int lane, int size) {
  // A negative lane is dropped without a record. A lane past the end grows the list, and the lanes
  // skipped on the way get 0, which marks them as not seen. Recording the same lane again replaces
  // its size. Recording lane 2 with size 4 in an empty list gives {0, 0, 4}.
  if (lane < 0) return;
  if (mSizes.size() < static_cast<std::size_t>(lane) + 1) mSizes.resize(static_cast<std::size_t>(lane) + 1, 0);
  mSizes[static_cast<std::size_t>(lane)] = size;
}

// The stored 0 of an unseen lane, a negative lane and a lane past the end all read as 1. The test
// for lane >= 0 must stay ahead of the indexing, because the cast turns a negative lane into a
// huge index.
int StallLaneSizes::width(int lane) const {
  const std::size_t i = static_cast<std::size_t>(lane);
  return lane >= 0 && i < mSizes.size() && mSizes[i] > 0 ? mSizes[i] : 1;
}

// Sums width(), not the stored sizes, so that an unseen lane still takes up one slot. With the
// sizes {3, 0, 2} the bases of lanes 0, 1 and 2 are 0, 3 and 4, and base(3) is 6, the total count.
// A lane of 0 or below gives 0.
int StallLaneSizes::base(int lane) const {
  int sum = 0;
  for (int i = 0; i < lane; ++i) sum += width(i);
  return sum;
}

// ---------------------------------------------------------------- shared part

StallBoundaryUnrollerKeys::StallBoundaryUnrollerKeys(Block& block) : m_block(block), m_newBlock(nullptr) {
  const PureValueRef blockType = to_pure(block.getParam(A_BLOCK_TYPE));
  const bool enter = blockType == PureValueRef(A_STALLENTER_BLOCK);
  // Whatever is not an enter block gets the exit keys below, so this check is what keeps a block
  // of a third type from being handled with keys that are not its own.
  VORSK_ASSERT(blockType == A_STALLENTER_BLOCK || blockType == A_STALLEXIT_BLOCK);
  m_stallInKey = enter ? A_STALLENTER_PORT_STALL_FRONT : A_STALLEXIT_PORT_STALL_FRONT;
  m_stallOutKey = enter ? A_STALLENTER_WIRE_STALL_BACK : A_STALLEXIT_WIRE_STALL_BACK;
  m_validInKey = enter ? A_STALLENTER_PORT_VALID_BACK : A_STALLEXIT_PORT_VALID_BACK;
  m_validOutKey = enter ? A_STALLENTER_WIRE_VALID_FRONT : A_STALLEXIT_WIRE_VALID_FRONT;
  // The two data keys are only the first item of a lane name, whereas the four keys above are
  // whole names. That is why stall and valid signals are found by plain comparison and data
  // signals through laneParts.
  m_dataInKey = enter ? A_STALLENTER_PORTKEY_DATA_BACK : A_STALLEXIT_PORTKEY_DATA_BACK;
  m_dataOutKey = enter ? A_STALLENTER_WIREKEY_DATA_FRONT : A_STALLEXIT_WIREKEY_DATA_FRONT;
}

bool StallBoundaryUnrollerKeys::isStallOrValidPort(const PureValueRef& name) const {
  return name == m_stallInKey || name == m_validInKey;
}

bool StallBoundaryUnrollerKeys::isStallOrValidWire(const PureValueRef& name) const {
  return name == m_stallOutKey || name == m_validOutKey;
}

namespace {

// The key and the number of a lane name, checked to be a tuple of two items
// whose first item is not empty and whose second is a number.
std::pair<PureValueRef, int> laneParts(const PureValueRef& name) {
  // The cast yields an empty reference for a name that is no tuple, so valid() has to be tested
  // before size() is read.
  const ValueRefBase<const PureTupleValue> t = dynamic_ref_cast<ValueRefBase<const PureTupleValue>>(name);
  VORSK_ASSERT(t.valid() && t->size() == 2);
  const PureValueRef keyVal = to_pure(t->at(0));
  const ValueRefBase<const NumberValue> numVal = dynamic_ref_cast<ValueRefBase<const NumberValue>>(t->at(1));
  VORSK_ASSERT(keyVal.valid() && numVal.valid());
  return {keyVal, numVal->toInt()};
}

} // namespace

// Callers must rule out the stall and valid names first: those are no lane tuples and would fail
// the check in laneParts. The key is checked too, so an output lane name is not taken for an input
// lane.
int StallBoundaryUnrollerKeys::dataInLane(const PureValueRef& name) const {
  const auto [keyVal, lane] = laneParts(name);
  VORSK_ASSERT(keyVal == m_dataInKey);
  return lane;
}

int StallBoundaryUnrollerKeys::dataOutLane(const PureValueRef& name) const {
  const auto [keyVal, lane] = laneParts(name);
  VORSK_ASSERT(keyVal == m_dataOutKey);
  return lane;
}

// Must run before any connect call, since m_newBlock is null until then. The unrollers call it
// from preAttach.
void StallBoundaryUnrollerKeys::createReplacement(const char* suffix) {
  Context* ctx = m_block.getContext();
  const std::string name = m_block.getName()->toString() + "_" + suffix;
  m_newBlock = Block::create(m_block.getModel(), PureValueRef(StringValue::get(name, ctx)));
  for (auto it = m_block.param_begin(); it != m_block.param_end(); ++it) {
    const auto [key, param] = *it;
    // Node values are the connections of the ports; they are made anew.
    if (dynamic_cast<const NodeValue*>(param.get_ptr())) continue;
    (*m_newBlock)[key] = param;
  }
}

void StallBoundaryUnrollerKeys::connectPort(const PureValueRef& name, Wire& source) {
  (*m_newBlock)[name] = source;
}

// The wire is looked up before it is made because several targets may read the same stall or valid
// output: the first call creates it and later ones share it.
void StallBoundaryUnrollerKeys::connectSharedWire(const PureValueRef& name, MaybePort& target) {
  Wire* wire = m_newBlock->getWire(name);
  if (!wire) wire = Wire::create(*m_newBlock, name);
  target.setWire(*wire);
}

// The check covers the whole list, not one lane: an index past the width of its lane but below the
// total would pick a wire of the next lane, so callers must keep the index within the lane.
Wire& StallBoundaryUnrollerKeys::dataWire(const std::vector<Wire*>& wires, int k) const {
  VORSK_ASSERT(k >= 0 && static_cast<std::size_t>(k) < wires.size());
  return *wires[static_cast<std::size_t>(k)];
}

void StallBoundaryUnrollerKeys::takeOver(const Wire& oldWire, Wire& newWire, MaybePort& target) {
  for (auto it = oldWire.param_begin(); it != oldWire.param_end(); ++it) {
    const auto [key, param] = *it;
    // Iterating a const wire hands out const values, while the assignment takes a reference to a
    // non-const one. The cast only bridges that; the value itself is not changed here.
    newWire[key] = ValueRefBase<Value>(FromPtr<Value>(const_cast<Value*>(param.get_ptr())));
  }
  target.setWire(newWire);
}

// Ends the life of the block that m_block refers to, so it has to be the last step: names,
// parameters and the context are all read through m_block before this.
void StallBoundaryUnrollerKeys::deleteBlock() { delete &m_block; }

namespace {

// Makes the data output wires (key, 0), (key, 1), ... of the replacement,
// width(n) of them for each output lane n, and returns them in order.
std::vector<Wire*> makeDataWires(Block& block, const PureValueRef& key, const StallLaneSizes& lanes) {
  Context* ctx = block.getContext();
  std::vector<Wire*> wires;
  // The counter runs on across the lanes, so element e of lane n gets the number base(n) + e, the
  // same sum that the attach methods use. Widths of 3, 1 and 2 give wires 0 to 2, 3, and 4 to 5. A
  // lane with a recorded size of 0 still gets one wire.
  int i = 0;
  for (std::size_t n = 0; n < lanes.size(); ++n) {
    for (int e = 0; e < lanes.width(static_cast<int>(n)); ++e) {
      wires.push_back(Wire::create(block, PureValueRef(PureTupleValue::get(key, numberName(i, ctx), ctx))));
      ++i;
    }
  }
  return wires;
}

PureValueRef dataName(const PureValueRef& key, int k, Context* ctx) {
  return PureValueRef(PureTupleValue::get(key, numberName(k, ctx), ctx));
}

} // namespace

// ---------------------------------------------------------------- aggregate

StallBoundaryAggregateUnroller::StallBoundaryAggregateUnroller(Block& block) : StallBoundaryUnrollerKeys(block) {}

StallBoundaryAggregateUnroller::~StallBoundaryAggregateUnroller() = default;

// A type that is no aggregate counts as one scalar, so a plain lane next to aggregate ones keeps a
// single slot.
static int aggregateSize(const AggregateTypeSpec& spec) {
  return spec.isAggregate() ? static_cast<int>(spec.getFlatSize()) : 1;
}

// Stall and valid wires stay whole and are sorted out first, since their names carry no lane
// number. For data wires this call records the size, and each lane must have been recorded before
// preAttach: the numbering of later lanes depends on the sizes of earlier ones.
AggregateUnroller::AttachMode StallBoundaryAggregateUnroller::originalWire(Wire& wire, const AggregateTypeSpec& spec) {
  if (isStallOrValidWire(wire.getName())) return ATTACH_DIRECT;
  m_outLaneSizes.record(dataOutLane(wire.getName()), aggregateSize(spec));
  return ATTACH_DEEP;
}

AggregateUnroller::AttachMode StallBoundaryAggregateUnroller::originalPort(Port& port, const AggregateTypeSpec& spec) {
  if (isStallOrValidPort(port.getName())) return ATTACH_DIRECT;
  m_inLaneSizes.record(dataInLane(port.getName()), aggregateSize(spec));
  return ATTACH_DEEP;
}

// Needs the complete output lane sizes, because the data wires are made here, all at once. Input
// ports need no such step: attachPort works out their names as it connects them.
void StallBoundaryAggregateUnroller::preAttach() {
  createReplacement("aunroll");
  m_newDataWires = makeDataWires(*m_newBlock, m_dataOutKey, m_outLaneSizes);
}

void StallBoundaryAggregateUnroller::attachWire(Wire& wire, const AggregateTypeSpec&, int index, MaybePort& target) {
  if (isStallOrValidWire(wire.getName())) {
    connectSharedWire(wire.getName(), target);
    return;
  }
  // The index counts the scalars within one lane. If lane 0 has 3 scalars and lane 1 has 2, index
  // 1 of lane 1 goes to new wire 3 + 1 = 4.
  const int n = dataOutLane(wire.getName());
  takeOver(wire, dataWire(m_newDataWires, m_outLaneSizes.base(n) + index), target);
}

void StallBoundaryAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec&, int index, Wire& source) {
  if (isStallOrValidPort(port.getName())) {
    connectPort(port.getName(), source);
    return;
  }
  // Inputs are numbered from their own size list. It must agree with the output list lane by lane
  // for a new input and the output of the same number to carry the same scalar.
  const int n = dataInLane(port.getName());
  connectPort(dataName(m_dataInKey, m_inLaneSizes.base(n) + index, m_block.getContext()), source);
}

void StallBoundaryAggregateUnroller::postAttach() { deleteBlock(); }

// ---------------------------------------------------------------- vector

StallBoundaryVectorUnroller::StallBoundaryVectorUnroller(Block& block) : StallBoundaryUnrollerKeys(block) {}

StallBoundaryVectorUnroller::~StallBoundaryVectorUnroller() = default;

VectorUnroller::AttachMode StallBoundaryVectorUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  if (isStallOrValidWire(wire.getName())) return ATTACH_WHOLE;
  // Records the element count of this wire's own type, so lanes of different lengths can sit side
  // by side.
  m_outLaneSizes.record(dataOutLane(wire.getName()), spec.elementCount());
  return ATTACH_OWN_TYPE;
}

VectorUnroller::AttachMode StallBoundaryVectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  if (isStallOrValidPort(port.getName())) return ATTACH_WHOLE;
  m_inLaneSizes.record(dataInLane(port.getName()), spec.elementCount());
  return ATTACH_OWN_TYPE;
}

// The spec passed in is not used, as the numbering rests on the element counts recorded for the
// individual lanes.
void StallBoundaryVectorUnroller::preAttach(const VectorDecorSpec&) {
  createReplacement("vunroll");
  m_newDataWires = makeDataWires(*m_newBlock, m_dataOutKey, m_outLaneSizes);
}

void StallBoundaryVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                             MaybePort& target) {
  if (isStallOrValidWire(wire.getName())) {
    connectSharedWire(wire.getName(), target);
    return;
  }
  const int n = dataOutLane(wire.getName());
  // An empty index list stands for a lane that is not split and takes its only slot, element 0.
  // Otherwise elementIndex turns the indices into one position within the lane.
  const int element = indices.empty() ? 0 : spec.elementIndex(indices);
  takeOver(wire, dataWire(m_newDataWires, m_outLaneSizes.base(n) + element), target);
}

void StallBoundaryVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                             Wire& source) {
  if (isStallOrValidPort(port.getName())) {
    connectPort(port.getName(), source);
    return;
  }
  const int n = dataInLane(port.getName());
  // Has to pick the element in the same way as attachWire does, or inputs and outputs of one lane
  // would be paired in a different order.
  const int element = indices.empty() ? 0 : spec.elementIndex(indices);
  connectPort(dataName(m_dataInKey, m_inLaneSizes.base(n) + element, m_block.getContext()), source);
}

void StallBoundaryVectorUnroller::postAttach() { deleteBlock(); }

// ---------------------------------------------------------------- complex

StallBoundaryComplexUnroller::StallBoundaryComplexUnroller(Block& block) : StallBoundaryUnrollerKeys(block) {}

StallBoundaryComplexUnroller::~StallBoundaryComplexUnroller() = default;

// Stall and valid signals are attached through their real part alone, so they get one connection
// and no imaginary twin.
ComplexUnroller::AttachMode StallBoundaryComplexUnroller::originalWire(Wire& wire, const ComplexDecorSpec& spec) {
  if (isStallOrValidWire(wire.getName())) return ATTACH_REAL;
  m_outLaneComplex.record(dataOutLane(wire.getName()), spec.isComplex() ? 2 : 1);
  return ATTACH_SPLIT;
}

ComplexUnroller::AttachMode StallBoundaryComplexUnroller::originalPort(Port& port, const ComplexDecorSpec& spec) {
  if (isStallOrValidPort(port.getName())) return ATTACH_REAL;
  m_inLaneComplex.record(dataInLane(port.getName()), spec.isComplex() ? 2 : 1);
  return ATTACH_SPLIT;
}

void StallBoundaryComplexUnroller::preAttach() {
  createReplacement("cunroll");
  // The returned list is not kept: attachWire finds the wires again by name.
  makeDataWires(*m_newBlock, m_dataOutKey, m_outLaneComplex);
}

void StallBoundaryComplexUnroller::attachWire(Wire& wire, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  if (isStallOrValidWire(wire.getName())) {
    connectSharedWire(wire.getName(), target);
    return;
  }
  const int n = dataOutLane(wire.getName());
  // The real part takes the first slot of a lane and the imaginary part the next. With lanes
  // complex, real, complex the widths are 2, 1, 2, so the imaginary part of lane 2 is wire 3 + 1 =
  // 4. A lane that is not complex has one slot, so imag must be false for it.
  const int k = m_outLaneComplex.base(n) + (imag ? 1 : 0);
  Wire* wirePtr = m_newBlock->getWire(dataName(m_dataOutKey, k, m_block.getContext()));
  // The lookup succeeds only if preAttach made the wire under exactly this name, with the same key
  // and numbering.
  VORSK_ASSERT(wirePtr != NULL);
  takeOver(wire, *wirePtr, target);
}

void StallBoundaryComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  if (isStallOrValidPort(port.getName())) {
    connectPort(port.getName(), source);
    return;
  }
  const int n = dataInLane(port.getName());
  connectPort(dataName(m_dataInKey, m_inLaneComplex.base(n) + (imag ? 1 : 0), m_block.getContext()), source);
}

void StallBoundaryComplexUnroller::postAttach() { deleteBlock(); }

} // namespace internal
} // namespace vorsk
