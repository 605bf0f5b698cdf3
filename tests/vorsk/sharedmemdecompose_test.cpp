// Shared-memory decomposition through the composite decomposition pass: type
// pins, the two-port memory with its depths, widths and initial contents,
// the three wirings, the address decoder (evaluated for bus addresses around
// the memory's range) and the blocks the decomposition refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "seqnet_eval.h"
#include "test_design.h"
#include "vorsk/block.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/busblocks/decompose/sharedmemdecompose.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/pass.h"
#include "vorsk/wire.h"

namespace {

// One shared memory "sm" in model "top" with its design side and bus side
// driven by test source blocks and read by test sink blocks.
struct SharedMemSetup {
  std::string wordType = "u16.0";  // sharedMemOutputType
  int busDataWidth = 32;           // 0: no "synthBusDataWidth"
  bool bigEndian = false;
  // The tests tell modes apart by the address of these static strings, so a mode must point at the
  // vorsk constant itself.
  const vorsk::StaticString* mode = &vorsk::A_BUS_ACCESS_READ_WRITE;  // null: no mode
  std::string size = "4";          // "" : no size
  std::string baseAddr = "";       // "" : no base address
  std::string addrMap = "";        // text of a tuple, "" : none
  std::string initData = "";       // text of a tuple, "" : none
  // Each flag from here on leaves out one connection or one output wire, which lets the refusal
  // cases remove a single signal from an otherwise complete block.
  bool designAddr = true;          // address port
  bool designWrites = true;        // write enable and data ports
  bool designData = true;          // data port
  bool busAddress = true, busWrite = true, busWriteData = true, busRead = true;
  bool busReadData = true, busReadDataValid = true;
};

// A test describes the block in a SharedMemSetup, calls build() and then decompose(), and inspects
// what replaced the block through part(), named(), driver() and param(). Blocks are looked up by
// name after the pass because the shared memory itself is gone by then.
class SharedMemDecomposeTest : public test_design::TypeDesignTest {
protected:
  // Set by build() and left dangling by the tests that delete the model, until the next build()
  // sets it again.
  vorsk::Model* top = nullptr;

  // The bus ports are named from a signal and an interface name. "bus0" must match the interface
  // name that build() stores on the block, or the ports would not be recognised as its bus side.
  vorsk::PureValueRef busName(const vorsk::StaticString& signal) {
    return vorsk::PureValueRef(vorsk::getMeridelMMPortName(
        vorsk::ValueRefBase<vorsk::StringValue>(signal.get(ctx)), vorsk::StringValue::get("bus0", ctx)));
  }

  // A sink block named name reading the wire on port "in", whose port type
  // gives the wire its type.
  vorsk::Block* sink(const std::string& name, vorsk::Wire* w, const std::string& shortType) {
    vorsk::Block* b = block(top, name, test_design::kSourceBlock);
    if (!shortType.empty()) b->setParam(str(test_design::kSourcePortTypeParam), type(shortType));
    connect(w, b, "in");
    return b;
  }

