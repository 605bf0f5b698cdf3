/*
 * Lifts instances of models into the models that hold them and checks the result for Simulink
 * subsystems. One apply finds the models on reference cycles, runs each accepted destination
 * through flattenModel and last calls the virtual nesting check. flattenModel takes model blocks
 * from a queue: it copies the source's blocks, connects the copies through a map from source wires
 * to destination wires, moves the instance's readers, carries schedule-domain marks over and
 * deletes the instance. Copied model blocks join the same queue, so nested levels need no
 * recursion. Derived classes change the predicates and, for Simulink, the check, which traces
 * connections with FindInterveningBlocks.
 */
#include "vorsk/passes/flatten/flattenpass.h"

#include <algorithm>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace vorsk {

using util::hasParamValue;
using util::internal::hasBlockType;

namespace {

// The model a model block instantiates in the block's own design, or null
// (a missing reference, or a model of another design, instantiates nothing
// here).
Model* instantiatedModel(Block& block) {
  Model* model = getModelFromParam(NodeParamRef(&block, A_MODEL_NODE.get(block.getContext())));
  if (!model || &model->getDesign() != &block.getModel().getDesign()) return nullptr;
  return model;
}

// The models of the design that instantiate themselves, directly or through
// other models (those on a cycle of model references). Lifting one of them
// would never end, so their instances stay model blocks. Lifting other
// models never creates or breaks such a cycle, so the set holds for a whole
// apply.
std::set<const Model*> recursiveModels(Design& design) {
  std::unordered_map<const Model*, std::vector<const Model*>> edges;
  std::vector<const Model*> models;
  for (Model& model : design) {
    models.push_back(&model);
    std::vector<const Model*>& out = edges[&model];
    for (Block& block : model) {
      if (!hasBlockType(block, A_MODEL_BLOCK)) continue;
      if (const Model* referred = instantiatedModel(block)) out.push_back(referred);
    }
  }
  // Strongly connected components (Tarjan), with an explicit stack so that
  // deep hierarchies cannot exhaust the call stack.
  struct State {
    // -1 means not visited yet; visited models are numbered from 0 in the order they are reached.
    int index = -1;
    int low = 0;
    bool onStack = false;
  };
  // References into this map stay valid when other entries are inserted, which the loop relies on:
  // s is still used after state[child] may have added an entry.
  std::unordered_map<const Model*, State> state;
  std::vector<const Model*> stack;
  std::set<const Model*> recursive;
  int counter = 0;
  for (const Model* root : models) {
    if (state[root].index >= 0) continue;
    // Each entry is a model and the position of its next outgoing reference, which is what a
    // recursive call would keep in its frame.
    std::vector<std::pair<const Model*, std::size_t>> work{{root, 0}};
    while (!work.empty()) {
      auto& [model, next] = work.back();
      State& s = state[model];
      if (next == 0 && s.index < 0) {
        s.index = s.low = counter++;
        s.onStack = true;
        stack.push_back(model);
      }
      const std::vector<const Model*>& out = edges[model];
      if (next < out.size()) {
        // The position moves on before the child is pushed, so the parent resumes at its next
        // reference. The push may reallocate the vector and leave model and next dangling, hence
        // the continue without touching them again.
        const Model* child = out[next++];
        State& c = state[child];
        if (c.index < 0) {
          work.emplace_back(child, 0);
        } else if (c.onStack) {
          // Only a child still on the stack can share a component with this model; one already
          // taken off belongs to a finished component and must not lower the number.
          s.low = std::min(s.low, c.index);
        }
        continue;
      }
      // The model is the first reached of its component, and the other members lie above it on the
      // stack. With A referring to B and B back to A, A gets 0 and B gets 1; the edge back lowers
      // B to 0, so B is not closed alone, and at A both are popped and recorded.
      if (s.low == s.index) {
        std::vector<const Model*> component;
        const Model* member = nullptr;
        do {
          member = stack.back();
          stack.pop_back();
          state[member].onStack = false;
          component.push_back(member);
        } while (member != model);
        // A component of one model is a cycle only when the model refers to itself.
        const bool selfLoop = std::find(out.begin(), out.end(), model) != out.end();
        if (component.size() > 1 || selfLoop) recursive.insert(component.begin(), component.end());
      }
      const int low = s.low;
      work.pop_back();
      if (!work.empty()) {
        State& parent = state[work.back().first];
        parent.low = std::min(parent.low, low);
      }
    }
  }
  return recursive;
}

// Appends the entries to the model's "synthScheduleDomains": after the
// elements of a tuple it holds, or as a new tuple.
void appendScheduleDomains(Model& model, const std::vector<PureValueRef>& entries) {
  Context* ctx = model.getContext();
  const PureValueRef key = A_SYNTH_SCHEDULE_DOMAINS.get(ctx);
  TupleValue::Elements elements;
  if (const TupleValue* old = dynamic_cast<const TupleValue*>(model.findParam(key.get_ptr())))
    elements = old->elements();
  for (const PureValueRef& entry : entries) elements.push_back(ValueRefBase<Value>(entry));
  model.setParam(key, ValueRefBase<Value>(TupleValue::get(elements, ctx)));
}

} // namespace

