// An event loop whose clock the test moves by hand: timers fire only while
// the test advances the clock (or processes messages), Sleep moves the
// clock on, and nothing ever really waits.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/EventLoop.h"

namespace qv::test {

class TManualEventLoop : public TEventLoop {
public:
    // Becomes the current loop until destroyed.
    explicit TManualEventLoop(uint32_t Start = 1000);
    ~TManualEventLoop() override;

    uint32_t TickCount() override { return FNow; }
    TTimerId StartTimer(uint32_t Milliseconds, std::function<void()> Callback) override;
    void CancelTimer(TTimerId Id) override { FTimers.Remove(Id); }
    // Moves the clock on by Milliseconds (firing nothing) and records the
    // sleep; OnSleep runs afterwards.
    void Sleep(uint32_t Milliseconds) override;
    // Fires the timers due now; OnProcessMessages runs first. False once
    // Quitting is set.
    bool ProcessMessages() override;

    // Moves the clock on by Milliseconds, firing every timer that falls due
    // on the way at its own time (timers started meanwhile included).
    void Advance(uint32_t Milliseconds);
    // Moves the clock to the earliest timer and fires what is due then;
    // the milliseconds moved, or -1 when no timer is pending.
    int64_t AdvanceToNextTimer();
    size_t PendingTimers() const { return FTimers.Count(); }

    std::vector<uint32_t> Sleeps;
    std::function<void()> OnSleep;
    std::function<void()> OnProcessMessages;
    bool Quitting = false;

private:
    // Fires the timers due at or before Until, in time order, each with the
    // clock at its due time (never moved backwards).
    void FireUntil(uint32_t Until);

    uint32_t FNow;
    TTimerQueue FTimers;
    TEventLoop* FPrevious;
};

}  // namespace qv::test
