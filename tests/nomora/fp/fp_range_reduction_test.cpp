// The trigonometric range reduction: its table against an independent
// expansion of 1/(2 pi), its Function against frac(x / 2 pi) at 3,000 bits,
// its datapath within the reduction's bound through the harness (every
// encoding of (5,10), seeded values of (8,23) and (11,52)) and faithful
// against MPFR on every finite argument (every encoding of (5,10), seeded
// ones of (8,23), (11,52) and (11,100)), negative, small and tiny arguments,
// infinities and NaN in model and datapath alike, rows bit for bit, the
// kernel behind fpRangeReduction (which reduces |x| and passes small ones
// through), the refusals, and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "fp_builder_test_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_range_reduction.h"

namespace nomora_range_reduction_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

long biasOf(int wE) { return (1L << (wE - 1)) - 1; }
// The pass-through bound of model and datapath: unbiased exponents up to
// -Q, Q = ceil((wF + 1) / 2).
int shiftQ(int wF) { return (wF + 2) / 2; }

// frac(x / 2 pi) of a non-negative x (or of x itself, in [0, 1)), at 3,000
// bits.
void fracOverTwoPi(mpfr_ptr out, mpfr_srcptr x) {
  // The quotient's integer part takes the exponent's bits of the precision.
  const mpfr_prec_t precision = 3000 + (mpfr_regular_p(x) ? std::max<mpfr_prec_t>(mpfr_get_exp(x), 0) : 0);
  mpfr_t twoPi, q;
  mpfr_inits2(precision, twoPi, q, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(twoPi, MPFR_RNDN);
  mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDN);
  mpfr_div(q, x, twoPi, MPFR_RNDN);
  mpfr_frac(q, q, MPFR_RNDN);
  if (mpfr_sgn(q) < 0) mpfr_add_ui(q, q, 1, MPFR_RNDN);
  mpfr_set(out, q, MPFR_RNDN);
  mpfr_clears(twoPi, q, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------- the table

// Every entry k is floor(2^(k - Q + 2 wF + 9 + G) / (2 pi)) mod 2^R,
// R = 3 wF + 11 + G, the test dividing at enough bits for that power: the
// kernel's table (G = 0) and the unit's (G = wE + 2).
TEST(RangeReductionTable, WindowsOfOneOverTwoPi) {
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}})
    for (int g : {0, wE + 2}) {
    EXPECT_EQ(nomora::rangeReductionGuardBits(static_cast<unsigned>(wE)), static_cast<unsigned>(wE + 2));
    const std::vector<simulation::MPZ> entries =
        nomora::rangeReductionTable(static_cast<unsigned>(wE), static_cast<unsigned>(wF), static_cast<unsigned>(g));
    const long q = shiftQ(wF);
    const int r = 3 * wF + 11 + g;
    ASSERT_EQ(static_cast<long>(entries.size()), biasOf(wE) + q + 2) << wE << "," << wF;
    const mpz_class mask = (mpz_class(1) << r) - 1;
    for (long k = 0; k < static_cast<long>(entries.size()); ++k) {
      const long n = k - q + 2 * wF + 9 + g;
      mpfr_t v;
      mpfr_init2(v, n + r + 200);
      mpfr_const_pi(v, MPFR_RNDN);
      mpfr_mul_2ui(v, v, 1, MPFR_RNDN);
      mpfr_ui_div(v, 1, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, n, MPFR_RNDN);
      mpz_class expected;
      mpfr_get_z(expected.get_mpz_t(), v, MPFR_RNDD);
      mpfr_clear(v);
      expected &= mask;
      ASSERT_EQ(mpz_cmp(expected.get_mpz_t(), entries[static_cast<std::size_t>(k)].get()), 0)
          << "(" << wE << "," << wF << ") G " << g << " entry " << k;
    }
  }
}

// ---------------------------------------------------------------- Function

// Function calls at the output precision of (wE, wfOut).
mpfr_ptr callFunction(unsigned wF, mpfr_srcptr x, unsigned precision) {
  DMFloatRangeReduction core(8, wF);
  NumValue in(NumValue::allocateMPFR(mpfr_get_prec(x)));
  mpfr_set(in.fp, x, MPFR_RNDN);
  std::vector<NumValue> out;
  core.Function(out, {in}, {precision}, {MPFR_RNDN}, false);
  NumValue::releaseMPFR(in.fp);
  return out.at(0).fp;
}

