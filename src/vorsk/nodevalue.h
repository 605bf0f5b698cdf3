#pragma once
// Node values: kit values that refer to a node of a design graph (the design,
// a model, a block or a wire). Bound, a node value holds the node and follows
// it through renames and moves; unbound, it holds a path text (as read from a
// file, or left behind when its node was deleted) and is bound again by
// resolve against a design.

#include <iosfwd>
#include <string>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Node;

class NodeValue : public Value {
public:
  // The node's one bound node value, made on first request. The node must be
  // given.
  static ValueRefBase<NodeValue> get(Node* node);
  static ValueRefBase<const NodeValue> get(const Node* node);
  // The interned unbound node value of the path.
  static ValueRefBase<NodeValue> get(const std::string& path, Context* ctx);

  // The bound node, or none.
  Node* getNode() const { return mNode; }
  // A bound value computes the path from its node (the design itself has the
  // empty path); an unbound one returns the stored path.
  std::string getPath() const;
  // Unbinds a bound value, keeping the node's current path; the node calls it
  // when it is destroyed.
  void invalidate();

  ValueRefBase<Value> resolve(Design* design) const override;
  static ValueRefBase<Value> parse(Context* ctx, std::istream& is);
  const ValueMetaData& getMetaData() const override;
  void print(std::ostream& os) const override;
  // Only unbound values with a context are ordered (by path, bytewise).
  bool before(const Value* rhs) const override;
  bool deepBefore(const Value* rhs) const override { return before(rhs); }
  Value* createOnHeap() override;
  ~NodeValue() override;

  static const ValueMetaData sMetaData;

protected:
  // Bound: no context, registers itself as the node's value.
  explicit NodeValue(Node* node);
  // Unbound, interned by the path in the context.
  NodeValue(Context* ctx, std::string path);

private:
  Node* mNode;
  std::string mPath;
};

} // namespace vorsk
