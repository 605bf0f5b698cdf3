/*
 * Rebuilds wide add blocks as trees of two-input adders. The pass entry collects the candidates of
 * a marked model, then splitIntoAdderTree handles them one by one: it reads the original output
 * type, pairs wires level by level until one is left, and moves the readers over to it. The type
 * pass is asked again at the end to decide whether a converting cast has to follow the tree.
 */
#include "sharemill/frontend/split_adders_pass.h"

#include "sharemill/frontend/sharemill_preparation.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::NumberValue;
using vorsk::PureValueRef;
using vorsk::Wire;

VORSK_PASS_DEFINITIONS(SplitAddersPass)
SplitAddersPass::SplitAddersPass() = default;
SplitAddersPass::~SplitAddersPass() = default;

void SplitAddersPass::declare(vorsk::PassDeclarations& declarations) { declareModelTreeThenTypes(declarations); }

void SplitAddersPass::apply(vorsk::ModelPassContext& context) {
  std::vector<const Block*> chain;
  if (!markedModelChain(context, chain)) return;
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  vorsk::Model& model = context.getModel();
  // Collected first because splitting creates blocks in the model that the loop walks.
  std::vector<Block*> wideAdders;
  for (Block& block : model)
    if (vorsk::util::internal::hasBlockType(block, vorsk::A_ADD_BLOCK) && block.port_size() > 2)
      wideAdders.push_back(&block);
  for (Block* adder : wideAdders) SplitAddersPassImpl::splitIntoAdderTree(model, chain, *adder, *types);
}

namespace SplitAddersPassImpl {

void splitIntoAdderTree(vorsk::Model& model, const std::vector<const Block*>& chain, Block& adder,
                        vorsk::GlobalTypePass& types) {
  Context* ctx = model.getContext();
  const PureValueRef out = vorsk::A_PRIM_WIRE_OUT.get(ctx);
  const PureValueRef blockType = vorsk::A_BLOCK_TYPE.get(ctx);
  const PureValueRef rounding = vorsk::A_FLOAT_ROUNDING.get(ctx);
  const PureValueRef input0 = NumberValue::get(0, ctx);
  const PureValueRef input1 = NumberValue::get(1, ctx);
  Wire* wideOutput = adder.getWire(out);
  // A wide adder without an output wire has no reader to serve.
  if (!wideOutput) return;
  const PureValueRef targetType = types.getType(wideOutput, chain);

  std::vector<Wire*> level;
  for (vorsk::Port& port : adder.ports()) level.push_back(&port.getWire());
  // Five inputs a to e give ab, cd, e, then abcd, e, then a single wire: four adders on three
  // levels. A round turns n wires into n/2 rounded up, so the loop ends at one.
  while (level.size() >= 2) {
    std::vector<Wire*> next;
    std::size_t i = 0;
    for (; i + 1 < level.size(); i += 2) {
      Block* sum = Block::create(model, "splitAdder");
      sum->setParam(blockType, vorsk::A_ADD_BLOCK.get(ctx));
      if (adder[rounding].valid()) (*sum)[rounding] = adder[rounding];
      (*sum)[input0] = *level[i];
      (*sum)[input1] = *level[i + 1];
      next.push_back(Wire::create(*sum, out));
    }
    if (i < level.size()) next.push_back(level[i]);
    level.swap(next);
  }
  const std::size_t numOutputsFromPreviousLevel = level.size();
  ZARN_ASSERT(numOutputsFromPreviousLevel == 1, nullptr);
  Wire* result = level.front();
  wideOutput->replace(*result);
  if (types.getType(result, chain) == targetType) return;
  Block* cast = Block::create(model, "adderSplitCast");
  cast->setParam(blockType, vorsk::A_CAST_BLOCK.get(ctx));
  cast->setParam(vorsk::A_CAST_MODE.get(ctx), vorsk::A_CAST_MODE_CONVERT.get(ctx));
  cast->setParam(vorsk::A_CAST_OUTPUT_TYPE.get(ctx), targetType);
  Wire* castOutput = Wire::create(*cast, out);
  // Order matters: the readers of the tree result move to the cast first, and only then does the
  // cast read the result. Connected earlier, the cast would be moved as well and read its own
  // output.
  result->replace(*castOutput);
  (*cast)[input0] = *result;
}

} // namespace SplitAddersPassImpl
} // namespace folder
