// Constant splitting: every consumer of a constant gets its own constant.

#include <algorithm>
#include <string>
#include <vector>

#include "preparation_support.h"
#include "test_design.h"

namespace const_split {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

class ConstSplit : public kitgen::KitTest {
protected:
  // The constant (block name) driving the port "block.port".
  std::string driver(Model* m, const std::string& block, int port) {
    // Follows the wire back from the reading port to the block that drives it.
    return m->getBlock(str(block))->getPort(num(static_cast<long>(port)))->getWire().getBlock().getName()->toString();
  }
};

TEST_F(ConstSplit, TheFirstConsumerKeepsTheConstantAndTheOthersGetCopies) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(6, 2));
  Wire* k = constant(m, "k", num(1.5), sfix(3, 1));
  // Has one reader, so it must keep its name and get no copy.
  Wire* single = constant(m, "single", num(-2L), sfix(4, 0));
  // Block order: "a" then "b"; port order within each.
  output(m, "a", prim(m, "a", vorsk::A_ADD_BLOCK, {k, x}));
  // Reads k on both ports, and each port counts as a consumer. With block "a" that makes three
  // readers: the original and copies 0 and 1.
  output(m, "b", prim(m, "b", vorsk::A_MULT_BLOCK, {k, k}));
  output(m, "c", prim(m, "c", vorsk::A_SUB_BLOCK, {x, single}));
  runPasses(design, {"ConstSplitPass"});
  EXPECT_EQ(driver(m, "a", 0), "k");
  EXPECT_EQ(driver(m, "b", 0), "(dupName 0 k)");
  EXPECT_EQ(driver(m, "b", 1), "(dupName 1 k)");
  EXPECT_EQ(driver(m, "c", 1), "single");
  for (const char* name : {"k", "(dupName 0 k)", "(dupName 1 k)"}) {
    const Block* constant = nullptr;
    // Found by printed name, because a copy's name is a tuple rather than a plain string.
    for (const Block& b : *m)
      if (b.getName()->toString() == name) constant = &b;
    ASSERT_NE(constant, nullptr) << name;
    EXPECT_EQ(paramList(*constant), paramList(*m->getBlock(str("k")))) << name;
    // One port per constant shows that the readers were really moved, not just that copies exist.
    EXPECT_EQ(constant->getWire(key(vorsk::A_PRIM_WIRE_OUT))->port_size(), 1u) << name;
  }
  // Two of the ten blocks are the copies.
  EXPECT_EQ(blockNames(*m).size(), 10u);
}

TEST_F(ConstSplit, ConstantsFeedingConstantsAndUnmarkedModelsAreUntouched) {
  Model* m = markedModel(*this, "m");
  // Leaving out c1 and c2, k has a single consumer, the negation, so nothing is split.
  Wire* k = constant(m, "k", num(3L), ufix(2, 0));
  // Two constant blocks reading the constant: they are not consumers.
  for (const char* name : {"c1", "c2"}) {
    Block* c = block(m, name, vorsk::A_CONST_BLOCK);
    connect(k, c, 0);
  }
  output(m, "y", prim(m, "neg", vorsk::A_NEG_BLOCK, {k}));
  Model* plain = model("plain");
  // Read twice, so it would be split if its model were marked.
  Wire* shared = constant(plain, "k", num(3L), ufix(2, 0));
  output(plain, "y", prim(plain, "sum", vorsk::A_ADD_BLOCK, {shared, shared}));
  // Comparing the whole design as text also catches changes to names and parameters.
  const std::string before = test_design::designXml(design);
  runPasses(design, {"ConstSplitPass"});
  EXPECT_EQ(test_design::designXml(design), before);
}

TEST_F(ConstSplit, TheGeneratedDesignBehavesAsBefore) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(7, 3));
  Wire* y = input(m, "y", ufix(5, 0));
  Wire* k = constant(m, "k", num(2.75), sfix(4, 2));
  Wire* z = constant(m, "z", num(5L), ufix(3, 0));
  output(m, "p", prim(m, "p", vorsk::A_MULT_BLOCK, {x, k}));
  output(m, "q", prim(m, "q", vorsk::A_ADD_BLOCK, {k, y, z}));
  output(m, "r", prim(m, "r", vorsk::A_SUB_BLOCK, {z, k}));
  // An output fed directly by the constant is a consumer as well.
  output(m, "k", k);
  // Simulated first, since the pass changes the design in place.
  const Trace before = simulate(design, "m");
  runPasses(design, {"ConstSplitPass"});
  // k has four readers and gains three copies, z has two and gains one: four more blocks than
  // before.
  EXPECT_EQ(blockNames(*m).size(), 13u);
  EXPECT_EQ(simulate(design, "m"), before);
}

} // namespace const_split
