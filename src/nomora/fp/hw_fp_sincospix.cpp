// The sine and cosine of pi x core. Input x and the enable; sin(pi x) and
// cos(pi x).

#include "nomora/fp/hw_fp_sincospix.h"

#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatSinCosPiX::DMFloatSinCosPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatSinCosPiX::DMFloatSinCosPiX(const DMFloatSinCosPiX& other) = default;
DMFloatSinCosPiX& DMFloatSinCosPiX::operator=(const DMFloatSinCosPiX& other) = default;
DMFloatSinCosPiX::~DMFloatSinCosPiX() = default;

int DMFloatSinCosPiX::getClassId() { return m_classId.getId(); }
int DMFloatSinCosPiX::getTypeId() const { return getClassId(); }

// The sine and the cosine as the sine and cosine of pi x cores' models
// (the cosine exactly 0 at the odd multiples of 1/2, as the datapath gives
// it), both at the first precision. NaN and infinite x give NaNs.
void DMFloatSinCosPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                                std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  DMFloatSinPiX sine(m_wE, m_wF);
  sine.Function(out, in, {precisions[0]}, roundings, subnormalize);
  DMFloatCosPiX cosine(m_wE, m_wF);
  cosine.Function(out, in, {precisions[0]}, roundings, subnormalize);
}

// IEEE ports only: the sub-units that fpSinPiX and fpCosPiX make have IEEE
// ports of the operand's format.
bool DMFloatSinCosPiX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSinCosPiX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.outputInFormatCheck = true;
  frame.formatCheck = {"", "DMFloatSinCosPiX: the ports must be IEEE, as those of its sine and cosine units"};
  frame.unservable = nomora::piXCondition;
  nomora::FPCoreFrame::Output sine;
  sine.namePattern = "sinpixR_uid%d";
  sine.resultNetCheck = {"sRN!=NULL", ""};
  sine.select = nomora::FrameLayout::ieee();
  sine.format = nomora::FrameLayout::ieee();
  nomora::FPCoreFrame::Output cosine = sine;
  cosine.namePattern = "cospixR_uid%d";
  cosine.resultNetCheck = {"sQN!=NULL", ""};
  frame.outputs = {sine, cosine};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatSinCosPiX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                       vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const std::string base = x->basename();
  os.push_back(fpSinPiX(x, enable, base + "_sinPiXVal"));
  os.push_back(fpCosPiX(x, enable, base + "_cosPiXVal"));
}
