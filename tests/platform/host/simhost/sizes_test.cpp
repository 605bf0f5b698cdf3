// Sizes: the parameter-count check, port-count limits, dialog parameters
// from texts and arrays, and changes through setDialogParameter.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::calls;

// The count is compared after the block's own mdlInitializeSizes has run, since that call is what
// declares the expected number. So m/f may still print its sizes line, while m/after, which comes
// later in the model, prints nothing.
TEST(Sizes, ParameterCountMismatchStopsCompileAndNothingFurtherOfTheBlockRuns) {
  struct Case {
    const char* module;
    std::vector<std::string> parameters;
    const char* message;
  };
  for (const Case& c : {Case{"sh_fail", {"'none'", "'none'", "3"}, "the S-function 'sh_fail' expects 2 parameters, but 3 were given"},
                        Case{"sh_fail", {"'none'"}, "the S-function 'sh_fail' expects 2 parameters, but 1 was given"},
                        Case{"sh_minimal", {"1"}, "the S-function 'sh_minimal' expects 0 parameters, but 1 was given"}}) {
    SCOPED_TRACE(c.message);
    Model m("m");
    m.addSFunction("m/before", "sh_log", {"0", "0"});
    m.addSFunction("m/f", c.module, c.parameters);
    m.addSFunction("m/after", "sh_log", {"0", "0"});
    Simulation sim(m);
    EXPECT_FALSE(sim.run(1));
    // The table holds the message without its block prefix; the host puts "block 'm/f': " in front
    // because the mismatch is found by the host and not reported by the module.
    EXPECT_EQ(sim.errorText(), std::string("block 'm/f': ") + c.message);
    EXPECT_EQ(sim.errorBlock(), "m/f");
    std::vector<std::string> expected = {"m/before mdlInitializeSizes"};
    // sh_minimal prints no callback line, so the line of m/f is expected for sh_fail alone. The
    // names are compared with strcmp because module is a char pointer, and comparing pointers to
    // literals would prove nothing.
    if (std::strcmp(c.module, "sh_fail") == 0) expected.push_back("m/f mdlInitializeSizes");
    EXPECT_EQ(calls(sim), expected);
  }
}

// A refused count does not fail the compile here: the block goes on with zero ports on that side.
// For {1, limit + 1} the input count is taken (1), the output count is refused (0) and the module
// returns before it asks for its work slot (0).
TEST(Sizes, PortCountsAreRefusedBelowZeroAndAboveTheLimit) {
  // The logging module stops at a refused input count before it declares
  // its outputs, and at a refused output count before its work slot.
  struct Case {
    int inputs, outputs;
    int expectedInputs, expectedOutputs, expectedWork;
  };
  // Both edges are tried on both sides: 0 and limit are accepted, -1 and limit + 1 are refused.
  const int limit = simhost::kMaxPorts;
  for (const Case& c : {Case{-1, 1, 0, 0, 0}, Case{limit + 1, 1, 0, 0, 0}, Case{0, 1, 0, 1, 1},
                        Case{limit, 1, limit, 1, 1}, Case{1, -1, 1, 0, 0}, Case{1, limit + 1, 1, 0, 0},
                        Case{1, 0, 1, 0, 1}, Case{1, limit, 1, limit, 1}}) {
    SCOPED_TRACE(std::to_string(c.inputs) + " inputs, " + std::to_string(c.outputs) + " outputs");
    Model m("m");
    m.addSFunction("m/b", "sh_log_none", {std::to_string(c.inputs), std::to_string(c.outputs)});
    Simulation sim(m);
    // This has to be an ASSERT, because block() throws when no compile has succeeded.
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    auto b = sim.block("m/b");
    EXPECT_EQ(b.numInputs(), c.expectedInputs);
    EXPECT_EQ(b.numOutputs(), c.expectedOutputs);
    EXPECT_EQ(b.numPWork(), c.expectedWork);
  }
}

