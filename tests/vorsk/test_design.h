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
//   l52.11          FPLib floating point: significand and exponent widths
//   c<t>            complex of t, e.g. cs8.4
//   v4:<t>          vector of 4 elements of t, outermost first: v2:v3:u1.0
//   a(<t>,<t>,...)  aggregate of the members, e.g. a(s8.0,cs4.2)
//
// RecordingTrace is a connection trace whose keep answers come from a table
// and which logs every question; sameText compares report texts and shows
// tabs and line ends when they differ.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/util.h"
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
  // A wire named by a number (numbered outputs of primitive blocks).
  vorsk::Wire* wire(vorsk::Block* b, int name) const;
  // Connects the consumer's input named port to the wire.
  vorsk::Port* connect(vorsk::Wire* w, vorsk::Block* consumer, const std::string& port) const;
  // The same for an input named by a number (primitive blocks' data inputs)
  // or by any name value (a tuple).
  vorsk::Port* connect(vorsk::Wire* w, vorsk::Block* consumer, int port) const;
  vorsk::Port* connect(vorsk::Wire* w, vorsk::Block* consumer, const vorsk::PureValueRef& port) const;
  // "block.wire" or "block.port" of a model.
  vorsk::Wire* wireOf(vorsk::Model* m, const std::string& blockDotWire) const;
  vorsk::Port* portOf(vorsk::Model* m, const std::string& blockDotPort) const;
  // A model block instantiating the model (none when referred is null).
  vorsk::Block* modelBlock(vorsk::Model* m, const std::string& name, vorsk::Model* referred) const;
  // The model's input block with one output wire per name, and its output
  // block (ports are made by connect).
  vorsk::Block* inputBlock(vorsk::Model* m, const std::string& name, std::initializer_list<const char*> wires) const;
  vorsk::Block* outputBlock(vorsk::Model* m, const std::string& name) const;
  // Shapes of one-input, one-output blocks: block i is named prefix + i,
  // reads port "in" and drives wire "out", and has the block type
  // types[i % types.size()] (none for an empty list). A chain connects each
  // block to its predecessor (the first one to `in`, when given); a ring also
  // connects the first block to the last. A pack chain cycles through the
  // vector and complex pack and unpack blocks.
  std::vector<vorsk::Block*> blockChain(vorsk::Model* m, const std::string& prefix, std::size_t count,
                                        const std::vector<std::string>& types, vorsk::Wire* in = nullptr) const;
  std::vector<vorsk::Block*> blockRing(vorsk::Model* m, const std::string& prefix, std::size_t count,
                                       const std::vector<std::string>& types) const;
  std::vector<vorsk::Block*> packChain(vorsk::Model* m, const std::string& prefix, std::size_t count,
                                       vorsk::Wire* in = nullptr) const;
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

// The text with every tab shown as \t and every line end as \n (followed by
// a real line end), so that report texts can be read in a failure message.
std::string visibleText(const std::string& text);
// Equal texts, or a failure that shows both in visible form.
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected);

// ---------------------------------------------------------------- connection traces

// A chain of model blocks as "mb1/mb2" ("-" for the empty chain).
std::string chainText(const std::vector<const vorsk::Block*>& chain);

// A connection trace that answers keep from a table and logs every question.
// Elements are named "b" (block), "b.p" (port) and "b.w" (wire); an element
// missing from the table gets SKIP_AND_CONTINUE. Each question is logged as
// "block b @chain", "port b.p @chain" or "wire b.w @chain".
class RecordingTrace : public vorsk::util::ConnectionTrace {
public:
  RecordingTrace() = default;
  explicit RecordingTrace(vorsk::ModelTreePass& tree) : ConnectionTrace(tree) {}

  KeepResult keep(const vorsk::Port& port, const vorsk::util::RefChain& chain) override;
  KeepResult keep(const vorsk::Wire& wire, const vorsk::util::RefChain& chain) override;
  KeepResult keep(const vorsk::Block& block, const vorsk::util::RefChain& chain) override;

  // The recorded elements' names in recording order.
  std::vector<std::string> keptPorts() const;
  std::vector<std::string> keptWires() const;
  std::vector<std::string> keptBlocks() const;

