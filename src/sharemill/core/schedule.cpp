/*
 * Keeps the timesteps of a scheduled design in maps keyed by operation, variable and variable
 * read, and derives the program length from them. A scheduler fills the maps through the setters;
 * the getters assert that an entry exists, so a time must be set before it is asked for. Start
 * times also feed the system latency, the read-time sets and the log.
 */
#include "sharemill/core/schedule.h"

#include <algorithm>
#include <vector>

#include <boost/format.hpp>

#include "sharemill/core/folder_log.h"
#include "util/zarn_assert.h"
#include "vorsk/key_constants.h"

namespace folder {

Schedule::Schedule() : m_systemLatency(0), m_unconstrainedLatency(0), m_numChannels(1) {}
// A copy has its own maps but points to the same operations, which must outlive both schedules.
Schedule::Schedule(const Schedule& other) = default;
Schedule& Schedule::operator=(const Schedule& other) = default;
Schedule::~Schedule() = default;

void Schedule::setScheduleTime(const Operation& op, int time) {
  m_scheduleMap[&op] = time;
  // The latency follows the output's latest set time even when that is earlier than before; until
  // an output is set it stays 0.
  if (op.getOpType().getBlockTypeRef() == vorsk::PureValueRef(vorsk::A_OUTPUT_BLOCK)) m_systemLatency = time;
}

int Schedule::getScheduleTime(const Operation& op) const {
  auto it = m_scheduleMap.find(&op);
  ZARN_ASSERT(it != m_scheduleMap.end(), nullptr);
  return it->second;
}

void Schedule::setVariableWriteTime(const Variable& variable, int time) {
  m_variableWriteTimeMap.insert_or_assign(variable, time);
}

int Schedule::getVariableWriteTime(const Variable& variable) const {
  auto it = m_variableWriteTimeMap.find(variable);
  ZARN_ASSERT(it != m_variableWriteTimeMap.end(), nullptr);
  return it->second;
}

void Schedule::setVariableReadOpTime(const VariableRead& read, int time) {
  m_varReadOpTimeMap.insert_or_assign(read, time);
}

int Schedule::getVariableReadOpTime(const VariableRead& read) const {
  auto it = m_varReadOpTimeMap.find(read);
  ZARN_ASSERT(it != m_varReadOpTimeMap.end(), nullptr);
  return it->second;
}

// Derived from the readers' start times, not from the stored read times, so each reader must
// already be scheduled. A reader that starts at 5 and reads on channel 2 adds step 7; readers that
// share a step add it once.
std::set<int> Schedule::getVariableReadTimesSet(const Variable& variable) const {
  std::set<int> times;
  for (const TerminalSpecification& drivenSpec :
       variable.getOperation()->getDrivenList(variable.getPortNum(), variable.getChannelNum())) {
    ZARN_ASSERT(drivenSpec.getNumChannels() == 1, nullptr);
    times.insert(getScheduleTime(*drivenSpec.getOpPortPair().first) + drivenSpec.getBaseChannelNum());
  }
  return times;
}

int Schedule::getLastScheduleTime() const {
  int last = 0;
  for (const auto& entry : m_scheduleMap) last = std::max(last, entry.second);
  return last;
}

int Schedule::getLastVariableWriteTime() const {
  int last = 0;
  for (const auto& entry : m_variableWriteTimeMap) last = std::max(last, entry.second);
  return last;
}

// The last operation is still busy with its later channels after it starts. With a last start of
// 6, 4 channels and a last write at 8, the last event is at 6 + 4 - 1 = 9.
int Schedule::getLastEventTimestep() const {
  return std::max(getLastScheduleTime() + m_numChannels - 1, getLastVariableWriteTime());
}

// Timesteps count from 0, hence the extra one: a last event at 9 gives 10 steps, and an empty
// schedule with one channel gives 1.
int Schedule::getProgramLength() const { return getLastEventTimestep() + 1; }

void Schedule::log() const {
  if (g_folderLog == nullptr) return;
  g_folderLog->log(1, boost::format("Latency of system: %d\n") % m_systemLatency);
  g_folderLog->log(1, boost::format("Unconstrained latency: %d\n") % m_unconstrainedLatency);
  g_folderLog->log(1, "Schedule times of operations:\n");
  // The map iterates in identifier order; a stable sort by time keeps that
  // order within one timestep.
  std::vector<std::pair<int, const Operation*>> byTime;
  for (const auto& entry : m_scheduleMap) byTime.emplace_back(entry.second, entry.first);
  std::stable_sort(byTime.begin(), byTime.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [time, op] : byTime)
    g_folderLog->log(1, boost::format("\tTimestep %d, Operation: %d:%s \n") % time % op->getUniqueIdentifier() %
                            op->getName());
}

} // namespace folder
