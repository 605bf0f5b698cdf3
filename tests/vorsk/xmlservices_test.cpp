// The design XML file: writing, reading back, the errors of reading, and
// malformed or hostile input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/xmlservices.h"

namespace xmlservices_test {

using ::testing::HasSubstr;
using ::testing::Not;
using vorsk::Block;
using vorsk::Design;
using vorsk::Model;
using vorsk::Node;
using vorsk::PureValueRef;
using vorsk::Wire;
using vorsk::XMLServices;

// The reader compares the root's namespace with this text: the rows further down whose root has
// another namespace, or none, end in BAD_NAMESPACE.
const std::string kNamespace = "http://ostrel.invalid/ns/2011/os-trel";

// A whole document: the root in the file's namespace around the body.
std::string fileOf(const std::string& body) { return "<os-trel xmlns=\"" + kNamespace + "\">" + body + "</os-trel>"; }
// A design element of the supported version around the body.
std::string designOf(const std::string& body) { return "<design version=\"1.2\">" + body + "</design>"; }

// The design itself has an empty path, so it is shown as "/" to keep the lines of its parameters
// readable, as in "/ title=1".
std::string nodePath(const Node& node) {
  const std::string path = vorsk::NodeValue::get(&node)->getPath();
  return path.empty() ? "/" : path;
}

// Every node, parameter and input port of the design in tree order:
// "<path>", "<path> <key>=<value>" and "<path> port <name> <- <wire path>".
void describeNode(const Node& node, std::vector<std::string>& out) {
  // The design has no parent and gets no line of its own, so an empty design gives an empty list,
  // which the failure rows rely on.
  if (node.getParent()) out.push_back(nodePath(node));
  for (auto it = node.param_begin(); it != node.param_end(); ++it)
    out.push_back(nodePath(node) + " " + it->first->toString() + "=" + it->second->toString());
  // Only a block has input ports. They follow the parameters because a port mirrors a parameter
  // that refers to a wire: the pair "b z=[/m/b/w]" and "b port z <- /m/b/w" shows a bound
  // reference, the first line alone an unbound one.
  if (const auto* block = dynamic_cast<const Block*>(&node))
    for (const vorsk::Port& port : block->ports())
      out.push_back(nodePath(node) + " port " + port.getName()->toString() + " <- " + nodePath(port.getWire()));
  // Children come in the order the node iterates them, which is by name and not by position in the
  // file: a second "w" renamed to "(dupName 0 w)" is listed before the first.
  for (const Node& child : node) describeNode(child, out);
}

// Two designs compare equal here when their trees, parameters and port bindings agree. Nodes are
// named by path, not by address, so a design and its copy can be compared.
std::vector<std::string> describeDesign(const Design& design) {
  std::vector<std::string> out;
  describeNode(design, out);
  return out;
}

// An error function that records every call and answers true except for the
// error types listed as answered false.
struct ErrorRecorder {
  // Holds the types in call order. The entry at index i belongs to the entry at index i of
  // positions, since the recording function appends to both.
  std::vector<int> types;
  // Row first, column second, as the reader passed them; (-1, -1) stands for an error without a
  // place.
  std::vector<std::pair<std::int32_t, std::int32_t>> positions;
  // Fill this before reading: the answer is looked up at the moment of each call.
  std::set<int> answeredFalse;

  // The returned function holds a pointer to this recorder, so copies of it write to the same
  // lists, and the recorder has to outlive the read and stay where it is.
  XMLServices::ErrorFunction function() {
    return [this](XMLServices::ErrorType type, std::int32_t row, std::int32_t col) {
      types.push_back(type);
      positions.emplace_back(row, col);
      // True tells the reader to fail the read, false to carry on as if the error did not count.
      // With an empty set each error is answered true.
      return answeredFalse.count(type) == 0;
    };
  }
};

// The XML text with the white space between tags removed (the pretty
// printer's layout is not part of the format).
std::string compact(const std::string& text) {
  // Each ">" is followed by a look past the white space after it. In "<a>\n  <b>" the next sign is
  // "<", so the gap is dropped; in "<a> x</a>" it is "x", so the blank is copied. A value made of
  // white space alone would be dropped too, so compare such values in the uncompacted text.
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '>') {
      out.push_back('>');
      std::size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\n' || text[j] == '\t' || text[j] == '\r')) ++j;
      if (j < text.size() && text[j] == '<') {
        i = j;
        continue;
      }
      // Text follows the tag, so only the ">" is consumed here and the white space after it goes
      // through the ordinary copy below.
      ++i;
      continue;
    }
    out.push_back(text[i++]);
  }
  // Cuts whatever stands before the first tag, as leading line breaks have no ">" ahead of them
  // and survive the loop. Text without a tag is returned whole.
  std::size_t start = out.find('<');
  return start == std::string::npos ? out : out.substr(start);
}

// Adds one XMLServices to the design fixture. Every test gets a new one, but the rows inside a
// test share it, and with it the element count of the last read.
class XmlServicesTest : public test_design::DesignTest {
protected:
  // For designs that can be written: a failed stream is reported as a test failure here. The test
  // of unwritable texts calls toXML itself, since there the failure is the expected result.
  std::string write(const Design& source) {
    std::ostringstream os;
    xml.toXML(os, source);
    EXPECT_FALSE(os.fail());
    return os.str();
  }

  // Reads the text into the target; true when the stream failed.
  bool read(const std::string& text, Design& target, ErrorRecorder& recorder) {
    // The stream lives only for this call, so its state is returned as a bool. Tests that need
    // more of the state, such as good(), call fromXML directly.
    std::istringstream is(text);
    xml.fromXML(is, target, recorder.function());
    return is.fail();
  }

  XMLServices xml;
};

// ---------------------------------------------------------------- writing and reading back

TEST_F(XmlServicesTest, WritingFollowsTheFileLayout) {
  // The design without models: the root holds the design with its params.
  design.setParam(str("zeta"), num(2));
  // Set after "zeta" but expected before it: the order in the file comes from the names, not from
  // the calls. The value holds a blank and is therefore written in quotes, while a plain word such
  // as someBlock below is not.
  design.setParam(str("alpha"), str("two words"));
  EXPECT_EQ(compact(write(design)), "<os-trel xmlns=\"" + kNamespace +
                                        "\"><design version=\"1.2\"><param name=\"alpha\">\"two words\"</param>"
                                        "<param name=\"zeta\">2</param></design></os-trel>");

  // Parameters before children, each in name order; no XML declaration.
  Model* m = model("M");
  // The third argument ends up as the parameter blockType, which is why the expected text has a
  // parameter that no setParam call here sets. "P" comes before "blockType", as upper case sorts
  // first.
  Block* b = block(m, "B", "someBlock");
  b->setParam(str("P"), num(5));
  Wire* w = wire(b, "W");
  w->setParam(str("width"), num(-3));
  // Set after the block was added, yet expected ahead of it in the file, which shows that
  // parameters precede children whatever the order of the calls.
  m->setParam(str("clock"), pv("(1 2)"));
  const std::string text = write(design);
  EXPECT_THAT(text, Not(HasSubstr("<?xml")));
  EXPECT_EQ(compact(text),
            "<os-trel xmlns=\"" + kNamespace +
                "\"><design version=\"1.2\"><param name=\"alpha\">\"two words\"</param><param name=\"zeta\">2</param>"
                "<model name=\"M\"><param name=\"clock\">(1 2)</param><block name=\"B\"><param name=\"P\">5</param>"
                "<param name=\"blockType\">someBlock</param><wire name=\"W\"><param name=\"width\">-3</param></wire>"
                "</block></model></design></os-trel>");
}

