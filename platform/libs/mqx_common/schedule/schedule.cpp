// The scheduler of made models.

#include "mqx_common/schedule.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <unordered_map>

#include "device/device.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/netlist/internal/flat_view.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "mqx_common/synth.h"
#include "util/zarn_assert.h"

namespace mqx {

namespace {

// Absorbs rounding error in the timing comparisons, so a path that fills the period exactly is not
// pushed into another cycle. stagesFor subtracts it from a ratio; elsewhere it is compared with or
// added to nanoseconds.
constexpr double kEpsilon = 1e-9;

// The number of periods a delay spans, at least 1 even for a zero delay. With a period of 2.5, a
// delay of 7.5 gives 3 and one of 7.6 gives 4. The period must be positive, which run() asserts
// through the clock frequency.
int stagesFor(double delay, double period) {
  return std::max(1, static_cast<int>(std::ceil(delay / period - kEpsilon)));
}

// The latency comes from one of three sources, in this order: the model's option when the override
// is on, the device's figure when it is not negative, and the default table. The initial label and
// fallback are those of the adder and also stand for operations without a case below.
int hardLatency(const COperator& node, FloatOp op) {
  CModel* model = node.GetModel();
  const OptionLabel* label = &floatOption::hardFPAddLatency;
  int deviceLatency = -1;
  int fallback = DefaultDelays::kHardAddLatency;
  device::Device* device = model->GetDevice();
  switch (op) {
  case FloatOp::Add:
  case FloatOp::Sub:
    if (device) deviceLatency = device->GetSPAddLatency();
    break;
  case FloatOp::Mul:
    label = &floatOption::hardFPMultLatency;
    fallback = DefaultDelays::kHardMultLatency;
    if (device) deviceLatency = device->GetSPMultLatency();
    break;
  case FloatOp::MultAdd:
  case FloatOp::MultSub:
    label = &floatOption::hardFPMultAddLatency;
    fallback = DefaultDelays::kHardMultAddLatency;
    if (device) deviceLatency = device->GetSPMultAddLatency();
    break;
  }
  // Tested after the switch because the switch chooses which option label is read. A negative
  // option value is raised to 0, so the stage count cannot move a result to an earlier cycle.
  if (model->getOptionValue(floatOption::overrideHardFPRegisters)) return std::max(0, model->getOptionValue(*label));
  return deviceLatency >= 0 ? deviceLatency : fallback;
}

// Nodes that only move bits (slices, concatenations, constants, resizes,
// registers) cost neither delay nor logic.
bool movesBitsOnly(Opcode opcode) {
  // Reg is not in this list: nodeDelay tests for it separately, and setResources charges it by
  // width and stages. Adding an opcode here makes it free in both delay and resources.
  switch (opcode) {
  case Opcode::Const:
  case Opcode::Slice:
  case Opcode::Concat:
  case Opcode::Reverse:
  case Opcode::LeadingOne:
  case Opcode::Resize: return true;
  default: break;
  }
  return false;
}

// Both conditions are needed: the node carries a non-zero first integer attribute, and its model
// has hard floating point enabled. The emptiness test comes first so that intAttr(0) is asked only
// when an attribute exists.
bool isHardNode(const COperator& node) {
  return !node.ints().empty() && node.intAttr(0) != 0 && hardFPEnabledOnModel(node.GetModel());
}

// Whether a node's enable comes from the datapath: not the constant one,
// not a model's global enable input.
bool isDataEnable(const CNet* enable) {
  // An unconnected or undriven enable is not a datapath signal, so buildGraph does not add it to
  // the balanced inputs.
  if (!enable || !enable->GetDriver()) return false;
  const CFuncUnit* driver = enable->GetDriver()->GetUnit();
  if (driver->GetFuType() == CFuncUnit::FU_GPIN) return false;
  // A driver that is not an operator, such as a bit select, leaves op null and so counts as a
  // datapath signal.
  const auto* op = dynamic_cast<const COperator*>(driver);
  return !(op && op->GetOpcode() == Opcode::Const);
}

// The strongly connected components (Tarjan, iterative) of the graph of
// `nodeCount` nodes whose edges are v -> users[v] (those `edge` keeps, all
// without it), reached from the roots in order: each component's nodes
// sorted, the components in the order they are completed (a component
// before those that reach it).
std::vector<std::vector<std::size_t>> stronglyConnected(const std::vector<std::size_t>& roots,
                                                        const std::vector<std::vector<std::size_t>>& users,
                                                        std::size_t nodeCount,
                                                        const std::function<bool(std::size_t, std::size_t)>& edge) {
  // index is the order of discovery, -1 while unvisited; low is the smallest index known to be
  // reachable through nodes still on the stack. For edges 0->1, 1->2 and 2->1 the indices are 0,
  // 1, 2, low[2] becomes 1, and {1, 2} is completed before {0}.
  std::vector<int> index(nodeCount, -1), low(nodeCount, 0);
  std::vector<bool> onStack(nodeCount, false);
  std::vector<std::size_t> stack;
  std::vector<std::vector<std::size_t>> components;
  int counter = 0;
  for (std::size_t root : roots) {
    if (index[root] >= 0) continue;
    // An explicit stack of (node, position in its user list) replaces recursion, so a long chain
    // of nodes cannot exhaust the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> frames{{root, 0}};
    index[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    while (!frames.empty()) {
      // These are references into frames. The push_back below can move the storage, so nothing may
      // read v or next between it and the next turn of the loop.
      auto& [v, next] = frames.back();
      if (next < users[v].size()) {
        const std::size_t w = users[v][next++];
        if (edge && !edge(v, w)) continue;
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          frames.push_back({w, 0});
        } else if (onStack[w]) {
          // Only nodes still on the stack may lower the value. A node already popped belongs to a
          // finished component, and counting it would merge separate components.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // v reaches nothing older than itself, so it is the root of a component, which is everything
      // above it on the stack, v included.
      if (low[v] == index[v]) {
        std::vector<std::size_t> component;
        std::size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          component.push_back(w);
        } while (w != v);
        // Sorting makes front() the smallest node number of the component; orderNodes and
        // orderFlexible use it to break ties the same way on every run.
        std::sort(component.begin(), component.end());
        components.push_back(std::move(component));
      }
      // Copied because v refers to the frame that the next line destroys. The value is still
      // needed to hand the finished node's low to its parent.
      const std::size_t finished = v;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[finished]);
    }
  }
  return components;
}

} // namespace

std::pair<int, double> floatNodeStages(const COperator& node, const DelayModel& delays, double periodNs) {
  const FloatOp op = detail::floatOpOf(node.GetOpcode());
  // A hard node returns before the period is looked at, so lengthening the period does not shorten
  // its latency.
  if (isHardNode(node)) return {hardLatency(node, op), delays.dspTile()};
  std::vector<Format> operands;
  for (int i = 0; i < node.countOperands(); ++i) operands.push_back(node.operandFormat(i));
  const double d =
      loweringDelay(floatLoweringPath(op, operands, node.resultFormat(0), floatNodeDatapath(node)), delays);
  // A lowering delay of 11 ns at a period of 4 ns gives 3 stages. The undivided delay is returned
  // too, because unpipelined nodes and loops use it as a plain combinational delay.
  return {stagesFor(d, periodNs), d};
}

namespace {

// ---------------------------------------------------------------- node costs

struct NodeInfo {
  // What the scheduler needs to know of one node of the flattened view, gathered once by
  // buildGraph and only read by the walks.
  CFuncUnit* unit = nullptr;
  // Null for a bit select, which then has no delay, no stage count to set and no timing to record.
  COperator* op = nullptr;
  std::string name;
  std::vector<CFuncUnit::Port*> inPorts; // data operands
  // The view's net numbers, position by position for inPorts; -1 marks a net the view does not
  // hold. Position 0 is the first operand, where the extra registers of a flexible delay are put.
  std::vector<int> inNets;
  std::vector<int> outNets;
  bool explicitRegister = false;
  bool keepsCycle = false;
  bool unscheduled = false;
  // 0 for nodes that are not registers. An explicit register with 0 stages is treated as a wire:
  // it takes no cycle and does not break a feedback cycle.
  int registerStages = 0;
  bool floatNode = false;
  bool memoryTable = false;
  double combDelay = 0.0; // delay when combinational (non-float nodes)
  // A flexible delay (an explicit register of a slack group).
  bool flexible = false;
  std::string slackGroup;
};

// The combinational delay of a node that is not a float node.
double nodeDelay(const NodeInfo& info, const DelayModel& dm) {
  if (!info.op) return 0.0; // bit select
  const COperator& op = *info.op;
  auto width = [&](int k) { return op.resultFormat(k).width(); };
  auto inWidth = [&](int i) { return op.operandFormat(i).width(); };
  const double level = dm.logicLevel();
  // Registers are returned here as well: their cost is in cycles, which the walk adds from their
  // stage count.
  if (movesBitsOnly(op.GetOpcode()) || op.GetOpcode() == Opcode::Reg) return 0.0;
  switch (op.GetOpcode()) {
  case Opcode::Not: return level;
  case Opcode::Logic: return dm.logicLevels(op.countOperands()) * level;
  case Opcode::Reduce: return dm.logicLevels(inWidth(0)) * level;
  case Opcode::Mux: {
    // One operand is the select, the rest are data. Five data inputs need 3 select bits, since 1
    // << 2 is still below 5.
    const int inputs = op.countOperands() - 1;
    int bits = 0;
    while ((1 << bits) < inputs) ++bits;
    return std::max(1, dm.muxLevels(bits)) * level;
  }
  case Opcode::Table: {
    if (info.memoryTable) return dm.memoryRead();
    const int a = inWidth(0);
    // Address bits beyond one LUT's inputs are resolved by multiplexers behind the first level.
    // With 6-input LUTs, an 8-bit address costs 1 + muxLevels(2) levels.
    return (a <= dm.lutInputs() ? 1 : 1 + dm.muxLevels(a - dm.lutInputs())) * level;
  }
  case Opcode::MultNorm: return level;
  case Opcode::ExceptionFlags: return (dm.logicLevels(op.operandFormat(0).wE) + 1) * level;
  case Opcode::Add: {
    // The operands are summed by a tree of two-input adders: five operands need 3 levels. A single
    // operand is still charged one adder.
    int levels = 0;
    while ((1 << levels) < op.countOperands()) ++levels;
    return dm.adder(width(0)) * std::max(1, levels);
  }
  case Opcode::AddSub:
  case Opcode::AddCarryReset:
  case Opcode::FracPad: return dm.adder(width(0));
  case Opcode::Mul:
  case Opcode::TruncMul: return dm.multiplier(inWidth(0), inWidth(1));
  case Opcode::ConstMul: {
    const mpz_class m(op.values()[0].get());
    // The magnitude is taken first because mpz_popcount of a negative number does not count its
    // set bits.
    const mpz_class magnitude = abs(m);
    // Shifted copies of the operand are added, one for each set bit. The minimum of 2 keeps the
    // logarithm at 1 or more, so a power of two is still charged one adder. For an 8-bit operand
    // and the constant 10 (1010 in binary) the delay is adder(8 + 4) * 1; for 7 it is adder(8 + 3)
    // * 2.
    const int ones = std::max(2, static_cast<int>(mpz_popcount(magnitude.get_mpz_t())));
    return dm.adder(inWidth(0) + static_cast<int>(mpz_sizeinbase(magnitude.get_mpz_t(), 2))) *
           std::ceil(std::log2(static_cast<double>(ones)));
  }
  case Opcode::MinMax: return dm.adder(width(0)) + level;
  case Opcode::Compare: return dm.adder(std::max(inWidth(0), inWidth(1)));
  case Opcode::ShiftLeft:
  case Opcode::ShiftRightNoSticky:
  case Opcode::ShiftRight:
    // The shifter has no more select bits than both the node's first attribute and the width of
    // its amount input allow.
    return std::max(1, dm.muxLevels(static_cast<int>(std::min<long>(op.intAttr(0), inWidth(1))))) * level;
  case Opcode::LeadingZeros:
  case Opcode::Normalise: {
    // A leading-zero count runs from 0 to the width inclusive, so it has width + 1 values: an
    // 8-bit input needs 4 bits, not 3.
    int bits = 0;
    while ((1 << bits) < inWidth(0) + 1) ++bits;
    const double count = (1 + dm.muxLevels(bits)) * level;
    // Normalise also shifts by the count it has just found, so the multiplexer levels are paid a
    // second time.
    return op.GetOpcode() == Opcode::Normalise ? count + dm.muxLevels(bits) * level : count;
  }
  case Opcode::SaturateShift: return dm.adder(inWidth(0)) + level;
  default: break;
  }
  return level;
}

// When a net carries its value. cycle and offset are taken before the registers in minTaps, and
// effectiveCycle and effectiveOffset give the view after them. At a period of 2, a delay of 5
// starting in cycle c is stored as cycle c, offset 5, minTaps 2, and is read as cycle c + 2,
// offset 1.
struct Timing {
  int cycle = 0;
  // May exceed the period: in a pipelined node because minTaps registers are to divide it, in a
  // loop or an unpipelined node because nothing divides it.
  double offset = 0.0;
  int minTaps = 0; // registers every reader passes (a node longer than the period, an input wrapper)
};

// A port that must read its net through a number of registers. taps counts from the net's own
// cycle, so it includes the registers of minTaps; apply() turns the requests into chains.
struct TapRequest {
  CFuncUnit::Port* port = nullptr;
  int net = -1;
  int taps = 0;
  // Gives the sort in apply() a complete order, so equal requests are handled in the same order on
  // every run.
  int sequence = 0; // order found, for ties
};

// Everything one walk finds out. Walks write only here and leave the netlist alone, so run() can
// repeat them with other periods and delays and apply just the last one.
struct WalkResult {
  std::vector<Timing> nets;
  std::vector<int> nodeCycle;
  std::vector<double> nodeOffset;
  std::vector<int> nodeStages;
  std::vector<double> nodeDelay;
  std::vector<TapRequest> taps;
  std::vector<int> outputCycle;
  int latency = 0;
  // Per node: the pipeline registers on the way from a flexible delay's
  // output back to its input (-1 for other nodes and delays in no loop).
  std::vector<int> flexPipeline;
};

// Schedules one model in two phases. The constructor builds the graph and its order; run() repeats
// the walk until the constraints hold and then calls apply(), the step that changes the netlist.
// Between walks only the period, the output padding, m_extra and m_flexExtra change.
class Scheduler {
public:
  explicit Scheduler(CModel& model);
  std::unique_ptr<ModelSchedule> run();

private:
  void buildGraph();
  void orderNodes();
  WalkResult walk(double period, bool pipelined, int pad) const;
  // With transparent set, an explicit register takes no cycle, as if it were a wire with a fresh
  // path behind it. walkFlexible needs this for the plain registers inside a flexible loop.
  void scheduleNode(std::size_t i, double period, bool pipelined, WalkResult& w, bool transparent = false) const;
  // The latest cycle of the values that enter the nodes from outside.
  int entryCycle(const std::vector<std::size_t>& nodes, const std::function<bool(std::size_t)>& inside,
                 const WalkResult& w) const;
  // A feedback component (or a cyclic part of one): one cycle for all its
  // nodes, no register inside.
  void walkLoop(const std::vector<std::size_t>& nodes, const std::function<bool(std::size_t)>& inside, double period,
                WalkResult& w) const;
  // A feedback component through flexible delays, pipelined.
  void walkFlexible(std::size_t c, double period, WalkResult& w) const;
  // The flexible parts of a feedback component with flexible delays.
  void orderFlexible(std::size_t c, const std::vector<std::size_t>& nodes);
  // The order of a cyclic set of nodes with the edges into its explicit
  // registers cut; a cycle left is MQX_COMBINATIONAL_CYCLE.
  std::vector<std::size_t> orderCyclic(const std::vector<std::size_t>& nodes,
                                       const std::function<bool(std::size_t)>& inside) const;
  // Sets the flexible delays' extra registers from the walk; the slack of
  // each group.
  std::map<std::string, int> computeSlack(const WalkResult& w);
  void apply(const WalkResult& w, bool pipelined, ModelSchedule& schedule);
  void setResources(const WalkResult& w, bool pipelined, ModelSchedule& schedule);
  void resolvePoints();
  // Cycle of the second point of a constraint minus that of the first.
  int pointDistance(const WalkResult& w, std::size_t k) const;
  // Declared as not returning, so callers do not handle the case after the call; raising the keyed
  // error has to leave the scheduler.
  [[noreturn]] void pointConstraintFailure(std::size_t k, int distance) const;

