// Library IP blocks of a compiled host model translated into the kit's IP
// blocks, one row per kind: the kit parameters read from the block's dialog,
// the ports and wires by the kit's names, and the types that the kit's IP
// type handlers give, which equal the types the host compiled (worked out
// here from the kinds' rules). A library model that is not an IP kind
// becomes an unsupported block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "matlab/fi_object.h"
#include "mqx_common/modelgen_context.h"
#include "translate_support.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/wire.h"

namespace {

using vorsk::PureValueRef;

// One input of a row: the name becomes part of the source block's path, and the width defaults to
// 1, a scalar.
struct Source {
  const char* name;
  simhost::DataType type;
  int width = 1;
};

// One library block: its model name, dialog, inputs (sources made for it)
// and the output types and widths the host compiles.
struct IpRow {
  // Last element of the block's path in top/dev/ip, and the key by which the tests look the
  // translated block up.
  const char* block;
  // Appended to the blockset's mask type prefix; the rows share one S-function, so this text is
  // what names the library model.
  const char* model;
  // Dialog entries as text, given to the block as they stand, so numbers and vectors are written
  // as MATLAB expressions.
  std::vector<std::pair<const char*, const char*>> dialog;
  // Position in this list is the input port index.
  std::vector<Source> inputs;
  // Separated by semicolons, in output port order; the number of outputs is derived from this
  // text.
  const char* outputTypes;
  const char* outputWidths;
};

std::vector<IpRow> ipRows() {
  using simhost::fixdt;
  // Shared by the rows, but not always in the same place: the nco row lists channel before valid,
  // the others valid before channel.
  const Source valid{"valid", simhost::booleanType()}, channel{"channel", fixdt(false, 8, 0)};
  // The mixer rows keep full-precision products: 16 + 18 = 34 bits with 15 + 17 = 32 fraction
  // bits. The complex mixer adds two such products, which takes one more bit, hence sfix35_En32.
  // In the fir row the product has 16 + 8 = 24 bits and 8 + 7 = 15 fraction bits, and the 2 bits
  // of growth make sfix26_En15.
  return {
      // 4 channels at 50 of a 400 clock: one wire; 12 + 3 log2(4) bits.
      {"dcic", "DecimatingCIC",
       {{"nInputRate", "50"}, {"nRate", "4"}, {"nstages", "3"}, {"nchan", "4"}, {"ndelay", "1"}},
       {{"x", fixdt(true, 12, 4)}, valid, channel}, "sfix18_En4;boolean;ufix8", ""},
      // Interpolation by 2 with 2 stages: the gain 2 adds 1 bit.
      {"icic", "Interpolating CIC",
       {{"nInputRate", "25"}, {"nRate", "2"}, {"nstages", "2"}, {"nchan", "2"}, {"ndelay", "1"}, {"ndecimation", "1"}},
       {{"x", fixdt(true, 10, 0)}, valid, channel}, "sfix11;boolean;ufix8", ""},
      // 3 taps of sfix8_En7: 2 bits of growth over 8 + 1 integer bits.
      {"fir", "Single Rate FIR",
       {{"nchan", "1"}, {"nband", "1"}, {"ninputRate", "100"}, {"addr", "64"}, {"exposebus", "off"},
        {"rwmode", "Read/Write"}, {"symmetry", "Symmetrical"}, {"recon", "off"},
        {"coef", "fi([0.5 0.25 0.5], 1, 8, 7)"}},
       {{"x", fixdt(true, 16, 8)}, valid, channel}, "sfix26_En15;boolean;ufix8", ""},
      // Three shifts: a 2-bit select.
      {"scale", "Scale",
       {{"shift_vec", "[0 1 -1]"}, {"rndmethod", "Biased"}, {"satmethod", "Symmetric"}},
       {{"x", fixdt(true, 16, 8)}, valid, channel, {"select", fixdt(false, 2, 0)}},
       "sfix12_En6;boolean;ufix8;boolean", ""},
      {"mixer", "Mixer", {},
       {{"x", fixdt(true, 16, 15)}, valid, channel, {"sin", fixdt(true, 18, 17)}, {"cos", fixdt(true, 18, 17)}},
       "sfix34_En32;sfix34_En32;boolean;ufix8", ""},
      {"cmixer", "ComplexMixer", {},
       {{"i", fixdt(true, 16, 15)}, {"q", fixdt(true, 16, 15)}, valid, channel, {"sin", fixdt(true, 18, 17)},
        {"cos", fixdt(true, 18, 17)}},
       "sfix35_En32;sfix35_En32;boolean;ufix8", ""},
      // Two channels on one wire: two slots, an output rate of 200.
      {"nco", "NCO",
       {{"phaseIncrAndInv", "[1000 2000]"}, {"accumBitWidth", "16"}, {"tableSize", "10"}, {"exposebus", "off"},
        {"rwmode", "Read/Write"}, {"phaseIncrAndInvMap", "0"}},
       {channel, valid, {"phase", fixdt(false, 16, 0)}, {"sync", simhost::booleanType()}, {"bank", fixdt(false, 8, 0)}},
       "sfix12_En11;sfix12_En11;boolean;ufix8;ufix8", ""},
      // Three viewed channels: a vector of three held values.
      {"view", "Channel Viewer",
       {{"nchans", "4"}, {"chan_vector", "[0 1 2]"}, {"outsvalid", "on"}},
       {{"x", fixdt(true, 16, 8)}, valid, channel}, "sfix16_En8;boolean;ufix8", "3;1;1"},
      // Library models without an IP block of the kit.
      {"recip", "Reciprocal", {}, {{"x", fixdt(true, 16, 8)}}, "sfix16_En8", ""},
      {"other", "Some Future Block", {}, {{"x", fixdt(true, 16, 8)}}, "sfix16_En8", ""},
  };
}

// top/dev/ip holds one library block per row, each input fed by a source.
struct IpModel {
  simhost::Model m{"top"};
  IpModel() {
    m.addSubsystem("top/dev");
    m.addSubsystem("top/dev/ip");
    for (const IpRow& row : ipRows()) {
      const std::string path = std::string("top/dev/ip/") + row.block;
      // One more than the separators: "sfix18_En4;boolean;ufix8" has two, so three outputs. A new
      // row must not end its list with a semicolon, which would count an extra output.
      const size_t outputs = std::count(row.outputTypes, row.outputTypes + std::strlen(row.outputTypes), ';') + 1;
      auto& b = m.addSFunction(path, "sfc_test_prim",
                               {"'x'", std::to_string(row.inputs.size()), std::to_string(outputs),
                                std::string("'") + row.outputTypes + "'", std::string("'") + row.outputWidths + "'"});
      b.maskType(std::string("Ostrel Advanced Blockset ") + row.model);
      for (const auto& [name, value] : row.dialog) b.param(name, value);
      // Each source is placed beside its block under the block's name, such as
      // top/dev/ip/dcic_valid, so that rows which all have a "valid" input do not collide.
      for (size_t i = 0; i < row.inputs.size(); ++i) {
        const Source& s = row.inputs[i];
        auto& src = m.addSource(path + "_" + s.name, s.type, std::vector<double>(static_cast<size_t>(s.width), 0.0));
        if (s.width > 1) src.width(s.width);
        m.connect(src.out(0), b.in(static_cast<int>(i)));
      }
    }
  }
};

// The model is built and compiled while the fixture is constructed. The tree takes model.m in its
// initializer, so model has to stay declared before it.
struct IpTest : ::testing::Test, sfunc_test::KitState {
  IpModel model;
  sfunc_test::CompiledTree tree{model.m};
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use tree.top
    // without checking it again.
    ASSERT_TRUE(tree.top) << tree.error;
    // The fir row's coefficients are written as a fi(...) call, so the host needs that function
    // before a test body translates the model.
    matlab::testing::addFiFunction(tree.sim.host());
    // The 400 is the clock that the rates of the rows are measured against. The mixer's dialog is
    // empty, yet its row expects an input rate of 400.
    tree.addSignals("top", 400.0);
    tree.addDevice("top/dev");
  }
  // These helpers build expected values in the same context as the design. Equal values made in
  // one context are one object, which is why the tests can compare get_ptr() results; a value from
  // another context would not match.
  PureValueRef text(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  PureValueRef key(const vorsk::StaticString& k) const { return k.get(ctx); }
  PureValueRef num(long n) const { return vorsk::NumberValue::fromInt64(n, 0, ctx); }
  PureValueRef real(double d) const { return vorsk::NumberValue::get(d, ctx); }
  PureValueRef tuple(const std::vector<PureValueRef>& e) const { return vorsk::PureTupleValue::get(e, ctx); }
};

// Checks only what a row lists. A parameter, port or wire that the translation adds beyond the row
// is not reported; the icic row, for one, leaves out the delay count and the cmixer row names no
// parameters.
TEST_F(IpTest, EachLibraryIpBlockBecomesTheKitsIpBlockWithItsDialogsParameters) {
  using namespace vorsk;
  tree.top->AddModelToHierarchy(design);
  // Models are found by their full path, blocks within a model by their short name.
  vorsk::Model* ip = design.getModel(text("top/dev/ip"));
  ASSERT_NE(ip, nullptr);
  auto k = [&](const StaticString& s) { return key(s); };
  // Expected form of one translated block. Keys are held as pointers to the kit's constants and
  // turned into values of the test's context when they are compared.
  struct Expect {
    const char* block;
    const StaticString* type;
    std::vector<std::pair<const StaticString*, PureValueRef>> params;
    std::vector<PureValueRef> ports;
    std::vector<PureValueRef> wires;
  };
  const PureValueRef v = k(A_PORT_VALID), c = k(A_PORT_CHANNEL), wv = k(A_WIRE_VALID), wc = k(A_WIRE_CHANNEL);
  // Some values are derived rather than copied from the dialog. Decimation by 4 becomes the rate
  // factor 1/4 = 0.25, while interpolation by 2 stays 2. The NCO's two increments share one wire,
  // so they form one inner tuple, and 400 / 2 slots gives the rate 200. In sfixed(6, 6) the two
  // numbers are integer bits with the sign, and fraction bits: together sfix12_En6, the scale
  // block's compiled output. Unsupported blocks have ports and wires numbered from 0 instead of
  // named ones.
  const std::vector<Expect> rows = {
      {"dcic", &A_CIC_BLOCK,
       {{&A_CIC_SCALE_TYPE, k(A_CIC_SCALE_DECIM)}, {&A_CIC_INPUT_RATE, real(50)}, {&A_CIC_RATE_FACTOR, real(0.25)},
        {&A_CIC_STAGE_COUNT, num(3)}, {&A_CIC_CHANNEL_COUNT, num(4)}, {&A_CIC_DELAY_COUNT, num(1)}, {&A_CIC_FINAL_DECIM, num(1)}},
       {k(A_CIC_PORT_DATA), v, c}, {k(A_CIC_WIRE_DATA), wv, wc}},
      {"icic", &A_CIC_BLOCK,
       {{&A_CIC_SCALE_TYPE, k(A_CIC_SCALE_INTERP)}, {&A_CIC_INPUT_RATE, real(25)}, {&A_CIC_RATE_FACTOR, real(2)},
        {&A_CIC_STAGE_COUNT, num(2)}, {&A_CIC_CHANNEL_COUNT, num(2)}, {&A_CIC_FINAL_DECIM, num(1)}},
       {k(A_CIC_PORT_DATA), v, c}, {k(A_CIC_WIRE_DATA), wv, wc}},
      {"fir", &A_FIR_BLOCK,
       {{&A_FIR_CHANNEL_COUNT, num(1)}, {&A_FIR_INPUT_RATE, real(100)}, {&A_FIR_INTERP_FACTOR, num(1)},
        {&A_FIR_DECIM_FACTOR, num(1)}, {&A_FIR_BAND_COUNT, num(1)},
        {&A_FIR_COEFS, tuple({tuple({real(0.5), real(0.25), real(0.5)})})},
        {&A_FIR_COEFS_TYPE, NumTypeSpec::sfixed(1, 7).toValue(ctx)}, {&A_FIR_SHAPE_TYPE, k(A_FIR_SHAPE_SYMMETRICAL)},
        {&A_FIR_RECON, k(A_FALSE)}, {&A_BUS_EXPOSE, k(A_FALSE)}, {&A_MERIDEL_MM_INTERFACE_NAME, text("bus")},
        {&A_BUS_BASE_ADDR, num(64)}},
       {k(A_FIR_PORT_DATA), v, c}, {k(A_FIR_WIRE_DATA), wv, wc}},
      {"scale", &A_SCALE_BLOCK,
       {{&A_SCALE_SHIFT_VECTOR, tuple({num(0), num(1), num(-1)})}, {&A_SCALE_OUTPUT_TYPE, NumTypeSpec::sfixed(6, 6).toValue(ctx)},
        {&A_SCALE_ROUNDING_MODE, text("Biased")}, {&A_SCALE_SATURATE_MODE, text("Symmetric")}},
       {k(A_SCALE_PORT_DATA), v, c, k(A_SCALE_PORT_SHIFT)}, {k(A_SCALE_WIRE_DATA), wv, wc, k(A_SCALE_WIRE_OVERFLOW)}},
      {"mixer", &A_MIXER_BLOCK,
       {{&A_MIXER_INPUT_RATE, real(400)}, {&A_MIXER_CHANNEL_COUNT, num(1)}, {&A_MIXER_FREQ_COUNT, num(1)}},
       {k(A_MIXER_PORT_REAL), v, c, k(A_MIXER_PORT_SIN), k(A_MIXER_PORT_COS)},
       {k(A_MIXER_WIRE_REAL), k(A_MIXER_WIRE_QUAD), wv, wc}},
      {"cmixer", &A_MIXER_BLOCK, {},
       {k(A_MIXER_PORT_REAL), k(A_MIXER_PORT_QUAD), v, c, k(A_MIXER_PORT_SIN), k(A_MIXER_PORT_COS)},
       {k(A_MIXER_WIRE_REAL), k(A_MIXER_WIRE_QUAD), wv, wc}},
      {"nco", &A_NCO_BLOCK,
       {{&A_NCO_PHASE_DATA, tuple({tuple({num(1000), num(2000)})})}, {&A_NCO_ACCUM_BIT_COUNT, num(16)},
        {&A_MQX_NCO_TABLE_BITS, num(10)}, {&A_NCO_OUTPUT_RATE, real(200)},
        {&A_NCO_OUTPUT_TYPE, NumTypeSpec::sfixed(1, 11).toValue(ctx)}, {&A_BUS_EXPOSE, k(A_FALSE)},
        {&A_BUS_BASE_ADDR, num(0)}},
       {c, v, k(A_NCO_PORT_PHASE), k(A_NCO_PORT_SYNC), k(A_NCO_PORT_BANK)},
       {k(A_NCO_WIRE_SIN), k(A_NCO_WIRE_COS), wv, wc, k(A_NCO_WIRE_BANK)}},
      {"view", &A_CHANVIEW_BLOCK, {{&A_CHANVIEW_INPUT_COUNT, num(4)}}, {k(A_CHANVIEW_PORT_DATA), v, c},
       {num(0), num(1), num(2), wv, wc}},
      {"recip", &A_UNSUPPORTED_BLOCK, {}, {num(0)}, {num(0)}},
      {"other", &A_UNSUPPORTED_BLOCK, {}, {num(0)}, {num(0)}},
  };
  for (const Expect& row : rows) {
    SCOPED_TRACE(row.block);
    vorsk::Block* b = ip->getBlock(text(row.block));
    // Ends the whole test at the first missing block, since b is dereferenced below; later rows
    // are then not looked at.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParam(k(A_BLOCK_TYPE)).get_ptr(), k(*row.type).get_ptr());
    EXPECT_EQ(b->getParam(k(A_SIMULINK_PATH)).get_ptr(), text(std::string("top/dev/ip/") + row.block).get_ptr());
    for (const auto& [param, value] : row.params)
      EXPECT_EQ(b->getParam(key(*param)).get_ptr(), value.get_ptr()) << param->getString();
    for (const PureValueRef& port : row.ports) EXPECT_NE(b->getPort(port), nullptr) << port->toString();
    for (const PureValueRef& wire : row.wires) EXPECT_NE(b->getWire(wire), nullptr) << wire->toString();
  }
  // The viewer's numbered wires are packed into its vector output.
  vorsk::Block* pack = ip->getBlock(text("view_pack"));
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->getParam(k(A_BLOCK_TYPE)).get_ptr(), k(A_VPACK_BLOCK).get_ptr());
  // Compares addresses, so port w of the pack block must be driven by the viewer's own wire w and
  // not by a wire of the same type. There are three because chan_vector lists three channels,
  // although nchans is 4.
  for (long w = 0; w < 3; ++w)
    EXPECT_EQ(&pack->getPort(num(w))->getWire(), ip->getBlock(text("view"))->getWire(num(w))) << w;
}

TEST_F(IpTest, TheKitsIpHandlersTypeTheBlocksAsTheHostCompiledThem) {
  tree.top->AddModelToHierarchy(design);
  // Drops what the translation itself reported, so that the check below sees messages of the type
  // passes alone.
  listener.clear();
  test_design::TypeRun run = test_design::runTypePasses(design);
  ASSERT_NE(run.types, nullptr);
  EXPECT_TRUE(listener.messages.empty()) << ::testing::PrintToString(listener.lines());
  int checked = 0;
  sfunc_test::expectPinnedTypes(*run.types, *design.getModel(text("top")), {}, ctx, checked);
  // Guards against a comparison that passes because it found nothing to compare. It is a floor and
  // not an exact count: the rows' type lists alone name 31 outputs.
  EXPECT_GE(checked, 25);
}

} // namespace
