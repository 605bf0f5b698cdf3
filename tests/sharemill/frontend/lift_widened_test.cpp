// The lifting of a widened region into the wide model behind
// "wideModelRef".

#include <string>
#include <vector>

#include "hierarchy_oracle.h"
#include "preparation_support.h"
#include "sharemill/frontend/widening_pass.h"
#include "vorsk/key_constants.h"
#include "vorsk/vorskutils.h"

namespace lift_widened {

using namespace prep_test;
using vorsk::Block;
using vorsk::Model;
using vorsk::Wire;

const NumTypeSpec kSingle = NumTypeSpec::sfloatIEEE(23, 8);
const NumTypeSpec kDouble = NumTypeSpec::sfloatIEEE(52, 11);

class LiftWidened : public kitgen::KitTest {
protected:
  Model* wideOf(Model* m) { return design.getModel(tuple({m->getName(), str("wideModel")})); }
  std::string driverName(const Block& b, const vorsk::PureValueRef& port) {
    const Wire& w = b.getPort(port)->getWire();
    return w.getBlock().getName()->toString() + "." + w.getName()->toString();
  }
};

TEST_F(LiftWidened, TheRegionMovesBehindTheReferenceAndTheFlagWithIt) {
  Model* m = markedModel(*this, "m");
  set(m, vorsk::A_SYNTH_OUTPUT_MODE, str("mode"));
  set(m, vorsk::A_SYNTH_DEVICE_FAMILY, str("family"));
  set(m, vorsk::A_SIMULINK_HAS_ENHPREC_BLOCK, vorsk::A_TRUE);
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", sfix(5, 0));
  // Floating-point inputs feeding delays of one unit.
  Wire* f = input(m, "f", kSingle);
  Wire* g = input(m, "g", kDouble);
  output(m, "p", prim(m, "mul", vorsk::A_MULT_BLOCK, {x, y}));
  output(m, "straight", x);
  output(m, "fd", prim(m, "fdelay", vorsk::A_DELAY_BLOCK, {f}));
  output(m, "gd", prim(m, "gdelay", vorsk::A_DELAY_BLOCK, {g}));
  // A block on no path from the input block or to the output block.
  prim(m, "island", vorsk::A_DELAY_BLOCK, {constant(m, "seed", num(1L), ufix(2, 0))});
  runPasses(design, {"FolderWideningPass", "FolderLiftWidenedPass"});

  Model* wide = wideOf(m);
  ASSERT_NE(wide, nullptr);
  // The flag moved; the other parameters were copied, but the output mode.
  EXPECT_FALSE(m->getParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD)).valid());
  EXPECT_EQ(wide->getParam(key(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD)), key(vorsk::A_TRUE));
  EXPECT_EQ(wide->getParam(key(vorsk::A_SYNTH_DEVICE_FAMILY)), str("family"));
  EXPECT_FALSE(wide->getParam(key(vorsk::A_SYNTH_OUTPUT_MODE)).valid());
  EXPECT_EQ(wide->getParam(key(vorsk::A_SIMULINK_HAS_ENHPREC_BLOCK)), key(vorsk::A_FALSE));
  Block* ref = m->getBlock(str("wideModelRef"));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_MODEL_BLOCK));

  // The operations and the island are in the wide model, not in the marked
  // one.
  for (const char* name : {"mul", "fdelay", "gdelay", "island", "seed"}) {
    EXPECT_NE(wide->getBlock(str(name)), nullptr) << name;
    EXPECT_EQ(m->getBlock(str(name)), nullptr) << name;
  }
  Block* in = wide->getBlock(str("input"));
  Block* out = wide->getBlock(str("output"));
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  // The straight signal: the wide model's output port reads its input wire;
  // the reference's port reads the outer driver and the outer output reads
  // the reference's wire through its narrowing cast.
  EXPECT_EQ(driverName(*out, str("straight")), "input.x");
  EXPECT_EQ(driverName(*ref, str("x")), "in.x");
  const Block& narrow = m->getBlock(str("out"))->getPort(str("straight"))->getWire().getBlock();
  EXPECT_EQ(driverName(narrow, num(0L)), "wideModelRef.straight");
  // Floating-point inputs of the only input block keep their own types:
  // the reference's ports read them directly.
  EXPECT_EQ(driverName(*ref, str("f")), "in.f");
  EXPECT_EQ(driverName(*ref, str("g")), "in.g");
  // No delimiter terminal is left in the marked model.
  for (const Block& b : *m) EXPECT_NE(b.getParam(key(vorsk::A_BLOCK_TYPE)), key(vorsk::A_TERMINAL_BLOCK));
}

