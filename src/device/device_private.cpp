#include "device/device_private.h"

#include <cstdint>
#include <limits>
#include <typeinfo>

#include <boost/lexical_cast.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "device/device_restriction.h"
#include "device/device_xml.h"
#include "util/feature_map.h"
#include "util/message_interface.h"
#include "xmlinput/xml_input.h"

namespace device {

// ---------------------------------------------------------------------------
// Device data
// ---------------------------------------------------------------------------

DevicePrivate::DevicePrivate() : m_sharedSettings(std::make_shared<SharedDeviceSettings>()) {}

MemoryType* DevicePrivate::GetMemoryTypeOfClass(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_memoryTypes.size())
    return nullptr;
  return &m_memoryTypes[static_cast<std::size_t>(index)];
}

const MemoryType* DevicePrivate::GetMemoryTypeOfClass(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_memoryTypes.size())
    return nullptr;
  return &m_memoryTypes[static_cast<std::size_t>(index)];
}

void DevicePrivate::initializeThresholds(int smallThreshold, int mediumThreshold,
                                         int largeThreshold) {
  const int classes[3] = {m_smallMemory, m_mediumMemory, m_largeMemory};
  const int thresholds[3] = {smallThreshold, mediumThreshold, largeThreshold};
  for (int c = 0; c < 3; ++c) {
    MemoryType* type = GetMemoryTypeOfClass(classes[c]);
    if (type != nullptr && thresholds[c] >= 0)
      type->threshold = thresholds[c];
  }
}

void DevicePrivate::InitializeMultSplitter(MultQORFunc& f) const {
  for (const auto& [key, qor] : m_multSplitterInfo.qorTable) {
    // Split the key at every comma; a key without commas, the empty one
    // included, is a single name.
    std::vector<std::string> names;
    std::string::size_type start = 0;
    for (;;) {
      const std::string::size_type comma = key.find(',', start);
      if (comma == std::string::npos) {
        names.push_back(key.substr(start));
        break;
      }
      names.push_back(key.substr(start, comma - start));
      start = comma + 1;
    }

    for (const std::string& name : names) {
      const PrecisionDefinition* precision = nullptr;
      if (m_definitions != nullptr) {
        const auto found = m_definitions->precisions.find(name);
        if (found != m_definitions->precisions.end())
          precision = &found->second;
      }
      if (precision == nullptr) {
        DEVICE_UNREACHABLE("Code should be unreachable");
        continue;
      }
      f(static_cast<int>(precision->aWidth), static_cast<int>(precision->bWidth),
        static_cast<int>(precision->products), static_cast<int>(precision->signBits), qor);
    }
  }
}

// ---------------------------------------------------------------------------
// Factory data
// ---------------------------------------------------------------------------

DeviceFactoryPrivate::DeviceFactoryPrivate()
    : m_unknownDevice(CreateUnknownDevice()), m_messageInterface(&util::nullMessageInterface) {}

DeviceFactoryPrivate::~DeviceFactoryPrivate() {
  delete m_defaultDevice;
  delete m_unknownDevice;
  ClearDevices();
}

Device* DeviceFactoryPrivate::CreateUnknownDevice() {
  Device* device = new Device();
  DevicePrivate& data = *device->m_private;
  data.m_rawFamilyText = "Unknown";
  MemoryType fake("FAKE_MEMORY", 1073741824u);
  fake.AddNewMixGroup();
  fake.AddDimensions(1048576u, 1024u);
  data.m_memoryTypes.push_back(fake);
  return device;
}

Device* DeviceFactoryPrivate::CreateDevice() {
  Device* device = new Device();
  m_devices.push_back(device);
  return device;
}

Device* DeviceFactoryPrivate::CopyDevice(const Device& device) {
  Device* copy = new Device(device);
  m_devices.push_back(copy);
  return copy;
}

void DeviceFactoryPrivate::ClearDevices() {
  for (Device* device : m_devices)
    delete device;
  m_devices.clear();
}

// ---------------------------------------------------------------------------
// Text conversions
// ---------------------------------------------------------------------------

