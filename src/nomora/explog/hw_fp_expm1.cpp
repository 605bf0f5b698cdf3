// The e^x - 1 core. Input x and the enable; one output.

#include "nomora/explog/hw_fp_expm1.h"

#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatExpEM1::DMFloatExpEM1(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatExpEM1::DMFloatExpEM1(const DMFloatExpEM1& other) = default;
DMFloatExpEM1& DMFloatExpEM1::operator=(const DMFloatExpEM1& other) = default;
DMFloatExpEM1::~DMFloatExpEM1() = default;

int DMFloatExpEM1::getClassId() { return m_classId.getId(); }
int DMFloatExpEM1::getTypeId() const { return getClassId(); }

TabGenParams DMFloatExpEM1::getTableParamsCase1(int w) { return nomora::sqrtFaithfulTableParams(w); }

// Correctly rounded at the first precision; never subnormalised (the
// model ignores subnormalize).
void DMFloatExpEM1::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  nomora::appendModelResult(out, precisions, roundings, false,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_expm1(r, in[0].fp, rounding); });
}

bool DMFloatExpEM1::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame = nomora::explogFrame(
      "DMFloatExpEM1", "DMFloatExpEM1: supported input formats are IEEE and FPLib", "expEM1R_uid%d");
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB)};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// Three datapaths side by side, one chosen per operand: far positive
// (e^x >= 2), where 1 is taken off the significand of e^x by a mask of its
// exponent; far negative (x below -ln 2), where e^x is shifted down by its
// exponent and taken from 1; and close (|x| up to ln 2), x times a
// polynomial of (e^x - 1)/(2x) or (1 - e^-u)/u, so that a small x keeps its
// relative accuracy. The sign of the result is that of x; subnormal
// operands count as zeros.
void DMFloatExpEM1::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  front.subnormals = false;
  const nomora::KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* expX = front.expX;
  Signal* signX = front.signX;
  Signal* fracX = front.fracX;
  Signal* zeroX = front.excX[0];
  Signal* regularX = front.excX[1];
  Signal* infX = front.excX[2];
  Signal* nanX = front.excX[3];
  Signal* o = k.unsignedConstant(1, 1, "o");
  Signal* z = k.unsignedConstant(1, 0, "z");
  Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  Signal* cstBiasM1 = k.unsignedConstant(wE, bias - 1, "cstBiasM1");
  Signal* cstBiasP1 = k.unsignedConstant(wE, bias + 1, "cstBiasP1");
  const int tabBits = static_cast<int>(simulation::bitsForValue(wF + 2));
  Signal* cstTabWidth = k.unsignedConstant(tabBits, wF + 2, "cstTabWidth");
  Signal* cstMaxShiftValue = k.unsignedConstant(tabBits, wF + 2, "cstMaxShiftValue");
  Signal* oFracX = add(o, fracX, enable, "oFracX");

  // |x| <= ln 2 rounded to the format, on the encodings without the sign.
  mpfr_t ln2;
  mpfr_init2(ln2, wF + 1);
  mpfr_const_log2(ln2, MPFR_RNDN);
  simulation::MPZ packed = packFloatingPointToMPZ(ln2, wE, wF, false, false);
  mpfr_clear(ln2);
  mpz_tdiv_r_2exp(packed.get(), packed.get(), static_cast<mp_bitcnt_t>(wF + wE));
  Unsigned expFracType(wF + wE);
  Signal* expFracCstLogZ5 = constant(k.model, &expFracType, packed, "expFracCstLogZ5", k.base);
  Signal* expFracX = conc(expX, CastUnsigned(fracX), "expFracX");
  Signal* inCloseBranch = compareLTE(expFracX, expFracCstLogZ5, enable, "inCloseBranch");
  // The fixed-point x of e^x is negated only for a negative x outside the
  // close range; inside it, e^|x| tells the branch and |x| addresses the
  // close branch's polynomial.
  Signal* oneSComplementOption =
      And(signX, inv(inCloseBranch, enable, "invInCloseBranch"), enable, "oneSComplementOption");

  // e^x (of |x| in the close range): its biased exponent e and fraction,
  // with one bit beyond the format's: e^x - 1 may lie a binade below e^x,
  // where that bit becomes the last one of the result.
  const nomora::Reduction r = nomora::reduceByConstant(k, expX, oneSComplementOption, fracX, false);
  Signal* pe = nomora::exponentialPolynomial(k, "DMFloatExpEM1", r.y, getTableParamsCase1(wF), "eatxo2.cache");
  const nomora::ExpValue ev = nomora::exponentialValue(k, r, pe, false, 1);
  Signal* fracR = ev.fraction;
  Signal* expUdf = compareLTE(ev.e, k.unsignedConstant(1, 0, "zeroE"), enable, "expUdf");
  // e^x below the format (or x = -infinity): its exponent field is 0 and
  // the far negative branch shifts it out entirely.
  Signal* expInIsMInf = And(infX, signX, enable, "expInIsMInf");
  Signal* expUnderflow = And(r.overflow, regularX, signX, enable, "expUnderflow");
  Signal* regInAndUndeflowExp = And(expUdf, regularX, enable, "regInAndUndeflowExp");
  Signal* expUndeflowCondition =
      Or(regInAndUndeflowExp, expUnderflow, expInIsMInf, enable, "expUndeflowCondition");
  Unsigned expType(wE);
  Signal* expR = mux(range(ev.e, wE - 1, 0, &expType, "expRField"), k.unsignedConstant(wE, 0, "cstZeroWe"),
                     expUndeflowCondition, enable, "expR");

  // Far positive: 2 (1.f - 2^-E), E the exponent of e^x, renormalised by
  // one position; the masks are -2^(1-E) for E up to wF + 1, 0 above.
  Signal* tableAddrPosExt = sub(expR, cstBias, enable, "tableAddrPosExt");
  Signal* expSatValue = compareLTE(cstTabWidth, tableAddrPosExt, enable, "expSatValue");
  Signal* tableAddrPos = nomora::lowBits(k, tableAddrPosExt, tabBits, "tableAddrPos");
  Signal* addrDecTable = mux(tableAddrPos, cstTabWidth, expSatValue, enable, "addrDecTable");
  std::vector<simulation::MPZ> masks;
  simulation::MPZ mask;
  for (int bit = wF + 2; bit >= 1; --bit) {
    mpz_setbit(mask.get(), static_cast<mp_bitcnt_t>(bit));
    masks.push_back(mask);
  }
  masks.emplace_back(0);
  FixedPoint maskType(wF + 3, wF + 1, true);
  Signal* subDecrementMask = table(addrDecTable, masks, &maskType, enable, "subDecrementMask", true);
  FixedPoint twiceType(wF + 3, wF, true);
  Signal* zOFracRExp = conc(z, o, CastUnsigned(fracR), "zOFracRExp", &twiceType);
  Signal* zoFracRPosPostSub = add(zOFracRExp, subDecrementMask, enable, "zoFracRPosPostSub");
  FixedPoint sumType(wF + 3, wF + 1, false);
  Signal* sum = rangeS(zoFracRPosPostSub, &sumType, false, "zoFracRPosPostSubR");
  Unsigned fracType(wF);
  Signal* udfBitSubPos = of(sum, wF + 2, "udfBitSubPos");
  Signal* normFracRPosPost = mux(range(sum, wF, 1, &fracType, "udfBitSubPosLow"),
                                 range(sum, wF + 1, 2, &fracType, "udfBitSubPosHigh"), udfBitSubPos, enable,
                                 "normFracRPosPost");
  // The exponent from e before its field is taken, so that the overflow
  // test reads the result's: at small formats e^x may overflow where
  // e^x - 1, one binade lower, does not.
  Signal* expRPosPost =
      sub(ev.e, CastUnsigned(inv(udfBitSubPos, enable, "invUdfBitSubPos")), enable, "expRPosPost");
  Signal* expRPosPostRange = range(expRPosPost, wE - 1, 0, &expType, "expRPosPostRange");
  Signal* expOvf = compareGTE(expRPosPost, k.unsignedConstant(wE, (std::int64_t{1} << wE) - 1, "expWEOutAllO"),
                              enable, "expOvf");

  // Far negative: 1 - e^x, e^x (with its extra bit) shifted right by -E,
  // saturated at wF + 2.
  // E is taken from the biased exponent before its field is cleared, so
  // that an e^x below the format still counts where the bias is below
  // wF + 2 (its bits reach the result there); x = -infinity and an |x| of
  // 2^(wE + 1) or more saturate.
  FixedPoint oFracType(wF + 2, wF + 1, false);
  Signal* oFracEXZ = conc(o, CastUnsigned(fracR), "oFracEXZ", &oFracType);
  Signal* shiftAddrPreSaturate = sub(cstBias, ev.e, enable, "shiftAddrPreSaturate");
  Signal* negShiftValueSaturate0 =
      compareLTE(cstMaxShiftValue, shiftAddrPreSaturate, enable, "negShiftValueSaturate0");
  Signal* negShiftValueSaturate =
      Or(expInIsMInf, expUnderflow, negShiftValueSaturate0, enable, "negShiftValueSaturate");
  Signal* shiftAddrPreSaturateShort = nomora::lowBits(k, shiftAddrPreSaturate, tabBits, "shiftAddrPreSaturateShort");
  Signal* negShiftValAddr =
      mux(shiftAddrPreSaturateShort, cstMaxShiftValue, negShiftValueSaturate, enable, "negShiftValAddr");
  Signal* shiftedFracForNegBranch =
      rightShiftNoSticky(oFracEXZ, negShiftValAddr, tabBits, enable, "shiftedFracForNegBranch");
  Signal* negBranchFracNotNorm = sub(o, shiftedFracForNegBranch, enable, "negBranchFracNotNorm");
  Signal* negDiff = rangeS(negBranchFracNotNorm, &oFracType, false, "negBranchFracNotNormR");
  Signal* expNegBranchIsZero = of(negDiff, wF + 1, "expNegBranchIsZero");
  Signal* negBranchFrac = mux(range(negDiff, wF - 1, 0, &fracType, "negBranchFracNotNormLow"),
                              range(negDiff, wF, 1, &fracType, "negBranchFracNotNormHigh"), expNegBranchIsZero,
                              enable, "negBranchFrac");
  Signal* negBranchExp = mux(cstBiasM1, cstBias, expNegBranchIsZero, enable, "negBranchExp");

  // Close: |x| Q(|x|) with Q/2 from the first record for a positive x,
  // Q from the second for a negative one, times the full significand.
  // |x| with every fraction bit of the reduction (wF + 3): Q's argument cut
  // at wF + 1 bits moved Q by up to half a unit of the result.
  Fraction closeType(wF + 3, false);
  Signal* yBranchClose = rangeS(r.x, &closeType, false, "yBranchClose");
  // Up to wF = 10 the close branch takes the 17-bit records where their
  // address fits (wF >= 3): the 10-bit records' 11 bits of Q left more than
  // two units at (5,10) (x = 0x2E8F, 0.1025), beside which rounding the
  // product does not help.
  const TabGenParams p = getTableParamsCase2(wF <= 10 && wF >= 3 ? 11 : wF);
  Fraction addrType(wF + 4, false);
  Signal* addrFull = conc(signX, yBranchClose, "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(nomora::tableAddress(addrFull, "addrFullAddr"), enable,
                     TableGeneratorOptions({p, p}, false, {"eatxm1o2x.cache", "eatmxm1omx.cache"}), "exp2Tables"));
  const int kB = tables->addressBits;
  nomora::requireTableFormat("DMFloatExpEM1", m_wE, m_wF, kB, wF + 4);
  Signal* yPPolyEval2 = nomora::tablePoint(yBranchClose, wF + 3 - kB, 0, wF + 3, "yPPolyEval2");
  Signal* peExp2 = polynomialEvaluator(yPPolyEval2, tables->coefficients, enable, "peExp2");
  // Q/2 with wF + 6 fraction bits: its cut stays a small part of a unit.
  FixedPoint qType(wF + 6, wF + 5, false), halfQType(wF + 6, wF + 6, false);
  Signal* pe2OR = reinterpret(rangeS(peExp2, &qType, false, "pe2Q"), &halfQType, "pe2OR");
  Signal* prod2 = mult(oFracX, pe2OR, enable, "prod2");
  FixedPoint prodType(wF + 3, wF + 3, false);
  Signal* prod2ForPos = rangeS(prod2, &prodType, false, "prod2ForPos");
  Signal* normBit2Pos = of(prod2ForPos, wF + 2, "normBit2Pos");
  // The product rounded to nearest at the result's last place (half a unit
  // added at bit 1 of the wF + 4 product bits when it is 1/2 or more, at
  // bit 0 below), not cut there: a cut beside the polynomial's own error
  // came to more than two units (e^x - 1 of 0x2DB4 at (5,10)). A carry out
  // of the rounded product makes it 1: fraction 0, exponent two above the
  // binade [1/4, 1/2).
  FixedPoint wideType(wF + 4, wF + 4, false);
  Signal* prod2Wide = rangeS(prod2, &wideType, false, "prod2Wide");
  Signal* normBit2Wide = of(prod2Wide, wF + 3, "normBit2Wide");
  FixedPoint halfUlpType(2, wF + 4, false);
  Signal* halfUlp = conc(normBit2Wide, inv(normBit2Wide, enable, "invNormBit2Wide"), "closeHalfUlp", &halfUlpType);
  FixedPoint roundedType(wF + 5, wF + 4, false);
  Signal* prod2Rounded = rangeS(add(prod2Wide, halfUlp, enable, "prod2RoundedExt"), &roundedType, false, "prod2Rounded");
  Signal* closeCarry = of(prod2Rounded, wF + 4, "closeCarry");
  Signal* normBit2Rounded = of(prod2Rounded, wF + 3, "normBit2Rounded");
  Signal* fracBranchClosePos =
      mux(multNormNoLeadOne(range(prod2Rounded, wF + 3, 0, &wideType, "prod2RoundedLow"), wF, &fracType, enable,
                            "fracBranchCloseRounded"),
          k.unsignedConstant(wF, 0, "cstZeroCloseFrac"), closeCarry, enable, "fracBranchClosePos");
  Unsigned stepType(2);
  Signal* closeStep = conc(closeCarry, normBit2Rounded, "closeStep", &stepType);
  Signal* expBranchClosePos =
      range(add(expX, closeStep, enable, "expBranchClosePosExt"), wE - 1, 0, &expType, "expBranchClosePos");
  Signal* expBranchCloseNegExt = sub(expX, inv(normBit2Pos, enable, "invNormBit2Pos"), enable, "expBranchCloseNegExt");
  Signal* expBranchCloseNeg =
      range(sub(add(expX, closeStep, enable, "expBranchCloseNegStep"), o, enable, "expBranchCloseNegRounded"), wE - 1,
            0, &expType, "expBranchCloseNeg");
  // A negative x at the smallest normal exponent whose result falls a
  // binade lower lies below the format: a zero of the sign, or the
  // smallest normal number where it rounds up to it (its product within
  // 2^-(wF+2) of 1/2).
  Signal* closeNegBelow =
      And(regularX, signX, inCloseBranch,
          compareLTE(expBranchCloseNegExt, k.unsignedConstant(1, 0, "zeroCloseNeg"), enable, "closeNegExpUdf"),
          enable, "closeNegBelow");
  FixedPoint quarterUlpType(2, wF + 3, false), halfType(1, 1, false);
  Signal* prodRounded =
      add(prod2ForPos, constant(k.model, &quarterUlpType, 2, "cstCloseNegRound", k.base), enable, "prodRounded");
  Signal* prodRoundsUp =
      compareGTE(prodRounded, constant(k.model, &halfType, 1, "cstHalf", k.base), enable, "prodRoundsUp");
  Signal* closeNegUnderflow =
      And(closeNegBelow, inv(prodRoundsUp, enable, "invProdRoundsUp"), enable, "closeNegUnderflow");
  Signal* closeNegToMinimum = And(closeNegBelow, prodRoundsUp, enable, "closeNegToMinimum");

  // The branch: 0 far positive, 1 far negative, 2 close with x positive,
  // 3 close with x negative.
  Signal* invSignX = inv(signX, enable, "invSignX");
  Signal* posFarBranch = And(invSignX, compareLTE(cstBiasP1, expR, enable, "posFarBranch0"), enable, "posFarBranch");
  Signal* negFarBranch = And(signX, compareLTE(expR, cstBiasM1, enable, "negFarBranch0"), enable, "negFarBranch");
  Signal* posCloseBranch =
      And(invSignX, compareLTE(expX, cstBiasM1, enable, "posCloseBranch0"), enable, "posCloseBranch");
  Unsigned branchType(2);
  Signal* branchSelEnc = table(conc(posCloseBranch, negFarBranch, posFarBranch, "concBranch"),
                               std::vector<std::int64_t>{3, 0, 1, 3, 2, 0, 2, 2}, &branchType, enable, "branchSelEnc",
                               false);
  Signal* expPostBranchSel = mux(expRPosPostRange, negBranchExp, expBranchClosePos, expBranchCloseNeg, branchSelEnc,
                                 enable, "expPostBranchSel");
  Signal* fracPostBranchSel = mux(normFracRPosPost, negBranchFrac, fracBranchClosePos, fracBranchClosePos,
                                  branchSelEnc, enable, "fracPostBranchSel");
  fracPostBranchSel =
      mux(fracPostBranchSel, k.unsignedConstant(wF, 0, "cstZeroWF"), closeNegToMinimum, enable, "fracPostMinimum");
  expPostBranchSel =
      mux(expPostBranchSel, k.unsignedConstant(wE, 1, "cstOneWE"), closeNegToMinimum, enable, "expPostMinimum");

  // Exceptions: +infinity and overflow; -infinity and every large negative
  // x end in the far negative branch with -1.
  Signal* regXAndExpOverflowAndPos = And(regularX, r.overflow, invSignX, enable, "regXAndExpOverflowAndPos");
  Signal* regInAndOvf = And(regularX, expOvf, inv(r.overflow, enable, "invExpOvfInitial"), enable, "regInAndOvf");
  Signal* posInf = And(infX, invSignX, enable, "posInf");
  Signal* excRInf = Or(posInf, regInAndOvf, regXAndExpOverflowAndPos, enable, "excRInf");
  Signal* excRZero = Or(zeroX, closeNegUnderflow, enable, "excRZero");
  Signal* code = nomora::exceptionCode(k, nanX, excRInf, excRZero);
  os.push_back(nomora::assembleResult(k, fracPostBranchSel, expPostBranchSel, signX, code, front.fplib, "RExpE"));
}
