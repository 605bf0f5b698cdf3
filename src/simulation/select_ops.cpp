/*
 * Implements operators whose behaviour depends on control inputs. Each constructor fixes the
 * parameters, and all but the decoder's also declare which inputs are control ports. Once the
 * control values are loaded, the two selecting operators need dataSelect() first: it returns the
 * index of the input to read and records validity, and the multiplexer's apply1Op relies on that
 * record. The decoder reads its control operands directly.
 */
#include "simulation/select_ops.h"

#include "simulation/execution_steps.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {

constexpr const char* kSource = "src/simulation/select_ops";

int param(const OperatorInfo& info, std::size_t i) { return detail::operatorIntParam(info, i); }

} // namespace

// --- PMux -------------------------------------------------------------------------------

PMux::PMux(const OperatorInfo& info) : m_inputCount(param(info, 0)) { m_ctrl.controlPort(0); }

int PMux::dataSelect() {
  const int v = m_ctrl.m_ctrlValues[0];
  // Data starts at input 1, hence the offset: with 4 data inputs, selector 2 reads input 3.
  // Selector 4 or -1 is out of range, so the result is -1 and apply1Op writes zero without reading
  // its input.
  m_valid = v >= 0 && v < m_inputCount;
  return m_valid ? v + 1 : -1;
}

void PMux::apply1Op(FixedRef& out, const FixedRef& in) const {
  if (m_valid)
    out.setValue(in);
  else
    out.setZero();
}

void PMux::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_mux); }

std::string PMux::className() { return simulationClassName("PMux"); }

// --- PSelector ----------------------------------------------------------------------------

PSelector::PSelector(const OperatorInfo& info)
    : m_dataInputCount(static_cast<unsigned>(param(info, 0))), m_firstInvalid(static_cast<unsigned>(param(info, 1))) {
  // A negative count reads as a huge unsigned one; it declares no pairs.
  const int n = param(info, 0);
  // Enables sit on the odd inputs: n = 3 declares ports 1 and 3.
  for (int i = 1; i < n; ++i)
    m_ctrl.controlPort(static_cast<unsigned>(2 * i - 1));
}

int PSelector::dataSelect() {
  m_valid = false;
  if (m_dataInputCount < 2)
    return 0;
  const std::size_t pairs = m_ctrl.m_ctrlValues.size();
  // The lowest enabled pair wins. With n = 3 and enables 0, 1 the scan stops at i = 2 and returns
  // input 4, valid only if 2 < m_firstInvalid; an invalid pair still supplies its data. The second
  // bound keeps the scan inside the recorded values when a negative count has become a huge
  // unsigned one.
  for (unsigned i = 1; i < m_dataInputCount && i - 1 < pairs; ++i) {
    if (m_ctrl.m_ctrlValues[i - 1] != 0) {
      m_valid = i < m_firstInvalid;
      return static_cast<int>(2 * i);
    }
  }
  return 0;
}

void PSelector::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_selector);
  t.putParam("first_invalid", m_firstInvalid);
}

std::string PSelector::className() { return simulationClassName("PSelector"); }

// --- PLdExp -------------------------------------------------------------------------------

PLdExp<FixedRef>::PLdExp(const OperatorInfo& info) : m_reverse(param(info, 0) != 0) { m_ctrl.controlPort(1); }

void PLdExp<FixedRef>::apply1Op(FixedRef& out, const FixedRef& in) const {
  // Widened before the negation, because negating the smallest int would overflow.
  long long k = m_ctrl.m_ctrlValues[0];
  if (m_reverse)
    k = -k;
  // The left shift is exact, while the right shift rounds towards minus infinity: -5 with k = -1
  // gives -3, not -2.
  if (k >= 0)
    mpz_mul_2exp(out.getRef(), in.getRef(), static_cast<mp_bitcnt_t>(k));
  else
    mpz_fdiv_q_2exp(out.getRef(), in.getRef(), static_cast<mp_bitcnt_t>(-k));
}

void PLdExp<FixedRef>::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_ldExp);
  t.putParam("reverse", m_reverse ? 1 : 0);
}

std::string PLdExp<FixedRef>::className() {
  return simulationTemplateClassName("PLdExp", simulationClassName("FixedRef"));
}

// --- PAddSubCtrl -------------------------------------------------------------------------

PAddSubCtrl<FixedRef>::PAddSubCtrl(const OperatorInfo&) { m_ctrl.controlPort(0); }

void PAddSubCtrl<FixedRef>::apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const {
  if (m_ctrl.m_ctrlValues[0] != 0)
    out.setAdd(a, b);
  else
    out.setSub(a, b);
}

void PAddSubCtrl<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_addSubCtrl); }

std::string PAddSubCtrl<FixedRef>::className() {
  return simulationTemplateClassName("PAddSubCtrl", simulationClassName("FixedRef"));
}

// --- PDecode ------------------------------------------------------------------------------

PDecode::PDecode(const OperatorInfo& info)
    : m_high(param(info, 0)), m_low(param(info, 1)), m_work(&WideFixedType::legacy) {
  SIM_CHECK_MSG(static_cast<long>(m_high) - m_low + 1 >= 0, kSource, "A decoded field needs high >= low - 1.");
  info.initFixedParam(m_match.value, 0, false);
}

void PDecode::applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in) {
  mpz_ptr t = m_work.getRef();
  mpz_srcptr w = in.m_ctrlRefs[0]->getRef();
  // A negative low bit shifts left instead, so zeros fill the field's lowest positions.
  if (m_low > 0)
    mpz_fdiv_q_2exp(t, w, static_cast<mp_bitcnt_t>(m_low));
  else
    mpz_mul_2exp(t, w, static_cast<mp_bitcnt_t>(-static_cast<long>(m_low)));
  const long width = static_cast<long>(m_high) - m_low + 1;
  // The floor remainder is non-negative, so a negative input is read by its two's-complement bits.
  // With low 3 and high 5 the width is 3: input 40 becomes 5, and input -1 becomes 7. Width 0
  // leaves 0, which matches only a match value of 0.
  mpz_fdiv_r_2exp(t, t, static_cast<mp_bitcnt_t>(width > 0 ? width : 0));
  const bool match = mpz_cmp(t, m_match.value) == 0;
  if (match)
    out.m_ctrlRefs[0]->setValue(*in.m_ctrlRefs[1]);
  else
    out.m_ctrlRefs[0]->setZero();
  if (out.m_ctrlRefs.size() >= 2)
    out.m_ctrlRefs[1]->setValue(match ? 1 : 0);
}

void PDecode::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_decode);
  t.putParam("low", m_low);
  t.putParam("high", m_high);
}

std::string PDecode::className() { return simulationClassName("PDecode"); }

} // namespace simulation
