// The input/output S-function sPortio end to end: models built with the
// host's model builder, the blockset's Java side played by the Java double
// of Block in the program's JVM. The expected values come from GMP (the value
// a stored integer stands for) and the framework's FixedOracle (SystemC's
// rules on GMP integers); the recorders give the host's view.

#include "import_utils/common/osrl_datatypes.h"
#include "jni_support.h"
#include "osrl_test_paths.h"
#include "osrl_test_support.h"

#include "simhost/model.h"
#include "simhost/simulation.h"

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

using blockdex::testing::FixedFormat;
using blockdex::testing::FixedOracle;
using osrl_jni::doubleJava;
using osrl_jni::externalJava;
using osrl_jni::fixedJava;
using osrl_jni::contains;
using osrl_jni::JavaBlock;
using osrl_jni::JavaPort;
using osrl_test::bitsText;
using osrl_test::realOf;
using simhost::Model;
using simhost::Simulation;

const char* const kFixedKind = "Simulink Fixed Point Type";

simhost::SFunctionBlock& portio(Model& m, const std::string& path, const std::string& externalType,
                                const std::string& iofile = "") {
  return m.addSFunction(path, "sPortio").param("externalType", externalType).param("iofile", iofile);
}

// Stored integers of a signed 16-bit type: both ends, a few small ones, and
// seeded random ones.
std::vector<mpz_class> storedSamples(int count) {
  std::vector<mpz_class> s = {-32768, 32767, 0, -1, 1, 2047, -2048, 4095};
  gmp_randclass random(gmp_randinit_default);
  random.seed(126);
  while (static_cast<int>(s.size()) < count) s.push_back(osrl_test::randomStored(random, 16, true));
  return s;
}

std::vector<double> doublesOf(const std::vector<mpz_class>& stored, int fraction) {
  std::vector<double> v;
  for (const auto& s : stored) v.push_back(realOf(s, fraction).get_d());
  return v;
}

class Portio : public ::testing::Test {
protected:
  static void SetUpTestSuite() { osrl_jni::env(); }
};

TEST_F(Portio, FixedPointThroughAnInputAndAnOutputBlock) {
  // x (sfix16_En12) -> in: value sfix 10.3, rounding, saturation -> out:
  // value sfix 14.5, truncation, wrap-around -> r, external of the chosen
  // kind; rp records the pointer signal between the blocks.
  const std::vector<mpz_class> stored = storedSamples(40);
  const FixedOracle first({10, 3, true, sc_dt::SC_RND, sc_dt::SC_SAT});
  const FixedOracle second({14, 5, true, sc_dt::SC_TRN, sc_dt::SC_WRAP});
  for (const char* kind : {kFixedKind, "Double"}) {
    SCOPED_TRACE(kind);
    JavaBlock in("m/in", 0, 1, 1), out("m/out", 0, 1, 1);
    in.describe({externalJava()}, {fixedJava(true, 10, 3, "JniCarrier", "SC_RND", "SC_SAT")});
    out.describe({fixedJava(true, 14, 5, "JniCarrier")}, {externalJava()});
    Model m("m");
    auto& x = m.addSource("m/x", simhost::fixdt(true, 16, 12), doublesOf(stored, 12));
    auto& bin = portio(m, "m/in", "open");
    auto& bout = portio(m, "m/out", kind);
    auto& r = m.addRecorder("m/r");
    auto& rp = m.addRecorder("m/rp");
    m.connect(x.out(0), bin.in(0));
    m.connect(bin.out(0), bout.in(0));
    m.connect(bin.out(0), rp.in(0));
    m.connect(bout.out(0), r.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.run(static_cast<int>(stored.size()))) << sim.errorText();
    const simhost::PortInfo input = sim.block("m/in").input(0);
    EXPECT_EQ(input.dataTypeName, "sfix16_En12");
    EXPECT_EQ(input.width, 1);
    EXPECT_TRUE(input.directFeedthrough);
    EXPECT_TRUE(input.requiredContiguous);
    EXPECT_EQ(sim.block("m/in").numPWork(), 6);
    EXPECT_EQ(sim.block("m/in").output(0).dataTypeName, "JniCarrier");
    EXPECT_EQ(sim.block("m/out").output(0).dataTypeName, kind == std::string("Double") ? "double" : "sfix14_En9");
    std::vector<long long> expectedStored;
    std::vector<double> expectedOut, expectedPointer;
    for (const mpz_class& s : stored) {
      const mpz_class v1 = first.store(realOf(s, 12)).stored;
      const mpz_class v2 = second.store(realOf(v1, 7)).stored;
      expectedPointer.push_back(realOf(v1, 7).get_d());
      expectedStored.push_back(v2.get_si());
      expectedOut.push_back(realOf(v2, 9).get_d());
    }
    EXPECT_EQ(rp.values(), expectedPointer);
    if (kind == std::string("Double")) {
      EXPECT_EQ(r.values(), expectedOut);
    } else {
      EXPECT_EQ(r.storedIntegers(), expectedStored);
    }
  }
}

