#include "vcl/sysutils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace vcl;

namespace {

struct FormatCase {
    const char* format;
    long double value;
    const char* expected;
};

// The picture rules, each row a case where a naive printf-style formatter goes wrong.
const FormatCase kFormatCases[] = {
    {"0.000", -10.24L, "-10.240"},
    {"+0.000;-0.000", 0, "+0.000"},
    {"+0.000;-0.000", -1.5L, "-1.500"},
    {"+0.000;-0.000", 2.25L, "+2.250"},
    {"+0.000;-0.000", -0.0001L, "+0.000"}, // rounds to zero: the first section, no minus
    {"###0.00", 5, "5.00"},
    {"###0.00", 12345.678L, "12345.68"},
    {"###0.00", -0.004L, "0.00"},
    {"###0.00", 0.125L, "0.13"}, // halves go away from zero
    {"0", 0.5L, "1"},
    {"0", -2.5L, "-3"},
    {"0.00", static_cast<double>(1.005), "1.00"}, // the double 1.005 lies below the half
    {"#.##", 1234, "1234"},
    {"#.##", -1234, "-1234"},
    {"#.##", 0.5L, ".5"},
    {"#.##", 0, ""},
    {"#,##0.00", 1234, "1,234.00"},
    {"#,##0.00", 1234567.891L, "1,234,567.89"},
    {"#,##0.00", 12, "12.00"},
    {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
    {"#,##0.00;;Zero", 0, "Zero"},
    {"#,##0.00;;Zero", -1234, "-1,234.00"},
    {"0.000E+00", 1234, "1.234E+03"},
    {"0.000E+00", -1234, "-1.234E+03"},
    {"0.000E+00", 0.5L, "5.000E-01"},
    {"0.000E+00", 0, "0.000E+00"},
    {"#.###E-0", 1234, "1.234E3"},
    {"#.###E-0", 0.5L, "5E-1"},
    {"#.###E-0", 0, "0E0"},
    {"00.0E+0", 99.96L, "10.0E+1"}, // rounding carries into the exponent
    {"0000", 42, "0042"},
    {"0.0 'V'", 3.14159L, "3.1 V"},
    {"\"x=\"0.0", 2, "x=2.0"},
    {"0.0", 1e20L, "100000000000000000000.0"},
    {"", -10.24L, "-10.24"}, // no picture: the general form
};

TEST(FormatFloat, FormatsAsPictured)
{
    for (const FormatCase& c : kFormatCases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value).toStdString(), c.expected)
            << "format \"" << c.format << "\" of " << static_cast<double>(c.value);
}

TEST(FormatFloat, NotANumberAndInfinity)
{
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<long double>::infinity()), "-INF");
}

TEST(FloatToStr, ShortestGeneralForm)
{
    const struct {
        long double value;
        const char* expected;
    } cases[] = {
        {-10.24L, "-10.24"},
        {0, "0"},
        {42, "42"},
        {0.1L + 0.2L, "0.3"},
        {1.0L / 3, "0.333333333333333"},
        {123456789012345.0L, "123456789012345"},
        {1234567890123456.0L, "1.23456789012346E15"},
        {1e20L, "1E20"},
        {0.0001L, "0.0001"},
        {1.5e-7L, "1.5E-7"},
        {-2.5e-10L, "-2.5E-10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value).toStdString(), c.expected) << static_cast<double>(c.value);
}

TEST(StrToFloat, ReadsDecimalNumbers)
{
    const struct {
        const char* text;
        long double expected;
    } cases[] = {
        {"3.5", 3.5L}, {"-10.24", -10.24L}, {"+7", 7}, {"  2.5  ", 2.5L}, {".5", 0.5L},
        {"5.", 5},     {"1e3", 1000},       {"1.5E-2", 0.015L}, {"-0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;
}

TEST(StrToFloat, RefusesWhatIsNoNumber)
{
    for (const char* text : {"", " ", "abc", "1,5", "1.2.3", "1e", "e5", "--1", "5 kg", "inf", "nan", "0x10", "1e99999"}) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
}

TEST(StrToInt, ReadsDecimalAndHexadecimal)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},          {"-17", -17},          {"+5", 5},
        {"  8", 8},          {"$FF", 255},          {"0x10", 16},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"$FFFFFFFF", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
    for (const char* text : {"", "3.5", "8 ", "12a", "2147483648", "-2147483649", "$", "+", "$100000000"})
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
}

TEST(Conversions, FollowFormatSettingsNotTheProcessLocale)
{
    // A process locale with a decimal comma (when the system has one) must not leak in.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(FormatFloat("0.00", 2.5L), "2.50");
    EXPECT_EQ(FloatToStr(2.5L), "2.5");
    EXPECT_EQ(StrToFloat("2.5"), 2.5L);
    std::setlocale(LC_ALL, before.c_str());

    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5L), "1.234,50");
    EXPECT_EQ(FloatToStr(-0.25L), "-0,25");
    EXPECT_EQ(StrToFloat("0,25"), 0.25L);
    EXPECT_THROW(StrToFloat("0.25"), EConvertError);
    FormatSettings = TFormatSettings{};
}

} // namespace
