// The model-tree pass: reference blocks in discovery order, reference chains
// root first, ambiguous and recursive trees, and answers that follow the
// design as model blocks are deleted and replaced, within a run and after it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "test_design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"

using namespace vorsk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace modeltree_test {

using Chain = std::vector<const Block*>;

class ModelTreeTest : public test_design::DesignTest {
protected:
  // top -b0-> mid -b1-> leaf; shared is referenced from top twice and
  // holds a model block to below.
  ModelTreeTest() {
    top = model("top");
    mid = model("mid");
    leaf = model("leaf");
    shared = model("shared");
    below = model("below");
    b0 = modelBlock(top, "b0", mid);
    b1 = modelBlock(mid, "b1", leaf);
    s1 = modelBlock(top, "s1", shared);
    s2 = modelBlock(top, "s2", shared);
    toBelow = modelBlock(shared, "toBelow", below);
  }

  test_design::TypeRun run = {};
  Model *top, *mid, *leaf, *shared, *below;
  Block *b0, *b1, *s1, *s2, *toBelow;
};

std::vector<std::string> names(const std::list<Block*>& blocks) {
  std::vector<std::string> result;
  for (const Block* b : blocks) result.push_back(b->getName()->toString());
  return result;
}

std::vector<std::string> names(const Chain& chain) {
  std::vector<std::string> result;
  for (const Block* b : chain) result.push_back(b->getName()->toString());
  return result;
}

TEST_F(ModelTreeTest, ChainsComeRootFirst) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  Chain chain{b1};  // replaced
  EXPECT_TRUE(tree.getRefChain(*leaf, chain));
  EXPECT_THAT(names(chain), ElementsAre("b0", "b1"));
  EXPECT_TRUE(tree.getRefChain(*mid, chain));
  EXPECT_THAT(names(chain), ElementsAre("b0"));
  EXPECT_TRUE(tree.getRefChain(*top, chain));
  EXPECT_THAT(chain, IsEmpty());
  EXPECT_THAT(names(tree.getRefBlocks(*leaf)), ElementsAre("b1"));
  EXPECT_THAT(tree.getRefBlocks(*top), IsEmpty());
}

TEST_F(ModelTreeTest, TwoReferencesOnTheWayLeaveTheChainUntouched) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  const Chain sentinel{b0, b1};
  Chain chain = sentinel;
  EXPECT_FALSE(tree.getRefChain(*shared, chain));
  EXPECT_EQ(chain, sentinel);
  EXPECT_FALSE(tree.getRefChain(*below, chain));
  EXPECT_EQ(chain, sentinel);
  // Reference blocks come in discovery order: the design's models in order,
  // each model's blocks in order.
  EXPECT_THAT(names(tree.getRefBlocks(*shared)), ElementsAre("s1", "s2"));
  Model* first = model("a_first");
  modelBlock(first, "z", shared);
  EXPECT_THAT(names(tree.getRefBlocks(*shared)), ElementsAre("z", "s1", "s2"));
}

TEST_F(ModelTreeTest, ModelBlocksWithoutAModelReferenceAreIgnored) {
  Block* none = modelBlock(top, "none", nullptr);
  Block* wrong = modelBlock(top, "wrong", nullptr);
  wrong->setParam(key(A_MODEL_NODE), str("leaf"));
  Block* notModelBlock = block(top, "plain", test_design::kNoneBlock);
  notModelBlock->setParam(key(A_MODEL_NODE), *leaf);
  Design other(ctx);
  Model* foreign = Model::create(other, "foreign");
  Block* toForeign = modelBlock(top, "toForeign", foreign);
  run = test_design::runTypePasses(design);
  EXPECT_THAT(names(run.tree->getRefBlocks(*leaf)), ElementsAre("b1"));
  EXPECT_THAT(run.tree->getRefBlocks(*foreign), IsEmpty());
  (void)none;
  (void)toForeign;
}

