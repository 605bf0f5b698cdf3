// The control object: settings, command queues and delay records.

#include "mqx_sfunc_common/control.h"

#include "util/zarn_assert.h"

PreCompileCommand::~PreCompileCommand() = default;
PostCompileCommand::~PostCompileCommand() = default;

const OptionLabel CControl::isControl(0);

CControl::CControl(CModelOptions* options, const char* path, bool generateHardware, bool createTestbenches,
                   int busAddressWidth, int busDataWidth, const char* busInterfaceName, bool bigEndian,
                   int registerRamThreshold, int dualMemSmallMediumThreshold, int dualMemMediumLargeThreshold,
                   int multiplierLogicDspThreshold, bool errorOnChannelMismatch, bool errorOnGpioMismatch,
                   bool importSimulationResults, double floatMismatchTolerance, double floatMismatchZeroTolerance)
    : OwnedOptions(options), CModel(options, path ? path : ""), m_generateHardware(generateHardware),
      m_createTestbenches(createTestbenches), m_busAddressWidth(busAddressWidth), m_busDataWidth(busDataWidth),
      m_busInterfaceName(busInterfaceName ? busInterfaceName : ""), m_bigEndian(bigEndian),
      m_registerRamThreshold(registerRamThreshold), m_dualMemSmallMediumThreshold(dualMemSmallMediumThreshold),
      m_dualMemMediumLargeThreshold(dualMemMediumLargeThreshold),
      m_multiplierLogicDspThreshold(multiplierLogicDspThreshold), m_errorOnChannelMismatch(errorOnChannelMismatch),
      m_errorOnGpioMismatch(errorOnGpioMismatch), m_importSimulationResults(importSimulationResults),
      m_floatMismatchTolerance(floatMismatchTolerance), m_floatMismatchZeroTolerance(floatMismatchZeroTolerance),
      m_busTestbenches(createTestbenches), m_modelOptions(options) {
  setPropertyValue(isControl, 1);
}

CControl::~CControl() {
  for (PreCompileCommand* c : m_preCommands) delete c;
  for (PostCompileCommand* c : m_postCommands) delete c;
}

void CControl::setRTLDirectory(const std::string& directory) {
  m_rtlDirectory = directory;
  SetOutputDirectory(directory);
}

void CControl::ExecuteCommandBeforeCompile(PreCompileCommand* command) {
  if (command) m_preCommands.push_back(command);
}

void CControl::ExecuteCommandAfterCompile(PostCompileCommand* command) {
  if (command) m_postCommands.push_back(command);
}

namespace {

// Takes the first command off the queue and runs it; the command is deleted
// on every way out, so an exception leaves only the later ones queued.
template <class Command>
void runQueue(std::deque<Command*>& queue, CControl* control) {
  while (!queue.empty()) {
    std::unique_ptr<Command> command(queue.front());
    queue.pop_front();
    command->execute(control);
  }
}

} // namespace

void CControl::ExecutePreCommands() { runQueue(m_preCommands, this); }

void CControl::ExecutePostCommands() { runQueue(m_postCommands, this); }

void CControl::DelayIncrementedBy(const std::string& blockPath, int increment) {
  auto [it, added] = m_delayIndex.emplace(blockPath, m_delays.size());
  if (added)
    m_delays.emplace_back(blockPath, increment);
  else
    m_delays[it->second].second = increment;
}

std::pair<std::string, int> CControl::GetDelayIncrement(int index) const {
  ZARN_ASSERT(index >= 0 && index < CountDelaysIncremented(), "GetDelayIncrement: no delay record of that index");
  return m_delays[static_cast<size_t>(index)];
}
