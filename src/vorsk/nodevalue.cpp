/*
 * Lets a value refer to a node by pointer or by path. A bound value is registered in its living
 * node, so repeated requests share it; invalidate turns it into a bare path when the node goes.
 * Values made from a path are interned through the context and stay unbound: resolve walks the
 * design by name and returns the found node's own value.
 */
#include "vorsk/nodevalue.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <typeinfo>
#include <vector>

#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/node.h"
#include "vorsk/value_prefixes.h"

namespace vorsk {

const ValueMetaData NodeValue::sMetaData = {internal::gNodeValuePrefixes, internal::kNodeValuePrefixesCount};

NodeValue::NodeValue(Node* node) : Value(nullptr), mNode(node) {
  VORSK_ASSERT(mNode);
  VORSK_ASSERT(!mNode->mValue);
  mNode->mValue = this;
}

NodeValue::NodeValue(Context* ctx, std::string path) : Value(ctx), mNode(nullptr), mPath(std::move(path)) {
  VORSK_ASSERT(mContext);
}

NodeValue::~NodeValue() {
  // After invalidate mNode is null, so a value that outlives its node does not touch it here.
  if (mNode) mNode->mValue = nullptr;
}

ValueRefBase<NodeValue> NodeValue::get(Node* node) {
  VORSK_ASSERT(node);
  NodeValue* value = node->mValue ? node->mValue : new NodeValue(node);
  return ValueRefBase<NodeValue>(FromPtr<NodeValue>(value));
}

ValueRefBase<const NodeValue> NodeValue::get(const Node* node) {
  VORSK_ASSERT(node);
  return get(const_cast<Node*>(node));
}

ValueRefBase<NodeValue> NodeValue::get(const std::string& path, Context* ctx) {
  NodeValue probe(ctx, path);
  return static_ref_cast<ValueRefBase<NodeValue>>(ctx->internValue(&probe));
}

std::string NodeValue::getPath() const {
  if (!mNode) return mPath;
  // Every node on the way up except the root, outermost first.
  std::vector<const Node*> chain;
  // The root adds no part: node b under a under the root gives "/a/b".
  for (const Node* node = mNode; node->getParent(); node = node->getParent()) chain.push_back(node);
  std::ostringstream os;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    os << '/';
    (*it)->getName()->print(os);
  }
  return os.str();
}

void NodeValue::invalidate() {
  if (!mNode) return;
  // Must come first, as getPath needs mNode to walk upwards.
  mPath = getPath();
  mNode->mValue = nullptr;
  mNode = nullptr;
}

ValueRefBase<Value> NodeValue::resolve(Design* design) const {
  if (mNode) return ValueRefBase<Value>(FromPtr<Value>(const_cast<NodeValue*>(this)));
  Node* node = design;
  Context* ctx = design ? design->getContext() : nullptr;
  std::istringstream is(mPath);
  while (node) {
    readLiteral(is, "/");
    // The end is tested before failure, since a read at the end can set both states. For "/a/b"
    // this is reached after b, and b's value is returned.
    if (is.eof()) return ValueRefBase<Value>(get(node));
    if (!is) return ValueRefBase<Value>();
    PureValueRef name(Value::parse(is, ctx));
    if (!name.valid()) return ValueRefBase<Value>();
    node = node->getChild(name);
  }
  return ValueRefBase<Value>();
}

ValueRefBase<Value> NodeValue::parse(Context* ctx, std::istream& is) {
  std::string path;
  readLiteral(is, "[");
  if (is) is >> ReadWriteWithDelim(']', &path);
  if (!is) return ValueRefBase<Value>();
  // The result is unbound even if a node with this path exists.
  return ValueRefBase<Value>(get(path, ctx));
}

const ValueMetaData& NodeValue::getMetaData() const { return sMetaData; }

void NodeValue::print(std::ostream& os) const { os << '[' << ReadWriteWithDelim(']', getPath()); }

bool NodeValue::before(const Value* rhs) const {
  // Only unbound values with a context are ordered, by path text; a bound one fails these asserts.
  VORSK_ASSERT(mContext);
  VORSK_ASSERT(!mNode);
  VORSK_ASSERT(typeid(NodeValue) == typeid(*rhs));
  return mPath < static_cast<const NodeValue*>(rhs)->mPath;
}

Value* NodeValue::createOnHeap() { return new NodeValue(mContext, mPath); }

} // namespace vorsk
