// The positive difference core: x - y when x > y, else +0. Inputs x, y and the
// enable; one output.

#include "nomora/fp/hw_fp_dim.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatDim::DMFloatDim(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatDim::DMFloatDim(const DMFloatDim& other) = default;
DMFloatDim& DMFloatDim::operator=(const DMFloatDim& other) = default;
DMFloatDim::~DMFloatDim() = default;

int DMFloatDim::getClassId() { return m_classId.getId(); }
int DMFloatDim::getTypeId() const { return getClassId(); }

// x - y when x > y, +0 when x <= y, NaN when either is NaN.
void DMFloatDim::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_dim(r, in[0].fp, in[1].fp, roundings[0]);
  out.emplace_back(r);
}

// The operands are plain IEEE signals of the port's widths.
bool DMFloatDim::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatDim";
  frame.operands = {{"x", nomora::FPCoreFrame::Operand::PLAIN_IEEE}, {"y", nomora::FPCoreFrame::Operand::PLAIN_IEEE}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatDim: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "dimR_uid%d";
  output.resultNetCheck = {"rN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// One float subtraction (subnormals flushed); a negative difference, and the
// NaN of two infinities of one sign, become +0. A NaN operand passes the
// subtractor's canonical NaN (sign 0).
void DMFloatDim::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                 vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==2, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::FloatingPoint* fpX = x->fp();
  vorsk::FloatingPoint* fpY = y->fp();
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY), "Dim decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, true, false, "excY");
  vorsk::Signal* dimC = fpSub(x, y, enable, "dimC", false, false);
  const std::vector<vorsk::Signal*> excC = getExceptions(dimC, enable, true, false, "excC");
  vorsk::Signal* oneIsNaN = Or(excX[3], excY[3], enable, "oneIsNaN");
  vorsk::Signal* invOneIsNaN = inv(oneIsNaN, enable, "invOneIsNaN");
  vorsk::Signal* infMinf = And(excC[3], invOneIsNaN, enable, "infMinf");
  vorsk::Signal* signRComp = sign(dimC, "signRComp");
  vorsk::Signal* sRComp = Or(signRComp, infMinf, enable, "sRComp");
  vorsk::Unsigned zerosType(static_cast<int>(m_wE + m_wF + 1));
  vorsk::Signal* zeros = constant(model, &zerosType, 0, "zeros", base);
  vorsk::FloatingPoint fpType(m_wE, m_wF);
  vorsk::Signal* posZero = reinterpret(zeros, &fpType, "posZero");
  os.push_back(mux(dimC, posZero, sRComp, enable, "rDim"));
}
