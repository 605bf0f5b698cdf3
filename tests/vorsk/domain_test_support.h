#pragma once
// Helpers of the schedule-domain, schedule-constraint and cloning tests: a
// fixture with a current context, a design and builders for small designs,
// and a listener that records every keyed diagnostic.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/wire.h"

namespace domain_test {

// One diagnostic as delivered.
struct Message {
  int level;
  std::string id;
  vorsk::log::LogParams params;
};

class RecordingContextListener : public vorsk::ContextListener {
public:
  std::vector<Message> messages;
  void logMessage(int level, const std::string& messageId, const vorsk::log::LogParams& params) override {
    messages.push_back(Message{level, messageId, params});
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> result;
    for (const Message& m : messages) result.push_back(m.id);
    return result;
  }
  // "id{key=value,...}" for every message, in arrival order.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    for (const Message& m : messages) {
      std::string line = m.id + "{";
      bool first = true;
      for (const auto& [key, value] : m.params) {
        if (!first) line += ",";
        first = false;
        line += key + "=" + value;
      }
      result.push_back(line + "}");
    }
    return result;
  }
  void clear() { messages.clear(); }
};

class DomainTest : public ::testing::Test {
protected:
  DomainTest() {
    vorsk::internal::registerValue(vorsk::NodeValue::sMetaData, &vorsk::NodeValue::parse);
    ctx->setListener(&listener);
  }
  ~DomainTest() override { ctx->setListener(nullptr); }

  vorsk::ContextMgr mScope;
  vorsk::Context* ctx = mScope.context();
  RecordingContextListener listener;
  vorsk::Design design{ctx};

  vorsk::PureValueRef str(const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx)); }
  vorsk::PureValueRef num(int n) { return vorsk::PureValueRef(vorsk::NumberValue::get(n, ctx)); }
  vorsk::PureValueRef key(const vorsk::StaticString& constant) { return constant.get(ctx); }
  // A pure value from its text form.
  vorsk::PureValueRef pv(const std::string& text) {
    vorsk::PureValueRef value(vorsk::Value::parse(text, ctx));
    EXPECT_TRUE(value.valid()) << text;
    return value;
  }
  static std::string text(const vorsk::PureValueRef& v) { return v.valid() ? v->toString() : "<empty>"; }
  template <class T> static std::string text(const vorsk::ValueRefBase<T>& v) {
    return v.valid() ? v->toString() : "<empty>";
  }

  vorsk::Model* model(const std::string& name) { return vorsk::Model::create(design, name); }
  vorsk::Block* block(vorsk::Model* m, const std::string& name, const vorsk::StaticString* type = nullptr) {
    vorsk::Block* b = vorsk::Block::create(*m, name);
    if (type) b->setParam(key(vorsk::A_BLOCK_TYPE), key(*type));
    return b;
  }
  vorsk::Wire* wire(vorsk::Block* b, const std::string& name) { return vorsk::Wire::create(*b, name); }
  // Connects the input of the consumer named port to the wire.
  vorsk::Port* connect(vorsk::Wire* w, vorsk::Block* consumer, const std::string& port) {
    consumer->setParam(str(port), *w);
    return consumer->getPort(str(port));
  }
  vorsk::Block* modelBlock(vorsk::Model* m, const std::string& name, vorsk::Model* referred) {
    vorsk::Block* b = block(m, name, &vorsk::A_MODEL_BLOCK);
    if (referred) b->setParam(key(vorsk::A_MODEL_NODE), *referred);
    return b;
  }
  void setParam(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::PureValueRef& value) {
    node->setParam(key(k), value);
  }
  void setParam(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value) {
    node->setParam(key(k), key(value));
  }
  void makeRoot(vorsk::Model* m) { setParam(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT); }
  void makeUnscheduled(vorsk::Model* m) {
    setParam(m, vorsk::A_SYNTH_CIRCUIT_TIMED, vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE);
  }
};

} // namespace domain_test
