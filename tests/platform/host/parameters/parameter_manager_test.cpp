#include "parameters/param_keys.h"
#include "parameters/parameter_manager.h"

#include "temp_dir.h"
#include "ostrel_test_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using parameters::ParameterError;
using parameters::ParameterType;
using parameters::ReadOnlyParameterManager;
using parameters::ReadWriteParameterManager;

namespace {

using Names = std::set<std::string>;

class ParameterManagerTest : public ::testing::Test {
protected:
    ReadWriteParameterManager manager{testData("defaults.xml"), parameters::getParameterXSDFilePath()};
};

TEST_F(ParameterManagerTest, ReadsTextsAsWrittenWithoutTrimming) {
    EXPECT_EQ(manager.getParam("Width"), "42");
    EXPECT_EQ(manager.getParam("Gain"), "2.5");
    EXPECT_EQ(manager.getParam("Label"), "12");
    EXPECT_EQ(manager.getParam("Enabled"), "true");
    EXPECT_EQ(manager.getParam("Untyped"), "plain");
    EXPECT_EQ(manager.getParam("Padded"), " 42");
    // Blanks, a tab and a line break written as references survive the read.
    EXPECT_EQ(manager.getParam("Spaced"), "  two  blanks\ttab\nline & <more>");
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Endian"), "Little Endian");
    EXPECT_EQ(manager.getParam("Clock", param::DEFAULT_ID, "Frequency"), "100");
}

TEST_F(ParameterManagerTest, ReportsDeclaredTypesAndEvaluability) {
    struct Case {
        const char* name;
        ParameterType type;
        bool evaluable;
    };
    const Case cases[] = {
        {"Width", parameters::PARAM_TYPE_INTEGER, true},  {"Gain", parameters::PARAM_TYPE_DOUBLE, true},
        {"Label", parameters::PARAM_TYPE_STRING, false},  {"Enabled", parameters::PARAM_TYPE_BOOLEAN, false},
        {"Untyped", parameters::PARAM_TYPE_STRING, false}, {"Padded", parameters::PARAM_TYPE_INTEGER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.getParamType(c.name), c.type);
        EXPECT_EQ(manager.isEvaluable(c.name), c.evaluable);
    }
    // The type numbers that callers rely on.
    EXPECT_EQ(static_cast<int>(parameters::PARAM_TYPE_INTEGER), 2);
    EXPECT_EQ(static_cast<int>(parameters::PARAM_TYPE_DOUBLE), 3);
    EXPECT_EQ(manager.getParamType("Bus", param::DEFAULT_ID, "Width"), parameters::PARAM_TYPE_INTEGER);
    EXPECT_TRUE(manager.isEvaluable("Bus", param::DEFAULT_ID, "Width"));
    EXPECT_FALSE(manager.isEvaluable("Bus", param::DEFAULT_ID, "Endian"));
    EXPECT_EQ(manager.getParamType("Clock", param::DEFAULT_ID, "Frequency"), parameters::PARAM_TYPE_DOUBLE);
}

TEST_F(ParameterManagerTest, NonDefaultInstanceStartsFromTheDefaultInstance) {
    // "secondary" is listed before "default" in the file, yet inherits its
    // declarations and the parameter it does not set.
    EXPECT_EQ(manager.getParam("Bus", "secondary", "Width"), "16");
    EXPECT_EQ(manager.getParamType("Bus", "secondary", "Width"), parameters::PARAM_TYPE_INTEGER);
    EXPECT_TRUE(manager.isEvaluable("Bus", "secondary", "Width"));
    EXPECT_EQ(manager.getParam("Bus", "secondary", "Endian"), "Little Endian");
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Width"), "32");
}

TEST_F(ParameterManagerTest, NameAndGroupQueries) {
    EXPECT_EQ(manager.getParamNames(), (Names{"Enabled", "Gain", "Label", "Padded", "Spaced", "Untyped", "Width"}));
    EXPECT_EQ(manager.getParamNames("Bus", "secondary"), (Names{"Endian", "Width"}));
    EXPECT_EQ(manager.getParamNames("Clock", param::DEFAULT_ID), (Names{"Frequency"}));
    EXPECT_EQ(manager.getParamGroupNames(), (Names{"Bus", "Clock"}));
    EXPECT_EQ(manager.getParamGroupIDs("Bus"), (Names{param::DEFAULT_ID, "secondary"}));
    EXPECT_EQ(manager.getParamGroupIDs("Clock"), (Names{param::DEFAULT_ID}));

    EXPECT_TRUE(manager.hasParam("Width"));
    EXPECT_FALSE(manager.hasParam("Endian"));
    EXPECT_TRUE(manager.hasParam("Bus", "secondary", "Endian"));
    EXPECT_FALSE(manager.hasParam("Bus", "nope", "Endian"));
    EXPECT_FALSE(manager.hasParam("Nope", param::DEFAULT_ID, "Endian"));
    EXPECT_TRUE(manager.hasGroup("Clock"));
    EXPECT_FALSE(manager.hasGroup("Width"));
    EXPECT_TRUE(manager.hasGroupInstance("Bus", "secondary"));
    EXPECT_FALSE(manager.hasGroupInstance("Clock", "secondary"));
}

TEST_F(ParameterManagerTest, UnknownNamesGroupsAndIdsAreErrorsNotValues) {
    EXPECT_THROW(manager.getParam("Nope"), ParameterError);
    EXPECT_THROW(manager.getParamType("Nope"), ParameterError);
    EXPECT_THROW(manager.isEvaluable("Nope"), ParameterError);
    EXPECT_THROW(manager.getIntegerParam("Nope"), ParameterError);
    // A group parameter is not an ungrouped one, and the other way round.
    EXPECT_THROW(manager.getParam("Endian"), ParameterError);
    EXPECT_THROW(manager.getParam("Bus", param::DEFAULT_ID, "Label"), ParameterError);
    EXPECT_THROW(manager.getParam("Nope", param::DEFAULT_ID, "Width"), ParameterError);
    EXPECT_THROW(manager.getParam("Bus", "nope", "Width"), ParameterError);
    EXPECT_THROW(manager.getParamType("Bus", "nope", "Width"), ParameterError);
    EXPECT_THROW(manager.isEvaluable("Bus", param::DEFAULT_ID, "Nope"), ParameterError);
    EXPECT_THROW(manager.getParamNames("Bus", "nope"), ParameterError);
    EXPECT_THROW(manager.getParamGroupIDs("Nope"), ParameterError);
    try {
        manager.getParam("Bus", "nope", "Width");
        FAIL() << "no error";
    } catch (const ParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("'nope'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'Bus'"), std::string::npos) << e.what();
    }
}

