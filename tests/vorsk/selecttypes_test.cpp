// Type rules of the identity family, registers, fan-out and the selection
// blocks, run through the global type pass on small designs.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"

namespace {

using Expectations = std::vector<std::pair<std::string, std::string>>;

// Each test builds model "top" from a few blocks, then hands it to expectTypes(), which runs the
// passes and compares the results as text. In the expected text "-" stands for a port or wire that
// got no type, so a rule that declines to type something is tested as firmly as one that types it.
class SelectionTypeRulesTest : public test_design::TypeDesignTest {
protected:
  // A block of the type whose inputs (port name, short type of the driver;
  // "" for a driver without a type) are driven by sources of their own.
  vorsk::Block* fed(vorsk::Model* m, const std::string& name, const vorsk::StaticString& blockType,
                    const std::vector<std::pair<vorsk::PureValueRef, std::string>>& inputs) {
    vorsk::Block* b = block(m, name, &blockType);
    // The counter names the sources after the order of the inputs: the first driver of "delay" is
    // "delay_in0", and a test can check its wire as "wire delay_in0.out". Reordering an input list
    // therefore renames its sources.
    int i = 0;
    for (const auto& [port, shortType] : inputs) connect(sourceWire(m, name + "_in" + std::to_string(i++), shortType), b, port);
    return b;
  }

  // A consumer that knows the type of its input.
  void sinkOf(vorsk::Model* m, const std::string& name, vorsk::Wire* w, const std::string& shortType) {
    // The sink is a test source block used from its other end: the type parameter fixes what its
    // port "in" expects, which gives inference a starting point downstream of the wire.
    vorsk::Block* sink = block(m, name, test_design::kSourceBlock);
    sink->setParam(str(test_design::kSourcePortTypeParam), type(shortType));
    connect(w, sink, "in");
  }

  // Runs the passes over the whole design, so every block, wire and parameter must be in place
  // before this call. Ports and wires missing from the expectations are not checked.
  void expectTypes(const vorsk::Model& m, const Expectations& expected) {
    // The run is held in a local because the type lines are read through its types member
    // afterwards.
    test_design::TypeRun run = runTypePasses();
    const std::vector<std::string> types = typeLines(*run.types, m);
    for (const auto& [what, type] : expected) EXPECT_EQ(test_design::typeOf(types, what), type) << what;
  }

