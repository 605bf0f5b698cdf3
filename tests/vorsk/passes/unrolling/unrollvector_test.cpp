// Vector unrolling: the analysis and protocol of one block, the pack
// manager, the element-wise and boundary unrollers, the width test and the
// two passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/block.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollvectorpass.h"
#include "vorsk/wire.h"

namespace unrollvector_test {

using test_design::kPassBlock;
using test_design::kSourceBlock;
using test_design::kSourcePortTypeParam;
using test_design::kUnrollRecordBlock;
using test_design::lines;
using test_design::mappingLines;
using test_design::specText;
using test_design::structureLines;
using vorsk::Block;
using vorsk::Model;
using vorsk::PureValueRef;
using vorsk::VectorDecorSpec;
using vorsk::VectorUnroller;

// Two ways into the code under test share this fixture. A test can call analyse() and look into
// one block's analysis, or run whole passes by name and compare the design, the recorded unroller
// calls and the listener's messages. spec() builds the vector lengths that the unrollers and the
// pack manager take directly.
class VectorUnrollTest : public test_design::UnrollDesignTest {
protected:
  // Lengths come out innermost first, so the order is the reverse of the written type:
  // "v3:v4:s8.0" gives (4 3). Index lists in these tests follow the same order, with the innermost
  // index first.
  VectorDecorSpec spec(const std::string& shortType) { return VectorDecorSpec(type(shortType), ctx); }
  // The analysis of a block with its class's unroller, on a fresh type run.
  std::unique_ptr<vorsk::internal_vector::BlockUnrollerImpl> analyse(Block* b, test_design::TypeRun& run) {
    // The type run is stored in the caller's object because the analysis works on its types and a
    // later unroll() needs the same ones. Each call replaces the run, so blocks and wires added or
    // replaced since the last one are typed as well.
    run = runTypePasses();
    // The block's class must have a VectorUnrollHandler registered, since the handler is used at
    // once. Tests on a class without one have to register it first, as the test of invalid types
    // does for kNoneBlock.
    std::shared_ptr<VectorUnroller> unroller(b->getHandler<vorsk::VectorUnrollHandler>()->createUnroller(*b));
    return std::make_unique<vorsk::internal_vector::BlockUnrollerImpl>(*b, std::vector<const Block*>{}, *run.types,
                                                                        unroller);
  }
  // The cross-model pass runs first, so boundaries are already split when the model pass reaches
  // the blocks inside. With withItem false no mapping state is passed along and item ends up null,
  // so such a test must not read mappings from it.
  void runVectorPasses(bool withItem = true) {
    item = test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass", "UnrollVectorPass"}, withItem);
  }
  // Holds the boundary mappings that the last run returned. It stays null until a test stores a
  // run's result in it.
  std::unique_ptr<vorsk::BoundaryUnrollMappingStateItem> item;
};

// ---------------------------------------------------------------- analysis

TEST_F(VectorUnrollTest, TheUnrollerAnswersTheModesWiresFirst) {
  Model* top = model("top");
  Block* vec = source(top, "vec", "v4:s8.0");
  Block* scalar = source(top, "scalar", "s8.0");
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"a", vec}, {"b", scalar}});
  wire(r, "aux");
  // Port b and wire aux get scripted answers. Port a and wire out have no entry and fall back to
  // the recorder's default, which is ATTACH_EXPAND.
  unrolls.scripts["r"].modes = {{"port b", VectorUnroller::ATTACH_WHOLE}, {"wire aux", VectorUnroller::ATTACH_NONE}};

  test_design::TypeRun run;
  auto impl = analyse(r, run);
  // In a recorded call the brackets hold the signal's vector lengths, empty for a scalar, and the
  // number after the arrow is the mode returned: 0 is ATTACH_NONE, 1 is ATTACH_WHOLE and 3 is
  // ATTACH_EXPAND. Both wires are asked before the first port.
  EXPECT_EQ(unrolls.calls, (std::vector<std::string>{"originalWire r.aux (4) -> 0", "originalWire r.out (4) -> 3",
                                                     "originalPort r.a (4) -> 3", "originalPort r.b () -> 1"}));
  ASSERT_EQ(impl->mPorts.size(), 2u);
  ASSERT_EQ(impl->mWires.size(), 2u);
  EXPECT_EQ(impl->mPorts[0].mode, VectorUnroller::ATTACH_EXPAND);
  EXPECT_EQ(impl->mPorts[1].mode, VectorUnroller::ATTACH_WHOLE);
  EXPECT_EQ(text(impl->mPorts[1].port.getName()), "b");
  EXPECT_EQ(specText(impl->mPorts[1].spec), "()");
  EXPECT_EQ(impl->mWires[0].wire, r->getWire(str("aux")));
  EXPECT_EQ(impl->mWires[0].mode, VectorUnroller::ATTACH_NONE);
  EXPECT_TRUE(impl->mAnyVector);
  EXPECT_FALSE(impl->mInvalidType);
  // The (4) comes from port a and wire out, the two signals in expand mode. Wire aux has the same
  // lengths but is not attached, and the scalar port b is attached whole.
  EXPECT_EQ(specText(impl->mExpandSpec), "(4)");
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(VectorUnrollTest, TheExpandedTypeMergesTheExpandedSignals) {
  struct Case {
    std::string first, second;
    // The mode answered for port b. Port a keeps the default, ATTACH_EXPAND, in every case.
    int secondMode;
    std::string expand;
    bool anyVector;
  };
  // Lengths innermost first: v3:v4 is (4 3), so (4) broadcasts over it.
  const std::vector<Case> cases{
      {"v4:s8.0", "v3:v4:s8.0", VectorUnroller::ATTACH_EXPAND, "(4 3)", true},
      {"v3:v4:s8.0", "v4:s8.0", VectorUnroller::ATTACH_EXPAND, "(4 3)", true},
      {"v4:s8.0", "v3:s8.0", VectorUnroller::ATTACH_EXPAND, "invalid", true},
      {"v4:s8.0", "v4:v3:s8.0", VectorUnroller::ATTACH_EXPAND, "invalid", true},
      {"s8.0", "v4:s8.0", VectorUnroller::ATTACH_EXPAND, "(4)", true},
      {"v4:s8.0", "v3:s8.0", VectorUnroller::ATTACH_OWN_TYPE, "(4)", true},
      {"s8.0", "s8.0", VectorUnroller::ATTACH_EXPAND, "()", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " with " + c.second);
    Model* m = model("m" + std::to_string(n++));
    Block* r = reader(m, "r", kUnrollRecordBlock, {{"a", source(m, "s1", c.first)}, {"b", source(m, "s2", c.second)}});
    // Scripts are found by block name, and each case calls its block r, so this assignment
    // replaces the modes of the case before. Wire out is set to ATTACH_NONE so that its own type
    // cannot join the merge and the two ports alone decide the result. With ATTACH_OWN_TYPE port b
    // drops out too, which is why (4) beside (3) is valid there.
    unrolls.scripts["r"].modes = {{"port b", c.secondMode}, {"wire out", VectorUnroller::ATTACH_NONE}};
    listener.clear();
    test_design::TypeRun run;
    auto impl = analyse(r, run);
    EXPECT_EQ(specText(impl->mExpandSpec), c.expand);
    EXPECT_EQ(impl->mAnyVector, c.anyVector);
    // A failed merge is kept apart from the question whether there are vectors at all: (4) with
    // (3) sets both mInvalidType and mAnyVector, while two scalars set neither.
    EXPECT_EQ(impl->mInvalidType, c.expand == "invalid");
    // A failed merge gives exactly one message, which names the block by its path. The valid cases
    // must stay silent, hence the comparison with an empty list.
    EXPECT_EQ(listener.lines(), c.expand == "invalid"
                                    ? std::vector<std::string>{"UNVEC_INVALID_EXPAND_TYPE{block=[/" + m->getName()->toString() + "/r]}"}
                                    : std::vector<std::string>{});
    delete m;
  }
}

