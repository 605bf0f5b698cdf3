// The kit-flow generator: its component-to-block-type map, the interface
// wire sets, the one-unit design builder (blocks, wires, connections,
// parameters, option keys, core objects and its refusals), the parameters
// generation sets and the test-vector driver's entry.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "classic_flow_test_support.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/system_generator_vorsk.h"
#include "mqx_common/units.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fxp/hw_fp_to_fxp.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace {

using cmdline::SystemGeneratorVORSK;

// Looked up on every call rather than cached, so the helpers below work with whichever context is
// current when a test runs them.
vorsk::Context* ctx() { return vorsk::ContextMgr::get(); }
vorsk::PureValueRef key(const vorsk::StaticString& k) { return vorsk::PureValueRef(k.get(ctx())); }
// Integer keys address the data ports of a block by position, while string keys address blocks by
// name and the ports of outputBlock.
vorsk::PureValueRef num(int n) { return vorsk::PureValueRef(vorsk::NumberValue::get(n, ctx())); }
vorsk::PureValueRef str(const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx())); }

// Values are compared by their text. A parameter that was never set reads "none", so "none" in an
// expectation means that the parameter must be absent.
std::string text(const vorsk::ValueRefBase<const vorsk::Value>& v) { return v.valid() ? v->toString() : "none"; }

// Records the blocks and wires of a design as they are born.
class Births : public vorsk::DesignListener {
public:
  // A node directly under a model counts as a block and any other node with a parent as a wire; a
  // node without a parent is skipped. The order of the two lists is the order of creation, which
  // the design test compares.
  void notifyBirth(vorsk::Node* node) override {
    const vorsk::Node* parent = node->getParent();
    if (dynamic_cast<const vorsk::Model*>(parent))
      blocks.push_back(node->getName()->toString());
    else if (parent)
      wires.push_back(parent->getName()->toString() + "." + node->getName()->toString());
  }
  // fresh() registers the same listener again without emptying these lists, so they describe a
  // single design only in a test that builds once.
  std::vector<std::string> blocks, wires;
};

// "BLOCK.WIRE" of the wire connected to the block's input, "none" without.
std::string inputOf(vorsk::Block& block, const vorsk::PureValueRef& port) {
  // The port's parameter holds the connection, and an unconnected port gives a null wire. A
  // connected one reads, for example, "inBlock.a": the source block, then its wire.
  vorsk::Wire* w = vorsk::getWireFromParam(block[port]);
  return w ? w->getBlock().getName()->toString() + "." + w->getName()->toString() : "none";
}

// One run of the design builder on a model of its own.
class KitFlowBuilder : public arithforge_test::WorkingDirectoryTest {
protected:
  // The target keeps the address of the device and the settings keep the address of the target, so
  // all three have to live as long as the fixture. The 50.0f comes back as the clock frequency in
  // the generation test.
  KitFlowBuilder() : device("Helvane V", "2"), target{&device, 50.0f} {
    settings.target = &target;
    design = std::make_unique<vorsk::Design>(ctx());
    // Registered before a model or block exists, so that no birth is missed.
    design->addDesignListener(&births);
  }
  // The generator goes first because it works on the unit and the design. The types of the ports
  // belong to the fixture and are released once neither user is left.
  ~KitFlowBuilder() override {
    generator.reset();
    design.reset();
    releasePortTypes(inputs);
    releasePortTypes(outputs);
  }

