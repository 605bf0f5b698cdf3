// The control block's callbacks other than the body of its start: size
// initialisation with the design parameters, the outputs at time zero, the
// termination and its simulation-output list, the progress bar and the one
// kit context shared by every open model. They run in the simulation host
// with the control block's own module.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "control_fixture.h"
#include "control_flow.h"
#include "matrix.h"
#include "model_cache.h"
#include "mqx_common/synth.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/tblock.h"
#include "parameters/param_keys.h"
#include "sfunc_test_util.h"
#include "simstruc.h"
#include "tree_fixture.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"

namespace mctl_test {
namespace {

namespace fs = std::filesystem;

// The cache hangs on the root SimStruct, so every block of a model reaches the same one. Null
// means either that the block has no SimStruct or that no cache is attached, and the tests use the
// latter to see that a release took place.
CModelCache* cacheOf(simhost::Simulation& sim, const std::string& path = "top/Control") {
  SimStruct* S = sim.block(path).simstruct();
  return S ? static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S))) : nullptr;
}

// A model of the control block and a Signals block alone.
struct Bare {
  simhost::Model m{"top"};
  explicit Bare(std::vector<std::string> parameters = controlParameters()) {
    addRealControl(m, "top/Control", std::move(parameters));
    addSignals(m, "top/Signals");
  }
};

// The counts 24 and 26 lie on either side of the required 25, so both too few and too many
// parameters are covered.
TEST(ControlEntry, AWrongParameterCountCreatesNoControlObjectAndNoCache) {
  DesignParameters params;
  for (int count : {24, 26}) {
    Bare b(controlParameters("off", "off", count));
    simhost::Simulation sim(b.m);
    // The callback returns before it declares its work slot: no control
    // object was made.
    const simhost::SizesOnlyResult r = sim.sizesOnlyCall("top/Control");
    EXPECT_FALSE(r.ok) << count;
    EXPECT_NE(r.error.find("25"), std::string::npos) << r.error;
    EXPECT_EQ(r.pwork, 0);
    // The compile goes through the host's normal path and must fail as well, not just the separate
    // call of the size callback.
    EXPECT_FALSE(sim.compile()) << count;
  }
}

// These values must be whole integers, and a bad one ends the size initialisation with a status
// that names the parameter and repeats its text.
TEST(ControlEntry, DesignParametersOfTheWrongKindAreReportedByName) {
  struct Case {
    std::string group, name, value, status;
  };
  // A row with an empty group is a parameter set without one. The expected texts use fixed words
  // for the two bus widths, but the key itself for the thresholds.
  const std::vector<Case> cases = {
      // The data width is not read once the address width failed.
      {param::MERIDELMMSLAVE, param::MDMM_ADDR_WIDTH, "abc",
       "Illegal value for Address Width (abc), expected an integer"},
      {param::MERIDELMMSLAVE, param::MDMM_DATA_WIDTH, "x9", "Illegal value for Data Width (x9), expected an integer"},
      {"", param::REGISTER_RAM_THRESHOLD, "lots",
       "Illegal value for " + param::REGISTER_RAM_THRESHOLD + " (lots), expected an integer"},
      {"", param::MULTIPLIER_LOGIC_DSP_THRESHOLD, "1.5e",
       "Illegal value for " + param::MULTIPLIER_LOGIC_DSP_THRESHOLD + " (1.5e), expected an integer"},
  };
  for (const Case& c : cases) {
    DesignParameters params;
    if (c.group.empty())
      params.set(c.name, c.value);
    else
      params.set(c.group, c.name, c.value);
    // This row gets a second bad value. The exact comparison of the status below would fail if the
    // data width's message replaced the address width's or was added to it.
    if (c.name == param::MDMM_ADDR_WIDTH) params.set(param::MERIDELMMSLAVE, param::MDMM_DATA_WIDTH, "zz");
    Bare b;
    simhost::Simulation sim(b.m);
    // Nothing was allocated: the callback returned before its work slot.
    const simhost::SizesOnlyResult r = sim.sizesOnlyCall("top/Control");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.status);
    EXPECT_EQ(r.pwork, 0);
    EXPECT_FALSE(sim.compile()) << c.name;
    // The compile's error text is only searched for the status, while the direct call above has to
    // return exactly that text.
    EXPECT_NE(sim.errorText().find(c.status), std::string::npos) << sim.errorText();
  }
}

