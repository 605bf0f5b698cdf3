/*
 * Splits blocks with vector-typed wires or ports into element-wise connections, either through one
 * copy of the block per element or, at model boundaries, through one substitute block with a port
 * or wire per element. BlockUnrollerImpl reads the types, asks its VectorUnroller how to treat
 * each connection, and then runs preAttach, the port attaches, the wire attaches and postAttach in
 * that order. VectorPackManager converts between a vector signal and its element signals. A
 * multi-index lists the innermost vector level first, and flat order lets that first index vary
 * fastest.
 */
#include "vorsk/passes/unrolling/unrollvectorpass.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollpassrun.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

using unrollsupport::PortKeys;
using unrollsupport::portKey;
using unrollsupport::portKeys;

// ================================================================ unroller base

const char* const VectorUnroller::mNameSuffix = "vunroll";

VectorUnroller::VectorUnroller() = default;
VectorUnroller::~VectorUnroller() = default;

const char* VectorUnroller::getSuffix() const { return mNameSuffix; }

bool VectorUnroller::mandatoryUnrolling() const { return false; }

void VectorUnroller::preAttachExtended(const VectorDecorSpec& expandSpec, GlobalTypePass&,
                                       const std::vector<const Block*>&) {
  preAttach(expandSpec);
}

// The indices collapse into one flat number. With lengths (2, 3), indices (1, 2) give 1 + 2 * 2 =
// 5, so a wire named out becomes (out 5) and one named (out valid) becomes (out 5 valid). Without
// vector levels the name stays as it is.
PureValueRef VectorUnroller::unrolledName(PureValueRef name, const VectorDecorSpec& spec,
                                          const std::vector<int>& indices) const {
  if (!spec.isVector()) return name;
  Context* ctx = ContextMgr::get();
  const PureValueRef k = NumberValue::get(spec.elementIndex(indices), ctx);
  return unrollsupport::insertBeforeLast(name, k, ctx);
}

// ================================================================ handler

VectorUnroller* VectorUnrollHandler::createUnroller(Block& block) const { return new DefaultVectorUnroller(block); }

// ================================================================ element-wise unroller

namespace {

const TupleValue* asTuple(const PureValueRef& value) { return dynamic_cast<const TupleValue*>(value.get_ptr()); }

// The tag is followed by the elements themselves, so a tuple of size 2 is a rolled vector of one
// element.
bool isRolledVector(const TupleValue* tuple) {
  return tuple && tuple->size() >= 2 && unrollsupport::isKey(tuple->maybeAt(0), A_VECTOR_ROLL_TAG);
}

bool isVectorType(const TupleValue* tuple) {
  return tuple && tuple->size() == 3 && unrollsupport::isKey(tuple->maybeAt(0), A_TYPE_VECTOR);
}

// How many vector levels a parameter value nests, following the first
// element of rolled values and the element type of type values.
std::size_t vectorNesting(PureValueRef value) {
  // Only the first element of a rolled value is followed, so the depth found stands for its
  // siblings too. A value that is neither rolled nor a vector type, including an invalid one, has
  // depth 0.
  std::size_t depth = 0;
  for (;;) {
    const TupleValue* tuple = asTuple(value);
    if (isRolledVector(tuple))
      value = to_pure(tuple->maybeAt(1));
    else if (isVectorType(tuple))
      value = to_pure(tuple->maybeAt(2));
    else
      return depth;
    ++depth;
  }
}

} // namespace

