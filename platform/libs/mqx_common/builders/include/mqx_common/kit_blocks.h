#pragma once
// The layer's own block type of design-kit models: the node of a signal
// builder called on kit signals.
//
// A builder called on signals of a design-kit model places one block of the
// type "mqxOperatorBlock" in that model, named as the layer names its node.
// The block carries everything the node is made of:
//   "mqxOpcode"          the opcode's name (mqx::opcodeName);
//   "mqxSubOp"           the sub-operation (a number);
//   "mqxOperandFormats"  one format per operand, as taken when it was built;
//   "mqxResultFormats"   one format per result;
//   "mqxInts"            the integer attributes (bit positions, bounds,
//                        signs, flags of float nodes), when any;
//   "mqxValues"          the integer values (constants, table contents,
//                        multipliers), exact at any width, when any;
//   "mqxFlag"            "true" when the node's flag is set.
// A format is the tuple ("fixed" w f s), ("ieee" wE wF) or ("fplib" wE wF),
// s being 1 for a signed format and 0 otherwise.
// Operand i is the block's input numbered i, the enable (when one was
// given) its input "mqxEnable"; result k is its output wire numbered k. An
// operand or result of width 0 carries nothing in the kit: the input stays
// unconnected, the wire is not made, and the signal of such a result has no
// connection.
//
// The block's type rule gives each result wire the kit type of its format,
// and generation turns the block back into the node the builder makes on a
// generation model. Both are registered for every kit context (the kit's
// context set-up functions) when the layer is loaded, so a design read from
// a file into a fresh context is typed and generated too.

#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "mqx_common/operator.h"
#include "simulation/amath.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"

namespace vorsk {
class Block;
class Context;
class Model;

extern const StaticString A_MQX_OPERATOR_BLOCK;
extern const StaticString A_MQX_OPCODE;
extern const StaticString A_MQX_SUB_OP;
extern const StaticString A_MQX_OPERAND_FORMATS;
extern const StaticString A_MQX_RESULT_FORMATS;
extern const StaticString A_MQX_INTS;
extern const StaticString A_MQX_VALUES;
extern const StaticString A_MQX_FLAG;
extern const StaticString A_MQX_PORT_ENABLE;
} // namespace vorsk

namespace mqx {

// The kit value of a format, and the format of such a value (NONE for any
// other value).
vorsk::PureValueRef formatValue(const Format& format, vorsk::Context* ctx);
Format formatOfValue(const vorsk::Value* value);
// The kit type of a format; empty for a format the kit cannot type (width 0
// or none).
vorsk::PureValueRef kitTypeOfFormat(const Format& format, vorsk::Context* ctx);
// The opcode of a name opcodeName gives; false for any other text.
bool opcodeOfName(const std::string& name, Opcode& opcode);

// What a placed block says of its node.
struct KitOperator {
  Opcode opcode = Opcode::Const;
  int subOp = 0;
  std::vector<Format> operands;
  std::vector<Format> results;
  std::vector<long> ints;
  std::vector<simulation::MPZ> values;
  bool flag = false;
};
// Reads the block's attributes; false, with the parameter at fault, when one
// is missing or malformed.
bool readKitOperator(const vorsk::Block& block, KitOperator& out, std::string& badParameter);

// Registers the block type's handlers on the context's block classes (the
// layer hands it to the kit's context set-up functions when it loads).
void registerKitBlockHandlers(vorsk::Context* ctx);

} // namespace mqx
