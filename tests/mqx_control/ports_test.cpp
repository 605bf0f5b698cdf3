// Port connection of the block tree: nets from the model's own connection
// list, port labels, outer sources of subsystem port blocks, commented
// blocks, labels past a node's ports, and the debug trace.

#include <gtest/gtest.h>

#include <algorithm>

#include "mqx_sfunc_common/simulink_blocks.h"
#include "tree_fixture.h"

namespace {

using namespace mctl_test;

// A, a constant, feeds B's input 1 and C's input 2 (B's row first) and the
// first input of the subsystem sys; D feeds C's input 1 and, through the
// commented block X, E; sys has three inputs and an enable driven by A.
struct ConnectedModel {
  simhost::Model m{"top"};
  explicit ConnectedModel(simhost::Commented x = simhost::Commented::Off) {
    addDesign(m);
    auto& a = m.addBuiltin("top/A", "Constant", 0, 1);
    auto& b = m.addBuiltin("top/B", "Gain", 1, 1);
    auto& c = m.addBuiltin("top/C", "ManualSwitch", 2, 1);
    auto& d = m.addBuiltin("top/D", "Constant", 0, 1);
    auto& xb = m.addBuiltin("top/X", "Gain", 1, 1).commented(x);
    auto& e = m.addBuiltin("top/E", "Gain", 1, 1);
    auto& sys = m.addSubsystem("top/sys");
    auto& u1 = m.addInport("top/sys/u1", 1);
    auto& u2 = m.addInport("top/sys/u2", 2);
    auto& u3 = m.addInport("top/sys/u3", 3);
    auto& y = m.addOutport("top/sys/y", 1);
    auto& sum = m.addBuiltin("top/sys/sum", "ManualSwitch", 2, 1);
    m.addBuiltin("top/sys/En", "EnablePort", 0, 0);
    m.connect(u1.out(0), sum.in(0));
    m.connect(u2.out(0), sum.in(1));
    m.connect(sum.out(0), y.in(0));
    m.addBuiltin("top/sys/t3", "Terminator", 1, 0);
    m.connect(u3.out(0), m.find("top/sys/t3")->in(0));
    m.connect(a.out(0), b.in(0));
    m.connect(a.out(0), c.in(1));
    m.connect(d.out(0), c.in(0));
    m.connect(d.out(0), xb.in(0));
    m.connect(xb.out(0), e.in(0));
    m.connect(a.out(0), sys.in(0));
    m.connect(d.out(0), sys.in(1));
    m.connect(d.out(0), sys.in(2));
    m.connect(a.out(0), sys.enable());
    auto& t1 = m.addBuiltin("top/t1", "Terminator", 1, 0);
    auto& t2 = m.addBuiltin("top/t2", "Terminator", 1, 0);
    auto& t3 = m.addBuiltin("top/t3", "Terminator", 1, 0);
    m.connect(b.out(0), t1.in(0));
    m.connect(c.out(0), t2.in(0));
    m.connect(sys.out(0), t3.in(0));
    if (x == simhost::Commented::Off) {
      auto& t4 = m.addBuiltin("top/t4", "Terminator", 1, 0);
      m.connect(e.out(0), t4.in(0));
    }
  }
};

// A connectivity array of one element: label (taken over), source handle
// and port.
matlab::ArrayPtr oneSource(mxArray* label, double handle, double port) {
  const char* fields[] = {"Type", "Position", "SrcBlock", "SrcPort", "DstBlock", "DstPort"};
  mxArray* s = mxCreateStructMatrix(1, 1, 6, fields);
  mxSetFieldByNumber(s, 0, 0, label);
  mxSetFieldByNumber(s, 0, 2, mxCreateDoubleScalar(handle));
  mxSetFieldByNumber(s, 0, 3, mxCreateDoubleScalar(port));
  mxSetFieldByNumber(s, 0, 4, mxCreateDoubleMatrix(0, 0, mxREAL));
  mxSetFieldByNumber(s, 0, 5, mxCreateDoubleMatrix(0, 0, mxREAL));
  return matlab::ArrayPtr(s);
}

// A connectivity array of one output element feeding one destination.
matlab::ArrayPtr oneDestination(const char* label, double handle, double port) {
  const char* fields[] = {"Type", "Position", "SrcBlock", "SrcPort", "DstBlock", "DstPort"};
  mxArray* s = mxCreateStructMatrix(1, 1, 6, fields);
  mxSetFieldByNumber(s, 0, 0, mxCreateString(label));
  mxSetFieldByNumber(s, 0, 2, mxCreateDoubleMatrix(0, 0, mxREAL));
  mxSetFieldByNumber(s, 0, 3, mxCreateDoubleMatrix(0, 0, mxREAL));
  mxSetFieldByNumber(s, 0, 4, mxCreateDoubleScalar(handle));
  mxSetFieldByNumber(s, 0, 5, mxCreateDoubleScalar(port));
  return matlab::ArrayPtr(s);
}

struct Connected {
  ConnectedModel model;
  TreeRun run;
  matlab::ArrayPtr list;
  explicit Connected(simhost::Commented x = simhost::Commented::Off) : model(x), run(model.m) {
    EXPECT_EQ(run.problem(), "");
    list = run.blockList();
    EXPECT_EQ(run.create(list.get()), 0);
  }
  std::optional<sfunc_test::Raised> connect() {
    return sfunc_test::keyedError([&] { CreatePorts(run.S, list.get(), run.handles); });
  }
  TPort* out(const std::string& path, size_t i) { return run.node(path)->m_outputs.at(i); }
  TPort* in(const std::string& path, size_t i) { return run.node(path)->m_inputs.at(i); }
};

TEST(PortConnection, EveryConnectionBetweenNodesBecomesANetInRowOrder) {
  Connected c;
  ASSERT_FALSE(c.connect().has_value());

  // The case of one output feeding two inputs: one net, B's input first.
  PortNet* net = c.out("top/A", 0)->m_net;
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->source, c.out("top/A", 0));
  auto* sys = dynamic_cast<TSubSystemBlock*>(c.run.node("top/sys"));
  ASSERT_NE(sys, nullptr);
  ASSERT_EQ(sys->m_inputs.size(), 4u);
  ASSERT_TRUE(sys->m_inputs[3]->m_isEnable);
  // The subsystem's enable (label "enable" at position 3) is its input 4.
  EXPECT_EQ(net->sinks,
            (std::vector<TPort*>{c.in("top/B", 0), c.in("top/C", 1), sys->m_inputs[0], sys->m_inputs[3]}));
  EXPECT_EQ(c.in("top/B", 0)->m_net, net);
  EXPECT_EQ(c.in("top/C", 1)->m_net, net);

