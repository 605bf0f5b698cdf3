#pragma once
// Transcript sinks: a model and each of its steps describe themselves to a
// TranscriptionStep (operation name, parameters, input and output
// locations). ExecModelFileWriter is the library's sink; it writes one line
// per call to a C stream owned by the caller. Also the two conversions
// between wide integers and text used by the writer and the storage dumps.

#include <cstdio>
#include <string>

#include "simulation/amath.h"

// The sink interface. Deletion through this base is not supported: sinks
// are owned as their concrete type.
class TranscriptionStep {
public:
  TranscriptionStep() = default;
  TranscriptionStep(const TranscriptionStep&) = default;
  TranscriptionStep& operator=(const TranscriptionStep&) = default;

  virtual void putName(const std::string& name) = 0;
  virtual void putAddressIn(int location) = 0;
  virtual void putAddressOut(int location) = 0;
  virtual void putParam(const simulation::MPZ& key, const simulation::MPZ& value) = 0;
  virtual void putParam(const std::string& name, const simulation::MPZ& value) = 0;
  virtual void putParam(const std::string& name, long long value) = 0;
  virtual void putParam(const std::string& name, unsigned int value) = 0;
  virtual void putParam(const std::string& name, int value) = 0;

  // Operation names; a step's transcribeOp passes its name to putName first.
  static const char* const s_identity;
  static const char* const s_fanout;
  static const char* const s_add;
  static const char* const s_addSubCtrl;
  static const char* const s_sub;
  static const char* const s_mult;
  static const char* const s_andReduce;
  static const char* const s_nAndReduce;
  static const char* const s_orReduce;
  static const char* const s_nOrReduce;
  static const char* const s_xorReduce;
  static const char* const s_nXorReduce;
  static const char* const s_and;
  static const char* const s_nAnd;
  static const char* const s_or;
  static const char* const s_nOr;
  static const char* const s_xor;
  static const char* const s_nXor;
  static const char* const s_not;
  static const char* const s_bitRev;
  static const char* const s_signBit;
  static const char* const s_nSignBit;
  static const char* const s_ldExp;
  static const char* const s_mux;
  static const char* const s_selector;
  static const char* const s_bitExtract;
  static const char* const s_bitCombine;
  static const char* const s_chooseBits;
  static const char* const s_compareEQ;
  static const char* const s_compareNE;
  static const char* const s_decode;
  static const char* const s_biasedRound;
  static const char* const s_unbiasedRound;
  static const char* const s_dualMem;
  static const char* const s_constant;
  static const char* const s_mask;
  static const char* const s_modelRead;
  static const char* const s_modelWrite;
  static const char* const s_reduce;
  static const char* const s_setBit;
  static const char* const s_testBit;
  static const char* const s_shift;
  static const char* const s_lookUpTable;
  static const char* const s_fifo;
  static const char* const s_forLoopA;
  static const char* const s_forLoopB;
  static const char* const s_nestedLoops;
  static const char* const s_floatAddFlush;
  static const char* const s_floatSubFlush;
  static const char* const s_floatMultFlush;
  static const char* const s_sequencer;
  static const char* const s_counter;
  static const char* const s_loadableCounter;
  // Written by a model before each of its segments.
  static const char* const s_segment;

protected:
  ~TranscriptionStep() = default;
};

// Writes one line per call to a C stream that it neither opens, flushes nor
// closes:
//   putName        "[name]"          putAddressIn   "in <location>"
//   putAddressOut  "out <location>"  putParam(k, v) "<k>:<v>"
//   putParam(name, v) "<name>=<v>"   (values in decimal)
class ExecModelFileWriter : public TranscriptionStep {
public:
  explicit ExecModelFileWriter(FILE* file) : m_file(file) {}
  ExecModelFileWriter(const ExecModelFileWriter&) = default;
  ExecModelFileWriter& operator=(const ExecModelFileWriter&) = default;
  virtual ~ExecModelFileWriter() = default;

  void putName(const std::string& name) override;
  void putAddressIn(int location) override;
  void putAddressOut(int location) override;
  void putParam(const simulation::MPZ& key, const simulation::MPZ& value) override;
  void putParam(const std::string& name, const simulation::MPZ& value) override;
  void putParam(const std::string& name, long long value) override;
  void putParam(const std::string& name, unsigned int value) override;
  void putParam(const std::string& name, int value) override;

  FILE* getFile() const { return m_file; }

private:
  FILE* m_file;
};

namespace simulation {

// Parses text with GMP's string rules (base 2..62, or 0 to take the base
// from a "0x", "0b" or "0" prefix; white space ignored). Returns 0 and sets
// v when the text is a valid number; returns -1 and leaves v unchanged
// otherwise (also for a base outside those ranges).
int setMPZFromString(MPZ& v, const std::string& text, int base);

// The digits of v with a leading "-" for negative values and no prefix:
// base 2..36 gives lower-case digits, -2..-36 upper-case digits, 37..62
// GMP's mixed-case digits. Any other base is refused with a restriction
// report and gives an empty text. Uses one scratch buffer shared by all
// calls: not reentrant.
std::string mpzToString(const MPZ& v, int base);
std::string mpzToString(mpz_srcptr v, int base);

} // namespace simulation
