#include "vorsk/commonblocks/vectorselector.h"

#include "vorsk/block.h"
#include "vorsk/commonblocks/vectorblocks.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- type rule

void VecSelectorTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef inName = to_pure(A_VSELECTOR_PORT_IN);
  const PureValueRef inType = api.getPortType(inName);
  const VectorShape shape(inType, ctx);
  const TupleValue* lists = dynamic_cast<const TupleValue*>(api.getParam(A_VSELECTOR_INDICIES).get_ptr());
  if (!shape.base.valid() || !lists) return;

  VectorDecorSpec out = shape.levels;
  out.stripVectors();
  bool outputKnown = true;
  for (std::size_t i = 0; i < lists->size(); ++i) {
    const TupleValue* list = dynamic_cast<const TupleValue*>(lists->maybeAt(i).get_ptr());
    if (!list) {
      out.invalidate();
    } else if (list->size() == 0) {
      // A level of no element has no type: the output stays unknown.
      outputKnown = false;
    } else {
      out.addVector(static_cast<int>(list->size()));
    }
  }
  while (out.isVector() && out.vectorLengthRev(0) == 1) out.removeVector();

  // An index tuple of another depth than the input's sets the input aside.
  if (lists->size() == shape.levels.vectorDepth()) api.setPortType(inName, inType);
  if (outputKnown) api.setWireType(to_pure(A_VSELECTOR_WIRE_OUT), out.toValue(shape.base, ctx));
}

// ---------------------------------------------------------------- unroller

VecSelectorUnroller::VecSelectorUnroller(Block& block)
    : mBlock(&block), mIndices(), mIndexListCount(0) {
  const ValueRefBase<const Value> indices = static_cast<const Block&>(block)[A_VSELECTOR_INDICIES.get(block.getContext())];
  if (const TupleValue* tuple = dynamic_cast<const TupleValue*>(indices.get_ptr())) {
    mIndices = indices;
    mIndexListCount = static_cast<int>(tuple->size());
  }
}

VecSelectorUnroller::~VecSelectorUnroller() = default;

bool VecSelectorUnroller::mandatoryUnrolling() const { return true; }

VectorUnroller::AttachMode VecSelectorUnroller::originalWire(Wire& wire, const VectorDecorSpec&) {
  return wire.getName() == A_VSELECTOR_WIRE_OUT ? ATTACH_OWN_TYPE : ATTACH_NONE;
}

VectorUnroller::AttachMode VecSelectorUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  if (!(port.getName() == A_VSELECTOR_PORT_IN)) return ATTACH_NONE;
  mInputDecor = spec;
  mElementWires.assign(spec.valid() ? static_cast<std::size_t>(spec.elementCount()) : 0, nullptr);
  return ATTACH_OWN_TYPE;
}

void VecSelectorUnroller::preAttach(const VectorDecorSpec&) {}

void VecSelectorUnroller::attachPort(Port&, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                     Wire& source) {
  const int flat = spec.elementIndex(indices);
  if (flat >= 0 && static_cast<std::size_t>(flat) < mElementWires.size()) mElementWires[flat] = &source;
}

int VecSelectorUnroller::selectedElement(const std::vector<int>& outIndices) const {
  const std::size_t depth = mInputDecor.vectorDepth();
  std::vector<int> in(depth, 0);
  const TupleValue* lists = dynamic_cast<const TupleValue*>(mIndices.get_ptr());
  for (std::size_t i = 0; i < depth && i < static_cast<std::size_t>(mIndexListCount); ++i) {
    const TupleValue* list = dynamic_cast<const TupleValue*>(lists->maybeAt(i).get_ptr());
    if (!list) continue;
    const std::size_t j = i < outIndices.size() ? static_cast<std::size_t>(outIndices[i]) : 0;
    const NumberValue* number = dynamic_cast<const NumberValue*>(list->maybeAt(j).get_ptr());
    if (!number) continue;
    // An index outside its level names no input element.
    const double index = number->isSpecial() ? -1.0 : number->toDouble();
    if (index < 0 || index >= mInputDecor.vectorLength(i)) return -1;
    in[i] = number->toInt();
  }
  return mInputDecor.elementIndex(in);
}

void VecSelectorUnroller::attachWire(Wire&, const VectorDecorSpec&, const std::vector<int>& indices,
                                     MaybePort& target) {
  mSelections.emplace_back(selectedElement(indices), target);
}

void VecSelectorUnroller::postAttach() {
  for (auto& [flat, consumer] : mSelections) {
    if (flat < 0 || static_cast<std::size_t>(flat) >= mElementWires.size() || !mElementWires[flat]) continue;
    consumer.setWire(*mElementWires[flat]);
  }
  delete mBlock;
  mBlock = nullptr;
}

} // namespace internal
} // namespace vorsk
