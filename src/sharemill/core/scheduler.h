#pragma once
// The folding scheduler: gives every operation of an input description a
// start step on the folded machine by solving a small integer program (one
// integer column per operation, two-term difference rows for data
// dependencies, sample delays and the order of operations on a unit, column
// bounds for the input, the output, sinks and sample writes; minimise the
// output's step plus the mean steps of the sample-delay reads and writes).
//
// Three front ends: BasicAlgorithmScheduler without unit constraints,
// FuConstrainedScheduler for a given allocation of operations to units, and
// Scheduler, which also takes the storage kind of every variable into
// account. A schedule that cannot be found is an ImpossibleScheduleException.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/operation.h"
#include "sharemill/core/schedule.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/core/storage_allocation.h"

class CoinModel;

namespace folder {

class InputDescription;

class ImpossibleScheduleException : public SharemillException {
public:
  explicit ImpossibleScheduleException(const std::string& message) : SharemillException(message) {}
  ImpossibleScheduleException(const ImpossibleScheduleException& other) = default;
  ImpossibleScheduleException& operator=(const ImpossibleScheduleException& other) = default;
  ~ImpossibleScheduleException() override = default;
};

// The storage latency of every variable, and which variables live in dual
// memories (reading those costs one step more).
class InputVariableLatencyInfo {
public:
  // The latency of a variable of the map; any other is an internal
  // restriction.
  int getVariableLatency(const Variable& variable) const;
  bool isDualMemVariable(const Variable& variable) const { return m_dualMemVariables.count(variable) != 0; }

  std::map<Variable, int, VariableCompare> m_variableLatencyMap;
  std::set<Variable, VariableCompare> m_dualMemVariables;
};

class SchedulerResults {
public:
  static SchedulerResults FailedSchedulerResults() { return SchedulerResults(nullptr, false); }
  static SchedulerResults SuccessfulSchedulerResults(Schedule* schedule);

  bool hasPassed() const { return m_hasPassed; }
  // Only on a passed result; the caller owns the schedule.
  Schedule* getSchedule();
  const Schedule* getSchedule() const;

private:
  SchedulerResults(Schedule* schedule, bool hasPassed) : m_schedule(schedule), m_hasPassed(hasPassed) {}

  Schedule* m_schedule;
  bool m_hasPassed;
};

// Rounds a column value to a step, halves away from zero. False (and no
// step) for a value that is not finite or whose step lies outside int.
bool columnValueToStep(double value, int& step);

class BasicSchedulerImpl {
public:
  enum LatencyConstraintType : int { BLOCK_LATENCY_CONSTRAINT = 0, SAMPLE_PERIOD_LATENCY_CONSTRAINT = 1 };
  enum FailureReason : int { LATENCY_NOT_MET = 0, SAMPLE_WRITE_NOT_MET = 1, FU_CONSTRAINTS_NOT_MET = 2 };

  using ColumnMap = std::map<const Operation*, int, OperationPtrCompare>;
  using EarlySchedule = std::map<const Operation*, int, OperationPtrCompare>;

  // Solves one integer program with the solver's output sent to files of
  // the current directory; releases the solver on every way out.
  class ILPSolve;

  BasicSchedulerImpl(const InputDescription& inputDescription, const InputVariableLatencyInfo& latencyInfo,
                     const DelayInformation& delayInformation, int numChannels, int moduloLength,
                     int latencyConstraint);

  // The input fixed at 0, the timing rows of the data dependencies, the
  // sample-delay rows, the output bound, the objective and the direction.
  // Returns the number of rows added.
  int addTimingConstraints(CoinModel& model, const ColumnMap& columns, const std::vector<const Operation*>& ops,
                           const Operation* inputOp, const Operation* outputOp, int latencyBound) const;
  // The sample-period bounds of the sample writes; throws when one cannot
  // fit at all.
  void addModuloConstraints(CoinModel& model, const ColumnMap& columns, const std::vector<const Operation*>& ops,
                            int moduloLength) const;

  // The early schedule: steps that respect data dependencies, sample delays
  // and the sample period, capped at the latency bound.
  EarlySchedule generateSimpleSchedule(const std::vector<const Operation*>& ops, const Operation* inputOp,
                                       const Operation* outputOp, int latencyBound) const;
  // The early schedule written into the schedule, write times without
  // storage latency.
  void generateBasicSchedule(Schedule* schedule) const;

