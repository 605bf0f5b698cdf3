/*
 * Exercises the process-wide feature store through its free functions: typed setters, plain
 * getters, default getters, lists and maps. The fixture empties the store and installs a recording
 * interface around its tests, so a getter's report lands in a vector that ExpectOneReport checks
 * and then clears. Each read ends in a value, a report with a fallback value, or a
 * boost::bad_any_cast. The tests outside the fixture run with the null interface, which TearDown
 * puts back.
 */
#include "util/feature_map.h"
#include "util/message_interface.h"

#include <boost/any.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct Report {
  std::string kind, id;
  util::MessageInterface::Parameters parameters;
};

// Overriding one overload of a name hides the others of the base, so the using declarations keep
// the one-argument forms callable here.
struct RecordingInterface : util::MessageInterface {
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;
  // Holds copies in call order, so a report can be inspected after the call that made it has
  // returned.
  std::vector<Report> reports;
  void error(const std::string& id, const Parameters& p) override { reports.push_back({"error", id, p}); }
  void warning(const std::string& id, const Parameters& p) override { reports.push_back({"warning", id, p}); }
  void info(const std::string& id, const Parameters& p) override { reports.push_back({"info", id, p}); }
};

// An empty map and a recording interface installed; both undone afterwards.
class FeatureMap : public ::testing::Test {
protected:
  // The store outlives a test while the fixture object does not, so the map has to be emptied
  // here, whereas m_messages starts out empty by itself.
  void SetUp() override {
    util::ClearFeatures();
    util::setMessageInterface(&m_messages);
  }
  void TearDown() override {
    // Must happen before the fixture is destroyed, or the global pointer would go on pointing at
    // the dead m_messages.
    util::setMessageInterface(&util::nullMessageInterface);
    util::ClearFeatures();
  }
  // Clears the list at its end so that the next check counts from zero again. A failed ASSERT
  // returns from this helper only: it protects the access to reports[0], but the calling test goes
  // on and the reports stay in the list.
  void ExpectOneReport(const std::string& kind, const std::string& id, const std::string& feature) {
    ASSERT_EQ(m_messages.reports.size(), 1u);
    EXPECT_EQ(m_messages.reports[0].kind, kind);
    EXPECT_EQ(m_messages.reports[0].id, id);
    // Compares the whole map, so a further parameter would fail as well as a wrong feature name.
    EXPECT_EQ(m_messages.reports[0].parameters, (util::MessageInterface::Parameters{{"feature", feature}}));
    m_messages.reports.clear();
  }
  RecordingInterface m_messages;
};

const char* const kBooleanError = "FEATURE_DOES_NOT_HAVE_A_BOOLEAN_VALUE";
const char* const kIntegerError = "FEATURE_DOES_NOT_HAVE_AN_INTEGER_VALUE";
const char* const kListWarning = "FEATURE_DOES_NOT_HAVE_LIST_VALUE";

