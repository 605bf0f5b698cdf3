// Componentwise vector operations split into one scalar instance per
// element.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "sharemill/frontend/block_analysis_pass.h"
#include "test_design.h"

namespace split_componentwise {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Checks how SplitComponentwiseVectorsPass replaces a marked model instance fed by vectors with
// one scalar instance per element, unpackers in front and packers behind. The fixture builds one
// small function and wires instances of it into a model; the tests run the pass and read back
// block names, connections and parameters. Cases that must stay are checked by block or by the
// text of the whole design, and the last test compares simulated traces before and after.
class SplitComponentwise : public kitgen::KitTest {
protected:
  // The componentwise function: p = a * b + c, q = a - c.
  Model* function() {
    // The function is built on the first call and found by name afterwards, so instances in one
    // design share a model and a test can call this again to get the original for comparison.
    if (Model* existing = findModel(design, "fn")) return existing;
    Model* fn = model("fn", false);
    Block* in = block(fn, "in", vorsk::A_INPUT_BLOCK);
    Wire* a = wire(in, "a");
    Wire* b = wire(in, "b");
    Wire* c = wire(in, "c");
    // The model ends up with five blocks: in, prod, sum, diff and out, which holds both outputs.
    // The test that adds a block to one copy counts on this number.
    output(fn, "p", prim(fn, "sum", vorsk::A_ADD_BLOCK, {prim(fn, "prod", vorsk::A_MULT_BLOCK, {a, b}), c}));
    output(fn, "q", prim(fn, "diff", vorsk::A_SUB_BLOCK, {a, c}));
    return fn;
  }
  // A componentwise instance of the function reading the three wires; its
  // outputs go to the model's outputs "<name>_p" and "<name>_q".
  Block* componentwise(Model* m, const std::string& name, Wire* a, Wire* b, Wire* c, bool marked = true) {
    Block* cw = block(m, name, vorsk::A_MODEL_BLOCK);
    cw->setParam(key(vorsk::A_MODEL_NODE), *function());
    // An unmarked instance differs from a marked one in this parameter alone, so a test can show
    // that the mark decides.
    if (marked) set(cw, vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION, vorsk::A_TRUE);
    set(cw, vorsk::A_FOLDING_KERNEL_TAG, str("kernel7"));
    connect(a, cw, std::string("a"));
    connect(b, cw, std::string("b"));
    connect(c, cw, std::string("c"));
    output(m, name + "_p", wire(cw, "p"));
    output(m, name + "_q", wire(cw, "q"));
    return cw;
  }
  std::vector<std::string> namesWith(const Model& m, const std::string& part) {
    std::vector<std::string> names;
    for (const std::string& n : blockNames(m))
      if (n.find(part) != std::string::npos) names.push_back(n);
    return names;
  }
};

TEST_F(SplitComponentwise, VectorInputsAreUnpackedScalarOnesSharedOutputsPacked) {
  Model* m = markedModel(*this, "m");
  Wire* a = input(m, "a", vectorType(*this, 4, sfix(6, 2)));
  Wire* b = input(m, "b", ufix(3, 0));
  Wire* c = input(m, "c", vectorType(*this, 4, sfix(5, 1)));
  componentwise(m, "cw", a, b, c);
  runPasses(design, {"SplitComponentwiseVectorsPass"});
  EXPECT_EQ(m->getBlock(str("cw")), nullptr);
  // Unpackers are numbered by input position and packers by output position. Input 1 is scalar and
  // gets no unpacker, which leaves the gap between cw_vunpack_0 and cw_vunpack_2.
  EXPECT_EQ(namesWith(*m, "cw_"), (std::vector<std::string>{"cw_pack_0", "cw_pack_1", "cw_scalar_0", "cw_scalar_1",
                                                            "cw_scalar_2", "cw_scalar_3", "cw_vunpack_0",
                                                            "cw_vunpack_2"}));
  const std::vector<std::string> lines = connections(*m);
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("cw_vunpack_0.vectorUnpackPortIn <- in.a"));
  EXPECT_TRUE(has("cw_vunpack_2.vectorUnpackPortIn <- in.c"));
  std::set<const Model*> copies;
  for (int e = 0; e < 4; ++e) {
    const std::string instance = "cw_scalar_" + std::to_string(e);
    const std::string element = std::to_string(e);
    // Element e of a and c goes to instance e, and its results return to slot e of the two
    // packers. The scalar b is read by all four instances straight from the input.
    EXPECT_TRUE(has(instance + ".a <- cw_vunpack_0." + element)) << e;
    EXPECT_TRUE(has(instance + ".b <- in.b")) << e;
    EXPECT_TRUE(has(instance + ".c <- cw_vunpack_2." + element)) << e;
    EXPECT_TRUE(has("cw_pack_0." + element + " <- " + instance + ".p")) << e;
    EXPECT_TRUE(has("cw_pack_1." + element + " <- " + instance + ".q")) << e;
    const Block* b = m->getBlock(str(instance));
    EXPECT_EQ(b->getParam(key(vorsk::A_FOLDING_KERNEL_TAG))->toString(), "kernel7");
    // The new instances lose the mark that selects a block for splitting but keep the other tag.
    EXPECT_EQ(b->getParam(key(vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION)).valid(), false);
    copies.insert(folder::modelOfNodeParam(b->getParam(key(vorsk::A_MODEL_NODE))));
  }
  EXPECT_TRUE(has("out.cw_p <- cw_pack_0.vectorPackWireOut"));
  EXPECT_TRUE(has("out.cw_q <- cw_pack_1.vectorPackWireOut"));
  // Each instance has a model of its own: changing one changes no other.
  EXPECT_EQ(copies.size(), 4u);
  // The copies must also be separate from the function itself, which the call here finds by its
  // name.
  EXPECT_EQ(copies.count(function()), 0u);
  Model* first = const_cast<Model*>(*copies.begin());
  block(first, "extra", vorsk::A_CONST_BLOCK);
  for (const Model* copy : copies) EXPECT_EQ(blockNames(*copy).size(), copy == first ? 6u : 5u);
}

