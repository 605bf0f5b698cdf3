// Machine inference: the storage port of every access, the interconnect in
// ascending port order, the select and control ROMs, the signposts, and
// machines inferred end to end from schedules of the folding scheduler.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine_checks.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/core/outputs_and_state_handler.h"
#include "sharemill/core/scheduler.h"
#include "sharemill_support.h"

namespace machine_inference_tests {

using namespace folder;
using sharemill_test::actualRoms;
using sharemill_test::checkMachineConsistency;
using sharemill_test::ExpectedRom;
using sharemill_test::expectedRoms;
using sharemill_test::HandMachineTest;

using DC = RomDescription::DefaultValue;
// Zero is expected where a stray value would write something: on the write enable of a memory and
// on the select of a register, where 0 means no write. Unit selects, feedthrough selects and
// memory addresses may hold anything on an idle step.
constexpr DC kDontCare = RomDescription::DEFAULT_DONT_CARE;
constexpr DC kZero = RomDescription::DEFAULT_ZERO;

// Builds the name of an input port in the form the ROM lists use, such as si3.1 for input 1 of
// storage 3. The prefix is needed because units and storage are numbered separately and both start
// at 0.
std::string at(const SiDescription* sid, int input) {
  return "si" + std::to_string(sid->getIdentifier()) + "." + std::to_string(input);
}
std::string at(const FuDescription* fud, int input) {
  return "fu" + std::to_string(fud->getIdentifier()) + "." + std::to_string(input);
}

// Base of the tests that build everything by hand. A test makes nodes and connections, assigns
// units, start times and storage, and then calls infer(), which fills machine; the helpers here
// look at the result or recompute a part of it.
class InferenceTest : public HandMachineTest {
protected:
  explicit InferenceTest(int channels = 1) : HandMachineTest(channels) {}
  // Runs only the step that assigns storage ports, on a fresh inference object over the current
  // schedule and allocations. It gives the port of each single access, where the interconnect
  // lists connections between ports.
  MachineInferenceImpl::VariableOperationsAllocation ports() const {
    return MachineInferenceImpl(*graph, schedule, *fuAllocation, *storageAllocation)
        .determineVariableOperationsAllocation();
  }
  std::vector<int> readPorts(const Operation* producer) const {
    const auto allocation = ports();
    std::vector<int> out;
    for (const Variable& v : producer->getVariables())
      for (const VariableRead& r : graph->getVariableReadOps(v)) out.push_back(allocation.getStorageOutputPortNum(r));
    return out;
  }
  // Compares the whole list with one computed separately from the schedule and allocations, so a
  // missing, extra or reordered ROM fails too.
  void checkRomsFollowTheRules() {
    EXPECT_EQ(actualRoms(*machine), expectedRoms(*machine, *graph, schedule, *fuAllocation, *storageAllocation));
  }
};

TEST_F(InferenceTest, DualMemoryReadsShareTheReadOnlyPort) {
  // src -> p; p written at 3 and read at 5, 5 and 9.
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* p = node("p", "negateBlock", 1, 1);
  Operation* r1 = node("r1", "sinkBlock", 1, 0);
  Operation* r2 = node("r2", "sinkBlock", 1, 0);
  Operation* r3 = node("r3", "sinkBlock", 1, 0);
  graph->addConnection(src, 0, p, 0);
  for (Operation* r : {r1, r2, r3}) graph->addConnection(p, 0, r, 0);
  unitFor({src});
  unitFor({p});
  unitFor({r1, r2, r3});
  times({{src, 0}, {p, 2}, {r1, 5}, {r2, 5}, {r3, 9}});
  // A feedthrough with one writer has no control input and no driver to choose, so src adds no ROM
  // to the lists expected in these tests.
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 1));
  store(p, 0, mem);
  infer();
  EXPECT_TRUE(machine->checkValid());
  EXPECT_EQ(ports().getStorageInputPortNum(p->getPortVariable(0, 0)), 0);
  // All three reads get output 1, even the two on step 5: they want the same word and so can share
  // one address.
  EXPECT_EQ(readPorts(p), (std::vector<int>{1, 1, 1}));
  // A ROM reaches to the last step on which its port matters, so its size is that step plus one.
  // The write at 3 gives 4 entries for the write enable (input 1) and the read/write address
  // (input 2); the last read at 9 gives 10 for the read-only address (input 3).
  EXPECT_EQ(actualRoms(*machine), (std::vector<ExpectedRom>{{at(mem, 1), 4, 1, kZero},
                                                           {at(mem, 2), 4, 1, kDontCare},
                                                           {at(mem, 3), 10, 1, kDontCare}}));
  checkRomsFollowTheRules();
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
  // infer() without arguments leads to these two values; the end-to-end test passes its own.
  EXPECT_EQ(machine->modulo, 16);
  EXPECT_FALSE(machine->hasReadySignal);
}

