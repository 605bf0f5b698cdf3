// The reports of a folded machine: dot attribute lists, the chart order of
// storage, the data-path graph (its exact text, and what the graph-layout
// program reads from it) and the schedule chart (read back as XML and
// compared with a grid computed from the schedule).

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dump_test_support.h"
#include "fold_flow.h"
#include "machine_checks.h"
#include "sharemill/backend/dot_serialiser.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/schedule_chart_generator.h"
#include "sharemill_support.h"
#include "xmlinput/xml_input.h"

namespace reports_tests {

using namespace folder;
using sharemill_test::HandMachineTest;

// ---------------------------------------------------------------- attribute lists and chart order

TEST(DotAttributesTest, Lists) {
  // Attributes come out in the byte order of their keys, whatever order they were given in: "Z"
  // before "a", and "a" before "ab". An empty map gives no text at all, not even brackets, while
  // an empty value still gets its quotes.
  const std::vector<std::pair<DotAttributeMap, std::string>> rows = {
      {{}, ""},
      {{{"color", "red"}}, "[color=\"red\"]"},
      {{{"shape", "box"}, {"color", "red"}, {"label", "x"}}, "[color=\"red\",label=\"x\",shape=\"box\"]"},
      {{{"a", "1"}, {"Z", "2"}}, "[Z=\"2\",a=\"1\"]"},
      {{{"label", ""}}, "[label=\"\"]"},
      {{{"label", "a\"b,c]d"}}, "[label=\"a\"b,c]d\"]"},
      {{{"ab", "1"}, {"a", "2"}}, "[a=\"2\",ab=\"1\"]"},
  };
  for (const auto& [attributes, text] : rows) EXPECT_EQ(formatDotAttributes(attributes), text);
}

// Storage of no kind, which no machine holds but the order covers.
class NoKindStorage : public SiDescription {
public:
  // The kind is what matters here. The overrides just leave the storage without ports, which is
  // enough to create objects of it.
  explicit NoKindStorage(int identifier) : SiDescription(identifier, SI_NONE) {}
  int numInputs() const override { return 0; }
  int numOutputs() const override { return 0; }
  bool isControlPort(int) const override { return false; }
};

// std::sort has undefined behaviour under a comparison that is no strict weak order, so the rules
// are checked on every pair and triple before the comparison is used to sort.
TEST(ChartOrderTest, StrictWeakOrderOverEveryKind) {
  // The factory numbers storage of all kinds in one sequence, so after seven feedthroughs the dual
  // memory gets number 7.
  auto factory = MachineComponentFactory::createFactory();
  std::vector<const SiDescription*> all;
  for (int k = 0; k < 7; ++k) all.push_back(factory->createFeedthroughDescription(8, false));  // 0..6
  all.push_back(factory->createDualMemDescription(8, 4));                                       // 7
  // Built without the factory to choose the numbers freely. Number 0 now occurs in three kinds, so
  // an order by number alone would fail here.
  const RegisterDescription reg0(0, 8, 1), reg3(3, 8, 2);
  const DelayChainDescription chain1(1, 8);
  const NoKindStorage none2(2), none0(0);
  const std::vector<const SiDescription*> others = {&reg0, &reg3, &chain1, &none2, &none0};
  all.insert(all.end(), others.begin(), others.end());
  // A dual memory numbered 7 before a register numbered 0; a register
  // before a delay chain; registers by number; nothing before itself.
  EXPECT_TRUE(compareSiDescriptionsForChart(all[7], &reg0));
  EXPECT_TRUE(compareSiDescriptionsForChart(&reg3, &chain1));
  EXPECT_TRUE(compareSiDescriptionsForChart(&reg0, &reg3));
  EXPECT_FALSE(compareSiDescriptionsForChart(&reg3, &reg0));
  // There are 7 + 1 + 5 = 13 entries, which makes 2197 triples, still few enough to try them all.
  for (const SiDescription* a : all) {
    EXPECT_FALSE(compareSiDescriptionsForChart(a, a));
    for (const SiDescription* b : all) {
      const bool less = compareSiDescriptionsForChart(a, b);
      EXPECT_FALSE(less && compareSiDescriptionsForChart(b, a)) << "asymmetric";
      for (const SiDescription* c : all) {
        EXPECT_FALSE(less && compareSiDescriptionsForChart(b, c) && !compareSiDescriptionsForChart(a, c))
            << "transitive";
        // Two entries tie when neither comes before the other. If a ties with b and b with c, then
        // a must tie with c, or sorting could not form groups.
        const bool ab = !less && !compareSiDescriptionsForChart(b, a);
        const bool bc = !compareSiDescriptionsForChart(b, c) && !compareSiDescriptionsForChart(c, b);
        const bool ac = !compareSiDescriptionsForChart(a, c) && !compareSiDescriptionsForChart(c, a);
        EXPECT_FALSE(ab && bc && !ac) << "incomparability is transitive";
      }
    }
  }
  std::vector<const SiDescription*> sorted = all;
  // Reversed first, so that the factory's creation order cannot pass for the sorted order.
  std::reverse(sorted.begin(), sorted.end());
  std::sort(sorted.begin(), sorted.end(), compareSiDescriptionsForChart);
  std::vector<std::string> names;
  // Storage without a kind gets a name made up here instead of its debug name.
  for (const SiDescription* s : sorted)
    names.push_back(s->getStorageImplementationType() == SI_NONE ? "none_" + std::to_string(s->getIdentifier())
                                                                  : s->getDebugName());
  // The kind decides first and the number only within a kind: Register_3 stands before
  // DelayChain_1, although 3 is larger than 1.
  EXPECT_EQ(names, (std::vector<std::string>{"DualMem_7", "Register_0", "Register_3", "DelayChain_1", "Feedthrough_0",
                                             "Feedthrough_1", "Feedthrough_2", "Feedthrough_3", "Feedthrough_4",
                                             "Feedthrough_5", "Feedthrough_6", "none_0", "none_2"}));
}

// ---------------------------------------------------------------- the data-path graph

class DataPathTest : public sharemill_test::FolderTest {
protected:
  dump_test_support::ScratchDirectory scratch;
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();
  // Built from the database, so it has to be declared after it: members are initialised in the
  // order of their declaration.
  MachineDescription md{database};

