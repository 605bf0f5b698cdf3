// Beyond-faithful outputs: the acceptable values of one output for each
// kind of error bound, floating point and fixed point, and the rounding of
// the model's results to the output formats.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "arithforge_test_support.h"
#include "cmd_tools/beyond_faithful.h"
#include "cmd_tools/test_values.h"
#include "cmd_tools/cycle_modes.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/float_values.h"

namespace {

using arithforge_test::heapValue;

bool sameNumber(mpfr_srcptr a, double b) {
  if (mpfr_nan_p(a) || std::isnan(b)) return mpfr_nan_p(a) && std::isnan(b);
  return mpfr_cmp_d(a, b) == 0 && (mpfr_signbit(a) != 0) == std::signbit(b);
}

// Restores MPFR's exponent range after a row that set it as the driver does.
struct RangeKeeper {
  RangeKeeper() : emin(mpfr_get_emin()), emax(mpfr_get_emax()) {}
  ~RangeKeeper() {
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
  }
  mpfr_exp_t emin, emax;
};

// The list of one output that generateOutputsForBeyondFaithfulTesting makes
// from the results holds the values, in order.
void expectList(const PortSpecList& outputs, std::vector<NumValue>& rd, std::vector<NumValue>& ru,
                std::vector<NumValue>& rn, const TestingOptions& t, const std::vector<double>& values,
                const std::string& name) {
  std::vector<std::vector<NumValue>> lists;
  generateOutputsForBeyondFaithfulTesting(lists, outputs, rd, ru, rn, {}, t);
  ASSERT_EQ(lists.size(), 1u) << name;
  EXPECT_EQ(lists[0].size(), values.size()) << name;
  for (std::size_t k = 0; k < values.size() && k < lists[0].size(); ++k)
    EXPECT_TRUE(sameNumber(lists[0][k].fp, values[k]))
        << name << ": value " << k << " is " << mpfr_get_d(lists[0][k].fp, MPFR_RNDN);
  freeValueLists(lists);
  for (auto* v : {&rd, &ru, &rn}) freeValues(*v);
}

TEST(ArithforgeBeyondFaithful, AcceptableValues) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  arithforge_test::Ports ports;
  const PortSpecList floatOut = {ports.ieee("q", 3, 2)};
  const PortSpecList fixedOut = {ports.fixed("r", 6, 2, true)};
  const PortSpecList narrowOut = {ports.ieee("q", 2, 6)};
  struct Row {
    const char* name;
    const PortSpecList* outputs;
    float bound;
    bool subnormals;
    double rd, ru, rn;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"correct rounding takes the chosen result only", &floatOut, 0.5f, false, nan, nan, 1.25, {1.25}},
      {"faithful: the two directed results", &floatOut, 1.0f, false, 1.0, 1.25, nan, {1.0, 1.25}},
      {"faithful, an exact result twice", &floatOut, 1.0f, false, 1.5, 1.5, 1.5, {1.5, 1.5}},
      {"three units: a, b, a-, b+, a--, b++", &floatOut, 3.0f, false, 1.0, 1.25, 1.0,
       {1.0, 1.25, 0.875, 1.5, 0.75, 1.75}},
      {"a bound of 0.75 gives nothing", &floatOut, 0.75f, false, 1.0, 1.25, 1.0, {}},
      {"a bound of 0 gives nothing", &floatOut, 0.0f, false, 1.0, 1.25, 1.0, {}},
      // A result that underflows both ways is the zero of its sign, and no
      // step leaves a zero: the cores flush to the zero of their sign.
      {"underflow both ways: the zero of the result's sign", &floatOut, 2.0f, false, std::ldexp(1, -10),
       std::ldexp(1, -9), 0, {0.0, 0.0, 0.0, 0.0}},
      {"a negative result's zero", &floatOut, 3.0f, false, -std::ldexp(1, -9), -std::ldexp(1, -10), 0,
       {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0}},
      // An exact zero takes either zero, whatever sign the model gives it:
      // the sign of x + -x or of tan(pi n) is the core's convention.
      {"an exact zero: both zeros", &floatOut, 2.0f, false, -0.0, 0.0, 0.0, {-0.0, 0.0, -0.0, 0.0}},
      {"an exact zero of one sign: both zeros", &floatOut, 1.0f, false, 0.0, 0.0, 0.0, {-0.0, 0.0}},
      // With subnormal numbers a positive result below the smallest one
      // has +0 below it and nothing further down.
      {"below the smallest subnormal number", &floatOut, 2.0f, true, 0.0, 0.0625, 0.0, {0.0, 0.0625, 0.0, 0.125}},
      {"a negative one above it", &floatOut, 2.0f, true, -0.0625, -0.0, -0.0, {-0.0625, -0.0, -0.125, -0.0}},
      {"NaN stays", &floatOut, 2.0f, false, nan, nan, nan, {nan, nan, nan, nan}},
      {"infinity stays", &floatOut, 2.0f, false, inf, inf, inf, {inf, inf, inf, inf}},
      // Without subnormal numbers zero lies four units of 2^-4 below 0.25,
      // the smallest normal number: a bound short of it repeats 0.25 (zero
      // once came one step below), one of 5 reaches it.
      {"the gap below the smallest normal number", &floatOut, 2.0f, false, 0.25, 0.25, 0.25,
       {0.25, 0.25, 0.25, 0.3125}},
      {"the gap toward zero of a negative one", &floatOut, 2.0f, false, -0.25, -0.25, -0.25,
       {-0.25, -0.25, -0.3125, -0.25}},
      {"a bound that reaches zero over the gap", &floatOut, 5.0f, false, 0.25, 0.25, 0.25,
       {0.25, 0.25, 0.25, 0.3125, 0.25, 0.375, 0.25, 0.4375, 0.0, 0.5}},
      {"from the smallest normal to the largest subnormal", &floatOut, 2.0f, true, 0.25, 0.25, 0.25,
       {0.25, 0.25, 0.1875, 0.3125}},
      {"subnormals step by the subnormal unit", &floatOut, 2.0f, true, 0.125, 0.125, 0.125,
       {0.125, 0.125, 0.0625, 0.1875}},
      // A model that rounded at the output's precision alone: its directed
      // results between two subnormal numbers go onto the grid.
      {"directed results onto the subnormal grid", &floatOut, 1.0f, true, 0.15625, 0.15625, 0.15625, {0.125, 0.1875}},
      {"a negative one", &floatOut, 1.0f, true, -0.15625, -0.15625, -0.15625, {-0.1875, -0.125}},
      // At (2,6) the value scaled onto the grid, 21/128 2^6, lies beyond the
      // format's exponent range in force (it came out infinite).
      {"onto the grid beyond the format's range", &narrowOut, 1.0f, true, 0.1640625, 0.1640625, 0.1640625,
       {0.15625, 0.171875}},
      // An exact result is its own faithful value: the pair holds it twice
      // (a comparison's flag accepts its one value).
      {"an exact fixed-point result 5 ulp", &fixedOut, 2.0f, false, 1.25, 1.25, 1.25, {1.25, 1.25, 1.0, 1.5}},
      {"a negative fixed-point result", &fixedOut, 2.0f, false, -1.25, -1.25, -1.25, {-1.25, -1.25, -1.5, -1.0}},
      {"an exact zero flag", &fixedOut, 1.0f, false, 0.0, 0.0, 0.0, {0.0, 0.0}},
      {"a fixed-point result between grid points", &fixedOut, 1.0f, false, 1.3, 1.4, 1.3, {1.25, 1.5}},
      {"a negative result between grid points", &fixedOut, 2.0f, false, -1.4, -1.3, -1.3, {-1.5, -1.25, -1.75, -1.0}},
      {"fixed point, correct rounding", &fixedOut, 0.5f, false, nan, nan, 1.25, {1.25}},
  };
  for (const Row& row : rows) {
    // The range as the driver sets it for a single floating-point output
    // with subnormals, restored after the row.
    mqx::MPFRExponentRange range;
    const PortSpec& out = (*row.outputs)[0];
    if (row.subnormals)
      range.setFor(static_cast<int>(out.asFloatingPoint()->exp()), static_cast<int>(out.asFloatingPoint()->frac()),
                   true);
    TestingOptions t;
    t.errors = {row.bound};
    t.subnormals = row.subnormals;
    // Floating-point results come at the output's precision, as the driver
    // rounds them (an upper value steps at its own precision).
    const mpfr_prec_t precision = out.asFloatingPoint() ? out.asFloatingPoint()->frac() + 1 : 60;
    std::vector<NumValue> rd = {heapValue(row.rd, precision)}, ru = {heapValue(row.ru, precision)},
                          rn = {heapValue(row.rn, precision)};
    rd[0].flag = 1;  // the lower values carry it, the upper ones not
    std::vector<std::vector<NumValue>> lists;
    generateOutputsForBeyondFaithfulTesting(lists, *row.outputs, rd, ru, rn, {}, t);
    ASSERT_EQ(lists.size(), 1u) << row.name;
    ASSERT_EQ(lists[0].size(), row.values.size()) << row.name;
    for (std::size_t k = 0; k < row.values.size(); ++k) {
      EXPECT_TRUE(sameNumber(lists[0][k].fp, row.values[k]))
          << row.name << ": value " << k << " is " << mpfr_get_d(lists[0][k].fp, MPFR_RNDN);
      if (row.bound != 0.5f) {
        EXPECT_EQ(lists[0][k].flag, k % 2 == 0 ? 1 : 0) << row.name << " " << k;
      }
      EXPECT_EQ(lists[0][k].spare, 0);
    }
    if (!row.values.empty()) {
      const long wanted = out.asFloatingPoint() ? precision : 6;
      EXPECT_EQ(mpfr_get_prec(lists[0][0].fp), wanted) << row.name;
    }
    freeValueLists(lists);
    for (auto* v : {&rd, &ru, &rn}) freeValues(*v);
  }
}

