// The merge of input types shared by the primitive type rules, the thin rules
// built on it and the signal and channel boundary rules.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_design.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"

namespace {

// The tests state types as short texts such as "s8.2", build blocks whose inputs come from typed
// source wires, run the type passes over the whole design and compare the texts found on ports and
// wires. The merge itself is reached through a probe block: its handler reads the mode from a
// block parameter, calls accumInputs and puts the result on the output wire. The later tests use
// the library's own block types and check the rules registered for those. A model has to be
// complete before runTypePasses, and "-" stands for a port or wire left without a type.
const char* const kAccumProbeBlock = "testAccumProbeBlock";
const char* const kAccumModeParam = "accumMode";

// Merges the numbered inputs by the block's "accumMode" into "primWireOut"
// and records the highest port number it was told.
class AccumProbeHandler : public vorsk::internal::AbstractPrimTypeHandler {
public:
  // Keeps only the pointer, so the map must stay alive for as long as inference can run.
  explicit AccumProbeHandler(std::map<std::string, int>* highest) : mHighest(highest) {}
  void inferTypes(vorsk::TypeInferAPI& api) const override {
    vorsk::Context* ctx = api.getBlock().getContext();
    // A block without the parameter falls back to mode 0; the probe without numbered ports below
    // relies on this.
    const auto* mode =
        dynamic_cast<const vorsk::NumberValue*>(api.getParam(vorsk::StringValue::get(kAccumModeParam, ctx)).get_ptr());
    // -2 differs from the -1 expected for a block without numbered ports, so a merge that never
    // wrote the number would be noticed.
    int highest = -2;
    // The number is cast without a range check here, which lets a test pass an invalid mode on to
    // the merge.
    const vorsk::NumTypeSpec merged = accumInputs(api, static_cast<AccumMode>(mode ? mode->toInt() : 0), &highest);
    (*mHighest)[api.getBlock().getName()->toString()] = highest;
    // A failed merge is written too, and then shows up as "-" on the wire.
    api.setType(api.getWire(vorsk::A_PRIM_WIRE_OUT), merged.toValue(ctx));
  }

private:
  std::map<std::string, int>* mHighest;
};

class AccumInputsTest : public test_design::TypeDesignTest {
protected:
  AccumInputsTest() {
    // The map is a member and so already exists when the constructor body runs, and its address
    // can be given to the handler.
    ctx->getBlockClass(str(kAccumProbeBlock))->registerOwned<vorsk::TypeInferHandler>(new AccumProbeHandler(&highest));
  }

  // A probe merging the inputs (port number, short type; "" for an input
  // whose driver has no type) by the mode.
  vorsk::Block* probe(vorsk::Model* m, const std::string& name, int mode,
                      const std::vector<std::pair<int, std::string>>& inputs) {
    vorsk::Block* b = block(m, name, kAccumProbeBlock);
    b->setParam(str(kAccumModeParam), num(mode));
    // Every input gets a source of its own, named after the probe and the port number, so probe
    // names must be unique within a model.
    for (const auto& [port, shortType] : inputs) connect(sourceWire(m, name + "_src" + std::to_string(port), shortType), b, port);
    wire(b, "primWireOut");
    return b;
  }

