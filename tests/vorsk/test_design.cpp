// The shared fixture of the design kit's pass tests (see test_design.h).

#include "test_design.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <typeinfo>

#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/xmlservices.h"

namespace test_design {

using namespace vorsk;

// ---------------------------------------------------------------- diagnostics

void RecordingContextListener::logMessage(int level, const std::string& messageId, const log::LogParams& params) {
  // Each message is stored by value, so a test can still read it after the pass that reported it
  // has returned.
  messages.push_back(Message{level, messageId, params});
}

// The identifiers come in arrival order with repeats kept, so a test can check both the order and
// the number of diagnostics.
std::vector<std::string> RecordingContextListener::ids() const {
  std::vector<std::string> result;
  for (const Message& m : messages) result.push_back(m.id);
  return result;
}

std::vector<std::string> RecordingContextListener::lines() const {
  std::vector<std::string> result;
  for (const Message& m : messages) {
    // An id "x" with parameters a=1 and b=2 prints as "x{a=1,b=2}", and one without parameters as
    // "x{}". Values are written without escaping, so a comma inside a value looks like a
    // separator.
    std::string line = m.id + "{";
    bool first = true;
    for (const auto& [k, value] : m.params) {
      if (!first) line += ",";
      first = false;
      line += k + "=" + value;
    }
    result.push_back(line + "}");
  }
  return result;
}

// ---------------------------------------------------------------- short type text

namespace {

// Reads one type from the text at pos; an empty value on a malformed text.
class ShortTypeReader {
public:
  // The text is held by reference, so it must outlive the reader. DesignBuilder::type uses the
  // reader within one expression, while its argument is alive.
  ShortTypeReader(const std::string& text, Context* ctx) : mText(text), mCtx(ctx) {}

  // The whole text must be one type. For "s8.4x" the reader stops at position 4 of 5 and the
  // result is empty, although "s8.4" alone is valid.
  PureValueRef readAll() {
    PureValueRef result = read();
    return mPos == mText.size() ? result : PureValueRef();
  }

private:
  // Recursive descent with one character of lookahead: the first letter picks the form, and
  // element types are read by calling read again. On success mPos stands just behind the type. On
  // failure it stays where the reading stopped, so callers must give up at once and not try
  // another form.
  PureValueRef read() {
    if (mPos >= mText.size()) return PureValueRef();
    const char c = mText[mPos++];
    switch (c) {
    case 's':
    case 'u':
    case 'f':
    case 'l': {
      int first = 0, second = 0;
      // The order of the tests consumes the text from left to right: "s8.4" gives first = 8, then
      // the dot, then second = 4. Both numbers are required, so "s8" and "s8." are malformed, and
      // a sign is never accepted.
      if (!number(first) || !expect('.') || !number(second)) return PureValueRef();
      const StaticString& tag = c == 's'   ? A_TYPE_SFIXED
                                : c == 'u' ? A_TYPE_UFIXED
                                : c == 'f' ? A_TYPE_SFLOAT_IEEE
                                           : A_TYPE_SFLOAT_FPLIB;
      return PureTupleValue::get(tag.get(mCtx), NumberValue::get(first, mCtx), NumberValue::get(second, mCtx), mCtx);
    }
    case 'c': {
      // The prefix applies to whatever type follows, so "cs8.4" becomes a pair of the complex tag
      // and the fixed-point tuple.
      PureValueRef element = read();
      if (!element.valid()) return PureValueRef();
      return PureTupleValue::get(A_TYPE_COMPLEX.get(mCtx), element, mCtx);
    }
    case 'v': {
      int length = 0;
      if (!number(length) || !expect(':')) return PureValueRef();
      // The element may itself be a vector: "v2:v3:u1.0" yields a vector of length 2 whose element
      // is a vector of length 3 of u1.0.
      PureValueRef element = read();
      if (!element.valid()) return PureValueRef();
      return PureTupleValue::get(A_TYPE_VECTOR.get(mCtx), NumberValue::get(length, mCtx), element, mCtx);
    }
    case 'a': {
      if (!expect('(')) return PureValueRef();
      // The tag goes first, so member i of the aggregate sits at tuple index i + 1. typeText
      // counts on this when it starts at index 1.
      std::vector<PureValueRef> items{A_TYPE_AGGREGATE.get(mCtx)};
      // The body runs before the comma test, so at least one member is needed: for "a()" read
      // meets the closing parenthesis and fails. In "a(s8.0,cs4.2)" it runs twice and items ends
      // with three entries, tag included.
      do {
        PureValueRef member = read();
        if (!member.valid()) return PureValueRef();
        items.push_back(member);
      } while (expect(','));
      // The failed comma test that ended the loop consumed nothing, so the closing parenthesis is
      // still the next character here.
      if (!expect(')')) return PureValueRef();
      return PureTupleValue::get(items, mCtx);
    }
    default:
      return PureValueRef();
    }
  }