// ---------------------------------------------------------------- FlattenEverythingPass

VORSK_PASS_DEFINITIONS(FlattenEverythingPass)
FlattenEverythingPass::FlattenEverythingPass() = default;
FlattenEverythingPass::~FlattenEverythingPass() = default;

bool FlattenEverythingPass::dstPredicate(const Model&, PassContext&) { return true; }

bool FlattenEverythingPass::srcPredicate(const Model& model, PassContext&) {
  if (hasParamValue(model, A_FOLDING_IS_FOLDING_KERNEL, A_TRUE)) return false;
  // Looks at the model's own blocks only; a bus block in a model further down does not stop the
  // lifting of this one.
  for (const Block& block : model) {
    if (hasBlockType(block, A_BUS_IN_BLOCK) || hasBlockType(block, A_BUS_OUT_BLOCK)) return false;
  }
  return true;
}

void FlattenEverythingPass::validateSubsystemNesting(Design&, PassContext&) {}

void FlattenEverythingPass::apply(PassContext& context) {
  mFlattenedModels.clear();
  Design& design = context.getDesign();
  // Found before the first lifting, because flattenModel consults the set for each instance it
  // would lift.
  mRecursiveModels = recursiveModels(design);
  // Flattening adds and removes blocks, never models.
  std::vector<Model*> models;
  for (Model& model : design) models.push_back(&model);
  // A source that was itself flattened earlier in this loop is copied in its flattened state; one
  // that comes later is copied with its model blocks, which the destination's own queue then
  // handles.
  for (Model* model : models) {
    if (dstPredicate(*model, context)) flattenModel(*model, context);
  }
  validateSubsystemNesting(design, context);
}

