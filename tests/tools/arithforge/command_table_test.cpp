// Every option and every operator argument of the command line at the ends
// of what it takes, one past each end and as a word of the wrong kind: a
// value in range is taken, every other one is refused with one line that
// names the option or operator, the value and what is allowed, status -1,
// before a port or model exists. The ends are also built, in child
// processes, and never reach an internal restriction.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/kit_flow.h"
#include "cmd_tools/kit_flow_operators.h"
#include "operator_baselines.h"

namespace {

using arithforge_flow_test::afterStart;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;
using arithforge_test::baselineOf;
using arithforge_test::boundsOf;
using arithforge_test::OperatorBaseline;
using arithforge_test::operatorBaselines;
using arithforge_test::withArgument;

class ArithforgeCommandTable : public arithforge_flow_test::ClassicFlowTest {};

// The command line of an operator: its options, name, arguments and the
// coefficient words the arguments ask for.
std::vector<std::string> commandOf(const OperatorBaseline& b, const std::vector<std::string>& arguments) {
  std::vector<std::string> line = b.options;
  line.push_back(b.name);
  line.insert(line.end(), arguments.begin(), arguments.end());
  for (const std::string& word : arithforge_test::hornerWords(*findOperatorRow(b.name), arguments)) line.push_back(word);
  return line;
}

std::string spelledOut(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The arguments and words of a case read as its case reads them, with the
// row's check in the run: what it printed and whether it refused them.
struct CaseReading {
  std::optional<int> stop;
  std::string printed;
};
CaseReading readCase(const OperatorRow& row, ClassicRun& run, const std::vector<std::string>& arguments) {
  CaseReading reading;
  ::testing::internal::CaptureStdout();
  try {
    CaseValues values = readCaseValues(row, arguments);
    values.words = arithforge_test::hornerWords(row, arguments);
    if (row.wordCount) {
      EXPECT_EQ(row.wordCount(values), static_cast<long long>(values.words.size()));
    }
    if (row.check) row.check(run, values);
  } catch (const ArithforgeStop& stop) {
    reading.stop = stop.status;
  }
  reading.printed = ::testing::internal::GetCapturedStdout();
  return reading;
}

// Every argument has one range. The baseline line is read through the
// program's reader; each argument at both ends of its range is taken, and
// one past each end, a word that is no number and a number beyond 32 bits
// are refused naming the argument's range (read as the case reads them,
// the checks of the row in a run of the baseline's options).
TEST_F(ArithforgeCommandTable, EveryOperatorArgumentAtTheEndsOfItsRange) {
  std::set<std::string> covered;
  for (const OperatorBaseline& b : operatorBaselines()) {
    SCOPED_TRACE(b.name);
    const OperatorRow* row = findOperatorRow(b.name);
    ASSERT_NE(row, nullptr);
    if (!isOperatorBuilt(b.name)) continue;
    covered.insert(b.name);
    ASSERT_EQ(b.arguments.size(), row->arguments.size());
    const std::vector<ArgumentRange> ranges = rangesOfRow(*row);
    for (const std::string& argument : row->arguments) {
      const long long count = std::count_if(ranges.begin(), ranges.end(),
                                            [&](const ArgumentRange& r) { return r.argument == argument; });
      EXPECT_EQ(count, argument == "constant" ? 0 : 1) << argument;
    }
    {
      const ReadRun r = readLine(commandOf(b, b.arguments));
      ASSERT_FALSE(r.stop.has_value()) << r.printed;
    }
    const ReadRun options = readLine(b.options);
    ClassicRun& run = *options.run;
    auto refusal = [&](const ArgumentRange& range, long long lo, long long hi, const std::string& got) {
      std::string allowed = " from " + std::to_string(lo) + " to " + std::to_string(hi);
      if (!range.values.empty()) {
        allowed = " of ";
        for (std::size_t k = 0; k < range.values.size(); ++k)
          allowed += (k == 0 ? "" : k + 1 == range.values.size() ? " or " : ", ") + std::to_string(range.values[k]);
      }
      return "    Operator '" + b.name + "' needs " + range.what + allowed + ", got " + got + "\n";
    };
    for (const ArgumentRange& range : ranges) {
      SCOPED_TRACE(range.argument);
      const auto [lo, hi] = boundsOf(*row, b.arguments, range.argument);
      ASSERT_LE(lo, hi);
      const std::size_t at = arithforge_test::argumentIndex(*row, range.argument);
      for (const long long end : {lo, hi}) {
        std::vector<std::string> arguments = *withArgument(*row, b.arguments, range.argument, end);
        const CaseReading taken = readCase(*row, run, arguments);
        EXPECT_FALSE(taken.stop.has_value()) << spelledOut(arguments) << "\n" << taken.printed;
        const long long past = end == lo ? lo - 1 : hi + 1;
        const auto [rangeLo, rangeHi] = boundsOf(*row, arguments, range.argument);
        arguments[at] = std::to_string(past);
        const CaseReading refused = readCase(*row, run, arguments);
        EXPECT_EQ(refused.stop, -1) << spelledOut(arguments);
        EXPECT_EQ(refused.printed, refusal(range, rangeLo, rangeHi, arguments[at]));
      }
      std::vector<std::string> arguments = b.arguments;
      // A value between listed ones.
      if (!range.values.empty()) {
        arguments[at] = std::to_string(range.values.front() + 1);
        const CaseReading between = readCase(*row, run, arguments);
        EXPECT_EQ(between.stop, -1);
        EXPECT_EQ(between.printed, refusal(range, lo, hi, arguments[at]));
      }
      arguments[at] = "99999999999999999999";
      CaseReading r = readCase(*row, run, arguments);
      EXPECT_EQ(r.stop, -1);
      EXPECT_EQ(r.printed, refusal(range, lo, hi, "99999999999999999999"));
      arguments[at] = "x";
      r = readCase(*row, run, arguments);
      EXPECT_EQ(r.stop, -1);
      EXPECT_EQ(r.printed, "    The value 'x' of operator '" + b.name + "' is not a whole number\n");
    }
    // A constant that is no finite number.
    if (std::find(row->arguments.begin(), row->arguments.end(), "constant") != row->arguments.end())
      for (const std::string constant : {"x", "inf", "1e999", ""}) {
        std::vector<std::string> arguments = b.arguments;
        arguments[arithforge_test::argumentIndex(*row, "constant")] = constant;
        const CaseReading r = readCase(*row, run, arguments);
        EXPECT_EQ(r.stop, -1) << constant;
        EXPECT_EQ(r.printed, "    Operator '" + b.name + "' needs a finite constant, got '" + constant + "'\n");
      }
  }
  // Every operator name of the command line has its line above.
  for (const std::string& name : operatorNames()) {
    if (isOperatorBuilt(name)) {
      EXPECT_EQ(covered.count(name), 1u) << name;
    }
  }
  // Through the program's reader, a past end and a word of the wrong kind
  // are refused with their one line, before any model.
  for (const auto& [line, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"FPAdd", "8", "113"}, "    Operator 'FPAdd' needs a fraction width from 1 to 112, got 113\n"},
           {{"FXPSinCosPi", "16", "17", "1", "14", "8"},
            "    Operator 'FXPSinCosPi' needs a binary point fIn (3 to wIn) from 3 to 16, got 17\n"},
           {{"FPAcc", "8", "23", "-20", "x", "20"}, "    The value 'x' of operator 'FPAcc' is not a whole number\n"}}) {
    const ReadRun r = readLine(line);
    EXPECT_EQ(r.stop, -1);
    EXPECT_EQ(r.printed, message);
    EXPECT_EQ(r.run->unitModel, nullptr);
  }
}

