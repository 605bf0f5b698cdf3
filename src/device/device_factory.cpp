// The device factory's requests: parse and validate the device description,
// read the definitions it meets, find the requested family and complete the
// identity of the device that the reader builds from it.

#include <string>

#include <boost/filesystem/path.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_xml.h"
#include "util/feature_map.h"
#include "util/file_util.h"
#include "util/message_interface.h"

namespace device {

namespace {

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A family element's name matches the requested family without regard to
// case, either as written or with its spaces removed (the request keeps its
// own spaces).
bool FamilyMatches(const std::string& name, const std::string& family) {
  return util::caseInsensitiveEquals(name, family) ||
         util::caseInsensitiveEquals(WithoutSpaces(name), family);
}

} // namespace

Device* DeviceFactoryPrivate::GetDeviceFromFile(const std::string& schemaPath,
                                                const std::string& descriptionPath,
                                                const std::string& family,
                                                const std::string& subFamily,
                                                const std::string& speedGrade,
                                                const std::string& part, bool cache) {
  // Safe to repeat: the platform counts its initialisations and is never
  // terminated here, so requests work before any other XML use.
  xercesc::XMLPlatformUtils::Initialize();

  xercesc::XercesDOMParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
  parser.setDoSchema(true);
  parser.setDoNamespaces(true);
  OSRLAErrorHandler errorHandler;
  parser.setErrorHandler(&errorHandler);
  parser.setExternalNoNamespaceSchemaLocation(schemaPath.c_str());

  m_messageInterface->info("Opening", {{"FILENAME", descriptionPath}});
  try {
    parser.parse(descriptionPath.c_str());
  } catch (const xercesc::SAXParseException& exception) {
    m_messageInterface->error("ERROR_PARSING_DEVICES_FILE",
                              {{"filename", descriptionPath},
                               {"line", std::to_string(exception.getLineNumber())},
                               {"column", std::to_string(exception.getColumnNumber())},
                               {"error", GetString(exception.getMessage())}});
    // Should the interface return, nothing is built from a document that
    // stopped at its first error.
    return nullptr;
  }

  xercesc::DOMDocument* document = parser.getDocument();
  xercesc::DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;

  Device* device = nullptr;
  std::string matchedName;
  bool matched = false;
  for (xercesc::DOMElement* element = root != nullptr ? root->getFirstElementChild() : nullptr;
       element != nullptr; element = element->getNextElementSibling()) {
    const std::string tag = GetString(element->getTagName());
    if (tag == "definitions") {
      ReadDefinitionsFromXML(element);
      continue;
    }
    const std::string name = GetAttribute(element, "name");
    m_messageInterface->info("Found device", {{"NAME", name}, {"TAGNAME", tag}});
    if (FamilyMatches(name, family)) {
      // Elements after the match, definitions included, are not read.
      matched = true;
      matchedName = name;
      device = GetDeviceFromXML(element, subFamily, speedGrade, cache);
      break;
    }
  }

  if (!matched || device == nullptr) {
    m_messageInterface->error("CANNOT_FIND_DEVICE", {{"devicename", family}});
    return nullptr;
  }

  DevicePrivate& data = *device->m_private;
  data.m_subFamilyText = subFamily;
  // "auto" keeps the family's default part; any other text, the empty one
  // included, replaces it.
  if (data.m_partName.empty() || !util::caseInsensitiveEquals(part, "auto"))
    data.m_partName = part;
  data.m_family = familyFromText(matchedName);
  return device;
}

// ---------------------------------------------------------------------------
// Factory requests
// ---------------------------------------------------------------------------

Device* DeviceFactory::GetDevice(const std::string& family, const std::string& subFamily,
                                 const std::string& speedGrade, const std::string& part) {
  return GetDevice(family, subFamily, speedGrade, part, true);
}

Device* DeviceFactory::GetDevice(const std::string& family, const std::string& subFamily,
                                 const std::string& speedGrade, const std::string& part,
                                 bool cache) {
  const boost::filesystem::path directory = util::io::GetSubDirectory("devices");
  return m_private->GetDeviceFromFile((directory / "device.xsd").string(),
                                      (directory / "device.xml").string(), family, subFamily,
                                      speedGrade, part, cache);
}

Device* DeviceFactory::GetDefaultDevice() {
  // A failed attempt stores null, so the next call tries again.
  if (m_private->m_defaultDevice == nullptr)
    m_private->m_defaultDevice = GetDevice("Helvane IV", "", "fast", "", false);
  return m_private->m_defaultDevice;
}

} // namespace device