void FlattenEverythingPass::flattenModel(Model& dst, PassContext& context) {
  Context* ctx = dst.getContext();
  std::deque<Block*> queue;
  // Collected up front, since the loop below adds blocks to the destination and deletes instances
  // from it.
  for (Block& block : dst) {
    if (hasBlockType(block, A_MODEL_BLOCK)) queue.push_back(&block);
  }
  while (!queue.empty()) {
    Block* instance = queue.front();
    queue.pop_front();
    Model* src = instantiatedModel(*instance);
    // An instance passed over here stays in the destination with its connections as they are.
    if (!src || !srcPredicate(*src, context)) continue;
    if (mRecursiveModels.count(src)) {
      util::reportRecursiveModelReference(*instance, *src);
      continue;
    }

    // First sweep: the copies and their wires, and where the source's
    // input wires come from outside.
    std::unordered_map<const Block*, Block*> copies;
    std::vector<std::pair<const Block*, Block*>> copyOrder;
    std::unordered_map<const Wire*, Wire*> wires;
    const Block* outputBlock = nullptr;
    for (Block& block : *src) {
      if (hasBlockType(block, A_INPUT_BLOCK)) {
        // The source's input wire stands for whatever drives the instance's port of that name: if
        // outer wire w feeds port a, readers of the source's wire a become readers of w. An
        // unconnected port adds no entry, so those readers stay unconnected.
        for (Wire& wire : block) {
          if (Port* port = instance->getPort(wire.getName())) wires[&wire] = &port->getWire();
        }
      } else if (hasBlockType(block, A_OUTPUT_BLOCK)) {
        outputBlock = &block;
      } else {
        Block* copy = Block::create(dst, PureValueRef(PureTupleValue::get(src->getName(), block.getName(), ctx)));
        copies.emplace(&block, copy);
        copyOrder.emplace_back(&block, copy);
        for (Wire& wire : block) wires[&wire] = Wire::create(*copy, wire.getName());
        // Queued before its parameters exist; it is taken off only in a later round, after the
        // second sweep has given it its modelNode and connections.
        if (hasBlockType(block, A_MODEL_BLOCK)) queue.push_back(copy);
      }
    }

    // Second sweep: parameters, with connections carried over through the
    // wire map; a connection without a replacement stays unconnected.
    for (const auto& [block, copy] : copyOrder) {
      // A separate sweep is needed because a block may read a wire of a block that comes later; by
      // now the map holds the wires of all the copies.
      for (auto it = block->param_begin(); it != block->param_end(); ++it) {
        const Value* value = it->second.get_ptr();
        const NodeValue* reference = dynamic_cast<const NodeValue*>(value);
        if (const Wire* wire = reference ? dynamic_cast<const Wire*>(reference->getNode()) : nullptr) {
          auto mapped = wires.find(wire);
          if (mapped != wires.end()) copy->setParam(it->first, *mapped->second);
        } else {
          // Values other than wire references are taken over unchanged, so a copied model block
          // still refers to the same model.
          copy->setParam(it->first, it->second);
        }
      }
    }

    // The consumers of the instance's outputs read what drives the source's
    // output block. Where that is an input fed by another output of the
    // instance itself (a loop around the instance), follow on to that
    // output's own replacement, since the instance's wires go with it.
    if (outputBlock) {
      // Runs after the copies are connected: a copy whose input is fed by one of the instance's
      // own outputs reads that output at this point, and is moved along with the other readers by
      // the replacement below.
      std::unordered_map<const Wire*, Wire*> targets;
      for (Wire& out : *instance) {
        const Port* port = outputBlock->getPort(out.getName());
        if (!port) continue;
        auto mapped = wires.find(&port->getWire());
        if (mapped != wires.end()) targets.emplace(&out, mapped->second);
      }
      std::vector<Wire*> outs;
      for (Wire& out : *instance) outs.push_back(&out);
      for (Wire* out : outs) {
        Wire* target = out;
        // Example: the source drives output x from input a and output y from a block, and outside
        // y feeds a. Then x maps to y and y to the copy's wire, so x's readers get the copy's
        // wire. If x itself feeds a, x maps to x, the second insert fails and no replacement is
        // made.
        std::unordered_set<const Wire*> seen;
        while (target && &target->getBlock() == instance) {
          if (!seen.insert(target).second) {
            target = nullptr;
            break;
          }
          auto next = targets.find(target);
          target = next == targets.end() ? nullptr : next->second;
        }
        if (target) out->replace(*target);
      }
    }

    // Schedule-domain boundaries of the source, named after the copies.
    const DomainInference::DomainDeliminators points = DomainInference::parseScheduledDomainsParameter(*src);
    std::vector<PureValueRef> entries;
    auto carry = [&](const DomainInference::DomainDeliminator& point, const StaticString& kind) {
      if (!point.block) return;
      auto copy = copies.find(point.block);
      if (copy == copies.end()) {
        // A boundary on an input or output block, which has no copy.
        log::error("FLATTENING_DOMAIN_INPUTOUTPUT", log::LogParams("srcModel", src->getName()));
        return;
      }
      // A boundary on wire w of block b becomes ((source, b), wire tag, w), with the copy's name
      // in place of the block's own; the entry below then puts the domain and the begin or end tag
      // in front.
      const PureValueRef signpost =
          point.wire
              ? PureValueRef(PureTupleValue::get(copy->second->getName(), A_WIRE_TAG.get(ctx), point.wire->getName(), ctx))
              : PureValueRef(PureTupleValue::get(copy->second->getName(), A_PORT_TAG.get(ctx), point.port->getName(), ctx));
      entries.push_back(PureValueRef(PureTupleValue::get(point.domain, kind.get(ctx), signpost, ctx)));
    };
    for (const auto& point : points.begins) carry(point, A_SCHEDULE_DOMAIN_BEGIN);
    for (const auto& point : points.ends) carry(point, A_SCHEDULE_DOMAIN_END);
    if (!entries.empty()) appendScheduleDomains(dst, entries);

    // Recorded for the nesting check, which leaves lifted models out when it looks for roots.
    mFlattenedModels.insert(src);
    // Deleted last, as its ports and wires were needed for the input map and the replacements
    // above.
    delete instance;
  }
}

