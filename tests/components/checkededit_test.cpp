// What every checked edit box shares: when OnChange fires, and when the help balloon shows.
#include "components/multiuniteditbox.h"
#include "components/typeeditbox.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

template <class Box>
struct Kind;

template <>
struct Kind<TDistanceEditBox> {
    static void SetValue(TDistanceEditBox& b, int v) { b.setValue(static_cast<float>(v), "m"); }
    static float Value(TDistanceEditBox& b) { return b.getValue("m"); }
    static constexpr const char* help = "5,3 or 4.3";
};

template <>
struct Kind<TFloatEditBox> {
    static void SetValue(TFloatEditBox& b, int v) { b.setValue(static_cast<float>(v)); }
    static float Value(TFloatEditBox& b) { return b.getValue(); }
    static constexpr const char* help = "5,3 or 4.3";
};

template <>
struct Kind<TIntEditBox> {
    static void SetValue(TIntEditBox& b, int v) { b.setValue(v); }
    static float Value(TIntEditBox& b) { return static_cast<float>(b.getValue()); }
    static constexpr const char* help = "5 or -3";
};

template <class Box>
class CheckedEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        window.show();
        box.SetBounds(20, 30, 100, 21);
    }

    void SetValue(int v) { Kind<Box>::SetValue(box, v); }
    float Value() { return Kind<Box>::Value(box); }

    QWidget window;
    QWidget panel{&window};
    Box box{&panel};
};

using Boxes = ::testing::Types<TDistanceEditBox, TFloatEditBox, TIntEditBox>;
TYPED_TEST_SUITE(CheckedEditTest, Boxes);

TYPED_TEST(CheckedEditTest, SetValueFiresOnChangeOnlyWithTheCallbackFlag)
{
    struct Seen {
        std::string text;
        bool valid;
        float value;
        bool balloon;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto& box = this->box;
    box.HelpHint = true;
    box.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &box);
        seen.push_back({box.text(), box.GetColor() == clWindow, this->Value(), box.GetBalloonHint()->GetShowing()});
    };
    this->SetValue(7);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(this->Value(), 7.0f);

    box.SetText("x"); // as typed: judged before OnChange
    box.SetText("9");
    box.OnSetValueCallback = true;
    this->SetValue(4);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (Seen{"x", false, 7.0f, true}));
    EXPECT_EQ(seen[1], (Seen{"9", true, 9.0f, false}));
    EXPECT_TRUE(seen[2].valid);
    EXPECT_EQ(seen[2].value, 4.0f);
}

TYPED_TEST(CheckedEditTest, TheBalloonShowsItsExampleOnlyWhenVisibleThroughAllParents)
{
    auto& box = this->box;
    TBalloonHint* hint = box.GetBalloonHint();
    EXPECT_EQ(hint->GetTitle(), "Example");
    EXPECT_EQ(hint->GetDelay(), 2000);
    EXPECT_EQ(hint->GetHideAfter(), 4000);

    box.SetText("x");
    EXPECT_FALSE(hint->GetShowing()) << "without HelpHint";

    box.HelpHint = true;
    this->panel.hide();
    box.SetText("xx");
    EXPECT_FALSE(hint->GetShowing()) << "inside a hidden panel";

    this->panel.show();
    box.SetText("xxx");
    ASSERT_TRUE(hint->GetShowing());
    EXPECT_EQ(hint->GetDescription(), Kind<TypeParam>::help);
    const QPoint corner = box.mapToGlobal(QPoint(box.width(), box.height()));
    EXPECT_EQ(hint->GetShownAt(), Point(corner.x(), corner.y()));

    box.SetText("5");
    EXPECT_FALSE(hint->GetShowing());
}

TEST(CheckedEditTest, DistanceBalloonsShowTheGrammarOfTheDisplayUnit)
{
    QWidget window;
    window.show();
    TDistanceEditBox box(&window);
    box.HelpHint = true;
    const std::string saved = TDistanceEditBox::displayUnit_;
    const struct {
        const char* unit;
        const char* help;
    } cases[] = {
        {"in", "5\"3/4 or 1/2\""},
        {"ft", "5' 4\" or 7'-2\" or 34\""},
        {"km", "5,3 or 4.3"},
        {"%", "5,3 or 4.3"}, // no grammar of its own: the description stays
    };
    for (const auto& c : cases) {
        TDistanceEditBox::displayUnit_ = c.unit;
        box.SetText("");
        box.SetText("x");
        EXPECT_TRUE(box.GetBalloonHint()->GetShowing()) << c.unit;
        EXPECT_EQ(box.GetBalloonHint()->GetDescription(), c.help) << c.unit;
    }
    TDistanceEditBox::displayUnit_ = saved;
}

} // namespace
