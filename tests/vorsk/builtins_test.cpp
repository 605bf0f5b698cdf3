// Registration of the kit's built-ins: the 42 built-in passes under their
// class names, the parameters of the dump passes, the value kinds that the
// parser recognises by their first character, and the handlers that every
// context's own block classes receive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/blockclass.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/builtins.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/pass.h"
#include "vorsk/portorderinghandlers.h"
#include "vorsk/static_string.h"

using namespace vorsk;
using graph_test::restrictionOf;
using ::testing::ElementsAre;

namespace {

// Base for the tests below that need a live context. GoogleTest builds a new fixture for each
// test, so a test may create and change contexts freely. What it changes in process-wide lists
// outlives the fixture, and the test has to put that back itself.
class BuiltinsTest : public ::testing::Test {
protected:
  // Runs once per test within the same process, so a repeated registration has to leave the
  // registries as the first one did; a second set of names would break the exact list compared
  // below. Members are built before this body, so mScope's context exists before the call.
  BuiltinsTest() { internal::registerProcessBuiltins(); }
  ContextMgr mScope;
  // Has to stay declared after mScope: members are initialised in declaration order, and this
  // pointer is read from it.
  Context* ctx = mScope.context();
};

// Follows a pass name through the whole registration: the ordered name list, the factory, the
// object it makes and the parameter settings. Adding, dropping or moving a built-in pass needs the
// same change in the list here, since its order is part of the check.
TEST_F(BuiltinsTest, AllBuiltinPassesAreRegisteredUnderTheirClassNamesInOrder) {
  const std::vector<std::string> expected = {
      "DeadBlockPass", "DeadBlockLatePass", "AggressiveDeadBlockPass", "AggressiveDeadBlockLatePass", "DumpDotPass",
      "DumpTypesPass", "DumpXMLPass", "GlobalTypePass", "FlattenEverythingPass", "FlattenSimulinkPass",
      "FlattenExplicitPass", "ElideTerminalPass", "UnrollAggregatePass", "UnrollAggregateCrossModelPass",
      "UnrollComplexPass", "UnrollComplexCrossModelPass", "UnrollVectorPass", "UnrollVectorCrossModelPass",
      "ElideUnpackPass", "ElideFromGotoPass", "ModelTreePass", "DeadModelPass", "PrecisionAdjustmentPass",
      "DecomposeFloatPass", "DecomposeCompositePass", "FuseFloatSplitPass", "FuseFloatJoinPass", "FuseFloatNegPass",
      "ElideConstShiftsPass", "BusModelSetupPass", "BusWiringPass", "DecodeMagicBusWiringPass",
      "ExportExtMemIfcPass", "ConduitSetupPass", "ConstMultPass", "UnrelaxBoolsPass", "CheckReadySignalsUsePass",
      "DecomposeReadySignalsPass", "PrepareTierPass", "StandaloneModelPass", "UnrollScheduledModelPass",
      "StallValidCheckPass"};
  EXPECT_TRUE(internal::processBuiltinsRegistered());
  // Comparing whole vectors checks spelling, length and order at once, so a name that is doubled
  // or out of place fails here even if the lookups in the loop would succeed.
  EXPECT_EQ(internal::builtinPassNames(), expected);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(internal::passFactoryRegistry().count(name), 1u);
    // The factory's object belongs to the caller, which is why the loop deletes it. The count is
    // asserted first so that at() is not asked for a name the registry lacks.
    Pass* pass = internal::passFactoryRegistry().at(name)();
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->getName(), name);
    // Compares addresses, not contents: looking the settings up by name and by instance must reach
    // one shared object, so an equal copy would fail.
    EXPECT_EQ(&internal::PassInternalInterface::getDefaultParamSettings(name),
              &internal::PassInternalInterface::getDefaultParamSettings(*pass));
    delete pass;
  }
  // Callers may schedule a pass through sName instead of a literal, so the static names have to
  // match the registered ones.
  EXPECT_EQ(GlobalTypePass::sName, "GlobalTypePass");
  EXPECT_EQ(UnrollScheduledModelPass::sName, "UnrollScheduledModelPass");
}

