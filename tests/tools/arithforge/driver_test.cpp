// The test-vector driver's direct mode: categories, channels, fill and flush
// lines, counts, console output, MPFR's exponent range, its refusals, write
// failures, and whole runs checked against the machine's float and double
// arithmetic.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "arithforge_test_support.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/test_vector_driver.h"

namespace {

using arithforge_test::fileLines;
using arithforge_test::lineFields;
using arithforge_test::machineValue;
using arithforge_test::RoundedFloatUnit;
using arithforge_test::sameMachineValue;

class ArithforgeDriverRun : public arithforge_test::DriverRunTest {
protected:
  // The two inputs and the output of a half-precision adder.
  PortSpecList halfInputs() { return {ports.ieee("a", 5, 10), ports.ieee("b", 5, 10)}; }
  PortSpecList halfOutput() { return {ports.ieee("q", 5, 10)}; }
};

int channelOf(const std::string& line) { return std::stoi(lineFields(line).at(1), nullptr, 2); }

// The categories in their order, each with channels from 0 (wrapping after
// 255); fill lines open the response file and flush lines close the
// stimulus file; the count leaves both out.
TEST_F(ArithforgeDriverRun, DirectModeCategories) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 3, 2);
  const PortSpecList inputs = {ports.ieee("a", 3, 2), ports.ieee("b", 3, 2)};
  const PortSpecList outputs = {ports.ieee("q", 3, 2)};
  arithforge_test::Number injected0(1.0, 100), injected1(-0.75, 100);
  TestingOptions t;
  t.component = componentCode::FPAdd;
  t.testCount = 300;
  t.randomTests = t.exhaustiveTests = t.handTesting = t.specialCaseTests = t.injectTestVector = true;
  t.piTestCount = 3;  // not a trigonometric unit: skipped
  t.injectedValues = {injected0, injected1};
  const int sizes[] = {300, 4096, 5, 169, 1};
  const int total = 300 + 4096 + 5 + 169 + 1;
  EXPECT_EQ(run(adder, "adder", inputs, outputs, 2, t), total);
  EXPECT_EQ(adder.calls, 3 * total);
  EXPECT_NE(printed.find("\n Should generate at least 4096 test vectors \n"), std::string::npos);
  EXPECT_NE(printed.find("input  file = ./adder/adder_xIn.stm\n"), std::string::npos);
  // Outside a terminal (the captured output) every category ends with one
  // line of a full bar, and no bar is drawn on the way.
  std::size_t bars = 0;
  for (std::size_t at = 0; (at = printed.find("100% [========================================]\n", at)) != std::string::npos;
       ++at)
    ++bars;
  EXPECT_EQ(bars, 5u);
  EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;

  const std::vector<std::string> stimulus = fileLines("adder/adder_xIn.stm");
  const std::vector<std::string> response = fileLines("adder/adder_xOut.stm");
  ASSERT_EQ(stimulus.size(), static_cast<std::size_t>(total + 2));
  ASSERT_EQ(response.size(), static_cast<std::size_t>(total + 2));
  EXPECT_EQ(response[0], " 0  00000000  ------ ");
  EXPECT_EQ(response[1], " 0  00000000  ------ ");
  EXPECT_EQ(stimulus[total], " 0  00000001  000000  000000 ");
  EXPECT_EQ(stimulus[total + 1], " 0  00000001  000000  000000 ");
  std::size_t line = 0;
  for (int size : sizes)
    for (int i = 0; i < size; ++i, ++line) {
      ASSERT_EQ(channelOf(stimulus[line]), i % 256) << line;
      ASSERT_EQ(channelOf(response[line + 2]), i % 256) << line;
    }
  // Recognisable vectors: the first exhaustive one (-0, -0), the first
  // hand test (1, -1), the second special case (+0, -0), the injected one.
  EXPECT_EQ(stimulus[300], " 1  00000000  100000  100000 ");
  EXPECT_EQ(stimulus[300 + 4096], " 1  00000000  001100  101100 ");
  EXPECT_EQ(stimulus[300 + 4096 + 5 + 1], " 1  00000001  000000  100000 ");
  EXPECT_EQ(stimulus[total - 1], " 1  00000000  001100  101010 ");
  EXPECT_EQ(response[total + 1], " 1  00000000  000100 ");  // 1 - 0.75
}

