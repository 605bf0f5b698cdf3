/*
 * Rewrites supported logic, arithmetic, comparison and selection blocks in place into sensitive
 * units for a fixed-point or floating-point multi-function block. A pass walks a snapshot of the
 * model's blocks and asks each block for its handler; the handler tests the block against its
 * rule, finds the common input type and passes both on to convToMfunc, which does the rewriting.
 * The tests that leave a block alone come before the first change to it. Types are read from the
 * type pass while it is frozen, so they describe the model before mapping. The registration
 * function at the end ties each handler to its block type.
 */
#include "sharemill/frontend/mapping_pass.h"

#include <vector>

#include "sharemill/folder_key_constants.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::Model;
using vorsk::NumberValue;
using vorsk::NumTypeSpec;
using vorsk::Port;
using vorsk::PureTupleValue;
using vorsk::PureValueRef;
using vorsk::StaticString;
using vorsk::StringValue;
using vorsk::Value;
using vorsk::ValueRefBase;
using vorsk::Wire;

namespace {

PureValueRef key(const StaticString& constant, Context* ctx) { return constant.get(ctx); }

PureValueRef number(int n, Context* ctx) { return NumberValue::get(n, ctx); }

// The names of one multi-function unit and the type of its opcode.
struct UnitNames {
  // The names are references, so the two tables below only bind to the key constants and do not
  // read them during static initialisation.
  const StaticString& blockType;
  const StaticString& opcode;
  const StaticString& select;
  const StaticString& out;
  const StaticString& flag;
  // Must be wide enough for the largest opcode a rule uses on this unit: 18 on the fixed-point
  // unit needs 5 bits, 10 on the floating-point unit needs 4.
  int opcodeBits;
};

const UnitNames kFixedUnit{vorsk::A_FIXED_MFUNC_BLOCK, vorsk::A_FIXED_MFUNC_PORT_OPCODE, vorsk::A_FIXED_MFUNC_PORT_S,
                           vorsk::A_FIXED_MFUNC_WIRE_OUT, vorsk::A_FIXED_MFUNC_WIRE_FLAG, 5};
const UnitNames kFloatUnit{vorsk::A_FLOAT_MFUNC_BLOCK, vorsk::A_FLOAT_MFUNC_PORT_OPCODE, vorsk::A_FLOAT_MFUNC_PORT_S,
                           vorsk::A_FLOAT_MFUNC_WIRE_OUT, vorsk::A_FLOAT_MFUNC_WIRE_FLAG, 4};

// A constant block of the model named (block name, role).
Block* newConstant(Block& block, const char* role, const PureValueRef& value, const PureValueRef& type) {
  Context* ctx = block.getContext();
  // The pair keeps the constants of one block apart: a block "a" gets ("a", "opcode") and, where
  // needed, ("a", "dataUnused") and ("a", "selZero").
  Block* constant =
      Block::create(block.getModel(), PureTupleValue::get(block.getName(), StringValue::get(role, ctx), ctx));
  constant->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_CONST_BLOCK, ctx));
  constant->setParam(key(vorsk::A_CONST_VALUE, ctx), value);
  // An empty type leaves the type parameter unset; the zero select constant relies on this.
  if (type.valid()) constant->setParam(key(vorsk::A_CONST_TYPE, ctx), type);
  return constant;
}

} // namespace

// ---------------------------------------------------------------- shared operations

NumTypeSpec findWideSpec(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain) {
  Context* ctx = block.getContext();
  const Port* data0PortPtr = block.getPort(number(0, ctx));
  ZARN_ASSERT(data0PortPtr != NULL, nullptr);
  NumTypeSpec wide = scalarReal(types.getType(*data0PortPtr, refChain), ctx);
  // The loop ends at the first gap. Of inputs 0, 1 and 3 only 0 and 1 shape the type, although
  // countInputs returns 4 for the same block.
  for (int n = 1;; ++n) {
    const Port* port = block.getPort(number(n, ctx));
    if (!port) break;
    wide.applyOp(scalarReal(types.getType(*port, refChain), ctx), NumTypeSpec::OP_WIDEST);
  }
  return wide;
}

