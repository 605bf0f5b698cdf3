#pragma once
// Type inference. Types of ports and wires are not stored in a design: the
// global type pass infers them on demand, for each chain of model blocks
// through which a model is seen, by running the type-inference handlers of
// the blocks' classes to a fixed point inside every model and across model
// boundaries, and keeps them until the design reports a change.
//
// A handler sees one block through a view (TypeInferAPI for the older
// single-entry protocol, TypeInferAPI2 for the newer one). Every port and wire
// has an own type, set through its block's view (or by the pass at a model
// boundary). Every wire also has a net type, shared with the ports it drives:
// the first own type anybody sets on the wire or on one of those ports. A
// read of a port or wire without an own type answers the net type of its
// connection and adopts it as the own type, so the answer binds. The first
// type set always stays; a different one later only logs a warning.
//
// Ports exist only while they are connected. A handler may still name a port
// or wire that the block does not carry: a set then records an own type that
// later reads of that name answer, but no net type; the block's counters
// count only the ports and wires it has.

#include <cstddef>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"
#include "vorsk/workqueue.h"

namespace vorsk {

class Model;
class Port;
class Wire;

// ---------------------------------------------------------------- name enumerators

// A source of names for a NameEnumerator; shared by the enumerator's copies
// and deleted with the last of them.
class NameEnumeratorSrc {
public:
  NameEnumeratorSrc();
  NameEnumeratorSrc(const NameEnumeratorSrc&) = delete;
  NameEnumeratorSrc& operator=(const NameEnumeratorSrc&) = delete;

  // The next name, or an empty reference when there are no more.
  virtual PureValueRef next() = 0;
  virtual ~NameEnumeratorSrc();

private:
  friend class NameEnumerator;
  int mShareCount = 0;
};

// Walks the names of a source: next() fetches the following name and tells
// whether there was one; get() is that name (empty before the first next and
// after the end). Copies share the source, so they advance it together.
class NameEnumerator {
public:
  // Takes a share of a newly made source.
  explicit NameEnumerator(NameEnumeratorSrc* source);
  NameEnumerator(const NameEnumerator& other);
  NameEnumerator& operator=(const NameEnumerator& other);
  ~NameEnumerator();

  bool next();
  PureValueRef get() const { return mCurrent; }

private:
  void release();

  NameEnumeratorSrc* mSource;
  PureValueRef mCurrent;
};

namespace internal {

// The names of a block's ports, in the block's port order.
class PortsEnumeratorSrc : public NameEnumeratorSrc {
public:
  explicit PortsEnumeratorSrc(const Block& block);
  PureValueRef next() override;

private:
  Block::const_port_iterator mIt;
  Block::const_port_iterator mEnd;
};

// The names of a block's wires, in the block's wire order.
class WiresEnumeratorSrc : public NameEnumeratorSrc {
public:
  explicit WiresEnumeratorSrc(const Block& block);
  PureValueRef next() override;

private:
  Block::const_iterator mIt;
  Block::const_iterator mEnd;
};

class BlockTypeInfo;
class ModelTypeInfo;
class ModelTypeLink;
class GlobalTypeImpl;

} // namespace internal

// ---------------------------------------------------------------- handler views

// The view of one block that a TypeInferHandler2 gets. Names are kit values;
// a null type means that nothing is known.
class TypeInferAPI2 {
public:
  // The global type pass infers in mode GLOBAL_INFERENCE; other users of the
  // handlers may add modes of their own.
  enum InferenceMode { GLOBAL_INFERENCE = 0 };

  explicit TypeInferAPI2(InferenceMode mode);
  TypeInferAPI2(const TypeInferAPI2& other);
  TypeInferAPI2& operator=(const TypeInferAPI2& other);

  // The block's (model's) parameter under the key; empty when absent.
  virtual ValueRefBase<const Value> getParam(const PureValueRef& key) const = 0;
  virtual ValueRefBase<const Value> getModelParam(const PureValueRef& key) const = 0;
  virtual NameEnumerator getPortNames() const = 0;
  virtual NameEnumerator getWireNames() const = 0;
  // The own type, else the net type of the connection, which is adopted as
  // the own type.
  virtual PureValueRef getPortType(const PureValueRef& name) = 0;
  virtual PureValueRef getWireType(const PureValueRef& name) = 0;
  // Sets the own type (and the connection's net type when it has none); a
  // different own type already set stays and the attempt is logged.
  virtual void setPortType(const PureValueRef& name, const PureValueRef& type) = 0;
  virtual void setWireType(const PureValueRef& name, const PureValueRef& type) = 0;
  virtual ~TypeInferAPI2();

