// Machine components, the component factory and database, the unit and
// storage allocation records, and the no-op values of block inputs.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sharemill/core/blockspecific_noop_query.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/machine_component_desc.h"
#include "sharemill/core/storage_allocation.h"
#include "sharemill_support.h"
#include "vorsk/key_constants.h"
#include "vorsk/corevalues.h"

namespace {

using namespace folder;
using sharemill_test::AllocationTestAccess;
using sharemill_test::FolderTest;

// GoogleTest builds a new fixture object for each test, so every test starts with a factory that
// has handed out no numbers. That is why identifiers can be checked as literals, and why an extra
// create call in the middle of a test shifts the numbers expected after it.
class MachineComponentsTest : public FolderTest {
protected:
  // The create calls return plain pointers that the tests never delete; the components stay usable
  // as long as this factory does.
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
};

TEST_F(MachineComponentsTest, UnitsIdentityOrderAndNames) {
  const OperationType add = opType("addBlock", 2, 1);
  FuDescription* a = factory->createFuDescription(add);
  FuDescription* b = factory->createFuDescription(opType("multBlock", 2, 1));
  // Numbers follow the order of the create calls, starting at 0, and the order of units rests on
  // them: a (0) sorts before b (1) whatever their types.
  EXPECT_EQ(a->getIdentifier(), 0);
  EXPECT_EQ(b->getIdentifier(), 1);
  EXPECT_EQ(a->numInputs(), 2);
  EXPECT_EQ(a->numOutputs(), 1);
  EXPECT_EQ(a->getOpType(), add);
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a == *a);
  EXPECT_TRUE(*a < *b);
  EXPECT_TRUE(FuDescriptionPtrCompare()(a, b));
  EXPECT_EQ(text(a->getName()), "(fu (opType addBlock))");
  // The debug name is the plain name plus an underscore and the identifier, which keeps two units
  // of one type apart.
  EXPECT_EQ(a->getDebugName(), "(fu (opType addBlock))_0");
  // A second factory numbers from 0 again: a unit with identifier 0 and
  // another type.
  auto other = MachineComponentFactory::createFactory();
  FuDescription* clash = other->createFuDescription(opType("subBlock", 2, 1));
  FuDescription* twin = other->createFuDescription(add);
  // Both units have number 0, so neither sorts before the other. An ordered set would take them
  // for one element, so units of two factories do not mix in one.
  EXPECT_FALSE(*clash < *a);
  EXPECT_FALSE(*a < *clash);
  // Equality compares identifiers and, where they match, insists that the types match too. Here 0
  // meets 0 with addBlock against subBlock, so the restriction fires instead of a result.
  EXPECT_RESTRICTION((void)(*a == *clash), "m_opType == other.m_opType");
  // The port order has to know whether the units are equal before it may look at the port numbers.
  // The same check fires here, although ports 0 and 1 differ.
  EXPECT_RESTRICTION((void)(MachineComponentPort<FuDescription>(a, 0) < MachineComponentPort<FuDescription>(clash, 1)),
                     "m_opType == other.m_opType");
  EXPECT_FALSE(*twin == *a);  // different identifiers, whatever the types
  // Ports: unit, then port.
  FuDescription* c = factory->createFuDescription(add);
  // b is unit 1 and c is unit 2, so port 5 of b still sorts before port 0 of c: the port number
  // counts only between ports of one unit.
  const MachineComponentPort<FuDescription> b5(b, 5), c0(c, 0), c1(c, 1);
  EXPECT_TRUE(b5 < c0);
  EXPECT_TRUE(c0 < c1);
  EXPECT_FALSE(c1 < c0);
  EXPECT_TRUE(c0 == MachineComponentPort<FuDescription>(c, 0));
  const SignpostDescription post(SignpostDescription::Output, c1, SignpostDescription::EndPost);
  EXPECT_TRUE(post.getFudPort() == c1);
  EXPECT_EQ(post.getIOType(), SignpostDescription::Output);
  EXPECT_EQ(post.getPostType(), SignpostDescription::EndPost);
  // A constant-ROM unit takes its number from the same sequence.
  const RomDescription rom(12, 2, RomDescription::DEFAULT_ZERO);
  ConstRomFuDescription* romUnit = factory->createConstRomFuDescription(opType("constBlock", 0, 1), &rom);
  EXPECT_EQ(romUnit->getIdentifier(), 3);
  // The unit keeps the address it was given and not a copy, so the ROM description has to live as
  // long as anyone reads it through the unit.
  EXPECT_EQ(romUnit->getRomDescription(), &rom);
  // The inner cast goes to the base type first, so the dynamic cast has to find the derived type
  // at run time, as code walking a plain list of units would.
  EXPECT_NE(dynamic_cast<const ConstRomFuDescription*>(static_cast<const FuDescription*>(romUnit)), nullptr);
}

