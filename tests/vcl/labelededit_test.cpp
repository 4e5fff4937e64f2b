#include "vcl/balloonhint.h"
#include "vcl/labelededit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

TEST(LabeledEditTest, TheLabelStandsAboveTheBoxAndFollowsIt)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    auto* edit = new TLabeledEdit(&window);
    TBoundLabel* label = edit->GetEditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), &window);
    label->SetCaption("[m]");
    edit->SetBounds(40, 60, 100, 21);
    EXPECT_EQ(label->GetLeft(), 40);
    EXPECT_EQ(label->GetTop() + label->GetHeight() + edit->GetLabelSpacing(), 60);

    edit->SetVisible(false);
    EXPECT_FALSE(label->GetVisible());
    edit->SetVisible(true);
    EXPECT_TRUE(label->GetVisible());

    QWidget other(&window);
    other.setGeometry(100, 0, 200, 200);
    edit->SetParent(&other);
    EXPECT_EQ(label->parentWidget(), &other);

    const QPointer<TBoundLabel> watch(label);
    delete edit;
    EXPECT_TRUE(watch.isNull());
}

// Runs the event loop until the condition holds, for at most a second.
template <class Condition>
bool EventuallyTrue(Condition condition)
{
    QDeadlineTimer deadline(1000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return condition();
}

QWidget* BalloonWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowFlags().testFlag(Qt::ToolTip) && w->findChild<QLabel*>())
            return w;
    return nullptr;
}

TEST(BalloonHintTest, ShowsTitleAndDescriptionAtThePointAfterTheDelay)
{
    QObject owner;
    auto* hint = new TBalloonHint(&owner);
    hint->SetTitle("Example");
    hint->SetDescription("<b>5</b> or -3");
    hint->SetDelay(2000);
    hint->ShowHint(Point(50, 60));
    EXPECT_TRUE(hint->GetShowing());
    EXPECT_FALSE(hint->GetOnScreen()) << "still waiting";
    hint->HideHint();
    EXPECT_FALSE(hint->GetShowing());

    hint->SetDelay(0);
    hint->ShowHint(Point(50, 60));
    ASSERT_TRUE(EventuallyTrue([&] { return hint->GetOnScreen(); }));
    QWidget* balloon = BalloonWindow();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->pos(), QPoint(50, 60));
    QStringList texts;
    for (const QLabel* label : balloon->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    EXPECT_EQ(texts, (QStringList{"Example", "<b>5</b> or -3"}));

    hint->ShowHint(Point(70, 80)); // already on screen: moves at once
    EXPECT_EQ(balloon->pos(), QPoint(70, 80));
    hint->HideHint();
    EXPECT_FALSE(balloon->isVisible());
}

TEST(BalloonHintTest, GoesAwayAfterItsTime)
{
    TBalloonHint hint(nullptr);
    hint.SetDelay(0);
    hint.SetHideAfter(1);
    hint.ShowHint(Point(0, 0));
    ASSERT_TRUE(EventuallyTrue([&] { return !hint.GetShowing(); }));
    EXPECT_FALSE(hint.GetOnScreen());
}

} // namespace