  // The cycle at which a reader can first use the net, with the registers all its readers share
  // already passed.
  int effectiveCycle(const Timing& t) const { return t.cycle + t.minTaps; }
  // Each shared register takes one period off the path. The floor of 0 covers registers on a net
  // whose offset is already below a period, such as a wrapped input at offset 0, which would
  // otherwise turn negative.
  double effectiveOffset(const Timing& t, double period) const { return std::max(0.0, t.offset - t.minTaps * period); }

  CModel& m_model;
  // Built before registers are inserted, so its node and net numbers stay the index of the vectors
  // below. Inserted registers are not in it; setResources therefore makes a new view.
  FlatView m_view;
  DelayModel m_delays;
  std::vector<NodeInfo> m_nodes;
  std::vector<int> m_driver; // per net: driving node, -1 for a source
  // Per node: the nodes reading its results. A reader appears once for each input it connects, so
  // the counts of pending edges must be raised and lowered over the same lists.
  std::vector<std::vector<std::size_t>> m_users;
  std::vector<int> m_scc;                             // per node: its component
  std::vector<std::vector<std::size_t>> m_components; // nodes of each component, in walk order
  std::vector<bool> m_loop;                           // per component: a feedback cycle
  std::vector<std::size_t> m_componentOrder;
  // Per component with flexible delays: its parts in walk order (a single
  // node, or a cyclic set through plain registers in its own order).
  struct Part {
    std::vector<std::size_t> nodes;
    bool cyclic = false;
  };
  std::vector<std::vector<Part>> m_flexParts;
  // Per node: registers added at a flexible delay's input for its group.
  std::vector<int> m_flexExtra;
  // Per net: whether an input unit of the model drives it and the input wrapper's register
  // applies.
  std::vector<bool> m_wrappedInputNet;
  // A bit set: bit 0 (value 1) adds the input register, bit 1 (value 2) the output register.
  // walk() ignores both when the model is not pipelined.
  int m_wrapper = 0;
  bool m_split = false;
  // Point constraints: the view indices of both points.
  std::vector<ModelSchedulerConstraints::PointConstraint> m_points;
  // The first and second point of m_points, at the same positions, as net numbers of the view.
  std::vector<std::pair<int, int>> m_pointNets;
  // Registers every reader of a net passes to meet a point constraint.
  std::vector<int> m_extra;
};

// The order of the calls matters: orderNodes needs the user lists made by buildGraph, and the
// walks in run() need the results of all three. The view and the delay table are initialised
// before the body because buildGraph reads both.
Scheduler::Scheduler(CModel& model) : m_model(model), m_view(model), m_delays(model.GetDevice()) {
  m_wrapper = model.GetWrapperKind();
  m_split = model.getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) != 0;
  buildGraph();
  orderNodes();
  resolvePoints();
}

void Scheduler::resolvePoints() {
  // Sized for every net even when there are no point constraints, because walk() and scheduleNode
  // index it without asking.
  m_extra.assign(m_view.nets().size(), 0);
  m_points = m_model.GetSchedulerConstraints().getPointConstraints();
  for (const ModelSchedulerConstraints::PointConstraint& point : m_points) {
    const int first = m_view.netIndex(point.first);
    const int second = m_view.netIndex(point.second);
    ZARN_ASSERT(first >= 0 && second >= 0,
                ("Make: a schedule constraint of model '" + m_model.GetName() + "' names a net outside the model ('" +
                 point.firstName + "', '" + point.secondName + "')")
                    .c_str());
    // The code later indexes the text table of pointConstraintFailure, so it has to be in range
    // before a walk can fail.
    ZARN_ASSERT(point.relation >= 0 && point.relation <= ModelSchedulerConstraints::LINK,
                ("Make: a schedule constraint of model '" + m_model.GetName() + "' has the relation code " +
                 std::to_string(point.relation))
                    .c_str());
    m_pointNets.emplace_back(first, second);
  }
}

int Scheduler::pointDistance(const WalkResult& w, std::size_t k) const {
  // Positive when the second point is later. Registers asked for through m_extra are part of the
  // effective cycle, so adding 2 to the second net raises the distance by 2 on the next walk,
  // unless the first point depends on the second.
  const auto [first, second] = m_pointNets[k];
  return effectiveCycle(w.nets[static_cast<std::size_t>(second)]) -
         effectiveCycle(w.nets[static_cast<std::size_t>(first)]);
}

void Scheduler::pointConstraintFailure(std::size_t k, int distance) const {
  static const char* const kText[] = {"<", "<=", "==", ">=", ">", "linked to"};
  const ModelSchedulerConstraints::PointConstraint& point = m_points[k];
  OSRLA_showErrorMessage("MQX_SCHEDULE_CONSTRAINT", {{"model", m_model.GetName()},
                                                     {"first", point.firstName},
                                                     {"second", point.secondName},
                                                     {"relation", kText[point.relation]},
                                                     {"limit", std::to_string(point.limit)},
                                                     {"latency", std::to_string(distance)}});
}

void Scheduler::buildGraph() {
  const auto& flat = m_view.nodes();
  // A net left at -1 is made by no node of the view, as with the model's inputs. The walks treat
  // it as a source in cycle 0.
  m_driver.assign(m_view.nets().size(), -1);
  m_nodes.resize(flat.size());
  for (std::size_t i = 0; i < flat.size(); ++i) {
    NodeInfo& info = m_nodes[i];
    info.unit = flat[i].unit;
    info.name = flat[i].name;
    info.op = dynamic_cast<COperator*>(info.unit);
    info.unscheduled = info.unit->IsUnscheduled();
    if (info.op) {
      for (int k = 0; k < info.op->countOperands(); ++k) info.inPorts.push_back(info.op->getInPort(k));
      const Opcode code = info.op->GetOpcode();
      info.explicitRegister = code == Opcode::Reg;
      info.registerStages = info.explicitRegister ? info.op->GetStages() : 0;
      info.keepsCycle = info.explicitRegister && info.op->KeepsCycle();
      info.slackGroup = info.op->GetSlackGroup();
      // A register of a slack group with 0 stages is not flexible: as a wire it cannot break a
      // loop, so it has no length to extend.
      info.flexible = info.explicitRegister && info.registerStages > 0 && !info.slackGroup.empty();
      info.floatNode = isFloatOpcode(code);
      info.memoryTable = code == Opcode::Table && static_cast<int>(info.op->values().size()) > kMemoryTableEntries;
      // A register gated by a signal of the datapath samples the enable of
      // its own cycle: the enable is balanced like an operand.
      if (info.explicitRegister && isDataEnable(info.op->GetEnablePort()->GetNet()))
        info.inPorts.push_back(info.op->GetEnablePort());
    } else {
      // A node that is not an operator is read as a bit select, with its one data input.
      info.inPorts.push_back(info.unit->getInPort(CBitSelect::I_A));
    }
    for (CFuncUnit::Port* port : info.inPorts) info.inNets.push_back(m_view.netIndex(port->GetNet()));
    for (CFuncUnit::Port* port : info.unit->getOutPorts()) {
      const int net = m_view.netIndex(port->GetNet());
      info.outNets.push_back(net);
      if (net >= 0) m_driver[static_cast<std::size_t>(net)] = static_cast<int>(i);
    }
    // A float node's figure is left at 0 because its stages depend on the period, which may still
    // grow; the walk asks floatNodeStages instead.
    info.combDelay = info.floatNode ? 0.0 : nodeDelay(info, m_delays);
  }
  m_users.assign(m_nodes.size(), {});
  for (std::size_t i = 0; i < m_nodes.size(); ++i)
    for (int net : m_nodes[i].inNets)
      if (net >= 0 && m_driver[static_cast<std::size_t>(net)] >= 0)
        m_users[static_cast<std::size_t>(m_driver[static_cast<std::size_t>(net)])].push_back(i);

  // Nets of input units (every output port: valid, channel and data) get
  // the input wrapper's register.
  m_wrappedInputNet.assign(m_view.nets().size(), false);
  // All output ports of an input unit are marked, so data, valid and channel are delayed by the
  // same register and stay together.
  for (CInOutBase* input : m_model.GetInputUnits())
    for (CFuncUnit::Port* port : input->getOutPorts()) {
      const int net = m_view.netIndex(port->GetNet());
      if (net >= 0) m_wrappedInputNet[static_cast<std::size_t>(net)] = true;
    }
}

void Scheduler::orderNodes() {
  const std::size_t n = m_nodes.size();
  // Strongly connected components (nodes in view order).
  std::vector<std::size_t> roots(n);
  // Starting the search from the nodes in view order keeps the components, and so the schedule,
  // the same from run to run.
  for (std::size_t v = 0; v < n; ++v) roots[v] = v;
  const std::vector<std::vector<std::size_t>> members = stronglyConnected(roots, m_users, n, nullptr);
  const int components = static_cast<int>(members.size());
  m_scc.assign(n, -1);
  for (int c = 0; c < components; ++c)
    for (std::size_t v : members[static_cast<std::size_t>(c)]) m_scc[v] = c;

  // Feedback cycles must pass through an explicit register; their edges
  // into those registers are cut.
  m_loop.assign(static_cast<std::size_t>(components), false);
  for (int c = 0; c < components; ++c) {
    const auto& nodes = members[static_cast<std::size_t>(c)];
    // A component of one node is a feedback cycle only if the node reads its own result; with more
    // nodes it is one by definition.
    bool cyclic = nodes.size() > 1;
    if (!cyclic)
      for (std::size_t user : m_users[nodes[0]]) cyclic = cyclic || user == nodes[0];
    if (!cyclic) continue;
    m_loop[static_cast<std::size_t>(c)] = true;
  }
  // Order inside components (edges into loop registers cut), checking that
  // the cut leaves no cycle.
  m_components.assign(static_cast<std::size_t>(components), {});
  m_flexParts.assign(static_cast<std::size_t>(components), {});
  // The first walks run with no extra registers; computeSlack fills this in once the period is
  // settled.
  m_flexExtra.assign(n, 0);
  for (int c = 0; c < components; ++c) {
    const auto& nodes = members[static_cast<std::size_t>(c)];
    if (!m_loop[static_cast<std::size_t>(c)]) {
      // Outside a loop a component is a single node, which is why walk() may schedule nodes[0]
      // alone.
      m_components[static_cast<std::size_t>(c)] = nodes;
      continue;
    }
    // Needed even when the loop goes on to be scheduled by its flexible parts: this call also
    // checks that registers break every cycle.
    m_components[static_cast<std::size_t>(c)] = orderCyclic(nodes, [&](std::size_t v) { return m_scc[v] == c; });
    orderFlexible(static_cast<std::size_t>(c), nodes);
  }
  // Components in topological order, ties by their first node.
  std::vector<int> pendingComponents(static_cast<std::size_t>(components), 0);
  std::vector<std::vector<int>> next(static_cast<std::size_t>(components));
  for (std::size_t v = 0; v < n; ++v)
    for (std::size_t w : m_users[v])
      if (m_scc[v] != m_scc[w]) {
        // Parallel edges are stored and counted once each, so the count reaches 0 exactly when the
        // last of them is taken off.
        next[static_cast<std::size_t>(m_scc[v])].push_back(m_scc[w]);
        ++pendingComponents[static_cast<std::size_t>(m_scc[w])];
      }
  auto firstNode = [&](int c) { return members[static_cast<std::size_t>(c)].front(); };
  // A priority_queue hands out its largest element, so the comparison is reversed to get the
  // component with the smallest first node.
  auto later = [&](int a, int b) { return firstNode(a) > firstNode(b); };
  std::priority_queue<int, std::vector<int>, decltype(later)> ready(later);
  for (int c = 0; c < components; ++c)
    if (pendingComponents[static_cast<std::size_t>(c)] == 0) ready.push(c);
  while (!ready.empty()) {
    const int c = ready.top();
    ready.pop();
    m_componentOrder.push_back(static_cast<std::size_t>(c));
    for (int d : next[static_cast<std::size_t>(c)])
      if (--pendingComponents[static_cast<std::size_t>(d)] == 0) ready.push(d);
  }
}

std::vector<std::size_t> Scheduler::orderCyclic(const std::vector<std::size_t>& nodes,
                                                const std::function<bool(std::size_t)>& inside) const {
  // Only a register of at least one stage separates its input from its output in time. The edge
  // into it is cut and the edge out of it kept, so a register is ordered before the nodes that
  // read it. For a->b->r->a with a one-stage register r, the order is r, a, b.
  auto cut = [&](std::size_t to) { return m_nodes[to].explicitRegister && m_nodes[to].registerStages > 0; };
  std::map<std::size_t, int> pending;
  for (std::size_t v : nodes) pending[v] = 0;
  for (std::size_t v : nodes)
    for (std::size_t w : m_users[v])
      if (inside(w) && !cut(w)) ++pending[w];
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (const auto& [v, count] : pending)
    if (count == 0) ready.push(v);
  std::vector<std::size_t> order;
  while (!ready.empty()) {
    const std::size_t v = ready.top();
    ready.pop();
    order.push_back(v);
    for (std::size_t w : m_users[v])
      if (inside(w) && !cut(w) && --pending[w] == 0) ready.push(w);
  }
  // Nodes on an uncut cycle, and nodes fed by one, never reach a count of 0 and are left out of
  // the order. The message names one of these in the order of the set, so the named unit may lie
  // behind the cycle and not on it.
  if (order.size() != nodes.size()) {
    // No explicit register breaks this cycle.
    for (std::size_t v : nodes)
      if (pending[v] > 0)
        OSRLA_showErrorMessage("MQX_COMBINATIONAL_CYCLE", {{"model", m_model.GetName()}, {"unit", m_nodes[v].name}});
  }
  return order;
}

void Scheduler::orderFlexible(std::size_t c, const std::vector<std::size_t>& nodes) {
  std::vector<std::size_t> flexible;
  for (std::size_t v : nodes)
    if (m_nodes[v].flexible && !m_nodes[v].unscheduled) flexible.push_back(v);
  // The component's part list stays empty, which walk() takes as the sign to treat it as an
  // ordinary loop in one cycle.
  if (flexible.empty()) return;
  auto isFlexible = [&](std::size_t v) { return std::find(flexible.begin(), flexible.end(), v) != flexible.end(); };
  auto inside = [&](std::size_t v) { return m_scc[v] == static_cast<int>(c); };
  // Which flexible delays' inputs depend on which one's output without
  // passing another flexible delay.
  const std::size_t k = flexible.size();
  // reaches[a][b] says that the output of delay a leads to the input of delay b. First only direct
  // ways are entered; the closure below adds those through other flexible delays. An entry [a][a]
  // is an ordinary loop through one delay and no error.
  std::vector<std::vector<bool>> reaches(k, std::vector<bool>(k, false));
  for (std::size_t a = 0; a < k; ++a) {
    std::vector<std::size_t> stack{flexible[a]};
    std::set<std::size_t> seen{flexible[a]};
    while (!stack.empty()) {
      const std::size_t v = stack.back();
      stack.pop_back();
      for (std::size_t w : m_users[v]) {
        if (!inside(w)) continue;
        if (isFlexible(w)) {
          reaches[a][static_cast<std::size_t>(std::find(flexible.begin(), flexible.end(), w) - flexible.begin())] =
              true;
          // The search stops at a flexible delay, whose own ways onward are found by its own
          // search.
          continue;
        }
        if (seen.insert(w).second) stack.push_back(w);
      }
    }
  }
  // Transitive closure. The middle delay m has to be the outermost loop, or ways through several
  // delays could be missed.
  for (std::size_t m = 0; m < k; ++m)
    for (std::size_t a = 0; a < k; ++a)
      for (std::size_t b = 0; b < k; ++b)
        if (reaches[a][m] && reaches[m][b]) reaches[a][b] = true;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b)
      if (reaches[a][b] && reaches[b][a])
        OSRLA_showErrorMessage("MQX_SLACK_LOOP", {{"model", m_model.GetName()},
                                                  {"group", m_nodes[flexible[a]].slackGroup},
                                                  {"second", m_nodes[flexible[b]].slackGroup}});
  // The parts: strongly connected sets of the component with the edges into
  // flexible delays cut, in topological order (ties by their first node).
  auto edge = [&](std::size_t, std::size_t w) { return inside(w) && !isFlexible(w); };
  // With the edges into flexible delays removed, what is still cyclic runs through plain registers
  // alone and must stay in one cycle. The vectors are sized for the whole graph because nodes keep
  // their global numbers.
  const std::vector<std::vector<std::size_t>> parts = stronglyConnected(nodes, m_users, m_nodes.size(), edge);
  std::map<std::size_t, std::size_t> partOf;
  for (std::size_t p = 0; p < parts.size(); ++p)
    for (std::size_t v : parts[p]) partOf[v] = p;
  std::vector<int> pending(parts.size(), 0);
  std::vector<std::vector<std::size_t>> next(parts.size());
  for (std::size_t v : nodes)
    for (std::size_t w : m_users[v])
      if (edge(v, w) && partOf[v] != partOf[w]) {
        next[partOf[v]].push_back(partOf[w]);
        ++pending[partOf[w]];
      }
  auto later = [&](std::size_t a, std::size_t b) { return parts[a].front() > parts[b].front(); };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> ready(later);
  for (std::size_t p = 0; p < parts.size(); ++p)
    if (pending[p] == 0) ready.push(p);
  std::vector<Part>& out = m_flexParts[c];
  while (!ready.empty()) {
    const std::size_t p = ready.top();
    ready.pop();
    Part part;
    const std::vector<std::size_t>& members = parts[p];
    // A flexible delay feeding itself directly is not cyclic here, since the edge into it is cut;
    // a plain register feeding itself is.
    bool cyclic = members.size() > 1;
    if (!cyclic)
      for (std::size_t w : m_users[members[0]]) cyclic = cyclic || (w == members[0] && !isFlexible(w));
    part.cyclic = cyclic;
    if (cyclic) {
      std::set<std::size_t> in(members.begin(), members.end());
      part.nodes = orderCyclic(members, [&](std::size_t v) { return in.count(v) != 0; });
    } else {
      part.nodes = members;
    }
    out.push_back(std::move(part));
    for (std::size_t d : next[p])
      if (--pending[d] == 0) ready.push(d);
  }
}