// Model blocks deleted and replaced after the run: the pass, held by the
// results, is told and answers with the blocks that exist.
TEST_F(ModelTreeTest, AnswersFollowDeletedAndReplacedModelBlocks) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  Chain chain;
  ASSERT_TRUE(tree.getRefChain(*leaf, chain));

  delete b1;
  EXPECT_THAT(tree.getRefBlocks(*leaf), IsEmpty());
  EXPECT_TRUE(tree.getRefChain(*leaf, chain));
  EXPECT_THAT(chain, IsEmpty());

  Block* replacement = modelBlock(mid, "b1", leaf);
  EXPECT_TRUE(tree.getRefChain(*leaf, chain));
  EXPECT_THAT(chain, ElementsAre(b0, replacement));

  // Re-pointing a block and deleting one of two references.
  s2->setParam(key(A_MODEL_NODE), *leaf);
  EXPECT_THAT(names(tree.getRefBlocks(*leaf)), ElementsAre("b1", "s2"));
  EXPECT_TRUE(tree.getRefChain(*below, chain));
  EXPECT_THAT(chain, ElementsAre(s1, toBelow));
  delete s1;
  EXPECT_TRUE(tree.getRefChain(*shared, chain));
  EXPECT_THAT(chain, IsEmpty());
}

// A block change recomputes only the entry of the block's model.
TEST_F(ModelTreeTest, ABlockInvalidationRecomputesOnlyItsModel) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  tree.getRefBlocks(*leaf);
  internal::ModelTreeImpl& impl = tree.getImpl();
  ASSERT_TRUE(impl.mInfoValid);
  tree.invalidate(*b1);
  EXPECT_FALSE(impl.mInfoValid);
  EXPECT_EQ(impl.lookup(*mid).mModel, nullptr);
  EXPECT_EQ(impl.lookup(*top).mModel, top);
  EXPECT_THAT(impl.lookup(*leaf).mRefBlocks, IsEmpty());
  EXPECT_THAT(names(tree.getRefBlocks(*leaf)), ElementsAre("b1"));
  EXPECT_EQ(impl.lookup(*mid).mModel, mid);
  // A model notice changes nothing; a design notice drops everything.
  tree.invalidate(*mid);
  EXPECT_TRUE(impl.mInfoValid);
  tree.invalidate(design);
  EXPECT_FALSE(impl.mInfoValid);
  EXPECT_TRUE(impl.mModelInfos.empty());
}

const char* const kTreeEditPass = "ModelTreeEditTestPass";
const char* const kTreeAskPass = "ModelTreeAskTestPass";

struct TreeRunLog {
  std::vector<std::string> lines;
  Block* toReplace = nullptr;
};

TreeRunLog& treeRunLog() {
  static TreeRunLog log;
  return log;
}

std::string chainText(ModelTreePass& tree, const Model& m) {
  Chain chain;
  if (!tree.getRefChain(m, chain)) return "ambiguous";
  std::string text;
  for (const Block* b : chain) text += (text.empty() ? "" : "/") + b->getName()->toString();
  return text;
}

// Asks for the chain of "leaf", then replaces the block recorded in the log
// by a new model block (its name with "x" appended) and deletes it.
class ModelTreeEditTestPass : public Pass {
  VORSK_PASS_MEMBERS(ModelTreeEditTestPass);

public:
  void declare(PassDeclarations& declarations) override { declarations.requirePass(ModelTreePass::sName); }
  void apply(PassContext& context) override {
    ModelTreePass& tree = *context.getPass<ModelTreePass>();
    Model& leafModel = *context.getDesign().getModel(StringValue::get("leaf", context.getDesign().getContext()));
    treeRunLog().lines.push_back("edit sees " + chainText(tree, leafModel));
    Block* old = treeRunLog().toReplace;
    Model& holder = old->getModel();
    Block* fresh = Block::create(holder, old->getName()->toString() + "x");
    fresh->setParam(A_BLOCK_TYPE.get(holder.getContext()), A_MODEL_BLOCK.get(holder.getContext()));
    fresh->setParam(A_MODEL_NODE.get(holder.getContext()), leafModel);
    delete old;
    treeRunLog().toReplace = fresh;
  }
};
VORSK_PASS_DEFINITIONS(ModelTreeEditTestPass)

class ModelTreeAskTestPass : public Pass {
  VORSK_PASS_MEMBERS(ModelTreeAskTestPass);

public:
  void declare(PassDeclarations& declarations) override { declarations.requirePass(ModelTreePass::sName); }
  void apply(PassContext& context) override {
    ModelTreePass& tree = *context.getPass<ModelTreePass>();
    Model& leafModel = *context.getDesign().getModel(StringValue::get("leaf", context.getDesign().getContext()));
    Chain chain;
    tree.getRefChain(leafModel, chain);
    const bool fresh = !chain.empty() && chain.back() == treeRunLog().toReplace;
    treeRunLog().lines.push_back("ask sees " + chainText(tree, leafModel) + (fresh ? " (the new block)" : ""));
  }
};
VORSK_PASS_DEFINITIONS(ModelTreeAskTestPass)

