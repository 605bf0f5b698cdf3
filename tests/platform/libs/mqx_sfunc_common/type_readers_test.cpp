// Type modes, type specifications and wide type names.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/type_readers.h"
#include "sfunc_test_util.h"

namespace {

using sfunc_test::keyedError;
using vorsk::NumTypeSpec;

// Checks the readers that turn host arrays into a type mode or a NumTypeSpec, and the pair that
// writes and parses wide type names. Each test runs a table of inputs, most with the failing input
// in the message. Host arrays stay owned by the case while the readers get raw pointers. The
// TypeInfoTest cases share one float precision lookup held by TPrimBlock, so whatever a test
// installs there has to be removed before the next one runs.
TEST(TypeMode, NumbersTruncateAndModeNamesGiveTheirPosition) {
  struct Case {
    matlab::ArrayPtr value;
    int mode;
  };
  std::vector<Case> cases;
  for (int i = 0; i <= 7; ++i) cases.push_back({sfunc_test::number(i), i});
  // A number is not limited to the eight named positions: -3 comes back as -3 and 9.7 as 9, so a
  // caller must check the range itself.
  cases.push_back({sfunc_test::number(-3), -3});
  cases.push_back({sfunc_test::number(9.7), 9});
  const char* names[] = {"Specify via dialog",
                         "Single",
                         "Double",
                         "Boolean",
                         "Inherit via internal rule",
                         "Inherit via internal rule with word growth",
                         "Inherit via back propagation",
                         "Variable precision floating point"};
  for (int i = 0; i < 8; ++i) cases.push_back({sfunc_test::text(names[i]), i});
  // Names match exactly: a lower-case first letter or one trailing blank already gives -1.
  for (const char* other : {"single", "Specify via dialog ", "", "Fixed point"}) cases.push_back({sfunc_test::text(other), -1});
  // Anything but one representable number gives -1: an empty matrix, two elements, NaN, and 1e12,
  // which is beyond a 32-bit int.
  cases.push_back({sfunc_test::matrix(0, 0, {}), -1});
  cases.push_back({sfunc_test::matrix(1, 2, {1, 2}), -1});
  cases.push_back({sfunc_test::number(std::nan("")), -1});
  cases.push_back({sfunc_test::number(1e12), -1});
  for (const Case& c : cases) {
    // mxArrayToString allocates a copy that has to go back through mxFree. For numbers the pointer
    // stays null, which mxFree accepts. The check between them is an EXPECT, so a mismatch still
    // reaches the release.
    char* shown = mxIsChar(c.value.get()) ? mxArrayToString(c.value.get()) : nullptr;
    EXPECT_EQ(getTypeMode(c.value.get()), c.mode) << (shown ? shown : "(number)");
    mxFree(shown);
  }
  EXPECT_EQ(getTypeMode(nullptr), -1);
}

// No float precision lookup installed unless a test installs one.
struct TypeInfoTest : ::testing::Test {
  // Runs after a failed ASSERT too, so a lookup cannot leak into a test that expects floatSilver
  // to be unknown.
  void TearDown() override { TPrimBlock::setFloatPrecisionLookupFunction(nullptr); }
};

// Stand-alone lookup with two known names. The outputs are written only on a match.
bool silverLookup(const char* name, int& exponent, int& fraction) {
  if (std::strcmp(name, "floatSilver") == 0) {
    exponent = 23;
    fraction = 1000;
    return true;
  }
  if (std::strcmp(name, "float32_m23") == 0) {
    exponent = 8;
    fraction = 23;
    return true;
  }
  return false;
}

TEST_F(TypeInfoTest, EveryNameFormGivesItsType) {
  struct Case {
    const char* name;
    std::optional<double> fraction; // the fraction specification, absent when none
    NumTypeSpec expected;
    // Starts out true only for single and double; the float names with explicit widths give false
    // although they are IEEE formats too.
    bool builtin;
  };
  // The second argument of fixed is the integer width, that is total width minus fraction. sfix16
  // with fraction 8 gives 8 and 8, and sfix128_En140 gives 128 - 140 = -12. A fraction of -2.9
  // truncates to -2, so ufix12 gets 12 + 2 = 14 integer bits.
  const Case cases[] = {
      {"boolean", std::nullopt, NumTypeSpec::fixed(false, 1, 0), false},
      {"int8", std::nullopt, NumTypeSpec::fixed(true, 8, 0), false},
      {"int16", 3.0, NumTypeSpec::fixed(true, 16, 0), false},
      {"int32", std::nullopt, NumTypeSpec::fixed(true, 32, 0), false},
      {"uint8", std::nullopt, NumTypeSpec::fixed(false, 8, 0), false},
      {"uint16", std::nullopt, NumTypeSpec::fixed(false, 16, 0), false},
      {"uint32", std::nullopt, NumTypeSpec::fixed(false, 32, 0), false},
      // Names that state no fraction take the fraction width given beside them.
      {"sfix16", std::nullopt, NumTypeSpec::fixed(true, 16, 0), false},
      {"sfix16", 8.0, NumTypeSpec::fixed(true, 8, 8), false},
      {"ufix12", -2.9, NumTypeSpec::fixed(false, 14, -2), false},
      {"ufix1", std::nullopt, NumTypeSpec::fixed(false, 1, 0), false},
      // Names that state one keep it.
      {"sfix16_En15", 3.0, NumTypeSpec::fixed(true, 1, 15), false},
      {"ufix12_En4", std::nullopt, NumTypeSpec::fixed(false, 8, 4), false},
      {"ufix8_E2", std::nullopt, NumTypeSpec::fixed(false, 10, -2), false},
      {"sfix128_En140", std::nullopt, NumTypeSpec::fixed(true, -12, 140), false},
      {"wsfix300_En10", 4.0, NumTypeSpec::fixed(true, 290, 10), false},
      {"wufix129", 5.0, NumTypeSpec::fixed(false, 129, 0), false},
      {"wsfix2080_E7", std::nullopt, NumTypeSpec::fixed(true, 2087, -7), false},
      {"single", std::nullopt, NumTypeSpec::sfloatIEEE(23, 8), true},
      {"double", 4.0, NumTypeSpec::sfloatIEEE(52, 11), true},
      {"float26_m17", std::nullopt, NumTypeSpec::sfloatIEEE(17, 8), false},
      {"float16_m10", std::nullopt, NumTypeSpec::sfloatIEEE(10, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    matlab::ArrayPtr type = sfunc_test::text(c.name);
    // An absent specification becomes an empty pointer, so the reader receives null.
    matlab::ArrayPtr fraction = c.fraction ? sfunc_test::number(*c.fraction) : matlab::ArrayPtr();
    // Seeded with the opposite of the expected value, so a reader that leaves the flag unwritten
    // fails the check.
    bool builtin = !c.builtin;
    NumTypeSpec t = getTypeInfo(type.get(), fraction.get(), "top/b", builtin);
    EXPECT_TRUE(t.scalarEquals(c.expected)) << "class " << t.typeClass() << " widths " << t.fixedBits() << "/"
                                            << t.fracBits() << " " << t.floatBits();
    EXPECT_EQ(builtin, c.builtin);
    if (!c.fraction) {
      // The one-argument form is the same with no specification.
      builtin = !c.builtin;
      EXPECT_TRUE(getTypeInfo(type.get(), "top/b", builtin).scalarEquals(c.expected));
      EXPECT_EQ(builtin, c.builtin);
      // An empty specification is no specification.
      builtin = !c.builtin;
      EXPECT_TRUE(getTypeInfo(type.get(), sfunc_test::matrix(0, 0, {}).get(), "top/b", builtin).scalarEquals(c.expected));
    }
  }
}

TEST_F(TypeInfoTest, FloatPrecisionNamesResolveThroughTheInstalledLookup) {
  matlab::ArrayPtr silver = sfunc_test::text("floatSilver");
  bool builtin = true;
  auto raised = keyedError([&] { getTypeInfo(silver.get(), "top/sub/b", builtin); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->id, "TYPE_SPECIFICATION_NOT_UNDERSTOOD");
  EXPECT_NE(raised->message.find("top/sub/b"), std::string::npos);
  EXPECT_NE(raised->message.find("floatSilver"), std::string::npos);

  // The name that was refused above now resolves to exponent 23 and fraction 1000; with the sign
  // bit that makes 1 + 23 + 1000 = 1024 bits.
  TPrimBlock::setFloatPrecisionLookupFunction(&silverLookup);
  builtin = true;
  NumTypeSpec t = getTypeInfo(silver.get(), "top/sub/b", builtin);
  EXPECT_TRUE(t.isFloatIEEE());
  EXPECT_EQ(t.exponentWidth(), 23);
  EXPECT_EQ(t.significandWidth(), 1000);
  EXPECT_EQ(t.floatBits(), 1024);
  EXPECT_FALSE(builtin);
  int e = 0, f = 0;
  EXPECT_TRUE(TPrimBlock::lookupFloatPrecision("float32_m23", e, f));
  EXPECT_EQ(e, 8);
  EXPECT_EQ(f, 23);
  EXPECT_FALSE(TPrimBlock::lookupFloatPrecision("floatGold", e, f));
  // silverLookup hands its name straight to strcmp, so null has to be turned away before the
  // installed function is called.
  EXPECT_FALSE(TPrimBlock::lookupFloatPrecision(nullptr, e, f));
}

TEST_F(TypeInfoTest, AnythingElseIsAKeyedErrorNamingBlockAndType) {
  struct Case {
    matlab::ArrayPtr type;
    matlab::ArrayPtr fraction;
    std::string shown;
  };
  std::vector<Case> cases;
  // Mostly near misses: width 0, width 2081 just past the limit, a leading zero, a suffix with no
  // number or with 0, a trailing blank. float32_m31 would leave 32 - 1 - 31 = 0 exponent bits, and
  // floatSilver fails because no lookup is installed here.
  for (const char* text : {"sfix", "sfix0", "sfix2081", "sfix16_En", "sfix16_En0", "sfix016", "Sfix16", "fixdt(1,16)",
                           "float32_m31", "floatSilver", "int64", "", "boolean ", "wsfix16_En"})
    cases.push_back({sfunc_test::text(text), {}, text});
  // A type that is not text is shown in the message by its class name.
  cases.push_back({sfunc_test::number(16), {}, "double"});
  cases.push_back({matlab::ArrayPtr(mxCreateCellMatrix(1, 1)), {}, "cell"});
  // A fraction specification that is not a number.
  cases.push_back({sfunc_test::text("sfix16"), sfunc_test::text("8"), "sfix16"});
  for (const Case& c : cases) {
    bool builtin = false;
    auto raised = keyedError([&] { getTypeInfo(c.type.get(), c.fraction.get(), "top/typed", builtin); });
    ASSERT_TRUE(raised) << c.shown;
    EXPECT_EQ(raised->id, "TYPE_SPECIFICATION_NOT_UNDERSTOOD") << c.shown;
    EXPECT_NE(raised->message.find("top/typed"), std::string::npos) << raised->message;
    EXPECT_NE(raised->message.find("'" + c.shown + "'"), std::string::npos) << raised->message;
  }
}

// The patterns of the legacy type-name parser, which must take no wide name
// for one of its own: a pattern matches when sscanf reads its first number.
bool legacyParserTakes(const std::string& name) {
  int a = 0, b = 0;
  const char* s = name.c_str();
  // sscanf ignores whatever follows the last conversion, so "sfix%d" also takes sfix16_En8. The
  // leading w of a wide name fails on the first literal character of all these patterns.
  const char* one[] = {"uint%d", "int%d", "ufix%d", "sfix%d", "UINT_%d", "INT_%d", "CXUINT_%d", "CXINT_%d"};
  for (const char* p : one)
    if (std::sscanf(s, p, &a) >= 1) return true;
  const char* two[] = {"ufix%d_En%d", "sfix%d_En%d", "ufix%d_E%d", "sfix%d_E%d", "SBF_%d_%d", "CXFRAC_%d_%d"};
  for (const char* p : two)
    if (std::sscanf(s, p, &a, &b) >= 1) return true;
  return name == "BIT";
}

TEST(WideTypeNames, EveryWidthSignAndFractionRoundTripsAndNoNameIsTheHosts) {
  int names = 0;
  for (int width = 1; width <= 2080; ++width) {
    for (bool isSigned : {true, false}) {
      // Covers the _E suffix (-3), no suffix (0), and the _En suffix up to a fraction wider than
      // the number itself. At width 1 the values 1 and width coincide, which repeats a name but
      // still counts as a pass of the loop.
      for (int fraction : {-3, 0, 1, width, width + 5}) {
        const std::string name = setWideTypeName(isSigned, width, fraction);
        // Start values that differ from every expected result, so an output left unwritten is
        // noticed.
        bool s = !isSigned;
        int w = -1, f = -99;
        ASSERT_TRUE(getWideTypeInfo(name.c_str(), s, w, f)) << name;
        ASSERT_EQ(s, isSigned) << name;
        ASSERT_EQ(w, width) << name;
        ASSERT_EQ(f, fraction) << name;
        ASSERT_FALSE(legacyParserTakes(name)) << name;
        ++names;
      }
    }
  }
  // 20800 passes, which shows that no combination was skipped.
  EXPECT_EQ(names, 2080 * 2 * 5);
  EXPECT_EQ(setWideTypeName(true, 300, 10), "wsfix300_En10");
  EXPECT_EQ(setWideTypeName(false, 129, 0), "wufix129");
  EXPECT_EQ(setWideTypeName(true, 2080, -7), "wsfix2080_E7");
}

TEST(WideTypeNames, HostNamesAndMalformedNamesAreNotWide) {
  // The last long suffix, 99999999999, does not fit a 32-bit int and has to be refused, not
  // wrapped.
  for (const char* name : {"sfix16_En8", "ufix128", "uint8", "boolean", "single", "fixdt(1,16)", "wsfix", "wsfix0",
                           "wsfix2081", "wsfix16_En", " wsfix16", "wsfix16 ", "Wsfix16", "wsfix016", "wsfix16_En0",
                           "wsfix16_E0", "wsfix16_En08", "wsfix16_En-3", "wxfix16", "wsfix16_En99999999999", ""}) {
    // The sevens must survive the call: a refused name leaves width and fraction untouched.
    bool s = false;
    int w = 7, f = 7;
    EXPECT_FALSE(getWideTypeInfo(name, s, w, f)) << "'" << name << "'";
    EXPECT_EQ(w, 7);
    EXPECT_EQ(f, 7);
  }
  bool s = false;
  int w = 0, f = 0;
  EXPECT_FALSE(getWideTypeInfo(nullptr, s, w, f));
}

TEST(WideTypeNamesDeathTest, AWidthOutsideOneTo2080EndsTheProcess) {
  // In this style the child process runs the test binary afresh instead of continuing from a fork,
  // which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 0 and 2081 are the nearest values outside the range. The process must exit with code 100 and
  // print text containing "width" to stderr.
  EXPECT_EXIT(setWideTypeName(true, 0, 0), ::testing::ExitedWithCode(100), "width");
  EXPECT_EXIT(setWideTypeName(false, 2081, 3), ::testing::ExitedWithCode(100), "width");
}

} // namespace
