// External-memory interface export: the structure model that replaces a
// read or write block, the export of the interface through the model
// hierarchy, what is left alone, and the keyed errors for blocks that
// cannot be converted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/passes/interfaces/exportextmemifcpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace exportextmemifc_test {

using vorsk::Block;
using vorsk::ExportExtMemIfcPass;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

// The widths of one external-memory block; a negative width is left unset.
struct ExtMemSpec {
  // A null name makes extMem leave the interface-name parameter off the block, which is how the
  // error table builds a block without a name.
  const char* ifc = "ext";
  int addrWidth = 20;
  int dataWidth = 8;
  int burstWidth = 4;
  // Unset suits a read block, whose conversion does not ask for this width. A write block built
  // with this default is refused, because for writes the width has to be given, even if it is 0.
  int byteEnableWidth = -1;
};

// Fixture shared by the structure tests. A test builds blocks with readBlock or writeBlock, runs
// the pass through runExport, and then compares text lines of the resulting models. The design,
// the context and the message listener come from the base class, so messages pile up in one
// listener over a whole test unless it is cleared.
class ExportExtMemIfcTest : public test_design::TypeDesignTest {
protected:
  // An external-memory block with its parameters. The inputs of the block
  // are driven by source blocks "<name>_<port>" with the given types, and
  // its outputs read by sink blocks "<name>_<wire>_sink" that know their
  // input types.
  Block* extMem(Model* m, const std::string& name, bool write, const ExtMemSpec& spec,
                const std::vector<std::pair<std::string, std::string>>& inputs,
                const std::vector<std::pair<std::string, std::string>>& outputs) {
    Block* b = block(m, name, write ? &vorsk::A_EXTMEM_WRITE_BLOCK : &vorsk::A_EXTMEM_READ_BLOCK);
    // A parameter is left off altogether when its spec field is null or negative, while a width of
    // 0 is written. The pass treats the two differently: a missing burst-count width is an error,
    // a burst-count width of 0 means no such port. Negative parameter values therefore cannot come
    // from the spec and are set on the block afterwards.
    if (spec.ifc) setParam(b, vorsk::A_EXTMEM_NAME, str(spec.ifc));
    if (spec.addrWidth >= 0) setParam(b, vorsk::A_EXTMEM_ADDR_WIDTH, num(spec.addrWidth));
    if (spec.dataWidth >= 0) setParam(b, vorsk::A_EXTMEM_DATA_WIDTH, num(spec.dataWidth));
    if (spec.burstWidth >= 0) setParam(b, vorsk::A_EXTMEM_BURSTCOUNT_WIDTH, num(spec.burstWidth));
    if (spec.byteEnableWidth >= 0) setParam(b, vorsk::A_EXTMEM_BYTEENABLE_WIDTH, num(spec.byteEnableWidth));
    // The source name joins the block name and the port, so port "address" of "mem" is driven by
    // "mem_address.out". The expected connection lines of the tests spell that name out.
    for (const auto& [port, shortType] : inputs) connect(sourceWire(m, name + "_" + port, shortType), b, port);
    for (const auto& [wireName, shortType] : outputs) {
      Block* sink = block(m, name + "_" + wireName + "_sink", test_design::kSourceBlock);
      // An empty type string leaves the sink without a declared input type.
      if (!shortType.empty()) sink->setParam(str(test_design::kSourcePortTypeParam), type(shortType));
      connect(wire(b, wireName), sink, "in");
    }
    return b;
  }
  // The wire types are fixed and do not follow the spec: the address source is u20.0 even when
  // addrWidth is 12. A test that needs a matching address type reconnects the port. The burstcount
  // port is connected just for a positive width, since a connected port with width 0 is an error
  // case of its own.
  Block* readBlock(Model* m, const std::string& name, const ExtMemSpec& spec = ExtMemSpec()) {
    std::vector<std::pair<std::string, std::string>> inputs{{"address", "u20.0"}, {"read", "u1.0"}};
    if (spec.burstWidth > 0) inputs.emplace_back("burstcount", "u4.0");
    return extMem(m, name, false, spec, inputs, {{"data", "u8.0"}, {"valid", "u1.0"}, {"ready", "u1.0"}});
  }
  // As with readBlock, the types are fixed, here to a 32-bit data word, a 3-bit burst count and 4
  // byte enables. Both optional ports follow the sign of their widths, so a spec with 0 or unset
  // widths yields a block with address, write and data alone.
  Block* writeBlock(Model* m, const std::string& name, const ExtMemSpec& spec) {
    std::vector<std::pair<std::string, std::string>> inputs{
        {"address", "u20.0"}, {"write", "u1.0"}, {"data", "u32.0"}};
    if (spec.burstWidth > 0) inputs.emplace_back("burstcount", "u3.0");
    if (spec.byteEnableWidth > 0) inputs.emplace_back("byteenable", "u4.0");
    return extMem(m, name, true, spec, inputs, {{"ready", "u1.0"}});
  }

