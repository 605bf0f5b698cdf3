/*
 * Turns an XML parameter file into plain ParameterFile structures and reports bad input as
 * ParameterError. readParameterFile checks the paths, has the shared XML set-up parse the file,
 * then hands the DOM to readDocument, which walks the root, groups and instances and uses
 * readParams for each list of parameters. The structural checks are repeated here because the
 * schema is optional. The result holds only copied strings and values, so the DOM can be released
 * as soon as the walk ends.
 */
#include "parameters/parameter_file.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/TransService.hpp>

#include "xmlinput/xml_input.h"

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

namespace parameters::detail {

namespace {

namespace xc = xercesc;

std::string toUtf8(const XMLCh* text) {
  // A null pointer becomes an empty string, so callers cannot tell absent text from empty text by
  // the result.
  if (text == nullptr) {
    return {};
  }
  xc::TranscodeToStr utf8(text, "UTF-8");
  // The buffer belongs to the local transcoder, so the bytes are copied out before it is
  // destroyed. The explicit length saves a scan for the terminator.
  return std::string(reinterpret_cast<const char*>(utf8.str()), utf8.length());
}

// Owned XMLCh text from UTF-8.
class XText {
public:
  explicit XText(const std::string& text)
      : transcoded_(reinterpret_cast<const XMLByte*>(text.c_str()), text.size(), "UTF-8") {}
  // The pointer is valid only while this XText lives. A temporary is enough for a single call,
  // since it lasts until the end of the full expression.
  const XMLCh* get() const { return transcoded_.str(); }

private:
  xc::TranscodeFromStr transcoded_;
};

// Being noreturn lets functions that return a value end in a call to this one without a return
// statement after it.
[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw ParameterError("parameter file '" + path + "': " + what);
}

std::string elementName(const xc::DOMElement* element) {
  // The local name drops any namespace prefix. It is null for nodes built without namespace
  // support, in which case the tag name serves.
  const XMLCh* local = element->getLocalName();
  return toUtf8(local != nullptr ? local : element->getTagName());
}

bool hasAttribute(const xc::DOMElement* element, const char* name) {
  // Looks for the attribute node instead of the text, because getAttribute gives an empty string
  // both for a missing attribute and for one written as empty.
  return element->getAttributeNode(XText(name).get()) != nullptr;
}

std::string attribute(const xc::DOMElement* element, const char* name) {
  return toUtf8(element->getAttribute(XText(name).get()));
}

// Rejects attributes other than the allowed ones, and missing required ones.
void checkAttributes(const std::string& path, const xc::DOMElement* element, const std::set<std::string>& allowed,
                     const std::set<std::string>& required) {
  const xc::DOMNamedNodeMap* attributes = element->getAttributes();
  for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
    const xc::DOMNode* node = attributes->item(i);
    const std::string name = toUtf8(node->getNodeName());
    // rfind with position 0 tests for a prefix. Namespace declarations and xsi attributes appear
    // in the DOM as ordinary attributes and must be skipped, or a root that names its schema would
    // be refused.
    if (name.rfind("xmlns", 0) == 0 || name.rfind("xsi:", 0) == 0) {
      continue;
    }
    if (allowed.count(name) == 0) {
      fail(path, "element '" + elementName(element) + "' has an unexpected attribute '" + name + "'");
    }
  }
  // Presence is all that is tested here: value="" passes, and callers that need non-empty text
  // check for that themselves.
  for (const std::string& name : required) {
    if (!hasAttribute(element, name.c_str())) {
      fail(path, "element '" + elementName(element) + "' lacks the attribute '" + name + "'");
    }
  }
}

// Child elements; text other than blanks between elements is an error.
std::vector<const xc::DOMElement*> childElements(const std::string& path, const xc::DOMElement* parent) {
  // The pointers are borrowed from the DOM and must not outlive its document.
  std::vector<const xc::DOMElement*> children;
  for (const xc::DOMNode* node = parent->getFirstChild(); node != nullptr; node = node->getNextSibling()) {
    switch (node->getNodeType()) {
    case xc::DOMNode::ELEMENT_NODE: children.push_back(static_cast<const xc::DOMElement*>(node)); break;
    case xc::DOMNode::TEXT_NODE:
    case xc::DOMNode::CDATA_SECTION_NODE: {
      const std::string text = toUtf8(node->getNodeValue());
      if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        fail(path, "element '" + elementName(parent) + "' holds unexpected text");
      }
      break;
    }
    // Comments and processing instructions end up here and are ignored.
    default: break;
    }
  }
  return children;
}

