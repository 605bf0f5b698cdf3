// Dead-model removal: models that no output model instantiates, directly or
// through other models, are deleted; model blocks without a model reference
// are reported.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_design.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"

namespace deadmodel_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vorsk;

class DeadModelTest : public test_design::DesignTest {
protected:
  std::vector<std::string> runPass() {
    PassScheduler scheduler;
    scheduler.addPass(DeadModelPass::sName);
    scheduler.apply(design);
    std::vector<std::string> names;
    for (const Model& m : design) names.push_back(m.getName()->toString());
    return names;
  }
  Model* outputModel(const std::string& name, const StaticString& mode = A_SYNTH_OUTPUT_INTERNAL_ROOT) {
    Model* m = model(name);
    setParam(m, A_SYNTH_OUTPUT_MODE, mode);
    return m;
  }
};

TEST_F(DeadModelTest, WithoutAnOutputModelEveryModelGoes) {
  Model* a = model("a");
  modelBlock(a, "b", model("b"));
  EXPECT_THAT(runPass(), IsEmpty());
}

TEST_F(DeadModelTest, KeepsWhatOutputModelsReachWhateverTheirModeValue) {
  Model* out1 = outputModel("out1");
  Model* out2 = model("out2");
  out2->setParam(key(A_SYNTH_OUTPUT_MODE), str("anything"));
  Model* used = model("used");
  Model* deep = model("deep");
  modelBlock(out1, "u1", used);
  modelBlock(out1, "u2", used);  // two references: kept once
  modelBlock(used, "d", deep);
  // Reachable only through an unreachable model.
  Model* orphan = model("orphan");
  Model* orphanChild = model("orphanChild");
  modelBlock(orphan, "c", orphanChild);
  // A model referring to itself, and a cycle, neither reached.
  Model* self = model("self");
  modelBlock(self, "me", self);
  Model* cycA = model("cycA");
  Model* cycB = model("cycB");
  modelBlock(cycA, "b", cycB);
  modelBlock(cycB, "a", cycA);
  (void)out2;
  EXPECT_THAT(runPass(), ElementsAre("deep", "out1", "out2", "used"));
  EXPECT_THAT(listener.ids(), IsEmpty());
  // A second run changes nothing.
  const std::string xml = test_design::designXml(design);
  runPass();
  EXPECT_EQ(test_design::designXml(design), xml);
}

TEST_F(DeadModelTest, ACycleReachedFromAnOutputModelStays) {
  Model* out = outputModel("out");
  Model* cycA = model("cycA");
  Model* cycB = model("cycB");
  modelBlock(out, "a", cycA);
  modelBlock(cycA, "b", cycB);
  modelBlock(cycB, "a", cycA);
  EXPECT_THAT(runPass(), ElementsAre("cycA", "cycB", "out"));
}

TEST_F(DeadModelTest, AModelBlockWithoutAModelNodeIsReportedOncePerVisitAndKeepsNothing) {
  Model* out = outputModel("out");
  Model* mid = model("mid");
  modelBlock(out, "toMid", mid);
  modelBlock(out, "bare", nullptr);
  Block* text = modelBlock(mid, "named", nullptr);
  text->setParam(key(A_MODEL_NODE), str("meant"));  // a name, not a model
  model("meant");
  // A node value that refers to no model is passed over silently.
  Block* source = block(mid, "src", "leafBlock");
  Block* toWire = modelBlock(mid, "toWire", nullptr);
  toWire->setParam(key(A_MODEL_NODE), *wire(source, "out"));
  EXPECT_THAT(runPass(), ElementsAre("mid", "out"));
  EXPECT_THAT(listener.lines(), ElementsAre("MODEL_BLOCK_WITHOUT_MODEL_NODE{block=[/out/bare]}",
                                            "MODEL_BLOCK_WITHOUT_MODEL_NODE{block=[/mid/named]}"));
  EXPECT_EQ(listener.messages[0].level, 1);
}

} // namespace deadmodel_test
