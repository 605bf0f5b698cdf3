// Aggregate unrolling: element names, the simple primitive and boundary
// unrollers, the block unroller with its unpack and pack trees, the two
// passes, and a design run through every unrolling pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/unrolling/unrollaggpass.h"
#include "vorsk/wire.h"
#include "test_aggunroll.h"
#include "test_design.h"
#include "test_unroll.h"

namespace unrollagg_test {

using test_design::EvalValue;
using test_design::kSourceBlock;
using test_design::kSourcePortTypeParam;
using test_design::kUnrollRecordBlock;
using test_design::lines;
using test_design::mappingLines;
using test_design::structureLines;
using vorsk::AggregateTypeSpec;
using vorsk::AggregateUnroller;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::Wire;

class AggregateUnrollTest : public test_design::AggregateUnrollDesignTest {
protected:
  AggregateTypeSpec spec(const std::string& shortType) { return AggregateTypeSpec(type(shortType), ctx); }
  // A sink that knows its input type, which types the wire it reads (and,
  // through pass-through blocks, what drives that wire).
  Block* probe(Model* m, const std::string& name, Wire* in, const std::string& shortType) {
    Block* b = block(m, name, kSourceBlock);
    b->setParam(str(kSourcePortTypeParam), type(shortType));
    connect(in, b, "in");
    return b;
  }
  // A delay reading the wire at its input 0.
  Block* delay(Model* m, const std::string& name, Wire* in) {
    Block* d = block(m, name, &vorsk::A_DELAY_BLOCK);
    connect(in, d, 0);
    Wire::create(*d, key(vorsk::A_PRIM_WIRE_OUT));
    return d;
  }
  Wire* delayOut(Block* d) { return d->getWire(key(vorsk::A_PRIM_WIRE_OUT)); }
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : unrolls.calls)
      if (call.compare(0, prefix.size(), prefix) == 0) result.push_back(call);
    return result;
  }
  // Every structure line that mentions the text.
  static std::vector<std::string> linesWith(const std::vector<std::string>& all, const std::string& part) {
    std::vector<std::string> result;
    for (const std::string& line : all)
      if (line.find(part) != std::string::npos) result.push_back(line);
    return result;
  }
  std::vector<std::string> blockNames(const Model& m) {
    std::vector<std::string> names;
    for (const Block& b : m) names.push_back(text(b.getName()));
    return lines(names);
  }
};

// ---------------------------------------------------------------- element names

TEST_F(AggregateUnrollTest, ElementNamesInsertTheFlatNumberBeforeTheLastItem) {
  struct Case {
    const char* name;
    const char* type;
    int index;
    const char* expected;
  };
  const Case cases[] = {
      {"w", "a(s8.0,a(u4.0,s8.0))", 0, "(w 0)"},
      {"w", "a(s8.0,a(u4.0,s8.0))", 2, "(w 2)"},
      {"(p im)", "a(s8.0,s8.0)", 1, "(p 1 im)"},
      {"(a b c)", "a(s8.0,s8.0)", 1, "(a b 1 c)"},
      // A tuple of one item is paired like a plain name.
      {"(t)", "a(s8.0,s8.0)", 0, "((t) 0)"},
      {"7", "a(s8.0,s8.0)", 1, "(7 1)"},
      // A type that is no aggregate leaves the name alone.
      {"w", "s8.0", 3, "w"},
      {"(p im)", "v4:s8.0", 0, "(p im)"},
  };
  vorsk::SimplePrimAggregateUnroller unroller(*block(model("m"), "b"));
  for (const Case& c : cases)
    EXPECT_EQ(text(unroller.unrolledName(pv(c.name), spec(c.type), c.index)), c.expected) << c.name << " " << c.type;
  EXPECT_STREQ(unroller.getSuffix(), "aunroll");
}

// ---------------------------------------------------------------- simple primitive unroller

