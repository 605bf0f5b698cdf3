/*
 * Fills the conduit table in two phases. A scan of the whole design first records the ports that
 * reach conduit blocks directly; a work list then copies records from an instantiated model to the
 * model holding the model block, level by level up to the top. Model blocks that close a hierarchy
 * loop are found before either phase and kept off the work list, since the copying would otherwise
 * go round without end. Both phases write to one table keyed by model and port name, where a later
 * write replaces an earlier record.
 */
#include "vorsk/passes/interfaces/conduitsetuppass.h"

#include <deque>
#include <list>
#include <set>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/meridel_names.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/util.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

bool hasBlockType(const Block& block, const StaticString& kind) { return block[PureValueRef(A_BLOCK_TYPE)] == kind; }

bool isConduitBlock(const Block& block) {
  return hasBlockType(block, A_CHANNEL_IN_BLOCK) || hasBlockType(block, A_CHANNEL_OUT_BLOCK) ||
         hasBlockType(block, A_SIGNAL_IN_BLOCK) || hasBlockType(block, A_SIGNAL_OUT_BLOCK) || util::isIPBlock(block);
}

// The model a model block instantiates in the same design, or null.
const Model* instantiatedModel(const Block& block) {
  if (!hasBlockType(block, A_MODEL_BLOCK)) return nullptr;
  // The parameter may be unset, hold another kind of value or name a node that is no model; each
  // case ends as null here instead of failing a cast.
  auto node = dynamic_ref_cast<ValueRefBase<const NodeValue>>(block[PureValueRef(A_MODEL_NODE)]);
  const Model* model = node.valid() ? dynamic_cast<const Model*>(node->getNode()) : nullptr;
  return model && &model->getDesign() == &block.getModel().getDesign() ? model : nullptr;
}

ValueRefBase<StringValue> text(const std::string& s, Context* ctx) { return StringValue::get(s, ctx); }

// The streaming role that a tuple name holds; the role found so far when
// the name holds none.
ValueRefBase<StringValue> streamingRole(const ValueRefBase<PureTupleValue>& name,
                                        const ValueRefBase<StringValue>& otherwise) {
  ValueRefBase<StringValue> role = getMeridelSTRoleFromTuple(name);
  return role.valid() ? role : otherwise;
}

// The model blocks that close a loop of the model hierarchy: found by a
// depth-first walk from every model, a block whose model lies on the walk's
// own way down. Without them the hierarchy has no loop. Each is reported.
class LoopFinder {
public:
  // Filled by visitAll and read afterwards, when the caller decides which model blocks may carry
  // records upwards.
  std::set<const Block*> closing;

  void visitAll(const Design& design) {
    for (const Model& model : design) visit(model);
  }

private:
  // Models entered so far, finished or not. Together with onPath it tells a loop from a model that
  // is merely instantiated twice.
  std::set<const Model*> done;
  std::set<const Model*> onPath;

  void visit(const Model& model) {
    if (done.count(&model)) return;
    done.insert(&model);
    onPath.insert(&model);
    for (const Block& block : model) {
      const Model* child = instantiatedModel(block);
      if (!child) continue;
      // The path is tested before the visit because a child on the path is already in done, and
      // visiting it would return silently. If A holds B and B holds A, the walk enters A, then B,
      // meets A on the path and takes B's block as the closing one.
      if (onPath.count(child)) {
        closing.insert(&block);
        util::reportRecursiveModelReference(block, *child);
        continue;
      }
      visit(*child);
    }
    // Leaving the path lets a later sibling instantiate this model again without being taken for a
    // loop.
    onPath.erase(&model);
  }
};

} // namespace

VORSK_PASS_DEFINITIONS(ConduitSetupPass)
ConduitSetupPass::ConduitSetupPass() = default;
ConduitSetupPass::~ConduitSetupPass() = default;

void ConduitSetupPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

void ConduitSetupPass::apply(PassContext& context) {
  Design& design = context.getDesign();
  auto* tree = dynamic_cast<ModelTreePass*>(context.getPass(ModelTreePass::sName));
  VORSK_ASSERT(tree);

  LoopFinder loops;
  loops.visitAll(design);
  std::deque<const Block*> pending;
  // Puts the model's instantiating blocks at the front, in their order.
  auto queueInstances = [&](const Model& model) {
    // push_front reverses the order, so the list is walked backwards: for blocks b1 and b2, b2 is
    // pushed first and b1 comes out first.
    const std::list<Block*> refs = tree->getRefBlocks(model);
    for (auto it = refs.rbegin(); it != refs.rend(); ++it)
      if (!loops.closing.count(*it)) pending.push_front(*it);
  };

  // All direct records are made before the first copy below, so a copy finds the instantiated
  // model's own records in place whatever the order of the models.
  for (const Model& model : design) {
    bool holdsConduit = false;
    for (const Block& block : model) {
      if (!isConduitBlock(block)) continue;
      setupBlockConduits(block, model);
      holdsConduit = true;
    }
    if (holdsConduit) queueInstances(model);
  }
  // With a conduit in C, C inside B and B inside A, the block in B is handled first and only then
  // is B's block in A queued, so A copies from records that B already has.
  while (!pending.empty()) {
    const Block& block = *pending.front();
    pending.pop_front();
    setupModelConduits(block, block.getModel());
    queueInstances(block.getModel());
  }
}

