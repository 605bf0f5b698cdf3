#pragma once
// Blocks: nodes whose parameters describe them, whose children are their
// output wires and whose inputs are ports, one per parameter that holds a
// wire's node value. The block-type parameter selects the block's class, the
// per-context registry of handler objects that passes consult. A Linker walks
// the table that pairs each NONS block type with the kit block type it
// mirrors.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "vorsk/blockclass.h"
#include "vorsk/design.h"
#include "vorsk/node.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Port;
class Wire;

// The ports of one block in name order.
class BlockPorts;
class ConstBlockPorts;

class Block : public Node {
public:
  using PortMap = std::map<PureValueRef, Port*, NameCmp>;
  using iterator = internal::NodeMapIterator<Wire, ChildMap::iterator>;
  using const_iterator = internal::NodeMapIterator<const Wire, ChildMap::const_iterator>;
  using port_iterator = internal::NodeMapIterator<Port, PortMap::iterator>;
  using const_port_iterator = internal::NodeMapIterator<const Port, PortMap::const_iterator>;

  // The model owns the new block; a clashing name becomes (dupName n name).
  static Block* create(Model& model, const PureValueRef& name);
  static Block* create(Model& model, const std::string& name);
  // Disconnects the block's inputs, announces the deaths of the block and its
  // wires and deletes the wires (which first disconnect their consumers).
  ~Block() override;

  Model& getModel() { return *static_cast<Model*>(getParent()); }
  const Model& getModel() const { return *static_cast<const Model*>(getParent()); }
  Context* getContext() const override { return mDesign->getContext(); }
  void setName(const PureValueRef& name) override { rename(name); }

  // The class of the current block type in the design's context.
  BlockClass* getClass() const { return mClass; }
  // The handler of kind H of the block's class, or null.
  template <class H> const H* getHandler() const { return mClass->lookup<H>(); }

  Wire* getWire(const PureValueRef& name);
  const Wire* getWire(const PureValueRef& name) const;
  std::size_t getWireCount() const { return size(); }
  iterator begin() { return iterator(children().begin()); }
  iterator end() { return iterator(children().end()); }
  const_iterator begin() const { return const_iterator(children().begin()); }
  const_iterator end() const { return const_iterator(children().end()); }

  // The port of that name, or null (also for an empty name).
  Port* getPort(const PureValueRef& name);
  const Port* getPort(const PureValueRef& name) const;
  std::size_t getPortCount() const { return mPortMap.size(); }
  std::size_t port_size() const { return mPortMap.size(); }
  port_iterator port_begin() { return port_iterator(mPortMap.begin()); }
  port_iterator port_end() { return port_iterator(mPortMap.end()); }
  const_port_iterator port_begin() const { return const_port_iterator(mPortMap.begin()); }
  const_port_iterator port_end() const { return const_port_iterator(mPortMap.end()); }
  BlockPorts ports();
  ConstBlockPorts ports() const;

  // True while the block is being constructed (not yet in its model).
  bool newBorn() const { return mLifeState == kNewBorn; }
  // True from the start of the destructor.
  bool dying() const { return mLifeState == kDying; }

protected:
  // Follows the block type to its class and keeps one port per wire-valued
  // parameter.
  void notifyParamChanging(PureValueRef key, ValueRefBase<Value> oldValue, ValueRefBase<Value> newValue) override;
  void notifyUnprocessed() override;

private:
  enum : std::int32_t { kNewBorn = 0, kAlive = 1, kDying = 2 };

  Block(const PureValueRef& name, Model* model);
  friend class Wire;
  void registerWire(Wire* wire);
  void unregisterWire(Wire* wire);

  Design* mDesign;
  BlockClass* mClass;
  PortMap mPortMap;
  std::int32_t mLifeState;
};

class BlockPorts {
public:
  explicit BlockPorts(Block* block) : mBlock(block) {}
  Block::port_iterator begin() const { return mBlock->port_begin(); }
  Block::port_iterator end() const { return mBlock->port_end(); }

private:
  Block* mBlock;
};

class ConstBlockPorts {
public:
  explicit ConstBlockPorts(const Block* block) : mBlock(block) {}
  Block::const_port_iterator begin() const { return mBlock->port_begin(); }
  Block::const_port_iterator end() const { return mBlock->port_end(); }

private:
  const Block* mBlock;
};

inline BlockPorts Block::ports() { return BlockPorts(this); }
inline ConstBlockPorts Block::ports() const { return ConstBlockPorts(this); }

// Walks the table of NONS block types and the kit block types they mirror.
class Linker {
public:
  Linker() = default;
  Linker(const Linker&) = default;
  Linker& operator=(const Linker&) = default;

  virtual void link(ValueRefBase<Value> nonsType, ValueRefBase<Value> kitType) = 0;
  virtual ~Linker() = default;
  // Calls link once per table row, in table order, with the values of the two
  // key constants in the thread's current context, NONS type first.
  void linkAll();
};

} // namespace vorsk
