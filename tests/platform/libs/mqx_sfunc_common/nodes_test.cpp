// The node classes of the design-level, host, bus and external-memory
// blocks: their constructor arguments, block types and what they keep.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"
#include "translate_support.h"

namespace {

using sfunc_test::keyedError;

// Table-driven: each row builds one node and names its expected block type, and the loop at the
// end checks what all nodes share before the row's own check runs.
TEST(NodeClasses, EachConstructorArgumentLandsInItsMemberWithTheBlockType) {
  auto control = sfunc_test::newControl();
  CControl* c = control.get();
  // The nodes only point to this parent and are not added to it with AddBlock, so they can be
  // deleted one at a time without the parent knowing.
  auto* parent = new TSubSystemBlock("sys", c, "top/sys", nullptr, false, 0, nullptr);
  CModelOptions options;
  CModel model(&options, "m");
  device::Device* dev = device::deviceFactory.GetDefaultDevice();
  // make is a function so that the node is built inside the loop, under the row's trace. The
  // lambdas capture the locals above by reference, which holds because the rows do not leave this
  // test.
  struct Row {
    std::string what;
    std::function<TBlock*()> make;
    int blockType;
    std::function<void(TBlock*)> check;
  };
  // Constructors differ in whether parent or path comes first, and the complex to real-imag node
  // accepts both orders, so it has two rows. A check casts to the class its make builds; change
  // the two together.
  const std::vector<Row> rows = {
      {"library model", [&] { return new TModelBlock("lm", c, "Kitcore/NCO", "NCO", "top/sys/lm", parent); }, 0,
       [&](TBlock* b) {
         auto* m = dynamic_cast<TModelBlock*>(b);
         EXPECT_EQ(m->GetLibraryRef(), "Kitcore/NCO");
         // A C string here, so the characters have to be compared; EXPECT_EQ on two char pointers
         // would compare addresses.
         EXPECT_STREQ(m->GetTypeName(), "NCO");
       }},
      {"black box", [&] { return new TBlackBox("bb", c, parent, "top/sys/bb", "Gain"); }, 1,
       [&](TBlock* b) {
         EXPECT_STREQ(dynamic_cast<TBlackBox*>(b)->m_typeName, "Gain");
         // Not a constructor argument: it has to start out as null.
         EXPECT_EQ(dynamic_cast<TBlackBox*>(b)->m_userData, nullptr);
       }},
      {"type duplicate", [&] { return new TTypeDup("td", c, parent, "top/sys/td"); }, 1, nullptr},
      {"mux", [&] { return new TSimulinkMuxBlock("mx", c, parent, "top/sys/mx"); }, 2, nullptr},
      {"demux", [&] { return new TSimulinkDemuxBlock("dm", c, parent, "top/sys/dm"); }, 2, nullptr},
      {"bus creator", [&] { return new TSimulinkBusCreatorBlock("bc", c, parent, "top/sys/bc"); }, 2, nullptr},
      {"complex to real-imag", [&] { return new TSimulinkComplexToRealImagBlock("cr", c, parent, "top/sys/cr"); }, 2,
       nullptr},
      {"complex to real-imag (mask)", [&] { return new TSimulinkComplexToRealImagBlock("cm", c, "top/sys/cm", parent); },
       2, nullptr},
      {"control block", [&] { return new TControlBlock("ctl", c, &model, "lib/Control", "top/sys/ctl", parent); }, 5,
       [&](TBlock* b) {
         // This node gets its model from the constructor, whereas a TModelBlock is given one later
         // through SetModel.
         EXPECT_EQ(dynamic_cast<TControlBlock*>(b)->GetModel(), &model);
         EXPECT_EQ(dynamic_cast<TControlBlock*>(b)->GetLibraryRef(), "lib/Control");
       }},
      {"port block", [&] { return new TPortBlock("p", c, "Inport", 2, true, "top/sys/p", parent); }, 6,
       [&](TBlock* b) {
         auto* p = dynamic_cast<TPortBlock*>(b);
         EXPECT_EQ(p->GetPortNumber(), 2);
         EXPECT_TRUE(p->IsInport());
         EXPECT_EQ(p->GetTypeName(), "Inport");
         // Also not an argument; a new port block has no outer source yet.
         EXPECT_EQ(p->m_outerSource, nullptr);
       }},
      {"enable port", [&] { return new TEnablePort("en", c, "EnablePort", 3, "top/sys/en", parent); }, 7,
       [&](TBlock* b) { EXPECT_EQ(dynamic_cast<TEnablePort*>(b)->GetPortNumber(), 3); }},
      {"link", [&] { return new TLinkBlock("g", c, LINK_GOTO, GOTO_GLOBAL, "tag", "top/sys/g", parent); }, 8,
       [&](TBlock* b) {
         // Link type, visibility and tag are three separate arguments, and each must come back
         // unchanged.
         auto* l = dynamic_cast<TLinkBlock*>(b);
         EXPECT_EQ(l->GetLinkType(), LINK_GOTO);
         EXPECT_EQ(l->GetVisibility(), GOTO_GLOBAL);
         EXPECT_EQ(l->GetTag(), "tag");
       }},
      {"bus selector", [&] { return new TSimulinkBusSelectorBlock("bs", c, "top/sys/bs", parent); }, 9, nullptr},
      {"real-imag to complex", [&] { return new TSimulinkRealImagToComplexBlock("rc", c, "top/sys/rc", parent); }, 10,
       nullptr},
      {"memory read", [&] { return new TDDRMemReadBlock("rd", c, "top/sys/rd", parent, 3, 4); }, 11,
       [&](TBlock* b) {
         auto* r = dynamic_cast<TDDRMemReadBlock*>(b);
         EXPECT_EQ(r->getIdentifier(), 3);
         EXPECT_EQ(r->GetMaxBurstCount(), 4);
       }},
      {"memory write", [&] { return new TDDRMemWriteBlock("wr", c, "top/sys/wr", parent, 5, true, 8); }, 11,
       [&](TBlock* b) {
         // Here the byte-enable flag stands between the identifier and the burst count, unlike in
         // the read node, where the two numbers are adjacent.
         auto* w = dynamic_cast<TDDRMemWriteBlock*>(b);
         EXPECT_EQ(w->getIdentifier(), 5);
         EXPECT_TRUE(w->HasByteEnables());
         EXPECT_EQ(w->GetMaxBurstCount(), 8);
       }},
      {"device", [&] { return new TDeviceBlock("dev", c, "top/sys/dev", dev, parent); }, 13,
       [&](TBlock* b) { EXPECT_EQ(dynamic_cast<TDeviceBlock*>(b)->GetDevice(), dev); }},
      {"threshold", [&] { return new TThresholdBlock("th", c, "top/sys/th", 2.5, 1, 2, 3, 4, true, parent); }, 14,
       [&](TBlock* b) {
         // The margin and the four thresholds all have different values, so two arguments stored
         // in each other's place would show up.
         auto* t = dynamic_cast<TThresholdBlock*>(b);
         EXPECT_EQ(t->getMargin(), 2.5);
         EXPECT_EQ(t->getDelayRegOrRamThreshold(), 1);
         EXPECT_EQ(t->getMediumMemoryThreshold(), 2);
         EXPECT_EQ(t->getLargeMemoryThreshold(), 3);
         EXPECT_EQ(t->getHardMultiplierThreshold(), 4);
         EXPECT_TRUE(t->getKaratsuba());
       }},
      {"test bench", [&] { return new TTestbenchBlock("tb", c, "top/sys/tb", true, false, true, parent); }, 15,
       [&](TBlock* b) {
         // The false in the middle reveals a swap of the second flag with either of its
         // neighbours.
         auto* t = dynamic_cast<TTestbenchBlock*>(b);
         EXPECT_TRUE(t->getWarnOnChanMismatch());
         EXPECT_FALSE(t->getWarnOnGPIOMismatch());
         EXPECT_TRUE(t->getExportDeviceOutput());
       }},
      {"streaming sink", [&] { return new TMDSTSinkBlock("sk", c, parent, "top/sys/sk"); }, 16,
       [&](TBlock* b) { EXPECT_TRUE(dynamic_cast<TMDSTBlock*>(b)->isSink()); }},
      {"streaming source", [&] { return new TMDSTSourceBlock("sc", c, parent, "top/sys/sc"); }, 16,
       [&](TBlock* b) { EXPECT_FALSE(dynamic_cast<TMDSTBlock*>(b)->isSink()); }},
      {"kitcore from file",
       [&] { return new TKitcoreFromFileBlock("kf", c, "Kitcore/File", "FromFile", "top/sys/kf", parent, "d.xml"); },
       17,
       [&](TBlock* b) {
         // The description file is kept in addition to the library reference and type name, and is
         // read back as a C string.
         auto* k = dynamic_cast<TKitcoreFromFileBlock*>(b);
         EXPECT_EQ(k->GetLibraryRef(), "Kitcore/File");
         EXPECT_EQ(k->GetTypeName(), "FromFile");
         EXPECT_STREQ(k->GetDescriptionFile(), "d.xml");
       }},
      {"selector", [&] { return new TSelectorBlock("sel", c, "top/sys/sel", parent); }, 18, nullptr},
      {"terminator", [&] { return new TTerminatorBlock("term", c, parent, "top/sys/term"); }, 19, nullptr},
      {"register field",
       [&] { return new TInputRegisterBlock("rf", c, "REG", 0x40u, 7, 2, "Read/Write", "d", 3.0, "top/sys/rf", parent); },
       20,
       [&](TBlock* b) {
         // Top and bottom bit are 7 and 2, not a range ending at 0, so a lost or swapped bottom
         // bit is noticed.
         auto* r = dynamic_cast<TInputRegisterBlock*>(b);
         EXPECT_EQ(r->GetRegisterName(), "REG");
         EXPECT_EQ(r->GetAddress(), 0x40u);
         EXPECT_EQ(r->GetMsb(), 7);
         EXPECT_EQ(r->GetLsb(), 2);
         EXPECT_EQ(r->GetRWModeText(), "Read/Write");
         EXPECT_EQ(r->GetDescription(), "d");
         EXPECT_EQ(r->GetInitialValue(), 3.0);
       }},
      {"readable register",
       [&] { return new TOutputRegisterBlock("ro", c, "OUT", 8u, 3, 0, "Read", "", 0.0, "top/sys/ro", parent); }, 21,
       [&](TBlock* b) { EXPECT_EQ(dynamic_cast<TOutputRegisterBlock*>(b)->GetRWModeText(), "Read"); }},
      {"bus stimulus", [&] { return new TBusStimulusBlock("st", c, "top/sys/st", parent, true); }, 23,
       [&](TBlock* b) { EXPECT_TRUE(dynamic_cast<TBusStimulusBlock*>(b)->HasReadEnable()); }},
      {"bus stimulus file reader",
       [&] { return new TBusStimulusFileReaderBlock("fr", c, "top/sys/fr", parent, "s.txt", "s.log", true, false); }, 23,
       [&](TBlock* b) {
         auto* f = dynamic_cast<TBusStimulusFileReaderBlock*>(b);
         EXPECT_EQ(f->GetFileName(), "s.txt");
         EXPECT_EQ(f->GetLogFileName(), "s.log");
         // The last two arguments are opposite flags, enabled and read enable, so exchanging them
         // fails both checks.
         EXPECT_TRUE(f->IsEnabled());
         EXPECT_FALSE(f->HasReadEnable());
       }},
      {"external memory", [&] { return new TDDRMemBlock("mem", c, "top/sys/mem", parent, 1, 4, 8, 16, 32, 2); }, 24,
       [&](TBlock* b) {
         auto* m = dynamic_cast<TDDRMemBlock*>(b);
         EXPECT_EQ(m->GetIdentifier(), 1);
         EXPECT_EQ(m->GetBusWordBytes(), 4);
         EXPECT_EQ(m->GetMemoryWordBytes(), 8);
         EXPECT_EQ(m->GetRows(), 16);
         EXPECT_EQ(m->GetColumns(), 32);
         EXPECT_EQ(m->GetBanks(), 2);
         // The word count is derived from the geometry, 16 rows x 32 columns x 2 banks = 1024
         // words, and does not depend on the word sizes of 4 and 8 bytes.
         EXPECT_EQ(m->GetWordCount(), 16u * 32u * 2u);
       }},
      {"bus slave", [&] { return new TBusSlaveBlock("sl", c, "MEM", 0x100, 64, "Read", "s", "top/sys/sl", parent); }, 25,
       [&](TBlock* b) {
         // The same kind of node gives the "region" range of a memory map, where the address is
         // its start and the length its number of words.
         auto* s = dynamic_cast<TBusSlaveBlock*>(b);
         EXPECT_EQ(s->GetMemoryName(), "MEM");
         EXPECT_EQ(s->GetAddress(), 0x100);
         EXPECT_EQ(s->GetLength(), 64);
         EXPECT_EQ(s->GetRWModeText(), "Read");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Owns the node for one round, so each node is gone before the next is built and before the
    // parent is deleted below.
    std::unique_ptr<TBlock> node(row.make());
    EXPECT_EQ(node->BlockType, row.blockType);
    EXPECT_EQ(node->m_control, c);
    EXPECT_EQ(node->m_parent, parent);
    // rfind with start position 0 can match only at the beginning, so this tests for the prefix
    // "top/sys/".
    EXPECT_EQ(node->m_path.rfind("top/sys/", 0), 0u);
    // Ties each row's name to its path: "lm" requires "top/sys/lm". A new row has to keep to this.
    EXPECT_EQ(node->m_path, "top/sys/" + node->m_name);
    // Rows with nullptr have an empty function, which tests as false; only the shared checks apply
    // to them.
    if (row.check) row.check(node.get());
  }
  // Comes last because every node held a pointer to it.
  delete parent;
}

// Callers may reuse or free what they pass in, so each source is changed or released before the
// node is asked for its value.
TEST(NodeClasses, NodesKeepTheirOwnCopiesOfTextsAndArrays) {
  char typeName[16];
  std::strcpy(typeName, "Gain");
  TBlackBox box("bb", nullptr, nullptr, "top/bb", typeName);
  // Overwrites the caller's buffer. A node that had kept the pointer would now answer "XXXX".
  std::strcpy(typeName, "XXXX");
  EXPECT_STREQ(box.m_typeName, "Gain");
  TBlackBox none("bb2", nullptr, nullptr, "top/bb2", nullptr);
  // A null text stays null and does not become an empty string, so code that reads m_typeName has
  // to expect null.
  EXPECT_EQ(none.m_typeName, nullptr);

  // Arrays a reader returned, freed before the node is used.
  double* addresses = new double[3]{16, 17, 18};
  // Two data values against three addresses: each array comes with a count of its own, and mixing
  // up the counts would give a wrong length.
  double* data = new double[2]{-1.5, 2.0};
  TSharedMemBlock mem("sm", nullptr, 3, addresses, 15, 0, 2, "Read/Write", "shared", data, true, "top/sm", nullptr);
  delete[] addresses;
  delete[] data;
  EXPECT_EQ(mem.GetAddresses(), (std::vector<double>{16, 17, 18}));
  EXPECT_EQ(mem.GetData(), (std::vector<double>{-1.5, 2.0}));
  EXPECT_EQ(mem.GetTopBit(), 15);
  EXPECT_EQ(mem.GetBottomBit(), 0);
  EXPECT_TRUE(mem.GetInitialise());
  // Counts of 0 with null arrays are valid and lead to empty vectors.
  TSharedMemBlock empty("e", nullptr, 0, nullptr, 7, 0, 0, "Read", "", nullptr, false, "top/e", nullptr);
  EXPECT_TRUE(empty.GetAddresses().empty());
  EXPECT_TRUE(empty.GetData().empty());
}

// Calls on the two memories are interleaved to show that each has its own counter starting at 0;
// with a shared one, the first number from b would be 2.
TEST(ExternalMemory, IdentifiersCountPerMemoryAndPortsKnowTheirMemory) {
  TDDRMemBlock a("a", nullptr, "top/a", nullptr, 1, 4, 4, 2, 2, 1);
  TDDRMemBlock b("b", nullptr, "top/b", nullptr, 2, 4, 4, 2, 2, 1);
  EXPECT_EQ(a.GetNewID(), 0);
  EXPECT_EQ(a.GetNewID(), 1);
  EXPECT_EQ(b.GetNewID(), 0);
  EXPECT_EQ(a.GetNewID(), 2);
  EXPECT_EQ(b.GetNewID(), 1);
  // Starts with identifier 1 from its constructor, which setIdentifier replaces below. It is
  // declared after the memory it will point to and is therefore destroyed before it.
  TDDRMemReadBlock read("r", nullptr, "top/r", nullptr, 1, 1);
  read.setExternalMemory(&a);
  read.setIdentifier(a.GetNewID());
  EXPECT_EQ(read.getExternalMemory(), &a);
  // Three numbers, 0 to 2, were already taken from a, so the next one is 3; the numbers b gave out
  // do not count.
  EXPECT_EQ(read.getIdentifier(), 3);
  a.SetMaxBusyTime(25);
  EXPECT_EQ(a.GetMaxBusyTime(), 25);
  // Dumping is off until EnableDump is called, which then keeps the file name, start and length as
  // given.
  EXPECT_FALSE(a.IsDumpEnabled());
  a.EnableDump("dump.txt", 4, 12);
  EXPECT_TRUE(a.IsDumpEnabled());
  EXPECT_EQ(a.GetDumpFile(), "dump.txt");
  EXPECT_EQ(a.GetDumpStart(), 4u);
  EXPECT_EQ(a.GetDumpLength(), 12u);
}

TEST(ExternalMemory, ContentsAreCopiedFromTheStartWordAndNeverPastTheMemory) {
  // The host is declared before the scope that makes it current, so the scope ends first and does
  // not refer to a host that is gone.
  matlab::Host host;
  matlab::CurrentHost scope(host);
  // 2 x 3 x 2 = 12 words.
  TDDRMemBlock mem("m", nullptr, "top/m", nullptr, 1, 4, 4, 2, 3, 2);
  // A double matrix, column-major, from word 3.
  mem.SetContents(3, sfunc_test::matrix(2, 2, {1, 2, 3, 4}).get());
  // The map holds only words that were written, keyed by word number. The four elements go to
  // words 3 to 6 in the array's storage order.
  std::map<std::uint64_t, double> expected{{3, 1}, {4, 2}, {5, 3}, {6, 4}};
  EXPECT_EQ(mem.GetContents(), expected);
  // An integer array up to the last word.
  matlab::ArrayPtr ints(mxCreateNumericMatrix(1, 3, mxINT32_CLASS, mxREAL));
  // The largest 32-bit integer is included because contents are kept as double, which represents
  // it exactly.
  const int32_t values[] = {-7, 8, 2147483647};
  std::memcpy(mxGetData(ints.get()), values, sizeof values);
  // The upper limit: start 9 plus 3 elements is 12, exactly the size of the memory, so the last
  // element lands in word 11.
  mem.SetContents(9, ints.get());
  expected[9] = -7;
  expected[10] = 8;
  expected[11] = 2147483647.0;
  EXPECT_EQ(mem.GetContents(), expected);
  // A text is evaluated.
  mem.SetContents(0, sfunc_test::text("[5 6]").get());
  // The text yields two numbers, not five character codes, and they go to words 0 and 1. Words
  // written earlier stay.
  expected[0] = 5;
  expected[1] = 6;
  EXPECT_EQ(mem.GetContents(), expected);
  // One word too many, or a start beyond the end: refused, nothing written.
  for (std::uint64_t start : {std::uint64_t(9), std::uint64_t(12), std::uint64_t(1) << 63}) {
    // Four values from word 9 would need 13 words, and word 12 is already one past the end. A
    // start of 2^63 is negative when read as a signed 64-bit number, so it catches a limit check
    // made in signed arithmetic.
    auto raised = keyedError([&] { mem.SetContents(start, sfunc_test::matrix(1, 4, {9, 9, 9, 9}).get()); });
    // Fatal, since the lines below read from the raised error.
    ASSERT_TRUE(raised) << start;
    EXPECT_EQ(raised->id, "EXTERNAL_MEMORY_INIT_TOO_LARGE");
    EXPECT_NE(raised->message.find("top/m"), std::string::npos);
  }
  // From word 9 three of the four values would have fitted. That none of them appears shows that
  // the size is checked before the first word is written.
  EXPECT_EQ(mem.GetContents(), expected);
  // Data that is not numeric.
  auto raised = keyedError([&] { mem.SetContents(0, matlab::ArrayPtr(mxCreateCellMatrix(1, 1)).get()); });
  // A cell array is refused with a different id from the size error, so callers can tell
  // unreadable data from data that is too long.
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->id, "SFUNC_PARAMETER_UNREADABLE");
  // Null and an empty matrix count as nothing to write: neither raises an error nor clears what is
  // there.
  mem.SetContents(0, nullptr);
  mem.SetContents(0, sfunc_test::matrix(0, 0, {}).get());
  EXPECT_EQ(mem.GetContents(), expected);
}

// Registers read the width of their block's compiled output type.
TEST(RegisterNodes, OutputTypeWidthsComeFromTheCompiledModel) {
  simhost::Model m("m");
  struct Row {
    const char* path;
    const char* type; // null: a block the model does not compile
    int width;
  };
  // The widths run from 1 bit to 300, beyond any built-in integer, and include a floating-point
  // type with 64. The block without a type is expected to give 0.
  const Row rows[] = {{"m/fix", "sfix16_En4", 16},   {"m/bool", "boolean", 1},  {"m/wide", "wsfix300_En10", 300},
                      {"m/ufix", "ufix1", 1},        {"m/dbl", "double", 64},    {"m/cut", nullptr, 0}};
  for (const Row& r : rows) {
    // Each block gets one output, whose compiled type is set directly. The row without a type is
    // commented out instead, so compiling leaves it without one.
    auto& b = m.addBuiltin(r.path, "S-Function", 0, 1);
    if (r.type) b.compiledOutput(0, 1, r.type);
    else b.commented(simhost::Commented::On);
  }
  simhost::Simulation sim(m);
  // Types exist only after compiling, so this has to succeed before a width is read.
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  matlab::CurrentHost scope(sim.host());
  for (const Row& r : rows) {
    // The node finds its block by the path in r.path. All nodes are declared with bits 7..0, yet
    // the widths differ, so the result cannot come from the field's own bit range.
    TInputRegisterBlock in("r", nullptr, "R", 0u, 7, 0, "Read/Write", "", 0.0, r.path, nullptr);
    TOutputRegisterBlock out("o", nullptr, "O", 0u, 7, 0, "Read", "", 0.0, r.path, nullptr);
    EXPECT_EQ(in.GetOutputTypeWidth(), r.width) << r.path;
    EXPECT_EQ(out.GetOutputTypeWidth(), r.width) << r.path;
  }
  TInputRegisterBlock nowhere("r", nullptr, "R", 0u, 7, 0, "Read/Write", "", 0.0, "m/none", nullptr);
  // A path that is not in the model gives 0 just like a block that was not compiled; the caller
  // cannot tell the two cases apart.
  EXPECT_EQ(nowhere.GetOutputTypeWidth(), 0);
}

} // namespace