  InferenceMode getInferenceMode() const { return mInferenceMode; }

private:
  InferenceMode mInferenceMode;
};

// The view of one block that a TypeInferHandler gets: ports and wires by
// object. The reference forms require a port or wire of this block; the
// pointer forms accept null (no type, nothing set).
class TypeInferAPI {
public:
  explicit TypeInferAPI(internal::BlockTypeInfo& info);

  const Block& getBlock() const;
  // The block's wire (port) of that name, or null.
  const Wire* getWire(const PureValueRef& name) const;
  const Port* getPort(const PureValueRef& name) const;
  ValueRefBase<const Value> getParam(const PureValueRef& key) const;

  void setType(const Port& port, const PureValueRef& type);
  void setType(const Port* port, const PureValueRef& type);
  void setType(const Wire& wire, const PureValueRef& type);
  void setType(const Wire* wire, const PureValueRef& type);
  PureValueRef getConnectedType(const Port& port);
  PureValueRef getConnectedType(const Port* port);
  PureValueRef getConnectedType(const Wire& wire);
  PureValueRef getConnectedType(const Wire* wire);

  internal::BlockTypeInfo& mInfo;
};

namespace internal {

// The types of one block's ports and wires as seen in one model view, and
// the counters that decide which handler entry points are called.
class BlockTypeInfo : public TypeInferAPI2 {
public:
  struct PortEntry {
    int stamp = 0;
    PureValueRef ownType;
    std::vector<PureValueRef> loggedConflicts;
  };
  struct WireEntry {
    int stamp = 0;
    PureValueRef ownType;
    PureValueRef netType;
    std::vector<PureValueRef> loggedConflicts;
  };
  // By name, in name order (the order of the block's ports and wires).
  using PortMap = std::map<PureValueRef, PortEntry, NameCmp>;
  using WireMap = std::map<PureValueRef, WireEntry, NameCmp>;

  // What the current stamp says about the call that sets a type.
  enum Stamp : int {
    STAMP_NONE = 0,
    STAMP_STATIC = 1,
    STAMP_FORWARD = 2,   // also forward copies across a model boundary
    STAMP_BACKWARD = 3,  // also backward copies across a model boundary
    STAMP_OLD_STYLE = 4
  };

  BlockTypeInfo(const Block& block, ModelTypeInfo& view);
  BlockTypeInfo(const BlockTypeInfo&) = delete;
  BlockTypeInfo& operator=(const BlockTypeInfo&) = delete;
  ~BlockTypeInfo() override;

  ValueRefBase<const Value> getParam(const PureValueRef& key) const override;
  ValueRefBase<const Value> getModelParam(const PureValueRef& key) const override;
  NameEnumerator getPortNames() const override;
  NameEnumerator getWireNames() const override;
  PureValueRef getPortType(const PureValueRef& name) override;
  PureValueRef getWireType(const PureValueRef& name) override;
  void setPortType(const PureValueRef& name, const PureValueRef& type) override;
  void setWireType(const PureValueRef& name, const PureValueRef& type) override;

  // Reads that adopt nothing: the own type, else null.
  PureValueRef ownPortType(const PureValueRef& name) const;
  PureValueRef ownWireType(const PureValueRef& name) const;
  // The net type of one of the block's wires, else null.
  PureValueRef netType(const PureValueRef& wireName) const;
  // The stamp recorded with an own type (0 where none is set).
  int portStamp(const PureValueRef& name) const;
  int wireStamp(const PureValueRef& name) const;