  // The pass is scheduled by its registered name, so its registration is exercised too. The check
  // for cross-model problems follows the run in each test that exports, including those that
  // expect errors, because a refused block must not leave a half-linked design behind. The design
  // is a parameter because the error table builds a new one per case.
  void runExport(vorsk::Design& target) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(ExportExtMemIfcPass::sName);
    scheduler.apply(target);
    EXPECT_THAT(test_design::crossModelProblems(target), ::testing::IsEmpty());
  }
  void runExport() { runExport(design); }
  // The converted block refers to its structure model through its model-node parameter. Callers
  // assert that the result is not null before they read the model.
  Model* structureOf(Block* converted) { return vorsk::getModelFromParam((*converted)[vorsk::A_MODEL_NODE]); }
  // The names come in the iteration order of the design, and the tests compare them in that order.
  // A generated name such as "(ext top)" is expected ahead of "top".
  std::vector<std::string> modelNames(const vorsk::Design& d) {
    std::vector<std::string> names;
    for (const Model& m : d) names.push_back(m.getName()->toString());
    return names;
  }
  // The parameters of a node as "key=value", in key order.
  std::vector<std::string> paramLines(const vorsk::Node& node) {
    std::vector<std::string> out;
    for (auto it = node.param_begin(); it != node.param_end(); ++it)
      out.push_back(it->first->toString() + "=" + it->second->toString());
    return out;
  }
  // The structure lines of the model that carry an interface signal of the
  // interface, and the lines of its master blocks.
  std::vector<std::string> interfaceLines(const Model& m, const std::string& ifc = "ext") {
    std::vector<std::string> out;
    for (const std::string& line : test_design::structureLines(m)) {
      const bool isBlock = line.rfind("block ", 0) == 0;
      // Block lines are judged by their name prefix and other lines by the signal name. The split
      // matters for the converted block: its line contains "modelNode=[/(ext top)]" and would
      // match "(ext " although it is no master block. With "ext", "block ext_In ..." is kept,
      // "block mem ..." is dropped, and "wire mem.(ext address)" is kept.
      if (isBlock ? line.rfind("block " + ifc + "_", 0) == 0 : line.find("(" + ifc + " ") != std::string::npos)
        out.push_back(line);
    }
    return out;
  }
  // A request signal of the structure: the input wire `in` of "inputs",
  // registered by "<in>_reg" while ready, drives the interface output
  // (ext <out>) (none for an empty out).
  static std::vector<std::string> registeredLines(const std::string& in, const std::string& out) {
    // For "data" and "writedata" this gives the block data_reg fed by inputs.data, enabled by the
    // ready signal, with its output on outputs.(ext writedata). The enable makes the register hold
    // its request while the memory is not ready, and the initial value 0 means that no request is
    // pending at the start.
    const std::string reg = in + "_reg";
    std::vector<std::string> lines{"block " + reg + " registerBlock registerInitValue=0", "wire inputs." + in,
                                   "conn " + reg + ".0 <- inputs." + in,
                                   "conn " + reg + ".registerEnableInput <- ready_nand.primWireOut",
                                   "wire " + reg + ".primWireOut"};
    // The output is left empty when something sits between the register and the interface, as the
    // bit join does for an address with byte-address bits. The caller then lists that part itself.
    if (!out.empty()) lines.push_back("conn outputs.(ext " + out + ") <- " + reg + ".primWireOut");
    return lines;
  }
  // What one level of the export gives a model whose inner block (the
  // converted block, or the model block of the level below) is `inner`:
  // towards the memory inner -> master-out -> output block, from the memory
  // input block -> master-in -> inner. Signal names without the interface.
  static std::vector<std::string> levelLines(const std::string& inner, const std::string& inputs,
                                             const std::string& outputs, const std::vector<std::string>& toMemory,
                                             const std::vector<std::string>& fromMemory) {
    // Each signal gives two connections and two wires. For inner block "mem" and signal "address"
    // towards the memory, mem.(ext address) feeds ext_Out, and ext_Out feeds the output block. The
    // block lines of ext_In and ext_Out are not included, because they depend on the widths, so
    // callers append them.
    std::vector<std::string> out;
    for (const std::string& s : toMemory) {
      const std::string n = "(ext " + s + ")";
      out.push_back("conn ext_Out." + n + " <- " + inner + "." + n);
      out.push_back("conn " + outputs + "." + n + " <- ext_Out." + n);
      out.push_back("wire " + inner + "." + n);
      out.push_back("wire ext_Out." + n);
    }
    for (const std::string& s : fromMemory) {
      const std::string n = "(ext " + s + ")";
      out.push_back("conn ext_In." + n + " <- " + inputs + "." + n);
      out.push_back("conn " + inner + "." + n + " <- ext_In." + n);
      out.push_back("wire " + inputs + "." + n);
      out.push_back("wire ext_In." + n);
    }
    return out;
  }
};

TEST(ExportExtMemIfcByteAddressBits, OverDataWidths) {
  struct Case {
    int dataWidth;
    int bits;
  };
  // The result is the number of bits needed to number the whole bytes of a data word, rounded up.
  // 24 bits are 3 bytes and need 2 bits; 72 bits are 9 bytes and need 4. A rest below a byte is
  // dropped, so 15 bits count as 1 byte and need 0 bits. Widths below one byte, negative ones
  // included, give 0. INT_MAX holds 268435455 whole bytes, just under 2 to the 28th, hence 28.
  for (const Case& c : {Case{-8, 0}, Case{0, 0}, Case{7, 0}, Case{8, 0}, Case{15, 0}, Case{16, 1}, Case{24, 2},
                        Case{32, 2}, Case{40, 3}, Case{64, 3}, Case{72, 4}, Case{128, 4}, Case{256, 5},
                        Case{INT_MAX, 28}})
    EXPECT_EQ(ExportExtMemIfcPass::byteAddrBits(c.dataWidth), c.bits) << c.dataWidth;
}

