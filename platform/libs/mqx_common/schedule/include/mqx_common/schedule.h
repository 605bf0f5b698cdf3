#pragma once
// Scheduling of made models: delay models, the float nodes' stage counts,
// pipeline registers, latency and resource estimates.
//
// The schedule reads only the netlist, the options and the device data, and
// walks nodes in a fixed order (topological, ties by their place in the
// flattened view), so a model gives the same registers and latency on every
// run.
//
// Walk. T = 1000 / clockFrequencyMHz ns. Every net gets an arrival (cycle c,
// offset t ns); inputs arrive at (0, 0). A node takes its latest input
// cycle; inputs of earlier cycles are delayed by register chains shared per
// net. A combinational node of delay d gives (c, t + d) when t + d <= T,
// else it starts a new cycle, (c + 1, d); a node longer than T is followed
// by ceil(d / T) - 1 registers (for retiming into it). A node of s fixed
// stages (a register, a float node, a memory table) gives (c + s, 0). An
// output whose arrival has t > 0 ends in a register; L is the largest output
// cycle and every output is padded to L unless outputs are split
// (CSynthSingleEntity::optionSplitOutputPorts). Input and output wrapper
// stages add one register each. Valid and channel travel with the data.
//
// A register of the design's own behaviour (COperator::KeepsCycle: a kit
// model's delays and registers) keeps its input's cycle: its stages are the
// design's, not the pipeline's, and the paths around it are balanced as if
// it were a wire, so the model computes what the design does, L cycles
// later.
//
// Feedback. A cycle of the netlist must pass through an explicit register
// (a node of opcode Reg placed by a datapath); else it is the keyed error
// MQX_COMBINATIONAL_CYCLE. The nodes of a cycle are scheduled in one cycle,
// the register's output as a source and its input as a sink: no register is
// added inside the cycle, which would change what the loop computes.
//
// Without pipelining (synthOption::forceCombinational) no register is added
// and every stage count is 0, so L = 0 apart from explicit registers. Units
// marked unscheduled (CFuncUnit::SetUnscheduled) are scheduled that way
// while the rest of the model is pipelined; an unscheduled output is not
// padded. An explicit register whose enable is a signal of the datapath
// (not a constant, not the global enable) has that enable balanced with its
// data, so the register samples the enable of its own cycle.
//
// Flexible delays (COperator::GetSlackGroup: a register of the design
// whose length is a minimum). A feedback cycle through a flexible delay may
// be pipelined: the cycle's nodes are scheduled as any path, the delay's
// output taken as a source in the cycle's first cycle and its input as a
// sink, and p_d, the pipeline registers placed on the way from the delay's
// output back to its input, is recorded. The slack of a group is the
// largest p_d of its delays; every delay d of the group gets s_g - p_d
// registers more at its input, so every loop through a delay of the group
// is exactly its length + s_g cycles long (a delay in no loop has p_d = 0
// and is lengthened by s_g). Loops through plain registers inside such a
// cycle keep the rule above. A feedback component in which the input of
// one flexible delay depends on the output of another and the other way
// round (a loop through two flexible delays) is the keyed error
// MQX_SLACK_LOOP. Without pipelining, and for unscheduled delays, p_d = 0.
//
// Point constraints (ModelSchedulerConstraints::addPointConstraint): a lower
// bound or an equality the walk misses delays the second point (registers
// on its net's readers) and the walk is redone; an upper bound lengthens T
// by 1.25 as above. A constraint whose second point lies in a feedback
// cycle, that delaying does not bring closer, that asks for more than 2^20
// cycles of delay, or that a period of the whole delay still misses, is the
// keyed error MQX_SCHEDULE_CONSTRAINT.
//
// Latency constraint (CModel::GetSchedulerConstraints): an upper bound that
// the natural L breaks lengthens T by a factor 1.25 until it holds or L can
// shrink no further (the keyed error MQX_LATENCY_CONSTRAINT); lower bounds
// and equality are met with output registers.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mqx_common/float_arith.h"
#include "mqx_common/format.h"
#include "mqx_common/resources.h"

namespace device {
class Device;
}

class CModel;
class CNet;
class COperator;

namespace mqx {

// Delays (ns) and sizes of the building blocks, from a device's data or,
// without a device, from the layer's default table.
class DelayModel {
public:
  explicit DelayModel(const device::Device* device);