// frac(x / 2 pi) rounded once at the output precision for every finite
// argument (1 - frac(|x| / 2 pi) for negative ones), also at and below the
// kernel's pass-through bound -Q (-12 for wF = 23, -27 for wF = 52) and for
// tiny negative ones, whose result lies just below 1; zeros give themselves,
// infinities and NaN a NaN.
TEST(RangeReductionFunction, FracOverTwoPiOfEveryFiniteArgument) {
  struct Row {
    double x;
    unsigned wF;
  };
  std::vector<Row> rows{{1.0, 23},    {6.283185307179586, 23}, {1e6, 23},       {3.0e38, 23}, {std::ldexp(1.0, 1000), 52},
                        {-1.0, 23},   {-123456.75, 52},        {0.1, 52},       {std::ldexp(1.0, -11), 23},
                        {std::ldexp(1.5, -12), 23}, {std::ldexp(1.0, -12), 23}, {std::ldexp(1.9, -27), 52},
                        {std::ldexp(1.0, -26), 52}, {std::ldexp(1.0, -25), 52}, {0.0, 23}, {-0.0, 23},
                        {HUGE_VAL, 23}, {-HUGE_VAL, 52}, {std::nan(""), 23}, {-std::ldexp(1.5, -12), 23},
                        {-std::ldexp(1.0, -11), 23}, {-std::ldexp(1.3, -26), 52}, {std::ldexp(1.3, -26), 52},
                        {-std::ldexp(1.9, -27), 52}};
  for (double v : {3.5, 100.25, 7.0e15, 1.0e300}) rows.push_back({v, 52});
  for (double v : {std::ldexp(1.0, -1000), -std::ldexp(1.0, -1000), -std::ldexp(1.5, -70)}) rows.push_back({v, 52});
  for (const Row& row : rows) {
    mpfr_t x, expected;
    mpfr_init2(x, 53);
    mpfr_init2(expected, 60);
    mpfr_set_d(x, row.x, MPFR_RNDN);
    mpfr_ptr got = callFunction(row.wF, x, 60);
    if (mpfr_zero_p(x)) {
      mpfr_set(expected, x, MPFR_RNDN);
    } else if (!mpfr_number_p(x)) {
      mpfr_set_nan(expected);
    } else {
      mpfr_t f;
      mpfr_init2(f, 3000);
      fracOverTwoPi(f, x);
      mpfr_set(expected, f, MPFR_RNDN);
      mpfr_clear(f);
    }
    if (mpfr_nan_p(expected)) {
      EXPECT_TRUE(mpfr_nan_p(got)) << row.x;
    } else {
      EXPECT_TRUE(mpfr_equal_p(got, expected) && mpfr_signbit(got) == mpfr_signbit(expected))
          << row.x << " wF " << row.wF << ": " << mpfr_get_d(got, MPFR_RNDN) << " against "
          << mpfr_get_d(expected, MPFR_RNDN);
    }
    NumValue::releaseMPFR(got);
    mpfr_clears(x, expected, static_cast<mpfr_ptr>(nullptr));
  }
  // Arguments past a double's range, up to the largest of 16 exponent
  // bits: the remainder keeps its precision below x's integer bits.
  for (long e : {2200L, 3718L, 16000L, 32767L})
    for (double m : {1.0, -1.4142135, 1.7182818}) {
      mpfr_t x, expected, f;
      mpfr_init2(x, 24);
      mpfr_init2(expected, 60);
      mpfr_init2(f, 60);
      mpfr_set_d(x, m, MPFR_RNDN);
      mpfr_mul_2ui(x, x, static_cast<unsigned long>(e), MPFR_RNDN);
      fracOverTwoPi(f, x);
      mpfr_set(expected, f, MPFR_RNDN);
      mpfr_ptr got = callFunction(23, x, 60);
      EXPECT_TRUE(mpfr_equal_p(got, expected)) << m << " 2^" << e << ": " << mpfr_get_d(got, MPFR_RNDN)
                                               << " against " << mpfr_get_d(expected, MPFR_RNDN);
      NumValue::releaseMPFR(got);
      mpfr_clears(x, expected, f, static_cast<mpfr_ptr>(nullptr));
    }
}

// ---------------------------------------------------------------- the datapath, by the algorithm

// What the unit's datapath gives for an input pattern, on integers from the
// table entries: the positive NaN for an infinity or NaN; a zero or
// subnormal x passes as s | expX | fracX 0...0 (s the sign of x); a tiny
// negative x (exponent at most -q, q = min(wfOut, bias), the table's lowest
// exponent being 1 - q) gives 1 - 2^-(wfOut + 1); else the low 3 wF + 9 + G
// bits of T M, plus 2^(wF + 1) for a positive x (the product's cut lies
// below that), their two's complement for a negative x, normalised over the
// top wF + 9 + G bits and truncated to wfOut bits, zero below the normal
// numbers. A positive x at or below 2^-Q (Q = ceil((wF + 1) / 2)) reads the
// entry of 2^(1 - Q) and takes its exponent back: expX + Q - 2 - zeros. The
// unit carries G = wE + 2 guard bits. The kernel (signedArgument false)
// reads neither the sign nor the NaN class, carries no guard bits and passes
// the arguments at or below 2^-Q, zeros, subnormals and infinities through,
// or the guard bits and pass-through bound Q its caller sets (guard, shift;
// -1 for the defaults).
Pattern reduceByTable(const Pattern& x, int wE, int wF, int wfOut, bool signedArgument = true, int shift = -1,
                      int guard = -1) {
  const Fields f = fieldsOf(x, wE, wF);
  const long bias = biasOf(wE), smallQ = shiftQ(wF);
  const unsigned long allOnes = (1ul << wE) - 1;
  const bool negative = signedArgument && f.negative;
  long q = shift >= 0 ? shift : smallQ;
  bool smallPositive = false;
  if (signedArgument) {
    if (f.exponent == allOnes) return canonicalNaN(wE, wfOut);
    if (f.exponent == 0) return ieeePattern(wE, wfOut, negative, 0, mpz_class(f.fraction << (wfOut - wF)));
    q = std::min<long>(wfOut, bias);
    if (negative && static_cast<long>(f.exponent) <= bias - q)
      return ieeePattern(wE, wfOut, false, static_cast<unsigned long>(bias - 1), (mpz_class(1) << wfOut) - 1);
    smallPositive = !negative && static_cast<long>(f.exponent) <= bias - smallQ;
  } else {
    const bool branch = static_cast<long>(f.exponent) <= bias - q || f.exponent == 0 ||
                        (f.exponent == allOnes && f.fraction == 0);
    if (branch) return ieeePattern(wE, wfOut, false, f.exponent, mpz_class(f.fraction << (wfOut - wF)));
  }
  const int g = signedArgument ? wE + 2 : std::max(guard, 0);
  const std::vector<simulation::MPZ> entries = nomora::rangeReductionTable(
      static_cast<unsigned>(wE), static_cast<unsigned>(wF), static_cast<unsigned>(g), static_cast<int>(q));
  const long address = smallPositive ? q + 1 - smallQ
                                     : (static_cast<long>(f.exponent) - (bias - q)) & static_cast<long>(allOnes);
  mpz_class t = 0;
  if (address < static_cast<long>(entries.size())) t = mpz_class(entries[static_cast<std::size_t>(address)].get());
  const mpz_class m = (mpz_class(1) << wF) + f.fraction;
  const int bits = 3 * wF + 9 + g, window = wF + 9 + g;
  const mpz_class mask = (mpz_class(1) << bits) - 1;
  mpz_class low = (t * m) & mask;
  if (negative) low = ((mask ^ low) + 1) & mask;
  else if (signedArgument) low = (low + (mpz_class(1) << (wF + 1))) & mask;
  const mpz_class top = low >> (2 * wF);
  int zeros = window;
  if (top != 0) zeros = window - static_cast<int>(mpz_sizeinbase(top.get_mpz_t(), 2));
  const mpz_class norm = (low << zeros) & ((mpz_class(1) << bits) - 1);
  const mpz_class fraction = (norm >> (bits - 1 - wfOut)) & ((mpz_class(1) << wfOut) - 1);
  const long exponent = smallPositive ? static_cast<long>(f.exponent) + smallQ - 2 - zeros : bias - 1 - zeros;
  if (signedArgument && exponent <= 0) return ieeePattern(wE, wfOut, false, 0, 0);
  return ieeePattern(wE, wfOut, false, static_cast<unsigned long>(exponent) & allOnes, fraction);
}

