// The accuracy evaluation on files written by hand: the statistics and
// counters of floating- and fixed-point outputs, the special lines, the
// skipped and the delayed records, records cut off at the end of a file,
// and the fatal errors of the program as the shell sees them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "classic_flow_test_support.h"
#include "cmd_tools/accuracy_evaluation.h"

namespace {

using arithforge_flow_test::runProgram;

// The exact sum of all inputs at the precision asked for (1000 bits here),
// in MPFR's widest range; a result without value (flag 1) when an input
// has none. Each output gets the sum.
class ExactSum : public CFuncUnitFunctionInterface {
public:
  explicit ExactSum(int outputs = 1) : m_outputs(outputs) {}
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    ++calls;
    for (int k = 0; k < m_outputs; ++k) {
      NumValue r(NumValue::allocateMPFR(precisions.at(static_cast<std::size_t>(k))));
      mpfr_set_zero(r.fp, 1);
      for (const NumValue& v : in) {
        if (v.flag != 0) r.flag = 1;
        mpfr_add(r.fp, r.fp, v.fp, MPFR_RNDN);
      }
      out.push_back(r);
    }
  }
  long calls = 0;

private:
  int m_outputs;
};

// Bit fields.
std::string bitsOf(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  std::string s(32, '0');
  for (int k = 0; k < 32; ++k)
    if (u >> (31 - k) & 1u) s[static_cast<std::size_t>(k)] = '1';
  return s;
}

std::string fixedBits(double value, int w, int f) {
  long long v = std::llround(std::ldexp(value, f));
  if (v < 0) v += 1ll << w;
  std::string s(static_cast<std::size_t>(w), '0');
  for (int k = 0; k < w; ++k)
    if (v >> (w - 1 - k) & 1) s[static_cast<std::size_t>(k)] = '1';
  return s;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ArithforgeAccuracy : public arithforge_test::WorkingDirectoryTest {
protected:
  std::string evaluate(CFuncUnitFunctionInterface& unit, const PortSpecList& inputs, const PortSpecList& outputs,
                       int latency, const TestingOptions& t, const std::string& stimulus,
                       const std::string& responses) {
    writeFile("in.stm", stimulus);
    writeFile("out.stm.sim", responses);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(evaluateAccuracy(&unit, nullptr, inputs, outputs, latency, t, "in.stm", "out.stm.sim"), 1);
    return ::testing::internal::GetCapturedStdout();
  }
  PortSpecList floatInputs() { return {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}; }

  arithforge_test::Ports ports;
};

std::string line(std::initializer_list<std::string> fields) {
  std::string text;
  for (const std::string& f : fields) text += " " + f + " ";
  return text + "\n";
}

const std::string kValid = "1", kChannel = "00000000";

// Floating point: the relative errors, an error equal to the bound a
// failure; the mean over the regular comparisons only.
TEST_F(ArithforgeAccuracy, FloatingPointStatistics) {
  ExactSum unit;
  TestingOptions t;
  t.errors = {1.0f};
  const std::string stimulus = line({kValid, kChannel, bitsOf(1.0f), bitsOf(0.5f)}) +
                               line({kValid, kChannel, bitsOf(2.0f), bitsOf(0.0f)}) +
                               line({kValid, kChannel, bitsOf(1.0f), bitsOf(std::ldexp(1.0f, -24))});
  const std::string responses = line({kValid, kChannel, bitsOf(1.5f)}) +
                                line({kValid, kChannel, bitsOf(2.0f + std::ldexp(1.0f, -22))}) +
                                line({kValid, kChannel, bitsOf(1.0f)});
  const std::string report = "@@start\n"
                             "@mpre out 0 5.960464e-08 0.500@\n"
                             "@mnre out 0 -1.192093e-07 -1.000@\n"
                             "@avgre out 0 5.960464e-08 0.500@\n"
                             "@out 0 #failedValues 1 times@\n"
                             "@out 0 #failedSpecial 0 times@\n"
                             "@@end\n";
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, stimulus, responses), report);
  EXPECT_EQ(unit.calls, 3);
  // A record cut off at the end of either file is not compared; extra
  // response records are ignored.
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t,
                     stimulus + " 1  00000000  " + bitsOf(3.0f),
                     responses + line({kValid, kChannel, bitsOf(7.0f)}) + line({kValid, kChannel, bitsOf(9.0f)})),
            report);
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t,
                     stimulus + line({kValid, kChannel, bitsOf(3.0f), bitsOf(4.0f)}), responses + " 1  00000000 "),
            report);
  // Empty files: every statistic and counter 0.
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, "", ""),
            "@@start\n@mpre out 0 0.000000e+00 0.000@\n@mnre out 0 0.000000e+00 0.000@\n"
            "@avgre out 0 0.000000e+00 0.000@\n@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n"
            "@@end\n");
}

