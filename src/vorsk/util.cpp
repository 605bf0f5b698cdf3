/*
 * Searches the connections of a design and names places in it. Connection traces and the builder
 * of schedule constraints pass their calls to an owned implementation object that holds the state;
 * a trace adds the keep() decisions, which subclasses override. The boundary traces run a
 * depth-first search on an explicit stack, with one template per direction behind the const and
 * mutable overloads, while the indirect searches follow chains of one-input, one-output blocks.
 * Query points pair a type with a matching info object at construction, and their getters rely on
 * that pairing.
 */
#include "vorsk/util.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace util {

using internal::hasBlockType;

// ---------------------------------------------------------------- connection traces

ConnectionTrace::ConnectionTrace() : mImpl(new internal::ConnectionTraceImpl(*this, nullptr)) {}

// The implementation takes *this before a derived trace is constructed, so a virtual keep() call
// made at this point would reach the defaults below and not the override.
ConnectionTrace::ConnectionTrace(ModelTreePass& modelTree)
    : mImpl(new internal::ConnectionTraceImpl(*this, &modelTree)) {}

ConnectionTrace::~ConnectionTrace() { delete mImpl; }

void ConnectionTrace::reset() { mImpl->reset(); }

ConnectionTrace::KeepResult ConnectionTrace::keep(const Port&, const RefChain&) { return SKIP_AND_CONTINUE; }
ConnectionTrace::KeepResult ConnectionTrace::keep(const Wire&, const RefChain&) { return SKIP_AND_CONTINUE; }
ConnectionTrace::KeepResult ConnectionTrace::keep(const Block&, const RefChain&) { return SKIP_AND_CONTINUE; }

void ConnectionTrace::startRefChain(const RefChain& refChain) { mImpl->mCurrentChain = &refChain; }

void ConnectionTrace::traceForward(const Wire& wire) { mImpl->traceForward(wire); }
void ConnectionTrace::traceForward(const Block& block) { mImpl->traceForward(block); }
void ConnectionTrace::traceBackward(const Port& port) { mImpl->traceBackward(port); }
void ConnectionTrace::traceBackward(const Block& block) { mImpl->traceBackward(block); }

// The iterators run over the vectors in which the traces record, so a further trace or a reset()
// can leave them dangling; finish the loop first or take new ones.
ConnectionTrace::port_iterator ConnectionTrace::port_begin() { return port_iterator(mImpl->mKeptPorts.cbegin()); }
ConnectionTrace::port_iterator ConnectionTrace::port_end() { return port_iterator(mImpl->mKeptPorts.cend()); }
ConnectionTrace::const_port_iterator ConnectionTrace::port_begin() const {
  return const_port_iterator(mImpl->mKeptPorts.cbegin());
}
ConnectionTrace::const_port_iterator ConnectionTrace::port_end() const {
  return const_port_iterator(mImpl->mKeptPorts.cend());
}
ConnectionTrace::wire_iterator ConnectionTrace::wire_begin() { return wire_iterator(mImpl->mKeptWires.cbegin()); }
ConnectionTrace::wire_iterator ConnectionTrace::wire_end() { return wire_iterator(mImpl->mKeptWires.cend()); }
ConnectionTrace::const_wire_iterator ConnectionTrace::wire_begin() const {
  return const_wire_iterator(mImpl->mKeptWires.cbegin());
}
ConnectionTrace::const_wire_iterator ConnectionTrace::wire_end() const {
  return const_wire_iterator(mImpl->mKeptWires.cend());
}
ConnectionTrace::block_iterator ConnectionTrace::block_begin() { return block_iterator(mImpl->mKeptBlocks.cbegin()); }
ConnectionTrace::block_iterator ConnectionTrace::block_end() { return block_iterator(mImpl->mKeptBlocks.cend()); }
ConnectionTrace::const_block_iterator ConnectionTrace::block_begin() const {
  return const_block_iterator(mImpl->mKeptBlocks.cbegin());
}
ConnectionTrace::const_block_iterator ConnectionTrace::block_end() const {
  return const_block_iterator(mImpl->mKeptBlocks.cend());
}
std::size_t ConnectionTrace::port_size() const { return mImpl->mKeptPorts.size(); }
std::size_t ConnectionTrace::wire_size() const { return mImpl->mKeptWires.size(); }
std::size_t ConnectionTrace::block_size() const { return mImpl->mKeptBlocks.size(); }

