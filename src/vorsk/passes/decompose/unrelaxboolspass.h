#pragma once
// Restoring strict Booleans. A block whose "primRelaxBools" is "true"
// accepted any real fixed-point type on its Boolean control ports during
// type inference; this pass puts a converting cast to the one-bit Boolean
// type in front of each such port that carries a wider type, and clears the
// flag. The block class's UnrelaxBoolsHandler names the control ports.

#include "vorsk/pass.h"

namespace vorsk {

class UnrelaxBoolsPass : public ModelPass {
  VORSK_PASS_MEMBERS(UnrelaxBoolsPass);

public:
  UnrelaxBoolsPass();
  ~UnrelaxBoolsPass() override;

  using ModelPass::apply;
  // Requires ModelTreePass and GlobalTypePass.
  void declare(PassDeclarations& declarations) override;
  // Every flagged block of the model, in name order: a block whose class has
  // no UnrelaxBoolsHandler is warned about ("MISSING_UNRELAX_BOOLS_HANDLER")
  // and keeps its flag; the others get their casts and lose the flag. Types
  // are read from the frozen type pass, as they stood before the casts.
  void apply(ModelPassContext& context) override;
};

} // namespace vorsk