// Peels vector levels from the outside in, which is why the loop runs down to index 0. A value
// with fewer levels than there are indices uses only the innermost ones: a value nested once, read
// with indices (1, 2), takes its element 1 and ignores the 2. Levels beyond the number of indices
// stay in the result.
PureValueRef DefaultVectorUnroller::elementValue(const PureValueRef& value, const std::vector<int>& indices) {
  const std::size_t levels = std::min(vectorNesting(value), indices.size());
  PureValueRef current = value;
  for (std::size_t k = levels; k-- > 0;) {
    const TupleValue* tuple = asTuple(current);
    if (isRolledVector(tuple)) {
      // The + 1 skips the tag. The clamp makes a short vector repeat its last element: for a
      // one-element value, index 3 gives min(4, 1) = 1, the sole element.
      const std::size_t item = std::min<std::size_t>(static_cast<std::size_t>(indices[k]) + 1, tuple->size() - 1);
      current = to_pure(tuple->maybeAt(item));
    } else if (isVectorType(tuple)) {
      // A vector type has one element type for all positions, so the index plays no part here.
      current = to_pure(tuple->maybeAt(2));
    } else {
      break;
    }
  }
  return current;
}

DefaultVectorUnroller::DefaultVectorUnroller(Block& block) : mBlock(&block) {}

DefaultVectorUnroller::~DefaultVectorUnroller() = default;

VectorUnroller::AttachMode DefaultVectorUnroller::originalWire(Wire&, const VectorDecorSpec&) {
  return ATTACH_EXPAND;
}

VectorUnroller::AttachMode DefaultVectorUnroller::originalPort(Port&, const VectorDecorSpec&) {
  return ATTACH_EXPAND;
}

// Builds one copy of the block per element of the merged shape. The vector assertion holds because
// this unroller answers ATTACH_EXPAND for every wire and port and does not ask for mandatory
// unrolling, so it gets here only when some connection has a vector type that was merged into
// expandSpec.
void DefaultVectorUnroller::preAttach(const VectorDecorSpec& expandSpec) {
  VORSK_ASSERT(mUnrollBlks.empty());
  VORSK_ASSERT(mBlock && expandSpec.isVector());
  Context* ctx = mBlock->getContext();
  Model& model = mBlock->getModel();
  const std::size_t depth = expandSpec.vectorDepth();
  std::vector<int> indices(depth, 0);
  for (;;) {
    // The copy's name is the old name followed by each index, innermost first: block b at indices
    // (1, 2) becomes (b 1 2).
    std::vector<PureValueRef> nameItems{mBlock->getName()};
    for (int i : indices) nameItems.push_back(NumberValue::get(i, ctx));
    Block* element = Block::create(model, PureTupleValue::get(nameItems, ctx));
    mUnrollBlks.push_back(element);
    for (auto it = mBlock->param_begin(); it != mBlock->param_end(); ++it) {
      const auto [key, param] = *it;
      const ValueRefBase<Value> value = param;
      const PureValueRef pure = to_pure(value);
      // Input connections (node values) are copied as they are.
      element->setParam(key, pure.valid() ? ValueRefBase<Value>(elementValue(pure, indices)) : value);
    }
    // Wires keep their names, since attachWire finds the element's wire by the original name.
    // Their parameters are copied whole, without the element selection that the block's parameters
    // go through.
    for (Wire& wire : *mBlock) {
      Wire* copy = Wire::create(*element, wire.getName());
      for (auto it = wire.param_begin(); it != wire.param_end(); ++it) {
        const auto [key, param] = *it;
        copy->setParam(key, ValueRefBase<Value>(param));
      }
    }
    // The first index varies fastest, so the blocks come in flat order.
    std::size_t k = 0;
    // Counts like an odometer: lengths (2, 3) give (0, 0), (1, 0), (0, 1), (1, 1), (0, 2), (1, 2).
    // When the last level wraps too, k reaches depth and the outer loop ends.
    for (; k < depth; ++k) {
      if (++indices[k] < expandSpec.vectorLength(k)) break;
      indices[k] = 0;
    }
    if (k == depth) break;
  }
}

// Depends on preAttach having stored the copies in the order that elementIndex counts, so any
// change to that loop's order must be matched here.
Block& DefaultVectorUnroller::elementBlock(const VectorDecorSpec& spec, const std::vector<int>& indices) const {
  const std::int32_t flat = spec.elementIndex(indices);
  VORSK_ASSERT(flat >= 0 && static_cast<std::size_t>(flat) < mUnrollBlks.size());
  return *mUnrollBlks[static_cast<std::size_t>(flat)];
}

void DefaultVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                       MaybePort& target) {
  Wire* elementWire = elementBlock(spec, indices).getWire(wire.getName());
  VORSK_ASSERT(elementWire != NULL);
  target.setWire(*elementWire);
}

void DefaultVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                       Wire& source) {
  // Setting the parameter under the port's name replaces the connection that preAttach copied from
  // the original block.
  elementBlock(spec, indices).setParam(port.getName(), source);
}

// Must come after all attaches, because the port and wire records of BlockUnrollerImpl refer to
// the old block until then. Clearing the pointer makes a second call do nothing.
void DefaultVectorUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

// ================================================================ boundary unroller

BoundaryVectorUnroller::BoundaryVectorUnroller(Block& block, UnrollMappings* portMappings,
                                               UnrollMappings* wireMappings)
    : mBlock(&block), mPortMappings(portMappings), mWireMappings(wireMappings), mSubstitute(nullptr) {}

BoundaryVectorUnroller::~BoundaryVectorUnroller() = default;

// Called while BlockUnrollerImpl is being constructed, before any substitute exists, so the
// element names are only collected here and preAttach turns them into wires. For a scalar wire
// there are no indices and unrolledName returns the plain name.
VectorUnroller::AttachMode BoundaryVectorUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  const std::int32_t count = spec.elementCount();
  for (std::int32_t k = 0; k < count; ++k)
    mWireNames.push_back(unrolledName(wire.getName(), spec, internal_vector::multiIndexOf(spec, k)));
  return ATTACH_OWN_TYPE;
}

VectorUnroller::AttachMode BoundaryVectorUnroller::originalPort(Port&, const VectorDecorSpec&) {
  return ATTACH_OWN_TYPE;
}

// The wires have to exist before the first attachWire, which looks them up by name and asserts
// that it finds them.
void BoundaryVectorUnroller::preAttach(const VectorDecorSpec&) {
  mSubstitute = createSubstitute(*mBlock);
  for (const PureValueRef& name : mWireNames) Wire::create(*mSubstitute, name);
}

// Composes the path from the outermost level inwards, so the indices are read from the back: (1,
// 2) starts with vector index 2 and then adds 1. An empty list is not allowed, hence the isVector
// tests at the callers.
CompoundDecorIndex BoundaryVectorUnroller::elementPath(const std::vector<int>& indicies) const {
  VORSK_ASSERT(indicies.size() > 0);
  CompoundDecorIndex path;
  for (std::size_t k = indicies.size(); k-- > 0;) {
    const CompoundDecorIndex vectorIndex = CompoundDecorIndex::createVectorIndex(indicies[k]);
    VORSK_ASSERT(vectorIndex.valid());
    path = path.valid() ? path << vectorIndex : vectorIndex;
  }
  return path;
}

void BoundaryVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                        MaybePort& target) {
  const PureValueRef name = unrolledName(wire.getName(), spec, indices);
  // Only vector wires are recorded, as a scalar wire keeps its name. A null table means that the
  // caller wants no mapping for this side. attachPort follows the same rule with its own table.
  if (spec.isVector() && mWireMappings) mWireMappings->addMapping(wire.getName(), elementPath(indices), name);
  Wire* substituteWire = mSubstitute->getWire(name);
  // unrolledName must yield the same names here as in originalWire, or this lookup fails.
  VORSK_ASSERT(substituteWire != NULL);
  target.setWire(*substituteWire);
}

void BoundaryVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                        Wire& source) {
  const PureValueRef name = unrolledName(port.getName(), spec, indices);
  if (spec.isVector() && mPortMappings) mPortMappings->addMapping(port.getName(), elementPath(indices), name);
  mSubstitute->setParam(name, source);
}

// The old block goes only after its consumers and sources have been moved to the substitute.
void BoundaryVectorUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