  // The returned block lives until decompose() replaces it, so a test must not use the pointer
  // after that.
  vorsk::Block* build(const SharedMemSetup& s) {
    top = model("top");
    // A width of 0 leaves the parameter off the model, which is how the refusal for a missing bus
    // width is reached.
    if (s.busDataWidth) top->setParam(key(vorsk::A_SYNTH_BUS_DATA_WIDTH), num(s.busDataWidth));
    if (s.bigEndian) setParam(top, vorsk::A_SYNTH_BUS_ENDIAN_MODE, vorsk::A_SYNTH_BUS_ENDIAN_BIG);
    vorsk::Block* sm = block(top, "sm", &vorsk::A_SHARED_MEM_BLOCK);
    sm->setParam(key(vorsk::A_MERIDEL_MM_INTERFACE_NAME), str("bus0"));
    sm->setParam(key(vorsk::A_SHARED_MEM_OUTPUT_TYPE), type(s.wordType));
    if (s.mode) setParam(sm, vorsk::A_BUS_ACCESS_MODE, *s.mode);
    if (!s.size.empty()) sm->setParam(key(vorsk::A_SHARED_MEM_SIZE), pv(s.size));
    if (!s.baseAddr.empty()) sm->setParam(key(vorsk::A_BUS_BASE_ADDR), pv(s.baseAddr));
    if (!s.addrMap.empty()) sm->setParam(key(vorsk::A_SHARED_MEM_ADDR_MAP), pv(s.addrMap));
    if (!s.initData.empty()) sm->setParam(key(vorsk::A_SHARED_MEM_INITIAL_DATA), pv(s.initData));

    if (s.designAddr) connect(sourceWire(top, "addr", "u3.0"), sm, key(vorsk::A_SHARED_MEM_PORT_ADDR));
    if (s.designWrites) connect(sourceWire(top, "we", "u1.0"), sm, key(vorsk::A_SHARED_MEM_PORT_WRITE_ENABLE));
    if (s.designData) connect(sourceWire(top, "din", s.wordType), sm, key(vorsk::A_SHARED_MEM_PORT_DATA));
    // The design's read wire is always made and given a reader. After the pass, the driver of
    // "dout" tells which memory port took over the design side.
    sink("dout", Wire::create(*sm, key(vorsk::A_SHARED_MEM_WIRE_DATA)), s.wordType);

    // Without a bus width the bus data still needs a type that can be parsed, so it falls back to
    // u1.0.
    const std::string busWord = "u" + std::to_string(s.busDataWidth ? s.busDataWidth : 1) + ".0";
    if (s.busAddress) connect(sourceWire(top, "busAddr", "u32.0"), sm, busName(vorsk::A_MERIDEL_MM_ADDRESS));
    if (s.busWrite) connect(sourceWire(top, "busWrite", "u1.0"), sm, busName(vorsk::A_MERIDEL_MM_WRITE));
    if (s.busWriteData) connect(sourceWire(top, "busWdata", busWord), sm, busName(vorsk::A_MERIDEL_MM_WRITEDATA));
    if (s.busRead) connect(sourceWire(top, "busRead", "u1.0"), sm, busName(vorsk::A_MERIDEL_MM_READ));
    if (s.busReadData) sink("busRdata", Wire::create(*sm, busName(vorsk::A_MERIDEL_MM_READDATA)), busWord);
    if (s.busReadDataValid) sink("busRvalid", Wire::create(*sm, busName(vorsk::A_MERIDEL_MM_READDATAVALID)), "u1.0");
    return sm;
  }

  using Wire = vorsk::Wire;

  // The global type pass is required alongside the decomposition because the handler works from
  // inferred types: the pins and the memory's data types come from them.
  vorsk::PassResults decompose() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DecomposeCompositePass::sName);
    scheduler.requirePass(vorsk::GlobalTypePass::sName);
    return scheduler.apply(design);
  }

  // Blocks made by the decomposition are named by the tuple of the old block's name and a suffix,
  // such as (sm mem). The result is null if there is no such block, which the tests use to show
  // that a part was not made.
  vorsk::Block* part(const std::string& suffix) {
    return top->getBlock(vorsk::PureValueRef(vorsk::PureTupleValue::get(str("sm"), str(suffix), ctx)));
  }
  vorsk::Block* named(const std::string& name) { return top->getBlock(str(name)); }

  // Gives the driver as "block.wire", for example "addr.out", and "-" for an input that nothing
  // drives. The overloads differ just in how the port key is written.
  std::string driver(vorsk::Block* b, const vorsk::PureValueRef& input) { return test_design::driverName(b, input); }
  std::string driver(vorsk::Block* b, const vorsk::StaticString& input) { return driver(b, key(input)); }
  std::string driver(vorsk::Block* b, int input) { return driver(b, num(input)); }

  // A missing block gives a text of its own, so a comparison fails with "<no block>" instead of
  // dereferencing null. A parameter that is not set reads as "-", which keeps the two cases apart.
  std::string param(vorsk::Block* b, const vorsk::StaticString& k) {
    if (!b) return "<no block>";
    return test_design::typeText(vorsk::to_pure(static_cast<const vorsk::Block&>(*b)[key(k)]));
  }
};

// ---------------------------------------------------------------- structure

