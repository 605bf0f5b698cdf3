// The fused minimum/maximum core. Inputs x, y, the select (0 minimum, 1
// maximum) and the enable; one output.

#include "nomora/fused/hw_fp_fused_minmax.h"

#include <cmath>

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

// Picks the smaller or larger of two floating-point numbers, by value or by magnitude, in two
// forms that must agree: a numeric model on MPFR numbers and a netlist of signals. Function
// truncates the select and hands the work to minMaxOf, while decompose describes ports, checks and
// options to a frame, passing the core itself along. decomposeKernel compares the operands as
// integers, picks one through multiplexers and lets passNaNOver replace the pick where a NaN is
// involved. firstIsLarger and passNaNOver hold no state, so other datapaths can build on them too.
DMFloatFusedMinMax::DMFloatFusedMinMax(unsigned wE, unsigned wF, bool magnitude)
    : m_wE(wE), m_wF(wF), m_magnitude(magnitude) {}

DMFloatFusedMinMax::DMFloatFusedMinMax(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax& DMFloatFusedMinMax::operator=(const DMFloatFusedMinMax& other) = default;
DMFloatFusedMinMax::~DMFloatFusedMinMax() = default;

int DMFloatFusedMinMax::getClassId() { return m_classId.getId(); }
int DMFloatFusedMinMax::getTypeId() const { return getClassId(); }

namespace nomora {

// The minimum and maximum core's model, which the fused forms share.
mpfr_ptr minMaxOf(mpfr_srcptr x, mpfr_srcptr y, bool maximum, bool magnitude, unsigned precision,
                  mpfr_rnd_t rounding) {
  // The widths here are constants, not the caller's format; only the precision and the rounding
  // reach the model from outside.
  DMFloatMinMax model(8, 23, maximum, magnitude);
  std::vector<NumValue> out;
  model.Function(out, {NumValue(const_cast<mpfr_ptr>(x)), NumValue(const_cast<mpfr_ptr>(y))}, {precision}, {rounding},
                 false);
  // MPFR's flag is global and sticky: it stays raised after this call until it is cleared.
  // Infinities of opposite sign leave it untouched, as does any comparison by magnitude.
  if (!magnitude && mpfr_inf_p(x) && mpfr_inf_p(y) && mpfr_signbit(x) == mpfr_signbit(y)) mpfr_set_erangeflag();
  return out.at(0).fp;
}

} // namespace nomora

// The select's integer part chooses: 0 the minimum, any other value the
// maximum.
void DMFloatFusedMinMax::Function(std::vector<NumValue>& out, std::vector<NumValue> in,
                                  std::vector<unsigned> precisions, std::vector<mpfr_rnd_t> roundings, bool) {
  // Truncation is toward zero, so 0.9 and -0.5 still mean the minimum, while 1 and -1 mean the
  // maximum. A NaN select compares unequal to 0 and gives the maximum.
  const bool maximum = std::trunc(mpfr_get_d(in[2].fp, MPFR_RNDN)) != 0;
  out.emplace_back(nomora::minMaxOf(in[0].fp, in[1].fp, maximum, m_magnitude, precisions[0], roundings[0]));
}

bool DMFloatFusedMinMax::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatFusedMinMax";
  frame.operands = {{"x"}, {"y"}, {"selSig", nomora::FPCoreFrame::Operand::PLAIN_UNSIGNED, 1}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatFusedMinMax: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  // The kernel rereads m_magnitude from the options it receives, so the constructor's choice has
  // to travel as this option.
  frame.options = {
      nomora::presenceOption(vorsk::FUNC_GEN_OPT_MAGNITUDE, nomora::FPCoreFrame::Option::IF_FLAG, m_magnitude)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "minmaxR_uid%d";
  output.resultNetCheck = {"rPostNaNN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace nomora {

vorsk::Signal* firstIsLarger(vorsk::Signal* signA, vorsk::Signal* signB, vorsk::Signal* aGTb, vorsk::Signal* enable,
                             const std::string& name) {
  // The three terms are the cases in which a lies above b: signs + and -, both positive, both
  // negative. For a = -2 and b = -3, aGTb is 0 and the third term gives 1. For a = -0 and b = +0
  // no term holds. Equal negative operands also give 1, harmless because either pick has the same
  // bits.
  vorsk::Signal* invSA = inv(signA, enable, "invSX");
  vorsk::Signal* invSB = inv(signB, enable, "invSY");
  return Or(And(invSA, signB, enable, "xPosYNeg"), And(invSA, invSB, aGTb, enable, "xPosyPosXGtY"),
            And(signA, signB, inv(aGTb, enable, "invEfxGTefy"), enable, "xNegyNegYGTX"), enable, name);
}

// Each operand is ANDed with its inverted NaN flag (a one-bit signed mask
// stands for every bit): with exactly one NaN the OR is the other operand.
vorsk::Signal* passNaNOver(vorsk::Signal* r, vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* nanA,
                           vorsk::Signal* nanB, vorsk::Signal* nanBoth, vorsk::Signal* enable, const std::string& name) {
  const vorsk::FloatingPoint fp(*r->fp());
  const int wE = static_cast<int>(fp.exp()), wF = static_cast<int>(fp.frac());
  vorsk::GenericModel* model = r->getModel();
  const std::string base = r->basename();
  vorsk::Unsigned patternType(wE + wF + 1);
  vorsk::Signed maskType(1);
  auto notNaN = [&](vorsk::Signal* v, vorsk::Signal* nan, const std::string& n) {
    vorsk::Signal* keep = reinterpret(inv(nan, enable, "invExc" + n + "N"), &maskType, "eN" + n);
    return And(keep, reinterpret(v, &patternType, n + "R"), enable, n + "NotNaN");
  };
  // This OR is meaningful with exactly one NaN. With none it mixes the bits of both operands, and
  // with two it is zero; the final multiplexer selects it in neither case.
  vorsk::Signal* oneNaNOutput = Or(notNaN(a, nanA, "X"), notNaN(b, nanB, "Y"), enable, name + "_oneNaNOutput");
  vorsk::FloatingPoint fpType(fp);
  vorsk::Unsigned expType(wE);
  vorsk::Unsigned fracType(wF);
  auto canonicalNaN = [&](const std::string& n) {
    // For wE = 8 the exponent is 2^8 - 1 = 255; with wF = 23 the whole pattern is 0x7F800001.
    vorsk::Signal* expAllO = constant(model, &expType, (std::int64_t{1} << wE) - 1, "expAllO", base);
    vorsk::Signal* fracNaN = constant(model, &fracType, 1, "fracNaN", base);
    return conc(zero(model, "zeroSign", base), expAllO, fracNaN, n, &fpType);
  };
  vorsk::Signal* oneIsNaN = Xor(nanA, nanB, enable, name + "_oneIsNaN");
  // The selector is oneIsNaN above nanBoth: 0 keeps r, 1 gives the canonical NaN, 2 the operand
  // that is a number. Value 3 cannot occur, since the XOR is 0 when both flags are set, but the
  // multiplexer still needs a fourth input.
  return mux(r, canonicalNaN(name + "_r1"), reinterpret(oneNaNOutput, &fpType, name + "_oneOutput"),
             canonicalNaN(name + "_r3"), conc(oneIsNaN, nanBoth, name + "_oneIsNanNanOut"), enable, name);
}

} // namespace nomora

// Values order by sign and then by the magnitude (exponent above fraction,
// as an unsigned integer), reversed for two negative numbers; +0 lies above
// -0. By magnitude, a tie goes to the positive operand for the maximum and
// to the negative one for the minimum. Only the NaN flags are taken, so
// subnormals order exactly.
void DMFloatFusedMinMax::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                         vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  ZARN_ASSERT(is.size()==3, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::Signal* c = is[2];
  ZARN_ASSERT(x->fp()!=NULL && y->fp()!=NULL && x->fp()->exp()==y->fp()->exp() && x->fp()->frac()==y->fp()->frac(),
              nullptr);
  const bool portXIsFPL = x->isFPL();
  const bool portYIsFPL = y->isFPL();
  ZARN_ASSERT(!(portXIsFPL || portYIsFPL), nullptr);
  // The format follows the actual signals and overwrites what the constructor stored.
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  m_magnitude = options.isOptionValid(vorsk::FUNC_GEN_OPT_MAGNITUDE);

  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, true, false, "excY");
  vorsk::Signal* expFracXR = nomora::magnitudeOf(x, "X");
  vorsk::Signal* expFracYR = nomora::magnitudeOf(y, "Y");
  vorsk::Signal* signX = sign(x, "signX");
  // A NaN takes part in this comparison like any other bit pattern; the resulting pick is
  // arbitrary and is replaced at the end by passNaNOver.
  vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");

  vorsk::Signal* r = nullptr;
  if (!m_magnitude) {
    // x is the maximum.
    vorsk::Signal* selX = nomora::firstIsLarger(signX, sign(y, "signY"), efxGTefy, enable, "selX");
    // The select swaps the candidates instead of inverting selX. With x = 3 and y = 5, selX is 0
    // and d0Mux is taken: x = 3 for the minimum (c = 0), y = 5 for the maximum (c = 1).
    vorsk::Signal* d0Mux = mux(x, y, c, enable, "d0Mux");
    vorsk::Signal* d1Mux = mux(y, x, c, enable, "d1Mux");
    r = mux(d0Mux, d1Mux, selX, enable, "r");
  } else {
    vorsk::Signal* efxEQefy = compareEQ(expFracXR, expFracYR, enable, "efxEQefy");
    vorsk::Signal* efyGTefx = compareGT(expFracYR, expFracXR, enable, "efyGTefx");
    vorsk::Signal* invSX = inv(signX, enable, "invSX");
    // On a tie the sign of x alone decides. With x = -2 and y = +2, selXMax is 0 and yields y =
    // +2, while selXMin is 1 and yields x = -2. If the signs agree too, both operands are
    // identical.
    vorsk::Signal* selXMax = Or(efxGTefy, And(efxEQefy, invSX, enable, "xPosXGtY"), enable, "selXMax");
    vorsk::Signal* selXMin = Or(efyGTefx, And(efxEQefy, signX, enable, "xPosXGtY"), enable, "selXMin");
    vorsk::Signal* selX = mux(selXMin, selXMax, c, enable, "selX");
    // Here 1 selects x, for the minimum and the maximum alike, because c has already chosen
    // between the two conditions.
    r = mux(y, x, selX, enable, "r");
  }
  vorsk::Signal* nanOut = And(excX[3], excY[3], enable, "nanOut");
  os.push_back(nomora::passNaNOver(r, x, y, excX[3], excY[3], nanOut, enable, "rPostNaN"));
}

// Only the magnitude flag is fixed here; the base class passes it on to the kernel.
DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(unsigned wE, unsigned wF) : DMFloatFusedMinMax(wE, wF, true) {}
DMFloatMagMinMaxFused::DMFloatMagMinMaxFused(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused& DMFloatMagMinMaxFused::operator=(const DMFloatMagMinMaxFused& other) = default;
DMFloatMagMinMaxFused::~DMFloatMagMinMaxFused() = default;
