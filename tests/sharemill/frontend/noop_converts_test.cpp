// Removal of the casts whose inferred input and output types are one type.

#include <algorithm>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "test_design.h"

namespace noop_converts {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Runs RemoveNoOpConvertsPass on small models and checks which casts disappear and what takes
// their place. A removed cast's readers are connected to its input, a type pin on that input
// records the type, and a clip wire in use is replaced by a constant zero. The tests look at block
// names, connections, inferred types and simulation traces, each taken before the pass where a
// comparison is needed, since the pass edits the design in place.
class NoOpConverts : public kitgen::KitTest {
protected:
  // Builds a converting cast whose output type is given explicitly. The input type is not stored
  // here; it comes from whatever drives the wire.
  Block* cast(Model* m, const std::string& name, Wire* in, const NumTypeSpec& to) {
    Block* c = block(m, name, vorsk::A_CAST_BLOCK);
    connect(in, c, 0);
    set(c, vorsk::A_CAST_MODE, vorsk::A_CAST_MODE_CONVERT);
    set(c, vorsk::A_CAST_OUTPUT_TYPE, type(to));
    return c;
  }
  // Every type of the model's ports and wires, without those of the blocks
  // the pass adds.
  std::vector<std::string> types(const Model& m) {
    // Inference is run afresh on each call, so the same helper serves before and after the pass.
    test_design::TypeRun run = test_design::runTypePasses(design);
    std::vector<std::string> lines = test_design::typeLines(*run.types, m);
    // Matching by substring also drops pins with a duplicate name, such as (dupName 0
    // noopConvertTypePin).
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& line) {
                                 return line.find("noopConvertTypePin") != std::string::npos ||
                                        line.find("zeroConstBlock") != std::string::npos;
                               }),
                lines.end());
    return lines;
  }
};

TEST_F(NoOpConverts, OnlyCastsBetweenOneTypeAreRemoved) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 8));  // 16 bits, 8 fraction bits
  struct Row {
    const char* name;
    NumTypeSpec to;
    bool removed;
  };
  // Each later row differs from x in one property. sfix(9, 7) still has 16 bits but another binary
  // point, sfix(9, 8) has 17 bits, and ufix(8, 8) changes only the sign.
  const std::vector<Row> rows = {{"same", sfix(8, 8), true},
                                 {"fraction", sfix(9, 7), false},
                                 {"width", sfix(9, 8), false},
                                 {"sign", ufix(8, 8), false}};
  for (const Row& row : rows) output(m, row.name, out(cast(m, row.name, x, row.to)));
  const std::vector<std::string> before = types(*m);
  runPasses(design, {"RemoveNoOpConvertsPass"});
  for (const Row& row : rows) EXPECT_EQ(m->getBlock(str(row.name)) == nullptr, row.removed) << row.name;
  const std::vector<std::string> lines = connections(*m);
  // The output now reads the input directly, and the new pin hangs on the same wire. The cast for
  // fraction keeps its place between input and output.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.same <- in.x"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "noopConvertTypePin.0 <- in.x"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.fraction <- fraction.primWireOut"), lines.end());
  EXPECT_EQ(m->getBlock(str("noopConvertTypePin"))->getParam(key(vorsk::A_TYPE_PIN_TYPE))->toString(),
            type(sfix(8, 8))->toString());
  // Type inference gives every remaining port and wire the type it had.
  auto withoutSame = before;
  // The lines of the removed cast cannot appear after the pass, so they are taken out of the
  // expected list. Everything else has to match exactly.
  withoutSame.erase(std::remove_if(withoutSame.begin(), withoutSame.end(),
                                   [](const std::string& line) { return line.find(" same.") != std::string::npos; }),
                    withoutSame.end());
  EXPECT_EQ(types(*m), withoutSame);
}

