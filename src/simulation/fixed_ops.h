#pragma once
// Fixed-point and bit operators: copy, reductions, sign tests, complement,
// bit reversal, bit-field extraction, bit selection, bit packing, rounding
// away low bits, two-operand arithmetic and comparisons, and the n-input
// AND/OR/XOR with an optional mask and complement.
//
// Values are exact GMP integers reached through FixedRef; a negative value is
// read as a two's-complement number with infinitely many leading ones.
// Nothing is wrapped or saturated to a width unless the operator says so.
// Every operator computes out from its inputs and may be given an output
// that is bound to the same integer as an input.
//
// An operator with a flag template parameter produces, for flag 1, the
// complement of its flag-0 result. Operators built from an OperatorInfo read
// its integer parameters with length checks: a missing entry is reported as
// a restriction and read as 0.

#include <string>
#include <vector>

#include "simulation/operator_base.h"

class TranscriptionStep;

namespace simulation {

// out = in
template <class R> struct PIdentity;

template <> struct PIdentity<FixedRef> : PBaseOp<FixedRef> {
  PIdentity() = default;
  explicit PIdentity(const OperatorInfo&) {}
  void apply1Op(FixedRef& out, const FixedRef& in) const { out.setValue(in); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

// The carried width and mask flag of the bitwise operators: transcribed as
// "bitwidth" (unsigned) and "mask_output" (0/1).
struct PWidthAndMask {
  PWidthAndMask() = default;
  PWidthAndMask(unsigned width, bool mask) : m_width(width), m_mask(mask) {}
  void transcribe(TranscriptionStep& t) const;

  unsigned m_width = 0;
  bool m_mask = false;
};

// AND of the bits: signed, 1 when x = -1; unsigned, 1 when the low W bits of
// x are all ones and bit W is clear. Flag 1: NAND.
template <int F> class PAndReduce : public PBaseOp<FixedRef> {
public:
  PAndReduce() = default;
  // Parameter 0 width, parameter 1 signed flag.
  explicit PAndReduce(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getWidth() const { return m_width; }
  bool isSigned() const { return m_signed; }

private:
  int m_width = 0;
  bool m_signed = false;
  MPZ m_next; // scratch: x + 1
};

// OR of the bits of the whole value: 1 when x != 0. Flag 1: NOR. The width is
// carried and transcribed only.
template <int F> class POrReduce : public PBaseOp<FixedRef> {
public:
  POrReduce() = default;
  // Parameter 0 width.
  explicit POrReduce(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getWidth() const { return m_width; }

private:
  int m_width = 0;
};

// XOR of bits 0 .. W-1 of x; bit 0 is always taken, so W = 0 gives bit 0.
// Flag 1: XNOR. The signed flag is carried and transcribed only.
template <int F> class PXOrReduce : public PBaseOp<FixedRef> {
public:
  PXOrReduce() = default;
  // Parameter 0 width, parameter 1 signed flag.
  explicit PXOrReduce(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  unsigned getWidth() const { return m_width; }
  bool isSigned() const { return m_signed; }

private:
  unsigned m_width = 0;
  bool m_signed = false;
};

// Bit W-1 of x. Flag 1: its inverse.
template <int F> class PSignBit : public PBaseOp<FixedRef> {
public:
  PSignBit() = default;
  // Parameter 0 width.
  explicit PSignBit(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  unsigned getWidth() const { return m_width; }

private:
  unsigned m_width = 0;
};

// -x - 1, not masked; the width and mask flag are carried and transcribed.
class PNot : public PBaseOp<FixedRef> {
public:
  PNot() = default;
  // Parameter 0 width, parameter 1 mask flag.
  explicit PNot(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in) const { out.setNot(in); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  const PWidthAndMask& getWidthAndMask() const { return m_widthAndMask; }

private:
  PWidthAndMask m_widthAndMask;
};

// The low W bits of x in reverse order: bit W-1-i of the result is bit i of
// x; the result lies in [0, 2^W).
class PBitRev : public PBaseOp<FixedRef> {
public:
  PBitRev() = default;
  // Parameter 0 width (also the carried width), parameter 1 mask flag. A
  // negative width is a restriction and reverses no bits.
  explicit PBitRev(const OperatorInfo& info);
  void apply1Op(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  unsigned getWidth() const { return m_width; }
  const PWidthAndMask& getWidthAndMask() const { return m_widthAndMask; }

private:
  unsigned m_width = 0;
  PWidthAndMask m_widthAndMask;
  MPZ m_result; // scratch
};

// A bit field: t = x shifted right by position p (left for p < 0), then the
// low `width` bits, read as a two's-complement number when sign extension is
// on and their top bit is set.
class PBitExtract : public PBaseOp<FixedRef> {
public:
  // No positions, width 1, no sign extension, element 0.
  PBitExtract() = default;
  // Parameter 0 sign-extension flag, parameter 1 width, parameters 2 ... the
  // positions; fewer than three parameters, or a negative width, is a
  // restriction.
  explicit PBitExtract(const OperatorInfo& info);

  void setElement(unsigned e) { m_element = e; }
  // Uses position[element]; an element without a position is a restriction
  // and leaves out unchanged.
  void apply1Op(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  const std::vector<int>& getBitPositions() const { return m_positions; }
  unsigned getWidth() const { return m_width; }
  bool isSignExtended() const { return m_signExtend; }
  unsigned getElement() const { return m_element; }

private:
  std::vector<int> m_positions;
  unsigned m_width = 1;
  bool m_signExtend = false;
  unsigned m_element = 0;
  MPZ m_shifted; // scratch
};

// Bit i of the result = bit position[i] of x, for every listed position.
class PChooseBits : public PBaseOp<FixedRef> {
public:
  PChooseBits() = default;
  // Every integer parameter is a position.
  explicit PChooseBits(const OperatorInfo& info) : m_positions(info.m_intParams) {}
  void apply1Op(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  const std::vector<int>& getBitPositions() const { return m_positions; }

private:
  std::vector<int> m_positions;
  MPZ m_result; // scratch
};

// Bit packing of n inputs at positions p0 ... p(m-1), m >= n: input k is
// placed at bit pk and cut at p(k+1) (the last position's field unmasked);
// input 0 is cut at p1 and p0 is not used. A step calls apply2Op once per
// input k >= 1 with the index set by setElement.
class PBitCombine : public PBaseOp<FixedRef> {
public:
  // Every integer parameter is a position; the working value takes output
  // type 0, and an information without output types throws
  // std::out_of_range("invalid vector<T> subscript").
  explicit PBitCombine(const OperatorInfo& info);

  void setElement(unsigned k) { m_index = k; }
  // k = 0: out = acc OR in. k = 1: out = (acc mod 2^p1) OR field(in).
  // k > 1: out = acc OR field(in). An index without a position is a
  // restriction and leaves out unchanged.
  void apply2Op(FixedRef& out, const FixedRef& acc, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  const std::vector<int>& getBitPositions() const { return m_positions; }
  unsigned getElement() const { return m_index; }

private:
  FixedRef m_work;
  std::vector<int> m_positions;
  unsigned m_index = 0;
};

// Drops B low bits rounding half up (towards +infinity): floor((x + h) / 2^B)
// with h = 2^(B-1). B <= 0 shifts left: x * 2^-B.
class PBiasedRound : public PBaseOp<FixedRef> {
public:
  PBiasedRound();
  // Parameter 0 rounding position.
  explicit PBiasedRound(const OperatorInfo& info);

  void apply1Op(FixedRef& out, const FixedRef& in) {
    initHalf();
    biasedRound(out, in);
  }
  // h = 2^(B-1) for B >= 1, else 0.
  void initHalf();
  // The rounding itself, with the half computed by initHalf.
  void biasedRound(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getBit() const { return m_bit; }

private:
  int m_bit = 0;
  FixedRef m_half;
};

// Round half to even: as PBiasedRound except that an exact tie (remainder
// x mod 2^B equal to the half) goes to the even neighbour; with B = 0 every
// value counts as a tie, so odd values go up by one. A negative position is
// refused with a restriction when the operator is built; should the handler
// return, such an operator shifts left by -B as PBiasedRound does.
class PUnbiasedRound : public PBaseOp<FixedRef> {
public:
  PUnbiasedRound();
  // Parameter 0 rounding position.
  explicit PUnbiasedRound(const OperatorInfo& info);

  void apply1Op(FixedRef& out, const FixedRef& in);
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getBit() const { return m_bit; }

private:
  int m_bit = 0;
  FixedRef m_half;
  FixedRef m_remainder;
};

// a + b, a - b, a * b, exact.
template <class R> struct PAddOp;
template <class R> struct PSubOp;
template <class R> struct PMultOp;

template <> struct PAddOp<FixedRef> : PBaseOp<FixedRef> {
  PAddOp() = default;
  explicit PAddOp(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const { out.setAdd(a, b); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

template <> struct PSubOp<FixedRef> : PBaseOp<FixedRef> {
  PSubOp() = default;
  explicit PSubOp(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const { out.setSub(a, b); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

template <> struct PMultOp<FixedRef> : PBaseOp<FixedRef> {
  PMultOp() = default;
  explicit PMultOp(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const { out.setMult(a, b); }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

// 1 when the whole values are equal (different), else 0.
template <class R> struct PCompareEQ;
template <class R> struct PCompareNE;

template <> struct PCompareEQ<FixedRef> : PBaseOp<FixedRef> {
  PCompareEQ() = default;
  explicit PCompareEQ(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const {
    const bool equal = a.isEqual(b);
    out.setValue(equal ? 1 : 0);
  }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

template <> struct PCompareNE<FixedRef> : PBaseOp<FixedRef> {
  PCompareNE() = default;
  explicit PCompareNE(const OperatorInfo&) {}
  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const {
    const bool differ = a.lessThan(b) || b.lessThan(a);
    out.setValue(differ ? 1 : 0);
  }
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();
};

// The bitwise operators of two or more inputs. apply2Op combines two values
// (two's complement, no mask); postProcess finishes an n-input result: the
// low M bits when the mask flag is set, then, for flag 1, the complement
// -out - 1 (so a masked NAND/NOR/XNOR is stored as a negative number whose
// low M bits are the complemented bits). The leading width is carried and
// transcribed only.
template <int Kind, int F> class PBitwiseOp : public PBaseOp<FixedRef> {
public:
  PBitwiseOp() = default;
  // Parameter 0 width (also the mask width), parameter 1 mask flag.
  explicit PBitwiseOp(const OperatorInfo& info);

  void apply2Op(FixedRef& out, const FixedRef& a, const FixedRef& b) const;
  void postProcess(FixedRef& out) const;
  void transcribeOp(TranscriptionStep& t) const;
  static std::string className();

  int getWidth() const { return m_width; }
  const PWidthAndMask& getWidthAndMask() const { return m_widthAndMask; }

private:
  int m_width = 0;
  PWidthAndMask m_widthAndMask;
};

namespace detail {
enum BitwiseKind { BITWISE_AND = 0, BITWISE_OR = 1, BITWISE_XOR = 2 };
}

template <int F> class PAnd : public PBitwiseOp<detail::BITWISE_AND, F> {
public:
  using PBitwiseOp<detail::BITWISE_AND, F>::PBitwiseOp;
};
template <int F> class POr : public PBitwiseOp<detail::BITWISE_OR, F> {
public:
  using PBitwiseOp<detail::BITWISE_OR, F>::PBitwiseOp;
};
template <int F> class PXOr : public PBitwiseOp<detail::BITWISE_XOR, F> {
public:
  using PBitwiseOp<detail::BITWISE_XOR, F>::PBitwiseOp;
};

// The flagged operators exist for flags 0 and 1 only; their members are
// compiled once in the library.
extern template class PAndReduce<0>;
extern template class PAndReduce<1>;
extern template class POrReduce<0>;
extern template class POrReduce<1>;
extern template class PXOrReduce<0>;
extern template class PXOrReduce<1>;
extern template class PSignBit<0>;
extern template class PSignBit<1>;
extern template class PBitwiseOp<detail::BITWISE_AND, 0>;
extern template class PBitwiseOp<detail::BITWISE_AND, 1>;
extern template class PBitwiseOp<detail::BITWISE_OR, 0>;
extern template class PBitwiseOp<detail::BITWISE_OR, 1>;
extern template class PBitwiseOp<detail::BITWISE_XOR, 0>;
extern template class PBitwiseOp<detail::BITWISE_XOR, 1>;

} // namespace simulation