TEST_F(ParameterManagerTest, CheckedReadsTellMalformedNumbersFromValues) {
    EXPECT_EQ(manager.getIntegerParam("Width"), 42);
    EXPECT_EQ(manager.getDoubleParam("Gain"), 2.5);
    EXPECT_EQ(manager.getBooleanParam("Enabled"), true);
    EXPECT_EQ(manager.getIntegerParam("Bus", "secondary", "Width"), 16);
    EXPECT_EQ(manager.getDoubleParam("Clock", param::DEFAULT_ID, "Frequency"), 100.0);
    // A leading blank is not skipped: the text is kept, the number is absent.
    EXPECT_EQ(manager.getParam("Padded"), " 42");
    EXPECT_EQ(manager.getIntegerParam("Padded"), std::nullopt);
    EXPECT_EQ(manager.getIntegerParam("Gain"), std::nullopt);
    EXPECT_EQ(manager.getBooleanParam("Label"), std::nullopt);
    EXPECT_EQ(manager.getDoubleParam("Bus", param::DEFAULT_ID, "Endian"), std::nullopt);
    EXPECT_EQ(manager.getBooleanParam("Bus", param::DEFAULT_ID, "Endian"), std::nullopt);

    // -1 written in the file is a value, not a failure.
    manager.updateParam("Width", "-1");
    EXPECT_EQ(manager.getIntegerParam("Width"), -1);
    manager.updateParam("Width", "4x2");
    EXPECT_EQ(manager.getIntegerParam("Width"), std::nullopt);
    EXPECT_EQ(manager.getParam("Width"), "4x2");
}