  // One level of LUTs with its routing.
  double logicLevel() const { return m_logicLevel; }
  // An adder (or comparator) of the width.
  double adder(int width) const;
  // One DSP multiplier tile with its routing in and out.
  double dspTile() const { return m_dspTile; }
  // A memory read (address to data).
  double memoryRead() const { return m_memoryRead; }
  int lutInputs() const { return m_lutInputs; }
  // The operand widths of one DSP multiplier tile.
  int tileWidthA() const { return m_tileA; }
  int tileWidthB() const { return m_tileB; }
  // DSP tiles of a product of widths a and b (0 when it is built in logic).
  int multiplierTiles(int a, int b) const;
  // A product of widths a and b is built in logic when an operand has at
  // most this many bits.
  static constexpr int kLogicMultiplierWidth = 3;
  // Blocks of block memory for a table of width x depth.
  int memoryBlocks(int width, int depth) const;
  // LUT levels of a multiplexer selecting by the bits, and of a function of
  // n inputs.
  int muxLevels(int selectBits) const;
  int logicLevels(int inputs) const;
  // The delay of a multiplier of widths a and b (DSP tiles and the adder tree
  // joining them, or an array of adders in logic).
  double multiplier(int a, int b) const;
  bool hasDevice() const { return m_device != nullptr; }

private:
  const device::Device* m_device;
  double m_logicLevel;
  double m_dspTile;
  double m_memoryRead;
  int m_lutInputs;
  int m_tileA;
  int m_tileB;
};

// The layer's default delay table (used without a device).
struct DefaultDelays {
  static const double kLogicLevel; // LUT with routing
  static const double kAdderBase;  // adder: base + per bit * width
  static const double kAdderPerBit;
  static const double kDspTile;    // DSP multiplier tile, routing included
  static const double kDspCore;    // DSP tile without routing (with a device)
  static const double kMemoryRead; // block memory read, routing included
  static const double kMemoryCore; // block memory read without routing (with a device)
  static const int kLutInputs;
  static const int kTileWidth;        // 18 x 18 tiles
  static const int kMemoryBlockWidth; // 40 x 512 blocks
  static const int kMemoryBlockDepth;
  // Hard floating-point latencies used with simulateHardFP and no device.
  static const int kHardAddLatency;
  static const int kHardMultLatency;
  static const int kHardMultAddLatency;
};

// Tables with more entries than this are memories.
constexpr int kMemoryTableEntries = 64;

// One element of the critical path of a float node's fixed-point lowering.
struct LoweringStep {
  enum Kind { Logic, Adder, Shifter, LeadingZeros, Multiplier };
  // Where the element lies: on the path every value takes, on one of two
  // paths side by side (the critical path takes the longer), or beside the
  // critical path (counted in the resources only).
  enum Branch { Common, First, Second, Beside };
  Kind kind = Logic;
  int width = 0; // bits of the element (Logic: levels)
  int other = 0; // Shifter: amount bits; Multiplier: second operand width
  Branch branch = Common;
};

// The elements of the lowering of a float node and their places on its
// critical path, from its operation, formats and (add and subtract) its
// datapath. The single path: unpack, exponent difference, alignment shift
// with sticky bit, significand add, leading-zero count, normalising shift,
// rounding add, exception select (the products: their multiplier tiles). The
// dual path: unpack; the far path (exponent difference, alignment, the
// two's complement's sum beside its difference, or the ones' complement's
// one add, the one-bit normalisation and the rounding add) beside the close
// path (one-bit alignment, the two differences, one of them beside,
// leading-zero count and normalising shift, and a rounding add where it is
// not exact); the path select and the exception select. The lowering places its datapath into exactly the stage
// count derived from this path.
std::vector<LoweringStep> floatLoweringPath(FloatOp op, const std::vector<Format>& operands, const Format& result,
                                            AdderDatapath datapath = {});
// Whether the dual path's close path is exact in the result format, so that
// it packs its difference without rounding: the result has the operands'
// fraction bits and exponent range or more.
bool closePathExact(const std::vector<Format>& operands, const Format& result);
// The delay of the critical path: the common elements and the longer of the
// two side-by-side paths.
double loweringDelay(const std::vector<LoweringStep>& path, const DelayModel& model);

// The schedule of a made model.
struct ModelSchedule {
  bool pipelined = true;
  double requestedPeriodNs = 0.0;
  // The period the schedule was made with (longer than requested when a
  // latency constraint needed it).
  double periodNs = 0.0;
  int periodScalings = 0;
  // L, the largest output latency.
  int latency = 0;
  // Per output unit (CModel::GetOutputUnits order): its name, the names of
  // its data ports and its latency.
  struct Output {
    std::string unit;
    std::vector<std::string> ports;
    int latency = 0;
  };
  std::vector<Output> outputs;
  // Registers inserted (count of register nodes, and bits times stages).
  int insertedRegisters = 0;
  long long registerBits = 0;
  osrla_api::ResourceUsage resources;
  // The slack of every flexible-delay group of the model and its nested
  // models.
  std::map<std::string, int> slackGroups;
  // The slack of a group, -1 for a group no flexible delay carries.
  int getSlackLatencyVariable(const std::string& group) const;
  // The cycle in which each net of the model and of its nested models
  // carries its value (the output of an inserted register: the cycle after
  // its delay); -1 for a net the schedule did not see.
  int cycleOf(const CNet* net) const;
  std::unordered_map<const CNet*, int> netCycles; // looked up only
};

// Schedules a model whose netlist is built (expanded, widths set): removes
// nothing; inserts the pipeline registers, sets the nodes' stage counts and
// timing, the units' time steps and resource figures. Keyed errors:
// MQX_COMBINATIONAL_CYCLE, MQX_LATENCY_CONSTRAINT, MQX_SCHEDULE_CONSTRAINT.
// A clock frequency of 0 or below is an internal restriction.
std::unique_ptr<ModelSchedule> scheduleModel(CModel& model);

// Removes the registers a schedule inserted (in the model and its nested
// models) and reconnects their readers to the nets they delayed.
void removeInsertedRegisters(CModel& model);

// The stage count a float node gets when pipelined at the period (hard
// nodes: their block latency), and its combinational delay.
std::pair<int, double> floatNodeStages(const COperator& node, const DelayModel& delays, double periodNs);

} // namespace mqx

// The schedule of a made model under the name its callers use
// (CModel::GetSchedule).
using ModelSchedule = mqx::ModelSchedule;
