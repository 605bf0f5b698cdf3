#pragma once
// What the exponential, logarithm, power and cube-root cores share: the one
// step of their bit-accurate models, the rows of their wrappers on the frame
// of the floating-point cores, and the stages their datapaths repeat.
//
// Datapath stages take the signal names the generated HDL shows and the
// enable of the kernel; each builds its signals on the model of its first
// operand.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nomora/framework/builder_fp.h"
#include "nomora/framework/core_makeup.h"
#include "nomora/framework/fp_core_frame.h"
#include "nomora/framework/hw_fxp_table_generator.h"

namespace vorsk {
class Signal;
class GenericModel;
} // namespace vorsk

namespace nomora {

// ---------------------------------------------------------------- models

// Appends the value op writes (op returns MPFR's ternary value) at the first
// precision, rounded with the first rounding, subnormalised in the caller's
// exponent range when subnormalize is set.
void appendModelResult(std::vector<NumValue>& out, const std::vector<unsigned>& precisions,
                       const std::vector<mpfr_rnd_t>& roundings, bool subnormalize,
                       const std::function<int(mpfr_ptr, mpfr_rnd_t)>& op);

// powr(x, y): the special cases of IEEE 754's powr decided first, then
// MPFR's pow. Returns the ternary value.
int powrValue(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr y, mpfr_rnd_t rounding);
// pown(x, n): n rounded to the nearest integer (ties to even; a NaN or an
// infinity gives 0), then x^n. Returns the ternary value.
int pownValue(mpfr_ptr r, mpfr_srcptr x, mpfr_srcptr n, mpfr_rnd_t rounding);

// ---------------------------------------------------------------- wrappers

// The frame of a one-operand core of the family: operand "x" through
// buildFPSignal, IEEE or FPLib ports with the format message, the result's
// bit select named by the pattern, its width and format following the
// output port, the result-net restriction "sRN!=NULL", and the refusal of a
// fraction width above 52 (NOMORA_FORMAT_UNSUPPORTED). No subnormal handling
// and no options: the caller adds them.
FPCoreFrame explogFrame(const std::string& core, const std::string& formatMessage, const std::string& namePattern);
// The subnormal handling of a core that reads the model option alone:
// on when it is non-zero; an FPLib operand then stops with the check.
void subnormalsFromModel(FPCoreFrame& frame, const std::string& expression, const std::string& message);
// Options 1 (subnormal handling, when `subnormals`) and 8 (FPLib output
// port), in this order.
void subnormalAndFPLibOptions(FPCoreFrame& frame);
void subnormalAndFPLibOptions(FPCoreFrame& frame, bool subnormals);
// The subnormal decision of the cores that take a SubnormalSupport: 1 on,
// 0 the model option, any other value off. `onlyOne` reads the model option
// as on only when it is 1 (the power cores), else when it is non-zero.
bool subnormalsOfSupport(const CMathFunc* unit, SubnormalSupport support, bool onlyOne);

// ---------------------------------------------------------------- datapath stages

// The signals and widths a kernel builds on: its operand's model and base
// name, the enable and the format.
struct KernelContext {
  vorsk::GenericModel* model = nullptr;
  std::string base;
  vorsk::Signal* enable = nullptr;
  int wE = 0;
  int wF = 0;

