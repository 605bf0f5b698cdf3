// The test-vector driver's cycle-modelling modes: the mode selection; the
// cycle-model mode against a plain queue that moves only in enabled cycles;
// the per-output mode; the accumulator mode against the machine's running
// fused multiply-adds and sums; the multi-cycle tests of the folded unit;
// the number of alternatives on every line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "arithforge_test_support.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/folded_alu.h"

namespace {

using arithforge_test::fileFields;
using arithforge_test::machineValue;
using arithforge_test::RoundedFloatUnit;
using arithforge_test::sameMachineValue;

using Lines = std::vector<std::vector<std::string>>;


// The units flush results below the smallest normal number to zeros.
template <typename F> F flushed(F x) { return std::fpclassify(x) == FP_SUBNORMAL ? std::copysign(F(0), x) : x; }


// Which stimulus line's record leaves a pipeline of the depth in each
// cycle: a plain queue that moves only when the cycle is enabled (-1: a
// filler).
std::vector<int> queueModel(const std::vector<int>& enables, int depth) {
  std::deque<int> queue(static_cast<std::size_t>(std::max(depth, 0)), -1);
  std::vector<int> leaving;
  for (std::size_t i = 0; i < enables.size(); ++i) {
    const int id = static_cast<int>(i);
    leaving.push_back(depth <= 0 ? id : queue.front());
    if (depth > 0 && enables[i] != 0) {
      queue.pop_front();
      queue.push_back(id);
    }
  }
  return leaving;
}

// The number of cycles the driver runs: at least n, then until no record
// of the first n is left in the queue.
std::size_t cyclesUntilDrained(const std::vector<int>& enables, int depth, int n) {
  std::deque<int> queue(static_cast<std::size_t>(std::max(depth, 0)), -1);
  for (std::size_t i = 0;; ++i) {
    bool pending = false;
    for (int id : queue) pending = pending || (id >= 0 && id < n);
    if (static_cast<int>(i) >= n && !pending) return i;
    if (i >= enables.size()) return i;
    if (depth > 0 && enables[i] != 0) {
      queue.pop_front();
      queue.push_back(static_cast<int>(i));
    }
  }
}

class ArithforgeCycleModes : public arithforge_test::DriverRunTest {
protected:
  PortSpecList singleInputs(int n) {
    PortSpecList in;
    for (int i = 0; i < n; ++i) in.push_back(ports.ieee(std::string(1, static_cast<char>('a' + i)), 8, 23));
    return in;
  }
};

// ---------------------------------------------------------------- selection

TEST(ArithforgeModeSelection, Table) {
  struct Row {
    componentType component;
    bool enable;
    std::vector<std::int32_t> latencies;
    TestVectorMode mode;
  };
  const Row rows[] = {
      {26, false, {}, TestVectorMode::Accumulator},      {26, true, {1}, TestVectorMode::Accumulator},
      {29, false, {}, TestVectorMode::Accumulator},      {29, true, {}, TestVectorMode::Accumulator},
      {78, false, {}, TestVectorMode::MultiCycle},       {78, true, {}, TestVectorMode::MultiCycle},
      {15, true, {}, TestVectorMode::CycleModel},        {15, false, {0}, TestVectorMode::CycleModel},
      {27, true, {2, 3}, TestVectorMode::CycleModel},    {15, false, {}, TestVectorMode::Direct},
      {0, false, {}, TestVectorMode::Direct},            {17, false, {}, TestVectorMode::Direct},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    t.component = row.component;
    t.enable = row.enable;
    t.outLatency = row.latencies;
    EXPECT_EQ(selectTestVectorMode(t), row.mode) << row.component << " " << row.enable;
  }
}

// ---------------------------------------------------------------- cycle model

// One delay line of the unit's latency: every response line is the one of
// the record a queue of that depth gives, written twice when a cycle
// without enable returns it again; the first n cycles are enabled, the
// others as the enable's own generator draws them; a
// vector is held on the inputs until an enabled cycle takes it, so that
// the N vectors are each taken once and counted (the flush cycles and the
// repeats not); the loop runs until no test vector is left (latency 0: no
// flush).
TEST_F(ArithforgeCycleModes, CycleModelFollowsAQueue) {
  const PortSpecList inputs = singleInputs(2), outputs = {ports.ieee("q", 8, 23)};
  for (int latency : {0, 1, 3, 6})
    for (int N : {150, 151}) {
      SCOPED_TRACE("latency " + std::to_string(latency) + " count " + std::to_string(N));
      RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);
      TestingOptions t;
      t.testCount = N;
      t.randomTests = true;
      t.enable = true;
      t.faithful = false;  // one correctly rounded value per line
      const int count = run(adder, "cm", inputs, outputs, latency, t);
      EXPECT_EQ(count, N);
      const Lines in = fileFields("cm/cm_xIn.stm"), out = fileFields("cm/cm_xOut.stm");
      ASSERT_EQ(in.size(), out.size());
      std::vector<int> enables;
      for (const auto& line : in) {
        ASSERT_EQ(line.size(), 5u);
        enables.push_back(std::stoi(line[4]));
      }
      for (int i = 0; i < std::min<int>(latency, static_cast<int>(enables.size())); ++i) EXPECT_EQ(enables[i], 1);
      // From cycle n on the enable is 1 with probability 81/101, from a
      // generator of its own (the standard library's minimal standard
      // generator) seeded with the test count.
      std::minstd_rand decisions(static_cast<std::uint_fast32_t>(N));
      for (std::size_t i = static_cast<std::size_t>(latency); i < enables.size(); ++i)
        ASSERT_EQ(enables[i], decisions() % 101 <= 80 ? 1 : 0) << "cycle " << i;
      // The vector lines: valid 1 up to the cycle that takes the last one.
      std::size_t vectorLines = 0, taken = 0;
      while (vectorLines < in.size() && in[vectorLines][0] == "1") {
        if (enables[vectorLines] == 1) ++taken;
        ++vectorLines;
      }
      EXPECT_EQ(taken, static_cast<std::size_t>(N));
      ASSERT_GT(vectorLines, 0u);
      EXPECT_EQ(enables[vectorLines - 1], 1);
      for (std::size_t i = vectorLines; i < in.size(); ++i) EXPECT_EQ(in[i][0], "0") << i;
      for (std::size_t i = 0; i + 1 < vectorLines; ++i) {
        if (enables[i] != 0) continue;
        EXPECT_EQ(std::vector<std::string>(in[i].begin() + 2, in[i].begin() + 4),
                  std::vector<std::string>(in[i + 1].begin() + 2, in[i + 1].begin() + 4))
            << "a vector without enable is held, line " << i;
      }
      EXPECT_EQ(in.size(), cyclesUntilDrained(enables, latency, static_cast<int>(vectorLines)));
      if (latency == 0) {
        EXPECT_EQ(in.size(), vectorLines);
      }
      EXPECT_GT(vectorLines, static_cast<std::size_t>(N));  // some cycles without enable
      const std::vector<int> leaving = queueModel(enables, latency);
      int repeats = 0;
      for (std::size_t i = 0; i < in.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(std::stoi(in[i][1], nullptr, 2), static_cast<int>(i % 256));
        ASSERT_EQ(out[i].size(), 3u);
        const int j = leaving[i];
        if (j < 0) {
          EXPECT_EQ(out[i], (std::vector<std::string>{"0", "00000000", std::string(32, '-')}));
          continue;
        }
        EXPECT_EQ(out[i][0], in[j][0]);
        EXPECT_EQ(out[i][1], in[j][1]);
        const float sum = flushed(flushed(machineValue<float>(in[j][2])) + flushed(machineValue<float>(in[j][3])));
        EXPECT_TRUE(sameMachineValue(machineValue<float>(out[i][2]), sum)) << out[i][2];
        if (i > 0 && leaving[i - 1] == j) {
          ++repeats;
          EXPECT_EQ(out[i], out[i - 1]);
        }
      }
      if (latency > 0) {
        EXPECT_GT(repeats, 0);
      }
    }
}

