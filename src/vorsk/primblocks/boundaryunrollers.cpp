#include "vorsk/primblocks/boundaryunrollers.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- shared

std::int64_t BoundaryPieceCounts::first(int number) const {
  std::int64_t sum = 0;
  for (auto it = mPieces.begin(); it != mPieces.end() && it->first < number; ++it) sum += it->second;
  return sum;
}

std::int64_t BoundaryPieceCounts::pieces(int number) const {
  const auto found = mPieces.find(number);
  return found == mPieces.end() ? 0 : found->second;
}

bool boundaryNumber(const PureValueRef& name, int& number) {
  const auto* value = name.valid() ? dynamic_cast<const NumberValue*>(name.get_ptr()) : nullptr;
  if (!value || !value->isInt()) return false;
  number = value->toInt();
  return true;
}

namespace {

PureValueRef numberValue(std::int64_t n, Context* ctx) {
  return NumberValue::get(static_cast<double>(n), ctx);
}

// Creates the numbered wires of every recorded number on the substitute, in
// number order, appending each to the list when one is given.
void createNumberedWires(Block& substitute, const BoundaryPieceCounts& counts, std::vector<Wire*>* list) {
  Context* ctx = substitute.getContext();
  std::int64_t n = 0;
  for (const auto& [number, pieces] : counts.all()) {
    (void)number;
    for (std::int64_t k = 0; k < pieces; ++k, ++n) {
      Wire* wire = Wire::create(substitute, numberValue(n, ctx));
      if (list) list->push_back(wire);
    }
  }
}

// Every parameter of the old wire onto the new one.
void copyWireParams(const Wire& from, Wire& to) {
  for (auto it = from.param_begin(); it != from.param_end(); ++it) to.setParam(it->first, ValueRefBase<Value>(it->second));
}

// The substitute's wire of the name, made on first use.
Wire& namedWire(Block& substitute, const PureValueRef& name) {
  if (Wire* wire = substitute.getWire(name)) return *wire;
  return *Wire::create(substitute, name);
}

// Connects the consumer to the piece at the position of the list, when the
// piece exists; copies the old wire's parameters onto it.
void attachPiece(const Wire& old, const std::vector<Wire*>& wires, std::int64_t position, MaybePort& target) {
  if (position < 0 || position >= static_cast<std::int64_t>(wires.size())) return;
  Wire* piece = wires[static_cast<std::size_t>(position)];
  copyWireParams(old, *piece);
  target.setWire(*piece);
}

void deleteBlock(Block*& block) {
  if (!block) return;
  delete block;
  block = nullptr;
}

} // namespace

// ---------------------------------------------------------------- vector

PrimBoundaryVectorUnroller::PrimBoundaryVectorUnroller(Block& block) : mBlock(&block), mSubstitute(nullptr) {}
PrimBoundaryVectorUnroller::~PrimBoundaryVectorUnroller() = default;

VectorUnroller::AttachMode PrimBoundaryVectorUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) return ATTACH_WHOLE;
  mWireCounts.record(number, spec.elementCount());
  return ATTACH_OWN_TYPE;
}

VectorUnroller::AttachMode PrimBoundaryVectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) return ATTACH_WHOLE;
  mPortCounts.record(number, spec.elementCount());
  return ATTACH_OWN_TYPE;
}

void PrimBoundaryVectorUnroller::preAttach(const VectorDecorSpec&) {
  mSubstitute = createSubstitute(*mBlock);
  createNumberedWires(*mSubstitute, mWireCounts, &mWires);
}

void PrimBoundaryVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                            Wire& source) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) {
    mSubstitute->setParam(port.getName(), source);
    return;
  }
  const std::int64_t element = indices.empty() ? 0 : spec.elementIndex(indices);
  if (element < 0 || element >= mPortCounts.pieces(number)) return;
  mSubstitute->setParam(numberValue(mPortCounts.first(number) + element, mBlock->getContext()), source);
}

void PrimBoundaryVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                            MaybePort& target) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) {
    target.setWire(namedWire(*mSubstitute, wire.getName()));
    return;
  }
  const std::int64_t element = indices.empty() ? 0 : spec.elementIndex(indices);
  if (element < 0 || element >= mWireCounts.pieces(number)) return;
  attachPiece(wire, mWires, mWireCounts.first(number) + element, target);
}

