/*
 * Steps counters, a sequencer and loop controllers by one cycle per call, using
 * arbitrary-precision GMP integers. Apart from the purely combinational PForLoopA, the operators
 * keep their progress in bound state slots, while the objects hold only fixed parameters. Most do
 * the update and the output in a single applyOp, so an output already reflects the same call's
 * enable or load. PForLoopB splits the work: updateState computes and stores the flags, and
 * feedOutput copies them out. The transcribeOp methods record the name and fixed parameters of
 * each operator.
 */
#include "simulation/loop_ops.h"

#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {

constexpr const char* kSource = "src/simulation/loop_ops";

bool isOn(const FixedRef* r) { return !r->isZero(); }

void setFlag(FixedRef* r, bool on) {
  if (on)
    r->setOne();
  else
    r->setZero();
}

// A missing parameter yields 0, so a missing modulo also trips the non-zero check in the
// constructors below.
std::int64_t int64Param(const OperatorInfo& info, std::size_t i) {
  if (!SIM_CHECK_MSG(i < info.m_int64Params.size(), kSource, "Missing 64-bit operator parameter."))
    return 0;
  return info.m_int64Params[i];
}

// v = v mod |m|, never negative; nothing for m = 0.
void reduceModulo(mpz_ptr v, mpz_srcptr m) {
  if (mpz_sgn(m) != 0)
    mpz_mod(v, v, m);
}

} // namespace

// --- PCounter ----------------------------------------------------------------

PCounter::PCounter(const OperatorInfo& info)
    : PStateOp<FixedRef>(info), m_offsetValue(int64Param(info, 0)), m_modulo(int64Param(info, 1)),
      m_increment(int64Param(info, 2)) {
  SIM_CHECK_MSG(mpz_sgn(m_modulo.get()) != 0, kSource, "A counter needs a non-zero modulo.");
}

// The state holds the count without the offset, which is added only on output and is not reduced.
// With offset 5, modulo 4 and increment 3, a state of 0 steps through 3, 2, 1, 0 and the output
// shows 8, 7, 6, 5.
void PCounter::applyOp(FixedOperands& out, FixedOperands& in) {
  mpz_ptr c = bindState(0, 1).getRef();
  if (isOn(in.m_ctrlRefs[0])) {
    mpz_add(c, c, m_increment);
    reduceModulo(c, m_modulo);
  }
  mpz_add(out.m_ctrlRefs[0]->getRef(), c, m_offsetValue);
}

// --- PSequencer --------------------------------------------------------------

PSequencer::PSequencer(const OperatorInfo& info)
    : PStateOp<FixedRef>(info), m_offsetValue(int64Param(info, 0)), m_cross(int64Param(info, 2)),
      m_modulo(int64Param(info, 1)) {
  // The modulo is parameter 1 and the cross value parameter 2, although the initialisers name them
  // in the other order.
  SIM_CHECK_MSG(mpz_sgn(m_modulo.get()) != 0, kSource, "A sequencer needs a non-zero modulo.");
}

// With modulo 5 and cross 3, a position of 0 advances through 1, 2, 3, 4, 0 and the flag reads 0,
// 0, 1, 1, 0.
void PSequencer::applyOp(FixedOperands& out, FixedOperands& in) {
  mpz_ptr p = bindState(0, 1).getRef();
  if (isOn(in.m_ctrlRefs[0])) {
    mpz_add_ui(p, p, 1);
    reduceModulo(p, m_modulo);
  }
  setFlag(out.m_ctrlRefs[0], mpz_cmp(p, m_cross) >= 0);
}

// --- PLoadableCounter --------------------------------------------------------

void PLoadableCounter::applyOp(FixedOperands& out, FixedOperands& in) {
  mpz_ptr count = bindState(0, 3).getRef();
  mpz_ptr modulo = bindState(1, 3).getRef();
  mpz_ptr increment = bindState(2, 3).getRef();
  // Load wins over enable, and the loaded count appears on the output in the same call, not yet
  // reduced. Modulo is input 4 and increment input 3, the reverse of their state order.
  if (isOn(in.m_ctrlRefs[1])) {
    mpz_set(count, in.m_ctrlRefs[2]->getRef());
    mpz_set(modulo, in.m_ctrlRefs[4]->getRef());
    mpz_set(increment, in.m_ctrlRefs[3]->getRef());
    // A negative step becomes its equivalent modulo the limit: -1 with modulo 8 is stored as 7, so
    // a count of 0 moves to 7.
    if (mpz_sgn(increment) < 0)
      mpz_add(increment, increment, modulo);
  } else if (isOn(in.m_ctrlRefs[0])) {
    mpz_add(count, count, increment);
    reduceModulo(count, modulo);
  }
  mpz_set(out.m_ctrlRefs[0]->getRef(), count);
}

