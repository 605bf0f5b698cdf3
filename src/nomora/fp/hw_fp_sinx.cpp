// The sin(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_sinx.h"

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

// Each entry keeps the fraction bits of a float that weigh at least 2^-6, addressed by the low
// bits of the biased exponent. With p = 6, exponent 125 (values in [0.25, 0.5)) gives address 5
// and mask 60, four bits kept, since 2^-2 times 2^-4 is 2^-6.
std::vector<std::int64_t> hardSinMaskTable(int p) {
  if (p == 6) return {0, 0, 32, 48, 56, 60, 62, 63};
  // Four address bits are read here, so exponents 128 and 129 wrap to addresses 0 and 1 and keep 7
  // and 8 bits, while 127 sits at address 15 and keeps 6.
  return {254, 255, 0, 0, 0, 0, 0, 0, 0, 0, 128, 192, 224, 240, 248, 252};
}

// Chooses between the two datapaths of decomposeKernel. The null test on fpX comes before its
// widths are read, and one failed condition is enough to send the operand to the general stages.
bool sinCosHardArchitecture(vorsk::Signal* x, bool noRangeReduction) {
  vorsk::FloatingPoint* fpX = x->fp();
  return noRangeReduction && fpX != nullptr && !x->isFPL() && fpX->exp() == 8 && fpX->frac() == 23 &&
         deviceSupportsSPMultAdd(x->getModel()) && hardFPEnabledOnModel(x->getModel());
}

// Strict comparison of |x| with 2 pi at 100 bits: 6.25 gives false and 6.5 gives true. A NaN
// compares false and an infinity true, though Function returns for both before it asks.
bool outsideTwoPi(mpfr_srcptr x) {
  mpfr_t a, twoPi;
  // The variadic MPFR calls stop at a null pointer, which needs the cast to have pointer type.
  mpfr_inits2(100, a, twoPi, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(a, x, MPFR_RNDN);
  mpfr_const_pi(twoPi, MPFR_RNDN);
  mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDN);
  const bool outside = mpfr_greater_p(a, twoPi) != 0;
  mpfr_clears(a, twoPi, static_cast<mpfr_ptr>(nullptr));
  return outside;
}

