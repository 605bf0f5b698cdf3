#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "kit_test_support.h"
#include "vorsk/blockclass.h"
#include "vorsk/context.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"

namespace {

using namespace vorsk;
using vorsk_test::KitTest;

TEST(Context, NestedScopesRestoreTheOuterContext) {
  ASSERT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  Context* a = Context::create();
  Context* b = Context::create();
  {
    ContextMgr outer(a);
    EXPECT_EQ(ContextMgr::get(), a);
    {
      ContextMgr inner(b);
      EXPECT_EQ(ContextMgr::get(), b);
      EXPECT_EQ(inner.context(), b);
      {
        ContextMgr owning;  // a context of its own
        EXPECT_NE(ContextMgr::get(), a);
        EXPECT_NE(ContextMgr::get(), b);
        EXPECT_EQ(ContextMgr::get(), owning.context());
      }
      EXPECT_EQ(ContextMgr::get(), b);
    }
    EXPECT_EQ(ContextMgr::get(), a);
  }
  EXPECT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  delete b;
  delete a;
}

TEST(Context, CurrentContextIsPerThread) {
  ContextMgr scope;
  Context* seen = scope.context();
  std::thread([&] { seen = internal::ContextImpl::getThreadContext(); }).join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(ContextMgr::get(), scope.context());
}

TEST(ContextDeathTest, EndingScopesOutOfOrderIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Context* a = Context::create();
        Context* b = Context::create();
        auto* outer = new ContextMgr(a);
        auto* inner = new ContextMgr(b);
        delete outer;  // ends before the inner scope
        delete inner;
      },
      ::testing::ExitedWithCode(1),
      "^VORSK restriction: 'internal::ContextImpl::getThreadContext\\(\\) == mContext'\\.  in "
      "vorsk::ContextMgr::~ContextMgr\\(\\) at src/vorsk/context\\.cpp:[0-9]+\\.$");
}

TEST(ContextDeathTest, ReadingTheCurrentContextWithoutAScopeIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  EXPECT_EXIT(ContextMgr::get(), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'ctx'\\.  in static vorsk::Context\\* vorsk::ContextMgr::get\\(\\) at "
              "src/vorsk/context\\.cpp:[0-9]+\\.$");
  EXPECT_EXIT(ContextMgr scope(nullptr), ::testing::ExitedWithCode(1), "^VORSK restriction: 'mContext'\\.");
}

TEST(ContextDeathTest, InterningOnAnotherThreadIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Context* ctx = Context::create();
        std::thread([ctx] { StringValue::get("foreign", ctx); }).join();
      },
      ::testing::ExitedWithCode(1), "^VORSK restriction: 'isContextThread\\(\\)'\\.  in .*internValue.*");
}

TEST(ContextDeathTest, DestroyingAContextOnAnotherThreadIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Context* ctx = Context::create();
        std::thread([ctx] { delete ctx; }).join();
      },
      ::testing::ExitedWithCode(1), "^VORSK restriction: 'isContextThread\\(\\)'\\.  in .*clearUnloadedStaticValues");
}

TEST(Context, DestroyingAContextReportsTheValuesThatOutliveIt) {
  Context* ctx = Context::create();
  ValueRefBase<Value> tuple;
  ValueRefBase<Value> number;
  {
    ContextMgr scope(ctx);
    tuple = Value::parse("(kept 2)", ctx);
    number = NumberValue::get(1.5, ctx);
    ValueRefBase<Value> gone = StringValue::get("gone", ctx);
  }
  ::testing::internal::CaptureStderr();
  delete ctx;
  std::string report = ::testing::internal::GetCapturedStderr();
  // Table order: numbers, then pure tuples, then strings.
  EXPECT_EQ(report,
            "Values live beyond Context lifetime!\n"
            "-> 0x1.8p+0\n"
            "-> 2\n"
            "-> (kept 2)\n"
            "-> kept\n");
  // The survivors no longer refer to the dead context and can still be
  // printed and released.
  EXPECT_EQ(tuple->getContext(), nullptr);
  EXPECT_EQ(tuple->toString(), "(kept 2)");
  tuple = ValueRefBase<Value>();
  number = ValueRefBase<Value>();
}

