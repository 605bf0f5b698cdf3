// The unit-factory registry: setup functions run for every context set up
// (a repeated hand-over kept once), bindings by interned key, and a test
// factory driven through its protocol by mqx::testing::runFactory on blocks
// whose types the design kit infers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mqx_common/core_bases.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/run_factory.h"
#include "mqx_test_cores.h"
#include "vorsk/block.h"
#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace registry_test {

using Factory = vorsk::CModelGenContext::UnitFactory;

// Setup callbacks are plain function pointers and cannot capture test state, so they report
// through this log. The test clears it before it registers them.
std::vector<std::string> g_setupLog;
// The factory that both setup functions bind. It points at a local of the running test, so it is
// set before a context is constructed and reset to null at the end.
Factory* g_boundFactory = nullptr;

// Binds the square-root key with the flag false, while secondSetup binds its key with true. The
// differing flags let the test see that a lookup returns the flag of its own binding.
void firstSetup(vorsk::CModelGenContext* context) {
  g_setupLog.push_back("first");
  context->setUnitFactory(vorsk::A_SQRT_BLOCK, g_boundFactory, false);
}

void secondSetup(vorsk::CModelGenContext* context) {
  g_setupLog.push_back("second");
  context->setUnitFactory(vorsk::A_CMP_LT_BLOCK, g_boundFactory, true);
}

// Records each call of the protocol; builds a test core's unit.
class RecordingFactory : public Factory {
public:
  // The port count is taken here because numInputs receives no block. It is right only because
  // runFactory calls initParam before numInputs.
  void initParam(const vorsk::Block& block, bool flag) override {
    calls.push_back("initParam " + std::string(flag ? "true" : "false"));
    ports = static_cast<int>(block.port_size());
  }
  // Copies the record before changing it, so seenAtSetup holds just what the caller filled in. The
  // default rounding is 1, so the 0 written here can be recognised later in create and in the
  // run's result.
  void setupParam(FuncUnitInfo& info, const vorsk::Block&) override {
    calls.push_back("setupParam");
    seenAtSetup = info;
    info.rounding = 0;
  }
  CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) override {
    calls.push_back("create " + name);
    seenAtCreate = info;
    // The unit's last input port is tied to VCC here, so that it is not left without a driver. The
    // other ports stay unconnected.
    auto* unit = new CMathFunc(model, name, new mqx_test::TestMeanCore(), true);
    unit->getInPort(unit->countInPorts() - 1)->Connect(unit->GetVCC());
    return unit;
  }
  int numInputs() override {
    calls.push_back("numInputs");
    return ports;
  }
  // Port 1 is answered with a key and the index -1, and the other ports by the base class with no
  // key. One run on a two-port block thus covers both kinds of answer.
  std::pair<vorsk::ValueRefBase<const vorsk::Value>, int> portMap(int i) override {
    calls.push_back("portMap " + std::to_string(i));
    if (i == 1) return {vorsk::ValueRefBase<const vorsk::Value>(vorsk::A_COMPARE_PORT_SELECT), -1};
    return Factory::portMap(i);
  }
  std::vector<std::string> calls;
  FuncUnitInfo seenAtSetup;
  FuncUnitInfo seenAtCreate;
  // Stands until initParam has run, and equals the base factory's answer for numInputs.
  int ports = 1;
};

