#pragma once
// What every fixed-point core shares around its datapath: the output stage
// that joins each result to the unit's former output net, the refusal of the
// formats and configurations a core cannot serve, and the look-up of a
// coefficient table before anything is built.
//
// The output stage of a result:
//   1. the output port is detached;
//   2. the bit select is named from the core's pattern (a Boost.Format
//      pattern such as "fxpDiv_uid%d") filled with the model's creation id
//      plus one, made unique with CModel::CreateLocalName and the base name
//      (the unit's name, or the one the core gives);
//   3. a CBitSelect of bits hi..lo joins the result's net to the detached
//      net; a result that lies on no CNet ends with the core's own
//      expression text;
//   4. widths are propagated, and a format is set on the bit select's
//      output port, only where the core asks for it.
// FxPOutputStage checks, when it is made and so before the core detaches
// any port, that every bit select is exactly as wide as its output port
// wherever that port has a format; a mismatch is refused with
// NOMORA_FORMAT_UNSUPPORTED. The floating-point cores' frame joins its
// results through bindResult as well.

#include <string>
#include <vector>

#include "mqx_common/format.h"
#include "nomora/framework/core_makeup.h"

struct TabGenParams;

namespace vorsk {
class Signal;
}

namespace nomora {

// Raises the keyed error NOMORA_FORMAT_UNSUPPORTED with the parameters
// "core", "format" and "condition". Never returns.
[[noreturn]] void refuseFormat(const std::string& core, const std::string& format, const std::string& condition);

// A port's format as refusals name it: "(w,f,s)", "(w,f,u)", "ieee(wE,wF)",
// "fplib(wE,wF)" or "none".
std::string formatText(const CFuncUnit::Port& port);

// Joins a net to an output port: detaches the port, names a CBitSelect of
// bits hi..lo from the pattern (filled with the prefix when it is not empty,
// then with the model's creation id plus one) through CreateLocalName with
// the base name, connects it from the net to the detached net and, when
// asked, propagates widths. Returns the bit select; its output port keeps
// the select's own width as its format.
CBitSelect* bindNet(CFuncUnit::Port* outputPort, const std::string& pattern, const std::string& prefix,
                    const std::string& base, int hi, int lo, CNet* net, bool propagate);
// The same for a result signal: a result on no CNet ends the process with
// the expression and message given (either may be empty).
CBitSelect* bindResult(CFuncUnit::Port* outputPort, const std::string& pattern, const std::string& prefix,
                       const std::string& base, int hi, int lo, vorsk::Signal* result,
                       const std::string& netExpression, const std::string& netMessage, bool propagate);

// How one result of a fixed-point core is joined to its output port.
struct ResultBinding {
  // The output port's index.
  int port = 0;
  // The bit select's name pattern, with one %d for the creation id plus
  // one.
  std::string pattern;
  // The base name of the bit select's name; empty: the unit's name.
  std::string base;
  // The bits the select takes.
  int hi = 0;
  int lo = 0;
  // Whether widths are propagated from the bit select.
  bool propagate = true;
  // The format set on the bit select's output port; NONE: none is set.
  mqx::Format format;
  // The restriction when the result lies on no net.
  std::string netExpression;
  std::string netMessage;

  int width() const { return hi - lo + 1; }
};

// The output stage of a fixed-point core's unit.
class FxPOutputStage {
public:
  // Checks every binding against its output port (see the top of the
  // file); call it before any port is detached.
  FxPOutputStage(CMathFunc* unit, std::string core, std::vector<ResultBinding> bindings);

  // Joins result k of the bindings; returns its bit select.
  CBitSelect* bind(std::size_t k, vorsk::Signal* result);
  // Joins a net (a core that passes an input through) as result k.
  CBitSelect* bindNet(std::size_t k, CNet* net);
  // Moves the bits binding k takes to start at lo, its width kept (a core
  // that knows where its result's bits lie only once it is built).
  void place(std::size_t k, int lo);

  const std::vector<ResultBinding>& bindings() const { return m_bindings; }

private:
  std::string baseOf(const ResultBinding& binding) const;
  void finish(const ResultBinding& binding, CBitSelect* select) const;

  CMathFunc* m_unit;
  std::string m_core;
  std::vector<ResultBinding> m_bindings;
};

// The address bits of the coefficient table that the request selects in the
// cache file, read as the table generator reads it. A file that holds no
// such table, and a table whose address takes more bits than the
// `argumentBits` it is read from, are refused with NOMORA_FORMAT_UNSUPPORTED
// naming the cache file and the request; nothing is built either way, so a
// core calls this before it detaches any port.
int requireCacheTable(const std::string& core, const std::string& format, const TabGenParams& request,
                      const std::string& cacheName, int argumentBits);

} // namespace nomora
