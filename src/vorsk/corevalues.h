#pragma once
// The content kinds of kit values: numbers (exact binary numbers of any size
// or one of three special values), strings and tuples.

#include <gmp.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class NumberValue : public PureValue {
public:
  static ValueRefBase<NumberValue> get(int value, Context* ctx);
  // Infinities and NaN become the special values; other doubles are exact.
  static ValueRefBase<NumberValue> get(double value, Context* ctx);
  static ValueRefBase<NumberValue> get(const mpz_t value, Context* ctx);
  static ValueRefBase<NumberValue> get(const mpf_t value, Context* ctx);
  // value / 2^fractionBits, exact.
  static ValueRefBase<NumberValue> fromInt64(std::int64_t value, unsigned fractionBits, Context* ctx);
  static ValueRefBase<NumberValue> fromUInt64(std::uint64_t value, unsigned fractionBits, Context* ctx);
  static ValueRefBase<NumberValue> fromMPZ(const mpz_t value, unsigned fractionBits, Context* ctx);

  bool isSpecial() const { return mSpecial; }
  bool isNegative() const;
  bool isInteger() const;
  bool isInt() const;
  // Truncated toward zero, saturated to the 32-bit range; a special value
  // gives its code (0 NaN, 1 plus infinity, -1 minus infinity).
  int toInt() const;
  double toDouble() const;
  // The number times 2^scale, rounded to nearest with halves away from zero.
  void toScaledMPZ(mpz_t out, int scale) const;
  // toScaledMPZ as a 64-bit integer: the low 64 bits of the magnitude,
  // negated for a negative number (wraps when the magnitude reaches 2^64).
  std::int64_t toInt64(int scale) const;
  // Returns F with number = M / 2^F; stores M when out is given. The minimal
  // form divides the trailing zero bits out of M.
  std::int32_t toUpscaledMPZ(mpz_t out, bool minimal) const;
  // (integer bits, fraction bits) of the shortest two's-complement form.
  std::pair<int, int> getBitWidths() const;

  // The stored number (for a special value its code).
  mpf_srcptr getMPF() const { return mNumber; }

  static ValueRefBase<Value> parse(Context* ctx, std::istream& is);
  const ValueMetaData& getMetaData() const override;
  void print(std::ostream& os) const override;
  bool before(const Value* rhs) const override;
  bool deepBefore(const Value* rhs) const override { return before(rhs); }
  Value* createOnHeap() override;
  ~NumberValue() override;

  static const ValueMetaData sMetaData;

  // Parse accepts a non-zero number only when its binary exponent E (the one
  // with 2^E <= |number| < 2^(E+1)) lies in [-kMaxParsedExponent,
  // kMaxParsedExponent], however its digits and exponent are written; so the
  // text print writes for an accepted number is accepted again.
  static constexpr long kMaxParsedExponent = 1L << 24;

protected:
  // Builds the probe and interns it; the number is taken over by swapping and
  // the caller's variable is left holding a fresh zero.
  static ValueRefBase<NumberValue> getImpl(bool special, mpf_t number, Context* ctx);

private:
  NumberValue(Context* ctx, bool special, mpf_t number);

  bool mSpecial;
  mpf_t mNumber;
};

class StringValue : public PureValue {
public:
  static ValueRefBase<StringValue> get(const std::string& text, Context* ctx);
  std::string getString() const { return mText; }
  const std::string& text() const { return mText; }
  // Writes a text in the string kind's form: bare when it is an identifier,
  // else quoted with escapes.
  static void printText(std::ostream& os, const std::string& text);

  static ValueRefBase<Value> parse(Context* ctx, std::istream& is);
  const ValueMetaData& getMetaData() const override;
  void print(std::ostream& os) const override;
  bool before(const Value* rhs) const override;
  bool deepBefore(const Value* rhs) const override { return before(rhs); }
  Value* createOnHeap() override;

  static const ValueMetaData sMetaData;

private:
  StringValue(Context* ctx, std::string text) : PureValue(ctx), mText(std::move(text)) {}
  std::string mText;
};

