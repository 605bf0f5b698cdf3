// The benches of scale and NCO models run in GHDL on the word files that
// the blocks wrote while the host drove the models: the block's records are
// what the generated hardware computes. A missing ghdl fails these tests.

#include <gtest/gtest.h>

#include <random>

#include "frontend_support.h"
#include "kitcore_support.h"
#include "kitgen_support.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"

namespace kitcore_ghdl_test {

using kitcore_testing::KitcoreModel;

// Both tests fill the options before a model's constructor receives them. The directory comes from
// a TempDir declared ahead of the options, so it still exists when GHDL reads the files at the
// end.
void prepareOptions(CModelOptions& options, const std::string& dir) {
  options.setOutputDirectory(dir);
  options.setCreateFlatFileStructure(true);
  options.unitStimulusFiles = true;
  options.automaticTestBench = true;
  options.clockFrequencyMHz = 100;
}

// A record takes one line of a word file, so the count can be compared with the number of steps
// run.
std::size_t lineCount(const std::string& path) { return frontend::linesOf(kitgen::readFile(path)).size(); }

// Runs the model's bench in GHDL; the bench must check every cycle and pass.
void expectBenchPasses(CModel& model, const std::string& dir, int cycles) {
  // The file name is the stem of the sources and of the top entity: for "scale" the run gets
  // scale.vhd, then scale_tb.vhd, and starts scale_tb. The design stands ahead of the bench that
  // uses it.
  const std::string entity = model.GetFileName();
  const mqx::testing::GhdlRun run = mqx::testing::runGhdl(
      dir, {model.GetFileInModelDir(entity + ".vhd"), model.GetFileInModelDir(entity + "_tb.vhd")}, entity + "_tb");
  // EXPECT rather than ASSERT, so that the compared and failed counts are still reported after a
  // run that did not pass.
  EXPECT_TRUE(run.passed()) << run.describe();
  // Lines with valid data after the pipeline has filled are compared: most
  // of the steps the host ran.
  EXPECT_GT(run.checked, cycles / 2) << run.describe();
  EXPECT_EQ(run.errors, 0);
}

// The parameter picks how the model computes under the host: true attaches an execution model to
// it, false leaves it without one.
class KitcoreScaleGhdl : public ::testing::TestWithParam<bool> {};

TEST_P(KitcoreScaleGhdl, TheBenchPassesOnTheBlocksRecords) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  const int N = 2, steps = 40;
  // A fixed seed per parameter value makes the stimulus repeatable, with different data for the
  // two variants.
  std::mt19937 random(GetParam() ? 41 : 43);
  std::vector<double> data, valid, channel, select;
  for (int t = 0; t < steps; ++t) {
    // The values run from -2048 to 2047, the full signed 12-bit range, and the division by 16
    // gives -128 to 127.9375, which fixdt(true, 12, 4) holds exactly. The cast comes before the
    // subtraction because random() is unsigned and a small remainder would wrap.
    for (int i = 0; i < N; ++i) data.push_back((static_cast<int>(random() % 4096) - 2048) / 16.0);
    valid.push_back(random() % 4 != 0);
    channel.push_back(static_cast<double>(random() % 4));
    // Indexes 0 to 3 cover the four shifts and fill the two-bit unsigned type of the source.
    select.push_back(static_cast<double>(random() % 4));
  }
  KitcoreModel m;
  auto& b = m.model().addSFunction("top/Scale", "mqx_scale", {"'sfix16'", "8", "0", "1", "0", "[-1 0 1 2]"});
  b.param("latency", "0");
  auto& d = m.model().addSource("top/x", simhost::fixdt(true, 12, 4), data).width(N);
  auto& v = m.model().addSource("top/v", simhost::booleanType(), valid);
  auto& c = m.model().addSource("top/c", simhost::namedType("uint8"), channel);
  auto& k = m.model().addSource("top/k", simhost::fixdt(false, 2, 0), select);
  m.model().connect(d.out(0), b.in(0));
  m.model().connect(v.out(0), b.in(1));
  m.model().connect(c.out(0), b.in(2));
  m.model().connect(k.out(0), b.in(3));
  // Compiling creates the simulation that attachCache reaches the root model through, so the two
  // calls cannot be swapped.
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Scale");
  CModelOptions options(true);
  prepareOptions(options, dir.path());
  const double shifts[] = {-1, 0, 1, 2};
  // The constructor repeats what the block's dialog and sources say: two wires, 12-bit input with
  // 4 fraction bits, 16-bit output with 8, and the same four shifts. A change on one side needs
  // the same change on the other.
  auto* scale = new CScaleBlock(&options, "scale", N, 2, 12, 16, 4, 8, CScaleBlock::RND_UNBIASED,
                                CScaleBlock::SAT_SYMMETRIC, 4, shifts);
  scale->Make();
  scale->EnableGeneration(4);
  ASSERT_TRUE(scale->Generate());
  if (GetParam()) scale->AttachExecutionModel();
  // The path must be the block's own, since models are registered in the cache under the paths of
  // their blocks.
  m.cache().registerModel("top/Scale", scale);
  ASSERT_TRUE(m.sim().run(steps)) << m.sim().errorText();
  // The host is terminated before the record files are counted and handed to GHDL.
  ASSERT_TRUE(m.sim().terminate());
  // One "xIn" record per output call.
  EXPECT_EQ(lineCount(scale->FindUnitByUniquePath("xIn")->getSTMFileDesc().path), static_cast<std::size_t>(steps));
  // Steps with valid low are recorded too: the expected count is all 40 steps, not the number of
  // valid ones.
  EXPECT_EQ(lineCount(scale->FindUnitByUniquePath("qOut")->getSTMFileDesc().path), static_cast<std::size_t>(steps));
  expectBenchPasses(*scale, dir.path(), steps);
}

