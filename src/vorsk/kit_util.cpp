#include "vorsk/kit_util.h"

#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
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

PureValueRef getPreUnrolledPrefix(const PureValueRef& name) {
  PureValueRef current = name;
  while (const PureTupleValue* tuple = dynamic_cast<const PureTupleValue*>(current.get_ptr())) {
    if (tuple->size() != 2 || !isUnrollSuffix(tuple->elements()[1].get_ptr())) break;
    current = tuple->at(0);
  }
  return current;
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

} // namespace util
} // namespace vorsk