BoundaryVectorUnrollHandler::BoundaryVectorUnrollHandler() : mPortMappings(nullptr), mWireMappings(nullptr) {}

BoundaryVectorUnrollHandler::~BoundaryVectorUnrollHandler() = default;

// The mapping pointers are taken as they are at this moment, so they have to be set for the block
// before its unroller is created.
VectorUnroller* BoundaryVectorUnrollHandler::createUnroller(Block& block) const {
  return new BoundaryVectorUnroller(block, mPortMappings, mWireMappings);
}

namespace internal_vector {

// Splits a flat index with the innermost length as the lowest digit: for lengths (2, 3), flat
// index 5 gives 5 % 2 = 1 and then 2 % 3 = 2, so (1, 2). A shape without vector levels gives an
// empty list.
std::vector<int> multiIndexOf(const VectorDecorSpec& spec, int flatIndex) {
  std::vector<int> indices;
  for (std::size_t k = 0; k < spec.vectorDepth(); ++k) {
    const int length = spec.vectorLength(k);
    indices.push_back(flatIndex % length);
    flatIndex /= length;
  }
  return indices;
}

// ================================================================ pack manager

VectorPackManager::VectorPackManager(const VectorDecorSpec& unrollSpec, const VectorDecorSpec& underlyingSpec,
                                     Model& model, PureValueRef baseName)
    : mUnrollSpec(unrollSpec), mUnderlyingSpec(underlyingSpec), mCommonSpec(0) {
  // Packing covers only the levels that both shapes share, counted from the innermost. Their
  // lengths must agree. If the unroll shape has lengths (2, 3) and the signal only (2), the packer
  // works on (2) alone.
  const std::size_t common = std::min(unrollSpec.vectorDepth(), underlyingSpec.vectorDepth());
  for (std::size_t k = 0; k < common; ++k) {
    const int unrollLength = unrollSpec.vectorLength(k);
    const int underlyingLength = underlyingSpec.vectorLength(k);
    VORSK_ASSERT(unrollLength == underlyingLength);
    mCommonSpec.addVector(unrollLength);
  }
  mPacker = std::make_unique<SignalPacker>(CompoundTypeInfo::createVectorInfo(mCommonSpec), model,
                                           std::move(baseName));
}

VectorPackManager::~VectorPackManager() = default;

// Keeps the indices of the shared levels and drops the outer ones. With a shared shape of (2),
// indices (1, 0), (1, 1) and (1, 2) all lead to element 1, so elements that differ only in the
// extra levels use the same signal. With no shared level the path is empty and stands for the
// whole signal.
CompoundDecorIndex VectorPackManager::toUnderlyingIndex(const std::vector<int>& indices) const {
  const std::size_t depth = mCommonSpec.vectorDepth();
  if (indices.empty() || depth == 0) return CompoundDecorIndex();
  VORSK_ASSERT(indices.size() >= depth);
  CompoundDecorIndex path = CompoundDecorIndex::createVectorIndex(indices[depth - 1]);
  for (std::size_t k = depth - 1; k-- > 0;) path = path << CompoundDecorIndex::createVectorIndex(indices[k]);
  return path;
}

void VectorPackManager::doUnpack(Wire& source) { mPacker->doUnpack(source); }

Wire* VectorPackManager::getUnpackedWire(const std::vector<int>& indices) const {
  return mPacker->getUnpackedWire(toUnderlyingIndex(indices));
}

void VectorPackManager::doPack(const std::vector<MaybePort>& targets) { mPacker->doPack(targets); }

std::vector<MaybePort> VectorPackManager::getPackedPorts(const std::vector<int>& indices) const {
  return mPacker->getPackedPorts(toUnderlyingIndex(indices));
}

// ================================================================ block procedure

namespace {

// The multi-indices of the shape's elements in flat order, from the leaves of
// its shape (outermost level slowest, so the first entry varies fastest).
std::vector<std::vector<int>> leafIndices(const VectorDecorSpec& spec) {
  const CompoundTypeInfo typeInfo = CompoundTypeInfo::createVectorInfo(spec);
  VORSK_ASSERT(typeInfo.valid());
  std::vector<std::vector<int>> result;
  for (auto it = typeInfo.begin(); it != typeInfo.end(); ++it) {
    const CompoundDecorIndex leafIndex = *it;
    VORSK_ASSERT(leafIndex.valid());
    std::vector<int> outermostFirst;
    const bool hasTopVectorIndices = leafIndex.getTopVectorIndices(outermostFirst);
    VORSK_ASSERT(hasTopVectorIndices);
    result.emplace_back(outermostFirst.rbegin(), outermostFirst.rend());
  }
  return result;
}

} // namespace

BlockUnrollerImpl::BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                                     std::shared_ptr<VectorUnroller> unroller)
    : mBlock(&block), mRefChain(std::move(refChain)), mUnroller(std::move(unroller)), mAnyVector(false),
      mInvalidType(false), mExpandSpec(0) {
  // Wires and ports are classified here without changing the design. An invalid type is logged and
  // remembered instead of stopping the loop, so one construction reports all invalid connections
  // of the block.
  VORSK_ASSERT(mUnroller);
  Context* ctx = block.getContext();
  for (Wire& wire : block) {
    const VectorDecorSpec spec(types.getType(wire, mRefChain), ctx);
    const VectorUnroller::AttachMode mode = mUnroller->originalWire(wire, spec);
    mWires.push_back({&wire, spec, mode});
    // Only connections in expand mode shape the element copies. A vector in another mode still
    // sets mAnyVector, so the block gets unrolled even when mExpandSpec has no vector level.
    if (mode == VectorUnroller::ATTACH_EXPAND) mExpandSpec.mergeVectors(spec);
    if (spec.isVector()) mAnyVector = true;
    if (!spec.valid()) {
      log::error("UNVEC_INVALID_WIRE_TYPE", log::LogParams("wire", wire.value()));
      mInvalidType = true;
    }
  }
  for (Port& port : block.ports()) {
    const VectorDecorSpec spec(types.getType(port, mRefChain), ctx);
    const VectorUnroller::AttachMode mode = mUnroller->originalPort(port, spec);
    mPorts.push_back({MaybePort(port), spec, mode});
    if (mode == VectorUnroller::ATTACH_EXPAND) mExpandSpec.mergeVectors(spec);
    if (spec.isVector()) mAnyVector = true;
    if (!spec.valid()) {
      log::error("UNVEC_INVALID_PORT_TYPE",
                 log::LogParams("port", port.getName()) % log::LogParams("block", block.value()));
      mInvalidType = true;
    }
  }
  if (!mExpandSpec.valid()) {
    log::error("UNVEC_INVALID_EXPAND_TYPE", log::LogParams("block", block.value()));
    mInvalidType = true;
  }
}

