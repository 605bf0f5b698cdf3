// The S-function core next to the operators: kind sets, the convert block's
// data, constant conversion (against the machine's single rounding, MPFR
// and GMP), the array descriptions, the CORDIC table, the bit-wise logic,
// stall-boundary and sample-delay factories, the sample delay itself and
// the dialog and mask parameter readers.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "matlab/fi_object.h"
#include "matlab/host.h"
#include "mqx_prim/mqx_prim_delay.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "mqx_control/model_cache.h"
#include "mqx_sfunc_common/control.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/port_values.h"
#include "simulation/var_float_ref.h"

using mqx_prim_testing::Block;
using mqx_prim_testing::expectKeyedError;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::Step;
using simulation::WideTypedFormat;
using simulation::testing::TempStacksGuard;

namespace {

// A compiled probe block "top/b" with the given dialog parameters changed.
struct ParamBlock {
  // Changes are applied by index to the probe's default parameter list before the block is
  // created, so compilation already sees them. Each value is expression text, which is why a text
  // parameter carries its own quotes, as in {6, "'Biased'"}. S is fetched after compile(), and the
  // host is made current last, so code called on S afterwards finds this model's host.
  explicit ParamBlock(std::vector<std::pair<int, std::string>> changes, const std::string& kind = "Convert",
                      int nIn = 1, int nOut = 1, const std::string& in = "sfix16:1", const std::string& out = "sfix16:1") {
    std::vector<std::string> params = probeParameters(kind, nIn, nOut, in, out);
    for (auto& [i, v] : changes) params[static_cast<size_t>(i)] = v;
    block = &model.probe("b", params);
    EXPECT_TRUE(model.compile());
    S = model.block("b");
    host = std::make_unique<matlab::CurrentHost>(model.sim().host());
  }
  // Members are destroyed in reverse order, so the current-host registration ends before the model
  // that owns the host goes away. Keep model first. S and block point into the model and must not
  // be used after this object is gone.
  ProbeModel model;
  simhost::SFunctionBlock* block = nullptr;
  SimStruct* S = nullptr;
  std::unique_ptr<matlab::CurrentHost> host;
};

// Gives GMP's C++ wrapper a copy of the stored integer, so expectations can compare it with plain
// numbers and a failure prints it in decimal.
mpz_class z(const WideTypedFormat& w) { return mpz_class(w.m_value); }

} // namespace

// ---------------------------------------------------------------------------
// Kinds

TEST(PrimKinds, ChannelCyclingKindsAreExactlyTheListedOnes) {
  // The set is compared over the whole range 0 to 120, so a kind that wrongly joins the group
  // fails just as one that wrongly leaves it. A new cycling kind in that range has to be added
  // here too.
  const std::set<int> cycling = {28, 43, 45, 46, 49, 55, 56, 57, 58, 59, 101, 102, 109, 113};
  for (int kind = 0; kind <= 120; ++kind) EXPECT_EQ(isChannelCyclingPrimType(kind), cycling.count(kind) == 1) << kind;
  ParamBlock delay({}, "SampleDelay");
  EXPECT_TRUE(isChannelCyclingPrimType(delay.S));
  ParamBlock sub({}, "Sub");
  EXPECT_FALSE(isChannelCyclingPrimType(sub.S));
}

// The long text has 35 characters, so a cut at 29 leaves Sub followed by 26 x, which matches no
// kind name. The Math half shows that the kind can depend on a second parameter: functionExpr is
// set after compilation and still decides the answer, because it is read at the time of the call.
TEST(PrimKinds, KindNamesAreReadUpTo29Characters) {
  // 29 characters of a longer text take part in the lookup: the kind name
  // followed by six more characters is no kind.
  ParamBlock longName({{0, "'Sub" + std::string(32, 'x') + "'"}});
  EXPECT_EQ(getPrimBlockType(longName.S), P_UNKNOWN);
  ParamBlock math({}, "Math");
  math.block->param("functionExpr", "Sqrt");
  EXPECT_EQ(getPrimBlockType(math.S), P_SQRT);
}

TEST(PrimKindsDeathTest, AKindParameterThatIsNotTextIsARestriction) {
  // The statement runs in a child process, which has to end with exit code 100 and print a
  // matching message. The block is built inside it, so nothing is left behind in the parent
  // process. The parentheses are escaped because the message is matched as a regular expression.
  EXPECT_EXIT(
      {
        ParamBlock numeric({{0, "3"}});
        getPrimBlockType(numeric.S);
      },
      ::testing::ExitedWithCode(100), "mxIsChar\\(param\\)");
}

// ---------------------------------------------------------------------------
// Convert data

TEST(PrimConvertData, RoundingAndSaturationConstants) {
  // One conversion and the constants expected from it. With shift = inFrac - outFrac, half is
  // 2^(shift-1) when shift is positive and otherwise 0, and mask is 2^shift - 1 for Unbiased
  // alone. With saturation on, limit is 2^(outWidth-1) for a signed output or 2^outWidth for an
  // unsigned one, and max is limit - 1.
  struct Row {
    std::string rounding, saturation;
    int inFrac, outWidth, outFrac;
    bool inSigned, outSigned;
    int roundingMode, saturationMode;
    long half, mask, limit, max, min;
  };
  // First row: shift = 16 - 8 = 8, so half is 128 and mask 255. In the saturating rows min is -max
  // for Symmetric and -limit for Asymmetric, but 0 as soon as the input or the output is unsigned.
  // For UNBIASED with asymmetric, shift is 3, so half is 4 and mask 7, while 4 output bits give
  // limit 8, max 7 and min -8.
  const std::vector<Row> rows = {
      {"Unbiased", "None", 16, 16, 8, true, true, 1, 0, 128, 255, 0, 0, 0},
      {"Truncate", "None", 16, 16, 8, true, true, 2, 0, 128, 0, 0, 0, 0},
      {"Biased", "None", 16, 16, 8, true, true, 0, 0, 128, 0, 0, 0, 0},
      {"TruncateToZero", "None", 8, 16, 8, true, true, 3, 0, 0, 0, 0, 0, 0},  // no bits dropped
      {"Unbiased", "None", 4, 16, 8, true, true, 1, 0, 0, 0, 0, 0, 0},        // bits added
      {"Biased", "Symmetric", 8, 8, 8, true, true, 0, 2, 0, 0, 128, 127, -127},
      {"Biased", "Asymmetric", 8, 8, 8, true, true, 0, 1, 0, 0, 128, 127, -128},
      {"Biased", "Symmetric", 8, 8, 8, false, true, 0, 2, 0, 0, 128, 127, 0},
      {"Biased", "Asymmetric", 8, 8, 8, false, true, 0, 1, 0, 0, 128, 127, 0},
      {"Biased", "Symmetric", 8, 8, 8, true, false, 0, 2, 0, 0, 256, 255, 0},
      {"Biased", "Asymmetric", 8, 8, 8, false, false, 0, 1, 0, 0, 256, 255, 0},
      // Names without regard to case.
      {"truncate", "symmetric", 10, 8, 2, true, true, 2, 2, 128, 0, 128, 127, -127},
      {"UNBIASED", "asymmetric", 3, 4, 0, true, true, 1, 1, 4, 7, 8, 7, -8},
      {"truncatetozero", "NONE", 3, 4, 0, true, true, 3, 0, 4, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rounding + "/" + r.saturation);
    // Dialog parameter 6 holds the rounding name and parameter 8 the saturation name. The widths
    // and fraction bits do not come from the block here but straight from the row, through the
    // constructor below.
    ParamBlock b({{6, "'" + r.rounding + "'"}, {8, "'" + r.saturation + "'"}});
    PConvertData data(b.S, r.inFrac, r.outWidth, r.outFrac, r.inSigned, r.outSigned, true);
    EXPECT_EQ(data.roundingMode, r.roundingMode);
    EXPECT_EQ(data.saturationMode, r.saturationMode);
    // The shift keeps its sign: the row going from 4 to 8 fraction bits expects -4, which is the
    // case where half and mask stay 0.
    EXPECT_EQ(data.shift, r.inFrac - r.outFrac);
    EXPECT_TRUE(data.hasSecondOutput);
    EXPECT_EQ(z(data.roundHalf), r.half);
    EXPECT_EQ(z(data.roundMask), r.mask);
    EXPECT_EQ(z(data.satLimit), r.limit);
    EXPECT_EQ(z(data.satMax), r.max);
    EXPECT_EQ(z(data.satMin), r.min);
  }
  // Every pair of names.
  const char* roundings[] = {"Biased", "Unbiased", "Truncate", "TruncateToZero"};
  const char* saturations[] = {"None", "Asymmetric", "Symmetric"};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      ParamBlock b({{6, std::string("'") + roundings[i] + "'"}, {8, std::string("'") + saturations[j] + "'"}});
      PConvertData data(b.S, 12, 12, 4, true, true, false);
      EXPECT_EQ(data.roundingMode, i) << roundings[i];
      EXPECT_EQ(data.saturationMode, j) << saturations[j];
      // From 12 to 4 fraction bits the shift is 8, so the mask for Unbiased is 2^8 - 1 = 255.
      EXPECT_EQ(z(data.roundMask), i == 1 ? 255 : 0);
      // A signed output of 12 bits has the maximum 2^11 - 1 = 2047, and without saturation the
      // field stays 0.
      EXPECT_EQ(z(data.satMax), j == 0 ? 0 : 2047);
    }
}

