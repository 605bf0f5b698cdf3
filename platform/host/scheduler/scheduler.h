#pragma once
// The scheduling layer: what a scheduler asks of a search that steers its
// iterations, and a driver that runs such a search.
//
// A delay-scaling search tells the scheduler, attempt after attempt, which
// clock frequency to schedule for and by which factor to scale the delays
// of its nodes; after each attempt the scheduler reports whether the
// schedule met its targets, and the search decides whether to go on.
//
// A constraint closure computes the amount of a latency constraint that
// the scheduler evaluates when it builds its constraints (such as a latency
// that scales with an initiation interval), and gives the closure of the
// negated constraint.

#include <cstddef>
#include <functional>
#include <vector>

namespace scheduler {

class DelayScaling {
public:
  DelayScaling() = default;
  DelayScaling(const DelayScaling&) = default;
  DelayScaling& operator=(const DelayScaling&) = default;

  // The highest clock frequency (MHz) the design is to run at; 0 until set.
  void setFMaxTarget(double frequency) { m_fMaxTarget = frequency; }
  double getFMaxTarget() const { return m_fMaxTarget; }

  virtual ~DelayScaling();

  // Starts a search. True when the search is over before any attempt: the
  // scheduler then makes none.
  virtual bool startScaling() = 0;
  // The clock frequency (MHz) of the next attempt.
  virtual double targetFrequency() = 0;
  // The factor the next attempt scales every delay by.
  virtual double scaleFactor() = 0;
  // Reports the outcome of an attempt (true: the schedule met its targets).
  // True when another attempt is to be made.
  virtual bool nextScaling(bool success) = 0;

private:
  double m_fMaxTarget = 0.0;
};

class ConstraintClosure {
public:
  ConstraintClosure() = default;
  ConstraintClosure(const ConstraintClosure&) = default;
  ConstraintClosure& operator=(const ConstraintClosure&) = default;
  virtual ~ConstraintClosure();

  // The amount of the constraint, in cycles.
  virtual int evaluate() = 0;
  // The closure of the negated constraint (owned by whoever made this one).
  virtual ConstraintClosure* negated() = 0;
};

// One attempt of a delay-scaling search.
struct ScalingAttempt {
  double frequency = 0.0;
  double scaleFactor = 0.0;
  bool success = false;
};

// The attempts of a search, in order, and whether the driver stopped it at
// its limit of attempts (the search itself asked for more).
struct ScalingRun {
  std::vector<ScalingAttempt> attempts;
  bool stoppedAtLimit = false;
};

// Schedules once for the frequency and scale factor of an attempt; true
// when the schedule met its targets.
using ScheduleAttempt = std::function<bool(double frequency, double scaleFactor)>;

// Runs a search as a scheduler does: startScaling; unless that ends the
// search, attempt after attempt reads targetFrequency and scaleFactor,
// schedules with them and reports the outcome to nextScaling, until
// nextScaling answers false or maxAttempts attempts were made.
ScalingRun runDelayScaling(DelayScaling& scaling, const ScheduleAttempt& attempt, std::size_t maxAttempts = 1000);

} // namespace scheduler
