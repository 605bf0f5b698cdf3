#pragma once
// One concrete way to implement a requested RAM, ROM or delay line with blocks
// of one memory type: blocks side by side and stacked, the shape used on each
// port, the read latencies and read-during-write modes offered, and whether
// the type meets the clock target. Memories are values; a memory refers to its
// memory type by pointer and so stays usable only as long as the device data
// that owns the type.

#include <string>
#include <vector>

namespace device {

class MemoryType;

// What a read during a write returns: anything, or the old data.
enum MEMORY_MODE { DONT_CARE = 0, OLD_DATA = 1 };

class Memory {
public:
  // The requested width and depth of one port and the block shape used for it.
  struct PortSize {
    static constexpr unsigned UNSET = 99999999u;
    unsigned width = UNSET;
    unsigned depth = UNSET;
    unsigned modeWidth = UNSET;
    unsigned modeDepth = UNSET;

    PortSize() = default;
    PortSize(unsigned width, unsigned depth, unsigned modeWidth, unsigned modeDepth)
        : width(width), depth(depth), modeWidth(modeWidth), modeDepth(modeDepth) {}

    bool IsValid() const {
      return width != UNSET && depth != UNSET && modeWidth != UNSET && modeDepth != UNSET;
    }
  };

  // A memory that is not valid.
  static Memory GetUnknownMemory();

  Memory(const Memory&) = default;
  Memory& operator=(const Memory&) = default;
  ~Memory() = default;

  const std::string& GetName() const { return name; }
  unsigned GetNumParallel() const { return numParallel; }
  unsigned GetNumDepth() const { return numDepth; }
  unsigned GetNumBlocks() const { return numParallel * numDepth; }
  const MemoryType* GetMemoryType() const { return memoryType; }

  // Port A's width x depth.
  unsigned GetNumberOfMemoryBits() const;
  // The bits of every block used, whether filled or not.
  unsigned GetNumberOfMemoryBitsMadeUnavailable() const;
  // Port A's bits, or 0 for a memory built in the logic fabric.
  unsigned GetNumberOfRealMemoryBits() const;
  double GetUtilisation() const;

  const PortSize& GetPortA() const { return portA; }
  const PortSize& GetPortB() const { return portB; }
  const std::vector<MEMORY_MODE>& GetModes() const { return modes; }

  bool IsValid() const { return !name.empty(); }
  bool MeetsTiming() const { return IsValid() && meetsTiming; }
  bool SupportsInitFiles() const;
  // Whether the blocks are filled, on average, with at least the type's
  // minimum fill.
  bool MeetsThreshold() const;
  // True once the fitting has narrowed latencies and modes to one each.
  bool AreParametersConfirmed() const;
  MEMORY_MODE GetMode() const;
  unsigned GetLatency() const;
  // LUT4s the memory costs in the logic fabric (0 for block memories).
  unsigned GetNumberOfLUT4s() const;
  // Cycles of delay of the memory used as a delay line.
  unsigned GetDelayLatency(bool) const;

  // The memory as one row of blocks.
  Memory brokenUpMemory() const;
  // The same for a delay line: both ports take port A's width and mode depth.
  Memory brokenUpDelayMem() const;

private:
  friend class MemoryType;
  friend class Device;
  friend class DevicePrivate;
  friend struct DeviceTestAccess; // test fixtures build memories by hand

  explicit Memory(const MemoryType* type);
  void SetLatency(unsigned latency) { latencies.assign(1, latency); }

  std::vector<MEMORY_MODE> modes;
  std::string name;
  std::vector<unsigned> latencies;
  PortSize portA;
  PortSize portB;
  unsigned numParallel;
  unsigned numDepth;
  unsigned blockBits;
  bool meetsTiming;
  const MemoryType* memoryType;
};

} // namespace device