TEST(PrimConvertDataDeathTest, AnUnknownNameIsARestriction) {
  // The name matches none of the four roundings in either case, and the process ends instead of
  // falling back to a default rounding.
  EXPECT_EXIT(
      {
        ParamBlock b({{6, "'Nearest'"}, {8, "'None'"}});
        PConvertData data(b.S, 8, 8, 4, true, true, false);
      },
      ::testing::ExitedWithCode(100), "Code should be unreachable");
}

// ---------------------------------------------------------------------------
// Constant parameters

namespace {

// A matrix parameter of the given real (and imaginary) values.
MatrixParam doubles(const std::vector<double>& re, const std::vector<double>& im = {}) {
  // The values become one row. An empty im makes a real array with no imaginary part, which is a
  // different case from an imaginary part of zeros, and later tests depend on the difference.
  mxArray* a = mxCreateDoubleMatrix(1, re.size(), im.empty() ? mxREAL : mxCOMPLEX);
  std::copy(re.begin(), re.end(), mxGetPr(a));
  if (!im.empty()) std::copy(im.begin(), im.end(), mxGetPi(a));
  MatrixParam p;
  EXPECT_EQ(p.initializeFromArray(a), 0);
  // The array is destroyed before p is handed out, so the parameter must not need it any longer.
  // initializeFromArray answers 0 on success.
  mxDestroyArray(a);
  return p;
}

PDataType floatType(const simulation::VarFloatType* precision) {
  // The width and fraction given here are only a starting point; init() then makes this a
  // floating-point type of the given precision.
  PDataType t(1, 0, false, false);
  t.init(precision);
  return t;
}

// d * 2^frac rounded to nearest, ties away from zero, on the double's exact
// value; clamped to the width.
mpz_class expectedFixed(double d, int width, int frac, bool isSigned) {
  // NaN has to leave before the next line, since a GMP rational cannot hold it. Infinities cannot
  // be passed in either, which is why the callers keep them out of the compared values.
  if (std::isnan(d)) return 0;
  // The rational takes the double's exact binary value, and scaling by a power of two stays exact,
  // so the one rounding happens in the division below.
  mpq_class q(d);
  if (frac >= 0)
    q *= mpq_class(mpz_class(1) << frac);
  else
    q /= mpq_class(mpz_class(1) << -frac);
  // Working on the magnitude and restoring the sign afterwards sends ties away from zero. For -2.5
  // with frac 0, a is 5/2, 2a + 1 is 6, halving gives 3 and the sign makes it -3.
  mpq_class a = abs(q);
  mpz_class r;
  mpq_class twice = a * 2 + 1; // floor((2a + 1) / 2) rounds half up on |q|
  mpz_fdiv_q(r.get_mpz_t(), twice.get_num_mpz_t(), twice.get_den_mpz_t());
  mpz_fdiv_q_2exp(r.get_mpz_t(), r.get_mpz_t(), 1);
  if (q < 0) r = -r;
  // For width 8 the signed range is -128 to 127 and the unsigned one 0 to 255. The clamp comes
  // after the rounding, so 127.5 first becomes 128 and then 127, and negative values into an
  // unsigned target become 0.
  const mpz_class high = isSigned ? (mpz_class(1) << (width - 1)) - 1 : (mpz_class(1) << width) - 1;
  const mpz_class low = isSigned ? -(mpz_class(1) << (width - 1)) : mpz_class(0);
  return r > high ? high : (r < low ? low : r);
}

} // namespace