// The harness of the unit with an (wE, wfOut) output port, the bound of the
// reduction as its comparison.
HarnessOptions boundOptions(int wF, int wfOut) {
  HarnessOptions o;
  o.subnormalOperands = SubnormalOperands::AsZeros;
  o.comparisons = {Comparison::Absolute(std::ldexp(1.0, -(2 * wF + 8)) + std::ldexp(1.0, -(wfOut + 1)))};
  return o;
}

CoreHarness::CoreFactory reductionCore() {
  return [] { return new DMFloatRangeReduction(); };
}

// Whether a finite nonzero pattern is reduced to a value below the
// smallest normal number of its exponent width, which the output format
// cannot hold: the datapath gives +0 there (a small positive x whose x /
// 2 pi is that small, or an x next to a multiple of 2 pi at a narrow
// exponent width).
bool reducedBelowNormal(const Pattern& p, int wE, int wF) {
  const Fields f = fieldsOf(p, wE, wF);
  const long bias = biasOf(wE);
  if (f.exponent == 0 || f.exponent == (1ul << wE) - 1) return false;
  mpfr_t x, y;
  mpfr_init2(x, wF + 1);
  mpfr_init2(y, 3000);
  mqx::unpackFloat(x, p.get(), wE, wF, false, false);
  fracOverTwoPi(y, x);
  const bool below = mpfr_cmp_ui_2exp(y, 1, 1 - bias) < 0;
  mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
  return below;
}

// The patterns the sweeps compare with the model within the bound: all but
// the subnormals (branch rows, which the model reads as zeros) and the
// arguments reduced below the smallest normal number, which have tests of
// their own.
bool inSweep(const Pattern& p, int wE, int wF) {
  if (isSubnormal(p, wE, wF)) return false;
  return !reducedBelowNormal(p, wE, wF);
}

class RangeReductionBound : public ::testing::TestWithParam<Sweep> {};

TEST_P(RangeReductionBound, WithinTheReductionError) { checkSweep(GetParam()); }

std::vector<Pattern> everySwept(int wE, int wF) {
  std::vector<Pattern> out;
  for (const Pattern& p : everyEncoding(wE, wF))
    if (inSweep(p, wE, wF)) out.push_back(p);
  return out;
}

// count seeded patterns of either sign over all exponents (the special
// classes first).
std::vector<Pattern> seededSwept(int wE, int wF, std::size_t count, unsigned long seed) {
  std::vector<Pattern> out;
  for (const Pattern& p : allSpecialPatterns(wE, wF))
    if (inSweep(p, wE, wF)) out.push_back(p);
  gmp_randclass random(gmp_randinit_default);
  random.seed(seed);
  while (out.size() < count) {
    const mpz_class bits = random.get_z_bits(static_cast<mp_bitcnt_t>(wE + wF + 1));
    Pattern p;
    mpz_set(p.get(), bits.get_mpz_t());
    if (inSweep(p, wE, wF)) out.push_back(p);
  }
  return out;
}

// A sweep of the unit with an (wE, wF + 7) output port.
Sweep boundSweep(const std::string& name, int wE, int wF, std::function<std::vector<Pattern>()> patterns) {
  return {name, reductionCore(), {Format::ieee(wE, wF)}, {Format::ieee(wE, wF + 7)}, boundOptions(wF, wF + 7),
          [patterns] { return single(patterns()); }};
}

