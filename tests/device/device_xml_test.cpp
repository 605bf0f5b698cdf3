#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include "device/device_xml.h"

namespace {

// Parses a small document held in memory; the parser owns the document.
class XmlDocument {
public:
  explicit XmlDocument(const std::string& text, xercesc::ErrorHandler* handler = nullptr) {
    parser_ = std::make_unique<xercesc::XercesDOMParser>();
    if (handler != nullptr)
      parser_->setErrorHandler(handler);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                      "test-document");
    parser_->parse(source);
  }

  xercesc::DOMElement* root() const { return parser_->getDocument()->getDocumentElement(); }

  // The first element of that tag name.
  xercesc::DOMElement* element(const char* tag) const {
    XMLCh* wide = xercesc::XMLString::transcode(tag);
    xercesc::DOMNodeList* list = parser_->getDocument()->getElementsByTagName(wide);
    xercesc::XMLString::release(&wide);
    return list->getLength() == 0 ? nullptr : static_cast<xercesc::DOMElement*>(list->item(0));
  }

private:
  std::unique_ptr<xercesc::XercesDOMParser> parser_;
};

class DeviceXmlTest : public testing::Test {
protected:
  static void SetUpTestSuite() { xercesc::XMLPlatformUtils::Initialize(); }
  static void TearDownTestSuite() { xercesc::XMLPlatformUtils::Terminate(); }
};

TEST_F(DeviceXmlTest, StringsAndAttributes) {
  const XmlDocument doc("<family name='Helvane IV' empty=''><memory name=' BR20 '/></family>");
  EXPECT_EQ(device::GetAttribute(doc.root(), "name"), "Helvane IV");
  EXPECT_EQ(device::GetAttribute(doc.root(), "empty"), "");
  EXPECT_EQ(device::GetAttribute(doc.root(), "absent"), "");
  // Text is kept as written, surrounding blanks included.
  EXPECT_EQ(device::GetAttribute(doc.element("memory"), "name"), " BR20 ");
  EXPECT_EQ(device::GetString(doc.root()->getTagName()), "family");
  EXPECT_EQ(device::GetString(nullptr), "");
}

TEST_F(DeviceXmlTest, BooleanAttributes) {
  const XmlDocument doc("<memory a='True' b='yes' c='TRUE' d='' e='1' f='false'/>");
  xercesc::DOMElement* e = doc.root();
  EXPECT_TRUE(device::GetBoolAttribute(e, "a", false));
  EXPECT_FALSE(device::GetBoolAttribute(e, "b", true));
  EXPECT_TRUE(device::GetBoolAttribute(e, "c", false));
  EXPECT_TRUE(device::GetBoolAttribute(e, "d", true)); // empty: the default
  EXPECT_FALSE(device::GetBoolAttribute(e, "d", false));
  EXPECT_FALSE(device::GetBoolAttribute(e, "e", true));
  EXPECT_FALSE(device::GetBoolAttribute(e, "f", true));
  EXPECT_TRUE(device::GetBoolAttribute(e, "absent", true));
  EXPECT_FALSE(device::GetBoolAttribute(e, "absent", false));
}

TEST_F(DeviceXmlTest, ElementValues) {
  const XmlDocument doc("<logic><t>TRUE</t><one>1</one><n>12</n><neg>-3</neg><d>0.05</d>"
                        "<ws>\n      16\n    </ws><empty/></logic>");
  EXPECT_TRUE(device::GetBoolValue(doc.element("t")));
  EXPECT_FALSE(device::GetBoolValue(doc.element("one")));
  EXPECT_FALSE(device::GetBoolValue(doc.element("empty")));
  EXPECT_EQ(device::GetIntValue(doc.element("n")), 12);
  EXPECT_EQ(device::GetIntValue(doc.element("neg")), -3);
  EXPECT_EQ(device::GetDoubleValue(doc.element("d")), 0.05);
  EXPECT_EQ(device::GetDoubleValue(doc.element("n")), 12.0);
  // A value on its own indented line does not convert.
  EXPECT_THROW(device::GetIntValue(doc.element("ws")), boost::bad_lexical_cast);
  EXPECT_THROW(device::GetDoubleValue(doc.element("ws")), boost::bad_lexical_cast);
  EXPECT_THROW(device::GetIntValue(doc.element("empty")), boost::bad_lexical_cast);
  EXPECT_THROW(device::GetIntValue(doc.element("d")), boost::bad_lexical_cast);
}

TEST_F(DeviceXmlTest, ErrorHandlerStopsAtTheFirstError) {
  device::OSRLAErrorHandler handler;
  try {
    XmlDocument doc("<a>\n  <b>\n</a>", &handler);
    FAIL() << "an ill-formed document must throw";
  } catch (const xercesc::SAXParseException& e) {
    EXPECT_EQ(e.getLineNumber(), 3u);
    EXPECT_GT(e.getColumnNumber(), 0u);
    EXPECT_FALSE(device::GetString(e.getMessage()).empty());
  }

  // Errors (not only fatal ones) are thrown too, and warnings are ignored.
  const xercesc::SAXParseException problem(u"broken", u"", u"device.xml", 12, 5);
  EXPECT_NO_THROW(handler.warning(problem));
  try {
    handler.error(problem);
    FAIL() << "error must throw";
  } catch (const xercesc::SAXParseException& e) {
    EXPECT_EQ(e.getLineNumber(), 12u);
    EXPECT_EQ(e.getColumnNumber(), 5u);
    EXPECT_EQ(device::GetString(e.getMessage()), "broken");
  }
  EXPECT_THROW(handler.fatalError(problem), xercesc::SAXParseException);
}

} // namespace