unsigned GetMemorySize(const std::string& input) {
  DEVICE_RESTRICTION(!input.empty());
  if (input.empty())
    return 0; // reported above; there is no size to read

  std::string numericPart = input;
  std::uint64_t multiplier = 1;
  const char last = input.back();
  // Letters by the C classification, whatever the global locale says.
  const bool isLetter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
  if (isLetter) {
    numericPart = input.substr(0, input.size() - 1);
    if (last == 'k' || last == 'K')
      multiplier = 1024;
    else if (last == 'm' || last == 'M')
      multiplier = 1048576;
    else
      DEVICE_UNREACHABLE("Illegal suffix to memory size");
  }
  DEVICE_RESTRICTION(!numericPart.empty());

  const std::uint64_t size = static_cast<std::uint64_t>(TextToUnsigned(numericPart)) * multiplier;
  // A size beyond 32 bits is refused rather than wrapped to a small one.
  DEVICE_RESTRICTION_MSG(size <= std::numeric_limits<unsigned>::max(),
                         "Memory size does not fit in 32 bits");
  if (size > std::numeric_limits<unsigned>::max())
    return std::numeric_limits<unsigned>::max();
  return static_cast<unsigned>(size);
}

DSP_TYPE GetDSPTypeFromKeyword(const std::string& keyword) {
  static const struct {
    const char* keyword;
    DSP_TYPE type;
  } keywords[] = {
      {"quorvel", DSP_Quorvel}, {"forkel", DSP_Forkel}, {"vp1", DSP_VP1},
      {"vp2", DSP_VP2},         {"vp3", DSP_VP3},       {"vp4", DSP_VP4},
  };
  for (const auto& entry : keywords) {
    if (keyword == entry.keyword)
      return entry.type;
  }
  return DSP_Unknown;
}

int TextToInt(const std::string& text) {
  return boost::lexical_cast<int>(text);
}

unsigned TextToUnsigned(const std::string& text) {
  // The stream conversion would read "-1" as 4294967295; a negative text is
  // never a valid unsigned value.
  if (!text.empty() && text.front() == '-')
    throw boost::bad_lexical_cast(typeid(std::string), typeid(unsigned));
  return boost::lexical_cast<unsigned>(text);
}

double TextToDouble(const std::string& text) {
  return boost::lexical_cast<double>(text);
}

bool TextToBool(const std::string& text) {
  return util::caseInsensitiveEquals(text, "true");
}

bool TextToBoolWithDefault(const std::string& text, bool defaultValue) {
  if (text.empty())
    return defaultValue;
  return TextToBool(text);
}

} // namespace device

// ---------------------------------------------------------------------------
// Readers of XML values
// ---------------------------------------------------------------------------

namespace device {

std::string GetString(const XMLCh* text) {
  return xmlinput::localText(text);
}

std::string GetAttribute(xercesc::DOMElement* element, const char* name) {
  XMLCh* wideName = xercesc::XMLString::transcode(name);
  const std::string result = GetString(element->getAttribute(wideName));
  xercesc::XMLString::release(&wideName);
  return result;
}

bool GetBoolAttribute(xercesc::DOMElement* element, const char* name, bool defaultValue) {
  return TextToBoolWithDefault(GetAttribute(element, name), defaultValue);
}

bool GetBoolValue(xercesc::DOMNode* node) {
  return TextToBool(GetString(node->getTextContent()));
}

double GetDoubleValue(xercesc::DOMNode* node) {
  const std::string text = GetString(node->getTextContent());
  return ConvertValueOf(node, nullptr, text, "real", [&] { return TextToDouble(text); });
}

int GetIntValue(xercesc::DOMNode* node) {
  const std::string text = GetString(node->getTextContent());
  return ConvertValueOf(node, nullptr, text, "integer", [&] { return TextToInt(text); });
}

DescriptionValueError::DescriptionValueError(const xercesc::DOMNode* node, std::string message)
    : m_node(node), m_message(std::move(message)) {}

void ThrowValueError(const xercesc::DOMNode* element, const char* attribute, const std::string& text,
                     const char* kind) {
  std::string message = attribute != nullptr ? "attribute \"" + std::string(attribute) + "\" of " : "";
  message += "element \"" + GetString(element->getNodeName()) + "\": \"" + text + "\" is not ";
  message += (kind[0] == 'a' || kind[0] == 'i' || kind[0] == 'u') ? "an " : "a ";
  message += kind;
  throw DescriptionValueError(element, message);
}

} // namespace device
