// The arctangent, its form over pi and the two-argument arctangent: within
// stated bounds of their Function over every encoding of (5,10) (the
// two-argument core against tables of the other operand and seeded pairs)
// and seeded values of (8,23) and (11,52), at the path boundaries; the
// constants, the quadrant table and the exceptional results bit for bit;
// the subnormal settings; the wrappers' restrictions; GHDL runs.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "arc_test_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctan2.h"
#include "nomora/fp/hw_fp_arctanpi.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "trig_test_support.h"

namespace nomora_arctan_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

// The measured bounds, in steps of the format, over the sweeps below. The
// two-argument arctangent's path 2 goes through the faithful divider and
// the faithful reciprocal: one step more than the arctangent. The
// arctangent over pi is faithful while its inner arctangent keeps its 3
// guard bits within the 52 fraction bits its tables reach; at wider
// fractions it adds the product's rounding to fewer guard bits.
constexpr unsigned long kAtanUlps = 2;
constexpr unsigned long kAtanPiWideUlps = 2;
constexpr unsigned long kAtan2Ulps = 3;

unsigned long atanPiUlps(int wF) { return wF + 3 <= 52 ? 1 : kAtanPiWideUlps; }

CoreHarness::CoreFactory atan() {
  return [] { return new DMFloatArcTanX(); };
}
CoreHarness::CoreFactory atanPi() {
  return [] { return new DMFloatArcTanPi(); };
}
CoreHarness::CoreFactory atan2(bool subnormals) {
  return [subnormals] { return new DMFloatArcTan2(8, 23, subnormalSupport(subnormals)); };
}

HarnessOptions ulps(unsigned long k, bool subnormals) {
  HarnessOptions o = coreOptions(false, subnormals);
  o.comparisons = {Comparison::Ulps(k)};
  return o;
}

// ---------------------------------------------------------------- sweeps

class ArcTanSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(ArcTanSweep, WithinTheBound) { checkSweep(GetParam()); }

Sweep oneOperand(const std::string& name, bool pi, bool subnormals, int wE, int wF, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, pi ? atanPi() : atan(), {f}, {f}, ulps(pi ? atanPiUlps(wF) : kAtanUlps, subnormals), std::move(vectors)};
}

Sweep twoOperands(const std::string& name, bool subnormals, int wE, int wF, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, atan2(subnormals), {f, f}, {f}, ulps(kAtan2Ulps, subnormals), std::move(vectors)};
}

// The other operand of the two-argument sweeps: +-0, +-1, +-largest,
// +-smallest normal, +-infinity, NaN.
std::vector<Pattern> operandTable(int wE, int wF) {
  const unsigned long bias = (1UL << (wE - 1)) - 1, top = (1UL << wE) - 1;
  const mpz_class allOnes = (mpz_class(1) << wF) - 1;
  std::vector<Pattern> out;
  bothSigns(out, wE, wF, 0, 0);
  bothSigns(out, wE, wF, bias, 0);
  bothSigns(out, wE, wF, top - 1, allOnes);
  bothSigns(out, wE, wF, 1, 0);
  bothSigns(out, wE, wF, top, 0);
  out.push_back(canonicalNaN(wE, wF));
  return out;
}

