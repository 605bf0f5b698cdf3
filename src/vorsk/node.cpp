/*
 * Keeps a tree of named nodes consistent while children and parameters come, go and change names.
 * Children sit in a map ordered by NameCmp, and a clashing name is rewritten with the help of
 * DupNameIndex before the insert, so the map key and the child's own name stay equal. Parameter
 * writes, direct or through NodeParamRef, end in setParam, which announces, stores and then clears
 * marks. Births, deaths and cleared marks all climb the parent chain. A derived destructor has to
 * run cleanup first, because the base destructor asserts that no children and no node value are
 * left.
 */
#include "vorsk/node.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <typeinfo>
#include <unordered_map>

#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/module_key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace vorsk {

// One shared pointer, or two nulls, compare as equal before anything is dereferenced; a single
// null trips the assert. deepBefore is called only on two values of the same dynamic type, and
// mixed types are ordered by kindRank.
bool NameCmp::less(const Value* lhs, const Value* rhs) {
  if (lhs == rhs) return false;
  VORSK_ASSERT(lhs && rhs);
  if (typeid(*lhs) == typeid(*rhs)) return lhs->deepBefore(rhs);
  return internal::kindRank(lhs) < internal::kindRank(rhs);
}

// ---------------------------------------------------------------- parameters

NodeParamRef::NodeParamRef(Node* node, PureValueRef key) : mNode(node), mKey(std::move(key)) {}

Value* NodeParamRef::get_ptr() const { return mNode->findParam(mKey.get_ptr()); }

NodeParamRef& NodeParamRef::operator=(const NodeParamRef& other) {
  // Take the value first: the other handle may name this very parameter.
  ValueRefBase<Value> value(FromPtr<Value>(other.get_ptr()));
  mNode->setParam(mKey, value);
  return *this;
}

NodeParamRef& NodeParamRef::operator=(ValueRefBase<Value> value) {
  mNode->setParam(mKey, std::move(value));
  return *this;
}

NodeParamRef& NodeParamRef::operator=(const StaticString& value) {
  // The constant is fetched for the node's own context, not for the thread's current one.
  mNode->setParam(mKey, ValueRefBase<Value>(value.get(mNode->getContext())));
  return *this;
}

NodeParamRef& NodeParamRef::operator=(Node& target) {
  mNode->setParam(mKey, target);
  return *this;
}

NodeParamRef::operator ValueRefBase<Value>() const { return ValueRefBase<Value>(FromPtr<Value>(get_ptr())); }

NodeParamRef::operator ValueRefBase<const Value>() const {
  return ValueRefBase<const Value>(FromPtr<const Value>(get_ptr()));
}

bool operator==(const NodeParamRef& param, const StaticString& constant) {
  return param.get_ptr() == static_cast<Value*>(constant.get_ptr());
}

bool operator==(const StaticString& constant, const NodeParamRef& param) { return param == constant; }

PureValueRef to_pure(const NodeParamRef& param) { return PureValueRef(FromPtr<Value>(param.get_ptr())); }

namespace {
Node* boundNode(const Value* value) {
  // dynamic_cast passes null through, so an absent parameter and a value of another kind both end
  // as null in the callers.
  const NodeValue* nodeValue = dynamic_cast<const NodeValue*>(value);
  return nodeValue ? nodeValue->getNode() : nullptr;
}
} // namespace

Model* getModelFromParam(const NodeParamRef& param) { return dynamic_cast<Model*>(boundNode(param.get_ptr())); }

Wire* getWireFromParam(const NodeParamRef& param) { return dynamic_cast<Wire*>(boundNode(param.get_ptr())); }

// ---------------------------------------------------------------- nodes

namespace internal {

// For each base name, the taken numbers n of children named (dupName n base),
// kept as maximal runs of consecutive numbers (first -> last), so that the
// first free number from a start is found with one look-up.
class DupNameIndex {
public:
  using Runs = std::map<std::int64_t, std::int64_t>;

  explicit DupNameIndex(const Value* dupTag) : mDupTag(dupTag) {}