ConnectedToScheduledSubSystem::ConnectedToScheduledSubSystem(ModelTreePass& modelTree) : ConnectionTrace(modelTree) {}

ConnectionTrace::KeepResult ConnectedToScheduledSubSystem::keep(const Block& block, const RefChain&) {
  if (hasBlockType(block, A_MODEL_BLOCK)) {
    // A scheduled model is recorded and not entered. An unscheduled one, or a block whose model is
    // not found, is passed without a record, so the walk goes on.
    const Model* model = internal::referredModel(block);
    return model && isScheduledModel(*model) ? KEEP_AND_STOP : SKIP_AND_CONTINUE;
  }
  if (hasBlockType(block, A_DELAY_BLOCK)) {
    const NumberValue* length =
        dynamic_cast<const NumberValue*>(block.findParam(A_DELAY_LENGTH.get(block.getContext()).get_ptr()));
    // Only a length known to be zero lets the walk through; a missing length, or one that is not a
    // number, ends it just as a real delay does.
    return length && length->toInt() == 0 ? SKIP_AND_CONTINUE : SKIP_AND_STOP;
  }
  return isIPBlock(block) ? KEEP_AND_STOP : SKIP_AND_STOP;
}

// ---------------------------------------------------------------- boundary traces

namespace {

bool isPackBlock(const Block& block) {
  return hasBlockType(block, A_VPACK_BLOCK) || hasBlockType(block, A_VUNPACK_BLOCK) ||
         hasBlockType(block, A_CPACK_BLOCK) || hasBlockType(block, A_CUNPACK_BLOCK);
}

// The kind of the block that drives a port, seen backwards.
TraceFlags driverKind(const Block& block) {
  if (hasBlockType(block, A_INPUT_BLOCK)) return TRACE_MODEL_IO;
  if (hasBlockType(block, A_SIGNAL_OUT_BLOCK) || hasBlockType(block, A_CHANNEL_OUT_BLOCK)) return TRACE_SIGNAL_IO;
  if (hasBlockType(block, A_BUS_OUT_BLOCK)) return TRACE_BUS_IO;
  return TRACE_OTHER;
}

// The kind of the block that a wire feeds, seen forwards.
TraceFlags consumerKind(const Block& block) {
  if (hasBlockType(block, A_OUTPUT_BLOCK)) return TRACE_MODEL_IO;
  if (hasBlockType(block, A_SIGNAL_IN_BLOCK) || hasBlockType(block, A_CHANNEL_IN_BLOCK)) return TRACE_SIGNAL_IO;
  if (hasBlockType(block, A_BUS_IN_BLOCK)) return TRACE_BUS_IO;
  return TRACE_OTHER;
}

// One entry of the explicit stack of a boundary trace: a port to look at, or
// the end of the inputs (outputs) of a pack block that the trace stepped
// through, which leaves the current path then.
template <class PortT> struct BoundaryItem {
  PortT* port;
  const Block* leave;
};

// Depth first through pack blocks, in the order a recursion over the pack
// block's inputs would take; a pack block already on the current path (a
// loop of pack blocks) is not stepped through again.
template <class PortT, class WireT>
TraceFlags portBackward(PortT& start, TraceFlags flags, std::vector<WireT*>* wires) {
  const bool collect = wires && !(flags & TRACE_NO_COLLECT);
  TraceFlags result = TRACE_NONE;
  std::vector<BoundaryItem<PortT>> stack{{&start, nullptr}};
  // Holds the pack blocks between the start and the current port, not all that were ever seen. A
  // pack block reached through two separate inputs is therefore walked twice and its wires are
  // appended twice, which a set of visited blocks would change.
  std::unordered_set<const Block*> onPath;
  std::vector<PortT*> inputs;
  while (!stack.empty()) {
    const BoundaryItem<PortT> item = stack.back();
    stack.pop_back();
    if (item.leave) {
      onPath.erase(item.leave);
      continue;
    }
    WireT& wire = item.port->getWire();
    auto& block = wire.getBlock();
    const TraceFlags kind = driverKind(block);
    if (kind == TRACE_OTHER && (flags & TRACE_THROUGH_PACK) && isPackBlock(block)) {
      // A failed insert means that a loop has closed. This branch adds nothing, and the search
      // ends because no path can hold a block twice.
      if (!onPath.insert(&block).second) continue;
      // The marker goes beneath the inputs, so it is popped only after everything behind them has
      // been handled. Pushed last, it would take the block off the path at once, and a loop would
      // be walked for ever.
      stack.push_back({nullptr, &block});
      inputs.clear();
      for (PortT& input : block.ports()) inputs.push_back(&input);
      // Pushed in reverse because the stack hands out the last item first: inputs a, b, c are
      // pushed as c, b, a and visited as a, b, c, which fixes the order of the collected wires.
      for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) stack.push_back({*it, nullptr});
      continue;
    }
    // The kinds 1 to 8 and the options 16 and 32 are separate bits, so an option never shows up in
    // the result. With TRACE_MODEL_IO | TRACE_THROUGH_PACK, which is 17, a TRACE_SIGNAL_IO driver
    // gives 17 & 2 = 0 and is passed over.
    if (flags & kind) {
      result |= kind;
      if (collect) wires->push_back(&wire);
    }
  }
  return result;
}

