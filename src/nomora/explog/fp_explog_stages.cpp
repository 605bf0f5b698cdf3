// What the exponential, logarithm, power and cube-root cores share.

#include "nomora/explog/fp_explog_stages.h"

#include <algorithm>
#include <memory>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace nomora {

// ---------------------------------------------------------------- models

void appendModelResult(std::vector<NumValue>& out, const std::vector<unsigned>& precisions,
                       const std::vector<mpfr_rnd_t>& roundings, bool subnormalize,
                       const std::function<int(mpfr_ptr, mpfr_rnd_t)>& op) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int ternary = op(r, roundings[0]);
  if (subnormalize)
    mpfr_subnormalize(r, ternary, roundings[0]);
  out.emplace_back(r);
}

int powrValue(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rounding) {
  const bool xNaN = mpfr_nan_p(x) != 0, yNaN = mpfr_nan_p(y) != 0;
  const bool xZero = mpfr_zero_p(x) != 0, yZero = mpfr_zero_p(y) != 0;
  const bool xInf = mpfr_inf_p(x) != 0, yInf = mpfr_inf_p(y) != 0;
  const bool xFinite = mpfr_number_p(x) != 0, yFinite = mpfr_number_p(y) != 0;
  // Positive and negative exclude zeros and NaNs.
  const bool xPositive = !xNaN && !xZero && mpfr_sgn(x) > 0;
  const bool xNegative = !xNaN && !xZero && mpfr_sgn(x) < 0;
  const bool yPositive = !yNaN && !yZero && mpfr_sgn(y) > 0;
  const bool yNegative = !yNaN && !yZero && mpfr_sgn(y) < 0;
  const bool yPlusInf = yInf && yPositive, yMinusInf = yInf && yNegative;
  const bool xPlusInf = xInf && xPositive, xMinusInf = xInf && xNegative;
  const bool xIsOne = xFinite && mpfr_cmp_si(x, 1) == 0;
  const bool xIsMinusOne = xFinite && mpfr_cmp_si(x, -1) == 0;
  const bool xBelowOne = xPositive && xFinite && mpfr_cmp_si(x, 1) < 0;
  const bool xAboveOne = xPositive && xFinite && mpfr_cmp_si(x, 1) > 0;
  auto set = [&](int value) {
    mpfr_set_si(r, value, rounding);
    return 0;
  };
  auto setInf = [&] {
    mpfr_set_inf(r, 1);
    return 0;
  };
  auto setNaN = [&] {
    mpfr_set_nan(r);
    return 0;
  };
  if (yZero && xFinite && xPositive)
    return set(1);
  if (xZero && yMinusInf)
    return setInf();
  if (xZero && yFinite && yNegative)
    return setInf();
  if (xZero && yFinite && yPositive)
    return set(0);
  if (xZero && yPlusInf)
    return set(0);
  if (xIsMinusOne && yInf)
    return setNaN();
  if (xIsOne && yInf)
    return setNaN();
  if (xIsOne && !yNaN)
    return set(1);
  if ((xZero && yZero) || (xPlusInf && yZero) || (xNegative && xFinite))
    return setNaN();
  if (xBelowOne && yPlusInf)
    return set(0);
  if (xAboveOne && yPlusInf)
    return setInf();
  if (xBelowOne && yMinusInf)
    return setInf();
  if (xAboveOne && yMinusInf)
    return set(0);
  if (xPlusInf && yPositive)
    return setInf();
  if (xMinusInf)
    return setNaN();
  if (xPlusInf && yNegative)
    return set(0);
  if (xNaN || yNaN)
    return setNaN();
  return mpfr_pow(r, x, y, rounding);
}

int pownValue(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr n, mpfr_rnd_t rounding) {
  mpz_class power;
  if (mpfr_number_p(n)) {
    // n is the integer port's value, which the exponent range of the
    // result's format (set for the subnormalisation, emax = 2^(wE-1)) need
    // not hold: read in the widest range, rounded to nearest even.
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_get_z(power.get_mpz_t(), n, MPFR_RNDN);
  }
  return mpfr_pow_z(r, x, power.get_mpz_t(), rounding);
}

// ---------------------------------------------------------------- wrappers

FPCoreFrame explogFrame(const std::string& core, const std::string& formatMessage, const std::string& namePattern) {
  FPCoreFrame frame;
  frame.core = core;
  frame.operands = {{"x"}};
  frame.formatCheck = {"", formatMessage};
  FPCoreFrame::Output output;
  output.namePattern = namePattern;
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = FrameLayout::ofOutputPort();
  output.format = FrameLayout::ofOutputPort();
  frame.outputs = {output};
  // The coefficient tables are made for at most 52 fraction bits.
  frame.unservable = [](unsigned, unsigned wF) { return tableFractionCondition(wF); };
  return frame;
}

void subnormalsFromModel(FPCoreFrame& frame, const std::string& expression, const std::string& message) {
  frame.subnormals = FPCoreFrame::Subnormals::FROM_MODEL;
  frame.subnormalCheck = {expression, message};
}

void subnormalAndFPLibOptions(FPCoreFrame& frame) {
  using Option = FPCoreFrame::Option;
  frame.options = {presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, Option::IF_OUTPUT_FPLIB)};
}

void subnormalAndFPLibOptions(FPCoreFrame& frame, bool subnormals) {
  using Option = FPCoreFrame::Option;
  frame.options = {presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_FLAG, subnormals),
                   presenceOption(vorsk::FUNC_GEN_OPT_OUT_FPLIB, Option::IF_OUTPUT_FPLIB)};
}

bool subnormalsOfSupport(const CMathFunc* unit, SubnormalSupport support, bool onlyOne) {
  if (support == SUBNORM_ON)
    return true;
  if (support != SUBNORM_FROM_MODEL)
    return false;
  const int option = unit->GetModel()->getOptionValue(floatOption::subnormals);
  return onlyOne ? option == 1 : option != 0;
}

} // namespace nomora

// ---------------------------------------------------------------- datapath stages

