#include "sharemill/core/fu_allocation.h"

#include <algorithm>
#include <tuple>

#include "sharemill/core/blockspecific_noop_query.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/sharemill_exception.h"
#include "util/zarn_assert.h"

namespace folder {

namespace {

bool hasRegisterFreeDomainInput(const OperationType& type) {
  for (int i = 0; i < type.getNumInputs(); ++i)
    if (type.getInputIsRegisterFree(i)) return true;
  return false;
}

// A type is time shareable when no input needs a no-op value: a unit of it
// may idle between its operations.
bool isTimeShareable(const OperationType& type, const NoOpQuery& query) {
  for (int i = 0; i < type.getNumInputs(); ++i)
    if (query.inputRequiresNoOpValue(type, i)) return false;
  return true;
}

// An operation's type with the single driver port of each of its
// register-free inputs: operations may share a unit only with equal keys,
// for a register-free input is wired to its driver without storage.
struct FuSharingKey {
  OperationType type;
  std::vector<OpPortPair> ports;

  FuSharingKey(const Operation* op) : type(op->getOpType()) {
    for (int i = 0; i < type.getNumInputs(); ++i) {
      if (!type.getInputIsRegisterFree(i)) continue;
      const std::vector<OpPortPair> drivers = op->getDriverPortList(i);
      if (drivers.size() != 1)
        throw SharemillException("Unable to support multiple channels where there are stateful operations on domain "
                                 "free paths");
      ports.push_back(drivers.front());
    }
  }

