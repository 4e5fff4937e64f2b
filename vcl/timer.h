// A timer that fires OnTimer every Interval milliseconds on the thread of the event
// loop. It runs while it is enabled, its interval is above 0 and OnTimer is
// assigned; every change of these three starts the time anew. A new timer is
// enabled with an interval of 1000 ms.
//
// Time normally comes from Qt's event loop. A TManualTimerClock, while it exists,
// is the time of every timer started in its life instead: its Advance moves time on
// and fires the timers that come due, in order, without waiting.
#pragma once

#include "vcl/system.h"

#include <QObject>

#include <cstdint>
#include <vector>

class QTimer;

namespace vcl {

class TManualTimerClock;

class TTimer : public QObject, public TObject {
public:
    // The owner (may be null) destroys the timer with itself.
    explicit TTimer(QObject* AOwner);
    ~TTimer() override;

    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    unsigned GetInterval() const { return FInterval; }
    void SetInterval(unsigned v);
    const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent handler);

protected:
    // The time is up: fires OnTimer.
    virtual void Timer();

private:
    friend class TManualTimerClock;
    void UpdateTimer();
    void Fire();

    QTimer* FQtTimer = nullptr;
    TManualTimerClock* FClock = nullptr;
    bool FEnabled = true;
    unsigned FInterval = 1000;
    TNotifyEvent FOnTimer;
};

class TManualTimerClock {
public:
    // Becomes the time of the timers started from now on.
    TManualTimerClock();
    // Stops the timers it runs.
    ~TManualTimerClock();
    TManualTimerClock(const TManualTimerClock&) = delete;
    TManualTimerClock& operator=(const TManualTimerClock&) = delete;

    // Milliseconds since the clock was made.
    int64_t Now() const { return FNow; }
    // Moves time on by ms, firing each timer whenever it comes due on the way.
    void Advance(int64_t ms);

private:
    friend class TTimer;
    struct Entry {
        TTimer* timer;
        int64_t due;
    };
    void Start(TTimer* timer);
    void Stop(TTimer* timer);

    std::vector<Entry> FEntries;
    int64_t FNow = 0;
    TManualTimerClock* FPrevious = nullptr;
};

} // namespace vcl
