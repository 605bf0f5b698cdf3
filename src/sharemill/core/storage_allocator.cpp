/*
 * Decides how operation results are kept between their write and their reads, and builds the
 * storage for them. determineStorageTypes picks a kind per variable from the schedule,
 * refineStorageTypes can then move dual-memory variables to delay chains, and
 * generateAndAllocateStorage packs variables into bins and turns the bins into storage
 * descriptions in the database. The bins share one VariableTimes cache of write steps, read steps
 * and lifetimes, so the schedule must stay unchanged during an allocation. A bin is asked with
 * canAddVariable before addVariable, except when it is new and empty.
 */
#include "sharemill/core/storage_allocator.h"

#include <algorithm>
#include <cstdint>

#include "device/device.h"
#include "sharemill/core/folder_utils.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/schedule.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"

namespace folder {

// ---------------------------------------------------------------- storage-type choice

StorageImplementationType chooseStorageType(const Variable& variable, const Schedule& schedule,
                                            const device::Device* device, int numOpsOnFu) {
  const std::set<int> reads = schedule.getVariableReadTimesSet(variable);
  if (reads.empty()) return SI_NONE;
  bool memoryAllowed = device == nullptr || device->SupportsLOGRAM();
  if (util::GetFeatureBooleanWithDefault("ShareMillUseMemoryAllocationOf151", false)) {
    memoryAllowed = true;
  } else if (!memoryAllowed && util::FeatureIsDefined("ShareMillMinMemoryFill")) {
    // Computed in 64 bits: a large fill setting or word width must not
    // overflow.
    const std::int64_t minFill = util::GetFeatureInteger("ShareMillMinMemoryFill");
    const std::int64_t width = FolderUtils::getBitWidth(
        variable.getOperation()->getOpType().getOutputType(variable.getPortNum()));
    // The right side grows by one minFill for each full 36 of width. With minFill 100 and 4
    // operations on the unit, width 32 gives 128 >= 100 and allows memory, while width 40 gives
    // 160 >= 200 and does not.
    memoryAllowed = width * numOpsOnFu >= minFill * (width / 36 + 1);
  }
  const StorageImplementationType longLived = memoryAllowed ? SI_DUAL_MEM : SI_REGISTER;
  const int write = schedule.getVariableWriteTime(variable);
  // A read step below the write step means the value is held past the end of the schedule into the
  // next pass. A delay chain cannot serve it, since its taps need read - write to be at least 0.
  for (int read : reads)
    if (read < write) return longLived;
  const int lifetime = std::max(*reads.rbegin(), 0) - write;
  // With memory allowed, a write at 3 and a last read at 18 give 15 and a delay chain; a last read
  // at 19 gives 16 and a dual memory. Without memory the limit is 1, so from a lifetime of 2 on
  // the variable goes to a register.
  return lifetime > (memoryAllowed ? 15 : 1) ? longLived : SI_DELAY_CHAIN;
}

StorageTypeAllocation determineStorageTypes(const InputDescription& inputDescription, const Schedule& schedule,
                                            const FuAllocation& fuAllocation) {
  StorageTypeAllocation storageTypes(inputDescription);
  const FuAllocationReverse reverse(inputDescription, fuAllocation);
  for (const Operation* op : inputDescription.getOperationsConst()) {
    const OperationType type = op->getOpType();
    for (const Variable& variable : op->getVariables()) {
      // Unscheduled operations and register-free outputs skip the lifetime rules, so they get
      // SI_FEEDTHROUGH even when nothing reads them.
      if (!type.isScheduledOpType() || type.getOutputIsRegisterFree(variable.getPortNum())) {
        storageTypes.setStorageType(variable, SI_FEEDTHROUGH);
        continue;
      }
      const int numOpsOnFu =
          static_cast<int>(reverse.getAllocatedOperations(fuAllocation.getFuDescription(op)).size());
      storageTypes.setStorageType(variable,
                                  chooseStorageType(variable, schedule, inputDescription.getDevice(), numOpsOnFu));
    }
  }
  return storageTypes;
}

// Changes at most one variable per call. Each true result leaves one SI_DUAL_MEM entry fewer, so
// calling it until it returns false comes to an end.
bool refineStorageTypes(StorageTypeAllocation& storageTypes, const InputDescription& inputDescription,
                        const Schedule& schedule) {
  for (const Operation* op : inputDescription.getOperationsConst())
    for (const Variable& variable : op->getVariables()) {
      if (storageTypes.getStorageType(variable) != SI_DUAL_MEM) continue;
      const std::set<int> reads = schedule.getVariableReadTimesSet(variable);
      const int write = schedule.getVariableWriteTime(variable);
      if (reads.empty() || *reads.begin() < write) continue;
      // Just the first read counts: write 10 with reads 13 and 60 becomes a delay chain, while a
      // first read at 14 keeps the dual memory.
      if (*reads.begin() - write < 4) {
        storageTypes.setStorageType(variable, SI_DELAY_CHAIN);
        return true;
      }
    }
  return false;
}

// ---------------------------------------------------------------- lifetimes

StorageAllocatorImpl::Lifetime StorageAllocatorImpl::getLifetimeIntervals(const Variable& variable,
                                                                          const Schedule& schedule) {
  const int write = schedule.getVariableWriteTime(variable);
  const std::set<int> reads = schedule.getVariableReadTimesSet(variable);
  // Splits the reads at the write step; a read on that very step counts as after it. Write 10,
  // reads 2, 5 and 12 and last event 20 give {0, 5} and {10, 20}, as the value is kept to the end
  // and on to step 5 of the next pass. Reads 12 and 15 alone give {10, 15}.
  auto firstAtWrite = reads.lower_bound(write);
  if (firstAtWrite != reads.begin())
    return {{0, *std::prev(firstAtWrite)}, {write, schedule.getLastEventTimestep()}};
  return {{write, reads.empty() ? write : std::max(write, *reads.rbegin())}};
}

bool StorageAllocatorImpl::lifetimesOverlap(const Lifetime& a, const Lifetime& b) {
  for (const Interval& x : a)
    for (const Interval& y : b)
      if (std::min(x.second, y.second) >= std::max(x.first, y.first)) return true;
  return false;
}

// Relies on the held intervals being disjoint, so that the one with the latest start also has the
// latest end. Holding {0, 4} and {8, 12}, the interval {5, 9} meets {8, 12} because 12 >= 5, while
// {5, 7} is compared with {0, 4} and passes.
bool StorageAllocatorImpl::IntervalSet::overlaps(const Lifetime& lifetime) const {
  for (const Interval& interval : lifetime) {
    // The held interval that starts last at or before this one's end is the
    // only one that can reach into it.
    auto it = m_endByStart.upper_bound(interval.second);
    if (it != m_endByStart.begin() && std::prev(it)->second >= interval.first) return true;
  }
  return false;
}

// The lifetime must not overlap what is held; an interval with a start already present would
// replace the held one.
void StorageAllocatorImpl::IntervalSet::add(const Lifetime& lifetime) {
  for (const Interval& interval : lifetime) m_endByStart[interval.first] = interval.second;
}

// Computed on first use and kept. References stay good while more variables are added, because
// std::map does not move its elements.
const StorageAllocatorImpl::VariableTimes::Times& StorageAllocatorImpl::VariableTimes::get(
    const Variable& variable) const {
  auto it = m_times.find(variable);
  if (it == m_times.end())
    it = m_times
             .emplace(variable, Times{m_schedule.getVariableWriteTime(variable),
                                      m_schedule.getVariableReadTimesSet(variable),
                                      getLifetimeIntervals(variable, m_schedule)})
             .first;
  return it->second;
}

// ---------------------------------------------------------------- bins

StorageAllocatorImpl::StorageBin::StorageBin(StorageImplementationType type, int wordSize, const Schedule& schedule,
                                             const StorageTypeAllocation& storageTypes, const VariableTimes& times)
    : m_storageType(type), m_wordSize(wordSize), m_schedule(schedule), m_storageTypeAllocation(storageTypes),
      m_times(times) {}

StorageAllocatorImpl::StorageBin::~StorageBin() = default;

void StorageAllocatorImpl::StorageBin::addVariable(const Variable& variable) { m_variables.insert(variable); }

bool StorageAllocatorImpl::StorageBin::sameKindAndWidth(const Variable& variable) const {
  return m_storageTypeAllocation.getStorageType(variable) == m_storageType &&
         getVariableBitWidth(variable) == m_wordSize;
}

// Just equal write steps clash here; lifetimes may overlap, as values move along the chain one
// behind the other. Writes at 3 and 4 can share a chain even when both values are read at 9.
bool StorageAllocatorImpl::DelayChainStorageBin::canAddVariable(const Variable& variable) const {
  return sameKindAndWidth(variable) && !m_writeSteps.count(times().get(variable).write);
}

void StorageAllocatorImpl::DelayChainStorageBin::addVariable(const Variable& variable) {
  StorageBin::addVariable(variable);
  m_writeSteps.insert(times().get(variable).write);
}

// A register holds one value at a time. As both interval ends count, a value last read on step 7
// and another written on step 7 get separate registers.
bool StorageAllocatorImpl::RegisterStorageBin::canAddVariable(const Variable& variable) const {
  return sameKindAndWidth(variable) && !m_intervals.overlaps(times().get(variable).lifetime);
}

void StorageAllocatorImpl::RegisterStorageBin::addVariable(const Variable& variable) {
  StorageBin::addVariable(variable);
  m_intervals.add(times().get(variable).lifetime);
}

// Tests the access steps and not the lifetimes, because addVariable gives values that live at the
// same time separate words. With one held variable read at step 6, a candidate written at 6 can
// pass but one read at 6 is refused.
bool StorageAllocatorImpl::DualMemStorageBin::canAddVariable(const Variable& variable) const {
  if (!sameKindAndWidth(variable)) return false;
  const VariableTimes::Times& candidate = times().get(variable);
  // (a) no write on the candidate's write step;
  if (m_writeSteps.count(candidate.write)) return false;
  // (b) at most one variable read on it;
  auto readers = m_readers.find(candidate.write);
  if (readers != m_readers.end() && readers->second > 1) return false;
  // (c) no variable read on any of its read steps.
  for (int read : candidate.reads)
    if (m_readers.count(read)) return false;
  return true;
}

void StorageAllocatorImpl::DualMemStorageBin::addVariable(const Variable& variable) {
  StorageBin::addVariable(variable);
  const VariableTimes::Times& added = times().get(variable);
  m_writeSteps.insert(added.write);
  // Reads come as a set, so a variable counts once per step however many operations read it there.
  for (int read : added.reads) ++m_readers[read];
  // First fit: the first word whose lifetimes this one overlaps in none.
  int word = 0;
  while (word < m_numWordsUsed && m_wordIntervals[static_cast<std::size_t>(word)].overlaps(added.lifetime)) ++word;
  // No used word is free for the whole lifetime. Lifetimes {0, 4}, {2, 6} and {5, 9} added in this
  // order get words 0, 1 and 0, so two words are used. The count and the interval list must grow
  // together, as the list is indexed by word.
  if (word == m_numWordsUsed) {
    ++m_numWordsUsed;
    m_wordIntervals.emplace_back();
  }
  m_regNumMap.insert_or_assign(variable, word);
  m_wordIntervals[static_cast<std::size_t>(word)].add(added.lifetime);
}

int StorageAllocatorImpl::DualMemStorageBin::getRegisterNum(const Variable& variable) const {
  auto it = m_regNumMap.find(variable);
  ZARN_ASSERT(it != m_regNumMap.end(), nullptr);
  return it->second;
}

// The factory owns the bins; pointers from newStorageBin and getBins end with it.
StorageAllocatorImpl::StorageBinFactory::~StorageBinFactory() {
  for (StorageBin* bin : m_bins) delete bin;
}

StorageAllocatorImpl::StorageBin* StorageAllocatorImpl::StorageBinFactory::newStorageBin(
    StorageImplementationType type, const Schedule& schedule, const StorageTypeAllocation& storageTypes,
    int wordSize) {
  StorageBin* bin = nullptr;
  switch (type) {
  case SI_REGISTER:
    bin = new RegisterStorageBin(wordSize, schedule, storageTypes, m_times);
    break;
  case SI_DUAL_MEM:
    bin = new DualMemStorageBin(wordSize, schedule, storageTypes, m_times);
    break;
  case SI_DELAY_CHAIN:
    bin = new DelayChainStorageBin(wordSize, schedule, storageTypes, m_times);
    break;
  default:
    ZARN_FAIL("Code should be unreachable");
  }
  m_bins.push_back(bin);
  return bin;
}

// ---------------------------------------------------------------- allocation

const SiDescription* StorageAllocatorImpl::createSiDescriptionFromStorageBin(
    boost::shared_ptr<MachineComponentFactory>& factory, const Schedule& schedule, const FuAllocation& fuAllocation,
    const StorageBin& bin) {
  switch (bin.getStorageType()) {
  case SI_DUAL_MEM: {
    const auto* dualMemBin = dynamic_cast<const DualMemStorageBin*>(&bin);
    ZARN_ASSERT(dualMemBin != NULL, nullptr);
    return factory->createDualMemDescription(bin.getWordSize(), dualMemBin->getNumWordsUsed());
  }
  case SI_FEEDTHROUGH:
    return factory->createFeedthroughDescription(bin.getWordSize(), false);
  case SI_DELAY_CHAIN: {
    // Equal delays of different variables share a tap: write 3 with reads 5 and 8 and write 6 with
    // reads 8 and 11 give the two taps 2 and 5.
    std::set<int> delays;
    for (const Variable& variable : bin.getVariables()) {
      const int write = schedule.getVariableWriteTime(variable);
      for (int read : schedule.getVariableReadTimesSet(variable)) delays.insert(read - write);
    }
    const bool possibleToPlaceInDelayChain = delays.empty() || *delays.begin() >= 0;
    ZARN_ASSERT(possibleToPlaceInDelayChain, nullptr);
    DelayChainDescription* chain = factory->createDelayChainDescription(bin.getWordSize());
    for (int delay : delays) chain->addTap(delay);
    return chain;
  }
  case SI_REGISTER: {
    // Variables from the same unit port count as one writer: two from unit 4 port 0 and one from
    // unit 7 port 0 give 2.
    std::set<std::pair<int, int>> writers;  // (unit identifier, output port)
    for (const Variable& variable : bin.getVariables())
      writers.emplace(fuAllocation.getFuDescription(variable.getOperation())->getIdentifier(), variable.getPortNum());
    return factory->createRegisterDescription(bin.getWordSize(), static_cast<int>(writers.size()));
  }
  default:
    ZARN_FAIL("Code should be unreachable");
  }
}

StorageAllocation StorageAllocatorImpl::generateAndAllocateStorage(
    boost::shared_ptr<MachineComponentFactory>& factory, boost::shared_ptr<MachineComponentDatabase>& database,
    const InputDescription& inputDescription, const FuAllocation& fuAllocation,
    const StorageTypeAllocation& storageTypes, const Schedule& schedule) {
  StorageAllocation storageAllocation(storageTypes, database, inputDescription);

  std::vector<Variable> feedthroughVariables, registerFreeVariables, storedVariables;
  for (const Operation* op : inputDescription.getOperationsConst()) {
    const OperationType type = op->getOpType();
    for (const Variable& variable : op->getVariables()) {
      if (!type.isScheduledOpType())
        feedthroughVariables.push_back(variable);
      else if (type.getOutputIsRegisterFree(variable.getPortNum()))
        registerFreeVariables.push_back(variable);
      else
        storedVariables.push_back(variable);
    }
  }
  feedthroughVariables.insert(feedthroughVariables.end(), registerFreeVariables.begin(), registerFreeVariables.end());

  // One feedthrough per writing unit port.
  std::map<MachineComponentPort<FuDescription>, const SiFeedthroughDescription*> feedthroughs;
  for (const Variable& variable : feedthroughVariables) {
    const MachineComponentPort<FuDescription> key(fuAllocation.getFuDescription(variable.getOperation()),
                                                  variable.getPortNum());
    const int varBitWidth = getVariableBitWidth(variable);
    auto it = feedthroughs.find(key);
    if (it == feedthroughs.end()) {
      SiFeedthroughDescription* feedthrough = factory->createFeedthroughDescription(
          varBitWidth, variable.getOperation()->getOpType().getOutputIsRegisterFree(variable.getPortNum()));
      // Must come before setSiDescription, which asserts that the database holds the storage.
      database->addStorageImplementation(feedthrough);
      it = feedthroughs.emplace(key, feedthrough).first;
    } else {
      const SiFeedthroughDescription* existingFeedthrough = it->second;
      // Operations folded onto one unit port share its feedthrough, so their output widths must
      // agree.
      ZARN_ASSERT(varBitWidth == existingFeedthrough->getWordSize(), nullptr);
    }
    storageAllocation.setSiDescription(variable, it->second);
  }

  // The other variables, first fit into bins in creation order. A bin
  // takes only variables of its kind and width, so only the bins of the
  // variable's kind and width are asked.
  StorageBinFactory binFactory(schedule);
  std::map<std::pair<StorageImplementationType, int>, std::vector<StorageBin*>> binsByKindAndWidth;
  for (const Variable& variable : storedVariables) {
    const StorageImplementationType type = storageTypes.getStorageType(variable);
    // Such a variable gets no storage, and checkComplete accepts that because it looks at the kind
    // first.
    if (type == SI_NONE) continue;
    const int width = getVariableBitWidth(variable);
    std::vector<StorageBin*>& candidates = binsByKindAndWidth[{type, width}];
    StorageBin* chosen = nullptr;
    for (StorageBin* bin : candidates)
      if (bin->canAddVariable(variable)) {
        chosen = bin;
        break;
      }
    if (!chosen) {
      // An empty bin of the right kind and width has nothing to clash with, so the variable is
      // added without canAddVariable.
      chosen = binFactory.newStorageBin(type, schedule, storageTypes, width);
      candidates.push_back(chosen);
    }
    chosen->addVariable(variable);
  }

  std::map<Variable, int, VariableCompare> wordNumbers;
  // Descriptions are made after the last variable is placed, because word counts, taps and writer
  // counts depend on the whole content of a bin.
  for (const StorageBin* bin : binFactory.getBins()) {
    const SiDescription* sid = createSiDescriptionFromStorageBin(factory, schedule, fuAllocation, *bin);
    database->addStorageImplementation(sid);
    const std::set<Variable, VariableCompare> variables = bin->getVariables();
    for (const Variable& variable : variables) storageAllocation.setSiDescription(variable, sid);
    if (sid->getStorageImplementationType() == SI_DUAL_MEM) {
      const auto* dualMemBinPtr = dynamic_cast<const DualMemStorageBin*>(bin);
      ZARN_ASSERT(dualMemBinPtr != NULL, nullptr);
      for (const Variable& variable : variables) wordNumbers[variable] = dualMemBinPtr->getRegisterNum(variable);
    }
  }

  DualMemRegisterAllocation registerAllocation;
  // Done even when no dual memory exists: setRegisterNum and a later getDualMemRegisterAllocation
  // assert a valid record.
  registerAllocation.setValid();
  for (const auto& [variable, word] : wordNumbers) registerAllocation.setRegisterNum(variable, word);
  storageAllocation.setDualMemRegisterAllocation(registerAllocation);

  ZARN_ASSERT(storageAllocation.checkValid(), nullptr);
  ZARN_ASSERT(storageAllocation.checkComplete(), nullptr);
  return storageAllocation;
}

StorageAllocation StorageAllocator::generateAndAllocateStorage(boost::shared_ptr<MachineComponentFactory>& factory,
                                                               boost::shared_ptr<MachineComponentDatabase>& database,
                                                               const InputDescription& inputDescription,
                                                               const FuAllocation& fuAllocation,
                                                               const StorageTypeAllocation& storageTypes,
                                                               const Schedule& schedule) {
  return StorageAllocatorImpl::generateAndAllocateStorage(factory, database, inputDescription, fuAllocation,
                                                          storageTypes, schedule);
}

} // namespace folder
