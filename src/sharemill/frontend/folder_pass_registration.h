#pragma once
// The registration of the folding library's passes in the kit's pass
// registry, and the flattening of the hierarchy below a folded top level.

#include "vorsk/passes/flatten/flattenpass.h"
#include "vorsk/pass.h"

namespace vorsk {
class Context;
class Model;
class PassContext;
} // namespace vorsk

namespace folder {

// Enters the pass class into the kit's pass registry under its name.
template <class P> void registerPassClass() {
  vorsk::internal::registerPass(P::sName, &P::create, &P::__get_param_settings());
}

// Flattens into each folded hierarchy top ("foldingIsHierToplevel" "true")
// the models it instantiates, except folding kernels ("foldingKernel"
// "true"), which stay instances.
class FlattenFoldedPass : public vorsk::FlattenEverythingPass {
  VORSK_PASS_MEMBERS(FlattenFoldedPass);

public:
  FlattenFoldedPass();
  ~FlattenFoldedPass() override;
  bool dstPredicate(const vorsk::Model& model, vorsk::PassContext& context) override;
  bool srcPredicate(const vorsk::Model& model, vorsk::PassContext& context) override;
};

} // namespace folder

extern "C" {
// Registers every pass of the folding library by name with its create
// function and parameter settings (the wide-unit, widening and mapping
// passes through init_cfunc_wide_units, which also registers the block
// handlers of the context's block classes). Registering again replaces the
// earlier entries.
void init_sharemill_passes(vorsk::Context* context);
}
