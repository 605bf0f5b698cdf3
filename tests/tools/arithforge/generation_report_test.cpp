// The end of a classic run: completed error bounds, the build of the unit
// model, the estimate and latency lines, the machine-readable report, the
// checks of a test-bench run before anything is built, and the failures
// that end a run with a message.

#include <gtest/gtest.h>

#include <algorithm>

#include "classic_flow_test_support.h"
#include "mqx_common/netlist.h"
#include "mqx_common/units.h"

namespace {

using arithforge_flow_test::afterStart;
using arithforge_flow_test::kNoOperator;
using arithforge_flow_test::mainInProcess;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::runLine;
using arithforge_flow_test::textLines;

class ArithforgeGeneration : public arithforge_flow_test::ClassicFlowTest {};

// The machine-readable block of a run's output, one entry per line.
std::vector<std::string> reportBlock(const std::string& printed) {
  const std::vector<std::string> lines = textLines(printed);
  const auto start = std::find(lines.begin(), lines.end(), "@@start");
  const auto end = std::find(lines.begin(), lines.end(), "@@end");
  if (start == lines.end() || end == lines.end()) return {};
  return std::vector<std::string>(start, end + 1);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Options without an operator say what is missing before the report, and
// nothing else; without arguments the start lines and the usage come first.
TEST_F(ArithforgeGeneration, NoUnitWasGenerated) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-noFileGenerate"}}) {
    ReadRun r;
    EXPECT_EQ(runLine(r, args), -1);
    if (args.empty()) {
      const std::string ending = "Generation context:\nError: did not generate unit\n";
      ASSERT_GE(r.printed.size(), ending.size());
      EXPECT_EQ(r.printed.substr(r.printed.size() - ending.size()), ending);
    } else {
      EXPECT_EQ(r.printed, std::string(kNoOperator) + "Error: did not generate unit\n");
    }
    EXPECT_TRUE(filesLeft().empty());
  }
}

