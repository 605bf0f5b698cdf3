// The fused add/subtract core. Inputs x, y and the enable; x + y and x - y.

#include "nomora/fused/hw_fp_fused_addsub.h"

#include <memory>

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatFusedAddSub::DMFloatFusedAddSub(unsigned wE, unsigned wF, bool faithful)
    : m_wE(wE), m_wF(wF), m_faithful(faithful) {}

DMFloatFusedAddSub::DMFloatFusedAddSub(const DMFloatFusedAddSub& other) = default;
DMFloatFusedAddSub& DMFloatFusedAddSub::operator=(const DMFloatFusedAddSub& other) = default;
DMFloatFusedAddSub::~DMFloatFusedAddSub() = default;

int DMFloatFusedAddSub::getClassId() { return m_classId.getId(); }
int DMFloatFusedAddSub::getTypeId() const { return getClassId(); }

// The sum at the first precision, the difference at the second (the first
// when only one is given), both rounded in the first rounding mode. A
// negative zero plus a positive zero is +0 in every mode.
void DMFloatFusedAddSub::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                  std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  mpfr_ptr sum = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(sum);
  mpfr_ptr difference = NumValue::allocateMPFR(precisions.size() > 1 ? precisions[1] : precisions[0]);
  out.emplace_back(difference);
  if (mpfr_zero_p(x) && mpfr_signbit(x) && mpfr_zero_p(y) && !mpfr_signbit(y))
    mpfr_set_zero(sum, 1);
  else
    mpfr_add(sum, x, y, roundings[0]);
  mpfr_sub(difference, x, y, roundings[0]);
}

namespace {

// The widths the datapath keeps its exponents in (wE + 2 bits, two's
// complement) cannot hold the normalisation shift of a cancelling difference
// (up to wF + 5 places) when the fraction is that much wider than the
// exponent range.
std::string exponentTooNarrow(unsigned wE, unsigned wF) {
  if (wE < 31 && static_cast<unsigned long>(wF) + 4 <= (1ul << (wE + 1))) return std::string();
  return "the fraction width " + std::to_string(wF) + " needs normalisation shifts that " + std::to_string(wE + 2) +
         " exponent bits cannot hold";
}

} // namespace

// Both outputs take the same layout: FPLib when both output ports are (the
// kernel then gives FPLib results), else IEEE; an FPLib port over IEEE
// results is refused by the frame.
bool DMFloatFusedAddSub::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatFusedAddSub";
  frame.operands = {{"x"}, {"y"}};
  frame.acceptFPLib = true;
  frame.formatCheck = {"", "DMFloatFusedAddSub: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  frame.unservable = exponentTooNarrow;
  frame.options = {
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, nomora::FPCoreFrame::Option::IF_OUTPUT_FPLIB),
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING, nomora::FPCoreFrame::Option::IF_FLAG, !m_faithful)};
  nomora::FPCoreFrame::Output sum;
  sum.namePattern = "sumR_uid%d";
  sum.resultNetCheck = {"sRSumN!=NULL", ""};
  sum.select = nomora::FrameLayout::ofOutputPort();
  sum.result = nomora::FrameLayout::ofEveryOutputPort();
  sum.format = nomora::FrameLayout::ofOutputPort();
  nomora::FPCoreFrame::Output difference = sum;
  difference.namePattern = "diffR_uid%d";
  difference.resultNetCheck = {"sRDiffN!=NULL", ""};
  frame.outputs = {sum, difference};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// One magnitude comparison orders the operands (A the larger, x on equal