// Past the largest finite number the infinity stands for 2^(emax + 1) and
// the units go on at the top binade's spacing: the side toward zero of a
// result beyond it is the infinity while the values lie at or above that
// number, then the finite ones as far as the bound reaches from the
// result's floor on that spacing; the other side stays beyond (packed as
// the infinity). At (3,2) the top binade holds 8, 10, 12 and 14, 2^4 = 16.
TEST(ArithforgeBeyondFaithful, BelowAnOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  arithforge_test::Ports ports;
  const PortSpecList out = {ports.ieee("q", 3, 2)};
  struct Row {
    const char* name;
    float bound;
    double rd;
    mpfr_prec_t rdPrecision;
    double ru;
    mpfr_prec_t ruPrecision;
    std::vector<double> values;
  };
  const Row rows[] = {
      // 19 on the spacing 2 (evaluateModel's finer result): 18, 9 units,
      // two past the largest (7 units); 14 is 5 from 19, 12 would be 7.
      {"the floor of 19 on the top binade's spacing", 3.0f, 18.0, 4, 20.0, 3, {inf, 20, inf, 24, 14, 28}},
      {"a bound that reaches no finite number", 2.0f, 18.0, 4, 20.0, 3, {inf, 20, inf, 24}},
      // The coarse result alone (16 for 19) is one unit laxer.
      {"the coarse result", 2.0f, 16.0, 3, 20.0, 3, {inf, 20, 14, 24}},
      {"a negative overflow: its upper side", 3.0f, -20.0, 3, -18.0, 4, {-20, -inf, -24, -inf, -28, -14}},
      // Far beyond every bound stays at the infinity.
      {"far past the largest number", 3.0f, 1024.0, 3, 1280.0, 3, {inf, 1280, inf, 1536, inf, 1792}},
      // A range of 40 from 18: 37 values below the largest number, across
      // every binade, and the 4 units of the gap to zero.
      {"a range's end", 40.0f, 18.0, 4, 20.0, 3, {0.0, inf}},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    t.errors = {row.bound};
    std::vector<NumValue> rd = {heapValue(row.rd, row.rdPrecision)}, ru = {heapValue(row.ru, row.ruPrecision)},
                          rn = {heapValue(row.rd, 3)};
    expectList(out, rd, ru, rn, t, row.values, row.name);
  }
}

