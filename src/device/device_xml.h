#pragma once
// Value readers of the device description (XML nodes to texts, numbers and
// flags) and the error handler of the validating parser that reads it. Kept
// apart from device.h so that callers of the query interface do not see the
// XML parser's headers.

#include <string>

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
// included) throws boost::bad_lexical_cast.
double GetDoubleValue(XERCES_CPP_NAMESPACE::DOMNode* node);
int GetIntValue(XERCES_CPP_NAMESPACE::DOMNode* node);

// Stops the parse at the first error: errors and fatal errors are thrown as
// copies of the parser's exception; warnings are ignored.
class OSRLAErrorHandler : public XERCES_CPP_NAMESPACE::DefaultHandler {
public:
  void warning(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& exception) override;
};

} // namespace device
