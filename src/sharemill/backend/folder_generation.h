#pragma once
// The entry points of folding.
//
// DoFolding folds every subsystem of a design marked for folding
// ("foldingIsTopSubsystemToFold" "true"): it prepares the design, checks
// each marked model's settings (sample rate, channel count, latency
// constraint, clock rate, and that the clock rate is an integer multiple of
// the sample rate), writes the folding factor on the model and the models
// above it, folds the model with the driver and marks every folded hierarchy
// top to be flattened. Bad settings and the folder's exceptions are reported
// as the generation layer's keyed errors (ALUFOLDING_*), which do not
// return; models folded before stay folded. With the feature setting
// "FolderTesting" the clock rate of each folded model is written to
// "target_fmax" in the current directory.
//
// runALUFoldingGeneration lifts one model instance into a scratch design,
// folds it there and generates it through the generation services.

#include <vector>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/scheduledmodelhandle.h"

namespace vorsk {
class Block;
class CModelGenContext;
class Design;
class Model;
} // namespace vorsk

namespace folder {

vorsk::BoundaryUnrollMappingStateItem DoFolding(vorsk::Design& design);

vorsk::ScheduledModelHandle runALUFoldingGeneration(vorsk::CModelGenContext& context, vorsk::Model& model,
                                                    const std::vector<const vorsk::Block*>& refChain);

} // namespace folder
