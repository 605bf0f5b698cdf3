/*
 * Explains why type inference left wires of a design without a type. One scan walks the model
 * instances below the root models and records the block instances that touch an untyped wire. From
 * there a search runs backwards through untyped inputs, inside one model instance, to a cause: a
 * block whose inputs are typed, an untyped wire of an input block, or a loop. One report lists
 * causes by model path, the other prints the way back from a single block. The scan runs once and
 * is kept, so types must be settled before the first query.
 */
#include "vorsk/passes/types/typeinferdebug.h"

#include <algorithm>
#include <deque>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/node.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

using util::internal::hasBlockType;

// ---------------------------------------------------------------- the class

TypeInferDebug::TypeInferDebug(GlobalTypePass& typePass, const Design& design)
    : mTypePass(typePass), mDesign(design), mImpl(new internal::TypeInferDebugImpl(typePass, design)) {}

TypeInferDebug::~TypeInferDebug() { delete mImpl; }

// The first query of either kind triggers the scan; later calls answer from the recorded
// locations, even if types have changed since.
bool TypeInferDebug::invalidTypesPresent() {
  mImpl->findInvalidTypeLocations();
  return !mImpl->mInvalidTypeLocations.empty();
}

void TypeInferDebug::getLikelyFailureCause(std::ostream& os) { mImpl->findLikelyFailureCauses(os); }

void TypeInferDebug::getLikelyFailureTrace(std::ostream& os, const Block& block, RefChain& refChain) {
  mImpl->getLikelyFailureTrace(os, block, refChain);
}