// --- PForLoopA ---------------------------------------------------------------

void PForLoopA::applyOp(FixedOperands& out, FixedOperands& in) {
  // With a on, the outputs are 0 and 1 whatever b and c are; with a off, the first follows c and
  // the second needs both b and c.
  const bool a = isOn(in.m_ctrlRefs[0]);
  const bool b = isOn(in.m_ctrlRefs[1]);
  const bool c = isOn(in.m_ctrlRefs[2]);
  setFlag(out.m_ctrlRefs[0], c && !a);
  setFlag(out.m_ctrlRefs[1], a || (b && c));
}

// --- PForLoopB ---------------------------------------------------------------

PForLoopB::PForLoopB(const OperatorInfo& info)
    : PStateOp<FixedRef>(info), m_loopTest(detail::operatorIntParam(info, 0)) {}

bool PForLoopB::test(mpz_srcptr x, mpz_srcptr limit) const {
  const int c = mpz_cmp(x, limit);
  switch (m_loopTest) {
  case 0: return c < 0;
  case 1: return c <= 0;
  case 2: return c > 0;
  case 3: return c >= 0;
  default: return false;
  }
}

// Slots 0 to 4 are the output flags, 5 the current value, 6 whether that value passed the test,
// and 7 the value after it. For start 0, step 2, limit 5 and test 0, s gives value 0 with flags
// 0,1,0,1,1; successive n give 2 with 0,0,0,1,1, then 4 with 0,0,1,1,1, then 6 with all flags 0.
void PForLoopB::updateState(FixedOperands& in) {
  const bool s = isOn(in.m_ctrlRefs[0]);
  const bool n = isOn(in.m_ctrlRefs[1]);
  const bool en = isOn(in.m_ctrlRefs[2]);
  mpz_srcptr startValue = in.m_dataRefs[0]->getRef();
  mpz_srcptr step = in.m_dataRefs[1]->getRef();
  mpz_srcptr limit = in.m_dataRefs[2]->getRef();

  mpz_ptr st[8];
  for (int k = 0; k < 8; ++k)
    st[k] = bindState(k, 8).getRef();
  mpz_ptr i = st[5];
  mpz_ptr next = st[7];

  if (en) {
    if (s) {
      mpz_set(i, startValue);
      mpz_add(next, startValue, step);
    } else if (n) {
      // The value computed on the previous advance is used here, so a changed step input first
      // shows one advance later.
      mpz_set(i, next);
      mpz_add(next, i, step);
    }
  }
  // An unknown loop test is reported here, once per cycle, so that the
  // report names this operation; every value then fails the test.
  if (m_loopTest < 0 || m_loopTest > 3)
    SIM_REPORT(kSource, "Unhandled test in FLB block");
  const bool ci = test(i, limit);
  const bool cn = test(next, limit);

  // Without s or n the earlier test result stays in force, so a waiting iteration remains active.
  bool act = mpz_sgn(st[6]) != 0;
  if (en) {
    if (s || n) {
      mpz_set_ui(st[6], ci ? 1 : 0);
      act = ci;
    }
    mpz_set_ui(st[0], s && !ci ? 1 : 0);
    if (s)
      mpz_set_ui(st[1], ci ? 1 : 0);
    else if (n)
      mpz_set_ui(st[1], 0);
    mpz_set_ui(st[2], act && !cn ? 1 : 0);
    mpz_set_ui(st[3], (s || n) && ci ? 1 : 0);
  }
  // This sits outside the enable test: a disabled cycle clears flag 4, while flags 0 to 3 keep
  // their stored values.
  mpz_set_ui(st[4], en && act ? 1 : 0);
}

