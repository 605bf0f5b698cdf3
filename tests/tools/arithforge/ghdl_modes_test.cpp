// The cycle-modelling test vectors through the generated benches in GHDL:
// each run is made by the program (or, for a two-output model, by the
// driver on a model built from the layer), passes with a non-zero count of
// checked cycles, and fails once a data line of its responses is
// corrupted. Then the accuracy evaluation over files a results-writing
// bench wrote. Each run is a test of its own, so that they run in
// parallel; a missing ghdl fails them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/builders.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/float_values.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "vorsk/signal.h"

namespace {

namespace fs = std::filesystem;
using arithforge_flow_test::printedNumber;
using arithforge_flow_test::ProgramRun;
using arithforge_flow_test::readWholeFile;
using arithforge_flow_test::runProgram;
using FileLines = std::vector<std::vector<std::string>>;

void writeFields(const fs::path& path, const FileLines& lines) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& line : lines) {
    for (const std::string& f : line) out << ' ' << f << ' ';
    out << '\n';
  }
}

// Corrupts one data line of a response file: the first line of valid 1
// (any line without valid and channel) from `from` on whose value fields
// are all defined gets the second bit of every value field flipped, which
// no alternative of a line can match. Returns the line, -1 when none.
long corruptDataLine(const fs::path& path, bool validAndChannel, std::size_t from) {
  FileLines lines = arithforge_test::fileFields(path.string());
  const std::size_t head = validAndChannel ? 2 : 0;
  for (std::size_t i = from; i < lines.size(); ++i) {
    auto& line = lines[i];
    if (line.size() <= head || (validAndChannel && line[0] != "1")) continue;
    bool defined = true;
    for (std::size_t f = head; f < line.size(); ++f) defined = defined && line[f].find('-') == std::string::npos;
    if (!defined) continue;
    for (std::size_t f = head; f < line.size(); ++f) line[f][1] = line[f][1] == '0' ? '1' : '0';
    writeFields(path, lines);
    return static_cast<long>(i);
  }
  return -1;
}

class ArithforgeGhdlModes : public arithforge_flow_test::ClassicFlowTest {
protected:
  void SetUp() override {
    ClassicFlowTest::SetUp();
    ASSERT_TRUE(arithforge_test::ghdlOnPath()) << "ghdl is not on PATH (install the Debian package ghdl)";
  }

  // Runs the program, simulates its bench, corrupts a data line of each
  // response file in turn and simulates again.
  void generateAndSimulate(const std::vector<std::string>& args, bool validAndChannel = true,
                           std::vector<std::string> responseFiles = {"topModel_xOut.stm"}) {
    const ProgramRun program = runProgram(args, m_directory);
    ASSERT_EQ(program.status, 0) << program.out << program.err;
    const int cases = printedNumber(program.out, "Finished generating testbench having ");
    ASSERT_GT(cases, 0) << program.out;
    const mqx::testing::GhdlRun run =
        mqx::testing::runGhdl(m_directory.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"},
                              "topModel_tb");
    ASSERT_TRUE(run.passed()) << run.describe();
    EXPECT_GT(run.checked, 0);
    for (const std::string& file : responseFiles) {
      SCOPED_TRACE(file);
      const fs::path path = m_directory / "topModel" / file;
      const std::string original = readWholeFile(path.string());
      ASSERT_GE(corruptDataLine(path, validAndChannel, 0), 0);
      const mqx::testing::GhdlRun failed = mqx::testing::runGhdl(m_directory.string(), {}, "topModel_tb");
      EXPECT_FALSE(failed.passed()) << failed.describe();
      EXPECT_GT(failed.errors, 0) << failed.describe();
      std::ofstream(path, std::ios::trunc | std::ios::binary) << original;
    }
  }

  std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  }
  const std::vector<std::string> kRandom = {"-testbench", "200", "-randomTests"};
};

// ---------------------------------------------------------------- enable

