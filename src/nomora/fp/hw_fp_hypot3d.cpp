// The three-dimensional hypotenuse core: sqrt(x^2 + y^2 + z^2). Inputs x, y, z
// and the enable; one output.

#include "nomora/fp/hw_fp_hypot3d.h"

#include <algorithm>
#include <cctype>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The ordering tables, indexed by the comparisons (x >= y, y >= z, x >= z)
// from the most significant bit: the term (0 x, 1 y, 2 z) that is the
// largest, the middle and the smallest square. Indices 1 and 6 are
// contradictory comparisons.
const std::vector<std::int64_t> kSelATab{2, 0, 1, 1, 2, 0, 0, 0};
const std::vector<std::int64_t> kSelBTab{1, 0, 2, 0, 0, 2, 0, 1};
const std::vector<std::int64_t> kSelCTab{0, 0, 0, 2, 1, 1, 0, 2};
// The result code from (NaN, infinity, zero): infinity over NaN over zero,
// as IEEE 754 has it (an infinite operand beside a NaN gives +infinity).
const std::vector<std::int64_t> kExceptionTab{1, 0, 2, 2, 3, 3, 2, 2};

} // namespace

DMFloatHypot3d::DMFloatHypot3d(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatHypot3d::DMFloatHypot3d(const DMFloatHypot3d& other) = default;
DMFloatHypot3d& DMFloatHypot3d::operator=(const DMFloatHypot3d& other) = default;
DMFloatHypot3d::~DMFloatHypot3d() = default;

int DMFloatHypot3d::getClassId() { return m_classId.getId(); }
int DMFloatHypot3d::getTypeId() const { return getClassId(); }

TabGenParams DMFloatHypot3d::getTableParams(int w) { return nomora::sqrtFaithfulTableParams(w); }

bool DMFloatHypot3d::hardArchitecture(unsigned wE, unsigned wF, vorsk::GenericModel* model) {
  return wE == 8 && wF == 23 && deviceSupportsSPMultAdd(model) && hardFPEnabledOnModel(model);
}

// The squares and their sum at 1000 bits, then the root once. The squares
// of large or small operands leave the caller's exponent range, so that
// range is widened for the computation and the root brought back into it:
// a sum that overflowed there would give an infinite hypotenuse of finite
// operands. An infinite operand gives +infinity, also beside a NaN.
void DMFloatHypot3d::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t> roundings, bool) {
  for (std::size_t k = 0; k < 3; ++k)
    if (mpfr_inf_p(in[k].fp)) {
      mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
      mpfr_set_inf(r, 1);
      out.emplace_back(r);
      return;
    }
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_t t[3];
  for (int k = 0; k < 3; ++k) {
    mpfr_init2(t[k], 1000);
    mpfr_set(t[k], in[static_cast<std::size_t>(k)].fp, MPFR_RNDN);
    mpfr_sqr(t[k], t[k], MPFR_RNDN);
  }
  mpfr_add(t[0], t[0], t[1], MPFR_RNDN);
  mpfr_add(t[0], t[0], t[2], MPFR_RNDN);
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = mpfr_sqrt(r, t[0], roundings[0]);
  for (auto& v : t) mpfr_clear(v);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_check_range(r, ternary, roundings[0]);
  out.emplace_back(r);
}

