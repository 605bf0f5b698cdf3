#pragma once
// Explains a type inference that left wires without a type. The diagnosis
// finds every block instance that touches a wire without a type, then
// searches backwards from such blocks through the untyped wires for the
// likely causes: a block whose inputs have types while its outputs do not, an
// input of a model whose signal arrives without a type, or a loop of blocks
// that leave each other without types. Two text reports show them: the
// causes per model instance, and a tree of how the missing types reach one
// block instance.
//
//   TypeInferDebug debug(types, design);
//   if (debug.invalidTypesPresent()) debug.getLikelyFailureCause(file);
//
// Only the models that carry "synthOutputMode", and the models they
// reference, are examined. The type pass and the design must not change
// while the object lives; answers and causes are kept and accumulate.

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class GlobalTypePass;
class Model;
class Port;
class Wire;

namespace internal {
class TypeInferDebugImpl;
}

class TypeInferDebug {
public:
  using RefChain = std::vector<const Block*>;

  // Collects the root models; nothing is examined yet.
  TypeInferDebug(GlobalTypePass& typePass, const Design& design);
  TypeInferDebug(const TypeInferDebug&) = delete;
  TypeInferDebug& operator=(const TypeInferDebug&) = delete;
  ~TypeInferDebug();

  // Whether any examined block instance touches a wire without a type.
  bool invalidTypesPresent();
  // The likely causes, per model instance that holds such a block.
  void getLikelyFailureCause(std::ostream& os);
  // The tree of untyped inputs behind one block instance, seen through the
  // chain of model blocks that the examination walks for it; nothing for a
  // block instance without untyped wires or one the examination never met.
  void getLikelyFailureTrace(std::ostream& os, const Block& block, RefChain& refChain);

  internal::TypeInferDebugImpl& getImpl() { return *mImpl; }

private:
  GlobalTypePass& mTypePass;
  const Design& mDesign;
  internal::TypeInferDebugImpl* mImpl;
};

namespace internal {

// One block instance: the block and the chain of model blocks through which
// its model is reached. Each location is registered under (owner, block,
// model path) while it lives.
class BlockLocationSpec {
public:
  using RefChain = std::vector<const Block*>;

  BlockLocationSpec(TypeInferDebugImpl* owner, const Block* block, const RefChain& refChain);
  BlockLocationSpec(const BlockLocationSpec&) = delete;
  BlockLocationSpec& operator=(const BlockLocationSpec&) = delete;
  ~BlockLocationSpec();

  // The location first registered for the block under the chain's model
  // path, or null.
  static BlockLocationSpec* find(TypeInferDebugImpl* owner, const Block* block, const RefChain& refChain);

  TypeInferDebugImpl* mOwner;
  const Block* mBlock;
  RefChain mRefChain;
  // The model path of the block under the chain.
  PureValueRef mModelPath;
  // Creation order within the owner; the location sets follow it.
  std::size_t mSequence;
};

class TypeInferDebugImpl {
public:
  using RefChain = std::vector<const Block*>;
  using BlockList = std::list<const Block*>;

  struct LocationOrder {
    bool operator()(const BlockLocationSpec* a, const BlockLocationSpec* b) const {
      return a->mSequence < b->mSequence;
    }
  };
  using LocationSet = std::set<BlockLocationSpec*, LocationOrder>;

  // Blocks of one model instance by name, ports by block name and then port
  // name, so that searches and reports do not depend on where objects were
  // allocated.
  struct BlockOrder {
    bool operator()(const Block* a, const Block* b) const;
  };
  struct PortOrder {
    bool operator()(const Port* a, const Port* b) const;
  };

  // One likely cause.
  struct CauseSpec {
    enum Kind { CAUSE_BLOCK = 0, CAUSE_EXTERNAL_INPUT = 1, CAUSE_LOOP = 2 };

    int mKind;
    PureValueRef mModelPath;
    // CAUSE_BLOCK: the failing block instance.
    BlockLocationSpec* mLocation = nullptr;
    // CAUSE_EXTERNAL_INPUT: the input block and the printed name of its
    // untyped wire.
    const Block* mInputBlock = nullptr;
    std::string mInputName;
    // CAUSE_LOOP: the blocks of the loop in report order, never empty.
    const BlockList* mLoopBlocks = nullptr;

    // The cause of its kind for these facts, made when there is none yet.
    static CauseSpec* causeSpecGet(TypeInferDebugImpl* owner, BlockLocationSpec* failingBlock);
    static CauseSpec* causeSpecGet(TypeInferDebugImpl* owner, const Block* inputBlock, const std::string& wireName,
                                   const RefChain& refChain);
    static CauseSpec* causeSpecGet(TypeInferDebugImpl* owner, const BlockList* loopBlocksPtr,
                                   const RefChain& refChain);
  };

  // Which block instances belong to a loop cause found already.
  class BlockAndRefChainToKnownLoopCause {
  public:
    using ModelPathToLoopCauseMap = std::map<const Value*, CauseSpec*>;

    explicit BlockAndRefChainToKnownLoopCause(TypeInferDebugImpl* owner) : mOwner(owner) {}
    bool hasKnownLoopCause(const Block* block, const RefChain& refChain) const;
    CauseSpec* getKnownLoopCause(const Block* block, const RefChain& refChain) const;
    void addKnownLoopCause(const Block* block, const RefChain& refChain, CauseSpec* cause);

