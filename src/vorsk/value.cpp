/*
 * Holds the shared behaviour of values: reference-counted lifetime, printing, parsing and
 * ordering, plus the small stream readers for quoted text, literals and identifiers.
 * registerValue() fills a process-wide tree of prefixes, and Value::parse() walks that tree to
 * choose the parse function for the text ahead, so a kind must be registered before its text can
 * be read. Orderings compare values of one class by the class's own method and fall back on a
 * fixed rank between classes.
 */
#include "vorsk/value.h"

#include <cctype>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <typeinfo>

#include "vorsk/context.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"

namespace vorsk {

namespace {

// The parse-prefix tree: the deepest node passed that has a function decides.
struct PrefixNode {
  std::map<char, std::unique_ptr<PrefixNode>> children;
  internal::ParseFunction parse = nullptr;
};

PrefixNode& prefixRoot() {
  // A local static is built on first use, so registration also works from static initializers of
  // other source files, whatever order they run in.
  static PrefixNode root;
  return root;
}

} // namespace

Value::~Value() = default;

ValueRefBase<Value> Value::resolve(Design*) const {
  return ValueRefBase<Value>(FromPtr<Value>(const_cast<Value*>(this)));
}

void Value::dropReference() const {
  VORSK_ASSERT(mRefCount > 0);
  // The object may be gone after this line, so no member can be touched past it.
  if (--mRefCount == 0) release();
}

void Value::release() const {
  // The context is told before the delete, while the value can still be read. A value without a
  // context is just deleted.
  if (mContext) mContext->getImpl()->releaseValue(this);
  delete this;
}

std::string Value::toString() const {
  std::ostringstream os;
  print(os);
  return os.str();
}

// The longest registered prefix wins. With "a" and "abc" registered and "abd" as input, the walk
// takes 'a' and 'b', stops at 'd', and uses the function of "a". Both characters are put back
// first, so that function reads the text from its prefix on.
ValueRefBase<Value> Value::parse(std::istream& is, Context* ctx) {
  std::istream::sentry skip(is);  // skips leading white space; fails at end of input
  internal::ParseFunction parse = nullptr;
  std::string consumed;
  if (skip) {
    const PrefixNode* node = &prefixRoot();
    while (true) {
      int c = is.peek();
      if (c == std::char_traits<char>::eof()) break;
      auto it = node->children.find(static_cast<char>(c));
      if (it == node->children.end()) break;
      consumed.push_back(static_cast<char>(is.get()));
      node = it->second.get();
      if (node->parse) parse = node->parse;
    }
    // Peeking past the last character sets the end-of-file bit, which would make the stream look
    // exhausted although the prefix is about to be put back.
    if (is.eof()) is.clear(is.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
    for (auto it = consumed.rbegin(); it != consumed.rend(); ++it) is.putback(*it);
  }
  // No matching prefix counts as a read failure; the next line then returns before the null
  // function could be called.
  if (!parse) is.setstate(std::ios::failbit);
  if (!is) return ValueRefBase<Value>();
  return parse(ctx, is);
}

ValueRefBase<Value> Value::parse(const std::string& text, Context* ctx) {
  std::istringstream is(text);
  // The stream is local, so the caller learns of a failure from an invalid reference and not from
  // a stream state.
  return parse(is, ctx);
}

std::ostream& operator<<(std::ostream& os, const Value& value) {
  value.print(os);
  return os;
}

std::ostream& operator<<(std::ostream& os, const PureValueRef& ref) {
  if (ref.get_ptr())
    ref.get_ptr()->print(os);
  else
    os << "*INVALID*";
  return os;
}

bool DeepValueCmp::operator()(const ValueRefBase<Value>& lhs, const ValueRefBase<Value>& rhs) const {
  const Value* a = lhs.get_ptr();
  const Value* b = rhs.get_ptr();
  // Equal pointers, two nulls included, are equivalent. A single null is a caller error.
  if (a == b) return false;
  VORSK_ASSERT(a && b);
  if (typeid(*a) == typeid(*b)) return a->deepBefore(b);
  return internal::kindBefore(a, b);
}

std::ostream& operator<<(std::ostream& os, const ReadWriteWithDelim& text) {
  const std::string& s = text.mTarget ? *text.mTarget : text.mText;
  for (char c : s) {
    // Both the delimiter and the backslash are escaped so that the reader can find the true end.
    // With delimiter '"' the text a"b is written as a\"b followed by the closing '"'; the opening
    // one is left to the caller.
    if (c == text.mDelimiter || c == '\\') os.put('\\');
    os.put(c);
  }
  os.put(text.mDelimiter);
  return os;
}

// Reads after the opening delimiter. Blanks right after it belong to the
// text, so a quoted text that starts with blanks reads back unchanged.
std::istream& operator>>(std::istream& is, const ReadWriteWithDelim& text) {
  std::string result;
  while (true) {
    int c = is.get();
    if (c == std::char_traits<char>::eof()) {
      is.setstate(std::ios::failbit);
      return is;
    }
    if (c == '\\') {
      int next = is.get();
      // A backslash may stand only before the delimiter or another backslash; other escapes fail
      // the read.
      if (next == std::char_traits<char>::eof() || (next != text.mDelimiter && next != '\\')) {
        is.setstate(std::ios::failbit);
        return is;
      }
      result.push_back(static_cast<char>(next));
    } else if (c == static_cast<unsigned char>(text.mDelimiter)) {
      break;
    } else {
      result.push_back(static_cast<char>(c));
    }
  }
  // The target is written only once the closing delimiter was found, so a failed read leaves it as
  // it was.
  if (text.mTarget) *text.mTarget = std::move(result);
  return is;
}

// White space is skipped before the literal but not within it. On a mismatch the characters read
// so far, including the wrong one, stay consumed.
void readLiteral(std::istream& is, const std::string& text) {
  std::istream::sentry skip(is);
  if (!skip) {
    is.setstate(std::ios::failbit);
    return;
  }
  for (char expected : text) {
    int c = is.get();
    if (c == std::char_traits<char>::eof() || static_cast<char>(c) != expected) {
      is.setstate(std::ios::failbit);
      return;
    }
  }
}

namespace {
// Plain ranges do not depend on the locale and reject the end-of-file value too.
bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
} // namespace

// Finding no identifier is not a failure here: the target becomes empty, so callers must test for
// that. From "ab_1+" it takes "ab_1" and leaves '+' in the stream.
void readIdentifier(std::istream& is, std::string& target) {
  std::string result;
  std::istream::sentry skip(is);
  if (skip) {
    int c = is.peek();
    if (isAsciiLetter(c)) {
      while (true) {
        c = is.peek();
        if (c == std::char_traits<char>::eof()) break;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') break;
        result.push_back(static_cast<char>(is.get()));
      }
    }
  }
  if (is.eof()) is.clear(is.rdstate() & ~(std::ios::eofbit | std::ios::failbit));
  target = std::move(result);
}

namespace internal {

void registerValue(const ValueMetaData& metaData, ParseFunction parse) {
  for (std::int32_t i = 0; i < metaData.mCount; ++i) {
    PrefixNode* node = &prefixRoot();
    for (const char* p = metaData.mPrefixes[i]; *p; ++p) {
      auto& child = node->children[*p];
      if (!child) child = std::make_unique<PrefixNode>();
      node = child.get();
    }
    // Registering the same prefix again replaces its function.
    node->parse = parse;
  }
}

ValueRefBase<Value> parseValueReturnInvalid(Context*, std::istream&) { return ValueRefBase<Value>(); }

bool isPureValue(const Value* value) {
  return dynamic_cast<const PureValue*>(value) != nullptr || dynamic_cast<const PureTupleValue*>(value) != nullptr;
}

// Alphabetical by class name: NodeValue, NumberValue, PureTupleValue,
// StringValue, TupleValue. The node-reference kind is the only kind not
// listed here and comes first.
int kindRank(const Value* value) {
  // The exact class is compared, so a subclass of a listed kind would get rank 0. The value must
  // not be null.
  const std::type_info& type = typeid(*value);
  if (type == typeid(NumberValue)) return 1;
  if (type == typeid(PureTupleValue)) return 2;
  if (type == typeid(StringValue)) return 3;
  if (type == typeid(TupleValue)) return 4;
  return 0;
}

bool kindBefore(const Value* lhs, const Value* rhs) {
  int left = kindRank(lhs);
  int right = kindRank(rhs);
  // The fixed ranks make the order between listed kinds independent of the platform's type order:
  // a NumberValue (1) comes before a StringValue (3).
  if (left != right) return left < right;
  // Two kinds outside the list: any fixed order keeps them apart.
  return typeid(*lhs).before(typeid(*rhs));
}

bool internBefore(const Value* lhs, const Value* rhs) {
  // Uses before() where DeepValueCmp uses deepBefore(), so the two orders may differ within one
  // class but agree between classes.
  if (typeid(*lhs) == typeid(*rhs)) return lhs->before(rhs);
  return kindBefore(lhs, rhs);
}

} // namespace internal

} // namespace vorsk
