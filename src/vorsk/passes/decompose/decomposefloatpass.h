#pragma once
// Floating-point decomposition: every floating-point operator block becomes
// an instance of a separate model that holds a copy of the block between an
// input block, an output block and type pins of its port and wire types; the
// block class's DecomposeFloatHandler then decomposes the copy. Blocks of
// one model whose decompositions would be identical share one model, named
// by the decomposition key:
//   ("floatComponent", holding model's name, block type, the types of the
//    block's input ports and output wires, ("synthClockMargin", margin) where
//    the block has a numeric clock margin, what the handler appends).
// Under latency-constraint mode (the holding model has
// "synthLConstraintMode") every block gets a model of its own and is
// scheduled inline.

#include "vorsk/pass.h"

namespace vorsk {

class DecomposeFloatPass : public Pass {
  VORSK_PASS_MEMBERS(DecomposeFloatPass);

public:
  DecomposeFloatPass();
  ~DecomposeFloatPass() override;

  void apply(PassContext& context) override;
  // Requires "GlobalTypePass" and "ModelTreePass".
  void declare(PassDeclarations& declarations) override;
};

} // namespace vorsk
