#pragma once
// The base of latency-constraint modifiers: objects that a scheduling
// search installs to change how a latency of a constraint counts. A
// modifier is reset with the plain latency of a constraint, told of the
// constraint's marks (kit values), and then asked for the latency the
// schedule is to use, whether the constraint bears on the clock, and for the
// closure that computes a scaled latency (null when it is not scaled). The
// layer's own scheduler calls none of them: the derived modifiers belong to
// the callers' searches.

#include "vorsk/refbase.h"

namespace scheduler {
class ConstraintClosure;
}

class LatencyConstraintModifier {
public:
  LatencyConstraintModifier() = default;
  LatencyConstraintModifier(const LatencyConstraintModifier&) = default;
  LatencyConstraintModifier& operator=(const LatencyConstraintModifier&) = default;
  virtual ~LatencyConstraintModifier();

  // Starts a constraint of the plain latency.
  virtual void resetLatency(int latency) = 0;
  // A mark of the constraint (the modifier releases the value).
  virtual void markLatency(vorsk::PureValueRef mark) = 0;
  // The latency the schedule uses for the constraint.
  virtual int scaledLatency() = 0;
  // Whether the constraint bears on the clock.
  virtual bool affectsClock() = 0;
  // The closure of a scaled latency, null when it is not scaled.
  virtual scheduler::ConstraintClosure* closure() = 0;
};
