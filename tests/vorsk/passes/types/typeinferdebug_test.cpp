// Diagnosis of failed type inference: the block instances that touch untyped
// wires, the likely causes (a block, an external input, a loop) per model
// instance, and the complete texts of the cause report and of the trace.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferdebug.h"

namespace typeinferdebug_test {

using test_design::kNoneBlock;
using test_design::kPassBlock;
using test_design::sameText;
using vorsk::Block;
using vorsk::Model;
using vorsk::TypeInferDebug;
using Chain = std::vector<const Block*>;

class TypeInferDebugTest : public test_design::TypeDesignTest {
protected:
  Model* root(const std::string& name) {
    Model* m = model(name);
    setParam(m, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
    return m;
  }
  // A pass block (its wire takes the type of its first port) reading the
  // given wires at ports in, or in1, in2, ... for several.
  Block* pass(Model* m, const std::string& name, std::vector<vorsk::Wire*> inputs) {
    Block* b = block(m, name, kPassBlock);
    for (std::size_t i = 0; i < inputs.size(); ++i)
      if (inputs[i]) connect(inputs[i], b, inputs.size() == 1 ? "in" : "in" + std::to_string(i + 1));
    wire(b, "out");
    return b;
  }
  // A block without a type handler: its wire never gets a type.
  Block* none(Model* m, const std::string& name, std::vector<vorsk::Wire*> inputs) {
    Block* b = block(m, name, kNoneBlock);
    for (std::size_t i = 0; i < inputs.size(); ++i)
      connect(inputs[i], b, inputs.size() == 1 ? "in" : std::string(1, static_cast<char>('a' + i)));
    wire(b, "out");
    return b;
  }
  vorsk::Wire* out(Block* b) { return b->getWire(str("out")); }
  // In the model: the input block inb (wire "in"); z reads inb at in1 and y
  // at in2; y reads z. The input is typed when the model is used from a
  // typed source, z and y leave each other untyped.
  struct Loop {
    Block *inb, *z, *y;
  };
  Loop loopOfTwo(Model* m) {
    Block* inb = inputBlock(m, "inb", {"in"});
    Block* z = pass(m, "z", {inb->getWire(str("in")), nullptr});
    Block* y = pass(m, "y", {out(z)});
    connect(out(y), z, "in2");
    return Loop{inb, z, y};
  }

  std::string causeReport(TypeInferDebug& debug) {
    std::ostringstream os;
    debug.getLikelyFailureCause(os);
    return os.str();
  }
  std::string trace(TypeInferDebug& debug, const Block* b, Chain chain = {}) {
    std::ostringstream os;
    debug.getLikelyFailureTrace(os, *b, chain);
    return os.str();
  }

  test_design::TypeRun run = {};
};

// src -> n (no handler) -> p: n has a typed input and an untyped output.
TEST_F(TypeInferDebugTest, ABlockWithTypedInputsAndUntypedOutputsIsTheCause) {
  Model* top = root("Top");
  Block* n = none(top, "n", {out(source(top, "src", "s8.4"))});
  Block* p = pass(top, "p", {out(n)});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(debug.invalidTypesPresent());
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: block \"n\", type testNoneBlock\n"));
  EXPECT_TRUE(sameText(trace(debug, p), "Type inferencing failed in model \"Top\"\n"
                                        "\tblock \"p\", type testPassBlock\n"
                                        "\tfrom input in, block \"n\", type testNoneBlock\n"));
  // The source touches no untyped wire: no trace.
  EXPECT_EQ(trace(debug, top->getBlock(str("src"))), "");
}

// The input of a root model has no type: an external cause, named as the
// value printer writes the wire's name.
TEST_F(TypeInferDebugTest, AnUntypedModelInputIsAnExternalCause) {
  Model* top = root("Top");
  Block* inb = inputBlock(top, "inb", {"data in"});
  Block* p = pass(top, "p", {inb->getWire(str("data in"))});
  connect(out(p), outputBlock(top, "outb"), "y");
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: external, input \"\"data in\"\"\n"));
  EXPECT_TRUE(sameText(trace(debug, top->getBlock(str("outb"))),
                       "Type inferencing failed in model \"Top\"\n"
                       "\tblock \"outb\", type outputBlock\n"
                       "\tfrom input y, block \"p\", type testPassBlock\n"
                       "\tfrom input in, block \"inb\", type inputBlock\n"));
}

