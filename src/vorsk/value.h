#pragma once
// Kit values: immutable, reference-counted objects interned per Context.
// Every value has one text form, which the design file stores.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "vorsk/vorskassert.h"

namespace vorsk {

class Context;
class Design;
class Value;

template <class T> class ValueRefBase;
template <class T, class Derived> class RefBase;

namespace internal {
class ContextImpl;
}

// Per-kind description: the one-character prefixes by which the parser
// recognises the kind's text form.
struct ValueMetaData {
  const char* const* mPrefixes;
  std::int32_t mCount;
};

class Value {
public:
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  virtual const ValueMetaData& getMetaData() const = 0;
  // The value with every node path bound to a node of the design.
  virtual ValueRefBase<Value> resolve(Design* design) const;
  // Strict ordering by content; rhs is of the same kind.
  virtual bool deepBefore(const Value* rhs) const = 0;
  virtual void print(std::ostream& os) const = 0;
  // Shallow strict ordering used for interning; rhs is of the same kind.
  virtual bool before(const Value* rhs) const = 0;
  // A new heap value equal to this probe, count 0; may take over the probe's
  // storage, since the probe is discarded afterwards.
  virtual Value* createOnHeap() = 0;
  virtual ~Value();

  // Reads one value's text form; empty handle (failbit set) on failure.
  static ValueRefBase<Value> parse(std::istream& is, Context* ctx);
  // The same over the text; what follows the first value is ignored.
  static ValueRefBase<Value> parse(const std::string& text, Context* ctx);

  std::string toString() const;

  Context* getContext() const { return mContext; }
  std::int32_t getRefCount() const { return mRefCount; }

protected:
  explicit Value(Context* context) : mContext(context) {}
  // Runs when the last reference is dropped: leaves the interning table of
  // the context (while it lives) and frees the value.
  void release() const;

  Context* mContext;
  mutable std::int32_t mRefCount = 0;

private:
  template <class T, class Derived> friend class RefBase;
  friend class internal::ContextImpl;
  void addReference() const { ++mRefCount; }
  void dropReference() const;
};

// Values that hold no node reference (numbers and strings derive from it).
class PureValue : public Value {
protected:
  explicit PureValue(Context* context) : Value(context) {}
};

std::ostream& operator<<(std::ostream& os, const Value& value);

// Orders values by content: the same object is never before itself; values
// of one kind by their deepBefore; different kinds by the kind order.
struct DeepValueCmp {
  bool operator()(const ValueRefBase<Value>& lhs, const ValueRefBase<Value>& rhs) const;
};

// A delimited text. Written after the opening delimiter by the caller: the
// delimiter and the backslash are escaped with a backslash and the closing
// delimiter follows. Read after the opening delimiter up to the unescaped
// closing one.
struct ReadWriteWithDelim {
  // For writing: a copy of the text.
  ReadWriteWithDelim(char delimiter, std::string text) : mDelimiter(delimiter), mText(std::move(text)) {}
  // For reading: the string to fill.
  ReadWriteWithDelim(char delimiter, std::string* target) : mDelimiter(delimiter), mTarget(target) {}

  char mDelimiter;
  std::string mText;
  std::string* mTarget = nullptr;
};

std::ostream& operator<<(std::ostream& os, const ReadWriteWithDelim& text);
std::istream& operator>>(std::istream& is, const ReadWriteWithDelim& text);

// Skips white space, then reads exactly the given text; failbit on mismatch or
// end of input.
void readLiteral(std::istream& is, const std::string& text);
// Skips white space and reads a letter followed by letters, digits and "_"
// (possibly nothing) into target.
void readIdentifier(std::istream& is, std::string& target);

namespace internal {

using ParseFunction = ValueRefBase<Value> (*)(Context* ctx, std::istream& is);

// Enters every prefix of the kind into the process-wide parse-prefix tree.
void registerValue(const ValueMetaData& metaData, ParseFunction parse);
ValueRefBase<Value> parseValueReturnInvalid(Context* ctx, std::istream& is);

// True for values that hold no node reference at any depth.
bool isPureValue(const Value* value);
// Position of a value's kind in the kind order (alphabetical by class name).
int kindRank(const Value* value);
// The kind order of values of different kinds.
bool kindBefore(const Value* lhs, const Value* rhs);
// The interning order: same kind by before, else by kind order.
bool internBefore(const Value* lhs, const Value* rhs);

} // namespace internal

} // namespace vorsk

#include "vorsk/refbase.h"
