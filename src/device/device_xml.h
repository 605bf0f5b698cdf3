#pragma once
// Value readers of the device description (XML nodes to texts, numbers and
// flags) and the error handler of the validating parser that reads it. Kept
// apart from device.h so that callers of the query interface do not see the
// XML parser's headers.

#include <string>

#include <boost/lexical_cast.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace device {

// The text converted to the local narrow code page, up to its terminating
// zero; a null text gives the empty string.
std::string GetString(const XMLCh* text);

// The element's attribute of that name; the empty string when it has none.
std::string GetAttribute(XERCES_CPP_NAMESPACE::DOMElement* element, const char* name);

// The default when the attribute text is empty; otherwise true exactly when
// the text is "true" without regard to letter case.
bool GetBoolAttribute(XERCES_CPP_NAMESPACE::DOMElement* element, const char* name,
                      bool defaultValue);

// True exactly when the node's text content is "true" without regard to case.
bool GetBoolValue(XERCES_CPP_NAMESPACE::DOMNode* node);

// The node's whole text content as a number; anything left over (white space
// included) throws boost::bad_lexical_cast, as a DescriptionValueError that
// names the node.
double GetDoubleValue(XERCES_CPP_NAMESPACE::DOMNode* node);
int GetIntValue(XERCES_CPP_NAMESPACE::DOMNode* node);

// A value of the description that does not convert: the conversion failure
// of Boost's lexical cast, with the node that holds the value (an element, or
// the element of an attribute) so that the factory can report where it is.
class DescriptionValueError : public boost::bad_lexical_cast {
public:
  DescriptionValueError(const XERCES_CPP_NAMESPACE::DOMNode* node, std::string message);
  const XERCES_CPP_NAMESPACE::DOMNode* node() const { return m_node; }
  const char* what() const noexcept override { return m_message.c_str(); }

private:
  const XERCES_CPP_NAMESPACE::DOMNode* m_node;
  std::string m_message;
};

// Throws the DescriptionValueError of one value of the element that did not
// convert: attribute names the attribute (null for the element's text), text
// is the text and kind what it should have been ("integer", "real", ...).
[[noreturn]] void ThrowValueError(const XERCES_CPP_NAMESPACE::DOMNode* element, const char* attribute,
                                  const std::string& text, const char* kind);

// Runs the conversion of one value of the element; its conversion failure
// leaves as the DescriptionValueError of ThrowValueError.
template <class Convert>
auto ConvertValueOf(const XERCES_CPP_NAMESPACE::DOMNode* element, const char* attribute,
                    const std::string& text, const char* kind, Convert convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const DescriptionValueError&) {
    throw;
  } catch (const boost::bad_lexical_cast&) {
    ThrowValueError(element, attribute, text, kind);
  }
}

// Stops the parse at the first error: errors and fatal errors are thrown as
// copies of the parser's exception; warnings are ignored.
class OSRLAErrorHandler : public XERCES_CPP_NAMESPACE::DefaultHandler {
public:
  void warning(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
};

} // namespace device
