#pragma once
// Signal builders: each adds one node (COperator) to the model its operands
// lie on and returns a new signal on the node's result net, owned by the
// caller (or freed with SignalManager::clearCreatedSignals). The builders
// that only retype a signal (reinterpret, CastSigned, CastUnsigned, mul2si,
// buildFPSignal) add no node.
//
// Notation: a fixed-point format (w, f, s) holds the integer V in w bits
// (two's complement when signed) and stands for V * 2^-f. Raw builders work
// on bit patterns and also take floating-point signals; value builders align
// their operands on the binary point and compute exactly on the values.
// Result formats:
//   - sums and differences: the finer binary point, signed when an operand
//     is (a difference always), and the fewest bits that hold the exact
//     range of the result (for two signed operands the format of
//     vorsk::FixedPoint::add/sub, never wider than it);
//   - products: vorsk::FixedPoint::mul;
//   - bitwise logic: Unsigned(w) of the widest operand, each operand
//     extended to that width by its own sign.
// Width-0 signals are legal: value builders read them as 0, conc skips them.
//
// The enable is a one-bit signal of the operands' model or null for the
// model's enable net. Operands of two models, of no model, of a design-kit
// model, or of the wrong kind, and structural misuse (bits outside the
// operand, an empty list, a type of the wrong width) end the process with an
// internal restriction naming the builder.
//
// Builders that take a variable number of operands (add, And, Or, Xor, Nand,
// Nor, Xnor) take the enable and the name as required arguments after the
// operands in their fixed-arity forms, so that an operand is never taken for
// an enable.

#include <cstdint>
#include <string>
#include <vector>

#include <mpfr.h>

#include "simulation/amath.h"

namespace vorsk {
class GenericModel;
class Signal;
class Type;
} // namespace vorsk

class CModel;
class CNet;

// ---------------------------------------------------------------- floats and fields

// A floating-point signal (FloatingPoint for IEEE, else FPLib) on the net.
vorsk::Signal* buildFPSignal(CModel* model, CNet* net, bool isIEEE, int wE, int wF, const std::string& name,
                             const std::string& unitName);
// Raw fields of a floating-point signal: the sign (Boolean), the biased
// exponent (Unsigned(wE)) and the fraction (Fraction(wF, unsigned)).
vorsk::Signal* sign(vorsk::Signal* x, const std::string& name = std::string());
vorsk::Signal* exponent(vorsk::Signal* x, const std::string& name = std::string());
vorsk::Signal* fraction(vorsk::Signal* x, const std::string& name = std::string());
// Five Booleans: zero, regular, infinity, NaN and fraction-zero. IEEE: an
// exponent of 0 is zero when the fraction is 0 or flush is set, else none
// of the first four (subnormal); an all-ones exponent is infinity (fraction
// 0) or NaN. FPLib: from the exception code. The flag changes nothing.
std::vector<vorsk::Signal*> getExceptions(vorsk::Signal* x, vorsk::Signal* enable, bool flush, bool flag,
                                          const std::string& name = std::string());