// Builds a design with forward references, a model used by another and values of many kinds, then
// checks the copy in three ways: same text, same tree, and references that point to the copy's own
// nodes.
TEST_F(XmlServicesTest, AWholeDesignReadsBackAsItWasWritten) {
  design.setParam(str("designNote"), str("hello world"));
  Model* top = model("top");
  Model* sub = model("sub");
  // A model without parameters or blocks has to survive the round trip as well.
  model("empty");
  top->setParam(str("clock"), num(100));

  // sub: in.x -> gain (two wires) -> out
  inputBlock(sub, "in", {"x"});
  Block* gain = block(sub, "gain", "gainBlock");
  connect(wireOf(sub, "in.x"), gain, "0");
  wire(gain, "y");
  wire(gain, "y2")->setParam(str("width"), num(8));
  connect(wireOf(sub, "gain.y"), outputBlock(sub, "out"), "y");

  // top: "a" reads two wires of "z", which the file holds after "a"; a model
  // block refers to sub.
  Block* a = block(top, "a", "adder");
  // Created after "a" and sorted after it, so both of a's inputs name wires that do not exist yet
  // when the reader meets them. They can only be bound once the tree is complete.
  Block* z = block(top, "z", "source");
  wire(z, "w1");
  wire(z, "w2");
  connect(wireOf(top, "z.w1"), a, "0");
  connect(wireOf(top, "z.w2"), a, "1");
  wire(a, "sum");
  Block* inst = modelBlock(top, "inst", sub);
  connect(wireOf(top, "a.sum"), inst, "x");
  wire(inst, "y");

  // Parameters of every value kind.
  Block* p = block(top, "params", "holder");
  p->setParam(str("bare"), str("abc"));
  p->setParam(str("quoted"), str("two words"));
  p->setParam(str("integer"), num(42));
  p->setParam(str("negative"), num(-7));
  // 0.1 has no exact binary form, so a short decimal text could read back as a different double.
  // The hexadecimal form checked for below carries the exact bits.
  p->setParam(str("hexFloat"), vorsk::NumberValue::get(0.1, ctx));
  p->setParam(str("negativeHexFloat"), vorsk::NumberValue::get(-3.75e-9, ctx));
  // 1.5 times 2 to the 40th, 1649267441664: a whole number too large for 32 bits.
  p->setParam(str("big"), pv("0x1.8p+40"));
  p->setParam(str("nan"), vorsk::NumberValue::get(std::numeric_limits<double>::quiet_NaN(), ctx));
  p->setParam(str("inf"), vorsk::NumberValue::get(std::numeric_limits<double>::infinity(), ctx));
  p->setParam(str("minusInf"), vorsk::NumberValue::get(-std::numeric_limits<double>::infinity(), ctx));
  // Five equal elements in a row are written with a repeat, hence the "^5" looked for below. The
  // empty strings at the end must not vanish when the tuple is written or read.
  p->setParam(str("runs"), pv("(1 1 1 1 1 2 (x x x x) \"\" \"\")"));
  // Keys are values too, so a tuple or a number must come back as a key of the same kind and not
  // as its text.
  p->setParam(pv("(tuple key 3)"), str("value under a tuple key"));
  p->setParam(num(7), str("value under a number key"));
  p->setParam(str("model"), *sub);
  // A reference to a wire makes an input port on the block, which is why w2 is expected to have
  // two readers after the copy is read.
  p->setParam(str("laterWire"), *z->getWire(str("w2")));
  // The reference sits inside a tuple, so resolving has to descend into tuples and not only look
  // at values that are a reference themselves.
  p->setParam(str("mixed"), vorsk::TupleValue::get(vorsk::ValueRefBase<vorsk::Value>(str("at")),
                                                   vorsk::ValueRefBase<vorsk::Value>(vorsk::NodeValue::get(gain)), ctx));

  // Kept as the yardstick: the copy must give exactly this text again.
  const std::string first = write(design);
  for (const char* form : {"+nan", "+inf", "-inf", "0x", "^5", "[/sub]", "[/top/z/w2]", "(at [/sub/gain])"})
    EXPECT_THAT(first, HasSubstr(form));

  Design copy(ctx);
  ErrorRecorder errors;
  EXPECT_FALSE(read(first, copy, errors));
  EXPECT_THAT(errors.types, ::testing::IsEmpty());
  // Equal text shows that nothing was lost on the way through the file. The tree comparison after
  // it adds the port bindings, which the text shows only as references.
  EXPECT_EQ(write(copy), first);
  EXPECT_EQ(describeDesign(copy), describeDesign(design));
  EXPECT_THAT(test_design::crossModelProblems(copy), ::testing::IsEmpty());
  EXPECT_THAT(listener.lines(), ::testing::IsEmpty());
  // The elements counted against the document's budget: 9 slots of "runs"
  // with the 4 of its nested tuple, 3 of the tuple key and 2 of "mixed".
  EXPECT_EQ(xml.lastElementCount(), 18u);

  // The references are bound to the read design's own nodes.
  Model* copyTop = copy.getModel(str("top"));
  Model* copySub = copy.getModel(str("sub"));
  ASSERT_NE(copyTop, nullptr);
  ASSERT_NE(copySub, nullptr);
  Block* copyA = copyTop->getBlock(str("a"));
  Block* copyZ = copyTop->getBlock(str("z"));
  // These are assertions because the next lines dereference the ports; a null port would crash the
  // test instead of failing it.
  ASSERT_NE(copyA->getPort(str("0")), nullptr);
  ASSERT_NE(copyA->getPort(str("1")), nullptr);
  // Compares addresses: a reference still bound to the source design would have the same path and
  // pass the text checks, but not this one.
  EXPECT_EQ(&copyA->getPort(str("0"))->getWire(), copyZ->getWire(str("w1")));
  EXPECT_EQ(&copyA->getPort(str("1"))->getWire(), copyZ->getWire(str("w2")));
  EXPECT_EQ(copyZ->getWire(str("w2"))->port_size(), 2u);  // "a" and "params"
  Block* copyParams = copyTop->getBlock(str("params"));
  EXPECT_EQ(vorsk::getModelFromParam((*copyParams)[str("model")]), copySub);
  EXPECT_EQ(vorsk::getModelFromParam((*copyTop->getBlock(str("inst")))[key(vorsk::A_MODEL_NODE)]), copySub);
  EXPECT_EQ(vorsk::getWireFromParam((*copyParams)[str("laterWire")]), copyZ->getWire(str("w2")));
  // A block parameter that refers to a wire is an input port of that name.
  ASSERT_NE(copyParams->getPort(str("laterWire")), nullptr);
  EXPECT_EQ(&copyParams->getPort(str("laterWire"))->getWire(), copyZ->getWire(str("w2")));
}