namespace internal {

namespace {

bool isInputBlock(const Block& block) { return hasBlockType(block, A_INPUT_BLOCK); }

std::string printedName(const PureValueRef& name) { return name.valid() ? name->toString() : "*INVALID*"; }

// A stable merge sort that takes an element of the right half before one of
// the left half only when less says so; the comparison need not be a strict
// weak order.
template <class T, class Less> void mergeSort(std::vector<T>& items, Less less) {
  if (items.size() < 2) return;
  const std::size_t middle = items.size() / 2;
  std::vector<T> left(items.begin(), items.begin() + middle);
  std::vector<T> right(items.begin() + middle, items.end());
  mergeSort(left, less);
  mergeSort(right, less);
  std::size_t i = 0, j = 0, out = 0;
  while (i < left.size() && j < right.size()) items[out++] = less(right[j], left[i]) ? right[j++] : left[i++];
  while (i < left.size()) items[out++] = left[i++];
  while (j < right.size()) items[out++] = right[j++];
}

} // namespace

void writeReportName(std::ostream& os, const PureValueRef& name) {
  if (name.valid())
    os << *name;
  else
    os << "*INVALID*";
}

// The cast of a null pointer gives null, so a missing block type and one that is not a string both
// read as "unknown".
std::string reportBlockType(const Block& block) {
  const StringValue* type =
      dynamic_cast<const StringValue*>(block.findParam(A_BLOCK_TYPE.get(block.getContext()).get_ptr()));
  return type ? type->text() : "unknown";
}

// ---------------------------------------------------------------- locations

BlockLocationSpec::BlockLocationSpec(TypeInferDebugImpl* owner, const Block* block, const RefChain& refChain)
    : mOwner(owner), mBlock(block), mRefChain(refChain), mModelPath(owner->getModelPath(*block, refChain)),
      mSequence(owner->mNextSequence++) {
  // The key uses the address of the path value, which works because getModelPath hands out one
  // cached value per chain. Several locations may share a key: a model block with an untyped wire
  // gets one as a failing block and a second one when the scan enters its model.
  owner->mRegistry.emplace(std::make_pair(block, mModelPath.get_ptr()), this);
}

// Reaches into the owner's registry, so a location must be destroyed while that registry is still
// alive.
BlockLocationSpec::~BlockLocationSpec() {
  auto range = mOwner->mRegistry.equal_range(std::make_pair(mBlock, mModelPath.get_ptr()));
  for (auto it = range.first; it != range.second; ++it) {
    // Another location can sit under the same key, so the entry is matched by its pointer and only
    // this one is removed. The erased iterator must not be advanced, hence the break.
    if (it->second == this) {
      mOwner->mRegistry.erase(it);
      break;
    }
  }
}

BlockLocationSpec* BlockLocationSpec::find(TypeInferDebugImpl* owner, const Block* block, const RefChain& refChain) {
  const PureValueRef path = owner->getModelPath(*block, refChain);
  // Equal keys keep their insertion order, so the first of them, where
  // lower_bound points, is the oldest (find may give any of them).
  const std::pair<const Block*, const Value*> key(block, path.get_ptr());
  auto it = owner->mRegistry.lower_bound(key);
  return it == owner->mRegistry.end() || it->first != key ? nullptr : it->second;
}

// Orders by name, so that results follow the names rather than memory layout; the address only
// separates blocks whose names compare equal, which would otherwise count as one element in a set.
bool TypeInferDebugImpl::BlockOrder::operator()(const Block* a, const Block* b) const {
  if (NameCmp::less(a->getName().get_ptr(), b->getName().get_ptr())) return true;
  if (NameCmp::less(b->getName().get_ptr(), a->getName().get_ptr())) return false;
  return a < b;
}

bool TypeInferDebugImpl::PortOrder::operator()(const Port* a, const Port* b) const {
  const BlockOrder blocks;
  if (blocks(&a->getBlock(), &b->getBlock())) return true;
  if (blocks(&b->getBlock(), &a->getBlock())) return false;
  if (NameCmp::less(a->getName().get_ptr(), b->getName().get_ptr())) return true;
  if (NameCmp::less(b->getName().get_ptr(), a->getName().get_ptr())) return false;
  return a < b;
}

// ---------------------------------------------------------------- causes

TypeInferDebugImpl::CauseSpec* TypeInferDebugImpl::newCause(int kind, const PureValueRef& modelPath) {
  auto cause = std::make_unique<CauseSpec>();
  cause->mKind = kind;
  cause->mModelPath = modelPath;
  // The list of causes owns them and keeps creation order, which is the order the report prints
  // them in. The returned pointer stays good as the list grows, since only the owning pointers
  // move.
  mCauses.push_back(std::move(cause));
  return mCauses.back().get();
}

TypeInferDebugImpl::CauseSpec* TypeInferDebugImpl::CauseSpec::causeSpecGet(TypeInferDebugImpl* owner,
                                                                           BlockLocationSpec* failingBlock) {
  // The look-up inserts a null slot for a new key, and the slot is a reference into the map, so
  // filling it stores the cause. Asking again for the same location returns the same cause, which
  // keeps it from being printed twice.
  CauseSpec*& slot = owner->mBlockCauses[failingBlock];
  if (!slot) {
    slot = owner->newCause(CAUSE_BLOCK, failingBlock->mModelPath);
    slot->mLocation = failingBlock;
  }
  return slot;
}

TypeInferDebugImpl::CauseSpec* TypeInferDebugImpl::CauseSpec::causeSpecGet(TypeInferDebugImpl* owner,
                                                                           const Block* inputBlock,
                                                                           const std::string& wireName,
                                                                           const RefChain& refChain) {
  const PureValueRef path = owner->getModelPath(*inputBlock, refChain);
  // The input is keyed by the text of its name, so unnamed wires of one input block, which all
  // print as "*INVALID*", share a single cause.
  CauseSpec*& slot = owner->mExternalCauses[std::make_tuple(path.get_ptr(), inputBlock, wireName)];
  if (!slot) {
    slot = owner->newCause(CAUSE_EXTERNAL_INPUT, path);
    slot->mInputBlock = inputBlock;
    slot->mInputName = wireName;
  }
  return slot;
}

TypeInferDebugImpl::CauseSpec* TypeInferDebugImpl::CauseSpec::causeSpecGet(TypeInferDebugImpl* owner,
                                                                           const BlockList* loopBlocksPtr,
                                                                           const RefChain& refChain) {
  VORSK_ASSERT(!loopBlocksPtr->empty());
  const PureValueRef path = owner->getModelPath(*loopBlocksPtr->front(), refChain);
  // Loops are told apart by the address of their block list, not by its contents. A finder that
  // runs into a known loop must therefore take over that loop's list to end up at the same cause.
  CauseSpec*& slot = owner->mLoopCauses[std::make_pair(path.get_ptr(), loopBlocksPtr)];
  if (!slot) {
    slot = owner->newCause(CAUSE_LOOP, path);
    slot->mLoopBlocks = loopBlocksPtr;
  }
  return slot;
}

bool TypeInferDebugImpl::BlockAndRefChainToKnownLoopCause::hasKnownLoopCause(const Block* block,
                                                                             const RefChain& refChain) const {
  auto it = mapping.find(block);
  if (it == mapping.end()) return false;
  const PureValueRef modelPathRef = mOwner->getModelPath(*block, refChain);
  return it->second->count(modelPathRef.get_ptr()) != 0;
}

TypeInferDebugImpl::CauseSpec*
TypeInferDebugImpl::BlockAndRefChainToKnownLoopCause::getKnownLoopCause(const Block* block,
                                                                        const RefChain& refChain) const {
  // The caller must have had a true answer from hasKnownLoopCause for the same block and chain.
  VORSK_ASSERT(mapping.find(block) != mapping.end());
  const ModelPathToLoopCauseMap* modelPathToLoopCauseMap = mapping.find(block)->second.get();
  const PureValueRef modelPathRef = mOwner->getModelPath(*block, refChain);
  VORSK_ASSERT(modelPathToLoopCauseMap->find(modelPathRef.get_ptr()) != modelPathToLoopCauseMap->end());
  return modelPathToLoopCauseMap->find(modelPathRef.get_ptr())->second;
}

void TypeInferDebugImpl::BlockAndRefChainToKnownLoopCause::addKnownLoopCause(const Block* block,
                                                                            const RefChain& refChain,
                                                                            CauseSpec* cause) {
  // Causes are kept per block and then per model path, since the same block may be in an untyped
  // loop in one instance of its model and be typed in another.
  std::unique_ptr<ModelPathToLoopCauseMap>& causes = mapping[block];
  if (!causes) causes = std::make_unique<ModelPathToLoopCauseMap>();
  (*causes)[mOwner->getModelPath(*block, refChain).get_ptr()] = cause;
}

// ---------------------------------------------------------------- loops

TypeInferDebugImpl::LoopCauseFinder::LoopCauseFinder(TypeInferDebugImpl* owner, const Block* start,
                                                     const RefChain* refChain)
    : mStart(start), mRefChain(refChain), mOwner(owner) {
  // Walks backwards from the start through untyped inputs. If A and B feed each other with untyped
  // wires, A's port from B is the first frontier entry; B is then visited, its input from A is not
  // added because A is visited, and the port B feeds is erased. The frontier is empty and the loop
  // is {A, B}.
  const RefChain& chain = *refChain;
  mVisited.insert(start);
  bool startUntyped = false;
  for (const Port& port : start->ports()) {
    // An input fed by the block itself needs no walk. A block whose only untyped input is its own
    // output leaves the frontier empty and forms a loop of one.
    if (&port.getWire().getBlock() != start) mFrontier.insert(&port);
    if (owner->untyped(port, chain)) startUntyped = true;
  }
  // With typed inputs the block is the end of a backward walk, so no loop can pass through it.
  if (!startUntyped) {
    mNotALoop = true;
    return;
  }
  bool known = false;
  for (;;) {
    if (mNotALoop || known) break;
    const Port* next = nullptr;
    for (const Port* port : mFrontier) {
      if (owner->untyped(*port, chain)) {
        next = port;
        break;
      }
    }
    if (next) {
      const Block* driver = &next->getWire().getBlock();
      mVisited.insert(driver);
      // Meeting a member of a known loop settles the question. Its list is reused instead of
      // building a larger one that would count as a different loop.
      if (owner->mKnownLoopCauses.hasKnownLoopCause(driver, chain)) {
        known = true;
        mLoop = owner->mKnownLoopCauses.getKnownLoopCause(driver, chain)->mLoopBlocks;
      } else {
        bool driverUntyped = false;
        for (const Port& input : driver->ports()) {
          // Inputs are added only if their driver is not yet visited, and the ports a visited
          // driver feeds are erased below. So a frontier port leads to a new block, and the walk
          // ends after at most one round per block.
          if (mVisited.count(&input.getWire().getBlock()) == 0) mFrontier.insert(&input);
          if (owner->untyped(input, chain)) driverUntyped = true;
        }
        for (const Wire& wire : *driver)
          for (const Port& fed : wire.ports()) mFrontier.erase(&fed);
        // A driver without untyped inputs explains the failure by itself, so the blocks downstream
        // of it are not reported as a loop.
        if (!driverUntyped) mNotALoop = true;
      }
    }
    const bool untypedLeft = std::any_of(mFrontier.begin(), mFrontier.end(),
                                         [&](const Port* port) { return owner->untyped(*port, chain); });
    // Nothing untyped is left to follow, and each visited block has an untyped input that comes
    // from another visited block or itself. In a finite set that means at least one cycle; the
    // visited set may also hold blocks that are merely fed by it.
    if (!untypedLeft) break;
  }
  if (mNotALoop || mLoop) return;
  const BlockList* loop = getLoopBlocks();
  CauseSpec* cause = CauseSpec::causeSpecGet(owner, loop, chain);
  // Registering the members lets later finders stop early and lets the trace print the loop as a
  // group instead of walking round it.
  for (const Block* block : *loop) owner->mKnownLoopCauses.addKnownLoopCause(block, chain, cause);
}

const TypeInferDebugImpl::BlockList* TypeInferDebugImpl::LoopCauseFinder::getLoopBlocks() {
  if (mLoop) return mLoop;
  // The visited set holds at least the start block, so the front element exists.
  std::vector<const Block*> blocks(mVisited.begin(), mVisited.end());
  const std::map<const Block*, int>& distances = mOwner->computeDistancesFromInputs(blocks.front()->getModel());
  // Puts blocks nearer to an input block first. A block with no distance ties with each other
  // block, so ties are not transitive: distances 3, none, 1 stay in that order. std::sort requires
  // a strict weak order, which this comparison is not.
  mergeSort(blocks, [&distances](const Block* a, const Block* b) {
    auto da = distances.find(a);
    auto db = distances.find(b);
    return da != distances.end() && db != distances.end() && da->second < db->second;
  });
  mOwner->mLoopLists.push_back(std::make_unique<BlockList>(blocks.begin(), blocks.end()));
  mLoop = mOwner->mLoopLists.back().get();
  return mLoop;
}

// Breadth-first from the input blocks, which get distance 0. A block that no input block reaches
// has no entry, and callers must allow for that. The result is kept per model.
const std::map<const Block*, int>& TypeInferDebugImpl::computeDistancesFromInputs(const Model& model) {
  std::unique_ptr<std::map<const Block*, int>>& slot = mDistancesFromInputs[&model];
  if (slot) return *slot;
  slot = std::make_unique<std::map<const Block*, int>>();
  std::vector<const Block*> level;
  for (const Block& block : model)
    if (isInputBlock(block)) level.push_back(&block);
  std::vector<const Block*> nextLevel;
  for (int distance = 0; !level.empty(); ++distance) {
    nextLevel.clear();
    for (const Block* block : level) {
      // The first distance stored is the smallest, because levels are handled in rising order.
      // Skipping a block already stored also ends the walk on cyclic models and absorbs duplicates
      // within a level.
      if (!slot->emplace(block, distance).second) continue;
      for (const Wire& wire : *block)
        for (const Port& port : wire.ports()) nextLevel.push_back(&port.getBlock());
    }
    level.swap(nextLevel);
  }
  return *slot;
}

// ---------------------------------------------------------------- the implementation

TypeInferDebugImpl::TypeInferDebugImpl(GlobalTypePass& typePass, const Design& design)
    : mTypePass(&typePass), mDesign(&design) {
  // Roots are the models that carry the parameter at all; its value is not looked at. Other models
  // are examined only through a chain from a root.
  const Value* outputMode = A_SYNTH_OUTPUT_MODE.get(design.getContext()).get_ptr();
  for (const Model& model : design)
    if (model.findParam(outputMode)) mRootModels.push_back(&model);
}

TypeInferDebugImpl::~TypeInferDebugImpl() {
  // Finders and causes point at locations and loop lists; they go first.
  mLoopFinders.clear();
  mCausesPerLocation.clear();
  mCauses.clear();
  // Each location removes itself from the registry as it dies, so this must happen here, before
  // the members themselves are destroyed.
  mLocations.clear();
}

bool TypeInferDebugImpl::untyped(const Wire& wire, const RefChain& refChain) const {
  return !mTypePass->getType(wire, refChain).valid();
}

bool TypeInferDebugImpl::untyped(const Port& port, const RefChain& refChain) const {
  return untyped(port.getWire(), refChain);
}

// Gives a readable path such as "top/a/b" for the chain {a, b} starting in model top, or "top" for
// an empty chain. With a non-empty chain the block plays no part. The cached value for a chain is
// returned every time, and the registry, cause and wire maps rely on its address as an identity.
PureValueRef TypeInferDebugImpl::getModelPath(const Block& block, const RefChain& refChain) {
  Context* ctx = mDesign->getContext();
  if (refChain.empty()) {
    PureValueRef& path = mModelPaths[&block.getModel()];
    if (!path.valid()) path = StringValue::get(printedName(block.getModel().getName()), ctx);
    return path;
  }
  PureValueRef& path = mChainPaths[refChain];
  if (!path.valid()) {
    std::string text = printedName(refChain.front()->getModel().getName());
    for (const Block* modelBlock : refChain) text += "/" + printedName(modelBlock->getName());
    path = StringValue::get(text, ctx);
  }
  return path;
}

// Shallower paths come first, so "top/z" with one slash precedes "top/a/b" with two; a model is
// thus listed before the models inside it. At equal depth the text decides, with a prefix first.
bool TypeInferDebugImpl::modelPathLess(const PureValueRef& a, const PureValueRef& b) {
  const std::string& left = static_cast<const StringValue*>(a.get_ptr())->text();
  const std::string& right = static_cast<const StringValue*>(b.get_ptr())->text();
  const auto leftDepth = std::count(left.begin(), left.end(), '/');
  const auto rightDepth = std::count(right.begin(), right.end(), '/');
  if (leftDepth != rightDepth) return leftDepth < rightDepth;
  const std::size_t common = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < common; ++i) {
    // Comparing as signed bytes gives one order on platforms with either kind of plain char; bytes
    // from 128 up count as negative and sort before ASCII.
    const signed char l = static_cast<signed char>(left[i]);
    const signed char r = static_cast<signed char>(right[i]);
    if (l != r) return l < r;
  }
  return left.size() < right.size();
}