TEST_F(VectorUnrollTest, InvalidTypesAreReportedAndTheBlockStaysAsItWas) {
  // A port without a type.
  Model* m1 = model("m1");
  // The source gets no type parameter, so its wire, and through it port z of b, stays without a
  // type. The vector on port a is valid, which shows that one bad signal is enough to stop the
  // block.
  Block* untyped = block(m1, "untyped", kSourceBlock);
  wire(untyped, "out");
  Block* b1 = reader(m1, "b", kPassBlock, {{"a", source(m1, "vec", "v4:s8.0")}, {"z", untyped}});
  sink(m1, "k", b1->getWire(str("out")), "v4:s8.0");
  // A wire without a type: a block whose class types nothing.
  Model* m2 = model("m2");
  // The handler gives this class an unroller, so that the pass gets as far as analysing the block.
  // The missing type of its wire out is then what stops it.
  ctx->getBlockClass(vorsk::ValueRefBase<vorsk::Value>(str(test_design::kNoneBlock)))
      ->registerOwned<vorsk::VectorUnrollHandler>(new vorsk::VectorUnrollHandler());
  reader(m2, "b", test_design::kNoneBlock, {{"a", source(m2, "vec", "v4:s8.0")}});
  // Vector types that do not merge.
  Model* m3 = model("m3");
  reader(m3, "b", kPassBlock, {{"a", source(m3, "v4", "v4:s8.0")}, {"c", source(m3, "v3", "v3:s8.0")}});

  // Taken before the run and compared after it: a block whose analysis fails must be left whole,
  // with no element blocks, packing blocks or moved connections around it.
  const std::vector<std::string> before1 = structureLines(*m1), before2 = structureLines(*m2),
                                 before3 = structureLines(*m3);
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  // Each block gets two messages, first the specific cause (a port, a wire or unequal widths) and
  // then the summary that it has no valid expanded type. In m3 the width test names port c, as its
  // length 3 falls short of the maximum 4.
  EXPECT_EQ(listener.lines(), (std::vector<std::string>{
                                  "UNVEC_INVALID_PORT_TYPE{block=[/m1/b],port=z}",
                                  "UNVEC_INVALID_EXPAND_TYPE{block=[/m1/b]}",
                                  "UNVEC_INVALID_WIRE_TYPE{wire=[/m2/b/out]}",
                                  "UNVEC_INVALID_EXPAND_TYPE{block=[/m2/b]}",
                                  "UNEQUAL_PORT_VECTOR_WIDTHS_MIXING{block=[/m3/b],port=c,width=4}",
                                  "UNVEC_INVALID_EXPAND_TYPE{block=[/m3/b]}",
                              }));
  EXPECT_EQ(structureLines(*m1), before1);
  EXPECT_EQ(structureLines(*m2), before2);
  EXPECT_EQ(structureLines(*m3), before3);
}