// A model whose product is rounded at the precision asked, in MPFR's range.
class WideProduct : public CFuncUnitFunctionInterface {
public:
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool) override {
    NumValue r(NumValue::allocateMPFR(precisions.at(0)));
    mpfr_mul(r.fp, in.at(0).fp, in.at(1).fp, roundings.at(0));
    out.push_back(r);
  }
};

// The model's results: an overflow whose bound reaches back to the finite
// numbers has its result toward zero on the top binade's spacing (6 * 3 at
// (3,2): 18 where the format's precision gives 16); with a bound of 1, or
// a result that fits, the three results at the format's precision; the
// lists then give the largest number only as far as the bound reaches.
TEST(ArithforgeBeyondFaithful, TheModelsResultBeyondAnOverflow) {
  arithforge_test::Ports ports;
  const PortSpecList out = {ports.ieee("q", 3, 2)};
  WideProduct model;
  Roundings r;
  TestingOptions t;
  setupOutputRoundingModes(out, t, r.up, r.down, r.chosen, r.precisions);
  struct Row {
    float bound;
    double a, b;
    double rd, ru;
  };
  for (const Row& row : {Row{3.0f, 6.0, 3.0, 18.0, 20.0}, Row{1.0f, 6.0, 3.0, 16.0, 20.0},
                         Row{3.0f, -6.0, 3.0, -20.0, -18.0}, Row{3.0f, 1.75, 4.0, 7.0, 7.0}}) {
    SCOPED_TRACE(std::to_string(row.a) + " * " + std::to_string(row.b) + " bound " + std::to_string(row.bound));
    t.errors = {row.bound};
    std::vector<NumValue> in = {heapValue(row.a, 3), heapValue(row.b, 3)}, rd, ru, rn;
    evaluateModel(&model, out, in, r, t, rd, ru, rn);
    ASSERT_EQ(rd.size(), 1u);
    EXPECT_EQ(mpfr_get_d(rd[0].fp, MPFR_RNDN), row.rd);
    EXPECT_EQ(mpfr_get_d(ru[0].fp, MPFR_RNDN), row.ru);
    // Rounded to the output, the finer result keeps its precision.
    roundFloatingPointOutputs(out, rd);
    EXPECT_EQ(mpfr_get_d(rd[0].fp, MPFR_RNDN), row.rd);
    for (auto* v : {&in, &rd, &ru, &rn}) freeValues(*v);
  }
}