    std::map<const Block*, std::unique_ptr<ModelPathToLoopCauseMap>> mapping;

  private:
    TypeInferDebugImpl* mOwner;
  };

  // Decides whether a block instance that the cause search met twice sits
  // on a loop of blocks that leave each other without types; constructing it
  // runs the search.
  class LoopCauseFinder {
  public:
    LoopCauseFinder(TypeInferDebugImpl* owner, const Block* start, const RefChain* refChain);
    LoopCauseFinder(const LoopCauseFinder&) = delete;
    LoopCauseFinder& operator=(const LoopCauseFinder&) = delete;

    bool foundLoop() const { return !mNotALoop; }
    // The visited blocks ordered by distance from the model's inputs (kept
    // once made), or the loop of the known cause the search ran into.
    const BlockList* getLoopBlocks();

    const Block* mStart;
    const RefChain* mRefChain;
    TypeInferDebugImpl* mOwner;
    std::set<const Block*, BlockOrder> mVisited;
    std::set<const Port*, PortOrder> mFrontier;
    const BlockList* mLoop = nullptr;
    bool mNotALoop = false;
  };

  TypeInferDebugImpl(GlobalTypePass& typePass, const Design& design);
  TypeInferDebugImpl(const TypeInferDebugImpl&) = delete;
  TypeInferDebugImpl& operator=(const TypeInferDebugImpl&) = delete;
  ~TypeInferDebugImpl();

  // The scan, once.
  void findInvalidTypeLocations();
  // Appends the likely causes behind the block instance to the vector.
  void findCausesOfFailure(BlockLocationSpec* start, std::vector<CauseSpec*>& causes);
  // The interned path of the model instance that holds the block:
  // "Top/Sub/Inner" for a block reached through the model blocks Sub (in
  // Top) and Inner; the model's printed name for an empty chain.
  PureValueRef getModelPath(const Block& block, const RefChain& refChain);
  // Distances of the model's blocks from its input blocks, in levels.
  const std::map<const Block*, int>& computeDistancesFromInputs(const Model& model);
  // Paths with fewer "/" first, then by signed bytes, then shorter first.
  static bool modelPathLess(const PureValueRef& a, const PureValueRef& b);

  // The reports.
  void findLikelyFailureCauses(std::ostream& os);
  void getLikelyFailureTrace(std::ostream& os, const Block& block, const RefChain& refChain);
  void traceFailureCauseOfInvalid(std::ostream& os, const Block& start, const RefChain& refChain);

  bool untyped(const Wire& wire, const RefChain& refChain) const;
  bool untyped(const Port& port, const RefChain& refChain) const;

  // The records, in the order the diagnosis describes them.
  std::vector<const Model*> mRootModels;
  LocationSet mModelBlockLocations;
  LocationSet mInvalidTypeLocations;
  bool mScanned = false;
  GlobalTypePass* mTypePass;
  const Design* mDesign;
  // The location of the block instance that drives a wire, per wire and
  // model path of that instance (a model used twice keeps one entry per
  // instance).
  std::map<std::pair<const Wire*, const Value*>, BlockLocationSpec*> m_wireToLocationMap;
  std::list<std::unique_ptr<CauseSpec>> mCauses;
  std::map<BlockLocationSpec*, std::unique_ptr<std::vector<CauseSpec*>>> mCausesPerLocation;
  std::list<PureValueRef> mFailedModelPaths;
  std::map<const Model*, std::unique_ptr<std::map<const Block*, int>>> mDistancesFromInputs;
  BlockAndRefChainToKnownLoopCause mKnownLoopCauses{this};
  std::map<BlockLocationSpec*, std::unique_ptr<LoopCauseFinder>> mLoopFinders;

  // Bookkeeping: the location registry, the owned locations and loop lists,
  // the cause lookups and cached model paths. The registry is declared
  // before the locations, which leave it when they are destroyed.
  std::multimap<std::pair<const Block*, const Value*>, BlockLocationSpec*> mRegistry;
  std::size_t mNextSequence = 0;
  std::list<std::unique_ptr<BlockLocationSpec>> mLocations;
  std::list<std::unique_ptr<BlockList>> mLoopLists;
  std::map<BlockLocationSpec*, CauseSpec*> mBlockCauses;
  std::map<std::tuple<const Value*, const Block*, std::string>, CauseSpec*> mExternalCauses;
  std::map<std::pair<const Value*, const BlockList*>, CauseSpec*> mLoopCauses;
  std::map<RefChain, PureValueRef> mChainPaths;
  std::map<const Model*, PureValueRef> mModelPaths;
  std::unordered_set<const Block*> mReportedRecursions;

private:
  BlockLocationSpec* newLocation(const Block& block, const RefChain& refChain);
  void scanModel(const Model& model, RefChain& refChain);
  CauseSpec* newCause(int kind, const PureValueRef& modelPath);
  friend struct CauseSpec;
  friend class BlockLocationSpec;
};

// NAME of the reports: the kit's printed form of a name, "*INVALID*" for
// none.
void writeReportName(std::ostream& os, const PureValueRef& name);
// TYPE of the reports: the raw text of the block's "blockType" string,
// "unknown" for anything else.
std::string reportBlockType(const Block& block);

} // namespace internal
} // namespace vorsk
