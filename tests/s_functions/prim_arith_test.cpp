// The factories of the arithmetic primitive blocks on blocks of the
// simulation host: the port layouts each accepts or declines, the delegate
// it builds and the flags it sets; the values of the work objects against
// the C library, the machine's IEEE arithmetic, MPFR and GMP.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core_models.h"
#include "exec_test_steps.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/units.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/fp/hw_fp_arccospi.h"
#include "nomora/fp/hw_fp_arcsinpi.h"
#include "nomora/fp/hw_fp_arctanpi.h"
#include "nomora/fp/hw_fp_cotpix.h"
#include "nomora/fp/hw_fp_cotx.h"
#include "nomora/fp/hw_fp_tanpix.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_powr.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctan2.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_mod.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/fp/hw_fp_tanx.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/fp/hw_fp_ceil.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_frac.h"
#include "nomora/fp/hw_fp_rint.h"
#include "nomora/fp/hw_fp_round.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "mqx_prim/mqx_prim_arith_factories.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "prim_float_ports.h"
#include "prim_kinds.h"
#include "simulation/float_arith_ops.h"
#include "simulation/port_values.h"
#include "simulation/var_float_ref.h"

using namespace mqx_prim;
using namespace mqx_prim_testing;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;
using simulation::WideTypedFormat;
using simulation::testing::TempStacksGuard;

