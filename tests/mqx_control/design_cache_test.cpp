// The design cache over several runs of one model in one process, and the
// folding-mode check. Each run compiles the host model, creates the block
// tree, translates it into a design, runs the three clean-up passes, sets
// the generation attributes, checks the cache, writes the cache file, gives
// the subsystems their models (the IP dispatch) and applies the results,
// in the order of the control block's start.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_model.h"
#include "design_cache.h"
#include "feature_settings.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "temp_dir.h"
#include "tree_fixture.h"
#include "util/feature_map.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/passes/flatten/deadblockpass.h"
#include "vorsk/passes/flatten/elidefromgotopass.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/xmlservices.h"

namespace {

using namespace mctl_test;

// What differs between the runs of the model.
struct Shape {
  double gainA = 3;       // the gain inside top/A
  double innerGain = 5;   // the gain inside top/P/inner
  bool withD = false;     // a subsystem top/D
  bool unsupportedInC = false; // an unsupported block inside top/C
  bool styledParent = false; // top/P holds a synthesis-info block
};

// A subsystem whose constant goes through a gain to its output.
void gainSystem(simhost::Model& m, const std::string& path, double gain) {
  m.addSubsystem(path);
  auto& k = addPrimitive(m, path + "/k", "Constant", 0, 1, "sfix16_En8").param("value", "1.5");
  auto& g = addPrimitive(m, path + "/g", "ConstMult", 1, 1, "sfix24_En8").param("value", std::to_string(gain));
  auto& o = m.addOutport(path + "/o", 1);
  m.connect(k.out(0), g.in(0));
  m.connect(g.out(0), o.in(0));
}

void buildModel(simhost::Model& m, const Shape& s) {
  addDesign(m);
  gainSystem(m, "top/A", s.gainA);
  gainSystem(m, "top/B", 2);
  gainSystem(m, "top/C", 4);
  if (s.unsupportedInC) {
    // A primitive kind that the kit does not support, on the way to a
    // second output.
    auto& u = addPrimitive(m, "top/C/u", "Kind27", 1, 1, "sfix16_En8");
    auto& o2 = m.addOutport("top/C/o2", 2);
    m.connect(m.find("top/C/k")->out(0), u.in(0));
    m.connect(u.out(0), o2.in(0));
  }
  if (s.withD) gainSystem(m, "top/D", 6);
  m.addSubsystem("top/P");
  if (s.styledParent) addPrimitive(m, "top/P/synth", "SynthInfo", 0, 0).param("style", "1");
  gainSystem(m, "top/P/inner", s.innerGain);
}

// Every message of the handler, with its severity.
class MessageRecord : public OSRLAMessageHandler {
public:
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    entries.push_back(std::to_string(severity) + " " + id + ": " + text);
  }
  std::vector<std::string> entries;
};

// One run of the model: features from the given structure fields (none:
// no variable), the cache file in the folder, the language attribute. The
// kit's diagnostics go to the message handler while the run lasts, as in
// the control block's start.
struct ModelRun {
  simhost::Model m{"top"};
  MessageRecord messages;
  std::unique_ptr<TreeRun> run;
  std::unique_ptr<OSRLAContextListener> listener;
  std::unique_ptr<vorsk::Design> design;
  std::unique_ptr<CacheCheckState> state;
  std::string console;

