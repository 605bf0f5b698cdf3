/*
 * Implements interned numbers, strings and tuples: how they are made, ordered, converted, printed
 * and parsed. A getter builds a probe on the stack and hands it to the context's internValue; each
 * class supplies before and createOnHeap so that a probe can be ordered against stored values and
 * turned into a heap value. Numbers are GMP floats that pass through exact integer forms, so
 * printing and scaling start from every stored bit. Parsers end in the same getters, and on bad
 * text set failbit and return an empty reference. Nested tuple parses share per-thread state that
 * bounds their depth and element count.
 */
#include "vorsk/corevalues.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "vorsk/context.h"
#include "vorsk/value_prefixes.h"
#include "vorsk/log.h"

namespace vorsk {

namespace {

// Numbers made from machine integers and doubles get this precision; every
// such value fits it exactly.
constexpr mp_bitcnt_t kDefaultPrecision = 64;

// The prefixes of each kind come from the generated vocabulary tables.


// RAII holder of a GMP integer.
struct Mpz {
  Mpz() { mpz_init(v); }
  ~Mpz() { mpz_clear(v); }
  // A plain copy would share the limb pointer inside mpz_t, and both destructors would then free
  // it.
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  mpz_t v;
};

// The stored number as an integer M and a count F of fraction bits, with
// number = M / 2^F, exactly (read from the float's limbs, so no bit below the
// nominal precision is lost). F is a multiple of the limb size.
long exactParts(mpf_srcptr x, mpz_ptr m) {
  // GMP keeps the sign in _mp_size, whose magnitude is the limb count, while _mp_exp counts the
  // limbs before the radix point.
  mp_size_t size = x->_mp_size;
  if (size == 0) {
    mpz_set_ui(m, 0);
    return 0;
  }
  mpz_t view;
  // The view borrows the float's limbs and must not be cleared; mpz_set copies them, so callers
  // may change m without touching the number.
  mpz_set(m, mpz_roinit_n(view, x->_mp_d, size));
  mp_size_t limbs = size < 0 ? -size : size;
  // With 64-bit limbs, 1.5 has two limbs, one of them before the point, so F = 64 * (2 - 1) = 64
  // and M = 3 * 2^63. F is negative when low zero limbs are not stored: 2^64 held as one limb with
  // exponent 2 gives M = 1 and F = -64.
  return static_cast<long>(GMP_NUMB_BITS) * (static_cast<long>(limbs) - static_cast<long>(x->_mp_exp));
}

// out = z * 2^shift, exactly, at a precision of at least minPrecision bits
// and at least z's size.
void setExact(mpf_t out, mpz_srcptr z, long shift, mp_bitcnt_t minPrecision) {
  // Sizing the float by z's bit length keeps mpf_set_z from truncating, and the shift then changes
  // just the exponent. The function initialises out itself, so the caller passes an uninitialised
  // mpf_t and must clear it afterwards.
  mp_bitcnt_t bits = mpz_sizeinbase(z, 2);
  mpf_init2(out, std::max(minPrecision, bits));
  mpf_set_z(out, z);
  if (shift > 0)
    mpf_mul_2exp(out, out, static_cast<mp_bitcnt_t>(shift));
  else if (shift < 0)
    mpf_div_2exp(out, out, static_cast<mp_bitcnt_t>(-shift));
}

bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
// Accepts lower case only, since the number parser lowers each character before testing it.
bool isHexDigit(int c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f'); }

// Exponent digits stop counting here: no text long enough to bring such an
// exponent back into range fits in memory.
constexpr long kExponentSaturation = 1L << 50;

// The keyed error of a number text whose value is beyond the exponent
// limit; a long text is shortened.
void logExponentOutOfRange(std::string written) {
  // A text of 41 or more characters becomes 37 characters plus the dots, 40 in total; the
  // parameter is taken by value so that it can be cut here.
  if (written.size() > 40) {
    written.resize(37);
    written += "...";
  }
  log::error("VALUE_NUMBER_EXPONENT_OUT_OF_RANGE",
             log::LogParams("limit", NumberValue::kMaxParsedExponent) % log::LogParams("number", written));
}

// Depth of nested tuples being parsed on this thread.
thread_local int tTupleParseDepth = 0;

// What the parse of one value text has built so far on this thread (held
// by its outermost tuple): the element slots of every tuple built, and the
// units (TupleValue::kMaxParsedElements) of each value built, for the tuples
// that hold it. Every value in the map is held by a tuple still being
// parsed, so no address in it is reused while the parse lasts.
struct TupleParseBudget {
  std::uint64_t slots = 0;
  std::unordered_map<const Value*, std::uint64_t> units;
};
thread_local TupleParseBudget* tTupleParseBudget = nullptr;

// The allowance shared by many parses (ParsedElementBudget), if any.
thread_local ParsedElementBudget* tParsedElementBudget = nullptr;

// The units of an element beyond its slot: a tuple's own units, one per 16
// bytes of a scalar's text, none for an empty element.
std::uint64_t extraUnits(TupleParseBudget& budget, const Value* element) {
  // Looking the element up first means that a scalar is printed once per parse, however many slots
  // hold it, and that a nested tuple is charged the units recorded when its own parse ended.
  if (element == nullptr) return 0;
  const auto known = budget.units.find(element);
  if (known != budget.units.end()) return known->second;
  // Integer division makes short scalars free: 15 characters cost 0 units and 40 characters cost
  // 2.
  const std::uint64_t units = element->toString().size() / 16;
  budget.units.emplace(element, units);
  return units;
}

// The units of a tuple of these elements: its slots, plus the extra units of
// each element for every slot that holds it (the elements the tuple holds
// when every repeat is expanded). Stops counting past limit.
std::uint64_t tupleUnits(TupleParseBudget& budget, const std::vector<ValueRefBase<Value>>& elements,
                         std::uint64_t limit) {
  // For ((1 2) ^3) the inner tuple has 2 units, so the outer one has 3 slots plus 3 * 2, which is
  // 9. The loop condition keeps units within limit, so the subtraction below does not wrap.
  std::uint64_t units = elements.size();
  std::size_t i = 0;
  while (i < elements.size() && units <= limit) {
    // Equal neighbours are counted as one run by pointer, so a long repeat costs a single map
    // lookup.
    std::size_t run = 1;
    while (i + run < elements.size() && elements[i + run].get_ptr() == elements[i].get_ptr()) ++run;
    const std::uint64_t extra = extraUnits(budget, elements[i].get_ptr());
    // Compared without forming run * extra, which could overflow: past the
    // limit is all that matters.
    if (extra != 0 && run > (limit - units) / extra) return limit + 1;
    units += run * extra;
    i += run;
  }
  return units;
}

} // namespace

// ---------------------------------------------------------------- numbers

const ValueMetaData NumberValue::sMetaData = {internal::gNumberValuePrefixes,
                                               internal::kNumberValuePrefixesCount};

// Swapping takes over the caller's limbs and precision without copying. The caller is left with
// the fresh zero made here, which it must still clear.
NumberValue::NumberValue(Context* ctx, bool special, mpf_t number) : PureValue(ctx), mSpecial(special) {
  mpf_init2(mNumber, kDefaultPrecision);
  mpf_swap(mNumber, number);
}

NumberValue::~NumberValue() { mpf_clear(mNumber); }

// The probe takes the content of number, so callers cannot read their value afterwards but still
// have to clear the variable.
ValueRefBase<NumberValue> NumberValue::getImpl(bool special, mpf_t number, Context* ctx) {
  VORSK_ASSERT(ctx);
  NumberValue probe(ctx, special, number);
  return static_ref_cast<ValueRefBase<NumberValue>>(ctx->internValue(&probe));
}

ValueRefBase<NumberValue> NumberValue::get(int value, Context* ctx) {
  VORSK_ASSERT(ctx);
  mpf_t number;
  mpf_init2(number, kDefaultPrecision);
  mpf_set_si(number, value);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::get(double value, Context* ctx) {
  VORSK_ASSERT(ctx);
  mpf_t number;
  mpf_init2(number, kDefaultPrecision);
  bool special = !std::isfinite(value);
  if (std::isnan(value))
    mpf_set_si(number, 0);
  else if (std::isinf(value))
    mpf_set_si(number, value > 0 ? 1 : -1);
  else
    mpf_set_d(number, value);
  ValueRefBase<NumberValue> result = getImpl(special, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::get(const mpz_t value, Context* ctx) {
  VORSK_ASSERT(ctx);
  mpf_t number;
  // A minimum of 1 bit leaves the precision to the integer's own size, so a value of several
  // hundred bits is kept exactly.
  setExact(number, value, 0, 1);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::get(const mpf_t value, Context* ctx) {
  VORSK_ASSERT(ctx);
  mpf_t number;
  // The copy gets the source's own precision, so mpf_set has room for its limbs. The source is
  // const and cannot be handed to getImpl, which would swap its content away.
  mpf_init2(number, mpf_get_prec(value));
  mpf_set(number, value);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::fromInt64(std::int64_t value, unsigned fractionBits, Context* ctx) {
  VORSK_ASSERT(ctx);
  Mpz z;
  // Built from two 32-bit halves because mpz_set_si takes a long, which may have 32 bits. The high
  // half keeps the sign and the low half is added unsigned: -1 becomes -1 * 2^32 + 4294967295 =
  // -1.
  mpz_set_si(z.v, value >> 32);
  mpz_mul_2exp(z.v, z.v, 32);
  mpz_add_ui(z.v, z.v, static_cast<std::uint32_t>(value));
  mpf_t number;
  // A negative shift divides by 2^fractionBits, so value 3 with 1 fraction bit gives 1.5.
  setExact(number, z.v, -static_cast<long>(fractionBits), kDefaultPrecision);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::fromUInt64(std::uint64_t value, unsigned fractionBits, Context* ctx) {
  VORSK_ASSERT(ctx);
  Mpz z;
  // The shift is on an unsigned value, so a set top bit counts as 2^63 and not as a sign.
  mpz_set_ui(z.v, static_cast<unsigned long>(value >> 32));
  mpz_mul_2exp(z.v, z.v, 32);
  mpz_add_ui(z.v, z.v, static_cast<std::uint32_t>(value));
  mpf_t number;
  setExact(number, z.v, -static_cast<long>(fractionBits), kDefaultPrecision);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

ValueRefBase<NumberValue> NumberValue::fromMPZ(const mpz_t value, unsigned fractionBits, Context* ctx) {
  VORSK_ASSERT(ctx);
  mpf_t number;
  setExact(number, value, -static_cast<long>(fractionBits), 1);
  ValueRefBase<NumberValue> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

// Also true for -inf, whose code is -1, and false for NaN, whose code is 0.
bool NumberValue::isNegative() const { return mpf_sgn(mNumber) < 0; }

// The special flag is tested first because the stored codes 1, -1 and 0 would otherwise pass as
// integers.
bool NumberValue::isInteger() const { return !mSpecial && mpf_integer_p(mNumber); }

bool NumberValue::isInt() const { return isInteger() && mpf_fits_sint_p(mNumber); }

int NumberValue::toInt() const {
  // The fit test ignores the fraction and mpf_get_si drops it, so 2.9 gives 2 and -2.9 gives -2.
  // Numbers outside the int range are clamped to its nearer end.
  if (mpf_fits_sint_p(mNumber)) return static_cast<int>(mpf_get_si(mNumber));
  return mpf_sgn(mNumber) > 0 ? INT_MAX : INT_MIN;
}

double NumberValue::toDouble() const {
  if (mSpecial) {
    int code = mpf_sgn(mNumber);
    if (code < 0) return -HUGE_VAL;
    if (code > 0) return HUGE_VAL;
    return std::nan("");
  }
  // mpf_get_d truncates toward zero when the number has more bits than a double can hold.
  return mpf_get_d(mNumber);
}

void NumberValue::toScaledMPZ(mpz_t out, int scale) const {
  Mpz m;
  long fraction = exactParts(mNumber, m.v);
  // The wanted result is number * 2^scale = M * 2^(scale - F). A shift of 0 or more is exact, and
  // a negative one drops bits and needs rounding.
  long shift = static_cast<long>(scale) - fraction;
  if (shift >= 0) {
    mpz_mul_2exp(out, m.v, static_cast<mp_bitcnt_t>(shift));
    return;
  }
  // Round |m| / 2^k to nearest, halves up, then restore the sign.
  mp_bitcnt_t k = static_cast<mp_bitcnt_t>(-shift);
  // Rounding works on the magnitude, so halves move away from zero for both signs. One extra bit
  // is kept, 1 is added and that bit is dropped: 2.5 as M = 5 with k = 1 gives 5, then 6, then 3,
  // and -2.5 gives -3. As k is at least 1 here, k - 1 is a valid shift.
  bool negative = mpz_sgn(m.v) < 0;
  mpz_abs(m.v, m.v);
  mpz_tdiv_q_2exp(out, m.v, k - 1);
  mpz_add_ui(out, out, 1);
  mpz_tdiv_q_2exp(out, out, 1);
  if (negative) mpz_neg(out, out);
}

std::int64_t NumberValue::toInt64(int scale) const {
  Mpz z;
  toScaledMPZ(z.v, scale);
  // GMP stores a magnitude, so negative numbers are turned into two's complement by hand: 3
  // becomes ~3 + 1, which is -3. Only the lowest limb is read, so with 64-bit limbs a larger
  // result wraps modulo 2^64, and 2^64 + 5 gives 5.
  std::uint64_t magnitude = static_cast<std::uint64_t>(mpz_getlimbn(z.v, 0));
  if (mpz_sgn(z.v) < 0) magnitude = ~magnitude + 1;
  return static_cast<std::int64_t>(magnitude);
}

// Writes an integer M and returns a fraction bit count F with number = M / 2^F. out may be null
// when just the count is wanted.
std::int32_t NumberValue::toUpscaledMPZ(mpz_t out, bool minimal) const {
  Mpz m;
  long fraction = exactParts(mNumber, m.v);
  // Zero must leave early: it has no set bit, so the scan below would return the largest bit count
  // instead of a usable shift.
  if (mpz_sgn(m.v) == 0) {
    if (out) mpz_set_ui(out, 0);
    return 0;
  }
  if (minimal) {
    // Dropping the trailing zero bits makes M odd. 1.5 ends as M = 3 with F = 1, and 12 ends as M
    // = 3 with F = -2, so the returned count can be negative.
    mp_bitcnt_t zeros = mpz_scan1(m.v, 0);
    mpz_tdiv_q_2exp(m.v, m.v, zeros);
    fraction -= static_cast<long>(zeros);
  } else {
    // The number times 2^P for its precision P; more fraction bits when the
    // number holds bits below 2^-P, so M stays exact.
    long precision = static_cast<long>(mpf_get_prec(mNumber));
    if (precision > fraction) {
      mpz_mul_2exp(m.v, m.v, static_cast<mp_bitcnt_t>(precision - fraction));
      fraction = precision;
    }
  }
  if (out) mpz_set(out, m.v);
  return static_cast<std::int32_t>(fraction);
}

// Returns the integer bits and the fraction bits of the shortest form. 2.5 is M = 5 with F = 1,
// which is 3 bits long and gives {2, 1}; 12 is M = 3 with F = -2 and gives {4, -2}. A positive
// number gets no sign bit.
std::pair<int, int> NumberValue::getBitWidths() const {
  Mpz m;
  int fraction = toUpscaledMPZ(m.v, true);
  long length;
  if (mpz_sgn(m.v) >= 0) {
    length = mpz_sgn(m.v) == 0 ? 1 : static_cast<long>(mpz_sizeinbase(m.v, 2));
  } else {
    // A negative M takes a sign bit plus the bits of |M| - 1, as in two's complement: for -3 that
    // is 1 + 2 = 3 bits.
    Mpz t;
    mpz_neg(t.v, m.v);
    mpz_sub_ui(t.v, t.v, 1);
    length = 1 + (mpz_sgn(t.v) == 0 ? 1 : static_cast<long>(mpz_sizeinbase(t.v, 2)));
  }
  return {static_cast<int>(length - fraction), fraction};
}

const ValueMetaData& NumberValue::getMetaData() const { return sMetaData; }

bool NumberValue::before(const Value* rhs) const {
  VORSK_ASSERT(typeid(NumberValue) == typeid(*rhs));
  const NumberValue* other = static_cast<const NumberValue*>(rhs);
  // Special values sort after ordinary ones, which keeps +inf, stored as 1, distinct from the
  // number 1. Precision is not compared, so equal numbers of different precision count as the same
  // value.
  if (mSpecial != other->mSpecial) return !mSpecial;
  return mpf_cmp(mNumber, other->mNumber) < 0;
}

// The constructor swaps the number out, which leaves this object holding zero. Call it on a probe
// that is no longer needed for comparing, not on a stored value.
Value* NumberValue::createOnHeap() { return new NumberValue(mContext, mSpecial, mNumber); }

void NumberValue::print(std::ostream& os) const {
  if (mSpecial) {
    int code = mpf_sgn(mNumber);
    os << (code == 0 ? "+nan" : code < 0 ? "-inf" : "+inf");
    return;
  }
  if (isInt()) {
    os << mpf_get_si(mNumber);
    return;
  }
  // 0.D1D2...Dn x 16^X, written as D1.D2...Dn x 2^(4X-4).
  Mpz m;
  // F is a multiple of the limb size, so fraction / 4 below is a whole number of hex digits. 1.5
  // gives the digits 18000000000000000, 17 of them, with F = 64, so exponent16 = 17 - 16 = 1 and
  // the output is 0x1.8p+0.
  long fraction = exactParts(mNumber, m.v);
  bool negative = mpz_sgn(m.v) < 0;
  mpz_abs(m.v, m.v);
  // The two extra characters leave room for a sign and the terminating null; the string is cut
  // back to the real length afterwards.
  std::string digits(mpz_sizeinbase(m.v, 16) + 2, '\0');
  mpz_get_str(digits.data(), 16, m.v);
  digits.resize(std::char_traits<char>::length(digits.c_str()));
  long exponent16 = static_cast<long>(digits.size()) - fraction / 4;
  // Zero was already printed as an int, so at least one nonzero digit remains and digits[0]
  // exists. The exponent has to be taken from the length before this trim.
  digits.erase(digits.find_last_not_of('0') + 1);
  long binaryExponent = 4 * exponent16 - 4;
  if (negative) os << '-';
  os << "0x" << static_cast<char>(std::toupper(static_cast<unsigned char>(digits[0])));
  if (digits.size() > 1) os << '.' << digits.substr(1);
  if (binaryExponent < 0)
    os << "p-" << -binaryExponent;
  else
    os << "p+" << binaryExponent;
}

ValueRefBase<Value> NumberValue::parse(Context* ctx, std::istream& is) {
  std::istream::sentry skip(is);
  if (!skip) {
    is.setstate(std::ios::failbit);
    return ValueRefBase<Value>();
  }
  std::string text;
  // States: 0 start, 1 sign, 2 decimal digits, 3 after 0x, 4 hex digits, 5 after the point, 6
  // fraction digits, 7 after p, 8 exponent sign, 9 exponent digits, 10 letters of a name. The
  // exponent sign is required, and so is a sign before inf or nan.
  int state = 0;
  int exponentSign = 1;
  long exponent = 0;
  long fractionDigits = 0;
  while (true) {
    int raw = is.peek();
    if (raw == std::char_traits<char>::eof()) break;
    int c = std::tolower(raw);
    int next = -1;
    if (state == 0 && (c == '+' || c == '-')) {
      text.push_back(static_cast<char>(c));
      next = 1;
    } else if (state <= 2 && isAsciiDigit(c)) {
      text.push_back(static_cast<char>(c));
      next = 2;
    } else if (state <= 2 && c == 'x' && (text == "0" || text == "-0")) {
      // Drops the 0 of the prefix, so that text holds just an optional minus and the hex digits
      // from here on. The point is not stored either; fractionDigits remembers its place.
      text.pop_back();
      next = 3;
    } else if (state <= 2 && isAsciiLetter(c) && (text == "+" || text == "-")) {
      text.push_back(static_cast<char>(c));
      next = 10;
    } else if ((state == 3 || state == 4) && isHexDigit(c)) {
      text.push_back(static_cast<char>(c));
      next = 4;
    } else if ((state == 3 || state == 4) && c == '.') {
      next = 5;
    } else if ((state == 5 || state == 6) && isHexDigit(c)) {
      text.push_back(static_cast<char>(c));
      ++fractionDigits;
      next = 6;
    } else if (state >= 3 && state <= 6 && c == 'p') {
      next = 7;
    } else if (state == 7 && (c == '+' || c == '-')) {
      exponentSign = c == '+' ? 1 : -1;
      next = 8;
    } else if ((state == 8 || state == 9) && isAsciiDigit(c)) {
      // Saturates far beyond any exponent that digits could bring back
      // into range, so it never overflows.
      if (exponent < kExponentSaturation) exponent = exponent * 10 + (c - '0');
      next = 9;
    } else if (state == 10 && isAsciiLetter(c)) {
      text.push_back(static_cast<char>(c));
      next = 10;
    }
    if (next < 0) break;
    // A character is consumed only once a transition accepted it, so the first one that does not
    // belong, such as a closing parenthesis, stays for the caller.
    is.get();
    state = next;
  }
  // Stopping in another state means that a part is missing, as in a lone sign, 0x, 0x1. or 0x1p+.
  if (state != 2 && state != 4 && state != 6 && state != 9 && state != 10) {
    is.setstate(std::ios::failbit);
    return ValueRefBase<Value>();
  }
  // Peeking at the end of the text sets eofbit. It is cleared because a number that ends there is
  // complete, and a later read or check would otherwise see a failed stream.
  if (is.eof()) is.clear(is.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  mpf_t number;
  if (state == 10) {
    // Uses the codes of get(double). Letters were lowered while reading, so +INF is accepted, but
    // -nan is refused.
    int code;
    if (text == "+inf")
      code = 1;
    else if (text == "-inf")
      code = -1;
    else if (text == "+nan")
      code = 0;
    else {
      is.setstate(std::ios::failbit);
      return ValueRefBase<Value>();
    }
    mpf_init2(number, kDefaultPrecision);
    mpf_set_si(number, code);
    ValueRefBase<Value> result = getImpl(true, number, ctx);
    mpf_clear(number);
    return result;
  }
  bool negative = !text.empty() && text[0] == '-';
  // mpz_set_str does not accept a leading plus, so the sign is removed and applied after the
  // conversion.
  std::string digits = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
  // 0xp+3 reaches an accepting state without a single digit and is caught here.
  if (digits.empty()) {
    is.setstate(std::ios::failbit);
    return ValueRefBase<Value>();
  }
  // A decimal integer with this many significant digits is at least
  // 10^(d-1) > 2^(3.3(d-1)): refused before its costly conversion.
  if (state == 2 && static_cast<long>(digits.size() - std::min(digits.size(), digits.find_first_not_of('0'))) - 1 >
                        kMaxParsedExponent * 10 / 33) {
    logExponentOutOfRange(text);
    is.setstate(std::ios::failbit);
    return ValueRefBase<Value>();
  }
  Mpz z;
  mpz_set_str(z.v, digits.c_str(), state == 2 ? 10 : 16);
  if (negative) mpz_neg(z.v, z.v);
  // Each hex digit after the point is worth 4 bits. 0x2.8p+1 is read as 0x28 = 40 with shift 1 - 4
  // = -3, which gives 40 / 8 = 5.
  long shift = state == 2 ? 0 : exponentSign * exponent - 4 * fractionDigits;
  // The limit is on the value, not on the exponent as written: 0x21p+16777216
  // is 0x2.1p+16777220 and refused either way, 0x0.1p-16777212 is
  // 0x1p-16777216 and accepted either way, and zero has no exponent.
  if (mpz_sgn(z.v) != 0) {
    // This is the exponent of the leading bit: for 40 with shift -3 it is 6 - 1 - 3 = 2, matching
    // 5 = 1.25 * 2^2.
    long binaryExponent = static_cast<long>(mpz_sizeinbase(z.v, 2)) - 1 + shift;
    if (binaryExponent < -kMaxParsedExponent || binaryExponent > kMaxParsedExponent) {
      logExponentOutOfRange(state == 2 ? text
                                       : "0x" + text + "p" + (exponentSign < 0 ? "-" : "+") +
                                             std::to_string(exponent));
      is.setstate(std::ios::failbit);
      return ValueRefBase<Value>();
    }
  }
  // A long text raises the stored precision above 64 bits, at 4 bits for each character. That also
  // affects toUpscaledMPZ, whose non-minimal form scales by the precision.
  setExact(number, z.v, shift, std::max<mp_bitcnt_t>(kDefaultPrecision, 4 * text.size()));
  ValueRefBase<Value> result = getImpl(false, number, ctx);
  mpf_clear(number);
  return result;
}

// ---------------------------------------------------------------- strings

const ValueMetaData StringValue::sMetaData = {internal::gStringValuePrefixes,
                                               internal::kStringValuePrefixesCount};

ValueRefBase<StringValue> StringValue::get(const std::string& text, Context* ctx) {
  VORSK_ASSERT(ctx);
  StringValue probe(ctx, text);
  return static_ref_cast<ValueRefBase<StringValue>>(ctx->internValue(&probe));
}

const ValueMetaData& StringValue::getMetaData() const { return sMetaData; }

bool StringValue::before(const Value* rhs) const {
  VORSK_ASSERT(typeid(StringValue) == typeid(*rhs));
  return mText < static_cast<const StringValue*>(rhs)->mText;
}

// Copies the text, so unlike the number and tuple versions it leaves this object intact.
Value* StringValue::createOnHeap() { return new StringValue(mContext, mText); }

void StringValue::printText(std::ostream& os, const std::string& text) {
  // Text is written bare when it is a letter followed by letters, digits or underscores: a_1 stays
  // bare, while 1a, a b and the empty text are quoted. The empty text needs its quotes, as parse
  // would otherwise find nothing to read.
  bool bare = !text.empty() && isAsciiLetter(static_cast<unsigned char>(text[0]));
  for (std::size_t i = 1; bare && i < text.size(); ++i) {
    int c = static_cast<unsigned char>(text[i]);
    bare = isAsciiLetter(c) || isAsciiDigit(c) || c == '_';
  }
  if (bare)
    os << text;
  else
    os << '"' << ReadWriteWithDelim('"', text);
}

void StringValue::print(std::ostream& os) const { printText(os, mText); }

ValueRefBase<Value> StringValue::parse(Context* ctx, std::istream& is) {
  std::string text;
  readIdentifier(is, text);
  // No identifier was found, so the text has to be in quotes. A quoted empty string is valid and
  // passes the stream check below.
  if (text.empty()) {
    readLiteral(is, "\"");
    if (is) is >> ReadWriteWithDelim('"', &text);
  }
  if (!is) return ValueRefBase<Value>();
  return StringValue::get(text, ctx);
}

// ---------------------------------------------------------------- tuples

const ValueMetaData TupleValue::sMetaData = {internal::gTupleValuePrefixes,
                                              internal::kTupleValuePrefixesCount};

// An empty element makes the whole result empty; PureTupleValue::get is the one that accepts empty
// elements. ctx must not be null.
ValueRefBase<TupleValue> TupleValue::get(const Elements& elements, Context* ctx) {
  bool pure = true;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& element = elements[i];
    // A run of one element (a repeat) is looked at once.
    if (i > 0 && element.get_ptr() == elements[i - 1].get_ptr()) continue;
    if (!element.valid()) return ValueRefBase<TupleValue>();
    if (pure && !internal::isPureValue(element.get_ptr())) pure = false;
  }
  // A tuple of pure elements is built as a PureTupleValue whichever getter was called, so the same
  // elements do not end up under two classes.
  if (pure) {
    PureTupleValue probe(ctx, elements);
    return static_ref_cast<ValueRefBase<TupleValue>>(ctx->internValue(&probe));
  }
  TupleValue probe(ctx, elements);
  return static_ref_cast<ValueRefBase<TupleValue>>(ctx->internValue(&probe));
}

ValueRefBase<const TupleValue> TupleValue::get(const std::vector<ValueRefBase<const Value>>& elements,
                                               Context* ctx) {
  Elements converted;
  converted.reserve(elements.size());
  for (const auto& element : elements)
    converted.emplace_back(FromPtr<Value>(const_cast<Value*>(element.get_ptr())));
  return get(converted, ctx);
}

ValueRefBase<TupleValue> TupleValue::get(Context* ctx) { return get(Elements(), ctx); }
ValueRefBase<TupleValue> TupleValue::get(const ValueRefBase<Value>& a, Context* ctx) { return get(Elements{a}, ctx); }
ValueRefBase<TupleValue> TupleValue::get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b, Context* ctx) {
  return get(Elements{a, b}, ctx);
}
ValueRefBase<TupleValue> TupleValue::get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                         const ValueRefBase<Value>& c, Context* ctx) {
  return get(Elements{a, b, c}, ctx);
}
ValueRefBase<TupleValue> TupleValue::get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                         const ValueRefBase<Value>& c, const ValueRefBase<Value>& d, Context* ctx) {
  return get(Elements{a, b, c, d}, ctx);
}
ValueRefBase<TupleValue> TupleValue::get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                         const ValueRefBase<Value>& c, const ValueRefBase<Value>& d,
                                         const ValueRefBase<Value>& e, Context* ctx) {
  return get(Elements{a, b, c, d, e}, ctx);
}

// An index past the end throws std::out_of_range, while maybeAt returns an empty reference.
ValueRefBase<Value> TupleValue::at(std::size_t index) { return mElements.at(index); }
ValueRefBase<const Value> TupleValue::at(std::size_t index) const { return mElements.at(index); }
ValueRefBase<Value> TupleValue::maybeAt(std::size_t index) {
  return index < mElements.size() ? mElements[index] : ValueRefBase<Value>();
}
ValueRefBase<const Value> TupleValue::maybeAt(std::size_t index) const {
  return index < mElements.size() ? ValueRefBase<const Value>(mElements[index]) : ValueRefBase<const Value>();
}

// Stops with an empty result at the first element that is empty or does not resolve. The result
// goes through get, so it becomes a pure tuple once its resolved elements are all pure.
ValueRefBase<Value> TupleValue::resolve(Design* design) const {
  Elements resolved;
  resolved.reserve(mElements.size());
  for (const auto& element : mElements) {
    if (!element.valid()) return ValueRefBase<Value>();
    resolved.push_back(element->resolve(design));
    if (!resolved.back().valid()) return ValueRefBase<Value>();
  }
  return get(resolved, mContext);
}

const ValueMetaData& TupleValue::getMetaData() const { return sMetaData; }

// Orders by size and then by element address, which suffices for interning because equal elements
// of one context are the same object. The order follows memory layout and can differ between runs;
// use deepBefore where the order must depend on content.
bool TupleValue::before(const Value* rhs) const {
  VORSK_ASSERT(typeid(TupleValue) == typeid(*rhs) || typeid(PureTupleValue) == typeid(*rhs));
  const TupleValue* other = static_cast<const TupleValue*>(rhs);
  if (mElements.size() != other->mElements.size()) return mElements.size() < other->mElements.size();
  for (std::size_t i = 0; i < mElements.size(); ++i) {
    const Value* a = mElements[i].get_ptr();
    const Value* b = other->mElements[i].get_ptr();
    if (a != b) return std::less<const Value*>()(a, b);
  }
  return false;
}

// Lexicographic order by content: the first differing element decides, an empty one sorts before a
// present one, and a tuple that is a prefix of another comes first, as (1) before (1 2).
bool TupleValue::deepBefore(const Value* rhs) const {
  VORSK_ASSERT(typeid(TupleValue) == typeid(*rhs) || typeid(PureTupleValue) == typeid(*rhs));
  const TupleValue* other = static_cast<const TupleValue*>(rhs);
  std::size_t common = std::min(mElements.size(), other->mElements.size());
  for (std::size_t i = 0; i < common; ++i) {
    const ValueRefBase<Value>& a = mElements[i];
    const ValueRefBase<Value>& b = other->mElements[i];
    if (a.get_ptr() == b.get_ptr()) continue;
    if (!a.valid()) return true;
    if (!b.valid()) return false;
    return DeepValueCmp()(a, b);
  }
  return mElements.size() < other->mElements.size();
}

// Moves the elements out, so this object is an empty tuple afterwards and can no longer serve as a
// search key.
Value* TupleValue::createOnHeap() { return new TupleValue(mContext, std::move(mElements)); }

void TupleValue::print(std::ostream& os) const {
  os << '(';
  std::size_t i = 0;
  while (i < mElements.size()) {
    std::size_t run = 1;
    while (i + run < mElements.size() && mElements[i + run].get_ptr() == mElements[i].get_ptr()) ++run;
    // Runs of four or more are shortened: (7 7 7 7 7) prints as (7 ^5), while three in a row are
    // written out. The count includes the element shown, as parse expects.
    std::size_t shown = run >= 4 ? 1 : run;
    for (std::size_t k = 0; k < shown; ++k) {
      if (i + k > 0) os << ' ';
      os << mElements[i];
    }
    if (run >= 4) os << " ^" << run;
    i += run;
  }
  os << ')';
}

ValueRefBase<Value> TupleValue::parse(Context* ctx, std::istream& is) {
  // The outermost tuple of a parse holds the budget of the whole value.
  TupleParseBudget ownBudget;
  // Counts the nesting and publishes the budget for the duration of this call. The outer pointer
  // is saved before the constructor body can replace it, and the destructor undoes both on every
  // return path, so a refused text leaves no state behind for the next parse on this thread.
  struct DepthGuard {
    TupleParseBudget* outer = tTupleParseBudget;
    explicit DepthGuard(TupleParseBudget* own) {
      if (++tTupleParseDepth == 1) tTupleParseBudget = own;
    }
    ~DepthGuard() {
      --tTupleParseDepth;
      tTupleParseBudget = outer;
    }
  } guard(&ownBudget);
  // In a nested call this is the outermost tuple's budget, and the local one stays unused.
  TupleParseBudget& budget = *tTupleParseBudget;
  const bool outermost = tTupleParseDepth == 1;
  // Each nesting level is a recursive call through Value::parse, so this limit also bounds stack
  // use.
  if (tTupleParseDepth > kMaxParseDepth) {
    log::error("VALUE_TUPLE_NESTING_TOO_DEEP", log::LogParams("limit", kMaxParseDepth));
    is.setstate(std::ios::failbit);
    return ValueRefBase<Value>();
  }
  constexpr std::uint64_t ownLimit = static_cast<std::uint64_t>(kMaxParsedElements);
  // The shared allowance, when one is in force, may leave less than the
  // value's own limit.
  ParsedElementBudget* shared = tParsedElementBudget;
  // The shared allowance is charged only when an outermost tuple is done, so the nested tuples of
  // one value work against the same limit.
  const std::uint64_t limit = shared ? std::min(ownLimit, shared->remaining()) : ownLimit;
  // Refuses a value that would pass the limit, with the count it would
  // reach: past its own limit with the value's keyed error, else (past what
  // the shared allowance leaves) marking that allowance.
  const auto refuse = [&](std::uint64_t count) {
    if (count > ownLimit || !shared)
      log::error("VALUE_TUPLE_REPEAT_OUT_OF_RANGE",
                 log::LogParams("count", std::to_string(count)) % log::LogParams("limit", kMaxParsedElements));
    else
      shared->mExceeded = true;
    is.setstate(std::ios::failbit);
  };
  // Takes slots from the budget before they are built.
  const auto takeSlots = [&](std::uint64_t slots) {
    // Slots are added only after passing this test, so budget.slots stays within limit and the
    // subtraction does not wrap, whereas adding a huge count first might.
    if (slots > limit - budget.slots) {
      refuse(budget.slots + slots);
      return false;
    }
    budget.slots += slots;
    return true;
  };

  readLiteral(is, "(");
  Elements elements;
  bool hasEmpty = false;
  while (is) {
    char c;
    if (!(is >> c)) break;
    if (c == ')') break;
    if (c == '^') {
      long count = 0;
      if (!(is >> count)) break;
      // A repeat needs an element before it and a count of at least 1.
      if (count < 1 || elements.empty()) {
        is.setstate(std::ios::failbit);
        break;
      }
      // The count is a total that includes the element already read, so 7 ^5 adds 4 and ^1 adds
      // none. Taking the slots first refuses a huge count before memory is allocated for it.
      if (!takeSlots(static_cast<std::uint64_t>(count - 1))) break;
      ValueRefBase<Value> previous = elements.back();
      elements.insert(elements.end(), static_cast<std::size_t>(count - 1), previous);
    } else if (c == '*') {
      // An empty element, as printed.
      is.putback(c);
      readLiteral(is, "*INVALID*");
      if (!is) break;
      if (!takeSlots(1)) break;
      elements.emplace_back();
      hasEmpty = true;
    } else {
      is.putback(c);
      // A nested tuple comes back into this function and takes its slots from the same budget.
      ValueRefBase<Value> element = Value::parse(is, ctx);
      if (!is) break;
      if (!takeSlots(1)) break;
      elements.push_back(element);
    }
  }
  // Reached with a failed stream after a refusal, a bad element or a text that ends before the
  // closing parenthesis.
  if (!is) return ValueRefBase<Value>();
  // The elements the tuple holds, repeats expanded, must stay within the
  // limit too.
  const std::uint64_t units = tupleUnits(budget, elements, limit);
  if (units > limit) {
    refuse(units);
    return ValueRefBase<Value>();
  }
  ValueRefBase<Value> result;
  if (hasEmpty) {
    // Only a pure tuple can hold empty elements.
    std::vector<PureValueRef> pure;
    pure.reserve(elements.size());
    for (const auto& element : elements) {
      if (element.valid() && !internal::isPureValue(element.get_ptr())) {
        is.setstate(std::ios::failbit);
        return ValueRefBase<Value>();
      }
      // Unchecked, because the test above has already established that the element is either empty
      // or pure.
      pure.push_back(PureValueRef::unchecked(element.get_ptr()));
    }
    result = PureTupleValue::get(pure, ctx);
  } else {
    result = TupleValue::get(elements, ctx);
  }
  if (result.valid()) {
    // Recorded so that an enclosing tuple can charge these units for each slot that holds this
    // one.
    budget.units[result.get_ptr()] = units;
    // Only the outermost tuple charges the shared allowance, since its units already contain those
    // of the tuples inside it.
    if (outermost && shared) shared->mUsed += units;
  }
  return result;
}

// ---------------------------------------------------------------- budgets

ParsedElementBudget::ParsedElementBudget(std::uint64_t limit) : mLimit(limit), mOuter(tParsedElementBudget) {
  // Becomes the thread's current allowance and remembers the previous one, so objects must be
  // destroyed on the same thread and in reverse order of creation. While they are nested, parse
  // charges just the innermost.
  tParsedElementBudget = this;
}

ParsedElementBudget::~ParsedElementBudget() { tParsedElementBudget = mOuter; }

ParsedElementBudget* ParsedElementBudget::current() { return tParsedElementBudget; }

// ---------------------------------------------------------------- pure tuples

ValueRefBase<PureTupleValue> PureTupleValue::get(const std::vector<PureValueRef>& elements, Context* ctx) {
  Elements converted;
  converted.reserve(elements.size());
  for (const auto& element : elements) converted.push_back(element);
  PureTupleValue probe(ctx, std::move(converted));
  return static_ref_cast<ValueRefBase<PureTupleValue>>(ctx->internValue(&probe));
}

ValueRefBase<PureTupleValue> PureTupleValue::get(Context* ctx) { return get(std::vector<PureValueRef>(), ctx); }
ValueRefBase<PureTupleValue> PureTupleValue::get(const PureValueRef& a, Context* ctx) {
  return get(std::vector<PureValueRef>{a}, ctx);
}
ValueRefBase<PureTupleValue> PureTupleValue::get(const PureValueRef& a, const PureValueRef& b, Context* ctx) {
  return get(std::vector<PureValueRef>{a, b}, ctx);
}
ValueRefBase<PureTupleValue> PureTupleValue::get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                                 Context* ctx) {
  return get(std::vector<PureValueRef>{a, b, c}, ctx);
}
ValueRefBase<PureTupleValue> PureTupleValue::get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                                 const PureValueRef& d, Context* ctx) {
  return get(std::vector<PureValueRef>{a, b, c, d}, ctx);
}
ValueRefBase<PureTupleValue> PureTupleValue::get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                                 const PureValueRef& d, const PureValueRef& e, Context* ctx) {
  return get(std::vector<PureValueRef>{a, b, c, d, e}, ctx);
}

ValueRefBase<PureTupleValue> PureTupleValue::get(const std::map<PureValueRef, PureValueRef>& entries, Context* ctx) {
  std::vector<PureValueRef> pairs;
  pairs.reserve(entries.size());
  // Each entry becomes a (key value) pair tuple, in the order of the map; an empty map gives the
  // empty tuple.
  for (const auto& [key, value] : entries) pairs.push_back(get(key, value, ctx));
  return get(pairs, ctx);
}

PureValueRef PureTupleValue::at(std::size_t index) const {
  return static_ref_cast<PureValueRef>(mElements.at(index));
}

PureValueRef PureTupleValue::maybeAt(std::size_t index) const {
  // An empty result can mean either an index past the end or an empty element stored there.
  return index < mElements.size() ? PureValueRef::unchecked(mElements[index].get_ptr()) : PureValueRef();
}

// Overridden so that the heap object keeps the pure class; the inherited version would create a
// plain TupleValue.
Value* PureTupleValue::createOnHeap() { return new PureTupleValue(mContext, std::move(mElements)); }

// Needs no purity check, because the argument's type already guarantees it.
PureValueRef::PureValueRef(const ValueRefBase<PureTupleValue>& value) : Base(FromPtr<Value>(value.get_ptr())) {}

} // namespace vorsk
