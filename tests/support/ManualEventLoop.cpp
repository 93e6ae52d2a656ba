/*
 * Drives timers from a clock that the test sets by hand. The constructor installs this loop
 * through SetEventLoop and keeps the loop it replaced, and the destructor restores that loop, so
 * nested loops must end in reverse order. Advance, AdvanceToNextTimer and ProcessMessages all fire
 * timers through FireUntil, which takes the due timers from the queue one at a time.
 */
#include "tests/support/ManualEventLoop.h"

#include <stdexcept>

namespace qv::test {

namespace {

// A test whose timers keep restarting with 0 ms would never return.
constexpr int MaxFiringsPerCall = 1000000;

}  // namespace

TManualEventLoop::TManualEventLoop(uint32_t Start) : FNow(Start), FPrevious(SetEventLoop(this)) {}

TManualEventLoop::~TManualEventLoop() { SetEventLoop(FPrevious); }

TTimerId TManualEventLoop::StartTimer(uint32_t Milliseconds, std::function<void()> Callback) {
    return FTimers.Add(FNow + Milliseconds, std::move(Callback));
}

void TManualEventLoop::Sleep(uint32_t Milliseconds) {
    Sleeps.push_back(Milliseconds);
    FNow += Milliseconds;
    if (OnSleep) OnSleep();
}

bool TManualEventLoop::ProcessMessages() {
    if (OnProcessMessages) OnProcessMessages();
    FireUntil(FNow);
    return !Quitting;
}

void TManualEventLoop::Advance(uint32_t Milliseconds) {
    const uint32_t until = FNow + Milliseconds;
    FireUntil(until);
    FNow = until;
}

int64_t TManualEventLoop::AdvanceToNextTimer() {
    int32_t distance = 0;
    if (!FTimers.NextDue(FNow, distance)) return -1;
    // An overdue timer gives a negative distance, which is clamped to a step of 0.
    const uint32_t step = distance > 0 ? uint32_t(distance) : 0;
    Advance(step);
    return step;
}

void TManualEventLoop::FireUntil(uint32_t Until) {
    int firings = 0;
    uint32_t due = 0;
    std::function<void()> callback;
    while (FTimers.TakeDue(Until, FTimers.NextId(), due, callback)) {
        if (++firings > MaxFiringsPerCall) throw std::runtime_error("timers keep firing without end");
        // The signed difference copes with a clock that wraps past 2^32, and an overdue timer
        // leaves the clock where it is.
        if (int32_t(due - FNow) > 0) FNow = due;
        callback();
    }
}

}  // namespace qv::test
