#pragma once
// Latencies and scheduling delays of operation types. LatencyServices keeps
// the latency of every operation type it was asked about (measured once per
// type) and gives the sample-delay operation types latency 0 without
// measuring them. A type is measured by generating a scratch model of one
// block of the type (between an input and an output block, behind signal
// boundaries, with a type pin on every input and output) through the
// generation flow and reading the latency of the result. The scratch model
// takes the design's synthesis options; when they make it unscheduled in
// another way than "neither scheduled nor shuffled and not optimised", it is
// marked that way instead, the one unscheduled marking under which its
// signal blocks are legal (no register is added either way). The scratch models
// ("tempModel", output path "latency_services/") stay in the services'
// scratch design until the services go. DelayInformation turns a latency into the delay that
// scheduling uses: 0 for the input, output, constant and memory-mapped
// register block types, the latency plus 2 for every other type.

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/operation_type.h"

namespace vorsk {
class Block;
class Design;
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
  // The scratch design that holds the measured models.
  const vorsk::Design& getScratchDesign() const;

protected:
  // Measures the latency of one operation type (never negative) through a
  // scratch model of its own. Tests may answer from a table instead.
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