void PrimBoundaryVectorUnroller::postAttach() { deleteBlock(mBlock); }

// ---------------------------------------------------------------- aggregate

namespace {
std::int64_t leafCount(const AggregateTypeSpec& spec) {
  return spec.isAggregate() ? static_cast<std::int64_t>(spec.getFlatSize()) : 1;
}
} // namespace

PrimBoundaryAggregateUnroller::PrimBoundaryAggregateUnroller(Block& block) : mBlock(&block), mSubstitute(nullptr) {}
PrimBoundaryAggregateUnroller::~PrimBoundaryAggregateUnroller() = default;

AggregateUnroller::AttachMode PrimBoundaryAggregateUnroller::originalWire(Wire& wire, const AggregateTypeSpec& spec) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) return ATTACH_DIRECT;
  mWireCounts.record(number, leafCount(spec));
  return ATTACH_DEEP;
}

AggregateUnroller::AttachMode PrimBoundaryAggregateUnroller::originalPort(Port& port, const AggregateTypeSpec& spec) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) return ATTACH_DIRECT;
  mPortCounts.record(number, leafCount(spec));
  return ATTACH_DEEP;
}

void PrimBoundaryAggregateUnroller::preAttach() {
  mSubstitute = createSubstitute(*mBlock);
  createNumberedWires(*mSubstitute, mWireCounts, &mWires);
}

void PrimBoundaryAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec&, int index, Wire& source) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) {
    mSubstitute->setParam(port.getName(), source);
    return;
  }
  if (index < 0 || index >= mPortCounts.pieces(number)) return;
  mSubstitute->setParam(numberValue(mPortCounts.first(number) + index, mBlock->getContext()), source);
}

void PrimBoundaryAggregateUnroller::attachWire(Wire& wire, const AggregateTypeSpec&, int index, MaybePort& target) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) {
    target.setWire(namedWire(*mSubstitute, wire.getName()));
    return;
  }
  if (index < 0 || index >= mWireCounts.pieces(number)) return;
  attachPiece(wire, mWires, mWireCounts.first(number) + index, target);
}

void PrimBoundaryAggregateUnroller::postAttach() { deleteBlock(mBlock); }

// ---------------------------------------------------------------- complex

PrimBoundaryComplexUnroller::PrimBoundaryComplexUnroller(Block& block) : mBlock(&block), mSubstitute(nullptr) {}
PrimBoundaryComplexUnroller::~PrimBoundaryComplexUnroller() = default;

ComplexUnroller::AttachMode PrimBoundaryComplexUnroller::originalWire(Wire& wire, const ComplexDecorSpec& spec) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) return ATTACH_REAL;
  mWireCounts.record(number, spec.isComplex() ? 2 : 1);
  return ATTACH_SPLIT;
}

ComplexUnroller::AttachMode PrimBoundaryComplexUnroller::originalPort(Port& port, const ComplexDecorSpec& spec) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) return ATTACH_REAL;
  mPortCounts.record(number, spec.isComplex() ? 2 : 1);
  return ATTACH_SPLIT;
}

void PrimBoundaryComplexUnroller::preAttach() {
  mSubstitute = createSubstitute(*mBlock);
  createNumberedWires(*mSubstitute, mWireCounts, nullptr);
}

void PrimBoundaryComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  int number = 0;
  if (!boundaryNumber(port.getName(), number)) {
    mSubstitute->setParam(port.getName(), source);
    return;
  }
  if ((imag ? 2 : 1) > mPortCounts.pieces(number)) return;
  mSubstitute->setParam(numberValue(mPortCounts.first(number) + (imag ? 1 : 0), mBlock->getContext()), source);
}

void PrimBoundaryComplexUnroller::attachWire(Wire& wire, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  int number = 0;
  if (!boundaryNumber(wire.getName(), number)) {
    target.setWire(namedWire(*mSubstitute, wire.getName()));
    return;
  }
  Wire* wirePtr =
      mSubstitute->getWire(numberValue(mWireCounts.first(number) + (imag ? 1 : 0), mBlock->getContext()));
  VORSK_ASSERT(wirePtr);
  copyWireParams(wire, *wirePtr);
  target.setWire(*wirePtr);
}

void PrimBoundaryComplexUnroller::postAttach() { deleteBlock(mBlock); }

} // namespace internal
} // namespace vorsk
