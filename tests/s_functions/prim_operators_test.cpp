// The block-local operators: single and double rows against the C library's
// expressions evaluated here, variable-precision rows against MPFR at the
// output precision, the functions of pi*x against MPFR's own sinpi, cospi
// and tanpi, fixed-point rows exactly against GMP, and the complex products.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/port_values.h"

using namespace mqx_prim;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;
using simulation::VarFloatType;
using simulation::testing::TempStacksGuard;
using namespace mqx_prim_testing;

namespace {


// The custom precisions of the dictionary: 11, 18, 24 and 53 bits.
const VarFloatType kHalf("float16_m10", 5, 10, true);
// The two numbers after the name are the exponent width and the fraction width, which getWE and
// getWF give back. Precision is the fraction width plus one for the leading bit, so 17 fraction
// bits make the 18-bit type.
const VarFloatType kF26("float26_m17", 8, 17, true);
const VarFloatType kF32("float32_m23", 8, 23, true);
const VarFloatType kF64("float64_m52", 11, 52, true);

// Argument order is outputs, integer parameters, inputs, so the common one-output case stays
// short. Position carries the meaning: a second output type gives the working type of the
// transcendental operators, and each operator reads its integers by index. The types are held as
// plain pointers and must outlive the info.
POperatorInfo describe(std::vector<const simulation::VarType*> out, std::vector<int> params = {},
                       std::vector<const simulation::VarType*> in = {}) {
  POperatorInfo info;
  info.m_outTypes = std::move(out);
  info.m_inTypes = std::move(in);
  info.m_intParams = std::move(params);
  return info;
}

// An MPFR number of the given precision that frees itself.
struct Mp {
  // The precision is fixed here and decides the rounding of whatever is later stored in v.
  // mpfr_init2 leaves the value NaN, so an expected value that was not written shows up as NaN.
  explicit Mp(mpfr_prec_t p) { mpfr_init2(v, p); }
  ~Mp() { mpfr_clear(v); }
  // mpfr_t holds a pointer to its digits. A memberwise copy would share them, and both destructors
  // would free the same memory.
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
  mpfr_t v;
};

// Equal as MPFR values, NaNs equal and zeros by sign.
bool sameMp(mpfr_srcptr a, mpfr_srcptr b) {
  // NaN has to be settled first, because mpfr_equal_p answers false whenever either side is NaN,
  // even for two NaNs.
  if (mpfr_nan_p(a) || mpfr_nan_p(b)) return mpfr_nan_p(a) && mpfr_nan_p(b);
  // mpfr_equal_p treats +0 and -0 as equal, so zeros are compared by sign before it is reached. If
  // just one side is zero, the result is false.
  if (mpfr_zero_p(a) || mpfr_zero_p(b))
    return mpfr_zero_p(a) && mpfr_zero_p(b) && mpfr_signbit(a) == mpfr_signbit(b);
  // What is left is finite nonzero values and infinities. The comparison is exact and does not
  // depend on the two precisions being the same.
  return mpfr_equal_p(a, b) != 0;
}

// %Ra prints the exact binary value in hexadecimal, so a difference in the last bit is visible in
// a failure message. The string is allocated by MPFR and has to go back through mpfr_free_str,
// after the copy into r has been taken.
std::string show(mpfr_srcptr v) {
  char* s = nullptr;
  mpfr_asprintf(&s, "%Ra", v);
  std::string r = s;
  mpfr_free_str(s);
  return r;
}

// The pattern of a value, widened to 64 bits so that both widths share one return type. A single
// fills the low 32 bits and leaves the upper half zero.
template <class T> std::uint64_t bitsOf(T v) {
  // bit_cast demands equal sizes, so the branch has to be chosen at compile time. With an ordinary
  // if, the branch for the other width would not compile.
  if constexpr (sizeof(T) == 4)
    return std::bit_cast<std::uint32_t>(v);
  else
    return std::bit_cast<std::uint64_t>(v);
}

// Equal bit patterns, every NaN counting as one value.
template <class T> bool sameBits(T a, T b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

// The arguments of the single and double tables: signed zeros, infinities,
// NaN, the extremes of the finite range, subnormals, values around the
// functions' special points and seeded random values of every magnitude.
template <class T> std::vector<T> floatArguments(unsigned seed) {
  using L = std::numeric_limits<T>;
  // These 25 fixed values come before the 300 random ones, giving 325 arguments. L::min() / 4 is a
  // subnormal that is not the smallest one, so the flush is tried on more than the end of the
  // range.
  std::vector<T> v = {T(0),        -T(0),           L::infinity(),    -L::infinity(),  L::quiet_NaN(),
                      L::max(),    -L::max(),       L::min(),         -L::min(),       L::denorm_min(),
                      -L::denorm_min(), L::min() / 4, T(1),           T(-1),           T(0.5),
                      T(-0.5),     T(2.5),          T(-2.5),          T(1.5),          T(100),
                      T(-100),     T(1e-3),         T(0.75),          T(3),            T(1e30)};
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  // The value is formed in double and then rounded once to T. A mantissa in [-1, 1) with an
  // exponent from -40 to 40 keeps the magnitude at or below 2^40, so extremes come from the fixed
  // list above and not from here.
  for (int i = 0; i < 300; ++i) v.push_back(static_cast<T>(std::ldexp(mantissa(random), exponent(random))));
  return v;
}

// The subnormal flush as the IEEE views apply it.
template <class T> T flushed(T v, bool flush) {
  // The sign survives the flush: -denorm_min becomes -0, not +0. That matters to rows such as the
  // reciprocal, where the two zeros give opposite infinities.
  if (flush && std::fpclassify(v) == FP_SUBNORMAL) return std::signbit(v) ? -T(0) : T(0);
  return v;
}

// Ties a C++ float type to what the block needs: its reference class, its port name, the encoding
// to and from a port value, and its flush flag. There is no general definition, so a type other
// than float and double does not compile.
template <class T> struct FloatPorts;
template <> struct FloatPorts<float> {
  using Ref = SingleRef;
  static constexpr const char* name = "single";
  // The port receives both the bit pattern and the type tag. Setting the value alone would leave
  // the tag as it was.
  static void set(simulation::WideTypedFormat& w, float v) {
    simulation::IEEE_Single(v).Set(w);
    w.setSimPortType(simulation::SPT_SINGLE);
  }
  static float get(const simulation::WideTypedFormat& w) {
    // The port value is an integer holding the bit pattern, not the number, so the low 32 bits are
    // reinterpreted and not converted.
    return std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(w.m_value)));
  }
  // Answers a reference to the static flag itself, so assigning to the result switches the mode
  // for the whole process.
  static bool& flush() { return simulation::IEEE_Single::subnormalsToZero; }
};
template <> struct FloatPorts<double> {
  using Ref = DoubleRef;
  static constexpr const char* name = "double";
  static void set(simulation::WideTypedFormat& w, double v) {
    simulation::IEEE_Double(v).Set(w);
    w.setSimPortType(simulation::SPT_DOUBLE);
  }
  static double get(const simulation::WideTypedFormat& w) {
    mpz_class z(w.m_value);
    // The start value is needed: mpz_export writes no word at all for zero, which is the pattern
    // of +0.0, and bits would otherwise stay undefined.
    std::uint64_t bits = 0;
    // Writes 8-byte words, least significant first, in the machine's byte order. The value must
    // fit 64 bits, since a longer one would make mpz_export write past the single word.
    mpz_export(&bits, nullptr, -1, sizeof bits, 0, 0, z.get_mpz_t());
    return std::bit_cast<double>(bits);
  }
  static bool& flush() { return simulation::IEEE_Double::subnormalsToZero; }
};

// Saves both flush flags and puts them back at the end of the scope, also when an exception or a
// fatal assertion leaves it. The flags are static, so without this a row run with the flush on
// would change the results of later tests.
struct FlushGuard {
  FlushGuard() : s(simulation::IEEE_Single::subnormalsToZero), d(simulation::IEEE_Double::subnormalsToZero) {}
  ~FlushGuard() {
    simulation::IEEE_Single::subnormalsToZero = s;
    simulation::IEEE_Double::subnormalsToZero = d;
  }
  bool s, d;
};

// Runs CxDUnary<Op> over a probe block with one float port of the
// arguments' width, element by element, through the vector map; answers
// the output values.
template <template <class> class Op, class T> std::vector<T> runUnaryOnBlock(const std::vector<T>& args) {
  using P = FloatPorts<T>;
  // The port is one vector as wide as the argument list, for example "single:325" when nothing is
  // skipped. Input and output use the same text.
  const std::string port = std::string(P::name) + ":" + std::to_string(args.size());
  mqx_prim_testing::Block block("Add", 1, 1, port, port);
  // The first letter of the port name picks the type, which works because "single" and "double"
  // begin differently.
  POperatorInfo info = describe({P::name[0] == 's' ? kSingle : kDouble});
  PVectorMap work(block.S, *block.ports, new CxDUnary<Op<typename P::Ref>, typename P::Ref>(info, false));
  mqx_prim_testing::Step step(static_cast<int>(args.size()), static_cast<int>(args.size()));
  // The whole vector is loaded before the single executeStep, which computes all elements in one
  // go.
  for (size_t i = 0; i < args.size(); ++i) P::set(step.inputs[i], args[i]);
  work.executeStep(step.param);
  std::vector<T> out;
  // Results are collected in argument order. checkUnaryRow depends on that when it compares got[i]
  // with the value expected for args[i].
  for (size_t i = 0; i < args.size(); ++i) out.push_back(P::get(step.outputs[i]));
  return out;
}

