/*
 * Tests the job pool, where Submit returns a shared future carrying each job's result or
 * exception. With one thread, jobs run on the calling thread; with more, they run on pool threads.
 * Destroying the pool waits for every queued job. ThreadsFor turns a request of 0 into one thread
 * per core.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"

using namespace qv;

TEST(WorkerPool, EveryJobGivesItsOwnResultWhateverTheThreadCount) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        TWorkerPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        std::vector<std::shared_future<int>> results;
        for (int i = 0; i < 50; ++i) results.push_back(pool.Submit([i] { return i * i; }));
        for (int i = 0; i < 50; ++i) EXPECT_EQ(results[size_t(i)].get(), i * i);
    }
}

TEST(WorkerPool, OneThreadRunsTheJobOnTheCaller) {
    TWorkerPool pool(1);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_EQ(pool.Submit([] { return std::this_thread::get_id(); }).get(), caller);
}

TEST(WorkerPool, SeveralThreadsRunJobsBesideTheCaller) {
    TWorkerPool pool(2);
    const std::thread::id caller = std::this_thread::get_id();
    EXPECT_NE(pool.Submit([] { return std::this_thread::get_id(); }).get(), caller);
}

TEST(WorkerPool, AJobsExceptionComesBackThroughItsFuture) {
    for (int threads : {1, 2}) {
        TWorkerPool pool(threads);
        // The failing job's exception is kept for its own future, and the next job still runs and
        // returns 7.
        auto failing = pool.Submit([]() -> int { throw std::runtime_error("job failed"); });
        auto fine = pool.Submit([] { return 7; });
        EXPECT_THROW(failing.get(), std::runtime_error);
        EXPECT_EQ(fine.get(), 7);
    }
}

TEST(WorkerPool, EndingRunsEveryJobStillWaiting) {
    std::atomic<int> done{0};
    std::vector<std::shared_future<void>> results;
    {
        TWorkerPool pool(2);
        for (int i = 0; i < 20; ++i)
            results.push_back(pool.Submit([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            }));
    }
    // The pool's destruction at the closing brace ran all 20 jobs, so every future is already
    // ready without waiting.
    EXPECT_EQ(done.load(), 20);
    for (auto& r : results) EXPECT_EQ(r.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(WorkerPool, ZeroMeansOnePerCore) {
    EXPECT_EQ(TWorkerPool::ThreadsFor(3), 3);
    // hardware_concurrency may report 0, so the count is held to at least 1.
    EXPECT_EQ(TWorkerPool::ThreadsFor(0), int(std::max(1u, std::thread::hardware_concurrency())));
}
