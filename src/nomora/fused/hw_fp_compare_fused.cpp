// The fused comparison core. Inputs x, y, the select of the relation (0 <,
// 1 <=, 2 =, 3 >=, 4 >, 5 !=) and the enable; a one-bit output.

#include "nomora/fused/hw_fp_compare_fused.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Models and builds a comparator whose relation is chosen at run time. Function computes the
// expected result numerically, decompose describes the operands and the output to FPCoreFrame, and
// decomposeKernel builds the signals. For the latter, orderingOf forms all six relations side by
// side from one pair of magnitude comparisons and the signs; the select then picks one and a NaN
// overrides it. The select numbering is written out twice, in Function and in the order of the
// relations vector, and the two must agree.
DMFloatCompareFused::DMFloatCompareFused(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCompareFused::DMFloatCompareFused(const DMFloatCompareFused& other) = default;
DMFloatCompareFused& DMFloatCompareFused::operator=(const DMFloatCompareFused& other) = default;
DMFloatCompareFused::~DMFloatCompareFused() = default;

int DMFloatCompareFused::getClassId() { return m_classId.getId(); }
int DMFloatCompareFused::getTypeId() const { return getClassId(); }

// 1 or 0 at the first precision. Every relation with a NaN gives 0, the
// not-equal relation included. A select past 5 names no relation: 0 with
// flag 1; a negative one gives 0 with flag 0.
void DMFloatCompareFused::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                   std::vector<unsigned> precisions, std::vector<mpfr_rnd_t>, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  // The select arrives as a floating-point number and is cut toward zero, so 2.9 selects relation
  // 2 and -0.5 selects relation 0.
  const double c = std::trunc(mpfr_get_d(in[2].fp, MPFR_RNDN));
  bool result = false;
  // The MPFR predicates are false when an operand is NaN, which covers the first five relations;
  // not-equal negates one, so it has to test for NaN itself.
  if (c == 0)
    result = mpfr_less_p(x, y) != 0;
  else if (c == 1)
    result = mpfr_lessequal_p(x, y) != 0;
  else if (c == 2)
    result = mpfr_equal_p(x, y) != 0;
  else if (c == 3)
    result = mpfr_greaterequal_p(x, y) != 0;
  else if (c == 4)
    result = mpfr_greater_p(x, y) != 0;
  else if (c == 5)
    result = !mpfr_nan_p(x) && !mpfr_nan_p(y) && !mpfr_equal_p(x, y);
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set_ui(r, result ? 1 : 0, MPFR_RNDN);
  out.emplace_back(r);
  if (c > 5) out.back().flag = 1;
}

