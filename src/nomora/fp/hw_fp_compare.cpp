// The floating-point comparison core: one relation of x and y (-2 <, -1 <=,
// 0 =, 1 >=, 2 >, 3 !=). Inputs x, y and the enable; a one-bit output.

#include "nomora/fp/hw_fp_compare.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatCompare::DMFloatCompare(unsigned wE, unsigned wF, int cmpType) : m_wE(wE), m_wF(wF), m_cmpType(cmpType) {}

DMFloatCompare::DMFloatCompare(const DMFloatCompare& other) = default;
DMFloatCompare& DMFloatCompare::operator=(const DMFloatCompare& other) = default;
DMFloatCompare::~DMFloatCompare() = default;

int DMFloatCompare::getClassId() { return m_classId.getId(); }
int DMFloatCompare::getTypeId() const { return getClassId(); }

// 1 or +0 at the first precision. Every relation with a NaN gives +0, the
// not-equal relation included; a comparison type outside -2 to 3 gives
// x > y.
void DMFloatCompare::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                              std::vector<mpfr_rnd_t>, bool) {
  mpfr_srcptr x = in[0].fp;
  mpfr_srcptr y = in[1].fp;
  bool result = false;
  switch (m_cmpType) {
  case -2:
    result = mpfr_less_p(x, y) != 0;
    break;
  case -1:
    result = mpfr_lessequal_p(x, y) != 0;
    break;
  case 0:
    result = mpfr_equal_p(x, y) != 0;
    break;
  case 1:
    result = mpfr_greaterequal_p(x, y) != 0;
    break;
  case 2:
    result = mpfr_greater_p(x, y) != 0;
    break;
  case 3:
    result = !mpfr_nan_p(x) && !mpfr_nan_p(y) && !mpfr_equal_p(x, y);
    break;
  default:
    result = mpfr_cmp(x, y) > 0;
    break;
  }
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set_ui(r, result ? 1 : 0, MPFR_RNDN);
  out.emplace_back(r);
}