// Within one run a pass deletes and replaces a model block; the same
// model-tree instance then answers the pass that comes after it.
TEST_F(ModelTreeTest, OneInstanceServesThePassesAfterAnEditWithinARun) {
  internal::registerPass(kTreeEditPass, &ModelTreeEditTestPass::create, &ModelTreeEditTestPass::__get_param_settings());
  internal::registerPass(kTreeAskPass, &ModelTreeAskTestPass::create, &ModelTreeAskTestPass::__get_param_settings());
  treeRunLog() = TreeRunLog();
  treeRunLog().toReplace = b1;
  PassScheduler scheduler;
  scheduler.addPass(kTreeEditPass);
  scheduler.addPass(kTreeAskPass);
  scheduler.apply(design);
  EXPECT_THAT(treeRunLog().lines, ElementsAre("edit sees b0/b1", "ask sees b0/b1x (the new block)"));
  treeRunLog() = TreeRunLog();
}

// A cycle of single references never reaches the top: the walk ends,
// answers false and reports the cycle once.
TEST_F(ModelTreeTest, CyclesOfSingleReferencesEndAndAreReportedOnce) {
  Model* a = model("cycA");
  Model* b = model("cycB");
  modelBlock(a, "toB", b);
  modelBlock(b, "toA", a);
  Model* self = model("selfish");
  modelBlock(self, "me", self);
  run = test_design::runTypePasses(design);
  Chain chain{b0};
  EXPECT_FALSE(run.tree->getRefChain(*a, chain));
  EXPECT_FALSE(run.tree->getRefChain(*a, chain));
  EXPECT_FALSE(run.tree->getRefChain(*self, chain));
  EXPECT_THAT(chain, ElementsAre(b0));
  EXPECT_THAT(listener.lines(),
              ElementsAre("RECURSIVE_MODEL_REFERENCE{blockName=toB,modelName=cycA,referredModel=cycB}",
                          "RECURSIVE_MODEL_REFERENCE{blockName=me,modelName=selfish,referredModel=selfish}"));
}

TEST_F(ModelTreeTest, QueriesNeedABoundDesignThatHoldsTheModel) {
  ModelTreePass unbound;
  EXPECT_EQ(graph_test::restrictionOf([&] { unbound.getRefBlocks(*leaf); }), "mDesignPtr");
  run = test_design::runTypePasses(design);
  Design other(ctx);
  Model* stranger = Model::create(other, "stranger");
  Chain chain;
  EXPECT_EQ(graph_test::restrictionOf([&] { run.tree->getRefChain(*stranger, chain); }), "info.mModel");
}

TEST_F(ModelTreeTest, ApplyingToAnotherDesignDropsTheFirst) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  EXPECT_THAT(names(tree.getRefBlocks(*leaf)), ElementsAre("b1"));
  Design other(ctx);
  test_design::DesignBuilder otherBuilder(other);
  Model* otherLeaf = otherBuilder.model("leaf");
  otherBuilder.modelBlock(otherBuilder.model("host"), "ref", otherLeaf);
  std::map<internal::PassRequest, Pass*> passes;
  PassContext::PassParamMap params;
  PassContext otherContext(other, passes, params, nullptr);
  tree.apply(otherContext);
  EXPECT_THAT(tree.getRefBlocks(*leaf), IsEmpty());
  EXPECT_THAT(names(tree.getRefBlocks(*otherLeaf)), ElementsAre("ref"));
  // Applying again to the bound design keeps what it knows.
  ASSERT_TRUE(tree.getImpl().mInfoValid);
  tree.apply(otherContext);
  EXPECT_TRUE(tree.getImpl().mInfoValid);
}

// ---------------------------------------------------------------- single parent and ancestry

std::vector<std::string> modelNames(const std::vector<Model*>& models) {
  std::vector<std::string> result;
  for (const Model* m : models) result.push_back(m->getName()->toString());
  return result;
}

std::string nameOrNull(const Node* node) { return node ? node->getName()->toString() : "null"; }

