// The dot graph model and its writer: statements, attribute lists, record
// labels, edge ends, the graph's de-duplication, escaping that the dot
// reader reads back, the file layout and the restrictions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dump_test_support.h"
#include "vorsk/passes/output/dotservices.h"

namespace dotservices_test {

using vorsk::DotServices::DotGraph;
using vorsk::DotServices::EdgeEnd;
using vorsk::DotServices::GraphEdge;
using vorsk::DotServices::GraphElementAttributeCollection;
using vorsk::DotServices::GraphNode;
using vorsk::DotServices::LeafEdgeEnd;
using vorsk::DotServices::NodeEdgeEnd;
using vorsk::DotServices::RecordGraphNode;
using Leaf = RecordGraphNode::FieldTreeLeaf;
using Group = RecordGraphNode::FieldTreeNonLeaf;
using TreeNode = RecordGraphNode::FieldTreeNode;

std::shared_ptr<Leaf> leafOf(const std::string& field, const std::string& label) {
  return std::make_shared<Leaf>(field, label);
}

std::shared_ptr<Group> groupOf(std::vector<std::shared_ptr<const TreeNode>> children) {
  auto group = std::make_shared<Group>();
  for (const auto& child : children) group->addChild(child);
  return group;
}

// A record node laid out like a block: {inputs}|name|{outputs}, each group
// present only when it has fields.
struct BlockRecord {
  std::shared_ptr<RecordGraphNode> node;
  std::vector<std::shared_ptr<Leaf>> ports;
  std::vector<std::shared_ptr<Leaf>> wires;
};

BlockRecord blockRecord(const std::string& name, const std::vector<std::string>& ports,
                        const std::vector<std::string>& wires) {
  BlockRecord record;
  auto body = std::make_shared<Group>();
  auto inputs = std::make_shared<Group>();
  auto outputs = std::make_shared<Group>();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    record.ports.push_back(leafOf("port" + std::to_string(i), ports[i]));
    inputs->addChild(record.ports.back());
  }
  for (std::size_t i = 0; i < wires.size(); ++i) {
    record.wires.push_back(leafOf("wire" + std::to_string(i), wires[i]));
    outputs->addChild(record.wires.back());
  }
  if (!ports.empty()) body->addChild(inputs);
  body->addChild(leafOf("blockNameField", name));
  if (!wires.empty()) body->addChild(outputs);
  record.node = std::make_shared<RecordGraphNode>(name, groupOf({body}));
  return record;
}

// Writes the graph into the scratch directory and returns the file's text;
// the file must pass the dot program.
std::string writtenText(const DotGraph& graph, const std::string& fileName = "graph.dot") {
  EXPECT_TRUE(vorsk::DotServices::writeDotFile(graph, fileName));
  EXPECT_TRUE(dump_test_support::dotAccepts(fileName));
  return dump_test_support::readFile(fileName);
}

class DotServicesTest : public ::testing::Test {
protected:
  dump_test_support::ScratchDirectory scratch;
};

