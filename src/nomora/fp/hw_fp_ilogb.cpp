// The ilogb core: the unbiased exponent of x. Input x and the enable; one
// output.

#include "nomora/fp/hw_fp_ilogb.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatILogB::DMFloatILogB(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatILogB::DMFloatILogB(const DMFloatILogB& other) = default;
DMFloatILogB& DMFloatILogB::operator=(const DMFloatILogB& other) = default;
DMFloatILogB::~DMFloatILogB() = default;

int DMFloatILogB::getClassId() { return m_classId.getId(); }
int DMFloatILogB::getTypeId() const { return getClassId(); }

// What the datapath gives: the exponent field minus the bias, as a wE-bit
// two's-complement number. A regular x gives floor(log2 |x|); zeros and
// subnormals (exponent field 0) give -(2^(wE-1) - 1); infinities and NaN
// (exponent field all ones) give 2^(wE-1), read as -2^(wE-1).
void DMFloatILogB::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool) {
  const long bias = (1L << (m_wE - 1)) - 1;
  long result = 0;
  mpfr_srcptr x = in[0].fp;
  if (mpfr_nan_p(x) || mpfr_inf_p(x)) {
    result = -(bias + 1);
  } else if (mpfr_zero_p(x)) {
    result = -bias;
  } else {
    // |x| lies in [2^e, 2^(e+1)); below the smallest normal number it is a
    // subnormal of the format, whose exponent field is 0.
    const long e = static_cast<long>(mpfr_get_exp(x)) - 1;
    result = e < 1 - bias ? -bias : e;
  }
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set_si(r, result, roundings[0]);
  out.emplace_back(r);
}

// The datapath uses the constructor's widths: the operand is a plain IEEE
// signal of (m_wE, m_wF) on the port's old net, so a port of another format
// is refused before anything is built.
bool DMFloatILogB::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatILogB";
  frame.operands = {{"x", nomora::FPCoreFrame::Operand::PLAIN_IEEE}};
  frame.widthsFromPort = false;
  frame.checkFormats = false;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "ilogbR_uid%d";
  output.resultNetCheck = {"rN!=NULL", ""};
  output.select = nomora::FrameLayout::ofBits(static_cast<int>(m_wE));
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatILogB::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, "Ilogb decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const int wE = static_cast<int>(m_wE);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  vorsk::Unsigned biasType(wE);
  vorsk::Signal* cstBias = constant(model, &biasType, (std::int64_t{1} << (wE - 1)) - 1, "cstBias", base);
  vorsk::Signal* expX = exponent(x, "expX");
  vorsk::Signal* uBiasExpX = sub(expX, cstBias, enable, "uBiasExpX");
  vorsk::Signed rType(wE);
  os.push_back(range(uBiasExpX, wE - 1, 0, &rType, "r"));
}