  ModelRun(const Shape& shape, const std::filesystem::path& folder, const std::map<std::string, bool>& features,
      const std::string& language = "VHDL") {
    buildModel(m, shape);
    run = std::make_unique<TreeRun>(m);
    if (!run->problem().empty()) {
      ADD_FAILURE() << run->problem();
      return;
    }
    const matlab::ArrayPtr list = run->blockList();
    EXPECT_EQ(run->create(list.get()), 0);
    CreatePorts(run->S, list.get(), run->handles);
    setFeatures(features);
    loadFeaturesFromWorkspace();
    run->sim.host().clearConsole();

    vorsk::Context* ctx = vorsk::ContextMgr::get();
    listener = std::make_unique<OSRLAContextListener>(*ctx, &messages);
    design = std::make_unique<vorsk::Design>(ctx);
    auto text = [&](const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx)); };
    design->setParam(vorsk::A_DESIGN_GENERATOR.get(ctx), text("Ostrel 16.0 b211 "));
    run->top()->AddModelToHierarchy(*design);
    vorsk::PassScheduler passes;
    passes.addPass(vorsk::ElideFromGotoPass::sName);
    passes.addPass(vorsk::AggressiveDeadBlockPass::sName);
    passes.addPass(vorsk::ElideTerminalPass::sName);
    passes.apply(*design);
    const std::string rtl = folder.string();
    design->setParam(vorsk::A_GENERATE_OUTPUT_PATH.get(ctx), text(rtl));
    design->setParam(vorsk::A_GENERATE_ABSOLUTE_OUTPUT_PATH.get(ctx), text("/work/" + rtl));
    design->setParam(vorsk::A_GENERATE_SUB_PATH.get(ctx), text("top"));
    design->setParam(vorsk::A_GENERATE_LANGUAGE.get(ctx), text(language));

    const std::string cacheFile = (folder / "top_simulink.xml").string();
    state = std::make_unique<CacheCheckState>();
    readDesignCache(*state, *design, run->top(), cacheFile);
    {
      std::ofstream out(cacheFile, std::ios::binary);
      vorsk::XMLServices().toXML(out, *design);
      out.flush();
      EXPECT_TRUE(out.good());
    }
    run->top()->ApplyToAllBlocks(buildBlockModel, run->S);
    const char* status = ssGetErrorStatus(run->S);
    EXPECT_EQ(status ? std::string(status) : "", "");
    applyCacheResults(*state);
    console = run->sim.host().console();
  }
  ~ModelRun() {
    // The kit objects go while the run's context is current.
    state.reset();
    design.reset();
    listener.reset();
    run.reset();
    util::ClearFeatures();
  }
  ModelRun(const ModelRun&) = delete;
  ModelRun& operator=(const ModelRun&) = delete;

  void setFeatures(const std::map<std::string, bool>& features) {
    if (features.empty()) return;
    std::vector<const char*> names;
    for (const auto& f : features) names.push_back(f.first.c_str());
    mxArray* s = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
    for (const auto& [name, on] : features) mxSetField(s, 0, name.c_str(), mxCreateLogicalScalar(on));
    EXPECT_TRUE(run->sim.host().setVariable("base", "OSRLA_Features", s));
    mxDestroyArray(s);
  }

  // The results by subsystem path: the reason, or "" for a valid cache.
  std::map<std::string, std::string> verdicts() const {
    std::map<std::string, std::string> out;
    for (const CacheResult& r : state->results) {
      EXPECT_EQ(r.regenerate, !r.reason.empty()) << r.subsystem->m_path;
      out[r.subsystem->m_path] = r.reason;
    }
    return out;
  }
  int level(const std::string& path) const {
    auto* s = dynamic_cast<TSubSystemBlock*>(run->node(path));
    EXPECT_NE(s, nullptr) << path;
    if (!s || !s->GetModel()) return -1;
    return s->GetModel()->GetGenerationLevel();
  }
  bool printed(const std::string& line) const { return console.find(line + "\n") != std::string::npos; }
  // The messages of the kit's XML services.
  std::vector<std::string> xmlMessages() const {
    std::vector<std::string> out;
    for (const std::string& e : messages.entries)
      if (e.find(" XML_") != std::string::npos) out.push_back(e);
    return out;
  }
};

const std::map<std::string, bool> kCaching{{"EnableCaching", true}, {"LogCaching", true}};

std::map<std::string, std::string> all(const std::string& reason, bool withD = false) {
  std::map<std::string, std::string> v{{"top", reason},   {"top/A", reason}, {"top/B", reason},
                                       {"top/C", reason}, {"top/P", reason}, {"top/P/inner", reason}};
  if (withD) v["top/D"] = reason;
  return v;
}

TEST(DesignCache, CachingOffAndTheFirstRunRegenerateEverySubsystem) {
  TempDir dir;
  {
    // Caching off (the default), nothing printed.
    ModelRun off(Shape{}, dir.path(), {});
    EXPECT_EQ(off.verdicts(), all("caching disabled"));
    for (const auto& [path, reason] : off.verdicts()) EXPECT_EQ(off.level(path), 4) << path;
    EXPECT_EQ(off.console.find("OSRLA:"), std::string::npos) << off.console;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "top_simulink.xml"));
  }
  // Logging alone prints the decisions, caching still off although the file
  // of the run before is there.
  ModelRun logged(Shape{}, dir.path(), {{"LogCaching", true}});
  EXPECT_EQ(logged.verdicts(), all("caching disabled"));
  EXPECT_TRUE(logged.printed("OSRLA: Caching is disabled."));
  EXPECT_FALSE(logged.printed("OSRLA: Cannot read cache file, caching disabled."));
  EXPECT_TRUE(logged.printed("OSRLA: Generation enabled for 'top/A' (caching disabled)"));

  // Caching on in a folder without a cache file: it cannot read.
  TempDir fresh;
  ModelRun first(Shape{}, fresh.path(), kCaching);
  EXPECT_EQ(first.verdicts(), all("caching disabled"));
  EXPECT_TRUE(first.printed("OSRLA: Caching is enabled."));
  EXPECT_TRUE(first.printed("OSRLA: Cannot read cache file, caching disabled."));
  for (const auto& [path, reason] : first.verdicts()) {
    EXPECT_EQ(first.level(path), 4) << path;
    EXPECT_TRUE(first.printed("OSRLA: Generation enabled for '" + path + "' (caching disabled)")) << path;
  }
}