TEST_F(LiftWidened, ADesignWithoutAMarkedModelIsUnchanged) {
  Model* m = model("m");
  Wire* x = input(m, "x", sfix(8, 3));
  output(m, "q", prim(m, "mul", vorsk::A_MULT_BLOCK, {x, x}));
  const std::vector<std::string> before = connections(*m);
  runPasses(design, {"FolderLiftWidenedPass"});
  EXPECT_EQ(connections(*m), before);
  EXPECT_EQ(design.getModel(tuple({str("m"), str("wideModel")})), nullptr);
}

TEST_F(LiftWidened, LiftingKeepsBehaviour) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", ufix(6, 2));
  Wire* z = input(m, "z", sfix(5, 0));
  output(m, "p", prim(m, "a", vorsk::A_MULT_BLOCK, {x, y}));
  output(m, "s", prim(m, "d", vorsk::A_SUB_BLOCK, {z, x}));
  output(m, "straight", y);
  const Trace before = simulate(design, "m");
  runPasses(design, {"FolderWideningPass", "FolderLiftWidenedPass", "DecomposeWideUnitsPass"});
  ASSERT_NE(wideOf(m), nullptr);
  EXPECT_EQ(simulate(design, "m"), before);
}

// The widened model's blocks, tagged before the lifting, are found again in
// the wide model: every input of every one of them, and every reader of the
// region's outputs in the marked model, resolves across the new reference to
// the same driver as before. The delimiters that mark the region's edge are
// pass-throughs the lifting consumes: the reference is the widened design
// with each of them bypassed.
TEST_F(LiftWidened, EveryInputResolvesToTheSameDriverBeforeAndAfter) {
  Model* m = markedModel(*this, "m");
  Wire* x = input(m, "x", sfix(8, 3));
  Wire* y = input(m, "y", ufix(6, 2));
  Wire* f = input(m, "f", kSingle);
  Wire* p = prim(m, "mul", vorsk::A_MULT_BLOCK, {x, y});
  output(m, "p", p);
  output(m, "s", prim(m, "sub", vorsk::A_SUB_BLOCK, {p, constant(m, "c", num(0.375), ufix(1, 3))}));
  output(m, "straight", x);
  output(m, "fd", prim(m, "fdelay", vorsk::A_DELAY_BLOCK, {f}));
  prim(m, "island", vorsk::A_DELAY_BLOCK, {constant(m, "seed", num(1L), ufix(2, 0))});
  runPasses(design, {"FolderWideningPass"});
  hierarchy_oracle::tagLeaves(design);
  vorsk::Design widened(ctx);
  vorsk::VorskUtils::cloneDesign(widened, design, nullptr);
  int delimiters = 0;
  for (Model& model : widened) {
    std::vector<Block*> terminals;
    for (Block& b : model)
      if (b.getParam(key(vorsk::A_BLOCK_TYPE)) == key(vorsk::A_TERMINAL_BLOCK)) terminals.push_back(&b);
    for (Block* t : terminals) {
      t->getWire(num(0L))->replace(t->getPort(num(0L))->getWire());
      delete t;
      ++delimiters;
    }
  }
  ASSERT_GT(delimiters, 0);
  const std::vector<std::string> before = hierarchy_oracle::HierarchyResolver(widened).connectivity();
  runPasses(design, {"FolderLiftWidenedPass"});
  ASSERT_NE(wideOf(m), nullptr);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(hierarchy_oracle::HierarchyResolver(design).connectivity(), before);
}

} // namespace lift_widened