// Splits |rrx| into a table point a and a remainder b below 2^-6, then joins them by the addition
// formula. The sign of rrx is dropped, so the caller must apply it. The index has p + 1 bits in
// steps of 1/64, so |rrx| must stay below 2 for p = 6 and below 8 for p = 8.
HardSinEvaluation buildHardSinEvaluation(vorsk::Signal* rrx, int p, vorsk::Signal* o, vorsk::Signal* enable) {
  using namespace vorsk;
  ZARN_ASSERT(p == 6 || p == 8, "the hard sine evaluation has tables of 6 or 8 fraction bits");
  GenericModel* model = rrx->getModel();
  const std::string base = rrx->basename();
  FloatingPoint floatType(8, 23);
  Unsigned expType(8);
  Unsigned bitType(1);
  Signal* cstFlush = constant(model, &expType, std::string("01111000"), "cstFlushValueForAExp", base);
  Signal* cstBias = constant(model, &expType, 127, "cstBiasWE", base);
  Signal* cstBiasP2 = constant(model, &expType, 129, "cstBiasWEp2", base);
  Signal* cstZeroWE = constant(model, &expType, 0, "cstZeroWE", base);
  Signal* signA = constant(model, &bitType, 0, "signA", base);
  Signal* cstOneW1 = constant(model, &bitType, 1, "cstOneW1", base);
  Signal* zwe = constant(model, &expType, 0, "zwe", base);
  Signal* cstOneFP = constant(model, &floatType, std::string("00111111100000000000000000000000"), "cstOneFP", base);
  Signal* oneThirdFP =
      constant(model, &floatType, std::string("00111110101010101010101010101011"), "oneThirdFP", base);

  // 1. Fields.
  Signal* fracRRX = fraction(rrx, "fracRRX");
  Signal* expRRX = exponent(rrx, "expRRX");
  Signal* uRRX = fpAbs(rrx, enable, "uRRX");
  FixedPoint significandType(24, 23, false);
  Signal* oFracRRX = conc(o, fracRRX, "oFracRRX", &significandType);

  // 2. a = |rrx| truncated to a multiple of 2^-6, b = |rrx| - a.
  Unsigned topType(p);
  // Example with p = 6 and |rrx| = 0.8: the exponent is 126, the top fraction bits are 38 and the
  // mask is 62, so 38 survives and a = 0.5 (1 + 38/64) = 0.796875, leaving b near 0.003125.
  Signal* fracATop = range(fracRRX, 22, 23 - p, &topType, "fracATopBitsPreMask");
  const int maskAddressBits = static_cast<int>(simulation::bitsForValue(p));
  Unsigned maskAddressType(maskAddressBits);
  Signal* maskAddress = range(expRRX, maskAddressBits - 1, 0, &maskAddressType, "aMaskTabAddr");
  Signal* mask = table(maskAddress, hardSinMaskTable(p), &topType, enable, "aMaksTabDataOut", true);
  Signal* fracATopMasked = And(fracATop, mask, enable, "fracATop6BitsPostMask");
  Unsigned padType(23 - p);
  Unsigned fracType(23);
  Signal* fracA = conc(fracATopMasked, constant(model, &padType, 0, "zeroPadding", base), "fracA", &fracType);
  // An exponent of 120 or less means |rrx| < 2^-6, where no multiple of 1/64 but zero fits below
  // it. The same bit later forces the table index to 0.
  Signal* flush = compareLTE(expRRX, cstFlush, enable, "flushAExpToZero");
  Signal* expA = mux(expRRX, cstZeroWE, flush, enable, "expA");
  Signal* a = conc(signA, expA, fracA, "a", &floatType);
  Signal* b = fpSub(uRRX, a, enable, "b", true, false);

  // 3. The index a 64 and the tables of sin a and cos a.
  Unsigned indexType(p + 1);
  Signal* topBits = topRange(oFracRRX, p + 1, &indexType, "topBitsAFxpPreAlign");
  // The leading p + 1 significand bits already count in units of 1/64 at exponent 127 for p = 6
  // and at 129 for p = 8, so the distance below that exponent is the right shift. For 0.8 with p =
  // 6, 102 shifted by 1 gives 51, and 51/64 is the a found above.
  Signal* shiftExt = sub(p == 6 ? cstBias : cstBiasP2, expRRX, enable, "shiftValueAFxpExtended");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(p + 1));
  Unsigned shiftType(shiftBits);
  Signal* shift = range(shiftExt, shiftBits - 1, 0, &shiftType, "shiftValueA");
  // The flush bit is sign-extended to all ones, a shift of 7 or 15 that empties the 7-bit or 9-bit
  // index. Without it, the truncated shift count of a tiny operand could wrap to a small one and
  // select a wrong entry.
  Signal* shiftPostUdf = Or(shift, CastSigned(flush), enable, "shiftValueAPostUdf");
  Signal* index = rightShiftNoSticky(topBits, CastUnsigned(shiftPostUdf), shiftBits, enable, "fxpABits");
  std::vector<mpfr_ptr> sines, cosines;
  {
    mpfr_t argument;
    // With p + 1 bits of precision each i/64 is exact, so the table entries carry a single
    // rounding, to the 24 significant bits of a float.
    mpfr_init2(argument, p + 1);
    for (int i = 0; i < (1 << (p + 1)); ++i) {
      mpfr_set_ui_2exp(argument, static_cast<unsigned long>(i), -6, MPFR_RNDN);
      mpfr_ptr s = NumValue::allocateMPFR(24);
      mpfr_ptr c = NumValue::allocateMPFR(24);
      mpfr_sin(s, argument, MPFR_RNDN);
      mpfr_cos(c, argument, MPFR_RNDN);
      sines.push_back(s);
      cosines.push_back(c);
    }
    mpfr_clear(argument);
  }
  Signal* sinA = table(index, sines, &floatType, enable, "sinA", true);
  Signal* cosA = table(index, cosines, &floatType, enable, "cosA", true);
  // Released only after both tables are built from them; the vectors hold dangling pointers from
  // here on.
  for (mpfr_ptr v : sines) NumValue::releaseMPFR(v);
  for (mpfr_ptr v : cosines) NumValue::releaseMPFR(v);

  // 4. cos b = 1 - b^2/2 and sin b = b (1 - b^2/6).
  Signal* expB = exponent(b, "expB");
  // Lowering the exponent by one halves b without a multiplier. The next terms left out of the two
  // series are below 2^-28 for the cosine and, relative to b, below 2^-30 for the sine, because b
  // < 2^-6.
  Signal* expBo2 = sub(expB, cstOneW1, enable, "expBo2");
  Signal* expBIsZero = compareEQ(expB, zwe, enable, "expBIsZero");
  Signal* expMbo2 = range(expBo2, 7, 0, &expType, "expMbo2");
  // A zero exponent is kept as it is, since subtracting one would wrap it to 255, the code of
  // infinities and NaNs.
  Signal* expBo2PostExc = mux(expMbo2, expB, expBIsZero, enable, "expBo2PostExc");
  Signal* fracB = fraction(b, "fracB");
  // The sign bit is set to one, giving -b/2, so both 1 - b^2/2 and 1 - b^2/6 can be formed by
  // multiply-adds with +1.
  Signal* minusBo2 = conc(cstOneW1, expBo2PostExc, fracB, "fpMBo2", &floatType);
  Signal* cosB = fpMultAdd(b, minusBo2, cstOneFP, enable, "cosB", true, false);
  Signal* minusBSqO2 = fpMul(b, minusBo2, enable, "fpMbo2sqr", true, false);
  Signal* oneMinusBSqO6 = fpMultAdd(minusBSqO2, oneThirdFP, cstOneFP, enable, "fpMbsqro6", true, false);
  Signal* sinB = fpMul(b, oneMinusBSqO6, enable, "sinB", true, false);

  // 5. sin a cos b + cos a sin b.
  Signal* leftTerm = fpMul(sinA, cosB, enable, "leftTerm", true, false);
  Signal* value = fpMultAdd(sinB, cosA, leftTerm, enable, "sinXPreSign", true, false);
  // The sign is split from the other 31 bits because hardSine combines it with the signs of the
  // input and of the reduction.
  Signal* signBit = topRange(value, 1, &bitType, "signXPreInputSignBit");
  Unsigned expFracType(31);
  Signal* expFrac = range(value, 30, 0, &expFracType, "sinXPreSignExpFrac");
  return {value, signBit, expFrac};
}

} // namespace nomora