  // The operator of the command line, its records and the generator.
  void prepare(std::vector<const char*> args, int hasEnable = 0) {
    ::testing::internal::CaptureStdout();
    // Fills the port lists and the testing record, including the component number that the unit
    // needs next. What it prints is captured and dropped, to keep it out of the output that tests
    // compare.
    texts = fetchUnitOperator(args, inputs, outputs, testing);
    ::testing::internal::GetCapturedStdout();
    unit = std::make_unique<UnitSpec>(testing.component, texts, "topModel", inputs, outputs, hasEnable, &target,
                                      vorsk::FunctionGenerationOptions());
    // The generator gets pointers, not copies: a test may change the settings or the unit after
    // prepare() and the next generator call sees the change.
    generator = std::make_unique<SystemGeneratorVORSK>(unit.get(), &settings);
    model = vorsk::Model::create(*design, "topModel");
  }
  // Starts again with a new design.
  void fresh() {
    // The old generator has to go before the design it worked on is replaced. The old unit stays
    // until the next prepare() overwrites it.
    generator.reset();
    releasePortTypes(inputs);
    releasePortTypes(outputs);
    design = std::make_unique<vorsk::Design>(ctx());
    design->addDesignListener(&births);
    // The model belonged to the design just replaced, so the pointer must not be used again before
    // prepare() creates a new one.
    model = nullptr;
  }
  // Builds at once, so interface style, unit mode and the testing switches have to be set
  // beforehand. Tests that alter the unit itself call prepare() and then the builder on their own.
  void build(std::vector<const char*> args, int hasEnable = 0) {
    prepare(std::move(args), hasEnable);
    generator->setupSingleUnitModelDesign(*model, testing);
  }
  vorsk::Block& block(const std::string& name) {
    vorsk::Block* b = dynamic_cast<vorsk::Block*>(model->getChild(str(name)));
    EXPECT_NE(b, nullptr) << name;
    return *b;
  }
  std::string typeOf(const std::string& name) { return text(block(name).getParam(key(vorsk::A_BLOCK_TYPE))); }
  // The option keys the builder pushed, with values where they carry one.
  std::vector<std::string> optionKeys() const {
    // Each option becomes "key" or "key=value", in the order it was pushed. The value classes are
    // separate instantiations of one template, so a cast is tried for each value type in use; an
    // option that matches none of them keeps the bare key.
    std::vector<std::string> keys;
    for (vorsk::FunctionGenerationOption* o : generator->generationOptions().mOptions) {
      std::string k = std::to_string(o->getKey());
      if (auto* v = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionCmpTypes>*>(o))
        k += "=" + std::to_string(v->getValue());
      if (auto* v = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::FunctionGenerationOptionFPAddTypes>*>(o))
        k += "=" + std::to_string(v->getValue());
      if (auto* v = dynamic_cast<vorsk::FunctionGenerationOptionValue<int>*>(o)) k += "=" + std::to_string(v->getValue());
      if (auto* v = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType>*>(o))
        k += "=" + std::to_string(v->getValue().exponentWidth) + "," + std::to_string(v->getValue().fractionWidth);
      // Written as width, fraction, sign: the operator FPToFXP 8 23 16 8 1 gives "10=16,8,1".
      if (auto* v = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFXPType>*>(o))
        k += "=" + std::to_string(v->getValue().width) + "," + std::to_string(v->getValue().fraction) + "," +
             std::to_string(v->getValue().sign);
      keys.push_back(k);
    }
    return keys;
  }

  // Declared first, so it is constructed before and destroyed after the members that hold nodes
  // and values of the context.
  vorsk::ContextMgr scope;
  DeviceSpec device;
  TargetSpec target;
  // Tests that leave unitMode alone rely on its default, which builds a datapath and sets the core
  // objects.
  GenerationSettings settings;
  TestingOptions testing;
  // The types these ports point to are released by the fixture, so a test that swaps in a type of
  // its own must do so in the unit's lists, not here.
  PortSpecList inputs, outputs;
  std::vector<std::string> texts;
  // Stands ahead of the design, so the listener outlives the design it is registered with.
  Births births;
  std::unique_ptr<vorsk::Design> design;
  // Not owned here: it is created inside the design and goes with it.
  vorsk::Model* model = nullptr;
  std::unique_ptr<UnitSpec> unit;
  std::unique_ptr<SystemGeneratorVORSK> generator;
};

// ---------------------------------------------------------------- the block-type map

TEST_F(KitFlowBuilder, BlockTypeMap) {
  prepare({"FPAdd", "8", "23"});
  SystemGeneratorVORSK& g = *generator;
  // The counts are checked before the other lookups because a lookup can change the map: asking
  // for the missing type 15 leaves an empty entry behind, 52 to 53, and asking again adds nothing.
  EXPECT_EQ(g.blockTypeCount(), 52u);
  EXPECT_FALSE(g.getBlockType(15).valid());
  EXPECT_EQ(g.blockTypeCount(), 53u);
  EXPECT_FALSE(g.getBlockType(15).valid());
  EXPECT_EQ(g.blockTypeCount(), 53u);
  for (componentType t : {11, 12, 16, 17, 18, 22, 25, 42, 43, 44, 45, 46, 47, 61, 66, 67, 75, 80, 1000})
    EXPECT_FALSE(g.getBlockType(t).valid()) << t;
  struct Row {
    componentType type;
    const vorsk::StaticString& block;
  };
  // Types 49 to 54 stand for the comparison parameters -2 to 3, the type minus 51. Types 50 and 52
  // share one block: -1 means a <= b, which needs the operands swapped, as the mirrored comparator
  // test below checks.
  const Row rows[] = {{49, vorsk::A_CMP_LT_BLOCK}, {53, vorsk::A_CMP_LT_BLOCK}, {50, vorsk::A_CMP_GE_BLOCK},
                      {52, vorsk::A_CMP_GE_BLOCK}, {51, vorsk::A_CMP_EQ_BLOCK}, {54, vorsk::A_CMP_NE_BLOCK},
                      {20, vorsk::A_DIVIDE_BLOCK}, {21, vorsk::A_DIVIDE_BLOCK}, {56, vorsk::A_SIN_BLOCK},
                      {59, vorsk::A_SIN_BLOCK},    {57, vorsk::A_COS_BLOCK},    {58, vorsk::A_COS_BLOCK},
                      {10, vorsk::A_CAST_BLOCK},   {92, vorsk::A_POW_BLOCK},    {55, vorsk::A_COMPARECTRL_BLOCK},
                      // The trees are adder blocks the unit factory expands.
                      {94, vorsk::A_ADD_BLOCK},    {100, vorsk::A_ADD_BLOCK}};
  for (const Row& row : rows) {
    // The constant's own value object, the same on every lookup.
    EXPECT_EQ(g.getBlockType(row.type).get_ptr(), row.block.get(ctx()).get_ptr()) << row.type;
    EXPECT_EQ(g.getBlockType(row.type).get_ptr(), g.getBlockType(row.type).get_ptr());
  }
}