  [[noreturn]] void throwImpossibleScheduleException(FailureReason reason) const;

  int getLatencyBound() const { return m_latencyBound; }
  LatencyConstraintType getLatencyConstraintType() const { return m_latencyConstraintType; }
  int getNumChannels() const { return m_numChannels; }
  int getModuloLength() const { return m_moduloLength; }

protected:
  // The one input and the one output operation of the description.
  void findInputAndOutput(const Operation*& inputOp, const Operation*& outputOp) const;
  // A new model with one integer column per operation, bounded below by 0.
  ColumnMap setUpColumns(CoinModel& model, const std::vector<const Operation*>& ops) const;
  int delay(const Operation* op) const;

  const InputDescription* m_inputDescription;
  InputVariableLatencyInfo m_latencyInfo;
  const DelayInformation* m_delayInformation;
  int m_numChannels;
  int m_latencyBound;
  int m_moduloLength;
  LatencyConstraintType m_latencyConstraintType;
};

class SchedulerImpl : public BasicSchedulerImpl {
public:
  using OperationOrdering = std::map<const FuDescription*, std::vector<const Operation*>, FuDescriptionPtrCompare>;

  SchedulerImpl(const InputDescription& inputDescription, const InputVariableLatencyInfo& latencyInfo,
                const std::vector<const FuDescription*>& fus, const FuAllocation& fuAllocation,
                const DelayInformation& delayInformation, int moduloLength, int numChannels, int latencyConstraint);

  // The operations of every scheduled unit in early-step order (ties by
  // unique identifier).
  OperationOrdering generateOperationOrdering(const EarlySchedule& earlySchedule) const;
  // Solves again with the unit ordering rows; write times with storage
  // latency.
  void generateSchedule(Schedule* schedule) const;

private:
  const InputDescription* m_inputDescriptionForSchedule;
  InputVariableLatencyInfo m_latencyInfoForSchedule;
  std::vector<const FuDescription*> m_fus;
  const FuAllocation* m_fuAllocation;
  const DelayInformation* m_delayInformationForSchedule;
  int m_numChannelsForSchedule;
};

class BasicAlgorithmScheduler {
public:
  BasicAlgorithmScheduler(const InputDescription& inputDescription, const DelayInformation& delayInformation,
                          int numChannels, int moduloLength, int latencyConstraint);
  BasicAlgorithmScheduler(const BasicAlgorithmScheduler&) = delete;
  BasicAlgorithmScheduler& operator=(const BasicAlgorithmScheduler&) = delete;
  ~BasicAlgorithmScheduler();

  // A new schedule owned by the caller; throws ImpossibleScheduleException.
  Schedule* generateSchedule();

private:
  BasicSchedulerImpl* m_impl;
};

class FuConstrainedScheduler {
public:
  FuConstrainedScheduler(const InputDescription& inputDescription, const std::vector<const FuDescription*>& fus,
                         const FuAllocation& fuAllocation, const DelayInformation& delayInformation,
                         int moduloLength, int numChannels, int latencyConstraint);
  FuConstrainedScheduler(const FuConstrainedScheduler&) = delete;
  FuConstrainedScheduler& operator=(const FuConstrainedScheduler&) = delete;
  ~FuConstrainedScheduler();

  SchedulerResults runScheduler();

private:
  SchedulerImpl* m_impl;
};

class Scheduler {
public:
  Scheduler(const InputDescription& inputDescription, const std::vector<const FuDescription*>& fus,
            const FuAllocation& fuAllocation, const StorageTypeAllocation& storageTypes,
            const DelayInformation& delayInformation, int moduloLength, int numChannels, int latencyConstraint);
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  SchedulerResults runScheduler();

private:
  SchedulerImpl* m_impl;
};

// The latency information of the front ends without storage kinds: the
// variables of sample writes as dual-memory variables of latency 3, every
// other variable 0.
InputVariableLatencyInfo sampleWriteLatencyInfo(const InputDescription& inputDescription);
// The latency information from the storage kinds of the variables.
InputVariableLatencyInfo storageTypeLatencyInfo(const InputDescription& inputDescription,
                                                const StorageTypeAllocation& storageTypes);

} // namespace folder