TEST_F(SplitComponentwise, EachBlockIsDecidedByItself) {
  Model* m = markedModel(*this, "m");
  Wire* four = input(m, "four", vectorType(*this, 4, sfix(4, 0)));
  Wire* two = input(m, "two", vectorType(*this, 2, sfix(4, 0)));
  Wire* three = input(m, "three", vectorType(*this, 3, sfix(4, 0)));
  Wire* scalar = input(m, "scalar", sfix(4, 0));
  // Vectors of 4 and 2 elements give no common element count, so this block stays. The next one,
  // with 3, 3 and a scalar, is still split: one refusal must not end the pass.
  componentwise(m, "disagree", four, scalar, two);
  componentwise(m, "later", three, three, scalar);
  componentwise(m, "scalars", scalar, scalar, scalar);
  componentwise(m, "unmarked", four, scalar, four, false);
  // Marked but no model block; a model block without inputs.
  Block* notModel = block(m, "notModel", vorsk::A_ADD_BLOCK);
  set(notModel, vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION, vorsk::A_TRUE);
  connect(four, notModel, 0);
  connect(four, notModel, 1);
  output(m, "notModel", out(notModel));
  Block* noInputs = block(m, "noInputs", vorsk::A_MODEL_BLOCK);
  noInputs->setParam(key(vorsk::A_MODEL_NODE), *function());
  set(noInputs, vorsk::A_FOLDING_COMPONENTWISE_VECTOR_OPERATION, vorsk::A_TRUE);
  // With no input connected there is nothing to take an element count from, so the mark alone is
  // not enough.
  output(m, "noInputs", wire(noInputs, "p"));
  runPasses(design, {"SplitComponentwiseVectorsPass"});
  for (const char* stays : {"disagree", "unmarked", "notModel", "noInputs"})
    EXPECT_NE(m->getBlock(str(stays)), nullptr) << stays;
  EXPECT_EQ(namesWith(*m, "later_"), (std::vector<std::string>{"later_pack_0", "later_pack_1", "later_scalar_0",
                                                               "later_scalar_1", "later_scalar_2", "later_vunpack_0",
                                                               "later_vunpack_1"}));
  // All-scalar inputs: one instance, one packer of one input per output.
  EXPECT_EQ(namesWith(*m, "scalars_"),
            (std::vector<std::string>{"scalars_pack_0", "scalars_pack_1", "scalars_scalar_0"}));
  const std::vector<std::string> lines = connections(*m);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "scalars_pack_0.0 <- scalars_scalar_0.p"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "scalars_scalar_0.a <- in.scalar"), lines.end());
}

TEST_F(SplitComponentwise, ModelsWithoutAChainOrNotMarkedAreLeftAlone) {
  Model* top = model("top");
  Model* m = markedModel(*this, "m");
  // The empty reference takes the output mode from m, which is then instantiated twice below. Its
  // vector instance would otherwise be split, so the unchanged design has to come from the state
  // of the model around it.
  m->setParam(key(vorsk::A_SYNTH_OUTPUT_MODE), vorsk::ValueRefBase<vorsk::Value>());
  Wire* a = input(m, "a", vectorType(*this, 2, sfix(4, 0)));
  componentwise(m, "cw", a, a, a);
  for (const char* name : {"i1", "i2"}) {
    Block* instance = block(top, name, vorsk::A_MODEL_BLOCK);
    instance->setParam(key(vorsk::A_MODEL_NODE), *m);
  }
  Model* plain = model("plain");
  Wire* b = input(plain, "b", vectorType(*this, 2, sfix(4, 0)));
  componentwise(plain, "cw", b, b, b);
  const std::string before = test_design::designXml(design);
  runPasses(design, {"SplitComponentwiseVectorsPass"});
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(SplitComponentwise, TheGeneratedDesignEqualsTheUnsplitDesign) {
  Model* m = markedModel(*this, "m");
  Wire* a = input(m, "a", vectorType(*this, 3, sfix(6, 2)));
  Wire* b = input(m, "b", ufix(3, 1));
  Wire* c = input(m, "c", vectorType(*this, 3, sfix(5, 1)));
  componentwise(m, "cw", a, b, c);
  const Trace before = simulate(design, "m", 50);
  // Two empty traces would compare equal and prove nothing.
  ASSERT_FALSE(before.empty());
  // DeadModelPass runs second, when cw, the one instance that used fn, has been replaced by
  // instances of copies.
  runPasses(design, {"SplitComponentwiseVectorsPass", "DeadModelPass"});
  ASSERT_EQ(m->getBlock(str("cw")), nullptr);
  EXPECT_EQ(simulate(design, "m", 50), before);
}

} // namespace split_componentwise
