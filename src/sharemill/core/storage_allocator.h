#pragma once
// Storage of the folded machine: which kind of storage suits each variable
// (storage-type choice, before the storage-aware schedule), and which
// storage implementations to build and which variables share each of them
// (storage allocation, after it).
//
// A variable is written at one step and read at others; a read step below
// the write step is a read in the next pass of the program. With memory, a
// value that lives 16 steps or more, or wraps, goes into a dual-port memory
// and a shorter one into a delay chain; without memory the thresholds are 2
// steps and registers. Variables that share a storage kind and a width are
// packed first-fit into bins, one storage implementation per bin.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/operation.h"
#include "sharemill/core/storage_allocation.h"

namespace device {
class Device;
}

namespace folder {

class InputDescription;
class Schedule;

// The first storage kind of every variable: a feedthrough for the outputs
// of operations that are not scheduled and for register-free outputs, else
// chooseStorageType with the number of operations on the producing unit.
StorageTypeAllocation determineStorageTypes(const InputDescription& inputDescription, const Schedule& schedule,
                                            const FuAllocation& fuAllocation);

// Turns the first dual-memory variable whose reads all follow its write, the
// first of them less than 4 steps after it, into a delay-chain variable.
// False when no variable qualifies (nothing changes).
bool refineStorageTypes(StorageTypeAllocation& storageTypes, const InputDescription& inputDescription,
                        const Schedule& schedule);

// The storage kind of one variable from its write and read steps. Memory is
// allowed on a device with logic-array memory or without a device, always
// with the setting "ShareMillUseMemoryAllocationOf151", and otherwise when
// "ShareMillMinMemoryFill" (g) is defined and width x numOpsOnFu >= g x
// (width / 36 + 1).
StorageImplementationType chooseStorageType(const Variable& variable, const Schedule& schedule,
                                            const device::Device* device, int numOpsOnFu);

class StorageAllocator {
public:
  // Creates the storage implementations in the factory and the database and
  // returns the allocation of every stored variable.
  static StorageAllocation generateAndAllocateStorage(boost::shared_ptr<MachineComponentFactory>& factory,
                                                      boost::shared_ptr<MachineComponentDatabase>& database,
                                                      const InputDescription& inputDescription,
                                                      const FuAllocation& fuAllocation,
                                                      const StorageTypeAllocation& storageTypes,
                                                      const Schedule& schedule);
};

class StorageAllocatorImpl {
public:
  // Closed step intervals [start, end].
  using Interval = std::pair<int, int>;
  using Lifetime = std::vector<Interval>;

  // [W, max(W, last read)], or, when a read comes before the write W,
  // [0, the last such read] and [W, the schedule's last event step].
  static Lifetime getLifetimeIntervals(const Variable& variable, const Schedule& schedule);
  // Some interval of one meets some interval of the other (touching ends
  // included).
  static bool lifetimesOverlap(const Lifetime& a, const Lifetime& b);

  // Intervals that do not overlap each other, by start step: the overlap
  // test of a lifetime against them is a lookup.
  class IntervalSet {
  public:
    bool overlaps(const Lifetime& lifetime) const;
    void add(const Lifetime& lifetime);

  private:
    std::map<int, int> m_endByStart;
  };

  // The write step, read steps and lifetime of variables, computed once.
  class VariableTimes {
  public:
    struct Times {
      int write;
      std::set<int> reads;
      Lifetime lifetime;
    };
    explicit VariableTimes(const Schedule& schedule) : m_schedule(schedule) {}
    const Times& get(const Variable& variable) const;

  private:
    const Schedule& m_schedule;
    mutable std::map<Variable, Times, VariableCompare> m_times;
  };

  // A group of variables of one kind and width that will share one storage
  // implementation.
  class StorageBin {
  public:
    StorageBin(StorageImplementationType type, int wordSize, const Schedule& schedule,
               const StorageTypeAllocation& storageTypes, const VariableTimes& times);
    StorageBin(const StorageBin&) = delete;
    StorageBin& operator=(const StorageBin&) = delete;
    // Whether the variable may join: same kind, same width and the bin's own
    // rule.
    virtual bool canAddVariable(const Variable& variable) const = 0;
    virtual void addVariable(const Variable& variable);
    virtual ~StorageBin();