// The fourth class must answer to both casts. Storing it as a pointer to InterfaceWires also
// compiles only while that base is unambiguous, so the two sides have to share it.
TEST(KitFlowInterfaceWires, DowncastsFollowTheClass) {
  std::unique_ptr<cmdline::InterfaceWires> sets[] = {
      std::make_unique<cmdline::InterfaceWires>(std::vector<vorsk::Wire*>{}),
      std::make_unique<cmdline::ChanValidInterfaceWires>(nullptr, nullptr, std::vector<vorsk::Wire*>{}),
      std::make_unique<cmdline::EnableInterfaceWires>(nullptr, std::vector<vorsk::Wire*>{}),
      std::make_unique<cmdline::ChanValidEnableInterfaceWires>(nullptr, nullptr, nullptr,
                                                               std::vector<vorsk::Wire*>(2, nullptr))};
  // The columns are the channel/valid cast and the enable cast, the rows the four sets in order.
  // Null wires are enough, as only the classes and the number of data wires are examined.
  const bool expected[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dynamic_cast<cmdline::ChanValidInterfaceWires*>(sets[k].get()) != nullptr, expected[k][0]) << k;
    EXPECT_EQ(dynamic_cast<cmdline::EnableInterfaceWires*>(sets[k].get()) != nullptr, expected[k][1]) << k;
  }
  // One shared set of data wires.
  EXPECT_EQ(sets[3]->getWires().size(), 2u);
}

// ---------------------------------------------------------------- the design

struct Switches {
  // 0 adds a valid and a channel wire beside the data, 1 carries the data alone.
  int interfaceStyle;
  // 0 leaves the enable out. 1 and 2 both add one and give the same blocks and wires here; 3 is
  // refused in the death test.
  int hasEnable;
  // Selects what stands between xIn and xOut: one block for 0, the blocks of the core for 1. A
  // value of 2 is refused.
  int unitMode;
};
void PrintTo(const Switches& s, std::ostream* os) {
  *os << "style " << s.interfaceStyle << ", enable " << s.hasEnable << ", unit mode " << s.unitMode;
}

// Every parameter set runs on a new fixture object, so the recorded births belong to one design.
class KitFlowDesign : public KitFlowBuilder, public ::testing::WithParamInterface<Switches> {};

