#pragma once
// The node every signal builder adds to a model.
//
// A node carries its opcode, a snapshot of each operand's format taken when
// it was built, its result formats and its attributes (constants, table
// contents, bit positions, bounds, flags). Its ports are the operands
// ("I_A", "I_B", ..., "I_26", ...), then the enable ("I_EN"), and the
// results ("O_Q", "O_Q1", ...). The evaluator, and later every other
// consumer of the netlist, reads a node's meaning from these alone.

#include <string>
#include <vector>

#include "mqx_common/float_arith.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "simulation/amath.h"

namespace mqx {

enum class Opcode {
  // Raw nodes: bit operations.
  Const,          // values[0]
  Slice,          // ints: lo (may be negative: zeros below bit 0)
  Concat,         // operands top first
  Reverse,        //
  Not,            //
  Logic,          // sub: LogicOp; operands extended to the result width by their own sign
  Reduce,         // sub: ReduceOp
  Mux,            // operands: inputs..., select last; inputs extended to the result width by their own sign
  Table,          // values: entries; operand: address
  MultNorm,       // ints: n; n bits below the leading one of a product
  LeadingOne,     // sets bit w of the operand (addLeadingOne)
  ExceptionFlags, // flags: flush; five results: zero, regular, infinity, NaN, fraction zero
  // Value nodes: operands aligned on the binary point.
  Resize,             // floor(V * 2^(fT - fs)), wrapped into the result
  Add,                // ints: sign (+1 or -1) per operand
  AddSub,             // operands a, b, s: s = 1 gives a + b, else a - b
  AddCarryReset,      // operands a, b, cin, rst
  Mul,                // exact product
  TruncMul,           // ints: bits cut below (may be negative: zeros appended)
  ConstMul,           // values[0]: the integer of the constant; ints: bits cut, round flag
  MinMax,             // sub: 0 minimum, 1 maximum
  Compare,            // sub: CompareOp
  FracPad,            // operands fraction, sign: +-1.fraction
  ShiftLeft,          // ints: n, the amount bits used; operands value, amount
  ShiftRightNoSticky, // ints: n
  ShiftRight,         // ints: n; result (w + n, f + n)
  LeadingZeros,       //
  Normalise,          // results: normalised value, leading-zero count
  SaturateShift,      // ints: max; results: clamped value [, saturated]
  // Float nodes: operands and result in their own floating-point formats.
  // ints: hard (asks for a hard floating-point block), subnormals, ties away
  // from zero; an add or subtract built on another datapath than the single
  // two's-complement path also the dual-path and ones'-complement flags
  // (floatNodeDatapath). Their stage count is set by the scheduler.
  FloatAdd,
  FloatSub,
  FloatMul,
  FloatMultAdd, // a * b + c, rounded once
  FloatMultSub, // a * b - c, rounded once
  // A register of a fixed number of stages (GetStages()): the value read
  // that many enabled cycles earlier. Inserted by the scheduler, or placed
  // explicitly by a datapath (a feedback register).
  Reg
};

enum class LogicOp { And, Or, Xor, Nand, Nor, Xnor };
enum class ReduceOp { And, Or, Nor };
enum class CompareOp { EQ, LT, LTE, GT, GTE };

const char* opcodeName(Opcode opcode);
// Whether the opcode is a float node.
bool isFloatOpcode(Opcode opcode);

} // namespace mqx

class COperator : public CFuncUnit {
public:
  // Connects the operands' nets to the operand ports and the enable net to
  // "I_EN", and creates one net per result, sized to its format.
  COperator(CModel* model, const std::string& name, mqx::Opcode opcode, const std::vector<CNet*>& operands,
            const std::vector<mqx::Format>& operandFormats, const std::vector<mqx::Format>& resultFormats, CNet* enable,
            int subOp = 0);

  mqx::Opcode GetOpcode() const { return m_opcode; }
  int GetSubOp() const { return m_subOp; }
  int countOperands() const { return static_cast<int>(m_operandFormats.size()); }
  const mqx::Format& operandFormat(int i) const { return m_operandFormats.at(static_cast<std::size_t>(i)); }
  int countResults() const { return static_cast<int>(m_resultFormats.size()); }
  const mqx::Format& resultFormat(int k) const { return m_resultFormats.at(static_cast<std::size_t>(k)); }
  CNet* GetResultNet(int k) const { return getOutPort(k)->GetNet(); }
  Port* GetEnablePort() const { return getInPort(countOperands()); }

  const std::vector<long>& ints() const { return m_ints; }
  long intAttr(std::size_t i) const { return m_ints.at(i); }
  void setInts(std::vector<long> ints) { m_ints = std::move(ints); }
  const std::vector<simulation::MPZ>& values() const { return m_values; }
  void setValues(std::vector<simulation::MPZ> values) { m_values = std::move(values); }
  bool flag() const { return m_flag; }
  void setFlag(bool flag) { m_flag = flag; }

  // The fixed stage count of the node: a register's stages, or the pipeline
  // stages of a float node or a memory table in the current schedule (0 for
  // every other node, and for every node without pipelining).
  int GetStages() const { return m_stages; }
  void SetStages(int stages) { m_stages = stages; }
  // Registers the scheduler inserted (removed when the model is made again).
  bool IsInsertedRegister() const { return m_inserted; }
  void SetInsertedRegister(bool inserted) { m_inserted = inserted; }
  // A register of the design's own behaviour (a kit model's delay or
  // register): its stages are what the design computes, not pipelining, so
  // the schedule counts its output in the cycle of its input (the timing
  // path starts afresh after it) and balances its data and enable like any
  // node's. Other explicit registers add their stages to the latency.
  bool KeepsCycle() const { return m_keepsCycle; }
  void SetKeepsCycle(bool keeps) { m_keepsCycle = keeps; }
  // A flexible delay: a register of the design whose length is a minimum,
  // of the named slack group (empty for any other node). A feedback loop
  // through it may be pipelined; the schedule lengthens every delay of a
  // group so that all loops through them grow by the group's slack (see
  // mqx_common/schedule.h).
  const std::string& GetSlackGroup() const { return m_slackGroup; }
  void SetSlackGroup(const std::string& group) { m_slackGroup = group; }
  // The combinational delay in ns and the pipeline cycle and offset at which
  // the node's first result appears, from the last schedule.
  double GetDelay() const { return m_delay; }
  int GetCycle() const { return m_cycle; }
  double GetOffset() const { return m_offset; }
  void SetTiming(double delay, int cycle, double offset) {
    m_delay = delay;
    m_cycle = cycle;
    m_offset = offset;
  }

private:
  mqx::Opcode m_opcode;
  int m_subOp;
  std::vector<mqx::Format> m_operandFormats;
  std::vector<mqx::Format> m_resultFormats;
  std::vector<long> m_ints;
  std::vector<simulation::MPZ> m_values;
  bool m_flag = false;
  int m_stages = 0;
  bool m_inserted = false;
  bool m_keepsCycle = false;
  std::string m_slackGroup;
  double m_delay = 0.0;
  int m_cycle = 0;
  double m_offset = 0.0;
};

namespace mqx {

// The datapath of a float node: the flags after its first three ints, the
// single two's-complement path when it has none.
AdderDatapath floatNodeDatapath(const COperator& node);

} // namespace mqx
