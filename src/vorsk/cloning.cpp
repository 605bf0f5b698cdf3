// Copying parameters, models and designs.

#include <map>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskutils.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

bool isModelBlock(const Block& block) { return block.findParam(A_BLOCK_TYPE.get_ptr()) == A_MODEL_BLOCK.get_ptr(); }

Model* deepCloneModelRecursive(Design& dest, const Model& model, std::map<const Model*, Model*>& cloned) {
  auto found = cloned.find(&model);
  if (found != cloned.end()) return found->second;
  Model* clone = VorskUtils::cloneModel(dest, model, nullptr);
  // Entered before going deeper, so a model that refers back to one on the
  // way down gets the clone already made.
  cloned[&model] = clone;
  for (Block& block : *clone) {
    if (!isModelBlock(block)) continue;
    const Model* referred = getModelFromParam(block.getParam(A_MODEL_NODE));
    if (!referred) continue;
    block.setParam(A_MODEL_NODE, *deepCloneModelRecursive(dest, *referred, cloned));
  }
  return clone;
}

} // namespace

void VorskUtils::setOldNewNodeMapping(OldNewNodeMap* oldNewMap, const Node* oldNode, Node* newNode) {
  if (oldNewMap) (*oldNewMap)[oldNode] = newNode;
}

void VorskUtils::copyParams(Node& dest, const Node& src) {
  // A copy of the list, so that copying a node onto itself reads a stable
  // sequence.
  std::vector<std::pair<PureValueRef, ValueRefBase<Value>>> params(src.param_begin(), src.param_end());
  for (const auto& [key, value] : params) dest.setParam(key, value);
}

Model* VorskUtils::cloneModel(Design& dest, const Model& src, OldNewNodeMap* oldNewMap) {
  Model* clone = Model::create(dest, src.getName());
  copyParams(*clone, src);
  setOldNewNodeMapping(oldNewMap, &src, clone);

  std::map<const Block*, Block*> blocks;
  std::map<const Wire*, Wire*> wires;
  for (const Block& block : src) {
    Block* newBlock = Block::create(*clone, block.getName());
    copyParams(*newBlock, block);
    setOldNewNodeMapping(oldNewMap, &block, newBlock);
    blocks[&block] = newBlock;
    for (const Wire& wire : block) {
      Wire* newWire = Wire::create(*newBlock, wire.getName());
      copyParams(*newWire, wire);
      setOldNewNodeMapping(oldNewMap, &wire, newWire);
      wires[&wire] = newWire;
    }
  }

  // The copied parameters connect the new ports to the source wires; move
  // each to the clone of its wire.
  for (const Block& block : src) {
    Block* newBlock = blocks[&block];
    for (const Port& port : block.ports()) {
      auto it = wires.find(&port.getWire());
      Node* newWire = it == wires.end() ? nullptr : it->second;
      newBlock->setParam(port.getName(), NodeValue::get(newWire));
    }
  }

  replaceModelNamesInScheduleConstraints(*clone, src.getName(), clone->getName());
  return clone;
}

Model* VorskUtils::deepCloneModel(Design& dest, const Model& src) {
  std::map<const Model*, Model*> cloned;
  return deepCloneModelRecursive(dest, src, cloned);
}

void VorskUtils::cloneDesign(Design& dest, const Design& src, OldNewNodeMap* oldNewMap) {
  if (&dest == &src) {
    // Emptying the destination would destroy the source: the design already
    // is its own copy.
    setOldNewNodeMapping(oldNewMap, &src, &dest);
    for (Model& model : dest) {
      setOldNewNodeMapping(oldNewMap, &model, &model);
      for (Block& block : model) {
        setOldNewNodeMapping(oldNewMap, &block, &block);
        for (Wire& wire : block) setOldNewNodeMapping(oldNewMap, &wire, &wire);
      }
    }
    return;
  }

  std::vector<PureValueRef> keys;
  for (auto it = static_cast<const Design&>(dest).param_begin(); it != static_cast<const Design&>(dest).param_end(); ++it)
    keys.push_back(it->first);
  for (const PureValueRef& key : keys) dest.setParam(key, ValueRefBase<Value>());
  std::vector<Model*> models;
  for (Model& model : dest) models.push_back(&model);
  for (Model* model : models) delete model;

  copyParams(dest, src);
  setOldNewNodeMapping(oldNewMap, &src, &dest);

  std::map<const Model*, Model*> cloned;
  for (const Model& model : src) {
    Model* clone = cloneModel(dest, model, oldNewMap);
    cloned[&model] = clone;
    setOldNewNodeMapping(oldNewMap, &model, clone);
  }

  for (Model& model : dest) {
    for (Block& block : model) {
      if (!isModelBlock(block)) continue;
      const Model* referred = getModelFromParam(block.getParam(A_MODEL_NODE));
      if (!referred) continue;
      auto it = cloned.find(referred);
      Node* clone = it == cloned.end() ? nullptr : it->second;
      block.setParam(A_MODEL_NODE, NodeValue::get(clone));
    }
  }
}

} // namespace vorsk
