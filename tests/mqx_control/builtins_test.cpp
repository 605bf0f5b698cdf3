// Nodes of the host's own blocks, made by the tree creation from compiled
// models: subsystem ports, tags of streaming interfaces, enable ports, Goto
// registrations, multiplexers, complex blocks, selectors and terminators.

#include <gtest/gtest.h>

#include "mqx_sfunc_common/simulink_blocks.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;

// The design holds three subsystems, so a port block's outcome can be compared by where it stands:
// at the top level, in an ordinary subsystem, in a streaming interface, and in an unmasked
// subsystem carrying the same tag as that interface.
TEST(BuiltinNodes, PortBlocksBindTheirSubsystemsPortsAndTopLevelOnesAreDropped) {
  simhost::Model m("top");
  addDesign(m);
  // This inport drives all three subsystems in the host model. Only the tree leaves it out, so the
  // subsystems' own input ports must still be created with no driving node for it.
  auto& topIn = m.addInport("top/topIn", 1);
  auto& sys = m.addSubsystem("top/sys");
  auto& u = m.addInport("top/sys/u", 1);
  auto& y1 = m.addOutport("top/sys/y1", 1);
  // Port numbers count from one while the port vectors count from zero, so port number 2 is
  // expected at m_outputs[1] further down.
  auto& y2 = m.addOutport("top/sys/y2", 2);
  m.connect(u.out(0), y1.in(0));
  m.connect(u.out(0), y2.in(0));
  m.connect(topIn.out(0), sys.in(0));
  // Streaming-interface and plain subsystems with tagged port blocks.
  auto& stream = m.addSubsystem("top/stream").maskType(product("Meridel Streaming Input")).param("Description", "in");
  auto& sv = m.addInport("top/stream/v", 1).param("Tag", "valid");
  auto& so = m.addOutport("top/stream/o", 1).param("Tag", "data");
  m.connect(sv.out(0), so.in(0));
  // The inner inport has the same Tag as the one in the streaming subsystem, but this subsystem
  // has no mask type. The mask alone therefore decides whether the tag is taken.
  auto& plain = m.addSubsystem("top/plain");
  auto& pv = m.addInport("top/plain/v", 1).param("Tag", "valid");
  auto& po = m.addOutport("top/plain/o", 1);
  m.connect(pv.out(0), po.in(0));
  m.connect(topIn.out(0), stream.in(0));
  m.connect(topIn.out(0), plain.in(0));

  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  // The record is made before create() runs and after the compile was checked, so the list
  // compared below belongs to the creation.
  WarningRecord warnings;
  ASSERT_EQ(run.create(), 0);

  // The whole list is compared, so a second warning would fail here, even though the dropped
  // inport feeds three subsystems.
  ASSERT_EQ(warnings.ids(), (std::vector<std::string>{"IGNORING_PORT_AT_TOP_LEVEL"}));
  EXPECT_NE(warnings.entries[0].second.find("top/topIn"), std::string::npos);
  EXPECT_EQ(run.node("top/topIn"), nullptr);

  auto* sysNode = dynamic_cast<TSubSystemBlock*>(run.node("top/sys"));
  ASSERT_NE(sysNode, nullptr);
  auto* y2Node = dynamic_cast<TPortBlock*>(run.node("top/sys/y2"));
  ASSERT_NE(y2Node, nullptr);
  EXPECT_EQ(y2Node->GetPortNumber(), 2);
  EXPECT_FALSE(y2Node->IsInport());
  ASSERT_EQ(sysNode->m_outputs.size(), 2u);
  EXPECT_EQ(sysNode->m_outputs[1]->m_name, "y2");
  // The outer port of the subsystem and the port block inside it are two objects; m_inner leads
  // from the first to the second. Code that crosses the subsystem's border relies on this being
  // the very same node that the path lookup returns.
  EXPECT_EQ(sysNode->m_outputs[1]->m_inner, y2Node);
  // An outport block has just an input and an inport block just an output, each named after the
  // block itself.
  EXPECT_EQ(names(y2Node->m_inputs), (std::vector<std::string>{"y2"}));
  EXPECT_TRUE(y2Node->m_outputs.empty());
  auto* uNode = dynamic_cast<TPortBlock*>(run.node("top/sys/u"));
  ASSERT_NE(uNode, nullptr);
  EXPECT_EQ(sysNode->m_inputs.at(0)->m_inner, uNode);
  EXPECT_EQ(names(uNode->m_outputs), (std::vector<std::string>{"u"}));

  auto* streamNode = dynamic_cast<TSubSystemBlock*>(run.node("top/stream"));
  ASSERT_NE(streamNode, nullptr);
  EXPECT_EQ(streamNode->m_interfaceType, 1);
  EXPECT_EQ(streamNode->m_description, "in");
  EXPECT_TRUE(streamNode->m_inputs.at(0)->m_hasTag);
  EXPECT_EQ(streamNode->m_inputs.at(0)->m_tag, "valid");
  EXPECT_EQ(streamNode->m_outputs.at(0)->m_tag, "data");
  auto* plainNode = dynamic_cast<TSubSystemBlock*>(run.node("top/plain"));
  ASSERT_NE(plainNode, nullptr);
  // The flag and the text are checked separately: outside a streaming interface, the Tag set on
  // the block in the model changes neither.
  EXPECT_FALSE(plainNode->m_inputs.at(0)->m_hasTag);
  EXPECT_EQ(plainNode->m_inputs.at(0)->m_tag, "");
}

