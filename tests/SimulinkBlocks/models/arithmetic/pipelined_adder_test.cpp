// PipelinedAdder against machine arithmetic: every pair of 8-bit integers,
// the compiler's checked arithmetic for the overflow output, the carry weight,
// the double instance and the port layout of every option combination.

#include "arithmetic_testing.h"

#include <cstdint>

namespace {

using namespace arithmetic_test;

struct Options {
  bool cin = false;
  bool addsub = false;
  int pipeline = 0;
  bool ena = false;
  bool aclr = false;
  bool ovl = false;
  const char* direction = "ADD";
};

PlainParamMap adderParams(const Options& o) {
  PlainParamMap params;
  params.text("use_cin", o.cin ? "on" : "off")
      .text("use_addsub", o.addsub ? "on" : "off")
      .number("pipeline", o.pipeline)
      .text("use_ena", o.ena ? "on" : "off")
      .text("use_aclr", o.aclr ? "on" : "off")
      .text("use_ovl", o.ovl ? "on" : "off")
      .text("AddSubDirection", o.direction);
  return params;
}

// Every pair of 8-bit integers, adding and subtracting, without the carry
// input and with it at 0 and 1: the sum wraps as uint8_t and int8_t do; the
// overflow output is what the compiler's checked arithmetic reports for the
// exact result (for an unsigned subtraction its inverse: no borrow).
TEST(PipelinedAdder, EveryPairOfEightBitIntegers) {
  for (bool isSigned : {false, true}) {
    for (bool subtract : {false, true}) {
      for (int carry : {-1, 0, 1}) {
        SCOPED_TRACE(testing::Message() << "signed " << isSigned << " subtract " << subtract << " carry " << carry);
        Options o;
        o.cin = carry >= 0;
        o.ovl = true;
        o.direction = subtract ? "SUB" : "ADD";
        PortDesc word = isSigned ? sfix(8, 8) : ufix(8, 8);
        std::vector<PortDesc> inputs{word, word};
        if (o.cin) inputs.push_back(control());
        ModelDriver driver(kLibrary, "PipelinedAdder", adderParams(o), inputs, {control(), word}, {word});
        int failures = 0;
        for (int a = isSigned ? -128 : 0; a <= (isSigned ? 127 : 255); ++a) {
          for (int b = isSigned ? -128 : 0; b <= (isSigned ? 127 : 255); ++b) {
            std::vector<Input> in{double(a), double(b)};
            if (o.cin) in.push_back(bit(carry == 1));
            const int c = carry == 1 ? 1 : 0;
            // The carry rule on an integer format: a + b + c, or a - b - 1 + c.
            const int partial = !o.cin ? (subtract ? a - b : a + b) : (subtract ? a - b - 1 : a + b);
            bool overflow;
            int sum;
            if (isSigned) {
              std::int8_t r;
              overflow = __builtin_add_overflow(partial, c, &r);
              sum = r;
            } else {
              std::uint8_t r;
              overflow = __builtin_add_overflow(partial, c, &r);
              sum = r;
              if (subtract) overflow = !overflow;
            }
            std::vector<double> out = driver.stepDoubles(in);
            if (out[1] != sum || out[0] != (overflow ? 1 : 0)) {
              if (++failures <= 5) ADD_FAILURE() << a << (subtract ? " - " : " + ") << b << ": " << out[1] << " overflow " << out[0];
            }
          }
        }
        EXPECT_EQ(failures, 0);
      }
    }
  }
}

// The carry is one unit of extra port 0's last place; the add/subtract input
// (1 adds) overrides "AddSubDirection".
TEST(PipelinedAdder, CarryWeightAndAddSubtractInput) {
  Options o;
  o.cin = true;
  o.addsub = true;
  o.direction = "SUB";
  ModelDriver driver(kLibrary, "PipelinedAdder", adderParams(o), {sfix(12, 6), sfix(12, 6), control(), control()},
                     {sfix(14, 8)}, {sfix(8, 4)});
  EXPECT_EQ(doubleOf(driver.extra(0)), 0.0625);
  struct Row {
    double a, b;
    bool carry, add;
    double sum;
  };
  const Row rows[] = {
      {1.5, 0.25, false, true, 1.75},   {1.5, 0.25, true, true, 1.8125}, {1.5, 0.25, true, false, 1.25},
      {1.5, 0.25, false, false, 1.1875}, {-3.0, 2.0, false, false, -5.0625},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(driver.stepDoubles({row.a, row.b, bit(row.carry), bit(row.add)})[0], row.sum) << row.a << " " << row.b;
    // Against the oracle: the exact result stored in the sum's format.
    mpq_class exact = mpq_class(row.a) + (row.add ? mpq_class(row.b) : mpq_class(-row.b)) +
                      (row.add ? (row.carry ? mpq_class(1, 16) : 0) : (row.carry ? 0 : mpq_class(-1, 16)));
    EXPECT_EQ(mpq_class(row.sum), storedValue(sfix(14, 8), exact));
  }
  // A word of another width, with the sum saturating.
  ModelDriver saturating(kLibrary, "PipelinedAdder", adderParams(o), {ufix(8, 8), ufix(8, 8), control(), control()},
                         {ufix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT)}, {ufix(4, 2)});
  EXPECT_EQ(doubleOf(saturating.extra(0)), 0.25);
  EXPECT_EQ(saturating.stepDoubles({250.0, 10.0, bit(true), bit(true)})[0], 255.0);
  EXPECT_EQ(saturating.stepDoubles({5.0, 10.0, bit(false), bit(false)})[0], 0.0);
}