TEST_F(ArithforgeGhdlModes, EnableAtSingle) {
  generateAndSimulate(with({"-enable"}, with(kRandom, {"FPAdd", "8", "23"})));
}
TEST_F(ArithforgeGhdlModes, EnableAtHalf) {
  generateAndSimulate(with({"-enable", "-frequency", "300"}, with(kRandom, {"FPAdd", "5", "10"})));
}
TEST_F(ArithforgeGhdlModes, EnableWithoutValidAndChannel) {
  generateAndSimulate(with({"-enable", "-noChanValid"}, with(kRandom, {"FPAdd", "8", "23"})), false);
}

// ---------------------------------------------------------------- split outputs

TEST_F(ArithforgeGhdlModes, SplitOutputPortsOfAnAdder) {
  generateAndSimulate(with({"-splitOutputPorts"}, with(kRandom, {"FPAdd", "8", "23"})), true, {"topModel_xOut0.stm"});
}

// The kinds of vector besides random ones through the cycle model: the
// special values of the adder-subtractor with split outputs, special values
// with subnormals and the cancellation walks with an enable, the injected
// vector with split outputs.
TEST_F(ArithforgeGhdlModes, SpecialValuesWithSplitOutputs) {
  generateAndSimulate({"-testbench", "300", "-randomTests", "-specialCaseTests", "-splitOutputPorts", "FPAddSub", "7",
                       "21"},
                      true, {"topModel_xOut0.stm"});
}
TEST_F(ArithforgeGhdlModes, SpecialValuesWithSubnormalsAndEnable) {
  generateAndSimulate(
      {"-testbench", "300", "-randomTests", "-specialCaseTests", "-subnormals", "1", "-enable", "FPAdd", "7", "21"});
}
TEST_F(ArithforgeGhdlModes, CancellationWithEnable) {
  generateAndSimulate({"-testbench", "30", "-randomTests", "-cancellationTests", "-enable", "FPAdd", "7", "21"});
}
// The subtractor's walks, the adder's with the second operand negated.
TEST_F(ArithforgeGhdlModes, SubtractorWalks) {
  generateAndSimulate({"-testbench", "10", "-cancellationTests", "-nearZeroTests", "-nearInfinityTests", "FPSub", "5",
                       "10"});
}
TEST_F(ArithforgeGhdlModes, InjectedVectorWithSplitOutputs) {
  generateAndSimulate({"-testbench", "30", "-randomTests", "-splitOutputPorts", "-injectTestVector", "1", "0.5",
                       "FPSinCosX", "7", "21"},
                      true, {"topModel_xOut0.stm", "topModel_xOut1.stm"});
}

// The model of two float nodes: q0 = a + b and q1 = (a + b) * b, each
// rounded to nearest even into (8,23) with subnormals flushed.
class SumAndProduct : public CFuncUnitFunctionInterface {
public:
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    NumValue sum(NumValue::allocateMPFR(precisions.at(0)));
    mqx::floatFunction(mqx::FloatOp::Add, sum.fp, in.at(0).fp, in.at(1).fp, nullptr, roundings.at(0),
                       mqx::FloatTie::Even, subnormalize);
    // The hardware's sum, as the product reads it.
    mpfr_t exact, s;
    mpfr_inits2(24, exact, s, static_cast<mpfr_ptr>(nullptr));
    mqx::floatFunction(mqx::FloatOp::Add, exact, in.at(0).fp, in.at(1).fp, nullptr, MPFR_RNDN, mqx::FloatTie::Even,
                       false);
    mqx::roundToFloatFormat(s, exact, 8, 23, false);
    NumValue product(NumValue::allocateMPFR(precisions.at(1)));
    mqx::floatFunction(mqx::FloatOp::Mul, product.fp, s, in.at(1).fp, nullptr, roundings.at(1), mqx::FloatTie::Even,
                       subnormalize);
    mpfr_clears(exact, s, static_cast<mpfr_ptr>(nullptr));
    out.push_back(sum);
    out.push_back(product);
  }
};

