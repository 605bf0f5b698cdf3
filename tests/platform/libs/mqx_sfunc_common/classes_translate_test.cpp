// Translation per node class on the tree of a compiled host model: the
// host's own blocks (multiplexers, complex, bus, selector, terminator and
// enable blocks), the bus and memory blocks, streaming blocks and
// interfaces, and the blocks the kit does not model. Each row names the kit
// block the node becomes, its parameters, ports and wires; the design then
// passes the kit's type inference without a report, every pinned type
// holding.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "mqx_common/modelgen_context.h"
#include "mqx_sfunc_common/bus_blocks.h"
#include "mqx_sfunc_common/simulink_blocks.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/nodevalue.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

using vorsk::PureValueRef;

// An S-function block of a mask type (a library or bus block) run by the
// stand-in module: its port counts and output types.
simhost::SFunctionBlock& masked(simhost::Model& m, const std::string& path, const std::string& maskType, int inputs,
                                int outputs, const std::string& outputTypes = "") {
  // The module's arguments are host expressions, so the two texts go in quotes of their own while
  // the port counts go in bare. outputTypes holds one type per output, separated by semicolons:
  // "boolean;boolean;ufix32" goes with three outputs. It stays empty for blocks without outputs.
  auto& b = m.addSFunction(path, "sfc_test_prim",
                           {"'" + maskType + "'", std::to_string(inputs), std::to_string(outputs), "'" + outputTypes + "'"});
  // The mask type is given twice, as the module's argument above and as the block's property here;
  // both come from the one parameter, so they cannot differ.
  b.maskType(maskType);
  return b;
}

