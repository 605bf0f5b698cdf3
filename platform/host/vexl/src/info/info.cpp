/*
 * Answers the layer's name and version and looks up modules in one table, whose order defines the
 * indices that ModuleName and ModuleIndex translate; moving an entry renumbers modules. Name
 * matching is exact, letter case included.
 */
#include "vexl/info.h"

#include <cstring>

namespace vast_info {

namespace {
const char* const kModules[] = {
    "pdcsyncram",  "pendric_syncram", "lpm_mult",    "pdcaccumulate", "lpm_add_sub", "parallel_add",
    "lpm_counter", "lpm_ram_dp",      "pdcmult_add", "p_graycounter", "scfifo",      "dcfifo",
};
constexpr int kCount = int(sizeof kModules / sizeof kModules[0]);
} // namespace

const char* LayerName() { return "vexl"; }
const char* Version() { return "1.0"; }
int ModuleCount() { return kCount; }
const char* ModuleName(int index) { return index >= 0 && index < kCount ? kModules[index] : nullptr; }

int ModuleIndex(const char* name) {
  if (!name) return -1;
  for (int k = 0; k < kCount; ++k)
    if (std::strcmp(kModules[k], name) == 0) return k;
  return -1;
}

} // namespace vast_info