// The ranges the usage text and the issue of each operator document,
// written out here apart from the rows: the rows must give them.
TEST_F(ArithforgeCommandTable, DocumentedRanges) {
  struct Row {
    std::string name, argument;
    long long lo, hi;
  };
  const std::vector<Row> rows = {
      {"FPAdd", "wE", 2, 30},
      {"FPAdd", "wF", 1, 112},
      {"FPDiv", "version", 0, 2},
      {"FPCompare", "type", -2, 3},
      {"FPAddExpert", "tieBreaksToEven", 0, 1},
      {"FPAddExpert", "architecture", 0, 1},
      {"FPAddExpert", "degradeAccuracy", 0, 1},
      {"FPSubExpert", "degradeAccuracy", 0, 1},
      {"FPMulExpert", "ieeeTieBreakRule", 0, 1},
      {"FXPToFP", "s", 0, 1},
      {"FPToFXP", "s", 0, 1},
      {"FPToFXPExpert", "r", 0, 1},
      {"FXPInvSqrtExpert", "inputInOneTwo", 0, 1},
      {"FXPInvSqrtExpert", "method", 0, 2},
      {"FXPFuncExpert", "func", 0, 2},
      {"FPDivExpLn", "Fr", 0, 1},
      {"FPDivExpLn", "Sp", 0, 1},
      {"FPFusedHornerMulti", "r", 0, 1},
      {"FPSinXNoRRExpert", "useMemoryBlocks", 0, 1},
      {"FXPDivUI", "w", 1, 64},
      {"FXPReciprocal", "w", 1, 32},
      {"RightShiftNoSticky", "maxShift", 0, 31},  // wIn 16: the shift input holds 5 bits
      {"RightShiftNoSticky", "sIn", 0, 1},
      // The widths of "sin.cache".
      {"FXPSin", "precIn", 8, 32},
      {"FXPSin", "precOut", 8, 32},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.argument);
    const OperatorRow* found = findOperatorRow(row.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(boundsOf(*found, baselineOf(row.name)->arguments, row.argument), std::make_pair(row.lo, row.hi));
  }
}