// With 8 data bits a word is a single byte, so the word address is already the byte address: the
// address register drives the interface directly and the structure has neither a constant nor a
// bit join.
TEST_F(ExportExtMemIfcTest, ReadBlockWithoutByteAddressBits) {
  Model* top = model("top");
  // Three parameters are set on the model to tell copied ones from dropped ones: the clock name
  // has to reach the structure model, the output mode and the path must not.
  setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  setParam(top, vorsk::A_SIMULINK_PATH, str("a/b"));
  setParam(top, vorsk::A_SYNTH_CLOCK_NAME, str("clk"));
  Block* mem = readBlock(top, "mem");  // 20 address bits, 8 data bits, 4 burst-count bits
  runExport();

  EXPECT_THAT(modelNames(design), ::testing::ElementsAre("(ext top)", "top"));
  Model* s = structureOf(mem);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getName()->toString(), "(ext top)");
  // The model's parameters without output mode and origin path; the model
  // is marked for flattening after the copy.
  EXPECT_THAT(paramLines(*s), ::testing::ElementsAre("synthClockName=clk"));
  EXPECT_TRUE((*top)[vorsk::A_MODEL_TO_BE_FLATTENED] == vorsk::A_TRUE);

  // Ready is the NAND of the memory's wait request and the registered read strobe. With both at 1
  // it is 0, so the registers hold the pending request. With the wait request at 1 but no
  // registered read it is 1, so a first request can still be taken in.
  const std::string en = "ready_nand.primWireOut";
  std::vector<std::string> expected{
      "block inputs inputBlock",
      "block outputs outputBlock",
      "block ready_nand nandBlock",
      "wire ready_nand.primWireOut",
      "conn outputs.ready <- " + en,
      "wire inputs.(ext waitrequest)",
      "conn ready_nand.0 <- inputs.(ext waitrequest)",
      "conn ready_nand.1 <- read_reg.primWireOut",
      // Read data and its valid flag pass straight through.
      "wire inputs.(ext readdata)",
      "wire inputs.(ext readdatavalid)",
      "conn outputs.data <- inputs.(ext readdata)",
      "conn outputs.valid <- inputs.(ext readdatavalid)",
      // Type pins carry the replaced block's port and wire types.
      "block type_address typePinBlock typePinType=(typeUFixed 20 0)",
      "block type_burstcount typePinBlock typePinType=(typeUFixed 4 0)",
      "block type_read typePinBlock typePinType=(typeUFixed 1 0)",
      "block type_data typePinBlock typePinType=(typeUFixed 8 0)",
      "block type_valid typePinBlock typePinType=(typeUFixed 1 0)",
      "block type_ready typePinBlock typePinType=(typeUFixed 1 0)",
      "conn type_address.0 <- inputs.address",
      "conn type_burstcount.0 <- inputs.burstcount",
      "conn type_read.0 <- inputs.read",
      "conn type_data.0 <- inputs.(ext readdata)",
      "conn type_valid.0 <- inputs.(ext readdatavalid)",
      "conn type_ready.0 <- " + en,
  };
  // Address, burst count and read strobe are registered while ready.
  for (const char* in : {"address", "burstcount", "read"}) {
    const std::vector<std::string> reg = registeredLines(in, in);
    expected.insert(expected.end(), reg.begin(), reg.end());
  }
  // This is an equality, so an extra block, wire or connection in the structure fails the test as
  // much as a missing one. The check of the outer model below asks for a subset, as that model
  // also holds the source and sink blocks.
  EXPECT_EQ(test_design::structureLines(*s), test_design::lines(expected));

  // The converted block keeps its name and user-side connections and gains
  // the memory-mapped parameters.
  EXPECT_THAT(test_design::structureLines(*top),
              ::testing::IsSupersetOf(
                  {"block mem modelBlock extMemBlock_AddrWidth=20 extMemBlock_BurstCountWidth=4 "
                   "extMemBlock_DataWidth=8 extMemBlock_Name=ext meridelMMAddressWidth=20 "
                   "meridelMMBurstCountWidth=4 meridelMMDataWidth=8 meridelMMInterfaceName=ext "
                   "modelNode=[/(ext top)]",
                   "conn mem.address <- mem_address.out", "conn mem.read <- mem_read.out",
                   "conn mem_data_sink.in <- mem.data", "conn mem_ready_sink.in <- mem.ready",
                   "block ext_In meridelMMMasterInBlock busATBSEnabled=true meridelMMAddressWidth=20 "
                   "meridelMMBurstCountWidth=4 meridelMMDataWidth=8 meridelMMInterfaceName=ext",
                   "block ext_Out meridelMMMasterOutBlock busATBSEnabled=false meridelMMAddressWidth=20 "
                   "meridelMMBurstCountWidth=4 meridelMMDataWidth=8 meridelMMInterfaceName=ext",
                   "block inputs inputBlock", "block outputs outputBlock"}));
  // A successful export is expected to be silent; the listener's lines are printed on failure to
  // show what was reported.
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
}

