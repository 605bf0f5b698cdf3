#include "vorsk/context.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

#include "vorsk/blockclass.h"
#include "vorsk/context_impl.h"
#include "vorsk/builtins.h"
#include "vorsk/corevalues.h"
#include "vorsk/static_string.h"

namespace vorsk {

namespace {
thread_local Context* tCurrentContext = nullptr;
} // namespace

namespace internal {

ContextImpl::ContextImpl(Context* owner) : mOwner(owner), mThreadId(currentThreadId()) {}

ContextImpl::~ContextImpl() {
  for (auto& entry : mBlockClasses) delete entry.second;
  mBlockClasses.clear();

  clearUnloadedStaticValues();

  // Free the claimed key-constant slots so a later context can claim them.
  std::vector<ValueRefBase<Value>> released;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (StaticValueData* slot = mClaimedHead; slot;) {
      StaticValueData* next = slot->mNext;
      released.emplace_back();
      released.back().swap(slot->mValue);
      slot->mNext = nullptr;
      slot->mContext.store(nullptr);
      slot = next;
    }
    mClaimedHead = nullptr;
  }
  released.clear();
  mKeptStaticValues.clear();

  if (!mValues.empty()) {
    std::fputs("Values live beyond Context lifetime!\n", stderr);
    for (const Value* value : mValues) std::fprintf(stderr, "-> %s\n", value->toString().c_str());
    // The surviving values are freed by their last handle; they no longer
    // refer to this context.
    for (Value* value : mValues) value->mContext = nullptr;
  }
}

ValueRefBase<Value> ContextImpl::internValue(Value* probe) {
  VORSK_ASSERT(isContextThread());
  auto it = mValues.lower_bound(probe);
  Value* found = nullptr;
  if (it != mValues.end() && !internBefore(probe, *it)) {
    found = *it;
  } else {
    found = probe->createOnHeap();
    mValues.insert(it, found);
  }
  return ValueRefBase<Value>(FromPtr<Value>(found));
}

void ContextImpl::releaseValue(const Value* valPtr) {
  VORSK_ASSERT(!valPtr->mRefCount);
  auto it = mValues.find(const_cast<Value*>(valPtr));
  if (it != mValues.end() && *it == valPtr) mValues.erase(it);
}

StaticValueClaim ContextImpl::tryClaimStaticValue(StaticValueData& slot) {
  VORSK_ASSERT(isContextThread());
  Context* expected = nullptr;
  if (!slot.mContext.compare_exchange_strong(expected, mOwner))
    return expected == mOwner ? ClaimedBefore : ClaimedElsewhere;
  std::lock_guard<std::mutex> lock(mLock);
  slot.mNext = mClaimedHead;
  mClaimedHead = &slot;
  return ClaimedNew;
}

void ContextImpl::unloadStaticValue(StaticValueData& slot) {
  std::lock_guard<std::mutex> lock(mLock);
  mUnloaded.emplace_back();
  mUnloaded.back().swap(slot.mValue);
  for (StaticValueData** link = &mClaimedHead; *link; link = &(*link)->mNext) {
    if (*link == &slot) {
      *link = slot.mNext;
      break;
    }
  }
  slot.mNext = nullptr;
  slot.mContext.store(nullptr);
}

void ContextImpl::clearUnloadedStaticValues() {
  VORSK_ASSERT(isContextThread());
  std::vector<ValueRefBase<Value>> released;
  {
    std::lock_guard<std::mutex> lock(mLock);
    released.swap(mUnloaded);
  }
}

std::size_t ContextImpl::unloadedCount() {
  std::lock_guard<std::mutex> lock(mLock);
  return mUnloaded.size();
}

void ContextImpl::keepStaticValue(const ValueRefBase<Value>& value) { mKeptStaticValues.insert(value); }

bool ContextImpl::isContextThread() const { return currentThreadId() == mThreadId; }

// Compares addresses only: the pointer may belong to a value that has died.
bool ContextImpl::isInterned(const Value* value) const {
  for (const Value* interned : mValues) {
    if (interned == value) return true;
  }
  return false;
}

Context* ContextImpl::getThreadContext() { return tCurrentContext; }
void ContextImpl::setThreadContext(Context* ctx) { tCurrentContext = ctx; }
// The thread id is asked for on every interning, so each thread keeps its own
// after the first call instead of making a system call each time. A child made
// by fork() starts in the forking thread with a new id: the handler forgets the
// kept one there.
namespace {
thread_local std::uint32_t tContextThreadId = 0;
void forgetContextThreadIdInChild() { tContextThreadId = 0; }
[[maybe_unused]] const int tThreadIdForkHandler = pthread_atfork(nullptr, nullptr, &forgetContextThreadIdInChild);
} // namespace

std::uint32_t ContextImpl::currentThreadId() {
  if (tContextThreadId == 0) tContextThreadId = static_cast<std::uint32_t>(gettid());
  return tContextThreadId;
}

BlockClass* ContextImpl::getBlockClass(const ValueRefBase<Value>& blockType) {
  auto it = mBlockClasses.find(blockType);
  if (it != mBlockClasses.end()) return it->second;
  BlockClass* blockClass = new BlockClass();
  mBlockClasses.emplace(blockType, blockClass);
  return blockClass;
}

} // namespace internal

Context::Context() : mImpl(new internal::ContextImpl(this)) { registerBuiltins(); }

Context* Context::create() { return new Context(); }

Context::~Context() { delete mImpl; }

void Context::setListener(ContextListener* listener) { mImpl->setListener(listener); }
ContextListener* Context::getListener() const { return mImpl->getListener(); }

ValueRefBase<Value> Context::internValue(Value* probe) { return mImpl->internValue(probe); }

StaticValueClaim Context::tryClaimStaticValue(StaticValueData& slot) { return mImpl->tryClaimStaticValue(slot); }

BlockClass* Context::getBlockClass(ValueRefBase<Value> blockType) { return mImpl->getBlockClass(blockType); }

// Value kinds and built-in passes once per process (by the first context),
// then this context's own block-class handlers.
void Context::registerBuiltins() { internal::registerBuiltins(this); }

ContextMgr::ContextMgr(Context* ctx)
    : mContext(ctx), mPrevious(internal::ContextImpl::getThreadContext()), mOwned(false) {
  VORSK_ASSERT(mContext);
  internal::ContextImpl::setThreadContext(mContext);
}

ContextMgr::ContextMgr()
    : mContext(Context::create()), mPrevious(internal::ContextImpl::getThreadContext()), mOwned(true) {
  internal::ContextImpl::setThreadContext(mContext);
}

ContextMgr::~ContextMgr() {
  VORSK_ASSERT(internal::ContextImpl::getThreadContext() == mContext);
  internal::ContextImpl::setThreadContext(mPrevious);
  if (mOwned) delete mContext;
}

Context* ContextMgr::get() {
  Context* ctx = internal::ContextImpl::getThreadContext();
  VORSK_ASSERT(ctx);
  return ctx;
}

} // namespace vorsk
