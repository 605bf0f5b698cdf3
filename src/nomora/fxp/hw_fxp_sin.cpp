// The fixed-point sine core: sin(x) at the precision of the result format.
// Input x and the enable; one output.

#include "nomora/fxp/hw_fxp_sin.h"

#include <memory>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/fxp_core_frame.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"

namespace {

const char* const kCore = "DMFxPSin";
const char* const kCache = "sin.cache";

mqx::Format formatOf(const vorsk::FixedPoint& f) { return mqx::Format::fixed(f.width(), f.fraction(), f.sign()); }

// A port without a format takes the core's; a port with another is refused.
void requirePortFormat(CFuncUnit::Port* port, const mqx::Format& format) {
  if (port->getFormat().kind == mqx::Format::NONE) {
    port->setFormat(format);
    return;
  }
  if (port->getFormat() != format)
    nomora::refuseFormat(kCore, nomora::formatText(*port),
                         "the port " + port->getName() + " does not carry the core's format " + format.toString());
}

} // namespace

DMFxPSin::DMFxPSin(vorsk::FixedPoint* argumentFormat, vorsk::FixedPoint* resultFormat)
    : m_argumentFormat(argumentFormat), m_resultFormat(resultFormat) {}

DMFxPSin::DMFxPSin(const DMFxPSin& other) = default;
DMFxPSin& DMFxPSin::operator=(const DMFxPSin& other) = default;
DMFxPSin::~DMFxPSin() = default;

int DMFxPSin::getClassId() { return m_classId.getId(); }
int DMFxPSin::getTypeId() const { return getClassId(); }

void DMFxPSin::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                        std::vector<mpfr_rnd_t> roundings, bool) {
  mpfr_ptr r = NumValue::allocateMPFR(static_cast<mpfr_prec_t>(precisions.at(0)));
  mpfr_sin(r, in.at(0).fp, roundings.at(0));
  out.emplace_back(r);
}

bool DMFxPSin::decompose(CMathFunc* unit) {
  ZARN_ASSERT(m_argumentFormat != nullptr && m_resultFormat != nullptr, "the sine is made with its two formats");
  const mqx::Format argument = formatOf(*m_argumentFormat), result = formatOf(*m_resultFormat);
  const int wi = argument.w, wo = result.w;
  // The coefficient tables approximate sin(u) for u in [0, 1) by values in
  // [0, 1): the argument is an unsigned pure fraction, and so is the result,
  // whose bits are the first wo fraction bits of the polynomial.
  if (argument.s || argument.f != wi || wi < 1)
    nomora::refuseFormat(kCore, argument.toString(), "the argument is no unsigned pure fraction");
  if (result.s || result.f != wo || wo < 1)
    nomora::refuseFormat(kCore, result.toString(), "the result is no unsigned pure fraction");
  const std::string format = argument.toString() + " to " + result.toString();
  const TabGenParams request{wi, wo, 2};
  nomora::requireCacheTable(kCore, format, request, kCache, wi);
  requirePortFormat(unit->getInPort(0), argument);
  requirePortFormat(unit->getOutPort(0), result);
  nomora::FxPOutputStage stage(unit, kCore,
                               {{0, "R_uid%d", "", wo - 1, 0, false, mqx::Format(), "peFxpSinN!=NULL", ""}});

  CModel* model = unit->GetModel();
  const std::string base = unit->GetName();
  auto* x = new vorsk::Signal(model, unit->getInPort(0)->disconnectAndGetOldNet(),
                              model->adoptType(new vorsk::FixedPoint(*m_argumentFormat)), "x", base);
  auto* en = new vorsk::Signal(model, unit->getInPort(1)->disconnectAndGetOldNet(),
                               model->adoptType(new vorsk::FixedPoint(1, 0, false)), "enableSignal", base);

  const std::unique_ptr<TableGeneratorOutput> table(
      tableGenerator(x, en, TableGeneratorOptions(request, false, kCache), "invTabGen"));
  const int a = table->addressBits;
  // The bits below the table's address, at their own weights. A table that
  // takes every bit of x (the finest records of the cache) leaves no
  // argument: the polynomial is its constant coefficient.
  vorsk::Signal* p = table->coefficients.at(0);
  if (wi > a) {
    vorsk::FixedPoint yPType(wi - a, argument.f, argument.s);
    vorsk::Signal* yP = range(x, wi - a - 1, 0, &yPType, "yP");
    p = polynomialEvaluator(yP, table->coefficients, en, "fxpSinPolyEval");
  }
  // The first wo fraction bits of the polynomial, cut without rounding.
  const int L = p->fxp() != nullptr ? p->fxp()->fraction() : 0;
  ZARN_ASSERT(L >= wo, "the polynomial has as many fraction bits as the result takes");
  stage.place(0, L - wo);
  stage.bind(0, p);
  return true;
}
