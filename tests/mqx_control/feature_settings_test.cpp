// Feature settings from the base-workspace structure "OSRLA_Features": the
// conversion of each MATLAB class, the keyed warnings with their
// parameters, the map emptied before every load, and the control block's
// features with their defaults.

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feature_settings.h"
#include "matlab/host.h"
#include "mqx_common/message_catalogue.h"
#include "tree_fixture.h"
#include "util/feature_map.h"

namespace {

using mctl_test::WarningRecord;

// Small MATLAB values; each is owned by whoever receives it.
mxArray* logical(bool v) { return mxCreateLogicalScalar(v); }
mxArray* number(double v) { return mxCreateDoubleScalar(v); }
mxArray* text(const char* s) { return mxCreateString(s); }
// With an empty list the matrix is 1x0 and the loop writes nothing, so row({}) is a non-scalar of
// zero elements just as row({1, 2}) is one of two.
mxArray* row(const std::vector<double>& values) {
  mxArray* a = mxCreateDoubleMatrix(1, values.size(), mxREAL);
  for (size_t i = 0; i < values.size(); ++i) mxGetPr(a)[i] = values[i];
  return a;
}
// mxSetCell stores the pointer itself, so the cell takes over its elements: they are destroyed
// with it and must not be destroyed or placed elsewhere by the caller. An empty list gives a 1x0
// cell.
mxArray* cell(std::vector<mxArray*> elements) {
  mxArray* c = mxCreateCellMatrix(1, elements.size());
  for (size_t i = 0; i < elements.size(); ++i) mxSetCell(c, i, elements[i]);
  return c;
}
// A structure of n elements whose fields, in the order given, hold the
// values in every element (copies after the first).
mxArray* structure(const std::vector<std::pair<const char*, mxArray*>>& fields, size_t n = 1) {
  std::vector<const char*> names;
  for (const auto& f : fields) names.push_back(f.first);
  mxArray* s = mxCreateStructMatrix(1, n, static_cast<int>(names.size()), names.data());
  for (const auto& [name, value] : fields) {
    // Each element needs its own copy, because destroying the structure destroys the value of each
    // field in each element; one pointer stored twice would be freed twice. With n = 2, element 1
    // gets the duplicate and element 0 the original.
    for (size_t i = 1; i < n; ++i) mxSetField(s, i, name, mxDuplicateArray(value));
    // The original goes in here, so after the return the caller's arrays belong to the structure.
    mxSetField(s, 0, name, value);
  }
  return s;
}
// The value is written through mxGetData as an int, which has to be 32 bits wide to match
// mxINT32_CLASS.
mxArray* int32Scalar(int v) {
  mxArray* a = mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL);
  *static_cast<int*>(mxGetData(a)) = v;
  return a;
}
mxArray* singleScalar(float v) {
  mxArray* a = mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL);
  *static_cast<float*>(mxGetData(a)) = v;
  return a;
}

// A host whose base workspace holds the variable (none for null) while the
// features are loaded; the warnings of the load are recorded.
struct Load {
  matlab::Host host;
  // Being a member, the recorder is already constructed when the constructor's body runs the load.
  WarningRecord warnings;
  explicit Load(mxArray* variable) {
    // The scope ends with the constructor, so checks made on a finished Load read the feature map
    // and not the workspace.
    matlab::CurrentHost scope(host);
    if (variable) {
      // The array is destroyed before the load runs, so the load depends on the host keeping a
      // copy of its own. The caller gives the array up and must not touch it afterwards.
      EXPECT_TRUE(host.setVariable("base", "OSRLA_Features", variable));
      mxDestroyArray(variable);
    }
    // Runs for a null variable too: a load that finds nothing still has to drop the features of
    // the load before it.
    loadFeaturesFromWorkspace();
  }
};

// An expected warning: the catalogue id and the parameters by the names that its text uses.
struct Warning {
  std::string id;
  std::map<std::string, std::string> params;
};

// The recorded warnings equal the expected ones: ids in order, and each
// text the catalogue's text of that id with exactly those parameters.
void expectWarnings(const WarningRecord& record, const std::vector<Warning>& expected) {
  // Stops here on a different count, so the loop cannot index past the record. The assertion
  // leaves just this helper; the calling test goes on to its own checks.
  ASSERT_EQ(record.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(record.entries[i].first, expected[i].id);
    // The record holds finished texts, so parameters are compared through the formatted message:
    // an element index of 3 where 2 is expected gives another text. This relies on the texts
    // containing their parameters, which WarningTextsNameTheirParameters checks.
    EXPECT_EQ(record.entries[i].second, mqx::formatMessage(expected[i].id, expected[i].params));
  }
}

