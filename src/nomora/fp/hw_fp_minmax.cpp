// The minimum and maximum cores: the smaller or the larger of x and y, of their
// magnitudes when asked. Inputs x, y and the enable; one output.

#include "nomora/fp/hw_fp_minmax.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Chooses one of two floating-point operands twice over: Function computes it in MPFR, and
// decomposeKernel builds the same choice as signals. decompose describes the ports and options in
// a frame and passes itself along; the options carry m_magnitude and m_maximum to the kernel,
// which reads them back from there. Both paths settle NaN apart from the comparison, and both
// break ties by sign. No arithmetic touches the result in the datapath: it is the bit pattern of x
// or y, or a fixed NaN.
DMFloatMinMax::DMFloatMinMax(unsigned wE, unsigned wF, bool maximum, bool magnitude)
    : m_wE(wE), m_wF(wF), m_maximum(maximum), m_magnitude(magnitude) {}

DMFloatMinMax::DMFloatMinMax(const DMFloatMinMax& other) = default;
DMFloatMinMax& DMFloatMinMax::operator=(const DMFloatMinMax& other) = default;
DMFloatMinMax::~DMFloatMinMax() = default;

int DMFloatMinMax::getClassId() { return m_classId.getId(); }
int DMFloatMinMax::getTypeId() const { return getClassId(); }

// A NaN is ignored when the other operand is a number. Equal magnitudes of
// opposite signs give the positive operand to the maximum and the negative
// one to the minimum; so do zeros of opposite signs in the value forms.
void DMFloatMinMax::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  // Appended before the cases split, so that each early return below leaves a result in out.
  out.emplace_back(r);
  const bool nanX = mpfr_nan_p(x) != 0;
  const bool nanY = mpfr_nan_p(y) != 0;
  if (nanX && nanY) {
    mpfr_set_nan(r);
    return;
  }
  // Exactly one operand is NaN here, since the pair was handled above; the comparisons below can
  // count on numbers.
  if (nanX != nanY) {
    mpfr_set(r, nanX ? y : x, MPFR_RNDN);
    return;
  }
  if (m_magnitude) {
    mpfr_t absX, absY;
    // Operands of up to 200 bits are copied exactly, so the comparison sees their true order. A
    // longer one would be rounded first and could tie falsely.
    mpfr_init2(absX, 200);
    mpfr_init2(absY, 200);
    mpfr_abs(absX, x, MPFR_RNDN);
    mpfr_abs(absY, y, MPFR_RNDN);
    const int order = mpfr_cmp(absX, absY);
    mpfr_clear(absX);
    mpfr_clear(absY);
    // The sign decides a tie: for x = -3 and y = 3 the maximum is 3 and the minimum -3. MPFR
    // orders -0 below +0 here too, so this form needs no zero case of its own.
    if (order == 0) {
      if (m_maximum)
        mpfr_max(r, x, y, MPFR_RNDN);
      else
        mpfr_min(r, x, y, MPFR_RNDN);
    } else if (order < 0) {
      mpfr_set(r, m_maximum ? y : x, MPFR_RNDN);
    } else {
      mpfr_set(r, m_maximum ? x : y, MPFR_RNDN);
    }
    return;
  }
  // The subtraction below cannot tell -0 from +0: for x = -0 and y = +0 it would hand x to the
  // maximum. Hence the maximum is -0 just when both are negative, and the minimum +0 just when
  // both are positive.
  if (mpfr_zero_p(x) && mpfr_zero_p(y)) {
    const bool bothNegative = mpfr_signbit(x) && mpfr_signbit(y);
    const bool bothPositive = !mpfr_signbit(x) && !mpfr_signbit(y);
    mpfr_set_zero(r, m_maximum ? (bothNegative ? -1 : 1) : (bothPositive ? 1 : -1));
    return;
  }
  // Only the sign of the difference is used (the difference of two equal
  // infinities is NaN, which chooses as a positive one).
  mpfr_t d;
  // The result's precision is enough, because rounding a non-zero difference does not flip its
  // sign. For x = 2 and y = 5, d is -3 and the maximum takes y.
  mpfr_init2(d, static_cast<mpfr_prec_t>(precisions[0]));
  mpfr_sub(d, x, y, roundings[0]);
  const bool negative = !mpfr_nan_p(d) && mpfr_sgn(d) < 0;
  mpfr_clear(d);
  if (negative)
    mpfr_set(r, m_maximum ? y : x, MPFR_RNDN);
  else
    mpfr_set(r, m_maximum ? x : y, MPFR_RNDN);
}

