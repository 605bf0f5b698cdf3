// Schedule times of query keys and delays of delay groups.

#include "emitkit/scheduling_info.h"

#include <map>

#include "vorsk/design.h"

namespace vorsk {

struct SchedulingInfo::Impl {
  const Design* design = nullptr;
  std::map<PureValueRef, ValueRefBase<PureTupleValue>> times;
};

SchedulingInfo::SchedulingInfo(const Design& design) : m_impl(std::make_unique<Impl>()) { m_impl->design = &design; }

// Declaring the copy operations suppresses the implicit moves, so no object is left without an
// Impl, and dereferencing other.m_impl is valid here and in the assignment.
SchedulingInfo::SchedulingInfo(const SchedulingInfo& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

SchedulingInfo& SchedulingInfo::operator=(const SchedulingInfo& other) {
  if (this != &other) *m_impl = *other.m_impl;
  return *this;
}

SchedulingInfo::~SchedulingInfo() = default;

std::vector<PureValueRef> SchedulingInfo::getQueryKeys() const {
  std::vector<PureValueRef> keys;
  keys.reserve(m_impl->times.size());
  for (const auto& entry : m_impl->times) keys.push_back(entry.first);
  return keys;
}

ValueRefBase<PureTupleValue> SchedulingInfo::getScheduleTimesForQueryKey(PureValueRef key) {
  // Unlike operator[], find adds no entry, so asking for an unknown key does not make it appear in
  // getQueryKeys.
  auto it = m_impl->times.find(key);
  return it == m_impl->times.end() ? ValueRefBase<PureTupleValue>() : it->second;
}

// Null times are stored too and make the key appear in getQueryKeys; runVorskGeneration filters
// them out before it calls this.
void SchedulingInfo::setScheduleTimesForQueryKey(PureValueRef key, ValueRefBase<PureTupleValue> times) {
  m_impl->times[key] = times;
}

struct DelayGroupInfo::Impl {
  // std::string orders byte by byte (as unsigned characters), a prefix first.
  std::map<PureValueRef, std::map<std::string, int>> delays;
};

DelayGroupInfo::DelayGroupInfo() : m_impl(std::make_unique<Impl>()) {}

DelayGroupInfo::DelayGroupInfo(const DelayGroupInfo& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

DelayGroupInfo& DelayGroupInfo::operator=(const DelayGroupInfo& other) {
  if (this != &other) *m_impl = *other.m_impl;
  return *this;
}

DelayGroupInfo::~DelayGroupInfo() = default;

int DelayGroupInfo::getDelayForGroup(const Model* model, const std::string& group) {
  // The model must not be null, since its name is the outer key. Both lookups use find, so a query
  // creates no entries.
  auto byModel = m_impl->delays.find(model->getName());
  if (byModel == m_impl->delays.end()) return -1;
  auto byGroup = byModel->second.find(group);
  return byGroup == byModel->second.end() ? -1 : byGroup->second;
}

void DelayGroupInfo::setDelayForGroup(const Model* model, const std::string& group, int delay) {
  // Keeps -1 free to mean no delay. After 3 is stored for a group, a call with -1 leaves the 3;
  // for a new model it creates no entry.
  if (delay < 0) return;
  m_impl->delays[model->getName()][group] = delay;
}

} // namespace vorsk
