#pragma once
// Tools that passes share to look at a design without changing it: walks
// along connections (forwards from a wire to the ports it feeds, backwards
// from a port to the wire that feeds it) that may cross into and out of
// referenced models, one-step searches for the boundary block behind a port
// or wire, query points that name a model input or output or an input or
// output of an external-interface block, and the builder of schedule
// constraints. The name and model queries live in kit_util.h.

#include <cstddef>
#include <memory>
#include <vector>

#include <boost/iterator/indirect_iterator.hpp>

#include "vorsk/kit_util.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Design;
class Model;
class ModelTreePass;
class Port;
class StaticString;
class Wire;

namespace util {

// The model blocks, outermost first, through which one instance of a model
// is reached.
using RefChain = std::vector<const Block*>;

namespace internal {
class ConnectionTraceImpl;
class LatencyConstraintCreatorImpl;
} // namespace internal

// ---------------------------------------------------------------- connection traces

// A depth-first walk over ports, wires and blocks. Forwards it goes from a
// wire to the ports it feeds, from a port to its block and from a block to
// its output wires; backwards from a port to the wire that feeds it, from a
// wire to its driving block and from a block to its input ports. At every
// element it asks keep() whether to record the element and whether to go on
// beyond it. Built on a model tree, the walk enters a referenced model at a
// model block (continuing at the input or output block inside) and leaves it
// at the input or output block (continuing at the model block outside: the
// last entry of the chain, or every model block that refers to the model
// when the chain is empty); the reference chain tells which instance of a
// model an element is seen in. Each element is visited once per chain until
// reset(); results accumulate across calls.
class ConnectionTrace {
public:
  // Bit 1 records the element, bit 0 stops the walk at it.
  enum KeepResult { SKIP_AND_CONTINUE = 0, SKIP_AND_STOP = 1, KEEP_AND_CONTINUE = 2, KEEP_AND_STOP = 3 };

  using port_iterator = boost::indirect_iterator<std::vector<Port*>::const_iterator, Port>;
  using const_port_iterator = boost::indirect_iterator<std::vector<Port*>::const_iterator, const Port>;
  using wire_iterator = boost::indirect_iterator<std::vector<Wire*>::const_iterator, Wire>;
  using const_wire_iterator = boost::indirect_iterator<std::vector<Wire*>::const_iterator, const Wire>;
  using block_iterator = boost::indirect_iterator<std::vector<Block*>::const_iterator, Block>;
  using const_block_iterator = boost::indirect_iterator<std::vector<Block*>::const_iterator, const Block>;

  // A trace that treats model, input and output blocks as ordinary blocks.
  ConnectionTrace();
  // A trace that follows the model hierarchy; the tree is not owned and
  // must outlive the trace.
  explicit ConnectionTrace(ModelTreePass& modelTree);
  ConnectionTrace(const ConnectionTrace&) = delete;
  ConnectionTrace& operator=(const ConnectionTrace&) = delete;
  virtual ~ConnectionTrace();

  // Forgets every visit and every recorded element and makes the empty
  // chain current again; the model tree stays.
  virtual void reset();
  // Whether to record the element and whether to go on beyond it; the
  // defaults record nothing and go on.
  virtual KeepResult keep(const Port& port, const RefChain& refChain);
  virtual KeepResult keep(const Wire& wire, const RefChain& refChain);
  virtual KeepResult keep(const Block& block, const RefChain& refChain);

  // The traces that follow start in the instance named by the chain. The
  // trace keeps a reference: the vector must stay alive and unchanged until
  // reset() or the next startRefChain().
  void startRefChain(const RefChain& refChain);

  void traceForward(const Wire& wire);
  void traceForward(const Block& block);
  void traceBackward(const Port& port);
  void traceBackward(const Block& block);