// Fixed point: absolute errors in units of 2^-fraction; a simulated 0
// against a tiny exact value is a special failure. The statistics of every
// output come first, then the counters.
TEST_F(ArithforgeAccuracy, FixedPointStatisticsAndOrder) {
  ExactSum unit(2);
  TestingOptions t;
  t.errors = {1.0f};
  const PortSpecList inputs = {ports.fixed("a", 16, 12, true), ports.fixed("b", 16, 12, true)};
  const PortSpecList outputs = {ports.fixed("q", 16, 8, true), ports.ieee("r", 8, 23)};
  auto in = [](double a, double b) { return line({kValid, kChannel, fixedBits(a, 16, 12), fixedBits(b, 16, 12)}); };
  auto out = [](double q, float r) { return line({kValid, kChannel, fixedBits(q, 16, 8), bitsOf(r)}); };
  const double tiny = std::ldexp(1.0, -12);
  const std::string stimulus = in(1.0, 0.5) + in(2.0, std::ldexp(1.0, -10)) + in(tiny, 0.0) + in(-1.0, -0.5);
  const std::string responses = out(1.5 + std::ldexp(1.0, -8), 1.5f) +
                                out(2.0, 2.0f + std::ldexp(1.0f, -10)) + out(0.0, std::ldexp(1.0f, -12)) +
                                out(-1.5, -1.5f);
  EXPECT_EQ(evaluate(unit, inputs, outputs, 0, t, stimulus, responses),
            "out 0; soft out 0.000244; hard out 0.000000\n"
            "@@start\n"
            "@mpae out 0 9.765625e-04 0.250@\n"
            "@mnae out 0 -3.906250e-03 -1.000@\n"
            "@avgae out 0 1.627604e-03 0.417@\n"
            "@mpre out 1 0.000000e+00 0.000@\n"
            "@mnre out 1 0.000000e+00 0.000@\n"
            "@avgre out 1 0.000000e+00 0.000@\n"
            "@out 0 #failedValues 1 times@\n"
            "@out 0 #failedSpecial 1 times@\n"
            "@out 1 #failedValues 0 times@\n"
            "@out 1 #failedSpecial 0 times@\n"
            "@@end\n");
}

// Special values: an exact value that overflows the format is expected as
// infinity (the exponent line); a zero against a non-zero value, a NaN
// against a number, an undefined simulated value; matching classes record
// nothing.
TEST_F(ArithforgeAccuracy, SpecialValues) {
  ExactSum unit;
  TestingOptions t;
  const float big = std::ldexp(1.5f, 127), inf = INFINITY, largest = std::numeric_limits<float>::max();
  auto in = [](float a, float b) { return line({kValid, kChannel, bitsOf(a), bitsOf(b)}); };
  auto out = [](const std::string& h) { return line({kValid, kChannel, h}); };
  const std::string stimulus = in(big, big) + in(1.0f, -1.0f) + in(inf, -inf) + in(inf, 1.0f) + in(1.0f, 1.0f) +
                               in(1.0f, 1.0f) + in(1.0f, 2.0f);
  const std::string responses = out(bitsOf(largest)) + out(bitsOf(std::ldexp(1.0f, -100))) + out(bitsOf(1.0f)) +
                                out(bitsOf(inf)) + out(bitsOf(std::nanf(""))) + out(std::string(32, '-')) +
                                out(bitsOf(3.0f));
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, stimulus, responses),
            "out 0; soft out inf (exp 129, max 128); hard out 340282346638528859811704183484516925440.000000\n"
            "out 0; soft out 0.000000; hard out 0.000000\n"
            "out 0; soft out nan; hard out 1.000000\n"
            "out 0; soft out 2.000000; hard out nan\n"
            "out 0; soft out 2.000000; hard out nan\n"
            "@@start\n@mpre out 0 0.000000e+00 0.000@\n@mnre out 0 0.000000e+00 0.000@\n"
            "@avgre out 0 0.000000e+00 0.000@\n@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 5 times@\n"
            "@@end\n");
  // A finite expected value against an infinity prints its exponent.
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, in(3.0f, 0.0f), out(bitsOf(inf)))
                .substr(0, 60),
            "out 0; soft out 3.000000 (exp 2, max 128); hard out inf\n@@st");
}