TEST_F(SharedMemDecomposeTest, ReadWriteMemoryGetsTypePinsMemoryAndDecoderAndIsDeleted) {
  // The default setup has 16-bit words on a 32-bit bus in read-write mode, so one bus word holds
  // one memory word and nothing has to be split.
  SharedMemSetup s;
  build(s);
  const vorsk::PassResults results = decompose();
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  // The original block must be gone, not merely disconnected.
  EXPECT_EQ(named("sm"), nullptr);

  // One type pin per port and per wire, with the type inference gave it.
  const std::vector<std::pair<std::string, std::string>> pins = {
      {"type_sharedMemPortAddr", "u3.0"}, {"type_sharedMemPortWriteEn", "u1.0"},
      {"type_sharedMemPortData", "u16.0"}, {"type_sharedMemWireData", "u16.0"},
      {"type_" + busName(vorsk::A_MERIDEL_MM_ADDRESS)->toString(), "u32.0"},
      {"type_" + busName(vorsk::A_MERIDEL_MM_READDATAVALID)->toString(), "u1.0"}};
  for (const auto& [name, t] : pins) {
    vorsk::Block* pin = named(name);
    ASSERT_NE(pin, nullptr) << name;
    EXPECT_EQ(param(pin, vorsk::A_BLOCK_TYPE), "typePinBlock");
    EXPECT_EQ(param(pin, vorsk::A_TYPE_PIN_TYPE), t) << name;
  }
  EXPECT_EQ(driver(named("type_sharedMemPortAddr"), 0), "addr.out");
  // The output wire's pin followed its consumers to the memory.
  EXPECT_EQ(driver(named("type_sharedMemWireData"), 0), "(sm mem).dualMemWireData2");

  vorsk::Block* mem = part("mem");
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(param(mem, vorsk::A_BLOCK_TYPE), "dualMemBlock");
  // Case B: port 1 serves the bus, port 2 the design.
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR1), "(sm addrOffset).primWireOut");
  // The bus write enable goes through an AND with the address decoder, whereas the design's enable
  // reaches port 2 directly: the design side has no address range to check.
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_WRITE1_EN), "(sm weAnd).primWireOut");
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_DATA1), "busWdata.out");
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR2), "addr.out");
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_WRITE2_EN), "we.out");
  EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_DATA2), "din.out");
  EXPECT_EQ(driver(named("busRdata"), "in"), "(sm mem).dualMemWireData1");
  EXPECT_EQ(driver(named("dout"), "in"), "(sm mem).dualMemWireData2");
  EXPECT_EQ(driver(named("busRvalid"), "in"), "(sm reAnd).primWireOut");
  // W < D: port 1 reads the word type, not the bus read-data type.
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_TYPE_DATA1), "u16.0");
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_TYPE_DATA2), "u16.0");
  // With one bus word per memory word both sides count the same 4 words, and no physical widths
  // are set because the two ports are equally wide.
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_WRITE_DEPTH), "4");
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_READ_DEPTH), "4");
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_PHYSICAL_WIDTH1), "-");
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_DATA), "-");
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