// Each text serves as block name, parameter key, parameter value and wire name, so it passes
// through both attributes and element content, which XML escapes and normalises differently.
TEST_F(XmlServicesTest, AwkwardTextsSurviveAsNamesAndValues) {
  // The texts aim at particular rules of XML: a parser turns a raw CR into LF, and a raw tab or
  // line break in an attribute into a blank; "]]>" may not stand in content; "&amp;" must not be
  // decoded twice. Some literals are split in two because a hex escape takes in every hex digit
  // that follows: without the split, the "e" after \x9F would join the escape.
  const std::vector<std::string> texts = {
      "say \"hi\"", "back\\slash\\", "a<b", "x&y", "]]>", "tab\tin", "crlf\r\nend", "lf\nend", "cr\rend",
      "  lead and trail  ", "", " ", "Gr\xC3\xBC\xC3\x9F" "e, \xC3\xB1" "and\xC3\xBA, \xE6\x97\xA5\xE6\x9C\xAC, \xF0\x9F\x98\x80",
      "a]b/c[d", "del\x7F and next line \xC2\x85", "&amp;"};
  std::vector<PureValueRef> values;
  for (const std::string& text : texts) values.push_back(str(text));
  values.push_back(pv("(1 (2 (3 (4 (\"deep text\" 5 (\"\" \"\" \"\" \"\" x))))))"));
  values.push_back(pv("(\"]]>\" \"<&>\" (\"tab\tin\" ()))"));

  for (std::size_t i = 0; i < values.size(); ++i) {
    Model* m = model("m" + std::to_string(i));
    Block* b = Block::create(*m, values[i]);
    // Creating a node can change its name, as duplicates get another one. The checks below look
    // nodes up by the original value, so the test stops if a name was not kept.
    ASSERT_TRUE(b->getName() == values[i]) << i;
    b->setParam(values[i], values[i]);
    Wire* w = Wire::create(*b, values[i]);
    // The path of this wire contains the awkward value twice, as block and as wire. For "a]b/c[d"
    // the reader must not take the bracket or the slash as the end of the path or of a name.
    m->setParam(str("ref"), *w);
  }

  const std::string first = write(design);
  Design copy(ctx);
  ErrorRecorder errors;
  EXPECT_FALSE(read(first, copy, errors));
  EXPECT_THAT(errors.types, ::testing::IsEmpty());
  EXPECT_EQ(write(copy), first);
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("value " + values[i]->toString());
    Model* m = copy.getModel(str("m" + std::to_string(i)));
    ASSERT_NE(m, nullptr);
    Block* b = m->getBlock(values[i]);
    ASSERT_NE(b, nullptr);
    // Compares the objects, not the texts. This holds because both designs use the same context,
    // where equal values are one object.
    EXPECT_EQ(b->getParam(values[i]).get_ptr(), values[i].get_ptr());
    Wire* w = b->getWire(values[i]);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(vorsk::getWireFromParam((*m)[str("ref")]), w);
  }
}

// Writes and reads under several locales, since a conversion that went through the process locale
// would lose the letters outside ASCII under "C".
TEST_F(XmlServicesTest, TextIsUtf8WhateverTheProcessLocale) {
  Model* m = model("Gr\xC3\xBC\xC3\x9F" "e");
  block(m, "\xE6\x97\xA5\xE6\x9C\xAC", "x")->setParam(str("\xC3\xB1"), str("\xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9"));
  // Copied into a string at once, because the storage setlocale returns may be overwritten by the
  // next call of it.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> texts;
  for (const char* name : {"C", "C.UTF-8", "POSIX"}) {
    // A locale that is not installed is passed over. "C" exists everywhere, so at least one text
    // is expected.
    if (!std::setlocale(LC_ALL, name)) continue;
    texts.push_back(write(design));
    Design copy(ctx);
    ErrorRecorder errors;
    EXPECT_FALSE(read(texts.back(), copy, errors)) << name;
    EXPECT_EQ(describeDesign(copy), describeDesign(design)) << name;
  }
  // The locale belongs to the whole process. It is restored before the assertion, which could
  // leave the function and hand the changed locale to later tests.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_FALSE(texts.empty());
  // The letters stand as themselves in UTF-8, under every locale.
  EXPECT_THAT(texts.front(), HasSubstr("<model name=\"&quot;Gr\xC3\xBC\xC3\x9F" "e&quot;\">"));
  // The first text comes from the first locale that could be set; the bytes written must not
  // depend on the locale at all.
  for (const std::string& text : texts) EXPECT_EQ(text, texts.front());
}

TEST_F(XmlServicesTest, AFileTypedByHandReadsAsExpected) {
  // Mixes what a person may type with what the reader skips. Accepted: single quotes, blanks
  // around "=", line breaks in tags and around a value, and text split by a comment, where
  // "&#x31;" and "6" join to 16. Skipped without an error: parameters directly under the root,
  // unknown elements with all they contain, unknown attributes, and elements with a prefix, even
  // "o:wire", whose prefix is bound to the file's own namespace.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- written by hand -->\n"
      "<os-trel xmlns:f=\"urn:example:foreign\" xmlns=\"" + kNamespace + "\" xmlns:o=\"" + kNamespace + "\">\n"
      "  <param name=\"outside\">1</param>\n"
      "  <f:note>ignored <design version=\"1.2\"><model name=\"hidden\"/></design></f:note>\n"
      "  <design\n     xmlns:g=\"urn:example:other\"   version = '1.2' >\n"
      "    <param name=\"title\">\"Filter &amp; gain &lt;v2&gt;\"</param>\n"
      "    <model name=\"top\">\n"
      "      <!-- a comment between elements -->\n"
      "      <block kind=\"ignored\" name='a'><param name=\"blockType\">adder</param>"
      "<param name=\"in\">  [/top/z/w]\n  </param>\n"
      "        <o:wire name=\"prefixed\"/>\n"
      "        <wire name=\"sum\"><param name=\"width\">&#x31;<!-- split -->6</param></wire>\n"
      "      </block>\n"
      "      <block name=\"z\">\n"
      "        <param\n           name=\"blockType\">source</param>\n"
      "        <wire name=\"w\"/>\n"
      "        <f:wire name=\"foreign\"><param name=\"x\">1</param></f:wire>\n"
      "        <g:param name=\"y\">2</g:param>\n"
      "      </block>\n"
      "      <unknown name=\"u\"><block name=\"notABlock\"/></unknown>\n"
      "    </model>\n"
      "  </design>\n"
      "</os-trel>\n";
  ErrorRecorder errors;
  EXPECT_FALSE(read(text, design, errors));
  EXPECT_THAT(errors.types, ::testing::IsEmpty());
  // The exact list matters as much for what is not in it: "outside", "hidden", "prefixed",
  // "foreign" and "notABlock" must leave no trace. The port on "a" shows that the reference to the
  // later block "z" was bound.
  EXPECT_THAT(describeDesign(design),
              ::testing::ElementsAre("/ title=\"Filter & gain <v2>\"", "/top", "/top/a", "/top/a blockType=adder",
                                     "/top/a in=[/top/z/w]", "/top/a port in <- /top/z/w", "/top/a/sum",
                                     "/top/a/sum width=16", "/top/z", "/top/z blockType=source", "/top/z/w"));
  EXPECT_THAT(listener.lines(), ::testing::IsEmpty());
}

