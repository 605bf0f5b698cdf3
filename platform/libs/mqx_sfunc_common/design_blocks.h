#pragma once
// Nodes of the blocks that configure a design or a subsystem instead of
// computing: the Signals block (system clock and reset), the ALU folding
// block, the Device, Threshold and Run All Testbenches blocks, and the
// Control block.

#include <string>

#include "mqx_sfunc_common/tblock.h"

// The Signals block: the system clock and reset of the design.
class TSignalsBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TSignalsBlock(const char* name, CControl* control, const char* path, const char* clockName, double clockFrequency,
                double clockMargin, const char* resetName, int resetActiveHigh, TSubSystemBlock* parent);

  // Points at the node's own clock frequency (MHz); never null.
  double* m_sysClk;
  double m_clockMargin;

  const std::string& getClockName() const { return m_clockName; }
  double getClockFrequency() const { return m_clockFrequency; }
  double getClockMargin() const { return m_clockMargin; }
  const std::string& getResetName() const { return m_resetName; }
  bool isResetActiveHigh() const { return m_resetActiveHigh != 0; }

private:
  std::string m_clockName;
  double m_clockFrequency;
  std::string m_resetName;
  int m_resetActiveHigh;
};

// The ALU folding block of a subsystem: the folding settings of its system.
class TFoldingBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TFoldingBlock(const char* name, CControl* control, const char* path, TSubSystemBlock* parent, double sampleRate,
                double numChannels, double maxLatency, std::string inputFormat, std::string outputFormat,
                bool latchOutputs, bool originalRate, const char* genModelFileName, bool hasIdleState, bool simRate);

  double getSampleRate() const { return m_sampleRate; }
  double getNumChannels() const { return m_numChannels; }
  // The channel count truncated toward zero.
  int getChannelCount() const;
  // More than one channel.
  bool isChannelised() const { return getChannelCount() > 1; }
  double getMaxLatency() const { return m_maxLatency; }
  const std::string& getInputFormat() const { return m_inputFormat; }
  const std::string& getOutputFormat() const { return m_outputFormat; }
  bool getLatchOutputs() const { return m_latchOutputs; }
  bool getOriginalRate() const { return m_originalRate; }
  const std::string& getGenModelFileName() const { return m_genModelFileName; }
  bool getHasIdleState() const { return m_hasIdleState; }
  // Simulation at the data rate (true) or at the clock rate.
  bool getSimRate() const { return m_simRate; }

private:
  double m_sampleRate;
  double m_numChannels;
  double m_maxLatency;
  std::string m_inputFormat;
  std::string m_outputFormat;
  bool m_latchOutputs;
  bool m_originalRate;
  std::string m_genModelFileName;
  bool m_hasIdleState;
  bool m_simRate;
};

namespace device {
class Device;
}

// The Device block: the target device of its subsystem (not owned).
class TDeviceBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TDeviceBlock(const char* name, CControl* control, const char* path, device::Device* device, TSubSystemBlock* parent);
  device::Device* GetDevice() const { return m_device; }

private:
  device::Device* m_device;
};

// The Threshold block: the clock margin and the thresholds of memories and
// multipliers of its subsystem.
class TThresholdBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TThresholdBlock(const char* name, CControl* control, const char* path, double margin, int delayRegOrRamBits,
                  int mediumMemoryBits, int largeMemoryBits, int hardMultiplierLuts, bool karatsuba,
                  TSubSystemBlock* parent);
  double getMargin() const { return m_margin; }
  int getDelayRegOrRamThreshold() const { return m_delayRegOrRam; }
  int getMediumMemoryThreshold() const { return m_mediumMemory; }
  int getLargeMemoryThreshold() const { return m_largeMemory; }
  int getHardMultiplierThreshold() const { return m_hardMultiplier; }
  bool getKaratsuba() const { return m_karatsuba; }

private:
  double m_margin;
  int m_delayRegOrRam, m_mediumMemory, m_largeMemory, m_hardMultiplier;
  bool m_karatsuba;
};

// The Run All Testbenches block: the checks of the test benches.
class TTestbenchBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TTestbenchBlock(const char* name, CControl* control, const char* path, bool warnOnChanMismatch,
                  bool warnOnGPIOMismatch, bool exportDeviceOutput, TSubSystemBlock* parent);
  bool getWarnOnChanMismatch() const { return m_warnOnChan; }
  bool getWarnOnGPIOMismatch() const { return m_warnOnGPIO; }
  bool getExportDeviceOutput() const { return m_exportDeviceOutput; }

private:
  bool m_warnOnChan, m_warnOnGPIO, m_exportDeviceOutput;
};

// The Control block: its control object's model (not owned).
class TControlBlock : public TBlock {
public:
  void AddBlockToHierarchy(mqx::sfunc::KitTranslation& translation) override;
  TControlBlock(const char* name, CControl* control, CModel* model, const char* libraryRef, const char* path,
                TSubSystemBlock* parent);
  CModel* GetModel() const { return m_model; }
  const std::string& GetLibraryRef() const { return m_libraryRef; }

private:
  CModel* m_model;
  std::string m_libraryRef;
};