TEST(PrimConstants, ConversionIntoEveryKindOfTarget) {
  TempStacksGuard stacks;
  ParamBlock b({});
  // The fixed seed repeats the same values on each run of the same build, so a failing value can
  // be found again.
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> u(-300.0, 300.0);
  // Chosen edges: ties of both signs, 1e40 beyond the single range, -1e-45 which is subnormal as a
  // single, 65504 as the largest finite half-precision value, 3.0000001 which a single cannot hold
  // exactly, and a negative zero.
  std::vector<double> values = {0.1, -2.5, 2.5, 1e40, -1e-45, 65504.0, 3.0000001, 0.5, -0.5, 1.5, -0.0};
  for (int i = 0; i < 200; ++i) values.push_back(std::ldexp(u(random), static_cast<int>(random() % 20) - 10));
  // The converters are given this object's address, so it has to stay alive until the last
  // roundSatArray() call.
  MatrixParam param = doubles(values);

  // Single and double store the rounded IEEE pattern.
  InitParamToWideTypedFormat single(floatType(&simulation::SysSingleType::builtIn));
  single.setParam(&param, "top/b");
  InitParamToWideTypedFormat dbl(floatType(&simulation::SysDoubleType::builtIn));
  dbl.setParam(&param, "top/b");
  // A custom precision stores MPFR's rounding.
  const simulation::VarFloatType half("float16_m10", 5, 10, true);
  InitParamToWideTypedFormat custom(floatType(&half));
  custom.setParam(&param, "top/b");
  simulation::VarFloatRef reader(&half);
  mpfr_t want;
  // 11 bits of precision are the 10 stored mantissa bits plus the implicit leading one, which
  // makes MPFR round at the same place as the custom type.
  mpfr_init2(want, 11);
  for (unsigned i = 0; i < values.size(); ++i) {
    // Converts element i, with false choosing the real part, and leaves the result in value. The
    // next call overwrites it, so each result is checked before the converter moves on.
    single.roundSatArray(i, false);
    // The machine's rounding, with the library's subnormal flush when it is on.
    float f = static_cast<float>(values[i]);
    // The flushed zero keeps its sign: with flushing on, -1e-45 is expected as -0.0f, whose bit
    // pattern differs from that of +0.0f.
    if (simulation::IEEE_Single::subnormalsToZero && std::fpclassify(f) == FP_SUBNORMAL) f = std::signbit(f) ? -0.0f : 0.0f;
    EXPECT_EQ(mpz_get_ui(single.value.m_value), std::bit_cast<std::uint32_t>(f)) << values[i];
    EXPECT_EQ(single.value.getSimPortType(), simulation::SPT_SINGLE);
    dbl.roundSatArray(i, false);
    // Decimal text brings the full 64-bit pattern into GMP whatever the width of long on the
    // platform.
    EXPECT_EQ(z(dbl.value), mpz_class(std::to_string(std::bit_cast<std::uint64_t>(values[i])))) << values[i];
    // MPFR's exponent range is far wider than five exponent bits, so it is no reference where the
    // custom type overflows or goes below its smallest normal number, 2^-14. Zeros stay in. The
    // check of the custom type must remain last in the loop, since this continue skips what
    // follows it.
    if (std::fabs(values[i]) > 65504 || (values[i] != 0 && std::fabs(values[i]) < std::ldexp(1.0, -14))) continue;
    custom.roundSatArray(i, false);
    reader.bindIO(&custom.value);
    reader.read();
    mpfr_set_d(want, values[i], MPFR_RNDN);
    EXPECT_EQ(mpfr_cmp(reader.value(), want), 0) << values[i];
    // mpfr_cmp treats -0 and +0 as equal, so the sign is compared separately.
    EXPECT_EQ(mpfr_signbit(reader.value()), mpfr_signbit(want)) << values[i];
    reader.bindReset();
  }
  mpfr_clear(want);
  // An absent imaginary part reads 0.
  dbl.roundSatArray(0, true);
  EXPECT_EQ(z(dbl.value), 0);

  // A double into a fixed type: rounded and saturated, against GMP.
  struct Target {
    // A negative frac makes one step larger than 1. Into the 12-bit target with frac -2, 127.5
    // becomes 127.5 / 4 = 31.875 and is stored as 32.
    int width, frac;
    bool isSigned;
  } targets[] = {{8, 0, true}, {8, 4, true}, {8, 2, false}, {16, 12, true}, {12, -2, true}, {20, 8, false}};
  // The added values are ties for one target or another: 0.125 with 2 fraction bits is 0.5 and
  // gives 1, 1/32 with 4 is also 0.5 and gives 1, and -3/32 with 4 is -1.5 and gives -2. Others
  // sit at a range end, such as -128.5, which rounds to -129 and is clamped to -128.
  std::vector<double> fixedValues = values;
  for (double t : {0.5, -0.5, 2.5, -2.5, 0.125, -0.125, 127.5, -128.5, 255.5, 1.0 / 32, -3.0 / 32})
    fixedValues.push_back(t);
  fixedValues.push_back(std::numeric_limits<double>::quiet_NaN());
  MatrixParam fixedParam = doubles(fixedValues);
  for (const Target& t : targets) {
    InitParamToWideTypedFormat conv(PDataType(t.width, t.frac, t.isSigned, false));
    conv.setParam(&fixedParam, "top/b");
    // expectedFixed() computes the reference independently of the converter, in exact arithmetic,
    // so an intermediate rounding in the converter would show up as a difference of one.
    for (unsigned i = 0; i < fixedValues.size(); ++i) {
      conv.roundSatArray(i, false);
      EXPECT_EQ(z(conv.value), expectedFixed(fixedValues[i], t.width, t.frac, t.isSigned))
          << fixedValues[i] << " into " << t.width << "." << t.frac << (t.isSigned ? " signed" : " unsigned");
    }
  }
}

TEST(PrimConstants, FixedPointParametersAndNonFiniteValues) {
  TempStacksGuard stacks;
  ParamBlock b({});
  // A fixed-point parameter: its stored integers moved to the target's
  // fraction bits, then clamped.
  matlab::ArrayPtr fi = matlab::testing::fiObject({0.75, -1.5, 1.984375}, true, 8, 6);
  MatrixParam param;
  ASSERT_EQ(param.initializeFromArray(fi.get()), 0);
  // Without this check the test could pass on a parameter read as plain doubles and never reach
  // the path for stored integers.
  ASSERT_TRUE(param.isFixedPoint());
  InitParamToWideTypedFormat wide(PDataType(16, 8, true, false));
  wide.setParam(&param, "top/b");
  // With 6 fraction bits the stored integers are 48, -96 and 127. Going to 8 fraction bits
  // multiplies them by 4, which gives 192, -384 and 508, and these fit into 16 bits.
  const long wideWant[] = {192, -384, 508};
  for (unsigned i = 0; i < 3; ++i) {
    wide.roundSatArray(i, false);
    EXPECT_EQ(z(wide.value), wideWant[i]) << i;
  }
  InitParamToWideTypedFormat narrow(PDataType(8, 8, true, false));
  narrow.setParam(&param, "top/b");
  // The same moved integers 192, -384 and 508 meet an 8-bit signed range here, so they are clamped
  // to 127, -128 and 127.
  const long narrowWant[] = {127, -128, 127};
  for (unsigned i = 0; i < 3; ++i) {
    narrow.roundSatArray(i, false);
    EXPECT_EQ(z(narrow.value), narrowWant[i]) << i;
  }

  // An infinite constant into fixed point: the keyed error with the block and
  // the element counted from 1; into a float it converts.
  MatrixParam withInf = doubles({1.0, std::numeric_limits<double>::infinity()});
  InitParamToWideTypedFormat conv(PDataType(8, 0, true, false));
  // Attaching a parameter that contains an infinity raises nothing. The error comes when that
  // element is converted, so element 0 still gives 1.
  conv.setParam(&withInf, "top/owner");
  conv.roundSatArray(0, false);
  EXPECT_EQ(z(conv.value), 1);
  expectKeyedError([&] { conv.roundSatArray(1, false); }, "NONFINITE_CONSTANT_PARAMETER",
                   {{"block", "top/owner"}, {"index", "2"}});
  InitParamToWideTypedFormat toDouble(floatType(&simulation::SysDoubleType::builtIn));
  toDouble.setParam(&withInf, "top/owner");
  toDouble.roundSatArray(1, false);
  // The expected integer is the bit pattern of the double infinity, since float targets store the
  // pattern and not the numeric value.
  EXPECT_EQ(z(toDouble.value), mpz_class(std::to_string(std::bit_cast<std::uint64_t>(HUGE_VAL))));
}

TEST(PrimConstants, ArrayDescriptionsReadRealAndImaginaryElements) {
  TempStacksGuard stacks;
  ParamBlock b({});
  MatrixParam complex = doubles({1.5, 3.0, -2.25}, {2.0, -4.0, 0.5});
  POperatorArrayInit info(complex, PDataType(16, 2, true, false), "top/b");
  // getDoubleParam() answers the element as it was given, without the target's scaling, whereas
  // initFixedParam() below multiplies by 2^2 for the two fraction bits.
  EXPECT_EQ(info.getDoubleParam(1, false), 3.0);
  EXPECT_EQ(info.getDoubleParam(1, true), -4.0);
  mpz_class out;
  info.initFixedParam(out.get_mpz_t(), 2, false);
  EXPECT_EQ(out, -9); // -2.25 * 4
  info.initFixedParam(out.get_mpz_t(), 2, true);
  // The imaginary part goes through the same scaling: 0.5 * 4 = 2.
  EXPECT_EQ(out, 2);
  // A copy has to answer for itself, here with the first real element: 1.5 * 4 = 6.
  POperatorArrayInit copy(info);
  copy.initFixedParam(out.get_mpz_t(), 0, false);
  EXPECT_EQ(out, 6);
  // NaN gives 0.
  POperatorArrayInit nan(doubles({std::nan("")}), PDataType(8, 0, true, false), "top/b");
  // The 5 is put there first so that the 0 expected below proves the call wrote its result and did
  // not merely leave the variable alone.
  mpz_set_si(out.get_mpz_t(), 5);
  nan.initFixedParam(out.get_mpz_t(), 0, false);
  EXPECT_EQ(out, 0);
  // An infinite element stops the description before any operator exists.
  expectKeyedError([] { POperatorArrayInit bad(doubles({0, 1, -HUGE_VAL}), PDataType(8, 0, true, false), "top/x/c"); },
                   "NONFINITE_CONSTANT_PARAMETER", {{"block", "top/x/c"}, {"index", "3"}});
  // Into a float port the infinity is a value.
  POperatorArrayInit toFloat(doubles({HUGE_VAL}), floatType(&simulation::SysSingleType::builtIn), "top/b");
  // The description was built from a temporary parameter that ended with the statement above, so
  // this read must not reach back to it.
  EXPECT_EQ(toFloat.getDoubleParam(0, false), HUGE_VAL);
}

