// The machine programmer on machines inferred from hand-made schedules and
// allocations: the dual memory's data select at the write step and its
// enable and address three steps later, the sharing of its read-only port,
// delay-chain taps by distance, inputs without a multiplexer, the program
// length, a ROM too small for a step, and the register-transfer listing.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "machine_checks.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/machine_programmer.h"
#include "sharemill_support.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/wire.h"

namespace machine_programmer_tests {

using namespace folder;
using sharemill_test::HandMachineTest;
using sharemill_test::LogCapture;

class ProgrammerTest : public HandMachineTest {
protected:
  // Every ROM of the machine as a table block of a scratch model, and a
  // program length unit that records its settings.
  void implement() {
    vorsk::Model* m = vorsk::Model::create(design, "scratch");
    vorsk::Block* pc = vorsk::Block::create(*m, "pc");
    vorsk::Wire* address = vorsk::Wire::create(*pc, "out");
    implementation = std::make_unique<MachineImplementation>(*machine, *m);
    for (const RomDescription* rom : machine->romDescriptions) {
      vorsk::Block* target = vorsk::Block::create(*m, "target");
      implementation->addRom(generateRomBlock(*rom, m, address, target, num(0), nullptr));
    }
    implementation->setProgramLengthUnit(new ProgramLengthUnit(0));
  }
  void setRegisters(const std::vector<std::pair<Variable, int>>& numbers) {
    DualMemRegisterAllocation allocation;
    AllocationTestAccess::setValid(allocation);
    for (const auto& [v, n] : numbers) AllocationTestAccess::setRegisterNum(allocation, v, n);
    storageAllocation->setDualMemRegisterAllocation(allocation);
  }
  MachineProgrammer& program() {
    implement();
    programmer = std::make_unique<MachineProgrammer>(*graph, schedule, *fuAllocation, *storageAllocation,
                                                     *implementation);
    programmer->programMachine();
    return *programmer;
  }
  const Rom& rom(const SiDescription* sid, int input) const {
    return *implementation->getRom(*machine->interconnect.getDrivingRom(sid, input));
  }
  const Rom& rom(const FuDescription* fud, int input) const {
    return *implementation->getRom(*machine->interconnect.getDrivingRom(fud, input));
  }
  // The index of the storage output in the unit input's driver list.
  int driverIndex(const FuDescription* fud, int input, const SiDescription* sid, int output) const {
    const auto& drivers = machine->interconnect.getDrivingPorts(fud, input);
    for (std::size_t k = 0; k < drivers.size(); ++k)
      if (*drivers[k].getDescription() == *sid && drivers[k].getPortNum() == output) return static_cast<int>(k);
    return -1;
  }
  int driverIndex(const SiDescription* sid, int input, const FuDescription* fud, int output) const {
    const auto& drivers = machine->interconnect.getDrivingPorts(sid, input);
    for (std::size_t k = 0; k < drivers.size(); ++k)
      if (*drivers[k].getDescription() == *fud && drivers[k].getPortNum() == output) return static_cast<int>(k);
    return -1;
  }

  struct MemoryMachine;

  // src -> p -> r1, r2, with src and p each on a unit of its own.
  std::array<Operation*, 4> twoReaders() {
    Operation* src = node("src", "inputBlock", 0, 1);
    Operation* p = node("p", "negateBlock", 1, 1);
    Operation* r1 = node("r1", "sinkBlock", 1, 0);
    Operation* r2 = node("r2", "sinkBlock", 1, 0);
    graph->addConnection(src, 0, p, 0);
    graph->addConnection(p, 0, r1, 0);
    graph->addConnection(p, 0, r2, 0);
    unitFor({src});
    unitFor({p});
    return {src, p, r1, r2};
  }