// Checks one operator twice, without and with the subnormal flush. With ulps at 0 the result must
// match bit for bit; a positive value allows that many units in the last place for finite results.
// The skip predicate removes arguments the row must not see, such as those for which the operator
// throws.
template <template <class> class Op, class T>
void checkUnaryRow(const char* name, const std::function<T(T)>& expected, int ulps = 0,
                   const std::function<bool(T)>& skip = {}) {
  FlushGuard guard;
  for (bool flush : {false, true}) {
    FloatPorts<T>::flush() = flush;
    std::vector<T> args;
    // The seed depends on the width and the mode, 400 and 401 for single, 800 and 801 for double,
    // so the modes use different random values. The skip test gets the flushed argument because
    // that is what the operator computes with: under the flush a subnormal is a zero and passes a
    // filter against subnormals.
    for (T x : floatArguments<T>(sizeof(T) * 100 + (flush ? 1 : 0)))
      if (!skip || !skip(flushed(x, flush))) args.push_back(x);
    std::vector<T> got;
    // All arguments run in one step, so an exception from any element loses the results of the
    // whole vector. It is recorded as a failure and the loop goes on with the other flush mode.
    try {
      got = runUnaryOnBlock<Op, T>(args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << " reported " << e.what();
      continue;
    }
    for (size_t i = 0; i < args.size(); ++i) {
      // The flush acts on both sides, on the argument here and on the result below. With it on,
      // the reciprocal of the largest single, about 2.9e-39, is subnormal and is therefore
      // expected as +0.
      const T x = flushed(args[i], flush);
      const T want = flushed(expected(x), flush);
      // A non-finite expectation is compared by pattern even when a tolerance is given, because
      // the distance to an infinity or a NaN cannot be measured in units.
      if (ulps == 0 || !std::isfinite(want)) {
        EXPECT_TRUE(sameBits(got[i], want))
            << name << "(" << std::hexfloat << args[i] << ") = " << got[i] << ", expected " << want
            << (flush ? " with the flush" : "");
      } else {
        // One unit is the gap from |want| to the next larger magnitude, which for a zero is the
        // smallest subnormal. A NaN in got makes the difference NaN, and the comparison then fails
        // as it should.
        EXPECT_LE(std::fabs(got[i] - want), ulps * (std::nextafter(std::fabs(want), std::numeric_limits<T>::infinity()) -
                                                   std::fabs(want)))
            << name << "(" << std::hexfloat << args[i] << ") = " << got[i] << ", expected " << want;
      }
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Single and double rows

TEST(PrimOperators, SingleRowsEqualTheCLibraryExpressions) {
  TempStacksGuard stacks;
  // Pi rounded to single. The asinpi, acospi and atanpi rows divide an already rounded result by
  // it, so they round more than once, unlike their variable-precision counterparts.
  const float pi = 3.1415927f;
  checkUnaryRow<PSin, float>("sin", [](float x) { return sinf(x); });
  checkUnaryRow<PCos, float>("cos", [](float x) { return cosf(x); });
  checkUnaryRow<PTan, float>("tan", [](float x) { return tanf(x); });
  // Tangent and quotient are each rounded to single. A zero argument gives an infinity with the
  // sign of the zero.
  checkUnaryRow<PCot, float>("cot", [](float x) { return 1.0f / tanf(x); });
  checkUnaryRow<PASin, float>("asin", [](float x) { return asinf(x); });
  checkUnaryRow<PACos, float>("acos", [](float x) { return acosf(x); });
  checkUnaryRow<PATan, float>("atan", [](float x) { return atanf(x); });
  checkUnaryRow<PASinPi, float>("asinpi", [pi](float x) { return asinf(x) / pi; });
  checkUnaryRow<PACosPi, float>("acospi", [pi](float x) { return acosf(x) / pi; });
  checkUnaryRow<PATanPi, float>("atanpi", [pi](float x) { return atanf(x) / pi; });
  checkUnaryRow<PLog, float>("log", [](float x) { return logf(x); });
  // A quotient of two rounded logarithms, not log2f. The two can differ in the last bit, so
  // replacing the expression would break the exact comparison.
  checkUnaryRow<PLog2, float>("log2", [](float x) { return logf(x) / logf(2.0f); });
  checkUnaryRow<PLog10, float>("log10", [](float x) { return log10f(x); });
  checkUnaryRow<PExp, float>("exp", [](float x) { return expf(x); });
  // The product log(2) * x is rounded to single before the exponential, so this is not
  // interchangeable with exp2f. The same holds for exp10 below.
  checkUnaryRow<PExp2, float>("exp2", [](float x) { return expf(logf(2.0f) * x); });
  checkUnaryRow<PExp10, float>("exp10", [](float x) { return expf(logf(10.0f) * x); });
  checkUnaryRow<PSqrt, float>("sqrt", [](float x) { return sqrtf(x); });
  checkUnaryRow<PReciprocal, float>("recip", [](float x) { return 1.0f / x; });
  checkUnaryRow<PRecipSqrtLegacy, float>("rsqrt", [](float x) { return 1.0f / sqrtf(x); });
  checkUnaryRow<PFloor, float>("floor", [](float x) { return floorf(x); });
  checkUnaryRow<PCeil, float>("ceil", [](float x) { return ceilf(x); });
  // fmod keeps the sign of its argument, so -2.5 gives -0.5 and not 0.5. An infinity gives NaN.
  checkUnaryRow<PFrac, float>("frac", [](float x) { return fmodf(x, 1.0f); });
  // The comparison x < 0 is false for -0, so -0 passes through unchanged. The double row uses fabs
  // and does clear that sign.
  checkUnaryRow<PAbs, float>("abs", [](float x) { return x < 0 ? -x : x; });
  checkUnaryRow<PNeg, float>("neg", [](float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ 0x80000000u); });
  // Ties to even: the machine's rounding in its default mode.
  checkUnaryRow<PRint, float>("rint", [](float x) { return std::isfinite(x) && nearbyintf(x) == 0 ? 0.0f : nearbyintf(x); });
  // The library's double-evaluated forms, rounded once to single.
  // The library's root, evaluated in double and rounded once to single (a
  // zero root keeps its sign); NaN and infinities pass unreported.
  // log1p, expm1 and round are the simulation library's: log1p in double as
  // log(u) * (x / (u - 1)) with u = 1 + x (x itself when u = 1), rounded
  // once; round as floor(x + 1/2), one less for a negative tie.
  checkUnaryRow<PLog1p, float>(
      "log1p",
      [](float x) {
        // u absorbs the rounding error of 1 + x, and the factor d / (u - 1) cancels it because it
        // uses the same rounded u. For a tiny x such as 1e-30, u is exactly 1 and the quotient
        // would be 0/0, so x itself is the result.
        const double d = x, u = 1 + d;
        return static_cast<float>(u == 1.0 ? d : std::log(u) * (d / (u - 1.0)));
      },
      0, [](float x) { return x <= -1; });
  // Large arguments are left out because the operator throws on overflow, and one throw would lose
  // the whole vector. NaN is kept, since NaN > 88 is false.
  checkUnaryRow<PExpm1, float>(
      "expm1", [](float x) { return static_cast<float>(std::expm1(static_cast<double>(x))); }, 0,
      [](float x) { return x > 88.0f; });
  checkUnaryRow<PRound, float>(
      "round",
      [](float x) {
        // x + 1/2 exact in double.
        const double a = std::floor(static_cast<double>(x) + 0.5);
        // Turns floor(x + 1/2) into ties away from zero. For -2.5 the floor is -2 and lies exactly
        // 0.5 above x, so it becomes -3; for -0.5 the floor is 0 and becomes -1. For 2.5 the floor
        // is 3, which is positive and stays.
        return static_cast<float>(a <= 0 && a - x == 0.5 ? a - 1 : a);
      },
      0, [](float x) { return !std::isfinite(x); });
  checkUnaryRow<PCbrt, float>("cbrt", [](float x) { return x == 0 ? x : static_cast<float>(std::cbrt(static_cast<double>(x))); });
}

// The same rows evaluated in double. The absolute value, cube root and expm1 differ in form or
// tolerance from the single test, so a change there does not carry over unchanged.
TEST(PrimOperators, DoubleRowsEqualTheCLibraryExpressions) {
  TempStacksGuard stacks;
  const double pi = 3.141592653589793;
  checkUnaryRow<PSin, double>("sin", [](double x) { return sin(x); });
  checkUnaryRow<PCos, double>("cos", [](double x) { return cos(x); });
  checkUnaryRow<PTan, double>("tan", [](double x) { return tan(x); });
  checkUnaryRow<PCot, double>("cot", [](double x) { return 1.0 / tan(x); });
  checkUnaryRow<PASin, double>("asin", [](double x) { return asin(x); });
  checkUnaryRow<PACos, double>("acos", [](double x) { return acos(x); });
  checkUnaryRow<PATan, double>("atan", [](double x) { return atan(x); });
  checkUnaryRow<PASinPi, double>("asinpi", [pi](double x) { return asin(x) / pi; });
  checkUnaryRow<PACosPi, double>("acospi", [pi](double x) { return acos(x) / pi; });
  checkUnaryRow<PATanPi, double>("atanpi", [pi](double x) { return atan(x) / pi; });
  checkUnaryRow<PLog, double>("log", [](double x) { return log(x); });
  checkUnaryRow<PLog2, double>("log2", [](double x) { return log(x) / log(2.0); });
  checkUnaryRow<PLog10, double>("log10", [](double x) { return log10(x); });
  checkUnaryRow<PExp, double>("exp", [](double x) { return exp(x); });
  checkUnaryRow<PExp2, double>("exp2", [](double x) { return exp(log(2.0) * x); });
  checkUnaryRow<PExp10, double>("exp10", [](double x) { return exp(log(10.0) * x); });
  checkUnaryRow<PSqrt, double>("sqrt", [](double x) { return sqrt(x); });
  checkUnaryRow<PReciprocal, double>("recip", [](double x) { return 1.0 / x; });
  checkUnaryRow<PRecipSqrtLegacy, double>("rsqrt", [](double x) { return 1.0 / sqrt(x); });
  checkUnaryRow<PFloor, double>("floor", [](double x) { return floor(x); });
  checkUnaryRow<PCeil, double>("ceil", [](double x) { return ceil(x); });
  checkUnaryRow<PFrac, double>("frac", [](double x) { return fmod(x, 1.0); });
  // fabs clears the sign of -0, where the single row keeps it. The difference is intended and is
  // pinned again in the edge rows.
  checkUnaryRow<PAbs, double>("abs", [](double x) { return std::fabs(x); });
  checkUnaryRow<PNeg, double>("neg", [](double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) ^ (1ull << 63)); });
  checkUnaryRow<PRint, double>("rint", [](double x) { return std::isfinite(x) && nearbyint(x) == 0 ? 0.0 : nearbyint(x); });
  // The library evaluates the double cube root by its own iteration: within
  // four units of the machine's. Its roots of subnormal arguments are less
  // accurate (about 2^-16 relative) and are left out here.
  checkUnaryRow<PCbrt, double>(
      "cbrt", [](double x) { return x == 0 ? x : std::cbrt(x); }, 4,
      [](double x) { return std::fpclassify(x) == FP_SUBNORMAL; });
  // The library's log1p and expm1 in double: within one unit of the
  // machine's; the arguments that report are tested on their own.
  checkUnaryRow<PLog1p, double>(
      "log1p",
      [](double x) {
        // The sum is already rounded in double here, unlike the single row, where double leaves
        // room to spare. The operator must follow these very steps, as the tolerance is 0.
        const double u = 1 + x;
        return u == 1.0 ? x : std::log(u) * (x / (u - 1.0));
      },
      0, [](double x) { return x <= -1; });
  // exp overflows double near 709.78, and from 709 on the arguments are dropped, +infinity
  // included. One unit of difference from the machine's expm1 is accepted.
  checkUnaryRow<PExpm1, double>(
      "expm1", [](double x) { return std::expm1(x); }, 1, [](double x) { return x >= 709; });
  checkUnaryRow<PRound, double>(
      "round",
      [](double x) {
        // From 2^52 on, neighbouring doubles are at least 1 apart. For 2^52 + 1, adding 1/2 is a
        // tie that rounds to 2^52 + 2, so the floor would be one too large.
        if (std::fabs(x) >= 0x1p52) return x; // already an integer; x + 1/2 would round
        const double a = std::floor(x + 0.5);
        return a <= 0 && a - x == 0.5 ? a - 1 : a;
      },
      0, [](double x) { return !std::isfinite(x); });
}

// Calls the operators directly on references, without a block or ports. All of them share one
// output object, so each check has to come before the next apply2Op overwrites it.
TEST(PrimOperators, TwoOperandSingleAndDoubleRows) {
  TempStacksGuard stacks;
  const std::vector<float> fa = floatArguments<float>(7);
  const std::vector<float> fb = floatArguments<float>(8);
  POperatorInfo si = describe({kSingle});
  SingleRef a(kSingle), b(kSingle), out(kSingle);
  PDivOp<SingleRef> div(si);
  PATan2<SingleRef> atan2op(si);
  PPow<SingleRef> powS(si);
  PModOp<SingleRef> mod(si);
  PDim<SingleRef> dim(si);
  PMax<SingleRef> max(si);
  PMin<SingleRef> min(si);
  for (size_t i = 0; i < fa.size(); ++i) {
    // Stepping by 7 through 325 values visits each second operand once, as 7 and 325 have no
    // common factor. It also pairs the special values at the front of one list with different
    // entries of the other.
    const float x = fa[i], y = fb[(i * 7) % fb.size()];
    a.getRef() = x;
    b.getRef() = y;
    div.apply2Op(out, a, b);
    EXPECT_TRUE(sameBits(out.getRef(), x / y)) << x << "/" << y;
    atan2op.apply2Op(out, a, b);
    EXPECT_TRUE(sameBits(out.getRef(), atan2f(x, y))) << x << "," << y;
    powS.apply2Op(out, a, b);
    EXPECT_TRUE(sameBits(out.getRef(), powf(x, y))) << x << "," << y;
    mod.apply2Op(out, a, b);
    EXPECT_TRUE(sameBits(out.getRef(), fmodf(x, y))) << x << "," << y;
    dim.apply2Op(out, a, b);
    // NaN reaches the subtraction and comes out as NaN. Equal infinities do not: y < x is false
    // for them, so the result is +0 and not the NaN of inf - inf.
    EXPECT_TRUE(sameBits(out.getRef(), (y < x || std::isnan(x) || std::isnan(y)) ? x - y : 0.0f)) << x << "," << y;
    max.apply2Op(out, a, b);
    // A NaN in x selects y, and a NaN in y makes y > x false and selects x, so one NaN is ignored.
    // On equal values, signed zeros included, the first operand is kept.
    EXPECT_TRUE(sameBits(out.getRef(), (y > x || std::isnan(x)) ? y : x)) << x << "," << y;
    min.apply2Op(out, a, b);
    // The negated comparison is deliberate in its effect: it is true for equal values, which
    // selects the second operand, and also when x is NaN. A NaN in y selects x.
    EXPECT_TRUE(sameBits(out.getRef(), (!std::isnan(y) && !(y > x)) ? y : x)) << x << "," << y;
  }
  const std::vector<double> da = floatArguments<double>(9);
  POperatorInfo di = describe({kDouble});
  DoubleRef p(kDouble), q(kDouble), r(kDouble);
  PATan2<DoubleRef> atan2d(di);
  PPow<DoubleRef> powd(di);
  PModOp<DoubleRef> modd(di);
  for (size_t i = 0; i < da.size(); ++i) {
    const double x = da[i], y = da[(i * 13 + 5) % da.size()];
    p.getRef() = x;
    q.getRef() = y;
    atan2d.apply2Op(r, p, q);
    EXPECT_TRUE(sameBits(r.getRef(), atan2(x, y)));
    powd.apply2Op(r, p, q);
    EXPECT_TRUE(sameBits(r.getRef(), pow(x, y)));
    modd.apply2Op(r, p, q);
    EXPECT_TRUE(sameBits(r.getRef(), fmod(x, y)));
  }
}

TEST(PrimOperators, NumericErrorsOfSingleAndDoubleRows) {
  TempStacksGuard stacks;
  POperatorInfo si = describe({kSingle});
  SingleRef in(kSingle), out(kSingle);
  // Takes the operator by value so that a temporary can be passed, and leaves the result in the
  // shared out, which the checks after each call read.
  auto run = [&](auto op, float x) {
    in.getRef() = x;
    op.apply1Op(out, in);
  };
  for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()})
    EXPECT_ANY_THROW(run(PRound<SingleRef>(si), x)) << x;
  // e^100 is about 2.7e43, beyond the largest single of about 3.4e38, so the overflow must be
  // reported and not returned as an infinity.
  EXPECT_ANY_THROW(run(PExpm1<SingleRef>(si), 100.0f));
  // -1 is the pole of log1p and -2 lies outside its domain. Both have to throw, where the plain
  // logarithm returns its special value.
  EXPECT_ANY_THROW(run(PLog1p<SingleRef>(si), -1.0f));
  EXPECT_ANY_THROW(run(PLog1p<SingleRef>(si), -2.0f));
  // Ties away from zero where it reports nothing.
  run(PRound<SingleRef>(si), 2.5f);
  EXPECT_EQ(out.getRef(), 3.0f);
  run(PRound<SingleRef>(si), -2.5f);
  EXPECT_EQ(out.getRef(), -3.0f);
  run(PExpm1<SingleRef>(si), 1e-3f);
  EXPECT_EQ(out.getRef(), static_cast<float>(std::expm1(1e-3)));
  run(PLog1p<SingleRef>(si), 0.5f);
  EXPECT_EQ(out.getRef(), static_cast<float>(std::log1p(0.5)));
  POperatorInfo di = describe({kDouble});
  DoubleRef dIn(kDouble), dOut(kDouble);
  auto runD = [&](auto op, double x) {
    dIn.getRef() = x;
    op.apply1Op(dOut, dIn);
  };
  EXPECT_ANY_THROW(runD(PRound<DoubleRef>(di), std::numeric_limits<double>::quiet_NaN()));
  // Just past the overflow limit of about 709.78, so the exact result no longer fits a double.
  EXPECT_ANY_THROW(runD(PExpm1<DoubleRef>(di), 710.0));
  EXPECT_ANY_THROW(runD(PLog1p<DoubleRef>(di), -1.0));
  EXPECT_ANY_THROW(runD(PLog1p<DoubleRef>(di), -1.5));
  // The other rows give the C library's special values without a report.
  EXPECT_NO_THROW(runD(PLog<DoubleRef>(di), -1.0));
  // Reads the output of the call above, so it also shows that the operator stored a NaN and did
  // not merely avoid throwing.
  EXPECT_TRUE(std::isnan(dOut.getRef()));
  EXPECT_NO_THROW(runD(PExp<DoubleRef>(di), 1000.0));
  EXPECT_EQ(dOut.getRef(), std::numeric_limits<double>::infinity());
}

