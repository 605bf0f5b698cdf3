// The scheduling layer: the order in which the driver calls a delay-scaling
// search, what it passes to the attempts, its ends (by the search, before
// any attempt, at the limit), and the bases' own members.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scheduler/scheduler.h"

namespace scheduler_test {

using ::testing::ElementsAre;

// Halves the frequency after each failed attempt, from the target down, and
// logs every call; the scale factor counts the attempts made.
class LoggingScaling : public scheduler::DelayScaling {
public:
  bool startScaling() override {
    log.push_back("start");
    frequency = getFMaxTarget();
    return finishAtStart;
  }
  double targetFrequency() override {
    log.push_back("frequency");
    return frequency;
  }
  double scaleFactor() override {
    log.push_back("scale");
    return factor;
  }
  bool nextScaling(bool success) override {
    log.push_back(success ? "next(true)" : "next(false)");
    factor += 1.0;
    if (success) return false;
    frequency /= 2;
    return true;
  }

  std::vector<std::string> log;
  bool finishAtStart = false;
  double frequency = 0.0;
  double factor = 1.0;
};

TEST(DelayScalingDriver, CallsStartThenReadsTriesAndAdvancesUntilTheSearchStops) {
  LoggingScaling scaling;
  scaling.setFMaxTarget(400.0);
  std::vector<double> tried;
  // Succeeds from 100 MHz down.
  const scheduler::ScalingRun run = scheduler::runDelayScaling(scaling, [&](double f, double s) {
    scaling.log.push_back("attempt");
    tried.push_back(f);
    tried.push_back(s);
    return f <= 100.0;
  });
  EXPECT_THAT(scaling.log, ElementsAre("start", "frequency", "scale", "attempt", "next(false)", "frequency", "scale",
                                       "attempt", "next(false)", "frequency", "scale", "attempt", "next(true)"));
  EXPECT_THAT(tried, ElementsAre(400.0, 1.0, 200.0, 2.0, 100.0, 3.0));
  ASSERT_EQ(run.attempts.size(), 3u);
  EXPECT_FALSE(run.attempts[0].success);
  EXPECT_FALSE(run.attempts[1].success);
  EXPECT_TRUE(run.attempts[2].success);
  EXPECT_EQ(run.attempts[1].frequency, 200.0);
  EXPECT_EQ(run.attempts[2].scaleFactor, 3.0);
  EXPECT_FALSE(run.stoppedAtLimit);
}

TEST(DelayScalingDriver, ASearchOverAtItsStartMakesNoAttempt) {
  LoggingScaling scaling;
  scaling.finishAtStart = true;
  int attempts = 0;
  const scheduler::ScalingRun run = scheduler::runDelayScaling(scaling, [&](double, double) {
    ++attempts;
    return true;
  });
  EXPECT_THAT(scaling.log, ElementsAre("start"));
  EXPECT_EQ(attempts, 0);
  EXPECT_TRUE(run.attempts.empty());
  EXPECT_FALSE(run.stoppedAtLimit);
}

TEST(DelayScalingDriver, ASearchThatNeverStopsEndsAtTheLimit) {
  LoggingScaling scaling;
  scaling.setFMaxTarget(1.0);
  const scheduler::ScalingRun run = scheduler::runDelayScaling(scaling, [](double, double) { return false; }, 5);
  EXPECT_EQ(run.attempts.size(), 5u);
  EXPECT_TRUE(run.stoppedAtLimit);
  // Five reports, no sixth attempt read.
  EXPECT_EQ(std::count(scaling.log.begin(), scaling.log.end(), "next(false)"), 5);
  EXPECT_EQ(std::count(scaling.log.begin(), scaling.log.end(), "frequency"), 5);
  EXPECT_EQ(run.attempts[4].frequency, 1.0 / 16);
}

TEST(DelayScalingDriver, TheTargetIsKeptByTheBase) {
  LoggingScaling scaling;
  EXPECT_EQ(scaling.getFMaxTarget(), 0.0);
  scaling.setFMaxTarget(312.5);
  EXPECT_EQ(scaling.getFMaxTarget(), 312.5);
  LoggingScaling copy = scaling;
  EXPECT_EQ(copy.getFMaxTarget(), 312.5);
}

// A closure of a fixed amount whose negation is a second closure it owns.
class FixedClosure : public scheduler::ConstraintClosure {
public:
  explicit FixedClosure(int amount, FixedClosure* negation = nullptr) : m_amount(amount), m_negation(negation) {}
  int evaluate() override { return m_amount; }
  scheduler::ConstraintClosure* negated() override { return m_negation; }

private:
  int m_amount;
  FixedClosure* m_negation;
};

TEST(ConstraintClosure, IsCalledThroughTheBase) {
  FixedClosure minus(-7);
  FixedClosure plus(7, &minus);
  scheduler::ConstraintClosure& closure = plus;
  EXPECT_EQ(closure.evaluate(), 7);
  ASSERT_EQ(closure.negated(), &minus);
  EXPECT_EQ(closure.negated()->evaluate(), -7);
}

} // namespace scheduler_test
