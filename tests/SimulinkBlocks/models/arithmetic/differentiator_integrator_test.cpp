// Differentiator (against a queue of past inputs) and Integrator (against
// interleaved accumulators on machine integers), with worked rows.

#include "arithmetic_testing.h"

#include <cstdint>
#include <deque>

namespace {

using namespace arithmetic_test;

// Passes the depth through as given, so the tests can hand the blocks 0 or a negative depth and
// reach their own check of it.
PlainParamMap delayParams(int depth, bool ena, bool sclr) {
  PlainParamMap params;
  params.text("use_ena", ena ? "on" : "off").text("use_sclr", sclr ? "on" : "off").number("depth", depth);
  return params;
}

// The port order is data, enable, clear, and a control that is switched off takes no place: with
// only the clear in use, it is input 1. The list must agree with the "use_ena" and "use_sclr"
// texts of delayParams and with the values from controlled.
std::vector<PortDesc> withControls(const PortDesc& data, bool ena, bool sclr) {
  std::vector<PortDesc> inputs{data};
  if (ena) inputs.push_back(control());
  if (sclr) inputs.push_back(control());
  return inputs;
}

// Values for one cycle in the port order of withControls. The value of a control without a port is
// dropped, so callers may pass enable and clear unconditionally.
std::vector<Input> controlled(Input x, bool ena, bool enable, bool sclr, bool clear) {
  std::vector<Input> in{x};
  if (ena) in.push_back(bit(enable));
  if (sclr) in.push_back(bit(clear));
  return in;
}

// y(t) = x(t) - x(t - d) over enabled cycles, the delayed value as the stage
// format holds it, the current input at full precision, the difference cut
// to the output's format; a clear empties the history.
TEST(Differentiator, RandomStreamsAgainstAQueue) {
  Random random(110);
  for (EPortType kind : {PORT_UFIX, PORT_SFIX, PORT_DOUBLE}) {
    for (int depth = 1; depth <= 5; ++depth) {
      for (int trial = 0; trial < 3; ++trial) {
        const bool ena = random.chance(), sclr = random.chance();
        const bool isDouble = kind == PORT_DOUBLE;
        const PortDesc data = isDouble ? dbl() : random.format(kind == PORT_SFIX, 1, 20);
        // The stage format is drawn independently of the input and output formats, so the delayed
        // value can lose bits or overflow on entry while the current input does not.
        const PortDesc stage = isDouble ? dbl()
                                        : random.format(kind == PORT_SFIX, 1, 20, kQuantisations[random.uniform(0, 3)],
                                                        kOverflows[random.uniform(0, 2)]);
        const PortDesc out = isDouble ? dbl()
                                      : random.format(kind == PORT_SFIX, 1, 24, kQuantisations[random.uniform(0, 3)],
                                                      kOverflows[random.uniform(0, 2)]);
        SCOPED_TRACE(testing::Message() << "kind " << kind << " depth " << depth << " trial " << trial);
        ModelDriver driver(kLibrary, "Differentiator", delayParams(depth, ena, sclr), withControls(data, ena, sclr),
                           {out}, {stage});
        // The queue holds exactly depth values, newest at the front and the one to subtract at the
        // back. It starts with zeros, so the first outputs are the input alone.
        std::deque<mpq_class> history(static_cast<std::size_t>(depth), mpq_class(0));
        std::deque<double> doubles(static_cast<std::size_t>(depth), 0.0);
        for (int cycle = 0; cycle < 40; ++cycle) {
          // Without an enable port every cycle counts as enabled, and without a clear port no
          // cycle clears; the model of the queue below then needs no further cases.
          const bool enable = !ena || random.chance(0.75), clear = sclr && random.chance(0.1);
          if (isDouble) {
            const double x = random.smallDouble(100.0);
            // The expected value uses the queue before this cycle's update: the input of a cycle
            // is never subtracted from itself. Exact comparison is possible because the
            // expectation is the same single double subtraction.
            EXPECT_EQ(driver.stepDoubles(controlled(x, ena, enable, sclr, clear))[0], x - doubles.back()) << cycle;
            // The clear is tested first, so an input that arrives together with a clear is not
            // stored, even when the enable is high.
            if (clear) {
              doubles.assign(doubles.size(), 0.0);
            } else if (enable) {
              doubles.pop_back();
              doubles.push_front(x);
            }
          } else {
            const mpz_class raw = random.raw(data.wl, kind == PORT_SFIX);
            const mpq_class x = exactValue(raw, data.wl, data.iwl);
            EXPECT_EQ(driver.stepRaw(controlled(rawInput(raw), ena, enable, sclr, clear))[0],
                      stored(out, x - history.back()))
                << cycle;
            if (clear) {
              history.assign(history.size(), mpq_class(0));
            } else if (enable) {
              history.pop_back();
              // The input is converted to the stage format when it enters, so its quantisation or
              // overflow shows up depth enabled cycles later, when it reaches the back.
              history.push_front(storedValue(stage, x));
            }
          }
        }
      }
    }
  }
}

TEST(Differentiator, WorkedRows) {
  ModelDriver one(kLibrary, "Differentiator", delayParams(1, false, false), {sfix(8, 8)}, {sfix(8, 8)}, {sfix(8, 8)});
  // The stage starts at 0 and then holds the previous input: 5 - 0 = 5, 7 - 5 = 2, 4 - 7 = -3.
  EXPECT_EQ(one.stepDoubles({5.0})[0], 5.0);
  EXPECT_EQ(one.stepDoubles({7.0})[0], 2.0);
  EXPECT_EQ(one.stepDoubles({4.0})[0], -3.0);

  // Depth 2, the enable low in the second cycle only: that input is never
  // stored, so the fourth output subtracts the first input.
  ModelDriver two(kLibrary, "Differentiator", delayParams(2, true, false), {dbl(), control()}, {dbl()}, {dbl()});
  EXPECT_EQ(two.stepDoubles({1.0, bit(true)})[0], 1.0);
  EXPECT_EQ(two.stepDoubles({2.0, bit(false)})[0], 2.0);
  EXPECT_EQ(two.stepDoubles({3.0, bit(true)})[0], 3.0);
  EXPECT_EQ(two.stepDoubles({4.0, bit(true)})[0], 3.0);

  // Clear with enable: that cycle still subtracts the old stage; the next
  // output equals its input.
  ModelDriver cleared(kLibrary, "Differentiator", delayParams(1, true, true), {sfix(8, 8), control(), control()},
                      {sfix(8, 8)}, {sfix(8, 8)});
  cleared.stepDoubles({5.0, bit(true), bit(false)});
  EXPECT_EQ(cleared.stepDoubles({7.0, bit(true), bit(true)})[0], 2.0);
  EXPECT_EQ(cleared.stepDoubles({9.0, bit(true), bit(false)})[0], 9.0);

  // A stage of 8 bits with 4 integer bits, truncating and saturating: 100.3
  // is held as 7.9375.
  ModelDriver saturated(kLibrary, "Differentiator", delayParams(1, false, false), {sfix(16, 8)}, {sfix(16, 8)},
                        {sfix(8, 4, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  // The input format holds a value close to 100.3, far above the stage's maximum of 7.9375, so the
  // stage saturates. The next output is 8 - 7.9375 = 0.0625, which the 8 fraction bits of the
  // output hold exactly.
  saturated.stepDoubles({100.3});
  EXPECT_EQ(saturated.stepDoubles({8.0})[0], 0.0625);
}

TEST(Differentiator, DepthBelowOneAndRestart) {
  for (int depth : {0, -3}) {
    // The error comes while the driver is being built, before any step. DelayLine itself accepts a
    // depth of 0, so this bound belongs to the block.
    EXPECT_EQ(errorOf([&] {
                ModelDriver(kLibrary, "Differentiator", delayParams(depth, false, false), {sfix(8, 8)}, {sfix(8, 8)},
                            {sfix(8, 8)});
              }),
              "Internal error: depth > 0");
  }
  // A second start with another depth rebuilds the line with zero stages.
  ModelDriver driver(kLibrary, "Differentiator", delayParams(1, false, false), {sfix(8, 8)}, {sfix(8, 8)},
                     {sfix(8, 8)});
  // Leaves 5 in the only stage; had it survived the restart, one of the next outputs would be 5
  // too low.
  driver.stepDoubles({5.0});
  std::vector<OSRL_Type*> outputs{driver.output(0)};
  driver.model().start(delayParams(3, false, false), outputs, driver.block(), {driver.extra(0)});
  // Three outputs equal their inputs because the three new stages hold 0. The fourth subtracts the
  // first input after the restart, 1 - 4 = -3, which shows that the new depth is in force.
  EXPECT_EQ(driver.stepDoubles({4.0})[0], 4.0);
  EXPECT_EQ(driver.stepDoubles({3.0})[0], 3.0);
  EXPECT_EQ(driver.stepDoubles({2.0})[0], 2.0);
  EXPECT_EQ(driver.stepDoubles({1.0})[0], -3.0);
}

// ------------------------------------------------------------- Integrator

// Depth d keeps d interleaved sums, wrapping in the accumulator's width; the
// output, narrower, takes the oldest stage in its own format.
TEST(Integrator, InterleavedAccumulatorsOnMachineIntegers) {
  Random random(130);
  for (bool isSigned : {false, true}) {
    for (int depth = 1; depth <= 4; ++depth) {
      const int width = random.uniform(4, 20);
      const PortDesc acc = isSigned ? sfix(width, width) : ufix(width, width);
      const PortDesc data = isSigned ? sfix(width, width) : ufix(width, width);
      // One integer bit more than the word length makes the last place worth 2. For width 8 the
      // signed output runs from -64 to 62 in steps of 2, so a sum of 101 reads 62 while the
      // accumulator keeps 101.
      const PortDesc out = isSigned ? sfix(width - 2, width - 1, sc_dt::SC_RND, sc_dt::SC_SAT)
                                    : ufix(width - 2, width - 1, sc_dt::SC_RND, sc_dt::SC_SAT);
      const bool ena = random.chance(), sclr = random.chance();
      SCOPED_TRACE(testing::Message() << "signed " << isSigned << " depth " << depth << " width " << width);
      ModelDriver driver(kLibrary, "Integrator", delayParams(depth, ena, sclr), withControls(data, ena, sclr), {out},
                         {acc});
      const std::int64_t span = std::int64_t(1) << width;
      // The remainder in C++ takes the sign of the dividend, so span is added before the second
      // one to land in 0 to span - 1. With 4 signed bits, 7 + 3 = 10 becomes 10 - 16 = -6, and -9
      // becomes 7.
      auto wrap = [&](std::int64_t v) {
        v = ((v % span) + span) % span;
        return isSigned && v >= span / 2 ? v - span : v;
      };
      std::deque<std::int64_t> sums(static_cast<std::size_t>(depth), 0);
      for (int cycle = 0; cycle < 60; ++cycle) {
        const std::int64_t x = random.raw(width, isSigned).get_si();
        const bool enable = !ena || random.chance(0.8), clear = sclr && random.chance(0.08);
        // The output shows the oldest sum before this cycle's input is added, so an input is first
        // seen depth enabled cycles later.
        EXPECT_EQ(driver.stepRaw(controlled(rawInput(x), ena, enable, sclr, clear))[0],
                  stored(out, mpq_class(static_cast<long>(sums.back()))))
            << cycle;
        // The new sum builds on the full accumulator value, not on the rounded and saturated
        // output. It goes to the front and returns to the back after depth enabled cycles, which
        // is what keeps the depth sums apart.
        const std::int64_t next = wrap(sums.back() + x);
        if (clear) {
          sums.assign(sums.size(), 0);
        } else if (enable) {
          sums.pop_back();
          sums.push_front(next);
        }
      }
      EXPECT_EQ(doubleOf(driver.extra(0)), 0.0) << "extra port 0 gives the format only";
    }
  }
}

TEST(Integrator, WorkedRows) {
  // Each call builds a fresh driver, so the rows start from zero sums. One format serves the
  // input, the output and the accumulator.
  auto run = [](int depth, const PortDesc& port, const std::vector<double>& inputs) {
    ModelDriver driver(kLibrary, "Integrator", delayParams(depth, false, false), {port}, {port}, {port});
    std::vector<double> out;
    for (double x : inputs) out.push_back(driver.stepDoubles({x})[0]);
    return out;
  };
  // The closing input 0 only brings the last sum to the output: 1 + 2 + 3 = 6.
  EXPECT_EQ(run(1, sfix(8, 8), {1, 2, 3, 0}), (std::vector<double>{0, 1, 3, 6}));
  // Two sums take turns: the first and third inputs go into one, the second and fourth into the
  // other, so four ones give 2 and not 4.
  EXPECT_EQ(run(2, sfix(8, 8), {1, 1, 1, 1, 0}), (std::vector<double>{0, 0, 1, 1, 2}));
  // 15 + 1 = 16 does not fit in 4 unsigned bits and wraps to 0.
  EXPECT_EQ(run(1, ufix(4, 4), {15, 1, 0}), (std::vector<double>{0, 15, 0}));
  EXPECT_EQ(run(1, dbl(), {0.5, 0.25, 0}), (std::vector<double>{0, 0.5, 0.75}));

  // Enable low holds; clear with the enable low zeroes every stage.
  ModelDriver driver(kLibrary, "Integrator", delayParams(2, true, true), {sfix(8, 8), control(), control()},
                     {sfix(8, 8)}, {sfix(8, 8)});
  driver.stepDoubles({5.0, bit(true), bit(false)});
  driver.stepDoubles({6.0, bit(true), bit(false)});
  // The stages hold 6 and 5, with 5 the oldest. The disabled cycle reads 5 and drops the 9, so the
  // following cycle reads 5 again, its clear taking effect only afterwards.
  EXPECT_EQ(driver.stepDoubles({9.0, bit(false), bit(false)})[0], 5.0);
  EXPECT_EQ(driver.stepDoubles({9.0, bit(false), bit(true)})[0], 5.0);
  EXPECT_EQ(driver.stepDoubles({1.0, bit(true), bit(false)})[0], 0.0);
  // Without the clear of every stage, the 6 would appear here. The 1 given in the first cycle
  // after the clear is read two cycles later.
  EXPECT_EQ(driver.stepDoubles({1.0, bit(true), bit(false)})[0], 0.0);
  EXPECT_EQ(driver.stepDoubles({1.0, bit(true), bit(false)})[0], 1.0);

  EXPECT_EQ(errorOf([] {
              ModelDriver(kLibrary, "Integrator", delayParams(0, false, false), {sfix(8, 8)}, {sfix(8, 8)}, {sfix(8, 8)});
            }),
            "Internal error: depth > 0");
}

} // namespace