// The generator turns the parameter into a readable test name, so the variants end in Buffers and
// ExecutionModel instead of an index.
INSTANTIATE_TEST_SUITE_P(Paths, KitcoreScaleGhdl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ExecutionModel") : std::string("Buffers");
                         });

TEST(KitcoreNcoGhdl, TheBenchPassesOnTheBlocksRecords) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  const int steps = 48;
  std::mt19937 random(47);
  std::vector<double> channel, valid, phase, sync;
  for (int t = 0; t < steps; ++t) {
    // Four clocks make a frame (200 / 50). Six channels on two wires need three slots of it, so
    // slots 0 to 2 are valid and slot 3 is idle.
    channel.push_back(t % 4);
    valid.push_back(t % 4 != 3);
    for (int w = 0; w < 2; ++w) {
      // The phase spans 0 to 2^20 - 1, the range of the 20-bit source. Two values are pushed per
      // step, one for each wire of the width-2 source.
      phase.push_back(static_cast<double>(random() % (1u << 20)));
      sync.push_back(random() % 13 == 0);
    }
  }
  KitcoreModel m;
  m.model().addBuiltin("top/Signals", "SubSystem", 0, 0).maskType("Ostrel Advanced Blockset Signals Block").param("freq", "200");
  auto& b = m.model().addSFunction("top/NCO", "mqx_nco",
                                   {"'sfix16'", "15", "20", "50", "[1000 52429 3 4194303 262144 77777]",
                                    "'Read/Write'", "'off'"});
  b.param("latency", "0");
  auto& c = m.model().addSource("top/channel", simhost::namedType("uint8"), channel);
  auto& v = m.model().addSource("top/valid", simhost::booleanType(), valid);
  auto& ph = m.model().addSource("top/phase", simhost::fixdt(false, 20, 0), phase).width(2);
  auto& sy = m.model().addSource("top/sync", simhost::booleanType(), sync).width(2);
  m.model().connect(c.out(0), b.in(0));
  m.model().connect(v.out(0), b.in(1));
  m.model().connect(ph.out(0), b.in(2));
  m.model().connect(sy.out(0), b.in(3));
  ASSERT_TRUE(m.compile());
  m.attachCache("top/NCO");
  CModelOptions options(true);
  prepareOptions(options, dir.path());
  // The same six values as in the block's table text above; both places have to change together.
  const double increments[] = {1000, 52429, 3, 4194303, 262144, 77777};
  auto* nco = new CNCO(&options, "nco", 6, 1, 2, 20, 10, 16, false, false, true, increments, false, false, 0, "bus");
  nco->Make();
  nco->EnableGeneration(4);
  ASSERT_TRUE(nco->Generate());
  m.cache().registerModel("top/NCO", nco);
  ASSERT_TRUE(m.sim().run(steps)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  EXPECT_EQ(lineCount(nco->FindUnitByUniquePath("qOut")->getSTMFileDesc().path), static_cast<std::size_t>(steps));
  // Valid is driven on 36 of the 48 steps, and the bench must have compared more than 24 lines. A
  // longer idle part in the frame would eat into that margin.
  expectBenchPasses(*nco, dir.path(), steps);
}

} // namespace kitcore_ghdl_test
