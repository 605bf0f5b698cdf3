#include "device/device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <boost/format.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "device/device_private.h"
#include "device/device_xml.h"
#include "simulation/amath.h"
#include "util/feature_map.h"
#include "util/message_interface.h"

// ---------------------------------------------------------------------------
// Restriction handling
// ---------------------------------------------------------------------------

namespace device {

namespace {

// Both are constant-initialised: the handler pointer is valid before any
// dynamic initialisation of the library runs.
constinit UnreachableHandler defaultUnreachableHandler;
constinit UnreachableHandler* unreachableHandler = &defaultUnreachableHandler;

} // namespace

void UnreachableHandler::operator()(const char* expression, const char* file, unsigned int line,
                                    const char* function, const char* message) {
  const std::string text =
      (boost::format("Device restriction: '%s'. %s in %s at %s:%u.") % (expression ? expression : "") %
       (message ? message : "") % function % file % line)
          .str();
  std::cerr << text << std::flush;
  std::exit(1);
}

void UnreachableHandler::setUnreachableHandler(UnreachableHandler* handler) {
  unreachableHandler = handler;
}

void raiseDeviceRestriction(const char* expression, const char* file, unsigned int line,
                            const char* function, const char* message) {
  (*unreachableHandler)(expression, file, line, function, message);
}

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------

namespace {

const char* const familyTexts[] = {
    "UNKNOWN FAMILY",
    "QUORVEL IV GX",
    "QUORVEL IV E",
    "QUORVEL V",
    "DORSA II GX",
    "DORSA II GZ",
    "DORSA V",
    "DORSA V GZ",
    "DORSA 10",
    "HELVANE 10 EARLY ACCESS",
    "HELVANE IV",
    "HELVANE V",
    "HELVANE 10",
    "TINDAL 10",
};
constexpr int familyCount = static_cast<int>(sizeof(familyTexts) / sizeof(familyTexts[0]));
static_assert(familyCount == 14, "one text per FAMILY value");

bool isTenthGenerationHelvane(FAMILY family) {
  return family == FAMILY_HELVANE_10_EARLY_ACCESS || family == FAMILY_HELVANE_10;
}

} // namespace

const char* getFamilyText(FAMILY family) {
  return familyTexts[family];
}

FAMILY familyFromText(const std::string& text) {
  for (int value = 0; value < familyCount; ++value) {
    if (util::caseInsensitiveEquals(text, familyTexts[value]))
      return static_cast<FAMILY>(value);
  }
  return FAMILY_UNKNOWN;
}

// ---------------------------------------------------------------------------
// Operand widths and signedness
// ---------------------------------------------------------------------------

bool WandS::fitsInto(const WandS& target) const {
  if (m_signed)
    return target.m_signed && target.m_width >= m_width;
  if (target.m_signed)
    return target.m_width > m_width;
  return target.m_width >= m_width;
}

bool operator==(const WandS& a, const WandS& b) {
  return a.width() == b.width() && a.isSigned() == b.isSigned();
}

bool operator!=(const WandS& a, const WandS& b) {
  return !(a == b);
}

WandS maxWandS(const WandS& a, const WandS& b) {
  const bool isSigned = a.isSigned() || b.isSigned();
  const int widthA = a.width() + (isSigned && !a.isSigned() ? 1 : 0);
  const int widthB = b.width() + (isSigned && !b.isSigned() ? 1 : 0);
  return WandS(std::max(widthA, widthB), isSigned);
}

WandS minWandS(const WandS& a, const WandS& b) {
  const bool isSigned = a.isSigned() && b.isSigned();
  const int widthA = a.width() - (!isSigned && a.isSigned() ? 1 : 0);
  const int widthB = b.width() - (!isSigned && b.isSigned() ? 1 : 0);
  return WandS(std::min(widthA, widthB), isSigned);
}

} // namespace device

// ---------------------------------------------------------------------------
// Precision modes
// ---------------------------------------------------------------------------