void ConduitSetupPass::setupBlockConduits(const Block& block, const Model& model) {
  Context* ctx = model.getContext();
  ModelConduits& records = mConduitInfos[&model];
  const bool stMode = model[PureValueRef(A_MERIDEL_ST_MODE)].valid();
  // A streaming model names the conduit after itself, which leaves the conduit name without a
  // value if the model's name is no string.
  ValueRefBase<StringValue> conduitName =
      stMode ? dynamic_ref_cast<ValueRefBase<StringValue>>(model.getName()) : text("exp", ctx);

  const util::BlockTypeList inputBlock{A_INPUT_BLOCK.get(ctx)};
  const util::BlockTypeList outputBlock{A_OUTPUT_BLOCK.get(ctx)};

  for (const Port& port : block.ports()) {
    ValueRefBase<StringValue> role = text("data", ctx);
    if (port.getName() == A_PORT_VALID)
      role = text("valid", ctx);
    else if (port.getName() == A_PORT_CHANNEL)
      role = text("channel", ctx);
    const Wire* wire = util::findIndirConnectWire(port, inputBlock);
    if (!wire) continue;
    if (stMode) {
      auto tuple = dynamic_ref_cast<ValueRefBase<PureTupleValue>>(wire->getName());
      if (tuple.valid()) role = streamingRole(tuple, role);
    }
    // The key is the name of the model's own input, not of the conduit block's port, because
    // setupModelConduits looks records up by the port names of the model block outside.
    records[wire->getName()] = ConduitInfo{role, conduitName};
  }

  // Names are interned, so equal names share one object and the pointer comparison below compares
  // the names themselves.
  ValueRefBase<const Value> readyName = block[PureValueRef(A_CHANNEL_OUT_READY_PORT_NAME)];
  for (const Wire& wire : block) {
    ValueRefBase<StringValue> role = text("data", ctx);
    if (wire.getName() == A_WIRE_VALID)
      role = text("valid", ctx);
    else if (wire.getName() == A_WIRE_CHANNEL)
      role = text("channel", ctx);
    else if (readyName.valid() && readyName.get_ptr() == wire.getName().get_ptr())
      role = text("ready", ctx);
    std::vector<const Port*> ports;
    util::findIndirConnectPorts(wire, outputBlock, ports);
    for (const Port* port : ports) {
      if (stMode) {
        auto tuple = dynamic_ref_cast<ValueRefBase<PureTupleValue>>(port->getName());
        if (tuple.valid()) role = streamingRole(tuple, role);
      }
      records[port->getName()] = ConduitInfo{role, conduitName};
    }
  }
}

// A model block's ports and wires bear the names of the inputs and outputs of the model it
// instantiates, so they serve as keys into that model's records. If the inner input x is recorded
// as "data" and the block's port x is fed by the outer input y, the outer model records y as
// "data" under the same conduit name.
void ConduitSetupPass::setupModelConduits(const Block& block, const Model& model) {
  Context* ctx = model.getContext();
  const Model* instantiated = instantiatedModel(block);
  if (!instantiated) return;
  const util::BlockTypeList inputBlock{A_INPUT_BLOCK.get(ctx)};
  const util::BlockTypeList outputBlock{A_OUTPUT_BLOCK.get(ctx)};

  for (const Port& port : block.ports()) {
    const ConduitInfo record = mConduitInfos[instantiated][port.getName()];
    if (const Wire* wire = util::findIndirConnectWire(port, inputBlock)) mConduitInfos[&model][wire->getName()] = record;
  }
  for (const Wire& wire : block) {
    const ConduitInfo record = mConduitInfos[instantiated][wire.getName()];
    std::vector<const Port*> ports;
    util::findIndirConnectPorts(wire, outputBlock, ports);
    for (const Port* port : ports) mConduitInfos[&model][port->getName()] = record;
  }
}

} // namespace vorsk
