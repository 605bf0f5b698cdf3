// The function-core registry: every generation context set up after
// requireMathematicalFunctions binds the 62 block types to the library's 59
// factory objects with their flags; a second hand-over changes nothing; a
// context set up without the setup function has no binding; the key values'
// counts come back to where they were when a context goes.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <typeindex>
#include <vector>

#include "factory_support.h"
#include "nomora/framework/core_registry.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/framework/unit_factories.h"
#include "vorsk/corevalues.h"

namespace {

using nomora_test::BindingRow;
using nomora_test::expectedBindings;
using Factory = vorsk::CModelGenContext::UnitFactory;

struct RegistryTest : ::testing::Test {
  nomora_test::SetupCallbacksGuard callbacks;
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();

  RegistryTest() { vorsk::CModelGenContext::setSetupCallbacks({}); }

  // The factory and flag bound to the key text, looked up by a value made
  // from the text (the same interned value as the key constant's).
  std::pair<Factory*, bool> lookUp(const vorsk::CModelGenContext& context, const char* text) const {
    return context.getUnitFactory(vorsk::ValueRefBase<const vorsk::Value>(vorsk::StringValue::get(text, ctx)));
  }

  // Every binding of the context, by key text.
  std::map<std::string, std::pair<Factory*, bool>> bindings(const vorsk::CModelGenContext& context) const {
    std::map<std::string, std::pair<Factory*, bool>> all;
    for (const BindingRow& row : expectedBindings()) all[row.keyText] = lookUp(context, row.keyText);
    return all;
  }
};

TEST_F(RegistryTest, EveryKeyTextYieldsItsFactoryClassAndFlag) {
  requireMathematicalFunctions();
  vorsk::CModelGenContext context;
  ASSERT_EQ(expectedBindings().size(), 62u);
  EXPECT_EQ(context.unitFactoryCount(), 62u);
  std::set<Factory*> objects;
  std::map<std::type_index, std::set<Factory*>> objectsByClass;
  for (const BindingRow& row : expectedBindings()) {
    ASSERT_EQ(row.key->getString(), row.keyText);
    const auto [factory, flag] = lookUp(context, row.keyText);
    ASSERT_NE(factory, nullptr) << row.keyText;
    EXPECT_EQ(std::type_index(typeid(*factory)), row.factoryClass) << row.keyText;
    EXPECT_EQ(flag, row.flag) << row.keyText;
    objects.insert(factory);
    objectsByClass[std::type_index(typeid(*factory))].insert(factory);
  }
  // The four comparisons share one object; every other class has one object
  // of its own.
  const Factory* lessThan = lookUp(context, "cmpLTBlock").first;
  for (const char* text : {"cmpGEBlock", "cmpEqBlock", "cmpNEBlock"})
    EXPECT_EQ(lookUp(context, text).first, lessThan) << text;
  EXPECT_EQ(objects.size(), 59u);
  EXPECT_EQ(objectsByClass.size(), 59u);
  for (const auto& [cls, members] : objectsByClass) EXPECT_EQ(members.size(), 1u) << cls.name();
  // The flag is set on the 14 types that are also fixed-point kit primitives.
  int flagged = 0;
  for (const BindingRow& row : expectedBindings()) flagged += row.flag ? 1 : 0;
  EXPECT_EQ(flagged, 14);
  // The add/subtract factory passes faithful rounding through.
  const auto* addSub =
      dynamic_cast<const CVarPrecIn2Out2RoundFactory<DMFloatFusedAddSub>*>(lookUp(context, "addSubFusedBlock").first);
  ASSERT_NE(addSub, nullptr);
  EXPECT_TRUE(addSub->m_passFaithful);
}

TEST_F(RegistryTest, EveryContextOfTheProcessSharesTheFactoryObjects) {
  requireMathematicalFunctions();
  vorsk::CModelGenContext first;
  vorsk::CModelGenContext second;
  EXPECT_EQ(bindings(first), bindings(second));
}

TEST_F(RegistryTest, ASecondHandOverGivesTheSameBindings) {
  requireMathematicalFunctions();
  const auto once = vorsk::CModelGenContext::getSetupCallbacks();
  ASSERT_EQ(once.size(), 1u);
  vorsk::CModelGenContext afterOne;
  requireMathematicalFunctions();
  EXPECT_EQ(vorsk::CModelGenContext::getSetupCallbacks(), once);
  vorsk::CModelGenContext afterTwo;
  EXPECT_EQ(bindings(afterOne), bindings(afterTwo));
  // The setup function run a second time on a context binds the same.
  once.front()(&afterTwo);
  EXPECT_EQ(afterTwo.unitFactoryCount(), 62u);
  EXPECT_EQ(bindings(afterOne), bindings(afterTwo));
}

TEST_F(RegistryTest, AContextSetUpWithoutTheSetupFunctionHasNoBinding) {
  vorsk::CModelGenContext before;
  EXPECT_EQ(before.unitFactoryCount(), 0u);
  EXPECT_EQ(lookUp(before, "sqrtBlock").first, nullptr);
  // Only contexts set up after the hand-over get the bindings.
  requireMathematicalFunctions();
  EXPECT_EQ(before.unitFactoryCount(), 0u);
  vorsk::CModelGenContext after;
  EXPECT_NE(lookUp(after, "sqrtBlock").first, nullptr);
}

TEST_F(RegistryTest, TheKeysCountsComeBackWhenTheContextGoes) {
  requireMathematicalFunctions();
  // Each key constant keeps one count of its own on its value once it has
  // been used in this kit context; take the counts after that.
  std::vector<const vorsk::Value*> keys;
  std::vector<std::int32_t> before;
  for (const BindingRow& row : expectedBindings()) {
    keys.push_back(row.key->get_ptr());
    before.push_back(keys.back()->getRefCount());
  }
  {
    vorsk::CModelGenContext context;
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(keys[i]->getRefCount(), before[i] + 1) << expectedBindings()[i].keyText;
    // Looking up takes no lasting count.
    for (const BindingRow& row : expectedBindings()) lookUp(context, row.keyText);
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(keys[i]->getRefCount(), before[i] + 1) << expectedBindings()[i].keyText;
  }
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i]->getRefCount(), before[i]) << expectedBindings()[i].keyText;
}

} // namespace