// The quotient's path boundaries: y/x just below and above 1 and below
// 2^(1-s), from pairs of boundary arguments.
Vectors quotientBoundaries(int wE, int wF) {
  const std::vector<Pattern> args = arcBoundaryArguments(wE, wF);
  return pairs(args, args);
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  for (bool pi : {false, true}) {
    const std::string n = pi ? "ArcTanPi" : "ArcTan";
    for (bool subnormals : {false, true}) {
      if (pi && subnormals) continue;
      const std::string mode = pi ? "" : (subnormals ? "_subnormals" : "_flushed");
      rows.push_back(oneOperand(n + "_every_5_10" + mode, pi, subnormals, 5, 10, [pi] {
        return single(everyEncoding(5, 10));
      }));
      for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)})
        rows.push_back(oneOperand(n + "_boundaries_" + formatName(f.wE, f.wF) + mode, pi, subnormals, f.wE, f.wF,
                                  [f] { return single(arcBoundaryArguments(f.wE, f.wF)); }));
    }
    for (int part = 0; part < 4; ++part)
      rows.push_back(oneOperand(n + "_seeded_8_23_part" + std::to_string(part), pi, !pi, 8, 23,
                                [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 6200u + part); }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(oneOperand(n + "_seeded_11_52_part" + std::to_string(part), pi, !pi, 11, 52,
                                [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 6210u + part); }));
  }
  // The two-argument arctangent at (5,10): every y against each x of the
  // table, every x against each y, then seeded pairs.
  const std::vector<Pattern> table = operandTable(5, 10);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Pattern other = table[i];
    rows.push_back(twoOperands("ArcTan2_every_y_x" + std::to_string(i), false, 5, 10,
                               [other] { return pairs(everyEncoding(5, 10), {other}); }));
    rows.push_back(twoOperands("ArcTan2_every_x_y" + std::to_string(i), false, 5, 10,
                               [other] { return pairs({other}, everyEncoding(5, 10)); }));
  }
  for (int part = 0; part < 8; ++part)
    rows.push_back(twoOperands("ArcTan2_seeded_5_10_part" + std::to_string(part), false, 5, 10, [part] {
      return seededVectors({Format::ieee(5, 10), Format::ieee(5, 10)}, 25000, 6220u + part);
    }));
  for (bool subnormals : {false, true})
    for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)})
      rows.push_back(twoOperands("ArcTan2_quotient_boundaries_" + formatName(f.wE, f.wF) +
                                     (subnormals ? "_subnormals" : "_flushed"),
                                 subnormals, f.wE, f.wF, [f] { return quotientBoundaries(f.wE, f.wF); }));
  for (int part = 0; part < 4; ++part)
    rows.push_back(twoOperands("ArcTan2_seeded_8_23_part" + std::to_string(part), part % 2 == 1, 8, 23, [part] {
      return seededVectors({Format::ieee(8, 23), Format::ieee(8, 23)}, 25000, 6230u + part);
    }));
  for (int part = 0; part < 2; ++part)
    rows.push_back(twoOperands("ArcTan2_seeded_11_52_part" + std::to_string(part), part == 1, 11, 52, [part] {
      return seededVectors({Format::ieee(11, 52), Format::ieee(11, 52)}, 10000, 6240u + part);
    }));
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, ArcTanSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ---------------------------------------------------------------- constants and exceptions

// +-pi/4 and +-pi/2 as the arctangent cuts them: pi/4 from the wF + 1-bit
// constant, pi/2 cut after wF bits (never above it).
Pattern piO4(int wE, int wF, bool negative) {
  return ieeePattern(wE, wF, negative, (1UL << (wE - 1)) - 2, constantFraction(ArcConstant::PiO4, wF + 1, wF));
}
Pattern piO2(int wE, int wF, bool negative) {
  return ieeePattern(wE, wF, negative, (1UL << (wE - 1)) - 1, cutPiFraction(wF));
}

// The second-quadrant step of the two-argument arctangent on a magnitude
// (exponent field, fraction): pi of 2 wF + 1 bits minus the magnitude
// aligned to the units' place (by wF + 1 places when it lies below 2^-wF
// or y is zero), cut after wF bits.
Pattern secondQuadrant(const Pattern& magnitude, bool yZero, bool negative, int wE, int wF) {
  const long bias = (1L << (wE - 1)) - 1;
  const Fields m = fieldsOf(magnitude, wE, wF);
  const long e = static_cast<long>(m.exponent);
  const long shift = (e < bias - wF || yZero) ? wF + 1 : bias - e;
  const mpq_class significand(m.fraction + (mpz_class(1) << wF), mpz_class(1) << wF);
  const mpq_class aligned = significand / mpq_class(mpz_class(1) << shift);
  const mpq_class pi(constantInteger(ArcConstant::Pi, 2 * wF + 1), mpz_class(1) << (2 * wF - 1));
  return truncatedPattern(pi - aligned, negative, wE, wF);
}

class ArcTanRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(ArcTanRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> specialRows() {
  std::vector<SpecialRow> rows;
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const int wE = f.wE, wF = f.wF;
    const unsigned long bias = (1UL << (wE - 1)) - 1;
    const std::string fn = formatName(wE, wF);
    const Pattern nan = canonicalNaN(wE, wF);
    const Pattern negativeNaN = ieeePattern(wE, wF, true, (1UL << wE) - 1, 3);
    auto one = [&](bool negative) { return ieeePattern(wE, wF, negative, bias, 0); };
    auto zero = [&](bool negative) { return ieeePattern(wE, wF, negative, 0, 0); };
    auto inf = [&](bool negative) { return infinity(wE, wF, negative); };
    auto row1 = [&](const std::string& name, bool pi, const Pattern& x, const Pattern& expected) {
      rows.push_back({std::string(pi ? "ArcTanPi_" : "ArcTan_") + name + "_" + fn, pi ? atanPi() : atan(), {f}, f,
                      {x}, expected, ulps(pi ? atanPiUlps(wF) : kAtanUlps, false)});
    };
    for (bool negative : {false, true}) {
      const std::string sign = negative ? "minus_" : "plus_";
      row1(sign + "one", false, one(negative), piO4(wE, wF, negative));
      row1(sign + "inf", false, inf(negative), piO2(wE, wF, negative));
      row1(sign + "zero", false, zero(negative), zero(negative));
      // Over pi: +-1/4 and +-1/2 exactly (the cut constants times the
      // rounded 1/pi left one unit below 1/2 at (8,23)).
      row1(sign + "one", true, one(negative), ieeePattern(wE, wF, negative, bias - 2, 0));
      row1(sign + "inf", true, inf(negative), ieeePattern(wE, wF, negative, bias - 1, 0));
      row1(sign + "zero", true, zero(negative), zero(negative));
    }
    row1("nan", false, negativeNaN, nan);
    row1("nan", true, negativeNaN, nan);

    // The quadrant table of the two-argument arctangent.
    auto row2 = [&](const std::string& name, const Pattern& y, const Pattern& x, const Pattern& expected) {
      rows.push_back({"ArcTan2_" + name + "_" + fn, atan2(false), {f, f}, f, {y, x}, expected,
                      ulps(kAtan2Ulps, false)});
    };
    const Pattern two = ieeePattern(wE, wF, false, bias + 1, 0);
    const Pattern minusThree = ieeePattern(wE, wF, true, bias + 1, mpz_class(1) << (wF - 1));
    for (bool ny : {false, true}) {
      const std::string sy = ny ? "my" : "py";
      const Pattern piMinusZero = secondQuadrant(zero(false), true, ny, wE, wF);
      row2(sy + "_zero_over_plus_zero", zero(ny), zero(false), zero(ny));
      row2(sy + "_zero_over_two", zero(ny), two, zero(ny));
      row2(sy + "_zero_over_minus_three", zero(ny), minusThree, piMinusZero);
      for (bool nx : {false, true}) {
        const std::string sx = nx ? "_mx" : "_px";
        row2(sy + "_two_over_zero" + sx, ny ? ieeePattern(wE, wF, true, bias + 1, 0) : two, zero(nx),
             secondQuadrant(piO2(wE, wF, false), false, ny, wE, wF));
        const Pattern quarter = nx ? secondQuadrant(piO4(wE, wF, false), false, ny, wE, wF) : piO4(wE, wF, ny);
        row2(sy + "_equal" + sx, ny ? minusThree : ieeePattern(wE, wF, false, bias + 1, mpz_class(1) << (wF - 1)),
             nx ? minusThree : ieeePattern(wE, wF, false, bias + 1, mpz_class(1) << (wF - 1)), quarter);
        row2(sy + "_both_infinite" + sx, inf(ny), inf(nx), quarter);
      }
      row2(sy + "_inf_over_two", inf(ny), two, piO2(wE, wF, ny));
      row2(sy + "_inf_over_minus_three", inf(ny), minusThree, secondQuadrant(piO2(wE, wF, false), false, ny, wE, wF));
      row2(sy + "_two_over_plus_inf", ny ? ieeePattern(wE, wF, true, bias + 1, 0) : two, inf(false), zero(ny));
      row2(sy + "_two_over_minus_inf", ny ? ieeePattern(wE, wF, true, bias + 1, 0) : two, inf(true), piMinusZero);
      row2(sy + "_nan_over_two", ny ? negativeNaN : nan, two, nan);
      row2(sy + "_two_over_nan", ny ? ieeePattern(wE, wF, true, bias + 1, 0) : two, negativeNaN, nan);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ArcTanRows, ::testing::ValuesIn(specialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// +-0 over -0: the quotient is a NaN, whose path leaves a value between
// 2^-(wF+1) and 2^-wF to subtract from pi: the result is pi minus such a
// value, cut after wF bits, with the sign of y.
TEST(ArcTan2Quadrants, ZeroOverMinusZero) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const int wF = f.wF;
    CoreHarness harness(atan2(false), {f, f}, {f}, ulps(kAtan2Ulps, false));
    const mpq_class pi(constantInteger(ArcConstant::Pi, 2 * wF + 1), mpz_class(1) << (2 * wF - 1));
    for (bool negative : {false, true}) {
      const Pattern y = ieeePattern(f.wE, wF, negative, 0, 0), x = ieeePattern(f.wE, wF, true, 0, 0);
      harness.evaluator().setInput(0, y.get());
      harness.evaluator().setInput(1, x.get());
      harness.evaluator().evaluate();
      const std::string got = bitsText(Pattern(harness.evaluator().output(0)), f.width());
      const mpq_class low(1, mpz_class(1) << (wF + 1)), high(1, mpz_class(1) << wF);
      const std::string a = bitsText(truncatedPattern(pi - low, negative, f.wE, wF), f.width());
      const std::string b = bitsText(truncatedPattern(pi - high, negative, f.wE, wF), f.width());
      EXPECT_TRUE(got == a || got == b) << got << " " << formatName(f.wE, wF);
      EXPECT_TRUE(harness.run({{y, x}}).passed());
    }
  }
}

// Where atan(x)/pi lies near the smallest normal number.
TEST(ArcTanModels, OverPiNearUnderflow) {
  for (const auto& [wE, wF] : {std::pair{5, 10}, std::pair{5, 13}, std::pair{6, 13}}) {
    SCOPED_TRACE(formatName(wE, wF));
    checkOverPiNearUnderflow(atanPi(), mpfr_atanpi, wE, wF, atanPiUlps(wF));
  }
}

// atan(-x) = -atan(x) bit for bit for every non-NaN x of (5,10).
// No arctangent beyond pi/2 and no arcsine or arccosine beyond its range at
// the fraction widths where a constant rounded to nearest and then cut
// lands above pi/2 (11 to 14) or pi (11, 12) and beside them: atan(+-inf),
// atan of the largest finite number and of 2^(wF + 3), asin(+-1) and
// acos(-1) against MPFR's pi/2 and pi.
TEST(ArcRange, NeverBeyondHalfPiOrPi) {
  for (int wF : {10, 11, 12, 13, 14, 15, 23}) {
    const int wE = 6;
    const long bias = (1L << (wE - 1)) - 1;
    const Format f = Format::ieee(wE, wF);
    mpfr_t halfPi, value;
    mpfr_inits2(wF + 200, halfPi, value, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(halfPi, MPFR_RNDN);
    mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
    auto check = [&](const CoreHarness::CoreFactory& core, const Pattern& x, int binade, const std::string& what) {
      CoreHarness harness(core, {f}, {f}, coreOptions(false, false));
      mqx::Evaluator& ev = harness.evaluator();
      ev.setInput(0, x.get());
      ev.evaluate();
      const Pattern got(ev.output(0));
      mqx::unpackFloat(value, got.get(), wE, wF, false, false);
      mpfr_abs(value, value, MPFR_RNDN);
      mpfr_div_2ui(value, value, static_cast<unsigned long>(binade), MPFR_RNDN);
      EXPECT_LE(mpfr_cmp(value, halfPi), 0) << what << " at (" << wE << "," << wF << "): " << bitsText(got, 1 + wE + wF);
      // The largest value at or below the constant.
      EXPECT_EQ(fieldsOf(got, wE, wF).fraction, cutPiFraction(wF)) << what << " at (" << wE << "," << wF << ")";
    };
    const unsigned long top = (1UL << wE) - 1;
    for (bool negative : {false, true}) {
      check(atan(), ieeePattern(wE, wF, negative, top, 0), 0, "atan(inf)");
      check(atan(), ieeePattern(wE, wF, negative, top - 1, (mpz_class(1) << wF) - 1), 0, "atan(largest)");
      check(atan(), ieeePattern(wE, wF, negative, static_cast<unsigned long>(bias + wF + 3), 0), 0, "atan(2^(wF+3))");
      check([wE, wF] { return new DMFloatArcSinX(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); },
            ieeePattern(wE, wF, negative, static_cast<unsigned long>(bias), 0), 0, "asin(1)");
    }
    check([wE, wF] { return new DMFloatArcCosX(static_cast<unsigned>(wE), static_cast<unsigned>(wF)); },
          ieeePattern(wE, wF, true, static_cast<unsigned long>(bias), 0), 1, "acos(-1)");
    mpfr_clears(halfPi, value, static_cast<mpfr_ptr>(nullptr));
  }
}

TEST(ArcTanSymmetry, Odd) {
  const Format f = Format::ieee(5, 10);
  CoreHarness harness(atan(), {f}, {f}, ulps(kAtanUlps, false));
  mqx::Evaluator& ev = harness.evaluator();
  for (const Pattern& p : everyEncoding(5, 10)) {
    if (isNaN(p, 5, 10)) continue;
    const Fields in = fieldsOf(p, 5, 10);
    ev.setInput(0, p.get());
    ev.evaluate();
    const Fields a = fieldsOf(Pattern(ev.output(0)), 5, 10);
    ev.setInput(0, ieeePattern(5, 10, !in.negative, in.exponent, in.fraction).get());
    ev.evaluate();
    const Fields b = fieldsOf(Pattern(ev.output(0)), 5, 10);
    EXPECT_EQ(a.exponent, b.exponent) << bitsText(p, 16);
    EXPECT_EQ(a.fraction, b.fraction) << bitsText(p, 16);
    EXPECT_NE(a.negative, b.negative) << bitsText(p, 16);
  }
}

// Small arguments and subnormals: x itself below 2^(1-s); a subnormal x is
// returned with subnormals on and gives a zero of its sign without.
TEST(ArcTanSmall, ItselfAndSubnormals) {
  const Format f = Format::ieee(8, 23);
  const Pattern small = ieeePattern(8, 23, true, 127 - 13, 777);
  const Pattern sub = ieeePattern(8, 23, false, 0, 4321);
  for (bool subnormals : {false, true}) {
    CoreHarness harness(atan(), {f}, {f}, ulps(kAtanUlps, subnormals));
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, small.get());
    ev.evaluate();
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(small, 32));
    ev.setInput(0, sub.get());
    ev.evaluate();
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(subnormals ? sub : ieeePattern(8, 23, false, 0, 0), 32));
    EXPECT_TRUE(harness.run({{small}, {sub}}).passed());
  }
}