std::vector<vorsk::Signal*> getExceptions(vorsk::Signal* x, bool flush);
// x with every NaN replaced by the quiet NaN: sign 0, exponent all ones and
// fraction 2^(wF - 1); every other value unchanged. IEEE operands only.
vorsk::Signal* quietNaN(vorsk::Signal* x, vorsk::Signal* enable = nullptr, const std::string& name = std::string());
// Float nodes: the operation on the operands' values, rounded once (the
// multiply-adds are fused) to nearest with ties to even into the first
// operand's format; overflow gives an infinity, NaN results are canonical.
// Operands must be floating point (IEEE-style or FPLib), each read in its own
// format. With subnormals the format's subnormal numbers are values;
// without, subnormal operands read as zeros of their sign and results below
// the smallest normal number become zeros of their sign. hard asks for a
// hard floating-point block: it changes the node's latency, never its value.
vorsk::Signal* fpAdd(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                     const std::string& name = std::string(), bool hard = false, bool subnormals = false);
vorsk::Signal* fpSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                     const std::string& name = std::string(), bool hard = false, bool subnormals = false);
vorsk::Signal* fpMul(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                     const std::string& name = std::string(), bool hard = false, bool subnormals = false);
// a * b as fpMul, rounded once into the floating-point format of `result`
// (IEEE or FPLib, any widths) in place of the first operand's: a product of
// operands wider than its result keeps every bit of them until its one
// rounding.
vorsk::Signal* fpMulInto(vorsk::Signal* a, vorsk::Signal* b, vorsk::Type* result, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string(), bool subnormals = false);
// a * b + c and a * b - c.
vorsk::Signal* fpMultAdd(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string(), bool hard = false, bool subnormals = false);
vorsk::Signal* fpMultSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string(), bool hard = false, bool subnormals = false);
// Whether a float node asking for a hard block gets one on the model: the
// option floatOption::enableHardFP is set and the model's device has hard
// single-precision blocks (deviceSupportsSPMultAdd) or
// floatOption::simulateHardFP is set.
bool hardFPEnabledOnModel(vorsk::GenericModel* model);
// Whether the model's device has hard single-precision multiply-add blocks
// (device::Device::SupportsSPMultAdd, which also reads the process-wide
// feature "UseHardFloatingPoint"); false without a device.
bool deviceSupportsSPMultAdd(vorsk::GenericModel* model);

// (wF + 2, wF, signed) holding +1.frac, or -1.frac when the sign bit is set.
vorsk::Signal* fracPadSignExtend2C(vorsk::Signal* frac, vorsk::Signal* signBit, vorsk::Signal* enable = nullptr,
                                   const std::string& name = std::string());

// ---------------------------------------------------------------- constants

// Raw bits of the type's width: the value modulo 2^w, or a string of '0' and
// '1' (most significant first, at most w digits). The type may be a
// floating-point format, the bits being its pattern. The model is the one
// the node goes into (a design-kit model is refused).
vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, std::int64_t value,
                        const std::string& name = std::string(), const std::string& base = std::string());
vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, const simulation::MPZ& value,
                        const std::string& name = std::string(), const std::string& base = std::string());
vorsk::Signal* constant(vorsk::GenericModel* model, vorsk::Type* type, const std::string& bits,
                        const std::string& name = std::string(), const std::string& base = std::string());
// Boolean 0 and 1.
vorsk::Signal* zero(vorsk::GenericModel* model, const std::string& name = std::string(),
                    const std::string& base = std::string());
vorsk::Signal* one(vorsk::GenericModel* model, const std::string& name = std::string(),
                   const std::string& base = std::string());
// The value rounded to nearest (ties to even) at fractionBits fraction bits
// (its last bit at 2^-fractionBits), in the fewest bits, signed when
// negative: (w, fractionBits, s).
vorsk::Signal* constantFXP(vorsk::GenericModel* model, double value, int fractionBits,
                           const std::string& name = std::string(), const std::string& base = std::string());
// n bits with the leading one on top, rounded to nearest: pi as (n, n - 2),
// pi/2 as (n, n - 1), pi/4 as (n, n), 1/pi as (n, n + 1), all unsigned.
vorsk::Signal* constantPi(vorsk::GenericModel* model, int n, const std::string& name = std::string(),
                          const std::string& base = std::string());
vorsk::Signal* constantPiO2(vorsk::GenericModel* model, int n, const std::string& name = std::string(),
                            const std::string& base = std::string());
vorsk::Signal* constantPiO4(vorsk::GenericModel* model, int n, const std::string& name = std::string(),
                            const std::string& base = std::string());
vorsk::Signal* constantOOPi(vorsk::GenericModel* model, int n, const std::string& name = std::string(),
                            const std::string& base = std::string());
// atan(2^-i) rounded to nearest with c bits below its leading weight 2^-i:
// Fraction(i + c, unsigned), its last bit at 2^-(i + c).
vorsk::Signal* constantAtan2ToMi(vorsk::GenericModel* model, int c, int i, const std::string& name = std::string(),
                                 const std::string& base = std::string());

// ---------------------------------------------------------------- bits (raw unless said)

// Bits hi..lo (bit 0 the lowest) typed as the type (default Unsigned of the
// width); hi = lo - 1 gives width 0.
vorsk::Signal* range(vorsk::Signal* s, int hi, int lo, vorsk::Type* type = nullptr,
                     const std::string& name = std::string());