TEST(MqxRegistry, SetupFunctionsRunOnceEachForEveryContext) {
  // The callback list is static and shared by the whole process, so it is saved here and put back
  // at the end. Otherwise later tests would run these two functions for their own contexts.
  const auto saved = vorsk::CModelGenContext::getSetupCallbacks();
  vorsk::ContextMgr scope;
  RecordingFactory factory;
  g_boundFactory = &factory;
  g_setupLog.clear();
  vorsk::CModelGenContext::addSetupCallback(firstSetup);
  vorsk::CModelGenContext::addSetupCallback(secondSetup);
  // The second hand-over of firstSetup and the null below must leave no trace. Four calls here
  // give two entries per context, first and then second.
  vorsk::CModelGenContext::addSetupCallback(firstSetup);
  vorsk::CModelGenContext::addSetupCallback(nullptr);
  {
    vorsk::CModelGenContext one;
    vorsk::CModelGenContext two;
    // The constructor of a context runs the callbacks, so two contexts give the pair twice, in the
    // order of registration.
    EXPECT_EQ(g_setupLog, (std::vector<std::string>{"first", "second", "first", "second"}));
    for (vorsk::CModelGenContext* context : {&one, &two}) {
      EXPECT_EQ(context->unitFactoryCount(), 2u);
      // Keys compare by their interned value: the constant and the same text
      // made anew find the same binding.
      auto [f, flag] = context->getUnitFactory(vorsk::A_SQRT_BLOCK);
      EXPECT_EQ(f, &factory);
      EXPECT_FALSE(flag);
      const vorsk::ValueRefBase<const vorsk::Value> text(vorsk::StringValue::get("cmpLTBlock", scope.context()));
      auto [g, gFlag] = context->getUnitFactory(text);
      EXPECT_EQ(g, &factory);
      EXPECT_TRUE(gFlag);
      // A key without a binding gives a null factory, not an error.
      EXPECT_EQ(context->getUnitFactory(vorsk::A_DIVIDE_BLOCK).first, nullptr);
    }
    // Binding again replaces.
    RecordingFactory other;
    // The change stays in this context: its count remains 2 because the entry is replaced, and the
    // other context still finds the old factory.
    one.setUnitFactory(vorsk::A_SQRT_BLOCK, &other, true);
    EXPECT_EQ(one.getUnitFactory(vorsk::A_SQRT_BLOCK), std::make_pair(static_cast<Factory*>(&other), true));
    EXPECT_EQ(two.getUnitFactory(vorsk::A_SQRT_BLOCK).first, &factory);
    EXPECT_EQ(one.unitFactoryCount(), 2u);
  }
  // Done before the local factory is destroyed, so no context built afterwards can bind a dangling
  // pointer through these callbacks.
  vorsk::CModelGenContext::setSetupCallbacks(saved);
  g_boundFactory = nullptr;
}

// The base protocol's answers.
TEST(MqxRegistry, TheBaseFactoryAnswers) {
  // Only create is overridden, so each answer checked below comes from the base class.
  class Minimal : public Factory {
  public:
    CMathFunc* create(CModel*, const std::string&, FuncUnitInfo&) override { return nullptr; }
  };
  Minimal minimal;
  EXPECT_FALSE(minimal.m_isFloat);
  EXPECT_EQ(minimal.numInputs(), 1);
  EXPECT_EQ(minimal.numOutputs(), 1);
  EXPECT_EQ(minimal.mapInputIndex(3), 3);
  EXPECT_EQ(minimal.mapOutputIndex(2), 2);
  // An invalid key means that the port is not named by key. In that case runFactory goes on to ask
  // mapInputIndex, as the call list in the next test shows.
  EXPECT_FALSE(minimal.portMap(0).first.valid());
  EXPECT_EQ(minimal.portMap(0).second, -1);
  EXPECT_FALSE(minimal.wireMap(0).valid());
  const FuncUnitInfo info;
  EXPECT_EQ(info.rounding, 1);
  EXPECT_EQ(info.wA, 0);
}

// ---------------------------------------------------------------- runFactory

