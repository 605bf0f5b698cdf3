#pragma once
// Counting and loop-control operators: a free-running modulo counter, a
// loadable counter, a sequencer, the combinational loop-control logic, a
// for-loop state machine and a nest of counting loops. Values are integers;
// a control value is true when it is non-zero. State value k of element e
// is entry state base + e * stateVectorLength() + k (PNestedLoops keeps one
// block whatever the element).

#include "simulation/operator_base.h"

namespace simulation {

using FixedOperands = POperands<FixedRef>;

// Modulo counter. Input: control 0 enable. Output: control 0 the count after
// this cycle's step plus the offset.
class PCounter : public PStateOp<FixedRef> {
public:
  static int stateVectorLength() { return 1; }

  PCounter() = default;
  // Offset, modulo and increment are 64-bit parameters 0, 1 and 2; a modulo
  // of 0 is refused with a restriction report (the counter then only adds).
  explicit PCounter(const OperatorInfo& info);

  void applyOp(FixedOperands& out, FixedOperands& in);
  void transcribeOp(TranscriptionStep& t) const;

  const MPZ& getOffset() const { return m_offsetValue; }
  const MPZ& getModulo() const { return m_modulo; }
  const MPZ& getIncrement() const { return m_increment; }

private:
  MPZ m_offsetValue;
  MPZ m_modulo;
  MPZ m_increment;
};

// Position counter modulo `modulo` whose output flag is 1 at positions at or
// past `cross`. Input: control 0 enable. Output: control 0 the flag.
class PSequencer : public PStateOp<FixedRef> {
public:
  static int stateVectorLength() { return 1; }

  PSequencer() = default;
  // Offset, modulo and cross are 64-bit parameters 0, 1 and 2; a modulo of 0
  // is refused with a restriction report.
  explicit PSequencer(const OperatorInfo& info);

  void applyOp(FixedOperands& out, FixedOperands& in);
  void transcribeOp(TranscriptionStep& t) const;

  // Carried and transcribed; the position does not depend on it.
  const MPZ& getOffset() const { return m_offsetValue; }
  const MPZ& getModulo() const { return m_modulo; }
  const MPZ& getCross() const { return m_cross; }

private:
  MPZ m_offsetValue;
  MPZ m_cross;
  MPZ m_modulo;
};

// Counter whose count, modulo and increment are loaded at run time.
// Inputs: control 0 enable, 1 load, 2 load value, 3 increment, 4 modulo.
// Output: control 0 the count. A negative increment is stored as the
// equivalent count-up step (increment + modulo); a modulo of 0 leaves the
// count unreduced.
class PLoadableCounter : public PStateOp<FixedRef> {
public:
  static int stateVectorLength() { return 3; }

  PLoadableCounter() = default;
  explicit PLoadableCounter(const OperatorInfo& info) : PStateOp<FixedRef>(info) {}

  void applyOp(FixedOperands& out, FixedOperands& in);
  void transcribeOp(TranscriptionStep& t) const;
};

// Loop-control logic without state. Inputs a, b, c: controls 0, 1, 2.
// Outputs: control 0 = c and not a; control 1 = a or (b and c).
class PForLoopA : public PBaseOp<FixedRef> {
public:
  PForLoopA() = default;
  explicit PForLoopA(const OperatorInfo&) {}

  // No state: the location is accepted and ignored.
  template <class StorageRef> void setStorageRef(const StorageRef&) {}

  void applyOp(FixedOperands& out, FixedOperands& in);
  void transcribeOp(TranscriptionStep& t) const;
};

// For-loop state machine. updateState inputs: control 0 start, 1 next,
// 2 enable; data 0 start value, 1 step, 2 limit. The loop test compares the
// loop variable with the limit: 0 <, 1 <=, 2 >, 3 >=.
//
// State values of an element: 0 empty loop, 1 first, 2 last, 3 valid,
// 4 active (control outputs 0..4), 5 the loop variable (data output 0),
// 6 active flag, 7 next value.
class PForLoopB : public PStateOp<FixedRef> {
public:
  static int stateVectorLength() { return 8; }

  PForLoopB() = default;
  // The loop test is integer parameter 0.
  explicit PForLoopB(const OperatorInfo& info);

  void updateState(FixedOperands& in);
  // Control outputs 0..4 = state values 0..4, data output 0 = state value 5.
  bool feedOutput(FixedOperands& out);
  void applyOp(FixedOperands&, FixedOperands&) {}
  void transcribeOp(TranscriptionStep& t) const;

  int getLoopTest() const { return m_loopTest; }

private:
  // T(x) for this loop test; false for an unknown test.
  bool test(mpz_srcptr x, mpz_srcptr limit) const;

  int m_loopTest = 0;
};

// A nest of N counting loops, loop 0 outermost. Inputs: control 0 go,
// 1 enable; data 0..N-1 the loop counts. Outputs: control 0 valid;
// controls 1..N first flags; controls N+1..2N last flags; data 0..N-1 the
// counters. State (from the state base): 0 running, 1 hold, 2..1+N limits,
// 2+N..1+2N counters.
class PNestedLoops : public PStateOp<FixedRef> {
public:
  PNestedLoops() = default;
  // N is integer parameter 0; a negative count is refused and read as 0.
  explicit PNestedLoops(const OperatorInfo& info);

  // State values of the whole nest (not per element).
  int stateLength() const { return 2 + 2 * m_nestCount; }

  void applyOp(FixedOperands& out, FixedOperands& in);
  void transcribeOp(TranscriptionStep& t) const;

  int getNestCount() const { return m_nestCount; }

private:
  mpz_ptr stateValue(int k) { return bindStateEntry(m_offset + k).getRef(); }

  int m_nestCount = 0;
};

} // namespace simulation