void Scheduler::scheduleNode(std::size_t i, double period, bool pipelined, WalkResult& w, bool transparent) const {
  const NodeInfo& info = m_nodes[i];
  // An unscheduled node is scheduled as without pipelining.
  const bool pipe = pipelined && !info.unscheduled;
  int stages = 0;
  double d = info.combDelay;
  // Explicit registers keep their stages with or without pipelining: they are part of what the
  // design computes.
  if (info.explicitRegister) {
    stages = info.registerStages;
  } else if (info.floatNode) {
    const auto [s, delay] = floatNodeStages(*info.op, m_delays, period);
    d = delay;
    // Without pipelining the node has no stages, but d keeps the whole lowering delay, so the path
    // through it is still timed.
    stages = pipe ? s : 0;
  } else if (info.memoryTable && pipe) {
    stages = 1;
  }

  int c = 0;
  // The node can work no earlier than its latest operand; earlier ones are brought up to this
  // cycle by the requests below.
  for (int net : info.inNets)
    if (net >= 0) c = std::max(c, effectiveCycle(w.nets[static_cast<std::size_t>(net)]));
  // How far into the cycle an input arrives. If the input passes just the registers its net
  // demands, the rest of its path still counts; with more registers it comes straight from one, at
  // 0. A net at cycle 3 and offset 1.5 with no demanded registers gives 1.5 in cycle 3 and 0 in
  // cycle 4.
  auto offsetAt = [&](int net, int cycle) {
    const Timing& t = w.nets[static_cast<std::size_t>(net)];
    const int k = cycle - t.cycle;
    return k == t.minTaps ? effectiveOffset(t, period) : 0.0;
  };
  Timing out;
  if (info.keepsCycle || (transparent && info.explicitRegister && stages > 0)) {
    // A register of the design: same cycle, a fresh timing path.
    out.cycle = c;
  } else if (stages > 0) {
    // The offset stays 0 because the result leaves a register.
    out.cycle = c + stages;
  } else {
    double t = 0.0;
    for (int net : info.inNets)
      if (net >= 0) t = std::max(t, offsetAt(net, c));
    // A new cycle helps only if the node does not already start at the beginning of one, hence the
    // test on t. At a period of 4, t = 3 and d = 2 move the node to the next cycle at offset 2,
    // while t = 0 and d = 5 stay and get a demanded register instead.
    if (pipe && t > kEpsilon && t + d > period + kEpsilon) {
      ++c;
      t = 0.0;
    }
    out.cycle = c;
    out.offset = t + d;
    if (pipe && d > period + kEpsilon) out.minTaps = stagesFor(d, period) - 1;
  }
  // Requests are made after c is final: moving the node to a new cycle adds one register to each
  // balanced input.
  for (std::size_t k = 0; k < info.inNets.size(); ++k) {
    const int net = info.inNets[k];
    if (net < 0) continue;
    const Timing& in = w.nets[static_cast<std::size_t>(net)];
    // An unscheduled node is not balanced: it reads each input as soon as
    // the registers its producer demands are passed. A flexible delay is
    // lengthened at its data input for its group.
    const int taps = (info.unscheduled ? in.minTaps : c - in.cycle) + (k == 0 ? m_flexExtra[i] : 0);
    if (taps > 0) w.taps.push_back({info.inPorts[k], net, taps, static_cast<int>(w.taps.size())});
  }
  for (int net : info.outNets)
    if (net >= 0) {
      // A copy for each result net, since point constraints may delay the results of one node
      // differently.
      Timing o = out;
      o.minTaps += m_extra[static_cast<std::size_t>(net)];
      w.nets[static_cast<std::size_t>(net)] = o;
    }
  // Taken without m_extra: registers added for a point constraint delay the readers of a net, not
  // the node itself.
  w.nodeCycle[i] = effectiveCycle(out);
  w.nodeOffset[i] = effectiveOffset(out, period);
  w.nodeStages[i] = stages;
  w.nodeDelay[i] = d;
}

