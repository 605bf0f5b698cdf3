// The floating-point format conversion core: an IEEE number of one format to
// the nearest number of another (by default single to double precision).
// Input x and the enable; one output.

#include "nomora/fxp/hw_ieee_to_ieee.h"

#include <algorithm>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/fxp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

DMFPIEEEToFPIEEE::DMFPIEEEToFPIEEE(unsigned wEi, unsigned wFi, unsigned wEo, unsigned wFo)
    : m_wEi(wEi), m_wFi(wFi), m_wEo(wEo), m_wFo(wFo) {}

DMFPIEEEToFPIEEE::DMFPIEEEToFPIEEE(const DMFPIEEEToFPIEEE& other) = default;
DMFPIEEEToFPIEEE& DMFPIEEEToFPIEEE::operator=(const DMFPIEEEToFPIEEE& other) = default;
DMFPIEEEToFPIEEE::~DMFPIEEEToFPIEEE() = default;

int DMFPIEEEToFPIEEE::getClassId() { return m_classId.getId(); }
int DMFPIEEEToFPIEEE::getTypeId() const { return getClassId(); }

void DMFPIEEEToFPIEEE::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                                std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions.at(0)));
  // The mode passed (to nearest unless a caller asks for a direction), so
  // that a faithful comparison can bracket the datapath's ties, which it
  // rounds away from zero.
  mpfr_set(r, in.at(0).fp, roundings.empty() ? MPFR_RNDN : roundings[0]);
  out.emplace_back(r);
}

bool DMFPIEEEToFPIEEE::decompose(CMathFunc* unit) {
  CFuncUnit::Port* portX = unit->getInPort(0);
  CFuncUnit::Port* portR = unit->getOutPort(0);
  if (!portX->isIEEE())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFPIEEEToFPIEEE: input format unsupported");
  m_wEi = static_cast<std::uint32_t>(portX->getWE());
  m_wFi = static_cast<std::uint32_t>(portX->getWF());
  if (!portR->isIEEE())
    ::zarn_assert_handler(nullptr, __FILE__, __LINE__, __PRETTY_FUNCTION__, "DMFPIEEEToFPIEEE: output unsupported");
  m_wEo = static_cast<std::uint32_t>(portR->getWE());
  m_wFo = static_cast<std::uint32_t>(portR->getWF());
  const int wEi = static_cast<int>(m_wEi), wFi = static_cast<int>(m_wFi);
  const int wEo = static_cast<int>(m_wEo), wFo = static_cast<int>(m_wFo);
  nomora::FxPOutputStage stage(unit, "DMFPIEEEToFPIEEE",
                               {{0, "outR_uid%d", "", wFo + wEo, 0, true, mqx::Format::ieee(wEo, wFo), "osN!=NULL", ""}});

  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  CNet* inputNet = portX->disconnectAndGetOldNet();
  CNet* enableNet = unit->getInPort(1)->disconnectAndGetOldNet();

  // Equal formats: the bits pass unchanged.
  if (wEo == wEi && wFo == wFi) {
    stage.bindNet(0, inputNet);
    return true;
  }

  vorsk::Signal* x = buildFPSignal(model, inputNet, true, wEi, wFi, "x", base);
  auto* en = new vorsk::Signal(model, enableNet, model->adoptType(new vorsk::Boolean()), "enableSignal", base);
  auto S = [&](int n) { return model->newType(mqx::Format::fixed(n, 0, true)); };
  auto U = [&](int n) { return model->newType(mqx::Format::fixed(n, 0, false)); };

  // The difference of the two biases.
  vorsk::Signal* cstBiasOut = constant(model, S(std::max(wEi, wEo) + 1),
                                       (std::int64_t{1} << (wEo - 1)) - (std::int64_t{1} << (wEi - 1)), "cstBiasOut",
                                       base);
  const std::vector<vorsk::Signal*> flags = getExceptions(x, en, true, false);
  vorsk::Signal* fracX = fraction(x, "fracX");
  vorsk::Signal* expX = exponent(x, "expX");

  vorsk::Signal* fracR = nullptr;
  vorsk::Signal* expR = nullptr;
  vorsk::Signal* expRExt = nullptr;
  if (wFo < wFi) {
    // One adder chain rebiases and rounds half up: the kept fraction and one
    // rounding bit, the rounding bit's unit added; a carry out of the
    // fraction goes into the exponent.
    vorsk::Signal* fracXWOP1 = topRange(fracX, wFo + 1, model->newType(mqx::Format::fixed(wFo + 1, wFo + 1, false)),
                                        "fracXWOP1");
    vorsk::Signal* expXFracX = add(expX, fracXWOP1, en, "expXFracX");
    vorsk::Signal* rndExpUpdate = add(cstBiasOut, ulp(fracXWOP1, "rndBit"), en, "rndExpUpdate");
    vorsk::Signal* expFracR = add(expXFracX, rndExpUpdate, en, "expFracR");
    const int top = mqx::Format::of(expFracR->getType()).w - 1;
    fracR = range(expFracR, wFo, 1, U(wFo), "fracR");
    expR = range(expFracR, wFo + wEo, wFo + 1, U(wEo), "expR");
    expRExt = range(expFracR, top, wFo + 1, S(top - wFo), "expRExt");
  } else {
    // Equal fraction widths need no padding (a width-0 constant is no
    // signal worth building).
    fracR = wFo == wFi ? fracX : conc(fracX, constant(model, U(wFo - wFi), std::int64_t{0}, "zP", base), "fracR");
    expRExt = add(expX, cstBiasOut, en, "expRExt");
    expR = range(expRExt, wEo - 1, 0, U(wEo), "expR");
  }

  vorsk::Signal* expUdf = compareLTE(expRExt, zero(model, "", base), en, "expUdf");
  vorsk::Signal* expWEOutAllO = constant(model, U(wEo), (std::int64_t{1} << wEo) - 1, "expWEOutAllO", base);
  vorsk::Signal* expOvf = compareGTE(expRExt, expWEOutAllO, en, "expOvf");
  vorsk::Signal* excRZero = Or(flags[0], And(flags[1], expUdf, en, "inRegAndUdf"), en, "excRZero");
  vorsk::Signal* excRInf = Or(flags[2], And(flags[1], expOvf, en, "inRegAndOvf"), en, "excRInf");
  vorsk::Signal* concExc = conc(flags[3], excRInf, excRZero, "concExc");
  vorsk::Signal* excREnc = table(concExc, std::vector<std::int64_t>{1, 0, 2, 0, 3, 0, 0, 0}, U(2), en, "excREnc");

  vorsk::Signal* zeroFrac = constant(model, U(wFo), std::int64_t{0}, "zeroFracRPostExc", base);
  vorsk::Signal* oneFrac = constant(model, U(wFo), std::int64_t{1}, "oneFracRPostExc2", base);
  vorsk::Signal* fracRPostExc = mux(zeroFrac, fracR, zeroFrac, oneFrac, excREnc, en, "fracRPostExc");
  vorsk::Signal* zeroExp = constant(model, U(wEo), std::int64_t{0}, "zeroExpRPostExc", base);
  vorsk::Signal* onesExp = constant(model, U(wEo), (std::int64_t{1} << wEo) - 1, "oneExpRPostExc2", base);
  vorsk::Signal* expRPostExc = mux(zeroExp, expR, onesExp, onesExp, excREnc, en, "expRPostExc");
  vorsk::Signal* fpRes = conc(sign(x, "signX"), expRPostExc, fracRPostExc, "fpRes",
                              model->adoptType(new vorsk::FloatingPoint(wEo, wFo)));
  stage.bind(0, fpRes);
  return true;
}