// top/c: the host's own blocks; top/dev/bus: bus, memory, streaming and
// unmodelled blocks; top/dev/sin: a streaming input interface.
struct ClassesModel {
  simhost::Model m{"top"};
  ClassesModel() {
    using simhost::fixdt;
    // Signed, 16 bits, 8 of them fraction: the same type that the compiled outputs below spell as
    // sfix16_En8 and the expected values as sfixed(8, 8), which counts integer bits and fraction
    // bits.
    auto& a = m.addSource("top/a", fixdt(true, 16, 8), {1.0});
    auto& b = m.addSource("top/b", fixdt(true, 16, 8), {2.0});
    // Three elements wide, so that the multiplexer and the selector below have a vector input to
    // work on.
    auto& v = m.addSource("top/v", fixdt(true, 16, 8), {1.0, 2.0, 3.0}).width(3);
    auto& z = m.addSource("top/z", fixdt(true, 16, 8), {1.0, -1.0}).complex();
    auto& en = m.addSource("top/en", simhost::booleanType(), {1.0});
    m.addSubsystem("top/c");
    int n = 0;
    for (auto* s : {&a, &b, &v, &z}) {
      // Port numbers start at 1 and the subsystem's inputs at 0: a is port 1 on input 0, z is port
      // 4 on input 3. The letters must stay in the order of the sources in the loop's list, since
      // n indexes both.
      auto& port = m.addInport("top/c/" + std::string(1, "abvz"[n]), n + 1);
      m.connect(s->out(0), m.find("top/c")->in(n));
      (void)port;
      ++n;
    }
    // Gives the signal inside top/c that an inport brings in, looked up by the port's letter; the
    // inports must have been added by the loop above.
    auto in = [&](char c) { return m.find(std::string("top/c/") + c)->out(0); };
    // Two scalars make a vector of 2. The arguments of compiledOutput are the output's index, its
    // width and its type, standing in for what compiling the host model would settle.
    auto& mx = m.addBuiltin("top/c/mx", "Mux", 2, 1).compiledOutput(0, 2, "sfix16_En8");
    m.connect(in('a'), mx.in(0));
    m.connect(in('b'), mx.in(1));
    // One input is already a vector, so the width is 3 + 1 = 4. That is what sets this multiplexer
    // apart from mx: it has to become a concatenation instead of a pack.
    auto& mc = m.addBuiltin("top/c/mc", "Mux", 2, 1).compiledOutput(0, 4, "sfix16_En8");
    m.connect(in('v'), mc.in(0));
    m.connect(in('a'), mc.in(1));
    // Splits the 4 elements of mc into 3 and 1. The output widths are the source of the expected
    // layout (3, 1), so they must add up to the width of mc.
    auto& dm = m.addBuiltin("top/c/dm", "Demux", 1, 2).compiledOutput(0, 3, "sfix16_En8").compiledOutput(1, 1, "sfix16_En8");
    m.connect(mc.out(0), dm.in(0));
    // Both outputs are single elements, which makes this demultiplexer an unpack without a layout,
    // in contrast to dm.
    auto& du = m.addBuiltin("top/c/du", "Demux", 1, 2).compiledOutput(0, 1, "sfix16_En8").compiledOutput(1, 1, "sfix16_En8");
    m.connect(mx.out(0), du.in(0));
    // The last argument marks the output as complex; its type stays that of one part.
    auto& ri = m.addBuiltin("top/c/ri", "RealImagToComplex", 2, 1).compiledOutput(0, 1, "sfix16_En8", true);
    m.connect(in('a'), ri.in(0));
    m.connect(in('b'), ri.in(1));
    auto& cr = m.addBuiltin("top/c/cr", "ComplexToRealImag", 1, 2).compiledOutput(0, 1, "sfix16_En8").compiledOutput(1, 1, "sfix16_En8");
    m.connect(in('z'), cr.in(0));
    auto& sel = m.addBuiltin("top/c/sel", "Selector", 1, 1).compiledOutput(0, 2, "sfix16_En8");
    // Host indices start at 1, the kit's at 0: [1 3] has to arrive as (0, 2). The output is 2 wide
    // because two elements are picked.
    sel.param("Indices", "[1 3]");
    m.connect(in('v'), sel.in(0));
    auto& term = m.addBuiltin("top/c/term", "Terminator", 1, 0);
    m.connect(in('b'), term.in(0));
    // Gives the nine outputs a reader, one outport apiece. Names count from 0 and port numbers
    // from 1, so o0 is port 1 and o8 is port 9.
    int out = 0;
    for (simhost::PortRef from : {mx.out(0), dm.out(0), dm.out(1), du.out(0), du.out(1), ri.out(0), cr.out(0),
                                  cr.out(1), sel.out(0)}) {
      auto& o = m.addOutport("top/c/o" + std::to_string(out), out + 1);
      m.connect(from, o.in(0));
      ++out;
    }
    // An enabled subsystem passing its input through.
    m.addSubsystem("top/c/en");
    auto& ei = m.addInport("top/c/en/i", 1);
    auto& eo = m.addOutport("top/c/en/o", 1);
    // The enable block has no ports in the host; its signal arrives through the subsystem's
    // enable() connection below. In the kit the same signal shows up as a port named Enable on the
    // subsystem's block and as a wire of the inner Enable block.
    m.addBuiltin("top/c/en/Enable", "EnablePort", 0, 0);
    m.connect(ei.out(0), eo.in(0));
    m.connect(in('a'), m.find("top/c/en")->in(0));
    // The fifth inport, after a, b, v and z, hence input 4 of top/c on the next line.
    auto& ee = m.addInport("top/c/e", 5);
    m.connect(en.out(0), m.find("top/c")->in(4));
    m.connect(ee.out(0), m.find("top/c/en")->enable());

    // Bus, memory and streaming blocks.
    m.addSubsystem("top/dev");
    m.addSubsystem("top/dev/bus");
    const std::string p = "top/dev/bus/";
    // The type agrees with the field: bits 7 down to 0 are 8 bits, so ufix8. A register that the
    // bus writes is a source for the design, therefore no input and one output.
    auto& rf = masked(m, p + "rf", "RegField", 0, 1, "ufix8");
    rf.param("reg_name", "gain").param("reg_msb", "7").param("reg_lsb", "0").param("reg_addr", "4");
    rf.param("reg_rwmode", "Read/Write").param("reg_desc", "the gain").param("reg_init", "3");
    // The mirror of rf: the design drives the value, so one input and no output. No access mode is
    // set here, yet the row below expects read access.
    auto& ro = masked(m, p + "ro", "RegOut", 1, 0);
    ro.param("reg_name", "level").param("reg_msb", "7").param("reg_lsb", "0").param("reg_addr", "8");
    ro.param("reg_desc", "");
    m.connect(rf.out(0), ro.in(0));
    auto& addr = m.addSource(p + "addr", fixdt(false, 4, 0), {1.0});
    auto& data = m.addSource(p + "data", fixdt(true, 16, 8), {1.0});
    auto& flag = m.addSource(p + "flag", simhost::booleanType(), {1.0});
    // The inputs are address, data and write enable, in that order. Size and base address have no
    // parameters of their own: the four entries of mem_addr give size 4, and the first entry gives
    // base address 16.
    auto& sm = masked(m, p + "sm", "SharedMem", 3, 1, "sfix16_En8");
    sm.param("mem_addr", "[16 17 18 19]").param("mem_rwmode", "Read").param("mem_desc", "a table");
    sm.param("mem_init", "on").param("mem_data", "[1 2 3 4]").param("mem_mode", "Specify via dialog");
    // The quotes belong to the value: the parameter is a host expression that evaluates to the
    // type's name.
    sm.param("mem_type", "'sfix16_En8'");
    m.connect(addr.out(0), sm.in(0));
    m.connect(data.out(0), sm.in(1));
    m.connect(flag.out(0), sm.in(2));
    auto& rd = m.addSource(p + "rd", fixdt(false, 16, 0), {1.0});
    // The outputs are address, write data, write enable and read; the one input carries the data
    // read back. The interface takes its name from mem_name, so the read wire is looked up under
    // "region" and not under "bs".
    auto& bs = masked(m, p + "bs", "BusSlave", 1, 4, "ufix10;ufix16;boolean;boolean");
    bs.param("mem_name", "region").param("mem_length", "32").param("mem_addr", "256");
    bs.param("mem_rwmode", "Read/Write").param("mem_desc", "a region");
    m.connect(rd.out(0), bs.in(0));
    // Has no ports. The read and write blocks below refer to it by identifier 3, and their widths
    // are derived from its sizes, so a change here changes the sources a9, d32 and be as well as
    // the rows for mr and mw.
    auto& ddr = masked(m, p + "ddr", "External Memory", 0, 0);
    ddr.param("identifier", "3").param("word_size", "32").param("memory_word_size", "64").param("rows", "16");
    ddr.param("cols", "8").param("banks", "2").param("start_address", "0").param("init_data", "[1 2]");
    auto& a9 = m.addSource(p + "a9", fixdt(false, 9, 0), {1.0});
    // Three bits because the largest burst is 4, binary 100; two bits would end at 3.
    auto& b3 = m.addSource(p + "b3", fixdt(false, 3, 0), {1.0});
    auto& d32 = m.addSource(p + "d32", fixdt(false, 32, 0), {1.0});
    // One enable per byte of the 32-bit bus word: 32 / 8 = 4 bits.
    auto& be = m.addSource(p + "be", fixdt(false, 4, 0), {1.0});
    auto& mr = masked(m, p + "mr", "Memory Read", 3, 3, "boolean;boolean;ufix32");
    mr.param("identifier", "3").param("max_burst_count", "4");
    m.connect(flag.out(0), mr.in(0));
    m.connect(a9.out(0), mr.in(1));
    m.connect(b3.out(0), mr.in(2));
    auto& mw = masked(m, p + "mw", "Memory Write", 4, 1, "boolean");
    // With byte enables on, the block gains its fourth input. With bursts off it has no burst
    // count port, and the translation gives a burst count width of 0; mr above, with a count of 4,
    // gets 3.
    mw.param("identifier", "3").param("byte_enables", "on").param("max_burst_count", "off");
    m.connect(flag.out(0), mw.in(0));
    m.connect(a9.out(0), mw.in(1));
    m.connect(d32.out(0), mw.in(2));
    m.connect(be.out(0), mw.in(3));
    auto& d16 = m.addSource(p + "d16", fixdt(false, 16, 0), {1.0});
    auto& c8 = m.addSource(p + "c8", fixdt(false, 8, 0), {1.0});
    auto& snk = masked(m, p + "snk", "Meridel Streaming Sink Block", 5, 1, "boolean");
    // Input order is valid, data, channel, start and end of packet; flag serves the three boolean
    // ones. The first pair spells out its type because the list's element type is deduced from it;
    // the bare pairs that follow are converted to it.
    for (auto [i, s] : {std::pair<int, simhost::Source*>{0, &flag}, {1, &d16}, {2, &c8}, {3, &flag}, {4, &flag}})
      m.connect(s->out(0), snk.in(i));
    auto& src = masked(m, p + "src", "Meridel Streaming Source Block", 1, 5, "boolean;ufix16;ufix8;boolean;boolean");
    m.connect(flag.out(0), src.in(0));
    // This block and gain below are the two cases without a kit counterpart. The output of gain is
    // 18 bits wide while its input has 16, so that a mix-up of port type and wire type would show.
    auto& kf = masked(m, p + "kf", "Kitcore from File", 1, 1, "sfix16_En8");
    kf.param("desc_file", "core.xml");
    m.connect(data.out(0), kf.in(0));
    auto& gain = m.addBuiltin(p + "gain", "Gain", 1, 1).compiledOutput(0, 1, "sfix18_En8");
    m.connect(data.out(0), gain.in(0));

    // A streaming input: its ports carry their roles.
    m.addSubsystem("top/dev/sin").maskType("Meridel Streaming Input");
    const char* tags[] = {"valid", "data", "channel"};
    simhost::Source* feeds[] = {&flag, &d16, &c8};
    for (int i = 0; i < 3; ++i) {
      // The role comes from the Tag parameter and not from the port's name: valid_in is tagged
      // valid. The test looks the role up by the port's name and expects the tag.
      m.addInport("top/dev/sin/" + std::string(tags[i]) + "_in", i + 1).param("Tag", tags[i]);
      m.connect(feeds[i]->out(0), m.find("top/dev/sin")->in(i));
    }
  }
};

