#pragma once
// Stand-ins for the feature settings and the design cache checks, which are
// built beside the flow; replaced when they land.

#include <string>
#include <vector>

class CControl;
class TSubSystemBlock;
namespace vorsk {
class Design;
}

struct CacheResult {
  TSubSystemBlock* subsystem = nullptr;
  bool regenerate = true;
  std::string reason;
};

struct CacheCheckState {
  bool cachingEnabled = false;
  bool logCaching = false;
  vorsk::Design* cacheDesign = nullptr;
  std::vector<CacheResult> results;
};

// Empties the feature map and fills it from the base-workspace structure
// "OSRLA_Features" (Boolean, number and text fields).
void loadFeaturesFromWorkspace();

// The cache step of the flow: one result per translated subsystem.
void readDesignCache(vorsk::Design& design, vorsk::Design& cacheDesign, const std::string& cachePath,
                     TSubSystemBlock* top, CacheCheckState& state);

// Hardware generation off with a folding block simulated at clock rate.
void CheckForNonWorkingShareMillMode(CControl* control);
