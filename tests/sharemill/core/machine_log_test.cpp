// The machine description log: the exact text at levels 2, 3 and 4 for a
// machine holding every storage kind and multiplexed inputs, the numbering
// maps, a ROM shared by two inputs, nothing at level 0, the same text in
// every run.

#include <gtest/gtest.h>

#include <string>

#include "sharemill/core/machine_description.h"
#include "sharemill_support.h"

namespace machine_log_tests {

using namespace folder;
using sharemill_test::FolderTest;
using sharemill_test::LogCapture;

// Units: 0 adder (two inputs), 1 multiplier (two inputs, two outputs, the
// second unused), 2 constant, 3 an adder removed from the database. Storage:
// 0 feedthrough, 1 register with two data inputs, 2 delay chain with taps 3
// and 7, 3 dual memory of four words. The adder's input 0 and the
// multiplier's input 0 are multiplexed and share one select ROM; the memory's
// data input is multiplexed too.
struct LoggedMachine {
  // The constructor is a template because it comes before the test class. It accepts any object
  // with a public opTypeFor, and a test passes itself as *this.
  template <class Test> explicit LoggedMachine(const Test& t) {
    fu0 = factory->createFuDescription(t.opTypeFor("addBlock", 2, 1));
    fu1 = factory->createFuDescription(t.opTypeFor("multBlock", 2, 2));
    fu2 = factory->createFuDescription(t.opTypeFor("constBlock", 0, 1));
    FuDescription* removed = factory->createFuDescription(t.opTypeFor("addBlock", 2, 1));
    feed = factory->createFeedthroughDescription(18, false);
    reg = factory->createRegisterDescription(8, 2);
    chain = factory->createDelayChainDescription(8);
    chain->addTap(3);
    chain->addTap(7);
    mem = factory->createDualMemDescription(18, 4);
    // The order added here is the order of the numbers in the log, counted from 1: fu0 is unit 1
    // and fu2 is unit 3. The removed adder goes in last, so taking it out leaves no gap.
    for (FuDescription* fu : {fu0, fu1, fu2, removed}) database->addFunctionalUnit(fu);
    // The list type is spelled out because the four pointers have different static types, from
    // which a plain braced list could not deduce one element type.
    for (SiDescription* si : std::initializer_list<SiDescription*>{feed, reg, chain, mem})
      database->addStorageImplementation(si);
    md.removeFuDescription(removed);
    md.modulo = 16;
    md.hasReadySignal = true;
    FuStorageInterconnect& net = md.interconnect;
    // The arguments are source, output port, destination and input port. This call is the line "To
    // Sid 1, port 0" under unit 3 in the expected text.
    net.addInterconnectConnection(fu2, 0, feed, 0);
    net.addInterconnectConnection(fu0, 0, reg, 1);
    net.addInterconnectConnection(fu1, 0, reg, 2);
    net.addInterconnectConnection(fu0, 0, chain, 0);
    // The order of this call and the next one matters. The multiplier connects to the memory's
    // input 0 first and gets mux port 0, and the adder gets mux port 1, although the adder has the
    // lower unit number. Swapping them changes the level 4 text.
    net.addInterconnectConnection(fu1, 0, mem, 0);
    net.addInterconnectConnection(fu0, 0, mem, 0);
    net.addInterconnectConnection(feed, 0, fu0, 0);
    net.addInterconnectConnection(reg, 0, fu0, 0);
    net.addInterconnectConnection(chain, 0, fu0, 1);
    net.addInterconnectConnection(chain, 1, fu1, 0);
    net.addInterconnectConnection(mem, 1, fu1, 0);
    net.addInterconnectConnection(mem, 0, fu1, 1);
    shared = new RomDescription(2, 1, RomDescription::DEFAULT_DONT_CARE);
    memData = new RomDescription(5, 1, RomDescription::DEFAULT_DONT_CARE);
    const RomDescription* select = new RomDescription(4, 2, RomDescription::DEFAULT_ZERO);
    const RomDescription* we = new RomDescription(4, 1, RomDescription::DEFAULT_ZERO);
    const RomDescription* rw = new RomDescription(6, 2, RomDescription::DEFAULT_DONT_CARE);
    const RomDescription* ra = new RomDescription(9, 2, RomDescription::DEFAULT_DONT_CARE);
    md.romDescriptions = {shared, memData, select, we, rw, ra};
    net.setRomDescription(fu0, 0, shared);
    net.setRomDescription(fu1, 0, shared);
    net.setRomDescription(mem, 0, memData);
    // The register's input 0 takes the select ROM, so its data inputs are ports 1 and 2. Each of
    // those has a single driver, and this ROM appears neither in the expected text nor in the
    // number map.
    net.setRomDescription(reg, 0, select);
    // Memory inputs 1, 2 and 3 carry the write enable, the read/write address and the read
    // address. From level 3 their ROMs are printed under the memory's line, without numbers.
    net.setRomDescription(mem, 1, we);
    net.setRomDescription(mem, 2, rw);
    net.setRomDescription(mem, 3, ra);
  }

  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
  // Members are initialised in declaration order, so database must stay above md, which is built
  // from it.
  MachineDescription md{database};
  FuDescription *fu0, *fu1, *fu2;
  SiFeedthroughDescription* feed;
  RegisterDescription* reg;
  DelayChainDescription* chain;
  DualMemDescription* mem;
  const RomDescription *shared, *memData;
};

class MachineLogTest : public FolderTest {
public:
  OperationType opTypeFor(const std::string& blockType, int inputs, int outputs) const {
    return opType(blockType, inputs, outputs);
  }

protected:
  // The operation type's own log text at the level.
  static std::string opTypeText(const FuDescription* fu, int level) {
    // The expected text borrows whatever logOpType writes at this level. The tests therefore fix
    // where that text stands in a unit's line, not its wording.
    LogCapture capture(level);
    fu->getOpType().logOpType();
    return capture.text();
  }