std::vector<Sweep> boundSweeps() {
  std::vector<Sweep> rows{boundSweep("every_5_10", 5, 10, [] { return everySwept(5, 10); })};
  // 100,000 values per wide format, in parts that CTest runs in parallel.
  for (int part = 0; part < 4; ++part) {
    rows.push_back(boundSweep("seeded_8_23_part" + std::to_string(part), 8, 23,
                              [part] { return seededSwept(8, 23, 25000, 570u + static_cast<unsigned>(part)); }));
    rows.push_back(boundSweep("seeded_11_52_part" + std::to_string(part), 11, 52,
                              [part] { return seededSwept(11, 52, 25000, 580u + static_cast<unsigned>(part)); }));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, RangeReductionBound, ::testing::ValuesIn(boundSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// At (5,10) the small positive arguments below 2^-11 and some next to a
// multiple of 2 pi reduce below 2^-14, the smallest normal number of the
// output: the datapath gives +0 for them, never a wrapped exponent.
TEST(RangeReductionBelowNormal, ZeroForEveryTinyReducedValue) {
  const int wE = 5, wF = 10, wfOut = 17;
  CoreHarness harness(reductionCore(), {Format::ieee(wE, wF)}, {Format::ieee(wE, wfOut)}, boundOptions(wF, wfOut));
  mqx::Evaluator& ev = harness.evaluator();
  std::size_t tiny = 0;
  for (const Pattern& p : everyEncoding(wE, wF)) {
    if (!reducedBelowNormal(p, wE, wF)) continue;
    ++tiny;
    ev.setInput(0, p.get());
    ev.evaluate();
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), wE + wfOut + 1), std::string(wE + wfOut + 1, '0')) << bitsText(p, 16);
  }
  // Every positive argument below 2 pi 2^-14 = 1.571 2^-12 (the exponent
  // fields 1 and 2 and 585 fractions of field 3) and a few next to the
  // multiples of 2 pi.
  EXPECT_GT(tiny, 2u * 1024u + 585u);
  EXPECT_LT(tiny, 2u * 1024u + 585u + 40u);
}

// ---------------------------------------------------------------- rows, bit for bit

struct BitsRow {
  std::string name;
  int wE, wF;
  Pattern x;
};

void PrintTo(const BitsRow& r, std::ostream* os) { *os << r.name; }

class RangeReductionRows : public ::testing::TestWithParam<BitsRow> {};

// The datapath gives the algorithm's bits; the branch rows give
// s | expX | fracX 0...0; the model agrees within the bound.
TEST_P(RangeReductionRows, DatapathBits) {
  const BitsRow& r = GetParam();
  const int wfOut = r.wF + 7;
  CoreHarness harness(reductionCore(), {Format::ieee(r.wE, r.wF)}, {Format::ieee(r.wE, wfOut)},
                      boundOptions(r.wF, wfOut));
  mqx::Evaluator& ev = harness.evaluator();
  ev.setInput(0, r.x.get());
  ev.evaluate();
  const Pattern got(ev.output(0));
  const int width = r.wE + wfOut + 1;
  EXPECT_EQ(bitsText(got, width), bitsText(reduceByTable(r.x, r.wE, r.wF, wfOut), width)) << r.name;
  const HarnessReport report = harness.run({{r.x}});
  EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
}

std::vector<BitsRow> bitsRows() {
  std::vector<BitsRow> rows;
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
    const std::string f = "_" + std::to_string(wE) + "_" + std::to_string(wF);
    const unsigned long bias = static_cast<unsigned long>(biasOf(wE)), q = static_cast<unsigned long>(shiftQ(wF));
    const unsigned long top = (1ul << wE) - 1;
    rows.push_back({"zero" + f, wE, wF, ieeePattern(wE, wF, false, 0, 0)});
    rows.push_back({"subnormal" + f, wE, wF, ieeePattern(wE, wF, false, 0, 5)});
    rows.push_back({"infinity" + f, wE, wF, ieeePattern(wE, wF, false, top, 0)});
    rows.push_back({"two_to_minus_Q" + f, wE, wF, ieeePattern(wE, wF, false, bias - q, 0)});
    rows.push_back({"below_two_to_minus_Q" + f, wE, wF, ieeePattern(wE, wF, false, bias - q - 1, 77)});
    rows.push_back({"two_to_one_minus_Q" + f, wE, wF, ieeePattern(wE, wF, false, bias - q + 1, 0)});
    rows.push_back({"one" + f, wE, wF, ieeePattern(wE, wF, false, bias, 0)});
    rows.push_back({"largest" + f, wE, wF, ieeePattern(wE, wF, false, top - 1, (mpz_class(1) << wF) - 1)});
    // Negative arguments give 1 - frac(|x| / 2 pi) (the small ones too,
    // which once passed with their sign); an infinity or NaN of either sign
    // gives the positive NaN.
    rows.push_back({"minus_below_two_to_minus_Q" + f, wE, wF, ieeePattern(wE, wF, true, bias - q - 1, 77)});
    rows.push_back({"minus_two_to_minus_Q" + f, wE, wF, ieeePattern(wE, wF, true, bias - q, 0)});
    rows.push_back({"minus_two_to_one_minus_Q" + f, wE, wF, ieeePattern(wE, wF, true, bias - q + 1, 0)});
    rows.push_back({"minus_one" + f, wE, wF, ieeePattern(wE, wF, true, bias, 0)});
    rows.push_back({"minus_largest" + f, wE, wF, ieeePattern(wE, wF, true, top - 1, (mpz_class(1) << wF) - 1)});
    rows.push_back({"minus_zero" + f, wE, wF, ieeePattern(wE, wF, true, 0, 0)});
    rows.push_back({"minus_infinity" + f, wE, wF, ieeePattern(wE, wF, true, top, 0)});
    rows.push_back({"NaN" + f, wE, wF, ieeePattern(wE, wF, false, top, 1)});
    rows.push_back({"minus_NaN" + f, wE, wF, ieeePattern(wE, wF, true, top, (mpz_class(1) << (wF - 1)) + 5)});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, RangeReductionRows, ::testing::ValuesIn(bitsRows()),
                         [](const ::testing::TestParamInfo<BitsRow>& info) { return info.param.name; });

