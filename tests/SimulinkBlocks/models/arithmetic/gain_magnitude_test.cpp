// Gain (the zero-gain warning, the quantised gain, phases, enable) and
// Magnitude (against machine integers and doubles).

#include "arithmetic_testing.h"

#include <cmath>
#include <limits>

namespace {

using namespace arithmetic_test;

PlainParamMap gainParams(double gain, int pipeline = 0, const std::string& phases = "", bool ena = false,
                         bool aclr = false, const std::string& block = "model/Gain1") {
  PlainParamMap params(block);
  params.number("vgain", gain)
      .text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("MaskValue", phases)
      .number("pipeline", pipeline);
  return params;
}

TEST(Gain, ZeroGainWarningAndQuantisedGain) {
  ModelDriver zero(kLibrary, "Gain", gainParams(0.0, 0, "", false, false, "model/Gain1"), {sfix(8, 8)}, {sfix(8, 8)},
                   {sfix(8, 4)});
  EXPECT_EQ(zero.console(),
            "Warning: Gain model/Gain1 has Gain Value zero. This will be optimized away in synthesis, with fanouts "
            "driven by GND instead.\n");
  EXPECT_EQ(zero.stepDoubles({-7.0})[0], 0.0);
  EXPECT_EQ(zero.params().reads(),
            (std::vector<std::string>{"vgain", "use_ena", "use_aclr", "MaskValue", "pipeline"}));

  // 0.3 in 8 fraction bits is 0.296875; 10 times it is exact in the output.
  ModelDriver point3(kLibrary, "Gain", gainParams(0.3), {ufix(8, 8)}, {ufix(16, 8)}, {ufix(8, 0)});
  EXPECT_EQ(point3.console(), "");
  EXPECT_EQ(doubleOf(point3.extra(0)), 0.296875);
  EXPECT_EQ(point3.stepDoubles({10.0})[0], 2.96875);
  // Against the oracle with a narrower, rounding output.
  ModelDriver narrow(kLibrary, "Gain", gainParams(0.3), {ufix(8, 8)}, {ufix(8, 6, sc_dt::SC_RND)}, {ufix(8, 0)});
  EXPECT_EQ(rawOf(narrow.step({10.0})[0]), stored(ufix(8, 6, sc_dt::SC_RND), mpq_class(10) * mpq_class(76, 256)));

  // 0.001 quantises to 0 without a warning.
  ModelDriver small(kLibrary, "Gain", gainParams(0.001), {ufix(8, 8)}, {ufix(8, 8)}, {ufix(8, 0)});
  EXPECT_EQ(small.console(), "");
  EXPECT_EQ(doubleOf(small.extra(0)), 0.0);
  EXPECT_EQ(small.stepDoubles({200.0})[0], 0.0);

  ModelDriver real(kLibrary, "Gain", gainParams(2.5), {dbl()}, {dbl()}, {dbl()});
  EXPECT_EQ(real.stepDoubles({4.0})[0], 10.0);
  EXPECT_EQ(real.stepDoubles({0.1})[0], 2.5 * 0.1);
}

// Depth 0 ignores the enable; with a pipeline of 1 and the pattern "10" the
// product enters only in active phases (the first enabled cycle is
// inactive); the clear reads 0 and restarts the phases.
TEST(Gain, PhasesEnableAndClear) {
  ModelDriver direct(kLibrary, "Gain", gainParams(3.0, 0, "", true, true), {sfix(8, 8), control(), control()},
                     {sfix(12, 12)}, {sfix(8, 8)});
  EXPECT_EQ(direct.stepDoubles({5.0, bit(false), bit(false)})[0], 15.0);
  EXPECT_EQ(direct.stepDoubles({6.0, bit(false), bit(true)})[0], 0.0);

  ModelDriver phased(kLibrary, "Gain", gainParams(3.0, 1, "10", true, true), {sfix(8, 8), control(), control()},
                     {sfix(12, 12)}, {sfix(8, 8)});
  struct Cycle {
    double x;
    bool enable, clear;
    double out;
  };
  const Cycle cycles[] = {
      {1, true, false, 0},   // inactive start position
      {2, true, false, 0},   // active: 6 enters
      {3, true, false, 6},   // inactive
      {4, false, false, 6},  // disabled: the phase stays
      {5, true, false, 6},   // active: 15 enters
      {6, true, false, 15},  // inactive
      {7, true, true, 0},    // clear: reads 0, restarts the phases
      {8, true, false, 0},   // inactive start position
      {9, true, false, 0},   // active: 27 enters
      {10, true, false, 27},
  };
  for (const Cycle& c : cycles) EXPECT_EQ(phased.stepDoubles({c.x, bit(c.enable), bit(c.clear)})[0], c.out) << c.x;
}

// Every 8-bit signed input into an 8-bit wrapping output, an 8-bit
// saturating output and a 9-bit output, against machine integers.
TEST(Magnitude, EverySignedByte) {
  ModelDriver wrapping(kLibrary, "Magnitude", PlainParamMap(), {sfix(8, 8)}, {sfix(8, 8)});
  ModelDriver saturating(kLibrary, "Magnitude", PlainParamMap(), {sfix(8, 8)},
                         {sfix(8, 8, sc_dt::SC_TRN, sc_dt::SC_SAT)});
  ModelDriver wide(kLibrary, "Magnitude", PlainParamMap(), {sfix(8, 8)}, {sfix(9, 9)});
  for (int x = -128; x <= 127; ++x) {
    const int magnitude = x < 0 ? -x : x;
    EXPECT_EQ(wrapping.stepDoubles({double(x)})[0], static_cast<std::int8_t>(magnitude)) << x;
    EXPECT_EQ(saturating.stepDoubles({double(x)})[0], std::min(magnitude, 127)) << x;
    EXPECT_EQ(wide.stepDoubles({double(x)})[0], magnitude) << x;
  }
  ModelDriver fraction(kLibrary, "Magnitude", PlainParamMap(), {sfix(8, 5)}, {sfix(8, 7)});
  EXPECT_EQ(fraction.stepDoubles({-3.25})[0], 3.0) << "truncated to one fraction bit";
  ModelDriver unsignedInput(kLibrary, "Magnitude", PlainParamMap(), {ufix(8, 8)}, {ufix(4, 4)});
  EXPECT_EQ(unsignedInput.stepDoubles({200.0})[0], 8.0) << "unsigned input in the output's format";
}

TEST(Magnitude, DoublesPassUnlessBelowZero) {
  ModelDriver driver(kLibrary, "Magnitude", PlainParamMap(), {dbl()}, {dbl()});
  const double out = driver.stepDoubles({-0.0})[0];
  EXPECT_EQ(out, 0.0);
  EXPECT_TRUE(std::signbit(out)) << "-0.0 passes unchanged";
  EXPECT_TRUE(std::isnan(driver.stepDoubles({std::numeric_limits<double>::quiet_NaN()})[0]));
  EXPECT_EQ(driver.stepDoubles({-2.5})[0], 2.5);
  EXPECT_EQ(driver.stepDoubles({-std::numeric_limits<double>::infinity()})[0], std::numeric_limits<double>::infinity());
  // A value of another kind than the output's: the cast fails.
  EXPECT_THROW(ModelDriver(kLibrary, "Magnitude", PlainParamMap(), {sfix(8, 8)}, {ufix(8, 8)}).step({-1.0}),
               std::bad_cast);
}

} // namespace
