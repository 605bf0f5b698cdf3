// The builders' node.

#include "mqx_common/operator.h"

#include "util/zarn_assert.h"

namespace mqx {

// Builds a function unit that carries an opcode and a sub-operation, and answers simple questions
// about such nodes. The constructor adds an input port for each operand, then the enable, then an
// output port with a fresh net for each result format, so a node's results can be wired on as soon
// as it exists. The helpers before it give an opcode its printable name, tell floating-point
// opcodes from the rest and read adder options back from a node's integer attributes.
const char* opcodeName(Opcode opcode) {
  switch (opcode) {
  case Opcode::Const: return "const";
  case Opcode::Slice: return "slice";
  case Opcode::Concat: return "concat";
  case Opcode::Reverse: return "reverse";
  case Opcode::Not: return "not";
  case Opcode::Logic: return "logic";
  case Opcode::Reduce: return "reduce";
  case Opcode::Mux: return "mux";
  case Opcode::Table: return "table";
  case Opcode::MultNorm: return "multnorm";
  case Opcode::LeadingOne: return "leadingone";
  case Opcode::ExceptionFlags: return "exceptions";
  case Opcode::Resize: return "resize";
  case Opcode::Add: return "add";
  case Opcode::AddSub: return "addsub";
  case Opcode::AddCarryReset: return "addcarryreset";
  case Opcode::Mul: return "mul";
  case Opcode::TruncMul: return "truncmul";
  case Opcode::ConstMul: return "constmul";
  case Opcode::MinMax: return "minmax";
  case Opcode::Compare: return "compare";
  case Opcode::FracPad: return "fracpad";
  case Opcode::ShiftLeft: return "shiftleft";
  case Opcode::ShiftRightNoSticky: return "shiftrightnosticky";
  case Opcode::ShiftRight: return "shiftright";
  case Opcode::LeadingZeros: return "lzc";
  case Opcode::Normalise: return "normalise";
  case Opcode::SaturateShift: return "saturateshift";
  case Opcode::FloatAdd: return "fpadd";
  case Opcode::FloatSub: return "fpsub";
  case Opcode::FloatMul: return "fpmul";
  case Opcode::FloatMultAdd: return "fpmultadd";
  case Opcode::FloatMultSub: return "fpmultsub";
  case Opcode::Reg: return "reg";
  }
  // The switch has no default, so a value without a case leaves it and still gets a name here.
  return "unknown";
}

// The two flags are read together or not at all: a node with four integers or fewer keeps
// AdderDatapath's own defaults for both.
AdderDatapath floatNodeDatapath(const COperator& node) {
  AdderDatapath datapath;
  if (node.ints().size() >= 5) {
    datapath.dualPath = node.intAttr(3) != 0;
    datapath.onesComplement = node.intAttr(4) != 0;
  }
  return datapath;
}

bool isFloatOpcode(Opcode opcode) {
  switch (opcode) {
  case Opcode::FloatAdd:
  case Opcode::FloatSub:
  case Opcode::FloatMul:
  case Opcode::FloatMultAdd:
  case Opcode::FloatMultSub: return true;
  default: break;
  }
  return false;
}

} // namespace mqx

namespace {

// Operand 0 gives I_A, 25 gives I_Z and 26 gives I_26, so no operand can take the name I_EN.
std::string operandPortName(std::size_t i) {
  if (i < 26) return std::string("I_") + static_cast<char>('A' + i);
  return "I_" + std::to_string(i);
}

} // namespace

COperator::COperator(CModel* model, const std::string& name, mqx::Opcode opcode, const std::vector<CNet*>& operands,
                     const std::vector<mqx::Format>& operandFormats, const std::vector<mqx::Format>& resultFormats,
                     CNet* enable, int subOp)
    : CFuncUnit(model, name, FU_OPERATOR), m_opcode(opcode), m_subOp(subOp), m_operandFormats(operandFormats),
      m_resultFormats(resultFormats) {
  // The loop indexes operandFormats by operand, so a shorter list would be read past its end.
  ZARN_ASSERT(operands.size() == operandFormats.size(),
              ("COperator: node '" + name + "' has a format for each operand").c_str());
  for (std::size_t i = 0; i < operands.size(); ++i) {
    Port* port = addInPort(operandPortName(i));
    port->setFormat(operandFormats[i]);
    port->Connect(operands[i]);
  }
  addInPort("I_EN")->Connect(enable);
  for (std::size_t k = 0; k < resultFormats.size(); ++k) {
    // The first result is O_Q without a number, the second O_Q1.
    Port* port = addOutPort(k == 0 ? std::string("O_Q") : "O_Q" + std::to_string(k));
    port->setFormat(resultFormats[k]);
    auto* net = new CNet(model);
    net->SetWidth(resultFormats[k].width());
    port->Connect(net);
  }
}
