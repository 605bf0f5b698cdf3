// The sine and cosine of pi x: faithful to their Function through the
// harness (every encoding of (5,10), IEEE and FPLib, seeded values of
// (8,23) and (11,52) with the special classes), their Function against
// MPFR's sinpi and cospi, and the special rows bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "fp_test_kit.h"
#include "mqx_common/messages.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_sincospix.h"
#include "nomora/fp/hw_fp_sinpix.h"

namespace nomora_sincospix_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

CoreHarness::CoreFactory coreOf(bool sine) {
  if (sine) return [] { return new DMFloatSinPiX(); };
  return [] { return new DMFloatCosPiX(); };
}

// The measured bounds against the correctly rounded values, in steps of
// the format. The cosine multiplies the top wF + 1 bits of the normalised
// folded argument by the first t' = t + 2 bits of the table's value, which
// leaves up to about one unit before the rounding; the sine keeps only the
// top wF bits (a zero bit appended), which costs up to one more. Neither is
// faithful everywhere.
unsigned long piUlps(bool sine) { return sine ? 3 : 2; }

HarnessOptions boundOptions(bool sine) {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Ulps(piUlps(sine))};
  return o;
}

class SinCosPiXSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(SinCosPiXSweep, WithinTheBound) { checkSweep(GetParam()); }

Sweep piSweep(const std::string& name, bool sine, const Format& f, std::function<Vectors()> vectors) {
  return {name, coreOf(sine), {f}, {f}, boundOptions(sine), std::move(vectors)};
}

std::vector<Sweep> piSweeps() {
  std::vector<Sweep> rows;
  for (bool sine : {true, false}) {
    const std::string n = sine ? "SinPi" : "CosPi";
    for (bool fplib : {false, true})
      rows.push_back(piSweep(n + (fplib ? "_every_fplib_5_10" : "_every_5_10"), sine,
                             fplib ? Format::fplib(5, 10) : Format::ieee(5, 10), [fplib] {
                               const std::vector<Pattern> all = everyEncoding(5, 10);
                               return single(fplib ? recodeToFPLib(all, 5, 10) : all);
                             }));
    // Narrow exponents, where results next to the zeros of the function
    // lie below the smallest normal number (the datapaths compute at a
    // wider exponent and narrow the result): every encoding.
    for (const auto& [wE, wF] : {std::pair{4, 7}, std::pair{4, 8}})
      for (bool fplib : {false, true}) {
        const std::string tag = "_" + std::to_string(wE) + "_" + std::to_string(wF);
        rows.push_back(piSweep(n + (fplib ? "_every_fplib" : "_every") + tag, sine,
                               fplib ? Format::fplib(wE, wF) : Format::ieee(wE, wF), [fplib, wE = wE, wF = wF] {
                                 const std::vector<Pattern> all = everyEncoding(wE, wF);
                                 return single(fplib ? recodeToFPLib(all, wE, wF) : all);
                               }));
        // The cosine's results there are subnormal numbers where the model
        // asks for them (its operands' subnormal patterns still zeros).
        if (!sine && !fplib) {
          Sweep r = piSweep(n + "_every_subnormal_results" + tag, sine, Format::ieee(wE, wF),
                            [wE = wE, wF = wF] { return single(everyEncoding(wE, wF)); });
          r.options.subnormals = true;
          r.options.optionValues = {{&floatOption::subnormals, 1}};
          rows.push_back(std::move(r));
        }
      }
    for (int part = 0; part < 4; ++part)
      rows.push_back(piSweep(n + "_seeded_8_23_part" + std::to_string(part), sine, Format::ieee(8, 23),
                             [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 5810u + part); }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(piSweep(n + "_seeded_11_52_part" + std::to_string(part), sine, Format::ieee(11, 52),
                             [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 5820u + part); }));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SinCosPiXSweep, ::testing::ValuesIn(piSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });


// ---------------------------------------------------------------- Function

// Function of a pattern packed into the format (flushed below its normal
// numbers), and MPFR's sinpi or cospi rounded once into it.
struct PiModels {
  Pattern model, reference;
};

PiModels piModels(bool sine, const Pattern& x, int wE, int wF) {
  mpfr_t v;
  mpfr_init2(v, wF + 1);
  mqx::unpackFloat(v, x.get(), wE, wF, false, false);
  std::unique_ptr<DecomposeMathFunc> core(sine ? static_cast<DecomposeMathFunc*>(new DMFloatSinPiX())
                                               : static_cast<DecomposeMathFunc*>(new DMFloatCosPiX()));
  NumValue in(v);
  std::vector<NumValue> out;
  core->Function(out, {in}, {static_cast<unsigned>(wF + 1)}, {MPFR_RNDN}, false);
  mpfr_t reference;
  mpfr_init2(reference, wF + 1);
  if (sine)
    mpfr_sinpi(reference, v, MPFR_RNDN);
  else
    mpfr_cospi(reference, v, MPFR_RNDN);
  PiModels m{packFloatingPointToMPZ(out[0].fp, wE, wF, false, false),
             packFloatingPointToMPZ(reference, wE, wF, false, false)};
  NumValue::releaseMPFR(out[0].fp);
  mpfr_clears(v, reference, static_cast<mpfr_ptr>(nullptr));
  return m;
}

// Equal to MPFR's sinpi and cospi on every tested argument, but for the
// cosine at half-integers, where pi x at 2,000 bits leaves a tiny value
// that packs to a zero of either sign (MPFR gives +0).
TEST(SinCosPiXFunction, AsMPFRSinPiAndCosPi) {
  // From 12 exponent bits on a quarter and more of the normal numbers lie
  // below a double's range, where sin(pi x) is still pi x.
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}, {12, 23}, {16, 52}}) {
    Vectors vectors = wE == 5 ? single(everyEncoding(5, 10)) : seededVectors({Format::ieee(wE, wF)}, 5000, 5830);
    for (double v : {0.5, 1.5, -2.5, 3.0, -3.0, 1e6 + 0.5})
      vectors.push_back({roundRational(mpq_class(v), false, wE, wF, false)});
    std::size_t halves = 0;
    for (const std::vector<Pattern>& x : vectors) {
      if (isSubnormal(x[0], wE, wF)) continue;
      for (bool sine : {true, false}) {
        const PiModels m = piModels(sine, x[0], wE, wF);
        if (isNaN(m.reference, wE, wF)) {
          EXPECT_TRUE(isNaN(m.model, wE, wF));
          continue;
        }
        if (!sine && isZero(m.reference, wE, wF)) {
          ++halves;
          EXPECT_TRUE(isZero(m.model, wE, wF)) << bitsText(x[0], wE + wF + 1);
          continue;
        }
        ASSERT_EQ(bitsText(m.model, wE + wF + 1), bitsText(m.reference, wE + wF + 1))
            << (sine ? "sinpi " : "cospi ") << bitsText(x[0], wE + wF + 1);
      }
    }
    EXPECT_GT(halves, 0u);
  }
}