TEST_F(VectorUnrollTest, AMandatoryUnrollerRunsOnAScalarBlock) {
  Model* top = model("top");
  Block* s = source(top, "s", "s8.0");
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"in", s}});
  sink(top, "k", r->getWire(str("out")), "s8.0");
  // The counterpart to r: same class, same scalar input, but not mandatory. Its unroller is asked
  // for the modes and for mandatoryUnrolling, answers 0, and is not called again.
  reader(top, "q", kUnrollRecordBlock, {{"in", s}});
  unrolls.scripts["r"].mandatory = true;
  unrolls.scripts["r"].passive = true;

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  // A scalar block has no dimensions, so a mandatory unrolling visits one element whose index list
  // is empty, written "[]". The question whether unrolling is mandatory comes after the modes, and
  // the word "frozen" records that the type pass is frozen when preAttachExtended is called. q is
  // visited before r although it was created later.
  EXPECT_EQ(unrolls.calls, (std::vector<std::string>{
                               "originalWire q.out () -> 3", "originalPort q.in () -> 3",
                               "mandatoryUnrolling q -> 0", "originalWire r.out () -> 3",
                               "originalPort r.in () -> 3", "mandatoryUnrolling r -> 1",
                               "preAttachExtended r () frozen", "attachPort r.in () [] <- s.out",
                               "attachWire r.out () [] -> k.in", "postAttach r"}));
}

// ---------------------------------------------------------------- protocol

TEST_F(VectorUnrollTest, TheProtocolVisitsElementsInFlatOrder) {
  Model* top = model("top");
  // v3:v2 has the lengths (2 3): the first index varies fastest.
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"in", source(top, "s", "v3:v2:s8.0")}});
  sink(top, "k", r->getWire(str("out")), "v3:v2:s8.0");

  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  // The flat number of an element is i0 + 2 * i1 for the lengths (2 3), so [1 0] is number 1, [0
  // 1] is number 2 and [1 2] is number 5, the last.
  const std::vector<std::string> order{"[0 0]", "[1 0]", "[0 1]", "[1 1]", "[0 2]", "[1 2]"};
  // Cuts the first bracketed index list out of each call with the given prefix and keeps the order
  // of the calls, so the result can be compared with the flat order directly.
  auto indicesOf = [&](const std::string& prefix) {
    std::vector<std::string> result;
    for (const std::string& call : callsStartingWith(prefix)) {
      const std::size_t open = call.find('[');
      result.push_back(call.substr(open, call.find(']') - open + 1));
    }
    return result;
  };
  EXPECT_EQ(indicesOf("attachPort r.in (2 3)"), order);
  EXPECT_EQ(indicesOf("attachWire r.out (2 3)"), order);
  // One question for the wire, one for the port, preAttachExtended, six ports, six wires and
  // postAttach make 16. The exact count also shows that mandatoryUnrolling is not asked for a
  // block that has a vector type anyway.
  ASSERT_EQ(unrolls.calls.size(), 16u);
  EXPECT_EQ(unrolls.calls[0], "originalWire r.out (2 3) -> 3");
  EXPECT_EQ(unrolls.calls[1], "originalPort r.in (2 3) -> 3");
  EXPECT_EQ(unrolls.calls[2], "preAttachExtended r (2 3) frozen");
  EXPECT_EQ(unrolls.calls[15], "postAttach r");
  // Six element blocks, named by their multi-index, and the old block gone.
  std::vector<std::string> elements;
  // Blocks are picked by class because the model also holds the source, the sink and the packing
  // blocks. If the old block were still there, it would turn up in this list as "r".
  for (const Block& b : *top)
    if (b.getParam(key(vorsk::A_BLOCK_TYPE)).get_ptr() == str(kUnrollRecordBlock).get_ptr())
      elements.push_back(text(b.getName()));
  EXPECT_EQ(lines(elements), lines({"(r 0 0)", "(r 1 0)", "(r 0 1)", "(r 1 1)", "(r 0 2)", "(r 1 2)"}));
}

TEST_F(VectorUnrollTest, EveryNewPortAndWireIsReported) {
  Model* top = model("top");
  Block* vec = source(top, "vec", "v2:s8.0");
  Block* scalar = source(top, "scalar", "s8.0");
  reader(top, "other", kPassBlock, {{"in", scalar}});
  Block* b = reader(top, "b", kPassBlock, {{"a", vec}, {"s", scalar}});
  // Two sinks read the same wire, so a report made per reader instead of per new wire would show
  // up as a duplicate.
  sink(top, "k1", b->getWire(str("out")), "v2:s8.0");
  sink(top, "k2", b->getWire(str("out")), "v2:s8.0");
  // A passive unroller that keeps its block: the whole port and the whole
  // wire stay where they were.
  Block* kept = reader(top, "kept", kUnrollRecordBlock, {{"in", vec}, {"w", scalar}});
  sink(top, "k3", kept->getWire(str("out")), "v2:s8.0");
  unrolls.scripts["kept"].passive = true;
  unrolls.scripts["kept"].modes = {{"port w", VectorUnroller::ATTACH_WHOLE},
                                   {"port in", VectorUnroller::ATTACH_NONE},
                                   {"wire out", VectorUnroller::ATTACH_WHOLE}};

  test_design::TypeRun run;
  for (Block* unrolled : {b, kept}) {
    // The analysis has to be made inside the loop: the second block is typed and analysed on the
    // design as the unrolling of the first one left it.
    auto impl = analyse(unrolled, run);
    test_design::RecordingUnrollerNotifier notifier;
    // The notifier must be in place before unroll(), as the reports are made during that call.
    impl->mUnroller->setUnrollerNotifier(&notifier);
    impl->unroll(*run.types);
    if (unrolled == b) {
      // The scalar's other reader and the block's own old ports are not
      // replacements; each element is reported once.
      EXPECT_EQ(lines(notifier.reports),
                lines({"port b.a -> (b 0).a", "port b.a -> (b 1).a", "port b.s -> (b 0).s", "port b.s -> (b 1).s",
                       "wire b.out -> (b 0).out", "wire b.out -> (b 1).out"}));
    } else {
      // Port in is missing from the reports because its mode is ATTACH_NONE. For a signal attached
      // whole, the old and the new point are the same one, and it is still reported once.
      EXPECT_EQ(notifier.reports, (std::vector<std::string>{"port kept.w -> kept.w", "wire kept.out -> kept.out"}));
    }
  }
}