TEST(PrimConstantsDeathTest, AbsentImaginaryDataIsARestriction) {
  // The same absence is handled differently by the two readers: InitParamToWideTypedFormat gives 0
  // for a missing imaginary part, while this one ends the process. A caller must therefore know
  // that the parameter is complex before asking for the imaginary element.
  EXPECT_EXIT(
      {
        TempStacksGuard stacks;
        ParamBlock b({});
        POperatorArrayInit info(doubles({1.0, 2.0}), PDataType(8, 0, true, false), "top/b");
        info.getDoubleParam(0, true);
      },
      ::testing::ExitedWithCode(100),
      "'ddata != NULL' in POperatorArrayInit::getDoubleParam at src/s_functions/mqx_prim_helper\\.cpp:[0-9]+\\. ");
}

TEST(PrimCordic, AngleTableAgainstMpfr) {
  // The slot has to start as null, because the table is built only while the slot is empty.
  WideTypedFormat* slot = nullptr;
  cordicInitialise(&slot, 4, 8);
  ASSERT_NE(slot, nullptr);
  // Entry i is atan(2^-i) scaled by 2^8 and rounded to nearest. For i = 0 this is 0.7854 * 256 =
  // 201.06, hence 201, and for i = 1 it is 0.4636 * 256 = 118.7, hence 119.
  EXPECT_EQ(z(slot[0]), 201);
  EXPECT_EQ(z(slot[1]), 119);
  EXPECT_EQ(z(slot[2]), 63);
  EXPECT_EQ(z(slot[3]), 32);
  // Built once: a second call on the filled slot changes nothing.
  WideTypedFormat* first = slot;
  cordicInitialise(&slot, 6, 20);
  EXPECT_EQ(slot, first);
  EXPECT_EQ(z(slot[0]), 201);
  // The count is that of the call which built the table, 4, and not the 6 of the later call that
  // changed nothing. Releasing also resets the slot to null, which allows the next build.
  cordicRelease(&slot, 4);
  EXPECT_EQ(slot, nullptr);
  // With the debug flag the table is printed.
  {
    // The block is needed for its host: what the table code prints goes to that host's console,
    // where the text can be read back.
    ParamBlock b({});
    // Output from building the model is dropped first, because the comparison below is on the
    // whole console text.
    b.model.sim().host().clearConsole();
    const int previous = g_debug;
    g_debug = 1;
    cordicInitialise(&slot, 2, 8);
    // The global flag goes back to its old value before the expectation, so neither the releases
    // nor later tests run in debug mode.
    g_debug = previous;
    EXPECT_EQ(b.model.sim().host().console(), "Cordic initialisation stages=2, fracBits=8\ni=0: atan=201\ni=1: atan=119\n");
    cordicRelease(&slot, 2);
  }
  mpfr_t a;
  mpfr_init2(a, 300);
  // With f + 2 stages the last entry is atan(2^-(f+1)) * 2^f, a hair below 0.5, so adding 0.5
  // stays under 1 and truncates to 0. The limit of 24 matters for the double comparison: at 25
  // fraction bits that sliver is so small that the double sum can round up to 1, while MPFR still
  // gives 0.
  for (int f = 0; f <= 24; ++f) {
    const int stages = f + 2;
    cordicInitialise(&slot, stages, f);
    for (int i = 0; i < stages; ++i) {
      // This sets the exact value 2^-i. At 300 bits the later roundings are far too small to move
      // a result across an integer here.
      mpfr_set_ui_2exp(a, 1, -i, MPFR_RNDN);
      mpfr_atan(a, a, MPFR_RNDN);
      mpfr_mul_2si(a, a, f, MPFR_RNDN);
      mpfr_add_d(a, a, 0.5, MPFR_RNDN);
      mpz_class want;
      // The value is positive, so rounding toward zero after adding 0.5 is rounding to nearest.
      mpfr_get_z(want.get_mpz_t(), a, MPFR_RNDZ);
      EXPECT_EQ(z(slot[i]), want) << "stage " << i << " with " << f << " fraction bits";
      // The double computation of the same expression agrees.
      EXPECT_EQ(z(slot[i]), static_cast<long>(std::atan(std::ldexp(1.0, -i)) * std::ldexp(1.0, f) + 0.5));
    }
    cordicRelease(&slot, stages);
  }
  mpfr_clear(a);
}

// ---------------------------------------------------------------------------
// Bit-wise logic factories

namespace {

using LogicFactory = PWork* (*)(SimStruct*, PBlockPortInfo&);

// One row per factory. The name is the block kind given to the probe, and op and inverted choose
// the branch in expectedLogic(). Rows with op 3 or 4 are run with a single input, so a new kind
// that takes several inputs needs an op below 3.
struct LogicKind {
  const char* name;
  LogicFactory factory;
  int op;        // 0 AND, 1 OR, 2 XOR, 3 NOT, 4 bit reverse
  bool inverted; // the complementing form
};

const LogicKind kLogicKinds[] = {{"And", createAndWork, 0, false},  {"Nand", createNandWork, 0, true},
                                 {"Or", createOrWork, 1, false},    {"Nor", createNorWork, 1, true},
                                 {"Xor", createXorWork, 2, false},  {"Xnor", createXnorWork, 2, true},
                                 {"Not", createNotWork, 3, false},  {"BitReverse", createBitReverseWork, 4, false}};

// The expected output in two's complement: the low `width` bits.
long lowBits(long v, int width) { return v & ((1L << width) - 1); }

// One input of AND to XNOR works at the input's width; NOT and bit reverse
// at the output's.
long expectedLogic(const LogicKind& k, const std::vector<long>& x, int inWidth, bool inSigned, int outWidth) {
  // The complement has ones far above the output width, as in ~5 = -6. The caller cuts both sides
  // to the output width before comparing, so no mask is needed here.
  if (k.op == 3) return ~x[0];
  if (k.op == 4) {
    // Bit i moves to position outWidth - 1 - i. With 6 bits, 0b000011 becomes 0b110000, and with a
    // one-bit output just bit 0 is looked at.
    long r = 0;
    for (int i = 0; i < outWidth; ++i)
      if ((x[0] >> i) & 1) r |= 1L << (outWidth - 1 - i);
    return r;
  }
  // A single input is reduced over its own bits to 0 or 1: AND asks whether the bits are all ones,
  // which for a signed port is the value -1, OR whether one is set, and XOR for the parity. The
  // parity needs lowBits(), because a negative long carries ones above the port's width that would
  // be counted too.
  if (x.size() == 1) {
    long r;
    if (k.op == 0)
      r = inSigned ? (x[0] == -1) : (lowBits(x[0], inWidth) == (1L << inWidth) - 1 && x[0] >= 0);
    else if (k.op == 1)
      r = x[0] != 0;
    else
      r = __builtin_popcountl(static_cast<unsigned long>(lowBits(x[0], inWidth))) & 1;
    // The reduced result is one bit, so it is complemented as 1 - r. Using ~r would turn 0 into -1
    // and show four ones in a 4-bit output instead of 1.
    return k.inverted ? 1 - r : r;
  }
  long r = x[0];
  // The inputs are combined first and complemented once at the end, so a Nand of three inputs is
  // ~(a & b & c) and not a chain of two-input Nands.
  for (size_t i = 1; i < x.size(); ++i) r = k.op == 0 ? (r & x[i]) : (k.op == 1 ? (r | x[i]) : (r ^ x[i]));
  return k.inverted ? ~r : r;
}

} // namespace