// Latency 0: neither fill nor flush lines. A second run truncates the
// files of the first.
TEST_F(ArithforgeDriverRun, LatencyZeroAndRepeatedRuns) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 5, 10);
  const PortSpecList inputs = halfInputs(), outputs = halfOutput();
  TestingOptions t;
  t.testCount = 100;
  t.randomTests = true;
  EXPECT_EQ(run(adder, "half", inputs, outputs, 0, t), 100);
  EXPECT_EQ(printed.find("Should generate"), std::string::npos);
  std::vector<std::string> stimulus = fileLines("half/half_xIn.stm");
  ASSERT_EQ(stimulus.size(), 100u);
  EXPECT_EQ(channelOf(stimulus.front()), 0);
  EXPECT_EQ(channelOf(stimulus.back()), 99);
  EXPECT_EQ(fileLines("half/half_xOut.stm").size(), 100u);
  t.testCount = 7;
  EXPECT_EQ(run(adder, "half", inputs, outputs, 0, t), 7);
  EXPECT_EQ(fileLines("half/half_xIn.stm").size(), 7u);
  EXPECT_EQ(fileLines("half/half_xOut.stm").size(), 7u);
}

// The edge-region sequences come after the fill lines and before the
// categories, whose channels start again at 0.
TEST_F(ArithforgeDriverRun, EdgeRegionsBeforeTheCategories) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);
  TestingOptions t;
  t.component = componentCode::FPAdd;
  t.testCount = 10;
  t.randomTests = t.cancellationTests = true;
  EXPECT_EQ(run(adder, "edges", {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}, {ports.ieee("q", 8, 23)}, 1, t),
            1010);
  const std::vector<std::string> stimulus = fileLines("edges/edges_xIn.stm");
  const std::vector<std::string> response = fileLines("edges/edges_xOut.stm");
  ASSERT_EQ(stimulus.size(), 1011u);
  ASSERT_EQ(response.size(), 1011u);
  EXPECT_EQ(lineFields(response[0])[2], std::string(32, '-'));
  // Two cancellation batches: channels (d * 500 + m) modulo 256.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(channelOf(stimulus[i]), i % 256);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(channelOf(stimulus[1000 + i]), i);
}

TEST(ArithforgeDriver, RoundingModes) {
  arithforge_test::Ports ports;
  const PortSpecList outputs = {ports.ieee("q", 5, 10), ports.fixed("r", 8, 2, true)};
  const mpfr_rnd_t chosen[] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};
  for (int r = 0; r < 4; ++r) {
    TestingOptions t;
    t.roundType = r;
    std::vector<mpfr_rnd_t> up, down, mode;
    std::vector<unsigned> precisions;
    setupOutputRoundingModes(outputs, t, up, down, mode, precisions);
    EXPECT_EQ(up, (std::vector<mpfr_rnd_t>{MPFR_RNDU, MPFR_RNDU}));
    EXPECT_EQ(down, (std::vector<mpfr_rnd_t>{MPFR_RNDD, MPFR_RNDD}));
    EXPECT_EQ(mode, (std::vector<mpfr_rnd_t>{chosen[r], chosen[r]}));
    EXPECT_EQ(precisions, (std::vector<unsigned>{11, 200}));
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestingOptions bad;
  bad.roundType = 4;
  std::vector<mpfr_rnd_t> up, down, mode;
  std::vector<unsigned> precisions;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setupOutputRoundingModes(outputs, bad, up, down, mode, precisions);
      },
      ::testing::ExitedWithCode(255), "\nRounding mode is an option in the range 0-3$");
}