// The duplicate check also covers parameters the design held before the read. Answered false, the
// file's value 3 replaces 2, and "kept", which the file does not name, is untouched.
TEST_F(XmlServicesTest, ParametersTheDesignAlreadyHasStay) {
  design.setParam(str("kept"), num(1));
  design.setParam(str("clash"), num(2));
  ErrorRecorder errors;
  errors.answeredFalse = {XMLServices::DUPLICATE_PARAM};
  EXPECT_FALSE(read(fileOf(designOf("<param name=\"clash\">3</param>")), design, errors));
  EXPECT_EQ(errors.types, std::vector<int>{XMLServices::DUPLICATE_PARAM});
  EXPECT_THAT(describeDesign(design), ::testing::ElementsAre("/ clash=3", "/ kept=1"));
}

// ---------------------------------------------------------------- the errors of reading

struct FailureRow {
  const char* name;
  std::string text;
  // Error types answered false; the others are answered true. In the row with "([/m] [/gone])" the
  // answer false drops the whole parameter "d", although one of its two references exists, and the
  // read still succeeds.
  std::set<int> answeredFalse;
  // The expected calls in order, repeats included. Three parameters "k" with the values 1, 2 and
  // "(" give two DUPLICATE_PARAM and then BAD_PARAM_VALUE: the name is checked before the value,
  // and "k" stays 2.
  std::vector<int> errors;
  // One error answered true is enough to fail the read, and a malformed document fails it even
  // when answered false.
  bool failed;
  // What the design holds after the read, also after a failed one. Errors in single elements leave
  // the rest in place, while a malformed document leaves nothing. Once an error was answered true,
  // references stay unbound: "/m/c in=[/m/b/w]" then has no port line beside it.
  std::vector<std::string> design;
};