namespace nomora {

vorsk::Signal* KernelContext::unsignedConstant(int width, std::int64_t value, const std::string& name) const {
  vorsk::Unsigned type(width);
  return constant(model, &type, value, name, base);
}

vorsk::Signal* KernelContext::signedConstant(int width, std::int64_t value, const std::string& name) const {
  vorsk::Signed type(width);
  return constant(model, &type, value, name, base);
}

KernelContext kernelContext(vorsk::Signal* x, vorsk::Signal* enable) {
  KernelContext k;
  k.model = x->getModel();
  k.base = x->basename();
  k.enable = enable;
  k.wE = static_cast<int>(x->fp()->exp());
  k.wF = static_cast<int>(x->fp()->frac());
  return k;
}

KernelFront kernelFront(vorsk::Signal* x, vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  KernelFront f;
  f.k = kernelContext(x, enable);
  f.subnormals = options.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  f.fplib = options.isOptionValid(vorsk::FUNC_GEN_OPT_OUT_FPLIB);
  f.expX = exponent(x, "expX");
  f.signX = sign(x, "signX");
  f.fracX = fraction(x, "fracX");
  f.excX = getExceptions(x, enable, !f.subnormals, false, "excX");
  return f;
}

vorsk::Signal* significandOf(const KernelContext& k, vorsk::Signal* leadingOne, vorsk::Signal* fracX,
                             const std::string& name) {
  if (leadingOne == nullptr) return add(k.unsignedConstant(1, 1, "o"), fracX, k.enable, name);
  // The leading bit beside the fraction: wiring, no adder.
  const int f = fracX->getType()->width();
  vorsk::FixedPoint type(f + 1, f, false);
  return conc(leadingOne, fracX, name, &type);
}

SignificandRead significandRead(const KernelFront& front) {
  SignificandRead r;
  r.expX = front.expX;
  if (!front.subnormals) return r;
  const KernelContext& k = front.k;
  vorsk::Signal* fieldZero = NOrR(front.expX, k.enable, "expXIsZero");
  r.leadingOne = inv(fieldZero, k.enable, "leadingOneX");
  r.expX = mux(front.expX, k.unsignedConstant(k.wE, 1, "cstOneWE"), fieldZero, k.enable, "expXSubnorm");
  return r;
}

vorsk::Signal* complementBySign(const KernelContext& k, vorsk::Signal* significand, vorsk::Signal* signX,
                                const std::string& onesName, const std::string& extName,
                                const std::string& resultName) {
  vorsk::Signal* ones = Xor(CastUnsigned(significand), CastSigned(signX), k.enable, onesName);
  vorsk::Signal* ext = add(ones, CastUnsigned(signX), k.enable, extName);
  const int w = ext->getType()->width();
  vorsk::Signed type(w - 1);
  return range(ext, w - 2, 0, &type, resultName);
}

vorsk::Signal* lowBits(const KernelContext& k, vorsk::Signal* s, int bits, const std::string& name) {
  vorsk::Unsigned type(bits);
  const int width = s->getType()->width();
  if (bits <= width) return range(s, bits - 1, 0, &type, name);
  return conc(k.unsignedConstant(bits - width, 0, name + "Zeros"), CastUnsigned(s), name, &type);
}

Alignment saturatedAlignment(const KernelContext& k, vorsk::Signal* expX, const std::string& suffix, int fractionBits) {
  const std::int64_t bias = (std::int64_t{1} << (k.wE - 1)) - 1;
  const int maxShift = (fractionBits < 0 ? k.wF : fractionBits) + k.wE + 2;
  const int b1 = static_cast<int>(simulation::bitsForValue(maxShift));
  vorsk::Signal* cstBiasPWE = k.unsignedConstant(k.wE, bias + k.wE, "cstBiasPWE");
  vorsk::Signal* cstMaxShift = k.unsignedConstant(b1, maxShift, "cstBiasPWE");
  Alignment a;
  vorsk::Signal* preSat = sub(cstBiasPWE, expX, k.enable, "shiftValuePreSat" + suffix);
  a.overflow = msbU(preSat, "expOvfInitial" + suffix);
  vorsk::Signal* udf = compareLTE(cstMaxShift, preSat, k.enable, "shiftUdf" + suffix);
  vorsk::Signal* red = lowBits(k, preSat, b1, "shiftValuePreSatRed" + suffix);
  a.shift = mux(red, cstMaxShift, udf, k.enable, "shiftVal" + suffix);
  return a;
}

Reduction reduceByConstant(const KernelContext& k, vorsk::Signal* expX, vorsk::Signal* signX, vorsk::Signal* fracX,
                           bool log10Of2, int fractionBits, int guard, vorsk::Signal* leadingOne) {
  // The widths follow the operand's fraction bits (wF, or more for the
  // product of the power cores).
  const int wE = k.wE, wF = fractionBits < 0 ? k.wF : fractionBits;
  const std::string c = log10Of2 ? "log102" : "log2";
  // The integer bits (sign included) of +-1.f / c: below 2.89 for ln 2,
  // below 6.65 for log10 2.
  const int intBits = log10Of2 ? 4 : 3;
  vorsk::Signal* z = k.unsignedConstant(1, 0, "z");
  // k reads 1.f also for a subnormal x: 1.f 2^(1 - bias) lies far below c
  // (from wE = 4 on, the narrowest the exponentials take), so that k is the
  // same 0 or -1, and the constant multiplier keeps its known top bit. y is
  // x - k c of x's own value.
  vorsk::Signal* oFracX = significandOf(k, nullptr, fracX, "oFracX");
  vorsk::Signal* oFracXExact = leadingOne != nullptr ? significandOf(k, leadingOne, fracX, "oFracXExact") : oFracX;

  // k = floor(x / c): +-1.f times 1/c, cut to wE fraction bits, moved by
  // the exponent (shifted-out bits dropped, so k is the floor).
  vorsk::Signal* significand =
      complementBySign(k, conc(z, oFracX, "oFracX"), signX, "onesCmpFxpInX", "fxpInExtX", "fxpInPreAlign");
  vorsk::FixedPoint signedSignificand(wF + 2, wF, true);
  vorsk::Signal* xSig = reinterpret(significand, &signedSignificand, "fxpInPreAlignR");
  mpfr_t constantC, oneOverC, one;
  mpfr_init2(constantC, wF + 6);
  mpfr_init2(one, 25);
  mpfr_init2(oneOverC, wF + 6);
  mpfr_set_ui(one, 1, MPFR_RNDN);
  if (log10Of2) {
    mpfr_set_ui(constantC, 2, MPFR_RNDN);
    mpfr_log10(constantC, constantC, MPFR_RNDN);
  } else {
    mpfr_const_log2(constantC, MPFR_RNDN);
  }
  mpfr_div(oneOverC, one, constantC, MPFR_RNDN);
  vorsk::Signal* xOverC = fxpCstMult(xSig, oneOverC, wF + 6, k.enable, "xTimesOO" + c + "Ext", false, -1);
  vorsk::FixedPoint topType(wE + intBits, wE, true);
  vorsk::Signal* top = rangeS(xOverC, &topType, false, "topRangeFxpEPreRnd");
  vorsk::Signed topInteger(wE + intBits);
  const Alignment align = saturatedAlignment(k, expX, "", wF);
  vorsk::Signal* kSignal = rightShiftNoSticky(reinterpret(top, &topInteger, "fxpEPreRndR"), align.shift,
                                              align.shift->getType()->width(), k.enable, "ePreRnd");

  // k c with c at wF + wE + guard + 12 bits, so that k (up to about 2^(wE+1)
  // in magnitude) times the constant's error stays below 2^-(wF + guard + 10),
  // cut at about that weight too.
  const int cBits = wF + wE + guard + 12;
  mpfr_t constantC2;
  mpfr_init2(constantC2, cBits);
  if (log10Of2) {
    mpfr_set_ui(constantC2, 2, MPFR_RNDN);
    mpfr_log10(constantC2, constantC2, MPFR_RNDN);
  } else {
    mpfr_const_log2(constantC2, MPFR_RNDN);
  }
  vorsk::Signal* kc = fxpCstMult(kSignal, constantC2, cBits + wE + 2, k.enable, "eRndX" + c, false, -1);
  mpfr_clears(constantC, oneOverC, one, constantC2, static_cast<mpfr_ptr>(nullptr));

  // x with wF + 1 + guard fraction bits (floor), and y = x - k c cut there:
  // guard bits more than the result's own, so that the cuts of x and y stay
  // below the fraction of a unit of the result that the rounding allows
  // (also for 10^x, whose result moves ln 10 times as fast as y, and for a
  // small negative x, whose result lies just below 1 where the unit
  // halves).
  const int extra = guard;
  vorsk::Signal* cstZeroWEP1 = k.unsignedConstant(wE + 1 + extra, 0, "cstZeroWEP1");
  vorsk::Signal* xWide = complementBySign(k, conc(z, oFracXExact, cstZeroWEP1, "oFracXZwE"), signX, "onesCmpFxpIn",
                                          "fxpInExt", "fxpInPreAlign");
  // Saturated where every bit of x has left the word (a tiny x is then 0,
  // or -2^-(wF + 1 + extra) when negative), not earlier: a shift that
  // stopped short would leave a tiny x too large.
  const Alignment alignX = saturatedAlignment(k, expX, "_X", wF + extra);
  const int b2 = static_cast<int>(simulation::bitsForValue(wF + wE + 3));
  vorsk::Signal* xShifted = rightShiftNoSticky(xWide, alignX.shift, std::max(b2, alignX.shift->getType()->width()),
                                               k.enable, "fxpInPostAlign_X");
  vorsk::FixedPoint xType(wF + wE + 3 + extra, wF + 1 + extra, true);
  vorsk::Signal* xFixed = reinterpret(xShifted, &xType, "fxpInPostAlignR_X");
  vorsk::Signal* yExt = sub(xFixed, kc, k.enable, "yExt");
  vorsk::Signal* negative = msbU(yExt, "msbUYExt");
  // 10^x reads t = 2y (y < log10 2 < 1/2).
  vorsk::Signal* scaled = log10Of2 ? mul2si(yExt, 1, "yExt2") : yExt;
  vorsk::Fraction yType(wF + 1 + extra, false);
  vorsk::Signal* yRed = rangeS(scaled, &yType, false, "yRed");
  vorsk::Signal* zY = constant(k.model, &yType, 0, "zY", k.base);

  Reduction r;
  r.k = kSignal;
  r.y = mux(yRed, zY, negative, k.enable, "yRedPostMux");
  r.x = xFixed;
  r.overflow = align.overflow;
  return r;
}

TabGenParams roundedExponentialTableParams(int wF) {
  static const TabGenParams requests[7] = {{10, 13, 1}, {17, 20, 2}, {23, 26, 2}, {26, 29, 2},
                                           {35, 38, 3}, {44, 47, 4}, {52, 55, 5}};
  return requestOfClass(requests, wF);
}

vorsk::Signal* exponentialPolynomial(const KernelContext& k, const std::string& core, vorsk::Signal* y,
                                     TabGenParams params, const std::string& cacheName) {
  const int bits = y->getType()->width();
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(tableAddress(y, "yAddr"), k.enable, TableGeneratorOptions(params, false, cacheName), "expTables"));
  const int a = tables->addressBits;
  requireTableFormat(core, static_cast<unsigned>(k.wE), static_cast<unsigned>(k.wF), a, bits);
  vorsk::Signal* point = tablePoint(y, bits - a - 1, 0, bits, "yPPolyEval");
  vorsk::Signal* pe = polynomialEvaluator(point, tables->coefficients, k.enable, "pe");
  return pe;
}