// Each access mode with words of one and of two bus words: which side each
// port serves, the depths, the physical widths and the decoder's presence.
TEST_F(SharedMemDecomposeTest, ModesAndRatiosChooseWiringDepthsAndWidths) {
  struct Case {
    const vorsk::StaticString* mode;
    const char* word;
    const char* addr1;  // driver of port 1's address
    const char* addr2;
    const char* designReads;  // memory wire the design's reader ends on
    const char* busReads;     // the same for the bus read data ("-": untouched)
    const char* writeDepth;
    const char* readDepth;
    const char* width1;
    const char* width2;
  };
  // The ratio is the word width divided by the bus width, rounded up, so u33.0 on 32 bits already
  // needs two bus words. The bus side then has depth 4 * 2 = 8 and width 32, the design side depth
  // 4 and width 64. Write depth and width 1 belong to port 1, read depth and width 2 to port 2, so
  // the figures swap sides between write and read mode.
  const std::vector<Case> cases = {
      {&vorsk::A_BUS_ACCESS_READ_WRITE, "u32.0", "(sm addrOffset).primWireOut", "addr.out", "dualMemWireData2",
       "dualMemWireData1", "4", "4", "-", "-"},
      {&vorsk::A_BUS_ACCESS_READ_WRITE, "u33.0", "(sm addrOffset).primWireOut", "addr.out", "dualMemWireData2",
       "dualMemWireData1", "8", "4", "32", "64"},
      // The bus read data, when the block has it, moves to port 1 in write mode too.
      {&vorsk::A_BUS_ACCESS_WRITE, "u40.0", "(sm addrOffset).primWireOut", "addr.out", "dualMemWireData2",
       "dualMemWireData1", "8", "4", "32", "64"},
      {&vorsk::A_BUS_ACCESS_READ, "u32.0", "addr.out", "(sm addrOffset).primWireOut", "dualMemWireData1",
       "dualMemWireData2", "4", "4", "-", "-"},
      {&vorsk::A_BUS_ACCESS_READ, "u64.0", "addr.out", "(sm addrOffset).primWireOut", "dualMemWireData1",
       "dualMemWireData2", "4", "8", "64", "32"},
      {&vorsk::A_BUS_ACCESS_CONSTANT, "u48.0", "addr.out", "-", "dualMemWireData1", "-", "4", "8", "64", "32"},
      {nullptr, "u8.0", "addr.out", "-", "dualMemWireData1", "-", "4", "4", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode->get(ctx)->getString() : "no mode") + " " + c.word);
    SharedMemSetup s;
    s.mode = c.mode;
    s.wordType = c.word;
    build(s);
    decompose();
    vorsk::Block* mem = part("mem");
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR1), c.addr1);
    EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR2), c.addr2);
    EXPECT_EQ(driver(named("dout"), "in"), std::string("(sm mem).") + c.designReads);
    const std::string busReader = driver(named("busRdata"), "in");
    // rfind with position 0 tests for a prefix. Where the bus cannot read, its reader may end on
    // any driver except the memory.
    if (std::string(c.busReads) == "-")
      EXPECT_EQ(busReader.rfind("(sm mem)", 0), std::string::npos) << busReader;
    else
      EXPECT_EQ(busReader, std::string("(sm mem).") + c.busReads);
    EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_WRITE_DEPTH), c.writeDepth);
    EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_READ_DEPTH), c.readDepth);
    EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_PHYSICAL_WIDTH1), c.width1);
    EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_PHYSICAL_WIDTH2), c.width2);
    const bool busAccess = c.mode == &vorsk::A_BUS_ACCESS_READ || c.mode == &vorsk::A_BUS_ACCESS_WRITE ||
                           c.mode == &vorsk::A_BUS_ACCESS_READ_WRITE;
    // The offset block belongs to the address decoder, so it must be there in the three modes with
    // bus access and absent for constant mode and for no mode.
    EXPECT_EQ(part("addrOffset") != nullptr, busAccess);
    // The design side's write enable: port 1 without bus writes, port 2 with.
    const bool busWrites = c.mode == &vorsk::A_BUS_ACCESS_WRITE || c.mode == &vorsk::A_BUS_ACCESS_READ_WRITE;
    // Bus writes need port 1, which pushes the design to port 2; otherwise the design has port 1.
    // Enable and data must move together, or the design would write through the wrong port.
    EXPECT_EQ(driver(mem, busWrites ? vorsk::A_DUAL_MEM_PORT_WRITE2_EN : vorsk::A_DUAL_MEM_PORT_WRITE1_EN), "we.out");
    EXPECT_EQ(driver(mem, busWrites ? vorsk::A_DUAL_MEM_PORT_DATA2 : vorsk::A_DUAL_MEM_PORT_DATA1), "din.out");
    // The next case builds its own "top", so this one is removed first. Block pointers such as mem
    // are dead from here.
    delete top;
  }
}

TEST_F(SharedMemDecomposeTest, DesignSideWithoutWriteEnable) {
  // Case B: no write enable, so no design write data either; case A keeps the data input.
  for (const vorsk::StaticString* mode : {&vorsk::A_BUS_ACCESS_READ_WRITE, &vorsk::A_BUS_ACCESS_CONSTANT}) {
    SharedMemSetup s;
    s.mode = mode;
    // The data source stays connected while the enable is left out, so the checks below show what
    // becomes of data that has no enable.
    s.designWrites = false;
    s.designData = true;
    build(s);
    decompose();
    vorsk::Block* mem = part("mem");
    ASSERT_NE(mem, nullptr);
    if (mode == &vorsk::A_BUS_ACCESS_READ_WRITE) {
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_WRITE2_EN), "-");
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_DATA2), "-");
    } else {
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_WRITE1_EN), "-");
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_DATA1), "din.out");
      // Constant mode has no bus access, so nothing addresses port 2.
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR2), "-");
    }
    delete top;
  }
}

// ---------------------------------------------------------------- initial contents

