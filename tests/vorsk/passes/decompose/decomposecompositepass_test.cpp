// The composite-decomposition pass: which models and blocks it visits, in
// which order, what it does with blocks created, changed and deleted while
// it runs, the frozen type pass and the report of a failed type
// identification.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "test_design.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/decomposecompositepass.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"

namespace {

// Block type made up for these tests. The fixture registers the scripted handler for it, so every
// block of this type that the pass hands over leaves a log entry.
const char* const kCompositeTestBlock = "testCompositeBlock";

// Records "<block> [frozen] chain<n>" for every call and, on the first call
// for a block, runs the block's test script.
class ScriptedCompositeHandler : public vorsk::DecomposeCompositeHandler {
public:
  explicit ScriptedCompositeHandler(std::vector<std::string>* log) : mLog(log) {}

  void decompose(vorsk::Block& block, vorsk::GlobalTypePass& types,
                 const std::vector<const vorsk::Block*>& chain) const override {
    const std::string name = block.getName()->toString();
    // The log itself serves as the memory of earlier calls. The trailing space in the comparison
    // keeps block "b" from matching an entry of "b2".
    const bool first = std::find_if(mLog->begin(), mLog->end(), [&](const std::string& entry) {
                         return entry.compare(0, name.size() + 1, name + " ") == 0;
                       }) == mLog->end();
    // Logged before the script runs, because the script may delete the block or throw. After it,
    // neither the block nor its name may be read again.
    mLog->push_back(name + (types.getImpl().frozen() ? " frozen" : "") + " chain" + std::to_string(chain.size()));
    // Scripts run once per block name, otherwise a block visited again after a change would repeat
    // its creations and deletions.
    if (first) test_design::runBlockScript(block);
  }

private:
  // Points to the fixture's vector and is not owned. Going through a pointer lets the const
  // decompose() append to it.
  std::vector<std::string>* mLog;
};

class DecomposeCompositePassTest : public test_design::TypeDesignTest {
protected:
  DecomposeCompositePassTest() {
    ctx->getBlockClass(str(kCompositeTestBlock))
        ->registerOwned<vorsk::DecomposeCompositeHandler>(new ScriptedCompositeHandler(&decomposed));
  }

  // Each script pair becomes a string parameter of the block, from which the handler's script run
  // takes its instructions.
  vorsk::Block* composite(vorsk::Model* m, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& script = {}) {
    vorsk::Block* b = block(m, name, kCompositeTestBlock);
    for (const auto& [key, value] : script) b->setParam(str(key), str(value));
    return b;
  }

  vorsk::PassResults run() {
    vorsk::PassScheduler scheduler;
    scheduler.addPass(vorsk::DecomposeCompositePass::sName);
    // The type pass is required as well so that tests can fetch it from the results and ask
    // whether it was thawed.
    scheduler.requirePass(vorsk::GlobalTypePass::sName);
    return scheduler.apply(design);
  }