bool PForLoopB::feedOutput(FixedOperands& out) {
  for (int k = 0; k < 5; ++k)
    mpz_set(out.m_ctrlRefs[static_cast<std::size_t>(k)]->getRef(), bindState(k, 8).getRef());
  mpz_set(out.m_dataRefs[0]->getRef(), bindState(5, 8).getRef());
  return false;
}

// --- PNestedLoops ------------------------------------------------------------

PNestedLoops::PNestedLoops(const OperatorInfo& info)
    : PStateOp<FixedRef>(info), m_nestCount(detail::operatorIntParam(info, 0)) {
  if (!SIM_CHECK_MSG(m_nestCount >= 0, kSource, "A loop nest needs a non-negative loop count."))
    m_nestCount = 0;
}

// State is laid out as running, hold, N limits, then N counters, with loop N - 1 innermost. Limits
// 2 and 3 give (0,0), (0,1), (0,2), (1,0), (1,1), (1,2); the next advance wraps both counters and
// clears running.
void PNestedLoops::applyOp(FixedOperands& out, FixedOperands& in) {
  const int N = m_nestCount;
  const bool go = isOn(in.m_ctrlRefs[0]);
  const bool en = isOn(in.m_ctrlRefs[1]);
  mpz_ptr running = stateValue(0);
  mpz_ptr hold = stateValue(1);

  if (go) {
    mpz_set_ui(running, 1);
    for (int k = 0; k < N; ++k) {
      mpz_set(stateValue(2 + k), in.m_dataRefs[static_cast<std::size_t>(k)]->getRef());
      mpz_set_ui(stateValue(2 + N + k), 0);
    }
    // When go arrives without enable, hold makes the next enabled cycle present the all-zero
    // iteration instead of stepping past it.
    mpz_set_ui(hold, en ? 0 : 1);
  } else if (en) {
    if (mpz_sgn(hold) != 0) {
      mpz_set_ui(hold, 0);
    } else if (mpz_sgn(running) != 0) {
      for (int k = N - 1; k >= 0; --k) {
        mpz_ptr counter = stateValue(2 + N + k);
        mpz_add_ui(counter, counter, 1);
        // A counter still below its limit ends the carry; otherwise it wraps to 0 and the next
        // outer loop advances.
        if (mpz_cmp(counter, stateValue(2 + k)) < 0)
          break;
        mpz_set_ui(counter, 0);
        if (k == 0)
          mpz_set_ui(running, 0);
      }
    }
  }

  setFlag(out.m_ctrlRefs[0], mpz_sgn(running) != 0 && en);
  for (int k = 0; k < N; ++k) {
    const std::size_t uk = static_cast<std::size_t>(k);
    mpz_srcptr counter = stateValue(2 + N + k);
    mpz_set(out.m_dataRefs[uk]->getRef(), counter);
    // Control outputs 1 to N flag counters at zero, and N + 1 to 2N flag counters at their last
    // value.
    setFlag(out.m_ctrlRefs[1 + uk], mpz_sgn(counter) == 0);
    // counter = limit - 1
    mpz_ptr limit = stateValue(2 + k);
    mpz_sub_ui(limit, limit, 1);
    const bool last = mpz_cmp(counter, limit) == 0;
    // The limit is live state borrowed for the comparison; left decremented, it would shrink on
    // every call.
    mpz_add_ui(limit, limit, 1);
    setFlag(out.m_ctrlRefs[static_cast<std::size_t>(N) + 1 + uk], last);
  }
}

// --- transcripts --------------------------------------------------------------

void PCounter::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_counter);
  t.putParam("offset", m_offsetValue);
  t.putParam("modulo", m_modulo);
  t.putParam("incr", m_increment);
}

void PSequencer::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_sequencer);
  t.putParam("offset", m_offsetValue);
  t.putParam("modulo", m_modulo);
  t.putParam("cross", m_cross);
}

// There are no fixed parameters to record, since count, modulo and increment arrive as inputs.
void PLoadableCounter::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_loadableCounter);
}

void PForLoopA::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_forLoopA); }

void PForLoopB::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_forLoopB);
  t.putParam("loop_test", m_loopTest);
}

void PNestedLoops::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_nestedLoops);
  t.putParam("nest_count", m_nestCount);
}

} // namespace simulation
