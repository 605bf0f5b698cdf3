// The fuse-float passes: when they act (device support for single-precision
// multiply-add, the feature switch, a unique reference chain), the order in
// which they hand blocks to their handlers, and what happens to blocks that
// handlers delete, create or change.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "device/device.h"
#include "test_design.h"
#include "util/feature_map.h"
#include "util/message_interface.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/corevalues.h"
#include "vorsk/passes/decompose/fusefloatpass.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"

namespace {

const char* const kFuseTestBlock = "testFuseBlock";

// Logs the call as "<pass> <block>" and, on the first call of the pass for
// the block, runs the block's test script.
void fuseScript(const char* pass, vorsk::Block& block, std::vector<std::string>* log) {
  const std::string entry = std::string(pass) + " " + block.getName()->toString();
  const bool first = std::find(log->begin(), log->end(), entry) == log->end();
  log->push_back(entry);
  if (first) test_design::runBlockScript(block);
}

class ScriptedSplit : public vorsk::FuseFloatSplitHandler {
public:
  explicit ScriptedSplit(std::vector<std::string>* log) : mLog(log) {}
  void fusefloatsplit(vorsk::Block& block, vorsk::GlobalTypePass&, const std::vector<const vorsk::Block*>&) const override {
    fuseScript("split", block, mLog);
  }

private:
  std::vector<std::string>* mLog;
};

class ScriptedJoin : public vorsk::FuseFloatJoinHandler {
public:
  explicit ScriptedJoin(std::vector<std::string>* log) : mLog(log) {}
  void fusefloatjoin(vorsk::Block& block, vorsk::GlobalTypePass&, const std::vector<const vorsk::Block*>&) const override {
    fuseScript("join", block, mLog);
  }

private:
  std::vector<std::string>* mLog;
};

class ScriptedNeg : public vorsk::FuseFloatNegHandler {
public:
  explicit ScriptedNeg(std::vector<std::string>* log) : mLog(log) {}
  void fusefloatneg(vorsk::Block& block, vorsk::GlobalTypePass&, const std::vector<const vorsk::Block*>&) const override {
    fuseScript("neg", block, mLog);
  }

private:
  std::vector<std::string>* mLog;
};

// Records the device factory's messages.
class RecordingDeviceMessages : public ::util::MessageInterface {
public:
  using ::util::MessageInterface::error;
  using ::util::MessageInterface::info;
  using ::util::MessageInterface::warning;
  void error(const std::string& id, const Parameters& parameters) override { errors.push_back({id, parameters}); }
  void warning(const std::string&, const Parameters&) override {}
  void info(const std::string&, const Parameters&) override {}
  std::vector<std::pair<std::string, Parameters>> errors;
};

class FuseFloatPassTest : public test_design::TypeDesignTest {
protected:
  FuseFloatPassTest() {
    vorsk::BlockClass* fuse = ctx->getBlockClass(str(kFuseTestBlock));
    fuse->registerOwned<vorsk::FuseFloatSplitHandler>(new ScriptedSplit(&handled));
    fuse->registerOwned<vorsk::FuseFloatJoinHandler>(new ScriptedJoin(&handled));
    fuse->registerOwned<vorsk::FuseFloatNegHandler>(new ScriptedNeg(&handled));
  }

  // A model whose device is of the family ("" for no device parameters).
  vorsk::Model* deviceModel(const std::string& name, const std::string& family) {
    vorsk::Model* m = model(name);
    if (!family.empty()) {
      setParam(m, vorsk::A_SYNTH_DEVICE_FAMILY, str(family));
      setParam(m, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str("fast"));
      setParam(m, vorsk::A_SYNTH_DEVICE_PART, str("auto"));
    }
    return m;
  }

  vorsk::Block* fuse(vorsk::Model* m, const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& script = {}) {
    vorsk::Block* b = block(m, name, kFuseTestBlock);
    for (const auto& [key, value] : script) b->setParam(str(key), str(value));
    return b;
  }

  void runPasses(const std::vector<std::string>& passes) {
    vorsk::PassScheduler scheduler;
    for (const std::string& pass : passes) scheduler.addPass(pass);
    scheduler.apply(design);
  }

  void runAllThree() {
    runPasses({vorsk::FuseFloatSplitPass::sName, vorsk::FuseFloatNegPass::sName, vorsk::FuseFloatJoinPass::sName});
  }

