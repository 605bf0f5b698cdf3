// The shared make-up of the function cores: the cores without datapath and
// the error they raise.

#include "nomora/framework/core_makeup.h"

#include <map>

#include "mqx_common/messages.h"

namespace nomora {

const std::vector<std::string>& coresWithoutDatapath() {
  static const std::vector<std::string> names{
  };
  return names;
}

void raiseCoreNotBuilt(const char* core) { OSRLA_showErrorMessage("NOMORA_CORE_NOT_BUILT", {{"core", core}}); }

void raiseCoreNotBuilt(const char* core, const CMathFunc* unit) {
  OSRLA_showErrorMessage("NOMORA_CORE_NOT_BUILT", {{"core", core}, {"unit", unit ? unit->GetName() : std::string()}});
}

} // namespace nomora
