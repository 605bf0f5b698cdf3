// The set-up of primitive nodes: named ports of each kind before the
// compiled ones, the dialog values the nodes keep, the channel, FIFO,
// count-leading and demultiplexer settings, and a SynthInfo block's
// settings on its subsystem.

#include <gtest/gtest.h>

#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;

// One primitive block top/sys/p (inputs driven by a source) in a design.
struct OnePrimitive {
  simhost::Model m{"top"};
  simhost::SFunctionBlock* p = nullptr;
  // One Inport drives every input of the block: src feeds sys, and the loop fans the signal out
  // from in. With inputs 0, as for Constant, the loop connects nothing, while src still feeds sys.
  OnePrimitive(const std::string& kind, int inputs, int outputs,
               const std::vector<std::pair<std::string, std::string>>& parameters) {
    addDesign(m);
    auto& src = m.addSource("top/src", simhost::fixdt(true, 8, 0), {1.0});
    auto& sys = m.addSubsystem("top/sys");
    auto& in = m.addInport("top/sys/in", 1);
    p = &addPrimitive(m, "top/sys/p", kind, inputs, outputs);
    for (const auto& [name, value] : parameters) p->param(name, value);
    for (int i = 0; i < inputs; ++i) m.connect(in.out(0), p->in(i));
    m.connect(src.out(0), sys.in(0));
  }
};

// One primitive block's model, compiled, with its tree created.
struct PrimitiveRun {
  // The order of these two members matters: model is built first, with its block and parameters,
  // run is then made from model.m, and at the end run goes before the model it works on.
  OnePrimitive model;
  TreeRun run;
  PrimitiveRun(const std::string& kind, int inputs, int outputs,
               const std::vector<std::pair<std::string, std::string>>& parameters)
      : model(kind, inputs, outputs, parameters), run(model.m) {}
  // The node of top/sys/p as the class expected, after a creation without
  // error; null (with a test failure) otherwise.
  template <class T> T* node() {
    // A function that returns a value cannot use the ASSERT macros, so a model problem is recorded
    // with EXPECT and the early return keeps create() from walking a model that did not compile.
    // Callers must check the result for null before using it.
    EXPECT_EQ(run.problem(), "");
    if (!run.problem().empty()) return nullptr;
    EXPECT_EQ(run.create(), 0);
    // The cast gives null both when the path has no node and when the node is of another class, so
    // one check covers both.
    auto* n = dynamic_cast<T*>(run.node("top/sys/p"));
    EXPECT_NE(n, nullptr);
    return n;
  }
};

