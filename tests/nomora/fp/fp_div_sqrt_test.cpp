// The divide and square-root core: its Function against the machine's
// division and square root, its datapath on named rows (NaN, zero and
// infinity bits included) and through the harness on exhaustive and seeded
// sweeps within its measured bounds, the table of its three functions in
// the made model, the formats and ports it refuses, the widest class
// measured against MPFR's quotient and root, and the VHDL in GHDL.
// Long sweeps are split into test cases that CTest runs in parallel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <mpfr.h>

#include "core_table.h"
#include "fp_builder_test_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/units.h"
#include "nomora/fp/hw_fp_div_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"

namespace nomora_div_sqrt_test {

using namespace nomora_test;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

const Format kBit = Format::fixed(1, 0, false);

// The measured bounds, subnormal operands as zeros. The quotient is within
// one unit in the last place at every width (a quotient of significands of
// exactly 1 may come out one unit below it: the reciprocal's error, up to
// 2^-(in + 3), grows with the dividend's significand of up to 2 and two
// truncations precede the rounding), except that a quotient within one
// unit above the smallest normal number may fall below it and flush to a
// zero of its sign. The root is faithful from the table class of 17 bits
// on (its polynomial lies above sqrt by less than 2^-(in + 1), and is
// truncated before the rounding); up to 10 bits, where the degree-1 table
// leaves the least room, within one unit.
mqx::testing::Comparison boundOf(unsigned select, int wF) {
  if (select == 0 || wF <= 10) return mqx::testing::Comparison::Ulps(1);
  return mqx::testing::Comparison::Faithful();
}

HarnessOptions boundOptions(const mqx::testing::Comparison& bound) {
  HarnessOptions options = coreOptions(false, false);
  options.comparisons = {bound};
  return options;
}

// The options of a vector set of one select: the bound of its operation.
HarnessOptions selectOptions(unsigned select, int wF) { return boundOptions(boundOf(select, wF)); }

// Whether the exact quotient of two finite operands (subnormals as zeros)
// lies within one unit above the smallest normal number, where the bound
// gives way to the flush.
bool nearTheSmallestNormal(const Pattern& x, const Pattern& y, int wE, int wF) {
  if (isNaN(x, wE, wF) || isNaN(y, wE, wF) || isInf(x, wE, wF) || isInf(y, wE, wF)) return false;
  const mpq_class vy = valueOf(y, wE, wF, false);
  if (vy == 0) return false;
  const mpq_class q = abs(valueOf(x, wE, wF, false) / vy);
  mpq_class low(1), high((mpz_class(1) << wF) + 1, mpz_class(1) << wF);
  const long bias = (1L << (wE - 1)) - 1;
  mpq_div_2exp(low.get_mpq_t(), low.get_mpq_t(), static_cast<mp_bitcnt_t>(bias - 1));
  mpq_div_2exp(high.get_mpq_t(), high.get_mpq_t(), static_cast<mp_bitcnt_t>(bias - 1));
  return q >= low && q < high;
}

// The quotients of a vector set that the bound holds: those near the
// smallest normal number left out (FPDivSqrtNamedRows.SmallestNormalQuotient
// checks them).
Vectors awayFromTheSmallestNormal(const Vectors& vectors, int wE, int wF) {
  Vectors out;
  for (const std::vector<Pattern>& v : vectors)
    if (mpz_sgn(v[2].get()) != 0 || !nearTheSmallestNormal(v[0], v[1], wE, wF)) out.push_back(v);
  return out;
}

std::function<DecomposeMathFunc*()> divSqrt(int wE, int wF) {
  return [e = static_cast<unsigned>(wE), f = static_cast<unsigned>(wF)] { return new DMFloatDivSqrt(e, f); };
}

// Operand pairs with the select appended to each.
Vectors withSelect(const Vectors& operands, unsigned select) {
  Vectors out;
  out.reserve(operands.size());
  for (const std::vector<Pattern>& v : operands)
    out.push_back({v[0], v[1], Pattern(static_cast<simulation::SINT>(select))});
  return out;
}

// ---------------------------------------------------------------- Function

// Function is the machine's division for select 0 and its square root for
// any other select, bit for bit (NaN by class), at (8,23) and (11,52).
TEST(FPDivSqrtFunction, MachineDivisionAndSquareRoot) {
  DMFloatDivSqrt core;
  const std::vector<float> fs = someFloats(20000, 91);
  for (unsigned select : {0u, 1u}) {
    const FunctionCall call{{kSingle, kSingle, kBit}, kSingle, true, true};
    for (std::size_t i = 0; i < fs.size(); ++i) {
      const float x = fs[i], y = fs[(i * 7 + 3) % fs.size()];
      const float expected = select == 0 ? x / y : std::sqrt(x);
      ASSERT_TRUE(sameResult(expected, call(core, {patternOf(x), patternOf(y), Pattern(simulation::SINT(select))}),
                             kSingle))
          << x << " " << y << " select " << select;
    }
  }
  const std::vector<double> ds = someDoubles(20000, 92);
  for (unsigned select : {0u, 1u}) {
    const FunctionCall call{{kDouble, kDouble, kBit}, kDouble, true, true};
    for (std::size_t i = 0; i < ds.size(); ++i) {
      const double x = ds[i], y = ds[(i * 5 + 1) % ds.size()];
      const double expected = select == 0 ? x / y : std::sqrt(x);
      ASSERT_TRUE(sameResult(expected, call(core, {patternOf(x), patternOf(y), Pattern(simulation::SINT(select))}),
                             kDouble))
          << x << " " << y << " select " << select;
    }
  }
}

// Only a select of 0 (either zero) divides: 1, 0.5, -1, infinity and NaN
// take the root.
TEST(FPDivSqrtFunction, EverySelectButZeroTakesTheRoot) {
  DMFloatDivSqrt core;
  struct Case {
    std::string what;
    double select;
    bool root;
  };
  const std::vector<Case> cases{{"+0", 0.0, false},
                                {"-0", -0.0, false},
                                {"1", 1.0, true},
                                {"0.5", 0.5, true},
                                {"-1", -1.0, true},
                                {"infinity", std::numeric_limits<double>::infinity(), true},
                                {"NaN", std::numeric_limits<double>::quiet_NaN(), true}};
  for (const Case& c : cases) {
    NumValue x(NumValue::allocateMPFR(53)), y(NumValue::allocateMPFR(53)), s(NumValue::allocateMPFR(53));
    mpfr_set_d(x.fp, 9.0, MPFR_RNDN);
    mpfr_set_d(y.fp, 4.0, MPFR_RNDN);
    mpfr_set_d(s.fp, c.select, MPFR_RNDN);
    std::vector<NumValue> out;
    core.Function(out, {x, y, s, s}, {53}, {MPFR_RNDN}, false);
    const bool one = out.size() == 1u;
    if (one) {
      EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), c.root ? 3.0 : 2.25) << c.what;
      EXPECT_EQ(mpfr_get_prec(out[0].fp), 53) << c.what;
      EXPECT_EQ(out[0].flag, 0) << c.what;
    }
    // The records' numbers are the caller's to free.
    for (NumValue& o : out) NumValue::releaseMPFR(o.fp);
    for (NumValue* v : {&x, &y, &s}) NumValue::releaseMPFR(v->fp);
    ASSERT_TRUE(one) << c.what << ": " << out.size() << " results";
  }
}

