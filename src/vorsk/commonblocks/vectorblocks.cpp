#include "vorsk/commonblocks/vectorblocks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- helpers

bool vectorIndexName(const PureValueRef& name, int& index) {
  const NumberValue* number = dynamic_cast<const NumberValue*>(name.get_ptr());
  if (!number || number->isSpecial() || !number->isInteger()) return false;
  const double value = number->toDouble();
  if (value < 0 || value > INT_MAX) return false;
  index = number->toInt();
  return true;
}

VectorShape::VectorShape(const PureValueRef& type, Context* ctx) : levels(type, base, ctx) {}

int VectorShape::outerLength() const {
  if (!base.valid()) return 0;
  return levels.isVector() ? levels.vectorLengthRev(0) : 1;
}

PureValueRef VectorShape::elementType(Context* ctx) const {
  VectorDecorSpec inner = levels;
  if (inner.isVector()) inner.removeVector();
  return inner.toValue(base, ctx);
}

PureValueRef vectorOf(int n, const PureValueRef& element, Context* ctx) {
  if (!element.valid() || n <= 0) return PureValueRef();
  VectorShape shape(element, ctx);
  if (!shape.base.valid()) return PureValueRef();
  shape.levels.addVector(n);
  return shape.levels.toValue(shape.base, ctx);
}

std::string printedName(const PureValueRef& name, const std::string& suffix) {
  std::ostringstream text;
  text << name << "_" << suffix;
  return text.str();
}

namespace {

bool sameType(const PureValueRef& a, const PureValueRef& b) { return a.get_ptr() == b.get_ptr(); }

Block* newBlockOfType(Model& model, const std::string& name, const StaticString& blockType) {
  Context* ctx = model.getContext();
  Block* block = Block::create(model, name);
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  return block;
}

void connectPort(Block& consumer, const PureValueRef& portName, Wire& wire) { consumer.setParam(portName, wire); }

} // namespace

// ---------------------------------------------------------------- pack

void VecPackTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  int count = 0;
  PureValueRef element;
  bool fixed = false;
  for (NameEnumerator ports = api.getPortNames(); ports.next();) {
    int k = 0;
    if (!vectorIndexName(ports.get(), k)) continue;
    count = std::max(count, k + 1);
    const PureValueRef type = api.getPortType(ports.get());
    if (!fixed) {
      if (type.valid()) {
        element = type;
        fixed = true;
      }
    } else if (!sameType(type, element)) {
      return;
    }
    api.setPortType(ports.get(), type);
  }
  api.setWireType(to_pure(A_VPACK_WIRE_OUT), vectorOf(count, element, ctx));
}

void VecPackTypeHandler::inferBackward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const PureValueRef outName = to_pure(A_VPACK_WIRE_OUT);
  const PureValueRef wireType = api.getWireType(outName);
  const VectorShape shape(wireType, ctx);
  if (!shape.base.valid() || !shape.levels.isVector()) return;
  const int n = shape.outerLength();
  const PureValueRef element = shape.elementType(ctx);
  for (NameEnumerator ports = api.getPortNames(); ports.next();) {
    int k = 0;
    if (vectorIndexName(ports.get(), k) && k < n) api.setPortType(ports.get(), element);
  }
  api.setWireType(outName, wireType);
}

// ---------------------------------------------------------------- unpack

void VecUnpackTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  const Port* in = api.getPort(to_pure(A_VUNPACK_PORT_IN));
  const PureValueRef type = api.getConnectedType(in);
  const VectorShape shape(type, ctx);
  if (shape.base.valid() && shape.levels.isVector()) {
    const int n = shape.outerLength();
    const PureValueRef element = shape.elementType(ctx);
    for (const Wire& wire : block) {
      int k = 0;
      if (vectorIndexName(wire.getName(), k) && k < n) api.setType(wire, element);
    }
    api.setType(in, type);
    return;
  }
  int count = 0;
  PureValueRef element = shape.base;
  for (const Wire& wire : block) {
    int k = 0;
    if (!vectorIndexName(wire.getName(), k)) continue;
    count = std::max(count, k + 1);
    const PureValueRef wireType = api.getConnectedType(wire);
    if (!wireType.valid()) return;
    if (!element.valid()) {
      element = wireType;
    } else if (!sameType(wireType, element)) {
      element = PureValueRef();
      break;
    }
    api.setType(wire, element);
  }
  api.setType(in, vectorOf(count, element, ctx));
}

// ---------------------------------------------------------------- concatenate

void VecConcatTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  int total = 0;
  PureValueRef common;
  bool complete = true;
  for (const Port& port : block.ports()) {
    int k = 0;
    if (!vectorIndexName(port.getName(), k)) continue;
    const PureValueRef type = api.getConnectedType(port);
    api.setType(port, type);
    const VectorShape shape(type, ctx);
    if (!shape.base.valid()) complete = false;
    if (!common.valid()) {
      common = shape.base;
    } else if (shape.base.valid() && !sameType(shape.base, common)) {
      return;
    }
    total += shape.outerLength();
  }
  if (!common.valid() || !complete) return;
  api.setType(api.getWire(to_pure(A_VCONCAT_WIRE_OUT)), total <= 1 ? common : vectorOf(total, common, ctx));
}

// ---------------------------------------------------------------- split

void VecSplitTypeHandler::inferTypes(TypeInferAPI& api) const {
  const Block& block = api.getBlock();
  Context* ctx = block.getContext();
  const Port* in = api.getPort(to_pure(A_VSPLIT_PORT_IN));
  const PureValueRef type = api.getConnectedType(in);
  api.setType(in, type);
  VectorShape shape(type, ctx);
  if (!shape.base.valid()) return;
  // Without a level the levels become invalid, and every type built from
  // them below is the base itself.
  const int n = shape.levels.removeVector();
  auto typeWith = [&](int length) {
    VectorDecorSpec levels = shape.levels;
    if (length > 1) levels.addVector(length);
    return levels.toValue(shape.base, ctx);
  };

  int count = 0;
  for (const Wire& wire : block) {
    int k = 0;
    if (vectorIndexName(wire.getName(), k)) count = std::max(count, k + 1);
  }

  const TupleValue* layout = dynamic_cast<const TupleValue*>(block[A_VSPLIT_LAYOUT.get(ctx)].get_ptr());
  if (!layout) {
    if (count < 1 || count > n) return;
    const int q = n / count;
    const int r = n % count;
    for (const Wire& wire : block) {
      int k = 0;
      if (!vectorIndexName(wire.getName(), k)) continue;
      api.setType(wire, typeWith(k < r ? q + 1 : q));
    }
    return;
  }
  for (const Wire& wire : block) {
    int k = 0;
    if (!vectorIndexName(wire.getName(), k)) continue;
    const NumberValue* m = dynamic_cast<const NumberValue*>(layout->maybeAt(static_cast<std::size_t>(k)).get_ptr());
    const double length = m ? m->toDouble() : std::nan("");
    // NaN is no length; an infinity, like any length above the int range,
    // gives one element, as do lengths of 1 and below.
    if (std::isnan(length)) continue;
    api.setType(wire, typeWith(length > 1 && length <= INT_MAX ? m->toInt() : 1));
  }
}

// ---------------------------------------------------------------- concatenation unroller

VecConcatUnroller::VecConcatUnroller(Block& block) : mBlock(&block), mPackBlock(nullptr), mPackWire(nullptr) {}
VecConcatUnroller::~VecConcatUnroller() = default;

bool VecConcatUnroller::mandatoryUnrolling() const { return true; }

VectorUnroller::AttachMode VecConcatUnroller::originalWire(Wire&, const VectorDecorSpec&) { return ATTACH_WHOLE; }

VectorUnroller::AttachMode VecConcatUnroller::originalPort(Port& port, const VectorDecorSpec& spec) {
  int i = 0;
  // A number beyond the block's own ports would only grow the tables: such
  // a port is passed over like a port of any other name.
  if (vectorIndexName(port.getName(), i) && static_cast<std::size_t>(i) < mBlock->port_size()) {
    if (mPortLengths.size() < static_cast<std::size_t>(i) + 1) mPortLengths.resize(i + 1, 0);
    mPortLengths[i] = spec.valid() ? (spec.isVector() ? spec.vectorLengthRev(0) : 1) : 0;
  }
  return ATTACH_WHOLE;
}

void VecConcatUnroller::preAttach(const VectorDecorSpec&) {
  const PureValueRef name = mBlock->getName();
  Model& model = mBlock->getModel();
  Context* ctx = model.getContext();
  mPackBlock = newBlockOfType(model, printedName(name, "vp"), A_VPACK_BLOCK);
  mPackWire = Wire::create(*mPackBlock, to_pure(A_VPACK_WIRE_OUT));
  mUnpackBlocks.assign(mPortLengths.size(), nullptr);
  int next = 0;
  for (std::size_t i = 0; i < mPortLengths.size(); ++i) {
    if (mPortLengths[i] < 2) {
      ++next;
      continue;
    }
    Block* unpack = newBlockOfType(model, printedName(name, "vup" + std::to_string(i)), A_VUNPACK_BLOCK);
    mUnpackBlocks[i] = unpack;
    for (int j = 0; j < mPortLengths[i]; ++j) {
      Wire* element = Wire::create(*unpack, PureValueRef(NumberValue::get(j, ctx)));
      connectPort(*mPackBlock, PureValueRef(NumberValue::get(next, ctx)), *element);
      ++next;
    }
  }
}