// ---------------------------------------------------------------- special rows

struct PiRow {
  std::string name;
  bool sine;
  Format in, out;
  Pattern x;
  // The expected bits; an IEEE NaN result is the positive NaN, an FPLib
  // one is its code.
  Pattern expected;
};

void PrintTo(const PiRow& r, std::ostream* os) { *os << r.name; }

class SinCosPiXRows : public ::testing::TestWithParam<PiRow> {};

TEST_P(SinCosPiXRows, DatapathBits) {
  const PiRow& r = GetParam();
  CoreHarness harness(coreOf(r.sine), {r.in}, {r.out}, boundOptions(r.sine));
  mqx::Evaluator& ev = harness.evaluator();
  ev.setInput(0, r.x.get());
  ev.evaluate();
  const Pattern got(ev.output(0));
  const int width = r.out.width();
  if (r.out.kind == Format::FPLIB) {
    // By the FPLib rule: the code; the sign under the codes of zero and
    // infinity; sign, exponent and fraction under the code of a number.
    const mpz_class g(got.get()), e(r.expected.get());
    const mpz_class gCode = g >> 32, eCode = e >> 32;
    EXPECT_EQ(gCode, eCode) << r.name;
    if (eCode == 1) {
      EXPECT_EQ(bitsText(got, width), bitsText(r.expected, width)) << r.name;
    } else if (eCode == 0 || eCode == 2) {
      EXPECT_EQ(mpz_tstbit(g.get_mpz_t(), 31), mpz_tstbit(e.get_mpz_t(), 31)) << r.name;
    }
  } else {
    EXPECT_EQ(bitsText(got, width), bitsText(r.expected, width)) << r.name;
  }
  const HarnessReport report = harness.run({{r.x}});
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::vector<PiRow> piRows() {
  const Format ieee = Format::ieee(8, 23), lib = Format::fplib(8, 23);
  auto F = [](float v) { return patternOf(v); };
  auto L = [](float v) { return recodeToFPLib(patternOf(v), 8, 23); };
  // An FPLib pattern of code, sign, exponent and fraction.
  auto code = [](unsigned long c, bool negative, unsigned long exponent, unsigned long fraction) {
    mpz_class bits = c;
    bits <<= 32;
    mpz_class rest(ieeePattern(8, 23, negative, exponent, fraction).get());
    bits += rest;
    Pattern p;
    mpz_set(p.get(), bits.get_mpz_t());
    return p;
  };
  const Pattern nan = canonicalNaN(8, 23);
  const float sub = std::numeric_limits<float>::denorm_min();
  return {
      // The sine: zeros and integers give the zero of x's sign, n + 1/2 gives
      // +-1 with the sign of x flipped for odd n, NaN for NaN and infinities.
      {"SinPi_p0", true, ieee, ieee, F(0.0f), F(0.0f)},
      {"SinPi_m0", true, ieee, ieee, F(-0.0f), F(-0.0f)},
      {"SinPi_3", true, ieee, ieee, F(3.0f), F(0.0f)},
      {"SinPi_m3", true, ieee, ieee, F(-3.0f), F(-0.0f)},
      {"SinPi_2p24", true, ieee, ieee, F(16777216.0f), F(0.0f)},
      {"SinPi_m2p30", true, ieee, ieee, F(-1073741824.0f), F(-0.0f)},
      {"SinPi_0p5", true, ieee, ieee, F(0.5f), F(1.0f)},
      {"SinPi_1p5", true, ieee, ieee, F(1.5f), F(-1.0f)},
      {"SinPi_m0p5", true, ieee, ieee, F(-0.5f), F(-1.0f)},
      {"SinPi_m1p5", true, ieee, ieee, F(-1.5f), F(1.0f)},
      {"SinPi_subnormal", true, ieee, ieee, F(sub), F(0.0f)},
      {"SinPi_msubnormal", true, ieee, ieee, F(-sub), F(-0.0f)},
      {"SinPi_nan", true, ieee, ieee, F(std::nanf("")), nan},
      {"SinPi_inf", true, ieee, ieee, F(HUGE_VALF), nan},
      {"SinPi_minf", true, ieee, ieee, F(-HUGE_VALF), nan},
      {"SinPi_mnan", true, ieee, ieee, F(-std::nanf("")), nan},
      // FPLib results: code 0 for zeros and integers, 1 with the bias for
      // +-1, 3 for NaN; from FPLib and from IEEE operands.
      {"SinPi_fplib_3", true, lib, lib, L(3.0f), code(0, false, 0, 0)},
      {"SinPi_fplib_m0", true, lib, lib, L(-0.0f), code(0, true, 0, 0)},
      {"SinPi_fplib_1p5", true, lib, lib, L(1.5f), code(1, true, 127, 0)},
      {"SinPi_ieee_to_fplib_m1p5", true, ieee, lib, F(-1.5f), code(1, false, 127, 0)},
      {"SinPi_fplib_nan", true, lib, lib, L(std::nanf("")), code(3, false, 0, 0)},
      {"SinPi_fplib_inf", true, lib, lib, L(HUGE_VALF), code(3, false, 0, 0)},
      // The cosine: +1 for zeros, tiny |x| and even integers, -1 for odd
      // ones, +0 for n + 1/2, NaN for NaN and the infinities.
      {"CosPi_p0", false, ieee, ieee, F(0.0f), F(1.0f)},
      {"CosPi_m0", false, ieee, ieee, F(-0.0f), F(1.0f)},
      {"CosPi_tiny", false, ieee, ieee, F(std::ldexp(1.0f, -14)), F(1.0f)},
      {"CosPi_2", false, ieee, ieee, F(2.0f), F(1.0f)},
      {"CosPi_3", false, ieee, ieee, F(3.0f), F(-1.0f)},
      {"CosPi_m3", false, ieee, ieee, F(-3.0f), F(-1.0f)},
      {"CosPi_2p24", false, ieee, ieee, F(16777216.0f), F(1.0f)},
      {"CosPi_0p5", false, ieee, ieee, F(0.5f), F(0.0f)},
      {"CosPi_1p5", false, ieee, ieee, F(1.5f), F(0.0f)},
      {"CosPi_m2p5", false, ieee, ieee, F(-2.5f), F(0.0f)},
      {"CosPi_subnormal", false, ieee, ieee, F(sub), F(1.0f)},
      {"CosPi_nan", false, ieee, ieee, F(std::nanf("")), nan},
      {"CosPi_minf", false, ieee, ieee, F(-HUGE_VALF), nan},
      {"CosPi_mnan", false, ieee, ieee, F(-std::nanf("")), nan},
      {"CosPi_fplib_0p5", false, lib, lib, L(0.5f), code(0, false, 0, 0)},
      {"CosPi_fplib_3", false, lib, lib, L(3.0f), code(1, true, 127, 0)},
      {"CosPi_fplib_0", false, lib, lib, L(0.0f), code(1, false, 127, 0)},
      {"CosPi_fplib_nan", false, lib, lib, L(std::nanf("")), code(3, false, 0, 0)},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, SinCosPiXRows, ::testing::ValuesIn(piRows()),
                         [](const ::testing::TestParamInfo<PiRow>& info) { return info.param.name; });

// At and next to |x| = 2^-Q and 2^(-Q-1) (Q = floor((wF + 2)/2): the tiny
// path of the sine, pi x rounded, and the cosine's 1 below 2^(1-Q)): within
// the bounds, the sign of the function.
TEST(SinCosPiXRowsSmall, SmallArgumentBoundaries) {
  for (const Format& f : {Format::ieee(5, 10), Format::ieee(8, 23), Format::ieee(11, 52)}) {
    const unsigned long bias = (1UL << (f.wE - 1)) - 1;
    const unsigned long q = static_cast<unsigned long>((f.wF + 2) / 2);
    const std::vector<Pattern> args = aroundPowersOfTwo(f.wE, f.wF, {bias - q, bias - q - 1});
    checkSignsWithinBound(coreOf(true), f, boundOptions(true), args, mpfr_sinpi, "sinpi " + formatName(f.wE, f.wF));
    checkSignsWithinBound(coreOf(false), f, boundOptions(false), args, mpfr_cospi, "cospi " + formatName(f.wE, f.wF));
  }
}

// cos(-x) = cos(x) bit for bit.
TEST(SinCosPiXSymmetry, CosineEven) {
  const Format f = Format::ieee(8, 23);
  CoreHarness harness(coreOf(false), {f}, {f}, boundOptions(false));
  mqx::Evaluator& ev = harness.evaluator();
  for (const std::vector<Pattern>& v : seededVectors({f}, 3000, 5840)) {
    const Fields in = fieldsOf(v[0], 8, 23);
    ev.setInput(0, v[0].get());
    ev.evaluate();
    const Pattern a(ev.output(0));
    ev.setInput(0, ieeePattern(8, 23, !in.negative, in.exponent, in.fraction).get());
    ev.evaluate();
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(a, 32)) << bitsText(v[0], 32);
  }
}

// ---------------------------------------------------------------- wrappers

TEST(SinCosPiXWrappers, NamesOptionsAndWidths) {
  struct Case {
    bool sine;
    Format in, out;
    std::vector<int> keys;
    int width;
  };
  const Format ieee = Format::ieee(8, 23), lib = Format::fplib(8, 23);
  const std::vector<Case> cases{{true, ieee, ieee, {}, 32},   {true, ieee, lib, {8}, 34}, {true, lib, lib, {8}, 34},
                                {true, lib, ieee, {}, 32},    {false, ieee, ieee, {}, 32}, {false, lib, lib, {}, 34}};
  for (const Case& c : cases) {
    auto keys = std::make_shared<std::vector<int>>();
    CoreHarness::CoreFactory core;
    if (c.sine)
      core = [keys] { return new KeySpy<DMFloatSinPiX>(keys); };
    else
      core = [keys] { return new KeySpy<DMFloatCosPiX>(keys); };
    CoreHarness harness(core, {c.in}, {c.out}, boundOptions(c.sine));
    EXPECT_EQ(*keys, c.keys);
    const std::string stem = c.sine ? "sinpixR_uid" : "cospixR_uid";
    int found = 0;
    for (const auto& [name, width] : bitSelects(harness.model()))
      if (idAfter(name, stem) >= 0) {
        ++found;
        EXPECT_EQ(width, c.width) << name;
      }
    EXPECT_EQ(found, 1) << stem;
    // The datapath agrees with Function in this layout.
    const HarnessReport report = harness.run(seededVectors({c.in}, 500, 5850));
    EXPECT_TRUE(report.passed()) << report.describe();
  }
}

class SinCosPiXRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A fixed-point operand, and a cosine whose ports differ in layout (its
// result follows the operand), end the process with the core's message.
TEST_F(SinCosPiXRefusals, FormatsAndLayouts) {
  const Format ieee = Format::ieee(8, 23), lib = Format::fplib(8, 23);
  EXPECT_EXIT({ CoreHarness h(coreOf(true), {Format::fixed(32, 0, false)}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatSinPiX: supported input formats are IEEE and FPLib");
  EXPECT_EXIT({ CoreHarness h(coreOf(false), {Format::fixed(32, 0, false)}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatCosPiX: input format unsupported");
  EXPECT_EXIT({ CoreHarness h(coreOf(false), {ieee}, {lib}); }, ::testing::ExitedWithCode(100),
              "DMFloatCosPiX: the input and output ports must both be IEEE or both FPLib");
  EXPECT_EXIT({ CoreHarness h(coreOf(false), {lib}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatCosPiX: the input and output ports must both be IEEE or both FPLib");
}

TEST(SinCosPiXFormats, RefusedWithTheKeyedError) {
  EXPECT_EQ(nomora::piXCondition(5, 10), "");
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{4, 23}, {11, 53}, {4, 10}})
    for (bool sine : {true, false}) {
      EXPECT_NE(nomora::piXCondition(static_cast<unsigned>(wE), static_cast<unsigned>(wF)), "");
      const Format f = Format::ieee(wE, wF);
      try {
        CoreHarness harness(coreOf(sine), {f}, {f});
        ADD_FAILURE() << wE << "," << wF << " was made";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      }
    }
}

TEST(SinCosPiXGhdl, SineWithAnFPLibOutput) {
  checkGhdlRow({"SinPi_8_23_fplib", coreOf(true), {Format::ieee(8, 23)}, Format::fplib(8, 23), boundOptions(true)}, 64);
}


// ---------------------------------------------------------------- the joint core

// The half-integers up to 2^52 (their cosine exactly 0), both signs, for
// the joint core at double precision.
Vectors halfIntegers() {
  Vectors out;
  for (double x : {0.5, 1.5, 2.5, 1000.5, 123456.5, 1e15 + 0.5, 2251799813685247.5})
    for (double s : {1.0, -1.0}) out.push_back({patternOf(s * x)});
  return out;
}

struct JointSweep {
  std::string name;
  int wE, wF;
  std::function<Vectors()> vectors;
};

void PrintTo(const JointSweep& s, std::ostream* os) { *os << s.name; }

class SinCosPiXJoint : public ::testing::TestWithParam<JointSweep> {};

// Within the bounds of its sub-units against its own Function, and bit for
// bit equal to a sine of pi x unit and a cosine of pi x unit.
TEST_P(SinCosPiXJoint, EqualsTheSeparateUnits) {
  const JointSweep& s = GetParam();
  const Format f = Format::ieee(s.wE, s.wF);
  HarnessOptions options = boundOptions(true);
  options.comparisons.push_back(Comparison::Ulps(piUlps(false)));
  CoreHarness joint([] { return new DMFloatSinCosPiX(); }, {f}, {f, f}, options);
  const Vectors vectors = s.vectors();
  const HarnessReport report = joint.run(vectors);
  EXPECT_TRUE(report.passed()) << s.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  CoreHarness sine(coreOf(true), {f}, {f}, boundOptions(true));
  CoreHarness cosine(coreOf(false), {f}, {f}, boundOptions(false));
  for (const std::vector<Pattern>& v : vectors) {
    for (CoreHarness* h : {&joint, &sine, &cosine}) {
      h->evaluator().setInput(0, v[0].get());
      h->evaluator().evaluate();
    }
    ASSERT_EQ(mpz_cmp(joint.evaluator().output(0), sine.evaluator().output(0)), 0) << bitsText(v[0], f.width());
    ASSERT_EQ(mpz_cmp(joint.evaluator().output(1), cosine.evaluator().output(0)), 0) << bitsText(v[0], f.width());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SinCosPiXJoint,
    ::testing::Values(JointSweep{"every_5_10", 5, 10, [] { return single(everyEncoding(5, 10)); }},
                      JointSweep{"seeded_8_23", 8, 23, [] { return seededVectors({Format::ieee(8, 23)}, 20000, 5860); }},
                      JointSweep{"seeded_11_52", 11, 52,
                                 [] {
                                   Vectors v = seededVectors({Format::ieee(11, 52)}, 10000, 5870);
                                   const Vectors halves = halfIntegers();
                                   v.insert(v.end(), halves.begin(), halves.end());
                                   return v;
                                 }}),
    [](const ::testing::TestParamInfo<JointSweep>& info) { return info.param.name; });

// The sub-units are named after the operand's base name, the results'
// bit selects from their own patterns; the model's sine of an integer is
// a signed zero, its cosine of an infinity NaN.
TEST(SinCosPiXJointWrapper, SubUnitsAndNames) {
  const Format f = Format::ieee(8, 23);
  CoreHarness harness([] { return new DMFloatSinCosPiX(); }, {f}, {f, f}, boundOptions(true));
  int sines = 0, cosines = 0;
  for (CFuncUnit* unit : harness.model().GetFuncUnits()) {
    if (unit->GetName().find("_sinPiXVal") != std::string::npos) ++sines;
    if (unit->GetName().find("_cosPiXVal") != std::string::npos) ++cosines;
  }
  EXPECT_GE(sines, 1);
  EXPECT_GE(cosines, 1);
  int sinId = -1, cosId = -1;
  for (const auto& [name, width] : bitSelects(harness.model())) {
    if (name.rfind("dut_sinpixR_uid", 0) == 0) sinId = idAfter(name, "sinpixR_uid");
    if (name.rfind("dut_cospixR_uid", 0) == 0) cosId = idAfter(name, "cospixR_uid");
  }
  EXPECT_GE(sinId, 0);
  EXPECT_GT(cosId, sinId);

  // At half-integers the cosine is exactly +0, in the joint model (it was
  // the trace of pi x at 1,000 bits, about 2^-1000, which a double holds)
  // as in the cosine's model and the datapath.
  {
    const Format d = Format::ieee(11, 52);
    CoreHarness doubles([] { return new DMFloatSinCosPiX(); }, {d}, {d, d}, boundOptions(true));
    for (const std::vector<Pattern>& v : halfIntegers()) {
      const std::string x = bitsText(v[0], 64);
      doubles.evaluator().setInput(0, v[0].get());
      doubles.evaluator().evaluate();
      EXPECT_EQ(mpz_sgn(doubles.evaluator().output(1)), 0) << x;
      NumValue in(NumValue::allocateMPFR(53));
      mqx::unpackFloat(in.fp, v[0].get(), 11, 52, false, false);
      for (int form = 0; form < 2; ++form) {
        std::vector<NumValue> out;
        if (form == 0) {
          DMFloatSinCosPiX model(11, 52);
          model.Function(out, {in}, {53}, {MPFR_RNDN}, false);
        } else {
          DMFloatCosPiX model(11, 52);
          model.Function(out, {in}, {53}, {MPFR_RNDN}, false);
        }
        const mpfr_srcptr cosine = out.back().fp;
        EXPECT_TRUE(mpfr_zero_p(cosine) && !mpfr_signbit(cosine)) << x << (form == 0 ? " joint" : " cosine");
        for (NumValue& value : out) NumValue::releaseMPFR(value.fp);
      }
      NumValue::releaseMPFR(in.fp);
    }
  }
  DMFloatSinCosPiX core;
  for (double x : {-3.0, HUGE_VAL}) {
    NumValue in(NumValue::allocateMPFR(53));
    mpfr_set_d(in.fp, x, MPFR_RNDN);
    std::vector<NumValue> out;
    core.Function(out, {in}, {24, 53}, {MPFR_RNDN}, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(mpfr_get_prec(out[1].fp), 24);
    if (std::isinf(x)) {
      EXPECT_TRUE(mpfr_nan_p(out[0].fp));
      EXPECT_TRUE(mpfr_nan_p(out[1].fp));
    } else {
      EXPECT_TRUE(mpfr_zero_p(out[0].fp) && mpfr_signbit(out[0].fp));
      EXPECT_EQ(mpfr_cmp_si(out[1].fp, -1), 0);
    }
    for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
    NumValue::releaseMPFR(in.fp);
  }
}

TEST_F(SinCosPiXRefusals, JointTakesIEEEPortsOnly) {
  const Format ieee = Format::ieee(8, 23), lib = Format::fplib(8, 23);
  const std::string message = "DMFloatSinCosPiX: the ports must be IEEE, as those of its sine and cosine units";
  EXPECT_EXIT({ CoreHarness h([] { return new DMFloatSinCosPiX(); }, {lib}, {ieee, ieee}); },
              ::testing::ExitedWithCode(100), message);
  EXPECT_EXIT({ CoreHarness h([] { return new DMFloatSinCosPiX(); }, {ieee}, {lib, ieee}); },
              ::testing::ExitedWithCode(100), message);
}

} // namespace nomora_sincospix_test
