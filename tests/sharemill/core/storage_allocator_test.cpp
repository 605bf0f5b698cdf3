// Storage-kind choice, its refinement, lifetimes, the storage bins and the
// storage allocation, checked against a storage checker that works from the
// schedule alone and against the machine inferred from the result.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device/device.h"
#include "machine_checks.h"
#include "sharemill/core/storage_allocator.h"
#include "sharemill_support.h"
#include "util/feature_map.h"

namespace storage_allocator_tests {

using namespace folder;
using sharemill_test::HandMachineTest;

// The memory setting as a test sets it: not at all, as a Boolean, or as the
// number 0.
enum class Memory151 { Unset, On, Off, Zero };

// Sets the two feature settings of storage choice for its life; both are
// undefined again afterwards.
class StorageSettings {
public:
  // The settings are global, so the constructor first expects both to be undefined. A value left
  // over from an earlier test would otherwise change the storage choice without any sign.
  StorageSettings(Memory151 memory151, std::optional<int> minFill) {
    EXPECT_FALSE(util::FeatureIsDefined(kMemory151));
    EXPECT_FALSE(util::FeatureIsDefined(kMinFill));
    if (memory151 == Memory151::On || memory151 == Memory151::Off)
      util::SetFeatureBoolean(kMemory151, memory151 == Memory151::On);
    // Zero goes in as a double and Off as a Boolean, so the table can show that a setting which is
    // defined but numerically zero acts like Off.
    if (memory151 == Memory151::Zero) util::SetFeatureDouble(kMemory151, 0.0);
    if (minFill) util::SetFeatureInteger(kMinFill, *minFill);
  }
  // A copy would undefine both settings when it died, while the first object was still in use, so
  // copying is ruled out.
  StorageSettings(const StorageSettings&) = delete;
  StorageSettings& operator=(const StorageSettings&) = delete;
  ~StorageSettings() {
    // Both settings are removed whether or not the constructor set them, so the next object starts
    // from the undefined state it expects.
    util::RemoveFeature(kMemory151);
    util::RemoveFeature(kMinFill);
  }

private:
  static constexpr const char* kMemory151 = "ShareMillUseMemoryAllocationOf151";
  static constexpr const char* kMinFill = "ShareMillMinMemoryFill";
};

const device::Device* logramDevice() { return device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto"); }
const device::Device* plainDevice() { return device::deviceFactory.GetDevice("Quorvel V", "", "-8", "auto"); }

class StorageTest : public HandMachineTest {
protected:
  // A variable of the width written at the step and read at the steps (one
  // reader each), its producer alone on a unit of its own.
  Variable variable(int write, const std::vector<int>& reads, int width = 8) {
    // The type string carries the width, so width 8 gives "u8.0". Producer and readers share it,
    // which keeps both ends of each connection equally wide.
    const std::string shortType = "u" + std::to_string(width) + ".0";
    Operation* producer = graph->addNewOperation(opType("negateBlock", 0, 1, shortType), 1, "p");
    // The producer's start step is a placeholder. The write step that counts is set directly on
    // the variable at the end, so a test can place it anywhere, even after some reads.
    schedule.setScheduleTime(*producer, 0);
    for (int read : reads) {
      Operation* reader = graph->addNewOperation(opType("sinkBlock", 1, 0, shortType), 1, "r");
      graph->addConnection(producer, 0, reader, 0);
      times({{reader, read}});
    }
    const Variable v = producer->getPortVariable(0, 0);
    schedule.setVariableWriteTime(v, write);
    return v;
  }
  // Sets just the listed variables. A test that asks a bin or the refinement about a variable has
  // to list it here first.
  StorageTypeAllocation typesOf(const std::vector<std::pair<Variable, StorageImplementationType>>& list) const {
    StorageTypeAllocation types(*graph);
    for (const auto& [v, t] : list) types.setStorageType(v, t);
    return types;
  }
};

TEST_F(StorageTest, ChooseStorageType) {
  struct Row {
    const char* name;
    const device::Device* device;
    Memory151 memory151;
    // An empty optional leaves the fill setting undefined, which is not the same as 0: with the
    // memory setting off, fill 0 still yields a dual memory.
    std::optional<int> minFill;
    // numOps is the number of operations on the producing unit. Together with the width it decides
    // whether a memory would be filled well enough.
    int width, numOps, write;
    std::vector<int> reads;
    StorageImplementationType expected;
  };
  // The rows below rely on these two device traits. If either were different, the expected kinds
  // would mean nothing, so the test stops here.
  ASSERT_TRUE(logramDevice()->SupportsLOGRAM());
  ASSERT_FALSE(plainDevice()->SupportsLOGRAM());
  const device::Device* none = nullptr;
  // Lifetime is the last read minus the write. With memory, 25 - 10 = 15 is still a delay chain
  // and 26 - 10 = 16 is a dual memory; without memory, a chain ends at lifetime 1. A read before
  // the write rules out a chain at any distance. In the fill rows, width x operations is compared
  // with fill x a factor that is 1 at 35 bits, 2 at 36 and 3 at 72. The last two rows have
  // products such as 2e9 x 3 = 6e9, which do not fit in 32 bits.
  const std::vector<Row> rows = {
      {"an unread variable", none, Memory151::Unset, {}, 8, 1, 10, {}, SI_NONE},
      {"memory: lifetime 15, a delay chain", none, Memory151::Unset, {}, 8, 1, 10, {25, 12}, SI_DELAY_CHAIN},
      {"memory: lifetime 16, a dual memory", none, Memory151::Unset, {}, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"memory: a read at the write step is lifetime 0", none, Memory151::Unset, {}, 8, 1, 10, {10}, SI_DELAY_CHAIN},
      {"memory: a read before the write", none, Memory151::Unset, {}, 8, 1, 10, {5}, SI_DUAL_MEM},
      {"memory: reads before and after the write", none, Memory151::Unset, {}, 8, 1, 10, {5, 12}, SI_DUAL_MEM},
      {"a family with LOGRAM memories: 15", logramDevice(), Memory151::Unset, {}, 8, 1, 10, {25}, SI_DELAY_CHAIN},
      {"a family with LOGRAM memories: 16", logramDevice(), Memory151::Unset, {}, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"no memory: lifetime 1, a delay chain", plainDevice(), Memory151::Unset, {}, 8, 1, 10, {11}, SI_DELAY_CHAIN},
      {"no memory: lifetime 2, a register", plainDevice(), Memory151::Unset, {}, 8, 1, 10, {12}, SI_REGISTER},
      {"no memory: a read before the write", plainDevice(), Memory151::Unset, {}, 8, 1, 10, {3}, SI_REGISTER},
      {"the memory setting on: 2 steps", plainDevice(), Memory151::On, {}, 8, 1, 10, {12}, SI_DELAY_CHAIN},
      {"the memory setting on: 16 steps", plainDevice(), Memory151::On, {}, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"the memory setting off", plainDevice(), Memory151::Off, {}, 8, 1, 10, {26}, SI_REGISTER},
      {"the memory setting defined as 0", plainDevice(), Memory151::Zero, {}, 8, 1, 10, {26}, SI_REGISTER},
      {"fill 0 allows memory", plainDevice(), Memory151::Unset, 0, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"the memory setting off, fill 0", plainDevice(), Memory151::Off, 0, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"fill: 35 bits x 2 >= 70 x 1", plainDevice(), Memory151::Unset, 70, 35, 2, 10, {26}, SI_DUAL_MEM},
      {"fill: 35 bits x 2 < 71 x 1", plainDevice(), Memory151::Unset, 71, 35, 2, 10, {26}, SI_REGISTER},
      {"fill: 36 bits x 2 >= 36 x 2", plainDevice(), Memory151::Unset, 36, 36, 2, 10, {26}, SI_DUAL_MEM},
      {"fill: 36 bits x 2 < 37 x 2", plainDevice(), Memory151::Unset, 37, 36, 2, 10, {26}, SI_REGISTER},
      {"fill with a LOGRAM family is not asked", logramDevice(), Memory151::Unset, 1000000, 8, 1, 10, {26}, SI_DUAL_MEM},
      {"a large fill in 64 bits: 72 x 1 < 2e9 x 3", plainDevice(), Memory151::Unset, 2000000000, 72, 1, 10, {26}, SI_REGISTER},
      {"a large fill in 64 bits: 72 x 1e8 >= 2e9 x 3", plainDevice(), Memory151::Unset, 2000000000, 72, 100000000, 10, {26},
       SI_DUAL_MEM},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Variables of all rows pile up in one graph and schedule. Rows still do not disturb each
    // other, because each choice looks at its own new variable.
    const Variable v = variable(row.write, row.reads, row.width);
    // Declared inside the loop body so that it is destroyed after each row. The next row's
    // constructor then finds both settings undefined again.
    StorageSettings settings(row.memory151, row.minFill);
    EXPECT_EQ(chooseStorageType(v, schedule, row.device, row.numOps), row.expected);
  }
}

TEST_F(StorageTest, DetermineStorageTypes) {
  // Fill 16 is picked to fall between one and two 8-bit operations on a unit, so sharing a unit is
  // what tips the choice.
  StorageSettings settings(Memory151::Unset, 16);
  // The fixture's graph is replaced by one for a device without LOGRAM. The unit allocation is
  // built from the graph, so it has to be remade next, and both must exist before any node is
  // added.
  graph = std::make_unique<InputDescription>(1, plainDevice());
  fuAllocation = std::make_unique<FuAllocation>(AllocationTestAccess::makeFuAllocation(database, *graph));
  Operation* constant = node("k", "constBlock", 0, 1);
  Operation* reg = node("mm", "MDMMregisterBlock", 0, 1);
  // Its output domain is the ignored one, which makes the output register-free; the scheduled
  // operations around it do not have that.
  Operation* free = graph->addNewOperation(opTypeInDomains("absBlock", {}, {"scheduleDomainIgnore"}), 1, "free");
  Operation* lone = node("lone", "negateBlock", 0, 1);
  Operation* pairA = node("pairA", "notBlock", 0, 1);
  Operation* pairB = node("pairB", "notBlock", 0, 1);
  Operation* sink = node("sink", "sinkBlock", 3, 0);
  graph->addConnection(lone, 0, sink, 0);
  graph->addConnection(pairA, 0, sink, 1);
  graph->addConnection(free, 0, sink, 2);
  for (Operation* op : {constant, reg, free, lone, pairA, pairB, sink}) {
    // pairB is left out here because it joins pairA's unit below, which gives that unit two
    // operations.
    if (op != pairB) unitFor({op});
  }
  fuAllocation->setFuDescription(pairB, fuAllocation->getFuDescription(pairA));
  // The sink reads at 22 and the values are written at 1, hence the lifetime of 21. That is too
  // long for a delay chain, so the choice is between a register and a memory.
  times({{constant, 0}, {reg, 0}, {free, 0}, {lone, 0}, {pairA, 0}, {pairB, 1}, {sink, 22}});
  const StorageTypeAllocation types = determineStorageTypes(*graph, schedule, *fuAllocation);
  // Outputs of operations that are not scheduled, and register-free ones,
  // go through feedthroughs even when nobody reads them.
  EXPECT_EQ(types.getStorageType(constant->getPortVariable(0, 0)), SI_FEEDTHROUGH);
  EXPECT_EQ(types.getStorageType(reg->getPortVariable(0, 0)), SI_FEEDTHROUGH);
  EXPECT_EQ(types.getStorageType(free->getPortVariable(0, 0)), SI_FEEDTHROUGH);
  // Lifetime 21 without LOGRAM: memory only where the unit's operations
  // fill it (8 bits x 2 >= 16, 8 x 1 < 16).
  EXPECT_EQ(types.getStorageType(lone->getPortVariable(0, 0)), SI_REGISTER);
  EXPECT_EQ(types.getStorageType(pairA->getPortVariable(0, 0)), SI_DUAL_MEM);
  // pairB's value has no reader and needs no storage, yet the operation still counts towards the
  // fill of the unit it shares with pairA.
  EXPECT_EQ(types.getStorageType(pairB->getPortVariable(0, 0)), SI_NONE);
}

TEST_F(StorageTest, RefineStorageTypes) {
  // The names tell the distance from the write to the first read: 14 - 10 is four, 13 - 10 is
  // three, 10 - 10 is zero. wraps is read at 4, before its write at 10.
  const Variable reg = variable(10, {20});
  const Variable wraps = variable(10, {4, 12});
  const Variable four = variable(10, {14, 30});
  const Variable three = variable(10, {13, 40});
  const Variable zero = variable(10, {10});
  StorageTypeAllocation types = typesOf({{reg, SI_REGISTER}, {wraps, SI_DUAL_MEM}, {four, SI_DUAL_MEM},
                                         {three, SI_DUAL_MEM}, {zero, SI_DUAL_MEM}});
  // A dual memory variable moves to a delay chain when its first read comes at most 3 steps after
  // the write and no read comes before it. Later reads do not matter: three moves although it is
  // also read 30 steps after its write.
  EXPECT_TRUE(refineStorageTypes(types, *graph, schedule));
  EXPECT_EQ(types.getStorageType(three), SI_DELAY_CHAIN);
  EXPECT_EQ(types.getStorageType(zero), SI_DUAL_MEM);  // one variable per call
  // True means that something changed, so a caller can repeat the call until it returns false.
  // Here the second call moves zero and the third finds nothing left.
  EXPECT_TRUE(refineStorageTypes(types, *graph, schedule));
  EXPECT_EQ(types.getStorageType(zero), SI_DELAY_CHAIN);
  EXPECT_FALSE(refineStorageTypes(types, *graph, schedule));
  EXPECT_EQ(types.getStorageType(reg), SI_REGISTER);
  EXPECT_EQ(types.getStorageType(wraps), SI_DUAL_MEM);
  EXPECT_EQ(types.getStorageType(four), SI_DUAL_MEM);
  // Without any dual memory variable there is nothing to refine, even though three and zero have
  // the short distances that moved them above.
  StorageTypeAllocation noMemory = typesOf({{reg, SI_REGISTER}, {wraps, SI_DELAY_CHAIN}, {four, SI_NONE},
                                            {three, SI_FEEDTHROUGH}, {zero, SI_REGISTER}});
  EXPECT_FALSE(refineStorageTypes(noMemory, *graph, schedule));
}

TEST_F(StorageTest, Lifetimes) {
  using L = StorageAllocatorImpl::Lifetime;
  Operation* tail = node("tail", "sinkBlock", 0, 0);
  // The last event step is where the first part of a wrapping lifetime ends, so it is fixed before
  // any interval is computed. The variables below stay under 30 and do not shift it.
  schedule.setScheduleTime(*tail, 30);  // the last event step is 30
  EXPECT_EQ(StorageAllocatorImpl::getLifetimeIntervals(variable(3, {5, 9}), schedule), (L{{3, 9}}));
  // An unread value still occupies its write step, so the interval is one step long and not empty.
  EXPECT_EQ(StorageAllocatorImpl::getLifetimeIntervals(variable(3, {}), schedule), (L{{3, 3}}));
  EXPECT_EQ(StorageAllocatorImpl::getLifetimeIntervals(variable(3, {3}), schedule), (L{{3, 3}}));
  // Reads at 1 and 4 come before the write at 6 and use the value of the previous round. The value
  // therefore lives from 6 to the end at 30 and again from 0 to 4, the latest early read. The read
  // at 9 falls inside the first stretch.
  EXPECT_EQ(StorageAllocatorImpl::getLifetimeIntervals(variable(6, {1, 4, 9}), schedule), (L{{0, 4}, {6, 30}}));
  // Both interval ends are inclusive, so sharing just step 5 is an overlap, while 4 against 5 is
  // not.
  EXPECT_TRUE(StorageAllocatorImpl::lifetimesOverlap({{2, 5}}, {{5, 9}}));
  EXPECT_FALSE(StorageAllocatorImpl::lifetimesOverlap({{2, 4}}, {{5, 9}}));
  EXPECT_TRUE(StorageAllocatorImpl::lifetimesOverlap({{0, 1}, {20, 30}}, {{25, 26}}));
  // The gap between the two parts of a wrapping lifetime is usable: [2, 19] fits exactly between 1
  // and 20.
  EXPECT_FALSE(StorageAllocatorImpl::lifetimesOverlap({{0, 1}, {20, 30}}, {{2, 19}}));
}

TEST_F(StorageTest, BinsAcceptByTheirRules) {
  const Variable a = variable(2, {5});
  const Variable sameWrite = variable(2, {9});
  const Variable touching = variable(5, {8});
  const Variable later = variable(6, {8});
  const Variable wide = variable(7, {9}, 16);
  // later and wide each write on a free step, so their refusal can come only from the kind and the
  // width. later is deliberately marked as a register for this.
  const StorageTypeAllocation chains = typesOf(
      {{a, SI_DELAY_CHAIN}, {sameWrite, SI_DELAY_CHAIN}, {touching, SI_DELAY_CHAIN}, {later, SI_REGISTER}, {wide, SI_DELAY_CHAIN}});
  StorageAllocatorImpl::StorageBinFactory bins(schedule);
  StorageAllocatorImpl::StorageBin* chain = bins.newStorageBin(SI_DELAY_CHAIN, schedule, chains, 8);
  chain->addVariable(a);
  EXPECT_FALSE(chain->canAddVariable(sameWrite));  // written on one step
  // A chain carries several values at once, so overlapping lifetimes are fine as long as the write
  // steps differ: 2 and 5 here.
  EXPECT_TRUE(chain->canAddVariable(touching));
  EXPECT_FALSE(chain->canAddVariable(later));      // another kind
  EXPECT_FALSE(chain->canAddVariable(wide));       // another width

  const StorageTypeAllocation registers =
      typesOf({{a, SI_REGISTER}, {sameWrite, SI_REGISTER}, {touching, SI_REGISTER}, {later, SI_REGISTER}});
  // A register holds one value at a time, so its bin compares whole lifetimes, ends included, and
  // not just write steps.
  StorageAllocatorImpl::StorageBin* reg = bins.newStorageBin(SI_REGISTER, schedule, registers, 8);
  reg->addVariable(a);                           // [2, 5]
  EXPECT_FALSE(reg->canAddVariable(sameWrite));  // [2, 9]
  EXPECT_FALSE(reg->canAddVariable(touching));   // [5, 8] touches
  EXPECT_TRUE(reg->canAddVariable(later));       // [6, 8]
  EXPECT_EQ(bins.getBins().size(), 2u);
  // Feedthroughs store nothing and have no bin kind; asking the factory for one is a programming
  // error.
  EXPECT_UNREACHABLE(bins.newStorageBin(SI_FEEDTHROUGH, schedule, registers, 8));
}

TEST_F(StorageTest, DualMemoryBinPortsAndWords) {
  const Variable v1 = variable(0, {5});  // [0, 5]
  const Variable v2 = variable(3, {8});  // [3, 8]
  const Variable v3 = variable(6, {9});  // [6, 9]
  const Variable v4 = variable(2, {7});  // [2, 7]
  const Variable sameWrite = variable(6, {12});
  const Variable readOnARead = variable(10, {8});
  const Variable writeWhereOneReads = variable(5, {13});
  const Variable alsoAtNine = variable(13, {9});
  const Variable writeAtTwoReads = variable(9, {20});
  std::vector<std::pair<Variable, StorageImplementationType>> all;
  for (const Variable& v : {v1, v2, v3, v4, sameWrite, readOnARead, writeWhereOneReads, alsoAtNine, writeAtTwoReads})
    all.emplace_back(v, SI_DUAL_MEM);
  const StorageTypeAllocation types = typesOf(all);
  StorageAllocatorImpl::StorageBinFactory bins(schedule);
  // The cast gives access to the word numbers, which the general bin type is not used for here.
  auto* mem = dynamic_cast<StorageAllocatorImpl::DualMemStorageBin*>(
      bins.newStorageBin(SI_DUAL_MEM, schedule, types, 8));
  ASSERT_NE(mem, nullptr);
  // The order of adding decides the word numbers, because each variable takes the first word whose
  // contents it does not overlap. v4 [2, 7] meets v1 in word 0 and v2 in word 1, so it opens word
  // 2.
  for (const Variable& v : {v1, v2, v3, v4}) {
    ASSERT_TRUE(mem->canAddVariable(v));
    mem->addVariable(v);
  }
  // First fit: v2 overlaps v1; v3 fits word 0 after v1; v4 overlaps both.
  EXPECT_EQ(mem->getRegisterNum(v1), 0);
  EXPECT_EQ(mem->getRegisterNum(v2), 1);
  EXPECT_EQ(mem->getRegisterNum(v3), 0);
  EXPECT_EQ(mem->getRegisterNum(v4), 2);
  EXPECT_EQ(mem->getNumWordsUsed(), 3);
  // Asking for the word of a variable that was not added is refused, not answered with a default.
  EXPECT_RESTRICTION(mem->getRegisterNum(sameWrite), "it != m_regNumMap.end()");
  EXPECT_FALSE(mem->canAddVariable(sameWrite));          // written with v3
  // Its write at 10 is free; the clash is its read at 8, where v2 is already read. Two different
  // variables may not be read on one step.
  EXPECT_FALSE(mem->canAddVariable(readOnARead));        // read at 8 with v2
  EXPECT_TRUE(mem->canAddVariable(writeWhereOneReads));  // only v1 reads at its write step
  // With a second variable read at 9 (added past the rules), a write at 9
  // meets two reads; a bin with one of them takes it.
  StorageAllocatorImpl::StorageBin* other = bins.newStorageBin(SI_DUAL_MEM, schedule, types, 8);
  other->addVariable(alsoAtNine);
  EXPECT_TRUE(other->canAddVariable(writeAtTwoReads));
  // addVariable does not test the port rules itself, which lets the test build a state that
  // canAddVariable would have refused: v3 and alsoAtNine are both read at 9.
  mem->addVariable(alsoAtNine);
  EXPECT_FALSE(mem->canAddVariable(writeAtTwoReads));
}

TEST_F(StorageTest, DescriptionsFromBins) {
  Operation* p = node("p", "negateBlock", 0, 2);
  Operation* q = node("q", "negateBlock", 0, 1);
  Operation* r1 = node("r1", "sinkBlock", 1, 0);
  Operation* r2 = node("r2", "sinkBlock", 1, 0);
  Operation* r3 = node("r3", "sinkBlock", 1, 0);
  graph->addConnection(p, 0, r1, 0);
  graph->addConnection(p, 0, r2, 0);
  graph->addConnection(p, 1, r3, 0);
  unitFor({p});
  unitFor({q});
  unitFor({r1, r2, r3});
  // p's outputs are written at step 1, so the reads of output 0 at 3 and 8 become the tap offsets
  // 3 - 1 = 2 and 8 - 1 = 7.
  times({{p, 0}, {q, 0}, {r1, 3}, {r2, 8}, {r3, 4}});
  const Variable p0 = p->getPortVariable(0, 0);
  const Variable p1v = p->getPortVariable(1, 0), qv = q->getPortVariable(0, 0);
  StorageTypeAllocation types = typesOf({{p0, SI_DELAY_CHAIN}, {p1v, SI_REGISTER}, {qv, SI_REGISTER}});
  StorageAllocatorImpl::StorageBinFactory bins(schedule);
  // A chain whose only variable is read 2 and 7 steps after its write.
  StorageAllocatorImpl::StorageBin* chainBin = bins.newStorageBin(SI_DELAY_CHAIN, schedule, types, 8);
  chainBin->addVariable(p0);
  const auto* chain = dynamic_cast<const DelayChainDescription*>(
      StorageAllocatorImpl::createSiDescriptionFromStorageBin(factory, schedule, *fuAllocation, *chainBin));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->getTapOffsets(), (std::vector<int>{2, 7}));
  EXPECT_EQ(chain->getWordSize(), 8);
  // A register written by p's output 1 and by q: two data inputs; by p
  // alone, one.
  StorageAllocatorImpl::StorageBin* regBin = bins.newStorageBin(SI_REGISTER, schedule, types, 8);
  regBin->addVariable(p1v);
  const auto* one = dynamic_cast<const RegisterDescription*>(
      StorageAllocatorImpl::createSiDescriptionFromStorageBin(factory, schedule, *fuAllocation, *regBin));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->numDataInputs(), 1);
  // Added without asking canAddVariable, since only the count of data inputs matters here. The
  // description is made anew from the bin afterwards, as the earlier one reflects the bin with p's
  // value alone.
  regBin->addVariable(qv);
  const auto* two = dynamic_cast<const RegisterDescription*>(
      StorageAllocatorImpl::createSiDescriptionFromStorageBin(factory, schedule, *fuAllocation, *regBin));
  EXPECT_EQ(two->numDataInputs(), 2);
  // A read before the write cannot go into a delay chain.
  schedule.setVariableWriteTime(p0, 5);
  EXPECT_RESTRICTION(StorageAllocatorImpl::createSiDescriptionFromStorageBin(factory, schedule, *fuAllocation, *chainBin),
                     "possibleToPlaceInDelayChain");
}

