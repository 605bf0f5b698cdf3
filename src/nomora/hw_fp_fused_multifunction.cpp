// The floating-point fused multifunction unit: minimum, maximum, comparisons,
// selection and clamping chosen by an opcode. Inputs x, y, z, the select,
// the opcode and the enable; the floating-point result and a flag.
//
// Opcodes: 0 minimum, 1 maximum, 2 minimum and 3 maximum by magnitude (on
// equal magnitudes the minimum and the maximum), 4 <, 5 <=, 6 =, 7 >=, 8 >,
// 9 != (the flag; every comparison with a NaN gives 0), 10 x, y, z or +0 by
// the select, 11 the clamp min(max(x, y), z); 12 to 15 none (both +0).
// Minimum and maximum pass a NaN over when the other operand is a number.

#include "nomora/hw_fp_fused_multifunction.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatFusedMultiFunction::DMFloatFusedMultiFunction(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction& DMFloatFusedMultiFunction::operator=(const DMFloatFusedMultiFunction& other) = default;
DMFloatFusedMultiFunction::~DMFloatFusedMultiFunction() = default;

int DMFloatFusedMultiFunction::getClassId() { return m_classId.getId(); }
int DMFloatFusedMultiFunction::getTypeId() const { return getClassId(); }

namespace {

// The larger (maximum) or smaller of two numbers, neither NaN, into r: two
// zeros give +0 for the maximum unless both are -0, and -0 for the minimum
// unless both are +0; otherwise the sign of x - y decides (equal numbers
// and two infinities of one sign, MPFR's range-error case, give x to the
// maximum and y to the minimum).
void plainMinMax(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, bool maximum, mpfr_rnd_t rounding) {
  if (mpfr_zero_p(x) && mpfr_zero_p(y)) {
    const bool negative = maximum ? (mpfr_signbit(x) && mpfr_signbit(y)) : (mpfr_signbit(x) || mpfr_signbit(y));
    mpfr_set_zero(r, negative ? -1 : 1);
    return;
  }
  mpfr_sub(r, x, y, rounding);
  if (mpfr_nan_p(r)) {
    mpfr_set_erangeflag();
    mpfr_set(r, maximum ? x : y, MPFR_RNDN);
    return;
  }
  const bool xBelow = mpfr_sgn(r) < 0;
  mpfr_set(r, (xBelow == maximum) ? y : x, MPFR_RNDN);
}

// The minimum family on x and y (opcodes 0 to 3) into r.
void minMaxFamily(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, bool maximum, bool magnitude, mpfr_rnd_t rounding) {
  if (mpfr_nan_p(x)) {
    if (mpfr_nan_p(y))
      mpfr_set_nan(r);
    else
      mpfr_set(r, y, MPFR_RNDN);
    return;
  }
  if (mpfr_nan_p(y)) {
    mpfr_set(r, x, MPFR_RNDN);
    return;
  }
  if (!magnitude) {
    plainMinMax(r, x, y, maximum, rounding);
    return;
  }
  mpfr_t absX, absY;
  mpfr_init2(absX, 200);
  mpfr_init2(absY, 200);
  mpfr_abs(absX, x, MPFR_RNDN);
  mpfr_abs(absY, y, MPFR_RNDN);
  const int order = mpfr_cmp(absX, absY);
  mpfr_clear(absX);
  mpfr_clear(absY);
  if (order == 0) {
    if (maximum)
      mpfr_max(r, x, y, MPFR_RNDN);
    else
      mpfr_min(r, x, y, MPFR_RNDN);
  } else {
    mpfr_set(r, (order < 0) == maximum ? y : x, MPFR_RNDN);
  }
}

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
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  mpfr_ptr f = NumValue::allocateMPFR(precisions.size() > 1 ? precisions[1] : precisions[0]);
  out.emplace_back(f);
  NumValue& result = out[out.size() - 2];
  NumValue& flag = out.back();
  mpfr_set_zero(r, 1);
  mpfr_set_zero(f, 1);

