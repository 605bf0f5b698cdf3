/*
 * Infers types for the ports and wires of blocks, separately per model instance. A query finds or
 * builds the link for its chain of model blocks, and a worklist of links then runs: a step copies
 * types from the referencing block into the model's input and output blocks, runs the handlers of
 * queued blocks, and copies types back out. A block's record holds its own types, while a wire's
 * net type sits in the record of the block that drives it. Setting an own type passes it to the
 * net and queues the neighbours. Between freeze and thaw, model changes wait until thaw, and
 * tracked block changes are worked in at later queries.
 */
#include "vorsk/passes/types/typeinferpass.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

// ---------------------------------------------------------------- name enumerators

NameEnumeratorSrc::NameEnumeratorSrc() = default;
NameEnumeratorSrc::~NameEnumeratorSrc() = default;

// Takes a share in a source that has to come from new, because the last enumerator to let go
// deletes it.
NameEnumerator::NameEnumerator(NameEnumeratorSrc* source) : mSource(source) {
  VORSK_ASSERT(mSource);
  ++mSource->mShareCount;
}

// Copies share the source and therefore its position; only the current name is their own. With
// names a, b, c, if the original has read a and the copy then reads b, the original's next name is
// c.
NameEnumerator::NameEnumerator(const NameEnumerator& other) : mSource(other.mSource), mCurrent(other.mCurrent) {
  ++mSource->mShareCount;
}

// The new share is taken before the old one is released. When both already use the same source,
// self-assignment included, the count stays as it is and only the current name is copied.
NameEnumerator& NameEnumerator::operator=(const NameEnumerator& other) {
  if (other.mSource != mSource) {
    ++other.mSource->mShareCount;
    release();
    mSource = other.mSource;
  }
  mCurrent = other.mCurrent;
  return *this;
}

NameEnumerator::~NameEnumerator() { release(); }

void NameEnumerator::release() {
  if (mSource && --mSource->mShareCount == 0) delete mSource;
  mSource = nullptr;
}

// An invalid name from the source marks the end, so this has to be called once before the first
// name can be read, and false means that there is no current name.
bool NameEnumerator::next() {
  mCurrent = mSource->next();
  return mCurrent.valid();
}

namespace internal {

// Keeps iterators into the block, so the block has to outlive the enumeration.
PortsEnumeratorSrc::PortsEnumeratorSrc(const Block& block) : mIt(block.port_begin()), mEnd(block.port_end()) {}

PureValueRef PortsEnumeratorSrc::next() {
  if (mIt == mEnd) return PureValueRef();
  return (mIt++)->getName();
}

WiresEnumeratorSrc::WiresEnumeratorSrc(const Block& block) : mIt(block.begin()), mEnd(block.end()) {}

PureValueRef WiresEnumeratorSrc::next() {
  if (mIt == mEnd) return PureValueRef();
  return (mIt++)->getName();
}

} // namespace internal

// ---------------------------------------------------------------- views

TypeInferAPI2::TypeInferAPI2(InferenceMode mode) : mInferenceMode(mode) {}
TypeInferAPI2::TypeInferAPI2(const TypeInferAPI2& other) = default;
TypeInferAPI2& TypeInferAPI2::operator=(const TypeInferAPI2& other) = default;
TypeInferAPI2::~TypeInferAPI2() = default;

// The view given to old-style handlers. It holds a reference to the block's record and no state of
// its own, so whatever a handler sets or asks for lands in that record.
TypeInferAPI::TypeInferAPI(internal::BlockTypeInfo& info) : mInfo(info) {}

const Block& TypeInferAPI::getBlock() const { return *mInfo.mBlock; }

const Wire* TypeInferAPI::getWire(const PureValueRef& name) const { return mInfo.mBlock->getWire(name); }

const Port* TypeInferAPI::getPort(const PureValueRef& name) const { return mInfo.mBlock->getPort(name); }

ValueRefBase<const Value> TypeInferAPI::getParam(const PureValueRef& key) const { return mInfo.getParam(key); }

// The record looks ports up by name alone. The assertion stops a port of another block from being
// taken for a port of the same name here.
void TypeInferAPI::setType(const Port& port, const PureValueRef& type) {
  VORSK_ASSERT(mInfo.mBlock == &port.getBlock());
  mInfo.setPortType(port.getName(), type);
}

// A null port is ignored, so a handler can pass the result of getPort for a port that the block
// may not have.
void TypeInferAPI::setType(const Port* port, const PureValueRef& type) {
  if (port) setType(*port, type);
}

void TypeInferAPI::setType(const Wire& wire, const PureValueRef& type) {
  VORSK_ASSERT(mInfo.mBlock == &wire.getBlock());
  mInfo.setWireType(wire.getName(), type);
}

void TypeInferAPI::setType(const Wire* wire, const PureValueRef& type) {
  if (wire) setType(*wire, type);
}

// Asking is not neutral: getPortType turns a net type it finds into the port's own type, which
// then counts as a change of the block.
PureValueRef TypeInferAPI::getConnectedType(const Port& port) {
  VORSK_ASSERT(mInfo.mBlock == &port.getBlock());
  return mInfo.getPortType(port.getName());
}