// The Part's own examples, as exact texts.
TEST_F(DotServicesTest, ExamplesComeOutAsExactTexts) {
  // A small graph, line by line, and the empty line at the end.
  DotGraph graph("g");
  auto a = GraphNode::create("a");
  a->setColour("red");
  auto b = GraphNode::create("b");
  graph.addNode(a);
  graph.addNode(b);
  GraphEdge edge(NodeEdgeEnd::create(a.get()), NodeEdgeEnd::create(b.get()));
  edge.setLabel("x");
  graph.addEdge(edge);
  EXPECT_EQ(writtenText(graph), "digraph \"g\" {\n"
                                "    rankdir=TB;\n"
                                "    \"a\" [color=\"red\"];\n"
                                "    \"b\";\n"
                                "    \"a\" -> \"b\" [label=\"x\"];\n"
                                "}\n"
                                "\n");

  // A nested record label.
  auto nested = groupOf({groupOf({leafOf("a", "A"), leafOf("b", "B"), groupOf({leafOf("c", "C")})})});
  EXPECT_EQ(RecordGraphNode("n", nested).getAttributes().getAttributeValue("label"), "{<a> A|<b> B|{<c> C}}");
  EXPECT_EQ(vorsk::DotServices::buildRecordLabel(*nested), "{<a> A|<b> B|{<c> C}}");

  // A block's record statement and its edge.
  BlockRecord add1 = blockRecord("add1", {"a", "b"}, {"q"});
  add1.node->setFillColour("purple");
  BlockRecord out1 = blockRecord("out1", {"x"}, {});
  EXPECT_EQ(add1.node->getDotDeclaration(),
            "\"add1\" [fillcolor=\"purple\",label=\"{{<port0> a|<port1> b}|<blockNameField> add1|{<wire0> q}}\","
            "shape=\"record\",style=\"filled\"];");
  GraphEdge wireEdge(LeafEdgeEnd::create(add1.node.get(), add1.wires[0].get()),
                     LeafEdgeEnd::create(out1.node.get(), out1.ports[0].get()));
  EXPECT_EQ(wireEdge.getDotDeclaration(), "\"add1\":wire0 -> \"out1\":port0;");

  // An attribute list.
  auto blue = GraphNode::create("blue");
  blue->setFillColour("blue");
  EXPECT_EQ(blue->getAttributes().getDotDeclaration(), "[fillcolor=\"blue\",style=\"filled\"]");

  DotGraph blocks("blocks");
  blocks.setLayoutDirection(DotGraph::LEFT_TO_RIGHT);
  blocks.addNode(add1.node);
  blocks.addNode(out1.node);
  blocks.addEdge(wireEdge);
  EXPECT_THAT(dump_test_support::textLines(writtenText(blocks, "blocks.dot")),
              ::testing::ElementsAre("digraph \"blocks\" {", "    rankdir=LR;",
                                     "    " + add1.node->getDotDeclaration(),
                                     "    " + out1.node->getDotDeclaration(),
                                     "    \"add1\":wire0 -> \"out1\":port0;", "}", ""));
}

