#pragma once
// The shared fixture of the design kit's pass tests: builders of small
// designs, type values from short text, a listener that records every keyed
// diagnostic, test block classes with type-inference handlers, and helpers
// that run the type passes and print every type of a model.
//
//   class MyTest : public test_design::TypeDesignTest {};
//   TEST_F(MyTest, PassThrough) {
//     vorsk::Model* top = model("top");
//     vorsk::Block* src = source(top, "src", "s8.4");        // one wire "out"
//     vorsk::Block* mid = block(top, "mid", test_design::kPassBlock);
//     connect(wire(src, "out"), mid, "in");
//     wire(mid, "out");
//     test_design::TypeRun run = runTypePasses();
//     EXPECT_EQ(typeLines(*run.types, *top),
//               lines({"port mid.in s8.4", "wire mid.out s8.4", "wire src.out s8.4"}));
//   }
//
// DesignTest gives a current context with a RecordingContextListener
// (`listener`), an empty design (`design`) and the builders of DesignBuilder.
// TypeDesignTest adds the test block classes, registered in the test's own
// context, and the call log (`calls`) they record into.
//
// Short type text (type(), typeText()):
//   s8.4 / u1.0     signed / unsigned fixed point: integer bits, fraction bits
//   f23.8           IEEE floating point: significand and exponent widths
//   c<t>            complex of t, e.g. cs8.4
//   v4:<t>          vector of 4 elements of t, outermost first: v2:v3:u1.0
//   a(<t>,<t>,...)  aggregate of the members, e.g. a(s8.0,cs4.2)

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/log.h"
#include "vorsk/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/typeinferpass.h"
#include "vorsk/value.h"
#include "vorsk/wire.h"

namespace test_design {

// ---------------------------------------------------------------- diagnostics

// One diagnostic as delivered.
struct Message {
  int level;
  std::string id;
  vorsk::log::LogParams params;
};

class RecordingContextListener : public vorsk::ContextListener {
public:
  std::vector<Message> messages;
  void logMessage(int level, const std::string& messageId, const vorsk::log::LogParams& params) override;
  std::vector<std::string> ids() const;
  // "id{key=value,...}" for every message, in arrival order (the keys of one
  // message in name order).
  std::vector<std::string> lines() const;
  void clear() { messages.clear(); }
};

// ---------------------------------------------------------------- designs

// Builds small designs in one design and its context.
class DesignBuilder {
public:
  explicit DesignBuilder(vorsk::Design& target);
  DesignBuilder(const DesignBuilder&) = delete;
  DesignBuilder& operator=(const DesignBuilder&) = delete;

  vorsk::PureValueRef str(const std::string& s) const;
  vorsk::PureValueRef num(int n) const;
  vorsk::PureValueRef key(const vorsk::StaticString& constant) const;
  // A pure value from its text form.
  vorsk::PureValueRef pv(const std::string& text) const;
  // A type value from short text (see the top of this file); a malformed
  // text fails the test and gives an empty value.
  vorsk::PureValueRef type(const std::string& shortText) const;
  static std::string text(const vorsk::PureValueRef& v) { return v.valid() ? v->toString() : "<empty>"; }
  template <class T> static std::string text(const vorsk::ValueRefBase<T>& v) {
    return v.valid() ? v->toString() : "<empty>";
  }

  vorsk::Model* model(const std::string& name) const;
  // A block, typed by a key constant or by a block-type text when given.
  vorsk::Block* block(vorsk::Model* m, const std::string& name, const vorsk::StaticString* blockType = nullptr) const;
  vorsk::Block* block(vorsk::Model* m, const std::string& name, const std::string& blockType) const;
  vorsk::Wire* wire(vorsk::Block* b, const std::string& name) const;
  // Connects the consumer's input named port to the wire.
  vorsk::Port* connect(vorsk::Wire* w, vorsk::Block* consumer, const std::string& port) const;
  // "block.wire" or "block.port" of a model.
  vorsk::Wire* wireOf(vorsk::Model* m, const std::string& blockDotWire) const;
  vorsk::Port* portOf(vorsk::Model* m, const std::string& blockDotPort) const;
  // A model block instantiating the model (none when referred is null).
  vorsk::Block* modelBlock(vorsk::Model* m, const std::string& name, vorsk::Model* referred) const;
  // The model's input block with one output wire per name, and its output
  // block (ports are made by connect).
  vorsk::Block* inputBlock(vorsk::Model* m, const std::string& name, std::initializer_list<const char*> wires) const;
  vorsk::Block* outputBlock(vorsk::Model* m, const std::string& name) const;
  void setParam(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::PureValueRef& value) const;
  void setParam(vorsk::Node* node, const vorsk::StaticString& k, const vorsk::StaticString& value) const;