TEST_F(ArithforgeGhdlModes, SplitOutputsOfTwoFloatNodes) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  options.stimulusBase2 = true;
  options.testBenchFlag2 = false;
  options.setCreateFlatFileStructure(false);
  options.setOptionValue(CSynthSingleEntity::optionSplitOutputPorts, 1);
  options.errors = {1.0f, 0.5f};
  vorsk::FloatingPoint format(8, 23);
  const PortSpecList inputs{{"a", &format}, {"b", &format}};
  const PortSpecList outputs{{"q0", &format}, {"q1", &format}};
  int latencies[2] = {0, 0};
  {
    CSynthSingleEntity model(&options, "twoOut", inputs, outputs, WRAPPER_NONE);
    model.setHasValidAndChannel(true);
    model.setIsFloatingPoint(true);
    vorsk::Signal* a = model.GetInputSignal(0);
    vorsk::Signal* b = model.GetInputSignal(1);
    vorsk::Signal* sum = fpAdd(a, b, nullptr, "sum");
    vorsk::Signal* product = fpMul(sum, b, nullptr, "product");
    model.SetOutputSignal(0, sum);
    model.SetOutputSignal(1, product);
    model.Make();
    model.EnableGeneration(4);
    ASSERT_TRUE(model.Generate());
    ASSERT_TRUE(model.WriteAutomaticKitcoreTestBench());
    model.CloseTestbenchHandles();
    for (int k = 0; k < 2; ++k)
      latencies[k] = model.GetOutputUnit(k)->get_tStep() - model.GetInputUnit()->get_tStep();
    SignalManager::clearCreatedSignals();
  }
  ASSERT_GE(latencies[0], 1);
  ASSERT_GT(latencies[1], latencies[0]);
  SumAndProduct unit;
  TestingOptions t;
  t.testCount = 300;
  t.randomTests = true;
  t.faithful = true;
  t.errors = options.errors;
  t.outLatency = {latencies[0], latencies[1]};
  ::testing::internal::CaptureStdout();
  const int count = populateStmFilesFP(&unit, "twoOut", inputs, outputs, latencies[1], t);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(count, 300);
  const std::vector<std::string> files = {"twoOut/twoOut.vhd", "twoOut/twoOut_tb.vhd"};
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(m_directory.string(), files, "twoOut_tb");
  ASSERT_TRUE(run.passed()) << run.describe();
  for (int k = 0; k < 2; ++k) {
    const fs::path path = m_directory / "twoOut" / ("twoOut_xOut" + std::to_string(k) + ".stm");
    const std::string original = readWholeFile(path.string());
    ASSERT_GE(corruptDataLine(path, true, 0), latencies[k]);
    const mqx::testing::GhdlRun failed = mqx::testing::runGhdl(m_directory.string(), {}, "twoOut_tb");
    EXPECT_FALSE(failed.passed()) << "output " << k << ": " << failed.describe();
    std::ofstream(path, std::ios::trunc | std::ios::binary) << original;
  }
}

// ---------------------------------------------------------------- accumulators

TEST_F(ArithforgeGhdlModes, MultiplyAccumulatorAtSingle) {
  generateAndSimulate(with(kRandom, {"FPMultAcc", "8", "23"}));
}
TEST_F(ArithforgeGhdlModes, MultiplyAccumulatorAtHalf) {
  generateAndSimulate(with(kRandom, {"FPMultAcc", "5", "10"}));
}
TEST_F(ArithforgeGhdlModes, MultiplyAccumulatorAtDouble) {
  generateAndSimulate(with(kRandom, {"FPMultAcc", "11", "52"}));
}
TEST_F(ArithforgeGhdlModes, MultiplyAccumulatorWithEnable) {
  generateAndSimulate(with({"-enable", "-correctRounding"}, with(kRandom, {"FPMultAcc", "8", "23"})));
}
TEST_F(ArithforgeGhdlModes, MultiplyAccumulatorCombinational) {
  generateAndSimulate(with({"-pipelining", "0"}, with(kRandom, {"FPMultAcc", "8", "23"})));
}
TEST_F(ArithforgeGhdlModes, AccumulatorAtSingle) { generateAndSimulate(with(kRandom, {"FPAccHard", "8", "23"})); }

