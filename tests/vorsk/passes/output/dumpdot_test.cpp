// The dot dump: one record graph per model in a directory of its own
// choosing, edges labelled with types and coloured by schedule domain, back
// edges into delays, and dumps that cannot be written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dump_test_support.h"
#include "test_design.h"
#include "vorsk/passes/output/dotservices.h"
#include "vorsk/passes/output/dumppasses.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace dumpdot_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

using Params = std::map<std::string, PureValueRef>;

class DumpDotTest : public test_design::TypeDesignTest {
protected:
  dump_test_support::ScratchDirectory scratch;

  void runDump(const Params& params) {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DumpDotPass::sName, vorsk::ParamContext(params));
    scheduler.apply(design);
    EXPECT_THAT(test_design::crossModelProblems(design), IsEmpty());
  }
  // Runs the dump into "out" (clobbering) and checks every file with dot.
  void runDumpInto(Params params = {}) {
    params.emplace("P_DIRECTORYNAME", str("out"));
    params.emplace("P_CLOBBER", key(vorsk::A_TRUE));
    runDump(params);
    for (const std::string& file : dump_test_support::directoryEntries("out"))
      EXPECT_TRUE(dump_test_support::dotAccepts("out/" + file));
  }
  std::vector<std::string> fileLines(const std::string& path) {
    return dump_test_support::textLines(dump_test_support::readFile(path));
  }
  // The edge lines of a dot file (those with "->").
  std::vector<std::string> edgeLines(const std::string& path) {
    std::vector<std::string> edges;
    for (const std::string& line : fileLines(path))
      if (line.find(" -> ") != std::string::npos) edges.push_back(line);
    return edges;
  }
  std::vector<std::string> messagesOf(const std::string& id) {
    std::vector<std::string> found;
    for (const std::string& line : listener.lines())
      if (line.compare(0, id.size(), id) == 0) found.push_back(line);
    return found;
  }
  PureValueRef off() { return key(vorsk::A_FALSE); }
};

// Records with ports, name and wires; colours; quoted names; one edge per
// driven port; the Part's block statement and edge.
TEST_F(DumpDotTest, ModelsBecomeRecordGraphs) {
  Model* top = model("top");
  Block* in = inputBlock(top, "in", {"x"});
  Block* add1 = block(top, "add1", &vorsk::A_ADD_BLOCK);
  Block* out1 = outputBlock(top, "out1");
  block(top, "a b", "someBlock");
  Wire* x = in->getWire(str("x"));
  connect(x, add1, "a");
  connect(x, add1, "b");
  connect(x, out1, "y");
  connect(wire(add1, "q"), out1, "x");
  wire(add1, "unused");
  Model* sub = model("sub.filter");
  block(sub, "only", "someBlock");

  runDumpInto({{"P_DUMPTYPES", off()}, {"P_COLOUR_REGFREE", off()}});
  EXPECT_THAT(dump_test_support::directoryEntries("out"), ElementsAre("1_top.dot", "2__sub_filter_.dot"));
  EXPECT_THAT(fileLines("out/1_top.dot"),
              ElementsAre("digraph \"1_top\" {", "    rankdir=LR;",
                          "    \"\\\"a b\\\"\" [label=\"{<blockNameField> \\\"a b\\\"}\",shape=\"record\"];",
                          "    \"add1\" [fillcolor=\"purple\",label=\"{{<port0> a|<port1> b}|<blockNameField> "
                          "add1|{<wire0> q|<wire1> unused}}\",shape=\"record\",style=\"filled\"];",
                          "    \"in\" [fillcolor=\"blue\",label=\"{<blockNameField> in|{<wire0> x}}\","
                          "shape=\"record\",style=\"filled\"];",
                          "    \"out1\" [fillcolor=\"blue\",label=\"{{<port0> x|<port1> y}|<blockNameField> "
                          "out1}\",shape=\"record\",style=\"filled\"];",
                          "    \"add1\":wire0 -> \"out1\":port0;", "    \"in\":wire0 -> \"add1\":port0;",
                          "    \"in\":wire0 -> \"add1\":port1;", "    \"in\":wire0 -> \"out1\":port1;", "}", ""));
  EXPECT_THAT(fileLines("out/2__sub_filter_.dot"),
              ElementsAre("digraph \"2__sub_filter_\" {", "    rankdir=LR;",
                          "    \"only\" [label=\"{<blockNameField> only}\",shape=\"record\"];", "}", ""));
  // The quoted name is drawn as it is.
  bool installed = false;
  const std::vector<std::string> drawn = dump_test_support::dotDrawnTexts("out/1_top.dot", installed);
  if (installed)
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "\"a b\""), drawn.end());
  else
    dump_test_support::reportDotSkipped("drawn texts of out/1_top.dot");
}

