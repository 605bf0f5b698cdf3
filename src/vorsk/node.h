#pragma once
// The common base of every object of a design graph (the design, its models,
// their blocks and the blocks' output wires): a name, a parent, children keyed
// by name and named parameters. Sibling names are kept unique; births, deaths
// and parameter changes travel up to the design; processed marks tell passes
// that something they handled has changed.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "vorsk/nodevalue.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;
class Model;
class StaticString;
class Wire;

// The order of names and parameter keys: the content order of DeepValueCmp
// (kinds by kind order, one kind by its deep order), compared on the held
// values without touching their counts.
struct NameCmp {
  using is_transparent = void;
  bool operator()(const PureValueRef& lhs, const PureValueRef& rhs) const {
    return less(lhs.get_ptr(), rhs.get_ptr());
  }
  bool operator()(const PureValueRef& lhs, const Value* rhs) const { return less(lhs.get_ptr(), rhs); }
  bool operator()(const Value* lhs, const PureValueRef& rhs) const { return less(lhs, rhs.get_ptr()); }
  static bool less(const Value* lhs, const Value* rhs);
};

namespace internal {

// The numbers taken under each base name among a node's children named
// (dupName n base), so that the first free n is found without trying every
// number in turn.
class DupNameIndex;

// Iterator over a map of owned node pointers that yields the nodes typed as T.
template <class T, class MapIt> class NodeMapIterator {
public:
  using iterator_category = std::bidirectional_iterator_tag;
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  using pointer = T*;
  using reference = T&;

  NodeMapIterator() = default;
  explicit NodeMapIterator(MapIt it) : mIt(it) {}
  template <class U, class I,
            class = std::enable_if_t<std::is_convertible_v<U*, T*> && std::is_convertible_v<I, MapIt>>>
  NodeMapIterator(const NodeMapIterator<U, I>& other) : mIt(other.base()) {}

  T& operator*() const { return static_cast<T&>(*mIt->second); }
  T* operator->() const { return &**this; }
  NodeMapIterator& operator++() {
    ++mIt;
    return *this;
  }
  NodeMapIterator operator++(int) {
    NodeMapIterator old = *this;
    ++mIt;
    return old;
  }
  NodeMapIterator& operator--() {
    --mIt;
    return *this;
  }
  NodeMapIterator operator--(int) {
    NodeMapIterator old = *this;
    --mIt;
    return old;
  }
  bool operator==(const NodeMapIterator& other) const { return mIt == other.mIt; }
  bool operator!=(const NodeMapIterator& other) const { return mIt != other.mIt; }
  MapIt base() const { return mIt; }

private:
  MapIt mIt;
};

} // namespace internal

class Node;

// A handle on one parameter of one node: reads the current value, and
// assigning to it sets the parameter. It does not keep the value alive; the
// node's parameter map does.
class NodeParamRef : public RefLikeBase<Value, NodeParamRef> {
public:
  NodeParamRef(Node* node, PureValueRef key);
  NodeParamRef(const NodeParamRef&) = default;

  // The parameter's current value, or null when the node does not have it.
  Value* get_ptr() const;

  // Copies the other parameter's current value; removes this parameter when
  // the other one is absent. The handle is not rebound.
  NodeParamRef& operator=(const NodeParamRef& other);
  // An empty reference removes the parameter.
  NodeParamRef& operator=(ValueRefBase<Value> value);
  NodeParamRef& operator=(const StaticString& value);
  // Stores the target's node value.
  NodeParamRef& operator=(Node& target);

  operator ValueRefBase<Value>() const;
  operator ValueRefBase<const Value>() const;

  Node* getNode() const { return mNode; }
  const PureValueRef& getKey() const { return mKey; }

private:
  Node* mNode;
  PureValueRef mKey;
};

// Identity of the parameter's value and the constant's value in the thread's
// current context.
bool operator==(const NodeParamRef& param, const StaticString& constant);
bool operator==(const StaticString& constant, const NodeParamRef& param);
inline bool operator!=(const NodeParamRef& param, const StaticString& constant) { return !(param == constant); }
inline bool operator!=(const StaticString& constant, const NodeParamRef& param) { return !(param == constant); }

PureValueRef to_pure(const NodeParamRef& param);

// The model (wire) whose bound node value the parameter holds, else null.
Model* getModelFromParam(const NodeParamRef& param);
Wire* getWireFromParam(const NodeParamRef& param);

class Node {
public:
  enum ProcessFlags : std::int32_t {
    PF_NODE = 1,           // cleared by a parameter change, a child addition or death of the node
    PF_CHILDREN = 2,       // cleared by a child addition or death of the node
    PF_GRANDCHILDREN = 4,  // cleared by a change of the set of grandchildren
    PF_SUBTREE = 8,        // cleared by any change below the node
    PF_NEXT_CHILD = 16     // moves to the next child added, which is announced at once
  };

  using ChildMap = std::map<PureValueRef, Node*, NameCmp>;
  using ParamMap = std::map<PureValueRef, ValueRefBase<Value>, NameCmp>;
  using iterator = internal::NodeMapIterator<Node, ChildMap::iterator>;
  using const_iterator = internal::NodeMapIterator<const Node, ChildMap::const_iterator>;