// Without valid and channel fields the fillers carry -1 and still leave;
// random and exhaustive vectors together are both written, the random ones
// first, then every exhaustive one; a bound of 3 gives 6 alternatives.
TEST_F(ArithforgeCycleModes, CycleModelFillersCountsAndAlternatives) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 3, 2);
  const PortSpecList inputs = {ports.ieee("a", 3, 2), ports.ieee("b", 3, 2)}, outputs = {ports.ieee("q", 3, 2)};
  TestingOptions t;
  t.testCount = 100;
  t.randomTests = true;
  t.enable = true;
  t.noChanValid = true;
  t.errors = {3.0f};
  const int latency = 4;
  const int count = run(adder, "nf", inputs, outputs, latency, t);
  EXPECT_EQ(count, 100);
  const Lines in = fileFields("nf/nf_xIn.stm"), out = fileFields("nf/nf_xOut.stm");
  ASSERT_EQ(in.size(), out.size());
  std::vector<int> enables;
  for (const auto& line : in) enables.push_back(std::stoi(line.at(2)));
  // Without a valid field the flush cycles are the last `latency` enabled
  // ones.
  std::size_t vectorLines = in.size();
  for (int flushes = 0; flushes < latency && vectorLines > 0;)
    if (enables[--vectorLines] == 1) ++flushes;
  EXPECT_EQ(std::count(enables.begin(), enables.begin() + static_cast<long>(vectorLines), 1), 100);
  for (const auto& line : out) ASSERT_EQ(line.size(), 6u);
  EXPECT_EQ(out[0], std::vector<std::string>(6, "------"));

  // Random and exhaustive: 100 random vectors, then the 4096 exhaustive
  // ones, each pair of input patterns once among the enabled lines.
  t.noChanValid = false;
  t.exhaustiveTests = true;
  t.errors = {1.0f};
  std::srand(7);
  EXPECT_EQ(run(adder, "ex", inputs, outputs, 2, t), 4196);
  EXPECT_NE(printed.find("Should generate at least 4096 test vectors"), std::string::npos);
  std::vector<std::string> taken;
  for (const auto& line : fileFields("ex/ex_xIn.stm"))
    if (line[0] == "1" && line[4] == "1") taken.push_back(line[2] + line[3]);
  for (const auto& line : fileFields("ex/ex_xOut.stm")) ASSERT_EQ(line.size(), 4u);
  // The same vectors as the direct mode's, in its order.
  t.enable = false;
  std::srand(7);
  EXPECT_EQ(run(adder, "dx", inputs, outputs, 2, t), 4196);
  std::vector<std::string> direct;
  for (const auto& line : fileFields("dx/dx_xIn.stm"))
    if (line[0] == "1") direct.push_back(line[2] + line[3]);
  ASSERT_EQ(direct.size(), 4196u);
  EXPECT_TRUE(taken == direct);
}