TEST_F(XmlServicesTest, EachErrorDoesWhatItSays) {
  // The smallest tree with all three kinds of node. Its lines "/m", "/m/b" and "/m/b/w" show in
  // the rows below that this part was read, and their absence that it was skipped.
  const std::string mb = "<model name=\"m\"><block name=\"b\"><wire name=\"w\"/></block></model>";
  // The design inside has no prefix and so takes on the foreign namespace of this root.
  const std::string other = "<os-trel xmlns=\"urn:example:other\">" + designOf("") + "</os-trel>";
  // An element in the wrong place is skipped with its content, but one with a taken or unreadable
  // name is kept under another name, such as "(dupName 0 w)" or "invalidName". Versions are
  // compared exactly, so "1.2 " is not supported, and other versions are reported only if no
  // supported design is present. The row cut at 80 characters ends inside a tag: root and design
  // tags take 55 and 22, which leaves "<mo".
  const std::vector<FailureRow> rows = {
      {"no root element", "", {}, {XMLServices::NO_DOCUMENT_ELEMENT}, true, {}},
      {"root in another namespace", other, {}, {XMLServices::BAD_NAMESPACE}, true, {}},
      {"root without namespace", "<os-trel>" + designOf(mb) + "</os-trel>", {}, {XMLServices::BAD_NAMESPACE}, true, {}},
      {"root of another name", "<trel xmlns=\"" + kNamespace + "\">" + designOf(mb) + "</trel>",
       {}, {XMLServices::BAD_ROOT_ELEMENT}, true, {}},
      {"bad param name", fileOf(designOf("<param name=\"(a\">1</param><param name=\"ok\">2</param>")),
       {}, {XMLServices::BAD_PARAM_NAME}, true, {"/ ok=2"}},
      {"bad param value in a block",
       fileOf(designOf("<model name=\"m\"><block name=\"b\"><param name=\"v\">(1 2</param>"
                       "<param name=\"w\">3 4</param><param name=\"ok\">5</param></block></model>")),
       {}, {XMLServices::BAD_PARAM_VALUE, XMLServices::BAD_PARAM_VALUE}, true, {"/m", "/m/b", "/m/b ok=5"}},
      {"duplicate param on a wire",
       fileOf(designOf("<model name=\"m\"><block name=\"b\"><wire name=\"w\"><param name=\"k\">1</param>"
                       "<param name=\"k\">2</param><param name=\"k\">(</param></wire></block></model>")),
       {}, {XMLServices::DUPLICATE_PARAM, XMLServices::DUPLICATE_PARAM, XMLServices::BAD_PARAM_VALUE}, true,
       {"/m", "/m/b", "/m/b/w", "/m/b/w k=2"}},
      {"wire outside a block",
       fileOf(designOf("<model name=\"m\"><wire name=\"w\"><param name=\"k\">1</param></wire></model>")),
       {}, {XMLServices::WIRE_OUTSIDE_BLOCK}, true, {"/m"}},
      {"wire of a taken name",
       fileOf(designOf("<model name=\"m\"><block name=\"b\"><wire name=\"w\"><param name=\"k\">1</param></wire>"
                       "<wire name=\"w\"><param name=\"k\">2</param></wire><wire name=\"(\"/></block></model>")),
       {}, {XMLServices::WIRE_NAME_CHANGED, XMLServices::WIRE_NAME_CHANGED}, true,
       {"/m", "/m/b", "/m/b/(dupName 0 w)", "/m/b/(dupName 0 w) k=2", "/m/b/invalidName", "/m/b/w", "/m/b/w k=1"}},
      {"block outside a model",
       fileOf(designOf("<block name=\"b\"><wire name=\"w\"/></block>" + mb)),
       {}, {XMLServices::BLOCK_OUTSIDE_MODEL}, true, {"/m", "/m/b", "/m/b/w"}},
      {"block of a taken name",
       fileOf(designOf("<model name=\"m\"><block name=\"b\"/><block name=\"b\"><param name=\"k\">1</param></block>"
                       "</model>")),
       {}, {XMLServices::BLOCK_NAME_CHANGED}, true, {"/m", "/m/(dupName 0 b)", "/m/(dupName 0 b) k=1", "/m/b"}},
      {"model inside a model", fileOf(designOf("<model name=\"m\"><model name=\"inner\"/></model>")),
       {}, {XMLServices::MODEL_OUTSIDE_DESIGN}, true, {"/m"}},
      {"model of a taken name", fileOf(designOf("<model name=\"m\"/><model name=\"m\"/><model name=\"\"/>")),
       {}, {XMLServices::MODEL_NAME_CHANGED, XMLServices::MODEL_NAME_CHANGED}, true,
       {"/(dupName 0 m)", "/invalidName", "/m"}},
      {"two designs of the supported version",
       fileOf(designOf(mb) + designOf("<model name=\"second\"/>")), {}, {XMLServices::EXTRA_DESIGN}, true,
       {"/m", "/m/b", "/m/b/w"}},
      {"a design inside a model", fileOf(designOf("<model name=\"m\">" + designOf("<model name=\"x\"/>") + "</model>")),
       {}, {XMLServices::EXTRA_DESIGN}, true, {"/m"}},
      {"no design", fileOf("<param name=\"k\">1</param>"), {}, {XMLServices::NO_DESIGN}, true, {}},
      {"a root without children", "<os-trel xmlns=\"" + kNamespace + "\"/>", {}, {XMLServices::NO_DESIGN}, true, {}},
      {"only other versions",
       fileOf("<design version=\"1.1\">" + mb + "</design><design version=\"1.2 \">" + mb + "</design><design/>"),
       {}, {XMLServices::UNSUPPORTED_DESIGN_VERSION}, true, {}},
      {"versions mixed", fileOf("<design version=\"1.0\"><model name=\"old\"/></design>" + designOf(mb) +
                                "<design version=\"2.0\"/>" + designOf("<model name=\"again\"/>")),
       {}, {XMLServices::EXTRA_DESIGN}, true, {"/m", "/m/b", "/m/b/w"}},
      {"another version beside the supported one",
       fileOf("<design version=\"1.1\"><model name=\"old\"/></design>" + designOf(mb)), {}, {}, false,
       {"/m", "/m/b", "/m/b/w"}},
      {"unresolved reference answered true",
       fileOf(designOf("<model name=\"m\"><block name=\"b\"><param name=\"a\">[/m/nothing]</param>"
                       "<param name=\"z\">[/m/b/w]</param><wire name=\"w\"/></block></model>")),
       {}, {XMLServices::UNRESOLVED_PARAM_VALUE}, true, {"/m", "/m/b", "/m/b a=[/m/nothing]", "/m/b z=[/m/b/w]", "/m/b/w"}},
      {"unresolved reference answered false",
       fileOf(designOf("<param name=\"d\">([/m] [/gone])</param><model name=\"m\"><block name=\"b\">"
                       "<param name=\"a\">[/m/nothing]</param><param name=\"z\">[/m/b/w]</param><wire name=\"w\"/>"
                       "</block></model>")),
       {XMLServices::UNRESOLVED_PARAM_VALUE}, {XMLServices::UNRESOLVED_PARAM_VALUE, XMLServices::UNRESOLVED_PARAM_VALUE},
       false, {"/m", "/m/b", "/m/b z=[/m/b/w]", "/m/b port z <- /m/b/w", "/m/b/w"}},
      {"answers accumulate: one true fails the read, the rest is still read",
       fileOf(designOf("<param name=\"(\">1</param><param name=\"k\">1</param><param name=\"k\">2</param>"
                       "<model name=\"m\"><block name=\"b\"><wire name=\"w\"/></block><block name=\"b\"/>"
                       "<block name=\"c\"><param name=\"in\">[/m/b/w]</param></block></model>")),
       {XMLServices::BAD_PARAM_NAME, XMLServices::DUPLICATE_PARAM},
       {XMLServices::BAD_PARAM_NAME, XMLServices::DUPLICATE_PARAM, XMLServices::BLOCK_NAME_CHANGED}, true,
       {"/ k=2", "/m", "/m/(dupName 0 b)", "/m/b", "/m/b/w", "/m/c", "/m/c in=[/m/b/w]"}},
      {"answers all false: the read succeeds and references resolve",
       fileOf(designOf("<param name=\"(\">1</param><param name=\"k\">1</param><param name=\"k\">2</param>"
                       "<model name=\"m\"><block name=\"b\"><wire name=\"w\"/></block><block name=\"b\"/>"
                       "<block name=\"c\"><param name=\"in\">[/m/b/w]</param></block></model>")),
       {XMLServices::BAD_PARAM_NAME, XMLServices::DUPLICATE_PARAM, XMLServices::BLOCK_NAME_CHANGED},
       {XMLServices::BAD_PARAM_NAME, XMLServices::DUPLICATE_PARAM, XMLServices::BLOCK_NAME_CHANGED}, false,
       {"/ k=2", "/m", "/m/(dupName 0 b)", "/m/b", "/m/b/w", "/m/c", "/m/c in=[/m/b/w]", "/m/c port in <- /m/b/w"}},
      {"a document the parser could not complete", fileOf(designOf(mb)).substr(0, 80), {},
       {XMLServices::MALFORMED_DOCUMENT}, true, {}},
      {"a malformed document answered false still fails", fileOf(designOf(mb) + "<unclosed>"),
       {XMLServices::MALFORMED_DOCUMENT}, {XMLServices::MALFORMED_DOCUMENT}, true, {}},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    Design target(ctx);
    ErrorRecorder errors;
    errors.answeredFalse = row.answeredFalse;
    // The listener belongs to the fixture and collects over all rows, so it is emptied before each
    // read.
    listener.clear();
    EXPECT_EQ(read(row.text, target, errors), row.failed);
    EXPECT_EQ(errors.types, row.errors);
    EXPECT_EQ(describeDesign(target), row.design);
    for (std::size_t i = 0; i < errors.types.size(); ++i) {
      if (errors.types[i] == XMLServices::MALFORMED_DOCUMENT) {
        // Rows count from 1, so a value above 0 means a real place was given. The other errors are
        // found without a place and must say so with -1 for both numbers.
        EXPECT_GT(errors.positions[i].first, 0);
      } else {
        EXPECT_EQ(errors.positions[i], std::make_pair(-1, -1));
      }
    }
    // Only what the parser refused reaches the kit log.
    const bool parserFailed = !row.errors.empty() && (row.errors.front() == XMLServices::NO_DOCUMENT_ELEMENT ||
                                                      row.errors.front() == XMLServices::MALFORMED_DOCUMENT);
    // Errors in the design's content go to the error function alone. When the parser itself stops,
    // exactly one message is expected in the log in addition.
    EXPECT_EQ(listener.ids(), parserFailed ? std::vector<std::string>{"XML_PARSE_ERROR"} : std::vector<std::string>{});
  }
}

// Pins the printed text including the numbers of the error types, so moving an entry of the
// enumeration changes the output and fails here: 13 is NO_DESIGN, 14 the unsupported version and
// 16 the malformed document.
TEST_F(XmlServicesTest, TheDefaultErrorFunctionPrintsOneLine) {
  std::istringstream noDesign(fileOf("<param name=\"k\">1</param>"));
  ::testing::internal::CaptureStderr();
  xml.fromXML(noDesign, design, XMLServices::defaultErrorFunc);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "XMLServices: Parse Error: type=13 row=-1 col=-1\n");
  EXPECT_TRUE(noDesign.fail());

  ::testing::internal::CaptureStderr();
  // Called directly to show that a given row and column are printed as they are, and that the
  // answer is true, which fails a read.
  EXPECT_TRUE(XMLServices::defaultErrorFunc(XMLServices::MALFORMED_DOCUMENT, 3, 17));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "XMLServices: Parse Error: type=16 row=3 col=17\n");

  // Both provided functions fail the read on other versions only; the
  // silent one prints nothing.
  for (const XMLServices::ErrorFunction& function :
       {XMLServices::ErrorFunction(XMLServices::defaultErrorFunc), XMLServices::ErrorFunction(XMLServices::silentErrorFunc)}) {
    Design target(ctx);
    std::istringstream otherVersion(fileOf("<design version=\"1.3\"/>"));
    ::testing::internal::CaptureStderr();
    xml.fromXML(otherVersion, target, function);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(otherVersion.fail());
    EXPECT_TRUE(printed.empty() || printed == "XMLServices: Parse Error: type=14 row=-1 col=-1\n") << printed;
  }
  EXPECT_TRUE(XMLServices::silentErrorFunc(XMLServices::NO_DESIGN, -1, -1));
}

