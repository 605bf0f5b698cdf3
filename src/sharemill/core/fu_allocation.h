#pragma once
// How many functional units of each operation type the folded machine
// gets, the allocation of operations to units, and its reverse: the
// operations each unit carries.
//
// The folding driver computes the minimal requirements once from the
// latency constraint, the folding factor and the channel count, then
// allocates (fresh units from a fresh factory) and runs the
// unit-constrained scheduler; after each failure it relaxes the
// requirements by one unit of the most loaded type and tries again.

#include <map>
#include <set>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/operation.h"
#include "util/zarn_assert.h"

namespace folder {

class AllocationTestAccess;
class InputDescription;
class Schedule;

// The number of units required per operation type.
class FuResourceRequirements {
public:
  // The type must have an entry.
  int getNumFUsOfTypeRequired(const OperationType& type) const {
    auto it = m_opTypeToNumRequiredMap.find(type);
    ZARN_ASSERT(it != m_opTypeToNumRequiredMap.end(), nullptr);
    return it->second;
  }
  void setNumFUsOfTypeRequired(const OperationType& type, int numRequired) {
    m_opTypeToNumRequiredMap.insert_or_assign(type, numRequired);
  }
  const std::map<OperationType, int>& getRequirements() const { return m_opTypeToNumRequiredMap; }

private:
  std::map<OperationType, int> m_opTypeToNumRequiredMap;
};

class FuAllocation {
public:
  FuAllocation(const FuAllocation&) = default;

  // The units each operation type needs at the least: as many units as
  // operations for a type whose inputs need no-op values; one unit per
  // distinct sharing key (the type and the single driver of each
  // register-free input) for a type with register-free inputs; otherwise
  // enough units for each to carry the operations that fit in the
  // available steps (min(latency, folding factor - 1) + 1, at least one)
  // divided among the channels. A register-free input with other than one
  // driver port is refused with a SharemillException.
  static FuResourceRequirements calculateMinimalResourceRequirements(int maxLatency, int foldingFactor,
                                                                     int numChannels,
                                                                     const InputDescription& inputDescription);
  // Creates the required units in the factory and the database and
  // allocates every operation: operations of a type with register-free
  // inputs to the least loaded unit that is free or bound to its sharing
  // key, the others cyclically in schedule order. The result is valid and
  // complete.
  static FuAllocation generateComponentsAndAllocation(const Schedule* schedule,
                                                      const FuResourceRequirements& requirements,
                                                      const boost::shared_ptr<MachineComponentFactory>& factory,
                                                      const boost::shared_ptr<MachineComponentDatabase>& database,
                                                      const InputDescription& inputDescription);
  // One more unit for the type whose units carry the most operations each
  // (ties to the first type).
  static void relaxResourceRequirements(FuResourceRequirements& requirements,
                                        const InputDescription& inputDescription);

  // The unit the operation is allocated to; an operation without one is an
  // internal restriction.
  FuDescription* getFuDescription(const Operation* op) const;
  // Inserts or overwrites the operation's unit.
  void setFuDescription(const Operation* op, FuDescription* fud);
  // Every entry names an operation of the description and a unit of the
  // database.
  bool checkValid() const;
  // Every operation of the description has an entry.
  bool checkComplete() const;

private:
  // Allocations are made by the allocation algorithms and, in tests, through
  // AllocationTestAccess.
  friend class AllocationTestAccess;
  FuAllocation(boost::shared_ptr<const MachineComponentDatabase> database, const InputDescription& inputDescription);

  const InputDescription& m_inputDescription;
  boost::shared_ptr<const MachineComponentDatabase> m_database;
  std::map<const Operation*, FuDescription*, OperationPtrCompare> m_opToFudMap;
};

class FuAllocationReverse {
public:
  using OperationSet = std::set<const Operation*, OperationPtrCompare>;

  // Every unit that carries operations, with the set of its operations.
  FuAllocationReverse(const InputDescription& inputDescription, const FuAllocation& allocation);

  // A copy of the unit's operations; a unit without operations is an
  // internal restriction.
  OperationSet getAllocatedOperations(const FuDescription* fud) const;
  // Whether the unit carries at least one operation.
  bool hasAllocatedOperations(const FuDescription* fud) const { return m_fudToOpSetMap.count(fud) != 0; }

private:
  std::map<const FuDescription*, OperationSet, FuDescriptionPtrCompare> m_fudToOpSetMap;
};

} // namespace folder