TEST(PrimLogic, EveryInputValueOfFourBitPorts) {
  TempStacksGuard stacks;
  const char* outputs[] = {"sfix4", "ufix4", "boolean"};
  for (const LogicKind& k : kLogicKinds)
    for (int n = 1; n <= (k.op >= 3 ? 1 : 3); ++n)
      for (bool inSigned : {true, false})
        for (const char* outType : outputs) {
          const std::string inType = inSigned ? "sfix4" : "ufix4";
          std::string ins;
          for (int i = 0; i < n; ++i) ins += (i ? ";" : "") + inType + ":1";
          SCOPED_TRACE(std::string(k.name) + " of " + std::to_string(n) + " " + inType + " into " + outType);
          Block b(k.name, n, 1, ins, std::string(outType) + ":1");
          PWork* work = k.factory(b.S, *b.ports);
          ASSERT_NE(work, nullptr);
          // A boolean output holds one bit, so got and want are compared on bit 0 alone.
          const int outWidth = std::string(outType) == "boolean" ? 1 : 4;
          // One step object with four input and four output slots serves all combinations. The
          // slots past the n inputs in use are left untouched.
          Step step(4, 4);
          // Four bits per input give 16, 256 or 4096 combinations for one, two or three inputs.
          const int combos = 1 << (4 * n);
          for (int c = 0; c < combos; ++c) {
            std::vector<long> x;
            for (int i = 0; i < n; ++i) {
              // Input i is the i-th group of four bits of c. For c = 0x2F and two inputs these are
              // 15 and 2, and on signed ports 15 is passed as -1.
              long v = (c >> (4 * i)) & 15;
              if (inSigned && v >= 8) v -= 16;
              x.push_back(v);
              mpz_set_si(step.inputs[static_cast<size_t>(i)].m_value, v);
            }
            // executeStep() runs only when prepareOutputs() answers that the inputs are needed,
            // which is the same order of calls as in runDelay().
            if (work->prepareOutputs(step.param)) work->executeStep(step.param);
            const long got = mpz_get_si(step.outputs[0].m_value);
            const long want = expectedLogic(k, x, 4, inSigned, outWidth);
            ASSERT_EQ(lowBits(got, outWidth), lowBits(want, outWidth)) << "inputs " << c;
          }
          delete work;
        }
}

TEST(PrimLogic, ListedCasesAndDeclinedPorts) {
  TempStacksGuard stacks;
  // Builds a block with one port of type in for each value of x, runs a single output step on it
  // and answers the first output. The work object belongs to the caller, so the unique_ptr takes
  // it over at once.
  auto run = [](LogicFactory f, const std::string& kind, std::vector<long> x, const std::string& in,
                const std::string& out) {
    std::string ins;
    for (size_t i = 0; i < x.size(); ++i) ins += (i ? ";" : "") + in;
    Block b(kind, static_cast<int>(x.size()), 1, ins, out);
    std::unique_ptr<PWork> work(f(b.S, *b.ports));
    Step step(4, 4);
    for (size_t i = 0; i < x.size(); ++i) mpz_set_si(step.inputs[i].m_value, x[i]);
    work->executeStep(step.param);
    return mpz_get_si(step.outputs[0].m_value);
  };
  // 1010 ^ 0110 is 1100, and 1100 ^ 0001 is 1101.
  EXPECT_EQ(run(createXorWork, "Xor", {0b1010, 0b0110, 0b0001}, "ufix4:1", "ufix4:1"), 0b1101);
  // A single input is reduced: 1011 has three ones, so its parity is 1.
  EXPECT_EQ(run(createXorWork, "Xor", {0b1011}, "ufix4:1", "ufix1:1"), 1);
  EXPECT_EQ(run(createBitReverseWork, "BitReverse", {0b000011}, "ufix6:1", "ufix6:1"), 0b110000);
  // A scalar input serves every element of a vector.
  {
    Block b("And", 2, 1, "ufix4:3;ufix4:1", "ufix4:3");
    std::unique_ptr<PWork> work(createAndWork(b.S, *b.ports));
    Step step(4, 4);
    // The slots are flat across the ports: the first three are the elements of the vector input
    // and the fourth is the scalar 1100. It gives 1111 & 1100 = 1100, 0101 & 1100 = 0100 and 1000
    // & 1100 = 1000.
    const long in[] = {0b1111, 0b0101, 0b1000, 0b1100};
    for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 0b1100);
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), 0b0100);
    EXPECT_EQ(mpz_get_si(step.outputs[2].m_value), 0b1000);
  }
  // Declined: no or several outputs, complex or float outputs, several
  // inputs of NOT and bit reverse.
  struct Declined {
    LogicFactory f;
    const char* kind;
    int nIn, nOut;
    const char *in, *out;
  } declined[] = {{createAndWork, "And", 2, 0, "ufix4:1;ufix4:1", ""},
                  {createOrWork, "Or", 2, 2, "ufix4:1;ufix4:1", "ufix4:1;ufix4:1"},
                  {createXorWork, "Xor", 2, 1, "ufix4:1:c;ufix4:1", "ufix4:1:c"},
                  {createNandWork, "Nand", 1, 1, "single:1", "single:1"},
                  {createNorWork, "Nor", 2, 1, "double:1;double:1", "double:1"},
                  {createNotWork, "Not", 2, 1, "ufix4:1;ufix4:1", "ufix4:1"},
                  {createBitReverseWork, "BitReverse", 2, 1, "ufix4:1;ufix4:1", "ufix4:1"}};
  for (const Declined& d : declined) {
    Block b(d.kind, d.nIn, d.nOut, d.in, d.out);
    // A factory declines by returning null and not by raising an error, so a caller has to test
    // the result before using it.
    EXPECT_EQ(d.f(b.S, *b.ports), nullptr) << d.kind << " " << d.out;
  }
}

TEST(PrimFactories, StallBoundaryAndSampleDelay) {
  TempStacksGuard stacks;
  // Both kinds go through the same factory and must give the same class of work object, here with
  // a boolean port next to a vector port.
  for (const char* kind : {"StallEntry", "StallExit"}) {
    Block b(kind, 2, 2, "boolean:1;sfix8:2", "boolean:1;sfix8:2");
    std::unique_ptr<PWork> work(createStallBoundaryWork(b.S, *b.ports));
    EXPECT_NE(dynamic_cast<PStallBoundary*>(work.get()), nullptr) << kind;
  }
  // Dialog parameter 10 holds the delay length. The single value 2 applies to each of the three
  // elements, which the last check reads back from the third delay.
  ParamBlock delay({{10, "2"}}, "SampleDelay", 1, 1, "sfix8:3", "sfix8:3");
  PBlockPortInfo ports(delay.S);
  std::unique_ptr<PWork> work(createSampleDelayWork(delay.S, ports));
  // This is a second view of the object that work owns; it must not be deleted or used after work
  // ends.
  auto* vector = dynamic_cast<PDelayVector*>(work.get());
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->delays.size(), 3u);
  EXPECT_EQ(vector->delays[2]->length, 2);
}

// ---------------------------------------------------------------------------
// Sample delays