  std::vector<std::string> decomposed;
};

// "shared" has two instances and so no unique chain, and "kept" forbids optimisation. The chain
// length is the number of instances above the model: 0 for "top" and for the uninstantiated
// "optimised", 1 for "single" below useSingle.
TEST_F(DecomposeCompositePassTest, VisitsModelsWithAUniqueChainThatMayBeOptimised) {
  vorsk::Model* top = model("top");
  vorsk::Model* single = model("single");
  vorsk::Model* shared = model("shared");
  vorsk::Model* kept = model("kept");
  vorsk::Model* optimised = model("optimised");
  modelBlock(top, "useSingle", single);
  modelBlock(top, "useShared1", shared);
  modelBlock(top, "useShared2", shared);
  setParam(kept, vorsk::A_SYNTH_OPTIMIZE, vorsk::A_FALSE);
  setParam(optimised, vorsk::A_SYNTH_OPTIMIZE, vorsk::A_TRUE);
  composite(top, "inTop");
  composite(single, "inSingle");
  composite(shared, "inShared");
  composite(kept, "inKept");
  composite(optimised, "inOptimised");
  block(top, "plain", test_design::kNoneBlock);

  vorsk::PassResults results = run();
  EXPECT_EQ(test_design::lines(decomposed),
            test_design::lines({"inTop frozen chain0", "inSingle frozen chain1", "inOptimised frozen chain0"}));
  EXPECT_FALSE(results.getPass<vorsk::GlobalTypePass>()->getImpl().frozen());
}

// With the only model excluded, the handler is never called, yet the freeze must still be undone
// at the end of the run.
TEST_F(DecomposeCompositePassTest, TheTypePassIsThawedAlsoWhenNoModelIsApplicable) {
  vorsk::Model* kept = model("kept");
  setParam(kept, vorsk::A_SYNTH_OPTIMIZE, vorsk::A_FALSE);
  composite(kept, "inKept");
  vorsk::PassResults results = run();
  EXPECT_TRUE(decomposed.empty());
  vorsk::GlobalTypePass* types = results.getPass<vorsk::GlobalTypePass>();
  EXPECT_FALSE(types->getImpl().frozen());
  // A second freeze would be a restriction were the pass still frozen.
  types->freeze(false);
  types->thaw();
}

// The blocks present at the start come first: a, b, c. Meanwhile a adds n1, b brings a back and c
// adds n2, which gives the tail n1, a, n2. The second visit to a runs no script, so the work comes
// to an end.
TEST_F(DecomposeCompositePassTest, CreatedAndChangedBlocksAreVisitedInTheirTurn) {
  vorsk::Model* top = model("top");
  composite(top, "a", {{"testCreate", "n1"}});
  // Changes a, which was visited already.
  composite(top, "b", {{"testTouch", "a"}});
  composite(top, "c", {{"testCreate", "n2"}});
  run();
  EXPECT_EQ(decomposed, (std::vector<std::string>{"a frozen chain0", "b frozen chain0", "c frozen chain0",
                                                  "n1 frozen chain0", "a frozen chain0", "n2 frozen chain0"}));
}

TEST_F(DecomposeCompositePassTest, BlocksDeletedBeforeTheirTurnAreNeverHandedOver) {
  vorsk::Model* top = model("top");
  // a creates n1; b deletes n1 (whose deletion the design does not report
  // to the pass) and c, which waits; then d deletes itself.
  composite(top, "a", {{"testCreate", "n1"}});
  composite(top, "b", {{"testDelete", "n1"}, {"testCreate", "n2"}});
  composite(top, "b2", {{"testDelete", "c"}});
  composite(top, "c");
  composite(top, "d", {{"testDeleteSelf", "yes"}, {"testTouch", "d"}});
  run();
  // n1 and c are missing since they were deleted while waiting. d appears once, although its
  // script also touches it, and n2 comes last as a block created during the run.
  EXPECT_EQ(decomposed, (std::vector<std::string>{"a frozen chain0", "b frozen chain0", "b2 frozen chain0",
                                                  "d frozen chain0", "n2 frozen chain0"}));
  EXPECT_EQ(top->getBlock(str("c")), nullptr);
  EXPECT_EQ(top->getBlock(str("d")), nullptr);
}

TEST_F(DecomposeCompositePassTest, AFailedTypeIdentificationIsReportedAndEndsTheKit) {
  // In this style the child process runs the test from its start instead of continuing from a fork
  // in the middle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vorsk::Model* top = model("top");
  composite(top, "t", {{"testThrow", "yes"}});
  // The statement runs in the child process, so taking the listener away there leaves the parent's
  // context as it was. The pattern expects the report first and the restriction, which ends the
  // process with code 1, after it.
  EXPECT_EXIT(
      {
        // Reported on standard error.
        ctx->setListener(nullptr);
        run();
      },
      ::testing::ExitedWithCode(1),
      "VORSK Error: BAD_TYPEID_WITH_BLOCK_INFO: blockName='t', blockType='testCompositeBlock', "
      "exception='std::bad_typeid', relatingTo='decompose composite handler'\\.\n"
      "VORSK restriction: 'false && \"bad_typeid decompose\\(\\)\"'");
}

} // namespace