  if (opcode > 11) {
    result.flag = 1;
    flag.flag = 1;
    flag.spare = 1;
    return;
  }
  if (opcode <= 3) {
    minMaxFamily(r, x, y, (opcode & 1) != 0, opcode >= 2, roundings[0]);
    flag.flag = 1;
    return;
  }
  if (opcode <= 9) {
    mpfr_set_ui(f, relation(opcode, x, y) ? 1 : 0, MPFR_RNDN);
    result.flag = 1;
    return;
  }
  flag.flag = 1;
  if (opcode == 10) {
    if (select == 0)
      mpfr_set(r, x, MPFR_RNDN);
    else if (select == 1)
      mpfr_set(r, y, MPFR_RNDN);
    else if (select == 2)
      mpfr_set(r, z, MPFR_RNDN);
    if (select > 2) result.flag = 1;
    return;
  }
  // The clamp: the maximum of x and y, then the minimum of that and z.
  minMaxFamily(r, x, y, true, false, roundings[0]);
  if (mpfr_nan_p(r)) {
    if (mpfr_nan_p(z))
      mpfr_set_nan(r);
    else
      mpfr_set(r, z, MPFR_RNDN);
    return;
  }
  if (mpfr_nan_p(z)) return;
  if (mpfr_zero_p(r) && mpfr_zero_p(z)) {
    mpfr_set_zero(r, (mpfr_signbit(r) || mpfr_signbit(z)) ? -1 : 1);
    return;
  }
  mpfr_t q;
  mpfr_init2(q, 100);
  mpfr_sub(q, r, z, roundings[0]);
  if (mpfr_nan_p(q))
    mpfr_set_erangeflag();
  else if (mpfr_sgn(q) > 0)
    mpfr_set(r, z, MPFR_RNDN);
  mpfr_clear(q);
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
  const int N = wE + wF + 1;
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  vorsk::Unsigned patternType(N);
  vorsk::Unsigned magnitudeType(wE + wF);
  vorsk::FloatingPoint fpType(m_wE, m_wF);
  vorsk::Signed maskType(1);
  vorsk::Unsigned bitType(1);