TEST(DesignCache, ASecondRunReusesTheCacheAndAThirdRegeneratesOnlyWhatChanged) {
  TempDir dir;
  { ModelRun first(Shape{}, dir.path(), kCaching); }
  {
    ModelRun second(Shape{}, dir.path(), kCaching);
    EXPECT_EQ(second.verdicts(), all(""));
    EXPECT_FALSE(second.printed("OSRLA: Cannot read cache file, caching disabled."));
    for (const auto& [path, reason] : second.verdicts()) {
      EXPECT_EQ(second.level(path), 0) << path;
      EXPECT_TRUE(second.printed("OSRLA: Generation disabled for '" + path + "' (cache valid)")) << path;
    }
  }
  Shape changed;
  changed.gainA = 3.5;
  changed.withD = true;
  ModelRun third(changed, dir.path(), kCaching);
  std::map<std::string, std::string> expected = all("", true);
  expected["top"] = "does not match cache"; // it holds one model block more
  expected["top/A"] = "does not match cache";
  expected["top/D"] = "not found in cache";
  EXPECT_EQ(third.verdicts(), expected);
  EXPECT_EQ(third.level("top/A"), 4);
  EXPECT_EQ(third.level("top/D"), 4);
  EXPECT_EQ(third.level("top/B"), 0);
  EXPECT_TRUE(third.printed("OSRLA: Generation enabled for 'top/A' (does not match cache)"));
  EXPECT_TRUE(third.printed("OSRLA: Generation enabled for 'top/D' (not found in cache)"));
  EXPECT_TRUE(third.printed("OSRLA: Generation disabled for 'top/B' (cache valid)"));
}

// A damaged cache file (cut short, or not the kit's XML) is read silently:
// caching is off for the run and nothing stops it; the run writes a good
// file again.
TEST(DesignCache, ADamagedCacheFileOnlyTurnsCachingOff) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "top_simulink.xml";
  { ModelRun first(Shape{}, dir.path(), kCaching); }
  std::string whole;
  {
    std::ifstream in(file, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(whole.size(), 100u);
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("not a design\n")}) {
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged; }
    ModelRun again(Shape{}, dir.path(), kCaching);
    EXPECT_EQ(again.verdicts(), all("caching disabled"));
    EXPECT_TRUE(again.printed("OSRLA: Cannot read cache file, caching disabled."));
    EXPECT_EQ(again.xmlMessages(), std::vector<std::string>());
  }
  ModelRun repaired(Shape{}, dir.path(), kCaching);
  EXPECT_EQ(repaired.verdicts(), all(""));
}

TEST(DesignCache, UnsupportedBlocksRegenerateAndADesignLevelChangeDisablesCaching) {
  TempDir dir;
  Shape withUnsupported;
  withUnsupported.unsupportedInC = true;
  { ModelRun first(withUnsupported, dir.path(), kCaching); }
  {
    // Unchanged, but C holds an unsupported block.
    ModelRun second(withUnsupported, dir.path(), kCaching);
    std::map<std::string, std::string> expected = all("");
    expected["top/C"] = "found unsupported blocks";
    EXPECT_EQ(second.verdicts(), expected);
    EXPECT_EQ(second.level("top/C"), 4);
  }
  // Another HDL language: the design-level parameters differ.
  ModelRun third(withUnsupported, dir.path(), kCaching, "Verilog");
  EXPECT_EQ(third.verdicts(), all("caching disabled"));
  EXPECT_FALSE(third.printed("OSRLA: Cannot read cache file, caching disabled."));
  EXPECT_TRUE(third.printed("OSRLA: Design-level parameters mismatch, caching disabled."));
  // The run rewrote the file with the new language: the next run matches.
  ModelRun fourth(withUnsupported, dir.path(), kCaching, "Verilog");
  EXPECT_FALSE(fourth.printed("OSRLA: Design-level parameters mismatch, caching disabled."));
  EXPECT_EQ(fourth.verdicts().at("top/A"), "");
}