  // Non-const parameter iteration: each parameter as (key, handle on it).
  class param_iterator {
  public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::pair<PureValueRef, NodeParamRef>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    param_iterator(Node* node, ParamMap::iterator it) : mNode(node), mIt(it) {}
    value_type operator*() const { return value_type(mIt->first, NodeParamRef(mNode, mIt->first)); }
    param_iterator& operator++() {
      ++mIt;
      return *this;
    }
    param_iterator operator++(int) {
      param_iterator old = *this;
      ++mIt;
      return old;
    }
    param_iterator& operator--() {
      --mIt;
      return *this;
    }
    bool operator==(const param_iterator& other) const { return mIt == other.mIt; }
    bool operator!=(const param_iterator& other) const { return mIt != other.mIt; }

  private:
    Node* mNode;
    ParamMap::iterator mIt;
  };
  using const_param_iterator = ParamMap::const_iterator;

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  virtual Context* getContext() const = 0;
  // Gives the node another name under the parent's duplicate-name rule.
  virtual void setName(const PureValueRef& name) = 0;
  virtual ~Node();

  PureValueRef getName() const { return mName; }
  Node* getParent() { return mParent; }
  const Node* getParent() const { return mParent; }
  Node* getRoot();
  const Node* getRoot() const;

  // The child under exactly that name, or null (also for an empty name).
  Node* getChild(const PureValueRef& name);
  const Node* getChild(const PureValueRef& name) const;
  std::size_t size() const { return mChildren.size(); }
  iterator begin() { return iterator(mChildren.begin()); }
  iterator end() { return iterator(mChildren.end()); }
  const_iterator begin() const { return const_iterator(mChildren.begin()); }
  const_iterator end() const { return const_iterator(mChildren.end()); }

  // The stored value, or an empty reference for an empty or absent key.
  ValueRefBase<Value> getParam(const PureValueRef& key);
  ValueRefBase<const Value> getParam(const PureValueRef& key) const;
  // Announces the change, then stores, replaces or (for an empty value)
  // erases the parameter, then clears marks. An empty key changes nothing.
  void setParam(PureValueRef key, ValueRefBase<Value> value);
  // Stores the node's node value.
  void setParam(PureValueRef key, Node& node);
  NodeParamRef operator[](const PureValueRef& key) { return NodeParamRef(this, key); }
  ValueRefBase<const Value> operator[](const PureValueRef& key) const { return getParam(key); }

  std::size_t param_size() const { return mParams.size(); }
  param_iterator param_begin() { return param_iterator(this, mParams.begin()); }
  param_iterator param_end() { return param_iterator(this, mParams.end()); }
  const_param_iterator param_begin() const { return mParams.begin(); }
  const_param_iterator param_end() const { return mParams.end(); }

  // The node's one node value, made on first request.
  ValueRefBase<NodeValue> value();
  ValueRefBase<const NodeValue> value() const;

  // Adds processed marks; nothing else happens.
  void process(std::int32_t flags) const { mProcessFlags |= flags; }
  std::int32_t getProcessFlags() const { return mProcessFlags; }

  // Replaces every character that is not printable and non-blank, and every
  // slash, apostrophe and double quote, by an underscore.
  static std::string legaliseString(const std::string& s);

  // The raw value of a parameter, or null; no count is taken.
  Value* findParam(const Value* key) const;

protected:
  // An empty name becomes "invalidName"; a node with a parent announces its
  // birth to it.
  Node(const PureValueRef& name, Node* parent);

  virtual void notifyParamChanging(PureValueRef key, ValueRefBase<Value> oldValue, ValueRefBase<Value> newValue);
  virtual void notifyUnprocessed();
  virtual void notifyBirth(Node* node);
  virtual void notifyDying(Node* node);

  // Inserts the child under its name, renaming it (dupName n base) with the
  // first free n (from 0, or from one past the number of a name that already
  // has that form) while a sibling holds the name, then clears marks.
  void addChild(Node* child);
  void removeChild(Node* child);
  // Announces the deaths of the children and of this node, clears marks,
  // unbinds the node value and deletes the children. Every derived destructor
  // runs it.
  void cleanup();
  // Re-keys this node in its parent (the rename of models, blocks, wires).
  void rename(const PureValueRef& name);

  // Clears marks from the node upwards by the propagation rule.
  static void propagate(Node* start, std::int32_t flags);

  const ChildMap& children() const { return mChildren; }
  ChildMap& children() { return mChildren; }

private:
  void fireDeath();

  PureValueRef mName;
  Node* mParent;
  NodeValue* mValue = nullptr;
  ChildMap mChildren;
  ParamMap mParams;
  mutable std::int32_t mProcessFlags = 0;
  bool mDying = false;
  // Made at the first name clash among the children, kept up to date after.
  std::unique_ptr<internal::DupNameIndex> mDupNames;

  friend class NodeValue;
};

} // namespace vorsk