namespace internal {
// Iterator over a tuple's elements that yields converted handles by value.
template <class Handle, class Convert> class TupleIterator {
public:
  using Base = std::vector<ValueRefBase<Value>>::const_iterator;
  using iterator_category = std::forward_iterator_tag;
  using value_type = Handle;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Handle;

  TupleIterator() = default;
  explicit TupleIterator(Base it) : mIt(it) {}
  Handle operator*() const { return Convert()(*mIt); }
  TupleIterator& operator++() {
    ++mIt;
    return *this;
  }
  TupleIterator operator++(int) {
    TupleIterator old = *this;
    ++mIt;
    return old;
  }
  bool operator==(const TupleIterator& other) const { return mIt == other.mIt; }

private:
  Base mIt;
};

template <class Handle> struct cast_fn {
  Handle operator()(const ValueRefBase<Value>& v) const { return Handle(v); }
};
struct unsafe_to_pure_fn {
  PureValueRef operator()(const ValueRefBase<Value>& v) const { return PureValueRef::unchecked(v.get_ptr()); }
};
} // namespace internal

// One allowance of parsed elements shared by every value text parsed on
// this thread while it lives (all the values of one document, say), on top
// of each value's own limit (TupleValue::kMaxParsedElements): each tuple
// value parsed costs its units as that limit counts them, and a parse that
// would pass what is left of the allowance is refused before it builds the
// elements. Such a refusal logs no keyed error of its own: the owner of the
// budget sees exceeded() and reports it where it knows the place. Scalars
// outside tuples cost nothing (their text bounds them). Budgets nest: the
// one made last counts alone until it goes.
//
//   vorsk::ParsedElementBudget budget(1 << 23);
//   ... Value::parse(...) for every value of the document ...
//   if (budget.exceeded()) ... refuse the document ...
class ParsedElementBudget {
public:
  explicit ParsedElementBudget(std::uint64_t limit);
  ~ParsedElementBudget();
  ParsedElementBudget(const ParsedElementBudget&) = delete;
  ParsedElementBudget& operator=(const ParsedElementBudget&) = delete;

  std::uint64_t limit() const { return mLimit; }
  // The units of every value parsed under the budget so far.
  std::uint64_t used() const { return mUsed; }
  std::uint64_t remaining() const { return mLimit - mUsed; }
  // Whether a parse was refused because the allowance ran out.
  bool exceeded() const { return mExceeded; }

  // The budget in force on this thread, or null.
  static ParsedElementBudget* current();

private:
  friend class TupleValue;
  std::uint64_t mLimit;
  std::uint64_t mUsed = 0;
  bool mExceeded = false;
  ParsedElementBudget* mOuter;
};

class TupleValue : public Value {
public:
  using Elements = std::vector<ValueRefBase<Value>>;
  using iterator = internal::TupleIterator<ValueRefBase<Value>, internal::cast_fn<ValueRefBase<Value>>>;
  using const_iterator =
      internal::TupleIterator<ValueRefBase<const Value>, internal::cast_fn<ValueRefBase<const Value>>>;