// ---------------------------------------------------------------- FlattenSimulinkPass

VORSK_PASS_DEFINITIONS(FlattenSimulinkPass)
FlattenSimulinkPass::FlattenSimulinkPass() = default;
FlattenSimulinkPass::~FlattenSimulinkPass() = default;

namespace {
bool hasSimulinkPath(const Model& model) {
  return model.findParam(A_SIMULINK_PATH.get(model.getContext()).get_ptr()) != nullptr;
}

bool isChannelOrSignalBlock(const Block& block) {
  return hasBlockType(block, A_CHANNEL_IN_BLOCK) || hasBlockType(block, A_SIGNAL_IN_BLOCK) ||
         hasBlockType(block, A_CHANNEL_OUT_BLOCK) || hasBlockType(block, A_SIGNAL_OUT_BLOCK);
}
} // namespace

bool FlattenSimulinkPass::dstPredicate(const Model& model, PassContext&) {
  return hasSimulinkPath(model) && util::isScheduledModel(model);
}

bool FlattenSimulinkPass::srcPredicate(const Model& model, PassContext& context) {
  return FlattenEverythingPass::srcPredicate(model, context) && hasSimulinkPath(model) &&
         util::isScheduledModel(model) && !hasParamValue(model, A_SYNTH_SCHEDULE_TIER, A_TRUE);
}

