/*
 * Walks the connections of a design forwards or backwards, across model boundaries when a model
 * tree is given, and builds schedule constraints that are stored as a parameter on a model. A walk
 * turns its start into a task; run() hands tasks to step(), which asks the owner's keep() through
 * visit() and queues what follows, while crossBoundary() changes the chain of model blocks on
 * entering or leaving a model. Seen sets, kept lists and reported recursions last from one walk to
 * the next until reset(). The constraint builder is a small state machine: both points, then the
 * relation, then modifiers, then end().
 */
#include "vorsk/utilimpl.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace util {
namespace internal {

bool hasBlockType(const Block& block, const StaticString& type) {
  // The key is read in the block's own context because the test below compares pointers, not
  // contents. A block without the parameter gives false.
  Context* ctx = block.getContext();
  const Value* value = block.findParam(A_BLOCK_TYPE.get(ctx).get_ptr());
  return value && value == type.get(ctx).get_ptr();
}

const Model* referredModel(const Block& modelBlock) {
  return getModelFromParam(modelBlock.getParam(A_MODEL_NODE.get(modelBlock.getContext())));
}

// Without this test a recursive reference would be entered again under an ever longer chain, and
// the seen sets, which are keyed by chain, would not stop it. Example: model A holds block b
// referring to B, and B holds block a referring to A. Under the chain (b), block a is refused
// because b lies in A.
bool entersModelOnChain(const Block& modelBlock, const Model& referred, const RefChain& refChain) {
  if (&referred == &modelBlock.getModel()) return true;
  for (const Block* entry : refChain) {
    if (!entry) continue;
    if (&referred == &entry->getModel() || &referred == referredModel(*entry)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- connection traces

void ConnectionTraceImpl::reset() {
  // Until this runs, a second walk from the same element under the same chain ends at once, since
  // the element is still in its seen set.
  mSeenWires.clear();
  mSeenPorts.clear();
  mSeenBlocks.clear();
  mKeptPorts.clear();
  mKeptWires.clear();
  mKeptBlocks.clear();
  mReportedRecursions.clear();
  mCurrentChain = &mDefaultChain;
}

void ConnectionTraceImpl::traceForward(const Wire& wire) {
  // The task gets its own copy of the chain, so the walk does not depend on mCurrentChain once it
  // has started. The other three starts do the same.
  run(Task{Step::kForwardWire, &wire, std::make_shared<const RefChain>(*mCurrentChain)});
}

void ConnectionTraceImpl::traceForward(const Block& block) {
  run(Task{Step::kForwardBlock, &block, std::make_shared<const RefChain>(*mCurrentChain)});
}

void ConnectionTraceImpl::traceBackward(const Port& port) {
  run(Task{Step::kBackwardPort, &port, std::make_shared<const RefChain>(*mCurrentChain)});
}

void ConnectionTraceImpl::traceBackward(const Block& block) {
  run(Task{Step::kBackwardBlock, &block, std::make_shared<const RefChain>(*mCurrentChain)});
}

void ConnectionTraceImpl::run(Task first) {
  std::vector<Task> stack{std::move(first)};
  std::vector<Task> next;
  while (!stack.empty()) {
    // Taking the newest task finishes everything below one step before its next sibling starts. If
    // a step yields A, B and C, they are pushed as C, B, A; A runs next, and its own follow-ups
    // run before B.
    Task task = std::move(stack.back());
    stack.pop_back();
    next.clear();
    step(task, next);
    // The first step must run first: it goes on top.
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
  }
}

template <class T>
bool ConnectionTraceImpl::visit(const T& element, const RefChain& chain, SeenSet<T>& seen, std::vector<T*>& kept) {
  // The key is the chain plus the element: a wire inside a model that is reached through two model
  // blocks counts twice, while a loop in the design returns to a stored pair and ends there.
  // Inserting before keep() means keep() is asked once per pair.
  if (!seen.emplace(chain, &element).second) return false;
  const ConnectionTrace::KeepResult result = mOwner.keep(element, chain);
  // The trace reads the design only; the kept lists hand the elements back
  // as the caller's design gave them.
  if (result & ConnectionTrace::KEEP_AND_CONTINUE) kept.push_back(const_cast<T*>(&element));
  // Keeping and stopping are tested separately, so a result with both bits set keeps the element
  // and still ends the walk at it.
  return !(result & ConnectionTrace::SKIP_AND_STOP);
}

const Model* ConnectionTraceImpl::enter(const Block& modelBlock, const RefChain& chain) {
  // No seen set filters here, because each port or wire through which the walk reaches the model
  // block leads to a different place inside. keep() is therefore asked again for each such
  // arrival.
  const ConnectionTrace::KeepResult result = mOwner.keep(modelBlock, chain);
  if (result & ConnectionTrace::KEEP_AND_CONTINUE) mKeptBlocks.push_back(const_cast<Block*>(&modelBlock));
  if (result & ConnectionTrace::SKIP_AND_STOP) return nullptr;
  const Model* model = referredModel(modelBlock);
  if (!model) return nullptr;
  if (entersModelOnChain(modelBlock, *model, chain)) {
    // The walk is refused on each arrival, but the report is made once per block, whatever the
    // chain.
    if (mReportedRecursions.insert(&modelBlock).second) reportRecursiveModelReference(modelBlock, *model);
    return nullptr;
  }
  return model;
}

// False means that the block is no boundary and the caller goes on through it as a plain block.
// True means that the boundary was dealt with, even if nothing was queued, so the walk does not
// also jump from a model block's port to all of its wires. Without a model tree, model blocks are
// passed like plain ones.
bool ConnectionTraceImpl::crossBoundary(const Block& block, const PureValueRef& name, bool forward, const Task& task,
                                        std::vector<Task>& next) {
  if (!mModelTree) return false;
  const RefChain& chain = *task.chain;
  // The step that goes on at the element found on the other side: forwards
  // a wire, backwards a port.
  auto goOn = [&](const Block& other, const std::shared_ptr<const RefChain>& otherChain) {
    // The two sides are matched by name: going forwards into a model, port "x" of the model block
    // continues at wire "x" of an input block inside. An input block without that wire queues
    // nothing.
    const void* element = forward ? static_cast<const void*>(other.getWire(name))
                                  : static_cast<const void*>(other.getPort(name));
    if (element) next.push_back(Task{forward ? Step::kForwardWire : Step::kBackwardPort, element, otherChain});
  };
  if (hasBlockType(block, A_MODEL_BLOCK)) {
    // Into the model, at its input (forwards) or output (backwards) blocks.
    const Model* model = enter(block, chain);
    if (!model) return true;
    // The chain is copied before it grows, since other queued tasks may still share the old one.
    auto inner = std::make_shared<RefChain>(chain);
    inner->push_back(&block);
    const std::shared_ptr<const RefChain> innerChain(std::move(inner));
    const StaticString& boundary = forward ? A_INPUT_BLOCK : A_OUTPUT_BLOCK;
    for (const Block& inside : *model)
      if (hasBlockType(inside, boundary)) goOn(inside, innerChain);
    return true;
  }
  if (!hasBlockType(block, forward ? A_OUTPUT_BLOCK : A_INPUT_BLOCK)) return false;
  // Out of the model, at the chain's last entry or, with an empty chain, at
  // every model block that refers to the model.
  const std::shared_ptr<const RefChain> outerChain =
      chain.empty() ? task.chain : std::make_shared<const RefChain>(chain.begin(), chain.end() - 1);
  // With the chain (a, b) the walk goes on at b only, under the chain (a), so it comes out where
  // it went in and not at other users of the model. With an empty chain the outer chain stays
  // empty.
  for (const Block* refBlock : mModelTree->getRefBlocks(block.getModel()))
    if (chain.empty() || refBlock == chain.back()) goOn(*refBlock, outerChain);
  return true;
}

// The step tells which type the untyped element pointer has, so the two must be set together
// whenever a task is made. Forwards the cycle is wire, ports it feeds, their blocks, wires of
// those blocks; backwards it is port, its wire, the wire's block, ports of that block.
void ConnectionTraceImpl::step(const Task& task, std::vector<Task>& next) {
  const RefChain& chain = *task.chain;
  switch (task.step) {
  case Step::kForwardPort: {
    const Port& port = *static_cast<const Port*>(task.element);
    if (!visit(port, chain, mSeenPorts, mKeptPorts)) return;
    const Block& block = port.getBlock();
    if (!crossBoundary(block, port.getName(), true, task, next))
      next.push_back(Task{Step::kForwardBlock, &block, task.chain});
    return;
  }
  case Step::kForwardWire: {
    const Wire& wire = *static_cast<const Wire*>(task.element);
    if (!visit(wire, chain, mSeenWires, mKeptWires)) return;
    for (const Port& port : wire.ports()) next.push_back(Task{Step::kForwardPort, &port, task.chain});
    return;
  }
  case Step::kForwardBlock: {
    const Block& block = *static_cast<const Block*>(task.element);
    if (!visit(block, chain, mSeenBlocks, mKeptBlocks)) return;
    for (const Wire& wire : block) next.push_back(Task{Step::kForwardWire, &wire, task.chain});
    return;
  }
  case Step::kBackwardPort: {
    const Port& port = *static_cast<const Port*>(task.element);
    if (!visit(port, chain, mSeenPorts, mKeptPorts)) return;
    next.push_back(Task{Step::kBackwardWire, &port.getWire(), task.chain});
    return;
  }
  case Step::kBackwardWire: {
    const Wire& wire = *static_cast<const Wire*>(task.element);
    if (!visit(wire, chain, mSeenWires, mKeptWires)) return;
    const Block& block = wire.getBlock();
    if (!crossBoundary(block, wire.getName(), false, task, next))
      next.push_back(Task{Step::kBackwardBlock, &block, task.chain});
    return;
  }
  case Step::kBackwardBlock: {
    const Block& block = *static_cast<const Block*>(task.element);
    if (!visit(block, chain, mSeenBlocks, mKeptBlocks)) return;
    for (const Port& port : block.ports()) next.push_back(Task{Step::kBackwardPort, &port, task.chain});
    return;
  }
  }
}

// ---------------------------------------------------------------- latency constraints

void LatencyConstraintCreatorImpl::excludeState(int mask) {
  // The state goes from 0 through 1 or 2 to 3 as the points arrive in either order. The test
  // against 4 is needed because 4 shares no bit with the masks 1 and 2 and would pass the first
  // test.
  VORSK_ASSERT((0 == (mState & mask)) && (mState < 4));
  mState |= mask;
}

bool LatencyConstraintCreatorImpl::allowed(const Block* block, bool port) {
  if (port && (hasBlockType(*block, A_SIGNAL_OUT_BLOCK) || hasBlockType(*block, A_CHANNEL_OUT_BLOCK))) return true;
  if (!port && (hasBlockType(*block, A_SIGNAL_IN_BLOCK) || hasBlockType(*block, A_CHANNEL_IN_BLOCK))) return true;
  return hasBlockType(*block, A_MODEL_BLOCK) || hasBlockType(*block, A_EXT_IFACE_BLOCK) ||
         hasBlockType(*block, A_LATENCY_PLACEHOLDER_BLOCK);
}

void LatencyConstraintCreatorImpl::netlistPoint(int index, const Port* port, const RefChain& refChain) {
  VORSK_ASSERT(port != nullptr);
  const Block* block = &port->getBlock();
  VORSK_ASSERT(allowed(block, true));
  // The tag keeps a port and a wire of the same name on one block apart.
  storePoint(index, block, A_PORT_TAG, port->getName(), refChain);
}

void LatencyConstraintCreatorImpl::netlistPoint(int index, const Wire* wire, const RefChain& refChain) {
  VORSK_ASSERT(wire != nullptr);
  const Block* block = &wire->getBlock();
  VORSK_ASSERT(allowed(block, false));
  storePoint(index, block, A_WIRE_TAG, wire->getName(), refChain);
}

void LatencyConstraintCreatorImpl::storePoint(int index, const Block* block, const StaticString& tag,
                                              const PureValueRef& ioName, const RefChain& refChain) {
  Context* ctx = mDesign.getContext();
  const PureValueRef modelName = block->getModel().getName();
  if (index == 0) {
    // The model is looked up by name and then compared by address, since another design may have a
    // model of the same name.
    mTargetModel = mDesign.getModel(modelName);
    // A point outside the creator's design.
    VORSK_ASSERT(mTargetModel == &block->getModel());
  }
  // A point is the tuple (block name, port or wire tag, port or wire name, location).
  PureValueRef point = PureTupleValue::get(block->getName(), tag.get(ctx), ioName,
                                           appendChainOrModel(modelName, refChain), ctx);
  (index == 0 ? mFromPoint : mToPoint) = point;
}

PureValueRef LatencyConstraintCreatorImpl::appendChainOrModel(const PureValueRef& modelName,
                                                              const RefChain& refChain) const {
  Context* ctx = mDesign.getContext();
  if (refChain.empty()) return PureTupleValue::get(A_MODEL_TAG.get(ctx), modelName, ctx);
  // The key constants below are read in the design's context.
  ContextMgr scope(ctx);
  std::vector<PureValueRef> links;
  for (const Block* block : refChain) {
    VORSK_ASSERT(block != nullptr);
    VORSK_ASSERT(A_MODEL_BLOCK == block->getParam(A_BLOCK_TYPE));
    // Order matters: the links run from the outermost model block inwards. For a chain of b1 in
    // model top and b2 in model mid, the result is (refChainTag ((top b1) (mid b2))).
    links.push_back(PureTupleValue::get(block->getModel().getName(), block->getName(), ctx));
  }
  return PureTupleValue::get(A_REFCHAIN_TAG.get(ctx), PureTupleValue::get(links, ctx), ctx);
}

void LatencyConstraintCreatorImpl::latencyCondition(const StaticString& relation, int amount) {
  // 3 is 1 | 2, so both points must be given. Moving to 4 closes the points and opens the
  // modifiers.
  VORSK_ASSERT(mState == 3);
  mState = 4;
  mRelation = relation.get(mDesign.getContext());
  mAmount = amount;
}

void LatencyConstraintCreatorImpl::addModifier(const PureValueRef& value) {
  VORSK_ASSERT(mState == 4);
  mModifiers.push_back(value);
}

LatencyConstraintCreator::Status LatencyConstraintCreatorImpl::end() {
  VorskUtils::requireStrictScheduleConstraints();
  VORSK_ASSERT(mState == 4);
  Context* ctx = mDesign.getContext();
  const PureValueRef constraintsKey = A_SYNTH_SCHEDULE_CONSTRAINTS.get(ctx);
  const Value* existing = mTargetModel->findParam(constraintsKey.get_ptr());
  const PureTupleValue* constraints = dynamic_cast<const PureTupleValue*>(existing);
  LatencyConstraintCreator::Status status = LatencyConstraintCreator::STATUS_OK;
  if (existing && !constraints) {
    // Never overwrite what a design file put there.
    log::error("BAD_SCHEDULE_CONSTRAINTS", log::LogParams("scheduleConstraints", existing->toString()) %
                                               log::LogParams("modelName", mTargetModel->getName()));
    status = LatencyConstraintCreator::STATUS_NOT_STORED;
  } else {
    std::vector<PureValueRef> entries;
    // The stored tuple is not changed in place: its entries are copied, the new one is added last,
    // and a new tuple replaces the parameter. Two stored constraints become three, in their old
    // order.
    if (constraints) entries.assign(constraints->begin(), constraints->end());
    std::vector<PureValueRef> entry{mFromPoint, mToPoint, mRelation, NumberValue::get(mAmount, ctx)};
    entry.insert(entry.end(), mModifiers.begin(), mModifiers.end());
    entries.push_back(PureTupleValue::get(entry, ctx));
    mTargetModel->setParam(constraintsKey, PureTupleValue::get(entries, ctx));
  }
  // The state also goes back to 0 when nothing was stored, so the creator can take a new pair of
  // points after either status.
  mState = 0;
  // A reused creator starts the next constraint without these modifiers.
  mModifiers.clear();
  return status;
}

} // namespace internal
} // namespace util
} // namespace vorsk
