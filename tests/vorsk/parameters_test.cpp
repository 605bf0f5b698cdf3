// The kit's typed view of parameter files.

#include "vorsk/parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kit_test_support.h"
#include "parameters/param_keys.h"
#include "vorsk/corevalues.h"
#include "vorsk/log.h"
#include "ostrel_test_paths.h"

namespace {

using namespace vorsk;

// These strings are built during static initialization, so testDataDir() has to give its answer
// before any fixture exists.
const std::string kDefaults = ostrel_test::testDataDir() + "/kit_parameters_defaults.xml";
const std::string kDesign = ostrel_test::testDataDir() + "/kit_parameters_design.xml";

// Holds its own copies of the id and the parameters, so a test can compare a report after the
// logging call has returned.
struct Message {
  int level;
  std::string id;
  log::LogParams params;
};

// Keeps reports in arrival order and never drops them by itself. A test that runs several cases
// clears the vector between them.
class RecordingListener : public ContextListener {
public:
  void logMessage(int level, const std::string& messageId, const log::LogParams& params) override {
    messages.push_back({level, messageId, params});
  }
  std::vector<Message> messages;
};

// Gives the protected operations to the tests, as a derived reader would use
// them.
class TestParameters : public Parameters {
public:
  using Parameters::isEvaluable;
  using Parameters::Parameters;
  using Parameters::stringToValRef;
  using Parameters::updateParam;
};

// The members are constructed before SetUp() runs, so anything logged while params is being built
// does not reach the listener.
class ParametersTest : public vorsk_test::KitTest {
protected:
  void SetUp() override { ctx->setListener(&listener); }
  // The listener dies with the fixture's members, so ctx must give up the pointer before that.
  void TearDown() override { ctx->setListener(nullptr); }

