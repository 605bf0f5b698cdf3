#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kit_test_support.h"
#include "vorsk/context_impl.h"
#include "vorsk/corevalues.h"
#include "vorsk/static_string.h"

namespace {

using namespace vorsk;
using vorsk_test::KitTest;

// Built at load time, before any context exists.
const StaticString kGreeting("greeting");
const StaticString kBlank(std::string("needs quotes"));

TEST(StaticString, TextNeedsNoContext) {
  ASSERT_EQ(internal::ContextImpl::getThreadContext(), nullptr);
  EXPECT_EQ(kGreeting.getString(), "greeting");
  EXPECT_EQ(kBlank.getString(), "needs quotes");
}

TEST_F(KitTest, ConstantResolvesToTheInternedStringOfTheContext) {
  StringValue* first = kGreeting.get_ptr();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getContext(), ctx);
  EXPECT_EQ(kGreeting.get_ptr(), first);
  EXPECT_EQ(StringValue::get("greeting", ctx).get_ptr(), first);
  EXPECT_EQ(kGreeting.get(ctx).get_ptr(), first);
  EXPECT_EQ(kGreeting->getString(), "greeting");
  EXPECT_TRUE(kGreeting.valid());

  // Conversions hold the same value with one more reference.
  int count = first->getRefCount();
  ValueRefBase<Value> asValue = kGreeting;
  ValueRefBase<StringValue> asString = kGreeting;
  PureValueRef asPure = kGreeting;
  EXPECT_EQ(first->getRefCount(), count + 3);
  EXPECT_EQ(asValue.get_ptr(), first);
  EXPECT_EQ(asString.get_ptr(), first);
  EXPECT_EQ(asPure.get_ptr(), first);
  PureValueRef assigned = StringValue::get("other", ctx);
  assigned = kGreeting;
  EXPECT_EQ(assigned.get_ptr(), first);
  EXPECT_EQ(to_pure(kGreeting).get_ptr(), first);

  // Comparisons are identities: equal text in this context is equal.
  EXPECT_TRUE(asPure == kGreeting);
  EXPECT_TRUE(kGreeting == asPure);
  EXPECT_TRUE(Value::parse("greeting", ctx) == kGreeting);
  EXPECT_FALSE(PureValueRef(StringValue::get("greetings", ctx)) == kGreeting);
  EXPECT_FALSE(PureValueRef() == kGreeting);
  EXPECT_EQ(kBlank->toString(), "\"needs quotes\"");
}

TEST(StaticString, EachNewContextGetsItsOwnValue) {
  StringValue* previous = nullptr;
  for (int round = 0; round < 5; ++round) {  // more rounds than slots: freed slots are claimed again
    ContextMgr scope;
    StringValue* value = kGreeting.get_ptr();
    EXPECT_EQ(value->getContext(), scope.context()) << round;
    EXPECT_EQ(value, StringValue::get("greeting", scope.context()).get_ptr()) << round;
    EXPECT_EQ(value->getRefCount(), 1) << round;  // held by the slot alone
    previous = value;
  }
  EXPECT_NE(previous, nullptr);
}

TEST(StaticString, MoreContextsThanSlotsStillWork) {
  const StaticString key("crowdedKey");
  Context* contexts[4];
  for (Context*& c : contexts) c = Context::create();
  // The first three contexts take the three slots.
  for (int i = 0; i < 3; ++i) {
    ContextMgr scope(contexts[i]);
    EXPECT_EQ(key.get_ptr()->getContext(), contexts[i]);
  }
  Context* fourth = contexts[3];
  internal::ContextImpl* impl = fourth->getImpl();
  {
    ContextMgr scope(fourth);
    std::size_t before = impl->internedCount();
    {
      ValueRefBase<StringValue> uncached = key.get(fourth);
      EXPECT_EQ(uncached->getContext(), fourth);
      EXPECT_EQ(uncached->getRefCount(), 1);  // nobody caches it
      EXPECT_EQ(key.get(fourth).get_ptr(), uncached.get_ptr());
    }
    EXPECT_EQ(impl->internedCount(), before);  // gone with the last handle
    // The raw pointer stays valid: the context keeps the value.
    StringValue* pointer = key.get_ptr();
    EXPECT_TRUE(impl->isInterned(pointer));
    EXPECT_EQ(pointer->getRefCount(), 1);
    EXPECT_EQ(pointer->getString(), "crowdedKey");
    EXPECT_EQ(key.get_ptr(), pointer);
    EXPECT_EQ(pointer->getRefCount(), 1);  // kept once, however often asked
    PureValueRef name = StringValue::get("crowdedKey", fourth);
    EXPECT_TRUE(name == key);
  }
  // Freeing one slot lets the fourth context cache the constant.
  delete contexts[1];
  {
    ContextMgr scope(fourth);
    ValueRefBase<StringValue> cached = key.get(fourth);
    EXPECT_EQ(cached->getRefCount(), 3);  // the handle, the slot and the kept reference
  }
  ::testing::internal::CaptureStderr();
  delete contexts[0];
  delete contexts[2];
  delete contexts[3];
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(StaticString, ConstantDestroyedBeforeItsContextHandsItsValueOver) {
  Context* ctx = Context::create();
  internal::ContextImpl* impl = ctx->getImpl();
  StringValue* value = nullptr;
  {
    ContextMgr scope(ctx);
    auto* key = new StaticString("shortLived");
    value = key->get_ptr();
    delete key;  // as when its module is unloaded
    EXPECT_EQ(impl->unloadedCount(), 1u);
    EXPECT_TRUE(impl->isInterned(value));
    EXPECT_EQ(value->getRefCount(), 1);
    // The same on another thread.
    auto* other = new StaticString("otherThread");
    other->get_ptr();
    std::thread([other] { delete other; }).join();
    EXPECT_EQ(impl->unloadedCount(), 2u);
    // A claim made after the hand-over works as before.
    EXPECT_EQ(kGreeting.get_ptr()->getContext(), ctx);
  }
  ::testing::internal::CaptureStderr();
  delete ctx;  // releases the handed-over values; nothing outlives it
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(StaticStringDeathTest, UseWithoutCurrentContextIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(kGreeting.get_ptr(), ::testing::ExitedWithCode(1), "^VORSK restriction: 'ctx'\\.");
}

TEST(StaticStringDeathTest, ClaimingOnAnotherThreadIsARestriction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Context* ctx = Context::create();
        std::thread([ctx] { kGreeting.get(ctx); }).join();
      },
      ::testing::ExitedWithCode(1), "^VORSK restriction: 'isContextThread\\(\\)'\\.  in .*tryClaimStaticValue");
}

} // namespace
