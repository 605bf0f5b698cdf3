/*
 * Computes reductions, bit fields, roundings and n-input bitwise logic on GMP integers, and
 * supplies transcript names for these and for the basic arithmetic and comparison operators.
 * Values are signed and read as two's complement, so a bit test past the stored length gives the
 * sign. Constructors turn the integer parameters into fields, which the apply methods use to write
 * their result to out. Several operators keep intermediates in scratch members, so one object must
 * not run two calls at once. A template flag F of 1 selects the negated form.
 */
#include "simulation/fixed_ops.h"

#include <algorithm>

#include "simulation/execution_steps.h"
#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {

constexpr const char* kSource = "src/simulation/fixed_ops";

// A missing parameter reads as 0 if the report handler returns.
int param(const OperatorInfo& info, std::size_t i) { return detail::operatorIntParam(info, i); }

// A width parameter that the operator loops over or masks with: a negative
// one would be read as an unsigned width of about 2^32 bits, so it is refused
// and read as 0.
unsigned widthParam(const OperatorInfo& info, std::size_t i) {
  const int w = param(info, i);
  if (!SIM_CHECK_MSG(w >= 0, kSource, "A bit width must not be negative."))
    return 0;
  return static_cast<unsigned>(w);
}

// ("PAndReduce", 1) gives "class simulation::PAndReduce<1>".
std::string flagged(const char* name, int flag) {
  return simulationTemplateClassName(name, std::to_string(flag));
}

// floor(x / 2^p) for p > 0, x * 2^-p otherwise.
void shiftDown(mpz_ptr out, mpz_srcptr x, long p) {
  // Rounds toward minus infinity, as an arithmetic shift does: x = -5, p = 1 gives -3. A negative
  // p shifts left: x = 5, p = -3 gives 40.
  if (p > 0)
    mpz_fdiv_q_2exp(out, x, static_cast<mp_bitcnt_t>(p));
  else
    mpz_mul_2exp(out, x, static_cast<mp_bitcnt_t>(-p));
}

} // namespace

// --- PIdentity ------------------------------------------------------------------

void PIdentity<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_identity); }

std::string PIdentity<FixedRef>::className() {
  return simulationTemplateClassName("PIdentity", simulationClassName("FixedRef"));
}

// Shared tail of the transcripts of PNot, PBitRev and PBitwiseOp; the last two also put their own
// bitwidth line first.
void PWidthAndMask::transcribe(TranscriptionStep& t) const {
  t.putParam("bitwidth", m_width);
  t.putParam("mask_output", m_mask ? 1 : 0);
}

// --- reductions and sign tests -----------------------------------------------------

template <int F>
PAndReduce<F>::PAndReduce(const OperatorInfo& info) : m_width(param(info, 0)), m_signed(param(info, 1) != 0) {}

// A signed value with all bits set is -1 at any width, so the width matters only in the unsigned
// branch. There, with W = 4, 15 + 1 = 16 sets bit 4, which 15 has clear: all ones. 14 + 1 = 15
// leaves bit 4 clear, and so does 31 + 1 = 32, so both fail.
template <int F> void PAndReduce<F>::apply1Op(FixedRef& out, const FixedRef& in) {
  bool all;
  if (m_signed) {
    all = in.compare(-1) == 0;
  } else {
    // The low W bits are all ones and bit W is clear exactly when adding one
    // carries into bit W.
    const mp_bitcnt_t w = static_cast<mp_bitcnt_t>(static_cast<unsigned>(m_width));
    // The sum goes to a scratch integer because the input is still needed for the second test.
    mpz_add_ui(m_next.value, in.getRef(), 1);
    all = mpz_tstbit(m_next.value, w) != 0 && !in.testBit(static_cast<unsigned>(w));
  }
  // Comparing with F != 0 inverts the answer for F = 1; the other reductions and the sign test do
  // the same.
  out.setValue((all != (F != 0)) ? 1 : 0);
}

template <int F> void PAndReduce<F>::transcribeOp(TranscriptionStep& t) const {
  t.putName(F == 0 ? TranscriptionStep::s_andReduce : TranscriptionStep::s_nAndReduce);
  t.putParam("bitwidth", m_width);
  t.putParam("signed", m_signed ? 1 : 0);
}

template <int F> std::string PAndReduce<F>::className() { return flagged("PAndReduce", F); }

