/*
 * Moves float operators out of their models in two phases per model. First examine gathers the
 * handler, the key and the port and wire types of each qualifying block into a FloatBlock; only
 * then does apply turn those blocks into model blocks. The key decides whether
 * createDecomposedModel builds a model or an existing one is reused. ModelTreePass supplies the
 * reference chain under which GlobalTypePass is asked for types, so a model without one is
 * skipped.
 */
#include "vorsk/passes/decompose/decomposefloatpass.h"

#include <typeinfo>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using RefChain = std::vector<const Block*>;

// The total width of a fixed-point, IEEE or FPLib float type; -1 for any
// other type, which has no width.
int totalWidth(const PureValueRef& type, Context* ctx) {
  // With exponent width 8 and significand width 23, IEEE gives 32 and FPLib 34. A reinterpreting
  // cast between those two is therefore decomposed, while one between that IEEE type and a
  // fixed-point type of 16 + 16 bits is not.
  const NumTypeSpec spec(ValueRefBase<const Value>(type), ctx);
  if (spec.isFloatFPLib()) return spec.exponentWidth() + spec.significandWidth() + 3;
  if (spec.isFloatIEEE()) return spec.exponentWidth() + spec.significandWidth() + 1;
  if (spec.isFixed()) return spec.intBits() + spec.fracBits();
  return -1;
}

// A reinterpreting cast between types of one total width moves no bits and
// needs no decomposition.
bool isWidthPreservingReinterpret(const Block& block, GlobalTypePass& types, const RefChain& chain) {
  Context* ctx = block.getContext();
  if (!util::internal::hasBlockType(block, A_CAST_BLOCK) || !util::hasParamValue(block, A_CAST_MODE, A_CAST_MODE_REINTERP))
    return false;
  const std::size_t inCount = block.port_size();
  const std::size_t outCount = block.getWireCount();
  VORSK_ASSERT(inCount==1);
  VORSK_ASSERT(outCount==1);
  const int in = totalWidth(types.getType(*block.port_begin(), chain), ctx);
  const int out = totalWidth(types.getType(*block.begin(), chain), ctx);
  // Two types without a width both give -1, so equality alone would wrongly count them as
  // matching.
  return in >= 0 && out >= 0 && in == out;
}

// The holding model's parameters that a decomposed model does not take over.
bool leftOut(const PureValueRef& key, Context* ctx) {
  for (const StaticString* excluded :
       {&A_SIMULINK_PATH, &A_SYNTH_OUTPUT_MODE, &A_SYNTH_SCHEDULE_CONSTRAINTS, &A_SYNTH_SCHEDULE_DOMAINS,
        &A_SYNTH_ROOT_SCHEDULE_MODEL, &A_SYNTH_LATENCY_CONSTRAINT_MODE, &A_SYNTH_LATENCY_CONSTRAINT_VALUE}) {
    // Compares object identity, not content, so it relies on the context holding one object per
    // key.
    if (key.get_ptr() == excluded->get(ctx).get_ptr()) return true;
  }
  return false;
}

// A float block of one model with what its decomposition needs, gathered
// before any block of the model changes.
struct FloatBlock {
  Block* block;
  const DecomposeFloatHandler* handler;
  // Both the name under which the decomposed model is looked up and the test for sharing it:
  // whatever makes two decompositions differ has to be in here.
  std::vector<PureValueRef> key;
  // In the order of the block's ports, and wireTypes in the order of its wires;
  // createDecomposedModel matches them by position.
  std::vector<PureValueRef> portTypes;
  std::vector<PureValueRef> wireTypes;
  // Empty when the block has no clock margin or one that is not a number.
  ValueRefBase<NumberValue> clockMargin;
};

