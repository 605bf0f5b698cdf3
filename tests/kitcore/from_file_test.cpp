// The model-from-file block: its ports from the design file, the port
// mapping container, and the outputs it gives when it drives a generated
// model, against the generation layer's own cycle simulation of a second
// model generated from the same design.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "frontend_support.h"
#include "kitcore/kitcore_from_file_container.h"
#include "kitcore_support.h"
#include "kitgen_support.h"
#include "mqx_common/message_catalogue.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/ghdl.h"
#include "util/zarn_assert.h"
#include "vorsk/key_constants.h"
#include "vorsk/xmlservices.h"

namespace kitcore_from_file_test {

using frontend::UnitModel;
using kitcore_testing::KitcoreModel;
using kitgen::KitBuilder;
using kitgen::sfix;
using kitgen::ufix;
using mqx::Format;

// The stream closes when the function returns, so the file is complete by the time a caller hands
// the returned path to a block.
std::string writeDesign(const vorsk::Design& design, const std::string& path) {
  std::ofstream out(path);
  vorsk::XMLServices().toXML(out, design);
  return path;
}

// ---------------------------------------------------------------- container

TEST(KitcoreFromFileContainer, PortsAreNumberedByAscendingComponent) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  UnitModel model(&options, "m");
  UnitModel::Input in = model.addInput(
      "g", {{"a", Format::fixed(8, 0, true)}, {"b", Format::fixed(5, 0, false)}, {"c", Format::fixed(3, 0, true)}},
      false);
  // Components 7, 3, 3 for a, b, c become two ports: 3 is the lowest and gives port 0 with b and
  // c, 7 gives port 1 with a. Port 0 takes elements 0 and 1, so port 1 starts at offset 2.
  in.unit->setComponent("a", 7);
  in.unit->setComponent("b", 3);
  in.unit->setComponent("c", 3);
  KitcoreFromFileContainer c(&model);
  EXPECT_EQ(c.mNumInputPorts, 2);
  EXPECT_EQ(c.mNumInputElements, 3);
  EXPECT_EQ(c.mInputWidth, (std::map<std::int32_t, std::int32_t>{{0, 2}, {1, 1}}));
  EXPECT_EQ(c.mInputOffset, (std::map<std::int32_t, std::int32_t>{{0, 0}, {1, 2}}));
  EXPECT_EQ(c.mInputComponentPort, (std::map<std::int32_t, std::int32_t>{{3, 0}, {7, 1}}));
  ASSERT_EQ(c.mInputMaps.size(), 1u);
  // One entry per signal in the unit's own order a, b, c, holding the port each belongs to rather
  // than its component.
  EXPECT_EQ(c.mInputMaps[0].dataPorts, (std::vector<std::int32_t>{1, 0, 0}));
  EXPECT_EQ(c.mInputTypes[1].width, 8);
  EXPECT_TRUE(c.mInputTypes[1].isSigned);
  EXPECT_EQ(c.mInputTypes[0].width, 3) << "the last signal of a port decides";
  EXPECT_EQ(c.mNumOutputPorts, 0);
}

TEST(KitcoreFromFileContainer, AModelWithoutInterfaceUnitsHasNoPorts) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  UnitModel model(&options, "empty");
  KitcoreFromFileContainer c(&model);
  EXPECT_EQ(c.mNumInputPorts, 0);
  EXPECT_EQ(c.mNumOutputPorts, 0);
  EXPECT_TRUE(c.mInputValues.empty());
  EXPECT_TRUE(c.mOutputValues.empty());
  c.UpdateInputData();
  c.UpdateOutputData();
  EXPECT_TRUE(c.mOutputValues.empty());
}

TEST(KitcoreFromFileContainer, ASignalWithoutComponentIsFound) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  UnitModel model(&options, "m");
  UnitModel::Input in = model.addInput("g", {{"a", Format::fixed(8, 0, true)}, {"b", Format::fixed(5, 0, false)}}, false);
  // Component 0 counts as assigned, so the search passes over a and reports b, giving the unit's
  // unique path and the port name through its two output arguments.
  in.unit->setComponent("a", 0);
  std::string unit, port;
  ASSERT_TRUE(KitcoreFromFileContainer::findSignalWithoutComponent(model, unit, port));
  EXPECT_EQ(unit, in.unit->getUniquePath());
  EXPECT_EQ(port, "b");
  in.unit->setComponent("b", 1);
  EXPECT_FALSE(KitcoreFromFileContainer::findSignalWithoutComponent(model, unit, port));
}