namespace {

// The MPFR value of f(x) rounded to the precision of the type; NaN when the
// result lies outside the normal range of the type's exponent.
double mpfrAt(const simulation::VarFloatType* t, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x) {
  mpfr_t a, r;
  mpfr_init2(r, t->getWF() + 1);
  mpfr_init2(a, 64);
  mpfr_set_d(a, x, MPFR_RNDN);
  f(r, a, MPFR_RNDN);
  const long bias = (1L << (t->getWE() - 1)) - 1;
  double v = mpfr_get_d(r, MPFR_RNDN);
  if (mpfr_regular_p(r) && (mpfr_get_exp(r) - 1 > bias || mpfr_get_exp(r) - 1 < 1 - bias)) v = kNaN;
  mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
  return v;
}

// MPFR's f(x, y) rounded to the type's precision.
double mpfrAt2(const simulation::VarFloatType* t, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), double x,
               double y) {
  mpfr_t a, b, r;
  mpfr_init2(r, t->getWF() + 1);
  mpfr_inits2(64, a, b, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  f(r, a, b, MPFR_RNDN);
  const double v = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Layouts, delegates and flags

TEST(PrimArith, LayoutsDelegatesAndFlags) {
  TempStacksGuard stacks;
  struct Row {
    std::string name;
    Factory factory;
    int nIn, nOut;
    std::string in, out;
    // Null: the factory must decline.
    std::function<bool(PWork*)> isExpected;
    bool flagsSet = false;
  };
  const auto none = std::function<bool(PWork*)>{};
  using S = SingleRef;
  using D = DoubleRef;
  using V = VarFloatRef;
  using F = FixedRef;
  const std::vector<Row> rows = {
      {"sin single", createSinWork, 1, 1, "single:1", "single:1", delegateIs<CxDUnary<PSin<S>, S, S>>},
      {"sin custom", createSinWork, 1, 1, "float26_m17:1", "float26_m17:1", delegateIs<CxDUnary<PSin<V>, V, V>>},
      {"sin fixed", createSinWork, 1, 1, "sfix16_En14:1", "sfix16_En14:1", none},
      {"sin complex out", createSinWork, 1, 1, "double:1:c", "double:1:c", none},
      {"sin complex in, real out", createSinWork, 1, 1, "double:1:c", "double:1",
       delegateIs<CxDUnary<PSin<D>, D, D>>},
      {"exp two inputs", createExpWork, 2, 1, "double:1;double:1", "double:1", none},
      {"log two outputs", createLogWork, 1, 2, "double:1", "double:1;double:1", none},
      {"sinpi double", createSinPiXWork, 1, 1, "double:1", "double:1", delegateIs<CxDUnary<PSinPiX<V>, V, V>>},
      {"sinpi fixed", createSinPiXWork, 1, 1, "sfix16_En14:1", "sfix18_En16:1",
       delegateIs<CxDUnary<PUnaryFixed<PSinPiX<V>>, F, F>>},
      {"cotpi complex", createCotPiXWork, 1, 1, "double:1:c", "double:1:c", none},
      {"floor complex double", createFloorWork, 1, 1, "double:2:c", "double:2:c",
       delegateIs<CxDUnaryElementwise<PFloor<D>, D, D>>},
      {"ceil fixed", createCeilWork, 1, 1, "sfix16:1", "sfix16:1", none},
      {"neg fixed complex", createNegWork, 1, 1, "sfix16:1:c", "sfix16:1:c",
       delegateIs<CxDUnaryElementwise<PNeg<F>, F, F>>},
      {"abs fixed", createAbsWork, 1, 1, "sfix16:1", "sfix16:1", delegateIs<CxDUnary<PAbs<F>, F, F>>},
      {"rint two inputs", createRintWork, 2, 1, "double:1;double:1", "double:1", none},
      {"mod single", createModWork, 2, 1, "single:1;single:1", "single:1", delegateIs<CxDReduce2Op<PModOp<S>, S>>},
      {"mod custom", createModWork, 2, 1, "float26_m17:1;float26_m17:1", "float26_m17:1",
       delegateIs<CxDReduce2Op<PModTrunc<V>, V>>},
      {"hypot complex", createHypotWork, 2, 1, "double:1:c;double:1:c", "double:1:c", none},
      {"hypot fixed", createHypotWork, 2, 1, "sfix16:1;sfix16:1", "sfix16:1", none},
      {"sub fixed", createSubWork, 2, 1, "sfix16:1;sfix16:1", "sfix16:1",
       delegateIs<CxDReduce2Op<simulation::PSubOp<F>, F>>},
      {"sub three inputs", createSubWork, 3, 1, "sfix16:1;sfix16:1;sfix16:1", "sfix16:1", none},
      {"max complex", createMaxWork, 2, 1, "double:1:c;double:1", "double:1:c",
       delegateIs<CxD2InputsElementwise<PMax<D>, D>>},
      {"sincos single", createSinCosWork, 1, 2, "single:1", "single:1;single:1",
       delegateIs<CxDFusedUnaryPair<PSin<S>, PCos<S>, S, S>>},
      {"sincos fixed", createSinCosWork, 1, 2, "sfix16:1", "sfix16:1;sfix16:1", none},
      {"sincos one output", createSinCosWork, 1, 1, "double:1", "double:1", none},
      {"sincos complex", createSinCosWork, 1, 2, "double:1:c", "double:1:c;double:1:c", none},
      {"conj real", createConjugateWork, 1, 1, "double:1", "double:1",
       delegateIs<CxDUnary<simulation::PIdentity<D>, D, D>>},
      {"conj complex fixed", createConjugateWork, 1, 1, "sfix16:1:c", "sfix16:1:c",
       delegateIs<CxDUnaryReIm<PComplexConjugate<F>, F>>},
      {"mult fixed", createMultWork, 2, 1, "sfix16_En4:1;sfix16_En6:1", "sfix32_En8:1",
       delegateIs<CxDReduce2Op<PMultWithShift<F>, F>>, true},
      {"mult complex by real", createMultWork, 2, 1, "double:1:c;double:1", "double:1:c",
       delegateIs<CxD2InputsElementwise<simulation::PMultOp<D>, D>>, true},
      {"mult complex by complex", createMultWork, 2, 1, "single:1:c;single:1:c", "single:1:c",
       delegateIs<CxD2InputsReIm<PComplexMultOp<S>, S>>, true},
      {"mult single by double", createMultWork, 2, 1, "single:1;double:1", "single:1",
       delegateIs<CxDReduce2Op<simulation::PMultOp<V>, V>>, true},
      {"mult one input", createMultWork, 1, 1, "double:1", "double:1", none},
      {"divide fixed", createDivideWork, 2, 1, "sfix16:1;sfix16:1", "sfix16:1",
       delegateIs<CxDReduce2Op<PDivWithShift<F>, F>>, true},
      {"divide complex", createDivideWork, 2, 1, "double:1:c;double:1:c", "double:1:c", none},
      {"divide three inputs", createDivideWork, 3, 1, "double:1;double:1;double:1", "double:1", none},
      {"sum vector", createSumWork, 1, 1, "single:5", "single:1",
       [](PWork* w) { return dynamic_cast<PVectorTreeReduce*>(w) && delegateIs<CxDBinaryStack<simulation::PAddOp<S>, S>>(w); }},
      {"sum inputs complex", createSumWork, 2, 1, "double:2:c;double:2:c", "double:2:c",
       [](PWork* w) {
         return dynamic_cast<PVectorMapInputTree*>(w) &&
                delegateIs<CxDElementwiseBinaryStack<simulation::PAddOp<D>, D>>(w);
       }},
      {"sum fixed vector", createSumWork, 1, 1, "sfix16:3", "sfix16:1",
       [](PWork* w) { return dynamic_cast<PVectorReduce*>(w) && delegateIs<CxDReduce2Op<simulation::PAddOp<F>, F>>(w); }},
      {"sum fixed inputs complex", createSumWork, 2, 1, "sfix16:1:c;sfix16:1:c", "sfix16:1:c",
       [](PWork* w) {
         return dynamic_cast<PVectorMapInputReduce*>(w) &&
                delegateIs<CxD2InputsElementwise<simulation::PAddOp<F>, F>>(w);
       }},
      {"sum two outputs", createSumWork, 1, 2, "double:2", "double:1;double:1", none},
      {"dot real", createDotProductWork, 2, 1, "double:4;double:4", "double:1",
       [](PWork* w) { return dynamic_cast<PVectorReduce2InputReduce*>(w) != nullptr; }, true},
      {"dot one input", createDotProductWork, 1, 1, "double:4", "double:1", none},
      {"dot three inputs", createDotProductWork, 3, 1, "double:4;double:4;double:4", "double:1", none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ArithBlock b(row.nIn, row.nOut, row.in, row.out);
    std::unique_ptr<PWork> w = b.run(row.factory);
    if (!row.isExpected) {
      EXPECT_EQ(w, nullptr);
      // Nothing was taken over: the description still holds its ports.
      for (PPortInfo* p : b.ports->inputs) EXPECT_NE(p, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(row.isExpected(w.get()));
    std::vector<std::uint8_t> flags(static_cast<size_t>(row.nIn), row.flagsSet ? 1 : 0);
    b.ports->inputFlags.resize(static_cast<size_t>(row.nIn), 0);
    EXPECT_EQ(b.ports->inputFlags, flags);
  }
}

// ---------------------------------------------------------------------------
// Elementary functions

namespace {

struct Elementary {
  std::string name;
  Factory factory;
  float (*single)(float);
  double (*dbl)(double);
  int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  double lo, hi;
};

// Runs the factory on a block of the type with the widths given and
// compares every element with want.
void runUnary(Factory f, const std::string& type, int inWidth, int outWidth, const std::vector<double>& x,
              const std::function<double(const simulation::VarType*, double)>& want) {
  SCOPED_TRACE(type + " " + std::to_string(inWidth) + "->" + std::to_string(outWidth));
  ArithBlock b(1, 1, arithPort(type, inWidth), arithPort(type, outWidth));
  const simulation::VarType* t = b.outTypes[0];
  std::unique_ptr<PWork> w = b.run(f);
  ASSERT_NE(w, nullptr);
  for (size_t at = 0; at + static_cast<size_t>(inWidth) <= x.size(); at += static_cast<size_t>(inWidth)) {
    Step step(8, 8);
    typeValues(step, t);
    for (int i = 0; i < inWidth; ++i) putFloat(step.inputs[static_cast<size_t>(i)], t, x[at + static_cast<size_t>(i)]);
    w->executeStep(step.param);
    for (int e = 0; e < outWidth; ++e) {
      // The input is read through the port's precision first.
      const double in = getFloat(step.inputs[static_cast<size_t>(inWidth == 1 ? 0 : e)], t);
      const double got = getFloat(step.outputs[static_cast<size_t>(e)], t);
      const double expect = want(t, in);
      // Outside the exponent range of a narrow precision: not compared.
      if (std::isnan(expect)) continue;
      EXPECT_TRUE(sameDouble(got, expect)) << "x=" << in << " got " << got << " want " << expect;
    }
  }
}

} // namespace

TEST(PrimArith, ElementaryFunctionsEqualTheLibraryAndMpfr) {
  TempStacksGuard stacks;
  const std::vector<Elementary> table = {
      {"sin", createSinWork, sinf, sin, mpfr_sin, -10, 10},
      {"cos", createCosWork, cosf, cos, mpfr_cos, -10, 10},
      {"tan", createTanWork, tanf, tan, mpfr_tan, -1.5, 1.5},
      {"asin", createASinWork, asinf, asin, mpfr_asin, -1, 1},
      {"acos", createACosWork, acosf, acos, mpfr_acos, -1, 1},
      {"atan", createATanWork, atanf, atan, mpfr_atan, -50, 50},
      {"log", createLogWork, logf, log, mpfr_log, 1e-3, 1e3},
      {"log10", createLog10Work, log10f, log10, mpfr_log10, 1e-3, 1e3},
      {"exp", createExpWork, expf, exp, mpfr_exp, -20, 20},
      // The divided-by-pi forms: single and double the function rounded,
      // divided by pi rounded to the kind; variable precision MPFR's function
      // of x / pi, rounded once.
      {"asinpi", createASinPiWork, +[](float x) { return asinf(x) / 3.14159274f; },
       +[](double x) { return asin(x) / 3.141592653589793; }, mpfr_asinpi, -1, 1},
      {"acospi", createACosPiWork, +[](float x) { return acosf(x) / 3.14159274f; },
       +[](double x) { return acos(x) / 3.141592653589793; }, mpfr_acospi, -1, 1},
      {"atanpi", createATanPiWork, +[](float x) { return atanf(x) / 3.14159274f; },
       +[](double x) { return atan(x) / 3.141592653589793; }, mpfr_atanpi, -50, 50},
      // The cube root, log1p and expm1 of single and double come from the
      // simulation library's own implementations, and cot, log2, exp2 and
      // exp10 are composed formulas: variable precision only, where each is
      // MPFR's own function.
      {"cbrt", createCbrtWork, nullptr, nullptr, mpfr_cbrt, -1000, 1000},
      {"log1p", createLog1pWork, nullptr, nullptr, mpfr_log1p, -0.9, 100},
      {"expm1", createExpm1Work, nullptr, nullptr, mpfr_expm1, -20, 20},
      {"cot", createCotWork, nullptr, nullptr, mpfr_cot, 0.1, 3},
      {"log2", createLog2Work, nullptr, nullptr, mpfr_log2, 1e-3, 1e3},
      {"exp2", createExp2Work, nullptr, nullptr, mpfr_exp2, -20, 20},
      {"exp10", createExp10Work, nullptr, nullptr, mpfr_exp10, -10, 10},
  };
  std::mt19937 random(133);
  for (const Elementary& f : table) {
    SCOPED_TRACE(f.name);
    std::uniform_real_distribution<double> u(f.lo, f.hi);
    std::vector<double> x = {0.0, -0.0};
    for (int i = 0; i < 30; ++i) x.push_back(u(random));
    if (f.single) {
      // Single and double also over NaNs, infinities, operands outside the
      // domain and operands beyond the single range (read as infinities):
      // the C library's result, NaNs compared by class.
      std::vector<double> withSpecials = x;
      for (double v : {kInf, -kInf, kNaN, -kNaN, 2.0, -2.0, 1e300, -1e300}) withSpecials.push_back(v);
      auto single = [&](const simulation::VarType*, double v) { return static_cast<double>(f.single(static_cast<float>(v))); };
      runUnary(f.factory, "single", 1, 1, withSpecials, single);
      runUnary(f.factory, "single", 4, 4, withSpecials, single);
      runUnary(f.factory, "single", 1, 4, withSpecials, single);
      auto dbl = [&](const simulation::VarType*, double v) { return f.dbl(v); };
      runUnary(f.factory, "double", 4, 4, withSpecials, dbl);
      runUnary(f.factory, "double", 1, 1, withSpecials, dbl);
    }
    auto var = [&](const simulation::VarType* t, double v) {
      return mpfrAt(static_cast<const simulation::VarFloatType*>(t), f.mpfr, v);
    };
    std::vector<double> nonzero(x.begin() + 2, x.end());
    for (const std::string type : {"float16_m10", "float26_m17", "float32_m23", "float64_m52"}) {
      runUnary(f.factory, type, 4, 4, nonzero, var);
      runUnary(f.factory, type, 1, 4, nonzero, var);
    }
  }
}

// asin(x) / pi, acos(x) / pi and atan(x) / pi in variable precision equal
// MPFR's correctly rounded functions over a seeded sweep of each domain: half
// the operands uniform over the domain, half of magnitudes spread over the
// format's exponents (results outside its normal range are not compared),
// and the operands where the quotient of the rounded function by the rounded
// pi lies 2 units in the last place off at 18 bits.
TEST(PrimArith, InversePiFunctionsOfVariablePrecisionAreCorrectlyRounded) {
  TempStacksGuard stacks;
  const struct {
    const char* name;
    Factory factory;
    int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    double lo, hi;
    int largestExponent; // of the spread magnitudes
    std::vector<double> named;
  } table[] = {
      {"asinpi", createASinPiWork, mpfr_asinpi, -1, 1, 0, {0.090096950531005859, 1.0, -1.0}},
      {"acospi", createACosPiWork, mpfr_acospi, -1, 1, 0, {0.71997451782226562, 1.0, -1.0}},
      {"atanpi", createATanPiWork, mpfr_atanpi, -64, 64, 127, {33.41064453125, -41.458984375, 46.16357421875}},
  };
  std::mt19937 random(717);
  for (const auto& f : table) {
    SCOPED_TRACE(f.name);
    for (const std::string type : {"float16_m10", "float26_m17", "float32_m23"}) {
      std::vector<double> x = f.named;
      std::uniform_real_distribution<double> uniform(f.lo, f.hi), fraction(1, 2);
      std::uniform_int_distribution<int> exponent(-126, f.largestExponent - 1), sign(0, 1);
      while (x.size() < 1024) {
        x.push_back(uniform(random));
        x.push_back((sign(random) ? -1 : 1) * std::ldexp(fraction(random), exponent(random)));
      }
      runUnary(f.factory, type, 4, 4, x, [&](const simulation::VarType* t, double v) {
        return mpfrAt(static_cast<const simulation::VarFloatType*>(t), f.mpfr, v);
      });
    }
  }
}

// The single and double cube root, log1p and expm1 come from the simulation
// library's own implementations: on zeros, infinities and NaNs they give the
// C library's results, except on the named operands.
TEST(PrimArith, LibraryImplementationsOnSpecialOperands) {
  TempStacksGuard stacks;
  struct Row {
    std::string name;
    Factory factory;
    float (*single)(float);
    double (*dbl)(double);
    std::vector<double> named;
  };
  // Named: log1p raises the library's numeric error at and below -1 (the C
  // library gives -inf at -1 and NaN below) and gives NaN for +inf (the C
  // library +inf); expm1 raises it for +inf (the C library +inf).
  const std::vector<Row> rows = {
      {"cbrt", createCbrtWork, cbrtf, cbrt, {}},
      {"log1p", createLog1pWork, log1pf, log1p, {-1.0, -kInf, kInf}},
      {"expm1", createExpm1Work, expm1f, expm1, {kInf}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> x;
    for (double v : {0.0, -0.0, kInf, -kInf, kNaN, -kNaN, -1.0})
      if (std::find(row.named.begin(), row.named.end(), v) == row.named.end()) x.push_back(v);
    runUnary(row.factory, "single", 1, 1, x, [&](const simulation::VarType*, double v) {
      return static_cast<double>(row.single(static_cast<float>(v)));
    });
    runUnary(row.factory, "double", 1, 1, x, [&](const simulation::VarType*, double v) { return row.dbl(v); });
  }
}

TEST(PrimArith, FunctionsOfPiXComputeInVariablePrecision) {
  TempStacksGuard stacks;
  // A double sin(pi x) block equals MPFR's sinpi rounded to 53 bits.
  std::mt19937 random(68);
  std::uniform_real_distribution<double> u(-4, 4);
  std::vector<double> x;
  for (int i = 0; i < 40; ++i) x.push_back(u(random));
  x.push_back(0.1);
  runUnary(createSinPiXWork, "double", 4, 4, x, [](const simulation::VarType*, double v) {
    return mpfrAt(&simulation::SysDoubleType::builtIn, mpfr_sinpi, v);
  });
  runUnary(createCosPiXWork, "single", 1, 4, x, [](const simulation::VarType*, double v) {
    return mpfrAt(&simulation::SysSingleType::builtIn, mpfr_cospi, v);
  });
  runUnary(createSinPiXWork, "float26_m17", 4, 4, x, [](const simulation::VarType* t, double v) {
    return mpfrAt(static_cast<const simulation::VarFloatType*>(t), mpfr_sinpi, v);
  });

  // Fixed point: 16 bits with fraction 14 into 18 bits with fraction 16.
  for (const std::string out : {"sfix18_En16", "ufix18_En16"}) {
    SCOPED_TRACE(out);
    ArithBlock b(1, 1, "sfix16_En14:1", out + ":1");
    std::unique_ptr<PWork> w = b.run(createSinPiXWork);
    ASSERT_NE(w, nullptr);
    auto* d = dynamic_cast<CxDUnary<PUnaryFixed<PSinPiX<VarFloatRef>>, FixedRef, FixedRef>*>(
        static_cast<PVectorPrim*>(w.get())->delegate);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->op.m_fIn, 14);
    EXPECT_EQ(d->op.m_fOut, 16);
    EXPECT_EQ(d->op.m_code, -18);
    EXPECT_EQ(mpfr_get_prec(d->op.m_x.value()), 19);
    // Every input against MPFR: sin(pi r 2^-14) in 19 bits, scaled by 2^16,
    // rounded to even, saturated to the signed 18-bit range.
    for (long r = -32768; r < 32768; r += 37) {
      Step step(4, 4);
      mpz_set_si(step.inputs[0].m_value, r);
      w->executeStep(step.param);
      mpfr_t v;
      mpfr_init2(v, 19);
      mpfr_set_si_2exp(v, r, -14, MPFR_RNDN);
      mpfr_sinpi(v, v, MPFR_RNDN);
      mpfr_mul_2si(v, v, 16, MPFR_RNDN);
      mpfr_rint(v, v, MPFR_RNDN);
      long want = mpfr_get_si(v, MPFR_RNDN);
      mpfr_clear(v);
      want = std::clamp(want, -(1L << 17), (1L << 17) - 1);
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << r;
    }
  }
}

// ---------------------------------------------------------------------------
// Rounding, absolute value, negation, two-operand blocks, sine-cosine and
// conjugate

TEST(PrimArith, PartwiseUnaryBlocksActOnEachPart) {
  TempStacksGuard stacks;
  struct Row {
    Factory f;
    double (*oracle)(double);
  };
  const std::vector<std::pair<std::string, Row>> rows = {
      {"floor", {createFloorWork, floor}}, {"ceil", {createCeilWork, ceil}},  {"rint", {createRintWork, rint}},
      {"round", {createRoundWork, round}}, {"abs", {createAbsWork, fabs}},
      {"neg", {createNegWork, [](double v) { return -v; }}},
      {"frac", {createFracWork, [](double v) { double i; return modf(v, &i); }}},
  };
  const double values[][2] = {{-2.5, 3.5}, {1.25, -7.75}, {-0.0, 0.5}, {1e300, -1e-300}};
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name);
    ArithBlock b(1, 1, "double:4:c", "double:4:c");
    std::unique_ptr<PWork> w = b.run(row.f);
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    for (size_t e = 0; e < 4; ++e) {
      putDouble(step.inputs[2 * e], values[e][0]);
      putDouble(step.inputs[2 * e + 1], values[e][1]);
    }
    w->executeStep(step.param);
    // The library's rint and round give +0 for a negative value rounding to
    // zero: compared by value (a named exception to the C library's sign).
    const bool zeroByValue = name == "rint" || name == "round";
    for (size_t e = 0; e < 4; ++e)
      for (size_t p = 0; p < 2; ++p) {
        const double got = doubleAt(step.outputs[2 * e + p]), want = row.oracle(values[e][p]);
        EXPECT_TRUE(zeroByValue ? got == want : sameDouble(got, want)) << e << " " << p;
      }
  }
  // Fixed-point negation and absolute value of complex ports are exact,
  // the most negative value included (the output is wider).
  for (Factory f : {createNegWork, createAbsWork}) {
    ArithBlock b(1, 1, "sfix8:2:c", "sfix9:2:c");
    std::unique_ptr<PWork> w = b.run(f);
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    const long in[] = {-128, 5, 127, -1};
    for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
    w->executeStep(step.param);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(mpz_get_si(step.outputs[i].m_value), f == createNegWork ? -in[i] : std::labs(in[i])) << i;
  }
}

TEST(PrimArith, TwoOperandBlocksKeepTheOperandOrder) {
  TempStacksGuard stacks;
  struct Row {
    std::string name;
    Factory f;
    double (*d)(double, double);
    float (*s)(float, float);
  };
  const std::vector<Row> rows = {
      {"sub", createSubWork, [](double a, double b) { return a - b; }, [](float a, float b) { return a - b; }},
      {"pow", createPowWork, pow, powf},
      {"atan2", createATan2Work, atan2, atan2f},
      {"mod", createModWork, fmod, fmodf},
      {"max", createMaxWork, [](double a, double b) { return b > a ? b : a; }, [](float a, float b) { return b > a ? b : a; }},
      {"min", createMinWork, [](double a, double b) { return b < a ? b : a; }, [](float a, float b) { return b < a ? b : a; }},
      {"dim", createDimWork, fdim, fdimf},
  };
  std::mt19937 random(107);
  std::uniform_real_distribution<double> u(0.1, 20);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string type : {"single", "double"}) {
      ArithBlock b(2, 1, type + ":4;" + type + ":1", type + ":4");
      std::unique_ptr<PWork> w = b.run(row.f);
      ASSERT_NE(w, nullptr);
      const simulation::VarType* t = b.outTypes[0];
      for (int trial = 0; trial < 10; ++trial) {
        Step step(8, 8);
        double a[4];
        for (size_t e = 0; e < 4; ++e) {
          a[e] = (trial % 2 ? -1 : 1) * u(random);
          putFloat(step.inputs[e], t, a[e]);
        }
        const double bv = u(random) / 4;
        putFloat(step.inputs[4], t, bv);
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          const double x = getFloat(step.inputs[e], t), y = getFloat(step.inputs[4], t);
          const double want = t == kSingle ? row.s(static_cast<float>(x), static_cast<float>(y)) : row.d(x, y);
          if (row.name == "pow" && x < 0) continue; // NaN on both sides
          EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], t), want)) << x << ", " << y;
        }
      }
    }
  }
  // Custom precisions against MPFR at the port's precision, a scalar input 1
  // serving every element.
  const std::vector<std::pair<Factory, int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>> variable = {
      {createSubWork, mpfr_sub}, {createHypotWork, mpfr_hypot}, {createATan2Work, mpfr_atan2},
      {createPowWork, mpfr_pow}, {createDimWork, mpfr_dim}};
  for (const auto& [factory, oracle] : variable)
    for (const std::string type : {"float16_m10", "float26_m17", "float32_m23", "float64_m52"}) {
      SCOPED_TRACE(type);
      ArithBlock b(2, 1, type + ":4;" + type + ":1", type + ":4");
      const simulation::VarFloatType* t = b.outTypes[0];
      std::unique_ptr<PWork> w = b.run(factory);
      ASSERT_NE(w, nullptr);
      for (int trial = 0; trial < 10; ++trial) {
        Step step(8, 8);
        typeValues(step, t);
        for (size_t e = 0; e < 5; ++e) putFloat(step.inputs[e], t, u(random) / (e == 4 ? 8 : 1));
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          const double x = getFloat(step.inputs[e], t), y = getFloat(step.inputs[4], t);
          const double want = mpfrAt2(t, oracle, x, y);
          if (std::fabs(want) > 60000 && t->getWE() == 5) continue; // beyond the 16-bit format
          EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], t), want)) << x << ", " << y;
        }
      }
    }
  // Complex maximum and subtraction part by part; a real input's imaginary
  // part is zero.
  ArithBlock b(2, 1, "double:1:c;double:1", "double:1:c");
  std::unique_ptr<PWork> w = b.run(createMaxWork);
  Step step(8, 8);
  putDouble(step.inputs[0], 1);
  putDouble(step.inputs[1], -5);
  putDouble(step.inputs[2], 3);
  w->executeStep(step.param);
  EXPECT_EQ(doubleAt(step.outputs[0]), 3.0);
  EXPECT_EQ(doubleAt(step.outputs[1]), 0.0);
  ArithBlock bs(2, 1, "sfix16:1:c;sfix16:1:c", "sfix17:1:c");
  std::unique_ptr<PWork> sub = bs.run(createSubWork);
  const long in[] = {10, -3, 4, 7};
  for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, in[i]);
  sub->executeStep(step.param);
  EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 6);
  EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), -10);
}

