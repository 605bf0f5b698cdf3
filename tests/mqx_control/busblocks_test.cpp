// Nodes of the memory-mapped bus blocks made by the tree creation from
// compiled models: register fields, bits and readable registers with their
// bit checks, shared-memory word widths, bus stimuli, and the external
// memory with its read and write ports joined through their identifier's
// command after the walk.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "mqx_sfunc_common/bus_blocks.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;

// A bus block run by the stand-in primitive S-function, with its mask type.
simhost::SFunctionBlock& addBusBlock(simhost::Model& m, const std::string& path, const std::string& maskType,
                                     int inputs, int outputs, const std::string& outputTypes = "") {
  // The parameters are written as host expressions: texts need their own single quotes, while the
  // port counts go in bare. The output types are appended only when given, so the primitive gets
  // three or four parameters.
  std::vector<std::string> parameters = {"'B'", std::to_string(inputs), std::to_string(outputs)};
  if (!outputTypes.empty()) parameters.push_back("'" + outputTypes + "'");
  return m.addSFunction(path, "sfc_test_prim", parameters)
      .maskType(product(maskType))
      .referenceBlock("advanced_lib/" + maskType);
}

// A design with the blocks a test adds, compiled and its tree created; what
// the creation raised (a keyed error, or another exception's text).
struct Design {
  // Members are destroyed in reverse order of declaration. The run, which is made from this model,
  // therefore goes first, and the order of these two members must stay as it is.
  simhost::Model m{"top"};
  std::unique_ptr<TreeRun> run;
  std::optional<sfunc_test::Raised> raised;
  std::string otherError;
  // The blocks have to be added before the TreeRun is made, since it takes the model as it then
  // stands. The constructor never throws for a failed creation; tests read the outcome from raised
  // and otherError.
  explicit Design(const std::function<void(simhost::Model&)>& add) {
    addDesign(m);
    add(m);
    run = std::make_unique<TreeRun>(m);
    // A fatal googletest assertion returns from the function and cannot be used in a constructor,
    // so a non-fatal check is paired with an explicit return. After that return, id() is empty
    // although nothing was created.
    EXPECT_EQ(run->problem(), "");
    if (!run->problem().empty()) return;
    try {
      // A keyed error comes back as a value. Another exception derived from std::exception passes
      // through keyedError and ends in the catch below, so at most one of the two results is set.
      raised = sfunc_test::keyedError([&] { run->create(); });
    } catch (const std::exception& e) {
      otherError = e.what();
    }
  }
  // Null means either that no node has this path or that the node has another class, so tests
  // assert the pointer before they use it.
  template <typename T> T* node(const std::string& path) const { return dynamic_cast<T*>(run->node(path)); }
  // An empty id means only that no keyed error was raised. A creation that ended with another
  // exception also gives an empty id and shows in otherError alone.
  std::string id() const { return raised ? raised->id : ""; }
  bool mentions(const std::string& text) const { return raised && raised->message.find(text) != std::string::npos; }
};

// All register kinds get the same dialog, including "Read/Write" and the initial value 5. That
// lets the tests show which of these values a kind ignores.
simhost::SFunctionBlock& addRegister(simhost::Model& m, const std::string& path, const std::string& kind,
                                     const std::string& msb, const std::string& lsb,
                                     const std::string& outputType = "uint8") {
  return addBusBlock(m, path, kind, 0, 1, outputType)
      .param("reg_name", "CTRL")
      .param("reg_msb", msb)
      .param("reg_lsb", lsb)
      .param("reg_addr", "12")
      .param("reg_rwmode", "Read/Write")
      .param("reg_desc", "control")
      .param("reg_init", "5");
}