TEST(ArithforgeDriver, ProgressBar) {
  struct Row {
    int done, total, interval;
    std::string text;
  };
  const std::string full(40, '='), empty(40, ' ');
  const Row rows[] = {
      {0, 10, 1000, "  0% [" + empty + "]\r"},
      {5, 10, 1, " 50% [" + std::string(20, '=') + std::string(20, ' ') + "]\r"},
      {1, 3, 1, " 33% [" + std::string(13, '=') + std::string(27, ' ') + "]\r"},
      {2000, 3000, 1000, " 66% [" + std::string(26, '=') + std::string(14, ' ') + "]\r"},
      {3, 3, 1, "100% [" + full + "]\r"},
      {7, 10, 5, ""},
      {0, 0, 1, "100% [" + full + "]\r"},
  };
  // On a terminal the bar redraws itself.
  setProgressBarOnTerminal(true);
  for (const Row& row : rows) {
    ::testing::internal::CaptureStdout();
    printProgressBar(row.done, row.total, 40, row.interval);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.text) << row.done << "/" << row.total;
  }
  ::testing::internal::CaptureStdout();
  finishProgressBar(7, 40);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100% [" + full + "]\r\n");
  // Into a file or a pipe: nothing on the way, one line at the end.
  setProgressBarOnTerminal(false);
  for (const Row& row : rows) {
    ::testing::internal::CaptureStdout();
    printProgressBar(row.done, row.total, 40, row.interval);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << row.done << "/" << row.total;
  }
  ::testing::internal::CaptureStdout();
  finishProgressBar(7, 40);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "100% [" + full + "]\n");
  // Without a fixed answer the terminal is asked: the captured output is a
  // file.
  setProgressBarOnTerminal(std::nullopt);
  EXPECT_FALSE(progressBarOnTerminal());
}

// With one IEEE output and subnormals, MPFR's range is set to the output's
// format at the bottom (its top the widest, so that an overflow is not
// clipped to the largest finite number) and stays so; otherwise it is left
// alone.
TEST_F(ArithforgeDriverRun, ExponentRangeOfTheOutput) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 5, 10);
  const PortSpecList inputs = halfInputs();
  TestingOptions t;
  t.testCount = 3;
  t.randomTests = true;
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  run(adder, "u", inputs, halfOutput(), 0, t);
  EXPECT_EQ(mpfr_get_emin(), emin);
  t.subnormals = true;
  RoundedFloatUnit twoResults(RoundedFloatUnit::ADD, 5, 10, false, 2);
  run(twoResults, "u", inputs, {ports.ieee("q", 5, 10), ports.ieee("r", 5, 10)}, 0, t);
  EXPECT_EQ(mpfr_get_emin(), emin);
  EXPECT_EQ(mpfr_get_emax(), emax);
  run(adder, "u", inputs, halfOutput(), 0, t);
  EXPECT_EQ(mpfr_get_emin(), 3 - 16 - 10);
  EXPECT_EQ(mpfr_get_emax(), mpfr_get_emax_max());
}

TEST_F(ArithforgeDriverRun, ExecutionModelIsUnreachable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 5, 10);
  const PortSpecList inputs = halfInputs(), outputs = halfOutput();
  TestingOptions t;
  t.testCount = 2;
  t.randomTests = true;
  t.useExecuteModel = true;
  EXPECT_EXIT(populateStmFilesFP(&adder, "x", inputs, outputs, 0, t), ::testing::ExitedWithCode(100),
              "Code should be unreachable");
}