TEST(PrimArith, SineCosineAndConjugate) {
  TempStacksGuard stacks;
  std::mt19937 random(82);
  std::uniform_real_distribution<double> u(-10, 10);
  for (const std::string type : {"single", "double", "float26_m17"}) {
    SCOPED_TRACE(type);
    ArithBlock b(1, 2, type + ":4", type + ":4;" + type + ":4");
    const simulation::VarType* t = b.outTypes[0];
    std::unique_ptr<PWork> w = b.run(createSinCosWork);
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    typeValues(step, t);
    for (size_t e = 0; e < 4; ++e) putFloat(step.inputs[e], t, u(random));
    w->executeStep(step.param);
    for (size_t e = 0; e < 4; ++e) {
      const double x = getFloat(step.inputs[e], t);
      double s, c;
      if (t == kSingle) {
        s = sinf(static_cast<float>(x));
        c = cosf(static_cast<float>(x));
      } else if (t == kDouble) {
        s = sin(x);
        c = cos(x);
      } else {
        s = mpfrAt(b.outTypes[0], mpfr_sin, x);
        c = mpfrAt(b.outTypes[0], mpfr_cos, x);
      }
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], t), s)) << x;
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[4 + e], t), c)) << x;
    }
  }
  // The conjugate flips the sign bit of the imaginary part; a real value is
  // copied.
  ArithBlock c(1, 1, "double:2:c", "double:2:c");
  std::unique_ptr<PWork> w = c.run(createConjugateWork);
  Step step(8, 8);
  const double in[] = {1.5, -0.0, -2.0, 3.0};
  for (size_t i = 0; i < 4; ++i) putDouble(step.inputs[i], in[i]);
  w->executeStep(step.param);
  EXPECT_TRUE(sameDouble(doubleAt(step.outputs[0]), 1.5));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(doubleAt(step.outputs[1])), std::bit_cast<std::uint64_t>(0.0));
  EXPECT_TRUE(sameDouble(doubleAt(step.outputs[3]), -3.0));
  ArithBlock r(1, 1, "single:1", "single:1");
  std::unique_ptr<PWork> copy = r.run(createConjugateWork);
  putFloat(step.inputs[0], kSingle, -0.75);
  copy->executeStep(step.param);
  EXPECT_EQ(getFloat(step.outputs[0], kSingle), -0.75);
}

