// The FPC-IEEE and FPC adders/subtractors, built through their builders on
// FPC input ports and run by the evaluator on raw bits.
//
// FPC-IEEE: the result is the exact x + y or x - y rounded once at wF
// fraction bits with the rounding type, its exponent unbounded (carried in
// the format's two extra bits), decoded by the codec and compared with an
// MPFR reference: every operand pair of origin (4, 3), seeded raw operands
// with exponents beyond the IEEE range and every code at (5, 10), (8, 23)
// and (11, 52), the alignment clamp at the widths where the shifter alone
// would lose the sticky bit, and named rows.
//
// FPC: the larger-exponent operand plus or minus the other cut two places
// below its last bit, the magnitude cut at the result's guard bit (one place
// below), exact on rationals; the zero code for two zero operands and for a
// sum whose mantissa is all zeros, the sign of two zeros' sum by rounding
// type; seeded operands of every headroom from 0 to 3,
// unnormalised and all-zero mantissas included.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "mqx_test_support.h"
#include "fp_test_kit.h"
#include "fpc_test_support.h"
#include "mqx_common/evaluator.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/fpc_format.h"
#include "nomora/fused/hw_fpc_alu.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;
using nomora::FPCClass;
using nomora::FPCLayout;

// One FPC operand as raw bits and its code.
struct RawOperand {
  mpz_class bits;
  unsigned code = 0;
};

// An adder on FPC ports of the layout: inputs x, its code, y, its code and
// the select; outputs the result and its code.
struct AddBench {
  AddBench(const FPCLayout& layout, bool fpc, int rounding) : model("add", mqx::LintMode::Structural) {
    const Format number = Format::ieee(layout.exponentWidth, layout.mantissaWidth);
    const Format code = Format::fixed(3, 0, false);
    vorsk::Signal* x = model.input("x", number);
    vorsk::Signal* xc = model.input("xc", code);
    vorsk::Signal* y = model.input("y", number);
    vorsk::Signal* yc = model.input("yc", code);
    vorsk::Signal* s = model.input("s", Format::fixed(1, 0, false));
    const FPCValuePair r =
        fpc ? fpcAdd({x, xc}, {y, yc}, s, nullptr, "add", rounding) : fpcIEEEAdd({x, xc}, {y, yc}, s, nullptr, "add", rounding);
    resultFormat = Format::of(r.first->getType());
    model.output("r", r.first);
    model.output("rc", r.second);
    ev = &model.make();
  }
  // Runs one operation; the result's bits and code.
  std::pair<mpz_class, unsigned> run(const RawOperand& x, const RawOperand& y, bool subtract) {
    ev->setInput(0, x.bits.get_mpz_t());
    ev->setInput(1, static_cast<long>(x.code));
    ev->setInput(2, y.bits.get_mpz_t());
    ev->setInput(3, static_cast<long>(y.code));
    ev->setInput(4, subtract ? 1l : 0l);
    ev->evaluate();
    return {mpz_class(ev->output(0)), static_cast<unsigned>(mpz_get_ui(ev->output(1)))};
  }
  mqx_test::TestModel model;
  mqx::Evaluator* ev = nullptr;
  Format resultFormat;
};

std::string rawText(const mpz_class& bits, int width) { return bitsText(Pattern(bits.get_mpz_t()), width); }

std::string operandText(const RawOperand& o, int width) {
  return rawText(o.bits, width) + "/" + std::to_string(o.code);
}

// The FPC-IEEE operand of an IEEE pattern: the sign, the exponent widened by
// two zero bits, the fraction; the code of its class, subnormals as zeros.
RawOperand fpcIEEEOfIEEE(const Pattern& p, int wE, int wF) {
  const Fields f = fieldsOf(p, wE, wF);
  mpfr_t v;
  mpfr_init2(v, 64);
  const FPCClass c = ieeeValue(p, wE, wF, v);
  mpfr_clear(v);
  RawOperand o;
  o.bits = ((((f.negative ? mpz_class(1) : mpz_class(0)) << (wE + 2)) + f.exponent) << wF) + f.fraction;
  o.code = nomora::fpcCodeOfClass(c);
  return o;
}