TEST_P(KitFlowDesign, BlocksWiresAndConnections) {
  const Switches s = GetParam();
  settings.interfaceStyle = s.interfaceStyle;
  // The operators differ by mode because FPAdd has no block type and can only be built as a
  // datapath. Both have two operands a and b and one result q, so the interface expectations are
  // shared.
  settings.unitMode = s.unitMode;
  // Unit mode 0 places a block of the operator's type; mode 1 a datapath.
  if (s.unitMode == 0)
    build({"FPHypot", "8", "23"}, s.hasEnable);
  else
    build({"FPAdd", "8", "23"}, s.hasEnable);
  const bool cv = s.interfaceStyle == 0, en = s.hasEnable != 0;

  // Blocks in creation order (the datapath's blocks between xIn and xOut).
  std::vector<std::string> interfaceBlocks;
  // The blocks of a datapath are only counted, since their names and number are the core's affair.
  // The interface blocks around them are compared exactly.
  std::size_t datapath = 0;
  bool afterXIn = false;
  for (const std::string& b : births.blocks) {
    if (b == "xIn") afterXIn = true;
    // Cleared before the test below, so that xOut itself is listed as an interface block.
    if (b == "xOut") afterXIn = false;
    if (afterXIn && b != "xIn" && s.unitMode == 1)
      ++datapath;
    else
      interfaceBlocks.push_back(b);
  }
  // With style 0, an enable and unit mode 0 this gives ten blocks: inBlock, validTypePin,
  // channelTypePin, enableTypePin, dataTypePin0, dataTypePin1, xIn, topModel, xOut, outputBlock.
  std::vector<std::string> expected{"inBlock"};
  if (cv) expected.insert(expected.end(), {"validTypePin", "channelTypePin"});
  if (en) expected.push_back("enableTypePin");
  expected.insert(expected.end(), {"dataTypePin0", "dataTypePin1", "xIn"});
  if (s.unitMode == 0) expected.push_back("topModel");
  expected.insert(expected.end(), {"xOut", "outputBlock"});
  EXPECT_EQ(interfaceBlocks, expected);
  if (s.unitMode == 1) {
    EXPECT_GT(datapath, 0u);
  }

  // The wires of inBlock, in creation order.
  std::vector<std::string> inWires;
  // Keeps the names that start with "inBlock." and cuts off those eight characters.
  for (const std::string& w : births.wires)
    if (w.rfind("inBlock.", 0) == 0) inWires.push_back(w.substr(8));
  std::vector<std::string> expectedIn;
  if (cv) expectedIn.insert(expectedIn.end(), {"xIn_v", "xIn_c"});
  if (en) expectedIn.push_back("en");
  expectedIn.insert(expectedIn.end(), {"a", "b"});
  EXPECT_EQ(inWires, expectedIn);

  // xIn: its type and its inputs.
  vorsk::Block& xIn = block("xIn");
  EXPECT_EQ(typeOf("xIn"), text(key(cv ? vorsk::A_CHANNEL_IN_BLOCK : vorsk::A_SIGNAL_IN_BLOCK)));
  EXPECT_EQ(inputOf(xIn, key(vorsk::A_PORT_VALID)), cv ? "inBlock.xIn_v" : "none");
  EXPECT_EQ(inputOf(xIn, key(vorsk::A_PORT_CHANNEL)), cv ? "inBlock.xIn_c" : "none");
  // The enable takes data input 0 of xIn and moves the operands up by one: a and b sit at 0 and 1
  // without it, at 1 and 2 with it.
  const int first = en ? 1 : 0;
  if (en) {
    EXPECT_EQ(inputOf(xIn, num(0)), "inBlock.en");
  }
  EXPECT_EQ(inputOf(xIn, num(first)), "inBlock.a");
  EXPECT_EQ(inputOf(xIn, num(first + 1)), "inBlock.b");

  // The type pins: type and pinned wire.
  EXPECT_EQ(inputOf(block("dataTypePin0"), num(0)), "inBlock.a");
  // The fraction width comes first here, the reverse of the command line's 8 23.
  EXPECT_EQ(text(block("dataTypePin1").getParam(key(vorsk::A_TYPE_PIN_TYPE))),
            text(vorsk::NumTypeSpec::sfloatIEEE(23, 8).toValue(ctx())));
  if (cv) {
    EXPECT_EQ(inputOf(block("validTypePin"), num(0)), "inBlock.xIn_v");
    EXPECT_EQ(text(block("channelTypePin").getParam(key(vorsk::A_TYPE_PIN_TYPE))),
              text(vorsk::NumTypeSpec::ufixed(8, 0).toValue(ctx())));
  }
  if (en) {
    EXPECT_EQ(inputOf(block("enableTypePin"), num(0)), "inBlock.en");
  }
  for (const char* pin : {"dataTypePin0", "dataTypePin1"})
    EXPECT_EQ(typeOf(pin), text(key(vorsk::A_TYPE_PIN_BLOCK)));

  // The unit in mode 0.
  if (s.unitMode == 0) {
    vorsk::Block& u = block("topModel");
    EXPECT_EQ(typeOf("topModel"), text(key(vorsk::A_HYPOT_BLOCK)));
    if (en) {
      EXPECT_EQ(inputOf(u, num(0)), "xIn.0");
    }
    // The outputs of xIn carry the numbers of its inputs, so the same shift applies on the unit's
    // side: with an enable, a arrives through xIn.1.
    EXPECT_EQ(inputOf(u, num(first)), "xIn." + std::to_string(first));
    EXPECT_EQ(inputOf(u, num(first + 1)), "xIn." + std::to_string(first + 1));
    EXPECT_EQ(inputOf(block("xOut"), num(0)), "topModel." + text(key(vorsk::A_PRIM_WIRE_OUT)));
  }

  // xOut and outputBlock.
  vorsk::Block& xOut = block("xOut");
  EXPECT_EQ(typeOf("xOut"), text(key(cv ? vorsk::A_CHANNEL_OUT_BLOCK : vorsk::A_SIGNAL_OUT_BLOCK)));
  // Valid and channel run from xIn straight to xOut and do not pass through the unit.
  EXPECT_EQ(inputOf(xOut, key(vorsk::A_PORT_VALID)), cv ? "xIn." + text(key(vorsk::A_WIRE_VALID)) : "none");
  EXPECT_EQ(inputOf(xOut, key(vorsk::A_PORT_CHANNEL)), cv ? "xIn." + text(key(vorsk::A_WIRE_CHANNEL)) : "none");
  // In mode 1 the source is a wire of the core whose name is not fixed here, so it is only checked
  // that something is connected.
  EXPECT_NE(inputOf(xOut, num(0)), "none");
  vorsk::Block& out = block("outputBlock");
  EXPECT_EQ(typeOf("outputBlock"), text(key(vorsk::A_OUTPUT_BLOCK)));
  // The ports of outputBlock are named, not numbered: the valid and channel names come from xOut,
  // the data names from the operator's outputs.
  EXPECT_EQ(inputOf(out, str("xOut_v")), cv ? "xOut." + text(key(vorsk::A_WIRE_VALID)) : "none");
  EXPECT_EQ(inputOf(out, str("xOut_c")), cv ? "xOut." + text(key(vorsk::A_WIRE_CHANNEL)) : "none");
  EXPECT_EQ(inputOf(out, str("q")), "xOut.0");

  // Unit mode 1 sets both core objects; mode 0 neither.
  EXPECT_EQ(generator->getTestModel() != nullptr, s.unitMode == 1);
  EXPECT_EQ(generator->getKernel() != nullptr, s.unitMode == 1);
}