// The outputs of a bounded function keep within its range: a value beyond
// it becomes the format's value nearest inside (at (4,5) pi/2 lies between
// 1.5625 and 1.59375, pi between 3.125 and 3.1875), also where the run's
// component is the design-kit flow's and the operator is named apart.
TEST(ArithforgeBeyondFaithful, WithinTheFunctionsRange) {
  arithforge_test::Ports ports;
  const PortSpecList out = {ports.ieee("q", 4, 5)};
  struct Row {
    const char* name;
    componentType component, function;
    double rd, ru;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"the arctangent below pi/2", componentCode::FPArctanX, 0, 1.5625, 1.59375,
       {1.5625, 1.5625, 1.53125, 1.5625, 1.5, 1.5625}},
      {"above -pi/2", componentCode::FPArctanX, 0, -1.59375, -1.5625,
       {-1.5625, -1.5625, -1.5625, -1.53125, -1.5625, -1.5}},
      {"the arcsine", componentCode::FPArcsinX, 0, 1.5625, 1.5625, {1.5625, 1.5625, 1.53125, 1.5625, 1.5, 1.5625}},
      {"the two-argument arctangent below pi", componentCode::FPArctan2, 0, 3.125, 3.1875,
       {3.125, 3.125, 3.0625, 3.125, 3.0, 3.125}},
      {"the arccosine of -1", componentCode::FPArccosX, 0, 3.125, 3.1875, {3.125, 3.125, 3.0625, 3.125, 3.0, 3.125}},
      {"the arctangent over pi", componentCode::FPArctanPi, 0, 0.5, 0.5, {0.5, 0.5, 0.4921875, 0.5, 0.484375, 0.5}},
      {"the sine", componentCode::FPSinX, 0, 1.0, 1.0, {1.0, 1.0, 0.984375, 1.0, 0.96875, 1.0}},
      {"named apart from the driver's component", 34, componentCode::FPArctanX, 1.5625, 1.59375,
       {1.5625, 1.5625, 1.53125, 1.5625, 1.5, 1.5625}},
      {"an unbounded function", componentCode::FPTanX, 0, 1.5625, 1.59375,
       {1.5625, 1.59375, 1.53125, 1.625, 1.5, 1.65625}},
  };
  for (const Row& row : rows) {
    TestingOptions t;
    t.errors = {3.0f};
    t.component = row.component;
    t.functionCode = row.function;
    std::vector<NumValue> rd = {heapValue(row.rd, 6)}, ru = {heapValue(row.ru, 6)}, rn = {heapValue(row.rd, 6)};
    expectList(out, rd, ru, rn, t, row.values, row.name);
  }
}

