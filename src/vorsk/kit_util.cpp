#include "vorsk/kit_util.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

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

// ---------------------------------------------------------------- latency constraints

LatencyConstraintCreator::LatencyConstraintCreator(Model& model) : mModel(model) {}

PureValueRef LatencyConstraintCreator::netpoint(const Block& block, const StaticString& tag, const PureValueRef& name,
                                                const RefChain& refChain) const {
  Context* ctx = mModel.getContext();
  PureValueRef modelRef;
  const Value* modelBlockType = A_MODEL_BLOCK.get(ctx).get_ptr();
  const Value* typeKey = A_BLOCK_TYPE.get(ctx).get_ptr();
  if (refChain.empty()) {
    modelRef = PureTupleValue::get(A_MODEL_TAG.get(ctx), block.getModel().getName(), ctx);
  } else {
    std::vector<PureValueRef> links;
    for (const Block* modelBlock : refChain) {
      VORSK_ASSERT(modelBlock && modelBlock->findParam(typeKey) == modelBlockType);
      links.push_back(PureTupleValue::get(modelBlock->getModel().getName(), modelBlock->getName(), ctx));
    }
    modelRef = PureTupleValue::get(A_REFCHAIN_TAG.get(ctx), PureTupleValue::get(links, ctx), ctx);
  }
  return PureTupleValue::get(block.getName(), tag.get(ctx), name, modelRef, ctx);
}

LatencyConstraintCreator& LatencyConstraintCreator::from(const Port& port, const RefChain& refChain) {
  mFirst = netpoint(port.getBlock(), A_PORT_TAG, port.getName(), refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::from(const Wire& wire, const RefChain& refChain) {
  mFirst = netpoint(wire.getBlock(), A_WIRE_TAG, wire.getName(), refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::to(const Port& port, const RefChain& refChain) {
  mSecond = netpoint(port.getBlock(), A_PORT_TAG, port.getName(), refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::to(const Wire& wire, const RefChain& refChain) {
  mSecond = netpoint(wire.getBlock(), A_WIRE_TAG, wire.getName(), refChain);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::relation(const StaticString& relation, int latency) {
  Context* ctx = mModel.getContext();
  const Value* given = relation.get(ctx).get_ptr();
  bool isLatencyRelation = false;
  for (const StaticString* known : {&A_SYNTH_LATENCY_CONSTRAINT_LT, &A_SYNTH_LATENCY_CONSTRAINT_LE,
                                    &A_SYNTH_LATENCY_CONSTRAINT_EQ, &A_SYNTH_LATENCY_CONSTRAINT_GE,
                                    &A_SYNTH_LATENCY_CONSTRAINT_GT})
    isLatencyRelation = isLatencyRelation || given == known->get(ctx).get_ptr();
  VORSK_ASSERT(isLatencyRelation);
  mRelation = relation.get(ctx);
  mLatency = NumberValue::get(latency, ctx);
  return *this;
}

LatencyConstraintCreator& LatencyConstraintCreator::scheduleLink(int latency) {
  Context* ctx = mModel.getContext();
  mRelation = A_SYNTH_SCHEDULE_LINK.get(ctx);
  mLatency = NumberValue::get(latency, ctx);
  return *this;
}

void LatencyConstraintCreator::end() {
  VORSK_ASSERT(mFirst.valid() && mSecond.valid() && mRelation.valid());
  VorskUtils::requireStrictScheduleConstraints();
  Context* ctx = mModel.getContext();
  const PureValueRef constraintsKey = A_SYNTH_SCHEDULE_CONSTRAINTS.get(ctx);
  const Value* existing = mModel.findParam(constraintsKey.get_ptr());
  const PureTupleValue* constraints = dynamic_cast<const PureTupleValue*>(existing);
  if (existing && !constraints) {
    // Never overwrite what a design file put there.
    log::error("BAD_SCHEDULE_CONSTRAINTS",
               log::LogParams("scheduleConstraints", existing->toString()) %
                   log::LogParams("modelName", mModel.getName()->toString()));
    return;
  }
  std::vector<PureValueRef> all;
  if (constraints) all.assign(constraints->begin(), constraints->end());
  all.push_back(PureTupleValue::get(mFirst, mSecond, mRelation, mLatency, ctx));
  mModel.setParam(constraintsKey, PureTupleValue::get(all, ctx));
}

} // namespace util
} // namespace vorsk
