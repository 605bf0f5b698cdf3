// The accuracy evaluation on files written by hand: the statistics and
// counters of floating- and fixed-point outputs, the special lines, the
// skipped and the delayed records, records cut off at the end of a file,
// and the fatal errors of the program as the shell sees them.

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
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
    // An evaluation with failed values prints its report, then the count
    // of failures, and stops with -1.
    ::testing::internal::CaptureStdout();
    try {
      EXPECT_EQ(evaluateAccuracy(&unit, nullptr, inputs, outputs, latency, t, "in.stm", "out.stm.sim"), 1);
    } catch (const AccuracyEvaluationStop& stop) {
      EXPECT_EQ(stop.status, -1);
      const std::string printed = ::testing::internal::GetCapturedStdout();
      EXPECT_NE(printed.find("@@end\nError: "), std::string::npos) << printed;
      return printed;
    }
    return ::testing::internal::GetCapturedStdout();
  }
  // An evaluation that ends with a fatal error: what it printed (the stop
  // raised), "(no stop)" otherwise.
  std::string fatalEvaluation(CFuncUnitFunctionInterface& unit, const PortSpecList& inputs,
                              const PortSpecList& outputs, int latency, const TestingOptions& t,
                              const std::string& stimulus, const std::string& responses) {
    writeFile("in.stm", stimulus);
    writeFile("out.stm.sim", responses);
    ::testing::internal::CaptureStdout();
    try {
      evaluateAccuracy(&unit, nullptr, inputs, outputs, latency, t, "in.stm", "out.stm.sim");
    } catch (const AccuracyEvaluationStop& stop) {
      EXPECT_EQ(stop.status, -1);
      return ::testing::internal::GetCapturedStdout();
    }
    ::testing::internal::GetCapturedStdout();
    return "(no stop)";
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
  const std::string report = "Compared 3 records of 'in.stm' with 'out.stm.sim'\n"
                             "@@start\n"
                             "@mpre out 0 5.960464e-08 0.500@\n"
                             "@mnre out 0 -1.192093e-07 -1.000@\n"
                             "@avgre out 0 5.960464e-08 0.500@\n"
                             "@out 0 #failedValues 1 times@\n"
                             "@out 0 #failedSpecial 0 times@\n"
                             "@@end\n"
                             "Error: 1 value fails the accuracy the unit is built for (the @out lines above count "
                             "them per output)\n";
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, stimulus, responses), report);
  EXPECT_EQ(unit.calls, 3);
  // A record cut off at the end of either file, a response file that ends
  // early or goes on longer, and an empty file end the evaluation with a
  // line that says so; nothing is reported.
  const PortSpecList q = {ports.ieee("q", 8, 23)};
  const std::string extra = line({kValid, kChannel, bitsOf(7.0f)});
  const std::string cases[][3] = {
      {stimulus + " 1  00000000  " + bitsOf(3.0f), responses + extra,
       "Error: the stimulus file 'in.stm' ends within record 4\n"},
      {stimulus + line({kValid, kChannel, bitsOf(3.0f), bitsOf(4.0f)}), responses + " 1  00000000 ",
       "Error: the response file 'out.stm.sim' ends within record 4\n"},
      {stimulus, responses + extra + extra,
       "Error: the response file 'out.stm.sim' holds 5 records and the stimulus file 'in.stm' 3: 2 records more "
       "than expected (the files are of different runs)\n"},
      {stimulus + line({kValid, kChannel, bitsOf(3.0f), bitsOf(4.0f)}), responses,
       "Error: the response file 'out.stm.sim' holds 3 records and the stimulus file 'in.stm' 4: 1 record is "
       "missing (the simulation ended early, or the files are of different runs)\n"},
      {"", responses, "Error: the stimulus file 'in.stm' is empty\n"},
      {stimulus, " \n\t", "Error: the response file 'out.stm.sim' is empty\n"},
  };
  for (const auto& [in, out, message] : cases) {
    SCOPED_TRACE(message);
    EXPECT_EQ(fatalEvaluation(unit, floatInputs(), q, 0, t, in, out), message);
  }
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
            "Compared 4 records of 'in.stm' with 'out.stm.sim'\n"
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
            "@@end\n"
            "Error: 2 values fail the accuracy the unit is built for (the @out lines above count them per output)\n");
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
            "Compared 7 records of 'in.stm' with 'out.stm.sim'\n"
            "@@start\n@mpre out 0 0.000000e+00 0.000@\n@mnre out 0 0.000000e+00 0.000@\n"
            "@avgre out 0 0.000000e+00 0.000@\n@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 5 times@\n"
            "@@end\n"
            "Error: 5 values fail the accuracy the unit is built for (the @out lines above count them per output)\n");
  // A finite expected value against an infinity prints its exponent.
  EXPECT_EQ(evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 0, t, in(3.0f, 0.0f), out(bitsOf(inf)))
                .substr(0, 60),
            "out 0; soft out 3.000000 (exp 2, max 128); hard out inf\nComp");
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
  // Latency 2: two fill records, then the sums, the last one a unit off;
  // the stimulus file ends with two flush records, which have no response.
  const std::string flush = in("0", 0.0f, nullptr);
  const std::string stimulus =
      in("1", 1.0f, nullptr) + in("1", 2.0f, nullptr) + in("1", 3.0f, nullptr) + in("0", 0.0f, nullptr) + flush + flush;
  const std::string responses = dash + dash + out(1.0f) + out(2.0f) + out(std::nextafter(3.0f, 4.0f)) + out(0.0f);
  const std::string oneFailure = "@out 0 #failedValues 1 times@\n@out 0 #failedSpecial 0 times@\n@@end\n";
  std::string report = evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 2, t, stimulus, responses);
  EXPECT_NE(report.find(oneFailure), std::string::npos) << report;
  EXPECT_EQ(report.find("Will create"), std::string::npos);
  EXPECT_NE(report.find("Compared 4 records"), std::string::npos) << report;
  EXPECT_EQ(unit.calls, 4);
  // A simulation that stopped before the last result is one record short.
  EXPECT_EQ(fatalEvaluation(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 2, t, stimulus,
                            dash + dash + out(1.0f) + out(2.0f) + out(3.0f)),
            "Error: the response file 'out.stm.sim' holds 5 records and the stimulus file 'in.stm' 6: 1 record is "
            "missing (the simulation ended early, or the files are of different runs)\n");
  unit.calls = 0;

  // Enable, latency 2, enables 1 1 1 0 1 1: the records that leave are
  // filler, filler, 0, 1 (held), 1, 2; record 1 has valid 0.
  t.enable = true;
  const std::string delayed = in("1", 1.0f, "1") + in("0", 2.0f, "1") + in("1", 3.0f, "1") + in("1", 4.0f, "0") +
                              in("1", 5.0f, "1") + in("1", 6.0f, "1");
  const std::string hardware = dash + dash + out(1.0f) + out(99.0f) + out(98.0f) + out(std::nextafter(3.0f, 0.0f));
  report = evaluate(unit, floatInputs(), {ports.ieee("q", 8, 23)}, 2, t, delayed, hardware);
  EXPECT_EQ(report.rfind("Will create a new pipeline with enable=true having a latency of 2 cycles \n"
                         "Compared 2 records of 'in.stm' with 'out.stm.sim'\n@@start\n",
                         0),
            0u)
      << report;
  EXPECT_NE(report.find(oneFailure), std::string::npos) << report;
  EXPECT_NE(report.find("@mnre out 0 0.000000e+00 0.000@"), std::string::npos) << report;
  // Records 0 and 2 are compared (above), record 1 (valid 0, held once) is not.
  // The fillers are never given to the model.
  EXPECT_EQ(unit.calls, 4);
}