// The mirror of portBackward with two differences: the start is a wire, so the stack begins with
// all the ports it feeds, and stepping through a pack block goes on at the ports fed by each of
// its output wires.
template <class PortT, class WireT>
TraceFlags wireForward(WireT& start, TraceFlags flags, std::vector<PortT*>* ports) {
  const bool collect = ports && !(flags & TRACE_NO_COLLECT);
  TraceFlags result = TRACE_NONE;
  std::vector<BoundaryItem<PortT>> stack;
  std::unordered_set<const Block*> onPath;
  std::vector<PortT*> fed;
  auto pushPortsOf = [&](WireT& wire) {
    for (PortT& port : wire.ports()) fed.push_back(&port);
  };
  fed.clear();
  pushPortsOf(start);
  for (auto it = fed.rbegin(); it != fed.rend(); ++it) stack.push_back({*it, nullptr});
  while (!stack.empty()) {
    const BoundaryItem<PortT> item = stack.back();
    stack.pop_back();
    if (item.leave) {
      onPath.erase(item.leave);
      continue;
    }
    auto& block = item.port->getBlock();
    const TraceFlags kind = consumerKind(block);
    if (kind == TRACE_OTHER && (flags & TRACE_THROUGH_PACK) && isPackBlock(block)) {
      if (!onPath.insert(&block).second) continue;
      stack.push_back({nullptr, &block});
      fed.clear();
      for (WireT& output : block) pushPortsOf(output);
      for (auto it = fed.rbegin(); it != fed.rend(); ++it) stack.push_back({*it, nullptr});
      continue;
    }
    if (flags & kind) {
      result |= kind;
      if (collect) ports->push_back(item.port);
    }
  }
  return result;
}

bool hasOneOf(const Block& block, const BlockTypeList& blockTypes) {
  const Value* type = block.findParam(A_BLOCK_TYPE.get(block.getContext()).get_ptr());
  // A block without a type matches nothing, not even a null entry in the list.
  if (!type) return false;
  return std::any_of(blockTypes.begin(), blockTypes.end(),
                     [type](const ValueRefBase<const Value>& candidate) { return candidate.get_ptr() == type; });
}

bool oneInOneOut(const Block& block) { return block.port_size() == 1 && block.getWireCount() == 1; }

} // namespace

TraceFlags tracePortBackward(const Port& port, TraceFlags flags, std::vector<const Wire*>& wires) {
  return portBackward<const Port, const Wire>(port, flags, &wires);
}

TraceFlags tracePortBackward(Port& port, TraceFlags flags, std::vector<Wire*>& wires) {
  return portBackward<Port, Wire>(port, flags, &wires);
}

TraceFlags tracePortBackward(const Port& port, TraceFlags flags) {
  return portBackward<const Port, const Wire>(port, flags | TRACE_NO_COLLECT, nullptr);
}

TraceFlags traceWireForward(const Wire& wire, TraceFlags flags, std::vector<const Port*>& ports) {
  return wireForward<const Port, const Wire>(wire, flags, &ports);
}

TraceFlags traceWireForward(Wire& wire, TraceFlags flags, std::vector<Port*>& ports) {
  return wireForward<Port, Wire>(wire, flags, &ports);
}

TraceFlags traceWireForward(const Wire& wire, TraceFlags flags) {
  return wireForward<const Port, const Wire>(wire, flags | TRACE_NO_COLLECT, nullptr);
}

