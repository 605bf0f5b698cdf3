// The control object: its settings, its command queues (alone and in a model
// of the simulation host whose blocks queue commands from their callbacks)
// and its delay records.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "mqx_sfunc_common/testing/module_support.h"
#include "sfunc_test_util.h"
#include "simhost/simulation.h"

namespace {

// Two argument sets in which every value differs, so that a value landing in
// another argument's member shows.
struct ControlArguments {
  // The initialisers below fill this struct by position, so the members must keep the same order
  // as the values in kFirst and kSecond. Bools and ints convert silently, so a reordering could
  // still compile.
  std::string path;
  bool generateHardware, createTestbenches;
  int busAddressWidth, busDataWidth;
  std::string busInterfaceName;
  bool bigEndian;
  int registerRamThreshold, dualMemSmallMediumThreshold, dualMemMediumLargeThreshold, multiplierLogicDspThreshold;
  bool errorOnChannelMismatch, errorOnGpioMismatch, importSimulationResults;
  double floatMismatchTolerance, floatMismatchZeroTolerance;
};

// As the control block passes them (the empty bus interface name, the
// tolerances -1 of values that are not numbers) and another set.
const ControlArguments kFirst{"top/Control", true, false, 24, 32, "", true, 1024, 4096, 65536, 18,
                              true, false, true, -1.0, -1.0};
// Both tolerances in the first set are -1, so only this set can tell them apart, as 0.5 and 1e-9.
// The four thresholds (11, 21, 31, 41) are distinct here too.
const ControlArguments kSecond{"m2/sub//x/Ctl", false, true, 16, 64, "bus1", false, 11, 21, 31, 41,
                               false, true, false, 0.5, 1e-9};

// Passes the arguments on in the constructor's own order. Neighbours of the same type, such as the
// four thresholds, can be exchanged here without a compile error, and the member table in the
// first test is what would notice.
std::unique_ptr<CControl> controlWith(const ControlArguments& a, CModelOptions* options) {
  return std::make_unique<CControl>(options, a.path.c_str(), a.generateHardware, a.createTestbenches,
                                    a.busAddressWidth, a.busDataWidth, a.busInterfaceName.c_str(), a.bigEndian,
                                    a.registerRamThreshold, a.dualMemSmallMediumThreshold,
                                    a.dualMemMediumLargeThreshold, a.multiplierLogicDspThreshold,
                                    a.errorOnChannelMismatch, a.errorOnGpioMismatch, a.importSimulationResults,
                                    a.floatMismatchTolerance, a.floatMismatchZeroTolerance);
}

// Turns a value into text so that strings, bools, ints and doubles can share one comparison type.
// Bools print as 0 or 1. With 17 significant digits two different doubles never give the same
// text, whereas the stream's default of 6 would merge close values.
template <typename T> std::string asText(const T& v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

TEST(ControlObject, EachConstructorArgumentLandsInItsMember) {
  // One member to check: its label for the failure message, how to read it from a control, and
  // what the arguments say it should be. Because both readers take their object as a parameter,
  // the table is built once and applied to both argument sets.
  struct Row {
    const char* member;
    std::function<std::string(const CControl&)> actual;
    std::function<std::string(const ControlArguments&)> expected;
  };
  const std::vector<Row> rows = {
      {"name (the path)", [](const CControl& c) { return c.GetName(); }, [](const ControlArguments& a) { return a.path; }},
      {"m_generateHardware", [](const CControl& c) { return asText(c.m_generateHardware); },
       [](const ControlArguments& a) { return asText(a.generateHardware); }},
      {"m_createTestbenches", [](const CControl& c) { return asText(c.m_createTestbenches); },
       [](const ControlArguments& a) { return asText(a.createTestbenches); }},
      {"m_busAddressWidth", [](const CControl& c) { return asText(c.m_busAddressWidth); },
       [](const ControlArguments& a) { return asText(a.busAddressWidth); }},
      {"m_busDataWidth", [](const CControl& c) { return asText(c.m_busDataWidth); },
       [](const ControlArguments& a) { return asText(a.busDataWidth); }},
      {"m_busInterfaceName", [](const CControl& c) { return c.m_busInterfaceName; },
       [](const ControlArguments& a) { return a.busInterfaceName; }},
      {"m_bigEndian", [](const CControl& c) { return asText(c.m_bigEndian); },
       [](const ControlArguments& a) { return asText(a.bigEndian); }},
      {"m_registerRamThreshold", [](const CControl& c) { return asText(c.m_registerRamThreshold); },
       [](const ControlArguments& a) { return asText(a.registerRamThreshold); }},
      {"m_dualMemSmallMediumThreshold", [](const CControl& c) { return asText(c.m_dualMemSmallMediumThreshold); },
       [](const ControlArguments& a) { return asText(a.dualMemSmallMediumThreshold); }},
      {"m_dualMemMediumLargeThreshold", [](const CControl& c) { return asText(c.m_dualMemMediumLargeThreshold); },
       [](const ControlArguments& a) { return asText(a.dualMemMediumLargeThreshold); }},
      {"m_multiplierLogicDspThreshold", [](const CControl& c) { return asText(c.m_multiplierLogicDspThreshold); },
       [](const ControlArguments& a) { return asText(a.multiplierLogicDspThreshold); }},
      {"m_errorOnChannelMismatch", [](const CControl& c) { return asText(c.m_errorOnChannelMismatch); },
       [](const ControlArguments& a) { return asText(a.errorOnChannelMismatch); }},
      {"m_errorOnGpioMismatch", [](const CControl& c) { return asText(c.m_errorOnGpioMismatch); },
       [](const ControlArguments& a) { return asText(a.errorOnGpioMismatch); }},
      {"m_importSimulationResults", [](const CControl& c) { return asText(c.m_importSimulationResults); },
       [](const ControlArguments& a) { return asText(a.importSimulationResults); }},
      {"m_floatMismatchTolerance", [](const CControl& c) { return asText(c.m_floatMismatchTolerance); },
       [](const ControlArguments& a) { return asText(a.floatMismatchTolerance); }},
      {"m_floatMismatchZeroTolerance", [](const CControl& c) { return asText(c.m_floatMismatchZeroTolerance); },
       [](const ControlArguments& a) { return asText(a.floatMismatchZeroTolerance); }},
      // Starts as the test-bench flag.
      {"m_busTestbenches", [](const CControl& c) { return asText(c.m_busTestbenches); },
       [](const ControlArguments& a) { return asText(a.createTestbenches); }},
  };
  for (const ControlArguments* arguments : {&kFirst, &kSecond}) {
    auto* options = new CModelOptions(false);
    auto control = controlWith(*arguments, options);
    // A non-fatal check, so one wrong member does not hide the others. The message gives the
    // member and the path of the argument set.
    for (const Row& row : rows)
      EXPECT_EQ(row.actual(*control), row.expected(*arguments)) << row.member << " of " << arguments->path;
    // Compares addresses, not contents: the control has to refer to the very options object it was
    // given, and the accessor has to return a reference to that same object.
    EXPECT_EQ(control->m_modelOptions, options);
    EXPECT_EQ(&control->GetOptions(), options);
    // The members the control block sets later.
    EXPECT_FALSE(control->m_cycleAccurate);
    EXPECT_FALSE(control->m_simResultsToFile);
    EXPECT_EQ(control->m_stopTime, 0.0);
    EXPECT_EQ(control->m_topBlock, nullptr);
    EXPECT_EQ(control->m_storagePage, 0);
    EXPECT_FALSE(control->getReinterpretCastMult());
    EXPECT_EQ(control->getRTLDirectory(), "");
    EXPECT_EQ(control->getPropertyValue(CControl::isControl), 1);
  }
  // The control property of any other model is 0.
  CModelOptions options;
  // Declared after the options it points to, so it is destroyed before them.
  CModel plain(&options, "top/plain");
  EXPECT_EQ(plain.getPropertyValue(CControl::isControl), 0);
}

// The directory is read back through both getters, since setting it has to change the output
// directory of the underlying model as well. The space in the path shows that the text is kept
// whole.
TEST(ControlObject, RtlDirectoryIsTheModelsOutputDirectoryAndMultiplierModeIsKept) {
  auto control = sfunc_test::newControl();
  control->setRTLDirectory("/tmp/rtl here");
  EXPECT_EQ(control->getRTLDirectory(), "/tmp/rtl here");
  EXPECT_EQ(control->GetOutputDirectory(), "/tmp/rtl here");
  control->setReinterpretCastMult(true);
  EXPECT_TRUE(control->getReinterpretCastMult());
}

// ------------------------------------------------------------ commands

// What the test commands did, in order: "ran <name>" and "deleted <name>".
struct CommandLog {
  std::vector<std::string> events;
  // Commands constructed but not yet destroyed. Zero at the end of a test means that none leaked,
  // and a value above zero in the middle counts those still waiting in a queue.
  int live = 0;
};

// A command that reports its own life to a log, for either command base class. The overrides
// compile only if the base declares a virtual destructor and a virtual execute, and the virtual
// destructor is what lets a delete through a base pointer reach the logging below.
template <class Base> class LoggedCommand : public Base {
public:
  LoggedCommand(CommandLog& log, std::string name, std::function<void(CControl*)> action = {})
      : m_log(log), m_name(std::move(name)), m_action(std::move(action)) {
    ++m_log.live;
  }
  ~LoggedCommand() override {
    --m_log.live;
    m_log.events.push_back("deleted " + m_name);
  }
  void execute(CControl* control) override {
    // Logged before the action, so a command whose action throws still appears as having run.
    m_log.events.push_back("ran " + m_name);
    // The action is optional, and calling an empty std::function would throw
    // std::bad_function_call.
    if (m_action) m_action(control);
  }

private:
  // Held by reference, and written to by the destructor. The log must therefore outlive the
  // commands, including those that a control object deletes when it is destroyed, which is why the
  // tests declare the log before the control.
  CommandLog& m_log;
  std::string m_name;
  std::function<void(CControl*)> m_action;
};

// The two queues, so that one test body checks both.
struct PreQueue {
  using Command = LoggedCommand<PreCompileCommand>;
  static void queue(CControl& c, PreCompileCommand* command) { c.ExecuteCommandBeforeCompile(command); }
  static void run(CControl& c) { c.ExecutePreCommands(); }
  static size_t queued(const CControl& c) { return c.CountPreCommands(); }
  // Runs the opposite queue, so a test can show that a command stays in the queue it was given to.
  static void runOther(CControl& c) { c.ExecutePostCommands(); }
};
struct PostQueue {
  using Command = LoggedCommand<PostCompileCommand>;
  static void queue(CControl& c, PostCompileCommand* command) { c.ExecuteCommandAfterCompile(command); }
  static void run(CControl& c) { c.ExecutePostCommands(); }
  static size_t queued(const CControl& c) { return c.CountPostCommands(); }
  static void runOther(CControl& c) { c.ExecutePreCommands(); }
};

// Empty, because the tests need no shared set-up. It exists so that the typed tests have a fixture
// template to be instantiated with each queue adapter.
template <class Q> class CommandQueue : public ::testing::Test {};
using Queues = ::testing::Types<PreQueue, PostQueue>;
TYPED_TEST_SUITE(CommandQueue, Queues);

TYPED_TEST(CommandQueue, RunsFirstInFirstOutOnceEachDeletingEachRightAfterItRan) {
  using Q = TypeParam;
  CommandLog log;
  auto control = sfunc_test::newControl();
  // The queue takes over the raw pointers. The test never deletes them and relies on the logged
  // deletions to see that the control does.
  for (const char* name : {"a", "b", "c"}) Q::queue(*control, new typename Q::Command(log, name));
  Q::runOther(*control); // the other queue runs none of them
  EXPECT_TRUE(log.events.empty());
  Q::run(*control);
  EXPECT_EQ(log.events, (std::vector<std::string>{"ran a", "deleted a", "ran b", "deleted b", "ran c", "deleted c"}));
  EXPECT_EQ(log.live, 0);
  EXPECT_EQ(Q::queued(*control), 0u);
  Q::run(*control); // nothing runs twice
  // Still the six events of the first run, two for each of the three commands.
  EXPECT_EQ(log.events.size(), 6u);
}

TYPED_TEST(CommandQueue, ACommandQueuedWhileTheQueueRunsRunsInTheSameCall) {
  using Q = TypeParam;
  CommandLog log;
  auto control = sfunc_test::newControl();
  // While a runs, b is already waiting, so the late command joins behind it and the order is a, b,
  // late. A run that fixed its number of commands at the start would leave the late one queued.
  // The deletion of a is expected before b starts, not at the end of the run.
  Q::queue(*control, new typename Q::Command(log, "a", [&log](CControl* c) {
    EXPECT_NE(c, nullptr);
    Q::queue(*c, new typename Q::Command(log, "late"));
  }));
  Q::queue(*control, new typename Q::Command(log, "b"));
  Q::run(*control);
  EXPECT_EQ(log.events, (std::vector<std::string>{"ran a", "deleted a", "ran b", "deleted b", "ran late", "deleted late"}));
  EXPECT_EQ(log.live, 0);
}

TYPED_TEST(CommandQueue, AThrowingCommandLosesNoOtherAndRunsNoneTwice) {
  using Q = TypeParam;
  CommandLog log;
  auto control = sfunc_test::newControl();
  Q::queue(*control, new typename Q::Command(log, "a"));
  Q::queue(*control, new typename Q::Command(log, "bad", [](CControl*) { throw std::runtime_error("refused"); }));
  Q::queue(*control, new typename Q::Command(log, "c"));
  Q::queue(*control, new typename Q::Command(log, "d"));
  // The exception has to reach the caller of the run; it is not swallowed by the queue.
  EXPECT_THROW(Q::run(*control), std::runtime_error);
  // The ones before it ran and are gone, it is gone, the later ones wait.
  EXPECT_EQ(log.events, (std::vector<std::string>{"ran a", "deleted a", "ran bad", "deleted bad"}));
  // Four commands were queued; a and bad are gone, which leaves c and d.
  EXPECT_EQ(log.live, 2);
  EXPECT_EQ(Q::queued(*control), 2u);
  // A second run resumes at c. Had the throwing command stayed at the head of the queue, this call
  // would throw again and never reach c.
  Q::run(*control);
  EXPECT_EQ(log.events, (std::vector<std::string>{"ran a", "deleted a", "ran bad", "deleted bad", "ran c", "deleted c",
                                                  "ran d", "deleted d"}));
  EXPECT_EQ(log.live, 0);
}

TYPED_TEST(CommandQueue, CommandsLeftQueuedAreDeletedWithTheControlObject) {
  using Q = TypeParam;
  CommandLog log;
  {
    // The inner scope destroys the control while the log is still alive, so the deletions it
    // causes can be checked afterwards.
    auto control = sfunc_test::newControl();
    Q::queue(*control, new typename Q::Command(log, "bad", [](CControl*) { throw std::logic_error("refused"); }));
    Q::queue(*control, new typename Q::Command(log, "never"));
    EXPECT_THROW(Q::run(*control), std::logic_error);
    EXPECT_EQ(log.live, 1);
  }
  EXPECT_EQ(log.live, 0);
  // The last command is deleted without a matching run entry: destroying the control discards what
  // is waiting and does not execute it.
  EXPECT_EQ(log.events, (std::vector<std::string>{"ran bad", "deleted bad", "deleted never"}));
}

// A model whose primitive stand-ins queue a validation from their
// sample-time callback and a set-up from their start callback; the control
// stand-in, started last, runs both queues.
TEST(ControlObject, CommandsQueuedByBlocksRunValidationsFirstThenSetUpsInSortedOrder) {
  namespace t = mqx::sfunc::testing;
  simhost::Model m("top");
  auto& x = m.addSource("top/x", simhost::doubleType(), {1.0, 2.0});
  // a is added before b but reads b's output, so it starts after b.
  auto& a = m.addSFunction("top/a", "sfc_test_prim_cmd", {"'Add'", "1", "1"});
  auto& b = m.addSFunction("top/b", "sfc_test_prim_cmd", {"'Negate'", "1", "1"});
  auto& y = m.addRecorder("top/y");
  // This block has no connections, so the data flow does not place it in the order. Its priority
  // does, and it has to start after the others have queued their set-ups.
  m.addSFunction("top/Control", "sfc_test_control", {}).priority(1000);
  m.connect(x.out(0), b.in(0));
  m.connect(b.out(0), a.in(0));
  m.connect(a.out(0), y.in(0));

  auto control = sfunc_test::newControl();
  // The record lives outside this test's objects, so entries from an earlier use have to be
  // dropped first.
  t::commandRecord().clear();
  t::setModuleControl(control.get());
  simhost::Simulation sim(m);
  // The result is kept and not asserted at once. A failing ASSERT returns from the test, which
  // would skip the reset on the next line and leave the modules with a pointer to a destroyed
  // control.
  const bool ran = sim.run(2);
  t::setModuleControl(nullptr);
  ASSERT_TRUE(ran) << sim.errorText();

  std::vector<std::string> setups;
  // Takes the set-up order from the simulation's own sorted order, leaving out the source, the
  // recorder and the control.
  for (const std::string& path : sim.sortedOrder())
    if (path == "top/a" || path == "top/b") setups.push_back("setup " + path);
  // Guards the premise of the test: the sorted order (b, a) must differ from the model order (a,
  // b), otherwise the comparison below could not tell which of the two each queue follows.
  ASSERT_EQ(setups, (std::vector<std::string>{"setup top/b", "setup top/a"}));
  // Validations are queued in the order of the sample-time callbacks (model
  // order) and all run before any set-up.
  std::vector<std::string> expected{"validate top/a", "validate top/b"};
  expected.insert(expected.end(), setups.begin(), setups.end());
  EXPECT_EQ(t::commandRecord(), expected);
  EXPECT_EQ(control->CountPreCommands(), 0u);
  EXPECT_EQ(control->CountPostCommands(), 0u);
  // Checks for leaks: an empty queue alone would not show that the commands were also deleted.
  EXPECT_EQ(t::liveModuleCommands(), 0);
}

// ------------------------------------------------------- delay records

TEST(ControlObject, DelayRecordsKeepOnePerPathInFirstRecordOrderWithTheLastIncrement) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> records;
    // In index order, so entry i is compared with record i. For the repeated path, the increments
    // 1, 2 and 7 of top/d leave one record with 7, still ahead of top/e although the last two came
    // after it.
    std::vector<std::pair<std::string, int>> expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one", {{"top/d", 3}}, {{"top/d", 3}}},
      {"distinct paths", {{"top/d1", 1}, {"top/a/d2", 0}, {"top/d0", -2}},
       {{"top/d1", 1}, {"top/a/d2", 0}, {"top/d0", -2}}},
      {"repeated path keeps its place and its last increment",
       {{"top/d", 1}, {"top/e", 5}, {"top/d", 2}, {"top/d", 7}},
       {{"top/d", 7}, {"top/e", 5}}},
      {"one record per element of a flexible delay", {{"top/f", 4}, {"top/f", 4}, {"top/f", 4}}, {{"top/f", 4}}},
  };
  for (const Case& c : cases) {
    // A new control for each case, since records accumulate in the object.
    auto control = sfunc_test::newControl();
    for (const auto& [path, increment] : c.records) control->DelayIncrementedBy(path, increment);
    // Fatal, because the loop below reads by index and an index outside the count ends the whole
    // process instead of failing one check.
    ASSERT_EQ(control->CountDelaysIncremented(), static_cast<int>(c.expected.size())) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(control->GetDelayIncrement(static_cast<int>(i)), c.expected[i]) << c.name << " record " << i;
  }
}

TEST(ControlObjectDeathTest, ADelayRecordOutsideTheCountEndsTheProcess) {
  // In this style the child process runs the test binary afresh up to the death statement, instead
  // of continuing from a plain fork, which is unreliable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto control = sfunc_test::newControl();
  // With one record, 0 is the only valid index. The checks take the nearest invalid one on either
  // side, 1 and -1. Each exit happens in a child process, so the control here survives the first
  // check and serves the second.
  control->DelayIncrementedBy("top/d", 2);
  // The report names the source as the library's reports always have.
  EXPECT_EXIT(control->GetDelayIncrement(1), ::testing::ExitedWithCode(100),
              "GetDelayIncrement.* at platform/mqx_sfunc_common/control\\.cpp:[0-9]+\\. ");
  EXPECT_EXIT(control->GetDelayIncrement(-1), ::testing::ExitedWithCode(100), "GetDelayIncrement");
}

} // namespace