// Runs the driver cannot carry out are refused before any file is opened;
// the refusals of the vectors' kinds (counts, widths, ranges, the injected
// vector) also with an enable, with split outputs and with both, whose
// cycle model writes the vectors of every kind.
TEST_F(ArithforgeDriverRun, Refusals) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);
  const PortSpec x = ports.ieee("a", 8, 23), y = ports.ieee("b", 8, 23), q = ports.ieee("q", 8, 23);
  arithforge_test::Number one(1.0, 53);
  struct Row {
    const char* expected;
    std::function<void(TestingOptions&, PortSpecList&, PortSpecList&, std::string&)> change;
    // A refusal of the vectors' kinds, in every cycle mode.
    bool everyMode = false;
  };
  const Row rows[] = {
      {"1 outputs but 2 output latencies", [](auto& t, auto&, auto&, auto&) { t.outLatency = {2, 3}; }},
      {"The latency -1 of output 'q' is negative", [](auto& t, auto&, auto&, auto&) { t.outLatency = {-1}; }},
      {"one floating-point output",
       [&](auto& t, auto&, auto& out, auto&) {
         t.component = 26;
         out = {ports.fixed("w", 8, 0, false)};
       }},
      {"one floating-point output",
       [&](auto& t, auto&, auto& out, auto&) {
         t.component = 29;
         out = {q, q};
       }},
      {"multi-cycle test vectors need", [](auto& t, auto&, auto&, auto&) { t.component = 78; }},
      {"accumulator test vectors go to one response file",
       [](auto& t, auto&, auto&, auto&) {
         t.component = 26;
         t.outLatency = {1};
       }},
      {"multi-cycle test vectors go to one response file",
       [&](auto& t, auto& in, auto&, auto&) {
         t.component = 78;
         t.outLatency = {0};
         in = {x, y, ports.fixed("op", 3, 0, false), ports.fixed("n", 1, 0, false)};
       }},
      {"above 2147483647",
       [](auto& t, auto&, auto&, auto&) {
         t.enable = true;
         t.exhaustiveTests = true;
       }},
      {"Rounding mode is an option in the range 0-3", [](auto& t, auto&, auto&, auto&) { t.roundType = 4; }},
      {"error bound nan", [](auto& t, auto&, auto&, auto&) { t.errors = {std::nanf("")}; }},
      {"error bound inf", [](auto& t, auto&, auto&, auto&) { t.errors = {INFINITY}; }},
      {"error bound -1", [](auto& t, auto&, auto&, auto&) { t.errors = {-1.0f}; }},
      {"error bound 0.75", [](auto& t, auto&, auto&, auto&) { t.errors = {0.75f}; }},
      {"error bound 0.2", [](auto& t, auto&, auto&, auto&) { t.errors = {0.2f}; }},
      // From 33 on a range of values, which an FPC number has not.
      {"error bound 33.000000 of output 'q' cannot be tested: an FPC output",
       [&](auto& t, auto&, auto& out, auto&) {
         t.errors = {33.0f, 1.0f};
         out = {ports.ieee("q", 10, 23), ports.fixed("qExc", 3, 0, false)};
         t.fpcOutputs = {{0, 1}};
       }},
      {"exhaustive test count 18446744073709551616",
       [](auto& t, auto&, auto&, auto&) { t.exhaustiveTests = true; }, true},
      {"special-case test count 4294967296",
       [&](auto& t, auto& in, auto&, auto&) {
         t.specialCaseTests = true;
         in = {ports.fixed("w", 32, 0, false)};
       }, true},
      {"pi/2 region test count 4294967296",
       [](auto& t, auto&, auto&, auto&) {
         t.component = 56;
         t.piTestCount = 1 << 20;
         t.piTestWidth = 1 << 12;
       }, true},
      {"width of the pi/2 test regions",
       [](auto& t, auto&, auto&, auto&) {
         t.component = 57;
         t.piTestCount = 2;
         t.piTestWidth = 0;
       }, true},
      {"does not meet the exponents",
       [](auto& t, auto&, auto&, auto&) {
         t.randomTests = true;
         t.expMin = 200;
         t.expMax = 300;
       }, true},
      {"leaves the normal exponents",
       [&](auto& t, auto& in, auto&, auto&) {
         in = {x};
         t.exhaustiveTests = true;
         t.expMin = -130;
         t.expMax = -120;
       }, true},
      {"cannot be negative",
       [](auto& t, auto&, auto&, auto&) {
         mpz_set_si(t.valMin, -3);
         mpz_set_si(t.valMax, 4);
       }, true},
      {"injected test vector has 1 values",
       [&](auto& t, auto&, auto&, auto&) {
         t.injectTestVector = true;
         t.injectedValues = {one};
       }, true},
      {"is FPLib", [&](auto&, auto&, auto& out, auto&) { out = {ports.fplib("l", 8, 23)}; }},
      {"Problem in test-bench", [](auto&, auto& in, auto&, auto&) { in.push_back(PortSpec("z", nullptr)); }},
      {"cannot name the test-vector directory", [](auto&, auto&, auto&, auto& name) { name = ".."; }},
  };
  for (const Row& row : rows) {
    for (const int mode : {0, 1, 2, 3}) {
      if (mode > 0 && !row.everyMode) continue;
      SCOPED_TRACE(std::string(row.expected) + (mode & 1 ? ", with an enable" : "") + (mode & 2 ? ", split" : ""));
      TestingOptions t;
      t.testCount = 1;
      PortSpecList in = {x, y}, out = {q};
      std::string name = "refused";
      row.change(t, in, out, name);
      if (mode & 1) t.enable = true;
      if (mode & 2) t.outLatency.assign(out.size(), 2);
      try {
        run(adder, name, in, out, 3, t);
        ADD_FAILURE() << "not refused: " << row.expected;
      } catch (const TestVectorError& e) {
        EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
      }
      EXPECT_TRUE(std::filesystem::is_empty(".")) << row.expected;
      EXPECT_EQ(adder.calls, 0);
    }
  }
}

