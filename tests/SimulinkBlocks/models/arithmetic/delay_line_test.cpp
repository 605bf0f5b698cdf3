// The delay line in both forms over its five stage types.

#include "arithmetic_testing.h"
#include "delay_line.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace arithmetic_test;
using sc_dt::sc_fix;
using sc_dt::sc_fxval;
using sc_dt::sc_ufix;

// The prototype (value 0) of a line and the k-th value written into it.
template <typename T>
struct Values;

template <>
struct Values<bool> {
  static bool zero() { return false; }
  static bool value(int k) { return k % 2 == 1; }
};
template <>
struct Values<double> {
  static double zero() { return 0.0; }
  static double value(int k) { return k + 0.5; }
};
template <>
struct Values<sc_ufix> {
  static sc_ufix zero() {
    sc_ufix v(8, 8);
    v = 0;
    return v;
  }
  static double value(int k) { return 10 + k; }
};
template <>
struct Values<sc_fix> {
  static sc_fix zero() {
    sc_fix v(8, 6);
    v = 0;
    return v;
  }
  static double value(int k) { return -k - 0.25; }
};
template <>
struct Values<sc_fxval> {
  static sc_fxval zero() { return sc_fxval(0); }
  static double value(int k) { return k * 1e-3; }
};

template <typename T>
class DelayLineTypes : public ::testing::Test {};

using StageTypes = ::testing::Types<bool, double, sc_ufix, sc_fix, sc_fxval>;
TYPED_TEST_SUITE(DelayLineTypes, StageTypes);

// Depth 3, enabled every cycle: what is written in cycles 1 to 4 is read in
// cycles 4 to 7, the reset value before.
TYPED_TEST(DelayLineTypes, PipelineFormDelaysByItsDepth) {
  using V = Values<TypeParam>;
  DelayLine<TypeParam> line(3, V::zero());
  EXPECT_EQ(line.size(), 4u);
  for (int cycle = 1; cycle <= 7; ++cycle) {
    SCOPED_TRACE(cycle);
    // outputs of the cycle, then its update: read, write the front, read
    // again, advance.
    if (cycle < 4)
      EXPECT_TRUE(line.output(false) == V::zero());
    else
      EXPECT_TRUE(line.output(false) == V::value(cycle - 3));
    if (cycle <= 4) line.input() = V::value(cycle);
    line.advance(true, false);
  }
}

TYPED_TEST(DelayLineTypes, ClearEnableAndDepthZero) {
  using V = Values<TypeParam>;
  // A clear rewrites every stage, with or without the enable; a disabled
  // advance moves nothing, and the next write replaces the front stage.
  for (bool enable : {true, false}) {
    DelayLine<TypeParam> line(2, V::zero());
    line.input() = V::value(1);
    line.advance(true, false);
    line.input() = V::value(3);
    line.advance(true, false);
    EXPECT_FALSE(line.output(false) == V::zero());
    line.advance(enable, true);
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_TRUE(line.stage(i) == V::zero()) << enable << " " << i;
  }
  DelayLine<TypeParam> held(1, V::zero());
  held.input() = V::value(1);
  held.advance(false, false);
  EXPECT_TRUE(held.output(false) == V::zero()) << "a disabled advance moves nothing";
  held.input() = V::value(3);
  held.advance(true, false);
  EXPECT_FALSE(held.output(false) == V::zero());
  EXPECT_TRUE(held.output(true) == V::zero()) << "the reset value, whatever the stages hold";

  // Depth 0, pipeline form: one stage, front and back at once; a clear leaves it.
  DelayLine<TypeParam> zero(0, V::zero());
  EXPECT_EQ(zero.size(), 1u);
  zero.input() = V::value(1);
  EXPECT_EQ(&zero.output(false), &zero.input());
  zero.advance(true, true);
  zero.advance(true, false);
  EXPECT_FALSE(zero.output(false) == V::zero());

  // Depth 0, shift form: no stage, nothing changes, nothing to read.
  auto none = DelayLine<TypeParam>::shift_register(0, V::zero());
  EXPECT_EQ(none->size(), 0u);
  none->shift(V::value(1), true, false);
  none->shift(V::value(1), true, true);
  EXPECT_EQ(none->size(), 0u);
  EXPECT_EQ(errorOf([&] { (void)none->output(false); }), "Internal error: stage < stages.size()");
  EXPECT_TRUE(none->output(true) == V::zero());
}