// Types every port of its block from the parameter "mqxPortType", or from
// "mqxPortType <name>" where the block has one for that port, and every
// wire from "mqxWireType".
class TypingHandler : public vorsk::TypeInferHandler2 {
public:
  // One handler serves every block kind of these tests because it takes the types from block
  // parameters instead of working them out from the block's function. A test sets the types it
  // wants and needs no inference rules.
  void inferStatic(vorsk::TypeInferAPI2& api) const override {
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    const vorsk::PureValueRef portType = vorsk::to_pure(api.getParam(vorsk::StringValue::get("mqxPortType", ctx)));
    const vorsk::PureValueRef wireType = vorsk::to_pure(api.getParam(vorsk::StringValue::get("mqxWireType", ctx)));
    vorsk::NameEnumerator ports = api.getPortNames();
    while (ports.next()) {
      // A parameter that the block does not have comes back invalid. That is the signal to fall
      // back to the common port type.
      const vorsk::PureValueRef own = vorsk::to_pure(
          api.getParam(vorsk::StringValue::get("mqxPortType " + ports.get()->toString(), ctx)));
      api.setPortType(ports.get(), own.valid() ? own : portType);
    }
    vorsk::NameEnumerator wires = api.getWireNames();
    while (wires.next()) api.setWireType(wires.get(), wireType);
  }
};

// A small design in which the kit can infer types for the square-root, less-than, cast and add
// blocks. The handlers are registered before a block is made, and a block of another kind would
// get no types from them.
struct FactoryDesign {
  FactoryDesign() {
    for (const vorsk::StaticString* type : {&vorsk::A_SQRT_BLOCK, &vorsk::A_CMP_LT_BLOCK, &vorsk::A_CAST_BLOCK,
                                            &vorsk::A_ADD_BLOCK})
      ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(type->get(ctx)))
          ->registerOwned<vorsk::TypeInferHandler2>(new TypingHandler());
    top = vorsk::Model::create(design, "top");
  }
  vorsk::PureValueRef str(const std::string& s) const { return vorsk::StringValue::get(s, ctx); }
  // A block of the type with `inputs` ports fed by source blocks, one wire,
  // and the port and wire types.
  vorsk::Block* block(const std::string& name, const vorsk::StaticString& type, int inputs,
                      const vorsk::NumTypeSpec& portType, const vorsk::NumTypeSpec& wireType) {
    // The type parameters must be set before runFactory is called, since the handler reads them
    // when the kit infers the types.
    vorsk::Block* b = vorsk::Block::create(*top, name);
    b->setParam(vorsk::A_BLOCK_TYPE, type);
    b->setParam(str("mqxPortType"), portType.toValue(ctx));
    b->setParam(str("mqxWireType"), wireType.toValue(ctx));
    for (int i = 0; i < inputs; ++i) {
      // Each input needs a wire to refer to, so it gets a source block of its own. With the name
      // root and two inputs these are root_src0 and root_src1, feeding in0 and in1.
      vorsk::Block* source = vorsk::Block::create(*top, name + "_src" + std::to_string(i));
      vorsk::Wire* w = vorsk::Wire::create(*source, "out");
      b->setParam(str("in" + std::to_string(i)), *w);
    }
    vorsk::Wire::create(*b, "out");
    return b;
  }

  // The order of these members matters. They are initialised from top to bottom, so the context
  // exists before the design that takes it, and they are destroyed in reverse, so the design goes
  // first.
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design design{ctx};
  vorsk::Model* top = nullptr;
};

