// The event loop that paces animations: a millisecond clock, single-shot
// timers whose callbacks run on the user-interface thread, and the sleeping
// and message processing of work that blocks the calling thread.
//
// The window installs its toolkit's loop; tests install a clock they move by
// hand. Without an installed loop a built-in one is used: the system's
// monotonic clock, and timers that fire only inside its ProcessMessages.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace qv {

// 0 names no timer.
using TTimerId = uint64_t;

class TEventLoop {
public:
    virtual ~TEventLoop() = default;

    // Milliseconds since an arbitrary start; wraps around after 2^32, so
    // callers subtract two readings as unsigned values.
    virtual uint32_t TickCount() = 0;
    // Calls Callback once on the user-interface thread when Milliseconds
    // have passed (0: at the loop's next turn). Never calls it from inside
    // StartTimer.
    virtual TTimerId StartTimer(uint32_t Milliseconds, std::function<void()> Callback) = 0;
    // The timer will not fire; an id that has fired, was cancelled or is 0
    // is ignored.
    virtual void CancelTimer(TTimerId Id) = 0;
    // Blocks the calling thread for about Milliseconds.
    virtual void Sleep(uint32_t Milliseconds) = 0;
    // Runs what waits for the user-interface thread (due timers among it);
    // false once the program is ending.
    virtual bool ProcessMessages() = 0;
};

// Timers kept in order of their due time, for loops that fire them
// themselves. Equal due times fire in the order they were started.
class TTimerQueue {
public:
    TTimerId Add(uint32_t Due, std::function<void()> Callback);
    void Remove(TTimerId Id);
    // Takes the earliest timer due at or before Now (unsigned wrap-around
    // order, measured from Now) among those with an id below Before; false
    // when none is due.
    bool TakeDue(uint32_t Now, TTimerId Before, uint32_t& Due, std::function<void()>& Callback);
    // Milliseconds from Now to the earliest timer (negative when overdue);
    // false when there is none.
    bool NextDue(uint32_t Now, int32_t& Distance) const;
    // The id the next timer will get.
    TTimerId NextId() const { return FNextId; }
    bool Empty() const { return FTimers.empty(); }
    size_t Count() const { return FTimers.size(); }

private:
    struct TTimer {
        uint32_t Due;
        std::function<void()> Callback;
    };
    std::map<TTimerId, TTimer> FTimers;
    TTimerId FNextId = 1;
};

// The loop animations use now.
TEventLoop& EventLoop();
// Makes Loop (not owned) the current loop; nullptr restores the built-in
// one. Returns the loop that was current. Work already started keeps the
// loop it started on, so a loop must outlive what runs on it.
TEventLoop* SetEventLoop(TEventLoop* Loop);

}  // namespace qv