TEST(PipelinedAdder, DoubleInstance) {
  Options o;
  o.cin = true;
  o.ovl = true;
  for (const char* direction : {"ADD", "SUB"}) {
    o.direction = direction;
    ModelDriver driver(kLibrary, "PipelinedAdder", adderParams(o), {dbl(), dbl(), control()}, {control(), dbl()},
                       {dbl()});
    const bool sub = std::string(direction) == "SUB";
    for (bool carry : {false, true}) {
      for (double a : {1e308, -2.5, 0.1}) {
        std::vector<double> out = driver.stepDoubles({a, 1e308, bit(carry)});
        EXPECT_EQ(out[1], sub ? a - 1e308 : a + 1e308) << "the carry has no effect";
        EXPECT_EQ(out[0], 0.0) << "no overflow output for doubles";
      }
    }
  }
}

// Every combination of the options: the inputs are numbered data, carry,
// add/subtract, then enable and clear only with a pipeline, and the
// parameters read follow the same rule. Each control gets a value that only
// its own role turns into the expected outputs.
TEST(PipelinedAdder, PortLayoutOfEveryOptionCombination) {
  for (int mask = 0; mask < 64; ++mask) {
    Options o;
    o.cin = mask & 1;
    o.addsub = mask & 2;
    o.pipeline = (mask & 4) ? 1 : 0;
    o.ena = mask & 8;
    o.aclr = mask & 16;
    o.ovl = mask & 32;
    o.direction = "ADD";
    SCOPED_TRACE(mask);
    std::vector<PortDesc> inputs{ufix(8, 8), ufix(8, 8)};
    std::vector<std::string> reads{"use_cin", "use_addsub", "pipeline"};
    const bool controls = o.pipeline > 0;
    if (o.cin) inputs.push_back(control());
    if (o.addsub) inputs.push_back(control());
    if (controls) {
      reads.insert(reads.end(), {"use_ena", "use_aclr"});
      if (o.ena) inputs.push_back(control());
      if (o.aclr) inputs.push_back(control());
    }
    reads.insert(reads.end(), {"use_ovl", "AddSubDirection"});
    std::vector<PortDesc> outputs{ufix(8, 8)};
    if (o.ovl) outputs.insert(outputs.begin(), control());
    ModelDriver driver(kLibrary, "PipelinedAdder", adderParams(o), inputs, outputs, {ufix(8, 8)});
    EXPECT_EQ(driver.params().reads(), reads);
    // Carry 1, add/subtract 0 (subtract), enable 1, clear 0: 5 - 3 = 2 (no
    // borrow: overflow output 1); without the add/subtract input 5 + 3 + c.
    auto cycle = [&](bool clear) {
      std::vector<Input> in{5.0, 3.0};
      if (o.cin) in.push_back(bit(true));
      if (o.addsub) in.push_back(bit(false));
      if (controls && o.ena) in.push_back(bit(true));
      if (controls && o.aclr) in.push_back(bit(clear));
      return driver.stepDoubles(in);
    };
    const double sum = o.addsub ? 2.0 : (o.cin ? 9.0 : 8.0);
    const double overflow = o.addsub ? 1.0 : 0.0;
    std::vector<double> expected = o.ovl ? std::vector<double>{overflow, sum} : std::vector<double>{sum};
    std::vector<double> zero(expected.size(), 0.0);
    std::vector<double> first = cycle(false);
    EXPECT_EQ(first, o.pipeline ? zero : expected);
    EXPECT_EQ(cycle(false), expected);
    if (controls && o.aclr) {
      EXPECT_EQ(cycle(true), zero) << "the clear reads 0 in its cycle";
    }
  }
}

} // namespace
