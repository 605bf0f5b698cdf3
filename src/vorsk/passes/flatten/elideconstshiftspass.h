#pragma once
// Turns every raw shift block, which shifts by an amount held in a
// parameter, into a barrel shifter of the matching direction whose
// shift-amount port reads a new constant block holding that amount. A
// negative amount becomes a positive one in the opposite direction.

#include "vorsk/pass.h"

namespace vorsk {

class ElideConstShiftsPass : public ModelPass {
  VORSK_PASS_MEMBERS(ElideConstShiftsPass);

public:
  ElideConstShiftsPass();
  ~ElideConstShiftsPass() override;

  using ModelPass::apply;
  void apply(ModelPassContext& context) override;
};

} // namespace vorsk