// The write counterpart uses the optional ports as well. Its ready signal is built from the
// registered write strobe in place of the read strobe, and there is no path for read data or its
// valid flag.
TEST_F(ExportExtMemIfcTest, WriteBlockWithBurstCountByteEnablesAndByteAddressBits) {
  Model* top = model("top");
  ExtMemSpec spec;
  spec.dataWidth = 32;  // two byte-address bits
  spec.burstWidth = 3;
  spec.byteEnableWidth = 4;
  Block* mem = writeBlock(top, "mem", spec);
  runExport();

  Model* s = structureOf(mem);
  ASSERT_NE(s, nullptr);
  const std::string en = "ready_nand.primWireOut";
  std::vector<std::string> expected{
      "block inputs inputBlock",
      "block outputs outputBlock",
      "block ready_nand nandBlock",
      "wire ready_nand.primWireOut",
      "conn outputs.ready <- " + en,
      "wire inputs.(ext waitrequest)",
      "conn ready_nand.0 <- inputs.(ext waitrequest)",
      "conn ready_nand.1 <- write_reg.primWireOut",
      // The registered word address with two zero bits below it.
      "block gnd constBlock constType=(typeUFixed 2 0) constValue=0",
      "wire gnd.primWireOut",
      "block address_join bitJoinBlock",
      "conn address_join.0 <- gnd.primWireOut",
      "conn address_join.1 <- address_reg.primWireOut",
      "wire address_join.primWireOut",
      "conn outputs.(ext address) <- address_join.primWireOut",
  };
  // Each request signal: input -> enabled register -> interface output.
  for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"address", ""}, {"burstcount", "burstcount"}, {"write", "write"}, {"data", "writedata"},
           {"byteenable", "byteenable"}}) {
    // The address is passed with an empty output because address_join stands between its register
    // and the interface. Port 0 of the join takes the two zero bits and port 1 the registered
    // address, so word address 5 leaves as byte address 20.
    const std::vector<std::string> reg = registeredLines(in, out);
    expected.insert(expected.end(), reg.begin(), reg.end());
  }
  // The pins keep the types of the original ports. The address pin thus stays at 20 bits although
  // the exported address has 22.
  for (const char* pin : {"block type_address typePinBlock typePinType=(typeUFixed 20 0)",
                          "block type_burstcount typePinBlock typePinType=(typeUFixed 3 0)",
                          "block type_write typePinBlock typePinType=(typeUFixed 1 0)",
                          "block type_data typePinBlock typePinType=(typeUFixed 32 0)",
                          "block type_byteenable typePinBlock typePinType=(typeUFixed 4 0)",
                          "block type_ready typePinBlock typePinType=(typeUFixed 1 0)",
                          "conn type_address.0 <- inputs.address", "conn type_burstcount.0 <- inputs.burstcount",
                          "conn type_write.0 <- inputs.write", "conn type_data.0 <- inputs.data",
                          "conn type_byteenable.0 <- inputs.byteenable", "conn type_ready.0 <- ready_nand.primWireOut"})
    expected.push_back(pin);
  EXPECT_EQ(test_design::structureLines(*s), test_design::lines(expected));

  // The exported address is 22 bits wide: 20 word-address bits and 2 zeros.
  const std::string master = " busATBSEnabled=BOOL meridelMMAddressWidth=22 meridelMMBurstCountWidth=3 "
                             "meridelMMDataWidth=32 meridelMMInterfaceName=ext";
  std::vector<std::string> lines = interfaceLines(*top);
  // The first 16 characters of the pattern end just behind "busATBSEnabled=", and the text from 20
  // on continues after the four letters "BOOL". The two calls to substr swap that word for the
  // flag value, so a change to the front of the pattern must adjust both offsets.
  EXPECT_THAT(lines, ::testing::Contains("block ext_In meridelMMMasterInBlock" +
                                         master.substr(0, 16) + "true" + master.substr(20)));
  EXPECT_THAT(lines, ::testing::Contains("block ext_Out meridelMMMasterOutBlock" +
                                         master.substr(0, 16) + "false" + master.substr(20)));
  // The memory-mapped address width on the converted block is the exported one, 20 + 2, whereas
  // its original address-width parameter still counts words.
  EXPECT_EQ(to_pure((*mem)[vorsk::A_MERIDEL_MM_ADDRESS_WIDTH]), num(22));
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
}

// Zero is a valid width for the burst count and the byte enables and means that the feature is
// absent. The block must convert without a message and without a trace of either signal.
TEST_F(ExportExtMemIfcTest, ZeroBurstCountAndByteEnableWidths) {
  Model* top = model("top");
  ExtMemSpec spec;
  spec.burstWidth = 0;
  spec.byteEnableWidth = 0;
  Block* mem = writeBlock(top, "mem", spec);
  runExport();

  Model* s = structureOf(mem);
  ASSERT_NE(s, nullptr);
  // The search looks for the plain words anywhere in a line, so a leftover register, type pin,
  // wire or connection of either signal is caught.
  for (const std::string& line : test_design::structureLines(*s)) {
    EXPECT_EQ(line.find("burstcount"), std::string::npos) << line;
    EXPECT_EQ(line.find("byteenable"), std::string::npos) << line;
  }
  // Guards against the loop above passing on a structure that has lost its ordinary request path
  // too.
  EXPECT_NE(s->getBlock(str("write_reg")), nullptr);
  EXPECT_NE(s->getBlock(str("data_reg")), nullptr);
  // The converted block still receives the copied width 0; the master
  // blocks have no burst-count width and no burst-count or byte-enable ports.
  EXPECT_EQ(to_pure((*mem)[vorsk::A_MERIDEL_MM_BURSTCOUNT_WIDTH]), num(0));
  // The list names the signals that remain. As the comparison is an equality over the interface
  // lines, a burst-count or byte-enable connection through the master blocks would make it fail.
  std::vector<std::string> expected = levelLines("mem", "inputs", "outputs", {"address", "write", "writedata"},
                                                 {"waitrequest"});
  expected.push_back("block ext_In meridelMMMasterInBlock busATBSEnabled=true meridelMMAddressWidth=20 "
                     "meridelMMDataWidth=8 meridelMMInterfaceName=ext");
  expected.push_back("block ext_Out meridelMMMasterOutBlock busATBSEnabled=false meridelMMAddressWidth=20 "
                     "meridelMMDataWidth=8 meridelMMInterfaceName=ext");
  EXPECT_EQ(interfaceLines(*top), test_design::lines(expected));
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
}

