#pragma once
// The result of scheduling a folded design: the timestep at which every
// scheduled operation starts, at which every variable is written and at
// which every variable read happens, with the latency of the system and the
// number of channels. An operation with N channels that starts at t handles
// channel c at t + c. The schedule refers to the operations of an input
// description; it does not own them.

#include <cstdint>
#include <map>
#include <set>

#include <boost/iterator/transform_iterator.hpp>

#include "sharemill/core/operation.h"

namespace folder {

class Schedule {
public:
  using ScheduleMap = std::map<const Operation*, int, OperationPtrCompare>;

  // Maps an entry of the start-time map to its operation.
  struct IteratorTransformFunc {
    const Operation& operator()(const ScheduleMap::value_type& entry) const { return *entry.first; }
  };
  using const_iterator = boost::transform_iterator<IteratorTransformFunc, ScheduleMap::const_iterator>;

  Schedule();
  Schedule(const Schedule& other);
  Schedule& operator=(const Schedule& other);
  ~Schedule();

  // Sets or replaces the start time; the time of an output block's
  // operation becomes the system latency (the one set last wins).
  void setScheduleTime(const Operation& op, int time);
  int getScheduleTime(const Operation& op) const;
  void setVariableWriteTime(const Variable& variable, int time);
  int getVariableWriteTime(const Variable& variable) const;
  void setVariableReadOpTime(const VariableRead& read, int time);
  int getVariableReadOpTime(const VariableRead& read) const;
  // The timesteps at which the variable's readers read it: each driven
  // one-channel terminal's start time plus its channel.
  std::set<int> getVariableReadTimesSet(const Variable& variable) const;

  // The largest start time, at least 0.
  int getLastScheduleTime() const;
  // The largest write time, at least 0.
  int getLastVariableWriteTime() const;
  // max(last start time + channels - 1, last write time).
  int getLastEventTimestep() const;
  // The number of timesteps of the machine's program.
  int getProgramLength() const;

  int getScheduleLatency() const { return m_systemLatency; }
  void setUnconstrainedLatency(int latency) { m_unconstrainedLatency = latency; }
  int getUnconstrainedLatency() const { return m_unconstrainedLatency; }
  void setNumChannels(int numChannels) { m_numChannels = numChannels; }
  int getNumChannels() const { return m_numChannels; }

  // The number of operations with a start time.
  std::uint64_t size() const { return m_scheduleMap.size(); }
  // The scheduled operations in ascending unique-identifier order.
  const_iterator begin() const { return const_iterator(m_scheduleMap.begin(), IteratorTransformFunc()); }
  const_iterator end() const { return const_iterator(m_scheduleMap.end(), IteratorTransformFunc()); }

  // Writes the latencies and the start times, grouped by time, to the folder
  // log at level 1; nothing when no folder log is open.
  void log() const;

private:
  ScheduleMap m_scheduleMap;
  std::map<Variable, int> m_variableWriteTimeMap;
  std::map<VariableRead, int> m_varReadOpTimeMap;
  int m_systemLatency;
  int m_unconstrainedLatency;
  // One channel until the creator sets the count.
  int m_numChannels;
};

} // namespace folder