// The operators of the design-kit flow read their parameters with the
// ranges of the classic flow's operator of the same name (the division has
// rows for versions 0 and 1 only), before any row is chosen by them.
TEST_F(ArithforgeCommandTable, KitFlowOperatorsAtTheEndsOfTheirRanges) {
  std::set<std::string> names;
  for (const OperatorEntry& entry : buildOperatorTable()) names.insert(entry.getName());
  auto fetch = [](const std::vector<std::string>& words, std::string& printed) {
    std::vector<const char*> args{"-vorsk"};
    for (const std::string& w : words) args.push_back(w.c_str());
    PortSpecList in, out;
    TestingOptions t;
    std::optional<int> stop;
    ::testing::internal::CaptureStdout();
    try {
      fetchUnitOperator(args, in, out, t);
    } catch (const ArithforgeStop& s) {
      stop = s.status;
    }
    printed = ::testing::internal::GetCapturedStdout();
    releasePortTypes(in);
    releasePortTypes(out);
    return stop;
  };
  int checked = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const OperatorBaseline* b = baselineOf(name);
    const OperatorRow* row = findOperatorRow(name);
    if (!b || !row || !b->options.empty()) continue;
    ++checked;
    for (const ArgumentRange& range : rangesOfRow(*row)) {
      auto [lo, hi] = boundsOf(*row, b->arguments, range.argument);
      std::string what = range.what;
      if (name == "FPDiv" && range.argument == "version") {
        hi = 1;
        what = "a version (0 polynomial, 1 with Newton-Raphson)";
      }
      const std::size_t at = arithforge_test::argumentIndex(*row, range.argument);
      std::string printed;
      for (const long long end : {lo, hi}) {
        std::vector<std::string> arguments = *withArgument(*row, b->arguments, range.argument, end);
        std::vector<std::string> line{name};
        line.insert(line.end(), arguments.begin(), arguments.end());
        EXPECT_FALSE(fetch(line, printed).has_value()) << spelledOut(line) << "\n" << printed;
        arguments[at] = std::to_string(end == lo ? lo - 1 : hi + 1);
        line = {name};
        line.insert(line.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(fetch(line, printed), -1) << spelledOut(line);
        EXPECT_EQ(printed, "    Operator '" + name + "' needs " + what + " from " + std::to_string(lo) + " to " +
                               std::to_string(hi) + ", got " + arguments[at] + "\n");
      }
    }
  }
  EXPECT_GT(checked, 60);
}

