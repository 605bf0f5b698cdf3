#pragma once
// The records of storage allocation: the storage kind of every variable,
// the storage implementation that holds every stored variable with the word
// numbers of variables kept in dual memories, and the reverse: the
// variables each storage implementation holds.

#include <map>
#include <set>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/operation.h"

namespace folder {

class AllocationTestAccess;
class InputDescription;
class StorageAllocatorImpl;

class StorageTypeAllocation {
public:
  explicit StorageTypeAllocation(const InputDescription& inputDescription);
  StorageTypeAllocation(const StorageTypeAllocation&) = default;
  StorageTypeAllocation& operator=(const StorageTypeAllocation&) = delete;

  // A variable without an entry is an internal restriction.
  StorageImplementationType getStorageType(const Variable& variable) const;
  void setStorageType(const Variable& variable, const StorageImplementationType& type);

private:
  const InputDescription& m_inputDescription;
  std::map<Variable, StorageImplementationType, VariableCompare> m_varToSiTypeMap;
};

namespace internal {
class DualMemRegisterAllocationInternal {
public:
  int getRegisterNum(const Variable& variable) const;
  std::map<Variable, int, VariableCompare> m_regNumMap;
};
} // namespace internal

// The word number (register number) of each variable kept in a dual
// memory. Copies share one record.
class DualMemRegisterAllocation {
public:
  DualMemRegisterAllocation() : m_valid(false) {}
  DualMemRegisterAllocation(const DualMemRegisterAllocation&) = default;
  DualMemRegisterAllocation& operator=(const DualMemRegisterAllocation&) = default;
  ~DualMemRegisterAllocation() = default;

  bool valid() const { return m_valid; }
  int getRegisterNum(const Variable& variable) const;

private:
  // The storage allocator builds the record once all dual memories are
  // filled.
  friend class StorageAllocatorImpl;
  friend class AllocationTestAccess;
  // Makes the record valid, with a new empty map when it was not; a valid
  // record keeps its numbers.
  void setValid();
  void setRegisterNum(const Variable& variable, int regNum);

  bool m_valid;
  boost::shared_ptr<internal::DualMemRegisterAllocationInternal> m_internal;
};

class StorageAllocation {
public:
  StorageAllocation(const StorageTypeAllocation& typeAllocation,
                    const boost::shared_ptr<const MachineComponentDatabase>& database,
                    const InputDescription& inputDescription);
  StorageAllocation(const StorageAllocation&) = default;
  StorageAllocation& operator=(const StorageAllocation&) = delete;

  // The variable must be known to the description and the storage held by
  // the database.
  void setSiDescription(const Variable& variable, const SiDescription* siDescription);
  const SiDescription* getSiDescription(const Variable& variable) const;
  // The variable's storage kind is not SI_NONE.
  bool isStoredVariable(const Variable& variable) const;
  bool checkValid() const;
  // Every stored variable of every operation has a storage implementation.
  bool checkComplete() const;
  void setDualMemRegisterAllocation(const DualMemRegisterAllocation& allocation);
  DualMemRegisterAllocation getDualMemRegisterAllocation() const;
  const StorageTypeAllocation& getStorageTypeAllocation() const { return m_storageTypeAllocation; }

private:
  StorageTypeAllocation m_storageTypeAllocation;
  const InputDescription& m_inputDescription;
  boost::shared_ptr<const MachineComponentDatabase> m_machineComponentDatabaseRef;
  std::map<Variable, const SiDescription*, VariableCompare> m_varToSidMap;
  DualMemRegisterAllocation m_dualMemRegisterAllocation;
};

class StorageAllocationReverse {
public:
  using VariableSet = std::set<Variable, VariableCompare>;

  StorageAllocationReverse(const InputDescription& inputDescription, const StorageAllocation& allocation);
  StorageAllocationReverse(const StorageAllocationReverse&) = default;
  StorageAllocationReverse& operator=(const StorageAllocationReverse&) = default;

  // A copy of the variables the storage holds; storage that holds none is
  // an internal restriction.
  VariableSet getAllocatedVariables(const SiDescription* sid) const;

private:
  std::map<const SiDescription*, VariableSet, SiDescriptionPtrCompare> m_sidToVarSetMap;
};

} // namespace folder
