#pragma once
// Everything that one device knows, the settings a device shares with its
// copies, the DSP block definitions of the device description, the factory's
// private data, and the small text conversions of the description reader.
// Internal to the device library (and its tests).

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/device.h"
#include "device/memory_type.h"

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace util {
class MessageInterface;
}

namespace device {

// Settings that a device shares with its copies: the routing coefficient and
// whether it was fixed.
struct SharedDeviceSettings {
  double routingCoefficient = 1.0;
  bool fixed = false;
};

// The multiplier splitter's information: tiling strategy, tiling parameters
// and the QOR table by named precision.
struct MultSplitterInfo {
  std::string tilingStrategy;
  std::map<std::string, std::string> tilingParameters;
  std::unordered_map<std::string, MultQOR> qorTable;
};

// A named precision of the description's definitions: operand widths as
// written, number of products, and sign bits (1 unsigned first operand, 2
// signed first operand, 4 and 8 the same for the second).
struct PrecisionDefinition {
  unsigned aWidth = 0;
  unsigned bWidth = 0;
  unsigned products = 0;
  unsigned signBits = 0;
};

// A DSP block described once, either under a name in the definitions or as a
// family's own block.
struct DSPBlockDefinition {
  DSP_TYPE m_dspType = DSP_Unknown;
  int accumulators = 0;
  bool hasMultAdd = false;
  bool hasChainMultAdd = false;
  bool hasMultAddRound = false;
  bool hasBiasedMultRound = false;
  bool hasDirectionPort = false;
  bool hasSPMultAdd = false;
  bool writeLPMForMult = false;
  double hybridThreshold = 1.28;
  int dspBlocksPerBlock = 1;
  int multiplierCostPerDSPBlock = 1;
  int maxChainLength = 0;
  double outputRegisterThreshold = 2000.0; // MHz
  int requiredDelay = 1;
  std::vector<PrecisionMode> precisionModes;
  MultSplitterInfo multSplitterInfo;

  // Applies the content of a "dsp-block" or "define-dsp-block" element.
  void initializeFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
};

// The named precisions and named DSP block definitions of the description,
// kept by the device factory for as long as it lives.
struct DSPBlockDefinitionStore {
  std::unordered_map<std::string, PrecisionDefinition> precisions;
  std::unordered_map<std::string, DSPBlockDefinition> dspBlocks;

  // Stores a definition read from a "define-dsp-block" element: 0 added, -1
  // empty name, -2 name already present (the first definition stays).
  int AddDSPBlockDefinition(const std::string& name, XERCES_CPP_NAMESPACE::DOMElement* element);
};

class DevicePrivate {
public:
  DevicePrivate(const DevicePrivate& other) = default;
  DevicePrivate& operator=(const DevicePrivate& other) = default;
  ~DevicePrivate() = default;

  // Identity.
  FAMILY m_family = FAMILY_UNKNOWN;
  std::string m_rawFamilyText;
  std::string m_speedGrade;
  std::string m_subFamilyText;
  std::string m_partName;

  // System settings (MHz).
  double m_clockFrequency = -1.0;
  double m_clockMargin = 0.0;

  // Logic fabric.
  bool m_logicIsQLM = false;
  bool m_logicIsLE = false;
  int m_registersPerLUT4 = 1;
  int m_lutInputs = -1;
  double m_lutDelay = 0.0;

  // Routing hops.
  int m_dspInHops = 0;
  int m_dspOutHops = 0;
  int m_memInHops = 0;
  int m_memOutHops = 0;
  int m_logramHops = 0;

  // DSP block.
  DSP_TYPE m_dspType = DSP_Unknown;
  int m_accumulators = 0;
  bool m_hasMultAdd = false;
  bool m_hasChainMultAdd = false;
  bool m_hasMultAddRound = false;
  bool m_hasBiasedMultRound = false;
  bool m_hasDirectionPort = false;
  bool m_hasSPMultAdd = false;
  double m_hybridThreshold = 1.28;
  unsigned m_dspBlocksPerBlock = 1;
  unsigned m_multiplierCostPerDSPBlock = 1;
  unsigned m_maxChainLength = 0;
  double m_dspOutputRegisterThreshold = 2000.0; // MHz
  unsigned m_requiredDelay = 1;
  std::vector<PrecisionMode> m_precisionModes;
  std::map<int, double> m_routingCoefficientsByWidth;
  MultSplitterInfo m_multSplitterInfo;

  // More logic values.
  bool m_hasHyperRegisters = false;
  bool m_hasShareChain = false;
  bool m_requiresWYSIWYGForAddWithLoad = false;
  bool m_requiresSynchronousReset = false;
  bool m_writeLPMForMult = false;

  // Adder and routing timing (ns unless noted).
  double m_sourceCellOutDelay = 0.0;
  double m_routingDelay = 0.0;
  double m_chainStartDelay = 0.0;
  double m_chainEndDelay = 0.0;
  double m_perCellDelay = 0.0;
  double m_interLABDelay = 0.0;
  double m_midLABDelay = 0.0;
  int m_labLength = 0; // cells
  double m_ternaryChainStart = 1.0;
  double m_ternaryHalfLABSkip = 1.0;
  bool m_supportsTernaryAdder = false;
  double m_rippleGradient = -1.0;
  double m_rippleOffset = -1.0;
  double m_carryChainGradient = -1.0;
  double m_carryChainOffset = -1.0;
  int m_rippleCarryChainBoundary = -1; // width
  double m_dspMultiBlockFMax = 1000.0;  // MHz
  double m_unregisterMemoryFMax = 0.0;  // MHz
  double m_outputRegisterThreshold = -1.0; // MHz, device level
  double m_highSpeedAdderThreshold = -1.0;
  bool m_useSyncram = false;