TEST_F(ParameterManagerTest, ReadFromFileOverlaysTheDefaults) {
    manager.readFromFile(testData("overlay.xml"));

    EXPECT_EQ(manager.getParam("Width"), "7");
    EXPECT_EQ(manager.getParamType("Width"), parameters::PARAM_TYPE_INTEGER);
    EXPECT_TRUE(manager.isEvaluable("Width"));
    // A malformed number is kept as text with its declared type; the checked
    // read reports it.
    EXPECT_EQ(manager.getParam("Gain"), "4x2");
    EXPECT_EQ(manager.getParamType("Gain"), parameters::PARAM_TYPE_DOUBLE);
    EXPECT_EQ(manager.getDoubleParam("Gain"), std::nullopt);
    EXPECT_EQ(manager.getParam("Label"), "hello");
    EXPECT_TRUE(manager.isEvaluable("Label"));
    EXPECT_EQ(manager.getParam("Extra"), "5");
    EXPECT_EQ(manager.getParamType("Extra"), parameters::PARAM_TYPE_INTEGER);
    // Parameters the file does not name keep their defaults.
    EXPECT_EQ(manager.getParam("Padded"), " 42");

    // The overlay's default instance is merged before its new instance, which
    // starts from the changed defaults; an existing instance keeps its texts.
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Width"), "64");
    EXPECT_EQ(manager.getParam("Bus", "third", "Width"), "64");
    EXPECT_EQ(manager.getParam("Bus", "third", "Endian"), "Big Endian");
    EXPECT_EQ(manager.getParam("Bus", "secondary", "Width"), "16");
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Endian"), "Little Endian");
    EXPECT_EQ(manager.getParamGroupIDs("Bus"), (Names{param::DEFAULT_ID, "secondary", "third"}));

    // A new group without a default instance.
    EXPECT_EQ(manager.getParamGroupNames(), (Names{"Bus", "Clock", "Sensor"}));
    EXPECT_EQ(manager.getParamGroupIDs("Sensor"), (Names{"a"}));
    EXPECT_EQ(manager.getParamType("Sensor", "a", "Rate"), parameters::PARAM_TYPE_DOUBLE);
}

TEST_F(ParameterManagerTest, FailedReadLeavesTheManagerUnchanged) {
    manager.updateParam("Label", "before");
    const ReadWriteParameterManager before = manager;

    // The clash comes after other changes in the same file.
    try {
        manager.readFromFile(testData("type_clash.xml"));
        FAIL() << "no error";
    } catch (const ParameterError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("type_clash.xml"), std::string::npos) << what;
        EXPECT_NE(what.find("'Width'"), std::string::npos) << what;
    }
    EXPECT_THROW(manager.readFromFile(testData("missing.xml")), ParameterError);

    for (const std::string& name : before.getParamNames()) {
        EXPECT_EQ(manager.getParam(name), before.getParam(name)) << name;
    }
    EXPECT_EQ(manager.getParam("Width"), "42");
    EXPECT_EQ(manager.getParam("Label"), "before");
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Endian"), "Little Endian");
    EXPECT_EQ(manager.getParamType("Bus", param::DEFAULT_ID, "Width"), parameters::PARAM_TYPE_INTEGER);
}

TEST_F(ParameterManagerTest, UpdatesChangeTextsOnly) {
    manager.updateParam("Label", " padded text ");
    EXPECT_EQ(manager.getParam("Label"), " padded text ");
    EXPECT_EQ(manager.getParamType("Label"), parameters::PARAM_TYPE_STRING);

    manager.updateParam("Bus", "secondary", "Endian", "Big Endian");
    EXPECT_EQ(manager.getParam("Bus", "secondary", "Endian"), "Big Endian");
    EXPECT_EQ(manager.getParam("Bus", param::DEFAULT_ID, "Endian"), "Little Endian");

    EXPECT_THROW(manager.updateParam("Nope", "1"), ParameterError);
    EXPECT_THROW(manager.updateParam("Endian", "1"), ParameterError);
    EXPECT_THROW(manager.updateParam("Nope", param::DEFAULT_ID, "Width", "1"), ParameterError);
    EXPECT_THROW(manager.updateParam("Bus", "secondary", "Nope", "1"), ParameterError);
    EXPECT_FALSE(manager.hasParam("Nope"));
}