// Top: n (no handler, typed input) feeds mb (-> Mid); Mid: minb feeds
// inner (-> Leaf); Leaf: linb feeds p. Every instance lists its own cause,
// shallow paths first, and the trace leaves each model to the model block
// it came through.
TEST_F(TypeInferDebugTest, CausesAreListedPerInstanceAndTheTraceLeavesModels) {
  Model* top = root("Top");
  Model* mid = model("Mid");
  Model* leaf = model("Leaf");
  Block* n = none(top, "n", {out(source(top, "src", "s8.4"))});
  Block* mb = modelBlock(top, "mb", mid);
  connect(out(n), mb, "in");
  Block* minb = inputBlock(mid, "minb", {"in"});
  Block* inner = modelBlock(mid, "inner", leaf);
  connect(minb->getWire(str("in")), inner, "in");
  Block* linb = inputBlock(leaf, "linb", {"in"});
  Block* p = pass(leaf, "p", {linb->getWire(str("in"))});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(debug.invalidTypesPresent());
  const std::string report = "Type inferencing failed in 3 models:\n"
                             "\tModel: Top\n"
                             "\t\tLikely failure cause: block \"n\", type testNoneBlock\n"
                             "\tModel: Top/mb\n"
                             "\t\tLikely failure cause: external, input \"in\"\n"
                             "\tModel: Top/mb/inner\n"
                             "\t\tLikely failure cause: external, input \"in\"\n";
  EXPECT_TRUE(sameText(causeReport(debug), report));
  EXPECT_TRUE(sameText(trace(debug, p, {mb, inner}), "Type inferencing failed in model \"Leaf\"\n"
                                                     "\tblock \"p\", type testPassBlock\n"
                                                     "\tfrom input in, block \"linb\", type inputBlock\n"
                                                     "From Model \"\"Top/mb\"\"\n"
                                                     "block \"inner\", type modelBlock\n"
                                                     "\tfrom input in, block \"minb\", type inputBlock\n"
                                                     "From Model \"Top\"\n"
                                                     "block \"mb\", type modelBlock\n"
                                                     "\tfrom input in, block \"n\", type testNoneBlock\n"));
  // A second report gives the same lines.
  EXPECT_TRUE(sameText(causeReport(debug), report));
  // A chain the examination does not walk, or a model outside the examined
  // ones, gives no trace.
  EXPECT_EQ(trace(debug, p), "");
  EXPECT_EQ(trace(debug, p, {inner}), "");
}

// Sub (used through mb): z reads the typed input and y; y reads z. The loop
// is z, y by distance from the input block, not by name.
TEST_F(TypeInferDebugTest, TwoBlocksLeavingEachOtherUntypedAreALoopOrderedByDistance) {
  Model* top = root("Top");
  Model* sub = model("Sub");
  Block* mb = modelBlock(top, "mb", sub);
  connect(out(source(top, "src", "s8.4")), mb, "in");
  const auto [inb, z, y] = loopOfTwo(sub);
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top/mb\n"
                                           "\t\tLikely failure cause: LOOP involving the following blocks:\n"
                                           "\t\t\tblock \"z\", type testPassBlock\n"
                                           "\t\t\tblock \"y\", type testPassBlock\n"));
  EXPECT_TRUE(sameText(trace(debug, y, {mb}), "Type inferencing failed in model \"Sub\"\n"
                                              "\tblock \"y\", type testPassBlock\n"
                                              "\n"
                                              "\tfrom LOOP, involving the following:\n"
                                              "\t  block \"z\", type testPassBlock\n"
                                              "\t  block \"y\", type testPassBlock\n"));
  const std::map<const Block*, int>& distances = debug.getImpl().computeDistancesFromInputs(*sub);
  EXPECT_EQ(distances, (std::map<const Block*, int>{{inb, 0}, {z, 1}, {y, 2}}));
}

// A loop fed by an untyped model input is no loop cause: the search reaches
// the input block, whose inputs are all typed (it has none).
TEST_F(TypeInferDebugTest, ALoopFedByAnUntypedInputIsReportedAsExternal) {
  Model* top = root("Top");
  Block* inb = inputBlock(top, "inb", {"x"});
  Block* a = pass(top, "a", {inb->getWire(str("x")), nullptr});
  Block* b = pass(top, "b", {out(a)});
  connect(out(b), a, "in2");
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: external, input \"x\"\n"));
}

// x (no handler) reads src twice and feeds p1 and p2, which meet at z. The
// search reaches x twice but finds no loop: only the block cause. The trace
// numbers z's two untyped inputs and prints blocks met before as seen.
TEST_F(TypeInferDebugTest, ADiamondGivesOnlyTheBlockCause) {
  Model* top = root("Top");
  vorsk::Wire* s = out(source(top, "src", "s8.4"));
  Block* x = none(top, "x", {s, s});
  Block* p1 = pass(top, "p1", {out(x)});
  Block* p2 = pass(top, "p2", {out(x)});
  Block* z = pass(top, "z", {out(p1), out(p2)});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: block \"x\", type testNoneBlock\n"));
  EXPECT_TRUE(sameText(trace(debug, z), "Type inferencing failed in model \"Top\"\n"
                                        "\tblock \"z\", type testPassBlock\n"
                                        "\t    (1) from input in1, block \"p1\", type testPassBlock\n"
                                        "\t    from input in, block \"x\", type testNoneBlock\n"
                                        "from block \"src\", already seen\n"
                                        "\t    (2) from input in2, block \"p2\", type testPassBlock\n"
                                        "from block \"x\", already seen\n"));
}