// ---------------------------------------------------------------- pack manager

TEST_F(VectorUnrollTest, ThePackManagerReadsTheMatchingElement) {
  struct Case {
    std::string unroll, underlying;
    std::vector<int> indices;
    std::string index;
  };
  // The result lists the outermost dimension first, the reverse of the index list: {1, 2} on (4 3)
  // reads [vector 2][vector 1]. An underlying type with fewer dimensions uses the leading,
  // innermost indices, so (4) takes just the 1. A scalar has nothing to select, and an empty index
  // list cannot select from a vector; both give an invalid index.
  const std::vector<Case> cases{
      {"v4:s8.0", "v4:s8.0", {2}, "[vector 2]"},
      {"v3:v4:s8.0", "v4:s8.0", {1, 2}, "[vector 1]"},
      {"v3:v4:s8.0", "v3:v4:s8.0", {1, 2}, "[vector 2][vector 1]"},
      {"v3:v4:s8.0", "s8.0", {1, 2}, "invalid"},
      {"v4:s8.0", "v4:s8.0", {}, "invalid"},
  };
  Model* m = model("m");
  for (const Case& c : cases) {
    vorsk::internal_vector::VectorPackManager manager(spec(c.unroll), spec(c.underlying), *m, str("b"));
    EXPECT_EQ(test_design::indexText(manager.toUnderlyingIndex(c.indices)), c.index) << c.unroll << " " << c.underlying;
  }
  // Constructing a manager and asking it for indices must not add packing blocks to the model.
  EXPECT_EQ(m->size(), 0u);

  // Through the pass: an expanded type (4 2); a port of type (4) feeds
  // element (i j) from its element i, a scalar port feeds every element.
  Model* top = model("top");
  Block* b = reader(top, "b", kPassBlock,
                    {{"a", source(top, "vec", "v4:s8.0")}, {"full", source(top, "full", "v2:v4:s8.0")},
                     {"s", source(top, "scalar", "s8.0")}});
  sink(top, "k", b->getWire(str("out")), "v2:v4:s8.0");
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  const std::vector<std::string> structure = structureLines(*top);
  // The eight elements share the four unpacked wires of port a: (b 1 0) and (b 1 1) both read wire
  // 1 of (b vup), as j plays no part for a port of type (4). The scalar needs no unpacking, so its
  // port connects straight to the source.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 2; ++j) {
      const std::string element = "(b " + std::to_string(i) + " " + std::to_string(j) + ")";
      EXPECT_NE(std::find(structure.begin(), structure.end(),
                          "conn " + element + ".a <- (b vup)." + std::to_string(i)),
                structure.end())
          << element;
      EXPECT_NE(std::find(structure.begin(), structure.end(), "conn " + element + ".s <- scalar.out"),
                structure.end())
          << element;
    }
  }
  // The streamed text is evaluated when the expectation fails, that is, when there is at least one
  // message. On success front() is not called on the empty list.
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(VectorUnrollTest, ThePackManagerRefusesSharedDimensionsOfDifferentLengths) {
  // In this style the child process runs the test again from its start instead of going on from a
  // plain fork, which keeps the death test reliable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Model* m = model("m");
  // Both types have an innermost dimension, but with lengths 4 and 3, so no element of one matches
  // the other for each index. The constructor itself ends the process with code 1, and the pattern
  // is searched for in what it prints to stderr.
  EXPECT_EXIT(vorsk::internal_vector::VectorPackManager(spec("v4:s8.0"), spec("v3:s8.0"), *m, str("b")),
              ::testing::ExitedWithCode(1), "unrollLength == underlyingLength");
}

// ---------------------------------------------------------------- element-wise unroller

