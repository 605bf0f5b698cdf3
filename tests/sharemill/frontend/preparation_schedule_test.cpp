// The preparation's schedules: the passes it runs and their order (recorded
// by passes registered under the scheduled names), the feature that adds
// the block listing, a design without a marked model, a rejection by the
// input checks, the boundary record it returns and the registry it leaves.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "preparation_support.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/frontend/sharemill_preparation.h"
#include "util/feature_map.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/key_constants.h"
#include "mqx_common/modelgen_passes.h"
#include "vorsk/vorskutils.h"

namespace preparation_schedule {

using namespace prep_test;
using folder::SharemillPreparation;
using vorsk::Model;
using vorsk::Wire;

// The names the recorders stand for and the log of their runs.
std::vector<std::string>& recorderNames() {
  static std::vector<std::string> names;
  return names;
}
std::vector<std::string>& runLog() {
  static std::vector<std::string> log;
  return log;
}

// A pass that only logs the name it was registered under.
class Recorder : public vorsk::Pass {
public:
  explicit Recorder(std::string name) : m_name(std::move(name)) {}
  const vorsk::internal::DefaultParamSettings& __get_class_default_param_settings() const override {
    static vorsk::internal::DefaultParamSettings settings;
    return settings;
  }
  std::string getName() const override { return m_name; }
  void apply(vorsk::PassContext&) override { runLog().push_back(m_name); }

private:
  std::string m_name;
};

constexpr std::size_t kMaxRecorders = 40;
template <std::size_t I> vorsk::Pass* createRecorder() { return new Recorder(recorderNames().at(I)); }
template <std::size_t... I>
constexpr std::array<vorsk::internal::PassCreateFunction, sizeof...(I)> recorderFactories(std::index_sequence<I...>) {
  return {&createRecorder<I>...};
}

// Registers a recorder under each name (in place of the real pass).
void registerRecorders(const std::vector<std::string>& names) {
  static vorsk::internal::DefaultParamSettings settings;
  static const auto factories = recorderFactories(std::make_index_sequence<kMaxRecorders>());
  for (const std::string& name : names) {
    auto& known = recorderNames();
    auto at = std::find(known.begin(), known.end(), name);
    if (at == known.end()) {
      ASSERT_LT(known.size(), kMaxRecorders);
      known.push_back(name);
      at = known.end() - 1;
    }
    vorsk::internal::registerPass(name, factories[static_cast<std::size_t>(at - known.begin())], &settings);
  }
}

// The real passes under every name again.
void registerRealPasses(vorsk::Context* ctx) {
  vorsk::internal::registerBuiltinPasses();
  init_sharemill_passes(ctx);
}

const std::vector<std::string> kSingles = {"SetFoldingHierToplevelFlagPass", "FolderInputCheckingPass",
                                           "PropagateFoldingOptionsPass"};
const std::vector<std::string> kMain = {
    "RemoveResShareFoldingPass",     "ExtractCoreForFoldingPass",   "FlattenPreFoldingPass",
    "DeadModelPass",                 "SplitComponentwiseVectorsPass", "DeadModelPass",
    "UnrollScheduledModelPass",      "UnrollAggregateCrossModelPass", "UnrollAggregatePass",
    "UnrollVectorCrossModelPass",    "UnrollVectorPass",            "UnrollComplexCrossModelPass",
    "UnrollComplexPass",             "ElideUnpackPass",             "AggressiveDeadBlockPass",
    "SplitAddersPass",               "SimplifyParamsPass",          "RemoveNoOpConvertsPass",
    "FolderWideningPass",            "AggressiveDeadBlockPass",     "FolderLiftWidenedPass",
    "FolderMappingPass",             "ConstSplitPass",              "ElideReadyBlocksPass",
    "FlagReadyOnChannelOutPass"};

class PreparationSchedule : public kitgen::KitTest {
protected:
  void TearDown() override {
    util::SetFeatureBoolean("GenALUUnitsList", false);
    registerRealPasses(ctx);
    runLog().clear();
  }

