// Schedule constraints: gathering onto schedule roots, validation, renaming
// of models in netpoints and matching of model references.

#include "vorsk/vorskutils.h"

#include <set>
#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// Process-wide and only ever switched on; the gathering reads it once per schedule root.
bool gStrictScheduleConstraints = false;

// dynamic_cast hands null through, so an empty handle and a value of another kind both give null,
// and callers need a single test for the two.
const PureTupleValue* asTuple(const PureValueRef& value) { return dynamic_cast<const PureTupleValue*>(value.get_ptr()); }
const PureTupleValue* asTuple(const Value* value) { return dynamic_cast<const PureTupleValue*>(value); }

std::string text(const PureValueRef& value) { return value.valid() ? value->toString() : std::string("*INVALID*"); }

log::LogParams param(const std::string& key, const PureValueRef& value) { return log::LogParams(key, text(value)); }

// A parameter that carries the element seen as a tuple: its text form when
// it is one, the empty value's text otherwise.
log::LogParams tupleParam(const std::string& key, const PureValueRef& value) {
  // An element that is no tuple thus shows up as "*INVALID*" in the report: a netpoint written as
  // the plain number 5 is not logged as 5.
  return param(key, asTuple(value) ? value : PureValueRef());
}

bool isA(const PureValueRef& value, const StaticString& constant) { return value == constant; }

// Comparing addresses is enough, as values are interned per Context: equal content means the same
// object.
bool isModelBlock(const Block& block) { return block.findParam(A_BLOCK_TYPE.get_ptr()) == A_MODEL_BLOCK.get_ptr(); }

bool inlines(const Block& block) { return block.findParam(A_INLINE_SCHEDULE.get_ptr()) == A_TRUE.get_ptr(); }

Model* referredModel(const Block& block) { return getModelFromParam(block.getParam(A_MODEL_NODE)); }

// The models that the model's inlining model blocks refer to, with those
// blocks, in block order.
std::vector<std::pair<const Block*, Model*>> inlinedChildren(const Model& model) {
  // A block whose reference leads to no model is left out; a model inlined by two blocks appears
  // twice, once with each block.
  std::vector<std::pair<const Block*, Model*>> children;
  for (const Block& block : model) {
    if (!isModelBlock(block) || !inlines(block)) continue;
    if (Model* child = referredModel(block)) children.emplace_back(&block, child);
  }
  return children;
}


// (e0 e1 e2 (modelTag name)) in place of each three-element netpoint.
PureValueRef qualifyScheduleConstraint(const PureValueRef& constraint, const Model& model) {
  const PureTupleValue* tuple = asTuple(constraint);
  // Short constraints pass through unchanged, so that the strict validation can still report them
  // as too short.
  if (!tuple || tuple->size() < 4) return constraint;
  Context* ctx = model.getContext();
  std::vector<PureValueRef> elements;
  for (std::size_t i = 0; i < tuple->size(); ++i) {
    PureValueRef element = tuple->maybeAt(i);
    // Only elements 0 and 1 are netpoints; the relation, the latency and anything after them are
    // copied as they are.
    const PureTupleValue* point = i < 2 ? asTuple(element) : nullptr;
    // The size test keeps a netpoint that already names its model: in model m, (b k x) becomes (b
    // k x (modelTag m)), while a four-element netpoint stays the same. Gathering a second time
    // therefore does not requalify it with the root's name.
    if (point && point->size() == 3) {
      element = PureTupleValue::get(point->maybeAt(0), point->maybeAt(1), point->maybeAt(2),
                                    PureTupleValue::get(A_MODEL_TAG.get(ctx), model.getName(), ctx), ctx);
    }
    elements.push_back(element);
  }
  return PureTupleValue::get(elements, ctx);
}

// The model that a ref chain designates; a chain that does not follow the
// design is reported ("NETPOINT_REFCHAIN_INCONSISTENT") and gives null.
const Model* requireRefChainConsistentWithDesign(const PureValueRef& chain, const Design& design) {
  auto fault = [&chain](const PureValueRef& link) {
    log::error("NETPOINT_REFCHAIN_INCONSISTENT", param("refchain", chain) % param("link", link));
    return nullptr;
  };
  const PureTupleValue* links = asTuple(chain);
  if (!links || links->size() == 0) return fault(PureValueRef());
  const Model* nextModel = nullptr;
  // Each link is (model name, block name). For ((top u1) (mid u2)), block u1 of top must be a
  // model block referring to mid, and the model that u2 of mid refers to is the result.
  for (const PureValueRef& link : *links) {
    const PureTupleValue* pair = asTuple(link);
    if (!pair || pair->size() != 2) return fault(link);
    const Model* modelPtr = design.getModel(pair->maybeAt(0));
    // nextModel is null only at the first link, so a chain may start at any model of the design;
    // from then on a link must name the very model that the previous block refers to.
    if (!modelPtr || (nextModel && nextModel != modelPtr)) return fault(link);
    const Block* blockPtr = modelPtr->getBlock(pair->maybeAt(1));
    if (!blockPtr || !isModelBlock(*blockPtr)) return fault(link);
    nextModel = referredModel(*blockPtr);
    if (!nextModel) return fault(link);
  }
  return nextModel;
}

