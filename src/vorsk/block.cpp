#include "vorsk/block.h"

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {
// The wire whose bound node value the value is, or null.
Wire* boundWire(const Value* value) {
  const NodeValue* nodeValue = dynamic_cast<const NodeValue*>(value);
  return nodeValue ? dynamic_cast<Wire*>(nodeValue->getNode()) : nullptr;
}
} // namespace

Block::Block(const PureValueRef& name, Model* model)
    : Node(name, model), mDesign(&model->getDesign()), mClass(nullptr), mLifeState(kNewBorn) {
  mClass = mDesign->getContext()->getBlockClass(ValueRefBase<Value>());
  model->registerBlock(this);
  mLifeState = kAlive;
}

Block::~Block() {
  mLifeState = kDying;
  // Disconnect the inputs; each step deletes one port.
  for (auto it = mPortMap.begin(); it != mPortMap.end();) {
    PureValueRef name = it->first;
    ++it;
    setParam(name, ValueRefBase<Value>());
  }
  cleanup();
  getModel().unregisterBlock(this);
}

Block* Block::create(Model& model, const PureValueRef& name) { return new Block(name, &model); }

Block* Block::create(Model& model, const std::string& name) {
  return create(model, PureValueRef(StringValue::get(name, model.getContext())));
}

Wire* Block::getWire(const PureValueRef& name) { return static_cast<Wire*>(getChild(name)); }

const Wire* Block::getWire(const PureValueRef& name) const { return static_cast<const Wire*>(getChild(name)); }

Port* Block::getPort(const PureValueRef& name) {
  if (!name.valid()) return nullptr;
  auto it = mPortMap.find(name.get_ptr());
  return it == mPortMap.end() ? nullptr : it->second;
}

const Port* Block::getPort(const PureValueRef& name) const { return const_cast<Block*>(this)->getPort(name); }

void Block::registerWire(Wire* wire) { addChild(wire); }

void Block::unregisterWire(Wire* wire) { removeChild(wire); }

void Block::notifyUnprocessed() { getModel().notifyUnprocessed(this); }

void Block::notifyParamChanging(PureValueRef key, ValueRefBase<Value> oldValue, ValueRefBase<Value> newValue) {
  if (key.get_ptr() == mDesign->blockTypeKey()) mClass = mDesign->getContext()->getBlockClass(newValue);

  if (Wire* oldWire = boundWire(oldValue.get_ptr())) {
    const std::size_t assert_size = mPortMap.size();
    auto it = mPortMap.find(key.get_ptr());
    VORSK_ASSERT(mPortMap.end() != it);
    Port* port = it->second;
    oldWire->unregisterPort(port);
    delete port;
    mPortMap.erase(it);
    VORSK_ASSERT(mPortMap.size() == assert_size - 1);
  }

  if (Wire* newWire = boundWire(newValue.get_ptr())) {
    const std::size_t assert_size = mPortMap.size();
    Port* port = new Port(this, key, newWire);
    mPortMap.emplace(key, port);
    VORSK_ASSERT(mPortMap.size() == assert_size + 1);
    newWire->registerPort(port);
  }
}

// ---------------------------------------------------------------- NONS link table

namespace {
struct LinkRow {
  const StaticString* nonsType;
  const StaticString* kitType;
};

const LinkRow kLinkTable[] = {
    {&U_REGISTER_BLOCK, &A_REGISTER_BLOCK},
    {&U_ADD_BLOCK, &A_ADD_BLOCK},
    {&U_SUB_BLOCK, &A_SUB_BLOCK},
    {&U_AND_BLOCK, &A_AND_BLOCK},
    {&U_OR_BLOCK, &A_OR_BLOCK},
    {&U_NOT_BLOCK, &A_NOT_BLOCK},
    {&U_XOR_BLOCK, &A_XOR_BLOCK},
    {&U_NAND_BLOCK, &A_NAND_BLOCK},
    {&U_NOR_BLOCK, &A_NOR_BLOCK},
    {&U_XNOR_BLOCK, &A_XNOR_BLOCK},
    {&U_AND_REDUCE_BLOCK, &A_AND_REDUCE_BLOCK},
    {&U_OR_REDUCE_BLOCK, &A_OR_REDUCE_BLOCK},
    {&U_XOR_REDUCE_BLOCK, &A_XOR_REDUCE_BLOCK},
    {&U_NAND_REDUCE_BLOCK, &A_NAND_REDUCE_BLOCK},
    {&U_NOR_REDUCE_BLOCK, &A_NOR_REDUCE_BLOCK},
    {&U_XNOR_REDUCE_BLOCK, &A_XNOR_REDUCE_BLOCK},
    {&U_CAST_BLOCK, &A_CAST_BLOCK},
    {&U_CMP_EQ_BLOCK, &A_CMP_EQ_BLOCK},
    {&U_CMP_NE_BLOCK, &A_CMP_NE_BLOCK},
    {&U_CMP_LT_BLOCK, &A_CMP_LT_BLOCK},
    {&U_CMP_GE_BLOCK, &A_CMP_GE_BLOCK},
    {&U_MUX_BLOCK, &A_MUX_BLOCK},
    {&U_BIT_SELECT_BLOCK, &A_BIT_SELECT_BLOCK},
    {&U_BIT_JOIN_BLOCK, &A_BIT_JOIN_BLOCK},
};
} // namespace

void Linker::linkAll() {
  for (const LinkRow& row : kLinkTable) link(ValueRefBase<Value>(*row.nonsType), ValueRefBase<Value>(*row.kitType));
}

} // namespace vorsk