// A write that does not reach the file is reported, not counted.
TEST_F(ArithforgeDriverRun, ShortWritesAreReported) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);
  std::filesystem::create_directory("full");
  std::filesystem::create_symlink("/dev/full", "full/full_xIn.stm");
  TestingOptions t;
  t.testCount = 100;
  t.randomTests = true;
  try {
    run(adder, "full", {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}, {ports.ieee("q", 8, 23)}, 0, t);
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const TestVectorError& e) {
    EXPECT_NE(std::string(e.what()).find("could not be written completely"), std::string::npos) << e.what();
  }
  // What the run wrote is removed: no response file without its stimuli.
  // The link it wrote through was there before the run: it stays.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("full")) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{"full/full_xIn.stm"});
  EXPECT_EQ(std::filesystem::read_symlink("full/full_xIn.stm"), "/dev/full");
}

// Injected values must be values of their inputs' formats once rounded to
// the inputs' precision: the float limits (the machine's FLT_MIN, FLT_MAX
// and FLT_TRUE_MIN, printed by the C library) and the fixed-point limits are
// taken, anything past them is refused naming the option, the value, the
// input and the range, before any file is opened. Accepted values are
// written with the machine float's bits of the same text.
TEST_F(ArithforgeDriverRun, InjectedValuesWithinTheirFormats) {
  auto g17 = [](double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return std::string(text);
  };
  const std::string floatRange = "lies outside the format (8,23) of that input: it holds zeros, infinities, NaN and "
                                 "magnitudes from ";
  const std::string normals = floatRange + g17(FLT_MIN) + " to " + g17(FLT_MAX) +
                              " (and the subnormal numbers below with -subnormals 1)";
  const std::string subnormals = floatRange + g17(FLT_TRUE_MIN) + " to " + g17(FLT_MAX);
  struct Row {
    std::string a, b;
    bool subnormals;
    // Empty: accepted.
    std::string refusal;
  };
  const std::vector<Row> floatRows = {
      {g17(FLT_MAX), g17(-FLT_MIN), false, ""},
      {"3.4028235e38", "-0", false, ""},  // rounds to FLT_MAX at 24 bits
      {"inf", "nan", false, ""},
      {"-inf", g17(FLT_TRUE_MIN), true, ""},
      {"1e39", "1", false, "The value 1e+39 of option '-injectTestVector' for input 'a' " + normals},
      {"1", "-3.4028236e38", false, "The value -3.4028236e+38 of option '-injectTestVector' for input 'b' " + normals},
      {"1e-50", "1", false, "The value 1e-50 of option '-injectTestVector' for input 'a' " + normals},
      {"1", g17(FLT_TRUE_MIN), false, "for input 'b' " + normals},
      {"1e-46", "1", true, "The value 1e-46 of option '-injectTestVector' for input 'a' " + subnormals},
  };
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);
  const PortSpecList floats = {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)};
  const PortSpecList fixed = {ports.fixed("a", 8, 4, true), ports.fixed("b", 8, 4, false)};
  auto runWith = [&](const PortSpecList& inputs, const PortSpecList& outputs, const Row& row) {
    arithforge_test::Number a(100), b(100);
    {
      // A run with subnormals leaves MPFR's range at the output's format.
      mqx::MPFRExponentRange range;
      range.setWidest();
      mpfr_set_str(a, row.a.c_str(), 10, MPFR_RNDN);
      mpfr_set_str(b, row.b.c_str(), 10, MPFR_RNDN);
    }
    TestingOptions t;
    t.injectTestVector = true;
    t.injectedValues = {a, b};
    t.subnormals = row.subnormals;
    std::string refusal;
    try {
      EXPECT_EQ(run(adder, "injected", inputs, outputs, 0, t), 1);
    } catch (const TestVectorError& e) {
      refusal = e.what();
    }
    return refusal;
  };
  // Each row refused with its text and nothing written, or written with the
  // two fields the check expects.
  auto check = [&](const std::vector<Row>& rows, const PortSpecList& inputs, const PortSpecList& outputs,
                   const std::function<void(const Row&, const std::vector<std::string>&)>& fields) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.a + " " + row.b);
      const std::string refusal = runWith(inputs, outputs, row);
      if (!row.refusal.empty()) {
        EXPECT_NE(refusal.find(row.refusal), std::string::npos) << refusal;
        EXPECT_FALSE(std::filesystem::exists("injected"));
        continue;
      }
      ASSERT_EQ(refusal, "");
      const std::vector<std::string> in = lineFields(fileLines("injected/injected_xIn.stm").at(0));
      ASSERT_EQ(in.size(), 4u);
      fields(row, in);
      std::filesystem::remove_all("injected");
    }
  };
  check(floatRows, floats, {ports.ieee("q", 8, 23)}, [](const Row& row, const std::vector<std::string>& in) {
    EXPECT_TRUE(sameMachineValue(machineValue<float>(in[2]), std::strtof(row.a.c_str(), nullptr))) << in[2];
    EXPECT_TRUE(sameMachineValue(machineValue<float>(in[3]), std::strtof(row.b.c_str(), nullptr))) << in[3];
  });
  // (8,4) signed from -8 to 7.9375, (8,4) unsigned from 0 to 15.9375.
  const std::vector<Row> fixedRows = {
      {"7.9375", "15.9375", false, ""},
      {"-8", "0", false, ""},
      {"8", "1", false,
       "The value 8 of option '-injectTestVector' for input 'a' lies outside the format (8,4,signed) of that input: "
       "it holds the numbers from -8 to 7.9375"},
      {"-8.0625", "1", false, "for input 'a' lies outside the format (8,4,signed)"},
      {"1", "-0.0625", false,
       "for input 'b' lies outside the format (8,4,unsigned) of that input: it holds the numbers from 0 to 15.9375"},
      {"1", "16", false, "for input 'b' lies outside the format (8,4,unsigned)"},
      {"nan", "1", false, "The value nan of option '-injectTestVector' for input 'a'"},
  };
  check(fixedRows, fixed, {ports.fixed("q", 10, 4, true)}, [](const Row& row, const std::vector<std::string>& in) {
    // The 8-bit pattern of v * 16, two's complement.
    auto bits = [](double v) {
      const long long raw = std::llround(v * 16.0);
      std::string text(8, '0');
      for (int k = 0; k < 8; ++k)
        if ((static_cast<unsigned long long>(raw) >> (7 - k)) & 1u) text[static_cast<std::size_t>(k)] = '1';
      return text;
    };
    EXPECT_EQ(in[2], bits(std::stod(row.a)));
    EXPECT_EQ(in[3], bits(std::stod(row.b)));
  });
  EXPECT_EQ(adder.calls, 3 * 6);
}