ExpValue exponentialValue(const KernelContext& k, const Reduction& r, vorsk::Signal* pe, bool rounded,
                          int extraBits) {
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  vorsk::Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  vorsk::Signal* peORExpInc = compareGTE(pe, k.unsignedConstant(1, 1, "oPe"), k.enable, "peORExpInc");
  vorsk::Signal* e0 = add(r.k, cstBias, k.enable, "expRPostBiasPreExc0");
  vorsk::Signal* e = add(e0, peORExpInc, k.enable, "expRPostBiasPreExc");
  // The bits of pe below its radix point: the result's fraction follows
  // the leading one, at weight 2^-1, or at 2^0 once pe reached 1.
  const int guard = rounded ? 1 : extraBits;
  vorsk::Fraction peType(wF + 1 + guard, false);
  vorsk::Signal* peOR = rangeS(pe, &peType, false, "peOR");
  vorsk::Unsigned fracType(wF + guard);
  vorsk::Signal* below = range(peOR, wF - 1 + guard, 0, &fracType, "fracRBelow");
  vorsk::Signal* at = range(peOR, wF + guard, 1, &fracType, "fracRAt");
  vorsk::Signal* fraction = mux(below, at, peORExpInc, k.enable, "fracR");
  if (rounded) {
    // Exponent and fraction side by side, plus one unit of the guard bit.
    vorsk::Fraction preRndType(wF + 1, false);
    vorsk::Signal* fracRPreRnd = reinterpret(fraction, &preRndType, "fracRPreRnd");
    vorsk::Signal* expFracPreRnd = add(e, fracRPreRnd, k.enable, "expFracPreRnd");
    vorsk::Signal* expFracRnd = add(expFracPreRnd, ulp(expFracPreRnd, "ulpExpFracPreRnd"), k.enable, "expFracRnd");
    vorsk::Signed eType(e->getType()->width() + 1);
    e = rangeS(expFracRnd, &eType, false, "expRPostBiasPostRndPreExc");
    vorsk::Fraction roundedType(wF + 1, false);
    vorsk::Signal* roundedFraction = rangeS(expFracRnd, &roundedType, false, "fracRPostRndG");
    vorsk::Unsigned fieldType(wF);
    fraction = range(roundedFraction, wF, 1, &fieldType, "fracRPostRnd");
  }
  return {e, fraction};
}

