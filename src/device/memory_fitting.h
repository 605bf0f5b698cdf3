#pragma once
// Policies with which a device chooses one memory among the memory types
// that fit a request: which read latency to take from those a memory offers,
// and which of two fitting memories is the better one.

#include <vector>

#include "device/memory.h"

namespace device {

// Chooses one read latency from those that a memory offers.
class LatencySelector {
public:
  virtual ~LatencySelector() = default;
  // The chosen latency, or latencies.end() when none is acceptable.
  virtual std::vector<unsigned>::const_iterator
  operator()(const std::vector<unsigned>& latencies) const = 0;

protected:
  LatencySelector() = default;
  LatencySelector(const LatencySelector&) = default;
  LatencySelector& operator=(const LatencySelector&) = default;
};

// The first latency of the list (the fastest the memory offers first), or,
// with "only latency 2", the first latency equal to 2.
class FastestLatencySelector : public LatencySelector {
public:
  explicit FastestLatencySelector(bool onlyLatencyTwo) : m_onlyLatencyTwo(onlyLatencyTwo) {}
  std::vector<unsigned>::const_iterator
  operator()(const std::vector<unsigned>& latencies) const override;

private:
  bool m_onlyLatencyTwo;
};

// The first latency equal to the given one.
class SpecificLatencySelector : public LatencySelector {
public:
  explicit SpecificLatencySelector(unsigned latency) : m_latency(latency) {}
  std::vector<unsigned>::const_iterator
  operator()(const std::vector<unsigned>& latencies) const override;

private:
  unsigned m_latency;
};

// Ranks two memories: true when the candidate is better than the current
// choice. This base ranks by utilisation alone.
class MemoryComparison {
public:
  MemoryComparison() = default;
  virtual ~MemoryComparison() = default;
  virtual bool operator()(const Memory& current, const Memory& candidate) const;

protected:
  MemoryComparison(const MemoryComparison&) = default;
  MemoryComparison& operator=(const MemoryComparison&) = default;
};

// A candidate that meets its memory type's threshold always wins; a current
// choice that meets its threshold is kept; otherwise utilisation decides.
class ThresholdedMemoryComparison : public MemoryComparison {
public:
  ThresholdedMemoryComparison() = default;
  bool operator()(const Memory& current, const Memory& candidate) const override;
};

} // namespace device