// All twelve combinations of two interface styles, three enable values and two unit modes.
INSTANTIATE_TEST_SUITE_P(Switches, KitFlowDesign,
                         ::testing::Values(Switches{0, 0, 0}, Switches{0, 1, 0}, Switches{0, 2, 0}, Switches{1, 0, 0},
                                           Switches{1, 1, 0}, Switches{1, 2, 0}, Switches{0, 0, 1}, Switches{0, 1, 1},
                                           Switches{0, 2, 1}, Switches{1, 0, 1}, Switches{1, 1, 1}, Switches{1, 2, 1}),
                         [](const ::testing::TestParamInfo<Switches>& info) {
                           return "style" + std::to_string(info.param.interfaceStyle) + "_enable" +
                                  std::to_string(info.param.hasEnable) + "_mode" + std::to_string(info.param.unitMode);
                         });

TEST_F(KitFlowBuilder, UnitModeZeroOutputsAndMirroredComparators) {
  settings.unitMode = 0;
  build({"FPCompare", "8", "23", "-1"});
  // a <= b is built as b >= a.
  EXPECT_EQ(typeOf("topModel"), text(key(vorsk::A_CMP_GE_BLOCK)));
  // Without an enable a is xIn.0 and b is xIn.1, so input 0 of the comparator has to read b.
  EXPECT_EQ(inputOf(block("topModel"), num(0)), "xIn.1");
  EXPECT_EQ(inputOf(block("topModel"), num(1)), "xIn.0");
}

TEST_F(KitFlowBuilder, UnitModeZeroTwoOutputs) {
  settings.unitMode = 0;
  build({"FPSinCosX", "8", "23"});
  EXPECT_EQ(inputOf(block("xOut"), num(0)), "topModel." + text(key(vorsk::A_PRIM_WIRE_OUT)));
  // The second result leaves the unit on its auxiliary wire and keeps position 1 through xOut to
  // the port "c".
  EXPECT_EQ(inputOf(block("xOut"), num(1)), "topModel." + text(key(vorsk::A_PRIM_WIRE_AUX)));
  EXPECT_EQ(inputOf(block("outputBlock"), str("c")), "xOut.1");
}

TEST_F(KitFlowBuilder, InputSignalsGetNewTypesAndTheUnitsName) {
  prepare({"FXPToFP", "16", "8", "1", "8", "23"});
  // The builder's steps are called one by one to reach the signals they pass on: the input block
  // yields the wires, and both the type pins and the signals are made from those wires.
  auto* wires = generator->setupInputWires(*model, *generator->setupInputBlock(*model));
  generator->setupInputTypePins(*model, *wires);
  // Fixed point: signed, integer bits = width - fraction.
  EXPECT_EQ(text(block("dataTypePin0").getParam(key(vorsk::A_TYPE_PIN_TYPE))),
            text(vorsk::NumTypeSpec::fixed(true, 8, 8).toValue(ctx())));
  std::vector<vorsk::Signal*> signals = generator->setupInputSignalVector(*model, *wires);
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0]->name(), "a");
  EXPECT_EQ(signals[0]->basename(), "topModel");
  // The signal must have a type object of its own. The unit's types are released by the fixture,
  // so sharing one would tie the two lifetimes together.
  EXPECT_NE(signals[0]->getType(), inputs[0].type);
  auto* fx = signals[0]->fxp();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->width(), 16);
  EXPECT_EQ(fx->fraction(), 8);
  EXPECT_TRUE(fx->sign());
}

// ---------------------------------------------------------------- option keys and cores

