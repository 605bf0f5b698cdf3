// The folding entry points: the checks of the folding settings (one keyed
// error per bad setting, in a fixed order, before the model is changed),
// the folding factor on the model and the models above it, "target_fmax",
// several marked models, the folder's exceptions as keyed errors, and
// runALUFoldingGeneration.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>

#include "flow_support.h"
#include "mqx_common/modelgen_context.h"
#include "sharemill/backend/folder_generation.h"
#include "sharemill/core/folder_log.h"
#include "sharemill_support.h"
#include "util/feature_map.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/wire.h"
#include "emitkit/generation_impl.h"

namespace entry_points_tests {

using namespace flow_test;
using vorsk::PureValueRef;
namespace fs = boost::filesystem;

std::string nameOf(const vorsk::Node& n) { return vorsk::util::parseName(n.getName()); }

// TearDown runs before the members are destroyed, so the recorded errors can still be read there.
// The members then end in reverse order, which takes the kit listener out before the message
// handler.
class EntryPoints : public kitgen::KitTest {
protected:
  // Removes every model, for the next row of a table.
  void clearDesign() {
    // The pointers are gathered first, because deleting a model inside the loop over the design
    // would pull it from under the iterator.
    std::vector<vorsk::Model*> models;
    for (vorsk::Model& model : design) models.push_back(&model);
    for (vorsk::Model* model : models) delete model;
  }
  std::string param(const vorsk::Node& n, const vorsk::StaticString& k) const {
    const auto v = n.getParam(key(k));
    return v.valid() ? v->toString() : "<none>";
  }
  // No folding run here, nor the generation of its result, reports an error
  // through the kit.
  void TearDown() override { EXPECT_EQ(kit.errors(), std::vector<std::string>{}); }
  sharemill_test::ScratchDir scratch{true};
  MessageRecorder recorder;
  KitMessageRecorder kit{ctx};
};

// Rows with two bad settings pin the order of the checks: sample rate before clock rate, channel
// count before latency, latency before clock rate. Each row starts from valid settings, so the
// error comes from what its change wrote.
TEST_F(EntryPoints, BadSettingsAreReportedOneAtATimeInOrder) {
  struct Row {
    const char* what;
    std::function<void(EntryPoints&, vorsk::Model*)> change;
    std::string id;
    std::vector<std::string> inText;
    // The error comes before the model is changed.
    bool beforeChanges = true;
  };
  // The key is captured by reference, so it must outlive the table; the number is copied.
  const auto setNum = [](const vorsk::StaticString& k, double v) {
    return [&k, v](EntryPoints& t, vorsk::Model* m) { t.set(m, k, t.num(v)); };
  };
  const auto setStr = [](const vorsk::StaticString& k) {
    return [&k](EntryPoints& t, vorsk::Model* m) { t.set(m, k, t.str("many")); };
  };
  // Both changes are captured by copy, since the lambdas passed in are temporaries that are gone
  // when the row runs. The comma runs a before b.
  const auto both = [](auto a, auto b) {
    return [a, b](EntryPoints& t, vorsk::Model* m) { a(t, m), b(t, m); };
  };
  // Clock 1e12 over sample rate 1e-3 gives 1e15, far above the largest int, and is reported as a
  // bad clock rate, not as a bad ratio. 200 / 60 = 3.33 and 100.5 / 2 = 50.25 do fit an int but
  // are not whole; their text must show both rates with two decimals. Latency -1 passes the
  // setting checks and fails only in the scheduling, so that row skips the test for an unchanged
  // model.
  const std::vector<Row> rows{
      {"sample rate a text", setStr(vorsk::A_FOLDING_SAMPLE_RATE), "ALUFOLDING_SAMPLE_RATE_INVALID", {}},
      {"sample rate and clock rate texts", both(setStr(vorsk::A_FOLDING_SAMPLE_RATE), setStr(vorsk::A_SYNTH_CLOCK_FREQ)),
       "ALUFOLDING_SAMPLE_RATE_INVALID", {}},
      {"sample rate 0", setNum(vorsk::A_FOLDING_SAMPLE_RATE, 0.0), "ALUFOLDING_SAMPLE_RATE_INVALID", {}},
      {"negative sample rate", setNum(vorsk::A_FOLDING_SAMPLE_RATE, -10.0), "ALUFOLDING_SAMPLE_RATE_INVALID", {}},
      {"infinite sample rate", setNum(vorsk::A_FOLDING_SAMPLE_RATE, INFINITY), "ALUFOLDING_SAMPLE_RATE_INVALID", {}},
      {"no channel count", [](EntryPoints& t, vorsk::Model* m) { t.set(m, vorsk::A_FOLDING_NUM_CHANNELS, PureValueRef()); },
       "ALUFOLDING_NUM_CHANNELS_INVALID", {}},
      {"channel count 0", setNum(vorsk::A_FOLDING_NUM_CHANNELS, 0.0), "ALUFOLDING_NUM_CHANNELS_INVALID", {}},
      {"channel count 2.5 and a latency text",
       both(setNum(vorsk::A_FOLDING_NUM_CHANNELS, 2.5), setStr(vorsk::A_FOLDING_MAX_LATENCY)),
       "ALUFOLDING_NUM_CHANNELS_INVALID", {}},
      {"latency -1: accepted, then no schedule meets it", setNum(vorsk::A_FOLDING_MAX_LATENCY, -1.0),
       "ALUFOLDING_EXCEPTION", {"latency constraint"}, false},
      {"latency 2.5", setNum(vorsk::A_FOLDING_MAX_LATENCY, 2.5), "ALUFOLDING_LATENCY_CONSTRAINT_INVALID", {}},
      {"latency and clock rate texts", both(setStr(vorsk::A_FOLDING_MAX_LATENCY), setStr(vorsk::A_SYNTH_CLOCK_FREQ)),
       "ALUFOLDING_LATENCY_CONSTRAINT_INVALID", {}},
      {"clock rate a text", setStr(vorsk::A_SYNTH_CLOCK_FREQ), "ALUFOLDING_CLOCK_RATE_INVALID", {}},
      {"clock rate 0", setNum(vorsk::A_SYNTH_CLOCK_FREQ, 0.0), "ALUFOLDING_CLOCK_RATE_INVALID", {}},
      {"a ratio beyond the int range",
       both(setNum(vorsk::A_SYNTH_CLOCK_FREQ, 1e12), setNum(vorsk::A_FOLDING_SAMPLE_RATE, 1e-3)),
       "ALUFOLDING_CLOCK_RATE_INVALID", {}},
      {"clock 200, sample rate 60",
       both(setNum(vorsk::A_SYNTH_CLOCK_FREQ, 200.0), setNum(vorsk::A_FOLDING_SAMPLE_RATE, 60.0)),
       "ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE", {"200.00", "60.00"}},
      {"clock 100.5, sample rate 2",
       both(setNum(vorsk::A_SYNTH_CLOCK_FREQ, 100.5), setNum(vorsk::A_FOLDING_SAMPLE_RATE, 2.0)),
       "ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE", {"100.50", "2.00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows all build a model named "m", so the one of the row before has to go first.
    clearDesign();
    FoldingSettings settings;
    settings.packetBegin = true;  // the preparation asks for it with several channels
    vorsk::Model* m = filterModel(*this, "m", 2, settings);
    row.change(*this, m);
    // When nothing is thrown, the id is empty and the comparison below fails, so a bad setting
    // that is accepted shows up too.
    const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
    EXPECT_EQ(id, row.id) << text;
    for (const std::string& part : row.inText) EXPECT_NE(text.find(part), std::string::npos) << text;
    if (!row.beforeChanges) continue;
    // Nothing of the model was changed by the checks.
    for (const vorsk::Model& model : design) EXPECT_EQ(param(model, vorsk::A_FOLDING_FOLDING_FACTOR), "<none>");
    EXPECT_EQ(prep_test::findModel(design, "wideModel_folded"), nullptr);
  }
}

// The first row has the plain ratio 240 / 10 = 24. In the second, 30.0000000003 / 1 is off a whole
// number by 3e-10 and must still count as 30.
TEST_F(EntryPoints, TheFoldingFactorGoesOnTheModelAndItsAncestors) {
  struct Row {
    double clock, sample;
    int factor;
    // The padding setting expected on the top after folding; "true" also makes the test set it on
    // the inner model.
    std::string pad;
  };
  for (const Row& row : {Row{240.0, 10.0, 24, "true"}, Row{30.0000000003, 1.0, 30, "<none>"}}) {
    SCOPED_TRACE(row.factor);
    clearDesign();
    FoldingSettings settings;
    settings.clockRate = row.clock;
    settings.sampleRate = row.sample;
    // Built as no root, because the wrapper above it becomes the root.
    vorsk::Model* m = filterModel(*this, "m", 2, settings, false);
    if (row.pad == "true") set(m, vorsk::A_FOLDING_PAD_INPUTS, vorsk::A_TRUE);
    // The top starts with a padding value of its own, "earlier", so a value copied up, or removed
    // because the inner model has none, can be told from one left alone.
    vorsk::Model* top = wrapModel(*this, m, "top");
    set(top, vorsk::A_FOLDING_PAD_INPUTS, str("earlier"));
    folder::DoFolding(design);
    std::vector<const vorsk::Model*> factored;
    for (const vorsk::Model& model : design)
      if (param(model, vorsk::A_FOLDING_FOLDING_FACTOR) == std::to_string(row.factor)) factored.push_back(&model);
    // A lower bound: the top counts as one, and at least one more model must carry the factor.
    EXPECT_GE(factored.size(), 2u);
    EXPECT_EQ(param(*top, vorsk::A_FOLDING_FOLDING_FACTOR), std::to_string(row.factor));
    EXPECT_EQ(param(*top, vorsk::A_FOLDING_PAD_INPUTS), row.pad) << "the model's setting, also none, is copied up";
    // Every hierarchy top is marked to be flattened.
    int tops = 0;
    for (const vorsk::Model& model : design)
      if (vorsk::util::hasParamValue(model, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) {
        ++tops;
        EXPECT_TRUE(vorsk::util::hasParamValue(model, vorsk::A_MODEL_TO_BE_FLATTENED, vorsk::A_TRUE));
      }
    EXPECT_EQ(tops, 1);
  }
}

// The feature is switched on as in the next test, which does find "target_fmax", so the missing
// files here are tied to the mark being false.
TEST_F(EntryPoints, WithoutAMarkedModelNothingIsFoldedOrWritten) {
  util::SetFeatureBoolean("FolderTesting", true);
  vorsk::Model* m = filterModel(*this, "m", 2, {});
  set(m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_FALSE);
  // An equal model count shows that no folded model was added, and an equal block count that none
  // was added to or taken from the marked one.
  const std::size_t models = design.size();
  const std::size_t blocks = m->size();
  const vorsk::BoundaryUnrollMappingStateItem item = folder::DoFolding(design);
  util::RemoveFeature("FolderTesting");
  EXPECT_EQ(design.size(), models);
  EXPECT_EQ(m->size(), blocks);
  EXPECT_FALSE(fs::exists("target_fmax"));
  EXPECT_FALSE(fs::exists("sharemill.log"));
  EXPECT_TRUE(item.getInputUnrollMapping(m).getUnrolledPortNameList(str("x0")).empty());
}

// The two models differ in clock rate, 240 and 480, so the content of "target_fmax" tells which
// was handled last. Their factors are 24 and 48.
TEST_F(EntryPoints, TwoMarkedModelsAreFoldedInOrderAndAFailureKeepsTheFirst) {
  util::SetFeatureBoolean("FolderTesting", true);
  FoldingSettings first, second;
  second.clockRate = 480.0;
  filterModel(*this, "a", 2, first);
  vorsk::Model* b = filterModel(*this, "b", 2, second);
  folder::DoFolding(design);
  EXPECT_EQ(kitgen::readFile("target_fmax"), "480") << "the last model's clock rate";
  int folded = 0;
  for (const vorsk::Model& model : design)
    if (nameOf(model).find("_folded") != std::string::npos) ++folded;
  EXPECT_EQ(folded, 2);
  (void)b;

  // A failure on the second model leaves the first folded.
  clearDesign();
  // The design was cleared above, so folded models of the first run cannot enter the second count.
  filterModel(*this, "a", 2, first);
  vorsk::Model* bad = filterModel(*this, "b", 2, second);
  set(bad, vorsk::A_SYNTH_CLOCK_FREQ, num(485.0));
  // 485 / 10 = 48.5 is not whole, so the second model fails its ratio check after the first has
  // been folded.
  const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
  util::RemoveFeature("FolderTesting");
  EXPECT_EQ(id, "ALUFOLDING_CLOCK_RATE_NOT_INT_MULTIPLE");
  // The rate of the failing model is in the file, so it is written before the ratio error leaves
  // DoFolding.
  EXPECT_EQ(kitgen::readFile("target_fmax"), "485");
  folded = 0;
  for (const vorsk::Model& model : design)
    if (nameOf(model).find("_folded") != std::string::npos) ++folded;
  EXPECT_EQ(folded, 1);
}

// Packet begin is left off with two channels. The settings themselves are valid, so the failure
// comes from the folder and arrives under the general id, with the folder's own words in the text.
TEST_F(EntryPoints, TheFoldersExceptionsAreReportedWithTheirMessage) {
  FoldingSettings settings;
  settings.channels = 2;  // several channels need packet-begin signals
  filterModel(*this, "m", 2, settings);
  const auto [id, text] = errorOf([&] { folder::DoFolding(design); });
  EXPECT_EQ(id, "ALUFOLDING_EXCEPTION");
  EXPECT_NE(text.find("Start of Packet Signal"), std::string::npos) << text;
  // The global log pointer must be null after an exception as well, or later code would find the
  // log of a run that has ended.
  EXPECT_EQ(folder::g_folderLog, nullptr);
}

TEST_F(EntryPoints, TheGenerationOfAFoldedInstanceCarriesTheLiftedInterface) {
  vorsk::Model* m = filterModel(*this, "m", 2, {}, false);
  vorsk::Model* top = wrapModel(*this, m, "top");
  // The path of instances that leads from the top to the model, here a single block. The expected
  // types and domains below are computed from this same chain.
  const std::vector<const vorsk::Block*> chain{top->getBlock(str("inst"))};
  const std::size_t models = design.size();
  vorsk::CModelGenContext context;
  // The context belongs to the test and outlives the call, so its database can be searched for the
  // core model afterwards.
  const vorsk::ScheduledModelHandle handle = folder::runALUFoldingGeneration(context, *m, chain);
  ASSERT_TRUE(handle.valid());
  EXPECT_EQ(design.size(), models) << "the design is not changed";
  // The model keeps its folding mark after the generation.
  EXPECT_TRUE(vorsk::util::hasParamValue(*m, vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD, vorsk::A_TRUE));
  ASSERT_NE(handle.getOriginalModelTypes(), nullptr);
  // The handle must carry the types seen through the instance chain, so they are compared with a
  // direct computation for the same model and chain; the domains are checked likewise.
  EXPECT_EQ(handle.getOriginalModelTypes()->getInputPortType(str("x0"))->toString(),
            vorsk::generation_internal::getOriginalModelTypes(*m, chain).getInputPortType(str("x0"))->toString());
  ASSERT_NE(handle.getOriginalModelDomains(), nullptr);
  EXPECT_EQ(handle.getOriginalModelDomains()->toValue(),
            vorsk::generation_internal::getOriginalModelDomains(*m, chain).toValue());
  // The lookup uses the model that was passed in, not a folded one.
  EXPECT_NE(context.getCModelDatabase().getCModel(m), nullptr) << "recorded under the model";
  EXPECT_EQ(folder::g_folderLog, nullptr);
}

} // namespace entry_points_tests