TEST_F(AggregateUnrollTest, ADelayBecomesOneCopyPerFlatElement) {
  Model* top = model("top");
  Block* in = inputBlock(top, "in", {"x"});
  Block* d = delay(top, "d", in->getWire(str("x")));
  d->setParam(str("testParam"), num(3));
  // A scalar enable that every copy reads.
  connect(sourceWire(top, "en", "u1.0"), d, 1);
  connect(delayOut(d), outputBlock(top, "out"), "y");
  probe(top, "k", delayOut(d), "a(s8.0,a(u4.0,s8.0))");

  test_design::ReferenceEvaluator before;
  const auto expected = before.run(*top, {{"x", EvalValue::parse("{1,{2,3}}")}});
  ASSERT_TRUE(before.errors().empty()) << before.errors().front();
  ASSERT_EQ(expected.at("y").text(), "{1,{2,3}}");

  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_EQ(top->getBlock(str("d")), nullptr);
  const std::vector<std::string> all = structureLines(*top);
  for (const char* expectedLine : {
           // Each copy has the block's parameters and its output wire.
           "block (d 0) delayBlock testParam=3", "block (d 1) delayBlock testParam=3",
           "block (d 2) delayBlock testParam=3", "wire (d 0).primWireOut", "wire (d 2).primWireOut",
           // Copy i reads flat element i of the input...
           "conn (d 0).0 <- (d 0 unapack_level_0).0", "conn (d 1).0 <- (d 0 unapack_level_1).0",
           "conn (d 2).0 <- (d 0 unapack_level_1).1",
           // ...and drives flat element i of the output.
           "conn (d primWireOut apack_level_0).0 <- (d 0).primWireOut",
           // The scalar input is connected again on copy 0 and kept by the
           // others.
           "conn (d 0).1 <- en.out", "conn (d 1).1 <- en.out", "conn (d 2).1 <- en.out",
           "conn out.y <- (d primWireOut apack_level_0).aggregateWireOut",
           "conn k.in <- (d primWireOut apack_level_0).aggregateWireOut"})
    EXPECT_NE(std::find(all.begin(), all.end(), expectedLine), all.end()) << expectedLine;
  EXPECT_EQ(linesWith(all, "block (d 3)"), std::vector<std::string>{});

  test_design::ReferenceEvaluator after;
  EXPECT_EQ(after.run(*top, {{"x", EvalValue::parse("{1,{2,3}}")}}).at("y").text(), "{1,{2,3}}");
  EXPECT_TRUE(after.errors().empty()) << after.errors().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(AggregateUnrollTest, AMismatchKeepsTheFirstTypeAndStillUnrolls) {
  // Wires come first: the output takes the type of the first input, a, so
  // a's type is kept and b's is reported. b has one element more than the
  // kept type; that element stays unattached.
  Model* top = model("top");
  Block* r = block(top, "r", kUnrollRecordBlock);
  connect(sourceWire(top, "sa", "a(s8.0,s8.0,s8.0)"), r, "a");
  connect(sourceWire(top, "sb", "a(s8.0,s8.0,s8.0,s8.0)"), r, "b");
  wire(r, "out");
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});

  EXPECT_EQ(listener.lines(), std::vector<std::string>{"UNAGG_INVALID_PORT_TYPE{block=[/top/r],port=b}"});
  EXPECT_EQ(top->getBlock(str("r")), nullptr);
  EXPECT_EQ(blockNames(*top), lines({"(r 0)", "(r 1)", "(r 2)", "(r a aunpack)", "(r b aunpack)",
                                     "(r out apack)", "sa", "sb"}));
  const std::vector<std::string> all = structureLines(*top);
  EXPECT_EQ(linesWith(all, "<- (r b aunpack)"),
            lines({"conn (r 0).b <- (r b aunpack).0", "conn (r 1).b <- (r b aunpack).1",
                   "conn (r 2).b <- (r b aunpack).2"}));
  // The unpack block still splits all four elements; the fourth reads
  // nothing.
  EXPECT_NE(std::find(all.begin(), all.end(), "wire (r b aunpack).3"), all.end());
  EXPECT_EQ(callsStartingWith("attachPort r.b"),
            (std::vector<std::string>{"attachPort r.b a(s8.0,s8.0,s8.0,s8.0) 0 <- (r b aunpack).0",
                                      "attachPort r.b a(s8.0,s8.0,s8.0,s8.0) 1 <- (r b aunpack).1",
                                      "attachPort r.b a(s8.0,s8.0,s8.0,s8.0) 2 <- (r b aunpack).2",
                                      "attachPort r.b a(s8.0,s8.0,s8.0,s8.0) 3 <- (r b aunpack).3"}));
}

TEST_F(AggregateUnrollTest, ElementsBeyondTheKeptTypeStayUnattached) {
  // The unroller on its own: a second wire of four elements after a first
  // one of two. Its elements 2 and 3 have no copy.
  Model* m = model("m");
  Block* b = block(m, "b", &vorsk::A_DELAY_BLOCK);
  connect(sourceWire(m, "s", "s8.0"), b, 0);
  Wire* w1 = wire(b, "w1");
  Wire* w2 = wire(b, "w2");
  Block* reader = block(m, "reader");
  vorsk::SimplePrimAggregateUnroller unroller(*b);
  EXPECT_EQ(unroller.originalWire(*w1, spec("a(s8.0,s8.0)")), AggregateUnroller::ATTACH_DEEP);
  EXPECT_EQ(unroller.originalWire(*w2, spec("a(s8.0,s8.0,s8.0,s8.0)")), AggregateUnroller::ATTACH_DEEP);
  EXPECT_EQ(unroller.originalPort(*b->getPort(num(0)), spec("s8.0")), AggregateUnroller::ATTACH_DEEP);
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"UNAGG_INVALID_WIRE_TYPE{wire=[/m/b/w2]}"});
  unroller.preAttach();
  ASSERT_EQ(unroller.getUnrolledBlocks().size(), 2u);
  for (int i = 0; i < 4; ++i) {
    vorsk::MaybePort target(*reader, num(i));
    unroller.attachWire(*w2, spec("a(s8.0,s8.0,s8.0,s8.0)"), i, target);
    EXPECT_EQ(target.getPort() != nullptr, i < 2) << i;
  }
  EXPECT_EQ(&reader->getPort(num(1))->getWire(), unroller.getUnrolledBlocks()[1]->getWire(str("w2")));
  unroller.postAttach();
  EXPECT_EQ(m->getBlock(str("b")), nullptr);
}