// One file per output, each with its own latency: its first lines are
// fillers, then line i holds the response of stimulus line i - L_k with
// that line's valid and channel; two values for a bound of 1, one for 0.5.
TEST_F(ArithforgeCycleModes, PerOutputFiles) {
  const PortSpecList inputs = singleInputs(2), outputs = {ports.ieee("q", 8, 23), ports.ieee("r", 8, 23)};
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable ? "with enable" : "without enable");
    RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23, false, 2);
    TestingOptions t;
    t.testCount = 120;
    t.randomTests = true;
    t.faithful = true;
    t.errors = {1.0f, 0.5f};
    t.outLatency = {1, 3};
    t.enable = enable;
    const int count = run(adder, "po", inputs, outputs, 3, t);
    EXPECT_EQ(count, 120);
    EXPECT_FALSE(std::filesystem::exists("po/po_xOut.stm"));
    const Lines in = fileFields("po/po_xIn.stm");
    std::vector<int> enables;
    for (const auto& line : in) enables.push_back(enable ? std::stoi(line.at(4)) : 1);
    std::size_t vectorLines = 0;
    while (vectorLines < in.size() && in[vectorLines][0] == "1") ++vectorLines;
    EXPECT_EQ(std::count(enables.begin(), enables.begin() + static_cast<long>(vectorLines), 1), 120);
    if (!enable) {
      EXPECT_EQ(vectorLines, 120u);
    }
    EXPECT_EQ(in.size(), cyclesUntilDrained(enables, 3, static_cast<int>(vectorLines)));
    const std::size_t values[2] = {2, 1};
    for (int k = 0; k < 2; ++k) {
      const Lines out = fileFields("po/po_xOut" + std::to_string(k) + ".stm");
      ASSERT_EQ(out.size(), in.size());
      const std::vector<int> leaving = queueModel(enables, t.outLatency[static_cast<std::size_t>(k)]);
      for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE("output " + std::to_string(k) + " line " + std::to_string(i));
        ASSERT_EQ(out[i].size(), 2 + values[k]);
        const int j = leaving[i];
        if (j < 0) {
          EXPECT_EQ(out[i][0], "0");
          EXPECT_EQ(out[i][1], "00000000");
          for (std::size_t v = 2; v < out[i].size(); ++v) EXPECT_EQ(out[i][v], std::string(32, '-'));
          continue;
        }
        EXPECT_EQ(out[i][0], in[j][0]);
        EXPECT_EQ(out[i][1], in[j][1]);
        const float sum = flushed(flushed(machineValue<float>(in[j][2])) + flushed(machineValue<float>(in[j][3])));
        if (k == 1) {
          EXPECT_TRUE(sameMachineValue(machineValue<float>(out[i][2]), sum)) << out[i][2];
        } else {
          EXPECT_TRUE(sameMachineValue(machineValue<float>(out[i][2]), sum) || sameMachineValue(machineValue<float>(out[i][3]), sum));
        }
      }
    }
  }
}

