/*
 * Gives unrollers their report forwarding and substitute blocks, and builds the block trees that
 * join a compound signal to its scalar leaves. The packer's entry points pass the whole type to a
 * recursion that creates one block per compound level and descends until an element has no level
 * below it. On the way down the path of element indices grows, and at a leaf it becomes the key
 * under which the wire or port is stored. Lookups read those maps, so they have leaves to return
 * only after the matching build call.
 */
#include "vorsk/passes/unrolling/unroller.h"

#include <map>
#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

// ================================================================ notifiers

namespace {
// One body serves both reports: it takes them and does nothing.
void ignoreReport(const Block&, const PureValueRef&, const Block&, const PureValueRef&) {}

DefaultUnrollerNotifier gDefaultUnrollerNotifier;
} // namespace

void DefaultUnrollerNotifier::unrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                                         PureValueRef newPortName) {
  ignoreReport(oldBlock, oldPortName, newBlock, newPortName);
}

void DefaultUnrollerNotifier::unrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                                         PureValueRef newWireName) {
  ignoreReport(oldBlock, oldWireName, newBlock, newWireName);
}

DefaultUnrollerNotifier* DefaultUnrollerNotifier::instance() { return &gDefaultUnrollerNotifier; }

// ================================================================ unroller base

Unroller::Unroller() : mNotifier(DefaultUnrollerNotifier::instance()) {}

Unroller::~Unroller() = default;

// The pointer is kept, not the object, so the notifier must outlive the last report made through
// this unroller.
void Unroller::setUnrollerNotifier(UnrollerNotifier* notifier) {
  // Reports go through the pointer without a test, so null must be stopped here.
  VORSK_ASSERT(notifier);
  mNotifier = notifier;
}

// Forwards at once to the notifier installed at that moment; one installed later does not receive
// earlier reports.
void Unroller::notifyUnrollPort(const Block& oldBlock, PureValueRef oldPortName, const Block& newBlock,
                                PureValueRef newPortName) {
  mNotifier->unrollPort(oldBlock, std::move(oldPortName), newBlock, std::move(newPortName));
}

void Unroller::notifyUnrollWire(const Block& oldBlock, PureValueRef oldWireName, const Block& newBlock,
                                PureValueRef newWireName) {
  mNotifier->unrollWire(oldBlock, std::move(oldWireName), newBlock, std::move(newWireName));
}

Block* Unroller::createSubstitute(Block& block) const {
  Context* ctx = block.getContext();
  const PureValueRef suffix = StringValue::get(getSuffix(), ctx);
  Block* substitute = Block::create(block.getModel(), PureTupleValue::get(block.getName(), suffix, ctx));
  for (auto it = block.param_begin(); it != block.param_end(); ++it) {
    const auto [key, param] = *it;
    // An ordinary value gives null here and is copied; so is a reference to a node that is not a
    // wire.
    const NodeValue* nodeValue = dynamic_cast<const NodeValue*>(param.get_ptr());
    // Parameters that hold wires are the block's input connections.
    if (nodeValue && dynamic_cast<const Wire*>(nodeValue->getNode())) continue;
    (*substitute)[key] = param;
  }
  return substitute;
}

// ================================================================ signal packer

namespace internal {

// Holds the state and the recursion behind the packer. The two directions share the type, model
// and base name but keep separate results, so unpacking does not disturb what packing recorded.
class SignalPackerImpl {
public:
  SignalPackerImpl(CompoundTypeInfo typeInfo, Model& model, PureValueRef baseName)
      : mTypeInfo(std::move(typeInfo)), mModel(model), mBaseName(std::move(baseName)) {}

  void doUnpackOnType(Wire& wire, const CompoundTypeInfo& subTypeInfo, const CompoundDecorIndex& parent);
  void doPackOnType(const std::vector<MaybePort>& targets, const CompoundTypeInfo& subTypeInfo,
                    const CompoundDecorIndex& parent);

  CompoundTypeInfo mTypeInfo;
  Model& mModel;
  PureValueRef mBaseName;
  // Keyed by the full path from the root and filled only at leaves, so the path of an inner level
  // finds nothing. The wires belong to blocks in the model; the pointers are valid only while
  // those wires exist.
  std::map<CompoundDecorIndex, Wire*> mUnpackedWires;
  std::map<CompoundDecorIndex, MaybePort> mPackedPorts;
  // Recorded on each unpack, but read back only for a scalar signal, where it stands in for the
  // missing tree.
  Wire* mUnpackSource = nullptr;
  std::vector<MaybePort> mPackTargets;

private:
  // The vocabulary of one level kind.
  struct LevelNames {
    const StaticString* blockType;
    const StaticString* singleName;  // the unpack input port or the pack output wire
    const StaticString* realName;    // element names of a complex level, else null
    const StaticString* imagName;
    const char* tag;
  };