// File names by name length with the cleaned name text, and the colour
// table.
TEST_F(DumpDotTest, ModelFileNamesAndBlockColours) {
  Model* dot = model("a.b");
  Model* dash = model("a-b");
  Model* top = model("top");
  block(dot, "inDot", "someBlock");
  block(dash, "inDash", "someBlock");
  block(top, "inTop", "someBlock");
  vorsk::Design other(ctx);
  Model* foreign = vorsk::Model::create(other, str("top"));

  vorsk::DumpDotPassImpl impl;
  impl.assignModelNames(design);
  EXPECT_EQ(impl.getModelName(*top), "1_top");
  EXPECT_EQ(impl.getModelName(*dash), "2__a_b_");  // "a-b" before "a.b" in the design's order
  EXPECT_EQ(impl.getModelName(*dot), "3__a_b_");
  EXPECT_EQ(impl.getModelName(*foreign), "");

  runDumpInto();
  EXPECT_THAT(dump_test_support::directoryEntries("out"), ElementsAre("1_top.dot", "2__a_b_.dot", "3__a_b_.dot"));
  EXPECT_THAT(fileLines("out/2__a_b_.dot"), ::testing::Contains("    \"inDash\" [label=\"{<blockNameField> inDash}\","
                                                                "shape=\"record\"];"));
  EXPECT_THAT(fileLines("out/3__a_b_.dot"), ::testing::Contains("    \"inDot\" [label=\"{<blockNameField> inDot}\","
                                                                "shape=\"record\"];"));

  struct Colour {
    const vorsk::StaticString* type;
    const char* colour;
  };
  const std::vector<Colour> table = {
      {&vorsk::A_INPUT_BLOCK, "blue"},     {&vorsk::A_OUTPUT_BLOCK, "blue"},     {&vorsk::A_CHANNEL_IN_BLOCK, "blue"},
      {&vorsk::A_CHANNEL_OUT_BLOCK, "blue"}, {&vorsk::A_SIGNAL_IN_BLOCK, "blue"}, {&vorsk::A_SIGNAL_OUT_BLOCK, "blue"},
      {&vorsk::A_CONST_BLOCK, "green"},    {&vorsk::A_MUX_BLOCK, "cyan"},        {&vorsk::A_SELECT_BLOCK, "cyan"},
      {&vorsk::A_DELAY_BLOCK, "red"},      {&vorsk::A_AND_BLOCK, "yellow"},      {&vorsk::A_NAND_BLOCK, "yellow"},
      {&vorsk::A_OR_BLOCK, "yellow"},      {&vorsk::A_NOR_BLOCK, "yellow"},      {&vorsk::A_XOR_BLOCK, "yellow"},
      {&vorsk::A_XNOR_BLOCK, "yellow"},    {&vorsk::A_NOT_BLOCK, "yellow"},      {&vorsk::A_CMP_EQ_BLOCK, "pink"},
      {&vorsk::A_CMP_NE_BLOCK, "pink"},    {&vorsk::A_CMP_GE_BLOCK, "pink"},     {&vorsk::A_CMP_LT_BLOCK, "pink"},
      {&vorsk::A_ADD_BLOCK, "purple"},     {&vorsk::A_MULT_BLOCK, "purple"},     {&vorsk::A_DUAL_MEM_BLOCK, "grey"},
      {&vorsk::A_CAST_BLOCK, "orange"},    {&vorsk::A_TYPE_PIN_BLOCK, "orange"}, {&vorsk::A_MODEL_BLOCK, "magenta"},
      {&vorsk::A_SUB_BLOCK, ""},           {&vorsk::A_REGISTER_BLOCK, ""},
  };
  Model* colours = model("colours");
  int n = 0;
  for (const Colour& c : table) {
    Block* b = block(colours, "b" + std::to_string(n++), c.type);
    EXPECT_EQ(impl.getBlockColour(*b), c.colour) << c.type->getString();
    EXPECT_EQ(impl.hasBlockColour(*b), std::string(c.colour) != "") << c.type->getString();
  }
  Block* untyped = block(colours, "untyped");
  Block* textTyped = block(colours, "textTyped", "addBlockX");
  EXPECT_FALSE(impl.hasBlockColour(*untyped));
  EXPECT_EQ(impl.getBlockColour(*textTyped), "");
}

