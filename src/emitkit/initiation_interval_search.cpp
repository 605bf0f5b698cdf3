// The initiation-interval search: its delay scaling, its latency-constraint
// modifier and the closures of scaled constraints.

#include "emitkit/initiation_interval_search.h"

#include <map>

#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/value.h"

namespace vorsk {

namespace {
const StaticString A_CONSTRAINT_II_SCALED("constraintIIScaled");
const StaticString A_AFFECTS_CLOCK_CONSTRAINT("affectsClockConstraint");

// Compares by identity: the mark is fetched in the value's own context, where equal marks are one
// object. The validity test must come first, because the context is reached through the value.
bool isMark(const PureValueRef& value, const StaticString& mark) {
  return value.valid() && value.get_ptr() == static_cast<const Value*>(mark.get(value->getContext()).get_ptr());
}
} // namespace

namespace internal {

// The scheduler's view of the search: the target frequency and the delay
// scale factor of each attempt.
class IIDelayScaling : public scheduler::DelayScaling {
public:
  explicit IIDelayScaling(InitiationIntervalSearch* owner) : m_owner(owner) {}
  // Takes the numbers of the other but the new owner, so that startScaling and nextScaling run the
  // search steps of the copy and not of the source.
  IIDelayScaling(InitiationIntervalSearch* owner, const IIDelayScaling& other)
      : scheduler::DelayScaling(other), m_owner(owner), m_interval(other.m_interval),
        m_previousFrequency(other.m_previousFrequency), m_frequency(other.m_frequency),
        m_scaleFactor(other.m_scaleFactor) {}
  ~IIDelayScaling() override = default;

  bool startScaling() override {
    // Runs before the frequencies are read: a target it sets through setFMax is picked up below,
    // while a value it sets through setScaledFMax is overwritten.
    m_owner->beginSearch();
    m_previousFrequency = getFMaxTarget();
    m_frequency = getFMaxTarget();
    return false;
  }
  double targetFrequency() override { return getFMaxTarget(); }
  double scaleFactor() override { return m_scaleFactor; }
  // A derived class sets the next frequency through setScaledFMax inside advanceSearch. After a
  // failure the factor is the ratio to the previous frequency, not to the target: from 400, a step
  // to 300 gives 0.75 and a further step to 240 gives 240 / 300 = 0.8. After a success, or when
  // the search ends, the old factor stays.
  bool nextScaling(bool success) override {
    const bool goOn = m_owner->advanceSearch(success);
    if (goOn && !success) {
      m_scaleFactor = m_frequency / m_previousFrequency;
      m_previousFrequency = m_frequency;
    }
    return goOn;
  }

  int interval() const { return m_interval; }
  void setInterval(int interval) { m_interval = interval; }
  void setFrequency(double frequency) { m_frequency = frequency; }

private:
  InitiationIntervalSearch* m_owner;
  int m_interval = 1;
  double m_previousFrequency = 0.0;
  double m_frequency = 0.0;
  double m_scaleFactor = 1.0;
};

// The interval times a multiplier, and its negation.
class IIClosure : public scheduler::ConstraintClosure {
public:
  IIClosure(int multiplier, IIConstraintModifier* modifier) : m_multiplier(multiplier), m_modifier(modifier) {}
  int evaluate() override;
  scheduler::ConstraintClosure* negated() override;
  int multiplier() const { return m_multiplier; }

private:
  int m_multiplier;
  IIConstraintModifier* m_modifier;
};

// Describes one constraint at a time: resetLatency starts it, markLatency adds its marks, then the
// getters are read. Closures point back to their modifier, so a plain copy would leave them bound
// to the source; hence the deleted copy operations.
class IIConstraintModifier : public LatencyConstraintModifier {
public:
  explicit IIConstraintModifier(IIDelayScaling& scaling) : m_scaling(scaling) {}
  // The same latency, marks and closures as the other, on this object's
  // own closures and scaling.
  IIConstraintModifier(IIDelayScaling& scaling, const IIConstraintModifier& other)
      : m_scaling(scaling), m_latency(other.m_latency), m_affectsClock(other.m_affectsClock) {
    for (const auto& entry : other.m_closures) closureFor(entry.first);
    // m_current is only set from closureFor, so the cast is valid.
    if (other.m_current) m_current = closureFor(static_cast<IIClosure*>(other.m_current)->multiplier());
  }
  IIConstraintModifier(const IIConstraintModifier&) = delete;
  IIConstraintModifier& operator=(const IIConstraintModifier&) = delete;
  ~IIConstraintModifier() override = default;

