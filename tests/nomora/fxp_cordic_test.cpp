// The CORDIC core: the counts of each function and the refusal of other
// function values, the constructor's settings and shared formats, the
// search's step of p, and the bit-accurate model of each function against
// MPFR with its out-of-range marks and the gain.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core_table.h"
#include "fxp_testkit.h"
#include "nomora/hw_fxp_atan2.h"
#include "vorsk/generator_types.h"

// A namespace of its own: the tests are built in one unit with others.
namespace fxp_cordic_test {

using nomora_test::testFormat;

const double kGain = 1.646760258121;

constructConfigStruct function(int kind, int gainCompensated = 0) {
  constructConfigStruct c;
  c.functionKind = kind;
  c.gainCompensated = gainCompensated;
  return c;
}

// ---------------------------------------------------------------- class

TEST(NomoraFxPCordic, CountsOfEachFunction) {
  struct Row {
    int kind, inputs, outputs;
  };
  for (const Row& r : std::vector<Row>{{0, 3, 1}, {1, 3, 2}, {2, 2, 2}, {3, 4, 2}}) {
    const DMFxPAtan2 core(testFormat(12, 10, true), testFormat(12, 9, true), function(r.kind));
    EXPECT_EQ(core.countInputs(), r.inputs) << r.kind;
    EXPECT_EQ(core.countOutputs(), r.outputs) << r.kind;
  }
}

class NomoraFxPCordicDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Other function values: the counts' texts are checked with the other
// cores' refusals; the model's here.
TEST_F(NomoraFxPCordicDeath, TheModelOfAnotherFunction) {
  for (int kind : {-1, 4}) {
    EXPECT_EXIT(
        {
          DMFxPAtan2 core(testFormat(12, 10, true), testFormat(12, 9, true), function(kind));
          NumValue x(NumValue::allocateMPFR(24));
          mpfr_set_d(x.fp, 0.5, MPFR_RNDN);
          std::vector<NumValue> out;
          core.Function(out, {x, x, x}, {24}, {MPFR_RNDN}, false);
        },
        ::testing::ExitedWithCode(100), "Internal Error: .*function emulation failure in cordic")
        << kind;
  }
}

// The constructor's settings, the flags read from their lowest byte, and
// copies that share every format.
TEST(NomoraFxPCordic, SettingsAndSharedFormats) {
  vorsk::FixedPoint* in = testFormat(14, 12, true);
  vorsk::FixedPoint* out = testFormat(16, 13, true);
  const constructConfigStruct config{1, 0x101, 7, 12, 0x200, 5};
  const DMFxPAtan2 core(in, out, config);
  EXPECT_TRUE(core.gainCompensated);
  EXPECT_FALSE(core.useAngleTables) << "only the lowest byte is read";
  EXPECT_FALSE(core.lutInputsGiven);
  EXPECT_EQ(core.lutInputs, 5);
  EXPECT_EQ(core.iterations, 12);
  EXPECT_TRUE(core.iterationsGiven);
  EXPECT_TRUE(core.inputSigned);
  EXPECT_EQ(core.reservedCopy, 7);
  EXPECT_EQ(core.verbosity, 0);
  EXPECT_EQ(core.getMethod(), "");
  ASSERT_NE(core.magnitudeFormat, nullptr);
  EXPECT_EQ(nomora_test::Format::of(core.magnitudeFormat), nomora_test::Format::fixed(16, 13, false));
  const DMFxPAtan2 copy(core);
  EXPECT_EQ(copy.inputFormat, in);
  EXPECT_EQ(copy.outputFormat, out);
  EXPECT_EQ(copy.magnitudeFormat, core.magnitudeFormat);
  DMFxPAtan2 assigned(testFormat(8, 6, false), testFormat(8, 6, false), function(0));
  assigned = core;
  EXPECT_EQ(assigned.magnitudeFormat, core.magnitudeFormat);
  EXPECT_TRUE(assigned.config == config);

  const DMFxPAtan2 tables(in, out, constructConfigStruct{0, 0, 0, 0, 1, 4});
  EXPECT_TRUE(tables.useAngleTables);
  EXPECT_TRUE(tables.lutInputsGiven);
  EXPECT_FALSE(tables.iterationsGiven);
  const DMFxPAtan2 noCount(in, out, constructConfigStruct{0, 0, 0, 0, 1, 0});
  EXPECT_FALSE(noCount.lutInputsGiven);
}

TEST(NomoraFxPCordic, StepOfTheSearch) {
  const std::vector<std::pair<int, int>> rows{{0, -1},     {9, -1},    {10, -2},   {99, -2},    {100, -3},
                                              {999, -3},   {1000, -4}, {9999, -4}, {10000, -5}, {100000, -5}};
  for (const auto& [count, step] : rows) EXPECT_EQ(DMFxPAtan2::mppDecrement(count), step) << count;
}

// ---------------------------------------------------------------- model

// Runs the model on values (read at the port's format (w, f, s) of the
// core); returns the results as doubles with their flags and precisions.
struct Result {
  std::vector<double> values;
  std::vector<int> flags;
  std::vector<mpfr_prec_t> precisions;
};

Result model(DMFxPAtan2& core, const std::vector<double>& inputs, unsigned precision = 30) {
  std::vector<NumValue> in;
  for (double v : inputs) {
    in.emplace_back(NumValue::allocateMPFR(60));
    mpfr_set_d(in.back().fp, v, MPFR_RNDN);
  }
  std::vector<NumValue> out;
  core.Function(out, in, {precision, precision}, {MPFR_RNDN}, false);
  Result r;
  for (NumValue& v : out) {
    r.values.push_back(mpfr_get_d(v.fp, MPFR_RNDN));
    r.flags.push_back(v.flag);
    r.precisions.push_back(mpfr_get_prec(v.fp));
    NumValue::releaseMPFR(v.fp);
  }
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  return r;
}

// The model reads the inputs at the core's binary point: a signed 12-bit
// vectoring input at 10 fraction bits, an unsigned one at 11, a signed
// angle of function 2 at 9, an unsigned one at 11, and every input of
// function 3 at 10. Ports given at that point read as they are.
TEST(NomoraFxPCordic, TheModelReadsTheCoresBinaryPoint) {
  struct Row {
    int kind;
    bool s;
    int fraction;
  };
  for (const Row& r :
       std::vector<Row>{{0, true, 10}, {1, false, 11}, {2, true, 9}, {2, false, 11}, {3, true, 10}}) {
    SCOPED_TRACE(std::to_string(r.kind) + (r.s ? " signed" : " unsigned"));
    DMFxPAtan2 same(testFormat(12, r.fraction, r.s), testFormat(12, 9, true), function(r.kind, 1));
    EXPECT_EQ(same.coreInputFraction(), r.fraction);
    // Given at 2 fewer fraction bits, the same bits stand for a quarter of
    // the port's value.
    DMFxPAtan2 coarser(testFormat(12, r.fraction - 2, r.s), testFormat(12, 9, true), function(r.kind, 1));
    const std::vector<double> v{0.75, 0.5, 0.25}, quarter{0.1875, 0.125, 0.0625};
    const std::vector<double> inputs(v.begin(), v.begin() + same.countInputs() - 1);
    const std::vector<double> scaled(quarter.begin(), quarter.begin() + same.countInputs() - 1);
    const Result a = model(coarser, inputs), b = model(same, scaled);
    EXPECT_EQ(a.values, b.values);
  }
}

TEST(NomoraFxPCordic, ModelOfEachFunction) {
  const double pi = M_PI;
  struct Row {
    const char* what;
    int kind, gain;
    bool s;
    std::vector<double> in;
    std::vector<double> expected;
    int flag;
  };
  const double k = kGain;
  const std::vector<Row> rows{
      {"atan2(0, 0) is 0", 0, 0, true, {0, 0}, {0}, 0},
      {"atan2(y, 0), y > 0", 0, 0, true, {0, 0.5}, {pi / 2}, 0},
      {"atan2(y, 0), y < 0", 0, 0, true, {0, -0.5}, {-pi / 2}, 0},
      {"atan2(0, x), x > 0", 0, 0, true, {0.5, 0}, {0}, 0},
      {"atan2(0, x), x < 0", 0, 0, true, {-0.5, 0}, {pi}, 0},
      {"atan2 in the third quadrant", 0, 0, true, {-0.5, -0.25}, {std::atan2(-0.25, -0.5)}, 0},
      {"vector translation of (1, 1) with the gain", 1, 0, false, {1, 1}, {pi / 4, k * std::sqrt(2.0)}, 0},
      {"vector translation of (1, 1) compensated", 1, 1, false, {1, 1}, {pi / 4, std::sqrt(2.0)}, 0},
      {"vector translation of (-0.5, 0.25)", 1, 0, true, {-0.5, 0.25}, {std::atan2(0.25, -0.5), k * std::hypot(0.5, 0.25)}, 0},
      {"cos and sin of a signed angle within pi", 2, 0, true, {3.0}, {std::cos(3.0), std::sin(3.0)}, 0},
      {"cos and sin of a signed angle beyond pi", 2, 0, true, {3.25}, {std::cos(3.25), std::sin(3.25)}, 1},
      {"cos and sin of a signed angle below -pi", 2, 0, true, {-3.25}, {std::cos(-3.25), std::sin(-3.25)}, 1},
      {"cos and sin of an unsigned angle within pi/2", 2, 0, false, {1.5}, {std::cos(1.5), std::sin(1.5)}, 0},
      {"cos and sin of an unsigned angle beyond pi/2", 2, 0, false, {1.625}, {std::cos(1.625), std::sin(1.625)}, 1},
      {"rotation with the gain", 3, 0, true, {0.5, -0.25, 1.0},
       {k * (0.5 * std::cos(1.0) + 0.25 * std::sin(1.0)), k * (0.5 * std::sin(1.0) - 0.25 * std::cos(1.0))}, 0},
      {"rotation compensated", 3, 1, true, {0.5, 0.25, -2.0},
       {0.5 * std::cos(-2.0) - 0.25 * std::sin(-2.0), 0.5 * std::sin(-2.0) + 0.25 * std::cos(-2.0)}, 0},
      {"rotation of an angle beyond pi", 3, 1, true, {0.5, 0.25, 3.5},
       {0.5 * std::cos(3.5) - 0.25 * std::sin(3.5), 0.5 * std::sin(3.5) + 0.25 * std::cos(3.5)}, 1},
      {"rotation of x below -1", 3, 1, true, {-1.5, 0.25, 0.5},
       {-1.5 * std::cos(0.5) - 0.25 * std::sin(0.5), -1.5 * std::sin(0.5) + 0.25 * std::cos(0.5)}, 1},
      {"rotation of y above 1", 3, 1, true, {0.5, 1.25, 0.5},
       {0.5 * std::cos(0.5) - 1.25 * std::sin(0.5), 0.5 * std::sin(0.5) + 1.25 * std::cos(0.5)}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Ports at the core's binary point: the values are read as they are.
    const int w = 12, s = r.s ? 1 : 0;
    const int f = r.kind <= 1 ? w - s - 1 : (r.kind == 2 ? w - 2 * s - 1 : w - 2);
    DMFxPAtan2 core(testFormat(w, f, r.s), testFormat(14, 12, true), function(r.kind, r.gain));
    const Result got = model(core, r.in, 30);
    ASSERT_EQ(got.values.size(), r.expected.size());
    for (std::size_t k2 = 0; k2 < got.values.size(); ++k2) {
      EXPECT_NEAR(got.values[k2], r.expected[k2], 1e-8) << k2;
      EXPECT_EQ(got.flags[k2], r.flag) << k2;
      // The first result at the precision asked; the second at 100 bits.
      EXPECT_EQ(got.precisions[k2], k2 == 0 ? 30 : 100) << k2;
    }
  }
}

} // namespace fxp_cordic_test