// ---------------------------------------------------------------------------
// Multiplier and divider

TEST(PrimArith, MultiplierAlignAndReinterpretModes) {
  TempStacksGuard stacks;
  std::mt19937 random(4);
  std::uniform_int_distribution<long> u(-32768, 32767);
  for (bool reinterpret : {false, true}) {
    SCOPED_TRACE(reinterpret ? "reinterpret" : "align");
    ArithBlock b(2, 1, "sfix16_En4:4;sfix16_En6:1", "sfix32_En8:4");
    std::unique_ptr<ControlFixture> control;
    if (reinterpret) {
      control = std::make_unique<ControlFixture>(b.S, false);
      control->control->setReinterpretCastMult(true);
    }
    std::unique_ptr<PWork> w = b.run(createMultWork);
    ASSERT_NE(w, nullptr);
    auto* v = static_cast<PVectorPrim*>(w.get());
    if (reinterpret) {
      EXPECT_NE((dynamic_cast<CxDReduce2Op<simulation::PMultOp<FixedRef>, FixedRef>*>(v->delegate)), nullptr);
    } else {
      auto* d = dynamic_cast<CxDReduce2Op<PMultWithShift<FixedRef>, FixedRef>*>(v->delegate);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->op.m_shift, -2);
    }
    for (int trial = 0; trial < 50; ++trial) {
      Step step(8, 8);
      long a[4], c = u(random);
      for (size_t e = 0; e < 4; ++e) mpz_set_si(step.inputs[e].m_value, a[e] = u(random));
      mpz_set_si(step.inputs[4].m_value, c);
      w->executeStep(step.param);
      for (size_t e = 0; e < 4; ++e) {
        mpz_class p = mpz_class(a[e]) * c;
        if (!reinterpret) mpz_fdiv_q_2exp(p.get_mpz_t(), p.get_mpz_t(), 2);
        EXPECT_EQ(valueOf(step.outputs[e]), p) << a[e] << " * " << c;
      }
    }
  }
  // Complex by real scales both parts; complex by complex is the product.
  {
    ArithBlock b(2, 1, "double:1:c;double:1", "double:1:c");
    std::unique_ptr<PWork> w = b.run(createMultWork);
    Step step(8, 8);
    putDouble(step.inputs[0], 1.5);
    putDouble(step.inputs[1], -2.25);
    putDouble(step.inputs[2], 3.0);
    w->executeStep(step.param);
    EXPECT_EQ(doubleAt(step.outputs[0]), 4.5);
    EXPECT_EQ(doubleAt(step.outputs[1]), -6.75);
    ArithBlock f(2, 1, "sfix8:1;sfix8:1:c", "sfix16:1:c");
    std::unique_ptr<PWork> fw = f.run(createMultWork);
    mpz_set_si(step.inputs[0].m_value, -7);
    mpz_set_si(step.inputs[1].m_value, 5);
    mpz_set_si(step.inputs[2].m_value, 9);
    fw->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), -35);
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), -63);
    ArithBlock cc(2, 1, "single:1:c;single:1:c", "single:1:c");
    std::unique_ptr<PWork> cw = cc.run(createMultWork);
    const float in[] = {1.1f, 2.3f, -3.7f, 0.9f};
    for (size_t i = 0; i < 4; ++i) putFloat(step.inputs[i], kSingle, in[i]);
    cw->executeStep(step.param);
    EXPECT_EQ(getFloat(step.outputs[0], kSingle), static_cast<double>(in[0] * in[2] - in[1] * in[3]));
    EXPECT_EQ(getFloat(step.outputs[1], kSingle), static_cast<double>(in[0] * in[3] + in[1] * in[2]));
  }
  // A single and a double input into a single output: the exact product
  // (24 by 53 bits fits in MPFR's 77) rounded once to 24 bits.
  {
    ArithBlock b(2, 1, "single:1;double:1", "single:1");
    std::unique_ptr<PWork> w = b.run(createMultWork);
    std::uniform_real_distribution<double> d(-100, 100);
    for (int trial = 0; trial < 200; ++trial) {
      Step step(8, 8);
      const float x = static_cast<float>(d(random));
      const double y = d(random) / 3;
      putFloat(step.inputs[0], kSingle, x);
      putDouble(step.inputs[1], y);
      w->executeStep(step.param);
      mpfr_t p;
      mpfr_init2(p, 24);
      mpfr_set_d(p, x, MPFR_RNDN);
      mpfr_mul_d(p, p, y, MPFR_RNDN);
      EXPECT_EQ(getFloat(step.outputs[0], kSingle), mpfr_get_d(p, MPFR_RNDN)) << x << " * " << y;
      mpfr_clear(p);
    }
  }
}

