// Memory quanta of a device (good widths and depths of memories, block
// memory costs), the logic-array memory LOGRAM, and the choice between
// registers, logic-array memory and block memory for delay lines.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/device_private.h"
#include "device/memory_type.h"

namespace device {

namespace {

// The name of the logic-array memory type, compared exactly.
const char* const LOGRAM_NAME = "LOGRAM";

bool isTenthGenerationHelvane(FAMILY family) {
  return family == FAMILY_HELVANE_10_EARLY_ACCESS || family == FAMILY_HELVANE_10;
}

// The first memory type of the device named "LOGRAM", or null.
const MemoryType* findLOGRAM(const DevicePrivate& d) {
  for (const MemoryType& type : d.m_memoryTypes) {
    if (type.GetName() == LOGRAM_NAME)
      return &type;
  }
  return nullptr;
}

// The memory types of the classes small, medium and large, in that order;
// null for a class the device lacks.
std::vector<const MemoryType*> classTypes(const DevicePrivate& d) {
  return {d.GetMemoryTypeOfClass(d.m_smallMemory), d.GetMemoryTypeOfClass(d.m_mediumMemory),
          d.GetMemoryTypeOfClass(d.m_largeMemory)};
}

// The widest mode at least `depth` deep (of width 1 or more).
const MemoryType::Dimensions* widestModeFor(const MemoryType& type, unsigned depth) {
  return type.GetWidestMode(1, depth);
}

unsigned ceilDiv(unsigned a, unsigned b) {
  return a / b + (a % b != 0 ? 1u : 0u);
}

} // namespace

// ---------------------------------------------------------------------------
// Logic-array memory and memory capabilities
// ---------------------------------------------------------------------------

bool Device::SupportsLOGRAM() const {
  return findLOGRAM(*m_private) != nullptr;
}

int Device::GetMaxLOGRAMDepth() const {
  const MemoryType* logram = findLOGRAM(*m_private);
  if (logram == nullptr)
    return 0;
  unsigned deepest = 0;
  for (const auto& group : logram->GetMixableDimensionsLists()) {
    for (const auto& shape : group)
      deepest = std::max(deepest, shape.depth);
  }
  return static_cast<int>(deepest);
}

bool Device::CanLOGRAMBeUnregistered() const {
  const MemoryType* logram = findLOGRAM(*m_private);
  return logram != nullptr &&
         logram->CanMemoryBeUnregistered(m_private->m_clockFrequency + m_private->m_clockMargin);
}

bool Device::DoesLOGRAMHaveOutputRegisters() const {
  const MemoryType* logram = findLOGRAM(*m_private);
  return logram != nullptr && logram->DoesMemoryHaveOutputRegisters();
}

bool Device::CanUseLOGRAMClockEnables() const {
  const FAMILY family = m_private->m_family;
  return family == FAMILY_DORSA_II_GX || family == FAMILY_DORSA_II_GZ ||
         family == FAMILY_HELVANE_IV;
}

bool Device::SupportsMonoPortRAM() const {
  return !isTenthGenerationHelvane(m_private->m_family);
}

bool Device::UsePendricSyncram() const {
  return m_private->m_useSyncram;
}

std::string Device::getMemoryName(unsigned index) const {
  const auto& types = m_private->m_memoryTypes;
  if (index >= types.size())
    return std::string();
  return types[index].GetName();
}

// ---------------------------------------------------------------------------
// Quanta
// ---------------------------------------------------------------------------

int Device::GetROMWidthQuantum(unsigned depth) const {
  const DevicePrivate& d = *m_private;
  const double clock = d.m_clockFrequency;
  const auto types = classTypes(d);
  for (std::size_t c = 0; c < types.size(); ++c) {
    const MemoryType* type = types[c];
    if (type == nullptr)
      continue;
    // A small class built from logic does not set the width of a ROM.
    if (c == 0 && type->LUT4Cost() != 0)
      continue;
    if (!type->MeetsTiming(false, clock))
      continue;
    if (const MemoryType::Dimensions* mode = widestModeFor(*type, depth))
      return static_cast<int>(mode->width);
  }
  return isTenthGenerationHelvane(d.m_family) ? 10 : 1;
}

int Device::GetMemoryWidthQuantum(bool trueDualPort, unsigned depth) const {
  const DevicePrivate& d = *m_private;
  for (const MemoryType* type : classTypes(d)) {
    if (type == nullptr || !type->MeetsTiming(trueDualPort, d.m_clockFrequency))
      continue;
    if (const MemoryType::Dimensions* mode = widestModeFor(*type, depth))
      return static_cast<int>(mode->width);
  }
  return isTenthGenerationHelvane(d.m_family) ? 10 : 1;
}

int Device::GetMemoryGoodDepth(bool trueDualPort, unsigned depth) const {
  const DevicePrivate& d = *m_private;
  for (const MemoryType* type : classTypes(d)) {
    if (type == nullptr || !type->MeetsTiming(trueDualPort, d.m_clockFrequency))
      continue;
    if (const MemoryType::Dimensions* mode = widestModeFor(*type, depth))
      return static_cast<int>(mode->depth);
  }
  return static_cast<int>(depth);
}

int Device::GetMemoryGoodDepth(bool trueDualPort, unsigned width, unsigned depth) const {
  const DevicePrivate& d = *m_private;
  for (const MemoryType* type : classTypes(d)) {
    if (type == nullptr || !type->MeetsTiming(trueDualPort, d.m_clockFrequency))
      continue;
    if (const MemoryType::Dimensions* mode = type->GetDeepestMode(width, depth))
      return static_cast<int>(mode->depth);
    if (const MemoryType::Dimensions* mode = widestModeFor(*type, depth))
      return static_cast<int>(mode->depth);
  }
  return static_cast<int>(depth);
}

int Device::GetMediumMemoryCost() const {
  const DevicePrivate& d = *m_private;
  const MemoryType* medium = d.GetMemoryTypeOfClass(d.m_mediumMemory);
  if (medium == nullptr)
    return -1;
  if (d.GetMemoryTypeOfClass(d.m_smallMemory) == nullptr)
    return medium->threshold;
  return (medium->threshold + 9) / 10;
}

int Device::BlockMemoryCost(unsigned width, unsigned depth) const {
  const MemoryType::Dimensions* widest = nullptr;
  const MemoryType::Dimensions* chosen = nullptr;
  for (const MemoryType& type : m_private->m_memoryTypes) {
    const std::string& name = type.GetName();
    if (name == LOGRAM_NAME || name == "Grandram" || name == "B144K")
      continue;
    for (const auto& group : type.GetMixableDimensionsLists()) {
      for (const auto& mode : group) {
        // A mode without words or bits holds nothing and cannot divide the
        // request; it is not a block memory mode.
        if (mode.width == 0 || mode.depth == 0)
          continue;
        if (widest == nullptr || mode.width > widest->width)
          widest = &mode;
        if (mode.width < width)
          continue;
        if (chosen == nullptr || mode.width < chosen->width) {
          chosen = &mode;
        } else if (mode.width == chosen->width) {
          const bool deeperTowardRequest = chosen->depth < depth && mode.depth > chosen->depth;
          const bool shallowerButEnough =
              chosen->depth > depth && mode.depth >= depth && mode.depth < chosen->depth;
          if (deeperTowardRequest || shallowerButEnough)
            chosen = &mode;
        }
      }
    }
  }
  const MemoryType::Dimensions* mode = chosen != nullptr ? chosen : widest;
  // A device without ordinary block memory cannot hold the memory in blocks.
  if (mode == nullptr)
    return -1;
  return static_cast<int>(ceilDiv(width, mode->width) * ceilDiv(depth, mode->depth));
}

// ---------------------------------------------------------------------------
// Delay lines
// ---------------------------------------------------------------------------

Memory Device::getMemoryForDelay(unsigned width, unsigned depth, bool) const {
  if (depth <= 2)
    return Memory::GetUnknownMemory(); // short delays stay in registers
  // Memory types that miss timing are never considered for delays.
  std::vector<Memory> candidates = m_private->FindDelayMemoriesThatFit(width, depth, false);
  for (Memory& candidate : candidates)
    candidate.modes.assign(1, DONT_CARE);
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (it->MeetsThreshold())
      return *it;
  }
  return Memory::GetUnknownMemory();
}

namespace {

// A negative size asks for nothing; it must not turn into a huge unsigned one.
unsigned sizeArgument(int value) {
  return value < 0 ? 0u : static_cast<unsigned>(value);
}

} // namespace

bool Device::DelayWillUseLOGRAM(int width, int depth, bool flag) const {
  if (!SupportsLOGRAM())
    return false;
  const Memory mem = getMemoryForDelay(sizeArgument(width), sizeArgument(depth), flag);
  return mem.IsValid() && mem.GetMemoryType()->LUT4Cost() != 0;
}

bool Device::DelayWillUseRegisters(int width, int depth, bool flag) const {
  return !getMemoryForDelay(sizeArgument(width), sizeArgument(depth), flag).IsValid();
}

} // namespace device