// Seeded raw FPC operands: exponents over the whole signed field but the
// top and bottom W + 8 values (so that a sum's exponent, raised by a carry or
// lowered by a cancellation, stays representable),
// the second operand's exponent near the first's half of the time, random,
// all-zero and all-ones mantissas, and every single-bit code.
class RawOperands {
public:
  RawOperands(const FPCLayout& layout, unsigned seed) : m_layout(layout), m_rng(seed) {}

  RawOperand next(const RawOperand* near) {
    const int wE = m_layout.exponentWidth, W = m_layout.mantissaWidth;
    const long limit = (1l << (wE - 1)) - W - 8;
    long e = 0;
    if (near != nullptr && coin(2)) {
      long ne = mpz_class(near->bits >> W).get_si() & ((1l << wE) - 1);
      if (ne >= (1l << (wE - 1))) ne -= 1l << wE;
      e = std::clamp(ne + uniform(-W - 8, W + 8), -limit, limit);
    } else {
      e = uniform(-limit, limit);
    }
    mpz_class mantissa;
    switch (uniform(0, 9)) {
    case 0:
      mantissa = 0;
      break;
    case 1:
      mantissa = (mpz_class(1) << W) - 1;
      break;
    default:
      for (int k = 0; k < W; k += 30) mantissa = (mantissa << 30) + uniform(0, (1l << 30) - 1);
      mantissa &= (mpz_class(1) << W) - 1;
      break;
    }
    if (m_layout.explicitOne && coin(3)) mantissa >>= uniform(0, W);  // unnormalised
    const mpz_class exponentField = e < 0 ? mpz_class(e + (1l << wE)) : mpz_class(e);
    RawOperand o;
    o.bits = ((mpz_class(coin(2) ? 1 : 0) << wE) + exponentField) << W;
    o.bits += mantissa;
    const long k = uniform(0, 19);
    o.code = k == 0 ? 1u : k == 1 ? 2u : k == 2 ? 4u : 0u;
    return o;
  }
  bool coin(int n) { return uniform(0, n - 1) == 0; }
  long uniform(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(m_rng); }

private:
  FPCLayout m_layout;
  std::mt19937_64 m_rng;
};

