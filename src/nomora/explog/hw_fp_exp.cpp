// The natural exponential core: e^x. Input x and the enable; one output.

#include "nomora/explog/hw_fp_exp.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatExpE::DMFloatExpE(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatExpE::DMFloatExpE(const DMFloatExpE& other) = default;
DMFloatExpE& DMFloatExpE::operator=(const DMFloatExpE& other) = default;
DMFloatExpE::~DMFloatExpE() = default;

int DMFloatExpE::getClassId() { return m_classId.getId(); }
int DMFloatExpE::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExpE::getTableParamsCase1(int w) { return nomora::roundedExponentialTableParams(w); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatExpE::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_exp(r, in[0].fp, rounding); });
}

bool DMFloatExpE::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatExpE", "DMFloatExpE: supported input formats are IEEE and FPLib", "expR_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (subnormals && portX.isIEEE())",
      "Floating-point exponential requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace {

// An MPFR number of the precision, for the tables of the single-precision
// datapath.
struct Numbers {
  std::vector<mpfr_ptr> values;
  ~Numbers() {
    for (mpfr_ptr v : values)
      NumValue::releaseMPFR(v);
  }
  mpfr_ptr add(mpfr_prec_t precision) {
    values.push_back(NumValue::allocateMPFR(precision));
    return values.back();
  }
};

