// The work-object registry: the tables of factories and validators, filling
// each map once on first use, the fallback for blocks no factory serves, the
// fraction alignment of every work object, channel vectors in a folded
// subsystem, and the port value types of an operator description.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "folding_tree.h"
#include "mqx_prim/mqx_prim_delay.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "mqx_prim/mqx_prim_fifo.h"
#include "mqx_prim/mqx_prim_float.h"
#include "mqx_prim/mqx_prim_registry.h"
#include "prim_blocks.h"
#include "probe_model.h"
#include "simulation/temp_stacks.h"

using mqx_prim_testing::FoldingTree;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::Step;
using mqx_prim_testing::ValueBlock;

namespace {

template <class Map> std::map<int, typename Map::mapped_type> byNumber(const Map& m) {
  std::map<int, typename Map::mapped_type> out;
  for (const auto& [kind, f] : m) out[static_cast<int>(kind)] = f;
  return out;
}

// The work object the fallback builds; it counts the blocks it served and
// flags input 0 so that the alignment after it can be seen.
struct FallbackWork : PWork {
  using PWork::PWork;
  int executeStep(StepParam&) override { return 0; }
};
int g_fallbackCalls = 0;
PWork* fallbackWork(SimStruct* S, PBlockPortInfo& ports) {
  ++g_fallbackCalls;
  if (!ports.inputFlags.empty()) ports.inputFlags[0] = 1;
  return new FallbackWork(S, ports);
}

// The temporary-variable pool that create resets, for one test.
struct TempStacks {
  TempStacks() { simulation::allocateTempVarStacks(); }
  ~TempStacks() { simulation::deallocateTempVarStacks(); }
  TempStacks(const TempStacks&) = delete;
  TempStacks& operator=(const TempStacks&) = delete;
};

} // namespace

TEST(PrimWorkRegistry, CoreTablesJoinThePrimitiveRegistrar) {
  PrimFactoryMap core;
  registerCoreFactories(core);
  const std::map<int, PrimFactory> expectedCore = {
      {14, createAndWork},           {15, createOrWork},           {16, createNandWork},
      {17, createNorWork},           {18, createNotWork},          {19, createXorWork},
      {20, createXnorWork},          {51, createBitReverseWork},   {38, createConstantWork},
      {114, createConstantWork},     {35, createLookupTableWork},  {12, createMuxWork},
      {13, createFanoutWork},        {40, createSelectorWork},     {22, createBitExtractWork},
      {111, createZeroShiftExtractWork}, {23, createChooseBitsWork}, {24, createBitCombineWork},
      {45, createSampleDelayWork},   {55, createFIFOWork},         {56, createNestedLoops},
      {57, createForLoopA},          {58, createForLoopB},         {28, createDualMemWork},
      {41, createSeqCountWork},      {46, createSeqCountWork},     {113, createSeqCountWork},
      {115, createStallBoundaryWork}, {116, createStallBoundaryWork},
  };
  EXPECT_EQ(byNumber(core), expectedCore);

  // The union: the primitive registrar's keys and the core's are disjoint,
  // and every entry keeps its own factory.
  PrimFactoryMap prim, all;
  registerPrimFactories(prim);
  registerMorePrimFactories(all);
  std::map<int, PrimFactory> expected = byNumber(prim);
  for (const auto& [kind, factory] : expectedCore) EXPECT_TRUE(expected.emplace(kind, factory).second) << kind;
  EXPECT_EQ(byNumber(all), expected);
  // 73 primitive kinds and the core's 29.
  EXPECT_EQ(prim.size(), 73u);
  EXPECT_EQ(all.size(), 102u);
  // Kinds that always get the fallback work object.
  for (int kind : {0, 21, 27, 36, 37, 39, 42, 44, 47, 48, 49, 50, 54, 59, 112, 117})
    EXPECT_EQ(all.count(static_cast<PRIM_TYPE>(kind)), 0u) << kind;

  PrimValidatorMap validators;
  registerPrimValidators(validators);
  std::map<int, PrimValidator> got = byNumber(validators);
  ASSERT_TRUE(got.count(13));
  const PrimValidator acceptAll = got.at(13);
  EXPECT_NE(acceptAll, nullptr);
  const std::map<int, PrimValidator> expectedValidators = {
      {12, validateMux},       {13, acceptAll},           {22, validateBitExtract}, {23, validateChooseBits},
      {28, validateDualMem},   {35, validateLookupTable}, {41, validateSeqCount},   {45, validateSampleDelay},
      {46, validateSeqCount},  {55, validateFIFO},        {109, validateAccumulator}, {113, validateSeqCount},
      {54, validateDemux},
  };
  EXPECT_EQ(got, expectedValidators);
}