vorsk::Signal* exponentialResult(const KernelFront& front, const Reduction& r, vorsk::Signal* pe, bool rounded,
                                 const std::string& name) {
  const KernelContext& k = front.k;
  const auto [e, fraction] = exponentialValue(k, r, pe, rounded);
  ExpResultFields fields = exponentialResultFields(k, e, fraction, front.subnormals);
  const ExpExceptions exc = exponentialExceptions(k, front.excX, front.signX, r.overflow, fields, front.subnormals);
  oneForZeroOperand(k, fields, front.excX[0]);
  vorsk::Signal* code = exceptionCode(k, front.excX[3], exc.infinity, exc.zero);
  return assembleResult(k, fields.fraction, fields.exponent, k.unsignedConstant(1, 0, "z"), code, front.fplib, name);
}

ExpResultFields exponentialResultFields(const KernelContext& k, vorsk::Signal* e, vorsk::Signal* fraction,
                                        bool subnormals) {
  const int wE = k.wE, wF = k.wF;
  ExpResultFields f;
  vorsk::Signal* zeroE = k.unsignedConstant(1, 0, "zeroE");
  vorsk::Signal* expWEOutAllO = k.unsignedConstant(wE, (std::int64_t{1} << wE) - 1, "expWEOutAllO");
  f.overflow = compareGTE(e, expWEOutAllO, k.enable, "expOvf");
  vorsk::Unsigned expType(wE);
  if (!subnormals) {
    f.fraction = fraction;
    f.underflow = compareLTE(e, zeroE, k.enable, "expUdf");
    f.exponent = range(e, wE - 1, 0, &expType, "expR");
    return f;
  }
  vorsk::Signal* oFracR = conc(one(k.model, "oneR", k.base), CastUnsigned(fraction), "oFracR");
  // -wF in as many bits as it needs: in wE + 1 bits it wrapped around
  // from wF = 2^wE on (-18 read as 14 at (4,18), and every result up to
  // 2^7 counted as an underflow: (2^-17)^-0.0426 = 1.65 came out +0).
  const int minimumBits = std::max(wE + 1, static_cast<int>(simulation::bitsForValue(wF)) + 1);
  f.underflow = compareLTE(e, k.signedConstant(minimumBits, -wF, "cstMmWF"), k.enable, "rUnderflow");
  vorsk::Signal* oneE = k.unsignedConstant(1, 1, "oneE");
  vorsk::Signal* shift = saturateShiftValue(sub(oneE, e, k.enable, "rightShiftValueForSubnorm"), wF + 1, k.enable,
                                            "rightShiftValueForSubnormSat");
  vorsk::Signal* selectSubnormal = compareLTE(e, zeroE, k.enable, "fracSelectForSubnorm");
  vorsk::Signal* shifted = rightShiftNoSticky(oFracR, shift, shift->getType()->width(), k.enable, "fracPostSubnorm");
  vorsk::Unsigned fracType(wF);
  vorsk::Signal* subnormalFraction = range(shifted, wF - 1, 0, &fracType, "fracRPostSubnormSN");
  f.fraction = mux(CastUnsigned(fraction), subnormalFraction, selectSubnormal, k.enable, "fracRPostSubnorm");
  vorsk::Signal* regular = range(e, wE - 1, 0, &expType, "expRPostSubnormReg");
  f.exponent = mux(regular, k.unsignedConstant(wE, 0, "cstZeroWE"), selectSubnormal, k.enable, "expRPostSubnorm");
  return f;
}

ExpExceptions exponentialExceptions(const KernelContext& k, const std::vector<vorsk::Signal*>& excX,
                                    vorsk::Signal* signX, vorsk::Signal* initialOverflow, const ExpResultFields& fields,
                                    bool underflowOnlyNegative) {
  vorsk::Signal* regular = excX[1];
  vorsk::Signal* infinity = excX[2];
  vorsk::Signal* negInf = And(infinity, signX, k.enable, "negInf");
  vorsk::Signal* regNeg = And(regular, initialOverflow, signX, k.enable, "regXAndExpOverflowAndNeg");
  vorsk::Signal* invInitial = inv(initialOverflow, k.enable, "invExpOvfInitial");
  vorsk::Signal* regUdf = underflowOnlyNegative
                              ? And(regular, fields.underflow, invInitial, signX, k.enable, "regXAndUdf")
                              : And(regular, fields.underflow, invInitial, k.enable, "regXAndUdf");
  vorsk::Signal* invSignX = inv(signX, k.enable, "invSignX");
  ExpExceptions x;
  x.zero = Or(regUdf, regNeg, negInf, k.enable, "excRZero");
  vorsk::Signal* regPos = And(regular, initialOverflow, invSignX, k.enable, "regXAndExpOverflowAndPos");
  vorsk::Signal* regOvf = And(regular, fields.overflow, invInitial, k.enable, "regInAndOvf");
  vorsk::Signal* posInf = And(infinity, invSignX, k.enable, "posInf");
  x.infinity = Or(posInf, regOvf, regPos, k.enable, "excRInf");
  return x;
}

void oneForZeroOperand(const KernelContext& k, ExpResultFields& fields, vorsk::Signal* zeroX) {
  const std::int64_t bias = (std::int64_t{1} << (k.wE - 1)) - 1;
  fields.fraction =
      mux(CastUnsigned(fields.fraction), k.unsignedConstant(k.wF, 0, "cstZeroWF"), zeroX, k.enable, "fracROfZero");
  fields.exponent =
      mux(fields.exponent, k.unsignedConstant(k.wE, bias, "cstBiasOfZero"), zeroX, k.enable, "expROfZero");
}

vorsk::Signal* exceptionCode(const KernelContext& k, vorsk::Signal* nan, vorsk::Signal* infinity, vorsk::Signal* zero) {
  vorsk::Signal* concExc = conc(nan, infinity, zero, "concExc");
  vorsk::Unsigned codeType(2);
  return table(concExc, std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0}, &codeType, k.enable, "excREnc", false);
}

vorsk::Signal* assembleResult(const KernelContext& k, vorsk::Signal* fraction, vorsk::Signal* exponent,
                              vorsk::Signal* sign, vorsk::Signal* code, bool fplib, const std::string& name) {
  vorsk::Unsigned fracType(k.wF), expType(k.wE);
  vorsk::Signal* fracField = reinterpret(fraction, &fracType, "fracRField");
  vorsk::Signal* expField = reinterpret(exponent, &expType, "expRField");
  if (fplib) {
    vorsk::FPLib type(static_cast<unsigned>(k.wE), static_cast<unsigned>(k.wF));
    return conc({new vorsk::Signal(fracField), new vorsk::Signal(expField), sign, code}, name, &type);
  }
  vorsk::Signal* zeroF = k.unsignedConstant(k.wF, 0, "zeroFracRPostExc");
  vorsk::Signal* oneF = k.unsignedConstant(k.wF, 1, "oneFracRPostExc2");
  vorsk::Signal* zeroE = k.unsignedConstant(k.wE, 0, "zeroExpRPostExc");
  vorsk::Signal* onesE = k.unsignedConstant(k.wE, (std::int64_t{1} << k.wE) - 1, "oneExpRPostExc2");
  vorsk::Signal* fracPost = mux(zeroF, fracField, zeroF, oneF, code, k.enable, "fracRPostExc");
  vorsk::Signal* expPost = mux(zeroE, expField, onesE, onesE, code, k.enable, "expRPostExc");
  // The NaN (code 3) is written with sign 0, whatever the operand's sign.
  vorsk::Signal* codeIsNaN = And(of(code, 1, "excRCodeHi"), of(code, 0, "excRCodeLo"), k.enable, "excRIsNaN");
  vorsk::Signal* signPost = And(sign, inv(codeIsNaN, k.enable, "invExcRIsNaN"), k.enable, "signRPostExc");
  vorsk::FloatingPoint type(static_cast<unsigned>(k.wE), static_cast<unsigned>(k.wF));
  return conc({fracPost, expPost, signPost}, name, &type);
}