// Finds the stored type by asking for a double: a Boolean makes the any_cast throw. The result is
// then the Boolean's own value, so true means "stored as a Boolean and set", while false can mean
// either a number or a Boolean false.
bool storedAsBoolean(const std::string& name) {
  try {
    util::GetFeatureDouble(name);
    return false;
  } catch (const boost::bad_any_cast&) {
    // An exception from this call is not caught by the try above; it leaves the function and fails
    // the test.
    return util::GetFeatureBoolean(name);
  }
}

// Each row of the table goes through the same steps: dirty the map, load the row's variable,
// compare the warnings, then run the row's check on the map.
TEST(FeatureSettings, EachKindOfFieldAndItsWarnings) {
  struct Case {
    const char* name;
    // A function and not a ready array, because Load destroys what it is given; the array is made
    // just before its load.
    std::function<mxArray*()> variable; // empty: no variable
    std::vector<Warning> warnings;
    std::function<void()> check;
  };
  // The outcome when nothing was read: both names that the loop below puts in the map are gone,
  // and one accessor returns a default of true, the other a default of false.
  const auto empty = [] {
    EXPECT_FALSE(util::FeatureIsDefined("EnableCaching"));
    EXPECT_FALSE(util::FeatureIsDefined("X"));
    EXPECT_TRUE(control_features::showProgressBar());
    EXPECT_FALSE(control_features::enableCaching());
  };
  // The warnings of a row stand in the order of the structure's fields, since expectWarnings
  // compares them by position.
  const Case cases[] = {
      {"no variable", {}, {}, empty},
      {"the number 5", [] { return number(5); }, {{"OSRLA_FEATURES_VARIABLE_NOT_STRUCT", {}}}, empty},
      {"a text", [] { return text("EnableCaching"); }, {{"OSRLA_FEATURES_VARIABLE_NOT_STRUCT", {}}}, empty},
      {"a 1x2 structure",
       [] { return structure({{"EnableCaching", logical(true)}, {"X", number(1)}}, 2); },
       {{"OSRLA_FEATURES_MULTIPLE_ELEMENTS", {}}},
       empty},
      {"logical and double scalars",
       [] { return structure({{"EnableCaching", logical(true)}, {"Debug", number(1)}, {"ShowProgressBar", logical(false)},
                              {"Tolerance", number(2.5)}}); },
       {},
       [] {
         EXPECT_TRUE(storedAsBoolean("EnableCaching"));
         EXPECT_EQ(util::GetFeatureDouble("Debug"), 1.0); // a number, not a Boolean
         // The flag accessor accepts the double 1 as true although the map keeps it as a number.
         EXPECT_TRUE(control_features::debug());
         EXPECT_FALSE(control_features::showProgressBar());
         EXPECT_EQ(util::GetFeatureDouble("Tolerance"), 2.5);
       }},
      {"non-scalar numbers and logicals; later fields still read",
       [] {
         // Two logicals, both false: the element count makes the field unusable, whatever the
         // values are.
         mxArray* flags = mxCreateLogicalMatrix(1, 2);
         return structure({{"X", row({1, 2})}, {"E", row({})}, {"L", flags}, {"After", text("kept")}});
       },
       {{"FIELD_IS_NON_SCALAR_DOUBLE", {{"fieldname", "X"}}},
        {"FIELD_IS_NON_SCALAR_DOUBLE", {{"fieldname", "E"}}},
        {"FIELD_IS_NON_SCALAR_LOGICAL", {{"fieldname", "L"}}}},
       [] {
         // X was 9.0 before the load, so this also shows that a refused field does not leave the
         // earlier value behind.
         EXPECT_FALSE(util::FeatureIsDefined("X"));
         EXPECT_FALSE(util::FeatureIsDefined("E"));
         EXPECT_FALSE(util::FeatureIsDefined("L"));
         EXPECT_EQ(util::GetFeatureString("After"), "kept");
       }},
      {"texts",
       [] { return structure({{"OverrideRTLPath", text("/tmp/rtl dir")}, {"Empty", text("")}}); },
       {},
       [] {
         EXPECT_EQ(control_features::overrideRTLPath("rtl"), "/tmp/rtl dir");
         // An empty text is a value and is stored, unlike the empty cell of the next row, which
         // defines no feature.
         EXPECT_EQ(util::GetFeatureString("Empty"), "");
       }},
      {"a cell with a number among texts, and an empty cell",
       [] { return structure({{"L", cell({text("a"), number(3), text("b")})}, {"C", cell({})}}); },
       {{"CELLARRAY_ELEMENT_IS_NOT_A_STRING", {{"fieldname", "L"}, {"cellelementtype", "double"},
                                               {"cellelementindex", "2"}}}},
       [] {
         // The refused element is left out and the list closes up: "a", 3, "b" becomes {"a", "b"}.
         // The warning counts from 1, so the number at C index 1 is reported as element 2.
         EXPECT_EQ(util::GetFeatureList("L"), (util::FeatureListValue{"a", "b"}));
         // An empty cell is skipped without a warning.
         EXPECT_FALSE(util::FeatureIsDefined("C"));
       }},
      {"a structure subfield that is not a text",
       [] { return structure({{"M", structure({{"alpha", text("one")}, {"beta", number(7)}, {"gamma", text("three")}})}}); },
       {{"SUBFIELD_IS_NOT_A_STRING", {{"fieldname", "M"}, {"subfieldname", "beta"}}}},
       [] {
         EXPECT_EQ(util::GetFeatureMap("M"), (util::FeatureMapValue{{"alpha", "one"}, {"gamma", "three"}}));
       }},
      {"fields and cell elements never assigned read as empty doubles",
       [] {
         // Built by hand because the structure helper assigns a value to each field, and this row
         // needs a field and a cell element that were left null.
         const char* names[] = {"Unset", "L", "After"};
         mxArray* s = mxCreateStructMatrix(1, 1, 3, names);
         mxArray* c = mxCreateCellMatrix(1, 2); // element 2 left unset
         mxSetCell(c, 0, text("a"));
         mxSetField(s, 0, "L", c);
         mxSetField(s, 0, "After", logical(true));
         return s;
       },
       {{"FIELD_IS_NON_SCALAR_DOUBLE", {{"fieldname", "Unset"}}},
        {"CELLARRAY_ELEMENT_IS_NOT_A_STRING", {{"fieldname", "L"}, {"cellelementtype", "double"},
                                               {"cellelementindex", "2"}}}},
       [] {
         EXPECT_FALSE(util::FeatureIsDefined("Unset"));
         EXPECT_EQ(util::GetFeatureList("L"), (util::FeatureListValue{"a"}));
         EXPECT_TRUE(storedAsBoolean("After"));
       }},
      {"other classes",
       [] { return structure({{"I", int32Scalar(4)}, {"S", singleScalar(1.0f)}, {"Last", logical(true)}}); },
       {{"UNSUPPORTED_FIELD_TYPE", {{"fieldname", "I"}, {"fieldtype", "int32"}}},
        {"UNSUPPORTED_FIELD_TYPE", {{"fieldname", "S"}, {"fieldtype", "single"}}}},
       [] {
         // The values 4 and 1.0f would fit a double exactly, yet the class decides: nothing is
         // converted and the field stays undefined.
         EXPECT_FALSE(util::FeatureIsDefined("I"));
         EXPECT_FALSE(util::FeatureIsDefined("S"));
         EXPECT_TRUE(storedAsBoolean("Last"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value left by an earlier run: every load empties the map first.
    util::SetFeatureBoolean("EnableCaching", true);
    // These two names are the ones that the "empty" check looks for, and EnableCaching is set
    // against its default of false, so a load that kept old entries would fail there.
    util::SetFeatureDouble("X", 9.0);
    Load load(c.variable ? c.variable() : nullptr);
    expectWarnings(load.warnings, c.warnings);
    c.check();
  }
  // The map is shared by the whole process, so the last row's features would otherwise still be
  // set for the next test.
  util::ClearFeatures();
}

// Every warning has its own catalogue text, with its parameters in it; the
// text of a structure array says that nothing of it is read.
TEST(FeatureSettings, WarningTextsNameTheirParameters) {
  // The values differ from one another, so finding "S5" in a text shows that this very parameter
  // was inserted.
  const std::vector<Warning> all = {
      {"OSRLA_FEATURES_VARIABLE_NOT_STRUCT", {}},
      {"OSRLA_FEATURES_MULTIPLE_ELEMENTS", {}},
      {"UNSUPPORTED_FIELD_TYPE", {{"fieldname", "F1"}, {"fieldtype", "T1"}}},
      {"FIELD_IS_NON_SCALAR_LOGICAL", {{"fieldname", "F2"}}},
      {"FIELD_IS_NON_SCALAR_DOUBLE", {{"fieldname", "F3"}}},
      {"CELLARRAY_ELEMENT_IS_NOT_A_STRING", {{"fieldname", "F4"}, {"cellelementtype", "T4"}, {"cellelementindex", "44"}}},
      {"SUBFIELD_IS_NOT_A_STRING", {{"fieldname", "F5"}, {"subfieldname", "S5"}}}};
  for (const Warning& w : all) {
    SCOPED_TRACE(w.id);
    // The pointer is null for an unknown id; the assertion ends the test before the text is used.
    ASSERT_NE(mqx::findMessageTemplate(w.id), nullptr);
    const std::string message = mqx::formatMessage(w.id, w.params);
    for (const auto& [key, value] : w.params) EXPECT_NE(message.find(value), std::string::npos) << key;
  }
  // Building a string from a null pointer would be undefined; this id is in the list above, so the
  // loop has already established that its template exists.
  const std::string multiple = mqx::findMessageTemplate("OSRLA_FEATURES_MULTIPLE_ELEMENTS");
  EXPECT_EQ(multiple.find("first"), std::string::npos);
  EXPECT_NE(multiple.find("default"), std::string::npos);
}

TEST(FeatureSettings, AFeatureRemovedBeforeTheNextRunReadsItsDefault) {
  {
    Load first(structure({{"EnableCaching", logical(true)}, {"AddressClashesAreFatal", logical(false)},
                          {"GenerateLanguage", text("Verilog")}}));
    EXPECT_TRUE(control_features::enableCaching());
    EXPECT_FALSE(control_features::addressClashesAreFatal());
    EXPECT_EQ(control_features::generateLanguage("VHDL"), "Verilog");
  }
  {
    // EnableCaching and GenerateLanguage are missing now and fall back to false and "VHDL"; the
    // flag that is still present keeps its false.
    Load second(structure({{"AddressClashesAreFatal", logical(false)}}));
    EXPECT_FALSE(control_features::enableCaching());
    EXPECT_FALSE(control_features::addressClashesAreFatal());
    EXPECT_EQ(control_features::generateLanguage("VHDL"), "VHDL");
  }
  {
    // With no variable at all the last remaining flag returns to its default of true.
    Load third(nullptr);
    EXPECT_TRUE(control_features::addressClashesAreFatal());
  }
}

// The control block's features: each default with an empty map, and each
// value read back when the structure sets it (opposite to its default).
TEST(FeatureSettings, TheControlBlocksFeaturesAndTheirDefaults) {
  struct Flag {
    const char* name;
    bool byDefault;
    std::function<bool()> read;
  };
  const Flag flags[] = {
      {"ShowProgressBar", true, control_features::showProgressBar},
      {"DebugMessages", false, control_features::debugMessages},
      {"multipleFileWriteWarning", false, control_features::multipleFileWriteWarning},
      {"flushSubnormalsToZero", true, control_features::flushSubnormalsToZero},
      {"Debug", false, control_features::debug},
      {"EnableCaching", false, control_features::enableCaching},
      {"LogCaching", false, control_features::logCaching},
      {"DumpXMLAndExit", false, control_features::dumpXMLAndExit},
      {"AddressClashesAreFatal", true, control_features::addressClashesAreFatal},
      {"SkipShareMillHWGenOffErrorTest", false, control_features::skipShareMillHWGenOffErrorTest},
  };
  {
    Load none(nullptr);
    for (const Flag& f : flags) EXPECT_EQ(f.read(), f.byDefault) << f.name;
    // These features have no fixed default: the caller's argument comes back, whether true or
    // false.
    EXPECT_TRUE(control_features::generateFromScript(true));
    EXPECT_FALSE(control_features::generateFromScript(false));
    EXPECT_EQ(control_features::debugMessagesFile(), "");
    EXPECT_EQ(control_features::overrideRTLPath("rtl"), "rtl");
    EXPECT_EQ(control_features::generateLanguage("VHDL"), "VHDL");
  }
  std::vector<std::pair<const char*, mxArray*>> fields;
  // The opposite of the default is set, because an accessor that looked up another name would
  // return its default and so be noticed.
  for (const Flag& f : flags) fields.push_back({f.name, logical(!f.byDefault)});
  fields.push_back({"GenerateFromScript", logical(false)});
  fields.push_back({"DebugMessagesFile", text("log.txt")});
  // structure takes the arrays over and Load destroys them, so the pointers left in fields are
  // dangling from here on.
  Load set(structure(fields));
  EXPECT_TRUE(set.warnings.entries.empty());
  for (const Flag& f : flags) EXPECT_EQ(f.read(), !f.byDefault) << f.name;
  // The argument is the opposite of the stored value, which shows that the structure wins over the
  // caller's default.
  EXPECT_FALSE(control_features::generateFromScript(true));
  EXPECT_EQ(control_features::debugMessagesFile(), "log.txt");
  util::ClearFeatures();
}

} // namespace