  // A marked channel subsystem "m" adding its two inputs.
  Model* channelAdder() {
    Model* m = markedModel(*this, "m");
    ChannelFrame frame = openFrame(*this, m, {sfix(8, 3), ufix(6, 2)});
    closeFrame(*this, m, frame, {prim(m, "a", vorsk::A_ADD_BLOCK, {frame.data[0], frame.data[1]})});
    return m;
  }
};

TEST_F(PreparationSchedule, SinglePassSchedulersThenTheMainScheduleInOrder) {
  channelAdder();
  for (const bool listing : {false, true}) {
    SCOPED_TRACE(listing);
    util::SetFeatureBoolean("GenALUUnitsList", listing);
    registerRealPasses(ctx);
    std::vector<std::string> all = kSingles;
    all.insert(all.end(), kMain.begin(), kMain.end());
    all.push_back("BlockAnalysisPass");
    registerRecorders(all);
    runLog().clear();
    SharemillPreparation::runSchedules(design);
    std::vector<std::string> expected = kSingles;
    expected.insert(expected.end(), kMain.begin(), kMain.end());
    if (listing) {
      // The listing runs between the constant splitting and the ready-block
      // elision.
      auto at = expected.begin() + static_cast<long>(kSingles.size()) + 23;
      ASSERT_EQ(*(at - 1), "ConstSplitPass");
      expected.insert(at, "BlockAnalysisPass");
    }
    EXPECT_EQ(runLog(), expected);
    EXPECT_EQ(runLog().size(), listing ? 29u : 28u);
    std::vector<std::string> main(expected.begin() + 3, expected.end());
    EXPECT_EQ(SharemillPreparation::mainSchedule(), main);
  }
}

TEST_F(PreparationSchedule, AnInputCheckRejectionKeepsTheFlagsAndRunsNothingMore) {
  Model* m = channelAdder();
  block(m, "gp", vorsk::A_SIGNAL_IN_BLOCK);
  registerRealPasses(ctx);
  registerRecorders(std::vector<std::string>(kMain.begin(), kMain.end()));
  runLog().clear();
  EXPECT_THROW(SharemillPreparation::runSchedules(design), folder::SharemillException);
  EXPECT_TRUE(runLog().empty());
  EXPECT_EQ(paramText(*m, key(vorsk::A_FOLDING_IS_HIER_TOPLEVEL)), "true");
}

TEST_F(PreparationSchedule, OnlyTheKitsTrueMarksAModel) {
  Model* m = markedModel(*this, "m");
  EXPECT_TRUE(SharemillPreparation::determineIfFoldingRequired(design));
  set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, key(vorsk::A_FALSE));
  EXPECT_FALSE(SharemillPreparation::determineIfFoldingRequired(design));
  set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, str("yes"));
  EXPECT_FALSE(SharemillPreparation::determineIfFoldingRequired(design));
  // A later marked model counts as well.
  markedModel(*this, "n");
  EXPECT_TRUE(SharemillPreparation::determineIfFoldingRequired(design));
}