// ---------------------------------------------------------------- accumulator

// The layer's multiply-accumulator (or accumulator) in a model of its own.
class Accumulators {
public:
  Accumulators() : m_options(true), m_model(&m_options, "accumulators") {}
  CFloatMultAcc& unit(int wE, int wF, bool accOnly) {
    return *new CFloatMultAcc(&m_model, "acc" + std::to_string(++m_count), wE, wF, accOnly);
  }

private:
  CModelOptions m_options;
  CModel m_model;
  int m_count = 0;
};

// Responses of the accumulator mode with correct rounding equal the
// machine's running fused multiply-add (float and double) or sum over the
// enabled records: acc 0 restarts with a * b (or a), results below the
// smallest normal number flush to zero, and the response of a cycle is the
// result of the record a queue of the latency's depth gives.
template <typename F> void accumulatorOracle(const Lines& in, const Lines& out, bool accOnly, bool enable, int latency) {
  ASSERT_EQ(in.size(), out.size());
  std::vector<int> enables;
  std::vector<F> results;
  F q = 0;
  for (const auto& line : in) {
    const bool acc = line.at(2) == "1";
    const F a = machineValue<F>(line.at(3));
    const F b = accOnly ? F(1) : machineValue<F>(line.at(4));
    const F addend = acc ? q : F(-0.0);
    const F r = flushed(accOnly ? F(a + addend) : std::fma(a, b, addend));
    results.push_back(r);
    const int e = enable ? std::stoi(line.back()) : 1;
    enables.push_back(e);
    if (e != 0) q = r;
  }
  const std::vector<int> leaving = queueModel(enables, latency);
  int compared = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int j = leaving[i];
    ASSERT_EQ(out[i].size(), 3u);
    if (j < 0) {
      EXPECT_EQ(out[i][0], "0") << i;
      continue;
    }
    EXPECT_EQ(out[i][1], in[static_cast<std::size_t>(j)][1]) << i;
    ASSERT_TRUE(sameMachineValue(machineValue<F>(out[i][2]), results[static_cast<std::size_t>(j)]))
        << "line " << i << " from " << j << ": " << out[i][2];
    ++compared;
  }
  EXPECT_GT(compared, static_cast<int>(out.size()) / 2);
}