bool oneOf(const Value* value, std::initializer_list<const StaticString*> constants) {
  for (const StaticString* constant : constants)
    if (value == constant->get_ptr()) return true;
  return false;
}

// Only reports, changing neither constraints nor design. A fault in one netpoint does not end the
// checks of the other netpoint or of the latency, so one constraint can yield several errors.
void validateScheduleConstraints(const std::vector<PureValueRef>& constraints, const Design& design,
                                 const std::set<const Model*>& allowedModels) {
  for (const PureValueRef& constraint : constraints) {
    const PureTupleValue* tuple = asTuple(constraint);
    if (!tuple || tuple->size() < 4) {
      log::error("CONSTRAINT_TUPLE_TOO_SHORT", tupleParam("constraint", constraint));
      continue;
    }

    // A model that is neither scheduled nor "not optimized, not scheduled" raises resolvedCount
    // alone. Two resolved netpoints can therefore leave both other counts below 2, which ends in
    // the incompatible-netpoints report.
    int scheduledCount = 0;
    int unscheduledCount = 0;
    int resolvedCount = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      const PureValueRef netpoint = tuple->maybeAt(i);
      const PureTupleValue* point = asTuple(netpoint);
      if (!point || point->size() != 4) {
        log::error("NETPOINT_FORMAT_INCORRECT", tupleParam("netpoint", netpoint));
        continue;
      }
      const PureValueRef modelRef = point->maybeAt(3);
      const PureTupleValue* ref = asTuple(modelRef);
      if (!ref || ref->size() != 2) {
        log::error("NETPOINT_MODELREF_WRONG_FORMAT", tupleParam("modelref", modelRef));
        continue;
      }

      const PureValueRef tag = ref->maybeAt(0);
      const Model* model = nullptr;
      if (isA(tag, A_REFCHAIN_TAG)) {
        model = requireRefChainConsistentWithDesign(ref->maybeAt(1), design);
      } else {
        // A wrong tag is reported, yet the second element is still looked up as a model name, so
        // the remaining checks of this netpoint can go on.
        if (!isA(tag, A_MODEL_TAG)) log::error("NETPOINT_MODELTAG_EXPECTED", param("modeltag", tag));
        model = design.getModel(ref->maybeAt(1));
        if (!model) log::error("NETPOINT_UNKNOWN_MODELNAME", param("modelname", ref->maybeAt(1)));
      }
      if (!model) continue;
      // Counted before the block is looked up: a netpoint with an unknown block still takes part
      // in judging the relation, which depends on the models alone.
      ++resolvedCount;

      // The allowed models are those walked in the same inline tree; a reference to a model
      // outside it is an error, but its block and name are still checked.
      if (!allowedModels.count(model)) log::error("CONSTRAINT_MODELREF_DISALLOWED", param("modelname", model->getName()));
      if (util::isScheduledModel(*model))
        ++scheduledCount;
      else if (util::isNotOptimizedNotScheduledModel(*model))
        ++unscheduledCount;

      const PureValueRef blockName = point->maybeAt(0);
      const Block* block = model->getBlock(blockName);
      if (!block) {
        log::error("CONSTRAINT_BLOCK_NOT_FOUND", param("block", blockName));
        continue;
      }
      const Value* blockType = block->findParam(A_BLOCK_TYPE.get_ptr());
      if (!oneOf(blockType, {&A_SIGNAL_IN_BLOCK, &A_SIGNAL_OUT_BLOCK, &A_CHANNEL_IN_BLOCK, &A_CHANNEL_OUT_BLOCK,
                             &A_MODEL_BLOCK, &A_EXT_IFACE_BLOCK, &A_LATENCY_PLACEHOLDER_BLOCK})) {
        log::error("NETPOINT_DISALLOWED_ON_BLOCK",
                   param("blocktype", to_pure(block->getParam(A_BLOCK_TYPE))) % param("block", blockName));
      }

      const PureValueRef kind = point->maybeAt(1);
      // Signal and channel inputs are addressed by wire, outputs by port. The other permitted
      // block types take either kind.
      if (oneOf(blockType, {&A_SIGNAL_IN_BLOCK, &A_CHANNEL_IN_BLOCK}) && !isA(kind, A_WIRE_TAG))
        log::error("NETPOINT_WIRES_ONLY", param("block", blockName));
      if (oneOf(blockType, {&A_SIGNAL_OUT_BLOCK, &A_CHANNEL_OUT_BLOCK}) && !isA(kind, A_PORT_TAG))
        log::error("NETPOINT_PORTS_ONLY", param("block", blockName));

      const PureValueRef name = point->maybeAt(2);
      if (isA(kind, A_PORT_TAG)) {
        if (!block->getPort(name))
          log::error("CONSTRAINT_PORT_NOT_FOUND", param("port", name) % param("block", blockName));
      } else {
        // Every kind other than the port tag is treated as a wire, so an unknown tag is reported
        // and the name is then still searched among the wires.
        if (!isA(kind, A_WIRE_TAG)) log::error("WIRE_TAG_EXPECTED", param("wiretag", kind));
        if (!block->getWire(name))
          log::error("CONSTRAINT_WIRE_NOT_FOUND", param("port", name) % param("block", blockName));
      }
    }

    // The relation depends on where both netpoints lie; it is judged only
    // when both models are known.
    if (resolvedCount == 2) {
      const PureValueRef relation = tuple->maybeAt(2);
      // Two scheduled models need one of the five latency comparisons, two unscheduled ones the
      // schedule link. One of each gives counts of 1 and 1 and falls through to the incompatible
      // report.
      if (scheduledCount == 2) {
        if (!oneOf(relation.get_ptr(), {&A_SYNTH_LATENCY_CONSTRAINT_LT, &A_SYNTH_LATENCY_CONSTRAINT_LE,
                                        &A_SYNTH_LATENCY_CONSTRAINT_EQ, &A_SYNTH_LATENCY_CONSTRAINT_GE,
                                        &A_SYNTH_LATENCY_CONSTRAINT_GT}))
          log::error("CONSTRAINT_RELATION_INVALID", param("relation", relation));
      } else if (unscheduledCount == 2) {
        if (!isA(relation, A_SYNTH_SCHEDULE_LINK)) log::error("SCHEDULE_LINK_EXPECTED", param("relation", relation));
      } else {
        log::error("CONSTRAINT_NETPOINTS_INCOMPATIBLE", tupleParam("constraint", constraint));
      }
    }

    const NumberValue* latency = dynamic_cast<const NumberValue*>(tuple->maybeAt(3).get_ptr());
    if (!latency) {
      log::error("CONSTRAINT_LATENCY_NAN", tupleParam("constraint", constraint));
    } else if (!(static_cast<double>(latency->toInt()) == latency->toDouble())) {
      // A latency of 2.5 equals no integer and lands here. Writing the test as a negated equality
      // also catches NaN, which compares unequal to everything.
      log::error("CONSTRAINT_LATENCY_NOT_INTEGER", tupleParam("constraint", constraint));
    }
  }
}

