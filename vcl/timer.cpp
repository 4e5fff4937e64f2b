#include "vcl/timer.h"

#include "vcl/forms.h"

#include <QTimer>

#include <algorithm>

namespace vcl {

namespace {
TManualTimerClock* manualClock = nullptr;
} // namespace

TTimer::TTimer(QObject* AOwner) : QObject(AOwner), FQtTimer(new QTimer(this))
{
    QObject::connect(FQtTimer, &QTimer::timeout, this, [this] { Fire(); });
}

TTimer::~TTimer()
{
    if (FClock)
        FClock->Stop(this);
}

void TTimer::SetEnabled(bool v)
{
    if (v != FEnabled) {
        FEnabled = v;
        UpdateTimer();
    }
}

void TTimer::SetInterval(unsigned v)
{
    if (v != FInterval) {
        FInterval = v;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    FOnTimer = std::move(handler);
    UpdateTimer();
}

void TTimer::Timer()
{
    vcl::Fire(FOnTimer, this);
}

void TTimer::Fire()
{
    Dispatch(this, [this] { Timer(); });
}

void TTimer::UpdateTimer()
{
    FQtTimer->stop();
    if (FClock)
        FClock->Stop(this);
    if (!FEnabled || FInterval == 0 || !FOnTimer)
        return;
    if (manualClock)
        manualClock->Start(this);
    else
        FQtTimer->start(static_cast<int>(std::min<unsigned>(FInterval, INT32_MAX)));
}

TManualTimerClock::TManualTimerClock() : FPrevious(manualClock)
{
    manualClock = this;
}

TManualTimerClock::~TManualTimerClock()
{
    for (const Entry& e : FEntries)
        e.timer->FClock = nullptr;
    manualClock = FPrevious;
}

void TManualTimerClock::Start(TTimer* timer)
{
    timer->FClock = this;
    FEntries.push_back({timer, FNow + timer->FInterval});
}

void TManualTimerClock::Stop(TTimer* timer)
{
    std::erase_if(FEntries, [timer](const Entry& e) { return e.timer == timer; });
    timer->FClock = nullptr;
}

void TManualTimerClock::Advance(int64_t ms)
{
    const int64_t target = FNow + std::max<int64_t>(ms, 0);
    for (;;) {
        // The earliest due timer; of equal ones the first started.
        auto next = std::min_element(FEntries.begin(), FEntries.end(),
                                     [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (next == FEntries.end() || next->due > target)
            break;
        FNow = next->due;
        TTimer* timer = next->timer;
        next->due += timer->FInterval;
        timer->Fire(); // may stop, restart or destroy timers
    }
    FNow = target;
}

} // namespace vcl
