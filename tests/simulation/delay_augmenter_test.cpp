/*
 * Exercises the delaying of step outputs in an execution model. Steps are registered under a group
 * name; augmenting the group redirects each step's output to new storage and appends a line of
 * identity steps that carries the value back to the original location over the following cycles.
 * This has to happen after the storage layout is set and before the storage exists. The tests
 * check the resulting addresses, then run a small model cycle by cycle against computed delays,
 * and finally cover group iteration, copying and refused calls.
 */
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "exec_test_steps.h"
#include "recording_handler.h"
#include "simulation/delay_augmenter.h"
#include "simulation/execution_model.h"
#include "simulation/fixed_ops.h"
#include "simulation/operator_steps.h"
#include "simulation/plain_steps.h"

namespace simulation {
namespace {

using testing::uniquePath;

using testing::ConstTestStep;
using testing::IncrementTestStep;

using Port = ExecModelPortInfo;
using IdentityStep = ExecStepUnaryOp<PIdentity<FixedRef>>;

class DelayAugmenterTest : public ::testing::Test {
protected:
  testing::TempStacksGuard m_stacks;
};

class DelayAugmenterDeathTest : public DelayAugmenterTest {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The (output, input) pair of every step of a segment, which must all be
// identity steps.
std::vector<std::pair<int, int>> identityAddresses(const ExecSegment& segment, std::size_t from) {
  std::vector<std::pair<int, int>> result;
  for (std::size_t i = from; i < segment.steps.size(); ++i) {
    const auto* id = dynamic_cast<const IdentityStep*>(segment.steps[i]);
    // A step of another type is reported without ending the test and leaves no pair, so the
    // caller's comparison comes out short as well.
    if (!id) {
      ADD_FAILURE() << "step " << i << " is " << segment.steps[i]->getClassName();
      continue;
    }
    result.emplace_back(id->getOutputs().at(0), id->getInputs().at(0));
  }
  return result;
}

TEST_F(DelayAugmenterTest, EachStepGetsItsOwnLineOfIdentityStepsInTheUpdateSegment) {
  ExecutionModel m("lines");
  auto* s1 = new ConstTestStep(3, 1);
  auto* s2 = new ConstTestStep(-2, 2);
  m.appendStep(s1); // ordinary segment
  m.selectUpdateSegment();
  m.appendStep(s2);
  m.selectFrontSegment();
  m.setStorageLayout(10, 2);

  DelayAugmenter augmenter;
  augmenter.groupLastUpdate("g", s1);
  augmenter.groupLastUpdate("g", s2);
  // A delay of n takes n + 1 locations per step, so the page grows from 10 by 2 * 3 to 16. The
  // second layout argument, 2, does not enter into this.
  augmenter.augmentGroup(&m, "g", 2);

  // Three locations per step: 10..12 for s1, 13..15 for s2.
  EXPECT_EQ(m.getPageSize(), 16);
  // Each step now writes the far end of its line, and the identity steps bring the value back to
  // the original outputs 3 and -2.
  EXPECT_EQ(s1->getOutputs(), std::vector<int>{12});
  EXPECT_EQ(s2->getOutputs(), std::vector<int>{15});
  // The front segment was selected before the call. Augmenting leaves the update segment selected,
  // so a step appended afterwards would land there.
  EXPECT_EQ(m.getSegment(), &m.getUpdateSegment());
  EXPECT_EQ(m.getSegments().front().steps.size(), 1u);
  ASSERT_EQ(m.getUpdateSegment().steps.size(), 7u);
  EXPECT_EQ(m.getUpdateSegment().steps[0], s2);
  // The copy nearest the original output comes first. 3 takes the old value of 10 before 10 is
  // overwritten from 11, so a value moves one place per cycle. In the reverse order it would run
  // through the whole line in one cycle.
  const std::vector<std::pair<int, int>> expected = {{3, 10}, {10, 11}, {11, 12}, {-2, 13}, {13, 14}, {14, 15}};
  EXPECT_EQ(identityAddresses(m.getUpdateSegment(), 1), expected);
  for (std::size_t i = 1; i < m.getUpdateSegment().steps.size(); ++i)
    EXPECT_FALSE(static_cast<const ExecutionStep*>(m.getUpdateSegment().steps[i])->hasEnabled());
}

TEST_F(DelayAugmenterTest, AStepRegisteredTwiceIsAugmentedTwice) {
  ExecutionModel m;
  auto* s = new ConstTestStep(4, 1);
  m.appendStep(s);
  m.setStorageLayout(5, 0);
  DelayAugmenter augmenter;
  augmenter.groupLastUpdate("g", s);
  augmenter.groupLastUpdate("g", s);
  augmenter.augmentGroup(&m, "g", 0);
  EXPECT_EQ(m.getPageSize(), 7);
  // The first pass moves the output from 4 to 5 and the second from 5 to 6, with one location for
  // each pass at delay 0.
  EXPECT_EQ(s->getOutputs(), std::vector<int>{6});
  // The second line sits between the step and the first one.
  const std::vector<std::pair<int, int>> expected = {{4, 5}, {5, 6}};
  EXPECT_EQ(identityAddresses(m.getUpdateSegment(), 0), expected);
}

// A model whose update segment copies input x (location 0) to output y
// (location 1); location 2 is the copy's enable when `enabled`.
class DelayedCopy {
public:
  explicit DelayedCopy(bool enabled) : model("delayed") {
    std::vector<Port> inputs = {Port(0, Port::INPUT_PORT, "x", true)};
    // The enable becomes port 1 of the input group; cycle() recognizes it by the port count.
    if (enabled)
      inputs.push_back(Port(2, Port::INPUT_PORT, "en", true));
    in = model.createNamedInOutStorage("in", inputs);
    in->m_isInput = true;
    out = model.createNamedInOutStorage("out", {Port(1, Port::OUTPUT_PORT, "y", true)});
    model.selectUpdateSegment();
    // Writes location 1 from location 0; the last 0 adds nothing to the value, which makes the
    // step a plain copy.
    copy = new IncrementTestStep(1, 0, 0);
    if (enabled)
      copy->setEnable(2);
    model.appendStep(copy);
    // Locations 0 to 2 are reserved even without an enable, so delay lines begin at 3 in both
    // variants.
    model.setStorageLayout(3, 0);
  }

