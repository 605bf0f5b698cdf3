#pragma once
// Counted handles of kit values. A handle holds one value pointer and adds
// one to the value's count while it holds it; the last handle to go frees
// the value.

#include <cstddef>
#include <ostream>
#include <type_traits>
#include <utility>

#include "vorsk/value.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

class StaticString;
class PureTupleValue;

// Selects the constructor that adopts a raw value pointer and counts it.
template <class T> struct FromPtr {
  explicit FromPtr(T* pointer) : ptr(pointer) {}
  T* ptr;
};

// Access shared by every handle-like type (handles, key constants, node
// parameters): the derived type supplies get_ptr().
template <class T, class Derived> class RefLikeBase {
public:
  T* operator->() const { return crtp().get_ptr(); }
  T& operator*() const { return *crtp().get_ptr(); }
  bool valid() const { return crtp().get_ptr() != nullptr; }
  const Derived& crtp() const { return static_cast<const Derived&>(*this); }
  Derived& crtp() { return static_cast<Derived&>(*this); }
};

// The counting core.
template <class T, class Derived> class RefBase {
public:
  using element_type = T;

  RefBase() = default;
  explicit RefBase(FromPtr<T> from) : mPtr(from.ptr) { acquire(); }
  RefBase(const RefBase& other) : mPtr(other.mPtr) { acquire(); }
  RefBase(RefBase&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
  ~RefBase() { releaseRef(); }

  RefBase& operator=(const RefBase& other) {
    RefBase copy(other);
    swap(copy);
    return *this;
  }
  RefBase& operator=(RefBase&& other) noexcept {
    RefBase taken(std::move(other));
    swap(taken);
    return *this;
  }

  void swap(RefBase& other) noexcept { std::swap(mPtr, other.mPtr); }
  T* get_ptr() const { return mPtr; }

protected:
  void acquire() const {
    if (mPtr) static_cast<const Value*>(mPtr)->addReference();
  }
  void releaseRef() {
    if (mPtr) {
      const Value* value = mPtr;
      mPtr = nullptr;
      value->dropReference();
    }
  }

  T* mPtr = nullptr;
};

class PureValueRef;

// The ordinary handle over any kind or its const form; empty by default.
template <class T>
class ValueRefBase : public RefBase<T, ValueRefBase<T>>, public RefLikeBase<T, ValueRefBase<T>> {
  using Base = RefBase<T, ValueRefBase<T>>;

public:
  using element_type = T;
  using RefLikeBase<T, ValueRefBase<T>>::operator->;
  using Base::get_ptr;

  ValueRefBase() = default;
  ValueRefBase(std::nullptr_t) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  explicit ValueRefBase(FromPtr<U> from) : Base(FromPtr<T>(from.ptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ValueRefBase(const ValueRefBase<U>& other) : Base(FromPtr<T>(other.get_ptr())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ValueRefBase(ValueRefBase<U>&& other) noexcept : Base(FromPtr<T>(other.get_ptr())) {
    other = ValueRefBase<U>();
  }
  ValueRefBase(const ValueRefBase&) = default;
  ValueRefBase(ValueRefBase&&) noexcept = default;
  ValueRefBase& operator=(const ValueRefBase&) = default;
  ValueRefBase& operator=(ValueRefBase&&) noexcept = default;

  void swap(ValueRefBase& other) noexcept { Base::swap(other); }
};

// A handle that only ever holds a pure value (no node reference at any
// depth) or nothing. The type of every name and parameter key.
class PureValueRef : public RefBase<Value, PureValueRef>, public RefLikeBase<Value, PureValueRef> {
  using Base = RefBase<Value, PureValueRef>;

public:
  using element_type = Value;
  using RefLikeBase<Value, PureValueRef>::operator->;
  using Base::get_ptr;

  PureValueRef() = default;
  PureValueRef(std::nullptr_t) {}
  // Checked: an impure value leaves the handle empty.
  explicit PureValueRef(FromPtr<Value> from) : Base(FromPtr<Value>(checkValue(from.ptr))) {}
  PureValueRef(const ValueRefBase<Value>& value) : Base(FromPtr<Value>(checkValue(value.get_ptr()))) {}
  // Pure by type: taken without a check.
  template <class U, class = std::enable_if_t<std::is_base_of_v<PureValue, U>>>
  PureValueRef(const ValueRefBase<U>& value) : Base(FromPtr<Value>(value.get_ptr())) {}
  PureValueRef(const ValueRefBase<PureTupleValue>& value);
  PureValueRef(const PureValueRef&) = default;
  PureValueRef(PureValueRef&&) noexcept = default;
  PureValueRef& operator=(const PureValueRef&) = default;
  PureValueRef& operator=(PureValueRef&&) noexcept = default;

  template <class U, class = std::enable_if_t<std::is_convertible_v<Value*, U*>>>
  operator ValueRefBase<U>() const {
    return ValueRefBase<U>(FromPtr<U>(get_ptr()));
  }

  void swap(PureValueRef& other) noexcept { Base::swap(other); }

  // The value itself when it is pure, else none.
  static Value* checkValue(Value* value) {
    return value && internal::isPureValue(value) ? value : nullptr;
  }

  // Adopts a value known to be pure, skipping the check (iteration over a
  // pure tuple).
  static PureValueRef unchecked(Value* value) {
    PureValueRef ref;
    ref.mPtr = value;
    ref.acquire();
    return ref;
  }
};

// Identity comparisons (std::less orders maps keyed by identity).
template <class T, class U> bool operator==(const ValueRefBase<T>& a, const ValueRefBase<U>& b) {
  return static_cast<const Value*>(a.get_ptr()) == static_cast<const Value*>(b.get_ptr());
}
template <class T, class U> bool operator<(const ValueRefBase<T>& a, const ValueRefBase<U>& b) {
  return static_cast<const Value*>(a.get_ptr()) < static_cast<const Value*>(b.get_ptr());
}
inline bool operator==(const PureValueRef& a, const PureValueRef& b) { return a.get_ptr() == b.get_ptr(); }
inline bool operator<(const PureValueRef& a, const PureValueRef& b) { return a.get_ptr() < b.get_ptr(); }
template <class T> bool operator==(const PureValueRef& a, const ValueRefBase<T>& b) {
  return static_cast<const Value*>(a.get_ptr()) == static_cast<const Value*>(b.get_ptr());
}

// The value's text form, "*INVALID*" for an empty handle.
template <class T> std::ostream& operator<<(std::ostream& os, const ValueRefBase<T>& ref) {
  if (ref.get_ptr())
    ref.get_ptr()->print(os);
  else
    os << "*INVALID*";
  return os;
}
std::ostream& operator<<(std::ostream& os, const PureValueRef& ref);

namespace internal {
template <class T> struct IsPureValueRef : std::false_type {};
template <> struct IsPureValueRef<PureValueRef> : std::true_type {};
} // namespace internal

// Downcast that verifies the kind: the value must be non-empty and of the
// target kind. To PureValueRef: non-empty, then the purity check.
template <class T, class P> T static_ref_cast(const P& p) {
  if constexpr (internal::IsPureValueRef<T>::value) {
    VORSK_ASSERT(p.get_ptr());
    return PureValueRef(FromPtr<Value>(const_cast<Value*>(static_cast<const Value*>(p.get_ptr()))));
  } else {
    VORSK_ASSERT(dynamic_cast<typename T::element_type*>(p.get_ptr()));
    return T(FromPtr<typename T::element_type>(static_cast<typename T::element_type*>(p.get_ptr())));
  }
}

// The same downcast without the check: empty where the value is empty or of
// another kind.
template <class T, class P> T dynamic_ref_cast(const P& p) {
  if constexpr (internal::IsPureValueRef<T>::value) {
    return PureValueRef(FromPtr<Value>(const_cast<Value*>(static_cast<const Value*>(p.get_ptr()))));
  } else {
    return T(FromPtr<typename T::element_type>(dynamic_cast<typename T::element_type*>(p.get_ptr())));
  }
}

inline PureValueRef to_pure(const ValueRefBase<const Value>& value) {
  return PureValueRef(FromPtr<Value>(const_cast<Value*>(value.get_ptr())));
}

} // namespace vorsk
