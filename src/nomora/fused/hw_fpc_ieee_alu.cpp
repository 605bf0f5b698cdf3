// The FPC-IEEE adder/subtractor core. Inputs x, its exception code, y, its
// exception code, the operation (0 adds) and the enable; the result and its
// exception code.
//
// The datapath (shared with the FPC adder, hw_fpc_alu): the operands are
// ordered so that the one of the larger exponent, or the non-zero one, is on
// the left; the right one is aligned by a shift of the exponent difference,
// clamped to wF + 4 (every larger difference, and any zero operand, shifts
// by wF + 4: at that distance the right operand only counts as the sticky
// bit, and a zero one is kept out of it); the mantissas are added or
// subtracted in two's complement and the magnitude taken. The FPC-IEEE form
// normalises by a leading-zero count, rounds once with the rounding type at
// wF fraction bits (guard, sticky and last bit; a carry out of the mantissa
// raises the exponent) and gives the zero code for an exact cancellation,
// negative under rounding type 1 only. No overflow or underflow test is
// made: the exponent is carried on in the format's two extra bits.
//
// The clamp: a difference is clamped whenever it is above wF + 4, not only
// when a bit at or above bitsForValue(wF + 4) is set. Below that bit the
// shifter's extra wF + 4 low bits could not hold the aligned operand, whose
// leading one could leave the shift result and with it the sticky bit, so
// that directed roundings went wrong.

#include "nomora/fused/hw_fpc_ieee_alu.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFPCIEEEALU::DMFloatFPCIEEEALU(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEALU: Unsupported rounding type");
}

DMFloatFPCIEEEALU::DMFloatFPCIEEEALU(const DMFloatFPCIEEEALU& other) = default;
DMFloatFPCIEEEALU& DMFloatFPCIEEEALU::operator=(const DMFloatFPCIEEEALU& other) = default;
DMFloatFPCIEEEALU::~DMFloatFPCIEEEALU() = default;

int DMFloatFPCIEEEALU::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEALU::getTypeId() const { return getClassId(); }

namespace nomora {

namespace {

// The operand a code stands for: NaN, a zero or an infinity of the number's
// sign, or the number itself.
void operandOf(mpfr_ptr target, mpfr_srcptr number, unsigned code) {
  const int sign = mpfr_signbit(number) ? -1 : 1;
  if (code & FPC_NAN) {
    mpfr_set_nan(target);
  } else if (code & FPC_ZERO) {
    mpfr_set_zero(target, sign);
  } else if (code & FPC_INFINITY) {
    mpfr_set_inf(target, sign);
  } else {
    mpfr_set_prec(target, mpfr_get_prec(number));
    mpfr_set(target, number, MPFR_RNDN);
  }
}

} // namespace

void fpcAddFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings) {
  ZARN_ASSERT(!roundings.empty(), "an FPC core's model is given its rounding mode");
  ZARN_ASSERT(in.size() >= 5, "an FPC adder's model is given x, its code, y, its code and the select");
  mpfr_t x, y;
  mpfr_inits2(MPFR_PREC_MIN, x, y, static_cast<mpfr_ptr>(nullptr));
  operandOf(x, in[0].fp, fpcCodeValue(in[1].fp));
  operandOf(y, in[2].fp, fpcCodeValue(in[3].fp));
  const bool subtract = mpfr_number_p(in[4].fp) && !mpfr_zero_p(in[4].fp);
  mpfr_ptr r = fpcResult(precisions);
  if (subtract)
    mpfr_sub(r, x, y, roundings[0]);
  else
    mpfr_add(r, x, y, roundings[0]);
  mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
  appendFPCValue(out, r);
  appendFPCCode(out, fpcCodeOf(r));
}

