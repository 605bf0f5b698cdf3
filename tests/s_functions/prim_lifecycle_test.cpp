// The life of primitive blocks: when the work object exists (at start, or
// after the control block's post-compile commands), the validation at the
// control block's start, a work object that was never created, the
// scratch storage's release by the last block to terminate, steps without
// allocations, the fatal dialog, the per-channel counters of a folded
// subsystem, and the stimulus lines of a generated subsystem's boundary.

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <gmpxx.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "alloc_counter.h"
#include "frontend_support.h"
#include "mqx_sfunc_common/tblock.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_prim/mqx_prim_helper.h"
#include "mqx_prim/mqx_prim_runtime.h"
#include "prim_module_support.h"
#include "probe_hook.h"
#include "probe_model.h"
#include "sim_util/sim_util.h"

using prim_e2e::addPrim;
using prim_e2e::PrimParams;

namespace {

// GMP's allocations through its memory functions, while installed.
long g_gmpAllocations = 0;
void* countedGmpAlloc(size_t n) {
  ++g_gmpAllocations;
  return std::malloc(n);
}
void* countedGmpRealloc(void* p, size_t, size_t n) {
  ++g_gmpAllocations;
  return std::realloc(p, n);
}
void countedGmpFree(void* p, size_t) { std::free(p); }

// The allocations of steps 2 to 100 of a model (the first step may set up
// what the later ones reuse).
long allocationsOfLaterSteps(simhost::Model& m) {
  simhost::Simulation sim(m);
  EXPECT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_TRUE(sim.start()) << sim.errorText();
  EXPECT_TRUE(sim.step()) << sim.errorText();
  mp_set_memory_functions(countedGmpAlloc, countedGmpRealloc, countedGmpFree);
  g_gmpAllocations = 0;
  const alloc_counter::Scope cxx;
  for (int k = 1; k < 100; ++k)
    if (!sim.step()) break;
  const long n = static_cast<long>(cxx.Count()) + g_gmpAllocations;
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  EXPECT_EQ(sim.errorText(), "");
  EXPECT_TRUE(sim.terminate());
  return n;
}

// Sources of a fixed-point model, with or without the primitive blocks
// they feed (unconnected outputs: no recorder allocates).
void fixedPointModel(simhost::Model& m, bool withBlocks) {
  std::vector<double> a, b;
  for (int k = 0; k < 100; ++k) {
    a.push_back((k * 37 % 256 - 128) / 16.0);
    b.push_back((k * 53 % 512) / 16.0);
  }
  auto& sa = m.addSource("top/a", simhost::fixdt(true, 8, 4), a);
  auto& sb = m.addSource("top/b", simhost::fixdt(false, 9, 4), b);
  if (!withBlocks) return;
  auto& add = addPrim(m, "top/add", {.kind = "Add", .inputs = 2, .mode = "5"});
  auto& mult = addPrim(m, "top/mult", {.kind = "Mult", .inputs = 2});
  auto& del = addPrim(m, "top/delay", {.kind = "SampleDelay", .value = "3"});
  auto& cv = addPrim(m, "top/cv", {.kind = "Convert", .mode = "0", .type = "'sfix6'", .rounding = "'Unbiased'",
                                   .saturation = "'Symmetric'"});
  for (auto* blk : {&add, &mult}) {
    m.connect(sa.out(0), blk->in(0));
    m.connect(sb.out(0), blk->in(1));
  }
  m.connect(sa.out(0), del.in(0));
  m.connect(add.out(0), cv.in(0));
}

} // namespace

TEST(PrimLifecycle, FixedPointStepsAllocateNothingAfterTheFirst) {
  simhost::Model sources("top");
  fixedPointModel(sources, false);
  simhost::Model blocks("top");
  fixedPointModel(blocks, true);
  // The host's own steps are the baseline; the blocks add nothing to them.
  const long baseline = allocationsOfLaterSteps(sources);
  EXPECT_EQ(allocationsOfLaterSteps(blocks), baseline);
}

// ---------------------------------------------------------------------------

