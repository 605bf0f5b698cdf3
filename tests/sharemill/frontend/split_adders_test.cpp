// Adders of more than two inputs split into trees of two-input adders.

#include <algorithm>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "test_design.h"

namespace split_adders {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

// Checks how SplitAddersPass turns adders of more than two inputs into balanced trees of two-input
// ones, both by structure and by simulated values. The tests build models, run the pass on the
// whole design and then find the new blocks by name. The helpers walk backwards from a wire to the
// block that drives it, so a finished tree can be compared as text or measured in levels. The last
// test takes a trace before the pass and requires the same one afterwards.
class SplitAdders : public kitgen::KitTest {
protected:
  // The sum that drives the wire, written with the names of the model's
  // inputs: "(a+b)" for a split adder, the input's name for an input wire,
  // "cast(...)" through the split's cast.
  std::string expression(const Wire& w) {
    // The recursion follows the inputs upstream and ends at the block in, whose wires are the
    // model's inputs, or at a block it has no rule for. Such a block gives its own name, so an
    // adder that was not split shows as wide in the failed comparison.
    const Block& b = w.getBlock();
    const std::string name = b.getName()->toString();
    if (b.getName() == str("in")) return w.getName()->toString();
    auto operand = [&](int port) { return expression(b.getPort(num(static_cast<long>(port)))->getWire()); };
    if (name.find("splitAdder") != std::string::npos) return "(" + operand(0) + "+" + operand(1) + ")";
    if (name == "adderSplitCast") return "cast" + operand(0);
    return name;
  }
  // A leaf counts 0 and an adder one more than its deeper operand: ((a+b)+c) gives 2. The cast
  // counts 0 as well, so the caller has to pass the wire that the cast reads.
  int depth(const Wire& w) {
    const Block& b = w.getBlock();
    if (b.getName()->toString().find("splitAdder") == std::string::npos) return 0;
    return 1 + std::max(depth(b.getPort(num(0L))->getWire()), depth(b.getPort(num(1L))->getWire()));
  }
  int count(const Model& m, const std::string& part) {
    int n = 0;
    for (const std::string& name : blockNames(m)) n += name.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(SplitAdders, TreesAddPairsInOrderAndCarryTheOddOne) {
  const std::vector<std::string> expected = {
      "((a+b)+c)",
      "((a+b)+(c+d))",
      "(((a+b)+(c+d))+e)",
      "(((a+b)+(c+d))+(e+f))",
      "(((a+b)+(c+d))+((e+f)+g))",
      "(((a+b)+(c+d))+((e+f)+(g+h)))",
      "((((a+b)+(c+d))+((e+f)+(g+h)))+i)",
  };
  for (int n = 3; n <= 9; ++n) {
    Model* m = markedModel(*this, "m" + std::to_string(n));
    std::vector<Wire*> inputs;
    for (int i = 0; i < n; ++i) inputs.push_back(input(m, std::string(1, static_cast<char>('a' + i)), sfix(8, 0)));
    output(m, "sum", prim(m, "wide", vorsk::A_ADD_BLOCK, inputs));
  }
  runPasses(design, {"SplitAddersPass"});
  for (int n = 3; n <= 9; ++n) {
    Model* m = findModel(design, "m" + std::to_string(n));
    const Wire& result = m->getBlock(str("out"))->getPort(str("sum"))->getWire();
    // When the tree's type differs from the wide adder's, the output reads the cast; stepping over
    // it makes both walks start at the root of the tree.
    const Wire& tree = result.getBlock().getName() == str("adderSplitCast")
                           ? result.getBlock().getPort(num(0L))->getWire()
                           : result;
    EXPECT_EQ(expression(tree), expected[static_cast<std::size_t>(n - 3)]) << n;
    EXPECT_EQ(count(*m, "splitAdder"), n - 1) << n;
    // The smallest level count whose power of two reaches n: for n = 5 the loop passes 1, 2 and 4
    // and stops at 8, giving 3. Carrying the odd operand up must not add a level.
    int levels = 0;
    while ((1 << levels) < n) ++levels;
    EXPECT_EQ(depth(tree), levels) << n;
    // The wide adder stays, read by nobody.
    const Block* wide = m->getBlock(str("wide"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->getWire(key(vorsk::A_PRIM_WIRE_OUT))->port_size(), 0u);
  }
}

TEST_F(SplitAdders, TheRoundingModeIsCarriedAndTheCastOnlyWhenTheTypeDiffers) {
  Model* m = markedModel(*this, "m");
  std::vector<Wire*> inputs;
  for (const char* name : {"a", "b", "c"}) inputs.push_back(input(m, name, sfix(6, 2)));
  Block* rounded = block(m, "rounded", vorsk::A_ADD_BLOCK);
  for (int i = 0; i < 3; ++i) connect(inputs[static_cast<std::size_t>(i)], rounded, i);
  set(rounded, vorsk::A_FLOAT_ROUNDING, vorsk::A_FAITHFUL_ROUNDING);
  output(m, "rounded", out(rounded));
  Block* narrow = block(m, "narrow", vorsk::A_ADD_BLOCK);
  for (int i = 0; i < 3; ++i) connect(inputs[static_cast<std::size_t>(i)], narrow, i);
  set(narrow, vorsk::A_ADD_TYPE, type(sfix(5, 1)));
  output(m, "narrow", out(narrow));
  Wire* pair = prim(m, "pair", vorsk::A_ADD_BLOCK, {inputs[0], inputs[1]});
  output(m, "pair", pair);
  runPasses(design, {"SplitAddersPass"});
  // The two three-input adders give two tree adders each and pair gives none.
  EXPECT_EQ(count(*m, "splitAdder"), 4);
  EXPECT_EQ(count(*m, "adderSplitCast"), 1);
  int withRounding = 0;
  for (const Block& b : *m)
    if (b.getName()->toString().find("splitAdder") != std::string::npos)
      withRounding += b.getParam(key(vorsk::A_FLOAT_ROUNDING)).valid();
  EXPECT_EQ(withRounding, 2) << "only the tree of the rounded adder";
  const std::vector<std::string> lines = connections(*m);
  // The narrow adder's readers read the cast, which reads the tree.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.narrow <- adderSplitCast.primWireOut"), lines.end());
  const Block* cast = m->getBlock(str("adderSplitCast"));
  EXPECT_EQ(cast->getParam(key(vorsk::A_CAST_MODE))->toString(), "castModeConvert");
  EXPECT_EQ(cast->getParam(key(vorsk::A_CAST_OUTPUT_TYPE))->toString(), type(sfix(5, 1))->toString());
  EXPECT_EQ(paramList(*cast).size(), 4u) << "block type, input, mode and output type only";
  // The rounded adder's tree has the wide adder's type: no cast.
  EXPECT_EQ(expression(m->getBlock(str("out"))->getPort(str("rounded"))->getWire()), "((a+b)+c)");
  // A two-input adder is untouched.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "out.pair <- pair.primWireOut"), lines.end());
}

TEST_F(SplitAdders, AddersOutsideTheMarkedModelAreUntouched) {
  Model* plain = model("plain");
  std::vector<Wire*> inputs;
  for (const char* name : {"a", "b", "c", "d"}) inputs.push_back(input(plain, name, ufix(3, 0)));
  output(plain, "sum", prim(plain, "wide", vorsk::A_ADD_BLOCK, inputs));
  // The text of the whole design is compared, so a block added anywhere would show, not just a
  // change to wide.
  const std::string before = test_design::designXml(design);
  runPasses(design, {"SplitAddersPass"});
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(SplitAdders, TheGeneratedSumsAreIdentical) {
  Model* m = markedModel(*this, "m");
  // The nine types differ in sign, width and second argument, which runs from -2 to 6, so the tree
  // has to combine unequal operands without changing the sums.
  const std::vector<NumTypeSpec> kinds = {sfix(7, 3), ufix(5, 0), sfix(3, 6), ufix(9, 2), sfix(12, -2),
                                          ufix(2, 4), sfix(6, 1),  ufix(4, 3), sfix(10, 0)};
  std::vector<Wire*> inputs;
  for (std::size_t i = 0; i < kinds.size(); ++i) inputs.push_back(input(m, "x" + std::to_string(i), kinds[i]));
  for (std::size_t n = 3; n <= kinds.size(); ++n)
    output(m, "s" + std::to_string(n),
           prim(m, "add" + std::to_string(n), vorsk::A_ADD_BLOCK, std::vector<Wire*>(inputs.begin(), inputs.begin() + static_cast<long>(n))));
  Block* narrow = block(m, "narrow", vorsk::A_ADD_BLOCK);
  for (int i = 0; i < 5; ++i) connect(inputs[static_cast<std::size_t>(i)], narrow, i);
  set(narrow, vorsk::A_ADD_TYPE, type(sfix(6, 2)));
  output(m, "narrow", out(narrow));
  // The pass changes the design in place, so the reference trace has to be taken first.
  const Trace before = simulate(design, "m", 80);
  runPasses(design, {"SplitAddersPass"});
  // An adder of n inputs gives n - 1, so the sizes 3 to 9 give 35 and the five inputs of narrow 4
  // more. The count also shows that the equal traces do not come from a pass that split nothing.
  EXPECT_EQ(count(*m, "splitAdder"), 2 + 3 + 4 + 5 + 6 + 7 + 8 + 4);
  EXPECT_EQ(simulate(design, "m", 80), before);
}

} // namespace split_adders