// The two values of a faithful response line: one is the machine's
// result, and they are the exact result rounded down and up in the format
// (a zero both ways written as -0 and +0).
template <typename F>
bool faithfulPairHolds(const std::vector<std::string>& out, F a, F b, F c, int inputs, F want, int wE, int wF) {
  if (out.size() != 4) return false;
  const F lower = machineValue<F>(out[2]), upper = machineValue<F>(out[3]);
  if (!sameMachineValue(lower, want) && !sameMachineValue(upper, want)) return false;
  if (std::isnan(want) || !std::isfinite(a) || !std::isfinite(b)) return true;
  // The format's subnormal numbers at the bottom; at the top no clip, so that
  // an overflow far beyond the largest finite number rounds down to a value
  // the machine reads as the infinity.
  mqx::MPFRExponentRange range;
  const long half = 1l << (wE - 1);
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_set_emin(3 - half - wF);
  arithforge_test::Number down(wF + 1), up(wF + 1), ma(wF + 1), mb(wF + 1), mc(wF + 1);
  auto set = [](mpfr_ptr m, F v) { sizeof(F) == 4 ? mpfr_set_flt(m, v, MPFR_RNDN) : mpfr_set_d(m, v, MPFR_RNDN); };
  auto get = [](mpfr_srcptr m) { return sizeof(F) == 4 ? static_cast<F>(mpfr_get_flt(m, MPFR_RNDN)) : static_cast<F>(mpfr_get_d(m, MPFR_RNDN)); };
  set(ma, a);
  set(mb, b);
  set(mc, c);
  for (auto [result, mode] : {std::pair{down.get(), MPFR_RNDD}, std::pair{up.get(), MPFR_RNDU}}) {
    const int ternary = inputs == 2 ? mpfr_add(result, ma, mb, mode) : mpfr_fma(result, ma, mb, mc, mode);
    mpfr_subnormalize(result, ternary, mode);
  }
  const F d = get(down), u = get(up);
  if (d == 0 && u == 0) return sameMachineValue(lower, F(-0.0)) && sameMachineValue(upper, F(0.0));
  return sameMachineValue(lower, d) && sameMachineValue(upper, u);
}

