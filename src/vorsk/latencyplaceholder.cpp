#include "vorsk/latencyplaceholder.h"

#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

using NameTypeMap = std::map<PureValueRef, PureValueRef, NameCmp>;

const TupleValue* typemapTuple(ValueRefBase<const Value> param) {
  return dynamic_cast<const TupleValue*>(param.get_ptr());
}

const TupleValue* typemapOf(const Block& block) {
  return typemapTuple(block.getParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(block.getContext())));
}

// The type handler's reading: stop at the first item that is not a tuple,
// skip items with fewer than two elements, read the first two elements of
// longer ones; a later item of a name replaces an earlier one.
NameTypeMap readTypemapForTyping(const TupleValue& typemap) {
  NameTypeMap map;
  for (std::size_t i = 0; i < typemap.size(); ++i) {
    const auto* item = dynamic_cast<const TupleValue*>(typemap.at(i).get_ptr());
    if (!item) break;
    const PureValueRef name = to_pure(item->maybeAt(0));
    const PureValueRef type = to_pure(item->maybeAt(1));
    if (!name.valid() || !type.valid()) continue;
    map[name] = type;
  }
  return map;
}

// The unrollers' reading: stop at the first item that is not a tuple of
// exactly two elements.
std::vector<std::pair<PureValueRef, PureValueRef>> readTypemapForUnrolling(const TupleValue& typemap) {
  std::vector<std::pair<PureValueRef, PureValueRef>> items;
  for (std::size_t i = 0; i < typemap.size(); ++i) {
    const auto* item = dynamic_cast<const TupleValue*>(typemap.at(i).get_ptr());
    if (!item || item->size() != 2) break;
    items.emplace_back(to_pure(item->at(0)), to_pure(item->at(1)));
  }
  return items;
}

// The typemap of the map's pairs, in name order.
PureValueRef typemapValue(const NameTypeMap& map, Context* ctx) {
  std::vector<PureValueRef> items;
  items.reserve(map.size());
  for (const auto& [name, type] : map) items.push_back(PureTupleValue::get(name, type, ctx));
  return PureTupleValue::get(items, ctx);
}

// Connects the block's input of that name to the wire (creating the input).
void connectInput(Block& block, const PureValueRef& name, Wire& source) { block[name] = source; }

void readWire(Block& block, const PureValueRef& name, MaybePort& target) {
  Wire* wire = block.getWire(name);
  VORSK_ASSERT(wire != NULL);
  target.setWire(wire);
}

// Makes the element wires that the block lacks, in recording order.
template <class Names> void createElementWires(Block& block, const Names& names) {
  for (const PureValueRef& name : names)
    if (!block.getWire(name)) Wire::create(block, name);
}

// Deletes every wire whose name is not kept (an original compound wire its
// elements replace); such a wire has no readers left. Then removes the
// compound inputs whose elements are connected.
template <class Kept, class Ports>
void finishPlaceholder(Block& block, const Kept& kept, const Ports& compoundPorts) {
  std::vector<Wire*> doomed;
  for (Wire& wire : block)
    if (!kept.count(wire.getName())) doomed.push_back(&wire);
  for (Wire* wire : doomed) {
    VORSK_ASSERT(!wire || wire->port_size() == 0);
    delete wire;
  }
  for (const PureValueRef& name : compoundPorts) block.setParam(name, ValueRefBase<Value>());
}

// The vector and complex rewrite of a tuple typemap: each item naming an
// original wire gives every element of that wire the item's type as the
// kind reduces it; other items are dropped. The reduction gives an empty
// value for a type that does not decode, whose elements then get no entry.
template <class PerWire, class Reduce>
void rewriteTypemap(Block& block, const PerWire& perWire, Reduce reduce) {
  Context* ctx = block.getContext();
  const TupleValue* typemap = typemapOf(block);
  if (!typemap) return;
  NameTypeMap rewritten;
  for (const auto& [name, type] : readTypemapForUnrolling(*typemap)) {
    const auto wire = perWire.find(name);
    if (wire == perWire.end()) continue;
    NumTypeSpec spec(type, ctx);
    if (!spec.valid()) continue;
    reduce(spec);
    const PureValueRef partType = spec.toValue(ctx);
    if (!partType.valid()) continue;
    for (const PureValueRef& element : wire->second) rewritten[element] = partType;
  }
  block.setParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(ctx), typemapValue(rewritten, ctx));
}