TEST_F(StorageTest, AllocationSharesFeedthroughsPerUnitPortAndFillsBins) {
  // Two constants on one unit, a register-free output, values for a dual
  // memory and a register.
  Operation* k1 = node("k1", "constBlock", 0, 1);
  Operation* k2 = node("k2", "constBlock", 0, 1);
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* free = graph->addNewOperation(opTypeInDomains("absBlock", {"scheduleDomainDefault"}, {"scheduleDomainIgnore"}), 1, "free");
  Operation* a = node("a", "addBlock", 2, 1);
  Operation* b = node("b", "addBlock", 2, 1);
  Operation* sinkA = node("sinkA", "sinkBlock", 1, 0);
  Operation* sinkB = node("sinkB", "sinkBlock", 1, 0);
  graph->addConnection(k1, 0, a, 0);
  graph->addConnection(k2, 0, b, 0);
  graph->addConnection(in, 0, free, 0);
  graph->addConnection(free, 0, a, 1);
  graph->addConnection(in, 0, b, 1);
  graph->addConnection(a, 0, sinkA, 0);
  graph->addConnection(b, 0, sinkB, 0);
  // Sharing the unit is what lets both constants use one feedthrough: feedthroughs belong to a
  // unit's output port, not to a variable.
  unitFor({k1, k2});
  unitFor({in});
  unitFor({free});
  unitFor({a, b});
  unitFor({sinkA, sinkB});
  // The sinks read at 30 and 31, far beyond what a delay chain takes, while in's last reader is b
  // at 4.
  times({{k1, 0}, {k2, 0}, {in, 0}, {free, 1}, {a, 3}, {b, 4}, {sinkA, 30}, {sinkB, 31}});
  const StorageTypeAllocation types = determineStorageTypes(*graph, schedule, *fuAllocation);
  StorageAllocation allocation =
      StorageAllocator::generateAndAllocateStorage(factory, database, *graph, *fuAllocation, types, schedule);
  const SiDescription* constants = allocation.getSiDescription(k1->getPortVariable(0, 0));
  // Comparing pointers proves that one description serves both variables, not merely two equal
  // ones.
  EXPECT_EQ(constants, allocation.getSiDescription(k2->getPortVariable(0, 0)));
  EXPECT_EQ(constants->getStorageImplementationType(), SI_FEEDTHROUGH);
  const auto* freeFeed = dynamic_cast<const SiFeedthroughDescription*>(allocation.getSiDescription(free->getPortVariable(0, 0)));
  ASSERT_NE(freeFeed, nullptr);
  EXPECT_TRUE(freeFeed->getOnRegisterFreeDomain());
  EXPECT_FALSE(dynamic_cast<const SiFeedthroughDescription*>(constants)->getOnRegisterFreeDomain());
  // in's value lives 3 steps: a delay chain. a and b live long and
  // overlap: one dual memory with two words.
  EXPECT_EQ(allocation.getSiDescription(in->getPortVariable(0, 0))->getStorageImplementationType(), SI_DELAY_CHAIN);
  const SiDescription* mem = allocation.getSiDescription(a->getPortVariable(0, 0));
  EXPECT_EQ(mem, allocation.getSiDescription(b->getPortVariable(0, 0)));
  ASSERT_EQ(mem->getStorageImplementationType(), SI_DUAL_MEM);
  EXPECT_EQ(dynamic_cast<const DualMemDescription*>(mem)->getMemorySize(), 2);
  // The two values are alive together, so they need different words; the description's memory size
  // of 2 matches these word numbers.
  EXPECT_EQ(allocation.getDualMemRegisterAllocation().getRegisterNum(a->getPortVariable(0, 0)), 0);
  EXPECT_EQ(allocation.getDualMemRegisterAllocation().getRegisterNum(b->getPortVariable(0, 0)), 1);
  EXPECT_TRUE(allocation.checkValid());
  EXPECT_TRUE(allocation.checkComplete());
  sharemill_test::checkStorageAllocation(*graph, schedule, allocation, *database);
  // The inferred machine is handed over as a raw pointer and owned here. Inferring it tests the
  // allocation from the outside, as a wrong storage choice would show up as an inconsistent
  // machine.
  std::unique_ptr<MachineDescription> md(MachineDescription::inferBasicMachineDescription(
      factory, database, *graph, schedule, *fuAllocation, allocation, 40, false));
  EXPECT_TRUE(md->checkValid());
  sharemill_test::checkMachineConsistency(*md, *graph, schedule, *fuAllocation, allocation);
}

