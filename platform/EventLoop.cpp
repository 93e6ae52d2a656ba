#include "platform/EventLoop.h"

#include <chrono>
#include <thread>

namespace qv {

TTimerId TTimerQueue::Add(uint32_t Due, std::function<void()> Callback) {
    const TTimerId id = FNextId++;
    FTimers.emplace(id, TTimer{Due, std::move(Callback)});
    return id;
}

void TTimerQueue::Remove(TTimerId Id) { FTimers.erase(Id); }

bool TTimerQueue::TakeDue(uint32_t Now, TTimerId Before, uint32_t& Due, std::function<void()>& Callback) {
    // Ticks wrap around: a timer is due when it lies at most 2^31 - 1 ticks
    // behind Now; the one furthest behind goes first, the oldest among equals.
    auto best = FTimers.end();
    int64_t bestAge = -1;
    for (auto it = FTimers.begin(); it != FTimers.end() && it->first < Before; ++it) {
        const int32_t age = int32_t(Now - it->second.Due);
        if (age >= 0 && age > bestAge) {
            best = it;
            bestAge = age;
        }
    }
    if (best == FTimers.end()) return false;
    Due = best->second.Due;
    Callback = std::move(best->second.Callback);
    FTimers.erase(best);
    return true;
}

bool TTimerQueue::NextDue(uint32_t Now, int32_t& Distance) const {
    bool any = false;
    for (const auto& [id, timer] : FTimers) {
        const int32_t distance = int32_t(timer.Due - Now);
        if (!any || distance < Distance) Distance = distance;
        any = true;
    }
    return any;
}

namespace {

// The monotonic clock; timers fire inside ProcessMessages only.
class TBuiltInEventLoop : public TEventLoop {
public:
    uint32_t TickCount() override {
        using namespace std::chrono;
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    TTimerId StartTimer(uint32_t Milliseconds, std::function<void()> Callback) override {
        return FTimers.Add(TickCount() + Milliseconds, std::move(Callback));
    }
    void CancelTimer(TTimerId Id) override { FTimers.Remove(Id); }
    void Sleep(uint32_t Milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    }
    bool ProcessMessages() override {
        // Timers started by a callback wait for the next call, so a timer
        // that restarts itself with 0 ms cannot keep this call busy.
        const uint32_t now = TickCount();
        const TTimerId before = FTimers.NextId();
        uint32_t due = 0;
        std::function<void()> callback;
        while (FTimers.TakeDue(now, before, due, callback)) callback();
        return true;
    }

private:
    TTimerQueue FTimers;
};

TEventLoop* CurrentLoop = nullptr;

TEventLoop& BuiltInLoop() {
    static TBuiltInEventLoop loop;
    return loop;
}

}  // namespace

TEventLoop& EventLoop() { return CurrentLoop ? *CurrentLoop : BuiltInLoop(); }

TEventLoop* SetEventLoop(TEventLoop* Loop) {
    TEventLoop* previous = &EventLoop();
    CurrentLoop = Loop;
    return previous;
}

}  // namespace qv
