// The sine, cosine and joint sine-cosine cores of x (general architecture):
// their Function against MPFR and their own rules, their datapaths faithful
// to Function through the harness (every encoding of (5,10) and of narrow
// formats, seeded values of (8,23), (11,52) and a format of each table
// class with the special classes, the floats nearest to multiples of pi/2
// and arguments next to multiples of 2 pi, at (10,19) too, the format whose
// floats come nearest to them), the margin the reduction's guard bits are
// made for, the special rows bit for bit, the wrappers' refusals, options
// and names, and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "fp_test_kit.h"
#include "nearest_multiples.h"
#include "trig_test_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinx.h"

namespace nomora_sincosx_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

enum class Kind { Sin, Cos, SinCos };

// The general architecture is faithful: every result one of the two
// values of the format around the exact sine or cosine (Function rounded
// down and up).
const char* kindName(Kind k) { return k == Kind::Sin ? "Sin" : k == Kind::Cos ? "Cos" : "SinCos"; }

CoreHarness::CoreFactory coreOf(Kind k, bool subnormals) {
  switch (k) {
  case Kind::Sin:
    return [] { return new DMFloatSinX(); };
  case Kind::Cos:
    return [] { return new DMFloatCosX(); };
  default:
    return [subnormals] { return new DMFloatSinCosX(8, 23, subnormals ? SUBNORM_ON : SUBNORM_OFF); };
  }
}

// Faithful outputs; with subnormals the model option is set and subnormal
// operands are values.
HarnessOptions faithful(Kind k, bool subnormals) {
  HarnessOptions o;
  o.subnormals = subnormals;
  o.subnormalOperands = subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  if (subnormals) o.optionValues = {{&floatOption::subnormals, 1}};
  o.comparisons = {Comparison::Faithful()};
  if (k == Kind::SinCos) o.comparisons.push_back(Comparison::Faithful());
  return o;
}

std::vector<Format> outputsOf(Kind k, const Format& f) { return k == Kind::SinCos ? std::vector<Format>{f, f} : std::vector<Format>{f}; }

class SinCosXSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(SinCosXSweep, WithinTheBound) { checkSweep(GetParam()); }

// A sweep of a core of the kind at (wE, wF).
Sweep trigSweep(const std::string& name, Kind k, int wE, int wF, bool subnormals, std::function<Vectors()> vectors) {
  const Format f = Format::ieee(wE, wF);
  return {name, coreOf(k, subnormals), {f}, outputsOf(k, f), faithful(k, subnormals), std::move(vectors)};
}

// Every encoding, those whose sine or cosine lies below the normal numbers
// at narrow exponent widths included.
std::vector<Pattern> sweepEncodings(int wE, int wF) { return everyEncoding(wE, wF); }

