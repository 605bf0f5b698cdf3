/*
 * Keeps the results of storage allocation and answers lookups on them. A StorageTypeAllocation is
 * filled with kinds first and copied into a StorageAllocation, which then maps stored variables to
 * storage implementations and takes the dual-memory word numbers. StorageAllocationReverse turns
 * the finished mapping round by walking the variables of the operations. Lookups assert that an
 * entry exists instead of returning a default, so the tables must be filled before they are read.
 */
#include "sharemill/core/storage_allocation.h"

#include "sharemill/core/input_description.h"
#include "util/zarn_assert.h"

namespace folder {

StorageTypeAllocation::StorageTypeAllocation(const InputDescription& inputDescription)
    : m_inputDescription(inputDescription) {}

StorageImplementationType StorageTypeAllocation::getStorageType(const Variable& variable) const {
  auto it = m_varToSiTypeMap.find(variable);
  ZARN_ASSERT(it != m_varToSiTypeMap.end(), nullptr);
  return it->second;
}

void StorageTypeAllocation::setStorageType(const Variable& variable, const StorageImplementationType& type) {
  m_varToSiTypeMap.insert_or_assign(variable, type);
}

int internal::DualMemRegisterAllocationInternal::getRegisterNum(const Variable& variable) const {
  auto it = m_regNumMap.find(variable);
  ZARN_ASSERT(it != m_regNumMap.end(), nullptr);
  return it->second;
}

int DualMemRegisterAllocation::getRegisterNum(const Variable& variable) const {
  ZARN_ASSERT(m_valid, nullptr);
  return m_internal->getRegisterNum(variable);
}

// Copies taken before this call hold no record and stay invalid; copies taken after it share the
// map, so a number set through one is seen by the others.
void DualMemRegisterAllocation::setValid() {
  if (!m_valid) m_internal = boost::shared_ptr<internal::DualMemRegisterAllocationInternal>(
                    new internal::DualMemRegisterAllocationInternal());
  m_valid = true;
}

void DualMemRegisterAllocation::setRegisterNum(const Variable& variable, int regNum) {
  ZARN_ASSERT(m_valid, nullptr);
  m_internal->m_regNumMap.insert_or_assign(variable, regNum);
}

// The kinds are copied here, so a later setStorageType on the caller's object does not reach this
// allocation. The input description is held by reference and must outlive it.
StorageAllocation::StorageAllocation(const StorageTypeAllocation& typeAllocation,
                                     const boost::shared_ptr<const MachineComponentDatabase>& database,
                                     const InputDescription& inputDescription)
    : m_storageTypeAllocation(typeAllocation), m_inputDescription(inputDescription),
      m_machineComponentDatabaseRef(database) {}

// Storage has to be added to the database before a variable is bound to it. Setting the same
// variable again replaces its storage.
void StorageAllocation::setSiDescription(const Variable& var, const SiDescription* siDescription) {
  ZARN_ASSERT(m_inputDescription.variableExists(var), nullptr);
  ZARN_ASSERT(m_machineComponentDatabaseRef->storageImplementationExists(siDescription), nullptr);
  m_varToSidMap.insert_or_assign(var, siDescription);
}

const SiDescription* StorageAllocation::getSiDescription(const Variable& variable) const {
  auto it = m_varToSidMap.find(variable);
  ZARN_ASSERT(it != m_varToSidMap.end(), nullptr);
  return it->second;
}

bool StorageAllocation::isStoredVariable(const Variable& variable) const {
  return m_storageTypeAllocation.getStorageType(variable) != SI_NONE;
}

// An empty map passes: this tests the entries that exist, while checkComplete looks for the ones
// that are missing.
bool StorageAllocation::checkValid() const {
  for (const auto& [variable, sid] : m_varToSidMap)
    if (!m_inputDescription.variableExists(variable) || !m_machineComponentDatabaseRef->storageImplementationExists(sid))
      return false;
  return true;
}

bool StorageAllocation::checkComplete() const {
  bool complete = true;
  for (const Operation* op : m_inputDescription.getOperationsConst())
    for (const Variable& variable : op->getVariables())
      // The type is asked for every variable, so that one without a type is
      // always reported.
      if (m_storageTypeAllocation.getStorageType(variable) != SI_NONE && !m_varToSidMap.count(variable))
        complete = false;
  return complete;
}

void StorageAllocation::setDualMemRegisterAllocation(const DualMemRegisterAllocation& allocation) {
  m_dualMemRegisterAllocation = allocation;
}

DualMemRegisterAllocation StorageAllocation::getDualMemRegisterAllocation() const {
  ZARN_ASSERT(m_dualMemRegisterAllocation.valid(), nullptr);
  return m_dualMemRegisterAllocation;
}

// The kind is tested first because getSiDescription asserts on a variable without storage. For the
// same reason the allocation has to satisfy checkComplete before it is reversed.
StorageAllocationReverse::StorageAllocationReverse(const InputDescription& inputDescription,
                                                   const StorageAllocation& allocation) {
  for (const Operation* op : inputDescription.getOperationsConst())
    for (const Variable& variable : op->getVariables())
      if (allocation.getStorageTypeAllocation().getStorageType(variable) != SI_NONE)
        m_sidToVarSetMap[allocation.getSiDescription(variable)].insert(variable);
}

StorageAllocationReverse::VariableSet StorageAllocationReverse::getAllocatedVariables(
    const SiDescription* sid) const {
  auto it = m_sidToVarSetMap.find(sid);
  ZARN_ASSERT(it != m_sidToVarSetMap.end(), nullptr);
  return it->second;
}

} // namespace folder
