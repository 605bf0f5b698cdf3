// The floating-point square root core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_sqrt.h"

#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

// The faithful column: one output bit more than the class's precision.
TabGenParams sqrtFaithfulTableParams(int wF) {
  // The first bound not below wF wins, so the tests must stay in ascending order: wF = 24 fails
  // the test against 23 and takes {26, 27, 2}. Widths above 52 also fall through to the last row;
  // nothing is refused here.
  if (wF <= 10) return {10, 11, 1};
  if (wF <= 17) return {17, 18, 2};
  if (wF <= 23) return {23, 24, 2};
  if (wF <= 26) return {26, 27, 2};
  if (wF <= 35) return {35, 36, 3};
  if (wF <= 44) return {44, 45, 4};
  return {52, 53, 5};
}

} // namespace nomora

// These values hold until a kernel runs: decomposeKernel replaces both widths by those of its
// operand and the rounding flag by the presence of the correct-rounding option.
DMFloatSqrt::DMFloatSqrt(unsigned wE, unsigned wF, bool correctRounding)
    : m_wE(wE), m_wF(wF), m_correctRounding(correctRounding) {}

DMFloatSqrt::DMFloatSqrt(const DMFloatSqrt& other) = default;
DMFloatSqrt& DMFloatSqrt::operator=(const DMFloatSqrt& other) = default;
DMFloatSqrt::~DMFloatSqrt() = default;

int DMFloatSqrt::getClassId() { return m_classId.getId(); }
int DMFloatSqrt::getTypeId() const { return getClassId(); }

TabGenParams DMFloatSqrt::getTableParams(int w) { return nomora::sqrtFaithfulTableParams(w); }

void DMFloatSqrt::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_sqrt(r, in[0].fp, roundings[0]);
  // The second rounding needs the ternary value of the square root and the same rounding mode;
  // without them a result already rounded once could be rounded twice in the same direction.
  if (subnormalize) mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// IEEE ports only; subnormals follow the model's option.
