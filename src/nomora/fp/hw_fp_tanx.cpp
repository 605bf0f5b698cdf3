// The tan(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_tanx.h"

#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// The widths given here are replaced by the operand's in decomposeKernel. The subnormal setting is
// not touched there: decompose hands it to the frame, and the kernel sees it as an option.
DMFloatTanX::DMFloatTanX(unsigned wE, unsigned wF, SubnormalSupport subnormalSupport)
    : m_wE(wE), m_wF(wF), m_subnormalSupport(subnormalSupport) {}

DMFloatTanX::DMFloatTanX(const DMFloatTanX& other) = default;
DMFloatTanX& DMFloatTanX::operator=(const DMFloatTanX& other) = default;
DMFloatTanX::~DMFloatTanX() = default;

int DMFloatTanX::getClassId() { return m_classId.getId(); }
int DMFloatTanX::getTypeId() const { return getClassId(); }

// tan x rounded once (and subnormalised when asked).
void DMFloatTanX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  const int t = mpfr_tan(r, in[0].fp, roundings[0]);
  // The ternary value tells which way the tangent was already rounded, so the subnormal rounding
  // does not round twice in the same direction.
  if (subnormalize) mpfr_subnormalize(r, t, roundings[0]);
  out.emplace_back(r);
}

// IEEE or FPLib ports pass the wrapper; the kernel refuses FPLib operands.
bool DMFloatTanX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatTanX";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatTanX: input format unsupported"};
  // The frame decides on subnormals from m_subnormalSupport, and the presence option below carries
  // that decision to decomposeKernel, which does not read the member itself.
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_SUPPORT;
  frame.support = m_subnormalSupport;
  // The tangent is a quotient of the sine and cosine stages, so it can serve only the formats that
  // they can.
  frame.unservable = nomora::sinCosXCondition;
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, nomora::FPCoreFrame::Option::IF_SUBNORMALS)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "tanXR_uid%d";
  output.resultNetCheck = {"fpTanXCompN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The sine and cosine stages with the tangent's choices, then their
// corrected quotient.
void DMFloatTanX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  const bool portXIsIEEE = !is[0]->isFPL();
  ZARN_ASSERT(portXIsIEEE, "DMFloatTanX: the kernel reads IEEE operands only");
  // The widths must be taken from the operand before the last statement, whose table request is
  // chosen by m_wF; the constructor's value may belong to another format.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::JOINT;
  // This is the other end of the presence option set in decompose: what counts is that the option
  // is there.
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.exactZeroSineAtYZero = true;
  stages.keepNaNSigns = true;
  stages.core = "DMFloatTanX";
  os.push_back(nomora::buildTrigQuotient(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages, false));
}