// ---------------------------------------------------------------------------
// Variable-precision rows

namespace {

using MpUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// Runs one operator at all four precisions and compares it with an oracle rounded once to the
// output precision. The expected value has MPFR's full exponent range: exp(16), about 8.9e6, is
// beyond the largest 11-bit value of 65504 and must still match, so these rows expect no limiting
// to the type's range.
template <template <class> class Op> void checkVarUnary(const char* name, const std::function<void(mpfr_ptr, mpfr_srcptr)>& oracle) {
  for (const VarFloatType* t : {&kHalf, &kF26, &kF32, &kF64}) {
    // The second type, kSilver, is the wide type in which an operator may work before it rounds to
    // t.
    POperatorInfo info = describe({t, &kSilver});
    Op<VarFloatRef> op(info);
    VarFloatRef in(t), out(t);
    const mpfr_prec_t p = t->getWF() + 1;
    Mp want(p);
    std::mt19937_64 random(static_cast<unsigned>(p));
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    std::vector<double> args = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.5, 0.75, 3.0, 1e-3,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
    // Scaling by 2^-4 to 2^3 spreads the arguments over magnitudes up to 32.
    for (int i = 0; i < 60; ++i) args.push_back(std::ldexp(u(random), static_cast<int>(random() % 8) - 4));
    for (double x : args) {
      // Rounds x to the precision of the type; 1e-3, for example, is not exact in 11 bits. The
      // oracle below reads this stored value and not x, so that both sides start from the same
      // number.
      mpfr_set_d(in.value(), x, MPFR_RNDN);
      op.apply1Op(out, in);
      oracle(want.v, in.value());
      EXPECT_TRUE(sameMp(out.value(), want.v))
          << name << "(" << show(in.value()) << ") at " << p << " bits = " << show(out.value()) << ", MPFR "
          << show(want.v);
    }
  }
}

} // namespace