void addPreSensitiveCast(Block& block, const PureValueRef& portName, const NumTypeSpec& wideType,
                         vorsk::GlobalTypePass& types, const RefChain& refChain) {
  Context* ctx = block.getContext();
  const Port* port = block.getPort(portName);
  if (!port) return;
  const PureValueRef wide = wideType.toValue(ctx);
  // The port's full type is compared, not its scalar real form, so only an exact match goes
  // without a cast.
  if (types.getType(*port, refChain) == wide) return;
  Block* cast = Block::create(block.getModel(), "preSensitiveCast");
  cast->setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(vorsk::A_CAST_BLOCK, ctx));
  cast->setParam(key(vorsk::A_CAST_MODE, ctx), key(vorsk::A_CAST_MODE_CONVERT, ctx));
  cast->setParam(key(vorsk::A_CAST_OUTPUT_TYPE, ctx), wide);
  cast->setParam(key(vorsk::A_CAST_ROUNDING_MODE, ctx), key(vorsk::A_ROUNDING_TRUNC, ctx));
  cast->setParam(key(vorsk::A_CAST_SATURATE_MODE, ctx), key(vorsk::A_SATURATE_NONE, ctx));
  (*cast)[number(0, ctx)] = const_cast<Port*>(port)->getWire();
  // The port is switched only after the cast has taken over its old wire; in the reverse order the
  // cast would read its own output.
  vorsk::MaybePort(block, portName).setWire(*Wire::create(*cast, key(vorsk::A_PRIM_WIRE_OUT, ctx)));
}

FolderMappingHandler::~FolderMappingHandler() = default;

int FolderMappingHandler::countInputs(const Block& block) { return countNumberedInputs(block); }

void FolderMappingHandler::convToMfunc(Block& block, const NumTypeSpec& wideType, vorsk::GlobalTypePass& types,
                                       const RefChain& refChain, bool resultOnFlag, int unusedDataValue, int opcode,
                                       PureValueRef selectPort) const {
  Context* ctx = block.getContext();
  const UnitNames& unit = wideType.isFloat() ? kFloatUnit : kFixedUnit;
  const PureValueRef resultKey = key(resultOnFlag ? unit.flag : unit.out, ctx);
  const PureValueRef otherKey = key(resultOnFlag ? unit.out : unit.flag, ctx);
  const PureValueRef out = key(vorsk::A_PRIM_WIRE_OUT, ctx);

  // The unit computes its main output in the wide type. A block whose own
  // result type holds values the inputs' common type does not (a negation
  // or absolute value needs one bit more) computes in a type that holds
  // both, and its readers keep receiving its own result type: the main
  // output is recorded with that type.
  NumTypeSpec wide = wideType;
  // wide is the type the unit computes in, mainType the type recorded for the readers of the main
  // output. They can differ only when the result is on the main output.
  NumTypeSpec mainType = wideType;
  if (!resultOnFlag)
    if (const Wire* result = block.getWire(out)) {
      // For example, negating the signed 8-bit value -128 gives 128, which needs 9 signed bits. If
      // the block's own result has such a type, wide grows to hold it, the inputs are cast to the
      // grown type, and mainType becomes the result's own type.
      const NumTypeSpec own = scalarReal(types.getType(*result, refChain), ctx);
      // The unit was already chosen from wideType, so a result type of the other kind must not be
      // merged into wide.
      if (own.valid() && own.isFloat() == wide.isFloat()) {
        wide.applyOp(own, NumTypeSpec::OP_WIDEST);
        mainType = own;
      }
    }

  block.setParam(key(vorsk::A_BLOCK_TYPE, ctx), key(A_SENSITIVE_UNIT_BLOCK, ctx));
  block.setParam(key(A_SENSITIVE_UNIT_BLOCK_TYPE, ctx), key(unit.blockType, ctx));
  const PureValueRef wideValue = wide.toValue(ctx);
  const PureValueRef portKey = key(A_SENSITIVE_UNIT_PORT_KEY, ctx);
  for (int n = 0; n < 3; ++n) block.setParam(PureTupleValue::get(portKey, number(n, ctx), ctx), wideValue);
  // Must run before the missing inputs are filled in. A port that does not exist yet is passed
  // over here, and the constant it gets below already has the wide type.
  for (int n = 0; n < 3; ++n) addPreSensitiveCast(block, number(n, ctx), wide, types, refChain);
  const PureValueRef wireKey = key(A_SENSITIVE_UNIT_WIRE_KEY, ctx);
  block.setParam(PureTupleValue::get(wireKey, key(unit.out, ctx), ctx), mainType.toValue(ctx));
  // The flag is one unsigned bit whatever the wide type is.
  block.setParam(PureTupleValue::get(wireKey, key(unit.flag, ctx), ctx), NumTypeSpec::ufixed(1, 0).toValue(ctx));

  Block* opcodeConst = newConstant(block, "opcode", number(opcode, ctx),
                                   NumTypeSpec::ufixed(unit.opcodeBits, 0).toValue(ctx));
  block[key(unit.opcode, ctx)] = *Wire::create(*opcodeConst, out);

  const bool missing1 = !block.getPort(number(1, ctx));
  const bool missing2 = !block.getPort(number(2, ctx));
  if (missing1 || missing2) {
    // -1 stands for the value with every bit set (the neutral element of an
    // and), which is -1 only in a signed integer type.
    const PureValueRef unused = unusedDataValue == -1 && wide.isFixed()
                                    ? ReducingAndWideningHandler::allOnesMask(wide, ctx)
                                    : number(unusedDataValue, ctx);
    // One constant serves both missing inputs, so on a block with input 0 alone, inputs 1 and 2
    // read the same wire.
    Block* unusedConst = newConstant(block, "dataUnused", unused, wideValue);
    Wire* unusedWire = Wire::create(*unusedConst, out);
    if (missing1) block[number(1, ctx)] = *unusedWire;
    if (missing2) block[number(2, ctx)] = *unusedWire;
  }

  // The wire has to be fetched before the block's old select port is cleared below. It is passed
  // on in its own type, without the cast the data inputs get.
  Wire* selectWire = nullptr;
  if (Port* select = selectPort.valid() ? block.getPort(selectPort) : nullptr)
    selectWire = &select->getWire();
  else
    selectWire = Wire::create(*newConstant(block, "selZero", number(0, ctx), PureValueRef()), out);
  block[key(unit.select, ctx)] = *selectWire;
  block.setParam(selectPort, ValueRefBase<Value>());

  // Renaming the existing wire instead of replacing it keeps its readers connected. A block
  // without an output wire gets a new one under the result's name.
  if (Wire* result = block.getWire(out))
    result->setName(resultKey);
  else
    Wire::create(block, resultKey);
  // The unit ends up with both outputs; this one starts without readers.
  Wire::create(block, otherKey);
}