// Examines one block; false when it is not decomposed.
bool examine(Block& block, const Model& model, GlobalTypePass& types, const RefChain& chain, FloatBlock& out) {
  Context* ctx = block.getContext();
  if (isWidthPreservingReinterpret(block, types, chain)) return false;
  const DecomposeFloatHandler* handler = block.getHandler<DecomposeFloatHandler>();
  if (!handler) return false;
  out.block = &block;
  out.handler = handler;
  // For a block with two ports and one wire the key grows to ("floatComponent", model name, block
  // type, port type, port type, wire type), then the margin pair if there is one, then the
  // handler's additions. The holding model's name is part of it because the decomposed model takes
  // over that model's parameters.
  out.key = {PureValueRef(StringValue::get("floatComponent", ctx)), model.getName(),
             to_pure(block[A_BLOCK_TYPE.get(ctx)])};
  bool anyFloat = false;
  bool untyped = false;
  auto take = [&](const PureValueRef& type, std::vector<PureValueRef>& list) {
    out.key.push_back(type);
    list.push_back(type);
    if (!type.valid())
      untyped = true;
    else if (NumTypeSpec(ValueRefBase<const Value>(type), ctx).isFloat())
      anyFloat = true;
  };
  for (const Port& port : block.ports()) take(types.getType(port, chain), out.portTypes);
  for (const Wire& wire : block) take(types.getType(wire, chain), out.wireTypes);
  // Tested before untyped, so a block with a missing type and no float type is passed over without
  // an error.
  if (!anyFloat) return false;
  if (untyped) {
    // An empty element would name the decomposed model after nothing.
    log::error("FLOAT_BLOCK_NOT_TYPED", log::LogParams("block", block.value()));
    return false;
  }
  out.clockMargin = dynamic_ref_cast<ValueRefBase<NumberValue>>(block.getParam(A_SYNTH_CLOCK_MARGIN.get(ctx)));
  if (out.clockMargin.valid())
    out.key.push_back(PureValueRef(
        PureTupleValue::get(A_SYNTH_CLOCK_MARGIN.get(ctx), PureValueRef(out.clockMargin), ctx)));
  // Lets the handler add the parameters its decomposition depends on. Blocks that differ only in a
  // parameter left out here would share one model.
  handler->appendBlockParameters(out.key, block);
  return true;
}

// The decomposed model of the float block: its parameters, boundary, the
// copy of the block and its type pins, then the handler's decomposition.
Model* createDecomposedModel(Design& design, const PureValueRef& name, Model& holder, const FloatBlock& fb,
                             GlobalTypePass& types) {
  Context* ctx = design.getContext();
  Block& block = *fb.block;
  Model* model = Model::create(design, name);
  const Model& from = holder;
  for (auto it = from.param_begin(); it != from.param_end(); ++it)
    if (!leftOut(it->first, ctx)) model->setParam(it->first, it->second);
  // Set after the holder's parameters are copied, so that it overrides the holder's timing mode.
  // The block's own clock margin overrides the holder's in the same way.
  model->setParam(A_SYNTH_CIRCUIT_TIMED.get(ctx), ValueRefBase<Value>(A_FALSE.get(ctx)));
  if (fb.clockMargin.valid()) model->setParam(A_SYNTH_CLOCK_MARGIN.get(ctx), ValueRefBase<Value>(fb.clockMargin));

  const PureValueRef typeKey = A_BLOCK_TYPE.get(ctx);
  const PureValueRef pinTypeKey = A_TYPE_PIN_TYPE.get(ctx);
  const PureValueRef pinPort = NumberValue::get(0, ctx);
  auto boundary = [&](const char* blockName, const StaticString& type) {
    Block* b = Block::create(*model, blockName);
    b->setParam(typeKey, ValueRefBase<Value>(type.get(ctx)));
    return b;
  };
  Block* input = boundary("input", A_INPUT_BLOCK);
  Block* output = boundary("output", A_OUTPUT_BLOCK);
  Block* copy = Block::create(*model, "block");
  auto pin = [&](const PureValueRef& type) {
    Block* p = boundary("pin", A_TYPE_PIN_BLOCK);
    p->setParam(pinTypeKey, ValueRefBase<Value>(type));
    return p;
  };
  // The index pairs each port with the type examine stored for it, which holds as long as both
  // loops walk the ports in the same order.
  std::size_t i = 0;
  for (const Port& port : block.ports()) {
    const PureValueRef portName = port.getName();
    Wire* wire = Wire::create(*input, portName);
    Block* p = pin(fb.portTypes[i++]);
    // The new wire keeps the port's name, so the copy has the same ports as the original and the
    // input block has one wire for each of them. The pin reads the same wire.
    copy->setParam(portName, *wire);
    p->setParam(pinPort, *wire);
  }
  i = 0;
  for (const Wire& out : block) {
    Wire* wire = Wire::create(*copy, out.getName());
    Block* p = pin(fb.wireTypes[i++]);
    output->setParam(out.getName(), *wire);
    p->setParam(pinPort, *wire);
  }
  const Block& original = block;
  for (auto it = original.param_begin(); it != original.param_end(); ++it) {
    // Connected inputs appear among the parameters as references to wires. Copying them would tie
    // the copy back to wires of the holding model and undo the connections made above. References
    // to other nodes, and plain values such as the block type, are copied.
    const NodeValue* reference = dynamic_cast<const NodeValue*>(it->second.get_ptr());
    if (reference && dynamic_cast<const Wire*>(reference->getNode())) continue;
    copy->setParam(it->first, it->second);
  }
  try {
    // Comes last because the handler works on a finished copy, with its type, inputs, outputs and
    // pins in place.
    fb.handler->decompose(*copy, types);
  } catch (const std::bad_typeid& e) {
    // Reports the original block, which the holding model still has unchanged in name and type,
    // rather than the copy that the handler may already have altered.
    internal::reportBadTypeid(block.getName(), block.getParam(typeKey), e, "decompose float handler");
    VORSK_ASSERT(false && "bad_typeid decompose()");
  }
  return model;
}

} // namespace

