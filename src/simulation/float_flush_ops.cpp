#include "simulation/float_flush_ops.h"

#include <bit>
#include <cstdint>

#include "simulation/port_values.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {

constexpr const char* kSource = "src/simulation/execution_ops";

// The single of a pattern, a subnormal flushed under the switch.
float readPattern(const FixedRef& r) { return IEEE_Single(r.getRef()).getFloat(); }

// The pattern of f, a subnormal flushed under the switch.
void writeFlushed(FixedRef& out, float f) {
  mpz_ptr pattern = out.getRef();
  IEEE_Single(f).Set(pattern);
}

void writePattern(mpz_ptr out, float f) { mpz_set_ui(out, std::bit_cast<std::uint32_t>(f)); }

// f with a subnormal flushed under the switch.
float flushed(float f) { return IEEE_Single(f).getFloat(); }

// x = round24(a * b), with the exponent unbounded.
void multiply24(mpfr_ptr x, mpfr_ptr scratch, float a, float b) {
  mpfr_set_flt(x, a, MPFR_RNDN);
  mpfr_set_flt(scratch, b, MPFR_RNDN);
  mpfr_mul(x, x, scratch, MPFR_RNDN);
}

// x = round24(a * b); a regular product below 2^-126 in magnitude becomes a
// zero of its sign, one of 2^128 or more an infinity of its sign.
void multiplyFlush(mpfr_ptr x, mpfr_ptr scratch, float a, float b) {
  multiply24(x, scratch, a, b);
  if (mpfr_regular_p(x)) {
    const mpfr_exp_t e = mpfr_get_exp(x);
    if (e < -125)
      mpfr_set_zero(x, mpfr_signbit(x) ? -1 : 1);
    else if (e > 128)
      mpfr_set_inf(x, mpfr_signbit(x) ? -1 : 1);
  }
}

bool accumulating(const ControlSignals& ctrl) { return !ctrl.m_ctrlValues.empty() && ctrl.m_ctrlValues[0] != 0; }

} // namespace

// --- flush arithmetic ----------------------------------------------------------

void PFloatAddFlush::apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
  writeFlushed(out, readPattern(a) + readPattern(b));
}

void PFloatSubFlush::apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
  writeFlushed(out, readPattern(a) - readPattern(b));
}

void PFloatMultFlush::apply2Op(FixedRef& out, FixedRef& a, FixedRef& b) {
  multiplyFlush(m_a.get(), m_b.get(), readPattern(a), readPattern(b));
  // The product has 24 bits and lies in the normal range (or is a zero, an
  // infinity or a NaN): the conversion is exact.
  writePattern(out.getRef(), mpfr_get_flt(m_a.get(), MPFR_RNDN));
}

void PFloatAddFlush::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_floatAddFlush); }

void PFloatSubFlush::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_floatSubFlush); }

void PFloatMultFlush::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_floatMultFlush); }

// --- accumulators ----------------------------------------------------------------

PFloatAccBase::PFloatAccBase(const OperatorInfo& info)
    : PControlMultiTypeOp<SingleRef>(info.m_state, info.m_stateOffset), m_inType(info.getVarTypeIn(0)) {
  m_ctrl.controlPort(0);
}

bool PFloatAccBase::loadAcc(float& acc) {
  const int e = static_cast<int>(m_element);
  if (m_single) {
    m_single->vec.bindElem(m_single->ref, m_single->offset + e);
    acc = m_single->ref.getRef();
    return true;
  }
  if (m_fixed) {
    m_fixed->vec.bindElem(m_fixed->ref, m_fixed->offset + e);
    acc = std::bit_cast<float>(static_cast<std::uint32_t>(mpz_get_ui(m_fixed->ref.getRef())));
    return true;
  }
  SIM_REPORT(kSource, "A float accumulator needs a single or fixed-point state.");
  return false;
}

void PFloatAccBase::storeAcc(float acc) {
  // loadAcc has bound the holder's reference to the element's entry.
  if (m_single)
    m_single->ref.getRef() = acc;
  else if (m_fixed)
    writePattern(m_fixed->ref.getRef(), acc);
}

void PFloatAccBase::storeAccPattern(mpz_ptr out, float acc) {
  storeAcc(acc);
  writePattern(out, acc);
}

void PFloatAcc::applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in) {
  float acc = 0.0f;
  if (!loadAcc(acc))
    return;
  const float x = readPattern(*in.m_dataRefs[0]);
  mpfr_set_flt(m_x.get(), x, MPFR_RNDN);
  if (!in.m_ctrlRefs[0]->isZero()) {
    mpfr_set_flt(m_sum.get(), acc, MPFR_RNDN);
    mpfr_add(m_sum.get(), m_sum.get(), m_x.get(), MPFR_RNDN);
  } else {
    mpfr_set(m_sum.get(), m_x.get(), MPFR_RNDN);
  }
  storeAccPattern(out.m_dataRefs[0]->getRef(), mpfr_get_flt(m_sum.get(), MPFR_RNDN));
}

void PFloatAcc::applyOp(POperands<SingleRef>& out, POperands<SingleRef>& in) {
  float acc = 0.0f;
  if (!loadAcc(acc))
    return;
  const float x = in.m_dataRefs[0]->getRef();
  acc = accumulating(m_ctrl) ? flushed(x + acc) : x;
  storeAcc(acc);
  out.m_dataRefs[0]->getRef() = acc;
}

void PFloatMultAcc::applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in) {
  float acc = 0.0f;
  if (!loadAcc(acc))
    return;
  // The product is rounded to 24 bits with an unbounded exponent and then
  // rounded once more with the sum: there is no fused rounding.
  multiply24(m_a.get(), m_b.get(), readPattern(*in.m_dataRefs[0]), readPattern(*in.m_dataRefs[1]));
  if (!in.m_ctrlRefs[0]->isZero()) {
    mpfr_set_flt(m_sum.get(), acc, MPFR_RNDN);
    mpfr_add(m_sum.get(), m_sum.get(), m_a.get(), MPFR_RNDN);
  } else {
    mpfr_set(m_sum.get(), m_a.get(), MPFR_RNDN);
  }
  storeAccPattern(out.m_dataRefs[0]->getRef(), mpfr_get_flt(m_sum.get(), MPFR_RNDN));
}

void PFloatMultAcc::applyOp(POperands<SingleRef>& out, POperands<SingleRef>& in) {
  float acc = 0.0f;
  if (!loadAcc(acc))
    return;
  const float p = flushed(in.m_dataRefs[0]->getRef() * in.m_dataRefs[1]->getRef());
  acc = accumulating(m_ctrl) ? flushed(p + acc) : p;
  storeAcc(acc);
  out.m_dataRefs[0]->getRef() = acc;
}

} // namespace simulation