TEST_F(MachineComponentsTest, StorageKindsPortsAndNames) {
  // The four kinds draw from one sequence of storage numbers: the memory gets 0, the feedthrough
  // 1, the chain 2 and the register 3. The debug names in the table end in these numbers, so the
  // order of these calls matters.
  DualMemDescription* mem = factory->createDualMemDescription(16, 64);
  SiFeedthroughDescription* feed = factory->createFeedthroughDescription(8, true);
  DelayChainDescription* chain = factory->createDelayChainDescription(12);
  RegisterDescription* reg = factory->createRegisterDescription(10, 3);
  // Creating storage does not advance the unit numbers.
  EXPECT_EQ(factory->createFuDescription(opType("addBlock", 2, 1))->getIdentifier(), 0);
  struct Case {
    const SiDescription* sid;
    StorageImplementationType kind;
    const char* name;
    int inputs, outputs;
    // One flag per input, indexed by input number. The loop reads a flag for each input, so a row
    // needs at least as many flags as inputs.
    std::vector<bool> control;
  };
  // The register was made with 3 data inputs but has 4 inputs, because input 0 is its control
  // input and data starts at 1. The memory is the other way round, with data at 0 and controls at
  // 1 to 3. The chain has no output until a tap is added.
  const std::vector<Case> cases = {
      {mem, SI_DUAL_MEM, "DualMem_0", 4, 2, {false, true, true, true}},
      {feed, SI_FEEDTHROUGH, "Feedthrough_1", 1, 1, {false}},
      {chain, SI_DELAY_CHAIN, "DelayChain_2", 1, 0, {false}},
      {reg, SI_REGISTER, "Register_3", 4, 1, {true, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sid->getStorageImplementationType(), c.kind);
    EXPECT_EQ(c.sid->getDebugName(), c.name);
    EXPECT_EQ(c.sid->numInputs(), c.inputs);
    EXPECT_EQ(c.sid->numOutputs(), c.outputs);
    for (int i = 0; i < c.inputs; ++i) EXPECT_EQ(c.sid->isControlPort(i), c.control[i]) << "input " << i;
  }
  EXPECT_EQ(mem->getWordSize(), 16);
  EXPECT_EQ(mem->getMemorySize(), 64);
  EXPECT_EQ(mem->getLogDescription(), "DualMem(WordSize: 16, MemSize: 64)");
  EXPECT_TRUE(feed->getOnRegisterFreeDomain());
  EXPECT_EQ(feed->getWordSize(), 8);
  EXPECT_EQ(reg->numDataInputs(), 3);
  EXPECT_EQ(reg->getWordSize(), 10);
  EXPECT_EQ(chain->getWordSize(), 12);
  EXPECT_TRUE(*feed < *chain);
  EXPECT_TRUE(SiDescriptionPtrCompare()(mem, reg));
  EXPECT_FALSE(*mem == *reg);
  // Made directly, since the factory has already given out number 1. The feedthrough has that
  // number too, so the comparison gets past the identifiers and stops at the differing kinds.
  const RegisterDescription sameNumber(1, 8, 1);
  EXPECT_RESTRICTION((void)(*feed == sameNumber),
                     "m_storageImplementationType == other.m_storageImplementationType");
  // -1 and 4 lie just outside the valid range 0 to 3. The register's restriction names numInputs()
  // because its count depends on how it was made: 3 data inputs and one control give 4.
  EXPECT_RESTRICTION(mem->isControlPort(-1), "input >= 0 && input < NUM_INPUTS");
  EXPECT_RESTRICTION(mem->isControlPort(4), "input >= 0 && input < NUM_INPUTS");
  EXPECT_RESTRICTION(reg->isControlPort(4), "input >= 0 && input < numInputs()");
  EXPECT_RESTRICTION(feed->isControlPort(1), "input == 0");
  EXPECT_RESTRICTION(chain->isControlPort(-1), "input == 0");
  EXPECT_EQ(getSiTypeLatency(SI_NONE), 0);
  // The dual memory is the one kind here with a latency of its own; the others count as 0.
  EXPECT_EQ(getSiTypeLatency(SI_DUAL_MEM), 3);
  EXPECT_EQ(getSiTypeLatency(SI_FEEDTHROUGH), 0);
  EXPECT_EQ(getSiTypeLatency(SI_DELAY_CHAIN), 0);
  EXPECT_EQ(getSiTypeLatency(SI_REGISTER), 0);
  EXPECT_UNREACHABLE(getSiTypeLatency(static_cast<StorageImplementationType>(5)));
  // Storage ports order through the virtual order.
  const MachineComponentPort<SiDescription> m1(mem, 1), f0(feed, 0);
  EXPECT_TRUE(m1 < f0);
  EXPECT_TRUE(MachineComponentPort<SiDescription>(mem, 0) < m1);
}

TEST_F(MachineComponentsTest, DelayChainTaps) {
  DelayChainDescription* chain = factory->createDelayChainDescription(8);
  EXPECT_EQ(chain->numOutputs(), 0);
  EXPECT_TRUE(chain->getTapOffsets().empty());
  // Output ports are handed out in the order in which offsets first appear, not by size: 5 becomes
  // port 0 and 2 becomes port 1. The repeated 5 adds nothing, so two outputs remain.
  chain->addTap(5);
  chain->addTap(2);
  chain->addTap(5);
  EXPECT_EQ(chain->numOutputs(), 2);
  EXPECT_EQ(chain->getPortNum(5), 0);
  EXPECT_EQ(chain->getPortNum(2), 1);
  // The list is indexed by output port, so entry i is the offset of output i. Sorting it would
  // break the match with getPortNum().
  EXPECT_EQ(chain->getTapOffsets(), (std::vector<int>{5, 2}));
  // An offset without a tap is an error and does not create a port, so the taps must be added
  // before anyone looks up their ports.
  EXPECT_RESTRICTION(chain->getPortNum(3), "it != m_tapOffsetToPortNumMap.end()");
}

TEST_F(MachineComponentsTest, RomLogText) {
  EXPECT_EQ(RomDescription(12, 2, RomDescription::DEFAULT_ZERO).getLogDescription(),
            "ROM(Size: 12, OutputBitWidth: 2, DEFAULT_ZERO)");
  EXPECT_EQ(RomDescription(3, 1, RomDescription::DEFAULT_DONT_CARE).getLogDescription(),
            "ROM(Size: 3, OutputBitWidth: 1, DEFAULT_DONT_CARE)");
  const RomDescription r(7, 4, RomDescription::DEFAULT_ZERO);
  EXPECT_EQ(r.getRomSize(), 7);
  EXPECT_EQ(r.getOutputBitWidth(), 4);
  EXPECT_EQ(r.getDefaultValue(), RomDescription::DEFAULT_ZERO);
}

TEST_F(MachineComponentsTest, Database) {
  FuDescription* u0 = factory->createFuDescription(opType("addBlock", 2, 1));
  FuDescription* u1 = factory->createFuDescription(opType("addBlock", 2, 1));
  FuDescription* u2 = factory->createFuDescription(opType("addBlock", 2, 1));
  SiDescription* s0 = factory->createRegisterDescription(8, 1);
  SiDescription* s1 = factory->createDualMemDescription(8, 4);
  // Added in the order 2, 0, 1 so that the check below can tell sorting by identifier from keeping
  // the order of insertion.
  database->addFunctionalUnit(u2);
  database->addFunctionalUnit(u0);
  database->addFunctionalUnit(u1);
  database->addStorageImplementation(s1);
  database->addStorageImplementation(s0);
  // The vectors compare pointers, so this needs the very same objects in identifier order. A set
  // ordered by address could pass or fail from run to run.
  EXPECT_EQ(database->getAllFunctionalUnits(), (std::vector<const FuDescription*>{u0, u1, u2}));
  EXPECT_EQ(database->getAllStorageImplementations(), (std::vector<const SiDescription*>{s0, s1}));
  // Adding a member again is an error, where a plain set insert would quietly do nothing. Removal
  // below is just as strict about a component that is not there.
  EXPECT_RESTRICTION(database->addFunctionalUnit(u0), "m_fuDescriptionSet.find(fud) == m_fuDescriptionSet.end()");
  EXPECT_RESTRICTION(database->addStorageImplementation(s0),
                     "m_siDescriptionSet.find(sid) == m_siDescriptionSet.end()");
  database->removeFunctionalUnit(u1);
  database->removeStorageImplementation(s1);
  EXPECT_FALSE(database->functionalUnitExists(u1));
  EXPECT_TRUE(database->functionalUnitExists(u0));
  EXPECT_FALSE(database->storageImplementationExists(s1));
  EXPECT_RESTRICTION(database->removeFunctionalUnit(u1), "m_fuDescriptionSet.find(fud) != m_fuDescriptionSet.end()");
  EXPECT_RESTRICTION(database->removeStorageImplementation(s1),
                     "m_siDescriptionSet.find(sid) != m_siDescriptionSet.end()");
  // A removed unit stays valid while its factory lives (the sanitizer build
  // reports a use after free here otherwise).
  database.reset();
  EXPECT_EQ(u1->getIdentifier(), 1);
  EXPECT_EQ(u1->getDebugName(), "(fu (opType addBlock))_1");
  EXPECT_EQ(s1->getStorageImplementationType(), SI_DUAL_MEM);
}

class AllocationRecordsTest : public MachineComponentsTest {
protected:
  // Declared before the operations because members are initialised in the order of declaration,
  // and a, b and c are made by calling it.
  InputDescription graph{2};
  // The operations get identifiers 1, 2 and 3. With two channels, a's single output gives two
  // variables, b's two outputs give four, and c, which has no output, gives none.
  // getPortVariable() takes the output first and the channel second.
  Operation* a = graph.addNewOperation(opType("inputBlock", 0, 1), 2, "a");
  Operation* b = graph.addNewOperation(opType("addBlock", 1, 2), 2, "b");
  Operation* c = graph.addNewOperation(opType("outputBlock", 1, 0), 2, "c");
};

TEST_F(AllocationRecordsTest, UnitAllocationAndItsReverse) {
  FuDescription* u0 = factory->createFuDescription(opType("inputBlock", 0, 1));
  FuDescription* u1 = factory->createFuDescription(opType("addBlock", 1, 2));
  FuDescription* unused = factory->createFuDescription(opType("addBlock", 1, 2));
  database->addFunctionalUnit(u0);
  database->addFunctionalUnit(u1);
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  // Valid means that no entry is wrong, complete that none is missing. An empty allocation is
  // therefore valid but, with three operations waiting for a unit, not complete.
  EXPECT_TRUE(allocation.checkValid());
  EXPECT_FALSE(allocation.checkComplete());
  allocation.setFuDescription(a, u0);
  allocation.setFuDescription(b, u0);
  allocation.setFuDescription(b, u1);  // overwrites
  allocation.setFuDescription(c, u1);
  EXPECT_EQ(allocation.getFuDescription(b), u1);
  EXPECT_TRUE(allocation.checkValid());
  EXPECT_TRUE(allocation.checkComplete());
  const FuAllocationReverse reverse(graph, allocation);
  // b shows up only under u1. Had the overwrite left its first entry for u0 behind, b would be in
  // both sets.
  EXPECT_EQ(reverse.getAllocatedOperations(u1), (FuAllocationReverse::OperationSet{b, c}));
  EXPECT_EQ(reverse.getAllocatedOperations(u0), (FuAllocationReverse::OperationSet{a}));
  // A unit that carries no operation has no entry at all, so asking for it is an error and does
  // not give an empty set.
  EXPECT_RESTRICTION(reverse.getAllocatedOperations(unused), "it != m_fudToOpSetMap.end()");
  // A unit outside the database, and an operation outside the description.
  allocation.setFuDescription(c, unused);
  EXPECT_FALSE(allocation.checkValid());
  InputDescription other(2);
  FuAllocation foreign = AllocationTestAccess::makeFuAllocation(database, graph);
  // The setter takes an operation of another description without complaint, just as it took the
  // unit above; both surface in checkValid(). The storage setter in the next test is stricter and
  // refuses at once.
  foreign.setFuDescription(other.addNewOperation(opType("addBlock", 1, 2), 2, "x"), u1);
  EXPECT_FALSE(foreign.checkValid());
  // Operations compare by identifier, so ask for one that "x" (identifier
  // 1) does not stand for.
  EXPECT_RESTRICTION(foreign.getFuDescription(c), "it != m_opToFudMap.end()");
}

TEST_F(AllocationRecordsTest, StorageTypesAndAllocation) {
  StorageTypeAllocation types(graph);
  for (const Operation* op : {a, b})
    for (const Variable& v : op->getVariables()) types.setStorageType(v, SI_NONE);
  // Identifier 4: no operation of the graph, so no variable with a type.
  InputDescription untyped(2);
  Operation* u = nullptr;
  // Each description numbers its operations from 1, so u ends up pointing to the one with
  // identifier 4. An operation numbered 1 to 3 could be taken for a, b or c.
  for (int i = 0; i < 4; ++i) u = untyped.addNewOperation(opType("addBlock", 0, 1), 2, "u");
  EXPECT_RESTRICTION(types.getStorageType(u->getPortVariable(0, 0)), "it != m_varToSiTypeMap.end()");
  DelayChainDescription* chain = factory->createDelayChainDescription(8);
  DualMemDescription* mem = factory->createDualMemDescription(8, 4);
  // Only the chain is added; mem stays out and serves below as the description that the allocation
  // must refuse.
  database->addStorageImplementation(chain);
  StorageAllocation allocation(types, database, graph);
  // Every variable of kind 0: complete whatever the map holds; valid when
  // empty.
  EXPECT_TRUE(allocation.checkValid());
  EXPECT_TRUE(allocation.checkComplete());
  types.setStorageType(b->getPortVariable(0, 0), SI_FEEDTHROUGH);  // the allocation keeps its own copy
  EXPECT_FALSE(allocation.isStoredVariable(b->getPortVariable(0, 0)));

  StorageTypeAllocation stored(graph);
  for (const Operation* op : {a, b})
    for (const Variable& v : op->getVariables()) stored.setStorageType(v, SI_NONE);
  // Three of the six variables now need storage: b's output 0 on channel 0 and a's output on both
  // channels. The other three of b stay at SI_NONE and do not count for completeness.
  stored.setStorageType(b->getPortVariable(0, 0), SI_FEEDTHROUGH);
  stored.setStorageType(a->getPortVariable(0, 1), SI_DELAY_CHAIN);
  stored.setStorageType(a->getPortVariable(0, 0), SI_DELAY_CHAIN);
  StorageAllocation full(stored, database, graph);
  EXPECT_TRUE(full.isStoredVariable(b->getPortVariable(0, 0)));
  EXPECT_FALSE(full.isStoredVariable(b->getPortVariable(1, 0)));
  EXPECT_FALSE(full.checkComplete());
  full.setSiDescription(a->getPortVariable(0, 1), chain);
  full.setSiDescription(a->getPortVariable(0, 0), chain);
  EXPECT_FALSE(full.checkComplete());
  // The type recorded for this variable is a feedthrough, yet it goes into the chain and both
  // checks below pass: neither compares the kind of the description with the recorded type.
  full.setSiDescription(b->getPortVariable(0, 0), chain);
  EXPECT_TRUE(full.checkComplete());
  EXPECT_TRUE(full.checkValid());
  EXPECT_EQ(full.getSiDescription(a->getPortVariable(0, 0)), chain);
  EXPECT_RESTRICTION(full.getSiDescription(b->getPortVariable(1, 0)), "it != m_varToSidMap.end()");
  // A description the factory made but the database does not hold.
  EXPECT_RESTRICTION(full.setSiDescription(b->getPortVariable(1, 0), mem),
                     "m_machineComponentDatabaseRef->storageImplementationExists(siDescription)");
  InputDescription other(2);
  Operation* foreign = other.addNewOperation(opType("addBlock", 0, 1), 2, "f");
  // foreign is the first operation of its own description and so has identifier 1, like a. It is
  // refused all the same, so an equal identifier is not enough for a variable to count as part of
  // the graph.
  EXPECT_RESTRICTION(full.setSiDescription(foreign->getPortVariable(0, 0), chain),
                     "m_inputDescription.variableExists(var)");
  // The reverse: both variables of the chain in variable order.
  const StorageAllocationReverse reverse(graph, full);
  EXPECT_EQ(reverse.getAllocatedVariables(chain),
            (StorageAllocationReverse::VariableSet{a->getPortVariable(0, 0), a->getPortVariable(0, 1),
                                                   b->getPortVariable(0, 0)}));
  EXPECT_RESTRICTION(reverse.getAllocatedVariables(mem), "it != m_sidToVarSetMap.end()");
  // A copy shares nothing it could change through the original.
  StorageAllocation copy(full);
  EXPECT_EQ(copy.getSiDescription(b->getPortVariable(0, 0)), chain);
  // c has no outputs; a variable without a type is the type allocation's
  // restriction in checkComplete.
  StorageTypeAllocation partial(graph);
  partial.setStorageType(a->getPortVariable(0, 0), SI_REGISTER);
  StorageAllocation incomplete(partial, database, graph);
  // Only a's channel 0 has a type. The check has to read a variable's type to know whether it
  // needs storage, so one without a type stops it with an error instead of making the answer
  // false.
  EXPECT_RESTRICTION(incomplete.checkComplete(), "it != m_varToSiTypeMap.end()");
}

TEST_F(AllocationRecordsTest, DualMemWordNumbers) {
  DualMemRegisterAllocation record;
  // A new record is not valid, and until it is, reading and writing numbers both fail. The
  // restriction after setValid() is a different one: the record is valid but has no number for the
  // variable yet.
  EXPECT_FALSE(record.valid());
  EXPECT_RESTRICTION(record.getRegisterNum(a->getPortVariable(0, 0)), "m_valid");
  EXPECT_RESTRICTION(AllocationTestAccess::setRegisterNum(record, a->getPortVariable(0, 0), 1), "m_valid");
  AllocationTestAccess::setValid(record);
  EXPECT_TRUE(record.valid());
  EXPECT_RESTRICTION(record.getRegisterNum(a->getPortVariable(0, 0)), "it != m_regNumMap.end()");
  AllocationTestAccess::setRegisterNum(record, a->getPortVariable(0, 0), 3);
  AllocationTestAccess::setValid(record);  // keeps the numbers
  EXPECT_EQ(record.getRegisterNum(a->getPortVariable(0, 0)), 3);
  // Copies share one table of numbers. The 4 is written through record after this copy was made
  // and is still found through copy; further down, the 7 written through assigned replaces the 3
  // seen through record.
  DualMemRegisterAllocation copy(record);
  AllocationTestAccess::setRegisterNum(record, a->getPortVariable(0, 1), 4);
  EXPECT_EQ(copy.getRegisterNum(a->getPortVariable(0, 1)), 4);
  DualMemRegisterAllocation assigned;
  assigned = copy;
  AllocationTestAccess::setRegisterNum(assigned, a->getPortVariable(0, 0), 7);
  EXPECT_EQ(record.getRegisterNum(a->getPortVariable(0, 0)), 7);

  StorageTypeAllocation types(graph);
  StorageAllocation allocation(types, database, graph);
  // An allocation starts with a record that is not valid, and the getter refuses to hand it out.
  EXPECT_RESTRICTION(allocation.getDualMemRegisterAllocation(), "m_dualMemRegisterAllocation.valid()");
  allocation.setDualMemRegisterAllocation(record);
  EXPECT_EQ(allocation.getDualMemRegisterAllocation().getRegisterNum(a->getPortVariable(0, 1)), 4);
  // Written after the record was handed over and still visible in the allocation, which shares the
  // table. Of the storage types, in contrast, it keeps its own copy.
  AllocationTestAccess::setRegisterNum(record, b->getPortVariable(1, 0), 9);
  EXPECT_EQ(allocation.getDualMemRegisterAllocation().getRegisterNum(b->getPortVariable(1, 0)), 9);
}

// ---------------------------------------------------------------- no-op values

class NoOpQueryTest : public FolderTest {
protected:
  // A type of the block type with inputs named as given (texts name
  // strings, digits numbers), every one in the default domain unless named
  // in `ignored`.
  OperationType typeWithInputs(const std::string& blockType, const std::vector<std::string>& inputs,
                               const std::vector<std::pair<std::string, std::string>>& paramList = {},
                               const std::set<std::string>& ignored = {}) const {
    // Three parallel lists with one entry per input at the same index, so each pass of the loop
    // has to add to all three.
    OperationType::NameList names, types, domains;
    for (const std::string& name : inputs) {
      names.push_back(pv(name));
      types.push_back(type("u1.0"));
      domains.push_back(ignored.count(name) ? key(vorsk::A_SCHEDULE_DOMAIN_IGNORE)
                                            : key(vorsk::A_SCHEDULE_DOMAIN_DEFAULT));
    }
    return OperationType(str(blockType), params(paramList), names, {}, types, {}, domains, {});
  }
  NoOpQuery query;
};

TEST_F(NoOpQueryTest, TableRowByRow) {
  struct Case {
    const char* blockType;
    std::vector<std::string> inputs;
    std::vector<bool> needs;
  };
  // Block type and input name have to match together: the multBlock row uses a name that needs a
  // value in a dualMemBlock and needs none here. Of the two write enables of a dualMemBlock, only
  // the first needs a value.
  const std::vector<Case> cases = {
      {"outputBlock", {"output0", "output1"}, {true, true}},
      {"accBlock", {"0", "1", "2"}, {true, true, true}},
      {"counterBlock", {"portEnable"}, {true}},
      {"sequenceBlock", {"0"}, {true}},
      {"dualMemBlock", {"dualMemPortWrite1En", "dualMemPortWrite2En", "0"}, {true, false, false}},
      {"fifoBlock", {"fifoPortWriteEn", "fifoPortReadAck", "fifoPortFlush"}, {true, true, false}},
      {"ldCounterBlock", {"ldCounterPortEnable", "ldCounterPortLoad", "other"}, {true, true, false}},
      {"loopBlock", {"loopPortGo", "loopPortEnable", "loopPortLimit"}, {true, true, false}},
      {"addBlock", {"0", "1"}, {false, false}},
      {"multBlock", {"dualMemPortWrite1En"}, {false}},
  };
  for (const Case& c : cases) {
    const OperationType t = typeWithInputs(c.blockType, c.inputs);
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
      SCOPED_TRACE(std::string(c.blockType) + " " + c.inputs[i]);
      EXPECT_EQ(query.inputRequiresNoOpValue(t, static_cast<int>(i)), c.needs[i]);
      // The value is asked for only where one is needed, because noOpValueOfInput() treats any
      // other input as unreachable.
      if (c.needs[i]) {
        EXPECT_EQ(text(query.noOpValueOfInput(t, static_cast<int>(i))), "0");
      }
    }
  }
  // A register-free input needs none.
  const OperationType ignored = typeWithInputs("accBlock", {"0", "1"}, {}, {"1"});
  // The table above has both of these accBlock inputs needing a value; the ignored domain of input
  // 1 overrides that.
  EXPECT_TRUE(query.inputRequiresNoOpValue(ignored, 0));
  EXPECT_FALSE(query.inputRequiresNoOpValue(ignored, 1));
  // An input named by a number is never matched by a table entry.
  const OperationType numbered(str("dualMemBlock"), {}, {num(0), num(1)}, {}, {type("u1.0"), type("u1.0")}, {});
  EXPECT_FALSE(query.inputRequiresNoOpValue(numbered, 0));
  EXPECT_FALSE(query.inputRequiresNoOpValue(numbered, 1));
  // Copies answer alike.
  const NoOpQuery copy(query);
  NoOpQuery assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.inputRequiresNoOpValue(typeWithInputs("fifoBlock", {"fifoPortReadAck"}), 0));
}

