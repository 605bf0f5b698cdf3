// Nodes of the design-level blocks.

#include "mqx_sfunc_common/design_blocks.h"

#include <cmath>
#include <limits>

using namespace mqx::sfunc;

TSignalsBlock::TSignalsBlock(const char* name, CControl* control, const char* path, const char* clockName,
                             double clockFrequency, double clockMargin, const char* resetName, int resetActiveHigh,
                             TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_SIGNALS, name, control, parent, path), m_clockMargin(clockMargin),
      m_clockName(clockName ? clockName : ""), m_clockFrequency(clockFrequency),
      m_resetName(resetName ? resetName : ""), m_resetActiveHigh(resetActiveHigh) {
  m_sysClk = &m_clockFrequency;
}

TFoldingBlock::TFoldingBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                             double sampleRate, double numChannels, double maxLatency, std::string inputFormat,
                             std::string outputFormat, bool latchOutputs, bool originalRate,
                             const char* genModelFileName, bool hasIdleState, bool simRate)
    : TBlock(BLOCK_TYPE_FOLDING, name, control, parent, path), m_sampleRate(sampleRate), m_numChannels(numChannels),
      m_maxLatency(maxLatency), m_inputFormat(std::move(inputFormat)), m_outputFormat(std::move(outputFormat)),
      m_latchOutputs(latchOutputs), m_originalRate(originalRate),
      m_genModelFileName(genModelFileName ? genModelFileName : ""), m_hasIdleState(hasIdleState), m_simRate(simRate) {}

int TFoldingBlock::getChannelCount() const {
  // A count that is not a number or lies outside the int range gives 0 (no
  // channels) rather than an undefined conversion.
  const double t = std::trunc(m_numChannels);
  if (!(t >= static_cast<double>(std::numeric_limits<int>::min()) &&
        t <= static_cast<double>(std::numeric_limits<int>::max())))
    return 0;
  return static_cast<int>(t);
}

TDeviceBlock::TDeviceBlock(const char* name, CControl* control, const char* path, device::Device* device,
                           TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_DEVICE, name, control, parent, path), m_device(device) {}

TThresholdBlock::TThresholdBlock(const char* name, CControl* control, const char* path, double margin,
                                 int delayRegOrRamBits, int mediumMemoryBits, int largeMemoryBits,
                                 int hardMultiplierLuts, bool karatsuba, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_THRESHOLD, name, control, parent, path), m_margin(margin), m_delayRegOrRam(delayRegOrRamBits),
      m_mediumMemory(mediumMemoryBits), m_largeMemory(largeMemoryBits), m_hardMultiplier(hardMultiplierLuts),
      m_karatsuba(karatsuba) {}

TTestbenchBlock::TTestbenchBlock(const char* name, CControl* control, const char* path, bool warnOnChanMismatch,
                                 bool warnOnGPIOMismatch, bool exportDeviceOutput, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_TESTBENCH, name, control, parent, path), m_warnOnChan(warnOnChanMismatch),
      m_warnOnGPIO(warnOnGPIOMismatch), m_exportDeviceOutput(exportDeviceOutput) {}

TControlBlock::TControlBlock(const char* name, CControl* control, CModel* model, const char* libraryRef,
                             const char* path, TSubSystemBlock* parent)
    : TBlock(BLOCK_TYPE_CONTROL, name, control, parent, path), m_model(model),
      m_libraryRef(libraryRef ? libraryRef : "") {}