TEST_F(ArithforgeCycleModes, AccumulatorAgreesWithTheMachine) {
  struct Row {
    int wE, wF;
    bool accOnly, enable;
    int latency;
  };
  for (const Row& row : {Row{8, 23, false, false, 1}, Row{8, 23, false, true, 1}, Row{11, 52, false, false, 1},
                         Row{8, 23, true, false, 1}, Row{8, 23, true, true, 0}, Row{8, 23, false, true, 3}}) {
    SCOPED_TRACE(std::to_string(row.wF) + (row.accOnly ? " accumulator" : " multiply-accumulator") +
                 (row.enable ? " with enable" : "") + ", latency " + std::to_string(row.latency));
    Accumulators units;
    CFloatMultAcc& unit = units.unit(row.wE, row.wF, row.accOnly);
    const unsigned wE = static_cast<unsigned>(row.wE), wF = static_cast<unsigned>(row.wF);
    PortSpecList inputs = {ports.fixed("acc", 1, 0, false), ports.ieee("a", wE, wF)};
    if (!row.accOnly) inputs.push_back(ports.ieee("b", wE, wF));
    TestingOptions t;
    t.component = row.accOnly ? componentCode::FPAccHard : componentCode::FPMultAcc;
    t.testCount = 1500;
    t.randomTests = true;
    t.enable = row.enable;
    t.faithful = false;
    std::srand(9);
    const int count = run(unit, "acc", inputs, {ports.ieee("q", wE, wF)}, row.latency, t);
    const Lines in = fileFields("acc/acc_xIn.stm"), out = fileFields("acc/acc_xOut.stm");
    // Every vector taken a test case, the cycles that hold one and the
    // flush cycles not.
    EXPECT_EQ(count, 1500);
    std::vector<int> enables;
    for (const auto& line : in) enables.push_back(row.enable ? std::stoi(line.back()) : 1);
    int vectorLines = 0, taken = 0;
    for (std::size_t i = 0; i < in.size() && in[i][0] == "1"; ++i, ++vectorLines) taken += enables[i];
    EXPECT_EQ(taken, 1500);
    EXPECT_EQ(in.size(), cyclesUntilDrained(enables, row.latency, vectorLines));
    if (row.wF == 23)
      accumulatorOracle<float>(in, out, row.accOnly, row.enable, row.latency);
    else
      accumulatorOracle<double>(in, out, row.accOnly, row.enable, row.latency);
  }
}

// A model that accumulates a: acc ? running + a : a, rounded in the asked
// mode; no value (flag 1) for a negative a.
class SkippingSum : public CFuncUnitFunctionInterface {
public:
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    NumValue r(NumValue::allocateMPFR(precisions.at(0)));
    if (mpfr_sgn(in.at(1).fp) < 0) {
      r.flag = 1;
    } else if (mpfr_zero_p(in.at(0).fp)) {
      mpfr_set(r.fp, in.at(1).fp, roundings.at(0));
    } else {
      mpfr_add(r.fp, in.at(1).fp, in.at(2).fp, roundings.at(0));
    }
    out.push_back(r);
  }
};