// The single-precision datapath on the hard floating-point nodes: k =
// round(x / ln 2) from a short fixed-point estimate, yP = x - k ln 2 in two
// table parts, yP = a + b with a a multiple of 1/256, e^a from a table and
// e^b = 1 + b + b^2/2; the result e^a e^b 2^k, its exponent field from k and
// the two low bits of that of e^yP. A result whose exponent field would be 0
// or below (x between the underflow bound and the logarithm of the smallest
// normal number) is +0.
vorsk::Signal* hardExponential(const nomora::KernelFront& front, vorsk::Signal* x) {
  using namespace vorsk;
  const nomora::KernelContext& k = front.k;
  Signal* enable = k.enable;
  GenericModel* model = k.model;
  const std::string& base = k.base;
  Signal* expX = front.expX;
  Signal* signX = front.signX;
  Signal* fracX = front.fracX;
  FloatingPoint single(8, 23);
  Unsigned u31(31);
  auto floatConstant = [&](const char* bits, const std::string& name) {
    return constant(model, &single, std::string(bits), name, base);
  };

  // 1. The range checks on the magnitude's encoding.
  Signal* expFracX = conc(expX, CastUnsigned(fracX), "expFracX");
  Signal* maxInput = constant(model, &u31, std::string("1000010101100010111001000010111"), "maxInput", base);
  Signal* minInput = constant(model, &u31, std::string("1000010101100000000111100110011"), "minInput", base);
  Signal* invSignX = inv(signX, enable, "invSignX");
  Signal* inputOveflow = And(invSignX, compareGT(expFracX, maxInput, enable, "expMaxInput"), enable, "inputOveflow");
  Signal* inputUndeflow = And(signX, compareGT(expFracX, minInput, enable, "expMinInput"), enable, "inputUndeflow");

  // 2. 2 |x| cut to four fraction bits, for |x| in [1/2, 128): from the
  // leading one and 11 fraction bits of x. (floor(2 |x|) alone left k
  // = round(x / ln 2) up to one too small in magnitude, the reduced yP
  // beyond 1, where the table of e^a ends: e^-22.4979 came out 2.7 times
  // too large.)
  Unsigned u7(7), u11(11), u3(3), u5(5);
  Signal* xFxpLow = topRange(fracX, 11, &u11, "xFxpLow");
  Signal* oXLow = conc(one(model, "oneX", base), xFxpLow, "oXLow");
  Signal* shiftVal = sub(k.unsignedConstant(8, 127 + 6, "cstBiasPCstShift"), expX, enable, "shiftVal");
  Signal* shiftValPos = range(shiftVal, 2, 0, &u3, "shiftValPos");
  Signal* shiftUdf = OrR(range(shiftVal, 7, 3, &u5, "expUdfRange"), enable, "shiftUdf");
  FixedPoint twoXType(12, 4, false);
  Signal* fxpXRed =
      reinterpret(rightShiftNoSticky(oXLow, shiftValPos, 3, enable, "fxpXRedBits"), &twoXType, "fxpXRed");
  Signal* zCstFxpX = constant(model, fxpXRed->getType(), 0, "zCstFxpX", base);
  Signal* fxpXRedForCstMult = mux(fxpXRed, zCstFxpX, shiftUdf, enable, "fxpXRedForCstMult");

  // 3. k = x / ln 2 rounded to the nearest integer, as 8 bits.
  mpfr_t c;
  mpfr_init2(c, 100);
  mpfr_const_log2(c, MPFR_RNDN);
  mpfr_ui_div(c, 1, c, MPFR_RNDN);
  Signal* eP = fxpCstMult(fxpXRedForCstMult, c, 10, enable, "eP", false, -1);
  mpfr_clear(c);
  Unsigned u10(10);
  Signal* zEp = conc(zero(model, "zeroEp", base), reinterpret(eP, &u10, "ePBits"), "zEp");
  Signal* ePOC = Xor(zEp, CastSigned(signX), enable, "ePOC");
  Fraction twoBits(2, false);
  Signal* add2ndop = reinterpret(conc(one(model, "oneRnd", base), CastUnsigned(signX), "Rnd2C"), &twoBits, "add2ndop");
  FixedPoint ePOCType(ePOC->getType()->width(), 2, true);
  Signal* eP2CWRnd = add(reinterpret(ePOC, &ePOCType, "ePOCR"), add2ndop, enable, "eP2CWRnd");
  Signed s8(8);
  Signal* expTmp = rangeS(eP2CWRnd, &s8, false, "expTmp");

  // 4. k = 128 wraps to -128: its k ln 2 comes from constants.
  FixedPoint bit8Type(1, -8, true), bit7Type(1, -7, true);
  Signal* bit7 = rangeS(eP2CWRnd, &bit8Type, true, "bit7");
  Signal* bit8 = rangeS(eP2CWRnd, &bit7Type, true, "bit8");
  Signal* maxExpCond = And(bit8, inv(bit7, enable, "invBit7"), enable, "maxExpCond");

  // 5. k ln 2 in a high and a low part.
  Numbers numbers;
  std::vector<mpfr_ptr> high, low;
  mpfr_t ln2, product;
  mpfr_init2(ln2, 64);
  mpfr_init2(product, 128);
  mpfr_const_log2(ln2, MPFR_RNDN);
  for (int i = 0; i < 256; ++i) {
    const long kValue = i < 128 ? i : i - 256;
    mpfr_mul_si(product, ln2, kValue, MPFR_RNDN);
    mpfr_ptr h = numbers.add(24);
    mpfr_set(h, product, MPFR_RNDN);
    mpfr_ptr l = numbers.add(128);
    mpfr_sub(l, product, h, MPFR_RNDN);
    high.push_back(h);
    low.push_back(l);
  }
  mpfr_clears(ln2, product, static_cast<mpfr_ptr>(nullptr));
  Signal* kPPreZHigh = table(expTmp, high, &single, enable, "kPPreZHigh", true);
  Signal* kPPreZLow = table(expTmp, low, &single, enable, "kPPreZLow", true);
  Signal* kPZHigh =
      mux(kPPreZHigh, floatConstant("01000010101100010111001000010111", "cste128h"), maxExpCond, enable, "kPZHigh");
  Signal* kPZLow =
      mux(kPPreZLow, floatConstant("00110110111101111101000111001111", "cste128l"), maxExpCond, enable, "kPZLow");

  // 6. The reduction in hard floating point.
  Signal* yP0 = fpSub(x, kPZHigh, enable, "yP0", true, false);
  Signal* yP = fpSub(yP0, kPZLow, enable, "yP", true, false);

  // 7 and 8. a = yP cut to a multiple of 1/256 and e^a from the table.
  Signal* fracYP = fraction(yP, "fracYP");
  Signal* expYP = exponent(yP, "expYP");
  Signal* signYP = sign(yP, "signYP");
  Signal* expYPBottom = range(expYP, 2, 0, &u3, "expYPBottom");
  Signal* fracYPTop = topRange(fracYP, 7, &u7, "fracYPTop");
  Signal* fxpAPreAlign = conc(one(model, "oneA", base), fracYPTop, "fxpAPreAlign");
  Unsigned u4(4);
  Signal* shiftValFxpA = sub(k.unsignedConstant(8, 126, "cstBiasM1"), expYP, enable, "shiftValFxpA");
  Signal* fxpA = rightShiftNoSticky(fxpAPreAlign, range(shiftValFxpA, 3, 0, &u4, "shiftValFxpAR"), 4, enable, "fxpA");
  Signal* addrEATable = conc(signYP, fxpA, "addrEATable");
  std::vector<mpfr_ptr> ea;
  for (int sign = 0; sign < 2; ++sign)
    for (int i = 0; i < 256; ++i) {
      mpfr_ptr v = numbers.add(100);
      mpfr_set_si(v, sign ? -i : i, MPFR_RNDN);
      mpfr_div_2ui(v, v, 8, MPFR_RNDN);
      mpfr_exp(v, v, MPFR_RNDN);
      ea.push_back(v);
    }
  Signal* eA = table(addrEATable, ea, &single, enable, "eA", true);
  Signal* oneFP = floatConstant("00111111100000000000000000000000", "oneFP");
  Signal* udfA = compareLTE(expYP, k.signedConstant(8, 119, "cstUdfA"), enable, "udfA");
  Signal* eAPostUdfA = mux(eA, oneFP, udfA, enable, "eAPostUdfA");

  // 9. a as a float, and the exact remainder b.
  Signal* maskAFP =
      table(expYPBottom, std::vector<std::int64_t>{64, 96, 112, 120, 124, 126, 127, 0}, &u7, enable, "maskAFP", true);
  Signal* fracYPTopPostMask = And(fracYPTop, maskAFP, enable, "fracYPTopPostMask");
  Signal* fracAFull = conc(fracYPTopPostMask, k.unsignedConstant(16, 0, "cst16z"), "fracAFull");
  Signal* newExpA = mux(expYP, k.unsignedConstant(8, 0, "cstZeroWE"), udfA, enable, "newExpA");
  Signal* a = conc(signYP, newExpA, fracAFull, "a", &single);
  Signal* b = fpSub(yP, a, enable, "b", true, false);

  // 10. e^b = 1 + b (1 + b/2), and e^yP.
  Signal* oPBo2 =
      fpMultAdd(b, floatConstant("00111111000000000000000000000000", "cstHalfFP"), oneFP, enable, "oPBo2", true, false);
  Signal* eB = fpMultAdd(b, oPBo2, oneFP, enable, "eB", true, false);
  Signal* eY = fpMul(eAPostUdfA, eB, enable, "eY", false, false);

  // 11. The exponent field: k plus that of e^yP (125 to 128, told by its two
  // low bits), modulo 256.
  Unsigned u2(2), u8(8);
  Signal* lowerBitOfeY = range(exponent(eY, "expEY"), 1, 0, &u2, "lowerBitOfeY");
  Signal* expUpdateVal = mux(k.unsignedConstant(8, 128, "biasP1"), k.unsignedConstant(8, 125, "biasM2"),
                             k.unsignedConstant(8, 126, "biasM1"), k.unsignedConstant(8, 127, "cstBias"), lowerBitOfeY,
                             enable, "expUpdateVal");
  Signal* updatedExponent = add(expTmp, expUpdateVal, enable, "updatedExponent");
  Signal* expR = range(updatedExponent, 7, 0, &u8, "expR");
  Signal* belowNormal =
      And(signX, compareLTE(updatedExponent, k.unsignedConstant(1, 0, "zeroExp"), enable, "expRLTEZero"), enable,
          "resultBelowNormal");

  // 12 and 13. Exceptions and the result.
  Signal* regularX = front.excX[1];
  Signal* infX = front.excX[2];
  Signal* negInf = And(infX, signX, enable, "negInf");
  Signal* regNeg =
      And(regularX, Or(inputUndeflow, belowNormal, enable, "udfOrBelowNormal"), enable, "regXAndExpOverflowAndNeg");
  Signal* excRZero = Or(regNeg, negInf, enable, "excRZero");
  Signal* regPos = And(regularX, inputOveflow, enable, "regXAndExpOverflowAndPos");
  Signal* excRInf = Or(And(infX, invSignX, enable, "posInf"), regPos, enable, "excRInf");
  Signal* code = nomora::exceptionCode(k, front.excX[3], excRInf, excRZero);
  Signal* result =
      nomora::assembleResult(k, fraction(eY, "fracEY"), expR, sign(eY, "signEY"), code, false, "finalResult");
  return result;
}

} // namespace

