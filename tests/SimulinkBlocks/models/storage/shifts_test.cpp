// The shifting blocks: the serial/parallel converters against shifts of
// machine integers, shift taps and the memory delay against a plain queue,
// and the rate changers.

#include "storage_test_support.h"

#include <cstdint>
#include <deque>

namespace storage_shifts_test {

using namespace storage_test;

std::uint32_t mask(int width) { return width == 32 ? 0xffffffffu : (1u << width) - 1; }

// The word's value as the port shows it: unsigned, or the width's two's
// complement.
mpz_class asWord(std::uint32_t bits, int width, bool isSigned) {
  mpz_class v = bits;
  if (isSigned && (bits >> (width - 1) & 1)) v -= power2(width);
  return v;
}

PlainParamMap enableClear(PlainParamMap p, bool ena, bool sclr) {
  p.number("use_ena", ena ? 1 : 0).number("use_sclr", sclr ? 1 : 0);
  return p;
}

// After each update the word is the window of the last `width` enabled bits,
// assembled with shifts on a uint32_t: the oldest bit most significant with
// "msbfirst", least significant without; a clear empties it.
TEST(SerialToParallel, AgainstShiftsOfMachineIntegers) {
  std::mt19937_64 rng(31337);
  for (int width = 1; width <= 32; ++width) {
    for (bool msbFirst : {true, false}) {
      for (bool isSigned : {false, true}) {
        bool ena = width % 2 == 0, sclr = width % 3 != 0;
        SCOPED_TRACE("width " + std::to_string(width) + (msbFirst ? ", msb first" : ", lsb first") +
                     (isSigned ? ", signed" : ""));
        PlainParamMap p;
        p.number("msbfirst", msbFirst ? 1 : 0);
        PortDesc word = isSigned ? sfix(width, width) : ufix(width, width);
        std::vector<PortDesc> in = {control()};
        if (ena) in.push_back(control());
        if (sclr) in.push_back(control());
        ModelDriver d(kLibrary, "SerialToParallel", enableClear(p, ena, sclr), in, {word}, {word});
        std::uint32_t window = 0;
        for (int step = 0; step < 120; ++step) {
          std::uint32_t bit = rng() & 1;
          bool enable = rng() % 4 != 0, clear = rng() % 19 == 0;
          std::vector<Input> inputs = {double(bit)};
          if (ena) inputs.push_back(enable ? 1.0 : 0.0);
          if (sclr) inputs.push_back(clear ? 1.0 : 0.0);
          ASSERT_EQ(d.stepRaw(inputs)[0], asWord(window, width, isSigned)) << "step " << step;
          if (sclr && clear) {
            window = 0;
          } else if (!ena || enable) {
            window = msbFirst ? ((window << 1) | bit) & mask(width)
                              : (window >> 1) | (bit << (width - 1));
          }
        }
      }
    }
  }
}

TEST(SerialToParallel, TheWordOfTheExample) {
  for (bool msbFirst : {true, false}) {
    PlainParamMap p;
    p.number("msbfirst", msbFirst ? 1 : 0);
    ModelDriver d(kLibrary, "SerialToParallel", enableClear(p, false, true), {control(), control()}, {ufix(4, 4)},
                  {ufix(4, 4)});
    for (double bit : {1.0, 0.0, 1.0, 1.0}) d.step({bit, 0.0});
    EXPECT_EQ(d.stepDoubles({0.0, 1.0})[0], msbFirst ? 0b1011 : 0b1101) << "the clear is input 1 without an enable";
    EXPECT_EQ(d.stepDoubles({0.0, 0.0})[0], 0.0);
  }
  // An output shorter than the register: SystemC's bit index error.
  PlainParamMap p;
  p.number("msbfirst", 1);
  ModelDriver d(kLibrary, "SerialToParallel", enableClear(p, false, false), {control()}, {ufix(3, 3)}, {ufix(4, 4)});
  EXPECT_NE(raised([&] { d.step({1.0}); }).find("index out of range"), std::string::npos);
}

// Each output bit is the bit that shifts of the loaded uint32_t give: with
// "msbfirst" the top bit of the width, shifting left, else bit 0, shifting
// right; the bit shifted in is the last bit with "repeatlastbit", else 0. A
// load (whatever the enable) takes the word; a clear empties it and wins.
TEST(ParallelToSerial, AgainstShiftsOfMachineIntegers) {
  std::mt19937_64 rng(2718);
  for (int width = 1; width <= 32; ++width) {
    for (bool msbFirst : {true, false}) {
      for (bool repeat : {false, true}) {
        bool isSigned = (width + (repeat ? 1 : 0)) % 2 == 0;
        bool ena = width % 2 == 1, sclr = width % 4 != 1;
        SCOPED_TRACE("width " + std::to_string(width) + (msbFirst ? ", msb first" : ", lsb first") +
                     (repeat ? ", repeat" : "") + (isSigned ? ", signed" : ""));
        PlainParamMap p;
        p.number("msbfirst", msbFirst ? 1 : 0).number("repeatlastbit", repeat ? 1 : 0);
        PortDesc word = isSigned ? sfix(width, width) : ufix(width, width);
        std::vector<PortDesc> in = {word};
        if (ena) in.push_back(control());
        in.push_back(control());  // load
        if (sclr) in.push_back(control());
        ModelDriver d(kLibrary, "ParallelToSerial", enableClear(p, ena, sclr), in, {control()}, {word});
        std::uint32_t reg = 0;
        const std::uint32_t m = mask(width);
        for (int step = 0; step < 150; ++step) {
          std::uint32_t loaded = static_cast<std::uint32_t>(rng()) & m;
          bool enable = rng() % 4 != 0, load = rng() % 9 == 0, clear = rng() % 23 == 0;
          std::vector<Input> inputs = {asWord(loaded, width, isSigned)};
          if (ena) inputs.push_back(enable ? 1.0 : 0.0);
          inputs.push_back(load ? 1.0 : 0.0);
          if (sclr) inputs.push_back(clear ? 1.0 : 0.0);
          std::uint32_t shown = msbFirst ? reg >> (width - 1) & 1 : reg & 1;
          ASSERT_EQ(d.stepDoubles(inputs)[0], shown) << "step " << step;
          if (sclr && clear) {
            reg = 0;
          } else if (load) {
            reg = loaded;
          } else if (!ena || enable) {
            if (msbFirst) {
              reg = ((reg << 1) | (repeat ? reg & 1 : 0)) & m;
            } else {
              reg = (reg >> 1) | (repeat ? (reg >> (width - 1) & 1) << (width - 1) : 0);
            }
          }
        }
      }
    }
  }
}

TEST(ParallelToSerial, ExamplesAndPorts) {
  struct Row {
    std::string title;
    bool msbFirst, repeat;
    PortDesc word;
    double value;
    std::string bits;
  };
  const Row rows[] = {
      {"1011 msb first, repeated", true, true, ufix(4, 4), 0b1011, "101111"},
      {"1011 msb first, zeros", true, false, ufix(4, 4), 0b1011, "101100"},
      {"1011 lsb first, repeated", false, true, ufix(4, 4), 0b1011, "110111"},
      {"1011 lsb first, zeros", false, false, ufix(4, 4), 0b1011, "110100"},
      {"-1 in 3 signed bits", true, false, sfix(3, 3), -1, "11100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    PlainParamMap p;
    p.number("msbfirst", row.msbFirst ? 1 : 0).number("repeatlastbit", row.repeat ? 1 : 0);
    ModelDriver d(kLibrary, "ParallelToSerial", enableClear(p, false, false), {row.word, control()}, {control()},
                  {row.word});
    EXPECT_EQ(d.stepDoubles({row.value, 1.0})[0], 0.0) << "0 until the first load";
    std::string bits;
    for (std::size_t i = 0; i < row.bits.size(); ++i) bits += d.stepDoubles({0.0, 0.0})[0] != 0 ? '1' : '0';
    EXPECT_EQ(bits, row.bits);
  }
  // With an enable: the load is input 2 and the clear input 3; the load takes
  // the word with the enable low; load and clear together give zeros.
  PlainParamMap p;
  p.number("msbfirst", 1).number("repeatlastbit", 0);
  ModelDriver d(kLibrary, "ParallelToSerial", enableClear(p, true, true), {ufix(2, 2), control(), control(), control()},
                {control()}, {ufix(2, 2)});
  d.step({2.0, 0.0, 1.0, 0.0});
  EXPECT_EQ(d.stepDoubles({0.0, 0.0, 0.0, 0.0})[0], 1.0);
  EXPECT_EQ(d.stepDoubles({0.0, 1.0, 0.0, 0.0})[0], 1.0) << "the shift waited for the enable";
  EXPECT_EQ(d.stepDoubles({3.0, 0.0, 1.0, 1.0})[0], 0.0);
  EXPECT_EQ(d.stepDoubles({0.0, 0.0, 0.0, 0.0})[0], 0.0) << "the clear won over the load";
  // Input 0 narrower than the word: SystemC's bit index error.
  ModelDriver narrow(kLibrary, "ParallelToSerial", enableClear(p, false, false), {ufix(2, 2), control()}, {control()},
                     {ufix(4, 4)});
  EXPECT_NE(raised([&] { narrow.step({1.0, 1.0}); }).find("index out of range"), std::string::npos);
}

// Shift taps against a plain queue: tap i shows the input of (i + 1) x
// distance enabled clocks ago, the shift-out output the last tap; a clear
// zeroes every stage whatever the enable; dedicated circuitry with a
// distance above 2 has no clear input.
TEST(ShiftTaps, AgainstAQueue) {
  std::mt19937_64 rng(161);
  const PortDesc in = sfix(10, 5), stage = sfix(8, 4, sc_dt::SC_RND, sc_dt::SC_SAT), out = sfix(9, 4);
  Format fin = formatOf(in), fs = formatOf(stage), fo = formatOf(out);
  for (int run = 0; run < 40; ++run) {
    int taps = 1 + static_cast<int>(rng() % 5), distance = 1 + static_cast<int>(rng() % 4);
    bool ena = rng() & 1, sclr = rng() & 1, dedicated = rng() & 1, shiftout = rng() & 1;
    bool clearInput = sclr && !(dedicated && distance > 2);
    SCOPED_TRACE(std::to_string(taps) + " taps, distance " + std::to_string(distance) + (ena ? ", enable" : "") +
                 (sclr ? ", use_sclr" : "") + (dedicated ? ", dedicated" : "") + (shiftout ? ", shift-out" : ""));
    PlainParamMap p;
    p.number("number_of_taps", taps).number("tap_distance", distance).number("use_dedicated_circuitry", dedicated);
    p.number("use_shiftout", shiftout);
    std::vector<PortDesc> inputs = {in};
    if (ena) inputs.push_back(control());
    if (clearInput) inputs.push_back(control());
    std::vector<PortDesc> outputs(static_cast<std::size_t>(taps + (shiftout ? 1 : 0)), out);
    ModelDriver d(kLibrary, "ShiftTaps", enableClear(p, ena, sclr), inputs, outputs, {stage});
    std::deque<mpq_class> line(static_cast<std::size_t>(taps * distance), mpq_class(0));
    for (int step = 0; step < 100; ++step) {
      mpq_class x = fin.random(rng);
      bool enable = rng() % 4 != 0, clear = rng() % 13 == 0;
      std::vector<Input> values = {fin.input(x)};
      if (ena) values.push_back(enable ? 1.0 : 0.0);
      if (clearInput) values.push_back(clear ? 1.0 : 0.0);
      const auto& shown = d.step(values);
      for (int t = 0; t < taps; ++t)
        ASSERT_EQ(fo.read(shown[static_cast<std::size_t>(t)]), fo.store(line[static_cast<std::size_t>((t + 1) * distance - 1)]))
            << "step " << step << ", tap " << t;
      if (shiftout) {
        ASSERT_EQ(fo.read(shown[static_cast<std::size_t>(taps)]), fo.store(line.back())) << "step " << step;
      }
      if (clearInput && clear) {
        for (auto& s : line) s = 0;
      } else if (!ena || enable) {
        line.push_front(fs.store(x));
        line.pop_back();
      }
    }
  }
}

TEST(ShiftTaps, RefusedCounts) {
  // (2^31 - 1 stages is the largest count; a line that long is not made
  // here, the first count past it is refused before anything is made.)
  for (auto [taps, distance, text] :
       {std::tuple{0, 1, "number_of_taps > 0"}, std::tuple{2, 0, "tap_distance > 0"},
        std::tuple{-3, 2, "number_of_taps > 0"},
        std::tuple{65536, 32768, "ShiftTaps model/block: \"number_of_taps\" x \"tap_distance\" is beyond 2^31 - 1 stages"}}) {
    PlainParamMap p;
    p.number("number_of_taps", taps).number("tap_distance", distance).number("use_dedicated_circuitry", 0);
    p.number("use_shiftout", 0);
    EXPECT_EQ(raised([&] {
                ModelDriver(kLibrary, "ShiftTaps", enableClear(p, false, false), {ufix(4, 4)}, {ufix(4, 4)}, {ufix(4, 4)});
              }),
              text);
  }
}

// The memory delay against a plain queue of the inputs of the last enabled
// updates: output 0 shows the input of "pipeline" enabled updates earlier
// (the input itself for 0); a clear shows zero at once and zeroes the queue.
TEST(MemDelay, AgainstAQueue) {
  std::mt19937_64 rng(4004);
  const PortDesc in = sfix(12, 6), out = sfix(8, 4, sc_dt::SC_RND, sc_dt::SC_SAT);
  Format fin = formatOf(in), fo = formatOf(out);
  for (int depth = 0; depth <= 4; ++depth) {
    for (int arrangement = 0; arrangement < 3; ++arrangement) {
      bool ena = arrangement != 1, sclr = arrangement != 0;
      SCOPED_TRACE("depth " + std::to_string(depth) + (ena ? ", enable" : "") + (sclr ? ", clear" : ""));
      PlainParamMap p;
      p.number("pipeline", depth);
      std::vector<PortDesc> inputs = {in};
      if (ena) inputs.push_back(control());
      if (sclr) inputs.push_back(control());
      ModelDriver d(kLibrary, "MemDelay", enableClear(p, ena, sclr), inputs, {out});
      std::deque<mpq_class> line(static_cast<std::size_t>(depth), mpq_class(0));
      for (int step = 0; step < 150; ++step) {
        mpq_class x = fin.random(rng);
        bool enable = rng() % 4 != 0, clear = rng() % 11 == 0;
        std::vector<Input> values = {fin.input(x)};
        if (ena) values.push_back(enable ? 1.0 : 0.0);
        if (sclr) values.push_back(clear ? 1.0 : 0.0);
        bool clearing = sclr && clear;
        mpq_class expected = clearing ? mpq_class(0) : depth == 0 ? fo.store(x) : line.back();
        ASSERT_EQ(fo.read(d.step(values)[0]), expected) << "step " << step;
        if (depth == 0) continue;
        if (clearing) {
          for (auto& s : line) s = 0;
        } else if (!ena || enable) {
          line.push_front(fo.store(x));
          line.pop_back();
        }
      }
    }
  }
  PlainParamMap negative;
  negative.number("pipeline", -1);
  EXPECT_EQ(raised([&] { ModelDriver(kLibrary, "MemDelay", enableClear(negative, false, false), {in}, {out}); }),
            "pipeline depth -1 is negative");
}

// The rate changers: the rows of rates 1 and 3, a second outputs call in a
// pass clock, a narrower output, and rates below 1.
TEST(Sampling, RatesAndPasses) {
  struct Row {
    std::string block;
    int rate;
    std::vector<double> shown;  // inputs are 10, 11, 12, ... from clock 0
  };
  const Row rows[] = {
      {"DownSampling", 1, {-1, 11, 12, 13, 14}},
      {"UpSampling", 1, {0, 11, 12, 13, 14}},
      {"DownSampling", 3, {-1, -1, -1, 13, 13, 13, 16, 16}},
      {"UpSampling", 3, {0, 0, 0, 13, 0, 0, 16, 0}},
      {"DownSampling", 0, {10, 10, 10, 10}},
      {"UpSampling", 0, {10, 0, 0, 0}},
      {"DownSampling", -2, {-1, -1, -1}},
      {"UpSampling", -2, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.block + " rate " + std::to_string(row.rate));
    PlainParamMap p;
    p.number("rate", row.rate);
    ModelDriver d(kLibrary, row.block, p, {sfix(8, 8)}, {sfix(8, 8)});
    *d.output(0) = -1.0;  // the output's value before the first pass
    std::vector<double> shown;
    for (std::size_t c = 0; c < row.shown.size(); ++c) shown.push_back(d.stepDoubles({10.0 + double(c)})[0]);
    EXPECT_EQ(shown, row.shown);
  }
  // A second outputs call in a pass clock sees the count at 0.
  PlainParamMap p;
  p.number("rate", 2);
  ModelDriver up(kLibrary, "UpSampling", p, {sfix(8, 8)}, {sfix(8, 8)});
  up.step({1.0});
  up.step({2.0});
  EXPECT_EQ(asDouble(up.outputsOnly({3.0})[0]), 3.0);
  EXPECT_EQ(asDouble(up.outputsOnly({3.0})[0]), 0.0);
  ModelDriver down(kLibrary, "DownSampling", p, {sfix(8, 8)}, {sfix(8, 8)});
  down.step({1.0});
  down.step({2.0});
  EXPECT_EQ(asDouble(down.outputsOnly({3.0})[0]), 3.0);
  EXPECT_EQ(asDouble(down.outputsOnly({4.0})[0]), 3.0) << "held";
  // A narrower output converts with its own modes.
  const PortDesc narrow = ufix(4, 2, sc_dt::SC_RND, sc_dt::SC_SAT);
  p.number("rate", 1);
  ModelDriver conv(kLibrary, "DownSampling", p, {ufix(12, 6)}, {narrow});
  conv.step({0.0});
  for (double x : {2.359375, 7.5, 1.125}) {
    EXPECT_EQ(formatOf(narrow).read(conv.step({x})[0]), formatOf(narrow).store(mpq_class(x))) << x;
  }
}

} // namespace storage_shifts_test