  static LevelNames unpackNames(const CompoundTypeInfo& subTypeInfo);
  static LevelNames packNames(const CompoundTypeInfo& subTypeInfo);
  // The names of the elements: numbers, or real then imaginary.
  std::vector<PureValueRef> elementNames(const CompoundTypeInfo& subTypeInfo, const LevelNames& names) const;
  Block* createLevelBlock(const LevelNames& names);
};

SignalPackerImpl::LevelNames SignalPackerImpl::unpackNames(const CompoundTypeInfo& subTypeInfo) {
  if (subTypeInfo.topLevelIsAggregate()) return {&A_AUNPACK_BLOCK, &A_AUNPACK_PORT_IN, nullptr, nullptr, "aup"};
  if (subTypeInfo.topLevelIsVector()) return {&A_VUNPACK_BLOCK, &A_VUNPACK_PORT_IN, nullptr, nullptr, "vup"};
  VORSK_ASSERT(subTypeInfo.topLevelIsComplex());
  // There are only two element names; a third element would get the imaginary name again and
  // collide with the second.
  VORSK_ASSERT(subTypeInfo.size_shallow() <= 2);
  return {&A_CUNPACK_BLOCK, &A_CUNPACK_PORT_IN, &A_CUNPACK_WIRE_REAL, &A_CUNPACK_WIRE_IMAG, "cup"};
}

SignalPackerImpl::LevelNames SignalPackerImpl::packNames(const CompoundTypeInfo& subTypeInfo) {
  if (subTypeInfo.topLevelIsAggregate()) return {&A_APACK_BLOCK, &A_APACK_WIRE_OUT, nullptr, nullptr, "ap"};
  if (subTypeInfo.topLevelIsVector()) return {&A_VPACK_BLOCK, &A_VPACK_WIRE_OUT, nullptr, nullptr, "vp"};
  VORSK_ASSERT(subTypeInfo.topLevelIsComplex());
  VORSK_ASSERT(subTypeInfo.size_shallow() <= 2);
  return {&A_CPACK_BLOCK, &A_CPACK_WIRE_OUT, &A_CPACK_PORT_REAL, &A_CPACK_PORT_IMAG, "cp"};
}

// Names follow the position in the level: a vector of three gives 0, 1, 2, and a complex level of
// two gives the real name, then the imaginary one. Callers rely on this order to pair names with
// elements.
std::vector<PureValueRef> SignalPackerImpl::elementNames(const CompoundTypeInfo& subTypeInfo,
                                                         const LevelNames& names) const {
  Context* ctx = mModel.getContext();
  std::vector<PureValueRef> result;
  for (int i = 0; i < subTypeInfo.size_shallow(); ++i) {
    if (names.realName)
      result.push_back((i == 0 ? names.realName : names.imagName)->get(ctx));
    else
      result.push_back(NumberValue::get(i, ctx));
  }
  return result;
}

Block* SignalPackerImpl::createLevelBlock(const LevelNames& names) {
  Context* ctx = mModel.getContext();
  // Blocks of the same kind in one tree ask for the same name: a vector of three complex elements
  // requests one "vup" and three "cup". The builders therefore work with the returned pointer and
  // do not look blocks up by name.
  Block* block = Block::create(mModel, PureTupleValue::get(mBaseName, StringValue::get(names.tag, ctx), ctx));
  block->setParam(A_BLOCK_TYPE.get(ctx), names.blockType->get(ctx));
  return block;
}

// Connects the wire to a new block's input, then treats each output as the source of the next
// level. A vector of three complex elements yields four blocks and six recorded leaves.
void SignalPackerImpl::doUnpackOnType(Wire& wire, const CompoundTypeInfo& subTypeInfo,
                                      const CompoundDecorIndex& parent) {
  const LevelNames names = unpackNames(subTypeInfo);
  const std::vector<PureValueRef> wireNames = elementNames(subTypeInfo, names);
  Block* block = createLevelBlock(names);
  block->setParam(names.singleName->get(mModel.getContext()), wire);
  // The element wires must exist before the loop below fetches them by name.
  for (const PureValueRef& name : wireNames) Wire::create(*block, name);

  auto it = subTypeInfo.begin_shallow();
  // The counter selects the name and the level below while the iterator supplies the index, so
  // both must advance together.
  for (int i = 0; i < subTypeInfo.size_shallow(); ++i, ++it) {
    VORSK_ASSERT(it != subTypeInfo.end_shallow());
    // At the root the parent is invalid and the path starts with the element's own index; deeper
    // down it extends the parent's path.
    const CompoundDecorIndex index = parent.valid() ? parent << *it : *it;
    Wire* element = block->getWire(wireNames[static_cast<std::size_t>(i)]);
    const CompoundTypeInfo below = subTypeInfo.getLevelBelow(i);
    if (below.valid())
      doUnpackOnType(*element, below, index);
    else
      mUnpackedWires.insert_or_assign(index, element);
  }
}

// Mirrors the unpacking with the data flowing upwards: the block's output drives the targets, and
// its inputs become the targets of the levels below.
void SignalPackerImpl::doPackOnType(const std::vector<MaybePort>& targets, const CompoundTypeInfo& subTypeInfo,
                                    const CompoundDecorIndex& parent) {
  const LevelNames names = packNames(subTypeInfo);
  const std::vector<PureValueRef> portNames = elementNames(subTypeInfo, names);
  Block* block = createLevelBlock(names);
  Wire* out = Wire::create(*block, names.singleName->get(mModel.getContext()));
  // At the root these are the caller's ports; deeper down it is the single input of the block one
  // level up. An empty list still builds the tree, with its root output unread.
  for (MaybePort target : targets) target.setWire(*out);

  auto it = subTypeInfo.begin_shallow();
  for (int i = 0; i < subTypeInfo.size_shallow(); ++i, ++it) {
    VORSK_ASSERT(it != subTypeInfo.end_shallow());
    // This input has no driver yet. The recursive call connects it to the output of the level
    // below; a leaf input stays open until the caller fetches it and sets a wire.
    const MaybePort input(*block, portNames[static_cast<std::size_t>(i)]);
    const CompoundDecorIndex index = parent.valid() ? parent << *it : *it;
    const CompoundTypeInfo below = subTypeInfo.getLevelBelow(i);
    if (below.valid())
      doPackOnType({input}, below, index);
    else
      mPackedPorts.insert_or_assign(index, input);
  }
}

} // namespace internal