  // Reads a run of decimal digits and fails when there is none, leaving out at 0. The digits must
  // spell a value that fits an int.
  bool number(int& out) {
    const std::size_t start = mPos;
    out = 0;
    // The cast is needed because std::isdigit is undefined for a negative char other than EOF,
    // which a non-ASCII byte can be.
    while (mPos < mText.size() && std::isdigit(static_cast<unsigned char>(mText[mPos])))
      out = out * 10 + (mText[mPos++] - '0');
    return mPos > start;
  }

  // Moves on only when the character matches, which lets the aggregate loop use it both to test
  // for a further member and to skip the comma.
  bool expect(char c) {
    if (mPos >= mText.size() || mText[mPos] != c) return false;
    ++mPos;
    return true;
  }

  const std::string& mText;
  Context* mCtx;
  std::size_t mPos = 0;
};

// Gives null for a value that is not a tuple; typeText checks for null before it looks at sizes or
// items.
const PureTupleValue* asTuple(const PureValueRef& value) { return dynamic_cast<const PureTupleValue*>(value.get_ptr()); }

// The index must be within the tuple, so callers check the size first.
std::string itemText(const PureTupleValue* tuple, std::size_t i) { return tuple->at(i)->toString(); }

// Compares the tag by its text, not by the identity of the value. A null or empty tuple matches no
// tag.
bool tagged(const PureTupleValue* tuple, const StaticString& tag) {
  return tuple && tuple->size() > 0 && tuple->at(0)->toString() == tag.getString();
}

} // namespace

std::string typeText(const PureValueRef& type) {
  if (!type.valid()) return "-";
  const PureTupleValue* tuple = asTuple(type);
  // Both the size and the tag must fit. A tuple with a known tag but another number of items falls
  // through to the plain text form at the end, so a malformed type value stays visible in a test
  // failure.
  if (tuple && tuple->size() == 3 &&
      (tagged(tuple, A_TYPE_SFIXED) || tagged(tuple, A_TYPE_UFIXED) || tagged(tuple, A_TYPE_SFLOAT_IEEE) ||
       tagged(tuple, A_TYPE_SFLOAT_FPLIB))) {
    const char prefix = tagged(tuple, A_TYPE_SFIXED)        ? 's'
                        : tagged(tuple, A_TYPE_UFIXED)      ? 'u'
                        : tagged(tuple, A_TYPE_SFLOAT_IEEE) ? 'f'
                                                            : 'l';
    // For simple types this is the inverse of ShortTypeReader: the tuple of the signed fixed-point
    // tag, 8 and 4 prints as "s8.4", which the reader turns back into the same tuple.
    return prefix + itemText(tuple, 1) + "." + itemText(tuple, 2);
  }
  if (tuple && tuple->size() == 2 && tagged(tuple, A_TYPE_COMPLEX)) return "c" + typeText(tuple->at(1));
  if (tuple && tuple->size() == 3 && tagged(tuple, A_TYPE_VECTOR))
    return "v" + itemText(tuple, 1) + ":" + typeText(tuple->at(2));
  // An aggregate holding nothing but its tag is left to the plain text form, in line with the
  // reader, which has no text for an empty aggregate.
  if (tuple && tuple->size() > 1 && tagged(tuple, A_TYPE_AGGREGATE)) {
    std::string result = "a(";
    for (std::size_t i = 1; i < tuple->size(); ++i) result += (i > 1 ? "," : "") + typeText(tuple->at(i));
    return result + ")";
  }
  return type->toString();
}

// Takes a copy, so the caller's vector keeps its order. Tests pass their expected lines through
// this too, so that they need not know the order in which a model lists its blocks.
std::vector<std::string> lines(std::vector<std::string> unsorted) {
  std::sort(unsorted.begin(), unsorted.end());
  return unsorted;
}

std::string visibleText(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\t')
      result += "\\t";
    else if (c == '\n')
      result += "\\n\n";
    else
      result += c;
  }
  return result;
}

