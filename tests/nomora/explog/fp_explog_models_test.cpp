// The twelve exponential, logarithm, power and cube-root cores: their
// bit-accurate models against the machine's C library (10^x against MPFR at
// 200 bits rounded once, powr against IEEE 754's table of special cases,
// pown against pow at the integer n), and their wrappers on the frame of the
// floating-point cores: format and subnormal restrictions, options in
// order, the result's bit select, pown's integer operand, the result count.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "core_table.h"
#include "fp_test_kit.h"
#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/explog/hw_fp_powr.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace {

using namespace nomora_test;

// ---------------------------------------------------------------- models against the C library

// The position of a finite or infinite pattern on the ordered line of its
// format (-0 and +0 both at 0).
template <class Bits> long double ordinal(Bits bits, int width) {
  const Bits signBit = Bits{1} << (width - 1);
  const Bits magnitude = bits & (signBit - 1);
  return (bits & signBit) ? -static_cast<long double>(magnitude) : static_cast<long double>(magnitude);
}

// The model's result agrees with the library's: special values (NaN by
// class, infinities, zeros with their sign) bit for bit, finite values
// within one ulp. Without subnormalisation, a library result below the
// smallest normal number may come out as a zero of its sign or as the
// smallest normal number of its sign.
template <class T>::testing::AssertionResult agrees(T expected, T got, bool subnormals) {
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  const int width = sizeof(T) * 8;
  if (std::isnan(expected) || std::isnan(got)) {
    if (std::isnan(expected) && std::isnan(got))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << got;
  }
  if (!subnormals && std::fabs(expected) < std::numeric_limits<T>::min()) {
    if ((got == 0 || std::fabs(got) == std::numeric_limits<T>::min()) && std::signbit(got) == std::signbit(expected))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected a zero or the smallest normal number of the sign of " << expected
                                         << ", got " << got;
  }
  if (std::isinf(expected) || expected == 0) {
    if (bitsOf(expected) == bitsOf(got))
      return ::testing::AssertionSuccess();
    // Within one ulp of the largest finite number or of the smallest
    // subnormal one is still one ulp.
  }
  const long double distance = std::fabs(ordinal<Bits>(static_cast<Bits>(bitsOf(expected)), width) -
                                         ordinal<Bits>(static_cast<Bits>(bitsOf(got)), width));
  if (distance <= 1 && (std::isinf(expected) == std::isinf(got) || distance == 1))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << got << " (" << distance << " ulps)";
}

