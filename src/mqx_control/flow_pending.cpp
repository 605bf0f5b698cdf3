// Stand-ins for the feature settings and the design cache checks.

#include "flow_pending.h"

#include <utility>

#include "matrix.h"
#include "mex.h"
#include "mqx_sfunc_common/tblock.h"
#include "util/feature_map.h"

void loadFeaturesFromWorkspace() {
  util::ClearFeatures();
  const mxArray* features = mexGetVariablePtr("base", "OSRLA_Features");
  // The map is already empty here, so a missing or misshapen variable leaves it empty, without a
  // message.
  if (!features || !mxIsStruct(features) || mxGetNumberOfElements(features) != 1) return;
  for (int i = 0; i < mxGetNumberOfFields(features); ++i) {
    const std::string name = mxGetFieldNameByNumber(features, i);
    const mxArray* value = mxGetFieldByNumber(features, 0, i);
    // An unassigned field reads as null and is skipped before the class queries below look into
    // it.
    if (!value) continue;
    // A logical or double must have exactly one element; a vector, a cell or a structure matches
    // no branch and is passed over silently.
    if (mxIsLogical(value) && mxGetNumberOfElements(value) == 1)
      util::SetFeatureBoolean(name, mxGetLogicals(value)[0]);
    else if (mxIsDouble(value) && mxGetNumberOfElements(value) == 1)
      util::SetFeatureDouble(name, mxGetScalar(value));
    else if (mxIsChar(value)) {
      char* text = mxArrayToString(value);
      util::SetFeatureString(name, text ? text : "");
      // The buffer from mxArrayToString belongs to this function, so it is freed once the feature
      // is set.
      mxFree(text);
    }
  }
}

namespace {
// Visitor for ApplyToAllBlocks; context must point to the CacheCheckState that readDesignCache
// passes. Blocks that aren't subsystems, or have no kit model, add no result.
void collect(TBlock* block, void* context) {
  auto* state = static_cast<CacheCheckState*>(context);
  auto* subsystem = dynamic_cast<TSubSystemBlock*>(block);
  if (!subsystem || !subsystem->GetKitModel()) return;
  CacheResult result;
  result.subsystem = subsystem;
  result.reason = "caching disabled";
  // The regenerate flag keeps its initial true, so each collected subsystem is marked for
  // generation.
  state->results.push_back(std::move(result));
}
} // namespace

void readDesignCache(vorsk::Design&, vorsk::Design& cacheDesign, const std::string&, TSubSystemBlock* top,
                     CacheCheckState& state) {
  state.cachingEnabled = false;
  state.logCaching = util::GetFeatureBooleanWithDefault("LogCaching", false);
  state.cacheDesign = &cacheDesign;
  top->ApplyToAllBlocks(collect, &state);
}

void CheckForNonWorkingShareMillMode(CControl*) {}