// The walk of one inline tree: the model's constraints first, then the trees
// of the models it inlines, the last inlining block first. A model already
// walked is not walked again (its constraints have moved already), and an
// inlining that leads back to a model on the way down is reported.
struct InlineTreeWalk {
  // Becomes the root schedule model parameter of every model inlined in this tree.
  Model& root;
  std::vector<PureValueRef> gathered;
  // Every model visited so far. It stops a second walk of a shared model and later serves as the
  // validation's set of allowed models.
  std::set<const Model*> allowed;
  // Only the models from the root down to the one being visited, hence a subset of allowed.
  std::set<const Model*> onPath;

  void visit(Model& model) {
    allowed.insert(&model);
    onPath.insert(&model);
    const std::vector<std::pair<const Block*, Model*>> children = inlinedChildren(model);
    // Set on all children before any descent, so a child that the loop below skips learns its root
    // too.
    for (const auto& [block, child] : children) child->setParam(A_SYNTH_ROOT_SCHEDULE_MODEL, root);
    if (const PureTupleValue* constraints = asTuple(model.findParam(A_SYNTH_SCHEDULE_CONSTRAINTS.get_ptr()))) {
      for (const PureValueRef& constraint : *constraints) gathered.push_back(qualifyScheduleConstraint(constraint, model));
      // Must follow the loop: constraints is a raw pointer into the value that the parameter
      // holds, and dropping the last reference would free the tuple. The gathered elements have
      // handles of their own.
      model.setParam(A_SYNTH_SCHEDULE_CONSTRAINTS, ValueRefBase<Value>());
    }
    // With inlining blocks a and b in block order, gathered ends up as this model's constraints,
    // then those of b's tree, then those of a's.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      // This test has to precede the one on allowed: a model on the path is in both sets, and the
      // other order would skip a loop without reporting it.
      if (onPath.count(it->second)) {
        util::reportRecursiveModelReference(*it->first, *it->second);
        continue;
      }
      if (allowed.count(it->second)) continue;
      visit(*it->second);
    }
    // Taken off again so that a later branch reaching this model sees it as shared and not as a
    // loop.
    onPath.erase(&model);
  }
};

