#include "components/utils.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ComponentUtils;
using orv_test::error_text;

namespace {

TEST(ComponentUtilsTest, FloatTextsFollowTheSignDigitsPointExponentGrammar)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", false},   {"5.", true},   {".5", true},   {"+1e-3", true}, {"-2E5", true}, {"5", true},
        {"5,3", false}, {" 5", false}, {"5 ", false}, {"1e", false},  {".", false},   {"e5", false},
        {"--5", false}, {"5e+", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_float(c.text), c.valid) << '"' << c.text << '"';
}

TEST(ComponentUtilsTest, Str2FloatReadsWhatIsFloatAcceptsAndRefusesTheRest)
{
    EXPECT_EQ(str2float("+1e-3"), 1e-3f);
    EXPECT_EQ(str2float("-2E5"), -2e5f);
    EXPECT_EQ(str2float(".5"), 0.5f);
    EXPECT_EQ(str2float("1e39"), INFINITY);
    EXPECT_EQ(str2float("-1e39"), -INFINITY);
    for (const char* text : {"5,3", "", "abc"})
        EXPECT_EQ(error_text<std::invalid_argument>([&] { str2float(text); }),
                  "float ComponentUtils::str2float(const std::string&)")
            << text;
}

TEST(ComponentUtilsTest, Str2IntAcceptsALeadingSignAndSaturatesBeyondTheIntRange)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"+", 0},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(is_int(c.text)) << c.text;
        EXPECT_EQ(str2int(c.text), c.value) << c.text;
    }
    for (const char* text : {"7a", "", " 7", "7-", "1.0"}) {
        EXPECT_FALSE(is_int(text)) << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { str2int(text); }),
                  "int ComponentUtils::str2int(const std::string&)")
            << text;
    }
}