TEST(PrimWorkRegistry, FillsEachMapOnceOnItsFirstUse) {
  TempStacks stacks;
  ValueBlock fan("Fanout", 1, 2, "sfix8:1", "sfix8:1;sfix8:1");
  PrimWorkRegistry r;
  r.fallback = fallbackWork;
  g_fallbackCalls = 0;

  r.validate(fan.S);  // kind 13: accepted without checks
  EXPECT_EQ(r.validators.size(), 13u);
  EXPECT_TRUE(r.factories.empty()) << "validation leaves the factories alone";
  r.validators.erase(static_cast<PRIM_TYPE>(28));
  r.validate(fan.S);
  EXPECT_EQ(r.validators.count(static_cast<PRIM_TYPE>(28)), 0u) << "a filled map is not filled again";

  std::unique_ptr<PWork> work(r.create(fan.S));
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(dynamic_cast<FallbackWork*>(work.get()), nullptr) << "the fanout's own factory built it";
  EXPECT_EQ(g_fallbackCalls, 0);
  PrimFactoryMap full;
  registerMorePrimFactories(full);
  EXPECT_EQ(r.factories.size(), full.size());

  r.factories.erase(static_cast<PRIM_TYPE>(13));
  work.reset(r.create(fan.S));
  EXPECT_NE(dynamic_cast<FallbackWork*>(work.get()), nullptr) << "no refill: the kind now has no factory";
  EXPECT_EQ(g_fallbackCalls, 1);
  EXPECT_EQ(r.factories.size(), full.size() - 1);
}

TEST(PrimWorkRegistry, FallbackServesKindsWithoutOrDecliningFactoriesAndAlignmentFollows) {
  TempStacks stacks;
  PrimWorkRegistry r;
  r.fallback = fallbackWork;
  g_fallbackCalls = 0;
  // No factory for kind 48. Fractions 3, 5 and 0 with input 0 flagged (by
  // the fallback): inputs 1 and 2 align to 5, input 0 keeps its own.
  {
    ValueBlock b("CountLeading", 3, 1, "sfix8_En3:1;sfix8_En5:1;sfix8:1", "ufix4:1", "'zeros'");
    std::unique_ptr<PWork> work(r.create(b.S));
    ASSERT_NE(dynamic_cast<FallbackWork*>(work.get()), nullptr);
    EXPECT_EQ(g_fallbackCalls, 1);
    ASSERT_EQ(work->inputs.size(), 3u);
    EXPECT_EQ(work->inputs[0]->alignShift, 0);
    EXPECT_EQ(work->inputs[1]->alignShift, 0);
    EXPECT_EQ(work->inputs[2]->alignShift, 5);
  }
  // The multiplexer's factory declines two inputs.
  {
    ValueBlock b("Mux", 2, 1, "ufix1:1;sfix8:1", "sfix8:1");
    std::unique_ptr<PWork> work(r.create(b.S));
    EXPECT_NE(dynamic_cast<FallbackWork*>(work.get()), nullptr);
    EXPECT_EQ(g_fallbackCalls, 2);
  }
  // A factory's own work object is aligned too: the select input keeps its
  // fraction, the data inputs (fractions 3 and 5) align to 5.
  {
    ValueBlock b("Mux", 3, 1, "ufix1:1;sfix16_En3:1;sfix16_En5:1", "sfix16_En5:1");
    std::unique_ptr<PWork> work(r.create(b.S));
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(dynamic_cast<FallbackWork*>(work.get()), nullptr);
    EXPECT_EQ(g_fallbackCalls, 2);
    EXPECT_EQ(work->inputs[0]->alignShift, 0);
    EXPECT_EQ(work->inputs[1]->alignShift, 2);
    EXPECT_EQ(work->inputs[2]->alignShift, 0);
  }
}