// Whether the model can reach itself through inlining model blocks; reports
// the block that closes the loop.
bool reportInlineCycle(const Model& start) {
  // Ends the search on loops that do not pass through start, which would otherwise be followed
  // forever.
  std::set<const Model*> seen;
  std::vector<const Model*> stack{&start};
  while (!stack.empty()) {
    const Model* model = stack.back();
    stack.pop_back();
    if (!seen.insert(model).second) continue;
    for (const auto& [block, child] : inlinedChildren(*model)) {
      // Only a way back to start itself counts. If a inlines b, and b inlines a and c, then
      // starting at a reports b's block, while starting at c finds nothing: c merely lies below
      // the loop.
      if (child == &start) {
        util::reportRecursiveModelReference(*block, *child);
        return true;
      }
      stack.push_back(child);
    }
  }
  return false;
}

} // namespace

Model* getModelFromParam(const ValueRefBase<const Value>& value) {
  const NodeValue* nodeValue = dynamic_cast<const NodeValue*>(value.get_ptr());
  // Both casts accept null, so a node value without a node gives null as well.
  return nodeValue ? dynamic_cast<Model*>(nodeValue->getNode()) : nullptr;
}

// The explicit conversion selects the const overload; passing value directly would call this
// function again without end.
Model* getModelFromParam(const ValueRefBase<Value>& value) { return getModelFromParam(ValueRefBase<const Value>(value)); }

void VorskUtils::requireStrictScheduleConstraints() { gStrictScheduleConstraints = true; }

bool VorskUtils::strictScheduleConstraints() { return gStrictScheduleConstraints; }

// Works in three steps: count who refers to each model, walk down from every model that no block
// inlines, then look for loops among the inlined models left unwalked.
void VorskUtils::gatherUpScheduleConstraints(Design& design) {
  // Referrers of every model, by the referred model's identity.
  std::map<const Model*, std::vector<const Block*>> referrers;
  for (const Model& model : design)
    for (const Block& block : model)
      if (isModelBlock(block))
        if (const Model* referred = referredModel(block)) referrers[referred].push_back(&block);

  std::set<const Model*> inlinedModels;
  for (const Model& model : design) {
    auto it = referrers.find(&model);
    if (it == referrers.end()) continue;
    // Counts every model block referring to the model, inlining or not. One inlining and one
    // ordinary reference give refer 2 and inline 1, which is already reported as no tree.
    const std::size_t refer = it->second.size();
    std::size_t inlineCount = 0;
    for (const Block* block : it->second)
      if (inlines(*block)) ++inlineCount;
    if (inlineCount == 0) continue;
    // Entered even when the tree error follows, so the model does not become a root and its
    // constraints still move upwards.
    inlinedModels.insert(&model);
    if (inlineCount > 1 || refer > 1)
      log::error("NON_TREE_INLINED_SCHEDULE", log::LogParams("refer", std::to_string(refer)) %
                                                  log::LogParams("inline", std::to_string(inlineCount)) %
                                                  param("model", model.getName()));
  }

  // Collects the models reached from all roots; an inlined model missing from it at the end can
  // only be explained by a loop.
  std::set<const Model*> walked;
  for (Model& root : design) {
    if (inlinedModels.count(&root)) continue;
    InlineTreeWalk walk{root, {}, {}, {}};
    walk.visit(root);
    walked.insert(walk.allowed.begin(), walk.allowed.end());
    if (gStrictScheduleConstraints) validateScheduleConstraints(walk.gathered, design, walk.allowed);
    // Puts the root's own constraints back, since the walk emptied its parameter, followed by
    // those of its inlined models. The parameter is set even when nothing was gathered, then to an
    // empty tuple.
    root.setParam(A_SYNTH_SCHEDULE_CONSTRAINTS, PureTupleValue::get(walk.gathered, design.getContext()));
  }

  // Inlined models that no root reaches lie on, or below, a loop of
  // inlining blocks; each one on such a loop is reported.
  for (const Model& model : design)
    if (inlinedModels.count(&model) && !walked.count(&model)) reportInlineCycle(model);
}