TEST(PrimArith, DividerParametersAndQuotients) {
  TempStacksGuard stacks;
  {
    ArithBlock b(2, 1, "ufix16:1;sfix16:1", "sfix16:1");
    std::unique_ptr<PWork> w = b.run(createDivideWork);
    auto* d = dynamic_cast<CxDReduce2Op<PDivWithShift<FixedRef>, FixedRef>*>(static_cast<PVectorPrim*>(w.get())->delegate);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->op.m_numeratorSign, -1);
    EXPECT_EQ(d->op.m_denominatorSign, 15);
    ArithBlock s(2, 1, "sfix16:1;ufix8:1", "ufix12:1");
    std::unique_ptr<PWork> sw = s.run(createDivideWork);
    auto* sd = dynamic_cast<CxDReduce2Op<PDivWithShift<FixedRef>, FixedRef>*>(static_cast<PVectorPrim*>(sw.get())->delegate);
    EXPECT_EQ(sd->op.m_numeratorSign, 15);
    EXPECT_EQ(sd->op.m_denominatorSign, -1);
    EXPECT_EQ(sd->op.m_k, 12 - 0 - 16);
    EXPECT_EQ(sd->op.m_resultSign, 12);
    EXPECT_EQ(sd->op.m_width, 12);
  }
  // Every pair of 5-bit operands into 8-bit outputs against GMP: a 2^k / b
  // rounded to nearest with ties toward +inf, k = w_out - s_out - w_num.
  for (const std::string num : {"sfix5", "ufix5"})
    for (const std::string den : {"sfix5", "ufix5"})
      for (const std::string out : {"sfix8", "ufix8"}) {
        SCOPED_TRACE(num + " / " + den + " -> " + out);
        ArithBlock b(2, 1, num + ":1;" + den + ":1", out + ":1");
        std::unique_ptr<PWork> w = b.run(createDivideWork);
        ASSERT_NE(w, nullptr);
        const bool sn = num[0] == 's', sd = den[0] == 's', so = out[0] == 's';
        const int k = 8 - (so ? 1 : 0) - 5;
        for (long a = sn ? -16 : 0; a < (sn ? 16 : 32); ++a)
          for (long c = sd ? -16 : 0; c < (sd ? 16 : 32); ++c) {
            Step step(4, 4);
            mpz_set_si(step.inputs[0].m_value, a);
            mpz_set_si(step.inputs[1].m_value, c);
            w->executeStep(step.param);
            mpz_class want;
            if (c == 0) {
              want = !sn ? mpz_class(255) : (a >= 0 ? mpz_class(127) : mpz_class(128));
            } else {
              mpz_class t = mpz_class(2 * a) * (1 << k) + c;
              mpz_fdiv_q(want.get_mpz_t(), t.get_mpz_t(), mpz_class(2 * c).get_mpz_t());
              const bool negA = sn && a < 0, negC = sd && c < 0;
              if (so && mpz_tstbit(want.get_mpz_t(), 7) && negA == negC) want = 127;
            }
            mpz_class got = valueOf(step.outputs[0]);
            mpz_fdiv_r_2exp(want.get_mpz_t(), want.get_mpz_t(), 8);
            mpz_fdiv_r_2exp(got.get_mpz_t(), got.get_mpz_t(), 8);
            EXPECT_EQ(got, want) << a << " / " << c;
          }
      }
  // Float quotients equal the machine's.
  for (const std::string type : {"single", "double"}) {
    ArithBlock b(2, 1, type + ":1;" + type + ":1", type + ":1");
    const simulation::VarType* t = b.outTypes[0];
    std::unique_ptr<PWork> w = b.run(createDivideWork);
    std::mt19937 random(63);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int trial = 0; trial < 100; ++trial) {
      Step step(4, 4);
      putFloat(step.inputs[0], t, u(random));
      putFloat(step.inputs[1], t, u(random));
      w->executeStep(step.param);
      const double x = getFloat(step.inputs[0], t), y = getFloat(step.inputs[1], t);
      const double want = t == kSingle ? static_cast<double>(static_cast<float>(x) / static_cast<float>(y)) : x / y;
      EXPECT_EQ(getFloat(step.outputs[0], t), want);
    }
  }
}

TEST(PrimArith, MixedFixedAndFloatPortsRaiseAKeyedError) {
  TempStacksGuard stacks;
  for (Factory f : {createMultWork, createDotProductWork}) {
    ArithBlock b(2, 1, "sfix16:1;double:1", "double:1");
    expectKeyedError([&] { delete f(b.S, *b.ports); }, "PRIM_MIXED_FIXED_FLOAT_PORTS", {{"block", "top/b"}});
  }
}

// ---------------------------------------------------------------------------
// Sum and dot product

namespace {
template <class T> T treeSum(const std::vector<T>& x, size_t a, size_t m) {
  if (m == 1) return x[a];
  size_t k = 1;
  while (k * 2 < m) k *= 2;
  return treeSum(x, a, k) + treeSum(x, a + k, m - k);
}
} // namespace

TEST(PrimArith, SumAddsInTreeOrder) {
  TempStacksGuard stacks;
  {
    ArithBlock b(3, 1, "single:1;single:1;single:1", "single:1");
    std::unique_ptr<PWork> w = b.run(createSumWork);
    Step step(4, 4);
    putFloat(step.inputs[0], kSingle, 1e8);
    putFloat(step.inputs[1], kSingle, -1e8);
    putFloat(step.inputs[2], kSingle, 1);
    w->executeStep(step.param);
    EXPECT_EQ(getFloat(step.outputs[0], kSingle), 1.0);
  }
  std::mt19937 random(1);
  for (size_t n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::vector<float> xs(n);
    std::vector<double> xd(n);
    for (size_t i = 0; i < n; ++i) {
      xd[i] = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), static_cast<int>(random() % 40) - 20);
      xs[i] = static_cast<float>(xd[i]);
    }
    ArithBlock bs(1, 1, "single:" + std::to_string(n), "single:1");
    ArithBlock bd(1, 1, "double:" + std::to_string(n), "double:1");
    std::unique_ptr<PWork> ws = bs.run(createSumWork), wd = bd.run(createSumWork);
    Step step(64, 4);
    for (size_t i = 0; i < n; ++i) putFloat(step.inputs[i], kSingle, xs[i]);
    ws->executeStep(step.param);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(getFloat(step.outputs[0], kSingle))),
              std::bit_cast<std::uint32_t>(treeSum(xs, 0, n)));
    for (size_t i = 0; i < n; ++i) putDouble(step.inputs[i], xd[i]);
    wd->executeStep(step.param);
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[0]), treeSum(xd, 0, n)));
    // A custom precision: every addition rounded to its 18 bits by MPFR.
    ArithBlock bv(1, 1, "float26_m17:" + std::to_string(n), "float26_m17:1");
    const simulation::VarFloatType* t = bv.outTypes[0];
    std::unique_ptr<PWork> wv = bv.run(createSumWork);
    Step sv(64, 4);
    typeValues(sv, t);
    std::vector<double> xv(n);
    for (size_t i = 0; i < n; ++i) {
      putFloat(sv.inputs[i], t, xd[i]);
      xv[i] = getFloat(sv.inputs[i], t);
    }
    wv->executeStep(sv.param);
    std::function<double(size_t, size_t)> mpfrTree = [&](size_t a, size_t m) -> double {
      if (m == 1) return xv[a];
      size_t k = 1;
      while (k * 2 < m) k *= 2;
      mpfr_t r;
      mpfr_init2(r, t->getWF() + 1);
      mpfr_set_d(r, mpfrTree(a, k), MPFR_RNDN);
      mpfr_add_d(r, r, mpfrTree(a + k, m - k), MPFR_RNDN);
      const double v = mpfr_get_d(r, MPFR_RNDN);
      mpfr_clear(r);
      return v;
    };
    EXPECT_TRUE(sameDouble(getFloat(sv.outputs[0], t), mpfrTree(0, n)));
  }
  // Complex: real parts in one pass, imaginary parts in another; a scalar
  // among several inputs is added into every element.
  {
    ArithBlock b(3, 1, "double:2:c;double:1;double:2:c", "double:2:c");
    std::unique_ptr<PWork> w = b.run(createSumWork);
    Step step(16, 8);
    const double in[] = {1, 2, 3, 4, 10, 100, 200, 300, 400};
    for (size_t i = 0; i < 9; ++i) putDouble(step.inputs[i], in[i]);
    w->executeStep(step.param);
    EXPECT_EQ(doubleAt(step.outputs[0]), 111.0);
    EXPECT_EQ(doubleAt(step.outputs[1]), 202.0);
    EXPECT_EQ(doubleAt(step.outputs[2]), 313.0);
    EXPECT_EQ(doubleAt(step.outputs[3]), 404.0);
  }
  // Fixed point: the exact sum, the inputs aligned to the largest fraction.
  {
    ArithBlock b(2, 1, "sfix16_En2:1;sfix16_En5:1", "sfix24_En5:1");
    std::unique_ptr<PWork> w = b.run(createSumWork);
    w->alignInputFractions(*b.ports);
    EXPECT_EQ(w->inputs[0]->alignShift, 3);
    EXPECT_EQ(w->inputs[1]->alignShift, 0);
    ArithBlock v(1, 1, "sfix16:20", "sfix24:1");
    std::unique_ptr<PWork> vw = v.run(createSumWork);
    Step step(32, 4);
    mpz_class want = 0;
    for (size_t i = 0; i < 20; ++i) {
      const long x = std::uniform_int_distribution<long>(-32768, 32767)(random);
      mpz_set_si(step.inputs[i].m_value, x);
      want += x;
    }
    vw->executeStep(step.param);
    EXPECT_EQ(valueOf(step.outputs[0]), want);
  }
}