TEST(Context, DestroyingAnEmptyContextPrintsNothing) {
  Context* ctx = Context::create();
  {
    ContextMgr scope(ctx);
    ValueRefBase<Value> v = Value::parse("(a b ^5 7)", ctx);
    EXPECT_TRUE(v.valid());
  }
  ::testing::internal::CaptureStderr();
  delete ctx;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Context, ValueKindsAreParsedInEveryContext) {
  ContextMgr first;
  ContextMgr second;
  ValueRefBase<Value> v = Value::parse("(a 1 b)", second.context());
  ASSERT_TRUE(v.valid());
  EXPECT_EQ(typeid(*v.get_ptr()), typeid(PureTupleValue));
  EXPECT_EQ(v->getContext(), second.context());
  // Values of different contexts are different objects.
  EXPECT_NE(Value::parse("(a 1 b)", first.context()).get_ptr(), v.get_ptr());
}

struct AliveCountingHandler : BlockHandler {
  static inline int sAlive = 0;
  AliveCountingHandler() { ++sAlive; }
  ~AliveCountingHandler() override { --sAlive; }
};
struct OtherHandlerKind : BlockHandler {};

TEST_F(KitTest, BlockClassesArePerKeyAndOwnTheirHandlers) {
  ValueRefBase<Value> sqrtKey = StringValue::get("sqrtBlock", ctx);
  BlockClass* sqrtClass = ctx->getBlockClass(sqrtKey);
  EXPECT_EQ(ctx->getBlockClass(StringValue::get("sqrtBlock", ctx)), sqrtClass);
  EXPECT_NE(ctx->getBlockClass(StringValue::get("addBlock", ctx)), sqrtClass);
  BlockClass* untyped = ctx->getBlockClass(ValueRefBase<Value>());
  EXPECT_EQ(ctx->getBlockClass(ValueRefBase<Value>()), untyped);
  EXPECT_NE(untyped, sqrtClass);

  int alive = AliveCountingHandler::sAlive;
  {
    ContextMgr other;
    BlockClass* otherSqrt = other.context()->getBlockClass(StringValue::get("sqrtBlock", other.context()));
    EXPECT_NE(otherSqrt, sqrtClass);
    otherSqrt->registerOwned<AliveCountingHandler>(new AliveCountingHandler());
    auto* shared = new AliveCountingHandler();
    otherSqrt->registerHandler(typeid(OtherHandlerKind), shared, false);
    EXPECT_EQ(otherSqrt->lookup<AliveCountingHandler>()->sAlive, alive + 2);
    EXPECT_EQ(otherSqrt->lookupHandler(typeid(OtherHandlerKind)), shared);
    EXPECT_EQ(otherSqrt->lookupHandler(typeid(BlockHandler)), nullptr);
    // Another class shares a handler without owning it.
    BlockClass* copy = other.context()->getBlockClass(StringValue::get("copy", other.context()));
    copy->copyHandlersFrom({&typeid(AliveCountingHandler)}, *otherSqrt);
    EXPECT_EQ(copy->lookup<AliveCountingHandler>(), otherSqrt->lookup<AliveCountingHandler>());
    delete shared;  // not owned by the class
    otherSqrt->registerHandler(typeid(OtherHandlerKind), nullptr, false);
    EXPECT_EQ(AliveCountingHandler::sAlive, alive + 1);
  }
  // The owned handler died with the context's classes, exactly once.
  EXPECT_EQ(AliveCountingHandler::sAlive, alive);
}

// The thread id the context compares with is the calling thread's own: in
// another thread, and in a child made by fork() (a new thread of its own).
TEST(ContextThreadId, IsTheCallingThreadsOwnAlsoInAForkedChild) {
  using internal::ContextImpl;
  EXPECT_EQ(ContextImpl::currentThreadId(), static_cast<std::uint32_t>(gettid()));
  EXPECT_EQ(ContextImpl::currentThreadId(), static_cast<std::uint32_t>(gettid()));
  std::uint32_t inThread = 0, tidInThread = 0;
  std::thread other([&] {
    inThread = ContextImpl::currentThreadId();
    tidInThread = static_cast<std::uint32_t>(gettid());
  });
  other.join();
  EXPECT_EQ(inThread, tidInThread);
  EXPECT_NE(inThread, ContextImpl::currentThreadId());

  const std::uint32_t parent = ContextImpl::currentThreadId();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool own = ContextImpl::currentThreadId() == static_cast<std::uint32_t>(gettid()) &&
                     ContextImpl::currentThreadId() != parent;
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ContextImpl::currentThreadId(), parent);
}

} // namespace