vorsk::Signal* of(vorsk::Signal* s, int i, const std::string& name = std::string());
// Top and bottom bit as Signed(1) (msb, lsb) or Boolean (msbU, lsbU).
vorsk::Signal* msb(vorsk::Signal* s, const std::string& name = std::string());
vorsk::Signal* lsb(vorsk::Signal* s, const std::string& name = std::string());
vorsk::Signal* msbU(vorsk::Signal* s, const std::string& name = std::string());
vorsk::Signal* lsbU(vorsk::Signal* s, const std::string& name = std::string());
// The top n bits, typed as the type (default Unsigned(n)).
vorsk::Signal* topRange(vorsk::Signal* s, int n, vorsk::Type* type = nullptr, const std::string& name = std::string());
// The top n bits as (n, f - (w - n), s); the bottom n bits as (n, f, s).
vorsk::Signal* topRangeS(vorsk::Signal* s, int n, const std::string& name = std::string());
vorsk::Signal* bottomRangeS(vorsk::Signal* s, int n, const std::string& name = std::string());
// Value: floor(V * 2^(fT - fs)) wrapped into the fixed-point type T. The flag
// changes nothing.
vorsk::Signal* rangeS(vorsk::Signal* s, vorsk::Type* type, bool flag = false, const std::string& name = std::string());
vorsk::Signal* rangeSE(vorsk::Signal* s, vorsk::Type* type, vorsk::Signal* enable,
                       const std::string& name = std::string(), bool flag = false);
// The call form with two flags that the fixed-point function cores use; the
// value is the same, the flags change nothing.
vorsk::Signal* rangeSE(vorsk::Signal* s, vorsk::Type* type, vorsk::Signal* enable, const std::string& name, bool flag,
                       bool secondFlag);
// Value: (w', f, s), extended or wrapped.
vorsk::Signal* signExtend(vorsk::Signal* s, int width, const std::string& name = std::string());
// Value: floor at the absolute bit position p, the format of
// FixedPoint::trunc(POS, p); unchanged when p is at or below the LSB.
vorsk::Signal* truncateToLSB(vorsk::Signal* s, int p, const std::string& name = std::string());
// The bits in reverse order, as Unsigned(w).
vorsk::Signal* rev(vorsk::Signal* s, const std::string& name = std::string());
// (w + 1, f, unsigned) with bit w set.
vorsk::Signal* addLeadingOne(vorsk::Signal* s, const std::string& name = std::string());
// (1, f, unsigned) holding 1: one unit of s's last place.
vorsk::Signal* ulp(vorsk::Signal* s, const std::string& name = std::string());
// The same bits in a new type of the same width.
vorsk::Signal* reinterpret(vorsk::Signal* s, vorsk::Type* type, const std::string& name = std::string());
vorsk::Signal* CastSigned(vorsk::Signal* s, const std::string& name = std::string());
vorsk::Signal* CastUnsigned(vorsk::Signal* s, const std::string& name = std::string());
// s * 2^k: the binary point moves, (w, f - k, s).
vorsk::Signal* mul2si(vorsk::Signal* s, int k, const std::string& name = std::string());
// First argument on top; default type Unsigned(sum of widths); the type may
// be a floating-point format of that width.
vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, const std::string& name = std::string(),
                    vorsk::Type* type = nullptr);
vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, const std::string& name = std::string(),
                    vorsk::Type* type = nullptr);
vorsk::Signal* conc(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d,
                    const std::string& name = std::string(), vorsk::Type* type = nullptr);
// Element 0 at the bottom.
vorsk::Signal* conc(const std::vector<vorsk::Signal*>& parts, const std::string& name = std::string(),
                    vorsk::Type* type = nullptr);
// Bit positions w - f - 1 and -f of the most and least significant bits.
int msbIdx(vorsk::Signal* s);
int lsbIdx(vorsk::Signal* s);

// ---------------------------------------------------------------- logic

vorsk::Signal* inv(vorsk::Signal* s, vorsk::Signal* enable = nullptr, const std::string& name = std::string());