// From a bound of 33 on, a list holds the two ends of the accepted range:
// the lower neighbour moved bound - 1 values of the format down, the upper
// one as many up, binade by binade (subnormal numbers by their own unit),
// ending at zero (no step crosses it) or at an infinity; NaN and infinity
// stay; fixed-point ends clamped to the format.
TEST(ArithforgeBeyondFaithful, RangesOfLargeBounds) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  arithforge_test::Ports ports;
  const PortSpecList tiny = {ports.ieee("q", 3, 2)};
  const PortSpecList half = {ports.ieee("q", 5, 10)};
  const PortSpecList fixedNarrow = {ports.fixed("r", 6, 2, true)};
  const PortSpecList fixedWide = {ports.fixed("r", 12, 2, true)};
  const double u10 = std::ldexp(1, -10);
  struct Row {
    const char* name;
    const PortSpecList* outputs;
    float bound;
    bool subnormals;
    double rd, ru;
    double lo, hi;
  };
  const Row rows[] = {
      {"within a binade below, into the next above", &half, 40.0f, false, 1.0, 1.0, 1.0 - 39 * u10 / 2, 1.0 + 39 * u10},
      {"up across a binade's top", &half, 34.0f, false, 2.0 - 2 * u10, 2.0 - 2 * u10, 2.0 - 2 * u10 - 33 * u10,
       2.0 + 31 * 2 * u10},
      {"a negative result: its lower end away from zero", &half, 40.0f, false, -1.0, -1.0, -1.0 - 39 * u10,
       -1.0 + 39 * u10 / 2},
      {"neighbours apart", &half, 33.0f, false, 1.5, 1.5 + u10, 1.5 - 32 * u10, 1.5 + 33 * u10},
      {"down to zero and up to infinity in a small format", &tiny, 40.0f, false, 1.0, 1.25, 0.0, inf},
      {"a bound beyond every value of the format", &half, 1.0e9f, false, -3.0, -3.0, -inf, -0.0},
      {"the subnormal numbers by their unit", &half, 40.0f, true, std::ldexp(1, -14), std::ldexp(1, -14),
       std::ldexp(1, -14) - 39 * std::ldexp(1, -24), std::ldexp(1, -14) + 39 * std::ldexp(1, -24)},
      // Without them zero lies 2^10 units below the smallest normal number:
      // 2^-14 + 2^-23 is 1026 units above zero, which a bound of 1027
      // reaches and one of 1026 or 40 does not (the range then ends at
      // 2^-14).
      {"without them the gap to zero is not one step", &half, 40.0f, false,
       std::ldexp(1, -14) + std::ldexp(1, -23), std::ldexp(1, -14) + std::ldexp(1, -23), std::ldexp(1, -14),
       std::ldexp(1, -14) + std::ldexp(1, -23) + 39 * std::ldexp(1, -24)},
      {"a bound just short of zero across the gap", &half, 1026.0f, false, std::ldexp(1, -14) + std::ldexp(1, -23),
       std::ldexp(1, -14) + std::ldexp(1, -23), std::ldexp(1, -14), std::ldexp(1, -13) + 3 * std::ldexp(1, -23)},
      {"a bound that reaches zero across the gap", &half, 1027.0f, false, std::ldexp(1, -14) + std::ldexp(1, -23),
       std::ldexp(1, -14) + std::ldexp(1, -23), 0.0, std::ldexp(1, -13) + 4 * std::ldexp(1, -23)},
      {"NaN stays", &half, 40.0f, false, nan, nan, nan, nan},
      {"infinity stays", &half, 40.0f, false, inf, inf, inf, inf},
      {"fixed point", &fixedWide, 40.0f, false, 1.25, 1.25, 1.25 - 39 * 0.25, 1.25 + 39 * 0.25},
      {"fixed point clamped to its format", &fixedNarrow, 40.0f, false, 1.25, 1.25, -8.0, 7.75},
  };
  for (const Row& row : rows) {
    RangeKeeper keeper;
    const PortSpec& port = (*row.outputs)[0];
    if (vorsk::FloatingPoint* fp = port.asFloatingPoint()) setExponentRangeForFormat(*fp);
    TestingOptions t;
    t.errors = {row.bound};
    t.subnormals = row.subnormals;
    const mpfr_prec_t precision = port.asFloatingPoint() ? port.asFloatingPoint()->frac() + 1 : 60;
    std::vector<NumValue> rd = {heapValue(row.rd, precision)}, ru = {heapValue(row.ru, precision)},
                          rn = {heapValue(row.rd, precision)};
    std::vector<std::vector<NumValue>> lists;
    generateOutputsForBeyondFaithfulTesting(lists, *row.outputs, rd, ru, rn, {}, t);
    ASSERT_EQ(lists.size(), 1u) << row.name;
    ASSERT_EQ(lists[0].size(), 2u) << row.name;
    EXPECT_TRUE(sameNumber(lists[0][0].fp, row.lo)) << row.name << ": lower end " << mpfr_get_d(lists[0][0].fp, MPFR_RNDN);
    EXPECT_TRUE(sameNumber(lists[0][1].fp, row.hi)) << row.name << ": upper end " << mpfr_get_d(lists[0][1].fp, MPFR_RNDN);
    freeValueLists(lists);
    for (auto* v : {&rd, &ru, &rn}) freeValues(*v);
  }
  EXPECT_EQ(alternativesForBound(32.0f), 64);
  EXPECT_EQ(alternativesForBound(33.0f), 2);
  EXPECT_EQ(alternativesForBound(1.0e30f), 2);
}

