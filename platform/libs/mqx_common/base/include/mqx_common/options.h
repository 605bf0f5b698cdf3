#pragma once
// Options of generated-core models: option labels and CModelOptions.
//
// Every OptionLabel object is a key of its own, compared by identity; its
// constructor gives the value a model reads until the label is set. The
// labels below are those the core generator and the cores set or read; a
// library may declare further labels of its own as static objects.

#include <map>
#include <string>
#include <vector>

namespace device {
class Device;
}

class OptionLabel {
public:
  constexpr explicit OptionLabel(int defaultValue = 0) : m_defaultValue(defaultValue) {}
  OptionLabel(const OptionLabel&) = delete;
  OptionLabel& operator=(const OptionLabel&) = delete;

  int getDefaultValue() const { return m_defaultValue; }

private:
  int m_defaultValue;
};

namespace floatOption {
extern OptionLabel faithfulRes;
extern OptionLabel overrideHardFPRegisters;
extern OptionLabel hardFPAddLatency;
extern OptionLabel hardFPMultLatency;
extern OptionLabel hardFPMultAddLatency;
extern OptionLabel simulateHardFP;
extern OptionLabel enableHardFP;
extern OptionLabel subnormals;
} // namespace floatOption

namespace synthOption {
extern OptionLabel rigorousTesting;
extern OptionLabel forceCombinational;
extern OptionLabel genGlobalEnableInput;
extern OptionLabel globalDontCareOnReset;
extern OptionLabel useDSPForAlignment;
extern OptionLabel subcomponents;
extern OptionLabel verbosity;
} // namespace synthOption

// Model properties (CModel::setPropertyValue).
namespace synthProp {
extern OptionLabel deviceLevel;
}

namespace aluFolding {
extern OptionLabel isTopLevel;
}

// Two further labels live in the classes that read them:
// CSynthSingleEntity::optionSplitOutputPorts (mqx_common/synth.h) and
// CFxPTruncMult::optionNoTruncMult (mqx_common/units.h).

// Languages of generated files.
enum LANGUAGE { LANGUAGE_VHDL = 0, LANGUAGE_VERILOG = 1, LANGUAGE_UNKNOWN = 3 };

// "VHDL" gives LANGUAGE_VHDL, "Verilog" LANGUAGE_VERILOG, any other text
// LANGUAGE_UNKNOWN (names are matched exactly).
LANGUAGE GetLanguageFromName(const std::string& name);

// The options of a generation run, shared by the models built with them; a
// model does not own its options.
class CModelOptions {
public:
  explicit CModelOptions(bool useDefaults = true);

  void setOptionValue(const OptionLabel& label, int value);
  // The value set, else the label's default.
  int getOptionValue(const OptionLabel& label) const;
  bool isOptionSet(const OptionLabel& label) const;

  // The device of the run (not owned), null for none.
  void setDevice(device::Device* device) { m_device = device; }
  device::Device* getDevice() const { return m_device; }

  void setLanguage(LANGUAGE language) { m_language = language; }
  LANGUAGE getLanguage() const { return m_language; }

  void setCreateFlatFileStructure(bool flat) { m_flatFiles = flat; }
  bool getCreateFlatFileStructure() const { return m_flatFiles; }

  bool getUseDefaults() const { return m_useDefaults; }

  // The directory of every model built with these options that has no
  // directory of its own ("." by default).
  void setOutputDirectory(const std::string& directory) { m_outputDirectory = directory; }
  const std::string& getOutputDirectory() const { return m_outputDirectory; }
  // The name of the design (the root subsystem), shown by the report; empty
  // by default.
  void setDesignName(const std::string& name) { m_designName = name; }
  const std::string& getDesignName() const { return m_designName; }
  // The name of the memory-mapped bus interface ("bus" by default).
  void setBusName(const std::string& name) { m_busName = name; }
  const std::string& getBusName() const { return m_busName; }

  double clockFrequencyMHz = 200.0;
  bool testBenchFlag1 = false;
  bool testBenchFlag2 = false;
  bool vsimResultsToFile = false;
  bool stimulusBase2 = false;
  // Error bounds of the outputs, in units in the last place.
  std::vector<float> errors;
  // The memory-mapped bus: address and data widths in bits, byte order.
  int busAddressWidth = 16;
  int busDataWidth = 32;
  bool busBigEndian = false;
  // Test benches are written at any generation level from 1 on, not only
  // at level 4 (the blocks that drive generated models write them).
  bool automaticTestBench = false;
  // Models that keep a log open it when they start.
  bool logToFile = false;
  // Test benches read one word file per interface unit (the simulation
  // bench) instead of the core generator's bit-string files.
  bool unitStimulusFiles = false;

private:
  bool m_useDefaults;
  device::Device* m_device = nullptr;
  LANGUAGE m_language = LANGUAGE_VHDL;
  bool m_flatFiles = false;
  std::string m_outputDirectory = ".";
  std::string m_designName;
  std::string m_busName = "bus";
  std::map<const OptionLabel*, int> m_values;
};