  // Constants of the operand's model: Unsigned(width) and Signed(width).
  vorsk::Signal* unsignedConstant(int width, std::int64_t value, const std::string& name) const;
  vorsk::Signal* signedConstant(int width, std::int64_t value, const std::string& name) const;
};
KernelContext kernelContext(vorsk::Signal* x, vorsk::Signal* enable);

// The front of the one-operand kernels: the context, the options (key 1
// subnormal handling, key 8 an FPLib result), the fields "expX", "signX",
// "fracX" and the flags zero, regular, infinity, NaN (subnormals counted as
// zeros without subnormal handling).
struct KernelFront {
  KernelContext k;
  bool subnormals = false;
  bool fplib = false;
  vorsk::Signal* expX = nullptr;
  vorsk::Signal* signX = nullptr;
  vorsk::Signal* fracX = nullptr;
  std::vector<vorsk::Signal*> excX;
};
KernelFront kernelFront(vorsk::Signal* x, vorsk::Signal* enable, vorsk::FunctionGenerationOptions& options);

// The significand's leading bit and the exponent field its alignment reads:
// no bit (a constant 1) and expX, or with subnormals 0 and 1 for a
// subnormal x, whose value is 0.f 2^(1 - bias). (Read as 1.f 2^-bias, the
// subnormal 2^-61 at (5,52) came out near 2^-14 and e^x as 1 + 2^-15 where
// the result is 1.)
struct SignificandRead {
  vorsk::Signal* leadingOne = nullptr;
  vorsk::Signal* expX = nullptr;
};
SignificandRead significandRead(const KernelFront& front);
// 1.f, or with a leading bit from significandRead that bit beside f, as
// FixedPoint(width + 1, width, unsigned) for a fraction of `width` bits.
vorsk::Signal* significandOf(const KernelContext& k, vorsk::Signal* leadingOne, vorsk::Signal* fracX,
                             const std::string& name);

// The two's complement of an unsigned significand by a sign, its top bit
// dropped: bits w - 2 .. 0 of (s xor sign) + sign, as Signed(w - 1), the
// raw integer (the caller places the binary point).
vorsk::Signal* complementBySign(const KernelContext& k, vorsk::Signal* significand, vorsk::Signal* signX,
                                const std::string& onesName, const std::string& extName, const std::string& resultName);

// Bits bits - 1 .. 0 of s as Unsigned(bits); a narrower s whole, zero-extended
// (a distance of wE + 1 bits that a saturation at a wide fraction outgrows
// never reaches it).
vorsk::Signal* lowBits(const KernelContext& k, vorsk::Signal* s, int bits, const std::string& name);

// The saturated alignment distance bias + wE - expX as
// Unsigned(bitsForValue(wF + wE + 2)), saturated at wF + wE + 2, and the
// initial-overflow flag (the distance negative: |x| >= 2^(wE + 1)).
struct Alignment {
  vorsk::Signal* shift = nullptr;
  vorsk::Signal* overflow = nullptr;
};
// With fractionBits, the saturation is fractionBits + wE + 2.
Alignment saturatedAlignment(const KernelContext& k, vorsk::Signal* expX, const std::string& suffix,
                             int fractionBits = -1);

// k and the reduced argument of the exponentials: y = x - k c in [0, 1)
// with wF + 1 + guard fraction bits (for 10^x, 2y with as many), for c =
// ln 2 or log10 2 (1/c and c given as numbers; k = floor(x/c) from the
// truncated product), a y computed negative clamped to 0. The signal
// "ePreRnd" is k. fractionBits: those of fracX, when not wF (the widths of
// the reduction follow it).
struct Reduction {
  vorsk::Signal* k = nullptr;
  vorsk::Signal* y = nullptr;
  // The operand in fixed point, floor, FixedPoint(wF + wE + 3 + guard,
  // wF + 1 + guard, signed) ("fxpInPostAlignR_X").
  vorsk::Signal* x = nullptr;
  vorsk::Signal* overflow = nullptr;
};
// leadingOne: the significand's leading bit (1 when none is given).
Reduction reduceByConstant(const KernelContext& k, vorsk::Signal* expX, vorsk::Signal* signX, vorsk::Signal* fracX,
                           bool log10Of2, int fractionBits = -1, int guard = 2, vorsk::Signal* leadingOne = nullptr);

// The coefficient tables of the exponentials whose results are rounded to
// nearest: three bits more on the result side than the class's precision
// (the degree of the faithful column), so that the polynomial's error stays
// below a quarter of a unit of the result, which the rounding then keeps
// within one unit of the exact value.
TabGenParams roundedExponentialTableParams(int wF);

// The exponential's table request on the argument (names "expTables",
// "yPPolyEval", "pe"): the polynomial's value at y, the table refused by
// the frame's table condition when it reads more bits than y has.
vorsk::Signal* exponentialPolynomial(const KernelContext& k, const std::string& core, vorsk::Signal* y,
                                     TabGenParams params, const std::string& cacheName);

// The value of an exponential from k and the polynomial's value pe (about
// e^y/2, 2^y/2 or 10^y/2, in [1/2, 1]): its biased exponent e, a signed
// integer, k + bias (+1 when pe reached 1), and its fraction (wF bits)
// truncated from 2 pe (or from pe when it reached 1), or with `rounded`
// rounded to nearest, ties upward, at a guard bit; unless rounded, with
// extraBits more fraction bits (wF + extraBits, truncated).
struct ExpValue {
  vorsk::Signal* e = nullptr;
  vorsk::Signal* fraction = nullptr;
};
ExpValue exponentialValue(const KernelContext& k, const Reduction& r, vorsk::Signal* pe, bool rounded,
                          int extraBits = 0);

// The result of an exponential: its value as above, then the result
// fields, exceptions, +1 for a zero operand and the result word.
vorsk::Signal* exponentialResult(const KernelFront& front, const Reduction& r, vorsk::Signal* pe, bool rounded,
                                 const std::string& name);

// The fields of an exponential's result from its biased exponent e (a
// signed integer) and its fraction F (wF bits): without subnormal handling
// e <= 0 underflows ("expUdf"); with it, 1.F moves right by 1 - e under an
// exponent field of 0 (nothing of it left from e = -wF on). "expOvf": e at
// or above 2^wE - 1.
struct ExpResultFields {
  vorsk::Signal* fraction = nullptr;
  vorsk::Signal* exponent = nullptr;
  vorsk::Signal* overflow = nullptr;
  vorsk::Signal* underflow = nullptr;
};
ExpResultFields exponentialResultFields(const KernelContext& k, vorsk::Signal* e, vorsk::Signal* fraction,
                                        bool subnormals);

// The exception flags of an exponential's result from the operand's flags,
// the initial overflow and the result's overflow and underflow: zero (below
// the range, or -infinity) and infinity. A zero operand raises neither.
struct ExpExceptions {
  vorsk::Signal* zero = nullptr;
  vorsk::Signal* infinity = nullptr;
};
ExpExceptions exponentialExceptions(const KernelContext& k, const std::vector<vorsk::Signal*>& excX,
                                    vorsk::Signal* signX, vorsk::Signal* initialOverflow, const ExpResultFields& fields,
                                    bool underflowOnlyNegative);

// e^0 = 2^0 = 10^0 = 1: a zero operand (a flushed subnormal too) gives the
// fields of +1.
void oneForZeroOperand(const KernelContext& k, ExpResultFields& fields, vorsk::Signal* zeroX);

// The exception code "excREnc" (0 zero, 1 normal, 2 infinity, 3 NaN) from
// "concExc" = NaN, infinity, zero (NaN the most significant).
vorsk::Signal* exceptionCode(const KernelContext& k, vorsk::Signal* nan, vorsk::Signal* infinity, vorsk::Signal* zero);

// The result word: IEEE (a zero with fields 0, an infinity with fraction 0,
// under the sign; NaN with sign 0 and fraction 1), or the code above copies
// of the fields for an FPLib result.
vorsk::Signal* assembleResult(const KernelContext& k, vorsk::Signal* fraction, vorsk::Signal* exponent,
                              vorsk::Signal* sign, vorsk::Signal* code, bool fplib, const std::string& name);

// The logarithms' scheme: x = 2^e (1 + z) with z in [0, 1) (a subnormal x
// normalised first), e times the logarithm of 2 in the base (or e itself)
// plus z P1(z) (or 2z P1(z)), and for x in [1/2, 1) (1 - z) P2(z) alone,
// whose magnitude is rounded half up into the result; ln 1 = +0, ln(+-0) =
// -infinity, ln(+infinity) = +infinity, NaN for NaN and negative x.
struct LogScheme {
  std::string core;
  // The two polynomial records (x outside [1/2, 1), x in it).
  std::vector<std::string> cacheNames;
  std::vector<TabGenParams> params;
  // The bits of the polynomial's value the product reads ("peOR").
  int peWidth = 0;
  int peFraction = 0;
  bool peSigned = false;
  // The multiplicand of P1: 2z instead of z.
  bool twoZ = false;
  // The logarithm of 2 in the base at wF + 2 bits, and the product's
  // name; none when the base is 2.
  enum Constant { NONE, LN2, LOG10_2 };
  Constant constant = NONE;
  std::string termName;
};
// The magnitude of a signed fixed-point sum shifted up to its leading one
// ("normVal"), its sign ("msbUFinalSum") and the biased exponent of the
// leading one ("expRExt", wE + 2 bits, or exponentWidth bits where given).
struct NormalisedSum {
  vorsk::Signal* negative = nullptr;
  vorsk::Signal* magnitude = nullptr;
  vorsk::Signal* exponent = nullptr;
  // The leading zeros of the magnitude (the shift of the normalisation).
  vorsk::Signal* leadingZeros = nullptr;
};
NormalisedSum normaliseSum(const KernelContext& k, vorsk::Signal* finalSum, int exponentWidth = 0);
// The wF bits below the leading one of the magnitude rounded half up at the
// next bit, the carry going into the exponent (whose low wE + 1 bits are
// read): the result's fraction and exponent fields.
void roundHalfUp(const KernelContext& k, vorsk::Signal* exponent, vorsk::Signal* magnitude, vorsk::Signal*& fraction,
                 vorsk::Signal*& exponentField);
// The same with fractionBits bits below the leading one and the exponent
// field of exponentType (its width read above the fraction; the low
// wE + 1 bits of the exponent, or as many as the type has if it is wider).
void roundHalfUp(const KernelContext& k, vorsk::Signal* exponent, vorsk::Signal* magnitude, int fractionBits,
                 vorsk::Type* exponentType, vorsk::Signal*& fraction, vorsk::Signal*& exponentField);

// A floating-point operand's fraction and biased exponent, a subnormal one
// normalised with subnormal handling (its exponent then below 1), and
// "regular or subnormal" (the regular flag without subnormal handling).
// The signal names carry the suffix ("X", "Y").
struct NormalisedOperand {
  vorsk::Signal* fraction = nullptr;
  vorsk::Signal* exponent = nullptr;
  vorsk::Signal* regular = nullptr;
};
NormalisedOperand normalisedOperand(const KernelContext& k, vorsk::Signal* fraction, vorsk::Signal* exponent,
                                    const std::vector<vorsk::Signal*>& exc, bool subnormals, const std::string& suffix);

// The exception flags of a logarithm: zero (x is +1), infinity (x is
// +infinity or a zero) and NaN (x is NaN or negative and not zero).
struct LogExceptions {
  vorsk::Signal* zero = nullptr;
  vorsk::Signal* infinity = nullptr;
  vorsk::Signal* nan = nullptr;
};
LogExceptions logarithmExceptions(const KernelFront& front, vorsk::Signal* x);

vorsk::Signal* logarithm(const KernelFront& front, vorsk::Signal* x, const LogScheme& scheme, const std::string& name);

// ---------------------------------------------------------------- the power cores

// An operand of a power core: its classes (regular including subnormals
// with subnormal handling), its sign and its normalised fields. The
// signal names carry the suffix ("X", "Y").
struct PowerOperand {
  vorsk::Signal* zero = nullptr;
  vorsk::Signal* regular = nullptr;
  vorsk::Signal* infinity = nullptr;
  vorsk::Signal* nan = nullptr;
  vorsk::Signal* sign = nullptr;
  vorsk::Signal* fraction = nullptr;
  vorsk::Signal* exponent = nullptr;
};
PowerOperand powerOperand(const KernelFront& front, const std::string& suffix);

// The fraction bits of ln|x|, of z = y ln|x| and of the exponential's
// argument in the power cores: wF + 10, or wF + wE + 2 from wE = 8 on.
// z's error relative to itself moves the result by as much times |z|, and
// |z| reaches about 2^(wE - 1) before the result overflows or underflows;
// a fixed ten guard bits left 3 units of error at (11,23) and more above
// (2^2042 to the power -1 at (12,23) came out 2 units below 2^-2042).
int powerFractionBits(int wE, int wF);

// The precision class of the power cores' logarithm tables: their
// polynomials must be as precise as z, so the class of
// powerFractionBits - 10 (the widest class at most; a class wider than
// wF reads f with zero bits below it).
int powerLogTableWidth(int wE, int wF);

// The formats the power cores cannot serve (empty when they can): a
// fraction above 52, or wE + wF above 64, where z needs more bits than the
// widest logarithm tables hold (63; measured against MPFR, 1.4 units at
// (12,52), 4.4 at (16,52)).
std::string powerFormatCondition(unsigned wE, unsigned wF);

// ln|x| of a normalised operand (fraction fx, biased exponent ex) with
// powerFractionBits(wE, wF) fraction bits: e ln 2 + f P1(f), or (1 - f) P2(f) for |x| in
// [1/2, 1), rounded half up once. Its sign (negative below 1; none unless
// x is regular or subnormal), its fraction (Fraction(powerFractionBits))
// and its
// biased exponent (signed, at least wE + 1 bits and wide enough for the
// logarithm of an x next to 1, about 2^-(wF + 1), at any bias).
struct PowerLog {
  vorsk::Signal* sign = nullptr;
  vorsk::Signal* fraction = nullptr;
  vorsk::Signal* exponent = nullptr;
};
PowerLog powerLogarithm(const KernelContext& k, const std::string& core, vorsk::Signal* fx, vorsk::Signal* ex,
                        vorsk::Signal* regularX, TabGenParams outside, TabGenParams inside);

// The product of y's significand and 1.f of ln|x|: whether it reached 2
// ("prodNormBit") and the powerFractionBits fraction bits after its
// leading one.
struct PowerProduct {
  vorsk::Signal* normBit = nullptr;
  vorsk::Signal* fraction = nullptr;
};
PowerProduct powerProduct(const KernelContext& k, vorsk::Signal* significand, vorsk::Signal* logarithm);

// e^z for z = +-1.f 2^(exponent - bias) (f of powerFractionBits, the sign
// given): the exponentials' reduction and polynomial at these widths, and
// the result fields (subnormal results truncated with subnormal handling);
// the initial overflow: |z| of 2^(wE + 1) or more.
struct PowerExp {
  ExpResultFields fields;
  vorsk::Signal* initialOverflow = nullptr;
};
PowerExp powerExponential(const KernelContext& k, const std::string& core, vorsk::Signal* fraction,
                          vorsk::Signal* exponent, vorsk::Signal* sign, bool subnormals, TabGenParams params);

// x^1 is x itself: where `itself` holds (a normal x with the exponent 1,
// or a subnormal one with subnormal handling) the power takes the
// operand's own fields and sign, and none of the numerical underflow and
// overflow cases (the truncated e^(ln x) came out one unit below x for
// about half the x, and the smallest subnormal as a zero).
void operandItself(const KernelContext& k, const KernelFront& front, vorsk::Signal* itself, ExpResultFields& fields,
                   vorsk::Signal*& zero, vorsk::Signal*& infinity, vorsk::Signal*& sign);

// The result word of a power core: the fields, +1 where `one` is set, the
// exception code from the classes NaN, infinity, zero, under the sign.
vorsk::Signal* powerResult(const KernelContext& k, const ExpResultFields& fields, vorsk::Signal* one,
                           vorsk::Signal* nan, vorsk::Signal* infinity, vorsk::Signal* zero, vorsk::Signal* sign,
                           bool fplib, const std::string& name);

} // namespace nomora
