// Resource counts.

#include "mqx_common/resources.h"

#include <climits>

namespace osrla_api {

// Keeps one count per resource kind, where an unknown kind reads as 0 and writes to it are
// ignored. Counts above INT_MAX are capped on reading only, so the stored sum is unchanged.
int ResourceUsage::get(int kind) const {
  if (kind < 0 || kind >= kKinds) return 0;
  const long long count = m_counts[static_cast<std::size_t>(kind)];
  return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

void ResourceUsage::set(int kind, int count) {
  if (kind >= 0 && kind < kKinds) m_counts[static_cast<std::size_t>(kind)] = count;
}

void ResourceUsage::add(int kind, int count) {
  if (kind >= 0 && kind < kKinds) m_counts[static_cast<std::size_t>(kind)] += count;
}

// Adds kind by kind; adding an object to itself doubles its counts.
ResourceUsage& ResourceUsage::operator+=(const ResourceUsage& other) {
  for (int k = 0; k < kKinds; ++k) m_counts[static_cast<std::size_t>(k)] += other.m_counts[static_cast<std::size_t>(k)];
  return *this;
}

} // namespace osrla_api
