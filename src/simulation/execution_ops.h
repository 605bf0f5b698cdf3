#pragma once
// Storage operators: a first-in first-out queue with a write latency, fill
// and full thresholds and an optional synchronous clear (PFIFO), a
// read-only table addressed by a control input (PLookup) and a constant or
// vector of constants (PConst).

#include <vector>

#include "simulation/operator_base.h"

namespace simulation {

// One queue per element, each described by a record of six integer
// parameters. The state block of a queue (from state value B of its record):
//   0          valid: there is a readable entry
//   1          fill level >= fill threshold
//   2          fill level >= full threshold
//   3          data output: the entry at the head of the queue
//   4..3+D     the ring of D entries
//   4+D        read pointer
//   5+D..5+D+L write pointer now and its latency line (k cycles ago at 5+D+k)
// D + L + 7 values in all. Pointers count modulo 2D, so that a full queue
// and an empty one differ.
class PFIFO : public PStateOp<FixedRef> {
public:
  struct Record {
    int depth;          // D
    int fillThreshold;  // F
    int fullThreshold;  // U
    int writeLatency;   // L
    int userSclr;       // S: the synchronous clear is honoured when non-zero
    int baseIndex;      // B
  };

  PFIFO() = default;
  // One record per six integer parameters, in order. A depth below 1, a
  // negative latency or an incomplete record is refused with a restriction
  // report; such a queue then does nothing.
  explicit PFIFO(const OperatorInfo& info);
  PFIFO(const PFIFO&) = default;
  PFIFO& operator=(const PFIFO&) = default;

  void applyOp(POperands<FixedRef>&, POperands<FixedRef>&) {}
  // Control outputs 0..2 = state offsets 0..2, data output 0 = offset 3.
  bool feedOutput(POperands<FixedRef>& out);
  // One clock cycle of the selected element's queue. Inputs: control 0
  // write request, 1 read acknowledge, 2 synchronous clear; data 0 the value
  // to write. A write into a full queue and a read acknowledge without data
  // are reported once per object as the warnings "FIFO_WRITE_WHILE_FULL" and
  // "FIFO_READACK_VALID_LOW" and otherwise ignored.
  void updateState(POperands<FixedRef>& in);
  void transcribeOp(TranscriptionStep& t) const;

  const std::vector<Record>& getRecords() const { return m_records; }
  // Highest fill level seen; never reset.
  int getMaxFill() const { return m_maxFill; }

private:
  // State value k of the selected queue's block.
  mpz_ptr value(const Record& r, int k) { return bindStateEntry(m_offset + r.baseIndex + k).getRef(); }
  void warnOnce(bool& warned, const char* id);

  std::vector<Record> m_records;
  bool m_warnedReadEmpty = false;
  bool m_warnedWriteFull = false;
  int m_maxFill = 0;
};

// Read-only tables. Control value 0 is the address; element e reads table
// e mod (table count). An address outside the table reads 0xCDCDCDCD.
class PLookup : public PBaseOp<FixedRef> {
public:
  static constexpr unsigned long kInvalidMarker = 0xCDCDCDCDul;

  // Integer parameters: 0 table size, 1 value count (all tables together),
  // 2 imaginary parts (1). Value i is filled by info.initFixedParam. A table
  // size or value count below 1, or fewer values than one table holds, is
  // refused with a restriction report; such a lookup reads the marker.
  explicit PLookup(const OperatorInfo& info);
  PLookup(const PLookup&) = default;
  PLookup& operator=(const PLookup&) = default;

  ControlSignals* controlVector() { return &m_ctrl; }
  const ControlSignals* controlVector() const { return &m_ctrl; }
  void setElement(unsigned e) { m_element = e; }

  void applyOp(FixedRef& out);

  const std::vector<MPZ>& getValues() const { return m_values; }
  int getTableCount() const { return m_tableCount; }
  int getTableSize() const { return m_tableSize; }

private:
  ControlSignals m_ctrl;
  std::vector<MPZ> m_values;
  int m_tableCount = 0;
  int m_tableSize = 0;
  unsigned m_element = 0;
};

// A constant, or a vector of constants indexed by element modulo the count.
class PConst : public PBaseOp<FixedRef> {
public:
  // Integer parameters: 0 value count, 1 imaginary parts (1). A count below
  // 1 is refused with a restriction report; such a constant gives 0.
  explicit PConst(const OperatorInfo& info);
  PConst(const PConst&) = default;
  PConst& operator=(const PConst&) = default;

  void setElement(unsigned e) { m_element = e; }
  void applyOp(FixedRef& out);

  const std::vector<MPZ>& getValues() const { return m_values; }

private:
  std::vector<MPZ> m_values;
  int m_count = 0;
  unsigned m_element = 0;
};

} // namespace simulation