// The model's results rounded to the outputs: fixed-point chosen results to
// the grid (ties away from zero), floating-point ones to wF + 1 bits, a
// flagged one to +0.
TEST(ArithforgeBeyondFaithful, RoundingToTheOutputs) {
  arithforge_test::Ports ports;
  const PortSpecList outputs = {ports.fixed("r", 6, 2, true), ports.ieee("q", 3, 2), ports.ieee("s", 3, 2)};
  std::vector<NumValue> rd = {heapValue(2.625, 60), heapValue(1.2, 60), heapValue(1.2, 60)};
  std::vector<NumValue> rn = {heapValue(-2.625, 60), heapValue(1.2, 60), heapValue(7.0, 60)};
  rn[2].flag = 1;
  roundFixedPointOutputs(outputs, rd, rd, rn, TestingOptions());
  EXPECT_EQ(mpfr_cmp_d(rn[0].fp, -2.75), 0);
  EXPECT_EQ(mpfr_cmp_d(rd[0].fp, 2.625), 0);  // only the chosen results
  roundFloatingPointOutputs(outputs, rn);
  EXPECT_EQ(mpfr_cmp_d(rn[0].fp, -2.75), 0);  // fixed point left alone
  EXPECT_EQ(mpfr_get_prec(rn[1].fp), 3);
  EXPECT_EQ(mpfr_cmp_d(rn[1].fp, 1.25), 0);
  EXPECT_TRUE(mpfr_zero_p(rn[2].fp) && !mpfr_signbit(rn[2].fp));
  EXPECT_EQ(rn[2].flag, 1);
  freeValues(rd);
  freeValues(rn);
}

// One test vector: the stimulus line and the response line with the lists.
TEST(ArithforgeBeyondFaithful, WritingATestVector) {
  arithforge_test::Ports ports;
  const PortSpecList inputs = {ports.ieee("a", 3, 2), ports.ieee("b", 3, 2)};
  const PortSpecList outputs = {ports.ieee("q", 3, 2), ports.fixed("r", 5, 2, false)};
  TestingOptions t;
  t.errors = {1.0f, 0.5f};
  std::vector<NumValue> in = {heapValue(1.5, 3), heapValue(1.75, 3)};
  std::vector<NumValue> rd = {heapValue(3.0, 60), heapValue(1.0, 60)};
  std::vector<NumValue> ru = {heapValue(3.5, 60), heapValue(1.0, 60)};
  std::vector<NumValue> rn = {heapValue(3.25, 60), heapValue(2.625, 60)};
  int channel = 12;
  std::string response;
  const std::string stimulus = arithforge_test::streamText([&](std::FILE* stm) {
    response = arithforge_test::streamText([&](std::FILE* rsp) {
      writeTestVector(outputs, rd, ru, rn, {}, inputs, in, t, stm, rsp, channel, 1);
    });
  });
  EXPECT_EQ(stimulus, " 1  00001100  001110  001111 \n");
  // q: 3.0 and 3.5; r: 2.625 rounded to the grid (2.75, ties away).
  EXPECT_EQ(response, " 1  00001100  010010  010011  01011 \n");
  EXPECT_EQ(channel, 12);
  for (auto* v : {&in, &rd, &ru, &rn}) freeValues(*v);
}

} // namespace
