// The initiation-interval search: its delay scaling driven by the
// scheduler layer's driver, the constraint modifier with its marks, the
// closures of scaled latencies and their negations, and copies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "emitkit/initiation_interval_search.h"
#include "kitgen_support.h"
#include "scheduler/scheduler.h"

namespace ii_search_test {

using ::testing::ElementsAre;
using vorsk::PureValueRef;

// A search scripted by the test: each advance takes the next step of the
// script (the interval and scaled frequency it sets, and its answer).
class ScriptedSearch : public vorsk::InitiationIntervalSearch {
public:
  // The values take effect as soon as the step is taken, whatever its answer. A last step with
  // goOn false still changes the interval and the scaled frequency.
  struct Step {
    int interval;
    float scaledFMax;
    bool goOn;
  };
  // The log lets the tests see which steps the scaling calls, and in what order.
  bool beginSearch() override {
    log.push_back("begin");
    return true;
  }
  // An exhausted script ends the search and leaves the interval and the frequency as they were.
  bool advanceSearch(bool success) override {
    log.push_back(success ? "advance(true)" : "advance(false)");
    if (script.empty()) return false;
    const Step step = script.front();
    script.pop_front();
    setInitiationInterval(step.interval);
    setScaledFMax(step.scaledFMax);
    return step.goOn;
  }
  std::deque<Step> script;
  std::vector<std::string> log;
};

class IISearchTest : public ::testing::Test, public kitgen::KitBuilder {
protected:
  PureValueRef scaledMark() const { return str("constraintIIScaled"); }
  PureValueRef clockMark() const { return str("affectsClockConstraint"); }
};

TEST_F(IISearchTest, ADrivenSearchScalesByTheRatioOfSuccessiveFrequenciesAfterFailures) {
  ScriptedSearch search;
  search.setFMax(400.0f);
  search.setInitiationInterval(1);
  // Traced with the answers false, false, true, true: 400 to 320 gives the factor 0.8, and 320 to
  // 160 gives 0.5. The steps to 100 and 80 follow successes, so the factor stays 0.5.
  search.script = {{2, 320.0f, true}, {3, 160.0f, true}, {3, 100.0f, true}, {4, 80.0f, false}};
  LatencyConstraintModifier& modifier = search.constraintModifier();
  modifier.resetLatency(5);
  modifier.markLatency(scaledMark());
  // Fetched once before the run. The amounts below change although the pointer does not, because
  // the closure reads the interval at each evaluation.
  scheduler::ConstraintClosure* closure = modifier.closure();
  ASSERT_NE(closure, nullptr);

  std::vector<int> amounts;
  std::vector<int> negatedAmounts;
  // Fails twice, then succeeds.
  int attempt = 0;
  // The driver calls this once for each attempt, before it advances the search, so each amount
  // belongs to the interval of that attempt.
  const scheduler::ScalingRun run = scheduler::runDelayScaling(search.delayScaling(), [&](double, double) {
    amounts.push_back(closure->evaluate());
    negatedAmounts.push_back(closure->negated()->evaluate());
    EXPECT_EQ(modifier.closure(), closure) << "the closure stays the same object";
    // The counter makes attempts 1 and 2 fail and all later ones succeed.
    return ++attempt > 2;
  });
  EXPECT_THAT(search.log, ElementsAre("begin", "advance(false)", "advance(false)", "advance(true)", "advance(true)"));
  // One attempt precedes each of the four steps. The last step answers false, so its interval of 4
  // is set but no attempt is made with it.
  ASSERT_EQ(run.attempts.size(), 4u);
  EXPECT_FALSE(run.stoppedAtLimit);
  // The scheduler always aims at the target; the factor follows the scaled
  // frequencies after each failure (400 -> 320 -> 160) and stays after
  // successes.
  for (const scheduler::ScalingAttempt& a : run.attempts) EXPECT_EQ(a.frequency, 400.0);
  EXPECT_EQ(run.attempts[0].scaleFactor, 1.0);
  EXPECT_EQ(run.attempts[1].scaleFactor, 320.0 / 400.0);
  EXPECT_EQ(run.attempts[2].scaleFactor, 160.0 / 320.0);
  EXPECT_EQ(run.attempts[3].scaleFactor, 160.0 / 320.0);
  EXPECT_EQ(search.delayScaling().scaleFactor(), 160.0 / 320.0);
  // The intervals of the attempts were 1, 2, 3, 3.
  EXPECT_THAT(amounts, ElementsAre(5, 10, 15, 15));
  EXPECT_THAT(negatedAmounts, ElementsAre(-5, -10, -15, -15));
  EXPECT_EQ(closure->negated()->negated(), closure);
}

TEST_F(IISearchTest, StartingSetsBothFrequenciesToTheTarget) {
  ScriptedSearch search;
  search.setFMax(250.0f);
  // A value that starting must overwrite: if 100 were kept as the previous frequency, the step to
  // 200 below would give 2.0 and not 0.8.
  search.setScaledFMax(100.0f);
  scheduler::DelayScaling& scaling = search.delayScaling();
  // The answer is false although beginSearch returns true, so it must not be read as that method's
  // result.
  EXPECT_FALSE(scaling.startScaling());
  EXPECT_EQ(scaling.getFMaxTarget(), 250.0);
  EXPECT_EQ(scaling.targetFrequency(), 250.0);
  // The previous frequency is the target now: a failed step to 200 scales
  // by 200 / 250.
  search.script = {{1, 200.0f, true}};
  EXPECT_TRUE(scaling.nextScaling(false));
  EXPECT_EQ(scaling.scaleFactor(), 200.0 / 250.0);
}

TEST_F(IISearchTest, ASuccessOrAnEndedSearchLeavesTheScaleFactor) {
  struct Row {
    const char* what;
    bool success;
    bool goOn;
  };
  // The fourth combination, a failure that goes on, is the one that changes the factor and is
  // covered by the tests above.
  for (const Row& row : {Row{"success, going on", true, true}, Row{"success, ended", true, false},
                         Row{"failure, ended", false, false}}) {
    SCOPED_TRACE(row.what);
    ScriptedSearch search;
    search.setFMax(400.0f);
    scheduler::DelayScaling& scaling = search.delayScaling();
    scaling.startScaling();
    // The step moves the frequency from 400 to 300, so a factor wrongly updated would show as
    // 0.75.
    search.script = {{1, 300.0f, row.goOn}};
    const double before = scaling.scaleFactor();
    EXPECT_EQ(scaling.nextScaling(row.success), row.goOn);
    EXPECT_EQ(scaling.scaleFactor(), before);
  }
}

TEST_F(IISearchTest, AScaledLatencyIsAClosureOfItsMultiplier) {
  ScriptedSearch search;
  search.setInitiationInterval(4);
  LatencyConstraintModifier& modifier = search.constraintModifier();
  modifier.resetLatency(3);
  EXPECT_EQ(modifier.scaledLatency(), 3);
  EXPECT_EQ(modifier.closure(), nullptr);
  modifier.markLatency(scaledMark());
  // Marking moves the latency into the closure, and the plain latency becomes 0 so that the amount
  // is not counted twice.
  EXPECT_EQ(modifier.scaledLatency(), 0);
  EXPECT_FALSE(modifier.affectsClock());
  scheduler::ConstraintClosure* closure = modifier.closure();
  ASSERT_NE(closure, nullptr);
  // The latency 3 times the interval 4.
  EXPECT_EQ(closure->evaluate(), 12);
  ASSERT_NE(closure->negated(), nullptr);
  EXPECT_EQ(closure->negated()->evaluate(), -12);
  EXPECT_NE(closure->negated(), closure);
  // The closure of 3 again, after a reset, is the same object.
  modifier.resetLatency(3);
  EXPECT_EQ(modifier.closure(), nullptr);
  modifier.markLatency(scaledMark());
  // Closures are kept by latency for as long as the search lives, so a pointer handed out earlier
  // stays usable after a reset.
  EXPECT_EQ(modifier.closure(), closure);
  // Latency 0 makes a closure of 0 (not "no closure").
  modifier.resetLatency(0);
  modifier.markLatency(scaledMark());
  ASSERT_NE(modifier.closure(), nullptr);
  EXPECT_EQ(modifier.closure()->evaluate(), 0);
  EXPECT_EQ(modifier.scaledLatency(), 0);
  // A closure of -3 is the negation of the closure of 3.
  modifier.resetLatency(-3);
  modifier.markLatency(scaledMark());
  // Positive and negative latencies share one pair of closures, so asking for -3 makes no new
  // object.
  EXPECT_EQ(modifier.closure(), closure->negated());
  // The interval is read when the closure is evaluated.
  search.setInitiationInterval(7);
  // No mark or reset comes between: the closure made at interval 4 now gives 3 times 7.
  EXPECT_EQ(closure->evaluate(), 21);
}

TEST_F(IISearchTest, TheClockMarkKeepsThePlainLatencyAndOtherMarksChangeNothing) {
  ScriptedSearch search;
  search.setInitiationInterval(2);
  LatencyConstraintModifier& modifier = search.constraintModifier();
  modifier.resetLatency(6);
  modifier.markLatency(clockMark());
  EXPECT_TRUE(modifier.affectsClock());
  EXPECT_EQ(modifier.scaledLatency(), 6);
  EXPECT_EQ(modifier.closure(), nullptr);
  // The first value extends the real mark by one letter, so a comparison by prefix would fail
  // here. A number and an empty reference must be ignored as well.
  for (const PureValueRef& other : {str("constraintIIScaledX"), str("other"), num(1L), PureValueRef()}) {
    modifier.markLatency(other);
    EXPECT_EQ(modifier.scaledLatency(), 6);
    EXPECT_TRUE(modifier.affectsClock());
    EXPECT_EQ(modifier.closure(), nullptr);
  }
  // The marks add up: this one makes the closure and takes the plain latency to 0, while the clock
  // flag set before stays.
  modifier.markLatency(scaledMark());
  EXPECT_TRUE(modifier.affectsClock());
  EXPECT_EQ(modifier.scaledLatency(), 0);
  // A new latency clears the flag and the closure.
  modifier.resetLatency(2);
  EXPECT_FALSE(modifier.affectsClock());
  EXPECT_EQ(modifier.closure(), nullptr);
  EXPECT_EQ(modifier.scaledLatency(), 2);
}

TEST_F(IISearchTest, InstallingInTheSchedulerChangesNothing) {
  ScriptedSearch search;
  search.setFMax(300.0f);
  search.setInitiationInterval(3);
  search.constraintModifier().resetLatency(2);
  search.constraintModifier().markLatency(scaledMark());
  scheduler::ConstraintClosure* closure = search.constraintModifier().closure();
  search.delayScaling().startScaling();
  search.installInTheScheduler();
  // Installing must not begin the search again; the single entry comes from startScaling above.
  EXPECT_THAT(search.log, ElementsAre("begin"));
  EXPECT_EQ(search.delayScaling().targetFrequency(), 300.0);
  EXPECT_EQ(search.delayScaling().scaleFactor(), 1.0);
  EXPECT_EQ(search.constraintModifier().closure(), closure);
  EXPECT_EQ(closure->evaluate(), 6);
  EXPECT_EQ(search.constraintModifier().scaledLatency(), 0);
}

TEST_F(IISearchTest, CopiesHaveTheirOwnStateAndClosures) {
  // Held by pointer so that it can be destroyed while its copies are still in use.
  auto original = std::make_unique<ScriptedSearch>();
  original->setFMax(400.0f);
  original->setInitiationInterval(5);
  original->delayScaling().startScaling();
  // One failed step from 400 to 200 gives the factor 0.5, a value that a freshly made search would
  // not have.
  original->script = {{5, 200.0f, true}};
  original->delayScaling().nextScaling(false);
  original->constraintModifier().resetLatency(2);
  original->constraintModifier().markLatency(clockMark());
  original->constraintModifier().markLatency(scaledMark());
  scheduler::ConstraintClosure* originalClosure = original->constraintModifier().closure();

  ScriptedSearch copy(*original);
  ScriptedSearch assigned;
  // An interval unlike the original's shows that assignment replaces it: the closure must give 2
  // times 5, not 2 times 9.
  assigned.setInitiationInterval(9);
  assigned = *original;
  for (ScriptedSearch* s : {&copy, &assigned}) {
    EXPECT_EQ(s->delayScaling().getFMaxTarget(), 400.0);
    EXPECT_EQ(s->delayScaling().scaleFactor(), 0.5);
    EXPECT_TRUE(s->constraintModifier().affectsClock());
    EXPECT_EQ(s->constraintModifier().scaledLatency(), 0);
    ASSERT_NE(s->constraintModifier().closure(), nullptr);
    // A closure shared with the original would read the original's interval and would be left
    // dangling once that search is gone.
    EXPECT_NE(s->constraintModifier().closure(), originalClosure);
    EXPECT_EQ(s->constraintModifier().closure()->evaluate(), 10);
  }
  // Each copy's closures read its own interval, and its scaling calls its
  // own search steps.
  original.reset();
  // Only one copy is changed. Its closure gives 2 times 3, while the other copy's still gives 2
  // times 5.
  copy.setInitiationInterval(3);
  EXPECT_EQ(copy.constraintModifier().closure()->evaluate(), 6);
  EXPECT_EQ(assigned.constraintModifier().closure()->evaluate(), 10);
  EXPECT_EQ(assigned.constraintModifier().closure()->negated()->evaluate(), -10);
  copy.delayScaling().startScaling();
  // The first two entries were copied along with the log. The last one shows that the copy's
  // scaling calls the copy itself, and the other copy's log has not grown.
  EXPECT_THAT(copy.log, ElementsAre("begin", "advance(false)", "begin"));
  EXPECT_THAT(assigned.log, ElementsAre("begin", "advance(false)"));
}

} // namespace ii_search_test