#define MQX_DECLARE_LOGIC_BUILDER(NAME)                                                                                \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name);             \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,                     \
                      const std::string& name);                                                                        \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* enable,   \
                      const std::string& name);                                                                        \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* enable, const std::string& name);                                                 \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* enable, const std::string& name);                               \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* g, vorsk::Signal* enable, const std::string& name);             \
  vorsk::Signal* NAME(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* d, vorsk::Signal* e,        \
                      vorsk::Signal* f, vorsk::Signal* g, vorsk::Signal* h, vorsk::Signal* enable,                     \
                      const std::string& name);                                                                        \
  vorsk::Signal* NAME(const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable = nullptr,                    \
                      const std::string& name = std::string());

MQX_DECLARE_LOGIC_BUILDER(And)
MQX_DECLARE_LOGIC_BUILDER(Or)
MQX_DECLARE_LOGIC_BUILDER(Xor)
MQX_DECLARE_LOGIC_BUILDER(Nand)
MQX_DECLARE_LOGIC_BUILDER(Nor)
MQX_DECLARE_LOGIC_BUILDER(Xnor)

#undef MQX_DECLARE_LOGIC_BUILDER

// Reductions over all bits, as Boolean (an empty signal: AND 1, OR 0).
vorsk::Signal* AndR(vorsk::Signal* s, vorsk::Signal* enable = nullptr, const std::string& name = std::string());
vorsk::Signal* OrR(vorsk::Signal* s, vorsk::Signal* enable = nullptr, const std::string& name = std::string());
vorsk::Signal* NOrR(vorsk::Signal* s, vorsk::Signal* enable = nullptr, const std::string& name = std::string());

// ---------------------------------------------------------------- arithmetic (value)

vorsk::Signal* add(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable, const std::string& name);
vorsk::Signal* add(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* c, vorsk::Signal* enable,
                   const std::string& name);
vorsk::Signal* add(const std::vector<vorsk::Signal*>& operands, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string());
vorsk::Signal* sub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string());
// s = 1 gives a + b, else a - b, in the signed format that holds both.
vorsk::Signal* addSub(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* s, vorsk::Signal* enable = nullptr,
                      const std::string& name = std::string());
// rst ? 0 : a + b + cin * 2^-F, in the format that holds it.
vorsk::Signal* addWithCarryAndReset(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* cin, vorsk::Signal* rst,
                                    vorsk::Signal* enable = nullptr, const std::string& name = std::string());
vorsk::Signal* mult(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                    const std::string& name = std::string());

// truncMult's result: the signal and whether the caller is to add a rounding
// bit. The layer never asks for one, so a built format equals the planned
// one (mqx::testing::TruncMultRoundingRequest asks for it in tests).
struct TruncMultResult {
  vorsk::Signal* signal = nullptr;
  bool roundingBitRequested = false;
  operator vorsk::Signal*() const { return signal; }
};
// The top n bits of the exact product, floor: (n, fP - (wP - n), sP) of the
// product format (wP, fP, sP). The flag changes nothing.
TruncMultResult truncMult(vorsk::Signal* a, vorsk::Signal* b, int n, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string(), bool flag = false);
// Raw: bits w-2 .. w-1-n when the top bit is set, else w-3 .. w-2-n (zeros
// below bit 0); default type (n, n, unsigned).
vorsk::Signal* multNormNoLeadOne(vorsk::Signal* p, int n, vorsk::Type* type = nullptr, vorsk::Signal* enable = nullptr,
                                 const std::string& name = std::string());
// The top p bits of x * Cq, Cq being c rounded to nearest at min(precision
// of c, p + 2) significant bits: (p, p - I, s) with I and s the integer bits
// and sign of the product format; round adds half a unit before the cut.
// The hint changes nothing.
vorsk::Signal* fxpCstMult(vorsk::Signal* x, double c, int p, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string(), bool round = false, int hint = -1);
vorsk::Signal* fxpCstMult(vorsk::Signal* x, mpfr_srcptr c, int p, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string(), bool round = false, int hint = -1);
// The union format: the finer binary point, the most integer bits, one more
// bit for operands of mixed signs.
vorsk::Signal* Min(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string());
vorsk::Signal* Max(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string());
// Booleans.
vorsk::Signal* compareEQ(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string());
vorsk::Signal* compareLT(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string());
vorsk::Signal* compareLTE(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string());
vorsk::Signal* compareGT(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string());
vorsk::Signal* compareGTE(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string());