// The interface has to climb from the model that holds the block through each instantiating model
// to the top. The names sort in the opposite order to the hierarchy's descent, so the test does
// not lean on names that happen to list the top first.
TEST_F(ExportExtMemIfcTest, ExportReachesTheTopWhateverTheModelNames) {
  // z_top -> m_mid -> a_low: the low model's name sorts first. The top has
  // boundary blocks of its own ("in", "out"); the middle has none. The
  // address comes from a source in the top through the model boundaries.
  Model* top = model("z_top");
  Model* mid = model("m_mid");
  Model* low = model("a_low");
  Block* topIn = inputBlock(top, "in", {});
  outputBlock(top, "out");
  Block* midBlock = modelBlock(top, "mid", mid);
  // The 12-bit type is declared here alone. It reaches the memory block through addr of "mid" and
  // then addr of "low", which makes the later type-pin check depend on inference across both
  // boundaries.
  connect(sourceWire(top, "addr_src", "u12.0"), midBlock, "addr");
  Block* midIn = inputBlock(mid, "mid_in", {"addr"});
  Block* lowBlock = modelBlock(mid, "low", low);
  connect(midIn->getWire(str("addr")), lowBlock, "addr");
  Block* lowIn = inputBlock(low, "low_in", {"addr"});
  ExtMemSpec spec;
  spec.addrWidth = 12;
  // 16 data bits are 2 bytes and need one byte-address bit, so the exported address is 12 + 1 = 13
  // bits wide at each level.
  spec.dataWidth = 16;
  Block* mem = readBlock(low, "mem", spec);
  // This replaces the u20.0 source that readBlock put on the address. The order matters:
  // connecting before readBlock is not possible, and without this step the pin would show 20 bits.
  connect(lowIn->getWire(str("addr")), mem, "address");
  runExport();

  const std::vector<std::string> toMemory{"address", "burstcount", "read"};
  const std::vector<std::string> fromMemory{"waitrequest", "readdata", "readdatavalid"};
  const std::string masterIn = "block ext_In meridelMMMasterInBlock busATBSEnabled=true meridelMMAddressWidth=13 "
                               "meridelMMBurstCountWidth=4 meridelMMDataWidth=16 meridelMMInterfaceName=ext";
  const std::string masterOut = "block ext_Out meridelMMMasterOutBlock busATBSEnabled=false meridelMMAddressWidth=13 "
                                "meridelMMBurstCountWidth=4 meridelMMDataWidth=16 meridelMMInterfaceName=ext";
  struct Level {
    Model* model;
    const char* inner;
    const char* inputs;
    const char* outputs;
  };
  // The inner block changes from level to level: the converted block in the lowest model, then the
  // model block that instantiates the level below. The boundary names show which blocks are reused
  // ("low_in", "mid_in", "in", "out") and which are created ("outputs").
  for (const Level& level : {Level{low, "mem", "low_in", "outputs"}, Level{mid, "low", "mid_in", "outputs"},
                             Level{top, "mid", "in", "out"}}) {
    SCOPED_TRACE(level.model->getName()->toString());
    std::vector<std::string> expected = levelLines(level.inner, level.inputs, level.outputs, toMemory, fromMemory);
    expected.push_back(masterIn);
    expected.push_back(masterOut);
    EXPECT_EQ(interfaceLines(*level.model), test_design::lines(expected));
  }
  EXPECT_EQ(low->getBlock(str("inputs")), nullptr) << "the low model's own input block is used";
  EXPECT_NE(mid->getBlock(str("outputs")), nullptr) << "the middle model gets an output block";
  EXPECT_EQ(top->getBlock(str("inputs")), nullptr);
  EXPECT_EQ(top->getBlock(str("outputs")), nullptr);
  // The reused input block was built without wires, so the three it has now are the signals from
  // the memory: waitrequest, readdata and readdatavalid.
  EXPECT_EQ(topIn->getWireCount(), 3u);

  // The type pin of the address has the type seen through the hierarchy.
  Model* s = structureOf(mem);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getName()->toString(), "(ext a_low)");
  EXPECT_THAT(test_design::structureLines(*s),
              ::testing::Contains("block type_address typePinBlock typePinType=(typeUFixed 12 0)"));
  // Only the model that held the block is marked for flattening.
  EXPECT_TRUE((*low)[vorsk::A_MODEL_TO_BE_FLATTENED] == vorsk::A_TRUE);
  EXPECT_FALSE((*mid)[vorsk::A_MODEL_TO_BE_FLATTENED].valid());
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());

  // A second run finds nothing to convert.
  const std::string once = test_design::designXml(design);
  // The whole design is compared as text, so the repeated run may not add a second pair of master
  // blocks, another structure model or changed parameters. The converted block is now a model
  // block and carries a string interface name.
  runExport();
  EXPECT_TRUE(test_design::sameText(test_design::designXml(design), once));
}