namespace {

// sin x of single-precision x, |x| < 8, without range reduction: one
// two-part subtraction of pi or 2 pi (none below 2, or below 4.5 with p = 6
// for pi), then the hard evaluation; a NaN result is positive.
vorsk::Signal* hardSine(vorsk::Signal* x, int p, vorsk::Signal* enable) {
  using namespace vorsk;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  FloatingPoint floatType(8, 23);
  Unsigned expType(8);
  Unsigned bitType(1);
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "signX");
  Signal* ux = fpAbs(x, enable, "ux");
  Signal* signUX = sign(ux, "signUX");
  Signal* piHigh = constant(model, &floatType, std::string("01000000010010010000111111011010"), "constPiHigh", base);
  Signal* piLow = constant(model, &floatType, std::string("00110100001000100010000101101001"), "constPiLow", base);
  Signal* twoPiHigh =
      constant(model, &floatType, std::string("01000000110010010000111111011010"), "const2PiHigh", base);
  Signal* twoPiLow = constant(model, &floatType, std::string("00110100101000100010000101101001"), "const2PiLow", base);
  Signal* cstBiasP1 = constant(model, &expType, 128, "cstBiasP1", base);
  Signal* cstBiasP2 = constant(model, &expType, 129, "cstBiasP2", base);
  Signal* cstZeroFP = constant(model, &floatType, 0, "cstZeroFP", base);
  Signal* o = constant(model, &bitType, 1, "o", base);