// A feedback loop through a delay: the edge into the delay is a back edge,
// and a sink fed only by delays lays out like a delay.
TEST_F(DumpDotTest, DelayLoopsGiveBackEdges) {
  Model* top = model("top");
  Block* src = source(top, "src", "s8.4");
  Block* sum = block(top, "sum", test_design::kOldBlock);
  Block* d = block(top, "d", &vorsk::A_DELAY_BLOCK);
  Block* probe = block(top, "probe", test_design::kNoneBlock);
  Block* tap = block(top, "tap", test_design::kNoneBlock);
  Block* odd = block(top, "odd \"name\"\\", test_design::kNoneBlock);  // quotes and a final backslash
  Block* empty = block(top, "empty", test_design::kNoneBlock);
  connect(src->getWire(str("out")), sum, "a");
  connect(wire(sum, "out"), d, 0);
  Wire* dOut = wire(d, "primWireOut");  // the wire the delay's type rule types
  connect(dOut, sum, "b");
  connect(dOut, probe, "in");
  connect(dOut, tap, "a");
  connect(wire(odd, "z"), tap, "b");

  struct Case {
    const Block* block;
    bool delayLike;
  };
  for (const Case& c : std::vector<Case>{{d, true}, {probe, true}, {empty, true}, {tap, false}, {sum, false}, {src, false}})
    EXPECT_EQ(vorsk::isDelayLike(*c.block), c.delayLike) << text(c.block->getName());

  runDumpInto({{"P_COLOUR_REGFREE", off()}});
  const std::string s84 = text(type("s8.4"));
  const std::vector<std::string> lines = fileLines("out/1_top.dot");
  const std::string oddText = text(odd->getName());
  const std::string oddDotName = vorsk::DotServices::GraphNode::create(oddText)->getDotName();
  EXPECT_EQ(oddText, "\"odd \\\"name\\\"\\\\\"");
  EXPECT_THAT(lines, ::testing::Contains("    \"d\" [fillcolor=\"red\",label=\"{{<wire0> primWireOut}|<blockNameField> d|{<port0> "
                                         "0}}\",shape=\"record\",style=\"filled\"];"));
  EXPECT_THAT(lines, ::testing::Contains("    \"probe\" [label=\"{<blockNameField> probe|{<port0> in}}\","
                                         "shape=\"record\"];"));
  bool installed = false;
  const std::vector<std::string> drawn = dump_test_support::dotDrawnTexts("out/1_top.dot", installed);
  if (installed)
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), oddText), 1) << "the name field of the quoted name";
  else
    dump_test_support::reportDotSkipped("drawn texts of out/1_top.dot");
  EXPECT_THAT(lines, ::testing::Contains("    \"empty\" [label=\"{<blockNameField> empty}\",shape=\"record\"];"));
  EXPECT_THAT(lines, ::testing::Contains("    \"tap\" [label=\"{{<port0> a|<port1> b}|<blockNameField> tap}\","
                                         "shape=\"record\"];"));
  EXPECT_THAT(edgeLines("out/1_top.dot"),
              ElementsAre("    \"d\":wire0 -> \"sum\":port1 [label=\"" + s84 + "\"];",
                          "    \"probe\":port0 -> \"d\":wire0 [dir=\"back\",label=\"" + s84 + "\"];",
                          "    \"d\":wire0 -> \"tap\":port0 [label=\"" + s84 + "\"];",
                          "    " + oddDotName + ":wire0 -> \"tap\":port1 [label=\"INVALID\"];",
                          "    \"src\":wire0 -> \"sum\":port0 [label=\"" + s84 + "\"];",
                          "    \"d\":port0 -> \"sum\":wire0 [dir=\"back\",label=\"" + s84 + "\"];"));
}