// The registry is never emptied, so a process that never registered the
// folder's passes checks that a design without a marked model registers
// none of them.
TEST_F(PreparationSchedule, WithoutAMarkedModelNothingIsRegisteredOrChanged) {
  Model* plain = markedModel(*this, "plain");
  set(plain, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, key(vorsk::A_FALSE));
  output(plain, "q", constant(plain, "c", num(3L), ufix(4, 0)));
  const std::vector<std::string> before = paramList(*plain);
  const std::vector<std::string> blocksBefore = blockNames(*plain);
  // The check runs in a fresh process of this test alone.
  auto prepare = [&] {
    int status = 0;
    const vorsk::BoundaryUnrollMappingStateItem item = SharemillPreparation::doPreProcessing(design);
    for (const char* name : {"SetFoldingHierToplevelFlagPass", "FolderWideningPass", "DecomposeWideUnitsPass",
                             "FlattenFoldedPass", "CModelGenPass"})
      if (vorsk::internal::passFactoryRegistry().count(name)) status |= 1;
    if (item.getInputUnrollMapping(plain).toValue() != vorsk::UnrollMappings().toValue()) status |= 2;
    if (paramList(*plain) != before || blockNames(*plain) != blocksBefore) status |= 4;
    std::exit(status);
  };
  // 1: a folder pass registered, 2: the item not empty, 4: the design changed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(prepare(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PreparationSchedule, TheItemHoldsWhatTheCrossModelUnrollingRecorded) {
  // A marked subsystem whose channel carries a vector and a complex value.
  Model* m = markedModel(*this, "m");
  NumTypeSpec complexType = sfix(6, 2);
  complexType.setComplex(true);
  ChannelFrame frame = openFrame(*this, m, {vectorType(*this, 3, ufix(5, 1)), complexType, sfix(4, 0)});
  closeFrame(*this, m, frame,
             {prim(m, "dv", vorsk::A_DELAY_BLOCK, {frame.data[0]}), prim(m, "dc", vorsk::A_DELAY_BLOCK, {frame.data[1]}),
              prim(m, "a", vorsk::A_ADD_BLOCK, {frame.data[2], frame.data[2]})});
  // The oracle: the same passes on a copy, up to the last cross-model
  // unrolling, with a record of its own.
  vorsk::Design copy(ctx);
  vorsk::VorskUtils::cloneDesign(copy, design, nullptr);
  registerRealPasses(ctx);
  runPasses(copy, kSingles);
  vorsk::PassSchedulerState state;
  vorsk::BoundaryUnrollMappingStateItem expected;
  state.setItemOfState(vorsk::A_BOUNDARY_UNROLL_STATE_KEY.get(ctx), &expected);
  vorsk::PassScheduler scheduler(&state);
  const std::vector<std::string> main = SharemillPreparation::mainSchedule();
  const auto last = std::find(main.begin(), main.end(), "UnrollComplexPass");
  ASSERT_NE(last, main.end());
  for (auto it = main.begin(); it != last + 1; ++it) scheduler.addPass(*it, vorsk::ParamContext());
  scheduler.apply(copy);

  const vorsk::BoundaryUnrollMappingStateItem item = SharemillPreparation::doPreProcessing(design);
  auto text = [](const vorsk::UnrollMappings& mappings) { return mappings.toValue()->toString(); };
  const std::string empty = text(vorsk::UnrollMappings());
  int recorded = 0;
  for (Model& model : copy) {
    const std::string name = model.getName()->toString();
    Model* same = findModel(design, name);
    const std::string in = text(expected.getInputUnrollMapping(&model));
    const std::string out = text(expected.getOutputUnrollMapping(&model));
    recorded += in != empty;
    recorded += out != empty;
    if (!same) {
      EXPECT_EQ(in, empty) << name;
      continue;
    }
    EXPECT_EQ(text(item.getInputUnrollMapping(same)), in) << name;
    EXPECT_EQ(text(item.getOutputUnrollMapping(same)), out) << name;
  }
  EXPECT_GT(recorded, 0) << "the vector and complex boundary was recorded";
}

TEST_F(PreparationSchedule, ASecondCallLeavesTheRegistryAsTheFirstDid) {
  auto snapshot = [] {
    std::vector<std::pair<std::string, vorsk::internal::PassCreateFunction>> entries(
        vorsk::internal::passFactoryRegistry().begin(), vorsk::internal::passFactoryRegistry().end());
    return entries;
  };
  channelAdder();
  vorsk::Design second(ctx);
  vorsk::VorskUtils::cloneDesign(second, design, nullptr);
  SharemillPreparation::doPreProcessing(design);
  const auto first = snapshot();
  for (const char* name : {"FolderWideningPass", "FolderLiftWidenedPass", "FolderMappingPass",
                           "DecomposeWideUnitsPass", "FlattenFoldedPass", "CModelGenPass"})
    EXPECT_EQ(vorsk::internal::passFactoryRegistry().count(name), 1u) << name;
  SharemillPreparation::doPreProcessing(second);
  EXPECT_EQ(snapshot(), first);
}

} // namespace preparation_schedule
