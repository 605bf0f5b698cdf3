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

// The labels that callers name through the unit classes that read them. Only
// the labels exist here: these scopes hold nothing else in this library yet.
namespace CSynthSingleEntity {
extern OptionLabel optionSplitOutputPorts;
}
namespace CFxPTruncMult {
extern OptionLabel optionNoTruncMult;
}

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

  double clockFrequencyMHz = 200.0;
  bool testBenchFlag1 = false;
  bool testBenchFlag2 = false;
  bool vsimResultsToFile = false;
  bool stimulusBase2 = false;
  // Error bounds of the outputs, in units in the last place.
  std::vector<float> errors;

private:
  bool m_useDefaults;
  device::Device* m_device = nullptr;
  LANGUAGE m_language = LANGUAGE_VHDL;
  bool m_flatFiles = false;
  std::map<const OptionLabel*, int> m_values;
};