NormalisedSum normaliseSum(const KernelContext& k, vorsk::Signal* finalSum, int exponentWidth) {
  const std::int64_t bias = (std::int64_t{1} << (k.wE - 1)) - 1;
  NormalisedSum n;
  n.negative = msbU(finalSum, "msbUFinalSum");
  vorsk::Signal* oneComp = Xor(finalSum, CastSigned(n.negative), k.enable, "finalSumOneComp");
  vorsk::Signal* finalSumAbs = add(CastUnsigned(oneComp), CastUnsigned(n.negative), k.enable, "finalSumAbs");
  vorsk::Signal* countZ = lzc(finalSumAbs, k.enable, "countZ");
  n.magnitude = leftShift(finalSumAbs, countZ, countZ->getType()->width(), k.enable, "normVal");
  const int sumWidth = finalSum->getType()->width();
  const int sumFraction = finalSum->fxp()->fraction();
  vorsk::Signal* cstMSB = k.unsignedConstant(exponentWidth > 0 ? exponentWidth : k.wE + 2,
                                             sumWidth - sumFraction + bias, "cstMSBFinalSumPBias");
  n.exponent = sub(cstMSB, countZ, k.enable, "expRExt");
  n.leadingZeros = countZ;
  return n;
}

void roundHalfUp(const KernelContext& k, vorsk::Signal* exponent, vorsk::Signal* magnitude, vorsk::Signal*& fraction,
                 vorsk::Signal*& exponentField) {
  vorsk::Unsigned expType(k.wE);
  roundHalfUp(k, exponent, magnitude, k.wF, &expType, fraction, exponentField);
}

void roundHalfUp(const KernelContext& k, vorsk::Signal* exponent, vorsk::Signal* magnitude, int fractionBits,
                 vorsk::Type* exponentType, vorsk::Signal*& fraction, vorsk::Signal*& exponentField) {
  const int wE = k.wE, f = fractionBits;
  const int top = magnitude->getType()->width() - 1;
  const int expBits = std::max(wE + 1, exponentType->width());
  vorsk::Unsigned roundType(f + 1), expExtType(expBits);
  vorsk::Signal* fracRound = range(magnitude, top - 1, top - 1 - f, &roundType, "fracRRnd");
  vorsk::Signal* expFracConc =
      conc(range(exponent, expBits - 1, 0, &expExtType, "expRExtField"), fracRound, "expFracConc");
  vorsk::Signal* expFracPostRnd = add(expFracConc, one(k.model, "oneRnd", k.base), k.enable, "expFracPostRnd");
  vorsk::Unsigned fracType(f);
  fraction = range(expFracPostRnd, f, 1, &fracType, "fracR");
  exponentField = range(expFracPostRnd, f + exponentType->width(), f + 1, exponentType, "expR");
}

NormalisedOperand normalisedOperand(const KernelContext& k, vorsk::Signal* fraction, vorsk::Signal* exponent,
                                    const std::vector<vorsk::Signal*>& exc, bool subnormals,
                                    const std::string& suffix) {
  NormalisedOperand n;
  n.fraction = fraction;
  n.exponent = exponent;
  n.regular = exc[1];
  if (!subnormals)
    return n;
  vorsk::Signal* subnormal = Nor(exc[0], exc[1], exc[2], exc[3], k.enable, "exc" + suffix + "Subnorm");
  n.regular = Or(exc[1], subnormal, k.enable, "exc" + suffix + "R");
  vorsk::Signal* significand =
      conc(inv(subnormal, k.enable, "invExc" + suffix + "Subnorm"), CastUnsigned(fraction), "oFrac" + suffix);
  vorsk::Signal* lz = lzc(significand, k.enable, "lz" + suffix);
  vorsk::Signal* aligned = leftShift(significand, lz, lz->getType()->width(), k.enable, "align" + suffix);
  vorsk::Fraction fractionType(k.wF, false);
  n.fraction = range(aligned, k.wF - 1, 0, &fractionType, "z" + suffix);
  n.exponent = sub(add(exponent, subnormal, k.enable, "exp" + suffix + "PostSubnormPostSubnormOffset"), lz, k.enable,
                   "exp" + suffix + "PostSubnorm");
  return n;
}

LogExceptions logarithmExceptions(const KernelFront& front, vorsk::Signal* x) {
  const KernelContext& k = front.k;
  vorsk::Signal* enable = k.enable;
  const std::int64_t bias = (std::int64_t{1} << (k.wE - 1)) - 1;
  vorsk::Signal* zeroX = front.excX[0];
  vorsk::Signal* infX = front.excX[2];
  vorsk::Signal* nanX = front.excX[3];
  vorsk::Signal* cstBias = k.unsignedConstant(k.wE, bias, "cstBias");
  vorsk::Signal* cstAllZWF = k.unsignedConstant(k.wF, 0, "cstAllZWF");
  const bool fplibX = dynamic_cast<vorsk::FPLib*>(x->fp()) != nullptr;
  vorsk::Signal* fpOne = fplibX ? conc(k.unsignedConstant(3, 2, "two"), cstBias, cstAllZWF, "FPOne")
                                : conc(k.unsignedConstant(1, 0, "zeroSign"), cstBias, cstAllZWF, "FPOne");
  vorsk::Unsigned xBits(x->getType()->width());
  LogExceptions e;
  e.zero = compareEQ(reinterpret(x, &xBits, "rX"), fpOne, enable, "excRZero");
  vorsk::Signal* invSignX = inv(front.signX, enable, "invSignX");
  e.infinity = Or(And(infX, invSignX, enable, "excRInfC1"), zeroX, enable, "excRInf");
  e.nan = Or(And(inv(zeroX, enable, "invExcXZ"), front.signX, enable, "negNonZero"), nanX, enable, "excRNaN");
  return e;
}