  // Call this after augmenting, because augmentGroup refuses a model whose storage exists.
  void start() { model.initStorage(uniquePath("delay_augmenter"), ExecutionModel::getUniqueSimLabel()); }

  // One host cycle; returns y.
  long cycle(long x, long enable = 1) {
    MPZ v(x);
    model.write(in, 0, v.value);
    if (in->getPortCount() > 1) {
      MPZ e(enable);
      model.write(in, 1, e.value);
    }
    model.executeSteps(in);
    // The update already ran for the inputs, so asking for the outputs must not run it again;
    // otherwise the delay line would advance twice per host cycle.
    EXPECT_EQ(model.executeSteps(out), ExecutionModel::CYCLE_ALREADY_DONE);
    MPZ y;
    model.read(out, 0, y.value);
    return mpz_get_si(y.value);
  }

  ExecutionModel model;
  InOutLocations* in;
  InOutLocations* out;
  IncrementTestStep* copy;
};

// Grows strictly from 1 (1, 5, 23, 55, ...), so a wrong delay gives a wrong value and no input is
// mistaken for the initial 0.
long input(int t) { return 7 * t * t - 3 * t + 1; }

TEST_F(DelayAugmenterTest, AnUpdateStepReachesItsConsumersNCyclesLater) {
  // Each augmentation list runs on a fresh model; the expected delay of
  // augmenting by p, then by q, ... is the sum plus one per extra line.
  struct Case {
    std::vector<int> augmentations;
    int delay;
  };
  // {1, 2} gives 1 + 2 + 1 = 4 and {2, 0, 1} gives 3 + 2 = 5. The extra cycle arises because the
  // earlier line reads its far end before the later line, which stands behind it in the segment,
  // refills it.
  const Case cases[] = {
      {{}, 0}, {{0}, 0}, {{1}, 1}, {{3}, 3}, {{1, 2}, 4}, {{0, 0}, 1}, {{2, 0, 1}, 5},
  };
  for (const Case& c : cases) {
    DelayedCopy d(false);
    DelayAugmenter augmenter;
    augmenter.groupLastUpdate("latency", d.copy);
    for (int n : c.augmentations)
      augmenter.augmentGroup(&d.model, "latency", n);
    d.start();
    for (int t = 0; t < 12; ++t) {
      // Until the first input has passed through the line, y shows the 0 the storage starts with.
      const long expected = t >= c.delay ? input(t - c.delay) : 0;
      EXPECT_EQ(d.cycle(input(t)), expected) << "delay " << c.delay << " cycle " << t;
    }
  }
}

TEST_F(DelayAugmenterTest, AnEnabledStepsDelayLineAdvancesOnlyWhenEnabled) {
  for (int n : {0, 1, 3}) {
    DelayedCopy d(true);
    DelayAugmenter augmenter;
    augmenter.groupLastUpdate("latency", d.copy);
    augmenter.augmentGroup(&d.model, "latency", n);
    // The identity steps must take over the enable at location 2; without it the line would move
    // on in disabled cycles and lose the held value.
    for (const ExecStepBase* s : d.model.getUpdateSegment().steps)
      EXPECT_EQ(static_cast<const ExecutionStep*>(s)->getEnable(), 2);
    d.start();
    // Expected: the value of the n-th enabled cycle before the latest one.
    std::deque<long> enabledInputs;
    long y = 0;
    for (int t = 0; t < 20; ++t) {
      // Enabled at 0, 1, 4, 5, 7, 10, ..., so runs of enabled cycles and gaps of different lengths
      // both occur.
      const long enable = (t % 3 == 1 || t % 5 == 0) ? 1 : 0;
      if (enable) {
        enabledInputs.push_back(input(t));
        // For n = 1 at cycle 4 the list holds the inputs of cycles 0, 1 and 4, and index 3 - 1 - 1
        // = 1 selects input(1) = 5. In a disabled cycle y keeps its last value.
        y = enabledInputs.size() > static_cast<std::size_t>(n) ? enabledInputs[enabledInputs.size() - 1 - n] : 0;
      }
      EXPECT_EQ(d.cycle(input(t), enable), y) << "n " << n << " cycle " << t;
    }
  }
}

TEST_F(DelayAugmenterTest, AnUnknownGroupIsCreatedAndTheModelIsLeftAsItWas) {
  ExecutionModel m;
  m.setStorageLayout(4, 0);
  DelayAugmenter augmenter;
  augmenter.augmentGroup(&m, "never registered", 5);
  EXPECT_EQ(m.getPageSize(), 4);
  EXPECT_TRUE(m.getUpdateSegment().steps.empty());
  // Unlike a group with steps, an empty one does not switch the selected segment.
  EXPECT_EQ(m.getSegment(), &m.getSegments().front());
  augmenter.begin();
  ASSERT_FALSE(augmenter.done());
  EXPECT_EQ(augmenter.currentGroup(), "never registered");
  EXPECT_TRUE(augmenter.getGroups().at("never registered").empty());
}

TEST_F(DelayAugmenterTest, IterationVisitsEveryGroupOnce) {
  DelayAugmenter augmenter;
  EXPECT_TRUE(augmenter.done()); // not positioned
  augmenter.begin();
  EXPECT_TRUE(augmenter.done()); // no groups

  ConstTestStep a(0, 1);
  ConstTestStep b(1, 1);
  const std::set<std::string> names = {"gamma", "alpha", "beta", "delta"};
  for (const std::string& name : names)
    augmenter.groupLastUpdate(name, &a);
  augmenter.groupLastUpdate("beta", &b);
  EXPECT_EQ(augmenter.getGroups().at("beta"), (std::vector<ExecutionStep*>{&a, &b}));

  // A multiset also exposes a group visited twice, which a set would hide.
  std::multiset<std::string> visited;
  for (augmenter.begin(); !augmenter.done(); augmenter.next()) {
    visited.insert(augmenter.currentGroup());
    // Creating a group while iterating does not disturb the cursor.
    if (augmenter.currentGroup() == "beta")
      augmenter.groupLastUpdate("zeta", &a);
  }
  std::multiset<std::string> expected(names.begin(), names.end());
  expected.insert("zeta"); // after "beta" in the map's order
  EXPECT_EQ(visited, expected);
}

TEST_F(DelayAugmenterTest, TheCursorWithoutACurrentGroupIsRefused) {
  // Records violated restrictions instead of ending the process, so the calls below return and
  // their results can be checked.
  testing::RecordingHandler handler;
  DelayAugmenter augmenter;
  EXPECT_EQ(augmenter.currentGroup(), "");
  augmenter.next();
  // One report from currentGroup(), which falls back to an empty name, and one from next().
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].expression, "hasCurrent()");
  ConstTestStep a(0, 1);
  augmenter.groupLastUpdate("g", &a);
  augmenter.begin();
  augmenter.next();
  EXPECT_TRUE(augmenter.done());
  // Moving past the end is refused as well, and the cursor stays at the end.
  augmenter.next();
  EXPECT_EQ(handler.reports.size(), 3u);
  EXPECT_TRUE(augmenter.done());
}

TEST_F(DelayAugmenterTest, CopiesOwnTheirGroupsAndTheirCursor) {
  ConstTestStep a(0, 1);
  ConstTestStep b(1, 1);
  auto source = std::make_unique<DelayAugmenter>();
  source->groupLastUpdate("one", &a);
  source->groupLastUpdate("two", &b);
  source->groupLastUpdate("three", &a);
  source->begin();
  // The names sort as one, three, two, so the cursor stands on "three" with one more group to
  // follow.
  source->next(); // on the second group in the map's order
  const std::string second = source->currentGroup();

  DelayAugmenter copy(*source);
  DelayAugmenter assigned;
  assigned = *source;
  DelayAugmenter unpositioned;
  DelayAugmenter unpositionedCopy(unpositioned);
  // Changes the source after copying: a shared map would show b in "one" for the copies too.
  source->groupLastUpdate("one", &b);
  source.reset(); // the copies neither share its map nor point into it

  EXPECT_TRUE(unpositionedCopy.done());
  for (DelayAugmenter* c : {&copy, &assigned}) {
    EXPECT_EQ(c->getGroups().at("one"), std::vector<ExecutionStep*>{&a}) << "the same step pointers";
    EXPECT_EQ(c->getGroups().at("two"), std::vector<ExecutionStep*>{&b});
    ASSERT_FALSE(c->done());
    EXPECT_EQ(c->currentGroup(), second);
    // From "three" to "two", then past the end; the copied cursor walks the copy's own map, as the
    // source is gone by now.
    c->next();
    ASSERT_FALSE(c->done());
    c->next();
    EXPECT_TRUE(c->done());
  }
  copy.groupLastUpdate("four", &a);
  EXPECT_EQ(assigned.getGroups().count("four"), 0u);
}

TEST_F(DelayAugmenterTest, RefusedAugmentationsLeaveStepAndModelUnchanged) {
  struct Case {
    const char* what;
    int n;
    bool storageExists;
  };
  const Case cases[] = {{"negative delay", -2, false}, {"after the storage exists", 1, true}};
  for (const Case& c : cases) {
    ExecutionModel m;
    auto* s = new ConstTestStep(2, 1);
    m.appendStep(s);
    m.setStorageLayout(3, 0);
    // Selecting a page creates storage, after which the page size can no longer grow.
    if (c.storageExists)
      m.selectStoragePage({0}, ExecutionModel::getUniqueSimLabel());
    DelayAugmenter augmenter;
    augmenter.groupLastUpdate("g", s);
    testing::RecordingHandler handler;
    augmenter.augmentGroup(&m, "g", c.n);
    ASSERT_EQ(handler.reports.size(), 1u) << c.what;
    // The n in this expression is not the delay itself, since a delay of 0 is accepted. A line
    // needs delay + 1 locations, so -2 asks for -1 and fails n > 0.
    EXPECT_EQ(handler.reports[0].expression, "m_storage.size() == 0 && n > 0 && m_pageSize >= 0") << c.what;
    EXPECT_EQ(s->getOutputs(), std::vector<int>{2}) << c.what;
    EXPECT_EQ(m.getPageSize(), 3) << c.what;
    EXPECT_TRUE(m.getUpdateSegment().steps.empty()) << c.what;
  }

  // A step without outputs is skipped; the others are still augmented.
  ExecutionModel m;
  m.setStorageLayout(3, 0);
  ExecStepLookupMap noOutputs;
  ConstTestStep s(2, 1);
  DelayAugmenter augmenter;
  // Registered first, so that s is reached only if the loop goes on after the refusal.
  augmenter.groupLastUpdate("g", &noOutputs);
  augmenter.groupLastUpdate("g", &s);
  testing::RecordingHandler handler;
  augmenter.augmentGroup(&m, "g", 1);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "Only a step with an output can be delayed.");
  // Only s took storage: locations 3 and 4 for a delay of 1, which makes 4 its new output and 5
  // the page size.
  EXPECT_EQ(s.getOutputs(), std::vector<int>{4});
  EXPECT_EQ(m.getPageSize(), 5);
}