// The three rules are the range of each bit, the order of the two bits, and the match between the
// field's width and the output type.
TEST(RegisterNodes, FieldBitsAreCheckedAgainstTheBusWidthAndTheirOrder) {
  struct Case {
    const char* msb;
    const char* lsb;
    const char* outputType;
    const char* id;    // "" when accepted
    const char* param; // the bit named by MM_REG_INVALID_BIT_VALUE
  };
  // Bits must be whole numbers from 0 to 31, and the output must be msb - lsb + 1 bits wide: 7:4
  // gives 4 and fits ufix4, while 7:0 gives 8 and does not. Rows that break several rules fix the
  // order of the checks: "-1" over "0" is reported as a bad bit and not as a wrong order, and 3:5
  // as a wrong order and not as a wrong width.
  const Case cases[] = {
      {"7", "0", "uint8", "", ""},
      {"31", "0", "uint32", "", ""},
      {"7.5", "0", "uint8", "MM_REG_INVALID_BIT_VALUE", "Most Significant Bit"},
      {"-1", "0", "uint8", "MM_REG_INVALID_BIT_VALUE", "Most Significant Bit"},
      {"32", "0", "uint8", "MM_REG_INVALID_BIT_VALUE", "Most Significant Bit"},
      {"7", "-1", "uint8", "MM_REG_INVALID_BIT_VALUE", "Least Significant Bit"},
      {"7", "0.5", "uint8", "MM_REG_INVALID_BIT_VALUE", "Least Significant Bit"},
      {"3", "5", "uint8", "REGFIELD_MSB_LESS_THAN_LSB", ""},
      {"7", "0", "ufix4", "REGFIELD_REGBIT_INVALID_OUTPUT_WIDTH", ""},
      {"7", "4", "ufix4", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.msb) + ":" + c.lsb + " " + c.outputType);
    Design d([&](simhost::Model& m) { addRegister(m, "top/field", "RegField", c.msb, c.lsb, c.outputType); });
    EXPECT_EQ(d.id(), c.id);
    if (*c.id) {
      EXPECT_TRUE(d.mentions("top/field")) << d.raised->message;
      // Only the bad bit error names which of the two bits is at fault; the other errors need just
      // the block's path.
      if (*c.param) {
        EXPECT_TRUE(d.mentions(c.param)) << d.raised->message;
      }
      continue;
    }
    auto* node = d.node<TInputRegisterBlock>("top/field");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetRegisterName(), "CTRL");
    EXPECT_EQ(node->GetAddress(), 12u);
    // std::stoi would silently cut "7.5" down to 7, but this point is reached by accepted rows
    // alone, whose bits are whole numbers.
    EXPECT_EQ(node->GetMsb(), std::stoi(c.msb));
    EXPECT_EQ(node->GetLsb(), std::stoi(c.lsb));
    EXPECT_EQ(node->GetRWModeText(), "Read/Write");
    EXPECT_EQ(node->GetDescription(), "control");
    EXPECT_EQ(node->GetInitialValue(), 5.0);
  }
}

TEST(RegisterNodes, BitsAndReadableRegisters) {
  {
    // The bad value is in the lsb place, as that is where a single bit is read from. The message
    // must say "Bit" without "Significant", which sets it apart from the two messages for a field.
    Design d([](simhost::Model& m) { addRegister(m, "top/bit", "RegBit", "9", "32", "boolean"); });
    EXPECT_EQ(d.id(), "MM_REG_INVALID_BIT_VALUE");
    EXPECT_TRUE(d.mentions("Bit")) << d.raised->message;
    EXPECT_FALSE(d.mentions("Significant")) << d.raised->message;
  }
  {
    // The bit is "reg_lsb"; "reg_msb" is not consulted, nor the output width.
    Design d([](simhost::Model& m) { addRegister(m, "top/bit", "RegBit", "99", "5", "uint8"); });
    ASSERT_EQ(d.id(), "");
    auto* node = d.node<TInputRegisterBlock>("top/bit");
    ASSERT_NE(node, nullptr);
    // A single bit is stored as a field whose two ends are equal, so code that reads GetMsb() and
    // GetLsb() needs no special case for it.
    EXPECT_EQ(node->GetMsb(), 5);
    EXPECT_EQ(node->GetLsb(), 5);
    EXPECT_EQ(node->GetRWModeText(), "Read/Write");
    EXPECT_EQ(node->GetInitialValue(), 5.0);
  }
  {
    // A readable register is always read-only with initial value 0, and its
    // width is not checked; its bits are.
    Design d([](simhost::Model& m) { addRegister(m, "top/out", "RegOut", "15", "0", "uint8"); });
    ASSERT_EQ(d.id(), "");
    auto* node = d.node<TOutputRegisterBlock>("top/out");
    ASSERT_NE(node, nullptr);
    // The helper gave the block "Read/Write" and the initial value 5, so both expected values
    // differ from the dialog. The field 15:0 is 16 bits wide against a uint8 output and is still
    // accepted.
    EXPECT_EQ(node->GetRWModeText(), "Read");
    EXPECT_EQ(node->GetInitialValue(), 0.0);
    EXPECT_EQ(node->GetMsb(), 15);
    EXPECT_EQ(node->GetAddress(), 12u);
  }
  // Readable registers raise the same ids as fields do: 40 is outside 0 to 31, and 2 is below 4.
  // Capturing structured bindings in the lambda below needs C++20.
  for (const auto& [msb, lsb, id] : {std::tuple{"40", "0", "MM_REG_INVALID_BIT_VALUE"},
                                     std::tuple{"2", "4", "REGFIELD_MSB_LESS_THAN_LSB"}}) {
    Design d([&](simhost::Model& m) { addRegister(m, "top/out", "RegOut", msb, lsb); });
    EXPECT_EQ(d.id(), id);
  }
}

