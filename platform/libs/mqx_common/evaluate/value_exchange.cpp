// Generated models driven step by step: the cycle simulator a model keeps,
// the cycle with the callers' bound words, the bus hooks, the error
// callback, the log and the units' word records.

#include <climits>
#include <cstdio>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/meridel.h"
#include "mqx_common/netlist.h"

// Carries values between the callers' bound words and the model's units around each simulated
// cycle. Execute loads the words of bound input units into the units' GMP values, steps the
// simulator, which reads and publishes those unit values, and copies the results back to the words
// of bound output units. The word records and the log read the same unit values, so they print
// whatever the last load or step left there.
static_assert(sizeof(mp_limb_t) == 8, "bound words take the low limb of a value");

namespace {

// The low 64 bits of raw bits of width w, read as signed when the port is
// signed (sign-extended from bit w - 1 below 64 bits).
std::int64_t wordOf(mpz_srcptr raw, int width, bool isSigned) {
  // The limb is that of the magnitude, so raw must be a non-negative bit pattern; bits from 64 up
  // are dropped.
  std::uint64_t low = mpz_size(raw) ? static_cast<std::uint64_t>(mpz_getlimbn(raw, 0)) : 0;
  // Width 4, signed, raw 13 (1101): bit 3 is set, so the bits above it are filled and the result
  // is -3. At width 64 the cast below already gives the sign, and a shift by 64 would be
  // undefined.
  if (isSigned && width > 0 && width < 64 && ((low >> (width - 1)) & 1u)) low |= ~((std::uint64_t{1} << width) - 1);
  return static_cast<std::int64_t>(low);
}

// The value raw bits stand for at the port: signed when the port is.
mpz_class valueAt(mpz_srcptr raw, const CFuncUnit::Port* port) {
  mpz_class v(raw);
  const int w = port->getWidth();
  // Subtracting 2^w works at any width, where wordOf stops at 64 bits: raw 13 at width 4 gives 13
  // - 16 = -3. The w > 0 test keeps a port of width 0 from asking for bit -1.
  if (port->isSigned() && w > 0 && mpz_tstbit(raw, static_cast<mp_bitcnt_t>(w - 1))) {
    mpz_class top = 1;
    mpz_mul_2exp(top.get_mpz_t(), top.get_mpz_t(), static_cast<mp_bitcnt_t>(w));
    v -= top;
  }
  return v;
}

const MeridelMMPortValues& noBus() {
  static const MeridelMMPortValues zeros;
  return zeros;
}

} // namespace

// ---------------------------------------------------------------- the simulator

void mqx::CycleSimulatorDeleter::operator()(CycleSimulator* simulator) const { delete simulator; }

// A model changed since the last compile gets a new simulator here, which loses the contents of
// the delay lines; m_cycleCount is left alone and goes on counting.
mqx::CycleSimulator& CModel::simulator() {
  if (!IsMade()) OSRLA_showErrorMessage("MQX_MODEL_NOT_MADE", {{"model", m_name}});
  if (!m_simulator || !m_simulator->current()) {
    m_simulator.reset(new mqx::CycleSimulator(*this));
    m_simulator->reset();
  }
  return *m_simulator;
}

// ---------------------------------------------------------------- bound units

void CInOutBase::loadBoundValues() {
  if (!isInputUnit()) return;
  std::vector<simulation::MPZ>& v = values();
  const int first = firstDataPort();
  if (m_words)
    for (int p = first; p < static_cast<int>(v.size()); ++p) {
      mpz_ptr value = v[static_cast<std::size_t>(p)];
      mpz_set_si(value, static_cast<long>(m_words[p - first]));
      // The floor remainder turns a negative word into its two's complement pattern: -3 at width 4
      // becomes 13. A truncating remainder would keep the sign. Ports wider than 64 bits receive
      // the word sign-extended.
      mpz_fdiv_r_2exp(value, value, static_cast<mp_bitcnt_t>(getOutPort(p)->getWidth()));
    }
  if (hasValidAndChannel()) {
    // Either pointer may be null on its own; the unit then keeps the value it already holds.
    if (m_valid) mpz_set_ui(v[CPortIn::O_VALID], *m_valid ? 1 : 0);
    // Only the low 8 bits of the channel count: 261 is loaded as 5 and -1 as 255.
    if (m_channel) mpz_set_ui(v[CPortIn::O_CHAN], static_cast<unsigned long>(*m_channel) & 0xffu);
  }
}

void CInOutBase::storeBoundValues() {
  if (isInputUnit()) return;
  const std::vector<simulation::MPZ>& v = values();
  const int first = firstDataPort();
  if (m_words)
    for (int p = first; p < static_cast<int>(v.size()); ++p) {
      const Port* port = getInPort(p);
      m_words[p - first] = wordOf(v[static_cast<std::size_t>(p)], port->getWidth(), port->isSigned());
    }
  if (hasValidAndChannel()) {
    if (m_valid) *m_valid = mpz_tstbit(v[CPortOut::I_VALID], 0) != 0;
    if (m_channel) *m_channel = static_cast<std::int32_t>(mpz_get_ui(v[CPortOut::I_CHAN]) & 0xffu);
  }
}

