// The complex multiplication core: (a + ib)(c + id). Inputs a, b, c, d and the
// enable; the real and the imaginary part.

#include "nomora/fp/hw_fp_complex_multiply.h"

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_mod.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// The product u v rounded into (wE, wF) as the architecture's multiplier
// rounds it, then flushed below the smallest normal number
// (roundToFormat): the soft multipliers round onto the format's grid with
// subnormals, so a product within half a subnormal spacing below the
// smallest normal number becomes that number; the hard scalar products
// round to wF + 1 bits first.
mpfr_ptr roundedProduct(mpfr_srcptr u, mpfr_srcptr v, int wE, int wF, bool hard) {
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_ptr p = NumValue::allocateMPFR(mpfr_get_prec(u) + mpfr_get_prec(v));
  mpfr_mul(p, u, v, MPFR_RNDN);  // exact
  if (!hard && mpfr_regular_p(p)) {
    // The subnormal spacing 2^(3 - 2^(wE-1) - 1 - wF): below the smallest
    // normal number the product rounds to a multiple of it.
    const mpfr_exp_t smallestNormalExp = 3 - (mpfr_exp_t{1} << (wE - 1));  // MPFR exponent of 2^(2 - e)
    if (mpfr_get_exp(p) < smallestNormalExp) {
      const long quantum = static_cast<long>(smallestNormalExp) - 1 - wF;
      mpfr_mul_2si(p, p, -quantum, MPFR_RNDN);
      mpfr_rint(p, p, MPFR_RNDN);
      mpfr_mul_2si(p, p, quantum, MPFR_RNDN);
    }
  }
  return nomora::roundToFormat(p, wE, wF);
}

} // namespace

DMFloatComplexMultiply::DMFloatComplexMultiply(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatComplexMultiply::DMFloatComplexMultiply(const DMFloatComplexMultiply& other) = default;
DMFloatComplexMultiply& DMFloatComplexMultiply::operator=(const DMFloatComplexMultiply& other) = default;
DMFloatComplexMultiply::~DMFloatComplexMultiply() = default;

int DMFloatComplexMultiply::getClassId() { return m_classId.getId(); }
int DMFloatComplexMultiply::getTypeId() const { return getClassId(); }

int DMFloatComplexMultiply::countInputs() const { return 5; }
int DMFloatComplexMultiply::countOutputs() const { return 2; }

// Each product rounded and flushed, then the difference ac - bd and the sum
// ad + bc at wF + 1 bits with the first rounding mode (in the caller's
// exponent range, not flushed). Both results have precision wF + 1.
void DMFloatComplexMultiply::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned>,
                                      std::vector<mpfr_rnd_t> roundings, bool) {
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  mpfr_srcptr a = in[0].fp;
  mpfr_srcptr b = in[1].fp;
  mpfr_srcptr c = in[2].fp;
  mpfr_srcptr d = in[3].fp;
  mpfr_ptr ac = roundedProduct(a, c, wE, wF, m_hardProducts);
  mpfr_ptr bd = roundedProduct(b, d, wE, wF, m_hardProducts);
  mpfr_sub(ac, ac, bd, roundings[0]);
  NumValue::releaseMPFR(bd);
  mpfr_ptr ad = roundedProduct(a, d, wE, wF, m_hardProducts);
  mpfr_ptr bc = roundedProduct(b, c, wE, wF, m_hardProducts);
  mpfr_add(ad, ad, bc, roundings[0]);
  NumValue::releaseMPFR(bc);
  out.emplace_back(ac);
  out.emplace_back(ad);
}

// Four IEEE operand ports of one format; two IEEE results.
bool DMFloatComplexMultiply::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatComplexMultiply";
  frame.operands = {{"a"}, {"b"}, {"c"}, {"d"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatComplexMultiply: input format unsupported"};
  frame.operandWidthCheck = {"portB.getWE() == m_wE && portB.getWF() == m_wF && portC.getWE() == m_wE && "
                             "portC.getWF() == m_wF && portD.getWE() == m_wE && portD.getWF() == m_wF",
                             ""};
  nomora::FPCoreFrame::Output real;
  real.namePattern = "rReal_uid%d";
  real.resultNetCheck = {"sRNReal!=NULL", ""};
  real.select = nomora::FrameLayout::ieee();
  real.format = nomora::FrameLayout::ieee();
  nomora::FPCoreFrame::Output imaginary = real;
  imaginary.namePattern = "rImag_uid%d";
  imaginary.resultNetCheck = {"sRNImag!=NULL", ""};
  frame.outputs = {real, imaginary};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatComplexMultiply::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                             vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  // 1 and 2. Four IEEE operands of a's format.
  ZARN_ASSERT(is.size()==4, nullptr);
  Signal* a = is[0];
  Signal* b = is[1];
  Signal* c = is[2];
  Signal* d = is[3];
  ZARN_ASSERT(a->fp()!=NULL && b->fp()!=NULL && c->fp()!=NULL && d->fp()!=NULL, nullptr);
  m_wE = a->fp()->exp();
  m_wF = a->fp()->frac();
  ZARN_ASSERT(m_wE==b->fp()->exp() && m_wF==b->fp()->frac() && m_wE==c->fp()->exp() && m_wF==c->fp()->frac() && m_wE==d->fp()->exp() && m_wF==d->fp()->frac(), nullptr);
  const bool fplA = a->isFPL(), fplB = b->isFPL(), fplC = c->isFPL(), fplD = d->isFPL();
  ZARN_ASSERT(!(fplA || fplB || fplC || fplD), nullptr);
  GenericModel* model = a->getModel();

  // 3. The architecture.
  m_hardProducts = m_wE == 8 && m_wF == 23 && deviceSupportsSPMultAdd(model) && hardFPEnabledOnModel(model);
  if (m_hardProducts) {
    // 4. a c + (-b) d and a d + b c on two scalar products.
    Signal* signB = sign(b, "signB");
    FloatingPoint type(m_wE, m_wF);
    Signal* mB = conc(inv(signB, enable, "invSignB"), exponent(b, "expB"), fraction(b, "fracB"), "mB", &type);
    os.push_back(hardDotProduct({a, mB}, {c, d}, enable, "rReal"));
    os.push_back(hardDotProduct({a, b}, {d, c}, enable, "rImag"));
    return;
  }
  // 5. Four multipliers with subnormals, a subtracter and an adder without.
  Signal* ac = fpMul(a, c, enable, "ac", true, true);
  Signal* bd = fpMul(b, d, enable, "bd", true, true);
  Signal* ad = fpMul(a, d, enable, "ad", true, true);
  Signal* bc = fpMul(b, c, enable, "bc", true, true);
  os.push_back(fpSub(ac, bd, enable, "rReal", true, false));
  os.push_back(fpAdd(ad, bc, enable, "rImag", true, false));
}