void findIndirConnectPorts(const Wire& wire, const BlockTypeList& blockTypes, std::vector<const Port*>& ports) {
  std::deque<const Wire*> queue{&wire};
  // The start wire counts as seen, so that a ring back to it does not list
  // its ports a second time.
  std::set<const Wire*> seen{&wire};
  // A wire is queued at most once, so the search ends in rings too and does not list a port again
  // when two chains meet on one wire.
  while (!queue.empty()) {
    const Wire* current = queue.front();
    queue.pop_front();
    for (const Port& port : current->ports()) {
      const Block& block = port.getBlock();
      // The type is tested before the shape: a one-input, one-output block of a listed type is
      // recorded and not walked through. A block that is neither listed nor of that shape, say one
      // with two inputs, ends its branch unrecorded.
      if (hasOneOf(block, blockTypes)) {
        ports.push_back(&port);
      } else if (oneInOneOut(block)) {
        const Wire* onward = &*block.begin();
        if (seen.insert(onward).second) queue.push_back(onward);
      }
    }
  }
}

const Wire* findIndirConnectWire(const Port& port, const BlockTypeList& blockTypes) {
  std::set<const Port*> seen;
  const Port* current = &port;
  // One input means one way back, so a plain loop is enough. The driver's type is tested before
  // any step, so the wire at the start port can already be the answer.
  for (;;) {
    const Wire& wire = current->getWire();
    const Block& block = wire.getBlock();
    if (hasOneOf(block, blockTypes)) return &wire;
    if (!oneInOneOut(block)) return nullptr;
    const Port* input = &*block.port_begin();
    // The start port is not in seen, so a ring through it is walked a little over once: from input
    // a of one block to input b of the next, back to a, and then b is found in seen and the result
    // is null.
    if (!seen.insert(input).second) return nullptr;
    current = input;
  }
}

// ---------------------------------------------------------------- query points

QueryPoint::QPInfo::~QPInfo() = default;

QueryPoint::QPInfoModelIO::QPInfoModelIO(const PureValueRef& ioName, IoType ioType, UnrollingState unrollingState)
    : mIoName(ioName), mIoType(ioType), mUnrollingState(unrollingState) {}

QueryPoint::QPInfoExtIpBlockIO::QPInfoExtIpBlockIO(const Block* block, const PureValueRef& ioName, IoType ioType)
    : blockPtr(block), mIoName(ioName), mIoType(ioType) {}

const Block& QueryPoint::QPInfoExtIpBlockIO::getBlock() const {
  VORSK_ASSERT(blockPtr != nullptr);
  return *blockPtr;
}

QueryPoint::QueryPoint(const Model& model, const RefChain& refChain, const PureValueRef& ioName, IoType ioType,
                       UnrollingState unrollingState)
    : mModel(&model), mRefChain(refChain), mQueryPointType(QP_TYPE_MODEL_BOUNDARY),
      mInfo(new QPInfoModelIO(ioName, ioType, unrollingState)) {
  // A missing block and an unknown name give the same report. The members are set by now, so the
  // query point is complete even after an error.
  if (ioType == IO_TYPE_OUTPUT) {
    const Block* outputBlock = model.getOutputBlock();
    if (!outputBlock || !outputBlock->getPort(ioName))
      log::error("QUERY_POINT_INVALID_OUTPUT",
                 log::LogParams("outputName", ioName) % log::LogParams("model", model.getName()));
  } else if (ioType == IO_TYPE_INPUT) {
    const Block* inputBlock = model.getInputBlock();
    if (!inputBlock || !inputBlock->getWire(ioName))
      log::error("QUERY_POINT_INVALID_INPUT",
                 log::LogParams("inputName", ioName) % log::LogParams("model", model.getName()));
  }
}

namespace {
// Called from the constructor bodies, after the members are set, so a block of another type is
// reported while the query point still refers to it.
void checkExtIfaceBlock(const Block& block) {
  if (hasBlockType(block, A_EXT_IFACE_BLOCK)) return;
  log::error("QUERY_POINT_UNSUPPORTED_BLOCK_TYPE",
             log::LogParams("blockType", block.getParam(A_BLOCK_TYPE.get(block.getContext()))) %
                 log::LogParams("block", block.getName()) % log::LogParams("model", block.getModel().getName()));
}
} // namespace