TEST_F(SharedMemDecomposeTest, InitialContentsWholeAndSplitWords) {
  struct Case {
    std::string what;
    const vorsk::StaticString* mode;
    std::string word;
    int busWidth;
    std::string init;
    std::string expected;
  };
  // A word is split only when the bus side is narrower and the bus does not write. 258 is 1 * 256
  // + 2, so it becomes 2 then 1. -2 in 16 bits is 65534, giving 254 then 255. The float 1 has the
  // pattern 0x3F800000, giving 0 then 0x3F80 = 16256. The 140-bit value is 2^76 + 5, giving 5 and,
  // above bit 70, 2^6 = 64.
  const std::vector<Case> cases = {
      {"whole fixed words", &vorsk::A_BUS_ACCESS_READ_WRITE, "u8.0", 32, "(1 2 3 4)", "(1 2 3 4)"},
      {"fraction bits kept", &vorsk::A_BUS_ACCESS_READ, "s8.4", 16, "(0x1p-1 -0x1.4p+0 2 0)", "(0x1p-1 -0x1.4p+0 2 0)"},
      {"bus writes: whole words even when split", &vorsk::A_BUS_ACCESS_WRITE, "u16.0", 8, "(258 3 4 5)",
       "(258 3 4 5)"},
      {"split into low then high half", &vorsk::A_BUS_ACCESS_READ, "u16.0", 8, "(258 65535 0 1)",
       "(2 1 255 255 0 0 1 0)"},
      {"negative word split as its pattern", &vorsk::A_BUS_ACCESS_READ, "s16.0", 8, "(-2 0 0 0)",
       "(254 255 0 0 0 0 0 0)"},
      {"short and non-numeric contents give 0", &vorsk::A_BUS_ACCESS_READ_WRITE, "u8.0", 32, "(7 x)",
       "(7 0 0 0)"},
      {"short contents split", &vorsk::A_BUS_ACCESS_READ, "u16.0", 8, "(513)", "(1 2 0 0 0 0 0 0)"},
      {"single float split into 16-bit halves", &vorsk::A_BUS_ACCESS_READ, "f23.8", 16, "(1 -2 0 0)",
       "(0 16256 0 49152 0 0 0 0)"},
      {"single float whole", &vorsk::A_BUS_ACCESS_READ_WRITE, "f23.8", 32, "(0x1.8p+0 x 0 0)", "(0x1.8p+0 0 0 0)"},
      {"double split into 32-bit halves", &vorsk::A_BUS_ACCESS_READ, "f52.11", 32, "(1 -1 0 0)",
       "(0 1072693248 0 3220176896 0 0 0 0)"},
      {"words wider than 64 bits split exactly", &vorsk::A_BUS_ACCESS_READ, "u140.0", 70,
       "(75557863725914323419141 0 0 0)", "(5 64 0 0 0 0 0 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedMemSetup s;
    s.mode = c.mode;
    s.wordType = c.word;
    s.busDataWidth = c.busWidth;
    s.initData = c.init;
    build(s);
    decompose();
    vorsk::Block* mem = part("mem");
    ASSERT_NE(mem, nullptr);
    // The expected text goes through the same parser and printer as the stored value, so the
    // spelling of a number cannot cause a mismatch. A split memory of 4 words lists 8 entries,
    // with zeros for what the contents leave out.
    EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_DATA), pv(c.expected)->toString());
    delete top;
  }
}

// The depth of 3 comes from the three initial values. The map has three entries too, yet without
// an explicit size it is not used: no lookup block appears and the decoder starts at base address
// 100.
TEST_F(SharedMemDecomposeTest, SizeFromInitialContentsKeepsAddressMapUnused) {
  SharedMemSetup s;
  s.size = "";
  s.addrMap = "(16 32 48)";
  s.initData = "(5 6 7)";
  s.baseAddr = "100";
  build(s);
  decompose();
  vorsk::Block* mem = part("mem");
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_READ_DEPTH), "3");
  EXPECT_EQ(param(mem, vorsk::A_DUAL_MEM_DATA), pv("(5 6 7)")->toString());
  EXPECT_EQ(part("lookup"), nullptr);
  EXPECT_EQ(param(part("baseAddr"), vorsk::A_CONST_VALUE), "100");
}

// ---------------------------------------------------------------- address decoder