  struct Logged {
    std::string text;
    MachineDescription::FuNumberMap units;
    MachineDescription::SiNumberMap storage;
    MachineDescription::RomNumberMap roms;
  };
  // Each call starts with empty maps, so numbers from one level cannot carry over into the next.
  static Logged log(const LoggedMachine& m, int level) {
    Logged out;
    LogCapture capture(level);
    m.md.logMachineDescription(out.units, out.storage, out.roms);
    out.text = capture.text();
    return out;
  }

  // The text derived from the log's rules for the machine above.
  static std::string expected(const LoggedMachine& m, int level) {
    std::string t = "Machine Description:\n\tmodulo: 16\n\thasReadySignal: 1\n\tFunctional Units:\n";
    t += "\t\t1. addBlock" + opTypeText(m.fu0, level) + "\n";
    t += "\t\t2. multBlock" + opTypeText(m.fu1, level) + "\n";
    t += "\tNon-Scheduled functional Units:\n";
    // Units without scheduling are listed under their own heading, but the numbering runs on from
    // the scheduled ones, so the constant is 3.
    t += "\t\t3. constBlock" + opTypeText(m.fu2, level) + "\n";
    t += "\tStorage Implementations:\n";
    t += "\t\t1. Feedthrough(WordSize: 18)\n";
    t += "\t\t2. Register(WordSize: 8, DataInputs: 2)\n";
    t += "\t\t3. DelayChain(WordSize: 8, DataOutputs: 2 , Taps: [3 7])\n";
    t += "\t\t4. DualMem(WordSize: 18, MemSize: 4)\n";
    // Level 2 ends with the storage list. The memory's ROM lines and the interconnect need level
    // 3, and the mux sections with the "through mux" endings need level 4.
    if (level < 3) return t;
    t += "\t\t\tWrite enable ROM: ROM(Size: 4, OutputBitWidth: 1, DEFAULT_ZERO)\n";
    t += "\t\t\tRW address ROM: ROM(Size: 6, OutputBitWidth: 2, DEFAULT_DONT_CARE)\n";
    t += "\t\t\tRead address ROM: ROM(Size: 9, OutputBitWidth: 2, DEFAULT_DONT_CARE)\n";
    const bool muxes = level >= 4;
    if (muxes) {
      t += "\tFunctional unit input muxes:\n";
      t += "\t\tFu 1 input 0:\n\t\t\t1. ROM(Size: 2, OutputBitWidth: 1, DEFAULT_DONT_CARE)\n";
      t += "\t\tFu 2 input 0:\n\t\t\t1. ROM(Size: 2, OutputBitWidth: 1, DEFAULT_DONT_CARE)\n";
      t += "\tStorage implementation input muxes:\n";
      t += "\t\tSi 4 input 0:\n\t\t\t2. ROM(Size: 5, OutputBitWidth: 1, DEFAULT_DONT_CARE)\n";
    }
    t += "\tInterconnect:\n";
    t += "\t\t1 driven (addBlock):\n\t\tFrom port 0:\n";
    t += "\t\t\t\tTo Sid 2, port 1\n\t\t\t\tTo Sid 3, port 0\n";
    t += std::string("\t\t\t\tTo Sid 4, port 0") + (muxes ? " through mux 2, port 1" : "") + "\n";
    t += "\t\t2 driven (multBlock):\n\t\tFrom port 0:\n\t\t\t\tTo Sid 2, port 2\n";
    t += std::string("\t\t\t\tTo Sid 4, port 0") + (muxes ? " through mux 2, port 0" : "") + "\n";
    // The heading for an output port is printed even when nothing is connected to it, as for the
    // multiplier's second output.
    t += "\t\tFrom port 1:\n";
    t += "\t\t3 driven (constBlock):\n\t\tFrom port 0:\n\t\t\t\tTo Sid 1, port 0\n";
    return t;
  }
};

TEST_F(MachineLogTest, TextAndNumbersAtEachLevel) {
  const LoggedMachine m(*this);
  for (int level : {2, 3, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Logged logged = log(m, level);
    EXPECT_TRUE(test_design::sameText(logged.text, expected(m, level)));
    EXPECT_EQ(logged.units, (MachineDescription::FuNumberMap{{m.fu0, 1}, {m.fu1, 2}, {m.fu2, 3}}));
    EXPECT_EQ(logged.storage, (MachineDescription::SiNumberMap{{m.feed, 1}, {m.reg, 2}, {m.chain, 3}, {m.mem, 4}}));
    // ROMs get their numbers while the mux sections are written, so below level 4 the map stays
    // empty. Units and storage are numbered at every level tested.
    if (level < 4) {
      EXPECT_TRUE(logged.roms.empty());
    } else {
      // The shared ROM is numbered once.
      EXPECT_EQ(logged.roms, (MachineDescription::RomNumberMap{{m.shared, 1}, {m.memData, 2}}));
    }
  }
}

TEST_F(MachineLogTest, NothingAtLevelZeroAndTheSameTextInEveryRun) {
  const LoggedMachine m(*this);
  // At level 0 no text is written, yet the unit and storage maps are still filled, so a caller can
  // rely on those numbers with logging turned down.
  const Logged quiet = log(m, 0);
  EXPECT_EQ(quiet.text, "");
  EXPECT_EQ(quiet.units.size(), 3u);
  EXPECT_EQ(quiet.storage.size(), 4u);
  EXPECT_TRUE(quiet.roms.empty());
  // A ROM numbered before the call keeps its number.
  MachineDescription::FuNumberMap units;
  MachineDescription::SiNumberMap storage;
  MachineDescription::RomNumberMap roms{{m.memData, 7}};
  {
    LogCapture capture(4);
    m.md.logMachineDescription(units, storage, roms);
    EXPECT_NE(capture.text().find("\t\tSi 4 input 0:\n\t\t\t7. ROM(Size: 5"), std::string::npos);
  }
  // The count for new ROMs starts at 1 whatever the map already holds: with memData preset to 7,
  // the shared ROM becomes 1, not 8.
  EXPECT_EQ(roms.at(m.shared), 1);
  // Two machines built alike log alike.
  const LoggedMachine again(*this);
  EXPECT_EQ(log(again, 4).text, log(m, 4).text);
  // Without a folder log the call is an internal restriction.
  MachineDescription::FuNumberMap u;
  MachineDescription::SiNumberMap s;
  MachineDescription::RomNumberMap r;
  // No LogCapture is alive at this point, because the one above ended with its block and those in
  // log() ended with the calls. Keeping one open here would stop the restriction from firing.
  EXPECT_RESTRICTION(m.md.logMachineDescription(u, s, r), "g_folderLog != NULL");
}

} // namespace machine_log_tests