// The node keeps its word as a top bit and a bottom bit of 0, so the expected top bit is the width
// of the word minus one.
TEST(SharedMemoryNodes, WordWidthFollowsTheTypeMode) {
  struct Case {
    const char* mode;
    const char* type;
    int topBit;
  };
  // The type counts only with "Specify via dialog": ufix12 gives 12 - 1 = 11, and sfix20_En4 gives
  // 19 because the fraction bits are already part of the 20. The modes "Single" and "Double" give
  // 31 and 63 even though the type says ufix12.
  const Case cases[] = {
      {"Specify via dialog", "'ufix12'", 11}, {"Specify via dialog", "'sfix20_En4'", 19},
      {"Specify via dialog", "'single'", 31}, {"Specify via dialog", "'double'", 63},
      {"Single", "'ufix12'", 31},             {"Double", "'ufix12'", 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.type);
    Design d([&](simhost::Model& m) {
      // The block's output type stays uint32 in every case, so the changing top bit can only come
      // from the dialog.
      addBusBlock(m, "top/mem", "SharedMem", 3, 1, "uint32")
          .param("mem_addr", "[16 17 18 19]")
          .param("mem_rwmode", "Read")
          .param("mem_desc", "table")
          .param("mem_init", "on")
          .param("mem_data", "[1 2 3]")
          .param("mem_mode", c.mode)
          .param("mem_type", c.type);
    });
    ASSERT_EQ(d.id(), "");
    auto* node = d.node<TSharedMemBlock>("top/mem");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetTopBit(), c.topBit);
    EXPECT_EQ(node->GetBottomBit(), 0);
    // There are four addresses but three initial values. The node keeps both lists at their own
    // lengths and does not pad the shorter one.
    EXPECT_EQ(node->GetAddresses(), (std::vector<double>{16, 17, 18, 19}));
    EXPECT_EQ(node->GetData(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(node->GetRWModeText(), "Read");
    EXPECT_EQ(node->GetDescription(), "table");
    EXPECT_TRUE(node->GetInitialise());
    EXPECT_EQ(names(node->m_inputs), (std::vector<std::string>{"a", "d", "e"}));
  }
}

TEST(BusStimulusNodes, PortsFollowTheReadEnableAndASecondStimulusIsRefused) {
  {
    Design d([](simhost::Model& m) {
      // Without a read enable the stimulus has three inputs: address, write data and write enable.
      // The port count given here has to agree with "hasreaden", and the design with "on" below
      // passes four.
      addBusBlock(m, "top/stim", "BusStimulus", 3, 2).param("hasreaden", "off");
      addBusBlock(m, "top/stimre", "BusStimulusFileReader", 2, 8)
          .param("hasreaden", "on")
          .param("filename", "in.stm")
          .param("logfilename", "out.log")
          .param("enabled", "on");
    });
    ASSERT_EQ(d.id(), "");
    auto* stim = d.node<TBusStimulusBlock>("top/stim");
    ASSERT_NE(stim, nullptr);
    EXPECT_FALSE(stim->HasReadEnable());
    EXPECT_EQ(names(stim->m_inputs), (std::vector<std::string>{"a", "wd", "we"}));
    EXPECT_EQ(names(stim->m_outputs), (std::vector<std::string>{"rd", "rv"}));
    // A file reader is no second BusStimulus.
    auto* reader = d.node<TBusStimulusFileReaderBlock>("top/stimre");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetFileName(), "in.stm");
    EXPECT_EQ(reader->GetLogFileName(), "out.log");
    EXPECT_TRUE(reader->IsEnabled());
    EXPECT_EQ(names(reader->m_inputs), (std::vector<std::string>{"readdata", "readvalid"}));
    EXPECT_EQ(names(reader->m_outputs),
              (std::vector<std::string>{"space", "address", "writedata", "we", "re", "readexpected", "mask",
                                        "checkstrobe", "endofstimulus"}));
  }
  {
    // "top/sub" is itself a stimulus block without ports, not a subsystem. The third stimulus sits
    // inside "top/sub2", so stimuli stand at two levels of the design.
    Design d([](simhost::Model& m) {
      addBusBlock(m, "top/stim", "BusStimulus", 4, 2).param("hasreaden", "on");
      addBusBlock(m, "top/sub", "BusStimulus", 0, 0);
      m.addSubsystem("top/sub2");
      addBusBlock(m, "top/sub2/stim", "BusStimulus", 3, 2);
    });
    EXPECT_EQ(d.id(), "MULTIPLE_BUS_STIMULUS_BLOCKS");
  }
}