// The stream model with components: inputs valid 0, channel 1, x 2, y 3;
// outputs valid 0, channel 1, q 2, r 3.
std::unique_ptr<UnitModel> streamWithComponents(const CModelOptions* options, const std::string& name) {
  std::unique_ptr<UnitModel> model = frontend::streamModel(options, name, 2);
  CInOutBase* in = frontend::unitNamed(*model, "xIn");
  CInOutBase* q = frontend::unitNamed(*model, "qOut");
  CInOutBase* gp = frontend::unitNamed(*model, "gp");
  const auto& ins = in->getOutPorts();
  for (std::size_t i = 0; i < ins.size(); ++i) in->setComponent(ins[i]->getName(), static_cast<int>(i));
  const auto& qs = q->getInPorts();
  for (std::size_t i = 0; i < qs.size(); ++i) q->setComponent(qs[i]->getName(), static_cast<int>(i));
  // The number 3 continues after qOut's 0 to 2, so that the four output signals have distinct
  // components and come out as four ports of one element each.
  gp->setComponent(gp->getInPorts()[0]->getName(), 3);
  return model;
}

class KitcoreFromFileContainerDrive : public ::testing::TestWithParam<bool> {};

// Two models are built by the same helper: one is driven through the container, the twin by
// setting its units' values directly. They must be separate because each keeps its own state from
// step to step.
TEST_P(KitcoreFromFileContainerDrive, ValuesEqualTheModelDrivenDirectly) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  std::unique_ptr<UnitModel> model = streamWithComponents(&options, "m");
  model->Make();
  if (GetParam()) model->AttachExecutionModel();
  std::unique_ptr<UnitModel> twin = streamWithComponents(&options, "twin");
  twin->Make();
  twin->Reset();
  KitcoreFromFileContainer c(model.get());
  ASSERT_EQ(c.mNumInputPorts, 4);
  ASSERT_EQ(c.mNumOutputPorts, 4);
  // Whichever path runs the model needs its own start: initStorage for an attached execution
  // model, Reset for the model's buffers. The twin was reset above.
  if (GetParam())
    model->GetExecutionModel()->initStorage("top/F", 0);
  else
    model->Reset();
  CInOutBase* tin = frontend::unitNamed(*twin, "xIn");
  CInOutBase* tq = frontend::unitNamed(*twin, "qOut");
  CInOutBase* tg = frontend::unitNamed(*twin, "gp");
  std::mt19937 random(17);
  int nonZero = 0;
  for (int t = 0; t < 100; ++t) {
    const long in[4] = {static_cast<long>(random() % 2), static_cast<long>(random() % 256),
                        static_cast<long>(random() % 4096) - 2048, static_cast<long>(random() % 64)};
    for (int p = 0; p < 4; ++p) {
      mpz_set_si(c.mInputValues[static_cast<std::size_t>(p)].m_value, in[p]);
      // The container takes the signed number, the twin's setValue the 12-bit pattern: x = -1 goes
      // in as 4095 and -2048 as 2048. x at port 2 is the one input that can be negative.
      tin->setValue(p, in[p] < 0 ? in[p] + 4096 : in[p]);
    }
    c.UpdateInputData();
    // Inputs are handed over before the step and outputs fetched after it. With an execution model
    // attached no Execute is called here, so the container's two updates have to carry the step
    // themselves.
    if (!model->GetExecutionModel()) model->Execute();
    c.UpdateOutputData();
    twin->Execute();
    const mpz_class want[4] = {frontend::portValue(tq->getValue(0), tq->getInPorts()[0]),
                               frontend::portValue(tq->getValue(1), tq->getInPorts()[1]),
                               frontend::portValue(tq->getValue(2), tq->getInPorts()[2]),
                               frontend::portValue(tg->getValue(0), tg->getInPorts()[0])};
    for (int p = 0; p < 4; ++p)
      ASSERT_EQ(mpz_class(c.mOutputValues[static_cast<std::size_t>(p)].m_value), want[p]) << "step " << t << " port " << p;
    // Counts the steps where both data outputs are nonzero; the bound of 80 out of 100 below keeps
    // the comparison from passing on outputs that stay zero.
    nonZero += want[2] != 0 && want[3] != 0;
  }
  EXPECT_GT(nonZero, 80);
}