  const Block* mBlock;
  ModelTypeInfo* mView;
  int mOwnTypesSet = 0;
  int mPortsWithoutNetType;
  int mPortsWithoutOwnType;
  int mWiresWithoutNetType;
  int mWiresWithoutOwnType;
  PortMap mPortMap;
  WireMap mWireMap;
  int mStamp = STAMP_NONE;

private:
  // Sets the entry's own type unless it has one (a different type is then
  // logged); true when it was set.
  template <class Entry>
  bool claimOwnType(Entry& entry, const char* messageId, const char* what, const PureValueRef& name,
                    const PureValueRef& type);
  // Logs the first attempt of each different type to replace an own type.
  void conflict(const char* messageId, const char* what, const PureValueRef& name, const PureValueRef& oldType,
                std::vector<PureValueRef>& logged, const PureValueRef& newType) const;
};

// The types of one model as seen through one link: a record per block, the
// work queue of blocks to infer, and the blocks changed since the last run.
class ModelTypeInfo {
public:
  ModelTypeInfo(const Model& model, GlobalTypeImpl& impl);
  ModelTypeInfo(const ModelTypeInfo&) = delete;
  ModelTypeInfo& operator=(const ModelTypeInfo&) = delete;
  ~ModelTypeInfo();

  const Model& getModel() const { return *mModel; }
  // The block's record, or null.
  BlockTypeInfo* find(const Block* block) const;
  // The block's record, which must exist.
  BlockTypeInfo& require(const Block* block) const;
  BlockTypeInfo& getOrCreate(const Block& block);

  // Puts the block on the work queue (the first sweep visits every block).
  void queue(const Block& block);
  // Gives a wire its net type when it has none (counting it on the driving
  // block and on every block it drives), then queues the blocks at the
  // other ends: with a port, the driving block and the blocks of the other
  // ports; without one, the blocks of every port.
  void setNetType(const Wire& wire, const PureValueRef& type, const Port* fromPort);

  // Infers the queued blocks until the queue is empty; returns the step flags
  // (1 a block's own types changed, 2 a model block's, 4 an input or output
  // block's).
  int run();
  // Calls the handler of one block; true when its own types changed.
  bool infer(BlockTypeInfo& info, bool changed);
  // Counts the block's ports without net type again; with wires, also brings
  // the records of the blocks its wires drive up to date and gives each wire
  // the first type found on its connection.
  void rebuildCounters(BlockTypeInfo& info, bool withWires);

  bool isInitialised(const Block* block) const;
  // Records a change of the block (state 1, or -1 when it is dying) and
  // drops its record.
  void noteChanged(const Block& block);
  // Forgets a block that is being deleted.
  void dropBlock(const Block* block);
  void addChangedRef(const Block* block);

  const Model* mModel;
  GlobalTypeImpl* mImpl;
  std::unordered_map<const Block*, std::unique_ptr<BlockTypeInfo>> mBlockMap;
  // Model blocks whose types changed, or whose child link was made, in the
  // last step, in the order found.
  std::vector<const Block*> mChangedRefs;
  // Blocks whose counters were rebuilt, with the query they were rebuilt in.
  std::unordered_map<const Block*, unsigned> mInitialised;
  // Blocks changed since the last run and their states (1 changed, -1
  // dying, 0 queued).
  std::vector<const Block*> mDirty;
  std::unordered_map<const Block*, int> mState;
  ConstWorkQueue mQueue;
};

// One model as reached through one chain of model blocks.
class ModelTypeLink {
public:
  ModelTypeLink(const Model& model, const Block* refBlock, ModelTypeLink* parent, GlobalTypeImpl& impl);
  ModelTypeLink(const ModelTypeLink&) = delete;
  ModelTypeLink& operator=(const ModelTypeLink&) = delete;
  ~ModelTypeLink();

  ModelTypeLink* mParent;
  // The model block in the parent's model through which this model is
  // reached (null for a root).
  const Block* mRefBlock;
  const Block* mInputBlock = nullptr;
  const Block* mOutputBlock = nullptr;
  std::unordered_map<const Block*, ModelTypeLink*> mChainMap;
  // The child links in the order they were made (block order).
  std::vector<std::unique_ptr<ModelTypeLink>> mChildren;
  bool mInitialised = false;
  bool mBoundaryDirty = false;
  bool mQueued = false;
  ModelTypeInfo mInfo;
  // The model's node value, which outlives the model: a model deleted while
  // the pass is frozen is never stepped again.
  ValueRefBase<const NodeValue> mModelValue;

  bool modelAlive() const { return mModelValue->getNode() != nullptr; }
};

// The state of one GlobalTypePass.
class GlobalTypeImpl {
public:
  using RefChain = std::vector<const Block*>;