TEST_F(KitFlowBuilder, OptionKeysAndCoresOfTheUnitTable) {
  struct Row {
    std::vector<const char*> args;
    bool faithful, subnormals;
    std::vector<std::string> keys;
    // A reference because type_info objects cannot be copied; they last for the whole program.
    const std::type_info& core;
  };
  // The keys are compared in order. The comparison value is the parameter plus 2, so -2 gives 0
  // and 3 gives 5. For FPAddExpert the third parameter decides whether key 15 is present and the
  // fourth is the value of key 17. Key 0 shows up only in the rows that are not faithful, and key
  // 1 joins it with subnormals.
  const std::vector<Row> rows = {
      {{"FPAdd", "8", "23"}, false, false, {"17=0", "0"}, typeid(CFloatAdd)},
      {{"FPAdd", "8", "23"}, false, true, {"17=0", "0", "1"}, typeid(CFloatAdd)},
      {{"FPAddExpert", "8", "23", "1", "0", "1"}, true, false, {"15", "17=0", "16"}, typeid(CFloatAdd)},
      {{"FPAddExpert", "8", "23", "0", "1", "1"}, true, false, {"17=1", "16"}, typeid(CFloatAdd)},
      {{"FPMul", "8", "23"}, true, false, {"9=8,23"}, typeid(CFloatMult)},
      {{"FPMulExpert", "8", "23", "8", "23", "8", "23", "1"}, true, false, {"9=8,23", "15"}, typeid(CFloatMult)},
      {{"FPCompare", "8", "23", "-2"}, true, false, {"3=0"}, typeid(DMFloatCompare)},
      {{"FPCompare", "8", "23", "3"}, true, false, {"3=5"}, typeid(DMFloatCompare)},
      {{"FPMaxAbs", "8", "23"}, true, false, {"11", "12"}, typeid(DMFloatMinMax)},
      {{"FPMax", "8", "23"}, true, false, {"12"}, typeid(DMFloatMinMax)},
      {{"FPSinXNoRR", "8", "23"}, true, false, {"4"}, typeid(DMFloatSinX)},
      {{"FPToFXP", "8", "23", "16", "8", "1"}, true, false, {"10=16,8,1", "14=1"}, typeid(DMFPToFxP)},
      {{"FPToFXPExpert", "8", "23", "16", "8", "1", "0"}, true, false, {"10=16,8,1", "14=0"}, typeid(DMFPToFxP)},
      {{"FPToFXPFused", "8", "23", "16", "8", "1"}, true, false, {"10=16,8,1", "14=-1"}, typeid(DMFPToFxP)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0]);
    fresh();
    // Reading the operator writes into this record, so it is reset for each row, and the row's
    // switches are set before build() uses them.
    testing = TestingOptions();
    testing.faithful = row.faithful;
    testing.subnormals = row.subnormals;
    build(row.args);
    EXPECT_EQ(optionKeys(), row.keys);
    ASSERT_NE(generator->getTestModel(), nullptr);
    // Applied to the dereferenced pointer, typeid names the class of the object itself and not the
    // base class that the getter returns.
    EXPECT_EQ(typeid(*generator->getTestModel()), row.core);
    // Two objects of the class.
    EXPECT_NE(dynamic_cast<void*>(generator->getTestModel()), dynamic_cast<void*>(generator->getKernel()));
    EXPECT_TRUE(typeid(*generator->getKernel()) == row.core);
  }
}

TEST_F(KitFlowBuilder, AdderArguments) {
  testing.faithful = false;
  // A format other than single precision, with two different widths, shows a default or a swapped
  // pair that 8 23 tests would let through.
  build({"FPAdd", "5", "10"});
  auto* adder = dynamic_cast<CFloatAdd*>(generator->getTestModel());
  ASSERT_NE(adder, nullptr);
  // The operator's own format; ties to even under correct rounding.
  EXPECT_EQ(adder->getWE(), 5);
  EXPECT_EQ(adder->getWF(), 10);
  EXPECT_EQ(adder->getVariant(), 2);
  EXPECT_FALSE(adder->isFaithful());
  EXPECT_EQ(adder->getTie(), 1);
  EXPECT_EQ(adder->getArchitecture(), 0);
  EXPECT_FALSE(adder->isDegraded());
}