TEST_F(DelayAugmenterDeathTest, ANegativeDelayEndsTheProcessWithTheDefaultHandler) {
  ExecutionModel m;
  ConstTestStep s(2, 1);
  m.setStorageLayout(3, 0);
  DelayAugmenter augmenter;
  augmenter.groupLastUpdate("g", &s);
  // -1 is the boundary case: it asks for 0 locations, which n > 0 still refuses. The parentheses
  // are escaped because the expected text is a regular expression.
  EXPECT_EXIT(augmenter.augmentGroup(&m, "g", -1), ::testing::ExitedWithCode(1),
              "Simulation restriction: 'm_storage.size\\(\\) == 0 && n > 0 && m_pageSize >= 0'");
}

TEST_F(DelayAugmenterTest, InOutLocationsCopiesAreIndependent) {
  InOutLocations source({Port(4, Port::INPUT_PORT, "x", true)});
  source.m_label = "label";
  source.m_isInput = true;
  InOutLocations copy(source);
  InOutLocations assigned;
  assigned = source;
  // Altering the source's ports and label after copying would show through in a copy that shared
  // them.
  source.m_ports.push_back(Port(5, Port::OUTPUT_PORT, "y", false));
  source.m_label = "changed";
  for (const InOutLocations* c : {&copy, &assigned}) {
    ASSERT_EQ(c->getPortCount(), 1u);
    EXPECT_EQ(c->m_ports[0].getName(), "x");
    EXPECT_EQ(c->m_label, "label");
    EXPECT_TRUE(c->m_isInput);
  }
}

} // namespace
} // namespace simulation
