#pragma once
// Support for the tests of the device description reader and the device
// factory: a message interface that records what it receives, documents
// parsed from text without validation, and temporary description files.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_xml.h"
#include "util/message_interface.h"
#include "ostrel_test_paths.h"

namespace device_test {

struct RecordedMessage {
  std::string kind; // "error", "warning" or "info"
  std::string id;
  std::map<std::string, std::string> parameters;
};

// Records every keyed message and returns.
class RecordingMessages : public util::MessageInterface {
public:
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;

  void error(const std::string& id, const Parameters& parameters) override {
    messages.push_back({"error", id, parameters});
  }
  void warning(const std::string& id, const Parameters& parameters) override {
    messages.push_back({"warning", id, parameters});
  }
  void info(const std::string& id, const Parameters& parameters) override {
    messages.push_back({"info", id, parameters});
  }

  // The ids of the messages of one kind, in order.
  std::vector<std::string> ids(const std::string& kind) const {
    std::vector<std::string> result;
    for (const auto& m : messages)
      if (m.kind == kind)
        result.push_back(m.id);
    return result;
  }

  int count(const std::string& id) const {
    int n = 0;
    for (const auto& m : messages)
      n += m.id == id ? 1 : 0;
    return n;
  }

  // The first message with that id; null when there is none.
  const RecordedMessage* find(const std::string& id) const {
    for (const auto& m : messages)
      if (m.id == id)
        return &m;
    return nullptr;
  }

  std::vector<RecordedMessage> messages;
};

// Installs a recording interface on the global factory for one scope and puts
// the default interface back afterwards.
class ScopedGlobalMessages : public RecordingMessages {
public:
  ScopedGlobalMessages() { device::setMessageInterface(this); }
  ~ScopedGlobalMessages() { device::setMessageInterface(&util::nullMessageInterface); }
  ScopedGlobalMessages(const ScopedGlobalMessages&) = delete;
  ScopedGlobalMessages& operator=(const ScopedGlobalMessages&) = delete;
};

// A document parsed from text without validation; the parser owns it.
class ParsedDocument {
public:
  explicit ParsedDocument(const std::string& text) {
    xercesc::XMLPlatformUtils::Initialize();
    parser_ = std::make_unique<xercesc::XercesDOMParser>();
    device::OSRLAErrorHandler handler;
    parser_->setErrorHandler(&handler);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                      "test-document");
    parser_->parse(source);
    parser_->setErrorHandler(nullptr);
  }

  xercesc::DOMElement* root() const { return parser_->getDocument()->getDocumentElement(); }

  // The first element of the tag anywhere in the document; null without one.
  xercesc::DOMElement* first(const char* tag) const {
    XMLCh* wide = xercesc::XMLString::transcode(tag);
    xercesc::DOMNodeList* list = parser_->getDocument()->getElementsByTagName(wide);
    xercesc::XMLString::release(&wide);
    return list->getLength() == 0 ? nullptr : static_cast<xercesc::DOMElement*>(list->item(0));
  }

private:
  std::unique_ptr<xercesc::XercesDOMParser> parser_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The shipped schema and description, as the source tree holds them. Paths
// are joined as paths: GCC 12 warns falsely about the inlined string sums.
inline std::string fixturePath(const std::string& name) {
  return (std::filesystem::path(ostrel_test::testDataDir()) / name).string();
}
inline std::string shippedSchemaPath() { return fixturePath("../../../data/devices/device.xsd"); }
inline std::string shippedDescriptionPath() { return fixturePath("../../../data/devices/device.xml"); }

} // namespace device_test
