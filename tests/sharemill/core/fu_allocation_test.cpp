// Functional-unit requirements, their relaxation and the allocation of
// operations to units.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/schedule.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill_support.h"

namespace fu_allocation_tests {

using namespace folder;
using sharemill_test::FolderTest;

// The helpers share one graph, one schedule and one database: ops fills the first two, allocate
// runs the allocation on them, and unitIndices turns the result into small numbers that a test can
// write down. Since allocate replaces the database that unitIndices reads, an allocation has to be
// examined before allocate runs again.
class FuAllocationTest : public FolderTest {
protected:
  std::unique_ptr<InputDescription> graph = std::make_unique<InputDescription>(1);
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
  Schedule schedule;

  // The input lies in scheduleDomainIgnore and the output in scheduleDomainDefault. Operations of
  // this type may share a unit only when the same port drives them.
  OperationType freeType() const {
    return opTypeInDomains("sensitiveUnitBlock", {"scheduleDomainIgnore"}, {"scheduleDomainDefault"});
  }
  // Operations of the type, each started at the step given.
  std::vector<Operation*> ops(const OperationType& type, const std::vector<int>& steps) {
    std::vector<Operation*> out;
    for (int step : steps) {
      out.push_back(graph->addNewOperation(type, graph->getNumChannels(), "op"));
      schedule.setScheduleTime(*out.back(), step);
    }
    return out;
  }
  // On a fresh factory and database.
  FuAllocation allocate(const FuResourceRequirements& requirements) {
    // Units from an earlier call would otherwise stay in the database and shift the indices
    // counted by unitIndices.
    factory = MachineComponentFactory::createFactory();
    database = MachineComponentDatabase::createDatabase();
    return FuAllocation::generateComponentsAndAllocation(&schedule, requirements, factory, database, *graph);
  }
  // The creation index, among the units of the operation's type, of each
  // operation's unit.
  std::vector<int> unitIndices(const FuAllocation& allocation, const std::vector<Operation*>& list) const {
    // The list must not be empty and must hold one type, because the first operation selects the
    // units. The lookup by at throws for a unit that was not indexed, so a wrongly typed
    // allocation fails the test instead of giving a false index.
    std::map<const FuDescription*, int, FuDescriptionPtrCompare> index;
    // The size is read before the insertion, so the first unit of the type gets 0 and the next 1;
    // units of other types use up no number.
    for (const FuDescription* fu : database->getAllFunctionalUnits())
      if (fu->getOpType() == list.front()->getOpType()) index.emplace(fu, static_cast<int>(index.size()));
    std::vector<int> out;
    for (const Operation* op : list) out.push_back(index.at(allocation.getFuDescription(op)));
    return out;
  }
};

// Except for the accBlock row, the expected count is the operations divided by the slots of a
// unit, rounded up. Slots round up too: 4 steps over 3 channels make 2, so 9 operations need 5
// units. In the third row the factor alone would allow 10 / 2 = 5 slots and a single unit, so the
// expected 3 comes from the latency.
TEST_F(FuAllocationTest, MinimalRequirements) {
  struct Row {
    const char* name;
    int maxLatency, foldingFactor, numChannels;
    std::string blockType;
    int numOps;
    bool noOp;
    int expected;
  };
  const std::vector<Row> rows = {
      {"latency 10, factor 4, one channel: 4 slots a unit", 10, 4, 1, "addBlock", 9, false, 3},
      {"three channels: 2 slots a unit", 10, 4, 3, "addBlock", 9, false, 5},
      {"the latency bounds the slots", 2, 10, 2, "addBlock", 5, false, 3},
      {"the folding factor bounds the slots", 100, 3, 1, "addBlock", 7, false, 3},
      {"one operation per unit when no step is left", 0, 1, 1, "addBlock", 4, false, 4},
      {"a latency constraint below 0 is one slot", -5, 4, 1, "addBlock", 6, false, 6},
      {"a type that needs no-op values: a unit per operation", 100, 50, 1, "accBlock", 5, true, 5},
      {"more slots than operations: one unit", 100, 50, 4, "multBlock", 3, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    graph = std::make_unique<InputDescription>(row.numChannels);
    const OperationType type = opType(row.blockType, 1, 1);
    for (int k = 0; k < row.numOps; ++k) graph->addNewOperation(type, row.numChannels, "op");
    graph->addNewOperation(opType("inputBlock", 0, 1), row.numChannels, "in");
    const FuResourceRequirements requirements = FuAllocation::calculateMinimalResourceRequirements(
        row.maxLatency, row.foldingFactor, row.numChannels, *graph);
    EXPECT_EQ(requirements.getNumFUsOfTypeRequired(type), row.expected);
    EXPECT_EQ(requirements.getNumFUsOfTypeRequired(opType("inputBlock", 0, 1)), 1);
    EXPECT_EQ(requirements.getRequirements().size(), 2u);
  }
  const FuResourceRequirements empty;
  EXPECT_RESTRICTION(empty.getNumFUsOfTypeRequired(opType("addBlock", 1, 1)), "it != m_opTypeToNumRequiredMap.end()");
}

// The key of an operation is the output port that drives its input. Ten steps would hold all three
// operations on one unit, yet two keys need two units, and the third operation returns to the unit
// that the first one bound to a.0.
TEST_F(FuAllocationTest, RegisterFreeInputsShareByKey) {
  Operation* a = graph->addNewOperation(opType("inputBlock", 0, 1), 1, "a");
  Operation* b = graph->addNewOperation(opType("absBlock", 0, 2), 1, "b");
  schedule.setScheduleTime(*a, 0);
  schedule.setScheduleTime(*b, 0);
  // Keys A, B, A in step order (A: driven by a.0, B by b.1).
  const std::vector<Operation*> x = ops(freeType(), {1, 2, 3});
  graph->addConnection(a, 0, x[0], 0);
  graph->addConnection(b, 1, x[1], 0);
  graph->addConnection(a, 0, x[2], 0);
  const FuResourceRequirements minimal = FuAllocation::calculateMinimalResourceRequirements(10, 10, 1, *graph);
  EXPECT_EQ(minimal.getNumFUsOfTypeRequired(freeType()), 2);
  const FuAllocation two = allocate(minimal);
  EXPECT_EQ(unitIndices(two, x), (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(two.checkValid());
  EXPECT_TRUE(two.checkComplete());
}

// The allocation works in step order and must keep a free unit back for each key still to come.
// Lowering the count from 3 to 1 shows when an operation opens a new unit and when it must share.
TEST_F(FuAllocationTest, RegisterFreeKeysAreNeverStranded) {
  Operation* a = graph->addNewOperation(opType("inputBlock", 0, 1), 1, "a");
  Operation* b = graph->addNewOperation(opType("absBlock", 0, 1), 1, "b");
  schedule.setScheduleTime(*a, 0);
  schedule.setScheduleTime(*b, 0);
  // Keys A, A, B in step order.
  const std::vector<Operation*> x = ops(freeType(), {1, 2, 3});
  graph->addConnection(a, 0, x[0], 0);
  graph->addConnection(a, 0, x[1], 0);
  graph->addConnection(b, 0, x[2], 0);
  // Three units: a free unit comes before a bound one, so each operation
  // binds a unit of its own.
  FuResourceRequirements requirements = FuAllocation::calculateMinimalResourceRequirements(10, 10, 1, *graph);
  requirements.setNumFUsOfTypeRequired(freeType(), 3);
  EXPECT_EQ(unitIndices(allocate(requirements), x), (std::vector<int>{0, 1, 2}));
  // Two units, one per key: the second A stays on A's unit, leaving the
  // free unit to B.
  requirements.setNumFUsOfTypeRequired(freeType(), 2);
  EXPECT_EQ(unitIndices(allocate(requirements), x), (std::vector<int>{0, 0, 1}));
  // One unit for two keys cannot be allocated.
  requirements.setNumFUsOfTypeRequired(freeType(), 1);
  // Once the only unit is bound to one key, the other key has none left.
  EXPECT_RESTRICTION(allocate(requirements), "it != fuAllocationQueue.end()");
}

// Channel 0 of x is driven by a and channel 1 by b, so the input has no single key. The
// requirement calculation refuses this by itself, before any schedule is needed.
TEST_F(FuAllocationTest, ARegisterFreeInputWithSeveralDriversIsRefused) {
  graph = std::make_unique<InputDescription>(2);
  Operation* a = graph->addNewOperation(opType("inputBlock", 0, 1), 2, "a");
  Operation* b = graph->addNewOperation(opType("absBlock", 0, 1), 2, "b");
  Operation* x = graph->addNewOperation(freeType(), 2, "x");
  graph->addConnection(a, 0, 0, x, 0, 0);
  graph->addConnection(b, 0, 1, x, 0, 1);
  try {
    FuAllocation::calculateMinimalResourceRequirements(10, 10, 2, *graph);
    ADD_FAILURE() << "accepted";
  } catch (const SharemillException& e) {
    EXPECT_EQ(e.getErrorMessage(), "Unable to support multiple channels where there are stateful operations on domain "
                                   "free paths");
  }
}

// Ordinary types are dealt to their units in turn, by step and not by creation. At step 0 the
// operation created first goes first: x[1] gets unit 0 and x[3] unit 1, then x[2] gets unit 0 and
// x[0] unit 1.
TEST_F(FuAllocationTest, CyclicAllocationInStepOrder) {
  const std::vector<Operation*> x = ops(opType("addBlock", 1, 1), {2, 0, 1, 0});
  FuResourceRequirements requirements;
  requirements.setNumFUsOfTypeRequired(opType("addBlock", 1, 1), 2);
  // Steps 0, 0, 1, 2 in order go to units 0, 1, 0, 1: unit 0 gets the
  // operations at steps 0 and 1, unit 1 those at 0 and 2.
  EXPECT_EQ(unitIndices(allocate(requirements), x), (std::vector<int>{1, 0, 0, 1}));
  // Five units for four operations would leave one without work, which the allocation refuses.
  requirements.setNumFUsOfTypeRequired(opType("addBlock", 1, 1), 5);
  EXPECT_RESTRICTION(allocate(requirements), "opsCount >= numFus");
}

// Each call adds one unit to the type with the most operations per unit, and the rounds build on
// each other because the same object is changed in place. The steps do not matter, as relaxation
// is given only the graph.
TEST_F(FuAllocationTest, RelaxationGivesTheMostLoadedTypeOneUnit) {
  const OperationType add = opType("addBlock", 1, 1), mult = opType("multBlock", 1, 1);
  ops(add, {0, 0, 0, 0, 0, 0});
  ops(mult, {0, 0, 0, 0});
  FuResourceRequirements requirements;
  requirements.setNumFUsOfTypeRequired(add, 2);
  requirements.setNumFUsOfTypeRequired(mult, 1);
  // Operations per unit: add 3, mult 4 -> mult; 3 vs 2 -> add; 2 vs 2, a
  // tie -> add (the first type); 1.5 vs 2 -> mult.
  const std::vector<std::pair<int, int>> rounds = {{2, 2}, {3, 2}, {4, 2}, {4, 3}};
  for (const auto& [adds, mults] : rounds) {
    FuAllocation::relaxResourceRequirements(requirements, *graph);
    EXPECT_EQ(requirements.getNumFUsOfTypeRequired(add), adds);
    EXPECT_EQ(requirements.getNumFUsOfTypeRequired(mult), mults);
  }
  // The graph holds mult operations but there is no entry for them here, so their load cannot be
  // worked out.
  FuResourceRequirements missing;
  missing.setNumFUsOfTypeRequired(add, 1);
  EXPECT_RESTRICTION(FuAllocation::relaxResourceRequirements(missing, *graph), "it != m_opTypeToNumRequiredMap.end()");
}

class SeededAllocationTest : public FuAllocationTest, public ::testing::WithParamInterface<unsigned> {};

// Random graphs are checked for properties instead of fixed results. The generator is used with %
// and not with a standard distribution, whose results may differ between libraries, so a seed
// gives the same graph everywhere.
TEST_P(SeededAllocationTest, ValidCompleteAndTypedAsRequired) {
  std::mt19937 rng(GetParam());
  const std::vector<OperationType> types = {opType("addBlock", 2, 1), opType("multBlock", 2, 1),
                                            opType("accBlock", 1, 1), freeType()};
  Operation* in = graph->addNewOperation(opType("inputBlock", 0, 1), 1, "in");
  schedule.setScheduleTime(*in, 0);
  std::vector<Operation*> producers = {in};
  for (int k = 0; k < 60; ++k) {
    const OperationType& type = types[rng() % types.size()];
    Operation* op = graph->addNewOperation(type, 1, "op");
    // Steps run from 0 to 19 and ignore the connections, so an operation may be placed before its
    // driver.
    schedule.setScheduleTime(*op, static_cast<int>(rng() % 20));
    for (int i = 0; i < type.getNumInputs(); ++i)
      graph->addConnection(producers[rng() % producers.size()], 0, op, i);
    producers.push_back(op);
  }
  const FuResourceRequirements requirements =
      FuAllocation::calculateMinimalResourceRequirements(static_cast<int>(rng() % 12), 8, 1, *graph);
  const FuAllocation allocation = allocate(requirements);
  EXPECT_TRUE(allocation.checkValid());
  EXPECT_TRUE(allocation.checkComplete());
  std::map<OperationType, int> unitsPerType;
  for (const FuDescription* fu : database->getAllFunctionalUnits()) ++unitsPerType[fu->getOpType()];
  // A required type without units shows up as 0. The lookup also inserts every required type, so
  // the size check that follows can fail only through a unit of a type that was not required.
  for (const auto& [type, required] : requirements.getRequirements()) EXPECT_EQ(unitsPerType[type], required);
  EXPECT_EQ(unitsPerType.size(), requirements.getRequirements().size());
  const FuAllocationReverse reverse(*graph, allocation);
  for (const FuDescription* fu : database->getAllFunctionalUnits()) {
    const FuAllocationReverse::OperationSet carried = reverse.getAllocatedOperations(fu);
    std::set<std::string> drivers;
    for (const Operation* op : carried) {
      EXPECT_EQ(op->getOpType(), fu->getOpType());
      // Every connection leaves port 0, so the driving operation alone tells the keys apart; the
      // identifier is needed because the names repeat.
      if (op->getOpType() == freeType()) drivers.insert(op->getDriverPortList(0).front().first->getName() + "#" +
                                                        std::to_string(op->getDriverPortList(0).front().first->getUniqueIdentifier()));
    }
    // Operations on one unit of the register-free type share their key.
    EXPECT_LE(drivers.size(), 1u);
  }
}

// Range leaves out its end, so the seeds are 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, SeededAllocationTest, ::testing::Range(1u, 9u));

} // namespace fu_allocation_tests
