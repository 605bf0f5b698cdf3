#include "vorsk/passes/decompose/unrelaxboolspass.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {

VORSK_PASS_DEFINITIONS(UnrelaxBoolsPass)

UnrelaxBoolsPass::UnrelaxBoolsPass() = default;
UnrelaxBoolsPass::~UnrelaxBoolsPass() = default;

void UnrelaxBoolsPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
}

namespace {

bool relaxed(const Block& block, Context* ctx) {
  const ValueRefBase<const Value> flag = block[A_PRIM_RELAX_BOOLS.get(ctx)];
  return flag.valid() && flag.get_ptr() == static_cast<const Value*>(A_TRUE.get(ctx).get_ptr());
}

// Puts a converting cast to the type in front of the port.
void insertCast(Model& model, Block& block, const PureValueRef& portName, const NumTypeSpec& boolType) {
  Context* ctx = model.getContext();
  Port* port = block.getPort(portName);
  Wire& driver = port->getWire();
  Block* cast = Block::create(model, "unrelaxBoolCast");
  cast->setParam(A_BLOCK_TYPE.get(ctx), A_CAST_BLOCK.get(ctx));
  cast->setParam(A_CAST_MODE.get(ctx), A_CAST_MODE_CONVERT.get(ctx));
  cast->setParam(A_CAST_OUTPUT_TYPE.get(ctx), boolType.toValue(ctx));
  Wire* out = Wire::create(*cast, A_PRIM_WIRE_OUT.get(ctx));
  cast->setParam(NumberValue::get(0, ctx), driver);
  block.setParam(portName, *out);
}

} // namespace

void UnrelaxBoolsPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  ModelTreePass* tree = context.getPass<ModelTreePass>();
  // A model without a unique chain is still processed, its types read
  // under the empty chain.
  std::vector<const Block*> chain;
  if (!tree->getRefChain(model, chain)) chain.clear();

  types->freeze(false);
  struct Thaw {
    GlobalTypePass* types;
    ~Thaw() { types->thaw(); }
  } thaw{types};

  // The casts join the model while it is walked; they carry no flag.
  std::vector<Block*> flagged;
  for (Block& block : model)
    if (relaxed(block, ctx)) flagged.push_back(&block);

  for (Block* block : flagged) {
    const UnrelaxBoolsHandler* handler = block->getHandler<UnrelaxBoolsHandler>();
    if (!handler) {
      log::warn("MISSING_UNRELAX_BOOLS_HANDLER", log::LogParams("block", block->value()));
      continue;
    }
    // Reconnecting a port changes the block's ports: names first.
    std::vector<PureValueRef> portNames;
    for (const Port& port : block->ports()) portNames.push_back(port.getName());
    for (const PureValueRef& name : portNames) {
      const Port* port = block->getPort(name);
      if (!port) continue;
      NumTypeSpec spec(types->getType(*port, chain), ctx);
      spec.requireFixed();
      spec.requireReal();
      // Only the widths count: a signed one-bit type is Boolean enough.
      if (!spec.valid() || (spec.intBits() == 1 && spec.fracBits() == 0)) continue;
      if (!handler->isBoolPort(name)) continue;
      // The port's own shape is kept: a vector of flags stays a vector.
      NumTypeSpec boolType = spec;
      boolType.setToFixed(false, 1, 0);
      insertCast(model, *block, name, boolType);
    }
    block->setParam(A_PRIM_RELAX_BOOLS.get(ctx), ValueRefBase<Value>());
  }
}

} // namespace vorsk
