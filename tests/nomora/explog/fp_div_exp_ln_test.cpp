// The divide, exponential and logarithm core: its model per opcode with one
// and three outputs, the model against the machine's expf/exp, logf/log and
// division and against the rational reference, the constants, the table
// requests at every class bound, the named rows of its three datapaths, the
// restrictions of its wrapper, and its unit with three outputs in GHDL.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "cache_test_support.h"
#include "div_exp_ln_test_support.h"
#include "fp_frame_support.h"
#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace div_exp_ln_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

const Format kS = Format::ieee(8, 23);

// ---------------------------------------------------------------- the model

// Function on numbers: x, y, the opcode (any double) and x's flag.
std::vector<NumValue> modelOf(DMFloatDivExpLn& core, double x, double y, double opcode, int flagX = 0) {
  std::vector<NumValue> in;
  for (double v : {x, y, opcode}) {
    NumValue n(NumValue::allocateMPFR(53));
    mpfr_set_d(n.fp, v, MPFR_RNDN);
    in.push_back(n);
  }
  in[0].flag = flagX;
  std::vector<NumValue> out;
  core.Function(out, in, {53}, {MPFR_RNDN}, false);
  for (NumValue& n : in) NumValue::releaseMPFR(n.fp);
  return out;
}

double numberOf(const NumValue& n) { return mpfr_get_d(n.fp, MPFR_RNDN); }

void release(std::vector<NumValue>& out) {
  for (NumValue& n : out) NumValue::releaseMPFR(n.fp);
}

// One output: exactly 0 e^x, exactly 1 ln x, every other opcode x / y,
// flag 0.
TEST(DivExpLnModel, OneOutputPerOpcode) {
  DMFloatDivExpLn core(8, 23, 0, 0);
  struct Case {
    double opcode;
    double expected;
  };
  const double x = 3.0, y = 0.75;
  for (const Case c : {Case{0, std::exp(x)}, Case{1, std::log(x)}, Case{2, x / y}, Case{3, x / y},
                       Case{0.5, x / y}, Case{1.25, x / y}, Case{-1, x / y}}) {
    std::vector<NumValue> out = modelOf(core, x, y, c.opcode);
    ASSERT_EQ(out.size(), 1u) << c.opcode;
    EXPECT_EQ(numberOf(out[0]), c.expected) << c.opcode;
    EXPECT_EQ(out[0].flag, 0) << c.opcode;
    release(out);
  }
}

// Three outputs: e^x, ln x, x / y always; only the one the truncated opcode
// names carries flag 0, and none when x's flag is 1.
TEST(DivExpLnModel, ThreeOutputsFlagTheUnselected) {
  DMFloatDivExpLn core(8, 23, 1, 1);
  struct Case {
    double opcode;
    int flagX;
    std::vector<int> flags;
  };
  const double x = 5.0, y = 4.0;
  for (const Case& c : {Case{0, 0, {0, 1, 1}}, Case{1, 0, {1, 0, 1}}, Case{2, 0, {1, 1, 0}}, Case{1.75, 0, {1, 0, 1}},
                        Case{3, 0, {1, 1, 1}}, Case{1, 1, {1, 1, 1}}, Case{2, 1, {1, 1, 1}}}) {
    std::vector<NumValue> out = modelOf(core, x, y, c.opcode, c.flagX);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(numberOf(out[0]), std::exp(x));
    EXPECT_EQ(numberOf(out[1]), std::log(x));
    EXPECT_EQ(numberOf(out[2]), x / y);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i].flag, c.flags[i]) << c.opcode << " output " << i;
    release(out);
  }
}

// Whether two finite numbers of one sign are at most one step apart.
template <class T> bool withinOneUlp(T expected, const Pattern& got, const Format& f) {
  if (std::isnan(expected) || std::isinf(expected) || expected == 0) return sameResult(expected, got, f);
  mpz_class a(patternOf(expected).get()), b(got.get());
  mpz_class d = a - b;
  return abs(d) <= 1;
}