// One latency per output (split outputs): output 0 of the sum comes one
// record after its stimulus, output 1 three; without enable every record
// that leaves a line is compared (the fill records of each output are
// not), with an enable the records advance in enabled cycles only.
TEST_F(ArithforgeAccuracy, OneLatencyPerOutput) {
  ExactSum unit(2);
  TestingOptions t;
  t.outLatency = {1, 3};
  t.component = componentCode::FPAdd;
  auto in = [](float a, const char* enable) {
    std::string text = line({kValid, kChannel, bitsOf(a), bitsOf(0.0f)});
    if (enable) text.insert(text.size() - 1, std::string(" ") + enable + " ");
    return text;
  };
  const std::string dash(32, '-');
  auto out = [](const std::string& q0, const std::string& q1) { return line({kValid, kChannel, q0, q1}); };
  const PortSpecList outputs{ports.ieee("q0", 8, 23), ports.ieee("q1", 8, 23)};
  // Sums 1 to 5; output 0 gives them at records 1 to 5, output 1 at 3 to
  // 7; output 1's 4.0 is a unit off.
  std::string stimulus;
  for (float a : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 0.0f, 0.0f, 0.0f}) stimulus += in(a, nullptr);
  const std::string responses = out(dash, dash) + out(bitsOf(1.0f), dash) + out(bitsOf(2.0f), dash) +
                                out(bitsOf(3.0f), bitsOf(1.0f)) + out(bitsOf(4.0f), bitsOf(2.0f)) +
                                out(bitsOf(5.0f), bitsOf(3.0f)) + out(bitsOf(0.0f), bitsOf(std::nextafter(4.0f, 5.0f))) +
                                out(bitsOf(0.0f), bitsOf(5.0f));
  std::string report = evaluate(unit, floatInputs(), outputs, 3, t, stimulus, responses);
  EXPECT_NE(report.find("@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n"
                        "@out 1 #failedValues 1 times@\n@out 1 #failedSpecial 0 times@\n@@end\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Compared 7 records"), std::string::npos) << report;
  // Read as one latency of 3, the same files fail everywhere.
  t.outLatency.clear();
  report = evaluate(unit, floatInputs(), outputs, 3, t, stimulus, responses);
  EXPECT_EQ(report.find("@out 0 #failedValues 0 times@"), std::string::npos) << report;

  // With an enable: the second record is not enabled, so each line holds
  // still for it and the results come one record later.
  t.outLatency = {1, 3};
  t.enable = true;
  const std::string enabled = in(1.0f, "1") + in(2.0f, "0") + in(3.0f, "1") + in(4.0f, "1") + in(5.0f, "1") +
                              in(0.0f, "1") + in(0.0f, "1");
  const std::string held = out(dash, dash) + out(bitsOf(1.0f), dash) + out(bitsOf(1.0f), dash) +
                           out(bitsOf(3.0f), dash) + out(bitsOf(4.0f), bitsOf(1.0f)) +
                           out(bitsOf(5.0f), bitsOf(3.0f)) + out(bitsOf(0.0f), bitsOf(4.0f));
  report = evaluate(unit, floatInputs(), outputs, 3, t, enabled, held);
  EXPECT_NE(report.find("@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n"
                        "@out 1 #failedValues 0 times@\n@out 1 #failedSpecial 0 times@\n@@end\n"),
            std::string::npos)
      << report;
}

