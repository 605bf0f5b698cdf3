// The rint core: the nearest integral value, ties to even.
// Input x and the enable; one output, IEEE or FPLib as the output port is.

#include "nomora/fp/hw_fp_rint.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_floor.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

// The round differs from the rint in three points: its small magnitudes are
// those below one half (one half rounds to one), it always adds the unit at
// the rounding bit (half up on the magnitude), and bit 0 of the selection
// index is the zero flag alone.
vorsk::Signal* rintRoundDatapath(vorsk::Signal* x, vorsk::Signal* enable, int wE, int wF, bool tiesToEven,
                                 bool fplibResult) {
  using namespace vorsk;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };

  // 1. Fields and classes.
  const IntegralFields fields = integralFields(x, enable, wF);
  Signal* expX = fields.expX;
  Signal* fracXU = fields.fracX;
  Signal* signX = fields.signX;
  Signal* zeroX = fields.zeroX;
  Signal* infX = fields.infX;
  Signal* nanX = fields.nanX;
  Unsigned fracType(wF);

  // 2. Constants.
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* cstAllZWF = cst(wF, 0, "cstAllZWF");
  Signal* cstNaNWF = cst(wF, 1, "cstNaNWF");
  Signal* cstAllZWE = cst(wE, 0, "cstAllZWE");
  Signal* cstAllOWE = cst(wE, (std::int64_t{1} << wE) - 1, "cstAllOWE");
  Signal* cstBiasM2 = cst(wE, bias - 2, "cstBiasM2");
  Signal* cstBiasPwF = cst(wE, bias + wF, "cstBiasPwF");
  Signal* cstBiasPwFM1 = cst(wE, bias + wF - 1, "cstBiasPwFM1");
  Signal* o = cst(1, 1, "o");
  Signal* z = cst(1, 0, "z");

  // 3 and 4. The significand 1.fracX (implicit one at bit wF) and the
  // ranges: already integral, or a magnitude whose nearest integer is zero.
  Unsigned sigType(wF + 1);
  Signal* oFracX = conc(o, fracXU, "oFracX", &sigType);
  Signal* xIsInt = compareGTE(expX, cstBiasPwF, enable, "xIsInt");
  Signal* xIsLessThanHalf = compareLTE(expX, cstBiasM2, enable, tiesToEven ? "xIsLessThanHalf" : "xIsSmallFrac");
  Signal* xIsSmallFrac = xIsLessThanHalf;
  if (tiesToEven) {
    Signal* fracXIsZero = compareEQ(fracXU, cst(wF, 0, "zeroWF"), enable, "fracXIsZero");
    Signal* expXIsBiasM1 = compareEQ(expX, cst(wE, bias - 1, "cstBiasM1"), enable, "expXIsBiasM1");
    Signal* inputIsHalf = And(fracXIsZero, expXIsBiasM1, enable, "inputIsHalf");
    xIsSmallFrac = Or(xIsLessThanHalf, inputIsHalf, enable, "xIsSmallFrac");
  }

  // 5. i = bias + wF - 1 - expX: the position of the rounding bit (weight
  // one half) in oFracX, 0 .. wF for the magnitudes that need rounding.
  const int a = static_cast<int>(simulation::bitsForAddr(wF + 1));
  Signal* tableAddrExt = sub(cstBiasPwFM1, expX, enable, "tableAddrExt");
  Unsigned addrType(a);
  Signal* tabAddr = range(tableAddrExt, a - 1, 0, &addrType, "tabAddr");

  // 6 to 9. The masks: integer bits and rounding bit; bits below it
  // (sticky); the rounding bit; the last integer bit.
  // Exact integers: from 63 fraction bits on the words pass 64 bits.
  std::vector<simulation::MPZ> masks, roundBits;
  for (int i = 0; i <= wF; ++i) {
    simulation::MPZ mask, bit;
    simulation::pow2(mask, static_cast<unsigned>(wF + 1 - i));
    mpz_sub_ui(mask, mask, 1);
    mpz_mul_2exp(mask, mask, static_cast<mp_bitcnt_t>(i));
    masks.push_back(std::move(mask));
    simulation::pow2(bit, static_cast<unsigned>(i));
    roundBits.push_back(std::move(bit));
  }
  Signal* maskTab = table(tabAddr, masks, &sigType, enable, "maskTab", true);
  Signal* fracPostMask = And(oFracX, maskTab, enable, "fracPostMask");
  Signal* maskIncTab = table(tabAddr, roundBits, &sigType, enable, "maskIncTab", true);
  Signal* increment = maskIncTab;
  if (tiesToEven) {
    Signal* invMaskTable = inv(maskTab, enable, "invMaskTable");
    Signal* fracPostInvMask = And(oFracX, invMaskTable, enable, "fracPostInvMask");
    Signal* stk = compareGT(fracPostInvMask, z, enable, "stk");
    Signal* fracPostRndMask = And(oFracX, maskIncTab, enable, "fracPostRndMask");
    Signal* rnd = compareGT(fracPostRndMask, z, enable, "rnd");
    Signal* maksIncTabBottom = range(maskIncTab, wF - 1, 0, &fracType, "maksIncTabBottom");
    Signal* lsbMask = conc(maksIncTabBottom, z, "fracPostLsbMask");
    Signal* fracPostLsbMask = And(oFracX, lsbMask, enable, "fracPostLsbMask");
    Signal* lsb = compareGT(fracPostLsbMask, z, enable, "lsb");
    // 10. An exact tie with an even last integer bit adds nothing.
    Signal* invStk = inv(stk, enable, "invStk");
    Signal* invLsb = inv(lsb, enable, "invLsb");
    Signal* rndAMask = And(invLsb, rnd, invStk, enable, "rndAMask");
    Signal* rndANDMask = inv(rndAMask, enable, "rndANDMask");
    Signed flagType(1);
    Signal* rndANDMaskR = reinterpret(rndANDMask, &flagType, "rndANDMaskR");
    Signal* maskIncTabPostAnd = And(maskIncTab, rndANDMaskR, enable, "maskIncTabPostAnd");
    increment = reinterpret(maskIncTabPostAnd, &sigType, "maskIncTabPostAndR");
  }

  // 11 and 12. Adding one at the rounding bit rounds half up; the integer
  // bits of the sum are the result, a carry out of the significand taking
  // the fraction one place higher and raising the exponent.
  Signal* fracPostRnd0 = add(fracPostMask, increment, enable, "fracPostRnd0");
  Signal* maskTableZ = conc(maskTab, z, "maskTableZ");
  Signal* fracPostRnd = And(fracPostRnd0, maskTableZ, enable, "fracPostRnd");
  Signal* normBit = of(fracPostRnd, wF + 1, "normBit");
  Fraction fracRType(wF, false);
  Signal* fracRHigh = range(fracPostRnd, wF, 1, &fracRType, "fracRHigh");
  Signal* fracRLow = range(fracPostRnd, wF - 1, 0, &fracRType, "fracRLow");
  Signal* fracR = mux(fracRLow, fracRHigh, normBit, enable, "fracR", false);
  Signal* expRExt = add(expX, normBit, enable, "expRExt");
  Unsigned expType(wE);
  Signal* expR = range(expRExt, wE - 1, 0, &expType, "expR");

  // 13 and 14. The selection index s = zero + 2 inf + 4 NaN + 8 small +
  // 16 integral and its two tables (the codes under every s not listed: 3,
  // the computed fields).
  Signal* excRZero = tiesToEven ? Or(xIsSmallFrac, zeroX, enable, "excRZero") : zeroX;
  Signal* selBitsEpilogue = conc(std::vector<Signal*>{excRZero, infX, nanX, xIsSmallFrac, xIsInt}, "selBitsEpilogue");
  std::vector<std::int64_t> fracCodes(32, 3), expCodes(32, 3);
  for (int s : {1, 9, 17, 25, 8}) fracCodes[s] = expCodes[s] = 0;
  for (int s : {2, 10, 18, 26}) {
    fracCodes[s] = 0;
    expCodes[s] = 1;
  }
  for (int s : {4, 12, 20, 28}) fracCodes[s] = expCodes[s] = 1;
  fracCodes[16] = expCodes[16] = 2;
  Unsigned codeType(2);
  Signal* fracSelBits = table(selBitsEpilogue, fracCodes, &codeType, enable, "fracSelBits", false);
  Signal* expSelBits = table(selBitsEpilogue, expCodes, &codeType, enable, "expSelBits", false);

  // 15 and 16. The fields after the exceptions.
  Signal* fracRCalcU = reinterpret(fracR, &fracType, "fracRCalcU");
  Signal* fracRPostExc = nullptr;
  Signal* expRPostExc = nullptr;
  Signal* excREnc = nullptr;
  if (!fplibResult) {
    fracRPostExc = mux(cstAllZWF, cstNaNWF, fracXU, fracRCalcU, fracSelBits, enable, "fracRPostExc");
    expRPostExc = mux(cstAllZWE, cstAllOWE, expX, expR, expSelBits, enable, "expRPostExc");
  } else {
    // The computed fields under code 3 only: code 2 (a magnitude of at
    // least 2^wF) passes the input's fields as the IEEE result does, and
    // under codes 0 and 1 the exception code decides.
    Signal* fracSelBits1 = And(of(fracSelBits, 0, "fracSelBits0"), of(fracSelBits, 1, "fracSelBitsHigh"), enable,
                               "fracSelBits1");
    Signal* expSelBits1 =
        And(of(expSelBits, 0, "expSelBits0"), of(expSelBits, 1, "expSelBitsHigh"), enable, "expSelBits1");
    fracRPostExc = mux(fracXU, fracRCalcU, fracSelBits1, enable, "fracRPostExc", false);
    expRPostExc = mux(expX, expR, expSelBits1, enable, "expRPostExc", false);
    Signal* concExc = conc(nanX, infX, excRZero, "concExc");
    excREnc = table(concExc, {1, 0, 2, 0, 3, 0, 0, 0}, &codeType, enable, "excREnc", false);
  }

  // 17 and 18. A NaN result has sign 0.
  Signal* invExcRNaN = inv(nanX, enable, "invExcRNaN");
  Signal* signR = And(signX, invExcRNaN, enable, "signR");
  if (fplibResult) {
    Signal* r0 = conc(signR, expRPostExc, fracRPostExc, "r0");
    FPLib resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    return conc(excREnc, r0, "rintR", &resultType);
  }
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  return conc(signR, expRPostExc, fracRPostExc, tiesToEven ? "rintR" : "r", &resultType);
}

