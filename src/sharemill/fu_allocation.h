#pragma once
// The allocation of operations to functional units, and its reverse: the
// operations each unit carries.

#include <map>
#include <set>

#include <boost/shared_ptr.hpp>

#include "sharemill/machine_component_desc.h"
#include "sharemill/operation.h"

namespace folder {

class AllocationTestAccess;
class InputDescription;

class FuAllocation {
public:
  FuAllocation(const FuAllocation&) = default;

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
