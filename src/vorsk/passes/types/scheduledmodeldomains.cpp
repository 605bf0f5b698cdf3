// The domains of a model's inputs and outputs before generation.

#include <set>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// Names compared by identity (interned values).
using NameSet = std::set<const Value*>;

} // namespace

// Runs domain inference over the whole design on each call and then picks out the entries of one
// model instance. Names without an inferred domain are left out of both maps.
ScheduledModelDomains ScheduledModelDomains::inferFromModel(const Model& model,
                                                            const std::vector<const Block*>& refChain) {
  const DomainAnalysisInfo analysis = DomainInference::inferDomains(model.getDesign());
  ValueMap inputs;
  ValueMap outputs;

  // Seen from outside when the instance sits in a model that is not
  // circuit-timed; from inside otherwise.
  bool outside = false;
  if (!refChain.empty()) {
    // The parameter is read from the model that holds the instance, not from the instance's own
    // model, and an absent one counts as not circuit-timed. With an empty chain nothing holds the
    // model, so the view from inside is used.
    ValueRefBase<const Value> timed = refChain.back()->getModel()[PureValueRef(A_SYNTH_CIRCUIT_TIMED)];
    outside = !timed.valid() || timed == A_FALSE;
  }

  if (outside) {
    const Block& instance = *refChain.back();
    // An instance's ports and wires belong to the model that holds it, so their chain stops before
    // the instance: for {a, b} the ports of b are looked up under {a}. Look-ups are exact on the
    // chain, so the full chain would not match.
    const RefChain outer(refChain.begin(), refChain.end() - 1);
    for (const Port& port : instance.ports()) {
      PureValueRef domain = analysis.getDomain(port, outer);
      if (domain.valid()) inputs[port.getName()] = domain;
    }
    for (const Wire& wire : instance) {
      PureValueRef domain = analysis.getDomain(wire, outer);
      if (domain.valid()) outputs[wire.getName()] = domain;
    }
    return createScheduledModelDomains(inputs, outputs);
  }

  const DomainInference::DomainDeliminators boundaries = DomainInference::parseScheduledDomainsParameter(model);
  if (const Block* in = model.getInputBlock()) {
    NameSet excluded;
    // A wire of the input block that is itself declared as a begin is left out of the inputs;
    // ports of the output block declared as ends are treated alike further down.
    for (const DomainInference::DomainDeliminator& begin : boundaries.begins)
      if (begin.block == in && begin.wire && begin.kind == 0) excluded.insert(begin.wire->getName().get_ptr());
    for (const Wire& wire : *in) {
      if (excluded.count(wire.getName().get_ptr())) continue;
      PureValueRef domain = analysis.getDomain(wire, refChain);
      if (domain.valid()) inputs[wire.getName()] = domain;
    }
  }
  if (const Block* out = model.getOutputBlock()) {
    NameSet excluded;
    for (const DomainInference::DomainDeliminator& end : boundaries.ends)
      if (end.block == out && end.port && end.kind == 1) excluded.insert(end.port->getName().get_ptr());
    for (const Port& port : out->ports()) {
      if (excluded.count(port.getName().get_ptr())) continue;
      PureValueRef domain = analysis.getDomain(port, refChain);
      if (domain.valid()) outputs[port.getName()] = domain;
    }
  }
  return createScheduledModelDomains(inputs, outputs);
}

} // namespace vorsk