BlockLocationSpec* TypeInferDebugImpl::newLocation(const Block& block, const RefChain& refChain) {
  mLocations.push_back(std::make_unique<BlockLocationSpec>(this, &block, refChain));
  return mLocations.back().get();
}

void TypeInferDebugImpl::findInvalidTypeLocations() {
  if (mScanned) return;
  // Set before the walk and never reset here, so locations are not recorded twice.
  mScanned = true;
  for (const Model* root : mRootModels) {
    RefChain chain;
    scanModel(*root, chain);
  }
}

// The chain is extended around each descent and restored afterwards, so the caller's chain is
// unchanged on return. Locations are created for the chain as it stands at that moment.
void TypeInferDebugImpl::scanModel(const Model& model, RefChain& refChain) {
  for (const Block& block : model) {
    bool invalid = false;
    for (const Wire& wire : block)
      if (!invalid && untyped(wire, refChain)) invalid = true;
    for (const Port& port : block.ports())
      if (!invalid && untyped(port, refChain)) invalid = true;
    if (invalid) {
      BlockLocationSpec* location = newLocation(block, refChain);
      mInvalidTypeLocations.insert(location);
      // The typed wires are entered as well. A block that drives an untyped wire is recorded here
      // in any case, so the cause search finds a location for the driver of an untyped port.
      for (const Wire& wire : block)
        m_wireToLocationMap[std::make_pair(&wire, location->mModelPath.get_ptr())] = location;
    }
    if (!hasBlockType(block, A_MODEL_BLOCK)) continue;
    const Model* referred = util::internal::referredModel(block);
    if (!referred) continue;
    // Following a model that is already on the way down would never end. The report is made once
    // per model block, although the block can be met again on other chains.
    if (util::internal::entersModelOnChain(block, *referred, refChain)) {
      if (mReportedRecursions.insert(&block).second) util::reportRecursiveModelReference(block, *referred);
      continue;
    }
    // Made even when the block touches no untyped wire, so that a trace climbing out of the
    // referred model finds a location for it.
    mModelBlockLocations.insert(newLocation(block, refChain));
    refChain.push_back(&block);
    scanModel(*referred, refChain);
    refChain.pop_back();
  }
}