// ---------------------------------------------------------------- block unroller

// One block of the recording class between a source and a probe, unrolled
// with one of its port or wire under the given mode (the other left alone).
struct TreeCase {
  const char* what;  // "port in" or "wire out"
  AggregateUnroller::AttachMode mode;
  const char* type;
  bool passive;
  std::vector<std::string> treeLines;  // structure lines of the trees
  std::vector<std::string> attaches;
  std::vector<std::string> reports;
};

TEST_F(AggregateUnrollTest, TheBlockUnrollerBuildsTheTreesOfEachAttachMode) {
  const char* nested = "a(s8.0,a(s8.0,s8.0))";
  const char* flat = "a(s8.0,s8.0)";
  const char* twoPairs = "a(a(s8.0,s8.0),a(s8.0,s8.0))";
  const std::vector<TreeCase> cases = {
      {"port in", AggregateUnroller::ATTACH_DEEP, nested, false,
       {"block (r in unapack_level_0) aggregateUnpackBlock", "block (r in unapack_level_1) aggregateUnpackBlock",
        "conn (r in unapack_level_0).aggregateUnpackPortIn <- s.out",
        "conn (r in unapack_level_1).aggregateUnpackPortIn <- (r in unapack_level_0).1",
        "wire (r in unapack_level_0).0", "wire (r in unapack_level_0).1", "wire (r in unapack_level_1).0",
        "wire (r in unapack_level_1).1", "conn (r 0).in <- (r in unapack_level_0).0",
        "conn (r 1).in <- (r in unapack_level_1).0", "conn (r 2).in <- (r in unapack_level_1).1"},
       {"attachPort r.in a(s8.0,a(s8.0,s8.0)) 0 <- (r in unapack_level_0).0",
        "attachPort r.in a(s8.0,a(s8.0,s8.0)) 1 <- (r in unapack_level_1).0",
        "attachPort r.in a(s8.0,a(s8.0,s8.0)) 2 <- (r in unapack_level_1).1"},
       {"port r.in -> (r 0).in", "port r.in -> (r 1).in", "port r.in -> (r 2).in"}},
      {"port in", AggregateUnroller::ATTACH_DEEP, flat, false,
       {"block (r in aunpack) aggregateUnpackBlock", "conn (r in aunpack).aggregateUnpackPortIn <- s.out",
        "wire (r in aunpack).0", "wire (r in aunpack).1", "conn (r 0).in <- (r in aunpack).0",
        "conn (r 1).in <- (r in aunpack).1"},
       {"attachPort r.in a(s8.0,s8.0) 0 <- (r in aunpack).0", "attachPort r.in a(s8.0,s8.0) 1 <- (r in aunpack).1"},
       {"port r.in -> (r 0).in", "port r.in -> (r 1).in"}},
      // Member indices: copy 1 reads the whole inner aggregate.
      {"port in", AggregateUnroller::ATTACH_SHALLOW, nested, false,
       {"block (r in aunpack) aggregateUnpackBlock", "conn (r in aunpack).aggregateUnpackPortIn <- s.out",
        "wire (r in aunpack).0", "wire (r in aunpack).1", "conn (r 0).in <- (r in aunpack).0",
        "conn (r 1).in <- (r in aunpack).1"},
       {"attachPort r.in a(s8.0,a(s8.0,s8.0)) 0 <- (r in aunpack).0",
        "attachPort r.in a(s8.0,a(s8.0,s8.0)) 1 <- (r in aunpack).1"},
       {"port r.in -> (r 0).in", "port r.in -> (r 1).in"}},
      // Handed over whole: the copies took the connection over while they
      // were built, and each stands for the port (copy 0, connected again,
      // reads the wire last).
      {"port in", AggregateUnroller::ATTACH_DIRECT, flat, false, {}, {"attachPort r.in a(s8.0,s8.0) 0 <- s.out"},
       {"port r.in -> (r 1).in", "port r.in -> (r 0).in"}},
      // An unroller that leaves the port where it was maps it to itself.
      {"port in", AggregateUnroller::ATTACH_DIRECT, flat, true, {}, {"attachPort r.in a(s8.0,s8.0) 0 <- s.out"},
       {"port r.in -> r.in"}},
      {"wire out", AggregateUnroller::ATTACH_DEEP, twoPairs, false,
       {"block (r out apack_level_0) aggregatePackBlock", "block (r out apack_level_1) aggregatePackBlock",
        "block (dupName 0 (r out apack_level_1)) aggregatePackBlock",
        "conn (r out apack_level_0).0 <- (r out apack_level_1).aggregateWireOut",
        "conn (r out apack_level_0).1 <- (dupName 0 (r out apack_level_1)).aggregateWireOut",
        "conn (r out apack_level_1).0 <- (r 0).out", "conn (r out apack_level_1).1 <- (r 1).out",
        "conn (dupName 0 (r out apack_level_1)).0 <- (r 2).out",
        "conn (dupName 0 (r out apack_level_1)).1 <- (r 3).out",
        "conn k.in <- (r out apack_level_0).aggregateWireOut", "wire (r out apack_level_0).aggregateWireOut",
        "wire (r out apack_level_1).aggregateWireOut", "wire (dupName 0 (r out apack_level_1)).aggregateWireOut"},
       {"attachWire r.out a(a(s8.0,s8.0),a(s8.0,s8.0)) 0 -> (r out apack_level_1).0",
        "attachWire r.out a(a(s8.0,s8.0),a(s8.0,s8.0)) 1 -> (r out apack_level_1).1",
        "attachWire r.out a(a(s8.0,s8.0),a(s8.0,s8.0)) 2 -> (dupName 0 (r out apack_level_1)).0",
        "attachWire r.out a(a(s8.0,s8.0),a(s8.0,s8.0)) 3 -> (dupName 0 (r out apack_level_1)).1"},
       {"wire r.out -> (r 0).out", "wire r.out -> (r 1).out", "wire r.out -> (r 2).out", "wire r.out -> (r 3).out"}},
      {"wire out", AggregateUnroller::ATTACH_DEEP, flat, false,
       {"block (r out apack) aggregatePackBlock", "conn (r out apack).0 <- (r 0).out",
        "conn (r out apack).1 <- (r 1).out", "conn k.in <- (r out apack).aggregateWireOut",
        "wire (r out apack).aggregateWireOut"},
       {"attachWire r.out a(s8.0,s8.0) 0 -> (r out apack).0", "attachWire r.out a(s8.0,s8.0) 1 -> (r out apack).1"},
       {"wire r.out -> (r 0).out", "wire r.out -> (r 1).out"}},
      // Members are not split further.
      {"wire out", AggregateUnroller::ATTACH_SHALLOW, nested, false,
       {"block (r out apack) aggregatePackBlock", "conn (r out apack).0 <- (r 0).out",
        "conn (r out apack).1 <- (r 1).out", "conn k.in <- (r out apack).aggregateWireOut",
        "wire (r out apack).aggregateWireOut"},
       {"attachWire r.out a(s8.0,a(s8.0,s8.0)) 0 -> (r out apack).0",
        "attachWire r.out a(s8.0,a(s8.0,s8.0)) 1 -> (r out apack).1"},
       {"wire r.out -> (r 0).out", "wire r.out -> (r 1).out"}},
      {"wire out", AggregateUnroller::ATTACH_DIRECT, flat, false, {}, {"attachWire r.out a(s8.0,s8.0) 0 -> k.in"},
       {"wire r.out -> (r 0).out"}},
  };
  int n = 0;
  for (const TreeCase& c : cases) {
    const std::string label = std::string(c.what) + " mode " + std::to_string(c.mode) + " " + c.type;
    Model* m = model("m" + std::to_string(n++));
    Block* r = block(m, "r", kUnrollRecordBlock);
    connect(sourceWire(m, "s", c.type), r, "in");
    probe(m, "k", wire(r, "out"), c.type);
    unrolls.calls.clear();
    unrolls.scripts["r"] = test_design::UnrollScript();
    unrolls.scripts["r"].passive = c.passive;
    const bool port = std::string(c.what) == "port in";
    unrolls.scripts["r"].modes = {{c.what, c.mode}, {port ? "wire out" : "port in", AggregateUnroller::ATTACH_NONE}};

    test_design::TypeRun run = runTypePasses();
    std::shared_ptr<AggregateUnroller> unroller(r->getHandler<vorsk::AggregateUnrollHandler>()->createUnroller(*r));
    test_design::RecordingUnrollerNotifier notifier;
    unroller->setUnrollerNotifier(&notifier);
    vorsk::internal_aggregate::BlockUnrollerImpl impl(*r, {}, *run.types, unroller);
    ASSERT_TRUE(impl.wantsUnrolling()) << label;
    impl.unroll();

    std::vector<std::string> trees;
    for (const std::string& line : structureLines(*m))
      if (line.find("pack") != std::string::npos) trees.push_back(line);
    EXPECT_EQ(trees, lines(c.treeLines)) << label;
    EXPECT_EQ(callsStartingWith("attach"), c.attaches) << label;
    EXPECT_EQ(notifier.reports, c.reports) << label;
    EXPECT_EQ(m->getBlock(str("r")) != nullptr, c.passive) << label;
    EXPECT_TRUE(listener.messages.empty()) << label;
  }
}

