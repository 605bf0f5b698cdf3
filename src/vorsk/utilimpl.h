#pragma once
// The state objects behind the connection traces and the schedule-constraint
// builder of util.h, and the block-type test they share with the diagnosis
// of failed type inference.

#include <memory>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorsk/util.h"

namespace vorsk {

class Model;

namespace util {
namespace internal {

// Whether the block's "blockType" value is the key's value in the block's
// context (identity).
bool hasBlockType(const Block& block, const StaticString& type);

// The model that a model block's "modelNode" parameter refers to, or null.
const Model* referredModel(const Block& modelBlock);

// Whether entering the model block from the chain would enter a model that
// already lies on the way down to it (the block's own model, the model of an
// entry of the chain, or a model an entry refers to).
bool entersModelOnChain(const Block& modelBlock, const Model& referred, const RefChain& refChain);

class ConnectionTraceImpl {
public:
  template <class T> using SeenSet = std::set<std::pair<RefChain, const T*>>;

  ConnectionTraceImpl(ConnectionTrace& owner, ModelTreePass* modelTree)
      : mOwner(owner), mModelTree(modelTree), mCurrentChain(&mDefaultChain) {}

  void reset();

  // The walks; each runs with an explicit stack in the order of a
  // depth-first recursion, so that long chains of blocks cannot exhaust the
  // call stack.
  void traceForward(const Wire& wire);
  void traceForward(const Block& block);
  void traceBackward(const Port& port);
  void traceBackward(const Block& block);

  ConnectionTrace& mOwner;
  ModelTreePass* mModelTree;
  const RefChain mDefaultChain;
  const RefChain* mCurrentChain;
  SeenSet<Wire> mSeenWires;
  SeenSet<Port> mSeenPorts;
  SeenSet<Block> mSeenBlocks;
  std::vector<Port*> mKeptPorts;
  std::vector<Wire*> mKeptWires;
  std::vector<Block*> mKeptBlocks;
  // Model blocks reported as referring back up the chain.
  std::unordered_set<const Block*> mReportedRecursions;

private:
  enum class Step { kForwardPort, kForwardWire, kForwardBlock, kBackwardPort, kBackwardWire, kBackwardBlock };
  struct Task {
    Step step;
    const void* element;
    std::shared_ptr<const RefChain> chain;
  };

  void run(Task first);
  // The common rule: false when the element was seen under the chain or
  // keep() asks to stop there.
  template <class T>
  bool visit(const T& element, const RefChain& chain, SeenSet<T>& seen, std::vector<T*>& kept);
  // Asks keep() for the model block and follows its model reference; null
  // when the walk does not enter.
  const Model* enter(const Block& modelBlock, const RefChain& chain);
  // With a model tree, at a model block (entering) or at the output
  // (forwards) or input (backwards) block of a model (leaving): queues the
  // steps on the other side, at the wire (forwards) or port (backwards) of
  // the given name, and answers true.
  bool crossBoundary(const Block& block, const PureValueRef& name, bool forward, const Task& task,
                     std::vector<Task>& next);
  // Runs one step; the steps it leads to are appended to next in the order
  // a recursion would run them.
  void step(const Task& task, std::vector<Task>& next);
};

class LatencyConstraintCreatorImpl {
public:
  explicit LatencyConstraintCreatorImpl(Design& design) : mDesign(design) {}

  // Asserts that the point of the mask (1 from, 2 to) is not given yet and
  // no relation either, then records it.
  void excludeState(int mask);
  // Whether the block may carry a point on a port (or on a wire).
  static bool allowed(const Block* block, bool port);
  // Makes point 0 (from) or 1 (to); the from point also fixes the model
  // that the constraint is stored on.
  void netlistPoint(int index, const Port* port, const RefChain& refChain);
  void netlistPoint(int index, const Wire* wire, const RefChain& refChain);
  void latencyCondition(const StaticString& relation, int amount);
  void addModifier(const PureValueRef& value);
  LatencyConstraintCreator::Status end();

  int mState = 0;
  PureValueRef mFromPoint;
  PureValueRef mToPoint;
  Model* mTargetModel = nullptr;
  PureValueRef mRelation;
  int mAmount = 0;
  std::vector<PureValueRef> mModifiers;
  Design& mDesign;

private:
  void storePoint(int index, const Block* block, const StaticString& tag, const PureValueRef& ioName,
                  const RefChain& refChain);
  // The location of a point: (modelTag model name) for an empty chain,
  // otherwise (refChainTag ((model name, model block name) ...)).
  PureValueRef appendChainOrModel(const PureValueRef& modelName, const RefChain& refChain) const;
};

} // namespace internal
} // namespace util
} // namespace vorsk
