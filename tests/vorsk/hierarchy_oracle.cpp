// The structural oracle of hierarchy rewrites (see hierarchy_oracle.h).

#include "hierarchy_oracle.h"

#include <algorithm>
#include <set>

#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"

namespace hierarchy_oracle {

using namespace vorsk;

namespace {

// Compares pointers, not text, which relies on equal values of one context being the same object.
// A block without the type parameter matches no type.
bool isType(const Block& block, const StaticString& type) {
  const Value* value = block.findParam(A_BLOCK_TYPE.get(block.getContext()).get_ptr());
  return value && value == type.get(block.getContext()).get_ptr();
}

// Null when the parameter is missing, is not a node value, or names a node that is not a model;
// callers must check for it.
const Model* referred(const Block& block) {
  const auto* ref = dynamic_cast<const NodeValue*>(block.findParam(A_MODEL_NODE.get(block.getContext()).get_ptr()));
  return ref ? dynamic_cast<const Model*>(ref->getNode()) : nullptr;
}

std::string nameOf(const Node& node) { return node.getName()->toString(); }

// The last output block in name order, as flattening takes it.
const Block* outputBlockOf(const Model& model) {
  // Stays null for a model without an output block, which resolve reports as "unconnected".
  const Block* found = nullptr;
  for (const Block& block : model)
    if (isType(block, A_OUTPUT_BLOCK)) found = &block;
  return found;
}

std::string leafText(const Block& block, const Chain& chain) {
  const std::string path = chainPath(chain);
  return (path.empty() ? "" : path + "/") + nameOf(block);
}

} // namespace

std::string chainPath(const Chain& chain) {
  std::string path;
  for (const Block* block : chain) path += (path.empty() ? "" : "/") + nameOf(*block);
  return path;
}

HierarchyResolver::HierarchyResolver(const Design& design, const std::vector<const Model*>& roots)
    : mDesign(design) {
  // Given roots are taken as they are, even if other models instantiate them; a root listed twice
  // yields its leaves twice.
  if (!roots.empty()) {
    for (const Model* root : roots) collect(*root, Chain());
    return;
  }
  std::set<const Model*> instantiated;
  for (const Model& model : design)
    for (const Block& block : model)
      if (isType(block, A_MODEL_BLOCK))
        if (const Model* m = referred(block)) instantiated.insert(m);
  // Models that instantiate each other in a ring are all in the set, so without given roots none
  // of them contributes leaves.
  for (const Model& model : design)
    if (!instantiated.count(&model)) collect(model, Chain());
}

// Decides for both collect and resolve whether a model block is entered or is itself a leaf; the
// two must agree, or drivers would be named that are not in the leaf list.
bool HierarchyResolver::descends(const Block& block, const Chain& chain) const {
  if (!isType(block, A_MODEL_BLOCK)) return false;
  const Model* model = referred(block);
  if (!model || &model->getDesign() != &mDesign || model == &block.getModel()) return false;
  // The chain holds the models above the current one, and the test before covers the current one.
  // Together they stop recursion: with top/A open, a block in A that refers to top or to A stays a
  // leaf.
  for (const Block* above : chain)
    if (&above->getModel() == model) return false;
  return true;
}

void HierarchyResolver::collect(const Model& model, const Chain& chain) {
  for (const Block& block : model) {
    if (descends(block, chain)) {
      // Each descent extends its own copy, so the blocks that follow at this level still see the
      // unextended chain.
      Chain below = chain;
      below.push_back(&block);
      collect(*referred(block), below);
    } else if (chain.empty() || (!isType(block, A_INPUT_BLOCK) && !isType(block, A_OUTPUT_BLOCK))) {
      mLeaves.push_back(Leaf{&block, chain});
    }
  }
}

const Wire* HierarchyResolver::resolve(const Port& port, Chain& chain, std::string& failure) const {
  const Wire* wire = &port.getWire();
  // The bound ends rings without a leaf, such as an instance that passes its input straight to its
  // output while that output drives the same input. A real path of 10000 steps would be reported
  // as a loop too.
  for (int step = 0; step < 10000; ++step) {
    const Block& driver = wire->getBlock();
    if (descends(driver, chain)) {
      // Going down, the instance's output wire and the port of the inner output block are matched
      // by name: the driver of mb.q is whatever feeds port q of that output block.
      const Block* out = outputBlockOf(*referred(driver));
      const Port* inner = out ? out->getPort(wire->getName()) : nullptr;
      if (!inner) {
        failure = "unconnected";
        return nullptr;
      }
      chain.push_back(&driver);
      wire = &inner->getWire();
    } else if (isType(driver, A_INPUT_BLOCK) && !chain.empty()) {
      // Going up is the mirror image: a wire of the input block continues at the port of the same
      // name on the instance just left. At a root the chain is empty, and the input block is the
      // final driver.
      const Port* outer = chain.back()->getPort(wire->getName());
      if (!outer) {
        failure = "unconnected";
        return nullptr;
      }
      chain.pop_back();
      wire = &outer->getWire();
    } else {
      return wire;
    }
  }
  failure = "loop";
  return nullptr;
}

std::string HierarchyResolver::driverOf(const Port& port, const Chain& chain) const {
  // resolve moves the chain it is given, so it works on a copy. The driver is then named with the
  // moved chain, since it may sit in another instance than the port.
  Chain at = chain;
  std::string failure;
  const Wire* wire = resolve(port, at, failure);
  if (!wire) return failure;
  return leafText(wire->getBlock(), at) + "." + nameOf(*wire);
}

std::vector<std::string> HierarchyResolver::connections() const {
  std::vector<std::string> result;
  for (const Leaf& leaf : mLeaves) {
    const std::string self = leafText(*leaf.block, leaf.chain);
    if (leaf.block->port_size() == 0) result.push_back(self);
    for (const Port& port : leaf.block->ports())
      result.push_back(self + "." + port.getName()->toString() + " <- " + driverOf(port, leaf.chain));
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::string HierarchyResolver::describe(const Block& leaf, const Chain& chain, int depth) const {
  // An untagged leaf is marked with "?" and its name, so it stands out in a comparison.
  const Value* id = leaf.findParam(StringValue::get("leafId", leaf.getContext()).get_ptr());
  std::string text = id ? id->toString() : "?" + nameOf(leaf);
  // The depth also ends the recursion where leaves feed each other in a cycle. For ids A and B,
  // with B.out driving port a of A, depth 1 gives "A(a<-B.out)".
  if (depth <= 0) return text;
  std::vector<std::string> inputs;
  for (const Port& port : leaf.ports()) {
    Chain at = chain;
    std::string failure;
    const Wire* wire = resolve(port, at, failure);
    // Only missing connections are dropped; a loop stays visible as "a<-loop".
    if (!wire && failure == "unconnected") continue;
    inputs.push_back(port.getName()->toString() + "<-" +
                     (wire ? describe(wire->getBlock(), at, depth - 1) + "." + nameOf(*wire) : failure));
  }
  std::sort(inputs.begin(), inputs.end());
  text += "(";
  for (std::size_t i = 0; i < inputs.size(); ++i) text += (i ? "," : "") + inputs[i];
  return text + ")";
}

std::vector<std::string> HierarchyResolver::connectivity(int depth) const {
  std::vector<std::string> result;
  for (const Leaf& leaf : mLeaves) result.push_back(describe(*leaf.block, leaf.chain, depth));
  // Duplicates are kept, so the number of instances counts as well as their wiring.
  std::sort(result.begin(), result.end());
  return result;
}

// Run this before the pass, while the names are still the old ones. The id is per block, not per
// instance: a model instantiated twice yields two leaves with the same id.
void tagLeaves(Design& design) {
  Context* ctx = design.getContext();
  for (Model& model : design)
    for (Block& block : model)
      if (!isType(block, A_MODEL_BLOCK))
        block.setParam(StringValue::get("leafId", ctx),
                       ValueRefBase<Value>(StringValue::get(nameOf(model) + "." + nameOf(block), ctx)));
}

} // namespace hierarchy_oracle