template <int F> POrReduce<F>::POrReduce(const OperatorInfo& info) : m_width(param(info, 0)) {}

// Tests the whole value, not just its low W bits; the width serves the transcript only. A bit set
// above W therefore counts too.
template <int F> void POrReduce<F>::apply1Op(FixedRef& out, const FixedRef& in) const {
  const bool any = !in.isZero();
  out.setValue((any != (F != 0)) ? 1 : 0);
}

template <int F> void POrReduce<F>::transcribeOp(TranscriptionStep& t) const {
  t.putName(F == 0 ? TranscriptionStep::s_orReduce : TranscriptionStep::s_nOrReduce);
  t.putParam("bitwidth", m_width);
}

template <int F> std::string POrReduce<F>::className() { return flagged("POrReduce", F); }

template <int F>
PXOrReduce<F>::PXOrReduce(const OperatorInfo& info)
    : m_width(static_cast<unsigned>(param(info, 0))), m_signed(param(info, 1) != 0) {}

template <int F> void PXOrReduce<F>::apply1Op(FixedRef& out, const FixedRef& in) const {
  // Width 0 is handled as width 1, so at least bit 0 is tested.
  const unsigned long n = std::max(m_width, 1u);
  // Bits past the magnitude's length all equal the sign bit: count them
  // instead of testing them one by one.
  const unsigned long stored = static_cast<unsigned long>(mpz_sizeinbase(in.getRef(), 2)) + 1;
  // For -1 at width 7 the magnitude has 1 bit, so stored is 2: the loop tests two ones (parity
  // even), and the remaining 5 sign bits make it odd, giving 1 for F = 0. Zero bits above a
  // non-negative value cannot change the parity. This keeps the loop short even for a huge width.
  const unsigned long tested = std::min(n, stored);
  bool parity = false;
  for (unsigned long i = 0; i < tested; ++i)
    parity ^= in.testBit(static_cast<unsigned>(i));
  if (n > tested && in.getSgn() < 0)
    parity ^= ((n - tested) & 1u) != 0;
  out.setValue((parity != (F != 0)) ? 1 : 0);
}

template <int F> void PXOrReduce<F>::transcribeOp(TranscriptionStep& t) const {
  t.putName(F == 0 ? TranscriptionStep::s_xorReduce : TranscriptionStep::s_nXorReduce);
  t.putParam("bitwidth", m_width);
  t.putParam("signed", m_signed ? 1 : 0);
}

template <int F> std::string PXOrReduce<F>::className() { return flagged("PXOrReduce", F); }

template <int F> PSignBit<F>::PSignBit(const OperatorInfo& info) : m_width(static_cast<unsigned>(param(info, 0))) {}

// Looks at bit W - 1 whatever lies above it: at width 8, 200 has bit 7 set and gives 1 for F = 0,
// while 100 gives 0.
template <int F> void PSignBit<F>::apply1Op(FixedRef& out, const FixedRef& in) const {
  // W = 0 asks for bit 2^32 - 1, which is the sign of any stored value.
  const bool bit = in.testBit(m_width - 1u);
  out.setValue((bit != (F != 0)) ? 1 : 0);
}

template <int F> void PSignBit<F>::transcribeOp(TranscriptionStep& t) const {
  t.putName(F == 0 ? TranscriptionStep::s_signBit : TranscriptionStep::s_nSignBit);
  t.putParam("bitwidth", m_width);
}

template <int F> std::string PSignBit<F>::className() { return flagged("PSignBit", F); }

// The template bodies live in this source file, so other sources can link only against the
// instances listed here.
template class PAndReduce<0>;
template class PAndReduce<1>;
template class POrReduce<0>;
template class POrReduce<1>;
template class PXOrReduce<0>;
template class PXOrReduce<1>;
template class PSignBit<0>;
template class PSignBit<1>;

// --- complement and bit reversal ---------------------------------------------------

PNot::PNot(const OperatorInfo& info) : m_widthAndMask(static_cast<unsigned>(param(info, 0)), param(info, 1) != 0) {}

void PNot::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_not);
  m_widthAndMask.transcribe(t);
}

std::string PNot::className() { return simulationClassName("PNot"); }

PBitRev::PBitRev(const OperatorInfo& info)
    : m_width(widthParam(info, 0)),
      m_widthAndMask(static_cast<unsigned>(param(info, 0)), param(info, 1) != 0) {}