// The unroller is asked once and the answer is kept; a negative mMandatory means not asked yet.
bool BlockUnrollerImpl::mandatory() const {
  if (mMandatory < 0) mMandatory = mUnroller->mandatoryUnrolling() ? 1 : 0;
  return mMandatory == 1;
}

bool BlockUnrollerImpl::wantsUnrolling() const { return !mInvalidType && (mAnyVector || mandatory()); }

// Chooses how many attaches a connection gets. ATTACH_WHOLE yields a shape without levels and so
// one attach with no indices; ATTACH_OWN_TYPE follows the connection's own vectors; ATTACH_EXPAND
// follows the merged shape, so even a scalar port of a block expanded to 4 elements is attached 4
// times. ATTACH_NONE has no case, so callers must return before asking.
VectorDecorSpec BlockUnrollerImpl::unrollSpecOf(VectorUnroller::AttachMode mode, const VectorDecorSpec& ownSpec) const {
  VectorDecorSpec unrollSpec;
  switch (mode) {
  case VectorUnroller::ATTACH_WHOLE:
    unrollSpec = VectorDecorSpec(0);
    break;
  case VectorUnroller::ATTACH_OWN_TYPE:
    unrollSpec = ownSpec;
    break;
  case VectorUnroller::ATTACH_EXPAND:
    unrollSpec = mExpandSpec;
    break;
  default:
    VORSK_UNREACHABLE("attach mode outside 0 to 3");
  }
  VORSK_ASSERT(unrollSpec.valid() && ownSpec.valid());
  return unrollSpec;
}