TEST(PrimOperators, VariablePrecisionRowsEqualMpfr) {
  TempStacksGuard stacks;
  // Wraps an MPFR function so that it rounds to nearest, ties to even. Functions that need another
  // mode or an extra step are written out as lambdas.
  auto fn = [](MpUnary f) { return [f](mpfr_ptr r, mpfr_srcptr x) { f(r, x, MPFR_RNDN); }; };
  checkVarUnary<PSin>("sin", fn(mpfr_sin));
  checkVarUnary<PCos>("cos", fn(mpfr_cos));
  checkVarUnary<PTan>("tan", fn(mpfr_tan));
  checkVarUnary<PCot>("cot", fn(mpfr_cot));
  checkVarUnary<PASin>("asin", fn(mpfr_asin));
  checkVarUnary<PACos>("acos", fn(mpfr_acos));
  checkVarUnary<PATan>("atan", fn(mpfr_atan));
  checkVarUnary<PCbrt>("cbrt", fn(mpfr_cbrt));
  checkVarUnary<PLog>("log", fn(mpfr_log));
  checkVarUnary<PLog2>("log2", fn(mpfr_log2));
  checkVarUnary<PLog10>("log10", fn(mpfr_log10));
  checkVarUnary<PLog1p>("log1p", fn(mpfr_log1p));
  checkVarUnary<PExp>("exp", fn(mpfr_exp));
  checkVarUnary<PExp2>("exp2", fn(mpfr_exp2));
  checkVarUnary<PExp10>("exp10", fn(mpfr_exp10));
  checkVarUnary<PExpm1>("expm1", fn(mpfr_expm1));
  checkVarUnary<PSqrt>("sqrt", fn(mpfr_sqrt));
  checkVarUnary<PNeg>("neg", fn(mpfr_neg));
  checkVarUnary<PAbs>("abs", fn(mpfr_abs));
  checkVarUnary<PFrac>("frac", fn(mpfr_frac));
  checkVarUnary<PReciprocal>("recip", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_ui_div(r, 1, x, MPFR_RNDN); });
  // Here and in the next row only the tie rule differs: 2.5 becomes 2 with RNDN and 3 with RNDNA.
  checkVarUnary<PRint>("rint", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDN); });
  checkVarUnary<PRound>("round", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDNA); });
  checkVarUnary<PFloor>("floor", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDD); });
  checkVarUnary<PCeil>("ceil", [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rint(r, x, MPFR_RNDU); });
  checkVarUnary<PRecipSqrt>("rec_sqrt", [](mpfr_ptr r, mpfr_srcptr x) {
    mpfr_rec_sqrt(r, x, MPFR_RNDN);
    // MPFR gives +infinity for the reciprocal root of either zero, while the operator is expected
    // to keep the sign of -0. An argument of -infinity is not affected, as its result is NaN.
    if (mpfr_inf_p(r) && mpfr_signbit(x)) mpfr_set_inf(r, -1);
  });
  // The functions divided by pi: one rounding of the exact quotient.
  checkVarUnary<PASinPi>("asinpi", fn(mpfr_asinpi));
  checkVarUnary<PACosPi>("acospi", fn(mpfr_acospi));
  checkVarUnary<PATanPi>("atanpi", fn(mpfr_atanpi));
}

TEST(PrimOperators, EdgeRowsOfTheFloatOperators) {
  TempStacksGuard stacks;
  POperatorInfo vi = describe({&kF32});
  VarFloatRef x(&kF32), y(&kF32), r(&kF32);
  auto v = [](VarFloatRef& ref, double d) { mpfr_set_d(ref.value(), d, MPFR_RNDN); };
  PRecipSqrt<VarFloatRef> rsqrt(vi);
  v(x, -0.0);
  rsqrt.apply1Op(r, x);
  EXPECT_TRUE(r.isInf() && r.getSignBit());
  v(x, 0.0);
  rsqrt.apply1Op(r, x);
  EXPECT_TRUE(r.isInf() && !r.getSignBit());
  v(x, -1.0);
  rsqrt.apply1Op(r, x);
  EXPECT_TRUE(r.isNaN());

  // |-0|: single keeps -0, double clears the sign.
  POperatorInfo si = describe({kSingle}), di = describe({kDouble});
  SingleRef s(kSingle), so(kSingle);
  DoubleRef d(kDouble), dout(kDouble);
  s.getRef() = -0.0f;
  PAbs<SingleRef>(si).apply1Op(so, s);
  EXPECT_TRUE(std::signbit(so.getRef()));
  d.getRef() = -0.0;
  PAbs<DoubleRef>(di).apply1Op(dout, d);
  EXPECT_FALSE(std::signbit(dout.getRef()));

  // ilogb with limits [lower, upper] into a fixed output.
  FixedRef e(kFixed);
  // The parameters are the lower and upper limit in that order. Zero gives the lower limit and
  // infinity the upper one. 1e10 has exponent 33 and is cut to 20, while 0.75 = 1.5 * 2^-1 gives
  // -1. The smallest subnormal must report its true exponent, -1074, not that of the smallest
  // normal number.
  struct {
    double x;
    int low, high;
    long want;
  } logb[] = {{0.0, -20, 20, -20}, {1.5, -20, 20, 0}, {0.75, -20, 20, -1}, {1e10, -20, 20, 20},
              {std::numeric_limits<double>::infinity(), -5, 5, 5}, {0.0, -2147483647 - 1, 5, -2147483648L},
              {std::numeric_limits<double>::denorm_min(), -2000, 0, -1074}};
  for (const auto& row : logb) {
    POperatorInfo li = describe({kFixed}, {row.low, row.high});
    d.getRef() = row.x;
    PILogB<DoubleRef>(li).apply1Op(e, d);
    EXPECT_EQ(mpz_get_si(e.getRef()), row.want) << row.x;
    s.getRef() = static_cast<float>(row.x);
    // The smallest double subnormal becomes 0 in single, where the answer would be the lower limit
    // -2000 and not -1074. Such a row ends after the double check.
    if (row.x > 0 && row.x < 1e-300) continue;
    PILogB<SingleRef>(li).apply1Op(e, s);
    EXPECT_EQ(mpz_get_si(e.getRef()), row.want) << row.x;
    v(x, row.x);
    PILogB<VarFloatRef>(li).apply1Op(e, x);
    EXPECT_EQ(mpz_get_si(e.getRef()), row.want) << row.x;
  }

  // powr through exp(b log a).
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    // Each result follows from the formula, not from pow. For 1^inf the product inf * 0 is NaN,
    // where pow gives 1. For (-0)^3 the logarithm is -infinity and the exponential +0, where pow
    // would give -0. A negative base fails in the logarithm, even with an exponent near 1/3.
    double a, b, want;
  } powr[] = {{1, inf, nan}, {0, -2, inf}, {-0.0, -2, inf}, {-8, 1.0 / 3, nan}, {0, 0, nan}, {inf, 0, nan},
              {nan, 1, nan}, {2, 10, 1024}, {0, 3, 0}, {-0.0, 3, 0}};
  PPowr<DoubleRef> powrD(di);
  PPowr<VarFloatRef> powrV(vi);
  DoubleRef db(kDouble);
  for (const auto& row : powr) {
    d.getRef() = row.a;
    db.getRef() = row.b;
    powrD.apply2Op(dout, d, db);
    EXPECT_TRUE(sameBits(dout.getRef(), row.want)) << row.a << "^" << row.b << " = " << dout.getRef();
    v(x, row.a);
    v(y, row.b);
    powrV.apply2Op(r, x, y);
    EXPECT_TRUE(sameBits(mpfr_get_d(r.value(), MPFR_RNDN), row.want)) << row.a << "^" << row.b;
  }

  // Sign rules of the extrema on zeros and equal magnitudes.
  struct {
    double a, b, max, min, magMax, magMin;
  } ext[] = {// Equal values: max keeps a, min takes b; -0 is not negative for the
             // magnitudes, so a wins both.
             {0.0, -0.0, 0.0, -0.0, 0.0, 0.0},
             {-0.0, 0.0, -0.0, 0.0, -0.0, -0.0},
             // Equal magnitudes: b wins the maximum only when a is negative,
             // the minimum only when b is.
             {-3, 3, 3, -3, 3, -3},
             {3, -3, 3, -3, 3, -3},
             {-2, 5, 5, -2, 5, -2},
             // NaNs are skipped.
             {nan, 2, 2, 2, 2, 2},
             {2, nan, 2, 2, 2, 2}};
  PMax<DoubleRef> maxD(di);
  PMin<DoubleRef> minD(di);
  PMagMax<DoubleRef> magMaxD(di);
  PMagMin<DoubleRef> magMinD(di);
  PMagMax<VarFloatRef> magMaxV(vi);
  PMagMin<VarFloatRef> magMinV(vi);
  PMax<VarFloatRef> maxV(vi);
  PMin<VarFloatRef> minV(vi);
  // Each row goes through double and 24-bit variable precision. Reading the latter back as a
  // double is exact and keeps the sign of a zero, so the pattern comparison is valid for both.
  for (const auto& row : ext) {
    d.getRef() = row.a;
    db.getRef() = row.b;
    v(x, row.a);
    v(y, row.b);
    std::ostringstream at;
    at << row.a << ", " << row.b;
    maxD.apply2Op(dout, d, db);
    EXPECT_TRUE(sameBits(dout.getRef(), row.max)) << "max " << at.str();
    maxV.apply2Op(r, x, y);
    EXPECT_TRUE(sameBits(mpfr_get_d(r.value(), MPFR_RNDN), row.max)) << "max V " << at.str();
    minD.apply2Op(dout, d, db);
    EXPECT_TRUE(sameBits(dout.getRef(), row.min)) << "min " << at.str();
    minV.apply2Op(r, x, y);
    EXPECT_TRUE(sameBits(mpfr_get_d(r.value(), MPFR_RNDN), row.min)) << "min V " << at.str();
    // For (-3, 3) the magnitudes tie and a is negative, so b gives 3. For (3, -3) a is not
    // negative and stays, again 3.
    magMaxD.apply2Op(dout, d, db);
    EXPECT_TRUE(sameBits(dout.getRef(), row.magMax)) << "magmax " << at.str();
    magMaxV.apply2Op(r, x, y);
    EXPECT_TRUE(sameBits(mpfr_get_d(r.value(), MPFR_RNDN), row.magMax)) << "magmax V " << at.str();
    // For (3, -3) the magnitudes tie and b is negative, so b gives -3. For (-3, 3) b is not
    // negative and a stays, again -3.
    magMinD.apply2Op(dout, d, db);
    EXPECT_TRUE(sameBits(dout.getRef(), row.magMin)) << "magmin " << at.str();
    magMinV.apply2Op(r, x, y);
    EXPECT_TRUE(sameBits(mpfr_get_d(r.value(), MPFR_RNDN), row.magMin)) << "magmin V " << at.str();
  }

  // dim over S and D.
  PDim<SingleRef> dimS(si);
  SingleRef sb(kSingle);
  s.getRef() = 1;
  sb.getRef() = 2;
  dimS.apply2Op(so, s, sb);
  EXPECT_TRUE(sameBits(so.getRef(), 0.0f));
  // sb still holds 2 from the previous check, so this is NaN dim 2: the NaN must come through and
  // not turn into the zero of the unordered comparison.
  s.getRef() = std::numeric_limits<float>::quiet_NaN();
  dimS.apply2Op(so, s, sb);
  EXPECT_TRUE(std::isnan(so.getRef()));
  d.getRef() = 1;
  db.getRef() = 2;
  PDim<DoubleRef>(di).apply2Op(dout, d, db);
  EXPECT_TRUE(sameBits(dout.getRef(), 0.0));
}

