#include "vorsk/static_string.h"

#include <ostream>

#include "vorsk/context.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"

namespace vorsk {

StaticValueData::StaticValueData(const StaticValueData& other)
    : mContext(other.mContext.load()), mNext(other.mNext), mValue(other.mValue) {}

StaticValueData& StaticValueData::operator=(const StaticValueData& other) {
  mContext.store(other.mContext.load());
  mNext = other.mNext;
  ValueRefBase<Value> copy(other.mValue);
  mValue.swap(copy);
  return *this;
}

StaticString::StaticString(const char* text) : mText(text ? text : "") {}
StaticString::StaticString(std::string text) : mText(std::move(text)) {}

StaticString::~StaticString() {
  for (StaticValueData& slot : mSlots) {
    if (Context* ctx = slot.mContext.load()) ctx->getImpl()->unloadStaticValue(slot);
    slot.mValue = ValueRefBase<Value>();
  }
}

ValueRefBase<StringValue> StaticString::get(Context* ctx) const {
  VORSK_ASSERT(ctx);
  for (StaticValueData& slot : mSlots) {
    if (slot.mContext.load() == ctx && ctx->tryClaimStaticValue(slot) == ClaimedBefore)
      return static_ref_cast<ValueRefBase<StringValue>>(slot.mValue);
  }
  for (StaticValueData& slot : mSlots) {
    switch (ctx->tryClaimStaticValue(slot)) {
    case ClaimedNew: {
      ValueRefBase<Value> value = StringValue::get(mText, ctx);
      slot.mValue.swap(value);
      return static_ref_cast<ValueRefBase<StringValue>>(slot.mValue);
    }
    case ClaimedBefore:
      return static_ref_cast<ValueRefBase<StringValue>>(slot.mValue);
    case ClaimedElsewhere:
      break;
    }
  }
  return StringValue::get(mText, ctx);
}

StringValue* StaticString::get_ptr() const {
  Context* ctx = ContextMgr::get();
  ValueRefBase<StringValue> value = get(ctx);
  // Every slot belongs to another context: the context keeps the value
  // alive so the pointer stays valid as long as it lives.
  bool cached = false;
  for (const StaticValueData& slot : mSlots)
    if (slot.mContext.load() == ctx) cached = true;
  if (!cached) ctx->getImpl()->keepStaticValue(value);
  return value.get_ptr();
}

StaticString::operator ValueRefBase<Value>() const { return ValueRefBase<Value>(FromPtr<Value>(get_ptr())); }
StaticString::operator ValueRefBase<const Value>() const {
  return ValueRefBase<const Value>(FromPtr<const Value>(get_ptr()));
}
StaticString::operator ValueRefBase<StringValue>() const {
  return ValueRefBase<StringValue>(FromPtr<StringValue>(get_ptr()));
}
StaticString::operator ValueRefBase<const StringValue>() const {
  return ValueRefBase<const StringValue>(FromPtr<const StringValue>(get_ptr()));
}
StaticString::operator PureValueRef() const { return PureValueRef(FromPtr<Value>(get_ptr())); }

PureValueRef to_pure(const StaticString& constant) { return PureValueRef(constant); }

bool operator==(const PureValueRef& value, const StaticString& constant) {
  return value.get_ptr() == static_cast<Value*>(constant.get_ptr());
}

std::ostream& operator<<(std::ostream& os, const StaticString& constant) {
  StringValue::printText(os, constant.getString());
  return os;
}

} // namespace vorsk