  // Filled by the handler during the passes and keyed by block name only, so two probes of one
  // name would overwrite each other's entry.
  std::map<std::string, int> highest;
};

using ProbeAccumMode = vorsk::internal::AbstractPrimTypeHandler::AccumMode;

struct AccumCase {
  const char* what;
  ProbeAccumMode mode;
  std::vector<std::pair<int, std::string>> inputs;
  const char* merged;
  int highest;
};

TEST_F(AccumInputsTest, MergesTheNumberedInputsByEachMode) {
  using A = vorsk::internal::AbstractPrimTypeHandler;
  // The expected widths follow from the values to be held. u8.0 beside s8.2 needs s9.2, because
  // 255 does not fit the signed eight integer bits, whereas u7.0 does fit. Three u4.0 inputs add
  // up to at most 45, hence u6.0. A product adds both parts: u3.2 times s4.1 is s7.3. In a bit
  // join, everything below the top port's integer part is fraction: u1.2 above u4.0 has 2 + 4
  // fraction bits, so u1.6.
  const std::vector<AccumCase> cases = {
      {"widest, signed meets unsigned of as many integer bits", A::ACCUM_WIDEST, {{0, "u8.0"}, {1, "s8.2"}}, "s9.2", 1},
      {"widest, unsigned narrower than signed", A::ACCUM_WIDEST, {{0, "u7.0"}, {1, "s8.2"}}, "s8.2", 1},
      {"a gap in the port numbers", A::ACCUM_WIDEST, {{0, "u8.0"}, {2, "s8.2"}}, "s9.2", 2},
      {"a single input", A::ACCUM_WIDEST, {{3, "cs4.1"}}, "cs4.1", 3},
      {"vector lengths merge", A::ACCUM_WIDEST, {{0, "v4:u8.0"}, {1, "v2:v4:u8.0"}}, "v2:v4:u8.0", 1},
      {"vector lengths conflict", A::ACCUM_WIDEST, {{0, "v4:u8.0"}, {1, "v3:u8.0"}}, "-", 1},
      {"one untyped input", A::ACCUM_WIDEST, {{0, "u8.0"}, {1, ""}, {2, "u4.0"}}, "-", 2},
      {"a failed merge is not restarted by a later input", A::ACCUM_WIDEST,
       {{0, "u8.0"}, {1, "f23.8"}, {2, "u4.0"}}, "-", 2},
      {"floats", A::ACCUM_FLOAT, {{0, "f23.8"}, {1, "f10.5"}}, "f23.8", 1},
      {"a fixed-point input among floats", A::ACCUM_FLOAT, {{0, "f23.8"}, {1, "u8.0"}}, "-", 1},
      {"logical of signed and unsigned", A::ACCUM_LOGICAL, {{0, "s8.0"}, {1, "u6.2"}}, "u8.2", 1},
      {"logical of two signed", A::ACCUM_LOGICAL, {{0, "s8.0"}, {1, "s6.2"}}, "s8.2", 1},
      {"add", A::ACCUM_ADD, {{0, "s4.4"}, {1, "s4.4"}}, "s5.4", 1},
      {"add grows per further input", A::ACCUM_ADD, {{0, "u4.0"}, {1, "u4.0"}, {2, "u4.0"}}, "u6.0", 2},
      {"add of complex and real", A::ACCUM_ADD, {{0, "cs4.0"}, {1, "s4.0"}}, "cs5.0", 1},
      {"signed add of unsigned inputs", A::ACCUM_ADD_SIGNED, {{0, "u8.0"}, {1, "u6.0"}}, "s9.0", 1},
      {"multiply", A::ACCUM_MULTIPLY, {{0, "u3.2"}, {1, "s4.1"}}, "s7.3", 1},
      {"bit join, signed most significant port", A::ACCUM_BIT_JOIN, {{0, "u4.0"}, {1, "s3.0"}}, "s7.0", 1},
      {"bit join, fraction bits above", A::ACCUM_BIT_JOIN, {{0, "u4.0"}, {1, "u1.2"}}, "u1.6", 1},
      {"bit join of three, port 0 least significant", A::ACCUM_BIT_JOIN,
       {{0, "s2.1"}, {1, "u3.0"}, {2, "u1.0"}}, "u6.1", 2},
      {"bit join of a float", A::ACCUM_BIT_JOIN, {{0, "u4.0"}, {1, "f23.8"}}, "-", 1},
  };
  vorsk::Model* top = model("top");
  // The index serves as the block's name, and the checks after the run use it to find the case
  // again.
  for (std::size_t i = 0; i < cases.size(); ++i) probe(top, "p" + std::to_string(i), cases[i].mode, cases[i].inputs);
  // A block without numbered ports.
  vorsk::Block* none = block(top, "none", kAccumProbeBlock);
  // The port has a string name, so the merge must not count it although its wire is typed.
  connect(wire(source(top, "ctlsrc", "u1.0"), "extra"), none, "ctl");
  wire(none, "primWireOut");

  // One run covers all the probes, since they share no wires and cannot affect each other.
  test_design::TypeRun run = runTypePasses();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "p" + std::to_string(i);
    EXPECT_EQ(test_design::typeText(run.types->getType(wireOf(top, name + ".primWireOut"))), cases[i].merged)
        << cases[i].what;
    // The highest number is checked for failed merges too: with an untyped input 1 the output is
    // "-", yet port 2 must still be counted.
    EXPECT_EQ(highest[name], cases[i].highest) << cases[i].what;
  }
  EXPECT_EQ(test_design::typeText(run.types->getType(wireOf(top, "none.primWireOut"))), "-");
  EXPECT_EQ(highest["none"], -1);
}