// ---------------------------------------------------------------- folded unit

TEST_F(ArithforgeGhdlModes, FoldedUnitAtSingle) {
  generateAndSimulate({"-testbench", "40", "FPFoldedALUNR", "8", "23"});
}
TEST_F(ArithforgeGhdlModes, FoldedUnitAtHalf) {
  generateAndSimulate({"-correctRounding", "-testbench", "40", "FPFoldedALUNR", "5", "10"});
}

// ---------------------------------------------------------------- accuracy evaluation

// Where a data token of a .sim file is flipped: output `output` (field 2 +
// output of a line with valid and channel), at character `character` of
// its token (a fraction bit), on the first line from `from` (a fraction of
// the file) on whose valid is 1, whose token is defined and whose exponent,
// characters 1 to exponentBits, is neither all zeros nor all ones.
struct Flip {
  std::size_t output = 0;
  std::size_t character = 20;
  int exponentBits = 8;
  double from = 0.5;
  // The last line of valid 1 (the folded unit's last result) instead.
  bool lastLine = false;
  // The last output is the 3-bit code of an FPC number: the line's must be
  // the regular code 000.
  bool fpcCode = false;
};

// A results-writing bench ("-vsimToFile") writes its .sim file; the same
// command with "-evaluateAccuracy" over the stimulus file and that file
// finds no failure in any of the outputs; a copy with one data token
// flipped finds exactly one failed value, in the output flipped.
void evaluateSimulatedResults(const fs::path& dir, const std::vector<std::string>& args, std::size_t outputs = 1,
                              const Flip& flip = Flip()) {
  const ProgramRun program = runProgram(args, dir);
  ASSERT_EQ(program.status, 0) << program.out << program.err;
  const mqx::testing::GhdlRun run =
      mqx::testing::runGhdl(dir.string(), {"topModel/topModel.vhd", "topModel/topModel_tb.vhd"}, "topModel_tb");
  ASSERT_EQ(run.status, 0) << run.describe();
  ASSERT_GT(run.written, 0) << run.describe();
  const fs::path sim = dir / "topModel" / "topModel_xOut.stm.sim";
  const FileLines results = arithforge_test::fileFields(sim.string());
  ASSERT_EQ(static_cast<long>(results.size()), run.written);

  auto counts = [&](std::size_t failedOutput, int failures) {
    std::string text;
    for (std::size_t k = 0; k < outputs; ++k)
      text += "@out " + std::to_string(k) + " #failedValues " + std::to_string(k == failedOutput ? failures : 0) +
              " times@\n@out " + std::to_string(k) + " #failedSpecial 0 times@\n";
    return text + "@@end\n";
  };
  std::vector<std::string> evaluate = {"-evaluateAccuracy", "topModel/topModel_xIn.stm", "topModel/topModel_xOut.stm.sim"};
  evaluate.insert(evaluate.end(), args.begin(), args.end());
  const ProgramRun clean = runProgram(evaluate, dir);
  ASSERT_EQ(clean.status, 0) << clean.out;
  EXPECT_NE(clean.out.find(counts(0, 0)), std::string::npos) << clean.out;
  EXPECT_GT(printedNumber(clean.out, "Compared "), 0) << clean.out;

  // One regular value flipped in a fraction bit, on a line of valid 1
  // past the pipeline's first cycles.
  FileLines flipped = results;
  bool done = false;
  const std::size_t field = 2 + flip.output;
  auto regular = [&](const std::vector<std::string>& line) {
    if (line.size() != 2 + outputs || line[0] != "1" || line[field].find('-') != std::string::npos) return false;
    if (flip.fpcCode && line.back() != "000") return false;
    const std::string exponent = line[field].substr(1, static_cast<std::size_t>(flip.exponentBits));
    return exponent.find('0') != std::string::npos && exponent.find('1') != std::string::npos;
  };
  if (flip.lastLine) {
    for (std::size_t i = flipped.size(); i-- > 0 && !done;)
      if (flipped[i].size() == 2 + outputs && flipped[i][0] == "1") {
        ASSERT_TRUE(regular(flipped[i])) << "the last result is not a regular number";
        auto& token = flipped[i][field];
        token[flip.character] = token[flip.character] == '0' ? '1' : '0';
        done = true;
      }
  } else {
    for (std::size_t i = static_cast<std::size_t>(static_cast<double>(flipped.size()) * flip.from);
         i < flipped.size() && !done; ++i) {
      if (!regular(flipped[i])) continue;
      auto& token = flipped[i][field];
      token[flip.character] = token[flip.character] == '0' ? '1' : '0';
      done = true;
    }
  }
  ASSERT_TRUE(done);
  writeFields(dir / "flipped.sim", flipped);
  evaluate[2] = "flipped.sim";
  // The one failure ends the evaluation with status 255 after its report.
  const ProgramRun one = runProgram(evaluate, dir);
  ASSERT_EQ(one.status, 255) << one.out;
  EXPECT_NE(one.out.find(counts(flip.output, 1) +
                         "Error: 1 value fails the accuracy the unit is built for (the @out lines above count them "
                         "per output)\n"),
            std::string::npos)
      << one.out;
}