namespace {

// A model with a counter (modulo 10 from 0) in top/sub, fed by a constant
// enable, and optionally the control block's stand-in.
struct CounterModel {
  explicit CounterModel(bool control, const std::string& value = "[0 10 1]", bool runPostCommands = true) : m("top") {
    m.addSubsystem("top/sub");
    auto& on = m.addSource("top/on", simhost::booleanType(), std::vector<double>(8, 1.0));
    cnt = &addPrim(m, "top/sub/cnt", {.kind = "Counter", .type = "'ufix8'", .value = value});
    m.connect(on.out(0), cnt->in(0));
    rec = &m.addRecorder("top/rec");
    m.connect(cnt->out(0), rec->in(0));
    if (control) prim_e2e::addControlStandIn(m, runPostCommands);
  }
  simhost::Model m;
  simhost::SFunctionBlock* cnt = nullptr;
  simhost::Recorder* rec = nullptr;
};

} // namespace

TEST(PrimLifecycle, WorkObjectExistsAfterStartOrAfterThePostCompileCommands) {
  {
    CounterModel c(false);
    simhost::Simulation sim(c.m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_EQ(sim.block("top/sub/cnt").pwork(0), nullptr);
    ASSERT_TRUE(sim.start()) << sim.errorText();
    EXPECT_NE(sim.block("top/sub/cnt").pwork(0), nullptr);
    ASSERT_TRUE(sim.terminate());
    EXPECT_EQ(sim.block("top/sub/cnt").pwork(0), nullptr);
  }
  CounterModel c(true);
  simhost::Simulation sim(c.m);
  std::vector<std::string> seen;
  mqx_prim_testing::ScopedProbeHook hook([&](SimStruct* S, const std::string& phase) {
    if (phase.rfind("control-", 0) == 0)
      seen.push_back(phase + (sim.block("top/sub/cnt").pwork(0) ? " with" : " without") + " work object");
    (void)S;
  });
  ASSERT_TRUE(sim.run(3)) << sim.errorText();
  EXPECT_EQ(seen, (std::vector<std::string>{"control-tree without work object", "control-validated without work object"}));
  EXPECT_EQ(c.rec->storedIntegers(), (std::vector<long long>{1, 2, 3}));
}

// A validator's message: at the block's own start without a control
// block; at the control block's start (its pre-compile commands) with one,
// before any factory runs.
TEST(PrimLifecycle, ValidationRunsAtStartOrWithThePreCompileCommands) {
  const std::string zeroModulus = mqx::formatMessage("COUNTER_ZERO_MODULUS", {{"block", "top/sub/cnt"}});
  {
    CounterModel c(false, "[0 0 1]");
    simhost::Simulation sim(c.m);
    EXPECT_FALSE(sim.run(1));
    EXPECT_EQ(sim.errorText(), zeroModulus);
    EXPECT_EQ(sim.errorBlock(), "top/sub/cnt");
  }
  CounterModel c(true, "[0 0 1]");
  simhost::Simulation sim(c.m);
  bool validated = false;
  mqx_prim_testing::ScopedProbeHook hook([&](SimStruct*, const std::string& phase) {
    if (phase == "control-validated") validated = true;
  });
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(), zeroModulus);
  EXPECT_EQ(sim.errorBlock(), "top/Control");
  EXPECT_FALSE(validated);
  EXPECT_EQ(sim.block("top/sub/cnt").pwork(0), nullptr);
}

// A control block whose post-compile commands never ran leaves slot 0
// empty: the step stops with PRIM_WORK_OBJECT_MISSING instead of reading
// through a null work object.
TEST(PrimLifecycle, MissingWorkObjectIsAKeyedError) {
  CounterModel c(true, "[0 10 1]", false);
  simhost::Simulation sim(c.m);
  EXPECT_FALSE(sim.run(2));
  EXPECT_EQ(sim.errorText(), mqx::formatMessage("PRIM_WORK_OBJECT_MISSING", {{"block", "top/sub/cnt"}}));
  EXPECT_EQ(sim.errorBlock(), "top/sub/cnt");
}

