#pragma once
// Output precision stated as a fraction: a block's "outputPrecision" that is
// a tuple of more than one element becomes ("fractionSpecified", its second
// element), in every model that has a unique reference chain.

#include "vorsk/pass.h"

namespace vorsk {

class PrecisionAdjustmentPass : public Pass {
  VORSK_PASS_MEMBERS(PrecisionAdjustmentPass);

public:
  PrecisionAdjustmentPass();
  ~PrecisionAdjustmentPass() override;

  void apply(PassContext& context) override;
  // Requires "GlobalTypePass" and then "ModelTreePass".
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
