/*
 * Keeps a map from operations to the functional units that carry them, and inverts it. Entries may
 * be set in any order, so completeness and validity are separate checks over the finished map. The
 * reverse is a snapshot taken at construction: later calls of setFuDescription do not reach it.
 */
#include "sharemill/fu_allocation.h"

#include "sharemill/input_description.h"
#include "util/zarn_assert.h"

namespace folder {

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
  // Only entries that are present are tested, so an empty allocation passes here and fails
  // checkComplete once the description has an operation.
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
  // Each operation needs a unit by now, since getFuDescription asserts on a missing entry. Units
  // without operations get no key.
  for (const Operation* op : inputDescription.getOperationsConst())
    m_fudToOpSetMap[allocation.getFuDescription(op)].insert(op);
}

FuAllocationReverse::OperationSet FuAllocationReverse::getAllocatedOperations(const FuDescription* fud) const {
  auto it = m_fudToOpSetMap.find(fud);
  ZARN_ASSERT(it != m_fudToOpSetMap.end(), nullptr);
  return it->second;
}

} // namespace folder
