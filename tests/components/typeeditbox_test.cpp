#include "components/typeeditbox.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>

using namespace vcl;

namespace {

TEST(TypeEditBoxTest, ANewBoxShowsZeroAndPrecisionAppliesFromTheNextValue)
{
    QWidget window;
    TFloatEditBox box(&window);
    TIntEditBox ints(&window);
    EXPECT_EQ(box.GetText(), "0");
    EXPECT_EQ(ints.GetText(), "0");
    EXPECT_EQ(box.GetColor(), clWindow);

    box.setValue(3.14159f);
    EXPECT_EQ(box.GetText(), "3.14");
    EXPECT_EQ(box.getValue(), 3.14f);
    box.setValue(3.1f);
    EXPECT_EQ(box.GetText(), "3.10");
    box.Precision = 0;
    box.setValue(2.6f);
    EXPECT_EQ(box.GetText(), "3");
    EXPECT_EQ(box.getValue(), 3.0f);
}

enum Kind { Float, Int };
constexpr std::optional<double> none;

// A box of the kind with the limits set that are given.
std::unique_ptr<TTypeEditBox> MakeBox(QWidget* parent, Kind kind, std::optional<double> lower,
                                      std::optional<double> upper)
{
    if (kind == Float) {
        auto box = std::make_unique<TFloatEditBox>(parent);
        if (lower)
            box->setLowerLimit(static_cast<float>(*lower));
        if (upper)
            box->setUpperLimit(static_cast<float>(*upper));
        return box;
    }
    auto box = std::make_unique<TIntEditBox>(parent);
    if (lower)
        box->setLowerLimit(static_cast<int>(*lower));
    if (upper)
        box->setUpperLimit(static_cast<int>(*upper));
    return box;
}

TEST(TypeEditBoxTest, TextsAreJudgedByGrammarAndInclusiveLimits)
{
    QWidget window;
    const struct {
        Kind kind;
        std::optional<double> lower, upper;
        bool allowEmpty;
        const char* text;
        bool valid;
    } cases[] = {
        {Float, none, none, false, "- 5", true},
        {Float, none, none, false, " 5", true},
        {Float, none, none, false, "4.3", true},
        {Float, none, none, false, "+5", false},
        {Float, none, none, false, "5.", false},
        {Float, none, none, false, ".5", false},
        {Float, none, none, false, "1e3", false},
        {Float, none, none, false, "", false},
        {Float, none, none, true, "", true},
        {Float, none, 10, false, "10", true},
        {Float, none, 10, false, "-50", true},
        {Float, none, 10, false, "10,5", false},
        {Float, 0, 1, false, "1", true},
        {Float, 0, 1, false, "0,5", true},
        {Float, 0, 1, false, "0", true},
        {Float, 0, 1, false, "1,1", false},
        {Float, 0, 1, false, "-0,1", false},
        {Int, none, none, false, "- 3", true},
        {Int, none, none, false, "+3", false},
        {Int, none, none, false, "3.0", false},
        {Int, none, none, false, "3,5", false},
        {Int, -3, none, false, "-3", true},
        {Int, -3, none, false, "-4", false},
        {Int, 1, none, true, "", false}, // an allowed empty text counts as 0
        {Int, none, 0, true, "", true},
    };
    for (const auto& c : cases) {
        const auto box = MakeBox(&window, c.kind, c.lower, c.upper);
        box->AllowEmptyText = c.allowEmpty;
        box->SetText("1"); // so that every text below is a change
        box->SetText(c.text);
        EXPECT_EQ(box->GetColor(), c.valid ? clWindow : clRed)
            << (c.kind == Float ? "float" : "int") << " [" << c.lower.value_or(-1e9) << ", "
            << c.upper.value_or(1e9) << "] \"" << c.text << '"';
    }
}

TEST(TypeEditBoxTest, ValidTextsSetTheValueAndInvalidOnesKeepIt)
{
    QWidget window;
    TIntEditBox ints(&window);
    const struct {
        const char* text;
        int value;
    } intCases[] = {{"- 3", -3}, {"+3", -3}, {"42", 42}, {"4a", 42}, {"99999999999", INT_MAX}, {"-99999999999", -INT_MAX}};
    for (const auto& c : intCases) {
        ints.SetText(c.text);
        EXPECT_EQ(ints.getValue(), c.value) << c.text;
    }

    TFloatEditBox floats(&window);
    const struct {
        const char* text;
        float value;
    } floatCases[] = {{"5,3", 5.3f}, {"-4.25", -4.25f}, {"x", -4.25f}, {"- 0.5", -0.5f}, {"7", 7.0f}};
    for (const auto& c : floatCases) {
        floats.SetText(c.text);
        EXPECT_EQ(floats.getValue(), c.value) << c.text;
    }
}

TEST(TypeEditBoxTest, AValueOutsideTheLimitsShowsRedAndIsHeld)
{
    QWidget window;
    TIntEditBox box(&window);
    box.setLowerLimit(0);
    box.setUpperLimit(10);
    box.setValue(11);
    EXPECT_EQ(box.GetText(), "11");
    EXPECT_EQ(box.GetColor(), clRed);
    EXPECT_EQ(box.getValue(), 11);
}

TEST(TypeEditBoxTest, ALimitTakesPartFromTheNextTextChange)
{
    QWidget window;
    TFloatEditBox box(&window);
    box.SetText("5");
    box.setUpperLimit(0); // a limit of 0 is a limit
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.GetUpperLimit(), 0.0f);
    box.SetText("5,0");
    EXPECT_EQ(box.GetColor(), clRed);
    EXPECT_EQ(box.getValue(), 5.0f);
    box.SetText("0");
    EXPECT_EQ(box.GetColor(), clWindow);
}

TEST(TypeEditBoxTest, WithoutCheckingEveryTextIsValidAndATextWithoutANumberGivesZero)
{
    QWidget window;
    TFloatEditBox box(&window);
    box.setUpperLimit(1);
    box.setValue(0.5f);
    box.CheckValidity = false;
    box.SetText("abc");
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.getValue(), 0.0f);
    box.SetText("12,5"); // limits are not checked either
    EXPECT_EQ(box.GetColor(), clWindow);
    EXPECT_EQ(box.getValue(), 12.5f);
}

TEST(TypeEditBoxTest, TypingIsJudgedAtEveryKey)
{
    QWidget window;
    TIntEditBox box(&window);
    auto* line = box.findChild<QLineEdit*>();
    line->clear();
    std::vector<std::pair<std::string, bool>> seen;
    box.OnChange = [&](TObject*) { seen.emplace_back(box.text(), box.GetColor() == clWindow); };
    QTest::keyClicks(line, "-12");
    EXPECT_EQ(box.getValue(), -12);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"-", false}, {"-1", true}, {"-12", true}}));
}

} // namespace
