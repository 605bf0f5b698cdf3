// The Delay block against a reference that keeps a plain queue of exact
// values, and its edge cases.

#include "storage_test_support.h"

#include <deque>

namespace storage_delay_test {

using namespace storage_test;

// The reset value is kept as a plain double; the reference and the block each quantise it to the
// register format, so the two results can be compared.
struct Kind {
  std::string name;
  PortDesc in, reg, out;
  double reset;
};

const Kind kKinds[] = {
    {"unsigned", ufix(12, 6), ufix(10, 5, sc_dt::SC_RND, sc_dt::SC_SAT), ufix(9, 5), 2.7},
    {"signed", sfix(12, 6), sfix(9, 4, sc_dt::SC_RND_CONV, sc_dt::SC_WRAP), sfix(10, 5, sc_dt::SC_TRN, sc_dt::SC_SAT), -3.3},
    {"double", dbl(), dbl(), dbl(), 2.7},
};

PlainParamMap delayParams(bool ena, bool sclr, bool init, double reset, const std::string& pattern, int pipeline) {
  PlainParamMap p("model/delay");
  p.number("use_ena", ena ? 1 : 0).number("use_sclr", sclr ? 1 : 0).number("use_init", init ? 1 : 0);
  p.number("reset_value", reset).text("ClockPhase", pattern).number("pipeline", pipeline);
  return p;
}

// The order is data, enable, clear. A control that is switched off takes no position, so the clear
// moves up when there is no enable.
std::vector<PortDesc> delayInputs(const PortDesc& data, bool ena, bool sclr) {
  std::vector<PortDesc> in = {data};
  if (ena) in.push_back(control());
  if (sclr) in.push_back(control());
  return in;
}

class DelayAgainstQueue : public ::testing::TestWithParam<std::tuple<int, std::string>> {};

TEST_P(DelayAgainstQueue, SeededStreams) {
  const Kind& kind = kKinds[std::get<0>(GetParam())];
  const std::string pattern = std::get<1>(GetParam());
  Format in = formatOf(kind.in), reg = formatOf(kind.reg), out = formatOf(kind.out);
  // Fixed seeds make a failing run repeatable. Kinds lie 31 apart and a pattern adds at most 3, so
  // two kinds never share a stream; patterns of equal length, such as "1" and "0", do.
  std::mt19937_64 rng(7001 + std::get<0>(GetParam()) * 31 + pattern.size());
  int combination = 0;
  for (int depth : {0, 1, 3, 8}) {
    for (bool init : {false, true}) {
      // Every arrangement of the optional inputs in turn.
      bool ena = combination % 2 == 0 || combination % 4 == 3;
      bool sclr = combination % 4 != 2;
      ++combination;
      SCOPED_TRACE(kind.name + ", pattern \"" + pattern + "\", depth " + std::to_string(depth) +
                   (init ? ", use_init" : "") + (ena ? ", enable" : "") + (sclr ? ", clear" : ""));
      ModelDriver driver(kLibrary, "Delay", delayParams(ena, sclr, init, kind.reset, pattern, depth),
                         delayInputs(kind.in, ena, sclr), {kind.out}, {kind.reg});
      // The reset value counts only with use_init; otherwise the chain starts at 0.
      mpq_class initial = init ? reg.store(mpq_class(kind.reset)) : mpq_class(0);
      EXPECT_EQ(reg.read(driver.extra(0)), initial) << "extra port 0 holds the initial value";
      // The front is the newest word and the back the one the output shows next. At depth 0 the
      // queue is empty, so back() must not be called on it.
      std::deque<mpq_class> line(static_cast<std::size_t>(depth), initial);
      PhasePattern phase(pattern);
      for (int step = 0; step < 250; ++step) {
        mpq_class x = in.random(rng);
        // Both control values are drawn even when the block has no such input, so the choice of
        // ports does not shift the random sequence.
        bool enable = rng() % 4 != 0;
        bool clear = rng() % 16 == 0;
        std::vector<Input> inputs = {in.input(x)};
        if (ena) inputs.push_back(enable ? 1.0 : 0.0);
        if (sclr) inputs.push_back(clear ? 1.0 : 0.0);
        // Taken before the queue changes, because the output shows the state from before this
        // step's clock. At depth 0 the input goes straight to the output format and skips the
        // register format.
        mpq_class expected = depth == 0 ? out.store(x) : out.store(line.back());
        const auto& values = driver.step(inputs);
        ASSERT_EQ(out.read(values[0]), expected) << "step " << step;
        if (depth == 0) continue;
        // A missing enable counts as high, and below a missing clear counts as low.
        bool enabled = !ena || enable;
        bool clearing = sclr && clear;
        // The clear is tested first because it wins over both the enable and the phase.
        if (clearing) {
          for (auto& stage : line) stage = initial;
        } else if (enabled && phase.active()) {
          // One word in and one out keeps the queue at its depth.
          line.push_front(reg.store(x));
          line.pop_back();
        }
        // Comes last, since this step's shift must use the phase from before the clock. An enabled
        // clock in an inactive phase also moves the pattern on.
        phase.clock(enabled, clearing);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KindsAndPatterns, DelayAgainstQueue,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values("1", "", "10", "011", "0")),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the empty pattern is spelled out to keep it recognisable.
                           std::string p = std::get<1>(info.param);
                           return kKinds[std::get<0>(info.param)].name + "_pattern_" + (p.empty() ? "empty" : p);
                         });

// The initial value in a format without fraction bits: extra port 0, every
// register and the output before the first shift hold what the format's
// quantisation makes of it.
TEST(Delay, InitialValueInAnIntegerFormat) {
  struct Row {
    PortDesc reg;
    double reset;
  };
  // SC_RND takes 2.7 to 3, SC_RND_ZERO takes -2.5 to -2, and SC_SAT holds 7.2 at 3, the largest
  // two-bit value. No row starts at 0, so the zero input can be told apart when it arrives.
  const Row rows[] = {{ufix(4, 4), 2.7}, {ufix(4, 4, sc_dt::SC_RND), 2.7}, {sfix(4, 4, sc_dt::SC_RND_ZERO), -2.5},
                      {ufix(2, 2, sc_dt::SC_TRN, sc_dt::SC_SAT), 7.2}};
  for (const Row& row : rows) {
    Format reg = formatOf(row.reg);
    mpq_class initial = reg.store(mpq_class(row.reset));
    SCOPED_TRACE(row.reset);
    ModelDriver driver(kLibrary, "Delay", delayParams(false, false, true, row.reset, "1", 3), {row.reg}, {row.reg},
                       {row.reg});
    EXPECT_EQ(reg.read(driver.extra(0)), initial);
    for (int step = 0; step < 3; ++step) EXPECT_EQ(reg.read(driver.step({0.0})[0]), initial) << step;
    EXPECT_EQ(reg.read(driver.step({0.0})[0]), 0) << "the first input arrives after three registers";
  }
}

// Input numbering: the enable is input 1; the clear is input 2 with an
// enable and input 1 without. A clear with the enable low still loads every
// register with the initial value and restarts the phase pattern.
TEST(Delay, ControlInputsAndTheClearWithTheEnableLow) {
  const PortDesc f = sfix(8, 8);
  {
    ModelDriver d(kLibrary, "Delay", delayParams(true, true, true, -5, "10", 1), {f, control(), control()}, {f}, {f});
    d.step({3.0, 1.0, 0.0});  // inactive first phase
    d.step({4.0, 1.0, 0.0});  // active: 4 enters
    EXPECT_EQ(d.stepDoubles({9.0, 0.0, 0.0})[0], 4.0) << "enable low holds the chain and the pattern";
    d.step({6.0, 1.0, 0.0});  // inactive phase
    // The clear takes effect at the end of the step, so the output still shows 4 here.
    EXPECT_EQ(d.stepDoubles({7.0, 0.0, 1.0})[0], 4.0);
    EXPECT_EQ(d.stepDoubles({8.0, 1.0, 0.0})[0], -5.0) << "the clear loaded the initial value";
    // Without the restart the previous clock would have been an active one, and 8 would show here
    // instead of -5.
    EXPECT_EQ(d.stepDoubles({10.0, 1.0, 0.0})[0], -5.0) << "the pattern restarted: the first enabled clock is inactive";
    EXPECT_EQ(d.stepDoubles({11.0, 1.0, 0.0})[0], 10.0);
  }
  {
    ModelDriver d(kLibrary, "Delay", delayParams(false, true, false, 0, "1", 2), {f, control()}, {f}, {f});
    d.step({3.0, 0.0});
    d.step({4.0, 0.0});
    // Shows the 3 written two steps earlier; the clear given in this step is not visible yet.
    EXPECT_EQ(d.stepDoubles({5.0, 1.0})[0], 3.0) << "without an enable the clear is input 1";
    // With use_init off the clear loads 0. Had it been missed, the 4 from the second step would
    // show.
    EXPECT_EQ(d.stepDoubles({6.0, 0.0})[0], 0.0);
  }
}

// "pipeline" 0 passes input 0 to output 0 in the same step, whatever the
// enable, the clear and the pattern say; a negative "pipeline" is refused.
TEST(Delay, PipelineZeroAndNegative) {
  const PortDesc in = sfix(10, 4), out = sfix(6, 3, sc_dt::SC_RND, sc_dt::SC_SAT);
  // Enable low, clear high, an all-inactive pattern and a reset of 1.5: any of them would change
  // the result if a register were in the path.
  ModelDriver d(kLibrary, "Delay", delayParams(true, true, true, 1.5, "0", 0), {in, control(), control()}, {out}, {in});
  Format o = formatOf(out);
  // With 3 fraction bits, 2.3125 is 18.5 steps and rounds up to 19, giving 2.375. The other two
  // leave the range: -7 saturates at -4, and 3.96875 rounds to 4 and saturates at 3.875.
  const double xs[] = {2.3125, -7.0, 3.96875};
  for (double x : xs) EXPECT_EQ(o.read(d.step({x, 0.0, 1.0})[0]), o.store(mpq_class(x))) << x;

  PlainParamMap negative = delayParams(false, false, false, 0, "1", -1);
  // Counted before the driver is built, so that the comparison after the refusal covers the port
  // values created for it.
  std::size_t live = liveValues();
  std::string error = raised([&] { ModelDriver(kLibrary, "Delay", negative, {in}, {in}, {in}); });
  EXPECT_EQ(error, "Delay model/delay: \"pipeline\" is -1; it must be 0 or more");
  EXPECT_EQ(liveValues(), live) << "a refused start frees the port values";
}

} // namespace storage_delay_test