// The branch rows by their own rule, without the algorithm's replica, and
// 2^(1 - Q) reading address 1: its result is entry 1 times the hidden one.
TEST(RangeReductionRowsByRule, BranchAndFirstReducedBinade) {
  const int wE = 8, wF = 23, wfOut = 30;
  CoreHarness harness(reductionCore(), {Format::ieee(wE, wF)}, {Format::ieee(wE, wfOut)}, boundOptions(wF, wfOut));
  mqx::Evaluator& ev = harness.evaluator();
  auto run = [&](const Pattern& x) {
    ev.setInput(0, x.get());
    ev.evaluate();
    return Pattern(ev.output(0));
  };
  // Zero and a subnormal number (read as zero) pass through; an infinity
  // of either sign gives the positive NaN.
  for (const Pattern& x : {patternOf(0.0f), patternOf(std::numeric_limits<float>::denorm_min())}) {
    const Fields in = fieldsOf(x, wE, wF);
    const Fields out = fieldsOf(run(x), wE, wfOut);
    EXPECT_FALSE(out.negative);
    EXPECT_EQ(out.exponent, in.exponent);
    EXPECT_EQ(out.fraction, mpz_class(in.fraction << 7));
  }
  for (float inf : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
    EXPECT_EQ(bitsText(run(patternOf(inf)), wE + wfOut + 1), bitsText(canonicalNaN(wE, wfOut), wE + wfOut + 1));
  // 1.75 2^-12, at the kernel's pass-through bound, and 2^-120 are reduced
  // as 1.75 2^-11 and 2^-11, 2^-1 and 2^-109 times their results; -2^-40,
  // below the table's lowest exponent, gives 1 - 2^-31.
  for (auto [small, scaled, factor] : {std::tuple{1.75f, 1.75f, -1}, std::tuple{1.0f, 1.0f, -109}}) {
    const mpq_class got = valueOf(run(patternOf(std::ldexp(small, factor == -1 ? -12 : -120))), wE, wfOut, false);
    mpq_class reference = valueOf(run(patternOf(std::ldexp(scaled, -11))), wE, wfOut, false);
    if (factor > 0) mpq_mul_2exp(reference.get_mpq_t(), reference.get_mpq_t(), static_cast<unsigned long>(factor));
    else mpq_div_2exp(reference.get_mpq_t(), reference.get_mpq_t(), static_cast<unsigned long>(-factor));
    EXPECT_EQ(got, reference) << small << " " << factor;
  }
  EXPECT_EQ(valueOf(run(patternOf(-std::ldexp(1.0f, -40))), wE, wfOut, false), 1 - mpq_class(1, mpz_class(1) << 31));
  // 2^-11 = 2^(1 - Q): T M mod 2^88 with M = 2^23 is entry 1 of the unit's
  // table (ten guard bits) shifted, 2^24 units up.
  const int g = wE + 2;
  const std::vector<simulation::MPZ> entries = nomora::rangeReductionTable(wE, wF, g);
  const mpz_class low =
      ((mpz_class(entries[1].get()) << wF) + (mpz_class(1) << (wF + 1))) & ((mpz_class(1) << (3 * wF + 9 + g)) - 1);
  mpq_class expected(low);
  mpq_div_2exp(expected.get_mpq_t(), expected.get_mpq_t(), 3 * wF + 9 + g);
  const mpq_class got = valueOf(run(patternOf(std::ldexp(1.0f, -11))), wE, wfOut, false);
  EXPECT_LE(abs(got - expected), mpq_class(1, mpz_class(1) << (wfOut + 12))) << got.get_d() << " " << expected.get_d();
  // And about 2^-11 / (2 pi).
  EXPECT_NEAR(got.get_d(), std::ldexp(1.0, -11) / (2 * M_PI), 1e-12);
}

// The unit's result is faithful on every finite argument: between the
// values of the output format below and above frac(x / 2 pi) (MPFR at 3,000
// bits), also next to the multiples of 2 pi, where it is tiny and where its
// absolute error (without the guard bits 26 steps at (8,23), 302 at
// (11,52)) counts most, and for the small and tiny arguments of either sign
// (x / 2 pi and 1 - |x| / 2 pi).
Pattern hexPattern(const char* digits) { return Pattern(mpz_class(digits, 16).get_mpz_t()); }

TEST(RangeReductionFaithful, EveryFiniteArgument) {
  struct Row {
    int wE, wF;
    std::vector<Pattern> xs;
  };
  // Every normal encoding of (5,10) whose reduced value is normal (the
  // others give +0, tested above); at the wider formats the floats nearest
  // to multiples of 2 pi, small arguments of either sign (391BE8ED, whose
  // reduction the unit once left as x itself) and seeded encodings of every
  // exponent.
  std::vector<Pattern> every;
  for (const Pattern& p : everyEncoding(5, 10)) {
    const Fields f = fieldsOf(p, 5, 10);
    if (f.exponent != 31 && f.exponent != 0 && !reducedBelowNormal(p, 5, 10)) every.push_back(p);
  }
  auto seeded = [](int wE, int wF, std::vector<Pattern> xs, unsigned long seed) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    for (std::size_t added = 0; added < 3000;) {
      Pattern p;
      const mpz_class bits = random.get_z_bits(static_cast<mp_bitcnt_t>(wE + wF + 1));
      mpz_set(p.get(), bits.get_mpz_t());
      const Fields f = fieldsOf(p, wE, wF);
      if (f.exponent == 0 || f.exponent == (1ul << wE) - 1 || reducedBelowNormal(p, wE, wF)) continue;
      xs.push_back(p);
      ++added;
    }
    return xs;
  };
  const std::vector<Row> rows{
      {5, 10, every},
      {8, 23, seeded(8, 23, {hexPattern("51a3e87f"), hexPattern("d1a3e87f"), hexPattern("7079be45"),
                             hexPattern("f079be45"), hexPattern("391be8ed"), hexPattern("b91be8ed"),
                             patternOf(std::ldexp(1.0f, -12)), patternOf(-std::ldexp(1.0f, -29))}, 601)},
      {11, 52, seeded(11, 52, {hexPattern("7526ac5b262ca1ff"), hexPattern("f526ac5b262ca1ff"),
                               hexPattern("4066c6cbc45dc8de"), hexPattern("7506ac5b262ca1ff"),
                               patternOf(std::ldexp(1.0, -27)), patternOf(-std::ldexp(1.0, -58))}, 602)},
      {11, 100, seeded(11, 100, {}, 603)}};
  for (const Row& r : rows) {
    const int wfOut = r.wF + 7;
    CoreHarness harness(reductionCore(), {Format::ieee(r.wE, r.wF)}, {Format::ieee(r.wE, wfOut)},
                        boundOptions(r.wF, wfOut));
    mqx::Evaluator& ev = harness.evaluator();
    mpfr_t x, exact, below, above;
    mpfr_init2(x, r.wF + 1);
    mpfr_init2(exact, 3000);
    mpfr_inits2(wfOut + 1, below, above, static_cast<mpfr_ptr>(nullptr));
    std::size_t checked = 0;
    for (const Pattern& p : r.xs) {
      ev.setInput(0, p.get());
      ev.evaluate();
      const Pattern got(ev.output(0));
      mqx::unpackFloat(x, p.get(), r.wE, r.wF, false, false);
      fracOverTwoPi(exact, x);
      mpfr_set(below, exact, MPFR_RNDD);
      mpfr_set(above, exact, MPFR_RNDU);
      const mpq_class value = valueOf(got, r.wE, wfOut, false);
      EXPECT_TRUE(mpfr_cmp_q(below, value.get_mpq_t()) <= 0 && mpfr_cmp_q(above, value.get_mpq_t()) >= 0)
          << "(" << r.wE << "," << r.wF << ") x " << bitsText(p, r.wE + r.wF + 1) << ": " << value.get_d()
          << " outside [" << mpfr_get_d(below, MPFR_RNDN) << ", " << mpfr_get_d(above, MPFR_RNDN) << "]";
      EXPECT_LT(value, 1) << bitsText(p, r.wE + r.wF + 1);
      ++checked;
    }
    EXPECT_EQ(checked, r.xs.size());
    mpfr_clears(x, exact, below, above, static_cast<mpfr_ptr>(nullptr));
  }
}

