#pragma once
// The read-only description of one FPGA device (family, sub-family, part and
// speed grade) that generators ask about logic, DSP blocks, memories and
// timing. Devices are created, kept, copied and destroyed only by the
// process-wide device factory; callers receive pointers and never own them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/device_restriction.h"
#include "device/memory.h"
#include "device/memory_type.h"

namespace util {
class MessageInterface;
}

// The device family. The text of each value is given by device::getFamilyText.
enum FAMILY {
  FAMILY_UNKNOWN = 0,
  FAMILY_QUORVEL_IV_GX = 1,
  FAMILY_QUORVEL_IV_E = 2,
  FAMILY_QUORVEL_V = 3,
  FAMILY_DORSA_II_GX = 4,
  FAMILY_DORSA_II_GZ = 5,
  FAMILY_DORSA_V = 6,
  FAMILY_DORSA_V_GZ = 7,
  FAMILY_DORSA_10 = 8,
  FAMILY_HELVANE_10_EARLY_ACCESS = 9,
  FAMILY_HELVANE_IV = 10,
  FAMILY_HELVANE_V = 11,
  FAMILY_HELVANE_10 = 12,
  FAMILY_TINDAL_10 = 13,
};

// One operating mode of a DSP block.
class PrecisionMode {
public:
  PrecisionMode(unsigned widthA, unsigned widthB, double hybridThreshold, unsigned multAdd,
                unsigned multsPerBlock, unsigned multAddsPerBlock, unsigned chainBlocksPerDSP,
                unsigned multsPerChainBlock);

  unsigned getWidthA() const { return m_widthA; }
  unsigned getWidthB() const { return m_widthB; }
  unsigned getMultAdd() const { return m_multAdd; }
  unsigned getMultsPerBlock() const { return m_multsPerBlock; }
  unsigned getMultAddsPerBlock() const { return m_multAddsPerBlock; }
  unsigned getChainBlocksPerDSP() const { return m_chainBlocksPerDSP; }
  unsigned getMultsPerChainBlock() const { return m_multsPerChainBlock; }
  unsigned getHybridWidthA() const { return m_hybridWidthA; }
  unsigned getHybridWidthB() const { return m_hybridWidthB; }
  unsigned getFlags() const { return m_flags; }

  // Replaces the modifier word.
  void setFlags(int flags) { m_flags = static_cast<unsigned>(flags); }
  // The 2-bit modifier code at bit position i + j: 0 not available, 1
  // available at the full widths of the mode, 2 or 3 available only when the
  // operands do not fill the mode exactly.
  unsigned getModifier(int i, int j) const;

  // 1 when (a, b) lies above the mode's widths and within its hybrid widths,
  // -1 when (b, a) does, else 0.
  int hybridMultFit(int a, int b) const;
  // Whether operands of widths a and b fit the mode for the operation at
  // position i + j.
  bool fitsInputWidths(int a, int b, unsigned i, unsigned j) const;
  // As fitsInputWidths; at j = 4 without a code of its own, signed operands
  // may also use the position i + 0 with one more bit each.
  bool fitsInputWidthSigned(int a, int b, bool aSigned, bool bSigned, unsigned i,
                            unsigned j) const;

private:
  unsigned m_widthA;
  unsigned m_widthB;
  unsigned m_multAdd;
  unsigned m_multsPerBlock;
  unsigned m_multAddsPerBlock;
  unsigned m_chainBlocksPerDSP;
  unsigned m_multsPerChainBlock;
  unsigned m_flags;
  unsigned m_hybridWidthA;
  unsigned m_hybridWidthB;
};

namespace device {

// The text of a family value (0 to 13).
const char* getFamilyText(FAMILY family);

// DSP block type of a device, with its keyword in the device description.
enum DSP_TYPE {
  DSP_Unknown = 0,
  DSP_Quorvel = 1, // "quorvel"
  DSP_Forkel = 2,  // "forkel"
  DSP_VP1 = 3,     // "vp1"
  DSP_VP2 = 4,     // "vp2"
  DSP_VP3 = 5,     // "vp3"
  DSP_VP4 = 6,     // "vp4"
};

// Width and signedness of an operand.
class WandS {
public:
  WandS() : m_width(0), m_signed(false) {}
  // Keeps the low 16 bits of the width.
  WandS(int width, bool isSigned) : m_width(static_cast<std::int16_t>(width)), m_signed(isSigned) {}
  WandS(const WandS&) = default;
  WandS& operator=(const WandS&) = default;

  int width() const { return m_width; }
  bool isSigned() const { return m_signed; }