// Every index list of the shape in flat order (the first index varying
// fastest); one empty list for a shape without levels.
std::vector<std::vector<int>> allIndexLists(const VectorDecorSpec& spec) {
  std::vector<std::vector<int>> lists;
  const std::int32_t count = spec.elementCount();
  const std::size_t depth = spec.vectorDepth();
  for (std::int32_t k = 0; k < count; ++k) {
    std::vector<int> indices(depth);
    std::int32_t rest = k;
    for (std::size_t level = 0; level < depth; ++level) {
      const int length = spec.vectorLength(level);
      indices[level] = length > 0 ? rest % length : 0;
      rest = length > 0 ? rest / length : 0;
    }
    lists.push_back(std::move(indices));
  }
  return lists;
}

} // namespace

std::vector<PureValueRef> flattenAggregateTypes(const AggregateTypeSpec& spec) {
  std::vector<PureValueRef> leaves;
  Context* ctx = ContextMgr::get();
  for (std::size_t i = 0; i < spec.size(); ++i) {
    const PureValueRef member = spec.at(i);
    const AggregateTypeSpec memberSpec(member, ctx);
    if (memberSpec.isAggregate()) {
      const std::vector<PureValueRef> inner = flattenAggregateTypes(memberSpec);
      leaves.insert(leaves.end(), inner.begin(), inner.end());
    } else {
      leaves.push_back(member);
    }
  }
  return leaves;
}

// ---------------------------------------------------------------- typing

void LatencyPlaceholderTypeHandler::inferStatic(TypeInferAPI2& api) const {
  const TupleValue* typemap = typemapTuple(api.getParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(ContextMgr::get())));
  if (!typemap) return;
  const NameTypeMap map = readTypemapForTyping(*typemap);
  for (NameEnumerator names = api.getWireNames(); names.next();) {
    const auto entry = map.find(names.get());
    if (entry != map.end()) api.setWireType(names.get(), entry->second);
  }
}

void LatencyPlaceholderTypeHandler::inferForward(TypeInferAPI2& api) const {
  if (!typemapTuple(api.getParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(ContextMgr::get())))) {
    BoundaryTypeHandler::inferForward(api);
    return;
  }
  for (NameEnumerator names = api.getPortNames(); names.next();)
    api.setPortType(names.get(), api.getPortType(names.get()));
}

// ---------------------------------------------------------------- aggregates

LatencyPlaceholderAggregateUnroller::LatencyPlaceholderAggregateUnroller(Block& block) : mBlock(block) {}
LatencyPlaceholderAggregateUnroller::~LatencyPlaceholderAggregateUnroller() = default;

AggregateUnroller::AttachMode LatencyPlaceholderAggregateUnroller::originalWire(Wire& wire,
                                                                                const AggregateTypeSpec& spec) {
  if (spec.isAggregate()) {
    const int leaves = static_cast<int>(spec.getFlatSize());
    for (int i = 0; i < leaves; ++i) mElementNames.push_back(unrolledName(wire.getName(), spec, i));
    const std::vector<PureValueRef> types = flattenAggregateTypes(spec);
    mElementTypes.insert(mElementTypes.end(), types.begin(), types.end());
  } else {
    mElementNames.push_back(wire.getName());
    mElementTypes.push_back(spec.toValue(ContextMgr::get()));
  }
  return ATTACH_DEEP;
}

AggregateUnroller::AttachMode LatencyPlaceholderAggregateUnroller::originalPort(Port& port,
                                                                                const AggregateTypeSpec& spec) {
  if (spec.isAggregate()) mAggregatePortNames.push_back(port.getName());
  return ATTACH_DEEP;
}

void LatencyPlaceholderAggregateUnroller::preAttach() { createElementWires(mBlock, mElementNames); }

void LatencyPlaceholderAggregateUnroller::attachWire(Wire& wire, const AggregateTypeSpec& spec, int index,
                                                     MaybePort& target) {
  readWire(mBlock, unrolledName(wire.getName(), spec, index), target);
}

void LatencyPlaceholderAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec& spec, int index,
                                                     Wire& source) {
  connectInput(mBlock, unrolledName(port.getName(), spec, index), source);
}