// Breadth-first through the drivers of untyped inputs. All locations met share the start's model
// instance; an untyped wire of the input block ends the search as an external cause, and the
// enclosing model is judged on its own.
void TypeInferDebugImpl::findCausesOfFailure(BlockLocationSpec* start, std::vector<CauseSpec*>& causes) {
  std::deque<BlockLocationSpec*> queue{start};
  std::set<BlockLocationSpec*, LocationOrder> visited;
  while (!queue.empty()) {
    BlockLocationSpec* location = queue.front();
    queue.pop_front();
    const RefChain& chain = location->mRefChain;
    // A second arrival is only a hint of a loop: when A feeds B and C and both feed D, A is queued
    // twice without any cycle. The finder decides, and is kept per location. The block is not
    // expanded again, which ends the search on loops.
    if (!visited.insert(location).second) {
      std::unique_ptr<LoopCauseFinder>& finder = mLoopFinders[location];
      if (!finder) finder = std::make_unique<LoopCauseFinder>(this, location->mBlock, &location->mRefChain);
      if (finder->foundLoop()) causes.push_back(CauseSpec::causeSpecGet(this, finder->getLoopBlocks(), chain));
      continue;
    }
    const Block& block = *location->mBlock;
    // Only a start location gets here, since input blocks met as drivers are turned into causes
    // below and never queued.
    if (isInputBlock(block)) {
      for (const Wire& wire : block)
        if (untyped(wire, chain)) causes.push_back(CauseSpec::causeSpecGet(this, &block, printedName(wire.getName()), chain));
      continue;
    }
    bool anyUntyped = false;
    for (const Port& port : block.ports()) {
      if (!untyped(port, chain)) continue;
      anyUntyped = true;
      const Wire& drivingWire = port.getWire();
      // The driver lies in the same model instance as the block.
      auto found = m_wireToLocationMap.find(std::make_pair(&drivingWire, location->mModelPath.get_ptr()));
      VORSK_ASSERT(found != m_wireToLocationMap.end());
      BlockLocationSpec* driver = found->second;
      if (isInputBlock(*driver->mBlock))
        causes.push_back(CauseSpec::causeSpecGet(this, driver->mBlock, printedName(drivingWire.getName()), chain));
      else
        queue.push_back(driver);
    }
    // For a location the scan marked as failing, typed inputs mean that one of its own output
    // wires is untyped, so the failure starts in this block.
    if (!anyUntyped) causes.push_back(CauseSpec::causeSpecGet(this, location));
  }
}

