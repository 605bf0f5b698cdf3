// The cot(pi x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_cotpix.h"

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCotPiX::DMFloatCotPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCotPiX::DMFloatCotPiX(const DMFloatCotPiX& other) = default;
DMFloatCotPiX& DMFloatCotPiX::operator=(const DMFloatCotPiX& other) = default;
DMFloatCotPiX::~DMFloatCotPiX() = default;

int DMFloatCotPiX::getClassId() { return m_classId.getId(); }
int DMFloatCotPiX::getTypeId() const { return getClassId(); }

// cot(pi x): +-inf at the integers by the parity of the integer part and
// the sign of x, a zero of the sign of sin(pi x) at the half-integers, else
// rounded once; NaN for NaN and the infinities.
void DMFloatCotPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  mpfr_srcptr x = in[0].fp;
  if (mpfr_inf_p(x)) {
    mpfr_set_nan(r);
    return;
  }
  const nomora::PiXParts parts = nomora::piXParts(x, precisions[0]);
  const bool negative = mpfr_signbit(x) != 0;
  // The integers are told from x itself: the fraction as a double is zero
  // for an x too small for a double, whose cotangent is finite.
  if (!mpfr_nan_p(x) && mpfr_integer_p(x)) {
    // An odd integer: -inf for positive x; an even one or a zero: +inf for
    // positive x.
    mpfr_set_inf(r, parts.even == negative ? -1 : 1);
    return;
  }
  if (!mpfr_nan_p(x)) {
    // A half-integer: exactly zero, its sign that of sin(pi x), as the
    // datapath's quotient of the cosine's +0 by the sine gives it.
    mpfr_t twice;
    mpfr_init2(twice, mpfr_get_prec(x) + 1);
    mpfr_mul_2ui(twice, x, 1, MPFR_RNDN);
    const bool halfInteger = mpfr_integer_p(twice) != 0;
    mpfr_clear(twice);
    if (halfInteger) {
      mpfr_set_zero(r, parts.even == negative ? -1 : 1);
      return;
    }
  }
  nomora::functionOfPiX(r, x, nomora::PiXFunction::COTANGENT, roundings[0]);
}

// IEEE ports only.
bool DMFloatCotPiX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCotPiX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCotPiX: input format unsupported"};
  frame.unservable = nomora::piXCondition;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "r_uid%d";
  output.resultNetCheck = {"cotpixN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The quotient of a cosine of pi x unit by a sine of pi x unit.
void DMFloatCotPiX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  // At the exponent width the sine and cosine need (narrow formats
  // compute wider and narrow the quotient).
  nomora::requirePiXTables("DMFloatCotPiX", m_wE, m_wF);
  os.push_back(nomora::atExponentWidth(
      x, nomora::piXExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF)), false, false, false,
      [&](vorsk::Signal* xAt, bool) {
        return fpDiv(fpCosPiX(xAt, enable, "cpix"), fpSinPiX(xAt, enable, "spix"), enable, "tpix", false, false);
      },
      enable, "cotPiX"));
}
