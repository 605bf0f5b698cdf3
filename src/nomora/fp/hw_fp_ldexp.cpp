// The scaling core: x 2^n for an integer n. Inputs x, n and the enable; one
// output.

#include "nomora/fp/hw_fp_ldexp.h"

#include "mqx_common/builders.h"
#include "nomora/framework/fp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFloatLdExp::DMFloatLdExp(int wE, int wF, int flag, int wI)
    : m_wE(static_cast<std::uint32_t>(wE)), m_wF(static_cast<std::uint32_t>(wF)), m_flag(flag), m_wI(wI) {}

DMFloatLdExp::DMFloatLdExp(const DMFloatLdExp& other) = default;
DMFloatLdExp& DMFloatLdExp::operator=(const DMFloatLdExp& other) = default;
DMFloatLdExp::~DMFloatLdExp() = default;

int DMFloatLdExp::getClassId() { return m_classId.getId(); }
int DMFloatLdExp::getTypeId() const { return getClassId(); }

// x 2^n at the first precision, neither flushed nor saturated (the format's
// packing gives the zero and the infinity the datapath gives).
void DMFloatLdExp::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t>, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
  mpfr_set(r, in[0].fp, MPFR_RNDN);
  const long n = mpfr_get_si(in[1].fp, MPFR_RNDN);
  mpfr_mul_2si(r, r, n, MPFR_RNDN);
  out.emplace_back(r);
}

// x and the output port are IEEE of one format; n is read as the port's
// integer, signed or unsigned as the port is.
bool DMFloatLdExp::decompose(CMathFunc* unit) {
  nomora::FPCoreFrame frame;
  frame.core = "DMFloatLdExp";
  frame.operands = {{"x"}, {"y", nomora::FPCoreFrame::Operand::PORT_INTEGER}};
  frame.acceptFPLib = false;
  frame.outputInFormatCheck = true;
  frame.formatCheck = {"", "DMFloatLsExp: input format unsupported"};
  frame.outputWidthCheck = nomora::FrameCheck{"portQ.getWE() == wExp && portQ.getWF() == wFrac", ""};
  nomora::FPCoreFrame::Output output;
  output.namePattern = "ldexpR_uid%d";
  output.resultNetCheck = {"sRN!=NULL", ""};
  output.select = nomora::FrameLayout::ieee();
  output.format = nomora::FrameLayout::ieee();
  frame.outputs = {output};
  return frame.decompose(unit, *this, m_wE, m_wF);
}

// One integer addition on the exponent field, two comparisons and a table
// that encodes the result class: zero below the exponent range, infinity
// above it, the fraction unchanged.
void DMFloatLdExp::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is,
                                   vorsk::Signal* enable, vorsk::FunctionGenerationOptions&) {
  ZARN_ASSERT(is.size()==2, nullptr);
  vorsk::Signal* x = is[0];
  vorsk::Signal* n = is[1];
  ZARN_ASSERT(x->fp()!=NULL, nullptr);
  m_wE = x->fp()->exp();
  m_wF = x->fp()->frac();
  const int wE = static_cast<int>(m_wE), wF = static_cast<int>(m_wF);
  vorsk::GenericModel* model = x->getModel();
  const std::string base = x->basename();

  vorsk::Signal* expX = exponent(x, "expX");
  vorsk::Signal* signX = sign(x, "signX");
  vorsk::Signal* fracX = fraction(x, "fracX");
  const std::vector<vorsk::Signal*> excX = getExceptions(x, enable, true, false, "excX");
  vorsk::Signal* zeroX = excX[0];
  vorsk::Signal* regX = excX[1];
  vorsk::Signal* infX = excX[2];
  vorsk::Signal* nanX = excX[3];

  vorsk::Signal* expSum = add(expX, n, enable, "expSum");
  vorsk::Unsigned expType(wE);
  const std::int64_t allOnes = (std::int64_t{1} << wE) - 1;
  vorsk::Signal* infConst = constant(model, &expType, allOnes, "infConst", base);
  vorsk::Signal* zeroConst = constant(model, &expType, 0, "zeroConst", base);
  vorsk::Signal* sumInf = compareGTE(expSum, infConst, enable, "sumInf");
  vorsk::Signal* sumZero = compareLTE(expSum, zeroConst, enable, "sumZero");
  vorsk::Signal* excXRAndSumInf = And(regX, sumInf, enable, "excXRAndSumInf");
  vorsk::Signal* excRInf = Or(infX, excXRAndSumInf, enable, "excRInf");
  vorsk::Signal* excXRAndSumZero = And(regX, sumZero, enable, "excXRAndSumZero");
  vorsk::Signal* excRZero = Or(zeroX, excXRAndSumZero, enable, "excRZero");
  vorsk::Signal* concExc = conc(nanX, excRInf, excRZero, "concExc");
  vorsk::Unsigned codeType(2);
  vorsk::Signal* excREnc = table(concExc, std::vector<std::int64_t>{1, 0, 2, 2, 3, 3, 3, 3}, &codeType, enable, "excREnc");

  vorsk::Unsigned fracType(wF);
  vorsk::Signal* zeroFracRPostExc = constant(model, &fracType, 0, "zeroFracRPostExc", base);
  vorsk::Signal* fracXU = reinterpret(fracX, &fracType, "fracXU");
  vorsk::Signal* oneFracRPostExc2 = constant(model, &fracType, 1, "oneFracRPostExc2", base);
  vorsk::Signal* fracRPostExc =
      mux(zeroFracRPostExc, fracXU, zeroFracRPostExc, oneFracRPostExc2, excREnc, enable, "fracRPostExc");
  vorsk::Signal* zeroExpRPostExc = constant(model, &expType, 0, "zeroExpRPostExc", base);
  vorsk::Signal* expRFinal = range(expSum, wE - 1, 0, &expType, "expRFinal");
  vorsk::Signal* oneExpRPostExc2 = constant(model, &expType, allOnes, "oneExpRPostExc2", base);
  vorsk::Signal* expRPostExc =
      mux(zeroExpRPostExc, expRFinal, oneExpRPostExc2, oneExpRPostExc2, excREnc, enable, "expRPostExc");
  // A NaN is written with sign 0.
  vorsk::Signal* signR = And(signX, inv(nanX, enable, "invNaNX"), enable, "signR");
  vorsk::FloatingPoint fpType(m_wE, m_wF);
  os.push_back(conc(signR, expRPostExc, fracRPostExc, "R", &fpType));
}
