#pragma once
// Rewiring of scheduled-model blocks from the compound ports that the
// surrounding design sees to the scalar ports of the scheduled model.

#include "vorsk/pass.h"

namespace vorsk {

// A scheduled-model block (block type "scheduledModelBlock") whose flag
// "scheduledModelOriginalTypes" is "true" still has the ports and output
// wires of its handle's original types. The pass replaces, for each such
// block of each model:
//  - every compound input by one scalar input per leaf, named by the
//    handle's input unroll mappings and fed by a leaf wire of an unpack tree
//    whose root reads the former driving wire;
//  - every compound output wire by one scalar wire per leaf, named by the
//    output unroll mappings, each driving a leaf input of a pack tree whose
//    root output drives the former consumers;
//  - every scalar output wire by a new wire of the same name that drives the
//    same consumers; scalar inputs keep their driving wires;
// and then sets the flag to "false", so a second run leaves the block
// alone. An input fed by one of the block's own outputs reads the wire that
// replaces that output. A block that cannot be rewired (its handle does not
// read back, has no original types or no valid unroll mappings, or the
// mappings name no port for some leaf) is reported and left exactly as it
// was: "SCHEDULED_MODEL_UNROLL_BAD_HANDLE" {block, reason} or
// "SCHEDULED_MODEL_UNROLL_NO_ELEMENT_NAME" {block, port | wire, index}.
class UnrollScheduledModelPass : public ModelPass {
  VORSK_PASS_MEMBERS(UnrollScheduledModelPass);

public:
  UnrollScheduledModelPass();
  UnrollScheduledModelPass(const UnrollScheduledModelPass&) = delete;
  UnrollScheduledModelPass& operator=(const UnrollScheduledModelPass&) = delete;
  ~UnrollScheduledModelPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
  // Requires ModelTreePass.
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
