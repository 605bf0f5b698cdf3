// The natural logarithm core: ln(x). Input x and the enable; one output.

#include "nomora/explog/hw_fp_loge.h"

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/explog/fp_explog_stages.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

DMFloatLoge::DMFloatLoge(unsigned wE, unsigned wF, bool flag) : m_wE(wE), m_wF(wF), m_flag(flag) {}

DMFloatLoge::DMFloatLoge(const DMFloatLoge& other) = default;
DMFloatLoge& DMFloatLoge::operator=(const DMFloatLoge& other) = default;
DMFloatLoge::~DMFloatLoge() = default;

int DMFloatLoge::getClassId() { return m_classId.getId(); }
int DMFloatLoge::getTypeId() const { return getClassId(); }

// Correctly rounded at the first precision; subnormalised when asked.
void DMFloatLoge::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  nomora::appendModelResult(out, precisions, roundings, subnormalize,
                            [&](mpfr_ptr r, mpfr_rnd_t rounding) { return mpfr_log(r, in[0].fp, rounding); });
}

bool DMFloatLoge::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame =
      nomora::explogFrame("DMFloatLoge", "DMFloatLoge: supported input formats are IEEE and FPLib", "lnR_uid%d");
  nomora::subnormalsFromModel(
      frame, "!subnormals || (portX.isIEEE() && subnormals)",
      "Floating-point natural logarithm requires IEEE-754 formats on ports in order to support subnormal handling.");
  nomora::subnormalAndFPLibOptions(frame);
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace {

// The single-precision datapath on the hard floating-point nodes: y = 1.m
// or 1.m / 2 in [0.75, 1.5), i = floor(256 y), p = y r(i) close to 1 from a
// table of reciprocals, z = p - 1 exactly as a float (or y - 1 for x just
// around 1), ln x = e ln 2 - ln r(i) + z - z^2/2 + z^3/3 from two tables and
// a third-degree series on the multiply-add nodes.
vorsk::Signal* hardLogarithm(const nomora::KernelFront& front, vorsk::Signal* x) {
  using namespace vorsk;
  const nomora::KernelContext& k = front.k;
  Signal* enable = k.enable;
  GenericModel* model = k.model;
  const std::string& base = k.base;
  FloatingPoint single(8, 23);
  auto floatConstant = [&](const char* bits, const std::string& name) {
    return constant(model, &single, std::string(bits), name, base);
  };
  Signal* cstBias = k.unsignedConstant(8, 127, "cstBias");
  Signal* cstBiasMO = k.unsignedConstant(8, 126, "cstBiasMO");
  Signal* o = k.unsignedConstant(1, 1, "o");
  Signal* zeroBit = k.unsignedConstant(1, 0, "zeroBit");

  // 1 and 2. e ln 2 from the exponent field (one more for 1.m >= 1.5).
  Unsigned u8(8), u9(9), u23(23);
  Signal* m = reinterpret(front.fracX, &u23, "m");
  Signal* branchCondition = msbU(m, "branchCondition");
  Signal* e = range(add(front.expX, branchCondition, enable, "eExt"), 7, 0, &u8, "e");
  std::vector<mpfr_ptr> owned;
  auto number = [&](mpfr_prec_t precision) {
    owned.push_back(NumValue::allocateMPFR(precision));
    return owned.back();
  };
  std::vector<mpfr_ptr> elog2;
  mpfr_t ln2;
  mpfr_init2(ln2, 250);
  mpfr_const_log2(ln2, MPFR_RNDN);
  for (int i = 0; i < 256; ++i) {
    mpfr_ptr v = number(24);
    mpfr_mul_si(v, ln2, i - 127, MPFR_RNDN);
    elog2.push_back(v);
  }
  mpfr_clear(ln2);
  Signal* elog2FP = table(e, elog2, &single, enable, "elog2FP", true);

  // 3. y in [0.75, 1.5), in fixed point and as a float.
  FixedPoint yType(25, 24, false);
  Signal* zeroOneM = conc(zeroBit, o, m, "zeroOneM");
  Signal* oneMZero = conc(o, m, zeroBit, "oneMZero");
  Signal* yFxp = reinterpret(mux(oneMZero, zeroOneM, branchCondition, enable, "yFxpBits"), &yType, "yFxp");
  Signal* yPFxp = topRange(yFxp, 9, &u9, "yPFxp");
  Signal* expY = mux(cstBias, cstBiasMO, branchCondition, enable, "expY");
  Signal* y = conc(zeroBit, expY, m, "y", &single);

  // 4. x in [1 - 2^-10, 1 + 2^-9).
  Signal* eIsZero = compareEQ(e, cstBias, enable, "eIsZero");
  Signal* top9 = topRange(m, 9, &u9, "top9M");
  Signal* msb9BitsOfFracMZero = inv(OrR(top9, enable, "top9MOr"), enable, "msb9BitsOfFracMZero");
  Signal* msb9BitsOfFracMOne = AndR(top9, enable, "msb9BitsOfFracMOne");
  Signal* mIsOneA = And(msb9BitsOfFracMZero, inv(branchCondition, enable, "invBranchCondition"), enable, "mIsOneA");
  Signal* mIsOneB = And(msb9BitsOfFracMOne, branchCondition, enable, "mIsOneB");
  Signal* inputMIntoTaylor = And(eIsZero, Or(mIsOneB, mIsOneA, enable, "cond2MInT"), enable, "inputMIntoTaylor");

  // 5. ln r(i) and r(i).
  std::vector<mpfr_ptr> logs;
  std::vector<simulation::MPZ> reciprocals;
  mpfr_t r, scaled;
  mpfr_init2(r, 200);
  mpfr_init2(scaled, 36);
  for (int i = 0; i < 512; ++i) {
    mpfr_ptr v = number(24);
    if (i == 0) {
      mpfr_set_zero(v, 1);
    } else if (i < 128) {
      mpfr_set_ui(v, 1, MPFR_RNDN);
    } else {
      mpfr_set_ui(r, 256, MPFR_RNDN);
      mpfr_div_ui(r, r, static_cast<unsigned long>(i), MPFR_RNDN);
      mpfr_log(v, r, MPFR_RNDN);
    }
    logs.push_back(v);
    simulation::MPZ entry(1);
    if (i >= 128) {
      mpfr_set_ui(scaled, 256, MPFR_RNDN);
      mpfr_div_ui(scaled, scaled, static_cast<unsigned long>(i), MPFR_RNDN);
      mpfr_mul_2ui(scaled, scaled, 34, MPFR_RNDN);
      mpfr_get_z(entry.get(), scaled, MPFR_RNDN);
      if (i < 256)
        mpz_add_ui(entry.get(), entry.get(), 1);
      else
        mpz_sub_ui(entry.get(), entry.get(), 1);
    }
    reciprocals.push_back(entry);
  }
  mpfr_clears(r, scaled, static_cast<mpfr_ptr>(nullptr));
  Signal* logrpAddr = And(yPFxp, CastSigned(inv(inputMIntoTaylor, enable, "notTaylor")), enable, "logrpAddr");
  Signal* logrp = table(logrpAddr, logs, &single, enable, "logrp", true);
  FixedPoint rpType(36, 34, false);
  Signal* rpfxp = table(yPFxp, reciprocals, &rpType, enable, "rpfxp", true);
  for (mpfr_ptr v : owned)
    NumValue::releaseMPFR(v);

  // 6 and 7. p = y r(i) and z = p - 1 as a float, exactly.
  Signal* p = mult(yFxp, rpfxp, enable, "yFxpTrpFXP");
  const int f = p->fxp()->fraction();
  Signal* yIsZero = inv(of(p, f, "pUnit"), enable, "yIsZero");
  Signal* pHigh = range(p, f - 1, f - 23, &u23, "pHigh");
  Signal* pLow = range(p, f - 24, f - 46, &u23, "pLow");
  Signal* pHighFP = conc(zeroBit, cstBias, pHigh, "pHighFP", &single);
  Signal* pLowFP = conc(zeroBit, k.unsignedConstant(8, 104, "expPLowFP"), pLow, "pLowFP", &single);
  Signal* oneFP = floatConstant("00111111100000000000000000000000", "oneFP");
  Signal* pHighFPPostM1PUlp = fpSub(pHighFP, floatConstant("00111111100000000000000000000001", "fpOnePulp"), enable,
                                    "pHighFPPostM1PUlp", true, false);
  Signal* faddArg1 = mux(pHighFPPostM1PUlp, y, inputMIntoTaylor, enable, "faddArg1");
  Signal* faddArg2 =
      mux(pLowFP, floatConstant("10111111100000000000000000000000", "MoneFP"), inputMIntoTaylor, enable, "faddArg2");
  Signal* z = fpAdd(faddArg1, faddArg2, enable, "z", true, false);

  // 8. z cleared when p < 1 (y at a table point above 1).
  Signal* zPostZeroExp =
      mux(exponent(z, "expZ"), exponent(floatConstant("00000000000000000000000000000000", "cstZeroFP"), "expZeroFP"),
          yIsZero, enable, "zPostZeroExp");
  Signal* zPostZero = conc(sign(z, "signZ"), zPostZeroExp, CastUnsigned(fraction(z, "fracZ")), "zPostZero", &single);

  // 9. The series and the sum.
  Signal* s0 = fpMultAdd(zPostZero, floatConstant("00111110101010101010101010101011", "cstOneThirdFP"),
                         floatConstant("10111111000000000000000000000001", "cstMHalfFP"), enable, "s0", true, false);
  Signal* s1 = fpMultAdd(zPostZero, s0, oneFP, enable, "s1", true, false);
  Signal* s2 = fpMultSub(zPostZero, s1, logrp, enable, "s2", true, false);
  Signal* s3 = fpAdd(elog2FP, s2, enable, "s3", true, false);

  // 10. Exceptions and the result. A NaN is positive, as the generic
  // datapath gives it: the series of a NaN's fields can end negative.
  const nomora::LogExceptions exc = nomora::logarithmExceptions(front, x);
  Signal* code = nomora::exceptionCode(k, exc.nan, exc.infinity, exc.zero);
  Signal* signR = And(sign(s3, "signFinalResult"), inv(exc.nan, enable, "invExcRNaN"), enable, "signRFull");
  return nomora::assembleResult(k, fraction(s3, "fracFinalResult"), exponent(s3, "expFinalResult"), signR, code,
                                front.fplib, "RLn");
}

} // namespace