// At (5,10) the sine next to a multiple of pi can lie below the normal
// numbers: the joint core's sine of x = 710 (0x618C, 6.0e-5 past 226 pi)
// is +0 and its cosine 1 (the sine's exponent wrapped and gave 0x0A49,
// 1.9e-4). Every encoding whose sine lies below the normal numbers gives a
// sine of zero with the sign of the exact sine, both results within the
// bound.
TEST(SinCosXNarrow, JointSineBelowTheNormalNumbers) {
  const Format f = Format::ieee(5, 10);
  CoreHarness harness(coreOf(Kind::SinCos, false), {f}, {f, f}, faithful(Kind::SinCos, false));
  mqx::Evaluator& ev = harness.evaluator();
  const Pattern x710(static_cast<simulation::SINT>(0x618C));
  ev.setInput(0, x710.get());
  ev.evaluate();
  EXPECT_EQ(bitsText(Pattern(ev.output(0)), 16), bitsText(Pattern(static_cast<simulation::SINT>(0x0000)), 16));
  EXPECT_EQ(bitsText(Pattern(ev.output(1)), 16), bitsText(Pattern(static_cast<simulation::SINT>(0x3C00)), 16));
  Vectors vectors;
  for (const BelowNormal& b : sineBelowTheNormalNumbers(5, 10)) {
    vectors.push_back({b.x});
    ev.setInput(0, b.x.get());
    ev.evaluate();
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 16), bitsText(ieeePattern(5, 10, b.sineNegative, 0, 0), 16))
        << bitsText(b.x, 16);
  }
  EXPECT_FALSE(vectors.empty());
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::vector<Sweep> sweeps() {
  std::vector<Sweep> rows;
  for (Kind k : {Kind::Sin, Kind::Cos, Kind::SinCos}) {
    for (bool sub : {false, true})
      rows.push_back(trigSweep(std::string(kindName(k)) + "_every_5_10" + (sub ? "_subnormals" : ""), k, 5, 10, sub,
                               [] { return single(sweepEncodings(5, 10)); }));
    // Narrow formats, where the computed path of a small x (its own sine)
    // shows an exponent at or below 0.
    for (auto [wE, wF] : {std::pair{4, 3}, std::pair{5, 3}, std::pair{4, 7}})
      rows.push_back(trigSweep(std::string(kindName(k)) + "_every_" + std::to_string(wE) + "_" + std::to_string(wF),
                               k, wE, wF, false, [wE = wE, wF = wF] { return single(sweepEncodings(wE, wF)); }));
    for (int part = 0; part < 4; ++part)
      rows.push_back(trigSweep(std::string(kindName(k)) + "_seeded_8_23_part" + std::to_string(part), k, 8, 23, false,
                               [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 5700u + part); }));
    for (int part = 0; part < 2; ++part)
      rows.push_back(trigSweep(std::string(kindName(k)) + "_seeded_11_52_part" + std::to_string(part), k, 11, 52, false,
                               [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 5800u + part); }));
  }
  // The table classes of 26, 35 and 44 fraction bits (their own records and
  // degrees) and a format of the 17 class, the joint core.
  for (auto [wE, wF] : {std::pair{6, 17}, std::pair{9, 26}, std::pair{10, 35}, std::pair{11, 44}})
    rows.push_back(trigSweep("SinCos_seeded_" + std::to_string(wE) + "_" + std::to_string(wF), Kind::SinCos, wE, wF,
                             false, [wE = wE, wF = wF] {
                               return seededVectors({Format::ieee(wE, wF)}, 4000, 5810u + static_cast<unsigned>(wF));
                             }));
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SinCosXSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });


// ---------------------------------------------------------------- arguments at the edges of the paths

// The float of (wE, wF) nearest to v (an MPFR value), as a pattern.
Pattern nearest(mpfr_srcptr v, int wE, int wF) {
  mpfr_t r;
  mpfr_init2(r, wF + 1);
  mpfr_set(r, v, MPFR_RNDN);
  Pattern p = packFloatingPointToMPZ(r, wE, wF, false, false);
  mpfr_clear(r);
  return p;
}

// The neighbours of a positive pattern: one step below and above, both signs.
void withNeighbours(std::vector<Pattern>& out, const Pattern& p, int wE, int wF) {
  for (long d : {-1L, 0L, 1L}) {
    mpz_class q(p.get());
    q += d;
    Pattern n;
    mpz_set(n.get(), q.get_mpz_t());
    if (isNaN(n, wE, wF) || isInf(n, wE, wF)) continue;
    out.push_back(n);
    mpz_class negative = q + (mpz_class(1) << (wE + wF));
    Pattern m;
    mpz_set(m.get(), negative.get_mpz_t());
    out.push_back(m);
  }
}

// In every binade from 1 up, the floats nearest to a multiple of pi/2: the
// multiples k pi/2 = M 2^(e - wF) with k among the denominators of the
// continued fraction of 2^(wF - e) pi / 2 (and their small multiples),
// keeping per binade the k whose k c is closest to an integer.
std::vector<Pattern> nearestToMultiplesOfHalfPi(int wE, int wF) {
  const auto halfPi = [](mpfr_ptr c) {
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_div_2ui(c, c, 1, MPFR_RNDN);
  };
  std::vector<Pattern> out;
  mpfr_t x;
  mpfr_init2(x, 4000);
  for (const mpz_class& k : ostrel_test::nearestMultiples(halfPi, wE, wF)) {
    halfPi(x);
    mpfr_mul_z(x, x, k.get_mpz_t(), MPFR_RNDN);
    out.push_back(nearest(x, wE, wF));
  }
  mpfr_clear(x);
  return out;
}