TEST(PrimitiveSetUp, KindsGetTheirNamedPortsBeforeTheCompiledOnes) {
  struct Case {
    const char* kind;
    int inputs, outputs; // what the block declares (compiled)
    std::vector<std::pair<std::string, std::string>> parameters;
    std::vector<std::string> nodeInputs, nodeOutputs;
  };
  // The counts follow from the parameters. Mux with value 2 has the selector and two data inputs,
  // 1 + 2 = 3. Select with value 2 has d and then a pair for each choice, 1 + 2 * 2 = 5, and with
  // value 0 only d. In the last row Sub names two inputs and one output but the block declares 3
  // and 2, so one unnamed port follows on each side.
  const Case cases[] = {
      {"Add", 3, 1, {{"nInputs", "3"}, {"value", "[3 0]"}}, {"d0", "d1", "d2"}, {"q"}},
      {"Sum", 2, 1, {{"nInputs", "2"}, {"value", "2"}}, {"d0", "d1"}, {"q"}},
      {"Sub", 2, 1, {}, {"a", "b"}, {"q"}},
      {"CmpEQ", 2, 1, {}, {"a", "b"}, {"q"}},
      {"Mux", 3, 1, {{"value", "2"}}, {"s", "d0", "d1"}, {"q"}},
      {"Fanout", 1, 3, {{"value", "3"}}, {"d"}, {"q0", "q1", "q2"}},
      {"And", 1, 1, {}, {"a"}, {"q"}},
      {"Conjugate", 1, 1, {}, {"a"}, {"q"}},
      {"SampleDelay", 1, 1, {}, {"a"}, {"q"}},
      {"Constant", 0, 1, {}, {}, {"q"}},
      {"BooleanConstant", 0, 1, {}, {}, {"q"}},
      {"Select", 5, 2, {{"value", "2"}}, {"d", "0", "a", "1", "b"}, {"q", "v"}},
      {"Select", 1, 2, {{"value", "0"}}, {"d"}, {"q", "v"}},
      {"AddSLoad", 4, 1, {}, {"a", "b", "s", "v"}, {"q"}},
      {"Kind49", 6, 2, {}, {"a", "b", "l", "v", "i", "o"}, {"q", "c"}},
      {"ChannelOut", 2, 2, {{"packetBeginPresent", "off"}}, {"dv", "dc"}, {"qv", "qc"}},
      {"ChannelIn", 2, 2, {}, {"dv", "dc"}, {"qv", "qc"}},
      {"ChannelIn", 3, 2, {{"packetBeginPresent", "on"}, {"packetBeginEnabled", "on"}}, {"dsop", "dv", "dc"},
       {"qv", "qc"}},
      // A kind without named ports keeps the compiled ones, unnamed.
      {"Not", 1, 1, {}, {"a"}, {"q"}},
      {"Negate", 1, 1, {}, {""}, {""}},
      // More compiled ports than named ones: the compiled ones follow.
      {"Sub", 3, 2, {}, {"a", "b", ""}, {"q", ""}},
  };
  for (const Case& c : cases) {
    // The input count is part of the trace because Select, ChannelIn and Sub occur twice with
    // different counts.
    SCOPED_TRACE(c.kind + std::string(" ") + std::to_string(c.inputs));
    PrimitiveRun p(c.kind, c.inputs, c.outputs, c.parameters);
    auto* node = p.node<TPrimBlock>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetPrimType(), LookupBlockType(c.kind));
    // An unnamed port stands as an empty text, so the comparison covers the number of ports as
    // well as their names and order.
    EXPECT_EQ(names(node->m_inputs), c.nodeInputs);
    EXPECT_EQ(names(node->m_outputs), c.nodeOutputs);
  }
}

TEST(PrimitiveSetUp, NodesKeepTheirDialogValues) {
  {
    PrimitiveRun p("Add", 3, 1, {{"nInputs", "3"}, {"value", "[3 7]"}});
    auto* node = p.node<TPrimBlock>();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->m_numValues, 2);
    EXPECT_EQ(node->m_values[0], 3.0);
    EXPECT_EQ(node->m_values[1], 7.0);
  }
  {
    // A memory's "Value" matrix, read by path, owned by the node.
    PrimitiveRun p("DualMem", 1, 1, {{"Value", "[1 2 3; 4 5 6]"}});
    auto* node = p.node<TPrimBlock>();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->m_matrixParam, nullptr);
    EXPECT_EQ(node->m_numValues, 6);
    EXPECT_EQ(node->m_numColumns, 3);
    // m_values points into the array that m_matrixParam holds and is no copy, so it is good only
    // while the node keeps that array.
    EXPECT_EQ(node->m_values, node->m_matrixParam->getRealData());
    // MATLAB stores a matrix by columns: [1 2 3; 4 5 6] has 6 / 3 = 2 rows, so the element in row
    // r and column c, both from 0, is at c * 2 + r. The 3 in row 0, column 2 is therefore at index
    // 4.
    EXPECT_EQ(std::vector<double>(node->m_values, node->m_values + 6), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  }
  {
    PrimitiveRun p("FIFO", 1, 1, {{"value", "[1 2 3 4; 5 6 7 8]"}});
    auto* node = p.node<TPrimBlock>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_numValues, 8);
    EXPECT_EQ(node->m_numColumns, 4);
    EXPECT_EQ(std::vector<double>(node->m_values, node->m_values + 8), (std::vector<double>{1, 5, 2, 6, 3, 7, 4, 8}));
  }
  {
    PrimitiveRun p("Demux", 3, 0, {{"value", "[4 1]"}, {"shift_vec", "[0 2 4 6]"}});
    auto* node = p.node<TPrimDemuxBlock>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(names(node->m_inputs), (std::vector<std::string>{"q", "v", "c"}));
    EXPECT_EQ(node->m_numValues, 2);
    EXPECT_EQ(node->GetChannels(), 4);
    EXPECT_EQ(node->GetShifts(), (std::vector<double>{0, 2, 4, 6}));
  }
  {
    PrimitiveRun p("ChannelOut", 2, 3, {{"packetBeginPresent", "on"}, {"packetBeginEnabled", "on"}, {"Value", "[9 8]"}});
    auto* node = p.node<TPrimChannelBlock>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(names(node->m_outputs), (std::vector<std::string>{"qsop", "qv", "qc"}));
    EXPECT_TRUE(node->HasPacketBegin());
    EXPECT_EQ(node->m_numValues, 2);
    EXPECT_EQ(node->m_values[0], 9.0);
  }
}