// KitState supplies the context, the design and the listener used here. As a base class it is
// constructed before the members and destroyed after them.
struct ClassesTest : ::testing::Test, sfunc_test::KitState {
  // Must be declared before tree, whose initializer reads model.m; members are initialized in
  // order of declaration.
  ClassesModel model;
  sfunc_test::CompiledTree tree{model.m};
  void SetUp() override {
    ASSERT_TRUE(tree.top) << tree.error;
    tree.addSignals("top");
    tree.addDevice("top/dev");
  }
  // The helpers below build expected values in the fixture's context. The tests compare by
  // pointer, which relies on the context giving back the same object for equal values; a value
  // from another context would not match.
  PureValueRef text(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  PureValueRef num(long n) const { return vorsk::NumberValue::fromInt64(n, 0, ctx); }
  PureValueRef real(double d) const { return vorsk::NumberValue::get(d, ctx); }
  PureValueRef tuple(const std::vector<PureValueRef>& e) const { return vorsk::PureTupleValue::get(e, ctx); }
  // Interface signals have composed names: signal plus interface name. This one serves the
  // memory-mapped interface, st the streaming ones.
  PureValueRef mm(const vorsk::StaticString& signal, const std::string& ifc) const {
    return PureValueRef(vorsk::getMeridelMMPortName(signal.get(ctx), vorsk::StringValue::get(ifc, ctx)));
  }
  PureValueRef st(const vorsk::StaticString& signal, const std::string& ifc) const {
    return PureValueRef(vorsk::getMeridelSTPortName(signal.get(ctx), vorsk::StringValue::get(ifc, ctx)));
  }
};

TEST_F(ClassesTest, EachNodeClassBecomesItsKitBlock) {
  using namespace vorsk;
  tree.top->AddModelToHierarchy(design);
  // The parameters of a row are a selection: others on the block go unnoticed. Ports and wires
  // must be complete, since their numbers are compared too. Keys are held as pointers to the
  // static strings and turned into context values when checked.
  struct Row {
    const char* model;
    const char* block;
    const StaticString* type;
    std::vector<std::pair<const StaticString*, PureValueRef>> params;
    std::vector<PureValueRef> ports;
    std::vector<PureValueRef> wires;
  };
  auto k = [&](const StaticString& s) { return key(s); };
  const std::vector<Row> rows = {
      {"top/c", "mx", &A_VPACK_BLOCK, {}, {num(0), num(1)}, {k(A_VPACK_WIRE_OUT)}},
      {"top/c", "mc", &A_VCONCAT_BLOCK, {}, {num(0), num(1)}, {k(A_VCONCAT_WIRE_OUT)}},
      {"top/c", "dm", &A_VSPLIT_BLOCK, {{&A_VSPLIT_LAYOUT, tuple({num(3), num(1)})}}, {k(A_VSPLIT_PORT_IN)}, {num(0), num(1)}},
      {"top/c", "du", &A_VUNPACK_BLOCK, {}, {k(A_VUNPACK_PORT_IN)}, {num(0), num(1)}},
      {"top/c", "ri", &A_CPACK_BLOCK, {}, {k(A_CPACK_PORT_REAL), k(A_CPACK_PORT_IMAG)}, {k(A_CPACK_WIRE_OUT)}},
      {"top/c", "cr", &A_CUNPACK_BLOCK, {}, {k(A_CUNPACK_PORT_IN)}, {k(A_CUNPACK_WIRE_REAL), k(A_CUNPACK_WIRE_IMAG)}},
      {"top/c", "sel", &A_VSELECTOR_BLOCK, {{&A_VSELECTOR_INDICIES, tuple({tuple({num(0), num(2)})})}}, {k(A_VSELECTOR_PORT_IN)},
       {k(A_VSELECTOR_WIRE_OUT)}},
      {"top/c", "term", &A_TERMINAL_BLOCK, {}, {num(0)}, {}},
      {"top/c", "en", &A_MODEL_BLOCK, {}, {text("i"), text("Enable")}, {text("o")}},
      {"top/c/en", "Enable", &A_ENABLE_SRC_BLOCK, {}, {num(0)}, {k(A_PRIM_WIRE_OUT)}},
      {"top/dev/bus", "rf", &A_MM_REGISTER_BLOCK,
       {{&A_MM_REGISTER_TYPE, k(A_MM_REGISTER_TYPE_INPUT)},
        {&A_MM_REGISTER_NAME, text("gain")},
        {&A_MM_REGISTER_MSB, num(7)},
        {&A_MM_REGISTER_LSB, num(0)},
        {&A_MM_REGISTER_DESC, text("the gain")},
        {&A_MM_REGISTER_INITIAL_VALUE, real(3.0)},
        {&A_BUS_BASE_ADDR, num(4)},
        {&A_BUS_ACCESS_MODE, k(A_BUS_ACCESS_READ_WRITE)},
        {&A_MM_REGISTER_OUTPUT_TYPE, NumTypeSpec::ufixed(8, 0).toValue(ctx)}},
       {},
       {k(A_MM_REGISTER_WIRE_DATA)}},
      {"top/dev/bus", "ro", &A_MM_REGISTER_BLOCK,
       {{&A_MM_REGISTER_TYPE, k(A_MM_REGISTER_TYPE_OUTPUT)}, {&A_BUS_BASE_ADDR, num(8)}, {&A_BUS_ACCESS_MODE, k(A_BUS_ACCESS_READ)}},
       {k(A_MM_REGISTER_PORT_DATA)},
       {}},
      {"top/dev/bus", "sm", &A_SHARED_MEM_BLOCK,
       {{&A_SHARED_MEM_SIZE, num(4)},
        {&A_SHARED_MEM_ADDR_MAP, tuple({num(16), num(17), num(18), num(19)})},
        {&A_SHARED_MEM_INITIAL_DATA, tuple({real(1), real(2), real(3), real(4)})},
        {&A_SHARED_MEM_DESC, text("a table")},
        {&A_BUS_BASE_ADDR, num(16)},
        {&A_BUS_ACCESS_MODE, k(A_BUS_ACCESS_READ)},
        {&A_SHARED_MEM_OUTPUT_TYPE, NumTypeSpec::sfixed(8, 8).toValue(ctx)}},
       {k(A_SHARED_MEM_PORT_ADDR), k(A_SHARED_MEM_PORT_DATA), k(A_SHARED_MEM_PORT_WRITE_ENABLE)},
       {k(A_SHARED_MEM_WIRE_DATA)}},
      {"top/dev/bus", "bs", &A_BUS_SIGNALS_BLOCK,
       {{&A_MERIDEL_MM_INTERFACE_NAME, text("region")}, {&A_SHARED_MEM_SIZE, num(32)}, {&A_BUS_BASE_ADDR, num(256)},
        {&A_BUS_ACCESS_MODE, k(A_BUS_ACCESS_READ_WRITE)}},
       {k(A_BUS_SIGNALS_PORT_DATA)},
       {k(A_BUS_SIGNALS_WIRE_ADDR), k(A_BUS_SIGNALS_WIRE_DATA), k(A_BUS_SIGNALS_WIRE_WRITE_ENABLE), mm(A_MERIDEL_MM_READ, "region")}},
      // 16 x 8 x 2 words of 8 bytes in 4-byte bus words: 512 bus words.
      {"top/dev/bus", "mr", &A_EXTMEM_READ_BLOCK,
       {{&A_EXTMEM_ID, num(3)}, {&A_EXTMEM_NAME, text("ddr")}, {&A_EXTMEM_DATA_WIDTH, num(32)}, {&A_EXTMEM_ADDR_WIDTH, num(9)},
        {&A_EXTMEM_BURSTCOUNT_WIDTH, num(3)}},
       {k(A_EXTMEM_PORT_READ), k(A_EXTMEM_PORT_ADDRESS), k(A_EXTMEM_PORT_BURSTCOUNT)},
       {k(A_EXTMEM_WIRE_VALID), k(A_EXTMEM_WIRE_READY), k(A_EXTMEM_WIRE_DATA)}},
      {"top/dev/bus", "mw", &A_EXTMEM_WRITE_BLOCK,
       {{&A_EXTMEM_ID, num(3)}, {&A_EXTMEM_ADDR_WIDTH, num(9)}, {&A_EXTMEM_BURSTCOUNT_WIDTH, num(0)}, {&A_EXTMEM_BYTEENABLE_WIDTH, num(4)}},
       {k(A_EXTMEM_PORT_WRITE), k(A_EXTMEM_PORT_ADDRESS), k(A_EXTMEM_PORT_DATA), k(A_EXTMEM_PORT_BYTEENABLE)},
       {k(A_EXTMEM_WIRE_READY)}},
      {"top/dev/bus", "snk", &A_MERIDEL_ST_SINK_BLOCK,
       {{&A_MERIDEL_ST_INTERFACE_NAME, text("snk")}, {&A_MERIDEL_ST_DATA_WIDTH, num(16)}, {&A_MERIDEL_ST_CHANNEL_WIDTH, num(8)}},
       {st(A_MERIDEL_ST_VALID, "snk"), st(A_MERIDEL_ST_DATA, "snk"), st(A_MERIDEL_ST_CHANNEL, "snk"),
        st(A_MERIDEL_ST_STARTOFPACKET, "snk"), st(A_MERIDEL_ST_ENDOFPACKET, "snk")},
       {st(A_MERIDEL_ST_READY, "snk")}},
      {"top/dev/bus", "src", &A_MERIDEL_ST_SOURCE_BLOCK,
       {{&A_MERIDEL_ST_INTERFACE_NAME, text("src")}, {&A_MERIDEL_ST_DATA_WIDTH, num(16)}},
       {st(A_MERIDEL_ST_READY, "src")},
       {st(A_MERIDEL_ST_VALID, "src"), st(A_MERIDEL_ST_DATA, "src"), st(A_MERIDEL_ST_CHANNEL, "src"),
        st(A_MERIDEL_ST_STARTOFPACKET, "src"), st(A_MERIDEL_ST_ENDOFPACKET, "src")}},
      {"top/dev/bus", "kf", &A_UNSUPPORTED_BLOCK, {}, {num(0)}, {num(0)}},
      {"top/dev/bus", "gain", &A_UNSUPPORTED_BLOCK, {}, {num(0)}, {num(0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.model) + "/" + row.block);
    vorsk::Model* m = design.getModel(text(row.model));
    ASSERT_NE(m, nullptr);
    // Blocks are looked up by their short name within the model, models by their full path. A
    // missing one ends the test here, as the checks below dereference it.
    vorsk::Block* b = m->getBlock(text(row.block));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParam(key(A_BLOCK_TYPE)).get_ptr(), key(*row.type).get_ptr());
    EXPECT_EQ(b->getParam(key(A_SIMULINK_PATH)).get_ptr(), text(std::string(row.model) + "/" + row.block).get_ptr());
    // An absent parameter yields a null pointer, so it fails as a mismatch and is reported with
    // its key.
    for (const auto& [param, value] : row.params)
      EXPECT_EQ(b->getParam(key(*param)).get_ptr(), value.get_ptr()) << param->getString();
    // Counted by walking the range. Equal counts together with finding each listed name rule out a
    // surplus port; the wires are checked the same way.
    size_t ports = 0;
    for (const vorsk::Port& p : b->ports()) {
      (void)p;
      ++ports;
    }
    EXPECT_EQ(ports, row.ports.size());
    for (const PureValueRef& port : row.ports) EXPECT_NE(b->getPort(port), nullptr) << port->toString();
    size_t wires = 0;
    for (const vorsk::Wire& w : *b) {
      (void)w;
      ++wires;
    }
    EXPECT_EQ(wires, row.wires.size());
    for (const PureValueRef& wire : row.wires) EXPECT_NE(b->getWire(wire), nullptr) << wire->toString();
  }
  // The unsupported blocks carry the types of their ports and wires.
  vorsk::Block* gain = design.getModel(text("top/dev/bus"))->getBlock(text("gain"));
  // The key is a pair of kind and port or wire name. sfix18_En8 has 18 - 8 = 10 integer bits,
  // hence sfixed(10, 8); the input next is sfix16_En8, hence sfixed(8, 8).
  EXPECT_EQ(gain->getParam(tuple({key(A_UNSUPPORTED_WIREKEY), num(0)})).get_ptr(),
            NumTypeSpec::sfixed(10, 8).toValue(ctx).get_ptr());
  EXPECT_EQ(gain->getParam(tuple({key(A_UNSUPPORTED_PORTKEY), num(0)})).get_ptr(),
            NumTypeSpec::sfixed(8, 8).toValue(ctx).get_ptr());
  // The external memory itself makes no block; the streaming input's model
  // carries its mode, its name and its ports' roles and widths.
  EXPECT_EQ(design.getModel(text("top/dev/bus"))->getBlock(text("ddr")), nullptr);
  vorsk::Model* sin = design.getModel(text("top/dev/sin"));
  ASSERT_NE(sin, nullptr);
  // An input of the device receives the stream, so its mode is sink. The name is the last part of
  // the path, and the widths below are those of the sources wired to the data and channel ports.
  EXPECT_EQ(sin->getParam(key(A_MERIDEL_ST_MODE)).get_ptr(), text("sink").get_ptr());
  EXPECT_EQ(sin->getParam(key(A_MERIDEL_ST_INTERFACE_NAME)).get_ptr(), text("sin").get_ptr());
  EXPECT_EQ(sin->getParam(key(A_MERIDEL_ST_DATA_WIDTH)).get_ptr(), num(16).get_ptr());
  EXPECT_EQ(sin->getParam(key(A_MERIDEL_ST_CHANNEL_WIDTH)).get_ptr(), num(8).get_ptr());
  for (const char* tag : {"valid", "data", "channel"})
    EXPECT_EQ(sin->getParam(tuple({key(A_MERIDEL_IFACE_ROLE), text(std::string(tag) + "_in")})).get_ptr(),
              text(tag).get_ptr())
        << tag;
  // The counterexample: an ordinary subsystem carries no streaming mode.
  EXPECT_EQ(design.getModel(text("top/c"))->getParam(key(A_MERIDEL_ST_MODE)).get_ptr(), nullptr);
}

TEST_F(ClassesTest, TheKitTypesTheTranslatedDesignAsCompiled) {
  tree.top->AddModelToHierarchy(design);
  // Drops what was reported up to this point, so that the check below sees the type passes alone.
  listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(design);
  ASSERT_NE(run.types, nullptr);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
  // Counted up by expectPinnedTypes through a reference. The lower bound at the end keeps the test
  // from passing when the walk finds next to nothing to compare.
  int checked = 0;
  sfunc_test::expectPinnedTypes(*run.types, *design.getModel(text("top")), {}, ctx, checked);
  EXPECT_GE(checked, 40);
}

} // namespace

