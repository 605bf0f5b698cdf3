#pragma once
// Operators that read some inputs as small integers (control values): a
// multiplexer, a priority selector of enable/data pairs, a shift by a
// control amount, an adder/subtractor switched by a control input and a
// field decoder. The control values (32-bit ints) are read into the
// operator's ControlSignals record by its driver before each computation.

#include <string>

#include "simulation/operator_base.h"

class TranscriptionStep;

namespace simulation {

// Input 0 is the selector s, inputs 1 .. n the data d0 .. d(n-1): the output
// is d(s) for 0 <= s < n, else 0 with valid 0.
class PMux : public PCtrlOp<FixedRef> {
public:
  // n = integer parameter 0; control port 0.
  explicit PMux(const OperatorInfo& info);
  PMux(const PMux&) = default;
  PMux& operator=(const PMux&) = default;

  // The input to read: s + 1 when valid, else -1.
  int dataSelect();
  // out = in when valid, else 0.
  void apply1Op(FixedRef& out, const FixedRef& in) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  bool isValid() const { return m_valid; }
  int getInputCount() const { return m_inputCount; }

private:
  int m_inputCount = 0;
  bool m_valid = false;
};

// Input 0 is the default data d0; for i = 1 .. n-1, input 2i-1 is enable ei
// and input 2i data di. The output is the data of the lowest-numbered enabled
// pair (valid when its number is below the first invalid index), or d0 with
// valid 0 when no pair is enabled.
class PSelector : public PCtrlOp<FixedRef> {
public:
  // n = integer parameter 0, first invalid = integer parameter 1; control
  // ports 1, 3, ..., 2n-3 (none when n < 2).
  explicit PSelector(const OperatorInfo& info);
  PSelector(const PSelector&) = default;
  PSelector& operator=(const PSelector&) = default;

  // The input to read (2i for the selected pair, 0 for the default).
  int dataSelect();
  void apply1Op(FixedRef& out, const FixedRef& in) const { out.setValue(in); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  bool isValid() const { return m_valid; }
  unsigned getDataInputCount() const { return m_dataInputCount; }
  unsigned getFirstInvalid() const { return m_firstInvalid; }

private:
  unsigned m_dataInputCount = 0;
  unsigned m_firstInvalid = 0;
  bool m_valid = false;
};

// x * 2^k for k >= 0, floor(x / 2^-k) for k < 0, where k is control value 0
// (input 1), negated when the reverse flag is set. Always valid.
template <class R> class PLdExp;

template <> class PLdExp<FixedRef> : public PCtrlOp<FixedRef> {
public:
  // reverse = integer parameter 0 != 0; control port 1.
  explicit PLdExp(const OperatorInfo& info);
  PLdExp(const PLdExp&) = default;
  PLdExp& operator=(const PLdExp&) = default;

  void apply1Op(FixedRef& out, const FixedRef& in) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  bool isValid() const { return true; }
  bool isReversed() const { return m_reverse; }

private:
  bool m_reverse = false;
};

// a + b when control value 0 is non-zero, else a - b (exact).
template <class R> class PAddSubCtrl;

template <> class PAddSubCtrl<FixedRef> : public PCtrlOp<FixedRef> {
public:
  // Control port 0 with one value; the step reads input 2 into it.
  explicit PAddSubCtrl(const OperatorInfo& info);
  PAddSubCtrl(const PAddSubCtrl&) = default;
  PAddSubCtrl& operator=(const PAddSubCtrl&) = default;

  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

// Passes input control 1 through when bits low .. high of input control 0
// equal the match value, else gives 0; an optional output control 1 is the
// match (1/0). No state.
class PDecode : public PBaseOp<FixedRef> {
public:
  // high = integer parameter 0, low = integer parameter 1; the match value
  // is 0, then filled by info.initFixedParam(value, 0, real part). A field
  // of negative width (high < low - 1) is a restriction and matches 0.
  explicit PDecode(const OperatorInfo& info);
  PDecode(const PDecode&) = default;
  PDecode& operator=(const PDecode&) = default;

  // No state: the location is accepted and ignored.
  template <class StorageRef> void setStorageRef(const StorageRef&) {}

  void applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getHighBit() const { return m_high; }
  int getLowBit() const { return m_low; }
  const MPZ& getMatchValue() const { return m_match; }

private:
  int m_high = 0;
  int m_low = 0;
  MPZ m_match;
  FixedRef m_work;
};

} // namespace simulation