::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Ends at the index of the first difference. When one text is a prefix of the other it is the
  // shorter length: "ab" against "abc" reports 2.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "texts differ from character " << at << "\n--- actual:\n"
                                       << visibleText(actual) << "\n--- expected:\n"
                                       << visibleText(expected);
}

// ---------------------------------------------------------------- designs

DesignBuilder::DesignBuilder(Design& target) : mDesign(target) {}

PureValueRef DesignBuilder::str(const std::string& s) const { return StringValue::get(s, context()); }

PureValueRef DesignBuilder::num(int n) const { return NumberValue::get(n, context()); }

PureValueRef DesignBuilder::key(const StaticString& constant) const { return constant.get(context()); }

PureValueRef DesignBuilder::pv(const std::string& text) const {
  PureValueRef value(Value::parse(text, context()));
  // A failed expectation does not stop the test, so the empty value is still returned and reaches
  // the caller.
  EXPECT_TRUE(value.valid()) << text;
  return value;
}

PureValueRef DesignBuilder::type(const std::string& shortText) const {
  // The temporary reader refers to shortText and is gone at the end of this statement, while the
  // returned value no longer depends on the text.
  PureValueRef value = ShortTypeReader(shortText, context()).readAll();
  EXPECT_TRUE(value.valid()) << "malformed short type text " << shortText;
  return value;
}

Model* DesignBuilder::model(const std::string& name) const { return Model::create(mDesign, name); }

Block* DesignBuilder::block(Model* m, const std::string& name, const StaticString* blockType) const {
  Block* b = Block::create(*m, name);
  // Without a type the parameter is left unset, which differs from setting an empty one.
  if (blockType) b->setParam(key(A_BLOCK_TYPE), key(*blockType));
  return b;
}

Block* DesignBuilder::block(Model* m, const std::string& name, const std::string& blockType) const {
  Block* b = Block::create(*m, name);
  b->setParam(key(A_BLOCK_TYPE), str(blockType));
  return b;
}

Wire* DesignBuilder::wire(Block* b, const std::string& name) const { return Wire::create(*b, name); }

Wire* DesignBuilder::wire(Block* b, int name) const { return Wire::create(*b, num(name)); }

Port* DesignBuilder::connect(Wire* w, Block* consumer, const std::string& port) const {
  // Setting a parameter to a wire is what makes the input port, so the port can only be looked up
  // afterwards.
  consumer->setParam(str(port), *w);
  return consumer->getPort(str(port));
}

// The port name becomes a number value here, not the text of its digits, and the overload for name
// values does the rest.
Port* DesignBuilder::connect(Wire* w, Block* consumer, int port) const { return connect(w, consumer, num(port)); }

Port* DesignBuilder::connect(Wire* w, Block* consumer, const PureValueRef& port) const {
  consumer->setParam(port, *w);
  return consumer->getPort(port);
}

namespace {
std::pair<std::string, std::string> splitDotted(const std::string& dotted) {
  // Splits at the first dot, so "b.p.q" gives "b" and "p.q". A text without a dot fails the test
  // and comes back as the block name with an empty second part.
  const std::size_t dot = dotted.find('.');
  EXPECT_NE(dot, std::string::npos) << dotted;
  if (dot == std::string::npos) return {dotted, ""};
  return {dotted.substr(0, dot), dotted.substr(dot + 1)};
}
} // namespace

Wire* DesignBuilder::wireOf(Model* m, const std::string& blockDotWire) const {
  auto [blockName, wireName] = splitDotted(blockDotWire);
  Block* b = m->getBlock(str(blockName));
  // The expectation only records the failure and execution goes on, so the null check on the next
  // line is still needed. The caller then gets null for an unknown block or wire.
  EXPECT_NE(b, nullptr) << blockDotWire;
  Wire* w = b ? b->getWire(str(wireName)) : nullptr;
  EXPECT_NE(w, nullptr) << blockDotWire;
  return w;
}

Port* DesignBuilder::portOf(Model* m, const std::string& blockDotPort) const {
  auto [blockName, portName] = splitDotted(blockDotPort);
  Block* b = m->getBlock(str(blockName));
  EXPECT_NE(b, nullptr) << blockDotPort;
  Port* p = b ? b->getPort(str(portName)) : nullptr;
  EXPECT_NE(p, nullptr) << blockDotPort;
  return p;
}

Block* DesignBuilder::modelBlock(Model* m, const std::string& name, Model* referred) const {
  Block* b = block(m, name, &A_MODEL_BLOCK);
  // With a null model the block has the model-block type but no reference, which gives tests an
  // unbound instance.
  if (referred) b->setParam(key(A_MODEL_NODE), *referred);
  return b;
}

