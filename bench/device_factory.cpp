// A device request for the default family from the shipped description, next
// to its two halves: parsing and validating the file with the parser set up
// as the factory sets it up, and the reader's own work on a parsed document.
//   ./build/bin/device_factory

#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem/path.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_xml.h"
#include "util/file_util.h"

namespace {

std::string DescriptionPath(const char* file) {
  return (util::io::GetSubDirectory("devices") / file).string();
}

// The whole request: parse, validate, read, complete the identity.
void BM_GetDeviceDefaultFamily(benchmark::State& state) {
  for (auto _ : state) {
    device::Device* d = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
    benchmark::DoNotOptimize(d);
    device::deviceFactory.ClearDevices();
  }
}
BENCHMARK(BM_GetDeviceDefaultFamily)->Unit(benchmark::kMicrosecond);

// Parsing and validating alone.
void BM_ParseAndValidateDescription(benchmark::State& state) {
  xercesc::XMLPlatformUtils::Initialize();
  const std::string schema = DescriptionPath("device.xsd");
  const std::string description = DescriptionPath("device.xml");
  for (auto _ : state) {
    xercesc::XercesDOMParser parser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser.setDoSchema(true);
    parser.setDoNamespaces(true);
    device::OSRLAErrorHandler handler;
    parser.setErrorHandler(&handler);
    parser.setExternalNoNamespaceSchemaLocation(schema.c_str());
    parser.parse(description.c_str());
    benchmark::DoNotOptimize(parser.getDocument());
  }
}
BENCHMARK(BM_ParseAndValidateDescription)->Unit(benchmark::kMicrosecond);

// The reader's work after parsing: the definitions and the family element.
void BM_ReadDefaultFamilyFromParsedDocument(benchmark::State& state) {
  xercesc::XMLPlatformUtils::Initialize();
  xercesc::XercesDOMParser parser;
  parser.setDoNamespaces(true);
  parser.parse(DescriptionPath("device.xml").c_str());
  xercesc::DOMElement* root = parser.getDocument()->getDocumentElement();
  device::DeviceFactoryPrivate factory;
  for (auto _ : state) {
    device::Device* d = nullptr;
    for (xercesc::DOMElement* e = root->getFirstElementChild(); e != nullptr;
         e = e->getNextElementSibling()) {
      if (device::GetString(e->getTagName()) == "definitions") {
        factory.ReadDefinitionsFromXML(e);
      } else if (device::GetAttribute(e, "name") == "Helvane IV") {
        d = factory.GetDeviceFromXML(e, "", "fast", true);
        break;
      }
    }
    benchmark::DoNotOptimize(d);
    factory.ClearDevices();
  }
}
BENCHMARK(BM_ReadDefaultFamilyFromParsedDocument)->Unit(benchmark::kMicrosecond);

} // namespace