// 10^x of a double: MPFR at 200 bits, rounded once into the format.
Pattern exp10Reference(const Pattern& x, int wE, int wF, bool subnormals) {
  if (isNaN(x, wE, wF))
    return canonicalNaN(wE, wF);
  if (isInf(x, wE, wF))
    return fieldsOf(x, wE, wF).negative ? ieeePattern(wE, wF, false, 0, 0) : x;
  const mpq_class v = valueOf(x, wE, wF, subnormals);
  // Far outside the format's range (|x| above 2^(wE+1)): no need to form
  // the huge exact power.
  mpq_class limit(mpz_class(1) << (wE + 1));
  if (v > limit)
    return infinity(wE, wF, false);
  if (v < -limit)
    return ieeePattern(wE, wF, false, 0, 0);
  mpfr_t value, result;
  mpfr_inits2(200, value, result, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_q(value, v.get_mpq_t(), MPFR_RNDN);
  mpfr_exp10(result, value, MPFR_RNDN);
  Pattern out;
  if (mpfr_inf_p(result)) {
    out = infinity(wE, wF, false);
  } else if (mpfr_zero_p(result)) {
    out = ieeePattern(wE, wF, false, 0, 0);
  } else {
    mpz_class significand;
    const mpfr_exp_t e = mpfr_get_z_2exp(significand.get_mpz_t(), result);
    mpq_class q(significand);
    if (e >= 0)
      mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(e));
    else
      mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-e));
    out = roundRational(q, false, wE, wF, subnormals);
  }
  mpfr_clears(value, result, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// The library's function one format wider than the model's: double for
// single precision, long double (64 significant bits) for double precision,
// its result rounded once into the model's format.
struct ModelRow {
  std::string name;
  std::function<DecomposeMathFunc*(unsigned, unsigned)> core;
  double (*single)(double);
  long double (*dbl)(long double);
  double (*single2)(double, double);
  long double (*dbl2)(long double, long double);
};

void PrintTo(const ModelRow& r, std::ostream* os) { *os << r.name; }

double pownSingle(double x, double n) { return std::pow(x, std::nearbyint(std::isfinite(n) ? n : 0.0)); }
long double pownDouble(long double x, long double n) {
  return std::pow(x, std::nearbyint(std::isfinite(n) ? n : 0.0L));
}

// Signalling NaNs, which the models do not tell apart, as quiet ones for
// the library (whose pow(sNaN, 0) is NaN, not 1).
template <class T> T quiet(T v) { return std::isnan(v) ? std::numeric_limits<T>::quiet_NaN() : v; }

// Operands: the special classes, seeded random patterns, and values spread
// over the range where the exponentials neither overflow nor underflow.
template <class T> std::vector<T> operands(unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<T> xs;
  const int wE = sizeof(T) == 4 ? 8 : 11, wF = sizeof(T) == 4 ? 23 : 52;
  for (const Pattern& p : allSpecialPatterns(wE, wF))
    xs.push_back(sizeof(T) == 4 ? T(floatOf(p)) : T(doubleOf(p)));
  for (int n = 0; n < 4000; ++n) {
    if constexpr (sizeof(T) == 4)
      xs.push_back(floatOf(static_cast<std::uint32_t>(random())));
    else
      xs.push_back(doubleOf(static_cast<std::uint64_t>(random())));
  }
  std::uniform_real_distribution<T> moderate(-800, 800), small(-3, 3);
  for (int n = 0; n < 3000; ++n) {
    xs.push_back(sizeof(T) == 4 ? moderate(random) / 8 : moderate(random));
    xs.push_back(small(random));
  }
  return xs;
}

class ExpLogModels : public ::testing::TestWithParam<ModelRow> {};

TEST_P(ExpLogModels, AgreeWithTheCLibrary) {
  const ModelRow& r = GetParam();
  for (bool sub : {true, false}) {
    {
      std::unique_ptr<DecomposeMathFunc> core(r.core(8, 23));
      const bool binary = r.single2 != nullptr;
      const std::vector<float> xs = operands<float>(71);
      const FunctionCall call{binary ? std::vector<Format>{kSingle, kSingle} : std::vector<Format>{kSingle}, kSingle,
                              sub, true};
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const float x = xs[i];
        const float y = xs[(i * 7 + 3) % xs.size()];
        // pow's second operand mostly small, so that results stay finite.
        const float yy = (i % 3 == 0) ? y : std::trunc(y) / 4;
        const float expected =
            static_cast<float>(binary ? r.single2(quiet<double>(x), quiet<double>(yy)) : r.single(quiet<double>(x)));
        const Pattern got = binary ? call(*core, {patternOf(x), patternOf(yy)}) : call(*core, {patternOf(x)});
        ASSERT_TRUE(agrees(expected, floatOf(got), sub))
            << r.name << "(" << x << (binary ? ", " + std::to_string(yy) : std::string()) << ")"
            << (sub ? " subnormalised" : "");
      }
    }
    {
      std::unique_ptr<DecomposeMathFunc> core(r.core(11, 52));
      const bool binary = r.dbl2 != nullptr;
      const std::vector<double> xs = operands<double>(73);
      const FunctionCall call{binary ? std::vector<Format>{kDouble, kDouble} : std::vector<Format>{kDouble}, kDouble,
                              sub, true};
      for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        const double y = xs[(i * 5 + 1) % xs.size()];
        const double yy = (i % 3 == 0) ? y : std::trunc(y) / 4;
        const double expected = static_cast<double>(binary ? r.dbl2(quiet<long double>(x), quiet<long double>(yy))
                                                           : r.dbl(quiet<long double>(x)));
        const Pattern got = binary ? call(*core, {patternOf(x), patternOf(yy)}) : call(*core, {patternOf(x)});
        ASSERT_TRUE(agrees(expected, doubleOf(got), sub))
            << r.name << "(" << x << (binary ? ", " + std::to_string(yy) : std::string()) << ")"
            << (sub ? " subnormalised" : "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cores, ExpLogModels,
    ::testing::Values(
        ModelRow{"exp", [](unsigned e, unsigned f) { return new DMFloatExpE(e, f); }, exp, expl, nullptr, nullptr},
        ModelRow{"exp2", [](unsigned e, unsigned f) { return new DMFloatExp2(e, f); }, exp2, exp2l, nullptr, nullptr},
        ModelRow{"expm1", [](unsigned e, unsigned f) { return new DMFloatExpEM1(e, f); }, expm1, expm1l, nullptr,
                 nullptr},
        ModelRow{"log", [](unsigned e, unsigned f) { return new DMFloatLoge(e, f); }, log, logl, nullptr, nullptr},
        ModelRow{"log2", [](unsigned e, unsigned f) { return new DMFloatLog2(e, f); }, log2, log2l, nullptr, nullptr},
        ModelRow{"log10", [](unsigned e, unsigned f) { return new DMFloatLog10(e, f); }, log10, log10l, nullptr,
                 nullptr},
        ModelRow{"log1p", [](unsigned e, unsigned f) { return new DMFloatLoge1px(e, f); }, log1p, log1pl, nullptr,
                 nullptr},
        ModelRow{"cbrt", [](unsigned e, unsigned f) { return new DMFloatCbrt(e, f); }, cbrt, cbrtl, nullptr, nullptr},
        ModelRow{"pow", [](unsigned e, unsigned f) { return new DMFloatPow(e, f); }, nullptr, nullptr, pow, powl},
        ModelRow{"pown", [](unsigned e, unsigned f) { return new DMFloatPown(e, f); }, nullptr, nullptr, pownSingle,
                 pownDouble}),
    [](const ::testing::TestParamInfo<ModelRow>& info) { return info.param.name; });

// 10^x against MPFR at 200 bits rounded once: the special classes and
// seeded values at (5,10), (8,23) and (11,52).
class ExpLogTenToTheX : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(ExpLogTenToTheX, RoundedOnce) {
  DMFloatExp10 core;
  const bool sub = std::get<1>(GetParam());
  const Format f = std::vector<Format>{kHalf, kSingle, kDouble}[static_cast<std::size_t>(std::get<0>(GetParam()))];
  std::vector<Pattern> xs = allSpecialPatterns(f.wE, f.wF);
  for (const std::vector<Pattern>& v : seededVectors({f}, 1500, 79))
    xs.push_back(v[0]);
  std::mt19937_64 random(83);
  std::uniform_real_distribution<double> band(-330, 330);
  for (int n = 0; f != kHalf && n < 1500; ++n)
    xs.push_back(f == kSingle ? patternOf(static_cast<float>(band(random) / 8)) : patternOf(band(random)));
  const FunctionCall call{{f}, f, sub, sub};
  for (const Pattern& x : xs) {
    const Pattern got = call(core, {x});
    ASSERT_EQ(bitsText(got, f.width()), bitsText(exp10Reference(x, f.wE, f.wF, sub), f.width()))
        << "10^" << bitsText(x, f.width()) << " at " << f.toString() << (sub ? " subnormalised" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExpLogTenToTheX, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

// e^x - 1 and the cube root ignore subnormalize: the same MPFR number either
// way.
TEST(ExpLogModelsExact, ExpM1AndCubeRootIgnoreSubnormalize) {
  DMFloatExpEM1 expm1Core;
  DMFloatCbrt cbrtCore;
  mqx::MPFRExponentRange range;
  range.setFor(8, 23, true);
  for (double x : {-1e-40, 1e-42, -2e-44, 3e-45, 1.5e-39, -0.0, 1.0, -87.0}) {
    for (DecomposeMathFunc* core : std::vector<DecomposeMathFunc*>{&expm1Core, &cbrtCore}) {
      NumValue in(NumValue::allocateMPFR(53));
      mpfr_set_d(in.fp, x, MPFR_RNDN);
      std::vector<NumValue> with, without;
      core->Function(with, {in}, {24}, {MPFR_RNDN}, true);
      core->Function(without, {in}, {24}, {MPFR_RNDN}, false);
      EXPECT_TRUE(mpfr_equal_p(with[0].fp, without[0].fp) || (mpfr_nan_p(with[0].fp) && mpfr_nan_p(without[0].fp)))
          << x;
      if (core == &expm1Core && x != 0 && std::fabs(x) < 1e-38) {
        // Not moved onto the subnormal grid: 24 significant bits below the
        // smallest normal number.
        EXPECT_NE(static_cast<double>(mpfr_get_flt(with[0].fp, MPFR_RNDN)), mpfr_get_d(with[0].fp, MPFR_RNDN)) << x;
      }
      NumValue::releaseMPFR(with[0].fp);
      NumValue::releaseMPFR(without[0].fp);
      NumValue::releaseMPFR(in.fp);
    }
  }
}

// pown subnormalises when asked, as the other cores do: (1 + 2^-23) 2^-70
// squared is 2^-140 (1 + 2^-22) at 24 bits, 2^-140 on the subnormal grid.
TEST(ExpLogModelsExact, PownSubnormalisesWhenAsked) {
  DMFloatPown core;
  mqx::MPFRExponentRange range;
  range.setFor(8, 23, true);
  NumValue x(NumValue::allocateMPFR(24)), n(NumValue::allocateMPFR(24));
  mpfr_set_d(x.fp, std::ldexp(1.0 + std::ldexp(1.0, -23), -70), MPFR_RNDN);
  mpfr_set_d(n.fp, 2.0, MPFR_RNDN);
  std::vector<NumValue> with, without;
  core.Function(with, {x, n}, {24}, {MPFR_RNDN}, true);
  core.Function(without, {x, n}, {24}, {MPFR_RNDN}, false);
  EXPECT_EQ(mpfr_get_d(with[0].fp, MPFR_RNDN), std::ldexp(1.0, -140));
  EXPECT_EQ(mpfr_get_d(without[0].fp, MPFR_RNDN), std::ldexp(1.0 + std::ldexp(1.0, -22), -140));
  for (NumValue* v : {&with[0], &without[0], &x, &n})
    NumValue::releaseMPFR(v->fp);
}

// pown's n: rounded to the nearest integer, ties to even; NaN and infinity
// give 0 (x^0 = 1 for every x, NaN included).
TEST(ExpLogModelsExact, PownRoundsItsExponent) {
  DMFloatPown core;
  const FunctionCall call{{kSingle, kSingle}, kSingle, true, true};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, n, expected;
  };
  for (const Case& c : std::vector<Case>{{3.0f, 2.5f, 9.0f},
                                         {3.0f, 3.5f, 81.0f},
                                         {3.0f, -2.5f, 1.0f / 9.0f},
                                         {-2.0f, 3.4999998f, -8.0f},
                                         {1.5f, nan, 1.0f},
                                         {1.5f, inf, 1.0f},
                                         {1.5f, -inf, 1.0f},
                                         {nan, nan, 1.0f},
                                         {nan, 2.0f, nan},
                                         {-0.0f, -3.0f, -inf},
                                         {-0.0f, 3.0f, -0.0f},
                                         {-inf, 3.0f, -inf}}) {
    const float got = floatOf(call(core, {patternOf(c.x), patternOf(c.n)}));
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.n;
    else
      EXPECT_EQ(bitsOf(got), bitsOf(c.expected)) << c.x << " ^ " << c.n << " gave " << got;
  }
}

// powr row by row of its table of special cases (the rules tried in order).
TEST(ExpLogModelsExact, PowrSpecialCases) {
  DMFloatPowr core;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float maxf = std::numeric_limits<float>::max(), sub = std::numeric_limits<float>::denorm_min();
  struct Case {
    int rule;
    float x, y, expected;
  };
  const std::vector<Case> cases{{1, 2.0f, 0.0f, 1.0f},     {1, maxf, -0.0f, 1.0f},   {1, sub, 0.0f, 1.0f},
                                {2, 0.0f, -inf, inf},      {2, -0.0f, -inf, inf},    {3, 0.0f, -2.0f, inf},
                                {3, -0.0f, -2.0f, inf},    {3, -0.0f, -3.0f, inf},   {4, -0.0f, 2.0f, 0.0f},
                                {4, -0.0f, 3.0f, 0.0f},    {4, 0.0f, 0.5f, 0.0f},    {5, 0.0f, inf, 0.0f},
                                {5, -0.0f, inf, 0.0f},     {6, -1.0f, inf, nan},     {6, -1.0f, -inf, nan},
                                {7, 1.0f, inf, nan},       {7, 1.0f, -inf, nan},     {8, 1.0f, 5.0f, 1.0f},
                                {8, 1.0f, -0.0f, 1.0f},    {8, 1.0f, maxf, 1.0f},    {9, 0.0f, 0.0f, nan},
                                {9, -0.0f, -0.0f, nan},    {9, inf, 0.0f, nan},      {9, inf, -0.0f, nan},
                                {9, -2.0f, 2.0f, nan},     {9, -1.0f, 0.0f, nan},    {9, -sub, 1.0f, nan},
                                {10, 0.5f, inf, 0.0f},     {11, 2.0f, inf, inf},     {12, 0.5f, -inf, inf},
                                {13, 2.0f, -inf, 0.0f},    {14, inf, 2.0f, inf},     {14, inf, inf, inf},
                                {15, -inf, 2.0f, nan},     {15, -inf, 0.0f, nan},    {16, inf, -2.0f, 0.0f},
                                {16, inf, -inf, 0.0f},     {17, nan, 0.0f, nan},     {17, 2.0f, nan, nan},
                                {17, nan, 1.0f, nan},      {17, 0.0f, nan, nan},     {18, 2.0f, 0.5f, std::sqrt(2.0f)},
                                {18, 4.0f, -1.5f, 0.125f}, {18, 0.5f, 200.0f, 0.0f}, {18, 2.0f, 128.0f, inf},
                                {18, 2.0f, -149.0f, sub}};
  for (bool subnormals : {true, false}) {
    const FunctionCall call{{kSingle, kSingle}, kSingle, subnormals, true};
    for (const Case& c : cases) {
      float expected = c.expected;
      if (!subnormals && expected == sub)
        expected = 0.0f;
      const float got = floatOf(call(core, {patternOf(c.x), patternOf(c.y)}));
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << "rule " << c.rule << ": powr(" << c.x << ", " << c.y << ") gave " << got;
      else
        EXPECT_EQ(bitsOf(got), bitsOf(expected))
            << "rule " << c.rule << ": powr(" << c.x << ", " << c.y << ") gave " << got;
    }
  }
  // Otherwise powr is pow: seeded positive finite operands agree with the
  // C library within one ulp.
  const FunctionCall call{{kSingle, kSingle}, kSingle, true, true};
  std::mt19937 random(89);
  std::uniform_real_distribution<float> xs(0.01f, 40.0f), ys(-20.0f, 20.0f);
  for (int n = 0; n < 5000; ++n) {
    const float x = xs(random), y = ys(random);
    ASSERT_TRUE(agrees(std::pow(x, y), floatOf(call(core, {patternOf(x), patternOf(y)})), true)) << x << " " << y;
  }
}

// ---------------------------------------------------------------- wrappers

// One call of a kernel: the options in order and the types of its operands.
struct KernelSeen {
  std::vector<int> options;
  std::vector<std::string> operandTypes;
};
using KernelSeenLog = std::shared_ptr<std::vector<KernelSeen>>;

// A core whose kernel records what its wrapper hands it and gives `results`
// results: its operand x widened to the FPLib width of the format, so that
// every bit select the wrapper makes finds its bits.
template <class Core> class Passthrough : public Core {
public:
  template <class... Args>
  explicit Passthrough(KernelSeenLog log, int results, Args... args)
      : Core(args...), m_log(std::move(log)), m_results(results) {}
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal*,
                       vorsk::FunctionGenerationOptions& options) override {
    KernelSeen seen;
    for (const vorsk::FunctionGenerationOption* option : options.mOptions)
      seen.options.push_back(option->getKey());
    for (vorsk::Signal* s : is)
      seen.operandTypes.push_back(Format::of(s->getType()).toString());
    m_log->push_back(seen);
    const int width = static_cast<int>(this->m_wE + this->m_wF) + 3;
    vorsk::Unsigned padType(width - is[0]->getType()->width());
    vorsk::Signal* pad = constant(is[0]->getModel(), &padType, 0, "pad", is[0]->basename());
    vorsk::Unsigned xType(is[0]->getType()->width());
    for (int k = 0; k < m_results; ++k)
      os.push_back(conc(pad, reinterpret(is[0], &xType, "xBits"), "passedX"));
  }

private:
  KernelSeenLog m_log;
  int m_results;
};

struct WrapperRow {
  std::string name;
  // The core, recording into the log, giving the count of results.
  std::function<DecomposeMathFunc*(KernelSeenLog, int)> core;
  bool binary = false;
  bool pown = false;
  std::string formatMessage;
  // The subnormal restriction on an FPLib operand, empty when the core has
  // none.
  std::string subnormalExpression, subnormalMessage;
  // Key 1 with the model option on: "model" (the six), "support" (ln(1+x),
  // on from a non-zero option), "power" (on only when the option is 1),
  // "never".
  std::string subnormalMode;
  std::string namePattern;
  bool selectFollowsInput = false;
};

void PrintTo(const WrapperRow& r, std::ostream* os) { *os << r.name; }

template <class Core, class... Args> std::function<DecomposeMathFunc*(KernelSeenLog, int)> recorded(Args... args) {
  return [=](KernelSeenLog log, int results) { return new Passthrough<Core>(std::move(log), results, args...); };
}

std::vector<WrapperRow> wrapperRows() {
  const std::string exps = "!subnormals || (subnormals && portX.isIEEE())";
  const std::string logs = "!subnormals || (portX.isIEEE() && subnormals)";
  const std::string text = " requires IEEE-754 formats on ports in order to support subnormal handling.";
  return {
      {"DMFloatExpE", recorded<DMFloatExpE>(8u, 23u, true), false, false,
       "DMFloatExpE: supported input formats are IEEE and FPLib", exps, "Floating-point exponential" + text, "model",
       "expR_uid%d"},
      {"DMFloatExp2", recorded<DMFloatExp2>(8u, 23u), false, false,
       "DMFloatExp2: supported input formats are IEEE and FPLib", exps, "Floating-point exp2" + text, "model",
       "exp2R_uid%d"},
      {"DMFloatExp10", recorded<DMFloatExp10>(8u, 23u), false, false,
       "DMFloatExp10: supported input formats are IEEE and FPLib", exps, "Floating-point exp10" + text, "model",
       "exp10R_uid%d"},
      {"DMFloatExpEM1", recorded<DMFloatExpEM1>(8u, 23u), false, false,
       "DMFloatExpEM1: supported input formats are IEEE and FPLib", "", "", "never", "expEM1R_uid%d"},
      {"DMFloatLoge", recorded<DMFloatLoge>(8u, 23u, true), false, false,
       "DMFloatLoge: supported input formats are IEEE and FPLib", logs, "Floating-point natural logarithm" + text,
       "model", "lnR_uid%d"},
      {"DMFloatLog2", recorded<DMFloatLog2>(8u, 23u), false, false,
       "DMFloatLog2: supported input formats are IEEE and FPLib", logs, "Floating-point base 2 logarithm" + text,
       "model", "log2R_uid%d"},
      {"DMFloatLog10", recorded<DMFloatLog10>(8u, 23u), false, false,
       "DMFloatLog10: supported input formats are IEEE and FPLib", logs, "Floating-point base 10 logarithm" + text,
       "model", "log10R_uid%d"},
      {"DMFloatLoge1px", recorded<DMFloatLoge1px>(8u, 23u, SUBNORM_FROM_MODEL), false, false,
       "DMFloatLoge1px: supported input formats are IEEE and FPLib", "", "", "support", "ln1pxR_uid%d"},
      {"DMFloatCbrt", recorded<DMFloatCbrt>(8u, 23u), false, false, "DMFloatCbrt: input format unsupported", "", "",
       "never", "cbrtR_uid%d", true},
      {"DMFloatPow", recorded<DMFloatPow>(8u, 23u, SUBNORM_FROM_MODEL), true, false,
       "DMFloatPow: supported input formats are IEEE and FPLib", "", "", "power", "pow_uid%d"},
      {"DMFloatPowr", recorded<DMFloatPowr>(8u, 23u, SUBNORM_FROM_MODEL), true, false,
       "DMFloatPowr: supported input formats are IEEE and FPLib", "", "", "power", "powrR_uid%d"},
      {"DMFloatPown", recorded<DMFloatPown>(8u, 23u, SUBNORM_FROM_MODEL), true, true,
       "DMFloatPown: supported input formats are IEEE and FPLib", "", "", "power", "powN_uid%d"},
  };
}

// The operand formats of a row: x in the given format, y in it too (pown:
// a signed 8-bit integer).
std::vector<Format> operandsOf(const WrapperRow& r, const Format& x) {
  if (!r.binary)
    return {x};
  return {x, r.pown ? Format::fixed(8, 0, true) : x};
}

// The model option floatOption::subnormals set to the value.
struct Made {
  KernelSeenLog log = std::make_shared<std::vector<KernelSeen>>();
  std::unique_ptr<UnitModel> model;
};
Made make(const WrapperRow& r, const std::vector<Format>& in, const Format& out, int subnormalOption, int results = 1) {
  Made m;
  m.model = std::make_unique<UnitModel>(in, std::vector<Format>{out});
  m.model->options.setOptionValue(floatOption::subnormals, subnormalOption);
  m.model->add(r.core(m.log, results));
  m.model->model->Make();
  return m;
}

const CBitSelect* onlyBitSelect(const CModel& model) {
  const CBitSelect* found = nullptr;
  for (const CFuncUnit* unit : model.GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT) {
      EXPECT_EQ(found, nullptr) << "a second bit select " << unit->GetName();
      found = static_cast<const CBitSelect*>(unit);
    }
  return found;
}

class ExpLogWrappers : public ::testing::TestWithParam<WrapperRow> {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A fixed-point x, pow's and powr's operands of two formats, a kernel that
// gives no result: restrictions with the class's texts.
TEST_P(ExpLogWrappers, Restrictions) {
  const WrapperRow& r = GetParam();
  const Format fixed = Format::fixed(32, 0, false);
  std::vector<Format> in = operandsOf(r, kSingle);
  in[0] = fixed;
  EXPECT_EXIT(make(r, in, kSingle, 0), ::testing::ExitedWithCode(100), "Internal Error: .*" + literal(r.formatMessage));
  if (r.pown) {
    EXPECT_EXIT(make(r, {kSingle, kSingle}, kSingle, 0), ::testing::ExitedWithCode(100),
                "Internal Error: .*" + literal(r.formatMessage));
  }
  if (r.binary && !r.pown) {
    EXPECT_EXIT(
        make(r, {kSingle, kDouble}, kSingle, 0), ::testing::ExitedWithCode(100),
        "Internal Error: .*" +
            literal("'m_wEX==m_wEY && m_wFX==m_wFY'. The same wE/wF format is expected on both inputs in FPPowr"));
  }
  EXPECT_EXIT(make(r, operandsOf(r, kSingle), kSingle, 0, 0), ::testing::ExitedWithCode(100),
              "Internal Error: .*" + literal("'os.size()==1'"));
  EXPECT_EXIT(make(r, operandsOf(r, kSingle), kSingle, 0, 2), ::testing::ExitedWithCode(100),
              "Internal Error: .*" + literal("'os.size()==1'"));
}

// With the model's subnormal option on and an FPLib operand: the six stop
// with their message; the others proceed, ln(1 + x) and the power cores
// with key 1, e^x - 1 and the cube root without.
TEST_P(ExpLogWrappers, SubnormalDecision) {
  const WrapperRow& r = GetParam();
  const Format fplib = Format::fplib(8, 23);
  if (!r.subnormalMessage.empty()) {
    EXPECT_EXIT(make(r, operandsOf(r, fplib), kSingle, 1), ::testing::ExitedWithCode(100),
                "Internal Error: .*" + literal("'" + r.subnormalExpression + "'. " + r.subnormalMessage));
  } else {
    // The cube root's output port follows its input port's layout.
    const Made m = make(r, operandsOf(r, fplib), r.selectFollowsInput ? fplib : kSingle, 1);
    ASSERT_EQ(m.log->size(), 1u);
    const bool key1 = r.subnormalMode == "support" || r.subnormalMode == "power";
    EXPECT_EQ(m.log->at(0).options, key1 ? std::vector<int>{1} : std::vector<int>{}) << r.name;
  }
  // The option's values: 0 off; 1 on; 2 on for the cores that read any
  // non-zero value, off for the power cores.
  for (int option : {0, 1, 2}) {
    const Made m = make(r, operandsOf(r, kSingle), kSingle, option);
    bool on = option != 0;
    if (r.subnormalMode == "power")
      on = option == 1;
    if (r.subnormalMode == "never")
      on = false;
    EXPECT_EQ(m.log->at(0).options, on ? std::vector<int>{1} : std::vector<int>{}) << r.name << " option " << option;
  }
}

// The options in order (1, then 8), the bit select's name, width and format
// for IEEE and FPLib outputs (the cube root's result in its input port's
// layout, an output port of the other layout refused naming both), the
// operands' types, and the unit's own ports left disconnected.
TEST_P(ExpLogWrappers, OptionsAndResultSelect) {
  const WrapperRow& r = GetParam();
  struct Case {
    Format x, out;
    int option;
  };
  const Format sl = Format::fplib(8, 23);
  for (const Case& c :
       std::vector<Case>{{kSingle, kSingle, 0}, {kSingle, sl, 0}, {kSingle, sl, 1}, {sl, kSingle, 0}, {sl, sl, 0}}) {
    const std::string what =
        r.name + " " + c.x.toString() + " -> " + c.out.toString() + " option " + std::to_string(c.option);
    if (r.selectFollowsInput && c.x.kind != c.out.kind) {
      const std::string ports = c.x.kind == Format::FPLIB ? "the input port is FPLib and the output port IEEE"
                                                          : "the input port is IEEE and the output port FPLib";
      EXPECT_EXIT(make(r, operandsOf(r, c.x), c.out, c.option), ::testing::ExitedWithCode(100),
                  "Internal Error: .*" + literal(r.name + ": " + ports))
          << what;
      continue;
    }
    const Made m = make(r, operandsOf(r, c.x), c.out, c.option);
    ASSERT_EQ(m.log->size(), 1u) << what;
    std::vector<int> expected;
    const bool sub = c.option == 1 && r.subnormalMode != "never";
    if (sub)
      expected.push_back(1);
    if (c.out.kind == Format::FPLIB && r.name != "DMFloatCbrt")
      expected.push_back(8);
    EXPECT_EQ(m.log->at(0).options, expected) << what;
    // Operand types: x as its port; pown's n a Signed of its port's width.
    std::vector<std::string> types{c.x.toString()};
    if (r.binary)
      types.push_back(r.pown ? Format::fixed(8, 0, true).toString() : c.x.toString());
    EXPECT_EQ(m.log->at(0).operandTypes, types) << what;
    const CBitSelect* select = onlyBitSelect(*m.model->model);
    ASSERT_NE(select, nullptr) << what;
    const std::string stem = r.namePattern.substr(0, r.namePattern.find('%'));
    EXPECT_NE(select->GetName().find(stem), std::string::npos) << what << ": " << select->GetName();
    const Format& layout = r.selectFollowsInput ? c.x : c.out;
    EXPECT_EQ(select->GetHi() - select->GetLo() + 1, layout.width()) << what;
    EXPECT_EQ(select->getOutPort(CBitSelect::O_DATA0)->getFormat(), layout) << what;
    EXPECT_EQ(m.model->connectedPorts().first, 0) << what;
  }
}

// ln(1 + x) and the power cores read their SubnormalSupport first: 1 on,
// any other non-zero value off, 0 the model option.
TEST(ExpLogWrapperSupport, SubnormalSupportValues) {
  for (int support : {0, 1, 2, 7}) {
    for (int option : {0, 1}) {
      const bool on = support == 1 || (support == 0 && option == 1);
      const SubnormalSupport s = static_cast<SubnormalSupport>(support);
      for (const WrapperRow& r : std::vector<WrapperRow>{
               {"DMFloatLoge1px", recorded<DMFloatLoge1px>(8u, 23u, s), false, false, "", "", "", "", ""},
               {"DMFloatPow", recorded<DMFloatPow>(8u, 23u, s), true, false, "", "", "", "", ""},
               {"DMFloatPowr", recorded<DMFloatPowr>(8u, 23u, s), true, false, "", "", "", "", ""},
               {"DMFloatPown", recorded<DMFloatPown>(8u, 23u, s), true, true, "", "", "", "", ""}}) {
        const Made m = make(r, operandsOf(r, kSingle), kSingle, option);
        EXPECT_EQ(m.log->at(0).options, on ? std::vector<int>{1} : std::vector<int>{})
            << r.name << " support " << support << " option " << option;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cores, ExpLogWrappers, ::testing::ValuesIn(wrapperRows()),
                         [](const ::testing::TestParamInfo<WrapperRow>& info) { return info.param.name; });

} // namespace
