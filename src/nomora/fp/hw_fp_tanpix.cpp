// The tan(pi x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_tanpix.h"

#include <string>

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatTanPiX::DMFloatTanPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatTanPiX::DMFloatTanPiX(const DMFloatTanPiX& other) = default;
DMFloatTanPiX& DMFloatTanPiX::operator=(const DMFloatTanPiX& other) = default;
DMFloatTanPiX::~DMFloatTanPiX() = default;

int DMFloatTanPiX::getClassId() { return m_classId.getId(); }
int DMFloatTanPiX::getTypeId() const { return getClassId(); }

// tan(pi x): +-inf at the half-integers by the parity of the integer
// part, +0 at the integers, else rounded once.
void DMFloatTanPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  mpfr_srcptr x = in[0].fp;
  if (mpfr_nan_p(x)) {
    mpfr_set_nan(r);
    return;
  }
  const nomora::PiXParts parts = nomora::piXParts(x, precisions[0]);
  if ((parts.even && parts.fraction == 0.5) || (!parts.even && parts.fraction == -0.5)) {
    mpfr_set_inf(r, 1);
  } else if ((parts.even && parts.fraction == -0.5) || (!parts.even && parts.fraction == 0.5)) {
    mpfr_set_inf(r, -1);
  } else if (mpfr_integer_p(x)) {
    mpfr_set_zero(r, 1);
  } else {
    nomora::functionOfPiX(r, x, nomora::PiXFunction::TANGENT, roundings[0]);
  }
}

// IEEE or FPLib ports pass the wrapper; the kernel refuses FPLib operands.
bool DMFloatTanPiX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatTanPiX";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatTanPiX: input format unsupported"};
  frame.unservable = nomora::piXCondition;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "tanR_uid%d";
  output.resultNetCheck = {"mtanN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The quotient of a sine of pi x unit and a cosine of pi x unit, pi x
// directly for |x| < 2^(-s-1), a zero of x's sign for zeros and for the
// subnormal numbers, which count as zeros (no result is subnormal).
namespace {

vorsk::Signal* tanPiXDatapath(vorsk::Signal* x, vorsk::Signal* enable) {
  using namespace vorsk;
  FloatingPoint* fpX = x->fp();
  const int wE = static_cast<int>(fpX->exp()), wF = static_cast<int>(fpX->frac());
  const long bias = (1L << (wE - 1)) - 1;
  const int s = (wF + 2) / 2;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();

  const std::vector<Signal*> exc = getExceptions(x, enable, true, false);
  Unsigned expType(wE);
  Unsigned bitType(1);
  Signal* cstBiasMwSMo = constant(model, &expType, bias - s - 1, "cstBiasMwSMo", base);
  Signal* o = constant(model, &bitType, 1, "o", base);
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  Signal* signX = sign(x, "signX");
  Signal* oFracX = add(o, fracX, enable, "oFracX");
  Signal* tanXIsX = compareLT(expX, cstBiasMwSMo, enable, "tanXIsX");

  // pi x = 1.fracX pi 2^e, rounded to nearest (ties away) with its exponent.
  Signal* xpi = mult(oFracX, constantPi(model, wF + 1, "piwFP1", base), enable, "xpi");
  Signal* fsel = of(xpi, 2 * wF + 1, "fsel");
  Unsigned normType(wF + 1);
  Signal* high = range(xpi, 2 * wF, wF, &normType, "fracRSmallPiXH");
  Signal* low = range(xpi, 2 * wF - 1, wF - 1, &normType, "fracRSmallPiXL");
  Signal* norm = mux(low, high, fsel, enable, "fracRSmallPiXNorm");
  Signal* expR = add(expX, of(xpi, 2 * wF + 1, "fsel2"), enable, "expRSmallpix");
  Signal* expFrac = conc(expR, norm, "expFracRSmallpixConc");
  // 2^(wF + 1) + 1 as a bit pattern: the exponent's increment above the
  // fraction and the rounding half below it (wF reaches 112).
  Unsigned roundType(wF + 2);
  Signal* roundCst =
      constant(model, &roundType, "1" + std::string(static_cast<std::size_t>(wF), '0') + "1", "roundAndExpUpdateCst", base);
  Signal* rounded = add(expFrac, roundCst, enable, "expRSmallpix2");
  Unsigned fieldsType(wE + wF);
  Signal* fields = range(rounded, wF + wE, 1, &fieldsType, "expFracRSmallPiXR");
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  Signal* small = conc(signX, fields, "resSmallPiXConc", &resultType);

  Signal* spix = fpSinPiX(x, enable, "spix");
  Signal* cpix = fpCosPiX(x, enable, "cpix");
  Signal* tpix = fpDiv(spix, cpix, enable, "tpix", false, false);
  Unsigned zeroFieldsType(wE + wF);
  Signal* signedZero =
      conc(signX, constant(model, &zeroFieldsType, 0, "zeroFieldsTanPiX", base), "signedZeroTanPiX", &resultType);
  Signal* select = conc(exc[0], tanXIsX, "mtanSel");
  return mux(tpix, small, signedZero, signedZero, select, enable, "tanPiXOutMux");
}

} // namespace

// The datapath at the exponent width its sine and cosine need (narrow
// formats compute wider and narrow the quotient).
void DMFloatTanPiX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  const bool portXIsIEEE = !x->isFPL();
  ZARN_ASSERT(portXIsIEEE, "DMFloatTanPiX: the kernel reads IEEE operands only");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::requirePiXTables("DMFloatTanPiX", m_wE, m_wF);
  os.push_back(nomora::atExponentWidth(
      x, nomora::piXExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF)), false, false, false,
      [&](Signal* xAt, bool) { return tanPiXDatapath(xAt, enable); }, enable, "tanPiX"));
}