  void resetLatency(int latency) override {
    m_latency = latency;
    m_affectsClock = false;
    m_current = nullptr;
  }
  void markLatency(PureValueRef mark) override {
    // The multiplier is the latency at the moment of the mark, so resetLatency must come before. A
    // value that is neither mark is ignored.
    if (isMark(mark, A_CONSTRAINT_II_SCALED))
      m_current = closureFor(m_latency);
    else if (isMark(mark, A_AFFECTS_CLOCK_CONSTRAINT))
      m_affectsClock = true;
  }
  // A scaled constraint has its whole amount in the closure: latency 3 at interval 2 gives 0 here
  // and a closure worth 6.
  int scaledLatency() override { return m_current ? 0 : m_latency; }
  bool affectsClock() override { return m_affectsClock; }
  scheduler::ConstraintClosure* closure() override { return m_current; }

  // The one closure of the multiplier, made on first request.
  IIClosure* closureFor(int multiplier) {
    // Map nodes do not move on later insertions, so the returned pointer lasts as long as this
    // modifier, also across resetLatency.
    auto it = m_closures.try_emplace(multiplier, multiplier, this).first;
    return &it->second;
  }
  int interval() const { return m_scaling.interval(); }

private:
  IIDelayScaling& m_scaling;
  std::map<int, IIClosure> m_closures;
  int m_latency = 0;
  bool m_affectsClock = false;
  scheduler::ConstraintClosure* m_current = nullptr;
};

// Reads the interval at each call, so a closure made earlier follows setInitiationInterval:
// multiplier 3 gives 6 at interval 2 and 9 at interval 3.
int IIClosure::evaluate() { return m_modifier->interval() * m_multiplier; }

scheduler::ConstraintClosure* IIClosure::negated() { return m_modifier->closureFor(-m_multiplier); }

} // namespace internal

struct InitiationIntervalSearch::Impl {
  explicit Impl(InitiationIntervalSearch* owner) : scaling(owner), modifier(scaling) {}
  Impl(InitiationIntervalSearch* owner, const Impl& other)
      : scaling(owner, other.scaling), modifier(scaling, other.modifier) {}

  // Declared before the modifier, which keeps a reference to it.
  internal::IIDelayScaling scaling;
  internal::IIConstraintModifier modifier;
};

InitiationIntervalSearch::InitiationIntervalSearch() : m_impl(new Impl(this)) {}

InitiationIntervalSearch::InitiationIntervalSearch(const InitiationIntervalSearch& other)
    : m_impl(new Impl(this, *other.m_impl)) {}

InitiationIntervalSearch& InitiationIntervalSearch::operator=(const InitiationIntervalSearch& other) {
  if (this == &other) return *this;
  // Built before the old one is deleted, so an exception leaves this object unchanged. References
  // obtained earlier from delayScaling or constraintModifier dangle after the assignment.
  Impl* copy = new Impl(this, *other.m_impl);
  delete m_impl;
  m_impl = copy;
  return *this;
}

InitiationIntervalSearch::~InitiationIntervalSearch() { delete m_impl; }

void InitiationIntervalSearch::setFMax(float frequency) { m_impl->scaling.setFMaxTarget(static_cast<double>(frequency)); }

void InitiationIntervalSearch::setScaledFMax(float frequency) { m_impl->scaling.setFrequency(static_cast<double>(frequency)); }

void InitiationIntervalSearch::setInitiationInterval(int interval) { m_impl->scaling.setInterval(interval); }

void InitiationIntervalSearch::installInTheScheduler() {}

scheduler::DelayScaling& InitiationIntervalSearch::delayScaling() { return m_impl->scaling; }

LatencyConstraintModifier& InitiationIntervalSearch::constraintModifier() { return m_impl->modifier; }

} // namespace vorsk