Block* DesignBuilder::inputBlock(Model* m, const std::string& name, std::initializer_list<const char*> wires) const {
  Block* b = block(m, name, &A_INPUT_BLOCK);
  for (const char* w : wires) wire(b, w);
  return b;
}

Block* DesignBuilder::outputBlock(Model* m, const std::string& name) const { return block(m, name, &A_OUTPUT_BLOCK); }

std::vector<Block*> DesignBuilder::blockChain(Model* m, const std::string& prefix, std::size_t count,
                                              const std::vector<std::string>& types, Wire* in) const {
  std::vector<Block*> chain;
  Wire* previous = in;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    // The types repeat cyclically: with two types, blocks 0, 2 and 4 take the first and blocks 1
    // and 3 the second. The empty list is handled first because the remainder by a size of zero is
    // undefined.
    Block* b = types.empty() ? block(m, name) : block(m, name, types[i % types.size()]);
    // When no wire is passed in, block 0 gets no "in" port. blockRing relies on this, since it
    // makes that connection itself once the last block exists.
    if (previous) connect(previous, b, "in");
    previous = wire(b, "out");
    chain.push_back(b);
  }
  return chain;
}

std::vector<Block*> DesignBuilder::blockRing(Model* m, const std::string& prefix, std::size_t count,
                                             const std::vector<std::string>& types) const {
  std::vector<Block*> ring = blockChain(m, prefix, count, types);
  // In a ring of one block, front and back are the same, so the block drives its own input. A
  // count of zero leaves an empty ring and nothing to connect.
  if (!ring.empty()) connect(ring.back()->getWire(str("out")), ring.front(), "in");
  return ring;
}

std::vector<Block*> DesignBuilder::packChain(Model* m, const std::string& prefix, std::size_t count, Wire* in) const {
  // Blocks 0 to 3 are vector pack, vector unpack, complex pack and complex unpack; block 4 is a
  // vector pack again.
  return blockChain(m, prefix, count,
                    {A_VPACK_BLOCK.getString(), A_VUNPACK_BLOCK.getString(), A_CPACK_BLOCK.getString(),
                     A_CUNPACK_BLOCK.getString()},
                    in);
}

void DesignBuilder::setParam(Node* node, const StaticString& k, const PureValueRef& value) const {
  node->setParam(key(k), value);
}

void DesignBuilder::setParam(Node* node, const StaticString& k, const StaticString& value) const {
  node->setParam(key(k), key(value));
}

DesignTestState::DesignTestState() {
  // Registers NodeValue's parse function each time a fixture state is made, before the test body
  // runs.
  internal::registerValue(NodeValue::sMetaData, &NodeValue::parse);
  ctx->setListener(&listener);
}

// Members are destroyed in reverse order of declaration: the design, then the listener, then the
// context scope. The context therefore outlives the listener, and must drop its pointer to it
// here, while both still exist.
DesignTestState::~DesignTestState() { ctx->setListener(nullptr); }

// DesignTestState comes before DesignBuilder in the base list, so design is fully constructed when
// the builder takes its reference. Swapping the two bases would hand the builder an object that
// does not exist yet.
DesignTest::DesignTest() : DesignBuilder(design) {}

// ---------------------------------------------------------------- design checks

std::string designXml(const Design& target) {
  XMLServices xml;
  std::ostringstream os;
  xml.toXML(os, target);
  // The stream state is tested again on return because the expectation does not leave the
  // function; a partly written text is never handed out.
  EXPECT_FALSE(os.fail()) << "the design could not be written";
  return os.fail() ? std::string() : os.str();
}

