// The scale block's S-function in the simulation host: its port types, and
// the outputs it gives when it drives a scale model, against the model's own
// cycle simulation of the same inputs.

#include <gtest/gtest.h>

#include <random>

#include "frontend_support.h"
#include "kitcore_support.h"
#include "kitgen_support.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/options.h"

namespace kitcore_scale_test {

using kitcore_testing::KitcoreModel;

// Builds a small host model around the mqx_scale S-function and checks its port types, its error
// reports, its outputs and the moment it picks up a stored CScaleBlock. A test fills a ScaleSetup,
// buildScaleModel turns it into four sources, the block and four recorders, and compile() settles
// the types. Tests that run the block then call attachCache, store a CScaleBlock under the path
// top/Scale with registerModel and step the simulation, in that order. The recorders are read
// afterwards as stored integers. Inputs left empty in ScaleSetup get one step of default values,
// so a test sets only what it needs.
struct ScaleSetup {
  int N = 3;
  // Number of shift factors. It sizes both the shift list and the select input, so a CScaleBlock
  // built by hand for the same run has to agree with it.
  int K = 4;
  std::string multFactor = "1";
  // Parameters are kept as expression texts; the inner quotes make this one a character value
  // instead of a variable name.
  std::string outputType = "'sfix16'";
  std::string outputFraction = "8";
  std::vector<std::vector<double>> data;  // per step, N values (12 bits, fraction 4)
  // One value per step, parallel to data. An empty vector is replaced by a single 1 for valid and
  // a single 0 for channel and select.
  std::vector<double> valid, channel, select;
};

// Gives the smallest number of bits that can count K choices, but at least one. K = 5 passes 1, 2
// and 4 and stops at 8, so it returns 3.
int selectWidth(int K) {
  int bits = 0;
  while ((1 << bits) < K) ++bits;
  // K = 1 needs no bits at all, yet the select source must still have a type with a real width.
  return bits < 1 ? 1 : bits;
}

// top/Scale fed by four sources, each output recorded.
void buildScaleModel(KitcoreModel& m, const ScaleSetup& s) {
  // The source takes one flat list, so the steps are laid end to end: with N = 3, element i of
  // step t lands at 3 * t + i.
  std::vector<double> data;
  for (const auto& step : s.data) data.insert(data.end(), step.begin(), step.end());
  if (data.empty()) data.assign(static_cast<std::size_t>(s.N), 0.0);
  auto& d = m.model().addSource("top/x", simhost::fixdt(true, 12, 4), data).width(s.N);
  auto& v = m.model().addSource("top/v", simhost::booleanType(), s.valid.empty() ? std::vector<double>{1} : s.valid);
  auto& c = m.model().addSource("top/c", simhost::namedType("uint8"), s.channel.empty() ? std::vector<double>{0} : s.channel);
  // The source type is derived from K by the same rule the block is expected to follow, so the two
  // ends of the connection agree.
  auto& k = m.model().addSource("top/k", simhost::fixdt(false, selectWidth(s.K), 0),
                                s.select.empty() ? std::vector<double>{0} : s.select);
  std::string shifts = "[";
  // Cycles through -1, 0, 1 to cover both shift directions and none: K = 4 gives [-1 0 1 -1]. The
  // drive test writes the same four numbers out for its models and must change with this line.
  for (int i = 0; i < s.K; ++i) shifts += (i ? " " : "") + std::to_string(i % 3 - 1);
  shifts += "]";
  auto& b = m.model().addSFunction("top/Scale", "mqx_scale",
                                   {s.outputType, s.outputFraction, "0", s.multFactor, "0", shifts});
  // Starts at 0 so that a latency published during a run can be told from the initial text.
  b.param("latency", "0");
  m.model().connect(d.out(0), b.in(0));
  m.model().connect(v.out(0), b.in(1));
  m.model().connect(c.out(0), b.in(2));
  m.model().connect(k.out(0), b.in(3));
  // Recorder top/rN takes output N. Later tests rely on this order: data, valid, channel, then the
  // flags.
  for (int o = 0; o < 4; ++o) {
    auto& r = m.model().addRecorder("top/r" + std::to_string(o));
    m.model().connect(b.out(o), r.in(0));
  }
}

TEST(KitcoreScale, ShiftFactorMovesTheOutputBinaryPoint) {
  const struct {
    const char* m;
    // Expected power of two that the factor moves into the binary point. It is not simply the
    // rounded base-2 logarithm: 3 expects 1 although its logarithm is about 1.58, while 1.5 also
    // expects 1. Factors next to 1, such as 1.0004 and 0.9995, expect no move.
    int shift;
  } cases[] = {{"4", 2},      {"3", 1},   {"0.25", -2}, {"1.0004", 0}, {"0.9995", 0}, {"1.5", 1},
               {"0.8", 0},    {"0.6", -1}, {"8", 3},    {"0.125", -3}, {"1", 0}};
  for (const auto& c : cases) {
    KitcoreModel m;
    ScaleSetup s;
    s.multFactor = c.m;
    buildScaleModel(m, s);
    ASSERT_TRUE(m.compile()) << c.m;
    const simhost::PortInfo out = m.sim().block("top/Scale").output(0);
    // The setup asks for fraction 8, and a factor above 1 takes bits from it: factor 4 leaves 8 -
    // 2 = 6 and sfix16_En6, factor 0.25 gives 8 + 2 = 10 and sfix16_En10.
    const int fraction = 8 - c.shift;
    const std::string expected =
        "sfix16" + (fraction > 0 ? "_En" + std::to_string(fraction) : fraction < 0 ? "_E" + std::to_string(-fraction) : "");
    EXPECT_EQ(out.dataTypeName, expected) << "m = " << c.m;
    EXPECT_EQ(out.width, 3) << "m = " << c.m;
  }
}

TEST(KitcoreScale, SelectInputWidthFollowsTheShiftCount) {
  // The widths are written out instead of taken from selectWidth, so a mistake in that helper
  // would show up here too.
  for (const auto& [K, bits] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {5, 3}, {4, 2}}) {
    KitcoreModel m;
    ScaleSetup s;
    s.K = K;
    buildScaleModel(m, s);
    ASSERT_TRUE(m.compile()) << K;
    EXPECT_EQ(m.sim().block("top/Scale").input(3).dataTypeName, "ufix" + std::to_string(bits)) << "K = " << K;
    EXPECT_EQ(m.sim().block("top/Scale").output(1).dataTypeName, "boolean");
    EXPECT_EQ(m.sim().block("top/Scale").output(2).dataTypeName, "uint8");
  }
}

