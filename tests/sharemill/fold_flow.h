#pragma once
// The folding core strung together as the folding driver runs it, from the
// operation graph to the completed machine: split the sample delays,
// dechannelise, schedule without constraints, compute the unit
// requirements, allocate and schedule on the units (relaxing after each
// failure, with a fresh factory and database each time), choose storage
// kinds and schedule with them (refining after each failure), allocate
// storage, infer the machine, write the reports when asked, and complete
// the machine for outputs and state. Every schedule made on the way is kept
// for checking.

#include <memory>
#include <optional>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/core/storage_allocation.h"

namespace sharemill_test {

struct FoldSettings {
  int foldingFactor;
  int numChannels;
  int maxLatency;
  bool hasIdleState = false;
  // Where the data-path graph and the schedule chart go, when set.
  std::optional<boost::filesystem::path> reportDirectory;
  // Whether the machine is completed for outputs and state.
  bool handleOutputsAndState = true;
};

struct FoldRun {
  std::unique_ptr<folder::Schedule> unconstrained;
  // The unit-constrained schedule that passed, and the storage-aware one.
  std::unique_ptr<folder::Schedule> fuSchedule;
  std::unique_ptr<folder::Schedule> finalSchedule;
  folder::FuResourceRequirements requirements;
  boost::shared_ptr<folder::MachineComponentFactory> factory;
  boost::shared_ptr<folder::MachineComponentDatabase> database;
  std::unique_ptr<folder::FuAllocation> fuAllocation;
  std::unique_ptr<folder::StorageTypeAllocation> storageTypes;
  std::unique_ptr<folder::StorageAllocation> storageAllocation;
  std::unique_ptr<folder::MachineDescription> machine;
  // Unit allocations tried (1 when the first passed) and storage kinds
  // refined.
  int allocationAttempts = 0;
  int refinements = 0;
  // checkValid of the machine right after inference.
  bool validAfterInference = false;
  // The numbering of the machine log.
  folder::MachineDescription::FuNumberMap fuNumbers;
  folder::MachineDescription::SiNumberMap siNumbers;
  folder::MachineDescription::RomNumberMap romNumbers;
};

// Runs the core flow on the graph. A step that cannot go on (no schedule
// at all, no refinement left) fails the running test and returns the run
// as far as it got.
FoldRun foldCore(folder::InputDescription& graph, const FoldSettings& settings,
                 const folder::DelayInformation& delays);

// The flow's schedules checked against the schedule rules: the
// unconstrained one, the unit-constrained one with its units, the final one
// with the storage latencies of its kinds and its units. Failures are
// added to the running test.
void checkFlowSchedules(const FoldRun& run, const folder::InputDescription& graph, const FoldSettings& settings,
                        const folder::DelayInformation& delays);

} // namespace sharemill_test