// ---------------------------------------------------------------- handlers

void RuleMappingHandler::mapBlock(Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain) const {
  Context* ctx = block.getContext();
  // A negative limit skips the count. The xor rule has limit 2 and exact set, so a three-input xor
  // stays as it is; the and rule has limit 3 without exact, so two or three inputs pass and four
  // do not.
  if (m_rule.inputLimit >= 0) {
    const int inputs = countInputs(block);
    if (m_rule.exact ? inputs != m_rule.inputLimit : inputs > m_rule.inputLimit) return;
  }
  PureValueRef selectPort;
  if (m_rule.selectPort) {
    // The multiplexer selects by an integer.
    selectPort = key(*m_rule.selectPort, ctx);
    const Port* select = block.getPort(selectPort);
    const NumTypeSpec selectType(select ? types.getType(*select, refChain) : PureValueRef(), ctx);
    // A select with fraction bits leaves the whole block unmapped.
    if (!selectType.isFixed() || selectType.fracBits() != 0) return;
  }
  const NumTypeSpec wide = findWideSpec(block, types, refChain);
  // The numbers 1 and 2 are kFixedOnly and kFloatOnly below and must change together with them; 0
  // passes both tests. A bitwise and whose common type is floating point returns here, still
  // unchanged.
  if ((m_rule.kind == 1 && !wide.isFixed()) || (m_rule.kind == 2 && !wide.isFloat())) return;
  // The two units number their functions differently: equality is 8 on the fixed-point unit and 6
  // on the floating-point unit, while 6 on the fixed-point unit is the not.
  const int opcode = wide.isFloat() ? m_rule.floatOpcode : m_rule.fixedOpcode;
  convToMfunc(block, wide, types, refChain, m_rule.resultOnFlag, m_rule.unusedDataValue, opcode, selectPort);
}

