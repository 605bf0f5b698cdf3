/*
 * Implements a clocked queue and two read-only table operators on GMP integers. The queue keeps
 * its ring, pointers and flags in the model's state: updateState computes the next contents
 * together with the flags and head entry, and feedOutput only copies those stored results out. The
 * element number picks the queue record, the table or the constant. Constructors check their
 * parameters and leave an inert setup if the report handler returns; the run methods test for it.
 */
#include "simulation/execution_ops.h"

#include <cstdio>
#include <map>
#include <string>

#include "simulation/simulation_messages.h"
#include "simulation/transcript.h"

namespace simulation {

namespace {

constexpr const char* kSource = "src/simulation/execution_ops";

long valueOf(mpz_srcptr v) { return mpz_get_si(v); }

// (2D + (a - b) rem 2D) rem 2D, rem taking the sign of the dividend.
long ringDistance(long a, long b, long depth) {
  // The inner remainder may be negative but stays above -2D, so adding 2D before the second one
  // gives 0..2D-1. With depth 4, write pointer 1 and read pointer 7: (1 - 7) % 8 = -6, and 8 - 6 =
  // 2 entries.
  const long twice = 2 * depth;
  return (twice + (a - b) % twice) % twice;
}

} // namespace

namespace detail {

int operatorIntParam(const OperatorInfo& info, std::size_t i) {
  if (!SIM_CHECK_MSG(i < info.m_intParams.size(), kSource, "Missing integer operator parameter."))
    return 0;
  return info.m_intParams[i];
}

bool checkAccumulatorState(bool present) {
  return SIM_CHECK_MSG(present, kSource, "An accumulator needs a state object with flags.");
}

} // namespace detail

// --- PFIFO -------------------------------------------------------------------

PFIFO::PFIFO(const OperatorInfo& info) : PStateOp<FixedRef>(info) {
  const std::vector<int>& p = info.m_intParams;
  SIM_CHECK_MSG(p.size() % 6 == 0, kSource, "FIFO parameters come in records of six.");
  for (std::size_t i = 0; i + 6 <= p.size(); i += 6) {
    Record r{p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]};
    if (!SIM_CHECK_MSG(r.depth >= 1 && r.writeLatency >= 0, kSource,
                       "A FIFO needs a depth of at least 1 and a non-negative write latency."))
      r.depth = 0;
    // A refused record is still stored, with depth 0, so that later records keep matching their
    // element numbers.
    m_records.push_back(r);
  }
}

// The flags belong to the object, so the first queue to trip a warning silences it for the other
// elements too.
void PFIFO::warnOnce(bool& warned, const char* id) {
  if (warned)
    return;
  warned = true;
  char time[16];
  std::snprintf(time, sizeof time, "%d", OperatorInfo::m_sampleTime);
  const std::map<std::string, std::string> params{{"path", OperatorInfo::m_blockPath}, {"time", time}};
  reportMessage(MK_WARNING, id, params);
}

bool PFIFO::feedOutput(POperands<FixedRef>& out) {
  if (m_element >= m_records.size())
    detail::throwInvalidSubscript();
  const Record& r = m_records[m_element];
  for (int k = 0; k < 3; ++k)
    mpz_set(out.m_ctrlRefs[static_cast<std::size_t>(k)]->getRef(), value(r, k));
  mpz_set(out.m_dataRefs[0]->getRef(), value(r, 3));
  return false;
}