TEST_F(BuiltinsTest, DumpPassesDeclareTheirParametersAndDefaults) {
  struct Row {
    const char* pass;
    const char* param;
    const StaticString* defaultValue;  // null: no default
  };
  const Row rows[] = {
      {"DumpDotPass", "P_DUMPTYPES", &A_TRUE},     {"DumpDotPass", "P_DIRECTORYNAME", nullptr},
      {"DumpDotPass", "P_CLOBBER", &A_FALSE},      {"DumpDotPass", "P_MODEL", nullptr},
      {"DumpDotPass", "P_COLOUR_REGFREE", &A_TRUE}, {"DumpTypesPass", "P_MODEL", nullptr},
      {"DumpXMLPass", "P_FILENAME", nullptr},      {"DumpXMLPass", "P_CLOBBER", &A_FALSE},
  };
  // The rows check parameters one at a time and would not notice an extra one; the name lists
  // further down close that gap.
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.pass) + " " + row.param);
    const internal::DefaultParamSettings& settings = internal::PassInternalInterface::getDefaultParamSettings(row.pass);
    ASSERT_TRUE(settings.hasParam(row.param));
    PureValueRef value = settings.getParam(row.param);
    // A default is compared by the pointer under the reference, so it has to be the constant's own
    // value object. A null row asks for the opposite: the parameter is declared but holds no
    // value. The hasParam assertion above keeps that apart from a parameter that was not declared.
    if (row.defaultValue)
      EXPECT_EQ(value.get_ptr(), row.defaultValue->get_ptr());
    else
      EXPECT_FALSE(value.valid());
  }
  // Collects names in declaration order, so ElementsAre fails on a missing, additional or
  // reordered parameter.
  auto names = [](const internal::DefaultParamSettings& settings) {
    std::vector<std::string> list;
    for (const internal::DefaultParamDeclBase* declaration : settings.getDeclarations())
      list.push_back(declaration->getName());
    return list;
  };
  EXPECT_THAT(names(DumpDotPass::__get_param_settings()),
              ElementsAre("P_DUMPTYPES", "P_DIRECTORYNAME", "P_CLOBBER", "P_MODEL", "P_COLOUR_REGFREE"));
  EXPECT_THAT(names(DumpTypesPass::__get_param_settings()), ElementsAre("P_MODEL"));
  EXPECT_THAT(names(DumpXMLPass::__get_param_settings()), ElementsAre("P_FILENAME", "P_CLOBBER"));
  EXPECT_EQ(DumpDotPass::__the_param_P_DUMPTYPES_decl.getName(), "P_DUMPTYPES");
  EXPECT_FALSE(DumpXMLPass::__the_param_P_FILENAME_decl.getDefaultValue().valid());
  for (const std::string& name : internal::builtinPassNames()) {
    // rfind with position 0 can match only at the start, so this is a prefix test. It skips
    // DumpDotPass, DumpTypesPass and DumpXMLPass and leaves 39 of the 42 names, which must declare
    // no parameters.
    if (name.rfind("Dump", 0) == 0) continue;
    EXPECT_TRUE(internal::PassInternalInterface::getDefaultParamSettings(name).getDeclarations().empty()) << name;
  }
}

TEST_F(BuiltinsTest, BuiltinPassesAreRequestedByTheirExactNames) {
  Design design(ctx);
  PassScheduler scheduler;
  scheduler.requirePass("DumpDotPass", WithParam("P_CLOBBER", A_TRUE));
  scheduler.requirePass("GlobalTypePass");
  // The design has no models, so the run shows just that both requests became pass objects, and
  // that the results hand them out by name as well as by type.
  PassResults results = scheduler.apply(design);
  EXPECT_NE(dynamic_cast<DumpDotPass*>(results.getPass("DumpDotPass")), nullptr);
  EXPECT_NE(results.getPass<GlobalTypePass>(), nullptr);

  // The lookup is case-sensitive: this name differs from a registered one in its first letter
  // alone and still counts as unregistered. restrictionOf yields the text of the condition that
  // failed, so rewording that condition in the library breaks this comparison.
  EXPECT_EQ(restrictionOf([&] { scheduler.addPass("dumpDotPass"); }),
            "it != gDefaultParamsRegistry.end() && \"Unregistered pass\"");
  // P_CLOBBER is declared by DumpDotPass and DumpXMLPass, but DumpTypesPass declares P_MODEL
  // alone. A parameter known to another pass is therefore still refused.
  EXPECT_EQ(restrictionOf([&] { scheduler.addPass("DumpTypesPass", WithParam("P_CLOBBER", A_TRUE)); }),
            "passRequest.paramsOnRequestValid() && \"Params in context must be declared for the pass\"");
}

