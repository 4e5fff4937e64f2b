#include "components/regexeditbox.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcl;

namespace {

TEST(RegexEditBoxTest, TextsAreRedWhileThePatternDoesNotMatch)
{
    const struct {
        const char* pattern; // null: the default pattern
        bool allowEmpty;
        const char* text;
        bool valid;
    } cases[] = {
        {nullptr, false, "", true},
        {nullptr, false, "any text at all", true},
        {R"(^\d+$)", false, "123", true},
        {R"(^\d+$)", false, "12a", false},
        {R"(^\d+$)", false, "", false},
        {R"(^\d+$)", true, "", true},
        {R"(\d)", false, "a1b", true}, // matched anywhere unless anchored
        {"^[a-z]+$", false, "ABC", false},
        {R"(^(\d+$)", false, "1", false}, // does not compile: nothing matches
        {R"(^(\d+$)", false, "abc", false},
        {R"(^(\d+$)", true, "", true},
    };
    QWidget window;
    for (const auto& c : cases) {
        TRegexEditBox box(&window);
        if (c.pattern)
            box.Regex = QString::fromUtf8(c.pattern);
        box.AllowEmptyText = c.allowEmpty;
        box.SetText("x"); // so that every text below is a change
        box.SetText(c.text);
        EXPECT_EQ(box.isValid(), c.valid) << c.pattern << " \"" << c.text << '"';
        EXPECT_EQ(box.GetColor(), c.valid ? clWindow : clRed) << c.pattern << " \"" << c.text << '"';
    }
}

TEST(RegexEditBoxTest, TheColourFollowsTheTextAfterOnChange)
{
    QWidget window;
    TRegexEditBox box(&window);
    EXPECT_EQ(box.GetColor(), clWindow);
    box.Regex = R"(^\d+$)";
    std::vector<TColor> seen;
    box.OnChange = [&](TObject*) { seen.push_back(box.GetColor()); };
    box.SetText("12a");
    box.SetText("12");
    EXPECT_EQ(seen, (std::vector<TColor>{clWindow, clRed}));
    EXPECT_EQ(box.GetColor(), clWindow);

    box.Regex = "^x$"; // judged at the next change only
    EXPECT_EQ(box.GetColor(), clWindow);
    box.SetText("1");
    EXPECT_EQ(box.GetColor(), clRed);
}

} // namespace