// An external memory of the identifier with its dialog.
simhost::SFunctionBlock& addMemory(simhost::Model& m, const std::string& path, int identifier,
                                   const std::string& wordSize = "32", const std::string& memoryWordSize = "64",
                                   const std::string& readyLowTime = "off") {
  // The memory has no ports at all; its read and write ports find it through the identifier.
  // Banks, columns and rows have different values so that a mix-up between them would show in the
  // node.
  return addBusBlock(m, path, "External Memory", 0, 0)
      .param("identifier", std::to_string(identifier))
      .param("word_size", wordSize)
      .param("memory_word_size", memoryWordSize)
      .param("banks", "2")
      .param("cols", "8")
      .param("rows", "4")
      .param("start_address", "3")
      .param("init_data", "[7 8 9]")
      .param("ready_low_time", readyLowTime)
      .param("dump_content_enabled", "on")
      .param("dump_file_name", "dump.txt")
      .param("dump_address", "5")
      .param("dump_size", "10");
}

simhost::SFunctionBlock& addMemoryPort(simhost::Model& m, const std::string& path, bool write, int identifier,
                                       const std::string& burst = "off", bool byteEnables = false) {
  // A burst input exists only for a count other than "off" and "1". A write with byte enables and
  // a burst of 4 gets 3 + 1 + 1 = 5 inputs, and a plain read gets 2. This must stay in step with
  // the port names that the creation assigns.
  const int inputs = (write ? 3 : 2) + (byteEnables ? 1 : 0) + (burst != "off" && burst != "1" ? 1 : 0);
  return addBusBlock(m, path, write ? "Memory Write" : "Memory Read", inputs, write ? 1 : 3)
      .param("identifier", std::to_string(identifier))
      .param("max_burst_count", burst)
      .param("byte_enables", byteEnables ? "on" : "off");
}

// otherError is checked besides the id because a dialog value that cannot be converted raises no
// keyed error.
TEST(ExternalMemoryNodes, DialogValuesReachTheNode) {
  Design d([](simhost::Model& m) { addMemory(m, "top/ddr", 1); });
  ASSERT_EQ(d.id(), "");
  EXPECT_EQ(d.otherError, "");
  auto* node = d.node<TDDRMemBlock>("top/ddr");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetIdentifier(), 1);
  // The dialog gives word sizes in bits and the node keeps bytes: 32 becomes 4 and 64 becomes 8.
  EXPECT_EQ(node->GetBusWordBytes(), 4);
  EXPECT_EQ(node->GetMemoryWordBytes(), 8);
  EXPECT_EQ(node->GetRows(), 4);
  EXPECT_EQ(node->GetColumns(), 8);
  EXPECT_EQ(node->GetBanks(), 2);
  // The initial data is laid out from the start address upwards, so 7, 8 and 9 land at addresses
  // 3, 4 and 5. Addresses without data have no entry in the map.
  EXPECT_EQ(node->GetContents(), (std::map<std::uint64_t, double>{{3, 7}, {4, 8}, {5, 9}}));
  EXPECT_TRUE(node->IsDumpEnabled());
  EXPECT_EQ(node->GetDumpFile(), "dump.txt");
  EXPECT_EQ(node->GetDumpStart(), 5u);
  EXPECT_EQ(node->GetDumpLength(), 10u);
}