// Bit i moves to bit W - 1 - i: at width 4, 3 (0011) becomes 12 (1100). Input bits above the width
// are dropped, the result is never negative, and width 0 gives 0. Building it in m_result keeps
// the input intact during the loop even if out refers to the same integer.
void PBitRev::apply1Op(FixedRef& out, const FixedRef& in) {
  mpz_set_ui(m_result.value, 0);
  for (unsigned i = 0; i < m_width; ++i) {
    if (in.testBit(i))
      mpz_setbit(m_result.value, m_width - 1u - i);
  }
  mpz_set(out.getRef(), m_result.value);
}

void PBitRev::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_bitRev);
  t.putParam("bitwidth", m_width);
  m_widthAndMask.transcribe(t);
}

std::string PBitRev::className() { return simulationClassName("PBitRev"); }

// --- bit fields ---------------------------------------------------------------------

PBitExtract::PBitExtract(const OperatorInfo& info) {
  SIM_CHECK_MSG(info.m_intParams.size() >= 3, kSource,
                "A bit extraction needs a sign-extension flag, a width and at least one position.");
  m_signExtend = param(info, 0) != 0;
  m_width = widthParam(info, 1);
  // Needed even after the check above, since the handler may return: with fewer than two
  // parameters, begin() + 2 would lie past the end. The positions then stay empty and apply1Op
  // refuses each element.
  if (info.m_intParams.size() > 2)
    m_positions.assign(info.m_intParams.begin() + 2, info.m_intParams.end());
}

// Takes the m_width bits that start at the current element's position. For input 180 (10110100),
// position 2 and width 4, the shift gives 45 (101101), whose low four bits are 1101: 13 unsigned,
// or 45 - 48 = -3 with sign extension. Without a position for the element, out is left unchanged.
void PBitExtract::apply1Op(FixedRef& out, const FixedRef& in) {
  if (!SIM_CHECK_MSG(m_element < m_positions.size(), kSource, "Bit extraction element without a position."))
    return;
  shiftDown(m_shifted.value, in.getRef(), m_positions[m_element]);
  // Handled before the sign test, where m_width - 1u would wrap around.
  if (m_width == 0) {
    out.setZero();
    return;
  }
  if (m_signExtend && mpz_tstbit(m_shifted.value, m_width - 1u)) {
    // The low w bits minus 2^w: the field read as a negative w-bit number.
    mpz_cdiv_r_2exp(out.getRef(), m_shifted.value, m_width);
    return;
  }
  mpz_fdiv_r_2exp(out.getRef(), m_shifted.value, m_width);
}

void PBitExtract::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_bitExtract);
  t.putParam("width", m_width);
  t.putParam("sign_extend", m_signExtend ? 1 : 0);
}

std::string PBitExtract::className() { return simulationClassName("PBitExtract"); }

// Output bit i is the input bit at m_positions[i], so order matters and a position may repeat.
// Positions {3, 0} with input 8 (1000) give bit 0 = 1 and bit 1 = 0, that is 1.
void PChooseBits::apply1Op(FixedRef& out, const FixedRef& in) {
  mpz_set_ui(m_result.value, 0);
  for (std::size_t i = 0; i < m_positions.size(); ++i) {
    // A negative position reads the bit at 2^32 + position, that is the
    // value's sign.
    if (in.testBit(static_cast<unsigned>(m_positions[i])))
      mpz_setbit(m_result.value, i);
  }
  mpz_set(out.getRef(), m_result.value);
}

void PChooseBits::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_chooseBits); }

std::string PChooseBits::className() { return simulationClassName("PChooseBits"); }

PBitCombine::PBitCombine(const OperatorInfo& info) : m_work(info.getVarTypeOut(0)), m_positions(info.m_intParams) {}