  std::vector<std::string> handled;
};

TEST_F(FuseFloatPassTest, OnlyADeviceWithSinglePrecisionMultiplyAddIsRewritten) {
  // Of the shipped families, only this one has single-precision
  // multiply-add.
  fuse(deviceModel("withHardFloat", "Helvane 10"), "yes");
  for (const char* family : {"Helvane IV", "Helvane V", "Quorvel V", "Dorsa II GX"}) {
    std::string name = family;
    std::replace(name.begin(), name.end(), ' ', '_');
    fuse(deviceModel(name, family), "no_" + name);
  }
  runAllThree();
  EXPECT_EQ(handled, (std::vector<std::string>{"split yes", "neg yes", "join yes"}));
}

TEST_F(FuseFloatPassTest, NothingHappensWithHardFloatingPointSwitchedOff) {
  const bool wasDefined = ::util::FeatureIsDefined("UseHardFloatingPoint");
  const bool was = ::util::GetFeatureBooleanWithDefault("UseHardFloatingPoint", true);
  ::util::SetFeatureBoolean("UseHardFloatingPoint", false);
  fuse(deviceModel("m", "Helvane 10"), "a");
  runAllThree();
  // Restored; an undefined switch reads as on, as true does.
  ::util::SetFeatureBoolean("UseHardFloatingPoint", wasDefined ? was : true);
  EXPECT_TRUE(handled.empty());
}

TEST_F(FuseFloatPassTest, AModelWithoutAUniqueReferenceChainIsLeftAlone) {
  vorsk::Model* top = deviceModel("top", "Helvane 10");
  vorsk::Model* shared = deviceModel("shared", "Helvane 10");
  modelBlock(top, "use1", shared);
  modelBlock(top, "use2", shared);
  fuse(shared, "inShared");
  fuse(top, "inTop");
  runAllThree();
  EXPECT_EQ(handled, (std::vector<std::string>{"split inTop", "neg inTop", "join inTop"}));
}

TEST_F(FuseFloatPassTest, AModelWithoutDeviceParametersIsLookedUpWithEmptyTexts) {
  RecordingDeviceMessages messages;
  device::setMessageInterface(&messages);
  fuse(deviceModel("m", ""), "a");
  runPasses({vorsk::FuseFloatSplitPass::sName});
  device::setMessageInterface(&::util::nullMessageInterface);
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0].first, "CANNOT_FIND_DEVICE");
  EXPECT_EQ(messages.errors[0].second.at("devicename"), "");
  EXPECT_TRUE(handled.empty());
}

TEST_F(FuseFloatPassTest, BlocksAreHandedOverInModelOrderAndDeletedOnesNeverAgain) {
  vorsk::Model* m = deviceModel("m", "Helvane 10");
  fuse(m, "a", {{"testDelete", "c"}});
  fuse(m, "b", {{"testTouch", "b"}, {"testDeleteSelf", "yes"}});
  fuse(m, "c");
  fuse(m, "d", {{"testCreate", "e"}});
  block(m, "plain", test_design::kNoneBlock);
  // Every block is marked, as other passes mark the blocks they record, so
  // that their changes are reported.
  for (vorsk::Block& b : *m) b.process(vorsk::Node::PF_NODE);
  runPasses({vorsk::FuseFloatSplitPass::sName});
  // The split pass visits each block of the model once; blocks created or
  // changed meanwhile are not handed over.
  EXPECT_EQ(handled, (std::vector<std::string>{"split a", "split b", "split d"}));
}

TEST_F(FuseFloatPassTest, NegationAlsoVisitsBlocksCreatedOrChangedWhileItRuns) {
  vorsk::Model* m = deviceModel("m", "Helvane 10");
  fuse(m, "a", {{"testCreate", "n1"}});
  // Changes a, visited before; changes itself and then deletes itself.
  fuse(m, "b", {{"testTouch", "a"}});
  fuse(m, "c", {{"testTouch", "c"}, {"testDeleteSelf", "yes"}});
  // Deletes n1 before its turn and creates n2.
  fuse(m, "d", {{"testDelete", "n1"}, {"testCreate", "n2"}});
  for (vorsk::Block& b : *m) b.process(vorsk::Node::PF_NODE);
  runPasses({vorsk::FuseFloatNegPass::sName});
  EXPECT_EQ(handled, (std::vector<std::string>{"neg a", "neg b", "neg c", "neg d", "neg a", "neg n2"}));
}

TEST_F(FuseFloatPassTest, AFailedTypeIdentificationIsReportedAndEndsTheKit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fuse(deviceModel("m", "Helvane 10"), "t", {{"testThrow", "yes"}});
  EXPECT_EXIT(
      {
        ctx->setListener(nullptr);
        runPasses({vorsk::FuseFloatJoinPass::sName});
      },
      ::testing::ExitedWithCode(1),
      "VORSK Error: BAD_TYPEID_WITH_BLOCK_INFO: blockName='t', blockType='testFuseBlock', "
      "exception='std::bad_typeid', relatingTo='fusefloatjoin handler'\\.\n"
      "VORSK restriction: 'false && \"bad_typeid fusefloatjoin\\(\\)\"'");
}

} // namespace
