// The scheduling layer's bases and its delay-scaling driver.

#include "scheduler/scheduler.h"

namespace scheduler {

DelayScaling::~DelayScaling() = default;

ConstraintClosure::~ConstraintClosure() = default;

ScalingRun runDelayScaling(DelayScaling& scaling, const ScheduleAttempt& attempt, std::size_t maxAttempts) {
  ScalingRun run;
  if (scaling.startScaling()) return run;
  for (;;) {
    if (run.attempts.size() >= maxAttempts) {
      run.stoppedAtLimit = true;
      return run;
    }
    ScalingAttempt step;
    step.frequency = scaling.targetFrequency();
    step.scaleFactor = scaling.scaleFactor();
    step.success = attempt(step.frequency, step.scaleFactor);
    run.attempts.push_back(step);
    if (!scaling.nextScaling(step.success)) return run;
  }
}

} // namespace scheduler