// ---------------------------------------------------------------- reports

void TypeInferDebugImpl::findLikelyFailureCauses(std::ostream& os) {
  findInvalidTypeLocations();
  for (BlockLocationSpec* location : mInvalidTypeLocations) {
    std::unique_ptr<std::vector<CauseSpec*>>& causes = mCausesPerLocation[location];
    // Searched on an earlier call; searching again would append the same causes to the list.
    if (causes) continue;
    causes = std::make_unique<std::vector<CauseSpec*>>();
    findCausesOfFailure(location, *causes);
  }
  // Paths pile up if the report is asked for again, but sorting and dropping repeats brings the
  // list back to one entry per model path. The sort must come first, because unique drops
  // neighbours only.
  for (BlockLocationSpec* location : mInvalidTypeLocations) mFailedModelPaths.push_back(location->mModelPath);
  mFailedModelPaths.sort(&TypeInferDebugImpl::modelPathLess);
  mFailedModelPaths.unique(
      [](const PureValueRef& a, const PureValueRef& b) { return a.get_ptr() == b.get_ptr(); });

  const int count = static_cast<int>(mFailedModelPaths.size());
  os << "Type inferencing failed in " << count << (count == 1 ? " model:" : " models:") << std::endl;
  for (const PureValueRef& path : mFailedModelPaths) {
    os << "\tModel: " << static_cast<const StringValue*>(path.get_ptr())->text() << std::endl;
    for (const std::unique_ptr<CauseSpec>& cause : mCauses) {
      // A cause belongs to exactly one model path, so it appears under that model only, whichever
      // of its blocks led to it.
      if (cause->mModelPath.get_ptr() != path.get_ptr()) continue;
      switch (cause->mKind) {
      case CauseSpec::CAUSE_EXTERNAL_INPUT:
        os << "\t\tLikely failure cause: external, input \"" << cause->mInputName << "\"" << std::endl;
        break;
      case CauseSpec::CAUSE_BLOCK:
        os << "\t\tLikely failure cause: block \"";
        writeReportName(os, cause->mLocation->mBlock->getName());
        os << "\", type " << reportBlockType(*cause->mLocation->mBlock) << std::endl;
        break;
      case CauseSpec::CAUSE_LOOP:
        os << "\t\tLikely failure cause: LOOP involving the following blocks:" << std::endl;
        for (const Block* block : *cause->mLoopBlocks) {
          os << "\t\t\tblock \"";
          writeReportName(os, block->getName());
          os << "\", type " << reportBlockType(*block) << std::endl;
        }
        break;
      default:
        VORSK_ASSERT(false);
      }
    }
  }
}