void BlockUnrollerImpl::unroll(GlobalTypePass& types) {
  if (!mAnyVector && !mandatory()) return;
  if (mInvalidType) return;
  mAnyVector = false;

  // The ports that each source wire drives before the unroller builds
  // anything: the unroller's copies may take over the block's connections
  // while it builds, and those still count as its replacements.
  unrollsupport::DrivenPorts driven;
  // Ports that share a source wire share one entry; emplace keeps the first, which holds the same
  // set.
  for (PortInfo& info : mPorts) {
    if (info.mode == VectorUnroller::ATTACH_NONE) continue;
    if (const Port* port = info.port.getPort()) driven.emplace(&port->getWire(), portKeys(port->getWire()));
  }

  mUnroller->preAttachExtended(mExpandSpec, types, mRefChain);
  // Ports go before wires. If a port is fed by one of the block's own wires, its attach can leave
  // new readers on that old wire, and attachWireInfo then finds them among the wire's ports and
  // moves them. In the other order they would still hang on the old wire when postAttach runs.
  for (PortInfo& info : mPorts) attachPortInfo(info, driven);
  for (WireInfo& info : mWires) attachWireInfo(info);
  mUnroller->postAttach();
}

void BlockUnrollerImpl::attachPortInfo(PortInfo& info, const unrollsupport::DrivenPorts& driven) {
  Port* portPtr = info.port.getPort();
  VORSK_ASSERT(portPtr);
  if (info.mode == VectorUnroller::ATTACH_NONE) return;
  const VectorDecorSpec unrollSpec = unrollSpecOf(info.mode, info.spec);
  // The name is copied because attaching may replace the port object. The set below it lives
  // across all elements, so a port is not reported again for a later index.
  const PureValueRef portName = info.port.getName();
  Wire& source = portPtr->getWire();
  PortKeys reported;

  // Reports each port that now stands for the unrolled port once: those the
  // attach connected to the wire, and those the unroller's build connected
  // to it under the port's name.
  auto reportNewPorts = [&](Wire& wire, const PortKeys& before) {
    bool any = false;
    auto built = driven.find(&wire);
    for (Port& port : wire.ports()) {
      const unrollsupport::PortKey key = portKey(port);
      if (reported.count(key)) continue;
      // The two tests cover different moments. If preAttach already connected a copy's port x to
      // this wire, attaching it again adds no new key, so the first test misses it; the second
      // finds it because the port was absent before the build and bears the same name.
      const bool connectedByAttach = before.count(key) == 0;
      const bool connectedByBuild = built != driven.end() && built->second.count(key) == 0 &&
                                    port.getName() == portName;
      if (!connectedByAttach && !connectedByBuild) continue;
      reported.insert(key);
      any = true;
      mUnroller->notifyUnrollPort(*mBlock, portName, port.getBlock(), port.getName());
    }
    return any;
  };

  if (unrollSpec.isVector()) {
    VectorPackManager packManager(unrollSpec, info.spec, mBlock->getModel(), mBlock->getName());
    packManager.doUnpack(source);
    for (const std::vector<int>& indices : leafIndices(unrollSpec)) {
      Wire* unpackedWirePtr = packManager.getUnpackedWire(indices);
      VORSK_ASSERT(unpackedWirePtr != NULL);
      const PortKeys before = portKeys(*unpackedWirePtr);
      // Fetched anew for each element, since an earlier attach may have caused the port to be made
      // again.
      Port* port = info.port.getPort();
      VORSK_ASSERT(port);
      mUnroller->attachPort(*port, unrollSpec, indices, *unpackedWirePtr);
      reportNewPorts(*unpackedWirePtr, before);
    }
    return;
  }

  const PortKeys before = portKeys(source);
  mUnroller->attachPort(*portPtr, unrollSpec, std::vector<int>(), source);
  const bool anyNew = reportNewPorts(source, before);
  bool stillThere = false;
  // When nothing new appeared but the port is still on its wire, the attach kept it in place. The
  // port is then reported as standing for itself, so the unroller still hears of it.
  for (Port& port : source.ports())
    if (before.count(portKey(port)) && port.getBlock().getName() == mBlock->getName() && port.getName() == portName)
      stillThere = true;
  if (!anyNew && stillThere) mUnroller->notifyUnrollPort(*mBlock, portName, *mBlock, portName);
}