TEST(PrimOperators, TruncatedRemainderFollowsItsFiveSteps) {
  TempStacksGuard stacks;
  // The steps are repeated at 11 and 24 bits. The narrow type has a small exponent range, where
  // the limiting steps can make a difference.
  for (const VarFloatType* t : {&kHalf, &kF32}) {
    POperatorInfo info = describe({t});
    PModTrunc<VarFloatRef> mod(info);
    VarFloatRef a(t), b(t), r(t);
    const mpfr_prec_t p = t->getWF() + 1;
    // For 5 exponent bits this is 2 - 16 = -14 with emax 15; for 8 bits it is -126 with 127.
    const int emin = 2 - (1 << (t->getWE() - 1)); // smallest normal exponent
    const int emax = (1 << (t->getWE() - 1)) - 1;
    Mp q(p), want(p);
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    // Traced: 7/2 = 3.5 truncates to 3, 3 * 2 = 6, and 7 - 6 = 1; -7 rem 2 gives -1, so the sign
    // follows the dividend. For (3, 0) the quotient is infinite and infinity times 0 is NaN. For
    // (1e-3, 1e4) the quotient 1e-7 is below the half range's 2^-14, becomes zero, and the
    // dividend is returned.
    std::vector<std::pair<double, double>> args = {{7, 2}, {-7, 2}, {7, -2}, {5.5, 1.25}, {1, 3}, {0, 3}, {3, 0},
                                                   {1e-3, 1e4}, {std::ldexp(1.0, -10), 1e4}};
    for (int i = 0; i < 200; ++i) args.push_back({u(random), u(random) / 10});
    for (auto [x, y] : args) {
      mpfr_set_d(a.value(), x, MPFR_RNDN);
      mpfr_set_d(b.value(), y, MPFR_RNDN);
      mod.apply2Op(r, a, b);
      // The steps: divide, limit to the normal range, truncate, multiply,
      // limit, subtract.
      auto limit = [&](mpfr_ptr z) {
        // Zeros, infinities and NaN have no exponent to read, so they are passed through before
        // mpfr_get_exp is called.
        if (!mpfr_regular_p(z)) return;
        // MPFR counts the exponent for a significand in [1/2, 1), one higher than the IEEE
        // convention used by emin and emax.
        const long e = mpfr_get_exp(z) - 1; // z = 1.f * 2^e
        if (e < emin)
          mpfr_set_zero(z, mpfr_sgn(z));
        else if (e > emax)
          mpfr_set_inf(z, mpfr_sgn(z));
      };
      mpfr_div(q.v, a.value(), b.value(), MPFR_RNDN);
      limit(q.v);
      mpfr_trunc(q.v, q.v);
      mpfr_mul(q.v, q.v, b.value(), MPFR_RNDN);
      limit(q.v);
      // The difference is rounded but not limited, so the expected remainder may lie below the
      // normal range.
      mpfr_sub(want.v, a.value(), q.v, MPFR_RNDN);
      EXPECT_TRUE(sameMp(r.value(), want.v)) << x << " rem " << y << " at " << p << ": " << show(r.value());
    }
  }
}

TEST(PrimOperatorsDeathTest, TruncatedRemainderNeedsAVariablePrecisionType) {
  // The operator is built for a double output although its reference class is the
  // variable-precision one. EXPECT_DEATH runs the construction in a child process and matches the
  // printed condition as a regular expression, which is why the parentheses are escaped. Rewording
  // that condition in the operator breaks this test.
  POperatorInfo info = describe({kDouble});
  EXPECT_DEATH(
      {
        TempStacksGuard stacks;
        PModTrunc<VarFloatRef> mod(info);
      }, "opInfo.getVarTypeOut\\(0\\)->getImpl\\(\\) == simulation::TR_MPFR");
}

// ---------------------------------------------------------------------------
// Functions of pi*x

namespace {

// The operator at 24 bits with the wide working type.
template <template <class> class Op> mpfr_srcptr piX(VarFloatRef& in, VarFloatRef& out, double x) {
  // Stores x rounded to 24 bits in the caller's in and runs a fresh operator on it. The answer
  // points into the caller's out, so it holds only until the next call with the same out.
  POperatorInfo info = describe({&kF32, &kSilver});
  Op<VarFloatRef> op(info);
  mpfr_set_d(in.value(), x, MPFR_RNDN);
  op.apply1Op(out, in);
  return out.value();
}

} // namespace

TEST(PrimOperators, PiXSpecialValuesAndIntegers) {
  TempStacksGuard stacks;
  VarFloatRef in(&kF32), out(&kF32);
  const double inf = std::numeric_limits<double>::infinity();
  // Compares value and sign separately, because == alone would accept +0 for -0.
  auto is = [](mpfr_srcptr v, double want) {
    if (std::isnan(want)) return mpfr_nan_p(v) != 0;
    return mpfr_get_d(v, MPFR_RNDN) == want && (mpfr_signbit(v) != 0) == std::signbit(want);
  };
  EXPECT_TRUE(is(piX<PSinPiX>(in, out, -std::ldexp(1.0, 30)), -0.0));
  EXPECT_TRUE(is(piX<PSinPiX>(in, out, -0.0), -0.0));
  EXPECT_TRUE(is(piX<PSinPiX>(in, out, inf), NAN));
  EXPECT_TRUE(is(piX<PCosPiX>(in, out, std::ldexp(1.0, 30)), 1.0));
  EXPECT_TRUE(is(piX<PCosPiX>(in, out, 0.0), 1.0));
  EXPECT_TRUE(is(piX<PCosPiX>(in, out, inf), NAN));
  EXPECT_TRUE(is(piX<PTanPiX>(in, out, 0.5), inf));
  EXPECT_TRUE(is(piX<PTanPiX>(in, out, -1.5), -inf));
  EXPECT_TRUE(is(piX<PTanPiX>(in, out, -2.0), -0.0));
  EXPECT_TRUE(is(piX<PCotPiX>(in, out, 0.5), 0.0));
  EXPECT_TRUE(is(piX<PCotPiX>(in, out, 3.0), inf));
  EXPECT_TRUE(is(piX<PCotPiX>(in, out, -0.0), -inf));
  // A small integer is evaluated: sin(3 pi) is tiny, not zero; the value
  // is sin of 3 times pi rounded to the wide type.
  mpfr_srcptr s3 = piX<PSinPiX>(in, out, 3.0);
  EXPECT_FALSE(mpfr_zero_p(s3));
  // Pi rounded to 1001 bits is off by at most 2^-1000, and three times that error is roughly what
  // remains of sin(3 pi). The result is therefore far below 2^-900 but not zero.
  EXPECT_LT(mpfr_get_exp(s3), -900);
  // Repeats the operator's steps: pi at 1001 bits, the product with 3 rounded at that width, then
  // one rounding to 24 bits. A different width would leave a different error and with it another
  // result.
  Mp wide(1001), want(24);
  mpfr_const_pi(wide.v, MPFR_RNDN);
  mpfr_mul_ui(wide.v, wide.v, 3, MPFR_RNDN);
  mpfr_sin(want.v, wide.v, MPFR_RNDN);
  EXPECT_TRUE(sameMp(s3, want.v)) << show(s3);
  // 2^23 + 1 is an odd integer whose last bit weighs 1: cos gives -1 by
  // evaluation, sin a signed zero without.
  EXPECT_TRUE(is(piX<PSinPiX>(in, out, std::ldexp(1.0, 23) + 1), 0.0));
  // Compared by value here, as the cosine is a nonzero number and needs no check of a zero's sign.
  EXPECT_EQ(mpfr_get_d(piX<PCosPiX>(in, out, std::ldexp(1.0, 23) + 1), MPFR_RNDN), -1.0);
}

