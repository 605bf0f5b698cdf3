// Errors and termination: the error status in every phase, exceptions of
// every kind, terminate after failed steps and starts, one status per model,
// the port-access checks, and what the host refuses at compile.

#include "simhost/simulation.h"
#include "simhost_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
// Dangling stack texts are found only with this option of the address
// sanitizer.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
#endif

namespace {

using simhost::Model;
using simhost::Simulation;
using simhost_test::calls;

// Compares whole lines, so "m/f mdlStart" does not match a longer entry that begins the same way.
// The cast to int lets results be compared with plain int literals.
int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// x -> f -> y, f failing as asked.
struct FailModel {
  Model m{"m"};
  // Parameters are passed as expression texts, so both words get inner single quotes to arrive in
  // sh_fail as strings. Without the quotes they would be read as expressions, as "pi" is in a
  // sample time further down.
  explicit FailModel(const std::string& callback, const std::string& action) {
    auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
    auto& f = m.addSFunction("m/f", "sh_fail", {"'" + callback + "'", "'" + action + "'"});
    auto& y = m.addRecorder("m/y");
    // The driven input matters for the rows that fail in mdlSetInputPort... callbacks: the
    // source's signal is what gets proposed to f.
    m.connect(x.out(0), f.in(0));
    m.connect(f.out(0), y.in(0));
  }
};

// Each row makes one callback of sh_fail set the error status. Rows with compiles false must
// already fail in compile(); the others compile and must fail inside run(3). Text, block and call
// counts are then checked the same way for both kinds.
TEST(Errors, ErrorStatusStopsEachPhaseWithItsTextAndBlock) {
  struct Case {
    const char* callback;
    bool compiles;
    int outputs; // mdlOutputs calls before the stop
  };
  // run(3) asks for three steps, yet the mdlOutputs and mdlUpdate rows expect one output call: the
  // first step fails and the other two do not happen. The mdlUpdate row still counts one because
  // outputs run before the update within a step. A failing mdlStart leaves zero.
  for (const Case& c : {Case{"mdlInitializeSizes", false, 0}, Case{"mdlSetInputPortDimensionInfo", false, 0},
                        Case{"mdlInitializeSampleTimes", false, 0}, Case{"mdlSetInputPortDataType", false, 0},
                        Case{"mdlSetInputPortComplexSignal", false, 0}, Case{"mdlStart", true, 0},
                        Case{"mdlOutputs", true, 1}, Case{"mdlUpdate", true, 1}}) {
    SCOPED_TRACE(c.callback);
    // A fresh model and simulation per row keep the logged calls and the error of one row out of
    // the next.
    FailModel fm(c.callback, "status");
    Simulation sim(fm.m);
    EXPECT_EQ(sim.compile(), c.compiles);
    if (c.compiles) {
      EXPECT_FALSE(sim.run(3));
    }
    EXPECT_EQ(sim.errorText(), std::string("sh_fail: ") + c.callback + " failed");
    EXPECT_EQ(sim.errorBlock(), "m/f");
    auto log = calls(sim);
    EXPECT_EQ(count(log, "m/f mdlOutputs"), c.outputs);
    // The call is logged even when it is the one that fails, so the mdlStart row also expects 1.
    EXPECT_EQ(count(log, "m/f mdlStart"), c.compiles ? 1 : 0);
    // Terminate runs once after a start, never without one.
    EXPECT_EQ(count(log, "m/f mdlTerminate"), c.compiles ? 1 : 0);
    // Comparing the whole log, not a count, shows that no other callback followed the failed size
    // initialisation.
    if (std::string(c.callback) == "mdlInitializeSizes") {
      EXPECT_EQ(log, std::vector<std::string>{"m/f mdlInitializeSizes"});
    }
    if (std::string(c.callback) == "mdlUpdate") {
      EXPECT_EQ(count(log, "m/f mdlUpdate"), 1);
    }
  }
}

// Here run() is called without compile() or start(), so it covers the whole life of the model.
// That is why a throw in mdlInitializeSizes and one in mdlTerminate can share the table with the
// step callbacks: each makes run() return false.
TEST(Errors, ExceptionsFromCallbacksStopTheRunWithTheirText) {
  struct Case {
    const char* callback;
    const char* action;
    const char* text;
  };
  // Exceptions with a message must hand it on unchanged. The "unknown" action expects the same
  // fixed text from mdlOutputs and mdlStart, without the callback's name. In the mdlTerminate row
  // nothing fails before the end, and run() must still report failure.
  for (const Case& c : {Case{"mdlOutputs", "runtime", "sh_fail: runtime error in mdlOutputs"},
                        Case{"mdlOutputs", "mex", "sh_fail: mex error in mdlOutputs"},
                        Case{"mdlOutputs", "unknown", "unknown exception"},
                        Case{"mdlStart", "unknown", "unknown exception"},
                        Case{"mdlInitializeSizes", "runtime", "sh_fail: runtime error in mdlInitializeSizes"},
                        Case{"mdlTerminate", "mex", "sh_fail: mex error in mdlTerminate"}}) {
    SCOPED_TRACE(std::string(c.callback) + " " + c.action);
    FailModel fm(c.callback, c.action);
    Simulation sim(fm.m);
    EXPECT_FALSE(sim.run(2));
    EXPECT_EQ(sim.errorText(), c.text);
    EXPECT_EQ(sim.errorBlock(), "m/f");
  }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ErrorsDeathTest, AStackTextHandedOverAsErrorStatusIsCaughtByTheSanitizer) {
  // The threadsafe style starts the test binary again for the child process, instead of carrying
  // on from a fork of the running one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sanitizer ends the process, so model and simulation are built inside the statement and
  // live in the child. The second argument is matched against what the child writes to stderr.
  EXPECT_DEATH(
      {
        FailModel fm("mdlOutputs", "stack");
        Simulation sim(fm.m);
        sim.run(1);
      },
      "stack-use-after-return");
}
#endif

// Two models with the same chain of blocks: in the first f fails in mdlStart, in the second in
// mdlOutputs. What differs is whether b was started, and so whether it has to be terminated.
TEST(Errors, TerminateRunsForEveryStartedBlockOnly) {
  // Sorted x, a, f, b: f's start fails; a and f are terminated, b was never
  // started.
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  // 'none' names no callback, so a and b log their calls but do not fail.
  auto& a = m.addSFunction("m/a", "sh_fail", {"'none'", "'none'"});
  auto& f = m.addSFunction("m/f", "sh_fail", {"'mdlStart'", "'status'"});
  auto& b = m.addSFunction("m/b", "sh_fail", {"'none'", "'none'"});
  m.connect(x.out(0), a.in(0));
  m.connect(a.out(0), f.in(0));
  m.connect(f.out(0), b.in(0));
  Simulation sim(m);
  ASSERT_TRUE(sim.compile());
  EXPECT_FALSE(sim.start());
  // Keeps the start and terminate entries in log order, so the comparison below checks the
  // sequence as well as the counts.
  std::vector<std::string> lifecycle;
  for (const auto& line : calls(sim))
    if (line.find("mdlStart") != std::string::npos || line.find("mdlTerminate") != std::string::npos)
      lifecycle.push_back(line);
  // A block counts as started once its mdlStart was entered: f failed there and is still
  // terminated. Termination follows the start order, a before f. It has already happened when
  // start() returns, since the test does not call terminate() here.
  EXPECT_EQ(lifecycle,
            (std::vector<std::string>{"m/a mdlStart", "m/f mdlStart", "m/a mdlTerminate", "m/f mdlTerminate"}));
  // Terminating a and f must not replace the text of the failure that caused it.
  EXPECT_EQ(sim.errorText(), "sh_fail: mdlStart failed");
  EXPECT_FALSE(sim.step());
  // After a failed step: every block terminates once; later steps refuse.
  Model n("m");
  auto& x2 = n.addSource("m/x", simhost::doubleType(), {1.0});
  auto& a2 = n.addSFunction("m/a", "sh_fail", {"'none'", "'none'"});
  auto& f2 = n.addSFunction("m/f", "sh_fail", {"'mdlOutputs'", "'runtime'"});
  auto& b2 = n.addSFunction("m/b", "sh_fail", {"'none'", "'none'"});
  n.connect(x2.out(0), a2.in(0));
  n.connect(a2.out(0), f2.in(0));
  n.connect(f2.out(0), b2.in(0));
  Simulation sim2(n);
  ASSERT_TRUE(sim2.compile());
  ASSERT_TRUE(sim2.start());
  EXPECT_FALSE(sim2.step());
  // The second call must refuse without running callbacks; the count of one mdlOutputs for f below
  // confirms it.
  EXPECT_FALSE(sim2.step());
  EXPECT_EQ(count(calls(sim2), "m/f mdlOutputs"), 1);
  // b comes after f in the sorted order, so the failing step stops before reaching it.
  EXPECT_EQ(count(calls(sim2), "m/b mdlOutputs"), 0);
  EXPECT_TRUE(sim2.terminate());
  // b is terminated although its mdlOutputs did not run: having been started is what counts.
  for (const char* block : {"m/a", "m/f", "m/b"}) EXPECT_EQ(count(calls(sim2), std::string(block) + " mdlTerminate"), 1);
  EXPECT_EQ(sim2.errorText(), "sh_fail: runtime error in mdlOutputs");
  EXPECT_TRUE(sim2.terminate()); // nothing left to terminate
}

// A compile that fails after size initialisation terminates the blocks whose
// sizes ran and that asked for it, keeping the first error; a compile that
// succeeds terminates nobody until the run ends.
TEST(Errors, AFailedCompileTerminatesTheBlocksThatAskedForIt) {
  struct Case {
    const char* name;
    // The order matters, because sizes run in model order and a failure there keeps later blocks
    // from having theirs run.
    std::vector<std::pair<std::string, std::string>> blocks; // name, flags, in model order
    std::string error;                                       // empty: the compile succeeds
    std::vector<std::string> terminated;                     // at compile
  };
  const std::string noSolver = "block 'm/b' declares 1 continuous states: the host has no solver";
  // In the first row a's sizes run, then b fails on its continuous state, so a is terminated. The
  // "sizes never ran" row swaps the two: b fails first, and a is left alone although it carries
  // the flag. The failing block itself is terminated if it asked. In the sample-time row both
  // sizes have run, but only a asked.
  const std::vector<Case> cases = {
      {"asked, sizes ran", {{"a", "terminateonexit"}, {"b", "cstates"}}, noSolver, {"m/a mdlTerminate"}},
      {"not asked", {{"a", ""}, {"b", "cstates"}}, noSolver, {}},
      {"the failing block asked too", {{"a", "terminateonexit"}, {"b", "cstates terminateonexit"}}, noSolver,
       {"m/a mdlTerminate", "m/b mdlTerminate"}},
      {"sizes never ran", {{"b", "cstates"}, {"a", "terminateonexit"}}, noSolver, {}},
      {"failure at the sample times", {{"a", "terminateonexit"}, {"b", "twotimes"}},
       "block 'm/b' declares 2 sample times: the host runs blocks with exactly one", {"m/a mdlTerminate"}},
      {"compiled", {{"a", "terminateonexit"}, {"b", ""}}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m("m");
    for (const auto& [name, flags] : c.blocks) m.addSFunction("m/" + name, "sh_log_none", {"0", "0", "1", "1", "'" + flags + "'"});
    Simulation sim(m);
    EXPECT_EQ(sim.compile(), c.error.empty());
    EXPECT_EQ(sim.errorText(), c.error);
    // Collected between compile() and run(), so these are the terminations caused by the compile
    // alone.
    std::vector<std::string> terminated;
    for (const std::string& line : calls(sim))
      if (line.ends_with(" mdlTerminate")) terminated.push_back(line);
    EXPECT_EQ(terminated, c.terminated);
    // Only the "compiled" row goes on to the run.
    if (!c.error.empty()) continue;
    // The compiled model terminates each block once, at the end of its run.
    ASSERT_TRUE(sim.run(1)) << sim.errorText();
    const std::vector<std::string> after = calls(sim);
    // The log reaches back to the compile, so 1 is the total for the simulation. b did not ask for
    // termination on a failed compile, yet it is terminated at the end of a normal run like a.
    EXPECT_EQ(count(after, "m/a mdlTerminate"), 1);
    EXPECT_EQ(count(after, "m/b mdlTerminate"), 1);
  }
}

TEST(Errors, OneErrorStatusPerModel) {
  Model m("m");
  m.addSFunction("m/a", "sh_minimal");
  m.addSFunction("m/b", "sh_minimal");
  Simulation sim(m);
  ASSERT_TRUE(sim.compile());
  SimStruct* a = sim.block("m/a").simstruct();
  SimStruct* b = sim.block("m/b").simstruct();
  EXPECT_EQ(ssGetErrorStatus(b), nullptr);
  // The status is kept as a pointer, and the EXPECT_EQ checks below compare addresses, not
  // characters. The array is static so that it outlives the time the status points to it.
  static const char text[] = "set through a";
  ssSetErrorStatus(a, text);
  EXPECT_EQ(ssGetErrorStatus(b), text);
  EXPECT_EQ(ssGetErrorStatus(ssGetRootSS(b)), text);
  // Clearing works through the root as well: a reads null although the status was set through a
  // itself.
  ssSetErrorStatus(ssGetRootSS(a), nullptr);
  EXPECT_EQ(ssGetErrorStatus(a), nullptr);
  // A block reads it in its callback.
  FailModel fm("mdlOutputs", "readstatus");
  Simulation run(fm.m);
  ASSERT_TRUE(run.run(1)) << run.errorText();
  EXPECT_EQ(simhost_test::linesWith(run, "status "), std::vector<std::string>{"status none"});
}

// Each faulty access runs in a module with the mdlPortAccessFault hook (sh_log) and in one without
// it (sh_log_none). The run must stop with the same text and block in both; the hook only adds a
// line to the console.
TEST(Errors, PortAccessChecksStopTheRunNamingBlockAndPort) {
  struct Case {
    const char* flag;
    const char* feedthrough;
    const char* message;
  };
  const Case cases[] = {
      {"readrange", "1", "block 'm/b': ssGetInputPortRealSignalPtrs on input port 99, but the block has 1 input port"},
      {"readinput", "0", "block 'm/b': ssGetInputPortRealSignalPtrs reads input port 0 in mdlOutputs, but the port has no direct feedthrough"},
      {"contiguous", "1", "block 'm/b': ssGetInputPortSignal on input port 0, which is not declared contiguous (ssGetInputPortSignalPtrs reads it)"},
  };
  for (const char* module : {"sh_log", "sh_log_none"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(module) + " " + c.flag);
      Model m("m");
      auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
      // One input, no outputs, then the direct feedthrough of the row, an inherited sample time
      // and the flag. The feedthrough is "0" only for readinput, whose fault is reading an input
      // in mdlOutputs without having declared it.
      auto& b = m.addSFunction("m/b", module, {"1", "0", c.feedthrough, "-1", std::string("'") + c.flag + "'"});
      m.connect(x.out(0), b.in(0));
      Simulation sim(m);
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      ASSERT_TRUE(sim.start());
      bool first = sim.step(); // readrange acts from t = 1
      // The first step, at t = 0, passes for readrange and the second one faults. The other two
      // flags fault in the first step.
      if (std::string(c.flag) == "readrange") {
        EXPECT_TRUE(first);
        EXPECT_FALSE(sim.step());
      } else {
        EXPECT_FALSE(first);
      }
      EXPECT_EQ(sim.errorText(), c.message);
      EXPECT_EQ(sim.errorBlock(), "m/b");
      // The module with the hook received the message; the other did not.
      bool hooked = sim.host().console().find(std::string("m/b mdlPortAccessFault ") + c.message) != std::string::npos;
      EXPECT_EQ(hooked, std::string(module) == "sh_log");
      sim.terminate();
    }
  }
}

// Every index check of the S-function interface, at its limit and one past
// it: the last input port, output port, dialog parameter and sample time are
// served; the index equal to their count (and -1) stops the run naming the
// call, the index and the count.
TEST(Errors, IndexChecksAcceptTheLastIndexAndRefuseTheCount) {
  struct Row {
    const char* flag;
    int index;
    const char* message;  // empty: the index is served
  };
  // The limits follow from the parameters given below: "3" and "2" make three input and two output
  // ports, so 2 and 1 are the last indices. Six parameters are passed, counting the flag and the
  // index itself, so 5 is served and 6 refused.
  const Row rows[] = {
      {"inputat", 2, ""},
      {"inputat", 3, "block 'm/b': ssGetInputPortRealSignalPtrs on input port 3, but the block has 3 input ports"},
      {"inputat", -1, "block 'm/b': ssGetInputPortRealSignalPtrs on input port -1, but the block has 3 input ports"},
      {"outputat", 1, ""},
      {"outputat", 2, "block 'm/b': ssGetOutputPortSignal on output port 2, but the block has 2 output ports"},
      {"paramat", 5, ""},
      {"paramat", 6, "block 'm/b': ssGetSFcnParam of parameter 6, but the block has 6 parameters"},
      {"timeat", 0, ""},
      {"timeat", 1, "block 'm/b': ssSetSampleTime of sample time 1, but the block declares 1 sample time"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.flag) + " " + std::to_string(row.index));
    Model m("m");
    auto& b = m.addSFunction("m/b", "sh_log_none",
                             {"3", "2", "1", "1", std::string("'") + row.flag + "'", std::to_string(row.index)});
    // Drives all three inputs, so the index is the only thing that can go wrong in a row.
    for (int i = 0; i < 3; ++i) {
      auto& x = m.addSource("m/x" + std::to_string(i), simhost::doubleType(), {1.0});
      m.connect(x.out(0), b.in(i));
    }
    Simulation sim(m);
    const bool compiled = sim.compile();
    // A refused index may show in compile() or in the run, depending on the callback that uses it.
    // Joining both results lets one expectation cover either; run() is skipped after a failed
    // compile.
    const bool ran = compiled && sim.run(2);
    EXPECT_EQ(ran, std::string(row.message).empty()) << sim.errorText();
    EXPECT_EQ(sim.errorText(), row.message);
    if (!std::string(row.message).empty()) {
      EXPECT_EQ(sim.errorBlock(), "m/b");
    }
  }
}