  // The base and number of a name of the form (dupName n base) with an
  // integer n; false for any other name.
  bool parse(const Value* name, const Value*& base, std::int64_t& n) const {
    const PureTupleValue* tuple = dynamic_cast<const PureTupleValue*>(name);
    // The tag is compared by address, which relies on the context handing out one value per
    // constant.
    if (!tuple || tuple->size() != 3 || tuple->elements()[0].get_ptr() != mDupTag) return false;
    const NumberValue* count = dynamic_cast<const NumberValue*>(tuple->elements()[1].get_ptr());
    if (!count || !count->isInt()) return false;
    base = tuple->elements()[2].get_ptr();
    n = count->toInt();
    return true;
  }

  // Joins neighbouring runs where it can. With runs 0-1 and 3-4, adding 2 takes the first number
  // of the left run and the last of the right, erases both and stores 0-4.
  void add(const Value* name) {
    const Value* base = nullptr;
    std::int64_t n = 0;
    if (!parse(name, base, n)) return;
    Runs& runs = mTaken[base];
    std::int64_t first = n, last = n;
    // This is the first run starting past n, so only the run just before it can contain n or end
    // at n - 1.
    auto after = runs.upper_bound(n);
    if (after != runs.begin()) {
      auto before = std::prev(after);
      if (before->second >= n) return;  // already counted
      if (before->second == n - 1) {
        first = before->first;
        // Erasing from a std::map leaves other iterators valid, so after can still be used below.
        runs.erase(before);
      }
    }
    if (after != runs.end() && after->first == n + 1) {
      last = after->second;
      runs.erase(after);
    }
    runs.emplace(first, last);
  }

  // Cuts n out of its run: removing 2 from 0-4 leaves 0-1 and 3-4, removing 0 leaves 1-4, and a
  // run of one number disappears. A name of another form or an unrecorded number changes nothing.
  void remove(const Value* name) {
    const Value* base = nullptr;
    std::int64_t n = 0;
    if (!parse(name, base, n)) return;
    auto found = mTaken.find(base);
    if (found == mTaken.end()) return;
    Runs& runs = found->second;
    auto after = runs.upper_bound(n);
    if (after == runs.begin()) return;
    auto run = std::prev(after);
    if (run->second < n) return;
    // Both ends are copied because the erase destroys the run they are read from.
    const std::int64_t first = run->first, last = run->second;
    runs.erase(run);
    if (first < n) runs.emplace(first, n - 1);
    if (n < last) runs.emplace(n + 1, last);
    // The key is a bare pointer, so the entry must go with its last number, before the base can be
    // freed and its address reused by another value.
    if (runs.empty()) mTaken.erase(found);
  }

  // The first number from start on that no child of the base holds.
  std::int64_t firstFree(const Value* base, std::int64_t start) const {
    auto found = mTaken.find(base);
    if (found == mTaken.end()) return start;
    const Runs& runs = found->second;
    auto after = runs.upper_bound(start);
    if (after == runs.begin()) return start;
    auto run = std::prev(after);
    // Runs are maximal, so the number after a run's end is free. With runs 0-2 and 5-5, start 1
    // gives 3, start 4 gives 4 and start 5 gives 6.
    return run->second >= start ? run->second + 1 : start;
  }

private:
  const Value* mDupTag;
  // Keyed by the interned base value; an entry lives only while a child
  // named after the base holds it alive.
  std::unordered_map<const Value*, Runs> mTaken;
};

} // namespace internal


Node::Node(const PureValueRef& name, Node* parent) : mName(name), mParent(parent) {
  if (!mName.valid()) {
    VORSK_ASSERT(mParent);
    mName = local_keys::L_INVALID_NAME.get(mParent->getContext());
  }
  // The hook runs while only the Node part of this object exists, so an override must not use the
  // derived type yet. The node is not in the parent's child map at this point; that takes a
  // separate addChild.
  if (mParent) mParent->notifyBirth(this);
}

Node::~Node() {
  VORSK_ASSERT(!mValue);
  VORSK_ASSERT(mChildren.empty());
}

Node* Node::getRoot() {
  Node* node = this;
  while (node->mParent) node = node->mParent;
  return node;
}

const Node* Node::getRoot() const { return const_cast<Node*>(this)->getRoot(); }