TEST_F(VectorUnrollTest, ParametersAreReducedToTheElement) {
  struct Case {
    std::string value;
    std::vector<int> indices;
    std::string element;
  };
  // Types are parameter values too, so an element of a vector type is the type without its vector
  // layers. The expected text is taken from the scalar type itself and does not depend on how
  // types are printed.
  const std::string t = text(type("s8.0"));
  // Traced for {2, 1}: the last index, 1, picks (4 5 6) from the outer level, then 2 picks the 6.
  // An index past the end still yields an element: 3 into (5 6) gives 6. Values that do not start
  // with vectorRollTag come back unchanged.
  const std::vector<Case> cases{
      {"(vectorRollTag 5 6)", {0}, "5"},
      {"(vectorRollTag 5 6)", {1}, "6"},
      {"(vectorRollTag 5 6)", {3}, "6"},
      {text(type("v4:s8.0")), {2}, t},
      {text(type("v3:v2:s8.0")), {1, 2}, t},
      // The last index selects the outermost level.
      {"(vectorRollTag (vectorRollTag 1 2 3) (vectorRollTag 4 5 6))", {2, 1}, "6"},
      {"(vectorRollTag (vectorRollTag 1 2 3) (vectorRollTag 4 5 6))", {0, 0}, "1"},
      // A value of lower rank meets the innermost index, as a port does.
      {"(vectorRollTag 7 8)", {1, 0}, "8"},
      // A deeper value keeps its inner levels.
      {"(vectorRollTag (vectorRollTag 1 2) (vectorRollTag 3 4))", {1}, "(vectorRollTag 3 4)"},
      {"(a b c)", {1}, "(a b c)"},
      {"9", {1}, "9"},
      // A rolled value without elements holds no element value.
      {"(vectorRollTag)", {1}, "(vectorRollTag)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(vorsk::DefaultVectorUnroller::elementValue(pv(c.value), c.indices)), c.element) << c.value;
}

TEST_F(VectorUnrollTest, ElementBlocksComeInFlatOrderWithTheirShareOfEveryParameter) {
  Model* top = model("top");
  vorsk::Wire* in = source(top, "s", "s8.0")->getWire(str("out"));
  Block* b = block(top, "b", kPassBlock);
  connect(in, b, "in");
  // Three groups of two fit the lengths (2 3). Element (b 1 2) takes group 2, which is (5 6), and
  // from it entry 1, the 6. In flat order the elements therefore get 1 to 6.
  setParam(b, vorsk::A_CONST_VALUE, pv("(vectorRollTag (vectorRollTag 1 2) (vectorRollTag 3 4) (vectorRollTag 5 6))"));
  setParam(b, vorsk::A_CAST_OUTPUT_TYPE, type("v3:v2:u4.0"));
  // Has no rolled form, so each element must receive it as it is. The same goes for the parameter
  // on wire out.
  b->setParam(str("plain"), pv("(x 1)"));
  vorsk::Wire* out = wire(b, "out");
  out->setParam(str("note"), num(7));

  vorsk::DefaultVectorUnroller unroller(*b);
  // Called by hand here in place of the protocol. This step creates the element blocks, so
  // getUnrolledBlocks() has something to return from here on, while the original block is still in
  // the model.
  unroller.preAttach(spec("v3:v2:s8.0"));
  std::vector<std::string> names, values;
  for (Block* element : unroller.getUnrolledBlocks()) {
    names.push_back(text(element->getName()));
    values.push_back(text(element->getParam(key(vorsk::A_CONST_VALUE))));
    EXPECT_EQ(text(element->getParam(key(vorsk::A_CAST_OUTPUT_TYPE))), text(type("u4.0")));
    EXPECT_EQ(text(element->getParam(str("plain"))), "(x 1)");
    // The element starts out connected as the block was.
    ASSERT_NE(element->getPort(str("in")), nullptr);
    EXPECT_EQ(&element->getPort(str("in"))->getWire(), in);
    vorsk::Wire* copy = element->getWire(str("out"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text(copy->getParam(str("note"))), "7");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"(b 0 0)", "(b 1 0)", "(b 0 1)", "(b 1 1)", "(b 0 2)", "(b 1 2)"}));
  EXPECT_EQ(values, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

  // Removes the original block. What remains is the source and the six elements, seven blocks in
  // all.
  unroller.postAttach();
  EXPECT_EQ(top->getBlock(str("b")), nullptr);
  EXPECT_EQ(top->size(), 7u);
}

// ---------------------------------------------------------------- boundaries

TEST_F(VectorUnrollTest, UnrolledNamesCarryTheFlatElementNumber) {
  // The null arguments are enough because the test asks for names and unrolls nothing.
  vorsk::BoundaryVectorUnroller unroller(*block(model("m"), "b"), nullptr, nullptr);
  // A string name becomes a list with the number at its end. A list of two or more gets the number
  // in front of its last entry, so (a b) turns into (a 2 b), while a list of one is wrapped whole.
  // For (2 3) the indices {1, 2} give 1 + 2 * 2 = 5. Without dimensions the name stays as it was.
  EXPECT_EQ(text(unroller.unrolledName(str("p"), spec("v3:s8.0"), {2})), "(p 2)");
  EXPECT_EQ(text(unroller.unrolledName(pv("(a b)"), spec("v3:s8.0"), {2})), "(a 2 b)");
  EXPECT_EQ(text(unroller.unrolledName(pv("(a b c)"), spec("v3:s8.0"), {1})), "(a b 1 c)");
  EXPECT_EQ(text(unroller.unrolledName(str("w"), spec("v3:v2:s8.0"), {1, 2})), "(w 5)");
  EXPECT_EQ(text(unroller.unrolledName(pv("(a)"), spec("v3:s8.0"), {1})), "((a) 1)");
  EXPECT_EQ(text(unroller.unrolledName(str("w"), spec("s8.0"), {})), "w");
}

// top: vec -> mb (a model block of sub) -> top's output y.
// sub: input x -> p (element-wise) -> output y.
class VectorBoundaryTest : public VectorUnrollTest {
protected:
  // Nothing inside sub states a type for x. The vector type v2:s8.0 is set on top's source and
  // reaches sub through the model block, so these tests depend on types crossing the boundary.
  VectorBoundaryTest() {
    top = model("top");
    sub = model("sub");
    Block* in = inputBlock(sub, "in", {"x"});
    Block* p = block(sub, "p", kPassBlock);
    connect(in->getWire(str("x")), p, "in");
    wire(p, "out");
    connect(p->getWire(str("out")), outputBlock(sub, "out"), "y");
    mb = modelBlock(top, "mb", sub);
    connect(source(top, "vec", "v2:s8.0")->getWire(str("out")), mb, "x");
    wire(mb, "y");
    connect(mb->getWire(str("y")), outputBlock(top, "out"), "y");
  }
  Model* top;
  Model* sub;
  // Valid until a cross-model run, which replaces the block by (mb vunroll). After that, tests
  // must look up the substitute by name. The two models stay the same objects.
  Block* mb;
};

TEST_F(VectorBoundaryTest, BoundaryElementsAreNamedAndMappedForInputsAndOutputsOnly) {
  // With the cross-model pass alone, the boundaries are split while p remains one block that works
  // on whole vectors.
  test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass"}).swap(item);
  ASSERT_TRUE(item);
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(sub)),
            (std::vector<std::string>{"x[vector 0] -> (x 0)", "x[vector 1] -> (x 1)"}));
  EXPECT_EQ(mappingLines(item->getOutputUnrollMapping(sub)),
            (std::vector<std::string>{"y[vector 0] -> (y 0)", "y[vector 1] -> (y 1)"}));
  // Nothing for the model block: top's mappings are those of its own output.
  EXPECT_TRUE(mappingLines(item->getInputUnrollMapping(top)).empty());
  EXPECT_EQ(mappingLines(item->getOutputUnrollMapping(top)),
            (std::vector<std::string>{"y[vector 0] -> (y 0)", "y[vector 1] -> (y 1)"}));

  // Data now runs from (x 0) and (x 1) of (in vunroll) through the pack block (in vp) into p, and
  // from p through (out vup) to (y 0) and (y 1) of (out vunroll). The packing blocks let the
  // inside of the model keep its vector signals.
  const std::vector<std::string> subLines = structureLines(*sub);
  for (const char* expected :
       {"wire (in vunroll).(x 0)", "wire (in vunroll).(x 1)", "conn (out vunroll).(y 0) <- (out vup).0",
        "conn (out vunroll).(y 1) <- (out vup).1", "conn (in vp).0 <- (in vunroll).(x 0)",
        "conn (in vp).1 <- (in vunroll).(x 1)", "conn p.in <- (in vp).vectorPackWireOut"})
    EXPECT_NE(std::find(subLines.begin(), subLines.end(), expected), subLines.end()) << expected;
  EXPECT_EQ(sub->getBlock(str("in")), nullptr);
  EXPECT_EQ(sub->getBlock(str("out")), nullptr);
  // The model block has to change together with the model: its ports and wires need the same
  // element names as the new boundary blocks, or the two sides would no longer match. It still
  // refers to sub itself and not to a copy.
  const Block* mbSubstitute = top->getBlock(pv("(mb vunroll)"));
  ASSERT_NE(mbSubstitute, nullptr);
  EXPECT_NE(mbSubstitute->getPort(pv("(x 1)")), nullptr);
  EXPECT_NE(mbSubstitute->getWire(pv("(y 1)")), nullptr);
  EXPECT_EQ(vorsk::getModelFromParam((*const_cast<Block*>(mbSubstitute))[key(vorsk::A_MODEL_NODE)]), sub);
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

} // namespace unrollvector_test

