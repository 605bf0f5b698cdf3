#include "parameters/parameter_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseNumbers, IntegersReadWholeTextsOnly) {
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+5", true, 5},
        {"0", true, 0},
        {"-1", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},
        {" 42", false, 0},
        {"42 ", false, 0},
        {"\t1", false, 0},
        {"4x2", false, 0},
        {"4.0", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"-", false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        int value = 12345;
        EXPECT_EQ(parameters::parseInteger(c.text, value), c.ok);
        // A failure leaves the caller's variable alone.
        EXPECT_EQ(value, c.ok ? c.value : 12345);
    }
}

TEST(ParseNumbers, DoublesReadWholeTextsOnly) {
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"2.5", true, 2.5},
        {"-0.125", true, -0.125},
        {"0.1", true, 0.1},
        {"1e-05", true, 1e-05},
        {"1E3", true, 1000.0},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"-1", true, -1.0},
        {"", false, 0},
        {" 2.5", false, 0},
        {"2.5 ", false, 0},
        {"2,5", false, 0},
        {"abc", false, 0},
        {"1e", false, 0},
        {"--1", false, 0},
        {"2.5.1", false, 0},
        {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        double value = 12345.0;
        EXPECT_EQ(parameters::parseDouble(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345.0);
    }
}

TEST(ParseNumbers, BooleansAreExactlyTrueOrFalse) {
    bool value = false;
    EXPECT_TRUE(parameters::parseBoolean("true", value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(parameters::parseBoolean("false", value));
    EXPECT_FALSE(value);
    for (const char* text : {"True", "TRUE", "1", "0", "on", " true", "true ", ""}) {
        value = true;
        EXPECT_FALSE(parameters::parseBoolean(text, value)) << text;
        EXPECT_TRUE(value) << text;
    }
}

TEST(ParseNumbers, TypeNames) {
    EXPECT_STREQ(parameters::parameterTypeName(parameters::PARAM_TYPE_STRING), "string");
    EXPECT_STREQ(parameters::parameterTypeName(parameters::PARAM_TYPE_INTEGER), "integer");
    EXPECT_STREQ(parameters::parameterTypeName(parameters::PARAM_TYPE_DOUBLE), "double");
    EXPECT_STREQ(parameters::parameterTypeName(parameters::PARAM_TYPE_BOOLEAN), "boolean");
    EXPECT_STREQ(parameters::parameterTypeName(parameters::PARAM_TYPE_UNKNOWN), "unknown");
    EXPECT_STREQ(parameters::parameterTypeName(static_cast<parameters::ParameterType>(17)), "unknown");
}

} // namespace