// The multifunction unit's row gives its core's five data inputs, the
// opcode last; a unit whose ports differ from its core's is refused before
// the core builds anything.
TEST_F(KitFlowBuilder, MultifunctionPortsFollowTheCore) {
  build({"FPFusedMultiFunction", "8", "23"});
  ASSERT_EQ(unit->getInputs().size(), 5u);
  // Only the source block is fixed for the two results, not which output of xOut each one takes;
  // the check after them makes sure that xOut is fed by two different wires.
  EXPECT_EQ(inputOf(block("outputBlock"), str("q")).rfind("xOut.", 0), 0u);
  EXPECT_EQ(inputOf(block("outputBlock"), str("qfxp")).rfind("xOut.", 0), 0u);
  EXPECT_NE(inputOf(block("xOut"), num(0)), inputOf(block("xOut"), num(1)));
  fresh();
  prepare({"FPFusedMultiFunction", "8", "23"});
  // Takes away the opcode, the last input, which leaves 4 inputs against the 5 that the core
  // takes.
  unit->inputs.pop_back();
  try {
    generator->setupSingleUnitModelDesign(*model, testing);
    ADD_FAILURE() << "a unit without the opcode input was built";
  } catch (const std::runtime_error& e) {
    // This refusal is an exception that the caller can catch, unlike the restrictions in the death
    // test, which end the process.
    EXPECT_STREQ(e.what(), "Operator 'FPFusedMultiFunction' gives 4 input(s) and 2 output(s), its core "
                           "DMFloatFusedMultiFunction takes 5 and gives 2: the design-kit flow cannot build it");
  }
  unit->inputs = inputs;
}

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the other suites.
class KitFlowBuilderDeathTest : public KitFlowBuilder {};

TEST_F(KitFlowBuilderDeathTest, Refusals) {
  // In this style each death assertion starts the test program anew and the child runs this test
  // up to its statement. Whatever the builder places stays in the child, so the parent can use one
  // model for several refusals.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Output formats that contradict the operator.
  {
    prepare({"FPMul", "8", "23"});
    vorsk::FixedPoint fixed(8, 0, false);
    // The replacement type lives on the stack, so the unit's outputs have to be put back before
    // this block ends.
    unit->outputs[0].type = &fixed;
    EXPECT_EXIT(generator->setupSingleUnitModelDesign(*model, testing), ::testing::ExitedWithCode(100),
                "fpOutType!=NULL");
    unit->outputs = outputs;
  }
  fresh();
  {
    prepare({"FPToFXP", "8", "23", "16", "8", "1"});
    vorsk::FloatingPoint single(8, 23);
    // The opposite mismatch: a floating-point output type on an operator whose core gives fixed
    // point.
    unit->outputs[0].type = &single;
    EXPECT_EXIT(generator->setupSingleUnitModelDesign(*model, testing), ::testing::ExitedWithCode(100),
                "fxpOutType!=NULL");
    unit->outputs = outputs;
  }
  // Types without a row of the unit table, after the interface is placed.
  for (componentType t : {13, 48}) {
    unit->type = t;
    EXPECT_EXIT(
        {
          generator->setupSingleUnitModelDesign(*model, testing);
        },
        ::testing::ExitedWithCode(100), "m_testModel!=NULL && dUnit!=NULL");
  }
  // Back to the type of FPToFXP, so that the next refusals come from the enable value and the unit
  // mode and not from an unknown type.
  unit->type = 11;
  // An enable value outside 0 to 2 gives no enable wire.
  unit->hasEnable = 3;
  EXPECT_EXIT(generator->setupSingleUnitModelDesign(*model, testing), ::testing::ExitedWithCode(100), "eiw!=NULL");
  unit->hasEnable = 0;
  settings.unitMode = 2;
  EXPECT_EXIT(generator->setupSingleUnitModelDesign(*model, testing), ::testing::ExitedWithCode(100),
              "Code should be unreachable");
  settings.unitMode = 0;
  unit->type = 15;
  // Set along with the unit's type, so that the unit and the testing record name the same
  // operator; the prepared one was FPToFXP.
  testing.component = 15;
  EXPECT_EXIT(generator->setupSingleUnitModelDesign(*model, testing), ::testing::ExitedWithCode(100),
              "Operator FPAdd has no block type");
  // Only 0 and 1 select a language. The call needs just the design, as the language is a parameter
  // of the design and not of the model.
  settings.language = 2;
  EXPECT_EXIT(generator->setupLanguageOptions(*design), ::testing::ExitedWithCode(100),
              "Unsupported generation language selected");
}

// ---------------------------------------------------------------- generation

TEST_F(KitFlowBuilder, PopulateWithoutAUnit) {
  prepare({"FPAdd", "8", "23"});
  ::testing::internal::CaptureStdout();
  // Called before generate(), so there is nothing to take vectors from: the call prints its
  // message, returns 0 and leaves the directory empty.
  const int count = generator->populateStimulusFiles(*model, 0, testing);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Run the system generation first\n");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(std::filesystem::is_empty(m_directory));
}

TEST_F(KitFlowBuilder, LanguageParameter) {
  prepare({"FPAdd", "8", "23"});
  settings.language = 1;
  generator->setupLanguageOptions(*design);
  EXPECT_EQ(text(design->getParam(key(vorsk::A_GENERATE_LANGUAGE))), text(str("VERILOG")));
  settings.language = 0;
  // A second call replaces the value of the first, so the language can still be changed on the
  // same design.
  generator->setupLanguageOptions(*design);
  EXPECT_EQ(text(design->getParam(key(vorsk::A_GENERATE_LANGUAGE))), text(str("VHDL")));
}