TEST(Sizes, DialogParametersArriveAsMatlabWouldMakeThem) {
  Model m("m");
  matlab::ArrayPtr given(mxCreateNumericMatrix(2, 3, mxINT8_CLASS, mxREAL));
  // The values run from -3 to 2 in column-major order, so a lost sign or a conversion to double
  // would show in the checks at the end.
  for (int i = 0; i < 6; ++i) static_cast<int8_t*>(mxGetData(given.get()))[i] = static_cast<int8_t>(i - 3);
  // The twelve texts take the indexes 0 to 11 and the array is attached at 12. The values under
  // test start at index 5; gainValue is at 8.
  m.addSFunction("m/b", "sh_log_none",
                 {"1", "1", "1", "-1", "''", "2.5", "[1 2 3]", "'Add'", "gainValue", "[1 2; 3 4]", "[]", ""})
      .dialogParameter(12, std::move(given));
  Simulation sim(m);
  matlab::ArrayPtr variable(mxCreateDoubleMatrix(1, 2, mxREAL));
  mxGetPr(variable.get())[0] = 7;
  mxGetPr(variable.get())[1] = -8;
  // The text gainValue is evaluated during compile, so the variable must be in the base workspace
  // before that.
  ASSERT_TRUE(sim.host().setVariable("base", "gainValue", variable.get()));
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  SimStruct* S = sim.block("m/b").simstruct();
  // The reads below go up to index 12, so a smaller count has to end the test here.
  ASSERT_EQ(ssGetSFcnParamsCount(S), 13);

  // Copies the elements in storage order, which is column by column for a matrix. The argument
  // must be a real double array.
  auto doubles = [](const mxArray* a) {
    const double* p = mxGetPr(a);
    return std::vector<double>(p, p + mxGetNumberOfElements(a));
  };
  const mxArray* scalar = ssGetSFcnParam(S, 5);
  EXPECT_TRUE(mxIsDouble(scalar));
  EXPECT_EQ(mxGetM(scalar), 1u);
  EXPECT_EQ(mxGetN(scalar), 1u);
  EXPECT_EQ(mxGetScalar(scalar), 2.5);
  const mxArray* row = ssGetSFcnParam(S, 6);
  EXPECT_EQ(mxGetM(row), 1u);
  EXPECT_EQ(mxGetN(row), 3u);
  EXPECT_EQ(doubles(row), (std::vector<double>{1, 2, 3}));
  char text[16];
  const mxArray* name = ssGetSFcnParam(S, 7);
  EXPECT_TRUE(mxIsChar(name));
  // mxGetString returns 0 on success and nonzero when the buffer is too short or the array is not
  // text.
  ASSERT_EQ(mxGetString(name, text, sizeof text), 0);
  EXPECT_STREQ(text, "Add");
  EXPECT_EQ(doubles(ssGetSFcnParam(S, 8)), (std::vector<double>{7, -8}));
  const mxArray* matrix = ssGetSFcnParam(S, 9);
  EXPECT_EQ(mxGetM(matrix), 2u);
  EXPECT_EQ(mxGetN(matrix), 2u);
  EXPECT_EQ(doubles(matrix), (std::vector<double>{1, 3, 2, 4})); // column-major
  // An empty parameter has no data pointer, so a module must check for emptiness before it reads
  // through mxGetPr.
  for (int empty : {10, 11}) {
    const mxArray* e = ssGetSFcnParam(S, empty);
    EXPECT_TRUE(mxIsDouble(e) && mxIsEmpty(e));
    EXPECT_EQ(mxGetPr(e), nullptr);
  }
  const mxArray* array = ssGetSFcnParam(S, 12);
  EXPECT_EQ(mxGetClassID(array), mxINT8_CLASS);
  EXPECT_EQ(mxGetM(array), 2u);
  EXPECT_EQ(mxGetN(array), 3u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<const int8_t*>(mxGetData(array))[i], i - 3);
  // Evaluating the parameters left no variable behind.
  EXPECT_EQ(sim.host().variable("base", "ans"), nullptr);
}

// The last two texts are well formed once pasted between the parentheses of a call: "1); disp(2"
// would become two statements and "1, 2" two arguments. They must be refused as parameters instead
// of being run that way.
TEST(Sizes, AParameterThatCannotBeEvaluatedStopsCompile) {
  for (const char* text : {"undefinedName", "[1 2", "1); disp(2", "1, 2"}) {
    SCOPED_TRACE(text);
    Model m("m");
    // The text under test is the sixth parameter; the error message counts from zero and calls it
    // 5.
    m.addSFunction("m/b", "sh_log_none", {"1", "1", "1", "-1", "''", text});
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorBlock(), "m/b");
    // rfind with position 0 tests for a prefix. The evaluator's own reason follows the colon and
    // is left open.
    EXPECT_EQ(sim.errorText().rfind("block 'm/b': dialog parameter 5 (\"" + std::string(text) + "\") cannot be evaluated: ", 0), 0u)
        << sim.errorText();
    EXPECT_EQ(sim.host().console().find("2\n"), std::string::npos); // nothing displayed or run
  }
}