TEST(PrimitiveSetUp, CountLeadingModesIgnoreLetterCase) {
  // Two spellings of the ones mode, in different letter case, must give the same number 1.
  const std::pair<const char*, int> cases[] = {
      {"Count Leading Zeroes", 0}, {"count leading ones", 1}, {"COUNT LEADING DIGITS", 2}, {"Count Leading Ones", 1}};
  for (const auto& [text, mode] : cases) {
    SCOPED_TRACE(text);
    PrimitiveRun p("CountLeading", 1, 1, {{"value", text}});
    auto* node = p.node<TPrimCLZBlock>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetMode(), mode);
  }
}

TEST(PrimitiveSetUp, ChannelAndFifoSettingsThatCannotBeGeneratedAreErrors) {
  struct Case {
    const char* kind;
    int inputs, outputs;
    std::vector<std::pair<std::string, std::string>> parameters;
    bool generateHardware;
    const char* error;
  };
  // Folding on a ChannelIn is refused only when hardware is generated: the two rows with
  // foldingEnabled differ in that flag and the result alone. A FIFO with three values passes and
  // one with ten, 2 rows by 5 columns, is refused; the eight values of the 2 by 4 matrix in
  // NodesKeepTheirDialogValues are accepted too.
  const Case cases[] = {
      {"ChannelOut", 2, 2, {{"packetBeginPresent", "on"}, {"packetBeginEnabled", "off"}}, true,
       "PACKETBEGIN_IN_NONFOLDING_CONTEXT"},
      {"ChannelIn", 2, 2, {{"foldingEnabled", "on"}}, true, "RESSHARE_FOLDER_USED"},
      {"ChannelIn", 2, 2, {{"foldingEnabled", "on"}}, false, nullptr},
      {"FIFO", 1, 1, {{"value", "[1 2 3 4 5; 6 7 8 9 10]"}}, true, "INVALID_NUMBER_OF_FIFO_PARAMETERS"},
      {"FIFO", 1, 1, {{"value", "[1 2 3]"}}, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + (c.error ? c.error : "fine"));
    // PrimitiveRun::node() is for creations without error, so model and run are made separately.
    // This also leaves room to set the hardware flag on the control object before create() uses
    // it.
    OnePrimitive model(c.kind, c.inputs, c.outputs, c.parameters);
    TreeRun run(model.m);
    ASSERT_EQ(run.problem(), "");
    run.control->m_generateHardware = c.generateHardware;
    const auto raised = sfunc_test::keyedError([&] { run.create(); });
    if (!c.error) {
      // The message is read only when the expectation fails, that is, when raised holds a value,
      // so the access is valid in the passing case as well.
      EXPECT_FALSE(raised.has_value()) << raised->message;
      EXPECT_NE(run.node("top/sys/p"), nullptr);
      continue;
    }
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, c.error);
    if (std::string(c.error) != "PACKETBEGIN_IN_NONFOLDING_CONTEXT") {
      EXPECT_NE(raised->message.find("top/sys/p"), std::string::npos) << raised->message;
    }
    EXPECT_EQ(run.node("top/sys/p"), nullptr) << "a refused node is not in the tree";
  }
}