// The running accumulator: the model adds each input to its register (its
// own result, rounded to the output's format), the result read one record
// later at latency 1; a hardware that lost an input fails from there on.
TEST_F(ArithforgeAccuracy, TheRunningAccumulator) {
  ExactSum unit;
  TestingOptions t;
  t.component = componentCode::FPAccHard;
  const PortSpecList inputs{ports.ieee("x", 8, 23)};
  const PortSpecList outputs{ports.ieee("q", 8, 23)};
  std::string stimulus;
  for (float a : {1.0f, 2.0f, 0x1p-30f, 4.0f}) stimulus += line({kValid, kChannel, bitsOf(a)});
  auto out = [](float h) { return line({kValid, kChannel, bitsOf(h)}); };
  const std::string dash = line({"0", kChannel, std::string(32, '-')});
  // 1, 3, 3 (the tiny input rounds away in the register), 7.
  std::string report = evaluate(unit, inputs, outputs, 1, t, stimulus, dash + out(1.0f) + out(3.0f) + out(3.0f));
  EXPECT_NE(report.find("@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n@@end\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Compared 3 records"), std::string::npos) << report;
  report = evaluate(unit, inputs, outputs, 1, t, stimulus + line({"0", kChannel, bitsOf(0.0f)}),
                    dash + out(1.0f) + out(2.0f) + out(2.0f) + out(6.0f));
  EXPECT_NE(report.find("@out 0 #failedValues 3 times@"), std::string::npos) << report;
}