TEST_F(XmlServicesTest, AGoodReadLeavesTheStreamGood) {
  model("m");
  const std::string text = write(design);
  Design copy(ctx);
  std::istringstream is(text);
  xml.fromXML(is, copy, XMLServices::silentErrorFunc);
  // Stricter than a check of fail(): good() is also false when the end-of-file bit is set, so
  // reading the whole text must leave that bit clear as well.
  EXPECT_TRUE(is.good());
}

// Calling an empty boost::function throws bad_function_call. The reader calls it only when there
// is an error to report, so a clean file reads with an empty function and the exception passes
// through fromXML to the caller.
TEST_F(XmlServicesTest, AnEmptyErrorFunctionThrowsAtTheFirstError) {
  const XMLServices::ErrorFunction empty;
  std::istringstream bad(fileOf(designOf("<param name=\"(\">1</param>")));
  EXPECT_THROW(xml.fromXML(bad, design, empty), boost::bad_function_call);
  // A design of its own, so that the second half does not depend on what the interrupted read left
  // in the first.
  Design other(ctx);
  std::istringstream good(fileOf(designOf("<model name=\"m\"/>")));
  EXPECT_NO_THROW(xml.fromXML(good, other, empty));
  EXPECT_FALSE(good.fail());
  EXPECT_NE(other.getModel(str("m")), nullptr);
}

// No XMLServices of a fixture: the test alone decides which ones live.
class XmlServicesLifecycleTest : public test_design::DesignTest {};

// The services share the XML library's start and shutdown. Destroying one must not end the library
// for those still alive, and after the last is gone a new one must be able to start it again.
TEST_F(XmlServicesLifecycleTest, SeveralServicesLiveAtOnceAndComeBackAfterAllWereDestroyed) {
  Model* m = model("m");
  block(m, "b", "x")->setParam(str("k"), pv("(a b)"));
  // Declared outside the block because the service created after it reads the same text again.
  std::string text;
  {
    auto first = std::make_unique<XMLServices>();
    auto second = std::make_unique<XMLServices>();
    auto third = std::make_unique<XMLServices>();
    std::ostringstream os;
    second->toXML(os, design);
    text = os.str();
    EXPECT_THAT(text, HasSubstr("<param name=\"k\">(a b)</param>"));
    // Destroyed between its own write and the read by the third, so the read runs after one of the
    // services has shut down.
    second.reset();
    Design copy(ctx);
    std::istringstream is(text);
    third->fromXML(is, copy, XMLServices::silentErrorFunc);
    EXPECT_FALSE(is.fail());
    // Now only the first is left, which was created before the others and has to work after both
    // are gone.
    third.reset();
    std::ostringstream again;
    first->toXML(again, copy);
    EXPECT_EQ(again.str(), text);
  }
  // Every one was destroyed; a new one starts the XML library again.
  XMLServices fresh;
  // Hides nothing from above: the earlier copy ended with its block. The text written under the
  // first start of the library must read and write the same under the second.
  Design copy(ctx);
  std::istringstream is(text);
  fresh.fromXML(is, copy, XMLServices::silentErrorFunc);
  EXPECT_FALSE(is.fail());
  std::ostringstream os;
  fresh.toXML(os, copy);
  EXPECT_EQ(os.str(), text);
}

