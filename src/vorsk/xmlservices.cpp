#include "vorsk/xmlservices.h"

#include <cstdint>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/log.h"
#include "vorsk/node.h"
#include "vorsk/nodevalue.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"
#include "xmlinput/xml_input.h"

namespace vorsk {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

using XmlText = std::basic_string<XMLCh>;

// ---------------------------------------------------------------- text

// The characters that an XML 1.0 document can carry.
bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes UTF-8 into the XML library's UTF-16. False when the text is not
// UTF-8 (overlong forms, surrogates and values above U+10FFFF included) or
// holds a character that XML cannot carry.
bool toXmlText(const std::string& text, XmlText& out) {
  out.clear();
  out.reserve(text.size());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t c = 0;
    std::size_t length = 0;
    if (lead < 0x80) {
      c = lead;
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1Fu;
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0Fu;
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07u;
      length = 4;
    } else {
      return false;
    }
    if (length > size - i) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      c = (c << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000)) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (!isXmlChar(c)) return false;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<XMLCh>(0xD800 + (c >> 10)));
      out.push_back(static_cast<XMLCh>(0xDC00 + (c & 0x3FFu)));
    } else {
      out.push_back(static_cast<XMLCh>(c));
    }
    i += length;
  }
  return true;
}

// The library's UTF-16 text as UTF-8, whatever the process locale (a
// surrogate without its partner, which a parsed document never holds,
// becomes U+FFFD). The text must be given.
std::string StdStr(const XMLCh* str) {
  VORSK_ASSERT(str);
  std::string out;
  for (const XMLCh* p = str; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// One value in its text form with nothing but white space around it; empty
// where the text is not exactly one value.
ValueRefBase<Value> parseWholeValue(const std::string& text, Context* ctx) {
  std::istringstream is(text);
  ValueRefBase<Value> value = Value::parse(is, ctx);
  if (!value.valid()) return ValueRefBase<Value>();
  is.clear();
  is >> std::ws;
  if (is.peek() != std::char_traits<char>::eof()) return ValueRefBase<Value>();
  return value;
}

// The text of every text and character-data node below the element, in
// document order (comments and processing instructions left out), gathered
// without recursion.
std::string textContent(const xc::DOMElement* element) {
  XmlText text;
  const xc::DOMNode* node = element->getFirstChild();
  while (node) {
    const auto type = node->getNodeType();
    if (type == xc::DOMNode::TEXT_NODE || type == xc::DOMNode::CDATA_SECTION_NODE) {
      const XMLCh* data = node->getNodeValue();
      if (data) text += data;
    }
    if (type == xc::DOMNode::ELEMENT_NODE && node->getFirstChild()) {
      node = node->getFirstChild();
      continue;
    }
    while (node && node != element && !node->getNextSibling()) node = node->getParentNode();
    if (!node || node == element) break;
    node = node->getNextSibling();
  }
  return StdStr(text.c_str());
}

// ---------------------------------------------------------------- stream adaptors

// Output of the serialiser: the bytes go to the stream unchanged.
class OStreamTargetAdaptor : public xc::XMLFormatTarget {
public:
  explicit OStreamTargetAdaptor(std::ostream& os) : mStream(os) {}
  void writeChars(const XMLByte* const toWrite, const XMLSize_t count, xc::XMLFormatter* const) override {
    mStream.write(reinterpret_cast<const char*>(toWrite), static_cast<std::streamsize>(count));
  }
  void flush() override {}

private:
  std::ostream& mStream;
};

// ---------------------------------------------------------------- reading a document
//
// A design file is outside input: it is parsed by the shared XML input
// set-up, which refuses a document type declaration, never resolves an
// external entity, DTD or schema, never opens a file or a network
// connection, refuses deep nesting and reports the first error with its
// position. The stream is read to its end first; its end-of-file and fail
// flags are cleared afterwards (its bad flag stays as it is).

struct ParseFailure {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  // Whether the root element had begun: a damaged document rather than no
  // document at all.
  bool rootStarted = false;
};

// The parsed document, or why there is none.
struct ParsedDocument {
  std::unique_ptr<xmlinput::Document> document;
  std::optional<ParseFailure> failure;

  xc::DOMElement* root() const { return document ? document->root() : nullptr; }
};

ParsedDocument parseDesignDocument(std::istream& is) {
  std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
  is.clear(is.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  ParsedDocument parsed;
  try {
    parsed.document = xmlinput::parseBuffer(bytes, "design");
  } catch (const xmlinput::ParseError& error) {
    parsed.failure =
        ParseFailure{error.message(), error.position().line, error.position().column, error.rootElementStarted()};
  }
  return parsed;
}

std::int32_t clampToInt32(std::uint64_t value) {
  return value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(value);
}

// ---------------------------------------------------------------- reading and writing state

// Calls the error function for each error and remembers whether one of the
// answers was true.
class ErrorReporter {
public:
  explicit ErrorReporter(const XMLServices::ErrorFunction& function) : mFunction(function) {}
  bool report(XMLServices::ErrorType type, std::int32_t row = -1, std::int32_t col = -1) {
    const bool answer = mFunction(type, row, col);
    if (answer) mFailed = true;
    return answer;
  }
  bool failed() const { return mFailed; }

private:
  const XMLServices::ErrorFunction& mFunction;
  bool mFailed = false;
};

// The texts of a design that XML cannot carry, each reported as it is met.
class WriteCheck {
public:
  void refuse(const Node& node, const char* item, const Value* key) {
    log::LogParams params = log::LogParams("node", NodeValue::get(&node)->getPath()) % log::LogParams("item", item);
    if (key) params = params % log::LogParams("param", key->toString());
    log::error("XML_TEXT_NOT_WRITABLE", params);
    mFailed = true;
  }
  bool failed() const { return mFailed; }

private:
  bool mFailed = false;
};

// The read stops here: the document's values passed the element budget at
// this place.
struct DocumentTooLarge {
  xmlinput::Position position;
};

// What one read needs besides the error function: the parsed document (for
// the places of its elements), the element each node was read from, and
// the element budget of the whole document.
class ReadState {
public:
  ReadState(const xmlinput::Document& document, ErrorReporter& errors)
      : mDocument(document), mErrors(errors), mBudget(XMLServices::kMaxDocumentElements) {}

  ErrorReporter& errors() { return mErrors; }
  ParsedElementBudget& budget() { return mBudget; }
  void noteElement(const Node& node, const xc::DOMElement* element) { mElements[&node] = element; }
  // Stops the read when the budget ran out while the element was read.
  void checkBudget(const xc::DOMNode* element) const {
    if (mBudget.exceeded()) throw DocumentTooLarge{mDocument.positionOf(element)};
  }
  // Likewise while a parameter of the node was resolved.
  void checkBudget(const Node& node) const {
    if (!mBudget.exceeded()) return;
    const auto it = mElements.find(&node);
    throw DocumentTooLarge{it == mElements.end() ? xmlinput::Position{} : mDocument.positionOf(it->second)};
  }

private:
  const xmlinput::Document& mDocument;
  ErrorReporter& mErrors;
  ParsedElementBudget mBudget;
  // Look-ups only; never iterated.
  std::unordered_map<const Node*, const xc::DOMElement*> mElements;
};

// The design's parameters before a read, put back when the read is undone.
using ParamSnapshot = std::vector<std::pair<PureValueRef, ValueRefBase<Value>>>;

ParamSnapshot snapshotParams(Design& design) {
  ParamSnapshot params;
  for (auto it = design.param_begin(); it != design.param_end(); ++it)
    params.emplace_back((*it).first, design.getParam((*it).first));
  return params;
}

// Leaves the design as it was before the read: no model, its own
// parameters with their values.
void undoRead(Design& design, const ParamSnapshot& before) {
  std::vector<Model*> models;
  for (Node& child : design) models.push_back(static_cast<Model*>(&child));
  for (Model* model : models) delete model;
  std::vector<PureValueRef> keys;
  for (auto it = design.param_begin(); it != design.param_end(); ++it) keys.push_back((*it).first);
  for (const PureValueRef& key : keys) design.setParam(key, ValueRefBase<Value>());
  for (const auto& [key, value] : before) design.setParam(key, value);
}

} // namespace

// ---------------------------------------------------------------- XMLServicesImpl

class XMLServicesImpl {
public:
  XMLServicesImpl();
  XMLServicesImpl(const XMLServicesImpl&) = delete;
  XMLServicesImpl& operator=(const XMLServicesImpl&) = delete;
  ~XMLServicesImpl();

  void toXML(std::ostream& os, const Node& node) const;
  void serialNode(xc::DOMDocument* document, xc::DOMElement* parent, const Node& node, WriteCheck& check) const;
  void fromXML(std::istream& is, Design& design, const XMLServices::ErrorFunction& errorFunction) const;
  // Both throw DocumentTooLarge when the document's values pass the budget.
  void readNode(Context* context, ReadState& state, const xc::DOMElement* element, Node& node) const;
  // False when an answer true stopped the resolution.
  bool resolveParams(Design& design, ReadState& state, Node& node) const;

  std::uint64_t lastElementCount() const { return mLastElementCount; }

private:
  enum StringIndex {
    kFeature,
    kNamespace,
    kRootElement,
    kDesignElement,
    kVersionAttribute,
    kSupportedVersion,
    kModelElement,
    kBlockElement,
    kWireElement,
    kNameAttribute,
    kParamElement,
    kStringCount
  };

  const XMLCh* str(StringIndex index) const { return mStrings[index]; }
  xc::DOMImplementation* implementation() const;
  // An element of the file's namespace with exactly that tag name.
  bool isElement(const xc::DOMNode* node, StringIndex name) const;
  // The element's text in the library's form; false when XML cannot carry it.
  bool setText(xc::DOMElement* element, const XMLCh* attribute, const std::string& text) const;

  XMLCh* mStrings[kStringCount] = {};
  mutable std::uint64_t mLastElementCount = 0;
};

namespace {
const char* const kConstantTexts[] = {
    "LS",                                      // DOM feature
    "http://ostrel.invalid/ns/2011/os-trel",  // namespace of the file
    "os-trel",                                 // root element
    "design",                                  // design element
    "version",                                 // version attribute
    "1.2",                                     // supported version
    "model",                                   // model element
    "block",                                   // block element
    "wire",                                    // wire element
    "name",                                    // name attribute
    "param",                                   // parameter element
};
} // namespace

XMLServicesImpl::XMLServicesImpl() {
  static_assert(sizeof(kConstantTexts) / sizeof(kConstantTexts[0]) == kStringCount);
  xc::XMLPlatformUtils::Initialize();
  int made = 0;
  try {
    for (; made < kStringCount; ++made) mStrings[made] = xc::XMLString::transcode(kConstantTexts[made]);
  } catch (...) {
    while (made > 0) {
      --made;
      xc::XMLString::release(&mStrings[made]);
    }
    xc::XMLPlatformUtils::Terminate();
    throw;
  }
}

XMLServicesImpl::~XMLServicesImpl() {
  for (int i = kStringCount; i > 0; --i) xc::XMLString::release(&mStrings[i - 1]);
  xc::XMLPlatformUtils::Terminate();
}

xc::DOMImplementation* XMLServicesImpl::implementation() const {
  xc::DOMImplementation* impl = xc::DOMImplementationRegistry::getDOMImplementation(str(kFeature));
  VORSK_ASSERT(impl);
  return impl;
}

bool XMLServicesImpl::isElement(const xc::DOMNode* node, StringIndex name) const {
  return node->getNodeType() == xc::DOMNode::ELEMENT_NODE &&
         xc::XMLString::equals(node->getNamespaceURI(), str(kNamespace)) &&
         xc::XMLString::equals(static_cast<const xc::DOMElement*>(node)->getTagName(), str(name));
}

// ---------------------------------------------------------------- writing

void XMLServicesImpl::toXML(std::ostream& os, const Node& node) const {
  xc::DOMImplementation* impl = implementation();
  std::unique_ptr<xc::DOMDocument, void (*)(xc::DOMDocument*)> document(
      impl->createDocument(str(kNamespace), str(kRootElement), nullptr),
      [](xc::DOMDocument* d) { d->release(); });
  WriteCheck check;
  serialNode(document.get(), document->getDocumentElement(), node, check);
  if (check.failed()) {
    os.setstate(std::ios::failbit);
    return;
  }
  std::unique_ptr<xc::DOMLSSerializer, void (*)(xc::DOMLSSerializer*)> serializer(
      impl->createLSSerializer(), [](xc::DOMLSSerializer* s) { s->release(); });
  xc::DOMConfiguration* config = serializer->getDomConfig();
  if (config->canSetParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true))
    config->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
  std::unique_ptr<xc::DOMLSOutput, void (*)(xc::DOMLSOutput*)> output(impl->createLSOutput(),
                                                                      [](xc::DOMLSOutput* o) { o->release(); });
  auto target = std::make_unique<OStreamTargetAdaptor>(os);
  output->setByteStream(target.get());
  if (!serializer->write(document->getDocumentElement(), output.get())) os.setstate(std::ios::failbit);
}

bool XMLServicesImpl::setText(xc::DOMElement* element, const XMLCh* attribute, const std::string& text) const {
  XmlText converted;
  if (!toXmlText(text, converted)) return false;
  if (attribute)
    element->setAttribute(attribute, converted.c_str());
  else
    element->appendChild(element->getOwnerDocument()->createTextNode(converted.c_str()));
  return true;
}

void XMLServicesImpl::serialNode(xc::DOMDocument* document, xc::DOMElement* parent, const Node& node,
                                 WriteCheck& check) const {
  StringIndex elementName = kStringCount;
  if (dynamic_cast<const Wire*>(&node))
    elementName = kWireElement;
  else if (dynamic_cast<const Block*>(&node))
    elementName = kBlockElement;
  else if (dynamic_cast<const Model*>(&node))
    elementName = kModelElement;
  else if (dynamic_cast<const Design*>(&node))
    elementName = kDesignElement;
  else
    VORSK_ASSERT(0);

  xc::DOMElement* element = document->createElementNS(str(kNamespace), str(elementName));
  if (elementName == kDesignElement) {
    element->setAttribute(str(kVersionAttribute), str(kSupportedVersion));
  } else if (!setText(element, str(kNameAttribute), node.getName()->toString())) {
    check.refuse(node, "name", nullptr);
  }
  parent->appendChild(element);

  for (auto it = node.param_begin(); it != node.param_end(); ++it) {
    xc::DOMElement* param = document->createElementNS(str(kNamespace), str(kParamElement));
    if (!setText(param, str(kNameAttribute), it->first->toString()))
      check.refuse(node, "parameter key", it->first.get_ptr());
    if (!setText(param, nullptr, it->second->toString()))
      check.refuse(node, "parameter value", it->first.get_ptr());
    element->appendChild(param);
  }
  for (const Node& child : node) serialNode(document, element, child, check);
}

// ---------------------------------------------------------------- reading

void XMLServicesImpl::fromXML(std::istream& is, Design& design,
                              const XMLServices::ErrorFunction& errorFunction) const {
  VORSK_ASSERT(0 == design.size());
  mLastElementCount = 0;
  ErrorReporter errors(errorFunction);
  bool parseFailed = false;
  {
    ParsedDocument parsed = parseDesignDocument(is);
    xc::DOMElement* root = parsed.root();
    if (parsed.failure) {
      // Never taken as a good read: nothing is read, and the read fails
      // whatever the error function answers.
      parseFailed = true;
      log::error("XML_PARSE_ERROR", log::LogParams("message", parsed.failure->message) %
                                        log::LogParams("line", parsed.failure->line) %
                                        log::LogParams("column", parsed.failure->column));
      if (!parsed.failure->rootStarted)
        errors.report(XMLServices::NO_DOCUMENT_ELEMENT);
      else
        errors.report(XMLServices::MALFORMED_DOCUMENT, clampToInt32(parsed.failure->line),
                      clampToInt32(parsed.failure->column));
    } else if (!xc::XMLString::equals(root->getNamespaceURI(), str(kNamespace))) {
      errors.report(XMLServices::BAD_NAMESPACE);
    } else if (!xc::XMLString::equals(root->getTagName(), str(kRootElement))) {
      errors.report(XMLServices::BAD_ROOT_ELEMENT);
    } else {
      const ParamSnapshot before = snapshotParams(design);
      ReadState state(*parsed.document, errors);
      try {
        bool seen = false;
        bool read = false;
        for (const xc::DOMNode* child = root->getFirstChild(); child; child = child->getNextSibling()) {
          if (!isElement(child, kDesignElement)) continue;
          seen = true;
          const auto* element = static_cast<const xc::DOMElement*>(child);
          if (!xc::XMLString::equals(element->getAttribute(str(kVersionAttribute)), str(kSupportedVersion)))
            continue;
          if (read) {
            errors.report(XMLServices::EXTRA_DESIGN);
          } else {
            state.noteElement(design, element);
            readNode(design.getContext(), state, element, design);
            read = true;
          }
        }
        if (!seen)
          errors.report(XMLServices::NO_DESIGN);
        else if (!read)
          errors.report(XMLServices::UNSUPPORTED_DESIGN_VERSION);
        if (!errors.failed()) resolveParams(design, state, design);
      } catch (const DocumentTooLarge& tooLarge) {
        // Refused as a damaged document is: nothing read, and the read fails
        // whatever the error function answers.
        parseFailed = true;
        undoRead(design, before);
        log::error("XML_DOCUMENT_ELEMENTS_OUT_OF_RANGE",
                   log::LogParams("limit", XMLServices::kMaxDocumentElements) %
                       log::LogParams("line", tooLarge.position.line) %
                       log::LogParams("column", tooLarge.position.column));
        errors.report(XMLServices::MALFORMED_DOCUMENT, clampToInt32(tooLarge.position.line),
                      clampToInt32(tooLarge.position.column));
      }
      mLastElementCount = state.budget().used();
    }
  }
  if (parseFailed || errors.failed()) is.setstate(std::ios::failbit);
}

void XMLServicesImpl::readNode(Context* context, ReadState& state, const xc::DOMElement* element,
                               Node& node) const {
  ErrorReporter& errors = state.errors();
  for (const xc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
    if (child->getNodeType() != xc::DOMNode::ELEMENT_NODE ||
        !xc::XMLString::equals(child->getNamespaceURI(), str(kNamespace)))
      continue;
    const auto* childElement = static_cast<const xc::DOMElement*>(child);
    const XMLCh* tag = childElement->getTagName();
    // The element's name attribute as a pure value; empty where it is not one.
    auto nameOf = [&] {
      PureValueRef name(parseWholeValue(StdStr(childElement->getAttribute(str(kNameAttribute))), context));
      state.checkBudget(childElement);
      return name;
    };
    // A wire, block or model element: read into a new child of the node when
    // the node is of the kind that holds it (parent not null), else skipped.
    auto readChild = [&](auto* parent, XMLServices::ErrorType outside, XMLServices::ErrorType renamed, auto create) {
      if (!parent) {
        errors.report(outside);
        return;
      }
      const PureValueRef name = nameOf();
      Node* child = create(*parent, name);
      state.noteElement(*child, childElement);
      if (!(child->getName() == name)) errors.report(renamed);
      readNode(context, state, childElement, *child);
    };

    if (xc::XMLString::equals(tag, str(kParamElement))) {
      const PureValueRef name = nameOf();
      if (!name.valid()) {
        errors.report(XMLServices::BAD_PARAM_NAME);
        continue;
      }
      if (node.getParam(name).valid()) errors.report(XMLServices::DUPLICATE_PARAM);
      ValueRefBase<Value> value = parseWholeValue(textContent(childElement), context);
      state.checkBudget(childElement);
      if (value.valid())
        node.setParam(name, value);
      else
        errors.report(XMLServices::BAD_PARAM_VALUE);
    } else if (xc::XMLString::equals(tag, str(kWireElement))) {
      readChild(dynamic_cast<Block*>(&node), XMLServices::WIRE_OUTSIDE_BLOCK, XMLServices::WIRE_NAME_CHANGED,
                [](Block& block, const PureValueRef& name) -> Node* { return Wire::create(block, name); });
    } else if (xc::XMLString::equals(tag, str(kBlockElement))) {
      readChild(dynamic_cast<Model*>(&node), XMLServices::BLOCK_OUTSIDE_MODEL, XMLServices::BLOCK_NAME_CHANGED,
                [](Model& model, const PureValueRef& name) -> Node* { return Block::create(model, name); });
    } else if (xc::XMLString::equals(tag, str(kModelElement))) {
      readChild(dynamic_cast<Design*>(&node), XMLServices::MODEL_OUTSIDE_DESIGN, XMLServices::MODEL_NAME_CHANGED,
                [](Design& design, const PureValueRef& name) -> Node* { return Model::create(design, name); });
    } else if (xc::XMLString::equals(tag, str(kDesignElement))) {
      errors.report(XMLServices::EXTRA_DESIGN);
    }
  }
}

bool XMLServicesImpl::resolveParams(Design& design, ReadState& state, Node& node) const {
  ErrorReporter& errors = state.errors();
  std::vector<PureValueRef> keys;
  keys.reserve(node.param_size());
  for (auto it = node.param_begin(); it != node.param_end(); ++it) keys.push_back((*it).first);
  for (const PureValueRef& key : keys) {
    ValueRefBase<Value> value = node.getParam(key);
    // Resolving parses the names of the node paths the value holds.
    ValueRefBase<Value> resolved = value->resolve(&design);
    state.checkBudget(node);
    if (!resolved.valid()) {
      if (errors.report(XMLServices::UNRESOLVED_PARAM_VALUE)) return false;
      node[key] = ValueRefBase<Value>();
    } else if (resolved.get_ptr() != value.get_ptr()) {
      // Through the parameter handle, so that a block whose parameter now
      // refers to a wire gets its input port.
      node[key] = resolved;
    }
  }
  for (Node& child : node)
    if (!resolveParams(design, state, child)) return false;
  return true;
}

// ---------------------------------------------------------------- XMLServices

XMLServices::XMLServices() : mImpl(new XMLServicesImpl()) {}

XMLServices::~XMLServices() { delete mImpl; }

std::ostream& XMLServices::toXML(std::ostream& os, const Design& design) const {
  mImpl->toXML(os, design);
  return os;
}

std::istream& XMLServices::fromXML(std::istream& is, Design& design, const ErrorFunction& errorFunction) const {
  mImpl->fromXML(is, design, errorFunction);
  return is;
}

std::uint64_t XMLServices::lastElementCount() const { return mImpl->lastElementCount(); }

bool XMLServices::defaultErrorFunc(ErrorType type, std::int32_t row, std::int32_t col) {
  std::cerr << "XMLServices: Parse Error:" << " type=" << static_cast<int>(type) << " row=" << row
            << " col=" << col << std::endl;
  return true;
}

bool XMLServices::silentErrorFunc(ErrorType, std::int32_t, std::int32_t) { return true; }

} // namespace vorsk
