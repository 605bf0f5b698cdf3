/*
 * Simulates a memory with two ports, A and B, whose bytes are separate state entries. applyOp runs
 * one cycle: it decodes the control inputs, reads both words, performs the enabled writes and then
 * updates the outputs. Data and control operands arrive in two lists without slots for absent
 * ports, so positions are computed from the ports present. wordStart guards both getWord and
 * putWord against addresses outside the memory.
 */
#include "simulation/dualmem_ops.h"

#include <climits>

#include "simulation/simulation_messages.h"

namespace simulation {

namespace {
constexpr const char* kSource = "src/simulation/dualmem_ops";
} // namespace

PDualMemory::PDualMemory(const OperatorInfo& info)
    : PStateOp<FixedRef>(info), m_memoryBytes(detail::operatorIntParam(info, 0)),
      m_portABytes(detail::operatorIntParam(info, 1)), m_portBBytes(detail::operatorIntParam(info, 2)),
      m_byteWidth(detail::operatorIntParam(info, 3)), m_separateEnables(detail::operatorIntParam(info, 4) == 1),
      m_inPortsPresent(info.m_inPortsPresent) {
  if (!SIM_CHECK(m_inPortsPresent.size() == (I_EN_B + 1), kSource))
    m_inPortsPresent.resize(I_EN_B + 1, false);
  SIM_CHECK_MSG(m_portABytes >= 1 && m_portBBytes >= 1 && m_byteWidth >= 1, kSource,
                "A memory port needs words of at least one byte of at least one bit.");
}

int PDualMemory::getDataPortIndex(InputPort p) const {
  if (p == I_DATA_A)
    return hasInputPort(I_DATA_A) ? 0 : -1;
  if (p == I_DATA_B) {
    if (!hasInputPort(I_DATA_B))
      return -1;
    return hasInputPort(I_DATA_A) ? 1 : 0;
  }
  return -1;
}

// The position is the number of present non-data ports before p. If three control ports precede p
// and one of them is absent, p is at index 2.
int PDualMemory::getCtrlPortIndex(InputPort p) const {
  if (!hasInputPort(p))
    return -1;
  int index = 0;
  for (int q = 0; q < static_cast<int>(p); ++q)
    if (q != I_DATA_A && q != I_DATA_B && hasInputPort(static_cast<InputPort>(q)))
      ++index;
  return index;
}

// With 16 bytes and n = 4, address 3 gives 12, the last word that fits; address 4 would end at 20
// and gives -1, as does a negative address.
long long PDualMemory::wordStart(long long address, int n) const {
  const long long start = address * n;
  // The whole word must lie inside the memory, so that a word never reaches
  // into the next element's bytes.
  if (n < 1 || start < 0 || start + n > m_memoryBytes)
    return -1;
  return start;
}

void PDualMemory::getWord(MPZ& v, int address, int n) {
  const long long start = wordStart(address, n);
  if (start < 0) {
    mpz_set_ui(v, kInvalidMarker);
    return;
  }
  // Each element owns m_memoryBytes consecutive entries, so the element number selects the block
  // and start the byte within it.
  const int base = m_offset + m_memoryBytes * static_cast<int>(m_element) + static_cast<int>(start);
  if (n == 1) {
    mpz_set(v, bindStateEntry(base).getRef());
    return;
  }
  mpz_set_ui(v, 0);
  const mp_bitcnt_t width = static_cast<mp_bitcnt_t>(m_byteWidth);
  // The lowest entry holds the least significant byte, so assembly starts at the top: with 8-bit
  // bytes, entries 0x34, 0x12 give 0x12, then 0x1234.
  for (int k = n - 1; k >= 0; --k) {
    mpz_mul_2exp(v, v, width);
    mpz_fdiv_r_2exp(m_byte, bindStateEntry(base + k).getRef(), width);
    mpz_add(v, v, m_byte);
  }
}

void PDualMemory::putWord(const MPZ& v, int address, int n) {
  const long long start = wordStart(address, n);
  if (start < 0)
    return;
  const int base = m_offset + m_memoryBytes * static_cast<int>(m_element) + static_cast<int>(start);
  if (n == 1) {
    mpz_set(bindStateEntry(base).getRef(), v);
    return;
  }
  const mp_bitcnt_t width = static_cast<mp_bitcnt_t>(m_byteWidth);
  for (int k = 0; k < n; ++k) {
    // Floor division keeps the two's complement bits of a negative value: -2 in two 8-bit bytes is
    // stored as 254, 255.
    mpz_fdiv_q_2exp(m_byte, v, width * static_cast<mp_bitcnt_t>(k));
    mpz_fdiv_r_2exp(bindStateEntry(base + k).getRef(), m_byte, width);
  }
}

// The caller chooses what a missing port means: an absent enable counts as on, an absent write
// enable as off.
bool PDualMemory::control(const POperands<FixedRef>& in, InputPort p, bool absent) const {
  const int i = getCtrlPortIndex(p);
  if (i < 0)
    return absent;
  return !in.m_ctrlRefs[static_cast<std::size_t>(i)]->isZero();
}

int PDualMemory::address(const POperands<FixedRef>& in, InputPort p) const {
  const int i = getCtrlPortIndex(p);
  if (i < 0)
    return -1;
  mpz_srcptr a = in.m_ctrlRefs[static_cast<std::size_t>(i)]->getRef();
  // An address too large for an int becomes -1, which wordStart rejects, instead of being
  // truncated to some valid word.
  return mpz_fits_sint_p(a) ? static_cast<int>(mpz_get_si(a)) : -1;
}

void PDualMemory::applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in) {
  const bool inEnable = control(in, I_EN_A, true);
  const bool outEnable = m_separateEnables ? control(in, I_EN_B, true) : inEnable;
  const bool writeA = control(in, I_WE_A, false);
  const bool writeB = control(in, I_WE_B, false);
  const int addressA = address(in, I_ADDR_A);
  const int addressB = address(in, I_ADDR_B);

  // Both reads see the memory as it was before this cycle's writes.
  getWord(m_readA, addressA, m_portABytes);
  getWord(m_readB, addressB, m_portBBytes);

  if (inEnable) {
    const int dataA = getDataPortIndex(I_DATA_A);
    if (writeA && dataA >= 0) {
      // The written word replaces the one read, so port A outputs its new data while port B still
      // shows the old contents. If both address a word holding 7 and A writes 9, the outputs are 9
      // and 7.
      mpz_set(m_readA, in.m_dataRefs[static_cast<std::size_t>(dataA)]->getRef());
      putWord(m_readA, addressA, m_portABytes);
    }
    const int dataB = getDataPortIndex(I_DATA_B);
    if (writeB && dataB >= 0) {
      mpz_set(m_readB, in.m_dataRefs[static_cast<std::size_t>(dataB)]->getRef());
      // B is written after A, so B's bytes remain where both ports write the same place.
      putWord(m_readB, addressB, m_portBBytes);
    }
  }
  // With the output enable off, both outputs keep their previous values, even if a write took
  // place.
  if (outEnable) {
    mpz_set(out.m_dataRefs[0]->getRef(), m_readA);
    mpz_set(out.m_dataRefs[1]->getRef(), m_readB);
  }
}

} // namespace simulation