// Folds input number m_index into the accumulated word. With positions {0, 4, 8}, acc = 0x3 and
// input 0x5 at index 1 give 0x50 | 0x3 = 0x53; input 0x1 at index 2 then gives 0x153. The last
// field has no upper end, so a negative last input makes the whole result negative.
void PBitCombine::apply2Op(FixedRef& out, const FixedRef& acc, const FixedRef& in) {
  if (m_index == 0) {
    out.setOr(acc, in);
    return;
  }
  if (!SIM_CHECK_MSG(m_index < m_positions.size(), kSource, "Bit packing input without a position."))
    return;
  const std::size_t k = m_index;
  mpz_ptr t = m_work.getRef();
  // The negated position turns the down-shift into a left shift; a negative position drops low
  // bits instead.
  shiftDown(t, in.getRef(), -static_cast<long>(m_positions[k]));
  // A field ends at the next position; a negative end leaves no bits.
  if (k + 1 < m_positions.size()) {
    const int end = m_positions[k + 1];
    mpz_fdiv_r_2exp(t, t, static_cast<mp_bitcnt_t>(std::max(end, 0)));
  }
  if (k == 1) {
    // The first input's field ends at p1. Computed in the output, which may
    // share its integer with acc but not with t.
    mpz_fdiv_r_2exp(out.getRef(), acc.getRef(), static_cast<mp_bitcnt_t>(std::max(m_positions[1], 0)));
    mpz_ior(out.getRef(), out.getRef(), t);
    return;
  }
  mpz_ior(out.getRef(), acc.getRef(), t);
}

void PBitCombine::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_bitCombine);
  for (int p : m_positions)
    t.putParam("bitpos", p);
}

std::string PBitCombine::className() { return simulationClassName("PBitCombine"); }

// --- rounding -------------------------------------------------------------------------

PBiasedRound::PBiasedRound() : m_half(&WideFixedType::legacy) {}

PBiasedRound::PBiasedRound(const OperatorInfo& info) : m_bit(param(info, 0)), m_half(&WideFixedType::legacy) {}

// Sets m_half to 2^(m_bit - 1), for example 4 for bit 3, and to 0 for bit 0 or below. biasedRound
// adds m_half as it finds it, so this must have run for the current m_bit.
void PBiasedRound::initHalf() {
  m_half.setZero();
  if (m_bit >= 1)
    mpz_setbit(m_half.getRef(), static_cast<mp_bitcnt_t>(m_bit - 1));
}

// Adds half a unit and takes the floor, so ties go toward plus infinity: with bit 1, 5 (2.5) gives
// 6 >> 1 = 3 and -5 (-2.5) gives -4 >> 1 = -2.
void PBiasedRound::biasedRound(FixedRef& out, const FixedRef& in) {
  if (m_bit > 0) {
    out.setAdd(in, m_half);
    mpz_fdiv_q_2exp(out.getRef(), out.getRef(), static_cast<mp_bitcnt_t>(m_bit));
    return;
  }
  mpz_mul_2exp(out.getRef(), in.getRef(), static_cast<mp_bitcnt_t>(-static_cast<long>(m_bit)));
}

void PBiasedRound::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_biasedRound);
  t.putParam("bit", m_bit);
}

std::string PBiasedRound::className() { return simulationClassName("PBiasedRound"); }

PUnbiasedRound::PUnbiasedRound() : m_half(&WideFixedType::legacy), m_remainder(&WideFixedType::legacy) {}

PUnbiasedRound::PUnbiasedRound(const OperatorInfo& info)
    : m_bit(param(info, 0)), m_half(&WideFixedType::legacy), m_remainder(&WideFixedType::legacy) {
  SIM_CHECK_MSG(m_bit >= 0, kSource, "Unbiased rounding needs a non-negative rounding position.");
}

// For a positive bit, rounds to nearest and sends ties to the even neighbour. With bit 2, half is
// 2: 7 (1.75) has remainder 3, so (7 + 2) >> 2 = 2. 6 (1.5) and 10 (2.5) are ties, and both give
// 2.
void PUnbiasedRound::apply1Op(FixedRef& out, const FixedRef& in) {
  if (m_bit < 0) {
    // Refused when built; should the handler have returned, shift left as
    // the biased rounding does rather than take the position as a huge
    // unsigned bit count.
    mpz_mul_2exp(out.getRef(), in.getRef(), static_cast<mp_bitcnt_t>(-static_cast<long>(m_bit)));
    return;
  }
  const mp_bitcnt_t b = static_cast<mp_bitcnt_t>(m_bit);
  m_half.setZero();
  if (m_bit >= 1)
    mpz_setbit(m_half.getRef(), b - 1);
  // The floor remainder is non-negative for negative inputs too, so it can be compared with m_half
  // directly: -6 with bit 2 leaves 2, a tie.
  mpz_fdiv_r_2exp(m_remainder.getRef(), in.getRef(), b);
  if (!m_remainder.isEqual(m_half)) {
    if (m_bit > 0) {
      out.setAdd(in, m_half);
      mpz_fdiv_q_2exp(out.getRef(), out.getRef(), b);
    } else {
      out.setValue(in);
    }
    return;
  }
  // An exact tie: the even neighbour.
  mpz_fdiv_q_2exp(out.getRef(), in.getRef(), b);
  // The floor quotient is the lower neighbour of the tie, so an odd one steps up: 6 with bit 2
  // goes from 1 to 2, while -6 (-1.5) already has the even -2.
  if (mpz_odd_p(out.getRef()))
    mpz_add_ui(out.getRef(), out.getRef(), 1);
}

