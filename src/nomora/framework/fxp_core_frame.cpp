// The output stage of the fixed-point cores, their format refusals and the
// coefficient-table look-up.

#include "nomora/framework/fxp_core_frame.h"

#include <boost/format.hpp>

#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace nomora {

namespace {

// Returns a pointer into the given string, so it holds only while that string lives unchanged.
// Empty text becomes null, which tells the assert handler that there is no text.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// The order is input precision, output precision, degree: a request for 16, 18 and 2 reads "(16,
// 18, 2)".
std::string requestText(const TabGenParams& request) {
  return "(" + std::to_string(request.inPrecision) + ", " + std::to_string(request.outPrecision) + ", " +
         std::to_string(request.degree) + ")";
}

} // namespace

// The header declares this [[noreturn]], so the message call must not come back. Callers rely on
// that and have no fallback behind a refusal.
void refuseFormat(const std::string& core, const std::string& format, const std::string& condition) {
  OSRLA_showErrorMessage("NOMORA_FORMAT_UNSUPPORTED", {{"core", core}, {"format", format}, {"condition", condition}});
}

std::string formatText(const CFuncUnit::Port& port) { return port.getFormat().toString(); }

CBitSelect* bindNet(CFuncUnit::Port* outputPort, const std::string& pattern, const std::string& prefix,
                    const std::string& base, int hi, int lo, CNet* net, bool propagate) {
  ZARN_ASSERT(outputPort != nullptr && !outputPort->isInput() && net != nullptr,
              "a net is joined to an output port of the unit");
  CModel* model = outputPort->GetUnit()->GetModel();
  // The old net has to be taken off the port before the bit select can drive it in the unit's
  // place.
  CNet* oldNet = outputPort->disconnectAndGetOldNet();
  boost::format name(pattern);
  // Boost.Format throws when the arguments don't match the placeholders, so a pattern needs two of
  // them with a prefix and one without. With creation id 41, "fxpDiv_uid%d" gives "fxpDiv_uid42".
  if (!prefix.empty()) name % prefix;
  name % (model->getCreationId() + 1);
  auto* select = new CBitSelect(model, model->CreateLocalName(boost::str(name), base), hi, lo);
  select->Connect(oldNet, net);
  if (propagate) select->PropagateClocksAndWidths(nullptr);
  return select;
}

CBitSelect* bindResult(CFuncUnit::Port* outputPort, const std::string& pattern, const std::string& prefix,
                       const std::string& base, int hi, int lo, vorsk::Signal* result,
                       const std::string& netExpression, const std::string& netMessage, bool propagate) {
  // A null result and a connection that is not a CNet both end up as null here, so one check
  // covers both.
  auto* resultNet = dynamic_cast<CNet*>(result != nullptr ? result->getConnection() : nullptr);
  if (resultNet == nullptr)
    ::zarn_assert_handler(textOrNull(netExpression), __FILE__, __LINE__, __PRETTY_FUNCTION__, textOrNull(netMessage));
  // hi counts from zero: a result of 8 bits allows hi up to 7.
  ZARN_ASSERT(result->getType() != nullptr && result->getType()->width() > hi,
              "the bit select takes bits of the result that the result has");
  return bindNet(outputPort, pattern, prefix, base, hi, lo, resultNet, propagate);
}

FxPOutputStage::FxPOutputStage(CMathFunc* unit, std::string core, std::vector<ResultBinding> bindings)
    : m_unit(unit), m_core(std::move(core)), m_bindings(std::move(bindings)) {
  ZARN_ASSERT(m_unit != nullptr, "a fixed-point core joins its results to the unit that holds it");
  // Walks the member, because the parameter has been moved from by now.
  for (const ResultBinding& binding : m_bindings) {
    ZARN_ASSERT(binding.port >= 0 && binding.port < m_unit->countOutPorts(), "a binding names an output port");
    const CFuncUnit::Port* port = m_unit->getOutPort(binding.port);
    const mqx::Format& format = port->getFormat();
    // A binding of bits 17..2 is 16 bits wide, so it passes on a 16-bit port and is refused on an
    // 18-bit one. The first mismatch ends the check.
    if (format.kind != mqx::Format::NONE && format.width() != binding.width())
      refuseFormat(m_core, formatText(*port),
                   "the output port " + port->getName() + " of unit " + m_unit->GetName() + " has " +
                       std::to_string(format.width()) + " bits where the core's result has " +
                       std::to_string(binding.width()));
  }
}

CBitSelect* FxPOutputStage::bind(std::size_t k, vorsk::Signal* result) {
  ZARN_ASSERT(k < m_bindings.size(), "a result has its binding");
  const ResultBinding& b = m_bindings[k];
  CBitSelect* select = bindResult(m_unit->getOutPort(b.port), b.pattern, std::string(), baseOf(b), b.hi, b.lo, result,
                                  b.netExpression, b.netMessage, b.propagate);
  finish(b, select);
  return select;
}

CBitSelect* FxPOutputStage::bindNet(std::size_t k, CNet* net) {
  ZARN_ASSERT(k < m_bindings.size(), "a result has its binding");
  const ResultBinding& b = m_bindings[k];
  // The qualified name is needed: inside the class, the member bindNet hides the free function.
  CBitSelect* select =
      nomora::bindNet(m_unit->getOutPort(b.port), b.pattern, std::string(), baseOf(b), b.hi, b.lo, net, b.propagate);
  finish(b, select);
  return select;
}

void FxPOutputStage::place(std::size_t k, int lo) {
  ZARN_ASSERT(k < m_bindings.size(), "a result has its binding");
  ResultBinding& b = m_bindings[k];
  // hi must be set first, since width() reads the old lo. Moving bits 9..2 to lo = 5 gives 12..5,
  // still 8 bits, so the constructor's width check stays valid. A move counts only if it comes
  // before the result is joined.
  b.hi = lo + b.width() - 1;
  b.lo = lo;
}

std::string FxPOutputStage::baseOf(const ResultBinding& binding) const {
  return binding.base.empty() ? m_unit->GetName() : binding.base;
}

void FxPOutputStage::finish(const ResultBinding& binding, CBitSelect* select) const {
  // Runs after the join, so the format is set once any width propagation is done.
  if (binding.format.kind != mqx::Format::NONE) select->getOutPort(CBitSelect::O_DATA0)->setFormat(binding.format);
}

int requireCacheTable(const std::string& core, const std::string& format, const TabGenParams& request,
                      const std::string& cacheName, int argumentBits) {
  int addressBits = 0;
  try {
    // The generator serves only to read the number of intervals and is gone at the end of the try
    // block. Only exceptions thrown as C strings become a refusal; others pass through to the
    // caller.
    const DMFxPTableGenerator probe(false, {request}, {cacheName});
    addressBits = static_cast<int>(simulation::bitsForAddr(probe.getIntervals()));
  } catch (const char*) {
    refuseFormat(core, format,
                 "the coefficient cache file \"" + cacheName + "\" holds no table for the request " +
                     requestText(request));
  }
  // Equality is accepted: 6 address bits can be read from a 6-bit argument, 7 cannot.
  if (addressBits > argumentBits)
    refuseFormat(core, format,
                 "the table of the request " + requestText(request) + " in \"" + cacheName + "\" reads " +
                     std::to_string(addressBits) + " address bits of an argument of " + std::to_string(argumentBits) +
                     " bits");
  return addressBits;
}

} // namespace nomora