namespace {

// kAny belongs in the input limit column, and the three constants after it in the kind column.
constexpr int kAny = -1;
constexpr int kAnyKind = 0;
constexpr int kFixedOnly = 1;
constexpr int kFloatOnly = 2;

} // namespace

// Input limit, exact, kind, opcodes fixed / float, unused-data value, result
// on the flag, select port. The bitwise operations and the or-reduction are
// functions of the fixed-point unit and the magnitude pair of the
// floating-point unit: on the other unit the same opcode is another
// function, so a block of the other kind stays as it is.
AndMappingHandler::AndMappingHandler() : RuleMappingHandler({3, false, kFixedOnly, 0, 0, -1, false, nullptr}) {}
// Zero is neutral for an or, as a | b | 0 equals a | b; the and and nand rows need all ones
// instead.
OrMappingHandler::OrMappingHandler() : RuleMappingHandler({3, false, kFixedOnly, 1, 1, 0, false, nullptr}) {}
XorMappingHandler::XorMappingHandler() : RuleMappingHandler({2, true, kFixedOnly, 2, 2, 0, false, nullptr}) {}
NandMappingHandler::NandMappingHandler() : RuleMappingHandler({3, false, kFixedOnly, 3, 3, -1, false, nullptr}) {}
NorMappingHandler::NorMappingHandler() : RuleMappingHandler({3, false, kFixedOnly, 4, 4, 0, false, nullptr}) {}
XnorMappingHandler::XnorMappingHandler() : RuleMappingHandler({2, true, kFixedOnly, 5, 5, 0, false, nullptr}) {}
NotMappingHandler::NotMappingHandler() : RuleMappingHandler({kAny, false, kFixedOnly, 6, 6, 0, false, nullptr}) {}
// The comparisons and the or-reduction deliver their result on the flag, so the block's former
// output wire takes the flag's name.
CmpEqMappingHandler::CmpEqMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 8, 6, 0, true, nullptr}) {}
CmpNeMappingHandler::CmpNeMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 9, 9, 0, true, nullptr}) {}
CmpGeMappingHandler::CmpGeMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 10, 7, 0, true, nullptr}) {}
CmpLtMappingHandler::CmpLtMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 11, 4, 0, true, nullptr}) {}
MinMappingHandler::MinMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 12, 0, 0, false, nullptr}) {}
MaxMappingHandler::MaxMappingHandler() : RuleMappingHandler({kAny, false, kAnyKind, 13, 1, 0, false, nullptr}) {}
// On the fixed-point unit opcodes 2 and 3 are the xor and the nand, so this row and the next must
// stay limited to floating point.
MinMagMappingHandler::MinMagMappingHandler() : RuleMappingHandler({kAny, false, kFloatOnly, 2, 2, 0, false, nullptr}) {}
MaxMagMappingHandler::MaxMagMappingHandler() : RuleMappingHandler({kAny, false, kFloatOnly, 3, 3, 0, false, nullptr}) {}
NegMappingHandler::NegMappingHandler() : RuleMappingHandler({kAny, false, kFixedOnly, 14, 14, 0, false, nullptr}) {}
AbsMappingHandler::AbsMappingHandler() : RuleMappingHandler({kAny, false, kFixedOnly, 15, 15, 0, false, nullptr}) {}
// In a row limited to one kind only that kind's opcode is read. The other column repeats the
// number and need not suit the other unit: 17 would not fit its 4 opcode bits.
RedOrMappingHandler::RedOrMappingHandler() : RuleMappingHandler({kAny, false, kFixedOnly, 17, 17, 0, true, nullptr}) {}
// The limit is not exact, so a two-way multiplexer is mapped too and its input 2 reads 0. Among
// these rules this is the only one with a select port.
Mux3MappingHandler::Mux3MappingHandler()
    : RuleMappingHandler({3, false, kAnyKind, 18, 10, 0, false, &vorsk::A_MUX_PORT_SELECT}) {}

// ---------------------------------------------------------------- passes

void GenericMappingPass::declare(vorsk::PassDeclarations& declarations) { declareModelTreeThenTypes(declarations); }