// The forms over pi: Function equals atanpi rounded once.
TEST(ArcTanModels, OverPiAgainstTheRoundedValue) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    std::vector<Pattern> args;
    if (f.wE == 5)
      args = everyEncoding(5, 10);
    else
      for (const std::vector<Pattern>& v : seededVectors({f}, 5000, 6250)) args.push_back(v[0]);
    const FunctionCall call{{f}, f};
    DMFloatArcTanPi core(f.wE, f.wF);
    for (const Pattern& p : args) {
      const Pattern got = call(core, {p});
      mpfr_t x, r;
      mpfr_init2(x, f.wF + 1);
      mpfr_init2(r, f.wF + 1);
      mqx::unpackFloat(x, p.get(), f.wE, f.wF, false, false);
      mpfr_atanpi(r, x, MPFR_RNDN);
      const Pattern expected(packFloatingPointToMPZ(r, f.wE, f.wF));
      mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
      if (isNaN(expected, f.wE, f.wF)) {
        EXPECT_TRUE(isNaN(got, f.wE, f.wF)) << bitsText(p, f.width());
        continue;
      }
      EXPECT_EQ(bitsText(got, f.width()), bitsText(expected, f.width())) << bitsText(p, f.width());
    }
  }
}

// Next to -1/2 and 1/2, atan of a huge x: the value rounded down and the
// value rounded up lie on either side of the exact one (a quotient held at
// 100 bits put both on -1/2 for atanpi(-1.6e31)); the datapath there within
// its bound.
TEST(ArcTanModels, OverPiNextToOneHalf) {
  const float half = 0.5f, below = std::nextafter(half, 0.0f), largest = std::numeric_limits<float>::max();
  const std::vector<OverPiNearHalfRow> rows = {{"minus_1.6e31", -1.6e31f, -half, -below, -half},
                                               {"plus_1.6e31", 1.6e31f, below, half, half},
                                               {"minus_largest", -largest, -half, -below, -half},
                                               {"plus_1e35", 1e35f, below, half, half}};
  checkOverPiNearHalf(atanPi(), ulps(atanPiUlps(23), false), rows, mpfr_atan);
}