INSTANTIATE_TEST_SUITE_P(Paths, KitcoreFromFileContainerDrive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ExecutionModel") : std::string("Buffers");
                         });

// ---------------------------------------------------------------- ports from the file

TEST(KitcoreFromFile, PortsComeFromTheHdlRootModel) {
  kitgen::TempDir dir;
  KitBuilder k;
  vorsk::Model* m = k.model("dut");
  k.input(m, "a", ufix(4, 0));
  // Three bits before the point and 15 after make the 18 bits that appear below as sfix18_En15 and
  // in the log as width 18.
  kitgen::NumTypeSpec vec = sfix(3, 15);
  vec.addVector(4);
  vec.setComplex(true);
  vorsk::Wire* b = k.input(m, "b", vec);
  vorsk::Wire* c = k.input(m, "c", sfix(10, 0));
  // Outputs are wired crosswise, q from c and r from b, so the output types come in a different
  // order from the inputs and a mix-up of the two would show.
  k.output(m, "q", c);
  k.output(m, "r", b);
  const std::string file = writeDesign(k.design, dir.path() + "/dut.xml");
  const std::string log = dir.path() + "/log.txt";
  // Logging is global, so its earlier state is kept and put back before the first ASSERT, which
  // would leave the function at once. Closing the log first also makes its text complete for the
  // readFile at the end.
  const bool logging = osrla_set_logging(true);
  osrla_open_log_file(log);
  simhost::Model model("top");
  model.addSFunction("top/F", "mqx_kitcore_from_file", {"'" + file + "'"});
  simhost::Simulation sim(model);
  const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/F");
  osrla_close_log_file();
  osrla_set_logging(logging);
  ASSERT_TRUE(sizes.ok) << sizes.error;
  ASSERT_EQ(sizes.inputs.size(), 3u);
  EXPECT_EQ(sizes.inputs[0].dataTypeName, "ufix4");
  EXPECT_EQ(sizes.inputs[0].complexity, 0);
  EXPECT_EQ(sizes.inputs[1].dataTypeName, "sfix18_En15");
  EXPECT_EQ(sizes.inputs[1].complexity, 1);
  EXPECT_EQ(sizes.inputs[1].width, 4);
  EXPECT_EQ(sizes.inputs[2].dataTypeName, "sfix10");
  EXPECT_EQ(sizes.inputs[2].width, 1);
  ASSERT_EQ(sizes.outputs.size(), 2u);
  EXPECT_EQ(sizes.outputs[0].dataTypeName, "sfix10");
  EXPECT_EQ(sizes.outputs[1].dataTypeName, "sfix18_En15");
  EXPECT_EQ(sizes.outputs[1].width, 4);
  EXPECT_EQ(sizes.sampleTimes, 1);
  EXPECT_EQ(sizes.pwork, 1);
  EXPECT_NE(kitgen::readFile(log).find("Set port 1 to width 18\n"), std::string::npos) << kitgen::readFile(log);
}

TEST(KitcoreFromFile, TheLastHdlRootDefinesThePortsAndAMissingFileGivesNone) {
  kitgen::TempDir dir;
  KitBuilder k;
  vorsk::Model* one = k.model("m1");
  k.output(one, "q", k.input(one, "a", ufix(4, 0)));
  vorsk::Model* two = k.model("m2");
  k.input(two, "a", ufix(4, 0));
  k.output(two, "q", k.input(two, "b", ufix(5, 0)));
  // The design's own iteration order decides which model is last, so the loop asks it instead of
  // assuming m2. m1 has one input and m2 two, hence the count tells which of them was used.
  std::size_t lastInputs = 0;
  for (vorsk::Model& model : k.design)
    if (&model == one || &model == two) lastInputs = model.getInputBlock()->getWireCount();
  const std::string file = writeDesign(k.design, dir.path() + "/two.xml");
  for (const auto& [path, inputs] : std::vector<std::pair<std::string, std::size_t>>{
           {file, lastInputs}, {dir.path() + "/missing.xml", 0}}) {
    simhost::Model model("top");
    model.addSFunction("top/F", "mqx_kitcore_from_file", {"'" + path + "'"});
    simhost::Simulation sim(model);
    const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/F");
    // The missing file is no error at this stage: the call succeeds with no ports and still one
    // sample time.
    ASSERT_TRUE(sizes.ok) << path << ": " << sizes.error;
    EXPECT_EQ(sizes.inputs.size(), inputs) << path;
    EXPECT_EQ(sizes.outputs.size(), inputs == 0 ? 0u : 1u) << path;
    EXPECT_EQ(sizes.sampleTimes, 1);
  }
}

