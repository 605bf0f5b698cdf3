#pragma once
// The runs that the unrolling passes of every signal family share: the
// per-model run over a snapshot of a model's blocks with the unrollers of
// their classes, and the cross-model run over the boundary blocks of every
// model with a boundary handler. Both analyse every block before they
// unroll any, so that no block is judged on a design already partly
// rebuilt: once a neighbour is unrolled, a port reads from blocks that the
// type pass does not know. Used only by the passes' sources.
//
// A family gives its block procedure (constructed from the block, the
// reference chain, the type pass and a shared pointer to the unroller; with
// wantsUnrolling), its handler kinds, a checker with
// check(block, chain, types) that reports and changes nothing, and how a
// procedure is run.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/design.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollsupport.h"

namespace vorsk {
namespace unrollsupport {

// Every unrolling pass requires the model tree and the global type pass,
// each with an empty parameter context.
inline void declareUnrollPrerequisites(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
}

// The unroller class that a handler's createUnroller makes.
template <class Handler>
using UnrollerOf = std::remove_pointer_t<decltype(std::declval<const Handler&>().createUnroller(std::declval<Block&>()))>;

// Unrolls the blocks of the model as they stand now (blocks made on the way
// are not visited) whose classes carry a Handler. prepare(unroller, chain)
// is called on each new unroller before its analysis; run(procedure)
// unrolls one analysed procedure. The model's reference points follow the
// renames once the model is done.
template <class Handler, class Procedure, class Checker, class Prepare, class Run>
void unrollModelBlocks(Model& model, ModelTreePass& tree, GlobalTypePass& types, const Checker& checker,
                       Prepare prepare, Run run) {
  std::vector<const Block*> chain;
  // A model reached through several model blocks goes on with the empty
  // chain.
  tree.getRefChain(model, chain);
  NetlistReferencePointsUpdater updater(model, chain);

  std::vector<Block*> snapshot;
  for (Block& block : model) snapshot.push_back(&block);
  std::vector<Procedure> procedures;
  for (Block* block : snapshot) {
    checker.check(*block, chain, types);
    const Handler* handler = block->template getHandler<Handler>();
    if (!handler) continue;
    std::shared_ptr<UnrollerOf<Handler>> unroller(handler->createUnroller(*block));
    prepare(*unroller, chain);
    Procedure procedure(*block, chain, types, unroller);
    updater.registerUnroller(*unroller);
    if (procedure.wantsUnrolling()) procedures.push_back(procedure);
  }
  for (Procedure& procedure : procedures) run(procedure);
}

// Unrolls the input, output and model blocks of every model of the design
// with the boundary handler's unrollers (which get no type pass), after
// every boundary of every model has been analysed; then composes the
// boundary mappings onto the run's state item, when there is one.
template <class BoundaryHandler, class Procedure, class Checker, class Run>
void unrollBoundaries(PassContext& context, const Checker& checker, Run run) {
  Design& design = context.getDesign();
  ModelTreePass* tree = context.getPass<ModelTreePass>();
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  BoundaryHandler handler;
  BoundaryTables tables;
  std::vector<std::unique_ptr<NetlistReferencePointsUpdater>> updaters;
  std::vector<Procedure> procedures;

  for (Model& model : design) {
    std::vector<const Block*> chain;
    tree->getRefChain(model, chain);
    updaters.push_back(std::make_unique<NetlistReferencePointsUpdater>(model, chain));
    for (Block& block : model) {
      checker.check(block, chain, *types);
      if (!tables.selectMappings(block, handler.mPortMappings, handler.mWireMappings)) continue;
      std::shared_ptr<UnrollerOf<BoundaryHandler>> unroller(handler.createUnroller(block));
      Procedure procedure(block, chain, *types, unroller);
      updaters.back()->registerUnroller(*unroller);
      if (procedure.wantsUnrolling()) procedures.push_back(procedure);
    }
  }
  // Nothing changed before every boundary was judged.
  for (Procedure& procedure : procedures) run(procedure);
  tables.composeInto(context, design);
  procedures.clear();
  // Each updater rewrites its model's reference points as it goes.
  updaters.clear();
}

} // namespace unrollsupport
} // namespace vorsk
