// The cot(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_cotx.h"

#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCotX::DMFloatCotX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCotX::DMFloatCotX(const DMFloatCotX& other) = default;
DMFloatCotX& DMFloatCotX::operator=(const DMFloatCotX& other) = default;
DMFloatCotX::~DMFloatCotX() = default;

int DMFloatCotX::getClassId() { return m_classId.getId(); }
int DMFloatCotX::getTypeId() const { return getClassId(); }

// cot x rounded once.
void DMFloatCotX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_cot(r, in[0].fp, roundings[0]);
  out.emplace_back(r);
}

// IEEE ports only: the stages read IEEE fields; no subnormals, no options.
bool DMFloatCotX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCotX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCotX: input format unsupported"};
  frame.unservable = nomora::sinCosXCondition;
  nomora::FPCoreFrame::Output output;
  output.namePattern = "tanXR_uid%d";
  output.resultNetCheck = {"fpTanXCompN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The sine and cosine stages four times too large (no subnormals), then
// the corrected quotient of the cosine by the sine.
void DMFloatCotX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatCotX: the kernel reads IEEE operands only");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::JOINT;
  stages.keepNaNSigns = true;
  stages.timesFour = true;
  stages.core = "DMFloatCotX";
  os.push_back(nomora::buildTrigQuotient(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages, true));
}
