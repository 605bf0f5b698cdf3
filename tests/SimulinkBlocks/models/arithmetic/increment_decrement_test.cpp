// IncrementDecrement: worked rows and seeded random enable, clear and
// phase-pattern streams against a counter on machine integers.

#include "arithmetic_testing.h"

#include <cstdint>

namespace {

using namespace arithmetic_test;

// The clear value doubles as the start value: a block that has never been cleared shows it in its
// first cycle, so rows without a clear input still depend on it.
PlainParamMap incDecParams(double clear, const std::string& direction, const std::string& phases = "",
                           bool ena = false, bool sclr = false) {
  PlainParamMap params;
  params.number("clr_value", clear)
      .text("use_ena", ena ? "on" : "off")
      .text("use_sclr", sclr ? "on" : "off")
      .text("direction", direction)
      .text("phase_selection", phases);
  return params;
}

// The block gets no inputs here, so it runs free. Element i of the result is the output of cycle i
// as seen before that cycle's count, which is why each list begins with the clear value.
std::vector<double> run(const PlainParamMap& params, const PortDesc& count, const PortDesc& step, int cycles,
                        const PortDesc& out) {
  // The first two extra ports carry the count's format and the third the step's. The step is one
  // unit in the last place of the third port's format: 1 for ufix(8, 8), 0.25 for ufix(8, 6), and
  // 1 for a double.
  ModelDriver driver(kLibrary, "IncrementDecrement", params, {}, {out}, {count, count, step});
  std::vector<double> values;
  for (int i = 0; i < cycles; ++i) values.push_back(driver.stepDoubles({})[0]);
  return values;
}

std::vector<double> run(const PlainParamMap& params, const PortDesc& port, int cycles) {
  return run(params, port, port, cycles, port);
}

TEST(IncrementDecrement, WorkedRows) {
  const PortDesc byte = ufix(8, 8);
  EXPECT_EQ(run(incDecParams(5, "Increment"), byte, 3), (std::vector<double>{5, 6, 7}));
  // 0 - 1 wraps modulo 256 to 255, because the format wraps by default.
  EXPECT_EQ(run(incDecParams(0, "Decrement"), byte, 3), (std::vector<double>{0, 255, 254}));
  // Only the count's ports saturate; the step and the output stay plain bytes. 0 - 1 is clamped
  // back to 0 in every cycle, so the count never leaves 0.
  const PortDesc saturating = ufix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT);
  EXPECT_EQ(run(incDecParams(0, "Decrement"), saturating, byte, 3, byte), (std::vector<double>{0, 0, 0}));
  // Only the exact text "Increment" counts up. Any other text tried here, even one with a trailing
  // blank, counts down and raises no error.
  EXPECT_EQ(run(incDecParams(5, "increment"), byte, 3), (std::vector<double>{5, 4, 3})) << "letter case counts";
  EXPECT_EQ(run(incDecParams(5, "Increment "), byte, 2), (std::vector<double>{5, 4}));
  // A step of 0.25: added to a count with 4 fraction bits it shows; added to
  // an integer count it is truncated away.
  EXPECT_EQ(run(incDecParams(1, "Increment"), ufix(8, 4), ufix(8, 6), 3, ufix(8, 4)),
            (std::vector<double>{1, 1.25, 1.5}));
  EXPECT_EQ(run(incDecParams(1, "Increment"), byte, ufix(8, 6), 3, byte), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(run(incDecParams(2.5, "Decrement"), dbl(), 4), (std::vector<double>{2.5, 1.5, 0.5, -0.5}));
  // The start position precedes the first phase and is inactive. Cycle 0 shows 0 and does not
  // count, cycle 1 is on '1' and counts, cycle 2 shows 1 on '0', cycle 3 counts again: 0, 0, 1, 1,
  // 2, 2.
  EXPECT_EQ(run(incDecParams(0, "Increment", "10"), byte, 6), (std::vector<double>{0, 0, 1, 1, 2, 2}));
  // A single character other than '0' means always active, so there is no idle start cycle as with
  // "10". A single '0' is a real pattern that never counts.
  EXPECT_EQ(run(incDecParams(0, "Increment", "1"), byte, 3), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(run(incDecParams(0, "Increment", "0"), byte, 3), (std::vector<double>{0, 0, 0}));
  // The output takes the count in its own format.
  EXPECT_EQ(run(incDecParams(14, "Increment"), byte, byte, 3, ufix(4, 4)), (std::vector<double>{14, 15, 0}));
}

TEST(IncrementDecrement, EnableAndClear) {
  ModelDriver driver(kLibrary, "IncrementDecrement", incDecParams(3, "Increment", "10", true, true),
                     {control(), control()}, {ufix(8, 8)}, {ufix(8, 8), ufix(8, 8), ufix(8, 8)});
  // The inputs are enable, then clear. The value returned is the output before the cycle's update,
  // so the effect of a call shows only in the next one.
  auto cycle = [&](bool enable, bool clear) { return driver.stepDoubles({bit(enable), bit(clear)})[0]; };
  EXPECT_EQ(cycle(true, false), 3);   // start position: inactive
  EXPECT_EQ(cycle(true, false), 3);   // active: counts
  EXPECT_EQ(cycle(false, false), 4);  // disabled: neither count nor phase moves
  EXPECT_EQ(cycle(true, false), 4);   // inactive
  EXPECT_EQ(cycle(true, false), 4);   // active: counts
  EXPECT_EQ(cycle(true, true), 5) << "a clearing cycle shows the count before the clear";
  EXPECT_EQ(cycle(true, false), 3) << "the clear value, and the phases restart";
  EXPECT_EQ(cycle(true, false), 3);
  EXPECT_EQ(cycle(true, false), 4);
  EXPECT_EQ(cycle(false, true), 4) << "a clear with the enable low";
  EXPECT_EQ(cycle(true, false), 3);
  EXPECT_EQ(cycle(true, false), 3) << "the phases restarted";

  // Started again without the enable and clear: the block has no inputs.
  std::vector<OSRL_Type*> outputs{driver.output(0)};
  // This start has no phase text, so every update counts. Reading the outputs does not move the
  // count; only update does, hence 9, then 8.
  driver.model().start(incDecParams(9, "Decrement"), outputs, driver.block(),
                       {driver.extra(0), driver.extra(1), driver.extra(2)});
  EXPECT_EQ(driver.model().outputs({}, outputs)[0]->toDouble(), 9);
  driver.model().update({});
  EXPECT_EQ(driver.model().outputs({}, outputs)[0]->toDouble(), 8);
}

// The phases as the block defines them: after start and every clear the
// position lies before the first phase; an enabled cycle moves it on.
struct Phases {
  // An empty text, or one character other than '0', makes every cycle active. In longer texts any
  // character but '0' is an active phase.
  explicit Phases(const std::string& text) {
    if (text.empty() || (text.size() == 1 && text[0] != '0')) {
      always = true;
    } else {
      for (char c : text) flags.push_back(c != '0');
    }
    // An index one past the last flag stands for the position before the first phase. The bounds
    // test in active() makes it inactive and keeps it from being used as an index.
    position = flags.size();
  }
  bool active() const { return always || (position < flags.size() && flags[position]); }
  void next(bool enabled, bool clear) {
    if (always) return;
    // Clear takes precedence over enable. Both the start position and the last phase lead to 0, so
    // the start position is not met again until a clear: for "10" the positions run 2, 0, 1, 0, 1.
    if (clear)
      position = flags.size();
    else if (enabled)
      position = position == flags.size() || position + 1 == flags.size() ? 0 : position + 1;
  }
  bool always = false;
  std::vector<bool> flags;
  std::size_t position = 0;
};

TEST(IncrementDecrement, RandomStreamsAgainstAMachineCounter) {
  Random random(113);
  for (int trial = 0; trial < 40; ++trial) {
    const bool isSigned = random.chance(), up = random.chance();
    const int width = random.uniform(2, 10);
    std::string pattern;
    // The 'x' checks that a character which is neither '0' nor '1' counts as active. An empty
    // pattern can come up too.
    for (int i = random.uniform(0, 4); i > 0; --i) pattern += "01x"[random.uniform(0, 2)];
    const PortDesc port = isSigned ? sfix(width, width) : ufix(width, width);
    const std::int64_t span = std::int64_t(1) << width;
    // The remainder takes the sign of v, so span is added before the second one. With 4 signed
    // bits, 8 becomes -8, and -9 becomes 7.
    auto wrap = [&](std::int64_t v) {
      v = ((v % span) + span) % span;
      return isSigned && v >= span / 2 ? v - span : v;
    };
    // Wrapped first, so the clear value is one the port can hold and the counter starts where the
    // block does.
    const std::int64_t clearValue = wrap(random.uniform(-50, 50));
    SCOPED_TRACE(testing::Message() << "trial " << trial << " pattern '" << pattern << "'");
    ModelDriver driver(kLibrary, "IncrementDecrement",
                       incDecParams(double(clearValue), up ? "Increment" : "Decrement", pattern, true, true),
                       {control(), control()}, {port}, {port, port, port});
    std::int64_t count = clearValue;
    Phases phases(pattern);
    for (int cycle = 0; cycle < 50; ++cycle) {
      const bool enable = random.chance(0.8), clear = random.chance(0.07);
      // The port has no fraction bits, so its raw value equals the count. The comparison comes
      // before the counter moves, as the output shows the state before the update.
      EXPECT_EQ(driver.stepRaw({bit(enable), bit(clear)})[0], count) << cycle;
      if (clear) {
        count = clearValue;
        phases.next(enable, true);
        continue;
      }
      // The phase is asked before next() moves it: the current position decides whether this cycle
      // counts.
      if (phases.active() && enable) count = wrap(count + (up ? 1 : -1));
      phases.next(enable, false);
    }
  }
}

} // namespace
