// The device factory's requests: parse and validate the device description,
// read the definitions it meets, find the requested family and complete the
// identity of the device that the reader builds from it. A description that
// cannot be parsed or read is reported as ERROR_PARSING_DEVICES_FILE with
// its place in the file; no exception leaves a request.

#include <exception>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_reader.h"
#include "device/device_xml.h"
#include "util/feature_map.h"
#include "util/file_util.h"
#include "util/message_interface.h"
#include "xmlinput/xml_input.h"

namespace device {

namespace {

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

} // namespace

bool familyNameMatches(const std::string& name, const std::string& requested) {
  return util::caseInsensitiveEquals(name, requested) ||
         util::caseInsensitiveEquals(WithoutSpaces(name), requested);
}

Device* DeviceFactoryPrivate::GetDeviceFromFile(const std::string& schemaPath,
                                                const std::string& descriptionPath,
                                                const std::string& family,
                                                const std::string& subFamily,
                                                const std::string& speedGrade,
                                                const std::string& part, bool cache) {
  // The description is outside input: it is parsed with the shared hardened
  // set-up (no document types, no external entities, DTDs or schemas named
  // by the file, no network access, a nesting limit) and validated against
  // the schema at schemaPath only.
  OSRLAErrorHandler errorHandler;
  xmlinput::ParseOptions options;
  options.schemaPath = schemaPath;
  options.errorHandler = &errorHandler;

  // Every failure, of the parse or of the reader, is this one keyed error
  // with its place in the file; no device is built from a file that fails.
  const auto reportError = [&](const std::string& filename, const xmlinput::Position& position,
                               const std::string& error) {
    m_messageInterface->error("ERROR_PARSING_DEVICES_FILE",
                              {{"filename", filename},
                               {"line", std::to_string(position.line)},
                               {"column", std::to_string(position.column)},
                               {"error", error}});
  };

  m_messageInterface->info("Opening", {{"FILENAME", descriptionPath}});
  std::unique_ptr<xmlinput::Document> document;
  try {
    document = xmlinput::parseFile(descriptionPath, options);
  } catch (const xmlinput::ParseError& error) {
    reportError(error.stage() == xmlinput::ParseError::Stage::Schema ? schemaPath : descriptionPath,
                error.position(), error.message());
    // Should the interface return, nothing is built from a document that
    // stopped at its first error.
    return nullptr;
  }

  Device* device = nullptr;
  std::string matchedName;
  bool matched = false;
  // The element being read, for failures that name no element of their own.
  const xercesc::DOMElement* reading = document->root();
  try {
    for (xercesc::DOMElement* element = document->root()->getFirstElementChild(); element != nullptr;
         element = element->getNextElementSibling()) {
      reading = element;
      const std::string tag = GetString(element->getTagName());
      if (tag == "definitions") {
        ReadDefinitionsFromXML(element);
        continue;
      }
      const std::string name = GetAttribute(element, "name");
      m_messageInterface->info("Found device", {{"NAME", name}, {"TAGNAME", tag}});
      if (familyNameMatches(name, family)) {
        // Elements after the match, definitions included, are not read.
        matched = true;
        matchedName = name;
        device = GetDeviceFromXML(element, subFamily, speedGrade, cache);
        break;
      }
    }
  } catch (const DescriptionValueError& error) {
    reportError(descriptionPath, document->positionOf(error.node()), error.what());
    return nullptr;
  } catch (const std::exception& error) {
    reportError(descriptionPath, document->positionOf(reading), error.what());
    return nullptr;
  } catch (const xercesc::DOMException& error) {
    reportError(descriptionPath, document->positionOf(reading), GetString(error.getMessage()));
    return nullptr;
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

std::vector<DescribedFamily> DeviceFactory::GetDescribedFamilies() {
  const boost::filesystem::path directory = util::io::GetSubDirectory("devices");
  OSRLAErrorHandler errorHandler;
  xmlinput::ParseOptions options;
  options.schemaPath = (directory / "device.xsd").string();
  options.errorHandler = &errorHandler;
  std::vector<DescribedFamily> families;
  try {
    const std::unique_ptr<xmlinput::Document> document =
        xmlinput::parseFile((directory / "device.xml").string(), options);
    for (xercesc::DOMElement* element = document->root()->getFirstElementChild(); element != nullptr;
         element = element->getNextElementSibling()) {
      if (GetString(element->getTagName()) == "definitions")
        continue;
      families.push_back({GetAttribute(element, "name"), GetSpeedGradeNames(element)});
    }
  } catch (const xmlinput::ParseError&) {
    return {};
  } catch (const std::exception&) {
    return {};
  } catch (const xercesc::DOMException&) {
    return {};
  }
  return families;
}

Device* DeviceFactory::GetDefaultDevice() {
  // A failed attempt stores null, so the next call tries again.
  if (m_private->m_defaultDevice == nullptr)
    m_private->m_defaultDevice = GetDevice("Helvane IV", "", "fast", "", false);
  return m_private->m_defaultDevice;
}

} // namespace device