// Each case builds its own enabled subsystem. The warnings do not stop the creation, so the same
// structural checks on the enable input run for all three rows.
TEST(BuiltinNodes, EnablePortsWarnInOrderAndStillBindTheEnableInput) {
  struct Case {
    const char* states;
    const char* showOutput;
    std::vector<std::string> warnings;
  };
  // The two settings are judged separately: "reset" with "off" gives one warning and "reset" with
  // "on" gives both. The ids are compared as a vector, so the states warning has to come before
  // the output port warning.
  const Case cases[] = {
      {"held", "off", {}},
      {"reset", "on", {"ENABLE_BLOCK_HAS_STATESWHENENABLING_SET", "ENABLE_BLOCK_HAS_SHOWOUTPUTPORT_SET"}},
      {"reset", "off", {"ENABLE_BLOCK_HAS_STATESWHENENABLING_SET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.states) + " " + c.showOutput);
    simhost::Model m("top");
    addDesign(m);
    auto& src = m.addSource("top/src", simhost::booleanType(), {1.0});
    auto& sys = m.addSubsystem("top/sys");
    auto& u = m.addInport("top/sys/u", 1);
    auto& y = m.addOutport("top/sys/y", 1);
    m.connect(u.out(0), y.in(0));
    m.addBuiltin("top/sys/En", "EnablePort", 0, 0).param("StatesWhenEnabling", c.states).param("ShowOutputPort", c.showOutput);
    m.connect(src.out(0), sys.in(0));
    // One boolean source drives both the data input and the enable input. The enable input has no
    // number of its own among the ordinary ports and is expected after them.
    m.connect(src.out(0), sys.enable());
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    WarningRecord warnings;
    ASSERT_EQ(run.create(), 0);
    EXPECT_EQ(warnings.ids(), c.warnings);
    // The warning names the subsystem that holds the enable port, not the enable port block "En".
    for (const auto& w : warnings.entries) EXPECT_NE(w.second.find("'sys'"), std::string::npos) << w.second;

    auto* sysNode = dynamic_cast<TSubSystemBlock*>(run.node("top/sys"));
    auto* en = dynamic_cast<TEnablePort*>(run.node("top/sys/En"));
    ASSERT_NE(sysNode, nullptr);
    ASSERT_NE(en, nullptr);
    // The enable port is added to the model after the inport and the outport, yet must stand first
    // among the subsystem's blocks. The count that follows makes sure it was moved or placed there
    // once and is not listed a second time.
    EXPECT_EQ(sysNode->GetBlocks().front(), en);
    EXPECT_EQ(std::count(sysNode->GetBlocks().begin(), sysNode->GetBlocks().end(), en), 1);
    EXPECT_TRUE(sysNode->m_enabled);
    // With one ordinary input at index 0, the enable input lands at index 1, and the enable
    // block's port number is 1 as well. For y2 in the test above, number 2 went with index 1, so
    // the two numberings must not be mixed.
    TPort* enable = sysNode->m_inputs.at(1);
    EXPECT_TRUE(enable->m_isEnable);
    EXPECT_EQ(enable->m_name, "En");
    EXPECT_EQ(enable->m_inner, en);
    EXPECT_EQ(en->GetPortNumber(), 1);
    EXPECT_EQ(enable->m_vecWidth, 1);
    EXPECT_EQ(enable->m_bitWidth, 1);
    EXPECT_EQ(enable->m_fracWidth, 0);
    // The output exists in every case, including the rows where ShowOutputPort is "off".
    ASSERT_EQ(names(en->m_outputs), (std::vector<std::string>{"ena_out"}));
    TPort* out = en->m_outputs[0];
    EXPECT_EQ(out->m_bitWidth, 1);
    // Nothing in the model reads the enable signal, but its output still owns a net with itself as
    // source and an empty sink list, so later code can follow m_net without a null check here.
    ASSERT_NE(out->m_net, nullptr);
    EXPECT_EQ(out->m_net->source, out);
    EXPECT_TRUE(out->m_net->sinks.empty());
  }
}

// Three Gotos with different visibilities, one tag visibility block and three Froms share one
// subsystem, which makes both the order and the content of the registration list visible.
TEST(BuiltinNodes, GotoTagsRegisterDuringTheWalkExceptScopedOnesAfterIt) {
  simhost::Model m("top");
  addDesign(m);
  auto& src = m.addSource("top/src", simhost::fixdt(true, 8, 0), {1.0});
  m.addSubsystem("top/sys");
  auto& in = m.addInport("top/sys/in", 1);
  // This is the first Goto added, but its entry is expected at index 3, behind the global one that
  // is added after the visibility block.
  auto& gs = m.addGoto("top/sys/gs", "S", "scoped");
  auto& gl = m.addGoto("top/sys/gl", "L", "local");
  m.addGotoTagVisibility("top/sys/vis", "S");
  auto& gg = m.addGoto("top/sys/gg", "G", "global");
  m.addFrom("top/sys/fs", "S");
  m.addFrom("top/sys/fl", "L");
  m.addFrom("top/sys/fg", "G");
  m.connect(src.out(0), m.find("top/sys")->in(0));
  m.connect(in.out(0), gs.in(0));
  m.connect(in.out(0), gl.in(0));
  m.connect(in.out(0), gg.in(0));
  TreeRun run(m);
  ASSERT_EQ(run.problem(), "");
  ASSERT_EQ(run.create(), 0);
  auto* sys = dynamic_cast<TSubSystemBlock*>(run.node("top/sys"));
  ASSERT_NE(sys, nullptr);
  // The cast gives null both for a missing node and for a node of another class. The loop at the
  // end asserts each Goto's node is not null, which gives the link comparisons before it their
  // meaning.
  auto link = [&](const char* path) { return dynamic_cast<TLinkBlock*>(run.node(path)); };
  const auto& r = sys->GetGotoRegistrations();
  // Four entries come from three Gotos and the visibility block. The Froms add none.
  ASSERT_EQ(r.size(), 4u);
  // Row order: the scoped Goto comes first in the model but registers last.
  EXPECT_EQ(r[0].tag, "L");
  EXPECT_EQ(r[0].visibility, GOTO_LOCAL);
  EXPECT_EQ(r[0].link, link("top/sys/gl"));
  EXPECT_EQ(r[1].tag, "S");
  EXPECT_EQ(r[1].visibility, GOTO_SCOPED);
  // The visibility block's entry has the same tag and visibility as the scoped Goto's entry, r[3].
  // The null link is what tells the declaration from the Goto, so a search by tag must expect to
  // meet it first.
  EXPECT_EQ(r[1].link, nullptr);
  EXPECT_EQ(r[2].tag, "G");
  EXPECT_EQ(r[2].visibility, GOTO_GLOBAL);
  EXPECT_EQ(r[2].link, link("top/sys/gg"));
  EXPECT_EQ(r[3].tag, "S");
  EXPECT_EQ(r[3].visibility, GOTO_SCOPED);
  EXPECT_EQ(r[3].link, link("top/sys/gs"));

  struct Link {
    const char* path;
    int type, visibility;
    const char* tag;
    std::vector<std::string> inputs, outputs;
  };
  // The From rows carry GOTO_LOCAL even where their tags are scoped ("S") or global ("G"): a
  // From's visibility does not follow that of the Goto it reads. The visibility block has neither
  // inputs nor outputs.
  const Link links[] = {
      {"top/sys/gs", LINK_GOTO, GOTO_SCOPED, "S", {"a"}, {"q"}},
      {"top/sys/gl", LINK_GOTO, GOTO_LOCAL, "L", {"a"}, {"q"}},
      {"top/sys/gg", LINK_GOTO, GOTO_GLOBAL, "G", {"a"}, {"q"}},
      {"top/sys/vis", LINK_GOTO_TAG_VISIBILITY, GOTO_SCOPED, "S", {}, {}},
      {"top/sys/fs", LINK_FROM, GOTO_LOCAL, "S", {"a"}, {"q"}},
      {"top/sys/fg", LINK_FROM, GOTO_LOCAL, "G", {"a"}, {"q"}},
  };
  for (const Link& l : links) {
    SCOPED_TRACE(l.path);
    TLinkBlock* node = link(l.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetLinkType(), l.type);
    EXPECT_EQ(node->GetVisibility(), l.visibility);
    EXPECT_EQ(node->GetTag(), l.tag);
    EXPECT_EQ(names(node->m_inputs), l.inputs);
    EXPECT_EQ(names(node->m_outputs), l.outputs);
    // A Goto's output has a net of its own.
    if (l.type == LINK_GOTO) {
      ASSERT_NE(node->m_outputs[0]->m_net, nullptr);
      EXPECT_EQ(node->m_outputs[0]->m_net->source, node->m_outputs[0]);
    }
  }
}

// One table covers blocks that become a node, blocks that do so with a warning, and blocks refused
// with a keyed error. A row with an error leaves its expected ports and class empty.
TEST(BuiltinNodes, MultiplexersComplexBlocksSelectorsAndTerminators) {
  struct Case {
    const char* what;
    const char* blockType;
    int inputs, outputs;
    std::vector<std::pair<std::string, std::string>> parameters;
    const char* error;                 // a keyed error, or null
    std::vector<std::string> warnings; // before the error or the node
    std::vector<std::string> nodeInputs, nodeOutputs;
    // The error rows hold an empty function here. Calling it would throw std::bad_function_call,
    // so the loop has to leave such a row before the class check.
    std::function<bool(TBlock*)> isClass;
  };
  // The argument is a typed null pointer that only carries a type: T is deduced from it and the
  // pointer is never dereferenced. The returned check captures nothing and accepts T as well as
  // classes derived from it.
  auto isA = [](auto* sample) {
    using T = std::remove_pointer_t<decltype(sample)>;
    return std::function<bool(TBlock*)>([](TBlock* b) { return dynamic_cast<T*>(b) != nullptr; });
  };
  // The Demux given "[2 3]" gets two outputs, one for each element, not five. A sample time other
  // than -1 is an error for the Selector but only a warning for the complex blocks, so the row
  // with sample time 2 and "Real" gives a warning first and then the error for its input setting.
  const Case cases[] = {
      {"Demux of 4", "Demux", 1, 4, {{"Outputs", "4"}}, nullptr, {}, {"d_0"}, {"a0", "b0", "c0", "d0"},
       isA((TSimulinkDemuxBlock*)nullptr)},
      {"Demux of [2 3]", "Demux", 1, 2, {{"Outputs", "[2 3]"}}, nullptr, {}, {"d_0"}, {"a0", "b0"},
       isA((TSimulinkDemuxBlock*)nullptr)},
      {"Mux of 3", "Mux", 3, 1, {{"Inputs", "3"}}, nullptr, {}, {"a", "b", "c"}, {"q_0"},
       isA((TSimulinkMuxBlock*)nullptr)},
      {"Selector inherited", "Selector", 1, 1, {{"SampleTime", "-1"}}, nullptr, {}, {""}, {""},
       isA((TSelectorBlock*)nullptr)},
      {"Selector at 0.5", "Selector", 1, 1, {{"SampleTime", "0.5"}}, "SELECTOR_NON_INHERITED_SAMPLE_TIME", {}, {}, {},
       nullptr},
      {"RealImagToComplex Real", "RealImagToComplex", 1, 1, {{"SampleTime", "2"}, {"Input", "Real"}},
       "REAL_IMAG_TO_COMPLEX_UNSUPPORTED_INPUT", {"REAL_IMAG_TO_COMPLEX_NON_INHERITED_SAMPLE_TIME"}, {}, {}, nullptr},
      {"RealImagToComplex both", "RealImagToComplex", 2, 1, {{"SampleTime", "-1"}, {"Input", "Real and imag"}}, nullptr,
       {}, {"", ""}, {""}, isA((TSimulinkRealImagToComplexBlock*)nullptr)},
      {"ComplexToRealImag at 1", "ComplexToRealImag", 1, 2, {{"SampleTime", "1"}, {"Output", "Real and imag"}}, nullptr,
       {"COMPLEX_TO_REAL_IMAG_NON_INHERITED_SAMPLE_TIME"}, {""}, {"", ""},
       isA((TSimulinkComplexToRealImagBlock*)nullptr)},
      {"ComplexToRealImag Imag", "ComplexToRealImag", 1, 1, {{"SampleTime", "-1"}, {"Output", "Imag"}},
       "COMPLEX_TO_REAL_IMAG_UNSUPPORTED_INPUT", {}, {}, {}, nullptr},
      {"Terminator", "Terminator", 1, 0, {}, nullptr, {}, {""}, {}, isA((TTerminatorBlock*)nullptr)},
      {"BusCreator", "BusCreator", 2, 1, {}, nullptr, {}, {"", ""}, {""}, isA((TSimulinkBusCreatorBlock*)nullptr)},
      {"BusSelector", "BusSelector", 1, 2, {}, nullptr, {}, {""}, {"", ""}, isA((TSimulinkBusSelectorBlock*)nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simhost::Model m("top");
    addDesign(m);
    auto& src = m.addSource("top/src", simhost::fixdt(true, 8, 0), {1.0});
    auto& b = m.addBuiltin("top/b", c.blockType, c.inputs, c.outputs);
    for (const auto& [name, value] : c.parameters) b.param(name, value);
    for (int i = 0; i < c.inputs; ++i) m.connect(src.out(0), b.in(i));
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    WarningRecord warnings;
    // Only a keyed error is captured here, and the result of create() is dropped, because the
    // outcome is judged from what was raised and from the node.
    const auto raised = sfunc_test::keyedError([&] { run.create(); });
    // This check stands before the branch because a refused block may have warned before its
    // error.
    EXPECT_EQ(warnings.ids(), c.warnings);
    for (const auto& w : warnings.entries) EXPECT_NE(w.second.find("'b'"), std::string::npos) << w.second;
    if (c.error) {
      ASSERT_TRUE(raised.has_value());
      EXPECT_EQ(raised->id, c.error);
      EXPECT_NE(raised->message.find("'b'"), std::string::npos) << raised->message;
      // A refused block must not leave a half-made node behind that the path lookup could still
      // find.
      EXPECT_EQ(run.node("top/b"), nullptr);
      continue;
    }
    // The message is streamed only when the assertion fails, which is when raised holds a value,
    // so the dereference is valid.
    ASSERT_FALSE(raised.has_value()) << raised->message;
    TBlock* node = run.node("top/b");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(c.isClass(node));
    EXPECT_EQ(names(node->m_inputs), c.nodeInputs);
    EXPECT_EQ(names(node->m_outputs), c.nodeOutputs);
    const std::string type = c.blockType;
    // Bus creators and bus selectors do not count as regrouping blocks, although they too gather
    // and split signals.
    EXPECT_EQ(node->m_regroup, type == "Mux" || type == "Demux" || type == "RealImagToComplex" ||
                                   type == "ComplexToRealImag");
    EXPECT_EQ(node->m_ignore, type == "Terminator");
  }
}

} // namespace
