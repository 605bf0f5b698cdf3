/*
 * Gives every port that reads a constant block a constant block of its own, in models marked for
 * folding. The first port to reach a constant keeps the original and each later one is rewired to
 * a fresh copy, so three readers end with the original and two copies.
 */
#include "sharemill/frontend/const_split_pass.h"

#include <set>
#include <vector>

#include "sharemill/frontend/sharemill_preparation.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::PureValueRef;
using vorsk::util::internal::hasBlockType;

VORSK_PASS_DEFINITIONS(ConstSplitPass)
ConstSplitPass::ConstSplitPass() = default;
ConstSplitPass::~ConstSplitPass() = default;

void ConstSplitPass::apply(vorsk::ModelPassContext& context) {
  vorsk::Model& model = context.getModel();
  if (!isMarkedForFolding(model)) return;
  vorsk::Context* ctx = model.getContext();
  std::vector<Block*> consumers;
  // Collected before any copy is made, because creating blocks while iterating over the model
  // would change what is being walked.
  for (Block& block : model)
    if (!hasBlockType(block, vorsk::A_CONST_BLOCK)) consumers.push_back(&block);
  std::set<const Block*> used;
  for (Block* consumer : consumers) {
    std::vector<PureValueRef> names;
    // Names are taken first, since rewiring assigns to the consumer's parameters.
    for (vorsk::Port& port : consumer->ports()) names.push_back(port.getName());
    for (const PureValueRef& name : names) {
      // A port is passed over when it has no wire.
      const vorsk::Port* port = consumer->getPort(name);
      if (!port) continue;
      const Block& shared = port->getWire().getBlock();
      if (!hasBlockType(shared, vorsk::A_CONST_BLOCK)) continue;
      // The insertion succeeds only on first use; the set spans all consumers.
      if (used.insert(&shared).second) continue;
      Block* copy = Block::create(model, shared.getName());
      copy->setParam(vorsk::A_BLOCK_TYPE.get(ctx), vorsk::A_CONST_BLOCK.get(ctx));
      vorsk::VorskUtils::copyParams(*copy, shared);
      (*consumer)[name] = *vorsk::Wire::create(*copy, vorsk::A_PRIM_WIRE_OUT.get(ctx));
      used.insert(copy);
    }
  }
}

} // namespace folder