TEST(MqxRegistry, RunFactoryDrivesTheProtocolInOrderAndFillsTheRecord) {
  FactoryDesign d;
  // Fixed-point arguments are integer bits, then fraction bits: sfixed(6, 10) is 16 bits wide. The
  // floating-point one takes the fraction first, so (23, 8) means wF 23 and wE 8.
  const vorsk::NumTypeSpec fixed = vorsk::NumTypeSpec::sfixed(6, 10), single = vorsk::NumTypeSpec::sfloatIEEE(23, 8);
  vorsk::Block* sqrt = d.block("root", vorsk::A_SQRT_BLOCK, 2, fixed, vorsk::NumTypeSpec::ufixed(2, 12));
  CModelOptions options(true);
  CModel model(&options, "generated");
  RecordingFactory factory;
  FuncUnitInfo preset;
  preset.method = 5;
  preset.intParams = {9};
  const mqx::testing::FactoryRun run = mqx::testing::runFactory(factory, *sqrt, &model, "unit7", preset);
  // This list comes from the runner and includes calls that the base class answers. Port 0 has no
  // key, so mapInputIndex follows it; port 1 has one, so mapInputIndex is skipped.
  EXPECT_EQ(run.calls, (std::vector<std::string>{"initParam", "numInputs", "numOutputs", "portMap 0",
                                                 "mapInputIndex 0", "portMap 1", "wireMap 0", "mapOutputIndex 0",
                                                 "setupParam", "create"}));
  // The factory's own log holds just the methods it overrides, which is why numOutputs, wireMap
  // and the index mappings are missing from it.
  EXPECT_EQ(factory.calls, (std::vector<std::string>{"initParam false", "numInputs", "portMap 0", "portMap 1",
                                                     "setupParam", "create unit7"}));
  EXPECT_FALSE(factory.m_isFloat);
  ASSERT_NE(run.unit, nullptr);
  EXPECT_EQ(run.unit->GetModel(), &model);
  EXPECT_EQ(run.unit->GetName(), "unit7");
  EXPECT_EQ(run.numInputs, 2);
  ASSERT_EQ(run.inputs.size(), 2u);
  EXPECT_EQ(run.inputs[0].blockInput, 0);
  EXPECT_TRUE(run.inputs[1].key.get_ptr() == vorsk::A_COMPARE_PORT_SELECT.get_ptr());
  EXPECT_EQ(run.outputs[0].blockOutput, 0);
  // The layer filled the fixed-point types (two ports, then the wire) before
  // setupParam; the preset's other fields stay.
  ASSERT_EQ(factory.seenAtSetup.fixedTypes.size(), 3u);
  // sfixed(6, 10) gives 6 + 10 = 16 bits with 10 of fraction. The wire at index 2 is ufixed(2,
  // 12), so 14 bits and unsigned.
  EXPECT_EQ(factory.seenAtSetup.fixedTypes[0]->width(), 16u);
  EXPECT_EQ(factory.seenAtSetup.fixedTypes[0]->fraction(), 10);
  EXPECT_TRUE(factory.seenAtSetup.fixedTypes[0]->sign());
  EXPECT_EQ(factory.seenAtSetup.fixedTypes[2]->width(), 14u);
  EXPECT_FALSE(factory.seenAtSetup.fixedTypes[2]->sign());
  // No port or wire of this block is floating-point, so the exponent width keeps its default of 0.
  EXPECT_EQ(factory.seenAtSetup.wE, 0u);
  EXPECT_EQ(factory.seenAtSetup.method, 5);
  EXPECT_EQ(factory.seenAtSetup.intParams, std::vector<std::int32_t>{9});
  // What setupParam wrote reaches create and the result.
  EXPECT_EQ(factory.seenAtCreate.rounding, 0);
  EXPECT_EQ(run.info.rounding, 0);

  // A floating-point block: m_isFloat from its first port, wE and wF.
  vorsk::Block* floatRoot = d.block("froot", vorsk::A_SQRT_BLOCK, 1, single, single);
  RecordingFactory floatFactory;
  const mqx::testing::FactoryRun floatRun = mqx::testing::runFactory(floatFactory, *floatRoot, &model, "unit8");
  EXPECT_TRUE(floatFactory.m_isFloat);
  EXPECT_EQ(floatRun.info.wE, 8u);
  EXPECT_EQ(floatRun.info.wF, 23u);
  EXPECT_TRUE(floatRun.info.fixedTypes.empty());
  // The argument overrides the block.
  mqx::testing::runFactory(floatFactory, *floatRoot, &model, "unit9", FuncUnitInfo(), false);
  EXPECT_FALSE(floatFactory.m_isFloat);
  SignalManager::clearCreatedSignals();
}