  // Units get their numbers in the order of these calls and count apart from storage. The database
  // entry is what lets the machine description list the unit.
  FuDescription* unit(const std::string& blockType, int inputs, int outputs) {
    FuDescription* fu = factory->createFuDescription(opType(blockType, inputs, outputs));
    database->addFunctionalUnit(fu);
    return fu;
  }
  // Hands back the pointer with its own type, so a test can create and register storage in one
  // expression and still call members of that kind.
  template <class T> T* storage(T* sid) {
    database->addStorageImplementation(sid);
    return sid;
  }
  std::string write() {
    DotSerialiser().serialiseToDotFile(scratch.path() + "/data_path.dot", md);
    return dump_test_support::readFile(scratch.path() + "/data_path.dot");
  }

  // What the layout program reads: the node labels in file order must be
  // the debug names of the units, then the storage; its edges must be the
  // interconnect's neighbourhoods.
  void checkWithDot() {
    // Reads the file that the last write() left behind, so a test must call write() again after
    // changing the machine.
    const std::string path = scratch.path() + "/data_path.dot";
    ASSERT_TRUE(dump_test_support::dotAccepts(path));
    std::vector<std::string> expectedNames;
    std::vector<std::pair<int, int>> expectedEdges;
    // Two maps are needed because unit 0 and storage 0 can both exist. The values are positions in
    // the file, units first and then storage, the way the layout program numbers its nodes.
    std::map<int, int> unitIndex, storageIndex;  // identifier -> node index
    for (const FuDescription* fu : md.getAllFuDescriptions()) {
      unitIndex[fu->getIdentifier()] = static_cast<int>(expectedNames.size());
      expectedNames.push_back(fu->getDebugName());
    }
    for (const SiDescription* si : md.getAllSiDescriptions()) {
      storageIndex[si->getIdentifier()] = static_cast<int>(expectedNames.size());
      expectedNames.push_back(si->getDebugName());
    }
    // Being a set, it counts several wires between the same two nodes as one edge, which is also
    // how the file draws them.
    std::set<std::pair<int, int>> edges;
    for (const FuDescription* fu : md.getAllFuDescriptions())
      for (int o = 0; o < fu->numOutputs(); ++o)
        for (const SiPort& p : md.interconnect.getDrivenPorts(fu, o))
          edges.emplace(unitIndex.at(fu->getIdentifier()), storageIndex.at(p.getDescription()->getIdentifier()));
    // Edges run from unit to storage and from storage to unit, never between two nodes of the same
    // sort.
    for (const SiDescription* si : md.getAllSiDescriptions())
      for (int o = 0; o < si->numOutputs(); ++o)
        for (const FuPort& p : md.interconnect.getDrivenPorts(si, o))
          edges.emplace(storageIndex.at(si->getIdentifier()), unitIndex.at(p.getDescription()->getIdentifier()));
    bool installed = false;
    EXPECT_EQ(dump_test_support::dotDrawnTexts(path, installed), expectedNames);
    // The flag is filled in by the call before. Without the program the test fails here with a
    // clear reason and is not skipped.
    ASSERT_TRUE(installed) << "the graph-layout program dot is not installed";
    std::string out, err;
    ASSERT_EQ(dump_test_support::runDot({"-Tjson0", path}, out, err), 0) << err;
    std::set<std::pair<int, int>> drawn;
    const std::string tail = "\"tail\": ", head = "\"head\": ";
    // In the JSON each edge names its tail before its head, so the first head found after a tail
    // belongs to the same edge. Searching again from at + 1 moves on to the next edge.
    for (std::size_t at = out.find(tail); at != std::string::npos; at = out.find(tail, at + 1)) {
      const std::size_t h = out.find(head, at);
      ASSERT_NE(h, std::string::npos);
      // std::stoi stops at the first character that is no digit, so the rest of the line after the
      // number does no harm.
      drawn.emplace(std::stoi(out.substr(at + tail.size())), std::stoi(out.substr(h + head.size())));
    }
    EXPECT_EQ(drawn, edges);
  }
};

// The expected edges follow the names of their source nodes and not the order of the calls: the
// adder's edge comes first, although the constant was connected before it.
TEST_F(DataPathTest, ExactFile) {
  FuDescription* adder = unit("addBlock", 2, 1);
  FuDescription* constant = unit("constBlock", 0, 1);
  // Storage numbers start at 0 again and run across kinds, which gives Feedthrough_0 and
  // Register_1.
  SiFeedthroughDescription* feed = storage(factory->createFeedthroughDescription(8, false));
  RegisterDescription* reg = storage(factory->createRegisterDescription(8, 2));
  md.interconnect.addInterconnectConnection(constant, 0, feed, 0);
  md.interconnect.addInterconnectConnection(adder, 0, reg, 1);
  md.interconnect.addInterconnectConnection(adder, 0, reg, 2);  // a second wire, one edge
  md.interconnect.addInterconnectConnection(feed, 0, adder, 0);
  md.interconnect.addInterconnectConnection(reg, 0, adder, 1);
  EXPECT_TRUE(test_design::sameText(write(), "digraph data_path_graph {\n"
                                             "    \"(fu (opType addBlock))_0\" [color=\"red\"];\n"
                                             "    \"(fu (opType constBlock))_1\" [color=\"red\"];\n"
                                             "    \"Feedthrough_0\" [color=\"blue\"];\n"
                                             "    \"Register_1\" [color=\"blue\"];\n"
                                             "    \"(fu (opType addBlock))_0\" -> \"Register_1\";\n"
                                             "    \"(fu (opType constBlock))_1\" -> \"Feedthrough_0\";\n"
                                             "    \"Feedthrough_0\" -> \"(fu (opType addBlock))_0\";\n"
                                             "    \"Register_1\" -> \"(fu (opType addBlock))_0\";\n"
                                             "}\n\n"));
  // Looks at the file just written, now through the eyes of the layout program.
  checkWithDot();
}

TEST_F(DataPathTest, NodesFirstEdgesInNameOrder) {
  FuDescription* writer = unit("negateBlock", 1, 1);
  unit("absBlock", 1, 1);
  std::vector<SiFeedthroughDescription*> feeds;
  // Eleven feedthroughs bring in the two-digit number 10, where name order and number order part.
  for (int k = 0; k < 11; ++k) feeds.push_back(storage(factory->createFeedthroughDescription(8, false)));
  md.interconnect.addInterconnectConnection(writer, 0, feeds[2], 0);
  md.interconnect.addInterconnectConnection(writer, 0, feeds[10], 0);
  md.interconnect.addInterconnectConnection(feeds[10], 0, writer, 0);
  const std::vector<std::string> lines = dump_test_support::textLines(write());
  // One opening line, 2 + 11 = 13 nodes, three edges, then the closing brace and the empty line
  // after it.
  ASSERT_EQ(lines.size(), 1u + 13u + 3u + 2u);
  // Nodes keep the order of their numbers: negateBlock stands before absBlock, although its name
  // sorts later.
  EXPECT_EQ(lines[1], "    \"(fu (opType negateBlock))_0\" [color=\"red\"];");
  EXPECT_EQ(lines[2], "    \"(fu (opType absBlock))_1\" [color=\"red\"];");
  // Name order: ..._10 before ..._2; the storage-to-unit edge sorts in
  // between by its source name.
  EXPECT_EQ(lines[14], "    \"(fu (opType negateBlock))_0\" -> \"Feedthrough_10\";");
  EXPECT_EQ(lines[15], "    \"(fu (opType negateBlock))_0\" -> \"Feedthrough_2\";");
  EXPECT_EQ(lines[16], "    \"Feedthrough_10\" -> \"(fu (opType negateBlock))_0\";");
  checkWithDot();
}

TEST_F(DataPathTest, UnitsOnlyAndNamesThatNeedQuoting) {
  unit("addBlock", 2, 1);
  // A block type whose text the kit prints with quotes and a backslash.
  FuDescription* odd = unit("add q\"x\\", 1, 1);
  // Makes sure the name really contains a quote; without one the test would show nothing about
  // quoting.
  EXPECT_NE(odd->getDebugName().find('"'), std::string::npos);
  const std::vector<std::string> lines = dump_test_support::textLines(write());
  // The opening line, two nodes, the brace and the empty line: a machine without storage has no
  // edges.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "}");
  checkWithDot();
  // With storage, the odd name also ends edges.
  SiFeedthroughDescription* feed = storage(factory->createFeedthroughDescription(8, false));
  // The odd name appears once as the source and once as the target of an edge.
  md.interconnect.addInterconnectConnection(odd, 0, feed, 0);
  md.interconnect.addInterconnectConnection(feed, 0, odd, 0);
  // Writes the file anew, since the check would otherwise read the one without storage.
  write();
  checkWithDot();
}

// ---------------------------------------------------------------- the schedule chart

// One chart read back: header cells, then each row's label and cell
// colours.
struct ChartRead {
  // The time steps as text, without the corner cell above the labels.
  std::vector<std::string> header;
  // Cell k of a row belongs to time step k, in the same order as the header.
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
};

// Xerces works on its own character type, so the key is converted first. The converted key belongs
// to this function and is released only after the value has been copied into a std::string.
std::string attribute(const XERCES_CPP_NAMESPACE::DOMElement* e, const char* name) {
  XMLCh* key = XERCES_CPP_NAMESPACE::XMLString::transcode(name);
  const std::string value = xmlinput::localText(e->getAttribute(key));
  XERCES_CPP_NAMESPACE::XMLString::release(&key);
  return value;
}

// Expects a head whose text is the title, followed by a body whose first child is the table. The
// first table row is taken as the header and the others as data.
ChartRead readChart(const std::string& path) {
  ChartRead chart;
  // Owns the parsed tree. The element pointers below point into it, so it has to live until the
  // function returns.
  std::unique_ptr<xmlinput::Document> document;
  try {
    document = xmlinput::parseFile(path);
  } catch (const xmlinput::ParseError& e) {
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded and an
    // empty chart returned, which then also differs from the expected one.
    ADD_FAILURE() << "the chart is not well-formed: " << e.message();
    return chart;
  }
  using XERCES_CPP_NAMESPACE::DOMElement;
  auto tag = [](const DOMElement* e) { return xmlinput::localText(e->getTagName()); };
  const DOMElement* html = document->root();
  EXPECT_EQ(tag(html), "html");
  const DOMElement* head = html->getFirstElementChild();
  EXPECT_EQ(xmlinput::localText(head->getTextContent()), "Machine Schedule Chart");
  const DOMElement* table = head->getNextElementSibling()->getFirstElementChild();
  EXPECT_EQ(tag(table), "table");
  bool first = true;
  for (const DOMElement* tr = table->getFirstElementChild(); tr; tr = tr->getNextElementSibling()) {
    EXPECT_EQ(tag(tr), "tr");
    std::vector<std::string> cells;
    std::string label;
    // The first cell of a row is its label. In the header row that text is read too, but dropped
    // at the end.
    bool labelCell = true;
    for (const DOMElement* cell = tr->getFirstElementChild(); cell; cell = cell->getNextElementSibling()) {
      if (labelCell) {
        label = xmlinput::localText(cell->getTextContent());
        labelCell = false;
      } else if (first) {
        cells.push_back(xmlinput::localText(cell->getTextContent()));
      } else {
        // Cuts away the 17 characters of the property name and the closing semicolon:
        // "background-color:white;" has 23 characters, so 23 - 17 - 1 = 5 remain, "white".
        std::string style = attribute(cell, "style");
        cells.push_back(style.substr(std::string("background-color:").size(),
                                     style.size() - std::string("background-color:").size() - 1));
      }
    }
    if (first)
      chart.header = cells;
    else
      chart.rows.emplace_back(label, cells);
    first = false;
  }
  return chart;
}

// The chart computed from the schedule, the allocations and the delays.
ChartRead expectedChart(const MachineComponentDatabase& database, const InputDescription& graph,
                        const FuAllocation& fuAllocation, const StorageAllocation& storageAllocation,
                        const Schedule& schedule, const DelayInformation& delays,
                        const std::map<const FuDescription*, std::string>& labels = {}) {
  ChartRead chart;
  // The chart must reach both the last write of a variable and the last start in the last channel,
  // which comes one step later for each further channel. A last start at 9 with one channel gives
  // 9 + 1 - 1 = 9, hence ten columns from 0 to 9.
  const int last = std::max(schedule.getLastVariableWriteTime(), schedule.getLastScheduleTime() + schedule.getNumChannels() - 1);
  for (int t = 0; t <= last; ++t) chart.header.push_back(std::to_string(t));
  for (const FuDescription* fu : database.getAllFunctionalUnits()) {
    // Units whose operation type is not scheduled have no start times and get no row.
    if (!fu->getOpType().isScheduledOpType()) continue;
    const int d = delays.getDelay(fu->getOpType());
    std::vector<std::string> cells;
    for (int t = 0; t <= last; ++t) {
      bool issue = false, busy = false;
      for (const Operation* op : graph.getOperationsConst()) {
        if (fuAllocation.getFuDescription(op) != fu) continue;
        const int s = schedule.getScheduleTime(*op);
        issue = issue || s == t;
        // Busy covers the d steps after the start and leaves out the start itself: a start at 3
        // with delay 3 is busy at 4, 5 and 6.
        busy = busy || (s < t && t <= s + d);
      }
      // One unit can serve several operations, so a step may be both a start and busy; the start
      // decides the colour.
      cells.push_back(issue ? "rgb(0,0,0)" : busy ? "rgb(127,127,127)" : "white");
    }
    auto label = labels.find(fu);
    // Without an entry in labels the row gets only the block type, so two units of the same type
    // carry equal labels.
    chart.rows.emplace_back(label != labels.end() ? label->second : fu->getOpType().getBlockTypeRef()->toString(), cells);
  }
  // The outer loop over the kinds fixes the row order, and within a kind the database order holds.
  // Feedthroughs are absent from the list and so get no row.
  for (StorageImplementationType kind : {SI_DUAL_MEM, SI_REGISTER, SI_DELAY_CHAIN})
    for (const SiDescription* sid : database.getAllStorageImplementations()) {
      if (sid->getStorageImplementationType() != kind) continue;
      std::vector<std::string> cells;
      for (int t = 0; t <= last; ++t) {
        bool output = false, pending = false;
        for (const Operation* op : graph.getOperationsConst())
          for (const Variable& v : op->getVariables()) {
            // Whether the variable is stored is asked first, so the storage is looked up only for
            // variables that have one.
            if (!storageAllocation.isStoredVariable(v) || storageAllocation.getSiDescription(v) != sid) continue;
            // A value arrives when its operation ends: a start at 4 with delay 3 arrives at 7.
            const int out = schedule.getScheduleTime(*op) + delays.getDelay(op->getOpType());
            output = output || out == t;
            // Waiting covers the steps after the arrival up to and including the write. Arrival at
            // 7 and write at 8 mark step 8 alone; a write at the moment of arrival marks none.
            pending = pending || (out < t && t <= schedule.getVariableWriteTime(v));
          }
        cells.push_back(output ? "rgb(155,0,155)" : pending ? "rgb(205,127,205)" : "white");
      }
      chart.rows.emplace_back(sid->getDebugName(), cells);
    }
  return chart;
}

void expectSameChart(const ChartRead& actual, const ChartRead& expected) {
  EXPECT_EQ(actual.header, expected.header);
  // Stops on different row counts, because the loop indexes both lists.
  ASSERT_EQ(actual.rows.size(), expected.rows.size());
  for (std::size_t r = 0; r < actual.rows.size(); ++r) {
    EXPECT_EQ(actual.rows[r].first, expected.rows[r].first) << "row " << r;
    EXPECT_EQ(actual.rows[r].second, expected.rows[r].second) << "row " << r << " (" << actual.rows[r].first << ")";
  }
}

// Draws charts of machines put together by hand, so that starts, delays and write times are known
// exactly. A test builds the graph, gives out units, times and storage, calls infer(), and then
// reads the chart back.
class ChartTest : public HandMachineTest {
protected:
  dump_test_support::ScratchDirectory scratch;
  sharemill_test::TableLatencyServices services{{}, 1};  // delay 3, 0 for input and output
  // Takes its values from services and must therefore be declared after it.
  DelayInformation delays{services};