TEST(PrimArith, DotProductSumsRoundedProductsInTreeOrder) {
  TempStacksGuard stacks;
  // A scalar input 0 with a width-4 input 1.
  {
    ArithBlock b(2, 1, "single:1;single:4", "single:1");
    std::unique_ptr<PWork> w = b.run(createDotProductWork);
    ASSERT_NE(w, nullptr);
    Step step(8, 4);
    const float x = 1.1f, y[] = {0.3f, -7.9f, 1e7f, 2.5f};
    putFloat(step.inputs[0], kSingle, x);
    for (size_t i = 0; i < 4; ++i) putFloat(step.inputs[1 + i], kSingle, y[i]);
    w->executeStep(step.param);
    const float p[] = {x * y[0], x * y[1], x * y[2], x * y[3]};
    EXPECT_EQ(static_cast<float>(getFloat(step.outputs[0], kSingle)), (p[0] + p[1]) + (p[2] + p[3]));
  }
  // (1 + 2i, 3 - i) . (2 - i, 1 + i) = 8 + 5i, no conjugation.
  for (const std::string type : {"double", "sfix16"}) {
    ArithBlock b(2, 1, type + ":2:c;" + type + ":2:c", (type == "double" ? type : "sfix34") + ":1:c");
    std::unique_ptr<PWork> w = b.run(createDotProductWork);
    Step step(8, 4);
    const double in[] = {1, 2, 3, -1, 2, -1, 1, 1};
    for (size_t i = 0; i < 8; ++i) {
      if (type == "double")
        putDouble(step.inputs[i], in[i]);
      else
        mpz_set_si(step.inputs[i].m_value, static_cast<long>(in[i]));
    }
    w->executeStep(step.param);
    if (type == "double") {
      EXPECT_EQ(doubleAt(step.outputs[0]), 8.0);
      EXPECT_EQ(doubleAt(step.outputs[1]), 5.0);
    } else {
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 8);
      EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), 5);
    }
  }
  // A single output over double inputs: the variable network, each product
  // rounded to 24 bits, then summed at 24 bits.
  {
    ArithBlock b(2, 1, "double:3;double:3", "single:1");
    std::unique_ptr<PWork> w = b.run(createDotProductWork);
    auto* v = dynamic_cast<PVectorReduce2InputReduce*>(w.get());
    ASSERT_NE(v, nullptr);
    EXPECT_NE((dynamic_cast<CxDReduce2Op<simulation::PMultOp<VarFloatRef>, VarFloatRef>*>(v->firstStage[0])), nullptr);
    Step step(8, 4);
    const double a[] = {0.1, 1e10, -3.3}, c[] = {0.7, 1e-3, 9.1};
    for (size_t i = 0; i < 3; ++i) {
      putDouble(step.inputs[i], a[i]);
      putDouble(step.inputs[3 + i], c[i]);
    }
    w->executeStep(step.param);
    mpfr_t p[3], s;
    for (auto& q : p) mpfr_init2(q, 24);
    mpfr_init2(s, 24);
    for (size_t i = 0; i < 3; ++i) {
      mpfr_set_d(p[i], a[i], MPFR_RNDN);
      mpfr_set_prec(p[i], 128);
      mpfr_set_d(p[i], a[i], MPFR_RNDN);
      mpfr_mul_d(p[i], p[i], c[i], MPFR_RNDN);
      mpfr_prec_round(p[i], 24, MPFR_RNDN);
    }
    mpfr_add(s, p[0], p[1], MPFR_RNDN);
    mpfr_add(s, s, p[2], MPFR_RNDN);
    EXPECT_EQ(getFloat(step.outputs[0], kSingle), mpfr_get_d(s, MPFR_RNDN));
    for (auto& q : p) mpfr_clear(q);
    mpfr_clear(s);
  }
  // Fixed point: the raw sum of the raw products, inputs unshifted.
  {
    ArithBlock b(2, 1, "sfix16_En3:5;sfix16_En5:5", "sfix40_En8:1");
    std::unique_ptr<PWork> w = b.run(createDotProductWork);
    Step step(16, 4);
    std::mt19937 random(6);
    mpz_class want = 0;
    for (size_t i = 0; i < 5; ++i) {
      const long x = std::uniform_int_distribution<long>(-32768, 32767)(random);
      const long y = std::uniform_int_distribution<long>(-32768, 32767)(random);
      mpz_set_si(step.inputs[i].m_value, x);
      mpz_set_si(step.inputs[5 + i].m_value, y);
      want += mpz_class(x) * y;
    }
    w->executeStep(step.param);
    EXPECT_EQ(valueOf(step.outputs[0]), want);
  }
  // Seeded real and complex double vectors: products rounded to double, then
  // the treeSum sum.
  std::mt19937 random(112);
  std::uniform_real_distribution<double> u(-10, 10);
  for (size_t n : {1u, 3u, 7u, 16u}) {
    SCOPED_TRACE(n);
    ArithBlock b(2, 1, "double:" + std::to_string(n) + ":c;double:" + std::to_string(n) + ":c", "double:1:c");
    std::unique_ptr<PWork> w = b.run(createDotProductWork);
    Step step(64, 4);
    std::vector<double> ar(n), ai(n), br(n), bi(n);
    for (size_t i = 0; i < n; ++i) {
      putDouble(step.inputs[2 * i], ar[i] = u(random));
      putDouble(step.inputs[2 * i + 1], ai[i] = u(random));
      putDouble(step.inputs[2 * n + 2 * i], br[i] = u(random));
      putDouble(step.inputs[2 * n + 2 * i + 1], bi[i] = u(random));
    }
    w->executeStep(step.param);
    std::vector<double> rr(n), ii(n), ri(n), ir(n);
    for (size_t i = 0; i < n; ++i) {
      rr[i] = ar[i] * br[i];
      ii[i] = ai[i] * bi[i];
      ri[i] = ar[i] * bi[i];
      ir[i] = ai[i] * br[i];
    }
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[0]), treeSum(rr, 0, n) - treeSum(ii, 0, n)));
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[1]), treeSum(ri, 0, n) + treeSum(ir, 0, n)));
  }
}

// ---------------------------------------------------------------------------
// Agreement with the function cores of the hardware

