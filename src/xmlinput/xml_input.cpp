#include "xmlinput/xml_input.h"

#include <filesystem>
#include <unordered_map>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace xmlinput {

namespace {

namespace xc = xercesc;

// XMLCh text of a local path, owned for its scope.
class WidePath {
public:
  explicit WidePath(const std::string& path) : m_text(xc::XMLString::transcode(path.c_str())) {}
  ~WidePath() { xc::XMLString::release(&m_text); }
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;
  const XMLCh* get() const { return m_text; }

private:
  XMLCh* m_text;
};

// Tells the caller's handler first, then ends the parse at the first error
// or fatal error whatever that handler did.
class StopAtFirstError : public xc::ErrorHandler {
public:
  explicit StopAtFirstError(xc::ErrorHandler* forward) : m_forward(forward) {}

  void warning(const xc::SAXParseException& exception) override {
    if (m_forward != nullptr)
      m_forward->warning(exception);
  }
  void error(const xc::SAXParseException& exception) override {
    if (m_forward != nullptr)
      m_forward->error(exception);
    throw xc::SAXParseException(exception);
  }
  void fatalError(const xc::SAXParseException& exception) override {
    if (m_forward != nullptr)
      m_forward->fatalError(exception);
    throw xc::SAXParseException(exception);
  }
  void resetErrors() override {
    if (m_forward != nullptr)
      m_forward->resetErrors();
  }

private:
  xc::ErrorHandler* m_forward;
};

// Resolves nothing: every external entity, DTD, schema include or import
// that a document or schema names is refused instead of being opened.
class RefuseEveryEntity : public xc::XMLEntityResolver {
public:
  xc::InputSource* resolveEntity(xc::XMLResourceIdentifier*) override { return nullptr; }
};

// The DOM parser with the guards that the scanner's settings do not give:
// document types refused, a nesting limit, library exceptions raised inside
// callbacks turned into positioned errors, and the position of every
// element.
class GuardedParser : public xc::XercesDOMParser {
public:
  GuardedParser(unsigned maxDepth, std::unordered_map<const xc::DOMNode*, Position>& positions)
      : m_maxDepth(maxDepth), m_positions(positions) {}

  Position currentPosition() const {
    const xc::Locator* locator = getScanner()->getLocator();
    if (locator == nullptr)
      return Position{};
    return Position{locator->getLineNumber(), locator->getColumnNumber()};
  }

  // Where the last callback left the scanner: still meaningful after the
  // scanner has unwound.
  const Position& lastPosition() const { return m_lastPosition; }
  // Whether the root element has begun.
  bool rootStarted() const { return m_rootStarted; }

  void startElement(const xc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix, const xc::RefVectorOf<xc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
    m_lastPosition = currentPosition();
    m_rootStarted = true;
    if (m_depth >= m_maxDepth)
      throw ParseError(ParseError::Stage::Document,
                       "elements are nested deeper than " + std::to_string(m_maxDepth) + " levels",
                       m_lastPosition);
    ++m_depth;
    // An empty element is ended inside this call, through endElement.
    guarded([&] {
      xc::XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                        isRoot);
    });
    if (const xc::DOMNode* element = getCurrentNode();
        element != nullptr && element->getNodeType() == xc::DOMNode::ELEMENT_NODE)
      m_positions[element] = m_lastPosition;
  }

  void endElement(const xc::XMLElementDecl& elemDecl, const unsigned int urlId, const bool isRoot,
                  const XMLCh* const elemPrefix) override {
    m_lastPosition = currentPosition();
    if (m_depth > 0)
      --m_depth;
    guarded([&] { xc::XercesDOMParser::endElement(elemDecl, urlId, isRoot, elemPrefix); });
  }

  void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool cdataSection) override {
    m_lastPosition = currentPosition();
    guarded([&] { xc::XercesDOMParser::docCharacters(chars, length, cdataSection); });
  }

  void XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr,
               const XMLCh* const standaloneStr, const XMLCh* const actualEncStr) override {
    m_lastPosition = currentPosition();
    const std::string version = localText(versionStr);
    if (!version.empty() && version != "1.0" && version != "1.1")
      throw ParseError(ParseError::Stage::Document, "XML version " + version + " is not supported",
                       m_lastPosition);
    guarded([&] { xc::XercesDOMParser::XMLDecl(versionStr, encodingStr, standaloneStr, actualEncStr); });
  }

  // Called as soon as the name and identifiers of a document type are read,
  // before its internal subset or any external subset: nothing declared in
  // it is ever seen, let alone expanded or fetched.
  void doctypeDecl(const xc::DTDElementDecl&, const XMLCh* const, const XMLCh* const, const bool,
                   const bool) override {
    throw ParseError(ParseError::Stage::Document,
                     "a document type declaration (DOCTYPE) is not accepted", currentPosition());
  }

private:
  // Runs one step of the DOM builder; an exception of the DOM (an XML
  // version it does not support, for one) becomes a positioned error.
  template <class Step> void guarded(Step step) {
    try {
      step();
    } catch (const xc::DOMException& exception) {
      throw ParseError(ParseError::Stage::Document, localText(exception.getMessage()), m_lastPosition);
    }
  }

  unsigned m_maxDepth;
  unsigned m_depth = 0;
  bool m_rootStarted = false;
  Position m_lastPosition;
  std::unordered_map<const xc::DOMNode*, Position>& m_positions;
};

ParseError fromSax(ParseError::Stage stage, const xc::SAXParseException& exception, bool rootStarted) {
  return ParseError(stage, localText(exception.getMessage()),
                    Position{exception.getLineNumber(), exception.getColumnNumber()}, rootStarted);
}

} // namespace