TEST(ControlEntry, TextParametersOfAnotherKindAreReportedByNameBeforeAnythingIsBuilt) {
  // The parameter layer reads a text-typed parameter always as a text, so
  // the check is shown on the values themselves.
  DesignParameters params;
  Bare b;
  simhost::Simulation sim(b.m);
  // The compile supplies both things the direct calls need: the block's SimStruct, and the cache
  // with the kit context in which the values are made.
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  SimStruct* S = sim.block("top/Control").simstruct();
  {
    // The scope makes the cache's context the current one. The enclosing braces end it, and drop
    // the values made in it, before releaseUnstarted gives up the cache.
    vorsk::ContextMgr scope(cacheOf(sim)->getContext());
    vorsk::Context* ctx = vorsk::ContextMgr::get();
    // The marker text shows whether the output argument was written: it is replaced on success and
    // must be left as it was on failure.
    std::string out = "unchanged";
    EXPECT_TRUE(designText(S, param::HDL_LANGUAGE, vorsk::PureValueRef(vorsk::StringValue::get("VHDL", ctx)), out));
    EXPECT_EQ(out, "VHDL");
    EXPECT_EQ(ssGetErrorStatus(S), nullptr);
    // The kit text of a number is the kit's own (Value::toString).
    for (const auto& [name, value] : {std::pair{param::HW_DEST_DIR, vorsk::PureValueRef(vorsk::NumberValue::get(12, ctx))},
                                      std::pair{param::HDL_LANGUAGE, vorsk::PureValueRef(vorsk::NumberValue::get(2.5, ctx))}}) {
      // The text is taken from the value itself rather than spelled out, so the expected message
      // follows whatever form the kit gives to 12 or 2.5.
      const std::string text = value->toString();
      EXPECT_FALSE(text.empty());
      out = "unchanged";
      EXPECT_FALSE(designText(S, name, value, out));
      EXPECT_EQ(out, "unchanged");
      ASSERT_NE(ssGetErrorStatus(S), nullptr);
      EXPECT_EQ(std::string(ssGetErrorStatus(S)), "Illegal value for " + name + " (" + text + "), expected a text");
      // Clearing the status makes the next pass prove its own message; otherwise the text left by
      // the first value could satisfy the null check.
      ssSetErrorStatus(S, nullptr);
    }
    // A value that did not parse shows its text in the parameter file.
    params.set(param::REGISTER_RAM_THRESHOLD, "12abc");
    // With neither a value nor a text at hand, the function falls back to what was written for
    // that key, here "12abc".
    EXPECT_EQ(kitText(vorsk::PureValueRef(), "", param::REGISTER_RAM_THRESHOLD), "12abc");
  }
  // The model was compiled but never started or terminated, so its cache has to be released by
  // hand.
  releaseUnstarted(sim);
}