// Labels need types on and a unique chain; red edges need the ignored
// schedule domain and a unique chain.
TEST_F(DumpDotTest, EdgeLabelsAndColours) {
  // top (a synthesis root): src -> mb(sub) -> mid -> end; mid.q starts the
  // ignored domain. shared is instantiated twice.
  Model* top = model("top");
  setParam(top, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  setParam(top, vorsk::A_SYNTH_SCHEDULE_DOMAINS, pv("((scheduleDomainIgnore scheduleDomainBegin (mid wireTag q)))"));
  Model* sub = model("sub");
  Block* subIn = inputBlock(sub, "in", {"x"});
  Block* p = block(sub, "p", test_design::kPassBlock);
  connect(subIn->getWire(str("x")), p, "in");
  connect(wire(p, "out"), outputBlock(sub, "out"), "y");
  Model* shared = model("shared");
  connect(wire(block(shared, "s", test_design::kNoneBlock), "w"), block(shared, "t", test_design::kNoneBlock), "i");

  Block* src = source(top, "src", "s8.4");
  Block* mb = modelBlock(top, "mb", sub);
  Block* mid = block(top, "mid", test_design::kPassBlock);
  Block* end = block(top, "end", test_design::kPassBlock);
  connect(src->getWire(str("out")), mb, "x");
  connect(wire(mb, "y"), mid, "in");
  connect(wire(mid, "q"), end, "in");
  wire(end, "out");
  modelBlock(top, "use1", shared);
  modelBlock(top, "use2", shared);

  const std::string s84 = text(type("s8.4"));
  struct Case {
    const char* name;
    Params params;
    std::vector<std::string> topEdges;
    std::vector<std::string> subEdges;
  };
  const std::vector<Case> cases = {
      {"types and colours",
       {},
       {"    \"mb\":wire0 -> \"mid\":port0 [label=\"" + s84 + "\"];",
        "    \"mid\":wire0 -> \"end\":port0 [color=\"red\",label=\"" + s84 + "\"];",
        "    \"src\":wire0 -> \"mb\":port0 [label=\"" + s84 + "\"];"},
       {"    \"in\":wire0 -> \"p\":port0 [label=\"" + s84 + "\"];",
        "    \"p\":wire0 -> \"out\":port0 [label=\"" + s84 + "\"];"}},
      {"types off",
       {{"P_DUMPTYPES", off()}},
       {"    \"mb\":wire0 -> \"mid\":port0;", "    \"mid\":wire0 -> \"end\":port0 [color=\"red\"];",
        "    \"src\":wire0 -> \"mb\":port0;"},
       {"    \"in\":wire0 -> \"p\":port0;", "    \"p\":wire0 -> \"out\":port0;"}},
      {"colours off",
       {{"P_COLOUR_REGFREE", off()}, {"P_DUMPTYPES", str("yes")}},  // only "true" is on
       {"    \"mb\":wire0 -> \"mid\":port0;", "    \"mid\":wire0 -> \"end\":port0;", "    \"src\":wire0 -> \"mb\":port0;"},
       {"    \"in\":wire0 -> \"p\":port0;", "    \"p\":wire0 -> \"out\":port0;"}},
  };
  for (const Case& c : cases) {
    runDumpInto(c.params);
    // Files: 1_sub, 2_top, 3_shared.
    EXPECT_EQ(edgeLines("out/2_top.dot"), c.topEdges) << c.name;
    EXPECT_EQ(edgeLines("out/1_sub.dot"), c.subEdges) << c.name;
    // shared has two chains: no label, no colour.
    EXPECT_THAT(edgeLines("out/3_shared.dot"), ElementsAre("    \"s\":wire0 -> \"t\":port0;")) << c.name;
  }
}

// The directory: a generated name and its numbered alternatives, a given
// name with clobber off and on, P_MODEL.
TEST_F(DumpDotTest, ChoosesTheDirectory) {
  block(model("top"), "b", "someBlock");
  model("sub");

  // Two dumps within one second: dumpdot-<time> and dumpdot-<time>-2.
  bool checked = false;
  for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
    const std::string before = dump_test_support::localTimeText();
    runDump({});
    runDump({{"P_DIRECTORYNAME", num(5)}});  // not a string: a generated name too
    if (dump_test_support::localTimeText() != before) continue;
    EXPECT_TRUE(std::filesystem::is_directory("dumpdot-" + before));
    EXPECT_TRUE(std::filesystem::is_directory("dumpdot-" + before + "-2"));
    EXPECT_THAT(dump_test_support::directoryEntries("dumpdot-" + before + "-2"), ElementsAre("1_sub.dot", "2_top.dot"))
        << "files numbered over all models";
    checked = true;
  }
  EXPECT_TRUE(checked) << "the clock moved on in every attempt";

  // A given name, clobber off: the first free numbered alternative.
  std::filesystem::create_directory("given");
  std::filesystem::create_directory("given-2");
  runDump({{"P_DIRECTORYNAME", str("given")}});
  EXPECT_THAT(dump_test_support::directoryEntries("given"), IsEmpty());
  EXPECT_THAT(dump_test_support::directoryEntries("given-3"), ElementsAre("1_sub.dot", "2_top.dot"));

  // Clobber on: the given directory as it is, absent or present; files of the
  // same name are replaced, others stay.
  runDump({{"P_DIRECTORYNAME", str("given")}, {"P_CLOBBER", key(vorsk::A_TRUE)}, {"P_MODEL", str("top")}});
  dump_test_support::writeFile("given/2_top.dot", "old");
  dump_test_support::writeFile("given/keep.txt", "keep");
  runDump({{"P_DIRECTORYNAME", str("given")}, {"P_CLOBBER", key(vorsk::A_TRUE)}, {"P_MODEL", str("top")}});
  EXPECT_THAT(dump_test_support::directoryEntries("given"), ElementsAre("2_top.dot", "keep.txt"));
  EXPECT_THAT(fileLines("given/2_top.dot"), ::testing::Contains("digraph \"2_top\" {"));
  EXPECT_EQ(dump_test_support::readFile("given/keep.txt"), "keep");
  runDump({{"P_DIRECTORYNAME", str("fresh")}, {"P_CLOBBER", key(vorsk::A_TRUE)}});
  EXPECT_THAT(dump_test_support::directoryEntries("fresh"), ElementsAre("1_sub.dot", "2_top.dot"));

  // A P_MODEL that names no model: the directory, and no file.
  runDump({{"P_DIRECTORYNAME", str("none")}, {"P_MODEL", str("nothing")}});
  EXPECT_TRUE(std::filesystem::is_directory("none"));
  EXPECT_THAT(dump_test_support::directoryEntries("none"), IsEmpty());
  EXPECT_THAT(listener.lines(), IsEmpty());
}