Node* Node::getChild(const PureValueRef& name) {
  if (!name.valid()) return nullptr;
  auto it = mChildren.find(name.get_ptr());
  return it == mChildren.end() ? nullptr : it->second;
}

const Node* Node::getChild(const PureValueRef& name) const { return const_cast<Node*>(this)->getChild(name); }

// The transparent comparison lets the map be searched with a raw pointer, without building a
// counted reference.
Value* Node::findParam(const Value* key) const {
  if (!key) return nullptr;
  auto it = mParams.find(key);
  return it == mParams.end() ? nullptr : it->second.get_ptr();
}

ValueRefBase<Value> Node::getParam(const PureValueRef& key) {
  return ValueRefBase<Value>(FromPtr<Value>(findParam(key.get_ptr())));
}

ValueRefBase<const Value> Node::getParam(const PureValueRef& key) const {
  return ValueRefBase<const Value>(FromPtr<const Value>(findParam(key.get_ptr())));
}

void Node::setParam(PureValueRef key, ValueRefBase<Value> value) {
  if (!key.valid()) return;
  ValueRefBase<Value> oldValue;
  {
    auto it = mParams.find(key);
    if (it != mParams.end()) oldValue = it->second;
  }
  // Runs before the map is touched, so an override still finds the old value stored. It is also
  // called when old and new are equal, or when an absent parameter is removed.
  notifyParamChanging(key, oldValue, value);
  // The announcement may have changed the map; look again.
  auto it = mParams.find(key);
  if (it != mParams.end()) {
    if (value.valid())
      it->second = std::move(value);
    else
      mParams.erase(it);
  } else if (value.valid()) {
    mParams.emplace(std::move(key), std::move(value));
  }
  propagate(this, PF_NODE);
}

void Node::setParam(PureValueRef key, Node& node) { setParam(std::move(key), ValueRefBase<Value>(node.value())); }

ValueRefBase<NodeValue> Node::value() { return NodeValue::get(this); }

ValueRefBase<const NodeValue> Node::value() const { return NodeValue::get(this); }

// Works byte by byte and keeps the length, so a two-byte character becomes two underscores.
// Different inputs can meet: "a/b" and "a b" both give "a_b".
std::string Node::legaliseString(const std::string& s) {
  std::string out(s);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    bool graphic = u >= 0x21 && u <= 0x7E;
    if (!graphic || c == '/' || c == '\'' || c == '"') c = '_';
  }
  return out;
}

void Node::notifyParamChanging(PureValueRef, ValueRefBase<Value>, ValueRefBase<Value>) {}

void Node::notifyUnprocessed() {}

void Node::notifyBirth(Node* node) {
  // An override that does not call this base version ends the climb at its own level.
  if (mParent) mParent->notifyBirth(node);
}

void Node::notifyDying(Node* node) {
  if (mParent) mParent->notifyDying(node);
}

// Adding a child normally starts with PF_NODE | PF_CHILDREN: 3 is cleared at the node, 12
// (PF_GRANDCHILDREN | PF_SUBTREE) at its parent and 8 at each ancestor above.
void Node::propagate(Node* start, std::int32_t flags) {
  if (flags & PF_CHILDREN) flags |= PF_NODE;
  if (flags & PF_GRANDCHILDREN) flags |= PF_SUBTREE;
  for (Node* p = start; p && flags; p = p->mParent) {
    if (p->mProcessFlags) {
      // Called before the marks drop, so an override can still read them. Any mark on the node
      // triggers it, even one that these flags leave alone.
      p->notifyUnprocessed();
      p->mProcessFlags &= ~flags;
    }
    // What the change means one level up.
    flags &= ~PF_GRANDCHILDREN;
    if (flags & PF_NODE) flags = (flags & ~PF_NODE) | PF_SUBTREE;
    if (flags & PF_CHILDREN) flags = (flags & ~PF_CHILDREN) | PF_GRANDCHILDREN;
    // Converted last, so that the new PF_CHILDREN reaches the parent as it is instead of becoming
    // PF_GRANDCHILDREN in the same step.
    if (flags & PF_NEXT_CHILD) flags = (flags & ~PF_NEXT_CHILD) | PF_CHILDREN;
  }
}