// Clears the callers' words only; the unit's own values are not touched here.
void CInOutBase::clearBoundValues() {
  if (isInputUnit()) return;
  if (m_words)
    for (int i = 0; i < countDataSignals(); ++i) m_words[i] = 0;
  if (m_valid) *m_valid = false;
  if (m_channel) *m_channel = 0;
}

void CInOutBase::writeStimulusRecord(std::FILE* file) const {
  const std::vector<Port*>& ports = getSignalPorts();
  mpz_class piece;
  for (std::size_t p = 0; p < ports.size(); ++p) {
    const int w = ports[p]->getWidth();
    mpz_srcptr raw = getValue(static_cast<int>(p));
    // Pieces go out lowest first: a 40-bit port gives two numbers, bits 0 to 31 and then the
    // remaining 8. A port of width 0 prints nothing.
    for (int k = 0; 32 * k < w; ++k) {
      mpz_fdiv_q_2exp(piece.get_mpz_t(), raw, static_cast<mp_bitcnt_t>(32 * k));
      const int remaining = w - 32 * k;
      mpz_fdiv_r_2exp(piece.get_mpz_t(), piece.get_mpz_t(), static_cast<mp_bitcnt_t>(remaining < 32 ? remaining : 32));
      const auto bits = static_cast<std::uint32_t>(mpz_get_ui(piece.get_mpz_t()));
      // A full piece of all ones prints as -1, but a short top piece is not sign-extended: 8 ones
      // print as 255.
      std::fprintf(file, "%d ", static_cast<int>(static_cast<std::int32_t>(bits)));
    }
  }
  std::fprintf(file, "\n");
}

// ---------------------------------------------------------------- the cycle

void CModel::loadBoundInputs() {
  for (CInOutBase* unit : m_inputUnits)
    if (unit->isBound()) unit->loadBoundValues();
}

void CModel::storeBoundOutputs() {
  for (CInOutBase* unit : m_outputUnits)
    if (unit->isBound()) unit->storeBoundValues();
}

// False means that no callback took the error, and Execute then rethrows it.
bool CModel::ReportCycleError(const std::string& text) {
  if (!m_errorCallback) return false;
  m_errorCallback(this, 1, text.c_str(), m_errorUser);
  return true;
}

// There is no catch here, so an error from simulator() goes to the caller and not to the callback.
void CModel::Reset() {
  simulator().reset();
  m_cycleCount = 0;
  for (CInOutBase* unit : m_outputUnits) unit->clearBoundValues();
}

void CModel::Execute() {
  try {
    mqx::CycleSimulator& cycle = simulator();
    // Runs before the load, so bound words changed in this hook still count for this cycle.
    BeforeCycle();
    loadBoundInputs();
    cycle.step();
    storeBoundOutputs();
    // Counted only after the step and the store: a cycle that throws before this point is not
    // counted, while AfterCycle sees the new number.
    ++m_cycleCount;
    AfterCycle();
  } catch (const OSRLAException& e) {
    // With a callback set, Execute returns normally after a failed cycle. If the step threw, the
    // bound output words still hold their earlier values.
    if (!ReportCycleError(e.getMessage())) throw;
  }
}

void CModel::setMeridelInputValues(const MeridelMMPortValues&) {}

const MeridelMMPortValues& CModel::readMeridelValues() const { return noBus(); }

// ---------------------------------------------------------------- log

void CModel::OpenLog() {
  if (m_log) return;
  const CFileDesc desc = GetFileInModelDir(GetFileName(), ".log", FILE_TYPE_LOG, false, true, true, true);
  m_log = OpenFileDesc(desc, "w");
}

void CModel::CloseLog() {
  if (!m_log) return;
  std::fclose(m_log);
  m_log = nullptr;
}

void CModel::Trace(bool header) {
  if (!m_log) return;
  std::vector<CInOutBase*> units = m_inputUnits;
  units.insert(units.end(), m_outputUnits.begin(), m_outputUnits.end());
  if (header) {
    std::fprintf(m_log, "# cycle");
    for (const CInOutBase* unit : units) {
      std::fprintf(m_log, " | %s:", unit->GetName().c_str());
      for (const CFuncUnit::Port* port : unit->getSignalPorts()) std::fprintf(m_log, " %s", port->getName().c_str());
    }
    std::fprintf(m_log, "\n");
  }
  // The header call also writes a row of values. After Reset and one Execute the row starts with
  // 1.
  std::fprintf(m_log, "%ld", m_cycleCount);
  for (const CInOutBase* unit : units) {
    std::fprintf(m_log, " | %s:", unit->GetName().c_str());
    const std::vector<CFuncUnit::Port*>& ports = unit->getSignalPorts();
    for (std::size_t p = 0; p < ports.size(); ++p)
      std::fprintf(m_log, " %s", valueAt(unit->getValue(static_cast<int>(p)), ports[p]).get_str().c_str());
  }
  std::fprintf(m_log, "\n");
  std::fflush(m_log);
}
