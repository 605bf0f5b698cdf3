// The layer's own block type of design-kit models: its keys, the kit values
// of formats and attributes, and its type rule.

#include "mqx_common/kit_blocks.h"

#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/builtins.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {
// Turns formats into kit values and back, and reads a placed block's parameters into a
// KitOperator. Both the block reader and the type rule go through readFormats and formatOfValue,
// so they accept the same tuples. Loading the layer hands registerKitBlockHandlers to the kit; run
// on a context, it puts the type rule on the block class, and the rule then works from the result
// formats alone. The parameter keys are shared by these steps and have to match what is stored in
// saved designs.
const StaticString A_MQX_OPERATOR_BLOCK("mqxOperatorBlock");
const StaticString A_MQX_OPCODE("mqxOpcode");
const StaticString A_MQX_SUB_OP("mqxSubOp");
const StaticString A_MQX_OPERAND_FORMATS("mqxOperandFormats");
const StaticString A_MQX_RESULT_FORMATS("mqxResultFormats");
const StaticString A_MQX_INTS("mqxInts");
const StaticString A_MQX_VALUES("mqxValues");
const StaticString A_MQX_FLAG("mqxFlag");
const StaticString A_MQX_PORT_ENABLE("mqxEnable");
} // namespace vorsk

namespace mqx {

namespace {

vorsk::PureValueRef number(long n, vorsk::Context* ctx) { return vorsk::NumberValue::fromInt64(n, 0, ctx); }

// The value of a 32-bit integer number, false for anything else.
bool intOf(const vorsk::Value* value, int& out) {
  const auto* n = dynamic_cast<const vorsk::NumberValue*>(value);
  // On failure out keeps its old value, so callers preset it or give up.
  if (!n || !n->isInt()) return false;
  out = n->toInt();
  return true;
}

const vorsk::PureTupleValue* tupleOf(const vorsk::Value* value) {
  return dynamic_cast<const vorsk::PureTupleValue*>(value);
}

std::string textOf(const vorsk::Value* value) {
  const auto* s = dynamic_cast<const vorsk::StringValue*>(value);
  return s ? s->text() : std::string();
}

} // namespace

// The inverse of formatOfValue: element order and kind words must change in both together. A
// signed format with w = 8 and f = 3 becomes ("fixed" 8 3 1).
vorsk::PureValueRef formatValue(const Format& format, vorsk::Context* ctx) {
  switch (format.kind) {
  case Format::FIXED:
    return vorsk::PureTupleValue::get({vorsk::StringValue::get("fixed", ctx), number(format.w, ctx),
                                       number(format.f, ctx), number(format.s ? 1 : 0, ctx)},
                                      ctx);
  case Format::IEEE:
  case Format::FPLIB:
    return vorsk::PureTupleValue::get(vorsk::StringValue::get(format.kind == Format::IEEE ? "ieee" : "fplib", ctx),
                                      number(format.wE, ctx), number(format.wF, ctx), ctx);
  case Format::NONE: break;
  }
  // A plain string, not a tuple, so formatOfValue reads it back as NONE.
  return vorsk::StringValue::get("none", ctx);
}

Format formatOfValue(const vorsk::Value* value) {
  const vorsk::PureTupleValue* t = tupleOf(value);
  // The shortest valid tuple has three elements, which makes the reads of elements 1 and 2 below
  // valid.
  if (!t || t->size() < 3) return Format();
  const std::string kind = textOf(t->maybeAt(0).get_ptr());
  int a = 0, b = 0, c = 0;
  if (!intOf(t->maybeAt(1).get_ptr(), a) || !intOf(t->maybeAt(2).get_ptr(), b)) return Format();
  // The size test comes before the read of element 3, which only a fixed tuple has. Width 0 is
  // accepted, and f is not bounded by w: it may be negative or larger.
  if (kind == "fixed" && t->size() == 4 && intOf(t->maybeAt(3).get_ptr(), c) && a >= 0 && (c == 0 || c == 1))
    return Format::fixed(a, b, c == 1);
  // A three-element "fixed" tuple also gets this far and ends as NONE, since neither kind word
  // below matches.
  if (t->size() != 3 || a < 1 || b < 1) return Format();
  if (kind == "ieee") return Format::ieee(a, b);
  if (kind == "fplib") return Format::fplib(a, b);
  return Format();
}

vorsk::PureValueRef kitTypeOfFormat(const Format& format, vorsk::Context* ctx) {
  if (format.width() < 1) return vorsk::PureValueRef();
  switch (format.kind) {
  // The kit takes integer and fraction bits instead of a total width: w = 8, f = 3 gives 5 and 3,
  // while w = 8, f = 10 gives -2 and 10.
  case Format::FIXED: return vorsk::NumTypeSpec::fixed(format.s, format.w - format.f, format.f).toValue(ctx);
  // The fraction width goes first here, the reverse of the (wE, wF) order in Format and in the
  // tuple.
  case Format::IEEE: return vorsk::NumTypeSpec::sfloatIEEE(format.wF, format.wE).toValue(ctx);
  case Format::FPLIB: return vorsk::NumTypeSpec::sfloatFPLib(format.wF, format.wE).toValue(ctx);
  case Format::NONE: break;
  }
  return vorsk::PureValueRef();
}

bool opcodeOfName(const std::string& name, Opcode& opcode) {
  // The scan covers the enumerators from Const to Reg, so an opcode placed outside that range is
  // not found by name.
  for (int i = static_cast<int>(Opcode::Const); i <= static_cast<int>(Opcode::Reg); ++i) {
    if (name == opcodeName(static_cast<Opcode>(i))) {
      opcode = static_cast<Opcode>(i);
      return true;
    }
  }
  return false;
}

namespace {

// An empty tuple is valid and gives no formats. One bad element fails the whole list, with the
// formats before it left in out.
bool readFormats(const vorsk::Value* value, std::vector<Format>& out) {
  const vorsk::PureTupleValue* t = tupleOf(value);
  if (!t) return false;
  out.clear();
  for (std::size_t i = 0; i < t->size(); ++i) {
    const Format f = formatOfValue(t->maybeAt(i).get_ptr());
    if (f.kind == Format::NONE) return false;
    out.push_back(f);
  }
  return true;
}

} // namespace

// The key is stored in badParameter before its parameter is read, so every early return already
// names the culprit; success clears it. After a failure out is partly filled and must not be used.
bool readKitOperator(const vorsk::Block& block, KitOperator& out, std::string& badParameter) {
  vorsk::Context* ctx = block.getContext();
  auto param = [&](const vorsk::StaticString& key) { return block.findParam(key.get(ctx).get_ptr()); };
  badParameter = vorsk::A_MQX_OPCODE.getString();
  // Reg has a name that opcodeOfName finds, but a block may not carry it.
  if (!opcodeOfName(textOf(param(vorsk::A_MQX_OPCODE)), out.opcode) || out.opcode == Opcode::Reg) return false;
  badParameter = vorsk::A_MQX_SUB_OP.getString();
  out.subOp = 0;
  // A missing sub-operation means 0; one that is present but not an integer is an error.
  if (const vorsk::Value* sub = param(vorsk::A_MQX_SUB_OP); sub && !intOf(sub, out.subOp)) return false;
  badParameter = vorsk::A_MQX_OPERAND_FORMATS.getString();
  if (!readFormats(param(vorsk::A_MQX_OPERAND_FORMATS), out.operands)) return false;
  badParameter = vorsk::A_MQX_RESULT_FORMATS.getString();
  // Operands may be an empty list, as for a constant, but a node needs at least one result.
  if (!readFormats(param(vorsk::A_MQX_RESULT_FORMATS), out.results) || out.results.empty()) return false;
  badParameter = vorsk::A_MQX_INTS.getString();
  out.ints.clear();
  if (const vorsk::Value* ints = param(vorsk::A_MQX_INTS)) {
    const vorsk::PureTupleValue* t = tupleOf(ints);
    if (!t) return false;
    for (std::size_t i = 0; i < t->size(); ++i) {
      const auto* n = dynamic_cast<const vorsk::NumberValue*>(t->maybeAt(i).get_ptr());
      if (!n || n->isSpecial() || !n->isInteger()) return false;
      out.ints.push_back(static_cast<long>(n->toInt64(0)));
    }
  }
  badParameter = vorsk::A_MQX_VALUES.getString();
  out.values.clear();
  if (const vorsk::Value* values = param(vorsk::A_MQX_VALUES)) {
    const vorsk::PureTupleValue* t = tupleOf(values);
    if (!t) return false;
    out.values.resize(t->size());
    for (std::size_t i = 0; i < t->size(); ++i) {
      const auto* n = dynamic_cast<const vorsk::NumberValue*>(t->maybeAt(i).get_ptr());
      if (!n || n->isSpecial() || !n->isInteger()) return false;
      // Read as a big integer with no fraction bits, so table contents and multipliers wider than
      // 64 bits stay exact.
      n->toScaledMPZ(out.values[i], 0);
    }
  }
  badParameter.clear();
  // Compared by address with the context's own "true" value. A missing parameter or any other
  // value leaves the flag off and is not an error.
  out.flag = param(vorsk::A_MQX_FLAG) == static_cast<const vorsk::Value*>(vorsk::A_TRUE.get(ctx).get_ptr());
  return true;
}

namespace {

// Each result wire takes the kit type of its format; nothing else is typed
// here (the inputs take the types of the wires that drive them).
class OperatorTypeRule : public vorsk::TypeInferHandler {
public:
  void inferTypes(vorsk::TypeInferAPI& api) const override {
    const vorsk::Block& block = api.getBlock();
    vorsk::Context* ctx = block.getContext();
    std::vector<Format> results;
    // Malformed formats leave the wires untyped instead of stopping inference.
    if (!readFormats(block.findParam(vorsk::A_MQX_RESULT_FORMATS.get(ctx).get_ptr()), results)) return;
    for (std::size_t k = 0; k < results.size(); ++k) {
      // Wires are looked up by result number, not by position among existing wires. With result
      // widths 8, 0 and 4, wires 0 and 2 are typed and result 1 is skipped.
      const vorsk::Wire* wire = api.getWire(number(static_cast<long>(k), ctx));
      const vorsk::PureValueRef type = kitTypeOfFormat(results[k], ctx);
      if (wire && type.valid()) api.setType(wire, type);
    }
  }
};

// Hands the registration to the kit when the layer is loaded.
const bool g_registered = (vorsk::addContextSetupFunction(&registerKitBlockHandlers), true);

} // namespace

void registerKitBlockHandlers(vorsk::Context* ctx) {
  (void)g_registered;
  vorsk::BlockClass* blockClass = ctx->getBlockClass(vorsk::A_MQX_OPERATOR_BLOCK.get(ctx));
  // Registered under the handler interface's typeid, not that of OperatorTypeRule, as the
  // interface names the kind of handler.
  blockClass->registerHandler(typeid(vorsk::TypeInferHandler), new OperatorTypeRule(), true);
}

} // namespace mqx