namespace {

// Writes the lengths as a row vector in MATLAB syntax, such as "[0 3 1]", ready to be used as
// dialog parameter text.
std::string lengthsText(const std::vector<int>& lengths) {
  std::string s = "[";
  for (size_t i = 0; i < lengths.size(); ++i) s += (i ? " " : "") + std::to_string(lengths[i]);
  return s + "]";
}

// Runs the delay for the given input sequence (one vector of flat values a
// step) and answers the outputs and whether each step read its inputs.
std::vector<std::vector<long>> runDelay(PDelayVector& work, const std::vector<std::vector<long>>& inputs,
                                        std::vector<bool>* readInputs = nullptr) {
  // The delayed values live in the work object and nothing else is carried from step to step, as
  // each step gets a fresh Step. A second call on the same object therefore goes on where the
  // first one stopped, which the slack test uses.
  std::vector<std::vector<long>> outputs;
  for (const auto& in : inputs) {
    Step step(static_cast<int>(in.size()), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
    // A marker in the outputs keeps an element that was never written from passing as the zero of
    // an empty delay line.
    for (size_t i = 0; i < in.size(); ++i) mpz_set_si(step.outputs[i].m_value, -999);
    const bool needsInputs = work.prepareOutputs(step.param);
    if (readInputs) readInputs->push_back(needsInputs);
    // When prepareOutputs() answers false the outputs must already be complete, because
    // executeStep() is left out for that step.
    if (needsInputs) work.executeStep(step.param);
    // The state moves on once per step, after the outputs are settled and also when executeStep()
    // was skipped.
    work.updateStep(step.param);
    std::vector<long> out;
    for (size_t i = 0; i < in.size(); ++i) out.push_back(mpz_get_si(step.outputs[i].m_value));
    outputs.push_back(out);
  }
  return outputs;
}

// The delay line of the test: element e's part p at step n is its input at
// step n - length, zero before.
std::vector<std::vector<long>> delayLine(const std::vector<std::vector<long>>& inputs, const std::vector<int>& lengths,
                                         int parts) {
  std::vector<std::vector<long>> out;
  for (size_t n = 0; n < inputs.size(); ++n) {
    std::vector<long> o;
    for (size_t e = 0; e < lengths.size(); ++e)
      for (int p = 0; p < parts; ++p) {
        // Computed as a signed number, since n - length is negative for the first steps and would
        // wrap around to a huge index as size_t.
        const long k = static_cast<long>(n) - lengths[e];
        // Values are laid out element by element with the parts of one element side by side. With
        // lengths {0, 3} and one part, step 3 reads inputs[3][0] for element 0 and inputs[0][1]
        // for element 1.
        o.push_back(k < 0 ? 0 : inputs[static_cast<size_t>(k)][e * static_cast<size_t>(parts) + static_cast<size_t>(p)]);
      }
    out.push_back(o);
  }
  return out;
}

} // namespace

TEST(PrimDelay, OutputsFollowTheDelayLine) {
  TempStacksGuard stacks;
  std::mt19937 random(37);
  for (int trial = 0; trial < 24; ++trial) {
    // Widths run from 1 to 4, odd trials are complex, and lengths run from 0 to 5, so pass-through
    // elements are mixed with delayed ones.
    const int width = 1 + static_cast<int>(random() % 4);
    const bool complex = trial % 2 == 1;
    const int parts = complex ? 2 : 1;
    std::vector<int> lengths(static_cast<size_t>(width));
    for (int& l : lengths) l = static_cast<int>(random() % 6);
    // Every fifth trial uses equal lengths and writes them as one plain number, which covers the
    // form where a single length serves the whole vector.
    if (trial % 5 == 0) lengths.assign(lengths.size(), lengths[0]);
    const std::string port = "sfix16:" + std::to_string(width) + (complex ? ":c" : "");
    const std::string text = trial % 5 == 0 ? std::to_string(lengths[0]) : lengthsText(lengths);
    SCOPED_TRACE(port + " lengths " + text);
    ParamBlock b({{10, text}}, "SampleDelay", 1, 1, port, port);
    PBlockPortInfo ports(b.S);
    PDelayVector work(b.S, ports);
    std::vector<std::vector<long>> inputs;
    // Twelve steps are more than the longest length of 5, so real samples come out of each element
    // and not just the initial zeros.
    for (int n = 0; n < 12; ++n) {
      std::vector<long> in;
      for (int i = 0; i < width * parts; ++i) in.push_back(static_cast<long>(random() % 2001) - 1000);
      inputs.push_back(in);
    }
    EXPECT_EQ(runDelay(work, inputs), delayLine(inputs, lengths, parts));
  }
}

TEST(PrimDelay, ListedCases) {
  TempStacksGuard stacks;
  {
    ParamBlock b({{10, "2"}}, "SampleDelay", 1, 1, "sfix16:1", "sfix16:1");
    PBlockPortInfo ports(b.S);
    PDelayVector work(b.S, ports);
    // With length 2 the output at step n is the input of step n - 2, so the first two steps give 0
    // and the third gives the 1 from the first.
    EXPECT_EQ(runDelay(work, {{1}, {2}, {3}, {4}}), (std::vector<std::vector<long>>{{0}, {0}, {1}, {2}}));
  }
  {
    // [0 3]: element 0 passes through in the same step, so the inputs are
    // read every step.
    ParamBlock b({{10, "[0 3]"}}, "SampleDelay", 1, 1, "sfix16:2", "sfix16:2");
    PBlockPortInfo ports(b.S);
    PDelayVector work(b.S, ports);
    std::vector<bool> read;
    EXPECT_EQ(runDelay(work, {{1, 10}, {2, 20}, {3, 30}, {4, 40}}, &read),
              (std::vector<std::vector<long>>{{1, 0}, {2, 0}, {3, 0}, {4, 10}}));
    EXPECT_EQ(read, std::vector<bool>(4, true));
  }
  {
    // [1 1]: the inputs are never read by the output step.
    ParamBlock b({{10, "[1 1]"}}, "SampleDelay", 1, 1, "sfix16:2", "sfix16:2");
    PBlockPortInfo ports(b.S);
    PDelayVector work(b.S, ports);
    std::vector<bool> read;
    EXPECT_EQ(runDelay(work, {{1, 10}, {2, 20}, {3, 30}}, &read),
              (std::vector<std::vector<long>>{{0, 0}, {1, 10}, {2, 20}}));
    EXPECT_EQ(read, std::vector<bool>(3, false));
  }
}

using mqx_prim_testing::ControlFixture;

TEST(PrimDelay, AFlexibleDelayQueuesOneSetupPerElementWhenHardwareIsGenerated) {
  TempStacksGuard stacks;
  for (bool generate : {true, false}) {
    ParamBlock b({{10, "[1 2 3]"}}, "SampleDelay", 1, 1, "sfix16:3", "sfix16:3");
    // These mask parameters and the control fixture have to be in place before the delay is
    // constructed, since the commands are queued by its constructor. Setting them later would
    // leave the count at 0.
    b.block->param("flexible", "1").param("slackgroup", "g1");
    ControlFixture f(b.S, generate);
    PBlockPortInfo ports(b.S);
    PDelayVector work(b.S, ports);
    // Three elements queue three commands, one for each length, and none are queued when the
    // fixture is not generating.
    EXPECT_EQ(f.control->CountPostCommands(), generate ? 3u : 0u);
  }
  // Not flexible: nothing queued.
  ParamBlock b({{10, "1"}}, "SampleDelay", 1, 1, "sfix16:2", "sfix16:2");
  ControlFixture f(b.S, true);
  PBlockPortInfo ports(b.S);
  PDelayVector work(b.S, ports);
  EXPECT_EQ(f.control->CountPostCommands(), 0u);
}

TEST(PrimDelay, SlackLengthensTheNextOutputStep) {
  TempStacksGuard stacks;
  // The effect of a slack of 4 on the element: from the next output step on
  // it behaves as length + 4 from zeros.
  ParamBlock b({{10, "1"}}, "SampleDelay", 1, 1, "sfix16:1", "sfix16:1");
  PBlockPortInfo ports(b.S);
  PDelayVector work(b.S, ports);
  // Two steps leave the sample 8 waiting in the line. It must not come out later: lengthening
  // starts again from zeros.
  runDelay(work, {{7}, {8}});
  // The slack only waits here. The next output step adds it to the length and sets it back to 0,
  // which the last two checks confirm with 1 + 4 = 5.
  work.delays[0]->extra = 4;
  const std::vector<std::vector<long>> inputs = {{1}, {2}, {3}, {4}, {5}, {6}, {7}};
  // With length 5 the seven inputs give five zeros and then 1 and 2.
  EXPECT_EQ(runDelay(work, inputs), delayLine(inputs, {5}, 1));
  EXPECT_EQ(work.delays[0]->length, 5);
  EXPECT_EQ(work.delays[0]->extra, 0);
}

// ---------------------------------------------------------------------------
// Dialog and mask parameters

TEST(PrimParams, PortCounts) {
  int in = 0, out = 0;
  {
    // Dialog parameters 1 and 2 are the input and output counts. A fraction is cut off, so 2.7
    // reads as 2.
    ParamBlock b({{1, "2.7"}, {2, "3"}});
    readPortCounts(b.S, in, out);
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 3);
  }
  {
    ParamBlock b({{1, "[]"}});
    expectKeyedError([&] { readPortCounts(b.S, in, out); }, "EMPTY_INPUT_NUMBER_PARAM", {{"block", "top/b"}});
  }
  {
    ParamBlock b({{1, "-1"}});
    expectKeyedError([&] { readPortCounts(b.S, in, out); }, "NEGATIVE_INPUT_NUMBER_PARAM", {{"block", "top/b"}});
  }
  {
    ParamBlock b({{2, "[]"}});
    expectKeyedError([&] { readPortCounts(b.S, in, out); }, "EMPTY_OUTPUT_NUMBER_PARAM", {{"block", "top/b"}});
  }
  {
    // A negative output count has no message of its own.
    ParamBlock b({{1, "1"}, {2, "-1.5"}});
    // The value is cut toward zero, so -1.5 gives -1, and the caller receives a negative count
    // that it has to deal with itself.
    readPortCounts(b.S, in, out);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, -1);
  }
}