TEST_F(StorageTest, AFeedthroughPortWithTwoWidthsIsRefused) {
  Operation* k1 = graph->addNewOperation(opType("constBlock", 0, 1, "u8.0"), 1, "k1");
  Operation* k2 = graph->addNewOperation(opType("constBlock", 0, 1, "u9.0"), 1, "k2");
  FuDescription* unit = unitFor({k1});
  // k2 is put on k1's unit, so both values leave through the same output port, one 8 bits wide and
  // the other 9.
  fuAllocation->setFuDescription(k2, unit);
  times({{k1, 0}, {k2, 0}});
  // Choosing the types still succeeds, as each constant on its own is a plain feedthrough. The
  // clash appears only when the second one meets the port's existing feedthrough.
  const StorageTypeAllocation types = determineStorageTypes(*graph, schedule, *fuAllocation);
  EXPECT_RESTRICTION(
      StorageAllocator::generateAndAllocateStorage(factory, database, *graph, *fuAllocation, types, schedule),
      "varBitWidth == existingFeedthrough->getWordSize()");
}

// Random graphs with random start steps (reads before writes included),
// each operation on a unit of its own or shared: the allocation passes the
// storage checker, and the machine inferred from it is valid and
// consistent.
class SeededStorageTest : public StorageTest, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {};