TEST(KitcoreScale, UnreadableOutputFormatIsReported) {
  KitcoreModel m;
  ScaleSetup s;
  s.outputType = "'nonsense'";
  buildScaleModel(m, s);
  EXPECT_FALSE(m.compile(false));
  // The whole text is compared, including the line end.
  EXPECT_EQ(m.sim().errorText(), "Error in Output data format\n");
}

TEST(KitcoreScale, WrongParameterCountDeclaresNothing) {
  simhost::Model model("top");
  // Two parameters in place of the six that buildScaleModel passes. The model is built by hand
  // because only the sizes call is wanted, with no sources or compile.
  model.addSFunction("top/Scale", "mqx_scale", {"'sfix16'", "8"});
  simhost::Simulation sim(model);
  const simhost::SizesOnlyResult r = sim.sizesOnlyCall("top/Scale");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.inputs.empty());
  EXPECT_TRUE(r.outputs.empty());
  // A sample time count of 0 shows that the block gave up before declaring anything, not just
  // before its ports.
  EXPECT_EQ(r.sampleTimes, 0);
}

// Seeded inputs; the twin model, driven directly with the same values, is
// the reference for every output of every step.
class KitcoreScaleDrive : public ::testing::TestWithParam<bool> {};

// Runs the block over seeded inputs, then replays the same inputs into the twin and compares step
// by step. The parameter decides whether the block's model gets an execution model attached; the
// twin never does, so both paths are held to one reference.
TEST_P(KitcoreScaleDrive, OutputsEqualTheModelsCycleSimulation) {
  const bool withExecutionModel = GetParam();
  // Each test here that constructs a CScaleBlock declares this first, which also makes it the last
  // local to be destroyed.
  frontend::SignalScope signals;
  ScaleSetup s;
  s.N = 3;
  s.K = 4;
  std::mt19937 random(withExecutionModel ? 7 : 11);
  const int steps = 60;
  for (int t = 0; t < steps; ++t) {
    std::vector<double> step;
    // The cast to int comes before the subtraction because the generator's result is unsigned. The
    // range is -2048 to 2047 sixteenths, that is -128 to 127.9375, which fills the 12-bit type
    // with fraction 4 exactly.
    for (int i = 0; i < s.N; ++i) step.push_back((static_cast<int>(random() % 4096) - 2048) / 16.0);
    s.data.push_back(step);
    s.valid.push_back(random() % 4 != 0);
    // One step is forced to 255, the largest value a uint8 port can carry; the others stay below
    // 8.
    s.channel.push_back(t == 5 ? 255 : static_cast<double>(random() % 8));
    s.select.push_back(static_cast<double>(random() % 4));
  }
  KitcoreModel m;
  buildScaleModel(m, s);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Scale");

  kitgen::TempDir dir;
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  // Same list that buildScaleModel generates for K = 4.
  const double shifts[] = {-1, 0, 1, -1};
  auto makeScale = [&](const std::string& name) {
    // The numbers repeat the setup: 2 select bits for 4 shifts, 12 bits with fraction 4 in, 16
    // bits with fraction 8 out. If they drift from ScaleSetup, the block and its model no longer
    // describe the same hardware.
    auto* model = new CScaleBlock(&options, name, s.N, 2, 12, 16, 4, 8, CScaleBlock::RND_BIASED,
                                  CScaleBlock::SAT_ASYMMETRIC, 4, shifts);
    model->Make();
    return model;
  };
  CScaleBlock* scale = makeScale("scale");
  if (withExecutionModel) scale->AttachExecutionModel();
  // The block looks its model up by path, so this key has to equal the path used in
  // buildScaleModel.
  m.cache().registerModel("top/Scale", scale);
  // The twin is never registered, so the test owns it; being declared after options, it is
  // destroyed before them.
  std::unique_ptr<CScaleBlock> twin(makeScale("twin"));
  twin->Reset();

  ASSERT_TRUE(m.sim().run(steps)) << m.sim().errorText();

  const auto& r0 = static_cast<simhost::Recorder&>(*m.model().find("top/r0"));
  const auto& r1 = static_cast<simhost::Recorder&>(*m.model().find("top/r1"));
  const auto& r2 = static_cast<simhost::Recorder&>(*m.model().find("top/r2"));
  const auto& r3 = static_cast<simhost::Recorder&>(*m.model().find("top/r3"));
  const std::vector<long long> data = r0.storedIntegers(), valid = r1.storedIntegers(), channel = r2.storedIntegers(),
                               flags = r3.storedIntegers();
  // Guards the indexing below: 60 steps of 3 elements must give 180 recorded values.
  ASSERT_EQ(data.size(), static_cast<std::size_t>(steps * s.N));
  int validSeen = 0;
  for (int t = 0; t < steps; ++t) {
    twin->validIn = s.valid[static_cast<std::size_t>(t)] != 0;
    twin->channelIn = static_cast<std::int32_t>(s.channel[static_cast<std::size_t>(t)]);
    // Multiplying by 16 undoes the fraction of 4 bits and is exact, since every input was made as
    // a whole number of sixteenths: 127.9375 becomes 2047.
    for (int i = 0; i < s.N; ++i)
      twin->inputWords[static_cast<std::size_t>(i)] =
          static_cast<std::int64_t>(s.data[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] * 16);
    twin->selectWord[0] = static_cast<std::int64_t>(s.select[static_cast<std::size_t>(t)]);
    twin->Execute();
    for (int i = 0; i < s.N; ++i) {
      const std::size_t k = static_cast<std::size_t>(t * s.N + i);
      ASSERT_EQ(data[k], twin->outputWords[static_cast<std::size_t>(i)]) << "step " << t << " element " << i;
      // The recorded flag is a boolean, so any nonzero flag word of the model counts as 1.
      ASSERT_EQ(flags[k], twin->flagWords[static_cast<std::size_t>(i)] != 0 ? 1 : 0) << "step " << t;
    }
    ASSERT_EQ(valid[static_cast<std::size_t>(t)], twin->validOut ? 1 : 0) << "step " << t;
    // The port is a uint8, so only the low byte of the model's channel can be compared.
    ASSERT_EQ(channel[static_cast<std::size_t>(t)], twin->channelOut & 0xff) << "step " << t;
    validSeen += twin->validOut;
  }
  // Without this, a run in which no valid output ever appeared would still pass on matching idle
  // values.
  EXPECT_GT(validSeen, 10);
}

