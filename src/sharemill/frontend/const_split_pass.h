#pragma once
// Gives every consumer of a constant in a marked model its own constant
// block, so that each constant drives exactly one input port: walking the
// blocks that are not constants in block order and their ports in port
// order, the first consumer keeps the shared constant and every later one
// reads a copy of it (same parameters, same requested name).

#include "vorsk/pass.h"

namespace folder {

class ConstSplitPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(ConstSplitPass);

public:
  ConstSplitPass();
  ~ConstSplitPass() override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

} // namespace folder
