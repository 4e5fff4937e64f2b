#include "components/timedstatusbar.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace vcl;

namespace {

class TimedStatusBarTest : public ::testing::Test {
protected:
    TManualTimerClock clock; // before the bar, whose timer starts with it
    QWidget window;
    TTimedStatusBar* bar = new TTimedStatusBar(&window);
};

TEST_F(TimedStatusBarTest, TheFirstSecondClearsTheTextOnceThenOnlyTimedTextsClear)
{
    bar->SetSimplePanel(true);
    bar->SetSimpleText("early");
    clock.Advance(999);
    EXPECT_EQ(bar->GetSimpleText(), "early");
    clock.Advance(1);
    EXPECT_EQ(bar->GetSimpleText(), "");

    bar->SetSimpleText("stays");
    clock.Advance(60000);
    EXPECT_EQ(bar->GetSimpleText(), "stays");
}

TEST_F(TimedStatusBarTest, ATimedTextClearsAfterItsTime)
{
    bar->TimedSimpleText("x", 2000);
    EXPECT_EQ(bar->GetSimpleText(), "x");
    clock.Advance(1999);
    EXPECT_EQ(bar->GetSimpleText(), "x");
    clock.Advance(1);
    EXPECT_EQ(bar->GetSimpleText(), "");

    bar->SetSimpleText("later");
    clock.Advance(10000);
    EXPECT_EQ(bar->GetSimpleText(), "later") << "the timer fires once";
}

TEST_F(TimedStatusBarTest, ASecondCallStartsTheTimeAnew)
{
    bar->TimedSimpleText("first", 1000);
    clock.Advance(500);
    bar->TimedSimpleText("second", 1000);
    EXPECT_EQ(bar->GetSimpleText(), "second");
    clock.Advance(999);
    EXPECT_EQ(bar->GetSimpleText(), "second");
    clock.Advance(1);
    EXPECT_EQ(bar->GetSimpleText(), "");
}

TEST_F(TimedStatusBarTest, ATimeOfZeroOrLessKeepsTheText)
{
    for (int ms : {0, -5}) {
        bar->TimedSimpleText("kept", ms);
        clock.Advance(100000);
        EXPECT_EQ(bar->GetSimpleText(), "kept") << ms;
    }
}

TEST_F(TimedStatusBarTest, DestroyingTheBarWithATextPendingTakesItsTimerAlong)
{
    bar->TimedSimpleText("gone", 1000);
    QPointer<QObject> timer;
    for (QObject* child : bar->children())
        if (dynamic_cast<TTimer*>(child) != nullptr)
            timer = child;
    ASSERT_FALSE(timer.isNull());
    int ticks = 0;
    TTimer witness(nullptr); // runs on the same clock, to show that time did pass for timers
    witness.SetOnTimer([&](TObject*) { ++ticks; });

    delete bar;
    EXPECT_TRUE(timer.isNull()) << "a timer left behind would write into the destroyed bar";
    clock.Advance(5000);
    EXPECT_EQ(ticks, 5);
}

} // namespace
