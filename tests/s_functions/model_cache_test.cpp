// The model cache, PatchTBlock and the legacy type name parser.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "fixedpoint.h"
#include "mqx_control/model_cache.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/netlist.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/tblock.h"
#include "mqx_sfunc_common/type_readers.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"

using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;

namespace {

// Deletions of the test's models by name.
using Deaths = std::map<std::string, int>;

const CModelOptions& testOptions() {
  static const CModelOptions options(false);
  return options;
}

class CountingModel : public CModel {
public:
  CountingModel(const std::string& name, Deaths& deaths, const CModelOptions* options = &testOptions())
      : CModel(options, name), m_deaths(deaths) {}
  ~CountingModel() override { ++m_deaths[GetName()]; }

private:
  Deaths& m_deaths;
};

class CountingControl : public CControl {
public:
  CountingControl(const std::string& path, const std::string& tag, Deaths& deaths)
      : CControl(new CModelOptions(false), path.c_str(), true, false, 32, 32, "", false, 256, 4096, 16384, 18, false,
                 false, false, 0.0, 0.0),
        m_tag(tag), m_deaths(deaths) {}
  ~CountingControl() override { ++m_deaths[m_tag]; }

private:
  std::string m_tag;
  Deaths& m_deaths;
};

} // namespace

TEST(ModelCache, RegisterReplaceAndDelete) {
  Deaths deaths;
  int contextStandIn = 0;
  auto* context = reinterpret_cast<vorsk::Context*>(&contextStandIn);
  auto cache = std::make_unique<CModelCache>(context);
  EXPECT_EQ(cache->getContext(), context);
  EXPECT_EQ(cache->find("q"), nullptr);
  EXPECT_EQ(cache->getControl(), nullptr);

  auto* a = new CountingModel("a", deaths);
  cache->registerModel("q", a);
  EXPECT_EQ(cache->find("q"), a);
  EXPECT_TRUE(cache->mControlPath.empty()); // no control property
  auto* b = new CountingModel("b", deaths);
  cache->registerModel("q", b);
  EXPECT_EQ(deaths["a"], 1);
  EXPECT_EQ(cache->find("q"), b);

  auto* c1 = new CountingControl("p", "c1", deaths);
  cache->registerModel("p", c1);
  EXPECT_EQ(cache->mControlPath, "p");
  EXPECT_EQ(cache->getControl(), c1);
  auto* c2 = new CountingControl("p", "c2", deaths);
  cache->registerModel("p", c2);
  EXPECT_EQ(deaths["c1"], 1);
  EXPECT_EQ(cache->mControlPath, "p");
  EXPECT_EQ(cache->getControlPath(), "p");
  EXPECT_EQ(cache->find("p"), c2);
  EXPECT_EQ(cache->getControl(), c2);

  // A model without the control property leaves the control path alone.
  auto* d = new CountingModel("d", deaths);
  cache->registerModel("r", d);
  EXPECT_EQ(cache->mControlPath, "p");
  EXPECT_EQ(cache->size(), 3u);

  // The model a name already holds, registered again, stays alive.
  cache->registerModel("r", d);
  EXPECT_EQ(deaths["d"], 0);
  EXPECT_EQ(cache->find("r"), d);

  // The cache deletes each of its three models once.
  cache.reset();
  EXPECT_EQ(deaths, (Deaths{{"a", 1}, {"b", 1}, {"c1", 1}, {"c2", 1}, {"d", 1}}));
}

TEST(ModelCacheDeathTest, AnEmptyControlPathAndACopiedEntryAreRestrictions) {
  EXPECT_EXIT(CModelCache(nullptr).getControlPath(), ::testing::ExitedWithCode(100), "!mControlPath.empty\\(\\)");
  EXPECT_EXIT(
      {
        Deaths deaths;
        CModelCache::Entry entry;
        entry.mModel = new CountingModel("e", deaths);
        CModelCache::Entry copy(entry);
      },
      ::testing::ExitedWithCode(100), "!def.mModel");
}

// ---------------------------------------------------------------------------