// The model against the C library and the machine's division at p = 24 and
// 53: special values bit-equal (NaN by class), e^x and ln x within one ulp,
// the quotient bit for bit. Subnormal operands read as zeros; results near
// the bottom of the normal range are left out (the machine's are
// subnormal).
TEST(DivExpLnModel, AgreesWithTheMachine) {
  const FunctionCall single{{kS, kS, kOpcodeFormat}, kS};
  const FunctionCall twice{{kDouble, kDouble, kOpcodeFormat}, kDouble};
  DMFloatDivExpLn s(8, 23, 0, 0), d(11, 52, 0, 0);
  const std::vector<float> floats = someFloats(3000, 17);
  const std::vector<double> doubles = someDoubles(3000, 18);
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const float x = floats[i], y = floats[(i * 7 + 3) % floats.size()];
    const float fx = flushed(x), fy = flushed(y);
    for (long op : {0L, 1L, 2L, 3L}) {
      const float expected = op == 0 ? std::exp(fx) : op == 1 ? std::log(fx) : fx / fy;
      if (std::isfinite(expected) && std::fabs(expected) < 2 * FLT_MIN && expected != 0) continue;
      const Pattern got = single(s, {patternOf(x), patternOf(y), Pattern(static_cast<simulation::SINT>(op))});
      if (op >= 2)
        EXPECT_TRUE(sameResult(expected, got, kS)) << x << " / " << y << ": " << bitsText(got, 32);
      else
        EXPECT_TRUE(withinOneUlp(expected, got, kS)) << "op " << op << " x " << x << ": " << bitsText(got, 32);
    }
  }
  for (std::size_t i = 0; i < doubles.size(); ++i) {
    const double x = doubles[i], y = doubles[(i * 5 + 1) % doubles.size()];
    const double fx = flushed(x), fy = flushed(y);
    for (long op : {0L, 1L, 2L}) {
      const double expected = op == 0 ? std::exp(fx) : op == 1 ? std::log(fx) : fx / fy;
      if (std::isfinite(expected) && std::fabs(expected) < 2 * DBL_MIN && expected != 0) continue;
      const Pattern got = twice(d, {patternOf(x), patternOf(y), Pattern(static_cast<simulation::SINT>(op))});
      if (op == 2)
        EXPECT_TRUE(sameResult(expected, got, kDouble)) << x << " / " << y;
      else
        EXPECT_TRUE(withinOneUlp(expected, got, kDouble)) << "op " << op << " x " << x;
    }
  }
}

// The quotient of the model equals the rational reference at (5,10) over
// every pair of the special classes and seeded pairs.
TEST(DivExpLnModel, QuotientEqualsTheRationalReference) {
  const Format h = Format::ieee(5, 10);
  const FunctionCall call{{h, h, kOpcodeFormat}, h};
  DMFloatDivExpLn core(5, 10, 0, 0);
  std::size_t checked = 0;
  for (const std::vector<Pattern>& v : seededVectors({h, h}, 20000, 19)) {
    bool negative = false;
    if (isNaN(v[0], 5, 10) || isNaN(v[1], 5, 10) || isInf(v[0], 5, 10) || isInf(v[1], 5, 10)) continue;
    const mpq_class qx = valueOf(v[0], 5, 10, false, &negative), qy = valueOf(v[1], 5, 10, false, &negative);
    if (qx == 0 || qy == 0) continue;
    const Pattern got = call(core, {v[0], v[1], Pattern(2)});
    const mpq_class q = qx / qy;
    EXPECT_EQ(bitsText(got, 16), bitsText(roundRational(q, false, 5, 10, false), 16))
        << bitsText(v[0], 16) << " / " << bitsText(v[1], 16);
    ++checked;
  }
  EXPECT_GT(checked, 10000u);
}

// ---------------------------------------------------------------- constants and tables