  // Memories.
  std::vector<MemoryType> m_memoryTypes;
  std::map<std::string, double> m_simpleDualPortFMaxByName;
  std::map<std::string, double> m_trueDualPortFMaxByName;
  int m_smallMemory = -1;  // index into m_memoryTypes, -1 for none
  int m_mediumMemory = -1;
  int m_largeMemory = -1;
  bool m_initialiseMemories = true;

  // The factory's definitions store; not owned.
  const DSPBlockDefinitionStore* m_definitions = nullptr;
  // Shared with every copy of the device.
  std::shared_ptr<SharedDeviceSettings> m_sharedSettings;

  // The memory type of a class (its index field), or null without one.
  MemoryType* GetMemoryTypeOfClass(int index);
  const MemoryType* GetMemoryTypeOfClass(int index) const;

  // Calls f for every named precision of the QOR table.
  void InitializeMultSplitter(MultQORFunc& f) const;

  // Readers of the parts of a family element of the device description.
  void InitalizeTimingsFromXML(XERCES_CPP_NAMESPACE::DOMElement* speedGrade);
  void InitializeRoutingCoefficientFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void GetMemorySpeedsFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void SetMemorySpeedsOnMemories();
  void InitializeMemoriesFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void InitializeMemoryFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void InitializeLogicFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void InitializeDSPFromXML(XERCES_CPP_NAMESPACE::DOMElement* element);
  void CopyDSPFrom(const DSPBlockDefinition* definition);
  static void MultSplitterInfoFromXML(XERCES_CPP_NAMESPACE::DOMElement* element,
                                      MultSplitterInfo* info);

private:
  friend class Device;
  friend class DeviceFactoryPrivate;
  friend struct DeviceTestAccess;

  DevicePrivate();

  // For each class (small, medium, large) that the device has, a threshold of
  // 0 or more becomes that memory type's minimum fill.
  void initializeThresholds(int smallThreshold, int mediumThreshold, int largeThreshold);

  // One memory per fitting memory type, in memory-type order.
  std::vector<Memory> FindMemoriesThatFit(bool trueDualPort, unsigned widthA, unsigned widthB,
                                          unsigned depth, unsigned depthLimit,
                                          bool ignoreTiming) const;
  // One delay memory per fitting memory type, in memory-type order.
  std::vector<Memory> FindDelayMemoriesThatFit(unsigned width, unsigned depth,
                                               bool ignoreTiming) const;
};

// The factory's private data.
class DeviceFactoryPrivate {
public:
  DeviceFactoryPrivate();
  ~DeviceFactoryPrivate();
  DeviceFactoryPrivate(const DeviceFactoryPrivate&) = delete;
  DeviceFactoryPrivate& operator=(const DeviceFactoryPrivate&) = delete;

  // A device with default data, kept in the device cache.
  Device* CreateDevice();
  // A copy of the device (shared settings shared), kept in the device cache.
  Device* CopyDevice(const Device& device);
  // Frees every device of the device cache and empties it.
  void ClearDevices();

  // Parses and validates the description against the schema and builds the
  // device of the first family element that matches; see DeviceFactory.
  Device* GetDeviceFromFile(const std::string& schemaPath, const std::string& descriptionPath,
                            const std::string& family, const std::string& subFamily,
                            const std::string& speedGrade, const std::string& part, bool cache);
  // Builds a device from a family element with the requested speed grade;
  // kept in the device cache when cache is true.
  Device* GetDeviceFromXML(XERCES_CPP_NAMESPACE::DOMElement* familyElement,
                           const std::string& subFamily, const std::string& speedGrade, bool cache);
  // Adds the named precisions and DSP block definitions of a "definitions"
  // element to the definitions store.
  void ReadDefinitionsFromXML(XERCES_CPP_NAMESPACE::DOMElement* definitions);

  std::vector<Device*> m_devices;
  DSPBlockDefinitionStore m_definitions;
  Device* m_defaultDevice = nullptr;
  Device* m_unknownDevice = nullptr;
  util::MessageInterface* m_messageInterface;

private:
  static Device* CreateUnknownDevice();
};

// The family value whose text equals the given one without regard to case;
// the first match of 0 to 13 wins, no match gives 0.
FAMILY familyFromText(const std::string& text);

// The memory-size notation: decimal digits with an optional last letter "k"
// or "K" (times 1024) or "m" or "M" (times 1048576). An empty text, an empty
// number, another letter and a size that does not fit in 32 bits are
// restrictions; a malformed number throws boost::bad_lexical_cast.
unsigned GetMemorySize(const std::string& input);

// The DSP block type of a description keyword (exact, case-sensitive);
// DSP_Unknown for any other text.
DSP_TYPE GetDSPTypeFromKeyword(const std::string& keyword);

// Strict whole-text conversions of the description's value forms. Leading or
// trailing white space, or any other left-over character, throws
// boost::bad_lexical_cast; so does a negative text for an unsigned value.
int TextToInt(const std::string& text);
unsigned TextToUnsigned(const std::string& text);
double TextToDouble(const std::string& text);
// True exactly when the text is "true" without regard to letter case.
bool TextToBool(const std::string& text);
// The default for the empty text, else TextToBool.
bool TextToBoolWithDefault(const std::string& text, bool defaultValue);

} // namespace device