PureValueRef TypeInferAPI::getConnectedType(const Port* port) {
  return port ? getConnectedType(*port) : PureValueRef();
}

PureValueRef TypeInferAPI::getConnectedType(const Wire& wire) {
  VORSK_ASSERT(mInfo.mBlock == &wire.getBlock());
  return mInfo.getWireType(wire.getName());
}

PureValueRef TypeInferAPI::getConnectedType(const Wire* wire) {
  return wire ? getConnectedType(*wire) : PureValueRef();
}

namespace internal {

namespace {

// An invalid value is printed as a marker, since toString cannot be called through an empty
// reference.
log::LogParams typeParam(const std::string& key, const PureValueRef& value) {
  return log::LogParams(key, value.valid() ? value->toString() : std::string("*INVALID*"));
}

// Sets a record's stamp for the duration of one call.
class StampScope {
public:
  // The stamp goes back to STAMP_NONE and not to its former value, so two scopes on the same
  // record must not be nested.
  StampScope(BlockTypeInfo& info, int stamp) : mInfo(info) { mInfo.mStamp = stamp; }
  ~StampScope() { mInfo.mStamp = BlockTypeInfo::STAMP_NONE; }
  StampScope(const StampScope&) = delete;
  StampScope& operator=(const StampScope&) = delete;

private:
  BlockTypeInfo& mInfo;
};

} // namespace

// ---------------------------------------------------------------- block records

BlockTypeInfo::BlockTypeInfo(const Block& block, ModelTypeInfo& view)
    : TypeInferAPI2(GLOBAL_INFERENCE),
      mBlock(&block),
      mView(&view),
      mPortsWithoutNetType(static_cast<int>(block.port_size())),
      mPortsWithoutOwnType(static_cast<int>(block.port_size())),
      mWiresWithoutNetType(static_cast<int>(block.getWireCount())),
      mWiresWithoutOwnType(static_cast<int>(block.getWireCount())) {}

BlockTypeInfo::~BlockTypeInfo() = default;

ValueRefBase<const Value> BlockTypeInfo::getParam(const PureValueRef& key) const { return mBlock->getParam(key); }

ValueRefBase<const Value> BlockTypeInfo::getModelParam(const PureValueRef& key) const {
  return mBlock->getModel().getParam(key);
}

// The enumerator becomes the owner of the new source.
NameEnumerator BlockTypeInfo::getPortNames() const { return NameEnumerator(new PortsEnumeratorSrc(*mBlock)); }

NameEnumerator BlockTypeInfo::getWireNames() const { return NameEnumerator(new WiresEnumeratorSrc(*mBlock)); }

// Reads without binding, in contrast to getPortType: a port that has only a net type gives an
// invalid result here.
PureValueRef BlockTypeInfo::ownPortType(const PureValueRef& name) const {
  if (!name.valid()) return PureValueRef();
  auto it = mPortMap.find(name);
  return it == mPortMap.end() ? PureValueRef() : it->second.ownType;
}

PureValueRef BlockTypeInfo::ownWireType(const PureValueRef& name) const {
  if (!name.valid()) return PureValueRef();
  auto it = mWireMap.find(name);
  return it == mWireMap.end() ? PureValueRef() : it->second.ownType;
}

// Answers only for wires that this block drives. To learn the net type at a port, ask the record
// of the block that owns the port's wire.
PureValueRef BlockTypeInfo::netType(const PureValueRef& wireName) const {
  if (!wireName.valid()) return PureValueRef();
  auto it = mWireMap.find(wireName);
  return it == mWireMap.end() ? PureValueRef() : it->second.netType;
}

// Gives 0 when the port has no own type, even if an entry for its name exists.
int BlockTypeInfo::portStamp(const PureValueRef& name) const {
  auto it = name.valid() ? mPortMap.find(name) : mPortMap.end();
  return it == mPortMap.end() || !it->second.ownType.valid() ? 0 : it->second.stamp;
}

int BlockTypeInfo::wireStamp(const PureValueRef& name) const {
  auto it = name.valid() ? mWireMap.find(name) : mWireMap.end();
  return it == mWireMap.end() || !it->second.ownType.valid() ? 0 : it->second.stamp;
}

// Each entry keeps the types it has already complained about, so a handler that runs many times
// with the same conflicting type causes one warning per such type.
void BlockTypeInfo::conflict(const char* messageId, const char* what, const PureValueRef& name,
                             const PureValueRef& oldType, std::vector<PureValueRef>& logged,
                             const PureValueRef& newType) const {
  if (std::find(logged.begin(), logged.end(), newType) != logged.end()) return;
  logged.push_back(newType);
  log::warn(messageId, log::LogParams("block", mBlock->value()) % typeParam(what, name) %
                           typeParam("oldType", oldType) % typeParam("newType", newType));
}

// Prefers the own type and otherwise takes the net type from the driver's record. A driver without
// a record yet simply means that no type is known.
PureValueRef BlockTypeInfo::getPortType(const PureValueRef& name) {
  if (!name.valid()) return PureValueRef();
  auto it = mPortMap.find(name);
  if (it != mPortMap.end() && it->second.ownType.valid()) return it->second.ownType;
  const Port* port = mBlock->getPort(name);
  if (!port) return PureValueRef();
  const Wire& wire = port->getWire();
  const BlockTypeInfo* driver = mView->find(&wire.getBlock());
  PureValueRef net = driver ? driver->netType(wire.getName()) : PureValueRef();
  if (!net.valid()) return PureValueRef();
  // The answer binds: the net type becomes the port's own type.
  PortEntry& entry = mPortMap[name];
  // The own-type count rises although the handler only asked. infer therefore reports a change,
  // which lets model and boundary blocks pass the type on to linked views.
  entry.ownType = net;
  entry.stamp = mStamp;
  ++mOwnTypesSet;
  --mPortsWithoutOwnType;
  return net;
}

// The wire belongs to this block, so its net type is in the same entry and no driver has to be
// looked up. Without a net type the result is the own type, which is then invalid.
PureValueRef BlockTypeInfo::getWireType(const PureValueRef& name) {
  if (!name.valid()) return PureValueRef();
  auto it = mWireMap.find(name);
  if (it == mWireMap.end()) return PureValueRef();
  WireEntry& entry = it->second;
  // Covers two cases with one return: an own type that is already bound, and an entry where
  // neither type is known, for which ownType is invalid.
  if (entry.ownType.valid() || !entry.netType.valid()) return entry.ownType;
  entry.ownType = entry.netType;
  entry.stamp = mStamp;
  ++mOwnTypesSet;
  --mWiresWithoutOwnType;
  return entry.ownType;
}

// The first type wins. A later, different type is logged and dropped, and an equal one is ignored;
// in both cases false tells the caller not to touch counters or neighbours. If a port holds T and
// then receives U, it stays T with one warning.
template <class Entry>
bool BlockTypeInfo::claimOwnType(Entry& entry, const char* messageId, const char* what, const PureValueRef& name,
                                 const PureValueRef& type) {
  if (entry.ownType.valid()) {
    if (entry.ownType != type) conflict(messageId, what, name, entry.ownType, entry.loggedConflicts, type);
    return false;
  }
  entry.ownType = type;
  entry.stamp = mStamp;
  ++mOwnTypesSet;
  return true;
}

// An invalid type is ignored, so callers can hand over entries that have no type yet.
void BlockTypeInfo::setPortType(const PureValueRef& name, const PureValueRef& type) {
  if (!type.valid() || !name.valid()) return;
  if (!claimOwnType(mPortMap[name], "MODIFYING_PORT_TYPE", "port", name, type)) return;
  const Port* port = mBlock->getPort(name);
  // The entry for a name without a port keeps its type, but the counter covers real ports only,
  // and there is no net to spread the type to.
  if (!port) return;
  --mPortsWithoutOwnType;
  mView->setNetType(port->getWire(), type, port);
}

// The counterpart of setPortType for a wire this block drives. The null port passed on tells
// setNetType that the driver itself is the origin, so the driver is not queued for it.
void BlockTypeInfo::setWireType(const PureValueRef& name, const PureValueRef& type) {
  if (!type.valid() || !name.valid()) return;
  if (!claimOwnType(mWireMap[name], "MODIFYING_WIRE_TYPE", "wire", name, type)) return;
  const Wire* wire = mBlock->getWire(name);
  if (!wire) return;
  --mWiresWithoutOwnType;
  mView->setNetType(*wire, type, nullptr);
}

// ---------------------------------------------------------------- model views

ModelTypeInfo::ModelTypeInfo(const Model& model, GlobalTypeImpl& impl)
    : mModel(&model), mImpl(&impl), mQueue(model) {}

ModelTypeInfo::~ModelTypeInfo() = default;

// May return null; use it where a block without a record is an ordinary case, and require where a
// record must exist.
BlockTypeInfo* ModelTypeInfo::find(const Block* block) const {
  auto it = mBlockMap.find(block);
  return it == mBlockMap.end() ? nullptr : it->second.get();
}

BlockTypeInfo& ModelTypeInfo::require(const Block* block) const {
  auto it = mBlockMap.find(block);
  VORSK_ASSERT(mBlockMap.end() != it);
  return *it->second;
}

// A new record marks its block, so that a later change of the block reaches
// the pass.
BlockTypeInfo& ModelTypeInfo::getOrCreate(const Block& block) {
  // The constructor of a new record assumes that no net has a type. If neighbours already hold
  // types, rebuildCounters has to correct the counters before they decide which handlers run.
  auto it = mBlockMap.find(&block);
  if (it != mBlockMap.end()) return *it->second;
  block.process(Node::PF_NODE);
  auto inserted = mBlockMap.emplace(&block, std::make_unique<BlockTypeInfo>(block, *this));
  return *inserted.first->second;
}

void ModelTypeInfo::queue(const Block& block) { mQueue.push(block); }

// Called when a block has just taken an own type. Example: wire w of A feeds B and C, and B's port
// takes T. The net type becomes T, the missing counts of A, B and C each drop by one, and A and C
// are queued, but not B for this port.
void ModelTypeInfo::setNetType(const Wire& wire, const PureValueRef& type, const Port* fromPort) {
  BlockTypeInfo& driver = getOrCreate(wire.getBlock());
  BlockTypeInfo::WireEntry& entry = driver.mWireMap[wire.getName()];
  // A net gets its type once. Later calls leave type and counters alone, as lowering them twice
  // would make them reach zero too early, but they still queue the neighbours.
  if (!entry.netType.valid()) {
    entry.netType = type;
    --driver.mWiresWithoutNetType;
    for (const Port& port : wire.ports()) --getOrCreate(port.getBlock()).mPortsWithoutNetType;
  }
  // With a port as the origin the driver has something to learn; with a null port the driver set
  // the type itself.
  if (fromPort) queue(wire.getBlock());
  for (const Port& port : wire.ports())
    if (&port != fromPort) queue(port.getBlock());
}

// The mark holds the number of the query that set it, so raising the epoch makes all marks stale
// without clearing any map.
bool ModelTypeInfo::isInitialised(const Block* block) const {
  auto it = mInitialised.find(block);
  return it != mInitialised.end() && it->second == mImpl->queryEpoch();
}

// Keeps order of first insertion and drops duplicates, because fixedPoint queues children in this
// order.
void ModelTypeInfo::addChangedRef(const Block* block) {
  if (std::find(mChangedRefs.begin(), mChangedRefs.end(), block) == mChangedRefs.end())
    mChangedRefs.push_back(block);
}

// Throws the record away and remembers the block for the next run. State 1 means changed and still
// to be queued, 0 already queued, and -1 dying. A block changed twice stays once in mDirty, with
// the latest state.
void ModelTypeInfo::noteChanged(const Block& block) {
  mBlockMap.erase(&block);
  auto state = mState.find(&block);
  if (state == mState.end()) {
    mDirty.push_back(&block);
    state = mState.emplace(&block, 0).first;
  }
  state->second = block.dying() ? -1 : 1;
}

// Removes the block's address from the maps and lists kept here, so that a later run does not read
// it.
void ModelTypeInfo::dropBlock(const Block* block) {
  mBlockMap.erase(block);
  mInitialised.erase(block);
  if (mState.erase(block) != 0) mDirty.erase(std::remove(mDirty.begin(), mDirty.end(), block), mDirty.end());
  mChangedRefs.erase(std::remove(mChangedRefs.begin(), mChangedRefs.end(), block), mChangedRefs.end());
}

// Runs the view until its queue is empty and tells what gained own types: 1 for any block, 2 for a
// model block, 4 for an input or output block. If one model block and one input block changed, the
// result is 7.
int ModelTypeInfo::run() {
  for (auto it = mDirty.begin(); it != mDirty.end();) {
    auto state = mState.find(*it);
    if (state->second == 1) {
      queue(**it);
      state->second = 0;
    } else if (state->second == -1) {
      // A dying block is only taken off the lists. Its address serves as a key and is not
      // followed.
      mState.erase(state);
      it = mDirty.erase(it);
      continue;
    }
    ++it;
  }
  mModel->process(Node::PF_NODE | Node::PF_SUBTREE);

  const GlobalTypeImpl::Keys& keys = mImpl->keys();
  int flags = 0;
  // Handlers queue further blocks through setNetType while this loop runs, so one call carries a
  // type along a whole path of blocks.
  while (mQueue.next()) {
    const Block& block = mQueue.block();
    BlockTypeInfo& info = getOrCreate(block);
    if (!infer(info, mState.count(&block) != 0)) continue;
    const Value* type = block.findParam(keys.blockType);
    if (type && type == keys.modelBlock) {
      flags |= 1 | 2;
      addChangedRef(&block);
    } else if (type && (type == keys.inputBlock || type == keys.outputBlock)) {
      flags |= 1 | 4;
    } else {
      flags |= 1;
    }
  }

  for (auto it = mDirty.begin(); it != mDirty.end();) {
    // An entry leaves the dirty list only once its block has a record again; without one it stays
    // for a later run.
    if (mBlockMap.count(*it) == 0) {
      ++it;
      continue;
    }
    (*it)->process(Node::PF_NODE);
    mState.erase(*it);
    it = mDirty.erase(it);
  }
  return flags;
}

// The counters of a changed block are brought up to date whatever its
// handler kind: the wires of an old-style block feed the counters of the
// blocks they drive just as those of a newer one do.
bool ModelTypeInfo::infer(BlockTypeInfo& info, bool changed) {
  // Own types are not taken out of a living record here, so comparing the two counts is enough to
  // see whether this call added one.
  const int before = info.mOwnTypesSet;
  const Block& block = *info.mBlock;
  if (changed && !isInitialised(&block)) rebuildCounters(info, true);
  if (const TypeInferHandler2* handler = block.getHandler<TypeInferHandler2>()) {
    // Static inference is for records without own types. An input block that already received a
    // type from the referencing block skips it.
    if (info.mOwnTypesSet == 0) {
      StampScope stamp(info, BlockTypeInfo::STAMP_STATIC);
      handler->inferStatic(info);
    }
    // Forward inference waits until the nets of all ports have types, which also holds for a block
    // without ports. With two ports and one typed net the counter is 1 and the handler is not
    // called yet.
    if (info.mPortsWithoutNetType == 0) {
      StampScope stamp(info, BlockTypeInfo::STAMP_FORWARD);
      handler->inferForward(info);
    }
    // Tested after the forward call on purpose: types that call has just given to the wires can
    // bring this counter to zero, so both directions may run in one visit.
    if (info.mWiresWithoutNetType == 0) {
      StampScope stamp(info, BlockTypeInfo::STAMP_BACKWARD);
      handler->inferBackward(info);
    }
  } else if (const TypeInferHandler* oldStyle = block.getHandler<TypeInferHandler>()) {
    StampScope stamp(info, BlockTypeInfo::STAMP_OLD_STYLE);
    TypeInferAPI api(info);
    oldStyle->inferTypes(api);
  }
  return before != info.mOwnTypesSet;
}

// Counts untyped nets afresh instead of adjusting old numbers. With wires, it also recovers net
// types that were lost with the changed block's old record, from own types that consumers still
// hold.
void ModelTypeInfo::rebuildCounters(BlockTypeInfo& info, bool withWires) {
  const Block& block = *info.mBlock;
  int without = 0;
  for (const Port& port : block.ports()) {
    const Wire& wire = port.getWire();
    const BlockTypeInfo* driver = find(&wire.getBlock());
    if (!driver || !driver->netType(wire.getName()).valid()) ++without;
  }
  info.mPortsWithoutNetType = without;
  mInitialised[&block] = mImpl->queryEpoch();
  if (!withWires) return;

  for (const Wire& wire : block) {
    PureValueRef found;
    const Port* foundAt = nullptr;
    for (const Port& port : wire.ports()) {
      BlockTypeInfo* consumer = find(&port.getBlock());
      if (!consumer) continue;
      // Consumers are recounted without their own wires, which keeps this from running on through
      // the whole model.
      if (!isInitialised(&port.getBlock())) rebuildCounters(*consumer, false);
      // The loop goes on after a type is found, because setNetType lowers the counter of each
      // consumer afterwards. A consumer whose old count was already 0 would go to -1 if it were
      // not recounted first, to 1, and then lowered to 0.
      if (found.valid()) continue;
      PureValueRef type = consumer->ownPortType(port.getName());
      if (!type.valid()) type = info.netType(wire.getName());
      if (type.valid()) {
        found = type;
        foundAt = &port;
      }
    }
    if (foundAt) setNetType(wire, found, foundAt);
  }
}

// ---------------------------------------------------------------- links

ModelTypeLink::ModelTypeLink(const Model& model, const Block* refBlock, ModelTypeLink* parent, GlobalTypeImpl& impl)
    : mParent(parent), mRefBlock(refBlock), mInfo(model, impl), mModelValue(model.value()) {}

ModelTypeLink::~ModelTypeLink() = default;

// ---------------------------------------------------------------- the pass's state

GlobalTypeImpl::GlobalTypeImpl() = default;

GlobalTypeImpl::~GlobalTypeImpl() = default;

// The raw pointers in mKeys are taken from mKeyValues, so the order of that list has to match the
// indexes below. Block parameters are compared with these pointers, hence the refill for another
// context.
void GlobalTypeImpl::useContext(Context* ctx) {
  if (ctx == mKeysContext) return;
  mKeysContext = ctx;
  mKeyValues = {A_BLOCK_TYPE.get(ctx), A_INPUT_BLOCK.get(ctx), A_OUTPUT_BLOCK.get(ctx), A_MODEL_BLOCK.get(ctx),
                A_MODEL_NODE.get(ctx)};
  mKeys.blockType = mKeyValues[0].get_ptr();
  mKeys.inputBlock = mKeyValues[1].get_ptr();
  mKeys.outputBlock = mKeyValues[2].get_ptr();
  mKeys.modelBlock = mKeyValues[3].get_ptr();
  mKeys.modelNode = mKeyValues[4].get_ptr();
}

// Null when the parameter is absent, is not a node value, or names a node that is not a model.
const Model* GlobalTypeImpl::referredModel(const Block& block) const {
  const NodeValue* reference = dynamic_cast<const NodeValue*>(block.findParam(mKeys.modelNode));
  return reference ? dynamic_cast<const Model*>(reference->getNode()) : nullptr;
}

void GlobalTypeImpl::registerLink(ModelTypeLink& link) { mLinksOfModel[link.mInfo.mModel].push_back(&link); }

// The view of a model seen without a referencing block. A new one is brought to its fixed point
// before it is returned, so child links for its model blocks exist when a caller walks on.
ModelTypeLink& GlobalTypeImpl::rootLink(const Model& model) {
  auto found = mRootIndex.find(&model);
  if (found != mRootIndex.end()) return *found->second;
  mRoots.push_back(std::make_unique<ModelTypeLink>(model, nullptr, nullptr, *this));
  ModelTypeLink& link = *mRoots.back();
  mRootIndex.emplace(&model, &link);
  registerLink(link);
  fixedPoint(link);
  return link;
}

// Returns whether a child was made. The walk outwards also finds indirect recursion: if Top uses
// Sub and Sub uses Top, the block in Sub is refused when the walk reaches the link of Top.
bool GlobalTypeImpl::addChildLink(ModelTypeLink& link, const Block& modelBlock) {
  const Model* referred = referredModel(modelBlock);
  if (!referred || link.mChainMap.count(&modelBlock)) return false;
  for (const ModelTypeLink* outer = &link; outer; outer = outer->mParent) {
    if (outer->mInfo.mModel != referred) continue;
    // A model that instantiates itself would make child views without end.
    if (mReportedRecursions.insert(&modelBlock).second) util::reportRecursiveModelReference(modelBlock, *referred);
    return false;
  }
  link.mChildren.push_back(std::make_unique<ModelTypeLink>(*referred, &modelBlock, &link, *this));
  ModelTypeLink& child = *link.mChildren.back();
  link.mChainMap.emplace(&modelBlock, &child);
  registerLink(child);
  // Noted as changed so that fixedPoint queues the new child even if the model block gained no
  // type.
  link.mInfo.addChangedRef(&modelBlock);
  return true;
}

// Takes the whole subtree out of the raw pointer tables. It has to run before the links are
// destroyed.
void GlobalTypeImpl::forgetLinks(ModelTypeLink& link) {
  for (auto& child : link.mChildren) forgetLinks(*child);
  std::vector<ModelTypeLink*>& links = mLinksOfModel[link.mInfo.mModel];
  links.erase(std::remove(links.begin(), links.end(), &link), links.end());
  auto cached = mViewCache.find(link.mInfo.mModel);
  if (cached != mViewCache.end() && cached->second == &link) mViewCache.erase(cached);
}

void GlobalTypeImpl::removeChildLink(ModelTypeLink& link, const Block* modelBlock) {
  auto it = link.mChainMap.find(modelBlock);
  if (it == link.mChainMap.end()) return;
  ModelTypeLink* child = it->second;
  link.mChainMap.erase(it);
  forgetLinks(*child);
  link.mChildren.erase(std::find_if(link.mChildren.begin(), link.mChildren.end(),
                                    [child](const std::unique_ptr<ModelTypeLink>& c) { return c.get() == child; }));
}

void GlobalTypeImpl::discardViews() {
  mViewCache.clear();
  mPendingModels.clear();
  mLinksOfModel.clear();
  mRootIndex.clear();
  mRoots.clear();
  mReportedRecursions.clear();
}

// Links are queued first in first out, each at most once at a time; children
// are queued in the order their links were made, so that conflicting types
// resolve the same way in every run.
void GlobalTypeImpl::fixedPoint(ModelTypeLink& start) {
  // A link still in a queue will be stepped anyway, so there is nothing to start.
  if (start.mQueued) return;
  std::deque<ModelTypeLink*> queued;
  auto enqueue = [&queued](ModelTypeLink* link) {
    if (link->mQueued) return;
    link->mQueued = true;
    queued.push_back(link);
  };
  enqueue(&start);
  while (!queued.empty()) {
    ModelTypeLink* link = queued.front();
    queued.pop_front();
    // Cleared before the step, so that neighbours stepped later can queue this link again.
    link->mQueued = false;
    if (!link->modelAlive()) continue;
    const int flags = step(*link);
    // Boundary types may have reached the referencing block, so the parent has to run again. Bit 8
    // wakes all children, and bit 2 alone only those whose model blocks changed.
    if (link->mParent && (flags & 4)) enqueue(link->mParent);
    if (flags & 8) {
      for (auto& child : link->mChildren) enqueue(child.get());
    } else if (flags & 2) {
      for (const Block* block : link->mInfo.mChangedRefs) {
        auto child = link->mChainMap.find(block);
        if (child != link->mChainMap.end()) enqueue(child->second);
      }
    }
  }
}

// One round for one link: find boundary blocks and children, bring types in, run the view, send
// types out. The result uses the bits of ModelTypeInfo::run plus 8 for all children.
int GlobalTypeImpl::step(ModelTypeLink& link) {
  ModelTypeInfo& view = link.mInfo;
  view.mChangedRefs.clear();
  bool childCreated = false;
  if (!link.mInitialised) {
    for (const Block& block : *view.mModel) {
      const Value* type = block.findParam(mKeys.blockType);
      if (!type) continue;
      if (type == mKeys.inputBlock)
        link.mInputBlock = &block;
      else if (type == mKeys.outputBlock)
        link.mOutputBlock = &block;
      else if (type == mKeys.modelBlock && addChildLink(link, block))
        childCreated = true;
    }
    link.mInitialised = true;
  } else {
    // A change may have erased the records of the boundary blocks, so they are made again here.
    if (link.mInputBlock) view.getOrCreate(*link.mInputBlock);
    if (link.mOutputBlock) view.getOrCreate(*link.mOutputBlock);
    // A model block changed while frozen may refer to a model it did not
    // refer to before; its child is made anew.
    for (const Block* block : view.mDirty) {
      auto state = view.mState.find(block);
      // The state is tested before the block is read, because entries with state -1 stand for
      // dying blocks.
      if (state != view.mState.end() && state->second == 1 && block->findParam(mKeys.blockType) == mKeys.modelBlock &&
          addChildLink(link, *block))
        childCreated = true;
    }
  }

  // Types that the referencing block holds come in.
  if (link.mRefBlock) {
    BlockTypeInfo& ref = link.mParent->mInfo.getOrCreate(*link.mRefBlock);
    if (link.mInputBlock) {
      BlockTypeInfo& input = view.getOrCreate(*link.mInputBlock);
      StampScope stamp(input, BlockTypeInfo::STAMP_FORWARD);
      // Names match across the boundary: a port "a" of the referencing block corresponds to wire
      // "a" of the input block, and a wire of the referencing block to a port of the output block.
      // Only the child's records are written, so the map being walked does not change.
      for (const auto& [name, entry] : ref.mPortMap) input.setWireType(name, entry.ownType);
    }
    if (link.mOutputBlock) {
      BlockTypeInfo& output = view.getOrCreate(*link.mOutputBlock);
      StampScope stamp(output, BlockTypeInfo::STAMP_BACKWARD);
      for (const auto& [name, entry] : ref.mWireMap) output.setPortType(name, entry.ownType);
    }
  }

  if (link.mBoundaryDirty) {
    if (link.mInputBlock) view.queue(*link.mInputBlock);
    if (link.mOutputBlock) view.queue(*link.mOutputBlock);
  }

  int flags = view.run();
  // The referencing block's record was erased by a change. Setting bit 4 sends the boundary types
  // out again even though nothing in this view is new.
  if (link.mBoundaryDirty) {
    link.mBoundaryDirty = false;
    flags |= 4;
  }
  // With a new child but no new types, 15 sets all four bits, so the parent and all children are
  // queued.
  if (flags == 0) return childCreated ? 15 : 0;

  // Types that the boundary blocks hold go out to the referencing block.
  if ((flags & 4) && link.mRefBlock) {
    // Writing to this record queues blocks in the parent's view; they run when fixedPoint steps
    // the parent, which the same bit 4 brings about.
    BlockTypeInfo& ref = link.mParent->mInfo.getOrCreate(*link.mRefBlock);
    StampScope outward(ref, BlockTypeInfo::STAMP_BACKWARD);
    if (link.mInputBlock)
      for (const auto& [name, entry] : view.getOrCreate(*link.mInputBlock).mWireMap)
        ref.setPortType(name, entry.ownType);
    // Wire types leave through the outputs and so count as forward. The scope above still resets
    // the stamp at the end.
    ref.mStamp = BlockTypeInfo::STAMP_FORWARD;
    if (link.mOutputBlock)
      for (const auto& [name, entry] : view.getOrCreate(*link.mOutputBlock).mPortMap)
        ref.setWireType(name, entry.ownType);
  }
  return flags | (childCreated ? 2 : 0);
}

// The chain's first block names the root model, and each block leads one link down. For the chain
// {s, i}, with s in Top and i in Sub, the walk goes from the root link of Top through s to Sub and
// through i to the model that i refers to.
ModelTypeInfo& GlobalTypeImpl::getModelTypeInfo(const Block& block, const RefChain& chain) {
  useContext(block.getContext());
  ++mQueryEpoch;  // every link's set of initialised blocks starts empty
  const Model* model = &block.getModel();
  const bool tracking = mFrozen && mTrackBlockChanges;
  ModelTypeLink* link = nullptr;
  if (tracking) {
    auto cached = mViewCache.find(model);
    // The cache is keyed by the model alone, so a hit skips the walk along the chain.
    if (cached != mViewCache.end()) link = cached->second;
  }
  if (!link) {
    VORSK_ASSERT(chain.empty() || chain.front() != nullptr);
    ModelTypeLink* linkPtr = &rootLink(chain.empty() ? *model : chain.front()->getModel());
    for (const Block* chainBlock : chain) {
      // A view changed while frozen is brought up to date before the walk
      // goes on below it: its model blocks may refer elsewhere now.
      if (tracking && !linkPtr->mInfo.mDirty.empty()) fixedPoint(*linkPtr);
      auto it = linkPtr->mChainMap.find(chainBlock);
      // Each block of the chain needs a child link. A block whose reference was refused as
      // recursive has none and fails here.
      VORSK_ASSERT(linkPtr->mChainMap.end() != it);
      linkPtr = it->second;
    }
    link = linkPtr;
    if (tracking && link->mInfo.mModel == model) mViewCache.emplace(model, link);
  }
  // The erase stands first so that the pending mark is taken off whether or not the view has dirty
  // blocks.
  if (mPendingModels.erase(model) != 0 || (tracking && !link->mInfo.mDirty.empty())) fixedPoint(*link);
  return link->mInfo;
}

// Own type first, then the net type, without binding either: a query from outside must not alter
// what later inference sees. A block without a record fails the assertion in require.
PureValueRef GlobalTypeImpl::getType(const Port& port, const RefChain& chain) {
  ModelTypeInfo& view = getModelTypeInfo(port.getBlock(), chain);
  const BlockTypeInfo& info = view.require(&port.getBlock());
  PureValueRef own = info.ownPortType(port.getName());
  if (own.valid()) return own;
  const Wire& wire = port.getWire();
  const BlockTypeInfo* driver = view.find(&wire.getBlock());
  return driver ? driver->netType(wire.getName()) : PureValueRef();
}

PureValueRef GlobalTypeImpl::getType(const Wire& wire, const RefChain& chain) {
  ModelTypeInfo& view = getModelTypeInfo(wire.getBlock(), chain);
  const BlockTypeInfo& info = view.require(&wire.getBlock());
  PureValueRef own = info.ownWireType(wire.getName());
  return own.valid() ? own : info.netType(wire.getName());
}

// Frozen periods do not nest; a second freeze before thaw fails the assertion.
void GlobalTypeImpl::freeze(bool trackBlockChanges) {
  VORSK_ASSERT(!mFrozen);
  mFrozen = true;
  mTrackBlockChanges = trackBlockChanges;
}

// Model changes held back during the frozen period take effect here by discarding the views.
// Otherwise the views stay, and only the cache is emptied.
void GlobalTypeImpl::thaw() {
  VORSK_ASSERT(mFrozen);
  mFrozen = false;
  if (mModelChangedWhileFrozen) {
    discardViews();
    mTrackBlockChanges = false;
    mModelChangedWhileFrozen = false;
  }
  mViewCache.clear();
}

// The argument is not used: a change in one model can alter types in others through the links, so
// all views go.
void GlobalTypeImpl::invalidate(const Model&) {
  if (!mFrozen)
    discardViews();
  else
    mModelChangedWhileFrozen = true;
}

// Outside a frozen period the model's own report follows and discards every
// view. While frozen, a block being deleted leaves every view at once, so
// that no record outlives its block; with tracking, a changed block is
// inferred again in each view of its model, at the next query that reaches
// that view.
void GlobalTypeImpl::invalidate(const Block& block) {
  if (!mFrozen) return;
  const Model* model = &block.getModel();
  auto linksOfModel = mLinksOfModel.find(model);
  if (block.dying() && linksOfModel != mLinksOfModel.end()) {
    // A copy is walked because removeChildLink edits these lists. Its pointers stay valid, as a
    // removed subtree cannot contain this model again: addChildLink refuses recursion.
    const std::vector<ModelTypeLink*> links = linksOfModel->second;
    for (ModelTypeLink* link : links) {
      link->mInfo.dropBlock(&block);
      if (link->mInputBlock == &block) link->mInputBlock = nullptr;
      if (link->mOutputBlock == &block) link->mOutputBlock = nullptr;
      removeChildLink(*link, &block);
    }
  }
  if (!mTrackBlockChanges) return;

  // Every view of the model learns of the change, the cached one and those
  // that queries of models below it walk through.
  mPendingModels.insert(model);
  linksOfModel = mLinksOfModel.find(model);
  if (linksOfModel == mLinksOfModel.end()) return;
  const std::vector<ModelTypeLink*> links = linksOfModel->second;
  for (ModelTypeLink* link : links) {
    // For a dying block this comes after dropBlock and enters it again with state -1, which leaves
    // the view dirty so that the next query runs it.
    link->mInfo.noteChanged(block);
    auto child = link->mChainMap.find(&block);
    if (child == link->mChainMap.end()) continue;
    // With the same model the child is kept and only has to refill the erased record. With another
    // one it is removed, and the next step makes a new child.
    if (referredModel(block) == child->second->mInfo.mModel)
      child->second->mBoundaryDirty = true;
    else
      removeChildLink(*link, &block);
  }
}

} // namespace internal