void TypeInferDebugImpl::getLikelyFailureTrace(std::ostream& os, const Block& block, const RefChain& refChain) {
  findInvalidTypeLocations();
  // A block instance the scan never met (another chain, a model outside
  // the examined ones) has nothing to show, like one without untyped wires.
  if (!BlockLocationSpec::find(this, &block, refChain)) return;
  // Having a location is not enough, because the scan also records fully typed model blocks when
  // it enters their models.
  bool touchesUntyped = false;
  for (const Wire& wire : block)
    if (!touchesUntyped && untyped(wire, refChain)) touchesUntyped = true;
  for (const Port& port : block.ports())
    if (!touchesUntyped && untyped(port, refChain)) touchesUntyped = true;
  if (!touchesUntyped) return;
  os << "Type inferencing failed in model \"";
  writeReportName(os, block.getModel().getName());
  os << "\"" << std::endl << "\t";
  traceFailureCauseOfInvalid(os, block, refChain);
}

namespace {
// One block of the trace's stack.
struct TraceItem {
  const Block* block;
  std::string indent;
  // An item comes back to the top of the stack after each driver pushed above it has been
  // finished; the flag keeps its heading from being printed again.
  bool headerWritten = false;
  // The port walk resumes here after a driver has been dealt with.
  Block::const_port_iterator nextPort;
  int untypedInputs = 0;
  int followed = 0;
};
} // namespace