vorsk::Signal* nearestKernel(const std::string& core, const std::vector<vorsk::Signal*>& is, vorsk::Signal* enable,
                             bool tiesToEven, bool fplibResult, std::uint32_t& wE, std::uint32_t& wF) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  wE = x->fp()->exp();
  wF = x->fp()->frac();
  const std::string condition = nearestIntegralCondition(wE, wF);
  if (!condition.empty()) raiseFormatUnsupported(core, wE, wF, condition);
  return rintRoundDatapath(x, enable, static_cast<int>(wE), static_cast<int>(wF), tiesToEven, fplibResult);
}

} // namespace nomora

DMFloatRint::DMFloatRint(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatRint::DMFloatRint(const DMFloatRint& other) = default;
DMFloatRint& DMFloatRint::operator=(const DMFloatRint& other) = default;
DMFloatRint::~DMFloatRint() = default;

int DMFloatRint::getClassId() { return m_classId.getId(); }
int DMFloatRint::getTypeId() const { return getClassId(); }

// The MPFR rint to nearest, ties to even.
void DMFloatRint::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t>, bool) {
  nomora::integralFunction(out, in, precisions, MPFR_RNDN);
}

// IEEE or FPLib operands; the result as the output port is, an FPLib
// output asked for by FUNC_GEN_OPT_OUT_FPLIB.
bool DMFloatRint::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::integralFrame("DMFloatRint", "rintX_uid%d", "rN!=NULL", nomora::nearestIntegralCondition);
  frame.acceptFPLib = true;
  frame.options = {
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
  frame.outputs[0].select = nomora::FrameLayout::ofOutputPort();
  frame.outputs[0].format = nomora::FrameLayout::ofOutputPort();
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatRint::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  os.push_back(nomora::nearestKernel("DMFloatRint", is, enable, true,
                                     options.isOptionValid(vorsk::FUNC_GEN_OPT_OUT_FPLIB), m_wE, m_wF));
}