namespace {

std::string pathOf(const Node& node) { return NodeValue::get(&node)->getPath(); }

// Whether the value, at any depth of a tuple, holds a node value that is not
// bound to a node of the design.
bool refersOutside(const Value* value, const Design& target) {
  // A null value fails both casts and gives false, so a parameter without a value is not reported,
  // and the caller may print whatever this function accepts.
  if (const auto* node = dynamic_cast<const NodeValue*>(value))
    return !node->getNode() || node->getNode()->getRoot() != &target;
  if (const auto* tuple = dynamic_cast<const TupleValue*>(value)) {
    for (const auto& element : tuple->elements())
      if (element.valid() && refersOutside(element.get_ptr(), target)) return true;
  }
  return false;
}

// Walks the tree from the node downwards: its parameters first, then its ports if it is a block,
// then its children. The target stays the same through the recursion, since every node value is
// compared with that one design.
void collectProblems(const Node& node, const Design& target, std::vector<std::string>& problems) {
  for (auto it = node.param_begin(); it != node.param_end(); ++it)
    if (refersOutside(it->second.get_ptr(), target))
      problems.push_back("param " + pathOf(node) + " " + it->first->toString() + " = " + it->second->toString());
  if (const auto* block = dynamic_cast<const Block*>(&node)) {
    for (const Port& port : block->ports()) {
      // Compares the two parent nodes by address. A wire in another design has a driver block with
      // a different parent as well, so this one test covers both kinds of crossing.
      const Node* driverModel = port.getWire().getBlock().getParent();
      if (driverModel != block->getParent())
        problems.push_back("port " + pathOf(*block) + "." + port.getName()->toString() + " <- " +
                           pathOf(port.getWire()));
    }
  }
  for (const Node& child : node) collectProblems(child, target, problems);
}

} // namespace

std::vector<std::string> crossModelProblems(const Design& target) {
  std::vector<std::string> problems;
  // The design plays two parts: it is the first node to visit and the root that references must
  // lead back to.
  collectProblems(target, target, problems);
  return lines(problems);
}

// ---------------------------------------------------------------- test block classes

const char* const kSourceBlock = "testSourceBlock";
const char* const kPassBlock = "testPassBlock";
const char* const kBackBlock = "testBackBlock";
const char* const kOldBlock = "testOldBlock";
const char* const kNoneBlock = "testNoneBlock";
const char* const kRecordBlock = "testRecordBlock";
const char* const kBothBlock = "testBothBlock";
const char* const kSourceTypeParam = "testType";
const char* const kSourcePortTypeParam = "testPortType";

namespace {

std::string blockName(const Block& block) { return block.getName()->toString(); }

// The block a global-inference view shows.
const Block& blockOf(TypeInferAPI2& api) { return *dynamic_cast<internal::BlockTypeInfo&>(api).mBlock; }

// The first name of an enumerator, or empty.
PureValueRef firstName(NameEnumerator names) { return names.next() ? names.get() : PureValueRef(); }

// Base of the newer-protocol test handlers. A subclass overrides just the entry it answers and
// must call record there itself; the entries it inherits log the call and set no types.
class RecordingHandler2 : public TypeInferHandler2 {
public:
  explicit RecordingHandler2(CallLog* log) : mLog(log) {}
  void inferStatic(TypeInferAPI2& api) const override { record("inferStatic", api); }
  void inferForward(TypeInferAPI2& api) const override { record("inferForward", api); }
  void inferBackward(TypeInferAPI2& api) const override { record("inferBackward", api); }

protected:
  // A null log turns recording off. The block is reached through blockOf, whose reference cast
  // throws std::bad_cast if the view is not the global-inference one.
  void record(const char* entry, TypeInferAPI2& api) const {
    if (mLog) mLog->push_back(std::string(entry) + " " + blockName(blockOf(api)));
  }

private:
  // Not owned: the log belongs to the test.
  CallLog* mLog;
};

class SourceHandler : public RecordingHandler2 {
public:
  using RecordingHandler2::RecordingHandler2;
  void inferStatic(TypeInferAPI2& api) const override {
    record("inferStatic", api);
    Context* ctx = blockOf(api).getContext();
    // Read once and given to every wire, so all outputs of a source block share one type.
    PureValueRef type = to_pure(api.getParam(StringValue::get(kSourceTypeParam, ctx)));
    NameEnumerator wires = api.getWireNames();
    while (wires.next()) api.setWireType(wires.get(), type);
    // Independent of the wire type: a block may carry either parameter, both or neither.
    PureValueRef portType = to_pure(api.getParam(StringValue::get(kSourcePortTypeParam, ctx)));
    NameEnumerator ports = api.getPortNames();
    while (ports.next()) api.setPortType(ports.get(), portType);
  }
};

class PassHandler : public RecordingHandler2 {
public:
  using RecordingHandler2::RecordingHandler2;
  void inferForward(TypeInferAPI2& api) const override {
    record("inferForward", api);
    PureValueRef port = firstName(api.getPortNames());
    // A block without ports has no name to ask for. The lookup is then skipped and its wires are
    // set to the empty type.
    PureValueRef type = port.valid() ? api.getPortType(port) : PureValueRef();
    NameEnumerator wires = api.getWireNames();
    while (wires.next()) api.setWireType(wires.get(), type);
  }
};

class BackHandler : public RecordingHandler2 {
public:
  using RecordingHandler2::RecordingHandler2;
  void inferBackward(TypeInferAPI2& api) const override {
    record("inferBackward", api);
    PureValueRef wire = firstName(api.getWireNames());
    // Mirror image of PassHandler: the type comes from the first wire, and without a wire the
    // ports are set to the empty type.
    PureValueRef type = wire.valid() ? api.getWireType(wire) : PureValueRef();
    NameEnumerator ports = api.getPortNames();
    while (ports.next()) api.setPortType(ports.get(), type);
  }
};

// Older-protocol counterpart of RecordingHandler2. It has a single entry, and the block comes
// straight from the interface, so no cast is needed.
class RecordingHandler : public TypeInferHandler {
public:
  explicit RecordingHandler(CallLog* log) : mLog(log) {}
  void inferTypes(TypeInferAPI& api) const override { record(api); }

protected:
  void record(TypeInferAPI& api) const {
    if (mLog) mLog->push_back("inferTypes " + blockName(api.getBlock()));
  }

private:
  CallLog* mLog;
};

class OldStyleHandler : public RecordingHandler {
public:
  using RecordingHandler::RecordingHandler;
  void inferTypes(TypeInferAPI& api) const override {
    record(api);
    const Block& block = api.getBlock();
    // The begin iterator may be dereferenced only when the range is not empty, so a block without
    // ports asks for the connected type of a null port.
    const Port* first = block.port_begin() == block.port_end() ? nullptr : &*block.port_begin();
    PureValueRef type = api.getConnectedType(first);
    for (const Wire& w : block) api.setType(&w, type);
  }
};

// Types pass through unchanged in both directions.
class BoundaryHandler : public RecordingHandler {
public:
  using RecordingHandler::RecordingHandler;
  void inferTypes(TypeInferAPI& api) const override {
    record(api);
    const Block& block = api.getBlock();
    // Each element is set to its own connected type. Unlike in OldStyleHandler, no port's type is
    // carried over to the block's wires here.
    for (const Wire& w : block) api.setType(w, api.getConnectedType(w));
    for (const Port& p : block.ports()) api.setType(p, api.getConnectedType(p));
  }
};

BlockClass* blockClass(Context* ctx, const std::string& blockType) {
  return ctx->getBlockClass(ValueRefBase<Value>(StringValue::get(blockType, ctx)));
}

} // namespace

