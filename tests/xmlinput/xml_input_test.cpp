// The shared XML set-up: element positions, refused documents (document
// types, external entities and DTDs, entity expansion, deep nesting,
// malformed bytes), schema validation from the caller's path only, and no
// network access whatever a document or schema names.

#include "xmlinput/xml_input.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "hostile_xml.h"
#include "ostrel_test_paths.h"
#include "scratch_dir.h"

namespace {

namespace xc = xercesc;
using xmlinput::ParseError;
using xmlinput::Position;

std::string dataPath(const std::string& name) {
  return (std::filesystem::path(ostrel_test::testDataDir()) / name).string();
}

// transcode allocates a buffer that the caller owns, so its text is copied into the result and the
// buffer is then given back through release, which also nulls the pointer.
std::string narrow(const XMLCh* text) {
  char* converted = xc::XMLString::transcode(text);
  std::string result(converted);
  xc::XMLString::release(&converted);
  return result;
}

// Each test gets its own fixture object, and with it a scratch directory that its documents and
// schemas are written to. The refusal helpers turn the expected exception into a value, so that a
// test can check its stage, position and message one by one.
class XmlInputTest : public testing::Test {
protected:
  // Writing the same name again replaces the earlier text, since writeFile truncates; the loops
  // below depend on this when they reuse doc.xml for case after case. The path is returned so that
  // the call can stand directly as a parser argument.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (directory / name).string();
    hostile_xml::writeFile(path, text);
    return path;
  }

  // The error that parsing the text gives; fails the test when it parses.
  ParseError refusal(const std::string& text, const xmlinput::ParseOptions& options = {}) {
    try {
      xmlinput::parseFile(write("doc.xml", text), options);
    } catch (const ParseError& error) {
      return error;
    }
    // ADD_FAILURE records the failure and carries on; FAIL would return without a value, which a
    // function returning ParseError cannot do. The cut to 200 characters keeps the log readable:
    // the deep nesting document alone has 700,007.
    ADD_FAILURE() << "accepted: " << text.substr(0, 200);
    // Reached when nothing was thrown. The test has already failed by then, and this value just
    // lets the caller's remaining checks run.
    return ParseError(ParseError::Stage::Schema, "", Position{});
  }

  // The same for the text parsed from memory.
  ParseError refusalInMemory(const std::string& text, const xmlinput::ParseOptions& options = {}) {
    try {
      xmlinput::parseBuffer(text, "in-memory", options);
    } catch (const ParseError& error) {
      return error;
    }
    ADD_FAILURE() << "accepted from memory: " << text.substr(0, 200);
    return ParseError(ParseError::Stage::Schema, "", Position{});
  }

  // Must stay above directory: members are initialised in the order of declaration, and directory
  // reads its path from scratch.
  const ostrel_test::ScratchDir scratch{"xmlinput"};
  const std::filesystem::path directory = scratch.path();
};

TEST_F(XmlInputTest, ElementsKnowWhereTheirStartTagsEnd) {
  const std::string path = write("doc.xml",
                                 "<?xml version=\"1.0\"?>\n"
                                 "<r>\n"
                                 "  <a x=\"&lt;&#65;\"/>\n"
                                 "  <b>text<c/></b>\n"
                                 "</r>\n");
  const auto document = xmlinput::parseFile(path);
  xc::DOMElement* root = document->root();
  // The element accessors step over the line breaks and indentation between tags, which are text
  // nodes in the tree; getFirstChild would return one of those here.
  xc::DOMElement* a = root->getFirstElementChild();
  xc::DOMElement* b = a->getNextElementSibling();
  xc::DOMElement* c = b->getFirstElementChild();
  // Predefined entities and character references still read.
  EXPECT_EQ(narrow(a->getAttribute(u"x")), "<A");

  // The node is held as a DOMNode and not as a DOMElement, so that the attribute and the text node
  // fit in the same table as the elements.
  struct Expected {
    const xc::DOMNode* node;
    std::uint64_t line;
    std::uint64_t column;
  } expected[] = {
      {root, 2, 4},
      {a, 3, 21},
      {b, 4, 6},
      {c, 4, 14},
      {a->getAttributeNode(u"x"), 3, 21}, // an attribute: its element's
      {b->getFirstChild(), 4, 6},         // text: the element that holds it
  };
  for (const Expected& e : expected) {
    const Position position = document->positionOf(e.node);
    EXPECT_EQ(position.line, e.line) << narrow(e.node->getNodeName());
    EXPECT_EQ(position.column, e.column) << narrow(e.node->getNodeName());
  }
  EXPECT_EQ(document->positionOf(nullptr).line, 0u);
}

