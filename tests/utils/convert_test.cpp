#include "utils/convert.h"
#include "utils/intervals.h"

#include "platform/seh.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using orv_test::error_text;

namespace {

TEST(ConvertIntegers, ParseSignedTexts)
{
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"-12", -12}, {"+7", 7}, {"+", 0}, {"-", 0}, {"0", 0}, {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<int>::min()}, // digits accumulate modulo 2^32
        {"-2147483649", 2147483647},
        {"4294967297", 1},
        {"99999999999", 1215752191},
        {"-4294967295", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert::str2int(c.text), c.want) << c.text;
        EXPECT_EQ(Convert::str2long(c.text), c.want) << c.text;
        EXPECT_TRUE(Convert::is_int(c.text));
        EXPECT_TRUE(Convert::is_long(c.text));
    }
}

TEST(ConvertIntegers, RejectEverythingButOptionalSignAndDigits)
{
    for (const char* text : {"12a", " 12", "12 ", "", "1.0", "--1", "1-", "+-1", "0x1F", "1e3", "12\n", "\xd9\xa3"}) {
        EXPECT_FALSE(Convert::is_int(text)) << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::str2int(text); }), "int Convert::str2int(const std::string&)") << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::str2long(text); }), "long Convert::str2long(const std::string&)");
    }
}

TEST(ConvertIntegers, Unsigned)
{
    struct Case {
        const char* text;
        unsigned want;
    };
    const Case cases[] = {{"0", 0u}, {"007", 7u}, {"4294967295", 4294967295u}, {"4294967296", 0u}, {"4294967306", 10u}};
    for (const Case& c : cases) {
        EXPECT_EQ(Convert::str2unsigned(c.text), c.want) << c.text;
        EXPECT_TRUE(Convert::is_unsigned(c.text));
    }
    for (const char* text : {"-1", "+1", "", " 1", "1 ", "1.", "a"}) {
        EXPECT_FALSE(Convert::is_unsigned(text)) << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::str2unsigned(text); }),
                  "unsigned Convert::str2unsigned(const std::string&)")
            << text;
    }
}

TEST(ConvertFloats, AcceptedTexts)
{
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {".5", 0.5},       {"5.", 5.0},         {"1e3", 1000.0},  {"-2.5E-2", -0.025}, {"+1.25", 1.25},
        {"007.50", 7.5},   {"0", 0.0},          {"-0", -0.0},     {"1E+2", 100.0},     {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.1", 0.1},      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Convert::is_float(c.text)) << c.text;
        EXPECT_EQ(Convert::str2double(c.text), c.want) << c.text;
        EXPECT_EQ(Convert::str2float(c.text), static_cast<float>(c.want)) << c.text;
    }
    EXPECT_TRUE(std::signbit(Convert::str2double("-0")));
}

TEST(ConvertFloats, RejectedTexts)
{
    for (const char* text : {".", "e3", "1e", "inf", "nan", "1,5", " 1", "1 ", "", "+", "-", "1e+", "1.5\n",
                             "0x10", "1..2", "1e3.5", "+-1"}) {
        EXPECT_FALSE(Convert::is_float(text)) << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::str2float(text); }), "float Convert::str2float(const std::string&)")
            << text;
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::str2double(text); }), "double Convert::str2double(const std::string&)");
    }
}

TEST(ConvertFloats, ValidatorAgreesWithThePattern)
{
    // The hand-written validator and the regular expression it stands for accept the same
    // texts (the pattern's "$" would also allow one final line end, which numbers may not have).
    const char* const pattern = "^[+-]?(\\d+\\.?\\d*|\\d*\\.?\\d+)([eE][+-]?\\d+)?$";
    const std::string alphabet = "0.e+-E1";
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : texts)
            if (static_cast<int>(t.size()) == length - 1)
                for (char c : alphabet)
                    longer.push_back(t + c);
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    for (const std::string& t : texts)
        ASSERT_EQ(Convert::is_float(t), !t.empty() && Convert::regex_match(t, pattern)) << t;
}