// A generated design whose nodes carry Simulink paths, a database of their
// generated models, and a block tree with a subsystem, a library model node
// and a node of another kind.
class PatchFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The kit's context belongs to its thread: death tests re-run the test
    // in a fresh process rather than forking this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    design = std::make_unique<vorsk::Design>(scope.get());
    kitModel = vorsk::Model::create(*design, "sub_kit");
    setPath(*kitModel, "top/sub");
    libBlock = vorsk::Block::create(*kitModel, "lib_kit");
    setPath(*libBlock, "top/lib");
    plainBlock = vorsk::Block::create(*kitModel, "plain");
    otherKindBlock = vorsk::Block::create(*kitModel, "other");
    setPath(*otherKindBlock, "top/prim");
    unknownPathBlock = vorsk::Block::create(*kitModel, "unknown");
    setPath(*unknownPathBlock, "top/nowhere");
    noModelBlock = vorsk::Block::create(*kitModel, "nomodel");
    setPath(*noModelBlock, "top/sub");

    database = std::make_shared<mqx::ModelDatabase>();
    add(*kitModel, "subModel");
    add(*libBlock, "libModel");
    add(*plainBlock, "m");
    add(*otherKindBlock, "primModel");
    add(*unknownPathBlock, "lostModel");

    top = new TSubSystemBlock("top", nullptr, "top", nullptr, false, 0, "");
    sub = new TSubSystemBlock("sub", nullptr, "top/sub", top, false, 0, "");
    top->AddBlock(sub);
    lib = new TModelBlock("lib", nullptr, "lib/Ref", "Ref", "top/lib", top);
    top->AddBlock(lib);
    top->AddBlock(new TBlock(mqx::sfunc::BLOCK_TYPE_PRIMITIVE, "prim", nullptr, top, "top/prim"));
    cache = std::make_unique<CModelCache>(scope.get());
  }

  void TearDown() override {
    mqx::sfunc::deleteBlockTree(top);
    // The cache owns what was given to it: the database lets go of those.
    std::vector<int> given;
    for (size_t i = 0; i < database->size(); ++i)
      if (cache->find("_vorsk_internal_/" + database->at(static_cast<int>(i))->GetName())) given.push_back(static_cast<int>(i));
    cache.reset();
    for (int i : given) (void)database->core(i)->model.release();
    database.reset();
    design.reset();
    for (const auto& [name, count] : deaths) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(deaths.size(), 5u);
  }

  void setPath(vorsk::Node& node, const std::string& path) {
    node.setParam(vorsk::PureValueRef(vorsk::A_SIMULINK_PATH), vorsk::StringValue::get(path, scope.get()));
  }

  CModel* add(const vorsk::Node& node, const std::string& name) {
    auto core = std::make_unique<mqx::GeneratedCore>();
    core->options = std::make_unique<CModelOptions>(false);
    core->model = std::make_unique<CountingModel>(name, deaths, core->options.get());
    CModel* model = core->model.get();
    database->record(node, database->add(std::move(core)));
    return model;
  }

  vorsk::CModelDatabaseHandle handle() const { return vorsk::CModelDatabaseHandle(database); }

  vorsk::ContextMgr scope;
  Deaths deaths;
  std::unique_ptr<vorsk::Design> design;
  vorsk::Model* kitModel = nullptr;
  vorsk::Block* libBlock = nullptr;
  vorsk::Block* plainBlock = nullptr;
  vorsk::Block* otherKindBlock = nullptr;
  vorsk::Block* unknownPathBlock = nullptr;
  vorsk::Block* noModelBlock = nullptr;
  std::shared_ptr<mqx::ModelDatabase> database;
  TSubSystemBlock* top = nullptr;
  TSubSystemBlock* sub = nullptr;
  TModelBlock* lib = nullptr;
  std::unique_ptr<CModelCache> cache;
};

TEST_F(PatchFixture, ModelsGoToTheirNodesOrToTheCache) {
  PatchTBlock(*kitModel, handle(), top, cache.get());
  EXPECT_TRUE(sub->HasModel());
  EXPECT_EQ(sub->GetModel(), handle().getCModel(kitModel));
  EXPECT_EQ(sub->GetModel()->GetName(), "subModel");

  PatchTBlock(*libBlock, handle(), top, cache.get());
  EXPECT_TRUE(lib->HasModel());
  EXPECT_EQ(lib->GetModel()->GetName(), "libModel");
  EXPECT_EQ(cache->size(), 0u);

  // No path, a path of another kind of node, a path of no node: the cache.
  for (const vorsk::Block* b : {plainBlock, otherKindBlock, unknownPathBlock}) {
    PatchTBlock(*b, handle(), top, cache.get());
    CModel* model = handle().getCModel(b);
    EXPECT_EQ(cache->find("_vorsk_internal_/" + model->GetName()), model) << model->GetName();
  }
  EXPECT_EQ(cache->size(), 3u);
  EXPECT_TRUE(cache->mControlPath.empty());

  // A node without a generated model changes nothing (its path names the
  // subsystem, which keeps its model).
  PatchTBlock(*noModelBlock, handle(), top, cache.get());
  EXPECT_EQ(sub->GetModel()->GetName(), "subModel");
  EXPECT_EQ(cache->size(), 3u);
  // Without a tree every model goes to the cache.
  PatchTBlock(*kitModel, handle(), nullptr, cache.get());
  EXPECT_EQ(cache->find("_vorsk_internal_/subModel"), sub->GetModel());
  // The subsystem's model is now the cache's: the tree keeps only a pointer.
}

