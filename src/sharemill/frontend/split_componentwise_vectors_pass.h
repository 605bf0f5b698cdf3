#pragma once
// Splits the componentwise vector operations of a marked model: a model
// block whose "foldingComponentwiseVectorOperation" is "true" computes the
// same function on every element of its vector inputs, so it is replaced
// by one instance per element, each of its own deep copy of the model, with
// vector unpack blocks ("<name>_vunpack_<port position>") in front of the
// vector inputs and one vector pack block ("<name>_pack_<k>") behind each
// output. A block whose vector inputs differ in length (or that has no
// input) stays as it is. Types are those inferred before the pass.

#include "vorsk/pass.h"

namespace vorsk {
class Model;
}

namespace folder {

class SplitComponentwiseVectorsPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(SplitComponentwiseVectorsPass);

public:
  SplitComponentwiseVectorsPass();
  ~SplitComponentwiseVectorsPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;

  // Whether the pass acts on the model: it is marked for folding.
  bool modelPredicate(const vorsk::Model& model) const;
};

} // namespace folder