// The program with "-evaluateAccuracy": a missing file, a folder in place
// of a file, an empty file, a response file that ends early and a token
// that is no bit string of its width end the run with a line naming the
// file and exit status 255, before any report; in-process the evaluation
// raises AccuracyEvaluationStop.
TEST_F(ArithforgeAccuracy, FatalErrorsOfTheProgram) {
  const std::vector<std::string> tail = {"-noFileGenerate", "FPAdd", "8", "23"};
  auto runWith = [&](const std::string& stimulus, const std::string& responses) {
    std::vector<std::string> args = {"-evaluateAccuracy", stimulus, responses};
    args.insert(args.end(), tail.begin(), tail.end());
    return runProgram(args, m_directory);
  };
  const std::string record = line({kValid, kChannel, bitsOf(1.0f), bitsOf(2.0f)});
  const std::string sum = line({kValid, kChannel, bitsOf(3.0f)});
  writeFile("in.stm", record + record + record);
  writeFile("good.sim", sum + sum + sum);
  writeFile("short.sim", sum);
  writeFile("empty.sim", "");
  std::filesystem::create_directory("folder.sim");
  writeFile("bad.stm", record + line({kValid, kChannel, bitsOf(1.0f), "10x"}) + record);
  writeFile("wide.stm", line({kValid, kChannel, bitsOf(1.0f) + "0", bitsOf(2.0f)}) + record + record);
  const std::vector<std::array<std::string, 3>> cases = {
      {"in.stm", "missing.sim", "Error: the response file 'missing.sim' does not exist\n"},
      {"missing.stm", "good.sim", "Error: the stimulus file 'missing.stm' does not exist\n"},
      {"in.stm", "folder.sim", "Error: the response file 'folder.sim' is a folder, not a file\n"},
      {"folder.sim", "good.sim", "Error: the stimulus file 'folder.sim' is a folder, not a file\n"},
      {"in.stm", "empty.sim", "Error: the response file 'empty.sim' is empty\n"},
      {"in.stm", "short.sim",
       "Error: the response file 'short.sim' holds 1 record and the stimulus file 'in.stm' 3: 2 records are missing "
       "(the simulation ended early, or the files are of different runs)\n"},
      {"bad.stm", "good.sim", "Error: the token '10x' of stimulus record 2 is no 32-bit binary number for input 'b'\n"},
      {"wide.stm", "good.sim",
       "Error: the token '" + bitsOf(1.0f) + "0' of stimulus record 1 is no 32-bit binary number for input 'a'\n"},
  };
  for (const auto& [stimulus, responses, text] : cases) {
    SCOPED_TRACE(text);
    const arithforge_flow_test::ProgramRun run = runWith(stimulus, responses);
    EXPECT_EQ(run.status, 255);
    ASSERT_GE(run.out.size(), text.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - text.size()), text) << run.out;
    EXPECT_EQ(run.out.find("@@start"), std::string::npos);
  }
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
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: the response file 'empty.sim' is empty\n");
  EXPECT_EQ(unit.calls, 0);
  // A well-formed pair of files gives the report and status 0.
  const arithforge_flow_test::ProgramRun good = runWith("in.stm", "good.sim");
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("@@start\n"), std::string::npos);
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    contents[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? arithforge_flow_test::readWholeFile(entry.path().string()) : "(folder)";
  return contents;
}