// |x| at the bound 2^(1 - q) of the own-sine path (q = Q + 3, Q =
// ceil((wF + 1) / 2)) and at the former bound 2^(1 - Q), each with its
// neighbours; just above multiples of 2 pi, with r at the bound
// 2^-(q + 3) of the small-r path, above it and at the former bounds
// 2^(-1 - Q) and 2^(-2 - Q); the largest finite values; and the floats
// nearest to multiples of pi/2.
std::vector<Pattern> edgeArguments(int wE, int wF) {
  std::vector<Pattern> out;
  const long bias = (1L << (wE - 1)) - 1;
  const long bigQ = (wF + 2) / 2, q = bigQ + 3;
  for (long bound : {q, bigQ})
    withNeighbours(out, ieeePattern(wE, wF, false, static_cast<unsigned long>(bias + 1 - bound), 0), wE, wF);
  mpfr_t v, twoPi;
  mpfr_inits2(600, v, twoPi, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(twoPi, MPFR_RNDN);
  mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDN);
  for (long k : {1L, 2L, 3L, 10L, 1000L, 123457L})
    for (long bound : {-3 - q, -2 - q, -1 - bigQ, -2 - bigQ}) {
      // (k + 2^bound) 2 pi
      mpfr_set_ui(v, 1, MPFR_RNDN);
      mpfr_div_2si(v, v, -bound, MPFR_RNDN);
      mpfr_add_ui(v, v, static_cast<unsigned long>(k), MPFR_RNDN);
      mpfr_mul(v, v, twoPi, MPFR_RNDN);
      if (mpfr_get_exp(v) - 1 > bias) continue;
      withNeighbours(out, nearest(v, wE, wF), wE, wF);
    }
  mpfr_clears(v, twoPi, static_cast<mpfr_ptr>(nullptr));
  const mpz_class ones = (mpz_class(1) << wF) - 1;
  withNeighbours(out, ieeePattern(wE, wF, false, (1ul << wE) - 2, ones - 1), wE, wF);
  for (const Pattern& p : nearestToMultiplesOfHalfPi(wE, wF)) withNeighbours(out, p, wE, wF);
  return out;
}