// The kind the parser chooses is decided by the first character alone.
TEST_F(BuiltinsTest, ValueKindsAreRecognisedByTheirFirstCharacter) {
  struct Case {
    const char* text;
    const char* kind;  // empty: the parse fails
  };
  // A sign starts a number, but a point does not, so ".5" fails although a digit follows. An
  // underscore does not start a string either, and the empty text has no first character to go by.
  const Case cases[] = {
      {"7", "number"},   {"+1", "number"},    {"-2", "number"},    {"\"q r\"", "string"}, {"abc", "string"},
      {"Zed", "string"}, {"(1 x)", "tuple"},  {"[m/b]", "node"},   {"#", ""},             {")", ""},
      {"{a}", ""},       {"_x", ""},          {".5", ""},          {"", ""},
  };
  // Validity is tested first because a failed parse yields an empty reference. "other" keeps a
  // successful parse of an unexpected kind from looking like a failure, which is the empty string.
  auto kindOf = [](const ValueRefBase<Value>& value) -> std::string {
    if (!value.valid()) return "";
    if (dynamic_cast<NumberValue*>(value.get_ptr())) return "number";
    if (dynamic_cast<StringValue*>(value.get_ptr())) return "string";
    if (dynamic_cast<TupleValue*>(value.get_ptr())) return "tuple";
    if (dynamic_cast<NodeValue*>(value.get_ptr())) return "node";
    return "other";
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(Value::parse(c.text, ctx)), c.kind) << c.text;

  ValueRefBase<Value> tuple = Value::parse("(a 1 b)", ctx);
  // The cast and the size are asserted before the elements are read, since at(2) needs three of
  // them. The elements follow the same rule as top-level text: in "(a 1 b)" the kinds are string,
  // number, string.
  auto* pure = dynamic_cast<PureTupleValue*>(tuple.get_ptr());
  ASSERT_NE(pure, nullptr);
  ASSERT_EQ(pure->size(), 3u);
  EXPECT_EQ(kindOf(pure->at(0)), "string");
  EXPECT_EQ(kindOf(pure->at(1)), "number");
  EXPECT_EQ(kindOf(pure->at(2)), "string");
}

// Each context's block classes are its own, and so are their handlers.
TEST_F(BuiltinsTest, EveryContextGetsItsOwnBlockClassesAndHandlers) {
  // Created by hand, so the test deletes it by hand, after the inner ContextMgr that refers to it
  // has gone.
  Context* other = Context::create();
  internal::registerContextHandlers(ctx);
  {
    ContextMgr scope(other);
    internal::registerContextHandlers(other);
    // Keys for the first context are fetched with get(ctx) because the other context is the
    // current one in this scope.
    EXPECT_NE(other->getBlockClass(A_SQRT_BLOCK), ctx->getBlockClass(A_SQRT_BLOCK.get(ctx)));
    const PortOrderingHandler* mine = ctx->getBlockClass(A_MUX_BLOCK.get(ctx))->lookup<PortOrderingHandler>();
    const PortOrderingHandler* theirs = other->getBlockClass(A_MUX_BLOCK)->lookup<PortOrderingHandler>();
    // Both pointers are asserted before typeid, which throws on a dereferenced null pointer. The
    // handlers must then be two objects of one dynamic class.
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(typeid(*mine), typeid(MuxHandler));
    EXPECT_EQ(typeid(*theirs), typeid(MuxHandler));
  }
  delete other;
  // The first context's handlers survive the other's end.
  const PortOrderingHandler* mine = ctx->getBlockClass(A_MUX_BLOCK.get(ctx))->lookup<PortOrderingHandler>();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(typeid(*mine), typeid(MuxHandler));
}

