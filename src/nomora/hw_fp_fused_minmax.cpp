// The fused minimum/maximum core. Inputs x, y, the select (0 minimum, 1
// maximum) and the enable; one output.

#include "nomora/hw_fp_fused_minmax.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Picks the smaller or larger of two operands, by value or by magnitude. Function decides it on
// MPFR numbers, decomposeKernel builds comparators and multiplexers for the same choice, and
// decompose declares the ports and passes this object to the frame. m_magnitude selects the
// ordering: decompose publishes it as an option, and the kernel sets it again from the options it
// receives. DMFloatMagMinMaxFused is the variant constructed with that flag on.
DMFloatFusedMinMax::DMFloatFusedMinMax(unsigned wE, unsigned wF, bool magnitude)
    : m_wE(wE), m_wF(wF), m_magnitude(magnitude) {}

DMFloatFusedMinMax::DMFloatFusedMinMax(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax& DMFloatFusedMinMax::operator=(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax::~DMFloatFusedMinMax() = default;

int DMFloatFusedMinMax::getClassId() { return m_classId.getId(); }
int DMFloatFusedMinMax::getTypeId() const { return getClassId(); }

// The select's integer part chooses: 0 the minimum, any other value the
// maximum. A NaN is passed over when the other operand is a number.
void DMFloatFusedMinMax::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                  std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  // Truncation goes toward zero, so 0.7 and -0.5 both select the minimum, while 1 and -1 select
  // the maximum.
  const bool maximum = std::trunc(mpfr_get_d(in[2].fp, MPFR_RNDN)) != 0;
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  // r is appended before it is set, so each early return below has to store a value in it first.
  out.emplace_back(r);
  const bool nanX = mpfr_nan_p(x) != 0;
  const bool nanY = mpfr_nan_p(y) != 0;
  if (nanX && nanY) {
    mpfr_set_nan(r);
    return;
  }
  // Exactly one operand is NaN here, since the case of two has already returned.
  if (nanX || nanY) {
    mpfr_set(r, nanX ? y : x, MPFR_RNDN);
    return;
  }
  if (m_magnitude) {
    mpfr_t absX, absY;
    // At 200 bits the absolute values of operands up to that precision are exact, so a tie below
    // is a real one.
    mpfr_init2(absX, 200);
    mpfr_init2(absY, 200);
    mpfr_abs(absX, x, MPFR_RNDN);
    mpfr_abs(absY, y, MPFR_RNDN);
    const int order = mpfr_cmp(absX, absY);
    mpfr_clear(absX);
    mpfr_clear(absY);
    // Equal magnitudes are settled by sign: for -3 and 3 the maximum is 3 and the minimum -3. MPFR
    // also puts +0 above -0 here.
    if (order == 0) {
      if (maximum)
        mpfr_max(r, x, y, MPFR_RNDN);
      else
        mpfr_min(r, x, y, MPFR_RNDN);
    } else if (order < 0) {
      mpfr_set(r, maximum ? y : x, MPFR_RNDN);
    } else {
      mpfr_set(r, maximum ? x : y, MPFR_RNDN);
    }
    return;
  }
  // Zeros need their own branch because their difference carries no order: the code below would
  // return x as the maximum even for x = -0 and y = +0. The maximum is -0 when both are -0, the
  // minimum when either is.
  if (mpfr_zero_p(x) && mpfr_zero_p(y)) {
    const bool negative = maximum ? (mpfr_signbit(x) && mpfr_signbit(y)) : (mpfr_signbit(x) || mpfr_signbit(y));
    mpfr_set_zero(r, negative ? -1 : 1);
    return;
  }
  // Only the sign and zero-ness of the difference decide; two infinities of
  // one sign give NaN, MPFR's range-error case, and choose as a zero does.
  mpfr_t d;
  mpfr_init2(d, static_cast<mpfr_prec_t>(precisions[0]));
  // Rounding cannot turn the sign of the difference, so d needs no extra precision. For x = 2 and
  // y = 5, d = -3 makes xBelow true, and the maximum is y = 5.
  mpfr_sub(d, x, y, roundings[0]);
  const bool unordered = mpfr_nan_p(d) != 0;
  const bool xBelow = !unordered && mpfr_sgn(d) < 0;
  mpfr_clear(d);
  if (unordered) mpfr_set_erangeflag();
  if (xBelow)
    mpfr_set(r, maximum ? y : x, MPFR_RNDN);
  else
    mpfr_set(r, maximum ? x : y, MPFR_RNDN);
}

bool DMFloatFusedMinMax::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatFusedMinMax";
  // The select is a one-bit unsigned port, so the hardware sees just 0 or 1, unlike the model's
  // wider range.
  frame.operands = {{"x"}, {"y"}, {"selSig", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 1}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatFusedMinMax: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  frame.options = {
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_MAGNITUDE, nomora::FPCoreFrame::Option::IF_FLAG, m_magnitude)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "minmaxR_uid%d";
  output.resultNetCheck = {"rPostNaNN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// Values order by sign and then by the magnitude (exponent above fraction,
// as an unsigned integer), reversed for two negative numbers; +0 lies above
// -0. By magnitude, a tie goes to the positive operand for the maximum and
// to the negative one for the minimum. Only the NaN flags are taken, so
// subnormals order exactly.
void DMFloatFusedMinMax::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                         vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  ZARN_ASSERT(is.size()==3, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::Signal* c = is[2];
  // Both operands must share one format, because a single set of types below serves x and y.
  ZARN_ASSERT(x->fp()!=NULL && y->fp()!=NULL && x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(),
              nullptr);
  const bool portXIsFPL = x->isFPL();
  const bool portYIsFPL = y->isFPL();
  ZARN_ASSERT(!(portXIsFPL || portYIsFPL), nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_magnitude = options.isOptionValid(vorsk::FUNC_GEN_OPT_MAGNITUDE);
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, true, false, "excY");
  // Entry 3 of each exception list is the NaN flag.
  vorsk::Signal* nanX = excX[3];
  vorsk::Signal* nanY = excY[3];
  vorsk::Signal* nanOut = And(nanX, nanY, enable, "nanOut");
  vorsk::Signal* oneIsNaN = Xor(nanX, nanY, enable, "oneIsNaN");

  // Each operand ANDed with its inverted NaN flag (a one-bit signed mask
  // stands for every bit): with exactly one NaN the OR is the other operand.
  vorsk::Unsigned patternType(wE + wF + 1);
  vorsk::Signed maskType(1);
  auto notNaN = [&](vorsk::Signal* s, vorsk::Signal* nan, const std::string& n) {
    vorsk::Signal* invNaN = inv(nan, enable, "invExc" + n + "N");
    vorsk::Signal* maskSig = reinterpret(invNaN, &maskType, n == "Y" ? "eN" : "eN" + n);
    return And(maskSig, reinterpret(s, &patternType, (n == "Y" ? "y" : "x") + std::string("R")), enable,
               (n == "Y" ? "y" : "x") + std::string("NotNaN"));
  };
  vorsk::Signal* yNotNaN = notNaN(y, nanY, "Y");
  vorsk::Signal* xNotNaN = notNaN(x, nanX, "X");
  // With no NaN this is a meaningless mix of both patterns, and with two it is zero; the last
  // multiplexer selects neither.
  vorsk::Signal* oneNaNOutputF = Or(xNotNaN, yNotNaN, enable, "oneNaNOutputF");
  vorsk::FloatingPoint fpType(m_wE, m_wF);
  vorsk::Signal* oneOutput = reinterpret(oneNaNOutputF, &fpType, "oneOutput");

  vorsk::Unsigned magnitudeType(wE + wF);
  // With widths 8 and 23, 1.0 becomes 127 * 2^23 = 1065353216 and 1.5 becomes 1069547520, so an
  // integer comparison gives the right order.
  auto magnitude = [&](vorsk::Signal* s, const std::string& n) {
    vorsk::Signal* ef = conc(exponent(s, "exp" + n), fraction(s, "frac" + n), "expFrac" + n);
    return reinterpret(ef, &magnitudeType, "expFrac" + n + "R");
  };
  vorsk::Signal* expFracXR = magnitude(x, "X");
  vorsk::Signal* expFracYR = magnitude(y, "Y");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* signY = sign(y, "signY");
  vorsk::Signal* invSX = inv(signX, enable, "invSX");

  vorsk::Signal* r = nullptr;
  if (!m_magnitude) {
    vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");
    vorsk::Signal* invEfxGTefy = inv(efxGTefy, enable, "invEfxGTefy");
    vorsk::Signal* invSY = inv(signY, enable, "invSY");
    vorsk::Signal* xPosYNeg = And(invSX, signY, enable, "xPosYNeg");
    vorsk::Signal* xPosyPosXGtY = And(invSX, invSY, efxGTefy, enable, "xPosyPosXGtY");
    // For x = -1 and y = -2 the larger magnitude is y, so x is the maximum. Equal negative
    // operands also set this term, harmlessly, as both patterns are the same.
    vorsk::Signal* xNegyNegYGTX = And(signX, signY, invEfxGTefy, enable, "xNegyNegYGTX");
    // x is the maximum.
    vorsk::Signal* selX = Or(xPosYNeg, xPosyPosXGtY, xNegyNegYGTX, enable, "selX");
    // The first multiplexer input belongs to select 0. d0Mux serves the case where y is the
    // maximum: c = 0 gives x, the minimum, and c = 1 gives y. d1Mux is the mirror image.
    vorsk::Signal* d0Mux = mux(x, y, c, enable, "d0Mux");
    vorsk::Signal* d1Mux = mux(y, x, c, enable, "d1Mux");
    r = mux(d0Mux, d1Mux, selX, enable, "r");
  } else {
    vorsk::Signal* efxEQefy = compareEQ(expFracXR, expFracYR, enable, "efxEQefy");
    vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");
    vorsk::Signal* efyGTefx = compareGT(expFracYR, expFracXR, enable, "efyGTefx");
    // x = -3 and y = 2 choose x for the maximum, as 3 > 2. On a tie, x must be positive to win the
    // maximum and negative to win the minimum; otherwise y is taken, which is then the other sign
    // or the same value.
    vorsk::Signal* selXMax = Or(efxGTefy, And(efxEQefy, invSX, enable, "xPosXGtY"), enable, "selXMax");
    vorsk::Signal* selXMin = Or(efyGTefx, And(efxEQefy, signX, enable, "xPosXGtY"), enable, "selXMin");
    vorsk::Signal* selX = mux(selXMin, selXMax, c, enable, "selX");
    r = mux(y, x, selX, enable, "r");
  }

  vorsk::Unsigned expType(wE);
  vorsk::Unsigned fracType(wF);
  // The fraction is 1 because an all-ones exponent with a zero fraction would mean infinity. For
  // wE = 8 the exponent field is 255; the inputs' own NaN payloads are not carried over.
  auto canonicalNaN = [&](const std::string& n) {
    vorsk::Signal* expAllO = constant(model, &expType, (std::int64_t{1} << wE) - 1, "expAllO", base);
    vorsk::Signal* fracNaN = constant(model, &fracType, 1, "fracNaN", base);
    return conc(zero(model, "zeroSign", base), expAllO, fracNaN, n, &fpType);
  };
  vorsk::Signal* r1 = canonicalNaN("r1");
  vorsk::Signal* r3 = canonicalNaN("r3");
  // oneIsNaN is the upper bit: 0 selects the ordinary result, 1 the NaN for two NaN operands, 2
  // the operand that is a number. The XOR and AND of the same flags cannot both be 1, so r3 just
  // fills the fourth input.
  vorsk::Signal* oneIsNanNanOut = conc(oneIsNaN, nanOut, "oneIsNanNanOut");
  os.push_back(mux(r, r1, oneOutput, r3, oneIsNanNanOut, enable, "rPostNaN"));
}

// Fixes the base's magnitude argument to true. In that ordering -5 beats 3 as the maximum, and the
// result keeps its sign.
DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(unsigned wE, unsigned wF) : DMFloatFusedMinMax(wE, wF, true) {}
DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused& DMFloatMagMinMaxFused::operator=(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused::~DMFloatMagMinMaxFused() = default;
