#include "vorsk/typepin.h"

#include <algorithm>
#include <string>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/latencyplaceholder.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

const PureTupleValue* pureTuple(ValueRefBase<const Value> value) {
  return dynamic_cast<const PureTupleValue*>(value.get_ptr());
}

// The block's name as text: a string name as it is, any other name in its
// value text form.
std::string nameText(const Block& block) {
  const PureValueRef name = block.getName();
  if (const auto* text = dynamic_cast<const StringValue*>(name.get_ptr())) return text->getString();
  return name.valid() ? name->toString() : std::string();
}

// The replacement type pin, in the pin's model, named "<name>_<suffix>".
Block* createScalarTypePin(Block& pin, const char* suffix) {
  Block* scalar = Block::create(pin.getModel(), nameText(pin) + "_" + suffix);
  (*scalar)[A_BLOCK_TYPE] = A_TYPE_PIN_BLOCK;
  return scalar;
}

void setTypeList(Block& block, const std::vector<PureValueRef>& types) {
  block.setParam(A_TYPE_PIN_PORT_TYPES.get(block.getContext()), PureTupleValue::get(types, block.getContext()));
}

// Records value at entry n of the per-port list, growing it as needed.
template <class List, class T> void recordAt(List& list, int n, T value) {
  if (n < 0) return;
  if (static_cast<std::size_t>(n) >= list.size()) list.resize(static_cast<std::size_t>(n) + 1);
  list[static_cast<std::size_t>(n)] = value;
}

// The first new port number of numbered port n: every port below it takes
// at least one number.
template <class List, class Weight> std::int64_t firstNumberOf(const List& list, int n, Weight weight) {
  std::int64_t first = 0;
  for (int k = 0; k < n; ++k) first += static_cast<std::size_t>(k) < list.size() ? weight(list[k]) : 1;
  return first;
}

void connectPin(Block& pin, const PureValueRef& name, Wire& source) { pin[name] = source; }

PureValueRef pinNumberName(std::int64_t n, Context* ctx) {
  return NumberValue::get(static_cast<double>(n), ctx);
}

} // namespace

int typePinPortNumber(const PureValueRef& name) {
  const auto* number = dynamic_cast<const NumberValue*>(name.get_ptr());
  if (!number || !number->isInteger()) return -1;
  const double value = number->toDouble();
  if (value < 0 || value > kMaxTypePinPortNumber) return -1;
  return number->toInt();
}

// ---------------------------------------------------------------- typing

void TypePinTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  PureValueRef pinType = to_pure(api.getParam(A_TYPE_PIN_TYPE.get(block.getContext())));
  if (!pinType.valid()) {
    for (const Port& port : block.ports()) {
      pinType = api.getConnectedType(port);
      if (pinType.valid()) break;
    }
  }
  const PureTupleValue* portTypes = pureTuple(api.getParam(A_TYPE_PIN_PORT_TYPES.get(block.getContext())));
  for (const Port& port : block.ports()) {
    const int n = typePinPortNumber(port.getName());
    if (portTypes && n >= 0 && static_cast<std::size_t>(n) < portTypes->size())
      api.setType(port, portTypes->maybeAt(static_cast<std::size_t>(n)));
    else
      api.setType(port, pinType);
  }
}

bool TypePinDeadBlockHandler::isImmortal(const Block& block, bool) const { return block.port_size() > 0; }

// ---------------------------------------------------------------- vectors

TypePinVectorUnroller::TypePinVectorUnroller(Block& block) : mBlock(block) {}
TypePinVectorUnroller::~TypePinVectorUnroller() = default;

bool TypePinVectorUnroller::mandatoryUnrolling() const { return false; }

VectorUnroller::AttachMode TypePinVectorUnroller::originalWire(Wire&, const VectorDecorSpec&) { return ATTACH_NONE; }

VectorUnroller::AttachMode TypePinVectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  recordAt(mCounts, typePinPortNumber(port.getName()), static_cast<int>(spec.elementCount()));
  return ATTACH_OWN_TYPE;
}

void TypePinVectorUnroller::preAttach(const VectorDecorSpec&) {
  Context* ctx = mBlock.getContext();
  mScalarPin = createScalarTypePin(mBlock, mNameSuffix);
  PureValueRef element;
  const PureValueRef pinType = to_pure(mBlock.getParam(A_TYPE_PIN_TYPE.get(ctx)));
  if (pinType.valid()) VectorDecorSpec(pinType, element, ctx);
  mScalarPin->setParam(A_TYPE_PIN_TYPE.get(ctx), element);
  if (const PureTupleValue* portTypes = pureTuple(mBlock.getParam(A_TYPE_PIN_PORT_TYPES.get(ctx)))) {
    std::vector<PureValueRef> types;
    for (const PureValueRef& entry : *portTypes) {
      PureValueRef entryElement;
      const VectorDecorSpec spec(entry, entryElement, ctx);
      types.insert(types.end(), static_cast<std::size_t>(spec.elementCount()), entryElement);
    }
    setTypeList(*mScalarPin, types);
  }
}

void TypePinVectorUnroller::attachWire(Wire&, const VectorDecorSpec&, const std::vector<int>&, MaybePort&) {}

void TypePinVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                       Wire& source) {
  Context* ctx = mBlock.getContext();
  const int n = typePinPortNumber(port.getName());
  if (n >= 0) {
    const std::int64_t first = firstNumberOf(mCounts, n, [](int count) { return std::max(1, count); });
    connectPin(*mScalarPin, pinNumberName(first + spec.elementIndex(indices), ctx), source);
    return;
  }
  std::vector<PureValueRef> items{port.getName()};
  for (int index : indices) items.push_back(NumberValue::get(index, ctx));
  connectPin(*mScalarPin, PureTupleValue::get(items, ctx), source);
}