  GlobalTypeImpl();
  GlobalTypeImpl(const GlobalTypeImpl&) = delete;
  GlobalTypeImpl& operator=(const GlobalTypeImpl&) = delete;
  ~GlobalTypeImpl();

  PureValueRef getType(const Port& port, const RefChain& chain);
  PureValueRef getType(const Wire& wire, const RefChain& chain);
  void freeze(bool trackBlockChanges);
  void thaw();
  void invalidate(const Block& block);
  void invalidate(const Model& model);

  // The view of the block's model under the chain, inferred up to date.
  ModelTypeInfo& getModelTypeInfo(const Block& block, const RefChain& chain);
  // Runs link steps from the start link until no link is queued.
  void fixedPoint(ModelTypeLink& start);
  int step(ModelTypeLink& link);

  // The root links, in the order they were made.
  const std::vector<std::unique_ptr<ModelTypeLink>>& roots() const { return mRoots; }
  bool frozen() const { return mFrozen; }

  // Block types and keys of the design's context, by identity.
  struct Keys {
    const Value* blockType = nullptr;
    const Value* inputBlock = nullptr;
    const Value* outputBlock = nullptr;
    const Value* modelBlock = nullptr;
    const Value* modelNode = nullptr;
  };
  const Keys& keys() const { return mKeys; }
  // The model a model block refers to, or null.
  const Model* referredModel(const Block& block) const;
  unsigned queryEpoch() const { return mQueryEpoch; }

private:
  ModelTypeLink& rootLink(const Model& model);
  // Makes the child link of a model block unless it has one, its reference
  // names no model, or the model lies on the way down to it (reported once).
  bool addChildLink(ModelTypeLink& link, const Block& modelBlock);
  void removeChildLink(ModelTypeLink& link, const Block* modelBlock);
  void forgetLinks(ModelTypeLink& link);
  void registerLink(ModelTypeLink& link);
  void discardViews();
  void useContext(Context* ctx);

  std::vector<std::unique_ptr<ModelTypeLink>> mRoots;
  std::unordered_map<const Model*, ModelTypeLink*> mRootIndex;
  bool mFrozen = false;
  bool mModelChangedWhileFrozen = false;
  bool mTrackBlockChanges = false;
  std::unordered_set<const Model*> mPendingModels;
  std::unordered_map<const Model*, ModelTypeLink*> mViewCache;
  // Every link of each model, in the order they were made.
  std::unordered_map<const Model*, std::vector<ModelTypeLink*>> mLinksOfModel;
  std::unordered_set<const Block*> mReportedRecursions;
  unsigned mQueryEpoch = 0;
  Context* mKeysContext = nullptr;
  Keys mKeys;
  std::vector<PureValueRef> mKeyValues;
};

} // namespace internal

// ---------------------------------------------------------------- the pass

// Answers the type of any port or wire, seen through a chain of model
// blocks (root model first; empty: the block's own model is the root).
// Applying it computes nothing; the first query of a root model infers the
// whole hierarchy below it. Passes that edit the design while asking for
// types bracket their edits with freeze and thaw.
class GlobalTypePass : public Pass {
  VORSK_PASS_MEMBERS(GlobalTypePass);

public:
  using RefChain = std::vector<const Block*>;

  GlobalTypePass();
  ~GlobalTypePass() override;

  void apply(PassContext& context) override;
  void invalidate(Block& block) override;
  void invalidate(Model& model) override;
  void invalidate(Design& design) override;

  // The own type, else the net type of the connection, else null (also for
  // a null pointer). A query never adopts a type.
  PureValueRef getType(const Port& port, const RefChain& chain = RefChain());
  PureValueRef getType(const Port* port, const RefChain& chain = RefChain());
  PureValueRef getType(const Wire& wire, const RefChain& chain = RefChain());
  PureValueRef getType(const Wire* wire, const RefChain& chain = RefChain());

  // While frozen, queries answer from the views built before; with tracking,
  // blocks reported changed are inferred again at the next query in their
  // model. Thawing after a model change discards every view.
  void freeze(bool trackBlockChanges);
  void thaw();

  internal::GlobalTypeImpl& getImpl() { return *mImpl; }

private:
  internal::GlobalTypeImpl* mImpl;
};

} // namespace vorsk
