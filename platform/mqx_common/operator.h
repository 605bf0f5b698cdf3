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

#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "simulation/amath.h"

namespace mqx {

enum class Opcode {
  // Raw nodes: bit operations.
  Const,           // values[0]
  Slice,           // ints: lo (may be negative: zeros below bit 0)
  Concat,          // operands top first
  Reverse,         //
  Not,             //
  Logic,           // sub: LogicOp; operands extended to the result width by their own sign
  Reduce,          // sub: ReduceOp
  Mux,             // operands: inputs..., select last; inputs extended to the result width by their own sign
  Table,           // values: entries; operand: address
  MultNorm,        // ints: n; n bits below the leading one of a product
  LeadingOne,      // sets bit w of the operand (addLeadingOne)
  ExceptionFlags,  // flags: flush; five results: zero, regular, infinity, NaN, fraction zero
  // Value nodes: operands aligned on the binary point.
  Resize,          // floor(V * 2^(fT - fs)), wrapped into the result
  Add,             // ints: sign (+1 or -1) per operand
  AddSub,          // operands a, b, s: s = 1 gives a + b, else a - b
  AddCarryReset,   // operands a, b, cin, rst
  Mul,             // exact product
  TruncMul,        // ints: bits cut below (may be negative: zeros appended)
  ConstMul,        // values[0]: the integer of the constant; ints: bits cut, round flag
  MinMax,          // sub: 0 minimum, 1 maximum
  Compare,         // sub: CompareOp
  FracPad,         // operands fraction, sign: +-1.fraction
  ShiftLeft,       // ints: n, the amount bits used; operands value, amount
  ShiftRightNoSticky, // ints: n
  ShiftRight,      // ints: n; result (w + n, f + n)
  LeadingZeros,    //
  Normalise,       // results: normalised value, leading-zero count
  SaturateShift    // ints: max; results: clamped value [, saturated]
};

enum class LogicOp { And, Or, Xor, Nand, Nor, Xnor };
enum class ReduceOp { And, Or, Nor };
enum class CompareOp { EQ, LT, LTE, GT, GTE };

const char* opcodeName(Opcode opcode);

} // namespace mqx

class COperator : public CFuncUnit {
public:
  // Connects the operands' nets to the operand ports and the enable net to
  // "I_EN", and creates one net per result, sized to its format.
  COperator(CModel* model, const std::string& name, mqx::Opcode opcode, const std::vector<CNet*>& operands,
            const std::vector<mqx::Format>& operandFormats, const std::vector<mqx::Format>& resultFormats,
            CNet* enable, int subOp = 0);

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

private:
  mqx::Opcode m_opcode;
  int m_subOp;
  std::vector<mqx::Format> m_operandFormats;
  std::vector<mqx::Format> m_resultFormats;
  std::vector<long> m_ints;
  std::vector<simulation::MPZ> m_values;
  bool m_flag = false;
};