TEST(ConvertHex, ReadsDigitsAfterAnOptionalPrefix)
{
    struct Case {
        const char* text;
        uint32_t want;
    };
    const Case cases[] = {
        {"0x1F", 31u},   {"1F", 31u},       {"X1f", 31u},        {"0X1f", 31u},        {"1fz", 31u},
        {" 1f", 31u},    {"ffffffff", 0xFFFFFFFFu}, {"100000000", 0xFFFFFFFFu}, {"0x", 0u}, {"12x34x56", 0x12u},
        {"0xx10", 16u},  {"-1", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert::hexstr2unsignedlong(c.text), c.want) << c.text;
    for (const char* text : {"", "x", "xXx", "0xg", "zz"})
        EXPECT_EQ(error_text<std::invalid_argument>([&] { Convert::hexstr2unsignedlong(text); }),
                  "unsigned long Convert::hexstr2unsignedlong(const std::string&)")
            << text;
}

TEST(ConvertBool, IsBool)
{
    for (const char* text : {"true", "false", "TRUE", "False", "tRuE"})
        EXPECT_TRUE(Convert::is_bool(text)) << text;
    for (const char* text : {"", "1", "yes", "true ", "truee"})
        EXPECT_FALSE(Convert::is_bool(text)) << text;
}

TEST(ConvertFormat, IntegersAndPadding)
{
    EXPECT_EQ(Convert::int2str(-42), "-42");
    EXPECT_EQ(Convert::int2str(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(Convert::unsigned2str(7, 3), "007");
    EXPECT_EQ(Convert::unsigned2str(1234, 2), "1234");
    EXPECT_EQ(Convert::unsigned2str(0, 0), "0");
    EXPECT_EQ(Convert::unsigned2str(4294967295u, 12), "004294967295");
    EXPECT_EQ(Convert::hex2str(255, 4), "00ff");
    EXPECT_EQ(Convert::hex2str(0xDEADBEEF, 0), "deadbeef");
    EXPECT_EQ(Convert::lowercase("AbC-Z_09\xC4"), "abc-z_09\xC4");
}

// The formatting functions print what printf prints with the same format in the "C" locale.
TEST(ConvertFormat, FloatingPointAsPrintf)
{
    const double values[] = {0.0, -0.0, 2.5, 0.1, 1.0 / 3.0, 123456789.0, 1e-7, 1e21, -9.87654321e-5, 0.5, 1.5,
                             2.675, 1e300, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan("")};
    for (const double v : values) {
        for (unsigned p : {0u, 1u, 2u, 3u, 6u, 9u, 17u}) {
            char want[512];
            const float f = static_cast<float>(v);
            std::snprintf(want, sizeof want, "%.*g", static_cast<int>(p), static_cast<double>(f));
            EXPECT_EQ(Convert::float2str_g(f, p), want) << v << " " << p;
            std::snprintf(want, sizeof want, "%.*f", static_cast<int>(p), static_cast<double>(f));
            EXPECT_EQ(Convert::float2str_f(f, p), want) << v << " " << p;
            std::snprintf(want, sizeof want, "%.*lg", static_cast<int>(p), v);
            EXPECT_EQ(Convert::double2str(v, p), want) << v << " " << p;
        }
    }
    EXPECT_EQ(Convert::float2str_f(2.5f, 2), "2.50");
    EXPECT_EQ(Convert::float2str_g(2.5f, 6), "2.5");
    EXPECT_EQ(Convert::float2str_g(0.1f, 9), "0.100000001");
}

TEST(ConvertFormat, Spf)
{
    EXPECT_EQ(Convert::spf("%s=%03d %.2f", "x", 7, 1.5), "x=007 1.50");
    EXPECT_EQ(Convert::spf("%s", std::string(255, 'a').c_str()), std::string(255, 'a'));
    EXPECT_EQ(error_text<std::invalid_argument>([] { Convert::spf("%s", std::string(256, 'a').c_str()); }),
              "std::string Convert::spf(const char* fmt, ...)");
}

TEST(ConvertPaths, TakePathsApart)
{
    EXPECT_EQ(Convert::dirname("a/b/c.txt", false), "a/b");
    EXPECT_EQ(Convert::dirname("c.txt", false), "");
    EXPECT_EQ(Convert::dirname("C:\\d\\f.txt", true), "\\d");
    EXPECT_EQ(Convert::dirname("C:\\d\\f.txt", false), "C:\\d");
    EXPECT_EQ(Convert::dirname("a\\b/c\\d", false), "a\\b");
    EXPECT_EQ(Convert::dirname("/f", false), "");
    EXPECT_EQ(Convert::dirname("x:y:/a/b", true), "y:/a");

    EXPECT_EQ(Convert::basename("a/b/"), "");
    EXPECT_EQ(Convert::basename("a/b/c.txt"), "c.txt");
    EXPECT_EQ(Convert::basename("a\\b\\c.txt"), "c.txt");
    EXPECT_EQ(Convert::basename("a\\b/c\\d"), "c\\d");
    EXPECT_EQ(Convert::basename("file"), "file");

    EXPECT_EQ(Convert::extension("file"), "");
    EXPECT_EQ(Convert::extension("a.b/c.event"), "event");
    EXPECT_EQ(Convert::extension("dir.old/file"), "old/file");
    EXPECT_EQ(Convert::strip_extension("dir.old/file"), "dir");
    EXPECT_EQ(Convert::strip_extension("a/b.c.event"), "a/b.c");
    EXPECT_EQ(Convert::strip_extension("file"), "file");
    EXPECT_EQ(Convert::strip_colon_suffix("cam:80:x"), "cam:80");
    EXPECT_EQ(Convert::strip_colon_suffix("cam"), "cam");
    EXPECT_EQ(Convert::forward_slashes("a\\b\\\\c/d"), "a/b//c/d");
}

TEST(ConvertRegex, MatchesAnywhereUnlessAnchored)
{
    EXPECT_TRUE(Convert::regex_match("xx lane1_cf12 yy", "lane\\d_cf\\d+"));
    EXPECT_FALSE(Convert::regex_match("xx lane1_cf12 yy", "^lane\\d_cf\\d+$"));
    EXPECT_FALSE(Convert::regex_match("Lane1", "lane"));          // case-sensitive
    EXPECT_FALSE(Convert::regex_match("a\nb", "a.b"));             // "." stops at line ends
    EXPECT_TRUE(Convert::regex_match("", ""));
    EXPECT_FALSE(Convert::regex_match("abc", "a(b"));               // does not compile
    EXPECT_TRUE(Convert::regex_match(std::string("a\0b", 3), "a\\x00b")); // bytes, NUL included
}

TEST(ConvertRegex, QuotedTextMatchesOnlyItself)
{
    for (const std::string name : {"m1weigh", "a.b", "w(1)+", "x\\Ey", "\\E", "end\\", "[*]"}) {
        const std::string pattern = "^(" + Convert::regex_quote(name) + ")_(\\d+)$";
        std::vector<std::string> groups;
        EXPECT_TRUE(Convert::regex_groups(name + "_12", pattern, groups)) << name;
        EXPECT_EQ(groups, (std::vector<std::string>{name, "12"})) << name;
    }
    EXPECT_FALSE(Convert::regex_match("axb_1", Convert::regex_quote("a.b")));
    EXPECT_FALSE(Convert::regex_match("ww1_1", Convert::regex_quote("w(1)+")));
}

TEST(ConvertRegex, GroupsAreAppended)
{
    std::vector<std::string> groups = {"kept"};
    EXPECT_TRUE(Convert::regex_groups("lane1_cf12", "^lane(\\d)_cf(\\d+)$", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"kept", "1", "12"}));

    groups.clear();
    EXPECT_FALSE(Convert::regex_groups("lane1_cf12", "^lane(\\d", groups));
    EXPECT_FALSE(Convert::regex_groups("lane_cf12", "^lane(\\d)_cf(\\d+)$", groups));
    EXPECT_TRUE(groups.empty());

    // A group that takes no part is skipped; the whole match is never added.
    EXPECT_TRUE(Convert::regex_groups("b3", "(a)?(b)(\\d)", groups));
    EXPECT_EQ(groups, (std::vector<std::string>{"b", "3"}));

    // More groups than the offsets hold: a match, nothing appended.
    groups.clear();
    std::string many;
    for (int i = 0; i < 35; ++i)
        many += "(x)";
    EXPECT_TRUE(Convert::regex_groups(std::string(35, 'x'), many, groups));
    EXPECT_TRUE(groups.empty());
    // 29 groups still fit.
    many.clear();
    for (int i = 0; i < 29; ++i)
        many += "(x)";
    EXPECT_TRUE(Convert::regex_groups(std::string(29, 'x'), many, groups));
    EXPECT_EQ(groups.size(), 29u);
}

TEST(ConvertRegex, EngineFailureIsNoMatch)
{
    // The nested quantifier backtracks without end at the start of the text until the
    // engine's match limit stops it; a match further on ("ab") is then never reached.
    const std::string text = std::string(40, 'a') + "c ab";
    std::vector<std::string> groups;
    EXPECT_FALSE(Convert::regex_match(text, "(a+)+b"));
    EXPECT_FALSE(Convert::regex_groups(text, "(a+)+b", groups));
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(Convert::regex_match("c ab", "(a+)+b"));
}

TEST(ConvertBounded, MapsIntoTheRangeAndBack)
{
    const Intrvl<float> range(2.0f, 4.0f);
    EXPECT_FLOAT_EQ(Convert::to_bounded(0.0f, range), 3.0f);
    EXPECT_NEAR(Convert::to_unbounded(3.0f, range), 0.0f, 1e-6f);
    for (const float x : {-50.0f, -1.0f, -0.25f, 0.5f, 3.0f, 20.0f}) {
        const float y = Convert::to_bounded(x, range);
        EXPECT_GT(y, range.l());
        EXPECT_LT(y, range.r());
        EXPECT_NEAR(Convert::to_unbounded(y, range), x, std::fabs(x) * 1e-3f + 1e-4f) << x;
    }
    EXPECT_LT(Convert::to_bounded(-1.0f, range), Convert::to_bounded(1.0f, range));
}

TEST(ConvertErrorNames, OsExceptionsAndZlib)
{
    EXPECT_EQ(Convert::os_exception_text(0xC0000005u), "OS exception occured: ACCESS_VIOLATION");
    EXPECT_EQ(Convert::os_exception_text(0xC00000FDu), "OS exception occured: STACK_OVERFLOW");
    EXPECT_EQ(Convert::os_exception_text(0x80000002u), "OS exception occured: DATATYPE_MISALIGNMENT");
    EXPECT_EQ(Convert::os_exception_text(0), "OS exception occured: UNKNOWN_EXCEPTION");
    EXPECT_EQ(Convert::os_exception_text(0xC0000097u), "OS exception occured: UNKNOWN_EXCEPTION");

    EXPECT_EQ(Convert::zlib_error_text(-3), "Z_DATA_ERROR");
    EXPECT_EQ(Convert::zlib_error_text(-4), "Z_MEM_ERROR");
    EXPECT_EQ(Convert::zlib_error_text(-5), "Z_BUF_ERROR");
    EXPECT_EQ(Convert::zlib_error_text(-2), "Unknown zlib error -2");
    EXPECT_EQ(Convert::zlib_error_text(0), "Unknown zlib error 0");

    try {
        throw seh_error(0xC0000094u);
    } catch (const seh_error& e) {
        EXPECT_EQ(seh_exception_code(e), 0xC0000094u);
        EXPECT_EQ(Convert::os_exception_text(seh_exception_code(e)), "OS exception occured: INT_DIVIDE_BY_ZERO");
    }
}

} // namespace