WalkResult Scheduler::walk(double period, bool pipelined, int pad) const {
  WalkResult w;
  w.nets.assign(m_view.nets().size(), Timing());
  // An input at cycle 0 with one demanded register is read at cycle 1, so the wrapper's register
  // becomes part of the ordinary chains.
  if (pipelined && (m_wrapper & 1))
    for (std::size_t net = 0; net < w.nets.size(); ++net)
      if (m_wrappedInputNet[net]) w.nets[net].minTaps = 1;
  // Nets made by nodes get their extra registers when the node is scheduled; sources have no such
  // moment, so theirs are set here.
  for (std::size_t net = 0; net < w.nets.size(); ++net)
    if (m_driver[net] < 0) w.nets[net].minTaps += m_extra[net];
  w.nodeCycle.assign(m_nodes.size(), 0);
  w.nodeOffset.assign(m_nodes.size(), 0.0);
  w.nodeStages.assign(m_nodes.size(), 0);
  w.nodeDelay.assign(m_nodes.size(), 0.0);
  w.flexPipeline.assign(m_nodes.size(), -1);

  for (std::size_t c : m_componentOrder) {
    const auto& nodes = m_components[c];
    if (!m_loop[c]) {
      scheduleNode(nodes[0], period, pipelined, w);
      continue;
    }
    // Without pipelining a flexible loop has no registers to place and is handled like any other
    // loop.
    if (pipelined && !m_flexParts[c].empty()) {
      walkFlexible(c, period, w);
      continue;
    }
    walkLoop(
        nodes, [&](std::size_t v) { return m_scc[v] == static_cast<int>(c); }, period, w);
  }

  // Outputs. Scheduled outputs end in a register and are padded to their
  // largest cycle (unless split); unscheduled ones keep their own cycle.
  const std::vector<CInOutBase*>& outputs = m_model.GetOutputUnits();
  w.outputCycle.assign(outputs.size(), 0);
  int scheduledLatency = 0;
  for (std::size_t u = 0; u < outputs.size(); ++u) {
    const bool unscheduled = outputs[u]->IsUnscheduled();
    int c = 0;
    // Ports before the first data port do not set the output's cycle, but the last loop of this
    // method still requests registers for them, so they travel with the data.
    const int first = outputs[u]->firstDataPort();
    for (int p = first; p < outputs[u]->countInPorts(); ++p) {
      const int net = m_view.netIndex(outputs[u]->getInPort(p)->GetNet());
      if (net < 0) continue;
      const Timing& t = w.nets[static_cast<std::size_t>(net)];
      // A path that ends partway through a cycle is closed by a register. A value that comes
      // straight from one, at offset 0, needs no more.
      const bool registered = pipelined && !unscheduled && effectiveOffset(t, period) > kEpsilon;
      c = std::max(c, effectiveCycle(t) + (registered ? 1 : 0));
    }
    if (pipelined && !unscheduled && (m_wrapper & 2)) ++c;
    w.outputCycle[u] = c;
    w.latency = std::max(w.latency, c);
    // Kept apart from w.latency so that a late unscheduled output does not cause the scheduled
    // ones to be padded.
    if (!unscheduled) scheduledLatency = std::max(scheduledLatency, c);
  }
  for (std::size_t u = 0; u < outputs.size(); ++u) {
    if (outputs[u]->IsUnscheduled()) continue;
    // Outputs at cycles 3 and 5 both go to 5, and a pad of 2 makes both 7. With split outputs they
    // keep 3 and 5 and become 5 and 7.
    if (!m_split) w.outputCycle[u] = scheduledLatency;
    w.outputCycle[u] += pad;
    w.latency = std::max(w.latency, w.outputCycle[u]);
  }
  for (std::size_t u = 0; u < outputs.size(); ++u)
    for (CFuncUnit::Port* port : outputs[u]->getInPorts()) {
      const int net = m_view.netIndex(port->GetNet());
      if (net < 0) continue;
      const Timing& in = w.nets[static_cast<std::size_t>(net)];
      // Counted from the net's own cycle, so the demanded registers, the closing register, the
      // wrapper and the padding form one chain.
      const int taps = outputs[u]->IsUnscheduled() ? in.minTaps : w.outputCycle[u] - in.cycle;
      if (taps > 0) w.taps.push_back({port, net, taps, static_cast<int>(w.taps.size())});
    }
  return w;
}

