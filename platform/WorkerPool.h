// TWorkerPool: a few threads that run jobs handed to them, in the order
// given, while the thread that hands them out goes on with its own work.
// Each job's result (or exception) comes back through its future.
//
// With fewer than two threads no thread is started: Submit runs the job at
// once, on the caller's thread. Submit blocks while as many jobs wait as
// there are threads, so that the caller cannot run far ahead and the
// memory held by waiting jobs stays bounded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace qv {

class TWorkerPool {
public:
    // threads: 0 for one per core (as the system reports them).
    explicit TWorkerPool(int threads = 0);
    // Runs every job still waiting, then ends the threads.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // The number of threads the jobs run on (1: the caller's own).
    int Threads() const { return FThreadCount; }

    template <class F>
    std::shared_future<std::invoke_result_t<F&>> Submit(F job) {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::shared_future<R> result = task->get_future().share();
        Enqueue([task] { (*task)(); });
        return result;
    }

    // The thread count for a request of n (0: one per core).
    static int ThreadsFor(int n);

private:
    void Enqueue(std::function<void()> job);
    void Work();

    int FThreadCount;
    std::vector<std::thread> FThreads;
    std::deque<std::function<void()>> FQueue;
    std::mutex FLock;
    std::condition_variable FWake;     // a job waits, or the pool ends
    std::condition_variable FRoom;     // the queue has room again
    bool FEnding = false;
};

}  // namespace qv