// One option of the classic flow with the values it is given after it; a
// refusal's last line names the option and the value.
struct OptionValues {
  std::vector<std::string> taken;    // lists of values that are taken, each one command line
  std::vector<std::string> refused;  // single values (or value lists) that are refused
};

std::vector<std::string> valueWords(const std::string& text) { return arithforge_test::lineFields(text); }

TEST_F(ArithforgeCommandTable, EveryOptionAtTheEndsOfItsRange) {
  // Options that take no value are taken as they are.
  const std::set<std::string> flags = {
      "-enable",          "-dontCareOnReset",   "-splitOutputPorts",  "-useDSPForAlignment", "-noFileGenerate",
      "-printMachineReadable", "-wrapper",      "-wrapperIn",         "-wrapperOut",         "-debug",
      "-base2stimuli",    "-intStimuli",        "-correctRounding",   "-subcomponents",      "-faithfulRounding",
      "-vsimToFile",      "-simulateHardFP",    "-fuseCoefTables",    "-positiveStimuli",    "-negativeStimuli",
      "-specialCaseTests", "-cancellationTests", "-nearInfinityTests", "-nearZeroTests",      "-handTesting",
      "-randomTests",     "-exhaustiveTests",   "-noChanValid",       "-qnan",               "-noTruncMult",
      "-allTests",        "-generateFabrixProject"};
  // Each value text is one command line "OPTION values...". The refused
  // ones end in a line that names the option and the value.
  const std::vector<std::pair<std::string, OptionValues>> table = {
      {"-target", {{"Helvane V", "helvane v", "HelvaneV", "DorsaV", "QuorvelIVGX", "Dorsa II GX"}, {"Nowhere", "Helvane  V", ""}}},
      {"-speedgrade", {{"1", "3", "fast", "medium", "slow"}, {"0", "4", "Fast", "x", ""}}},
      {"-frequency", {{"1", "2000"}, {"0", "2001", "x", "99999999999"}}},
      {"-pipelining", {{"0", "4"}, {"-1", "5", "x"}}},
      {"-constrainLatency", {{"0", "4096"}, {"-1", "4097", "x"}}},
      {"-forceRegisters", {{"0", "7"}, {"-1", "8", "x"}}},
      {"-name", {{"a", "fp_add_2"}, {"2a", "a__b", "signal", ""}}},
      {"-label", {{"anything", "-bogus"}, {}}},
      {"-error", {{"0.5", "1", "1.5", "32", "33", "96", "1073741824"}, {"0", "0.25", "0.75", "1073741825", "-1", "nan", "inf", "x"}}},
      {"-errors", {{"1 0.5", "1 1", "1 32.5", "1 96", "1 1073741824", "2 1 3"}, {"0", "-1", "1 0.75", "1 1073741825", "1 -1", "1 nan", "1 inf", "1 x", "x 1"}}},
      {"-roundType", {{"0", "3"}, {"-1", "4", "x"}}},
      {"-hardFPAddLatency", {{"0", "4096"}, {"-1", "4097", "x"}}},
      {"-hardFPMultLatency", {{"0", "4096"}, {"-1", "4097", "x"}}},
      {"-hardFPMultAddLatency", {{"0", "4096"}, {"-1", "4097", "x"}}},
      {"-testbench", {{"0", "2147483647"}, {"-1", "2147483648", "x"}}},
      {"-enableHardFP", {{"0", "1"}, {"-1", "2", "x"}}},
      {"-expRange", {{"-5 -5", "-2147483648 2147483647"}, {"5 4", "x 1", "1 x"}}},
      {"-valRange", {{"0 0", "3 99999999999999999999999"}, {"5 1", "-1 3", "x 3", "3 0x5"}}},
      {"-valRangeB", {{"0 0", "1 10"}, {"10 1", "2 3", "x 1"}}},
      {"-injectTestVector", {{"1 0.5", "2 -1e30 7"}, {"0", "-1", "1 x", "x"}}},
      {"-genNaN", {{"0", "1"}, {"-1", "2", "x"}}},
      {"-genInf", {{"0", "1"}, {"-1", "2", "x"}}},
      {"-subnormals", {{"0", "1"}, {"-1", "2", "x"}}},
      {"-piTesting", {{"1 1", "2147483647 1", "1 2147483647"}, {"0 4", "4 0", "65536 65536", "x 4"}}},
      {"-testOutputType", {{"0", "2"}, {"-1", "3", "x"}}},
      {"-verbose", {{"0", "2147483647"}, {"-1", "x"}}},
      {"-evaluateAccuracy", {{"in.stm out.sim"}, {}}},
      {"-lang", {{"VHDL", "Verilog"}, {}}},
      // Not built: refused whatever follows.
      {"-useExecuteModel", {{}, {""}}},
  };
  std::set<std::string> covered(flags.begin(), flags.end());
  for (const auto& [option, values] : table) covered.insert(option);
  for (const std::string& option : classicOptionNames()) EXPECT_EQ(covered.count(option), 1u) << option;

  for (const std::string& flag : flags) {
    const arithforge_flow_test::FeatureSettingsGuard features;
    const ReadRun r = readLine({flag});
    EXPECT_FALSE(r.stop.has_value()) << flag << "\n" << r.printed;
  }
  for (const auto& [option, values] : table) {
    const bool text = option == "-target" || option == "-name" || option == "-speedgrade";
    auto line = [&](const std::string& value) {
      std::vector<std::string> args{option};
      if (text)
        args.push_back(value);
      else
        for (const std::string& w : valueWords(value)) args.push_back(w);
      // The device is checked as the operator selects it.
      if (option == "-target" || option == "-speedgrade") args.insert(args.end(), {"FPAdd", "8", "23"});
      return args;
    };
    for (const std::string& value : values.taken) {
      SCOPED_TRACE(option + " " + value);
      const arithforge_flow_test::FeatureSettingsGuard features;
      const ReadRun r = readLine(line(value));
      EXPECT_FALSE(r.stop.has_value()) << afterStart(r.printed);
    }
    for (const std::string& value : values.refused) {
      SCOPED_TRACE(option + " " + value);
      const arithforge_flow_test::FeatureSettingsGuard features;
      const ReadRun r = readLine(line(value));
      EXPECT_EQ(r.stop, -1);
      const std::vector<std::string> lines = arithforge_flow_test::textLines(r.printed);
      ASSERT_FALSE(lines.empty());
      const std::string& last = lines.back();
      if (option == "-roundType" && value != "x") {
        // The text the rounding mode's refusal keeps, without a line end.
        EXPECT_EQ(last, "Rounding mode is an option in the range 0-3");
        continue;
      }
      // The option (or the device it chooses), a value given, what is allowed.
      const std::vector<std::string> given = valueWords(value);
      if (option == "-target")
        EXPECT_NE(last.find("The target family '" + value + "' is not in the device descriptions: give -target with one of"),
                  std::string::npos)
            << last;
      else if (option == "-speedgrade")
        EXPECT_NE(last.find("The speed grade '" + value + "' is not one of the target family 'Helvane V': give -speedgrade"),
                  std::string::npos)
            << last;
      else
        EXPECT_NE(last.find(option == "-name" ? "The name '" : "'" + option + "'"), std::string::npos) << last;
      EXPECT_TRUE(given.empty() || std::any_of(given.begin(), given.end(), [&](const std::string& w) {
        return last.find(w) != std::string::npos;
      })) << last;
      EXPECT_TRUE(last.find("needs") != std::string::npos || last.find("is not") != std::string::npos ||
                  last.find("is no") != std::string::npos || last.find("cannot") != std::string::npos ||
                  last.find("lacks") != std::string::npos)
          << last;
      EXPECT_EQ(r.run->unitModel, nullptr);
    }
  }
}