TEST(ControlEntry, SwitchesAndTolerancesReachTheControlObject) {
  struct Case {
    std::string switch6, switch24;
    bool on6, on24;
  };
  // Only the exact text "on" switches a flag on: "On" and "on " with a trailing blank both count
  // as off. The rows with different expected flags also show that the two switches do not
  // influence each other.
  for (const Case& c : {Case{"on", "on", true, true}, Case{"on ", "On", false, false}, Case{"On", "off", false, false},
                        Case{"off", "on", false, true}}) {
    DesignParameters params;
    Bare b(controlParameters(c.switch6, c.switch24));
    simhost::Simulation sim(b.m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    CModelCache* cache = cacheOf(sim);
    ASSERT_NE(cache, nullptr);
    CControl* control = cache->getControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->m_simResultsToFile, c.on6) << "'" << c.switch6 << "'";
    EXPECT_EQ(control->getReinterpretCastMult(), c.on24) << "'" << c.switch24 << "'";
    EXPECT_EQ(cache->getControlPath(), "top/Control");
    EXPECT_EQ(control->getModelType(), "CControl");
    releaseUnstarted(sim);
    // The release also ends the life of the objects behind cache and control, so neither pointer
    // may be used from here on.
    EXPECT_EQ(cacheOf(sim), nullptr);
  }
  struct Tolerance {
    std::string text;
    double value;
  };
  // A tolerance that cannot be read does not fail the compile, unlike the integer parameters
  // above; it becomes -1.0. The zero tolerance beside it still gets its 1e-9, so one bad text does
  // not spoil the other.
  for (const Tolerance& t : {Tolerance{"0.25", 0.25}, Tolerance{"abc", -1.0}, Tolerance{"", -1.0}}) {
    DesignParameters params;
    params.set(param::FLOAT_MISMATCH_TOLERANCE, t.text);
    params.set(param::FLOAT_MISMATCH_ZERO_TOLERANCE, "1e-9");
    params.set(param::MERIDELMMSLAVE, param::MDMM_ADDR_WIDTH, "24");
    params.set(param::MERIDELMMSLAVE, param::MDMM_BUS_ENDIAN, "Big Endian");
    params.set(param::REGISTER_RAM_THRESHOLD, "77");
    Bare b;
    simhost::Simulation sim(b.m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    CControl* control = cacheOf(sim)->getControl();
    EXPECT_EQ(control->m_floatMismatchTolerance, t.value) << "'" << t.text << "'";
    EXPECT_EQ(control->m_floatMismatchZeroTolerance, 1e-9);
    EXPECT_EQ(control->m_busAddressWidth, 24);
    EXPECT_TRUE(control->m_bigEndian);
    EXPECT_EQ(control->m_registerRamThreshold, 77);
    EXPECT_TRUE(control->m_generateHardware);
    EXPECT_TRUE(control->m_createTestbenches);
    releaseUnstarted(sim);
  }
}

TEST(ControlEntry, TwoSizeInitialisationsOfOneModelShareTheCacheAndTheLastControlObjectLeads) {
  // The host fixes a block's sizes once it is compiled, so the second size
  // initialisation of the model is a second control block's.
  DesignParameters params;
  Bare b;
  // This block is added after the first control block, so its size initialisation is the later
  // one, and its path is the one the cache must report.
  addRealControl(b.m, "top/Control2");
  simhost::Simulation sim(b.m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  CModelCache* cache = cacheOf(sim);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cacheOf(sim, "top/Control2"), cache);
  // The first control object is not replaced but kept beside the second, each found under its own
  // path.
  EXPECT_EQ(cache->size(), 2u);
  EXPECT_EQ(cache->getControlPath(), "top/Control2");
  EXPECT_EQ(cache->getControl(), cache->find("top/Control2"));
  EXPECT_NE(cache->find("top/Control"), cache->getControl());
  EXPECT_NE(cache->getContext(), nullptr);
  releaseUnstarted(sim);
  EXPECT_EQ(cacheOf(sim), nullptr);
  // The cache has already gone with the first release, so this call must cope with finding none.
  releaseUnstarted(sim, "top/Control2");
}

// Two conditions are crossed: whether delays grew, and whether the next step is the one at time
// zero. Only the combination of both may publish anything.
TEST(ControlEntry, GrownSampleDelaysArePublishedAtTimeZeroOnly) {
  for (int delays : {0, 3}) {
    for (bool atZero : {true, false}) {
      DesignParameters params;
      DutModel d;
      for (const char* block : {"top/dut/add", "top/dut/k", "top/dut/cin"}) d.m.find(block)->setParameter("augmented", "0");
      // A faster source makes the base step 0.5.
      d.m.addSource("top/fast", simhost::doubleType(), {1.0}).sampleTime(0.5);
      d.m.connect(d.m.find("top/fast")->out(0), d.m.addRecorder("top/r_fast").in(0));
      simhost::Simulation sim(d.m);
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      ASSERT_TRUE(sim.start()) << sim.errorText();
      // This step uses up time zero, so the growth reported after it comes too late to be
      // published.
      if (!atZero) {
        ASSERT_TRUE(sim.step());
      }
      CControl* control = cacheOf(sim)->getControl();
      const std::vector<std::pair<std::string, int>> grown = {{"top/dut/add", 2}, {"top/dut/k", 1}, {"top/dut/cin", 7}};
      // The growth is reported to the control object directly, between the start and the step, in
      // place of a real change of the blocks. With 0 delays the loop does nothing.
      for (int i = 0; i < delays; ++i) control->DelayIncrementedBy(grown[static_cast<size_t>(i)].first, grown[static_cast<size_t>(i)].second);
      ASSERT_TRUE(sim.step()) << sim.errorText();
      const auto& calls = sim.host().calls("set_param");
      const mxArray* published = sim.host().variable("base", "augmentedSampleDelays");
      // Three of the four combinations end here: nothing may be set on the blocks, and the
      // variable must not exist at all, not even as an empty cell.
      if (delays == 0 || !atZero) {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(published, nullptr);
        continue;
      }
      ASSERT_EQ(calls.size(), 3u);
      ASSERT_NE(published, nullptr);
      ASSERT_TRUE(mxIsCell(published));
      ASSERT_EQ(mxGetM(published), 3u);
      ASSERT_EQ(mxGetN(published), 2u);
      // The cell has three rows and two columns and is stored column by column: names at 0 to 2
      // and values at 3 to 5. For i = 2 the name top/dut/cin is at index 2 and its 7 at index 5.
      // The same value goes to set_param as text but into the cell as a number.
      for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(calls[i].arguments.size(), 3u);
        EXPECT_EQ(mqx::sfunc::detail::textOf(calls[i].arguments[0].get()), grown[i].first);
        EXPECT_EQ(mqx::sfunc::detail::textOf(calls[i].arguments[1].get()), "augmented");
        EXPECT_EQ(mqx::sfunc::detail::textOf(calls[i].arguments[2].get()), std::to_string(grown[i].second));
        EXPECT_EQ(mqx::sfunc::detail::textOf(mxGetCell(published, i)), grown[i].first);
        EXPECT_EQ(mxGetScalar(mxGetCell(published, i + 3)), grown[i].second);
      }
    }
  }
}