void PUnbiasedRound::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_unbiasedRound);
  t.putParam("bit", m_bit);
}

std::string PUnbiasedRound::className() { return simulationClassName("PUnbiasedRound"); }

// --- two-operand arithmetic and comparisons -----------------------------------------

namespace {
// "PAddOp" gives "class simulation::PAddOp<class simulation::FixedRef>".
std::string fixedTemplate(const char* name) {
  return simulationTemplateClassName(name, simulationClassName("FixedRef"));
}
} // namespace

void PAddOp<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_add); }
std::string PAddOp<FixedRef>::className() { return fixedTemplate("PAddOp"); }

void PSubOp<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_sub); }
std::string PSubOp<FixedRef>::className() { return fixedTemplate("PSubOp"); }

void PMultOp<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_mult); }
std::string PMultOp<FixedRef>::className() { return fixedTemplate("PMultOp"); }

void PCompareEQ<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_compareEQ); }
std::string PCompareEQ<FixedRef>::className() { return fixedTemplate("PCompareEQ"); }

void PCompareNE<FixedRef>::transcribeOp(TranscriptionStep& t) const { t.putName(TranscriptionStep::s_compareNE); }
std::string PCompareNE<FixedRef>::className() { return fixedTemplate("PCompareNE"); }

// --- n-input bitwise operators ---------------------------------------------------------

template <int Kind, int F>
PBitwiseOp<Kind, F>::PBitwiseOp(const OperatorInfo& info)
    : m_width(param(info, 0)), m_widthAndMask(static_cast<unsigned>(param(info, 0)), param(info, 1) != 0) {}

// Combines one pair without inverting, even for F = 1, because negated forms do not chain: a
// one-bit NAND of 1, 1, 1 is 0, but NAND(NAND(1, 1), 1) is 1. The inversion belongs to
// postProcess, which must run once, after the last input.
template <int Kind, int F>
void PBitwiseOp<Kind, F>::apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const {
  if constexpr (Kind == detail::BITWISE_AND)
    out.setAnd(a, b);
  else if constexpr (Kind == detail::BITWISE_OR)
    out.setOr(a, b);
  else
    out.setXor(a, b);
}

// The mask comes first, so the complement acts on the masked value and is not itself cut to the
// width here.
template <int Kind, int F> void PBitwiseOp<Kind, F>::postProcess(FixedRef& out) const {
  if (m_widthAndMask.m_mask)
    out.maskLower(out, m_widthAndMask.m_width);
  if (F != 0)
    out.setNot(out);
}

template <int Kind, int F> void PBitwiseOp<Kind, F>::transcribeOp(TranscriptionStep& t) const {
  // Kind picks the row and F the column, so the rows must follow the numbering of the
  // detail::BITWISE_ constants; the table in className depends on the same order.
  static const char* const names[3][2] = {
      {TranscriptionStep::s_and, TranscriptionStep::s_nAnd},
      {TranscriptionStep::s_or, TranscriptionStep::s_nOr},
      {TranscriptionStep::s_xor, TranscriptionStep::s_nXor},
  };
  t.putName(names[Kind][F]);
  t.putParam("bitwidth", m_width);
  m_widthAndMask.transcribe(t);
}

template <int Kind, int F> std::string PBitwiseOp<Kind, F>::className() {
  static const char* const names[3] = {"PAnd", "POr", "PXOr"};
  return flagged(names[Kind], F);
}

template class PBitwiseOp<detail::BITWISE_AND, 0>;
template class PBitwiseOp<detail::BITWISE_AND, 1>;
template class PBitwiseOp<detail::BITWISE_OR, 0>;
template class PBitwiseOp<detail::BITWISE_OR, 1>;
template class PBitwiseOp<detail::BITWISE_XOR, 0>;
template class PBitwiseOp<detail::BITWISE_XOR, 1>;

} // namespace simulation
