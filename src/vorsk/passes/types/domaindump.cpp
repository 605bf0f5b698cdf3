// Writing inferred schedule domains into block parameters.

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace DomainInference {

namespace {
// These tags are part of the stored keys and values, so whoever reads the parameters back has to
// match them.
const StaticString refChainTag("refChainTag");
const StaticString portsPartTag("portsPartTag");
const StaticString wiresPartTag("wiresPartTag");
const StaticString domainDumpKey("domainDumpKey");

// (domainDumpKey (refChainTag name(b1) ... name(bn)))
PureValueRef dumpKey(const RefChain& chain, Context* ctx) {
  std::vector<PureValueRef> names{refChainTag.get(ctx)};
  // The chain runs from the outermost model block inwards. An empty chain, as for a root model,
  // leaves the tag alone in the tuple.
  for (const Block* block : chain) names.push_back(block->getName());
  return PureTupleValue::get(domainDumpKey.get(ctx), PureTupleValue::get(names, ctx), ctx);
}
} // namespace

// Stores, for each instance chain of a model, the domains info holds for the ports and wires of
// its blocks. The chains are rebuilt here, so they find entries only where they list the same
// model blocks in the same order as the chains used as keys in info.
void domainDump(Design& design, const DomainAnalysisInfo& info) {
  Context* ctx = design.getContext();
  ModelInstanceTable instances;
  // The table is completed before anything is written, because one model can be reached from
  // several starting models.
  for (const Model& model : design) {
    if (model.findParam(A_SYNTH_OUTPUT_MODE.get(ctx).get_ptr())) collectModelInstances(instances, model, RefChain());
  }

  for (Model& model : design) {
    auto it = instances.find(&model);
    if (it == instances.end()) continue;
    const std::vector<RefChain>& chains = it->second;
    for (Block& block : model) {
      for (const RefChain& chain : chains) {
        std::vector<PureValueRef> ports{portsPartTag.get(ctx)};
        for (const Port& port : static_cast<const Block&>(block).ports()) {
          PureValueRef domain = info.getDomain(port, chain);
          if (domain.valid()) ports.push_back(PureTupleValue::get(port.getName(), domain, ctx));
        }
        std::vector<PureValueRef> wires{wiresPartTag.get(ctx)};
        for (const Wire& wire : static_cast<const Block&>(block)) {
          PureValueRef domain = info.getDomain(wire, chain);
          if (domain.valid()) wires.push_back(PureTupleValue::get(wire.getName(), domain, ctx));
        }
        // Both lists start with their tag, so size 1 means no domain was found and the block gets
        // no parameter for this chain.
        if (ports.size() == 1 && wires.size() == 1) continue;
        const PureValueRef value =
            PureTupleValue::get(PureTupleValue::get(ports, ctx), PureTupleValue::get(wires, ctx), ctx);
        block.setParam(dumpKey(chain, ctx), value);
      }
    }
  }
}

} // namespace DomainInference
} // namespace vorsk