  bool operator==(const FuSharingKey& other) const {
    if (type != other.type || ports.size() != other.ports.size()) return false;
    for (std::size_t k = 0; k < ports.size(); ++k)
      if (*ports[k].first != *other.ports[k].first || ports[k].second != other.ports[k].second) return false;
    return true;
  }
  bool operator<(const FuSharingKey& other) const {
    if (type != other.type) return type < other.type;
    if (ports.size() != other.ports.size()) return ports.size() < other.ports.size();
    for (std::size_t k = 0; k < ports.size(); ++k) {
      if (*ports[k].first != *other.ports[k].first) return *ports[k].first < *other.ports[k].first;
      if (ports[k].second != other.ports[k].second) return ports[k].second < other.ports[k].second;
    }
    return false;
  }
};

std::map<OperationType, int> countOperations(const InputDescription& inputDescription) {
  std::map<OperationType, int> counts;
  for (const OperationType& type : inputDescription.getOperationTypes()) counts[type] = 0;
  for (const Operation* op : inputDescription.getOperationsConst()) ++counts[op->getOpType()];
  return counts;
}

int ceilDiv(int a, int b) { return a / b + (a % b != 0 ? 1 : 0); }

// The operations of the type in ascending start time; operations that share
// a step keep their creation order.
std::vector<const Operation*> sortBySchedule(const Schedule& schedule, const InputDescription& inputDescription,
                                             const OperationType& type) {
  std::vector<const Operation*> ops;
  for (const Operation* op : inputDescription.getOperationsConst())
    if (op->getOpType() == type) ops.push_back(op);
  std::stable_sort(ops.begin(), ops.end(), [&](const Operation* a, const Operation* b) {
    return schedule.getScheduleTime(*a) < schedule.getScheduleTime(*b);
  });
  return ops;
}

std::vector<FuDescription*> createUnits(int numFus, const OperationType& type, MachineComponentFactory& factory,
                                        MachineComponentDatabase& database) {
  std::vector<FuDescription*> units;
  for (int k = 0; k < numFus; ++k) {
    units.push_back(factory.createFuDescription(type));
    database.addFunctionalUnit(units.back());
  }
  return units;
}

} // namespace

FuResourceRequirements FuAllocation::calculateMinimalResourceRequirements(int maxLatency, int foldingFactor,
                                                                          int numChannels,
                                                                          const InputDescription& inputDescription) {
  ZARN_ASSERT(numChannels >= 1, nullptr);
  // A latency constraint below 0 (accepted by the folding entry) leaves no
  // step; each operation then gets a step, and a unit, of its own.
  const int slots = std::max(1, std::min(maxLatency, foldingFactor - 1) + 1);
  const int perUnit = ceilDiv(slots, numChannels);
  const NoOpQuery query{};
  FuResourceRequirements requirements;
  for (const auto& [type, count] : countOperations(inputDescription)) {
    int required = 0;
    if (!isTimeShareable(type, query)) {
      required = count;
    } else if (hasRegisterFreeDomainInput(type)) {
      std::set<FuSharingKey> keys;
      for (const Operation* op : inputDescription.getOperationsConst())
        if (op->getOpType() == type) keys.insert(FuSharingKey(op));
      required = static_cast<int>(keys.size());
    } else {
      required = ceilDiv(count, perUnit);
    }
    requirements.setNumFUsOfTypeRequired(type, required);
  }
  return requirements;
}

FuAllocation FuAllocation::generateComponentsAndAllocation(const Schedule* schedule,
                                                           const FuResourceRequirements& requirements,
                                                           const boost::shared_ptr<MachineComponentFactory>& factory,
                                                           const boost::shared_ptr<MachineComponentDatabase>& database,
                                                           const InputDescription& inputDescription) {
  FuAllocation fuAllocation(database, inputDescription);
  const std::vector<OperationType> types = inputDescription.getOperationTypes();

  // Types with register-free inputs: the least loaded unit that is free or
  // bound to the operation's key. An operation whose key has a unit takes a
  // free one only while more free units remain than keys without a unit, so
  // that no key is left without one.
  for (const OperationType& type : types) {
    if (!hasRegisterFreeDomainInput(type)) continue;
    const std::vector<FuDescription*> units =
        createUnits(requirements.getNumFUsOfTypeRequired(type), type, *factory, *database);
    using QueueElement = std::tuple<int, int, FuDescription*>;  // operations, creation index, unit
    std::set<QueueElement> fuAllocationQueue;
    for (std::size_t k = 0; k < units.size(); ++k) fuAllocationQueue.emplace(0, static_cast<int>(k), units[k]);
    const std::vector<const Operation*> ops = sortBySchedule(*schedule, inputDescription, type);
    std::set<FuSharingKey> keysWithoutUnit;
    for (const Operation* op : ops) keysWithoutUnit.insert(FuSharingKey(op));
    std::map<const FuDescription*, FuSharingKey, FuDescriptionPtrCompare> boundKeys;
    for (const Operation* op : ops) {
      const FuSharingKey key(op);
      const bool keyHasUnit = keysWithoutUnit.count(key) == 0;
      const std::size_t freeUnits = units.size() - boundKeys.size();
      auto it = fuAllocationQueue.begin();
      for (; it != fuAllocationQueue.end(); ++it) {
        auto bound = boundKeys.find(std::get<2>(*it));
        if (bound == boundKeys.end() ? !keyHasUnit || freeUnits > keysWithoutUnit.size() : bound->second == key)
          break;
      }
      ZARN_ASSERT(it != fuAllocationQueue.end(), nullptr);
      const QueueElement* fuAllocationElement = &*it;
      ZARN_ASSERT(fuAllocationElement, nullptr);
      auto [count, index, unit] = *fuAllocationElement;
      fuAllocationQueue.erase(it);
      if (!boundKeys.count(unit)) {
        boundKeys.emplace(unit, key);
        keysWithoutUnit.erase(key);
      }
      fuAllocation.m_opToFudMap[op] = unit;
      fuAllocationQueue.emplace(count + 1, index, unit);
    }
  }

  // The other types: cyclically in schedule order.
  for (const OperationType& type : types) {
    if (hasRegisterFreeDomainInput(type)) continue;
    const int numFus = requirements.getNumFUsOfTypeRequired(type);
    ZARN_ASSERT(numFus > 0, nullptr);
    const std::vector<FuDescription*> units = createUnits(numFus, type, *factory, *database);
    int opsCount = 0;
    for (const Operation* op : sortBySchedule(*schedule, inputDescription, type))
      fuAllocation.m_opToFudMap[op] = units[static_cast<std::size_t>(opsCount++ % numFus)];
    ZARN_ASSERT(opsCount >= numFus, nullptr);
  }

  ZARN_ASSERT(fuAllocation.checkValid(), nullptr);
  ZARN_ASSERT(fuAllocation.checkComplete(), nullptr);
  return fuAllocation;
}

void FuAllocation::relaxResourceRequirements(FuResourceRequirements& requirements,
                                             const InputDescription& inputDescription) {
  const std::map<OperationType, int> counts = countOperations(inputDescription);
  double largest = 0.0;
  const OperationType* chosen = nullptr;
  for (const OperationType& type : inputDescription.getOperationTypes()) {
    const double perUnit =
        static_cast<double>(counts.at(type)) / static_cast<double>(requirements.getNumFUsOfTypeRequired(type));
    if (perUnit > largest) {
      largest = perUnit;
      chosen = &counts.find(type)->first;
    }
  }
  if (chosen) requirements.setNumFUsOfTypeRequired(*chosen, requirements.getNumFUsOfTypeRequired(*chosen) + 1);
}

FuAllocation::FuAllocation(boost::shared_ptr<const MachineComponentDatabase> database,
                           const InputDescription& inputDescription)
    : m_inputDescription(inputDescription), m_database(std::move(database)) {}

FuDescription* FuAllocation::getFuDescription(const Operation* op) const {
  auto it = m_opToFudMap.find(op);
  ZARN_ASSERT(it != m_opToFudMap.end(), nullptr);
  return it->second;
}

void FuAllocation::setFuDescription(const Operation* op, FuDescription* fud) { m_opToFudMap[op] = fud; }

bool FuAllocation::checkValid() const {
  for (const auto& [op, fud] : m_opToFudMap)
    if (!m_inputDescription.operationExists(op) || !m_database->functionalUnitExists(fud)) return false;
  return true;
}

bool FuAllocation::checkComplete() const {
  for (const Operation* op : m_inputDescription.getOperationsConst())
    if (!m_opToFudMap.count(op)) return false;
  return true;
}

FuAllocationReverse::FuAllocationReverse(const InputDescription& inputDescription, const FuAllocation& allocation) {
  for (const Operation* op : inputDescription.getOperationsConst())
    m_fudToOpSetMap[allocation.getFuDescription(op)].insert(op);
}

FuAllocationReverse::OperationSet FuAllocationReverse::getAllocatedOperations(const FuDescription* fud) const {
  auto it = m_fudToOpSetMap.find(fud);
  ZARN_ASSERT(it != m_fudToOpSetMap.end(), nullptr);
  return it->second;
}

} // namespace folder
