/*
 * Enters the folding library's passes in the kit's registry and decides which models take part in
 * flattening a folded hierarchy. Registration reads the name, create function and parameter
 * settings from each pass class's static members, so a new pass in this list needs no other data
 * here. The flattening predicates only read model parameters; the flattening itself is left to the
 * base class.
 */
#include "sharemill/frontend/folder_pass_registration.h"

#include "sharemill/frontend/block_analysis_pass.h"
#include "sharemill/frontend/const_split_pass.h"
#include "sharemill/backend/latency_determine_pass.h"
#include "sharemill/backend/mbits_pass.h"
#include "sharemill/frontend/ready_signal.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "sharemill/frontend/simplify_params_pass.h"
#include "sharemill/frontend/split_adders_pass.h"
#include "sharemill/frontend/split_componentwise_vectors_pass.h"
#include "sharemill/frontend/wide_units.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"

namespace folder {

VORSK_PASS_DEFINITIONS(FlattenFoldedPass)
FlattenFoldedPass::FlattenFoldedPass() = default;
FlattenFoldedPass::~FlattenFoldedPass() = default;

// A model without the parameter is no destination, since only the value "true" counts.
bool FlattenFoldedPass::dstPredicate(const vorsk::Model& model, vorsk::PassContext&) {
  return vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE);
}

// The test is negated, so a model that lacks the parameter is flattened like any ordinary model.
bool FlattenFoldedPass::srcPredicate(const vorsk::Model& model, vorsk::PassContext&) {
  return !vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_FOLDING_KERNEL, vorsk::A_TRUE);
}

} // namespace folder

extern "C" void init_sharemill_passes(vorsk::Context* context) {
  using namespace folder;
  registerPassClass<LatencyDeterminePass>();
  registerPassClass<RecordChanInOutVectorInfoPass>();
  registerPassClass<MbitsPass>();
  registerPassClass<SplitComponentwiseVectorsPass>();
  registerPassClass<RemoveResShareFoldingPass>();
  registerPassClass<ExtractCoreForFoldingPass>();
  registerPassClass<FlattenPreFoldingPass>();
  registerPassClass<FolderInputCheckingPass>();
  registerPassClass<FlattenFoldedPass>();
  registerPassClass<PropagateFoldingOptionsPass>();
  registerPassClass<SetFoldingHierToplevelFlagPass>();
  registerPassClass<RemoveNoOpConvertsPass>();
  // This call takes the context because it also sets up block handlers, which belong to a
  // context's block classes; the passes around it are registered without one.
  init_cfunc_wide_units(context);
  registerPassClass<ConstSplitPass>();
  registerPassClass<ElideReadyBlocksPass>();
  registerPassClass<FlagReadyOnChannelOutPass>();
  registerPassClass<SplitAddersPass>();
  registerPassClass<SimplifyParamsPass>();
  registerPassClass<BlockAnalysisPass>();
}