// ---------------------------------------------------------------- subnormal settings

// The arctangent reads the model option; the two-argument arctangent its
// setting: on, off, or from the model option.
TEST(ArcTanSubnormalSettings, KeysHandedToTheKernel) {
  const Format f = Format::ieee(8, 23);
  struct Case {
    std::string name;
    SubnormalSupport support;
    bool modelOption;
    bool expected;
  };
  for (const Case& c : std::vector<Case>{{"on", SUBNORM_ON, false, true},
                                         {"off", SUBNORM_OFF, true, false},
                                         {"model_on", SUBNORM_FROM_MODEL, true, true},
                                         {"model_off", SUBNORM_FROM_MODEL, false, false}}) {
    auto keys = std::make_shared<std::vector<int>>();
    HarnessOptions o = ulps(kAtan2Ulps, c.expected);
    o.optionValues = {{&floatOption::subnormals, c.modelOption ? 1 : 0}};
    CoreHarness harness([keys, c] { return new KeySpy<DMFloatArcTan2>(keys, 8u, 23u, c.support); }, {f, f}, {f}, o);
    EXPECT_EQ(*keys == std::vector<int>{vorsk::FUNC_GEN_OPT_SUBNORMALS}, c.expected) << c.name;
    // A subnormal quotient is kept with subnormals and flushed without.
    const Pattern y = ieeePattern(8, 23, false, 1, 0), x = ieeePattern(8, 23, false, 127 + 3, 0);
    harness.evaluator().setInput(0, y.get());
    harness.evaluator().setInput(1, x.get());
    harness.evaluator().evaluate();
    EXPECT_EQ(isZero(Pattern(harness.evaluator().output(0)), 8, 23), !c.expected) << c.name;
    EXPECT_TRUE(harness.run({{y, x}}).passed()) << c.name;
  }
  for (bool modelOption : {false, true}) {
    auto keys = std::make_shared<std::vector<int>>();
    HarnessOptions o = ulps(kAtanUlps, modelOption);
    CoreHarness harness([keys] { return new KeySpy<DMFloatArcTanX>(keys); }, {f}, {f}, o);
    EXPECT_EQ(*keys == std::vector<int>{vorsk::FUNC_GEN_OPT_SUBNORMALS}, modelOption);
  }
}