TEST(Errors, ModelsTheHostCannotRunAreRefusedAtCompile) {
  // Adds a block without ports, so a row needs no connections and its sample time or flag is what
  // the host has to refuse.
  auto log = [](Model& m, const std::string& name, const std::string& sampleTime, const std::string& flags = "") {
    return &m.addSFunction("m/" + name, "sh_log_none", {"0", "0", "1", sampleTime, "'" + flags + "'"});
  };
  // Each row holds a title, the function that builds the model, the block to be blamed and the
  // full error text. With rates 1 and pi no single block is at fault, so the model "m" is named.
  // For 0.75 on a fixed step of 0.5 the ratio is 1.5, not a whole number.
  const std::vector<simhost_test::CompileError> cases = {
      {"a rate other than a multiple of the fixed step", [&](Model& m) { m.parameter("FixedStep", "0.5"); log(m, "a", "0.75"); }, "m/a",
       "block 'm/a' runs at the sample time 0.75, which is not a whole multiple of the model's fixed step 0.5"},
      {"rates without a common step", [&](Model& m) { log(m, "a", "1"); log(m, "b", "pi"); }, "m",
       "the sample times 1, 3.141592653589793 have no common step the host can find: give the model a FixedStep"},
      {"not a number", [&](Model& m) { log(m, "a", "nan"); }, "m/a", "block 'm/a' has the sample time nan, which is not valid"},
      {"negative", [&](Model& m) { log(m, "a", "-2"); }, "m/a", "block 'm/a' has the sample time -2, which is not valid"},
      {"offset", [&](Model& m) { log(m, "a", "1", "offset"); }, "m/a",
       "block 'm/a' has the sample-time offset 0.5: non-zero offsets are not supported"},
      {"two sample times", [&](Model& m) { log(m, "a", "1", "twotimes"); }, "m/a",
       "block 'm/a' declares 2 sample times: the host runs blocks with exactly one"},
      {"continuous states", [&](Model& m) { log(m, "a", "1", "cstates"); }, "m/a",
       "block 'm/a' declares 1 continuous states: the host has no solver"},
      {"unknown type name", [&](Model& m) { m.addSource("m/x", simhost::namedType("nope"), {1.0}); }, "m/x",
       "source 'm/x': no data type is registered as 'nope'"},
      {"unregistered type on a port", [&](Model& m) {
         // With the name refused, registerType in sh_custom returns the invalid id, and
         // mdlInitializeSizes still puts it on the output port. The compile then meets a port
         // whose type id, -10, belongs to no type.
         m.refuseDataTypeName("Refused");
         auto& p = m.addSFunction("m/p", "sh_custom", {"'produce'", "'Refused'", "''", "''"});
         auto& c = m.addSFunction("m/c", "sh_gain", {"1", "0"});
         m.connect(p.out(0), c.in(0));
       },
       "m/p", "output port 0 of 'm/p' has the data type id -10, which no type is registered under"},
      {"port beyond the block's ports", [&](Model& m) {
         auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
         auto& g = m.addSFunction("m/g", "sh_gain", {"1", "0"});
         // connect() accepts port 1 here: the block's port count comes from its module, so the
         // mistake is reported at compile and not thrown by the builder.
         m.connect(x.out(0), g.in(1));
       },
       "m/g", "connection to input port 1 of 'm/g', which has 1 input ports"},
  };
  simhost_test::expectCompileErrors(cases);
}

