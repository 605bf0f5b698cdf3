#pragma once
// Splits every add block of a marked model that has more than two inputs
// into a tree of two-input add blocks "splitAdder": each level adds the
// wires of the level before in pairs, in port order, an odd last wire
// carried to the next level after the sums. The readers of the wide adder
// move to the tree's result, through a cast "adderSplitCast" to the wide
// adder's output type when the tree's type differs. The wide adder stays
// without readers for dead-block removal.

#include <vector>

#include "vorsk/pass.h"

namespace vorsk {
class Block;
class GlobalTypePass;
class Model;
} // namespace vorsk

namespace folder {

class SplitAddersPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(SplitAddersPass);

public:
  SplitAddersPass();
  ~SplitAddersPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

namespace SplitAddersPassImpl {

void splitIntoAdderTree(vorsk::Model& model, const std::vector<const vorsk::Block*>& chain, vorsk::Block& adder,
                        vorsk::GlobalTypePass& types);

} // namespace SplitAddersPassImpl
} // namespace folder