// Checks every response of a run: with a bound of 0.5 its one value equals
// the machine's result; with a bound of 1 the machine's result is one of
// the two values, which are the exact result rounded down and up (a zero
// both ways: -0 and +0). Returns the number of lines that failed and the
// first of them.
struct Mismatches {
  int count = 0;
  std::string first;
};

template <typename F>
Mismatches machineMismatches(const std::string& unit, int inputs, bool faithful, int wE, int wF) {
  const std::vector<std::string> stimulus = fileLines(unit + "/" + unit + "_xIn.stm");
  const std::vector<std::string> response = fileLines(unit + "/" + unit + "_xOut.stm");
  EXPECT_EQ(stimulus.size(), response.size());
  Mismatches failures;
  for (std::size_t i = 0; i < stimulus.size() && i < response.size(); ++i) {
    const std::vector<std::string> in = lineFields(stimulus[i]), out = lineFields(response[i]);
    const F a = machineValue<F>(in.at(2)), b = machineValue<F>(in.at(3));
    const F want = inputs == 2 ? a + b : std::fma(a, b, machineValue<F>(in.at(4)));
    const bool ok = faithful ? faithfulPairHolds<F>(out, a, b, inputs == 3 ? machineValue<F>(in.at(4)) : F(0), inputs,
                                                    want, wE, wF)
                             : out.size() == 3 && sameMachineValue(machineValue<F>(out[2]), want);
    if (!ok && failures.count++ == 0) failures.first = "line " + std::to_string(i) + ":" + stimulus[i] + "->" + response[i];
  }
  return failures;
}

// Whole runs through the generation layer's adder and fused multiply-add
// at (8,23) and (11,52): 10,000 random vectors and the special values,
// checked against the machine's float and double sums and fused
// multiply-adds; a wrong unit is caught.
TEST_F(ArithforgeDriverRun, AgreesWithTheMachine) {
  struct Row {
    int wE, wF;
    bool multiplyAdd;
  };
  arithforge_test::LayerUnits layer;
  for (const Row& row : {Row{8, 23, false}, Row{11, 52, false}, Row{8, 23, true}, Row{11, 52, true}}) {
    const unsigned wE = static_cast<unsigned>(row.wE), wF = static_cast<unsigned>(row.wF);
    const int inputCount = row.multiplyAdd ? 3 : 2;
    PortSpecList inputs;
    for (int i = 0; i < inputCount; ++i) inputs.push_back(ports.ieee("i" + std::to_string(i), wE, wF));
    const PortSpecList outputs = {ports.ieee("q", wE, wF)};
    for (bool faithful : {false, true}) {
      CFuncUnitFunctionInterface& unit = row.multiplyAdd
                                             ? static_cast<CFuncUnitFunctionInterface&>(layer.multiplyAdd(row.wE, row.wF))
                                             : static_cast<CFuncUnitFunctionInterface&>(layer.adder(row.wE, row.wF));
      TestingOptions t;
      t.testCount = 10000;
      t.randomTests = t.specialCaseTests = t.subnormals = true;
      t.faithful = faithful;
      const std::string name = "m" + std::to_string(row.wF) + "_" + std::to_string(inputCount) + (faithful ? "f" : "c");
      const int count = run(unit, name, inputs, outputs, 0, t);
      EXPECT_EQ(count, 10000 + (inputCount == 2 ? 225 : 3375));
      const Mismatches failures = row.wF == 23 ? machineMismatches<float>(name, inputCount, faithful, row.wE, row.wF)
                                                : machineMismatches<double>(name, inputCount, faithful, row.wE, row.wF);
      EXPECT_EQ(failures.count, 0) << name << " " << failures.first;
    }
  }
  // The same check finds a unit that is one unit off.
  RoundedFloatUnit wrong(RoundedFloatUnit::ADD, 8, 23, true);
  TestingOptions t;
  t.testCount = 1000;
  t.randomTests = t.subnormals = true;
  run(wrong, "wrong", {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}, {ports.ieee("q", 8, 23)}, 0, t);
  EXPECT_GT(machineMismatches<float>("wrong", 2, false, 8, 23).count, 900);
  t.faithful = true;
  run(wrong, "wrong", {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}, {ports.ieee("q", 8, 23)}, 0, t);
  EXPECT_GT(machineMismatches<float>("wrong", 2, true, 8, 23).count, 900);
}

} // namespace