TEST(KitcoreFromFile, WithoutAControlBlockTheOutputCallStops) {
  simhost::Model model("top");
  model.addSFunction("top/F", "mqx_kitcore_from_file", {"'/nonexistent/design.xml'"});
  simhost::Simulation sim(model);
  // A missing design file alone raises no error, as the sizes call above shows, so the failure
  // here comes from the absent Control block.
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(), "The block 'top/F' needs a Control block in its model.");
}

} // namespace kitcore_from_file_test

namespace kitcore_from_file_test {

// A kit design of a Simulink subsystem: a channel-in block (valid, channel,
// x), a signal-in block (s) and a channel-out block carrying x + s, each
// with its Simulink path; the input-block wires in port order a_valid,
// b_chan, c_x, d_s, the output-block ports p_qv, q_qc, r_sum.
vorsk::Model* streamDesign(KitBuilder& k) {
  vorsk::Model* m = k.model("dut");
  k.set(m, vorsk::A_SYNTH_CLOCK_FREQ, k.num(200.0));
  vorsk::Wire* valid = k.input(m, "a_valid", ufix(1, 0));
  vorsk::Wire* channel = k.input(m, "b_chan", ufix(8, 0));
  vorsk::Wire* x = k.input(m, "c_x", sfix(10, 0));
  vorsk::Wire* s = k.input(m, "d_s", sfix(12, 0));
  vorsk::Block* cin = k.block(m, "ChannelIn", vorsk::A_CHANNEL_IN_BLOCK);
  // The paths set on the three blocks become the unique paths of the generated units; the drive
  // test finds the twin's units by these exact strings.
  k.set(cin, vorsk::A_SIMULINK_PATH, k.str("top/sub/Channel In"));
  k.connect(valid, cin, vorsk::A_PORT_VALID);
  k.connect(channel, cin, vorsk::A_PORT_CHANNEL);
  k.connect(x, cin, 0);
  vorsk::Block* sin = k.block(m, "SignalIn", vorsk::A_SIGNAL_IN_BLOCK);
  k.set(sin, vorsk::A_SIMULINK_PATH, k.str("top/sub/Signal In"));
  k.connect(s, sin, 0);
  vorsk::Wire* sum = k.prim(m, "sum", vorsk::A_ADD_BLOCK, {k.wire(cin, 0), k.wire(sin, 0)});
  vorsk::Block* cout = k.block(m, "ChannelOut", vorsk::A_CHANNEL_OUT_BLOCK);
  k.set(cout, vorsk::A_SIMULINK_PATH, k.str("top/sub/Channel Out"));
  k.connect(k.keyWire(cin, vorsk::A_WIRE_VALID), cout, vorsk::A_PORT_VALID);
  k.connect(k.keyWire(cin, vorsk::A_WIRE_CHANNEL), cout, vorsk::A_PORT_CHANNEL);
  k.connect(sum, cout, 0);
  vorsk::Block* out = k.block(m, "out", vorsk::A_OUTPUT_BLOCK);
  // These three become the S-function's outputs 0, 1 and 2, which the drive test records as r0, r1
  // and r2 and compares in that order.
  k.connect(k.keyWire(cout, vorsk::A_WIRE_VALID), out, std::string("p_qv"));
  k.connect(k.keyWire(cout, vorsk::A_WIRE_CHANNEL), out, std::string("q_qc"));
  k.connect(k.wire(cout, 0), out, std::string("r_sum"));
  return m;
}

// The generated model of the design, taken from the generation's database
// (the cache will own it; its options stay with the generation).
CModel* takeModel(kitgen::Generation& g, const vorsk::Model* kit) {
  mqx::GeneratedCore* core = g.database().core(g.database().indexOf(kit));
  // After release() the core no longer holds the model, so this works once per design and the
  // caller must pass the pointer to an owner. The generation has to stay alive as long as the
  // model does, because the options are still in it.
  return core->model.release();
}

struct FromFileRun {
  std::vector<long long> valid, channel, sum;
};

class KitcoreFromFileDrive : public ::testing::TestWithParam<bool> {};

TEST_P(KitcoreFromFileDrive, OutputsEqualTheGeneratedModelsCycleSimulation) {
  const bool withExecutionModel = GetParam();
  kitgen::TempDir dir;
  KitBuilder k;
  vorsk::Model* kit = streamDesign(k);
  const std::string file = writeDesign(k.design, dir.path() + "/dut.xml");
  // Generation writes its files into the working directory: the test's own.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::create_directory(dir.path() + "/reference");
  std::filesystem::create_directory(dir.path() + "/driven");
  // Each generation runs in a directory of its own, so that the second does not overwrite the
  // files of the first. The process-wide working directory is put back afterwards for everything
  // that follows.
  std::filesystem::current_path(dir.path() + "/reference");
  kitgen::Generation reference = kitgen::generate(k.design);
  std::filesystem::current_path(dir.path() + "/driven");
  kitgen::Generation generation = kitgen::generate(k.design);
  std::filesystem::current_path(working);
  CModel* twin = reference.model(kit);
  ASSERT_NE(twin, nullptr);

  const int steps = 100;
  std::mt19937 random(withExecutionModel ? 23 : 29);
  std::vector<double> valid, channel, x, s;
  for (int t = 0; t < steps; ++t) {
    // Valid is set in about two of three steps; x spans -512 to 511 and s -2048 to 2047, the full
    // ranges of their 10 and 12 bits.
    valid.push_back(random() % 3 != 0);
    channel.push_back(static_cast<double>(random() % 256));
    x.push_back(static_cast<double>(static_cast<int>(random() % 1024) - 512));
    s.push_back(static_cast<double>(static_cast<int>(random() % 4096) - 2048));
  }
  KitcoreModel m(k.ctx);
  auto& block = m.model().addSFunction("top/F", "mqx_kitcore_from_file", {"'" + file + "'"});
  block.param("latency", "0");
  const std::vector<std::pair<simhost::DataType, const std::vector<double>*>> inputs = {
      {simhost::fixdt(false, 1, 0), &valid}, {simhost::fixdt(false, 8, 0), &channel},
      {simhost::fixdt(true, 10, 0), &x}, {simhost::fixdt(true, 12, 0), &s}};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto& src = m.model().addSource("top/s" + std::to_string(i), inputs[i].first, *inputs[i].second);
    m.model().connect(src.out(0), block.in(static_cast<int>(i)));
  }
  for (int o = 0; o < 3; ++o) {
    auto& r = m.model().addRecorder("top/r" + std::to_string(o));
    m.model().connect(block.out(o), r.in(0));
  }
  ASSERT_TRUE(m.compile());
  // The cache is attached after compile, and the model is registered below under the block's own
  // path before the run: the block finds its model by that key.
  m.attachCache("top/F");
  // The driven model writes its bench and one word file per unit.
  CModelOptions& options = *generation.database().core(generation.database().indexOf(kit))->options;
  options.setOutputDirectory(dir.path() + "/driven");
  options.setCreateFlatFileStructure(true);
  // The options are set before Generate, which works from them; the stimulus files and the bench
  // they ask for are checked after the run.
  options.unitStimulusFiles = true;
  options.automaticTestBench = true;
  CModel* model = takeModel(generation, kit);
  model->SetOutputDirectory(dir.path() + "/driven");
  model->EnableGeneration(4);
  ASSERT_TRUE(model->Generate());
  if (withExecutionModel) model->AttachExecutionModel();
  m.cache().registerModel("top/F", model);
  ASSERT_TRUE(m.sim().run(steps)) << m.sim().errorText();
  ASSERT_TRUE(m.sim().terminate());
  for (CInOutBase* unit : model->GetInterfaceUnits())
    EXPECT_EQ(frontend::linesOf(kitgen::readFile(unit->getSTMFileDesc().path)).size(), static_cast<std::size_t>(steps))
        << "one record per step for " << unit->getUniquePath();
  const std::string entity = model->GetFileName();
  const mqx::testing::GhdlRun bench = mqx::testing::runGhdl(
      dir.path() + "/driven", {model->GetFileInModelDir(entity + ".vhd"), model->GetFileInModelDir(entity + "_tb.vhd")},
      entity + "_tb");
  EXPECT_TRUE(bench.passed()) << bench.describe();
  // A bench that compares nothing would pass too, so more than 50 checks are demanded.
  EXPECT_GT(bench.checked, steps / 2) << bench.describe();