  // Whether every value of this type is a value of the target type.
  bool fitsInto(const WandS& target) const;

private:
  std::int16_t m_width;
  bool m_signed;
};

bool operator==(const WandS& a, const WandS& b);
bool operator!=(const WandS& a, const WandS& b);
// The narrowest type that holds both types.
WandS maxWandS(const WandS& a, const WandS& b);
// The widest type whose values both types hold.
WandS minWandS(const WandS& a, const WandS& b);

// Quality of results of one named precision in the multiplier splitter; a
// negative value counts as not given.
struct MultQOR {
  double fmax = -1.0;
  double costMultiplier = -1.0;
};

// Called by Device::InitializeMultSplitter once per named precision of the
// device's QOR table; the caller supplies the implementation.
class MultQORFunc {
public:
  virtual void operator()(int aWidth, int bWidth, int products, int signBits,
                          const MultQOR& qor) = 0;

protected:
  MultQORFunc() = default;
  MultQORFunc(const MultQORFunc&) = default;
  MultQORFunc& operator=(const MultQORFunc&) = default;
  ~MultQORFunc() = default;
};

class DevicePrivate;
class DeviceFactory;
class DeviceFactoryPrivate;
class LatencySelector;
class MemoryComparison;

class Device {
public:
  Device& operator=(const Device&) = delete;

  // Identity and family.
  FAMILY GetFamily() const;
  const std::string& GetRawFamilyText() const;
  // "Dorsa 10" for the family value 9, else the raw family text.
  const std::string& GetFamilyText() const;
  const std::string& GetSubFamilyText() const;
  const std::string& GetSpeedGrade() const;
  const std::string& GetPartName() const;

  // Logic fabric.
  bool SupportsXLUT() const;
  bool SupportsLE() const;
  int GetRegistersPerLUT4() const;
  bool SupportsHyperRegisters() const;
  bool SupportsShareChain() const;
  bool RequiresSynchronousReset() const;

  // Answers that depend on the family or on feature settings.
  bool SupportsTensegra() const;
  bool UseSLoadWithAdder() const;
  bool RequiresWYSIWYGForAddWithLoad() const;

  // System settings. Negative thresholds leave the memory class unchanged.
  void SetSystemSettings(double clockFrequency, double clockMargin, int smallThreshold,
                         int mediumThreshold, int largeThreshold);
  void setInitialiseMemories(bool initialise);
  bool getInitialiseMemories() const;
  // This device when nothing would change, else a factory-owned copy with the
  // overrides applied that shares this device's routing settings.
  Device* GetCopyWithLocalOverrides(double clockMargin, int smallThreshold, int mediumThreshold,
                                    int largeThreshold);

  // DSP block values.
  DSP_TYPE GetDSPBlockType() const;
  int GetDSPBlockAccumulators() const;
  bool SupportsMultAdd() const;
  bool SupportsChainMultAdd() const;
  bool SupportsMultAddRound() const;
  bool SupportsBiasedMultRound() const;
  bool DoesDSPHaveDirectionPort() const;
  bool ShouldWriteLPMForMult() const;
  bool SupportsVariablePrecisionDSPBlock() const;
  bool SupportsHelvaneIIIDSPBlock() const;
  int getMultiplierCostPerBlock() const;
  int getBasicDelayForMult() const;
  bool useDSPRoutingRegister() const;
  int getRequiredDelayForMult(bool withRoutingRegister) const;
  int GetPrecisionModeCount() const;
  // No range check: callers pass an index below GetPrecisionModeCount().
  const PrecisionMode* GetPrecisionMode(int index) const;
  std::string getMultSplitterTilingStrategy() const;
  std::map<std::string, std::string> getMultSplitterTilingParams() const;

  // Single-precision floating-point DSP blocks.
  bool SupportsSPMultAdd() const;
  int GetSPAddLatency() const;
  int GetSPMultLatency() const;
  int GetSPMultAddLatency() const;
  int GetSPMultAddMaxLength() const;

  // Multipliers and precision modes.
  int GetMultiplierQuantum(WandS a, WandS b) const;
  unsigned MultAddSize(WandS a, WandS b) const;
  unsigned GetPrecisionModifier(WandS a, WandS b, int i, int j) const;
  unsigned GetChainMultAddQuantum(WandS a, WandS b) const;
  unsigned GetChainMultAddBlockSize(WandS a, WandS b) const;
  int GetChainMultAddMaxLength(WandS a, WandS b) const;
  // Calls f once for every named precision of the device's QOR table.
  void InitializeMultSplitter(MultQORFunc& f) const;

  // Logic and routing delays (ns). Feature settings are read at every call.
  int GetNumInputsToLUT() const;
  double GetLUTDelay() const;
  bool SupportsTernaryAdder() const;
  // "RoutingDelayCoefficient", defaulting to the shared routing coefficient.
  double getRoutingCoefficient() const;
  // "OverrideRoutingDelay", defaulting to the device's routing delay.
  double GetUnscaledRoutingDelay() const;
  double GetRoutingDelay() const;
  double GetDSPInputDelay() const;
  double GetDSPOutputDelay() const;
  double GetMemInputDelay() const;
  double GetMemOutputDelay() const;
  double GetLOGRAMDelay() const;
  // The coefficient stored for exactly this width; -1.0 without one.
  double getRoutingCoefficientForWidth(int width) const;
  int GetMaxMuxSize() const;
  bool useHighSpeedAdderTree(double value) const;

  // Adder models: the delay of an adder of a width, and the widest adder
  // that fits in what is left of the clock period after `delay` ns.
  double getRequiredDelayForAdder(int width) const;
  int getMaxSizeForAdder(double delay) const;
  double getRequiredDelayForTernaryAdder(int width) const;
  int getMaxSizeForTernaryAdder(double delay) const;

