#pragma once
// Nodes of the blocks that configure a design or a subsystem instead of
// computing: the Signals block (system clock and reset) and the ALU folding
// block.

#include <string>

#include "mqx_sfunc_common/tblock.h"

// The Signals block: the system clock and reset of the design.
class TSignalsBlock : public TBlock {
public:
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