  // Empty when any element is empty; a PureTupleValue when all are pure.
  static ValueRefBase<TupleValue> get(const Elements& elements, Context* ctx);
  static ValueRefBase<const TupleValue> get(const std::vector<ValueRefBase<const Value>>& elements, Context* ctx);
  static ValueRefBase<TupleValue> get(Context* ctx);
  static ValueRefBase<TupleValue> get(const ValueRefBase<Value>& a, Context* ctx);
  static ValueRefBase<TupleValue> get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b, Context* ctx);
  static ValueRefBase<TupleValue> get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                      const ValueRefBase<Value>& c, Context* ctx);
  static ValueRefBase<TupleValue> get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                      const ValueRefBase<Value>& c, const ValueRefBase<Value>& d, Context* ctx);
  static ValueRefBase<TupleValue> get(const ValueRefBase<Value>& a, const ValueRefBase<Value>& b,
                                      const ValueRefBase<Value>& c, const ValueRefBase<Value>& d,
                                      const ValueRefBase<Value>& e, Context* ctx);

  std::size_t size() const { return mElements.size(); }
  // Throws std::out_of_range beyond the end.
  ValueRefBase<Value> at(std::size_t index);
  ValueRefBase<const Value> at(std::size_t index) const;
  // Empty beyond the end.
  ValueRefBase<Value> maybeAt(std::size_t index);
  ValueRefBase<const Value> maybeAt(std::size_t index) const;

  iterator begin() { return iterator(mElements.begin()); }
  iterator end() { return iterator(mElements.end()); }
  const_iterator begin() const { return const_iterator(mElements.begin()); }
  const_iterator end() const { return const_iterator(mElements.end()); }
  const Elements& elements() const { return mElements; }

  ValueRefBase<Value> resolve(Design* design) const override;
  static ValueRefBase<Value> parse(Context* ctx, std::istream& is);
  const ValueMetaData& getMetaData() const override;
  void print(std::ostream& os) const override;
  bool before(const Value* rhs) const override;
  bool deepBefore(const Value* rhs) const override;
  Value* createOnHeap() override;

  static const ValueMetaData sMetaData;

  // The most that one parse of a value text may build, counted in units:
  // every element slot of every tuple it builds is one unit (repeats
  // included), and the value as a whole may hold no more expanded elements:
  // a nested tuple counts its units again for every slot that holds it (so a
  // repeat inside a repeat multiplies), a long scalar one unit per 16 bytes
  // of its text for every slot that holds it. A text that would build or
  // hold more is refused. So parsing takes time and memory in proportion to
  // the text plus this limit, a walk over every element of a parsed value
  // at any depth visits at most this many, and printing a parsed value
  // writes at most 21 bytes per unit (about 88 MB). A ParsedElementBudget
  // in force bounds the sum over many values as well.
  static constexpr long kMaxParsedElements = 1L << 22;
  // The deepest nesting of tuples accepted by parse.
  static constexpr int kMaxParseDepth = 1000;

protected:
  TupleValue(Context* ctx, Elements elements) : Value(ctx), mElements(std::move(elements)) {
    VORSK_ASSERT(mContext);
  }
  Elements mElements;

  friend class PureTupleValue;
};

class PureTupleValue : public TupleValue {
public:
  using iterator = internal::TupleIterator<PureValueRef, internal::unsafe_to_pure_fn>;
  using const_iterator = iterator;

  // Empty elements stay in the tuple.
  static ValueRefBase<PureTupleValue> get(const std::vector<PureValueRef>& elements, Context* ctx);
  static ValueRefBase<PureTupleValue> get(Context* ctx);
  static ValueRefBase<PureTupleValue> get(const PureValueRef& a, Context* ctx);
  static ValueRefBase<PureTupleValue> get(const PureValueRef& a, const PureValueRef& b, Context* ctx);
  static ValueRefBase<PureTupleValue> get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                          Context* ctx);
  static ValueRefBase<PureTupleValue> get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                          const PureValueRef& d, Context* ctx);
  static ValueRefBase<PureTupleValue> get(const PureValueRef& a, const PureValueRef& b, const PureValueRef& c,
                                          const PureValueRef& d, const PureValueRef& e, Context* ctx);
  // For each entry in the map's order, the pair tuple (key value).
  static ValueRefBase<PureTupleValue> get(const std::map<PureValueRef, PureValueRef>& entries, Context* ctx);

  // The element, which must be non-empty; throws std::out_of_range beyond
  // the end.
  PureValueRef at(std::size_t index) const;
  // Empty beyond the end.
  PureValueRef maybeAt(std::size_t index) const;

  iterator begin() const { return iterator(mElements.begin()); }
  iterator end() const { return iterator(mElements.end()); }

  Value* createOnHeap() override;

private:
  PureTupleValue(Context* ctx, Elements elements) : TupleValue(ctx, std::move(elements)) {
    VORSK_ASSERT(mContext);
  }
  friend class TupleValue;
};

} // namespace vorsk