bool DMFloatMinMax::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatMinMax";
  frame.operands = {{"x"}, {"y"}};
  // Matches the kernel, which asserts that neither operand is in the FPLib format.
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatMinMax: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  // Both flags must be passed on as options, since the kernel overwrites its members from them:
  // without FUNC_GEN_OPT_GREATER a maximum would be built as a minimum.
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_MAGNITUDE, nomora::FPCoreFrame::Option::IF_FLAG, m_magnitude),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_GREATER, nomora::FPCoreFrame::Option::IF_FLAG, m_maximum)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "%sR_uid%d";
  output.namePrefix = m_maximum ? "max" : "min";
  output.resultNetCheck = {"rPostNaNN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.unsignedInput = true;
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The kernel follows its options: FUNC_GEN_OPT_MAGNITUDE and
// FUNC_GEN_OPT_GREATER replace the core's flags.
void DMFloatMinMax::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  ZARN_ASSERT(is.size()==2, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::FloatingPoint* fpX = x->fp();
  vorsk::FloatingPoint* fpY = y->fp();
  // One format for both operands lets the widths taken from x serve y as well, and makes their bit
  // patterns comparable.
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY), nullptr);
  const bool fplX = x->isFPL();
  const bool fplY = y->isFPL();
  ZARN_ASSERT(!( fplX || fplY ), nullptr);
  // A direct caller has to set these options even on DMFloatMagMin or DMFloatMagMax; with neither
  // set, the kernel builds the value minimum.
  m_magnitude = options.isOptionValid(vorsk::FUNC_GEN_OPT_MAGNITUDE);
  m_maximum = options.isOptionValid(vorsk::FUNC_GEN_OPT_GREATER);
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();
  vorsk::FloatingPoint fpType(m_wE, m_wF);

  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, true, false, "excY");
  vorsk::Signal* nanX = excX[3];
  vorsk::Signal* nanY = excY[3];
  vorsk::Signal* nanOut = And(nanX, nanY, enable, "nanOut");
  vorsk::Signal* oneIsNaN = Xor(nanX, nanY, enable, "oneIsNaN");

  // Each operand masked by "not NaN": the one-bit signed mask spreads over
  // all bits, so with exactly one NaN the OR is the other operand.
  vorsk::Unsigned patternType(wE + wF + 1);
  vorsk::Signed maskType(1);
  auto notNaN = [&](vorsk::Signal* s, vorsk::Signal* nan, const std::string& n, const std::string& maskName,
                    const std::string& resultName) {
    vorsk::Signal* pattern = reinterpret(s, &patternType, n + "R");
    vorsk::Signal* invNaN = inv(nan, enable, "invExc" + std::string(n == "x" ? "X" : "Y") + "N");
    vorsk::Signal* mask = reinterpret(invNaN, &maskType, maskName);
    return And(mask, pattern, enable, resultName);
  };
  vorsk::Signal* yNotNaN = notNaN(y, nanY, "y", "eN", "yNotNaN");
  vorsk::Signal* xNotNaN = notNaN(x, nanX, "x", "eNX", "xNotNaN");
  // Meaningful with exactly one NaN. With two numbers it mixes both patterns, and the last mux
  // does not select it then.
  vorsk::Signal* oneNaNOutput = Or(xNotNaN, yNotNaN, enable, "oneNaNOutput");

  // With the exponent above the fraction, unsigned integer order is the order of magnitudes,
  // infinity included. In single precision 1.0 gives 0x3F800000 and 2.0 gives 0x40000000.
  auto magnitude = [&](vorsk::Signal* s, const std::string& n) {
    vorsk::Signal* ef = conc(exponent(s, "exp" + n), fraction(s, "frac" + n), "expFrac" + n);
    vorsk::Unsigned type(wE + wF);
    return reinterpret(ef, &type, "expFrac" + n + "R");
  };
  vorsk::Signal* expFracXR = magnitude(x, "X");
  vorsk::Signal* expFracYR = magnitude(y, "Y");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* signY = sign(y, "signY");

  vorsk::Signal* selX = nullptr;
  if (m_magnitude) {
    // On equal magnitudes x is taken if its sign suits the form, positive for the maximum and
    // negative for the minimum; otherwise y is, which either has the suitable sign or equals x.
    vorsk::Signal* efxEQefy = compareEQ(expFracXR, expFracYR, enable, "efxEQefy");
    if (m_maximum) {
      vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");
      vorsk::Signal* invSX = inv(signX, enable, "invSX");
      vorsk::Signal* xPosXGtY = And(efxEQefy, invSX, enable, "xPosXGtY");
      selX = Or(efxGTefy, xPosXGtY, enable, "selX");
    } else {
      vorsk::Signal* efyGTefx = compareGT(expFracYR, expFracXR, enable, "efyGTefx");
      vorsk::Signal* xPosXGtY = And(efxEQefy, signX, enable, "xPosXGtY");
      selX = Or(efyGTefx, xPosXGtY, enable, "selX");
    }
  } else {
    vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");
    vorsk::Signal* invSX = inv(signX, enable, "invSX");
    vorsk::Signal* invSY = inv(signY, enable, "invSY");
    vorsk::Signal* invEfxGTefy = inv(efxGTefy, enable, "invEfxGTefy");
    // "Not greater" includes equality, where either operand will do. For x = -1 and y = -2 this
    // term is 1: the maximum takes x, the minimum y.
    vorsk::Signal* xNegyNegYGTX = And(signX, signY, invEfxGTefy, enable, "xNegyNegYGTX");
    vorsk::Signal* xPosyPosXGtY = And(invSX, invSY, efxGTefy, enable, "xPosyPosXGtY");
    vorsk::Signal* xPosYNeg = And(invSX, signY, enable, "xPosYNeg");
    // Says that x is the larger value. A negative x with a positive y sets no term and leaves 0,
    // which also orders zeros of opposite signs.
    selX = Or(xPosYNeg, xPosyPosXGtY, xNegyNegYGTX, enable, "selX");
  }
  // selX = 1 selects x for the magnitude forms and the maximum; the value
  // minimum takes the other operand.
  vorsk::Signal* r = (m_magnitude || m_maximum) ? mux(y, x, selX, enable, "r") : mux(x, y, selX, enable, "r");

  vorsk::Unsigned expType(wE);
  vorsk::Unsigned fracType(wF);
  // Sign 0, exponent all ones, fraction 1: 0x7F800001 for wE = 8 and wF = 23. Payloads and signs
  // of input NaNs are dropped.
  auto canonicalNaN = [&](const std::string& n) {
    vorsk::Signal* expAllO = constant(model, &expType, (std::int64_t{1} << wE) - 1, "expAllO", base);
    vorsk::Signal* fracNaN = constant(model, &fracType, 1, "fracNaN", base);
    return conc(zero(model, "zeroSign", base), expAllO, fracNaN, n, &fpType);
  };
  vorsk::Signal* rPostNaNP_r1 = canonicalNaN("rPostNaNP_r1");
  vorsk::Signal* oneOutput = reinterpret(oneNaNOutput, &fpType, "oneOutput");
  vorsk::Signal* rPostNaNP_r3 = canonicalNaN("rPostNaNP_r3");
  // oneIsNaN is the high bit: 0 selects the compared result, 1 the NaN for two NaNs, 2 the operand
  // that is a number. Code 3 cannot occur, as the AND and the XOR of the same bits exclude each
  // other; its input just fills the mux.
  vorsk::Signal* concOneIsNaNNaNOut = conc(oneIsNaN, nanOut, "concOneIsNaNNaNOut");
  os.push_back(mux(r, rPostNaNP_r1, oneOutput, rPostNaNP_r3, concOneIsNaNNaNOut, enable, "rPostNaN"));
}

// The flags are maximum, then magnitude; swapping them would give the value maximum.
DMFloatMagMin::DMFloatMagMin(unsigned wE, unsigned wF) : DMFloatMinMax(wE, wF, false, true) {}
DMFloatMagMin::DMFloatMagMin(const DMFloatMagMin& other) = default;
DMFloatMagMin& DMFloatMagMin::operator=(const DMFloatMagMin& other) = default;
DMFloatMagMin::~DMFloatMagMin() = default;

DMFloatMagMax::DMFloatMagMax(unsigned wE, unsigned wF) : DMFloatMinMax(wE, wF, true, true) {}
DMFloatMagMax::DMFloatMagMax(const DMFloatMagMax& other) = default;
DMFloatMagMax& DMFloatMagMax::operator=(const DMFloatMagMax& other) = default;
DMFloatMagMax::~DMFloatMagMax() = default;