// In a subsystem folded over 4 channels, a counter gets one counter per
// channel, each advancing only in its own time step; a multiplexer (not a
// channel-cycling kind) gets one work object.
TEST(PrimLifecycle, FoldedSubsystemGivesCountersOneWorkObjectPerChannel) {
  CounterModel c(true);
  c.m.addSubsystem("top/sub/fold")
      .maskType("Ostrel Advanced Blockset ALU Folding")
      .param("numChannels", "4")
      .param("sampleRate", "100")
      .param("maxLatency", "10")
      .param("simRate", "Data rate");
  auto& s = c.m.addSource("top/s", simhost::booleanType(), {0.0, 1.0});
  auto& x = c.m.addSource("top/x", simhost::fixdt(true, 8, 0), {3.0, 4.0});
  auto& mux = addPrim(c.m, "top/sub/mux", {.kind = "Mux", .inputs = 3});
  c.m.connect(s.out(0), mux.in(0));
  c.m.connect(x.out(0), mux.in(1));
  c.m.connect(x.out(0), mux.in(2));
  auto& rm = c.m.addRecorder("top/rm");
  c.m.connect(mux.out(0), rm.in(0));
  simhost::Simulation sim(c.m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start()) << sim.errorText();
  auto typeName = [&](const std::string& path) {
    auto* work = static_cast<PWork*>(sim.block(path).pwork(0));
    return work ? std::string(typeid(*work).name()) : std::string("none");
  };
  EXPECT_NE(typeName("top/sub/cnt").find("PWorkChannelVector"), std::string::npos) << typeName("top/sub/cnt");
  EXPECT_EQ(typeName("top/sub/mux").find("PWorkChannelVector"), std::string::npos) << typeName("top/sub/mux");
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.terminate());
  // Step k runs channel k mod 4, whose counter has then stepped k / 4 + 1
  // times.
  EXPECT_EQ(c.rec->storedIntegers(), (std::vector<long long>{1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(rm.storedIntegers().size(), 8u);
}

// ---------------------------------------------------------------------------
// In-process: the scratch storage over two blocks' starts and terminates,
// and the fatal dialog.

TEST(PrimLifecycle, LastTerminateFreesTheScratchStorage) {
  mqx_prim_testing::ProbeModel m{mqx_prim_testing::initializeDictionaryAtSizes};
  for (const char* name : {"a", "b", "c"})
    m.probe(name, mqx_prim_testing::probeParameters("Add", 2, 1, "sfix8_En4:1;sfix8_En4:1", "sfix9_En4:1"));
  ASSERT_TRUE(m.compile());
  matlab::CurrentHost host(m.sim().host());
  ASSERT_EQ(GlobalTempVars::refCount(), 0);
  SimStruct* a = m.block("a");
  SimStruct* b = m.block("b");
  SimStruct* c = m.block("c");
  primStart(a);
  primStart(b);
  EXPECT_EQ(GlobalTempVars::refCount(), 2);
  ASSERT_NE(ssGetPWorkValue(a, 0), nullptr);
  primTerminate(a);
  EXPECT_EQ(ssGetPWorkValue(a, 0), nullptr);
  EXPECT_TRUE(GlobalTempVars::allocated()) << "the first of two blocks to terminate keeps the storage";
  // A block whose start never took a use releases none.
  primTerminate(c);
  EXPECT_EQ(GlobalTempVars::refCount(), 1);
  EXPECT_TRUE(GlobalTempVars::allocated());
  primTerminate(b);
  EXPECT_EQ(GlobalTempVars::refCount(), 0);
  EXPECT_FALSE(GlobalTempVars::allocated()) << "the second frees it";
  EXPECT_EQ(GlobalTempVars::inputs(), nullptr);
}

TEST(PrimLifecycle, FatalDialogIsModalWithTheMessage) {
  mqx_prim_testing::ProbeModel m;
  m.probe("a", mqx_prim_testing::probeParameters("Add", 1, 1, "sfix8:1", "sfix8:1"));
  ASSERT_TRUE(m.compile());
  matlab::CurrentHost host(m.sim().host());
  SimStruct* S = m.block("a");
  showFatalDialog(S, "input 3 read outside the ports");
  const auto& calls = m.sim().host().calls("errordlg");
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].arguments.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& a : calls[0].arguments) {
    char* t = mxArrayToString(a.get());
    texts.push_back(t ? t : "");
    mxFree(t);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"input 3 read outside the ports", "Fatal Error", "modal"}));
  ASSERT_NE(ssGetErrorStatus(S), nullptr);
  EXPECT_STREQ(ssGetErrorStatus(S), "input 3 read outside the ports");
}

// ---------------------------------------------------------------------------
// Stimulus recording end to end