bool DMFloatCompare::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatCompare";
  frame.operands = {{"x"}, {"y"}};
  frame.acceptFPLib = false;
  frame.formatCheck = {"", "DMFloatCompare: input format unsupported"};
  frame.operandWidthCheck = {"portY.getWE() == (int)m_wE && portY.getWF() == (int)m_wF", ""};
  // The relation as the kernel's comparison type: -2 (LT) to 3 (NEQ) give
  // 0 to 5.
  if (m_cmpType < -2 || m_cmpType > 3) ZARN_FAIL("Code should be unreachable");
  nomora::FPCoreFrame::Option relation;
  relation.key = vorsk::FUNC_GEN_OPT_CMPTYPE;
  relation.value = nomora::FPCoreFrame::Option::CMP_TYPE;
  relation.number = m_cmpType + 2;
  frame.options = {relation};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "R_uid%d";
  output.resultNetCheck = {"rPostExcN!=NULL", ""};
  output.select = nomora::FrameLayout::ofBits(1);
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// The magnitudes (exponent above fraction, as unsigned integers) order
// zeros, subnormals, normal numbers and infinities; the signs decide the
// rest. Only true zeros raise the zero flags, so a subnormal is not zero.
// A NaN operand gives 0 for every relation.
void DMFloatCompare::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                     vorsk::Signal* enable, vorsk::FunctionGenerationOptions& genOp) {
  using vorsk::FUNC_GEN_OPT_CMPTYPE;
  ZARN_ASSERT(is.size()==2, nullptr);
  ZARN_ASSERT(genOp.isOptionValid(FUNC_GEN_OPT_CMPTYPE), nullptr);
  auto* cmpTypeOptVal = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionCmpTypes>*>(
      genOp.getOption(FUNC_GEN_OPT_CMPTYPE));
  ZARN_ASSERT(cmpTypeOptVal!=NULL, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* y = is[1];
  vorsk::FloatingPoint* fpX = x->fp();
  vorsk::FloatingPoint* fpY = y->fp();
  ZARN_ASSERT(fpX!=NULL && fpY!=NULL, "Compare decompose kernel only accepts IEEE754 formats");
  m_wE = fpX->exp();
  m_wF = fpX->frac();
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, false, false, "excX");
  const std::vector<vorsk::Signal*> excY = getExceptions(y, enable, false, false, "excY");
  vorsk::Signal* zeroX = excX[0];
  vorsk::Signal* nanX = excX[3];
  vorsk::Signal* zeroY = excY[0];
  vorsk::Signal* nanY = excY[3];
  vorsk::Signal* oneIsNaN = Or(nanX, nanY, enable, "oneIsNaN");

  // The magnitudes, each in its own operand's widths.
  auto magnitude = [&](vorsk::Signal* s, const std::string& n) {
    vorsk::FloatingPoint* f = s->fp();
    vorsk::Signal* e = exponent(s, "exp" + n);
    vorsk::Signal* fr = fraction(s, "frac" + n);
    vorsk::Signal* ef = conc(e, fr, "expFrac" + n);
    vorsk::Unsigned type(static_cast<int>(f->exp() + f->frac()));
    return reinterpret(ef, &type, "expFrac" + n + "R");
  };
  vorsk::Signal* expFracXR = magnitude(x, "X");
  vorsk::Signal* expFracYR = magnitude(y, "Y");
  vorsk::Signal* efxGTefy = compareGT(expFracXR, expFracYR, enable, "efxGTefy");
  vorsk::Signal* efxLTefy = compareLT(expFracXR, expFracYR, enable, "efxLTefy");
  vorsk::Signal* efxGTEefy = compareGTE(expFracXR, expFracYR, enable, "efxGTEefy");
  vorsk::Signal* efxLTEefy = compareLTE(expFracXR, expFracYR, enable, "efxLTEefy");

  vorsk::Signal* zeroInputs = And(zeroX, zeroY, enable, "zeroInputs");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* signY = sign(y, "signY");

  vorsk::Unsigned twoType(2);
  vorsk::Signal* two = constant(model, &twoType, 2, "two", base);
  auto sxEQsy = [&]() {
    vorsk::Signal* xorSigns = Xor(signX, signY, enable, "xorSigns");
    return inv(xorSigns, enable, "sxEQsy");
  };
  auto oneNonZero = [&]() {
    vorsk::Signal* invExcXZ = inv(zeroX, enable, "invExcXZ");
    vorsk::Signal* invExcYZ = inv(zeroY, enable, "invExcYZ");
    return Or(invExcXZ, invExcYZ, enable, "oneNonZero");
  };
  // sxEQsy AND (signX ? whenNegative : whenPositive).
  auto sameSignTerm = [&](vorsk::Signal* whenPositive, vorsk::Signal* whenNegative) {
    vorsk::Signal* expFracCompMux = mux(whenPositive, whenNegative, signX, enable, "expFracCompMux");
    return And(sxEQsy(), expFracCompMux, enable, "sxEQsyExpFracCompMux");
  };
  auto bothZero = [&]() { return And(zeroX, zeroY, enable, "bothZero"); };
  // The whole patterns as unsigned integers.
  auto rCmp = [&]() {
    vorsk::Unsigned type(static_cast<int>(m_wE + m_wF + 1));
    vorsk::Signal* xr = reinterpret(x, &type, "x");
    vorsk::Signal* yr = reinterpret(y, &type, "y");
    return compareEQ(xr, yr, enable, "rCmp");
  };

  // x's sign below y's ({1, 0}: "two") in the order the relation asks.
  auto signsOrdered = [&](vorsk::Signal* first, vorsk::Signal* second, const std::string& concName,
                          const std::string& name) {
    return compareEQ(conc(first, second, concName), two, enable, name);
  };
  // A strict relation holds for equal signs by the magnitudes, and for
  // ordered signs unless both operands are zeros; a loose one also for
  // ordered signs and for two zeros.
  auto strict = [&](vorsk::Signal* signTerm, vorsk::Signal* whenPositive, vorsk::Signal* whenNegative) {
    vorsk::Signal* term = sameSignTerm(whenPositive, whenNegative);
    vorsk::Signal* rc2 = And(signTerm, oneNonZero(), enable, "rc2");
    return Or(term, rc2, enable, "r");
  };
  auto loose = [&](vorsk::Signal* signTerm, vorsk::Signal* whenPositive, vorsk::Signal* whenNegative) {
    return Or(sameSignTerm(whenPositive, whenNegative), signTerm, zeroInputs, enable, "r");
  };

  vorsk::Signal* r = nullptr;
  switch (cmpTypeOptVal->getValue()) {
  case vorsk::FUNC_GEN_CMP_LT:
    r = strict(signsOrdered(signX, signY, "concSXSY", "sxLTsy"), efxLTefy, efxGTefy);
    break;
  case vorsk::FUNC_GEN_CMP_LE:
    r = loose(signsOrdered(signX, signY, "concSXSY", "sxLTsy"), efxLTEefy, efxGTEefy);
    break;
  case vorsk::FUNC_GEN_CMP_EQ:
    r = Or(rCmp(), bothZero(), enable, "r");
    break;
  case vorsk::FUNC_GEN_CMP_GE:
    r = loose(signsOrdered(signY, signX, "concSYSX", "sxGTsy"), efxGTEefy, efxLTEefy);
    break;
  case vorsk::FUNC_GEN_CMP_GT:
    r = strict(signsOrdered(signY, signX, "concSYSX", "sxGTsy"), efxGTefy, efxLTefy);
    break;
  case vorsk::FUNC_GEN_CMP_NEQ:
    r = Nor(rCmp(), bothZero(), enable, "r");
    break;
  default:
    ZARN_FAIL("Code should be unreachable");
  }
  os.push_back(mux(r, zero(model, "zeroBit", base), oneIsNaN, enable, "rPostExc"));
}