TEST_F(KitFlowBuilder, GenerationParametersAndTheDesignFile) {
  prepare({"FPAdd", "5", "10"});
  // The two switches behave differently when off: the combinatorial parameter is left out, read as
  // "none" below, while the hard floating-point one is written as false.
  settings.combinatorial = false;
  settings.enableHardFP = false;
  // Both bounds are exact in binary, so widening them to double changes nothing and the texts can
  // be compared.
  testing.errors = {0.5f, 1.0f};
  testing.testCount = 10;
  testing.randomTests = true;
  ::testing::internal::CaptureStdout();
  generator->generate(testing);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("The pipeline depth of the block is "), std::string::npos);
  EXPECT_NE(printed.find("Should have generated 10 tests \n"), std::string::npos);
  // generate() is not given the fixture's design, so the results are read from the design and
  // model that the generator holds.
  vorsk::Design& d = *generator->getDesign();
  vorsk::Model& m = *generator->getModel();
  EXPECT_EQ(text(m.getName()), text(str("topModel")));
  EXPECT_EQ(text(d.getParam(key(vorsk::A_GENERATE_LANGUAGE))), text(str("VHDL")));
  EXPECT_EQ(text(d.getParam(key(vorsk::A_GENERATE_OUTPUT_PATH))), text(str("./topModel")));
  struct Param {
    const vorsk::StaticString& key;
    std::string value;
  };
  const Param params[] = {
      {vorsk::A_SYNTH_OUTPUT_MODE, text(key(vorsk::A_SYNTH_OUTPUT_HDL_ROOT))},
      {vorsk::A_SYNTH_ATB_STM_FILE_MODE, text(key(vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY))},
      {vorsk::A_SYNTH_CLOCK_NAME, text(str("clk"))},
      {vorsk::A_SYNTH_CLOCK_FREQ, text(vorsk::PureValueRef(vorsk::NumberValue::get(50.0, ctx())))},
      {vorsk::A_SYNTH_RESET_NAME, text(str("reset"))},
      {vorsk::A_SYNTH_COMBINATORIAL, "none"},
      {vorsk::A_SYNTH_RESET_ACTIVE_MODE, text(key(vorsk::A_SYNTH_RESET_ACTIVE_HIGH))},
      {vorsk::A_SYNTH_DEVICE_FAMILY, text(str("Helvane V"))},
      {vorsk::A_SYNTH_DEVICE_SPEED_GRADE, text(str("2"))},
      {vorsk::A_SYNTH_DEVICE_PART, text(str("AUTO"))},
      {vorsk::A_SYNTH_DEVICE_ENABLE_HARDFP, text(key(vorsk::A_FALSE))},
      {vorsk::A_SYNTH_ATB_UNIT_RIGUROUS_TESTING, text(key(vorsk::A_TRUE))},
      {vorsk::A_SYNTH_ATB_SUBNORMALS, "none"},
  };
  for (const Param& p : params) EXPECT_EQ(text(m.getParam(key(p.key))), p.value) << text(key(p.key));
  // The ulp bounds in order, widened to doubles.
  const vorsk::PureValueRef ulps = vorsk::PureValueRef(
      vorsk::PureTupleValue::get(vorsk::PureValueRef(vorsk::NumberValue::get(0.5, ctx())),
                                 vorsk::PureValueRef(vorsk::NumberValue::get(1.0, ctx())), ctx()));
  EXPECT_EQ(text(m.getParam(key(vorsk::A_SYNTH_ATB_UNIT_ULP_VALUES))), text(ulps));

  // The design file shows the design before the test-bench parameters.
  vorsk::XMLServices xml;
  // Read into a second design, so that the checks see what was written and not what the generator
  // still has in memory.
  vorsk::Design read(ctx());
  std::ifstream file("somefile.xml");
  xml.fromXML(file, read, [](vorsk::XMLServices::ErrorType, std::int32_t, std::int32_t) { return true; });
  ASSERT_FALSE(file.fail());
  vorsk::Model* readModel = read.getModel(str("topModel"));
  ASSERT_NE(readModel, nullptr);
  // These two are set on the model in memory but missing from the design file, which therefore has
  // to be written before them. The clock name checked last shows that the synthesis parameters
  // were already in place.
  EXPECT_EQ(text(readModel->getParam(key(vorsk::A_SYNTH_ATB_UNIT_RIGUROUS_TESTING))), "none");
  EXPECT_EQ(text(readModel->getParam(key(vorsk::A_SYNTH_ATB_UNIT_ULP_VALUES))), "none");
  EXPECT_EQ(text(readModel->getParam(key(vorsk::A_SYNTH_CLOCK_NAME))), text(str("clk")));
}

} // namespace