void PFIFO::updateState(POperands<FixedRef>& in) {
  if (m_element >= m_records.size())
    detail::throwInvalidSubscript();
  const Record r = m_records[m_element];
  const int D = r.depth;
  const int L = r.writeLatency;
  // Depth 0 marks a refused record; going on would take a remainder by zero.
  if (D < 1) [[unlikely]]
    return;
  const long twice = 2L * D;
  const int readPtr = 4 + D;
  const int writePtr = 5 + D;

  long fill = 0;
  long avail = 0;
  // A clear wins over a write or read acknowledge in the same cycle: neither is looked at, and
  // fill and avail stay 0 for the flags below.
  if (r.userSclr != 0 && !in.m_ctrlRefs[2]->isZero()) {
    for (int k = 0; k < D + L + 7; ++k)
      mpz_set_ui(value(r, k), 0);
  } else {
    long rd = valueOf(value(r, readPtr));
    long wr = valueOf(value(r, writePtr));
    fill = ringDistance(wr, rd, D);

    // Runs from the oldest slot down so that each value is moved before it is overwritten, and
    // ahead of the write so that slot k holds the pointer of k cycles ago. With L = 1 a new entry
    // is readable one cycle later, with L = 0 in the same cycle.
    for (int k = L; k >= 1; --k)
      mpz_set(value(r, writePtr + k), value(r, writePtr + k - 1));

    if (!in.m_ctrlRefs[0]->isZero()) {
      // Fullness is judged before the read acknowledge is handled, so a write into a full queue is
      // dropped even if this cycle also frees an entry.
      if (fill == D)
        warnOnce(m_warnedWriteFull, "FIFO_WRITE_WHILE_FULL");
      if (fill < D) {
        mpz_set(value(r, 4 + static_cast<int>(wr % D)), in.m_dataRefs[0]->getRef());
        wr = (wr + 1) % twice;
        mpz_set_si(value(r, writePtr), wr);
        fill += 1;
      }
    }

    const long delayed = valueOf(value(r, writePtr + L));
    avail = ringDistance(delayed, rd, D);
    if (!in.m_ctrlRefs[1]->isZero()) {
      if (avail < 1)
        warnOnce(m_warnedReadEmpty, "FIFO_READACK_VALID_LOW");
      if (avail >= 1) {
        rd = (rd + 1) % twice;
        mpz_set_si(value(r, readPtr), rd);
        avail -= 1;
        fill -= 1;
      }
    }
  }

  if (fill > m_maxFill)
    m_maxFill = static_cast<int>(fill);
  mpz_set_ui(value(r, 0), avail > 0 ? 1 : 0);
  mpz_set_ui(value(r, 1), fill >= r.fillThreshold ? 1 : 0);
  mpz_set_ui(value(r, 2), fill >= r.fullThreshold ? 1 : 0);
  // Uses the read pointer after the acknowledge, so the next head appears at once. With nothing
  // readable the data value is left as it was.
  if (avail > 0)
    mpz_set(value(r, 3), value(r, 4 + static_cast<int>(valueOf(value(r, readPtr)) % D)));
}

void PFIFO::transcribeOp(TranscriptionStep& t) const {
  t.putName(TranscriptionStep::s_fifo);
  for (const Record& r : m_records) {
    t.putParam("depth", r.depth);
    t.putParam("fill_threshold", r.fillThreshold);
    t.putParam("full_threshold", r.fullThreshold);
    t.putParam("write_latency", r.writeLatency);
    t.putParam("user_sclr", r.userSclr);
    t.putParam("base_index", r.baseIndex);
  }
}

// --- PLookup -----------------------------------------------------------------

PLookup::PLookup(const OperatorInfo& info)
    : m_tableSize(detail::operatorIntParam(info, 0)) {
  const int count = detail::operatorIntParam(info, 1);
  const bool imaginary = detail::operatorIntParam(info, 2) == 1;
  // Integer division drops a partial last table: 10 values with size 4 give 2 tables. A refusal
  // leaves the table count at 0, which applyOp answers with the marker.
  if (SIM_CHECK_MSG(m_tableSize >= 1 && count >= m_tableSize, kSource,
                    "A lookup table needs a size of at least 1 and at least one table of values."))
    m_tableCount = count / m_tableSize;
  if (count > 0) {
    m_values.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      info.initFixedParam(m_values[static_cast<std::size_t>(i)], static_cast<unsigned>(i), imaginary);
  }
  m_ctrl.controlPort(0);
}

void PLookup::applyOp(FixedRef& out) {
  const int a = m_ctrl.m_ctrlValues[0];
  if (m_tableCount < 1 || a < 0 || a >= m_tableSize) {
    mpz_set_ui(out.getRef(), kInvalidMarker);
    return;
  }
  // The test above has excluded a table count of 0. With size 4 and 2 tables, element 3 and
  // address 1 read table 1, value 1 + 4 * 1 = 5.
  const std::size_t table = m_element % static_cast<unsigned>(m_tableCount);
  mpz_set(out.getRef(), m_values[static_cast<std::size_t>(a) + static_cast<std::size_t>(m_tableSize) * table]);
}

// --- PConst ------------------------------------------------------------------

PConst::PConst(const OperatorInfo& info) : m_count(detail::operatorIntParam(info, 0)) {
  const bool imaginary = detail::operatorIntParam(info, 1) == 1;
  // Must come before the resize, where a negative count would become a huge unsigned size.
  if (!SIM_CHECK_MSG(m_count >= 1, kSource, "A constant needs at least one value."))
    m_count = 0;
  m_values.resize(static_cast<std::size_t>(m_count));
  for (int i = 0; i < m_count; ++i)
    info.initFixedParam(m_values[static_cast<std::size_t>(i)], static_cast<unsigned>(i), imaginary);
}

void PConst::applyOp(FixedRef& out) {
  if (m_count < 1) [[unlikely]] {
    mpz_set_ui(out.getRef(), 0);
    return;
  }
  mpz_set(out.getRef(), m_values[m_element % static_cast<unsigned>(m_count)]);
}

} // namespace simulation