int Scheduler::entryCycle(const std::vector<std::size_t>& nodes, const std::function<bool(std::size_t)>& inside,
                          const WalkResult& w) const {
  int cycle = 0;
  for (std::size_t v : nodes)
    for (int net : m_nodes[v].inNets)
      if (net >= 0) {
        const int driver = m_driver[static_cast<std::size_t>(net)];
        // Nets made inside the loop are skipped: their times are not known yet and depend on the
        // result. A set with no outside input starts in cycle 0.
        if (driver < 0 || !inside(static_cast<std::size_t>(driver)))
          cycle = std::max(cycle, effectiveCycle(w.nets[static_cast<std::size_t>(net)]));
      }
  return cycle;
}

void Scheduler::walkLoop(const std::vector<std::size_t>& nodes, const std::function<bool(std::size_t)>& inside,
                         double period, WalkResult& w) const {
  // One cycle for all its nodes, no register inside.
  const int loopCycle = entryCycle(nodes, inside, w);
  // The nodes must come in the order of orderCyclic. Then an inside input of a combinational node
  // was written earlier in this same pass, because registers, whose inputs are not needed for
  // timing, come before their readers.
  for (std::size_t v : nodes) {
    const NodeInfo& info = m_nodes[v];
    Timing out;
    out.cycle = loopCycle;
    double d = info.floatNode ? floatNodeStages(*info.op, m_delays, period).second : info.combDelay;
    if (!(info.explicitRegister && info.registerStages > 0)) {
      double t = 0.0;
      for (std::size_t k = 0; k < info.inNets.size(); ++k) {
        const int net = info.inNets[k];
        if (net < 0) continue;
        const int driver = m_driver[static_cast<std::size_t>(net)];
        const Timing& in = w.nets[static_cast<std::size_t>(net)];
        if (driver >= 0 && inside(static_cast<std::size_t>(driver))) {
          // The plain offset suffices here, since nets made in this loop carry no demanded
          // registers.
          t = std::max(t, in.offset);
          continue;
        }
        const int taps = info.unscheduled ? in.minTaps : loopCycle - in.cycle;
        // With more registers than the net demands, the input starts at the beginning of the cycle
        // and adds nothing to t.
        if (taps == in.minTaps) t = std::max(t, effectiveOffset(in, period));
        if (taps > 0) w.taps.push_back({info.inPorts[k], net, taps, static_cast<int>(w.taps.size())});
      }
      // May be longer than the period: the path is not split, because a register here would add a
      // cycle to the feedback.
      out.offset = t + d;
    } else {
      d = 0.0;
      // A register of the loop takes its inputs from outside the loop (its
      // enable among them) in the loop's cycle, as every other node does; a
      // flexible delay is lengthened for its group.
      for (std::size_t k = 0; k < info.inNets.size(); ++k) {
        const int net = info.inNets[k];
        if (net < 0) continue;
        const int driver = m_driver[static_cast<std::size_t>(net)];
        int taps = 0;
        if (driver < 0 || !inside(static_cast<std::size_t>(driver))) {
          const Timing& in = w.nets[static_cast<std::size_t>(net)];
          taps = info.unscheduled ? in.minTaps : loopCycle - in.cycle;
        }
        if (k == 0) taps += m_flexExtra[v];
        if (taps > 0) w.taps.push_back({info.inPorts[k], net, taps, static_cast<int>(w.taps.size())});
      }
    }
    for (int net : info.outNets)
      if (net >= 0) w.nets[static_cast<std::size_t>(net)] = out;
    w.nodeCycle[v] = loopCycle;
    w.nodeOffset[v] = out.offset;
    // Float nodes and memory tables get 0 stages in a loop whatever the period, so they are built
    // as combinational logic there.
    w.nodeStages[v] = info.explicitRegister ? info.registerStages : 0;
    w.nodeDelay[v] = d;
  }
}