bool parseBooleanAttribute(const std::string& path, const xc::DOMElement* element, const char* name) {
  const std::string text = attribute(element, name);
  // The schema's boolean also allows the digits.
  if (text == "true" || text == "1") {
    return true;
  }
  if (text == "false" || text == "0") {
    return false;
  }
  fail(path, "attribute '" + std::string(name) + "' of element '" + elementName(element) + "' is not a boolean: '" +
                 text + "'");
}

// Reads one scope's parameters. The scope text is only a suffix for error messages, empty for
// ungrouped parameters.
std::vector<FileParam> readParams(const std::string& path, const std::vector<const xc::DOMElement*>& elements,
                                  const std::string& scope) {
  std::vector<FileParam> params;
  // Duplicates are tracked per call, so two instances may each give the same parameter while one
  // instance may not give it twice.
  std::set<std::string> seen;
  for (const xc::DOMElement* element : elements) {
    // Runs before any attribute is read, so name and value are known to be present below.
    checkAttributes(path, element, {"name", "value", "type", "evaluable"}, {"name", "value"});
    if (!childElements(path, element).empty()) {
      fail(path, "parameter element 'param' may hold no elements");
    }
    FileParam param;
    param.name = attribute(element, "name");
    if (param.name.empty()) {
      fail(path, "a parameter" + scope + " has an empty name");
    }
    if (!seen.insert(param.name).second) {
      fail(path, "parameter '" + param.name + "'" + scope + " is given twice");
    }
    param.value = attribute(element, "value");
    // Type and evaluable stay unset when the file omits them. The merge relies on that to tell
    // "not stated" from a stated value.
    if (hasAttribute(element, "type")) {
      const std::string typeText = attribute(element, "type");
      param.type = parseTypeName(typeText);
      if (!param.type) {
        fail(path, "parameter '" + param.name + "' has an unknown type '" + typeText + "'");
      }
    }
    if (hasAttribute(element, "evaluable")) {
      param.evaluable = parseBooleanAttribute(path, element, "evaluable");
    }
    params.push_back(std::move(param));
  }
  return params;
}