TEST(DesignCache, AChangeInsideAParentWithASynthesisStyleEnablesTheParent) {
  TempDir dir;
  Shape styled;
  styled.styledParent = true;
  { ModelRun first(styled, dir.path(), kCaching); }
  styled.innerGain = 7;
  ModelRun second(styled, dir.path(), kCaching);
  std::map<std::string, std::string> expected = all("");
  expected["top/P/inner"] = "does not match cache";
  EXPECT_EQ(second.verdicts(), expected);
  // The parent's model is enabled at level 4 although its own cache is
  // valid (its result comes first); the inner model stays off.
  EXPECT_EQ(second.level("top/P"), 4);
  EXPECT_EQ(second.level("top/P/inner"), 0);
  EXPECT_EQ(second.level("top/A"), 0);
  EXPECT_TRUE(second.printed("OSRLA: Generation disabled for 'top/P' (cache valid)"));
  EXPECT_TRUE(second.printed("OSRLA: Generation enabled for 'top/P/inner' (does not match cache)"));
  EXPECT_LT(second.console.find("'top/P' (cache valid)"), second.console.find("'top/P/inner'"));

  // Without a style the inner subsystem's own model is enabled.
  TempDir plainDir;
  Shape plain;
  { ModelRun first(plain, plainDir.path(), kCaching); }
  plain.innerGain = 7;
  ModelRun changed(plain, plainDir.path(), kCaching);
  EXPECT_EQ(changed.level("top/P"), 0);
  EXPECT_EQ(changed.level("top/P/inner"), 4);
}

// Comparisons across two designs of one context.
TEST(DesignCache, ValuesParamsAndNodesMatch) {
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design a(ctx), b(ctx);
  auto num = [&](double v) { return vorsk::PureValueRef(vorsk::NumberValue::get(v, ctx)); };
  auto str = [&](const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, ctx)); };
  auto tuple = [&](const std::vector<vorsk::PureValueRef>& e) {
    return vorsk::PureValueRef(vorsk::PureTupleValue::get(e, ctx));
  };
  vorsk::Model* ma = vorsk::Model::create(a, "m");
  vorsk::Model* mb = vorsk::Model::create(b, "m");
  vorsk::Block* ba = vorsk::Block::create(*ma, "blk");
  vorsk::Block* bb = vorsk::Block::create(*mb, "blk");
  vorsk::Block* other = vorsk::Block::create(*mb, "other");
  const auto refA = ba->value(), refB = bb->value(), refOther = other->value();
  const vorsk::NodeValue* pathA = refA.get_ptr();
  const vorsk::NodeValue* pathB = refB.get_ptr();
  ASSERT_NE(static_cast<const vorsk::Value*>(pathA), static_cast<const vorsk::Value*>(pathB));

  struct Case {
    const char* name;
    const vorsk::Value* x;
    const vorsk::Value* y;
    bool match;
  };
  const vorsk::PureValueRef one = num(1), two = num(2), three = num(3);
  const vorsk::PureValueRef t12 = tuple({one, two}), t123 = tuple({one, two, three}), t21 = tuple({two, one});
  const vorsk::PureValueRef text1 = str("1"), pathText = str(pathA->getPath());
  const auto tupleA = vorsk::TupleValue::get(one, vorsk::ValueRefBase<vorsk::Value>(ba->value()), ctx);
  const auto tupleB = vorsk::TupleValue::get(one, vorsk::ValueRefBase<vorsk::Value>(bb->value()), ctx);
  const auto tupleOther = vorsk::TupleValue::get(one, vorsk::ValueRefBase<vorsk::Value>(other->value()), ctx);
  const Case cases[] = {
      {"one number", one.get_ptr(), num(1).get_ptr(), true},
      {"two numbers", one.get_ptr(), two.get_ptr(), false},
      {"a number and its text", one.get_ptr(), text1.get_ptr(), false},
      {"node values of one path", pathA, pathB, true},
      {"node values of two paths", pathA, refOther.get_ptr(), false},
      {"a node value and a text", pathA, pathText.get_ptr(), false},
      {"(1, 2) and (1, 2, 3)", t12.get_ptr(), t123.get_ptr(), false},
      {"(1, 2) and (2, 1)", t12.get_ptr(), t21.get_ptr(), false},
      {"tuples with node values of one path", tupleA.get_ptr(), tupleB.get_ptr(), true},
      {"tuples with node values of two paths", tupleA.get_ptr(), tupleOther.get_ptr(), false},
      {"a tuple and a number", t12.get_ptr(), one.get_ptr(), false},
      {"nothing and nothing", nullptr, nullptr, true},
      {"nothing and a number", nullptr, one.get_ptr(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valuesMatch(c.x, c.y), c.match) << c.name;
    EXPECT_EQ(valuesMatch(c.y, c.x), c.match) << c.name << " (swapped)";
  }

  // Parameters: the same keys and matching values; a missing key or an
  // extra one fails.
  ba->setParam(str("gain"), one);
  bb->setParam(str("gain"), one);
  ba->setParam(str("self"), *ba);
  bb->setParam(str("self"), *bb);
  EXPECT_TRUE(paramsMatch(*ba, *bb));
  bb->setParam(str("extra"), two);
  EXPECT_FALSE(paramsMatch(*ba, *bb));
  ba->setParam(str("other"), two);
  EXPECT_FALSE(paramsMatch(*ba, *bb)); // same count, different keys
  ba->setParam(str("other"), vorsk::PureValueRef());
  bb->setParam(str("extra"), vorsk::PureValueRef());
  EXPECT_TRUE(paramsMatch(*ba, *bb));

  // Nodes: children by name, recursively.
  EXPECT_FALSE(nodesMatch(*ma, *mb)); // mb has "other" too
  vorsk::Block* extra = vorsk::Block::create(*ma, "extra");
  EXPECT_FALSE(nodesMatch(*ma, *mb)); // as many children, another name
  delete extra;
  delete other;
  EXPECT_TRUE(nodesMatch(*ma, *mb));
  EXPECT_TRUE(nodesMatch(a, b));
  bb->setParam(str("gain"), two); // a difference in a grandchild
  EXPECT_FALSE(nodesMatch(a, b));
  EXPECT_TRUE(paramsMatch(a, b)); // the design's own parameters agree

  // Unsupported blocks among a model's direct blocks.
  EXPECT_TRUE(hasNoUnsupportedBlocks(*ma));
  ba->setParam(vorsk::A_BLOCK_TYPE.get(ctx), str("unsupportedBlock"));
  EXPECT_FALSE(hasNoUnsupportedBlocks(*ma));
  ba->setParam(vorsk::A_BLOCK_TYPE.get(ctx), str("unsupportedBlocks"));
  EXPECT_TRUE(hasNoUnsupportedBlocks(*ma));
}

