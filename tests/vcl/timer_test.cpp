#include "vcl/timer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vcl;

namespace {

TEST(Timer, FiresEveryIntervalWhileEnabledIntervalAndHandlerAreSet)
{
    TManualTimerClock clock;
    TTimer timer(nullptr);
    std::vector<int64_t> fired;
    EXPECT_TRUE(timer.GetEnabled());
    EXPECT_EQ(timer.GetInterval(), 1000u);
    clock.Advance(5000); // no handler: not running
    timer.SetOnTimer([&](TObject* Sender) {
        EXPECT_EQ(Sender, &timer);
        fired.push_back(clock.Now());
    });
    clock.Advance(2500);
    EXPECT_EQ(fired, (std::vector<int64_t>{6000, 7000}));

    timer.SetInterval(300); // starts anew at 7500
    clock.Advance(700);
    EXPECT_EQ(fired, (std::vector<int64_t>{6000, 7000, 7800, 8100}));

    timer.SetEnabled(false);
    clock.Advance(1000);
    timer.SetEnabled(true);
    timer.SetInterval(0);
    clock.Advance(1000);
    EXPECT_EQ(fired.size(), 4u);
}

TEST(Timer, AHandlerMayStopOrDestroyTimersWhileTheClockRuns)
{
    TManualTimerClock clock;
    auto doomed = std::make_unique<TTimer>(nullptr);
    TTimer killer(nullptr);
    int doomedFired = 0;
    doomed->SetInterval(150);
    doomed->SetOnTimer([&](TObject*) { ++doomedFired; });
    killer.SetInterval(100);
    killer.SetOnTimer([&](TObject*) {
        doomed.reset();
        killer.SetEnabled(false);
    });
    clock.Advance(1000);
    EXPECT_EQ(doomedFired, 0);
    EXPECT_FALSE(doomed);
}

TEST(Timer, RunsOnTheEventLoopWithoutAManualClock)
{
    TTimer timer(nullptr);
    int fired = 0;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TObject*) {
        if (++fired == 2)
            timer.SetEnabled(false);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 5000));
}

TEST(Timer, AnOwnerDestroysItsTimer)
{
    TManualTimerClock clock;
    auto owner = std::make_unique<QObject>();
    auto* timer = new TTimer(owner.get());
    int fired = 0;
    timer->SetOnTimer([&](TObject*) { ++fired; });
    owner.reset();
    clock.Advance(5000);
    EXPECT_EQ(fired, 0);
}

} // namespace