TEST(PrimOperators, PiXAgreesWithMpfrSinpiCospiTanpi) {
  TempStacksGuard stacks;
  VarFloatRef in(&kF32), out(&kF32);
  // hi carries the tangent with far more bits than the 24 of the result, so that the reciprocal
  // taken from it for the cotangent is in effect rounded once.
  Mp want(24), hi(2000);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int checked = 0, halfIntegers = 0;
  for (int i = 0; i < 3000; ++i) {
    const int scale = static_cast<int>(random() % 24);
    double x = std::ldexp(u(random), scale);
    mpfr_set_d(in.value(), x, MPFR_RNDN);
    // Reads back the rounded argument. The integer test and the fraction below must judge the
    // number the operator sees, and a random double can become an integer when cut to 24 bits.
    x = mpfr_get_d(in.value(), MPFR_RNDN);
    // Integers are left to the previous test: the sine at a small integer is a tiny value, while
    // mpfr_sinpi gives an exact zero, so the two would not agree.
    if (x == std::trunc(x)) continue;
    ++checked;
    mpfr_sinpi(want.v, in.value(), MPFR_RNDN);
    EXPECT_TRUE(sameMp(piX<PSinPiX>(in, out, x), want.v)) << "sinpi " << x << ": " << show(out.value()) << " vs "
                                                         << show(want.v);
    const double f = x - std::trunc(x);
    mpfr_cospi(want.v, in.value(), MPFR_RNDN);
    // The returned pointer is dropped because the result is also in out, which both branches below
    // read before the next call.
    piX<PCosPiX>(in, out, x);
    if (std::fabs(f) == 0.5) {
      // cos(pi x) at a half-integer: MPFR's exact zero, but the steps
      // evaluate cos of x times the wide pi, a value of tiny magnitude
      // (as for sin at a small integer).
      EXPECT_TRUE(mpfr_zero_p(want.v));
      EXPECT_TRUE(mpfr_regular_p(out.value()) && mpfr_get_exp(out.value()) < -900) << x << ": " << show(out.value());
      ++halfIntegers;
      continue; // tan and cot have their own rules there
    }
    EXPECT_TRUE(sameMp(out.value(), want.v)) << "cospi " << x << ": " << show(out.value()) << " vs " << show(want.v);
    mpfr_tanpi(want.v, in.value(), MPFR_RNDN);
    EXPECT_TRUE(sameMp(piX<PTanPiX>(in, out, x), want.v)) << "tanpi " << x << ": " << show(out.value()) << " vs "
                                                         << show(want.v);
    mpfr_tanpi(hi.v, in.value(), MPFR_RNDN);
    // The cotangent is formed from the wide tangent and not from want, whose 24-bit rounding would
    // add a second error.
    mpfr_ui_div(want.v, 1, hi.v, MPFR_RNDN);
    EXPECT_TRUE(sameMp(piX<PCotPiX>(in, out, x), want.v)) << "cotpi " << x << ": " << show(out.value()) << " vs "
                                                         << show(want.v);
  }
  // Integers are skipped, so this makes sure that the loop tested most of its 3000 draws.
  EXPECT_GT(checked, 2500);
  // Half-integers come mainly from magnitudes between 2^22 and 2^23, where the last of 24 bits
  // weighs 1/2. Without any, the branch for them would pass untested.
  EXPECT_GT(halfIntegers, 0);
}

// ---------------------------------------------------------------------------
// Fixed-point rows

TEST(PrimOperators, FixedAbsNegDimAndShiftedProductAreExact) {
  TempStacksGuard stacks;
  POperatorInfo fi = describe({kFixed});
  FixedRef a(kFixed), b(kFixed), r(kFixed);
  const long values[] = {0, 1, -1, 7, -8, 127, -128, 1000003, -999999};
  for (long x : values) {
    mpz_set_si(a.getRef(), x);
    PAbs<FixedRef>(fi).apply1Op(r, a);
    EXPECT_EQ(mpz_get_si(r.getRef()), std::labs(x));
    PNeg<FixedRef>(fi).apply1Op(r, a);
    EXPECT_EQ(mpz_get_si(r.getRef()), -x);
    for (long y : values) {
      mpz_set_si(b.getRef(), y);
      PDim<FixedRef>(fi).apply2Op(r, a, b);
      // A fixed-point difference has no NaN case, so the result is the exact difference or 0 when
      // x is smaller.
      EXPECT_EQ(mpz_get_si(r.getRef()), x >= y ? x - y : 0) << x << " dim " << y;
      for (int s : {-3, -1, 0, 2}) {
        POperatorInfo si = describe({kFixed}, {s});
        PMultWithShift<FixedRef>(si).apply2Op(r, a, b);
        // The expected value is the exact product, shifted left for s >= 0 and divided with floor
        // for negative s. For 7 * -1 and s = -1 that is floor(-3.5) = -4, not the -3 of
        // truncation.
        mpz_class want = mpz_class(x) * y;
        if (s >= 0)
          want <<= s;
        else
          mpz_fdiv_q_2exp(want.get_mpz_t(), want.get_mpz_t(), static_cast<unsigned>(-s));
        EXPECT_EQ(mpz_class(r.getRef()), want) << x << "*" << y << " shift " << s;
      }
    }
  }
  // A large product is not saturated.
  mpz_set_str(a.getRef(), "123456789012345678901234567890", 10);
  mpz_set_si(b.getRef(), -3);
  // The result is -6 times the first operand, far beyond 64 bits, so it also shows that no machine
  // integer is used on the way.
  PMultWithShift<FixedRef>(describe({kFixed}, {1})).apply2Op(r, a, b);
  EXPECT_EQ(mpz_class(r.getRef()), mpz_class("-740740734074074073407407407340"));
}

TEST(PrimOperators, DivisionWithShiftOverEverySixBitOperand) {
  TempStacksGuard stacks;
  FixedRef a(kFixed), b(kFixed), r(kFixed);
  for (bool numSigned : {true, false})
    for (bool denSigned : {true, false})
      for (int k = -3; k <= 3; ++k) {
        // With an 8-bit result and 6-bit operands, a left shift of up to 3 can overflow, which
        // brings out the saturation cases.
        const int w = 8; // result width
        const bool resSigned = numSigned || denSigned;
        // These are the positions of the sign bits, with -1 standing for unsigned: 5 for a signed
        // 6-bit operand and 7 for a signed 8-bit result. The result counts as signed as soon as
        // one operand is.
        const int n = numSigned ? 5 : -1, d = denSigned ? 5 : -1, q = resSigned ? w - 1 : -1;
        POperatorInfo info = describe({kFixed}, {k, n, d, q, w});
        PDivWithShift<FixedRef> div(info);
        const int lowA = numSigned ? -32 : 0, highA = numSigned ? 31 : 63;
        const int lowB = denSigned ? -32 : 0, highB = denSigned ? 31 : 63;
        for (int x = lowA; x <= highA; ++x)
          for (int y = lowB; y <= highB; ++y) {
            // The operands are set as signed numbers, not as 6-bit patterns, so -32 is stored as
            // -32.
            mpz_set_si(a.getRef(), x);
            mpz_set_si(b.getRef(), y);
            div.apply2Op(r, a, b);
            mpz_class want;
            // Division by zero depends on the numerator alone: 255 when it is unsigned, 127 when
            // it is signed and not negative, and +128 when it is negative. That last value is the
            // bit pattern 1000 0000 read as a positive number.
            if (y == 0) {
              if (!numSigned)
                want = (mpz_class(1) << w) - 1;
              else if (x >= 0)
                want = (mpz_class(1) << (w - 1)) - 1;
              else
                want = mpz_class(1) << (w - 1);
            } else {
              // floor((x 2^(k+1) + y) / (2y)) in exact rationals.
              mpq_class t = mpq_class(x) * (k + 1 >= 0 ? mpq_class(mpz_class(1) << (k + 1)) : mpq_class(1, mpz_class(1) << -(k + 1)));
              // Adding half the divisor before the floor rounds to nearest with ties upward. For k
              // = 0, 7/2 gives floor(16/4) = 4 and -7/2 gives floor(-12/4) = -3. GMP keeps the
              // denominator positive, so the floor is right for a negative divisor too.
              t = (t + y) / (2 * y);
              mpz_fdiv_q(want.get_mpz_t(), t.get_num_mpz_t(), t.get_den_mpz_t());
              const bool signA = numSigned && x < 0, signB = denSigned && y < 0;
              // With equal signs the quotient cannot be negative, so a set sign bit means
              // overflow. For 31/1 and k = 3 the quotient 248 has bit 7 set and becomes 127; for k
              // = 2 it is 124 and stays.
              if (resSigned && mpz_tstbit(want.get_mpz_t(), static_cast<mp_bitcnt_t>(q)) && signA == signB)
                want = (mpz_class(1) << q) - 1;
            }
            // A fatal check, because the loops make 114688 divisions and one wrong rule would
            // otherwise print thousands of failures.
            ASSERT_EQ(mpz_class(r.getRef()), want) << x << "/" << y << " k=" << k << " signed " << numSigned << denSigned;
          }
      }
  // The listed cases.
  POperatorInfo info = describe({kFixed}, {0, 7, 7, 7, 8});
  PDivWithShift<FixedRef> div(info);
  auto divide = [&](long x, long y) {
    mpz_set_si(a.getRef(), x);
    mpz_set_si(b.getRef(), y);
    div.apply2Op(r, a, b);
    return mpz_get_si(r.getRef());
  };
  EXPECT_EQ(divide(7, 2), 4);
  EXPECT_EQ(divide(-7, 2), -3);
  EXPECT_EQ(divide(5, 0), 127);
  POperatorInfo uinfo = describe({kFixed}, {0, -1, -1, -1, 8});
  PDivWithShift<FixedRef> udiv(uinfo);
  mpz_set_si(a.getRef(), 5);
  mpz_set_si(b.getRef(), 0);
  udiv.apply2Op(r, a, b);
  EXPECT_EQ(mpz_get_si(r.getRef()), 255);
}