TEST_F(SharedMemDecomposeTest, ContiguousDecoderHitsOnlyInsideTheRange) {
  struct Case {
    std::string word;
    bool bigEndian;
    int length;
    std::string lengthType;
  };
  // The length counts bus words: 8 words of 48 bits on a 32-bit bus make 16. The constant's type
  // has one bit more than the value needs: 8 takes four bits and gets u5.0, 16 takes five and gets
  // u6.0. The base 4096 takes 13 and gets u14.0.
  for (const Case& c : std::vector<Case>{{"u32.0", false, 8, "u5.0"}, {"u48.0", false, 16, "u6.0"},
                                          {"u48.0", true, 16, "u6.0"}, {"u16.0", true, 8, "u5.0"}}) {
    SCOPED_TRACE(c.word + (c.bigEndian ? " big-endian" : ""));
    SharedMemSetup s;
    s.wordType = c.word;
    s.bigEndian = c.bigEndian;
    s.size = "8";
    s.baseAddr = "4096";
    build(s);
    // These wires belong to the test's source blocks, not to the shared memory, so the pointers
    // stay good across the decomposition.
    Wire* busAddr = wireOf(top, "busAddr.out");
    Wire* busWrite = wireOf(top, "busWrite.out");
    Wire* busRead = wireOf(top, "busRead.out");
    decompose();
    EXPECT_EQ(param(part("baseAddr"), vorsk::A_CONST_TYPE), "u14.0");
    EXPECT_EQ(param(part("mapLen"), vorsk::A_CONST_VALUE), std::to_string(c.length));
    EXPECT_EQ(param(part("mapLen"), vorsk::A_CONST_TYPE), c.lengthType);
    // "-" shows that the constant exists but carries no type of its own; a missing block would
    // read "<no block>".
    EXPECT_EQ(param(part("gnd"), vorsk::A_CONST_TYPE), "-");
    // Big-endian order matters only if a word spans two bus words. XOR with one then swaps the
    // halves, so offset 4 reads bus word 5 and offset 5 reads bus word 4.
    const bool flips = c.bigEndian && c.word == "u48.0";
    EXPECT_EQ(part("flipXor") != nullptr, flips);
    EXPECT_EQ(part("one") != nullptr, flips);

    vorsk::Block* mem = part("mem");
    ASSERT_NE(mem, nullptr);
    Wire& decoded = mem->getPort(key(vorsk::A_DUAL_MEM_PORT_ADDR1))->getWire();
    Wire& writeHit = mem->getPort(key(vorsk::A_DUAL_MEM_PORT_WRITE1_EN))->getWire();
    Wire& readValid = named("busRvalid")->getPort(str("in"))->getWire();
    // The evaluator must be made after the decomposition, because its constructor collects the
    // delays from the blocks the model has at that moment.
    seqnet_eval::SeqNetEvaluator eval(*top);
    // Tries two addresses on each side of the range. For length 8 that is 4094 to 4105, of which
    // 4096 to 4103 hit. The evaluator is signed, so an address below the base gives a negative
    // offset that the lower-bound compare can reject.
    for (int offset = -2; offset < c.length + 2; ++offset) {
      for (int access = 0; access < 4; ++access) {
        // Bit 0 of the counter is the write signal and bit 1 the read signal, so the four rounds
        // cover neither, write alone, read alone and both.
        const bool write = access & 1;
        const bool read = access & 2;
        eval.set(*busAddr, 4096 + offset);
        eval.set(*busWrite, write);
        eval.set(*busRead, read);
        const bool hit = offset >= 0 && offset < c.length;
        SCOPED_TRACE("offset " + std::to_string(offset) + " write " + std::to_string(write) + " read " +
                     std::to_string(read));
        EXPECT_EQ(eval.value(writeHit), hit && write ? 1 : 0);
        EXPECT_EQ(eval.value(readValid), hit && read ? 1 : 0);
        // Outside the range both enables are 0 and the decoded address has no effect, so it is
        // left unchecked.
        if (hit) {
          EXPECT_EQ(eval.value(decoded), flips ? (offset ^ 1) : offset);
        }
      }
    }
    // A block that cannot be evaluated counts as 0, which would look just like a missed address.
    // The results above mean something only if this list is empty.
    EXPECT_TRUE(eval.errors().empty()) << eval.errors().front();
    delete top;
  }
}