TEST_F(ParameterManagerTest, UpdateOfANewIdCreatesTheInstanceFromTheDefaults) {
    manager.updateParam("Bus", param::DEFAULT_ID, "Endian", "Big Endian");
    manager.updateParam("Bus", "created", "Width", "8");
    EXPECT_EQ(manager.getParam("Bus", "created", "Width"), "8");
    EXPECT_EQ(manager.getParam("Bus", "created", "Endian"), "Big Endian");
    EXPECT_EQ(manager.getParamType("Bus", "created", "Width"), parameters::PARAM_TYPE_INTEGER);
    EXPECT_EQ(manager.getParamGroupIDs("Bus"), (Names{"created", param::DEFAULT_ID, "secondary"}));

    // A failed update creates nothing.
    EXPECT_THROW(manager.updateParam("Bus", "other", "Nope", "1"), ParameterError);
    EXPECT_FALSE(manager.hasGroupInstance("Bus", "other"));

    // A group without a default instance cannot grow instances by update.
    manager.readFromFile(testData("overlay.xml"));
    EXPECT_THROW(manager.updateParam("Sensor", "b", "Rate", "2"), ParameterError);
    EXPECT_FALSE(manager.hasGroupInstance("Sensor", "b"));
    manager.updateParam("Sensor", "a", "Rate", "2");
    EXPECT_EQ(manager.getDoubleParam("Sensor", "a", "Rate"), 2.0);
}

TEST_F(ParameterManagerTest, CopiesAreIndependent) {
    ReadWriteParameterManager copy(manager);
    copy.updateParam("Width", "1");
    copy.updateParam("Bus", "secondary", "Width", "2");
    copy.updateParam("Bus", "fresh", "Width", "3");
    copy.readFromFile(testData("overlay.xml"));

    EXPECT_EQ(manager.getParam("Width"), "42");
    EXPECT_EQ(manager.getParam("Bus", "secondary", "Width"), "16");
    EXPECT_FALSE(manager.hasGroupInstance("Bus", "fresh"));
    EXPECT_FALSE(manager.hasGroup("Sensor"));
    EXPECT_FALSE(manager.hasParam("Extra"));
    EXPECT_EQ(copy.getParam("Width"), "7");
    EXPECT_EQ(copy.getParam("Bus", "secondary", "Width"), "2");
    EXPECT_EQ(copy.getParam("Bus", "fresh", "Width"), "3");

    // Assignment replaces everything and stays independent too.
    ReadWriteParameterManager assigned(testData("defaults.xml"), "");
    assigned.updateParam("Label", "assigned");
    assigned = copy;
    EXPECT_EQ(assigned.getParam("Label"), "hello");
    EXPECT_TRUE(assigned.hasGroup("Sensor"));
    assigned.updateParam("Label", "again");
    EXPECT_EQ(copy.getParam("Label"), "hello");
    EXPECT_EQ(assigned.getSchemaFilePath(), manager.getSchemaFilePath());

    // A read-only view copies from a read-write manager.
    const ReadOnlyParameterManager view = copy;
    copy.updateParam("Label", "later");
    EXPECT_EQ(view.getParam("Label"), "hello");
}

TEST(ParameterManagerConstruction, WithoutSchemaReadsTheSameFile) {
    const ReadWriteParameterManager validated(testData("defaults.xml"), parameters::getParameterXSDFilePath());
    const ReadWriteParameterManager unvalidated(testData("defaults.xml"), "");
    EXPECT_EQ(unvalidated.getSchemaFilePath(), "");
    EXPECT_EQ(unvalidated.getDefaultFilePath(), testData("defaults.xml"));
    ASSERT_EQ(unvalidated.getParamNames(), validated.getParamNames());
    for (const std::string& name : validated.getParamNames()) {
        EXPECT_EQ(unvalidated.getParam(name), validated.getParam(name)) << name;
        EXPECT_EQ(unvalidated.getParamType(name), validated.getParamType(name)) << name;
    }
    EXPECT_EQ(unvalidated.getParam("Bus", "secondary", "Endian"), "Little Endian");
}

TEST(ParameterManagerConstruction, MissingFilesAreErrors) {
    const std::string schema = parameters::getParameterXSDFilePath();
    try {
        ReadWriteParameterManager manager(testData("missing.xml"), schema);
        FAIL() << "no error";
    } catch (const ParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.xml"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadWriteParameterManager(testData("defaults.xml"), testData("missing.xsd")), ParameterError);
    // A directory is not a file.
    EXPECT_THROW(ReadWriteParameterManager(ostrel_test::testDataDir(), schema), ParameterError);
    EXPECT_THROW(ReadOnlyParameterManager("", ""), ParameterError);
}

} // namespace