// The bits of the logarithm of 2 and the fraction bits of e ln 2 beyond
// wF. Where the sum cancels (e = -2, ln x next to -1) the term's error
// reaches the result's last place in full: with ln 2 at wF + 2 bits and
// e ln 2 cut at wF + 3 fraction bits it took up to a unit alone, and the
// result lay a step beyond faithful (1.17 units at (6,12), 138 of its
// inputs, x = 0.36828613 the first).
constexpr int kLogConstantGuard = 8;
constexpr int kLogTermFraction = 5;

vorsk::Signal* logarithm(const KernelFront& front, vorsk::Signal* x, const LogScheme& scheme, const std::string& name) {
  const KernelContext& k = front.k;
  const int wE = k.wE, wF = k.wF;
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  vorsk::Signal* enable = k.enable;
  vorsk::Signal* zeroX = front.excX[0];
  vorsk::Signal* cstBias = k.unsignedConstant(wE, bias, "cstBias");
  vorsk::Signal* cstBiasMO = k.unsignedConstant(wE, bias - 1, "cstBiasMO");
  vorsk::Signal* o = k.unsignedConstant(1, 1, "o");

  // 2. z and the exponent, a subnormal x normalised.
  const NormalisedOperand nx = normalisedOperand(k, front.fracX, front.expX, front.excX, front.subnormals, "X");
  vorsk::Signal* z = nx.fraction;
  vorsk::Signal* exponentPrime = nx.exponent;

  // 3. The exponent term.
  vorsk::Signal* e = sub(exponentPrime, cstBias, enable, "e");
  vorsk::Signal* term = e;
  if (scheme.constant != LogScheme::NONE) {
    mpfr_t c;
    mpfr_init2(c, wF + kLogConstantGuard);
    if (scheme.constant == LogScheme::LN2) {
      mpfr_const_log2(c, MPFR_RNDN);
    } else {
      mpfr_set_ui(c, 2, MPFR_RNDN);
      mpfr_log10(c, c, MPFR_RNDN);
    }
    // wF + 5 fraction bits above an e of wE + 1 bits, kept for the wider e
    // of a normalised subnormal x.
    term = fxpCstMult(e, c, wF + kLogTermFraction + e->getType()->width(), enable, scheme.termName, false, -1);
    mpfr_clear(c);
  }

  // 4 to 6. The case split and the polynomial of z.
  vorsk::Signal* c = compareEQ(exponentPrime, cstBiasMO, enable, "c");
  vorsk::Fraction addrType(wF + 1, false);
  vorsk::Signal* addrFull = conc(c, CastUnsigned(z), "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(
      tableGenerator(tableAddress(addrFull, "addrFullAddr"), enable,
                     TableGeneratorOptions(scheme.params, false, scheme.cacheNames), "lnTables"));
  const int a = tables->addressBits;
  requireTableFormat(scheme.core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), a, wF + 1);
  vorsk::Signal* zPPolyEval = tablePoint(z, wF - a, 0, wF, "zPPolyEval");
  vorsk::Signal* peLn = polynomialEvaluator(zPPolyEval, tables->coefficients, enable, "peLn");
  // Two bits more than the scheme's cut: a sum below 1/2 in magnitude
  // would otherwise find the cut at its rounding bit.
  constexpr int kPeGuard = 2;
  vorsk::FixedPoint peType(scheme.peWidth + kPeGuard, scheme.peFraction + kPeGuard, scheme.peSigned);
  vorsk::Signal* peOR = rangeS(peLn, &peType, false, "peOR");

  // 8 and 9. z P1 (or 2z P1) plus the exponent term, or (1 - z) P2.
  vorsk::Signal* oMz = sub(o, z, enable, "oMz");
  vorsk::Unsigned z1(1), z2(2);
  vorsk::Signal* multiplicand =
      scheme.twoZ
          ? reinterpret(conc(constant(k.model, &z1, 0, "z2", k.base), CastUnsigned(z),
                             constant(k.model, &z1, 0, "z2", k.base), "sEz"),
                        oMz->fxp(), "sEzR")
          : reinterpret(conc(constant(k.model, &z2, 0, "z2", k.base), CastUnsigned(z), "sEz"), oMz->fxp(), "rSEz");
  vorsk::Signal* multTermOne = mux(multiplicand, oMz, c, enable, "multTermOne");
  vorsk::Signal* postPEMul = mult(multTermOne, peOR, enable, "postPEMul");
  vorsk::Signal* wideZero = constant(k.model, term->getType(), 0, "wideZero", k.base);
  vorsk::Signal* addTermOne = mux(term, wideZero, c, enable, "addTermOne");
  vorsk::Signal* finalSum = add(addTermOne, postPEMul, enable, "finalSum");

  // 10 to 12. The magnitude, normalised and rounded.
  const NormalisedSum n = normaliseSum(k, finalSum);
  vorsk::Signal* msbUFinalSum = n.negative;
  const LogExceptions exc = logarithmExceptions(front, x);
  vorsk::Signal* excRNaN = exc.nan;

  // A result below the smallest normal number (the logarithm of an x next
  // to 1 where the format's exponents end before its fraction does: ln(1 +
  // 2^-wF) is about 2^-wF) is a zero of its sign, or with subnormals the
  // magnitude shifted right by 1 - E to the subnormal grid and rounded at
  // exponent field 0. Its biased exponent E, the sum's top weight plus the
  // bias less the leading zeros, is formed in as many bits as its most
  // negative value needs (the wE + 2 bits of the rounding's exponent wrap
  // around there at narrow exponents).
  const std::int64_t topPlusBias = finalSum->getType()->width() - finalSum->fxp()->fraction() + bias;
  const int wideBits =
      static_cast<int>(simulation::bitsForValue(static_cast<std::uint64_t>(topPlusBias) +
                                                static_cast<std::uint64_t>(finalSum->getType()->width()))) +
      2;
  vorsk::Signal* expWide =
      sub(k.unsignedConstant(wideBits, topPlusBias, "cstMSBFinalSumPBiasWide"), n.leadingZeros, enable, "expRWide");
  vorsk::Unsigned wideType(wideBits);
  vorsk::Signal* expWideField = range(expWide, wideBits - 1, 0, &wideType, "expRWideField");
  vorsk::Signal* underflow =
      Or(msbU(expWideField, "expRWideNegative"),
         compareEQ(expWideField, k.unsignedConstant(wideBits, 0, "cstZeroExpWide"), enable, "expRWideZero"), enable,
         "resultUnderflow");
  vorsk::Signal* magnitude = n.magnitude;
  vorsk::Signal* exponentR = n.exponent;
  vorsk::Signal* zeroR = exc.zero;
  vorsk::Signal* infinityR = exc.infinity;
  vorsk::Signal* positiveRegular = And(nx.regular, inv(front.signX, enable, "invSignXUdf"), enable, "positiveRegularX");
  if (front.subnormals) {
    // The logarithm of a subnormal x at a narrow exponent (ln 2^-23 at wE =
    // 2) passes the largest finite number: an infinity of its sign.
    vorsk::Signal* overflow = And(
        inv(msbU(expWideField, "expRWideSign"), enable, "expRWideNotNegative"),
        compareLTE(k.unsignedConstant(wideBits, (std::int64_t{1} << wE) - 1, "cstAllOnesExpWide"), expWideField, enable,
                   "expRWideAllOnes"),
        enable, "resultOverflow");
    infinityR = Or(exc.infinity, And(positiveRegular, overflow, enable, "regularOverflow"), enable, "excRInfOrOvf");
    const int top = n.magnitude->getType()->width() - 1;
    vorsk::Signal* distance = sub(k.unsignedConstant(wideBits, 1, "cstOneExpWide"), expWideField, enable, "udfDistance");
    vorsk::Signed distanceType(wideBits);
    vorsk::Signal* distanceField = range(distance, wideBits - 1, 0, &distanceType, "udfDistanceField");
    vorsk::Signal* amount = saturateShiftValue(distanceField, top + 2, enable, "udfShift");
    magnitude = rightShiftNoSticky(n.magnitude, amount, amount->getType()->width(), enable, "normValSubnormal");
    exponentR = mux(n.exponent, k.unsignedConstant(n.exponent->getType()->width(), 0, "cstZeroExpRExt"), underflow,
                    enable, "expRExtSubnormal");
  } else {
    zeroR = Or(exc.zero, And(positiveRegular, underflow, enable, "regularUnderflow"), enable, "excRZeroOrUdf");
  }
  vorsk::Signal* fracR = nullptr;
  vorsk::Signal* expR = nullptr;
  roundHalfUp(k, exponentR, magnitude, fracR, expR);

  // 13. The sign: x in [1/2, 1), or the sign of the sum; -infinity for a
  // zero x; never for NaN.
  vorsk::Signal* signTerm2 = And(inv(c, enable, "notC"), msbUFinalSum, enable, "signTerm2");
  vorsk::Signal* signRC1 = Or(c, signTerm2, enable, "signRC1");
  vorsk::Signal* base = nx.regular;
  vorsk::Signal* signRC11 = And(base, signRC1, enable, "signRC11");
  vorsk::Signal* signR = Or(zeroX, signRC11, enable, "signR");
  vorsk::Signal* signRFull = And(inv(excRNaN, enable, "invExcRNaN"), signR, enable, "signRFull");

  vorsk::Signal* code = exceptionCode(k, excRNaN, infinityR, zeroR);
  return assembleResult(k, fracR, expR, signRFull, code, front.fplib, name);
}

} // namespace nomora