ParameterFile readDocument(const std::string& path, const xc::DOMDocument* document) {
  const xc::DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
  if (root == nullptr) {
    fail(path, "the document has no root element");
  }
  if (elementName(root) != "parameters") {
    fail(path, "the root element is '" + elementName(root) + "', expected 'parameters'");
  }
  // The empty sets mean the root may carry nothing but the namespace and xsi attributes that the
  // check skips.
  checkAttributes(path, root, {}, {});

  ParameterFile file;
  // Ungrouped parameters are collected first and read after the loop, so a duplicate is found even
  // when groups stand between the two elements.
  std::vector<const xc::DOMElement*> paramElements;
  std::set<std::string> groupNames;
  for (const xc::DOMElement* child : childElements(path, root)) {
    const std::string name = elementName(child);
    if (name == "param") {
      paramElements.push_back(child);
    } else if (name == "group") {
      checkAttributes(path, child, {"name"}, {"name"});
      FileGroup group;
      group.name = attribute(child, "name");
      if (group.name.empty()) {
        fail(path, "a group has an empty name");
      }
      if (!groupNames.insert(group.name).second) {
        fail(path, "group '" + group.name + "' is given twice");
      }
      // Ids need to be unique only within their group, so every group can have its own default
      // instance.
      std::set<std::string> ids;
      for (const xc::DOMElement* instanceElement : childElements(path, child)) {
        if (elementName(instanceElement) != "instance") {
          fail(path, "group '" + group.name + "' holds an unexpected element '" + elementName(instanceElement) + "'");
        }
        checkAttributes(path, instanceElement, {"id"}, {"id"});
        FileInstance instance;
        instance.id = attribute(instanceElement, "id");
        if (instance.id.empty()) {
          fail(path, "an instance of group '" + group.name + "' has an empty id");
        }
        if (!ids.insert(instance.id).second) {
          fail(path, "instance '" + instance.id + "' of group '" + group.name + "' is given twice");
        }
        std::vector<const xc::DOMElement*> instanceParams;
        for (const xc::DOMElement* p : childElements(path, instanceElement)) {
          if (elementName(p) != "param") {
            fail(path, "instance '" + instance.id + "' of group '" + group.name + "' holds an unexpected element '" +
                           elementName(p) + "'");
          }
          instanceParams.push_back(p);
        }
        instance.params =
            readParams(path, instanceParams, " in instance '" + instance.id + "' of group '" + group.name + "'");
        group.instances.push_back(std::move(instance));
      }
      // A group without instances would declare a name with nothing to look up in it, so it is
      // refused. An instance without parameters is accepted.
      if (group.instances.empty()) {
        fail(path, "group '" + group.name + "' has no instance");
      }
      file.groups.push_back(std::move(group));
    } else {
      fail(path, "unexpected element '" + name + "' in 'parameters'");
    }
  }
  file.params = readParams(path, paramElements, "");
  return file;
}

} // namespace

// Inverse of parameterTypeName for the four real types; a new type must be added to both. The
// match is case-sensitive, and "unknown" yields nullopt like other unlisted text.
std::optional<ParameterType> parseTypeName(const std::string& text) {
  if (text == "string") {
    return PARAM_TYPE_STRING;
  }
  if (text == "integer") {
    return PARAM_TYPE_INTEGER;
  }
  if (text == "double") {
    return PARAM_TYPE_DOUBLE;
  }
  if (text == "boolean") {
    return PARAM_TYPE_BOOLEAN;
  }
  return std::nullopt;
}

ParameterFile readParameterFile(const std::string& path, const std::string& schemaPath) {
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing, so a directory or a path
  // that cannot be examined also ends in this message.
  if (!std::filesystem::is_regular_file(path, ec)) {
    fail(path, "no such file");
  }
  if (!schemaPath.empty() && !std::filesystem::is_regular_file(schemaPath, ec)) {
    throw ParameterError("parameter schema '" + schemaPath + "': no such file");
  }

  // Parameter files are outside input: the shared set-up refuses document
  // types (so no entity is expanded), fetches nothing the document names,
  // ignores schema hints and limits the nesting.
  xmlinput::ParseOptions options;
  options.schemaPath = schemaPath;
  options.fullSchemaChecking = true;
  // Declared outside the try block because the DOM it owns is still needed by readDocument further
  // down.
  std::unique_ptr<xmlinput::Document> document;
  try {
    document = xmlinput::parseFile(path, options);
  } catch (const xmlinput::ParseError& e) {
    std::ostringstream text;
    // A failure in the schema itself is reported against the schema's path; a line and column
    // prefixed with the parameter file's name would point the user to the wrong file.
    if (e.stage() == xmlinput::ParseError::Stage::Schema) {
      text << "parameter schema '" << schemaPath << "': " << e.message();
      throw ParameterError(text.str());
    }
    text << "line " << e.position().line << ", column " << e.position().column << ": " << e.message();
    fail(path, text.str());
  }
  // Only DOM errors are translated here. A ParameterError from readDocument passes through
  // unchanged, as it already names the file.
  try {
    return readDocument(path, document->get());
  } catch (const xc::DOMException& e) {
    fail(path, toUtf8(e.getMessage()));
  }
}

} // namespace parameters::detail