// Blocks can be passed over without any message, which sets these cases apart from the keyed
// errors: here the listener must stay empty although "mem" and "done" are not converted.
TEST_F(ExportExtMemIfcTest, WhatIsLeftAlone) {
  // "shared" is instantiated twice; "done" already carries a string
  // interface name; "numbered" carries a number there and is converted.
  Model* top = model("top");
  Model* shared = model("shared");
  modelBlock(top, "s1", shared);
  modelBlock(top, "s2", shared);
  readBlock(shared, "mem");
  Block* done = readBlock(top, "done");
  // The name is changed from the default so that the blocks of this test do not share one
  // interface name and a clash cannot be what keeps them from converting.
  setParam(done, vorsk::A_EXTMEM_NAME, str("d"));
  setParam(done, vorsk::A_MERIDEL_MM_INTERFACE_NAME, str("d"));
  Block* numbered = readBlock(top, "numbered");
  setParam(numbered, vorsk::A_EXTMEM_NAME, str("n"));
  setParam(numbered, vorsk::A_MERIDEL_MM_INTERFACE_NAME, num(1));
  const std::vector<std::string> sharedBefore = test_design::structureLines(*shared);
  const std::vector<std::string> doneBefore = paramLines(*done);

  // The check depends on the kind of value, not on the parameter being present: the number 1 does
  // not count as an interface name, the string "d" does. It is asked before the run, since the
  // export itself gives "numbered" a string there.
  EXPECT_FALSE(ExportExtMemIfcPass::isBlockProcessed(*numbered));
  EXPECT_TRUE(ExportExtMemIfcPass::isBlockProcessed(*done));
  runExport();

  EXPECT_EQ(test_design::structureLines(*shared), sharedBefore);
  EXPECT_EQ(paramLines(*done), doneBefore);
  EXPECT_TRUE((*numbered)[vorsk::A_BLOCK_TYPE] == vorsk::A_MODEL_BLOCK);
  // One new model shows that one block was converted; "shared" and "done" produced none.
  EXPECT_THAT(modelNames(design), ::testing::ElementsAre("(n top)", "shared", "top"));
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
}