void registerTestBlockClasses(Context* ctx, CallLog* log) {
  // The template argument is the interface under which the handler is registered, not its concrete
  // class. The handlers are handed over to the block class and are not deleted here.
  blockClass(ctx, kSourceBlock)->registerOwned<TypeInferHandler2>(new SourceHandler(log));
  blockClass(ctx, kPassBlock)->registerOwned<TypeInferHandler2>(new PassHandler(log));
  blockClass(ctx, kBackBlock)->registerOwned<TypeInferHandler2>(new BackHandler(log));
  blockClass(ctx, kOldBlock)->registerOwned<TypeInferHandler>(new OldStyleHandler(log));
  // Only looks the class up and registers nothing, so the block type is known but has no type
  // handler.
  blockClass(ctx, kNoneBlock);
  blockClass(ctx, kRecordBlock)->registerOwned<TypeInferHandler2>(new RecordingHandler2(log));
  // Both registrations target the same block class under different interfaces. The log then tells
  // which protocol was used: "inferTypes" stands for the older one, the other entry names for the
  // newer one.
  blockClass(ctx, kBothBlock)->registerOwned<TypeInferHandler2>(new RecordingHandler2(log));
  blockClass(ctx, kBothBlock)->registerOwned<TypeInferHandler>(new RecordingHandler(log));
  for (const StaticString* boundary : {&A_INPUT_BLOCK, &A_OUTPUT_BLOCK, &A_MODEL_BLOCK})
    ctx->getBlockClass(ValueRefBase<Value>(boundary->get(ctx)))->registerOwned<TypeInferHandler>(new BoundaryHandler(log));
}

TypeRun runTypePasses(Design& target) {
  PassScheduler scheduler;
  scheduler.requirePass(GlobalTypePass::sName);
  scheduler.requirePass(ModelTreePass::sName);
  TypeRun run;
  // The results are stored in run before the pass pointers are taken from them. Keep the whole
  // TypeRun for as long as those pointers are used.
  run.results = scheduler.apply(target);
  run.types = run.results.getPass<GlobalTypePass>();
  run.tree = run.results.getPass<ModelTreePass>();
  return run;
}