TEST(Sizes, SetDialogParameterGoesThroughMdlCheckParameters) {
  Model m("m");
  // Four samples, one for each of the four steps below, each taken with a different state of the
  // gain.
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0, 2.0, 3.0, 4.0});
  auto& g = m.addSFunction("m/g", "sh_gain", {"2", "0"});
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), g.in(0));
  m.connect(g.out(0), y.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start()) << sim.errorText();
  ASSERT_TRUE(sim.step());
  // An empty parameter and one out of range are refused; the old gain stays.
  EXPECT_FALSE(sim.setDialogParameter("m/g", 0, "[]"));
  // Refusals by mdlCheckParameters carry the module's text unchanged, with no block prefix;
  // errorBlock tells which block it was.
  EXPECT_EQ(sim.errorText(), "Error!  Parameter was not defined : Gain");
  EXPECT_EQ(sim.errorBlock(), "m/g");
  EXPECT_FALSE(sim.setDialogParameter("m/g", 0, "2e6"));
  EXPECT_EQ(sim.errorText(), "Gain must lie within -1e6 and 1e6");
  // A refused change leaves an error text behind but does not end the run.
  ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.setDialogParameter("m/g", 0, "-3"));
  ASSERT_TRUE(sim.step()) << sim.errorText();
  // half keeps ownership of this array and frees it when the test ends.
  matlab::ArrayPtr half(mxCreateDoubleScalar(0.5));
  ASSERT_TRUE(sim.setDialogParameter("m/g", 0, half.get()));
  ASSERT_TRUE(sim.step()) << sim.errorText();
  ASSERT_TRUE(sim.terminate()) << sim.errorText();
  // Source times gain, step by step: 1 * 2 = 2, 2 * 2 = 4 after the two refusals, 3 * -3 = -9, and
  // 4 * 0.5 = 2.
  EXPECT_EQ(y.values(), (std::vector<double>{2, 4, -9, 2}));
  // sh_gain has the parameters 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(sim.setDialogParameter("m/g", 2, "1"));
  EXPECT_EQ(sim.errorText(), "block 'm/g' has no dialog parameter 2");
  // An unknown path gives false here, whereas block() and sizesOnlyCall() throw for one.
  EXPECT_FALSE(sim.setDialogParameter("m/nothing", 0, "1"));
}

// The refusal depends on the phase: the same call on m/b succeeds before start, fails between
// start and terminate, and succeeds again afterwards.
TEST(Sizes, ParametersNotTunableDoNotChangeWhileRunning) {
  Model m("m");
  m.addSFunction("m/b", "sh_log", {"0", "0", "1", "-1", "'untunable'"});
  m.addSFunction("m/n", "sh_log_none", {"0", "0"});
  Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // Before start: allowed; mdlCheckParameters runs (logged).
  ASSERT_TRUE(sim.setDialogParameter("m/b", 0, "0"));
  EXPECT_EQ(calls(sim).back(), "m/b mdlCheckParameters");
  ASSERT_TRUE(sim.start());
  EXPECT_FALSE(sim.setDialogParameter("m/b", 0, "0"));
  EXPECT_EQ(sim.errorText(), "block 'm/b': dialog parameter 0 is not tunable and cannot change while the simulation runs");
  // Tunable by default; a module without mdlCheckParameters takes the value.
  EXPECT_TRUE(sim.setDialogParameter("m/n", 0, "0"));
  EXPECT_EQ(mxGetScalar(ssGetSFcnParam(sim.block("m/n").simstruct(), 0)), 0.0);
  ASSERT_TRUE(sim.terminate());
  EXPECT_TRUE(sim.setDialogParameter("m/b", 0, "0"));
}