TEST(PrimWorkRegistry, ValidatorMessageStopsTheBlock) {
  PrimWorkRegistry r;
  ValueBlock none("BitExtract", 1, 1, "sfix8:1", "ufix1:1", "[]");
  mqx_prim_testing::expectKeyedError([&] { r.validate(none.S); }, "MISSING_INITIALIZATION_BITEXTRACT",
                                     {{"block", "top/b"}});
  ValueBlock wide("Mux", 3, 1, "sfix8:2;sfix16:4;sfix16:4", "sfix16:4");
  mqx_prim_testing::expectKeyedError([&] { r.validate(wide.S); }, "MUX_SELECT_VECTOR_MISMATCH", {{"block", "top/b"}});
  ValueBlock good("BitExtract", 1, 1, "sfix8:2", "ufix1:2", "[2 7]");
  EXPECT_NO_THROW(r.validate(good.S));
}

TEST(PrimWorkRegistryDeathTest, NoFallbackIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ValueBlock b("CountLeading", 1, 1, "sfix8:1", "ufix4:1", "'zeros'");
        TempStacks stacks;
        PrimWorkRegistry r;
        r.fallback = nullptr;
        delete r.create(b.S);
      },
      ::testing::ExitedWithCode(100), "fallback != NULL");
}

TEST(PrimWorkRegistry, ChannelVectorOfCyclingKindsInAFoldedSubsystem) {
  TempStacks stacks;
  FoldingTree t;
  t.addFolding(t.subsystem("top/sub"), 4.0);
  t.addFolding(t.subsystem("top/other"), 1.0);
  matlab::CurrentHost host(t.m.sim().host());
  PrimWorkRegistry r;
  SimStruct* counter = t.m.block("sub/blk");

  std::unique_ptr<PWork> work(r.createForContext(t.control.get(), counter));
  auto* vector = dynamic_cast<PWorkChannelVector*>(work.get());
  ASSERT_NE(vector, nullptr);
  ASSERT_EQ(vector->m_works.size(), 4u);
  EXPECT_EQ(vector->getChannelState().channelCount, 4);
  // Each channel counts its own enables modulo 5.
  long expected[4] = {0, 0, 0, 0};
  Step step(4, 4);
  const int schedule[] = {0, 0, 2, 0, 3, 2, 0, 0, 0, 1};
  for (int n = 0; n < 10; ++n) {
    const int c = schedule[n];
    mpz_set_si(step.inputs[0].m_value, 1);
    vector->getPWork(c)->executeStep(step.param);
    expected[c] = (expected[c] + 1) % 5;
    ASSERT_EQ(mpz_get_si(step.outputs[0].m_value), expected[c]) << "step " << n << " channel " << c;
  }
  EXPECT_EQ(expected[0], 1);  // six steps of channel 0 wrap past 5

  // Other kinds get one work object; so does every block outside a
  // channelised subsystem or without a control object.
  std::unique_ptr<PWork> mux(r.createForContext(t.control.get(), t.m.block("sub/mux")));
  ASSERT_NE(mux, nullptr);
  EXPECT_EQ(dynamic_cast<PWorkChannelVector*>(mux.get()), nullptr);
  std::unique_ptr<PWork> plain(r.createForContext(nullptr, counter));
  EXPECT_EQ(dynamic_cast<PWorkChannelVector*>(plain.get()), nullptr);
}

TEST(PrimWorkRegistry, OperatorPortTypesAppendInCallOrder) {
  ProbeModel m(mqx_prim_testing::initializeDictionaryAtSizes);
  m.probe("a", probeParameters("Add", 0, 0));
  ASSERT_TRUE(m.compile());
  POperatorInfo::initializeClass();
  PDataType single(0, 0, false, false);
  single.init(&simulation::SysSingleType::builtIn);
  const PDataType fixed(12, 3, true, false);
  POperatorInfo info;
  info.addOutputVarType(single, 2);
  info.addSilverOutputVarType();
  info.addOutputVarType(fixed, 1);
  info.addInputVarType(fixed, 1);
  info.addInputVarType(single, 0);
  ASSERT_EQ(info.m_outTypes.size(), 3u);
  EXPECT_EQ(info.getVarTypeOut(0), POperatorInfo::vTypeSP);
  EXPECT_EQ(info.getVarTypeOut(1), PFloatPrecisionDict::lookupName("floatSilver"));
  EXPECT_EQ(info.getVarTypeOut(2), &simulation::WideFixedType::legacy);
  ASSERT_EQ(info.m_inTypes.size(), 2u);
  EXPECT_EQ(info.getVarTypeIn(0), &simulation::WideFixedType::legacy);
  EXPECT_EQ(info.getVarTypeIn(1), &simulation::SysSingleType::builtIn);
}