// No simulation is created: these mistakes can be seen from the model alone, so the builder throws
// in the call itself.
TEST(Errors, BuilderMisuseThrowsAtOnce) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  auto& y = m.addRecorder("m/y");
  m.connect(x.out(0), y.in(0));
  EXPECT_THROW(m.connect(x.out(0), y.in(0)), std::invalid_argument); // a second driver
  EXPECT_THROW(m.connect(y.in(0), x.out(0)), std::invalid_argument); // input to output
  EXPECT_THROW(m.addRecorder("m/y"), std::invalid_argument);         // path used twice
  EXPECT_THROW(m.addRecorder("other/y"), std::invalid_argument);     // parent unknown
  EXPECT_THROW(m.addRecorder("m/x/y"), std::invalid_argument);       // parent not a subsystem
  m.addSubsystem("m/s");
  // Accepted because m/s is a subsystem, unlike m/x above. The last name y is already used by m/y,
  // but it is the full path that must be unique.
  EXPECT_NO_THROW(m.addRecorder("m/s/y"));
  EXPECT_THROW(Model("a/b"), std::invalid_argument);
}

// The model builder's limits at the limit and one past: a source of 2^20
// elements, 1000 dialog parameters (index 999), 1000 ports of a built-in
// block; one more of each is refused at once.
TEST(Errors, BuilderLimitsAtTheLimitAndOnePast) {
  Model m("m");
  auto& x = m.addSource("m/x", simhost::doubleType(), {1.0});
  EXPECT_NO_THROW(x.width(simhost::kMaxPortWidth));
  EXPECT_THROW(x.width(simhost::kMaxPortWidth + 1), std::invalid_argument);
  EXPECT_THROW(x.width(0), std::invalid_argument);
  EXPECT_NO_THROW(m.addSFunction("m/most", "sh_minimal", std::vector<std::string>(simhost::kMaxParameters, "0")));
  EXPECT_THROW(m.addSFunction("m/past", "sh_minimal", std::vector<std::string>(simhost::kMaxParameters + 1, "0")),
               std::invalid_argument);
  auto& b = m.addSFunction("m/b", "sh_minimal");
  // The block was added without parameters, so the index is checked against the limit and not
  // against the number given so far.
  EXPECT_NO_THROW(b.dialogParameter(simhost::kMaxParameters - 1, "1"));
  EXPECT_THROW(b.dialogParameter(simhost::kMaxParameters, "1"), std::invalid_argument);
  EXPECT_THROW(b.dialogParameter(-1, "1"), std::invalid_argument);
  EXPECT_NO_THROW(m.addBuiltin("m/wide", "Mux", simhost::kMaxPorts, simhost::kMaxPorts));
  // Inputs and outputs exceed the limit one at a time, with the other count at 1, so each of the
  // two checks is exercised separately.
  EXPECT_THROW(m.addBuiltin("m/wider", "Mux", simhost::kMaxPorts + 1, 1), std::invalid_argument);
  EXPECT_THROW(m.addBuiltin("m/wider", "Mux", 1, simhost::kMaxPorts + 1), std::invalid_argument);
}

} // namespace