  std::map<std::string, KeepResult> answers;
  std::vector<std::string> questions;

private:
  KeepResult answer(const std::string& kind, const std::string& name, const vorsk::util::RefChain& chain);
};

// "b", "b.p", "b.w".
std::string elementName(const vorsk::Block& block);
std::string elementName(const vorsk::Port& port);
std::string elementName(const vorsk::Wire& wire);
// "b.w" of the wire driving the block's input of the name; "-" when the
// block has no such input, "<no block>" for a null block.
std::string driverName(const vorsk::Block* block, const vorsk::PureValueRef& input);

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

// ---------------------------------------------------------------- design checks

// The design as XMLServices writes it; a design that cannot be written
// fails the test and gives the empty text.
std::string designXml(const vorsk::Design& design);

// Every fault of the design's connections across models, sorted; empty for
// a sound design. A port driven by a wire of another model (or design)
// gives "port <block path>.<port> <- <wire path>"; a parameter whose value
// refers, at any depth of a tuple, to no node of the design gives
// "param <node path> <key> = <value>". Run it after every pass test.
std::vector<std::string> crossModelProblems(const vorsk::Design& design);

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

// The type text that typeLines gives one port or wire ("port b.p" or
// "wire b.w", names as they print); "<absent>" when the lines have none.
std::string typeOf(const std::vector<std::string>& typeLines, const std::string& portOrWire);

// What the tests' rewriting handlers do with a block, as its parameters
// ask (each a string): "testThrow" throws std::bad_typeid; "testCreate"
// creates a block of the same block type under that name; "testTouch" sets
// a parameter on the block of that name; "testDelete" deletes the block of
// that name; "testDeleteSelf" deletes the block itself. Done in that order.
void runBlockScript(vorsk::Block& block);

// ---------------------------------------------------------------- primitive block tables

// One block of a type-rule table, built by TypeDesignTest::checkPrimCases.
// Port and wire names are written as text: digits name a numbered port or
// wire ("0"), a parenthesised text a tuple ("(loopPortLimit 1)"), any other
// text a key. Parameter values are in the value text form, except that
// "t:<short type>" gives a type value. Each input is driven by a new source
// block with the short type ("" for a source that types nothing). Each
// expectation names "port <name>" or "wire <name>" of the block and the
// short type that type inference leaves there ("-" for none).
struct PrimBlockCase {
  std::string what;
  const vorsk::StaticString* blockType;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> wires;
  std::vector<std::pair<std::string, std::string>> expected;
};

class TypeDesignTest : public DesignTest {
protected:
  TypeDesignTest();

  // A source block with the type on its one wire "out".
  vorsk::Block* source(vorsk::Model* m, const std::string& name, const std::string& shortType,
                       const std::string& wireName = "out");
  // The wire "out" of a new source block with the type; an empty text gives
  // a source that types nothing.
  vorsk::Wire* sourceWire(vorsk::Model* m, const std::string& name, const std::string& shortType);
  TypeRun runTypePasses() { return test_design::runTypePasses(design); }
  // A port or wire name from its text (see PrimBlockCase).
  vorsk::PureValueRef nameValue(const std::string& text) const;
  // The case's block in the model, with its parameters, input drivers (named
  // <name>_in<k>) and output wires.
  vorsk::Block* primBlock(vorsk::Model* m, const std::string& name, const PrimBlockCase& c);
  // Builds every case as block "c<i>" of the model "top" (given first to
  // prepare, when set, e.g. for model parameters), runs the type passes once
  // and checks every expectation (a failure names the case); returns the
  // model's type lines.
  std::vector<std::string> checkPrimCases(const std::vector<PrimBlockCase>& cases,
                                          const std::function<void(vorsk::Model*)>& prepare = {});
  std::vector<std::string> typeLines(vorsk::GlobalTypePass& types, const vorsk::Model& m,
                                     const std::vector<const vorsk::Block*>& chain = {}) {
    return test_design::typeLines(types, m, chain);
  }

  CallLog calls;
};

} // namespace test_design