TEST_F(AggregateUnrollTest, ABlockWithAnUntypedPortIsRefusedWithOneError) {
  Model* top = model("top");
  Block* r = block(top, "r", kUnrollRecordBlock);
  connect(sourceWire(top, "s", "a(s8.0,s8.0)"), r, "a");
  connect(sourceWire(top, "u", ""), r, "b");
  probe(top, "k", wire(r, "out"), "a(s8.0,s8.0)");
  const std::vector<std::string> before = structureLines(*top);
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  EXPECT_EQ(listener.lines(), std::vector<std::string>{"UNAGG_INVALID_PORT_TYPE{block=[/top/r],port=b}"});
  EXPECT_EQ(structureLines(*top), before);
  // Every port and wire was still offered; nothing was attached.
  EXPECT_EQ(unrolls.calls, (std::vector<std::string>{"originalWire r.out a(s8.0,s8.0) -> 3",
                                                     "originalPort r.a a(s8.0,s8.0) -> 3",
                                                     "originalPort r.b invalid -> 3"}));
}

TEST_F(AggregateUnrollTest, ABlockWithoutAggregatesOnlyAnswersTheModes) {
  Model* top = model("top");
  Block* r = block(top, "r", kUnrollRecordBlock);
  connect(sourceWire(top, "s", "v2:s8.0"), r, "in");
  wire(r, "out");
  const std::vector<std::string> before = structureLines(*top);
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  EXPECT_EQ(unrolls.calls,
            (std::vector<std::string>{"originalWire r.out v2:s8.0 -> 3", "originalPort r.in v2:s8.0 -> 3"}));
  EXPECT_EQ(structureLines(*top), before);
  EXPECT_TRUE(listener.messages.empty());
}