// A directory that cannot be made and a dot file that cannot be written are
// keyed errors naming the path; the pass returns and writes what it can.
TEST_F(DumpDotTest, UnwritableDumpsAreReported) {
  model("top");
  model("sub");
  struct Case {
    const char* name;
    Params params;
    const char* id;
    const char* path;
  };
  dump_test_support::writeFile("plain", "a file in the way");
  const std::vector<Case> cases = {
      {"missing parent", {{"P_DIRECTORYNAME", str("missing/dir")}}, "DUMP_DIRECTORY_NOT_CREATED", "missing/dir"},
      {"a file in the way",
       {{"P_DIRECTORYNAME", str("plain")}, {"P_CLOBBER", key(vorsk::A_TRUE)}},
       "DUMP_DIRECTORY_NOT_CREATED",
       "plain"},
  };
  for (const Case& c : cases) {
    listener.clear();
    runDump(c.params);
    ASSERT_EQ(listener.messages.size(), 1u) << c.name;
    EXPECT_EQ(listener.messages[0].id, c.id) << c.name;
    EXPECT_EQ(listener.messages[0].params.get("path"), c.path) << c.name;
    EXPECT_NE(listener.messages[0].params.get("reason"), "") << c.name;
  }
  EXPECT_FALSE(dump_test_support::fileExists("missing"));
  EXPECT_EQ(dump_test_support::readFile("plain"), "a file in the way");
  // Clobber off finds a free name beside the file.
  listener.clear();
  runDump({{"P_DIRECTORYNAME", str("plain")}});
  EXPECT_THAT(dump_test_support::directoryEntries("plain-2"), ElementsAre("1_sub.dot", "2_top.dot"));

  // A dot file that cannot be opened: the other model is still written.
  std::filesystem::create_directories("out/1_sub.dot");
  listener.clear();
  runDump({{"P_DIRECTORYNAME", str("out")}, {"P_CLOBBER", key(vorsk::A_TRUE)}});
  EXPECT_THAT(listener.lines(), ElementsAre("DUMP_FILE_NOT_WRITTEN{path=out/1_sub.dot}"));
  EXPECT_THAT(fileLines("out/2_top.dot"), ::testing::Contains("digraph \"2_top\" {"));
}

