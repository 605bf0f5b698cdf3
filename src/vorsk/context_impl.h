#pragma once
// Internals of a Context: the interning table, the claimed key-constant
// slots, values handed over by dying key constants, the listener and the
// block classes.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "vorsk/context.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {
namespace internal {

struct InternLess {
  bool operator()(const Value* lhs, const Value* rhs) const { return internBefore(lhs, rhs); }
};

class ContextImpl {
public:
  explicit ContextImpl(Context* owner);
  ~ContextImpl();
  ContextImpl(const ContextImpl&) = delete;
  ContextImpl& operator=(const ContextImpl&) = delete;

  ValueRefBase<Value> internValue(Value* probe);
  // Called when a value's count has just reached 0.
  void releaseValue(const Value* value);
  StaticValueClaim tryClaimStaticValue(StaticValueData& slot);
  // Called by a dying key constant for a slot this context claimed: parks the
  // slot's value here and unlinks the slot. Safe from any thread.
  void unloadStaticValue(StaticValueData& slot);
  void clearUnloadedStaticValues();
  // Keeps a key constant's value alive for the context's life when none of
  // the constant's slots is free for this context.
  void keepStaticValue(const ValueRefBase<Value>& value);
  bool isContextThread() const;

  // The thread's current context or none, without a check.
  static Context* getThreadContext();
  static void setThreadContext(Context* ctx);
  // Identifier of the calling thread.
  static std::uint32_t currentThreadId();

  ContextListener* getListener() const { return mListener; }
  void setListener(ContextListener* listener) { mListener = listener; }
  BlockClass* getBlockClass(const ValueRefBase<Value>& blockType);

  std::size_t internedCount() const { return mValues.size(); }
  bool isInterned(const Value* value) const;
  std::size_t unloadedCount();

private:
  Context* mOwner;
  std::uint32_t mThreadId;
  std::set<Value*, InternLess> mValues;
  StaticValueData* mClaimedHead = nullptr;
  std::mutex mLock;
  std::vector<ValueRefBase<Value>> mUnloaded;
  ContextListener* mListener = nullptr;
  std::map<ValueRefBase<Value>, BlockClass*> mBlockClasses;
  std::set<ValueRefBase<Value>> mKeptStaticValues;
};

} // namespace internal
} // namespace vorsk