void Scheduler::walkFlexible(std::size_t c, double period, WalkResult& w) const {
  const auto& nodes = m_components[c];
  auto inside = [&](std::size_t v) { return m_scc[v] == static_cast<int>(c); };
  // Earlier outside inputs are delayed to this cycle, and the pipeline registers of the loop are
  // counted from it.
  const int loopCycle = entryCycle(nodes, inside, w);
  auto isFlexible = [&](std::size_t v) { return m_nodes[v].flexible && !m_nodes[v].unscheduled; };
  // The flexible delays' outputs are sources of the loop's first cycle.
  for (std::size_t v : nodes) {
    if (!isFlexible(v)) continue;
    // Written before the parts are walked, because their nodes read these nets while the inputs of
    // the delays are still unknown.
    for (int net : m_nodes[v].outNets)
      if (net >= 0) {
        Timing t;
        t.cycle = loopCycle;
        t.minTaps = m_extra[static_cast<std::size_t>(net)];
        w.nets[static_cast<std::size_t>(net)] = t;
      }
  }
  for (const Part& part : m_flexParts[c]) {
    if (part.cyclic) {
      std::set<std::size_t> members(part.nodes.begin(), part.nodes.end());
      // A loop through plain registers within the flexible one. Its inputs may come from other
      // parts, so it can start later than loopCycle, but it still takes a single cycle.
      walkLoop(
          part.nodes, [&](std::size_t v) { return members.count(v) != 0; }, period, w);
      continue;
    }
    const std::size_t v = part.nodes.front();
    // Flexible delays are left to the loop below. Plain registers take no cycle here, so the count
    // at the delay's input holds only pipeline registers.
    if (!isFlexible(v)) scheduleNode(v, period, true, w, true);
  }
  // The flexible delays' inputs are sinks of the loop, known once every
  // other node of it is scheduled.
  for (std::size_t v : nodes) {
    if (!isFlexible(v)) continue;
    const NodeInfo& info = m_nodes[v];
    // Data and a balanced enable are brought to the same cycle, so the delay samples both
    // together.
    int in = 0;
    for (int net : info.inNets)
      if (net >= 0) in = std::max(in, effectiveCycle(w.nets[static_cast<std::size_t>(net)]));
    for (std::size_t k = 0; k < info.inNets.size(); ++k) {
      const int net = info.inNets[k];
      if (net < 0) continue;
      const int taps = in - w.nets[static_cast<std::size_t>(net)].cycle + (k == 0 ? m_flexExtra[v] : 0);
      if (taps > 0) w.taps.push_back({info.inPorts[k], net, taps, static_cast<int>(w.taps.size())});
    }
    // If the loop starts in cycle 4 and the way back to the delay's input ends in cycle 7, 3
    // pipeline registers lie on it.
    w.flexPipeline[v] = in - loopCycle;
    // The delay is recorded in the loop's first cycle, where its output is taken as a source, not
    // in the later cycle of its input.
    w.nodeCycle[v] = loopCycle;
    w.nodeOffset[v] = 0.0;
    w.nodeStages[v] = info.registerStages;
    w.nodeDelay[v] = 0.0;
  }
}

// Works in two passes because a delay's share is known only when the largest count of its group
// is. Delays of one group with 3 and 1 registers on their loops, and one in no loop, give a slack
// of 3 and extras of 0, 2 and 3. The extras go to m_flexExtra and take effect in the next walk.
std::map<std::string, int> Scheduler::computeSlack(const WalkResult& w) {
  std::map<std::string, int> slack;
  for (std::size_t v = 0; v < m_nodes.size(); ++v)
    if (m_nodes[v].flexible) {
      // Creates the entry at 0, so a group whose delays need no slack is still reported, as 0 and
      // not as missing.
      int& s = slack[m_nodes[v].slackGroup];
      s = std::max(s, std::max(0, w.flexPipeline[v]));
    }
  for (std::size_t v = 0; v < m_nodes.size(); ++v)
    m_flexExtra[v] = m_nodes[v].flexible ? slack[m_nodes[v].slackGroup] - std::max(0, w.flexPipeline[v]) : 0;
  return slack;
}