// ---------------------------------------------------------------- selection (raw)

// b when sel is 1, else a. The flag changes nothing.
vorsk::Signal* mux(vorsk::Signal* a, vorsk::Signal* b, vorsk::Signal* sel, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string(), bool flag = false);
// Input k for sel = k, zeros for sel past the inputs. The result has input
// 0's format when all widths agree, else the largest width with input 0's
// fraction and sign, each input extended by its own sign.
vorsk::Signal* mux(vorsk::Signal* a0, vorsk::Signal* a1, vorsk::Signal* a2, vorsk::Signal* a3, vorsk::Signal* sel,
                   vorsk::Signal* enable = nullptr, const std::string& name = std::string());
vorsk::Signal* mux(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* sel, vorsk::Signal* enable = nullptr,
                   const std::string& name = std::string());
// The n-th of the blank-separated decimal codes for sel = n, as a table.
vorsk::Signal* muxSelectEnc(vorsk::Signal* sel, const std::string& codes, vorsk::Type* type,
                            vorsk::Signal* enable = nullptr, const std::string& name = std::string());
// entries[addr], zeros past the end. Integer entries are raw patterns
// wrapped modulo 2^w; MPFR entries are values, rounded to nearest at a
// fixed-point type's LSB and wrapped, or rounded to nearest even into a
// floating-point format (subnormals kept) and packed. The flag changes
// nothing.
vorsk::Signal* table(vorsk::Signal* addr, const std::vector<std::int64_t>& entries, vorsk::Type* type,
                     vorsk::Signal* enable = nullptr, const std::string& name = std::string(), bool flag = false);
vorsk::Signal* table(vorsk::Signal* addr, const std::vector<simulation::MPZ>& entries, vorsk::Type* type,
                     vorsk::Signal* enable = nullptr, const std::string& name = std::string(), bool flag = false);
vorsk::Signal* table(vorsk::Signal* addr, const std::vector<mpfr_ptr>& entries, vorsk::Type* type,
                     vorsk::Signal* enable = nullptr, const std::string& name = std::string(), bool flag = false);

// ---------------------------------------------------------------- shifts

// n bounds the amount bits used: the amount a is the amount's unsigned value
// modulo 2^n; a bit set at or above bit n is a lint finding.
// (V * 2^a) mod 2^w, format kept.
vorsk::Signal* leftShift(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable = nullptr,
                         const std::string& name = std::string());
// floor(V / 2^a), arithmetic when signed, format kept.
vorsk::Signal* rightShiftNoSticky(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable = nullptr,
                                  const std::string& name = std::string());
// floor(V * 2^(n - a)) in (w + n, f + n, s): exact for a <= n. The flag
// changes nothing.
vorsk::Signal* rightShift(vorsk::Signal* s, vorsk::Signal* amount, int n, vorsk::Signal* enable = nullptr,
                          const std::string& name = std::string(), bool flag = false);
// w - bit length of the raw bits, as Unsigned(bitsForValue(w)).
vorsk::Signal* lzc(vorsk::Signal* s, vorsk::Signal* enable = nullptr, const std::string& name = std::string());
// [s shifted left to a leading one, in s's format; the leading-zero count].
// Zero gives 0 and w.
std::vector<vorsk::Signal*> lzcShifter(vorsk::Signal* s, vorsk::Signal* enable = nullptr,
                                       const std::string& name = std::string());
// clamp(floor(V), 0, max) as Unsigned(bitsForValue(max)).
vorsk::Signal* saturateShiftValue(vorsk::Signal* v, int max, vorsk::Signal* enable = nullptr,
                                  const std::string& name = std::string());
// [that value, Boolean: the clamp changed the value].
std::vector<vorsk::Signal*> saturateShiftValueReportSat(vorsk::Signal* v, int max, vorsk::Signal* enable = nullptr,
                                                        const std::string& name = std::string());

namespace mqx {
// Whether truncMult asks its callers for a rounding bit (false unless a
// test switch sets it; see mqx::testing::TruncMultRoundingRequest).
bool& truncMultRoundingRequest();
} // namespace mqx