  // Against the model's own list: every connection into a node's data
  // input is on the driving output's net.
  int checked = 0;
  for (const simhost::Connection& k : c.model.m.connections()) {
    TBlock* from = c.run.node(k.from.block->path());
    TBlock* to = c.run.node(k.to.block->path());
    if (!from || !to || k.to.index < 0) continue;
    SCOPED_TRACE(k.from.block->path() + " -> " + k.to.block->path());
    TPort* source = from->m_outputs.at(static_cast<size_t>(k.from.index));
    TPort* sink = to->m_inputs.at(static_cast<size_t>(k.to.index));
    ASSERT_NE(source->m_net, nullptr);
    EXPECT_EQ(sink->m_net, source->m_net);
    EXPECT_EQ(std::count(source->m_net->sinks.begin(), source->m_net->sinks.end(), sink), 1);
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

TEST(PortConnection, SubsystemInputsGiveTheirPortBlocksAnOuterSource) {
  Connected c;
  ASSERT_FALSE(c.connect().has_value());
  auto* u1 = dynamic_cast<TPortBlock*>(c.run.node("top/sys/u1"));
  auto* u2 = dynamic_cast<TPortBlock*>(c.run.node("top/sys/u2"));
  ASSERT_NE(u1, nullptr);
  ASSERT_NE(u2, nullptr);
  EXPECT_EQ(u1->m_outerSource, c.out("top/A", 0));
  EXPECT_EQ(u2->m_outerSource, c.out("top/D", 0));
  // Inside the subsystem the port blocks drive the nodes as any block does.
  EXPECT_EQ(c.in("top/sys/sum", 0)->m_net, u1->m_outputs.at(0)->m_net);
}

TEST(PortConnection, LabelsGiveThePortIndexAndOnesPastTheNodeAreReported) {
  {
    // A label "2" at position 0: input 2, whatever the position.
    Connected c;
    const double a = c.model.m.find("top/A")->handle();
    setCell(c.list.get(), rowOf(c.list.get(), "top/C"), 7, oneSource(mxCreateString("2"), a, 0).release());
    ASSERT_FALSE(c.connect().has_value());
    EXPECT_EQ(c.in("top/C", 1)->m_net, c.out("top/A", 0)->m_net);
    EXPECT_EQ(c.in("top/C", 0)->m_net, nullptr);
  }
  {
    // A label past the node's inputs is the user's error, never an index.
    Connected c;
    const double a = c.model.m.find("top/A")->handle();
    setCell(c.list.get(), rowOf(c.list.get(), "top/B"), 7, oneSource(mxCreateString("5"), a, 0).release());
    const auto raised = c.connect();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "PORT_INDEX_OUT_OF_RANGE");
    EXPECT_NE(raised->message.find("'top/B'"), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find("port 5"), std::string::npos) << raised->message;
  }
  {
    // The same on the destination side: A has one output, not three.
    Connected c;
    const double sys = c.model.m.find("top/sys")->handle();
    setCell(c.list.get(), rowOf(c.list.get(), "top/A"), 7, oneDestination("3", sys, 0).release());
    const auto raised = c.connect();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "PORT_INDEX_OUT_OF_RANGE");
    EXPECT_NE(raised->message.find("'top/A'"), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find("port 3"), std::string::npos) << raised->message;
  }
  {
    // D's only output, now feeding the subsystem's first input (A's row,
    // earlier in the list, set A there first): u1's outer source is D's.
    Connected c;
    ASSERT_LT(rowOf(c.list.get(), "top/A"), rowOf(c.list.get(), "top/D"));
    const double sys = c.model.m.find("top/sys")->handle();
    setCell(c.list.get(), rowOf(c.list.get(), "top/D"), 7, oneDestination("1", sys, 0).release());
    ASSERT_FALSE(c.connect().has_value());
    EXPECT_EQ(dynamic_cast<TPortBlock*>(c.run.node("top/sys/u1"))->m_outerSource, c.out("top/D", 0));
  }
}

