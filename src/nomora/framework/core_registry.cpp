// The function-core registry: the library's unit-factory objects and the
// bindings of block types to them that every generation context receives.

#include "nomora/framework/core_registry.h"

#include <array>

#include "mqx_common/modelgen_context.h"
#include "nomora/fp/hw_fp_arccospi.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinpi.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctan2.h"
#include "nomora/fp/hw_fp_arctanpi.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/fp/hw_fp_ceil.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_cotpix.h"
#include "nomora/fp/hw_fp_cotx.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_frac.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_ilogb.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_inverse_sqrt.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_mod.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/explog/hw_fp_powr.h"
#include "nomora/fp/hw_fp_rint.h"
#include "nomora/fp/hw_fp_round.h"
#include "nomora/fp/hw_fp_sincospix.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fp/hw_fp_tanpix.h"
#include "nomora/fp/hw_fp_tanx.h"
#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "nomora/fxp/hw_fxp_reciprocal.h"
#include "nomora/fxp/hw_fxp_sincospi.h"
#include "nomora/fxp/hw_fxp_sqrt.h"
#include "nomora/framework/polynomial_factory.h"
#include "nomora/framework/unit_factories.h"
#include "vorsk/key_constants.h"

namespace {

// One object per factory class, made while the library is loaded and shared
// by every generation context of the process.
CVarMathFuncFactory<DMFloatArcSinX> g_arcSin;
CVarMathFuncFactory<DMFloatArcCosX> g_arcCos;
CVarMathFlFiFactory<CVarMathFuncRoundingFactory<DMFloatInverse>, DMFxPReciprocal> g_reciprocal;
CVarMathFuncFactory<DMFloatExpE> g_exp;
CVarMathFuncFactory<DMFloatLoge> g_log;
CVarTrigFuncFactory<DMFloatSinX> g_sin;
CVarTrigFuncFactory<DMFloatCosX> g_cos;
CVarMathFuncFactory<DMFloatTanX> g_tan;
CVarMathFuncFactory<DMFloatArcTanX> g_arcTan;
CVarMathFlFiFactory<CVarMathFuncFactory<DMFloatInverseSqrt>, DMFxPInvSQRT> g_recipSqrt;
CVarMathFuncFactory<DMFloatILogB> g_iLogB;
CFusedHornerFactory g_polynomial;
CVarDivideFactory g_divide;
CMultPow2Factory g_multPow2;
CVarPrecMinMaxFactory<0> g_min;
CVarPrecMinMaxFactory<1> g_max;
CVarPrecCompareFactory g_compare;
CVarCastFactory g_cast;
CVarPrecAbsFactory g_abs;
CVarAdderTreeFactory g_adderTree;
CVarScalarProductFactory g_scalarProduct;
CVarMinMaxCtrlFactory g_minMaxCtrl;
CVarCompareCtrlFactory g_compareCtrl;
CVarFusedMfuncFixedFactory g_fixedMFunc;
CVarFusedMfuncFloatFactory g_floatMFunc;
CVarMathFuncFactory<DMFloatCotX> g_cot;
CVarFlFiSinCosFactory<DMFloatSinPiX, 1> g_sinPiX;
CVarFlFiSinCosFactory<DMFloatCosPiX, 2> g_cosPiX;
CVarMathFuncFactory<DMFloatTanPiX> g_tanPiX;
CVarMathFuncFactory<DMFloatCotPiX> g_cotPiX;
CVarMathFuncFactory<DMFloatArcCosPi> g_arcCosPi;
CVarMathFuncFactory<DMFloatArcSinPi> g_arcSinPi;
CVarMathFuncFactory<DMFloatArcTanPi> g_arcTanPi;
CVarMathFuncFactory<DMFloatCbrt> g_cubeRoot;
CVarMathFuncFactory<DMFloatRint> g_rint;
CVarMathFuncFactory<DMFloatRound> g_round;
CVarMathInOutFactory<DMFloatHypot, 2, 1> g_hypot;
CVarMathInOutFactory<DMFloatHypot3d, 3, 1> g_hypot3d;
CVarMathInOutFactory<DMFloatArcTan2, 2, 1> g_arcTan2;
CVarMathInOutFactory<DMFloatDim, 2, 1> g_dim;
CVarMathInOutFactory<DMFloatSinCosX, 1, 2> g_sinCos;
CVarMathSinCosPiFlFiFactory<CVarMathInOutFactory<DMFloatSinCosPiX, 1, 2>, DMFxPSinCosPiX> g_sinCosPiX;
CVarPrecIn2Out2RoundFactory<DMFloatFusedAddSub> g_addSub;
CVarMathFuncFactory<DMFloatFloor> g_floor;
CVarMathFuncFactory<DMFloatCeil> g_ceil;
CVarMathInOutFactory<DMFloatMod, 2, 1> g_mod;
CVarMathFlFiFactory<CVarMathFuncRoundingFactory<DMFloatSqrt>, DMFxPSQRT> g_sqrt;
CVarMathInOutFactory<DMFloatMagMin, 2, 1> g_magMin;
CVarMathInOutFactory<DMFloatMagMax, 2, 1> g_magMax;
CVarMathFuncFactory<DMFloatExp2> g_exp2;
CVarMathFuncFactory<DMFloatExp10> g_exp10;
CVarMathFuncFactory<DMFloatLog2> g_log2;
CVarMathFuncFactory<DMFloatLog10> g_log10;
CVarMathFuncFactory<DMFloatExpEM1> g_expm1;
CVarMathFuncFactory<DMFloatLoge1px> g_log1p;
CVarMathInOutFactory<DMFloatPow, 2, 1> g_pow;
CVarMathInOutFactory<DMFloatPowr, 2, 1> g_powr;
CVarMathInOutFactory<DMFloatPown, 2, 1> g_pown;
CVarMathFuncFactory<DMFloatFrac> g_frac;

struct Binding {
  const vorsk::StaticString* key;
  vorsk::CModelGenContext::UnitFactory* factory;
  // Also a fixed-point kit primitive (the generation layer decides which
  // blocks of the type the factory serves).
  bool flag;
};

// The bindings, in the order they are made on each context.
const std::array<Binding, 62> kBindings{{
    {&vorsk::A_ASIN_BLOCK, &g_arcSin, false},
    {&vorsk::A_ACOS_BLOCK, &g_arcCos, false},
    {&vorsk::A_RECIPROCAL_BLOCK, &g_reciprocal, false},
    {&vorsk::A_EXP_BLOCK, &g_exp, false},
    {&vorsk::A_LOG_BLOCK, &g_log, false},
    {&vorsk::A_SIN_BLOCK, &g_sin, false},
    {&vorsk::A_COS_BLOCK, &g_cos, false},
    {&vorsk::A_TAN_BLOCK, &g_tan, false},
    {&vorsk::A_ATAN_BLOCK, &g_arcTan, false},
    {&vorsk::A_RECIP_SQRT_BLOCK, &g_recipSqrt, false},
    {&vorsk::A_ILOGB_BLOCK, &g_iLogB, false},
    {&vorsk::A_POLYNOMIAL_BLOCK, &g_polynomial, false},
    {&vorsk::A_DIVIDE_BLOCK, &g_divide, false},
    {&vorsk::A_MULT_POW2_BLOCK, &g_multPow2, false},
    {&vorsk::A_MIN_BLOCK, &g_min, true},
    {&vorsk::A_MAX_BLOCK, &g_max, true},
    {&vorsk::A_CMP_LT_BLOCK, &g_compare, true},
    {&vorsk::A_CMP_GE_BLOCK, &g_compare, true},
    {&vorsk::A_CMP_EQ_BLOCK, &g_compare, true},
    {&vorsk::A_CMP_NE_BLOCK, &g_compare, true},
    {&vorsk::A_CAST_BLOCK, &g_cast, true},
    {&vorsk::A_ABS_BLOCK, &g_abs, true},
    {&vorsk::A_ADD_BLOCK, &g_adderTree, true},
    {&vorsk::A_SCALAR_PRODUCT_BLOCK, &g_scalarProduct, true},
    {&vorsk::A_MINMAX_BLOCK, &g_minMaxCtrl, true},
    {&vorsk::A_COMPARECTRL_BLOCK, &g_compareCtrl, true},
    {&vorsk::A_FIXED_MFUNC_BLOCK, &g_fixedMFunc, true},
    {&vorsk::A_FLOAT_MFUNC_BLOCK, &g_floatMFunc, true},
    {&vorsk::A_COT_BLOCK, &g_cot, false},
    {&vorsk::A_SINPIX_BLOCK, &g_sinPiX, false},
    {&vorsk::A_COSPIX_BLOCK, &g_cosPiX, false},
    {&vorsk::A_TANPIX_BLOCK, &g_tanPiX, false},
    {&vorsk::A_COTPIX_BLOCK, &g_cotPiX, false},
    {&vorsk::A_ARCCOSPI_BLOCK, &g_arcCosPi, false},
    {&vorsk::A_ARCSINPI_BLOCK, &g_arcSinPi, false},
    {&vorsk::A_ARCTANPI_BLOCK, &g_arcTanPi, false},
    {&vorsk::A_CUBEROOT_BLOCK, &g_cubeRoot, false},
    {&vorsk::A_RINT_BLOCK, &g_rint, false},
    {&vorsk::A_ROUND_BLOCK, &g_round, false},
    {&vorsk::A_HYPOT_BLOCK, &g_hypot, false},
    {&vorsk::A_HYPOT3D_BLOCK, &g_hypot3d, false},
    {&vorsk::A_ARCTAN2_BLOCK, &g_arcTan2, false},
    {&vorsk::A_DIM_BLOCK, &g_dim, false},
    {&vorsk::A_SINCOSFUSED_BLOCK, &g_sinCos, false},
    {&vorsk::A_SINCOSPIXFUSED_BLOCK, &g_sinCosPiX, false},
    {&vorsk::A_ADDSUBFUSED_BLOCK, &g_addSub, false},
    {&vorsk::A_FLOOR_BLOCK, &g_floor, false},
    {&vorsk::A_CEIL_BLOCK, &g_ceil, false},
    {&vorsk::A_MOD_BLOCK, &g_mod, false},
    {&vorsk::A_SQRT_BLOCK, &g_sqrt, false},
    {&vorsk::A_MAGMIN_BLOCK, &g_magMin, false},
    {&vorsk::A_MAGMAX_BLOCK, &g_magMax, false},
    {&vorsk::A_EXP2_BLOCK, &g_exp2, false},
    {&vorsk::A_EXP10_BLOCK, &g_exp10, false},
    {&vorsk::A_LOG2_BLOCK, &g_log2, false},
    {&vorsk::A_LOG10_BLOCK, &g_log10, false},
    {&vorsk::A_EXPM1_BLOCK, &g_expm1, false},
    {&vorsk::A_LOG1P_BLOCK, &g_log1p, false},
    {&vorsk::A_POW_BLOCK, &g_pow, false},
    {&vorsk::A_POWR_BLOCK, &g_powr, false},
    {&vorsk::A_POWN_BLOCK, &g_pown, false},
    {&vorsk::A_FRAC_BLOCK, &g_frac, false},
}};

// The setup function of every generation context: makes the bindings in
// table order. Each key reference takes one count on the key's value, and
// the context releases it with the binding.
void installUnitFactories(vorsk::CModelGenContext* context) {
  for (const Binding& binding : kBindings) {
    vorsk::ValueRefBase<const vorsk::Value> key;
    if (const vorsk::Value* value = binding.key->get_ptr())
      key = vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(value));
    context->setUnitFactory(std::move(key), binding.factory, binding.flag);
  }
}

} // namespace

void requireMathematicalFunctions() { vorsk::CModelGenContext::addSetupCallback(installUnitFactories); }