// A bench generated with correct rounding expects one value per output, the
// form in which a simulation writes its results: its response file stands
// for the simulation's. Evaluated against it the run counts every test
// vector as compared and finds no failure; a copy that ends three records
// early (a simulation that died) and one two records longer are refused
// with their counts; and no evaluation writes or changes a file.
TEST_F(ArithforgeAccuracy, EvaluationCountsRecordsAndWritesNothing) {
  const std::vector<std::string> run = {"-correctRounding", "-vsimToFile", "-testbench", "20", "-randomTests",
                                        "FPAdd",           "8",           "23"};
  const arithforge_flow_test::ProgramRun generated = runProgram(run, m_directory);
  ASSERT_EQ(generated.status, 0) << generated.out;
  const std::string expected = arithforge_flow_test::readWholeFile("topModel/topModel_xOut.stm");
  const std::vector<std::string> lines = arithforge_flow_test::textLines(expected);
  const int latency = arithforge_flow_test::printedNumber(generated.out, "The pipeline depth of the block is ");
  ASSERT_GE(latency, 1);
  ASSERT_EQ(lines.size(), arithforge_test::fileLines("topModel/topModel_xIn.stm").size());
  ASSERT_EQ(lines.size(), 20u + static_cast<std::size_t>(latency));
  writeFile("match.sim", expected);
  std::string shortText, longText = expected + lines[5] + "\n" + lines[6] + "\n";
  for (std::size_t k = 0; k + 3 < lines.size(); ++k) shortText += lines[k] + "\n";
  writeFile("short.sim", shortText);
  writeFile("long.sim", longText);
  const std::map<std::string, std::string> before = folderContents(m_directory);

  auto evaluate = [&](const std::string& responses) {
    std::vector<std::string> args = {"-evaluateAccuracy", "topModel/topModel_xIn.stm", responses};
    args.insert(args.end(), run.begin(), run.end());
    return runProgram(args, m_directory);
  };
  const arithforge_flow_test::ProgramRun match = evaluate("match.sim");
  EXPECT_EQ(match.status, 0) << match.out;
  EXPECT_NE(match.out.find("Compared 20 records of 'topModel/topModel_xIn.stm' with 'match.sim'\n@@start\n"),
            std::string::npos)
      << match.out;
  EXPECT_NE(match.out.find("@out 0 #failedValues 0 times@\n@out 0 #failedSpecial 0 times@\n@@end\n"),
            std::string::npos)
      << match.out;
  EXPECT_EQ(match.out.find("Finished generating testbench"), std::string::npos);

  const std::string records = " and the stimulus file 'topModel/topModel_xIn.stm' " + std::to_string(lines.size());
  const std::pair<std::string, std::string> refused[] = {
      {"short.sim", "Error: the response file 'short.sim' holds " + std::to_string(lines.size() - 3) + " records" +
                        records + ": 3 records are missing (the simulation ended early, or the files are of "
                                  "different runs)\n"},
      {"long.sim", "Error: the response file 'long.sim' holds " + std::to_string(lines.size() + 2) + " records" +
                       records + ": 2 records more than expected (the files are of different runs)\n"},
  };
  for (const auto& [file, text] : refused) {
    SCOPED_TRACE(file);
    const arithforge_flow_test::ProgramRun r = evaluate(file);
    EXPECT_EQ(r.status, 255);
    ASSERT_GE(r.out.size(), text.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - text.size()), text) << r.out;
    EXPECT_EQ(r.out.find("@@start"), std::string::npos);
  }

  // One result a unit in its last place off (correct rounding allows none):
  // the report, then the failures counted on the last line, status 255.
  std::vector<std::string> changed = lines;
  std::string& value = changed[static_cast<std::size_t>(latency) + 4];
  const std::size_t last = value.find_last_of("01");
  ASSERT_NE(last, std::string::npos);
  value[last] = value[last] == '0' ? '1' : '0';
  std::string changedText;
  for (const std::string& l : changed) changedText += l + "\n";
  writeFile("changed.sim", changedText);
  // A binary file in place of a response file: its bytes are shown escaped.
  writeFile("binary.sim", std::string("\x01\xfe\x1b[2J \x7f\n", 9));
  const std::map<std::string, std::string> withCopies = folderContents(m_directory);
  const arithforge_flow_test::ProgramRun failing = evaluate("changed.sim");
  EXPECT_EQ(failing.status, 255);
  EXPECT_NE(failing.out.find("@out 0 #failedValues 1 times@\n"), std::string::npos) << failing.out;
  const std::vector<std::string> failingLines = arithforge_flow_test::textLines(failing.out);
  ASSERT_GE(failingLines.size(), 2u);
  EXPECT_EQ(failingLines[failingLines.size() - 2], "@@end");
  EXPECT_EQ(failingLines.back(),
            "Error: 1 value fails the accuracy the unit is built for (the @out lines above count them per output)");
  const arithforge_flow_test::ProgramRun binary = evaluate("binary.sim");
  EXPECT_EQ(binary.status, 255);
  EXPECT_NE(binary.out.find("Error: the token '\\x01\\xfe\\x1b[2J' of "), std::string::npos) << binary.out;
  EXPECT_EQ(binary.out.find_first_of(std::string("\x01\xfe\x1b\x7f", 4)), std::string::npos);
  EXPECT_EQ(folderContents(m_directory), withCopies);
  for (const char* copy : {"changed.sim", "binary.sim"}) std::filesystem::remove(m_directory / copy);
  EXPECT_EQ(folderContents(m_directory), before);
}

} // namespace