  Signal* expXIsTwo = nullptr;
  Signal* expXIsOne = nullptr;
  // With six bits the reduced argument must stay below 2, but 2 pi - 4 is about 2.28. Inputs in
  // [4, 4.5), whose top three fraction bits are zero, therefore subtract pi instead; from 4.5 on,
  // 2 pi - |x| is at most about 1.78.
  if (p == 6) {
    Unsigned topType(3);
    Signal* trX3 = topRange(fracX, 3, &topType, "trX3");
    Signal* expXIsTwoExp = compareEQ(expX, cstBiasP2, enable, "expXIsTwoExp");
    Signal* expXIsOneExp = compareEQ(expX, cstBiasP1, enable, "expXIsOneExp");
    Signal* trxOrR = OrR(trX3, enable, "trxOrR");
    expXIsTwo = And(expXIsTwoExp, trxOrR, enable, "expXIsTwo");
    Signal* close4 = And(expXIsTwoExp, inv(trxOrR, enable, "invTrxOrR"), enable, "expIsTwoButCloseToXCloseTo4");
    expXIsOne = Or(expXIsOneExp, close4, enable, "expXIsOne");
  } else {
    // The larger index reaches 8, so the exponent alone decides and 2 pi - 4 needs no special
    // case.
    expXIsTwo = compareEQ(expX, cstBiasP2, enable, "expXIsTwo");
    expXIsOne = compareEQ(expX, cstBiasP1, enable, "expXIsOne");
  }
  Signal* high = mux(piHigh, twoPiHigh, expXIsTwo, enable, "rrTerm1High");
  Signal* low = mux(piLow, twoPiLow, expXIsTwo, enable, "rrTerm1Low");
  // Only exponents 128 and 129 ask for a reduction. Every other exponent passes through unreduced,
  // including those from 130 up, hence the bound of 8 on |x|.
  Signal* noRR = inv(Or(expXIsOne, expXIsTwo, enable, "noRRInv"), enable, "noRR");
  Signal* highPost = mux(high, cstZeroFP, noRR, enable, "rrTerm1HighPostNoRR");
  Signal* lowPost = mux(low, cstZeroFP, noRR, enable, "rrTerm1LowPostNoRR");
  // The high part goes first: it lies within a factor of two of |x| in both reduced ranges, so the
  // difference is exactly representable. Adding the low part afterwards restores the bits of the
  // constant that the high part lacks.
  Signal* step1Diff = fpSub(highPost, ux, enable, "step1Diff", true, false);
  Signal* step2Sum = fpAdd(step1Diff, lowPost, enable, "step2Sum", true, false);
  // Without reduction the two steps yield 0 - |x|, whose sign would be wrong, so the sign of |x|
  // replaces it.
  Signal* rrxSign = mux(sign(step2Sum, "step2SumSign"), signUX, noRR, enable, "rrxSign");
  Signal* rrx = conc(rrxSign, exponent(step2Sum, "expStep2Sum"), fraction(step2Sum, "fracStep2Sum"), "rrx", &floatType);
  const nomora::HardSinEvaluation sinRR = nomora::buildHardSinEvaluation(rrx, p, o, enable);
  // sin|x| equals sin(pi - |x|) but -sin(2 pi - |x|), hence the inversion for 2 pi. For x = 5 the
  // reduced argument is about 1.283, its sine 0.959, and the inverted sign gives -0.959.
  Signal* signComputed = mux(sinRR.signBit, inv(sinRR.signBit, enable, "invSignXPreInputSignBit"), expXIsTwo, enable,
                             "signComputed");
  // Sine is odd, so the signs of the reduced argument and of x each flip the result once. For x =
  // 3.5, pi - 3.5 is negative and the result becomes about -0.351.
  Signal* signFinal0 = Xor(rrxSign, signX, enable, "signFinal0");
  Signal* signSigned = Xor(signFinal0, signComputed, enable, "signFinalPreNaN");
  // A NaN result (x NaN or infinite) is positive, as every floating-point
  // unit gives it.
  Signal* valueIsNaN = getExceptions(sinRR.value, enable, true, false, "excSinXPreSign")[3];
  Signal* signFinal = And(signSigned, inv(valueIsNaN, enable, "invSinXPreSignIsNaN"), enable, "signFinal");
  return conc(signFinal, sinRR.expFrac, "sinXFinal", &floatType);
}

} // namespace

