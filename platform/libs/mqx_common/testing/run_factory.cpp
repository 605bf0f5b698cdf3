// The unit-factory driver of the tests.

#include "mqx_common/testing/run_factory.h"

#include "mqx_common/netlist.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/pass.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace mqx::testing {

// Infers types over the whole design that contains the block, converts the type of every port and
// wire of the block to a format, and passes these formats with the caller's arguments to
// driveUnitFactory, whose record it returns unchanged.
FactoryRun runFactory(vorsk::CModelGenContext::UnitFactory& factory, const vorsk::Block& block, CModel* model,
                      const std::string& name, const FuncUnitInfo& preset, std::optional<bool> isFloat,
                      bool keepPresetMethod) {
  ZARN_ASSERT(model != nullptr, "runFactory: a model is needed");
  vorsk::Context* ctx = block.getContext();

  // Types of the block's ports (in port order) and wires (in wire order).
  vorsk::PassScheduler scheduler;
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  // Type inference runs on the root design, not on the block alone; the block is const but the
  // scheduler is given a mutable design, hence the cast.
  vorsk::Design& design = *const_cast<vorsk::Design*>(static_cast<const vorsk::Design*>(block.getRoot()));
  vorsk::PassResults results = scheduler.apply(design);
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  BlockFormats formats;
  for (const vorsk::Port& port : block.ports()) formats.ports.push_back(formatOfKitType(types->getType(port), ctx));
  for (const vorsk::Wire& wire : block) formats.wires.push_back(formatOfKitType(types->getType(wire), ctx));
  return driveUnitFactory(factory, block, formats, model, name, preset, isFloat, keepPresetMethod);
}

} // namespace mqx::testing
