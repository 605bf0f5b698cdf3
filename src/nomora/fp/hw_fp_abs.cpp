// The absolute value core: x with its sign cleared. Input x and the enable;
// one output.

#include "nomora/fp/hw_fp_abs.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatAbs::DMFloatAbs() : m_wE(8), m_wF(23) {}

DMFloatAbs::DMFloatAbs(const DMFloatAbs& other) = default;
DMFloatAbs& DMFloatAbs::operator=(const DMFloatAbs& other) = default;
DMFloatAbs::~DMFloatAbs() = default;

int DMFloatAbs::getClassId() { return m_classId.getId(); }
int DMFloatAbs::getTypeId() const { return getClassId(); }

// |x| at the first precision; a NaN stays NaN with its sign cleared.
void DMFloatAbs::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set4(r, in[0].fp, roundings[0], 1);
  out.emplace_back(r);
}

// The frame without the enable and without options; the result and the
// output port follow the input port's format.
bool DMFloatAbs::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatAbs";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatAbs: input format unsupported"};
  frame.useEnable = false;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "absR_uid%d";
  output.resultNetCheck = {"outResN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOperandPort(0);
  output.format = nomora::FrameLayout::ofOperandPort(0);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The exponent and fraction under a zero sign bit; an FPLib operand keeps
// its exception code, so every class keeps its class.
void DMFloatAbs::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal*,
                                 vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, "Abs decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  vorsk::Unsigned expFracType(wE + wF);
  vorsk::Signal* expFracX = range(x, wE + wF - 1, 0, &expFracType, "expFracX");
  if (x->isFPL()) {
    vorsk::Unsigned excType(2);
    vorsk::Signal* excX = range(x, wE + wF + 2, wE + wF + 1, &excType, "excX");
    vorsk::Signal* R = conc(zero(model, "signR", base), expFracX, "R");
    vorsk::FPLib resultType(m_wE, m_wF);
    os.push_back(conc(excX, R, "outRes", &resultType));
  } else {
    vorsk::FloatingPoint resultType(m_wE, m_wF);
    vorsk::Signal* R = conc(zero(model, "signR", base), expFracX, "R", &resultType);
    os.push_back(new vorsk::Signal(R));
  }
}