TEST_F(PatchFixture, ASecondModelOfTheSameNameAndTheSameModelTwiceAreRestrictions) {
  EXPECT_EXIT(
      {
        vorsk::Block* twin = vorsk::Block::create(*kitModel, "twin");
        add(*twin, "m");
        PatchTBlock(*plainBlock, handle(), top, cache.get());
        PatchTBlock(*twin, handle(), top, cache.get());
      },
      ::testing::ExitedWithCode(100),
      "cm2 == NULL.*PatchTBlock: CModel with the same name as another CModel will be overwritten in CModelCache; "
      "the former may get deleted too early here");
  EXPECT_EXIT(
      {
        PatchTBlock(*plainBlock, handle(), top, cache.get());
        PatchTBlock(*plainBlock, handle(), top, cache.get());
      },
      ::testing::ExitedWithCode(100),
      "cm2 != cm.*PatchTBlock: adding CModel that is already in CModelCache; it might get deleted too early here");
}

// ---------------------------------------------------------------------------

namespace {

struct LegacyRow {
  const char* name;
  int result;
  bool isSigned;
  int width;
  int frac;
  bool isBoolean;
  const char* precision; // a dictionary name, or null
};

} // namespace

TEST(LegacyTypeNames, EachRuleAndItsOrder) {
  // The precisions exist once a probe has initialised the dictionary.
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());

  const LegacyRow rows[] = {
      {"sfix16_En15", 0, true, 16, 15, false, nullptr},
      {"ufix8_E2", 0, false, 8, -2, false, nullptr},
      {"sfix9_E3", 0, true, 9, -3, false, nullptr},
      {"ufix12_En4", 0, false, 12, 4, false, nullptr},
      {"ufix5", 0, false, 5, 0, false, nullptr},
      {"sfix33", 0, true, 33, 0, false, nullptr},
      {"SBF_3_5", 0, true, 8, 5, false, nullptr},
      {"int32", 0, true, 32, 0, false, nullptr},
      {"int8x", 0, true, 8, 0, false, nullptr}, // the text may go on after the match
      {"uint16", 0, false, 16, 0, false, nullptr},
      {"int16", 0, true, 16, 0, false, nullptr},
      {"UINT_7", 0, false, 7, 0, false, nullptr},
      {"INT_12", 0, true, 12, 0, false, nullptr},
      {"BIT", 0, false, 1, 0, false, nullptr},
      {"CXUINT_7", 0, false, 7, 0, false, nullptr},
      {"CXINT_12", 0, true, 12, 0, false, nullptr},
      {"CXFRAC_3_5", 0, true, 8, 5, false, nullptr},
      {"auto", 0, true, -1, 0, false, nullptr},
      {"wsfix300_En4", 0, true, 300, 4, false, nullptr},
      {"wufix2080_E3", 0, false, 2080, -3, false, nullptr},
      {"single", 0, false, 32, 23, false, "s"},
      {"double", 0, false, 64, 52, false, "d"},
      {"float26_m17", 0, false, 26, 17, false, "float26_m17"},
      {"floatSilver", 0, false, 1024, 1000, false, "floatSilver"},
  };
  for (const LegacyRow& r : rows) {
    SCOPED_TRACE(r.name);
    dataType_t t;
    t.inherited = true;
    t.isBoolean = true;
    t.isSigned = false;
    t.mode6 = true;
    t.width = 99;
    t.frac = 99;
    ASSERT_EQ(parseLegacyTypeName(r.name, t), r.result);
    EXPECT_FALSE(t.inherited);
    EXPECT_EQ(t.isBoolean, r.isBoolean);
    EXPECT_EQ(t.width, r.width);
    EXPECT_EQ(t.frac, r.frac);
    if (r.precision) {
      EXPECT_EQ(t.floatPrecision, PFloatPrecisionDict::lookupName(r.precision));
      EXPECT_FALSE(t.mode6);
      EXPECT_FALSE(t.isSigned); // SetFloat keeps the sign as it was
    } else {
      EXPECT_EQ(t.floatPrecision, nullptr);
      EXPECT_EQ(t.isSigned, r.isSigned);
      EXPECT_TRUE(t.mode6); // only the boolean and float rules touch it
    }
  }

  // The complex forms give their real forms' records.
  for (const auto& [complex, real] : {std::pair{"CXUINT_9", "UINT_9"}, {"CXINT_3", "INT_3"}, {"CXFRAC_4_6", "SBF_4_6"}}) {
    dataType_t a, b;
    ASSERT_EQ(parseLegacyTypeName(complex, a), 0);
    ASSERT_EQ(parseLegacyTypeName(real, b), 0);
    EXPECT_EQ(std::tie(a.isSigned, a.width, a.frac), std::tie(b.isSigned, b.width, b.frac)) << complex;
  }

  // "boolean": width 1 and the boolean mark; the sign and fraction stay.
  dataType_t b;
  b.isSigned = false;
  b.frac = 6;
  b.inherited = true;
  b.mode6 = true;
  ASSERT_EQ(parseLegacyTypeName("boolean", b), 0);
  EXPECT_TRUE(b.isBoolean);
  EXPECT_EQ(b.width, 1);
  EXPECT_FALSE(b.inherited);
  EXPECT_FALSE(b.mode6);
  EXPECT_FALSE(b.isSigned);
  EXPECT_EQ(b.frac, 6);

  // Names no rule takes: -1, with only the boolean mark and the precision
  // reset.
  for (const char* name : {"fixdt(1,16)", "Boolean", "sfix", "SBF_3", "wsfix2081", "float20_m12", ""}) {
    dataType_t t;
    t.isBoolean = true;
    t.floatPrecision = &simulation::SysSingleType::builtIn;
    t.width = 77;
    t.frac = 5;
    t.inherited = true;
    EXPECT_EQ(parseLegacyTypeName(name, t), -1) << name;
    EXPECT_FALSE(t.isBoolean);
    EXPECT_EQ(t.floatPrecision, nullptr);
    EXPECT_EQ(t.width, 77);
    EXPECT_EQ(t.frac, 5);
    EXPECT_TRUE(t.inherited);
  }
}