// ---------------------------------------------------------------- the pass

VORSK_PASS_DEFINITIONS(GlobalTypePass)

GlobalTypePass::GlobalTypePass() : mImpl(new internal::GlobalTypeImpl()) {}

GlobalTypePass::~GlobalTypePass() { delete mImpl; }

// Types are inferred when they are first asked for.
void GlobalTypePass::apply(PassContext&) {}

void GlobalTypePass::invalidate(Block& block) { mImpl->invalidate(block); }

void GlobalTypePass::invalidate(Model& model) { mImpl->invalidate(model); }

// Views depend on blocks and models, so a report for the design alone discards nothing.
void GlobalTypePass::invalidate(Design&) {}

PureValueRef GlobalTypePass::getType(const Port& port, const RefChain& chain) { return mImpl->getType(port, chain); }

PureValueRef GlobalTypePass::getType(const Port* port, const RefChain& chain) {
  return port ? mImpl->getType(*port, chain) : PureValueRef();
}

PureValueRef GlobalTypePass::getType(const Wire& wire, const RefChain& chain) { return mImpl->getType(wire, chain); }

PureValueRef GlobalTypePass::getType(const Wire* wire, const RefChain& chain) {
  return wire ? mImpl->getType(*wire, chain) : PureValueRef();
}

void GlobalTypePass::freeze(bool trackBlockChanges) { mImpl->freeze(trackBlockChanges); }

void GlobalTypePass::thaw() { mImpl->thaw(); }

} // namespace vorsk
