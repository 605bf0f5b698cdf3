// The hypotenuse core: sqrt(x^2 + y^2). Inputs x, y and the enable; one
// output.

#include "nomora/fp/hw_fp_hypot.h"

#include <algorithm>
#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

namespace {

// Guard bits of the squares and their sum below the format's fraction.
constexpr int kHypotGuardBits = 3;

// The value must fit in the width given. The callers rely on this closely: the bias 2^(wE - 1) - 1
// is all ones in wE - 1 bits (127 in 7 bits for wE = 8).
vorsk::Signal* unsignedConstant(vorsk::GenericModel* model, int width, std::int64_t value, const std::string& name,
                                const std::string& base) {
  vorsk::Unsigned type(width);
  return constant(model, &type, value, name, base);
}

} // namespace

// Squares the significand of one operand and returns the square normalised to [1, 2) with its
// biased exponent. Zero, infinite and NaN operands are not treated here: the leading one is added
// whatever the exponent field holds, so the caller must mask their results. guard must not exceed
// wF, or the lower slice would start below bit 0 of the product.
HypotSquare hypotSquare(vorsk::Signal* exponentField, vorsk::Signal* fractionField, vorsk::Signal* enable, int wE,
                        int wF, const std::string& suffix, const std::string& expName, int guard) {
  using namespace vorsk;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  Signal* oFrac = addLeadingOne(fractionField, "oFrac" + suffix);
  Signal* sqr = mult(oFrac, oFrac, enable, "oFrac" + suffix + "Sqr");
  // The square in [1, 4): 2 wF + 2 bits, 2 wF fraction bits.
  Signal* normBit = msbU(sqr, "normBit" + suffix + "Sqr");
  Unsigned twiceType(wE + 1);
  // Appending the normalisation bit doubles the exponent field and adds the bit in one step,
  // without an adder. For wE = 8 and x = 1.5, the field 127 and the square 2.25 (bit 1) give 255.
  Signal* expTimes2 = conc(exponentField, normBit, "exp" + suffix + "Times2", &twiceType);
  Signal* biasSignal =
      unsignedConstant(exponentField->getModel(), wE - 1, bias, "bias", exponentField->basename());
  // Doubling the field counted the bias twice, so one is taken off: 255 - 127 = 128, and 1.125 *
  // 2^1 is 2.25. Small operands make it negative: the field 1 gives 2 - 127 = -125.
  Signal* exp = sub(expTimes2, biasSignal, enable, expName);
  FixedPoint normType(wF + 1 + guard, wF + guard, false);
  // Both slices are wF + 1 + guard bits wide and drop what lies below, so the square is truncated,
  // not rounded. The high one reads a square in [2, 4) as half its value, which the appended
  // exponent bit makes up for.
  Signal* high = range(sqr, 2 * wF + 1, wF + 1 - guard, &normType, "normFrac" + suffix + "SqrHigh");
  Signal* low = range(sqr, 2 * wF, wF - guard, &normType, "normFrac" + suffix + "SqrLow");
  // The signal is named from expName without its first three characters, so expName must have at
  // least three.
  return {exp, mux(low, high, normBit, enable, "ofrac" + expName.substr(3))};
}