TEST(SinCosXEdges, NearestToMultiplesOfHalfPiAreFound) {
  // The search finds the well-known nearest neighbours: 1.5707964 (pi/2)
  // and, in the binade [2^2, 2^3), 4.712389 (3 pi/2) or 6.2831855 (2 pi).
  const std::vector<Pattern> found = nearestToMultiplesOfHalfPi(8, 23);
  ASSERT_GE(found.size(), 128u);
  EXPECT_EQ(floatOf(found[0]), 1.5707964f);
  mpfr_t x, r;
  mpfr_inits2(200, x, r, static_cast<mpfr_ptr>(nullptr));
  for (const Pattern& p : found) {
    // Each lies within 2^-22 of its binade's scale of a multiple of pi/2.
    mpfr_set_flt(x, floatOf(p), MPFR_RNDN);
    mpfr_const_pi(r, MPFR_RNDN);
    mpfr_div_2ui(r, r, 1, MPFR_RNDN);
    mpfr_fmod(r, x, r, MPFR_RNDN);
    mpfr_div(r, r, x, MPFR_RNDN);
    EXPECT_LT(mpfr_get_d(r, MPFR_RNDN), 1.0) << floatOf(p);
  }
  mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------- the reduction's margin

// 2/pi 2^bits, cut: the bits of 2^(e - wF) 2/pi from binade e up to
// bits - 300 are windows of it.
mpz_class twoOverPi(long bits) {
  mpfr_t c;
  mpfr_init2(c, bits + 64);
  mpfr_const_pi(c, MPFR_RNDN);
  mpfr_ui_div(c, 2, c, MPFR_RNDN);
  mpfr_mul_2si(c, c, bits, MPFR_RNDN);
  mpz_class out;
  mpfr_get_z(out.get_mpz_t(), c, MPFR_RNDD);
  mpfr_clear(c);
  return out;
}

// Whether some float M 2^(e - wF) (M in [2^wF, 2^(wF + 1))) lies within
// 2^-j quarter turns of a multiple of pi/2: ||M 2^(e - wF) 2/pi|| < 2^-j,
// on the 224-bit window of frac(2^(e - wF) 2/pi) (its cut moves M times it
// by less than 2^(53 - 224)).
bool floatWithin(const mpz_class& bits, long precision, long e, int wF, int j) {
  constexpr int window = 224;
  const mpz_class n = mpz_class(1) << window;
  const mpz_class a = (bits >> static_cast<mp_bitcnt_t>(precision - window - e + wF)) & (n - 1);
  const mpz_class from = mpz_class(1) << wF;
  return ostrel_test::someMultipleWithin(a, n, from, from, n >> j);
}

// Every float of every format the cores of x serve lies at least
// 2^-(wF + wE + 9) quarter turns from a nonzero multiple of pi/2, which the
// reduction's wE + 9 guard bits are made for (trigonometricReduction): for
// each binade e >= 0 with the narrowest served exponent width that holds
// it (wider ones allow more), no significand comes nearer. Exponent widths
// up to 11 here, up to 16 with OSTREL_TRIG_MARGINS_FULL
// (scripts/trig_margins.sh). At (10,19) the nearest float lies within a
// factor of 2 of the bound: it cannot be raised by a bit.
TEST(SinCosXReduction, NoFloatNearerToAMultipleOfHalfPiThanTheGuardBitsHold) {
  const int widest = std::getenv("OSTREL_TRIG_MARGINS_FULL") ? 16 : 11;
  const long precision = (1L << (widest - 1)) + 600;
  const mpz_class bits = twoOverPi(precision);
  long checked = 0;
  for (int wF = 1; wF <= 52; ++wF) {
    for (long e = 0, wE = 2; wE <= widest; ++wE) {
      if (!nomora::sinCosXCondition(static_cast<unsigned>(wE), static_cast<unsigned>(wF)).empty()) continue;
      ASSERT_EQ(nomora::trigonometricReduction(static_cast<unsigned>(wE), static_cast<unsigned>(wF)).guard, wE + 9);
      for (const long bias = (1L << (wE - 1)) - 1; e <= bias; ++e, ++checked)
        EXPECT_FALSE(floatWithin(bits, precision, e, wF, static_cast<int>(wF + wE + 9)))
            << "(" << wE << "," << wF << ") binade " << e;
    }
  }
  EXPECT_GT(checked, 40000);
  // The check finds what lies within its bound: at (10,19) a float within
  // 2^-37 quarter turns.
  bool within37 = false;
  for (long e = 0; e <= 511 && !within37; ++e) within37 = floatWithin(bits, precision, e, 19, 37);
  EXPECT_TRUE(within37);
  // And the double nearest to a multiple of pi/2: 6381956970095103 2^797,
  // 2^-61.5 quarter turns away.
  EXPECT_TRUE(floatWithin(bits, precision, 52 + 797, 52, 61));
  EXPECT_FALSE(floatWithin(bits, precision, 52 + 797, 52, 62));
}

struct EdgeRow {
  std::string name;
  Kind kind;
  int wE, wF;
};

void PrintTo(const EdgeRow& r, std::ostream* os) { *os << r.name; }

class SinCosXEdgeSweep : public ::testing::TestWithParam<EdgeRow> {};

// The edge arguments of the paths, the floats nearest to multiples of pi/2
// among them, faithful.
TEST_P(SinCosXEdgeSweep, Faithful) {
  const EdgeRow& r = GetParam();
  const Format f = Format::ieee(r.wE, r.wF);
  CoreHarness harness(coreOf(r.kind, false), {f}, outputsOf(r.kind, f), faithful(r.kind, false));
  const std::vector<Pattern> edges = edgeArguments(r.wE, r.wF);
  const HarnessReport report = harness.run(single(edges));
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
  EXPECT_EQ(report.checked, edges.size());
}

INSTANTIATE_TEST_SUITE_P(Edges, SinCosXEdgeSweep,
                         // (10,19) has the float nearest to a multiple of
                         // pi/2 of all formats, relative to its format:
                         // 2^-37 quarter turns (SinCosXReduction).
                         ::testing::Values(EdgeRow{"Sin_8_23", Kind::Sin, 8, 23},
                                           EdgeRow{"Cos_8_23", Kind::Cos, 8, 23},
                                           EdgeRow{"SinCos_8_23", Kind::SinCos, 8, 23},
                                           EdgeRow{"Sin_11_52", Kind::Sin, 11, 52},
                                           EdgeRow{"Cos_11_52", Kind::Cos, 11, 52},
                                           EdgeRow{"SinCos_11_52", Kind::SinCos, 11, 52},
                                           EdgeRow{"SinCos_10_19", Kind::SinCos, 10, 19},
                                           EdgeRow{"SinCos_5_10", Kind::SinCos, 5, 10},
                                           EdgeRow{"SinCos_9_26", Kind::SinCos, 9, 26},
                                           EdgeRow{"SinCos_10_35", Kind::SinCos, 10, 35},
                                           EdgeRow{"SinCos_11_44", Kind::SinCos, 11, 44}),
                         [](const ::testing::TestParamInfo<EdgeRow>& info) { return info.param.name; });


// ---------------------------------------------------------------- Function

// Calls Function on one double at the given precisions.
std::vector<NumValue> callFunction(DecomposeMathFunc& core, double x, std::vector<unsigned> precisions, int flag = 0) {
  NumValue in(NumValue::allocateMPFR(53));
  mpfr_set_d(in.fp, x, MPFR_RNDN);
  in.flag = flag;
  std::vector<NumValue> out;
  core.Function(out, {in}, std::move(precisions), {MPFR_RNDN}, false);
  NumValue::releaseMPFR(in.fp);
  return out;
}

void release(std::vector<NumValue>& values) {
  for (NumValue& v : values) NumValue::releaseMPFR(v.fp);
}

TEST(SinCosXFunction, MarksZerosNaNsAndTheFormsWithoutReductionOutsideTwoPi) {
  DMFloatSinX sine;
  DMFloatCosX cosine;
  DMFloatSinX sineNoRR(8, 23, true);
  DMFloatCosX cosineNoRR(8, 23, true);
  // A marked operand gives +0, marked.
  for (DecomposeMathFunc* core : std::vector<DecomposeMathFunc*>{&sine, &cosine}) {
    std::vector<NumValue> out = callFunction(*core, 1.5, {24}, 1);
    EXPECT_TRUE(mpfr_zero_p(out[0].fp) && !mpfr_signbit(out[0].fp));
    EXPECT_EQ(out[0].flag, 1);
    release(out);
  }
  // The sine: NaN for NaN and the infinities, the zeros themselves, else
  // MPFR's sine.
  for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::vector<NumValue> out = callFunction(sine, x, {24});
    EXPECT_TRUE(mpfr_nan_p(out[0].fp)) << x;
    release(out);
  }
  for (double x : {0.0, -0.0}) {
    std::vector<NumValue> out = callFunction(sine, x, {24});
    EXPECT_TRUE(mpfr_zero_p(out[0].fp));
    EXPECT_EQ(mpfr_signbit(out[0].fp) != 0, std::signbit(x));
    release(out);
  }
  {
    std::vector<NumValue> out = callFunction(sine, 1.5, {24});
    EXPECT_EQ(mpfr_get_flt(out[0].fp, MPFR_RNDN), 0.997495f);
    EXPECT_EQ(out[0].flag, 0);
    release(out);
  }
  // Built without range reduction both mark |x| > 2 pi (the sine's hard
  // datapath gives garbage from 8 up, and its bench failed there).
  for (const auto& [x, marked] : std::vector<std::pair<double, int>>{{7.0, 1}, {-7.0, 1}, {6.0, 0}, {-6.28, 0}}) {
    std::vector<NumValue> out = callFunction(cosineNoRR, x, {24});
    EXPECT_EQ(out[0].flag, marked) << x;
    EXPECT_NEAR(mpfr_get_d(out[0].fp, MPFR_RNDN), std::cos(x), 1e-7) << x;
    release(out);
    out = callFunction(sineNoRR, x, {24});
    EXPECT_EQ(out[0].flag, marked) << x;
    EXPECT_NEAR(mpfr_get_d(out[0].fp, MPFR_RNDN), std::sin(x), 1e-7) << x;
    release(out);
    for (DecomposeMathFunc* core : std::vector<DecomposeMathFunc*>{&sine, &cosine}) {
      std::vector<NumValue> plain = callFunction(*core, x, {24});
      EXPECT_EQ(plain[0].flag, 0) << x;
      release(plain);
    }
  }
  // Only single precision has that datapath: at any other format the forms
  // without reduction reduce, and every result is a value (their benches
  // accepted any value beyond 2 pi).
  {
    DMFloatSinX sineHalf(5, 10, true);
    DMFloatCosX cosineHalf(5, 10, true);
    for (DecomposeMathFunc* core : std::vector<DecomposeMathFunc*>{&sineHalf, &cosineHalf}) {
      std::vector<NumValue> out = callFunction(*core, 7.0, {11});
      EXPECT_EQ(out[0].flag, 0);
      release(out);
    }
  }
  {
    std::vector<NumValue> out = callFunction(cosine, 0.0, {24});
    EXPECT_EQ(mpfr_cmp_ui(out[0].fp, 1), 0);
    release(out);
  }
}