TEST(ControlEntry, TheSimulationOutputListHoldsOneLinePerOutputInOrder) {
  // The scope is declared first so that it is destroyed last, after the control object and the
  // synth made under it.
  vorsk::ContextMgr scope;
  TempDir dir;
  auto control = sfunc_test::newControl();
  control->m_generateHardware = true;
  control->m_createTestbenches = true;
  control->setRTLDirectory(dir.path().string());
  CModelOptions options(false);
  options.automaticTestBench = true;
  control->m_modelOptions = &options;
  auto* top = new TSubSystemBlock("top", control.get(), "top", nullptr, false, 0, "");
  control->m_topBlock = top;
  CSynth synth(&options, "top");
  // The synth is a local object, so the tree that refers to it must be deleted before the function
  // ends, as happens at the bottom.
  top->SetModel(&synth);
  synth.pushSimOutputPath(true, "p/a.txt");
  synth.pushSimOutputPath(false, "p/b.txt");
  const fs::path list = dir.path() / (synth.GetFileName() + ".atbout");
  // Each flag the list needs, missing, writes nothing.
  for (bool CControl::*flag : {&CControl::m_generateHardware, &CControl::m_createTestbenches}) {
    // The loop goes through pointers to members and puts each flag back before the next, so every
    // refusal is caused by one missing flag alone.
    control.get()->*flag = false;
    EXPECT_FALSE(writeSimulationOutputList(control.get()));
    control.get()->*flag = true;
  }
  options.automaticTestBench = false;
  EXPECT_FALSE(writeSimulationOutputList(control.get()));
  options.automaticTestBench = true;
  // After three refusals there is still no file, which shows that the successful call below is
  // what creates it.
  EXPECT_FALSE(fs::exists(list));
  ASSERT_TRUE(writeSimulationOutputList(control.get()));
  // The flag given with each path becomes the 1 or 0 before the colon, and the lines keep the
  // order in which the paths were pushed.
  EXPECT_EQ(readFile(list), "1:p/a.txt\n0:p/b.txt\n");
  // The options are declared after the control object and so are destroyed before it. Clearing the
  // pointer keeps the control object from ending with a reference to them.
  control->m_modelOptions = nullptr;
  mqx::sfunc::deleteBlockTree(top);
  // The tree was just deleted, so the control object must not keep its address until its own
  // destruction.
  control->m_topBlock = nullptr;
}

TEST(ControlEntry, TerminationWithoutTestBenchesReleasesEverythingAndWritesNoList) {
  DesignParameters params;
  params.set(param::CREATE_ATBS, "false");
  DutModel d;
  simhost::Simulation sim(d.m);
  const fs::path log = params.folder() / "run.log";
  // The features are set before the compile, so that they are in place for every callback of the
  // run.
  setFeatures(sim.host(), {{"DebugMessages", logicalFeature, "true"}, {"DebugMessagesFile", textFeature, log.string()}});
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start()) << sim.errorText();
  ASSERT_NE(cacheOf(sim), nullptr);
  ASSERT_TRUE(sim.step());
  ASSERT_TRUE(sim.terminate()) << sim.errorText();
  EXPECT_EQ(cacheOf(sim), nullptr);
  // Hardware generation is left on, so the directory does get the VHDL file checked next. The
  // missing list is thus due to the test bench switch and not to a run that wrote nothing.
  for (const std::string& f : filesBelow(params.rtl())) EXPECT_NE(fs::path(f).extension(), ".atbout") << f;
  EXPECT_TRUE(fs::exists(params.rtl() / "top_dut.vhd"));
  // The log file is closed: its last line is the start's total time.
  const std::string text = readFile(log);
  EXPECT_NE(text.find("mqx_control::mdlStart took"), std::string::npos) << text;
}