TEST_P(SeededStorageTest, AllocationPassesTheStorageChecker) {
  const auto [seed, memory] = GetParam();
  // The C++ standard fixes the number sequence of mt19937, and plain remainders are used instead
  // of library distributions, so a seed gives the same draws on every platform.
  std::mt19937 rng(seed);
  // No device means memory is allowed, while the device without LOGRAM forces registers. The
  // channel count is given to the graph, the fixture and the schedule alike, and all three must
  // agree.
  graph = std::make_unique<InputDescription>(2, memory ? nullptr : plainDevice());
  numChannels = 2;
  fuAllocation = std::make_unique<FuAllocation>(AllocationTestAccess::makeFuAllocation(database, *graph));
  schedule.setNumChannels(2);
  const std::vector<std::string> kinds = {"addBlock", "multBlock", "subBlock"};
  std::vector<Operation*> ops = {node("in", "inputBlock", 0, 1)};
  std::map<std::string, std::vector<const Operation*>> byKind;
  for (int k = 0; k < 40; ++k) {
    const std::string& kind = kinds[rng() % kinds.size()];
    Operation* op = node(kind, kind, 2, 1);
    // Operands come from operations already in the list, and op joins it only afterwards, so the
    // graph has no cycles. The input node keeps the list from being empty at the first draw.
    for (int i = 0; i < 2; ++i) graph->addConnection(ops[rng() % ops.size()], 0, op, i);
    ops.push_back(op);
    byKind[kind].push_back(op);
  }
  Operation* out = node("out", "outputBlock", 1, 0);
  graph->addConnection(ops.back(), 0, out, 0);
  unitFor({ops.front()});
  unitFor({out});
  // Two units per kind, dealt in turn.
  for (const auto& [kind, list] : byKind)
    for (int u = 0; u < 2; ++u) {
      std::vector<const Operation*> share;
      for (std::size_t k = static_cast<std::size_t>(u); k < list.size(); k += 2) share.push_back(list[k]);
      // A kind that was drawn just once leaves nothing for the second unit, which is then not
      // created.
      if (!share.empty()) unitFor(share);
    }
  // Mostly after the drivers' results (delay 2), now and then early, so
  // that some reads come before the write.
  std::map<const Operation*, int> start;
  // Relies on drivers being listed before their readers, as they were added. A driver not yet
  // visited would count as starting at 0.
  for (const Operation* op : graph->getOperationsConst()) {
    int t = 0;
    for (int i = 0; i < op->numInputs(); ++i)
      for (const TerminalSpecification& driver : op->getDriverList(i))
        t = std::max(t, start[driver.getOpPortPair().first] + 3);
    // One operation in eight gets a step from 0 to 9 regardless of its drivers. The others start 3
    // to 5 steps after their latest driver: a driver at 4 has its result at 6, and the reader
    // starts at 7 to 9.
    start[op] = rng() % 8 == 0 ? static_cast<int>(rng() % 10) : t + static_cast<int>(rng() % 3);
  }
  std::vector<std::pair<const Operation*, int>> starts(start.begin(), start.end());
  times(starts, 2);
  const StorageTypeAllocation types = determineStorageTypes(*graph, schedule, *fuAllocation);
  StorageAllocation allocation =
      StorageAllocator::generateAndAllocateStorage(factory, database, *graph, *fuAllocation, types, schedule);
  sharemill_test::checkStorageAllocation(*graph, schedule, allocation, *database);
  // The graphs are large enough to fill delay chains and long-lived
  // storage of the allowed kind, and storage is shared.
  std::map<StorageImplementationType, int> storageKinds;
  for (const SiDescription* sid : database->getAllStorageImplementations()) ++storageKinds[sid->getStorageImplementationType()];
  EXPECT_GT(storageKinds[SI_DELAY_CHAIN], 0);
  EXPECT_GT(storageKinds[memory ? SI_DUAL_MEM : SI_REGISTER], 0);
  // The kind that the device rules out must not appear at all. Indexing the map creates a missing
  // kind with count 0, so the comparison works for it too.
  EXPECT_EQ(storageKinds[memory ? SI_REGISTER : SI_DUAL_MEM], 0);
  std::size_t stored = 0;
  for (const Operation* op : graph->getOperationsConst())
    for (const Variable& v : op->getVariables()) stored += allocation.isStoredVariable(v) ? 1 : 0;
  // Fewer storage implementations than stored variables means at least one implementation holds
  // several variables.
  EXPECT_LT(database->getAllStorageImplementations().size(), stored);
  std::unique_ptr<MachineDescription> md(MachineDescription::inferBasicMachineDescription(
      factory, database, *graph, schedule, *fuAllocation, allocation, 80, false));
  EXPECT_TRUE(md->checkValid());
  sharemill_test::checkMachineConsistency(*md, *graph, schedule, *fuAllocation, allocation);
  EXPECT_EQ(sharemill_test::actualRoms(*md),
            sharemill_test::expectedRoms(*md, *graph, schedule, *fuAllocation, allocation));
}

// The range excludes its end, so seeds 1 to 6 each run with and without memory, 12 cases in all.
INSTANTIATE_TEST_SUITE_P(Seeds, SeededStorageTest,
                         ::testing::Combine(::testing::Range(1u, 7u), ::testing::Bool()));

} // namespace storage_allocator_tests