namespace {

// Equal bits; within one unit in the last place (MPFR's value within one
// unit of both); equal where the quotient rounded to the precision truncates
// like the exact one (fmod's exact remainder against the core's steps).
// Formula: the single and double forms composed of library calls, only
// bounded by the largest distance measured (in units in the last place).
enum class Relation { Equal, OneUlp, EqualWhereQuotientTruncates, Formula };

// trunc(x / y) exact and with the quotient rounded to p bits agree, and that
// quotient times y is exact at p bits: there the core's remainder is exact.
bool quotientTruncatesAlike(double x, double y, int p) {
  mpfr_t a, q, r;
  mpfr_init2(a, 64);
  mpfr_init2(q, 2200);
  mpfr_init2(r, p);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_div_d(q, a, y, MPFR_RNDN);
  mpfr_div_d(r, a, y, MPFR_RNDN);
  mpfr_trunc(q, q);
  mpfr_trunc(r, r);
  // The product of the truncated quotient and y must be exact at p bits too.
  const bool same = mpfr_equal_p(q, r) != 0 && mpfr_mul_d(q, r, y, MPFR_RNDN) == 0 && mpfr_prec_round(q, p, MPFR_RNDN) == 0;
  mpfr_clears(a, q, r, static_cast<mpfr_ptr>(nullptr));
  return same;
}

struct CoreRow {
  std::string name;
  Factory factory;
  int arity;
  std::function<DecomposeMathFunc*(int wE, int wF)> core;
  Relation relation;
  double lo, hi;
  // MPFR's correctly rounded value, for the one-ulp rows.
  int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
  int (*mpfr2)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
  std::vector<std::string> types = {"single", "double", "float26_m17"};
  // Formula rows: the largest distance to the core measured over the inputs.
  double maxUlps = 0;
  // A core that is a unit of the generation layer, owned by the model it is
  // placed in (used where core is empty).
  std::function<CFuncUnitFunctionInterface*(CModel* model, int wE, int wF)> unit = {};
  // Operands taken, in this order, in place of the first random ones (the
  // random ones are still drawn, so that the later rows keep theirs).
  std::vector<double> named = {};
};

} // namespace