// 1/ln 2 at wF + 6 bits and ln 2 at wF + 11 bits, each rounded to nearest.
TEST(DivExpLnConstants, EqualMPFRsAtTheirPrecisions) {
  for (unsigned wF : {10u, 23u, 52u}) {
    const DMFloatDivExpLn core(8, wF, 0, 0);
    mpfr_ptr ooLog2 = core.setupCstOOlog2();
    mpfr_ptr log2 = core.setupCstlog2();
    EXPECT_EQ(mpfr_get_prec(ooLog2), static_cast<mpfr_prec_t>(wF + 6));
    EXPECT_EQ(mpfr_get_prec(log2), static_cast<mpfr_prec_t>(wF + 11));
    mpfr_t ln2, expected, exact;
    mpfr_inits2(static_cast<mpfr_prec_t>(wF + 6), ln2, expected, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(exact, static_cast<mpfr_prec_t>(wF + 11));
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_ui_div(expected, 1, ln2, MPFR_RNDN);
    mpfr_const_log2(exact, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(ooLog2, expected)) << wF;
    EXPECT_TRUE(mpfr_equal_p(log2, exact)) << wF;
    mpfr_clears(ln2, expected, exact, static_cast<mpfr_ptr>(nullptr));
    NumValue::releaseMPFR(ooLog2);
    NumValue::releaseMPFR(log2);
  }
}

// At both sides of every class bound the made model holds the exponential's
// table (three bits wider than the result) and the shared table of ln(1 + z)/z,
// ln((1 + z)/2)/(z - 1) and 1/(1 + f); every operation keeps its bound there.
TEST(DivExpLnTables, RequestsAtEveryClassBound) {
  struct Class {
    int bound;
    TabGenParams exp, ln, inverse;
  };
  const std::vector<Class> classes{{10, {10, 13, 1}, {10, 13, 1}, {10, 14, 1}}, {17, {17, 20, 2}, {17, 20, 2}, {17, 21, 2}},
                                   {23, {23, 26, 2}, {23, 26, 2}, {23, 27, 2}}, {26, {26, 29, 2}, {26, 29, 2}, {26, 30, 2}},
                                   {35, {35, 38, 3}, {35, 38, 3}, {35, 39, 3}}, {44, {44, 47, 4}, {44, 47, 4}, {44, 48, 4}},
                                   {99, {52, 55, 5}, {52, 55, 4}, {52, 56, 4}}};
  unsigned long seed = 700;
  for (int wF : {10, 11, 17, 18, 23, 24, 26, 27, 35, 36, 44, 45, 52}) {
    const Class* c = &classes.back();
    for (const Class& k : classes)
      if (wF <= k.bound) {
        c = &k;
        break;
      }
    EXPECT_EQ(describe({DMFloatDivExpLn::getTableParamsCaseEXP(wF)}), describe({c->exp}));
    EXPECT_EQ(describe({DMFloatDivExpLn::getTableParamsSQRT(wF)}), describe({nomora::sqrtFaithfulTableParams(wF)}));
    const int wE = wF <= 27 ? 8 : 11;
    const Format f = Format::ieee(wE, wF);
    for (int fr : {0, 1}) {
      CoreHarness harness([=] { return new DMFloatDivExpLn(static_cast<unsigned>(wE), static_cast<unsigned>(wF), fr, 1); },
                          {f, f, kOpcodeFormat}, {f, f, f}, divExpLnOptions(OP_EXP, fr, true));
      EXPECT_EQ(describe(madeTableRequests(harness.model())), describe({c->exp, c->ln, c->ln, c->inverse})) << wF;
      for (DivExpLnOp op : {OP_EXP, OP_LN, OP_DIV}) {
        const Vectors vectors = withOpcode(operandsFor(op, wE, wF, 300, ++seed), op);
        HarnessOptions o = divExpLnOptions(op, fr, true);
        o.allowedSkips = 2 * vectors.size();
        CoreHarness h2([=] { return new DMFloatDivExpLn(static_cast<unsigned>(wE), static_cast<unsigned>(wF), fr, 1); },
                       {f, f, kOpcodeFormat}, {f, f, f}, o);
        const HarnessReport report = h2.run(vectors);
        EXPECT_TRUE(report.passed()) << opName(op) << " Fr " << fr << " at wF " << wF << ": " << report.describe();
      }
    }
  }
}

// The records the core reads: e^y/2 ("eatxo2.cache", three bits wider)
// holds exactly 1/2 at u = 0, so that e^x of the smallest operands is 1.
TEST(DivExpLnRecords, ExponentialRowsHoldOneHalfAtZero) {
  const nomora_cache_test::CacheFile& file = nomora_cache_test::installedFile("eatxo2.cache");
  for (int wF : {10, 17, 23, 26, 35, 44, 52}) {
    const TabGenParams key = DMFloatDivExpLn::getTableParamsCaseEXP(wF);
    const nomora_cache_test::CacheRecord* record = file.find(key);
    ASSERT_NE(record, nullptr) << describe({key});
    EXPECT_EQ(nomora_cache_test::coefficientValue(*record, 0, 0), mpq_class(1, 2)) << describe({key});
  }
}

// The inverse rows the divider reads ("inverse.cache", four guard bits)
// hold exactly 1 at u = 0: the divider takes a divisor's fraction as zero
// exactly when its polynomial reaches weight 1.
TEST(DivExpLnRecords, InverseRowsHoldOneAtZero) {
  const nomora_cache_test::CacheFile& file = nomora_cache_test::installedFile("inverse.cache");
  for (int wF : {10, 17, 23, 26, 35, 44, 52}) {
    const TabGenParams key = DMFloatDivExpLn::getTableParamsDivPolyApproxCR(wF);
    const nomora_cache_test::CacheRecord* record = file.find(key);
    ASSERT_NE(record, nullptr) << describe({key});
    EXPECT_EQ(nomora_cache_test::coefficientValue(*record, 0, 0), mpq_class(1)) << describe({key});
  }
}

// ---------------------------------------------------------------- named rows

Pattern opcode(long op) { return Pattern(static_cast<simulation::SINT>(op)); }
Pattern bitsF(std::uint32_t b) { return Pattern(static_cast<simulation::SINT>(b)); }

SpecialRow singleRow(const std::string& name, int fr, float x, float y, long op, std::uint32_t expected) {
  HarnessOptions o = divExpLnOptions(op >= 2 ? OP_DIV : static_cast<DivExpLnOp>(op), fr, false);
  return {name, [fr] { return new DMFloatDivExpLn(8, 23, fr, 0); }, {kS, kS, kOpcodeFormat}, kS,
          {patternOf(x), patternOf(y), opcode(op)}, bitsF(expected), o};
}

float fromBits(std::uint32_t b) { return floatOf(b); }

class DivExpLnRows : public ::testing::TestWithParam<SpecialRow> {};

TEST_P(DivExpLnRows, DatapathGivesTheBits) { checkSpecialRow(GetParam()); }

std::vector<SpecialRow> namedRows() {
  const float inf = INFINITY, nan = NAN;
  const std::uint32_t canonicalNaN = 0x7f800001u, one = 0x3f800000u, posInf = 0x7f800000u, negInf = 0xff800000u;
  std::vector<SpecialRow> rows;
  for (int fr : {0, 1}) {
    const std::string m = fr == 0 ? "_Fr0" : "_Fr1";
    // e^x.
    rows.push_back(singleRow("Exp_plus_infinity" + m, fr, inf, 1, 0, posInf));
    rows.push_back(singleRow("Exp_minus_infinity" + m, fr, -inf, 1, 0, 0));
    rows.push_back(singleRow("Exp_NaN" + m, fr, nan, 1, 0, canonicalNaN));
    rows.push_back(singleRow("Exp_2_to_9" + m, fr, 512.0f, 1, 0, posInf));
    rows.push_back(singleRow("Exp_minus_2_to_9" + m, fr, -512.0f, 1, 0, 0));
    rows.push_back(singleRow("Exp_2_to_9_below" + m, fr, 511.99997f, 1, 0, posInf));
    rows.push_back(singleRow("Exp_plus_zero" + m, fr, 0.0f, 1, 0, one));
    rows.push_back(singleRow("Exp_minus_zero" + m, fr, -0.0f, 1, 0, one));
    rows.push_back(singleRow("Exp_subnormal" + m, fr, -fromBits(0x00000003u), 1, 0, one));
    rows.push_back(singleRow("Exp_smallest_normal" + m, fr, FLT_MIN, 1, 0, one));
    // The fraction is rounded from a polynomial within a quarter of a unit:
    // the float's own value (cut, these results lay one step below it).
    rows.push_back(singleRow("Exp_largest_finite_result" + m, fr, 88.72283f, 1, 0, bitsOf(std::exp(88.72283f))));
    rows.push_back(singleRow("Exp_overflow" + m, fr, 88.7229f, 1, 0, posInf));
    rows.push_back(singleRow("Exp_smallest_normal_result" + m, fr, -87.33654f, 1, 0, bitsOf(std::exp(-87.33654f))));
    rows.push_back(singleRow("Exp_underflow" + m, fr, -87.5f, 1, 0, 0));
    rows.push_back(singleRow("Exp_one" + m, fr, 1.0f, 1, 0, bitsOf(std::exp(1.0f))));
    rows.push_back(singleRow("Exp_ln2" + m, fr, 0.6931472f, 1, 0, bitsOf(std::exp(0.6931472f))));
    // ln x.
    rows.push_back(singleRow("Ln_one" + m, fr, 1.0f, 1, 1, 0));
    rows.push_back(singleRow("Ln_plus_zero" + m, fr, 0.0f, 1, 1, negInf));
    rows.push_back(singleRow("Ln_minus_zero" + m, fr, -0.0f, 1, 1, negInf));
    rows.push_back(singleRow("Ln_subnormal" + m, fr, fromBits(0x00000005u), 1, 1, negInf));
    rows.push_back(singleRow("Ln_plus_infinity" + m, fr, inf, 1, 1, posInf));
    rows.push_back(singleRow("Ln_minus_infinity" + m, fr, -inf, 1, 1, canonicalNaN));
    rows.push_back(singleRow("Ln_negative" + m, fr, -2.5f, 1, 1, canonicalNaN));
    rows.push_back(singleRow("Ln_NaN" + m, fr, nan, 1, 1, canonicalNaN));
    rows.push_back(singleRow("Ln_just_below_one" + m, fr, fromBits(0x3f7fffffu), 1, 1, bitsOf(std::log(fromBits(0x3f7fffffu)))));
    rows.push_back(singleRow("Ln_just_above_one" + m, fr, fromBits(0x3f800001u), 1, 1, bitsOf(std::log(fromBits(0x3f800001u)))));
    rows.push_back(singleRow("Ln_one_half" + m, fr, 0.5f, 1, 1, bitsOf(std::log(0.5f))));
    rows.push_back(singleRow("Ln_two" + m, fr, 2.0f, 1, 1, bitsOf(std::log(2.0f))));
    rows.push_back(singleRow("Ln_largest" + m, fr, FLT_MAX, 1, 1, bitsOf(std::log(FLT_MAX))));
    rows.push_back(singleRow("Ln_smallest_normal" + m, fr, FLT_MIN, 1, 1, bitsOf(std::log(FLT_MIN))));
    // x / y, opcodes 2 and 3.
    for (long op : {2L, 3L}) {
      const std::string d = "Div" + std::to_string(op) + "_";
      rows.push_back(singleRow(d + "zero_by_zero" + m, fr, 0.0f, -0.0f, op, canonicalNaN));
      rows.push_back(singleRow(d + "infinity_by_infinity" + m, fr, inf, -inf, op, canonicalNaN));
      rows.push_back(singleRow(d + "NaN_by_one" + m, fr, nan, 1, op, canonicalNaN));
      rows.push_back(singleRow(d + "one_by_NaN" + m, fr, 1, nan, op, canonicalNaN));
      rows.push_back(singleRow(d + "regular_by_zero" + m, fr, -3.0f, 0.0f, op, negInf));
      rows.push_back(singleRow(d + "infinity_by_minus_zero" + m, fr, inf, -0.0f, op, negInf));
      rows.push_back(singleRow(d + "infinity_by_regular" + m, fr, -inf, -2.0f, op, posInf));
      rows.push_back(singleRow(d + "zero_by_regular" + m, fr, -0.0f, 5.0f, op, 0x80000000u));
      rows.push_back(singleRow(d + "regular_by_infinity" + m, fr, 7.0f, -inf, op, 0x80000000u));
      rows.push_back(singleRow(d + "zero_by_infinity" + m, fr, 0.0f, inf, op, 0));
      rows.push_back(singleRow(d + "subnormal_by_regular" + m, fr, fromBits(0x00000009u), 2.0f, op, 0));
      rows.push_back(singleRow(d + "power_of_two_divisor" + m, fr, 1.9999999f, 0.5f, op, bitsOf(1.9999999f / 0.5f)));
      rows.push_back(singleRow(d + "power_of_two_divisor_odd" + m, fr, -1.3333334f, 4.0f, op, bitsOf(-1.3333334f / 4.0f)));
      rows.push_back(singleRow(d + "underflow" + m, fr, FLT_MIN, 3.0f, op, 0));
      rows.push_back(singleRow(d + "overflow" + m, fr, FLT_MAX, 0.5f, op, posInf));
      rows.push_back(singleRow(d + "largest_result" + m, fr, FLT_MAX, 1.0f, op, bitsOf(FLT_MAX)));
      rows.push_back(singleRow(d + "smallest_normal_result" + m, fr, FLT_MIN * 2, 2.0f, op, bitsOf(FLT_MIN)));
      rows.push_back(singleRow(d + "significands_below_one" + m, fr, 1.0f, 3.0f, op, bitsOf(1.0f / 3.0f)));
      rows.push_back(singleRow(d + "significands_above_one" + m, fr, 1.75f, 1.25f, op, bitsOf(1.75f / 1.25f)));
      rows.push_back(singleRow(d + "equal_operands" + m, fr, 1.2345f, 1.2345f, op, one));
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(DivExpLn, DivExpLnRows, ::testing::ValuesIn(namedRows()),
                         [](const ::testing::TestParamInfo<SpecialRow>& info) { return info.param.name; });

// With three outputs, e^x is always on output 0, ln x on output 1 and x / y
// on output 2 as bit 1 of the opcode selects; the harness checks the
// selected one and skips the others.
TEST(DivExpLnRows, ThreeOutputsCarryTheirOperations) {
  const float x = 2.5f, y = 0.625f;
  for (long op : {0L, 1L, 2L}) {
    HarnessOptions o = divExpLnOptions(OP_EXP, 0, true);
    o.allowedSkips = 2;
    CoreHarness harness([] { return new DMFloatDivExpLn(8, 23, 0, 1); }, {kS, kS, kOpcodeFormat}, {kS, kS, kS}, o);
    mqx::Evaluator& ev = harness.evaluator();
    ev.setInput(0, patternOf(x).get());
    ev.setInput(1, patternOf(y).get());
    ev.setInput(2, opcode(op).get());
    ev.evaluate();
    // e^2.5 rounded, ln 2.5 one step below its rounded value (a sum next to
    // the rounding boundary).
    EXPECT_EQ(bitsText(Pattern(ev.output(0)), 32), bitsText(bitsF(bitsOf(std::exp(x))), 32));
    // The logarithm's output holds ln x while bit 1 of the opcode is 0, the
    // divider's x / y while it is 1 (they share the table and multiplier).
    if (op < 2) {
      EXPECT_EQ(bitsText(Pattern(ev.output(1)), 32), bitsText(bitsF(bitsOf(std::log(x)) - 1), 32));
    } else {
      EXPECT_EQ(bitsText(Pattern(ev.output(2)), 32), bitsText(patternOf(x / y), 32));
    }
    EXPECT_TRUE(harness.run({{patternOf(x), patternOf(y), opcode(op)}}).passed()) << op;
  }
}

// Constructed without arguments and made on ports of (5,10): the ports'
// widths win.
TEST(DivExpLnPorts, PortWidthsWin) {
  const Format h = Format::ieee(5, 10);
  CoreHarness harness([] { return new DMFloatDivExpLn(); }, {h, h, kOpcodeFormat}, {h},
                      divExpLnOptions(OP_DIV, 0, false));
  const HarnessReport report = harness.run(withOpcode(seededVectors({h, h}, 2000, 77), OP_DIV));
  EXPECT_TRUE(report.passed()) << report.describe();
}

// ---------------------------------------------------------------- the wrapper's restrictions

std::vector<Restriction> restrictions() {
  const Format s = Format::ieee(8, 23);
  const Format h = Format::ieee(5, 10);
  const Format sl = Format::fplib(8, 23);
  const Format op = kOpcodeFormat;
  return {
      {"DivExpLn FPLib x", {sl, s, op}, {s}, [] { return new DMFloatDivExpLn(); }, "",
       "DMFloatDivExpLn: input format unsupported"},
      {"DivExpLn FPLib y", {s, sl, op}, {s}, [] { return new DMFloatDivExpLn(); }, "",
       "DMFloatDivExpLn: input format unsupported"},
      {"DivExpLn differing widths", {s, h, op}, {s}, [] { return new DMFloatDivExpLn(); },
       "portX.getWE()==portY.getWE() && portX.getWF() == portY.getWF()", "ports must have the same type"},
      {"DivExpLn Fr 2", {s, s, op}, {s}, [] { return new DMFloatDivExpLn(8, 23, 2, 0); }, "",
       "DMFloatDivExpLn: the divider's rounding Fr must be 0 (correctly rounded) or 1 (faithfully rounded), not 2"},
      {"DivExpLn Fr -1", {s, s, op}, {s, s, s}, [] { return new DMFloatDivExpLn(8, 23, -1, 1); }, "",
       "DMFloatDivExpLn: the divider's rounding Fr must be 0 (correctly rounded) or 1 (faithfully rounded), not -1"},
  };
}

INSTANTIATE_TEST_SUITE_P(DivExpLnWrapper, FPFrameRestrictions, ::testing::ValuesIn(restrictions()), restrictionName);

// Formats the tables cannot serve: a fraction above 52 bits, and a table
// reading more address bits than the divisor's fraction has.
TEST(DivExpLnFormats, UnservableFormatsAreRefused) {
  for (const Format& f : {Format::ieee(11, 53), Format::ieee(8, 60), Format::ieee(5, 3)}) {
    // A refused core leaves no net behind: the harness frees what was made.
    const std::size_t netsBefore = CNet::liveCount();
    try {
      CoreHarness harness([] { return new DMFloatDivExpLn(); }, {f, f, kOpcodeFormat}, {f},
                          divExpLnOptions(OP_DIV, 0, false));
      ADD_FAILURE() << formatName(f.wE, f.wF) << " was made";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << formatName(f.wE, f.wF);
    }
    EXPECT_EQ(CNet::liveCount(), netsBefore) << formatName(f.wE, f.wF);
  }
}

// ---------------------------------------------------------------- GHDL

TEST(DivExpLnGhdl, ThreeOutputsSinglePrecision) {
  HarnessOptions o = divExpLnOptions(OP_EXP, 0, true);
  checkGhdlRow({"DivExpLn_8_23_three_outputs", [] { return new DMFloatDivExpLn(8, 23, 0, 1); },
                {kS, kS, kOpcodeFormat}, kS, o, {kS, kS}},
               68);
}

} // namespace div_exp_ln_test