std::unique_ptr<ModelSchedule> Scheduler::run() {
  auto schedule = std::make_unique<ModelSchedule>();
  const double frequency = m_model.GetOptions().clockFrequencyMHz;
  // The finiteness test also turns away an infinite frequency, which passes the first comparison
  // but would give a period of 0.
  ZARN_ASSERT(frequency > 0 && std::isfinite(frequency),
              ("Make: model '" + m_model.GetName() + "' has the clock frequency " + std::to_string(frequency) +
               " MHz; a schedule needs a positive frequency")
                  .c_str());
  const bool pipelined = m_model.getOptionValue(synthOption::forceCombinational) == 0;
  schedule->pipelined = pipelined;
  // Megahertz to nanoseconds: 400 MHz gives 2.5.
  schedule->requestedPeriodNs = 1000.0 / frequency;
  double period = schedule->requestedPeriodNs;

  // The longest path cannot exceed the sum of every delay: beyond it a
  // longer period changes nothing.
  double totalDelay = 0.0;
  for (const NodeInfo& info : m_nodes)
    totalDelay += info.floatNode ? floatNodeStages(*info.op, m_delays, period).second : info.combDelay;

  const ModelSchedulerConstraints& constraint = m_model.GetSchedulerConstraints();
  const bool constrained = constraint.hasConstraint();
  const int relation = constraint.getConstraintRelation();
  const int limit = constraint.getConstraintLimit();
  // Only the relations with an upper side can be broken by a latency that is too large; a latency
  // that is too small is met at the end by padding. For equality with 10, a latency of 12 is
  // broken and one of 7 is not.
  auto upperBroken = [&](int latency) {
    switch (relation) {
    case ModelSchedulerConstraints::LT: return latency >= limit;
    case ModelSchedulerConstraints::LE:
    case ModelSchedulerConstraints::EQ: return latency > limit;
    default: return false;
    }
  };
  static const char* const kRelationText[] = {"<", "<=", "==", ">=", ">"};
  ZARN_ASSERT(!constrained || (relation >= 0 && relation <= 4),
              ("Make: model '" + m_model.GetName() + "' has the latency relation code " + std::to_string(relation) +
               " (0 to 4 are <, <=, ==, >=, >)")
                  .c_str());

  // Bounds of a point constraint on the distance of its points (limits
  // come from design files: kept in 64 bits).
  constexpr long long kNoBound = std::numeric_limits<long long>::max();
  auto lowerBound = [&](std::size_t k) -> long long {
    const ModelSchedulerConstraints::PointConstraint& p = m_points[k];
    switch (p.relation) {
    case ModelSchedulerConstraints::EQ:
    case ModelSchedulerConstraints::GE:
    case ModelSchedulerConstraints::LINK: return p.limit;
    case ModelSchedulerConstraints::GT: return static_cast<long long>(p.limit) + 1;
    default: return -kNoBound;
    }
  };
  // Equality and link have a bound on both sides and so appear here as well as in lowerBound. A
  // strict limit is turned into an inclusive one: below 5 means at most 4.
  auto upperBound = [&](std::size_t k) -> long long {
    const ModelSchedulerConstraints::PointConstraint& p = m_points[k];
    switch (p.relation) {
    case ModelSchedulerConstraints::EQ:
    case ModelSchedulerConstraints::LE:
    case ModelSchedulerConstraints::LINK: return p.limit;
    case ModelSchedulerConstraints::LT: return static_cast<long long>(p.limit) - 1;
    default: return kNoBound;
    }
  };
  // A delay no schedule asks for: more registers than this on one net.
  constexpr long long kMostDelay = 1 << 20;
  // A point can be delayed unless its net is made inside a feedback cycle,
  // where a register would change what the loop computes.
  auto delayable = [&](int net) {
    const int driver = m_driver[static_cast<std::size_t>(net)];
    return driver < 0 || !m_loop[static_cast<std::size_t>(m_scc[static_cast<std::size_t>(driver)])];
  };

  WalkResult w = walk(period, pipelined, 0);
  // The distance at which a constraint's second point was last delayed; the smallest integer means
  // it has not been delayed at this period.
  std::vector<int> delayedFrom(m_points.size(), std::numeric_limits<int>::min());
  for (int round = 0;; ++round) {
    // Upper bounds first: a longer period drops pipeline registers.
    std::size_t brokenPoint = m_points.size();
    for (std::size_t k = 0; k < m_points.size() && brokenPoint == m_points.size(); ++k)
      if (pointDistance(w, k) > upperBound(k)) brokenPoint = k;
    const bool latencyBroken = constrained && upperBroken(w.latency);
    if (latencyBroken || brokenPoint < m_points.size()) {
      // A longer period can no longer help: nothing is pipelined, the period already holds every
      // delay in a row, or the limit of tries is reached.
      const bool stuck = !pipelined || period > totalDelay || schedule->periodScalings >= 10000;
      if (brokenPoint < m_points.size() && stuck) pointConstraintFailure(brokenPoint, pointDistance(w, brokenPoint));
      if (latencyBroken && (stuck || w.latency == 0))
        OSRLA_showErrorMessage("MQX_LATENCY_CONSTRAINT", {{"model", m_model.GetName()},
                                                          {"relation", kRelationText[relation]},
                                                          {"limit", std::to_string(limit)},
                                                          {"latency", std::to_string(w.latency)}});
      // Grows in steps: 2.5 becomes 3.125, then about 3.906. The first period that satisfies the
      // upper bounds is kept.
      period *= 1.25;
      ++schedule->periodScalings;
      // The distances change with the period, so comparing them with those of the old one would
      // report a failure where there is none.
      std::fill(delayedFrom.begin(), delayedFrom.end(), std::numeric_limits<int>::min());
      w = walk(period, pipelined, 0);
      // Lower bounds are looked at only when no upper bound is broken, so delays are not worked
      // out for a period about to be replaced.
      continue;
    }
    // Lower bounds and equalities: the second point waits.
    bool delayed = false;
    for (std::size_t k = 0; k < m_points.size(); ++k) {
      const int distance = pointDistance(w, k);
      const long long need = lowerBound(k) - distance;
      if (need <= 0) continue;
      const int second = m_pointNets[k].second;
      // Tested in 64 bits before the cast below, which would otherwise cut off a very large
      // demand.
      if (need + m_extra[static_cast<std::size_t>(second)] > kMostDelay) pointConstraintFailure(k, distance);
      // Delaying the second point moved the first as much: it lies after it.
      if (delayedFrom[k] != std::numeric_limits<int>::min() && distance <= delayedFrom[k])
        pointConstraintFailure(k, distance);
      if (!delayable(second)) pointConstraintFailure(k, distance);
      // For a lower bound of 3 and a distance of 1, two registers are added. If the next walk
      // still finds a distance of 1, the first point moved along with the second, and the test
      // above reports the failure instead of adding registers for ever.
      delayedFrom[k] = distance;
      m_extra[static_cast<std::size_t>(second)] += static_cast<int>(need);
      delayed = true;
    }
    if (!delayed) break;
    // A last stop for constraints that keep undoing one another; the failure is reported on the
    // first one.
    if (round >= 10000) pointConstraintFailure(0, pointDistance(w, 0));
    w = walk(period, pipelined, 0);
  }
  // Flexible delays: each group's slack, and the registers that lengthen
  // every delay of a group to it (they change no node's cycle).
  schedule->slackGroups = computeSlack(w);
  if (std::any_of(m_flexExtra.begin(), m_flexExtra.end(), [](int extra) { return extra > 0; }))
    w = walk(period, pipelined, 0);
  int pad = 0;
  if (constrained) {
    // The loop above has already ruled out a latency over an equality limit, so only registers are
    // missing. For a limit of 10 and a latency of 7, equality pads by 3 and "greater than" by 4.
    if (relation == ModelSchedulerConstraints::EQ || relation == ModelSchedulerConstraints::GE)
      pad = std::max(0, limit - w.latency);
    else if (relation == ModelSchedulerConstraints::GT)
      pad = std::max(0, limit + 1 - w.latency);
  }
  if (pad > 0) w = walk(period, pipelined, pad);
  schedule->periodNs = period;
  schedule->latency = w.latency;
  // The netlist is changed only here, with the last walk; the constraint errors above are raised
  // before it.
  apply(w, pipelined, *schedule);
  return schedule;
}

void Scheduler::apply(const WalkResult& w, bool pipelined, ModelSchedule& schedule) {
  // Node stage counts and timing.
  for (std::size_t i = 0; i < m_nodes.size(); ++i) {
    COperator* op = m_nodes[i].op;
    if (!op) continue;
    // An explicit register's length belongs to the design and is not overwritten. Its pipeline and
    // slack registers are nodes of their own.
    if (!m_nodes[i].explicitRegister) op->SetStages(w.nodeStages[i]);
    op->SetTiming(w.nodeDelay[i], w.nodeCycle[i], w.nodeOffset[i]);
  }

  // Register chains, shared per net and model: one register node per
  // distinct delay, each reading the previous one.
  std::vector<CModel*> models;
  // The model itself comes first, then nested models in the order of their units. This order, not
  // the addresses, ranks the models in the sort below.
  std::function<void(CModel&)> collect = [&](CModel& m) {
    models.push_back(&m);
    for (CFuncUnit* unit : m.GetFuncUnits())
      if (auto* parent = dynamic_cast<CModelUnit*>(unit)) collect(*parent->GetNestedModel());
  };
  collect(m_model);
  auto modelOrdinal = [&](const CModel* m) {
    return static_cast<int>(std::find(models.begin(), models.end(), m) - models.begin());
  };
  std::vector<TapRequest> taps = w.taps;
  std::vector<int> ordinal;
  ordinal.reserve(taps.size());
  for (const TapRequest& t : taps) ordinal.push_back(modelOrdinal(t.port->GetUnit()->GetModel()));
  std::vector<std::size_t> byKey(taps.size());
  for (std::size_t k = 0; k < taps.size(); ++k) byKey[k] = k;
  // Groups the requests by net and then by the reader's model, with rising register counts inside
  // a group. A net read in two models gets a chain in each, since a register is created in the
  // model of its readers.
  std::sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
    if (taps[a].net != taps[b].net) return taps[a].net < taps[b].net;
    if (ordinal[a] != ordinal[b]) return ordinal[a] < ordinal[b];
    if (taps[a].taps != taps[b].taps) return taps[a].taps < taps[b].taps;
    return taps[a].sequence < taps[b].sequence;
  });
  for (std::size_t begin = 0; begin < byKey.size();) {
    std::size_t end = begin;
    // Finds the end of the group that shares one chain.
    while (end < byKey.size() && taps[byKey[end]].net == taps[byKey[begin]].net &&
           ordinal[byKey[end]] == ordinal[byKey[begin]])
      ++end;
    const TapRequest& first = taps[byKey[begin]];
    CModel* model = first.port->GetUnit()->GetModel();
    // Read before ports are reconnected: it is the net as the reading model knows it, and the
    // chain starts from it.
    CNet* source = first.port->GetNet();
    const int driver = m_driver[static_cast<std::size_t>(first.net)];
    CNet* enable = nullptr;
    std::string base = "n" + std::to_string(source->GetId());
    if (driver >= 0) {
      const NodeInfo& info = m_nodes[static_cast<std::size_t>(driver)];
      base = info.unit->GetName();
      // Pipeline registers share their driver's enable, except after a
      // register of the design, whose enable gates only that register.
      if (info.op && !info.keepsCycle && info.op->GetEnablePort()->GetNet() &&
          info.op->GetEnablePort()->GetNet()->GetModel() == model)
        enable = info.op->GetEnablePort()->GetNet();
    } else if (source->GetDriver()) {
      base = source->GetDriver()->GetUnit()->GetName();
    }
    // Sources, bit selects, the design's own registers and drivers whose enable lies in another
    // model fall back on the enable of the reading model.
    if (!enable) enable = model->GetEnableNet();
    const int width = source->GetWidth();
    // The registers only carry bits, so an unsigned format of the net's width serves whatever the
    // value means.
    const Format format = Format::fixed(width, 0, false);
    CNet* previous = source;
    int done = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const TapRequest& request = taps[byKey[k]];
      // Requests for 2, 2 and 5 registers make two nodes: one of 2 stages that both first readers
      // share, and one of 3 stages behind it for the last.
      if (request.taps > done) {
        auto* reg = new COperator(model, model->CreateLocalName("d" + std::to_string(request.taps), base), Opcode::Reg,
                                  {previous}, {format}, {format}, enable);
        reg->SetStages(request.taps - done);
        // The mark by which removeInsertedRegisters finds these nodes when the model is made
        // again; without it they would pass for registers of the design.
        reg->SetInsertedRegister(true);
        reg->SetTiming(0.0, w.nets[static_cast<std::size_t>(request.net)].cycle + request.taps, 0.0);
        schedule.netCycles[reg->GetResultNet(0)] = w.nets[static_cast<std::size_t>(request.net)].cycle + request.taps;
        ++schedule.insertedRegisters;
        schedule.registerBits += static_cast<long long>(width) * (request.taps - done);
        previous = reg->GetResultNet(0);
        done = request.taps;
      }
      request.port->Connect(previous);
    }
    begin = end;
  }

  // Cycles of the nets the walk saw (aliases of nested boundaries too).
  for (CModel* model : models)
    for (const CNet* net : model->GetNets()) {
      const int index = m_view.netIndex(net);
      if (index >= 0) schedule.netCycles[net] = effectiveCycle(w.nets[static_cast<std::size_t>(index)]);
    }

  // Time steps.
  auto netCycle = [&](const CNet* net) {
    const int index = m_view.netIndex(net);
    return index < 0 ? 0 : effectiveCycle(w.nets[static_cast<std::size_t>(index)]);
  };
  const std::vector<CInOutBase*>& outputs = m_model.GetOutputUnits();
  for (CModel* model : models)
    for (CFuncUnit* unit : model->GetFuncUnits()) {
      int step = 0;
      if (auto* op = dynamic_cast<COperator*>(unit)) {
        // An inserted register's result is not in the view, so its step comes from the timing set
        // when it was created.
        step = op->IsInsertedRegister() ? op->GetCycle() : netCycle(op->GetResultNet(0));
      } else if (dynamic_cast<CInOutBase*>(unit)) {
        step = 0;
      } else {
        // A unit takes the latest cycle among its former output nets and those its output ports
        // still hold.
        for (CNet* net : unit->GetFormerOutputNets()) step = std::max(step, netCycle(net));
        for (CFuncUnit::Port* port : unit->getOutPorts())
          if (port->GetNet()) step = std::max(step, netCycle(port->GetNet()));
      }
      unit->set_tStep(step);
    }
  for (std::size_t u = 0; u < outputs.size(); ++u) {
    // Replaces the 0 the loop above gave the outputs, so this has to follow it.
    outputs[u]->set_tStep(w.outputCycle[u]);
    ModelSchedule::Output record;
    record.unit = outputs[u]->GetName();
    for (int p = outputs[u]->firstDataPort(); p < outputs[u]->countInPorts(); ++p)
      record.ports.push_back(outputs[u]->getInPort(p)->getName());
    record.latency = w.outputCycle[u];
    schedule.outputs.push_back(std::move(record));
  }
  // Called last, since the estimate has to count the registers just inserted.
  setResources(w, pipelined, schedule);
}

