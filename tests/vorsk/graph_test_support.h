#pragma once
// Shared helpers of the design-graph tests: a fixture with a current context,
// name makers, a listener that records every notification as text, and a
// scope that turns kit restrictions into exceptions.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace graph_test {

// Owns a context and keeps it current for the test's duration. Makes sure the
// node-value kind can be parsed (registering a kind again is harmless).
class GraphTest : public ::testing::Test {
protected:
  GraphTest() { vorsk::internal::registerValue(vorsk::NodeValue::sMetaData, &vorsk::NodeValue::parse); }

  vorsk::ContextMgr mScope;
  vorsk::Context* ctx = mScope.context();

  vorsk::PureValueRef str(const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx)); }
  vorsk::PureValueRef num(int n) { return vorsk::PureValueRef(vorsk::NumberValue::get(n, ctx)); }
  vorsk::PureValueRef pair(const vorsk::PureValueRef& a, const vorsk::PureValueRef& b) {
    return vorsk::PureValueRef(vorsk::PureTupleValue::get(a, b, ctx));
  }
  vorsk::PureValueRef dup(int n, const std::string& base) {
    return vorsk::PureValueRef(vorsk::PureTupleValue::get(str("dupName"), num(n), str(base), ctx));
  }
  vorsk::ValueRefBase<vorsk::Value> parse(const std::string& text) { return vorsk::Value::parse(text, ctx); }

  static std::string text(const vorsk::PureValueRef& v) { return v.valid() ? v->toString() : "<empty>"; }
  template <class T> static std::string text(const vorsk::ValueRefBase<T>& v) {
    return v.valid() ? v->toString() : "<empty>";
  }

  // Names of the children in iteration order.
  template <class N> static std::vector<std::string> childNames(const N& node) {
    std::vector<std::string> names;
    for (const auto& child : node) names.push_back(child.getName()->toString());
    return names;
  }
};

// Records every notification as "<event> <name>" in arrival order.
class RecordingListener : public vorsk::DesignListener {
public:
  std::vector<std::string> events;

  void notifyUnprocessed(vorsk::Block* block) override { events.push_back("unprocessed block " + name(block)); }
  void notifyUnprocessed(vorsk::Model* model) override { events.push_back("unprocessed model " + name(model)); }
  void notifyUnprocessed(vorsk::Design* design) override { events.push_back("unprocessed design " + name(design)); }
  void notifyBirth(vorsk::Node* node) override { events.push_back("birth " + name(node)); }
  void notifyDying(vorsk::Node* node) override { events.push_back("dying " + name(node)); }

  void clear() { events.clear(); }

private:
  static std::string name(const vorsk::Node* node) { return node->getName()->toString(); }
};

// A kit restriction raised as an exception carrying the checked expression.
struct Restriction : std::runtime_error {
  explicit Restriction(const std::string& expression) : std::runtime_error(expression) {}
};

// Installs a handler that throws Restriction for the scope's duration, then
// restores a handler that behaves as the default one.
class ThrowingRestrictions {
public:
  ThrowingRestrictions() { vorsk::UnreachableHandler::setUnreachableHandler(&mThrowing); }
  ~ThrowingRestrictions() { vorsk::UnreachableHandler::setUnreachableHandler(&standard()); }
  ThrowingRestrictions(const ThrowingRestrictions&) = delete;
  ThrowingRestrictions& operator=(const ThrowingRestrictions&) = delete;

private:
  struct Throwing : vorsk::UnreachableHandler {
    void operator()(const char* expression, const char*, unsigned int, const char*, const char*) override {
      throw Restriction(expression ? expression : "");
    }
  };
  static vorsk::UnreachableHandler& standard() {
    static vorsk::UnreachableHandler handler;
    return handler;
  }
  Throwing mThrowing;
};

// The text of the restriction that the call raises, or "" when it raises none.
template <class F> std::string restrictionOf(F call) {
  ThrowingRestrictions scope;
  try {
    call();
  } catch (const Restriction& r) {
    return r.what();
  }
  return "";
}

} // namespace graph_test
