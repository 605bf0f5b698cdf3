// The fused comparison core. Inputs x, y, the select of the relation (0 <,
// 1 <=, 2 =, 3 >=, 4 >, 5 !=) and the enable; a one-bit output.

#include "nomora/hw_fp_compare_fused.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Compares two floating-point numbers under a relation chosen at run time, once as a software
// model on MPFR values and once as a netlist. decompose describes the ports to a frame, and
// decomposeKernel builds the logic from the operand signals. Model and kernel share the relation
// codes and the rule that a NaN gives 0, so a change to either must be made in both.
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
  // The fraction is dropped toward zero, so 2.9 selects 2 and -0.5 becomes -0, which still equals
  // 0 and selects less-than.
  const double c = std::trunc(mpfr_get_d(in[2].fp, MPFR_RNDN));
  bool result = false;
  // The MPFR predicates give 0 when an operand is a NaN; not-equal is a negation and would turn
  // that into 1, hence its own NaN tests.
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
  // 0 and 1 are exact at any precision, so the rounding mode has no effect.
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set_ui(r, result ? 1 : 0, MPFR_RNDN);
  out.emplace_back(r);
  if (c > 5) out.back().flag = 1;
}

bool DMFloatCompareFused::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCompareFused";
  // Three bits are the least that hold the codes 0 to 5; they also admit 6 and 7.
  nomora::FPCoreFrame::Operand select{"s", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 3};
  select.fixedPointPort = true;
  // This order is the one the kernel and the model index by: x, y, then the select.
  frame.operands = {{"x"}, {"y"}, select};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCompareFused: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "R_uid%d";
  output.resultNetCheck = {"rN!=NULL", ""};
  // The result is a single bit whatever the operand format.
  output.select = nomora::FrameLayout::ofBits(1);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// All six relations side by side from two magnitude comparisons (exponent