// ---------------------------------------------------------------- the power cores

namespace nomora {

PowerOperand powerOperand(const KernelFront& front, const std::string& suffix) {
  const NormalisedOperand n = normalisedOperand(front.k, front.fracX, front.expX, front.excX, front.subnormals, suffix);
  PowerOperand op;
  op.zero = front.excX[0];
  op.regular = n.regular;
  op.infinity = front.excX[2];
  op.nan = front.excX[3];
  op.sign = front.signX;
  op.fraction = n.fraction;
  op.exponent = n.exponent;
  return op;
}

int powerFractionBits(int wE, int wF) { return wF + std::max(10, wE + 2); }

int powerLogTableWidth(int wE, int wF) { return powerFractionBits(wE, wF) - 10; }

std::string powerFormatCondition(unsigned wE, unsigned wF) {
  const std::string fraction = tableFractionCondition(wF);
  if (!fraction.empty()) return fraction;
  if (wE + wF > 64)
    return "z = y ln x needs " + std::to_string(powerFractionBits(static_cast<int>(wE), static_cast<int>(wF))) +
           " fraction bits, beyond the 63 of the logarithm's widest coefficient tables (wE + wF at most 64)";
  return std::string();
}

PowerLog powerLogarithm(const KernelContext& k, const std::string& core, vorsk::Signal* fx, vorsk::Signal* ex,
                        vorsk::Signal* regularX, TabGenParams outside, TabGenParams inside) {
  const int wE = k.wE, wF = k.wF, bits = powerFractionBits(wE, wF);
  const std::int64_t bias = (std::int64_t{1} << (wE - 1)) - 1;
  vorsk::Signal* enable = k.enable;
  vorsk::Signal* o = k.unsignedConstant(1, 1, "o");
  // e ln 2 with ln 2 at bits + 2 bits.
  mpfr_t ln2;
  mpfr_init2(ln2, bits + 2);
  mpfr_const_log2(ln2, MPFR_RNDN);
  vorsk::Signal* e = sub(ex, k.unsignedConstant(wE, bias, "cstBias"), enable, "e");
  vorsk::Signal* eLn2 = fxpCstMult(e, ln2, bits + 3 + e->getType()->width(), enable, "eLn2", false, -1);
  mpfr_clear(ln2);
  // |x| in [1/2, 1): (1 - f) P2(f) = -ln|x|; else e ln 2 + f P1(f).
  vorsk::Signal* caseLog = compareEQ(ex, k.unsignedConstant(wE, bias - 1, "cstBiasMO"), enable, "caseLog");
  vorsk::Fraction addrType(wF + 1, false);
  vorsk::Signal* addrFull = conc(caseLog, CastUnsigned(fx), "addrFull", &addrType);
  const std::unique_ptr<TableGeneratorOutput> tables(tableGenerator(
      tableAddress(addrFull, "addrFullAddr"), enable,
      TableGeneratorOptions({outside, inside}, false, {"log1pxox.cache", "log1pxo2oxm1.cache"}), "lnTables"));
  const int a = tables->addressBits;
  // A class wider than the fraction (a narrow wF at a wide wE) reads more
  // address bits than f has: f moves up with zero bits below it, so that
  // the polynomial reads at least one bit of its segment.
  const int pointBits = std::max(wF, a);
  requireTableFormat(core, static_cast<unsigned>(wE), static_cast<unsigned>(wF), a, pointBits + 1);
  vorsk::Signal* fxPoint = fx;
  if (pointBits > wF) {
    vorsk::Unsigned paddedType(pointBits);
    fxPoint = conc(CastUnsigned(fx), k.unsignedConstant(pointBits - wF, 0, "zLogPad"), "fxLogPadded", &paddedType);
  }
  vorsk::FixedPoint pointType(pointBits - a + 1, pointBits, false);
  vorsk::Signal* zPPolyEvalLog = range(fxPoint, pointBits - a, 0, &pointType, "zPPolyEvalLog");
  vorsk::Signal* lnPE = polynomialEvaluator(zPPolyEvalLog, tables->coefficients, enable, "lnPE");
  vorsk::FixedPoint peType(bits + 2, bits, true);
  vorsk::Signal* peORNatLog = rangeS(lnPE, &peType, false, "peORNatLog");
  vorsk::Signal* oMzLog = sub(o, fx, enable, "oMzLog");
  vorsk::Unsigned z2(2);
  vorsk::Signal* sEzLog = conc(constant(k.model, &z2, 0, "z2", k.base), CastUnsigned(fx), "sEzLog");
  vorsk::Signal* multTermOneLog =
      mux(reinterpret(sEzLog, oMzLog->getType(), "rSEzLog"), oMzLog, caseLog, enable, "multTermOneLog");
  vorsk::Signal* postPEMulLog = mult(multTermOneLog, peORNatLog, enable, "postPEMulLog");
  vorsk::Signal* wideZero = constant(k.model, eLn2->getType(), 0, "wideZeroLogAdd", k.base);
  vorsk::Signal* addTermOneLog = mux(eLn2, wideZero, caseLog, enable, "addTermOneLog");
  vorsk::Signal* finalSumLog = add(addTermOneLog, postPEMulLog, enable, "finalSumLog");
  // The magnitude rounded half up to `bits` fraction bits; the sign of
  // ln|x| (negative in [1/2, 1) and for a negative sum), none for a zero,
  // infinite or NaN x.
  // The biased exponent lies between bias - (fraction bits of the sum) and
  // bias + (the sum's width): in wE + 1 bits it wrapped around at narrow
  // exponents (ln(1 + 2^-23) at wE = 4, biased -16 and below, read as a
  // large number and z = y ln x as an infinity).
  const int sumWidth = finalSumLog->getType()->width();
  const int sumFraction = finalSumLog->fxp()->fraction();
  const std::int64_t expReach = std::max<std::int64_t>(bias + sumWidth + 1, sumFraction - bias + 1);
  const int expWidth = std::max(wE + 1, static_cast<int>(simulation::bitsForValue(expReach)) + 1);
  const NormalisedSum n = normaliseSum(k, finalSumLog, expWidth);
  PowerLog log;
  vorsk::Signal* signSignLog = And(inv(caseLog, enable, "notCaseLog"), n.negative, enable, "signSignLog");
  log.sign = And(regularX, Or(caseLog, signSignLog, enable, "signRLog0"), enable, "signRLog");
  vorsk::Signed expType(expWidth);
  vorsk::Signal* fraction = nullptr;
  roundHalfUp(k, n.exponent, n.magnitude, bits, &expType, fraction, log.exponent);
  vorsk::Fraction fractionType(bits, false);
  log.fraction = reinterpret(fraction, &fractionType, "fracRLog");
  return log;
}

PowerProduct powerProduct(const KernelContext& k, vorsk::Signal* significand, vorsk::Signal* logarithm) {
  const int bits = powerFractionBits(k.wE, k.wF);
  vorsk::Signal* oFracLog = add(k.unsignedConstant(1, 1, "o"), logarithm, k.enable, "oFracLog");
  vorsk::Signal* prod = mult(significand, oFracLog, k.enable, "prodYLogX");
  PowerProduct p;
  p.normBit = msbU(prod, "prodNormBit");
  vorsk::FixedPoint normType(bits, bits, false);
  p.fraction = multNormNoLeadOne(prod, bits, &normType, k.enable, "normProdYLogX");
  return p;
}

PowerExp powerExponential(const KernelContext& k, const std::string& core, vorsk::Signal* fraction,
                          vorsk::Signal* exponent, vorsk::Signal* sign, bool subnormals, TabGenParams params) {
  const Reduction r = reduceByConstant(k, exponent, sign, fraction, false, powerFractionBits(k.wE, k.wF));
  vorsk::Signal* pe = exponentialPolynomial(k, core, r.y, params, "eatxo2.cache");
  const ExpValue v = exponentialValue(k, r, pe, false);
  PowerExp p;
  p.fields = exponentialResultFields(k, v.e, v.fraction, subnormals);
  p.initialOverflow = r.overflow;
  if (!subnormals) {
    // Without subnormals, a value one ulp of the truncation below the
    // smallest normal number (an exact result such as x^1 there) is that
    // number, not a zero.
    vorsk::Signal* belowMinimum = And(compareEQ(v.e, k.unsignedConstant(1, 0, "zeroE"), k.enable, "expRIsZero"),
                                      AndR(v.fraction, k.enable, "fracRAllOnes"), k.enable, "belowMinimum");
    p.fields.underflow =
        And(p.fields.underflow, inv(belowMinimum, k.enable, "invBelowMinimum"), k.enable, "expUdfPastMinimum");
    p.fields.fraction = mux(CastUnsigned(p.fields.fraction), k.unsignedConstant(k.wF, 0, "cstAllZWF"), belowMinimum,
                            k.enable, "fracRMinimum");
    p.fields.exponent =
        mux(p.fields.exponent, k.unsignedConstant(k.wE, 1, "cstOneWE"), belowMinimum, k.enable, "expRMinimum");
  }
  return p;
}

void operandItself(const KernelContext& k, const KernelFront& front, vorsk::Signal* itself, ExpResultFields& fields,
                   vorsk::Signal*& zero, vorsk::Signal*& infinity, vorsk::Signal*& sign) {
  vorsk::Signal* notItself = inv(itself, k.enable, "invResultIsX");
  fields.fraction = mux(CastUnsigned(fields.fraction), CastUnsigned(front.fracX), itself, k.enable, "fracRPowOne");
  fields.exponent = mux(fields.exponent, front.expX, itself, k.enable, "expRPowOne");
  zero = And(zero, notItself, k.enable, "excRZeroNotX");
  infinity = And(infinity, notItself, k.enable, "excRInfNotX");
  sign = mux(sign, front.signX, itself, k.enable, "signRPowOne");
}

vorsk::Signal* powerResult(const KernelContext& k, const ExpResultFields& fields, vorsk::Signal* one,
                           vorsk::Signal* nan, vorsk::Signal* infinity, vorsk::Signal* zero, vorsk::Signal* sign,
                           bool fplib, const std::string& name) {
  const std::int64_t bias = (std::int64_t{1} << (k.wE - 1)) - 1;
  vorsk::Signal* fracRPostOne =
      mux(CastUnsigned(fields.fraction), k.unsignedConstant(k.wF, 0, "cstAllZWF"), one, k.enable, "fracRPostOne");
  vorsk::Signal* expRPostOne = mux(fields.exponent, k.unsignedConstant(k.wE, bias, "cstBias"), one, k.enable,
                                   "expRPostOne");
  vorsk::Signal* code = exceptionCode(k, nan, infinity, zero);
  return assembleResult(k, fracRPostOne, expRPostOne, sign, code, fplib, name);
}

} // namespace nomora