void LatencyPlaceholderAggregateUnroller::postAttach() {
  Context* ctx = mBlock.getContext();
  NameTypeMap kept;
  for (std::size_t i = 0; i < mElementNames.size(); ++i)
    kept[mElementNames[i]] = i < mElementTypes.size() ? mElementTypes[i] : PureValueRef();
  if (mBlock.getParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(ctx)).valid()) {
    NameTypeMap typed;
    for (const auto& [name, type] : kept)
      if (type.valid()) typed[name] = type;
    mBlock.setParam(A_LATENCY_PLACEHOLDER_TYPEMAP.get(ctx), typemapValue(typed, ctx));
  }
  finishPlaceholder(mBlock, kept, mAggregatePortNames);
}

// ---------------------------------------------------------------- vectors

LatencyPlaceholderVectorUnroller::LatencyPlaceholderVectorUnroller(Block& block) : mBlock(block) {}
LatencyPlaceholderVectorUnroller::~LatencyPlaceholderVectorUnroller() = default;

VectorUnroller::AttachMode LatencyPlaceholderVectorUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  std::vector<PureValueRef>& elements = mElementsPerWire[wire.getName()];
  if (spec.isVector()) {
    for (const std::vector<int>& indices : allIndexLists(spec))
      elements.push_back(unrolledName(wire.getName(), spec, indices));
  } else {
    elements.push_back(wire.getName());
  }
  mElementNames.insert(mElementNames.end(), elements.begin(), elements.end());
  return ATTACH_OWN_TYPE;
}

VectorUnroller::AttachMode LatencyPlaceholderVectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  if (spec.isVector()) mVectorPortNames.push_back(port.getName());
  return ATTACH_OWN_TYPE;
}

void LatencyPlaceholderVectorUnroller::preAttach(const VectorDecorSpec&) {
  createElementWires(mBlock, mElementNames);
}

void LatencyPlaceholderVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec,
                                                  const std::vector<int>& indices, MaybePort& target) {
  readWire(mBlock, unrolledName(wire.getName(), spec, indices), target);
}

void LatencyPlaceholderVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec,
                                                  const std::vector<int>& indices, Wire& source) {
  connectInput(mBlock, unrolledName(port.getName(), spec, indices), source);
}

void LatencyPlaceholderVectorUnroller::postAttach() {
  // Every element wire of every wire is kept, also of wires the typemap
  // does not name: their readers were moved onto them.
  std::set<PureValueRef, NameCmp> kept(mElementNames.begin(), mElementNames.end());
  rewriteTypemap(mBlock, mElementsPerWire, [](NumTypeSpec& spec) { spec.stripVectors(); });
  finishPlaceholder(mBlock, kept, mVectorPortNames);
}

// ---------------------------------------------------------------- complex values

LatencyPlaceholderComplexUnroller::LatencyPlaceholderComplexUnroller(Block& block) : mBlock(block) {}
LatencyPlaceholderComplexUnroller::~LatencyPlaceholderComplexUnroller() = default;

ComplexUnroller::AttachMode LatencyPlaceholderComplexUnroller::originalWire(Wire& wire,
                                                                            const ComplexDecorSpec& spec) {
  std::list<PureValueRef>& parts = mPartsPerWire[wire.getName()];
  parts.push_back(unrolledName(wire.getName(), spec, false));
  if (spec.isComplex()) parts.push_back(unrolledName(wire.getName(), spec, true));
  mPartNames.insert(mPartNames.end(), parts.begin(), parts.end());
  return ATTACH_SPLIT;
}

ComplexUnroller::AttachMode LatencyPlaceholderComplexUnroller::originalPort(Port& port,
                                                                            const ComplexDecorSpec& spec) {
  if (spec.isComplex()) mComplexPortNames.push_back(port.getName());
  return ATTACH_SPLIT;
}

void LatencyPlaceholderComplexUnroller::preAttach() { createElementWires(mBlock, mPartNames); }

void LatencyPlaceholderComplexUnroller::attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag,
                                                   MaybePort& target) {
  readWire(mBlock, unrolledName(wire.getName(), spec, imag), target);
}

void LatencyPlaceholderComplexUnroller::attachPort(Port& port, const ComplexDecorSpec& spec, bool imag,
                                                   Wire& source) {
  connectInput(mBlock, unrolledName(port.getName(), spec, imag), source);
}

void LatencyPlaceholderComplexUnroller::postAttach() {
  std::set<PureValueRef, NameCmp> kept(mPartNames.begin(), mPartNames.end());
  rewriteTypemap(mBlock, mPartsPerWire, [](NumTypeSpec& spec) { spec.setComplex(false); });
  finishPlaceholder(mBlock, kept, mComplexPortNames);
}

} // namespace internal
} // namespace vorsk