TEST_F(ModelTreeTest, SingleParentAndAncestryFollowTheTree) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  // The top: no reference, the list of itself.
  EXPECT_EQ(tree.getSingleRefBlock(*top), nullptr);
  EXPECT_EQ(tree.getSingleParent(*top), nullptr);
  std::vector<Model*> list{leaf};
  EXPECT_TRUE(tree.getAncestryList(*top, list));
  EXPECT_THAT(modelNames(list), ElementsAre("top"));
  // leaf, reached through b0 and b1.
  EXPECT_EQ(tree.getSingleRefBlock(*leaf), b1);
  EXPECT_EQ(tree.getSingleParent(*leaf), mid);
  EXPECT_EQ(tree.getSingleParent(*mid), top);
  EXPECT_TRUE(tree.getAncestryList(*leaf, list));
  EXPECT_THAT(modelNames(list), ElementsAre("top", "mid", "leaf"));
  // shared has two references: no single block or parent, and the walks
  // from it or below it leave the list as it was.
  EXPECT_EQ(tree.getSingleRefBlock(*shared), nullptr);
  EXPECT_EQ(tree.getSingleParent(*shared), nullptr);
  EXPECT_EQ(tree.getSingleParent(*below), shared);
  const std::vector<Model*> sentinel{top, mid};
  list = sentinel;
  EXPECT_FALSE(tree.getAncestryList(*shared, list));
  EXPECT_FALSE(tree.getAncestryList(*below, list));
  EXPECT_EQ(list, sentinel);
  EXPECT_THAT(listener.ids(), IsEmpty());
}

// The answers follow deleted, edited and added model blocks, and another
// design.
TEST_F(ModelTreeTest, SingleParentAndAncestryFollowEditsAndAnotherDesign) {
  run = test_design::runTypePasses(design);
  ModelTreePass& tree = *run.tree;
  std::vector<Model*> list;
  auto ancestry = [&](const Model& m) {
    list.clear();
    return tree.getAncestryList(m, list) ? modelNames(list) : std::vector<std::string>{"ambiguous"};
  };
  ASSERT_THAT(ancestry(*leaf), ElementsAre("top", "mid", "leaf"));

  delete s2;  // shared now has one reference
  EXPECT_EQ(tree.getSingleRefBlock(*shared), s1);
  EXPECT_THAT(ancestry(*below), ElementsAre("top", "shared", "below"));

  b1->setParam(key(A_MODEL_NODE), *below);  // edited: b1 now instantiates below
  EXPECT_EQ(tree.getSingleRefBlock(*leaf), nullptr);
  EXPECT_THAT(ancestry(*leaf), ElementsAre("leaf"));
  EXPECT_EQ(tree.getSingleParent(*below), nullptr);
  EXPECT_THAT(ancestry(*below), ElementsAre("ambiguous"));

  Block* added = modelBlock(below, "again", leaf);  // added
  EXPECT_EQ(tree.getSingleRefBlock(*leaf), added);
  EXPECT_EQ(tree.getSingleParent(*leaf), below);

  Design other(ctx);
  test_design::DesignBuilder otherBuilder(other);
  Model* host = otherBuilder.model("host");
  Model* guest = otherBuilder.model("guest");
  Block* ref = otherBuilder.modelBlock(host, "ref", guest);
  std::map<internal::PassRequest, Pass*> passes;
  PassContext::PassParamMap params;
  PassContext otherContext(other, passes, params, nullptr);
  tree.apply(otherContext);
  EXPECT_EQ(tree.getSingleRefBlock(*guest), ref);
  EXPECT_EQ(tree.getSingleParent(*guest), host);
  EXPECT_THAT(ancestry(*guest), ElementsAre("host", "guest"));
  EXPECT_EQ(tree.getSingleParent(*leaf), nullptr) << "the first design is no longer known";
}

TEST_F(ModelTreeTest, AncestryOfACycleAnswersFalseAndReportsItOnceWithTheChain) {
  Model* a = model("cycA");
  Model* b = model("cycB");
  modelBlock(a, "toB", b);
  modelBlock(b, "toA", a);
  run = test_design::runTypePasses(design);
  std::vector<Model*> list{top};
  Chain chain;
  EXPECT_FALSE(run.tree->getAncestryList(*a, list));
  EXPECT_FALSE(run.tree->getRefChain(*a, chain));
  EXPECT_FALSE(run.tree->getAncestryList(*a, list));
  EXPECT_THAT(modelNames(list), ElementsAre("top"));
  EXPECT_EQ(nameOrNull(run.tree->getSingleParent(*a)), "cycB");
  EXPECT_THAT(listener.lines(),
              ElementsAre("RECURSIVE_MODEL_REFERENCE{blockName=toB,modelName=cycA,referredModel=cycB}"));
}

} // namespace modeltree_test
