// The floating-point fused multifunction unit: minimum, maximum, comparisons,
// selection and clamping chosen by an opcode. Inputs x, y, z, the select,
// the opcode and the enable; the floating-point result and a flag.
//
// Opcodes: 0 minimum, 1 maximum, 2 minimum and 3 maximum by magnitude (on
// equal magnitudes the minimum and the maximum), 4 <, 5 <=, 6 =, 7 >=, 8 >,
// 9 != (the flag; every comparison with a NaN gives 0), 10 x, y, z or +0 by
// the select, 11 the clamp min(max(x, y), z); 12 to 15 none (both +0).
// Minimum and maximum pass a NaN over when the other operand is a number.

#include "nomora/fused/hw_fp_fused_multifunction.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction& DMFloatFusedMultiFunction::operator=(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction::~DMFloatFusedMultiFunction() = default;

int DMFloatFusedMultiFunction::getClassId() { return m_classId.getId(); }
int DMFloatFusedMultiFunction::getTypeId() const { return getClassId(); }

namespace {

// The comparison of opcode 4 to 9; 0 with a NaN operand.
bool relation(unsigned opcode, mpfr_srcptr x, mpfr_srcptr y) {
  switch (opcode) {
  case 4:
    return mpfr_less_p(x, y) != 0;
  case 5:
    return mpfr_lessequal_p(x, y) != 0;
  case 6:
    return mpfr_equal_p(x, y) != 0;
  case 7:
    return mpfr_greaterequal_p(x, y) != 0;
  case 8:
    return mpfr_greater_p(x, y) != 0;
  default:
    return !mpfr_nan_p(x) && !mpfr_nan_p(y) && !mpfr_equal_p(x, y);
  }
}

// The integer part of an input value.
double integerPart(mpfr_srcptr v) { return std::trunc(mpfr_get_d(v, MPFR_RNDN)); }

} // namespace

// Result 0 (floating point) at the first precision, result 1 (the flag) at
// the second. A result the opcode does not produce is +0 with flag 1, and
// so is the select's result for a select past 2; the flag result of an
// opcode past 11 also carries 1 in its second field.
void DMFloatFusedMultiFunction::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                         std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  mpfr_srcptr z = in[2].fp;
  const double select = integerPart(in[3].fp);
  const double opcodeValue = integerPart(in[4].fp);
  // A negative opcode counts as one past 11.
  const unsigned opcode = opcodeValue < 0 || opcodeValue > 15 ? 16u : static_cast<unsigned>(opcodeValue);
  const unsigned p0 = precisions[0];
  const unsigned p1 = precisions.size() > 1 ? precisions[1] : p0;
  // The floating-point result: the minimum family's or the clamp's, a copy
  // for the select, else +0.
  mpfr_ptr r = nullptr;
  if (opcode <= 3) {
    r = nomora::minMaxOf(x, y, (opcode & 1) != 0, opcode >= 2, p0, roundings[0]);
  } else if (opcode == 11) {
    mpfr_ptr larger = nomora::minMaxOf(x, y, true, false, p0, roundings[0]);
    r = nomora::minMaxOf(larger, z, false, false, p0, roundings[0]);
    NumValue::releaseMPFR(larger);
  } else {
    r = NumValue::allocateMPFR(p0);
    mpfr_set_zero(r, 1);
    if (opcode == 10 && select >= 0 && select <= 2) mpfr_set(r, select == 0 ? x : select == 1 ? y : z, MPFR_RNDN);
  }
  out.emplace_back(r);
  mpfr_ptr f = NumValue::allocateMPFR(p1);
  mpfr_set_zero(f, 1);
  out.emplace_back(f);
  NumValue& result = out[out.size() - 2];
  NumValue& flag = out.back();
  if (opcode >= 4 && opcode <= 9) {
    mpfr_set_ui(f, relation(opcode, x, y) ? 1 : 0, MPFR_RNDN);
    result.flag = 1;
    return;
  }
  flag.flag = 1;
  if (opcode > 11) {
    result.flag = 1;
    flag.spare = 1;
  }
  if (opcode == 10 && select > 2) result.flag = 1;
}