namespace {

// A value of any kind, as set and read by the conversion table.
template <class R> struct ConvKind;
// The specializations give the conversion and complex tests one way to set a value from a double
// and to read it as text. A kind without one does not compile.
template <> struct ConvKind<SingleRef> {
  static const simulation::VarType* type() { return kSingle; }
  static void set(SingleRef& r, double v) { r.getRef() = static_cast<float>(v); }
  static std::string get(const SingleRef& r) {
    std::ostringstream s;
    // Nine digits are enough to tell any two singles apart, so 0.1 reads as 0.100000001 and its
    // rounding is visible. Double uses 17 for the same reason.
    s.precision(9);
    s << r.getRef();
    return s.str();
  }
};
template <> struct ConvKind<DoubleRef> {
  static const simulation::VarType* type() { return kDouble; }
  static void set(DoubleRef& r, double v) { r.getRef() = v; }
  static std::string get(const DoubleRef& r) {
    std::ostringstream s;
    s.precision(17);
    s << r.getRef();
    return s.str();
  }
};
template <> struct ConvKind<VarFloatRef> {
  static const simulation::VarType* type() { return &kF32; }
  static void set(VarFloatRef& r, double v) { mpfr_set_d(r.value(), v, MPFR_RNDN); }
  // Uses the stream's default of six digits, so 0.1 reads as "0.1" and 16777217 as "1.67772e+07".
  // The expected texts of the table depend on that.
  static std::string get(const VarFloatRef& r) {
    std::ostringstream s;
    s << mpfr_get_d(r.value(), MPFR_RNDN);
    return s.str();
  }
};
template <> struct ConvKind<FixedRef> {
  static const simulation::VarType* type() { return kFixed; }
  // mpz_set_d cuts toward zero and needs a finite argument, so rows that start from a fixed value
  // must give an ordinary integer.
  static void set(FixedRef& r, double v) { mpz_set_d(r.getRef(), v); }
  static std::string get(const FixedRef& r) { return mpz_class(r.getRef()).get_str(); }
};

template <class To, class From> std::string convert(double x, int inShift, int outShift, int code) {
  // The integer parameters put the output shift before the input shift, the reverse of this
  // function's own arguments. Swapping them would still compile and give wrong results wherever
  // the two shifts differ.
  POperatorInfo info = describe({ConvKind<To>::type()}, {outShift, inShift, code}, {ConvKind<From>::type()});
  PConvertWithShift<To, From> op(info);
  From in(ConvKind<From>::type());
  To out(ConvKind<To>::type());
  ConvKind<From>::set(in, x);
  op.apply1Op(out, in);
  return ConvKind<To>::get(out);
}

} // namespace

TEST(PrimOperators, ConversionWithShiftsOverEveryPair) {
  TempStacksGuard stacks;
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::string pair;
    std::function<std::string(double, int, int, int)> run;
    double x;
    int inShift, outShift, code;
    std::string want;
  };
  // A code of -8 means a signed 8-bit result, -128 to 127, and 8 an unsigned one, 0 to 255; float
  // outputs pass 0. The input shift comes before the rounding to the output kind and the output
  // shift after it: 3.0 with an output shift of -1 gives floor(3/2) = 1, whereas halving first
  // would round 1.5 to 2. Likewise -7 to double with -1 keeps its half, -3.5.
  const std::vector<Row> rows = {
      // To fixed: ties away from zero from single and double, to even from V.
      {"F<-S", convert<FixedRef, SingleRef>, 2.5, 0, 0, -8, "3"},
      {"F<-S", convert<FixedRef, SingleRef>, -2.5, 0, 0, -8, "-3"},
      {"F<-D", convert<FixedRef, DoubleRef>, 2.5, 0, 0, -8, "3"},
      {"F<-D", convert<FixedRef, DoubleRef>, -2.5, 0, 0, -8, "-3"},
      {"F<-V", convert<FixedRef, VarFloatRef>, 2.5, 0, 0, -8, "2"},
      {"F<-V", convert<FixedRef, VarFloatRef>, 3.5, 0, 0, -8, "4"},
      // NaN and infinities with both signs of the code.
      {"F<-S", convert<FixedRef, SingleRef>, nan, 0, 0, -8, "127"},
      {"F<-S", convert<FixedRef, SingleRef>, nan, 0, 0, 8, "255"},
      {"F<-D", convert<FixedRef, DoubleRef>, -inf, 0, 0, -8, "-128"},
      {"F<-D", convert<FixedRef, DoubleRef>, -inf, 0, 0, 8, "0"},
      {"F<-D", convert<FixedRef, DoubleRef>, inf, 0, 3, -8, "127"}, // no output shift on an overflow
      {"F<-V", convert<FixedRef, VarFloatRef>, nan, 0, 0, -8, "0"},
      {"F<-V", convert<FixedRef, VarFloatRef>, inf, 0, 0, 8, "255"},
      {"F<-V", convert<FixedRef, VarFloatRef>, -inf, 0, 0, -8, "-128"},
      // Shifts and saturation.
      {"F<-D", convert<FixedRef, DoubleRef>, 1.3, 4, 0, -16, "21"},     // 20.8 -> 21
      {"F<-D", convert<FixedRef, DoubleRef>, 5.0, 0, 2, -16, "20"},
      {"F<-D", convert<FixedRef, DoubleRef>, 500.0, 0, 0, -8, "127"},
      {"F<-D", convert<FixedRef, DoubleRef>, -500.0, 0, 0, 8, "0"},
      {"F<-S", convert<FixedRef, SingleRef>, 3.0, 0, -1, -8, "1"}, // floor(3/2)
      {"F<-S", convert<FixedRef, SingleRef>, -3.0, 0, -1, -8, "-2"},
      // From fixed: truncation toward zero to double, then the kind.
      {"S<-F", convert<SingleRef, FixedRef>, 16777217, 0, 0, 0, "16777216"},
      {"S<-F", convert<SingleRef, FixedRef>, 5, -1, 0, 0, "2"},
      {"D<-F", convert<DoubleRef, FixedRef>, -7, 0, -1, 0, "-3.5"},
      {"V<-F", convert<VarFloatRef, FixedRef>, 16777217, 0, 0, 0, "1.67772e+07"},
      {"V<-F", convert<VarFloatRef, FixedRef>, 3, 2, 0, 0, "12"},
      // Float to float.
      {"S<-D", convert<SingleRef, DoubleRef>, 0.1, 0, 0, 0, "0.100000001"},
      {"S<-V", convert<SingleRef, VarFloatRef>, 1.5, 1, 1, 0, "6"},
      {"D<-S", convert<DoubleRef, SingleRef>, 0.1, 0, 0, 0, "0.10000000149011612"},
      {"D<-V", convert<DoubleRef, VarFloatRef>, 0.75, 0, -2, 0, "0.1875"},
      {"V<-S", convert<VarFloatRef, SingleRef>, 2.0, 3, 0, 0, "16"},
      {"V<-D", convert<VarFloatRef, DoubleRef>, 0.1, 0, 0, 0, "0.1"},
      {"S<-S", convert<SingleRef, SingleRef>, 1.25, 2, 0, 0, "5"},
      {"D<-D", convert<DoubleRef, DoubleRef>, 1.25, 0, -2, 0, "0.3125"},
      {"V<-V", convert<VarFloatRef, VarFloatRef>, 1.25, 1, 1, 0, "5"},
  };
  for (const Row& row : rows) {
    const std::string got = row.run(row.x, row.inShift, row.outShift, row.code);
    EXPECT_EQ(got, row.want) << row.pair << " of " << row.x << " shifts " << row.inShift << "/" << row.outShift
                             << " code " << row.code;
  }
}

