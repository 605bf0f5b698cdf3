#include "emitkit/vorsk_generation.h"

#include "device/device.h"
#include "mqx_common/messages.h"
#include "simulation/simulation_messages.h"
#include "vorsk/elideterminalunpackpass.h"
#include "vorsk/pass.h"
#include "vorsk/readysignals.h"
#include "vorsk/sanitychecking.h"

namespace vorsk {

namespace {
// Constant-initialised, with a trivial destructor: the libraries may use it
// at any time of the process's life.
constinit OSRLAMessageInterface gMessageInterface;
} // namespace

OSRLAMessageInterface& OSRLAMessageInterface::instance() { return gMessageInterface; }

void OSRLAMessageInterface::error(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showErrorMessage(id, parameters);
}

void OSRLAMessageInterface::warning(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showWarningMessage(id, parameters);
}

void OSRLAMessageInterface::info(const std::string& id, const std::map<std::string, std::string>& parameters) {
  OSRLA_showInfoMessage(id, parameters);
}

void setupStaticsForGeneration() {
  replaceDefaultUnreachable();
  simulation::setMessageInterface(&OSRLAMessageInterface::instance());
  device::setMessageInterface(&OSRLAMessageInterface::instance());
  util::setMessageInterface(&OSRLAMessageInterface::instance());
}

void checkAndSanitizeDesign(Design& design) {
  {
    PassScheduler scheduler;
    scheduler.requirePass(CheckReadySignalsUsePass::sName, ParamContext());
    PassResults results = scheduler.apply(design);
    const CheckReadySignalsUsePass* check = results.getPass<CheckReadySignalsUsePass>();
    if (check->isWronglyUsedReadyBlock())
      OSRLA_showErrorMessage("READYBLOCK_INCORRECT_USE",
                             {{"readyBlockHumanId", check->firstWronglyUsedReadyBlockHumanIdentifier()}});
  }
  PassScheduler scheduler;
  scheduler.addPass(ElideTerminalPass::sName, ParamContext());
  scheduler.addPass(StallValidCheckPass::sName, ParamContext());
  scheduler.apply(design);
}

} // namespace vorsk