bool DMFloatExpE::hardArchitecture(vorsk::Signal* x, bool fplibResult) {
  const bool ieee = dynamic_cast<vorsk::FPLib*>(x->fp()) == nullptr;
  return ieee && !fplibResult && x->fp()->exp() == 8 && x->fp()->frac() == 23 &&
         deviceSupportsSPMultAdd(x->getModel()) && hardFPEnabledOnModel(x->getModel());
}

// The single-precision datapath on hard floating-point nodes where the
// model allows it, for an IEEE (8,23) operand and an IEEE result; else the
// generic datapath: k = floor(x / ln 2), y = x - k ln 2 in [0, 1) with four
// guard bits, a table-driven polynomial of e^y / 2 within a quarter of a
// unit of the result, the result 2^k e^y rounded to nearest (ties upward):
// faithful. A zero operand gives +1.
void DMFloatExpE::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  if (hardArchitecture(x, front.fplib)) {
    os.push_back(hardExponential(front, x));
    return;
  }
  const nomora::SignificandRead read = nomora::significandRead(front);
  const nomora::Reduction r = nomora::reduceByConstant(k, read.expX, front.signX, front.fracX, false, -1, 4, read.leadingOne);
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatExpE", r.y, getTableParamsCase1(k.wF), "eatxo2.cache");
  os.push_back(nomora::exponentialResult(front, r, pe, true, "RExpE"));
}