// Each case builds one block in its own design, runs the export and compares the messages. A
// refused block must leave the design exactly as it was, so the checks have to be complete before
// the pass changes anything.
TEST_F(ExportExtMemIfcTest, BlocksThatCannotBeConvertedAreReported) {
  struct Case {
    const char* name;
    bool write;
    ExtMemSpec spec;
    std::function<void(Block*)> edit;  // after the block is built, may be empty
    std::vector<std::string> errors;   // empty: the block converts
  };
  // Sets values that ExtMemSpec cannot express, such as negative numbers, fractions and text. The
  // key is captured by reference, so it must outlive the case table; the calls below pass the
  // global key constants. The value is held by copy.
  auto setValue = [this](const vorsk::StaticString& k, const PureValueRef& v) {
    return [this, &k, v](Block* b) { setParam(b, k, v); };
  };
  // The source block is created in the model of the block it is given, not in a fixed one, because
  // each case has a design of its own.
  auto connectPort = [this](const std::string& port) {
    return [this, port](Block* b) { connect(sourceWire(&b->getModel(), "src_" + port, "u4.0"), b, port); };
  };
  const std::string where = "blockName=mem,";
  const std::string top = ",modelName=top";
  // Builds the expected message with its arguments in key order: blockName, minimum, modelName,
  // param, value. The minimum is 1 for address and data widths, which must exist, and 0 for burst
  // count and byte enables, which may be absent.
  auto width = [&](const char* param, const std::string& value, int minimum) {
    return "EXTMEM_WIDTH_INVALID{" + where + "minimum=" + std::to_string(minimum) + top + ",param=" + param +
           ",value=" + value + "}";
  };
  const std::string noName = "EXTMEM_INTERFACE_NAME_MISSING{" + where + "modelName=top,value=*INVALID*}";
  // The expected message takes the number's own text, so the case does not fix how fractions are
  // printed.
  const PureValueRef fraction = vorsk::NumberValue::get(2.5, ctx);

  // Spec fields that a case does not name keep their defaults. The two address cases bracket the
  // limit: 32 data bits add 2 byte-address bits, so INT_MAX would overflow and is refused, while
  // INT_MAX - 2 gives exactly INT_MAX and converts. The case with everything missing shows that
  // the checks go on after the first problem and report each one.
  const std::vector<Case> cases{
      {"no interface name", false, {.ifc = nullptr}, {}, {noName}},
      {"number as name", false, {}, setValue(vorsk::A_EXTMEM_NAME, num(3)),
       {"EXTMEM_INTERFACE_NAME_MISSING{" + where + "modelName=top,value=3}"}},
      {"no address width", false, {.addrWidth = -1}, {}, {width("extMemBlock_AddrWidth", "*INVALID*", 1)}},
      {"zero address width", false, {.addrWidth = 0}, {}, {width("extMemBlock_AddrWidth", "0", 1)}},
      {"negative data width", false, {}, setValue(vorsk::A_EXTMEM_DATA_WIDTH, num(-8)),
       {width("extMemBlock_DataWidth", "-8", 1)}},
      {"fractional data width", false, {}, setValue(vorsk::A_EXTMEM_DATA_WIDTH, fraction),
       {width("extMemBlock_DataWidth", fraction->toString(), 1)}},
      {"text data width", false, {}, setValue(vorsk::A_EXTMEM_DATA_WIDTH, str("wide")),
       {width("extMemBlock_DataWidth", "wide", 1)}},
      {"no burst-count width", false, {.burstWidth = -1}, {}, {width("extMemBlock_BurstCountWidth", "*INVALID*", 0)}},
      {"negative burst-count width", false, {}, setValue(vorsk::A_EXTMEM_BURSTCOUNT_WIDTH, num(-1)),
       {width("extMemBlock_BurstCountWidth", "-1", 0)}},
      {"write without byte-enable width", true, {}, {}, {width("extMemBlock_ByteEnableWidth", "*INVALID*", 0)}},
      {"write with negative byte-enable width", true, {.byteEnableWidth = 0},
       setValue(vorsk::A_EXTMEM_BYTEENABLE_WIDTH, num(-2)), {width("extMemBlock_ByteEnableWidth", "-2", 0)}},
      {"address width overflows", false, {.addrWidth = INT_MAX, .dataWidth = 32}, {},
       {"EXTMEM_ADDRESS_WIDTH_TOO_LARGE{addrWidth=2147483647," + where + "byteAddrBits=2" + top + "}"}},
      {"largest address width", false, {.addrWidth = INT_MAX - 2, .dataWidth = 32}, {}, {}},
      {"burst count connected without width", false, {.burstWidth = 0}, connectPort("burstcount"),
       {"EXTMEM_PORT_UNSUPPORTED{" + where + "modelName=top,portName=burstcount}"}},
      {"byte enables connected without width", true, {.byteEnableWidth = 0}, connectPort("byteenable"),
       {"EXTMEM_PORT_UNSUPPORTED{" + where + "modelName=top,portName=byteenable}"}},
      {"unknown port and wire", true, {.byteEnableWidth = 0},
       [&](Block* b) {
         // Port and wire are added to one block to show that both kinds are reported in the same
         // run. "valid" is a legal output of a read block but not of a write block.
         connectPort("extra")(b);
         wire(b, "valid");
       },
       {"EXTMEM_PORT_UNSUPPORTED{" + where + "modelName=top,portName=extra}",
        "EXTMEM_WIRE_UNSUPPORTED{" + where + "modelName=top,wireName=valid}"}},
      {"everything missing", false, {.ifc = nullptr, .addrWidth = -1, .dataWidth = -1, .burstWidth = -1}, {},
       {noName, width("extMemBlock_AddrWidth", "*INVALID*", 1), width("extMemBlock_DataWidth", "*INVALID*", 1),
        width("extMemBlock_BurstCountWidth", "*INVALID*", 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listener is shared by the cases, so messages of the previous case would otherwise count
    // against this one.
    listener.clear();
    vorsk::Design d(ctx);
    Model* m = Model::create(d, "top");
    Block* mem = c.write ? writeBlock(m, "mem", c.spec) : readBlock(m, "mem", c.spec);
    if (c.edit) c.edit(mem);
    // Taken after the edit, so that the comparison covers just what the pass does.
    const std::string before = test_design::designXml(d);
    runExport(d);
    EXPECT_EQ(listener.lines(), c.errors);
    if (c.errors.empty()) {
      EXPECT_TRUE((*mem)[vorsk::A_BLOCK_TYPE] == vorsk::A_MODEL_BLOCK);
      // The value fits the single case of the table that converts, where INT_MAX - 2 plus 2 bits
      // gives INT_MAX. Another converting case would need its own expected width.
      EXPECT_EQ(to_pure((*mem)[vorsk::A_MERIDEL_MM_ADDRESS_WIDTH]), num(INT_MAX));
    } else {
      EXPECT_TRUE(test_design::sameText(test_design::designXml(d), before)) << "the block is left as it was";
    }
  }
}

// An interface name may be used once in the model where the exports meet. One of the blocks
// sharing the name is converted and the rest are reported and kept, while a block of another
// interface in the same model is not held back by the clash.
TEST_F(ExportExtMemIfcTest, SecondInterfaceOfTheSameNameIsReported) {
  // In one model: two read blocks and a write block named "ext", and a
  // block of another interface. Below the top: two models whose blocks
  // share the name "dup" and meet in the top.
  Model* top = model("top");
  Block* first = readBlock(top, "first");
  Block* second = readBlock(top, "second");
  ExtMemSpec writeSpec;
  writeSpec.byteEnableWidth = 4;
  Block* writer = writeBlock(top, "writer", writeSpec);
  ExtMemSpec otherSpec;
  otherSpec.ifc = "other";
  Block* other = readBlock(top, "x_other", otherSpec);
  Model* left = model("left");
  Model* right = model("right");
  modelBlock(top, "l", left);
  modelBlock(top, "r", right);
  ExtMemSpec dupSpec;
  dupSpec.ifc = "dup";
  Block* leftMem = readBlock(left, "mem", dupSpec);
  Block* rightMem = readBlock(right, "mem", dupSpec);
  // Only a snapshot can show that the refused export left the lower model alone, since the clash
  // itself lies one level higher.
  const std::vector<std::string> rightBefore = test_design::structureLines(*right);
  runExport();

  for (Block* converted : {first, other, leftMem})
    EXPECT_TRUE((*converted)[vorsk::A_BLOCK_TYPE] == vorsk::A_MODEL_BLOCK);
  EXPECT_TRUE((*second)[vorsk::A_BLOCK_TYPE] == vorsk::A_EXTMEM_READ_BLOCK);
  EXPECT_TRUE((*writer)[vorsk::A_BLOCK_TYPE] == vorsk::A_EXTMEM_WRITE_BLOCK);
  // The refused block must not carry the interface name either, because that parameter marks a
  // block as processed and a later run would skip it.
  EXPECT_FALSE((*second)[vorsk::A_MERIDEL_MM_INTERFACE_NAME].valid());
  // The second "dup" would meet the first in the top: nothing of it is
  // exported, not even in its own model.
  EXPECT_TRUE((*rightMem)[vorsk::A_BLOCK_TYPE] == vorsk::A_EXTMEM_READ_BLOCK);
  EXPECT_EQ(test_design::structureLines(*right), rightBefore);
  // In these messages modelName is the model that holds the refused block and exportModel the one
  // where the names collide. They differ for the block in "right" and are both "top" for "second"
  // and "writer".
  EXPECT_EQ(listener.lines(),
            (std::vector<std::string>{
                "EXTMEM_INTERFACE_NAME_CLASH{blockName=mem,exportModel=top,interfaceName=dup,modelName=right}",
                "EXTMEM_INTERFACE_NAME_CLASH{blockName=second,exportModel=top,interfaceName=ext,modelName=top}",
                "EXTMEM_INTERFACE_NAME_CLASH{blockName=writer,exportModel=top,interfaceName=ext,modelName=top}"}));
  // The exported ports of the first "ext" stay bound to it.
  std::vector<std::string> expected = levelLines("first", "inputs", "outputs", {"address", "burstcount", "read"},
                                                 {"waitrequest", "readdata", "readdatavalid"});
  expected.push_back("block ext_In meridelMMMasterInBlock busATBSEnabled=true meridelMMAddressWidth=20 "
                     "meridelMMBurstCountWidth=4 meridelMMDataWidth=8 meridelMMInterfaceName=ext");
  expected.push_back("block ext_Out meridelMMMasterOutBlock busATBSEnabled=false meridelMMAddressWidth=20 "
                     "meridelMMBurstCountWidth=4 meridelMMDataWidth=8 meridelMMInterfaceName=ext");
  // The interface lines of the top for "ext" must be those of a single export from "first". A
  // connection from "second" or "writer", or a write signal, would show up as an extra line.
  EXPECT_EQ(interfaceLines(*top), test_design::lines(expected));
}

// The run has to come to an end despite the cycles, and a cycle elsewhere in the design must not
// stop the ordinary block in "top" from being converted.
TEST_F(ExportExtMemIfcTest, LoopsOfModelReferencesEndTheDescent) {
  // "top" holds a block; "la" and "lb" instantiate each other and nothing
  // else instantiates them; "top" also instantiates "self", which
  // instantiates itself.
  Model* top = model("top");
  Block* mem = readBlock(top, "mem");
  Model* la = model("la");
  Model* lb = model("lb");
  modelBlock(la, "to_lb", lb);
  modelBlock(lb, "to_la", la);
  // These blocks are placed inside the loops so that the export would have to climb through a
  // model that leads back to itself. Both are expected to keep their type.
  Block* loopMem = readBlock(la, "mem");
  Model* self = model("self");
  modelBlock(top, "s", self);
  modelBlock(self, "again", self);
  Block* selfMem = readBlock(self, "mem");
  runExport();

  EXPECT_TRUE((*mem)[vorsk::A_BLOCK_TYPE] == vorsk::A_MODEL_BLOCK);
  EXPECT_TRUE((*loopMem)[vorsk::A_BLOCK_TYPE] == vorsk::A_EXTMEM_READ_BLOCK);
  EXPECT_TRUE((*selfMem)[vorsk::A_BLOCK_TYPE] == vorsk::A_EXTMEM_READ_BLOCK);
  // The loop that no top model reaches is reported by the model tree, once
  // from each of its models; the self-reference below the top by the type
  // inference that the conversion of "mem" asks.
  EXPECT_THAT(listener.lines(), ::testing::UnorderedElementsAre(
                                    "RECURSIVE_MODEL_REFERENCE{blockName=again,modelName=self,referredModel=self}",
                                    "RECURSIVE_MODEL_REFERENCE{blockName=to_lb,modelName=la,referredModel=lb}",
                                    "RECURSIVE_MODEL_REFERENCE{blockName=to_la,modelName=lb,referredModel=la}"));
}

// Calls the two static building helpers directly on a small model, without running the pass, and
// chains them: the multiplexer's output is the register's data input, and one select wire serves
// as both the selector and the enable.
TEST_F(ExportExtMemIfcTest, EnabledRegisterAndMultiplexer) {
  Model* m = model("m");
  Wire* a = sourceWire(m, "a", "u8.0");
  Wire* b = sourceWire(m, "b", "u8.0");
  Wire* sel = sourceWire(m, "sel", "u1.0");
  // The argument order is select, then the wire for port 0, then the wire for port 1. Swapping the
  // last two would exchange the connections checked below.
  Wire* muxOut = ExportExtMemIfcPass::createMux(*sel, *a, *b, "pick", *m);
  Wire* regOut = nullptr;
  // The register's output wire comes back through the first argument, which is why it starts as
  // null and is asserted before use.
  ExportExtMemIfcPass::createEnabledReg(regOut, *muxOut, *sel, "hold", *m);
  ASSERT_NE(regOut, nullptr);
  EXPECT_EQ(regOut->getName()->toString(), "primWireOut");
  std::vector<std::string> lines;
  // The helpers append "_mux" and "_reg" to the given base names, so filtering by "pick" and
  // "hold" leaves out the source blocks and keeps the connection between the two new blocks.
  for (const std::string& line : test_design::structureLines(*m))
    if (line.find("pick") != std::string::npos || line.find("hold") != std::string::npos) lines.push_back(line);
  EXPECT_EQ(lines, test_design::lines({
                       "block pick_mux muxBlock",
                       "conn pick_mux.muxPortSelect <- sel.out",
                       "conn pick_mux.0 <- a.out",
                       "conn pick_mux.1 <- b.out",
                       "wire pick_mux.primWireOut",
                       "block hold_reg registerBlock registerInitValue=0",
                       "conn hold_reg.0 <- pick_mux.primWireOut",
                       "conn hold_reg.registerEnableInput <- sel.out",
                       "wire hold_reg.primWireOut",
                   }));
}
} // namespace exportextmemifc_test