  const auto rv = static_cast<simhost::Recorder&>(*m.model().find("top/r0")).storedIntegers();
  const auto rc = static_cast<simhost::Recorder&>(*m.model().find("top/r1")).storedIntegers();
  const auto rs = static_cast<simhost::Recorder&>(*m.model().find("top/r2")).storedIntegers();
  CInOutBase* ci = twin->FindUnitByUniquePath("top/sub/Channel In");
  CInOutBase* si = twin->FindUnitByUniquePath("top/sub/Signal In");
  CInOutBase* co = twin->FindUnitByUniquePath("top/sub/Channel Out");
  ASSERT_NE(ci, nullptr);
  ASSERT_NE(si, nullptr);
  ASSERT_NE(co, nullptr);
  // The twin starts from its reset state and is replayed with the same stimulus vectors. Entry t
  // of each recorder is compared with the twin's outputs right after its Execute for step t, with
  // no shift for latency.
  twin->Reset();
  int validOut = 0;
  for (int t = 0; t < steps; ++t) {
    const auto u = static_cast<std::size_t>(t);
    ci->setValue(0, static_cast<long>(valid[u]));
    ci->setValue(1, static_cast<long>(channel[u]));
    // Masking gives the unsigned pattern of the port's width: x = -1 becomes 1023 and s = -2048
    // becomes 2048. Reading the sum back through portValue restores the sign; valid and channel
    // are unsigned and read as they are.
    ci->setValue(2, static_cast<long>(x[u]) & 1023);
    si->setValue(0, static_cast<long>(s[u]) & 4095);
    twin->Execute();
    ASSERT_EQ(rv[u], mpz_class(co->getValue(0)).get_si()) << "step " << t;
    ASSERT_EQ(rc[u], mpz_class(co->getValue(1)).get_si()) << "step " << t;
    ASSERT_EQ(rs[u], frontend::portValue(co->getValue(2), co->getInPorts()[2]).get_si()) << "step " << t;
    validOut += rv[u] != 0;
  }
  // About two thirds of the 100 steps are valid at the input; asking for more than 30 at the
  // output leaves room for the latency and excludes a run that never becomes valid.
  EXPECT_GT(validOut, 30);
  // The latency is written to the block once for the whole run of 100 steps, not once per step,
  // and as text in the third argument. mxArrayToString allocates that string, hence the mxFree.
  const auto& calls = m.sim().host().calls("set_param");
  ASSERT_EQ(calls.size(), 1u);
  char* number = mxArrayToString(calls[0].arguments[2].get());
  EXPECT_EQ(std::string(number), std::to_string(model->inputToOutputLatency(true)));
  mxFree(number);
}