std::vector<std::string> typeLines(GlobalTypePass& types, const Model& model, const std::vector<const Block*>& chain) {
  std::vector<std::string> result;
  for (const Block& b : model) {
    for (const Port& p : b.ports())
      result.push_back("port " + blockName(b) + "." + p.getName()->toString() + " " + typeText(types.getType(p, chain)));
    for (const Wire& w : b)
      result.push_back("wire " + blockName(b) + "." + w.getName()->toString() + " " + typeText(types.getType(w, chain)));
  }
  // Sorting puts all port lines before the wire lines, whatever order the model iterates in.
  return lines(result);
}

// ---------------------------------------------------------------- connection traces

std::string chainText(const std::vector<const Block*>& chain) {
  if (chain.empty()) return "-";
  std::string text;
  for (const Block* b : chain) text += (text.empty() ? "" : "/") + blockName(*b);
  return text;
}

std::string elementName(const Block& b) { return blockName(b); }
std::string elementName(const Port& p) { return blockName(p.getBlock()) + "." + p.getName()->toString(); }
std::string elementName(const Wire& w) { return blockName(w.getBlock()) + "." + w.getName()->toString(); }

std::string driverName(const Block* block, const PureValueRef& input) {
  if (!block) return "<no block>";
  const Port* port = block->getPort(input);
  return port ? elementName(port->getWire()) : "-";
}

util::ConnectionTrace::KeepResult RecordingTrace::answer(const std::string& kind, const std::string& name,
                                                         const vorsk::util::RefChain& chain) {
  // Logged before the lookup, so elements without an entry in the table show up among the
  // questions too.
  questions.push_back(kind + " " + name + " @" + chainText(chain));
  // The key is the name alone. A port and a wire that are both called "b.x" share one answer, and
  // an element reached through several chains gets the same answer each time.
  auto it = answers.find(name);
  return it == answers.end() ? SKIP_AND_CONTINUE : it->second;
}

util::ConnectionTrace::KeepResult RecordingTrace::keep(const Port& port, const vorsk::util::RefChain& chain) {
  return answer("port", elementName(port), chain);
}

util::ConnectionTrace::KeepResult RecordingTrace::keep(const Wire& wire, const vorsk::util::RefChain& chain) {
  return answer("wire", elementName(wire), chain);
}

util::ConnectionTrace::KeepResult RecordingTrace::keep(const Block& block, const vorsk::util::RefChain& chain) {
  return answer("block", elementName(block), chain);
}

std::vector<std::string> RecordingTrace::keptPorts() const {
  std::vector<std::string> names;
  for (auto it = port_begin(); it != port_end(); ++it) names.push_back(elementName(*it));
  return names;
}

std::vector<std::string> RecordingTrace::keptWires() const {
  std::vector<std::string> names;
  for (auto it = wire_begin(); it != wire_end(); ++it) names.push_back(elementName(*it));
  return names;
}

std::vector<std::string> RecordingTrace::keptBlocks() const {
  std::vector<std::string> names;
  for (auto it = block_begin(); it != block_end(); ++it) names.push_back(elementName(*it));
  return names;
}

std::string typeOf(const std::vector<std::string>& typeLines, const std::string& portOrWire) {
  // The trailing space makes the name match as a whole: "port c1.1" does not pick up the line of
  // "port c1.10". What follows the prefix is the type text.
  const std::string prefix = portOrWire + " ";
  for (const std::string& line : typeLines)
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return "<absent>";
}

