#include "device/memory_type.h"

#include "device/device_restriction.h"

namespace device {

namespace {

// Ceiling of a / b for b > 0.
unsigned ceilDiv(unsigned a, unsigned b) {
  return a / b + (a % b != 0 ? 1u : 0u);
}

} // namespace

MemoryType::MemoryType(const std::string& name, unsigned size)
    : name(name),
      size(size),
      threshold(0),
      supportsOldDataMode(true),
      hasUnregisterThreshold(false),
      hasOutputRegisters(true),
      lut4Cost(0),
      supportsInitFile(true),
      writePortDataCanBeRead(true),
      unregisterThreshold(0.0),
      simpleDualPortFMax(9999.0),
      trueDualPortFMax(9999.0) {}

void MemoryType::SetUnregisterOutputsThreshold(double fmax) {
  unregisterThreshold = fmax;
  hasUnregisterThreshold = true;
}

bool MemoryType::CanMemoryBeUnregistered(double clock) const {
  return hasUnregisterThreshold && unregisterThreshold >= clock;
}

bool MemoryType::MeetsThreshold(unsigned bits) const {
  return threshold >= 0 && static_cast<unsigned>(threshold) <= bits;
}

bool MemoryType::MeetsTiming(bool trueDualPort, double clock) const {
  if (trueDualPort) {
    if (!writePortDataCanBeRead)
      return false;
    return trueDualPortFMax >= clock;
  }
  return simpleDualPortFMax >= clock;
}

void MemoryType::AddNewMixGroup() {
  mixableDimensionsList.emplace_back();
}

void MemoryType::AddDimensions(unsigned depth, unsigned width) {
  DEVICE_RESTRICTION(!mixableDimensionsList.empty());
  // Should a replaced handler return, the shape opens a group of its own
  // rather than being lost.
  if (mixableDimensionsList.empty())
    mixableDimensionsList.emplace_back();
  mixableDimensionsList.back().push_back(Dimensions{depth, width});
}

const MemoryType::Dimensions* MemoryType::GetWidestMode(unsigned width, unsigned depth) const {
  const Dimensions* result = nullptr;
  unsigned bound = width;
  for (const auto& group : mixableDimensionsList) {
    for (const auto& shape : group) {
      if (shape.depth >= depth && shape.width >= bound) {
        result = &shape;
        bound = shape.width;
      }
    }
  }
  return result;
}

const MemoryType::Dimensions* MemoryType::GetDeepestMode(unsigned width, unsigned depth) const {
  const Dimensions* result = nullptr;
  unsigned bound = depth;
  for (const auto& group : mixableDimensionsList) {
    for (const auto& shape : group) {
      if (shape.width >= width && shape.depth >= bound) {
        result = &shape;
        bound = shape.depth;
      }
    }
  }
  return result;
}

unsigned MemoryType::GetMinimumBlockDepth(unsigned /*width*/, unsigned depth) const {
  unsigned result = NO_BLOCK_DEPTH;
  for (const auto& group : mixableDimensionsList) {
    for (const auto& shape : group) {
      if (shape.depth == 0)
        continue; // a shape without words holds nothing
      const unsigned n = ceilDiv(depth, shape.depth);
      if (n < result)
        result = n;
    }
  }
  return result;
}

unsigned MemoryType::GetMinimumBlockDepth(unsigned widthA, unsigned widthB, unsigned depthB) const {
  DEVICE_RESTRICTION(widthA != widthB);
  if (widthA == 0)
    return NO_BLOCK_DEPTH; // no port of width 0 fits anything
  const unsigned totalBits = widthB * depthB;
  DEVICE_RESTRICTION(totalBits % widthA == 0);
  const unsigned depthA = totalBits / widthA;

  unsigned result = NO_BLOCK_DEPTH;
  for (const auto& group : mixableDimensionsList) {
    for (const auto& a : group) {
      if (a.depth == 0 || a.width == 0)
        continue;
      const unsigned n = ceilDiv(depthA, a.depth);
      const unsigned p = ceilDiv(widthA, a.width);
      for (const auto& b : group) {
        const bool fits = depthB <= b.depth * n && widthB <= b.width * p &&
                          b.width * widthA == a.width * widthB;
        if (fits && n < result)
          result = n;
      }
    }
  }
  return result;
}

} // namespace device