// Three IEEE operands of one format; no subnormals.
bool DMFloatHypot3d::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatHypot3d";
  frame.operands = {{"x"}, {"y"}, {"z"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatHypot3d: input format unsupported"};
  frame.operandWidthCheck = {
      "portY.getWE() == m_wE && portY.getWF() == m_wF && portZ.getWE() == m_wE && portZ.getWF() == m_wF", ""};
  frame.unservable = [](unsigned, unsigned wF) { return nomora::tableFractionCondition(wF); };
  nomora::FPCoreFrame::Output output;
  output.namePattern = "hypot3dR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// Single precision on hard floating point: the exponents rescaled by 64
// around the hard dot product and square root. Otherwise three squares
// truncated to wF + 3 fraction bits ordered by three tables, the two
// smaller ones aligned on two more guard bits, one sum rounded at wF + 3
// bits and the faithful root rounded once to nearest: faithful.
void DMFloatHypot3d::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==3, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  Signal* z = is[2];
  ZARN_ASSERT(x->fp()!=NULL && y->fp()!=NULL && z->fp()!=NULL, nullptr);
  ZARN_ASSERT(x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac() && x->fp()->exp()==z->fp()->exp() && x->fp()->frac()==z->fp()->frac(), nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const bool fplX = x->isFPL(), fplY = y->isFPL(), fplZ = z->isFPL();
  ZARN_ASSERT(!(fplX || fplY || fplZ), nullptr);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  auto cst = [&](int width, std::int64_t value, const std::string& name) {
    Unsigned type(width);
    return constant(model, &type, value, name, base);
  };
  auto signedCst = [&](int width, std::int64_t value, const std::string& name) {
    Signed type(width);
    return constant(model, &type, value, name, base);
  };

  Signal* expX = exponent(x, "expX");
  Signal* expY = exponent(y, "expY");
  Signal* expZ = exponent(z, "expZ");
  Signal* fracX = fraction(x, "fracX");
  Signal* fracY = fraction(y, "fracY");
  Signal* fracZ = fraction(z, "fracZ");
  const std::vector<Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<Signal*> excY = getExceptions(y, enable, true, false, "excY");
  const std::vector<Signal*> excZ = getExceptions(z, enable, true, false, "excZ");
  Signal* excRNaN = Or(excX[3], excY[3], excZ[3], enable, "excRNaN");
  Signal* excXYZ = And(excX[0], excY[0], excZ[0], enable, "excXYZ");
  Unsigned codeType(2);

  // The comparisons of three terms, a zero y or z never the larger.
  auto compareWord = [&](Signal* p, Signal* q, Signal* s) {
    Signal* expCmpGtePQ = Or(compareGTE(p, q, enable, "pGTEq"), excY[0], enable, "expCmpGtePQ");
    Signal* expCmpGtePS = Or(compareGTE(p, s, enable, "pGTEs"), excZ[0], enable, "expCmpGtePS");
    Signal* expCmpGteQS = Or(compareGTE(q, s, enable, "qGTEs"), excZ[0], enable, "expCmpGteQS");
    return conc(expCmpGtePQ, expCmpGteQS, expCmpGtePS, "concCompareExpRes");
  };

  if (hardArchitecture(m_wE, m_wF, model)) {
    // H1.
    Signal* word = compareWord(expX, expY, expZ);
    Signal* selATab = table(word, kSelATab, &codeType, enable, "selATab", false);
    Signal* expAA = mux(expX, expY, expZ, expX, selATab, enable, "expAA");
    // H2. Lowered by 64 from an unbiased 62 up, raised by 64 from -40 down.
    Signal* maxExpAbove61 = compareGTE(expAA, cst(8, 189, "cst61"), enable, "maxExpAbove61");
    Signal* maxExpBelowM41 = compareLTE(expAA, cst(8, 87, "cstm41"), enable, "maxExpBelowM41");
    Signal* expSelect = conc(maxExpBelowM41, maxExpAbove61, "expSelect");
    Signal* cst0We = signedCst(8, 0, "cst0We");
    Signal* cst64 = signedCst(8, 64, "cst64");
    Signal* cstm64 = signedCst(8, -64, "cstm64");
    Signal* expUpdateValues = mux(cst0We, cstm64, cst64, cst0We, expSelect, enable, "expUpdateValues");
    // H3 and H4.
    Unsigned expType(8);
    Signal* cst0WeU = cst(8, 0, "cst0WeU");
    Signal* posSign = one(model, "posSign", base);
    FloatingPoint single(8, 23);
    auto rescaled = [&](Signal* e, Signal* f, const std::string& t) {
      Signal* expZero = NOrR(e, enable, "exp" + t + "Zero");
      Signal* expUpdate = add(e, expUpdateValues, enable, "exp" + t + "Update");
      Signal* udfPostUpdate = msbU(expUpdate, "udf" + t + "PostUpdate");
      Signal* udf = Or(udfPostUpdate, expZero, enable, "udf" + t);
      Signal* expUR = range(expUpdate, 7, 0, &expType, "exp" + t + "UR");
      Signal* expPU = mux(expUR, cst0WeU, udf, enable, "exp" + t + "PU");
      std::string name = t;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return conc(posSign, expPU, f, name, &single);
    };
    Signal* a = rescaled(expX, fracX, "A");
    Signal* b = rescaled(expY, fracY, "B");
    Signal* c = rescaled(expZ, fracZ, "C");
    // H5.
    Signal* sos = hardDotProduct({c, b, a}, {c, b, a}, enable, "sos");
    Signal* sres = fpSqrt(sos, enable, "sres", false);
    // H6.
    Signal* expSelect2 = conc(maxExpBelowM41, maxExpAbove61, "expSelect2");
    Signal* expUpdateValuesPost = mux(cst0We, cst64, cstm64, cst0We, expSelect2, enable, "expUpdateValuesPost");
    Signal* expResPostUpdate = add(exponent(sres, "sresexp"), expUpdateValuesPost, enable, "expResPostUpdate");
    Signal* expR = range(expResPostUpdate, 7, 0, &expType, "expR");
    Signal* fracR = fraction(sres, "fracR");
    // H7.
    Signal* sqrtOverflow = compareGTE(expResPostUpdate, cst(8, 255, "expWEOutAllO"), enable, "sqrtOverflow");
    Signal* xRegOrZero = Or(excX[1], excX[0], enable, "xRegOrZero");
    Signal* xRegOrZeroYRegOvf = And(xRegOrZero, excY[1], sqrtOverflow, enable, "xRegOrZeroYRegOvf");
    Signal* yRegOrZero = Or(excY[1], excY[0], enable, "yRegOrZero");
    Signal* yRegOrZeroXRegOvf = And(yRegOrZero, excX[1], sqrtOverflow, enable, "yRegOrZeroXRegOvf");
    // An infinite operand gives +infinity beside a NaN (the exception
    // table); an overflow only without one.
    Signal* ovfNoNaN = And(Or(xRegOrZeroYRegOvf, yRegOrZeroXRegOvf, enable, "regOvf"),
                           inv(excRNaN, enable, "invExcRNaN"), enable, "ovfNoNaN");
    Signal* excRInf = Or(excX[2], excY[2], excZ[2], ovfNoNaN, enable, "excRInf");
    os.push_back(nomora::hypotResult(excRNaN, excRInf, excXYZ, kExceptionTab, expR, fracR, enable, wE, wF,
                                     "RHypot3d"));
    return;
  }

  // G1. The squares with g guard bits below the format's wF: with the sum
  // rounded there and the root rounded once, the result is faithful.
  const int g = std::min(3, wF);  // at most the wF bits the square has beyond its format's
  const nomora::HypotSquare p = nomora::hypotSquare(expX, fracX, enable, wE, wF, "X", "expP", g);
  const nomora::HypotSquare q = nomora::hypotSquare(expY, fracY, enable, wE, wF, "Y", "expQ", g);
  const nomora::HypotSquare s = nomora::hypotSquare(expZ, fracZ, enable, wE, wF, "Z", "expS", g);

  // G2.
  Signal* word = compareWord(p.exponent, q.exponent, s.exponent);
  Signal* selATab = table(word, kSelATab, &codeType, enable, "selATab", false);
  Signal* selBTab = table(word, kSelBTab, &codeType, enable, "selBTab", false);
  Signal* selCTab = table(word, kSelCTab, &codeType, enable, "selCTab", false);
  auto pick = [&](Signal* vx, Signal* vy, Signal* vz, Signal* code, const std::string& name) {
    return mux(vx, vy, vz, vx, code, enable, name);
  };
  Signal* expA = pick(p.exponent, q.exponent, s.exponent, selATab, "expA");
  Signal* expB = pick(p.exponent, q.exponent, s.exponent, selBTab, "expB");
  Signal* expC = pick(p.exponent, q.exponent, s.exponent, selCTab, "expC");
  Signal* oFracA = pick(p.significand, q.significand, s.significand, selATab, "oFracA");
  Signal* oFracB = pick(p.significand, q.significand, s.significand, selBTab, "oFracB");
  Signal* oFracC = pick(p.significand, q.significand, s.significand, selCTab, "oFracC");
  Signal* excAZero = pick(excX[0], excY[0], excZ[0], selATab, "excAZero");
  Signal* excBZero = pick(excX[0], excY[0], excZ[0], selBTab, "excBZero");
  Signal* excCZero = pick(excX[0], excY[0], excZ[0], selCTab, "excCZero");

  // G3.
  const int shiftBits = static_cast<int>(simulation::bitsForValue(wF + g + 1));
  Signal* cWFP2 = signedCst(static_cast<int>(simulation::bitsForValue(wF + g + 2)) + 1, wF + g + 2, "cWFP2");
  Signal* cstbfvZwfp1 = cst(shiftBits, 0, "cstbfvZwfp1");
  auto shiftOf = [&](Signal* difference, const std::string& t, Signal*& shiftedOut) {
    shiftedOut = compareGTE(difference, cWFP2, enable, "shiftedOut" + t);
    Signal* shiftRange = range(difference, shiftBits - 1, 0, nullptr, "expDiffShiftRange" + t);
    return mux(shiftRange, cstbfvZwfp1, shiftedOut, enable, "shiftValue" + t);
  };
  Signal* shiftedOutB = nullptr;
  Signal* shiftedOutC = nullptr;
  Signal* shiftValueB = shiftOf(sub(expA, expB, enable, "expAmB"), "B", shiftedOutB);
  Signal* shiftValueC = shiftOf(sub(expA, expC, enable, "expAmC"), "C", shiftedOutC);

  // G4.
  FixedPoint significandType(wF + g + 1, wF + g, false);
  Signal* zerosWFp1 = constant(model, &significandType, 0, "zerosWFp1", base);
  Signal* oFracBPostExc =
      mux(oFracB, zerosWFp1, Or(excBZero, shiftedOutB, enable, "oFracBFlushToZero"), enable, "oFracBPostExc");
  Signal* oFracCPostExc =
      mux(oFracC, zerosWFp1, Or(excCZero, shiftedOutC, enable, "oFracCFlushToZero"), enable, "oFracCPostExc");
  Signal* oFracAPostExc = mux(oFracA, zerosWFp1, excAZero, enable, "oFracAPostExc");
  FixedPoint guardType(wF + g + 3, wF + g + 2, false);
  Signal* cstZ2 = cst(2, 0, "cstZ2");
  Signal* extendedB = conc(oFracBPostExc, cstZ2, "oFracBPostExcGSem", &guardType);
  Signal* extendedC = conc(oFracCPostExc, cstZ2, "oFracBPostExcGSem", &guardType);

  // G5. The sum below 6 with wF + g + 2 fraction bits.
  Signal* alignFracB = rightShiftNoSticky(extendedB, shiftValueB, shiftBits, enable, "alignFracB");
  Signal* alignFracC = rightShiftNoSticky(extendedC, shiftValueC, shiftBits, enable, "alignFracC");
  Signal* soSPreNorm = add(oFracAPostExc, alignFracB, alignFracC, enable, "soSPreNorm");
  const int S = soSPreNorm->fxp()->fraction();
  ZARN_ASSERT(S == wF + g + 2, "the sum of squares keeps its guard bits");
  Signal* sumOfSquareNormBits = range(soSPreNorm, S + 2, S + 1, nullptr, "sumOfSquareNormBits");
  const int kept = wF + g;
  FixedPoint pureType(kept + 1, kept + 1, false);
  Signal* soSRangeLow = range(soSPreNorm, S - 1, S - kept - 1, &pureType, "soSRangeLow");
  Signal* soSRangeMed = range(soSPreNorm, S, S - kept, &pureType, "soSRangeMed");
  Signal* soSRangeHigh = range(soSPreNorm, S + 1, S - kept + 1, &pureType, "soSRangeHigh");
  Signal* resFracNorm = mux(soSRangeLow, soSRangeMed, soSRangeHigh, soSRangeHigh, sumOfSquareNormBits, enable,
                            "resFracNorm");
  Signal* expUpdateVal = mux(cstZ2, cst(2, 1, "cst01_2"), cst(2, 2, "cst10_2"), cst(2, 2, "cst10_2b"),
                             sumOfSquareNormBits, enable, "expUpdateVal");

  // G6. Rounded to nearest at wF + g bits.
  FixedPoint rndType(1, kept + 1, false);
  Signal* expCatRndBit = add(expA, constant(model, &rndType, 1, "rndOne", base), enable, "expCatRndBit");
  Unsigned updateType(2);
  Signal* normCatFracSoS =
      add(reinterpret(expUpdateVal, &updateType, "reintExpUpdateVal"), resFracNorm, enable, "normCatFracSoS");
  Signal* expFracPostNorm = add(expCatRndBit, normCatFracSoS, enable, "expFracPostNorm");
  ZARN_ASSERT(expFracPostNorm->fxp()->fraction() == kept + 1, "the rounded sum keeps its rounding bit");
  Fraction fracType(kept, false);
  Signal* fracRPreSqrt = range(expFracPostNorm, kept, 1, &fracType, "fracRPreSqrt");
  Signed expSumType(wE + 2);
  Signal* expRPreSqrt = rangeS(expFracPostNorm, &expSumType, false, "expRPreSqrt");

  // G7.
  nomora::HypotRoot root = nomora::hypotRoot(expRPreSqrt, fracRPreSqrt, enable, wE, wF, "DMFloatHypot3d");
  nomora::atLeastLargest(root, {{expX, fracX}, {expY, fracY}, {expZ, fracZ}}, {excX[1], excY[1], excZ[1]}, enable, wE,
                         wF);

  // G8. An infinite input overflows the root through its exponent.
  Signal* oneIsInf = Or(excX[2], excY[2], excZ[2], enable, "oneIsInf");
  Signal* noneInf = inv(oneIsInf, enable, "noneInf");
  Signal* onIsReg = Or(excX[1], excY[1], excZ[1], enable, "onIsReg");
  Signal* excXYRUdf = And(root.underflow, onIsReg, noneInf, enable, "excXYRUdf");
  Signal* excRZero = Or(excXYZ, excXYRUdf, enable, "excRZero");
  // An infinity wins over a NaN beside it (the exception table).
  Signal* excRInf = Or(oneIsInf,
                       And(inv(excX[3], enable, "invExcXN"), inv(excY[3], enable, "invExcYN"),
                           inv(excZ[3], enable, "invExcZN"), root.overflow, enable, "excROvf"),
                       enable, "excRInf");
  os.push_back(nomora::hypotResult(excRNaN, excRInf, excRZero, kExceptionTab, root.exponentBits, root.fraction,
                                   enable, wE, wF, "RHypot3d"));
}
