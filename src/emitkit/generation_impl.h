#pragma once
// The preparation of a design for generation, and the lifting of one model
// instance into a scratch design of its own.

#include <vector>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/scheduledmodelhandle.h"

namespace vorsk {

class Block;
class Design;
class Model;

namespace generation_internal {

// The boundary unroll mappings that the pre-generation passes recorded: for
// each model, its input and output port names before unrolling with their
// unrolled pieces.
class PreCModelGenInfo {
public:
  explicit PreCModelGenInfo(const BoundaryUnrollMappingStateItem& boundaryUnrollMappings);
  PreCModelGenInfo(const PreCModelGenInfo& other);
  PreCModelGenInfo& operator=(const PreCModelGenInfo& other);
  ~PreCModelGenInfo();

  BoundaryUnrollMappingStateItem boundaryUnrollMappings;
};

// Sets up generation (setupStaticsForGeneration), checks and cleans the
// design (checkAndSanitizeDesign), gathers its schedule constraints and runs
// the fixed schedule of kit passes that makes it flat, scalar and
// decomposed. The feature settings "DecodeMagic" and "UseHardFloatingPoint"
// (both on when unset) add the decode-magic bus wiring and the fusing of
// hard floating point. Returns a copy of the recorded mappings.
PreCModelGenInfo runPreCModelGen(Design& design);

// A model instance lifted into a scratch design.
class LiftedModelInfo {
public:
  // Both models, an empty chain.
  LiftedModelInfo(Model* topModel, Model* model);
  LiftedModelInfo(const LiftedModelInfo& other);
  ~LiftedModelInfo();

  // The new top model "fake_root" of the scratch design.
  Model* topModel;
  // The copy of the lifted model, under the source model's name.
  Model* model;
  // From the top model down to the copy: the block "modelBlock".
  std::vector<const Block*> refChain;
};

// Copies the instance of the model that the chain names into the scratch
// design, under a top model "fake_root" that instantiates it once through
// type pins of the instance's boundary types and the schedule domains of
// its boundary, and the source design's parameters. The source model must
// have an input block and an output block.
LiftedModelInfo liftModelToGenerate(Design& scratch, Model& model, const std::vector<const Block*>& refChain);

// The types of the model's inputs (its input block's wires) and outputs (its
// output block's ports) in the instance the chain names.
ScheduledModelTypes getOriginalModelTypes(Model& model, const std::vector<const Block*>& refChain);

// The schedule domains of the model's inputs and outputs in that instance.
ScheduledModelDomains getOriginalModelDomains(Model& model, const std::vector<const Block*>& refChain);

} // namespace generation_internal
} // namespace vorsk