// The accumulator takes the chosen result only when it is a value; it
// writes random vectors only, so a run asking for another kind is refused;
// two alternatives per value of a bound of 1, four of a bound of 2.
TEST_F(ArithforgeCycleModes, AccumulatorSkipsResultsWithoutValue) {
  SkippingSum unit;
  const PortSpecList inputs = {ports.fixed("acc", 1, 0, false), ports.ieee("a", 8, 23)};
  TestingOptions t;
  t.component = componentCode::FPAccHard;
  t.testCount = 400;
  t.randomTests = true;
  t.expMin = 0;
  t.expMax = 3;
  t.errors = {2.0f};
  for (const auto& [kind, text] : std::vector<std::pair<bool TestingOptions::*, std::string>>{
           {&TestingOptions::exhaustiveTests, "-exhaustiveTests"},
           {&TestingOptions::specialCaseTests, "-specialCaseTests"},
           {&TestingOptions::handTesting, "-handTesting"}}) {
    TestingOptions other = t;
    other.*kind = true;
    try {
      checkTestVectorRun("skip", inputs, {ports.ieee("q", 8, 23)}, other);
      ADD_FAILURE() << text << " is not refused";
    } catch (const TestVectorError& e) {
      EXPECT_EQ(std::string(e.what()), "The accumulator test vectors are random ones only: " + text +
                                           " would write none; ask for -randomTests alone");
    }
  }
  // Both runs start the C library's generator alike, as a fresh process
  // does (the random values' signs come from it).
  std::srand(5);
  EXPECT_EQ(run(unit, "skip", inputs, {ports.ieee("q", 8, 23)}, 1, t), 400);
  const Lines in = fileFields("skip/skip_xIn.stm"), out = fileFields("skip/skip_xOut.stm");
  ASSERT_EQ(in.size(), 401u);
  ASSERT_EQ(out.size(), 401u);
  EXPECT_EQ(out[0], (std::vector<std::string>{"0", "00000000", std::string(32, '-'), std::string(32, '-'),
                                              std::string(32, '-'), std::string(32, '-')}));
  float q = 0;
  int skipped = 0;
  for (std::size_t i = 0; i + 1 < in.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const float a = machineValue<float>(in[i][3]);
    const std::vector<std::string>& r = out[i + 1];
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[1], in[i][1]);
    if (a < 0) {
      ++skipped;
      for (std::size_t v = 2; v < 6; ++v) EXPECT_EQ(r[v], std::string(32, '-'));
      continue;
    }
    q = in[i][2] == "1" ? q + a : a;
    // The exact sum is the first value (correctly rounded sums are
    // exact here or within the pair).
    EXPECT_TRUE(sameMachineValue(machineValue<float>(r[2]), q) || sameMachineValue(machineValue<float>(r[3]), q)) << r[2] << " " << r[3];
  }
  EXPECT_GT(skipped, 50);
  // The run says how many results it leaves without a value: one per
  // vector, the skipped ones.
  EXPECT_NE(printed.find("\n " + std::to_string(skipped) + " of 400 results are not checked: "), std::string::npos)
      << printed;

  // With an enable a vector stays on the inputs until an enabled cycle
  // takes it: the vectors taken, the running sums and so the responses are
  // those of the run without it, line for line; the cycles without one
  // write the response again: they are no results, and the count is the
  // vectors' (a response line of valid 1 in an enabled cycle each).
  t.enable = true;
  std::srand(5);
  EXPECT_EQ(run(unit, "skipe", inputs, {ports.ieee("q", 8, 23)}, 1, t), 400);
  const Lines ein = fileFields("skipe/skipe_xIn.stm"), eout = fileFields("skipe/skipe_xOut.stm");
  ASSERT_EQ(ein.size(), eout.size());
  EXPECT_GT(ein.size(), 450u);  // cycles without enable
  Lines takenIn, takenOut;
  for (std::size_t i = 0; i < ein.size(); ++i)
    if (ein[i][0] == "1" && ein[i].back() == "1") takenIn.emplace_back(ein[i].begin() + 2, ein[i].end() - 1);
  for (std::size_t i = 0; i < eout.size(); ++i)
    if (eout[i][0] == "1" && ein[i].back() == "1") takenOut.emplace_back(eout[i].begin() + 2, eout[i].end());
  Lines plainIn, plainOut;
  for (const auto& line : in)
    if (line[0] == "1") plainIn.emplace_back(line.begin() + 2, line.end());
  for (const auto& line : out)
    if (line[0] == "1") plainOut.emplace_back(line.begin() + 2, line.end());
  ASSERT_EQ(takenIn.size(), 400u);
  EXPECT_TRUE(takenIn == plainIn);
  ASSERT_EQ(takenOut.size(), 400u);
  EXPECT_TRUE(takenOut == plainOut);
  EXPECT_NE(printed.find("\n " + std::to_string(skipped) + " of 400 results are not checked: "), std::string::npos)
      << printed;
}

