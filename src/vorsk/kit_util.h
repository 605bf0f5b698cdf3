#pragma once
// Small queries on names and models that passes share.

#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Block;
class Model;
class Port;
class StaticString;
class Wire;

namespace util {

// Strips the name suffixes that the aggregate, complex and vector unrollers
// append: while the name is a pair whose second element is the string
// "aunroll", "cunroll" or "vunroll", the name becomes its first element. An
// empty name comes back empty.
PureValueRef getPreUnrolledPrefix(const PureValueRef& name);

// True when the model's circuit-timing parameter is absent, "false" or
// "synthScheduled".
bool isScheduledModel(const Model& model);

// True when the model is not optimised ("synthOptimize" is "false") and its
// circuit timing is "synthNoScheduleNoShuffle".
bool isNotOptimizedNotScheduledModel(const Model& model);

// Reports the error "RECURSIVE_MODEL_REFERENCE" (blockName, modelName,
// referredModel) for a model block whose referred model lies on the way
// down to it, so that following it would never end.
void reportRecursiveModelReference(const Block& modelBlock, const Model& referred);

// Builds one schedule constraint of a model and appends it to the model's
// "synthScheduleConstraints" tuple:
//   LatencyConstraintCreator(top).from(port, chain).to(wire)
//       .relation(A_SYNTH_LATENCY_CONSTRAINT_LE, 3).end();
// Each point is a port or a wire together with the model blocks (outermost
// first) through which its model is reached from the constrained model; it
// is written as (block name, portTag or wireTag, port or wire name, model
// reference), the reference being (modelTag name of the point's model) for an
// empty chain and (refChainTag ((model name, block name) ...)) otherwise.
class LatencyConstraintCreator {
public:
  using RefChain = std::vector<const Block*>;

  explicit LatencyConstraintCreator(Model& model);

  // The first point. Every block of the chain must be a model block.
  LatencyConstraintCreator& from(const Port& port, const RefChain& refChain = RefChain());
  LatencyConstraintCreator& from(const Wire& wire, const RefChain& refChain = RefChain());
  // The second point.
  LatencyConstraintCreator& to(const Port& port, const RefChain& refChain = RefChain());
  LatencyConstraintCreator& to(const Wire& wire, const RefChain& refChain = RefChain());
  // The latency between the points compared with the given number by one of
  // the five latency relations ("synthLConstraintLt" ... "synthLConstraintGt").
  LatencyConstraintCreator& relation(const StaticString& relation, int latency);
  // The points joined by a schedule link of the given latency.
  LatencyConstraintCreator& scheduleLink(int latency);

  // Switches on strict checking of schedule constraints, then appends the
  // finished constraint to the model's constraints. A constraints parameter
  // that holds something other than a tuple is reported
  // ("BAD_SCHEDULE_CONSTRAINTS") and left as it is; the constraint is then
  // not added.
  void end();

private:
  PureValueRef netpoint(const Block& block, const StaticString& tag, const PureValueRef& name,
                        const RefChain& refChain) const;

  Model& mModel;
  PureValueRef mFirst;
  PureValueRef mSecond;
  PureValueRef mRelation;
  PureValueRef mLatency;
};

} // namespace util
} // namespace vorsk