// ---------------------------------------------------------------- special rows

class FPDivSqrtSpecialRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(FPDivSqrtSpecialRows, DatapathBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> divSqrtSpecialRows() {
  std::vector<SpecialRow> rows;
  const float inf = std::numeric_limits<float>::infinity();
  const float sub = std::numeric_limits<float>::denorm_min();
  const float maxf = std::numeric_limits<float>::max();
  const float minNormal = std::numeric_limits<float>::min();
  const Pattern nanS = canonicalNaN(8, 23);
  const Pattern nanNegative = ieeePattern(8, 23, true, 255, 0x155555);
  const Pattern nanPositive = ieeePattern(8, 23, false, 255, 0x400000);
  auto row = [&](const std::string& what, unsigned select, Pattern x, Pattern y, Pattern r) {
    rows.push_back({what, divSqrt(8, 23), {kSingle, kSingle, kBit}, kSingle,
                    {x, y, Pattern(static_cast<simulation::SINT>(select))}, r, selectOptions(select, 23)});
  };
  auto root = [&](const std::string& what, float x, Pattern r) { row("Sqrt_" + what, 1, patternOf(x), patternOf(1.0f), r); };
  auto quotient = [&](const std::string& what, Pattern x, Pattern y, Pattern r) { row("Div_" + what, 0, x, y, r); };

  // The root: +0 and -0 themselves, +infinity, and NaN of sign 0 for
  // -infinity, negative numbers and NaNs of either sign; a negative
  // subnormal is a zero of its sign. The select ignores y, a NaN y too.
  root("p0", 0.0f, patternOf(0.0f));
  root("m0", -0.0f, patternOf(-0.0f));
  root("pinf", inf, patternOf(inf));
  root("minf", -inf, nanS);
  root("mone", -1.0f, nanS);
  root("mmax", -maxf, nanS);
  root("msub", -sub, patternOf(-0.0f));
  root("psub", sub, patternOf(0.0f));
  row("Sqrt_NaN_negative", 1, nanNegative, patternOf(1.0f), nanS);
  row("Sqrt_NaN_positive", 1, nanPositive, patternOf(1.0f), nanS);
  row("Sqrt_pinf_y_NaN", 1, patternOf(inf), nanNegative, patternOf(inf));
  row("Sqrt_m0_y_zero", 1, patternOf(-0.0f), patternOf(0.0f), patternOf(-0.0f));

  // Every special quotient, with its sign; a NaN quotient is positive
  // (exponent all ones, fraction 1) whatever the operands' signs.
  quotient("zero_zero", patternOf(0.0f), patternOf(-0.0f), nanS);
  quotient("inf_inf", patternOf(-inf), patternOf(-inf), nanS);
  quotient("minf_inf", patternOf(-inf), patternOf(inf), nanS);
  quotient("NaN_one", nanNegative, patternOf(1.0f), nanS);
  quotient("one_NaN", patternOf(-1.0f), nanPositive, nanS);
  quotient("NaN_NaN", nanNegative, nanNegative, nanS);
  quotient("one_zero", patternOf(1.0f), patternOf(-0.0f), patternOf(-inf));
  quotient("inf_zero", patternOf(-inf), patternOf(0.0f), patternOf(-inf));
  quotient("inf_reg", patternOf(inf), patternOf(-2.0f), patternOf(-inf));
  quotient("zero_reg", patternOf(-0.0f), patternOf(3.0f), patternOf(-0.0f));
  quotient("reg_inf", patternOf(3.0f), patternOf(-inf), patternOf(-0.0f));
  quotient("zero_inf", patternOf(0.0f), patternOf(inf), patternOf(0.0f));
  quotient("sub_one", patternOf(-sub), patternOf(1.0f), patternOf(-0.0f));
  quotient("one_sub", patternOf(1.0f), patternOf(-sub), patternOf(-inf));
  // Quotients below the smallest normal number are zeros of the XOR sign;
  // above the largest finite number infinities. A quotient of about
  // 2^253 lies past the exponent field's doubled range and still
  // overflows.
  quotient("underflow", patternOf(-minNormal), patternOf(3.0f), patternOf(-0.0f));
  quotient("underflow_far", patternOf(minNormal), patternOf(-std::ldexp(1.0f, 127)), patternOf(-0.0f));
  quotient("overflow", patternOf(maxf), patternOf(0.5f), patternOf(inf));
  quotient("overflow_far", patternOf(-std::ldexp(1.0f, 127)), patternOf(minNormal), patternOf(-inf));
  quotient("overflow_farthest", patternOf(maxf), patternOf(-minNormal), patternOf(-inf));

  // NaN quotients of a negative sign XOR at half precision (the core
  // generator's bench gave 0xFC01 there against the model's 0x7C01), at the
  // widest fraction of the class up to 44 and at the widest the core serves.
  for (const Format& f : {kHalf, Format::ieee(11, 44), Format::ieee(11, 52)}) {
    const unsigned long top = (1ul << f.wE) - 1;
    auto at = [&](const std::string& what, Pattern x, Pattern y) {
      rows.push_back({"Div_" + what + "_" + formatName(f.wE, f.wF), divSqrt(f.wE, f.wF), {f, f, kBit}, f,
                      {x, y, Pattern(static_cast<simulation::SINT>(0))}, canonicalNaN(f.wE, f.wF),
                      selectOptions(0, f.wF)});
    };
    at("mzero_zero", ieeePattern(f.wE, f.wF, true, 0, 0), ieeePattern(f.wE, f.wF, false, 0, 0));
    at("inf_minf", infinity(f.wE, f.wF, false), infinity(f.wE, f.wF, true));
    at("negative_NaN_one", ieeePattern(f.wE, f.wF, true, top, 3), ieeePattern(f.wE, f.wF, false, top >> 1, 0));
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPDivSqrtSpecialRows, ::testing::ValuesIn(divSqrtSpecialRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- regular named rows

// Regular results within the bound, with the exponent fields the datapath
// must give.
struct RegularRow {
  std::string what;
  int wE, wF;
  unsigned select;
  Pattern x, y;
  // The accepted biased exponent fields of the result (a rounding carry
  // may raise a significand of all ones into the next binade).
  std::vector<unsigned long> exponents;
};

void checkRegularRows(const std::vector<RegularRow>& rows) {
  for (const RegularRow& r : rows) {
    const Format f = Format::ieee(r.wE, r.wF);
    CoreHarness harness(divSqrt(r.wE, r.wF), {f, f, kBit}, {f}, selectOptions(r.select, r.wF));
    const std::vector<Pattern> operands{r.x, r.y, Pattern(static_cast<simulation::SINT>(r.select))};
    const HarnessReport report = harness.run({operands});
    EXPECT_TRUE(report.passed()) << r.what << ": " << report.describe();
    mqx::Evaluator& ev = harness.evaluator();
    for (std::size_t i = 0; i < operands.size(); ++i) ev.setInput(static_cast<int>(i), operands[i].get());
    ev.evaluate();
    const Fields got = fieldsOf(Pattern(ev.output(0)), r.wE, r.wF);
    EXPECT_FALSE(got.negative) << r.what;
    EXPECT_NE(std::count(r.exponents.begin(), r.exponents.end(), got.exponent), 0) << r.what << ": exponent field "
                                                                                    << got.exponent;
  }
}

// The widest format of every table class.
const std::vector<std::pair<int, int>> kWidestOfEachClass{{8, 10},  {8, 17},  {8, 23}, {8, 26},
                                                          {11, 35}, {11, 44}, {11, 52}};

// The root's exponent: 2^(2k + 1) has the root sqrt(2) 2^k (odd unbiased
// exponents read sqrt(2 + 2f) / 2, even ones sqrt(1 + f) / 2), 4^k the root
// 2^k; the largest significand of each parity stays in its binade or
// carries into the next one by rounding, never by the quotient's
// exponent increment.
TEST(FPDivSqrtNamedRows, RootExponents) {
  std::vector<RegularRow> rows;
  const unsigned long bias = 127;
  for (long k : {-63L, -1L, 0L, 1L, 63L}) {
    const unsigned long e = static_cast<unsigned long>(static_cast<long>(bias) + k);
    rows.push_back({"two_to_2k_plus_1, k=" + std::to_string(k), 8, 23, 1,
                    ieeePattern(8, 23, false, static_cast<unsigned long>(static_cast<long>(bias) + 2 * k + 1), 0),
                    patternOf(1.0f), {e}});
    rows.push_back({"four_to_k, k=" + std::to_string(k), 8, 23, 1,
                    ieeePattern(8, 23, false, static_cast<unsigned long>(static_cast<long>(bias) + 2 * k), 0),
                    patternOf(-1.0f), {e}});
  }
  rows.push_back({"three", 8, 23, 1, patternOf(3.0f), patternOf(0.0f), {bias}});
  rows.push_back({"six", 8, 23, 1, patternOf(6.0f), patternOf(0.0f), {bias + 1}});
  rows.push_back({"min_normal", 8, 23, 1, patternOf(std::numeric_limits<float>::min()), patternOf(0.0f), {bias - 63}});
  rows.push_back({"max", 8, 23, 1, patternOf(std::numeric_limits<float>::max()), patternOf(0.0f), {bias + 63, bias + 64}});
  // The largest arguments of both table functions at the widest fraction
  // of every table class, where the polynomial comes closest to 1.
  for (auto [wE, wF] : kWidestOfEachClass) {
    const unsigned long b = (1ul << (wE - 1)) - 1;
    const mpz_class ones = (mpz_class(1) << wF) - 1;
    rows.push_back({"largest_odd_exponent_" + formatName(wE, wF), wE, wF, 1, ieeePattern(wE, wF, false, b + 1, ones),
                    ieeePattern(wE, wF, false, b, 0), {b, b + 1}});
    rows.push_back({"largest_even_exponent_" + formatName(wE, wF), wE, wF, 1, ieeePattern(wE, wF, false, b, ones),
                    ieeePattern(wE, wF, false, b, 0), {b, b + 1}});
  }
  checkRegularRows(rows);
}

// Quotients of significands on both sides of 1, a rounding carry out of the
// fraction, divisors of fraction zero (the reciprocal's polynomial at u =
// 0, below 1) and of all ones, at the widest fraction of every class.
TEST(FPDivSqrtNamedRows, QuotientExponents) {
  std::vector<RegularRow> rows;
  for (auto [wE, wF] : kWidestOfEachClass) {
    const unsigned long b = (1ul << (wE - 1)) - 1;
    const mpz_class ones = (mpz_class(1) << wF) - 1;
    const mpz_class half = mpz_class(1) << (wF - 1);
    auto v = [&](unsigned long e, const mpz_class& f) { return ieeePattern(wE, wF, false, e, f); };
    const std::string n = "_" + formatName(wE, wF);
    rows.push_back({"one_by_one" + n, wE, wF, 0, v(b, 0), v(b, 0), {b}});
    rows.push_back({"x_by_power_of_two" + n, wE, wF, 0, v(b + 3, half + 1), v(b + 1, 0), {b + 2}});
    rows.push_back({"ones_by_power_of_two" + n, wE, wF, 0, v(b + 3, ones), v(b - 2, 0), {b + 5, b + 6}});
    rows.push_back({"above_one" + n, wE, wF, 0, v(b, half + 1), v(b, half), {b}});
    rows.push_back({"below_one" + n, wE, wF, 0, v(b, half), v(b, half + 1), {b - 1}});
    rows.push_back({"by_ones" + n, wE, wF, 0, v(b, 0), v(b, ones), {b - 1}});
    rows.push_back({"ones_by_ones" + n, wE, wF, 0, v(b + 4, ones), v(b, ones), {b + 3, b + 4}});
    rows.push_back({"smallest_result" + n, wE, wF, 0, v(b, ones), v(b + b - 1, 0), {1}});
    rows.push_back({"largest_result" + n, wE, wF, 0, v(2 * b, ones), v(b, 0), {2 * b}});
  }
  checkRegularRows(rows);
}

// Quotients within one unit above the smallest normal number: the datapath
// gives a result within one unit, never the zero of a flush. A quotient of
// equal significands is 2^emin exactly (the approximation of the quotient
// of significands lay just below 1, and the result below 2^emin flushed).
// The pairs of (5,10) operands of x's smallest exponent, and the exact
// quotient 2^(1 - bias) of two all-ones significands at (8,23), (11,44) and
// (11,52).
TEST(FPDivSqrtNamedRows, SmallestNormalQuotient) {
  struct Case {
    int wE, wF;
    Vectors vectors;
  };
  std::vector<Case> cases;
  {
    // The quotient of significands lies in (1/2, 2): exponent fields 1 over
    // 15 (x's significand within a unit of y's) and 1 over 14 (x's
    // significand near 1, y's near 2) reach it.
    Vectors near;
    for (unsigned long ey : {14ul, 15ul})
      for (unsigned long fx = 0; fx < 1024; ++fx)
        for (unsigned long fy = 0; fy < 1024; ++fy) {
          const bool candidate = ey == 15 ? fy + 2 >= fx && fy <= fx + 2 : fx < 16 && fy >= 1008;
          if (!candidate) continue;
          const Pattern x = ieeePattern(5, 10, fx % 2 == 0, 1, fx), y = ieeePattern(5, 10, false, ey, fy);
          if (nearTheSmallestNormal(x, y, 5, 10)) near.push_back({x, y, Pattern(simulation::SINT{0})});
        }
    cases.push_back({5, 10, near});
  }
  for (auto [wE, wF] : std::vector<std::pair<int, int>>{{8, 23}, {11, 44}, {11, 52}}) {
    const unsigned long bias = (1ul << (wE - 1)) - 1;
    const mpz_class ones = (mpz_class(1) << wF) - 1;
    cases.push_back({wE, wF, {{ieeePattern(wE, wF, false, 1, ones), ieeePattern(wE, wF, true, bias, ones),
                               Pattern(simulation::SINT{0})}}});
  }
  for (const Case& c : cases) {
    ASSERT_FALSE(c.vectors.empty()) << formatName(c.wE, c.wF);
    const Format f = Format::ieee(c.wE, c.wF);
    CoreHarness harness(divSqrt(c.wE, c.wF), {f, f, kBit}, {f}, selectOptions(0, c.wF));
    mqx::Evaluator& ev = harness.evaluator();
    std::size_t equal = 0;
    for (const std::vector<Pattern>& v : c.vectors) {
      for (std::size_t i = 0; i < v.size(); ++i) ev.setInput(static_cast<int>(i), v[i].get());
      ev.evaluate();
      const Pattern got(ev.output(0));
      const std::string operands = bitsText(v[0], f.width()) + " " + bitsText(v[1], f.width());
      EXPECT_FALSE(isZero(got, c.wE, c.wF)) << operands;
      const Fields x = fieldsOf(v[0], c.wE, c.wF), y = fieldsOf(v[1], c.wE, c.wF);
      if (x.fraction == y.fraction) {
        ++equal;
        const Fields r = fieldsOf(got, c.wE, c.wF);
        EXPECT_EQ(r.negative, x.negative != y.negative) << operands;
        EXPECT_EQ(r.exponent, 1u) << operands;
        EXPECT_EQ(r.fraction, 0) << operands;
      }
      const HarnessReport report = harness.run({v});
      EXPECT_TRUE(report.passed()) << report.describe();
    }
    EXPECT_GT(equal, 0u) << formatName(c.wE, c.wF);
  }
}

// ---------------------------------------------------------------- the table

// The request of the reciprocal (body C) and of the two roots (the square
// root's faithful column) at both ends of every class, the reciprocal's
// raised to the roots' degree 5 above 44 bits, where body C gives 4; the
// made model's one table holds the reciprocal's rows in its lower half and
// each root's in an eighth above it, addressed by s and, for the root, 0
// and the parity.
TEST(FPDivSqrtTable, ThreeFunctionsInOneTable) {
  struct Class {
    int low, high;
    TabGenParams inverse, root;
  };
  const std::vector<Class> classes{{5, 10, {10, 13, 1}, {10, 11, 1}},  {11, 17, {17, 20, 2}, {17, 18, 2}},
                                   {18, 23, {23, 26, 2}, {23, 24, 2}}, {24, 26, {26, 29, 2}, {26, 27, 2}},
                                   {27, 35, {35, 38, 3}, {35, 36, 3}}, {36, 44, {44, 47, 4}, {44, 45, 4}},
                                   {45, 52, {52, 55, 5}, {52, 53, 5}}};
  for (const Class& c : classes)
    for (int wF : {c.low, c.high}) {
      const int wE = wF > 26 ? 11 : 8;
      const Format f = Format::ieee(wE, wF);
      CoreHarness harness(divSqrt(wE, wF), {f, f, kBit}, {f}, boundOptions(boundOf(0, wF)));
      const DMFxPTableGenerator* table = nullptr;
      int tables = 0;
      for (const CFuncUnit* unit : harness.model().GetFuncUnits())
        if (auto* math = dynamic_cast<const CMathFunc*>(unit))
          if (auto* t = dynamic_cast<const DMFxPTableGenerator*>(math->GetCore())) {
            table = t;
            ++tables;
          }
      ASSERT_EQ(tables, 1) << wF;
      EXPECT_EQ(describe(table->m_params), describe({c.inverse, c.root, c.root})) << wF;
      ASSERT_EQ(table->m_fileIntervals.size(), 3u) << wF;
      const int rows = table->m_fileIntervals[0];
      EXPECT_EQ(table->m_fileIntervals[1], rows / 4) << wF;
      EXPECT_EQ(table->m_fileIntervals[2], rows / 4) << wF;
      // rows is a power of two: the address has one bit more than the
      // reciprocal's rows need.
      EXPECT_EQ(rows & (rows - 1), 0) << wF;
      EXPECT_EQ(simulation::bitsForAddr(table->getIntervals()), simulation::bitsForAddr(static_cast<std::uint64_t>(rows)) + 1)
          << wF;
    }
}

// ---------------------------------------------------------------- formats and ports refused

// Fraction widths above 52, past the coefficient tables, end with
// NOMORA_FORMAT_UNSUPPORTED naming the core and the format, as do
// fractions too narrow for the table's address; the model is destroyed
// whole. The widths of the top class up to 52 are served.
TEST(FPDivSqrtFormats, ServedOrRefused) {
  struct Row {
    int wE, wF;
    std::string condition;
  };
  const std::string tables = " is above 52, the widest the coefficient tables are made for";
  // The narrowest class reads the address bits of its table from y's
  // fraction: every served width has at least as many.
  DMFxPTableGenerator narrowest(false, {{10, 13, 1}, {10, 11, 1}, {10, 11, 1}},
                                {"inverse.cache", "sqrt1pxo2.cache", "sqrt2p2xo2.cache"});
  const int a = static_cast<int>(simulation::bitsForAddr(narrowest.getIntervals())) - 1;
  const std::vector<Row> rows{
      {11, 44, ""},
      {11, 45, ""},
      {11, 52, ""},
      {11, 53, "the fraction width 53" + tables},
      {5, a, ""},
      {5, a - 1, "the coefficient table reads " + std::to_string(a) + " address bits of " + std::to_string(a - 1) +
                     " fraction bits"},
      {5, 2, "the coefficient table reads 3 address bits of 2 fraction bits"},
  };
  for (const Row& r : rows) {
    const Format f = Format::ieee(r.wE, r.wF);
    const std::string name = formatName(r.wE, r.wF);
    if (r.condition.empty()) {
      for (unsigned select : {0u, 1u}) {
        CoreHarness harness(divSqrt(r.wE, r.wF), {f, f, kBit}, {f}, selectOptions(select, r.wF));
        const Vectors vectors = awayFromTheSmallestNormal(
            withSelect(f.width() <= 16 ? pairs(everyEncoding(r.wE, r.wF), allSpecialPatterns(r.wE, r.wF))
                                       : seededVectors({f, f}, 2000, 93),
                       select),
            r.wE, r.wF);
        const HarnessReport report = harness.run(vectors);
        EXPECT_TRUE(report.passed()) << name << " select " << select << ": " << report.describe();
      }
      continue;
    }
    const std::size_t netsBefore = CNet::liveCount();
    {
      UnitModel m({f, f, kBit}, {f});
      m.add(new DMFloatDivSqrt(static_cast<unsigned>(r.wE), static_cast<unsigned>(r.wF)));
      try {
        m.model->Make();
        ADD_FAILURE() << name << ": Make returned";
      } catch (const OSRLAException& e) {
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << name;
        EXPECT_EQ(e.getMessage(), "The function core DMFloatDivSqrt cannot be built for the format (wE=" +
                                      std::to_string(r.wE) + ", wF=" + std::to_string(r.wF) + "): " + r.condition + ".")
            << name;
      }
    }
    EXPECT_EQ(CNet::liveCount(), netsBefore) << name;
  }
}

std::vector<Restriction> divSqrtRestrictions() {
  const Format s = Format::ieee(8, 23);
  const Format sl = Format::fplib(8, 23);
  const Format d = Format::ieee(11, 52);
  const Format fixed = Format::fixed(32, 0, false);
  auto make = [] { return new DMFloatDivSqrt(); };
  std::vector<Restriction> rows;
  rows.push_back({"DivSqrt FPLib x", {sl, s, kBit}, {s}, make, "", "DMFloatDivSqrt: input format unsupported"});
  rows.push_back({"DivSqrt FPLib y", {s, sl, kBit}, {s}, make, "", "DMFloatDivSqrt: input format unsupported"});
  rows.push_back({"DivSqrt fixed-point x", {fixed, s, kBit}, {s}, make, "", "DMFloatDivSqrt: input format unsupported"});
  rows.push_back({"DivSqrt differing formats", {s, d, kBit}, {s}, make,
                  "portX.getWE()==portY.getWE() && portX.getWF() == portY.getWF()", "ports must have the same type"});
  rows.push_back({"DivSqrt FPLib output port", {s, s, kBit}, {sl}, make, "",
                  "DMFloatDivSqrt: output port O_0 of unit dut asks for 34 bits of a result of 32 bits"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(DivSqrtWrapper, FPFrameRestrictions, ::testing::ValuesIn(divSqrtRestrictions()),
                         [](const ::testing::TestParamInfo<Restriction>& info) { return testName(info.param.what); });

// The kernel alone, on signals of a generation model: one IEEE result of the
// operands' widths; the formats it cannot serve are refused before anything
// is built, and operands it cannot read end the process with its checks.
TEST(FPDivSqrtKernel, RunsOnGivenSignals) {
  BuilderBench b;
  DMFloatDivSqrt core(5, 5);
  std::vector<vorsk::Signal*> os;
  vorsk::FunctionGenerationOptions options;
  core.decomposeKernel(os, {b.input("x", kSingle), b.input("y", kSingle), b.input("s", kBit)},
                       b.input("en", kBit), options);
  ASSERT_EQ(os.size(), 1u);
  ASSERT_NE(os[0]->fp(), nullptr);
  EXPECT_EQ(os[0]->fp()->exp(), 8);
  EXPECT_EQ(os[0]->fp()->frac(), 23);
  EXPECT_EQ(core.m_wE, 8u);
  EXPECT_EQ(core.m_wF, 23u);
  EXPECT_EQ(b.mathUnits().size(), 2u); // the table and the polynomial evaluator

  BuilderBench wide;
  const Format f = Format::ieee(11, 53);
  const std::size_t units = wide.mathUnits().size();
  try {
    core.decomposeKernel(os, {wide.input("x", f), wide.input("y", f), wide.input("s", kBit)}, nullptr, options);
    ADD_FAILURE() << "the kernel built a table for wF = 53";
  } catch (const OSRLAException& e) {
    EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
  }
  EXPECT_EQ(wide.mathUnits().size(), units);
}

class FPDivSqrtKernelChecks : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FPDivSqrtKernelChecks, EndTheProcess) {
  struct Case {
    std::string what;
    std::vector<Format> operands;
    std::string expression;
  };
  const std::vector<Case> cases{
      {"two operands", {kSingle, kSingle}, "is.size()==3"},
      {"fixed-point x", {Format::fixed(32, 0, false), kSingle, kBit}, "x->fp()!=NULL"},
      {"fixed-point y", {kSingle, Format::fixed(32, 0, false), kBit}, "y->fp()!=NULL"},
      {"differing formats", {kSingle, kDouble, kBit},
       "x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac()"},
      {"select of two bits", {kSingle, kSingle, Format::fixed(2, 0, false)}, "s->getType()->width()==1"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          BuilderBench b;
          DMFloatDivSqrt core;
          std::vector<vorsk::Signal*> is;
          for (std::size_t i = 0; i < c.operands.size(); ++i) is.push_back(b.input("in" + std::to_string(i), c.operands[i]));
          std::vector<vorsk::Signal*> os;
          vorsk::FunctionGenerationOptions options;
          core.decomposeKernel(os, is, nullptr, options);
        },
        ::testing::ExitedWithCode(100), literally(c.expression))
        << c.what;
}

// ---------------------------------------------------------------- sweeps

class FPDivSqrtSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(FPDivSqrtSweep, DatapathKeepsItsBound) { checkSweep(GetParam()); }

std::vector<Sweep> divSqrtSweeps() {
  std::vector<Sweep> rows;
  const Format h = Format::ieee(5, 10);
  // The root of every encoding of (5,10), y varying with x.
  rows.push_back({"Sqrt_every_5_10", divSqrt(5, 10), {h, h, kBit}, {h}, selectOptions(1, 10), [] {
                    const std::vector<Pattern> all = everyEncoding(5, 10);
                    Vectors v;
                    for (std::size_t i = 0; i < all.size(); ++i) v.push_back({all[i], all[(i * 37) % all.size()]});
                    return withSelect(v, 1);
                  }});
  // The quotient of every significand pair at one exponent pair of (5,10)
  // (x in [2, 4), y in [1, 2); eight parts by x's top fraction bits), and
  // of every exponent pair for a table of significands (four parts by x's
  // exponent).
  for (int part = 0; part < 8; ++part)
    rows.push_back({"Div_significands_5_10_part" + std::to_string(part), divSqrt(5, 10), {h, h, kBit}, {h},
                    selectOptions(0, 10), [part] {
                      std::vector<Pattern> xs, ys;
                      const unsigned long first = static_cast<unsigned long>(part) << 7;
                      for (unsigned long f = first; f < first + 128; ++f) xs.push_back(ieeePattern(5, 10, false, 16, f));
                      for (unsigned long f = 0; f < 1024; ++f) ys.push_back(ieeePattern(5, 10, true, 15, f));
                      return withSelect(pairs(xs, ys), 0);
                    }});
  for (int part = 0; part < 4; ++part)
    rows.push_back({"Div_exponents_5_10_part" + std::to_string(part), divSqrt(5, 10), {h, h, kBit}, {h},
                    selectOptions(0, 10), [part] {
                      const std::vector<unsigned long> fractions = significandTable(10);
                      std::vector<Pattern> xs, ys;
                      for (unsigned long e = 0; e < 32; ++e)
                        for (unsigned long f : fractions) {
                          if (e / 8 == static_cast<unsigned long>(part)) xs.push_back(ieeePattern(5, 10, e % 2 == 0, e, f));
                          ys.push_back(ieeePattern(5, 10, e % 3 == 0, e, f));
                        }
                      return awayFromTheSmallestNormal(withSelect(pairs(xs, ys), 0), 5, 10);
                    }});
  // 100,000 seeded vectors at (8,23) per select (two parts each), 10,000 at
  // (11,44), the widest format of its class, and 4,000 at (11,48) and
  // (11,52) in the top class, whose reciprocal is read at the roots' degree.
  unsigned long seed = 6800;
  for (unsigned select : {0u, 1u}) {
    const std::string op = select == 0 ? "Div" : "Sqrt";
    for (int part = 0; part < 2; ++part)
      rows.push_back({op + "_seeded_8_23_part" + std::to_string(part), divSqrt(8, 23), {kSingle, kSingle, kBit},
                      {kSingle}, selectOptions(select, 23),
                      [s = ++seed, select] {
                        return awayFromTheSmallestNormal(withSelect(seededVectors({kSingle, kSingle}, 50000, s), select), 8, 23);
                      }});
    for (auto [wF, count] : std::vector<std::pair<int, std::size_t>>{{44, 10000}, {48, 4000}, {52, 4000}}) {
      const Format w = Format::ieee(11, wF);
      rows.push_back({op + "_seeded_" + formatName(11, wF), divSqrt(11, wF), {w, w, kBit}, {w},
                      selectOptions(select, wF), [s = ++seed, select, w, count] {
                        return awayFromTheSmallestNormal(withSelect(seededVectors({w, w}, count, s), select), w.wE,
                                                         w.wF);
                      }});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Core, FPDivSqrtSweep, ::testing::ValuesIn(divSqrtSweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return testName(info.param.name); });

// ---------------------------------------------------------------- against MPFR

// The top class measured against MPFR's own quotient and root rather than
// the core's model, on seeded operands whose results are normal numbers
// (quotients within a unit above the smallest one, which may flush, left
// out): the quotient lies within
// one unit in the last place of MPFR's correctly rounded quotient, the root
// is MPFR's root rounded down or up (faithful), and both lie within two
// units of the exact value, the bound the core generator reports. The
// largest distances are printed.
TEST(FPDivSqrtAccuracy, TopClassAgainstMPFR) {
  struct Case {
    int wE, wF;
    unsigned select;
    unsigned long seed;
  };
  const std::vector<Case> cases{{11, 48, 0, 6950}, {11, 48, 1, 6951}, {11, 52, 0, 6952}, {11, 52, 1, 6953}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.select == 0 ? "quotient " : "root ") + formatName(c.wE, c.wF);
    const Format f = Format::ieee(c.wE, c.wF);
    CoreHarness harness(divSqrt(c.wE, c.wF), {f, f, kBit}, {f}, selectOptions(c.select, c.wF));
    mqx::Evaluator& ev = harness.evaluator();
    const mpfr_prec_t p = c.wF + 1, wide = 4 * p;
    // MPFR exponents (value in [2^(e-1), 2^e)) of the normal numbers.
    const long bias = (1L << (c.wE - 1)) - 1;
    const mpfr_exp_t lowest = static_cast<mpfr_exp_t>(2 - bias), highest = static_cast<mpfr_exp_t>(bias + 1);
    mpfr_t x, y, down, up, nearest, exact, got, diff;
    mpfr_inits2(p, x, y, down, up, nearest, got, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(wide, exact, diff, static_cast<mpfr_ptr>(nullptr));
    auto regular = [&](const Pattern& v) {
      return !isNaN(v, c.wE, c.wF) && !isInf(v, c.wE, c.wF) && !isZero(v, c.wE, c.wF) && !isSubnormal(v, c.wE, c.wF);
    };
    auto operation = [&](mpfr_ptr out, mpfr_rnd_t rounding) {
      return c.select == 0 ? mpfr_div(out, x, y, rounding) : mpfr_sqrt(out, x, rounding);
    };
    std::size_t checked = 0;
    double farthestFromNearest = 0, farthestFromExact = 0;
    for (const std::vector<Pattern>& v : seededVectors({f, f}, 3000, c.seed)) {
      if (!regular(v[0]) || (c.select == 0 && !regular(v[1]))) continue;
      if (c.select == 1 && fieldsOf(v[0], c.wE, c.wF).negative) continue;
      if (c.select == 0 && nearTheSmallestNormal(v[0], v[1], c.wE, c.wF)) continue;
      mpfr_set_q(x, valueOf(v[0], c.wE, c.wF, false).get_mpq_t(), MPFR_RNDN);
      if (c.select == 0) mpfr_set_q(y, valueOf(v[1], c.wE, c.wF, false).get_mpq_t(), MPFR_RNDN);
      operation(down, MPFR_RNDD);
      operation(up, MPFR_RNDU);
      operation(nearest, MPFR_RNDN);
      operation(exact, MPFR_RNDN);
      // Both neighbours of the exact value are normal numbers.
      const bool negative = mpfr_signbit(exact) != 0;
      mpfr_srcptr smaller = negative ? up : down, larger = negative ? down : up;
      if (mpfr_get_exp(smaller) < lowest || mpfr_get_exp(larger) > highest) continue;
      ev.setInput(0, v[0].get());
      ev.setInput(1, v[1].get());
      ev.setInput(2, Pattern(static_cast<simulation::SINT>(c.select)).get());
      ev.evaluate();
      const Pattern result(ev.output(0));
      ASSERT_TRUE(regular(result)) << name << ": " << bitsText(v[0], f.width()) << " " << bitsText(v[1], f.width()) << " -> " << bitsText(result, f.width());
      mpfr_set_q(got, valueOf(result, c.wE, c.wF, false).get_mpq_t(), MPFR_RNDN);
      ++checked;
      // In units of the finer last place of the two.
      mpfr_sub(diff, got, nearest, MPFR_RNDN);
      mpfr_mul_2si(diff, diff, p - std::min(mpfr_get_exp(got), mpfr_get_exp(nearest)), MPFR_RNDN);
      const double fromNearest = std::fabs(mpfr_get_d(diff, MPFR_RNDN));
      mpfr_sub(diff, got, exact, MPFR_RNDN);
      mpfr_mul_2si(diff, diff, p - mpfr_get_exp(exact), MPFR_RNDN);
      const double fromExact = std::fabs(mpfr_get_d(diff, MPFR_RNDN));
      farthestFromNearest = std::max(farthestFromNearest, fromNearest);
      farthestFromExact = std::max(farthestFromExact, fromExact);
      const std::string operands = bitsText(v[0], f.width()) + " " + bitsText(v[1], f.width());
      if (c.select == 0)
        EXPECT_LE(fromNearest, 1.0) << name << ": " << operands;
      else
        EXPECT_TRUE(mpfr_equal_p(got, down) || mpfr_equal_p(got, up)) << name << ": " << operands;
      EXPECT_LT(fromExact, 2.0) << name << ": " << operands;
    }
    mpfr_clears(x, y, down, up, nearest, exact, got, diff, static_cast<mpfr_ptr>(nullptr));
    // Most seeded operands give normal results: the sweep is not empty.
    EXPECT_GT(checked, 1500u) << name;
    std::printf("%s: %zu results, at most %.0f unit(s) from MPFR's rounded value, %.4f from the exact value\n",
                name.c_str(), checked, farthestFromNearest, farthestFromExact);
  }
}

// ---------------------------------------------------------------- VHDL

// Single precision, and the widest format of the top class, whose table
// stacks the reciprocal at the roots' degree.
TEST(FPDivSqrtGhdl, BenchPasses) {
  checkGhdlRow({"DivSqrt_8_23", divSqrt(8, 23), {kSingle, kSingle, kBit}, kSingle, boundOptions(boundOf(0, 23))},
               79);
}

TEST(FPDivSqrtGhdl, TopClassBenchPasses) {
  checkGhdlRow({"DivSqrt_11_52", divSqrt(11, 52), {kDouble, kDouble, kBit}, kDouble, boundOptions(boundOf(0, 52))},
               80);
}

} // namespace nomora_div_sqrt_test