// The options of the design-kit flow: the refusals of the values it reads,
// each one line naming the option, before anything is written.
TEST_F(ArithforgeCommandTable, KitFlowOptionsAtTheEndsOfTheirRanges) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"-testbench", "0"}, "    Option '-testbench' needs a count of test cases from 1 to 2147483647, got 0"},
      {{"-testbench", "-1"}, "    Option '-testbench' needs a count of test cases from 1 to 2147483647, got -1"},
      {{"-testbench", "0", "-exhaustiveTests"},
       "    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (-exhaustiveTests): give a "
       "count of 1 or more test cases, or no kind of test vector"},
      {{"-testbench", "x"}, "    The value 'x' of option '-testbench' is not a whole number"},
      {{"-frequency", "0"}, "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 0"},
      {{"-frequency", "2001"}, "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got 2001"},
      {{"-error", "0.49"},
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got 0.49"},
      {{"-error", "x"},
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got x"},
      {{"-error", "0.75"},
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got 0.75"},
      {{"-error", "1073741825"},
       "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units in the last place, "
       "got 1073741825"},
      {{"-subnormals", "2"}, "    Option '-subnormals' needs a value (0 off, 1 on) from 0 to 1, got 2"},
      {{"-subnormals", "-1"}, "    Option '-subnormals' needs a value (0 off, 1 on) from 0 to 1, got -1"},
      {{"-enableHardFP", "2"}, "    Option '-enableHardFP' needs a value (0 off, 1 on) from 0 to 1, got 2"},
      {{"-pipelining", "1"}, "    The design-kit flow builds only combinatorial designs with -pipelining: give 0"},
      {{"-expRange", "3", "2"}, "    Option '-expRange' needs eMin at most eMax, got 3 and 2"},
      {{"-speedgrade", "9"},
       "    The speed grade '9' is not one of the target family 'Helvane V': give -speedgrade with one of 1, 2, 3, fast, "
       "medium or slow"},
      {{"-target", "QuorvelV"},
       "    The speed grade '2' is not one of the target family 'Quorvel V': give -speedgrade with one of -6, -7, -8, "
       "fast, medium or slow"},
  };
  for (const auto& [options, last] : refused) {
    SCOPED_TRACE(spelledOut(options));
    std::vector<std::string> args = {"-vorsk"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"FPAdd", "5", "10"});
    std::string printed;
    EXPECT_EQ(arithforge_flow_test::mainInProcess(args, printed), -1);
    const std::vector<std::string> lines = arithforge_flow_test::textLines(printed);
    // The refusal alone.
    ASSERT_EQ(lines.size(), 1u) << printed;
    EXPECT_EQ(lines.back(), last);
    EXPECT_TRUE(filesLeft().empty());
  }
}