namespace {

// A flexible delay joins its slack group only when hardware is generated; a
// fixed delay never does.
TEST(SlackGroups, AFlexibleDelayCarriesItsGroupWhenHardwareIsGenerated) {
  simhost::Model m("top");
  auto& x = m.addSource("top/x", simhost::fixdt(true, 16, 8), {1.0});
  m.addSubsystem("top/s");
  auto& in = m.addInport("top/s/in", 1);
  m.connect(x.out(0), m.find("top/s")->in(0));
  auto& flexible = sfunc_test::prim(m, "top/s/flex", "SampleDelay", 1, 1, "sfix16_En8");
  // Both delays name a slack group and differ in the flexible switch, so the switch alone accounts
  // for a different outcome within one round.
  flexible.param("value", "3").param("flexible", "on").param("slackgroup", "loop_a");
  auto& fixed = sfunc_test::prim(m, "top/s/fixed", "SampleDelay", 1, 1, "sfix16_En8");
  fixed.param("value", "2").param("flexible", "off").param("slackgroup", "loop_b");
  m.connect(in.out(0), flexible.in(0));
  m.connect(flexible.out(0), fixed.in(0));
  for (bool hardware : {true, false}) {
    SCOPED_TRACE(hardware ? "generating hardware" : "simulation only");
    // A new context, design and tree for each round over the same host model; nothing translated
    // in the first round can satisfy the checks of the second.
    sfunc_test::KitState kit;
    sfunc_test::CompiledTree tree(m);
    ASSERT_TRUE(tree.top) << tree.error;
    // Has to be set before AddModelToHierarchy, which is where the group is either put on the
    // block or left out.
    tree.control->m_generateHardware = hardware;
    tree.system("top/s")->setSynthesisStyle(1);
    tree.top->AddModelToHierarchy(kit.design);
    vorsk::Model* s = kit.design.getModel(vorsk::StringValue::get("top/s", kit.ctx));
    ASSERT_NE(s, nullptr);
    const PureValueRef group = vorsk::A_MQX_SLACK_GROUP.get(kit.ctx);
    vorsk::Block* f = s->getBlock(vorsk::StringValue::get("flex", kit.ctx));
    vorsk::Block* d = s->getBlock(vorsk::StringValue::get("fixed", kit.ctx));
    ASSERT_TRUE(f && d);
    // The length of 3 is expected in both rounds: the hardware switch affects the group and not
    // the delay.
    EXPECT_EQ(f->getParam(vorsk::A_DELAY_LENGTH.get(kit.ctx)).get_ptr(), vorsk::NumberValue::fromInt64(3, 0, kit.ctx).get_ptr());
    // Expects loop_a when generating hardware and no parameter at all, not an empty one, in
    // simulation. The fixed delay's loop_b must be missing in both rounds.
    EXPECT_EQ(f->getParam(group).get_ptr(), hardware ? vorsk::StringValue::get("loop_a", kit.ctx).get_ptr() : nullptr);
    EXPECT_EQ(d->getParam(group).get_ptr(), nullptr);
  }
}

} // namespace
