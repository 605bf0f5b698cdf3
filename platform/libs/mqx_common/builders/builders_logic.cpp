// Builders of bitwise logic and reductions.

#include <algorithm>

#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

using namespace mqx;
using namespace mqx::detail;

namespace {

// Builds bitwise logic, inversion and one-bit reductions, each as a single node. The public
// functions are thin: those made by the macro go through logic, the reductions through reduce, and
// both resolve the operands and the enable, require known formats, choose an unsigned integer
// result format and pass the operation's number to the node. Inversion follows the same steps with
// an opcode of its own. The operands are treated as bit patterns, so their binary point and sign
// do not carry over to the result.
vorsk::Signal* logic(const char* builder, LogicOp op, const std::vector<vorsk::Signal*>& operands,
                     vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve(builder, operands, enable);
  // Needs the formats that resolve has just filled in, and must pass before their widths are used.
  requireKnown(builder, resolved);
  // Starting from 0 lets a list of width-0 operands give a width-0 result. Widths 1, 8 and 5 give
  // 8.
  int width = 0;
  for (const Format& f : resolved.formats) width = std::max(width, f.width());
  // The binary point is dropped: operands (8, 4, signed) and (6, 0, unsigned) give (8, 0,
  // unsigned). All the logic operations share one opcode, so the last argument is what tells an
  // And from a Xor on the node.
  return single(builder, resolved, Opcode::Logic, Format::fixed(width, 0, false), name, static_cast<int>(op));
}

// Unlike logic, the result width does not depend on the operand: one bit comes out whatever goes
// in. There is no width test at this level.
vorsk::Signal* reduce(const char* builder, ReduceOp op, vorsk::Signal* s, vorsk::Signal* enable,
                      const std::string& name) {
  const Operands resolved = resolve(builder, {s}, enable);
  requireKnown(builder, resolved);
  return single(builder, resolved, Opcode::Reduce, Format::fixed(1, 0, false), name, static_cast<int>(op));
}

} // namespace

// The width is kept but the type is not: inverting (8, 4, signed) gives (8, 0, unsigned), so
// 00000101 becomes 11111010 and reads as 250. A caller who wants the old format back has to retype
// the result. Since Not has its own opcode, no operation number is passed.
vorsk::Signal* inv(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  const Operands resolved = resolve("inv", {s}, enable);
  requireKnown("inv", resolved);
  return single("inv", resolved, Opcode::Not, Format::fixed(resolved.formats[0].width(), 0, false), name);
}

// Defines eight overloads per operation: one for each count from 2 to 8, and one taking a list.
// The stringised NAME makes a failed check report the builder that the caller used. Only the list
// form tests the count, because the other signatures fix it; a list of 9 fails with the message
// that 9 were given. Keep line comments out of the body: the backslashes join its lines, so a
// comment would swallow the rest of the macro.
#define MQX_DEFINE_LOGIC_BUILDER(NAME, OP)                                                                             \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name) {            \
    return logic(#NAME, OP, {a, b}, enable, name);                                                                     \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,                     \
                      const std::string& name) {                                                                       \
    return logic(#NAME, OP, {a, b, c}, enable, name);                                                                  \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* enable,   \
                      const std::string& name) {                                                                       \
    return logic(#NAME, OP, {a, b, c, d}, enable, name);                                                               \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* enable, const std::string& name) {                                                \
    return logic(#NAME, OP, {a, b, c, d, e}, enable, name);                                                            \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* enable, const std::string& name) {                              \
    return logic(#NAME, OP, {a, b, c, d, e, f}, enable, name);                                                         \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* g, vorsk::Signal* enable, const std::string& name) {            \
    return logic(#NAME, OP, {a, b, c, d, e, f, g}, enable, name);                                                      \
  }                                                                                                                    \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* g, vorsk::Signal* h, vorsk::Signal* enable,                     \
                      const std::string& name) {                                                                       \
    return logic(#NAME, OP, {a, b, c, d, e, f, g, h}, enable, name);                                                   \
  }                                                                                                                    \
  vorsk::Signal* NAME(const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable, const std::string& name) {   \
    builderCheck(operands.size() >= 2 && operands.size() <= 8, #NAME,                                                  \
                 "takes 2 to 8 operands, " + std::to_string(operands.size()) + " were given");                         \
    return logic(#NAME, OP, operands, enable, name);                                                                   \
  }

// Each line pairs a function name with its LogicOp, and a wrong pair would still compile. The
// header declares the same six names with its own macro, so a new operation needs an entry in both
// places; default arguments belong to the header alone.
MQX_DEFINE_LOGIC_BUILDER(And, LogicOp::And)
MQX_DEFINE_LOGIC_BUILDER(Or, LogicOp::Or)
MQX_DEFINE_LOGIC_BUILDER(Xor, LogicOp::Xor)
MQX_DEFINE_LOGIC_BUILDER(Nand, LogicOp::Nand)
MQX_DEFINE_LOGIC_BUILDER(Nor, LogicOp::Nor)
MQX_DEFINE_LOGIC_BUILDER(Xnor, LogicOp::Xnor)

#undef MQX_DEFINE_LOGIC_BUILDER

vorsk::Signal* AndR(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  // The result is 1 only when no bit is 0: 1111 gives 1 and 0111 gives 0.
  return reduce("AndR", ReduceOp::And, s, enable, name);
}

// Works as a test for a nonzero pattern: 0100 gives 1 and 0000 gives 0.
vorsk::Signal* OrR(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  return reduce("OrR", ReduceOp::Or, s, enable, name);
}

// Works as a test for an all-zero pattern: 0000 gives 1 and 0100 gives 0. It takes one node where
// inverting the result of OrR would take two.
vorsk::Signal* NOrR(vorsk::Signal* s, vorsk::Signal* enable, const std::string& name) {
  return reduce("NOrR", ReduceOp::Nor, s, enable, name);
}