// Statements with and without attributes, attribute order, fill colour and
// style, back edges, record labels of small trees.
TEST_F(DotServicesTest, StatementsAndAttributeLists) {
  struct Case {
    const char* name;
    std::function<std::string()> statement;
    const char* expected;
  };
  auto plain = [](const std::string& name) { return GraphNode::create(name); };
  auto nodeEdge = [](const GraphNode& from, const GraphNode& to) {
    return GraphEdge(NodeEdgeEnd::create(&from), NodeEdgeEnd::create(&to));
  };
  auto a = plain("a");
  auto b = plain("b");
  const std::vector<Case> cases = {
      {"node without attributes", [&] { return plain("n")->getDotDeclaration(); }, "\"n\";"},
      {"attributes in name order whatever the setting order",
       [&] {
         auto n = plain("n");
         n->setStyle("bold");
         n->setShape("box");
         n->setColour("red");
         return n->getDotDeclaration();
       },
       "\"n\" [color=\"red\",shape=\"box\",style=\"bold\"];"},
      {"setStyle after setFillColour keeps that style",
       [&] {
         auto n = plain("n");
         n->setFillColour("red");
         n->setStyle("dashed");
         return n->getDotDeclaration();
       },
       "\"n\" [fillcolor=\"red\",style=\"dashed\"];"},
      {"setFillColour after setStyle leaves filled",
       [&] {
         auto n = plain("n");
         n->setStyle("dashed");
         n->setFillColour("red");
         return n->getDotDeclaration();
       },
       "\"n\" [fillcolor=\"red\",style=\"filled\"];"},
      {"record node with a fill colour",
       [&] {
         RecordGraphNode r("r", leafOf("f", "x"));
         r.setFillColour("green");
         return r.getDotDeclaration();
       },
       "\"r\" [fillcolor=\"green\",label=\"<f> x\",shape=\"record\",style=\"filled\"];"},
      {"record of a single leaf has no braces",
       [&] { return RecordGraphNode("r", leafOf("f", "x")).getAttributes().getAttributeValue("label"); }, "<f> x"},
      {"group of one leaf has no bar", [&] { return vorsk::DotServices::buildRecordLabel(*groupOf({leafOf("f", "x")})); },
       "<f> x"},
      {"group of one group is one pair of braces",
       [&] { return vorsk::DotServices::buildRecordLabel(*groupOf({groupOf({leafOf("f", "x")})})); }, "{<f> x}"},
      {"edge without attributes", [&] { return nodeEdge(*a, *b).getDotDeclaration(); }, "\"a\" -> \"b\";"},
      {"edge with label and colour",
       [&] {
         GraphEdge e = nodeEdge(*a, *b);
         e.setLabel("s8.4");
         e.setColour("red");
         return e.getDotDeclaration();
       },
       "\"a\" -> \"b\" [color=\"red\",label=\"s8.4\"];"},
      {"back edge is written from its from-end",
       [&] {
         GraphEdge e = nodeEdge(*a, *b);
         e.setAsBackEdge();
         return e.getDotDeclaration() + (e.isBackEdge() ? " back" : " forward");
       },
       "\"a\" -> \"b\" [dir=\"back\"]; back"},
      {"unsetAsBackEdge on an edge that never was one",
       [&] {
         GraphEdge e = nodeEdge(*a, *b);
         e.unsetAsBackEdge();
         return e.getDotDeclaration() + (e.isBackEdge() ? " back" : " forward");
       },
       "\"a\" -> \"b\" [dir=\"forward\"]; forward"},
      {"unsetAsBackEdge after setAsBackEdge",
       [&] {
         GraphEdge e = nodeEdge(*a, *b);
         e.setAsBackEdge();
         e.unsetAsBackEdge();
         return e.getDotDeclaration() + (e.isBackEdge() ? " back" : " forward");
       },
       "\"a\" -> \"b\" [dir=\"forward\"]; forward"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.statement(), c.expected) << c.name;

  EXPECT_FALSE(nodeEdge(*a, *b).isBackEdge());
  GraphElementAttributeCollection set;
  EXPECT_TRUE(set.isEmpty());
  EXPECT_EQ(set.getDotDeclaration(), "");
  set.setAttribute("shape", "box");
  set.setAttribute("color", "red");
  set.setAttribute("shape", "oval");
  EXPECT_FALSE(set.isEmpty());
  EXPECT_EQ(set.getAllAttributesVector(), (std::vector<std::string>{"color", "shape"}));
  EXPECT_EQ(set.getAttributeValue("shape"), "oval");
  GraphElementAttributeCollection copy = set;
  set.setAttribute("color", "blue");
  EXPECT_EQ(copy.getAttributeValue("color"), "red");
}

// Names and labels with quotes, backslashes and record characters: the
// written text parses, and dot draws exactly the intended texts.
TEST_F(DotServicesTest, EscapingReadsBackAsTheIntendedText) {
  struct Case {
    const char* text;
    const char* dotName;  // getDotName of a node of that name
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},          // backslash and quote: three backslashes and the quote
      {"\"a b\"", "\"\\\"a b\\\"\""},        // a quoted name text
      {"x\\", "\"x\\\\\""},                  // ends in a backslash
      {"a\\\\\"", "\"a\\\\\\\\\\\"\""},      // two backslashes before a quote
      {"a\\b", "\"a\\\\b\""},                // a lone backslash
      {"\"x\\\\\"", "\"\\\"x\\\\\\\\\\\"\""}, // the quoted name text of x followed by a backslash
      {"{a|b}", "\"{a|b}\""},
      {"<in> |x", "\"<in> |x\""},
  };
  DotGraph graph("escapes");
  std::vector<BlockRecord> records;
  for (const Case& c : cases) {
    EXPECT_EQ(GraphNode::create(c.text)->getDotName(), c.dotName) << c.text;
    EXPECT_EQ(vorsk::DotServices::escapeDotString(c.text), std::string(c.dotName).substr(1, std::string(c.dotName).size() - 2));
    records.push_back(blockRecord(c.text, {c.text}, {c.text}));
    graph.addNode(records.back().node);
  }
  // Record fields: the characters that shape a record stand for themselves.
  EXPECT_EQ(RecordGraphNode("r", leafOf("f", "a{b}|<c>\\")).getDotDeclaration(),
            "\"r\" [label=\"<f> a\\{b\\}\\|\\<c\\>\\\\\",shape=\"record\"];");
  // Field names are written as they are; a backslash that would take the
  // quote after it is doubled so that the text still parses.
  auto oddField = std::make_shared<RecordGraphNode>("oddField", leafOf("f\\\"", "x"));
  EXPECT_EQ(oddField->getDotDeclaration(), "\"oddField\" [label=\"<f\\\\\\\"> x\",shape=\"record\"];");
  graph.addNode(oddField);
  // Every name feeds a port, and labels the edge.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    GraphEdge edge(LeafEdgeEnd::create(records[i].node.get(), records[i].wires[0].get()),
                   LeafEdgeEnd::create(records[i + 1].node.get(), records[i + 1].ports[0].get()));
    edge.setLabel(cases[i].text);
    graph.addEdge(edge);
  }
  writtenText(graph);
  bool installed = false;
  std::vector<std::string> drawn = dump_test_support::dotDrawnTexts("graph.dot", installed);
  if (!installed) {
    dump_test_support::reportDotSkipped("drawn texts of graph.dot");
    return;
  }
  for (const Case& c : cases) {
    // Three fields per record, and the edge label for all but the last.
    const auto count = std::count(drawn.begin(), drawn.end(), std::string(c.text));
    EXPECT_EQ(count, &c == &cases.back() ? 3 : 4) << "drawn texts of " << c.text;
  }
  // The canonical form that dot writes back names the same nodes.
  std::string canon, err;
  ASSERT_EQ(dump_test_support::runDot({"-Tcanon", "graph.dot"}, canon, err), 0) << err;
  // (dot writes a name that is a plain identifier without quotes.)
  for (const Case& c : cases) {
    const std::string name = std::string(c.text) == "plain" ? "plain" : c.dotName;
    EXPECT_NE(canon.find(name + "\t[label="), std::string::npos) << c.dotName << "\n" << canon;
  }
}