// Both error lists completed to one entry per output, then reported.
TEST_F(ArithforgeGeneration, ErrorBoundsAreCompleted) {
  struct Row {
    std::vector<std::string> options;
    std::vector<float> errors, modelErrors;
    std::string reported;
  };
  const std::vector<Row> rows = {
      {{}, {1.0f}, {1.0f}, "@error 1.00@"},
      {{"-correctRounding"}, {0.5f}, {0.5f}, "@error 0.50@"},
      {{"-errors", "2", "1", "3"}, {1.0f, 3.0f}, {1.0f, 3.0f}, "@error 1.00@"},
      {{"-error", "3"}, {3.0f}, {3.0f}, "@error 3.00@"},
      // The options record gets every entry when the lengths differ.
      {{"-errors", "1", "2", "-error", "3"}, {2.0f, 3.0f}, {2.0f, 2.0f, 3.0f}, "@error 2.00@"},
      {{"-errors", "1", "2.5"}, {2.5f}, {2.5f}, "@error 2.50@"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.options;
    for (const char* a : {"-printMachineReadable", "-noFileGenerate", "FPAdd", "8", "23"}) args.push_back(a);
    ReadRun r;
    ASSERT_EQ(runLine(r, args), 0) << r.printed;
    EXPECT_EQ(r.run->testing.errors, row.errors) << row.reported;
    EXPECT_EQ(r.run->options().errors, row.modelErrors) << row.reported;
    EXPECT_TRUE(hasLine(reportBlock(r.printed), row.reported)) << row.reported;
  }
}

// The unit model is built around the unit, with the run's settings, and
// the printed figures are the model's.
TEST_F(ArithforgeGeneration, EstimateAndPipelineDepth) {
  ReadRun r;
  ASSERT_EQ(runLine(r, {"-frequency", "400", "-noFileGenerate", "FPMultAdd", "8", "23"}), 0) << r.printed;
  ClassicRun& run = *r.run;
  ASSERT_TRUE(run.unitModel->IsMade());
  EXPECT_EQ(run.unitModel->getEntity(), run.unit);
  EXPECT_TRUE(run.unitModel->getIsFloatingPoint());
  EXPECT_TRUE(run.unitModel->getHasValidAndChannel());
  EXPECT_EQ(run.unitModel->getPropertyValue(synthProp::deviceLevel), 1);
  EXPECT_EQ(run.unit->getSTMFileBaseName(), "topModel");
  EXPECT_TRUE(run.unit->getIsSTMEnabled());
  EXPECT_FALSE(run.unit->getGlobalEnable());
  EXPECT_FALSE(run.testBenchModel->IsMade());
  const osrla_api::ResourceUsage usage = run.unitModel->GetResourceUsage();
  EXPECT_GT(usage.get(osrla_api::ResourceUsage::LUTS), 0);
  const int latency = run.unitModel->inputToOutputLatency(true);
  EXPECT_GT(latency, 1);
  EXPECT_EQ(run.latency, latency);
  EXPECT_EQ(afterStart(r.printed),
            "    Frequency 400MHz \n    Deployment FPGA Helvane V \nEstimated resources LUTs " +
                std::to_string(usage.get(0)) + ", DSPs " + std::to_string(usage.get(1)) + ", RAMBits " +
                std::to_string(usage.get(3)) + ", RAMBlocks " + std::to_string(usage.get(2)) +
                " \nThe pipeline depth of the block is " + std::to_string(latency) + " cycle(s)\n");
  EXPECT_TRUE(filesLeft().empty());
}

// Settings that reach the model: wrapper stages, the latency constraint,
// the global enable, valid and channel.
TEST_F(ArithforgeGeneration, SettingsReachTheModel) {
  auto latencyOf = [](const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    for (const char* a : {"-frequency", "400", "-noFileGenerate", "FPAdd", "8", "23"}) args.push_back(a);
    ReadRun r;
    EXPECT_EQ(runLine(r, args), 0) << r.printed;
    return r.run->latency;
  };
  const int plain = latencyOf({});
  EXPECT_EQ(latencyOf({"-wrapper"}), plain + 2);
  EXPECT_EQ(latencyOf({"-wrapperIn"}), plain + 1);
  EXPECT_EQ(latencyOf({"-constrainLatency", std::to_string(plain + 3)}), plain + 3);
  EXPECT_EQ(latencyOf({"-pipelining", "0"}), 0);

  ReadRun r;
  ASSERT_EQ(runLine(r, {"-enable", "-noChanValid", "-noFileGenerate", "FPAdd", "8", "23"}), 0) << r.printed;
  EXPECT_TRUE(r.run->unit->getGlobalEnable());
  EXPECT_NE(r.run->unitModel->GetGlobalEnableInput(), nullptr);
  EXPECT_FALSE(r.run->unitModel->getHasValidAndChannel());
  const ModelSchedulerConstraints& none = r.run->unitModel->GetSchedulerConstraints();
  EXPECT_FALSE(none.hasConstraint());

  ReadRun constrained;
  ASSERT_EQ(runLine(constrained, {"-constrainLatency", "9", "-noFileGenerate", "FPAdd", "8", "23"}), 0);
  const ModelSchedulerConstraints& c = constrained.run->unitModel->GetSchedulerConstraints();
  EXPECT_TRUE(c.hasConstraint());
  EXPECT_EQ(c.getConstraintRelation(), ModelSchedulerConstraints::EQ);
  EXPECT_EQ(c.getConstraintLimit(), 9);
}

// With split output ports the latency of each output comes from the time
// steps of its output unit and the input unit.
TEST_F(ArithforgeGeneration, SplitOutputPorts) {
  ReadRun r;
  ASSERT_EQ(runLine(r, {"-splitOutputPorts", "-frequency", "400", "-noFileGenerate", "FPMultAdd", "8", "23"}), 0)
      << r.printed;
  ClassicRun& run = *r.run;
  const int difference =
      run.unitModel->GetOutputUnit(0)->get_tStep() - run.unitModel->GetInputUnit()->get_tStep();
  EXPECT_GT(difference, 0);
  const std::string printed = afterStart(r.printed);
  EXPECT_NE(printed.find("Enhanced latency reporting mechanism: \n latency port 0 is " + std::to_string(difference) +
                         " \n"),
            std::string::npos);
  EXPECT_EQ(printed.find("pipeline depth"), std::string::npos);
  EXPECT_EQ(run.portLatencies, std::vector<int>{difference});
  EXPECT_EQ(run.testing.outLatency, std::vector<int>{difference});
}

// The exact report of a correctly rounded double-precision subtractor.
TEST_F(ArithforgeGeneration, MachineReadableReport) {
  ReadRun r;
  ASSERT_EQ(runLine(r, {"-correctRounding", "-printMachineReadable", "-noFileGenerate", "FPSub", "11", "52"}), 0)
      << r.printed;
  const osrla_api::ResourceUsage usage = r.run->unitModel->GetResourceUsage();
  const std::vector<std::string> expected = {
      "@@start",
      "@name FPSub@",
      "@latency " + std::to_string(r.run->unitModel->inputToOutputLatency(true)) + "@",
      "@LUT " + std::to_string(usage.get(0)) + "@",
      "@DSP " + std::to_string(usage.get(1)) + "@",
      "@RAMBits " + std::to_string(usage.get(3)) + "@",
      "@RAMBlockUsage " + std::to_string(usage.get(2)) + "@",
      "@enable 0@",
      "@subnormals 0@",
      "@error 0.50@",
      "@rounding RNE@",
      "@method single path@",
      "@inPort 0 fpieee 11 52@",
      "@inPort 1 fpieee 11 52@",
      "@outPort 0 fpieee 11 52@",
      "@nochanvalid 0@",
      "@@end"};
  EXPECT_EQ(reportBlock(r.printed), expected);
  // The block closes the output, after the pipeline depth.
  EXPECT_EQ(textLines(r.printed).back(), "@@end");

  ReadRun accumulator;
  ASSERT_EQ(runLine(accumulator, {"-printMachineReadable", "-noFileGenerate", "FPMultAcc", "8", "23"}), 0);
  const std::vector<std::string> block = reportBlock(accumulator.printed);
  EXPECT_TRUE(hasLine(block, "@inPort 0 fxp 1 0 0@"));
  EXPECT_TRUE(hasLine(block, "@inPort 2 fpieee 8 23@"));
  EXPECT_TRUE(hasLine(block, "@method hard DSP@"));
  // The folded unit: its ports, its method and latency 0.
  ReadRun folded;
  ASSERT_EQ(runLine(folded, {"-printMachineReadable", "-noFileGenerate", "FPFoldedALUNR", "5", "10"}), 0);
  const std::vector<std::string> foldedBlock = reportBlock(folded.printed);
  for (const char* line : {"@name FPFoldedALUNR@", "@latency 0@", "@method NewtonRaphson@", "@inPort 0 fpieee 5 10@",
                           "@inPort 1 fpieee 5 10@", "@inPort 2 fxp 3 0 0@", "@inPort 3 fxp 1 0 0@",
                           "@outPort 0 fpieee 5 10@"})
    EXPECT_TRUE(hasLine(foldedBlock, line)) << line;
  EXPECT_NE(folded.printed.find("The pipeline depth of the block is 0 cycle(s)\n"), std::string::npos);
  // Several outputs: each output's bound after the first's, here the sine
  // and the cosine of pi x.
  ReadRun twoOutputs;
  ASSERT_EQ(runLine(twoOutputs, {"-printMachineReadable", "-noFileGenerate", "FPSinCosPiX", "8", "23"}), 0);
  const std::vector<std::string> twoBlock = reportBlock(twoOutputs.printed);
  const auto first = std::find(twoBlock.begin(), twoBlock.end(), "@error 3.00@");
  ASSERT_NE(first, twoBlock.end());
  EXPECT_EQ(*(first + 1), "@errors 2 3.00 2.00@");
  ReadRun given;
  ASSERT_EQ(runLine(given, {"-printMachineReadable", "-noFileGenerate", "-errors", "2", "1", "4", "FPSinCosX", "8", "23"}),
            0);
  EXPECT_TRUE(hasLine(reportBlock(given.printed), "@errors 2 1.00 4.00@"));
  // Without the option, no block.
  ReadRun silent;
  ASSERT_EQ(runLine(silent, {"-noFileGenerate", "FPAdd", "8", "23"}), 0);
  EXPECT_TRUE(reportBlock(silent.printed).empty());
}

// The report's conditional lines, each present or absent by its options.
TEST_F(ArithforgeGeneration, ReportLinesByOption) {
  struct Row {
    std::vector<std::string> options;
    std::vector<std::string> present, absent;
    std::vector<std::string> operands;
  };
  const std::vector<Row> rows = {
      {{"-testbench", "10", "-randomTests"}, {"@test random 10@"}, {"@test exhaustive@"}, {"FPAdd", "8", "23"}},
      {{"-randomTests"}, {}, {"@test random 0@"}, {"FPAdd", "8", "23"}},
      {{"-testbench", "10", "-exhaustiveTests"}, {"@test exhaustive@"}, {"@test random 10@"}, {"FPAdd", "3", "2"}},
      {{"-testbench", "5", "-valRange", "3", "09", "-randomTests"}, {"@valrange 3 09@"}, {}, {"FPAdd", "8", "23"}},
      {{"-testbench", "5", "-valRangeB", "011", "110", "-randomTests"}, {"@valrange 011 110@"}, {}, {"FPAdd", "8", "23"}},
      {{"-valRange", "3", "9"}, {}, {"@valrange 3 9@"}, {"FPAdd", "8", "23"}},
      {{"-testbench", "5", "-expRange", "-2", "3", "-randomTests"}, {"@exprange -2 3@"}, {}, {"FPAdd", "8", "23"}},
      {{"-expRange", "-2", "3"}, {}, {"@exprange -2 3@"}, {"FPAdd", "8", "23"}},
      {{"-correctRounding", "-roundType", "1"}, {"@rounding RD@"}, {}, {"FPAdd", "8", "23"}},
      {{"-correctRounding", "-roundType", "2"}, {"@rounding RU@"}, {}, {"FPAdd", "8", "23"}},
      {{"-correctRounding", "-roundType", "3"}, {"@rounding RZ@"}, {}, {"FPAdd", "8", "23"}},
      {{"-roundType", "1"}, {"@rounding NA@"}, {"@rounding RD@"}, {"FPAdd", "8", "23"}},
      {{"-correctRounding", "-errors", "1", "2"}, {"@rounding NA@", "@error 2.00@"}, {}, {"FPAdd", "8", "23"}},
      {{"-correctRounding", "-errors", "1", "1.5"}, {"@rounding NA@"}, {}, {"FPAdd", "8", "23"}},
      {{"-enable", "-subnormals", "1", "-noChanValid"}, {"@enable 1@", "@subnormals 1@", "@nochanvalid 1@"}, {},
       {"FPAdd", "8", "23"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.options;
    for (const char* a : {"-printMachineReadable", "-noFileGenerate"}) args.push_back(a);
    args.insert(args.end(), row.operands.begin(), row.operands.end());
    SCOPED_TRACE(args.front() + " " + args[1]);
    ReadRun r;
    const int status = runLine(r, args);
    const std::vector<std::string> block = reportBlock(r.printed);
    ASSERT_FALSE(block.empty()) << r.printed;
    for (const std::string& line : row.present) EXPECT_TRUE(hasLine(block, line)) << line;
    for (const std::string& line : row.absent) EXPECT_FALSE(hasLine(block, line)) << line;
    EXPECT_EQ(status, 0) << r.printed;
    if (r.run->settings.testBenchCount > 0) {
      // The test bench follows the report, even without HDL files.
      EXPECT_EQ(textLines(r.printed).back().rfind(" Finished generating testbench having ", 0), 0u);
      EXPECT_TRUE(std::filesystem::exists(m_directory / "topModel" / "topModel_tb.vhd"));
      EXPECT_FALSE(std::filesystem::exists(m_directory / "topModel" / "topModel.vhd"));
      std::filesystem::remove_all(m_directory / "topModel");
    } else {
      EXPECT_EQ(r.printed.find("Finished generating testbench"), std::string::npos);
    }
    EXPECT_TRUE(filesLeft().empty());
  }
}

// What is written: nothing with "-noFileGenerate" and no test bench; the
// VHDL alone (flat) by default; the pin and project listings on request;
// with a test bench the model's directory holds the VHDL, the bench and
// the stimulus and response files, and the finish line counts the vectors.
TEST_F(ArithforgeGeneration, FilesAndTestBenches) {
  namespace fs = std::filesystem;
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> files;  // everything left, sorted
    bool finished;                   // prints the finish line
  };
  const std::vector<Row> rows = {
      {{"-testbench", "0", "-noFileGenerate", "FPAdd", "8", "23"}, {}, false},
      {{"FPAdd", "8", "23"}, {"topModel.vhd"}, false},
      {{"-testbench", "0", "FPAdd", "8", "23"}, {"topModel", "topModel/topModel.vhd"}, false},
      {{"-generateFabrixProject", "FPAdd", "8", "23"},
       {"topModel.vhd", "topModel_pins.txt", "topModel_project.txt"},
       false},
      {{"-testbench", "20", "-randomTests", "-noFileGenerate", "FPAdd", "8", "23"},
       {"topModel", "topModel/topModel_tb.vhd", "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm"},
       true},
      {{"-name", "adder", "-testbench", "20", "-randomTests", "FPSub", "5", "10"},
       {"adder", "adder/adder.vhd", "adder/adder_tb.vhd", "adder/adder_xIn.stm", "adder/adder_xOut.stm"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.args[1]);
    ReadRun r;
    ASSERT_EQ(runLine(r, row.args), 0) << r.printed;
    // Estimates and the pipeline depth are printed whatever is written.
    EXPECT_NE(r.printed.find("Estimated resources LUTs "), std::string::npos);
    EXPECT_NE(r.printed.find("The pipeline depth of the block is "), std::string::npos);
    std::vector<std::string> files = filesLeft();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, row.files);
    if (row.finished) {
      // The count is that of the data lines (valid 1) of the stimulus file.
      const std::string model = r.run->settings.unitModelName;
      std::ifstream in(m_directory / model / (model + "_xIn.stm"));
      int dataLines = 0;
      for (std::string line; std::getline(in, line);) dataLines += line.rfind(" 1 ", 0) == 0 ? 1 : 0;
      EXPECT_GE(dataLines, 20);
      EXPECT_EQ(textLines(r.printed).back(),
                " Finished generating testbench having " + std::to_string(dataLines) + " test cases ");
    } else {
      EXPECT_EQ(r.printed.find("Finished generating testbench"), std::string::npos);
    }
    r.run.reset();
    for (const std::string& name : filesLeft()) fs::remove_all(m_directory / name);
  }
}

// A test-bench run that the test-vector writers would refuse is refused
// before the model is made, with the writers' reason.
TEST_F(ArithforgeGeneration, TestBenchRunsCheckedBeforeTheBuild) {
  struct Row {
    std::vector<std::string> args;
    std::string reason;  // a part of the message
  };
  const std::vector<Row> rows = {
      {{"-randomTests", "-expRange", "200", "300", "FPMultAcc", "8", "23"},
       "The exponent range 200 to 300 does not meet the exponents of input 'a'"},
      {{"-expRange", "-300", "-200", "FPFoldedALUNR", "8", "23"},
       "The exponent range -300 to -200 does not meet the exponents of input 'x'"},
      {{"-enable", "-exhaustiveTests", "FPAdd", "11", "52"}, "above 2147483647"},
      {{"-splitOutputPorts", "FPMultAcc", "8", "23"}, "the unit's outputs cannot be split"},
      {{"-splitOutputPorts", "-exhaustiveTests", "FPAdd", "11", "52"}, "above 2147483647"},
      // A bound from 33 on is a range of values, which an FPC output has not.
      {{"-error", "40", "FPToFPCIEEE", "8", "23"},
       "The error bound 40.000000 of output 'q' cannot be tested: an FPC output takes bounds below 33"},
      {{"-exhaustiveTests", "FPAdd", "11", "52"}, "above 2147483647"},
      {{"-randomTests", "-expRange", "200", "300", "FPAdd", "8", "23"},
       "The exponent range 200 to 300 does not meet the exponents of input 'a'"},
      {{"-injectTestVector", "1", "2.5", "FPAdd", "8", "23"}, "The injected test vector has 1 values; the unit has 2"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-testbench", "10", "-noFileGenerate"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(row.reason);
    ReadRun r;
    try {
      runLine(r, args);
      ADD_FAILURE() << "not refused: " << r.printed;
    } catch (const TestVectorError& e) {
      EXPECT_NE(std::string(e.what()).find(row.reason), std::string::npos) << e.what();
    }
    ASSERT_NE(r.run->unitModel, nullptr);
    EXPECT_FALSE(r.run->unitModel->IsMade());
    EXPECT_EQ(r.printed.find("Estimated resources"), std::string::npos);

    // The program prints the reason and ends with -1.
    std::string printed;
    EXPECT_EQ(mainInProcess(args, printed), -1);
    EXPECT_NE(printed.find("Error: "), std::string::npos);
    EXPECT_NE(printed.find(row.reason), std::string::npos);
  }
  // Without a test bench nothing is checked or written.
  ReadRun plain;
  EXPECT_EQ(runLine(plain, {"-enable", "-exhaustiveTests", "-noFileGenerate", "FPAccHard", "11", "52"}),
            0)
      << plain.printed;
  EXPECT_TRUE(filesLeft().empty());
}

// Failures of the generation layer end the program with their text and
// -1; no exception leaves it.
TEST_F(ArithforgeGeneration, LayerFailuresEndTheRun) {
  std::string printed;
  EXPECT_EQ(mainInProcess({"-constrainLatency", "0", "-frequency", "600", "-noFileGenerate", "FPMultAdd", "11", "52"},
                          printed),
            -1);
  EXPECT_EQ(textLines(printed).back(),
            "Error: Model 'topModel' cannot meet the latency constraint L == 0: its latency cannot go below 1 "
            "cycles.");
  EXPECT_EQ(printed.find("Estimated resources"), std::string::npos);
}

} // namespace