bool DMFloatCompareFused::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCompareFused";
  nomora::FPCoreFrame::Operand select{"s", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 3};
  select.fixedPointPort = true;
  // The order x, y, select is the one in which Function and decomposeKernel index their inputs.
  frame.operands = {{"x"}, {"y"}, select};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCompareFused: input format unsupported"};
  // This condition is text that spells out m_wE and m_wF, so the compiler does not catch a renamed
  // member here.
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "R_uid%d";
  output.resultNetCheck = {"rN!=NULL", ""};
  output.select = nomora::FrameLayout::ofBits(1);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace nomora {

// With the exponent above the fraction, unsigned order equals the order of absolute values for
// operands that are not NaN. In the (8, 23) format 1.0 gives 127 * 2^23 and 2.0 gives 128 * 2^23.
vorsk::Signal* magnitudeOf(vorsk::Signal* s, const std::string& n) {
  vorsk::Unsigned type(static_cast<int>(s->fp()->exp() + s->fp()->frac()));
  return reinterpret(conc(exponent(s, "exp" + n), fraction(s, "frac" + n), "expFrac" + n), &type, "expFrac" + n + "R");
}

// For two negative operands the magnitude order is reversed; the signs
// decide operands of opposite signs but for two zeros, which are equal.
FloatOrdering orderingOf(vorsk::Signal* x, vorsk::Signal* y, const std::vector<vorsk::Signal*>& excX,
                         const std::vector<vorsk::Signal*>& excY, vorsk::Signal* enable) {
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  const int width = static_cast<int>(x->fp()->exp() + x->fp()->frac()) + 1;
  FloatOrdering o;
  o.expFracXR = magnitudeOf(x, "X");
  o.expFracYR = magnitudeOf(y, "Y");
  o.efxGTEefy = compareGTE(o.expFracXR, o.expFracYR, enable, "efxGTEefy");
  o.efxLTEefy = compareLTE(o.expFracXR, o.expFracYR, enable, "efxLTEefy");
  // Each strict order is the inverse of the opposite non-strict one, which saves two more
  // comparators.
  o.efxLTefy = inv(o.efxGTEefy, enable, "efxLTefy");
  o.efxGTefy = inv(o.efxLTEefy, enable, "efxGTefy");

  o.signX = sign(x, "signX");
  o.signY = sign(y, "signY");
  vorsk::Unsigned twoType(2);
  // The pair (signX, signY) equals 2, binary 10, just when x is negative and y is not; sxGTsy
  // swaps the pair.
  vorsk::Signal* sxLTsy =
      compareEQ(conc(o.signX, o.signY, "concSXSY"), constant(model, &twoType, 2, "two", base), enable, "sxLTsy");
  vorsk::Signal* sxGTsy =
      compareEQ(conc(o.signY, o.signX, "concSYSX"), constant(model, &twoType, 2, "two", base), enable, "sxGTsy");
  vorsk::Signal* sxEQsy = inv(Xor(o.signX, o.signY, enable, "xorSigns"), enable, "sxEQsy");

  // Entry 0 of the exception flags is used as the zero flag and entry 3 as the NaN flag.
  vorsk::Signal* zeroX = excX[0];
  vorsk::Signal* zeroY = excY[0];
  vorsk::Signal* bothZero = And(zeroX, zeroY, enable, "bothZero");
  vorsk::Signal* invBothZero = inv(bothZero, enable, "invBothZero");
  vorsk::Signal* oneNotZero = Or(inv(zeroX, enable, "invExcXZ"), inv(zeroY, enable, "invExcYZ"), enable, "oneNotZero");

  // sxEQsy AND (signX ? whenNegative : whenPositive).
  auto sameSign = [&](vorsk::Signal* whenPositive, vorsk::Signal* whenNegative, const std::string& n) {
    // For -2 and -1 signX picks the reversed order: |x| > |y| holds, so x < y comes out as 1.
    return And(sxEQsy, mux(whenPositive, whenNegative, o.signX, enable, "expFracCompMux" + n), enable,
               "sxEQsyExpFracCompMux" + n);
  };
  // The sign term is held off when both operands are zero, since -0 < +0 must give 0.
  vorsk::Signal* rLT = Or(sameSign(o.efxLTefy, o.efxGTefy, "LT"),
                          And(sxLTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rLT");
  // No such gate is needed here, as equality also satisfies the relation; bothZero adds +0 <= -0,
  // which neither other term covers.
  vorsk::Signal* rLE = Or(sameSign(o.efxLTEefy, o.efxGTEefy, "LE"), sxLTsy, bothZero, enable, "rLE");
  vorsk::Unsigned patternType(width);
  vorsk::Signal* cmpEqXY = compareEQ(reinterpret(x, &patternType, "x"), reinterpret(y, &patternType, "y"), enable,
                                     "cmpEqXY");
  vorsk::Signal* bothInputsZero = And(zeroX, zeroY, enable, "bothInputsZero");
  // Equal patterns mean equal values, but +0 and -0 differ in the sign bit and need the separate
  // zero term.
  vorsk::Signal* rEQ = Or(bothInputsZero, cmpEqXY, enable, "rEQ");
  vorsk::Signal* rGE = Or(sameSign(o.efxGTEefy, o.efxLTEefy, "GE"), sxGTsy, bothZero, enable, "GE");
  vorsk::Signal* rGT = Or(sameSign(o.efxGTefy, o.efxLTefy, "GT"),
                          And(sxGTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rGT");
  vorsk::Signal* rNEQ = Nor(bothInputsZero, cmpEqXY, enable, "rNEQ");
  // The position in this list is the select value.
  o.relations = {rLT, rLE, rEQ, rGE, rGT, rNEQ};
  o.oneIsNaN = Or(excX[3], excY[3], enable, "oneIsNaN");
  return o;
}

} // namespace nomora

// The select picks one of the six relations (selects 6 and 7 give 0); a
// NaN operand gives 0.
void DMFloatCompareFused::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                          vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==3, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::Signal* s = is[2];
  vorsk::FloatingPoint* fpX = x->fp();
  vorsk::FloatingPoint* fpY = y->fp();
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY),
              "FPCompareFused decompose kernel only accepts IEEE754 or FPLib formats");
  // The operands' own format replaces the widths given to the constructor.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, false, false, "excY");
  const nomora::FloatOrdering o = nomora::orderingOf(x, y, excX, excY, enable);
  vorsk::Signal* muxResPreExc = mux(o.relations, s, enable, "muxResPreExc");
  // The NaN override must come after the selection: a NaN against 1.0 sets rNEQ, and two identical
  // NaN patterns set rEQ, yet both must give 0 as in Function.
  os.push_back(mux(muxResPreExc, zero(x->getModel(), "zeroR", x->basename()), o.oneIsNaN, enable, "r"));
}