INSTANTIATE_TEST_SUITE_P(Paths, KitcoreScaleDrive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ExecutionModel") : std::string("Buffers");
                         });

} // namespace kitcore_scale_test

namespace kitcore_scale_test {

// Collects the arguments of every set_param call the host received, in call order, as texts. An
// argument that is no character array becomes a marker text, so a comparison fails readably.
std::vector<std::vector<std::string>> setParamCalls(simhost::Simulation& sim) {
  std::vector<std::vector<std::string>> calls;
  for (const matlab::CallRecord& call : sim.host().calls("set_param")) {
    std::vector<std::string> texts;
    for (const matlab::ArrayPtr& a : call.arguments) {
      char* text = mxArrayToString(a.get());
      texts.push_back(text ? text : "<not text>");
      // The text was allocated by mxArrayToString and must be released here; texts already holds
      // its own copy.
      mxFree(text);
    }
    calls.push_back(texts);
  }
  return calls;
}

// Runs five steps with a model stored beforehand and expects exactly one set_param call, so a
// block that published at each step would fail.
TEST(KitcoreScaleBinding, LatencyIsPublishedAtTimeZeroOnly) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  ScaleSetup s;
  for (int t = 0; t < 5; ++t) s.data.push_back({1, 2, 3});
  KitcoreModel m;
  buildScaleModel(m, s);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Scale");
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  const double shifts[] = {0, 1, 2, 3};
  auto* scale = new CScaleBlock(&options, "scale", 3, 2, 12, 16, 4, 8, CScaleBlock::RND_TRUNCATE,
                                CScaleBlock::SAT_NONE, 4, shifts);
  scale->Make();
  m.cache().registerModel("top/Scale", scale);
  ASSERT_TRUE(m.sim().run(5)) << m.sim().errorText();
  const auto calls = setParamCalls(m.sim());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"top/Scale", "latency", std::to_string(scale->inputToOutputLatency(true))}));
  // A latency of 0 would equal the value set in buildScaleModel and prove nothing.
  EXPECT_GT(scale->inputToOutputLatency(true), 0);
}