void BlockUnrollerImpl::attachWireInfo(WireInfo& info) {
  if (info.mode == VectorUnroller::ATTACH_NONE) return;
  const VectorDecorSpec unrollSpec = unrollSpecOf(info.mode, info.spec);
  Wire& wire = *info.wire;
  const PureValueRef wireName = wire.getName();
  std::vector<MaybePort> targets;
  // The consumers are collected before anything is reconnected, because setting a target's wire
  // changes the list being walked.
  for (Port& port : wire.ports()) targets.emplace_back(port);

  auto attachOne = [&](const std::vector<int>& indices, MaybePort& target) {
    mUnroller->attachWire(wire, unrollSpec, indices, target);
    if (const Port* port = target.getPort()) {
      // After the attach the target reads its new wire, so the replacement is found from the
      // consumer's side. A target that has no port is skipped.
      const Wire& driver = port->getWire();
      mUnroller->notifyUnrollWire(*mBlock, wireName, driver.getBlock(), driver.getName());
    }
  };

  if (unrollSpec.isVector()) {
    VectorPackManager packManager(unrollSpec, info.spec, mBlock->getModel(), mBlock->getName());
    packManager.doPack(targets);
    // Leaves that differ only in levels the wire's own type lacks ask for the same packed ports,
    // as toUnderlyingIndex drops those levels.
    for (const std::vector<int>& indices : leafIndices(unrollSpec))
      for (MaybePort& target : packManager.getPackedPorts(indices)) attachOne(indices, target);
    return;
  }
  for (MaybePort& target : targets) attachOne(std::vector<int>(), target);
}

// ================================================================ width test

PortWidthChecker::PortWidthChecker(Context* ctx)
    : mBlockTypeKey(A_BLOCK_TYPE.get(ctx)), mFoldingKernelTagKey(A_FOLDING_KERNEL_TAG.get(ctx)) {
  // The sets hold raw pointers, and mKeep holds the references behind them, so the pointers stay
  // valid as long as the checker. Types are compared by address, which works because the keys are
  // interned.
  for (const StaticString* type :
       {&A_TYPE_PIN_BLOCK, &A_MODEL_BLOCK, &A_VCONCAT_BLOCK, &A_INPUT_BLOCK, &A_OUTPUT_BLOCK, &A_CHANNEL_IN_BLOCK,
        &A_CHANNEL_OUT_BLOCK, &A_SIGNAL_IN_BLOCK, &A_SIGNAL_OUT_BLOCK, &A_DEMUX_BLOCK, &A_LOOP_BLOCK,
        &A_APACK_BLOCK, &A_AUNPACK_BLOCK}) {
    mKeep.push_back(type->get(ctx));
    mExemptTypes.insert(mKeep.back().get_ptr());
  }
  mKeep.push_back(A_FOR_LOOP_BLOCK.get(ctx));
  mStrictTypes.insert(mKeep.back().get_ptr());
}