// Negative arguments (large ones, small ones, tiny ones below the table's
// lowest exponent, the core generator's once failing -1.3 2^-117 among
// them), the binade between -Q and -ceil(wF / 2) at even wF, zeros,
// infinities and NaN of either sign, in model and datapath alike: a
// negative x reduces to 1 - frac(|x| / 2 pi) within the bound, a zero passes
// through with its sign, an infinity or NaN gives the positive NaN; the
// model's response is the datapath's bits for a zero.
TEST(RangeReductionSigns, ModelAndDatapathAgree) {
  struct Row {
    std::string name;
    int wE, wF;
    Pattern x;
  };
  const std::vector<Row> rows{
      {"negative_5_10", 5, 10, ieeePattern(5, 10, true, 17, 300)},
      {"negative_8_23", 8, 23, patternOf(-1234.5f)},
      {"negative_11_52", 11, 52, patternOf(-3.0e200)},
      {"negative_small_5_10", 5, 10, ieeePattern(5, 10, true, 15 - 6, 0x2aa)},
      {"negative_small_8_23", 8, 23, patternOf(-std::ldexp(1.3f, -117))},
      {"negative_small_11_52", 11, 52, patternOf(-std::ldexp(1.9, -27))},
      {"binade_minus5_5_10", 5, 10, ieeePattern(5, 10, false, 15 - 5, 0x155)},
      {"binade_minus5_negative_5_10", 5, 10, ieeePattern(5, 10, true, 15 - 5, 0x155)},
      {"binade_minus26_11_52", 11, 52, patternOf(std::ldexp(1.3, -26))},
      {"negative_zero_8_23", 8, 23, patternOf(-0.0f)},
      {"negative_infinity_11_52", 11, 52, patternOf(-HUGE_VAL)},
      {"negative_tiny_8_23", 8, 23, patternOf(-std::ldexp(1.5f, -100))},
      {"negative_below_the_table_11_52", 11, 52, patternOf(-std::ldexp(1.0, -59))},
      {"negative_table_bottom_11_52", 11, 52, patternOf(-std::ldexp(1.0, -58))},
      {"nan_5_10", 5, 10, canonicalNaN(5, 10)},
      {"nan_8_23", 8, 23, ieeePattern(8, 23, true, 255, 0x400000)},
      {"nan_11_52", 11, 52, ieeePattern(11, 52, true, 2047, 1)},
  };
  for (const Row& r : rows) {
    const int wfOut = r.wF + 7;
    const Format out = Format::ieee(r.wE, wfOut);
    CoreHarness harness(reductionCore(), {Format::ieee(r.wE, r.wF)}, {out}, boundOptions(r.wF, wfOut));
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, r.x.get());
    ev.evaluate();
    const Pattern got(ev.output(0));
    EXPECT_EQ(bitsText(got, out.width()), bitsText(reduceByTable(r.x, r.wE, r.wF, wfOut), out.width())) << r.name;

    mpfr_t x, exact;
    mpfr_init2(x, r.wF + 1);
    mpfr_init2(exact, 3000);
    mqx::unpackFloat(x, r.x.get(), r.wE, r.wF, false, false);
    mpfr_ptr model = callFunction(static_cast<unsigned>(r.wF), x, static_cast<unsigned>(wfOut + 1));
    const bool branch = mpfr_zero_p(x);
    if (!mpfr_number_p(x)) {
      EXPECT_TRUE(mpfr_nan_p(model)) << r.name;
      EXPECT_EQ(bitsText(got, out.width()), bitsText(canonicalNaN(r.wE, wfOut), out.width())) << r.name;
    } else if (branch) {
      EXPECT_TRUE(mpfr_equal_p(model, x) && mpfr_signbit(model) == mpfr_signbit(x)) << r.name;
    } else {
      // Both within the bound of frac(x / 2 pi), in [0, 1).
      fracOverTwoPi(exact, x);
      mpfr_t error;
      mpfr_init2(error, 3000);
      mpfr_set_q(error, valueOf(got, r.wE, wfOut, false).get_mpq_t(), MPFR_RNDN);
      mpfr_sub(error, error, exact, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(error, MPFR_RNDN)), std::ldexp(1.0, -(2 * r.wF + 8)) + std::ldexp(1.0, -(wfOut + 1)))
          << r.name;
      mpfr_sub(error, model, exact, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(error, MPFR_RNDN)), std::ldexp(1.0, -(wfOut + 1))) << r.name;
      mpfr_clear(error);
      EXPECT_FALSE(fieldsOf(got, r.wE, wfOut).negative) << r.name;
    }
    if (branch) {
      EXPECT_EQ(bitsText(packFloatingPointToMPZ(model, r.wE, wfOut, false, false), out.width()),
                bitsText(got, out.width()))
          << r.name;
    }
    const HarnessReport report = harness.run({{r.x}});
    EXPECT_TRUE(report.passed()) << r.name << ": " << report.describe();
    NumValue::releaseMPFR(model);
    mpfr_clears(x, exact, static_cast<mpfr_ptr>(nullptr));
  }
}