TEST(LegacyTypeNames, EveryHostNameOfABinaryPointTypeParsesBack) {
  // Signed and unsigned types of 1 to 128 bits with fraction lengths -4 to
  // width + 4, named by the host. The host holds 1000 types per simulation,
  // so the formats are spread over several.
  struct Format {
    bool isSigned;
    int width;
    int frac;
  };
  std::vector<Format> formats;
  for (bool s : {true, false})
    for (int w = 1; w <= 128; ++w)
      for (int f = -4; f <= w + 4; ++f) formats.push_back({s, w, f});

  size_t next = 0;
  int simulations = 0;
  while (next < formats.size()) {
    ProbeModel m;
    m.probe("a", probeParameters("Add", 0, 0));
    ASSERT_TRUE(m.compile());
    SimStruct* S = m.block("a");
    ++simulations;
    const size_t first = next;
    for (; next < formats.size(); ++next) {
      const Format& f = formats[next];
      const DTypeId id = ssRegisterDataTypeFxpBinaryPoint(S, f.isSigned, f.width, f.frac, 0);
      if (id == INVALID_DTYPE_ID) break;
      const char* name = ssGetDataTypeName(S, id);
      ASSERT_NE(name, nullptr);
      dataType_t t;
      ASSERT_EQ(parseLegacyTypeName(name, t), 0) << name;
      ASSERT_EQ(t.isSigned, f.isSigned) << name;
      ASSERT_EQ(t.width, f.width) << name;
      ASSERT_EQ(t.frac, f.frac) << name;
      ASSERT_FALSE(t.isBoolean) << name;
    }
    ASSERT_GT(next, first) << "the host took no type";
  }
  EXPECT_GT(simulations, 1);
}