// Takes the root of a normalised sum of squares, given as a signed biased exponent and a fraction
// without its leading one. The parity of the exponent selects both the halving formula and the
// half of the table, so the two must stay driven by the same bit. The exponent is returned at full
// width for the range tests and cut to wE bits for the result.
HypotRoot hypotRoot(vorsk::Signal* expSum, vorsk::Signal* fracSum, vorsk::Signal* enable, int wE, int wF,
                    const std::string& core) {
  // The sum's fraction may carry guard bits below the format's wF.
  const int wS = fracSum->getType()->width();
  using namespace vorsk;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  GenericModel* model = expSum->getModel();
  const std::string base = expSum->basename();
  // 7. Half the unbiased exponent, rebiased: (E + bias) / 2 for an even
  // unbiased exponent, (E + bias - 1) / 2 for an odd one.
  Signed halfType(wE + 2);
  // With E = 129 and wE = 8 the sum is 4 * 1.f, and (129 + 127) / 2 = 128 is the exponent of 2. In
  // the formula that is selected the bit lost by halving is zero, so nothing is rounded away.
  Signal* expSumOfSquaresUnbiased =
      add(expSum, unsignedConstant(model, wE, bias, "biasSignal", base), enable, "expSumOfSquaresUnbiased");
  Signal* expREven = rangeS(mul2si(expSumOfSquaresUnbiased, -1, "expREvenHalf"), &halfType, false, "expREven");
  // The constant is bias - 1. For E = 128, a sum of 2 * 1.f, (128 + 126) / 2 = 127, and the factor
  // 2 left over goes under the root, into the second table function.
  Signal* biasP1Signal = unsignedConstant(model, wE - 1, bias - 1, "biasP1Signal", base);
  Signal* expOddSig = add(expSum, biasP1Signal, enable, "expOddSig");
  Signal* expROdd = rangeS(mul2si(expOddSig, -1, "expROddHalf"), &halfType, false, "expROdd");
  Signal* expX0 = lsbU(expSum, "expX0");
  // The bias is odd, so an even biased exponent means an odd unbiased one; hence the inversion of
  // the lowest bit.
  Signal* expOddSelect = inv(expX0, enable, "expOddSelect");
  Signal* expRMux = mux(expREven, expROdd, expOddSelect, enable, "expRMux");

  // 8. The table, the even function first; up to wF = 10 the 17-bit
  // records (the 10-bit ones, of degree 1, leave the root more than half a
  // unit off).
  const TabGenParams params = sqrtFaithfulTableParams(wF <= 10 ? 11 : wF);
  // The parity is the top address bit, so it picks the function: 0 the first parameter set, 1 the
  // second. Swapping the sets or moving the bit would give roots wrong by a factor of sqrt(2).
  Signal* addrFull = conc(expOddSelect, fracSum, "addrFull");
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      tableAddress(addrFull, "addrFullPadded"), enable,
      TableGeneratorOptions({params, params}, false, {"sqrt1pxo2.cache", "sqrt2p2xo2.cache"}), "sqrtTables"));
  // The address width k counts the parity bit, so k - 1 bits of the sum's fraction address the
  // table and the remaining wS - k + 1 bits, from wS - k down, are the polynomial's variable.
  const int k = tables->addressBits;
  requireTableFormat(core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), k - 1, wS);
  Signal* yy = tablePoint(fracSum, wS - k, 0, wS, "yy");
  Signal* sqrtPE = polynomialEvaluator(yy, tables->coefficients, enable, "sqrtPE");
  const int F = sqrtPE->fxp()->fraction();
  ZARN_ASSERT(F >= wF + 2, "the root's polynomial keeps the table's output bits");

  // 9. The significand 2 sqrtPE with every bit of the polynomial, rounded
  // once to nearest at wF bits (ties up).
  FixedPoint preIncType(F + 1, F - 1, false);
  // The same bits read with one fraction bit fewer are twice the value, without a shifter: 0.75
  // from the polynomial becomes the significand 1.5.
  Signal* fracRPreInc = range(sqrtPE, F, 0, &preIncType, "fracRPreInc");
  FixedPoint halfUlpType(1, wF + 1, false);
  // Half a unit is 2^-(wF + 1). The assertion on F above guarantees that the significand, with F -
  // 1 fraction bits, already has that position, so the sum gets no new fraction bits.
  Signal* fracRPostInc =
      add(fracRPreInc, constant(model, &halfUlpType, 1, "halfUlpFracR", base), enable, "fracRPostInc");
  const int G = fracRPostInc->fxp()->fraction();
  ZARN_ASSERT(G == F - 1, "the rounded root keeps its fraction bits");
  Unsigned fracType(wF);
  Signal* fracR = range(fracRPostInc, G - 1, G - wF, &fracType, "fracR");
  // Rounding can carry the significand to 2. This bit then raises the exponent, and the fraction
  // needs no shift because the bits below the point are already zero.
  Signal* fracRPostIncMSBU = of(fracRPostInc, G + 1, "fracRPostIncMSBU");
  Signal* expRPostInc = add(expRMux, fracRPostIncMSBU, enable, "expRPostInc");
  Unsigned expType(wE);
  // The cut to wE bits is meaningful just when neither range flag is set, so the flags below
  // compare the uncut exponent.
  Signal* expRPreExc = range(expRPostInc, wE - 1, 0, &expType, "expRPreExc");

  // 10.
  Signal* sqrtUnderflow = compareLTE(expRPostInc, unsignedConstant(model, 1, 0, "expZero", base), enable, "sqrtUnderflow");
  const std::int64_t allOnes = (std::int64_t{1} << wE) - 1;
  // Two operands near the largest number of wE = 8 give a sum with biased exponent 383, and (383 +
  // 127) / 2 = 255 reaches the all-ones field.
  Signal* sqrtOverflow =
      compareGTE(expRPostInc, unsignedConstant(model, wE, allOnes, "expWEOutAllO", base), enable, "sqrtOverflow");
  return {expRPostInc, expRPreExc, fracR, sqrtUnderflow, sqrtOverflow};
}