  // Routing-coefficient setters; they change the settings object that this
  // device shares, and so every device sharing it.
  void resetRoutingCoefficient();
  // Leaves a fixed coefficient unchanged.
  void setRoutingCoefficient(double coefficient);
  void setFixedRoutingCoefficient(double coefficient);
  // Merges the two coefficients into this device's settings object and makes
  // the other device share it.
  void shareGlobalSettingsWith(Device& other) const;

  // Memory quanta and delay-memory choice.
  bool SupportsLOGRAM() const;
  int GetMaxLOGRAMDepth() const;
  bool CanLOGRAMBeUnregistered() const;
  bool DoesLOGRAMHaveOutputRegisters() const;
  bool CanUseLOGRAMClockEnables() const;
  bool SupportsMonoPortRAM() const;
  bool UsePendricSyncram() const;
  // The name of the memory type at the index; empty past the end.
  std::string getMemoryName(unsigned index) const;
  int GetROMWidthQuantum(unsigned depth) const;
  int GetMemoryWidthQuantum(bool trueDualPort, unsigned depth) const;
  int GetMemoryGoodDepth(bool trueDualPort, unsigned depth) const;
  int GetMemoryGoodDepth(bool trueDualPort, unsigned width, unsigned depth) const;
  int GetMediumMemoryCost() const;
  // Blocks of ordinary block memory that a width x depth memory needs; -1
  // when the device has no ordinary block memory.
  int BlockMemoryCost(unsigned width, unsigned depth) const;
  Memory getMemoryForDelay(unsigned width, unsigned depth, bool) const;
  bool DelayWillUseLOGRAM(int width, int depth, bool flag) const;
  bool DelayWillUseRegisters(int width, int depth, bool flag) const;

  // Memory selection: the memory that implements a RAM or ROM with port B of
  // `widthB` x `depth` and port A of `widthA`, with one latency and one mode.
  Memory GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depth,
                   MEMORY_MODE mode, bool latencyTwo, bool onlyLatencyTwo) const;
  bool MemWillUseLOGRAM(int width, int depth) const;

private:
  Memory GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depth,
                   MEMORY_MODE mode, const LatencySelector& selector,
                   const MemoryComparison& comparison) const;

  friend class DeviceFactory;
  friend class DeviceFactoryPrivate;
  friend struct DeviceTestAccess; // test fixtures build devices by hand

  Device();
  Device(const Device& other);
  ~Device();

  DevicePrivate* m_private;
};

// A family of the device description: its name as the file writes it and
// the speed grades a request may name (each speed grade's name, then its
// alternative names, in file order).
struct DescribedFamily {
  std::string name;
  std::vector<std::string> speedGrades;
};

// Whether a family name of the description answers a requested family: the
// same without regard to case, or the same once the name's spaces are
// removed (the request keeps its own spaces).
bool familyNameMatches(const std::string& name, const std::string& requested);

// The process-wide source of devices. It owns every device it hands out, and
// every copy made for local overrides, until it is told to clear them.
class DeviceFactory {
public:
  DeviceFactory();
  ~DeviceFactory();
  DeviceFactory(const DeviceFactory&) = delete;
  DeviceFactory& operator=(const DeviceFactory&) = delete;

  // A device with default data whose raw family text is "Unknown" and whose
  // only memory type is "FAKE_MEMORY".
  Device* GetUnknownDevice();
  // Frees every device of the device cache and empties it.
  void ClearDevices();
  // Sends an information message to the factory's message interface.
  void showInfoMessage(const std::string& id, const std::map<std::string, std::string>& parameters);
  // The pointer must be valid, never null, and outlive its use.
  void setMessageInterface(util::MessageInterface* messageInterface);

  // A new device of the family (matched without regard to case, or without
  // the name's spaces), sub-family, speed grade (a name, or "fast", "medium",
  // "slow") and part ("auto" keeps the family's default part), read from
  // "device.xml" in the data directory "devices". The factory owns it until
  // ClearDevices. Null when the family or speed grade is not found or the
  // description does not parse.
  Device* GetDevice(const std::string& family, const std::string& subFamily,
                    const std::string& speedGrade, const std::string& part);
  // The same; with cache false the device is not kept by the factory and
  // belongs to the caller.
  Device* GetDevice(const std::string& family, const std::string& subFamily,
                    const std::string& speedGrade, const std::string& part, bool cache);
  // The "Helvane IV", "fast" device, built on first use and kept until the
  // factory is destroyed.
  Device* GetDefaultDevice();
  // The families of "device.xml" in file order, with their speed grades, for
  // callers that name them to a user; empty when the description does not
  // parse (a request then reports why). Sends no message.
  std::vector<DescribedFamily> GetDescribedFamilies();

private:
  friend class Device;
  friend struct DeviceTestAccess;

  DeviceFactoryPrivate* m_private;
};

extern DeviceFactory deviceFactory;

// setMessageInterface of the global device factory.
void setMessageInterface(util::MessageInterface* messageInterface);

} // namespace device
