// A device request for the default family from the shipped description, next
// to its two halves: parsing and validating the file with the parser set up
// as the factory sets it up, and the reader's own work on a parsed document.
//   ./build/bin/device_factory

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/filesystem/path.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "device/device.h"
#include "device/device_private.h"
#include "device/device_xml.h"
#include "util/file_util.h"
#include "xmlinput/xml_input.h"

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

// Parsing and validating alone, with the shared set-up the factory uses.
void BM_ParseAndValidateDescription(benchmark::State& state) {
  xmlinput::ParseOptions options;
  options.schemaPath = DescriptionPath("device.xsd");
  device::OSRLAErrorHandler handler;
  options.errorHandler = &handler;
  const std::string description = DescriptionPath("device.xml");
  for (auto _ : state) {
    std::unique_ptr<xmlinput::Document> document = xmlinput::parseFile(description, options);
    benchmark::DoNotOptimize(document->root());
  }
}
BENCHMARK(BM_ParseAndValidateDescription)->Unit(benchmark::kMicrosecond);

// The reader's work after parsing: the definitions and the family element.
void BM_ReadDefaultFamilyFromParsedDocument(benchmark::State& state) {
  const std::unique_ptr<xmlinput::Document> document = xmlinput::parseFile(DescriptionPath("device.xml"));
  xercesc::DOMElement* root = document->root();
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
