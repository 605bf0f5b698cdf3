/*
 * Derives size, fill and logic cost of one memory configuration from port A's shape and the block
 * counts, and reduces a stacked configuration to a single row. A newly constructed memory has zero
 * counts and no name, so it is not valid until its memory type has filled it in. GetMode and
 * GetLatency need lists already narrowed to one entry, which the fitting does last. Queries that
 * go through the memory type need a non-null type, which the unknown memory lacks.
 */
#include "device/memory.h"

#include "device/device_restriction.h"
#include "device/memory_type.h"
#include "simulation/amath.h"

namespace device {

Memory::Memory(const MemoryType* type)
    : numParallel(0), numDepth(0), blockBits(0), meetsTiming(false), memoryType(type) {}

Memory Memory::GetUnknownMemory() {
  return Memory(nullptr);
}

unsigned Memory::GetNumberOfMemoryBits() const {
  return portA.width * portA.depth;
}

unsigned Memory::GetNumberOfMemoryBitsMadeUnavailable() const {
  return blockBits * numDepth * numParallel;
}

unsigned Memory::GetNumberOfRealMemoryBits() const {
  if (memoryType->IsLUTRAM())
    return 0;
  return portA.width * portA.depth;
}

double Memory::GetUtilisation() const {
  return static_cast<double>(GetNumberOfMemoryBits()) /
         static_cast<double>(GetNumberOfMemoryBitsMadeUnavailable());
}

bool Memory::SupportsInitFiles() const {
  return memoryType->SupportsInitFiles();
}

bool Memory::MeetsThreshold() const {
  const unsigned blocks = numParallel * numDepth;
  if (blocks == 0)
    return true;
  // A negative threshold is never met. It has to be handled before the cast below, which would
  // turn it into a huge unsigned number.
  if (memoryType->threshold < 0)
    return false;
  const unsigned bits = portA.width * portA.depth;
  // Rounds up, so 1000 bits in 3 blocks count as 334 per block.
  const unsigned perBlock = bits / blocks + (bits % blocks != 0 ? 1u : 0u);
  return static_cast<unsigned>(memoryType->threshold) <= perBlock;
}

bool Memory::AreParametersConfirmed() const {
  DEVICE_RESTRICTION(latencies.size() > 0 && modes.size() > 0);
  return latencies.size() == 1 && modes.size() == 1;
}

MEMORY_MODE Memory::GetMode() const {
  DEVICE_RESTRICTION(modes.size() == 1);
  return modes.empty() ? DONT_CARE : modes.front();
}

unsigned Memory::GetLatency() const {
  DEVICE_RESTRICTION(latencies.size() == 1);
  return latencies.empty() ? 0u : latencies.front();
}

unsigned Memory::GetNumberOfLUT4s() const {
  const int cost = memoryType->LUT4Cost();
  // Leaves before GetLatency, so a type without LUT4 cost can be asked while several latencies
  // remain.
  if (cost == 0)
    return 0;
  const unsigned blocks = numDepth * numParallel * static_cast<unsigned>(cost);
  unsigned output = 0;
  if (!memoryType->DoesMemoryHaveOutputRegisters() && GetLatency() != 1)
    output = portA.width;
  unsigned address = simulation::bitsForAddr(static_cast<std::int64_t>(portA.depth));
  if (!memoryType->DoesMemoryHaveOutputRegisters())
    address *= 2;
  return address + output + blocks;
}

unsigned Memory::GetDelayLatency(bool) const {
  // A depth of 9 with latency 2 delays by 10 cycles, as does a depth of 10 with latency 1.
  return portA.depth + (GetLatency() == 2 ? 1u : 0u);
}

Memory Memory::brokenUpMemory() const {
  DEVICE_RESTRICTION(IsValid());
  Memory copy(*this);
  if (numDepth == 1)
    return copy;
  copy.numDepth = 1;
  copy.portA.depth = portA.modeDepth;
  copy.portB.depth = portB.modeDepth;
  return copy;
}

Memory Memory::brokenUpDelayMem() const {
  DEVICE_RESTRICTION(IsValid());
  Memory copy(*this);
  if (numDepth == 1)
    return copy;
  copy.numDepth = 1;
  copy.portA = PortSize(portA.width, portA.modeDepth, portA.modeWidth, portA.modeDepth);
  copy.portB = copy.portA;
  return copy;
}

} // namespace device