TEST(ControlEntry, TheProgressBarOpensOnceAndClosesOnce) {
  DesignParameters params;
  {
    DutModel d;
    simhost::Simulation sim(d.m);
    ASSERT_TRUE(sim.run(1)) << sim.errorText();
    EXPECT_EQ(sim.host().calls("osrla.openProgressBar").size(), 1u);
    EXPECT_EQ(sim.host().calls("osrla.closeProgressBar").size(), 1u);
  }
  {
    DutModel d;
    simhost::Simulation sim(d.m);
    // With the feature off, the close call has to stay away as well: it may only follow an open.
    setFeatures(sim.host(), {{"ShowProgressBar", logicalFeature, "false"}});
    ASSERT_TRUE(sim.run(1)) << sim.errorText();
    EXPECT_TRUE(sim.host().calls("osrla.openProgressBar").empty());
    EXPECT_TRUE(sim.host().calls("osrla.closeProgressBar").empty());
  }
  {
    // A keyed error ends the start: the bar is closed once.
    params.set(param::GENERATE_HARDWARE, "false");
    DutModel d;
    d.m.addSubsystem("top/dut/fold").maskType(product("ALU Folding")).param("simRate", "Clock rate");
    simhost::Simulation sim(d.m);
    EXPECT_FALSE(sim.run(1));
    EXPECT_NE(sim.errorText().find("hardware generation"), std::string::npos) << sim.errorText();
    EXPECT_EQ(sim.host().calls("osrla.openProgressBar").size(), 1u);
    EXPECT_EQ(sim.host().calls("osrla.closeProgressBar").size(), 1u);
    // The parameters are shared by all blocks of this test, so the switch is put back for the
    // design that follows.
    params.set(param::GENERATE_HARDWARE, "true");
  }
  {
    // A start inside a start opens no second bar, and the inner end does
    // not close the outer one.
    DutModel d;
    simhost::Simulation sim(d.m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    // The start is called directly below and not through the simulation, so the host it talks to
    // has to be made current by hand.
    matlab::CurrentHost current(sim.host());
    SimStruct* S = sim.block("top/Control").simstruct();
    {
      ProgressBarDestroyer outer;
      // A count of 1 stands for an outer start that is already running. The inner start raises it
      // to 2, and since it is not the first, it opens no bar.
      outer.count = 1;
      runMdlStart(S, outer);
      EXPECT_EQ(outer.count, 2);
      EXPECT_TRUE(sim.host().calls("osrla.openProgressBar").empty());
      // No bar was really opened here, so the count is set to zero before the destructor runs; the
      // check after the braces confirms that no close call was made.
      outer.count = 0;
    }
    EXPECT_TRUE(sim.host().calls("osrla.closeProgressBar").empty());
    // This start was never followed by a termination, so the cache is still attached and must be
    // released here.
    EXPECT_TRUE(releaseModelCache(S));
  }
}

TEST(ControlEntry, TwoOpenModelsShareOneContextThatOutlivesTheFirstTermination) {
  DesignParameters params;
  DutModel a, b;
  simhost::Simulation simA(a.m), simB(b.m);
  // Both models are compiled before either is started, so their caches exist side by side when the
  // contexts are compared.
  ASSERT_TRUE(simA.compile()) << simA.errorText();
  ASSERT_TRUE(simB.compile()) << simB.errorText();
  ASSERT_TRUE(simA.start()) << simA.errorText();
  ASSERT_TRUE(simB.start()) << simB.errorText();
  EXPECT_EQ(cacheOf(simA)->getContext(), cacheOf(simB)->getContext());
  ASSERT_TRUE(simA.step());
  ASSERT_TRUE(simA.terminate()) << simA.errorText();
  // The other model's context, models and tree are alive: it steps,
  // generates nothing new and terminates cleanly.
  CModelCache* cacheB = cacheOf(simB);
  ASSERT_NE(cacheB, nullptr);
  {
    // The lookup runs with the shared context as the current one, and the braces end that before
    // the second termination releases the cache.
    vorsk::ContextMgr scope(cacheB->getContext());
    EXPECT_NE(cacheB->find("top/dut"), nullptr);
    EXPECT_EQ(cacheB->find("top/dut")->GetName(), "top_dut");
  }
  // Stepping uses the second model's tree and control object after the first model has released
  // its own, so anything wrongly released with the first would surface here or in the termination.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(simB.step()) << simB.errorText();
  ASSERT_TRUE(simB.terminate()) << simB.errorText();
  EXPECT_EQ(cacheOf(simB), nullptr);
  // A model opened afterwards gets a fresh context and runs.
  DutModel c;
  simhost::Simulation simC(c.m);
  EXPECT_TRUE(simC.run(2)) << simC.errorText();
}

} // namespace
} // namespace mctl_test