// A block whose only untyped input comes from itself is a loop of one
// block; the trace shows the loop.
TEST_F(TypeInferDebugTest, ABlockFeedingItselfIsALoopOfOneBlock) {
  Model* top = root("Top");
  Block* self = pass(top, "self", {nullptr});
  connect(out(self), self, "in");
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: LOOP involving the following blocks:\n"
                                           "\t\t\tblock \"self\", type testPassBlock\n"));
  EXPECT_TRUE(sameText(trace(debug, self), "Type inferencing failed in model \"Top\"\n"
                                           "\tblock \"self\", type testPassBlock\n"
                                           "\n"
                                           "\tfrom LOOP, involving the following:\n"
                                           "\t  block \"self\", type testPassBlock\n"));
}

// Sub, used through mbA and mbB, holds the loop of z and y: each instance
// has its own loop cause under its own path.
TEST_F(TypeInferDebugTest, AModelUsedTwiceGivesTwoPaths) {
  Model* top = root("Top");
  Model* sub = model("Sub");
  vorsk::Wire* s = out(source(top, "src", "s8.4"));
  Block* mbA = modelBlock(top, "mbA", sub);
  Block* mbB = modelBlock(top, "mbB", sub);
  connect(s, mbA, "in");
  connect(s, mbB, "in");
  Block* y = loopOfTwo(sub).y;
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  const std::string loop = "\t\tLikely failure cause: LOOP involving the following blocks:\n"
                           "\t\t\tblock \"z\", type testPassBlock\n"
                           "\t\t\tblock \"y\", type testPassBlock\n";
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 2 models:\n"
                                           "\tModel: Top/mbA\n" +
                                               loop + "\tModel: Top/mbB\n" + loop));
  const std::string traceOfY = "\tblock \"y\", type testPassBlock\n"
                               "\n"
                               "\tfrom LOOP, involving the following:\n"
                               "\t  block \"z\", type testPassBlock\n"
                               "\t  block \"y\", type testPassBlock\n";
  EXPECT_TRUE(sameText(trace(debug, y, {mbA}), "Type inferencing failed in model \"Sub\"\n" + traceOfY));
  EXPECT_TRUE(sameText(trace(debug, y, {mbB}), "Type inferencing failed in model \"Sub\"\n" + traceOfY));
}

// Paths with more "/" come after shallower ones even when they are
// alphabetically smaller; names that are no identifiers are quoted in paths.
TEST_F(TypeInferDebugTest, ShallowerPathsComeFirst) {
  Model* top = root("Top");
  Model* abc = root("Abc");
  Model* sub = model("Sub");
  modelBlock(abc, "X 1", sub);
  pass(sub, "p", {out(none(sub, "n", {}))});
  none(top, "n2", {});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 2 models:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: block \"n2\", type testNoneBlock\n"
                                           "\tModel: Abc/\"X 1\"\n"
                                           "\t\tLikely failure cause: block \"n\", type testNoneBlock\n"));

  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"Top", "Abc/X", true},  {"Abc/X", "Top", false}, {"Abc", "Top", true},   {"Top", "Top", false},
      {"Top", "Top2", true},   {"Top2", "Top", false},  {"A/b/c", "Z/y", false}, {"a\x80", "a\x7f", true},
      {"a\x7f", "a\x80", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorsk::internal::TypeInferDebugImpl::modelPathLess(str(c.a), str(c.b)), c.less)
        << c.a << " < " << c.b;
}

