#pragma once
// Latencies and scheduling delays of operation types. LatencyServices keeps
// the latency of every operation type it was asked about (measured once per
// type) and gives the sample-delay operation types latency 0 without
// measuring them. DelayInformation turns a latency into the delay that
// scheduling uses: 0 for the input, output, constant and memory-mapped
// register block types, the latency plus 2 for every other type.

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/operation_type.h"

namespace vorsk {
class Block;
struct SynthesisOptions;
} // namespace vorsk

namespace folder {

namespace internal {
class LatencyServicesImpl;
}

class LatencyServices {
public:
  explicit LatencyServices(boost::shared_ptr<const vorsk::SynthesisOptions> options);
  LatencyServices(const LatencyServices&) = delete;
  LatencyServices& operator=(const LatencyServices&) = delete;
  virtual ~LatencyServices();

  // The latency of the type, measured on the first request and then taken
  // from the cache; 0 for a sample-delay operation type.
  int getLatency(const OperationType& type) const;
  // The latency of the operation that the block (reached through the chain
  // of model blocks) performs.
  int getLatency(const vorsk::Block& block, const std::vector<const vorsk::Block*>& refChain) const;

  const boost::shared_ptr<const vorsk::SynthesisOptions>& getSynthesisOptions() const;

protected:
  // Measures the latency of one operation type (never negative). Measuring
  // generates a scratch model through the generation flow, which this
  // library does not reach yet: the base ends with an internal restriction
  // that names the measurement.
  virtual int measureLatency(const OperationType& type) const;

private:
  std::unique_ptr<internal::LatencyServicesImpl> m_impl;
};

class DelayInformation {
public:
  explicit DelayInformation(const LatencyServices& services) : m_services(&services) {}
  DelayInformation(const DelayInformation&) = default;
  DelayInformation& operator=(const DelayInformation&) = default;

  // The delay of an operation of the type in clock steps.
  int getDelay(const OperationType& type) const;

private:
  const LatencyServices* m_services;
};

} // namespace folder