// A hypotenuse is never below either leg, but table error and truncation could leave the root a
// unit short; this replaces such a root by the larger operand. It rewrites the exponent bits and
// fraction of root in place and leaves both range flags as they were. operands must not be empty,
// and regular needs one flag per operand in the same order.
void atLeastLargest(HypotRoot& root, const std::vector<std::pair<vorsk::Signal*, vorsk::Signal*>>& operands,
                    const std::vector<vorsk::Signal*>& regular, vorsk::Signal* enable, int wE, int wF) {
  using namespace vorsk;
  GenericModel* model = root.fraction->getModel();
  const std::string base = root.fraction->basename();
  Unsigned fieldsType(wE + wF), expType(wE), fracType(wF);
  Signal* zeroFields = unsignedConstant(model, wE + wF, 0, "zeroFieldsLargest", base);
  Signal* largest = nullptr;
  for (std::size_t k = 0; k < operands.size(); ++k) {
    const std::string n = std::to_string(k);
    // Exponent above fraction, read as one unsigned number, orders like the magnitude, so a plain
    // integer comparison serves. The sign is left out.
    Signal* fields = reinterpret(conc(operands[k].first, CastUnsigned(operands[k].second), "fieldsOp" + n),
                                 &fieldsType, "fieldsOpU" + n);
    // An operand that is not regular counts as 0 and cannot raise the root; otherwise the all-ones
    // exponent of an infinity or a NaN would win every comparison.
    Signal* candidate = mux(zeroFields, fields, regular[k], enable, "fieldsOpReg" + n);
    largest = largest == nullptr
                  ? candidate
                  : mux(largest, candidate, compareGT(candidate, largest, enable, "largerOp" + n), enable,
                        "largestOp" + n);
  }
  Signal* rootFields = reinterpret(conc(root.exponentBits, CastUnsigned(root.fraction), "fieldsRoot"), &fieldsType,
                                   "fieldsRootU");
  Signal* below = compareLT(rootFields, largest, enable, "rootBelowLargest");
  Signal* raised = mux(rootFields, largest, below, enable, "fieldsRootRaised");
  root.exponentBits = range(raised, wE + wF - 1, wF, &expType, "expRRaised");
  root.fraction = range(raised, wF - 1, 0, &fracType, "fracRRaised");
}

// Picks the fraction and exponent by a two-bit class code: 0 zero, 1 the computed value, 2
// infinity, 3 NaN. The sign is constantly 0, as a hypotenuse is not negative.
vorsk::Signal* hypotResult(vorsk::Signal* excRNaN, vorsk::Signal* excRInf, vorsk::Signal* excRZero,
                           const std::vector<std::int64_t>& codes, vorsk::Signal* expR, vorsk::Signal* fracR,
                           vorsk::Signal* enable, int wE, int wF, const std::string& name) {
  using namespace vorsk;
  GenericModel* model = expR->getModel();
  const std::string base = expR->basename();
  // The NaN flag is the highest address bit and the zero flag the lowest, so codes is indexed by 4
  // NaN + 2 Inf + Zero. With the kernel's list, no flag reads entry 0 (code 1), infinity alone
  // entry 2 (code 2) and NaN alone entry 4 (code 3).
  Signal* excSelBits = conc(excRNaN, excRInf, excRZero, "excSelBits");
  Unsigned codeType(2);
  Signal* outMuxSelEnc = table(excSelBits, codes, &codeType, enable, "outMuxSelEnc", true);
  Unsigned fracType(wF);
  Signal* fracRPostExc = mux(unsignedConstant(model, wF, 0, "zeroFracRPostExc", base),
                             reinterpret(fracR, &fracType, "fracRU"),
                             unsignedConstant(model, wF, 0, "InfFracRPostExc", base),
                             unsignedConstant(model, wF, 1, "NaNFracRPostExc", base), outMuxSelEnc, enable,
                             "fracRPostExc");
  const std::int64_t allOnes = (std::int64_t{1} << wE) - 1;
  Signal* expRPostExc = mux(unsignedConstant(model, wE, 0, "zeroExpRPostExc", base), expR,
                            unsignedConstant(model, wE, allOnes, "oneExpRPostExc", base),
                            unsignedConstant(model, wE, allOnes, "oneExpRPostExc2", base), outMuxSelEnc, enable,
                            "expRPostExc");
  FloatingPoint type(wE, wF);
  return conc(zero(model, "signR", base), expRPostExc, fracRPostExc, name, &type);
}

} // namespace nomora