bool DMFloatLoge::hardArchitecture(vorsk::Signal* x, bool subnormals) {
  const bool ieee = dynamic_cast<vorsk::FPLib*>(x->fp()) == nullptr;
  return ieee && !subnormals && x->fp()->exp() == 8 && x->fp()->frac() == 23 &&
         deviceSupportsSPMultAdd(x->getModel()) && hardFPEnabledOnModel(x->getModel());
}

// The single-precision datapath on hard floating-point nodes where the
// model allows it, for an IEEE (8,23) operand without subnormal handling;
// else the generic datapath: e ln 2 + z P1(z) for x = 2^e (1 + z) outside
// [1/2, 1), (1 - z) P2(z) inside it, rounded half up.
void DMFloatLoge::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size() == 1, nullptr);
  Signal* x = is[0];
  ZARN_ASSERT(x->fp() != NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const nomora::KernelFront front = nomora::kernelFront(x, enable, options);
  const nomora::KernelContext& k = front.k;
  if (hardArchitecture(x, front.subnormals)) {
    os.push_back(hardLogarithm(front, x));
    return;
  }
  nomora::LogScheme scheme;
  scheme.core = "DMFloatLoge";
  scheme.cacheNames = {"log1pxox.cache", "log1pxo2oxm1.cache"};
  scheme.params = {getTableParamsCase1(k.wF), getTableParamsCase2(k.wF)};
  scheme.peWidth = k.wF + 3;
  scheme.peFraction = k.wF + 1;
  scheme.peSigned = true;
  scheme.constant = nomora::LogScheme::LN2;
  scheme.termName = "eLn2";
  os.push_back(nomora::logarithm(front, x, scheme, "RLn"));
}