TEST_F(Portio, AnUnconnectedInputConvertsItsLastValueAtEveryStep) {
  JavaBlock out("m/out", 0, 1, 1);
  out.describe({fixedJava(false, 8, 4)}, {externalJava()});
  Model m("m");
  auto& bout = portio(m, "m/out", "Double");
  auto& r = m.addRecorder("m/r");
  m.connect(bout.out(0), r.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start()) << sim.errorText();
  ASSERT_TRUE(sim.step()) << sim.errorText();
  // The input value as the block made it (0) was converted; now it changes
  // (as a copy from a connected input would change it) and stays.
  auto* inputs = static_cast<std::vector<OSRL_Type*>*>(sim.block("m/out").pwork(2));
  ASSERT_NE(inputs, nullptr);
  *(*inputs)[0] = 2.5625;
  ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.terminate()) << sim.errorText();
  EXPECT_EQ(r.values(), (std::vector<double>{0.0, 2.5625, 2.5625}));
}

TEST_F(Portio, TheSampleTimeComesFromThePorts) {
  struct Row {
    double outputPort, inputPort, source;
    double expected;        // the block's resolved sample time
    const char* registered; // what the Java side was asked to register
  };
  for (const Row& row : {Row{0.5, 0.25, 1.0, 0.5, "registerSampleTime 0.5"},
                         Row{0.0, 0.25, 1.0, 0.25, "registerSampleTime 0.25"},
                         Row{0.0, -3.0, 2.0, 2.0, "registerSampleTime 2.0"}}) {
    SCOPED_TRACE(row.registered);
    JavaBlock in("m/in", 0, 1, 1);
    JavaPort value = doubleJava();
    value.sampleTime = row.outputPort;
    in.describe({externalJava(row.inputPort)}, {value});
    Model m("m");
    auto& x = m.addSource("m/x", simhost::doubleType(), {1.0}).sampleTime(row.source);
    auto& b = portio(m, "m/in", "Double");
    m.connect(x.out(0), b.in(0));
    Simulation sim(m);
    ASSERT_TRUE(sim.run(1)) << sim.errorText();
    EXPECT_EQ(sim.block("m/in").sampleTime(), row.expected);
    EXPECT_TRUE(contains(in.log(), row.registered));
  }
}

TEST_F(Portio, ARefusedSampleTimeStopsTheRunAfterTheStart) {
  JavaBlock in("m/in", 0, 1, 1);
  in.describe({externalJava()}, {doubleJava()});
  in.script("registerSampleTime", {"return|false"});
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  auto& b = portio(m, "m/in", "Double");
  m.connect(x.out(0), b.in(0));
  Simulation sim(m);
  EXPECT_FALSE(sim.run(1));
  EXPECT_EQ(sim.errorText(),
            "This design has no clocks and yet has inputs that are being fed different sample times.\nTo fix this, "
            "either make your sample times match or add multiple clocks to your system.");
  // mdlStart went on after the refusal.
  const std::vector<std::string> log = in.log();
  auto registered = std::find(log.begin(), log.end(), "registerSampleTime 1.0");
  ASSERT_NE(registered, log.end());
  EXPECT_NE(std::find(registered, log.end(), "prepareIOBlockForSimulation"), log.end());
}