// Uses start() and step() instead of run() so that a model can be stored in the middle of a
// simulation.
TEST(KitcoreScaleBinding, WithoutAModelNothingChangesUntilOneIsStored) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  ScaleSetup s;
  for (int t = 0; t < 8; ++t) s.data.push_back({1, -2, 3});
  s.valid.assign(8, 1);
  s.channel.assign(8, 3);
  KitcoreModel m;
  buildScaleModel(m, s);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Scale");
  ASSERT_TRUE(m.sim().start());
  for (int t = 0; t < 3; ++t) ASSERT_TRUE(m.sim().step()) << m.sim().errorText();
  EXPECT_EQ(m.sim().block("top/Scale").pwork(0), nullptr);
  const auto& r2 = static_cast<simhost::Recorder&>(*m.model().find("top/r2"));
  // The channel source has been sending 3 all along, so a 0 here means the block wrote nothing.
  for (long long c : r2.storedIntegers()) EXPECT_EQ(c, 0) << "outputs stay as the host initialised them";

  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  const double shifts[] = {0, 0, 0, 0};
  auto* scale = new CScaleBlock(&options, "scale", 3, 2, 12, 16, 4, 8, CScaleBlock::RND_TRUNCATE,
                                CScaleBlock::SAT_NONE, 4, shifts);
  scale->Make();
  m.cache().registerModel("top/Scale", scale);
  for (int t = 0; t < 5; ++t) ASSERT_TRUE(m.sim().step()) << m.sim().errorText();
  EXPECT_EQ(m.sim().block("top/Scale").pwork(0), scale) << "the next output call binds the stored model";
  const std::vector<long long> channel = r2.storedIntegers();
  EXPECT_EQ(channel.back(), 3) << "the channel reaches the output once the model runs";
  EXPECT_TRUE(setParamCalls(m.sim()).empty()) << "no model at time 0: no latency in this run";
  // Terminating must clear the pointer the block kept, or it would outlast the run that set it.
  ASSERT_TRUE(m.sim().terminate());
  EXPECT_EQ(m.sim().block("top/Scale").pwork(0), nullptr);
}

} // namespace kitcore_scale_test

namespace kitcore_scale_test {

// A scale model whose channel-out is wider than a byte.
class WideChannelScale : public CScaleBlock {
public:
  using CScaleBlock::CScaleBlock;

protected:
  // The base class goes first so that its own work cannot overwrite the 300 set afterwards.
  void AfterCycle() override {
    CScaleBlock::AfterCycle();
    channelOut = 300;
  }
};

TEST(KitcoreScale, ChannelOutputIsTheLowByteOfTheModelsChannel) {
  frontend::SignalScope signals;
  kitgen::TempDir dir;
  ScaleSetup s;
  for (int t = 0; t < 3; ++t) s.data.push_back({1, 2, 3});
  KitcoreModel m;
  buildScaleModel(m, s);
  ASSERT_TRUE(m.compile());
  m.attachCache("top/Scale");
  CModelOptions options(true);
  options.setOutputDirectory(dir.path());
  const double shifts[] = {0, 0, 0, 0};
  auto* scale = new WideChannelScale(&options, "scale", 3, 2, 12, 16, 4, 8, CScaleBlock::RND_TRUNCATE,
                                     CScaleBlock::SAT_NONE, 4, shifts);
  scale->Make();
  m.cache().registerModel("top/Scale", scale);
  ASSERT_TRUE(m.sim().run(3)) << m.sim().errorText();
  const auto channel = static_cast<simhost::Recorder&>(*m.model().find("top/r2")).storedIntegers();
  // 300 - 256 = 44. It appears from the first step on because the channel is overwritten in every
  // cycle, whatever the input.
  EXPECT_EQ(channel, (std::vector<long long>{44, 44, 44}));
}

} // namespace kitcore_scale_test