// The simulated block and the core's bit-accurate model over seeded normal
// operands, for single, double and "float26_m17".
TEST(PrimArith, WorkObjectsAgreeWithTheFunctionCores) {
  TempStacksGuard stacks;
  std::vector<CoreRow> rows = {
      {"floor", createFloorWork, 1, [](int e, int f) { return new DMFloatFloor(e, f); }, Relation::Equal, -1e4, 1e4},
      {"ceil", createCeilWork, 1, [](int e, int f) { return new DMFloatCeil(e, f); }, Relation::Equal, -1e4, 1e4},
      {"rint", createRintWork, 1, [](int e, int f) { return new DMFloatRint(e, f); }, Relation::Equal, -1e4, 1e4},
      {"round", createRoundWork, 1, [](int e, int f) { return new DMFloatRound(e, f); }, Relation::Equal, -1e4, 1e4},
      {"frac", createFracWork, 1, [](int e, int f) { return new DMFloatFrac(e, f); }, Relation::Equal, -1e4, 1e4},
      {"abs", createAbsWork, 1, [](int, int) { return new DMFloatAbs(); }, Relation::Equal, -1e4, 1e4},
      {"dim", createDimWork, 2, [](int e, int f) { return new DMFloatDim(e, f); }, Relation::Equal, -100, 100},
      {"div", createDivideWork, 2, [](int e, int f) { return new DMFloatDiv(e, f, true); }, Relation::Equal, -100, 100},
      {"sin", createSinWork, 1, [](int e, int f) { return new DMFloatSinX(e, f); }, Relation::OneUlp, -10, 10, mpfr_sin},
      {"cos", createCosWork, 1, [](int e, int f) { return new DMFloatCosX(e, f); }, Relation::OneUlp, -10, 10, mpfr_cos},
      {"atan", createATanWork, 1, [](int e, int f) { return new DMFloatArcTanX(e, f); }, Relation::OneUlp, -50, 50,
       mpfr_atan},
      {"exp", createExpWork, 1, [](int e, int f) { return new DMFloatExpE(e, f); }, Relation::OneUlp, -20, 20, mpfr_exp},
      {"log", createLogWork, 1, [](int e, int f) { return new DMFloatLoge(e, f); }, Relation::OneUlp, 1e-3, 1e3,
       mpfr_log},
      {"log10", createLog10Work, 1, [](int e, int f) { return new DMFloatLog10(e, f); }, Relation::OneUlp, 1e-3, 1e3,
       mpfr_log10},
      {"tan", createTanWork, 1, [](int e, int f) { return new DMFloatTanX(e, f); }, Relation::OneUlp, -1.5, 1.5, mpfr_tan},
      {"asin", createASinWork, 1, [](int e, int f) { return new DMFloatArcSinX(e, f); }, Relation::OneUlp, -1, 1,
       mpfr_asin},
      {"acos", createACosWork, 1, [](int e, int f) { return new DMFloatArcCosX(e, f); }, Relation::OneUlp, -1, 1,
       mpfr_acos},
      // Named rows: the double cube root of the simulation library lies up to
      // 2 units in the last place from the core (and from MPFR) over these
      // inputs, so double is left out of the one-unit relation.
      {"cbrt", createCbrtWork, 1, [](int e, int f) { return new DMFloatCbrt(e, f); }, Relation::OneUlp, -1e3, 1e3,
       mpfr_cbrt, nullptr, {"single", "float26_m17"}},
      {"log1p", createLog1pWork, 1, [](int e, int f) { return new DMFloatLoge1px(e, f); }, Relation::OneUlp, -0.9, 100,
       mpfr_log1p},
      {"expm1", createExpm1Work, 1, [](int e, int f) { return new DMFloatExpEM1(e, f); }, Relation::OneUlp, -20, 20,
       mpfr_expm1},
      {"sinpi", createSinPiXWork, 1, [](int e, int f) { return new DMFloatSinPiX(e, f); }, Relation::OneUlp, -4, 4,
       mpfr_sinpi},
      {"cospi", createCosPiXWork, 1, [](int e, int f) { return new DMFloatCosPiX(e, f); }, Relation::OneUlp, -4, 4,
       mpfr_cospi},
      {"max", createMaxWork, 2, [](int e, int f) { return new DMFloatMinMax(e, f, true); }, Relation::Equal, -100, 100},
      {"min", createMinWork, 2, [](int e, int f) { return new DMFloatMinMax(e, f, false); }, Relation::Equal, -100, 100},
      {"magmax", createMagMaxWork, 2, [](int e, int f) { return new DMFloatMagMax(e, f); }, Relation::Equal, -100, 100},
      {"magmin", createMagMinWork, 2, [](int e, int f) { return new DMFloatMagMin(e, f); }, Relation::Equal, -100, 100},
      {"mod", createModWork, 2, [](int e, int f) { return new DMFloatMod(e, f); }, Relation::Equal, -100, 100, nullptr,
       nullptr, {"float26_m17"}},
      // Named rows: single and double give fmod's exact remainder.
      {"mod exact", createModWork, 2, [](int e, int f) { return new DMFloatMod(e, f); },
       Relation::EqualWhereQuotientTruncates, -100, 100, nullptr, nullptr, {"single", "double"}},
      {"hypot", createHypotWork, 2, [](int e, int f) { return new DMFloatHypot(e, f); }, Relation::OneUlp, -100, 100,
       nullptr, mpfr_hypot},
      {"atan2", createATan2Work, 2, [](int e, int f) { return new DMFloatArcTan2(e, f); }, Relation::OneUlp, -100, 100,
       nullptr, mpfr_atan2},
      {"pow", createPowWork, 2, [](int e, int f) { return new DMFloatPow(e, f); }, Relation::OneUlp, 0.5, 4, nullptr,
       mpfr_pow},
      {"powr", createPowrWork, 2, [](int e, int f) { return new DMFloatPowr(e, f); }, Relation::OneUlp, 0.5, 4, nullptr,
       mpfr_pow},
  };
  // The composed forms: variable precision within one unit of the core and
  // of MPFR; single and double only the formula, bounded by the largest
  // distance to the core measured over these inputs (units in the last
  // place, single / double): cot 1 / 1, log2 1 / 1, exp2 7 / 10, exp10
  // 20 / 28, asinpi, acospi and atanpi 1 / 1.
  const std::vector<std::tuple<std::string, Factory, std::function<DecomposeMathFunc*(int, int)>,
                               int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double, double, double>>
      composed = {
          {"cot", createCotWork, [](int e, int f) { return new DMFloatCotX(e, f); }, mpfr_cot, 0.1, 3, 1},
          {"log2", createLog2Work, [](int e, int f) { return new DMFloatLog2(e, f); }, mpfr_log2, 1e-3, 1e3, 1},
          {"exp2", createExp2Work, [](int e, int f) { return new DMFloatExp2(e, f); }, mpfr_exp2, -20, 20, 10},
          {"exp10", createExp10Work, [](int e, int f) { return new DMFloatExp10(e, f); }, mpfr_exp10, -10, 10, 28},
          {"asinpi", createASinPiWork, [](int e, int f) { return new DMFloatArcSinPi(e, f); }, mpfr_asinpi, -1, 1, 1},
          {"acospi", createACosPiWork, [](int e, int f) { return new DMFloatArcCosPi(e, f); }, mpfr_acospi, -1, 1, 1},
          {"atanpi", createATanPiWork, [](int e, int f) { return new DMFloatArcTanPi(e, f); }, mpfr_atanpi, -50, 50, 1},
      };
  // Operands where the quotient of the rounded function and the rounded pi
  // lies 2 units in the last place from the exact value at 18 bits.
  const std::map<std::string, std::vector<double>> quotientOff = {
      {"asinpi", {0.090096950531005859}},
      {"acospi", {0.71997451782226562}},
      {"atanpi", {33.41064453125, -41.458984375, 46.16357421875}},
  };
  for (const auto& [name, factory, make, oracle, lo, hi, bound] : composed) {
    rows.push_back({name, factory, 1, make, Relation::OneUlp, lo, hi, oracle, nullptr, {"float26_m17"}});
    if (const auto named = quotientOff.find(name); named != quotientOff.end()) rows.back().named = named->second;
    rows.push_back({name + " formula", factory, 1, make, Relation::Formula, lo, hi, nullptr, nullptr,
                    {"single", "double"}, bound});
  }
  // tan and cot of pi x compute every kind in variable precision (no MPFR
  // function for cot(pi x): the core alone).
  rows.push_back({"tanpi", createTanPiXWork, 1, [](int e, int f) { return new DMFloatTanPiX(e, f); }, Relation::OneUlp,
                  -0.45, 0.45, mpfr_tanpi});
  rows.push_back({"cotpi", createCotPiXWork, 1, [](int e, int f) { return new DMFloatCotPiX(e, f); }, Relation::OneUlp,
                  0.05, 0.95});
  // The product: the layer's float multiplier with ties to even, every
  // operand and the result in the port's format.
  CoreRow product{"product", createMultWork, 2, nullptr, Relation::Equal, -100, 100};
  product.unit = [](CModel* model, int e, int f) {
    return new CFloatMult(model, "mult" + std::to_string(f), e, f, 1, true, false);
  };
  rows.push_back(product);
  CModelOptions unitOptions(true);
  CModel unitModel(&unitOptions, "cores");
  std::mt19937 random(202);
  for (const CoreRow& row : rows) {
    for (const std::string& type : row.types) {
      SCOPED_TRACE(row.name + " " + type);
      const std::string port = type + ":4";
      ArithBlock b(row.arity, 1, row.arity == 1 ? port : port + ";" + port, port);
      const simulation::VarFloatType* t = b.outTypes[0];
      const int wE = t->getWE(), wF = t->getWF();
      std::unique_ptr<DecomposeMathFunc> owned(row.core ? row.core(wE, wF) : nullptr);
      CFuncUnitFunctionInterface* core = owned ? owned.get() : row.unit(&unitModel, wE, wF);
      std::unique_ptr<PWork> w = b.run(row.factory);
      ASSERT_NE(w, nullptr);
      std::uniform_real_distribution<double> u(row.lo, row.hi);
      int comparedWhereExact = 0;
      double largest = 0;
      size_t nextNamed = 0;
      for (int trial = 0; trial < 25; ++trial) {
        Step step(16, 8);
        typeValues(step, t);
        // The remainder's named rows take operands of few significant bits
        // in half of the trials, so that the core's steps are exact there.
        const bool shortOperands = row.relation == Relation::EqualWhereQuotientTruncates && trial % 2 == 0;
        for (size_t i = 0; i < static_cast<size_t>(4 * row.arity); ++i) {
          const double drawn = shortOperands ? std::ldexp(std::round(u(random) * 16), -4) : u(random);
          putFloat(step.inputs[i], t, nextNamed < row.named.size() ? row.named[nextNamed++] : drawn);
        }
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          std::vector<double> operands = {getFloat(step.inputs[e], t)};
          if (row.arity == 2) operands.push_back(getFloat(step.inputs[4 + e], t));
          const double got = getFloat(step.outputs[e], t);
          const double model = coreValue(*core, wE, wF, operands);
          if (row.relation == Relation::EqualWhereQuotientTruncates) {
            if (quotientTruncatesAlike(operands[0], operands[1], wF + 1)) {
              ++comparedWhereExact;
              EXPECT_TRUE(sameDouble(got, model)) << operands[0] << " mod " << operands[1];
            }
            continue;
          }
          if (row.relation == Relation::Formula) {
            largest = std::max(largest, std::fabs(got - model) / ulpAt(model, wF + 1));
            continue;
          }
          if (row.relation == Relation::Equal) {
            // The library's rint and round give +0 where the core keeps the
            // sign of a negative operand rounding to zero: compared by value.
            const bool byValue = (row.name == "rint" || row.name == "round") && got == 0;
            EXPECT_TRUE(byValue ? got == model : sameDouble(got, model)) << operands[0] << " got " << got << " core " << model;
            continue;
          }
          const double ulp = ulpAt(model, wF + 1);
          EXPECT_LE(std::fabs(got - model), ulp) << operands[0] << " got " << got << " core " << model;
          if (!row.mpfr && !row.mpfr2) continue;
          const double exact =
              row.mpfr ? mpfrAt(t, row.mpfr, operands[0]) : mpfrAt2(t, row.mpfr2, operands[0], operands[1]);
          EXPECT_LE(std::fabs(exact - got), ulpAt(exact, wF + 1)) << operands[0];
          EXPECT_LE(std::fabs(exact - model), ulpAt(exact, wF + 1)) << operands[0];
        }
      }
      if (row.relation == Relation::EqualWhereQuotientTruncates) {
        EXPECT_GT(comparedWhereExact, 20);
      }
      if (row.relation == Relation::Formula) {
        EXPECT_LE(largest, row.maxUlps);
        continue;
      }
      // The special values, compared by class and sign.
      const std::vector<double> specials = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0};
      for (double x : specials)
        for (double y : row.arity == 2 ? specials : std::vector<double>{0.0}) {
          // Named rows, single and double only: round raises the library's
          // numeric error for NaN and infinities (the core gives them back);
          // log1p raises it at and below -1 and gives NaN for +inf (the core
          // +inf); expm1 raises it for +inf;
          // the fractional part of an infinity is NaN (the core +-0); the
          // single absolute value keeps -0 (the core +0).
          const bool native = t == kSingle || t == kDouble;
          if (native && (row.name == "round" || row.name == "log1p" || row.name == "frac") && std::isinf(x)) continue;
          if (native && row.name == "round" && std::isnan(x)) continue;
          if (native && row.name == "log1p" && x == -1) continue;
          if (native && row.name == "expm1" && x == kInf) continue;
          // Named rows, every precision: sin(pi x) at an integer x is a tiny
          // non-zero value (double) or a zero of the other sign, since the
          // work object's pi is a 1000-bit approximation, where the core gives
          // an exact zero; the single and double remainder's special operands
          // follow fmod (x mod inf = x, the sign of x on zeros), which the core
          // does not.
          if (row.name == "sinpi" && std::isfinite(x) && x == std::trunc(x) && x != 0) continue;
          if (row.relation == Relation::EqualWhereQuotientTruncates) continue;
          if (t == kSingle && row.name == "abs" && x == 0) continue;
          Step step(16, 8);
          typeValues(step, t);
          for (size_t e = 0; e < 4; ++e) {
            putFloat(step.inputs[e], t, x);
            putFloat(step.inputs[4 + e], t, y);
          }
          w->executeStep(step.param);
          std::vector<double> operands = {x};
          if (row.arity == 2) operands.push_back(y);
          const double got = getFloat(step.outputs[0], t), model = coreValue(*core, wE, wF, operands);
          auto cls = [](double v) { return std::isnan(v) ? 0 : std::isinf(v) ? 1 : v == 0 ? 2 : 3; };
          EXPECT_EQ(cls(got), cls(model)) << x << ", " << y << " got " << got << " core " << model;
          // Named rows: the library's single and double rint and round give
          // +0 for -0, where the core keeps -0.
          const bool libraryZero = (row.name == "rint" || row.name == "round") && (t == kSingle || t == kDouble) &&
                                   got == 0 && x == 0;
          // Named rows: the extrema of two zeros of either sign follow the
          // operator's rule (the first operand on a tie), not the core's.
          // tan(pi x) keeps the sign of -0 and gives +-0 at integers by its
          // own rule, where the core gives +0, and cot(pi x) at the poles
          // (integers) gives the infinity of the other sign: named.
          const bool piXNamed = (row.name == "tanpi" && got == 0) ||
                                 (row.name == "cotpi" && std::isfinite(x) && x == std::trunc(x));
          const bool zeroTie = row.arity == 2 && x == 0 && y == 0 &&
                               (row.name == "max" || row.name == "min" || row.name == "magmax" || row.name == "magmin");
          if (!std::isnan(got) && !std::isnan(model) && !libraryZero && !zeroTie && !piXNamed) {
            EXPECT_EQ(std::signbit(got), std::signbit(model)) << x << ", " << y << " got " << got << " core " << model;
          }
        }
    }
  }
}