namespace unrollvector_test {

// ---------------------------------------------------------------- passes

TEST_F(VectorUnrollTest, TheModelPassVisitsItsSnapshotWithTheTypesFrozen) {
  Model* top = model("top");
  Block* r = reader(top, "r", kUnrollRecordBlock, {{"in", source(top, "s", "v2:s8.0")}});
  sink(top, "k", r->getWire(str("out")), "v2:s8.0");
  // A second run in the same schedule freezes the type pass again, which
  // only works when the first run thawed it.
  test_design::runUnrollPasses(design, {"UnrollVectorPass", "UnrollVectorPass"});
  // The element blocks are of the recording class too, but neither run
  // visits them as blocks of its own: the second run sees scalar elements.
  EXPECT_EQ(callsStartingWith("preAttachExtended"), (std::vector<std::string>{"preAttachExtended r (2) frozen"}));
  // r is asked in the first run, its elements in the second. Had the first run also visited the
  // blocks it created, (r 0) and (r 1) would be listed twice.
  EXPECT_EQ(lines(callsStartingWith("originalPort")),
            lines({"originalPort r.in (2) -> 3", "originalPort (r 0).in () -> 3", "originalPort (r 1).in () -> 3"}));
}

TEST_F(VectorUnrollTest, NeighboursAreJudgedOnTheDesignAsItStood) {
  // b reads two unrolled neighbours; its type rule never asked for the type
  // of its second input, which the frozen type pass only knows through the
  // neighbour that is gone once it is unrolled.
  Model* top = model("top");
  Block* a1 = reader(top, "a1", kPassBlock, {{"in", source(top, "s1", "v4:s8.0")}});
  Block* a2 = reader(top, "a2", kPassBlock, {{"in", source(top, "s2", "v4:s8.0")}});
  Block* b = reader(top, "b", kPassBlock, {{"in0", a1}, {"in1", a2}});
  sink(top, "k", b->getWire(str("out")), "v4:s8.0");
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  // The first and the last of the four elements stand for the rest. Each must have its own in1,
  // the input whose type had to be known although neighbour a2 may already be unrolled.
  for (const char* element : {"(b 0)", "(b 3)"}) {
    const Block* e = top->getBlock(pv(element));
    ASSERT_NE(e, nullptr) << element;
    EXPECT_NE(e->getPort(str("in1")), nullptr) << element;
  }
  EXPECT_EQ(top->getBlock(str("b")), nullptr);
}

TEST_F(VectorUnrollTest, EveryBoundaryIsJudgedBeforeAnyChanges) {
  // The parent comes first in the design's order: its model block would be
  // replaced before the child's input were looked at through it.
  Model* a = model("a");
  Model* b = model("b");
  Block* in = inputBlock(b, "in", {"x"});
  // The sink states the vector type inside b, while source s states the same one on the parent's
  // side.
  sink(b, "k", in->getWire(str("x")), "v2:s8.0");
  Block* mb = modelBlock(a, "mb", b);
  connect(source(a, "s", "v2:s8.0")->getWire(str("out")), mb, "x");
  item = test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass"});
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(b)),
            (std::vector<std::string>{"x[vector 0] -> (x 0)", "x[vector 1] -> (x 1)"}));
  EXPECT_NE(a->getBlock(pv("(mb vunroll)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(VectorBoundaryTest, MappingsAreComposedOntoTheStateItem) {
  // An earlier pass renamed sub's input z, element [aggregate 0], to x.
  vorsk::BoundaryUnrollMappingStateItem earlier;
  vorsk::UnrollMappings renamed;
  // Reads as: element [aggregate 0] of the original input z is now the input x. This is what the
  // vector pass finds before it splits x further.
  renamed.addMapping(str("z"), test_design::indexFromText("[aggregate 0]"), str("x"));
  earlier.setInputUnrollMapping(sub, renamed);
  test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass"}, &earlier);
  // The two steps are joined into one. z[aggregate 0] -> x followed by x[vector 1] -> (x 1)
  // becomes z[aggregate 0][vector 1] -> (x 1), so the index of the later pass is appended and the
  // lookup still starts from the original name. Output y has no earlier mapping and gets the plain
  // one.
  EXPECT_EQ(mappingLines(earlier.getInputUnrollMapping(sub)),
            (std::vector<std::string>{"z[aggregate 0][vector 0] -> (x 0)", "z[aggregate 0][vector 1] -> (x 1)"}));
  EXPECT_EQ(mappingLines(earlier.getOutputUnrollMapping(sub)),
            (std::vector<std::string>{"y[vector 0] -> (y 0)", "y[vector 1] -> (y 1)"}));
}

TEST_F(VectorBoundaryTest, WithoutAStateItemTheBoundariesAreStillUnrolled) {
  runVectorPasses(false);
  EXPECT_FALSE(item);
  EXPECT_NE(sub->getBlock(pv("(in vunroll)")), nullptr);
  EXPECT_NE(sub->getBlock(pv("(out vunroll)")), nullptr);
  EXPECT_NE(top->getBlock(pv("(mb vunroll)")), nullptr);
  // Element (p 1) exists only if the model pass ran as well, after the boundaries had been split.
  EXPECT_NE(sub->getBlock(pv("(p 1)")), nullptr);
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
  EXPECT_TRUE(test_design::crossModelProblems(design).empty());
}

TEST_F(VectorUnrollTest, AModelUsedTwiceIsUnrolledOnce) {
  Model* top = model("top");
  Model* sub = model("sub");
  // The input's type comes from inside the model, so that it is known
  // without a chain.
  Block* in = inputBlock(sub, "in", {"x"});
  sink(sub, "k", in->getWire(str("x")), "v2:s8.0");
  for (const char* name : {"mb1", "mb2"}) {
    Block* mb = modelBlock(top, name, sub);
    // Each model block has its own source, so both uses feed vectors into the one shared model.
    connect(source(top, std::string("s") + name, "v2:s8.0")->getWire(str("out")), mb, "x");
  }
  runVectorPasses();
  std::vector<std::string> subBlocks, topBlocks;
  for (const Block& b : *sub) subBlocks.push_back(text(b.getName()));
  for (const Block& b : *top) topBlocks.push_back(text(b.getName()));
  // A single (in vunroll) with a single (in vp) shows that the shared model was split once. In
  // top, by contrast, each model block needs its own substitute and its own unpack block.
  EXPECT_EQ(subBlocks, lines({"(in vunroll)", "(in vp)", "k"}));
  EXPECT_EQ(topBlocks, lines({"(mb1 vunroll)", "(mb1 vup)", "(mb2 vunroll)", "(mb2 vup)", "smb1", "smb2"}));
  // The mapping belongs to the model and not to a use of it, so two model blocks still give one
  // entry per element.
  EXPECT_EQ(mappingLines(item->getInputUnrollMapping(sub)),
            (std::vector<std::string>{"x[vector 0] -> (x 0)", "x[vector 1] -> (x 1)"}));
  EXPECT_TRUE(listener.messages.empty()) << listener.lines().front();
}

TEST_F(VectorBoundaryTest, ScheduleConstraintsFollowTheUnrolledPoints) {
  // An end point names a block, then wireTag or portTag, then the wire or port, and may end with a
  // chain of model blocks. The first constraint runs from input x to p's port in with the chain
  // through mb, the second from p's wire out to output y without a chain.
  sub->setParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS),
                pv("(((in wireTag x (refChainTag ((top mb)))) (p portTag in (refChainTag ((top mb)))) "
                   "synthLConstraintLE 2) ((p wireTag out) (out portTag y) synthLConstraintGE 1))"));
  // The cross-model pass replaces the model block of the chain before the
  // constraints are rewritten; the chain still matches as it was.
  test_design::runUnrollPasses(design, {"UnrollVectorCrossModelPass"});
  // Each constraint is repeated for each element of its boundary point, so two become four. The
  // end points at p stay unchanged because p has not been split yet, and the chain goes on naming
  // mb although that block is now (mb vunroll).
  EXPECT_EQ(text(sub->getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS))),
            "((((in vunroll) wireTag (x 0) (refChainTag ((top mb)))) (p portTag in (refChainTag ((top mb)))) "
            "synthLConstraintLE 2) "
            "(((in vunroll) wireTag (x 1) (refChainTag ((top mb)))) (p portTag in (refChainTag ((top mb)))) "
            "synthLConstraintLE 2) "
            "((p wireTag out) ((out vunroll) portTag (y 0)) synthLConstraintGE 1) "
            "((p wireTag out) ((out vunroll) portTag (y 1)) synthLConstraintGE 1))");
  // The model pass follows the element-wise block's wire.
  test_design::runUnrollPasses(design, {"UnrollVectorPass"});
  const std::string after = text(sub->getParam(key(vorsk::A_SYNTH_SCHEDULE_CONSTRAINTS)));
  // The expected pairs join equal element numbers: (p 0) with (y 0), and (p 1) with (y 1).
  EXPECT_NE(after.find("(((p 0) wireTag out) ((out vunroll) portTag (y 0)) synthLConstraintGE 1)"), std::string::npos)
      << after;
  EXPECT_NE(after.find("(((p 1) wireTag out) ((out vunroll) portTag (y 1)) synthLConstraintGE 1)"), std::string::npos)
      << after;
  // No constraint may still name the wire of the old block. The search text cannot match an
  // element's end point, which reads "((p 0) wireTag out)".
  EXPECT_EQ(after.find("(p wireTag out)"), std::string::npos) << after;
}

} // namespace unrollvector_test

