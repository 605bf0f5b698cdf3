// Registration of the built-ins by the contexts themselves. The registries
// are process-wide, so this runs as an executable of its own, and the first
// test runs before any context of the process exists.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "vorsk/blockclass.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/builtins.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/handler_kinds.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/portorderinghandlers.h"
#include "vorsk/static_string.h"

using namespace vorsk;

namespace {

// The tests depend on their order: this one needs a process without a context, the next creates
// the first context, and the last needs registries that are already filled. Running a later test
// before this one would make its checks for empty registries fail.
TEST(Registration, NothingParsesAndNoPassIsRegisteredBeforeTheFirstContext) {
  EXPECT_FALSE(internal::processBuiltinsRegistered());
  // The texts cover numbers, plain and quoted strings, a tuple and a node reference. With no value
  // kind registered, even the simplest of them has nothing to parse it.
  for (const char* text : {"1", "-2", "a", "\"q\"", "(a 1 b)", "[m/b]"})
    EXPECT_FALSE(Value::parse(text, nullptr).valid()) << text;
  EXPECT_TRUE(internal::passFactoryRegistry().empty());
  EXPECT_TRUE(internal::defaultParamsRegistry().empty());
  // The dump passes' declarations exist from load time on.
  EXPECT_EQ(DumpDotPass::__get_param_settings().getDeclarations().size(), 5u);
}

TEST(Registration, TheFirstContextRegistersValueKindsAndEveryBuiltinPass) {
  ContextMgr scope;
  Context* ctx = scope.context();
  EXPECT_TRUE(internal::processBuiltinsRegistered());

  // One tuple shows three registered kinds at work, because its elements are parsed on their own:
  // a and b become strings, 1 a number.
  ValueRefBase<Value> tuple = Value::parse("(a 1 b)", ctx);
  auto* pure = dynamic_cast<PureTupleValue*>(tuple.get_ptr());
  ASSERT_NE(pure, nullptr);
  ASSERT_EQ(pure->size(), 3u);
  EXPECT_NE(dynamic_cast<StringValue*>(pure->at(0).get_ptr()), nullptr);
  EXPECT_NE(dynamic_cast<NumberValue*>(pure->at(1).get_ptr()), nullptr);
  EXPECT_NE(dynamic_cast<StringValue*>(pure->at(2).get_ptr()), nullptr);
  EXPECT_NE(dynamic_cast<NodeValue*>(Value::parse("[m/b]", ctx).get_ptr()), nullptr);

  // A new built-in pass changes this count. Size and lookup by name are both checked, since a
  // matching size alone could hide a wrong name.
  ASSERT_EQ(internal::builtinPassNames().size(), 42u);
  EXPECT_EQ(internal::passFactoryRegistry().size(), 42u);
  for (const std::string& name : internal::builtinPassNames()) {
    EXPECT_EQ(internal::passFactoryRegistry().count(name), 1u) << name;
    EXPECT_EQ(internal::defaultParamsRegistry().count(name), 1u) << name;
  }
}

// A factory with an address of its own, so the registry entry shows whether a later context has
// overwritten it.
Pass* createReplacement() { return GlobalTypePass::create(); }

TEST(Registration, LaterContextsRegisterNothingAgainButGetTheirOwnHandlers) {
  Context* first = Context::create();
  // A later context must leave this replacement in place.
  internal::registerPass("DumpDotPass", &createReplacement, &GlobalTypePass::__get_param_settings());
  Context* second = Context::create();
  EXPECT_EQ(internal::passFactoryRegistry().at("DumpDotPass"), &createReplacement);
  // The registry outlives both contexts, so the real factory is put back for whatever runs next in
  // this process.
  internal::registerPass(DumpDotPass::sName, &DumpDotPass::create, &DumpDotPass::__get_param_settings());

  BlockClass* firstSqrt = first->getBlockClass(A_SQRT_BLOCK.get(first));
  BlockClass* secondSqrt = second->getBlockClass(A_SQRT_BLOCK.get(second));
  EXPECT_NE(firstSqrt, secondSqrt);

  const PortOrderingHandler* firstMux = first->getBlockClass(A_MUX_BLOCK.get(first))->lookup<PortOrderingHandler>();
  const PortOrderingHandler* secondMux = second->getBlockClass(A_MUX_BLOCK.get(second))->lookup<PortOrderingHandler>();
  ASSERT_NE(firstMux, nullptr);
  ASSERT_NE(secondMux, nullptr);
  EXPECT_NE(firstMux, secondMux);
  // typeid of a dereferenced pointer gives the dynamic type and throws on null, hence the
  // assertions before it.
  EXPECT_EQ(typeid(*firstMux), typeid(MuxHandler));
  EXPECT_EQ(typeid(*secondMux), typeid(MuxHandler));

  delete second;
  delete first;
}

} // namespace
