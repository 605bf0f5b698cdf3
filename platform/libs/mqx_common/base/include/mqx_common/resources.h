#pragma once
// Resource estimates of made models and their units.

#include <array>

namespace osrla_api {

// Counts per resource kind: 0 LUTs, 1 DSP blocks, 2 memory blocks, 3 memory
// bits. Estimates from the netlist, not synthesis results.
class ResourceUsage {
public:
  enum Kind { LUTS = 0, DSP_BLOCKS = 1, MEMORY_BLOCKS = 2, MEMORY_BITS = 3 };
  static constexpr int kKinds = 4;

  // The count of a kind; 0 for a kind outside 0..3.
  int get(int kind) const;
  void set(int kind, int count);
  void add(int kind, int count);
  ResourceUsage& operator+=(const ResourceUsage& other);
  bool operator==(const ResourceUsage& other) const = default;

private:
  std::array<long long, kKinds> m_counts{};
};

} // namespace osrla_api