void VecConcatUnroller::attachWire(Wire&, const VectorDecorSpec&, const std::vector<int>&, MaybePort& target) {
  target.setWire(*mPackWire);
}

void VecConcatUnroller::attachPort(Port& port, const VectorDecorSpec&, const std::vector<int>&, Wire& source) {
  int i = 0;
  if (!vectorIndexName(port.getName(), i) || static_cast<std::size_t>(i) >= mUnpackBlocks.size()) return;
  Context* ctx = mBlock->getContext();
  if (mUnpackBlocks[i]) {
    connectPort(*mUnpackBlocks[i], to_pure(A_VUNPACK_PORT_IN), source);
    return;
  }
  int offset = 0;
  for (int k = 0; k < i; ++k) offset += std::max(1, mPortLengths[k]);
  connectPort(*mPackBlock, PureValueRef(NumberValue::get(offset, ctx)), source);
}

void VecConcatUnroller::postAttach() {
  delete mBlock;
  mBlock = nullptr;
}

// ---------------------------------------------------------------- split unroller

VecSplitUnroller::VecSplitUnroller(Block& block) : mBlock(&block), mUnpackBlock(nullptr) {}
VecSplitUnroller::~VecSplitUnroller() = default;

bool VecSplitUnroller::mandatoryUnrolling() const { return true; }

VectorUnroller::AttachMode VecSplitUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  int i = 0;
  // As for the concatenation's ports: a number beyond the block's own wires
  // is passed over.
  if (vectorIndexName(wire.getName(), i) && static_cast<std::size_t>(i) < mBlock->getWireCount()) {
    if (mWireLengths.size() < static_cast<std::size_t>(i) + 1) mWireLengths.resize(i + 1, 0);
    mWireLengths[i] = spec.valid() ? (spec.isVector() ? spec.vectorLengthRev(0) : 1) : 0;
  }
  return ATTACH_WHOLE;
}

VectorUnroller::AttachMode VecSplitUnroller::originalPort(Port&, const VectorDecorSpec&) { return ATTACH_WHOLE; }

void VecSplitUnroller::preAttach(const VectorDecorSpec&) {
  const PureValueRef name = mBlock->getName();
  Model& model = mBlock->getModel();
  Context* ctx = model.getContext();
  mUnpackBlock = newBlockOfType(model, printedName(name, "vup"), A_VUNPACK_BLOCK);
  mOutputWires.assign(mWireLengths.size(), nullptr);
  int next = 0;
  for (std::size_t i = 0; i < mWireLengths.size(); ++i) {
    if (mWireLengths[i] < 2) {
      mOutputWires[i] = Wire::create(*mUnpackBlock, PureValueRef(NumberValue::get(next++, ctx)));
      continue;
    }
    Block* pack = newBlockOfType(model, printedName(name, "vp" + std::to_string(i)), A_VPACK_BLOCK);
    mOutputWires[i] = Wire::create(*pack, to_pure(A_VPACK_WIRE_OUT));
    for (int j = 0; j < mWireLengths[i]; ++j) {
      Wire* element = Wire::create(*mUnpackBlock, PureValueRef(NumberValue::get(next++, ctx)));
      connectPort(*pack, PureValueRef(NumberValue::get(j, ctx)), *element);
    }
  }
}

void VecSplitUnroller::attachWire(Wire& wire, const VectorDecorSpec&, const std::vector<int>&, MaybePort& target) {
  int i = 0;
  if (!vectorIndexName(wire.getName(), i) || static_cast<std::size_t>(i) >= mOutputWires.size()) return;
  target.setWire(*mOutputWires[i]);
}

void VecSplitUnroller::attachPort(Port& port, const VectorDecorSpec&, const std::vector<int>&, Wire& source) {
  if (port.getName() == A_VSPLIT_PORT_IN) connectPort(*mUnpackBlock, to_pure(A_VUNPACK_PORT_IN), source);
}

void VecSplitUnroller::postAttach() {
  delete mBlock;
  mBlock = nullptr;
}

} // namespace internal
} // namespace vorsk