void runBlockScript(Block& block) {
  Model& model = block.getModel();
  Context* ctx = block.getContext();
  // Gives the empty text for an absent parameter and also for one that is not a string, so a
  // number or a tuple triggers no action.
  auto text = [&](const char* key) {
    const auto* s = dynamic_cast<const StringValue*>(block.getParam(StringValue::get(key, ctx)).get_ptr());
    return s ? s->text() : std::string();
  };
  // Comes first, so a block that throws leaves the model unchanged.
  if (!text("testThrow").empty()) throw std::bad_typeid();
  if (const std::string created = text("testCreate"); !created.empty()) {
    Block* b = Block::create(model, created);
    // Only the block type is copied, not the script parameters, so the new block does nothing of
    // its own when a handler later visits it.
    b->setParam(A_BLOCK_TYPE.get(ctx), block.getParam(A_BLOCK_TYPE.get(ctx)));
  }
  // Runs after the creation, so it can name the block just made. A name that is not in the model
  // is ignored.
  if (const std::string touched = text("testTouch"); !touched.empty())
    if (Block* b = model.getBlock(StringValue::get(touched, ctx)))
      b->setParam(StringValue::get("touched", ctx), NumberValue::get(1, ctx));
  // An unknown name yields a null pointer, and deleting null does nothing. To remove the block
  // itself use testDeleteSelf, because the step below still reads this block's parameters.
  if (const std::string deleted = text("testDelete"); !deleted.empty()) delete model.getBlock(StringValue::get(deleted, ctx));
  // Must stay the last step, since the reference is dead afterwards; the caller must not use the
  // block again either.
  if (!text("testDeleteSelf").empty()) delete &block;
}

// The handlers keep the address of calls, a member of this class that is destroyed before the
// context in the base. No type query may therefore run once the destruction of the test has begun.
TypeDesignTest::TypeDesignTest() { registerTestBlockClasses(ctx, &calls); }

Block* TypeDesignTest::source(Model* m, const std::string& name, const std::string& shortType,
                              const std::string& wireName) {
  Block* b = block(m, name, kSourceBlock);
  b->setParam(str(kSourceTypeParam), type(shortType));
  wire(b, wireName);
  return b;
}

Wire* TypeDesignTest::sourceWire(Model* m, const std::string& name, const std::string& shortType) {
  // The empty text is handled apart because type() would reject it and fail the test. Such a
  // source has its wire "out" but no type parameter.
  return shortType.empty() ? wire(block(m, name, kSourceBlock), "out") : source(m, name, shortType)->getWire(str("out"));
}

PureValueRef TypeDesignTest::nameValue(const std::string& text) const {
  // Digits only, so "12" becomes the number 12 while "-1" stays a string. The value must fit an
  // int, or std::stoi throws.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return num(std::stoi(text));
  // Anything that opens with a parenthesis goes through the value parser, so a malformed tuple
  // text fails the test here.
  if (!text.empty() && text.front() == '(') return pv(text);
  return str(text);
}

Block* TypeDesignTest::primBlock(Model* m, const std::string& name, const PrimBlockCase& c) {
  Block* b = block(m, name, c.blockType);
  // A value "t:s8.4" loses its first two characters and is read as a short type; any other text
  // goes to the value parser.
  for (const auto& [key, value] : c.params)
    b->setParam(str(key), value.compare(0, 2, "t:") == 0 ? type(value.substr(2)) : pv(value));
  // Drivers are numbered by position, not by port name: block "c0" with two inputs gets "c0_in0"
  // and "c0_in1". This keeps their names distinct and free of characters from tuple port names.
  int k = 0;
  for (const auto& [port, shortType] : c.inputs)
    connect(sourceWire(m, name + "_in" + std::to_string(k++), shortType), b, nameValue(port));
  // Calls Wire::create directly because the wire() helpers take a string or an int, while a name
  // may also be a tuple.
  for (const std::string& w : c.wires) Wire::create(*b, nameValue(w));
  return b;
}

std::vector<std::string> TypeDesignTest::checkPrimCases(const std::vector<PrimBlockCase>& cases,
                                                        const std::function<void(Model*)>& prepare) {
  Model* top = model("top");
  // Runs before any case block exists, so model parameters are in place when the blocks are made.
  if (prepare) prepare(top);
  // All cases share one model and are built before the single type run below, so a table of many
  // blocks costs one scheduler run.
  for (std::size_t i = 0; i < cases.size(); ++i) primBlock(top, "c" + std::to_string(i), cases[i]);
  TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (const auto& [element, expected] : cases[i].expected) {
      const std::size_t space = element.find(' ');
      // For case 2 the element "port 0" becomes "port c2." followed by the printed form of the
      // number 0. Passing the name through nameValue makes it print the same way as in the type
      // lines, which matters for tuple names.
      const std::string name = element.substr(0, space) + " c" + std::to_string(i) + "." +
                               nameValue(element.substr(space + 1))->toString();
      // A name the block does not have gives "<absent>", so a misspelt expectation fails instead
      // of passing unnoticed. The remaining expectations are still checked after a failure.
      EXPECT_EQ(typeOf(types, name), expected) << cases[i].what << ": " << element;
    }
  }
  return types;
}

} // namespace test_design
