// The pass framework: parameter sets and requests, declared parameters and
// the registries, the scheduler's dependency order and instance lifetimes,
// results and invalidation, model passes, contexts and scheduler state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "vorsk/block.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/pass.h"
#include "vorsk/static_string.h"

using namespace vorsk;
using graph_test::GraphTest;
using graph_test::restrictionOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace pass_test {

// What the test passes did, and what they are told to declare.
struct Script {
  // Keyed by pass name. ScriptedPass::declare() looks its own name up here, and a name without an
  // entry gets an empty list, which means no prerequisites.
  std::map<std::string, std::vector<internal::PassRequest>> declares;
  // Declare and apply entries share this one list, so tests can check how the two phases
  // interleave.
  std::vector<std::string> log;
  std::vector<std::string> invalidations;
  // May be empty. Tests store lambdas that capture their locals by reference, so it must not be
  // called after the test body has ended.
  std::function<void(Pass*, PassContext&)> onApply;
  // Counts objects derived from ScriptedPass. The model passes below have another base and do not
  // change these numbers.
  int created = 0;
  int destroyed = 0;
};

// Passes are made by factories that take no arguments, so a test cannot hand them anything
// directly. This one shared object, built on first use, is how the two sides meet.
Script& script() {
  static Script s;
  return s;
}

// An empty reference becomes "-", so that it can be logged without being dereferenced.
std::string text(const PureValueRef& value) { return value.valid() ? value->toString() : "-"; }

// Logs its declare and apply calls (with the value of its P_TAG parameter)
// and its invalidations.
class ScriptedPass : public Pass {
public:
  ScriptedPass() { ++script().created; }
  ~ScriptedPass() override { ++script().destroyed; }

  void declare(PassDeclarations& declarations) override {
    // Logged before any request is made, so a request that is refused still leaves the declare
    // entry behind.
    script().log.push_back("declare " + getName());
    for (const internal::PassRequest& request : script().declares[getName()])
      declarations.requirePass(request.name, request.params);
  }
  void apply(PassContext& context) override {
    // The check has to come first: PlainTestPass declares no P_TAG, and reading an undeclared
    // parameter is a restriction. A declared P_TAG that was not set gives an empty value, which is
    // logged as the bare name.
    PureValueRef tag = context.hasParam(this, "P_TAG") ? context.getParam(this, "P_TAG") : PureValueRef();
    script().log.push_back(getName() + (tag.valid() ? "(" + tag->toString() + ")" : ""));
    // Runs after the log entry has been written, so whatever the callback adds comes later in the
    // log.
    if (script().onApply) script().onApply(this, context);
  }
  void invalidate(Block& block) override { note("block", block.getName()); }
  void invalidate(Model& model) override { note("model", model.getName()); }
  void invalidate(Design&) override { script().invalidations.push_back(getName() + " design"); }

private:
  void note(const char* what, const PureValueRef& name) {
    script().invalidations.push_back(getName() + " " + what + " " + text(name));
  }
};

// Gives each class the same two parameters with different kinds of default: P_TAG is declared but
// empty, P_FLAG has a real value. The last line leaves out the semicolon, which the use of the
// macro supplies.
#define SCRIPTED_PASS(Name)          \
  class Name : public ScriptedPass { \
    VORSK_PASS_MEMBERS(Name);        \
                                     \
  public:                            \
    VORSK_PASS_PARAM(P_TAG);         \
    VORSK_PASS_PARAM(P_FLAG);        \
  };                                 \
  VORSK_PASS_DEFINITIONS(Name)       \
  VORSK_PASS_PARAM_DEFINITION(Name, P_TAG, PureValueRef());     \
  VORSK_PASS_PARAM_DEFINITION(Name, P_FLAG, A_TRUE)

SCRIPTED_PASS(TestPassA);
SCRIPTED_PASS(TestPassB);
SCRIPTED_PASS(TestPassC);
SCRIPTED_PASS(TestPassD);

// A pass without declared parameters.
class PlainTestPass : public ScriptedPass {
  VORSK_PASS_MEMBERS(PlainTestPass);
};
VORSK_PASS_DEFINITIONS(PlainTestPass)

// Records before, after and the models it is applied to; skips models named
// "skip".
class RecordingModelPass : public ModelPass {
  VORSK_PASS_MEMBERS(RecordingModelPass);

public:
  void before(PassContext&) override { script().log.push_back("before"); }
  void after(PassContext&) override { script().log.push_back("after"); }
  // Compares the name as text, so a model passed to this method must have a valid name.
  bool isApplicable(const Model& model) override { return model.getName()->toString() != "skip"; }
  void apply(ModelPassContext& context) override {
    // The suffix " wrong design" appears when the context's design is not the one that owns the
    // model, which makes the expected log entries fail to match.
    script().log.push_back("model " + text(context.getModel().getName()) +
                           (&context.getDesign() == &context.getModel().getDesign() ? "" : " wrong design"));
  }
  using ModelPass::apply;
};
VORSK_PASS_DEFINITIONS(RecordingModelPass)

Pass* createNothing() { return nullptr; }

class PassTest : public GraphTest {
protected:
  PassTest() {
    // The script is shared by all tests in the process, so leftovers from an earlier one have to
    // go before anything is logged or counted.
    script() = Script();
    // Every test registers these names again. That is harmless because a later registration
    // replaces the earlier one.
    internal::registerPass(TestPassA::sName, &TestPassA::create, &TestPassA::__get_param_settings());
    internal::registerPass(TestPassB::sName, &TestPassB::create, &TestPassB::__get_param_settings());
    internal::registerPass(TestPassC::sName, &TestPassC::create, &TestPassC::__get_param_settings());
    internal::registerPass(TestPassD::sName, &TestPassD::create, &TestPassD::__get_param_settings());
    internal::registerPass(PlainTestPass::sName, &PlainTestPass::create, &PlainTestPass::__get_param_settings());
    internal::registerPass(RecordingModelPass::sName, &RecordingModelPass::create,
                           &RecordingModelPass::__get_param_settings());
  }
  // Drops onApply along with its captured references to the locals of the finished test. This body
  // runs before the design member is destroyed.
  ~PassTest() override { script() = Script(); }

  // Replaces the whole list of the pass; it does not append to an earlier one.
  void declares(const std::string& pass, std::vector<internal::PassRequest> requests) {
    script().declares[pass] = std::move(requests);
  }
  static internal::PassRequest req(const std::string& name, const ParamContext& params = ParamContext()) {
    return internal::PassRequest(name, params);
  }
  // Parameter sets compare values by address. Two calls with the same text still give equal sets,
  // because str() returns the same value for equal text in one context.
  WithParam tag(const std::string& value) { return WithParam("P_TAG", str(value)); }
  std::vector<std::string>& log() { return script().log; }

  Design design{ctx};
};

// ---------------------------------------------------------------- parameter sets

TEST_F(PassTest, ParameterSetsOrderByNameThenByValueIdentity) {
  PureValueRef x = str("x"), y = str("y");
  // Which of the two strings has the lower address differs from run to run, so the roles are
  // assigned here instead of being assumed.
  PureValueRef low = x.get_ptr() < y.get_ptr() ? x : y;
  PureValueRef high = x.get_ptr() < y.get_ptr() ? y : x;
  ParamContext::ParamMap target;
  struct Case {
    const char* what;
    ParamContext left, right;
    bool less, greater, equal;
  };
  // The last three columns are left < right, right < left and equality. In each row exactly one of
  // them is true, as a strict ordering needs; the scheduler and the results tell requests apart by
  // it.
  const Case cases[] = {
      {"both empty", ParamContext(), ParamContext(), false, false, true},
      {"empty before any", ParamContext(), WithParam("a", x), true, false, false},
      {"by name", WithParam("a", x), WithParam("b", x), true, false, false},
      {"by value address", WithParam("a", low), WithParam("a", high), true, false, false},
      {"prefix first", WithParam("a", x), ParamContext({{"a", x}, {"b", x}}), true, false, false},
      {"return target ignored", WithParam("a", x) & &target, WithParam("a", x), false, false, true},
      {"WithParam equals one-entry map", WithParam("a", x), ParamContext({{"a", x}}), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.left < c.right, c.less);
    EXPECT_EQ(c.right < c.left, c.greater);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
}

TEST_F(PassTest, CombiningLetsTheRightSideWinAndPicksAReturnTarget) {
  PureValueRef x = str("x"), y = str("y");
  ParamContext::ParamMap targetA, targetB;
  // Both sides set P_CLOBBER, to x on the left and y on the right, and y must come out. A name
  // found on one side is simply carried over.
  ParamContext both = WithParam("P_CLOBBER", x) & ParamContext({{"P_CLOBBER", y}, {"other", x}});
  EXPECT_EQ(both.getParam("P_CLOBBER").get_ptr(), y.get_ptr());
  EXPECT_EQ(both.getParam("other").get_ptr(), x.get_ptr());
  EXPECT_EQ(both.getReturnTarget(), nullptr);

  ParamContext empty = ParamContext() & ParamContext();
  EXPECT_TRUE(empty.getParams().empty());
  EXPECT_EQ(empty.getReturnTarget(), nullptr);

  ParamContext a = WithParam("k", x) & &targetA;
  // The right side's target wins if it has one. A set without a target, on either side, leaves the
  // other side's target in place.
  EXPECT_EQ((a & (ParamContext() & &targetB)).getReturnTarget(), &targetB);
  EXPECT_EQ((a & ParamContext()).getReturnTarget(), &targetA);
  EXPECT_EQ((ParamContext() & a).getReturnTarget(), &targetA);
  // Combining with a pointer sets the target even when the pointer is null, so targetA is dropped.
  // An empty ParamContext in the same place would have kept it.
  EXPECT_EQ((a & static_cast<ParamContext::ParamMap*>(nullptr)).getReturnTarget(), nullptr);
}

TEST_F(PassTest, ParameterSetReadsNamesAndReturnsValues) {
  PureValueRef x = str("x");
  ParamContext params({{"b", x}, {"a", num(1)}});
  // The entries were given as b, a and come back sorted by name.
  EXPECT_THAT(params.getParamNames(), ElementsAre("a", "b"));
  EXPECT_TRUE(params.hasParam("b"));
  EXPECT_FALSE(params.hasParam("c"));
  EXPECT_EQ(params.getParam("b").get_ptr(), x.get_ptr());
  // restrictionOf() yields the text of the failed condition, so rewording a check in the library
  // means changing the strings expected here.
  EXPECT_EQ(restrictionOf([&] { params.getParam("c"); }), "hasParam(paramName)");

  params.returnParam("out", x);  // no target: nothing happens
  // The entry starts as 0, so this shows that returnParam() overwrites an existing value.
  ParamContext::ParamMap target{{"out", num(0)}};
  ParamContext returning = params & &target;
  returning.returnParam("out", x);
  EXPECT_EQ(target.at("out").get_ptr(), x.get_ptr());
  // A copy refers to the same target map and does not get a map of its own.
  ParamContext copy = returning;
  EXPECT_EQ(copy.getReturnTarget(), &target);
}

TEST_F(PassTest, RequestsOrderByNameThenByParameterSet) {
  internal::PassRequest plain = req("TestPassA");
  internal::PassRequest tagged = req("TestPassA", tag("t"));
  EXPECT_TRUE(plain < tagged);
  EXPECT_FALSE(tagged < plain);
  EXPECT_TRUE(plain != tagged);
  // The name decides first: A with the tag z still sorts before B with no parameters at all.
  EXPECT_TRUE(req("TestPassA", tag("z")) < req("TestPassB"));
  EXPECT_TRUE(req("TestPassA", tag("t")) == tagged);
  ParamContext::ParamMap target;
  // The return target takes no part in identity, so a request with a target and one without it
  // name the same instance.
  EXPECT_TRUE(req("TestPassA", tag("t") & &target) == tagged);
}

// ---------------------------------------------------------------- declared parameters

TEST_F(PassTest, DeclaredParametersGiveDefaultsAndCheckRequests) {
  const internal::DefaultParamSettings& settings =
      internal::PassInternalInterface::getDefaultParamSettings("TestPassA");
  // The registry hands back the very object the class registered, not a copy of it.
  EXPECT_EQ(&settings, &TestPassA::__get_param_settings());
  ASSERT_EQ(settings.getDeclarations().size(), 2u);
  EXPECT_EQ(settings.getDeclarations()[0]->getName(), "P_TAG");
  EXPECT_TRUE(settings.hasParam("P_FLAG"));
  EXPECT_FALSE(settings.hasParam("P_OTHER"));
  // Being declared and having a value are separate: P_TAG is known to the settings, yet its
  // default is empty.
  EXPECT_FALSE(settings.getParam("P_TAG").valid());
  EXPECT_EQ(settings.getParam("P_FLAG").get_ptr(), A_TRUE.get_ptr());
  EXPECT_EQ(restrictionOf([&] { settings.getParam("P_OTHER"); }), "hasParam(param)");

  EXPECT_TRUE(req("TestPassA").paramsOnRequestValid());
  EXPECT_TRUE(req("TestPassA", tag("t") & WithParam("P_FLAG", A_FALSE)).paramsOnRequestValid());
  EXPECT_FALSE(req("TestPassA", WithParam("P_OTHER", str("v"))).paramsOnRequestValid());
  EXPECT_TRUE(req("PlainTestPass").paramsOnRequestValid());
  EXPECT_FALSE(req("PlainTestPass", tag("t")).paramsOnRequestValid());
  // An unregistered name is a restriction and not merely an invalid request, because there are no
  // declarations to check against.
  EXPECT_EQ(restrictionOf([&] { req("NoSuchPass").paramsOnRequestValid(); }),
            "it != gDefaultParamsRegistry.end() && \"Unregistered pass\"");
}

TEST_F(PassTest, AnUndeclaredDefaultEndsTheProcessWithItsReport) {
  // In this style the child process runs the test binary again up to this statement, instead of
  // continuing from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Outside restrictionOf() a restriction prints its report and exits with code 1. The pattern
  // includes the source position pass.cpp:100, so moving the check in that source file means
  // updating this text.
  EXPECT_EXIT(TestPassA::__get_param_settings().getParam("P_OTHER"), ::testing::ExitedWithCode(1),
              "^VORSK restriction: 'hasParam\\(param\\)'\\.  in .*DefaultParamSettings::getParam.* at "
              "src/vorsk/pass\\.cpp:100\\.$");
}

TEST_F(PassTest, UndeclaredParametersAreRestrictionsWhereverRequested) {
  const std::string expected =
      "passRequest.paramsOnRequestValid() && \"Params in context must be declared for the pass\"";
  PassScheduler scheduler;
  // The scheduler checks parameters when a pass is added or required, and declarations check them
  // when a prerequisite is named. The failed condition is the same in all these places.
  EXPECT_EQ(restrictionOf([&] { scheduler.addPass("TestPassA", WithParam("P_OTHER", str("v"))); }), expected);
  EXPECT_EQ(restrictionOf([&] { scheduler.requirePass("PlainTestPass", tag("t")); }), expected);
  PassDeclarations declarations;
  EXPECT_EQ(restrictionOf([&] { declarations.requirePass("TestPassB", WithParam("P_OTHER", str("v"))); }), expected);
  // The refused request must not have been recorded before the check.
  EXPECT_TRUE(declarations.getRequiredPasses().empty());

  // A pass that declares a prerequisite with an undeclared parameter stops
  // the run before anything is applied.
  declares("TestPassA", {req("TestPassB", WithParam("P_OTHER", str("v")))});
  PassScheduler bad;
  // Accepted, since the request for TestPassA is itself valid. The bad prerequisite comes to light
  // when apply() calls declare().
  bad.addPass("TestPassA");
  EXPECT_EQ(restrictionOf([&] { bad.apply(design); }), expected);
  EXPECT_THAT(log(), ElementsAre("declare TestPassA"));
}

TEST_F(PassTest, RegisteringANameAgainReplacesFactoryAndSettings) {
  internal::registerPass("TestAlias", &TestPassA::create, &TestPassA::__get_param_settings());
  internal::registerPass("TestAlias", &TestPassB::create, &TestPassB::__get_param_settings());
  EXPECT_EQ(&internal::PassInternalInterface::getDefaultParamSettings("TestAlias"), &TestPassB::__get_param_settings());
  // Calling the factory directly leaves the test owning the pass, hence the delete at the end.
  Pass* pass = internal::passFactoryRegistry().at("TestAlias")();
  // A pass reports the name of its class, not the alias it was created under.
  EXPECT_EQ(pass->getName(), "TestPassB");
  EXPECT_EQ(&internal::PassInternalInterface::getDefaultParamSettings(*pass), &TestPassB::__get_param_settings());
  delete pass;
}

// ---------------------------------------------------------------- scheduling

TEST_F(PassTest, PrerequisitesRunFirstAndEveryDeclareComesBeforeTheFirstApply) {
  // The two phases walk differently. Declares come as A, C, B, D, with the later prerequisite
  // first, while applies come as D, B, C, A: each pass after its prerequisites, and these in the
  // order they were declared.
  declares("TestPassA", {req("TestPassB"), req("TestPassC")});
  declares("TestPassB", {req("TestPassD")});
  PassScheduler scheduler;
  scheduler.addPass("TestPassA");
  scheduler.addPass("PlainTestPass");
  scheduler.apply(design);
  // PlainTestPass was added last, yet its declare comes before the first apply. The whole plan is
  // settled before any pass touches the design.
  EXPECT_THAT(log(), ElementsAre("declare TestPassA", "declare TestPassC", "declare TestPassB", "declare TestPassD",
                                 "declare PlainTestPass", "TestPassD", "TestPassB", "TestPassC", "TestPassA",
                                 "PlainTestPass"));
}

TEST_F(PassTest, ASharedPrerequisiteRunsBeforeEachDeclarerOnOneInstance) {
  declares("TestPassA", {req("TestPassC")});
  declares("TestPassB", {req("TestPassC")});
  std::vector<Pass*> seen;
  script().onApply = [&](Pass* pass, PassContext&) {
    if (pass->getName() == "TestPassC") seen.push_back(pass);
  };
  PassScheduler scheduler;
  scheduler.addPass("TestPassA");
  scheduler.addPass("TestPassB");
  scheduler.apply(design);
  // Skips the declare entries, of which there are four: one each for A and B, and one for C per
  // declarer.
  std::vector<std::string> applies(log().begin() + 4, log().end());
  EXPECT_THAT(applies, ElementsAre("TestPassC", "TestPassA", "TestPassC", "TestPassB"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  // C is applied twice but built once, so three objects exist in all. None was required, so all
  // are gone when apply() has returned and its result is discarded.
  EXPECT_EQ(script().created, 3);
  EXPECT_EQ(script().destroyed, 3);
}

TEST_F(PassTest, DependencyCyclesAndUnknownNamesAreRestrictions) {
  declares("TestPassA", {req("TestPassB")});
  declares("TestPassB", {req("TestPassC")});
  declares("TestPassC", {req("TestPassA")});
  PassScheduler cyclic;
  cyclic.addPass("TestPassA");
  // Going round A, B, C and back to A is found while declares are being collected, so each pass
  // has declared once and none has been applied.
  EXPECT_EQ(restrictionOf([&] { cyclic.apply(design); }),
            "(depends[depRequest].count(depRequest) == 0) && \"Pass dependency cycle\"");
  EXPECT_THAT(log(), ElementsAre("declare TestPassA", "declare TestPassB", "declare TestPassC"));
  // Instances made before the failure must be released as well.
  EXPECT_EQ(script().created, script().destroyed);

  // The smallest cycle, a pass that names itself.
  declares("TestPassD", {req("TestPassD")});
  PassScheduler selfDeclaring;
  selfDeclaring.addPass("TestPassD");
  EXPECT_THAT(restrictionOf([&] { selfDeclaring.apply(design); }), HasSubstr("Pass dependency cycle"));

  PassScheduler unknown;
  // Names are checked on adding, long before apply(). The next check shows that case matters:
  // "testPassA" is not "TestPassA".
  EXPECT_EQ(restrictionOf([&] { unknown.addPass("NoSuchPass"); }),
            "it != gDefaultParamsRegistry.end() && \"Unregistered pass\"");
  EXPECT_EQ(restrictionOf([&] { unknown.requirePass("testPassA"); }),
            "it != gDefaultParamsRegistry.end() && \"Unregistered pass\"");

  // The name and its settings are registered, so adding the pass succeeds. The null from the
  // factory is noticed when the run needs the instance.
  internal::registerPass("TestNothingPass", &createNothing, &PlainTestPass::__get_param_settings());
  PassScheduler missing;
  missing.addPass("TestNothingPass");
  EXPECT_EQ(restrictionOf([&] { missing.apply(design); }), "pass && \"Missing Pass\"");
}

TEST_F(PassTest, ACycleEndsTheProcessBeforeAnyPassIsApplied) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  declares("TestPassA", {req("TestPassB")});
  declares("TestPassB", {req("TestPassA")});
  // Writes to standard error because the run happens in a child process: its script() log is lost
  // to the parent, while its error output is what EXPECT_EXIT matches.
  script().onApply = [](Pass* pass, PassContext&) { std::fprintf(stderr, "applied %s\n", pass->getName().c_str()); };
  PassScheduler scheduler;
  // Added first and not part of the cycle. If passes were applied as they were resolved, this one
  // would print "applied" before the cycle was found.
  scheduler.addPass("PlainTestPass");
  scheduler.addPass("TestPassA");
  EXPECT_EXIT(scheduler.apply(design), ::testing::ExitedWithCode(1),
              ::testing::AllOf(HasSubstr("VORSK restriction"), HasSubstr("Pass dependency cycle"),
                               ::testing::Not(HasSubstr("applied"))));
}

TEST_F(PassTest, OnlyRequiredInstancesOutliveTheRun) {
  declares("TestPassA", {req("TestPassB")});
  PassScheduler scheduler;
  scheduler.requirePass("TestPassA");
  scheduler.addPass("TestPassC");
  {
    // The inner block limits the life of the results. The run makes A, B and C; B and C are
    // destroyed by its end, and A lives until the block closes.
    PassResults results = scheduler.apply(design);
    EXPECT_EQ(script().created, 3);
    EXPECT_EQ(script().destroyed, 2);
    EXPECT_EQ(results.getPass("TestPassA")->getName(), "TestPassA");
    EXPECT_EQ(results.getPass<TestPassA>(), results.getPass("TestPassA", ParamContext()));
    // Being a prerequisite of a required pass is not enough to be found in the results, and
    // neither is having been added.
    EXPECT_EQ(restrictionOf([&] { results.getPass("TestPassB"); }), "pass && \"Pass must be required\"");
    EXPECT_EQ(restrictionOf([&] { results.getPass("TestPassC"); }), "pass && \"Pass must be required\"");
  }
  EXPECT_EQ(script().destroyed, 3);

  // Each application makes fresh instances.
  PassResults first = scheduler.apply(design);
  // Both results are alive at the comparison, so the two instances cannot happen to share an
  // address.
  PassResults second = scheduler.apply(design);
  EXPECT_NE(first.getPass("TestPassA"), second.getPass("TestPassA"));
}

TEST_F(PassTest, RequireThenAddRunsTwiceAddThenRequireOnce) {
  PassScheduler requireFirst;
  requireFirst.requirePass("TestPassA");
  // Adding always appends another run, even after a requirement for the same pass. Both runs use
  // one instance, which declares twice.
  requireFirst.addPass("TestPassA");
  requireFirst.apply(design);
  EXPECT_THAT(log(), ElementsAre("declare TestPassA", "declare TestPassA", "TestPassA", "TestPassA"));
  EXPECT_EQ(script().created, 1);

  log().clear();
  PassScheduler addFirst;
  addFirst.addPass("TestPassA");
  // In this order the requirement finds the pass already scheduled and keeps that run's instance
  // instead of adding a run. Requiring it again changes nothing.
  addFirst.requirePass("TestPassA");
  addFirst.requirePass("TestPassA");
  PassResults results = addFirst.apply(design);
  EXPECT_THAT(log(), ElementsAre("declare TestPassA", "TestPassA"));

  log().clear();
  PassScheduler nothing;
  // A run without passes still gives a valid results object; it just has nothing in it to find.
  PassResults empty = nothing.apply(design);
  EXPECT_TRUE(empty.valid());
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(restrictionOf([&] { empty.getPass("TestPassA"); }), "pass && \"Pass must be required\"");
}

// A required pass runs where it was first requested among the added ones,
// and only it is kept.
TEST_F(PassTest, ARequiredPassRunsAtThePlaceOfItsFirstRequest) {
  PassScheduler scheduler;
  scheduler.addPass("TestPassB");
  scheduler.requirePass("TestPassA");
  scheduler.addPass("TestPassC");
  scheduler.requirePass("TestPassD", tag("d"));
  PassResults results = scheduler.apply(design);
  // Four declare entries come first, one for each requested pass.
  std::vector<std::string> applies(log().begin() + 4, log().end());
  EXPECT_THAT(applies, ElementsAre("TestPassB", "TestPassA", "TestPassC", "TestPassD(d)"));
  // B and C were merely added and are gone, while A and D are held by results.
  EXPECT_EQ(script().destroyed, 2);
  EXPECT_EQ(results.getPass("TestPassD")->getName(), "TestPassD");
}

TEST_F(PassTest, ParameterSetsSelectInstancesAndNameLookupNeedsOneCandidate) {
  PassScheduler scheduler;
  scheduler.requirePass("TestPassA", tag("x"));
  scheduler.requirePass("TestPassA", tag("y"));
  scheduler.requirePass("TestPassB", tag("only"));
  PassResults results = scheduler.apply(design);
  // The log also holds the declare entries, and the order of the runs is not the point here, so
  // the match is a loose one.
  EXPECT_THAT(log(), ::testing::IsSupersetOf({"TestPassA(x)", "TestPassA(y)", "TestPassB(only)"}));
  Pass* x = results.getPass("TestPassA", tag("x"));
  Pass* y = results.getPass("TestPassA", tag("y"));
  EXPECT_NE(x, y);
  ParamContext::ParamMap target;
  EXPECT_EQ(results.getPass("TestPassA", tag("x") & &target), x);
  // Two instances, x and y, carry this name and neither has an empty parameter set, so the name
  // alone does not settle on one. TestPassB below has a single instance, which the name does find.
  EXPECT_EQ(restrictionOf([&] { results.getPass("TestPassA"); }), "pass && \"Pass must be required\"");
  EXPECT_EQ(results.getPass("TestPassB"), results.getPass("TestPassB", tag("only")));

  // With an instance of an empty set, the name alone finds that one.
  PassScheduler withPlain;
  // The plain request sits between the tagged ones, so finding it cannot depend on its being first
  // or last.
  withPlain.requirePass("TestPassA", tag("x"));
  withPlain.requirePass("TestPassA");
  withPlain.requirePass("TestPassA", tag("y"));
  PassResults plainResults = withPlain.apply(design);
  EXPECT_EQ(plainResults.getPass("TestPassA"), plainResults.getPass("TestPassA", ParamContext()));
}

TEST_F(PassTest, PassesReachTheirDeclaredPassesAndParametersThroughTheContext) {
  // With the lists below the applies run as B(b1), D, A, then B(b1), B(b2), C. The expected values
  // in seen follow from this order.
  declares("TestPassA", {req("TestPassB", tag("b1")), req("TestPassD", tag("d"))});
  declares("TestPassC", {req("TestPassB", tag("b1")), req("TestPassB", tag("b2"))});
  ParamContext::ParamMap returned;
  std::vector<std::string> seen;
  script().onApply = [&](Pass* pass, PassContext& context) {
    if (pass->getName() == "TestPassA") {
      // The only instance of a name is found without its parameters.
      Pass* d = context.getPass("TestPassD");
      seen.push_back(text(context.getParam(d, "P_TAG")));
      EXPECT_EQ(d, context.getPass("TestPassD", tag("d")));
      EXPECT_EQ(context.getPass("TestPassB", tag("b1"))->getName(), "TestPassB");
      // The value on the request, A_FALSE, replaces the declared default A_TRUE. The B passes get
      // no flag on their requests and so report true.
      EXPECT_EQ(context.getParam(pass, "P_FLAG").get_ptr(), A_FALSE.get_ptr());
      EXPECT_TRUE(context.hasParam(pass, "P_TAG"));
      EXPECT_FALSE(context.hasParam(pass, "P_OTHER"));
      context.returnParam(pass, "result", str("done"));
    }
    if (pass->getName() == "TestPassB") {
      seen.push_back("B default flag " + text(context.getParam(pass, "P_FLAG")));
      // The requests for TestPassB have no return target, so this value goes nowhere. That is why
      // returned ends up with a single entry.
      context.returnParam(pass, "ignored", str("nowhere"));
    }
    if (pass->getName() == "TestPassC") {
      // TestPassC declared two instances of TestPassB, so the name is ambiguous. The next line
      // finds no instance at all and fails the same condition, since the count must be exactly
      // one.
      seen.push_back(restrictionOf([&] { context.getPass("TestPassB"); }));
      seen.push_back(restrictionOf([&] { context.getPass("PlainTestPass"); }));
      // Giving a parameter set, even an empty one, asks for an exact match, so this fails a
      // different condition from the lookups by name.
      seen.push_back(restrictionOf([&] { context.getPass("TestPassD", ParamContext()); }));
      seen.push_back(restrictionOf([&] { context.getParam(pass, "P_OTHER"); }));
      seen.push_back(restrictionOf([&] { context.getParam(nullptr, "P_TAG"); }));
    }
  };
  PassScheduler scheduler;
  // The request carries a parameter and a place for results. The map must outlive the run, because
  // returnParam() writes into it through the pointer.
  scheduler.addPass("TestPassA", WithParam("P_FLAG", A_FALSE) & &returned);
  scheduler.addPass("TestPassC");
  scheduler.apply(design);
  EXPECT_THAT(seen, ElementsAre("B default flag true", "d", "B default flag true", "B default flag true",
                                "passCount == 1 && \"More than one of named pass in context\"",
                                "passCount == 1 && \"More than one of named pass in context\"",
                                "it != mPassMap.end()", "hasParam(pass, paramName)", "pass != NULL"));
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(text(returned.at("result")), "done");
}

TEST_F(PassTest, TheRunMakesTheDesignsContextCurrent) {
  Context* seen = nullptr;
  script().onApply = [&](Pass*, PassContext&) { seen = ContextMgr::get(); };
  PassScheduler scheduler;
  scheduler.addPass("TestPassA");
  {
    // Makes another context current first. Without it the test could not tell switching to the
    // design's context from simply leaving it alone.
    ContextMgr other;
    scheduler.apply(design);
    // The run has to put back the context that was current before it.
    EXPECT_EQ(ContextMgr::get(), other.context());
  }
  EXPECT_EQ(seen, ctx);
}

// ---------------------------------------------------------------- invalidation

TEST_F(PassTest, AChangeOfAMarkedBlockReachesEveryHeldPassOnce) {
  Model* model = Model::create(design, "m");
  Block* marked = Block::create(*model, "marked");
  Block* unmarked = Block::create(*model, "unmarked");
  script().onApply = [&](Pass* pass, PassContext&) {
    // process() marks the block as one whose changes matter. The mark is set by one pass, but
    // every pass held in the results is told of the change.
    if (pass->getName() == "TestPassA") marked->process(Node::PF_NODE);
  };
  PassScheduler scheduler;
  scheduler.requirePass("TestPassA");
  scheduler.requirePass("TestPassB");
  // TestPassC is added but not required, so it is gone after the run and never appears among the
  // invalidations.
  scheduler.addPass("TestPassC");
  PassResults results = scheduler.apply(design);
  // Clears whatever was recorded during the run, so the checks below see nothing but the changes
  // made by the test.
  script().invalidations.clear();

  unmarked->setParam(str("k"), str("v"));
  EXPECT_TRUE(script().invalidations.empty());
  marked->setParam(str("k"), str("v"));
  EXPECT_THAT(script().invalidations, ElementsAre("TestPassA block marked", "TestPassB block marked"));
  marked->setParam(str("k"), str("w"));  // marks already cleared
  EXPECT_EQ(script().invalidations.size(), 2u);

  // A marked model and the design reach the model and design forms.
  script().invalidations.clear();
  model->process(Node::PF_NODE);
  model->setParam(str("k"), str("v"));
  EXPECT_THAT(script().invalidations, ElementsAre("TestPassA model m", "TestPassB model m"));
  script().invalidations.clear();
  // The design is marked for its children, so creating a model in it counts as the change.
  design.process(Node::PF_CHILDREN);
  Model::create(design, "n");
  EXPECT_THAT(script().invalidations, ElementsAre("TestPassA design", "TestPassB design"));

  // Gone results hear nothing.
  results = PassResults();
  script().invalidations.clear();
  // Marks the block again. Otherwise the silence could come from the mark cleared earlier and not
  // from the results being gone.
  marked->process(Node::PF_NODE);
  marked->setParam(str("k"), str("x"));
  EXPECT_TRUE(script().invalidations.empty());
}

TEST_F(PassTest, EveryLiveResultsObjectOfTheDesignIsTold) {
  Model* model = Model::create(design, "m");
  Block* block = Block::create(*model, "b");
  PassScheduler scheduler;
  scheduler.requirePass("TestPassA");
  // The two results hold separate instances of TestPassA, so a single change is reported once
  // through each of them.
  PassResults first = scheduler.apply(design);
  PassResults second = scheduler.apply(design);
  block->process(Node::PF_NODE);
  block->setParam(str("k"), str("v"));
  EXPECT_THAT(script().invalidations, ElementsAre("TestPassA block b", "TestPassA block b"));
}

// ---------------------------------------------------------------- results handles

TEST_F(PassTest, ResultsLiveWhileAnyHandleDoes) {
  PassScheduler scheduler;
  scheduler.requirePass("TestPassA");
  PassResults first = scheduler.apply(design);
  PassResults second(first);
  EXPECT_EQ(second.getPass("TestPassA"), first.getPass("TestPassA"));
  // Assigning a handle to itself must not release the results it holds.
  second = second;
  EXPECT_TRUE(second.valid());

  // The instance survives because second still refers to the same results. It is destroyed when
  // the last handle lets go.
  first = PassResults();
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(script().destroyed, 0);
  EXPECT_EQ(second.getPass("TestPassA")->getName(), "TestPassA");
  second = PassResults();
  EXPECT_EQ(script().destroyed, 1);

  // A default handle refers to nothing. Copying it or looking something up in it is a restriction,
  // although assigning one, as above, is the way to let go of results.
  PassResults empty;
  EXPECT_EQ(restrictionOf([&] { PassResults copy(empty); }), "mImpl");
  EXPECT_EQ(restrictionOf([&] { empty.getPass("TestPassA"); }), "mImpl");

  // Assigning other results releases the earlier ones.
  PassResults a = scheduler.apply(design);
  PassResults b = scheduler.apply(design);
  // Raises the count from 1 to 2: the instance a held is released, and the one now shared by a and
  // b stays.
  a = b;
  EXPECT_EQ(script().destroyed, 2);
  EXPECT_EQ(a.getPass("TestPassA"), b.getPass("TestPassA"));
}

// ---------------------------------------------------------------- model passes

TEST_F(PassTest, ModelPassVisitsApplicableModelsInDesignOrder) {
  // Created as b, skip, a but visited as a, b, so the design's order is by name and not by
  // creation. before() and after() each run once, around all the models.
  Model::create(design, "b");
  Model::create(design, "skip");
  Model::create(design, "a");
  PassScheduler scheduler;
  scheduler.addPass("RecordingModelPass");
  scheduler.apply(design);
  EXPECT_THAT(log(), ElementsAre("before", "model a", "model b", "after"));
}

// Deletes the model it is given when it is named "doomed", and the model
// named "victim" when given "killer".
class DeletingModelPass : public ModelPass {
  VORSK_PASS_MEMBERS(DeletingModelPass);

public:
  void apply(ModelPassContext& context) override {
    Model& model = context.getModel();
    // Copied out as a string because the model may be deleted below; the later comparison must not
    // touch it any more.
    std::string name = text(model.getName());
    script().log.push_back("model " + name);
    // The model removed here is the one being visited. The killer case below removes one whose
    // turn has not yet come.
    if (name == "doomed") delete &model;
    if (name == "killer")
      delete context.getDesign().getModel(PureValueRef(StringValue::get("victim", model.getContext())));
  }
  using ModelPass::apply;
};
VORSK_PASS_DEFINITIONS(DeletingModelPass)

TEST_F(PassTest, ModelPassGoesOnWhenModelsAreDeletedOnTheWay) {
  internal::registerPass(DeletingModelPass::sName, &DeletingModelPass::create,
                         &DeletingModelPass::__get_param_settings());
  // doomed disappears during its own visit. victim sorts after killer and is gone before its turn,
  // so it is never logged, while z must still be reached.
  for (const char* name : {"a", "doomed", "e", "killer", "victim", "z"}) Model::create(design, name);
  PassScheduler scheduler;
  scheduler.addPass("DeletingModelPass");
  scheduler.apply(design);
  EXPECT_THAT(log(), ElementsAre("model a", "model doomed", "model e", "model killer", "model z"));
  EXPECT_THAT(childNames(design), ElementsAre("a", "e", "killer", "z"));
}

TEST_F(PassTest, BaseOperationsDoNothingAndAcceptEveryModel) {
  Model* model = Model::create(design, "m");
  Block* block = Block::create(*model, "b");
  // Built directly, without a scheduler. The qualified calls below bypass the overrides, which
  // would otherwise write to the log.
  RecordingModelPass pass;
  EXPECT_TRUE(pass.ModelPass::isApplicable(*model));
  PassContext::PassMap passes;
  PassContext::PassParamMap params;
  PassContext context(design, passes, params, nullptr);
  ModelPassContext modelContext(*model, context);
  pass.ModelPass::apply(modelContext);
  pass.ModelPass::before(context);
  pass.ModelPass::after(context);
  pass.Pass::invalidate(*block);
  pass.Pass::invalidate(*model);
  pass.Pass::invalidate(design);
  PassDeclarations declarations;
  pass.Pass::declare(declarations);
  EXPECT_TRUE(declarations.getRequiredPasses().empty());
  EXPECT_TRUE(log().empty());
  // A parameter that was never set gives an empty reference; the base operations have left the
  // block as it was.
  EXPECT_EQ(block->getParam(str("k")).get_ptr(), nullptr);
}

// ---------------------------------------------------------------- contexts and state

struct TestItem : PassSchedulerStateItem {
  std::string getName() override { return "TestItem"; }
};

TEST_F(PassTest, ContextsReportTheirDesignModelAndState) {
  // A second design, so that the checks can tell which source a context takes its design from.
  Design other(ctx);
  Model* model = Model::create(design, "m");
  PassContext::PassMap passes;
  PassContext::PassParamMap params;
  PassSchedulerState state;
  TestItem item;
  state.setItemOfState(A_BOUNDARY_UNROLL_STATE_KEY, &item);

  PassContext withoutState(other, passes, params, nullptr);
  EXPECT_EQ(&withoutState.getDesign(), &other);
  EXPECT_EQ(withoutState.state(), nullptr);
  // Without a state, looking up an item gives null and is not a restriction.
  EXPECT_EQ(withoutState.lookupStateItem(A_BOUNDARY_UNROLL_STATE_KEY), nullptr);

  // Built from maps, the context has no design of its own to start from and uses the one the model
  // belongs to.
  ModelPassContext fromMaps(*model, passes, params, &state);
  EXPECT_EQ(&fromMaps.getDesign(), &design);
  EXPECT_EQ(&fromMaps.getModel(), model);
  EXPECT_EQ(fromMaps.lookupStateItem(A_BOUNDARY_UNROLL_STATE_KEY), &item);
  EXPECT_EQ(fromMaps.lookupStateItem(str("never")), nullptr);

  // Built from another context, it takes over that context's design and state. getDesign()
  // therefore gives other, even though the model lives in design.
  ModelPassContext fromContext(*model, withoutState);
  EXPECT_EQ(&fromContext.getDesign(), &other);
  EXPECT_EQ(fromContext.state(), nullptr);
}

TEST_F(PassTest, SchedulerStateHoldsItemsItDoesNotOwn) {
  // The items are locals, so a state that deleted them on destruction would break this test.
  TestItem first, second;
  PassSchedulerState state;
  EXPECT_EQ(state.getItemOfState(str("key")), nullptr);
  state.setItemOfState(str("key"), &first);
  EXPECT_EQ(state.getItemOfState(str("key")), &first);  // an equal key of the context is the same value
  {
    PassSchedulerState copy(state);
    EXPECT_EQ(copy.getItemOfState(str("key")), &first);
    // Copies share the items but not the table: setting the key in the copy leaves first under the
    // same key in the original.
    copy.setItemOfState(str("key"), &second);
    EXPECT_EQ(state.getItemOfState(str("key")), &first);
  }
  EXPECT_EQ(state.getItemOfState(str("key")), &first);
  EXPECT_EQ(first.getName(), "TestItem");
  // Assigning a state to itself must keep its entries.
  state = state;
  EXPECT_EQ(state.getItemOfState(str("key")), &first);

  // Passes of a run see the scheduler's state.
  PassSchedulerStateItem* seen = nullptr;
  script().onApply = [&](Pass*, PassContext& context) { seen = context.lookupStateItem(str("key")); };
  // The scheduler is given a pointer, so the state has to live until the run is over.
  PassScheduler scheduler(&state);
  scheduler.addPass("TestPassA");
  // Copying a scheduler takes along both the added passes and the state; the run on the copy still
  // finds first.
  PassScheduler copy(scheduler);
  copy.apply(design);
  EXPECT_EQ(seen, &first);
}

} // namespace pass_test