  std::unique_ptr<MachineImplementation> implementation;
  std::unique_ptr<MachineProgrammer> programmer;
};

// src -> a, b (two units) -> one memory -> ra, rb (one unit). a is written
// at 4, b at 5; a read at 8, b at 9.
struct ProgrammerTest::MemoryMachine {
  explicit MemoryMachine(ProgrammerTest& t) {
    src = t.node("src", "inputBlock", 0, 1);
    a = t.node("a", "negateBlock", 1, 1);
    b = t.node("b", "absBlock", 1, 1);
    ra = t.node("ra", "sinkBlock", 1, 0);
    rb = t.node("rb", "sinkBlock", 1, 0);
    t.graph->addConnection(src, 0, a, 0);
    t.graph->addConnection(src, 0, b, 0);
    t.graph->addConnection(a, 0, ra, 0);
    t.graph->addConnection(b, 0, rb, 0);
    srcFu = t.unitFor({src});
    aFu = t.unitFor({a});
    bFu = t.unitFor({b});
    readerFu = t.unitFor({ra, rb});
    t.times({{src, 0}, {a, 3}, {b, 4}, {ra, 8}, {rb, 9}});
    feed = t.addStorage(t.factory->createFeedthroughDescription(8, false));
    t.store(src, 0, feed);
    mem = t.addStorage(t.factory->createDualMemDescription(8, 2));
    t.store(a, 0, mem);
    t.store(b, 0, mem);
    t.infer();
    t.setRegisters({{a->getPortVariable(0, 0), 0}, {b->getPortVariable(0, 0), 1}});
  }
  Operation *src, *a, *b, *ra, *rb;
  FuDescription *srcFu, *aFu, *bFu, *readerFu;
  SiFeedthroughDescription* feed;
  DualMemDescription* mem;
};

TEST_F(ProgrammerTest, AMemoryWriteSelectsItsDataThreeStepsBeforeTheWrite) {
  MemoryMachine mm(*this);
  ASSERT_EQ(machine->interconnect.getDrivingPorts(mm.mem, 0).size(), 2u) << "two data drivers";
  program();
  // Written at 4: the data select at 1, enable and port-1 address at 4.
  const Rom& select = rom(mm.mem, 0);
  EXPECT_EQ(select.getRomValue(1), driverIndex(mm.mem, 0, mm.aFu, 0));
  EXPECT_EQ(select.getRomValue(2), driverIndex(mm.mem, 0, mm.bFu, 0));
  EXPECT_EQ(rom(mm.mem, 1).getRomValue(4), 1);
  EXPECT_EQ(rom(mm.mem, 1).getRomValue(5), 1);
  EXPECT_EQ(rom(mm.mem, 1).getRomValue(3), 0);
  EXPECT_EQ(rom(mm.mem, 2).getRomValue(5), 1) << "b's register";
  // The reads, each the only variable at its step: through port 2.
  EXPECT_EQ(programmer->getInternal().getOutputChoice(mm.a->getPortVariable(0, 0), 8), 1);
  EXPECT_EQ(rom(mm.mem, 3).getRomValue(8), 0);
  EXPECT_EQ(rom(mm.mem, 3).getRomValue(9), 1);
  // An input with one driver has no select.
  EXPECT_EQ(machine->interconnect.getDrivingPorts(mm.aFu, 0).size(), 1u);
  EXPECT_EQ(machine->interconnect.getImpl().fuInputSelectRoms().count(FuPort(mm.aFu, 0)), 0u);
  // The program length: one more than the last write or read (rb at 9).
  EXPECT_EQ(implementation->getProgramLengthUnit().getProgramLength(), 10);
  EXPECT_EQ(&programmer->getProgrammedMachine(), implementation.get());
}

TEST_F(ProgrammerTest, TwoVariablesReadOnOneStepShareTheMemoryPorts) {
  // a and b are both read at 6 through an input that both memory outputs
  // drive: the first served claims port 2, the second takes port 1.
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
  FuDescription* reader = unitFor({ra, rb});
  times({{src, 0}, {a, 2}, {b, 3}, {ra, 6}, {rb, 6}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 2));
  store(a, 0, mem);
  store(b, 0, mem);
  infer();
  setRegisters({{a->getPortVariable(0, 0), 1}, {b->getPortVariable(0, 0), 0}});
  program();
  const MachineProgrammerInternal& internal = programmer->getInternal();
  EXPECT_EQ(internal.getOutputChoice(a->getPortVariable(0, 0), 6), 1);
  EXPECT_EQ(internal.getOutputChoice(b->getPortVariable(0, 0), 6), 0);
  EXPECT_EQ(rom(mem, 3).getRomValue(6), 1) << "port 2 reads a's register";
  EXPECT_EQ(rom(mem, 2).getRomValue(6), 0) << "port 1 reads b's register";
  // The last read served (rb, through output 0) sets the reader's select.
  EXPECT_EQ(rom(reader, 0).getRomValue(6), driverIndex(reader, 0, mem, 0));
}

TEST_F(ProgrammerTest, OneVariableReadTwiceOnOneStepUsesPortTwoBothTimes) {
  auto [src, p, r1, r2] = twoReaders();
  unitFor({r1});
  unitFor({r2});
  times({{src, 0}, {p, 2}, {r1, 5}, {r2, 5}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 1));
  store(p, 0, mem);
  infer();
  setRegisters({{p->getPortVariable(0, 0), 0}});
  program();
  EXPECT_EQ(programmer->getInternal().getOutputChoice(p->getPortVariable(0, 0), 5), 1);
  const auto& claims = programmer->getInternal().m_port2Claims;
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims.begin()->second, p->getPortVariable(0, 0));
  // src written and read through the feedthrough, p written and read twice.
  EXPECT_EQ(programmer->getInternal().m_records.size(), 5u);
}