// A unit of two outputs, the sum and the product of its inputs, that gives
// no sum where a is negative and no product where b is.
class TwoFlaggingOutputs : public CFuncUnitFunctionInterface {
public:
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    NumValue sum(NumValue::allocateMPFR(precisions.at(0))), product(NumValue::allocateMPFR(precisions.at(1)));
    mpfr_add(sum.fp, in.at(0).fp, in.at(1).fp, roundings.at(0));
    mpfr_mul(product.fp, in.at(0).fp, in.at(1).fp, roundings.at(1));
    sum.flag = mpfr_sgn(in.at(0).fp) < 0 ? 1 : 0;
    product.flag = mpfr_sgn(in.at(1).fp) < 0 ? 1 : 0;
    out.push_back(sum);
    out.push_back(product);
  }
};

// The count of results without a value is one per vector and output, in
// every mode that writes the unit's cycles: direct, with an enable (the
// cycles that hold a vector not counted), with split outputs of their own
// latencies, and both; the folded unit's don't-care cycles are no results
// (MultiCycleTests), nor are the accumulator's cycles without enable
// (AccumulatorSkipsResultsWithoutValue).
TEST_F(ArithforgeCycleModes, UncheckedResultsAreCountedOncePerVectorAndOutput) {
  TwoFlaggingOutputs unit;
  const PortSpecList inputs = {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)},
                     outputs = {ports.ieee("s", 8, 23), ports.ieee("p", 8, 23)};
  struct Row {
    const char* name;
    bool enable;
    std::vector<int> latencies;
  };
  for (const Row& row : {Row{"direct", false, {}}, Row{"enable", true, {}}, Row{"split", false, {1, 3}},
                         Row{"both", true, {1, 3}}}) {
    SCOPED_TRACE(row.name);
    TestingOptions t;
    t.testCount = 300;
    t.randomTests = true;
    t.faithful = true;
    t.errors = {1.0f, 1.0f};
    t.enable = row.enable;
    t.outLatency = row.latencies;
    EXPECT_EQ(run(unit, row.name, inputs, outputs, 3, t), 300);
    // The vectors the unit takes: a negative a leaves a sum, a negative b
    // a product without a value.
    int withoutValue = 0, taken = 0;
    for (const auto& line : fileFields(std::string(row.name) + "/" + row.name + "_xIn.stm")) {
      if (line[0] != "1" || (row.enable && line.back() != "1")) continue;
      ++taken;
      withoutValue += (machineValue<float>(line[2]) < 0 ? 1 : 0) + (machineValue<float>(line[3]) < 0 ? 1 : 0);
    }
    EXPECT_EQ(taken, 300);
    EXPECT_GT(withoutValue, 200);
    EXPECT_NE(printed.find("\n " + std::to_string(withoutValue) + " of 600 results are not checked: "),
              std::string::npos)
        << printed;
  }
}

// ---------------------------------------------------------------- multi-cycle

// A model of four inputs whose rounded results differ by mode: x + y + op,
// correctly rounded in the asked mode.
class FourInputProbe : public CFuncUnitFunctionInterface {
public:
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    ++calls;
    NumValue r(NumValue::allocateMPFR(precisions.at(0)));
    mpfr_t sum;
    mpfr_init2(sum, 4000);
    mpfr_add(sum, in.at(0).fp, in.at(1).fp, MPFR_RNDN);
    mpfr_add(sum, sum, in.at(2).fp, MPFR_RNDN);
    mpfr_set(r.fp, sum, roundings.at(0));
    mpfr_clear(sum);
    out.push_back(r);
  }
  long calls = 0;
};