TEST(ComponentUtilsTest, Float2StrUsesTheUnitsPrecisionAndStripsTrailingZeros)
{
    const struct {
        float value;
        const char* units;
        const char* text;
    } cases[] = {
        {2.0f, "m", "2"},      {80.4f, "km/h", "80"}, {1.25f, "t", "1.25"}, {21.0f, "C", "21"},
        {1.5f, "m", "1.5"},    {3.0f, "m", "3"},      {100.0f, "kg", "100"}, {0.25f, "km", "0.25"},
        {-0.001f, "m", "-0"},  {1234.5f, "cm", "1234"}, {1.26f, "ft", "1.3"}, {5.0f, "%", "5"},
        {12.345f, "V", "12.35"}, {10.0f, "kip", "10"}, {0.1f, "t'", "0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float2str(c.value, c.units), c.text) << c.value << " " << c.units;
    for (const char* units : {"yd", "", "M", "K"})
        EXPECT_EQ(error_text<std::invalid_argument>([&] { float2str(1.0f, units); }),
                  "std::string float2str(const float& _value, const std::string& _units)")
            << units;
}

TEST(ComponentUtilsTest, Float2StrFKeepsEveryDigitAsked)
{
    EXPECT_EQ(float2str_f(3.1f, 2), "3.10");
    EXPECT_EQ(float2str_f(0.0f, 0), "0");
    EXPECT_EQ(float2str_f(2.6f, 0), "3");
    EXPECT_EQ(float2str_f(-1.5f, 3), "-1.500");
    EXPECT_EQ(float2str_f(3.4e38f, 1), "339999995214436424907732413799364296704.0");
    EXPECT_EQ(float2str_f(1.0f, 5000).size(), 1002u); // precision capped at 1000 digits
    EXPECT_EQ(int2str(-42), "-42");
}

TEST(ComponentUtilsTest, InchesRoundToEighthsHalfwayDownAndCarryAFullInch)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0625, "0\""},   {0.1875, "0\" 1/8"}, {0.96, "1\""},      {5.75, "5\" 3/4"}, {5.3, "5\" 1/4"},
        {0.1, "0\" 1/8"},  {0.05, "0\""},       {5.96, "6\""},      {-0.5, "-0\" 1/2"}, {0, "0\""},
        {2.375, "2\" 3/8"}, {7.5, "7\" 1/2"},   {-12.625, "-12\" 5/8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value2str(c.value, "in"), c.text) << c.value;
}

TEST(ComponentUtilsTest, FeetShowWholeInchesTruncated)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {5.999, "5' 11\""}, {0, "0'"}, {5.5, "5' 6\""}, {5.0, "5'"}, {0.25, "0' 3\""}, {-2.5, "-2' 6\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value2str(c.value, "ft"), c.text) << c.value;
}

TEST(ComponentUtilsTest, Value2StrOfOtherUnitsIsFloat2Str)
{
    EXPECT_EQ(value2str(1.23456, "m"), "1.23");
    EXPECT_EQ(value2str(27.78 * 3.6, "km/h"), "100");
    EXPECT_THROW(value2str(1, "yd"), std::invalid_argument);
}

TEST(ComponentUtilsTest, WholeInchesAndFeetBeyondTheIntRangeShowAllTheirDigits)
{
    EXPECT_EQ(value2str(1e10, "in"), "10000000000\"");
    EXPECT_EQ(value2str(-3e9 - 0.5, "ft"), "-3000000000' 6\"");
    EXPECT_EQ(value2str(1e300, "ft").size(), 302u);
}

TEST(ComponentUtilsTest, ConvertUnitsWithinOneQuantity)
{
    const struct {
        double value;
        const char* from;
        const char* to;
        double expected;
    } cases[] = {
        {1, "m", "cm", 100},
        {100, "km/h", "m/s", 27.777777777777779},
        {1, "kN", "kg", 101.9367991845056},
        {1, "t", "t'", 1.1023113109243878},
        {100, "C", "F", 212},
        {212, "F", "C", 100},
        {5, "xyz", "xyz", 5},
        {2, "span__km", "m", 2000},
        {1, "a__b__ft", "in", 12},
        {1, "mile", "km", 1.609344},
        {10, "mph", "km/h", 16.09344},
        {1, "kip", "lb", 1000},
        {3, "ft/s", "ft/s", 3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(convert_units(c.value, c.from, c.to), c.expected, 1e-12 * std::fabs(c.expected))
            << c.value << " " << c.from << " -> " << c.to;
}

TEST(ComponentUtilsTest, ConvertUnitsAcrossQuantitiesOrUnknownUnitsThrows)
{
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"m", "kg"}, {"C", "K"}, {"m/s", "m"}, {"kN", "C"}, {"yd", "m"}, {"m", ""}, {"span__m", "span__kg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_text<std::invalid_argument>([&] { convert_units(1, c.from, c.to); }), "Unknown units")
            << c.from << " -> " << c.to;
}

TEST(ComponentUtilsTest, RegexGroupsAppendOnlyTheGroupsOfTheAlternativeThatMatched)
{
    const std::string pattern = R"(^(-?) ?(\d+)$|^(-?) ?(\d+)[.,](\d+)$)";
    const struct {
        const char* text;
        bool matched;
        std::vector<std::string> groups;
    } cases[] = {
        {"12", true, {"", "12"}},
        {"-3,25", true, {"-", "3", "25"}},
        {"abc", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> groups{"kept"};
        EXPECT_EQ(regex_groups(c.text, pattern, groups), c.matched) << c.text;
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.groups.begin(), c.groups.end());
        EXPECT_EQ(groups, expected) << c.text;
    }
}

TEST(ComponentUtilsTest, APatternThatDoesNotCompileMatchesNothing)
{
    std::vector<std::string> groups;
    EXPECT_FALSE(regex_match("12", R"(^(\d+$)"));
    EXPECT_FALSE(regex_groups("12", R"(^(\d+$)", groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(regex_match("x12y", R"(\d+)"));
}

} // namespace