TEST(PrimitiveSetUp, SynthInfoSettingsReachTheParentSubsystem) {
  struct Case {
    const char* style;
    const char* constraintInUse;
    bool constrained;
    int limit;
    std::string relation;
    bool bitAccurate;
  };
  // The limit and relation of the dialog, 12 and <=, reach the subsystem only with style 1 and
  // constraintInUse on. In the other two rows the subsystem keeps limit 0 and an empty relation
  // although the dialog holds the same texts. Style and bitAccurate are taken over in all three.
  const Case cases[] = {
      {"1", "on", true, 12, "<=", true},
      {"1", "off", false, 0, "", true},
      {"2", "on", false, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + c.constraintInUse);
    simhost::Model m("top");
    addDesign(m);
    m.addSubsystem("top/sys");
    addPrimitive(m, "top/sys/synth", "SynthInfo", 0, 0)
        .param("style", c.style)
        .param("constraintInUse", c.constraintInUse)
        .param("constraintLimit", "12")
        .param("constraintRelation", "<=")
        .param("bitAccurate", c.bitAccurate ? "on" : "off");
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    ASSERT_EQ(run.create(), 0);
    auto* sys = dynamic_cast<TSubSystemBlock*>(run.node("top/sys"));
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->getSynthesisStyle(), std::stoi(c.style));
    EXPECT_EQ(sys->isLatencyUserConstrained(), c.constrained);
    EXPECT_EQ(sys->getConstraintLimit(), c.limit);
    EXPECT_EQ(sys->getConstraintRelation(), c.relation);
    EXPECT_EQ(sys->isBitAccurate(), c.bitAccurate);
  }
}

// The first block switches the constraint on with 12 and <=. The second has style 2 and
// constraintInUse off, either of which leaves the limit at 0 on a fresh subsystem in the test
// above. Here the flag is already on, so its 20 and >= replace the first values.
TEST(PrimitiveSetUp, ALaterSynthInfoSetsTheConstraintWhenItIsAlreadyOnWhateverItsStyle) {
  simhost::Model m("top");
  addDesign(m);
  m.addSubsystem("top/sys");
  addPrimitive(m, "top/sys/first", "SynthInfo", 0, 0)
      .param("style", "1")
      .param("constraintInUse", "on")
      .param("constraintLimit", "12")
      .param("constraintRelation", "<=")
      .param("bitAccurate", "on");
  addPrimitive(m, "top/sys/second", "SynthInfo", 0, 0)
      .param("style", "2")
      .param("constraintInUse", "off")
      .param("constraintLimit", "20")
      .param("constraintRelation", ">=")
      .param("bitAccurate", "off");
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  ASSERT_EQ(run.create(), 0);
  auto* sys = dynamic_cast<TSubSystemBlock*>(run.node("top/sys"));
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->getSynthesisStyle(), 2);
  EXPECT_TRUE(sys->isLatencyUserConstrained()) << "a style other than 1 leaves the flag as it was";
  EXPECT_EQ(sys->getConstraintLimit(), 20);
  EXPECT_EQ(sys->getConstraintRelation(), ">=");
  EXPECT_FALSE(sys->isBitAccurate());
}

TEST(PrimitiveSetUpDeath, InconsistentAddersAndSelectorsBeyondTwentySixAreInternalRestrictions) {
  // The kit context belongs to the thread that made it: the dying child
  // runs the test again from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    // Two declared inputs against nInputs 3: the counts differ, and the check named below stops
    // the process.
    OnePrimitive model("Add", 2, 1, {{"nInputs", "3"}, {"value", "2"}});
    TreeRun run(model.m);
    ASSERT_EQ(run.problem(), "");
    EXPECT_EXIT(run.create(), ::testing::ExitedWithCode(100), "numberOfAddInputs == numberOfInputs");
  }
  {
    // 27 is one past the limit of 26, so this is the smallest count above the range that must be
    // refused.
    OnePrimitive model("Select", 1, 2, {{"value", "27"}});
    TreeRun run(model.m);
    ASSERT_EQ(run.problem(), "");
    EXPECT_EXIT(run.create(), ::testing::ExitedWithCode(100), "numInputs >= 0 && numInputs <= 26");
  }
}

} // namespace