TEST_F(FeatureMap, ConversionsBetweenKinds) {
  // nullopt: the getter reports its keyed error (Boolean, integer) or throws
  // bad_any_cast (double).
  struct Case {
    const char* what;
    // Runs three times per case, once before each getter, so it must not depend on state left by
    // an earlier run.
    std::function<void()> set;
    std::optional<bool> asBoolean;
    std::optional<int> asInteger;
    std::optional<double> asDouble;
  };
  // NaN is unequal to itself, so EXPECT_EQ could not check it. Its row leaves asDouble empty and
  // is told apart by its name below.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only doubles convert to other kinds freely. To integer they are cut toward zero and held
  // within the int range: -3.9 gives -3, 0.5 gives 0 and 1e12 gives the largest int. To Boolean
  // any nonzero value is true, so 0.5 is true although its integer is 0, and NaN is true with
  // integer 0. An integer is never taken as a Boolean or a double, not even 0.
  const std::vector<Case> cases = {
      {"bool true", [] { util::SetFeatureBoolean("f", true); }, true, 1, std::nullopt},
      {"bool false", [] { util::SetFeatureBoolean("f", false); }, false, 0, std::nullopt},
      {"int 5", [] { util::SetFeatureInteger("f", 5); }, std::nullopt, 5, std::nullopt},
      {"int 0", [] { util::SetFeatureInteger("f", 0); }, std::nullopt, 0, std::nullopt},
      {"double 0.5", [] { util::SetFeatureDouble("f", 0.5); }, true, 0, 0.5},
      {"double -3.9", [] { util::SetFeatureDouble("f", -3.9); }, true, -3, -3.9},
      {"double 0.0", [] { util::SetFeatureDouble("f", 0.0); }, false, 0, 0.0},
      {"double -0.0", [] { util::SetFeatureDouble("f", -0.0); }, false, 0, -0.0},
      {"double NaN", [nan] { util::SetFeatureDouble("f", nan); }, true, 0, std::nullopt},
      {"double 1e12", [] { util::SetFeatureDouble("f", 1e12); }, true, std::numeric_limits<int>::max(), 1e12},
      {"double -1e12", [] { util::SetFeatureDouble("f", -1e12); }, true, std::numeric_limits<int>::min(), -1e12},
      {"string", [] { util::SetFeatureString("f", "1"); }, std::nullopt, std::nullopt, std::nullopt},
      {"list", [] { util::AddToFeatureList("f", "x"); }, std::nullopt, std::nullopt, std::nullopt},
      {"map", [] { util::AddToFeatureMap("f", "k", "v"); }, std::nullopt, std::nullopt, std::nullopt},
      {"undefined", [] {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    util::ClearFeatures();
    c.set();

    bool b = util::GetFeatureBoolean("f");
    if (c.asBoolean) {
      EXPECT_EQ(b, *c.asBoolean);
      EXPECT_TRUE(m_messages.reports.empty());
    } else {
      EXPECT_FALSE(b);
      ExpectOneReport("error", kBooleanError, "f");
    }

    // A plain getter defines a name it does not find. Without a fresh start the "undefined" case
    // would show the integer getter an empty value instead of an absent name.
    util::ClearFeatures();
    c.set();
    int i = util::GetFeatureInteger("f");
    if (c.asInteger) {
      EXPECT_EQ(i, *c.asInteger);
      EXPECT_TRUE(m_messages.reports.empty());
    } else {
      EXPECT_EQ(i, 0);
      ExpectOneReport("error", kIntegerError, "f");
    }

    util::ClearFeatures();
    c.set();
    if (c.asDouble) {
      // -0.0 == 0.0 holds, so the sign of a zero is not checked here.
      EXPECT_EQ(util::GetFeatureDouble("f"), *c.asDouble);
    } else if (std::string(c.what) == "double NaN") {
      EXPECT_TRUE(std::isnan(util::GetFeatureDouble("f")));
    } else {
      EXPECT_THROW(util::GetFeatureDouble("f"), boost::bad_any_cast);
    }
    // The double getter signals a wrong kind by the exception alone, so nothing may be reported in
    // either outcome.
    EXPECT_TRUE(m_messages.reports.empty());
  }
}

TEST_F(FeatureMap, PlainGettersDefineTheNameDefaultGettersDoNot) {
  EXPECT_TRUE(util::GetFeatureBooleanWithDefault("b", true));
  EXPECT_EQ(util::GetFeatureIntegerWithDefault("i", 7), 7);
  EXPECT_EQ(util::GetFeatureDoubleWithDefault("d", 2.5), 2.5);
  EXPECT_EQ(util::GetFeatureStringWithDefault("s", "dflt"), "dflt");
  // The list getter has no default form but behaves like one: an absent name gives an empty list
  // and stays undefined.
  EXPECT_TRUE(util::GetFeatureList("l").empty());
  for (const char* name : {"b", "i", "d", "s", "l"}) EXPECT_FALSE(util::FeatureIsDefined(name)) << name;
  EXPECT_TRUE(m_messages.reports.empty());

  // The plain getter inserts the empty value; afterwards the default getter
  // reports the error again instead of returning its default.
  EXPECT_FALSE(util::GetFeatureBoolean("b"));
  ExpectOneReport("error", kBooleanError, "b");
  EXPECT_TRUE(util::FeatureIsDefined("b"));
  EXPECT_FALSE(util::GetFeatureBooleanWithDefault("b", true));
  ExpectOneReport("error", kBooleanError, "b");

  // The name is inserted before the cast throws, so it is defined afterwards even though the call
  // failed. The default getter then finds it and throws too, instead of returning "x".
  EXPECT_THROW(util::GetFeatureString("s"), boost::bad_any_cast);
  EXPECT_TRUE(util::FeatureIsDefined("s"));
  EXPECT_THROW(util::GetFeatureStringWithDefault("s", "x"), boost::bad_any_cast);
}

TEST_F(FeatureMap, DefaultGettersUseDefinedValues) {
  util::SetFeatureBoolean("b", false);
  util::SetFeatureInteger("i", -4);
  util::SetFeatureDouble("d", 1.25);
  util::SetFeatureString("s", "text");
  // Each default differs from the stored value, so a getter that returned its default by mistake
  // would be noticed.
  EXPECT_FALSE(util::GetFeatureBooleanWithDefault("b", true));
  EXPECT_EQ(util::GetFeatureIntegerWithDefault("i", 9), -4);
  EXPECT_EQ(util::GetFeatureDoubleWithDefault("d", 9.0), 1.25);
  EXPECT_EQ(util::GetFeatureStringWithDefault("s", "other"), "text");
  EXPECT_EQ(util::GetFeatureString("s"), "text");
  // Wrong kinds do not fall back to the default.
  EXPECT_THROW(util::GetFeatureDoubleWithDefault("i", 9.0), boost::bad_any_cast);
  // A string gives neither the default 9 nor an exception here, but 0 and a report.
  EXPECT_EQ(util::GetFeatureIntegerWithDefault("s", 9), 0);
  ExpectOneReport("error", kIntegerError, "s");
}

TEST_F(FeatureMap, NamesAreCaseSensitiveAndSettersReplaceAnyKind) {
  util::SetFeatureInteger("Chain", 1);
  util::SetFeatureInteger("chain", 2);
  EXPECT_EQ(util::GetFeatureInteger("Chain"), 1);
  EXPECT_EQ(util::GetFeatureInteger("chain"), 2);
  EXPECT_FALSE(util::FeatureIsDefined("CHAIN"));

  // One name goes from list to Boolean to string: a setter replaces the value together with its
  // kind.
  util::AddToFeatureList("l", "a");
  util::SetFeatureBoolean("l", true);
  EXPECT_TRUE(util::GetFeatureBoolean("l"));
  util::SetFeatureString("l", "s");
  EXPECT_EQ(util::GetFeatureString("l"), "s");

  // Removing one name leaves the others, and a name not in the map is no
  // error.
  util::RemoveFeature("chain");
  util::RemoveFeature("absent");
  EXPECT_FALSE(util::FeatureIsDefined("chain"));
  EXPECT_EQ(util::GetFeatureIntegerWithDefault("chain", 7), 7);
  EXPECT_EQ(util::GetFeatureInteger("Chain"), 1);

  util::ClearFeatures();
  EXPECT_FALSE(util::FeatureIsDefined("Chain"));
  EXPECT_FALSE(util::FeatureIsDefined("l"));
}

TEST_F(FeatureMap, ListsKeepDuplicatesAndWarnOnOtherKinds) {
  util::AddToFeatureList("l", "x");
  util::AddToFeatureList("l", "x");
  util::AddToFeatureList("l", "y");
  EXPECT_EQ(util::GetFeatureList("l"), (std::vector<std::string>{"x", "x", "y"}));

  util::SetFeatureString("s", "value");
  EXPECT_TRUE(util::GetFeatureList("s").empty());
  // A wrong kind is only a warning for lists, where the Boolean and integer getters report an
  // error.
  ExpectOneReport("warning", kListWarning, "s");
  // Appending to a value of another kind keeps that value.
  util::AddToFeatureList("s", "item");
  ExpectOneReport("warning", kListWarning, "s");
  EXPECT_EQ(util::GetFeatureString("s"), "value");
}

TEST_F(FeatureMap, MapsReplacePairsAndAreChangeableInPlace) {
  util::AddToFeatureMap("m", "k", "1");
  util::AddToFeatureMap("m", "k", "2");
  util::AddToFeatureMap("m", "j", "3");
  // The getter returns a reference into the store, so the pair added through it below is seen by
  // the next GetFeatureMap. The key "k" was added twice and keeps the later "2".
  util::FeatureMapValue& map = util::GetFeatureMap("m");
  EXPECT_EQ(map, (util::FeatureMapValue{{"k", "2"}, {"j", "3"}}));
  map["z"] = "4";
  EXPECT_EQ(util::GetFeatureMap("m").at("z"), "4");

  util::SetFeatureInteger("i", 1);
  // The cast throws before anything is changed, so the integer can still be read as 1 afterwards.
  EXPECT_THROW(util::AddToFeatureMap("i", "k", "v"), boost::bad_any_cast);
  EXPECT_EQ(util::GetFeatureInteger("i"), 1);
  EXPECT_THROW(util::GetFeatureMap("i"), boost::bad_any_cast);
  // EXPECT_THROW would check only the type; catching by hand also gives access to the text of
  // what().
  try {
    util::GetFeatureString("i");
    FAIL() << "no exception";
  } catch (const boost::bad_any_cast& e) {
    EXPECT_STREQ(e.what(), "boost::bad_any_cast: failed conversion using boost::any_cast");
  }
}

// "abc" and "abcd" agree over the shorter length, so the lengths must be compared too. Digits and
// the underscore have no case and match only themselves.
TEST(CaseInsensitiveEquals, ComparesLengthAndUpperCaseCharacters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Helvane IV", "HELVANE iv", true}, {"", "", true},         {"abc", "abcd", false},
      {"abc", "abd", false},              {"a_1", "A_1", true},   {"a1", "a2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(util::caseInsensitiveEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(FeatureMapDeathTest, KeyedErrorWithNullInterfaceExitsWith1Silently) {
  // This style starts the test again in a new process, where no fixture has run, so the null
  // interface must be the current one from the start. The pattern "^$" demands that nothing is
  // written to stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        util::SetFeatureString("f", "text");
        util::GetFeatureBoolean("f");
      },
      ::testing::ExitedWithCode(1), "^$");
}

TEST(FeatureMapNullInterface, DropsTheListWarning) {
  // No fixture is at work here, so the test clears the store itself on both sides. The null
  // interface ends the process on an error but not on a warning, so merely reaching the next
  // statement is part of the check.
  util::ClearFeatures();
  util::SetFeatureInteger("f", 3);
  EXPECT_TRUE(util::GetFeatureList("f").empty());
  util::ClearFeatures();
}

} // namespace