TEST(Sizes, ASizesOnlyCallRunsMdlInitializeSizesAloneAndChangesNothingCompiled) {
  // w declares double ports in a sizes-only call and its 64-bit type
  // otherwise; b logs every callback; c (commented out, so not compiled)
  // registers a custom type.
  Model m("m");
  auto& x = m.addRegionSource("m/x", simhost::fixdt(false, 64, 0), {{7, 1}});
  auto& w = m.addSFunction("m/w", "sh_wide");
  auto& y = m.addRecorder("m/y");
  m.addSFunction("m/b", "sh_log", {"1", "1"});
  // A commented block has no compiled counterpart, yet sizesOnlyCall must still reach it through
  // the model.
  m.addSFunction("m/c", "sh_custom", {"'produce'", "'OnlyInTheCall'", "''", "''"}).commented(simhost::Commented::On);
  m.connect(x.out(0), w.in(0));
  m.connect(w.out(0), y.in(0));
  Simulation sim(m);
  // Before any compile too.
  auto early = sim.sizesOnlyCall("m/b");
  ASSERT_TRUE(early.ok) << early.error;
  EXPECT_EQ(early.inputs.size(), 1u);
  EXPECT_EQ(early.outputs.size(), 1u);
  EXPECT_EQ(early.inputs[0].width, -1); // dynamically sized until propagation
  EXPECT_EQ(calls(sim), std::vector<std::string>{"m/b mdlInitializeSizes"});

  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // S and wide are kept across the sizes-only calls. If those calls worked on the compiled
  // SimStruct, the type and the mode read from S at the end would have changed.
  SimStruct* S = sim.block("m/w").simstruct();
  const DTypeId wide = ssGetInputPortDataType(S, 0);
  EXPECT_EQ(sim.block("m/w").input(0).dataTypeName, "ufix64");
  // The console is compared as a whole further down, so the lines of the early call and of the
  // compile must go first.
  sim.host().clearConsole();
  for (const char* path : {"m/w", "m/b", "m/c"}) {
    SCOPED_TRACE(path);
    auto r = sim.sizesOnlyCall(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sampleTimes, 1);
  }
  // This second call on m/w is why its sizes line stands twice in the expected console.
  auto r = sim.sizesOnlyCall("m/w");
  EXPECT_EQ(r.parameters, 0);
  ASSERT_EQ(r.inputs.size(), 1u);
  EXPECT_EQ(r.inputs[0].dataTypeName, "double");
  EXPECT_EQ(r.outputs[0].dataTypeName, "double");
  // m/w declares a fixed width, unlike m/b, which reported -1 above.
  EXPECT_EQ(r.inputs[0].width, 1);
  EXPECT_TRUE(r.inputs[0].directFeedthrough);
  // Only mdlInitializeSizes ran, in the sizes-only mode.
  EXPECT_EQ(simhost_test::lines(sim.host().console()),
            (std::vector<std::string>{"m/w sizes mode=1 type=0", "m/b mdlInitializeSizes", "register OnlyInTheCall 9",
                                      "m/w sizes mode=1 type=0"}));
  // The compiled simulation is as it was: its types, its blocks' modes, and
  // it runs.
  EXPECT_EQ(ssGetInputPortDataType(S, 0), wide);
  EXPECT_EQ(ssGetSimMode(S), SS_SIMMODE_NORMAL);
  EXPECT_EQ(ssGetDataTypeId(S, "ufix64"), wide);
  // The type m/c registered during its call must not enter the type table of the compiled
  // simulation.
  EXPECT_EQ(ssGetDataTypeId(S, "OnlyInTheCall"), INVALID_DTYPE_ID);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  // The region's words are the low one first: 7 + 1 * 2^32 = 4294967303, a value that would not
  // survive in 32 bits.
  EXPECT_EQ(y.storedIntegers(), std::vector<long long>{(1LL << 32) + 7});
}

TEST(Sizes, ASizesOnlyCallThatFailsSaysWhyAndLeavesTheRunsError) {
  Model m("m");
  // This failure is reported by the module itself, so its text comes without a block prefix; the
  // wrong parameter count of m/n is found by the host and has one.
  m.addSFunction("m/f", "sh_fail", {"'mdlInitializeSizes'", "'status'"});
  m.addSFunction("m/n", "sh_fail", {"'none'"});
  m.addSource("m/x", simhost::doubleType(), {1});
  Simulation sim(m);
  auto r = sim.sizesOnlyCall("m/f");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "sh_fail: mdlInitializeSizes failed");
  r = sim.sizesOnlyCall("m/n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "block 'm/n': the S-function 'sh_fail' expects 2 parameters, but 1 was given");
  // Failures of sizes-only calls live in the returned result; the simulation's own error stays
  // empty.
  EXPECT_EQ(sim.errorText(), "");
  // m/x exists but is no S-function, and m/none does not exist. Both throw instead of returning a
  // result with ok false.
  EXPECT_THROW(sim.sizesOnlyCall("m/x"), std::out_of_range);
  EXPECT_THROW(sim.sizesOnlyCall("m/none"), std::out_of_range);
  // get_param of "Ports" asks the same call of a block that is not compiled.
  auto path = simhost_test::text("m/f"), ports = simhost_test::text("Ports");
  // ask passes raw pointers taken from path and ports, so both must outlive the call.
  auto answer = simhost_test::ask(sim, "get_param", {&path, &ports});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "get_param: the ports of block 'm/f' are unknown: sh_fail: mdlInitializeSizes failed");
}

} // namespace