TEST_F(Portio, FailuresOfTheStart) {
  struct Row {
    const char* what;
    std::vector<JavaPort> inputs, outputs;
    std::string error;
  };
  JavaPort zeroWidth = fixedJava(true, 0, 0);
  const std::vector<Row> rows = {
      {"a port of zero width", {externalJava()}, {zeroWidth},
       "Error when adding input/output ports : Internal error: port must have non-zero width"},
      {"an input of zero width after a good one", {externalJava(), zeroWidth}, {doubleJava(), externalJava()},
       "Error when adding input/output ports : Internal error: port must have non-zero width"},
      {"a pair whose both ports are external", {externalJava()}, {externalJava()},
       "Internal error: input/output port pair without a blockset value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int pairs = static_cast<int>(row.inputs.size());
    JavaBlock in("m/in", 0, pairs, pairs);
    in.describe(row.inputs, row.outputs);
    Model m("m");
    portio(m, "m/in", "Double");
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    EXPECT_FALSE(sim.start());
    EXPECT_EQ(sim.errorText(), row.error);
    // The block was terminated with the start: nothing runs, nothing is left.
    EXPECT_TRUE(sim.terminate());
    EXPECT_EQ(sim.block("m/in").pwork(2), nullptr);
  }
}

TEST_F(Portio, TheJavaSidesErrorTextAndExceptions) {
  struct Row {
    const char* what;
    std::function<void(JavaBlock&)> before;       // before the compile
    std::function<void(JavaBlock&)> afterCompile; // between compile and start
    bool compiles;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"in mdlInitializeSizes", [](JavaBlock& b) { b.setError("Block not ready (sizes)"); }, {}, false,
       "Block not ready (sizes)"},
      {"in mdlInitializeSampleTimes",
       [](JavaBlock& b) { b.script("loadCompletePortInformation", {"error|m/in|Block not ready (sample times)"}); },
       {}, false, "Block not ready (sample times)"},
      {"in mdlStart", {}, [](JavaBlock& b) { b.setError("Block not ready (start)"); }, true,
       "Block not ready (start)"},
      {"an exception of the complete port description",
       [](JavaBlock& b) { b.script("loadCompletePortInformation", {"throw|no ports today"}); }, {}, false,
       "Exception thrown by JniStubs : java.lang.IllegalStateException: no ports today"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    JavaBlock in("m/in", 0, 1, 1);
    in.describe({externalJava()}, {doubleJava()});
    if (row.before) row.before(in);
    Model m("m");
    portio(m, "m/in", "Double");
    Simulation sim(m);
    ASSERT_EQ(sim.compile(), row.compiles) << sim.errorText();
    if (row.compiles) {
      row.afterCompile(in);
      EXPECT_FALSE(sim.start());
    }
    EXPECT_EQ(sim.errorText(), row.error);
    EXPECT_EQ(sim.errorBlock(), "m/in");
  }
}

TEST_F(Portio, AParameterCountMismatchSetsNoPorts) {
  JavaBlock in("m/in", 1, 1, 1);
  in.describe({externalJava()}, {doubleJava()});
  Model m("m");
  portio(m, "m/in", "Double");
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorText(), "block 'm/in': the S-function 'sPortio' expects 1 parameter, but 0 were given");
  EXPECT_FALSE(contains(in.log(), "loadStaticPortInformation"));
}

TEST_F(Portio, ABlockRemovedAfterTheCompile) {
  JavaBlock in("m/in", 0, 1, 1);
  in.describe({externalJava()}, {fixedJava(true, 8, 4)});
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.5});
  auto& b = portio(m, "m/in", "Double");
  m.connect(x.out(0), b.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  Blockdex* record = &in.block();
  const std::string missing = "Internal error: no block description is registered for this block";
  // Gone before the start: the start stops.
  block_factory.remove("m/in");
  EXPECT_FALSE(sim.start());
  EXPECT_EQ(sim.errorText(), missing);
  // Gone after the start: the step stops; the terminate still frees the
  // values and reports the missing description.
  block_factory.blocks["m/in"] = record;
  ASSERT_TRUE(sim.start()) << sim.errorText();
  ASSERT_TRUE(sim.step()) << sim.errorText();
  block_factory.remove("m/in");
  EXPECT_FALSE(sim.step());
  EXPECT_EQ(sim.errorText(), missing);
  EXPECT_FALSE(sim.terminate());
  EXPECT_EQ(sim.block("m/in").pwork(3), nullptr);
  block_factory.blocks["m/in"] = record;
}

TEST_F(Portio, AFixedExternalPortStaysMarkedUntilTheJavaSideDescribesItAgain) {
  JavaBlock in("m/in", 0, 1, 1);
  in.describe({externalJava()}, {fixedJava(true, 8, 4)});
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(false, 6, 2), {1.5});
  auto& b = portio(m, "m/in", "open");
  m.connect(x.out(0), b.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_TRUE(in.block().inputs[0].type_registered);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_TRUE(in.block().inputs[0].type_registered);
  // The next mdlInitializeSizes has the Java side describe the ports again.
  ASSERT_TRUE(sim.sizesOnlyCall("m/in").ok);
  EXPECT_FALSE(in.block().inputs[0].type_registered);
}