  // Select inputs are keyed by a tuple of a name and a case number. Case 0 is the pair
  // (selectPortkeyCtrl 0) and (selectPortkeyData 0), so ctrl(i) and data(i) must be used with the
  // same i.
  vorsk::PureValueRef ctrl(int i) { return pv("(selectPortkeyCtrl " + std::to_string(i) + ")"); }
  vorsk::PureValueRef data(int i) { return pv("(selectPortkeyData " + std::to_string(i) + ")"); }
};

TEST_F(SelectionTypeRulesTest, IdentityRulesPassTypesBothWays) {
  vorsk::Model* top = model("top");
  // Typed backwards from a consumer.
  vorsk::Block* delay = fed(top, "delay", vorsk::A_DELAY_BLOCK, {{num(0), ""}});
  // The type has to travel from the sink's port to the delay's output, through the delay to port
  // 0, and on to the wire of delay_in0. The first three expectations below check these stops.
  sinkOf(top, "sink", wire(delay, "primWireOut"), "s16.8");
  // Forward, whatever the type.
  vorsk::Block* reverse = fed(top, "reverse", vorsk::A_REVERSE_BLOCK, {{num(0), "a(s8.0,u1.0)"}});
  wire(reverse, "primWireOut");
  vorsk::Block* sqrt = fed(top, "sqrt", vorsk::A_SQRT_BLOCK, {{num(0), "v2:f23.8"}});
  wire(sqrt, "primWireOut");
  // A register without an enable is the identity; an enable of any real
  // fixed-point type is accepted, whatever the block's relax flag.
  vorsk::Block* plain = fed(top, "plain", vorsk::A_REGISTER_BLOCK, {{num(0), "cs4.2"}});
  wire(plain, "primWireOut");
  // The enable is four bits wide and no relax flag is set, yet the data type u8.0 still reaches
  // the output and the enable port keeps its own u4.0.
  vorsk::Block* enabled = fed(top, "enabled", vorsk::A_REGISTER_BLOCK, {{num(0), "u8.0"}, {str("registerEnableInput"), "u4.0"}});
  wire(enabled, "primWireOut");

  expectTypes(*top, {{"port delay.0", "s16.8"},
                     {"wire delay.primWireOut", "s16.8"},
                     {"wire delay_in0.out", "s16.8"},
                     {"wire reverse.primWireOut", "a(s8.0,u1.0)"},
                     {"wire sqrt.primWireOut", "v2:f23.8"},
                     {"wire plain.primWireOut", "cs4.2"},
                     {"port enabled.registerEnableInput", "u4.0"},
                     {"wire enabled.primWireOut", "u8.0"}});
  // The streamed front() is evaluated only when the check fails, that is when there is a message
  // to show, so an empty list is never read.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

// Both blocks have drivers without types and differ in one parameter. The enable and valid signals
// are u1.0 in either case, while the data port and both data wires stay untyped until
// syncRegisterDataType names their type.
TEST_F(SelectionTypeRulesTest, ClockCrossingRegisterIsTypedFromItsParameterAlone) {
  vorsk::Model* top = model("top");
  for (const char* name : {"bare", "typed"}) {
    vorsk::Block* sync = fed(top, name, vorsk::A_SYNC_REGISTER_BLOCK,
                             {{str("syncRegisterPortIClkEnable"), ""}, {str("syncRegisterPortIClkData"), ""}});
    for (const char* w : {"syncRegisterWireOClkValid", "syncRegisterWireIClkData", "syncRegisterWireOClkData"})
      wire(sync, w);
  }
  // The block is looked up again by name, since the loop kept no pointer to it. This has to come
  // before the passes run.
  design.getModel(str("top"))->getBlock(str("typed"))->setParam(str("syncRegisterDataType"), type("s12.4"));

  expectTypes(*top, {{"port bare.syncRegisterPortIClkEnable", "u1.0"},
                     {"wire bare.syncRegisterWireOClkValid", "u1.0"},
                     {"port bare.syncRegisterPortIClkData", "-"},
                     {"wire bare.syncRegisterWireIClkData", "-"},
                     {"wire bare.syncRegisterWireOClkData", "-"},
                     {"port typed.syncRegisterPortIClkEnable", "u1.0"},
                     {"port typed.syncRegisterPortIClkData", "s12.4"},
                     {"wire typed.syncRegisterWireIClkData", "s12.4"},
                     {"wire typed.syncRegisterWireOClkData", "s12.4"}});
}

// Four output wires, 0 to 3, are made for each fan-out whatever its count. With a count of 3,
// wires 0, 1 and 2 take the input's type and wire 3 stays untyped, which shows the limit to be
// exclusive.
TEST_F(SelectionTypeRulesTest, FanoutTypesTheNumberedWiresBelowItsCount) {
  vorsk::Model* top = model("top");
  struct Fanout {
    const char* name;
    const char* input;
    vorsk::PureValueRef count;
  };
  // The count 0x5p-1 is 2.5; not being whole, it types no wire at all, not even wire 0. A missing
  // count has the same result, and so does an aggregate input with a good count.
  const std::vector<Fanout> fanouts = {
      {"three", "u8.0", num(3)},
      {"missing", "u8.0", vorsk::PureValueRef()},
      {"fraction", "u8.0", pv("0x5p-1")},
      {"aggregate", "a(u8.0,u1.0)", num(3)},
      // The count comes from the design file: a huge one costs nothing.
      {"huge", "s4.0", num(2147483647)},
  };
  for (const Fanout& f : fanouts) {
    vorsk::Block* b = fed(top, f.name, vorsk::A_FANOUT_BLOCK, {{num(0), f.input}});
    // An invalid reference means that the parameter is left off the block, not that it is set to
    // an empty value.
    if (f.count.valid()) b->setParam(str("fanoutOutputCount"), f.count);
    for (int i = 0; i < 4; ++i) wire(b, i);
  }
  Expectations expected;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    expected.push_back({"wire three." + n, i < 3 ? "u8.0" : "-"});
    expected.push_back({"wire missing." + n, "-"});
    expected.push_back({"wire fraction." + n, "-"});
    expected.push_back({"wire aggregate." + n, "-"});
    expected.push_back({"wire huge." + n, "s4.0"});
  }
  expectTypes(*top, expected);
}

// The data output takes a type that holds every data input, while the valid wire follows the
// control. The two are independent: a select whose data cannot be typed still has a typed valid
// wire.
TEST_F(SelectionTypeRulesTest, SelectWidensItsDataAndShapesItsValidWire) {
  vorsk::Model* top = model("top");
  struct Select {
    const char* name;
    const char* defaultData;
    const char* control;
    const char* caseData;
    bool relaxed;
  };
  // u8.0 with s8.0 gives s9.0, because 255 needs a ninth bit once there is a sign. u4.2 with u6.0
  // gives u6.2, the larger integer part and the larger fraction part. Fixed point with floating
  // point gives no data type.
  const std::vector<Select> selects = {
      {"signedCase", "u8.0", "u1.0", "s8.0", false},
      {"fractions", "u4.2", "u1.0", "u6.0", false},
      {"strictWide", "u8.0", "u2.0", "u8.0", false},
      {"relaxedWide", "u8.0", "u2.0", "u8.0", true},
      {"vectors", "v4:u8.0", "v4:u1.0", "v4:u8.0", false},
      {"mixed", "u8.0", "u1.0", "f23.8", false},
  };
  for (const Select& s : selects) {
    vorsk::Block* b = fed(top, s.name, vorsk::A_SELECT_BLOCK,
                          {{str("selectPortDefaultData"), s.defaultData}, {ctrl(0), s.control}, {data(0), s.caseData}});
    // The flag is set only for relaxedWide; the other blocks lack the parameter, so strictWide
    // shows that a two-bit control is refused by default.
    if (s.relaxed) b->setParam(str("primRelaxBools"), str("true"));
    wire(b, "primWireOut");
    wire(b, "selectWireValid");
  }
  expectTypes(*top, {{"wire signedCase.primWireOut", "s9.0"},
                     {"wire signedCase.selectWireValid", "u1.0"},
                     {"wire fractions.primWireOut", "u6.2"},
                     {"wire strictWide.primWireOut", "-"},
                     {"wire strictWide.selectWireValid", "u1.0"},
                     {"wire relaxedWide.primWireOut", "u8.0"},
                     {"wire vectors.primWireOut", "v4:u8.0"},
                     {"wire vectors.selectWireValid", "v4:u1.0"},
                     {"wire mixed.primWireOut", "-"},
                     {"wire mixed.selectWireValid", "u1.0"}});
}

// Equal aggregates pass unchanged, and aggregates that differ in one member give no type.
// Otherwise s10.2 and s12.0 widen to s12.2, and a select with three elements turns that into
// v3:s12.2. A complex select leaves the output untyped.
TEST_F(SelectionTypeRulesTest, MultiplexerPassesAUniformAggregateElseTheWidestType) {
  vorsk::Model* top = model("top");
  struct Mux {
    const char* name;
    const char* select;
    std::vector<std::string> inputs;
  };
  const std::vector<Mux> muxes = {
      {"aggregate", "u1.0", {"a(s8.0,u1.0)", "a(s8.0,u1.0)"}},
      {"differentAggregates", "u1.0", {"a(s8.0,u1.0)", "a(s8.0,u2.0)"}},
      {"widest", "u1.0", {"s10.2", "s12.0"}},
      {"vectorSelect", "v3:u2.0", {"s10.2", "s12.0", "s4.0"}},
      {"complexSelect", "cu1.0", {"s10.2", "s12.0"}},
  };
  for (const Mux& m : muxes) {
    // The select comes first in the list, so its source is "_in0" and data input i is driven by
    // "_in" plus i + 1.
    std::vector<std::pair<vorsk::PureValueRef, std::string>> inputs = {{str("muxPortSelect"), m.select}};
    for (std::size_t i = 0; i < m.inputs.size(); ++i) inputs.push_back({num(static_cast<int>(i)), m.inputs[i]});
    wire(fed(top, m.name, vorsk::A_MUX_BLOCK, inputs), "primWireOut");
  }
  expectTypes(*top, {{"wire aggregate.primWireOut", "a(s8.0,u1.0)"},
                     {"wire differentAggregates.primWireOut", "-"},
                     {"wire widest.primWireOut", "s12.2"},
                     {"wire vectorSelect.primWireOut", "v3:s12.2"},
                     {"wire complexSelect.primWireOut", "-"}});
}

// The vector is stripped from the data type but complexness is kept: v8:s1.15 gives s1.15 on each
// output, and cs8.0 stays cs8.0. The data port itself keeps the full vector type.
TEST_F(SelectionTypeRulesTest, DemultiplexerGivesEveryOutputTheDataElementType) {
  vorsk::Model* top = model("top");
  vorsk::Block* demux = fed(top, "demux", vorsk::A_DEMUX_BLOCK,
                            {{str("portValid"), "u1.0"}, {str("portChannel"), "u3.0"}, {str("demuxPortData"), "v8:s1.15"}});
  for (int i = 0; i < 3; ++i) wire(demux, i);
  // A vector valid input does not stop the outputs from being typed.
  vorsk::Block* vectorValid = fed(top, "vectorValid", vorsk::A_DEMUX_BLOCK,
                                  {{str("portValid"), "v2:u1.0"}, {str("portChannel"), "u3.0"}, {str("demuxPortData"), "cs8.0"}});
  wire(vectorValid, 0);
  expectTypes(*top, {{"wire demux.0", "s1.15"},
                     {"wire demux.1", "s1.15"},
                     {"wire demux.2", "s1.15"},
                     {"port demux.demuxPortData", "v8:s1.15"},
                     {"wire vectorValid.0", "cs8.0"}});
}

// The outputs are u1.0 whether the input is untyped, three bits wide or absent. Nothing flows back
// either: the port of enableSource stays untyped although its output has a type.
TEST_F(SelectionTypeRulesTest, EnableAndReadyBlocksAreTypedBeforeAnyInput) {
  vorsk::Model* top = model("top");
  wire(fed(top, "enableSource", vorsk::A_ENABLE_SRC_BLOCK, {{num(0), ""}}), "primWireOut");
  wire(fed(top, "enableSink", vorsk::A_ENABLE_SINK_BLOCK, {{num(0), "u3.0"}}), "primWireOut");
  wire(block(top, "ready", &vorsk::A_READY_BLOCK), "primWireOut");
  expectTypes(*top, {{"wire enableSource.primWireOut", "u1.0"},
                     {"port enableSource.0", "-"},
                     {"wire enableSink.primWireOut", "u1.0"},
                     {"port enableSink.0", "u3.0"},
                     {"wire ready.primWireOut", "u1.0"}});
}

} // namespace
