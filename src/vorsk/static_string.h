#pragma once
// Key constants: global names such as the block-type key, built when their
// module loads (before any Context exists) and resolved to the interned
// string value of whichever context uses them. Each constant caches its value
// for up to three contexts at a time; comparing a name or parameter with a
// constant is then an identity comparison.

#include <atomic>
#include <string>

#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class Context;

// One cache slot of a key constant for one context.
struct StaticValueData {
  StaticValueData() = default;
  StaticValueData(const StaticValueData& other);
  StaticValueData& operator=(const StaticValueData& other);

  // The claiming context, none while free; claimed by compare-and-exchange.
  std::atomic<Context*> mContext{nullptr};
  // The next slot claimed by the same context.
  StaticValueData* mNext = nullptr;
  // One reference to the interned string while claimed.
  ValueRefBase<Value> mValue;
};

class StaticString : public RefLikeBase<StringValue, StaticString> {
public:
  static constexpr int kSlotCount = 3;

  StaticString(const char* text);
  StaticString(std::string text);
  StaticString(const StaticString&) = delete;
  StaticString& operator=(const StaticString&) = delete;
  // Hands values still cached for living contexts over to those contexts.
  ~StaticString();

  // The constant's value in the given context; only on that context's thread.
  ValueRefBase<StringValue> get(Context* ctx) const;
  // The value in the thread's current context. The pointer stays valid while
  // that context lives.
  StringValue* get_ptr() const;
  // The text; needs no context.
  std::string getString() const { return mText; }

  operator ValueRefBase<Value>() const;
  operator ValueRefBase<const Value>() const;
  operator ValueRefBase<StringValue>() const;
  operator ValueRefBase<const StringValue>() const;
  operator PureValueRef() const;

private:
  std::string mText;
  mutable StaticValueData mSlots[kSlotCount];
};

PureValueRef to_pure(const StaticString& constant);

// Identity of the held value and the constant's value in the current context.
bool operator==(const PureValueRef& value, const StaticString& constant);
template <class T> bool operator==(const ValueRefBase<T>& value, const StaticString& constant) {
  return static_cast<const Value*>(value.get_ptr()) == static_cast<const Value*>(constant.get_ptr());
}

std::ostream& operator<<(std::ostream& os, const StaticString& constant);

} // namespace vorsk