// ---------------------------------------------------------------- wrappers

std::vector<Restriction> restrictions() {
  const Format s = Format::ieee(8, 23);
  const Format d = Format::ieee(11, 52);
  const Format sl = Format::fplib(8, 23);
  return {
      {"ArcTanX FPLib port", {sl}, {s}, [] { return new DMFloatArcTanX(); }, "",
       "DMFloatArcTanX: input format unsupported"},
      {"ArcTanPi FPLib port", {sl}, {s}, [] { return new DMFloatArcTanPi(); }, "",
       "DMFloatArcTanPi: input format unsupported"},
      {"ArcTan2 FPLib port", {s, sl}, {s}, [] { return new DMFloatArcTan2(); }, "",
       "DMFloatArcTan2: input format unsupported"},
      {"ArcTan2 differing formats", {s, d}, {s}, [] { return new DMFloatArcTan2(); }, "",
       "DMFloatArcTan2: inputs have different formats (wE,wF). Currently unsupported."},
  };
}

INSTANTIATE_TEST_SUITE_P(ArcTanWrappers, FPFrameRestrictions, ::testing::ValuesIn(restrictions()), restrictionName);

TEST(ArcTanFormats, UnservableFormatsAreRefused) {
  std::vector<std::pair<std::string, CoreHarness::CoreFactory>> cores{
      {"ArcTanX", atan()}, {"ArcTanPi", atanPi()}, {"ArcTan2", atan2(false)}};
  for (const auto& [name, core] : cores)
    for (const Format& f : {Format::ieee(8, 60), Format::ieee(8, 3), Format::ieee(4, 10)}) {
      const std::vector<Format> inputs(name == "ArcTan2" ? 2 : 1, f);
      try {
        CoreHarness harness(core, inputs, {f}, ulps(2, false));
        ADD_FAILURE() << name << " " << formatName(f.wE, f.wF) << " was made";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << name;
      }
    }
}

// ---------------------------------------------------------------- GHDL

TEST(ArcTanGhdl, ArcTanSubnormalsSinglePrecision) {
  const Format f = Format::ieee(8, 23);
  checkGhdlRow({"ArcTan_8_23_subnormals", atan(), {f}, f, ulps(kAtanUlps, true)}, 61);
}

TEST(ArcTanGhdl, ArcTan2Half) {
  const Format f = Format::ieee(5, 10);
  checkGhdlRow({"ArcTan2_5_10", [] { return new DMFloatArcTan2(5, 10, SUBNORM_OFF); }, {f, f}, f,
                ulps(kAtan2Ulps, false)},
               62);
}

} // namespace nomora_arctan_test