void FlattenSimulinkPass::validateSubsystemNesting(Design& design, PassContext& context) {
  // Channel and signal blocks belong inside scheduled subsystems; the
  // subsystems that unscheduled models instantiate are checked below.
  std::vector<Model*> subsystems;
  for (Model& model : design) {
    if (util::isScheduledModel(model)) continue;
    for (Block& block : model) {
      if (isChannelOrSignalBlock(block)) {
        if (!util::isNotOptimizedNotScheduledModel(model))
          log::error("IOBLOCKS_OUTSIDE_PRIMITIVE_SUBSYSTEM",
                     log::LogParams("model", model.getName()) % log::LogParams("block", block.getName()));
      } else if (hasBlockType(block, A_MODEL_BLOCK)) {
        Model* referred = instantiatedModel(block);
        // Added once for each instance, so a subsystem instantiated twice is traced twice.
        if (referred && dstPredicate(*referred, context)) subsystems.push_back(referred);
      }
    }
  }
  // Without an unscheduled parent, the internal roots are the subsystems.
  if (subsystems.empty()) {
    // Lifted models are left out, since copies of their contents sit in the models that received
    // them.
    for (Model& model : design) {
      if (!mFlattenedModels.count(&model) && hasParamValue(model, A_SYNTH_OUTPUT_MODE, A_SYNTH_OUTPUT_INTERNAL_ROOT) &&
          dstPredicate(model, context))
        subsystems.push_back(&model);
    }
  }

  for (Model* subsystem : subsystems) {
    for (Block& block : *subsystem) {
      const bool inputPins = hasBlockType(block, A_INPUT_BLOCK);
      const bool outputPins = hasBlockType(block, A_OUTPUT_BLOCK);
      const bool inputChannel = hasBlockType(block, A_CHANNEL_IN_BLOCK) || hasBlockType(block, A_SIGNAL_IN_BLOCK);
      const bool outputChannel = hasBlockType(block, A_CHANNEL_OUT_BLOCK) || hasBlockType(block, A_SIGNAL_OUT_BLOCK);
      if (!inputPins && !outputPins && !inputChannel && !outputChannel) continue;
      // The starting block fixes the trace: input pins run forward and should meet a channel or
      // signal input, output pins run backward to a channel or signal output, an input channel
      // runs backward to the input pins, and an output channel runs forward to the output pins.
      const bool fromPins = inputPins || outputPins;
      const bool forward = inputPins || outputChannel;
      FindInterveningBlocks trace(fromPins, forward);
      if (forward) {
        for (const Wire& wire : block) trace.traceForward(wire);
      } else {
        for (const Port& port : block.ports()) trace.traceBackward(port);
      }
      // Nothing recorded means that no foreign block was met on the paths. Otherwise the first
      // recorded block alone is named in the message.
      if (trace.block_size() == 0) continue;
      const Block& first = *trace.block_begin();
      const bool input = inputPins || inputChannel;
      const log::LogParams where = log::LogParams("model", subsystem->getName()) %
                                   log::LogParams("block", first.getName()) %
                                   log::LogParams("pins", input ? "input" : "output") %
                                   log::LogParams("GPChannel", input ? "In" : "Out");
      if (fromPins)
        log::error("EXPECTED_GP_CHANNEL_INOUT", where);
      else
        log::error("BLOCK_BETWEEN_IOPIN_CHANNEL_INOUT", log::LogParams("IOBlock", block.getName()) % where);
    }
  }
}

// ---------------------------------------------------------------- FlattenExplicitPass

VORSK_PASS_DEFINITIONS(FlattenExplicitPass)
FlattenExplicitPass::FlattenExplicitPass() = default;
FlattenExplicitPass::~FlattenExplicitPass() = default;

bool FlattenExplicitPass::dstPredicate(const Model& model, PassContext&) {
  return hasParamValue(model, A_MODEL_TO_BE_FLATTENED, A_TRUE);
}

// ---------------------------------------------------------------- FindInterveningBlocks

FindInterveningBlocks::FindInterveningBlocks(bool fromPins, bool forward) : mFromPins(fromPins), mForward(forward) {}

util::ConnectionTrace::KeepResult FindInterveningBlocks::keep(const Block& block, const util::RefChain&) {
  // Tested first, so that the trace goes through these blocks instead of judging them as ends.
  for (const StaticString* transparent : {&A_CPACK_BLOCK, &A_CUNPACK_BLOCK, &A_VSPLIT_BLOCK, &A_VCONCAT_BLOCK,
                                          &A_VPACK_BLOCK, &A_VUNPACK_BLOCK, &A_TYPE_PIN_BLOCK}) {
    if (hasBlockType(block, *transparent)) return SKIP_AND_CONTINUE;
  }
  bool expectedEnd = false;
  if (mFromPins) {
    expectedEnd = mForward ? hasBlockType(block, A_CHANNEL_IN_BLOCK) || hasBlockType(block, A_SIGNAL_IN_BLOCK)
                           : hasBlockType(block, A_CHANNEL_OUT_BLOCK) || hasBlockType(block, A_SIGNAL_OUT_BLOCK);
  } else {
    expectedEnd = mForward ? hasBlockType(block, A_OUTPUT_BLOCK) : hasBlockType(block, A_INPUT_BLOCK);
  }
  // An expected end is skipped, hence not recorded, while any other block is kept. Both stop the
  // path, so a path records at most the first foreign block on it.
  return expectedEnd ? SKIP_AND_STOP : KEEP_AND_STOP;
}

} // namespace vorsk