// A design that already has models is a breach of the caller's duty, not an error of the file: it
// ends the process with code 1 instead of calling the error function. Parameters set beforehand
// are allowed, as other tests here show.
TEST_F(XmlServicesTest, ReadingIntoADesignThatHasAModelIsARestriction) {
  // The flag is global to the test program, so its value is kept and put back at the end for the
  // tests that follow.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child process runs the test again from its start up to the death statement,
  // instead of going on from a fork of a process that may have threads. The model is therefore
  // created in the child too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  model("already");
  EXPECT_EXIT(
      {
        std::istringstream is(fileOf(designOf("<model name=\"m\"/>")));
        xml.fromXML(is, design, XMLServices::silentErrorFunc);
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: '0 == design.size\\(\\)'.*src/vorsk/xmlservices.cpp");
  GTEST_FLAG_SET(death_test_style, style);
}

// ---------------------------------------------------------------- texts XML cannot carry

TEST_F(XmlServicesTest, TextsXmlCannotCarryAreNeverWritten) {
  // The fields item and where together choose the place: "name" with "wire" makes the bad text the
  // wire's name, "parameter key" with "model" makes it a key on the model.
  struct Row {
    const char* name;
    std::string bad;
    std::string item;       // the reported item
    std::string where;      // "design", "model", "block", "wire"
  };
  // Two groups: characters that are valid in UTF-8 but not allowed in XML 1.0, such as U+0001 or
  // U+FFFE, and byte sequences that are not UTF-8, such as a lone continuation byte or a sequence
  // cut short.
  const std::vector<Row> rows = {
      {"control character in a block name", "a\x01" "b", "name", "block"},
      {"unit separator in a parameter value", "x\x1F", "parameter value", "wire"},
      {"vertical tab in a design parameter", "\x0B", "parameter value", "design"},
      {"byte that is not UTF-8 in a key", "k\xFF", "parameter key", "model"},
      {"overlong form in a wire name", "\xC0\xAF", "name", "wire"},
      {"surrogate in a model name", "\xED\xA0\x80", "name", "model"},
      {"non-character U+FFFE", "\xEF\xBF\xBE", "parameter value", "block"},
      {"truncated sequence", "end\xE2\x82", "parameter value", "model"},
      {"lone continuation byte", "\x80", "name", "block"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "name", "block"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Design target(ctx);
    listener.clear();
    const bool inName = row.item == "name";
    const PureValueRef badValue = str(row.bad);
    // Only the node the row names gets the bad text as its name; the other two keep plain names,
    // so that the message can have just one cause.
    Model* m = Model::create(target, row.where == "model" && inName ? badValue : str("m"));
    Block* b = Block::create(*m, row.where == "block" && inName ? badValue : str("b"));
    Wire* w = Wire::create(*b, row.where == "wire" && inName ? badValue : str("w"));
    // The node the message must point to, whether the bad text is its own name or belongs to one
    // of its parameters. The casts give the branches of the conditional a common type.
    Node* holder = row.where == "design"  ? static_cast<Node*>(&target)
                   : row.where == "model" ? static_cast<Node*>(m)
                   : row.where == "block" ? static_cast<Node*>(b)
                                          : static_cast<Node*>(w);
    if (row.item == "parameter value") holder->setParam(str("k"), badValue);
    if (row.item == "parameter key") holder->setParam(badValue, num(1));
    std::ostringstream os;
    xml.toXML(os, target);
    EXPECT_TRUE(os.fail());
    // Not even the root's start tag may come out, although the bad text can sit as deep as a wire.
    // A caller is thus not left with half a document.
    EXPECT_EQ(os.str(), "");
    // An assertion, because the next lines index the first message.
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].id, "XML_TEXT_NOT_WRITABLE");
    EXPECT_EQ(listener.messages[0].params.get("item"), row.item);
    // Uses the bare path and not nodePath, so for the design itself the expected text is empty and
    // not "/".
    EXPECT_EQ(listener.messages[0].params.get("node"), vorsk::NodeValue::get(holder)->getPath());
    // Empty for a bad name, the key's own text for a bad key, and "k" for a bad value.
    EXPECT_EQ(listener.messages[0].params.get("param"), inName ? "" : (row.item == "parameter key" ? badValue->toString() : "k"));
  }
}

// ---------------------------------------------------------------- malformed and hostile files

// A listening socket on the loopback address that must never see a
// connection.
class LoopbackTrap {
public:
  LoopbackTrap() {
    // Non-blocking, so that connected() returns at once when nobody has called instead of waiting
    // for a connection.
    mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which avoids clashes with other programs. The
    // number chosen is asked for after the bind.
    address.sin_port = 0;
    if (mSocket >= 0 && ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(mSocket, 4) == 0) {
      socklen_t length = sizeof address;
      ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
      // Set only after bind and listen have succeeded. After a failure the port stays 0, which the
      // test checks before it relies on the trap.
      mPort = ntohs(address.sin_port);
    }
  }
  ~LoopbackTrap() {
    if (mSocket >= 0) ::close(mSocket);
  }
  // The object owns the socket; a copy would close the same descriptor a second time.
  LoopbackTrap(const LoopbackTrap&) = delete;
  LoopbackTrap& operator=(const LoopbackTrap&) = delete;

  int port() const { return mPort; }
  // True when a connection is waiting.
  bool connected() const {
    // The system completes connections to a listening socket by itself and queues them, so one
    // made during an earlier read is still found here without a thread that accepts.
    const int client = ::accept(mSocket, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    // The connection has been taken off the queue, so a later call reports only further ones.
    return true;
  }

private:
  int mSocket = -1;
  int mPort = 0;
};

TEST_F(XmlServicesTest, MalformedAndHostileFilesFailTheRead) {
  LoopbackTrap trap;
  ASSERT_GT(trap.port(), 0);
  // The content of this file is the marker: should the external entity be read, the word SECRET
  // could show up in the logged message, which each row checks.
  const std::string secretPath = ::testing::TempDir() + "xmlservices_secret.txt";
  {
    std::ofstream secret(secretPath);
    secret << "SECRET-CONTENT";
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(trap.port()) + "/design.dtd";
  // Nine levels above l0 with ten references each: l9 would expand to 10 to the 9th copies of
  // "ha", two billion characters from a short file.
  std::string laughs = "<!DOCTYPE os-trel [<!ENTITY l0 \"ha\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>" + fileOf(designOf("<param name=\"k\">\"&l9;\"</param>"));
  // 100,000 nested elements. They are unknown to the format and would be skipped as content, so
  // the refusal has to come from the depth and not from the names.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<n>";
  for (int i = 0; i < 100000; ++i) deep += "</n>";
  // A valid file that other rows change in one respect, so that the change alone explains the
  // refusal.
  const std::string good = fileOf(designOf("<model name=\"m\"/>"));

  struct Row {
    const char* name;
    std::string text;
    int error;
  };
  // The error tells how far the parser came: NO_DOCUMENT_ELEMENT if it stopped before the root was
  // built, as in the rows with a document type, MALFORMED_DOCUMENT if it stopped later. The
  // truncated row loses the 10 characters of the root's end tag and 2 of the design's. The binary
  // row gives its length because the text contains zero bytes, which would otherwise end it.
  const std::vector<Row> rows = {
      {"truncated file", good.substr(0, good.size() - 12), XMLServices::MALFORMED_DOCUMENT},
      {"bytes that are not XML", std::string("\x89PNG\r\n\x1A\n\0\0\x01\x02binary", 18), XMLServices::NO_DOCUMENT_ELEMENT},
      {"document type with nested internal entities", laughs, XMLServices::NO_DOCUMENT_ELEMENT},
      {"external entity naming a local file",
       "<!DOCTYPE os-trel [<!ENTITY secret SYSTEM \"file://" + secretPath + "\">]>" +
           fileOf(designOf("<param name=\"leak\">\"&secret;\"</param>")),
       XMLServices::NO_DOCUMENT_ELEMENT},
      {"external DTD on the network", "<!DOCTYPE os-trel SYSTEM \"" + url + "\">" + good,
       XMLServices::NO_DOCUMENT_ELEMENT},
      {"external parameter entity",
       "<!DOCTYPE os-trel [<!ENTITY % remote SYSTEM \"" + url + "\"> %remote;]>" + good,
       XMLServices::NO_DOCUMENT_ELEMENT},
      {"nesting far deeper than the format", fileOf(designOf(deep)), XMLServices::MALFORMED_DOCUMENT},
      {"unsupported XML version", "<?xml version=\"1.5\"?>" + good, XMLServices::NO_DOCUMENT_ELEMENT},
      {"undeclared entity", fileOf(designOf("<param name=\"k\">&nope;</param>")), XMLServices::MALFORMED_DOCUMENT},
      {"reference to a control character", fileOf(designOf("<param name=\"k\">\"&#1;\"</param>")),
       XMLServices::MALFORMED_DOCUMENT},
      // The decoder works ahead of the parser: in a short file the bad bytes
      // stop it before the root is built, far into a long one after.
      {"bytes that are not UTF-8 early", fileOf(designOf("<param name=\"k\">\"\xFF\xFE\"</param>")),
       XMLServices::NO_DOCUMENT_ELEMENT},
      {"bytes that are not UTF-8 late",
       fileOf(designOf(std::string(200000, ' ') + "<param name=\"k\">\"\xFF\xFE\"</param>")),
       XMLServices::MALFORMED_DOCUMENT},
      {"a second root after the first", good + "<os-trel/>", XMLServices::MALFORMED_DOCUMENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Design target(ctx);
    ErrorRecorder errors;
    listener.clear();
    EXPECT_TRUE(read(row.text, target, errors));
    // One error and no more: after the parser has stopped, a missing design or similar must not be
    // reported on top.
    EXPECT_EQ(errors.types, std::vector<int>{row.error});
    // Also holds for rows where the model came before the bad place, such as the second root: what
    // was read up to there must be gone.
    EXPECT_EQ(target.size(), 0u);
    EXPECT_EQ(target.param_size(), 0u);
    ASSERT_EQ(listener.messages.size(), 1u);
    EXPECT_EQ(listener.messages[0].id, "XML_PARSE_ERROR");
    EXPECT_NE(listener.messages[0].params.get("message"), "");
    EXPECT_NE(listener.messages[0].params.get("line"), "");
    EXPECT_NE(listener.messages[0].params.get("column"), "");
    EXPECT_THAT(listener.messages[0].params.get("message"), Not(HasSubstr("SECRET")));
  }
  // A schema location hint is ignored: the file reads without any fetch.
  Design hinted(ctx);
  // Here the address appears in a schema hint, not in a document type. The hint is legal XML, so
  // the read must succeed.
  ErrorRecorder errors;
  EXPECT_FALSE(read("<os-trel xmlns=\"" + kNamespace +
                        "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
                        kNamespace + " " + url + "\">" + designOf("<model name=\"m\"/>") + "</os-trel>",
                    hinted, errors));
  EXPECT_NE(hinted.getModel(str("m")), nullptr);
  // Checked once after all reads, so it covers the rows with external addresses as well as the
  // schema hint.
  EXPECT_FALSE(trap.connected());
  std::remove(secretPath.c_str());
}

// ---------------------------------------------------------------- one element budget per document

// A document whose values together build more than the budget is refused
// at the element where they pass it, however the elements come: many
// values each within its own limit, repeats inside repeats, names of
// nodes, node paths resolved after reading. Nothing of it stays, and the
// reader never counts past the budget, so no refused read holds more than
// the budget's elements at once.
TEST_F(XmlServicesTest, ADocumentPastItsElementBudgetIsRefusedWhereItPassesIt) {
  // The rows place it between 8,388,606 elements, which still fit, and 9,000,000, which do not.
  constexpr std::uint64_t kBudget = XMLServices::kMaxDocumentElements;
  // Parameters one per line, from line 2 on: "<param name="pK">text</param>".
  auto params = [](int count, const std::string& text) {
    std::string body;
    for (int k = 0; k < count; ++k) body += "\n<param name=\"p" + std::to_string(k) + "\">" + text + "</param>";
    return body;
  };
  struct Row {
    const char* name;
    std::string text;
    int line;          // where the budget is passed
    std::uint64_t counted;  // what was counted before
  };
  const std::vector<Row> rows = {
      // 64 parameters of 4,194,303 elements in about 2.6 KB: the third
      // passes the budget.
      {"one repeat per parameter", fileOf(designOf(params(64, "(v1 ^4194303)"))), 4, 2 * 4194303},
      // 1,001,000 elements each: the ninth passes.
      {"repeats inside repeats", fileOf(designOf(params(64, "((v ^1000) ^1000)"))), 10, 8 * 1001000},
      // Names of models, blocks and wires are values too.
      {"names of nodes",
       fileOf(designOf("\n<model name=\"(m ^3000000)\">\n<block name=\"(b ^3000000)\">\n"
                       "<wire name=\"(w ^3000000)\"/></block></model>")),
       4, 6000000},
      // A node path is text when it is read; the names on it are parsed
      // when it is resolved, after reading, and placed at the element of
      // the node that holds the parameter.
      {"node paths resolved after reading",
       fileOf(designOf("\n<model name=\"keep\">" + params(3, "[/(m ^3000000)]") + "</model>")), 2, 6000000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Shows that the size of the file is no guard here: a few kilobytes ask for many millions of
    // elements.
    EXPECT_LT(row.text.size(), 4096u);
    Design target(ctx);
    // Two of the rows also set "p0" on the design. With the duplicate answered false the file's
    // value replaces this one, so a refusal later on has to bring "before" back.
    target.setParam(str("p0"), str("before"));
    target.setParam(str("own"), num(1));
    ErrorRecorder errors;
    // Answered false so that these errors do not fail the read by themselves: the failure must
    // come from the budget.
    errors.answeredFalse = {XMLServices::DUPLICATE_PARAM, XMLServices::UNRESOLVED_PARAM_VALUE};
    listener.clear();
    EXPECT_TRUE(read(row.text, target, errors));
    ASSERT_FALSE(errors.types.empty());
    // The last entry and not the only one, since a duplicate "p0" or unresolved references may be
    // reported before the budget is passed.
    EXPECT_EQ(errors.types.back(), XMLServices::MALFORMED_DOCUMENT);
    EXPECT_EQ(errors.positions.back().first, row.line);
    EXPECT_GT(errors.positions.back().second, 0);
    // Nothing of the file stays; the design's own parameters do.
    EXPECT_EQ(target.size(), 0u);
    EXPECT_THAT(describeDesign(target), ::testing::ElementsAre("/ own=1", "/ p0=before"));
    ASSERT_EQ(listener.messages.size(), 1u);
    // A message of its own instead of XML_PARSE_ERROR, as the text is well-formed and only its
    // size is refused.
    EXPECT_EQ(listener.messages[0].id, "XML_DOCUMENT_ELEMENTS_OUT_OF_RANGE");
    EXPECT_EQ(listener.messages[0].params.get("limit"), std::to_string(kBudget));
    EXPECT_EQ(listener.messages[0].params.get("line"), std::to_string(row.line));
    EXPECT_EQ(listener.messages[0].params.get("column"), std::to_string(errors.positions.back().second));
    // The reader's own count: what it built before the refusal, never more
    // than the budget.
    EXPECT_EQ(xml.lastElementCount(), row.counted);
    EXPECT_LE(xml.lastElementCount(), kBudget);
  }
}

// Right at the budget a document reads; one element more is refused. The
// count restarts with every document.
TEST_F(XmlServicesTest, ADocumentRightAtItsElementBudgetReads) {
  const std::string limit = std::to_string(vorsk::TupleValue::kMaxParsedElements);
  // Makes sure that two values at the limit for a single value fill the budget exactly; the text
  // below is built on that.
  static_assert(XMLServices::kMaxDocumentElements == 2 * vorsk::TupleValue::kMaxParsedElements);
  // The third parameter comes when the budget is already full and must still read, as a plain
  // string adds nothing to the count.
  const std::string atBudget = "<param name=\"a\">(v ^" + limit + ")</param><param name=\"b\">(w ^" + limit +
                               ")</param><param name=\"c\">\"scalars cost nothing\"</param>";
  // Read twice with the same service: if the count carried over, the second round would be refused
  // at its first tuple.
  for (int again = 0; again < 2; ++again) {
    Design target(ctx);
    ErrorRecorder errors;
    EXPECT_FALSE(read(fileOf(designOf(atBudget)), target, errors));
    EXPECT_THAT(errors.types, ::testing::IsEmpty());
    EXPECT_EQ(target.param_size(), 3u);
    EXPECT_EQ(xml.lastElementCount(), XMLServices::kMaxDocumentElements);
  }
  Design past(ctx);
  ErrorRecorder errors;
  // The one-element tuple "(x)" is the single element too many. It stands in a model after the
  // full parameters, so the refusal also has to remove parameters that were already set on the
  // design.
  EXPECT_TRUE(read(fileOf(designOf(atBudget + "<model name=\"m\"><param name=\"d\">(x)</param></model>")), past,
                   errors));
  EXPECT_EQ(errors.types, std::vector<int>{XMLServices::MALFORMED_DOCUMENT});
  EXPECT_EQ(past.param_size(), 0u);
  EXPECT_EQ(past.size(), 0u);
}

TEST_F(XmlServicesTest, AParseErrorNamesItsPlace) {
  ErrorRecorder errors;
  EXPECT_TRUE(read(fileOf(designOf("\n<model name=\"m\">\n  <block name=\"b\"></wire>\n</model>")), design, errors));
  ASSERT_EQ(errors.types, std::vector<int>{XMLServices::MALFORMED_DOCUMENT});
  EXPECT_EQ(errors.positions[0].first, 3);
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0].params.get("line"), "3");
  // The log and the error function must name the same column. The number itself is left open and
  // only compared between the two.
  EXPECT_EQ(listener.messages[0].params.get("column"), std::to_string(errors.positions[0].second));
}

} // namespace xmlservices_test