  // The recorded elements in recording order; an element recorded under two
  // chains is listed twice.
  port_iterator port_begin();
  port_iterator port_end();
  const_port_iterator port_begin() const;
  const_port_iterator port_end() const;
  wire_iterator wire_begin();
  wire_iterator wire_end();
  const_wire_iterator wire_begin() const;
  const_wire_iterator wire_end() const;
  block_iterator block_begin();
  block_iterator block_end();
  const_block_iterator block_begin() const;
  const_block_iterator block_end() const;
  std::size_t port_size() const;
  std::size_t wire_size() const;
  std::size_t block_size() const;

private:
  internal::ConnectionTraceImpl* mImpl;
};

// Records the scheduled model blocks and the IP blocks that a point reaches
// through wires, zero-length delays and the hierarchy of unscheduled models;
// every other block ends the walk unrecorded.
class ConnectedToScheduledSubSystem : public ConnectionTrace {
public:
  explicit ConnectedToScheduledSubSystem(ModelTreePass& modelTree);
  KeepResult keep(const Block& block, const RefChain& refChain) override;
  using ConnectionTrace::keep;
};

// ---------------------------------------------------------------- boundary traces

// Kinds of block that end a boundary trace (values 1 to 8, also the result)
// and two options of the input.
enum TraceFlags : unsigned {
  TRACE_NONE = 0,
  // Backwards an "inputBlock", forwards an "outputBlock".
  TRACE_MODEL_IO = 1,
  // Backwards a "signalOutBlock" or "channelOutBlock", forwards a
  // "signalInBlock" or "channelInBlock".
  TRACE_SIGNAL_IO = 2,
  // Backwards a "busOutBlock", forwards a "busInBlock".
  TRACE_BUS_IO = 4,
  // Any other block.
  TRACE_OTHER = 8,
  // Steps through vector and complex pack and unpack blocks.
  TRACE_THROUGH_PACK = 16,
  // Appends nothing to the result vector.
  TRACE_NO_COLLECT = 32
};
constexpr TraceFlags operator|(TraceFlags a, TraceFlags b) {
  return static_cast<TraceFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TraceFlags operator&(TraceFlags a, TraceFlags b) {
  return static_cast<TraceFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
inline TraceFlags& operator|=(TraceFlags& a, TraceFlags b) { return a = a | b; }

// Classifies the block that drives the port: the result is the selected
// kind it belongs to (0 when its kind is not selected), and its wire is
// appended. With TRACE_THROUGH_PACK, a pack or unpack block is stepped
// through to the drivers of its inputs, the result being the union of theirs;
// a loop of pack and unpack blocks ends where it closes.
TraceFlags tracePortBackward(const Port& port, TraceFlags flags, std::vector<const Wire*>& wires);
TraceFlags tracePortBackward(Port& port, TraceFlags flags, std::vector<Wire*>& wires);
TraceFlags tracePortBackward(const Port& port, TraceFlags flags);
// The same for every port that the wire feeds, classified by the port's
// block; the ports are appended.
TraceFlags traceWireForward(const Wire& wire, TraceFlags flags, std::vector<const Port*>& ports);
TraceFlags traceWireForward(Wire& wire, TraceFlags flags, std::vector<Port*>& ports);
TraceFlags traceWireForward(const Wire& wire, TraceFlags flags);

// Block types compared by identity with a block's "blockType" value.
using BlockTypeList = std::vector<ValueRefBase<const Value>>;

// Appends, breadth first, the ports of blocks of the given types that the
// wire reaches directly or through chains of one-input, one-output blocks.
void findIndirConnectPorts(const Wire& wire, const BlockTypeList& blockTypes, std::vector<const Port*>& ports);
// Follows the port backwards through one-input, one-output blocks to a wire
// driven by a block of the given types; null at any other block or when the
// walk comes round to a port it has passed.
const Wire* findIndirConnectWire(const Port& port, const BlockTypeList& blockTypes);

// ---------------------------------------------------------------- query points

// A place of a design at which generation is asked about a signal: an input
// or output of a model instance, or the input port or output wire of an
// external-interface block. Construction reports a place that does not exist
// ("QUERY_POINT_INVALID_INPUT", "QUERY_POINT_INVALID_OUTPUT",
// "QUERY_POINT_UNSUPPORTED_BLOCK_TYPE") and makes the query point all the
// same. The design must outlive it.
class QueryPoint {
public:
  enum QueryPointType { QP_TYPE_MODEL_BOUNDARY = 0, QP_TYPE_EXT_IP_BLOCK_INPUT = 1, QP_TYPE_EXT_IP_BLOCK_OUTPUT = 2 };
  enum IoType { IO_TYPE_INPUT = 0, IO_TYPE_OUTPUT = 1 };
  // Whether a model boundary's name is that of the model before or after
  // its signals were unrolled; stored and handed back, never interpreted.
  enum UnrollingState { NOT_UNROLLED = 0, UNROLLED = 1 };

  // What a query point resolves to.
  class QPInfo {
  public:
    QPInfo() = default;
    QPInfo(const QPInfo&) = default;
    QPInfo& operator=(const QPInfo&) = default;
    virtual ~QPInfo();
  };

  class QPInfoModelIO : public QPInfo {
  public:
    QPInfoModelIO(const PureValueRef& ioName, IoType ioType, UnrollingState unrollingState);
    PureValueRef getIoName() const { return mIoName; }
    IoType getIoType() const { return mIoType; }
    UnrollingState getUnrollingState() const { return mUnrollingState; }

  private:
    PureValueRef mIoName;
    IoType mIoType;
    UnrollingState mUnrollingState;
  };

  class QPInfoExtIpBlockIO : public QPInfo {
  public:
    QPInfoExtIpBlockIO(const Block* block, const PureValueRef& ioName, IoType ioType);
    // The block, which must be set.
    const Block& getBlock() const;
    PureValueRef getIoName() const { return mIoName; }
    IoType getIoType() const { return mIoType; }

  private:
    const Block* blockPtr;
    PureValueRef mIoName;
    IoType mIoType;
  };

  // An input (output) of the model: the output wire of its input block (the
  // input port of its output block) of that name.
  QueryPoint(const Model& model, const RefChain& refChain, const PureValueRef& ioName, IoType ioType,
             UnrollingState unrollingState);
  // An input port (output wire) of an external-interface block.
  QueryPoint(const Port& port, const RefChain& refChain);
  QueryPoint(const Wire& wire, const RefChain& refChain);
  QueryPoint(const QueryPoint&) = delete;
  QueryPoint& operator=(const QueryPoint&) = delete;
  ~QueryPoint();

  QueryPointType getQueryPointType() const { return mQueryPointType; }
  const Model& getModel() const { return *mModel; }
  RefChain getRefChain() const { return mRefChain; }
  // Only for a model boundary.
  QPInfoModelIO getModelIOInfo() const;
  // Only for an input or output of an external-interface block.
  QPInfoExtIpBlockIO getExtIpIOInfo() const;

private:
  const Model* mModel;
  RefChain mRefChain;
  QueryPointType mQueryPointType;
  std::unique_ptr<QPInfo> mInfo;
};

// ---------------------------------------------------------------- schedule constraints

// Builds one schedule constraint at a time and appends it to the
// "synthScheduleConstraints" tuple of the model that holds the from point:
//   LatencyConstraintCreator(design).from(port, chain).to(wire, chain)
//       .lessEqual(3).modifier(value).end();
// from() and to() once each in either order, then one relation, then any
// number of modifiers, then end(); after end() the creator takes the next
// constraint. A point is (block name, portTag or wireTag, port or wire name,
// location); the location is (modelTag model name) for an empty chain and
// (refChainTag ((model name, model block name) ...)) otherwise. The entry is
// (from point, to point, relation, amount, modifiers...). Calls out of
// order, points on blocks that may not carry them and chain entries that are
// no model blocks end the process.
class LatencyConstraintCreator {
public:
  enum Status {
    STATUS_OK = 0,
    // The model's constraints parameter holds something other than a tuple;
    // it was reported ("BAD_SCHEDULE_CONSTRAINTS") and left as it is.
    STATUS_NOT_STORED = 1
  };

  explicit LatencyConstraintCreator(Design& design);
  LatencyConstraintCreator(const LatencyConstraintCreator&) = delete;
  LatencyConstraintCreator& operator=(const LatencyConstraintCreator&) = delete;
  ~LatencyConstraintCreator();

  LatencyConstraintCreator& from(const Port* port, const RefChain& refChain = RefChain());
  LatencyConstraintCreator& from(const Wire* wire, const RefChain& refChain = RefChain());
  LatencyConstraintCreator& to(const Port* port, const RefChain& refChain = RefChain());
  LatencyConstraintCreator& to(const Wire* wire, const RefChain& refChain = RefChain());

  LatencyConstraintCreator& lessThan(int amount);
  LatencyConstraintCreator& lessEqual(int amount);
  LatencyConstraintCreator& equal(int amount);
  LatencyConstraintCreator& greaterEqual(int amount);
  LatencyConstraintCreator& greaterThan(int amount);
  LatencyConstraintCreator& scheduleLink(int amount);

  LatencyConstraintCreator& modifier(const PureValueRef& value);

  // Switches on strict checking of gathered schedule constraints, then
  // appends the constraint and makes the creator ready for the next one.
  Status end();

private:
  internal::LatencyConstraintCreatorImpl* mImpl;
};

} // namespace util
} // namespace vorsk