// above fraction, as unsigned integers) and the signs; the select picks one
// (selects 6 and 7 give 0). Zero flags without the flush: a subnormal is a
// value, not a zero. A NaN operand gives 0.
void DMFloatCompareFused::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                          vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==3, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::Signal* s = is[2];
  vorsk::FloatingPoint* fpX = x->fp();
  vorsk::FloatingPoint* fpY = y->fp();
  // The kernel compares bit patterns directly, which means something only when both operands have
  // the same field widths.
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY),
              "FPCompareFused decompose kernel only accepts IEEE754 or FPLib formats");
  // The widths of the actual signal replace those held by the object.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // Entry 0 of the flags marks a zero and entry 3 a NaN; the others are not needed.
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, false, false, "excY");
  vorsk::Signal* zeroX = excX[0];
  vorsk::Signal* nanX = excX[3];
  vorsk::Signal* zeroY = excY[0];
  vorsk::Signal* nanY = excY[3];

  // With the biased exponent on top, unsigned order equals the order of magnitudes: in single
  // precision 1.5 has exponent 127 and 2.0 has 128, so 2.0 is larger despite its zero fraction.
  // Infinity, with an all-ones exponent, lies above each finite value.
  vorsk::Unsigned magnitudeType(wE + wF);
  auto magnitude = [&](vorsk::Signal* v, const std::string& n) {
    vorsk::Signal* ef = conc(exponent(v, "exp" + n), fraction(v, "frac" + n), "expFrac" + n);
    return reinterpret(ef, &magnitudeType, "expFrac" + n + "R");
  };
  vorsk::Signal* expFracXR = magnitude(x, "X");
  vorsk::Signal* expFracYR = magnitude(y, "Y");
  vorsk::Signal* efxGTEefy = compareGTE(expFracXR, expFracYR, enable, "efxGTEefy");
  vorsk::Signal* efxLTEefy = compareLTE(expFracXR, expFracYR, enable, "efxLTEefy");
  // The strict relations are the inverses of the opposite non-strict ones, which saves two
  // comparators.
  vorsk::Signal* efxLTefy = inv(efxGTEefy, enable, "efxLTefy");
  vorsk::Signal* efxGTefy = inv(efxLTEefy, enable, "efxGTefy");

  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* signY = sign(y, "signY");
  vorsk::Unsigned twoType(2);
  // The first operand of conc is the high bit, so the pair reads 2 (binary 10) just when x is
  // negative and y is not.
  vorsk::Signal* sxLTsy =
      compareEQ(conc(signX, signY, "concSXSY"), constant(model, &twoType, 2, "two", base), enable, "sxLTsy");
  vorsk::Signal* sxGTsy =
      compareEQ(conc(signY, signX, "concSYSX"), constant(model, &twoType, 2, "two", base), enable, "sxGTsy");
  vorsk::Signal* sxEQsy = inv(Xor(signX, signY, enable, "xorSigns"), enable, "sxEQsy");

  // +0 and -0 differ in sign but are equal, so sign order alone must not decide when both are
  // zero.
  vorsk::Signal* bothZero = And(zeroX, zeroY, enable, "bothZero");
  vorsk::Signal* invBothZero = inv(bothZero, enable, "invBothZero");
  vorsk::Signal* oneNotZero = Or(inv(zeroX, enable, "invExcXZ"), inv(zeroY, enable, "invExcYZ"), enable, "oneNotZero");

  // For two negative operands the magnitude order is reversed.
  vorsk::Signal* expFracCompMuxLT = mux(efxLTefy, efxGTefy, signX, enable, "expFracCompMuxLT");
  // Testing the sign of x alone suffices, because these muxes count only where the signs agree.
  // For -3 <= -2 the magnitudes give 3 >= 2, and signX selects that comparison.
  vorsk::Signal* expFracCompMuxLE = mux(efxLTEefy, efxGTEefy, signX, enable, "expFracCompMuxLE");
  vorsk::Signal* expFracCompMuxGE = mux(efxGTEefy, efxLTEefy, signX, enable, "expFracCompMuxGE");
  vorsk::Signal* expFracCompMux = mux(efxGTefy, efxLTefy, signX, enable, "expFracCompMux");

  // Equal signs leave the decision to the magnitudes; otherwise the negative operand is smaller
  // unless both are zeros, so -0 < +0 gives 0.
  vorsk::Signal* rLT = Or(And(sxEQsy, expFracCompMuxLT, enable, "sxEQsyExpFracCompMuxLT"),
                          And(sxLTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rLT");
  // bothZero is needed for +0 <= -0, where the signs differ the wrong way for sxLTsy.
  vorsk::Signal* rLE =
      Or(And(sxEQsy, expFracCompMuxLE, enable, "sxEQsyExpFracCompMuxLE"), sxLTsy, bothZero, enable, "rLE");
  vorsk::Unsigned patternType(wE + wF + 1);
  // Apart from the two zeros, equal values have equal patterns. Identical NaN patterns match here
  // too; the last mux clears that.
  vorsk::Signal* cmpEqXY = compareEQ(reinterpret(x, &patternType, "x"), reinterpret(y, &patternType, "y"), enable,
                                     "cmpEqXY");
  vorsk::Signal* bothInputsZero = And(zeroX, zeroY, enable, "bothInputsZero");
  vorsk::Signal* rEQ = Or(bothInputsZero, cmpEqXY, enable, "rEQ");
  vorsk::Signal* rGE =
      Or(And(sxEQsy, expFracCompMuxGE, enable, "sxEQsyExpFracCompMuxGE"), sxGTsy, bothZero, enable, "GE");
  vorsk::Signal* rGT = Or(And(sxEQsy, expFracCompMux, enable, "sxEQsyExpFracCompMuxGT"),
                          And(sxGTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rGT");
  // The exact complement of rEQ, so it can be 1 for a NaN until the last mux.
  vorsk::Signal* rNEQ = Nor(bothInputsZero, cmpEqXY, enable, "rNEQ");

  // The position in this list is the select code and must match the chain in Function.
  vorsk::Signal* muxResPreExc = mux(std::vector<vorsk::Signal*>{rLT, rLE, rEQ, rGE, rGT, rNEQ}, s, enable, "muxResPreExc");
  vorsk::Signal* oneIsNaN = Or(nanX, nanY, enable, "oneIsNaN");
  // The NaN override comes last so that it covers every relation: a positive NaN has a magnitude
  // above infinity and would otherwise count as greater than 1.0.
  os.push_back(mux(muxResPreExc, zero(model, "zeroR", base), oneIsNaN, enable, "r"));
}