// magnitudes); one shifter aligns B to A; a magnitude adder and a magnitude
// subtractor work side by side, each normalised and rounded on its own; the
// sign difference decides which path feeds x + y and which x - y.
//
// Operands flagged zero (zeros and, without subnormal support, subnormals)
// take part as zeros of their sign: their fraction is cleared and their
// hidden bit is 0, also in the comparison, and two such operands give
// results with the zero code.
//
// With option 0 the aligned B keeps a guard, a rounding and a sticky bit
// and results round to nearest, ties to even; exponent differences above
// wF + 2 shift by wF + 3, so that B lies wholly below the rounding bit
// (a shift of wF + 2 would put B's hidden bit on the rounding bit and round
// 2^k - B down where B is below a quarter unit). Without option 0 B is
// truncated after one guard bit and the results are truncated (faithful).
void DMFloatFusedAddSub::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                         vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  ZARN_ASSERT(is.size()==2, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  ZARN_ASSERT(x->fp()!=NULL && y->fp()!=NULL && x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(),
              nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const bool portXIsFPL = x->isFPL();
  const bool portYIsFPL = y->isFPL();
  ZARN_ASSERT(!(portXIsFPL || portYIsFPL), "DMFloatFusedAddSub only supports IEEE754 inputs");
  const bool rounding = options.isOptionValid(vorsk::FUNC_GEN_OPT_CORRECT_ROUNDING);
  const bool fplibResults = options.isOptionValid(vorsk::FUNC_GEN_OPT_OUT_FPLIB);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  const int s = rounding ? 1 : 0;
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // The builders copy the types they are given; these live for the call.
  std::vector<std::unique_ptr<vorsk::Type>> types;
  auto keep = [&types](vorsk::Type* type) {
    types.emplace_back(type);
    return type;
  };
  auto unsignedType = [&keep](int w) { return keep(new vorsk::Unsigned(w)); };
  auto cst = [&](int w, std::int64_t value, const std::string& name) {
    return constant(model, unsignedType(w), value, name, base);
  };
  vorsk::Type* mask = keep(new vorsk::Signed(1));
  // s when `keep` is 1, zeros otherwise: the one-bit signed mask stands for
  // every bit.
  auto masked = [&](vorsk::Signal* keep, vorsk::Signal* sig, const std::string& name) {
    return And(reinterpret(keep, mask, name + "Mask"), sig, enable, name);
  };

  // Operand order, on fields whose fraction is cleared under the zero flag.
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, true, false, "excY");
  vorsk::Signal* expFracX = range(x, wE + wF - 1, 0, unsignedType(wE + wF), "expFracX");
  vorsk::Signal* expFracY = range(y, wE + wF - 1, 0, unsignedType(wE + wF), "expFracY");
  vorsk::Signal* expFracXC = masked(inv(excX[0], enable, "invExcXZ"), expFracX, "expFracXC");
  vorsk::Signal* expFracYC = masked(inv(excY[0], enable, "invExcYZ"), expFracY, "expFracYC");
  vorsk::Signal* xGTEy = compareGTE(expFracXC, expFracYC, enable, "xGTEy");
  vorsk::Signal* siga = mux(y, x, xGTEy, enable, "siga");
  vorsk::Signal* sigb = mux(x, y, xGTEy, enable, "sigb");

  const std::vector<vorsk::Signal*> excA = getExceptions(siga, enable, true, false, "excA");
  const std::vector<vorsk::Signal*> excB = getExceptions(sigb, enable, true, false, "excB");
  vorsk::Signal* zeroA = excA[0];
  vorsk::Signal* regularA = excA[1];
  vorsk::Signal* infA = excA[2];
  vorsk::Signal* nanA = excA[3];
  vorsk::Signal* zeroB = excB[0];
  vorsk::Signal* regularB = excB[1];
  vorsk::Signal* infB = excB[2];
  vorsk::Signal* nanB = excB[3];

  vorsk::Signal* expA = exponent(siga, "expA");
  vorsk::Signal* expB = exponent(sigb, "expB");
  vorsk::Signal* fracA = reinterpret(fraction(siga, "fracA"), unsignedType(wF), "fracAU");
  vorsk::Signal* fracB = reinterpret(fraction(sigb, "fracB"), unsignedType(wF), "fracBU");
  vorsk::Signal* sigA = sign(siga, "sigA");
  vorsk::Signal* sigB = sign(sigb, "sigB");
  vorsk::Signal* effSub = Xor(sigA, sigB, enable, "effSub");
  vorsk::Signal* z = zero(model, "z", base);
  vorsk::Signal* o = one(model, "o", base);

  // Alignment: differences above the clamp shift by clamp + 1.
  const int clamp = wF + 1 + s;
  const int shiftBits = static_cast<int>(simulation::bitsForValue(clamp + 1));
  vorsk::Signal* expAmExpB = sub(expA, expB, enable, "expAmExpB");
  vorsk::Signal* expAmExpBUS = reinterpret(expAmExpB, unsignedType(wE + 1), "expAmExpBUS");
  vorsk::Signal* cClamp =
      cst(static_cast<int>(simulation::bitsForValue(clamp)), clamp, rounding ? "cWFP2" : "cWFP1");
  vorsk::Signal* shiftedOut = compareGT(expAmExpBUS, cClamp, enable, "shiftedOut");
  vorsk::Signal* shiftOutConst = cst(shiftBits, clamp + 1, "shiftOutConst");
  vorsk::Signal* expAmExpBShiftRange = range(expAmExpB, shiftBits - 1, 0, unsignedType(shiftBits), "expAmExpBShiftRange");
  vorsk::Signal* shiftValue = mux(expAmExpBShiftRange, shiftOutConst, shiftedOut, enable, "shiftValue");

  vorsk::Signal* invExcAZ = inv(zeroA, enable, "invExcAZ");
  vorsk::Signal* invExcBZ = inv(zeroB, enable, "invExcBZ");
  vorsk::Signal* oFracA = conc(invExcAZ, masked(invExcAZ, fracA, "fracAC"), "oFracA");
  vorsk::Signal* oFracB = conc(invExcBZ, masked(invExcBZ, fracB, "fracBC"), "oFracB");

  vorsk::Signal* alignFracB = nullptr;
  if (rounding) {
    // oFracB followed by clamp + 1 zeros, shifted: hidden bit, fraction,
    // guard and rounding bit on top, every bit below them ORed into sticky.
    vorsk::Signal* shifted = rightShift(oFracB, shiftValue, clamp + 1, enable, "alignmentShifter");
    const int total = wF + 1 + clamp + 1;
    const int stickyWidth = total - (wF + 3);
    vorsk::Signal* stickyBits = range(shifted, stickyWidth - 1, 0, unsignedType(stickyWidth), "stickyBits");
    vorsk::Signal* cmpStickyWZero = compareEQ(stickyBits, cst(stickyWidth, 0, "cZwF"), enable, "cmpStickyWZero");
    vorsk::Signal* sticky = inv(cmpStickyWZero, enable, "sticky");
    alignFracB = conc(range(shifted, total - 1, stickyWidth, unsignedType(wF + 3), "alignFracBTop"), sticky, "alignFracB");
  } else {
    vorsk::Signal* oFracBR = conc(oFracB, z, "oFracBR");
    alignFracB = rightShiftNoSticky(oFracBR, shiftValue, clamp + 1, enable, "alignmentShifter");
  }
  vorsk::Signal* fracAOp = conc(oFracA, cst(2 * s + 1, 0, "zv"), "fracAOp");
  vorsk::Signal* fracBOp = conc(z, z, alignFracB, "fracBOp");

  // Magnitude add and subtract, each normalised to its leading one.
  const int W = wF + 3 + 2 * s;
  vorsk::Signal* fracResSub = sub(fracAOp, fracBOp, enable, "fracResSub");
  vorsk::Signal* fracResAdd = add(fracAOp, fracBOp, enable, "fracResAdd");
  vorsk::Signal* fracResSubNoSignExt = range(fracResSub, W - 1, 0, unsignedType(W), "fracResSubNoSignExt");
  vorsk::Signal* fracResAddNoSignExt = range(fracResAdd, W - 1, 0, unsignedType(W), "fracResAddNoSignExt");
  vorsk::Signal* lzCountValSub = lzc(fracResSubNoSignExt, enable, "lzCountValSub");
  vorsk::Signal* lzCountValAdd = lzc(fracResAddNoSignExt, enable, "lzCountValAdd");
  vorsk::Signal* fracPostNormSub = leftShift(fracResSubNoSignExt, lzCountValSub, W - 1, enable, "fracPostNormSub");
  vorsk::Signal* fracPostNormAdd = leftShift(fracResAddNoSignExt, lzCountValAdd, W - 1, enable, "fracPostNormAdd");
  const int countBits = static_cast<int>(simulation::bitsForValue(W));
  vorsk::Signal* aMinusA = compareEQ(lzCountValSub, cst(countBits, W, "cAmA"), enable, "aMinusA");

  vorsk::Signal* expInc = add(expA, o, enable, "expInc");
  vorsk::Type* expType = keep(new vorsk::Signed(wE + 2));
  auto exponentWord = [&](vorsk::Signal* count, const std::string& name) {
    vorsk::Signal* e = sub(expInc, count, enable, name + "Full");
    return range(e, wE + 1, 0, expType, name);
  };
  vorsk::Signal* expPostNormSub = exponentWord(lzCountValSub, "expPostNormSub");
  vorsk::Signal* expPostNormAdd = exponentWord(lzCountValAdd, "expPostNormAdd");
  // Exponent, fraction and guard bit in one word.
  auto expFracWord = [&](vorsk::Signal* e, vorsk::Signal* f, const std::string& path) {
    vorsk::Signal* fracRange =
        range(f, W - 2, W - 2 - wF, unsignedType(wF + 1), "fracPostNorm" + path + "RndRange");
    return conc(e, fracRange, "expFracR" + path);
  };
  vorsk::Signal* expFracRSub = expFracWord(expPostNormSub, fracPostNormSub, "Sub");
  vorsk::Signal* expFracRAdd = expFracWord(expPostNormAdd, fracPostNormAdd, "Add");

  // Rounding to nearest, ties to even: one is added at the guard position
  // except on a tie above an even LSB.
  auto round = [&](vorsk::Signal* word, vorsk::Signal* f, const std::string& path, const std::string& lower) {
    vorsk::Signal* sticky0 = of(f, 0, (path == "sub" ? "Sticky0_" : "sticky0_") + path);
    vorsk::Signal* sticky1 = of(f, 1, (path == "sub" ? "Sticky1_" : "sticky1_") + path);
    vorsk::Signal* roundB = of(f, 2, "Round_" + path);
    vorsk::Signal* guard = of(f, 3, "Guard_" + path);
    vorsk::Signal* lsb = of(f, 4, "LSB_" + path);
    vorsk::Signal* cond = conc(std::vector<vorsk::Signal*>{sticky0, sticky1, roundB, guard, lsb}, "rndBitCond_" + path);
    vorsk::Signal* tie = compareEQ(cond, cst(5, 8, "cRBit_" + path), enable, "rBi_" + path);
    vorsk::Signal* roundBit = inv(tie, enable, "roundBit_" + path);
    vorsk::Signal* rounded = add(word, roundBit, enable, "expFracR" + lower + "PostRoundFull");
    return range(rounded, wE + wF + 2, 0, unsignedType(wE + wF + 3), "expFracR" + lower + "PostRound");
  };
  if (rounding) {
    expFracRSub = round(expFracRSub, fracPostNormSub, "sub", "Sub");
    expFracRAdd = round(expFracRAdd, fracPostNormAdd, "add", "Add");
  }

  // Overflow of the magnitude sum, underflow of the magnitude difference.
  vorsk::Signal* rndExp = range(expFracRAdd, wF + wE + 2, wF + 1, unsignedType(wE + 2), "rndExp");
  vorsk::Signal* rOvf = compareEQ(rndExp, cst(wE + 2, (std::int64_t{1} << wE) - 1, "wEP2AllOwE"), enable, "rOvf");
  vorsk::Signal* signedExp = range(expFracRSub, wF + wE + 2, wF + 1, expType, "signedExp");
  vorsk::Signal* rUdf = compareLTE(signedExp, zero(model, "zeroExp", base), enable, "rUdf");
  vorsk::Signal* fracRPreExcSub = range(expFracRSub, wF, 1, unsignedType(wF), "fracRPreExcSub");
  vorsk::Signal* expRPreExcSub = range(expFracRSub, wF + wE, wF + 1, unsignedType(wE), "expRPreExcSub");
  vorsk::Signal* fracRPreExcAdd = range(expFracRAdd, wF, 1, unsignedType(wF), "fracRPreExcAdd");
  vorsk::Signal* expRPreExcAdd = range(expFracRAdd, wF + wE, wF + 1, unsignedType(wE), "expRPreExcAdd");
  vorsk::Signal* fracRPreExcAddition = mux(fracRPreExcAdd, fracRPreExcSub, effSub, enable, "fracRPreExcAddition");
  vorsk::Signal* expRPreExcAddition = mux(expRPreExcAdd, expRPreExcSub, effSub, enable, "expRPreExcAddition");
  vorsk::Signal* fracRPreExcSubtraction = mux(fracRPreExcSub, fracRPreExcAdd, effSub, enable, "fracRPreExcSubtraction");
  vorsk::Signal* expRPreExcSubtraction = mux(expRPreExcSub, expRPreExcAdd, effSub, enable, "expRPreExcSubtraction");

  // Zero results: two zero operands (both zero flags, bits 0 and 1 of the
  // index) for both operations; two regular operands whose magnitude
  // difference underflows or cancels, of opposite signs for x + y, of equal
  // signs for x - y.
  vorsk::Signal* regInputs = And(regularA, regularB, enable, "regInputs");
  vorsk::Signal* excRZeroVInC =
      conc(std::vector<vorsk::Signal*>{zeroA, zeroB, regInputs, rUdf, aMinusA, effSub}, "excRZeroVInC");
  auto zeroTable = [](std::initializer_list<int> ones) {
    std::vector<std::int64_t> entries(64, 0);
    for (int i : ones) entries[static_cast<std::size_t>(i)] = 1;
    for (int i = 3; i < 64; i += 4) entries[static_cast<std::size_t>(i)] = 1;
    return entries;
  };
  vorsk::Type* bitType = unsignedType(1);
  vorsk::Signal* excRZeroAdd = table(excRZeroVInC, zeroTable({44, 52, 60}), bitType, enable, "excRZeroAdd");
  vorsk::Signal* excRZeroSub = table(excRZeroVInC, zeroTable({12, 20, 28}), bitType, enable, "excRZeroSub");

  // Infinite results.
  vorsk::Signal* regInAndOvf = And(regInputs, rOvf, enable, "regInAndOvf");
  vorsk::Signal* oneIsInf = Or(infA, infB, enable, "oneIsInf");
  vorsk::Signal* oneIsInfOrZero = Or(regularA, regularB, zeroA, zeroB, enable, "oneIsInfOrZero");
  vorsk::Signal* addIsAlsoInf = And(oneIsInf, oneIsInfOrZero, enable, "addIsAlsoInf");
  vorsk::Signal* excRInfVInC =
      conc(std::vector<vorsk::Signal*>{effSub, infA, infB, zeroA, zeroB, regInAndOvf}, "excRInfVInC");
  auto infTable = [](std::initializer_list<int> ones) {
    std::vector<std::int64_t> entries(64, 0);
    for (int i : ones) entries[static_cast<std::size_t>(i)] = 1;
    return entries;
  };
  vorsk::Signal* excRInfAdd = table(excRInfVInC, infTable({6, 12, 13, 18, 19, 32}), bitType, enable, "excRInfAdd");
  vorsk::Signal* excRInfSub = table(excRInfVInC, infTable({7, 12, 13, 18, 19, 33}), bitType, enable, "excRInfSub");
  vorsk::Signal* excRInfAddFull = Or(addIsAlsoInf, excRInfAdd, enable, "excRInfAddFull");
  vorsk::Signal* excRInfSubFull = Or(addIsAlsoInf, excRInfSub, enable, "excRInfSubFull");

  // NaN results.
  vorsk::Signal* invEffSub = inv(effSub, enable, "invEffSub");
  vorsk::Signal* infMinf = And(infA, infB, effSub, enable, "infMinf");
  vorsk::Signal* excRNaNA = Or(infMinf, nanA, nanB, enable, "excRNaNA");
  vorsk::Signal* infPinfForSub = And(infA, infB, invEffSub, enable, "infPinfForSub");
  vorsk::Signal* excRNaNS = Or(infPinfForSub, nanA, nanB, enable, "excRNaNS");

  // The 2-bit exception codes: no flag 1, zero 0, infinity 2, NaN 3.
  const std::vector<std::int64_t> codes{1, 0, 2, 0, 3, 0, 0, 0};
  vorsk::Type* codeType = unsignedType(2);
  vorsk::Signal* concExcAdd = conc(excRNaNA, excRInfAddFull, excRZeroAdd, "concExcAdd");
  vorsk::Signal* excREncAdd = table(concExcAdd, codes, codeType, enable, "excREncAdd");
  vorsk::Signal* concExcSub = conc(excRNaNS, excRInfSubFull, excRZeroSub, "concExcSub");
  vorsk::Signal* excREncSub = table(concExcSub, codes, codeType, enable, "excREncSub");

  // Sign of x + y: A's, but positive for NaN, exact cancellation and a
  // negative zero meeting a positive one.
  vorsk::Signal* invSigA = inv(sigA, enable, "invSigA");
  vorsk::Signal* invSigB = inv(sigB, enable, "invSigB");
  vorsk::Signal* invXGTEy = inv(xGTEy, enable, "invXGTEy");
  vorsk::Signal* signInputsZeroSwap = And(zeroA, zeroB, invSigA, sigB, invXGTEy, enable, "signInputsZeroSwap");
  vorsk::Signal* signInputsZeroNoSwap = And(zeroA, zeroB, sigA, invSigB, xGTEy, enable, "signInputsZeroNoSwap");
  vorsk::Signal* aMa = And(aMinusA, effSub, enable, "aMa");
  vorsk::Signal* signA = of(siga, wE + wF, "signA");
  vorsk::Signal* signRPostExc =
      And(signA, inv(excRNaNA, enable, "invExcRNaNA"), inv(aMa, enable, "invAMA"),
          inv(signInputsZeroNoSwap, enable, "invSignInputsZeroNoSwap"),
          inv(signInputsZeroSwap, enable, "invSignInputsZeroSwap"), enable, "signRPostExc");

  // Sign of x - y: x's when |x| >= |y|, else y's inverted; positive for NaN,
  // two negative zeros and two equal negative numbers.
  vorsk::Signal* sigX = sign(x, "sigX");
  vorsk::Signal* sigY = sign(y, "sigY");
  vorsk::Signal* xGTyXNeg = And(xGTEy, sigX, enable, "xGTyXNeg");
  vorsk::Signal* yGTxYPos = And(invXGTEy, inv(sigY, enable, "invSigY"), enable, "yGTxYPos");
  vorsk::Signal* signRPostExcSub0 = Or(xGTyXNeg, yGTxYPos, enable, "signRPostExcSub0");
  vorsk::Signal* signInputsZeroForSub = And(zeroA, zeroB, sigA, sigB, enable, "signInputsZeroForSub");
  vorsk::Signal* positiveExc = And(regularA, aMinusA, sigA, sigB, enable, "positiveExc");
  vorsk::Signal* signRPostExcSub =
      And(inv(excRNaNS, enable, "invExcRNaNS"), signRPostExcSub0,
          inv(signInputsZeroForSub, enable, "invSignInputsZeroForSub"), inv(positiveExc, enable, "invPositiveExc"),
          enable, "signRPostExcSub");

  if (fplibResults) {
    vorsk::Type* fplType = keep(new vorsk::FPLib(m_wE, m_wF));
    os.push_back(conc(std::vector<vorsk::Signal*>{new vorsk::Signal(fracRPreExcAddition),
                                                  new vorsk::Signal(expRPreExcAddition), signRPostExc, excREncAdd},
                      "RSum", fplType));
    os.push_back(conc(std::vector<vorsk::Signal*>{new vorsk::Signal(fracRPreExcSubtraction),
                                                  new vorsk::Signal(expRPreExcSubtraction), signRPostExcSub,
                                                  excREncSub},
                      "RDiff", fplType));
    return;
  }
  // IEEE results: zero fields for zeros, an all-ones exponent for infinities
  // and NaNs, fraction 1 for NaNs.
  vorsk::Type* fpType = keep(new vorsk::FloatingPoint(m_wE, m_wF));
  vorsk::Signal* zeroFrac = cst(wF, 0, "zeroFracRPostExc");
  vorsk::Signal* oneFrac = cst(wF, 1, "oneFracRPostExc2");
  vorsk::Signal* zeroExp = cst(wE, 0, "zeroExpRPostExc");
  vorsk::Signal* onesExp = cst(wE, (std::int64_t{1} << wE) - 1, "oneExpRPostExc2");
  auto ieeeResult = [&](vorsk::Signal* code, vorsk::Signal* f, vorsk::Signal* e, vorsk::Signal* sgn,
                        const std::string& path, const std::string& name) {
    vorsk::Signal* fracR = mux(zeroFrac, f, zeroFrac, oneFrac, code, enable, "fracRPostExc" + path);
    vorsk::Signal* expR = mux(zeroExp, e, onesExp, onesExp, code, enable, "expRPostExc" + path);
    return conc(std::vector<vorsk::Signal*>{fracR, expR, sgn}, name, fpType);
  };
  os.push_back(ieeeResult(excREncAdd, fracRPreExcAddition, expRPreExcAddition, signRPostExc, "Add", "RSum"));
  os.push_back(ieeeResult(excREncSub, fracRPreExcSubtraction, expRPreExcSubtraction, signRPostExcSub, "Sub", "RDiff"));
}
