// The generation layer's automatic test bench reads exactly the files the
// test-vector driver writes: a unit model around a floating-point adder is
// built, made, generated and given its bench as the core generator does,
// the driver writes the stimulus and response files from a second adder's
// bit-accurate model, and GHDL runs the bench to a verdict of success.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/ghdl.h"
#include "mqx_common/units.h"
#include "vorsk/generator_types.h"

namespace {

class ArithforgeGhdlBench : public arithforge_test::WorkingDirectoryTest {};

struct BenchRow {
  int wE, wF;
  bool subnormals;
  bool faithful;
  bool exhaustive;
};

TEST_F(ArithforgeGhdlBench, DriverFilesPassTheGeneratedBench) {
  ARITHFORGE_REQUIRE_GHDL("the driver's files through the generated bench");
  for (const BenchRow& row : {BenchRow{5, 10, true, false, false}, BenchRow{3, 2, false, true, true},
                              BenchRow{5, 10, false, true, false}, BenchRow{3, 2, false, false, true},
                              BenchRow{8, 23, false, false, false}, BenchRow{8, 23, true, true, false}}) {
    SCOPED_TRACE("(" + std::to_string(row.wE) + "," + std::to_string(row.wF) + ")");
    // Each row starts from MPFR's exponent range of the test: the driver
    // leaves the range of a run with subnormals in force after it.
    mpfr_set_emin(m_emin);
    mpfr_set_emax(m_emax);
    CModelOptions options(true);
    options.clockFrequencyMHz = 300;
    options.stimulusBase2 = true;
    options.testBenchFlag2 = false;
    options.setCreateFlatFileStructure(false);
    options.setOptionValue(floatOption::subnormals, row.subnormals ? 1 : 0);
    options.setOptionValue(floatOption::faithfulRes, row.faithful ? 1 : 0);
    options.errors = {row.faithful ? 1.0f : 0.5f};
    vorsk::FloatingPoint format(static_cast<unsigned>(row.wE), static_cast<unsigned>(row.wF));
    const PortSpecList inputs{{"a", &format}, {"b", &format}};
    const PortSpecList outputs{{"q", &format}};

    const std::string name = "topModel" + std::to_string(row.wF);
    CSynthSingleEntity model(&options, name, inputs, outputs, WRAPPER_NONE);
    model.setSynthesisStyle(1);
    CSynthSingleEntity benchModel(&options, name + "Test", inputs, outputs, WRAPPER_NONE);
    benchModel.setSynthesisStyle(1);
    auto* unit = new CFloatAdd(&model, "fpAddTest", row.wE, row.wF, 0, row.faithful, 1, 0, false, false);
    auto* benchUnit = new CFloatAdd(&benchModel, "fpAddTestBench", row.wE, row.wF, 0, row.faithful, 1, 0, false, false);
    for (CFloatAdd* u : {unit, benchUnit}) {
      u->getInPort(CFloatAdd::I_X)->setIEEE(row.wE, row.wF);
      u->getInPort(CFloatAdd::I_Y)->setIEEE(row.wE, row.wF);
      u->getOutPort(CFloatAdd::O_R)->setIEEE(row.wE, row.wF);
    }
    model.setIsFloatingPoint(true);
    model.setHasValidAndChannel(true);
    unit->setSTMFileBaseName(name);
    unit->setIsSTMEnabled(true);
    model.setEntity(unit);
    model.setPropertyValue(synthProp::deviceLevel, 1);
    model.Make("");
    model.EnableGeneration(4);
    ASSERT_TRUE(model.Generate());
    const int latency = model.inputToOutputLatency(true);
    ASSERT_GE(latency, 1);
    ASSERT_TRUE(model.WriteAutomaticKitcoreTestBench());
    model.CloseTestbenchHandles();

    TestingOptions t;
    t.component = componentCode::FPAdd;
    t.testCount = 300;
    t.randomTests = !row.exhaustive;
    t.exhaustiveTests = row.exhaustive;
    t.specialCaseTests = true;
    t.subnormals = row.subnormals;
    t.faithful = row.faithful;
    t.errors = options.errors;
    // The driver draws from the C library's generator, which it never
    // seeds: each row starts it from the state of a process that never
    // seeded it, so that its vectors do not depend on what ran before.
    std::srand(1);
    ::testing::internal::CaptureStdout();
    const int count = populateStmFilesFP(benchUnit, model.GetFileName(), inputs, outputs, latency, t);
    ::testing::internal::GetCapturedStdout();
    ASSERT_GT(count, 0);

    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
        m_directory.string(),
        {model.GetFileInModelDir(model.GetFileName() + ".vhd"), model.GetFileInModelDir(model.GetFileName() + "_tb.vhd")},
        model.GetFileName() + "_tb");
    EXPECT_TRUE(run.passed()) << run.describe();
    // Every vector the driver wrote is compared (valid 1 after the fill).
    EXPECT_EQ(run.checked, count) << run.describe();

    // Damaged responses fail the same bench: the exponent's top bit flipped
    // in every alternative of the first data line (a bit in which
    // alternatives a few units apart never differ, so the flipped set is
    // never the same set), or the last line removed.
    const std::string responses = (m_directory / model.GetFileName() / (model.GetFileName() + "_xOut.stm")).string();
    std::vector<std::string> lines;
    {
      std::ifstream in(responses);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    const std::size_t firstData = static_cast<std::size_t>(latency);
    ASSERT_GT(lines.size(), firstData + 1);
    std::vector<std::string> flipped = lines;
    {
      // Fields: valid, channel, then the alternatives, sign bit first.
      std::istringstream fields(lines[firstData]);
      std::string rebuilt, field;
      for (int k = 0; fields >> field; ++k) {
        if (k >= 2) field[1] = field[1] == '1' ? '0' : '1';
        rebuilt += " " + field + " ";
      }
      flipped[firstData] = rebuilt;
    }
    std::vector<std::string> shortened(lines.begin(), lines.end() - 1);
    for (const auto& damaged : {flipped, shortened}) {
      {
        std::ofstream out(responses, std::ios::trunc);
        for (const std::string& line : damaged) out << line << '\n';
      }
      const mqx::testing::GhdlRun again = mqx::testing::runGhdl(m_directory.string(), {}, model.GetFileName() + "_tb");
      EXPECT_FALSE(again.passed()) << again.describe();
    }
  }
}

// A bench that never ends is stopped at the end of its time limit, the run
// marked timed out and failed; the same bench with an end runs to its
// verdict within the limit.
TEST_F(ArithforgeGhdlBench, ABenchThatDoesNotEndIsStoppedAtItsTimeLimit) {
  ARITHFORGE_REQUIRE_GHDL("a bench that does not end");
  for (const bool ends : {false, true}) {
    std::ofstream(m_directory / "clock_tb.vhd")
        << "entity clock_tb is end entity;\n"
           "architecture bench of clock_tb is\n"
           "begin\n"
           "  process\n"
           "    variable n : natural := 0;\n"
           "  begin\n"
           "    wait for 1 ns;\n"
           "    n := n + 1;\n"
        << (ends ? "    if n = 10 then report \"checked 10 cycles, 0 errors\"; wait; end if;\n" : "")
        << "  end process;\n"
           "end architecture;\n";
    const auto started = std::chrono::steady_clock::now();
    const mqx::testing::GhdlRun run = mqx::testing::runGhdl(m_directory.string(), {"clock_tb.vhd"}, "clock_tb", 2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.timedOut, !ends) << run.describe();
    EXPECT_EQ(run.passed(), ends) << run.describe();
    EXPECT_LT(seconds, 30.0);
    if (!ends) {
      EXPECT_EQ(run.step, "run");
      EXPECT_NE(run.describe().find("(stopped after 2 s)"), std::string::npos) << run.describe();
    }
  }
}

void requireGhdlOfABench() { ARITHFORGE_REQUIRE_GHDL("a bench"); }

// Without ghdl on PATH a test that simulates fails, saying why; it is never
// skipped.
TEST(ArithforgeGhdlRequirement, AMissingSimulatorFailsTheTest) {
  const char* previous = std::getenv("PATH");
  const std::string saved = previous ? previous : "";
  setenv("PATH", "/nonexistent-directory", 1);
  EXPECT_FALSE(arithforge_test::ghdlOnPath());
  EXPECT_FATAL_FAILURE(requireGhdlOfABench(), "ghdl is not on PATH: cannot simulate a bench");
  if (previous)
    setenv("PATH", saved.c_str(), 1);
  else
    unsetenv("PATH");
  EXPECT_TRUE(arithforge_test::ghdlOnPath());
}

} // namespace