// z must have x's widths: the datapath reads it in them.
bool DMFloatFusedMultiFunction::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatFusedMultiFunction";
  nomora::FPCoreFrame::Operand z{"z"};
  z.widthsNamed = true;
  frame.operands = {{"x"},
                    {"y"},
                    z,
                    {"sel", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 2},
                    {"opSel", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 4}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatFusedMultiFunction: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  nomora::FPCoreFrame::Output result;
  result.namePattern = "RFP_uid%d";
  result.resultNetCheck = {"sRfpN!=NULL", ""};
  result.select = nomora::FrameLayout::ieee();
  nomora::FPCoreFrame::Output flag;
  flag.namePattern = "RFXP_uid%d";
  flag.resultNetCheck = {"sRfxpN!=NULL", ""};
  flag.select = nomora::FrameLayout::ofBits(1);
  frame.outputs = {result, flag};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// Every candidate result at once, from unsigned comparisons of the
// magnitudes (exponent above fraction) and the signs; tables on the opcode
// choose at the two outputs. The zero flags are taken without the flush, so
// subnormals order exactly in every comparison.
void DMFloatFusedMultiFunction::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                                vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==5, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::Signal* z = is[2];
  vorsk::Signal* sel = is[3];
  vorsk::Signal* opSel = is[4];
  ZARN_ASSERT(x->fp()!=NULL && y->fp()!=NULL && z->fp()!=NULL, nullptr);
  const bool fplX = x->isFPL(), fplY = y->isFPL(), fplZ = z->isFPL();
  ZARN_ASSERT(!( fplX || fplY || fplZ), nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  ZARN_ASSERT(m_wE == y->fp()->exp() && m_wE == z->fp()->exp() && m_wF == y->fp()->frac() && m_wF == z->fp()->frac(),
              nullptr);
  ZARN_ASSERT(sel->fxp()!=NULL && sel->fxp()->width()==2, nullptr);
  ZARN_ASSERT(opSel->fxp()!=NULL && opSel->fxp()->width()==4, nullptr);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  vorsk::Unsigned bitType(1);

  // 1. to 4. Flags, magnitudes, signs and the six comparisons of x and y.
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, false, false, "excY");
  const std::vector<vorsk::Signal*> excZ = getExceptions(z, enable, false, false, "excZ");
  const nomora::FloatOrdering order = nomora::orderingOf(x, y, excX, excY, enable);
  vorsk::Signal* signX = order.signX;
  vorsk::Signal* signY = order.signY;
  vorsk::Signal* efxGTefy = order.efxGTefy;
  vorsk::Signal* efxLTefy = order.efxLTefy;
  vorsk::Signal* efxEQefy = compareEQ(order.expFracXR, order.expFracYR, enable, "efxEQefy");

  // 5. Opcodes 4 to 9 pick the comparisons in that order; 0 with a NaN.
  vorsk::Unsigned threeType(3);
  vorsk::Signal* cmpMuxSel = sub(opSel, constant(model, &threeType, 4, "f4", base), enable, "cmpMuxSel");
  vorsk::Signal* opSelCmpRange = range(cmpMuxSel, 2, 0, &threeType, "opSelCmpRange");
  vorsk::Signal* resCmpPreExc = mux(order.relations, opSelCmpRange, enable, "resCmpPreExc");
  vorsk::Signal* resCmp = mux(resCmpPreExc, zero(model, "zeroCmp", base), order.oneIsNaN, enable, "resCmp");

  // 6. to 8. Minimum and maximum, of values and of magnitudes, NaN
  // operands passed over.
  vorsk::Signal* selX = nomora::firstIsLarger(signX, signY, efxGTefy, enable, "selX");
  vorsk::Signal* sMinOrMax = range(opSel, 0, 0, &bitType, "sMinOrMax");
  vorsk::Signal* d0 = mux(x, y, sMinOrMax, enable, "d0");
  vorsk::Signal* d1 = mux(y, x, sMinOrMax, enable, "d1");
  vorsk::Signal* rMinMax = mux(d0, d1, selX, enable, "rMinMax");
  vorsk::Signal* invSX = inv(signX, enable, "invSX");
  vorsk::Signal* selXMaxAbs = Or(efxGTefy, And(efxEQefy, invSX, enable, "xPosXGtY"), enable, "selXMaxAbs");
  vorsk::Signal* selXMinAbs = Or(efxLTefy, And(efxEQefy, signX, enable, "xPosXGtY"), enable, "selXMinAbs");
  vorsk::Signal* selXMag = mux(selXMinAbs, selXMaxAbs, sMinOrMax, enable, "selXMag");
  vorsk::Signal* rMinMaxAbs = mux(y, x, selXMag, enable, "rMinMaxAbs");
  vorsk::Signal* selMagOrReg = And(inv(range(opSel, 3, 3, &bitType, "opSel_idx3"), enable, "invOpSel_idx3"),
                                   range(opSel, 1, 1, &bitType, "opSel_idx1"), enable, "selMagOrReg");
  vorsk::Signal* rMinMaxBoth = mux(rMinMax, rMinMaxAbs, selMagOrReg, enable, "rMinMaxBoth");
  vorsk::Signal* nanOut = And(excX[3], excY[3], enable, "nanOut");
  vorsk::Signal* rPostNaN = nomora::passNaNOver(rMinMaxBoth, x, y, excX[3], excY[3], nanOut, enable, "rPostNaN");

  // 9. +0.
  vorsk::Unsigned patternType(wE + wF + 1);
  vorsk::FloatingPoint fpType(m_wE, m_wF);
  vorsk::Signal* fpZero = reinterpret(constant(model, &patternType, 0, "zeroFP", base), &fpType, "fpZero");

  // 10. The clamp's second stage: the smaller of rPostNaN (the maximum of x
  // and y under opcode 11) and z, a NaN passed over (rPostNaN is NaN when
  // x and y both are).
  vorsk::Signal* rLarger = nomora::firstIsLarger(sign(rPostNaN, "signMinOp"), sign(z, "signZ"),
                                                 compareGT(nomora::magnitudeOf(rPostNaN, "XX"), nomora::magnitudeOf(z, "Z"),
                                                           enable, "invEfxxLTEefz"),
                                                 enable, "selX_stage2");
  vorsk::Signal* rSaturatePreExc = mux(rPostNaN, z, rLarger, enable, "rSaturatePreExc");
  vorsk::Signal* rSaturate = nomora::passNaNOver(rSaturatePreExc, rPostNaN, z, nanOut, excZ[3],
                                                 And(nanOut, excZ[3], enable, "nanOut_stage2"), enable, "rSaturate");

  // 11. The select.
  vorsk::Signal* rMux = mux(x, y, z, fpZero, sel, enable, "rMux");

  // 12 to 14. The outputs by the opcode.
  vorsk::Unsigned twoBitType(2);
  const std::vector<std::int64_t> fpChoice{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1, 1};
  const std::vector<std::int64_t> flagChoice{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  vorsk::Signal* outMuxSelFP = table(opSel, fpChoice, &twoBitType, enable, "outMuxSelFP");
  vorsk::Signal* outMuxSelFxP = table(opSel, flagChoice, &bitType, enable, "outMuxSelFxP");
  os.push_back(mux(rPostNaN, fpZero, rSaturate, rMux, outMuxSelFP, enable, "sRfp"));
  os.push_back(mux(constant(model, &bitType, 0, "zO", base), resCmp, outMuxSelFxP, enable, "sRfxp"));
}