bool decomposeFPCAdd(CMathFunc* unit, const char* core, bool fpcForm, std::int32_t roundingType, std::uint32_t& wE,
                     std::uint32_t& wF) {
  using Operand = FPCoreFrame::Operand;
  FPCoreFrame frame = fpcCoreFrame(core, {{"x"},
                                          {"xExc", Operand::EXCEPTION_CODE},
                                          {"y"},
                                          {"yExc", Operand::EXCEPTION_CODE},
                                          {"s", Operand::ONE_BIT}});
  if (fpcForm)
    frame.outputs = {fpcNumberOutput("addfpcR_uid%d", "rN!=NULL", false),
                     fpcCodeOutput("addfpcRExc_uid%d", "rExcNN!=NULL")};
  else
    frame.outputs = {fpcNumberOutput("addR_uid%d", "rN!=NULL", false), fpcCodeOutput("addRExc_uid%d", "rExcN!=NULL")};
  return frame.decompose(
      unit,
      [&](const FPCoreFrame::Inputs& in) {
        CModel* model = in.model;
        vorsk::Signal* e = in.enable;
        const int we = static_cast<int>(wE);
        const int wf = static_cast<int>(wF);
        auto unsignedType = [&](int w) { return model->adoptType(new vorsk::Unsigned(w)); };
        auto constantOf = [&](int w, std::int64_t v, const std::string& name) {
          return constant(model, unsignedType(w), v, name, in.base);
        };
        const auto& fx = in.fields[0];
        const auto& fy = in.fields[1];
        vorsk::Signal* xExc = in.signals[1];
        vorsk::Signal* yExc = in.signals[3];
        vorsk::Signal* s = in.signals[4];
        vorsk::Signal* expX = CastSigned(fx.exp, "expXSigned");
        vorsk::Signal* expY = CastSigned(fy.exp, "expYSigned");
        vorsk::Signal* xExcI = of(xExc, 2, "xExcI");
        vorsk::Signal* xExcZ = of(xExc, 1, "xExcZ");
        vorsk::Signal* xExcN = of(xExc, 0, "xExcN");
        vorsk::Signal* xExcR = inv(OrR(xExc, e, "xExcROr"), e, "xExcR");
        vorsk::Signal* yExcI = of(yExc, 2, "yExcI");
        vorsk::Signal* yExcZ = of(yExc, 1, "yExcZ");
        vorsk::Signal* yExcN = of(yExc, 0, "yExcN");
        vorsk::Signal* yExcR = inv(OrR(yExc, e, "yExcROr"), e, "yExcR");

        // 1. Operand order: the larger exponent, or the non-zero operand, on
        // the left.
        vorsk::Signal* subExponentOne = sub(expX, expY, e, "subExponentOne");
        vorsk::Signal* subExponentTwo = sub(expY, expX, e, "subExponentTwo");
        vorsk::Signal* exponentSwitch0 = And(msbU(subExponentOne, "msbSubExponentOne"), inv(yExcZ, e, "invYExcZ"), e,
                                             "exponentSwitch0");
        vorsk::Signal* exponentSwitch = Or(xExcZ, exponentSwitch0, e, "exponentSwitch");
        vorsk::Signal* invExponentSwitch = inv(exponentSwitch, e, "invExponentSwitch");
        vorsk::Signal* oneIsZero = Or(xExcZ, yExcZ, e, "oneIsZero");

        // 2. Alignment shift, clamped to wF + 4.
        const int maxShift = wf + 4;
        const int b = static_cast<int>(simulation::bitsForValue(maxShift));
        vorsk::Signal* preShiftNode = mux(subExponentOne, subExponentTwo, exponentSwitch, e, "preShiftNode");
        // In the difference's type when that holds it: at (3,41) 46 wrapped
        // to -18 in 6 signed bits, every difference was clamped and the
        // right operand always aligned away.
        vorsk::Signal* cstMaxShift = nomora::boundConstant(maxShift, preShiftNode, "cstMaxShift");
        vorsk::Signal* shiftMax = compareGT(preShiftNode, cstMaxShift, e, "shiftMax");
        vorsk::Signal* maxOrOneIsZero = Or(shiftMax, oneIsZero, e, "maxOrOneIsZero");
        vorsk::Signal* shiftNodeFull = mux(preShiftNode, cstMaxShift, maxOrOneIsZero, e, "shiftNodeFull");
        vorsk::Signal* shiftNode = range(shiftNodeFull, b - 1, 0, unsignedType(b), "shiftNode");

        // 3. Mantissas.
        vorsk::Signal* mantissaLeft = nullptr;
        vorsk::Signal* mantissaRight = nullptr;
        vorsk::Signal* mantissaLeftNode = nullptr;
        vorsk::Signal* zz = constantOf(2, 0, "zz");
        if (fpcForm) {
          // The leading one is part of the field: a zero operand's mantissa
          // is chosen as zeros by tables.
          vorsk::Signal* muxSelWires = conc(xExcZ, yExcZ, exponentSwitch, "muxSelWires");
          vorsk::Signal* cstZeroWF = constantOf(wf, 0, "cstZeroWF");
          vorsk::Signal* frX = reinterpret(fx.frac, unsignedType(wf), "fracXBits");
          vorsk::Signal* frY = reinterpret(fy.frac, unsignedType(wf), "fracYBits");
          vorsk::Signal* muxSelLeft = table(muxSelWires, {0, 1, 0, 2, 2, 1, 2, 2}, unsignedType(2), e, "muxSel");
          mantissaLeft = mux(frX, frY, cstZeroWF, cstZeroWF, muxSelLeft, e, "mantissaLeft");
          vorsk::Signal* muxSelRight = table(muxSelWires, {0, 1, 2, 1, 0, 2, 2, 2}, unsignedType(2), e, "muxSel");
          mantissaRight = mux(frY, frX, cstZeroWF, cstZeroWF, muxSelRight, e, "mantissaRight");
          mantissaLeftNode = conc(zz, mantissaLeft, zz, "mantissaLeftNode", unsignedType(wf + 4));
        } else {
          mantissaLeft = mux(fx.frac, fy.frac, exponentSwitch, e, "mantissaLeft");
          mantissaRight = mux(fy.frac, fx.frac, exponentSwitch, e, "mantissaRight");
          vorsk::Signal* notHiddenOneLeft = Or(And(exponentSwitch, yExcZ, e, "yZeroAndLarge"),
                                               And(invExponentSwitch, xExcZ, e, "xIsZero"), e, "notHiddenOneLeft");
          vorsk::Signal* hiddenOneLeftNode = inv(notHiddenOneLeft, e, "hiddenOneLeftNode");
          vorsk::Signal* notHiddenOneRight = Or(And(exponentSwitch, xExcZ, e, "xZeroAndLarge"),
                                                And(invExponentSwitch, yExcZ, e, "yIsZeroAndLarge"), e,
                                                "notHiddenOneRight");
          vorsk::Signal* hiddenOneRight = inv(notHiddenOneRight, e, "hiddenOneRight");
          vorsk::Signal* zzz = conc(zz, hiddenOneLeftNode, "zzz");
          mantissaLeftNode =
              conc(zzz, mantissaLeft, constantOf(3, 0, "zzo"), "mantissaLeftNode", unsignedType(wf + 6));
          mantissaRight = conc(hiddenOneRight, mantissaRight, "mantissaRightNode", unsignedType(wf + 1));
        }

        // 4. Shift (and, for the FPC-IEEE form, the sticky bit).
        vorsk::Signal* aluRight = nullptr;
        if (fpcForm) {
          vorsk::Signal* shiftBusNode = rightShift(mantissaRight, shiftNode, wf + 2, e, "shiftBusNode");
          vorsk::Signal* mantissaOnly = range(shiftBusNode, 2 * wf + 1, wf, nullptr, "shiftBusNodeMantissaOnly");
          aluRight = conc(zz, mantissaOnly, "aluRight", unsignedType(wf + 4));
        } else {
          vorsk::Signal* shiftBusNode = rightShift(mantissaRight, shiftNode, wf + 4, e, "shiftBusNode");
          vorsk::Signal* mantissaOnly = range(shiftBusNode, 2 * wf + 4, wf + 2, nullptr, "shiftBusNodeMantissaOnly");
          vorsk::Signal* shiftedOut = OrR(range(shiftBusNode, wf + 1, 0, nullptr, "shiftBusNodeLow"), e, "stickyOr");
          vorsk::Signal* stickyBit = And(shiftedOut, inv(oneIsZero, e, "invOneIsZero"), e, "stickyBit");
          aluRight = conc(zz, mantissaOnly, stickyBit, "aluRight", unsignedType(wf + 6));
        }
        const int aluWidth = fpcForm ? wf + 4 : wf + 6;

        // 5. Add or subtract, then the magnitude.
        vorsk::Signal* invertRight =
            Xor(s, Xor(fx.sign, fy.sign, e, "invertRight0"), e, "invertRight");
        vorsk::Signal* aluRightNode = Xor(aluRight, CastSigned(invertRight, "invertRightAll"), e, "aluRightNode");
        vorsk::Signal* aluExt = addWithCarryAndReset(mantissaLeftNode, aluRightNode, invertRight,
                                                     zero(model, "aluReset", in.base), e, "aluExt");
        vorsk::Signal* alu =
            range(aluExt, aluWidth - 1, 0, model->adoptType(new vorsk::Signed(aluWidth)), "alu");
        vorsk::Signal* aluSign = msbU(alu, "aluSign");
        vorsk::Signal* absNode = Xor(alu, CastSigned(aluSign, "aluSignAll"), e, "absNode");
        vorsk::Signal* abs = add(absNode, aluSign, e, "abs");
        vorsk::Signal* midMantissa = range(abs, aluWidth - 2, 0, nullptr, "midMantissa");

        // 7. Sign.
        vorsk::Signal* opSign = Xor(fy.sign, s, e, "opSign");
        vorsk::Signal* rSign0 = Or(And(fx.sign, invExponentSwitch, e, "rSignCond0"),
                                   And(exponentSwitch, opSign, e, "rSignCond1"), e, "rSign0");
        vorsk::Signal* rSignPreExc = Xor(rSign0, aluSign, e, "rSignPreExc");

        // 8. Exceptions.
        vorsk::Signal* addOpsDifferentSign = Xor(fx.sign, opSign, e, "addOpsDifferentSign");
        vorsk::Signal* sameSign = inv(addOpsDifferentSign, e, "addOpsSameSign");
        vorsk::Signal* excRZLevel0 = And(xExcZ, yExcZ, e, "excRZLevel0");
        vorsk::Signal* infPlusInf = And(xExcI, yExcI, sameSign, e, "infPlusInf");
        vorsk::Signal* infOpZRY = And(yExcI, Or(xExcZ, xExcR, e, "xZeroOrReg"), e, "InfOpZRY");
        vorsk::Signal* infOpZRX = And(xExcI, Or(yExcZ, yExcR, e, "yZeroOrReg"), e, "InfOpZRX");
        vorsk::Signal* excRILevel0 = Or(infPlusInf, infOpZRY, infOpZRX, e, "excRILevel0");
        vorsk::Signal* excRNLevel0 =
            Or(xExcN, yExcN, And(xExcI, yExcI, addOpsDifferentSign, e, "infMinusInf"), e, "excRNLevel0");
        vorsk::Signal* rSignRL0Inf = Or(And(infPlusInf, fx.sign, e, "rSignRL0InfCond0"),
                                        And(xExcI, fx.sign, e, "rSignRL0InfCond1"),
                                        And(yExcI, opSign, e, "rSignRL0InfCond2"), e, "rSignRL0Inf");
        vorsk::Signal* concSignOp = conc(fx.sign, s, fy.sign, "concSignOp");
        const std::vector<std::int64_t> zeroSigns =
            roundingType == 1 ? std::vector<std::int64_t>{0, 1, 1, 0, 1, 1, 1, 1}
                              : std::vector<std::int64_t>{0, 0, 0, 0, 0, 1, 1, 0};
        vorsk::Signal* rSignRL0Zero = table(concSignOp, zeroSigns, unsignedType(1), e, "rSignRL0Zero");
        vorsk::Signal* noInitialExc =
            inv(Or(excRZLevel0, excRILevel0, excRNLevel0, e, "oneInitialExc"), e, "noInitialExc");
        vorsk::Signal* zSign = And(excRZLevel0, rSignRL0Zero, e, "zSign");
        vorsk::Signal* iSign = And(excRILevel0, rSignRL0Inf, e, "iSign");

        // 10. The exponent base: y's when it is the larger regular operand
        // or x is zero.
        vorsk::Signal* regNumbersSwitch = And(exponentSwitch, xExcR, yExcR, e, "regNumbersSwitch");
        vorsk::Signal* muxSelCond = Or(regNumbersSwitch, xExcZ, e, "muxSelCond");
        vorsk::Signal* exponentBase = mux(expX, expY, muxSelCond, e, "exponentBase");
        vorsk::Type* expType = model->adoptType(new vorsk::Signed(we));

        if (fpcForm) {
          // No normalisation and no rounding: the carry bit, the aligned
          // bits and one guard bit.
          vorsk::Signal* rMantissa = range(midMantissa, wf + 2, 1, nullptr, "rMantissa");
          vorsk::Signal* regSign = And(noInitialExc, rSignPreExc, e, "regSign");
          vorsk::Signal* rSign = Or(regSign, zSign, iSign, e, "signPreSecondExcStage");
          vorsk::Signal* rExp = range(exponentBase, we - 1, 0, expType, "rExp");
          // A sum of numbers whose mantissa is all zeros (an exact
          // cancellation) takes the zero code: as a number it kept the
          // larger exponent, to which a later adder aligned its other
          // operand and lost it (two products that overflow singly and
          // cancel left a dot product +0 beside a third product).
          vorsk::Signal* cancelled = And(noInitialExc, NOrR(rMantissa, e, "rMantissaZero"), e, "cancelledSum");
          vorsk::Signal* excRZ = Or(excRZLevel0, cancelled, e, "excRZFPC");
          vorsk::Signal* rExc = conc(excRILevel0, excRZ, excRNLevel0, "rExc", unsignedType(3));
          vorsk::Signal* r =
              conc(rSign, rExp, rMantissa, "r", model->adoptType(new vorsk::FloatingPoint(wE, wF + 2)));
          return std::vector<vorsk::Signal*>{r, rExc};
        }

        // 6. Normalisation.
        const std::vector<vorsk::Signal*> shifted = lzcShifter(midMantissa, e, "shiftedFracCount");
        vorsk::Signal* m = shifted[0];
        vorsk::Signal* count = shifted[1];
        vorsk::Signal* maxNormCount =
            compareEQ(count, constant(model, count->getType(), wf + 5, "maxCountCst", in.base), e, "maxNormCount");
        vorsk::Signal* excXYRCancel = And(xExcR, yExcR, maxNormCount, e, "excXYRCancel");
        vorsk::Signal* genSign =
            And(noInitialExc, rSignPreExc, inv(excXYRCancel, e, "invExcXYRCancel"), e, "genSign");
        vorsk::Signal* signPreSecondExcStage = Or(zSign, iSign, genSign, e, "signPreSecondExcStage");

        // 9. Rounding at bit 4 of the normalised mantissa (leading one at
        // bit wF + 4).
        vorsk::Signal* lsb = of(m, 4, "mantissaNorm4");
        vorsk::Signal* guard = of(m, 3, "mantissaNorm3");
        vorsk::Signal* roundBit = nullptr;
        switch (roundingType) {
        case 0: {
          vorsk::Signal* sticky = OrR(range(m, 2, 0, nullptr, "mantissaNorm210"), e, "mantissaNorm210OrR");
          vorsk::Signal* rndBitCnd1 = And(guard, lsb, e, "rndBitCnd1");
          vorsk::Signal* rndBitCnd0 = And(And(guard, sticky, e, "stickyRoundBit"), inv(lsb, e, "invMantissaNorm4"),
                                          e, "rndBitCnd0");
          roundBit = Or(rndBitCnd0, rndBitCnd1, e, "roundBit");
          break;
        }
        case 1:
          roundBit = And(rSignPreExc, OrR(range(m, 3, 0, nullptr, "mantissaNorm3210"), e, "mantissaNorm3210OrR"), e,
                         "roundBit");
          break;
        case 2:
          roundBit = And(inv(rSignPreExc, e, "invRSignPreExc"),
                         OrR(range(m, 3, 0, nullptr, "mantissaNorm3210"), e, "mantissaNorm3210OrR"), e, "roundBit");
          break;
        default:
          roundBit = zero(model, "roundBit", in.base);
          break;
        }
        vorsk::Signal* overflowBit0 = AndR(range(m, wf + 4, 4, nullptr, "mantissaNormOvfRange"), e, "overflowBit0");
        vorsk::Signal* overflowBit = And(overflowBit0, roundBit, e, "overflowBit");

        // 10. Exponent and mantissa.
        vorsk::Signal* expUpdate = add(exponentBase, one(model, "expOne", in.base), e, "expUpdate");
        vorsk::Signal* exponentNorm = sub(expUpdate, count, e, "exponentNorm");
        vorsk::Signal* rMantissaPreRnd = range(m, wf + 3, 4, nullptr, "rMantissaPreRnd");
        vorsk::Signal* rMantissa = add(rMantissaPreRnd, roundBit, e, "rMantissa");
        vorsk::Signal* rExp = add(exponentNorm, overflowBit, e, "rExp");

        // 11. Code and sign: an exact cancellation is a zero, negative only
        // when rounding toward minus infinity.
        vorsk::Signal* excRZ = Or(excRZLevel0, excXYRCancel, e, "excRZ");
        vorsk::Signal* rExc = conc(excRILevel0, excRZ, excRNLevel0, "rExc", unsignedType(3));
        vorsk::Signal* rSign = signPreSecondExcStage;
        if (roundingType == 1) rSign = Or(signPreSecondExcStage, excXYRCancel, e, "rSign");
        vorsk::Signal* r = conc(rSign, range(rExp, we - 1, 0, expType, "rExpRange"),
                                range(rMantissa, wf - 1, 0, nullptr, "rMantissaRange"), "r",
                                model->adoptType(new vorsk::FloatingPoint(wE, wF)));
        return std::vector<vorsk::Signal*>{r, rExc};
      },
      wE, wF);
}

} // namespace nomora

void DMFloatFPCIEEEALU::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                 std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fpcAddFunction(out, in, precisions, roundings);
}

bool DMFloatFPCIEEEALU::decompose(CMathFunc* unit) {
  return nomora::decomposeFPCAdd(unit, "DMFloatFPCIEEEALU", false, m_roundingType, m_wE, m_wF);
}