void Node::addChild(Node* child) {
  const std::size_t assert_size = mChildren.size();
  if (mChildren.count(child->mName)) {
    Context* ctx = getContext();
    const Value* dupTag = A_DUPLICATE_NAME.get(ctx).get_ptr();
    if (!mDupNames) {
      mDupNames = std::make_unique<internal::DupNameIndex>(dupTag);
      // Children named (dupName n base) may have been inserted without any clash, so a new index
      // has to take in all those present.
      for (const auto& entry : mChildren) mDupNames->add(entry.first.get_ptr());
    }
    do {
      std::int64_t n = 0;
      PureValueRef base = child->mName;
      const PureTupleValue* tuple = dynamic_cast<const PureTupleValue*>(child->mName.get_ptr());
      if (tuple && tuple->size() == 3 && tuple->elements()[0].get_ptr() == dupTag) {
        const NumberValue* count = dynamic_cast<const NumberValue*>(tuple->elements()[1].get_ptr());
        if (count) {
          // A second "a" becomes (dupName 0 a) and a third (dupName 1 a). If (dupName 0 a) itself
          // clashes, the search starts at 1 with base a, so tuples do not nest.
          n = static_cast<std::int64_t>(count->toInt()) + 1;
          base = tuple->at(2);
        }
      }
      n = mDupNames->firstFree(base.get_ptr(), n);
      PureValueRef dupName(
          PureTupleValue::get(A_DUPLICATE_NAME.get(ctx), NumberValue::fromInt64(n, 0, ctx), base, ctx));
      child->mName = dupName;
    } while (mChildren.count(child->mName));
  }
  mChildren.emplace(child->mName, child);
  VORSK_ASSERT(mChildren.size() == assert_size + 1);
  if (mDupNames) mDupNames->add(child->mName.get_ptr());
  if (mProcessFlags & PF_NEXT_CHILD) {
    mProcessFlags &= ~PF_NEXT_CHILD;
    // The mark passes to the child, and propagate clears it there at once after calling the
    // child's notifyUnprocessed. The parent then loses only PF_CHILDREN and the grandparent only
    // PF_GRANDCHILDREN; their PF_NODE and PF_SUBTREE marks stay.
    child->mProcessFlags |= PF_NEXT_CHILD;
    propagate(child, PF_NEXT_CHILD);
  } else {
    propagate(this, PF_NODE | PF_CHILDREN);
  }
}

// The child must be stored under its current name. The pointer check spares a different child with
// an equal name, and the size assert fails if nothing was removed. No marks are cleared here.
void Node::removeChild(Node* child) {
  const std::size_t assert_size = mChildren.size();
  auto it = mChildren.find(child->mName);
  if (it != mChildren.end() && it->second == child) {
    mChildren.erase(it);
    if (mDupNames) mDupNames->remove(child->mName.get_ptr());
  }
  VORSK_ASSERT(mChildren.size() == assert_size - 1);
}

void Node::rename(const PureValueRef& name) {
  VORSK_ASSERT(mParent);
  // Has to come before mName changes, since both the child map and the index find the node by its
  // old name. addChild may then alter the new name again.
  mParent->removeChild(this);
  mName = name.valid() ? name : PureValueRef(local_keys::L_INVALID_NAME.get(mParent->getContext()));
  mParent->addChild(this);
}

void Node::fireDeath() {
  // A parent's cleanup announces each child, and the child's own cleanup comes here again when it
  // is deleted; mDying keeps that to one announcement.
  if (!mDying) notifyDying(this);
  mDying = true;
}

void Node::cleanup() {
  // All deaths are announced before anything is deleted, so observers still see the children and
  // their siblings in place.
  for (auto& entry : mChildren) entry.second->fireDeath();
  fireDeath();
  propagate(this, PF_NODE | PF_CHILDREN);
  if (mValue) {
    // Done while the parent chain is intact, because the value works out its path from it.
    mValue->invalidate();
    VORSK_ASSERT(!mValue);
  }
  // Each child's destructor removes it from this map: step on first.
  for (auto it = mChildren.begin(); it != mChildren.end();) {
    Node* child = it->second;
    ++it;
    delete child;
  }
}

} // namespace vorsk
