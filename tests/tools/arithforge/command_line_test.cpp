// The command line of the classic flow, read in-process: the start of a
// run, every option with its message and effects, the device of the run,
// missing values, numbers, names and unknown words.

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "classic_flow_test_support.h"
#include "../../device/device_test_access.h"
#include "device/device.h"
#include "mqx_common/units.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/printable_text.h"

namespace {

using arithforge_flow_test::afterStart;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::startLines;

// Feeds command lines to a ClassicRun in-process and checks three results of each: the stop
// status, the printed text and the settings the run holds afterwards. An accepted line leaves the
// status empty and prints the start lines followed by the messages of its options; a refused one
// gives -1 and its text comes without the start lines. The tests end at the reading step and do
// not call generate(), so they look at settings and at models that were not made. Some options
// write the process-wide feature map, which is why the fixture has to put those settings back
// after a test.
class ArithforgeCommandLine : public arithforge_flow_test::ClassicFlowTest {};

// The clock a device was given through its system settings (no public
// reader exists).
double deviceClock(device::Device* d) { return device::DeviceTestAccess::data(*d).m_clockFrequency; }

// Labels a failing row through SCOPED_TRACE. The blank is added once the text has content, so
// {"-label", "-bogus"} gives "-label -bogus", while an empty first argument leaves no mark in the
// label.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Pins the state before any argument is read. Other tests lean on these defaults: a refused option
// is shown to have done nothing by finding the default still in place, so a changed default here
// also changes what those checks mean.
TEST_F(ArithforgeCommandLine, StartOfARun) {
  const ReadRun r = readLine({});
  // An empty stop means that the line was accepted and the run may go on. A command line without
  // arguments is therefore no refusal at this stage, although it names no operator.
  EXPECT_FALSE(r.stop.has_value());
  // The usage text stands between the argument count and the last line.
  EXPECT_EQ(r.printed.rfind("starting execution ... \nbuild model options ... \nargc=1\n -- Command-line HDL", 0), 0u);
  EXPECT_NE(r.printed.find(" -- version 2.03.11 -- \n"), std::string::npos);
  // The 20 characters are "Generation context:" with its 19 and the line end. Comparing the tail
  // pins that nothing follows this line when there are no arguments.
  EXPECT_EQ(r.printed.substr(r.printed.size() - 20), "Generation context:\n");

  // The const of the ReadRun does not reach through its unique_ptr, so the run can be bound as a
  // mutable reference. It stays owned by r and must not be used after r goes.
  ClassicRun& run = *r.run;
  EXPECT_TRUE(run.testing.faithful);
  EXPECT_EQ(run.testing.testCount, 0);
  EXPECT_TRUE(run.testing.errors.empty());
  EXPECT_EQ(run.settings.targetFamily, "Helvane V");
  EXPECT_FALSE(run.settings.speedGrade.has_value());
  // The frequency setting starts at 50 while the clock of the options and of the provisional
  // device, checked below, is 400. The two stay apart until an operator name selects the real
  // device, which then takes the setting.
  EXPECT_EQ(run.settings.frequencyMHz, 50);
  // The value -1 lies outside the 0 to 4096 that -constrainLatency accepts, so it cannot be
  // mistaken for a latency given by the user.
  EXPECT_EQ(run.settings.constrainLatency, -1);
  EXPECT_EQ(run.settings.hdlLanguage, LANGUAGE_VHDL);
  EXPECT_TRUE(run.settings.generateFiles);
  EXPECT_FALSE(run.settings.printMachineReadable);
  EXPECT_FALSE(run.settings.generateFabrixProject);
  EXPECT_EQ(run.settings.wrapperType, WRAPPER_NONE);
  EXPECT_EQ(run.settings.unitModelName, "topModel");
  EXPECT_EQ(run.settings.testBenchModelName, "topModelTest");
  // Without -testbench this count is -1, whereas testing.testCount starts at 0. The option writes
  // the same number to both, so -1 still tells "not given" apart from a given count.
  EXPECT_EQ(run.settings.testBenchCount, -1);
  EXPECT_EQ(run.settings.methodText, "default");
  EXPECT_EQ(run.settings.componentKind, 0);
  EXPECT_EQ(run.settings.exponentWidth, -1);
  EXPECT_EQ(run.settings.fractionWidth, -1);
  EXPECT_TRUE(run.settings.operatorName.empty());

  CModelOptions& options = run.options();
  EXPECT_EQ(options.getOptionValue(floatOption::faithfulRes), 1);
  EXPECT_EQ(options.getOptionValue(synthOption::rigorousTesting), 1);
  EXPECT_EQ(options.clockFrequencyMHz, 400.0);
  EXPECT_TRUE(options.testBenchFlag2);
  EXPECT_FALSE(options.testBenchFlag1);
  EXPECT_TRUE(options.stimulusBase2);
  // The flat file structure is the default; -testbench and -vsimToFile each turn it off, as their
  // rows in the option table check.
  EXPECT_TRUE(options.getCreateFlatFileStructure());
  EXPECT_TRUE(options.errors.empty());
  // The provisional device.
  ASSERT_NE(run.device, nullptr);
  // The run and its options must point to the same device object, not to two equal ones. Otherwise
  // a clock set on one would not be seen through the other.
  EXPECT_EQ(options.getDevice(), run.device);
  EXPECT_EQ(run.device->GetFamilyText(), "Helvane V");
  EXPECT_EQ(run.device->GetSubFamilyText(), "Helvane V GX");
  EXPECT_EQ(deviceClock(run.device), 400.0);
  EXPECT_EQ(run.unitModel, nullptr);
}

// One row per option of the command line: its message (after the start
// lines, which an accepted command line holds with it; a refusal is its
// one line alone), whether the run goes on, and its effects.
struct OptionCase {
  std::vector<std::string> args;
  std::string message;
  // Called for refused rows as well, so a row can show that the refused value was not stored, as
  // "-roundType 4" leaves roundType at 0.
  std::function<void(ClassicRun&)> check;
  // Empty stands for an accepted line and lets most rows leave it out. A refused row gives -1,
  // which also switches the expected text from start lines plus message to the message alone.
  std::optional<int> stop = std::nullopt;
};

// Walks one table in which each row gets a ClassicRun of its own, so options do not leak from row
// to row through the run. Rows with several options test what their order does, such as a later
// option overriding an earlier one.
TEST_F(ArithforgeCommandLine, EveryOption) {
  // Shared because -faithfulRounding, -error and -errors print the same line. It comes once per
  // option and not once per bound: "-error 3 -error 2" prints it twice, "-errors 2 1 0.5" once.
  const std::string faithfulLine = "    Faithful rounding constraint detected \n";
  const std::vector<OptionCase> cases = {
      {{"-target", "Helvane 10"}, "",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.targetFamily, "Helvane 10");
         // No operator yet: the device is still the provisional one.
         EXPECT_EQ(r.device->GetFamilyText(), "Helvane V");
       }},
      {{"-speedgrade", "2"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.speedGrade.value_or(""), "2"); }},
      {{"-frequency", "300"}, "    Frequency 300MHz \n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.frequencyMHz, 300);
         // Without an operator the new frequency reaches the settings alone. The clock of the
         // options and of the device keeps the provisional 400 until a device is selected.
         EXPECT_EQ(r.options().clockFrequencyMHz, 400.0);
         EXPECT_EQ(deviceClock(r.device), 400.0);
       }},
      {{"-pipelining", "0"}, "    Combinatorial design (debugging) \n",
       [](ClassicRun& r) {
         // Values 0 and 3 of -pipelining both select scheduler method 0. What tells them apart is
         // forceCombinational, set by 0 and left unset by 3, so both checks are needed in each of
         // these rows.
         EXPECT_EQ(::util::GetFeatureInteger("SchedulerMethod"), 0);
         EXPECT_EQ(r.options().getOptionValue(synthOption::forceCombinational), 1);
       }},
      {{"-pipelining", "1"}, "    Subcycle pipelining DAG-based enabled! \n",
       [](ClassicRun& r) {
         EXPECT_EQ(::util::GetFeatureInteger("SchedulerMethod"), 1);
         EXPECT_FALSE(r.options().isOptionSet(synthOption::forceCombinational));
       }},
      {{"-pipelining", "2"}, "    Subcycle pipelining DAG-based enabled gen2! \n",
       [](ClassicRun&) { EXPECT_EQ(::util::GetFeatureInteger("SchedulerMethod"), 2); }},
      {{"-pipelining", "3"}, "    Large granularity pipelining enabled (old way)! \n",
       [](ClassicRun& r) {
         EXPECT_EQ(::util::GetFeatureInteger("SchedulerMethod"), 0);
         EXPECT_FALSE(r.options().isOptionSet(synthOption::forceCombinational));
       }},
      {{"-pipelining", "4"}, "    Combined min-area delay balancing + subcycle pipelining [Leiserson and Saxe 1991] \n",
       [](ClassicRun&) { EXPECT_EQ(::util::GetFeatureInteger("SchedulerMethod"), 3); }},
      {{"-constrainLatency", "7"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.constrainLatency, 7); }},
      {{"-forceRegisters", "5"}, "",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::overrideHardFPRegisters), 5); }},
      {{"-evaluateAccuracy", "in.stm", "out.stm.sim"}, "",
       [](ClassicRun& r) {
         EXPECT_TRUE(r.settings.evaluateAccuracy);
         EXPECT_EQ(r.settings.stimuliFileName, "in.stm");
         EXPECT_EQ(r.settings.responsesFileName, "out.stm.sim");
       }},
      {{"-name", "adder"}, "    The new component name is adder\n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.unitModelName, "adder");
         // The test bench name is derived from the model name by appending "Test", so "adder"
         // gives "adderTest". Both must change together, as the defaults topModel and topModelTest
         // do.
         EXPECT_EQ(r.settings.testBenchModelName, "adderTest");
       }},
      {{"-enable"}, "",
       [](ClassicRun& r) {
         EXPECT_EQ(r.options().getOptionValue(synthOption::genGlobalEnableInput), 1);
         // The enable is kept twice, as a synthesis option for the core and as a testing option
         // for the vectors. Setting one alone would leave the unit and its stimuli disagreeing
         // about the enable input.
         EXPECT_TRUE(r.testing.enable);
       }},
      {{"-dontCareOnReset"}, "",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(synthOption::globalDontCareOnReset), 1); }},
      {{"-splitOutputPorts"}, "",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(CSynthSingleEntity::optionSplitOutputPorts), 1); }},
      {{"-useDSPForAlignment"}, "",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(synthOption::useDSPForAlignment), 1); }},
      {{"-noFileGenerate"}, "", [](ClassicRun& r) { EXPECT_FALSE(r.settings.generateFiles); }},
      {{"-printMachineReadable"}, "", [](ClassicRun& r) { EXPECT_TRUE(r.settings.printMachineReadable); }},
      {{"-wrapper"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.wrapperType, WRAPPER_BOTH); }},
      {{"-wrapperIn"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.wrapperType, WRAPPER_INPUTS); }},
      {{"-wrapperOut"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.wrapperType, WRAPPER_OUTPUTS); }},
      {{"-debug"}, "    Debug pipelining enabled! \n",
       [](ClassicRun&) {
         // The four settings of -debug live in the feature map and not in the run, so a new
         // ClassicRun does not clear them. The guard made in the loop below removes them before
         // the next row.
         EXPECT_TRUE(::util::GetFeatureBoolean("DebugMessages"));
         EXPECT_EQ(::util::GetFeatureString("DebugMessagesFile"), "log.txt");
         EXPECT_TRUE(::util::GetFeatureBoolean("DumpDotty"));
         EXPECT_TRUE(::util::GetFeatureBoolean("DottyShortFormat"));
       }},
      // The label's value is consumed, whatever it looks like.
      {{"-label", "-bogus"}, "", [](ClassicRun& r) { EXPECT_TRUE(r.settings.operatorName.empty()); }},
      {{"-intStimuli"}, "", [](ClassicRun& r) { EXPECT_FALSE(r.options().stimulusBase2); }},
      {{"-intStimuli", "-base2stimuli"}, "", [](ClassicRun& r) { EXPECT_TRUE(r.options().stimulusBase2); }},
      {{"-correctRounding"}, "    Correct rounding constraint detected \n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.options().getOptionValue(floatOption::faithfulRes), 0);
         // The rounding choice is held both in the core's option and in the testing options. The
         // two have to flip together, or the vectors would be judged by another rounding than the
         // core was asked for.
         EXPECT_FALSE(r.testing.faithful);
       }},
      {{"-subcomponents"}, "    Subcomponents will be used for basic operations.\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(synthOption::subcomponents), 1); }},
      {{"-faithfulRounding"}, faithfulLine,
       [](ClassicRun& r) {
         EXPECT_EQ(r.options().getOptionValue(floatOption::faithfulRes), 1);
         EXPECT_TRUE(r.testing.faithful);
       }},
      // A bound of 0.5 or from 1, fractions too, as -errors and the
      // design-kit flow read it; the core as with -faithfulRounding.
      {{"-error", "0.5"}, faithfulLine,
       [](ClassicRun& r) {
         // Whole vectors of float can be compared exactly here because bounds such as 0.5, 1 and
         // 2.5 have exact binary forms. A bound like 0.1 would need its expected value written as
         // a float too.
         EXPECT_EQ(r.testing.errors, std::vector<float>{0.5f});
         EXPECT_TRUE(r.testing.faithful);
       }},
      {{"-error", "2.5"}, faithfulLine,
       [](ClassicRun& r) { EXPECT_EQ(r.testing.errors, std::vector<float>{2.5f}); }},
      {{"-correctRounding", "-error", "1"}, "    Correct rounding constraint detected \n" + faithfulLine,
       [](ClassicRun& r) {
         EXPECT_EQ(r.testing.errors, std::vector<float>{1.0f});
         // Bounds given by -error go to the testing options and leave the list of the model
         // options empty, whereas -errors fills both lists. The row also shows the later -error
         // overriding -correctRounding.
         EXPECT_TRUE(r.options().errors.empty());
         EXPECT_TRUE(r.testing.faithful);
         EXPECT_EQ(r.options().getOptionValue(floatOption::faithfulRes), 1);
       }},
      {{"-error", "3", "-error", "2"}, faithfulLine + faithfulLine,
       [](ClassicRun& r) { EXPECT_EQ(r.testing.errors, (std::vector<float>{3.0f, 2.0f})); }},
      {{"-errors", "2", "1", "0.5"}, faithfulLine,
       [](ClassicRun& r) {
         // The first value is the count and not a bound: in "-errors 2 1 0.5" the 2 asks for two
         // bounds, and 1 and 0.5 are stored in the order given.
         EXPECT_EQ(r.testing.errors, (std::vector<float>{1.0f, 0.5f}));
         EXPECT_EQ(r.options().errors, (std::vector<float>{1.0f, 0.5f}));
       }},
      // A count of no bound asks for nothing: refused.
      {{"-correctRounding", "-errors", "0"}, "    Option '-errors' needs a count of 1 or more bounds, got 0\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.errors.empty()); }, -1},
      {{"-errors", "-2"}, "    Option '-errors' needs a count of 1 or more bounds, got -2\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.options().errors.empty()); }, -1},
      {{"-roundType", "3"}, "    Explicit rounding mode detected 3\n",
       [](ClassicRun& r) { EXPECT_EQ(r.testing.roundType, 3); }},
      {{"-roundType", "4"}, "Rounding mode is an option in the range 0-3",
       [](ClassicRun& r) { EXPECT_EQ(r.testing.roundType, 0); }, -1},
      {{"-roundType", "-1"}, "Rounding mode is an option in the range 0-3", [](ClassicRun&) {}, -1},
      {{"-hardFPAddLatency", "4"}, "    Hard FP Adder/Subtracter Latency set to 4 cycles\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::hardFPAddLatency), 4); }},
      {{"-hardFPMultLatency", "5"}, "    Hard FP Multiplier Latency set to 5 cycles\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::hardFPMultLatency), 5); }},
      {{"-hardFPMultAddLatency", "0"}, "    Hard FP MultAdd Latency set to 0 cycles\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::hardFPMultAddLatency), 0); }},
      {{"-hardFPMultLatency", "-1"},
       "    Option '-hardFPMultLatency' needs a latency in cycles from 0 to 4096, got -1\n",
       [](ClassicRun& r) { EXPECT_FALSE(r.options().isOptionSet(floatOption::hardFPMultLatency)); }, -1},
      {{"-testbench", "100"}, "    Generating test-bench with 100 test-cases\n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.testBenchCount, 100);
         EXPECT_EQ(r.testing.testCount, 100);
         // Asking for a test bench also switches off the flat file structure, a side effect the
         // message does not mention.
         EXPECT_FALSE(r.options().getCreateFlatFileStructure());
       }},
      {{"-vsimToFile"}, "    Will generate the code for vsim to output the results to file\n",
       [](ClassicRun& r) {
         EXPECT_TRUE(r.options().vsimResultsToFile);
         EXPECT_FALSE(r.options().testBenchFlag2);
         EXPECT_FALSE(r.options().testBenchFlag1);
         EXPECT_FALSE(r.options().getCreateFlatFileStructure());
       }},
      {{"-simulateHardFP"}, "    HardFP Simulation (not good for performance) is enabled \n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::simulateHardFP), 1); }},
      {{"-enableHardFP", "1"}, "    HardFP is enabled enabling set to true \n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(floatOption::enableHardFP), 1); }},
      {{"-enableHardFP", "0"}, "    HardFP is enabled enabling set to false \n",
       [](ClassicRun& r) {
         // An explicit 0 must stay distinguishable from an option that was never given, so the row
         // checks that the option is set as well as that its value is 0.
         EXPECT_TRUE(r.options().isOptionSet(floatOption::enableHardFP));
         EXPECT_EQ(r.options().getOptionValue(floatOption::enableHardFP), 0);
       }},
      {{"-fuseCoefTables"}, "    -fuseCoefTables changes no core: no core of this generator stitches its coefficient tables\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(DMFxPTableGenerator::optionFuseCoefTables), 1); }},
      {{"-expRange", "-3", "4"}, "        Exponent range eMin=-3 eMax=4\n",
       [](ClassicRun& r) {
         // A value that begins with '-' is still taken as the option's value and not as the next
         // option, which is what makes negative exponents possible.
         EXPECT_EQ(r.testing.expMin, -3);
         EXPECT_EQ(r.testing.expMax, 4);
       }},
      {{"-valRangeB", "101", "1111"}, "",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.valMinText, "101");
         EXPECT_EQ(r.settings.valMaxText, "1111");
         // The bounds are read in base 2, so 101 becomes 5 and 1111 becomes 15. The settings keep
         // the text as typed beside the parsed integers.
         EXPECT_EQ(mpz_get_si(r.testing.valMin.get()), 5);
         EXPECT_EQ(mpz_get_si(r.testing.valMax.get()), 15);
       }},
      {{"-valRange", "10", "20"}, "",
       [](ClassicRun& r) {
         EXPECT_EQ(r.settings.valMinText, "10");
         EXPECT_EQ(mpz_get_si(r.testing.valMin.get()), 10);
         EXPECT_EQ(mpz_get_si(r.testing.valMax.get()), 20);
       }},
      {{"-injectTestVector", "2", "1.5", "-0.1"}, "",
       [](ClassicRun& r) {
         // Guards the indexing below. Inside a lambda a failed ASSERT returns from the lambda
         // alone, so the loop still goes on to the remaining rows.
         ASSERT_EQ(r.testing.injectedValues.size(), 2u);
         EXPECT_TRUE(r.testing.injectTestVector);
         EXPECT_EQ(mpfr_get_prec(r.testing.injectedValues[0]), 100);
         // 1.5 is exact in binary and would pass even if the text went through a double on its
         // way. The second value, -0.1, is the one that can show such a loss.
         EXPECT_EQ(mpfr_get_d(r.testing.injectedValues[0], MPFR_RNDN), 1.5);
         // -0.1 rounded to nearest at 100 bits: closer than a double.
         arithforge_test::Number tenth(100);
         mpfr_set_str(tenth, "-0.1", 10, MPFR_RNDN);
         EXPECT_EQ(mpfr_cmp(r.testing.injectedValues[1], tenth), 0);
         // Must differ from the double -0.1: 0.1 has no finite binary form, so a value first read
         // as a double and then widened to 100 bits would compare equal here.
         EXPECT_NE(mpfr_cmp_d(r.testing.injectedValues[1], -0.1), 0);
       }},
      {{"-genNaN", "0"}, "        Generate NaNs is =0\n", [](ClassicRun& r) { EXPECT_FALSE(r.testing.genNaN); }},
      {{"-genNaN", "0", "-genNaN", "1"}, "        Generate NaNs is =0\n        Generate NaNs is =1\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.genNaN); }},
      {{"-genInf", "0"}, "        Generate Infs is =0\n", [](ClassicRun& r) { EXPECT_FALSE(r.testing.genInf); }},
      {{"-subnormals", "1"}, "        Generate Subnormals is =1\n",
       [](ClassicRun& r) {
         EXPECT_TRUE(r.testing.subnormals);
         EXPECT_EQ(r.options().getOptionValue(floatOption::subnormals), 1);
       }},
      {{"-subnormals", "0"}, "        Generate Subnormals is =0\n",
       [](ClassicRun& r) {
         EXPECT_FALSE(r.testing.subnormals);
         EXPECT_TRUE(r.options().isOptionSet(floatOption::subnormals));
         EXPECT_EQ(r.options().getOptionValue(floatOption::subnormals), 0);
       }},
      {{"-positiveStimuli"}, "        Positive stimuli detected\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.positiveStimuli); }},
      {{"-negativeStimuli"}, "        Negative stimuli detected\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.negativeStimuli); }},
      {{"-specialCaseTests"},
       "        Will generate test vectors of the special values of floating-point inputs and every value of "
       "fixed-point inputs\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.specialCaseTests); }},
      {{"-cancellationTests"}, "        Will generate test vectors produce cancellations \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.cancellationTests); }},
      {{"-nearInfinityTests"},
       "        Will generate test vectors which test the regions around largest FP, +infinity \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.nearInfinityTests); }},
      {{"-nearZeroTests"}, "        Will generate test vectors which test the regions around smallest FP, -infinity \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.nearZeroTests); }},
      {{"-handTesting"}, "        Will generate test vectors hand selected \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.handTesting); }},
      {{"-randomTests"}, "        Will generate random test vectors \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.randomTests); }},
      {{"-exhaustiveTests"}, "        Will generate exhaustive test vectors \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.exhaustiveTests); }},
      {{"-piTesting", "3", "16"},
       "        Will generate test vectors around 3 multiples of pi/2, with each interval size 16, centered\n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.testing.piTestCount, 3);
         EXPECT_EQ(r.testing.piTestWidth, 16);
       }},
      {{"-noChanValid"}, "        Will not generate valid and channel signals \n",
       [](ClassicRun& r) { EXPECT_TRUE(r.testing.noChanValid); }},
      {{"-qnan"}, "        Will generate quiet NaN signals \n", [](ClassicRun& r) { EXPECT_TRUE(r.testing.qnan); }},
      {{"-noTruncMult"}, "        Will disable truncated multipliers\n",
       [](ClassicRun& r) { EXPECT_EQ(r.options().getOptionValue(CFxPTruncMult::optionNoTruncMult), 1); }},
      // "-allTests" takes the test count of its moment, and clears the
      // exponent range and the sign options.
      {{"-testbench", "100", "-expRange", "2", "3", "-positiveStimuli", "-allTests"},
       "    Generating test-bench with 100 test-cases\n        Exponent range eMin=2 eMax=3\n"
       "        Positive stimuli detected\n        Will generate all possible test vectors \n",
       [](ClassicRun& r) {
         const TestingOptions& t = r.testing;
         EXPECT_TRUE(t.cancellationTests && t.nearInfinityTests && t.nearZeroTests && t.handTesting && t.randomTests);
         EXPECT_FALSE(t.exhaustiveTests || t.specialCaseTests);
         // A minimum above the maximum, 1 and -1, stands for no range, which
         // exponentRangeInForce() then reports as false. The 2 and 3 given earlier on the line are
         // gone, though their message was still printed.
         EXPECT_EQ(t.expMin, 1);
         EXPECT_EQ(t.expMax, -1);
         EXPECT_FALSE(t.exponentRangeInForce());
         EXPECT_FALSE(t.positiveStimuli || t.negativeStimuli);
         // Copied from the 100 of the -testbench that came before. In the reversed order of the
         // next row the copy is taken while the count is still 0, and the later -testbench does
         // not update it.
         EXPECT_EQ(t.piTestCount, 100);
       }},
      {{"-allTests", "-testbench", "100"},
       "        Will generate all possible test vectors \n    Generating test-bench with 100 test-cases\n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.testing.piTestCount, 0);
         EXPECT_EQ(r.testing.testCount, 100);
       }},
      {{"-testOutputType", "1"}, "        Will generate the corresponding output test type\n",
       [](ClassicRun& r) { EXPECT_EQ(r.testing.testOutputType, 1); }},
      {{"-testOutputType", "2"}, "        Will generate the corresponding output test type\n",
       [](ClassicRun& r) { EXPECT_EQ(r.testing.testOutputType, 2); }},
      {{"-testOutputType", "2", "-testOutputType", "0"},
       "        Will generate the corresponding output test type\n"
       "        Will generate the corresponding output test type\n",
       [](ClassicRun& r) { EXPECT_EQ(r.testing.testOutputType, 0); }},
      // A test through the execution model is not built: refused.
      {{"-useExecuteModel"},
       "    Option '-useExecuteModel' is refused, with or without -testbench: the test vectors are made from the "
       "unit's bit-accurate model; a test through the execution model is not built\n",
       [](ClassicRun& r) { EXPECT_FALSE(r.testing.useExecuteModel); }, -1},
      {{"-lang", "Verilog"}, "", [](ClassicRun& r) { EXPECT_EQ(r.settings.hdlLanguage, LANGUAGE_VERILOG); }},
      {{"-lang", "Verilog", "-lang", "VHDL"}, "",
       [](ClassicRun& r) { EXPECT_EQ(r.settings.hdlLanguage, LANGUAGE_VHDL); }},
      {{"-generateFabrixProject"}, "        Will generate a Fabrix project\n",
       [](ClassicRun& r) { EXPECT_TRUE(r.settings.generateFabrixProject); }},
      {{"-verbose", "2"}, "        Verbosity set to 2\n",
       [](ClassicRun& r) {
         EXPECT_EQ(r.options().getOptionValue(synthOption::verbosity), 2);
         EXPECT_EQ(r.testing.verbosity, 2);
       }},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    // Each row starts from the feature settings of the test.
    const arithforge_flow_test::FeatureSettingsGuard features;
    // Declared after the guard and so destroyed before it. The feature settings written by this
    // row are therefore still in place when its check reads them.
    const ReadRun r = readLine(c.args);
    EXPECT_EQ(r.stop, c.stop);
    // The argument count passed here leaves out the program name, which startLines adds:
    // {"-speedgrade", "2"} has two arguments and prints argc=3.
    EXPECT_EQ(r.printed, c.stop ? c.message : startLines(c.args.size()) + c.message);
    c.check(*r.run);
  }
}

// The first operator name selects the device of "-target", "-speedgrade"
// and "-frequency" as they stand then; later ones change nothing.
TEST_F(ArithforgeCommandLine, DeviceOfTheRun) {
  // Each of the three device options stands once before FPAdd and once after it with another
  // value. Any of the later values showing up in the device would mean that it was selected too
  // late or selected again.
  const ReadRun r = readLine({"-target", "Helvane 10", "-speedgrade", "3", "-frequency", "300", "FPAdd", "8", "23",
                              "-frequency", "100", "-target", "Helvane IV", "-speedgrade", "2"});
  ASSERT_FALSE(r.stop.has_value()) << r.printed;
  // The second -frequency still prints its message and, as the next checks show, still changes the
  // setting; it is the device that no longer follows. The -target and -speedgrade options print
  // nothing of their own, and the deployment line appears once.
  EXPECT_EQ(afterStart(r.printed),
            "    Frequency 300MHz \n    Deployment FPGA Helvane 10 \n    Frequency 100MHz \n");
  ClassicRun& run = *r.run;
  EXPECT_EQ(run.settings.frequencyMHz, 100);
  EXPECT_EQ(run.settings.targetFamily, "Helvane IV");
  EXPECT_EQ(run.options().getDevice(), run.device);
  EXPECT_EQ(run.device->GetFamilyText(), "Helvane 10");
  EXPECT_EQ(run.device->GetSpeedGrade(), "3");
  // 300 was the setting when FPAdd was read. The setting now says 100, so code that needs the
  // clock of the run has to ask the device or the options and not the settings.
  EXPECT_EQ(deviceClock(run.device), 300.0);
  EXPECT_EQ(run.options().clockFrequencyMHz, 300.0);

  // Without options: the default family at 50 MHz, speed grade "fast".
  const ReadRun plain = readLine({"FPAdd", "8", "23"});
  EXPECT_EQ(afterStart(plain.printed), "    Deployment FPGA Helvane V \n");
  EXPECT_EQ(plain.run->device->GetFamilyText(), "Helvane V");
  // The expected grade is asked of the factory with "fast" instead of being written out, so the
  // test does not depend on which grade text the family reports for that name.
  EXPECT_EQ(plain.run->device->GetSpeedGrade(),
            device::deviceFactory.GetDevice("Helvane V", "", "fast", "Auto")->GetSpeedGrade());
  EXPECT_EQ(deviceClock(plain.run->device), 50.0);
  EXPECT_EQ(plain.run->options().clockFrequencyMHz, 50.0);

  // A family the device descriptions do not know is refused.
  const ReadRun unknown = readLine({"-target", "Nowhere", "FPAdd", "8", "23"});
  EXPECT_EQ(unknown.stop, -1);
  // rfind from position 0 tests for a prefix without searching the rest. The families after the
  // first are left open, so further device descriptions do not break the check.
  EXPECT_EQ(unknown.printed.rfind("    The target family 'Nowhere' is not in the device descriptions: give "
                                             "-target with one of Helvane IV (speed grades 2, 3, 4), ",
                                             0),
            0u)
      << unknown.printed;
  EXPECT_EQ(unknown.run->unitModel, nullptr);
}

// Options and operators whose values run past the end of the command line
// name themselves and the missing count; nothing is built.
TEST_F(ArithforgeCommandLine, MissingValues) {
  // For options with a count the missing number depends on what was read: "-errors" alone lacks
  // just the count, while "-errors 3 1" has its count and one bound and lacks 2. For operators it
  // is the arguments still due: FPAddExpert takes five, and three are given.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-frequency"}, "    Option '-frequency' lacks 1 value(s) at the end of the command line\n"},
      {{"-expRange", "1"}, "    Option '-expRange' lacks 1 value(s) at the end of the command line\n"},
      {{"-evaluateAccuracy"}, "    Option '-evaluateAccuracy' lacks 2 value(s) at the end of the command line\n"},
      {{"-errors"}, "    Option '-errors' lacks 1 value(s) at the end of the command line\n"},
      {{"-errors", "3", "1"}, "    Option '-errors' lacks 2 value(s) at the end of the command line\n"},
      {{"-injectTestVector", "2", "1"}, "    Option '-injectTestVector' lacks 1 value(s) at the end of the command line\n"},
      {{"FPAdd"}, "    Operator 'FPAdd' lacks 2 value(s) at the end of the command line\n"},
      {{"FPAddExpert", "8", "23", "1"}, "    Operator 'FPAddExpert' lacks 2 value(s) at the end of the command line\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(joined(args));
    const ReadRun r = readLine(args);
    EXPECT_EQ(r.stop, -1);
    // The refusal alone.
    EXPECT_EQ(r.printed, message);
    EXPECT_EQ(r.run->unitModel, nullptr);
    EXPECT_EQ(r.run->testBenchModel, nullptr);
  }
}

// Whole numbers are read as atoi reads them; a value beyond 32 bits and a
// text that is not a whole number are refused, naming the option or
// operator and the text (an operator's argument with its range).
TEST_F(ArithforgeCommandLine, NumbersAndTheirLimits) {
  // The accepted forms include a blank on either side, a plus sign and both ends of the 32-bit
  // range, which must not be refused by an off-by-one in the limit check.
  const std::vector<std::pair<std::string, int>> readings = {
      {" 7", 7}, {"+8", 8}, {"7 ", 7}, {"-0", 0}, {"-2147483648", INT_MIN}, {"2147483647", INT_MAX}};
  for (const auto& [text, value] : readings) {
    // The second value is the largest 32-bit integer, so the range stays in order for each minimum
    // tried, even for 2147483647 itself.
    const ReadRun r = readLine({"-expRange", text, "2147483647"});
    EXPECT_FALSE(r.stop.has_value()) << text;
    EXPECT_EQ(r.run->testing.expMin, value) << text;
  }
  // Several of these begin with digits, so a reader that stops at the first odd character would
  // take 12 from "12x", 1 from "1e6" and 0 from "0x10". The whole text has to be a number.
  // "-randomTests" covers an option whose value was forgotten and which would otherwise swallow
  // the next one.
  for (const std::string& text : std::vector<std::string>{"12x", "x", "", " ", "-", "+", "0.5", "1e6", "-randomTests",
                                                          "7 8", "0x10"}) {
    const ReadRun r = readLine({"-constrainLatency", text});
    EXPECT_EQ(r.stop, -1) << text;
    EXPECT_EQ(r.printed, "    The value '" + text + "' of option '-constrainLatency' is not a whole number\n");
  }
  // Every option and operator that takes a whole number reads it so.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{"-testbench", "-randomTests", "FPAdd", "8", "23"}, "option '-testbench'"},
      {{"-errors", "two", "1", "2"}, "option '-errors'"},
      {{"-expRange", "1", "ten"}, "option '-expRange'"},
      {{"FPAdd", "8", "23.5"}, "operator 'FPAdd'"},
  };
  for (const auto& [args, owner] : refusals) {
    SCOPED_TRACE(joined(args));
    const ReadRun r = readLine(args);
    EXPECT_EQ(r.stop, -1);
    // Matches the end of the message alone, since the refused text differs from row to row; the
    // part checked is the one that names the owner.
    EXPECT_NE(r.printed.find("' of " + owner + " is not a whole number\n"), std::string::npos)
        << r.printed;
    EXPECT_EQ(r.run->unitModel, nullptr);
    EXPECT_EQ(r.run->settings.testBenchCount, -1);
  }
  // Beyond 32 bits: an option that takes any 32-bit number says so, one of
  // a range names the range.
  for (const std::string& text : std::vector<std::string>{"2147483648", "-2147483649", "99999999999999999999999"}) {
    const ReadRun r = readLine({"-expRange", text, "0"});
    EXPECT_EQ(r.stop, -1) << text;
    EXPECT_EQ(r.printed, "    The value '" + text + "' of option '-expRange' does not fit 32 bits\n");
    const ReadRun ranged = readLine({"-frequency", text});
    EXPECT_EQ(ranged.stop, -1) << text;
    EXPECT_EQ(ranged.printed,
              "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got " + text + "\n");
  }
  const ReadRun latency = readLine({"-constrainLatency", "99999999999999999999999"});
  EXPECT_EQ(latency.stop, -1);
  EXPECT_EQ(latency.printed,
            "    Option '-constrainLatency' needs a latency in cycles from 0 to 4096, got 99999999999999999999999\n");
  // An operator's argument beyond 32 bits is refused naming its range.
  const ReadRun width = readLine({"FPAdd", "8", "4294967319"});
  EXPECT_EQ(width.stop, -1);
  EXPECT_NE(width.printed.find("    Operator 'FPAdd' needs a fraction width from 1 to 112, got 4294967319\n"),
            std::string::npos)
      << width.printed;
  EXPECT_EQ(width.run->unitModel, nullptr);
}

// Texts that reach the run: names that can be file and entity names,
// value ranges that are non-negative integers in their base, injected
// values that are numbers.
TEST_F(ArithforgeCommandLine, TextValuesAreChecked) {
  for (const std::string& good : std::vector<std::string>{"adder", "A", "fp_add_2", "x1y2"}) {
    const ReadRun r = readLine({"-name", good});
    EXPECT_FALSE(r.stop.has_value()) << good;
    EXPECT_EQ(r.run->settings.unitModelName, good);
  }
  // The refused names hold path separators, a leading digit, underscores at an end or doubled, a
  // hyphen, a blank, bytes outside ASCII, or VHDL reserved words. "Entity" is among them because
  // VHDL ignores case, so a capital letter does not make the word free.
  for (const std::string& bad : std::vector<std::string>{"", "../x", "a/b", "2adder", "_a", "a_", "a__b", "a-b", "a b", "signal", "Entity",
                                "\xc3\xa9t\xc3\xa9"}) {
    const ReadRun r = readLine({"-name", bad});
    EXPECT_EQ(r.stop, -1) << bad;
    // The expected text passes through printableText because one of the names holds bytes outside
    // ASCII; comparing with the raw bytes would not allow for how such a name is shown.
    EXPECT_EQ(r.printed.rfind("    The name '" + util::printableText(bad) + "' cannot name a model", 0), 0u)
        << bad;
    EXPECT_EQ(r.run->settings.unitModelName, "topModel");
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> ranges = {
      {{"-valRange", "12", "x"}, "    The bound 'x' of option '-valRange' is no non-negative integer in base 10\n"},
      {{"-valRange", "-1", "4"}, "    The bound '-1' of option '-valRange' is no non-negative integer in base 10\n"},
      {{"-valRangeB", "102", "1"}, "    The bound '102' of option '-valRangeB' is no non-negative integer in base 2\n"},
      {{"-valRangeB", "", "1"}, "    The bound '' of option '-valRangeB' is no non-negative integer in base 2\n"},
      {{"-injectTestVector", "0"}, "    Option '-injectTestVector' needs a count of 1 or more values, got 0\n"},
      {{"-injectTestVector", "2", "1.5", "one"},
       "    The value 'one' of option '-injectTestVector' is no decimal number\n"},
      {{"-injectTestVector", "1", "1.5x"}, "    The value '1.5x' of option '-injectTestVector' is no decimal number\n"},
  };
  for (const auto& [args, message] : ranges) {
    SCOPED_TRACE(joined(args));
    const ReadRun r = readLine(args);
    EXPECT_EQ(r.stop, -1);
    EXPECT_EQ(r.printed, message);
    // In the row "2 1.5 one" the first value is valid and the second is not. The list must still
    // be empty, so a refused vector is not left half stored.
    EXPECT_TRUE(r.run->testing.injectedValues.empty());
  }
  // A later vector replaces an earlier one.
  const ReadRun twice = readLine({"-injectTestVector", "1", "2", "-injectTestVector", "1", "-3e2"});
  ASSERT_EQ(twice.run->testing.injectedValues.size(), 1u);
  EXPECT_EQ(mpfr_get_d(twice.run->testing.injectedValues[0], MPFR_RNDN), -300.0);
}

// A word that is neither an option nor an operator name: the usage text,
// then its message as the last line, status -1 (the start lines not
// before them); names match whole and with their case.
TEST_F(ArithforgeCommandLine, UnknownWords) {
  for (const std::string& word : std::vector<std::string>{"-bogus", "fpadd", "FPAddN", "FPAddd", "FPAdd8", "-", "8"}) {
    // The 8 and 23 are the arguments FPAdd would take. If "fpadd" or "FPAddd" were matched
    // loosely, the line would be complete and accepted, so the test would notice.
    const ReadRun r = readLine({word, "8", "23"});
    EXPECT_EQ(r.stop, -1) << word;
    const std::string& after = r.printed;
    EXPECT_EQ(after.rfind(" -- Command-line HDL generation tool", 0), 0u) << word;
    const std::string last = "    Unknown option '" + word + "'\n";
    // Needed before the subtraction below: with a text shorter than the message the unsigned
    // difference would wrap round and substr would throw instead of reporting a failed check.
    ASSERT_GE(after.size(), last.size());
    EXPECT_EQ(after.substr(after.size() - last.size()), last) << word;
    EXPECT_EQ(r.run->unitModel, nullptr);
  }
}

} // namespace
