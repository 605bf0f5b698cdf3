// The floating-point remainder core: x - trunc(x / y) y, with the sign of x.
// Inputs x, y and the enable; one output.

#include "nomora/fp/hw_fp_mod.h"

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_floor.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace nomora {

mpfr_ptr roundToFormat(mpfr_ptr v, int wE, int wF, bool keep) {
  if (v == nullptr) return nullptr;
  mpfr_ptr r = NumValue::allocateMPFR(wF + 1);
  mpfr_set(r, v, MPFR_RNDN);
  if (mpfr_regular_p(r)) {
    const mpfr_exp_t e = mpfr_exp_t{1} << (wE - 1);
    // r lies in [2^(d-1), 2^d).
    const mpfr_exp_t d = mpfr_get_exp(r);
    if (d < 3 - e)
      mpfr_set_zero(r, mpfr_signbit(v) ? -1 : 1);
    else if (d > e)
      mpfr_set_inf(r, mpfr_signbit(v) ? -1 : 1);
  }
  if (!keep) NumValue::releaseMPFR(v);
  return r;
}

} // namespace nomora

namespace {

// The divider's table bound and the floor's bound on bias + wF.
std::string modCondition(unsigned wE, unsigned wF) {
  std::string condition = nomora::tableFractionCondition(wF);
  if (condition.empty()) condition = nomora::integralBoundCondition(wE, wF);
  return condition;
}

} // namespace

DMFloatMod::DMFloatMod(int wE, int wF) : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)) {}

DMFloatMod::DMFloatMod(const DMFloatMod& other) = default;
DMFloatMod& DMFloatMod::operator=(const DMFloatMod& other) = default;
DMFloatMod::~DMFloatMod() = default;

int DMFloatMod::getClassId() { return m_classId.getId(); }
int DMFloatMod::getTypeId() const { return getClassId(); }

// The datapath's steps, each rounded into the format: the quotient at the
// first precision then into the format, its truncation, the product, the
// difference. The intermediate values are computed in MPFR's widest
// exponent range, so that only roundToFormat flushes and overflows.
void DMFloatMod::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t>, bool) {
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  mpfr_ptr t = nullptr;
  {
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_ptr quotient = NumValue::allocateMPFR(precisions[0]);
    mpfr_div(quotient, in[0].fp, in[1].fp, MPFR_RNDN);
    t = nomora::roundToFormat(quotient, wE, wF);
    mpfr_rint(t, t, MPFR_RNDZ);
    mpfr_ptr product = NumValue::allocateMPFR(mpfr_get_prec(t));
    mpfr_mul(product, t, in[1].fp, MPFR_RNDN);
    NumValue::releaseMPFR(t);
    t = nomora::roundToFormat(product, wE, wF);
    mpfr_ptr difference = NumValue::allocateMPFR(mpfr_get_prec(t));
    mpfr_sub(difference, in[0].fp, t, MPFR_RNDN);
    NumValue::releaseMPFR(t);
    t = nomora::roundToFormat(difference, wE, wF);
  }
  out.emplace_back(t);
}

// IEEE ports of one format; the bit select as wide as operand x's port says,
// its format as operand y's. FPLib ports are refused: the divider the
// kernel builds on gives IEEE quotients, so an FPLib operand could not pass
// through the steps.
bool DMFloatMod::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatMod";
  frame.operands = {{"x"}, {"y"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatMod: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == portX.getWE() && portY.getWF() == portX.getWF()", ""};
  frame.unservable = modCondition;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "modR_uid%d";
  output.resultNetCheck = {"modResN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOperandPort(0);
  output.format = nomora::FrameLayout::ofOperandPort(1);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatMod::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                                 vorsk::FunctionGenerationOptions&) {
  using namespace vorsk;
  // 1. Two operands of one floating-point type.
  ZARN_ASSERT(is.size()==2, nullptr);
  Signal* x = is[0];
  Signal* y = is[1];
  FloatingPoint* fpX = x->fp();
  FloatingPoint* fpY = y->fp();
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL && (*fpX)==(*fpY), nullptr);
  ZARN_ASSERT(!x->isFPL() && !y->isFPL(), "DMFloatMod: the remainder's steps take IEEE operands");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::string condition = modCondition(m_wE, m_wF);
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatMod", m_wE, m_wF, condition);

  // 2 to 4. The quotient truncated toward zero: the floor of its magnitude
  // under its sign.
  Signal* q = fpDiv(x, y, enable, "q", true, false);
  Signal* absQ = fpAbs(q, enable, "absQ");
  Signal* floorAbsQ = fpFloor(absQ, enable, "floorAbsQ");
  Signal* sQ = sign(q, "sQ");
  Signal* expFAQ = exponent(floorAbsQ, "expFAQ");
  Signal* fracFAQ = fraction(floorAbsQ, "fracFAQ");
  FloatingPoint quotientType(m_wE, m_wF);
  Signal* sFloorAbsQ = conc(sQ, expFAQ, fracFAQ, "sFloorAbsQ", &quotientType);

  // 5 and 6. x minus the truncated quotient times y.
  Signal* multFloorByY = fpMul(sFloorAbsQ, y, enable, "multFloorByY", true, false);
  os.push_back(fpSub(x, multFloorByY, enable, "modRes", true, false));
}