TEST(PortConnection, CommentedThroughSourcesAreRefusedAndCommentedOutOnesIgnored) {
  {
    Connected c(simhost::Commented::Through);
    const auto raised = c.connect();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "COMMENT_THROUGH_UNSUPPORTED");
    EXPECT_NE(raised->message.find("'top/X'"), std::string::npos) << raised->message;
  }
  {
    Connected c(simhost::Commented::On);
    EXPECT_EQ(c.run.node("top/X"), nullptr);
    ASSERT_FALSE(c.connect().has_value());
    EXPECT_EQ(c.in("top/E", 0)->m_net, nullptr);
    // The rest is connected as usual.
    EXPECT_EQ(c.in("top/C", 0)->m_net, c.out("top/D", 0)->m_net);
  }
}

TEST(PortConnection, OnlyBlockRowsAreReadAndUnreadableTextsAreReported) {
  {
    // Column 3 of a row that is not a block is never read.
    Connected c;
    const size_t row = rowOf(c.list.get(), "top/t1");
    setCell(c.list.get(), row, 1, mxCreateString("annotation"));
    setCell(c.list.get(), row, 2, mxCreateDoubleScalar(1));
    ASSERT_FALSE(c.connect().has_value());
    // Its node is left unconnected.
    EXPECT_EQ(c.in("top/t1", 0)->m_net, nullptr);
  }
  {
    Connected c;
    setCell(c.list.get(), rowOf(c.list.get(), "top/t1"), 2, mxCreateDoubleScalar(1));
    const auto raised = c.connect();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "COULD_NOT_CONVERT_STRING_DATA");
  }
  {
    Connected c;
    const double a = c.model.m.find("top/A")->handle();
    setCell(c.list.get(), rowOf(c.list.get(), "top/B"), 7, oneSource(mxCreateDoubleScalar(1), a, 0).release());
    const auto raised = c.connect();
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->id, "COULD_NOT_CONVERT_TYPE_STRING_DATA");
  }
}

TEST(PortConnection, TheTraceAppearsOnlyWithDebug) {
  for (int debug : {0, 1}) {
    SCOPED_TRACE(debug);
    Connected c;
    c.run.sim.host().clearConsole();
    g_debug = debug;
    const auto raised = c.connect();
    g_debug = 0;
    ASSERT_FALSE(raised.has_value());
    const std::string& console = c.run.sim.host().console();
    if (debug == 0) {
      EXPECT_EQ(console, "");
      continue;
    }
    const size_t row = rowOf(c.list.get(), "top/B");
    for (const std::string& line :
         {"Item " + std::to_string(row) + ": Type=block.\n", "Item " + std::to_string(row) + ": BlockType='Gain'\n",
          "Item " + std::to_string(row) + ": 2 ports found\n", std::string(" port 0: index=1, src = 'top/A', srcIndex=0\n"),
          std::string(" Found port 4: enable, port 3: index=4,"),
          std::string("        dst[2] = 'top/sys', dstIndex=0\nFound dst subsystem = sys\n")})
      EXPECT_NE(console.find(line), std::string::npos) << line << "\n" << console;
  }
}

} // namespace
