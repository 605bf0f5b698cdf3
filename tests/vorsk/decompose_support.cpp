// Shared helpers of the decomposition and rewrite tests (see
// decompose_support.h).

#include "decompose_support.h"

#include <algorithm>

#include "test_design.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/wire.h"

namespace decompose_support {

void BlockBirths::notifyBirth(vorsk::Node* node) {
  if (node->getParent() && dynamic_cast<vorsk::Model*>(node->getParent())) born.push_back(node);
}

void BlockBirths::notifyDying(vorsk::Node* node) {
  auto last = std::find(born.rbegin(), born.rend(), node);
  if (last != born.rend()) *last = nullptr;
}

std::vector<vorsk::Block*> BlockBirths::living() const {
  std::vector<vorsk::Block*> blocks;
  for (vorsk::Node* node : born)
    if (node) blocks.push_back(static_cast<vorsk::Block*>(node));
  return blocks;
}

vorsk::PassResults runCompositeDecomposition(vorsk::Design& design, BlockBirths& births) {
  design.addDesignListener(&births);
  births.born.clear();
  vorsk::PassScheduler scheduler;
  scheduler.addPass(vorsk::DecomposeCompositePass::sName);
  scheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults results = scheduler.apply(design);
  design.removeDesignListener(&births);
  return results;
}

std::string describeBlock(const vorsk::Block& b) {
  std::string type;
  std::vector<std::string> params, ports;
  for (auto it = b.param_begin(); it != b.param_end(); ++it) {
    const vorsk::Value* value = it->second.get_ptr();
    const std::string key = it->first->toString();
    if (const auto* node = dynamic_cast<const vorsk::NodeValue*>(value)) {
      const auto* w = dynamic_cast<const vorsk::Wire*>(node->getNode());
      ports.push_back(key + "<-" + (w ? w->getBlock().getName()->toString() + "." + w->getName()->toString() : "?"));
    } else if (key == "blockType") {
      type = value->toString();
    } else {
      params.push_back(key + "=" + test_design::typeText(vorsk::PureValueRef(it->second)));
    }
  }
  std::sort(params.begin(), params.end());
  std::sort(ports.begin(), ports.end());
  std::string text = b.getName()->toString() + " " + type;
  for (const std::string& param : params) text += " " + param;
  for (const std::string& port : ports) text += " " + port;
  for (const vorsk::Wire& w : b) text += " ->" + w.getName()->toString();
  return text;
}

std::string driverOf(const vorsk::Block& consumer, const vorsk::PureValueRef& port) {
  const vorsk::Port* p = consumer.getPort(port);
  if (!p) return "<unconnected>";
  return p->getWire().getBlock().getName()->toString() + "." + p->getWire().getName()->toString();
}

} // namespace decompose_support
