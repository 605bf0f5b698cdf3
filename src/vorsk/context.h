#pragma once
// The world in which kit values, key-constant caches and block classes
// exist. A context belongs to the thread that created it; the thread's
// current context is set by ContextMgr scopes.

#include "vorsk/log.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {

class BlockClass;
struct StaticValueData;

namespace internal {
class ContextImpl;
}

enum StaticValueClaim {
  ClaimedNew = 0,       // the slot was free and now belongs to this context
  ClaimedBefore = 1,    // the slot already belonged to this context
  ClaimedElsewhere = 2  // the slot belongs to another context
};

class Context {
public:
  // A new context of the calling thread; the caller owns it.
  static Context* create();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  // Receiver of the kit's diagnostics while this context is current; not
  // owned; none prints them on standard error.
  void setListener(ContextListener* listener);
  ContextListener* getListener() const;

  // The interned value equal to the probe (a temporary of this context).
  ValueRefBase<Value> internValue(Value* probe);
  StaticValueClaim tryClaimStaticValue(StaticValueData& slot);
  // The class of a block type, created empty on first request; owned here.
  BlockClass* getBlockClass(ValueRefBase<Value> blockType);

  internal::ContextImpl* getImpl() const { return mImpl; }

private:
  Context();
  void registerBuiltins();

  // Owned; stays set while the implementation is destroyed, since values
  // released then still reach it.
  internal::ContextImpl* mImpl;
  friend class ContextMgr;
};

// Makes a context current on this thread for the life of the scope and
// restores the previous one at its end. Scopes end in reverse order.
class ContextMgr {
public:
  // Makes ctx current; the scope does not own it.
  explicit ContextMgr(Context* ctx);
  // Creates a new context, makes it current and owns it.
  ContextMgr();
  ContextMgr(const ContextMgr&) = delete;
  ContextMgr& operator=(const ContextMgr&) = delete;
  ~ContextMgr();

  Context* context() const { return mContext; }
  // The thread's current context; there must be one.
  static Context* get();

private:
  Context* mContext;
  Context* mPrevious;
  bool mOwned;
};

} // namespace vorsk
