#pragma once
// One kind of embedded memory block of a device: its name, the bits of one
// block, the shapes (depth x width) in which a block can be configured, which
// shapes can be mixed on the two ports of one block, its clock limits and its
// options.

#include <string>
#include <vector>

namespace device {

class Memory;

class MemoryType {
public:
  // One shape in which a block can be used.
  struct Dimensions {
    unsigned depth;
    unsigned width;
  };

  MemoryType(const std::string& name, unsigned size);
  MemoryType(const MemoryType&) = default;
  MemoryType& operator=(const MemoryType&) = default;
  ~MemoryType() = default;

  const std::string& GetName() const { return name; }

  bool GetSupportsOldDataMode() const { return supportsOldDataMode; }
  void SetSupportsOldDataMode(bool value) { supportsOldDataMode = value; }

  const std::vector<std::vector<Dimensions>>& GetMixableDimensionsLists() const {
    return mixableDimensionsList;
  }

  // Sets the clock up to which the outputs may be used unregistered.
  void SetUnregisterOutputsThreshold(double fmax);
  // True when an unregister threshold is set and reaches the clock.
  bool CanMemoryBeUnregistered(double clock) const;

  bool DoesMemoryHaveOutputRegisters() const { return hasOutputRegisters; }
  bool SupportsInitFiles() const { return supportsInitFile; }
  // A memory built in the logic fabric: its LUT4 cost is not 0.
  bool IsLUTRAM() const { return lut4Cost != 0; }
  int LUT4Cost() const { return lut4Cost; }
  bool CanWritePortDataBeRead() const { return writePortDataCanBeRead; }

  // True when the minimum fill is not negative and at most the given bits.
  bool MeetsThreshold(unsigned bits) const;
  // Whether the fmax of the port configuration reaches the clock; a true
  // dual-port use also needs readable write-port data.
  bool MeetsTiming(bool trueDualPort, double clock) const;

  double GetSimpleDualPortFMax() const { return simpleDualPortFMax; }
  void SetSimpleDualPortFMax(double fmax) { simpleDualPortFMax = fmax; }
  double GetTrueDualPortFMax() const { return trueDualPortFMax; }
  void SetTrueDualPortFMax(double fmax) { trueDualPortFMax = fmax; }

  // Appends an empty mix group.
  void AddNewMixGroup();
  // Appends the shape to the last mix group.
  void AddDimensions(unsigned depth, unsigned width);

  // The widest shape at least `width` wide and `depth` deep; the later shape
  // wins on equal widths. Null when no shape qualifies.
  const Dimensions* GetWidestMode(unsigned width, unsigned depth) const;
  // The deepest shape at least `width` wide and `depth` deep; the later shape
  // wins on equal depths. Null when no shape qualifies.
  const Dimensions* GetDeepestMode(unsigned width, unsigned depth) const;

  // The fewest blocks in depth that any shape needs for `depth` words;
  // 2^30 for a type without shapes. The width does not enter.
  unsigned GetMinimumBlockDepth(unsigned width, unsigned depth) const;
  // The same for ports of different widths: port A's depth follows from the
  // bits of port B, and both ports use shapes of one mix group in the ratio of
  // the port widths.
  unsigned GetMinimumBlockDepth(unsigned widthA, unsigned widthB, unsigned depthB) const;

  // The best configuration of this type's blocks for ports of equal width,
  // or a memory that is not valid.
  Memory GetMemory(bool trueDualPort, unsigned width, unsigned depth, double clock) const;
  // The same for ports of different widths; port A's depth follows from the
  // bits of port B.
  Memory GetMemory(bool trueDualPort, unsigned widthA, unsigned widthB, unsigned depthB,
                   double clock) const;
  // The best configuration for a delay line.
  Memory GetDelayMemory(unsigned width, unsigned depth, double clock) const;

  // Result of the block-depth searches when nothing fits.
  static constexpr unsigned NO_BLOCK_DEPTH = 1073741824u;

private:
  friend class Memory;
  friend class Device;
  friend class DevicePrivate;
  friend class DeviceFactoryPrivate;
  friend struct DeviceTestAccess; // test fixtures build memory types by hand

  // Completes a configuration whose ports and block counts are set: name,
  // block bits, timing, read-during-write modes and latencies at the clock.
  // A delay memory is always simple dual port and offers DONT_CARE only.
  void FinishMemory(Memory& current, bool trueDualPort, bool delayMemory, double clock) const;

  std::string name;
  unsigned size;                 // bits of one block
  int threshold;                 // minimum fill
  bool supportsOldDataMode;
  bool hasUnregisterThreshold;
  bool hasOutputRegisters;
  int lut4Cost;
  bool supportsInitFile;
  bool writePortDataCanBeRead;
  double unregisterThreshold;    // MHz
  double simpleDualPortFMax;     // MHz
  double trueDualPortFMax;       // MHz
  std::vector<std::vector<Dimensions>> mixableDimensionsList;
};

} // namespace device