namespace {

// Words of a signal in a stimulus line: ceil(width / 32) words of 32 bits
// of the two's complement, least significant first, each a signed decimal
// followed by a blank.
std::string stimulusWords(long long value, int width) {
  mpz_class bits(static_cast<long>(value));
  mpz_class span;
  mpz_ui_pow_ui(span.get_mpz_t(), 2, static_cast<unsigned long>(width));
  bits = ((bits % span) + span) % span;
  std::string text;
  for (int k = 0; 32 * k < width; ++k) {
    mpz_class word;
    mpz_fdiv_q_2exp(word.get_mpz_t(), bits.get_mpz_t(), static_cast<mp_bitcnt_t>(32 * k));
    mpz_fdiv_r_2exp(word.get_mpz_t(), word.get_mpz_t(), 32);
    const long long w = static_cast<long long>(word.get_ui());
    text += std::to_string(w >= (1LL << 31) ? w - (1LL << 32) : w) + " ";
  }
  return text;
}

} // namespace

// A channel-in block at the boundary of a subsystem whose generated model
// has an interface unit under the block's path writes one line per step to
// that unit's stimulus file: its inputs in hardware order (valid, channel,
// data); a block of another kind in the same subsystem writes nothing.
TEST(PrimStimulus, BoundaryChannelInWritesOneLinePerStep) {
  const ostrel_test::ScratchDir scratch("prim_e2e_stimulus");
  const std::filesystem::path dir = scratch / "stimulus";
  std::filesystem::remove_all(dir);
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<frontend::UnitModel> generated = frontend::streamModel(&options, "stream", 1);
  generated->SetOutputDirectory(dir.string());
  frontend::unitNamed(*generated, "xIn")->setUniquePath("top/sub/cin");
  frontend::unitNamed(*generated, "gp")->setUniquePath("top/sub/neg");
  generated->Make();
  const std::string cinFile = frontend::unitNamed(*generated, "xIn")->getSTMFileDesc().path;
  const std::string negFile = frontend::unitNamed(*generated, "gp")->getSTMFileDesc().path;

  constexpr int kSteps = 6;
  const std::vector<double> valid = {1, 0, 1, 1, 0, 1};
  const std::vector<double> channel = {0, 1, 2, 3, 4, 255};
  const std::vector<double> data = {-2048, 2047, -1, 0, 1000, -77};
  simhost::Model m("top");
  m.addSubsystem("top/sub");
  auto& v = m.addSource("top/v", simhost::booleanType(), valid);
  auto& c = m.addSource("top/c", simhost::fixdt(false, 8, 0), channel);
  auto& d = m.addSource("top/d", simhost::fixdt(true, 12, 0), data);
  auto& cin = addPrim(m, "top/sub/cin", {.kind = "ChannelIn", .inputs = 3, .outputs = 3});
  m.connect(v.out(0), cin.in(0));
  m.connect(c.out(0), cin.in(1));
  m.connect(d.out(0), cin.in(2));
  auto& neg = addPrim(m, "top/sub/neg", {.kind = "Negate"});
  m.connect(d.out(0), neg.in(0));
  for (int p = 0; p < 3; ++p) m.connect(cin.out(p), m.addRecorder("top/r" + std::to_string(p)).in(0));
  m.connect(neg.out(0), m.addRecorder("top/rn").in(0));
  prim_e2e::addControlStandIn(m);

  simhost::Simulation sim(m);
  mqx_prim_testing::ScopedProbeHook hook([&](SimStruct* S, const std::string& phase) {
    if (phase != "control-tree") return;
    auto* control = static_cast<CControl*>(ssGetPWorkValue(S, 0));
    control->m_topBlock->getSubSystemFromPath("top/sub")->SetModel(generated.get());
  });
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();

  std::vector<std::string> expected;
  for (int k = 0; k < kSteps; ++k)
    expected.push_back(stimulusWords(static_cast<long long>(valid[k]), 1) +
                       stimulusWords(static_cast<long long>(channel[k]), 8) +
                       stimulusWords(static_cast<long long>(data[k]), 12));
  std::ifstream in(cinFile);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(std::filesystem::exists(negFile)) << "only channel and buffer blocks record without the debug switch";
  std::filesystem::remove_all(dir);
}