// The raw reduced bits of a positive x: the product T M of 3 wF + 9 + G
// bits lies below frac(x / 2 pi) by less than M < 2^(wF + 1) of its last
// bits, and the unit adds 2^(wF + 1) of them, so that the bits never fall
// below frac(x / 2 pi) truncated (MPFR) and lie at most 2^(wF + 1) units
// above it. The output of the widest fraction the unit takes, 3 wF + 8,
// holds them down to the G guard bits at least: compared in units of
// 2^-(3 wF + 9). The all-ones fractions, whose M is the largest, at every
// reduced exponent of (8,23) and at every seventh of (11,52), the largest
// finite number among them.
TEST(RangeReductionRaw, NeverBelowTheTruncatedFraction) {
  struct Row {
    int wE, wF, step;
  };
  for (const Row& r : {Row{8, 23, 1}, Row{11, 52, 7}}) {
    SCOPED_TRACE("(" + std::to_string(r.wE) + "," + std::to_string(r.wF) + ")");
    const int g = r.wE + 2;
    const int units = 3 * r.wF + 9;
    const int window = r.wF + 9 + g;
    const int wfOut = 3 * r.wF + 8;
    CoreHarness harness(reductionCore(), {Format::ieee(r.wE, r.wF)}, {Format::ieee(r.wE, wfOut)},
                        boundOptions(r.wF, wfOut));
    mqx::Evaluator& ev = harness.evaluator();
    const long bias = biasOf(r.wE);
    const mpz_class ones = (mpz_class(1) << r.wF) - 1;
    // 2^(wF + 1) of the product's bits, and the unit of the output's last
    // place that the comparison's floor can cross.
    const mpz_class upward = (mpz_class(1) << (r.wF + 1 - g)) + 1;
    mpfr_t x, exact;
    mpfr_init2(x, r.wF + 1);
    mpfr_init2(exact, 3000 + (1L << r.wE));
    mpz_class truncated, got;
    std::vector<long> exponents;
    for (long biased = bias - shiftQ(r.wF) + 1; biased < 2 * bias; biased += r.step) exponents.push_back(biased);
    exponents.push_back(2 * bias);
    std::size_t checked = 0;
    for (long biased : exponents) {
      const Pattern p = ieeePattern(r.wE, r.wF, false, static_cast<unsigned long>(biased), ones);
      mqx::unpackFloat(x, p.get(), r.wE, r.wF, false, false);
      fracOverTwoPi(exact, x);
      // Below 2^-window the normalisation keeps fewer bits.
      if (mpfr_cmp_ui_2exp(exact, 1, -window) < 0) continue;
      mpfr_mul_2si(exact, exact, units, MPFR_RNDN);
      mpfr_get_z(truncated.get_mpz_t(), exact, MPFR_RNDD);
      ev.setInput(0, p.get());
      ev.evaluate();
      const mpq_class value = valueOf(Pattern(ev.output(0)), r.wE, wfOut, false) * mpq_class(mpz_class(1) << units);
      mpz_fdiv_q(got.get_mpz_t(), value.get_num_mpz_t(), value.get_den_mpz_t());
      EXPECT_GE(got, truncated) << "exponent " << biased;
      EXPECT_LE(got, truncated + upward) << "exponent " << biased;
      ++checked;
    }
    EXPECT_GE(checked + 2, exponents.size());
    mpfr_clears(x, exact, static_cast<mpfr_ptr>(nullptr));
  }
}

// ---------------------------------------------------------------- through fpRangeReduction

