// The table requests of the correctly rounded and restricted paths of the
// floating-point cores: three rules, each shared by several cores. A rule
// maps the fraction width w of the core's format to a request of the
// cache files, by the first class whose bound is not below w (signed
// comparison; every w above 44 falls in the last class). Rule A adds four
// guard bits to the class's precision, rule B three and rule C two.

#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace {

// Rule A: four guard bits, degree 4 in the widest class.
TabGenParams requestRuleA(int w) {
  static const TabGenParams r[7] = {{10, 14, 1}, {17, 21, 2}, {23, 27, 2}, {26, 30, 2},
                                    {35, 39, 3}, {44, 48, 4}, {52, 56, 4}};
  return nomora::requestOfClass(r, w);
}

// Rule B: three guard bits, degree 2 already in the first class.
TabGenParams requestRuleB(int w) {
  static const TabGenParams r[7] = {{10, 13, 2}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                    {35, 38, 3}, {44, 47, 4}, {52, 55, 5}};
  return nomora::requestOfClass(r, w);
}

// Rule C: two guard bits.
TabGenParams requestRuleC(int w) {
  static const TabGenParams r[7] = {{10, 12, 1}, {17, 19, 2}, {23, 25, 2}, {26, 28, 2},
                                    {35, 37, 3}, {44, 46, 4}, {52, 54, 5}};
  return nomora::requestOfClass(r, w);
}

} // namespace

TabGenParams DMFloatDiv::getTableParamsPolyApproxCR(int w) { return requestRuleA(w); }
TabGenParams DMFloatDivExpLn::getTableParamsDivPolyApproxCR(int w) { return requestRuleA(w); }

TabGenParams DMFloatArcCosX::getTableParamsAsin(int w) { return requestRuleB(w); }
TabGenParams DMFloatArcSinX::getTableParamsArcsinxo2x(int w) { return requestRuleB(w); }

TabGenParams DMFloatCbrt::getTableParams(int w) { return requestRuleC(w); }
TabGenParams DMFloatCosPiX::getTableParams(int w) { return requestRuleC(w); }
TabGenParams DMFloatSinPiX::getTableParams(int w) { return requestRuleC(w); }
TabGenParams DMFloatInverse::getTableParamsCR(int w) { return requestRuleC(w); }
TabGenParams DMFloatSqrt::getTableParamsCR(int w) { return requestRuleC(w); }
TabGenParams DMFloatLog2::getTableParamsCase1(int w) { return requestRuleC(w); }
TabGenParams DMFloatLog2::getTableParamsCase2(int w) { return requestRuleC(w); }
