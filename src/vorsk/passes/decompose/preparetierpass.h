#pragma once
// Preparation of schedule tiers: in a model marked "synthScheduleTier"
// "true", a signal-input block is put between each input block and those of
// its wires whose first consumer is not a signal or channel input, and a
// signal-output block between each output block and those of its inputs not
// driven by a signal or channel output. An inserted block takes the previous
// wire on its input n and drives the former consumers from its wire n,
// numbered in the order met; each input or output block gets at most one.

#include "vorsk/pass.h"

namespace vorsk {

class PrepareTierPass : public ModelPass {
  VORSK_PASS_MEMBERS(PrepareTierPass);

public:
  PrepareTierPass();
  ~PrepareTierPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
};

} // namespace vorsk