// Models that instantiate themselves: the dump ends, reports the loop once
// per block, and the models on the loop get no labels.
TEST_F(DumpDotTest, RecursiveModelsEnd) {
  Model* loop = model("loop");
  Block* self = modelBlock(loop, "self", loop);
  connect(wire(source(loop, "src", "s8.4"), "x"), self, "in");
  Model* a = model("a");
  Model* b = model("b");
  modelBlock(a, "toB", b);
  Block* toA = modelBlock(b, "toA", a);
  connect(wire(source(b, "src", "s8.4"), "x"), toA, "in");

  runDumpInto();
  EXPECT_THAT(dump_test_support::directoryEntries("out"), ElementsAre("1_a.dot", "2_b.dot", "3_loop.dot"));
  EXPECT_THAT(edgeLines("out/3_loop.dot"), ElementsAre("    \"src\":wire1 -> \"self\":port0;"));
  EXPECT_THAT(edgeLines("out/2_b.dot"), ElementsAre("    \"src\":wire1 -> \"toA\":port0;"));
  for (const std::string& line : listener.lines())
    EXPECT_EQ(line.compare(0, 25, "RECURSIVE_MODEL_REFERENCE"), 0) << line;
  EXPECT_FALSE(messagesOf("RECURSIVE_MODEL_REFERENCE{blockName=self").empty());
}

} // namespace dumpdot_test