// The builder's kernel: the option it sets is the output's fraction width,
// it takes the guard bits and pass-through bound of the trigonometric cores,
// and it reduces |x| (the sign of x is not read: its callers hand it |x|).
TEST(RangeReductionBuilder, KernelReadsTheWidthOption) {
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{5, 10}, {8, 23}, {11, 52}}) {
    BuilderBench b;
    vorsk::Signal* x = b.input("x", Format::ieee(wE, wF));
    vorsk::Signal* enable = b.input("en", Format::fixed(1, 0, false));
    vorsk::Signal* r = fpRangeReduction(x, enable, "unused");
    const nomora::TrigonometricReduction plan =
        nomora::trigonometricReduction(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    const int wfOut = rangeReductionFractionWidth(wE, wF);
    EXPECT_EQ(wfOut, plan.fractionWidth);
    EXPECT_EQ(plan.guard, wE + 9);
    EXPECT_EQ(plan.shift, shiftQ(wF) + 3);
    EXPECT_EQ(Format::of(r->getType()), Format::ieee(wE, wfOut));
    EXPECT_EQ(r->name(), "RRangeRed");
    b.output("r", r);
    mqx::Evaluator& ev = b.make();
    ev.setInput(1, 1L);
    // Arguments from 2^(1 - (Q + 3)) up are reduced, below it they pass.
    const double reduced = std::ldexp(1.3, -(shiftQ(wF) + 2)), passed = std::ldexp(1.3, -(shiftQ(wF) + 3));
    for (double v : {1.0, 2.5, 100.0, 3.0e4, -2.5, -3.0e4, reduced, passed}) {
      const Pattern p = wF == 52 ? patternOf(v) : roundRational(mpq_class(v), false, wE, wF, false);
      ev.setInput(0, p.get());
      ev.evaluate();
      const Pattern got(ev.output(0));
      EXPECT_EQ(bitsText(got, wE + wfOut + 1),
                bitsText(reduceByTable(p, wE, wF, wfOut, false, plan.shift, plan.guard), wE + wfOut + 1));
    }
  }
}

// ---------------------------------------------------------------- refusals

class RangeReductionRefusals : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// An output port narrower than the input's fraction, and kernels called
// with no operand or a fixed-point one, end the process naming the core.
TEST_F(RangeReductionRefusals, NarrowOutputAndBadOperands) {
  EXPECT_EXIT(
      {
        CoreHarness harness(reductionCore(), {Format::ieee(8, 23)}, {Format::ieee(8, 22)}, HarnessOptions());
      },
      ::testing::ExitedWithCode(100),
      literally("DMFloatRangeReduction: the output fraction width 22 is outside 23 (the input's) to 77"));
  EXPECT_EXIT(
      {
        BuilderBench b;
        DMFloatRangeReduction core;
        std::vector<vorsk::Signal*> os;
        vorsk::FunctionGenerationOptions options;
        core.decomposeKernel(os, {}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), literally("is.size()==1"));
  EXPECT_EXIT(
      {
        BuilderBench b;
        DMFloatRangeReduction core;
        std::vector<vorsk::Signal*> os;
        vorsk::FunctionGenerationOptions options;
        core.decomposeKernel(os, {b.input("x", Format::fixed(24, 20, true))}, nullptr, options);
      },
      ::testing::ExitedWithCode(100), literally("fpX!=NULL"));
  EXPECT_EXIT(
      {
        CoreHarness harness(reductionCore(), {Format::fplib(8, 23)}, {Format::ieee(8, 30)}, HarnessOptions());
      },
      ::testing::ExitedWithCode(100), literally("DMFloatRangeReduction: input format unsupported"));
}

// The output as wide as the input's fraction builds (the pass-through pads
// with zero bits of width 0).
TEST(RangeReductionWidths, OutputAsWideAsTheInput) {
  CoreHarness harness(reductionCore(), {Format::ieee(5, 10)}, {Format::ieee(5, 10)}, boundOptions(10, 10));
  const std::vector<Pattern> patterns = everySwept(5, 10);
  const HarnessReport report = harness.run(single(patterns));
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, patterns.size());
}

// Formats whose table passes 2^16 entries or whose branch constant does not
// fit the exponent field are refused with the keyed error.
TEST(RangeReductionFormats, RefusedWithTheKeyedError) {
  EXPECT_EQ(nomora::rangeReductionCondition(11, 52), "");
  EXPECT_EQ(nomora::rangeReductionCondition(16, 23), "");
  EXPECT_NE(nomora::rangeReductionCondition(18, 23), "");
  EXPECT_NE(nomora::rangeReductionCondition(30, 52), "");
  EXPECT_NE(nomora::rangeReductionCondition(4, 23), "");
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{18, 23}, {4, 23}}) {
    try {
      CoreHarness harness(reductionCore(), {Format::ieee(wE, wF)}, {Format::ieee(wE, wF + 7)}, HarnessOptions());
      ADD_FAILURE() << wE << "," << wF << ": the unit was made";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find("DMFloatRangeReduction"), std::string::npos) << e.getMessage();
    }
  }
  // The kernel itself, reached through the builder.
  BuilderBench b;
  vorsk::Signal* x = b.input("x", Format::ieee(4, 23));
  try {
    fpRangeReduction(x, nullptr, "r");
    ADD_FAILURE() << "the kernel built (4,23)";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
  }
}

// ---------------------------------------------------------------- VHDL

TEST(RangeReductionGhdl, SinglePrecisionWithAWiderOutput) {
  checkGhdlRow({"RangeReduction_8_23", reductionCore(), {Format::ieee(8, 23)}, Format::ieee(8, 30), boundOptions(23, 30)},
               57);
}

} // namespace nomora_range_reduction_test
