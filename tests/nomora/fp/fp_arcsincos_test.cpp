// The arcsine and the arccosine, and their forms over pi: within stated
// bounds of their Function over every encoding of (5,10) and seeded values
// of (8,23) and (11,52), at the path boundaries; the constants and the
// exceptional results bit for bit; the wrappers' restrictions; the
// arccosine's subnormalisation by its interface flag; the arcsine in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "arc_test_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_arccospi.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinpi.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace nomora_arcsincos_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;

// The measured bounds, in steps of the format, over the sweeps below. The
// arccosine's path from 1/2 to 1 multiplies the square root by 2 asin(t)/t
// cut after wF bits, one step more than the arcsine. The forms over pi are
// faithful while their inner core keeps its guard bits (3 for the arcsine,
// 4 for the arccosine, within the 52 fraction bits its tables reach); at
// wider fractions they add the product's rounding to fewer guard bits.
constexpr unsigned long kArcSinUlps = 2;
constexpr unsigned long kArcCosUlps = 3;
constexpr unsigned long kArcSinPiWideUlps = 2;
constexpr unsigned long kArcCosPiWideUlps = 4;

enum class Core { ArcSin, ArcCos, ArcSinPi, ArcCosPi };

const char* coreName(Core c) {
  switch (c) {
  case Core::ArcSin:
    return "ArcSin";
  case Core::ArcCos:
    return "ArcCos";
  case Core::ArcSinPi:
    return "ArcSinPi";
  case Core::ArcCosPi:
    return "ArcCosPi";
  }
  return "";
}

CoreHarness::CoreFactory factoryOf(Core c) {
  switch (c) {
  case Core::ArcSin:
    return [] { return new DMFloatArcSinX(); };
  case Core::ArcCos:
    return [] { return new DMFloatArcCosX(); };
  case Core::ArcSinPi:
    return [] { return new DMFloatArcSinPi(); };
  case Core::ArcCosPi:
    return [] { return new DMFloatArcCosPi(); };
  }
  return nullptr;
}

bool overPi(Core c) { return c == Core::ArcSinPi || c == Core::ArcCosPi; }

// The bound of the core at fraction width wF.
unsigned long boundOf(Core c, int wF) {
  switch (c) {
  case Core::ArcSin:
    return kArcSinUlps;
  case Core::ArcCos:
    return kArcCosUlps;
  case Core::ArcSinPi:
    return wF + 3 <= 52 ? 1 : kArcSinPiWideUlps;
  case Core::ArcCosPi:
    return wF + 4 <= 52 ? 1 : kArcCosPiWideUlps;
  }
  return 0;
}

// The arcsine, the arccosine and the arccosine over pi with subnormals on
// (operands as values) or off; the arcsine over pi reads none.
HarnessOptions arcOptions(Core c, bool subnormals, int wF) {
  HarnessOptions o = coreOptions(false, subnormals && c != Core::ArcSinPi);
  o.comparisons = {Comparison::Ulps(boundOf(c, wF))};
  return o;
}

Sweep arcSweep(const std::string& name, Core c, bool subnormals, int wE, int wF, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, factoryOf(c), {f}, {f}, arcOptions(c, subnormals, wF), std::move(vectors)};
}

class ArcSinCosSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(ArcSinCosSweep, WithinTheBound) { checkSweep(GetParam()); }

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  for (Core c : {Core::ArcSin, Core::ArcCos, Core::ArcSinPi, Core::ArcCosPi}) {
    const std::string n = coreName(c);
    for (bool subnormals : {false, true}) {
      if (subnormals && overPi(c)) continue;
      const std::string mode = overPi(c) ? "" : (subnormals ? "_subnormals" : "_flushed");
      rows.push_back(arcSweep(n + "_every_5_10" + mode, c, subnormals, 5, 10, [] {
        return single(everyEncoding(5, 10));
      }));
      rows.push_back(arcSweep(n + "_boundaries_5_10" + mode, c, subnormals, 5, 10,
                              [] { return single(arcBoundaryArguments(5, 10)); }));
      rows.push_back(arcSweep(n + "_boundaries_8_23" + mode, c, subnormals, 8, 23,
                              [] { return single(arcBoundaryArguments(8, 23)); }));
      rows.push_back(arcSweep(n + "_boundaries_11_52" + mode, c, subnormals, 11, 52,
                              [] { return single(arcBoundaryArguments(11, 52)); }));
    }
    // Narrow exponents, where (1 - |x|)/2 lies below the smallest normal
    // number (the datapaths compute at a wider exponent and narrow the
    // result) and acos(x)/pi of a subnormal x lies steps below 1/2: every
    // encoding.
    for (const auto& [wE, wF] : {std::pair{4, 7}, std::pair{4, 8}})
      for (bool subnormals : {false, true}) {
        if (subnormals && c == Core::ArcSinPi) continue;
        const std::string tag = "_every_" + std::to_string(wE) + "_" + std::to_string(wF) +
                                (subnormals ? "_subnormals" : "_flushed");
        rows.push_back(arcSweep(n + tag, c, subnormals, wE, wF, [wE = wE, wF = wF] {
          return single(everyEncoding(wE, wF));
        }));
      }
    const bool subnormals = !overPi(c);
    for (int part = 0; part < 4; ++part)
      rows.push_back(arcSweep(n + "_seeded_8_23_part" + std::to_string(part), c, subnormals, 8, 23,
                              [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 6100u + part); }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(arcSweep(n + "_seeded_11_52_part" + std::to_string(part), c, subnormals, 11, 52,
                              [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 6110u + part); }));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, ArcSinCosSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// ---------------------------------------------------------------- constants and exceptions

class ArcSinCosRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(ArcSinCosRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> specialRows() {
  std::vector<SpecialRow> rows;
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const int wE = f.wE, wF = f.wF;
    const unsigned long bias = (1UL << (wE - 1)) - 1;
    const std::string fn = formatName(wE, wF);
    const Pattern one = ieeePattern(wE, wF, false, bias, 0);
    const Pattern minusOne = ieeePattern(wE, wF, true, bias, 0);
    const Pattern aboveOne = ieeePattern(wE, wF, false, bias, 1);
    const Pattern minusTwo = ieeePattern(wE, wF, true, bias + 1, 0);
    const Pattern nan = canonicalNaN(wE, wF);
    const Pattern negativeNaN = ieeePattern(wE, wF, true, (1UL << wE) - 1, 5);
    const Pattern pZero = ieeePattern(wE, wF, false, 0, 0);
    const Pattern mZero = ieeePattern(wE, wF, true, 0, 0);
    // asin(+-1) = +-pi/2 cut after wF bits, never above it.
    const mpz_class piO2 = cutPiFraction(wF);
    const Pattern asinOne = ieeePattern(wE, wF, false, bias, piO2);
    const Pattern asinMinusOne = ieeePattern(wE, wF, true, bias, piO2);
    // acos(-1) = pi cut after wF bits, never above it.
    const Pattern acosMinusOne = ieeePattern(wE, wF, false, bias + 1, cutPiFraction(wF));
    auto row = [&](const std::string& name, Core c, const Pattern& x, const Pattern& expected) {
      rows.push_back({std::string(coreName(c)) + "_" + name + "_" + fn, factoryOf(c), {f}, f, {x}, expected,
                      arcOptions(c, false, wF)});
    };
    row("one", Core::ArcSin, one, asinOne);
    row("minus_one", Core::ArcSin, minusOne, asinMinusOne);
    row("plus_zero", Core::ArcSin, pZero, pZero);
    row("minus_zero", Core::ArcSin, mZero, mZero);
    row("one", Core::ArcCos, one, pZero);
    row("minus_one", Core::ArcCos, minusOne, acosMinusOne);
    // Over pi: +-1/2 at +-1, 1 at -1 and 1/2 at the zeros exactly.
    row("one", Core::ArcSinPi, one, ieeePattern(wE, wF, false, bias - 1, 0));
    row("minus_one", Core::ArcSinPi, minusOne, ieeePattern(wE, wF, true, bias - 1, 0));
    row("one", Core::ArcCosPi, one, pZero);
    row("minus_one", Core::ArcCosPi, minusOne, ieeePattern(wE, wF, false, bias, 0));
    row("plus_zero", Core::ArcCosPi, pZero, ieeePattern(wE, wF, false, bias - 1, 0));
    row("minus_zero", Core::ArcCosPi, mZero, ieeePattern(wE, wF, false, bias - 1, 0));
    for (Core c : {Core::ArcSin, Core::ArcCos, Core::ArcSinPi, Core::ArcCosPi}) {
      row("nan", c, nan, nan);
      row("negative_nan", c, negativeNaN, nan);
      row("plus_inf", c, infinity(wE, wF, false), nan);
      row("minus_inf", c, infinity(wE, wF, true), nan);
      row("above_one", c, aboveOne, nan);
      row("minus_two", c, minusTwo, nan);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, ArcSinCosRows, ::testing::ValuesIn(specialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// Subnormal operands: the arcsine returns them with subnormals on and gives
// a zero of their sign without; the arccosine gives its value at zero
// either way.
TEST(ArcSinCosSubnormals, Operands) {
  const Format f = Format::ieee(8, 23);
  const Pattern sub = ieeePattern(8, 23, true, 0, 12345);
  auto at = [&](CoreHarness& h, const Pattern& x) {
    h.evaluator().setInput(0, x.get());
    h.evaluator().evaluate();
    return bitsText(Pattern(h.evaluator().output(0)), 32);
  };
  for (bool subnormals : {false, true}) {
    CoreHarness asin(factoryOf(Core::ArcSin), {f}, {f}, arcOptions(Core::ArcSin, subnormals, f.wF));
    EXPECT_EQ(at(asin, sub), bitsText(subnormals ? sub : ieeePattern(8, 23, true, 0, 0), 32));
    CoreHarness acos(factoryOf(Core::ArcCos), {f}, {f}, arcOptions(Core::ArcCos, subnormals, f.wF));
    const std::string atZero = at(acos, ieeePattern(8, 23, false, 0, 0));
    EXPECT_EQ(at(acos, sub), atZero);
    EXPECT_EQ(fieldsOf(Pattern(acos.evaluator().output(0)), 8, 23).exponent, 127u);
    EXPECT_TRUE(acos.run({{sub}}).passed());
  }
}

// ---------------------------------------------------------------- models

// The forms over pi: Function equals asinpi and acospi rounded once, on
// every encoding of (5,10) and on seeded values of (8,23) and (11,52).
TEST(ArcSinCosModels, OverPiAgainstTheRoundedValue) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    std::vector<Pattern> args;
    if (f.wE == 5)
      args = everyEncoding(5, 10);
    else
      for (const std::vector<Pattern>& v : seededVectors({f}, 5000, 6120)) args.push_back(v[0]);
    const FunctionCall call{{f}, f};
    for (bool sine : {true, false}) {
      DMFloatArcSinPi asinpi(f.wE, f.wF);
      DMFloatArcCosPi acospi(f.wE, f.wF);
      for (const Pattern& p : args) {
        const Pattern got = sine ? call(asinpi, {p}) : call(acospi, {p});
        mpfr_t x, r;
        mpfr_init2(x, f.wF + 1);
        mpfr_init2(r, f.wF + 1);
        mqx::unpackFloat(x, p.get(), f.wE, f.wF, false, false);
        if (sine)
          mpfr_asinpi(r, x, MPFR_RNDN);
        else
          mpfr_acospi(r, x, MPFR_RNDN);
        const Pattern expected(packFloatingPointToMPZ(r, f.wE, f.wF));
        mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
        if (isNaN(expected, f.wE, f.wF)) {
          EXPECT_TRUE(isNaN(got, f.wE, f.wF)) << bitsText(p, f.width());
          continue;
        }
        EXPECT_EQ(bitsText(got, f.width()), bitsText(expected, f.width()))
            << (sine ? "asinpi " : "acospi ") << bitsText(p, f.width());
      }
    }
  }
}

// Next to 1/2, acos of a tiny x: the value rounded down and the value
// rounded up lie on either side of the exact one (a quotient held at 100
// bits put both on 1/2 for acospi(-1e-38)); the datapath there within its
// bound.
TEST(ArcSinCosModels, ArcCosPiNextToOneHalf) {
  const float half = 0.5f, above = std::nextafter(half, 1.0f), below = std::nextafter(half, 0.0f);
  const std::vector<OverPiNearHalfRow> rows = {{"minus_1e-38", -1e-38f, half, above, half},
                                               {"minus_1e-35", -1e-35f, half, above, half},
                                               {"plus_1e-35", 1e-35f, below, half, half},
                                               {"plus_1e-30", 1e-30f, below, half, half}};
  checkOverPiNearHalf(factoryOf(Core::ArcCosPi), arcOptions(Core::ArcCosPi, false, 23), rows, mpfr_acos);
}

// Where asin(x)/pi lies near the smallest normal number: at (5,13) and
// (6,13) the input nearest pi 2^emin came out 0 (its 1/pi cut after wF + 1
// bits put the product more than half a step below 2^emin).
TEST(ArcSinCosModels, ArcSinPiNearUnderflow) {
  for (const auto& [wE, wF] : {std::pair{5, 10}, std::pair{5, 13}, std::pair{6, 13}}) {
    SCOPED_TRACE(formatName(wE, wF));
    checkOverPiNearUnderflow(factoryOf(Core::ArcSinPi), mpfr_asinpi, wE, wF, boundOf(Core::ArcSinPi, wF));
  }
}

// DMFloatArcCosX::Function subnormalises by its interface flag, whatever
// its argument says: with the flag the result keeps only the bits above
// the exponent range's smallest subnormal step.
TEST(ArcSinCosModels, ArcCosSubnormalisesByItsInterfaceFlag) {
  mqx::MPFRExponentRange range;
  mpfr_set_emin(-10);
  mpfr_t x;
  mpfr_init2(x, 24);
  mpfr_set_d(x, 0.9999, MPFR_RNDN);
  auto run = [&](bool flag, bool subnormalize) {
    DMFloatArcCosX core(8, 23);
    core.m_interfaceFlag = flag;
    std::vector<NumValue> out;
    std::vector<NumValue> in;
    in.emplace_back(x);
    core.Function(out, in, {24}, {MPFR_RNDN}, subnormalize);
    const double v = mpfr_get_d(out[0].fp, MPFR_RNDN);
    NumValue::releaseMPFR(out[0].fp);
    return v;
  };
  mpfr_t expected;
  mpfr_init2(expected, 24);
  const int t = mpfr_acos(expected, x, MPFR_RNDN);
  const double full = mpfr_get_d(expected, MPFR_RNDN);
  mpfr_subnormalize(expected, t, MPFR_RNDN);
  const double cut = mpfr_get_d(expected, MPFR_RNDN);
  ASSERT_NE(full, cut) << "the result must lie in the subnormal range";
  EXPECT_EQ(run(false, false), full);
  EXPECT_EQ(run(false, true), full);
  EXPECT_EQ(run(true, false), cut);
  EXPECT_EQ(run(true, true), cut);
  mpfr_clears(x, expected, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------- wrappers

std::vector<Restriction> restrictions() {
  const Format s = Format::ieee(8, 23);
  const Format sl = Format::fplib(8, 23);
  const Format fixed = Format::fixed(32, 0, false);
  return {
      {"ArcSinX fixed-point port", {fixed}, {s}, [] { return new DMFloatArcSinX(); }, "",
       "DMFloatArcSinX: input format unsupported"},
      {"ArcCosX FPLib port", {sl}, {s}, [] { return new DMFloatArcCosX(); }, "",
       "DMFloatArcCosX: input format unsupported"},
      {"ArcSinPi FPLib port", {sl}, {s}, [] { return new DMFloatArcSinPi(); }, "",
       "DMFloatArcSinPi: input format unsupported"},
      {"ArcCosPi FPLib port", {sl}, {s}, [] { return new DMFloatArcCosPi(); }, "",
       "DMFloatArcCosPi: input format unsupported"},
  };
}

INSTANTIATE_TEST_SUITE_P(ArcSinCosWrappers, FPFrameRestrictions, ::testing::ValuesIn(restrictions()),
                         restrictionName);

class ArcSinCosRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The arcsine takes FPLib ports without subnormals, and refuses them with
// the model's subnormal option.
TEST_F(ArcSinCosRefusals, ArcSinSubnormalsOnFPLib) {
  const Format lib = Format::fplib(8, 23), s = Format::ieee(8, 23);
  {
    CoreHarness harness(factoryOf(Core::ArcSin), {lib}, {s}, arcOptions(Core::ArcSin, false, 23));
    const Pattern half = recodeToFPLib(ieeePattern(8, 23, false, 126, 0), 8, 23);
    harness.evaluator().setInput(0, half.get());
    harness.evaluator().evaluate();
    // asin(1/2) = pi/6 = 1.0471975... 2^-1.
    EXPECT_EQ(fieldsOf(Pattern(harness.evaluator().output(0)), 8, 23).exponent, 126u);
  }
  HarnessOptions withSubnormals = arcOptions(Core::ArcSin, true, 23);
  EXPECT_EXIT({ CoreHarness h(factoryOf(Core::ArcSin), {lib}, {s}, withSubnormals); },
              ::testing::ExitedWithCode(100),
              literal("'!subnormals || (portX.isIEEE() && subnormals)'. Floating-point square requires IEEE-754 "
                      "formats on ports in order to support subnormal handling."));
}

// Formats the tables or the exponent constants cannot serve are refused
// with the keyed error.
TEST(ArcSinCosFormats, UnservableFormatsAreRefused) {
  for (Core c : {Core::ArcSin, Core::ArcCos, Core::ArcSinPi, Core::ArcCosPi}) {
    for (const Format& f : {Format::ieee(8, 60), Format::ieee(8, 3), Format::ieee(3, 10)}) {
      // The arccosine's constants fit an exponent of 3 bits.
      if ((c == Core::ArcCos || c == Core::ArcCosPi) && f.wE == 3) continue;
      try {
        CoreHarness harness(factoryOf(c), {f}, {f}, arcOptions(c, false, f.wF));
        ADD_FAILURE() << coreName(c) << " " << formatName(f.wE, f.wF) << " was made";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << coreName(c);
      }
    }
  }
}

TEST(ArcSinCosGhdl, ArcSinSinglePrecision) {
  const Format f = Format::ieee(8, 23);
  checkGhdlRow({"ArcSin_8_23", factoryOf(Core::ArcSin), {f}, f, arcOptions(Core::ArcSin, false, 23)}, 59);
}

} // namespace nomora_arcsincos_test