TEST(PrimParams, ValueParameterReader) {
  ParamBlock b({{10, "[1 2; 3 4]"}});
  // The host needs its fi function before the dialog expression below can be evaluated.
  matlab::testing::addFiFunction(b.model.sim().host());
  // A plain double array is returned as it is.
  const mxArray* plain = readValueParameter(b.S, 10);
  // The comparison is on the pointer: no new array is made for a double, so the result belongs to
  // the block's parameter and is not the reader's to free.
  EXPECT_EQ(plain, ssGetSFcnParam(b.S, 10));
  EXPECT_STREQ(mxGetClassName(plain), "double");
  // A fixed-point object reads as its doubles, an array of the same shape.
  ASSERT_TRUE(b.model.sim().setDialogParameter("top/b", 10, "fi([0.75 -0.5 0.25], 1, 8, 6)"))
      << b.model.sim().errorText();
  // Fetched again because the dialog parameter was replaced. The class check makes sure that the
  // conversion path really is the one under test.
  const mxArray* fi = ssGetSFcnParam(b.S, 10);
  ASSERT_STREQ(mxGetClassName(fi), "embedded.fi");
  const mxArray* converted = readValueParameter(b.S, 10);
  ASSERT_NE(converted, nullptr);
  EXPECT_STREQ(mxGetClassName(converted), "double");
  EXPECT_EQ(mxGetM(converted), 1u);
  ASSERT_EQ(mxGetN(converted), 3u);
  EXPECT_EQ(mxGetPr(converted)[0], 0.75);
  EXPECT_EQ(mxGetPr(converted)[1], -0.5);
  EXPECT_EQ(mxGetPr(converted)[2], 0.25);
  // A failing conversion is the keyed error.
  b.model.sim().host().addFunction("double", [](int, mxArray**, int, const mxArray**) {
    mexErrMsgTxt("no conversion");
  });
  expectKeyedError([&] { readValueParameter(b.S, 10); }, "TYPE_UNSUPPORTED_ARRAY_INITIALIZE", {{"block", "top/b"}});
}

TEST(PrimParams, MaskParametersWithTheirDefaults) {
  {
    ParamBlock b({});
    // Nothing has been set on this block's mask, so these are the values that code gets for blocks
    // lacking the parameters.
    EXPECT_EQ(PrimMaskParameters::value(b.S), 0);
    EXPECT_EQ(PrimMaskParameters::banks(b.S), 0);
    EXPECT_EQ(PrimMaskParameters::wordGrowth(b.S), 0.0);
    EXPECT_FALSE(PrimMaskParameters::flexible(b.S));
    EXPECT_EQ(PrimMaskParameters::slackGroup(b.S), "");
  }
  ParamBlock b({});
  // The mask is filled after compilation and the readers still see it, as they look the parameters
  // up on each call.
  b.block->param("value", "3").param("banks", "2");
  // The switch is written as true here and as 1 in the delay tests; both turn it on.
  b.block->param("flexible", "true").param("slackgroup", "lanes");
  EXPECT_EQ(PrimMaskParameters::value(b.S), 3);
  EXPECT_EQ(PrimMaskParameters::banks(b.S), 2);
  EXPECT_TRUE(PrimMaskParameters::flexible(b.S));
  EXPECT_EQ(PrimMaskParameters::slackGroup(b.S), "lanes");
}

// ---------------------------------------------------------------------------
// Validators of the sample delay, the sequencers and counters, and the
// memory's input count

TEST(PrimValidators, SampleDelayLengths) {
  TempStacksGuard stacks;
  // Each call builds its own block, so one refused case leaves nothing for the next. The control
  // fixture is created before the validator runs, because a flexible delay is accepted only when a
  // control block is there, and it is destroyed before the block it refers to.
  auto validate = [](const std::string& lengths, int width, bool flexible = false, bool withControl = false) {
    const std::string port = "sfix16:" + std::to_string(width);
    ParamBlock b({{10, lengths}}, "SampleDelay", 1, 1, port, port);
    if (flexible) b.block->param("flexible", "1").param("slackgroup", "g");
    std::unique_ptr<ControlFixture> control;
    if (withControl) control = std::make_unique<ControlFixture>(b.S, true);
    PBlockPortInfo ports(b.S);
    validateSampleDelay(b.S, ports);
  };
  // A single length fits a vector of 3, whereas a list has to match the width exactly, as the
  // mismatch case below shows.
  EXPECT_NO_THROW(validate("3", 3));
  EXPECT_NO_THROW(validate("[0 1 2]", 3));
  EXPECT_NO_THROW(validate("-0.5", 2)); // truncates to 0
  EXPECT_NO_THROW(validate("[1 2]", 2, true, true));
  const std::map<std::string, std::string> block = {{"block", "top/b"}};
  expectKeyedError([&] { validate("[1 2]", 3); }, "SAMPDELAY_VECTOR_INIT_MISMATCH",
                   {{"block", "top/b"}, {"vecsize", "3"}, {"initlen", "2"}});
  expectKeyedError([&] { validate("[1 2]", 2, true); }, "MINIMUM_DELAY_WITHOUT_CONTROL", block);
  // A flexible single length needs the control block too: the work object
  // could not be built without one.
  expectKeyedError([&] { validate("4", 2, true); }, "MINIMUM_DELAY_WITHOUT_CONTROL", block);
  expectKeyedError([&] { validate("-1", 1); }, "NEGATIVE_SAMPLEDELAY_LENGTH", block);
  expectKeyedError([&] { validate("[1 -2 3]", 3); }, "NEGATIVE_SAMPLEDELAY_LENGTH", block);
  // NaN is reported under the key for negative lengths and does not get past the check as a
  // number.
  expectKeyedError([&] { validate("nan", 1); }, "NEGATIVE_SAMPLEDELAY_LENGTH", block);
  // Beyond the 32-bit range: refused, never converted.
  expectKeyedError([&] { validate("3000000000", 1); }, "SAMPLEDELAY_LENGTH_TOO_LARGE",
                   {{"block", "top/b"}, {"length", "3000000000"}});
  // The sign decides before the size: -3e10 is also outside the 32-bit range but is reported as
  // negative. The valid first element does not hide the bad second one.
  expectKeyedError([&] { validate("[1 -3e10]", 2); }, "NEGATIVE_SAMPLEDELAY_LENGTH", block);
  expectKeyedError([&] { validate("[1 1e300]", 2); }, "SAMPLEDELAY_LENGTH_TOO_LARGE",
                   {{"block", "top/b"}, {"length", [] {
                      char text[400];
                      // The message carries the length written out in full. 1e300 has 301 digits,
                      // so the buffer of 400 is large enough.
                      std::snprintf(text, sizeof text, "%.0f", 1e300);
                      return std::string(text);
                    }()}});
  // The largest length the delay line takes passes; one more is refused.
  EXPECT_NO_THROW(validate("1073741822", 1));
  expectKeyedError([&] { validate("1073741823", 1); }, "SAMPLEDELAY_LENGTH_TOO_LARGE",
                   {{"block", "top/b"}, {"length", "1073741823"}});
}

