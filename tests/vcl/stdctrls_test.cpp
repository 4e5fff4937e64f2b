#include "vcl/stdctrls.h"

#include "vcl/forms.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Columns [first, last] holding any pixel that differs from the background colour.
std::pair<int, int> InkColumns(const QImage& image, QRgb background, int inset)
{
    int first = -1, last = -1;
    for (int x = inset; x < image.width() - inset; ++x) {
        for (int y = inset; y < image.height() - inset; ++y) {
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

class StaticTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 100);
        text = new TStaticText(&window);
        text->SetColor(clWhite);
    }

    std::pair<int, int> Ink() { return InkColumns(text->grab().toImage(), qRgb(255, 255, 255), 2); }

    QWidget window;
    TStaticText* text = nullptr;
};

TEST_F(StaticTextTest, AutoSizeFitsTheTextAndKeepsARightJustifiedRightEdge)
{
    text->SetCaption("Frame: 1/2");
    const int shortWidth = text->GetWidth();
    text->SetCaption("Frame: 10/20");
    EXPECT_GT(text->GetWidth(), shortWidth);
    EXPECT_GT(text->GetHeight(), 5);

    text->SetAlignment(taRightJustify);
    text->SetBounds(100, 10, text->GetWidth(), text->GetHeight());
    const int right = text->GetLeft() + text->GetWidth();
    text->SetCaption("[Hz]:");
    EXPECT_EQ(text->GetLeft() + text->GetWidth(), right);

    text->SetAutoSize(false);
    text->SetBounds(0, 0, 117, 20);
    text->SetCaption("####.00, +0.000 and a much longer text");
    EXPECT_EQ(text->GetWidth(), 117);
    EXPECT_EQ(text->GetHeight(), 20);
}

TEST_F(StaticTextTest, MarkupAndAmpersandsShowAsTyped)
{
    const struct {
        const char* caption;
        const char* plain; // what rich text or accelerators would leave
    } cases[] = {
        {"<b>MM</b>", "MM"},
        {"&M", "M"},
        {"a&lt;b", "a<b"},
    };
    for (const auto& c : cases) {
        text->SetCaption(c.plain);
        const auto [plainFirst, plainLast] = Ink();
        text->SetCaption(c.caption);
        const auto [first, last] = Ink();
        ASSERT_GE(plainFirst, 0) << c.plain;
        EXPECT_GT(last - first, plainLast - plainFirst) << c.caption;
    }
}

TEST_F(StaticTextTest, AlignmentPlacesTheTextInAFixedWidth)
{
    text->SetAutoSize(false);
    text->SetBounds(0, 0, 200, 20);
    text->SetCaption("0.000");
    text->SetAlignment(taLeftJustify);
    EXPECT_LT(Ink().first, 6);
    text->SetAlignment(taRightJustify);
    EXPECT_GT(Ink().second, 193);
    text->SetAlignment(taCenter);
    const auto [first, last] = Ink();
    EXPECT_NEAR((first + last) / 2.0, 100, 4);
}

TEST_F(StaticTextTest, BordersAreDrawnAroundTheText)
{
    text->SetAutoSize(false);
    text->SetBounds(0, 0, 60, 20);
    text->SetBorderStyle(sbsNone);
    EXPECT_EQ(text->grab().toImage().pixel(0, 0), qRgb(255, 255, 255));
    text->SetBorderStyle(sbsSingle);
    QImage image = text->grab().toImage();
    EXPECT_EQ(image.pixel(0, 0), ColorToQColor(clWindowFrame).rgb());
    EXPECT_EQ(image.pixel(59, 19), ColorToQColor(clWindowFrame).rgb());
    text->SetBorderStyle(sbsSunken);
    image = text->grab().toImage();
    EXPECT_EQ(image.pixel(0, 10), ColorToQColor(clBtnShadow).rgb());
    EXPECT_EQ(image.pixel(30, 0), ColorToQColor(clBtnShadow).rgb());
    EXPECT_EQ(image.pixel(59, 10), ColorToQColor(clBtnHighlight).rgb());
    EXPECT_EQ(image.pixel(30, 19), ColorToQColor(clBtnHighlight).rgb());
}

class EditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 100);
        edit = new TEdit(&window);
        edit->SetBounds(10, 10, 150, 24);
        edit->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, edit);
            changes.push_back(edit->GetText());
        };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override { Application->OnException = nullptr; }

    QLineEdit* Box() { return edit->findChild<QLineEdit*>(); }

    QWidget window;
    TEdit* edit = nullptr;
    std::vector<String> changes;
};

TEST_F(EditTest, OnChangeFiresForEveryChangeOfTheTextAndOnlyThen)
{
    edit->SetText("12");
    edit->SetText("12");
    QTest::keyClicks(Box(), "3.5");
    edit->SetText("");
    edit->SetText("");
    EXPECT_EQ(changes, (std::vector<String>{"12", "123", "123.", "123.5", ""}));
}

TEST_F(EditTest, ReadOnlyRefusesTyping)
{
    edit->SetText("7");
    edit->SetReadOnly(true);
    QTest::keyClicks(Box(), "8");
    EXPECT_EQ(edit->GetText(), "7");
    EXPECT_TRUE(edit->GetReadOnly());
}

TEST_F(EditTest, HandlerExceptionsGoToTheApplicationNotToTheWriter)
{
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back(x.what());
        }
    };
    edit->OnChange = [](TObject*) { throw std::runtime_error("not a number"); };
    EXPECT_NO_THROW(edit->SetText("x"));
    EXPECT_EQ(edit->GetText(), "x");
    EXPECT_EQ(reported, (std::vector<std::string>{"not a number"}));
}

TEST_F(EditTest, ColorIsTheBackgroundOfTheText)
{
    auto background = [&] { return edit->grab().toImage().pixel(140, 12); };
    EXPECT_EQ(edit->GetColor(), clWindow);
    EXPECT_EQ(background(), ColorToQColor(clWindow).rgb());
    edit->SetColor(clRed);
    EXPECT_EQ(background(), qRgb(255, 0, 0));
    edit->SetColor(clWindow);
    EXPECT_EQ(background(), ColorToQColor(clWindow).rgb());
}

TEST_F(EditTest, MouseEventsOverTheTextReachTheControl)
{
    std::vector<std::string> seen;
    edit->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        seen.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    edit->OnClick = [&](TObject*) { seen.push_back("click"); };
    edit->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { seen.push_back("up"); };
    QTest::mouseClick(Box(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 0 20,5", "click", "up"}));
}

} // namespace