TEST_F(SharedMemDecomposeTest, ContiguousDecoderByAccessMode) {
  {
    SCOPED_TRACE("read only at base 0: no write decoding, the ground never writes");
    SharedMemSetup s;
    s.mode = &vorsk::A_BUS_ACCESS_READ;
    s.busWrite = false;
    s.busWriteData = false;
    build(s);
    decompose();
    EXPECT_EQ(param(part("baseAddr"), vorsk::A_CONST_VALUE), "0");
    // No base address was given, so it defaults to 0, and a zero constant still gets a type one
    // bit wide.
    EXPECT_EQ(param(part("baseAddr"), vorsk::A_CONST_TYPE), "u1.0");
    EXPECT_EQ(part("weAnd"), nullptr);
    EXPECT_EQ(driver(named("busRvalid"), "in"), "(sm reAnd).primWireOut");
    delete top;
  }
  {
    SCOPED_TRACE("write only: read-data-valid keeps its readers");
    SharedMemSetup s;
    s.mode = &vorsk::A_BUS_ACCESS_WRITE;
    build(s);
    decompose();
    EXPECT_EQ(part("reAnd"), nullptr);
    EXPECT_NE(part("weAnd"), nullptr);
    // Without bus reads there is nothing to signal, so the reader of read-data-valid must not have
    // been moved to any block named after the shared memory.
    EXPECT_EQ(driver(named("busRvalid"), "in").rfind("(sm", 0), std::string::npos);
    delete top;
  }
  {
    SCOPED_TRACE("reads without a bus read signal: read-data-valid is the range hit");
    SharedMemSetup s;
    s.busRead = false;
    build(s);
    decompose();
    EXPECT_EQ(part("reAnd"), nullptr);
    // With no read signal to combine, the AND block is left out and the compare result drives
    // read-data-valid by itself.
    EXPECT_EQ(driver(named("busRvalid"), "in"), "(sm addrGE0AndLtLen).primWireOut");
    delete top;
  }
}

TEST_F(SharedMemDecomposeTest, AddressMapGivesLookupDecoder) {
  struct Case {
    std::string what;
    const vorsk::StaticString* mode;
    std::string word;
    std::string size;
    std::string map;
    std::string addresses;
    std::string data;
  };
  // The data list gives the memory word for the address at the same place, so bus address 32 in
  // the first case selects word 1. With split words the single entry 16 becomes the two addresses
  // 17 and 16, selecting bus words 0 and 1. The read-only map is out of order on purpose of the
  // check: its order is kept, not sorted.
  const std::vector<Case> cases = {
      {"whole words", &vorsk::A_BUS_ACCESS_READ_WRITE, "u16.0", "2", "(16 32)", "(16 32)", "(0 1)"},
      {"split words", &vorsk::A_BUS_ACCESS_READ_WRITE, "u48.0", "1", "(16)", "(17 16)", "(0 1)"},
      {"read only", &vorsk::A_BUS_ACCESS_READ, "u16.0", "3", "(8 4 12)", "(8 4 12)", "(0 1 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedMemSetup s;
    s.mode = c.mode;
    s.wordType = c.word;
    s.size = c.size;
    s.addrMap = c.map;
    build(s);
    decompose();
    vorsk::Block* lookup = part("lookup");
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(part("addrOffset"), nullptr);
    EXPECT_EQ(param(lookup, vorsk::A_LUT_ADDRESSES), pv(c.addresses)->toString());
    EXPECT_EQ(param(lookup, vorsk::A_LUT_DATA), pv(c.data)->toString());
    EXPECT_EQ(driver(lookup, vorsk::A_LUT_PORT_ADDR), "busAddr.out");
    vorsk::Block* mem = part("mem");
    const bool busWrites = c.mode != &vorsk::A_BUS_ACCESS_READ;
    // The lookup has a hit-enable input in every case. Without bus writes it is tied to the ground
    // constant, so the write hit cannot become true.
    EXPECT_EQ(driver(lookup, vorsk::A_LUT_PORT_HIT_EN), busWrites ? "busWrite.out" : "(sm gnd).primWireOut");
    if (busWrites) {
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR1), "(sm lookup).primWireOut");
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_WRITE1_EN), "(sm lookup).lutWireEnHit");
    } else {
      EXPECT_EQ(driver(mem, vorsk::A_DUAL_MEM_PORT_ADDR2), "(sm lookup).primWireOut");
    }
    // Read-data-valid uses the hit that does not depend on the write enable, combined with the bus
    // read signal. Taking the enabled hit would tie reads to the write signal.
    EXPECT_EQ(driver(part("reAnd"), 0), "(sm lookup).lutPureHit");
    EXPECT_EQ(driver(part("reAnd"), 1), "busRead.out");
    EXPECT_EQ(driver(named("busRvalid"), "in"), "(sm reAnd).primWireOut");
    delete top;
  }
  {
    SCOPED_TRACE("a map with another number of entries is ignored");
    SharedMemSetup s;
    // The default size is 4 and the map has 2 entries, so the decoder falls back to the contiguous
    // range at the base address.
    s.addrMap = "(16 32)";
    s.baseAddr = "64";
    build(s);
    decompose();
    EXPECT_EQ(part("lookup"), nullptr);
    EXPECT_EQ(param(part("baseAddr"), vorsk::A_CONST_VALUE), "64");
  }
}