TEST(PrimValidators, SequencerAndCounterParameters) {
  // The block has no inputs and one output, and parameter 10 takes the three values. The host is
  // made current after compile() and before the port information and the validator use the block.
  auto validate = [](const std::string& kind, const std::string& values, const std::string& type = "'sfix16'") {
    std::vector<std::string> params = probeParameters(kind, 0, 1, "", "sfix16:1", "0", type, "0");
    params[10] = values;
    ProbeModel m;
    m.probe("b", params);
    // A failed compile leaves just this lambda, so the validator is not run on a block that was
    // never set up.
    ASSERT_TRUE(m.compile());
    matlab::CurrentHost host(m.sim().host());
    PBlockPortInfo ports(m.block("b"));
    validateSeqCount(m.block("b"), ports);
  };
  const std::map<std::string, std::string> block = {{"block", "top/b"}};
  // A sequence is given as initial value, step and period, and a counter has its modulus in second
  // place. The zero-modulus cases below therefore put their 0 third for Sequence and second for
  // Counter.
  EXPECT_NO_THROW(validate("Sequence", "[7 8 5]"));
  EXPECT_NO_THROW(validate("Counter", "[7 5 -1]"));
  // 9007199254740992 is 2^53, up to which a double holds each integer exactly; both ends of the
  // range are accepted.
  EXPECT_NO_THROW(validate("LoadableCounter", "[0 9007199254740992 -9007199254740992]"));
  expectKeyedError([&] { validate("Counter", "[1 2]"); }, "SEQCOUNT_WRONG_NUMBER_INITVALUES", block);
  expectKeyedError([&] { validate("Sequence", "[1 2 3 4]"); }, "SEQCOUNT_WRONG_NUMBER_INITVALUES", block);
  expectKeyedError([&] { validate("Counter", "[1 0 1]"); }, "COUNTER_ZERO_MODULUS", block);
  // The modulus is cut to an integer before the zero test, so 0.5 counts as 0.
  expectKeyedError([&] { validate("LoadableCounter", "[1 0.5 1]"); }, "COUNTER_ZERO_MODULUS", block);
  expectKeyedError([&] { validate("Sequence", "[1 1 0]"); }, "SEQUENCER_ZERO_MODULUS", block);
  // The counters need an integer output type; the sequencer does not.
  expectKeyedError([&] { validate("Counter", "[7 5 1]", "'sfix16_En2'"); }, "COUNTER_INVALID_OUTPUT_TYPE", block);
  EXPECT_NO_THROW(validate("Sequence", "[7 8 5]", "'sfix16_En2'"));
  // Builds the values the range error must carry. The upper bound is 2^53 in each case, while the
  // lower one is 0 for a modulus or period and -2^53 for an initial value or step.
  auto range = [](const std::string& ptype, const std::string& pname, const std::string& val, const std::string& min) {
    return std::map<std::string, std::string>{{"block", "top/b"}, {"ptype", ptype}, {"pname", pname},
                                              {"val", val},        {"min", min},     {"max", "9007199254740992"}};
  };
  // The range for a modulus starts at 0, so -1 is a range error, while 0 itself is inside the
  // range and is refused under its own key.
  expectKeyedError([&] { validate("Counter", "[1 -1 1]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Counter", "modulo", "-1", "0"));
  expectKeyedError([&] { validate("Sequence", "[1 -1e16 3]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Sequencer", "step", "-10000000000000000", "-9007199254740992"));
  // A modulus beyond the 32-bit range is not zero: it meets the range check.
  expectKeyedError([&] { validate("Sequence", "[1 1 1e300]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Sequencer", "period", [] {
                     char text[400];
                     std::snprintf(text, sizeof text, "%.0f", 1e300);
                     return std::string(text);
                   }(), "0"));
  // 5000000000 does not fit into 32 bits and is still a valid modulus.
  EXPECT_NO_THROW(validate("Counter", "[1 5000000000 1]"));
  // Each bound exactly and the next double past it.
  EXPECT_NO_THROW(validate("Sequence", "[-9007199254740992 9007199254740992 9007199254740992]"));
  // Above 2^53 neighbouring doubles are 2 apart, so the first value past the bound ends in 994;
  // 993 would be rounded before the validator saw it.
  expectKeyedError([&] { validate("Sequence", "[9007199254740994 1 3]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Sequencer", "initial", "9007199254740994", "-9007199254740992"));
  expectKeyedError([&] { validate("Sequence", "[1 -9007199254740994 3]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Sequencer", "step", "-9007199254740994", "-9007199254740992"));
  expectKeyedError([&] { validate("Counter", "[1 9007199254740994 1]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Counter", "modulo", "9007199254740994", "0"));
  // NaN compares false with both bounds, so it needs to be refused on purpose; the message then
  // shows it as nan.
  expectKeyedError([&] { validate("Counter", "[nan 5 1]"); }, "SEQCOUNT_PARAMETER_RANGE_VIOLATION",
                   range("Counter", "initial", "nan", "-9007199254740992"));
}

TEST(PrimValidators, MemoryInputCount) {
  auto sixInputs = [](const std::string& count) {
    // The probe is asked for no ports, and then its input count parameter is overwritten, so the
    // answer comes from the parameter and not from real ports.
    ParamBlock b({{1, count}}, "DualMem", 0, 0, "", "");
    return dualMemHasSixInputs(b.S);
  };
  EXPECT_TRUE(sixInputs("6"));
  // The count is cut to an integer before the comparison, so 6.9 reads as 6.
  EXPECT_TRUE(sixInputs("6.9"));
  EXPECT_FALSE(sixInputs("4"));
  // An empty or negative count raises the same keyed errors as in readPortCounts() and is not
  // quietly answered with false.
  expectKeyedError([&] { sixInputs("[]"); }, "EMPTY_INPUT_NUMBER_PARAM", {{"block", "top/b"}});
  expectKeyedError([&] { sixInputs("-6"); }, "NEGATIVE_INPUT_NUMBER_PARAM", {{"block", "top/b"}});
}
