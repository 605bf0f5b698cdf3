// The IEEE multiplier with an FPC-IEEE result. Inputs x, y and the enable; the
// product and its exception code.
//
// The datapath (shared with the FPC-result multiplier): the exact product of
// the significands 1.fx * 1.fy, normalised by its top bit, rounded once with
// the rounding type at wF fraction bits (the round bit is added to the
// concatenation of exponent and mantissa, so a carry out of the mantissa
// raises the exponent), the exponent ex + ey - bias carried in two more bits
// with no overflow or underflow test. Subnormal operands count as zeros.
// Zero times infinity is NaN with sign 0.
//
// Function gives the MPFR product at precision element 0 in rounding mode
// element 0 and, for the core's second output, its exception code.

#include "nomora/fused/hw_fpc_ieee_mul.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Models a floating-point multiplier with MPFR and builds its netlist. The class holds the widths
// and the rounding type and hands both jobs to free functions in namespace nomora, which take what
// they need as arguments so that another core can share them. In the datapath the operands feed
// two paths: one computes sign, exponent and mantissa as if both were regular numbers, the other
// derives the exception code from the operand classes alone. The code affects the number only by
// clearing the sign of a NaN, so exponent and mantissa mean nothing until the code has been read.
DMFloatFPCIEEEMul::DMFloatFPCIEEEMul(unsigned wE, unsigned wF, int roundingType)
    : m_wE(wE), m_wF(wF), m_roundingType(roundingType) {
  if (roundingType < 0 || roundingType > 3)
    zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                        "DMFloatFPCIEEEMul: Unsupported rounding type");
}

DMFloatFPCIEEEMul::DMFloatFPCIEEEMul(const DMFloatFPCIEEEMul& other) = default;
DMFloatFPCIEEEMul& DMFloatFPCIEEEMul::operator=(const DMFloatFPCIEEEMul& other) = default;
DMFloatFPCIEEEMul::~DMFloatFPCIEEEMul() = default;

int DMFloatFPCIEEEMul::getClassId() { return m_classId.getId(); }
int DMFloatFPCIEEEMul::getTypeId() const { return getClassId(); }

