// The cos(pi x) core. Input x and the enable; one output.

#include "nomora/fp/hw_fp_cospix.h"

#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCosPiX::DMFloatCosPiX(unsigned wE, unsigned wF) : m_wE(wE), m_wF(wF) {}

DMFloatCosPiX::DMFloatCosPiX(const DMFloatCosPiX& other) = default;
DMFloatCosPiX& DMFloatCosPiX::operator=(const DMFloatCosPiX& other) = default;
DMFloatCosPiX::~DMFloatCosPiX() = default;

int DMFloatCosPiX::getClassId() { return m_classId.getId(); }
int DMFloatCosPiX::getTypeId() const { return getClassId(); }

// cos(pi x) rounded once: exactly +0 at the odd multiples of 1/2 (as the
// datapath gives it), +-1 at the integers, NaN for NaN and the infinities.
void DMFloatCosPiX::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  out.emplace_back(r);
  int ternary = 0;
  {
    mqx::MPFRExponentRange range;
    range.setWidest();
    ternary = mpfr_cospi(r, in[0].fp, roundings[0]);
  }
  mpfr_check_range(r, ternary, roundings[0]);
}

// IEEE or FPLib operands; the result in the operand's layout, so a unit
// whose output port is in the other layout is refused.
bool DMFloatCosPiX::decompose(CMathFunc* unit) {
  const CFuncUnit::Port* in = unit->getInPort(0);
  const CFuncUnit::Port* outPort = unit->getOutPort(0);
  if ((in->isIEEE() || in->isFPLib()) && outPort->getFormat().isFloat() && in->isFPLib() != outPort->isFPLib())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "DMFloatCosPiX: the input and output ports must both be IEEE or both FPLib");
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCosPiX";
  frame.operands = {{"x"}};
  frame.formatCheck = {"", "DMFloatCosPiX: input format unsupported"};
  frame.unservable = nomora::piXCondition;
  // Subnormal results at narrow formats (subnormal operands read as zeros).
  frame.subnormals = nomora::FPCoreFrame::Subnormals::FROM_MODEL;
  frame.subnormalCheck = {"!subnormals || portX.isIEEE()", "DMFloatCosPiX: subnormal results need an IEEE port"};
  frame.options = {nomora::presenceOption(vorsk::FUNC_GEN_OPT_SUBNORMALS, nomora::FPCoreFrame::Option::IF_SUBNORMALS)};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "cospixR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ofOperandPort(0);
  output.format = nomora::FrameLayout::ofOperandPort(0);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