TEST_F(ArithforgeGhdlModes, AccuracyOfSimulatedResults) {
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "300", "-randomTests", "FPAdd", "8", "23"});
}
TEST_F(ArithforgeGhdlModes, AccuracyOfSimulatedResultsWithEnable) {
  evaluateSimulatedResults(m_directory,
                           {"-enable", "-vsimToFile", "-testbench", "300", "-randomTests", "FPAdd", "8", "23"});
}

// The units whose test vectors model their cycles: one latency per output,
// the running accumulator (with and without an enable), and the folded
// unit's multi-cycle protocol, whose compared records are the last of each
// operation.
TEST_F(ArithforgeGhdlModes, AccuracyOfSplitOutputs) {
  evaluateSimulatedResults(m_directory,
                           {"-splitOutputPorts", "-vsimToFile", "-testbench", "300", "-randomTests", "FPAdd", "8", "23"});
}
TEST_F(ArithforgeGhdlModes, AccuracyOfTheMultiplyAccumulator) {
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "300", "-randomTests", "FPMultAcc", "8", "23"});
}
TEST_F(ArithforgeGhdlModes, AccuracyOfTheMultiplyAccumulatorWithEnable) {
  evaluateSimulatedResults(m_directory, {"-enable", "-correctRounding", "-vsimToFile", "-testbench", "300",
                                         "-randomTests", "FPMultAcc", "8", "23"});
}
TEST_F(ArithforgeGhdlModes, AccuracyOfTheFoldedUnit) {
  Flip flip;
  flip.lastLine = true;
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "30", "FPFoldedALUNR", "8", "23"}, 1, flip);
}

// Units with FPC ports: the numbers are read with their codes. The FPC
// number (sign, exponent two bits wider than the IEEE one, fraction) gets
// its third fraction bit flipped; its code is output 1.
Flip fpcFlip(int exponentBits) {
  Flip flip;
  flip.character = static_cast<std::size_t>(1 + exponentBits + 3);
  flip.exponentBits = exponentBits;
  flip.fpcCode = true;
  return flip;
}
TEST_F(ArithforgeGhdlModes, AccuracyOfFPCOutputs) {
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "300", "-randomTests", "FPToFPCIEEE", "8", "23"},
                           2, fpcFlip(10));
}
TEST_F(ArithforgeGhdlModes, AccuracyOfFPCOperandsAndOutputs) {
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "300", "-randomTests", "FPCIEEEALU", "7", "10"},
                           2, fpcFlip(7));
}
TEST_F(ArithforgeGhdlModes, AccuracyOfFPCOperands) {
  evaluateSimulatedResults(m_directory, {"-vsimToFile", "-testbench", "300", "-randomTests", "FPCIEEEToFP", "10", "23"});
}

} // namespace