PrecisionMode::PrecisionMode(unsigned widthA, unsigned widthB, double hybridThreshold,
                             unsigned multAdd, unsigned multsPerBlock, unsigned multAddsPerBlock,
                             unsigned chainBlocksPerDSP, unsigned multsPerChainBlock)
    : m_widthA(widthA),
      m_widthB(widthB),
      m_multAdd(multAdd),
      m_multsPerBlock(multsPerBlock),
      m_multAddsPerBlock(multAddsPerBlock),
      m_chainBlocksPerDSP(chainBlocksPerDSP),
      m_multsPerChainBlock(multsPerChainBlock),
      m_flags(0),
      m_hybridWidthA(static_cast<unsigned>(widthA * hybridThreshold)),
      m_hybridWidthB(static_cast<unsigned>(widthB * hybridThreshold)) {
  // One bit per group of three positions; multiplying by 21 (binary 10101)
  // repeats it at +2 and +4, so every selected position holds code 1.
  unsigned f = 0;
  if (multAdd >= 2)
    f |= (1u << 6) | (1u << 12);
  if (multAdd >= 4)
    f |= 1u << 18;
  if (multsPerBlock != 0)
    f |= 1u;
  m_flags = f * 21u;
}

unsigned PrecisionMode::getModifier(int i, int j) const {
  const unsigned position = static_cast<unsigned>(i + j) % 32u;
  return (m_flags >> position) & 3u;
}

int PrecisionMode::hybridMultFit(int a, int b) const {
  const unsigned ua = static_cast<unsigned>(a);
  const unsigned ub = static_cast<unsigned>(b);
  if (m_widthA < ua && ua <= m_hybridWidthA && m_widthB < ub && ub <= m_hybridWidthB)
    return 1;
  if (m_widthA < ub && ub <= m_hybridWidthA && m_widthB < ua && ua <= m_hybridWidthB)
    return -1;
  return 0;
}

bool PrecisionMode::fitsInputWidths(int a, int b, unsigned i, unsigned j) const {
  const unsigned m = getModifier(static_cast<int>(i), static_cast<int>(j));
  if (m == 0)
    return false;
  const unsigned ua = static_cast<unsigned>(a);
  const unsigned ub = static_cast<unsigned>(b);
  const bool fits = (ua <= m_widthA && ub <= m_widthB) || (ua <= m_widthB && ub <= m_widthA);
  if (!fits)
    return false;
  const bool fillsExactly =
      (ua == m_widthA && ub == m_widthB) || (ua == m_widthB && ub == m_widthA);
  if (fillsExactly)
    return m == 1;
  return true;
}

bool PrecisionMode::fitsInputWidthSigned(int a, int b, bool aSigned, bool bSigned, unsigned i,
                                         unsigned j) const {
  if (fitsInputWidths(a, b, i, j))
    return true;
  if (j != 4)
    return false;
  if (getModifier(static_cast<int>(i), 4) != 0)
    return false;
  return fitsInputWidths(a + (aSigned ? 1 : 0), b + (bSigned ? 1 : 0), i, 0);
}

