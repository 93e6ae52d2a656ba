/*
 * Tests the timer queue and the process-wide event loop. The queue orders callbacks by due time on
 * a 32-bit tick clock that wraps, and TakeDue hands out one due timer at a time. TakeDue skips any
 * timer whose id is not below the limit passed in. The loop tests check that timers run only
 * inside ProcessMessages, and that SetEventLoop swaps the loop EventLoop() returns and hands back
 * the previous one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/EventLoop.h"

using namespace qv;

namespace {

// Runs every timer due at Now and returns their due times in the order they fired. Asking NextId
// afresh on each pass lets every existing timer qualify.
std::vector<std::string> Drain(TTimerQueue& Queue, uint32_t Now) {
    std::vector<std::string> fired;
    uint32_t due = 0;
    std::function<void()> callback;
    while (Queue.TakeDue(Now, Queue.NextId(), due, callback)) {
        callback();
        fired.push_back(std::to_string(due));
    }
    return fired;
}

TEST(TimerQueue, FiresDueTimersInTimeOrderAcrossTheWrap) {
    TTimerQueue queue;
    std::vector<std::string> order;
    // base is 4294967280, so base + 20 and base + 40 wrap to 4 and 24 while base + 10 stays at
    // 4294967290. Ordering must follow distance on the wrapping clock, not raw value.
    const uint32_t base = 0xFFFFFFF0u;
    queue.Add(base + 40, [&] { order.push_back("c"); });   // wraps to 24
    queue.Add(base + 10, [&] { order.push_back("a"); });
    queue.Add(base + 40, [&] { order.push_back("d"); });   // same time: after c
    queue.Add(base + 20, [&] { order.push_back("b"); });   // wraps to 4
    queue.Add(base + 90, [&] { order.push_back("late"); });
    int32_t distance = 0;
    ASSERT_TRUE(queue.NextDue(base, distance));
    EXPECT_EQ(distance, 10);
    EXPECT_EQ(Drain(queue, base + 5), std::vector<std::string>{});
    // At base + 40 (tick 24) the four timers up to tick 24 fire, ties in insertion order, while
    // "late" at tick 74 stays queued.
    EXPECT_EQ(Drain(queue, base + 40), (std::vector<std::string>{"4294967290", "4", "24", "24"}));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(queue.Count(), 1u);
    ASSERT_TRUE(queue.NextDue(base + 100, distance));
    // Tick 74 seen from base + 100 (tick 84) is 10 behind, so the distance comes out negative.
    EXPECT_EQ(distance, -10);  // overdue
}

TEST(TimerQueue, RemovedAndNewerTimersAreLeftAlone) {
    TTimerQueue queue;
    int fired = 0;
    const TTimerId first = queue.Add(5, [&] { ++fired; });
    queue.Add(5, [&] { fired += 10; });
    queue.Remove(first);
    queue.Remove(first);   // twice: ignored
    queue.Remove(0);
    // Ids from before onward are excluded, so the timer added next is left in the queue even
    // though it is due at 0, well before 10.
    const TTimerId before = queue.NextId();
    queue.Add(0, [&] { fired += 100; });
    uint32_t due = 0;
    std::function<void()> callback;
    while (queue.TakeDue(10, before, due, callback)) callback();
    EXPECT_EQ(fired, 10);
    EXPECT_EQ(queue.Count(), 1u);
    int32_t distance = 0;
    EXPECT_TRUE(queue.NextDue(10, distance));
    TTimerQueue empty;
    EXPECT_FALSE(empty.NextDue(10, distance));
}

TEST(EventLoop, BuiltInLoopFiresTimersOnlyInsideProcessMessages) {
    TEventLoop& loop = EventLoop();
    std::vector<int> fired;
    const TTimerId cancelled = loop.StartTimer(0, [&] { fired.push_back(0); });
    loop.StartTimer(0, [&] {
        fired.push_back(1);
        // Started by a callback: waits for the next call.
        loop.StartTimer(0, [&] { fired.push_back(2); });
    });
    loop.StartTimer(3600 * 1000, [&] { fired.push_back(3); });
    EXPECT_TRUE(fired.empty());
    loop.CancelTimer(cancelled);
    EXPECT_TRUE(loop.ProcessMessages());
    EXPECT_EQ(fired, std::vector<int>{1});
    EXPECT_TRUE(loop.ProcessMessages());
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    // Unsigned subtraction keeps the elapsed count right even if the tick count wraps during the
    // sleep.
    const uint32_t before = loop.TickCount();
    loop.Sleep(2);
    EXPECT_GE(uint32_t(loop.TickCount() - before), 2u);
}

// Returns fixed answers so a test can tell which loop EventLoop() hands back.
class TCountingLoop : public TEventLoop {
public:
    uint32_t TickCount() override { return 7; }
    TTimerId StartTimer(uint32_t, std::function<void()>) override { return 1; }
    void CancelTimer(TTimerId) override {}
    void Sleep(uint32_t) override {}
    bool ProcessMessages() override { return false; }
};

TEST(EventLoop, InstalledLoopReplacesTheBuiltInOneUntilRemoved) {
    TEventLoop* builtIn = &EventLoop();
    TCountingLoop counting;
    EXPECT_EQ(SetEventLoop(&counting), builtIn);
    EXPECT_EQ(&EventLoop(), &counting);
    EXPECT_EQ(EventLoop().TickCount(), 7u);
    // Installing nullptr restores the built-in loop and returns the one it replaces.
    EXPECT_EQ(SetEventLoop(nullptr), &counting);
    EXPECT_EQ(&EventLoop(), builtIn);
}

}  // namespace