// ---------------------------------------------------------------- boundary unroller and passes

class AggregateBoundaryTest : public AggregateUnrollTest {
protected:
  // sub: input x of a nested aggregate and a scalar z, a delay on x, output
  // y; top instantiates it once.
  AggregateBoundaryTest() {
    top = model("top");
    sub = model("sub");
    Block* in = inputBlock(sub, "in", {"x", "z"});
    Block* d = delay(sub, "d", in->getWire(str("x")));
    Block* out = outputBlock(sub, "out");
    connect(delayOut(d), out, "y");
    connect(in->getWire(str("z")), out, "w");
    mb = modelBlock(top, "mb", sub);
    connect(sourceWire(top, "s", "a(s8.0,a(u4.0,s8.0))"), mb, "x");
    connect(sourceWire(top, "t", "u1.0"), mb, "z");
    wire(mb, "y");
    wire(mb, "w");
    probe(top, "k", mb->getWire(str("y")), "a(s8.0,a(u4.0,s8.0))");
    probe(top, "kw", mb->getWire(str("w")), "u1.0");
  }
  Model* top;
  Model* sub;
  Block* mb;
  std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> item;
};

TEST_F(AggregateBoundaryTest, BoundaryElementsAreNamedAndMappedByTheirDeepIndex) {
  item = test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass"});
  ASSERT_TRUE(item);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  const std::vector<std::string> xLines{"x[aggregate 0] -> (x 0)", "x[aggregate 1][aggregate 0] -> (x 1)",
                                        "x[aggregate 1][aggregate 1] -> (x 2)"};
  const std::vector<std::string> yLines{"y[aggregate 0] -> (y 0)", "y[aggregate 1][aggregate 0] -> (y 1)",
                                        "y[aggregate 1][aggregate 1] -> (y 2)"};
  // The scalar z and w keep their names and are not mapped.
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(sub)), xLines);
  EXPECT_EQ(mappingLines(item->getOutputUnrollMapping(sub)), yLines);
  // The model block records nothing: top has no boundary of its own.
  EXPECT_TRUE(mappingLines(item->getInputUnrollMapping(top)).empty());
  EXPECT_TRUE(mappingLines(item->getOutputUnrollMapping(top)).empty());

  const Block* inSub = sub->getBlock(pv("(in aunroll)"));
  ASSERT_NE(inSub, nullptr);
  std::vector<std::string> wires;
  for (const Wire& w : *inSub) wires.push_back(text(w.getName()));
  EXPECT_EQ(lines(wires), lines({"(x 0)", "(x 1)", "(x 2)", "z"}));
  const Block* outSub = sub->getBlock(pv("(out aunroll)"));
  ASSERT_NE(outSub, nullptr);
  for (const char* port : {"(y 0)", "(y 1)", "(y 2)", "w"}) EXPECT_NE(outSub->getPort(pv(port)), nullptr) << port;
  const Block* mbSub = top->getBlock(pv("(mb aunroll)"));
  ASSERT_NE(mbSub, nullptr);
  for (const char* port : {"(x 0)", "(x 1)", "(x 2)", "z"}) EXPECT_NE(mbSub->getPort(pv(port)), nullptr) << port;
  for (const char* w : {"(y 0)", "(y 1)", "(y 2)", "w"}) EXPECT_NE(mbSub->getWire(pv(w)), nullptr) << w;
  EXPECT_EQ(vorsk::getModelFromParam((*const_cast<Block*>(mbSub))[key(vorsk::A_MODEL_NODE)]), sub);
  for (Model* m : {top, sub})
    for (const char* old : {"in", "out", "mb"}) EXPECT_EQ(m->getBlock(str(old)), nullptr) << old;

  // The input's elements are packed again for the readers of x.
  const std::vector<std::string> subLines = structureLines(*sub);
  for (const char* expected :
       {"conn (in x apack_level_0).0 <- (in aunroll).(x 0)", "conn (in x apack_level_1).0 <- (in aunroll).(x 1)",
        "conn (in x apack_level_1).1 <- (in aunroll).(x 2)", "conn d.0 <- (in x apack_level_0).aggregateWireOut",
        "conn (out aunroll).w <- (in aunroll).z", "conn (out aunroll).(y 2) <- (out y unapack_level_1).1"})
    EXPECT_NE(std::find(subLines.begin(), subLines.end(), expected), subLines.end()) << expected;
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(AggregateBoundaryTest, MappingsAreComposedOntoTheStateItem) {
  // An earlier pass renamed sub's input q, element [vector 0], to x.
  vorsk::BoundaryUnrollMappingStateItem earlier;
  vorsk::UnrollMappings renamed;
  renamed.addMapping(str("q"), test_design::indexFromText("[vector 0]"), str("x"));
  earlier.setInputUnrollMapping(sub, renamed);
  test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass"}, &earlier);
  EXPECT_EQ(mappingLines(earlier.getInputUnrollMapping(sub)),
            (std::vector<std::string>{"q[vector 0][aggregate 0] -> (x 0)",
                                      "q[vector 0][aggregate 1][aggregate 0] -> (x 1)",
                                      "q[vector 0][aggregate 1][aggregate 1] -> (x 2)"}));
}