// A copy of an advanced line is a fresh line of its depth and form.
TYPED_TEST(DelayLineTypes, CopyIsFresh) {
  using V = Values<TypeParam>;
  DelayLine<TypeParam> line(2, V::zero());
  for (int k = 1; k <= 3; ++k) {
    line.input() = V::value(k);
    line.advance(true, false);
  }
  DelayLine<TypeParam> copy(line);
  EXPECT_EQ(copy.depth(), 2);
  EXPECT_EQ(copy.size(), 3u);
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_TRUE(copy.stage(i) == V::zero());
  auto shiftLine = DelayLine<TypeParam>::shift_register(3, V::zero());
  shiftLine->shift(V::value(1), true, false);
  DelayLine<TypeParam> shiftCopy(*shiftLine);
  EXPECT_EQ(shiftCopy.size(), 3u);
  EXPECT_TRUE(shiftCopy.stage(0) == V::zero());
}

TEST(DelayLine, ShiftFormDelaysByItsDepthCountingEnabledShifts) {
  auto line = DelayLine<double>::shift_register(3, 0.0);
  ASSERT_EQ(line->size(), 3u);
  const bool enables[] = {true, true, false, true, true, true, true};
  std::vector<double> entered;
  for (int cycle = 0; cycle < 7; ++cycle) {
    double expected = entered.size() >= 3 ? entered[entered.size() - 3] : 0.0;
    EXPECT_EQ(line->output(false), expected) << cycle;
    line->shift(cycle + 1.0, enables[cycle], false);
    if (enables[cycle]) entered.push_back(cycle + 1.0);
  }
  line->shift(99.0, true, true);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(line->stage(i), 0.0) << "a clear wins over the enable";
}

// Stages of a fixed-point line have the prototype's type: writes are
// quantised and overflow-handled into it, in both forms.
TEST(DelayLine, FixedPointStagesKeepThePrototypesFormat) {
  sc_fix prototype(8, 4, sc_dt::SC_TRN, sc_dt::SC_SAT);
  prototype = 0;
  DelayLine<sc_fix> line(1, prototype);
  line.input() = 100.3;
  EXPECT_EQ(line.input().to_double(), 7.9375);
  line.advance(true, false);
  line.input() = 1.03125;
  EXPECT_EQ(line.input().to_double(), 1.0);
  EXPECT_EQ(line.output(false).to_double(), 7.9375);
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(line.stage(i).wl(), 8);
    EXPECT_EQ(line.stage(i).iwl(), 4);
    EXPECT_EQ(line.stage(i).q_mode(), sc_dt::SC_TRN);
    EXPECT_EQ(line.stage(i).o_mode(), sc_dt::SC_SAT);
  }
  auto shifted = DelayLine<sc_fix>::shift_register(2, prototype);
  shifted->shift(sc_fxval(100.3), true, false);
  shifted->shift(sc_fxval(-100.3), true, false);
  EXPECT_EQ(shifted->stage(0).to_double(), -8.0);
  EXPECT_EQ(shifted->output(false).to_double(), 7.9375);

  sc_ufix unsignedPrototype(4, 4);
  unsignedPrototype = 0;
  auto wrapping = DelayLine<sc_ufix>::shift_register(1, unsignedPrototype);
  wrapping->shift(sc_fxval(17), true, false);
  EXPECT_EQ(wrapping->output(false).to_double(), 1.0);
}

TEST(DelayLine, FullPrecisionStagesAreExact) {
  sc_fxval wide = (sc_fxval(1) << 100) + (sc_fxval(1) >> 100);
  DelayLine<sc_fxval> line(1, sc_fxval(0));
  line.input() = wide;
  line.advance(true, false);
  EXPECT_TRUE(line.output(false) == wide);
  EXPECT_TRUE(line.output(false) - (sc_fxval(1) << 100) == (sc_fxval(1) >> 100));
}

TEST(DelayLine, NegativeDepthIsRefused) {
  EXPECT_THROW(DelayLine<double>(-1, 0.0), std::invalid_argument);
  EXPECT_THROW(DelayLine<double>::shift_register(-2, 0.0), std::invalid_argument);
}

} // namespace