namespace nomora {

void fpcMulFunction(std::vector<NumValue>& out, const std::vector<NumValue>& in,
                    const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings) {
  // roundings[0] is read below without a bounds check, so an empty vector has to be stopped here.
  ZARN_ASSERT(!roundings.empty(), "an FPC core's model is given its rounding mode");
  mpfr_ptr r = fpcResult(precisions);
  mpfr_mul(r, in.at(0).fp, in.at(1).fp, roundings[0]);
  appendFPCValue(out, r);
  appendFPCCode(out, fpcCodeOf(r));
}

bool decomposeFPCMul(CMathFunc* unit, const char* core, const char* codeCheck, bool explicitOne,
                     std::int32_t roundingType, std::uint32_t& wE, std::uint32_t& wF) {
  FPCoreFrame frame = fpcCoreFrame(core, {{"x"}, {"y"}});
  // The number comes first and the code second; the vector returned by the lambda below and the
  // order of appends in fpcMulFunction have to match this.
  frame.outputs = {fpcNumberOutput("mulR_uid%d", "rN!=NULL", false), fpcCodeOutput("mulRExc_uid%d", codeCheck)};
  return frame.decompose(
      unit,
      [&](const FPCoreFrame::Inputs& in) {
        CModel* model = in.model;
        vorsk::Signal* e = in.enable;
        // The widths are read inside the lambda because decompose receives wE and wF by reference
        // and sets them from the ports; copies taken earlier could be stale.
        const int we = static_cast<int>(wE);
        const int wf = static_cast<int>(wF);
        const auto& fx = in.fields[0];
        const auto& fy = in.fields[1];
        const std::vector<vorsk::Signal*> ex = getExceptions(in.signals[0], e, true, false, "excX");
        const std::vector<vorsk::Signal*> ey = getExceptions(in.signals[1], e, true, false, "excY");
        // Exponent.
        vorsk::Signal* cstBias =
            constant(model, model->adoptType(new vorsk::Signed(we)), (std::int64_t{1} << (we - 1)) - 1, "cstBias",
                     in.base);
        vorsk::Signal* expSum = add(fx.exp, fy.exp, e, "expSum");
        // Two extra bits and a sign hold every biased sum. With we = 8 the difference runs from 0
        // + 0 - 127 = -127 to 255 + 255 - 127 = 383, and a signed 10-bit value reaches from -512
        // to 511.
        vorsk::Signal* expPostBiasSub = rangeSE(sub(expSum, cstBias, e, "expDiff"),
                                                model->adoptType(new vorsk::Signed(we + 2)), e, "expPostBiasSub");
        // Significands and their exact product in [1, 4).
        vorsk::Signal* oFracX = addLeadingOne(fx.frac, "oFracX");
        vorsk::Signal* oFracY = addLeadingOne(fy.frac, "oFracY");
        // 2 * wf + 2 is the sum of both operand widths, so no product bit is dropped; the sticky
        // bit needs the lowest ones.
        vorsk::Signal* prod = truncMult(oFracX, oFracY, 2 * wf + 2, e, "prod");
        // Set when the product is 2 or more. The fraction then starts one bit higher, so each
        // rounding bit below is picked from two neighbouring positions.
        vorsk::Signal* normBit = of(prod, 2 * wf + 1, "normBit");
        // Rounding bits before and after normalisation.
        vorsk::Signal* stickyPreNorm =
            wf >= 3 ? OrR(range(prod, wf - 3, 0, nullptr, "stickyRange"), e, "stickyPreNorm") : zero(model, "stickyPreNorm", in.base);
        // For very small wf these positions would fall below bit 0, so a constant zero stands in
        // for them.
        vorsk::Signal* roundPreNorm = wf >= 2 ? of(prod, wf - 2, "roundPreNorm") : zero(model, "roundPreNorm", in.base);
        vorsk::Signal* guardPreNorm = of(prod, wf - 1, "guardPreNorm");
        vorsk::Signal* lPreNorm = of(prod, wf, "lPreNorm");
        vorsk::Signal* lPreNorm2 = of(prod, wf + 1, "lPreNorm2");
        // When the product is 2 or more, bit wf - 2 lies below the round position and has to join
        // the sticky bits, or a tie could be seen where there is none.
        vorsk::Signal* sticky =
            Or(stickyPreNorm, And(normBit, roundPreNorm, e, "roundWhenNorm"), e, "sticky");
        vorsk::Signal* round = mux(roundPreNorm, guardPreNorm, normBit, e, "round");
        vorsk::Signal* guard = mux(guardPreNorm, lPreNorm, normBit, e, "guard");
        vorsk::Signal* last = mux(lPreNorm, lPreNorm2, normBit, e, "last");
        vorsk::Signal* manPostNorm =
            multNormNoLeadOne(prod, wf, model->adoptType(new vorsk::Unsigned(wf)), e, "manPostNorm");
        vorsk::Signal* signPreExc = Xor(fx.sign, fy.sign, e, "signPreExc");
        vorsk::Signal* inexact = Or(guard, round, sticky, e, "inexact");
        vorsk::Signal* roundBit = nullptr;
        switch (roundingType) {
        case 0:
          // A tie goes up only if the last kept bit is odd. With wf = 2, 1.5 * 1.5 is 6 * 6 = 36 =
          // 100100 in binary: normBit is 1, the kept fraction 00, last 0, guard 1, round and
          // sticky 0, so roundBit is 0 and 2.25 becomes 2.0.
          roundBit = And(guard, Or(last, round, sticky, e, "roundBitCond0"), e, "roundBit");
          break;
        case 1:
          // The mantissa is a magnitude, so rounding toward minus infinity increases it only for a
          // negative inexact product; case 2 mirrors this for positive ones.
          roundBit = And(signPreExc, inexact, e, "roundBit");
          break;
        case 2:
          roundBit = And(inv(signPreExc, e, "invRSignPreExc"), inexact, e, "roundBit");
          break;
        default:
          roundBit = zero(model, "roundBit", in.base);
          break;
        }
        vorsk::Type* expFracType = model->adoptType(new vorsk::Signed(we + 2 + wf));
        vorsk::Signal* expFracPreRnd = conc(expPostBiasSub, manPostNorm, "expFracPreRnd", expFracType);
        vorsk::Signal* expFracPostRnd = nullptr;
        if (roundingType != 3) {
          std::vector<vorsk::Signal*> bits{roundBit};
          // normRnd has wf + 1 bits, two of them single signals, so at wf = 1 no filler is left to
          // build.
          if (wf > 1)
            bits.push_back(constant(model, model->adoptType(new vorsk::Unsigned(wf - 1)), 0, "wfM1Z", in.base));
          bits.push_back(normBit);
          vorsk::Signal* normRnd = conc(bits, "normRnd", model->adoptType(new vorsk::Unsigned(wf + 1)));
          expFracPostRnd = rangeSE(add(expFracPreRnd, normRnd, e, "expFracSum"), expFracType, e, "expFracPostRnd");
        } else {
          // Rounding toward zero just drops the low bits, so the fraction passes through and only
          // the exponent needs an adder, for the normalisation step.
          vorsk::Signal* expPart = range(expFracPreRnd, we + 1 + wf, wf, model->adoptType(new vorsk::Signed(we + 2)),
                                         "expPart");
          vorsk::Signal* fracPart = range(expFracPreRnd, wf - 1, 0, nullptr, "fracPart");
          vorsk::Signal* updatedExp = rangeSE(add(expPart, normBit, e, "expPlusNorm"),
                                              model->adoptType(new vorsk::Signed(we + 2)), e, "updatedExp");
          expFracPostRnd = conc(updatedExp, fracPart, "expFracPostRnd", expFracType);
        }
        vorsk::Signal* rMantissa = range(expFracPostRnd, wf - 1, 0, nullptr, "rMantissa");
        vorsk::Signal* rExp =
            range(expFracPostRnd, we + 1 + wf, wf, model->adoptType(new vorsk::Signed(we + 2)), "rExp");
        // Exceptions: zero, regular, infinity, NaN of each operand.
        vorsk::Signal *xZ = ex[0], *xR = ex[1], *xI = ex[2], *xN = ex[3];
        vorsk::Signal *yZ = ey[0], *yR = ey[1], *yI = ey[2], *yN = ey[3];
        vorsk::Signal* excRZ = Or(And(xZ, Or(yZ, yR, e, "yZOrR"), e, "xZyZR"),
                                  And(yZ, Or(xZ, xR, e, "yZOrR"), e, "yZxZR"), e, "excRZ");
        vorsk::Signal* excRI =
            Or(And(xI, yR, e, "xIyR"), And(yI, xR, e, "yIxR"), And(yI, xI, e, "yIxI"), e, "excRI");
        vorsk::Signal* excRN = Or(xN, yN, And(xZ, yI, e, "xZyI"), And(yZ, xI, e, "yZxI"), e, "excRN");
        // Bit 2 is infinity, bit 1 zero and bit 0 NaN; a regular product leaves all three clear.
        vorsk::Signal* rExc = conc(excRI, excRZ, excRN, "rExc", model->adoptType(new vorsk::Unsigned(3)));
        vorsk::Signal* rSign = And(signPreExc, inv(excRN, e, "invExcRN"), e, "rSign");
        vorsk::Signal* mantissa = rMantissa;
        if (explicitOne) mantissa = conc(one(model, "one", in.base), rMantissa, "roMantissa");
        vorsk::Signal* result =
            conc(rSign, rExp, mantissa, "r",
                 model->adoptType(new vorsk::FloatingPoint(wE + 2, wF + (explicitOne ? 1 : 0))));
        return std::vector<vorsk::Signal*>{result, rExc};
      },
      wE, wF);
}

} // namespace nomora

// The model rounds by the mode passed in roundings and does not consult m_roundingType, so a
// caller comparing it with the netlist has to pass the matching mode.
void DMFloatFPCIEEEMul::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                 std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::fpcMulFunction(out, in, precisions, roundings);
}

bool DMFloatFPCIEEEMul::decompose(CMathFunc* unit) {
  return nomora::decomposeFPCMul(unit, "DMFloatFPCIEEEMul", "rExcN!=NULL", false, m_roundingType, m_wE, m_wF);
}