// Depth-first over an explicit stack, so long chains of blocks inside a model do not deepen the
// call stack. It calls itself only to step out to the enclosing model.
void TypeInferDebugImpl::traceFailureCauseOfInvalid(std::ostream& os, const Block& start, const RefChain& refChain) {
  BlockLocationSpec* invalidTypesLocation = BlockLocationSpec::find(this, &start, refChain);
  if (!invalidTypesLocation) return;
  // Registers the known loops that the trace shows.
  std::vector<CauseSpec*> scratch;
  // Must run before the walk, which asks for known loops at each input. The collected causes are
  // not used here.
  findCausesOfFailure(invalidTypesLocation, scratch);

  std::vector<TraceItem> stack;
  stack.push_back(TraceItem{&start, "\t", false, start.port_begin(), 0, 0});
  std::set<const Block*> seen{&start};
  auto writeBlock = [&os](const Block& block) {
    os << "block \"";
    writeReportName(os, block.getName());
    os << "\", type " << reportBlockType(block);
  };

  while (!stack.empty()) {
    // The top is addressed by index because a push can move the stack's elements.
    const std::size_t top = stack.size() - 1;
    const Block& block = *stack[top].block;
    if (!stack[top].headerWritten) {
      writeBlock(block);
      os << std::endl;
      int untypedInputs = 0;
      for (const Port& port : block.ports())
        if (untyped(port, refChain)) ++untypedInputs;
      stack[top].untypedInputs = untypedInputs;
      stack[top].followed = 0;
      stack[top].headerWritten = true;
    }

    bool pushed = false;
    while (!pushed && stack[top].nextPort != block.port_end()) {
      TraceItem& item = stack[top];
      const Port& port = *item.nextPort;
      ++item.nextPort;
      const Wire& wire = port.getWire();
      const Block* driver = &wire.getBlock();
      // Tested before the seen set, so a loop is printed as a group even if one of its blocks was
      // met already, and the walk does not enter it.
      if (mKnownLoopCauses.hasKnownLoopCause(driver, refChain)) {
        os << std::endl << item.indent << "from LOOP, involving the following:" << std::endl;
        for (const Block* member : *mKnownLoopCauses.getKnownLoopCause(driver, refChain)->mLoopBlocks) {
          os << item.indent << "  ";
          writeBlock(*member);
          os << std::endl;
        }
        seen.insert(driver);
      } else if (seen.count(driver) == 0 && untyped(wire, refChain)) {
        ++item.followed;
        os << item.indent;
        // Numbers appear only where the trace branches: with untyped inputs x and y, x is marked
        // (1), and y is marked (2) once the way back from x is finished, if its driver is still
        // unseen.
        const bool numbered = item.untypedInputs > 1;
        if (numbered) os << "    (" << item.followed << ") ";
        os << "from input ";
        writeReportName(os, port.getName());
        os << ", ";
        // Built before the push, since item refers into the stack and may dangle once it grows.
        std::string indent = item.indent + (numbered ? "    " : "");
        stack.push_back(TraceItem{driver, std::move(indent), false, driver->port_begin(), 0, 0});
        pushed = true;
        seen.insert(driver);
      } else if (seen.count(driver) == 0) {
        // A typed driver prints nothing the first time. It is marked, so a further input from it
        // falls to the branch below.
        seen.insert(driver);
      } else {
        os << "from block \"";
        writeReportName(os, driver->getName());
        os << "\", already seen" << std::endl;
      }
    }

    // The missing type came from outside, so the trace goes on at the model block in the enclosing
    // model: for {a, b} that is block b under {a}. The chain gets shorter with each step, so this
    // ends at the root model.
    if (!pushed && isInputBlock(block) && !refChain.empty()) {
      const Block& modelBlock = *refChain.back();
      const RefChain outer(refChain.begin(), refChain.end() - 1);
      os << "From Model \"";
      writeReportName(os, getModelPath(modelBlock, outer));
      os << "\"" << std::endl;
      traceFailureCauseOfInvalid(os, modelBlock, outer);
    }

    // Without a push the port walk has reached its end, so the block is finished and its consumer
    // continues with the next port.
    if (!pushed && stack[top].nextPort == block.port_end()) stack.pop_back();
  }
}

} // namespace internal
} // namespace vorsk