// ---------------------------------------------------------------- refusals

TEST_F(SharedMemDecomposeTest, RefusesWhatItCannotDecompose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string what;
    SharedMemSetup setup;
    std::string message;
  };
  // Applies one change to the default setup, so each case shows exactly what makes the block
  // unacceptable.
  auto with = [](auto change) {
    SharedMemSetup s;
    change(s);
    return s;
  };
  // The messages are regular expressions searched for in the error output, hence the escaped bars
  // and parentheses. 65 bits on a 32-bit bus round up to ratio 3. Twice 1200000000 and 2147483647
  // plus one both pass the largest signed 32-bit value. An f10.5 word is 1 + 10 + 5 = 16 bits
  // wide.
  const std::vector<Case> cases = {
      {"ratio 3", with([](SharedMemSetup& s) { s.wordType = "u65.0"; }),
       "'ratio == 1 \\|\\| ratio == 2'. The systems' data width \\(as set in the Control block\\) must not be less "
       "than half the width of the widest register or shared memory."},
      {"ratio 3 without bus access",
       with([](SharedMemSetup& s) { s.wordType = "u65.0"; s.mode = &vorsk::A_BUS_ACCESS_CONSTANT; }),
       "ratio == 1"},
      {"no bus data width", with([](SharedMemSetup& s) { s.busDataWidth = 0; }), "sm cannot be decomposed: the bus data width"},
      {"negative size", with([](SharedMemSetup& s) { s.size = "-3"; }), "is negative"},
      {"no size and no contents", with([](SharedMemSetup& s) { s.size = ""; }), "has no words"},
      {"doubled size beyond 32 bits", with([](SharedMemSetup& s) { s.size = "1200000000"; s.wordType = "u48.0"; }),
       "twice its size"},
      {"map address plus one beyond 32 bits",
       with([](SharedMemSetup& s) { s.size = "1"; s.addrMap = "(2147483647)"; s.wordType = "u48.0"; }),
       "plus one does not fit"},
      {"no design address", with([](SharedMemSetup& s) { s.designAddr = false; }), "no address input"},
      {"write enable without data", with([](SharedMemSetup& s) { s.designData = false; }), "no write data"},
      {"no bus address", with([](SharedMemSetup& s) { s.busAddress = false; }), "no bus address input"},
      {"no bus write", with([](SharedMemSetup& s) { s.busWrite = false; }), "no bus write input"},
      {"no bus write data", with([](SharedMemSetup& s) { s.busWriteData = false; }), "no bus write-data input"},
      {"no read-data-valid", with([](SharedMemSetup& s) { s.busReadDataValid = false; }), "no bus read-data-valid"},
      {"read only without read data",
       with([](SharedMemSetup& s) { s.mode = &vorsk::A_BUS_ACCESS_READ; s.busReadData = false; }),
       "no bus read-data output"},
      {"float word of 16 bits with contents",
       with([](SharedMemSetup& s) { s.wordType = "f10.5"; s.initData = "(1 2 3 4)"; }), "'width == 64'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Building and decomposing happen in the child process, so the parent's design stays empty and
    // no model has to be deleted between cases. The child must end by exiting with code 1; a crash
    // does not count as a refusal.
    EXPECT_EXIT(
        {
          build(c.setup);
          decompose();
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(SharedMemDecomposeTest, RefusalLeavesTheDesignUnchanged) {
  // The checks run before the first change: with restrictions turned into
  // exceptions, a refused block leaves the design as it was.
  SharedMemSetup s;
  // One missing output is enough for a refusal, and the rest of the block is complete, so an early
  // change to the design would have had every chance to show.
  s.busReadDataValid = false;
  build(s);
  // The text is taken after build() and before the handler exists, so it covers the shared memory
  // with all its connections and parameters.
  const std::string before = test_design::designXml(design);
  vorsk::GlobalTypePass types;
  const std::vector<const vorsk::Block*> chain;
  {
    graph_test::ThrowingRestrictions throwing;
    // The handler is called directly, not through the scheduler, so no other pass can alter the
    // design between the two texts.
    vorsk::SharedMemDecomposeHandlerImpl impl(*named("sm"), types, chain);
    EXPECT_THROW(impl.decompose(), graph_test::Restriction);
  }
  EXPECT_EQ(test_design::designXml(design), before);
}

} // namespace