TEST_F(AccumInputsTest, InputsBeforeAndAfterAnUntypedOneKeepTheirTypes) {
  vorsk::Model* top = model("top");
  probe(top, "p", vorsk::internal::AbstractPrimTypeHandler::ACCUM_ADD, {{0, "u8.0"}, {1, ""}, {2, "s4.0"}});
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  EXPECT_EQ(test_design::typeOf(types, "port p.0"), "u8.0");
  // Only the untyped port and the output lack a type; the failed merge must not erase what its
  // neighbours know.
  EXPECT_EQ(test_design::typeOf(types, "port p.1"), "-");
  EXPECT_EQ(test_design::typeOf(types, "port p.2"), "s4.0");
  EXPECT_EQ(test_design::typeOf(types, "wire p.primWireOut"), "-");
}

TEST_F(AccumInputsTest, AModeOutsideTheSevenIsARestriction) {
  // In this style the child process starts the test program anew and runs this test up to the
  // death statement, instead of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vorsk::Model* top = model("top");
  // The modes run from 0 to 6, so 7 is the first value beyond ACCUM_BIT_JOIN.
  probe(top, "p", static_cast<ProbeAccumMode>(7), {{0, "u8.0"}});
  // The model is built outside the statement, while the run and the reading of the types are both
  // inside, so the exit is expected from inference.
  EXPECT_EXIT(
      {
        test_design::TypeRun run = runTypePasses();
        typeLines(*run.types, *top);
      },
      ::testing::ExitedWithCode(1), "VORSK restriction: 'mode >= ACCUM_WIDEST && mode <= ACCUM_BIT_JOIN'");
}

// ---------------------------------------------------------------- thin rules and boundaries

class GenericTypeRulesTest : public test_design::TypeDesignTest {};

TEST_F(GenericTypeRulesTest, ThinRulesSetTheMainAndAuxiliaryOutputs) {
  vorsk::Model* top = model("top");
  // withAux adds the auxiliary wire, which is then expected to carry the same type as the main
  // output.
  struct Thin {
    const vorsk::StaticString* blockType;
    std::vector<std::string> inputs;
    bool withAux;
  };
  // The last entry mixes a float with a fixed-point input, a merge that fails, so both of its
  // outputs must stay untyped. The xor entry loses its sign because one of its inputs is unsigned.
  const std::vector<std::pair<std::string, Thin>> blocks = {
      {"max", {&vorsk::A_MAX_BLOCK, {"u8.0", "s8.2"}, false}},
      {"xor", {&vorsk::A_XOR_BLOCK, {"s8.0", "u6.2"}, false}},
      {"hypot", {&vorsk::A_HYPOT_BLOCK, {"f23.8", "f23.8"}, true}},
      {"pow", {&vorsk::A_POW_BLOCK, {"f23.8", "f10.5"}, false}},
      {"join", {&vorsk::A_BIT_JOIN_BLOCK, {"u4.0", "s3.0"}, false}},
      {"hypotFixed", {&vorsk::A_HYPOT_BLOCK, {"f23.8", "u8.0"}, true}},
  };
  for (const auto& [name, thin] : blocks) {
    vorsk::Block* b = block(top, name, thin.blockType);
    for (std::size_t i = 0; i < thin.inputs.size(); ++i)
      connect(sourceWire(top, name + "_in" + std::to_string(i), thin.inputs[i]), b, static_cast<int>(i));
    wire(b, "primWireOut");
    if (thin.withAux) wire(b, "primWireAux");
  }
  test_design::TypeRun run = runTypePasses();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"max.primWireOut", "s9.2"},    {"xor.primWireOut", "u8.2"},        {"hypot.primWireOut", "f23.8"},
      {"hypot.primWireAux", "f23.8"}, {"pow.primWireOut", "f23.8"},       {"join.primWireOut", "s7.0"},
      {"hypotFixed.primWireOut", "-"}, {"hypotFixed.primWireAux", "-"},
  };
  for (const auto& [wireName, type] : expected)
    EXPECT_EQ(test_design::typeText(run.types->getType(wireOf(top, wireName))), type) << wireName;
}