namespace device {

// ---------------------------------------------------------------------------
// Device: construction
// ---------------------------------------------------------------------------

Device::Device() : m_private(new DevicePrivate()) {}

Device::Device(const Device& other) : m_private(new DevicePrivate(*other.m_private)) {}

Device::~Device() {
  delete m_private;
}

// ---------------------------------------------------------------------------
// Identity and family
// ---------------------------------------------------------------------------

FAMILY Device::GetFamily() const {
  return m_private->m_family;
}

const std::string& Device::GetRawFamilyText() const {
  return m_private->m_rawFamilyText;
}

const std::string& Device::GetFamilyText() const {
  if (m_private->m_family == FAMILY_HELVANE_10_EARLY_ACCESS) {
    static const std::string earlyAccessText("Dorsa 10");
    return earlyAccessText;
  }
  return m_private->m_rawFamilyText;
}

const std::string& Device::GetSubFamilyText() const {
  return m_private->m_subFamilyText;
}

const std::string& Device::GetSpeedGrade() const {
  return m_private->m_speedGrade;
}

const std::string& Device::GetPartName() const {
  return m_private->m_partName;
}

// ---------------------------------------------------------------------------
// Logic fabric
// ---------------------------------------------------------------------------

bool Device::SupportsXLUT() const {
  return m_private->m_logicIsQLM;
}

bool Device::SupportsLE() const {
  return m_private->m_logicIsLE;
}

int Device::GetRegistersPerLUT4() const {
  return m_private->m_registersPerLUT4;
}

bool Device::SupportsHyperRegisters() const {
  return m_private->m_hasHyperRegisters;
}

bool Device::SupportsShareChain() const {
  return m_private->m_hasShareChain;
}

bool Device::RequiresSynchronousReset() const {
  return m_private->m_requiresSynchronousReset;
}

// ---------------------------------------------------------------------------
// Family- and feature-dependent answers
// ---------------------------------------------------------------------------

bool Device::SupportsTensegra() const {
  return isTenthGenerationHelvane(m_private->m_family);
}

bool Device::UseSLoadWithAdder() const {
  if (isTenthGenerationHelvane(m_private->m_family))
    return false;
  return util::GetFeatureBooleanWithDefault("UseSLoadWithAdder", true);
}

bool Device::RequiresWYSIWYGForAddWithLoad() const {
  // The feature setting is read first, whatever the device says.
  const bool wanted = util::GetFeatureBooleanWithDefault("UseWYSIWYGForAddWithLoad", false);
  return wanted && m_private->m_requiresWYSIWYGForAddWithLoad;
}

// ---------------------------------------------------------------------------
// System settings and copies with local overrides
// ---------------------------------------------------------------------------

void Device::SetSystemSettings(double clockFrequency, double clockMargin, int smallThreshold,
                               int mediumThreshold, int largeThreshold) {
  m_private->m_clockFrequency = clockFrequency;
  m_private->m_clockMargin = clockMargin;
  m_private->initializeThresholds(smallThreshold, mediumThreshold, largeThreshold);
}

void Device::setInitialiseMemories(bool initialise) {
  m_private->m_initialiseMemories = initialise;
}

bool Device::getInitialiseMemories() const {
  return m_private->m_initialiseMemories;
}

Device* Device::GetCopyWithLocalOverrides(double clockMargin, int smallThreshold,
                                          int mediumThreshold, int largeThreshold) {
  const DevicePrivate& data = *m_private;
  auto classMatches = [&data](int index, int threshold) {
    const MemoryType* type = data.GetMemoryTypeOfClass(index);
    return type == nullptr || type->threshold == threshold;
  };
  if (clockMargin == data.m_clockMargin && classMatches(data.m_smallMemory, smallThreshold) &&
      classMatches(data.m_mediumMemory, mediumThreshold) &&
      classMatches(data.m_largeMemory, largeThreshold))
    return this;

  Device* copy = deviceFactory.m_private->CopyDevice(*this);
  copy->m_private->m_clockMargin = clockMargin;
  copy->m_private->initializeThresholds(smallThreshold, mediumThreshold, largeThreshold);
  return copy;
}

// ---------------------------------------------------------------------------
// DSP block values
// ---------------------------------------------------------------------------

DSP_TYPE Device::GetDSPBlockType() const {
  return m_private->m_dspType;
}

int Device::GetDSPBlockAccumulators() const {
  return m_private->m_accumulators;
}

bool Device::SupportsMultAdd() const {
  return m_private->m_hasMultAdd;
}

bool Device::SupportsChainMultAdd() const {
  if (m_private->m_dspType == DSP_Forkel)
    return false;
  return m_private->m_hasChainMultAdd;
}

bool Device::SupportsMultAddRound() const {
  return m_private->m_hasMultAddRound;
}

bool Device::SupportsBiasedMultRound() const {
  return m_private->m_hasBiasedMultRound;
}

bool Device::DoesDSPHaveDirectionPort() const {
  return m_private->m_hasDirectionPort;
}

bool Device::ShouldWriteLPMForMult() const {
  return m_private->m_writeLPMForMult;
}

bool Device::SupportsVariablePrecisionDSPBlock() const {
  const DSP_TYPE type = m_private->m_dspType;
  return type == DSP_VP1 || type == DSP_VP2 || type == DSP_VP3 || type == DSP_VP4;
}

bool Device::SupportsHelvaneIIIDSPBlock() const {
  return m_private->m_dspType == DSP_Forkel;
}

int Device::getMultiplierCostPerBlock() const {
  return static_cast<int>(m_private->m_multiplierCostPerDSPBlock * m_private->m_dspBlocksPerBlock);
}

int Device::getBasicDelayForMult() const {
  return static_cast<int>(m_private->m_requiredDelay);
}

bool Device::useDSPRoutingRegister() const {
  const double threshold = util::GetFeatureDoubleWithDefault("multOutputRegisterThreshold",
                                                             m_private->m_outputRegisterThreshold);
  return m_private->m_clockFrequency + m_private->m_clockMargin >= threshold;
}

int Device::getRequiredDelayForMult(bool withRoutingRegister) const {
  const int delay = static_cast<int>(m_private->m_requiredDelay);
  if (withRoutingRegister && useDSPRoutingRegister())
    return delay + 1;
  return delay;
}

int Device::GetPrecisionModeCount() const {
  return static_cast<int>(m_private->m_precisionModes.size());
}

const PrecisionMode* Device::GetPrecisionMode(int index) const {
  return &m_private->m_precisionModes[static_cast<std::size_t>(index)];
}

std::string Device::getMultSplitterTilingStrategy() const {
  return m_private->m_multSplitterInfo.tilingStrategy;
}

std::map<std::string, std::string> Device::getMultSplitterTilingParams() const {
  return m_private->m_multSplitterInfo.tilingParameters;
}

// ---------------------------------------------------------------------------
// Single-precision floating-point DSP blocks
// ---------------------------------------------------------------------------

bool Device::SupportsSPMultAdd() const {
  if (!m_private->m_hasSPMultAdd)
    return false;
  return util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
}

int Device::GetSPAddLatency() const {
  switch (m_private->m_dspType) {
  case DSP_VP3:
  case DSP_VP4:
    return 3;
  default:
    return -1;
  }
}

int Device::GetSPMultLatency() const {
  switch (m_private->m_dspType) {
  case DSP_VP3:
    return 3;
  case DSP_VP4:
    return 4;
  default:
    return -1;
  }
}

int Device::GetSPMultAddLatency() const {
  switch (m_private->m_dspType) {
  case DSP_VP3:
    return 4;
  case DSP_VP4:
    return 5;
  default:
    return -1;
  }
}

int Device::GetSPMultAddMaxLength() const {
  if (!SupportsSPMultAdd())
    return 0;
  const int chainLength = util::GetFeatureIntegerWithDefault(
      "maxDSPBlockChainLength", static_cast<int>(m_private->m_maxChainLength));
  return util::GetFeatureIntegerWithDefault("maxFPDSPBlockChainLength", chainLength);
}

// ---------------------------------------------------------------------------
// Multipliers and precision modes
// ---------------------------------------------------------------------------

namespace {

// Whether operands of widths a and b fit the mode in either orientation.
bool widthsFit(const PrecisionMode& mode, int a, int b) {
  const unsigned ua = static_cast<unsigned>(a);
  const unsigned ub = static_cast<unsigned>(b);
  return (ua <= mode.getWidthA() && ub <= mode.getWidthB()) ||
         (ua <= mode.getWidthB() && ub <= mode.getWidthA());
}

unsigned ceilDiv(unsigned a, unsigned b) {
  return a / b + (a % b != 0 ? 1u : 0u);
}

} // namespace

int Device::GetMultiplierQuantum(WandS a, WandS b) const {
  const int wa = a.width();
  const int wb = b.width();
  switch (m_private->m_dspType) {
  case DSP_Forkel:
    return wa <= 18 && wb <= 18 ? 2 : 1;
  case DSP_VP1:
    return wa <= 18 && wb <= 18 && wa + wb > 32 ? 2 : 1;
  default:
    return 1;
  }
}

unsigned Device::MultAddSize(WandS a, WandS b) const {
  const DevicePrivate& data = *m_private;
  const bool fast =
      data.m_dspMultiBlockFMax >= data.m_clockFrequency + data.m_clockMargin;
  // A description with 0 DSP blocks per block would divide by zero; such a
  // block counts as one.
  const unsigned blocksPerBlock = data.m_dspBlocksPerBlock == 0 ? 1u : data.m_dspBlocksPerBlock;
  const unsigned ua = static_cast<unsigned>(a.width());
  const unsigned ub = static_cast<unsigned>(b.width());

  unsigned best = 0;
  unsigned result = 0;
  for (const PrecisionMode& mode : data.m_precisionModes) {
    const PrecisionMode* pm = &mode;
    if (ua > pm->getWidthA() || ub > pm->getWidthB())
      continue;
    unsigned r = pm->getMultsPerBlock();
    if (!fast)
      r /= blocksPerBlock;
    if (r > best) {
      best = r;
      result = 1;
    }
    unsigned n = pm->getMultAdd();
    if (n == 0)
      continue;
    DEVICE_RESTRICTION(0 < pm->getMultAddsPerBlock());
    if (pm->getMultAddsPerBlock() == 0)
      continue; // reported above; the mode offers no multiply-add
    unsigned products = pm->getMultAddsPerBlock() * n;
    if (!fast) {
      products /= blocksPerBlock;
      n /= ceilDiv(blocksPerBlock, pm->getMultAddsPerBlock());
    }
    if (products >= best) {
      best = products;
      result = n;
    }
  }
  return result;
}

unsigned Device::GetPrecisionModifier(WandS a, WandS b, int i, int j) const {
  const int wa = a.width();
  const int wb = b.width();
  const unsigned ua = static_cast<unsigned>(wa);
  const unsigned ub = static_cast<unsigned>(wb);
  bool haveBest = false;
  long long bestSlack = 0;
  unsigned result = 0;
  for (const PrecisionMode& mode : m_private->m_precisionModes) {
    const unsigned m = mode.getModifier(i, j);
    if (m == 0 || !widthsFit(mode, wa, wb))
      continue;
    const bool fillsExactly = (ua == mode.getWidthA() && ub == mode.getWidthB()) ||
                              (ua == mode.getWidthB() && ub == mode.getWidthA());
    if (fillsExactly && m != 1)
      continue;
    const long long slack = (static_cast<long long>(mode.getWidthA()) - wa) +
                            (static_cast<long long>(mode.getWidthB()) - wb);
    if (!haveBest || slack <= bestSlack) {
      haveBest = true;
      bestSlack = slack;
      result = m;
    }
  }
  return result;
}

unsigned Device::GetChainMultAddQuantum(WandS a, WandS b) const {
  unsigned best = 0;
  for (const PrecisionMode& mode : m_private->m_precisionModes) {
    if (!widthsFit(mode, a.width(), b.width()))
      continue;
    best = std::max(best, mode.getChainBlocksPerDSP() * mode.getMultsPerChainBlock());
  }
  return best;
}

unsigned Device::GetChainMultAddBlockSize(WandS a, WandS b) const {
  bool found = false;
  unsigned best = 0;
  unsigned result = 0;
  for (const PrecisionMode& mode : m_private->m_precisionModes) {
    if (!widthsFit(mode, a.width(), b.width()))
      continue;
    const unsigned quantum = mode.getChainBlocksPerDSP() * mode.getMultsPerChainBlock();
    if (!found || quantum > best) {
      found = true;
      best = quantum;
      result = mode.getMultsPerChainBlock();
    }
  }
  return result;
}

int Device::GetChainMultAddMaxLength(WandS a, WandS b) const {
  if (!SupportsVariablePrecisionDSPBlock() || GetChainMultAddQuantum(a, b) == 0)
    return 0;
  const int maxChain = util::GetFeatureIntegerWithDefault(
      "maxDSPBlockChainLength", static_cast<int>(m_private->m_maxChainLength));
  const unsigned q = GetChainMultAddQuantum(a, b);
  const long long length = static_cast<long long>(q) * maxChain;
  const int spareBits = (q > 1 ? 44 : 64) - b.width() - a.width();
  DEVICE_RESTRICTION(7 <= spareBits && spareBits < 64);
  if (spareBits < 0)
    return 0; // reported above; no chain is short enough
  if (spareBits >= 63)
    return static_cast<int>(length); // 2^63 and above exceed any length
  const std::int64_t limit = simulation::pow2(static_cast<unsigned>(spareBits));
  return static_cast<int>(std::min<long long>(limit, length));
}

void Device::InitializeMultSplitter(MultQORFunc& f) const {
  m_private->InitializeMultSplitter(f);
}

// ---------------------------------------------------------------------------
// Parse errors of the device description
// ---------------------------------------------------------------------------

void OSRLAErrorHandler::warning(const xercesc::SAXParseException&) {}

void OSRLAErrorHandler::error(const xercesc::SAXParseException& exception) {
  throw xercesc::SAXParseException(exception);
}

void OSRLAErrorHandler::fatalError(const xercesc::SAXParseException& exception) {
  throw xercesc::SAXParseException(exception);
}

// ---------------------------------------------------------------------------
// Device factory
// ---------------------------------------------------------------------------

DeviceFactory deviceFactory;

DeviceFactory::DeviceFactory() : m_private(new DeviceFactoryPrivate()) {}

DeviceFactory::~DeviceFactory() {
  delete m_private;
}

Device* DeviceFactory::GetUnknownDevice() {
  return m_private->m_unknownDevice;
}

void DeviceFactory::ClearDevices() {
  m_private->ClearDevices();
}

void DeviceFactory::showInfoMessage(const std::string& id,
                                    const std::map<std::string, std::string>& parameters) {
  m_private->m_messageInterface->info(id, parameters);
}

void DeviceFactory::setMessageInterface(util::MessageInterface* messageInterface) {
  m_private->m_messageInterface = messageInterface;
}

void setMessageInterface(util::MessageInterface* messageInterface) {
  deviceFactory.setMessageInterface(messageInterface);
}

} // namespace device