TEST_F(XmlInputTest, HostileAndMalformedDocumentsAreRefusedWithoutFileOrNetworkAccess) {
  hostile_xml::LoopbackListener listener;
  // The file really exists, so a parser that did resolve the entity would have contents to leak.
  // The contents are in capitals and the file name in small letters, so a message that merely
  // quotes the name does not trip the search for "SECRET".
  const std::string secret = write("secret.txt", "SECRET-CONTENTS");
  struct Case {
    const char* label;
    std::string text;
    std::uint64_t line; // 0: any
    const char* says;   // a fragment of the message
    bool rootStarted;   // the root element had begun when the parse stopped
  };
  const Case cases[] = {
      {"internal entity", "<!DOCTYPE r [<!ENTITY x \"y\">]>\n<r>&x;</r>", 1, "DOCTYPE", false},
      {"external entity naming a file",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n<r>&x;</r>", 2,
       "DOCTYPE", false},
      {"external entity over the network",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + listener.url("entity") + "\">]>\n<r>&x;</r>", 1, "DOCTYPE", false},
      {"external DTD", "<!DOCTYPE r SYSTEM \"" + listener.url("dtd") + "\">\n<r/>", 1, "DOCTYPE", false},
      {"public DTD", "<!DOCTYPE r PUBLIC \"-//X//Y//EN\" \"" + listener.url("public") + "\">\n<r/>", 1,
       "DOCTYPE", false},
      {"parameter entity",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + listener.url("parameter") + "\"> %p;]>\n<r/>", 1, "DOCTYPE", false},
      {"entity expansion", hostile_xml::billionLaughs("r"), 2, "DOCTYPE", false},
      {"undeclared entity", "<r>&x;</r>", 1, "x", true},
      {"not well-formed", "<r><a></r>", 1, "", true},
      {"truncated", "<?xml version=\"1.0\"?>\n<r>\n  <a>te", 0, "", true},
      {"empty file", "", 0, "", false},
      {"bytes that are not XML", hostile_xml::notXml(), 0, "", false},
      {"XML version 1.5", "<?xml version=\"1.5\"?>\n<r/>", 1, "version 1.5", false},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?>\n<r/>", 0, "", false},
      {"two roots", "<r/><r/>", 1, "", true},
      {"very deep nesting", hostile_xml::deepNesting("r", 100000), 1, "nested deeper than 1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ParseError error = refusal(c.text);
    EXPECT_EQ(error.stage(), ParseError::Stage::Document);
    if (c.line != 0) {
      EXPECT_EQ(error.position().line, c.line) << error.message();
    }
    EXPECT_NE(error.message().find(c.says), std::string::npos) << error.message();
    EXPECT_EQ(error.message().find("SECRET"), std::string::npos) << error.message();
    EXPECT_EQ(error.rootElementStarted(), c.rootStarted);
    // From memory: the same refusal at the same place.
    const ParseError inMemory = refusalInMemory(c.text);
    EXPECT_EQ(inMemory.stage(), error.stage());
    EXPECT_EQ(inMemory.position().line, error.position().line);
    EXPECT_EQ(inMemory.rootElementStarted(), c.rootStarted);
    EXPECT_NE(inMemory.message().find(c.says), std::string::npos) << inMemory.message();
    // Validation changes none of it.
    xmlinput::ParseOptions validating;
    // A schema is now in play, so a failure could be blamed on either side. The stage must still
    // be Document, because the schema itself is usable.
    validating.schemaPath = dataPath("small.xsd");
    EXPECT_EQ(refusal(c.text, validating).stage(), ParseError::Stage::Document);
  }
  // Checked after the loop, so it covers the three parses of every row. connections() first waits
  // for queued connections to be accepted, so a late one is counted too.
  EXPECT_EQ(listener.connections(), 0);
}

TEST_F(XmlInputTest, ValidationUsesOnlyTheCallersSchema) {
  hostile_xml::LoopbackListener listener;
  xmlinput::ParseOptions options;
  options.schemaPath = dataPath("small.xsd");

  // Schema location hints of the document are neither fetched nor used: a
  // hint at the stricter schema, or at the network, changes nothing.
  for (const std::string& hint : {dataPath("empty_root.xsd"), listener.url("hint.xsd")}) {
    SCOPED_TRACE(hint);
    const std::string text = "<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                             "xsi:noNamespaceSchemaLocation=\"" + hint + "\"><n>12</n></r>";
    // Parsed with the caller's schema and then without one: the hint must neither replace the
    // given schema nor switch validation on by itself.
    EXPECT_NO_THROW(xmlinput::parseFile(write("hinted.xml", text), options));
    EXPECT_NO_THROW(xmlinput::parseFile(write("hinted.xml", text)));
  }

  // An invalid document is refused at the invalid element.
  const ParseError invalid = refusal("<r>\n<n>12</n>\n<n> 12</n>\n</r>", options);
  EXPECT_EQ(invalid.stage(), ParseError::Stage::Document);
  EXPECT_EQ(invalid.position().line, 3u);

  // Schemas that cannot be used are the schema's errors, whatever the document.
  for (const std::string& schema : {(directory / "missing.xsd").string(), write("not.xsd", "<r/>"),
                                    write("broken.xsd", "<xs:schema")}) {
    // The three schemas fail in different ways: no file at the path, a well-formed document that
    // is not a schema, and a file that breaks off inside its first tag.
    SCOPED_TRACE(schema);
    xmlinput::ParseOptions bad;
    bad.schemaPath = schema;
    EXPECT_EQ(refusal("<r/>", bad).stage(), ParseError::Stage::Schema);
  }

  // What a schema includes is not fetched either: the included declaration
  // of "r" never arrives.
  xmlinput::ParseOptions including;
  including.schemaPath = write("including.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                                "<xs:include schemaLocation=\"" +
                                                    listener.url("included.xsd") + "\"/></xs:schema>");
  // The returned error is not examined, but the call still checks something: refusal fails the
  // test if the document is accepted.
  refusal("<r/>", including);
  EXPECT_EQ(listener.connections(), 0);
}

TEST_F(XmlInputTest, NestingLimitCountsOpenElementsOnly) {
  xmlinput::ParseOptions options;
  options.maxDepth = 3;
  // The root counts towards the depth. deepNesting("r", 2) has three elements open at its deepest
  // point, which equals the limit and passes; with 3 it has four and is refused.
  EXPECT_NO_THROW(xmlinput::parseFile(write("ok.xml", hostile_xml::deepNesting("r", 2)), options));
  const ParseError deep = refusal(hostile_xml::deepNesting("r", 3), options);
  EXPECT_EQ(deep.position().line, 1u);
  EXPECT_NE(deep.message().find("nested deeper than 3"), std::string::npos) << deep.message();

  // Many empty and closed siblings do not add up.
  std::string wide = "<r><e>";
  // Each f and g sits at depth 3, exactly the limit. If closing an element did not lower the
  // count, the first g would already be the fourth and the document would be refused.
  for (int i = 0; i < 100; ++i)
    wide += "<f/><g></g>";
  wide += "</e></r>";
  EXPECT_NO_THROW(xmlinput::parseFile(write("wide.xml", wide), options));
}

TEST_F(XmlInputTest, ErrorHandlerIsToldButCannotKeepTheParseGoing) {
  // Both error callbacks return normally instead of throwing, which leaves the decision to stop
  // with the parser set-up under test. The handler is passed by pointer and outlives the parse as
  // a local of the test.
  class Recording : public xc::ErrorHandler {
  public:
    void warning(const xc::SAXParseException&) override {}
    void error(const xc::SAXParseException& e) override { lines.push_back(e.getLineNumber()); }
    void fatalError(const xc::SAXParseException& e) override { lines.push_back(e.getLineNumber()); }
    void resetErrors() override {}
    std::vector<std::uint64_t> lines;
  } handler;
  xmlinput::ParseOptions options;
  options.errorHandler = &handler;
  options.schemaPath = dataPath("small.xsd");
  const ParseError error = refusal("<r>\n<n>x</n>\n<n>y</n>\n</r>", options);
  EXPECT_EQ(error.position().line, 2u);
  // Only the first error was reported: the parse ended there.
  ASSERT_EQ(handler.lines.size(), 1u);
  EXPECT_EQ(handler.lines[0], 2u);
}

TEST_F(XmlInputTest, DocumentsInMemoryReadAsFromAFile) {
  const std::string text = "<?xml version=\"1.0\"?>\n<r>\n  <a x=\"1\"/>\n</r>\n";
  const auto document = xmlinput::parseBuffer(text, "memory");
  ASSERT_NE(document->root(), nullptr);
  EXPECT_EQ(xmlinput::localText(document->root()->getTagName()), "r");
  const auto* a = document->root()->getFirstElementChild();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(xmlinput::localText(a->getAttribute(u"x")), "1");
  EXPECT_EQ(document->positionOf(a).line, 3u);
  const auto fromFile = xmlinput::parseFile(write("same.xml", text));
  // The column is compared between the two parses and not with a number, so this pins that both
  // entry points count alike.
  EXPECT_EQ(fromFile->positionOf(fromFile->root()->getFirstElementChild()).column, document->positionOf(a).column);
}

// A folder in place of the document or the schema is refused as one, at no
// position (the library's reader, given one, lost memory).
TEST_F(XmlInputTest, FolderInPlaceOfAFileIsRefused) {
  std::filesystem::create_directory(directory / "folder.xml");
  const std::string folder = (directory / "folder.xml").string();
  // The refusal helper cannot serve here, since it writes its text to doc.xml and parses that,
  // while this test has to pass the folder itself.
  try {
    xmlinput::parseFile(folder);
    ADD_FAILURE() << "accepted";
  } catch (const ParseError& error) {
    EXPECT_EQ(error.stage(), ParseError::Stage::Document);
    EXPECT_EQ(error.message(), "'" + folder + "' is a folder, not a file");
    EXPECT_EQ(error.position().line, 0u);
  }
  xmlinput::ParseOptions options;
  options.schemaPath = folder;
  // The document is well-formed and readable, so the folder given as the schema is what must cause
  // the refusal, and the stage must say so.
  const ParseError schema = refusal("<r/>", options);
  EXPECT_EQ(schema.stage(), ParseError::Stage::Schema);
  EXPECT_EQ(schema.message(), "'" + folder + "' is a folder, not a file");
}

TEST_F(XmlInputTest, MissingFileHasNoPosition) {
  try {
    xmlinput::parseFile((directory / "absent.xml").string());
    // FAIL may be used here, unlike in the refusal helpers, because a test body returns nothing.
    FAIL() << "accepted";
  } catch (const ParseError& error) {
    EXPECT_EQ(error.stage(), ParseError::Stage::Document);
    EXPECT_EQ(error.position().line, 0u);
    EXPECT_EQ(error.position().column, 0u);
  }
}

} // namespace