TEST_F(InferenceTest, DualMemoryVariablesReadOnOneStep) {
  // a and b share a memory and are both read at 6: the first met takes the
  // read-only port, the second the read/write port.
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* a = node("a", "negateBlock", 1, 1);
  Operation* b = node("b", "negateBlock", 1, 1);
  Operation* ra = node("ra", "sinkBlock", 1, 0);
  Operation* rb = node("rb", "sinkBlock", 1, 0);
  graph->addConnection(src, 0, a, 0);
  graph->addConnection(src, 0, b, 0);
  graph->addConnection(a, 0, ra, 0);
  graph->addConnection(b, 0, rb, 0);
  unitFor({src});
  unitFor({a, b});
  unitFor({ra, rb});
  // Each node here writes one step after its start, so a is written at 3 and b at 4.
  times({{src, 0}, {a, 2}, {b, 3}, {ra, 6}, {rb, 6}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 2));
  store(a, 0, mem);
  store(b, 0, mem);
  infer();
  EXPECT_EQ(readPorts(a), (std::vector<int>{1}));
  EXPECT_EQ(readPorts(b), (std::vector<int>{0}));
  // The reading unit has both memory outputs as drivers, in port order.
  const FuDescription* reader = fuAllocation->getFuDescription(ra);
  EXPECT_EQ(machine->interconnect.getDrivingPorts(reader, 0), (FuStorageInterconnect::SiPortList{{mem, 0}, {mem, 1}}));
  // The reads on 6 give 7 entries for the reader's select, which has two drivers to choose from,
  // and for both addresses, as b's read occupies the read/write port. The last write is on 4, so
  // the write enable has 5 entries.
  EXPECT_EQ(actualRoms(*machine), (std::vector<ExpectedRom>{{at(reader, 0), 7, 1, kDontCare},
                                                           {at(mem, 1), 5, 1, kZero},
                                                           {at(mem, 2), 7, 1, kDontCare},
                                                           {at(mem, 3), 7, 1, kDontCare}}));
  checkRomsFollowTheRules();
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
}

TEST_F(InferenceTest, DualMemoryReadWhileTheReadWritePortWrites) {
  // c, met before b, writes the memory at 6, when b must take the
  // read/write port for its read.
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* a = node("a", "negateBlock", 1, 1);
  // Made before b, and that order decides which is met first; the store loop below lists b ahead
  // of c without changing it.
  Operation* c = node("c", "negateBlock", 1, 1);
  Operation* b = node("b", "negateBlock", 1, 1);
  Operation* ra = node("ra", "sinkBlock", 1, 0);
  Operation* rb = node("rb", "sinkBlock", 1, 0);
  graph->addConnection(src, 0, a, 0);
  graph->addConnection(src, 0, b, 0);
  graph->addConnection(src, 0, c, 0);
  graph->addConnection(a, 0, ra, 0);
  graph->addConnection(b, 0, rb, 0);
  unitFor({src});
  unitFor({a, b, c});
  unitFor({ra, rb});
  times({{src, 0}, {a, 2}, {b, 3}, {c, 5}, {ra, 6}, {rb, 6}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 3));
  for (Operation* op : {a, b, c}) store(op, 0, mem);
  // On step 6 a's read has the read-only port and c's write the read/write port. b wants another
  // word than a, so it cannot share a's address, and the inference stops instead of trying another
  // order.
  EXPECT_RESTRICTION(infer(), "!dualMemPortUsage.rwPortUsedOnTimestep(varReadTime)");
}