namespace unrollvector_test {

// ---------------------------------------------------------------- width test

TEST_F(VectorUnrollTest, TheWidthTestComparesEveryDimensionWithItsMaximum) {
  struct Case {
    std::string blockType;
    bool foldingKernelTag;
    std::vector<std::string> portTypes;  // ports p0, p1, ...
    std::vector<std::string> reports;    // "<id> <port> <width>"
  };
  // The two ids stand for two rules. Under the mixing rule a length of 1 may stand beside a longer
  // one. Under the strict rule, which forLoopBlock gets, v1 beside v4 is reported as well. A port
  // that lacks a dimension is accepted under both.
  const std::string mixing = "UNEQUAL_PORT_VECTOR_WIDTHS_MIXING";
  const std::string strict = "UNEQUAL_PORT_VECTOR_WIDTHS";
  // In the case with three ports and three reports the lengths are (2 3), (4) and (2 5), so the
  // maxima are 4 and 5. p0 misses both and is reported twice, p2 misses the first, and p1 has no
  // second dimension to compare. In the next case p2 is (1 5), and its 1 passes under the mixing
  // rule, as does the 1 in p0's second dimension.
  const std::vector<Case> cases{
      {kPassBlock, false, {"v4:s8.0", "v1:s8.0", "s8.0"}, {}},
      {kPassBlock, false, {"v4:s8.0", "v3:s8.0"}, {mixing + " p1 4"}},
      {kPassBlock, false, {"v3:s8.0", "v4:s8.0"}, {mixing + " p0 4"}},
      {"forLoopBlock", false, {"v4:s8.0", "v1:s8.0"}, {strict + " p1 4"}},
      {"forLoopBlock", false, {"v4:s8.0", "s8.0"}, {}},
      // Lengths innermost first: (4) beside (4 3) agrees, (4 2) beside
      // (4 3) differs in its second dimension.
      {kPassBlock, false, {"v4:s8.0", "v3:v4:s8.0"}, {}},
      {kPassBlock, false, {"v2:v4:s8.0", "v3:v4:s8.0"}, {mixing + " p0 3"}},
      // Maxima over several dimensions, one report per port and dimension.
      {kPassBlock, false, {"v3:v2:s8.0", "v4:s8.0", "v5:v2:s8.0"},
       {mixing + " p0 4", mixing + " p0 5", mixing + " p2 4"}},
      {kPassBlock, false, {"v1:v2:s8.0", "v4:s8.0", "v5:v1:s8.0"}, {mixing + " p0 4"}},
      // Exempt blocks unless they carry a folding-kernel tag.
      {"inputBlock", false, {"v4:s8.0", "v3:s8.0"}, {}},
      {"inputBlock", true, {"v4:s8.0", "v3:s8.0"}, {mixing + " p1 4"}},
      {"aggregatePackBlock", false, {"v4:s8.0", "v3:s8.0"}, {}},
      {"loopBlock", true, {"v4:s8.0", "v3:s8.0"}, {mixing + " p1 4"}},
  };
  // Keeps a pointer to the case beside its block. This holds because cases is constant and
  // outlives the list.
  std::vector<std::pair<Block*, const Case*>> blocks;
  int n = 0;
  for (const Case& c : cases) {
    Model* m = model("m" + std::to_string(n++));
    Block* b = block(m, "b", c.blockType);
    if (c.foldingKernelTag) setParam(b, vorsk::A_FOLDING_KERNEL_TAG, str("kernel"));
    for (std::size_t i = 0; i < c.portTypes.size(); ++i)
      connect(source(m, "s" + std::to_string(i), c.portTypes[i])->getWire(str("out")), b, "p" + std::to_string(i));
    blocks.emplace_back(b, &c);
  }
  // One type run serves all cases, so every model has to be complete before it.
  test_design::TypeRun run = runTypePasses();
  const vorsk::internal_vector::PortWidthChecker checker(ctx);
  for (const auto& [b, c] : blocks) {
    // Drops the messages of the case before and, in the first round, anything the type run
    // reported, so that the list compared below comes from this check alone.
    listener.clear();
    checker.check(*b, {}, *run.types);
    std::vector<std::string> reports;
    for (const test_design::Message& message : listener.messages) {
      EXPECT_EQ(message.level, 2);
      EXPECT_EQ(message.params.get("block"), "[/" + text(b->getModel().getName()) + "/b]");
      reports.push_back(message.id + " " + message.params.get("port") + " " + message.params.get("width"));
    }
    EXPECT_EQ(reports, c->reports) << c->blockType << " " << text(b->getModel().getName());
  }
}

} // namespace unrollvector_test
