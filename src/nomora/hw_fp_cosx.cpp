// The cos(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_cosx.h"

#include "nomora/fp_core_frame.h"
#include "nomora/hw_fp_sincosx.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Computes cos x in two forms: Function gives the reference value with MPFR, and decomposeKernel
// builds the signals through buildSinCosX. Between them, decompose describes the ports, checks and
// options in an FPCoreFrame and passes it this object and its widths. m_noRangeReduction links the
// two forms, since Function marks far operands by it and decompose turns it into a generation
// option.
DMFloatCosX::DMFloatCosX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatCosX::DMFloatCosX(const DMFloatCosX& other) = default;
DMFloatCosX& DMFloatCosX::operator=(const DMFloatCosX& other) = default;
DMFloatCosX::~DMFloatCosX() = default;

int DMFloatCosX::getClassId() { return m_classId.getId(); }
int DMFloatCosX::getTypeId() const { return getClassId(); }

// +0 marked for a marked operand; else cos x rounded once. Built without
// range reduction, a result for |x| > 2 pi is marked.
void DMFloatCosX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  if (in[0].flag == 1) {
    mpfr_set_zero(r, 1);
    out.back().flag = 1;
    return;
  }
  mpfr_cos(r, in[0].fp, roundings[0]);
  if (m_noRangeReduction) {
    mpfr_t a, twoPi;
    // The variadic MPFR calls stop at a null mpfr_ptr; the cast gives the terminator the pointer
    // type they read.
    mpfr_inits2(100, a, twoPi, static_cast<mpfr_ptr>(nullptr));
    mpfr_abs(a, in[0].fp, MPFR_RNDN);
    mpfr_const_pi(twoPi, MPFR_RNDN);
    mpfr_mul_2ui(twoPi, twoPi, 1, MPFR_RNDN);
    // The cosine stays in r and just the flag changes. With 2 pi about 6.2832, x = -7 is marked
    // and x = 6.28 is not; a NaN compares false and stays unmarked.
    if (mpfr_greater_p(a, twoPi)) out.back().flag = 1;
    mpfr_clears(a, twoPi, static_cast<mpfr_ptr>(nullptr));
  }
}

// IEEE only; subnormals from the model option; keys 1 and 4.
bool DMFloatCosX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCosX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCosX: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.unservable = nomora::sinCosXCondition;
  using Option = nomora::FPCoreFrame::Option;
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_NO_RANGE_RED, Option::IF_FLAG, m_noRangeReduction)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "cosR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatCosX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, "CosX decompose kernel only accepts IEEE754 or FPLib formats");
  // The check above lets any floating-point signal through, so FPLib operands are turned away
  // separately here.
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatCosX: the kernel reads IEEE operands only");
  // The operand's widths replace those from the constructor, and this has to come first because
  // the table parameters below depend on m_wF.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::SINGLE;
  stages.sine = false;
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.core = "DMFloatCosX";
  // buildSinCosX returns a pair; the cosine is its second member, matching stages.sine = false.
  os.push_back(nomora::buildSinCosX(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages).second);
}
