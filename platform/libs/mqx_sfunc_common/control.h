#pragma once
// The control object of a design model: a generation-layer model named by
// the control block's path that carries the design's settings, the block
// tree's top, the commands that blocks queue to run before and after the
// model's compilation, and the records of sample delays that scheduling grew.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mqx_common/netlist.h"
#include "mqx_common/options.h"

class CControl;
class TSubSystemBlock;

// A command run once by CControl::ExecutePreCommands (before compilation).
class PreCompileCommand {
public:
  virtual void execute(CControl* control) = 0;
  virtual ~PreCompileCommand();
};

// A command run once by CControl::ExecutePostCommands (after compilation).
class PostCompileCommand {
public:
  virtual void execute(CControl* control) = 0;
  virtual ~PostCompileCommand();
};

namespace mqx::sfunc::detail {
// Holds the control object's options; a base class of CControl placed before
// the model, so that the options are made before and freed after the model
// part that refers to them.
struct OwnedOptions {
  explicit OwnedOptions(CModelOptions* options) : ownedOptions(options) {}
  std::unique_ptr<CModelOptions> ownedOptions;
};
} // namespace mqx::sfunc::detail

class CControl : private mqx::sfunc::detail::OwnedOptions, public CModel {
public:
  // The control property: 1 on every control object, 0 on any other model.
  static const OptionLabel isControl;

  // Takes ownership of the options. The model is named by the path.
  CControl(CModelOptions* options, const char* path, bool generateHardware, bool createTestbenches, int busAddressWidth,
           int busDataWidth, const char* busInterfaceName, bool bigEndian, int registerRamThreshold,
           int dualMemSmallMediumThreshold, int dualMemMediumLargeThreshold, int multiplierLogicDspThreshold,
           bool errorOnChannelMismatch, bool errorOnGpioMismatch, bool importSimulationResults,
           double floatMismatchTolerance, double floatMismatchZeroTolerance);
  // Deletes the commands still queued and the options given to the
  // constructor; the block tree is not the control object's.
  ~CControl() override;
  // The class of the model, which names its help page ("CControl_help.html").
  std::string getModelType() const override { return "CControl"; }

  // The constructor's values from the third on.
  bool m_generateHardware;
  bool m_createTestbenches;
  int m_busAddressWidth;
  int m_busDataWidth;
  std::string m_busInterfaceName;
  bool m_bigEndian;
  int m_registerRamThreshold;
  int m_dualMemSmallMediumThreshold;
  int m_dualMemMediumLargeThreshold;
  int m_multiplierLogicDspThreshold;
  bool m_errorOnChannelMismatch;
  bool m_errorOnGpioMismatch;
  bool m_importSimulationResults;
  double m_floatMismatchTolerance;
  double m_floatMismatchZeroTolerance;

  // Test benches of the bus: starts as createTestbenches.
  bool m_busTestbenches;
  bool m_cycleAccurate = false;
  // The control block's switch of S-function parameter 6: simulation results
  // are written to file.
  bool m_simResultsToFile = false;
  double m_stopTime = 0.0;
  // The model options: the constructor's until the tree gives others.
  CModelOptions* m_modelOptions;
  // The top of the block tree (not owned), null until set.
  TSubSystemBlock* m_topBlock = nullptr;
  // The storage page the Kitcore and buffer blocks initialise their storage on.
  int m_storagePage = 0;

  // The RTL directory; also the model's output directory.
  void setRTLDirectory(const std::string& directory);
  const std::string& getRTLDirectory() const { return m_rtlDirectory; }

  // Multipliers reinterpret their operands (false until set).
  void setReinterpretCastMult(bool on) { m_reinterpretCastMult = on; }
  bool getReinterpretCastMult() const { return m_reinterpretCastMult; }

  // Queues a command (the control object owns it from then on).
  void ExecuteCommandBeforeCompile(PreCompileCommand* command);
  void ExecuteCommandAfterCompile(PostCompileCommand* command);
  // Run every queued command once, first in, first out, commands queued
  // while the run goes on included; each is deleted right after it ran. An
  // exception leaving a command deletes that command, leaves the later ones
  // queued and passes through.
  void ExecutePreCommands();
  void ExecutePostCommands();
  // Commands still queued.
  size_t CountPreCommands() const { return m_preCommands.size(); }
  size_t CountPostCommands() const { return m_postCommands.size(); }

  // Records that the delay of a block grew by an increment: one record per
  // block path, in the order of the first record; a later record of the same
  // path replaces the increment.
  void DelayIncrementedBy(const std::string& blockPath, int increment);
  int CountDelaysIncremented() const { return static_cast<int>(m_delays.size()); }
  // Record index (0 to count - 1; any other index is an internal restriction).
  std::pair<std::string, int> GetDelayIncrement(int index) const;

private:
  std::string m_rtlDirectory;
  bool m_reinterpretCastMult = false;
  std::deque<PreCompileCommand*> m_preCommands;
  std::deque<PostCompileCommand*> m_postCommands;
  std::vector<std::pair<std::string, int>> m_delays;
  std::unordered_map<std::string, size_t> m_delayIndex;
};