bool DMFloatSqrt::decompose(CMathFunc* unit) {
  using Option = nomora::FPCoreFrame::Option;
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSqrt";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatSqrt: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  // decomposeKernel reads these options back by presence. Correct rounding is sent on the
  // condition of m_correctRounding, which is how the flag reaches the kernel that then overwrites
  // it.
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING, Option::IF_FLAG, m_correctRounding)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "sqrtR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// One table of two functions, sqrt(1 + u) / 2 for even and sqrt(2 + 2u) / 2
// for odd unbiased exponents, and a polynomial; the faithful root is its
// truncation, the correctly rounded one checks its square.
void DMFloatSqrt::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  const bool portXIsIEEE = !x->isFPL();
  ZARN_ASSERT(portXIsIEEE, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_correctRounding = options.isOptionValid(FUNC_GEN_OPT_CORRECT_ROUNDING);
  const bool subnormals = options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  // With subnormals the root of the smallest subnormal numbers must be a
  // normal number: the datapath builds no subnormal result.
  if (subnormals && wF > bias - 1)
    nomora::raiseFormatUnsupported("DMFloatSqrt", m_wE, m_wF,
                                   "with subnormals, roots below the smallest normal number would be subnormal");

  // 1 to 3.
  Signal* expX = exponent(x, "expX");
  Signal* signX = sign(x, "signX");
  // The third argument makes subnormal inputs count as zeros when their support is off. With
  // support on, a subnormal raises none of the four flags, which is how the Nor below finds it.
  const std::vector<Signal*> exc = getExceptions(x, enable, !subnormals, false, "excX");
  Signal* zeroX = exc[0];
  Signal* regX = exc[1];
  Signal* infX = exc[2];
  Signal* nanX = exc[3];
  Signal* sBias = cst(wE, bias, "sBias");
  Signal* fracX = fraction(x, "fracX");
  Signal* E = expX;
  Signal* excXSubnorm = nullptr;
  if (subnormals) {
    excXSubnorm = Nor(zeroX, regX, infX, nanX, enable, "excXSubnorm");
    FixedPoint mantissaType(wF + 1, wF, false);
    // The hidden bit is 0 for a subnormal and 1 otherwise, so a normal number has no leading zeros
    // and passes the shift unchanged.
    Signal* oFracX = conc(inv(excXSubnorm, enable, "hiddenX"), fracX, "oFracX", &mantissaType);
    Signal* lzx = lzc(oFracX, enable, "lzx");
    Signal* aligX = leftShift(oFracX, lzx, lzx->fxp()->width(), enable, "aligX");
    Fraction fracType(wF, false);
    fracX = range(aligX, wF - 1, 0, &fracType, "fracXNorm");
    // A subnormal's exponent field of 0 stands for exponent 1, hence the added flag. The smallest
    // single-precision subnormal, 2^-149, has 23 leading zeros and gives E = 0 + 1 - 23 = -22, and
    // -22 - 127 = -149.
    E = sub(add(expX, excXSubnorm, enable, "expXSubnorm"), lzx, enable, "expXPostSubnorm");
  }

  // 4. (E + bias) / 2 for an even unbiased exponent, (E + bias - 1) / 2 for
  // an odd one (E even, the bias being odd).
  Unsigned expType(wE);
  Signal* expEvenSig = add(E, sBias, enable, "expEvenSig");
  Signal* expREven = range(expEvenSig, wE, 1, &expType, "expREven");
  Signal* expOddSig = add(E, cst(wE, bias - 1, "sBiasM1"), enable, "expOddSig");
  Signal* expROdd = range(expOddSig, wE, 1, &expType, "expROdd");
  // The bias is odd, so an even E means an odd unbiased exponent. For x = 2, E = 128 selects (128
  // + 126) / 2 = 127, the exponent of 1.41; for x = 4, E = 129 selects (129 + 127) / 2 = 128, the
  // exponent of 2.
  Signal* expOddSelect = inv(lsbU(E, "expXLsb"), enable, "expOddSelect");
  Signal* expRMux = mux(expREven, expROdd, expOddSelect, enable, "expRMux");

  // 5. The table: the odd function above the even one.
  const TabGenParams params = m_correctRounding ? getTableParamsCR(wF) : getTableParams(wF);
  Signal* addrFull = conc(expOddSelect, fracX, "addrFull");
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      nomora::tableAddress(addrFull, "addrFullPadded"), enable,
      TableGeneratorOptions({params, params}, false, {"sqrt1pxo2.cache", "sqrt2p2xo2.cache"}), "sqrtTables"));
  // k counts the parity bit, so k - 1 fraction bits address the table and bits wF - k to 0 go to
  // the polynomial. With wF = 23 and k = 9, 8 bits address and 15 bits are left for the evaluator.
  const int k = tables->addressBits;
  nomora::requireTableFormat("DMFloatSqrt", m_wE, m_wF, k - 1, wF);
  Signal* yForPe = nomora::tablePoint(fracX, wF - k, 0, wF, "yForPe");
  Signal* peSqrt = polynomialEvaluator(yForPe, tables->coefficients, enable, "peSqrt");
  const int F = peSqrt->fxp()->fraction();
  // The correctly rounded branch reads down to bit F - wF - 2, which must not be negative.
  ZARN_ASSERT(F >= wF + 2, "the root's polynomial keeps the table's output bits");

  // 6 and 7.
  Unsigned fracType(wF);
  Signal* expInc = nullptr;
  Signal* fracR = nullptr;
  if (!m_correctRounding) {
    // The polynomial approximates half the root, in [1/2, 1), so bit F - 1 is the hidden bit and
    // the fraction starts at F - 2. Bit F is set when the approximation reaches 1, a root of 2,
    // and raises the exponent instead.
    expInc = of(peSqrt, F, "expInc");
    fracR = range(peSqrt, F - 2, F - wF - 1, &fracType, "fracRPostProcessings");
  } else {
    Signal* expIncPEOnly = of(peSqrt, F, "expIncPEOnly");
    Fraction candidateType(wF + 1, false);
    Signal* fracRPreCR = range(peSqrt, F - 2, F - wF - 2, &candidateType, "fracRPreCR");
    Signal* fracPaddingOne = addLeadingOne(fracRPreCR, "fracPaddingOne");
    Signal* squaredResult = mult(fracPaddingOne, fracPaddingOne, enable, "squaredResult");
    FixedPoint targetType(wF + 2, wF, false);
    Signal* oFracXSignExt = rangeS(addLeadingOne(fracX, "oFracXM"), &targetType, false, "oFracXSignExt");
    Signal* oFracXZ = conc(addLeadingOne(fracX, "oFracXM2"), zero(model, "zBit", base), "oFracXZ");
    // The same bits with the point one place further right give 2 * 1.fracX, in [2, 4), which is
    // what the square is compared with for an odd exponent.
    Signal* oFracXZSL1 = reinterpret(oFracXZ, &targetType, "oFracXZSL1");
    Signal* normalizedXForComp = mux(oFracXSignExt, oFracXZSL1, expOddSelect, enable, "normalizedXForComp");
    Signal* squaredResultGTEIn = compareGTE(squaredResult, normalizedXForComp, enable, "squaredResultGTEIn");
    Signal* pLTOne = inv(squaredResultGTEIn, enable, "pLTOne");
    FixedPoint ulpType(1, wF + 1, false);
    // Adding half a result unit when the candidate's square is below x moves a candidate just
    // under the root to just above it; dropping the last bit then rounds to nearest. With 3
    // fraction bits and x = 3, the candidate 27/16 has the square 2.85, becomes 28/16 and is cut
    // to 1.75; the candidate 28/16 has the square 3.06 and stays. No root lies exactly halfway
    // between two results, so ties need no rule.
    Signal* update = add(fracRPreCR, reinterpret(pLTOne, &ulpType, "pLTOneUlp"), enable, "fxpSqrtResPostUpdateE");
    Signal* expUpdateCRU = of(update, wF + 1, "expUpdateCRU");
    fracR = range(update, wF, 1, &fracType, "fracRPostProcessing");
    Signal* fracPENotOne = inv(expIncPEOnly, enable, "fracPENotOne");
    expInc = Or(expIncPEOnly, And(fracPENotOne, expUpdateCRU, enable, "fracPENotOneAndCRRoundsExp"), enable,
                "expInc");
  }

  // 8.
  Signal* expR = add(expRMux, expInc, enable, "expR");
  Signal* expRR = range(expR, wE - 1, 0, &expType, "expRR");

  // 9. +0 gives +0, -0 gives -0, +infinity itself; -infinity, NaN and
  // every negative number give the NaN.
  Signal* inInfAndNotNeg = And(infX, inv(signX, enable, "invSignX"), enable, "inInfAndNotNeg");
  Signal* reg = subnormals ? Or(regX, excXSubnorm, enable, "excXRegOrSubnorm") : regX;
  Signal* minReg = And(reg, signX, enable, "minReg");
  Signal* minInf = And(infX, signX, enable, "minInf");
  Signal* excRNaN = Or(nanX, minInf, minReg, enable, "excRNaN");
  // With the sign put on top, the index reads sign, NaN, infinity, zero. The table turns it into 0
  // for a zero, 1 for the computed root, 2 for infinity and 3 for NaN: +4 has index 0 and gives 1,
  // -0 has index 9 and gives 0, -4 has index 12 and gives 3.
  Signal* excConc = conc(excRNaN, inInfAndNotNeg, zeroX, "excConc");
  Signal* fracSelIn = conc(signX, excConc, "fracSelIn");
  Unsigned codeType(2);
  Signal* fracSel = muxSelectEnc(fracSelIn, "1 0 2 0 3 0 2 0 3 0 3 3 3 3 3 3", &codeType, enable, "fracSel");
  Signal* allOnes = cst(wE, (std::int64_t{1} << wE) - 1, "AllOnesExp");
  Signal* expRPostExc = mux(cst(wE, 0, "expAllZeros"), expRR, allOnes, allOnes, fracSel, enable, "expRPostExc");
  Signal* fracRPostProcessingU = reinterpret(fracR, &fracType, "fracRPostProcessingU");
  Signal* fracZero = cst(wF, 0, "fracZero");
  Signal* fracRPostExc =
      mux(fracZero, fracRPostProcessingU, cst(wF, 0, "fracInf"), cst(wF, 1, "fracNaN"), fracSel, enable, "fracRPostExc");
  // The sign is set for a zero input alone, so the NaN of a negative input comes out with a clear
  // sign. Without subnormal support a negative subnormal counts as zero and gives -0.
  Signal* negZero = And(zeroX, signX, enable, "negZero");

  // 10.
  FloatingPoint type(m_wE, m_wF);
  os.push_back(conc(negZero, expRPostExc, fracRPostExc, "RSqrt", &type));
}