void Scheduler::setResources(const WalkResult&, bool pipelined, ModelSchedule& schedule) {
  using osrla_api::ResourceUsage;
  // Two bits to a unit, rounded up: 5 bits count as 3.
  auto half = [](long long bits) { return static_cast<int>((bits + 1) / 2); };
  // Every node of the view after the registers were inserted.
  FlatView view(m_model);
  for (const FlatView::Node& node : view.nodes()) {
    ResourceUsage usage;
    auto* op = dynamic_cast<COperator*>(node.unit);
    if (op) {
      long long width = 0;
      for (int k = 0; k < op->countResults(); ++k) width += op->resultFormat(k).width();
      // Opcodes that only move bits are folded into Const, the one case that charges nothing.
      switch (movesBitsOnly(op->GetOpcode()) ? Opcode::Const : op->GetOpcode()) {
      case Opcode::Const: break;
      case Opcode::Reg: usage.add(ResourceUsage::LUTS, half(width * op->GetStages())); break;
      case Opcode::Table: {
        const int entries = static_cast<int>(op->values().size());
        // The same threshold as in buildGraph. Without pipelining the table gets no read stage, so
        // it is counted as logic.
        if (entries > kMemoryTableEntries && pipelined) {
          usage.add(ResourceUsage::MEMORY_BITS, static_cast<int>(width * entries));
          usage.add(ResourceUsage::MEMORY_BLOCKS, m_delays.memoryBlocks(static_cast<int>(width), entries));
        } else {
          usage.add(ResourceUsage::LUTS, half(width));
        }
        break;
      }
      case Opcode::Mul:
      case Opcode::TruncMul: {
        // No tiles means the product is built in logic, which is charged by its result width.
        const int tiles = m_delays.multiplierTiles(op->operandFormat(0).width(), op->operandFormat(1).width());
        if (tiles > 0)
          usage.add(ResourceUsage::DSP_BLOCKS, tiles);
        else
          usage.add(ResourceUsage::LUTS, half(width));
        break;
      }
      case Opcode::FloatAdd:
      case Opcode::FloatSub:
      case Opcode::FloatMul:
      case Opcode::FloatMultAdd:
      case Opcode::FloatMultSub: {
        if (isHardNode(*op)) {
          usage.add(ResourceUsage::DSP_BLOCKS, 1);
          break;
        }
        std::vector<Format> operands;
        for (int i = 0; i < op->countOperands(); ++i) operands.push_back(op->operandFormat(i));
        for (const LoweringStep& step :
             floatLoweringPath(detail::floatOpOf(op->GetOpcode()), operands, op->resultFormat(0),
                               floatNodeDatapath(*op))) {
          if (step.kind == LoweringStep::Multiplier) {
            const int tiles = m_delays.multiplierTiles(step.width, step.other);
            if (tiles > 0)
              usage.add(ResourceUsage::DSP_BLOCKS, tiles);
            else
              usage.add(ResourceUsage::LUTS, half(step.width + step.other));
          } else {
            // A Logic step stores levels, not bits, in its width, so the width of the node's
            // result is used for it.
            usage.add(ResourceUsage::LUTS, half(step.kind == LoweringStep::Logic ? width : step.width));
          }
        }
        // The stages of the float node itself, on top of its lowering; they are set by apply()
        // beforehand.
        usage.add(ResourceUsage::LUTS, half(width * op->GetStages()));
        break;
      }
      default: usage.add(ResourceUsage::LUTS, half(width)); break;
      }
    }
    // Set for bit selects too, with an empty usage, so figures from an earlier schedule do not
    // remain.
    node.unit->SetResourceUsage(usage);
  }
  // Read only after the units have their new figures.
  schedule.resources = m_model.GetResourceUsage();
}

} // namespace

// The scheduler lives only for this call. The returned schedule keeps net pointers as lookup keys,
// so it does not outlast the usefulness of the netlist it was made from.
std::unique_ptr<ModelSchedule> scheduleModel(CModel& model) { return Scheduler(model).run(); }

// Tells a group that needs no slack (0) from one that does not exist (-1).
int ModelSchedule::getSlackLatencyVariable(const std::string& group) const {
  const auto it = slackGroups.find(group);
  return it == slackGroups.end() ? -1 : it->second;
}

int ModelSchedule::cycleOf(const CNet* net) const {
  auto it = netCycles.find(net);
  return it == netCycles.end() ? -1 : it->second;
}

void removeInsertedRegisters(CModel& model) {
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (auto* parent = dynamic_cast<CModelUnit*>(unit)) removeInsertedRegisters(*parent->GetNestedModel());
  std::vector<COperator*> inserted;
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (auto* op = dynamic_cast<COperator*>(unit); op && op->IsInsertedRegister()) inserted.push_back(op);
  if (inserted.empty()) return;
  // Walks back through the chain to the first net not made by an inserted register. For source ->
  // d2 -> d5 -> port, the port that reads d5 gets the source again.
  auto original = [](CNet* net) {
    while (net && net->GetDriver()) {
      auto* op = dynamic_cast<COperator*>(net->GetDriver()->GetUnit());
      if (!op || !op->IsInsertedRegister()) break;
      net = op->getInPort(0)->GetNet();
    }
    return net;
  };
  for (COperator* reg : inserted) {
    CNet* out = reg->GetResultNet(0);
    CNet* source = original(reg->getInPort(0)->GetNet());
    // A copy of the list, so reconnecting the readers does not disturb the loop over it.
    const std::vector<CFuncUnit::Port*> readers = out->GetReaders();
    for (CFuncUnit::Port* reader : readers) {
      auto* op = dynamic_cast<COperator*>(reader->GetUnit());
      // Later registers of the same chain are skipped: they are about to be removed, and their own
      // readers are reconnected in their turn.
      if (op && op->IsInsertedRegister()) continue;
      reader->Connect(source);
    }
  }
  // Latest first, so the model's counters can step back.
  for (auto it = inserted.rbegin(); it != inserted.rend(); ++it) model.RemoveUnit(*it);
}

} // namespace mqx