// The options both flows read: a value is taken by both or refused by
// both with the same one line naming the option, before anything is
// written. Where the flows differ by design the row gives each flow's
// outcome: the classic flow takes "-testbench 0" (no test bench, the core
// in its folder) and the pipelining types 1 to 4, and asks for the speed
// grade "fast" where the design-kit flow asks for 2, which the family
// Quorvel V has not.
TEST_F(ArithforgeCommandTable, BothFlowsReadTheirCommonOptionsAlike) {
  struct Row {
    std::vector<std::string> options;
    std::string classic;  // the one line of the refusal; empty: taken
    std::string kit;
  };
  auto same = [](std::vector<std::string> options, std::string refusal) {
    return Row{std::move(options), refusal, refusal};
  };
  const std::string bound = "    Option '-error' needs a bound of 0.5 (correct rounding) or from 1 to 1073741824 units "
                            "in the last place, got ";
  const std::string clock = "    Option '-frequency' needs a clock frequency in MHz from 1 to 2000, got ";
  const std::string count = "    Option '-testbench' needs a count of test cases from ";
  const std::string flag = " needs a value (0 off, 1 on) from 0 to 1, got ";
  const std::vector<Row> rows = {
      same({"-testbench", "1", "-randomTests"}, ""),
      same({"-testbench", "0", "-randomTests"},
           "    Option '-testbench' 0 writes no test bench, yet test vectors are asked for (-randomTests): give a count "
           "of 1 or more test cases, or no kind of test vector"),
      same({"-testbench", "x", "-randomTests"}, "    The value 'x' of option '-testbench' is not a whole number"),
      {{"-testbench", "0"}, "", count + "1 to 2147483647, got 0"},
      {{"-testbench", "-1", "-randomTests"}, count + "0 to 2147483647, got -1", count + "1 to 2147483647, got -1"},
      same({"-randomTests"}, ""),
      same({"-subnormals", "1"}, ""),
      same({"-subnormals", "0"}, ""),
      same({"-subnormals", "2"}, "    Option '-subnormals'" + flag + "2"),
      same({"-subnormals", "x"}, "    The value 'x' of option '-subnormals' is not a whole number"),
      same({"-expRange", "-3", "3"}, ""),
      same({"-expRange", "3", "-3"}, "    Option '-expRange' needs eMin at most eMax, got 3 and -3"),
      same({"-expRange", "1", "x"}, "    The value 'x' of option '-expRange' is not a whole number"),
      same({"-expRange", "2147483648", "0"}, "    The value '2147483648' of option '-expRange' does not fit 32 bits"),
      same({"-positiveStimuli"}, ""),
      same({"-positiveStimuli", "-negativeStimuli"},
           "    Options '-positiveStimuli' and '-negativeStimuli' contradict each other: give one, or neither for "
           "stimuli of both signs"),
      same({"-target", "Dorsa V"}, ""),
      same({"-target", "Nowhere"},
           "    The target family 'Nowhere' is not in the device descriptions: give -target with one of " +
               describedFamiliesText() + " (a name may also be written without its spaces)"),
      {{"-target", "QuorvelV"},
       "",
       "    The speed grade '2' is not one of the target family 'Quorvel V': give -speedgrade with one of -6, -7, -8, "
       "fast, medium or slow"},
      same({"-speedgrade", "3"}, ""),
      same({"-speedgrade", "9"},
           "    The speed grade '9' is not one of the target family 'Helvane V': give -speedgrade with one of 1, 2, 3, "
           "fast, medium or slow"),
      same({"-enableHardFP", "1"}, ""),
      same({"-enableHardFP", "2"}, "    Option '-enableHardFP'" + flag + "2"),
      same({"-frequency", "1"}, ""),
      same({"-frequency", "2000"}, ""),
      same({"-frequency", "0"}, clock + "0"),
      same({"-frequency", "2001"}, clock + "2001"),
      same({"-frequency", "-5"}, clock + "-5"),
      same({"-frequency", "x"}, "    The value 'x' of option '-frequency' is not a whole number"),
      same({"-pipelining", "0"}, ""),
      same({"-pipelining", "x"}, "    The value 'x' of option '-pipelining' is not a whole number"),
      {{"-pipelining", "1"}, "", "    The design-kit flow builds only combinatorial designs with -pipelining: give 0"},
      same({"-correctRounding"}, ""),
      same({"-faithfulRounding"}, ""),
      same({"-correctRounding", "-faithfulRounding"},
           "    Options '-correctRounding' and '-faithfulRounding' contradict each other: give one"),
      // 0.5 once refused by the classic flow as no whole number.
      same({"-error", "0.5"}, ""),
      same({"-error", "1"}, ""),
      same({"-error", "1.5"}, ""),
      same({"-error", "1073741824"}, ""),
      same({"-error", "0.25"}, bound + "0.25"),
      same({"-error", "0"}, bound + "0"),
      same({"-error", "0.75"}, bound + "0.75"),
      same({"-error", "1073741825"}, bound + "1073741825"),
      same({"-error", "inf"}, bound + "inf"),
      same({"-error", "x"}, bound + "x"),
      same({"-qnan"}, ""),
  };
  for (const Row& row : rows) {
    for (const bool kit : {false, true}) {
      std::vector<std::string> args;
      if (kit) args.push_back("-vorsk");
      args.insert(args.end(), row.options.begin(), row.options.end());
      args.insert(args.end(), {"FPAdd", "5", "10"});
      SCOPED_TRACE(spelledOut(args));
      const arithforge_flow_test::FeatureSettingsGuard features;
      std::string printed;
      const int status = arithforge_flow_test::mainInProcess(args, printed);
      const std::string& refusal = kit ? row.kit : row.classic;
      if (refusal.empty()) {
        EXPECT_EQ(status, 0) << printed;
        for (const std::string& name : filesLeft()) std::filesystem::remove_all(m_directory / name);
        continue;
      }
      EXPECT_EQ(status, -1);
      EXPECT_EQ(printed, refusal + "\n");
      EXPECT_TRUE(filesLeft().empty());
    }
  }
}