  std::string chartPath() const { return scratch.path() + "/fu_schedule_chart.html"; }
  // Writes the chart from the current state of the fixture at each call, so it belongs after
  // infer().
  ChartRead chart() {
    ScheduleChartGenerator::createHTMLChart(chartPath(), database, *graph, *fuAllocation, *storageAllocation, schedule,
                                            delays);
    return readChart(chartPath());
  }
};

TEST_F(ChartTest, CellsLabelsAndRowOrder) {
  // Two adders (equal labels) and a kernel model unit whose tag needs
  // escaping; in writes a delay chain, a a register, b and c a dual memory.
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("a", "addBlock", 1, 1);
  Operation* b = node("b", "addBlock", 1, 1);
  Operation* c = node("c", "addBlock", 1, 1);
  OperationType::ParamMap tag;
  tag.emplace(str("foldingKernelTag"), str("k<&1"));
  Operation* kernel =
      graph->addNewOperation(OperationType(str("modelBlock"), tag, {num(0)}, {}, {type("u8.0")}, {}), 1, "m");
  graph->addConnection(in, 0, a, 0);
  graph->addConnection(in, 0, b, 0);
  graph->addConnection(a, 0, c, 0);
  graph->addConnection(b, 0, kernel, 0);
  // Units get their rows in the order of these calls: the input is row 0, the adder for a and c
  // row 1, the adder for b row 2 and the kernel model row 3.
  unitFor({in});
  unitFor({a, c});
  unitFor({b});
  FuDescription* model = unitFor({kernel});
  // a issues at 3 (busy 4 to 6); c issues at 5, inside a's busy steps.
  times({{in, 0}, {a, 3}, {b, 4}, {c, 5}, {kernel, 9}}, 3);
  // b's value arrives at 7 and waits one step more for its write.
  schedule.setVariableWriteTime(b->getPortVariable(0, 0), 8);
  // Created in the order chain, register, memory, the reverse of the chart's order, so the rows
  // can only come out right if they are sorted by kind.
  DelayChainDescription* chain = addStorage(factory->createDelayChainDescription(8));
  chain->addTap(0);
  chain->addTap(1);
  store(in, 0, chain);
  store(a, 0, addStorage(factory->createRegisterDescription(8, 1)));
  // b and c share the memory: c's value arrives at 8, while b's waits.
  DualMemDescription* mem = addStorage(factory->createDualMemDescription(8, 2));
  store(b, 0, mem);
  store(c, 0, mem);
  infer();
  const ChartRead read = chart();
  // The last event is the kernel's start at 9.
  EXPECT_EQ(read.header.size(), 10u);
  ASSERT_EQ(read.rows.size(), 4u + 3u);
  const std::string modelLabel = "modelBlock_" + str("k<&1")->toString();
  expectSameChart(read, expectedChart(*database, *graph, *fuAllocation, *storageAllocation, schedule, delays,
                                      {{model, modelLabel}}));
  // By hand: the adders share a label; an issue wins over a busy step.
  EXPECT_EQ(read.rows[1].first, "addBlock");
  EXPECT_EQ(read.rows[2].first, "addBlock");
  EXPECT_EQ(read.rows[3].first, modelLabel);
  // The parser gives back "<&" only because the file holds the characters escaped; written raw,
  // they would have stopped the parse.
  EXPECT_NE(modelLabel.find("<&"), std::string::npos);
  // a starts at 3 and is busy from 4 to 6, and c starts at 5 and is busy from 6 to 8. Step 5 is
  // therefore black in the middle of a grey run, and 9 is white again.
  EXPECT_EQ(read.rows[1].second, (std::vector<std::string>{"white", "white", "white", "rgb(0,0,0)", "rgb(127,127,127)",
                                                           "rgb(0,0,0)", "rgb(127,127,127)", "rgb(127,127,127)",
                                                           "rgb(127,127,127)", "white"}));
  // The memory, the register, the delay chain; c's arrival at 8 wins over
  // b's wait.
  EXPECT_EQ(read.rows[4].first, "DualMem_2");
  EXPECT_EQ(read.rows[5].first, "Register_1");
  EXPECT_EQ(read.rows[6].first, "DelayChain_0");
  // b starts at 4 and arrives at 4 + 3 = 7, while c starts at 5 and arrives at 8, the step where b
  // still waits.
  EXPECT_EQ(read.rows[4].second[7], "rgb(155,0,155)");
  EXPECT_EQ(read.rows[4].second[8], "rgb(155,0,155)");
  // An input has no delay, so its value arrives at step 0. It then waits through step 3, and the
  // cell at 4 is white.
  EXPECT_EQ(read.rows[6].second[0], "rgb(155,0,155)");
  EXPECT_EQ(read.rows[6].second[3], "rgb(205,127,205)");
  EXPECT_EQ(read.rows[6].second[4], "white");
}

TEST_F(ChartTest, StepsPastTheLastAreLeftOutAndFeedthroughsGetNoRow) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("a", "addBlock", 1, 1);
  Operation* sink = node("sink", "sinkBlock", 1, 0);
  graph->addConnection(in, 0, a, 0);
  graph->addConnection(a, 0, sink, 0);
  unitFor({in});
  unitFor({a});
  unitFor({sink});
  // The sink issues at the last step, 4; its busy steps 5 to 7 are left
  // out.
  times({{in, 0}, {a, 1}, {sink, 4}}, 3);
  // Both values go through feedthroughs, so the machine has storage but the chart shows none of
  // it.
  store(in, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  store(a, 0, addStorage(factory->createFeedthroughDescription(8, false)));
  infer();
  const ChartRead read = chart();
  EXPECT_EQ(read.header, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  ASSERT_EQ(read.rows.size(), 3u);  // units only
  expectSameChart(read, expectedChart(*database, *graph, *fuAllocation, *storageAllocation, schedule, delays));
  // With the last step at 4, only the sink's start remains visible at the end of its row.
  EXPECT_EQ(read.rows[2].second, (std::vector<std::string>{"white", "white", "white", "white", "rgb(0,0,0)"}));
  // Reading the chart as XML loses line breaks and the inner div, so these details are compared in
  // the raw text.
  const std::string text = dump_test_support::readFile(chartPath());
  EXPECT_EQ(text.substr(0, 65), "<html>\n<head><title>Machine Schedule Chart</title></head>\n<body>\n");
  EXPECT_NE(text.find("<td style=\"background-color:white;\"><div style=\"width:25px;\"></div></td>\n"),
            std::string::npos);
}

// The chart of a folded machine, against the grid.
class FoldedChartTest : public sharemill_test::FolderTest {};

TEST_F(FoldedChartTest, FilterChartMatchesItsSchedule) {
  sharemill_test::ScratchDir dir(true);
  sharemill_test::TableLatencyServices services{{{"addBlock", 1}, {"multBlock", 2}}};
  const DelayInformation delays(services);
  auto g = std::make_unique<InputDescription>(2);
  // The input feeds the multiplier twice, directly and through a delay of two samples, so the
  // machine has to keep values for later steps.
  Operation* in = g->addNewOperation(opType("inputBlock", 0, 1), 2, "in");
  Operation* z = g->addNewOperation(opType("delayBlock", 1, 1, "u8.0", {{"delayLength", "2"}}), 2, "z");
  Operation* m = g->addNewOperation(opType("multBlock", 2, 1), 2, "m");
  Operation* out = g->addNewOperation(opType("outputBlock", 1, 0), 2, "out");
  g->addConnection(in, 0, z, 0);
  g->addConnection(in, 0, m, 0);
  g->addConnection(z, 0, m, 1);
  g->addConnection(m, 0, out, 0);
  sharemill_test::FoldSettings settings{40, 2, 100, false, dir.path()};
  settings.handleOutputsAndState = false;
  // The fold itself writes the reports into the scratch directory; no generator is called here.
  const sharemill_test::FoldRun run = sharemill_test::foldCore(*g, settings, delays);
  // The lines below use parts of the result through pointers, so the test has to stop here when
  // the fold gave no machine.
  ASSERT_TRUE(run.machine);
  const ChartRead read = readChart((dir.path() / "fu_schedule_chart.html").string());
  // Compares with the final schedule of the run, since that is the one the written chart must
  // show.
  expectSameChart(read, expectedChart(*run.database, *g, *run.fuAllocation, *run.storageAllocation, *run.finalSchedule,
                                      delays));
  // Guards against a comparison of two nearly empty charts, which would also succeed.
  EXPECT_GT(read.rows.size(), 3u);
  EXPECT_TRUE(dump_test_support::dotAccepts((dir.path() / "data_path.dot").string()));
}

} // namespace reports_tests
