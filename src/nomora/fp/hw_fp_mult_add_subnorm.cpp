// The multiplier with subnormal support: x y rounded to nearest with ties
// to even, subnormal operands and results included. Inputs x, y, a one-bit
// select (checked, not used: the core always multiplies) and the enable;
// one output.

#include "nomora/fp/hw_fp_mult_add_subnorm.h"

#include <algorithm>

#include "mqx_common/builders.h"
#include "mqx_common/options.h"
#include "nomora/framework/fp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Builds a floating-point multiplier twice over: as a numeric model in MPFR and as a netlist of
// integer operators. The model multiplies and rounds in one step, while decompose checks the ports
// and hands this object to the shared frame. The kernel computes a left-shifted and a
// right-shifted product side by side and picks one by the sign of the biased exponent sum. One
// rounder serves both paths, and zeros, infinities and NaNs are patched in afterwards from flags
// taken off the operands. The widths m_wE and m_wF are shared state, which the kernel overwrites
// from the signals it is given.
DMFloatMultOrAddWSubnorm::DMFloatMultOrAddWSubnorm(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatMultOrAddWSubnorm::DMFloatMultOrAddWSubnorm(const DMFloatMultOrAddWSubnorm& other) = default;
DMFloatMultOrAddWSubnorm& DMFloatMultOrAddWSubnorm::operator=(const DMFloatMultOrAddWSubnorm& other) = default;
DMFloatMultOrAddWSubnorm::~DMFloatMultOrAddWSubnorm() = default;

int DMFloatMultOrAddWSubnorm::getClassId() { return m_classId.getId(); }
int DMFloatMultOrAddWSubnorm::getTypeId() const { return getClassId(); }

void DMFloatMultOrAddWSubnorm::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                        std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings,
                                        bool subnormalize) {
  // Only the first precision and rounding mode are read, and in[2], the select, plays no part in
  // the value.
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_mul(r, in[0].fp, in[1].fp, roundings[0]);
  // The ternary value tells MPFR which way the product was already rounded, so the second rounding
  // to a subnormal's shorter precision does not round twice. It must come from the multiplication
  // just above and use the same mode. MPFR takes the start of the subnormal range from its current
  // minimum exponent.
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE operands of one format (y of other widths is refused naming both
// formats), a fixed-point select of one bit, and the model's subnormal
// option.
bool DMFloatMultOrAddWSubnorm::decompose(CMathFunc* unit) {
  const CFuncUnit::Port* portX = unit->getInPort(0);
  const CFuncUnit::Port* portY = unit->getInPort(1);
  const CFuncUnit::Port* portS = unit->getInPort(2);
  // The format check of the frame comes first; on IEEE ports the core
  // needs the model's subnormal support and a select of one bit.
  if (portX->isIEEE() && portY->isIEEE()) {
    const bool subnormals = unit->GetModel()->getOptionValue(floatOption::subnormals) != 0;
    if (!subnormals)
      ::zarn_assert_handler("portX.isIEEE() && portY.isIEEE() && subnormals", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                            "Component requires subnormal support.");
    // Only a fixed-point select is asked for its width here; a select of another kind is left to
    // the frame, whose operand list describes it.
    if (portS->isFixedPoint() && portS->getW() != 1)
      ::zarn_assert_handler("s->getType()->width()==1", __FILE__, __LINE__, __PRETTY_FUNCTION__,
                            "DMFloatMultOrAddWSubnorm: the select input must be one bit wide");
  }
  using Operand = nomora::FPCoreFrame::Operand;
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatMultOrAddWSubnorm";
  frame.operands = {{"x", Operand::PLAIN_IEEE}, {"y", Operand::PLAIN_IEEE, 0, false, true},
                    {"s", Operand::PLAIN_UNSIGNED, 1, true}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatMultOrAddWSubnorm: supported input formats are IEEE and FPLib"};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "addR_uid%d";
  output.resultNetCheck = {"sRMulN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The significands' product normalised by a left shift (stopped where the
// exponent would fall below 1) or, below the normal range, by a right
// shift keeping a sticky bit, rounded to nearest even, then the exception
// stage.
void DMFloatMultOrAddWSubnorm::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                               vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==3, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  Signal* s = is[2];
  const FloatingPoint* fpX = x->fp();
  const FloatingPoint* fpY = y->fp();
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY), nullptr);
  ZARN_ASSERT(s->getType()->width()==1, nullptr);
  // The operands' own type replaces the widths given at construction, and every width and constant
  // below derives from these two.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };

  // 2.
  Signal* fracX = fraction(x, "fracX");
  Signal* expX = exponent(x, "expX");
  Signal* signX = sign(x, "signX");
  Signal* fracY = fraction(y, "fracY");
  Signal* expY = exponent(y, "expY");
  Signal* signY = sign(y, "signY");
  Unsigned expFracType(wE + wF);
  Signal* expFracX = conc(expX, fracX, "expFracX", &expFracType);
  Signal* expFracY = conc(expY, fracY, "expFracY", &expFracType);
  // Exponent and fraction joined as one unsigned integer order the operands by magnitude, the sign
  // being left out. The result does not depend on this order, since the product and the exponent
  // sum are symmetric; step 6 and the sign logic read x and y directly.
  Signal* expFracXGtEY = compareGTE(expFracX, expFracY, enable, "expFracXGtEY");

  // 3 and 4.
  Signal* a = mux(expFracY, expFracX, expFracXGtEY, enable, "a");
  Signal* b = mux(expFracX, expFracY, expFracXGtEY, enable, "b");
  Unsigned expType(wE);
  Unsigned fracType(wF);
  Signal* expA = range(a, wE + wF - 1, wF, &expType, "expA");
  Signal* fracA = range(a, wF - 1, 0, &fracType, "fracA");
  Signal* expB = range(b, wE + wF - 1, wF, &expType, "expB");
  Signal* fracB = range(b, wF - 1, 0, &fracType, "fracB");
  // The hidden bit is 1 only for a nonzero exponent field, so a subnormal enters the product as
  // 0.fraction with no prior normalisation.
  Signal* orRExpA = OrR(expA, enable, "orRExpA");
  Signal* orRExpB = OrR(expB, enable, "orRExpB");
  FixedPoint mantType(wF + 1, wF, false);
  Signal* mantA = conc(orRExpA, fracA, "mantA", &mantType);
  Signal* mantB = conc(orRExpB, fracB, "mantB", &mantType);

  // 5.
  Signal* constOneOnExpWidth = cst(wE, 1, "constOneOnExpWidth");
  Signal* cstZeroWe = cst(wE, 0, "cstZeroWe");
  Signal* fracCstZeroWF = cst(wF, 0, "fracCstZeroWF");
  Signal* expAllOnes = cst(wE, (std::int64_t{1} << wE) - 1, "expAllOnes");
  Signal* cstZeroWf = cst(wF, 0, "cstZeroWf");
  Signal* cstOneWf = cst(wF, 1, "cstOneWf");
  Signal* cstBias = cst(wE, bias, "cstBias");

  // 6. Subnormals and zeros take the exponent 1.
  Signal* xIsZeroOrSubnorm = inv(OrR(expX, enable, "xIsNotZeroOrSubnorm"), enable, "xIsZeroOrSubnorm");
  Signal* yIsZeroOrSubnorm = inv(OrR(expY, enable, "yIsNotZeroOrSubnorm"), enable, "yIsZeroOrSubnorm");
  // A subnormal has the scale of exponent 1 and not 0; without this substitution its products
  // would come out at half their value.
  Signal* nExpX = mux(expX, constOneOnExpWidth, xIsZeroOrSubnorm, enable, "nExpX");
  Signal* nExpY = mux(expY, constOneOnExpWidth, yIsZeroOrSubnorm, enable, "nExpY");
  Signal* expSum = add(nExpX, nExpY, enable, "expSum");
  // This can be negative. In single precision two subnormals give 1 + 1 - 127 = -125, and the sign
  // later decides between the two shift paths.
  Signal* expSumMBias = sub(expSum, cstBias, enable, "expSumMBias");

  // 7.
  Signal* mantProd = mult(mantA, mantB, enable, "mantProd");
  Signal* zM = lzc(mantProd, enable, "zM");

  // 8.
  Signal* expForLeftShift = rangeS(expSumMBias, zM->getType(), false, "expForLeftShift");
  Signal* selectForLeftShiftValue = compareGT(zM, expSumMBias, enable, "selectForLeftShiftValue");
  // Single precision, x = 2^-149: with y = 2^30 the sum is 1 + 157 - 127 = 31 and the count 24, so
  // the shift is 24 and the exponent 31 - 24 + 1 = 8, which is 2^-119. With y = 2^10 the sum is
  // 11, below 24, so the shift stops at 11 and the result stays subnormal with fraction 2^10.
  Signal* leftShiftValue = mux(zM, expForLeftShift, selectForLeftShiftValue, enable, "leftShiftValue");
  Signal* alignedProdLeftShiftFull =
      leftShift(mantProd, leftShiftValue, leftShiftValue->getType()->width(), enable, "alignedProdLeftShiftFull");
  // Keeps wF + 1 significand bits and a guard bit; the wF bits below are folded into the sticky
  // bit. Both paths must deliver this same layout of wF + 3 bits for the mux in step 10.
  Signal* postLeftShiftMantG = range(alignedProdLeftShiftFull, 2 * wF + 1, wF, nullptr, "postLeftShiftMantG");
  Signal* postLeftSticky =
      OrR(range(alignedProdLeftShiftFull, wF - 1, 0, nullptr, "postLeftShiftStickyRange"), enable, "postLeftSticky");
  Signal* postLeftShiftMant = conc(postLeftShiftMantG, postLeftSticky, "postLeftShiftMant");

  // 9. The amount reads all its bits, at least wF + 2 (an amount beyond
  // wF + 2 leaves less than half the smallest subnormal).
  Signal* preparedMantForRightShift =
      conc(range(mantProd, 2 * wF + 1, wF - 1, nullptr, "preparedMantForRightShiftG"),
           OrR(range(mantProd, wF - 2, 0, nullptr, "preparedMantForRightShiftTRange"), enable,
               "preparedMantForRightShiftT"),
           "preparedMantForRightShift");
  // Single precision, 2^-100 times 2^-40: the sum is 27 + 87 - 127 = -13, so the product moves
  // right by 13 and gives fraction 2^9, which is 2^-140. For a positive sum the cast value is
  // meaningless and the mux of step 10 ignores it.
  Signal* negated = sub(cst(1, 0, "zeroForRightShift"), expSumMBias, enable, "rightShiftValueSigned");
  Signal* rightShiftValueFull = CastUnsigned(negated, "rightShiftValueFull");
  const int n = std::max(wF + 2, rightShiftValueFull->getType()->width());
  Signal* rightShiftMantFull =
      rightShift(preparedMantForRightShift, rightShiftValueFull, n, enable, "rightShiftMantFull", false);
  // The shifter's output has n extra low bits that hold what was shifted out. With wF = 23 and n =
  // 25 the top index is 51: bits 51 to 27 are the significand and guard, bits 26 to 0 feed the
  // sticky bit.
  const int top = wF + 4 + n - 1;
  Signal* postRightShiftMant =
      conc(range(rightShiftMantFull, top, n + 2, nullptr, "rightShiftMantFullG"),
           OrR(range(rightShiftMantFull, n + 1, 0, nullptr, "rightShiftmantFullTRange"), enable, "rightShiftmantFullT"),
           "postRightShiftMant");

  // 10.
  Signal* preRoundStageMantSelect =
      compareLTE(expSumMBias, cst(1, 0, "zeroForSelect"), enable, "preRoundStageMantSelect");
  Signal* preRoundStageMant =
      mux(postLeftShiftMant, postRightShiftMant, preRoundStageMantSelect, enable, "preRoundStageMant");

  // 11.
  Signal* expSumMBiasMz = sub(expSumMBias, zM, enable, "expSumMBiasMz");
  // The added 1 accounts for the top product bit weighing 2: a product in [1, 2) has one leading
  // zero and so keeps the plain sum as its exponent.
  Signal* expSumMBiasMzP1 = add(expSumMBiasMz, cst(1, 1, "oneForExp"), enable, "expSumMBiasMzP1");
  // Either a right shift or a stopped left shift leaves the significand at the scale of exponent
  // 1, whatever its leading bit is.
  Signal* preRoundStageExpSelect =
      Or(preRoundStageMantSelect, selectForLeftShiftValue, enable, "preRoundStageExpSelect");
  Signal* oneForMux = constant(model, expSumMBiasMzP1->getType(), 1, "oneForMux", base);
  Signal* expPostDatapathMux = mux(expSumMBiasMzP1, oneForMux, preRoundStageExpSelect, enable, "expPostDatapathMux");

  // 12.
  Signal* multL = of(preRoundStageMant, 2, "multL");
  Signal* multG = of(preRoundStageMant, 1, "multG");
  Signal* multT = of(preRoundStageMant, 0, "multT");
  // A tie (guard 1, sticky 0) rounds up only when the last kept bit is 1, which makes it even.
  Signal* rndForMult = And(multG, Or(multL, multT, enable, "orMultLMultT"), enable, "rndForMult");
  Unsigned mantRoundType(wF + 1);
  Signal* mantForRound = range(preRoundStageMant, wF + 2, 2, &mantRoundType, "mantForRound");
  Signal* mantMultPostRnd = add(mantForRound, rndForMult, enable, "mantMultPostRnd");
  // A carry out happens only when all wF + 1 bits were ones. The fraction bits are then all zero,
  // so raising the exponent is enough and no shift is needed.
  Signal* ovfBitMul = of(mantMultPostRnd, wF + 1, "ovfBitMul");
  Signal* msbBitMul = of(mantMultPostRnd, wF, "msbBitMul");
  Signal* uESMul = add(expPostDatapathMux, ovfBitMul, enable, "uESMul");

  // 13. Without flushing: a subnormal operand raises none of the four.
  const std::vector<Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<Signal*> excY = getExceptions(y, enable, false, false, "excY");
  Signal* xNotSubnorm = Or(excX[0], excX[1], excX[2], excX[3], enable, "xNotSubnorm");
  Signal* excXSubnorm = inv(xNotSubnorm, enable, "excXSubnorm");
  Signal* yNotSubnorm = Or(excY[0], excY[1], excY[2], excY[3], enable, "yNotSubnorm");
  Signal* excYSubnorm = inv(yNotSubnorm, enable, "excYSubnorm");
  // Two subnormal operands give less than half the smallest subnormal, a
  // zero, where 2 (1 - bias) <= -bias - wF (bias >= wF + 2); at narrower
  // exponents (5 bits with 23 fraction bits) their product is a subnormal
  // number, which the right shift of step 9 computes like any other.
  Signal* bothSubnorm = bias >= wF + 2 ? And(excXSubnorm, excYSubnorm, enable, "bothSubnorm")
                                       : cst(1, 0, "bothSubnormNeverZero");

  // 14.
  Signal* uesMulIsOne = compareEQ(uESMul, cst(1, 1, "oneForCompare"), enable, "uesMulIsOne");
  // Exponent 1 without a leading bit is a subnormal, whose exponent field must be 0. If rounding
  // carries a subnormal up to the smallest normal number, the leading bit is set and the field
  // stays 1.
  Signal* uesOneMsbZero = And(uesMulIsOne, inv(msbBitMul, enable, "invMsbBitMul"), enable, "uesOneMsbZero");
  Signal* uesMulIsLTEZ = compareLTE(uESMul, cst(1, 0, "zeroForLTE"), enable, "uesMulIsLTEZ");
  // A zero operand needs its own reset: 2^127 times 0 gives a sum of 254 + 1 - 127 = 128 and a
  // count of 48, hence an exponent of 81 under a zero fraction.
  Signal* oneIsZeroMult = Or(excX[0], excY[0], enable, "oneIsZeroMult");
  Signal* resetExpCondition =
      Or(bothSubnorm, uesOneMsbZero, uesMulIsLTEZ, oneIsZeroMult, enable, "resetExpCondition");
  Signal* expNegative = compareLT(uESMul, cst(1, 0, "zeroForLT"), enable, "expNegative");
  Signal* resetFracCondition = Or(bothSubnorm, expNegative, enable, "resetFracCondition");

  // 15.
  Signal* mantMultPreExc = range(mantMultPostRnd, wF - 1, 0, &fracType, "mantMultPreExc");
  Signal* fracPreExc = mux(mantMultPreExc, cstZeroWf, resetFracCondition, enable, "fracPreExc");
  // Dropping the high bits is harmless for an exponent too large for the field, since step 17 then
  // puts all ones in its place.
  Signal* expMultPreExcR = range(uESMul, wE - 1, 0, &expType, "expMultPreExcR");
  Signal* expMultPreExc = mux(expMultPreExcR, cstZeroWe, resetExpCondition, enable, "expMultPreExc");
  Signal* signMulPreExc = Xor(signX, signY, enable, "signMulPreExc");

  // 16.
  Signal* oneIsNan = Or(excX[3], excY[3], enable, "oneIsNan");
  // Only a true zero against an infinity gives a NaN; a subnormal against an infinity gives an
  // infinity.
  Signal* xInfyZero = And(excX[2], excY[0], enable, "xInfyZero");
  Signal* xZeroYInf = And(excX[0], excY[2], enable, "xZeroYInf");
  Signal* resIsNaNMult = Or(oneIsNan, xInfyZero, xZeroYInf, enable, "resIsNaNMult");
  // The comparison follows rounding, so an exponent of 254 carried to 255 counts as overflow in
  // single precision.
  Signal* expGtThanMaxExp = compareGTE(uESMul, expAllOnes, enable, "expGtThanMaxExp");
  Signal* xSubnormYInf = And(excXSubnorm, excY[2], enable, "xSubnormYInf");
  Signal* xInfYSubnorm = And(excX[2], excYSubnorm, enable, "xInfYSubnorm");
  Signal* xNormalYInf = And(excX[1], excY[2], enable, "xNormalYInf");
  Signal* xInfYNormal = And(excX[2], excY[1], enable, "xInfYNormal");
  // Limiting overflow to two normal operands keeps a NaN operand, whose exponent field is all
  // ones, from raising the infinity flag as well.
  Signal* bothRegularAndOverflow = And(excX[1], excY[1], expGtThanMaxExp, enable, "bothRegularAndOverflow");
  Signal* bothInf = And(excX[2], excY[2], enable, "bothInf");
  Signal* resIsInfMult = Or(xSubnormYInf, xInfYSubnorm, xNormalYInf, xInfYNormal,
                            Or(bothRegularAndOverflow, bothInf, enable, "overflowOrBothInf"), enable, "resIsInfMult");
  Signal* multResIsNanOrInf = Or(resIsInfMult, resIsNaNMult, enable, "multResIsNanOrInf");

  // 17.
  Signal* expPostExcMul = mux(expMultPreExc, expAllOnes, multResIsNanOrInf, enable, "expPostExcMul");
  Signal* concNanInfMult = conc(resIsNaNMult, resIsInfMult, "concNanInfMult");
  // The NaN flag is the high bit of the selector: 0 keeps the computed fraction, 1 (infinity)
  // clears it, and 2 or 3 set it to 1, because a zero fraction under an all-ones exponent would
  // read as infinity.
  Signal* fracPostExcMul =
      mux(fracPreExc, fracCstZeroWF, cstOneWf, cstOneWf, concNanInfMult, enable, "fracPostExcMul");

  // 18. A NaN result is positive, as every floating-point unit gives it;
  // other results take the XOR of the operands' signs.
  Signal* signMulPostExc =
      And(signMulPreExc, inv(resIsNaNMult, enable, "invResIsNaNMult"), enable, "signMulPostExc");
  FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(signMulPostExc, expPostExcMul, fracPostExcMul, "sRMul", &type));
}
