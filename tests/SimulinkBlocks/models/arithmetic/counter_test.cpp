// Counter: seeded random control streams against a counter on machine
// integers, and worked rows.

#include "arithmetic_testing.h"

#include <cstdint>

namespace {

using namespace arithmetic_test;

struct CounterOptions {
  bool load = false;
  bool set = false;
  double setValue = 0;
  std::string direction = "Increment";
  bool clockEnable = false;
  bool enable = false;
  bool clear = false;
  bool modulus = false;
  double modulo = 0;
};

PlainParamMap counterParams(const CounterOptions& o) {
  PlainParamMap params;
  params.text("use_sload", o.load ? "on" : "off")
      .text("use_sset", o.set ? "on" : "off")
      .number("svalue", o.setValue)
      .text("direction", o.direction)
      .text("use_clk_ena", o.clockEnable ? "on" : "off")
      .text("use_ena", o.enable ? "on" : "off")
      .text("use_sclr", o.clear ? "on" : "off")
      .text("use_modulo", o.modulus ? "on" : "off")
      .number("modulo", o.modulo);
  return params;
}

// The inputs a counter with these options has, in order.
std::vector<PortDesc> counterInputs(const CounterOptions& o, const PortDesc& data) {
  std::vector<PortDesc> inputs;
  if (o.load) inputs.insert(inputs.end(), {data, control()});
  if (o.set) inputs.push_back(control());
  if (o.direction == "Use Direction Port (updown)") inputs.push_back(control());
  if (o.clockEnable) inputs.push_back(control());
  if (o.enable) inputs.push_back(control());
  if (o.clear) inputs.push_back(control());
  return inputs;
}

// The register of a counter as a raw integer of its format, wrapped modulo
// 2^width or saturated as the register's overflow mode says.
class MachineCounter {
public:
  MachineCounter(int width, bool isSigned, bool saturate) : width_(width), signed_(isSigned), saturate_(saturate) {}

  std::int64_t fit(std::int64_t value) const {
    const std::int64_t span = std::int64_t(1) << width_;
    const std::int64_t min = signed_ ? -(span / 2) : 0, max = signed_ ? span / 2 - 1 : span - 1;
    if (saturate_) return value < min ? min : value > max ? max : value;
    std::int64_t r = ((value - min) % span + span) % span + min;
    return r;
  }