// Hardware generation off and a folding block simulated at the clock rate
// three levels down.
TEST(FoldingMode, ClockRateFoldingNeedsHardwareGeneration) {
  struct Case {
    const char* name;
    bool generate;
    bool skip;
    const char* simRate;
    bool error;
  };
  const Case cases[] = {
      {"generation off, clock rate", false, false, "Clock rate", true},
      {"the check skipped", false, true, "Clock rate", false},
      {"generation on", true, false, "Clock rate", false},
      {"data rate", false, false, "Data rate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simhost::Model m{"top"};
    addDesign(m);
    m.addSubsystem("top/L1");
    m.addSubsystem("top/L1/L2");
    m.addSubsystem("top/L1/L2/L3");
    m.addSubsystem("top/L1/L2/L3/fold").maskType(product("ALU Folding")).param("simRate", c.simRate);
    m.addSubsystem("top/L1/other");
    m.addSubsystem("top/L1/other/fold").maskType(product("ALU Folding")).param("simRate", "Data rate");
    TreeRun run(m);
    ASSERT_EQ(run.problem(), "");
    ASSERT_EQ(run.create(), 0);
    ASSERT_NE(dynamic_cast<TFoldingBlock*>(run.node("top/L1/L2/L3/fold")), nullptr);
    if (c.skip) util::SetFeatureBoolean("SkipShareMillHWGenOffErrorTest", true);
    run.control->m_generateHardware = c.generate;
    const auto raised = sfunc_test::keyedError([&] { CheckForNonWorkingShareMillMode(run.control); });
    util::ClearFeatures();
    if (c.error) {
      ASSERT_TRUE(raised.has_value());
      EXPECT_EQ(raised->id, "ALUFOLDING_HWGENOFF_WITH_CLOCKRATE_ERROR");
      EXPECT_EQ(raised->message, mqx::formatMessage("ALUFOLDING_HWGENOFF_WITH_CLOCKRATE_ERROR", {}));
    } else {
      EXPECT_FALSE(raised.has_value()) << raised->message;
    }
  }
}

TEST(FoldingModeDeathTest, ANullControlObjectIsAnInternalRestriction) {
  EXPECT_EXIT(CheckForNonWorkingShareMillMode(nullptr), ::testing::ExitedWithCode(100), "control != NULL");
}

} // namespace