  ::testing::AssertionResult isNumber(const PureValueRef& value, double expected) {
    // A dynamic_cast of a null pointer gives null, so a missing value takes the same failure
    // branch as a value of another type.
    auto* number = dynamic_cast<NumberValue*>(value.get_ptr());
    if (!number) return ::testing::AssertionFailure() << "not a number: " << value;
    // The comparison is exact. That suits values such as 2.5 or 0.125, which binary doubles hold
    // exactly, and 1e-3 as long as text and literal round to the same double.
    if (number->toDouble() != expected) return ::testing::AssertionFailure() << "number " << value;
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult isString(const PureValueRef& value, const std::string& expected) {
    auto* string = dynamic_cast<StringValue*>(value.get_ptr());
    if (!string) return ::testing::AssertionFailure() << "not a string: " << value;
    if (string->text() != expected) return ::testing::AssertionFailure() << "string " << value;
    return ::testing::AssertionSuccess();
  }

  // Declared before params, therefore constructed before it and destroyed after it.
  RecordingListener listener;
  TestParameters params{kDesign, kDefaults, ""};
};

TEST_F(ParametersTest, ValuesFollowTheDeclaredType) {
  // No test data is overlaid yet: until readFile() is called, Count gives 42 from the defaults and
  // not the design file's 7.
  EXPECT_TRUE(isNumber(params.getParam("Count"), 42));
  EXPECT_TRUE(isNumber(params["Negative"], -1));
  EXPECT_TRUE(isNumber(params.getParam("Ratio"), 2.5));
  // Other types give the text as it is, digits included.
  EXPECT_TRUE(isString(params.getParam("Label"), "12"));
  EXPECT_TRUE(isString(params.getParam("Flag"), "true"));
  // Without a declared type the text is not examined, so "3.5" stays a string although it would
  // convert.
  EXPECT_TRUE(isString(params.getParam("Untyped"), "3.5"));
  // Values are interned in the current context.
  EXPECT_EQ(params.getParam("Count").get_ptr(), PureValueRef(NumberValue::get(42, ctx)).get_ptr());
  EXPECT_TRUE(listener.messages.empty());
}

TEST_F(ParametersTest, MalformedIntegersAreReportedAndGiveNoValue) {
  // Blanks around the digits are not trimmed. 2147483648 is one more than the largest 32-bit
  // signed integer, which the conversion table below still accepts.
  const std::pair<const char*, const char*> cases[] = {
      {"LeadingBlank", " 42"}, {"TrailingBlank", "42 "}, {"NotANumber", "4x2"}, {"TooLarge", "2147483648"}};
  for (const auto& [name, text] : cases) {
    listener.messages.clear();
    PureValueRef value = params.getParam(name);
    EXPECT_FALSE(value.valid()) << name << " gave " << value;
    // Must be an ASSERT, because the next line reads element 0 and the vector could be empty.
    ASSERT_EQ(listener.messages.size(), 1u) << name;
    const Message& m = listener.messages[0];
    EXPECT_EQ(m.level, 2);
    EXPECT_EQ(m.id, "BAD_PARAMETER_VALUE");
    // The integer report carries no parameter name.
    EXPECT_EQ(m.params.entries(), (log::LogParams::Map{{"type", "Integer"}, {"value", text}})) << name;
  }
}

TEST_F(ParametersTest, MalformedDoublesNameTheParameter) {
  // An empty text is no double. Unlike the integer report above, this one includes the name of the
  // parameter.
  PureValueRef value = params.getParam("EmptyRatio");
  EXPECT_FALSE(value.valid());
  ASSERT_EQ(listener.messages.size(), 1u);
  const Message& m = listener.messages[0];
  EXPECT_EQ(m.level, 2);
  EXPECT_EQ(m.id, "BAD_PARAMETER_VALUE");
  EXPECT_EQ(m.params.entries(),
            (log::LogParams::Map{{"name", "EmptyRatio"}, {"type", "Double"}, {"value", ""}}));
}

TEST_F(ParametersTest, ConversionTable) {
  struct Case {
    int type;
    const char* text;
    bool valid;
    bool number;
    double expected;
  };
  // Types 2 and 3 convert: 2 refuses "1.0" while 3 takes exponents. The other codes listed pass
  // the text through, so 7 with "2" gives a string. In rows without a number the last column is
  // not read.
  const Case cases[] = {
      {2, "-17", true, true, -17},     {2, "+5", true, true, 5},         {2, "2147483647", true, true, 2147483647},
      {2, "1.0", false, false, 0},     {2, "", false, false, 0},         {3, "1e-3", true, true, 1e-3},
      {3, "-0.125", true, true, -0.125}, {3, "1.5x", false, false, 0},  {3, " 1", false, false, 0},
      {0, "12", true, false, 0},       {1, "x y", true, false, 0},       {4, "false", true, false, 0},
      {7, "2", true, false, 0},
  };
  for (const Case& c : cases) {
    listener.messages.clear();
    PureValueRef value = params.stringToValRef("P", c.text, c.type);
    EXPECT_EQ(value.valid(), c.valid) << c.type << " '" << c.text << "'";
    // A refused text must be reported exactly once, and an accepted one not at all.
    EXPECT_EQ(listener.messages.size(), c.valid ? 0u : 1u) << c.type << " '" << c.text << "'";
    if (!c.valid) continue;
    if (c.number)
      EXPECT_TRUE(isNumber(value, c.expected)) << c.text;
    else
      EXPECT_TRUE(isString(value, c.text)) << c.type;
  }
}

TEST_F(ParametersTest, ReadFileOverlaysTheDefaults) {
  EXPECT_TRUE(isNumber(params.getParam("Count"), 42));
  EXPECT_TRUE(isNumber(params.getParam("Filter", "b", "Gain"), 0.5));
  // The overlay works on the object already in use: Count goes from 42 to 7 and Gain of instance b
  // from 0.5 to 1.25, while Gain of instance a still reads 0.5.
  params.readFile();
  EXPECT_TRUE(isNumber(params.getParam("Count"), 7));
  EXPECT_TRUE(isString(params.getParam("Label"), "overlaid"));
  EXPECT_TRUE(isNumber(params.getParam("Filter", "b", "Gain"), 1.25));
  EXPECT_TRUE(isNumber(params.getParam("Filter", "a", "Gain"), 0.5));
  EXPECT_EQ(params.getPath().string(), kDesign);
}

TEST_F(ParametersTest, GroupsReadTheirOwnInstance) {
  // Without an instance id the group stands for the instance named DEFAULT_ID. Taps tells the
  // instances apart: 8 for the default, 16 for a and 32 for b.
  ParameterGroup defaults = params.getParameterGroup("Filter");
  EXPECT_EQ(defaults.getId(), param::DEFAULT_ID);
  EXPECT_EQ(defaults.getOwner(), &params);
  EXPECT_TRUE(isNumber(defaults.getParam("Taps"), 8));
  EXPECT_TRUE(isString(defaults["Mode"], "direct"));

  ParameterGroup a = params.getParameterGroup("Filter", "a");
  ParameterGroup b = params.getParameterGroup("Filter", "b");
  EXPECT_TRUE(isNumber(a["Taps"], 16));
  EXPECT_TRUE(isNumber(b["Taps"], 32));
  EXPECT_TRUE(isString(a["Mode"], "direct"));
  EXPECT_TRUE(isString(b["Mode"], "folded"));

  // Assigning over a group that already refers to a must redirect it completely, so Taps reads 32
  // and not 16.
  ParameterGroup copy = a;
  copy = b;
  EXPECT_EQ(copy.getGroup(), "Filter");
  EXPECT_TRUE(isNumber(copy["Taps"], 32));
}

TEST_F(ParametersTest, NameQueries) {
  // Names inside groups, such as Taps, do not show up in the ungrouped list. The results are sets,
  // so their order says nothing about the order in the file.
  EXPECT_EQ(params.getParamNames(),
            (std::set<std::string>{"Count", "EmptyRatio", "Flag", "Label", "LeadingBlank", "Negative", "NotANumber",
                                   "Ratio", "TooLarge", "TrailingBlank", "Untyped"}));
  EXPECT_EQ(params.getParamNames("Filter", "b"), (std::set<std::string>{"Gain", "Mode", "Taps"}));
  EXPECT_EQ(params.getGroupNames(), std::set<std::string>{"Filter"});
  EXPECT_EQ(params.getGroupIDsForName("Filter"), (std::set<std::string>{"a", "b", param::DEFAULT_ID}));
}

TEST_F(ParametersTest, UpdatesAndCopiesAreIndependent) {
  EXPECT_TRUE(params.isEvaluable("Count"));
  EXPECT_FALSE(params.isEvaluable("Label"));
  EXPECT_TRUE(params.isEvaluable("Filter", "default", "Taps"));
  EXPECT_FALSE(params.isEvaluable("Filter", "default", "Gain"));

  // Changes to the copy must not reach the source: Count becomes 99 here and stays 42 there, and
  // the new instance c exists in the copy alone.
  TestParameters copy(params);
  copy.updateParam("Count", "99");
  copy.updateParam("Filter", "c", "Taps", "3");
  EXPECT_TRUE(isNumber(copy.getParam("Count"), 99));
  EXPECT_TRUE(isNumber(copy.getParam("Filter", "c", "Taps"), 3));
  EXPECT_TRUE(isNumber(params.getParam("Count"), 42));
  EXPECT_EQ(params.getGroupIDsForName("Filter").count("c"), 0u);

  TestParameters assigned(kDesign, kDefaults, "");
  // The target starts with its own Count of 42, so reading 99 shows that assignment replaces the
  // loaded values.
  assigned = copy;
  EXPECT_TRUE(isNumber(assigned.getParam("Count"), 99));
}

TEST_F(ParametersTest, UnknownNamesAreTheLibrarysErrors) {
  EXPECT_THROW(params.getParam("Missing"), parameters::ParameterError);
  EXPECT_THROW(params.getParam("Filter", "zz", "Taps"), parameters::ParameterError);
  // The whole expression is inside the macro, so the test does not settle whether making the group
  // or reading from it throws.
  EXPECT_THROW(params.getParameterGroup("Nope")["Taps"], parameters::ParameterError);
  // Construction stands outside EXPECT_THROW: a missing design file must not matter until
  // readFile() is called.
  TestParameters unreadable(ostrel_test::testDataDir() + "/no_such_file.xml", kDefaults, "");
  EXPECT_THROW(unreadable.readFile(), parameters::ParameterError);
}

TEST_F(ParametersTest, WithoutAListenerTheErrorGoesToStandardError) {
  ctx->setListener(nullptr);
  ::testing::internal::CaptureStderr();
  // The lookup has to happen between starting and ending the capture. The captured text is
  // compared whole, including the final newline.
  PureValueRef value = params.getParam("NotANumber");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VORSK Error: BAD_PARAMETER_VALUE: type='Integer', value='4x2'.\n");
  EXPECT_FALSE(value.valid());
}

TEST_F(ParametersTest, DefaultFileOfTheLibrary) {
  // With the design path alone, the defaults come from a file the library chooses. readFile() is
  // not called, so the design file's values play no part here.
  Parameters fromDefaults(kDesign);
  EXPECT_TRUE(isString(fromDefaults.getParam(param::HDL_LANGUAGE), "VHDL"));
  EXPECT_TRUE(fromDefaults.getGroupNames().count(param::DEVICE));
  EXPECT_TRUE(fromDefaults.getParameterGroup(param::DEVICE)[param::DEVICE_FAMILY].valid());
}

} // namespace

