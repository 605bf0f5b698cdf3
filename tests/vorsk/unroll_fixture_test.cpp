// The fixtures that the unrolling tests share: the index text form, the
// value text form, the structural dump and the reference evaluator, which
// later tests trust to tell a faithful rewrite of a design from a wrong one.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "test_unroll.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/wire.h"

namespace unroll_fixture_test {

using test_design::EvalValue;
using test_design::ReferenceEvaluator;

// Adds short forms for wiring primitive blocks to the model helpers of the base fixture.
class UnrollFixtureTest : public test_design::DesignTest {
protected:
  // A primitive block with inputs 0 and 1 and the output primWireOut.
  vorsk::Block* prim(vorsk::Model* m, const std::string& name, const vorsk::StaticString& type, vorsk::Wire* a,
                     vorsk::Wire* b = nullptr) {
    // Inputs are keyed by the numbers 0 and 1, and giving a wire as the parameter's value makes
    // the connection. A null wire leaves that input unset, as the one-input cast and delay blocks
    // need.
    vorsk::Block* blk = block(m, name, &type);
    if (a) blk->setParam(num(0), *a);
    if (b) blk->setParam(num(1), *b);
    return blk;
  }
  // May be called again for the same block, as out(shapes) is below; both uses then read the same
  // value.
  vorsk::Wire* out(vorsk::Block* b) { return vorsk::Wire::create(*b, key(vorsk::A_PRIM_WIRE_OUT)); }
};

TEST_F(UnrollFixtureTest, IndexTextReadsAndWritesBothWays) {
  // The texts are in the exact form that indexText writes, so reading and writing must give back
  // each character. The word invalid and the empty list are separate cases: the first is no index,
  // the second is an index without steps.
  for (const char* text : {"invalid", "[]", "[aggregate 0]", "[vector 12][complex imaginary]",
                           "[aggregate 3][vector 0][vector 1][complex real]"})
    EXPECT_EQ(test_design::indexText(test_design::indexFromText(text)), text);
  // The left operand of the shift is the outer step: first element 1 of the vector, then the real
  // part of that element.
  EXPECT_EQ(test_design::indexFromText("[vector 1][complex real]"),
            vorsk::CompoundDecorIndex::createVectorIndex(1) <<
                vorsk::CompoundDecorIndex::createComplexIndex(vorsk::CompoundDecorIndex::REAL));
  // Bad text is reported as a nonfatal test failure, which this macro catches and matches. A
  // typing error in a later test's index therefore fails that test and does not pass unnoticed.
  EXPECT_NONFATAL_FAILURE(test_design::indexFromText("[vector x]"), "malformed index text");
  EXPECT_NONFATAL_FAILURE(test_design::indexFromText("[complex half]"), "malformed index text");
  EXPECT_NONFATAL_FAILURE(test_design::indexFromText("vector 1"), "malformed index text");
}

TEST_F(UnrollFixtureTest, ValueTextReadsAndWritesBothWays) {
  // The 30-digit number does not fit in 64 bits, so it shows that integers keep all their digits.
  for (const char* text : {"0", "-17", "123456789012345678901234567890", "[1,2,3]", "c(1,-2)", "{1,[2,c(3,4)],{5}}",
                           "[[1,2],[3,4]]"})
    EXPECT_EQ(EvalValue::parse(text).text(), text);
  EXPECT_EQ(EvalValue::parse(" [ 1 , 2 ] ").text(), "[1,2]");
  // Vector, aggregate and complex are different kinds, so equal numbers in different brackets are
  // not equal values.
  EXPECT_FALSE(EvalValue::parse("[1,2]") == EvalValue::parse("{1,2}"));
  EXPECT_FALSE(EvalValue::parse("c(1,2)") == EvalValue::parse("[1,2]"));
  EXPECT_TRUE(EvalValue::parse("[1,c(2,3)]") == EvalValue::parse("[1,c(2,3)]"));
  EXPECT_NONFATAL_FAILURE(EvalValue::parse("c(1)"), "malformed value text");
  EXPECT_NONFATAL_FAILURE(EvalValue::parse("[1,2"), "malformed value text");
}

TEST_F(UnrollFixtureTest, StructureLinesShowBlocksWiresAndConnections) {
  vorsk::Model* m = model("m");
  vorsk::Model* sub = model("sub");
  vorsk::Block* in = inputBlock(m, "in", {"x"});
  vorsk::Block* mb = modelBlock(m, "mb", sub);
  connect(wireOf(m, "in.x"), mb, "p");
  wire(mb, "q");
  vorsk::Block* c = block(m, "c", &vorsk::A_CONST_BLOCK);
  setParam(c, vorsk::A_CONST_VALUE, num(5));
  block(m, "untyped");
  (void)in;
  // Each block is followed by its connections and its wires, and the blocks stand in the order of
  // their creation. The modelNode text is taken from the block itself, because it depends on the
  // model object and cannot be written out here. A block without a type shows a dash.
  EXPECT_EQ(test_design::structureLines(*m),
            test_design::lines({"block in inputBlock", "wire in.x",
                                "block mb modelBlock modelNode=" + text(mb->getParam(key(vorsk::A_MODEL_NODE))),
                                "conn mb.p <- in.x", "wire mb.q", "block c constBlock constValue=5",
                                "block untyped -"}));
}

TEST_F(UnrollFixtureTest, EvaluatorComputesTestDesigns) {
  // child(v) = v * c(0,1) + 1, through a constant, a cast and a delay.
  vorsk::Model* child = model("child");
  vorsk::Block* childIn = inputBlock(child, "in", {"v"});
  vorsk::Block* k = block(child, "k", &vorsk::A_CONST_BLOCK);
  // This constant is 0 + 1i, so multiplying by it turns a value by a quarter circle. Like the
  // constant 1 below, it is a scalar that meets a vector of two, so the evaluator has to apply it
  // to each element.
  setParam(k, vorsk::A_CONST_VALUE, pv("(complexRollTag 0 1)"));
  vorsk::Block* one = block(child, "one", &vorsk::A_CONST_BLOCK);
  setParam(one, vorsk::A_CONST_VALUE, num(1));
  vorsk::Block* rot = prim(child, "rot", vorsk::A_MULT_BLOCK, childIn->getWire(str("v")), out(k));
  vorsk::Block* plus = prim(child, "plus", vorsk::A_ADD_BLOCK, out(rot), out(one));
  vorsk::Block* cast = prim(child, "cast", vorsk::A_CAST_BLOCK, out(plus));
  // The expected result holds only if the cast and the delay pass their input on unchanged.
  vorsk::Block* delay = prim(child, "delay", vorsk::A_DELAY_BLOCK, out(cast));
  connect(out(delay), outputBlock(child, "out"), "w");

  // top(a, b) = child(a - b), with the vector and its elements' sum.
  vorsk::Model* top = model("top");
  vorsk::Block* in = inputBlock(top, "in", {"a", "b"});
  // With the inputs given below, a - b is [c(2,3),7].
  vorsk::Block* diff = prim(top, "diff", vorsk::A_SUB_BLOCK, in->getWire(str("a")), in->getWire(str("b")));
  vorsk::Block* mb = modelBlock(top, "mb", child);
  connect(out(diff), mb, "v");
  wire(mb, "w");
  vorsk::Block* outputs = outputBlock(top, "out");
  connect(wireOf(top, "mb.w"), outputs, "y");
  vorsk::Block* unpack = block(top, "unpack", &vorsk::A_VUNPACK_BLOCK);
  connect(in->getWire(str("a")), unpack, "vectorUnpackPortIn");
  vorsk::Wire* e0 = vorsk::Wire::create(*unpack, num(0));
  vorsk::Wire* e1 = vorsk::Wire::create(*unpack, num(1));
  // Adds the two elements of a, not of the difference: c(3,4) + 5 = c(8,4).
  vorsk::Block* sum = prim(top, "sum", vorsk::A_ADD_BLOCK, e0, e1);
  connect(out(sum), outputs, "s");

  ReferenceEvaluator evaluator;
  const ReferenceEvaluator::Values result =
      evaluator.run(*top, {{"a", EvalValue::parse("[c(3,4),5]")}, {"b", EvalValue::parse("[c(1,1),-2]")}});
  EXPECT_TRUE(evaluator.errors().empty()) << evaluator.errors().front();
  // (2+3i)*i + 1 = -2+1+2i; 7*i + 1 = 1+7i.
  EXPECT_EQ(result.at("y").text(), "[c(-2,2),c(1,7)]");
  EXPECT_EQ(result.at("s").text(), "c(8,4)");
}

TEST_F(UnrollFixtureTest, EvaluatorReportsWhatItCannotEvaluate) {
  vorsk::Model* m = model("m");
  vorsk::Block* in = inputBlock(m, "in", {"a"});
  vorsk::Block* outputs = outputBlock(m, "out");
  vorsk::Block* odd = block(m, "odd", "oddBlock");
  connect(out(odd), outputs, "unknown");
  connect(in->getWire(str("a")), outputs, "missing");
  // A loop through two adders.
  vorsk::Block* l1 = block(m, "l1", &vorsk::A_ADD_BLOCK);
  vorsk::Block* l2 = prim(m, "l2", vorsk::A_ADD_BLOCK, out(l1), in->getWire(str("a")));
  l1->setParam(num(0), *out(l2));
  l1->setParam(num(1), *in->getWire(str("a")));
  connect(l2->getWire(key(vorsk::A_PRIM_WIRE_OUT)), outputs, "loop");
  vorsk::Block* shapes = prim(m, "shapes", vorsk::A_ADD_BLOCK, in->getWire(str("a")), in->getWire(str("a")));
  // Despite its name this block can be evaluated once there is an input: with a = 3, shapes gives
  // 3 + 3 = 6 and this gives 6 * 6 = 36.
  vorsk::Block* bad = prim(m, "bad", vorsk::A_MULT_BLOCK, out(shapes), out(shapes));
  connect(out(bad), outputs, "fine");
  vorsk::Block* vec = block(m, "vec", &vorsk::A_CONST_BLOCK);
  setParam(vec, vorsk::A_CONST_VALUE, pv("(vectorRollTag 1 2)"));
  vorsk::Block* longer = block(m, "longer", &vorsk::A_CONST_BLOCK);
  setParam(longer, vorsk::A_CONST_VALUE, pv("(vectorRollTag 1 2 3)"));
  vorsk::Block* mixed = prim(m, "mixed", vorsk::A_ADD_BLOCK, out(vec), out(longer));
  connect(out(mixed), outputs, "mixed");

  ReferenceEvaluator evaluator;
  // Run without any input. The missing a is reported once although several outputs depend on it,
  // and the order of the messages matches the outputs taken by name: fine, loop, missing, mixed,
  // unknown.
  const ReferenceEvaluator::Values result = evaluator.run(*m, {});
  EXPECT_EQ(evaluator.errors(),
            (std::vector<std::string>{"no value for input a", "loop through l2.primWireOut",
                                      "mixed: operands of different shapes: [1,2] and [1,2,3]",
                                      "cannot evaluate block odd"}));
  ReferenceEvaluator withInput;
  // The loop, the unequal vectors and the odd block are still in the design, yet the outputs that
  // do not depend on them get their values.
  const ReferenceEvaluator::Values fine = withInput.run(*m, {{"a", EvalValue::integer(3)}});
  EXPECT_EQ(fine.at("fine").text(), "36");
  EXPECT_EQ(fine.at("missing").text(), "3");
}

} // namespace unroll_fixture_test