TEST_F(AggregateBoundaryTest, WithoutAStateItemTheBoundariesAreStillUnrolled) {
  item = test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass"}, false);
  EXPECT_FALSE(item);
  EXPECT_NE(sub->getBlock(pv("(in aunroll)")), nullptr);
  EXPECT_NE(sub->getBlock(pv("(out aunroll)")), nullptr);
  EXPECT_NE(top->getBlock(pv("(mb aunroll)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(AggregateBoundaryTest, ScheduleConstraintsFollowTheUnrolledPoints) {
  sub->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                pv("(((in wireTag x (refChainTag ((top mb)))) (d portTag 0 (refChainTag ((top mb)))) "
                   "synthLConstraintLE 2) ((d wireTag primWireOut) (out portTag y) synthLConstraintGE 1))"));
  test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass"});
  EXPECT_EQ(text(sub->getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS))),
            "((((in aunroll) wireTag (x 0) (refChainTag ((top mb)))) (d portTag 0 (refChainTag ((top mb)))) "
            "synthLConstraintLE 2) "
            "(((in aunroll) wireTag (x 1) (refChainTag ((top mb)))) (d portTag 0 (refChainTag ((top mb)))) "
            "synthLConstraintLE 2) "
            "(((in aunroll) wireTag (x 2) (refChainTag ((top mb)))) (d portTag 0 (refChainTag ((top mb)))) "
            "synthLConstraintLE 2) "
            "((d wireTag primWireOut) ((out aunroll) portTag (y 0)) synthLConstraintGE 1) "
            "((d wireTag primWireOut) ((out aunroll) portTag (y 1)) synthLConstraintGE 1) "
            "((d wireTag primWireOut) ((out aunroll) portTag (y 2)) synthLConstraintGE 1))");
  // The model pass follows the delay's output to its copies.
  test_design::runUnrollPasses(design, {"UnrollAggregatePass"});
  const std::string after = text(sub->getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS)));
  for (const char* entry : {"(((d 0) wireTag primWireOut) ((out aunroll) portTag (y 0)) synthLConstraintGE 1)",
                            "(((d 2) wireTag primWireOut) ((out aunroll) portTag (y 2)) synthLConstraintGE 1)"})
    EXPECT_NE(after.find(entry), std::string::npos) << entry << "\n" << after;
  EXPECT_EQ(after.find("(d wireTag primWireOut)"), std::string::npos) << after;
}