// Edge ends and edges compare by names only; the graph keeps the first of
// two edges with equal ends and copies edges as they are added.
TEST_F(DotServicesTest, EndsEdgesAndTheGraphsSets) {
  BlockRecord p = blockRecord("p", {"a", "b"}, {"q"});
  BlockRecord p2 = blockRecord("p", {"a", "b"}, {"q"});  // same names, other objects
  BlockRecord r = blockRecord("r", {"a"}, {"q"});

  auto leafP0 = LeafEdgeEnd::create(p.node.get(), p.ports[0].get());
  auto leafP0Again = LeafEdgeEnd::create(p2.node.get(), p2.ports[0].get());
  auto leafP1 = LeafEdgeEnd::create(p.node.get(), p.ports[1].get());
  auto leafR0 = LeafEdgeEnd::create(r.node.get(), r.ports[0].get());
  auto nodeP = NodeEdgeEnd::create(p.node.get());
  auto nodeP2 = NodeEdgeEnd::create(p2.node.get());
  auto nodeR = NodeEdgeEnd::create(r.node.get());

  EXPECT_TRUE(*leafP0 == *leafP0Again);
  EXPECT_FALSE(*leafP0 != *leafP0Again);
  EXPECT_TRUE(*nodeP == *nodeP2);
  EXPECT_FALSE(*nodeP == *leafP0);
  EXPECT_FALSE(*leafP0 == *nodeP);
  EXPECT_TRUE(*nodeP != *leafP0);
  EXPECT_TRUE(*nodeR < *leafP0);  // every node end before every leaf end
  EXPECT_FALSE(*leafP0 < *nodeR);
  EXPECT_TRUE(*nodeP < *nodeR);
  EXPECT_TRUE(*leafP0 < *leafP1);  // same node: by field name
  EXPECT_TRUE(*leafP1 < *leafR0);  // by node name first
  EXPECT_FALSE(*leafP0 < *leafP0Again);
  EXPECT_EQ(leafP0->getDotDeclaration(), "\"p\":port0");
  EXPECT_EQ(nodeP->getDotDeclaration(), "\"p\"");

  GraphEdge pr(leafP0, leafR0);
  GraphEdge rp(leafR0, leafP0);
  GraphEdge prAgain(leafP0Again, leafR0);
  prAgain.setLabel("other");
  prAgain.setAsBackEdge();
  EXPECT_TRUE(pr == prAgain);  // attributes and the flag take no part
  EXPECT_TRUE(pr != rp);
  EXPECT_TRUE(pr < rp);  // by from-end first
  EXPECT_TRUE(GraphEdge(leafP0, leafP1) < pr);  // equal from-ends: by to-end

  DotGraph graph("g");
  graph.addNode(r.node);
  graph.addNode(p.node);
  pr.setLabel("first");
  graph.addEdge(pr);
  pr.setLabel("changed after adding");
  graph.addEdge(prAgain);
  graph.addEdge(rp);
  ASSERT_EQ(graph.getEdges().size(), 2u);
  EXPECT_EQ(graph.getEdges()[0].getAttributes().getAttributeValue("label"), "first");
  EXPECT_FALSE(graph.getEdges()[0].isBackEdge());
  EXPECT_EQ(graph.getNodes(), (std::vector<const GraphNode*>{r.node.get(), p.node.get()}));  // insertion order

  // A node changed after adding is written as it is at writing time; a copy
  // of the graph shares the nodes and copies the edges.
  DotGraph copy = graph;
  r.node->setColour("red");
  copy.addEdge(GraphEdge(nodeP, nodeR));
  EXPECT_EQ(graph.getEdges().size(), 2u);
  EXPECT_EQ(copy.getNodes(), graph.getNodes());
  EXPECT_THAT(dump_test_support::textLines(writtenText(graph)),
              ::testing::ElementsAre("digraph \"g\" {", "    rankdir=TB;",
                                     "    \"r\" [color=\"red\",label=\"{{<port0> a}|<blockNameField> r|{<wire0> q}}\","
                                     "shape=\"record\"];",
                                     "    " + p.node->getDotDeclaration(),
                                     "    \"p\":port0 -> \"r\":port0 [label=\"first\"];",
                                     "    \"r\":port0 -> \"p\":port0;", "}", ""));
}