DMFloatHypot::DMFloatHypot(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatHypot::DMFloatHypot(const DMFloatHypot& other) = default;
DMFloatHypot& DMFloatHypot::operator=(const DMFloatHypot& other) = default;
DMFloatHypot::~DMFloatHypot() = default;

int DMFloatHypot::getClassId() { return m_classId.getId(); }
int DMFloatHypot::getTypeId() const { return getClassId(); }

// The width is passed on unchanged; the minimum of 11 for narrow formats is applied in hypotRoot.
TabGenParams DMFloatHypot::getTableParams(int w) { return nomora::sqrtFaithfulTableParams(w); }

// The reference value, computed by MPFR in the requested rounding, whereas the datapath is just
// faithful and may differ in the last place. mpfr_hypot returns +Inf for an infinity paired with a
// NaN, which step 11 of the kernel matches.
void DMFloatHypot::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_hypot(r, in[0].fp, in[1].fp, roundings[0]);
  out.emplace_back(r);
}

// Two IEEE operands of one format; no subnormals.
bool DMFloatHypot::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatHypot";
  frame.operands = {{"x"}, {"y"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatHypot: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == m_wE && portY.getWF() == m_wF", ""};
  // The exponent width plays no part in this condition; the fraction width, which feeds the
  // square-root table, decides alone.
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  nomora::FPCoreFrame::Output output;
  output.namePattern = "hypotR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// Both squares truncated to wF + 3 fraction bits, the smaller aligned to
// the larger with one more guard bit, their sum rounded to wF + 3 bits and
// its root taken from the faithful square-root table, rounded once to
// nearest: faithful, so that a hypotenuse the format holds (that of 0 and
// x is |x|, those of Pythagorean triples) is exact.
void DMFloatHypot::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==2, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  ZARN_ASSERT(y->fp()!=NULL, nullptr);
  ZARN_ASSERT(x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(), nullptr);
  const bool fplX = x->isFPL(), fplY = y->isFPL();
  ZARN_ASSERT(!(fplX || fplY), nullptr);
  // The operand's type sets the widths, replacing those given to the constructor.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };

  // The flags are used below in the order zero, regular, infinity, NaN.
  const std::vector<Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<Signal*> excY = getExceptions(y, enable, true, false, "excY");
  Signal* zeroX = excX[0];
  Signal* zeroY = excY[0];

  // 1. The squares with g guard bits below the format's wF: with the sum
  // rounded there and the root rounded once, the result is faithful.
  // (at most the wF bits the square has beyond its format's).
  const int g = std::min(nomora::kHypotGuardBits, wF);
  const nomora::HypotSquare p =
      nomora::hypotSquare(exponent(x, "expX"), fraction(x, "fracX"), enable, wE, wF, "X", "expP", g);
  const nomora::HypotSquare q =
      nomora::hypotSquare(exponent(y, "expY"), fraction(y, "fracY"), enable, wE, wF, "Y", "expQ", g);

  // 2. A zero y is never the larger square.
  Signal* pGTEq = compareGTE(p.exponent, q.exponent, enable, "pGTEq");
  Signal* expCmpGtePQ = Or(pGTEq, zeroY, enable, "expCmpGtePQ");
  // The order is decided by the exponents alone. At equal exponents x is taken even if its
  // significand is smaller, which does no harm: the shift is 0 and the sum is symmetric. What
  // matters is that the shift is not negative.
  Signal* oFracA = mux(q.significand, p.significand, expCmpGtePQ, enable, "oFracA");
  Signal* oFracB = mux(p.significand, q.significand, expCmpGtePQ, enable, "oFracB");
  Signal* expA = mux(q.exponent, p.exponent, expCmpGtePQ, enable, "expA");
  // The zero flags must be swapped by the same select as the significands, or the wrong term would
  // be flushed in step 4.
  Signal* excAZero = mux(zeroY, zeroX, expCmpGtePQ, enable, "excAZero");
  Signal* excBZero = mux(zeroX, zeroY, expCmpGtePQ, enable, "excBZero");

  // 3.
  Signal* expDiffPQ = sub(p.exponent, q.exponent, enable, "expDiffPQ");
  // Both differences are formed and the select takes the one that matches the order, which saves a
  // negation after the comparison.
  Signal* expDiffQP = sub(q.exponent, p.exponent, enable, "expDiffQP");
  Signal* muxExpDiff = mux(expDiffQP, expDiffPQ, expCmpGtePQ, enable, "muxExpDiff");
  Unsigned diffType(wE + 2);
  Signal* expDiff = range(muxExpDiff, wE + 1, 0, &diffType, "expDiff");
  // The smaller term has wF + g + 2 bits with its guard bit, so a shift of that many leaves
  // nothing. For wF = 23 and g = 3 the limit is 28 and the largest real shift is 27, which fits in
  // 5 bits.
  Signal* shiftedOut =
      compareGTE(expDiff, cst(static_cast<int>(simulation::bitsForValue(wF + g + 2)), wF + g + 2, "cWFP2"), enable,
                 "shiftedOut");
  const int shiftBits = static_cast<int>(simulation::bitsForValue(wF + g + 1));
  Signal* expDiffShiftRange = range(expDiff, shiftBits - 1, 0, nullptr, "expDiffShiftRange");
  Signal* shiftValue = mux(expDiffShiftRange, cst(shiftBits, 0, "z"), shiftedOut, enable, "shiftValue");

  // 4.
  FixedPoint significandType(wF + g + 1, wF + g, false);
  Signal* zerosWFp1 = constant(model, &significandType, 0, "zerosWFp1", base);
  // The flush is needed beside the forced shift of 0: a distance of 32 has five low zero bits, and
  // either way the term would be added unshifted instead of vanishing.
  Signal* oFracBFlushToZero = Or(excBZero, shiftedOut, enable, "oFracBFlushToZero");
  Signal* oFracBPostExc = mux(oFracB, zerosWFp1, oFracBFlushToZero, enable, "oFracBPostExc");
  Signal* oFracAPostExc = mux(oFracA, zerosWFp1, excAZero, enable, "oFracAPostExc");
  FixedPoint guardType(wF + g + 2, wF + g + 1, false);
  Signal* oFracBPostExcGSem =
      conc(oFracBPostExc, zero(model, "guardBit", base), "oFracBPostExcGSem", &guardType);

  // 5. The sum in [0, 4) with wF + g + 1 fraction bits.
  Signal* alignShift = rightShiftNoSticky(oFracBPostExcGSem, shiftValue, shiftBits, enable, "alignShift");
  Signal* soSPreNorm = add(oFracAPostExc, alignShift, enable, "soSPreNorm");
  const int S = soSPreNorm->fxp()->fraction();
  ZARN_ASSERT(S == wF + g + 1, "the sum of squares keeps its guard bit");
  // The bit of weight 2: set when the sum is in [2, 4). For 1.5 + 1.25 = 2.75 it is 1, the high
  // slice gives the fraction 0.375, and the exponent has to grow by one.
  Signal* extraNorm = of(soSPreNorm, S + 1, "extraNorm");
  FixedPoint pureType(S, S, false);
  Signal* soSRangeHigh = range(soSPreNorm, S, 1, &pureType, "soSRangeHigh");
  Signal* soSRangeLow = range(soSPreNorm, S - 1, 0, &pureType, "soSRangeLow");
  Signal* resFracNorm = mux(soSRangeLow, soSRangeHigh, extraNorm, enable, "resFracNorm");

  // 6. Round to nearest at wF + g bits (ties up); a carry moves to the next
  // binade.
  FixedPoint rndType(1, S, false);
  // The exponent is an integer and the rounding bit weighs 2^-S, half a unit at wF + g fraction
  // bits, so they share one word without overlapping.
  Signal* expCatRndBit = add(expA, constant(model, &rndType, 1, "rndOne", base), enable, "expCatRndBit");
  Unsigned normBitType(1);
  Signal* normCatFracSoS = add(reinterpret(extraNorm, &normBitType, "reintSumOfSquareNormBit"), resFracNorm, enable,
                               "normCatFracSoS");
  // This one addition applies the normalisation bit, the rounding and its carry. A fraction of all
  // ones rolls over to zero and adds one to the exponent, which is the right result in the next
  // binade.
  Signal* expFracPostNorm = add(expCatRndBit, normCatFracSoS, enable, "expFracPostNorm");
  ZARN_ASSERT(expFracPostNorm->fxp()->fraction() == S, "the rounded sum keeps its rounding bit");
  Fraction fracType(wF + g, false);
  Signal* fracRPreSqrt = range(expFracPostNorm, S - 1, 1, &fracType, "fracRPreSqrt");
  Signed expType(wE + 2);
  // wE + 2 signed bits hold both extremes: for wE = 8, -125 from the smallest normal operand and
  // 383 from two of the largest.
  Signal* expRPreSqrt = rangeS(expFracPostNorm, &expType, false, "expRPreSqrt");

  // 7 to 10.
  nomora::HypotRoot root = nomora::hypotRoot(expRPreSqrt, fracRPreSqrt, enable, wE, wF, "DMFloatHypot");
  nomora::atLeastLargest(root, {{exponent(x, "expXL"), fraction(x, "fracXL")}, {exponent(y, "expYL"), fraction(y, "fracYL")}},
                         {excX[1], excY[1]}, enable, wE, wF);

  // 11. An infinity wins over a NaN partner.
  Signal* regX = excX[1];
  Signal* regY = excY[1];
  Signal* infX = excX[2];
  Signal* infY = excY[2];
  Signal* excXYZ = And(zeroX, zeroY, enable, "excXYZ");
  // Underflow counts just for two regular operands; with a zero partner the result is the other
  // operand's magnitude.
  Signal* excXYRUdf = And(root.underflow, regX, regY, enable, "excXYRUdf");
  Signal* excRZero = Or(excXYZ, excXYRUdf, enable, "excRZero");
  Signal* xRegOrZero = Or(regX, zeroX, enable, "xRegOrZero");
  // Together with its mirror below, this accepts an overflow when one operand is regular and the
  // other regular or zero. Infinite and NaN operands also drive the exponent path, with all-ones
  // fields, so the overflow flag alone says nothing about them.
  Signal* xRegOrZeroYRegOvf = And(xRegOrZero, regY, root.overflow, enable, "xRegOrZeroYRegOvf");
  Signal* yRegOrZero = Or(regY, zeroY, enable, "yRegOrZero");
  Signal* yRegOrZeroXRegOvf = And(yRegOrZero, regX, root.overflow, enable, "yRegOrZeroXRegOvf");
  Signal* excRInf = Or(infX, infY, xRegOrZeroYRegOvf, yRegOrZeroXRegOvf, enable, "excRInf");
  // Excluding an infinite partner keeps the NaN and infinity flags from being set together, a
  // combination for which the code table would select the computed value.
  Signal* xNaNyNonInf = And(excX[3], inv(infY, enable, "invExcYI"), enable, "xNaNyNonInf");
  Signal* yNaNxNonInf = And(excY[3], inv(infX, enable, "invExcXI"), enable, "yNaNxNonInf");
  Signal* excRNaN = Or(xNaNyNonInf, yNaNxNonInf, enable, "excRNaN");

  // 12.
  os.push_back(nomora::hypotResult(excRNaN, excRInf, excRZero, {1, 0, 2, 1, 3, 1, 1, 1}, root.exponentBits,
                                   root.fraction, enable, wE, wF, "RHypot"));
}
