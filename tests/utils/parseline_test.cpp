#include "utils/parseline.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

struct SplitCase {
    const char* text;
    const char* separators;
    unsigned max_tokens;
    bool merge;
    Tokens want;
};

// Names the case by its arguments, so the test names stay the same from build to build.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" by \"" << c.separators << "\" max " << c.max_tokens;
}

class ParseLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseLineSplit, Tokens)
{
    const SplitCase& c = GetParam();
    ParseLine line;
    line.split(c.text, c.separators, c.max_tokens, c.merge);
    EXPECT_EQ(line.tokens(), c.want);
    EXPECT_EQ(line.size(), c.want.size());

    // The constructor with the same arguments gives the same tokens.
    const ParseLine built(c.text, c.separators, c.max_tokens, c.merge);
    EXPECT_EQ(built.tokens(), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    WithoutMerging, ParseLineSplit,
    ::testing::Values(SplitCase{"a,,b", ",", 0, false, {"a", "", "b"}},
                      SplitCase{"a,", ",", 0, false, {"a", ""}},
                      SplitCase{",a", ",", 0, false, {"", "a"}},
                      SplitCase{",", ",", 0, false, {"", ""}},
                      SplitCase{"ab", ",", 0, false, {"ab"}},
                      SplitCase{"", ",", 0, false, {}},
                      SplitCase{"a,b;c", ",;", 0, false, {"a", "b", "c"}},
                      SplitCase{"a,b,c", ",", 2, false, {"a", "b,c"}},
                      SplitCase{"a,b,c", ",", 1, false, {"a,b,c"}},
                      SplitCase{"a,b", ",", 5, false, {"a", "b"}},
                      SplitCase{",,b", ",", 2, false, {"", ",b"}},
                      SplitCase{"a,b", "", 0, false, {"a,b"}}));

INSTANTIATE_TEST_SUITE_P(
    WithMerging, ParseLineSplit,
    ::testing::Values(SplitCase{"a,,b,", ",", 0, true, {"a", "b"}},
                      SplitCase{",a,,b", ",", 0, true, {"a", "b"}},
                      SplitCase{",,", ",", 0, true, {}},
                      SplitCase{"ab", ",", 0, true, {"ab"}},
                      SplitCase{"", ",", 0, true, {}},
                      SplitCase{"1, 2,,3  4", ", ", 0, true, {"1", "2", "3", "4"}},
                      SplitCase{"a,b,c", ",", 2, true, {"a", "b,c"}},
                      SplitCase{",a,,b,,c,", ",", 2, true, {"a", "b,,c,"}},
                      SplitCase{",,a,b", ",", 1, true, {"a,b"}},
                      SplitCase{"a,b", ",", 3, true, {"a", "b"}},
                      SplitCase{"  x  ", " ", 0, true, {"x"}},
                      SplitCase{"2010/05/12 13:45:30.123", "/ :.", 0, true,
                                {"2010", "05", "12", "13", "45", "30", "123"}}));

TEST(ParseLine, DefaultSeparatorsAreCommaTabAndBlank)
{
    ParseLine line;
    line.parse("a,b\tc d", 0, true);
    EXPECT_EQ(line.tokens(), (Tokens{"a", "b", "c", "d"}));
    EXPECT_EQ(ParseLine(" 1 ,\t2").tokens(), (Tokens{"1", "2"}));

    line.set_separators(";");
    EXPECT_EQ(line.size(), 4u); // tokens stay until the next split
    line.parse("a;b,c", 0, true);
    EXPECT_EQ(line.tokens(), (Tokens{"a", "b,c"}));
    // split takes its own separators and keeps the stored ones
    line.split("a-b", "-", 0, true);
    EXPECT_EQ(line.tokens(), (Tokens{"a", "b"}));
    line.parse("x;y", 0, true);
    EXPECT_EQ(line.tokens(), (Tokens{"x", "y"}));
}

TEST(ParseLine, Scans)
{
    const std::string text = "ab, c";
    EXPECT_EQ(ParseLine::find_first_of(text, ", ", 0), 2u);
    EXPECT_EQ(ParseLine::find_first_not_of(text, ", ", 2), 4u);
    EXPECT_EQ(ParseLine::find_first_of(text, ", ", 4), std::string::npos);
    EXPECT_EQ(ParseLine::find_first_of(text, ", ", 99), std::string::npos);
    EXPECT_EQ(ParseLine::find_first_not_of(text, ", ", std::string::npos), std::string::npos);
}

TEST(ParseLine, IndexAndGetters)
{
    ParseLine line("-3 7 2.5 x", " ", 0, true);
    line[0] = "-4"; // tokens can be changed in place
    EXPECT_EQ(line.getInt(0), -4);
    EXPECT_EQ(line.getUnsigned(1), 7u);
    EXPECT_FLOAT_EQ(line.getFloat(2), 2.5f);

    struct Case {
        std::function<void()> call;
        const char* what;
    };
    const Case out_of_range[] = {
        {[&] { line[4]; }, "std::string& ParseLine::operator[](const unsigned&)"},
        {[&] { line.getInt(4); }, "int ParseLine::getInt(const size_t& index) const "},
        {[&] { line.getUnsigned(9); }, "unsigned ParseLine::getUnsigned(const size_t& index) const "},
        {[&] { line.getFloat(4); }, "float ParseLine::getFloat(const size_t& index) const"},
    };
    for (const Case& c : out_of_range) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
    }
    // A token that is no number throws the conversion's error, not out_of_range.
    EXPECT_THROW(line.getInt(3), std::invalid_argument);
    EXPECT_THROW(line.getUnsigned(0), std::invalid_argument);
    EXPECT_THROW(line.getFloat(3), std::invalid_argument);
}

TEST(ParseLine, VectorsAndSets)
{
    EXPECT_EQ(ParseLine("3, 1, 3").getUnsignedVector(), (std::vector<unsigned>{3, 1, 3}));
    EXPECT_EQ(ParseLine("0.5 -2 1e1").getFloatVector(), (std::vector<float>{0.5f, -2.0f, 10.0f}));
    EXPECT_EQ(ParseLine("3, 1, 3").getUnsignedSet(true), (std::set<unsigned>{0, 2}));
    EXPECT_EQ(ParseLine("3, 1, 3").getUnsignedSet(false), (std::set<unsigned>{1, 3}));
    EXPECT_EQ(ParseLine("0, 2").getUnsignedSet(true), (std::set<unsigned>{1, 4294967295u}));
    EXPECT_TRUE(ParseLine("").getUnsignedSet(true).empty());
    EXPECT_THROW(ParseLine("1, x, 2").getUnsignedVector(), std::invalid_argument);
    EXPECT_THROW(ParseLine("1, -2").getUnsignedSet(false), std::invalid_argument);
    EXPECT_THROW(ParseLine("1 2.5 x").getFloatVector(), std::invalid_argument);
}

} // namespace
