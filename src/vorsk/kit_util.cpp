#include "vorsk/kit_util.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/static_string.h"

namespace vorsk {
namespace util {

namespace {
bool isUnrollSuffix(const Value* value) {
  const StringValue* text = dynamic_cast<const StringValue*>(value);
  if (!text) return false;
  const std::string& s = text->text();
  return s == "aunroll" || s == "cunroll" || s == "vunroll";
}
} // namespace

void reportRecursiveModelReference(const Block& modelBlock, const Model& referred) {
  auto text = [](const PureValueRef& value) { return value.valid() ? value->toString() : std::string("*INVALID*"); };
  log::error("RECURSIVE_MODEL_REFERENCE", log::LogParams("blockName", text(modelBlock.getName())) %
                                              log::LogParams("modelName", text(modelBlock.getModel().getName())) %
                                              log::LogParams("referredModel", text(referred.getName())));
}

PureValueRef getPreUnrolledPrefix(const PureValueRef& name) {
  PureValueRef current = name;
  while (const PureTupleValue* tuple = dynamic_cast<const PureTupleValue*>(current.get_ptr())) {
    if (tuple->size() != 2 || !isUnrollSuffix(tuple->elements()[1].get_ptr())) break;
    current = tuple->at(0);
  }
  return current;
}

bool isIPBlock(const Block& block) {
  Context* ctx = block.getContext();
  const Value* type = block.findParam(A_BLOCK_TYPE.get(ctx).get_ptr());
  if (!type) return false;
  for (const StaticString* ipType : {&A_CIC_BLOCK, &A_FIR_BLOCK, &A_SCALE_BLOCK, &A_MIXER_BLOCK, &A_NCO_BLOCK})
    if (type == ipType->get(ctx).get_ptr()) return true;
  return false;
}

bool isScheduledModel(const Model& model) {
  Context* ctx = model.getContext();
  const Value* timed = model.findParam(A_SYNTH_CIRCUIT_TIMED.get(ctx).get_ptr());
  return !timed || timed == A_FALSE.get(ctx).get_ptr() || timed == A_SYNTH_SCHEDULED.get(ctx).get_ptr();
}

bool isNotOptimizedNotScheduledModel(const Model& model) {
  Context* ctx = model.getContext();
  const Value* optimize = model.findParam(A_SYNTH_OPTIMIZE.get(ctx).get_ptr());
  const Value* timed = model.findParam(A_SYNTH_CIRCUIT_TIMED.get(ctx).get_ptr());
  return optimize == A_FALSE.get(ctx).get_ptr() && timed == A_SYNTH_NO_SCHEDULE_NO_SHUFFLE.get(ctx).get_ptr();
}

bool hasParamValue(const Node& node, const StaticString& key, const StaticString& value) {
  Context* ctx = node.getContext();
  const Value* held = node.findParam(key.get(ctx).get_ptr());
  return held && held == value.get(ctx).get_ptr();
}

std::string parseName(const PureValueRef& name) {
  if (const TupleValue* tuple = dynamic_cast<const TupleValue*>(name.get_ptr()); tuple && tuple->size() > 0) {
    ValueRefBase<const Value> last = tuple->maybeAt(tuple->size() - 1);
    if (const StringValue* text = dynamic_cast<const StringValue*>(last.get_ptr())) return text->text();
  }
  return name.valid() ? name->toString() : std::string();
}

} // namespace util
} // namespace vorsk