SignalPacker::SignalPacker(CompoundTypeInfo typeInfo, Model& model, PureValueRef baseName)
    : mImpl(std::make_unique<internal::SignalPackerImpl>(std::move(typeInfo), model, std::move(baseName))) {}

// Defined here because destroying the implementation needs its complete type, which the header
// only declares.
SignalPacker::~SignalPacker() = default;

void SignalPacker::doUnpack(Wire& wire) {
  // Only the records are dropped. Blocks from an earlier call remain in the model, so a second
  // call adds another tree.
  mImpl->mUnpackedWires.clear();
  mImpl->mUnpackSource = &wire;
  if (mImpl->mTypeInfo.valid()) mImpl->doUnpackOnType(wire, mImpl->mTypeInfo, CompoundDecorIndex());
}

Wire* SignalPacker::getUnpackedWire(CompoundDecorIndex index) const {
  // A scalar signal has no leaves, so the index is ignored; the result is null until a wire has
  // been given.
  if (!mImpl->mTypeInfo.valid()) return mImpl->mUnpackSource;
  auto it = mImpl->mUnpackedWires.find(index);
  return it == mImpl->mUnpackedWires.end() ? nullptr : it->second;
}

void SignalPacker::doPack(const std::vector<MaybePort>& targets) {
  mImpl->mPackedPorts.clear();
  // Kept as a copy so that a scalar signal can hand the targets back later; in that case nothing
  // is connected here and the caller must drive them.
  mImpl->mPackTargets = targets;
  if (mImpl->mTypeInfo.valid()) mImpl->doPackOnType(mImpl->mPackTargets, mImpl->mTypeInfo, CompoundDecorIndex());
}

std::vector<MaybePort> SignalPacker::getPackedPorts(CompoundDecorIndex index) const {
  // This is the one case that can return several ports, since no pack block gathers the targets
  // behind one output.
  if (!mImpl->mTypeInfo.valid()) return mImpl->mPackTargets;
  auto it = mImpl->mPackedPorts.find(index);
  if (it == mImpl->mPackedPorts.end()) return {};
  return {it->second};
}

} // namespace vorsk