    std::set<Variable, VariableCompare> getVariables() const { return m_variables; }
    StorageImplementationType getStorageType() const { return m_storageType; }
    int getWordSize() const { return m_wordSize; }

  protected:
    bool sameKindAndWidth(const Variable& variable) const;
    const VariableTimes& times() const { return m_times; }

    std::set<Variable, VariableCompare> m_variables;
    StorageImplementationType m_storageType;
    int m_wordSize;
    const Schedule& m_schedule;
    const StorageTypeAllocation& m_storageTypeAllocation;
    const VariableTimes& m_times;
  };

  // No two variables written on one step.
  class DelayChainStorageBin : public StorageBin {
  public:
    DelayChainStorageBin(int wordSize, const Schedule& schedule, const StorageTypeAllocation& storageTypes,
                         const VariableTimes& times)
        : StorageBin(SI_DELAY_CHAIN, wordSize, schedule, storageTypes, times) {}
    bool canAddVariable(const Variable& variable) const override;
    void addVariable(const Variable& variable) override;

  private:
    std::set<int> m_writeSteps;
  };

  // No two lifetimes overlap.
  class RegisterStorageBin : public StorageBin {
  public:
    RegisterStorageBin(int wordSize, const Schedule& schedule, const StorageTypeAllocation& storageTypes,
                       const VariableTimes& times)
        : StorageBin(SI_REGISTER, wordSize, schedule, storageTypes, times) {}
    bool canAddVariable(const Variable& variable) const override;
    void addVariable(const Variable& variable) override;

  private:
    // The intervals of the lifetimes held, which never overlap.
    IntervalSet m_intervals;
  };

  // No two variables written on one step, at most one read on the
  // candidate's write step, no read on any of its read steps; each variable
  // gets the first word whose lifetimes it does not overlap.
  class DualMemStorageBin : public StorageBin {
  public:
    DualMemStorageBin(int wordSize, const Schedule& schedule, const StorageTypeAllocation& storageTypes,
                      const VariableTimes& times)
        : StorageBin(SI_DUAL_MEM, wordSize, schedule, storageTypes, times) {}
    bool canAddVariable(const Variable& variable) const override;
    void addVariable(const Variable& variable) override;
    int getRegisterNum(const Variable& variable) const;
    int getNumWordsUsed() const { return m_numWordsUsed; }

  private:
    int m_numWordsUsed = 0;
    std::map<Variable, int, VariableCompare> m_regNumMap;
    // Per word, the intervals of the lifetimes it holds.
    std::vector<IntervalSet> m_wordIntervals;
    std::set<int> m_writeSteps;
    // Step -> the number of the bin's variables read on it.
    std::map<int, int> m_readers;
  };

  // Creates and owns bins, in creation order.
  class StorageBinFactory {
  public:
    explicit StorageBinFactory(const Schedule& schedule) : m_times(schedule) {}
    StorageBinFactory(const StorageBinFactory&) = delete;
    StorageBinFactory& operator=(const StorageBinFactory&) = delete;
    ~StorageBinFactory();
    // A register, dual-memory or delay-chain bin; any other kind is an
    // internal restriction.
    StorageBin* newStorageBin(StorageImplementationType type, const Schedule& schedule,
                              const StorageTypeAllocation& storageTypes, int wordSize);
    const std::vector<StorageBin*>& getBins() const { return m_bins; }

  private:
    VariableTimes m_times;
    std::vector<StorageBin*> m_bins;
  };

  static StorageAllocation generateAndAllocateStorage(boost::shared_ptr<MachineComponentFactory>& factory,
                                                      boost::shared_ptr<MachineComponentDatabase>& database,
                                                      const InputDescription& inputDescription,
                                                      const FuAllocation& fuAllocation,
                                                      const StorageTypeAllocation& storageTypes,
                                                      const Schedule& schedule);
  // The storage implementation of a bin: a dual memory of the words used, a
  // delay chain with a tap per distinct read distance in ascending order, a
  // register with a data input per distinct writing unit port.
  static const SiDescription* createSiDescriptionFromStorageBin(boost::shared_ptr<MachineComponentFactory>& factory,
                                                                const Schedule& schedule,
                                                                const FuAllocation& fuAllocation,
                                                                const StorageBin& bin);
};

} // namespace folder