TEST_F(NoOpConverts, AClipOutputReadsAOneBitZero) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(6, 2));
  // Input and output types are equal, so no value can be out of range and the clip wire is
  // constantly zero.
  Block* c = cast(m, "c", x, sfix(6, 2));
  set(c, vorsk::A_CAST_SATURATE_MODE, vorsk::A_SATURATE_NONE);
  output(m, "y", out(c));
  // Gives the clip wire a reader, which must be handed a new driver once the cast is gone.
  output(m, "flag", keyWire(c, vorsk::A_CAST_WIRE_CLIP));
  runPasses(design, {"RemoveNoOpConvertsPass"});
  EXPECT_EQ(m->getBlock(str("c")), nullptr);
  const Block* zero = m->getBlock(str("zeroConstBlock"));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(paramList(*zero), (std::vector<std::string>{"blockType=constBlock", "constType=" + type(ufix(1, 0))->toString(),
                                                        "constValue=0"}));
  const std::vector<std::string> lines = connections(*m);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.flag <- zeroConstBlock.primWireOut"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.y <- in.x"), lines.end());
}

TEST_F(NoOpConverts, EachRemovedCastLeavesItsOwnTypePin) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", ufix(3, 0));
  Wire* chain = x;
  // Each cast reads the one before it, so removing one changes the input of the next. The pass has
  // to follow the chain back to x.
  for (int i = 0; i < 3; ++i) chain = out(cast(m, "c" + std::to_string(i), chain, ufix(3, 0)));
  output(m, "y", chain);
  runPasses(design, {"RemoveNoOpConvertsPass"});
  // Three removed casts leave three pins. One keeps the plain name and the other two get dupName
  // forms, so no pin overwrites another.
  EXPECT_EQ(blockNames(*m), (std::vector<std::string>{"(dupName 0 noopConvertTypePin)",
                                                      "(dupName 1 noopConvertTypePin)", "in", "noopConvertTypePin",
                                                      "out", "pin_x"}));
}

TEST_F(NoOpConverts, CastsThatAreNotNoOpsOrNotInAMarkedModelStay) {
  Model* plain = model("plain");
  // This cast is between equal types and would be a candidate, but its model is not marked.
  output(plain, "y", out(cast(plain, "same", input(plain, "x", sfix(4, 4)), sfix(4, 4))));
  Model* m = markedModel(*this, "m");
  // An input without a type pin: both types unknown.
  Block* in = block(m, "in", vorsk::A_INPUT_BLOCK);
  output(m, "unknown", out(cast(m, "unknown", wire(in, "u"), sfix(4, 4))));
  // A cast without an input.
  Block* open = block(m, "open", vorsk::A_CAST_BLOCK);
  set(open, vorsk::A_CAST_OUTPUT_TYPE, type(sfix(4, 4)));
  output(m, "open", out(open));
  const std::string before = test_design::designXml(design);
  runPasses(design, {"RemoveNoOpConvertsPass"});
  // Comparing the whole design as XML also rules out side effects, such as a type pin added beside
  // a cast that stays.
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(NoOpConverts, TheGeneratedDesignBehavesAsBefore) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(6, 3));
  Wire* y = input(m, "y", ufix(5, 1));
  Block* same = cast(m, "same", x, sfix(6, 3));
  Wire* sum = prim(m, "sum", vorsk::A_ADD_BLOCK, {out(same), y});
  // The sum of the two inputs is cast to a different type here, so this cast does real work and
  // must survive next to the two that are removed.
  output(m, "sum", out(cast(m, "narrow", sum, sfix(5, 2))));
  output(m, "copy", out(cast(m, "again", y, ufix(5, 1))));
  const Trace before = simulate(design, "m");
  runPasses(design, {"RemoveNoOpConvertsPass"});
  EXPECT_EQ(m->getBlock(str("same")), nullptr);
  EXPECT_EQ(m->getBlock(str("again")), nullptr);
  EXPECT_NE(m->getBlock(str("narrow")), nullptr);
  // Both simulations use the same default arguments, so the traces can be compared directly.
  EXPECT_EQ(simulate(design, "m"), before);
}

} // namespace noop_converts