// Empty graphs, the layout direction, graph names, files that cannot be
// written.
TEST_F(DotServicesTest, FileLayoutAndUnwritableFiles) {
  EXPECT_EQ(DotGraph::DEFAULT_LAYOUT_DIRECTION_IN_DOT, DotGraph::TOP_TO_BOTTOM);
  DotGraph empty("e");
  EXPECT_EQ(empty.getLayoutDirection(), DotGraph::TOP_TO_BOTTOM);
  EXPECT_EQ(empty.getName(), "e");
  EXPECT_EQ(writtenText(empty), "digraph \"e\" {\n    rankdir=TB;\n}\n\n");
  empty.setLayoutDirection(DotGraph::LEFT_TO_RIGHT);
  EXPECT_EQ(writtenText(empty), "digraph \"e\" {\n    rankdir=LR;\n}\n\n");  // replaces the earlier content
  empty.setLayoutDirection(static_cast<DotGraph::LayoutDirection>(7));
  EXPECT_EQ(writtenText(empty), "digraph \"e\" {\n    \n}\n\n");

  // A graph name that needs escaping still parses.
  DotGraph quoted("say \"hi\"\\");
  EXPECT_EQ(writtenText(quoted), "digraph \"say \\\"hi\\\"\\\\\" {\n    rankdir=TB;\n}\n\n");

  // A path whose directory is missing, and a directory in the way.
  std::filesystem::create_directory("in-the-way.dot");
  EXPECT_FALSE(vorsk::DotServices::writeDotFile(empty, "missing/g.dot"));
  EXPECT_FALSE(vorsk::DotServices::writeDotFile(empty, "in-the-way.dot"));
  EXPECT_FALSE(dump_test_support::fileExists("missing"));
  EXPECT_TRUE(std::filesystem::is_directory("in-the-way.dot"));
}

// The restrictions end the process with the failed check.
TEST(DotServicesDeathTest, RestrictionsEndTheProcess) {
  const std::string oldStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A tree node that claims to be a group (or a leaf) without being one.
  struct FakeNode : TreeNode {
    explicit FakeNode(int kind) : TreeNode(kind) {}
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* check;
  };
  const std::vector<Case> cases = {
      {"missing attribute", [] { GraphElementAttributeCollection().getAttributeValue("color"); },
       "it != m_attributeNameToValueMap\\.end\\(\\)"},
      {"duplicate node",
       [] {
         DotGraph graph("g");
         graph.addNode(GraphNode::create("a"));
         graph.addNode(GraphNode::create("a"));
       },
       "m_nodesSet\\.find\\(graphNode\\) == m_nodesSet\\.end\\(\\)"},
      {"null root", [] { RecordGraphNode("r", nullptr); }, "treeNode != NULL"},
      {"null child", [] { RecordGraphNode("r", groupOf({leafOf("a", "A"), nullptr})); }, "treeNode != NULL"},
      {"group that is no FieldTreeNonLeaf",
       [] { RecordGraphNode("r", groupOf({std::make_shared<FakeNode>(TreeNode::NON_LEAF)})); }, "nonLeafNode != NULL"},
      {"empty group", [] { RecordGraphNode("r", groupOf({leafOf("a", "A"), groupOf({})})); },
       "nonLeafNode->getChildren\\(\\)\\.size\\(\\) != 0"},
      {"leaf that is no FieldTreeLeaf", [] { RecordGraphNode("r", std::make_shared<FakeNode>(TreeNode::LEAF)); },
       "leafNode != NULL"},
      {"other kind that is no FieldTreeLeaf", [] { RecordGraphNode("r", std::make_shared<FakeNode>(5)); },
       "leafNode != NULL"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1),
                std::string("VORSK restriction: '") + c.check + "'.* at src/vorsk/dotservices\\.cpp:[0-9]+\\.")
        << c.name;
  GTEST_FLAG_SET(death_test_style, oldStyle);
}

} // namespace dotservices_test
