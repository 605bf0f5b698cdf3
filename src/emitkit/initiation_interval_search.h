#pragma once
// The adapter of a search over initiation intervals to the scheduler. A
// derived class supplies the search steps (beginSearch, advanceSearch); the
// adapter offers them to the scheduler as a delay scaling (the target
// clock frequency and the factor by which delays are scaled for each
// attempt) and offers a latency-constraint modifier whose scaled
// constraints evaluate to the initiation interval times their latency.
//
// The modifier knows two marks of a constraint: "constraintIIScaled" (the
// latency is scaled by the interval: the constraint's amount comes from a
// closure) and "affectsClockConstraint" (the constraint bears on the
// clock).

#include <memory>

#include "mqx_common/latency_modifier.h"
#include "scheduler/scheduler.h"

namespace vorsk {

namespace internal {
class IIDelayScaling;
class IIConstraintModifier;
class IIClosure;
} // namespace internal

class InitiationIntervalSearch {
public:
  // The search steps. beginSearch starts a search (its result is not
  // used); advanceSearch takes whether the last attempt succeeded and
  // answers whether the search goes on.
  virtual bool beginSearch() = 0;
  virtual bool advanceSearch(bool success) = 0;

  InitiationIntervalSearch();
  // A copy has its own delay scaling and modifier with the same content:
  // the same targets, interval and scale factor, and the same latency,
  // marks and closures (its own closure objects).
  InitiationIntervalSearch(const InitiationIntervalSearch& other);
  InitiationIntervalSearch& operator=(const InitiationIntervalSearch& other);
  virtual ~InitiationIntervalSearch();

  // The highest clock frequency (MHz) the scheduler aims at.
  void setFMax(float frequency);
  // The current (scaled) clock frequency.
  void setScaledFMax(float frequency);
  void setInitiationInterval(int interval);
  // Installing the adapter in a scheduler is not done here: no effect.
  void installInTheScheduler();

  // What a scheduler is handed: the delay scaling and the constraint
  // modifier, both owned by this object.
  scheduler::DelayScaling& delayScaling();
  LatencyConstraintModifier& constraintModifier();

private:
  struct Impl;
  Impl* m_impl;
};

} // namespace vorsk