void GenericMappingPass::apply(vorsk::ModelPassContext& context) {
  auto* tree = context.getPass<vorsk::ModelTreePass>();
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  Model& model = context.getModel();
  if (!modelPredicate(model)) return;
  RefChain refChain;
  // Every type lookup below needs the reference chain, so a model without one is left untouched.
  if (!tree->getRefChain(model, refChain)) return;
  // Handlers change block types, inputs and wire names while later blocks still ask for their
  // types. The freeze keeps the answers as they were before the first change.
  types->freeze(false);
  // mapBlock adds casts and constants to the model during the walk; a list taken beforehand keeps
  // them out of it.
  std::vector<Block*> snapshot;
  snapshot.reserve(model.size());
  for (Block& block : model) snapshot.push_back(&block);
  const PureValueRef cacheKeys = key(vorsk::A_SIMULINK_EXTRA_CACHE_KEYS, model.getContext());
  for (Block* block : snapshot) {
    // Blocks without a handler are not mapped, but they still lose the cache keys below.
    if (const FolderMappingHandler* handler = block->getHandler<FolderMappingHandler>())
      handler->mapBlock(*block, *types, refChain);
    block->setParam(cacheKeys, ValueRefBase<Value>());
  }
  types->thaw();
}

VORSK_PASS_DEFINITIONS(FolderMappingPass)
FolderMappingPass::FolderMappingPass() = default;
FolderMappingPass::~FolderMappingPass() = default;
bool FolderMappingPass::modelPredicate(const Model& model) const { return isMarkedForFolding(model); }

VORSK_PASS_DEFINITIONS(MappingEverythingPass)
MappingEverythingPass::MappingEverythingPass() = default;
MappingEverythingPass::~MappingEverythingPass() = default;
bool MappingEverythingPass::modelPredicate(const Model&) const { return true; }

} // namespace folder

// ---------------------------------------------------------------- registration

extern "C" void init_cfunc_mapping_pass(vorsk::Context* context) {
  using namespace folder;
  registerPassClass<FolderMappingPass>();
  registerPassClass<MappingEverythingPass>();
  vorsk::ContextMgr scope(context);
  // Handlers are registered under the base class's type, not their own, because the pass looks
  // them up as FolderMappingHandler. The block class takes over the pointer, so each call needs a
  // handler of its own.
  auto handle = [context](const vorsk::StaticString& blockType, const FolderMappingHandler* handler) {
    context->getBlockClass(blockType.get(context))->registerHandler(typeid(FolderMappingHandler), handler, true);
  };
  handle(vorsk::A_AND_BLOCK, new AndMappingHandler());
  handle(vorsk::A_OR_BLOCK, new OrMappingHandler());
  handle(vorsk::A_XOR_BLOCK, new XorMappingHandler());
  handle(vorsk::A_NAND_BLOCK, new NandMappingHandler());
  handle(vorsk::A_NOR_BLOCK, new NorMappingHandler());
  handle(vorsk::A_XNOR_BLOCK, new XnorMappingHandler());
  handle(vorsk::A_NOT_BLOCK, new NotMappingHandler());
  handle(vorsk::A_CMP_EQ_BLOCK, new CmpEqMappingHandler());
  handle(vorsk::A_CMP_NE_BLOCK, new CmpNeMappingHandler());
  handle(vorsk::A_CMP_GE_BLOCK, new CmpGeMappingHandler());
  handle(vorsk::A_CMP_LT_BLOCK, new CmpLtMappingHandler());
  handle(vorsk::A_MIN_BLOCK, new MinMappingHandler());
  handle(vorsk::A_MAX_BLOCK, new MaxMappingHandler());
  handle(vorsk::A_MAGMIN_BLOCK, new MinMagMappingHandler());
  handle(vorsk::A_MAGMAX_BLOCK, new MaxMagMappingHandler());
  handle(vorsk::A_NEG_BLOCK, new NegMappingHandler());
  handle(vorsk::A_ABS_BLOCK, new AbsMappingHandler());
  handle(vorsk::A_OR_REDUCE_BLOCK, new RedOrMappingHandler());
  handle(vorsk::A_MUX_BLOCK, new Mux3MappingHandler());
}