// m_isFloat follows the block's first data port: enable, valid, channel and
// packet-begin ports and one-bit flags before it are passed over.
TEST(MqxRegistry, RunFactoryTakesTheFloatSettingFromTheFirstDataPort) {
  FactoryDesign d;
  const vorsk::NumTypeSpec single = vorsk::NumTypeSpec::sfloatIEEE(23, 8), flag = vorsk::NumTypeSpec::ufixed(1, 0),
                           fixed = vorsk::NumTypeSpec::sfixed(6, 10);
  // One block layout with the expected setting. The block gets exactly these ports, each with a
  // type of its own.
  struct Row {
    const char* what;
    // Port name and type, in the order the block sorts its ports.
    std::vector<std::pair<std::string, vorsk::NumTypeSpec>> ports;
    bool isFloat;
  };
  // Enable, valid, channel and packet-begin ports are skipped by name, which is why the 8-bit
  // channel is passed over too. Other ports are skipped only as unsigned single bits: sfixed(1, 0)
  // is also one bit wide but signed, so it counts as data and gives false. A block with flags
  // alone has no data port and gives false.
  const std::vector<Row> rows{
      {"a flag before a float", {{"a_flag", flag}, {"b_data", single}}, true},
      {"an enable before a float", {{"portEnable", flag}, {"x", single}}, true},
      {"a channel before a float", {{"portChannel", vorsk::NumTypeSpec::ufixed(8, 0)}, {"x", single}}, true},
      {"valid and packet begin before a float",
       {{"portPacketBegin", flag}, {"portValid", flag}, {"x", single}}, true},
      {"a flag before a fixed-point port", {{"a_flag", flag}, {"b_data", fixed}}, false},
      {"a float before a fixed-point port", {{"a_data", single}, {"b_data", fixed}}, true},
      {"a fixed-point port before a float", {{"a_data", fixed}, {"b_data", single}}, false},
      {"a signed bit is data", {{"a_bit", vorsk::NumTypeSpec::sfixed(1, 0)}, {"b_data", single}}, false},
      {"only flags", {{"a_flag", flag}, {"portEnable", flag}}, false},
  };
  CModelOptions options(true);
  CModel model(&options, "ports");
  int n = 0;
  for (const Row& row : rows) {
    const std::string name = "b" + std::to_string(n++);
    vorsk::Block* b = vorsk::Block::create(*d.top, name);
    b->setParam(vorsk::A_BLOCK_TYPE, vorsk::A_SQRT_BLOCK);
    b->setParam(d.str("mqxPortType"), single.toValue(d.ctx));
    b->setParam(d.str("mqxWireType"), single.toValue(d.ctx));
    for (const auto& [port, type] : row.ports) {
      vorsk::Block* source = vorsk::Block::create(*d.top, name + "_" + port);
      b->setParam(d.str(port), *vorsk::Wire::create(*source, "out"));
      b->setParam(d.str("mqxPortType " + port), type.toValue(d.ctx));
    }
    vorsk::Wire::create(*b, "out");
    std::vector<std::string> order;
    // What counts as first depends on the block's own port order. It is checked against the row
    // before the run, so a change in sorting shows up as such and not as a wrong float setting.
    for (const vorsk::Port& port : b->ports()) order.push_back(port.getName()->toString());
    ASSERT_EQ(order.size(), row.ports.size()) << row.what;
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], row.ports[i].first) << row.what;
    // Starting from both values proves that the setting is written each time. With one start
    // value, a runner that left the member alone would pass half of the rows.
    for (bool preset : {false, true}) {
      RecordingFactory factory;
      factory.m_isFloat = preset;
      mqx::testing::runFactory(factory, *b, &model, name);
      EXPECT_EQ(factory.m_isFloat, row.isFloat) << row.what;
    }
  }
  SignalManager::clearCreatedSignals();
}