DMFloatSinX::DMFloatSinX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatSinX::DMFloatSinX(const DMFloatSinX& other) = default;
DMFloatSinX& DMFloatSinX::operator=(const DMFloatSinX& other) = default;
DMFloatSinX::~DMFloatSinX() = default;

int DMFloatSinX::getClassId() { return m_classId.getId(); }
int DMFloatSinX::getTypeId() const { return getClassId(); }

// +0 marked for a marked operand; NaN for NaN and the infinities; the
// zeros themselves; else sin x rounded once (and subnormalised when asked).
// Built without range reduction at (8,23), a result for |x| > 2 pi is
// marked, as the cosine's is: the hard single-precision datapath does not
// reach there.
void DMFloatSinX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The output is appended before the early returns, so every path delivers exactly one value, and
  // the flag is set on that entry.
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  if (in[0].flag == 1) {
    mpfr_set_zero(r, 1);
    out.back().flag = 1;
    return;
  }
  if (mpfr_nan_p(in[0].fp) || mpfr_inf_p(in[0].fp)) {
    mpfr_set_nan(r);
    return;
  }
  if (mpfr_zero_p(in[0].fp)) {
    mpfr_set(r, in[0].fp, roundings[0]);
    return;
  }
  // The ternary value tells mpfr_subnormalize which way the sine was already rounded, which avoids
  // a double rounding. It works against MPFR's current exponent range, so the caller must have set
  // that to the format's.
  const int t = mpfr_sin(r, in[0].fp, roundings[0]);
  if (subnormalize) mpfr_subnormalize(r, t, roundings[0]);
  // Every other format reduces its argument: every result is checked.
  if (m_noRangeReduction && m_wE == 8 && m_wF == 23 && nomora::outsideTwoPi(in[0].fp)) out.back().flag = 1;
}

// IEEE only; subnormals from the model option; keys 1, 4 and 5.
bool DMFloatSinX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSinX";
  frame.operands = {{"x"}};
  // Matches the kernel's assertion that its operand is not an FPL signal.
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatSinX: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.unservable = nomora::sinCosXCondition;
  using Option = nomora::FPCoreFrame::Option;
  // decomposeKernel reads these same three keys back from its options and overwrites the two flag
  // members with them, so a key changed here must change there too.
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_NO_RANGE_RED, Option::IF_FLAG, m_noRangeReduction),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_USE_MEMORY_BLOCKS, Option::IF_FLAG, m_useMemoryBlocks)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "sinR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatSinX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatSinX: the kernel reads IEEE operands only");
  // The widths come from the operand and replace those given to the constructor; getTableParams
  // below uses the new fraction width.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  m_noRangeReduction = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_NO_RANGE_RED);
  m_useMemoryBlocks = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_USE_MEMORY_BLOCKS);
  if (nomora::sinCosHardArchitecture(is[0], m_noRangeReduction)) {
    // Memory blocks allow 512 entries per sine or cosine table (p = 8); otherwise 128 entries (p =
    // 6) are used, at the cost of the extra range test in hardSine.
    os.push_back(hardSine(is[0], m_useMemoryBlocks ? 8 : 6, enable));
    return;
  }
  nomora::SinCosXStages stages;
  // The shared sine and cosine builder returns a pair; with a single sine requested, only its
  // first signal is taken.
  stages.form = nomora::SinCosXStages::SINGLE;
  stages.cosine = false;
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.core = "DMFloatSinX";
  os.push_back(nomora::buildSinCosX(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages).first);
}