namespace {

// The datapath of cos(pi x) at x's format, the result in x's layout.
vorsk::Signal* cosPiXDatapath(vorsk::Signal* x, vorsk::Signal* enable, const TabGenParams& params) {
  using namespace vorsk;
  const bool fplib = x->isFPL();
  const int wE = static_cast<int>(x->fp()->exp()), wF = static_cast<int>(x->fp()->frac());
  const long bias = (1L << (wE - 1)) - 1;
  const int q = (wF + 2) / 2;
  GenericModel* model = x->getModel();
  const std::string base = x->basename();

  // 1. Fields, flags and constants.
  Signal* expX = exponent(x, "expX");
  Signal* fracX = fraction(x, "fracX");
  const std::vector<Signal*> exc = getExceptions(x, enable, true, false);
  Signal* zeroX = exc[0];
  Signal* regX = exc[1];
  Signal* infX = exc[2];
  Signal* nanX = exc[3];
  Unsigned expType(wE);
  Unsigned fracType(wF);
  Unsigned bitType(1);
  Signal* cstAllOWE = constant(model, &expType, (1L << wE) - 1, "cstAllOWE", base);
  Signal* cstAllZWF = constant(model, &fracType, 0, "cstAllZWF", base);
  Signal* cstBias = constant(model, &expType, bias, "cstBias", base);
  Signal* cstBiasM1 = constant(model, &expType, bias - 1, "cstBiasM1", base);
  Signal* cstBiasPwF = constant(model, &expType, bias + wF, "cstBiasPwF", base);
  Signal* o = constant(model, &bitType, 1, "o", base);
  Fraction fType(q + wF + 1, false);
  Signal* cstZwSwF = constant(model, &fType, 0, "cstZwSwF", base);
  Unsigned lowType(q + wF);
  Signal* cstHalf = conc(o, constant(model, &lowType, 0, "cstZwSwFLow", base), "cstHalfwSwFP1", &fType);

  // 2. Range tests: an even integer, or |x| < 2^(-Q-1).
  Signal* xEvenInt = compareGT(expX, cstBiasPwF, enable, "xEvenInt");
  Signal* biasMwShiftMO = constant(model, &expType, bias - q - 1, "biasMwShiftMOTest", base);
  Signal* cosXIsOne = compareLT(expX, biasMwShiftMO, enable, "cosXIsOne");

  // 3 and 4. |x| modulo 2: the parity, the fraction f and its half bit.
  Signal* oFracX = add(o, fracX, enable, "oFracX");
  Signal* fxpX = nomora::piXFixedPoint(expX, oFracX, wE, wF, q, enable, "biasMwShiftMO", "fxpX");
  Signal* parity = msb(fxpX, "fxpXParity");
  Signal* f = range(fxpX, q + wF, 0, &fType, "fxpXFrac");
  Signal* halfParity = msb(f, "fxpXHalfParity");
  Signal* fIsZero = compareEQ(f, cstZwSwF, enable, "fxpXFracZero");
  Signal* fIsHalf = compareEQ(f, cstHalf, enable, "fxpXFracHalf");

  // 5. m = min(f, 1 - f); z = 1/2 - m without its zero bit of weight 1/2,
  // that is 1 - 2m on Q + wF bits.
  Signal* oneMinusF = range(sub(o, f, enable, "oMFxpXFracExt"), q + wF, 0, &fType, "oMFxpXFrac");
  Signal* m = mux(f, oneMinusF, msb(f, "msbFxpXFrac"), enable, "rangeReducedFxPX");
  FixedPoint halfType(1, 1, false);
  Signal* half = constant(model, &halfType, 1, "half", base);
  Signal* halfMinusM = sub(half, m, enable, "z_halfMRRFxPXE");
  const int fw = halfMinusM->fxp()->fraction();
  FixedPoint zType(fw - 1, fw, false);
  Signal* z = range(halfMinusM, fw - 2, 0, &zType, "z");

  // 6 to 8. Normalisation, exponent, table and polynomial.
  const nomora::PiXEvaluation ev =
      nomora::evaluatePiX(z, enable, params, wE, wF, q, "cosPiXTables", "peCosPiX", "DMFloatCosPiX");
  Unsigned topType(wF + 1);
  Signal* alignedZLow = range(ev.alignedZ, q + wF - 1, q - 1, &topType, "alignedZLow");
  Signal* expP = range(sub(cstBiasM1, ev.lzcZ, enable, "expHardCase"), wE - 1, 0, &expType, "expP");
  // 9. The truncated product and the rounding.
  Signal* product = truncMult(alignedZLow, ev.g, wF + 3, enable, "mul2xSinRes", false);
  const auto [fracRComp, expRComp] = nomora::roundPiXProduct(product, expP, wE, wF, enable);

  // 10. Special values.
  Signal* notOne = inv(cosXIsOne, enable, "invCosXIsOne");
  Signal* xIsInt = And(regX, Or(xEvenInt, And(fIsZero, notOne, enable, "fracZCosNotOne"), enable,
                                "evenIntCosNotOneFZ"),
                       enable, "xIsInt");
  Signal* xIsHalf = And(regX, fIsHalf, notOne, inv(xEvenInt, enable, "invXEvenInt"), enable, "xIsHalf");
  Signal* excRZero = reinterpret(xIsHalf, &bitType, "excRZero");
  Signal* excRInf = zero(model, "excRInf", base);
  Signal* excRNaN = Or(nanX, infX, enable, "excRNaN");
  Signal* frac = nullptr;
  Signal* exp = nullptr;
  Signal* code = nullptr;
  if (!fplib) {
    // 11. IEEE fields.
    Signal* bigCond = Or(cosXIsOne, xIsInt, fIsHalf, zeroX, excRZero, excRInf, enable, "bigCond");
    Signal* frac1 = mux(fracRComp, cstAllZWF, bigCond, enable, "fracRPostExc1");
    frac = mux(frac1, constant(model, &fracType, 1, "oneFracRPostExc2", base), excRNaN, enable, "fracRPostExc");
    Signal* exp1 = mux(expRComp, constant(model, &expType, 0, "zeroExpRPostExc", base), excRZero, enable,
                       "expRPostExc1");
    Signal* rInfOrNaN = Or(excRInf, excRNaN, enable, "rInfOrNaN");
    Signal* intZeroOne = Or(xIsInt, zeroX, cosXIsOne, enable, "xIntOrXZOrCosOne");
    exp = mux(exp1, cstAllOWE, cstBias, cstBias, conc(intZeroOne, rInfOrNaN, "concXIntOrXZOrCosOneRInfOrNaN"), enable,
              "expRPostExc");
  } else {
    // 12. FPLib fields and code.
    frac = mux(fracRComp, cstAllZWF, Or(cosXIsOne, xIsInt, fIsHalf, enable, "fracRPostExcSel"), enable,
               "fracRPostExc1");
    exp = mux(expRComp, cstBias, Or(xIsInt, cosXIsOne, enable, "xIntOrCosOne"), enable, "expRPostExc1");
    Unsigned codeType(2);
    code = table(conc(excRNaN, excRInf, excRZero, "excRAddr"), std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0},
                 &codeType, enable, "excR");
  }
  // 13. The sign.
  Signal* signComp = And(notOne, inv(xEvenInt, enable, "invXEvenIntSign"),
                         Xor(parity, halfParity, enable, "xParityXorHalfParity"), enable, "signRComp");
  // A NaN result (of a NaN or an infinity) is the positive NaN, as the
  // model gives it; the parity bits of its fields gave some NaN a sign.
  Signal* signR = And(inv(fIsHalf, enable, "invFxpXFracHalf"), signComp, inv(excRNaN, enable, "invExcRNaN"), enable,
                      "signR");
  // 14.
  if (fplib) {
    FPLib resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
    return conc(std::vector<Signal*>{frac, exp, signR, code}, "R", &resultType);
  }
  FloatingPoint resultType(static_cast<unsigned>(wE), static_cast<unsigned>(wF));
  return conc(std::vector<Signal*>{frac, exp, signR}, "R", &resultType);
}

} // namespace

// The datapath at the exponent width the results need: narrow formats
// compute wider and narrow the result, below the normal numbers a zero or,
// with subnormals (key 1), a subnormal number.
void DMFloatCosPiX::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                    vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options) {
  using namespace vorsk;
  ZARN_ASSERT(is.size()==1, nullptr);
  Signal* x = is[0];
  FloatingPoint* fpX = x->fp();
  ZARN_ASSERT(fpX!=NULL, "CosPi decompose kernel only accepts IEEE754 or FPLib formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  const std::string condition = nomora::piXCondition(m_wE, m_wF);
  if (!condition.empty()) nomora::raiseFormatUnsupported("DMFloatCosPiX", m_wE, m_wF, condition);
  const TabGenParams params = getTableParams(static_cast<int>(m_wF));
  os.push_back(nomora::atExponentWidth(
      x, nomora::piXExponentWidth(static_cast<int>(m_wE), static_cast<int>(m_wF)), false,
      options.isOptionValid(FUNC_GEN_OPT_SUBNORMALS), x->isFPL(),
      [&](Signal* xAt, bool) { return cosPiXDatapath(xAt, enable, params); }, enable, "cosPiX"));
}
