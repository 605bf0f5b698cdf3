// The sin(x) core. Input x and the enable; one output.

#include "nomora/hw_fp_sinx.h"

#include "nomora/fp_core_frame.h"
#include "nomora/hw_fp_sincosx.h"
#include "nomora/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Evaluates sin x numerically with MPFR and builds the hardware netlist for it. Function is the
// numeric model. decompose describes ports, options and output in an FPCoreFrame and passes this
// object to it; decomposeKernel then turns one IEEE signal into the sine signal through
// buildSinCosX. The kernel rewrites the widths and flags set here from its operand and options.
DMFloatSinX::DMFloatSinX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatSinX::DMFloatSinX(const DMFloatSinX& other) = default;
DMFloatSinX& DMFloatSinX::operator=(const DMFloatSinX& other) = default;
DMFloatSinX::~DMFloatSinX() = default;

int DMFloatSinX::getClassId() { return m_classId.getId(); }
int DMFloatSinX::getTypeId() const { return getClassId(); }

// +0 marked for a marked operand; NaN for NaN and the infinities; the
// zeros themselves; else sin x rounded once (and subnormalised when asked).
void DMFloatSinX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The result is appended before the cases are told apart, so every return path leaves one
  // output, and the later writes go through r.
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  if (in[0].flag == 1) {
    mpfr_set_zero(r, 1);
    out.back().flag = 1;
    return;
  }
  if (mpfr_nan_p(in[0].fp) || mpfr_inf_p(in[0].fp)) {
    mpfr_set_nan(r);
    return;
  }
  if (mpfr_zero_p(in[0].fp)) {
    // Copying the operand keeps the sign of zero, so -0 gives -0.
    mpfr_set(r, in[0].fp, roundings[0]);
    return;
  }
  const int t = mpfr_sin(r, in[0].fp, roundings[0]);
  // t is the ternary value of mpfr_sin and must come from that same call and rounding mode, or the
  // value would be rounded twice. With a positive r and t > 0, r lies above sin x, so a tie at the
  // subnormal precision under round to nearest goes down.
  if (subnormalize) mpfr_subnormalize(r, t, roundings[0]);
}

// IEEE only; subnormals from the model option; keys 1, 4 and 5.
bool DMFloatSinX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatSinX";
  frame.operands = {{"x"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatSinX: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.unservable = nomora::sinCosXCondition;
  using Option = nomora::FPCoreFrame::Option;
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, Option::IF_SUBNORMALS),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_NO_RANGE_RED, Option::IF_FLAG, m_noRangeReduction),
                   nomora::presenceOption(vorsk::FUNC_GEN_OPT_USE_MEMORY_BLOCKS, Option::IF_FLAG, m_useMemoryBlocks)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "sinR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

void DMFloatSinX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                  vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  ZARN_ASSERT(is.size()==1, nullptr);
  vorsk::FloatingPoint* fpX = is[0]->fp();
  ZARN_ASSERT(fpX!=NULL, nullptr);
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatSinX: the kernel reads IEEE operands only");
  // Must run before the table request below, which is sized by m_wF.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  m_noRangeReduction = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_NO_RANGE_RED);
  m_useMemoryBlocks = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_USE_MEMORY_BLOCKS);
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::SINGLE;
  stages.cosine = false;
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.core = "DMFloatSinX";
  // SINGLE with cosine false asks for the sine alone, so the first signal of the returned pair is
  // the result.
  os.push_back(nomora::buildSinCosX(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages).first);
}