int VorskUtils::replaceModelNamesInScheduleConstraints(Model& model, const PureValueRef& oldName,
                                                       const PureValueRef& newName) {
  const PureTupleValue* constraints = asTuple(model.findParam(A_SYNTH_SCHEDULE_CONSTRAINTS.get_ptr()));
  if (!constraints) return 0;
  Context* ctx = model.getContext();
  int count = 0;
  std::vector<PureValueRef> rebuilt;
  for (const PureValueRef& constraint : *constraints) {
    const PureTupleValue* tuple = asTuple(constraint);
    if (!tuple || tuple->size() < 4) {
      // Too short to hold netpoints: kept exactly as written.
      rebuilt.push_back(constraint);
      continue;
    }
    bool renamed = false;
    std::vector<PureValueRef> elements;
    for (std::size_t i = 0; i < tuple->size(); ++i) {
      PureValueRef element = tuple->maybeAt(i);
      const PureTupleValue* point = i < 2 ? asTuple(element) : nullptr;
      const PureTupleValue* ref = point && point->size() >= 4 ? asTuple(point->maybeAt(3)) : nullptr;
      // Only modelTag references are renamed; a ref chain that mentions oldName stays as written.
      if (ref && ref->size() == 2 && isA(ref->maybeAt(0), A_MODEL_TAG) && ref->maybeAt(1) == oldName) {
        // Copies the whole netpoint so that elements after the fourth survive the replacement.
        std::vector<PureValueRef> pointElements(point->begin(), point->end());
        pointElements[3] = PureTupleValue::get(A_MODEL_TAG.get(ctx), newName, ctx);
        element = PureTupleValue::get(pointElements, ctx);
        // Counts netpoints, not constraints: one constraint with both ends in the renamed model
        // adds 2.
        ++count;
        renamed = true;
      }
      elements.push_back(element);
    }
    rebuilt.push_back(renamed ? PureValueRef(PureTupleValue::get(elements, ctx)) : constraint);
  }
  // The raw constraints pointer must not be used from here on, as this replaces the value that
  // kept it alive.
  model.setParam(A_SYNTH_SCHEDULE_CONSTRAINTS, PureTupleValue::get(rebuilt, ctx));
  return count;
}

VorskUtils::RefChainNames VorskUtils::refChainNames(const std::vector<const Block*>& refChain) {
  RefChainNames names;
  for (const Block* block : refChain) names.emplace_back(block->getModel().getName(), block->getName());
  return names;
}

bool VorskUtils::matchesModelOrRefChain(const PureValueRef& modelRef, const Model& model,
                                        const std::vector<const Block*>& refChain) {
  return matchesModelOrRefChain(modelRef, model, refChainNames(refChain));
}

bool VorskUtils::matchesModelOrRefChain(const PureValueRef& modelRef, const Model& model,
                                        const RefChainNames& refChain) {
  const PureTupleValue* ref = asTuple(modelRef);
  if (!ref || ref->size() != 2) {
    log::error("NETPOINT_MODELREF_WRONG_FORMAT", tupleParam("modelref", modelRef));
    return false;
  }
  const PureValueRef tag = ref->maybeAt(0);
  // With a model tag the name alone decides; refChain plays no part.
  if (isA(tag, A_MODEL_TAG)) return ref->maybeAt(1) == model.getName();
  if (!isA(tag, A_REFCHAIN_TAG)) {
    log::error("NETPOINT_MODELTAG_EXPECTED", param("modeltag", tag));
    return false;
  }
  const PureTupleValue* links = asTuple(ref->maybeAt(1));
  if (!links || links->size() == 0) {
    log::error("NETPOINT_MODELREF_WRONG_FORMAT", tupleParam("modelref", modelRef));
    return false;
  }
  // Index 0 is the innermost link of both chains. Reference ((top u1) (mid u2)) matches the chain
  // ((mid u2)) after one comparison, but not ((mid u3)). An empty refChain compares nothing, so
  // any non-empty tuple of links matches it, and links beyond the shared length are not checked
  // for their form.
  for (std::size_t i = 0; i < links->size() && i < refChain.size(); ++i) {
    const PureTupleValue* link = asTuple(links->maybeAt(links->size() - 1 - i));
    if (!link || link->size() != 2) {
      log::error("NETPOINT_MODELREF_WRONG_FORMAT", tupleParam("modelref", modelRef));
      return false;
    }
    const auto& [modelName, blockName] = refChain[refChain.size() - 1 - i];
    if (!(link->maybeAt(0) == modelName) || !(link->maybeAt(1) == blockName)) return false;
  }
  return true;
}

} // namespace vorsk