// Checks an FPC-IEEE result against the exact sum rounded once with the
// type at wF fraction bits, the exponent unbounded. Returns an empty text on
// agreement.
std::string checkFPCIEEESum(const FPCLayout& layout, int rounding, const RawOperand& x, const RawOperand& y,
                            bool subtract, const mpz_class& bits, unsigned code) {
  mpfr_t a, b, sum;
  mpfr_inits2(64, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(sum, layout.mantissaWidth + 1);
  nomora::decodeFPC(layout, x.bits, x.code, a);
  nomora::decodeFPC(layout, y.bits, y.code, b);
  if (subtract)
    mpfr_sub(sum, a, b, roundingModeOf(rounding));
  else
    mpfr_add(sum, a, b, roundingModeOf(rounding));
  const FPCClass expected = nomora::fpcClassOfCode(nomora::fpcCodeOf(sum));
  std::string failure;
  const bool negative = mpz_tstbit(bits.get_mpz_t(), static_cast<mp_bitcnt_t>(layout.width() - 1)) != 0;
  if (code != nomora::fpcCodeOfClass(expected)) {
    failure = "code " + std::to_string(code) + " expected " + std::to_string(nomora::fpcCodeOfClass(expected));
  } else if (expected != FPCClass::NaN && negative != (mpfr_signbit(sum) != 0)) {
    failure = "sign";
  } else if (expected == FPCClass::Regular) {
    const auto encoded = nomora::encodeFPC(layout, sum, expected);
    if (!encoded.has_value())
      failure = "the expected sum has no encoding";
    else if (encoded->bits != bits)
      failure = "bits " + rawText(bits, layout.width()) + " expected " + rawText(encoded->bits, layout.width());
  }
  mpfr_clears(a, b, sum, static_cast<mpfr_ptr>(nullptr));
  return failure;
}

struct IEEEAddRow {
  std::string name;
  int wEi, wFi;
  int rounding;
  // Every IEEE pair of the origin, or seeded raw operands.
  bool every;
  std::size_t seeded;
};

void PrintTo(const IEEEAddRow& r, std::ostream* os) { *os << r.name; }

class FPCIEEEAdder : public ::testing::TestWithParam<IEEEAddRow> {};

TEST_P(FPCIEEEAdder, ExactSumRoundedOnce) {
  const IEEEAddRow& r = GetParam();
  const FPCLayout layout = FPCLayout::fpcIEEE(r.wEi, r.wFi);
  AddBench bench(layout, false, r.rounding);
  EXPECT_EQ(bench.resultFormat, Format::ieee(r.wEi + 2, r.wFi));
  auto check = [&](const RawOperand& x, const RawOperand& y, bool subtract) {
    const auto [bits, code] = bench.run(x, y, subtract);
    const std::string failure = checkFPCIEEESum(layout, r.rounding, x, y, subtract, bits, code);
    ASSERT_TRUE(failure.empty()) << r.name << (subtract ? " x - y, x " : " x + y, x ")
                                 << operandText(x, layout.width()) << " y " << operandText(y, layout.width())
                                 << ": " << failure;
  };
  if (r.every) {
    const std::vector<Pattern> all = everyEncoding(r.wEi, r.wFi);
    std::vector<RawOperand> operands;
    for (const Pattern& p : all) operands.push_back(fpcIEEEOfIEEE(p, r.wEi, r.wFi));
    for (const RawOperand& x : operands)
      for (const RawOperand& y : operands)
        for (const bool subtract : {false, true}) {
          check(x, y, subtract);
          if (::testing::Test::HasFatalFailure()) return;
        }
    return;
  }
  // IEEE special patterns among each other, then seeded raw operands.
  std::vector<RawOperand> specials;
  for (const Pattern& p : allSpecialPatterns(r.wEi, r.wFi)) specials.push_back(fpcIEEEOfIEEE(p, r.wEi, r.wFi));
  for (const RawOperand& x : specials)
    for (const RawOperand& y : specials) {
      check(x, y, false);
      if (::testing::Test::HasFatalFailure()) return;
    }
  RawOperands source(layout, 105u + static_cast<unsigned>(r.rounding));
  for (std::size_t k = 0; k < r.seeded; ++k) {
    const RawOperand x = source.next(nullptr);
    const RawOperand y = source.next(&x);
    check(x, y, source.coin(2));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::vector<IEEEAddRow> ieeeAddRows() {
  std::vector<IEEEAddRow> rows;
  for (int t = 0; t < 4; ++t) {
    const std::string type = "Type" + std::to_string(t);
    rows.push_back({"Every43" + type, 4, 3, t, true, 0});
    rows.push_back({"Seeded510" + type, 5, 10, t, false, 100000});
    rows.push_back({"Seeded823" + type, 8, 23, t, false, 100000});
    rows.push_back({"Seeded1152" + type, 11, 52, t, false, 20000});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCIEEEAdder, ::testing::ValuesIn(ieeeAddRows()),
                         [](const ::testing::TestParamInfo<IEEEAddRow>& info) { return info.param.name; });

// The alignment clamp: at fraction widths 1, 4 and 5 a difference between
// wF + 5 and 2^bitsForValue(wF + 4) - 1 would shift the smaller operand's
// leading one out of the shifter; clamped, it still sets the sticky bit. Every
// difference from 0 to 40, both signs of y, both selects, every type, and a
// few fractions of each operand.
TEST(FPCIEEEAdderRows, AlignmentClampKeepsTheStickyBit) {
  for (const int wF : {1, 4, 5})
    for (int t = 0; t < 4; ++t) {
      const FPCLayout layout = FPCLayout::fpcIEEE(6, wF);
      AddBench bench(layout, false, t);
      const int wE = layout.exponentWidth, W = layout.mantissaWidth;
      const long mask = (1l << W) - 1;
      for (int diff = 0; diff <= 40; ++diff)
        for (const long fx : {0l, 1l, mask})
          for (const long fy : {0l, mask})
            for (const int sy : {0, 1})
              for (const bool subtract : {false, true}) {
                RawOperand x, y;
                x.bits = (mpz_class(50) << W) + fx;
                y.bits = (((mpz_class(sy) << wE) + (50 - diff)) << W) + fy;
                const auto [bits, code] = bench.run(x, y, subtract);
                const std::string failure = checkFPCIEEESum(layout, t, x, y, subtract, bits, code);
                ASSERT_TRUE(failure.empty()) << "wF " << wF << " type " << t << " difference " << diff << " x "
                                             << operandText(x, layout.width()) << " y "
                                             << operandText(y, layout.width()) << (subtract ? " minus" : " plus")
                                             << ": " << failure;
                // Under the directed types the far operand decides the last
                // bit (beyond wF + 1 it only counts as sticky).
                if (diff > wF + 4 && t == 2 && sy == 0 && !subtract) {
                  const long resultFraction = mpz_class(bits & mask).get_si();
                  EXPECT_EQ(resultFraction, fx == mask ? 0l : fx + 1) << "wF " << wF << " difference " << diff;
                }
              }
    }
}

// Named rows at single precision, through float values cast to FPC-IEEE
// bits: exact cancellation with its sign per type, the four zero-sign cases,
// infinity minus infinity, an infinity with a number or a zero, an operand so
// far below that it is only sticky, a zero operand that gives no sticky bit,
// and an all-ones mantissa rounded into the exponent.
TEST(FPCIEEEAdderRows, NamedRows) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    float x, y;
    bool subtract;
    int rounding;
    // Expected: code, sign and, for a regular result, its value as a float.
    unsigned code;
    bool negative;
    float value;
  };
  const float ones = std::nextafter(2.0f, 0.0f);  // 1.11...1
  const std::vector<Row> rows{
      {"cancelNearest", 1.5f, 1.5f, true, 0, 2, false, 0},
      {"cancelDown", 1.5f, 1.5f, true, 1, 2, true, 0},
      {"cancelUp", -1.5f, 1.5f, false, 2, 2, false, 0},
      {"cancelZero", 1.5f, -1.5f, false, 3, 2, false, 0},
      {"plusZeroMinusZeroNearest", 0.0f, -0.0f, false, 0, 2, false, 0},
      {"plusZeroMinusZeroDown", 0.0f, -0.0f, false, 1, 2, true, 0},
      {"minusZeroMinusPlusZero", -0.0f, 0.0f, true, 0, 2, true, 0},
      {"minusZeroMinusPlusZeroUp", -0.0f, 0.0f, true, 2, 2, true, 0},
      {"minusZeroPlusMinusZero", -0.0f, -0.0f, false, 3, 2, true, 0},
      {"plusZeroPlusPlusZeroDown", 0.0f, 0.0f, false, 1, 2, false, 0},
      {"infMinusInf", inf, inf, true, 0, 1, false, 0},
      {"infPlusMinusInf", inf, -inf, false, 1, 1, false, 0},
      {"infPlusInf", -inf, -inf, false, 0, 4, true, 0},
      {"infPlusNumber", inf, -3.0f, false, 0, 4, false, 0},
      {"numberMinusInf", 3.0f, inf, true, 2, 4, true, 0},
      {"zeroMinusInf", 0.0f, -inf, true, 0, 4, false, 0},
      {"farBelowStickyUp", 1.0f, 0x1p-40f, false, 2, 0, false, std::nextafter(1.0f, 2.0f)},
      {"farBelowStickyDown", 1.0f, 0x1p-40f, true, 1, 0, false, std::nextafter(1.0f, 0.0f)},
      {"farBelowStickyZero", 1.0f, 0x1p-40f, true, 3, 0, false, std::nextafter(1.0f, 0.0f)},
      {"farBelowNearest", 1.0f, 0x1p-40f, true, 0, 0, false, 1.0f},
      {"zeroNoSticky", 1.0f, 0.0f, false, 2, 0, false, 1.0f},
      {"zeroNoStickyDown", -1.0f, -0.0f, true, 1, 0, true, -1.0f},
      {"allOnesRoundedIntoExponent", ones, 0x1p-24f, false, 0, 0, false, 2.0f},
      {"allOnesUp", ones, 0x1p-30f, false, 2, 0, false, 2.0f},
  };
  const FPCLayout layout = FPCLayout::fpcIEEE(8, 23);
  for (int t = 0; t < 4; ++t) {
    AddBench bench(layout, false, t);
    for (const Row& row : rows) {
      if (row.rounding != t) continue;
      const auto [bits, code] =
          bench.run(fpcIEEEOfIEEE(patternOf(row.x), 8, 23), fpcIEEEOfIEEE(patternOf(row.y), 8, 23), row.subtract);
      EXPECT_EQ(code, row.code) << row.name;
      if (row.code != 1) {
        EXPECT_EQ(mpz_tstbit(bits.get_mpz_t(), 33) != 0, row.negative) << row.name;
      }
      if (row.code == 0) {
        const RawOperand expected = fpcIEEEOfIEEE(patternOf(row.value), 8, 23);
        EXPECT_EQ(bits, expected.bits) << row.name;
      }
    }
  }
}

// The FPC adder's rule on raw fields: the larger-exponent operand (or the
// non-zero one) L with its exponent, the other R aligned and cut two places
// below L's last bit, L + R or L - R as the effective operation, the
// magnitude cut one place below L's last bit; the result's mantissa is two
// bits wider (the carry bit above, that guard bit below). Codes: NaN for a
// NaN operand or infinities of opposite effective signs, infinity for an
// infinite operand otherwise, zero for two zero operands and for a sum of
// numbers whose mantissa is all zeros (its bits as a number's). Sets bits
// and code; the sign of a NaN is left out (sets nanSign false).
// The signed exponent field of a raw operand.
long exponentOf(const FPCLayout& layout, const RawOperand& o) {
  long e = mpz_class((o.bits >> layout.mantissaWidth) & ((mpz_class(1) << layout.exponentWidth) - 1)).get_si();
  if (e >= (1l << (layout.exponentWidth - 1))) e -= 1l << layout.exponentWidth;
  return e;
}

mpq_class exactRational(mpfr_srcptr v) {
  mpq_class q;
  if (!mpfr_zero_p(v)) mpfr_get_q(q.get_mpq_t(), v);
  return q;
}

mpq_class powerOfTwo(long k) {
  mpq_class q(1);
  if (k >= 0)
    mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  return q;
}

// v >= 0 cut down to a multiple of the step.
mpq_class cutTo(const mpq_class& v, const mpq_class& step) {
  const mpq_class n = v / step;
  return mpq_class(mpz_class(n.get_num() / n.get_den())) * step;
}

struct FPCSum {
  mpz_class bits;
  unsigned code = 0;
};

FPCSum fpcAdderRule(const FPCLayout& layout, int rounding, const RawOperand& x, const RawOperand& y, bool subtract) {
  const int wE = layout.exponentWidth, W = layout.mantissaWidth;
  auto fieldsOfRaw = [&](const RawOperand& o, bool& sign, long& exponent, mpz_class& mantissa) {
    sign = mpz_tstbit(o.bits.get_mpz_t(), static_cast<mp_bitcnt_t>(wE + W)) != 0;
    exponent = mpz_class((o.bits >> W) & ((mpz_class(1) << wE) - 1)).get_si();
    if (exponent >= (1l << (wE - 1))) exponent -= 1l << wE;
    mantissa = o.bits & ((mpz_class(1) << W) - 1);
  };
  bool sx = false, sy = false;
  long ex = 0, ey = 0;
  mpz_class mx, my;
  fieldsOfRaw(x, sx, ex, mx);
  fieldsOfRaw(y, sy, ey, my);
  const bool opSign = sy != subtract;
  const bool xN = x.code & 1u, xZ = x.code & 2u, xI = x.code & 4u, xR = x.code == 0;
  const bool yN = y.code & 1u, yZ = y.code & 2u, yI = y.code & 4u, yR = y.code == 0;
  const bool nan = xN || yN || (xI && yI && sx != opSign);
  const bool infPlusInf = xI && yI && sx == opSign;
  const bool inf = infPlusInf || (yI && (xZ || xR)) || (xI && (yZ || yR));
  const bool zero = xZ && yZ;
  FPCSum r;
  r.code = (inf ? 4u : 0u) + (zero ? 2u : 0u) + (nan ? 1u : 0u);
  bool sign = false;
  mpz_class mantissa;
  long exponent = 0;
  if (r.code != 0) {
    if (inf) sign = (xI && sx) || (yI && opSign);
    if (zero) sign = rounding == 1 ? (sx || opSign) : (sx && opSign);
  } else {
    const bool swapped = xZ || (!yZ && ex < ey);
    const mpz_class& l = swapped ? my : mx;
    const mpz_class rightMantissa = (xZ || yZ) ? mpz_class(0) : (swapped ? mx : my);
    exponent = swapped ? ey : ex;
    const long distance = std::abs(ex - ey);
    const mpz_class l4 = l << 2;
    const mpz_class r4 = distance > W + 4 ? mpz_class(0) : mpz_class((rightMantissa << 2) >> distance);
    const bool effectiveSub = subtract != (sx != sy);
    const mpz_class alu = effectiveSub ? mpz_class(l4 - r4) : mpz_class(l4 + r4);
    mantissa = abs(alu) >> 1;
    sign = (swapped ? opSign : sx) != (alu < 0);
    // A sum of numbers whose mantissa is all zeros is a zero.
    if (mantissa == 0) r.code = 2u;
  }
  const mpz_class exponentField = exponent < 0 ? mpz_class(exponent + (1l << wE)) : mpz_class(exponent);
  r.bits = (((mpz_class(sign ? 1 : 0) << wE) + exponentField) << (W + 2)) + mantissa;
  return r;
}

struct FPCAddRow {
  std::string name;
  int wEi, wFi, headroom;
  std::size_t seeded;
};

void PrintTo(const FPCAddRow& r, std::ostream* os) { *os << r.name; }

class FPCAdder : public ::testing::TestWithParam<FPCAddRow> {};

// Every rounding type (it decides only a zero sum's sign); seeded raw
// operands with unnormalised and all-zero mantissas and every code. The
// decoded result also equals the exact rule on rationals.
TEST_P(FPCAdder, ValueRuleAndCodes) {
  const FPCAddRow& r = GetParam();
  const FPCLayout layout = FPCLayout::fpc(r.wEi, r.wFi, r.headroom);
  const FPCLayout wider = FPCLayout::fpc(r.wEi, r.wFi, r.headroom + 1);
  for (int t = 0; t < 4; ++t) {
    AddBench bench(layout, true, t);
    EXPECT_EQ(bench.resultFormat, Format::ieee(layout.exponentWidth, layout.mantissaWidth + 2));
    RawOperands source(layout, 106u + static_cast<unsigned>(t));
    mpfr_t a, b, got;
    mpfr_inits2(64, a, b, got, static_cast<mpfr_ptr>(nullptr));
    for (std::size_t k = 0; k < r.seeded; ++k) {
      const RawOperand x = source.next(nullptr);
      const RawOperand y = source.next(&x);
      const bool subtract = source.coin(2);
      const auto [bits, code] = bench.run(x, y, subtract);
      const FPCSum expected = fpcAdderRule(layout, t, x, y, subtract);
      const std::string where = r.name + " type " + std::to_string(t) + (subtract ? " x - y, x " : " x + y, x ") +
                                operandText(x, layout.width()) + " y " + operandText(y, layout.width());
      ASSERT_EQ(code, expected.code) << where;
      if ((code & 1u) != 0) continue;
      if (code != 0) {
        // A zero or an infinity: only its sign means something.
        const auto signBit = static_cast<mp_bitcnt_t>(layout.width() + 1);
        ASSERT_EQ(mpz_tstbit(bits.get_mpz_t(), signBit), mpz_tstbit(expected.bits.get_mpz_t(), signBit)) << where;
        continue;
      }
      ASSERT_EQ(bits, expected.bits) << where;
      // The value: L plus or minus R cut at a quarter of L's last place, the
      // magnitude cut at half of it, on rationals.
      const long exL = exponentOf(layout, x), exR = exponentOf(layout, y);
      const bool swapped = x.code == 2 || (y.code != 2 && exL < exR);
      nomora::decodeFPC(layout, x.bits, x.code, a);
      nomora::decodeFPC(layout, y.bits, y.code, b);
      mpq_class vx = exactRational(a), vy = exactRational(b);
      if (subtract) vy = -vy;
      const mpq_class& left = swapped ? vy : vx;
      const mpq_class& right = swapped ? vx : vy;
      const long lastPlace = (swapped ? exR : exL) - layout.bias() - layout.fractionBits();
      const mpq_class quarter = powerOfTwo(lastPlace - 2);
      const mpq_class cut = (right < 0 ? -1 : 1) * cutTo(abs(right), quarter);
      const mpq_class sum = left + cut;
      const mpq_class value = (sum < 0 ? -1 : 1) * cutTo(abs(sum), 2 * quarter);
      nomora::decodeFPC(wider, bits, code, got);
      ASSERT_EQ(exactRational(got), value) << where;
    }
    mpfr_clears(a, b, got, static_cast<mpfr_ptr>(nullptr));
  }
}

std::vector<FPCAddRow> fpcAddRows() {
  std::vector<FPCAddRow> rows;
  for (int d = 0; d <= 3; ++d) {
    rows.push_back({"Origin65Headroom" + std::to_string(d), 6, 5, d, 20000});
    rows.push_back({"Origin823Headroom" + std::to_string(d), 8, 23, d, 20000});
  }
  rows.push_back({"Origin1152Headroom1", 11, 52, 1, 10000});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FPCAdder, ::testing::ValuesIn(fpcAddRows()),
                         [](const ::testing::TestParamInfo<FPCAddRow>& info) { return info.param.name; });

// The edge rows of the FPC adder at mantissa width 8 (origin (6, 7),
// headroom 0, exponent field 8 bits): X - X, a carry into the top bit, the
// cut of the aligned operand at distances 2 and W + 1, a zero operand
// realigned, and the zero code for two zeros and for X - X.
TEST(FPCAdderRows, EdgeRows) {
  const FPCLayout layout = FPCLayout::fpc(6, 7, 0);
  AddBench bench(layout, true, 0);
  const int W = 8;
  auto operand = [&](int sign, long exponent, long mantissa, unsigned code = 0) {
    RawOperand o;
    o.bits = (((mpz_class(sign) << 8) + (exponent & 255)) << W) + mantissa;
    o.code = code;
    return o;
  };
  auto result = [&](int sign, long exponent, long mantissa) {
    return mpz_class((((mpz_class(sign) << 8) + (exponent & 255)) << (W + 2)) + mantissa);
  };
  struct Row {
    const char* name;
    RawOperand x, y;
    bool subtract;
    mpz_class bits;
    unsigned code;
  };
  const std::vector<Row> rows{
      // An exact cancellation is a zero (it kept the exponent 40 as a
      // number, to which a later adder aligned its other operand away).
      {"xMinusX", operand(0, 40, 0xB5), operand(0, 40, 0xB5), true, result(0, 40, 0), 2},
      {"carryIntoTopBit", operand(0, 40, 0xC0), operand(0, 40, 0xC0), false, result(0, 40, 0x180 << 1), 0},
      // 0x81 at distance 2: 0x81 * 4 >> 2 = 0x81 in quarter places, so its last
      // bit lands below the guard bit and is dropped.
      {"distanceTwoDropsLowBits", operand(0, 40, 0x80), operand(0, 38, 0x81), false,
       result(0, 40, ((0x80 << 2) + 0x81) >> 1), 0},
      {"distanceWPlusOneContributesNothing", operand(0, 40, 0x80), operand(0, 31, 0xFF), false,
       result(0, 40, (0x80 << 2) >> 1), 0},
      {"negativeExponents", operand(1, -100, 0x80), operand(1, -101, 0x80), false,
       result(1, -100, ((0x80 << 2) + (0x80 << 1)) >> 1), 0},
      {"zeroOperandRealigned", operand(0, 3, 0x55, 2), operand(1, 40, 0x9A), false, result(1, 40, 0x9A << 1), 0},
      {"unnormalisedOperands", operand(0, 40, 0x03), operand(0, 41, 0x01), true,
       result(0, 41, ((0x03 << 1) - (0x01 << 2)) >> 1), 0},
      {"twoZeros", operand(0, 3, 0x55, 2), operand(1, 9, 0x12, 2), false, result(0, 0, 0), 2},
  };
  for (const Row& row : rows) {
    const auto [bits, code] = bench.run(row.x, row.y, row.subtract);
    EXPECT_EQ(code, row.code) << row.name;
    if (row.code == 0) {
      EXPECT_EQ(bits, row.bits) << row.name;
    } else {
      EXPECT_EQ(mpz_tstbit(bits.get_mpz_t(), 8 + W + 2), 0) << row.name;
    }
  }
}

// Both adders' model: inputs in port order, each code deciding the class
// with its number's sign, x + y or x - y at precision element 0 in rounding
// mode element 0, and the code of the result at precision 4.
TEST(FPCAdderModels, PortOrderAndCodes) {
  DMFloatFPCIEEEALU ieee;
  DMFloatFPCALU fpc(8, 26, 1);
  struct Case {
    double x;
    unsigned xc;
    double y;
    unsigned yc;
    int s;
    mpfr_rnd_t mode;
    // Expected value (NaN for NaN) and code.
    double value;
    unsigned code;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {1.0, 0, 0x1p-20, 0, 0, MPFR_RNDU, 1.0 + 0x1p-7, 0},   // rounded up at 8 bits
      {1.0, 0, 0x1p-20, 0, 1, MPFR_RNDU, 1.0, 0},            // 1 - tiny rounds up to 1
      {1.0, 0, 0x1p-20, 0, 1, MPFR_RNDZ, 1.0 - 0x1p-8, 0},   // toward zero
      {5.0, 2, 3.0, 0, 1, MPFR_RNDN, -3.0, 0},               // x's code says zero
      {-5.0, 2, -3.0, 2, 0, MPFR_RNDN, -0.0, 2},             // both zeros of their numbers' signs
      {2.0, 0, -7.0, 4, 1, MPFR_RNDN, inf, 4},               // y's code says -infinity
      {2.0, 1, 3.0, 0, 0, MPFR_RNDN, std::nan(""), 1},       // x's code says NaN
      {2.0, 4, -2.0, 4, 0, MPFR_RNDN, std::nan(""), 1},      // inf - inf
      {1.5, 0, 1.5, 0, 1, MPFR_RNDD, -0.0, 2},               // exact cancellation downward
  };
  for (DecomposeMathFunc* core : {static_cast<DecomposeMathFunc*>(&ieee), static_cast<DecomposeMathFunc*>(&fpc)})
    for (const Case& c : cases) {
      std::vector<NumValue> in;
      for (const double v : {c.x, static_cast<double>(c.xc), c.y, static_cast<double>(c.yc), static_cast<double>(c.s)}) {
        in.emplace_back(NumValue::allocateMPFR(53));
        mpfr_set_d(in.back().fp, v, MPFR_RNDN);
      }
      std::vector<NumValue> out;
      core->Function(out, in, {8}, {c.mode}, false);
      ASSERT_EQ(out.size(), 2u);
      EXPECT_EQ(mpfr_get_prec(out[0].fp), 8);
      EXPECT_EQ(mpfr_get_prec(out[1].fp), 4);
      EXPECT_EQ(out[0].flag, 0);
      EXPECT_EQ(out[1].flag, 0);
      if (std::isnan(c.value)) {
        EXPECT_TRUE(mpfr_nan_p(out[0].fp)) << c.x << " " << c.y;
      } else {
        EXPECT_EQ(mpfr_get_d(out[0].fp, MPFR_RNDN), c.value) << c.x << " " << c.y;
        EXPECT_EQ(mpfr_signbit(out[0].fp) != 0, std::signbit(c.value)) << c.x << " " << c.y;
      }
      EXPECT_EQ(nomora::fpcCodeValue(out[1].fp), c.code) << c.x << " " << c.y;
      for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
      for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
    }
}

} // namespace