TEST_F(GenericTypeRulesTest, SignalBoundariesPassTypesBothWaysTheInputSideWinning) {
  vorsk::Model* top = model("top");
  // Forward: the input side is known.
  vorsk::Block* forward = block(top, "fwd", &vorsk::A_SIGNAL_IN_BLOCK);
  connect(sourceWire(top, "a", "s8.4"), forward, 0);
  wire(forward, 0);
  // Backward: only a consumer of the output knows the type.
  vorsk::Block* backward = block(top, "bwd", &vorsk::A_SIGNAL_OUT_BLOCK);
  connect(sourceWire(top, "untyped", ""), backward, 0);
  vorsk::Block* sink = block(top, "sink", test_design::kSourceBlock);
  // The parameter gives the sink's input port a type of its own, so the type can reach the
  // boundary block only from its output side.
  sink->setParam(str(test_design::kSourcePortTypeParam), type("u3.1"));
  connect(wire(backward, 0), sink, "in");
  // Both sides known differently: the input side wins.
  vorsk::Block* both = block(top, "both", &vorsk::A_SIGNAL_IN_BLOCK);
  // The two sides disagree on purpose, u5.0 before the block and s2.0 behind it; both the port and
  // the wire must end up as u5.0.
  connect(sourceWire(top, "b", "u5.0"), both, 0);
  vorsk::Block* otherSink = block(top, "otherSink", test_design::kSourceBlock);
  otherSink->setParam(str(test_design::kSourcePortTypeParam), type("s2.0"));
  connect(wire(both, 0), otherSink, "in");
  // Only numbered ports pair with wires.
  vorsk::Block* named = block(top, "named", &vorsk::A_SIGNAL_IN_BLOCK);
  // Port and wire share the name "x", and still the wire must stay untyped.
  connect(sourceWire(top, "c", "u2.0"), named, "x");
  wire(named, "x");

  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  // "wire untyped.out" shows that the backward type does not stop at the block's port but goes on
  // to the wire feeding it.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"port fwd.0", "s8.4"}, {"wire fwd.0", "s8.4"},       {"port bwd.0", "u3.1"},  {"wire bwd.0", "u3.1"},
      {"wire untyped.out", "u3.1"}, {"port both.0", "u5.0"}, {"wire both.0", "u5.0"}, {"wire named.x", "-"},
  };
  for (const auto& [what, type] : expected) EXPECT_EQ(test_design::typeOf(types, what), type) << what;
}

TEST_F(GenericTypeRulesTest, ChannelBoundariesTypeControlsFirstAndTheChannelWireOnlyForRealScalars) {
  vorsk::Model* top = model("top");
  // Only the first of these is a real fixed-point scalar. The complex, vector and float types must
  // each leave the channel wire untyped without harming the block's other wires.
  const std::vector<std::pair<std::string, std::string>> channelTypes = {
      {"scalar", "u3.0"}, {"complex", "cu3.0"}, {"vector", "v2:u3.0"}, {"float", "f23.8"}};
  for (const auto& [name, channelType] : channelTypes) {
    vorsk::Block* b = block(top, name, &vorsk::A_CHANNEL_IN_BLOCK);
    connect(sourceWire(top, name + "_ch", channelType), b, "portChannel");
    connect(sourceWire(top, name + "_d", "s8.6"), b, 0);
    connect(sourceWire(top, name + "_v", "u1.0"), b, "portValid");
    // No port is connected for wirePacketBegin, so its Boolean type cannot have been copied from
    // an input.
    for (const char* w : {"wireValid", "wirePacketBegin", "wireChannel"}) wire(b, w);
    wire(b, 0);
  }
  // Before any input is known, the controls are Boolean.
  vorsk::Block* early = block(top, "early", &vorsk::A_CHANNEL_OUT_BLOCK);
  // The source has no type, so what the checks find on this wire must have come from the boundary
  // block.
  connect(sourceWire(top, "nothing", ""), early, "portValid");
  for (const char* w : {"wireValid", "wirePacketBegin"}) wire(early, w);

  test_design::TypeRun run = runTypePasses();
  const std::vector<std::string> types = typeLines(*run.types, *top);
  for (const auto& [name, channelType] : channelTypes) {
    EXPECT_EQ(test_design::typeOf(types, "wire " + name + ".wireValid"), "u1.0") << name;
    EXPECT_EQ(test_design::typeOf(types, "wire " + name + ".wirePacketBegin"), "u1.0") << name;
    EXPECT_EQ(test_design::typeOf(types, "wire " + name + ".0"), "s8.6") << name;
    // The channel wire has the fixed type u8.0, not the u3.0 of its input.
    EXPECT_EQ(test_design::typeOf(types, "wire " + name + ".wireChannel"), name == "scalar" ? "u8.0" : "-") << name;
  }
  EXPECT_EQ(test_design::typeOf(types, "wire early.wireValid"), "u1.0");
  EXPECT_EQ(test_design::typeOf(types, "port early.portValid"), "u1.0");
  // The Boolean type also travels back through the port to the untyped source wire.
  EXPECT_EQ(test_design::typeOf(types, "wire nothing.out"), "u1.0");
}

} // namespace