  // 1. Flags and fields.
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, false, false, "excY");
  const std::vector<vorsk::Signal*> excZ = getExceptions(z, enable, false, false, "excZ");
  auto magnitude = [&](vorsk::Signal* v, const std::string& n) {
    vorsk::Signal* ef = conc(exponent(v, "exp" + n), fraction(v, "frac" + n), "expFrac" + n);
    return reinterpret(ef, &magnitudeType, "expFrac" + n + "R");
  };
  vorsk::Signal* expFracXR = magnitude(x, "X");
  vorsk::Signal* expFracYR = magnitude(y, "Y");
  vorsk::Signal* expFracZR = magnitude(z, "Z");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* signY = sign(y, "signY");
  vorsk::Signal* signZ = sign(z, "signZ");

  // 2. Magnitudes of x and y.
  vorsk::Signal* efxGTEefy = compareGTE(expFracXR, expFracYR, enable, "efxGTEefy");
  vorsk::Signal* efxLTEefy = compareLTE(expFracXR, expFracYR, enable, "efxLTEefy");
  vorsk::Signal* efxEQefy = compareEQ(expFracXR, expFracYR, enable, "efxEQefy");
  vorsk::Signal* efxGTefy = inv(efxLTEefy, enable, "efxGTefy");
  vorsk::Signal* efxLTefy = inv(efxGTEefy, enable, "efxLTefy");

  // 3. Signs and zeros.
  vorsk::Signal* oneIsNaN = Or(excX[3], excY[3], enable, "oneIsNaN");
  vorsk::Unsigned twoType(2);
  vorsk::Signal* sxLTsy =
      compareEQ(conc(signX, signY, "concSXSY"), constant(model, &twoType, 2, "two", base), enable, "sxLTsy");
  vorsk::Signal* sxGTsy =
      compareEQ(conc(signY, signX, "concSYSX"), constant(model, &twoType, 2, "two", base), enable, "sxGTsy");
  vorsk::Signal* sxEQsy = inv(Xor(signX, signY, enable, "xorSigns"), enable, "sxEQsy");
  vorsk::Signal* bothZero = And(excX[0], excY[0], enable, "bothZero");
  vorsk::Signal* invBothZero = inv(bothZero, enable, "invBothZero");
  vorsk::Signal* oneNotZero =
      Or(inv(excX[0], enable, "invExcXZ"), inv(excY[0], enable, "invExcYZ"), enable, "oneNotZero");

  // 4. The six comparisons.
  vorsk::Signal* rLT = Or(And(sxEQsy, mux(efxLTefy, efxGTefy, signX, enable, "expFracCompMuxLT"), enable,
                              "sxEQsyExpFracCompMuxLT"),
                          And(sxLTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rLT");
  vorsk::Signal* rLE = Or(And(sxEQsy, mux(efxLTEefy, efxGTEefy, signX, enable, "expFracCompMuxLE"), enable,
                              "sxEQsyExpFracCompMuxLE"),
                          sxLTsy, bothZero, enable, "rLE");
  vorsk::Signal* cmpEqXY = compareEQ(reinterpret(x, &patternType, "x"), reinterpret(y, &patternType, "y"), enable,
                                     "cmpEqXY");
  vorsk::Signal* bothInputsZero = And(excX[0], excY[0], enable, "bothInputsZero");
  vorsk::Signal* rEQ = Or(bothInputsZero, cmpEqXY, enable, "rEQ");
  vorsk::Signal* rGE = Or(And(sxEQsy, mux(efxGTEefy, efxLTEefy, signX, enable, "expFracCompMuxGE"), enable,
                              "sxEQsyExpFracCompMuxGE"),
                          sxGTsy, bothZero, enable, "GE");
  vorsk::Signal* rGT = Or(And(sxEQsy, mux(efxGTefy, efxLTefy, signX, enable, "expFracCompMux"), enable,
                              "sxEQsyExpFracCompMuxGT"),
                          And(sxGTsy, oneNotZero, invBothZero, enable, "signOrderingAndNotZero"), enable, "rGT");
  vorsk::Signal* rNEQ = Nor(bothInputsZero, cmpEqXY, enable, "rNEQ");

  // 5. Opcodes 4 to 9 pick the comparisons in that order; 0 with a NaN.
  vorsk::Unsigned threeType(3);
  vorsk::Signal* cmpMuxSel = sub(opSel, constant(model, &threeType, 4, "f4", base), enable, "cmpMuxSel");
  vorsk::Signal* opSelCmpRange = range(cmpMuxSel, 2, 0, &threeType, "opSelCmpRange");
  vorsk::Signal* resCmpPreExc =
      mux(std::vector<vorsk::Signal*>{rLT, rLE, rEQ, rGE, rGT, rNEQ}, opSelCmpRange, enable, "resCmpPreExc");
  vorsk::Signal* resCmp = mux(resCmpPreExc, zero(model, "zeroCmp", base), oneIsNaN, enable, "resCmp");

  // 6. The operand of x and y that is no NaN when exactly one is.
  auto notNaN = [&](vorsk::Signal* v, vorsk::Signal* nan, const std::string& invName, const std::string& maskName,
                    const std::string& patternName, const std::string& name) {
    vorsk::Signal* keep = reinterpret(inv(nan, enable, invName), &maskType, maskName);
    return And(keep, reinterpret(v, &patternType, patternName), enable, name);
  };
  vorsk::Signal* nanOut = And(excX[3], excY[3], enable, "nanOut");
  vorsk::Signal* yNotNaN = notNaN(y, excY[3], "invExcYN", "eN", "yR", "yNotNaN");
  vorsk::Signal* xNotNaN = notNaN(x, excX[3], "invExcXN", "eNX", "xR", "xNotNaN");
  vorsk::Signal* oneNaNOutput = Or(xNotNaN, yNotNaN, enable, "oneNaNOutput");

  // 7. Minimum and maximum, of values and of magnitudes.
  vorsk::Signal* invSX = inv(signX, enable, "invSX");
  vorsk::Signal* invSY = inv(signY, enable, "invSY");
  vorsk::Signal* selX = Or(And(invSX, signY, enable, "xPosYNeg"),
                           And(invSX, invSY, efxGTefy, enable, "xPosyPosXGtY"),
                           And(signX, signY, inv(efxGTefy, enable, "invEfxGTefy"), enable, "xNegyNegYGTX"), enable,
                           "selX");
  vorsk::Signal* sMinOrMax = range(opSel, 0, 0, &bitType, "sMinOrMax");
  vorsk::Signal* d0 = mux(x, y, sMinOrMax, enable, "d0");
  vorsk::Signal* d1 = mux(y, x, sMinOrMax, enable, "d1");
  vorsk::Signal* rMinMax = mux(d0, d1, selX, enable, "rMinMax");
  vorsk::Signal* selXMaxAbs = Or(efxGTefy, And(efxEQefy, invSX, enable, "xPosXGtY"), enable, "selXMaxAbs");
  vorsk::Signal* selXMinAbs = Or(efxLTefy, And(efxEQefy, signX, enable, "xPosXGtY"), enable, "selXMinAbs");
  vorsk::Signal* selXMag = mux(selXMinAbs, selXMaxAbs, sMinOrMax, enable, "selXMag");
  vorsk::Signal* rMinMaxAbs = mux(y, x, selXMag, enable, "rMinMaxAbs");
  vorsk::Signal* selMagOrReg = And(inv(range(opSel, 3, 3, &bitType, "opSel_idx3"), enable, "invOpSel_idx3"),
                                   range(opSel, 1, 1, &bitType, "opSel_idx1"), enable, "selMagOrReg");
  vorsk::Signal* rMinMaxBoth = mux(rMinMax, rMinMaxAbs, selMagOrReg, enable, "rMinMaxBoth");

  // 8. NaN handling of the minimum family.
  vorsk::Unsigned expType(wE);
  vorsk::Unsigned fracType(wF);
  auto canonicalNaN = [&](const std::string& n) {
    vorsk::Signal* expAllO = constant(model, &expType, (std::int64_t{1} << wE) - 1, "expAllO", base);
    vorsk::Signal* fracNaN = constant(model, &fracType, 1, "fracNaN", base);
    return conc(zero(model, "zeroSign", base), expAllO, fracNaN, n, &fpType);
  };
  vorsk::Signal* oneOutpoutFP = reinterpret(oneNaNOutput, &fpType, "oneOutpoutFP");
  vorsk::Signal* rPostNaN = mux(rMinMaxBoth, canonicalNaN("rMinMaxFinal_r1"), oneOutpoutFP,
                                canonicalNaN("rMinMaxFinal_r3"), conc(oneIsNaN, nanOut, "concOneIsNaNNanOut"), enable,
                                "rPostNaN");

  // 9. +0.
  vorsk::Signal* fpZero = reinterpret(constant(model, &patternType, 0, "zeroFP", base), &fpType, "fpZero");

  // 10. The clamp's second stage: the smaller of rPostNaN (the maximum of x
  // and y under opcode 11) and z, a NaN passed over.
  vorsk::Signal* nanOutStage2 = And(nanOut, excZ[3], enable, "nanOut_stage2");
  vorsk::Signal* oneIsNaNStage2 = Xor(nanOut, excZ[3], enable, "oneIsNaN_stage2");
  vorsk::Signal* xNotNaNStage2 = And(reinterpret(inv(nanOut, enable, "invExcNStage1"), &maskType, "eN_stage2"),
                                     reinterpret(rPostNaN, &patternType, "xR_stage2"), enable, "xNotNaN_stage2");
  vorsk::Signal* zNotNaNStage2 = And(reinterpret(inv(excZ[3], enable, "invExcZN"), &maskType, "eN2_stage2"),
                                     reinterpret(z, &patternType, "zR_stage2"), enable, "zNotNaN_stage2");
  vorsk::Signal* oneNaNOutputStage2 = Or(xNotNaNStage2, zNotNaNStage2, enable, "oneNaNOutput_stage2");
  vorsk::Signal* expFracXX =
      reinterpret(conc(exponent(rPostNaN, "expXX"), fraction(rPostNaN, "fracXX"), "expFracXX"), &magnitudeType,
                  "expFracXXR");
  vorsk::Signal* efxxLTEefz = compareLTE(expFracXX, expFracZR, enable, "efxxLTEefz");
  vorsk::Signal* invEfxxLTEefz = inv(efxxLTEefz, enable, "invEfxxLTEefz");
  vorsk::Signal* invEfxxGTefz = inv(invEfxxLTEefz, enable, "invEfxxGTefz");
  vorsk::Signal* signMinOp = sign(rPostNaN, "signMinOp");
  vorsk::Signal* invSignXX = inv(signMinOp, enable, "invSignXX");
  vorsk::Signal* invSZ = inv(signZ, enable, "invSZ");
  vorsk::Signal* selXStage2 = Or(And(invSignXX, signZ, enable, "xPosYNeg"),
                                 And(invSignXX, invSZ, invEfxxLTEefz, enable, "xPosyPosXGtY"),
                                 And(signMinOp, signZ, invEfxxGTefz, enable, "xNegyNegYGTX"), enable, "selX_stage2");
  vorsk::Signal* rSaturatePreExc = mux(rPostNaN, z, selXStage2, enable, "rSaturatePreExc");
  vorsk::Signal* rSaturate =
      mux(rSaturatePreExc, canonicalNaN("rSaturate_r1"), reinterpret(oneNaNOutputStage2, &fpType, "oneOutputStage2"),
          canonicalNaN("rSaturate_r3"), conc(oneIsNaNStage2, nanOutStage2, "concOneIsNaNNanOut_stage2"), enable,
          "rSaturate");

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