QueryPoint::QueryPoint(const Port& port, const RefChain& refChain)
    : mModel(&port.getBlock().getModel()), mRefChain(refChain), mQueryPointType(QP_TYPE_EXT_IP_BLOCK_INPUT),
      mInfo(new QPInfoExtIpBlockIO(&port.getBlock(), port.getName(), IO_TYPE_INPUT)) {
  checkExtIfaceBlock(port.getBlock());
}

QueryPoint::QueryPoint(const Wire& wire, const RefChain& refChain)
    : mModel(&wire.getBlock().getModel()), mRefChain(refChain), mQueryPointType(QP_TYPE_EXT_IP_BLOCK_OUTPUT),
      mInfo(new QPInfoExtIpBlockIO(&wire.getBlock(), wire.getName(), IO_TYPE_OUTPUT)) {
  checkExtIfaceBlock(wire.getBlock());
}

QueryPoint::~QueryPoint() = default;

// The static_cast is right only because each constructor pairs its type with one info class; a new
// query point type has to be fitted into the asserts here and below. The info comes back as a
// copy, which may outlive the query point.
QueryPoint::QPInfoModelIO QueryPoint::getModelIOInfo() const {
  VORSK_ASSERT(mQueryPointType == QP_TYPE_MODEL_BOUNDARY);
  return *static_cast<const QPInfoModelIO*>(mInfo.get());
}

QueryPoint::QPInfoExtIpBlockIO QueryPoint::getExtIpIOInfo() const {
  VORSK_ASSERT(mQueryPointType == QP_TYPE_EXT_IP_BLOCK_INPUT || mQueryPointType == QP_TYPE_EXT_IP_BLOCK_OUTPUT);
  return *static_cast<const QPInfoExtIpBlockIO*>(mInfo.get());
}

// ---------------------------------------------------------------- schedule constraints

LatencyConstraintCreator::LatencyConstraintCreator(Design& design)
    : mImpl(new internal::LatencyConstraintCreatorImpl(design)) {}

LatencyConstraintCreator::~LatencyConstraintCreator() { delete mImpl; }

// from() goes with state 1 and point 0, to() with state 2 and point 1. The port and wire forms of
// each have to pass the same pair, since they stand for the same end of the constraint, and the
// state check comes before the point is handed on.
LatencyConstraintCreator& LatencyConstraintCreator::from(const Port* port, const RefChain& refChain) {
  mImpl->excludeState(1);
  mImpl->netlistPoint(0, port, refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::from(const Wire* wire, const RefChain& refChain) {
  mImpl->excludeState(1);
  mImpl->netlistPoint(0, wire, refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::to(const Port* port, const RefChain& refChain) {
  mImpl->excludeState(2);
  mImpl->netlistPoint(1, port, refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::to(const Wire* wire, const RefChain& refChain) {
  mImpl->excludeState(2);
  mImpl->netlistPoint(1, wire, refChain);
  return *this;
}

// The relations differ only in the key given to latencyCondition; the amount is passed on as it
// is, with no range check here.
LatencyConstraintCreator& LatencyConstraintCreator::lessThan(int amount) {
  mImpl->latencyCondition(A_SYNTH_LATENCY_CONSTRAINT_LT, amount);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::lessEqual(int amount) {
  mImpl->latencyCondition(A_SYNTH_LATENCY_CONSTRAINT_LE, amount);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::equal(int amount) {
  mImpl->latencyCondition(A_SYNTH_LATENCY_CONSTRAINT_EQ, amount);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::greaterEqual(int amount) {
  mImpl->latencyCondition(A_SYNTH_LATENCY_CONSTRAINT_GE, amount);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::greaterThan(int amount) {
  mImpl->latencyCondition(A_SYNTH_LATENCY_CONSTRAINT_GT, amount);
  return *this;
}

// Takes the place of a relation, since it goes through the same latencyCondition call as the
// comparisons.
LatencyConstraintCreator& LatencyConstraintCreator::scheduleLink(int amount) {
  mImpl->latencyCondition(A_SYNTH_SCHEDULE_LINK, amount);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::modifier(const PureValueRef& value) {
  mImpl->addModifier(value);
  return *this;
}

// Returns a status instead of *this and so closes the chain; a caller that drops the result does
// not learn from the call whether the constraint was stored.
LatencyConstraintCreator::Status LatencyConstraintCreator::end() { return mImpl->end(); }

} // namespace util
} // namespace vorsk