// Compares the vector lengths of a block's ports level by level and only logs, without changing
// the block. A folding kernel tag brings even an exempt block type under the check. A block
// without a type is checked by the lenient rule.
void PortWidthChecker::check(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types) const {
  const Value* blockType = block.findParam(mBlockTypeKey.get_ptr());
  const Value* foldingKernelTag = block.findParam(mFoldingKernelTagKey.get_ptr());
  if (!foldingKernelTag && mExemptTypes.count(blockType)) return;
  const bool strict = blockType && mStrictTypes.count(blockType);
  Context* ctx = block.getContext();

  std::vector<std::pair<const Port*, VectorDecorSpec>> specs;
  std::vector<int> maxima;
  for (const Port& port : block.ports()) {
    specs.emplace_back(&port, VectorDecorSpec(types.getType(port, refChain), ctx));
    const VectorDecorSpec& spec = specs.back().second;
    // Missing levels start at 1, the smallest length. A port with fewer levels is compared only on
    // those it has, so a scalar port never conflicts.
    if (maxima.size() < spec.vectorDepth()) maxima.resize(spec.vectorDepth(), 1);
    for (std::size_t i = 0; i < spec.vectorDepth(); ++i) maxima[i] = std::max(maxima[i], spec.vectorLength(i));
  }
  for (const auto& [port, spec] : specs) {
    for (std::size_t i = 0; i < spec.vectorDepth(); ++i) {
      const int length = spec.vectorLength(i);
      if (length == maxima[i]) continue;
      const log::LogParams params =
          log::LogParams("width", maxima[i]) % log::LogParams("block", block.value()) %
          log::LogParams("port", port->getName());
      // Take ports of lengths 4, 1 and 2, where the maximum is 4. The strict rule reports both 1
      // and 2, while the lenient one accepts 1 and reports only 2. The logged width is the
      // maximum, not the port's own length.
      if (strict)
        log::error("UNEQUAL_PORT_VECTOR_WIDTHS", params);
      else if (length != 1)
        log::error("UNEQUAL_PORT_VECTOR_WIDTHS_MIXING", params);
    }
  }
}

} // namespace internal_vector

// ================================================================ passes

VORSK_PASS_DEFINITIONS(UnrollVectorPass)

UnrollVectorPass::UnrollVectorPass() = default;
UnrollVectorPass::~UnrollVectorPass() = default;

void UnrollVectorPass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// Paired with the thaw in after, so the type pass stays frozen between the two calls.
void UnrollVectorPass::before(PassContext& context) { context.getPass<GlobalTypePass>()->freeze(false); }

void UnrollVectorPass::after(PassContext& context) { context.getPass<GlobalTypePass>()->thaw(); }

// Unrolls within one model using the element-wise handler. The empty callback means that this pass
// has nothing to set up on an unroller, and the last one runs the block procedure with the shared
// type pass.
void UnrollVectorPass::apply(ModelPassContext& context) {
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  unrollsupport::unrollModelBlocks<VectorUnrollHandler, internal_vector::BlockUnrollerImpl>(
      context.getModel(), *context.getPass<ModelTreePass>(), *types,
      internal_vector::PortWidthChecker(context.getModel().getContext()),
      [](VectorUnroller&, const std::vector<const Block*>&) {},
      [types](internal_vector::BlockUnrollerImpl& procedure) { procedure.unroll(*types); });
}

VORSK_PASS_DEFINITIONS(UnrollVectorCrossModelPass)

UnrollVectorCrossModelPass::UnrollVectorCrossModelPass() = default;
UnrollVectorCrossModelPass::~UnrollVectorCrossModelPass() = default;

void UnrollVectorCrossModelPass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// Takes the whole design rather than one model, since a boundary change concerns the inside of a
// model as well as the blocks that refer to it. The handler builds substitutes in place of element
// copies, while the block procedure is the same as in the pass above.
void UnrollVectorCrossModelPass::apply(PassContext& context) {
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  unrollsupport::unrollBoundaries<BoundaryVectorUnrollHandler, internal_vector::BlockUnrollerImpl>(
      context, internal_vector::PortWidthChecker(context.getDesign().getContext()),
      [types](internal_vector::BlockUnrollerImpl& procedure) { procedure.unroll(*types); });
}

} // namespace vorsk