// Locations of one block instance are registered under the same key: the
// one registered first answers for it while it lives, then the next one;
// a block without a location finds none, whatever else is registered.
TEST_F(TypeInferDebugTest, TheFirstLocationRegisteredForABlockIsFound) {
  using vorsk::internal::BlockLocationSpec;
  Model* top = root("Top");
  Block* src = source(top, "src", "s8.4");
  Block* p = pass(top, "p", {out(src)});
  Block* q = pass(top, "q", {out(p)});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  vorsk::internal::TypeInferDebugImpl* impl = &debug.getImpl();
  EXPECT_EQ(BlockLocationSpec::find(impl, p, {}), nullptr);
  auto ofSource = std::make_unique<BlockLocationSpec>(impl, src, Chain{});
  auto ofQ = std::make_unique<BlockLocationSpec>(impl, q, Chain{});
  EXPECT_EQ(BlockLocationSpec::find(impl, p, {}), nullptr);
  std::vector<std::unique_ptr<BlockLocationSpec>> ofP;
  for (int k = 0; k < 4; ++k) ofP.push_back(std::make_unique<BlockLocationSpec>(impl, p, Chain{}));
  for (std::size_t k = 0; k < ofP.size(); ++k) {
    EXPECT_EQ(BlockLocationSpec::find(impl, p, {}), ofP[k].get()) << k;
    EXPECT_EQ(BlockLocationSpec::find(impl, src, {}), ofSource.get());
    EXPECT_EQ(BlockLocationSpec::find(impl, q, {}), ofQ.get());
    ofP[k].reset();
  }
  EXPECT_EQ(BlockLocationSpec::find(impl, p, {}), nullptr);
}

// Nothing failed, or nothing is examined: the report has only its first
// line and traces are empty.
TEST_F(TypeInferDebugTest, NothingToReport) {
  Model* top = root("Top");
  Block* p = pass(top, "p", {out(source(top, "src", "s8.4"))});
  Model* unexamined = model("Loose");
  Block* n = none(unexamined, "n", {});
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_FALSE(debug.invalidTypesPresent());
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 0 models:\n"));
  EXPECT_EQ(trace(debug, p), "");
  EXPECT_EQ(trace(debug, n), "");

  // Without a root model nothing is examined at all.
  vorsk::Design other(ctx);
  Model* failing = vorsk::Model::create(other, "M");
  Block* lone = Block::create(*failing, "lone");
  lone->setParam(str("blockType"), str(kNoneBlock));
  vorsk::Wire::create(*lone, "o");
  test_design::TypeRun otherRun = test_design::runTypePasses(other);
  TypeInferDebug unexaminedDebug(*otherRun.types, other);
  EXPECT_FALSE(unexaminedDebug.invalidTypesPresent());
}

// NAME and TYPE of the reports: a missing name is "*INVALID*", a type that
// is no string "unknown".
TEST_F(TypeInferDebugTest, NamesAndTypesOfTheReports) {
  Model* top = root("Top");
  vorsk::Wire* s = out(source(top, "src", "s8.4"));
  Block* untyped = block(top, "u");
  connect(s, untyped, "in");
  wire(untyped, "out");
  Block* numbered = block(top, "v");
  setParam(numbered, vorsk::A_BLOCK_TYPE, num(7));
  connect(s, numbered, "in");
  wire(numbered, "out");
  run = runTypePasses();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top\n"
                                           "\t\tLikely failure cause: block \"u\", type unknown\n"
                                           "\t\tLikely failure cause: block \"v\", type unknown\n"));
  struct Case {
    vorsk::PureValueRef name;
    const char* written;
  };
  const Case cases[] = {
      {vorsk::PureValueRef(), "*INVALID*"},
      {str("plain_name1"), "plain_name1"},
      {str("two words"), "\"two words\""},
      {pv("(a vunroll)"), "(a vunroll)"},
  };
  for (const Case& c : cases) {
    std::ostringstream os;
    vorsk::internal::writeReportName(os, c.name);
    EXPECT_EQ(os.str(), c.written);
  }
}

// A model that instantiates itself is reported and not descended into
// again, so the examination ends.
TEST_F(TypeInferDebugTest, RecursiveModelsEndTheScan) {
  Model* top = root("Top");
  Model* r = model("R");
  Block* toR = modelBlock(top, "toR", r);
  connect(out(source(top, "src", "s8.4")), toR, "in");
  Block* rin = inputBlock(r, "rin", {"in"});
  Block* self = modelBlock(r, "self", r);
  connect(rin->getWire(str("in")), self, "in");
  none(r, "n", {});
  run = runTypePasses();
  // Let the type pass report what it finds first.
  run.types->getType(*rin->getWire(str("in")), Chain{toR});
  listener.clear();
  TypeInferDebug debug(*run.types, design);
  EXPECT_TRUE(debug.invalidTypesPresent());
  EXPECT_EQ(listener.lines(),
            std::vector<std::string>{"RECURSIVE_MODEL_REFERENCE{blockName=self,modelName=R,referredModel=R}"});
  EXPECT_TRUE(sameText(causeReport(debug), "Type inferencing failed in 1 model:\n"
                                           "\tModel: Top/toR\n"
                                           "\t\tLikely failure cause: block \"n\", type testNoneBlock\n"));
}

} // namespace typeinferdebug_test