// Without enable the first L response records are skipped; with enable the
// stimulus records go through a delay line of depth L and only records of
// valid 1 are compared (fillers and valid 0 not), a record held in a cycle
// without enable compared again.
TEST_F(ArithforgeAccuracy, LatencyWithAndWithoutEnable) {
  ExactSum unit;
  TestingOptions t;
  auto in = [](const char* valid, float a, const char* enable) {
    std::string text = line({valid, kChannel, bitsOf(a), bitsOf(0.0f)});
    if (enable) text.insert(text.size() - 1, std::string(" ") + enable + " ");
    return text;
  };
  auto out = [](float h) { return line({kValid, kChannel, bitsOf(h)}); };
  const std::string dash = line({"0", kChannel, std::string(32, '-')});
  // Latency 2: two fill records, then the sums; the last one a unit off.
  const std::string stimulus =
      in("1", 1.0f, nullptr) + in("1", 2.0f, nullptr) + in("1", 3.0f, nullptr) + in("0", 0.0f, nullptr);
  const std::string responses = dash + dash + out(1.0f) + out(2.0f) + out(std::nextafter(3.0f, 4.0f)) + out(0.0f);
  const std::string oneFailure = "@out 0 #failedValues 1 times@\n@out 0 #failedSpecial 0 times@\n@@end\n";
  std::string report = evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 2, t, stimulus, responses);
  EXPECT_NE(report.find(oneFailure), std::string::npos) << report;
  EXPECT_EQ(report.find("Will create"), std::string::npos);

  // Enable, latency 2, enables 1 1 1 0 1 1: the records that leave are
  // filler, filler, 0, 1 (held), 1, 2; record 1 has valid 0.
  t.enable = true;
  const std::string delayed = in("1", 1.0f, "1") + in("0", 2.0f, "1") + in("1", 3.0f, "1") + in("1", 4.0f, "0") +
                              in("1", 5.0f, "1") + in("1", 6.0f, "1");
  const std::string hardware = dash + dash + out(1.0f) + out(99.0f) + out(98.0f) + out(std::nextafter(3.0f, 0.0f));
  report = evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 2, t, delayed, hardware);
  EXPECT_EQ(report.rfind("Will create a new pipeline with enable=true having a latency of 2 cycles \n@@start\n", 0), 0u)
      << report;
  EXPECT_NE(report.find(oneFailure), std::string::npos) << report;
  EXPECT_NE(report.find("@mnre out 0 0.000000e+00 0.000@"), std::string::npos) << report;
  // The fillers are never given to the model.
  EXPECT_EQ(unit.calls, 4 + 4);
}

// The program with "-evaluateAccuracy": a missing file, a response file
// without a record for the first stimulus record and a token that is no
// bit string of its width end the run with their text (no line end) and
// exit status 255; in-process the evaluation raises AccuracyEvaluationStop.
TEST_F(ArithforgeAccuracy, FatalErrorsOfTheProgram) {
  const std::vector<std::string> tail = {"-noFileGenerate", "FPAdd", "8", "23"};
  auto runWith = [&](const std::string& stimulus, const std::string& responses) {
    std::vector<std::string> args = {"-evaluateAccuracy", stimulus, responses};
    args.insert(args.end(), tail.begin(), tail.end());
    return runProgram(args, m_directory);
  };
  const std::string record = line({kValid, kChannel, bitsOf(1.0f), bitsOf(2.0f)});
  writeFile("in.stm", record + record);
  std::string sums;
  for (int k = 0; k < 10; ++k) sums += line({kValid, kChannel, bitsOf(3.0f)});
  writeFile("good.sim", sums);
  auto expectFatal = [](const arithforge_flow_test::ProgramRun& run, const std::string& text) {
    EXPECT_EQ(run.status, 255);
    ASSERT_GE(run.out.size(), text.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - text.size()), text) << run.out;
    EXPECT_EQ(run.out.find("@@start"), std::string::npos);
  };
  expectFatal(runWith("in.stm", "missing.sim"), "Error: failed to open one of the files");
  expectFatal(runWith("missing.stm", "good.sim"), "Error: failed to open one of the files");
  // FPAdd at 50 MHz has a latency of at least 1: a response file of one
  // record has none left after the skipped ones.
  writeFile("short.sim", line({kValid, kChannel, bitsOf(3.0f)}));
  expectFatal(runWith("in.stm", "short.sim"), "Error: in sync files");
  writeFile("empty.sim", "");
  expectFatal(runWith("in.stm", "empty.sim"), "Error: in sync files");
  writeFile("bad.stm", record + line({kValid, kChannel, bitsOf(1.0f), "10x"}));
  expectFatal(runWith("bad.stm", "good.sim"),
              "Error: the token '10x' of stimulus record 2 is no 32-bit binary number for input 'b'");
  writeFile("wide.stm", line({kValid, kChannel, bitsOf(1.0f) + "0", bitsOf(2.0f)}));
  expectFatal(runWith("wide.stm", "good.sim"),
              "Error: the token '" + bitsOf(1.0f) + "0' of stimulus record 1 is no 32-bit binary number for input 'a'");
  // In-process the evaluation prints the text and raises the stop.
  ExactSum unit;
  ::testing::internal::CaptureStdout();
  try {
    evaluateAccuracy(&unit, nullptr, {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)}, {ports.ieee("q", 8, 23)}, 0,
                     TestingOptions(), "in.stm", "empty.sim");
    ADD_FAILURE() << "no stop";
  } catch (const AccuracyEvaluationStop& stop) {
    EXPECT_EQ(stop.status, -1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: in sync files");
  EXPECT_EQ(unit.calls, 0);
  // A well-formed pair of files gives the report and status 0.
  const arithforge_flow_test::ProgramRun good = runWith("in.stm", "good.sim");
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("@@start\n"), std::string::npos);
}

} // namespace
