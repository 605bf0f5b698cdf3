#pragma once
// What a generation run hands back to its caller besides the core models:
// the schedule times generation worked out for each schedule query key of
// the design, and the delay it gave each named delay group of each model.

#include <memory>
#include <string>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Design;
class Model;

// The schedule times per query key ("scheduleQueryKey" of a block): the
// cycles of the block's input ports, then of its output wires. Keys are
// the same key when they hold the same interned value. Copies hold the
// same content and are independent of each other.
class SchedulingInfo {
public:
  // Empty, for the design (kept, not used).
  explicit SchedulingInfo(const Design& design);
  SchedulingInfo(const SchedulingInfo& other);
  SchedulingInfo& operator=(const SchedulingInfo& other);
  ~SchedulingInfo();

  // Every key, in the map's order (by the identity of the key's value).
  std::vector<PureValueRef> getQueryKeys() const;
  // The times stored under the key; null when the key has none.
  ValueRefBase<PureTupleValue> getScheduleTimesForQueryKey(PureValueRef key);
  // Stores the times under the key, replacing what was there.
  void setScheduleTimesForQueryKey(PureValueRef key, ValueRefBase<PureTupleValue> times);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The delay per delay group of each model. Models are known by their name
// only: two models of one name share an entry. Group names are compared
// byte by byte, a name before a longer one it begins. Copies hold the same
// content and are independent of each other.
class DelayGroupInfo {
public:
  DelayGroupInfo();
  DelayGroupInfo(const DelayGroupInfo& other);
  DelayGroupInfo& operator=(const DelayGroupInfo& other);
  ~DelayGroupInfo();

  // The delay of the model's group; -1 when the model or the group has none.
  int getDelayForGroup(const Model* model, const std::string& group);
  // Stores a delay of 0 or more under (model name, group), replacing an
  // earlier one; a negative delay is not stored and an earlier one stays.
  void setDelayForGroup(const Model* model, const std::string& group, int delay);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace vorsk