// The ends of every operator argument built (the unit model made, no file
// written) in a child process each: the run succeeds, or ends with one
// line refusing the format the core cannot build; never an internal
// restriction, an abort or another status. CI builds every argument's
// ends of a seeded sample of the operators; with
// OSTREL_COMMAND_TABLE_FULL=1 (scripts/check_command_ends.sh) every
// operator, in both flows.
TEST_F(ArithforgeCommandTable, EndsOfEveryArgumentBuild) {
  const bool full = std::getenv("OSTREL_COMMAND_TABLE_FULL") != nullptr;
  std::vector<const OperatorBaseline*> chosen;
  for (const OperatorBaseline& b : operatorBaselines())
    if (isOperatorBuilt(b.name)) chosen.push_back(&b);
  if (!full) {
    std::mt19937 random(151);
    std::shuffle(chosen.begin(), chosen.end(), random);
    chosen.resize(12);
  }
  std::set<std::string> kitNames;
  for (const OperatorEntry& entry : buildOperatorTable()) kitNames.insert(entry.getName());
  int runs = 0;
  for (const OperatorBaseline* b : chosen) {
    const OperatorRow& row = *findOperatorRow(b->name);
    std::vector<std::vector<std::string>> lines;
    for (const ArgumentRange& range : rangesOfRow(row)) {
      const auto [lo, hi] = boundsOf(row, b->arguments, range.argument);
      for (const long long end : {lo, hi}) lines.push_back(*withArgument(row, b->arguments, range.argument, end));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (const std::vector<std::string>& arguments : lines) {
      std::vector<std::vector<std::string>> commands = {commandOf(*b, arguments)};
      commands.front().insert(commands.front().begin(), "-noFileGenerate");
      if (full && kitNames.count(b->name) && b->options.empty()) {
        std::vector<std::string> kit{"-vorsk", b->name};
        kit.insert(kit.end(), arguments.begin(), arguments.end());
        commands.push_back(kit);
      }
      for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(spelledOut(command));
        ++runs;
        const arithforge_flow_test::ProgramRun run = arithforge_flow_test::runProgram(command, m_directory);
        ASSERT_TRUE(run.status == 0 || run.status == 255) << run.status << "\n" << run.out << run.err;
        if (run.status == 255) {
          // One line of a refusal: the core's of a format it cannot build,
          // or the test vectors' of an error bound they cannot hold.
          const std::vector<std::string> out = arithforge_flow_test::textLines(run.out);
          ASSERT_FALSE(out.empty());
          const std::string& last = out.back();
          EXPECT_TRUE((last.rfind("    Operator '", 0) == 0 && last.find(" cannot be built ") != std::string::npos) ||
                      last.rfind("Error: The error bound ", 0) == 0)
              << run.out;
          EXPECT_EQ(last.find("Restriction"), std::string::npos) << run.out;
        }
        EXPECT_EQ(run.err, "");
        for (const std::string& name : filesLeft())
          if (command.front() == "-vorsk" && run.status == 0) std::filesystem::remove_all(m_directory / name);
        EXPECT_TRUE(filesLeft().empty()) << run.out;
      }
    }
  }
  EXPECT_GT(runs, 40);
}

} // namespace