TEST(ExternalMemoryNodes, ReadyLowTimeAndWordSizes) {
  // The time is kept as a whole number of tenths: 2.5 gives 25 and 3 gives 30. A value of 0.05
  // would be half a tenth and gives 0, so it is not rounded up, and "off" gives 0 too.
  const std::pair<const char*, int> times[] = {{"off", 0}, {"2.5", 25}, {"0.05", 0}, {"3", 30}};
  for (const auto& [text, busy] : times) {
    SCOPED_TRACE(text);
    Design d([&](simhost::Model& m) { addMemory(m, "top/ddr", 1, "32", "64", text); });
    ASSERT_EQ(d.id(), "");
    ASSERT_EQ(d.otherError, "");
    EXPECT_EQ(d.node<TDDRMemBlock>("top/ddr")->GetMaxBusyTime(), busy);
  }
  // The entire text has to be a number, so the trailing letter in "2.5x" is enough to refuse it.
  // The failure arrives as an ordinary exception with no keyed id.
  for (const char* text : {"soon", "2.5x", ""}) {
    SCOPED_TRACE(text);
    Design d([&](simhost::Model& m) { addMemory(m, "top/ddr", 1, "32", "64", text); });
    EXPECT_EQ(d.id(), "");
    EXPECT_EQ(d.otherError, "bad cast");
  }
  // Word sizes that are not whole bytes are the user's error.
  const std::tuple<const char*, const char*, const char*, const char*> sizes[] = {
      {"12", "64", "bus word size", "12"}, {"32", "20", "memory word size", "20"}};
  // Each row spoils one size and leaves the other valid, so the message has to name the right one.
  // Neither 12 nor 20 is a multiple of 8.
  for (const auto& [word, memory, param, size] : sizes) {
    SCOPED_TRACE(param);
    Design d([&](simhost::Model& m) { addMemory(m, "top/ddr", 1, word, memory); });
    EXPECT_EQ(d.id(), "EXTMEM_WORD_SIZE_NOT_BYTES");
    EXPECT_TRUE(d.mentions("'top/ddr'") && d.mentions(param) && d.mentions(std::string(size) + " bits"))
        << (d.raised ? d.raised->message : "");
  }
}