VORSK_PASS_DEFINITIONS(DecomposeFloatPass)
DecomposeFloatPass::DecomposeFloatPass() = default;
DecomposeFloatPass::~DecomposeFloatPass() = default;

void DecomposeFloatPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void DecomposeFloatPass::apply(PassContext& context) {
  GlobalTypePass& types = *context.getPass<GlobalTypePass>();
  ModelTreePass& tree = *context.getPass<ModelTreePass>();
  Design& design = context.getDesign();
  Context* ctx = design.getContext();
  const PureValueRef typeKey = A_BLOCK_TYPE.get(ctx);

  // Models that the run creates are not visited.
  std::vector<Model*> models;
  for (Model& model : design) models.push_back(&model);
  for (Model* model : models) {
    RefChain chain;
    if (!tree.getRefChain(*model, chain)) continue;
    // Every block of the model is examined before any changes, so that the
    // types are read from the model as it was.
    std::vector<FloatBlock> floats;
    // Only reads the model. The FloatBlocks keep plain pointers to the blocks, which the second
    // loop modifies but does not delete.
    for (Block& block : *model) {
      try {
        FloatBlock fb;
        if (examine(block, *model, types, chain, fb)) floats.push_back(std::move(fb));
      } catch (const std::bad_typeid& e) {
        internal::reportBadTypeid(block.getName(), block.getParam(typeKey), e, "decompose float block forloop");
        VORSK_ASSERT(false && "bad_typeid DecomposeFloatPass forloop block");
      }
    }
    const bool latencyConstrained = model->findParam(A_SYNTH_LATENCY_CONSTRAINT_MODE.get(ctx).get_ptr()) != nullptr;
    for (const FloatBlock& fb : floats) {
      Block& block = *fb.block;
      PureValueRef name;
      Model* decomposed = nullptr;
      try {
        name = PureValueRef(PureTupleValue::get(fb.key, ctx));
        // Of two blocks with equal keys, the first finds no model and creates one, and the second
        // finds that model here.
        decomposed = design.getModel(name);
      } catch (const std::bad_typeid& e) {
        internal::reportBadTypeid(block.getName(), block.getParam(typeKey), e, "decompose float getModel(keys)");
        VORSK_ASSERT(false && "bad_typeid DecomposeFloatPass pctx.getDesign().getModel(name)");
      }
      if (!decomposed || latencyConstrained) {
        // Set before the model is built, so the copy of the block receives the parameter too.
        if (latencyConstrained) block.setParam(A_INLINE_SCHEDULE.get(ctx), ValueRefBase<Value>(A_TRUE.get(ctx)));
        decomposed = createDecomposedModel(design, name, *model, fb, types);
      } else if (util::hasParamValue(*model, A_SYNTH_BIT_ACCURATE, A_TRUE)) {
        // Matters only for a reused model; a new one has already copied this parameter from the
        // holder.
        decomposed->setParam(A_SYNTH_BIT_ACCURATE.get(ctx), ValueRefBase<Value>(A_TRUE.get(ctx)));
      }
      // Has to follow createDecomposedModel, which copies the block type to the inner block; set
      // earlier, the copy would itself be a model block. The block keeps its ports and wires, so
      // its neighbours need no reconnecting.
      block.setParam(typeKey, ValueRefBase<Value>(A_MODEL_BLOCK.get(ctx)));
      block.setParam(A_MODEL_NODE.get(ctx), *decomposed);
    }
  }
}

} // namespace vorsk