TEST(PrimOperators, FixedWrapperIsWithinOneUnitOfTheExactFunction) {
  TempStacksGuard stacks;
  // A 16-bit input with 14 fraction bits, an 18-bit signed output with 16:
  // "tmpFloat" with 11 exponent and 18 fraction bits.
  const VarFloatType tmp("tmpFloat", 11, 18, false);
  POperatorInfo inner = describe({&tmp, &kSilver});
  // The parameters are the fraction bits of the input, those of the output, and the output width
  // with a minus sign for signed.
  POperatorInfo outer = describe({kFixed}, {14, 16, -18});
  // Linked by address, so inner and the types it names must stay alive while the operators built
  // from outer are in use.
  outer.innerInfo = &inner;
  FixedRef in(kFixed), out(kFixed);
  Mp x(200), y(200), scaled(200);
  // -131072 to 131071, the range of 18 signed bits. With 16 fraction bits it covers -2 up to just
  // under 2.
  const mpz_class low = -(mpz_class(1) << 17), high = (mpz_class(1) << 17) - 1;
  auto check = [&](auto op, const char* name, auto exact) {
    std::mt19937 random(17);
    for (int i = 0; i < 1500; ++i) {
      // The first three draws are fixed at 0, 8192 (one half) and -16384 (minus one), which hit
      // the poles and zeros of the functions. The others cover the whole 16-bit range, that is -2
      // up to just under 2.
      const long v = i < 3 ? (i == 0 ? 0 : (i == 1 ? 8192 : -16384)) : static_cast<long>(random() % 65536) - 32768;
      mpz_set_si(in.getRef(), v);
      op.apply1Op(out, in);
      mpfr_set_si_2exp(x.v, v, -14, MPFR_RNDN);
      exact(y.v, x.v);
      mpz_class got(out.getRef());
      ASSERT_TRUE(got >= low && got <= high) << name << " not saturated at " << v;
      // Where the function is undefined, such as the square root of a negative number, the fixed
      // output must be 0. mpfr_get_z could not give a usable expectation for a NaN.
      if (mpfr_nan_p(y.v)) {
        EXPECT_EQ(got, 0) << name << "(" << v << ")";
        continue;
      }
      // Expresses the exact value in units of the output's last place: sin(pi/2) = 1 becomes
      // 65536.
      mpfr_mul_2si(scaled.v, y.v, 16, MPFR_RNDN);
      mpz_class want;
      // An infinity has no integer value, so it goes straight to the limit of its sign. The
      // reciprocal of 0 is thus expected as 131071.
      if (mpfr_inf_p(scaled.v)) {
        want = mpfr_sgn(scaled.v) > 0 ? high : low;
      } else {
        mpfr_get_z(want.get_mpz_t(), scaled.v, MPFR_RNDN);
        if (want > high) want = high;
        if (want < low) want = low;
      }
      mpz_class diff = got - want;
      // One unit is 2^-16. The result is first rounded in the inner type with its 19 significant
      // bits and then again to fixed point, so it need not be the nearest value.
      EXPECT_LE(abs(diff), 1) << name << "(" << v << " / 2^14) = " << got << ", exact " << show(scaled.v);
    }
  };
  check(PUnaryFixed<PSinPiX<VarFloatRef>>(outer), "sinpi", [](mpfr_ptr r, mpfr_srcptr a) { mpfr_sinpi(r, a, MPFR_RNDN); });
  check(PUnaryFixed<PCosPiX<VarFloatRef>>(outer), "cospi", [](mpfr_ptr r, mpfr_srcptr a) { mpfr_cospi(r, a, MPFR_RNDN); });
  check(PUnaryFixed<PTanPiX<VarFloatRef>>(outer), "tanpi", [](mpfr_ptr r, mpfr_srcptr a) {
    if (mpfr_zero_p(a)) return (void)mpfr_set(r, a, MPFR_RNDN);
    mpfr_tanpi(r, a, MPFR_RNDN);
  });
  check(PUnaryFixed<PCotPiX<VarFloatRef>>(outer), "cotpi", [](mpfr_ptr r, mpfr_srcptr a) {
    // At an integer: an infinity with the sign of the argument.
    if (mpfr_integer_p(a)) return mpfr_set_inf(r, mpfr_signbit(a) ? -1 : 1);
    // The tangent gets twice the bits of the result, so its own rounding does not matter after the
    // division.
    Mp t(400);
    mpfr_tanpi(t.v, a, MPFR_RNDN);
    mpfr_ui_div(r, 1, t.v, MPFR_RNDN);
  });
  check(PUnaryFixed<PRecipSqrt<VarFloatRef>>(outer), "rsqrt", [](mpfr_ptr r, mpfr_srcptr a) { mpfr_rec_sqrt(r, a, MPFR_RNDN); });
  check(PUnaryFixed<PReciprocal<VarFloatRef>>(outer), "recip", [](mpfr_ptr r, mpfr_srcptr a) { mpfr_ui_div(r, 1, a, MPFR_RNDN); });
  check(PUnaryFixed<PSqrt<VarFloatRef>>(outer), "sqrt", [](mpfr_ptr r, mpfr_srcptr a) { mpfr_sqrt(r, a, MPFR_RNDN); });
}

// ---------------------------------------------------------------------------
// Complex operators

TEST(PrimOperators, ComplexProductsInEveryKind) {
  TempStacksGuard stacks;
  // The pointer argument only carries the reference type R into the lambda; it is null and is not
  // dereferenced.
  auto product = [](auto* tag, const simulation::VarType* t) {
    using R = std::remove_pointer_t<decltype(tag)>;
    POperatorInfo info = describe({t});
    PComplexMultOp<R> op(info);
    R ar(t), ai(t), br(t), bi(t), re(t), im(t);
    ConvKind<R>::set(ar, 1);
    ConvKind<R>::set(ai, 2);
    ConvKind<R>::set(br, 3);
    ConvKind<R>::set(bi, 4);
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i, small integers that all four kinds hold
    // exactly.
    op.apply(re, im, ar, ai, br, bi);
    return ConvKind<R>::get(re) + "," + ConvKind<R>::get(im);
  };
  EXPECT_EQ(product(static_cast<SingleRef*>(nullptr), kSingle), "-5,10");
  EXPECT_EQ(product(static_cast<DoubleRef*>(nullptr), kDouble), "-5,10");
  EXPECT_EQ(product(static_cast<VarFloatRef*>(nullptr), &kF32), "-5,10");
  EXPECT_EQ(product(static_cast<FixedRef*>(nullptr), kFixed), "-5,10");

  // With a shift of -1: -2.5 + 5i before the output's rounding (floor).
  FixedRef ar(kFixed), ai(kFixed), br(kFixed), bi(kFixed), re(kFixed), im(kFixed);
  mpz_set_si(ar.getRef(), 1);
  mpz_set_si(ai.getRef(), 2);
  mpz_set_si(br.getRef(), 3);
  mpz_set_si(bi.getRef(), 4);
  PComplexMultWithShift<FixedRef> shifted(describe({kFixed}, {-1}));
  shifted.apply(re, im, ar, ai, br, bi);
  EXPECT_EQ(mpz_get_si(re.getRef()), -3);
  EXPECT_EQ(mpz_get_si(im.getRef()), 5);
  // A positive shift multiplies the sums by 4, so -5 + 10i becomes -20 + 40i without rounding.
  PComplexMultWithShift<FixedRef> up(describe({kFixed}, {2}));
  up.apply(re, im, ar, ai, br, bi);
  EXPECT_EQ(mpz_get_si(re.getRef()), -20);
  EXPECT_EQ(mpz_get_si(im.getRef()), 40);

  // Single and double round each product before the sum.
  std::mt19937 random(23);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  POperatorInfo si = describe({kSingle});
  PComplexMultOp<SingleRef> mulS(si);
  SingleRef sar(kSingle), sai(kSingle), sbr(kSingle), sbi(kSingle), sre(kSingle), sim(kSingle);
  for (int i = 0; i < 500; ++i) {
    const float a = u(random), b = u(random), c = u(random), d = u(random);
    sar.getRef() = a;
    sai.getRef() = b;
    sbr.getRef() = c;
    sbi.getRef() = d;
    mulS.apply(sre, sim, sar, sai, sbr, sbi);
    // volatile forces each product to be rounded to single and stored. Without it the compiler
    // could fuse a product with the sum and round once, and the last bit could then differ.
    volatile float p0 = a * c, p1 = b * d, p2 = a * d, p3 = b * c;
    EXPECT_EQ(bitsOf(sre.getRef()), bitsOf(static_cast<float>(p0 - p1)));
    EXPECT_EQ(bitsOf(sim.getRef()), bitsOf(static_cast<float>(p2 + p3)));
  }
  // The variable kind limits every product to the normal range: a product
  // below it is a signed zero.
  POperatorInfo hi = describe({&kHalf});
  PComplexMultOp<VarFloatRef> mulV(hi);
  VarFloatRef var(&kHalf), vai(&kHalf), vbr(&kHalf), vbi(&kHalf), vre(&kHalf), vim(&kHalf);
  // The product 2^-8 * -2^-8 = -2^-16 lies below the smallest normal half, 2^-14, and becomes -0.
  // Subtracting the +0 of the imaginary parts leaves -0, so the sign check below is meaningful.
  mpfr_set_d(var.value(), std::ldexp(1.0, -8), MPFR_RNDN);
  mpfr_set_d(vai.value(), 0, MPFR_RNDN);
  mpfr_set_d(vbr.value(), -std::ldexp(1.0, -8), MPFR_RNDN);
  mpfr_set_d(vbi.value(), 0, MPFR_RNDN);
  mulV.apply(vre, vim, var, vai, vbr, vbi);
  EXPECT_TRUE(mpfr_zero_p(vre.value()) && mpfr_signbit(vre.value())) << show(vre.value());
  EXPECT_TRUE(mpfr_zero_p(vim.value()));
  // Both imaginary parts are still 0 from above, so the real part depends on this one product
  // alone.
  mpfr_set_d(var.value(), 100, MPFR_RNDN);
  mpfr_set_d(vbr.value(), 1000, MPFR_RNDN);
  mulV.apply(vre, vim, var, vai, vbr, vbi);
  EXPECT_TRUE(mpfr_inf_p(vre.value())) << show(vre.value()); // 1e5 beyond the half range

  // (5 + 6i) sub-add (2 + 3i) = 3 + 9i.
  PComplexSubAdd<FixedRef> subAdd(describe({kFixed}));
  mpz_set_si(ar.getRef(), 5);
  mpz_set_si(ai.getRef(), 6);
  mpz_set_si(br.getRef(), 2);
  mpz_set_si(bi.getRef(), 3);
  // The real parts are subtracted and the imaginary parts added: 5 - 2 and 6 + 3. The fixed
  // references are reused, so all four inputs have to be set again before this call.
  subAdd.apply(re, im, ar, ai, br, bi);
  EXPECT_EQ(mpz_get_si(re.getRef()), 3);
  EXPECT_EQ(mpz_get_si(im.getRef()), 9);
}
