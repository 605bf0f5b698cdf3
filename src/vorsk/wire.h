#pragma once
// Connections. A Wire is an output of a block (a child of the driving block);
// a Port is an input of a block that exists while a parameter of the
// consuming block holds the wire's node value, named by that parameter's key.
// Connecting is setting the consumer's parameter to the wire; the ports and
// each wire's list of ports follow. MaybePort names an input of a block
// whether it is connected or not.

#include <cstddef>
#include <iterator>
#include <list>
#include <string>

#include "vorsk/block.h"
#include "vorsk/node.h"
#include "vorsk/refbase.h"
#include "vorsk/signal.h"
#include "vorsk/value.h"

namespace vorsk {

class Port;
class WirePorts;
class ConstWirePorts;

namespace internal {
// Iterator over a list of port pointers that yields the ports.
template <class T, class ListIt> class PortListIterator {
public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  PortListIterator() = default;
  explicit PortListIterator(ListIt it) : mIt(it) {}
  T& operator*() const { return **mIt; }
  T* operator->() const { return *mIt; }
  PortListIterator& operator++() {
    ++mIt;
    return *this;
  }
  PortListIterator operator++(int) {
    PortListIterator old = *this;
    ++mIt;
    return old;
  }
  PortListIterator& operator--() {
    --mIt;
    return *this;
  }
  bool operator==(const PortListIterator& other) const { return mIt == other.mIt; }
  bool operator!=(const PortListIterator& other) const { return mIt != other.mIt; }

private:
  ListIt mIt;
};
} // namespace internal

// Also a GenericConnection, the view of a connection that the arithmetic
// generators use; deleting it through that base deletes the wire.
class Wire : public Node, public GenericConnection {
public:
  using PortList = std::list<Port*>;
  using port_iterator = internal::PortListIterator<Port, PortList::iterator>;
  using const_port_iterator = internal::PortListIterator<const Port, PortList::const_iterator>;

  // The block owns the new wire; a clashing name becomes (dupName n name).
  static Wire* create(Block& block, const PureValueRef& name);
  static Wire* create(Block& block, const std::string& name);
  // Disconnects every consumer, announces the death and leaves the block.
  ~Wire() override;

  Block& getBlock() { return *static_cast<Block*>(getParent()); }
  const Block& getBlock() const { return *static_cast<const Block*>(getParent()); }
  Context* getContext() const override { return mDesign->getContext(); }
  void setName(const PureValueRef& name) override { rename(name); }

  // The ports this wire feeds, in the order they were connected.
  std::size_t port_size() const { return mPorts.size(); }
  port_iterator port_begin() { return port_iterator(mPorts.begin()); }
  port_iterator port_end() { return port_iterator(mPorts.end()); }
  const_port_iterator port_begin() const { return const_port_iterator(mPorts.begin()); }
  const_port_iterator port_end() const { return const_port_iterator(mPorts.end()); }
  WirePorts ports();
  ConstWirePorts ports() const;

  // Moves every consumer of this wire to other, in connection order, after
  // other's own consumers. Replacing a wire by itself changes nothing.
  void replace(Wire& other);

private:
  Wire(const PureValueRef& name, Block* block);
  friend class Block;
  void registerPort(Port* port);
  void unregisterPort(Port* port);

  Design* mDesign;
  PortList mPorts;
};

class Port {
public:
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  Block& getBlock() { return *mBlock; }
  const Block& getBlock() const { return *mBlock; }
  PureValueRef getName() const { return mName; }
  Wire& getWire() { return *mWire; }
  const Wire& getWire() const { return *mWire; }

private:
  friend class Block;
  Port(Block* block, PureValueRef name, Wire* wire) : mBlock(block), mName(std::move(name)), mWire(wire) {}
  ~Port() = default;

  Block* mBlock;
  PureValueRef mName;
  Wire* mWire;
};

// One input of a block, connected or not.
class MaybePort {
public:
  MaybePort() : mBlock(nullptr) {}
  MaybePort(Port& port) : mBlock(&port.getBlock()), mName(port.getName()) {}
  MaybePort(Block& block, PureValueRef name) : mBlock(&block), mName(std::move(name)) {}
  MaybePort(const MaybePort&) = default;
  MaybePort& operator=(const MaybePort&) = default;

  bool valid() const { return mBlock != nullptr; }
  Block& getBlock() { return *mBlock; }
  const Block& getBlock() const { return *mBlock; }
  PureValueRef getName() const { return mName; }

  // The connected port, or null.
  Port* getPort();
  const Port* getPort() const;
  // Connects the input to the wire, dropping any earlier connection.
  void setWire(Wire& wire);
  // With null, disconnects.
  void setWire(Wire* wire);
  void clearWire();

private:
  Block* mBlock;
  PureValueRef mName;
};

class WirePorts {
public:
  explicit WirePorts(Wire* wire) : mWire(wire) {}
  Wire::port_iterator begin() const { return mWire->port_begin(); }
  Wire::port_iterator end() const { return mWire->port_end(); }

private:
  Wire* mWire;
};

class ConstWirePorts {
public:
  explicit ConstWirePorts(const Wire* wire) : mWire(wire) {}
  Wire::const_port_iterator begin() const { return mWire->port_begin(); }
  Wire::const_port_iterator end() const { return mWire->port_end(); }

private:
  const Wire* mWire;
};

inline WirePorts Wire::ports() { return WirePorts(this); }
inline ConstWirePorts Wire::ports() const { return ConstWirePorts(this); }

} // namespace vorsk