TEST(MqxRegistry, RunFactoryFillsMethodAndParametersOfTheKinds) {
  FactoryDesign d;
  const vorsk::NumTypeSpec single = vorsk::NumTypeSpec::sfloatIEEE(23, 8);
  struct Row {
    const char* what;
    vorsk::Block* block;
    std::int32_t method;
    std::vector<std::int32_t> intParams;
    // Widths of the floating-point format expected in the record. For the two casts out of
    // floating-point this is the source format; for fixed to float it is the result.
    std::uint32_t wE, wF;
  };
  // The cast to sfixed(4, 12) expects {16, 12, 1}: width 4 + 12, fraction 12, signed. The cast
  // between floats puts the target into intParams as {11, 52}, while wE and wF keep the source's 8
  // and 23. The adder tree's first parameter is its 3 inputs.
  const std::vector<Row> rows{
      {"less than", d.block("lt", vorsk::A_CMP_LT_BLOCK, 2, single, vorsk::NumTypeSpec::ufixed(1, 0)), -2, {}, 8, 23},
      {"float to fixed", d.block("c1", vorsk::A_CAST_BLOCK, 1, single, vorsk::NumTypeSpec::sfixed(4, 12)), 1,
       {16, 12, 1}, 8, 23},
      {"fixed to float", d.block("c0", vorsk::A_CAST_BLOCK, 1, vorsk::NumTypeSpec::ufixed(8, 0), single), 0, {}, 8, 23},
      {"float to float", d.block("c2", vorsk::A_CAST_BLOCK, 1, single, vorsk::NumTypeSpec::sfloatIEEE(52, 11)), 2,
       {11, 52}, 8, 23},
      {"adder tree", d.block("tree", vorsk::A_ADD_BLOCK, 3, single, single), 0, {3, 0}, 8, 23},
  };
  CModelOptions options(true);
  CModel model(&options, "kinds");
  for (const Row& row : rows) {
    RecordingFactory factory;
    const mqx::testing::FactoryRun run = mqx::testing::runFactory(factory, *row.block, &model, row.what);
    EXPECT_EQ(factory.seenAtSetup.method, row.method) << row.what;
    EXPECT_EQ(factory.seenAtSetup.intParams, row.intParams) << row.what;
    EXPECT_EQ(run.info.wE, row.wE) << row.what;
    EXPECT_EQ(run.info.wF, row.wF) << row.what;
  }

  // With keepPresetMethod the preset's method and intParams reach setupParam
  // unchanged, for the kinds the layer fills and for the others; wE, wF and
  // the fixed-point types are filled all the same.
  FuncUnitInfo preset;
  // None of the rows expects 4, {7} or 99, so a value that was kept and one that was filled cannot
  // be confused. The 99 must be gone afterwards even though the method is kept.
  preset.method = 4;
  preset.intParams = {7};
  preset.wE = 99;
  for (const Row& row : rows) {
    RecordingFactory factory;
    const mqx::testing::FactoryRun run =
        mqx::testing::runFactory(factory, *row.block, &model, std::string("kept ") + row.what, preset, std::nullopt,
                                 true);
    EXPECT_EQ(factory.seenAtSetup.method, 4) << row.what;
    EXPECT_EQ(factory.seenAtSetup.intParams, std::vector<std::int32_t>{7}) << row.what;
    EXPECT_EQ(run.info.wE, row.wE) << row.what;
    EXPECT_EQ(run.info.wF, row.wF) << row.what;
  }
  // Its only port is fixed-point and its wire is floating-point. One fixed type is therefore
  // recorded, and wE 8 comes from the wire.
  vorsk::Block* root = d.block("keptRoot", vorsk::A_SQRT_BLOCK, 1, vorsk::NumTypeSpec::sfixed(6, 10), single);
  RecordingFactory factory;
  const mqx::testing::FactoryRun run =
      mqx::testing::runFactory(factory, *root, &model, "kept root", preset, std::nullopt, true);
  EXPECT_EQ(factory.seenAtSetup.method, 4);
  EXPECT_EQ(factory.seenAtSetup.intParams, std::vector<std::int32_t>{7});
  EXPECT_EQ(factory.seenAtSetup.fixedTypes.size(), 1u);
  EXPECT_EQ(run.info.wE, 8u);
  SignalManager::clearCreatedSignals();
}

} // namespace registry_test