TEST(ExternalMemoryNodes, PortsGetTheirNamedPortsAndFreshIdentifiers) {
  // All blocks share the dialog identifier 2, while the ports are expected to get the numbers 0 to
  // 3. The two kinds of identifier can therefore not be confused in the checks.
  Design d([](simhost::Model& m) {
    addMemory(m, "top/ddr", 2);
    addMemoryPort(m, "top/rd1", false, 2, "off");
    addMemoryPort(m, "top/wr1", true, 2, "4", true);
    addMemoryPort(m, "top/rd4", false, 2, "4");
    addMemoryPort(m, "top/wr0", true, 2, "1");
  });
  ASSERT_EQ(d.id(), "");
  auto* memory = d.node<TDDRMemBlock>("top/ddr");
  auto* rd1 = d.node<TDDRMemReadBlock>("top/rd1");
  auto* wr1 = d.node<TDDRMemWriteBlock>("top/wr1");
  auto* rd4 = d.node<TDDRMemReadBlock>("top/rd4");
  auto* wr0 = d.node<TDDRMemWriteBlock>("top/wr0");
  ASSERT_TRUE(memory && rd1 && wr1 && rd4 && wr0);
  EXPECT_EQ(names(rd1->m_inputs), (std::vector<std::string>{"read", "address"}));
  EXPECT_EQ(names(rd1->m_outputs), (std::vector<std::string>{"valid", "ready", "data"}));
  EXPECT_EQ(names(rd4->m_inputs), (std::vector<std::string>{"read", "address", "burstcount"}));
  // With both options on, the byte enables come before the burst count, and both follow the fixed
  // inputs.
  EXPECT_EQ(names(wr1->m_inputs), (std::vector<std::string>{"write", "address", "data", "byteenable", "burstcount"}));
  // A burst count of "1" adds no input, just like "off", and the count of a port set to "off" is
  // read back as 1.
  EXPECT_EQ(names(wr0->m_inputs), (std::vector<std::string>{"write", "address", "data"}));
  EXPECT_EQ(names(wr0->m_outputs), (std::vector<std::string>{"ready"}));
  EXPECT_EQ(rd1->GetMaxBurstCount(), 1);
  EXPECT_EQ(wr1->GetMaxBurstCount(), 4);
  EXPECT_TRUE(wr1->HasByteEnables());
  EXPECT_FALSE(wr0->HasByteEnables());
  // Every port refers to the memory, with identifiers in creation order.
  const TDDRMemPortBlock* ports[] = {rd1, wr1, rd4, wr0};
  // The array follows the order in which the blocks were added, which is what makes the index the
  // expected identifier. Reads and writes draw from one common sequence.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ports[i]->getExternalMemory(), memory) << i;
    EXPECT_EQ(ports[i]->getIdentifier(), i) << i;
  }
}

// The faults here concern the design as a whole: each depends on how several blocks relate, except
// the last, which is a single unreadable burst count.
TEST(ExternalMemoryNodes, IdentifierAndNameFaults) {
  {
    Design d([](simhost::Model& m) {
      addMemory(m, "top/ddr", 1);
      addMemoryPort(m, "top/rd", false, 3);
    });
    EXPECT_EQ(d.id(), "NO_MATCHING_MEMORY");
    EXPECT_TRUE(d.mentions("'top/rd'")) << d.raised->message;
  }
  {
    // Two memories with one identifier are refused even though no port refers to either of them.
    Design d([](simhost::Model& m) {
      addMemory(m, "top/ddr1", 1);
      addMemory(m, "top/ddr2", 1);
    });
    EXPECT_EQ(d.id(), "MULTIPLE_MEMORIES_WITH_SAME_ID");
  }
  {
    // A memory without ports, and memories of other identifiers, are fine.
    Design d([](simhost::Model& m) {
      addMemory(m, "top/ddr1", 1);
      addMemory(m, "top/ddr2", 2);
      addMemoryPort(m, "top/rd", false, 2);
    });
    EXPECT_EQ(d.id(), "");
    // The port must find its memory by identifier and not by position, since ddr1 comes first in
    // the model.
    EXPECT_EQ(d.node<TDDRMemReadBlock>("top/rd")->getExternalMemory(), d.node<TDDRMemBlock>("top/ddr2"));
  }
  {
    // Port names are unique across the design, reads and writes together.
    Design d([](simhost::Model& m) {
      addMemory(m, "top/ddr", 1);
      m.addSubsystem("top/a");
      m.addSubsystem("top/b");
      addMemoryPort(m, "top/a/Port", false, 1);
      addMemoryPort(m, "top/b/Port", true, 1);
    });
    // The full paths of the two ports differ; only the last part, "Port", is the same. One is a
    // read and the other a write, and they sit in different subsystems, so neither difference
    // keeps the names apart.
    EXPECT_EQ(d.id(), "MULTIPLE_MEMORY_PORTS_WITH_SAME_NAME");
    EXPECT_TRUE(d.mentions("'Port'") && d.mentions("'top/b/Port'") && d.mentions("'top/a/Port'"))
        << d.raised->message;
  }
  {
    Design d([](simhost::Model& m) {
      addMemory(m, "top/ddr", 1);
      addMemoryPort(m, "top/rd", false, 1, "many");
    });
    // An unreadable burst count fails in the same way as an unreadable ready time, without a keyed
    // id.
    EXPECT_EQ(d.otherError, "bad cast");
  }
}

} // namespace
