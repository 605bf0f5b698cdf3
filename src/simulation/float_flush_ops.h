#pragma once
// Single-precision hardware that flushes subnormal numbers to zero: an
// adder, a subtracter and a multiplier on bit patterns, and two
// accumulators (acc + x and acc + a * b) that keep their sum as state.
//
// On FixedRef operands a single travels as its IEEE bit pattern held as an
// unsigned 32-bit integer; reading a pattern flushes a subnormal to a zero
// of its sign while IEEE_Single::subnormalsToZero is set. On SingleRef
// operands (the accumulators only) values are floats.

#include <mpfr.h>

#include "simulation/operator_base.h"

namespace simulation {

// An MPFR number of 24-bit precision with value semantics.
class Float24 {
public:
  Float24() {
    mpfr_init2(m_value, 24);
    mpfr_set_zero(m_value, 1);
  }
  Float24(const Float24& o) {
    mpfr_init2(m_value, 24);
    mpfr_set(m_value, o.m_value, MPFR_RNDN);
  }
  Float24& operator=(const Float24& o) {
    mpfr_set(m_value, o.m_value, MPFR_RNDN);
    return *this;
  }
  ~Float24() { mpfr_clear(m_value); }

  mpfr_ptr get() { return m_value; }
  mpfr_srcptr get() const { return m_value; }

private:
  mpfr_t m_value;
};

// out = the pattern of read(a) + read(b) computed in single precision, with
// a subnormal result flushed.
class PFloatAddFlush : public PBaseOp<FixedRef> {
public:
  PFloatAddFlush() = default;
  explicit PFloatAddFlush(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b);
  void transcribeOp(TranscriptionStep& t) const;
};

// out = the pattern of read(a) - read(b), flushed as the adder's.
class PFloatSubFlush : public PBaseOp<FixedRef> {
public:
  PFloatSubFlush() = default;
  explicit PFloatSubFlush(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b);
  void transcribeOp(TranscriptionStep& t) const;
};

// out = the pattern of read(a) * read(b) rounded to a 24-bit significand
// (to nearest, ties to even, unbounded exponent); a product below 2^-126 in
// magnitude becomes a zero of its sign, one at or above 2^128 an infinity of
// its sign.
class PFloatMultFlush : public PBaseOp<FixedRef> {
public:
  PFloatMultFlush() = default;
  explicit PFloatMultFlush(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, FixedRef& a, FixedRef& b);
  void transcribeOp(TranscriptionStep& t) const;

private:
  Float24 m_a;
  Float24 m_b;
};

// The shared part of the two accumulators: the state holder of one value
// per element, the input type and the accumulate control (control port 0).
class PFloatAccBase : public PControlMultiTypeOp<SingleRef> {
public:
  static int stateVectorLength() { return 1; }

  const VarType* getInputType() const { return m_inType; }
  // Nothing: a step's transcript of an accumulator begins with its frame
  // location.
  void transcribeOp(TranscriptionStep&) const {}

protected:
  explicit PFloatAccBase(const OperatorInfo& info);

  // The accumulator of the selected element as a float (a pattern state is
  // read without flushing). False, with a restriction report, when the
  // operator has no state holder.
  bool loadAcc(float& acc);
  // Stores the accumulator: a float state takes the value, a pattern state
  // its bit pattern.
  void storeAcc(float acc);
  // The state as the value of a pattern output.
  void storeAccPattern(mpz_ptr out, float acc);

  const VarType* m_inType;
};

// acc = acc + x. Patterns: control 0 accumulate, data 0 x; the sum is
// rounded to 24 bits and converted to single precision without a flush; a
// false control loads x. Floats (control value 0 accumulate): the sum is
// computed in single precision and flushed; a load keeps x as given.
// Output data 0: the new accumulator.
class PFloatAcc : public PFloatAccBase {
public:
  explicit PFloatAcc(const OperatorInfo& info) : PFloatAccBase(info) {}

  void applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in);
  void applyOp(POperands<SingleRef>& out, POperands<SingleRef>& in);

private:
  Float24 m_x;
  Float24 m_sum;
};

// acc = acc + a * b. Patterns: control 0 accumulate, data 0 a, data 1 b;
// product and sum are each rounded to 24 bits (no fused rounding) and the
// sum converted to single precision. Floats (control value 0 accumulate):
// product and sum in single precision, each flushed. A false control loads
// the product. Output data 0: the new accumulator.
class PFloatMultAcc : public PFloatAccBase {
public:
  explicit PFloatMultAcc(const OperatorInfo& info) : PFloatAccBase(info) {}

  void applyOp(POperands<FixedRef>& out, POperands<FixedRef>& in);
  void applyOp(POperands<SingleRef>& out, POperands<SingleRef>& in);

private:
  Float24 m_a;
  Float24 m_b;
  Float24 m_sum;
};

} // namespace simulation