TEST_F(BuiltinsTest, BoundaryUnrollMappingIsAStateItemNamedAfterItsClass) {
  EXPECT_EQ(BoundaryUnrollMappingStateItem::sName, "BoundaryUnrollMappingStateItem");
  BoundaryUnrollMappingStateItem item;
  // Reading the name through the base type shows that getName reaches the derived class's name,
  // which is how code holding just a state item sees it.
  PassSchedulerStateItem& asItem = item;
  EXPECT_EQ(asItem.getName(), "BoundaryUnrollMappingStateItem");
  // The state holds it under its key constant, where a pass's context finds it.
  PassSchedulerState state;
  // The state receives the address of a local. The item is declared before the state, so it is
  // destroyed after it and the stored address stays good for the state's whole life.
  state.setItemOfState(A_BOUNDARY_UNROLL_STATE_KEY.get(ctx), &item);
  Design design(ctx);
  PassContext::PassMap passes;
  PassContext::PassParamMap params;
  // Built directly with empty pass and parameter maps, so the lookups below depend on nothing but
  // the state. The stored key gives back the same address, and a key with no item gives null
  // rather than an error.
  PassContext context(design, passes, params, &state);
  EXPECT_EQ(context.lookupStateItem(A_BOUNDARY_UNROLL_STATE_KEY.get(ctx)), &item);
  EXPECT_EQ(context.lookupStateItem(A_MODEL_TO_BE_FLATTENED.get(ctx)), nullptr);
}

// ---------------------------------------------------------------- set-up functions of other libraries

// The set-up functions handed over, and what each saw of the new context.
std::vector<std::string>& setupLog() {
  // The set-up functions are plain functions with no object to write to, so they share this
  // function-local static. It lives as long as the process; a test has to clear it before each
  // part it wants to look at.
  static std::vector<std::string> log;
  return log;
}

// Records whether the kit's own handlers were on the context's block
// classes already.
void firstSetup(Context* ctx) {
  // The input block's class serves as the probe: a handler count above zero means that the kit's
  // handlers were registered before this function ran.
  const BlockClass* input = ctx->getBlockClass(A_INPUT_BLOCK.get(ctx));
  setupLog().push_back(std::string("first ") + (input->handlerCount() > 0 ? "after the kit" : "before the kit"));
}

// Hands a further function over while it runs.
void secondSetup(Context*) {
  setupLog().push_back("second");
  // Runs again for each further context, when firstSetup is already in the list, so this call also
  // relies on repeated hand-overs being ignored.
  addContextSetupFunction(&firstSetup);
}

void thirdSetup(Context*) { setupLog().push_back("third"); }

TEST_F(BuiltinsTest, EachNewContextRunsTheSetupFunctionsHandedOverAfterTheKitsOwn) {
  // The list is process-wide and outlives the test. It is saved here and put back below so that
  // contexts made by later tests don't run these functions. The checks in between are EXPECTs,
  // which let the test go on to the restoring call after a failure.
  const std::vector<ContextSetupFunction> saved = getContextSetupFunctions();
  setupLog().clear();
  // Of the four calls, the null and the repeated secondSetup add nothing, which leaves second,
  // third. While second runs it appends first, and the run in progress picks that up, giving
  // second, third, first.
  addContextSetupFunction(&secondSetup);
  addContextSetupFunction(nullptr);
  addContextSetupFunction(&thirdSetup);
  addContextSetupFunction(&secondSetup);
  {
    ContextMgr fresh;
    // In hand-over order, each once; one handed over by a function runs too.
    EXPECT_THAT(setupLog(), ElementsAre("second", "third", "first after the kit"));
  }
  setupLog().clear();
  {
    // This time the list already holds all three functions, so secondSetup's hand-over changes
    // nothing and the log comes out the same as before.
    ContextMgr another;
    EXPECT_THAT(setupLog(), ElementsAre("second", "third", "first after the kit"));
  }
  setContextSetupFunctions(saved);
  setupLog().clear();
  { ContextMgr restored; }
  // An empty log shows that restoring the saved list removed the functions added here, including
  // the one added from within a run.
  EXPECT_THAT(setupLog(), ::testing::IsEmpty());
}

} // namespace