TEST_F(NoOpQueryTest, ExternalInterfaceProtectedPorts) {
  // Inputs a to e have numbers 0 to 4. Only two-item tuples of a name and a number count: (c 5)
  // gives c the value 5 and (b -1) gives b the value -1, while the bare c and x are passed over.
  // For d the first match, 7, wins over 8.
  const OperationType t = typeWithInputs(
      "extIfaceBlock", {"a", "b", "c", "d", "e"},
      {{"extIfaceProtectedPorts", "(c (c 5) (a 2 3) x (b -1) (e text) (d 7) (d 8))"}});
  const std::vector<bool> needs = {false, true, true, true, false};
  const std::vector<std::string> values = {"", "-1", "5", "7", ""};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(query.inputRequiresNoOpValue(t, i), needs[i]);
    if (needs[i]) {
      EXPECT_EQ(text(query.noOpValueOfInput(t, i)), values[i]);
    }
  }
  // "a" has a three-item tuple, "e" a value that is not a number: both are
  // passed over, so they need no value and asking for one is unreachable.
  EXPECT_UNREACHABLE(query.noOpValueOfInput(t, 4));
  EXPECT_UNREACHABLE(query.noOpValueOfInput(t, 0));
  // Without the parameter, or with one that is not a tuple, nothing is
  // protected.
  EXPECT_FALSE(query.inputRequiresNoOpValue(typeWithInputs("extIfaceBlock", {"a"}), 0));
  EXPECT_FALSE(query.inputRequiresNoOpValue(typeWithInputs("extIfaceBlock", {"a"}, {{"extIfaceProtectedPorts", "3"}}), 0));
  // Another block type with the same parameter is not asked.
  EXPECT_FALSE(query.inputRequiresNoOpValue(
      typeWithInputs("addBlock", {"a"}, {{"extIfaceProtectedPorts", "((a 1))"}}), 0));
}

TEST_F(NoOpQueryTest, Restrictions) {
  const OperationType t = typeWithInputs("accBlock", {"0"});
  EXPECT_RESTRICTION(query.inputRequiresNoOpValue(t, 1), "inputNum >= 0 && inputNum < opType.getNumInputs()");
  EXPECT_RESTRICTION(query.noOpValueOfInput(t, -1), "inputNum >= 0 && inputNum < opType.getNumInputs()");
  // Input 0 is in range, but an addBlock needs no value and there is no default to fall back on.
  // Callers must ask inputRequiresNoOpValue() first.
  EXPECT_UNREACHABLE(query.noOpValueOfInput(typeWithInputs("addBlock", {"0"}), 0));
}

} // namespace