INSTANTIATE_TEST_SUITE_P(Paths, KitcoreFromFileDrive, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ExecutionModel") : std::string("Buffers");
                         });

TEST(KitcoreFromFile, AModelWithASignalOutsideEveryPortIsRefused) {
  frontend::SignalScope signals;
  KitBuilder k;
  KitcoreModel m(k.ctx);
  m.model().addSFunction("top/F", "mqx_kitcore_from_file", {"'/nonexistent/design.xml'"});
  ASSERT_TRUE(m.compile());
  m.attachCache("top/F");
  CModelOptions options(true);
  auto* model = new UnitModel(&options, "m");
  UnitModel::Input in = model->addInput("g", {{"a", Format::fixed(8, 0, true)}}, false);
  // The model is registered after compile, so the block first meets it in the run. Signal a never
  // got a component, which is why the run fails with unit and port named in the message.
  m.cache().registerModel("top/F", model);
  EXPECT_FALSE(m.sim().run(1));
  EXPECT_EQ(m.sim().errorText(),
            mqx::formatMessage("KITCORE_SIGNAL_WITHOUT_COMPONENT",
                               {{"block", "top/F"}, {"unit", in.unit->getUniquePath()}, {"port", "a"}}));
  EXPECT_EQ(m.sim().block("top/F").pwork(0), nullptr) << "no container is built";
}

} // namespace kitcore_from_file_test
