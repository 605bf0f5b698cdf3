// Option labels and the options of a generation run.

#include <gtest/gtest.h>

#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/synth.h"
#include "mqx_common/units.h"

namespace {

// Declared the way a core library declares a label of its own.
OptionLabel testFuseTables(0);
// The nonzero default tells a label's own default apart from a plain zero, which the labels in the
// table below cannot do.
OptionLabel testDefaultSeven(7);

TEST(MqxOptions, LabelsReadTheirDefaultUntilSet) {
  // Every label listed here must default to 0, because the first loop compares them all with 0; a
  // label with another default needs its own check, as testDefaultSeven has.
  const std::vector<const OptionLabel*> labels{
      &floatOption::faithfulRes,        &floatOption::overrideHardFPRegisters, &floatOption::hardFPAddLatency,
      &floatOption::hardFPMultLatency,  &floatOption::hardFPMultAddLatency,    &floatOption::simulateHardFP,
      &floatOption::enableHardFP,       &floatOption::subnormals,              &synthOption::rigorousTesting,
      &synthOption::forceCombinational, &synthOption::genGlobalEnableInput,    &synthOption::globalDontCareOnReset,
      &synthOption::useDSPForAlignment, &synthOption::subcomponents,           &synthOption::verbosity,
      &CSynthSingleEntity::optionSplitOutputPorts, &CFxPTruncMult::optionNoTruncMult, &aluFolding::isTopLevel,
      &testFuseTables};
  CModelOptions options(true);
  CModel model(&options, "m");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(options.getOptionValue(*labels[i]), 0);
    EXPECT_EQ(model.getOptionValue(*labels[i]), 0);
    // Checked after the reads above, so reading a default must not mark the option as set.
    EXPECT_FALSE(options.isOptionSet(*labels[i]));
  }
  // Each label is a key of its own.
  for (std::size_t i = 0; i < labels.size(); ++i) options.setOptionValue(*labels[i], static_cast<int>(i) + 10);
  // Reading starts only after every label is written. The 19 labels hold 10 to 28, so two labels
  // sharing a key would leave the earlier one with the later one's value. The model was built
  // before the writes and must still see them.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(model.getOptionValue(*labels[i]), static_cast<int>(i) + 10);
    EXPECT_TRUE(options.isOptionSet(*labels[i]));
  }
  EXPECT_EQ(options.getOptionValue(testDefaultSeven), 7);
  // An explicit 0 has to win over the default 7, so a stored zero must not count as unset.
  options.setOptionValue(testDefaultSeven, 0);
  EXPECT_EQ(options.getOptionValue(testDefaultSeven), 0);
  // Properties live on the model.
  EXPECT_EQ(model.getPropertyValue(synthProp::deviceLevel), 0);
  model.setPropertyValue(synthProp::deviceLevel, 3);
  EXPECT_EQ(model.getPropertyValue(synthProp::deviceLevel), 3);
  // A second model on the same options must not see the 3 set on the first.
  CModel other(&options, "n");
  EXPECT_EQ(other.getPropertyValue(synthProp::deviceLevel), 0);
}

TEST(MqxOptions, FieldsAndLanguages) {
  CModelOptions options(true);
  EXPECT_TRUE(options.getUseDefaults());
  EXPECT_EQ(options.clockFrequencyMHz, 200.0);
  EXPECT_FALSE(options.testBenchFlag1 || options.testBenchFlag2 || options.vsimResultsToFile || options.stimulusBase2);
  EXPECT_TRUE(options.errors.empty());
  EXPECT_EQ(options.getDevice(), nullptr);
  EXPECT_EQ(options.getLanguage(), LANGUAGE_VHDL);
  options.setLanguage(LANGUAGE_VERILOG);
  options.setCreateFlatFileStructure(true);
  EXPECT_EQ(options.getLanguage(), LANGUAGE_VERILOG);
  EXPECT_TRUE(options.getCreateFlatFileStructure());
  // Names match exactly: "vhdl" fails on case and "VHDL " on its trailing space.
  const std::vector<std::pair<std::string, LANGUAGE>> names{
      {"VHDL", LANGUAGE_VHDL}, {"Verilog", LANGUAGE_VERILOG}, {"vhdl", LANGUAGE_UNKNOWN},
      {"", LANGUAGE_UNKNOWN},  {"SystemC", LANGUAGE_UNKNOWN}, {"VHDL ", LANGUAGE_UNKNOWN}};
  for (const auto& [name, language] : names) EXPECT_EQ(GetLanguageFromName(name), language) << name;
  // Pins the number itself, so renumbering the enumerators fails here even while the comparisons
  // by name still pass.
  EXPECT_EQ(static_cast<int>(GetLanguageFromName("nothing")), 3);
}

} // namespace
