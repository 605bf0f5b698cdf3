/*
 * Gives the unrolling passes a way to compare ports across reconnections, to build the names of
 * unrolled elements and to gather boundary mappings per model. The tables are filled through the
 * pointers that selectMappings hands out, and composeInto then merges them into the run's state,
 * so it has to come after the gathering.
 */
#include "vorsk/passes/unrolling/unrollsupport.h"

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace unrollsupport {

PortKey portKey(const Port& port) { return {&port.getBlock(), port.getName().get_ptr()}; }

PortKeys portKeys(const Wire& wire) {
  PortKeys keys;
  for (const Port& port : wire.ports()) keys.insert(portKey(port));
  return keys;
}

bool isKey(const ValueRefBase<const Value>& value, const StaticString& key) {
  return value.valid() && value.get_ptr() == static_cast<const Value*>(key.get(value->getContext()).get_ptr());
}

PureValueRef insertBeforeLast(const PureValueRef& name, const PureValueRef& tag, Context* ctx) {
  if (const auto* tuple = dynamic_cast<const PureTupleValue*>(name.get_ptr()); tuple && tuple->size() >= 2) {
    std::vector<PureValueRef> items(tuple->begin(), tuple->end());
    // A name (a b) with tag 3 becomes (a 3 b), while a plain x falls through to the pair (x 3).
    items.insert(items.end() - 1, tag);
    return PureTupleValue::get(items, ctx);
  }
  return PureTupleValue::get(name, tag, ctx);
}

bool BoundaryTables::selectMappings(const Block& block, UnrollMappings*& portMappings,
                                    UnrollMappings*& wireMappings) {
  const ValueRefBase<const Value> type = block.getParam(A_BLOCK_TYPE.get(block.getContext()));
  const Model* model = &block.getModel();
  if (isKey(type, A_INPUT_BLOCK)) {
    portMappings = nullptr;
    // The lookup creates the entry, and std::map keeps its address when other models are added, so
    // the pointer stays usable.
    wireMappings = &mInputs[model];
  } else if (isKey(type, A_OUTPUT_BLOCK)) {
    portMappings = &mOutputs[model];
    wireMappings = nullptr;
  } else if (isKey(type, A_MODEL_BLOCK)) {
    portMappings = nullptr;
    wireMappings = nullptr;
  } else {
    return false;
  }
  return true;
}

void BoundaryTables::composeInto(const PassContext& context, const Design& design) {
  auto* item = dynamic_cast<BoundaryUnrollMappingStateItem*>(
      context.lookupStateItem(A_BOUNDARY_UNROLL_STATE_KEY.get(design.getContext())));
  if (!item) return;
  for (const Model& model : design) {
    // A model that recorded nothing gets an empty entry from operator[], so both setters run for
    // each model of the design.
    item->setInputUnrollMapping(&model, item->getInputUnrollMapping(&model) << mInputs[&model]);
    item->setOutputUnrollMapping(&model, item->getOutputUnrollMapping(&model) << mOutputs[&model]);
  }
}

} // namespace unrollsupport
} // namespace vorsk