  std::int64_t value = 0;

private:
  int width_;
  bool signed_;
  bool saturate_;
};

TEST(Counter, RandomControlStreamsAgainstAMachineCounter) {
  Random random(106);
  for (int trial = 0; trial < 80; ++trial) {
    const bool isSigned = random.chance();
    const int width = random.uniform(1, 16);
    const int fraction = random.uniform(0, std::min(3, width));
    const bool saturate = random.chance(0.4);
    const sc_dt::sc_o_mode o = saturate ? sc_dt::SC_SAT : sc_dt::SC_WRAP;
    const PortDesc reg = isSigned ? sfix(width, width - fraction, sc_dt::SC_TRN, o)
                                  : ufix(width, width - fraction, sc_dt::SC_TRN, o);
    // An integer or fractional step, no finer than the register's last place.
    const int stepFraction = random.uniform(0, fraction);
    // (A signed step port needs a bit above its last place: in one signed bit
    // the set bit is the sign, -1.)
    const int stepWidth = random.uniform(std::max(stepFraction, isSigned ? 2 : 1), 16);
    const PortDesc step = isSigned ? sfix(stepWidth, stepWidth - stepFraction) : ufix(stepWidth, stepWidth - stepFraction);
    const std::int64_t stepUnits = std::int64_t(1) << (fraction - stepFraction);
    const PortDesc data = random.format(isSigned, 1, 18);

    CounterOptions opts;
    opts.load = random.chance();
    opts.set = random.chance();
    opts.clockEnable = random.chance();
    opts.enable = random.chance();
    opts.clear = random.chance();
    opts.modulus = random.chance();
    const int mode = random.uniform(0, 2);
    opts.direction = mode == 0 ? "Increment" : mode == 1 ? "Decrement" : "Use Direction Port (updown)";
    MachineCounter counter(width, isSigned, saturate);
    const std::int64_t setRaw = counter.fit(random.uniform(-200, 200));
    opts.setValue = exactValue(setRaw, width, width - fraction).get_d();
    // A modulus the counter meets counting up from 0 by its step.
    const std::int64_t modRaw = counter.fit(stepUnits * random.uniform(1, 6));
    opts.modulo = exactValue(modRaw, width, width - fraction).get_d();

    SCOPED_TRACE(testing::Message() << "trial " << trial << " register (" << width << "," << width - fraction
                                    << ") step (" << stepWidth << "," << stepWidth - stepFraction << ") "
                                    << opts.direction);
    ModelDriver driver(kLibrary, "Counter", counterParams(opts), counterInputs(opts, data), {reg},
                       {reg, reg, reg, step});
    for (int cycle = 0; cycle < 60; ++cycle) {
      // The outputs read no input.
      EXPECT_EQ(rawOf(driver.outputsOnly(std::vector<Input>(counterInputs(opts, data).size(), absent))[0]),
                counter.value)
          << cycle;
      // This cycle's controls.
      const mpz_class dataRaw = random.raw(data.wl, isSigned);
      const bool load = random.chance(0.15), set = random.chance(0.1), up = random.chance(0.6),
                 clockEnable = random.chance(0.85), enable = random.chance(0.8), clear = random.chance(0.08);
      std::vector<Input> in;
      if (opts.load) in.insert(in.end(), {rawInput(dataRaw), bit(load)});
      if (opts.set) in.push_back(bit(set));
      if (mode == 2) in.push_back(bit(up));
      if (opts.clockEnable) in.push_back(bit(clockEnable));
      if (opts.enable) in.push_back(bit(enable));
      if (opts.clear) in.push_back(bit(clear));
      driver.updateOnly(in);
      // The same update on machine integers, in priority order.
      if (opts.clockEnable && !clockEnable) continue;
      std::int64_t& r = counter.value;
      if (opts.clear && clear) {
        r = 0;
      } else if (opts.set && set) {
        r = setRaw;
      } else if (opts.load && load) {
        r = stored(reg, exactValue(dataRaw, data.wl, data.iwl)).get_si();
      } else if (!opts.enable || enable) {
        const bool countUp = mode == 2 ? up : mode == 0;
        if (countUp) {
          r = counter.fit(r + stepUnits);
          if (opts.modulus && r == modRaw) r = 0;
        } else {
          if (opts.modulus && r == 0) r = modRaw;
          r = counter.fit(r - stepUnits);
        }
      }
    }
    // The register itself is extra port 0.
    EXPECT_EQ(rawOf(driver.extra(0)), counter.value);
  }
}

// The counter's outputs over the cycles, all controls absent.
std::vector<double> run(const CounterOptions& o, const PortDesc& reg, const PortDesc& step, int cycles) {
  ModelDriver driver(kLibrary, "Counter", counterParams(o), counterInputs(o, reg), {reg}, {reg, reg, reg, step});
  std::vector<double> out;
  for (int i = 0; i < cycles; ++i) out.push_back(driver.stepDoubles({})[0]);
  return out;
}

TEST(Counter, WorkedRows) {
  CounterOptions up;
  std::vector<double> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(i);
  expected.push_back(0);
  EXPECT_EQ(run(up, ufix(4, 4), ufix(4, 4), 17), expected) << "4 bits, 0 to 15 and back to 0";

  CounterOptions modulo;
  modulo.modulus = true;
  modulo.modulo = 10;
  EXPECT_EQ(run(modulo, ufix(8, 8), ufix(4, 4), 12), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  modulo.direction = "Decrement";
  EXPECT_EQ(run(modulo, ufix(8, 8), ufix(4, 4), 4), (std::vector<double>{0, 9, 8, 7}));

  CounterOptions quarter;
  EXPECT_EQ(run(quarter, ufix(8, 4), ufix(4, 2), 4), (std::vector<double>{0, 0.25, 0.5, 0.75}));

  // A signed counter counting down from 0: past the most negative value it
  // wraps to the largest or stays, as the register's overflow mode says.
  CounterOptions down;
  down.direction = "Decrement";
  EXPECT_EQ(run(down, sfix(4, 4), sfix(4, 4), 11), (std::vector<double>{0, -1, -2, -3, -4, -5, -6, -7, -8, 7, 6}));
  EXPECT_EQ(run(down, sfix(4, 4, sc_dt::SC_TRN, sc_dt::SC_SAT), sfix(4, 4), 11),
            (std::vector<double>{0, -1, -2, -3, -4, -5, -6, -7, -8, -8, -8}));
  EXPECT_EQ(run(down, ufix(4, 4, sc_dt::SC_TRN, sc_dt::SC_SAT), ufix(4, 4), 3), (std::vector<double>{0, 0, 0}));
}

// Clear over set over load; the clock enable gates everything; the count
// enable only the counting.
TEST(Counter, Priorities) {
  CounterOptions o;
  o.load = o.set = o.clockEnable = o.enable = o.clear = true;
  o.setValue = 7;
  const PortDesc reg = ufix(8, 8);
  ModelDriver driver(kLibrary, "Counter", counterParams(o), counterInputs(o, reg), {reg}, {reg, reg, reg, ufix(4, 4)});
  // inputs: data, load, set, clock enable, count enable, clear
  auto cycle = [&](double data, bool load, bool set, bool clk, bool ena, bool clear) {
    return driver.stepDoubles({data, bit(load), bit(set), bit(clk), bit(ena), bit(clear)})[0];
  };
  EXPECT_EQ(cycle(0, false, false, true, true, false), 0);
  EXPECT_EQ(cycle(0, false, false, true, true, false), 1);
  EXPECT_EQ(cycle(50, true, true, true, true, false), 2) << "set with load: the set value wins";
  EXPECT_EQ(cycle(50, true, false, true, false, false), 7) << "load while the count enable is 0";
  EXPECT_EQ(cycle(0, false, true, true, true, true), 50) << "clear with set: 0";
  EXPECT_EQ(cycle(0, false, false, false, true, true), 0) << "clock enable 0 with clear: nothing";
  EXPECT_EQ(cycle(0, false, true, true, false, false), 0) << "set while the count enable is 0";
  EXPECT_EQ(cycle(0, false, false, true, false, false), 7) << "count enable 0 holds";
  EXPECT_EQ(cycle(0, false, false, true, true, false), 7);
  EXPECT_EQ(cycle(0, false, false, true, true, false), 8);
}

// A 32-bit step port: neither "use_sset" nor "use_modulo" is read, and the
// block has neither input nor modulus. "use_sload" and "use_ena" alone: data
// 0, load 1, enable 2.
TEST(Counter, WideStepAndInputNumbering) {
  CounterOptions o;
  o.set = true;
  o.modulus = true;
  o.modulo = 3;
  ModelDriver wide(kLibrary, "Counter", counterParams(o), {}, {ufix(8, 8)},
                   {ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(32, 32)});
  EXPECT_EQ(wide.params().reads(),
            (std::vector<std::string>{"use_sload", "direction", "use_clk_ena", "use_ena", "use_sclr"}));
  std::vector<double> out;
  for (int i = 0; i < 5; ++i) out.push_back(wide.stepDoubles({})[0]);
  EXPECT_EQ(out, (std::vector<double>{0, 1, 2, 3, 4})) << "no modulus";

  ModelDriver narrow(kLibrary, "Counter", counterParams(o), {control()}, {ufix(8, 8)},
                     {ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(31, 31)});
  EXPECT_EQ(narrow.params().reads(),
            (std::vector<std::string>{"use_sload", "use_sset", "svalue", "direction", "use_clk_ena", "use_ena",
                                      "use_sclr", "use_modulo", "modulo"}));

  CounterOptions numbered;
  numbered.load = true;
  numbered.enable = true;
  ModelDriver driver(kLibrary, "Counter", counterParams(numbered), {ufix(8, 8), control(), control()}, {ufix(8, 8)},
                     {ufix(8, 8), ufix(8, 8), ufix(8, 8), ufix(4, 4)});
  driver.stepDoubles({42.0, bit(true), bit(false)});
  EXPECT_EQ(driver.stepDoubles({0.0, bit(false), bit(false)})[0], 42.0);
  EXPECT_EQ(driver.stepDoubles({0.0, bit(false), bit(true)})[0], 42.0);
  EXPECT_EQ(driver.stepDoubles({0.0, bit(false), bit(true)})[0], 43.0);

  // Fewer than four extra ports: the range error leaves start.
  EXPECT_EQ(errorOf([] {
              ModelDriver(kLibrary, "Counter", counterParams(CounterOptions()), {}, {ufix(8, 8)},
                          {ufix(8, 8), ufix(8, 8), ufix(8, 8)});
            }),
            "invalid vector<T> subscript");
}

} // namespace