// The joint model rounds the sine at the first precision and the cosine at
// the second.
TEST(SinCosXFunction, JointRoundsEachAtItsPrecision) {
  DMFloatSinCosX core;
  std::vector<NumValue> out = callFunction(core, 2.0, {24, 53});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(mpfr_get_prec(out[0].fp), 24);
  EXPECT_EQ(mpfr_get_prec(out[1].fp), 53);
  EXPECT_EQ(mpfr_get_flt(out[0].fp, MPFR_RNDN), 0.9092974f);
  EXPECT_EQ(mpfr_get_d(out[1].fp, MPFR_RNDN), std::cos(2.0));
  release(out);
}

// ---------------------------------------------------------------- special rows

struct SpecialTrigRow {
  std::string name;
  Kind kind;
  bool subnormals;
  std::uint32_t x;
  // The sine's and the cosine's bits (one of them unused for the single
  // cores).
  std::uint32_t sin, cos;
};

void PrintTo(const SpecialTrigRow& r, std::ostream* os) { *os << r.name; }

class SinCosXSpecialRows : public ::testing::TestWithParam<SpecialTrigRow> {};

TEST_P(SinCosXSpecialRows, DatapathBits) {
  const SpecialTrigRow& r = GetParam();
  const Format f = Format::ieee(8, 23);
  CoreHarness harness(coreOf(r.kind, r.subnormals), {f}, outputsOf(r.kind, f), faithful(r.kind, r.subnormals));
  mqx::Evaluator& ev = harness.evaluator();
  const Pattern x = Pattern(static_cast<simulation::SINT>(r.x));
  ev.setInput(0, x.get());
  ev.evaluate();
  if (r.kind != Kind::Cos) {
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(Pattern(static_cast<simulation::SINT>(r.sin)), 32));
  }
  if (r.kind != Kind::Sin) {
    EXPECT_EQ(bitsText(Pattern(ev.output(r.kind == Kind::Cos ? 0 : 1)), 32),
              bitsText(Pattern(static_cast<simulation::SINT>(r.cos)), 32));
  }
  const HarnessReport report = harness.run({{x}});
  EXPECT_TRUE(report.passed()) << report.describe();
}