TEST_F(InferenceTest, RegisterDataInputsInFirstMetOrder) {
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* x = node("x", "negateBlock", 1, 1);
  Operation* y = node("y", "absBlock", 1, 1);
  // Left without storage until the end of the test. Nobody reads its output, so the first
  // inference accepts that.
  Operation* z = node("z", "notBlock", 1, 1);
  Operation* sink = node("sink", "sinkBlock", 1, 0);
  for (Operation* op : {x, y, z}) graph->addConnection(src, 0, op, 0);
  graph->addConnection(x, 0, sink, 0);
  unitFor({src});
  // y's unit is made first, so the lower identifier writes second.
  FuDescription* yUnit = unitFor({y});
  FuDescription* xUnit = unitFor({x});
  unitFor({z});
  unitFor({sink});
  times({{src, 0}, {x, 2}, {y, 4}, {z, 6}, {sink, 8}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  RegisterDescription* reg = addStorage(factory->createRegisterDescription(8, 2));
  store(x, 0, reg);
  store(y, 0, reg);
  infer();
  // Input 0 is the write select, so data inputs count from 1. x is met first and gets 1 although
  // its unit has the higher identifier.
  EXPECT_EQ(ports().getStorageInputPortNum(x->getPortVariable(0, 0)), 1);
  EXPECT_EQ(ports().getStorageInputPortNum(y->getPortVariable(0, 0)), 2);
  EXPECT_EQ(machine->interconnect.getDrivingPorts(reg, 1), (FuStorageInterconnect::FuPortList{{xUnit, 0}}));
  EXPECT_EQ(machine->interconnect.getDrivingPorts(reg, 2), (FuStorageInterconnect::FuPortList{{yUnit, 0}}));
  EXPECT_EQ(readPorts(x), (std::vector<int>{0}));
  // A 2-bit write select up to the last write (y at 5).
  EXPECT_EQ(actualRoms(*machine), (std::vector<ExpectedRom>{{at(reg, 0), 6, 2, kZero}}));
  EXPECT_TRUE(machine->checkValid());
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
  // A third writer does not fit.
  store(z, 0, reg);
  // The restriction counts data inputs from 0: x has 0, y has 1 and z would get 2, which is not
  // below 2.
  EXPECT_RESTRICTION(infer(), "regDataPortNum < registerDescription->numDataInputs()");
}

TEST_F(InferenceTest, UnstoredVariablesAndSignposts) {
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* a = node("a", "negateBlock", 1, 2);
  Operation* b = node("b", "negateBlock", 1, 2);
  Operation* sink = node("sink", "sinkBlock", 2, 0);
  graph->addConnection(src, 0, a, 0);
  graph->addConnection(src, 0, b, 0);
  graph->addConnection(a, 0, sink, 0);
  graph->addConnection(b, 0, sink, 1);
  unitFor({src});
  FuDescription* ab = unitFor({a, b});
  unitFor({sink});
  times({{src, 0}, {a, 2}, {b, 3}, {sink, 6}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DelayChainDescription* chain = addStorage(factory->createDelayChainDescription(8));
  // Taps get ports in the order they are added, so distance 3 becomes output 0 and distance 2
  // output 1. Both have to exist before the inference, as looking up a distance without a tap is
  // an error.
  chain->addTap(3);
  chain->addTap(2);
  store(a, 0, chain);
  store(b, 0, chain);
  // Output 1 drives nothing and is not stored: no wire from it.
  using SP = InputSignpostDescription;
  // a and b run on the same unit, so their posts compete for its ports. Input 0 keeps the
  // StartPost of a and drops the EndPost of b; output 0 keeps the EndPost of a and drops the
  // StartPost of b; output 1 has a single post.
  graph->addInputSignpostDescription(SP(SP::Input, a, 0, SP::StartPost));
  graph->addInputSignpostDescription(SP(SP::Input, b, 0, SP::EndPost));
  graph->addInputSignpostDescription(SP(SP::Output, a, 0, SP::EndPost));
  graph->addInputSignpostDescription(SP(SP::Output, b, 0, SP::StartPost));
  graph->addInputSignpostDescription(SP(SP::Output, a, 1, SP::StartPost));
  // A signpost of an operation removed since marks no unit port.
  Operation* gone = node("gone", "negateBlock", 1, 1);
  graph->addInputSignpostDescription(SP(SP::Input, gone, 0, SP::StartPost));
  graph->removeAndDeleteOperation(gone);
  // Removing the operation does not remove its post from the graph, so the inference is what has
  // to leave it out.
  ASSERT_EQ(graph->getInputSignpostDescriptions().size(), 6u);
  infer();
  EXPECT_TRUE(machine->interconnect.getDrivenPorts(ab, 1).empty());
  EXPECT_EQ(machine->interconnect.getDrivenPorts(ab, 0), (FuStorageInterconnect::SiPortList{{chain, 0}}));
  // Reads at the taps of their distances: a's at 3 (port 0), b's at 2 (port 1).
  EXPECT_EQ(ports().getStorageOutputPortNum(graph->getVariableReadOps(a->getPortVariable(0, 0))[0]), 0);
  EXPECT_EQ(ports().getStorageOutputPortNum(graph->getVariableReadOps(b->getPortVariable(0, 0))[0]), 1);
  EXPECT_TRUE(machine->checkValid());
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
  // One signpost per unit port and kind, the first met.
  ASSERT_EQ(machine->signposts.size(), 3u);
  EXPECT_EQ(machine->signposts[0].getIOType(), SignpostDescription::Input);
  EXPECT_EQ(machine->signposts[0].getPostType(), SignpostDescription::StartPost);
  // Input 0 and output 0 of a unit are the same FuPort value; only the direction of the post tells
  // them apart.
  EXPECT_TRUE(machine->signposts[0].getFudPort() == FuPort(ab, 0));
  EXPECT_EQ(machine->signposts[1].getIOType(), SignpostDescription::Output);
  EXPECT_EQ(machine->signposts[1].getPostType(), SignpostDescription::EndPost);
  EXPECT_TRUE(machine->signposts[1].getFudPort() == FuPort(ab, 0));
  EXPECT_TRUE(machine->signposts[2].getFudPort() == FuPort(ab, 1));
  EXPECT_EQ(machine->signposts[2].getPostType(), SignpostDescription::StartPost);
}

TEST_F(InferenceTest, EveryUnitAndStorageMustCarrySomething) {
  Operation* src = node("src", "inputBlock", 0, 1);
  Operation* sink = node("sink", "sinkBlock", 1, 0);
  graph->addConnection(src, 0, sink, 0);
  unitFor({src});
  unitFor({sink});
  times({{src, 0}, {sink, 2}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  infer();
  EXPECT_TRUE(machine->checkValid());
  // Each input has one driver and a feedthrough has no control input, so there is nothing to
  // select.
  EXPECT_TRUE(machine->romDescriptions.empty());
  addStorage(factory->createRegisterDescription(8, 1));
  // The register holds no variable and so has no entry in the reverse allocation, which makes the
  // lookup fail.
  EXPECT_RESTRICTION(infer(), "it != m_sidToVarSetMap.end()");
  database->addFunctionalUnit(factory->createFuDescription(opType("addBlock", 2, 1)));
  // The empty register is still in the database, yet now the unit is reported, so units are looked
  // up before storage. With the two cases swapped, the storage restriction would not be reached.
  EXPECT_RESTRICTION(infer(), "it != m_fudToOpSetMap.end()");
}

// Widths and sizes of ROMs over a machine of four channels: unit inputs
// with 1 to 5 drivers, a feedthrough written by three units, registers with
// one and two data inputs, dual memories of sizes 1, 2 and 5.
class RomTest : public InferenceTest {
protected:
  RomTest() : InferenceTest(4) {}
};

TEST_F(RomTest, SizesWidthsDefaultsAndOrder) {
  Operation* src = node("src", "inputBlock", 0, 1);
  unitFor({src});
  std::vector<std::pair<const Operation*, int>> starts = {{src, 0}};
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  // Unit k (1 to 5) reads k producers, each through its own feedthrough.
  std::vector<const Operation*> producers;
  std::vector<const FuDescription*> readers;
  // Unit k gets k drivers on its one input, as each of its consumers reads a feedthrough of its
  // own. One to five drivers cover both sides of the powers of two, where the select width grows.
  for (int k = 1; k <= 5; ++k) {
    std::vector<const Operation*> consumers;
    for (int j = 0; j < k; ++j) {
      Operation* p = node("p", "negateBlock", 1, 1);
      Operation* c = node("c", "sinkBlock", 1, 0);
      graph->addConnection(src, 0, p, 0);
      graph->addConnection(p, 0, c, 0);
      producers.push_back(p);
      consumers.push_back(c);
      store(p, 0, addStorage(factory->createFeedthroughDescription(8, false)));
      starts.emplace_back(p, 1);
      starts.emplace_back(c, k == 5 ? 3 + j : 5);
    }
    readers.push_back(unitFor(consumers));
  }
  unitFor(producers);
  // Three writers of one feedthrough, the last writing channel 3 at 12.
  SiFeedthroughDescription* shared = addStorage(factory->createFeedthroughDescription(8, false));
  // The writers start at 2, 5 and 8. Each channel runs one step after the one before it, so the
  // last writer writes channel 0 at 9 and channel 3 at 12, hence the 13 entries expected below.
  int qStart = 2;
  for (int q = 0; q < 3; ++q, qStart += 3) {
    Operation* op = node("q", "absBlock", 1, 1);
    graph->addConnection(src, 0, op, 0);
    unitFor({op});
    store(op, 0, shared);
    starts.emplace_back(op, qStart);
  }
  // Registers and memories, each holding one operation of its own unit.
  RegisterDescription* reg2 = addStorage(factory->createRegisterDescription(8, 2));
  RegisterDescription* reg1 = addStorage(factory->createRegisterDescription(8, 1));
  DualMemDescription* mem1 = addStorage(factory->createDualMemDescription(8, 1));
  DualMemDescription* mem2 = addStorage(factory->createDualMemDescription(8, 2));
  DualMemDescription* mem5 = addStorage(factory->createDualMemDescription(8, 5));
  // Pairs a storage with the number of operations to put into it: reg2 gets one for each of its
  // two data inputs. The memories get one each, whatever their size, since the address width
  // follows from the size and not from the number of variables held.
  const std::vector<std::pair<const SiDescription*, int>> holders = {{reg2, 2}, {reg1, 1}, {mem1, 1}, {mem2, 1},
                                                                      {mem5, 1}};
  for (const auto& [sid, writers] : holders)
    for (int w = 0; w < writers; ++w) {
      Operation* op = node("h", "notBlock", 1, 1);
      graph->addConnection(src, 0, op, 0);
      unitFor({op});
      store(op, 0, sid);
      starts.emplace_back(op, 4 + w);
    }
  times(starts);
  infer();
  EXPECT_TRUE(machine->checkValid());
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
  checkRomsFollowTheRules();
  // The edge cases, by hand.
  const std::vector<ExpectedRom> roms = actualRoms(*machine);
  // The name none cannot clash with a port, since those begin with fu or si, so a check can tell
  // that a port has no ROM.
  auto romAt = [&](const std::string& port) {
    for (const ExpectedRom& rom : roms)
      if (rom.port == port) return rom;
    return ExpectedRom{"none", 0, 0, kDontCare};
  };
  EXPECT_EQ(romAt(at(readers[0], 0)).port, "none");  // one driver
  // A select over n drivers needs enough bits to count to n - 1: 1 bit for 2 drivers, 2 for 3 and
  // for 4, and 3 for 5.
  EXPECT_EQ(romAt(at(readers[1], 0)).width, 1);
  EXPECT_EQ(romAt(at(readers[2], 0)).width, 2);
  EXPECT_EQ(romAt(at(readers[3], 0)).width, 2);
  // Start 7 on channel 0 means step 10 on channel 3, so there are 11 entries.
  EXPECT_EQ(romAt(at(readers[4], 0)), (ExpectedRom{at(readers[4], 0), 11, 3, kDontCare}));  // last start 7
  EXPECT_EQ(romAt(at(shared, 0)), (ExpectedRom{at(shared, 0), 13, 2, kDontCare}));
  // Unlike a driver select, a register's select has an extra value for no write: 0 to 2 take 2
  // bits with two data inputs, 0 and 1 take 1 bit with one.
  EXPECT_EQ(romAt(at(reg2, 0)).width, 2);
  EXPECT_EQ(romAt(at(reg2, 0)).defaultValue, kZero);
  EXPECT_EQ(romAt(at(reg1, 0)).width, 1);
  for (const DualMemDescription* mem : {mem1, mem2, mem5}) {
    EXPECT_EQ(romAt(at(mem, 1)).width, 1);
    EXPECT_EQ(romAt(at(mem, 1)).defaultValue, kZero);
    // Five words need addresses 0 to 4 and so 3 bits. Two words need 1 bit, and a memory of one
    // word still gets 1 and not 0.
    const int address = mem == mem5 ? 3 : 1;
    EXPECT_EQ(romAt(at(mem, 2)).width, address);
    EXPECT_EQ(romAt(at(mem, 3)).width, address);
    EXPECT_EQ(romAt(at(mem, 3)).defaultValue, kDontCare);
  }
  // Unit inputs first, then storage data inputs, then controls.
  ASSERT_EQ(roms.size(), 4u + 1u + 2u + 9u);
  // Of the 16 ROMs, 4 belong to the units with two to five drivers, 1 to the shared feedthrough, 2
  // to the register selects and 9 to three controls on each of three memories.
  for (std::size_t k = 0; k < roms.size(); ++k) EXPECT_EQ(roms[k].port.substr(0, 2), k < 4 ? "fu" : "si");
  EXPECT_EQ(roms[4].port, at(shared, 0));
}

// ---------------------------------------------------------------- end to end

// in -> a -> b; c = a + b; d = c + in; e = d + d -> out, scheduled on four
// units, with in's values in a delay chain, a's and c's in one register,
// b's and e's in feedthroughs and d's, read twice on one step, in a dual
// memory.
class InferenceFlowTest : public HandMachineTest, public ::testing::WithParamInterface<int> {
protected:
  InferenceFlowTest() : HandMachineTest(GetParam()) {}
  sharemill_test::ScratchDir dir{true};
  // Declared before delays, which is built from it.
  sharemill_test::TableLatencyServices services{{{"addBlock", 1}, {"negateBlock", 2}}};
  DelayInformation delays{services};
};

TEST_P(InferenceFlowTest, ScheduledGraphGivesAValidConsistentMachine) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("a", "negateBlock", 1, 1);
  Operation* b = node("b", "negateBlock", 1, 1);
  Operation* c = node("c", "addBlock", 2, 1);
  Operation* d = node("d", "addBlock", 2, 1);
  Operation* e = node("e", "addBlock", 2, 1);
  Operation* out = node("out", "outputBlock", 1, 0);
  graph->addConnection(in, 0, a, 0);
  graph->addConnection(a, 0, b, 0);
  graph->addConnection(a, 0, c, 0);
  graph->addConnection(b, 0, c, 1);
  graph->addConnection(c, 0, d, 0);
  graph->addConnection(in, 0, d, 1);
  graph->addConnection(d, 0, e, 0);
  graph->addConnection(d, 0, e, 1);
  graph->addConnection(e, 0, out, 0);
  // Seven operations on four units: a and b share one, and c, d and e another, so the scheduler
  // has to place them at different times.
  unitFor({in});
  unitFor({a, b});
  unitFor({c, d, e});
  unitFor({out});
  SchedulerResults results =
      FuConstrainedScheduler(*graph, database->getAllFunctionalUnits(), *fuAllocation, delays, 60, numChannels, 60)
          .runScheduler();
  ASSERT_TRUE(results.hasPassed());
  // The pointer from getSchedule() is owned here and freed at the end of the test. The fixture
  // gets its own copy, which infer() and the checks work on.
  std::unique_ptr<Schedule> scheduled(results.getSchedule());
  schedule = *scheduled;
  // The chain's taps: every distance from a write of in to one of its reads.
  DelayChainDescription* chain = addStorage(factory->createDelayChainDescription(8));
  // A set, so a distance that occurs on several channels gives one tap, and taps are added in
  // ascending order. in is read by a and later by d, which waits for c and so for a, hence at
  // least two distances.
  std::set<int> taps;
  for (const Variable& v : in->getVariables())
    for (int t : schedule.getVariableReadTimesSet(v)) taps.insert(t - schedule.getVariableWriteTime(v));
  for (int tap : taps) chain->addTap(tap);
  EXPECT_GE(chain->numOutputs(), 2);
  store(in, 0, chain);
  // a comes from the negate unit and c from the adder, so the register needs a data input for
  // each.
  RegisterDescription* reg = addStorage(factory->createRegisterDescription(8, 2));
  store(a, 0, reg);
  store(c, 0, reg);
  store(b, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  store(d, 0, addStorage(factory->createDualMemDescription(8, numChannels)));
  store(e, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  infer(60, true);
  EXPECT_TRUE(machine->hasReadySignal);
  EXPECT_EQ(machine->modulo, 60);
  EXPECT_TRUE(machine->checkValid());
  checkMachineConsistency(*machine, *graph, schedule, *fuAllocation, *storageAllocation);
  EXPECT_EQ(actualRoms(*machine), expectedRoms(*machine, *graph, schedule, *fuAllocation, *storageAllocation));
  // The register is written by both units; d's two reads on one step
  // share the memory's read-only port.
  EXPECT_EQ(machine->interconnect.getDrivingFunctionalUnits(reg).size(), 2u);
  const auto allocation = MachineInferenceImpl(*graph, schedule, *fuAllocation, *storageAllocation)
                              .determineVariableOperationsAllocation();
  // e uses d on both inputs, so each variable of d has two reads on one step. They want the same
  // word and share output 1, which leaves the read/write port out of it.
  for (const Variable& v : d->getVariables()) {
    const std::vector<VariableRead> reads = graph->getVariableReadOps(v);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(schedule.getVariableReadOpTime(reads[0]), schedule.getVariableReadOpTime(reads[1]));
    EXPECT_EQ(allocation.getStorageOutputPortNum(reads[0]), 1);
    EXPECT_EQ(allocation.getStorageOutputPortNum(reads[1]), 1);
  }

  // Completing the machine for its output keeps it valid.
  OutputsAndStateHandler::modifyMachineDescriptionToHandleOutputsAndBlocksWithState(machine.get(), schedule,
                                                                                    *fuAllocation, factory);
  EXPECT_TRUE(machine->checkValid());
  // The completion step has changed the machine in place, so the consistency and ROM comparisons,
  // which describe the machine as inferred, had to run before it.
  sharemill_test::checkNoOpSources(*machine);
}

// With one channel each output has a single variable; with three, the accesses of several channels
// have to fit together on the shared units and storage.
INSTANTIATE_TEST_SUITE_P(Channels, InferenceFlowTest, ::testing::Values(1, 3));

} // namespace machine_inference_tests