ParseError::ParseError(Stage stage, const std::string& message, Position position, bool rootElementStarted)
    : std::runtime_error(message), m_stage(stage), m_message(message), m_position(position),
      m_rootElementStarted(rootElementStarted) {}

struct Document::Impl {
  explicit Impl(xc::ErrorHandler* forward) : errors(forward) {}

  std::unordered_map<const xc::DOMNode*, Position> positions;
  StopAtFirstError errors;
  RefuseEveryEntity resolver;
  // Declared last: destroyed first, while the handlers it points at live.
  std::unique_ptr<GuardedParser> parser;
};

Document::Document(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Document::~Document() = default;

xc::DOMDocument* Document::get() const { return m_impl->parser->getDocument(); }

xc::DOMElement* Document::root() const { return get()->getDocumentElement(); }

Position Document::positionOf(const xc::DOMNode* node) const {
  if (node != nullptr && node->getNodeType() == xc::DOMNode::ATTRIBUTE_NODE)
    node = static_cast<const xc::DOMAttr*>(node)->getOwnerElement();
  for (; node != nullptr; node = node->getParentNode()) {
    if (node->getNodeType() != xc::DOMNode::ELEMENT_NODE)
      continue;
    const auto found = m_impl->positions.find(node);
    return found != m_impl->positions.end() ? found->second : Position{};
  }
  return Position{};
}

std::string localText(const XMLCh* text) {
  if (text == nullptr)
    return std::string();
  char* converted = xc::XMLString::transcode(text);
  std::string result(converted != nullptr ? converted : "");
  xc::XMLString::release(&converted);
  return result;
}

void initialize() {
  // Counted by the library; never terminated, so documents and readers in
  // any part of the process stay usable until it ends.
  static const bool initialised = [] {
    xc::XMLPlatformUtils::Initialize();
    return true;
  }();
  (void)initialised;
}

namespace {

// initialize, with a failure reported as a ParseError.
void initializeForParsing() {
  try {
    initialize();
  } catch (const xc::XMLException& exception) {
    throw ParseError(ParseError::Stage::Document,
                     "the XML library cannot be initialised: " + localText(exception.getMessage()),
                     Position{});
  }
}

// A folder named as the document or the schema is refused before the
// library opens it: the library's reader fails on it after it has allocated
// what it then loses.
void refuseFolder(const std::string& path, ParseError::Stage stage) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    throw ParseError(stage, "'" + path + "' is a folder, not a file", Position{});
}

} // namespace

std::unique_ptr<Document> parseSource(const xc::InputSource& source, const ParseOptions& options) {
  initializeForParsing();
  auto impl = std::make_unique<Document::Impl>(options.errorHandler);
  impl->parser = std::make_unique<GuardedParser>(options.maxDepth, impl->positions);
  GuardedParser& parser = *impl->parser;

  parser.setErrorHandler(&impl->errors);
  parser.setXMLEntityResolver(&impl->resolver);
  parser.setDisableDefaultEntityResolution(true);
  parser.setLoadExternalDTD(false);
  parser.setLoadSchema(false); // schema location hints in documents are ignored
  parser.setDoNamespaces(true);
  parser.setCreateEntityReferenceNodes(false);

  ParseError::Stage stage = ParseError::Stage::Schema;
  try {
    if (!options.schemaPath.empty()) {
      parser.setDoSchema(true);
      parser.setValidationScheme(xc::XercesDOMParser::Val_Always);
      parser.setValidationSchemaFullChecking(options.fullSchemaChecking);
      refuseFolder(options.schemaPath, stage);
      const WidePath schemaPath(options.schemaPath);
      const xc::LocalFileInputSource schema(schemaPath.get());
      if (parser.loadGrammar(schema, xc::Grammar::SchemaGrammarType, true) == nullptr)
        throw ParseError(stage, "the schema cannot be loaded", Position{});
      parser.useCachedGrammarInParse(true);
    } else {
      parser.setDoSchema(false);
      parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    }

    stage = ParseError::Stage::Document;
    parser.parse(source);
  } catch (const ParseError& error) {
    throw ParseError(error.stage(), error.message(), error.position(), parser.rootStarted());
  } catch (const xc::SAXParseException& exception) {
    throw fromSax(stage, exception, parser.rootStarted());
  } catch (const xc::XMLException& exception) {
    throw ParseError(stage, localText(exception.getMessage()), parser.lastPosition(), parser.rootStarted());
  } catch (const xc::DOMException& exception) {
    throw ParseError(stage, localText(exception.getMessage()), parser.lastPosition(), parser.rootStarted());
  } catch (const xc::OutOfMemoryException&) {
    throw ParseError(stage, "out of memory", parser.lastPosition(), parser.rootStarted());
  }

  if (parser.getDocument() == nullptr || parser.getDocument()->getDocumentElement() == nullptr)
    throw ParseError(ParseError::Stage::Document, "the document has no root element", Position{});
  return std::unique_ptr<Document>(new Document(std::move(impl)));
}

std::unique_ptr<Document> parseFile(const std::string& path, const ParseOptions& options) {
  initializeForParsing();
  refuseFolder(path, ParseError::Stage::Document);
  const WidePath documentPath(path);
  std::unique_ptr<xc::LocalFileInputSource> document;
  try {
    document = std::make_unique<xc::LocalFileInputSource>(documentPath.get());
  } catch (const xc::XMLException& exception) {
    throw ParseError(ParseError::Stage::Document, localText(exception.getMessage()), Position{});
  }
  return parseSource(*document, options);
}

std::unique_ptr<Document> parseBuffer(const std::string& bytes, const std::string& name,
                                      const ParseOptions& options) {
  initializeForParsing();
  const xc::MemBufInputSource document(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                       name.c_str());
  return parseSource(document, options);
}

} // namespace xmlinput