  vorsk::Design& target() const { return mDesign; }
  vorsk::Context* context() const { return mDesign.getContext(); }

private:
  vorsk::Design& mDesign;
};

// The short text of a type value ("-" for none); values that are not type
// values print in their text form.
std::string typeText(const vorsk::PureValueRef& type);

// The lines sorted.
std::vector<std::string> lines(std::vector<std::string> unsorted);

// Holds the context, the listener and the design (a base, so that they exist
// before DesignBuilder is made on the design).
class DesignTestState {
protected:
  DesignTestState();
  ~DesignTestState();

  vorsk::ContextMgr mScope;
  vorsk::Context* ctx = mScope.context();
  RecordingContextListener listener;
  vorsk::Design design{ctx};
};

class DesignTest : public ::testing::Test, protected DesignTestState, public DesignBuilder {
protected:
  DesignTest();
};

// ---------------------------------------------------------------- type inference

// The block types of the test block classes. Every handler records each
// entry call as "<entry> <block name>" (inferStatic, inferForward,
// inferBackward, inferTypes) into the call log.
//   kSourceBlock: inferStatic sets every wire to the block's "testType"
//     parameter, and every port to its "testPortType" parameter (a sink
//     that knows its input type).
//   kPassBlock: inferForward sets every wire to the type of its first port.
//   kBackBlock: inferBackward sets every port to the type of its first wire.
//   kOldBlock: inferTypes (older protocol) sets every wire to the connected
//     type of its first port.
//   kNoneBlock: no type handler.
//   kRecordBlock: a TypeInferHandler2 that only records.
//   kBothBlock: both handler kinds, each only recording.
// The input, output and model blocks of the context get an older-protocol
// handler that passes types through unchanged (every wire, then every port
// set to its connected type), recorded as well.
extern const char* const kSourceBlock;
extern const char* const kPassBlock;
extern const char* const kBackBlock;
extern const char* const kOldBlock;
extern const char* const kNoneBlock;
extern const char* const kRecordBlock;
extern const char* const kBothBlock;
// The parameters a source block reads its wire and port types from.
extern const char* const kSourceTypeParam;
extern const char* const kSourcePortTypeParam;

using CallLog = std::vector<std::string>;

// Registers the test block classes' handlers in the context (replacing what
// those classes held); the handlers record into the log, which must outlive
// every type query of the context.
void registerTestBlockClasses(vorsk::Context* ctx, CallLog* log);

// A scheduler run with GlobalTypePass and ModelTreePass required.
struct TypeRun {
  vorsk::PassResults results;
  vorsk::GlobalTypePass* types = nullptr;
  vorsk::ModelTreePass* tree = nullptr;
};
TypeRun runTypePasses(vorsk::Design& design);

// Every port and wire type of the model under the chain, sorted:
// "port <block>.<port> <type>" and "wire <block>.<wire> <type>".
std::vector<std::string> typeLines(vorsk::GlobalTypePass& types, const vorsk::Model& model,
                                   const std::vector<const vorsk::Block*>& chain = {});

class TypeDesignTest : public DesignTest {
protected:
  TypeDesignTest();

  // A source block with the type on its one wire "out".
  vorsk::Block* source(vorsk::Model* m, const std::string& name, const std::string& shortType,
                       const std::string& wireName = "out");
  TypeRun runTypePasses() { return test_design::runTypePasses(design); }
  std::vector<std::string> typeLines(vorsk::GlobalTypePass& types, const vorsk::Model& m,
                                     const std::vector<const vorsk::Block*>& chain = {}) {
    return test_design::typeLines(types, m, chain);
  }

  CallLog calls;
};

} // namespace test_design
