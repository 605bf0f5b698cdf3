// The folding flags and the propagation of the folding options up the model
// hierarchy.

#include <string>
#include <vector>

#include "preparation_support.h"
#include "test_design.h"

namespace preparation_flags {

using namespace prep_test;
using kitgen::KitBuilder;
using vorsk::Block;
using vorsk::Model;

const std::vector<std::string> kFlagPasses = {"SetFoldingHierToplevelFlagPass", "PropagateFoldingOptionsPass",
                                              "RemoveResShareFoldingPass"};

// The model's value of the parameter as text ("<none>" when absent).
std::string valueOf(KitBuilder& k, const Model* m, const vorsk::StaticString& key) {
  const auto value = m->getParam(k.key(key));
  return value.valid() ? value->toString() : "<none>";
}

Model* markedWithOptions(KitBuilder& k, const std::string& name, const vorsk::StaticString& pad, long factor) {
  Model* m = markedModel(k, name, false);
  k.set(m, vorsk::A_FOLDING_PAD_INPUTS, pad);
  k.set(m, vorsk::A_FOLDING_FOLDING_FACTOR, k.num(factor));
  return m;
}

TEST(FoldingFlags, AMarkedTopModelFlagsItself) {
  KitBuilder k;
  Model* m = markedWithOptions(k, "m", vorsk::A_TRUE, 4);
  runPasses(k.design, kFlagPasses);
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL), "true");
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_IS_ENABLED_BELOW), "true");
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_PAD_INPUTS), "true");
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_FOLDING_FACTOR), "4");
}

TEST(FoldingFlags, OptionsReachEveryEnclosingModel) {
  KitBuilder k;
  Model* top = k.model("top");
  Model* l1 = k.model("l1", false);
  Model* l2 = k.model("l2", false);
  Model* m = markedWithOptions(k, "m", vorsk::A_FALSE, 7);
  instanceOf(k, top, "i1", l1);
  instanceOf(k, l1, "i2", l2);
  instanceOf(k, l2, "i3", m);
  // An unrelated model keeps what it had.
  Model* other = k.model("other");
  k.set(other, vorsk::A_FOLDING_FOLDING_FACTOR, k.num(2L));
  // An enclosing model's own option is replaced.
  k.set(l1, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
  runPasses(k.design, kFlagPasses);
  for (Model* level : {top, l1, l2, m}) {
    const std::string name = level->getName()->toString();
    EXPECT_EQ(valueOf(k, level, vorsk::A_FOLDING_IS_ENABLED_BELOW), "true") << name;
    EXPECT_EQ(valueOf(k, level, vorsk::A_FOLDING_PAD_INPUTS), "false") << name;
    EXPECT_EQ(valueOf(k, level, vorsk::A_FOLDING_FOLDING_FACTOR), "7") << name;
    EXPECT_EQ(valueOf(k, level, vorsk::A_FOLDING_IS_HIER_TOPLEVEL), level == m ? "true" : "<none>") << name;
  }
  EXPECT_EQ(valueOf(k, other, vorsk::A_FOLDING_IS_ENABLED_BELOW), "<none>");
  EXPECT_EQ(valueOf(k, other, vorsk::A_FOLDING_FOLDING_FACTOR), "2");
}

TEST(FoldingFlags, AnAbsentOptionIsCopiedAsAbsent) {
  KitBuilder k;
  Model* top = k.model("top");
  Model* m = markedModel(k, "m", false);
  instanceOf(k, top, "i", m);
  k.set(top, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
  k.set(top, vorsk::A_FOLDING_FOLDING_FACTOR, k.num(3L));
  runPasses(k.design, kFlagPasses);
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_IS_ENABLED_BELOW), "true");
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_PAD_INPUTS), "<none>");
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_FOLDING_FACTOR), "<none>");
}

TEST(FoldingFlags, AMarkedModelInstantiatedTwicePropagatesNothing) {
  KitBuilder k;
  Model* top = k.model("top");
  Model* m = markedWithOptions(k, "m", vorsk::A_TRUE, 5);
  instanceOf(k, top, "i1", m);
  instanceOf(k, top, "i2", m);
  runPasses(k.design, kFlagPasses);
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_IS_HIER_TOPLEVEL), "true");
  EXPECT_EQ(valueOf(k, m, vorsk::A_FOLDING_IS_ENABLED_BELOW), "<none>");
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_IS_ENABLED_BELOW), "<none>");
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_FOLDING_FACTOR), "<none>");
}

TEST(FoldingFlags, TheLaterMarkedModelLeavesItsOptionsOnASharedParent) {
  KitBuilder k;
  Model* top = k.model("top");
  Model* a = markedWithOptions(k, "a", vorsk::A_TRUE, 2);
  Model* b = markedWithOptions(k, "b", vorsk::A_FALSE, 9);
  instanceOf(k, top, "ia", a);
  instanceOf(k, top, "ib", b);
  runPasses(k.design, kFlagPasses);
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_PAD_INPUTS), "false");
  EXPECT_EQ(valueOf(k, top, vorsk::A_FOLDING_FOLDING_FACTOR), "9");
  EXPECT_EQ(valueOf(k, a, vorsk::A_FOLDING_FOLDING_FACTOR), "2");
}

TEST(FoldingFlags, ModelsThatAreNotMarkedAreUntouched) {
  KitBuilder k;
  Model* top = k.model("top");
  Model* m = k.model("m", false);
  k.set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_FALSE);
  k.set(m, vorsk::A_FOLDING_FOLDING_FACTOR, k.num(4L));
  Model* text = k.model("text", false);
  k.set(text, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, k.str("yes"));
  instanceOf(k, top, "i", m);
  instanceOf(k, top, "j", text);
  k.output(m, "y", k.input(m, "x", sfix(4, 0)));
  const std::string before = test_design::designXml(k.design);
  for (const std::string& pass : kFlagPasses) {
    runPasses(k.design, {pass});
    EXPECT_EQ(test_design::designXml(k.design), before) << pass;
  }
}

} // namespace preparation_flags