TEST_F(AggregateUnrollTest, WithoutAggregatesBothPassesLeaveTheDesignAndComposeEmptyTables) {
  Model* top = model("top");
  Model* sub = model("sub");
  Block* in = inputBlock(sub, "in", {"x"});
  connect(in->getWire(str("x")), outputBlock(sub, "out"), "y");
  Block* mb = modelBlock(top, "mb", sub);
  connect(sourceWire(top, "s", "v2:s8.0"), mb, "x");
  probe(top, "k", wire(mb, "y"), "v2:s8.0");
  const std::vector<std::string> topBefore = structureLines(*top), subBefore = structureLines(*sub);

  vorsk::BoundaryUnrollMappingStateItem earlier;
  vorsk::UnrollMappings renamed;
  renamed.addMapping(str("q"), test_design::indexFromText("[complex real]"), str("x"));
  earlier.setInputUnrollMapping(sub, renamed);
  test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass", "UnrollAggregatePass"}, &earlier);
  EXPECT_EQ(structureLines(*top), topBefore);
  EXPECT_EQ(structureLines(*sub), subBefore);
  EXPECT_EQ(mappingLines(earlier.getInputUnrollMapping(sub)), std::vector<std::string>{"q[complex real] -> x"});
  for (Model* m : {top, sub}) {
    EXPECT_TRUE(earlier.getOutputUnrollMapping(m).valid());
    EXPECT_TRUE(mappingLines(earlier.getOutputUnrollMapping(m)).empty());
  }
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(AggregateUnrollTest, EveryBoundaryIsReadBeforeAnyChanges) {
  // The parent comes first in the design's order: its model block would be
  // replaced before the child's input were looked at through it.
  Model* a = model("a");
  Model* b = model("b");
  Block* in = inputBlock(b, "in", {"x"});
  probe(b, "k", in->getWire(str("x")), "a(s8.0,s8.0)");
  Block* mb = modelBlock(a, "mb", b);
  connect(sourceWire(a, "s", "a(s8.0,s8.0)"), mb, "x");
  auto item = test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass"});
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(b)),
            (std::vector<std::string>{"x[aggregate 0] -> (x 0)", "x[aggregate 1] -> (x 1)"}));
  EXPECT_NE(a->getBlock(pv("(mb aunroll)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(AggregateUnrollTest, AModelUsedTwiceIsUnrolledOnceAndItsModelBlocksInTheirTurn) {
  Model* top = model("top");
  Model* sub = model("sub");
  // The input's type comes from inside the model, so that it is known
  // without a chain.
  Block* in = inputBlock(sub, "in", {"x"});
  probe(sub, "k", in->getWire(str("x")), "a(s8.0,u1.0)");
  for (const char* name : {"mb1", "mb2"}) {
    Block* mb = modelBlock(top, name, sub);
    connect(sourceWire(top, std::string("s") + name, "a(s8.0,u1.0)"), mb, "x");
  }
  auto item = test_design::runUnrollPasses(design, {"UnrollAggregateCrossModelPass", "UnrollAggregatePass"});
  EXPECT_EQ(blockNames(*sub), lines({"(in aunroll)", "(in x apack)", "k"}));
  EXPECT_EQ(blockNames(*top), lines({"(mb1 aunroll)", "(mb1 x aunpack)", "(mb2 aunroll)", "(mb2 x aunpack)", "smb1",
                                     "smb2"}));
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(sub)),
            (std::vector<std::string>{"x[aggregate 0] -> (x 0)", "x[aggregate 1] -> (x 1)"}));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(AggregateUnrollTest, TheModelPassVisitsItsSnapshotAndJudgesNeighboursAsTheyStood) {
  // Two delays in a row: once the first is unrolled, the second reads a
  // pack block that the frozen type pass does not know.
  Model* top = model("top");
  Block* d1 = delay(top, "d1", sourceWire(top, "s", "a(s8.0,u1.0)"));
  Block* d2 = delay(top, "d2", delayOut(d1));
  probe(top, "k", delayOut(d2), "a(s8.0,u1.0)");
  // The recording block's copies are of its class too; neither run of the
  // pass visits them as blocks of its own, and the second run (which only
  // works when the first thawed the type pass) sees scalar copies.
  // Its type rule reads only its first input, so the type of its second
  // one is known only through d2, which is gone once unrolled.
  Block* r = block(top, "r", kUnrollRecordBlock);
  connect(sourceWire(top, "s2", "a(s8.0,u1.0)"), r, "a");
  connect(delayOut(d2), r, "b");
  wire(r, "out");

  test_design::runUnrollPasses(design, {"UnrollAggregatePass", "UnrollAggregatePass"});
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  for (const char* gone : {"d1", "d2", "r"}) EXPECT_EQ(top->getBlock(str(gone)), nullptr) << gone;
  for (const char* copy : {"(d1 0)", "(d1 1)", "(d2 0)", "(d2 1)", "(r 0)", "(r 1)"})
    EXPECT_NE(top->getBlock(pv(copy)), nullptr) << copy;
  EXPECT_EQ(callsStartingWith("preAttach"), std::vector<std::string>{"preAttach r"});
  EXPECT_EQ(lines(callsStartingWith("originalPort")),
            lines({"originalPort r.a a(s8.0,u1.0) -> 3", "originalPort r.b a(s8.0,u1.0) -> 3",
                   "originalPort (r 0).a s8.0 -> 3", "originalPort (r 0).b s8.0 -> 3",
                   "originalPort (r 1).a u1.0 -> 3", "originalPort (r 1).b u1.0 -> 3"}));
  const std::vector<std::string> all = structureLines(*top);
  EXPECT_NE(std::find(all.begin(), all.end(), "conn (d2 0 aunpack).aggregateUnpackPortIn <- (d1 primWireOut apack).aggregateWireOut"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "conn (r b aunpack).aggregateUnpackPortIn <- (d2 primWireOut apack).aggregateWireOut"), all.end());
}

// ---------------------------------------------------------------- all unrolling passes

namespace {

// The leaves of a value in deep order (aggregates and vectors item by item).
void flattenValue(const EvalValue& value, std::vector<EvalValue>& leaves) {
  if (value.kind == EvalValue::INT) {
    leaves.push_back(value);
    return;
  }
  for (const EvalValue& item : value.items) flattenValue(item, leaves);
}

} // namespace

TEST_F(AggregateUnrollTest, ANestedAggregateThroughADelayAndAModelBoundaryBecomesScalar) {
  const char* shape = "a(s8.0,a(v2:s8.0,cs8.0))";
  // harness feeds top, top holds a delay and an instance of sub, sub a
  // delay; the types come from the harness's source.
  Model* harness = model("harness");
  Model* top = model("top");
  Model* sub = model("sub");
  Block* subIn = inputBlock(sub, "in", {"x"});
  Block* d = delay(sub, "d", subIn->getWire(str("x")));
  connect(delayOut(d), outputBlock(sub, "out"), "y");
  Block* in = inputBlock(top, "in", {"x"});
  Block* d0 = delay(top, "d0", in->getWire(str("x")));
  Block* mb = modelBlock(top, "mb", sub);
  connect(delayOut(d0), mb, "x");
  connect(wire(mb, "y"), outputBlock(top, "out"), "y");
  Block* mbTop = modelBlock(harness, "mbTop", top);
  connect(sourceWire(harness, "s", shape), mbTop, "x");
  wire(mbTop, "y");
  // The element-wise vector and complex unrollers on the delay, for the
  // vector and complex members.
  ctx->getBlockClass(vorsk::A_DELAY_BLOCK)->registerOwned<vorsk::VectorUnrollHandler>(new vorsk::VectorUnrollHandler());
  ctx->getBlockClass(vorsk::A_DELAY_BLOCK)
      ->registerOwned<vorsk::ComplexUnrollHandler>(new vorsk::ComplexUnrollHandler());

  const EvalValue input = EvalValue::parse("{1,{[2,3],c(4,5)}}");
  test_design::ReferenceEvaluator before;
  const EvalValue expected = before.run(*top, {{"x", input}}).at("y");
  ASSERT_TRUE(before.errors().empty()) << before.errors().front();
  ASSERT_EQ(expected.text(), "{1,{[2,3],c(4,5)}}");

  auto item = test_design::runUnrollPasses(design);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();

  // No block of top and sub has a compound port or wire any more; compound
  // signals only run between pack and unpack blocks, which a later pass
  // elides. Every port and wire is typed.
  test_design::TypeRun run = runTypePasses();
  for (Model* m : {top, sub}) {
    std::vector<const Block*> chain;
    ASSERT_TRUE(run.tree->getRefChain(*m, chain));
    for (const Block& b : *m) {
      const std::string type = text(b.getParam(key(vorsk::A_BLOCK_TYPE)));
      if (type.find("ack") != std::string::npos) continue;
      for (const vorsk::Port& p : b.ports()) {
        const PureValueRef t = run.types->getType(p, chain);
        EXPECT_TRUE(t.valid() && !vorsk::CompoundTypeInfo::createFromValue(t).valid())
            << text(b.getName()) << "." << text(p.getName()) << " " << test_design::typeText(t);
      }
      for (const Wire& w : b) {
        const PureValueRef t = run.types->getType(w, chain);
        EXPECT_TRUE(t.valid() && !vorsk::CompoundTypeInfo::createFromValue(t).valid())
            << text(b.getName()) << "." << text(w.getName()) << " " << test_design::typeText(t);
      }
    }
  }

  // The mappings name every leaf of the boundary in each model.
  const vorsk::CompoundTypeInfo shapeInfo = vorsk::CompoundTypeInfo::createFromValue(type(shape));
  ASSERT_EQ(shapeInfo.size(), 5);
  std::vector<EvalValue> leaves;
  flattenValue(input, leaves);
  test_design::ReferenceEvaluator::Values inputs;
  for (Model* m : {top, sub}) {
    const vorsk::UnrollMappings in = item->getInputUnrollMapping(m);
    const vorsk::UnrollMappings out = item->getOutputUnrollMapping(m);
    int k = 0;
    for (auto it = shapeInfo.begin(); it != shapeInfo.end(); ++it, ++k) {
      const PureValueRef inName = in.getUnrolledPortName(str("x"), *it);
      EXPECT_TRUE(inName.valid()) << text(m->getName()) << " x leaf " << k;
      EXPECT_TRUE(out.getUnrolledPortName(str("y"), *it).valid()) << text(m->getName()) << " y leaf " << k;
      if (m == top && inName.valid()) inputs[text(inName)] = leaves[static_cast<std::size_t>(k)];
    }
  }
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(top)),
            (std::vector<std::string>{"x[aggregate 0] -> (x 0)", "x[aggregate 1][aggregate 0][vector 0] -> (x 0 1)",
                                      "x[aggregate 1][aggregate 0][vector 1] -> (x 1 1)",
                                      "x[aggregate 1][aggregate 1][complex real] -> (x real 2)",
                                      "x[aggregate 1][aggregate 1][complex imaginary] -> (x imag 2)"}));

  // The outputs, collected by their mapped names, are those of before.
  test_design::ReferenceEvaluator after;
  const test_design::ReferenceEvaluator::Values outputs = after.run(*top, inputs);
  EXPECT_TRUE(after.errors().empty()) << after.errors().front();
  std::vector<EvalValue> expectedLeaves;
  flattenValue(expected, expectedLeaves);
  const vorsk::UnrollMappings out = item->getOutputUnrollMapping(top);
  int k = 0;
  for (auto it = shapeInfo.begin(); it != shapeInfo.end(); ++it, ++k) {
    const std::string name = text(out.getUnrolledPortName(str("y"), *it));
    ASSERT_TRUE(outputs.count(name)) << name;
    EXPECT_EQ(outputs.at(name).text(), expectedLeaves[static_cast<std::size_t>(k)].text()) << name;
  }
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

} // namespace unrollagg_test