// Per test c + 1 lines (c the operation's cycle count), the start 1 on the
// first only, operation codes 0 to 4 with y a copy of x for the codes 0 to
// 2, valid 1 and channel 0, don't-cares until the last response line,
// which holds the results rounded down and up (bound 3: six alternatives).
TEST_F(ArithforgeCycleModes, MultiCycleTests) {
  FourInputProbe probe;
  const PortSpecList inputs = {ports.ieee("x", 8, 23), ports.ieee("y", 8, 23), ports.fixed("op", 3, 0, false),
                               ports.fixed("n", 1, 0, false)};
  TestingOptions t;
  t.component = componentCode::FPFoldedALUNR;
  t.testCount = 60;
  t.randomTests = true;  // the multi-cycle tests take the place of every category
  t.errors = {3.0f};
  t.enable = true;
  // They are of random operands only: another kind is refused.
  TestingOptions special = t;
  special.specialCaseTests = true;
  EXPECT_THROW(checkTestVectorRun("mc", inputs, {ports.ieee("r", 8, 23)}, special), TestVectorError);
  EXPECT_EQ(run(probe, "mc", inputs, {ports.ieee("r", 8, 23)}, 0, t), 60);
  EXPECT_EQ(probe.calls, 3 * 60);
  const Lines in = fileFields("mc/mc_xIn.stm"), out = fileFields("mc/mc_xOut.stm");
  ASSERT_EQ(in.size(), out.size());
  std::size_t line = 0;
  int codes[5] = {0, 0, 0, 0, 0};
  for (int test = 0; test < 60; ++test) {
    SCOPED_TRACE("test " + std::to_string(test));
    ASSERT_LT(line, in.size());
    const int op = std::stoi(in[line][4], nullptr, 2);
    ASSERT_LT(op, 5);
    ++codes[op];
    const int c = CFPFoldedALUNR::cycleCount(op);
    ASSERT_LE(line + static_cast<std::size_t>(c) + 1, in.size());
    if (op <= 2) {
      EXPECT_EQ(in[line][2], in[line][3]);
    }
    for (int k = 0; k <= c; ++k, ++line) {
      const auto& s = in[line];
      const auto& r = out[line];
      ASSERT_EQ(s.size(), 7u);
      EXPECT_EQ(s[0], "1");
      EXPECT_EQ(s[1], "00000000");
      EXPECT_EQ(s[2], in[line - static_cast<std::size_t>(k)][2]);
      EXPECT_EQ(std::stoi(s[4], nullptr, 2), op);
      EXPECT_EQ(s[5], k == 0 ? "1" : "0");
      EXPECT_EQ(s[6], "1");
      ASSERT_EQ(r.size(), 8u);
      EXPECT_EQ(r[0], "1");
      EXPECT_EQ(r[1], "00000000");
      if (k < c) {
        for (std::size_t v = 2; v < 8; ++v) EXPECT_EQ(r[v], std::string(32, '-'));
        continue;
      }
      // x + y + op rounded down and up, the pair spreading one unit at a
      // time (regular results well inside the format).
      arithforge_test::Number exact(4000), down(24), up(24);
      mpfr_set_flt(exact, machineValue<float>(s[2]), MPFR_RNDN);
      mpfr_add_d(exact, exact, static_cast<double>(machineValue<float>(s[3])), MPFR_RNDN);
      mpfr_add_si(exact, exact, op, MPFR_RNDN);
      if (!mpfr_regular_p(exact) || std::abs(mpfr_get_exp(exact)) > 120) continue;
      mpfr_set(down, exact, MPFR_RNDD);
      mpfr_set(up, exact, MPFR_RNDU);
      const float lower = mpfr_get_flt(down, MPFR_RNDN), upper = mpfr_get_flt(up, MPFR_RNDN);
      EXPECT_TRUE(sameMachineValue(machineValue<float>(r[2]), lower)) << r[2];
      EXPECT_TRUE(sameMachineValue(machineValue<float>(r[3]), upper)) << r[3];
      EXPECT_TRUE(sameMachineValue(machineValue<float>(r[4]), std::nextafter(lower, -INFINITY)));
      EXPECT_TRUE(sameMachineValue(machineValue<float>(r[5]), std::nextafter(upper, INFINITY)));
    }
  }
  EXPECT_EQ(line, in.size());
  for (int op = 0; op < 5; ++op) EXPECT_GT(codes[op], 0) << op;
  // The don't-cares before each result are no results: every result has a
  // value, and the run says nothing of unchecked ones.
  EXPECT_EQ(printed.find("results are not checked"), std::string::npos) << printed;
}

} // namespace
