// Option labels and the options of a generation run.

#include "mqx_common/options.h"

namespace floatOption {
// Defines the option labels as global objects, and the store that maps them to integer values for
// a run. The address of a label is its key, so a copy of a label counts as another option.
OptionLabel faithfulRes;
OptionLabel overrideHardFPRegisters;
OptionLabel hardFPAddLatency;
OptionLabel hardFPMultLatency;
OptionLabel hardFPMultAddLatency;
OptionLabel simulateHardFP;
OptionLabel enableHardFP;
OptionLabel subnormals;
} // namespace floatOption

namespace synthOption {
OptionLabel rigorousTesting;
OptionLabel forceCombinational;
OptionLabel genGlobalEnableInput;
OptionLabel globalDontCareOnReset;
OptionLabel useDSPForAlignment;
OptionLabel subcomponents;
OptionLabel verbosity;
} // namespace synthOption

namespace synthProp {
OptionLabel deviceLevel;
}

namespace aluFolding {
OptionLabel isTopLevel;
}

// The match is exact, so "vhdl" gives LANGUAGE_UNKNOWN.
LANGUAGE GetLanguageFromName(const std::string& name) {
  if (name == "VHDL") return LANGUAGE_VHDL;
  if (name == "Verilog") return LANGUAGE_VERILOG;
  return LANGUAGE_UNKNOWN;
}

CModelOptions::CModelOptions(bool useDefaults) : m_useDefaults(useDefaults) {}

void CModelOptions::setOptionValue(const OptionLabel& label, int value) { m_values[&label] = value; }

int CModelOptions::getOptionValue(const OptionLabel& label) const {
  // Uses find rather than operator[], so reading an unset option returns the label's default
  // without making isOptionSet true.
  auto it = m_values.find(&label);
  return it == m_values.end() ? label.getDefaultValue() : it->second;
}

bool CModelOptions::isOptionSet(const OptionLabel& label) const { return m_values.count(&label) != 0; }