TEST_F(Portio, EachModuleKeepsItsOwnPendingNames) {
  // The unconnected input's type name is first asked for in the default
  // callback: the host refuses the new name there, the port gets the
  // generic type and the name becomes pending in sPortio's module, not in
  // this program's copy of the registration code. The next compile
  // registers it up front.
  JavaBlock out("m/out", 0, 1, 1);
  out.describe({fixedJava(true, 8, 4, "JniPendingName")}, {externalJava()});
  Model m("m");
  portio(m, "m/out", "Double");
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(sim.block("m/out").input(0).dataTypeName, "OSRL_Type");
  EXPECT_EQ(osrl_datatypes::pendingRealNames().count("JniPendingName"), 0u);
  EXPECT_EQ(osrl_datatypes::listedRealNames().count("JniPendingName"), 0u);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(sim.block("m/out").input(0).dataTypeName, "JniPendingName");
}

// ------------------------------------------------------------ trace files

class Traces : public Portio {
protected:
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  const ostrel_test::ScratchDir scratch_{"osrl_jni_traces"};
  const std::filesystem::path folder_ = scratch_.path();
};

TEST_F(Traces, EachPairWritesTheBitsOfItsValue) {
  // Three pairs, each an external double input into a value of its own
  // format; each trace line is the value's stored integer in its format.
  const std::vector<FixedFormat> formats = {{8, 4, true, sc_dt::SC_TRN, sc_dt::SC_WRAP},
                                            {10, 3, false, sc_dt::SC_RND, sc_dt::SC_SAT},
                                            {12, 12, true, sc_dt::SC_RND, sc_dt::SC_WRAP}};
  const std::vector<std::vector<double>> inputs = {
      {1.53, -7.9, 3.0, 0.0625}, {-1.0, 200.0, 5.44, 0.126}, {-2049.4, 2047.6, 17.5, -17.5}};
  const int steps = 4;
  auto lines = [&](std::size_t pair) {
    std::vector<std::string> out;
    const FixedOracle oracle(formats[pair]);
    for (double x : inputs[pair]) out.push_back(bitsText(oracle.store(mpq_class(x)).stored, formats[pair].wl));
    return out;
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using Files = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Row {
    const char* what;
    int pairs;
    std::string list; // with A, B, C for the files
    bool prepareIo;
    bool traced; // a trace list exists
    Files files; // each file's lines after one run
  };
  const std::vector<Row> rows = {
      {"A,B on three pairs", 3, "A,B", true, true, {{"A", lines(0)}, {"B", join(lines(1), lines(2))}}},
      {"a list that begins with a comma", 2, ",B", true, true, {{"B", lines(1)}}},
      {"two commas in a row", 3, "A,,C", true, true, {{"A", lines(0)}, {"C", lines(2)}}},
      {"a name followed by a comma", 2, "A,", true, true, {{"A", lines(0)}}},
      {"an empty list", 2, "", true, false, {}},
      {"no trace files wanted", 2, "A,B", false, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each letter of the row's list becomes its file's path in the scratch
    // folder, in one pass over the row's list: replacing the letters one
    // after the other in the growing list would also hit a letter inside a
    // path put in before (the folder's random suffix, $TMPDIR).
    std::string list;
    for (const char c : row.list) list += c == ',' ? std::string(1, c) : file(std::string(1, c));
    {
      JavaBlock in("m/in", 0, row.pairs, row.pairs);
      std::vector<JavaPort> ins, outs;
      for (int i = 0; i < row.pairs; ++i) {
        const FixedFormat& f = formats[static_cast<std::size_t>(i)];
        ins.push_back(externalJava());
        outs.push_back(fixedJava(f.isSigned, f.wl, f.iwl, "", f.q == sc_dt::SC_RND ? "SC_RND" : "SC_TRN",
                                 f.o == sc_dt::SC_SAT ? "SC_SAT" : "SC_WRAP"));
      }
      in.describe(ins, outs);
      in.script("prepareIOBlockForSimulation", {row.prepareIo ? "return|true" : "return|false"});
      Model m("m");
      auto& b = portio(m, "m/in", "Double", list);
      for (int i = 0; i < row.pairs; ++i) {
        auto& x = m.addSource("m/x" + std::to_string(i), simhost::doubleType(), inputs[static_cast<std::size_t>(i)]);
        m.connect(x.out(0), b.in(i));
      }
      Simulation sim(m);
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      // Two runs: the second appends its lines.
      for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(sim.start()) << sim.errorText();
        EXPECT_EQ(sim.block("m/in").pwork(1) != nullptr, row.traced);
        for (int k = 0; k < steps; ++k) ASSERT_TRUE(sim.step()) << sim.errorText();
        ASSERT_TRUE(sim.terminate()) << sim.errorText();
      }
    }
    std::vector<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      present.push_back(entry.path().filename().string());
    std::sort(present.begin(), present.end());
    std::vector<std::string> expectedFiles;
    for (const auto& [name, content] : row.files) {
      expectedFiles.push_back(name);
      // A file written by two streams holds each stream's lines in order;
      // the streams write their buffers when they close, one after the
      // other.
      const std::vector<std::string> once = osrl_test::fileLines(file(name));
      ASSERT_EQ(once.size(), 2 * content.size()) << name;
      const std::vector<std::string> firstRun(once.begin(), once.begin() + static_cast<long>(content.size()));
      const std::vector<std::string> secondRun(once.begin() + static_cast<long>(content.size()), once.end());
      EXPECT_EQ(firstRun, content) << name;
      EXPECT_EQ(secondRun, content) << name;
    }
    EXPECT_EQ(present, expectedFiles);
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
  }
}

// -------------------------------------------- a block model between blocks

TEST_F(Portio, ADelayOfTheStorageLibraryBetweenAnInputAndAnOutputBlock) {
  // x (sfix16_En12) -> in (value sfix 12.4, rounding, saturation) -> delay
  // (two registers of sfix 12.4, initial value 0.5; its parameters read
  // through a SimulinkParamMap) -> out (value ufix 10.6, truncation,
  // wrap-around; external fixed point ufix10_En4) -> r.
  const std::vector<mpz_class> stored = storedSamples(24);
  JavaBlock in("m/in", 0, 1, 1), delay("m/delay", 6, 1, 1, 1), out("m/out", 0, 1, 1);
  in.describe({externalJava()}, {fixedJava(true, 12, 4, "JniDelayed", "SC_RND", "SC_SAT")});
  delay.describe({fixedJava(true, 12, 4, "JniDelayed", "SC_RND", "SC_SAT")},
                 {fixedJava(true, 12, 4, "JniDelayed", "SC_RND", "SC_SAT")},
                 {fixedJava(true, 12, 4, "", "SC_RND", "SC_SAT")});
  delay.script("loadSFunctionParameters",
               {"params|use_ena|use_sclr|use_init|reset_value|ClockPhase|pipeline"});
  delay.script("loadSimulationModelInformation", {"model|PendricStorage|Delay|" + ostrel_test::blockModules()});
  out.describe({fixedJava(false, 10, 6, "JniDelayed")}, {externalJava()});
  Model m("m");
  auto& x = m.addSource("m/x", simhost::fixdt(true, 16, 12), doublesOf(stored, 12));
  auto& bin = portio(m, "m/in", "open");
  auto& bd = m.addSFunction("m/delay", "osrl_model_block", {"'off'", "0", "'on'", "0.5", "'1'", "2"});
  auto& bout = portio(m, "m/out", kFixedKind);
  auto& r = m.addRecorder("m/r");
  m.connect(x.out(0), bin.in(0));
  m.connect(bin.out(0), bd.in(0));
  m.connect(bd.out(0), bout.in(0));
  m.connect(bout.out(0), r.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.run(static_cast<int>(stored.size()))) << sim.errorText();
  EXPECT_EQ(sim.block("m/out").output(0).dataTypeName, "ufix10_En4");
  const FixedOracle atIn({12, 4, true, sc_dt::SC_RND, sc_dt::SC_SAT});
  const FixedOracle atOut({10, 6, false, sc_dt::SC_TRN, sc_dt::SC_WRAP});
  std::vector<mpq_class> delayed = {mpq_class(1, 2), mpq_class(1, 2)};
  for (const mpz_class& s : stored) delayed.push_back(realOf(atIn.store(realOf(s, 12)).stored, 8));
  std::vector<long long> expected;
  for (std::size_t k = 0; k < stored.size(); ++k) expected.push_back(atOut.store(delayed[k]).stored.get_si());
  EXPECT_EQ(r.storedIntegers(), expected);
}

} // namespace