void TypePinVectorUnroller::postAttach() { delete &mBlock; }

// ---------------------------------------------------------------- aggregates

TypePinAggregateUnroller::TypePinAggregateUnroller(Block& block) : mBlock(block) {}
TypePinAggregateUnroller::~TypePinAggregateUnroller() = default;

AggregateUnroller::AttachMode TypePinAggregateUnroller::originalWire(Wire&, const AggregateTypeSpec&) {
  return ATTACH_NONE;
}

AggregateUnroller::AttachMode TypePinAggregateUnroller::originalPort(Port& port, const AggregateTypeSpec& spec) {
  recordAt(mCounts, typePinPortNumber(port.getName()), static_cast<int>(spec.getFlatSize()));
  return ATTACH_DEEP;
}

void TypePinAggregateUnroller::preAttach() {
  Context* ctx = mBlock.getContext();
  mScalarPin = createScalarTypePin(mBlock, mNameSuffix);
  // The leaves of an aggregate, or the type itself.
  auto appendLeaves = [ctx](std::vector<PureValueRef>& list, const PureValueRef& type) {
    const AggregateTypeSpec spec(type, ctx);
    if (spec.isAggregate()) {
      const std::vector<PureValueRef> leaves = flattenAggregateTypes(spec);
      list.insert(list.end(), leaves.begin(), leaves.end());
    } else {
      list.push_back(type);
    }
  };
  std::vector<PureValueRef> types;
  const PureValueRef pinType = to_pure(mBlock.getParam(A_TYPE_PIN_TYPE.get(ctx)));
  if (pinType.valid()) {
    appendLeaves(types, pinType);
    setTypeList(*mScalarPin, types);
  } else if (const PureTupleValue* portTypes = pureTuple(mBlock.getParam(A_TYPE_PIN_PORT_TYPES.get(ctx)))) {
    for (const PureValueRef& entry : *portTypes) appendLeaves(types, entry);
    setTypeList(*mScalarPin, types);
  }
}

void TypePinAggregateUnroller::attachWire(Wire&, const AggregateTypeSpec&, int, MaybePort&) {}

void TypePinAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec&, int index, Wire& source) {
  Context* ctx = mBlock.getContext();
  const int n = typePinPortNumber(port.getName());
  if (n >= 0) {
    const std::int64_t first = firstNumberOf(mCounts, n, [](int count) { return std::max(1, count); });
    connectPin(*mScalarPin, pinNumberName(first + index, ctx), source);
    return;
  }
  connectPin(*mScalarPin, PureTupleValue::get(port.getName(), NumberValue::get(index, ctx), ctx), source);
}

void TypePinAggregateUnroller::postAttach() { delete &mBlock; }

// ---------------------------------------------------------------- complex values

TypePinComplexUnroller::TypePinComplexUnroller(Block& block) : mBlock(block) {}
TypePinComplexUnroller::~TypePinComplexUnroller() = default;

ComplexUnroller::AttachMode TypePinComplexUnroller::originalWire(Wire&, const ComplexDecorSpec&) {
  return ATTACH_NONE;
}

ComplexUnroller::AttachMode TypePinComplexUnroller::originalPort(Port& port, const ComplexDecorSpec& spec) {
  recordAt(mComplex, typePinPortNumber(port.getName()), spec.isComplex());
  return ATTACH_SPLIT;
}

void TypePinComplexUnroller::preAttach() {
  Context* ctx = mBlock.getContext();
  mScalarPin = createScalarTypePin(mBlock, mNameSuffix);
  PureValueRef real;
  const PureValueRef pinType = to_pure(mBlock.getParam(A_TYPE_PIN_TYPE.get(ctx)));
  if (pinType.valid()) ComplexDecorSpec(pinType, real, ctx);
  mScalarPin->setParam(A_TYPE_PIN_TYPE.get(ctx), real);
  if (const PureTupleValue* portTypes = pureTuple(mBlock.getParam(A_TYPE_PIN_PORT_TYPES.get(ctx)))) {
    std::vector<PureValueRef> types;
    for (const PureValueRef& entry : *portTypes) {
      PureValueRef entryReal;
      const ComplexDecorSpec spec(entry, entryReal, ctx);
      if (!spec.valid()) continue;
      types.insert(types.end(), spec.isComplex() ? 2 : 1, entryReal);
    }
    setTypeList(*mScalarPin, types);
  }
}

void TypePinComplexUnroller::attachWire(Wire&, const ComplexDecorSpec&, bool, MaybePort&) {}

void TypePinComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  Context* ctx = mBlock.getContext();
  const int n = typePinPortNumber(port.getName());
  if (n >= 0) {
    const std::int64_t first = firstNumberOf(mComplex, n, [](bool complex) { return complex ? 2 : 1; });
    connectPin(*mScalarPin, pinNumberName(first + (imag ? 1 : 0), ctx), source);
    return;
  }
  const PureValueRef tag = StringValue::get(imag ? "imag" : "real", ctx);
  connectPin(*mScalarPin, PureTupleValue::get(port.getName(), tag, ctx), source);
}

void TypePinComplexUnroller::postAttach() { delete &mBlock; }

} // namespace internal
} // namespace vorsk