TEST_F(ProgrammerTest, ADelayChainReadTakesTheTapOfItsDistance) {
  // p written at 7, read at 9 and at 12 by one unit wired to both taps.
  auto [src, p, r1, r2] = twoReaders();
  FuDescription* reader = unitFor({r1, r2});
  times({{src, 0}, {p, 6}, {r1, 9}, {r2, 12}});
  store(src, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  DelayChainDescription* chain = addStorage(factory->createDelayChainDescription(8));
  chain->addTap(5);
  chain->addTap(2);
  store(p, 0, chain);
  infer();
  ASSERT_EQ(machine->interconnect.getDrivingPorts(reader, 0).size(), 2u);
  program();
  EXPECT_EQ(rom(reader, 0).getRomValue(12), driverIndex(reader, 0, chain, chain->getPortNum(5)));
  EXPECT_EQ(rom(reader, 0).getRomValue(9), driverIndex(reader, 0, chain, chain->getPortNum(2)));
  EXPECT_NE(rom(reader, 0).getRomValue(12), rom(reader, 0).getRomValue(9));
  EXPECT_EQ(implementation->getProgramLengthUnit().getProgramLength(), 13);
}

TEST_F(ProgrammerTest, ARomTooSmallForAStepCannotBeProgrammed) {
  MemoryMachine mm(*this);
  implement();
  MachineProgrammerInternal internal(*graph, schedule, *fuAllocation, *storageAllocation, *implementation);
  const int size = machine->interconnect.getDrivingRom(mm.mem, 3)->getRomSize();
  Variable a = mm.a->getPortVariable(0, 0);
  EXPECT_NO_THROW(internal.programVariableRead(size - 1, a, mm.mem, *mm.readerFu, 0));
  try {
    internal.programVariableRead(size, a, mm.mem, *mm.readerFu, 0);
    ADD_FAILURE() << "no exception";
  } catch (const ImpossibleToProgramException& e) {
    EXPECT_EQ(e.getMessage(), "Rom length is not large enough for timestep of operations.");
    EXPECT_EQ(e.getFailureReason(), 0);
    const ImpossibleToProgramException copy(e);
    EXPECT_EQ(copy.getErrorMessage(), e.getErrorMessage());
    const SharemillException& base = e;
    EXPECT_EQ(base.getMessage(), e.getMessage());
    ImpossibleToProgramException assigned("other", ImpossibleToProgramException::ROM_TOO_SMALL);
    assigned = e;
    EXPECT_EQ(assigned.getMessage(), e.getMessage());
    EXPECT_EQ(assigned.getModel(), e.getModel());
    EXPECT_EQ(assigned.getFailureReason(), e.getFailureReason());
  }
}

TEST_F(ProgrammerTest, TheRegisterTransferListing) {
  MemoryMachine mm(*this);
  program();
  MachineDescription::FuNumberMap fuNumbers;
  MachineDescription::SiNumberMap siNumbers;
  MachineDescription::RomNumberMap romNumbers;
  {
    LogCapture machineLog(4);
    machine->logMachineDescription(fuNumbers, siNumbers, romNumbers);
  }
  ASSERT_EQ(siNumbers.at(mm.feed), 1);
  ASSERT_EQ(siNumbers.at(mm.mem), 2);
  const int srcN = fuNumbers.at(mm.srcFu), aN = fuNumbers.at(mm.aFu), bN = fuNumbers.at(mm.bFu),
            rN = fuNumbers.at(mm.readerFu);
  const int srcId = mm.src->getUniqueIdentifier(), aId = mm.a->getUniqueIdentifier(),
            bId = mm.b->getUniqueIdentifier(), raId = mm.ra->getUniqueIdentifier(),
            rbId = mm.rb->getUniqueIdentifier();
  auto line = [](const std::string& kind, int t, int op, int fu, const std::string& type, int port) {
    return "\t\tT=" + std::to_string(t) + " " + kind + " op num " + std::to_string(op) + ", fu num " +
           std::to_string(fu) + " (" + type + "), port " + std::to_string(port) + "\n";
  };
  // The feedthrough: src written at 1, read by a at 3 and b at 4. The
  // memory: a written at 1 (its write step 4 less the latency 3), b at 2;
  // a read at 8 and b at 9, each through port 2.
  const std::string feedRecords = line("WRITE", 1, srcId, srcN, "inputBlock", 0) +
                                  line("READ", 3, aId, aN, "negateBlock", 0) +
                                  line("READ", 4, bId, bN, "absBlock", 0);
  const int aSelect = driverIndex(mm.mem, 0, mm.aFu, 0), bSelect = driverIndex(mm.mem, 0, mm.bFu, 0);
  auto memRecords = [&](bool level4) {
    auto mux = [&](int k) {
      return level4 ? "\t\t\tthrough mux: port " + std::to_string(k) + ", mux selecting port " + std::to_string(k) +
                          "\n"
                    : std::string();
    };
    return std::vector<std::string>{
        line("WRITE", 1, aId, aN, "negateBlock", 0) + "\t\t\tregister num=0\n" + mux(aSelect),
        line("WRITE", 2, bId, bN, "absBlock", 0) + "\t\t\tregister num=1\n" + mux(bSelect),
        line("READ", 8, raId, rN, "sinkBlock", 0) + "\t\t\toutput on read_out\n\t\t\tregister num=0\n",
        line("READ", 9, rbId, rN, "sinkBlock", 0) + "\t\t\toutput on read_out\n\t\t\tregister num=1\n"};
  };
  for (int level : {2, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::vector<std::string> mem = memRecords(level == 4);
    const std::string expected =
        "Storage Implementation operations:\n"
        "\t1. (Feedthrough):\n" + feedRecords +
        "\t2. (DualMem):\n" + mem[0] + mem[1] + mem[2] + mem[3] +
        "Storage Implementation operations(ordered by operation time):\n" +
        // Steps 1, 1, 2, 3, 4, 8, 9; the two writes at step 1 in record
        // order (src's write is recorded after a's, which src's unit
        // precedes in the schedule: src first).
        "\t1. (Feedthrough):\n" + line("WRITE", 1, srcId, srcN, "inputBlock", 0) +
        "\t2. (DualMem):\n" + mem[0] + "\t2. (DualMem):\n" + mem[1] +
        "\t1. (Feedthrough):\n" + line("READ", 3, aId, aN, "negateBlock", 0) +
        "\t1. (Feedthrough):\n" + line("READ", 4, bId, bN, "absBlock", 0) +
        "\t2. (DualMem):\n" + mem[2] + "\t2. (DualMem):\n" + mem[3];
    LogCapture capture(level);
    programmer->logRegisterTransfers(fuNumbers, siNumbers, romNumbers);
    EXPECT_EQ(capture.text(), expected);
  }
}

} // namespace machine_programmer_tests