std::vector<SpecialTrigRow> specialTrigRows() {
  const std::uint32_t nan = 0x7F800001u, one = 0x3F800000u;
  std::vector<SpecialTrigRow> rows;
  for (Kind k : {Kind::Sin, Kind::Cos, Kind::SinCos}) {
    const std::string n = kindName(k);
    rows.push_back({n + "_p0", k, false, 0x00000000u, 0x00000000u, one});
    rows.push_back({n + "_m0", k, false, 0x80000000u, 0x80000000u, one});
    rows.push_back({n + "_subnormal_on", k, true, 0x00000005u, 0x00000005u, one});
    rows.push_back({n + "_msubnormal_on", k, true, 0x80000005u, 0x80000005u, one});
    rows.push_back({n + "_subnormal_off", k, false, 0x00000005u, 0x00000000u, one});
    rows.push_back({n + "_msubnormal_off", k, false, 0x80000005u, 0x80000000u, one});
    // Infinities and NaN: the positive NaN with fraction 1, whatever the
    // sign of x.
    rows.push_back({n + "_pinf", k, false, 0x7F800000u, nan, nan});
    rows.push_back({n + "_minf", k, false, 0xFF800000u, nan, nan});
    rows.push_back({n + "_mnan", k, false, 0xFFC00000u, nan, nan});
    rows.push_back({n + "_pnan", k, false, 0x7FC00001u, nan, nan});
    // |x| < 2^-14 (2^(1 - q), q = 12 + 3): the sine is x, the cosine 1.
    rows.push_back({n + "_small", k, false, 0x387FFFFFu, 0x387FFFFFu, one});
    rows.push_back({n + "_msmall", k, false, 0xB87FFFFFu, 0xB87FFFFFu, one});
    // 2^-14 goes through the reduction and the table: sin = 2^-14 (1 -
    // 2^-29 / 6) and cos = 1 - 2^-29 lie far nearer to 2^-14 and 1 than to
    // the midpoints, so that a faithful result within a fourth of a unit of
    // the exact value must be those.
    rows.push_back({n + "_bound", k, false, 0x38800000u, 0x38800000u, one});
    rows.push_back({n + "_mbound", k, false, 0xB8800000u, 0xB8800000u, one});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SinCosXSpecialRows, ::testing::ValuesIn(specialTrigRows()),
                         [](const ::testing::TestParamInfo<SpecialTrigRow>& info) { return info.param.name; });

// The sine's NaN results are positive at every format, as the model's
// responses give them: sin(-inf) and the sine of a negative NaN (the core
// generator's bench of the sine with pi windows failed on sin(-inf)).
TEST(SinXNaNResults, PositiveAtEveryFormat) {
  for (const Format& f : {kHalf, kSingle, kDouble}) {
    const unsigned long top = (1ul << f.wE) - 1;
    const std::vector<std::pair<std::string, Pattern>> operands{
        {"minf", infinity(f.wE, f.wF, true)},
        {"pinf", infinity(f.wE, f.wF, false)},
        {"negative_NaN", ieeePattern(f.wE, f.wF, true, top, 1)},
        {"negative_NaN_payload", ieeePattern(f.wE, f.wF, true, top, (mpz_class(1) << (f.wF - 1)) + 3)}};
    for (const auto& [what, x] : operands)
      checkSpecialRow({"Sin_" + what + "_" + formatName(f.wE, f.wF), coreOf(Kind::Sin, false), {f}, f, {x},
                       canonicalNaN(f.wE, f.wF), faithful(Kind::Sin, false)});
  }
}

// The sine is odd and the cosine even in x, bit for bit.
TEST(SinCosXSymmetry, SineOddCosineEven) {
  for (Kind k : {Kind::Sin, Kind::Cos, Kind::SinCos}) {
    const Format f = Format::ieee(8, 23);
    CoreHarness harness(coreOf(k, false), {f}, outputsOf(k, f), faithful(k, false));
    mqx::Evaluator& ev = harness.evaluator();
    for (const std::vector<Pattern>& v : seededVectors({f}, 2000, 59)) {
      const Fields in = fieldsOf(v[0], 8, 23);
      const Pattern negated = ieeePattern(8, 23, !in.negative, in.exponent, in.fraction);
      std::vector<Pattern> a, b;
      for (const Pattern* x : {&v[0], &negated}) {
        ev.setInput(0, x->get());
        ev.evaluate();
        std::vector<Pattern>& target = x == &v[0] ? a : b;
        for (int o = 0; o < (k == Kind::SinCos ? 2 : 1); ++o) target.emplace_back(ev.output(o));
      }
      for (std::size_t o = 0; o < a.size(); ++o) {
        const bool sine = k == Kind::Sin || (k == Kind::SinCos && o == 0);
        const Fields fa = fieldsOf(a[o], 8, 23), fb = fieldsOf(b[o], 8, 23);
        EXPECT_EQ(fa.exponent, fb.exponent) << kindName(k) << " " << bitsText(v[0], 32);
        EXPECT_EQ(fa.fraction, fb.fraction) << kindName(k) << " " << bitsText(v[0], 32);
        if (sine && !isNaN(a[o], 8, 23))
          EXPECT_NE(fa.negative, fb.negative) << kindName(k) << " " << bitsText(v[0], 32);
        else
          EXPECT_EQ(fa.negative, fb.negative) << kindName(k) << " " << bitsText(v[0], 32);
      }
    }
  }
}

// ---------------------------------------------------------------- wrappers

TEST(SinCosXWrappers, OptionsInOrderAndNamedResults) {
  struct Case {
    std::string stem;
    std::function<DecomposeMathFunc*(std::shared_ptr<std::vector<int>>)> make;
    bool subnormals;
    std::vector<int> keys;
  };
  const std::vector<Case> cases{
      {"sinR_uid", [](auto log) { return new KeySpy<DMFloatSinX>(log, 8u, 23u, true, true); }, true, {1, 4, 5}},
      {"sinR_uid", [](auto log) { return new KeySpy<DMFloatSinX>(log, 8u, 23u, false, true); }, false, {5}},
      {"sinR_uid", [](auto log) { return new KeySpy<DMFloatSinX>(log, 8u, 23u, false, false); }, false, {}},
      {"cosR_uid", [](auto log) { return new KeySpy<DMFloatCosX>(log, 8u, 23u, true, true); }, true, {1, 4}},
      {"cosR_uid", [](auto log) { return new KeySpy<DMFloatCosX>(log, 8u, 23u, false, false); }, false, {}},
      {"sinXR_uid", [](auto log) { return new KeySpy<DMFloatSinCosX>(log, 8u, 23u, SUBNORM_ON); }, true, {1}},
      {"sinXR_uid", [](auto log) { return new KeySpy<DMFloatSinCosX>(log, 8u, 23u, SUBNORM_OFF); }, false, {}},
  };
  for (const Case& c : cases) {
    auto keys = std::make_shared<std::vector<int>>();
    const Format f = Format::ieee(8, 23);
    const bool joint = c.stem == "sinXR_uid";
    HarnessOptions options = faithful(joint ? Kind::SinCos : Kind::Sin, c.subnormals);
    CoreHarness harness([&c, keys] { return c.make(keys); }, {f}, joint ? std::vector<Format>{f, f} : std::vector<Format>{f},
                        options);
    EXPECT_EQ(*keys, c.keys) << c.stem;
    const auto selects = bitSelects(harness.model());
    int sinId = -1, cosId = -1;
    for (const auto& [name, width] : selects) {
      if (idAfter(name, c.stem) >= 0) {
        sinId = idAfter(name, c.stem);
        EXPECT_EQ(width, 32) << name;
        EXPECT_EQ(name.rfind("dut_", 0), 0u) << name;
      }
      if (joint && idAfter(name, "cosXR_uid") >= 0) {
        cosId = idAfter(name, "cosXR_uid");
        EXPECT_EQ(width, 32) << name;
      }
    }
    EXPECT_GE(sinId, 0) << c.stem;
    if (joint) {
      EXPECT_EQ(cosId, sinId + 1);
    }
  }
}

class SinCosXRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// FPLib operands are refused by the three wrappers (the joint core's too:
// its stages read IEEE fields), with each core's format message.
TEST_F(SinCosXRefusals, FPLibPorts) {
  const Format lib = Format::fplib(8, 23), ieee = Format::ieee(8, 23);
  EXPECT_EXIT({ CoreHarness h(coreOf(Kind::Sin, false), {lib}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatSinX: input format unsupported");
  EXPECT_EXIT({ CoreHarness h(coreOf(Kind::Cos, false), {lib}, {ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatCosX: input format unsupported");
  EXPECT_EXIT({ CoreHarness h(coreOf(Kind::SinCos, false), {lib}, {ieee, ieee}); }, ::testing::ExitedWithCode(100),
              "DMFloatSinCosX: input format unsupported");
}

// Formats whose small-argument constants do not fit the exponent field, or
// whose fraction the tables cannot serve, are refused with the keyed error.
TEST(SinCosXFormats, RefusedWithTheKeyedError) {
  EXPECT_EQ(nomora::sinCosXCondition(5, 10), "");
  EXPECT_EQ(nomora::sinCosXCondition(11, 52), "");
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{4, 23}, {5, 24}, {11, 53}})
    for (Kind k : {Kind::Sin, Kind::Cos, Kind::SinCos}) {
      EXPECT_NE(nomora::sinCosXCondition(static_cast<unsigned>(wE), static_cast<unsigned>(wF)), "");
      const Format f = Format::ieee(wE, wF);
      try {
        CoreHarness harness(coreOf(k, false), {f}, outputsOf(k, f));
        ADD_FAILURE() << kindName(k) << " (" << wE << "," << wF << ") was made";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_NE(e.getMessage().find(k == Kind::Sin ? "DMFloatSinX" : k == Kind::Cos ? "DMFloatCosX" : "DMFloatSinCosX"),
                  std::string::npos)
            << e.getMessage();
      }
    }
}

// ---------------------------------------------------------------- VHDL

TEST(SinCosXGhdl, SineSinglePrecision) {
  const Format f = Format::ieee(8, 23);
  checkGhdlRow({"Sin_8_23", coreOf(Kind::Sin, false), {f}, f, faithful(Kind::Sin, false)}, 61);
}

TEST(SinCosXGhdl, JointHalfPrecision) {
  const Format f = Format::ieee(5, 10);
  CoreHarness harness(coreOf(Kind::SinCos, false), {f}, {f, f}, at300MHz(faithful(Kind::SinCos, false)));
  const mqx::testing::GhdlRun run = runHarnessInGhdl(harness, 300, 62);
  EXPECT_TRUE(run.passed()) << run.describe();
  EXPECT_EQ(run.errors, 0);
  EXPECT_GT(run.checked, 0);
}

} // namespace nomora_sincosx_test
