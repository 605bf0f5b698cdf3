// The cos(x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_cosx.h"

#include "mqx_common/builders.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

// cos x of single-precision x without range reduction: pi/2 - |x| or
// 3 pi/2 - |x| in two parts (the latter from 2.75 with p = 6, from 2 with
// p = 8), then the hard sine evaluation.
vorsk::Signal* hardCosine(vorsk::Signal* x, int p, vorsk::Signal* enable) {
  using namespace vorsk;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();
  FloatingPoint floatType(8, 23);
  Unsigned expType(8);
  Unsigned bitType(1);
  Signal* expX = exponent(x, "expX");
  // Cosine is even, so the sign of x is dropped here and never rejoins the result; the exponent
  // and fraction tests below can read x directly because they ignore its sign.
  Signal* ux = fpAbs(x, enable, "ux");
  Signal* pio2High =
      constant(model, &floatType, std::string("00111111110010010000111111011010"), "constPio2High", base);
  Signal* pio2Low = constant(model, &floatType, std::string("00110011101000100010000101101001"), "constPio2Low", base);
  Signal* threePio2High =
      constant(model, &floatType, std::string("01000000100101101100101111100011"), "const3Pio2High", base);
  Signal* threePio2Low =
      constant(model, &floatType, std::string("00110100111110011001100100001111"), "const3Pio2Low", base);
  Signal* cstBiasP1 = constant(model, &expType, 128, "cstBiasP1", base);
  Signal* cstBiasP2 = constant(model, &expType, 129, "cstBiasP2", base);
  Signal* o = constant(model, &bitType, 1, "o", base);
  // A biased exponent of 128 means 2 <= |x| < 4, and 129 means 4 <= |x| < 8. Any smaller exponent
  // leaves termSelect at 0 and so picks pi/2.
  Signal* expXIsOne = compareEQ(expX, cstBiasP1, enable, "expXIsOne");
  Signal* expXIsTwo = compareEQ(expX, cstBiasP2, enable, "expXIsTwo");
  Signal* termSelect = nullptr;
  if (p == 8) {
    termSelect = Or(expXIsTwo, expXIsOne, enable, "termSelect");
  } else {
    // The top three fraction bits split [2, 4) at 1.011 binary times 2, which is 2.75. For x = 2.5
    // they are 010, so pi/2 is kept; for x = 3 they are 100, so 3 pi/2 is taken.
    Unsigned topType(3);
    Signal* topFracBits = topRange(fraction(x, "fracX"), 3, &topType, "topFracBits");
    Signal* cst011 = constant(model, &topType, 3, "cst011", base);
    Signal* atLeast = compareGTE(topFracBits, cst011, enable, "topFracBitsGTE011");
    Signal* oneAndAtLeast = And(expXIsOne, atLeast, enable, "expXIsOneAndtopFracBitsGTE011");
    termSelect = Or(expXIsTwo, oneAndAtLeast, enable, "termSelect");
  }
  Signal* high = mux(pio2High, threePio2High, termSelect, enable, "rrTerm1High");
  Signal* low = mux(pio2Low, threePio2Low, termSelect, enable, "rrTerm1Low");
  // The order matters: |x| comes off the high part first, and the low part is added to what
  // remains. Near a zero of the cosine this difference cancels to a small number in which the low
  // part still counts; added to the high part first, it would be lost to single-precision
  // rounding.
  Signal* step1Diff = fpSub(high, ux, enable, "step1Diff", true, false);
  Signal* step2Sum = fpAdd(step1Diff, low, enable, "step2Sum", true, false);
  Signal* signRRX = sign(step2Sum, "signRRX");
  const nomora::HardSinEvaluation sinRR = nomora::buildHardSinEvaluation(step2Sum, p, o, enable);
  // sin(pi/2 - |x|) is cos x, but sin(3 pi/2 - |x|) is -cos x, so the argument's sign is inverted
  // when the second constant was chosen. For x = 3 the argument is about 1.712, its sine about
  // 0.990, and the inversion gives cos 3 = -0.990.
  Signal* rrSinSign = mux(signRRX, inv(signRRX, enable, "invSignRRX"), termSelect, enable, "rrSinSign");
  // The evaluation delivers its own sign bit apart from exponent and fraction, so both signs are
  // combined here before the word is assembled.
  Signal* signFinal = Xor(rrSinSign, sinRR.signBit, enable, "signFinal");
  return conc(signFinal, sinRR.expFrac, "cosXFinal", &floatType);
}

} // namespace

DMFloatCosX::DMFloatCosX(unsigned wE, unsigned wF, bool noRangeReduction, bool useMemoryBlocks)
    : m_wE(wE), m_wF(wF), m_noRangeReduction(noRangeReduction), m_useMemoryBlocks(useMemoryBlocks) {}

DMFloatCosX::DMFloatCosX(const DMFloatCosX& other) = default;
DMFloatCosX& DMFloatCosX::operator=(const DMFloatCosX& other) = default;
DMFloatCosX::~DMFloatCosX() = default;

int DMFloatCosX::getClassId() { return m_classId.getId(); }
// Every instance reports the class-wide id, whatever its widths or flags.
int DMFloatCosX::getTypeId() const { return getClassId(); }

// +0 marked for a marked operand; else cos x rounded once. Built without
// range reduction at (8,23), where the hard single-precision datapath is, a
// result for |x| > 2 pi is marked; every other format reduces its argument.
void DMFloatCosX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                           std::vector<mpfr_rnd_t> roundings, bool) {
  // The value joins the output list before any branch, so each path yields exactly one result;
  // later writes go through r and the flag through out.back().
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  // A marked operand returns before the cosine is evaluated, so its value is never read.
  if (in[0].flag == 1) {
    mpfr_set_zero(r, 1);
    out.back().flag = 1;
    return;
  }
  mpfr_cos(r, in[0].fp, roundings[0]);
  if (m_noRangeReduction && m_wE == 8 && m_wF == 23 && nomora::outsideTwoPi(in[0].fp)) out.back().flag = 1;
}

// IEEE only; subnormals from the model option; keys 1 and 4.
bool DMFloatCosX::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCosX";
  frame.operands = {{"x"}};
  // This matches the kernel, which asserts that its operand is not in the FPLib format.
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCosX: input format unsupported"};
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.unservable = nomora::sinCosXCondition;
  using Option = nomora::FPCoreFrame::Option;
  // decomposeKernel tests these same two option keys rather than the constructor's flag, so the
  // choice of datapath depends on them being set here.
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
  ZARN_ASSERT(!is[0]->isFPL(), "DMFloatCosX: the kernel reads IEEE operands only");
  // The operand's format replaces the widths given to the constructor; the table parameters below
  // are then chosen from this fraction width.
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  if (nomora::sinCosHardArchitecture(is[0], genOp.isOptionValid(vorsk::FUNC_GEN_OPT_NO_RANGE_RED))) {
    // The memory-block setting matters only on this path: it selects p, and with it the point
    // where hardCosine switches constants.
    os.push_back(hardCosine(is[0], m_useMemoryBlocks ? 8 : 6, enable));
    return;
  }
  nomora::SinCosXStages stages;
  stages.form = nomora::SinCosXStages::SINGLE;
  // With the sine turned off, the cosine is taken from the second member of the returned pair.
  stages.sine = false;
  stages.subnormals = genOp.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS);
  stages.core = "DMFloatCosX";
  os.push_back(nomora::buildSinCosX(is[0], enable, getTableParams(static_cast<int>(m_wF)), stages).second);
}
