/*
 * Runs jobs on a fixed set of threads fed from one deque under FLock. Enqueue waits on FRoom while
 * the deque holds FThreadCount jobs, and workers wait on FWake. The destructor sets FEnding, and
 * workers drain what is queued before they return.
 */
#include "platform/WorkerPool.h"

#include <algorithm>

namespace qv {

int TWorkerPool::ThreadsFor(int n) {
    if (n > 0) return n;
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

TWorkerPool::TWorkerPool(int threads) : FThreadCount(ThreadsFor(threads)) {
    // A count of one starts no worker at all; FThreads stays empty, which Enqueue takes as the
    // sign to run each job on the caller's thread.
    if (FThreadCount < 2) return;
    FThreads.reserve(size_t(FThreadCount));
    for (int i = 0; i < FThreadCount; ++i) FThreads.emplace_back([this] { Work(); });
}

TWorkerPool::~TWorkerPool() {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEnding = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads) t.join();
}

void TWorkerPool::Enqueue(std::function<void()> job) {
    if (FThreads.empty()) {
        job();  // a packaged task keeps its own exception
        return;
    }
    {
        std::unique_lock<std::mutex> lock(FLock);
        FRoom.wait(lock, [this] { return FQueue.size() < size_t(FThreadCount); });
        FQueue.push_back(std::move(job));
    }
    FWake.notify_one();
}

void TWorkerPool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FEnding || !FQueue.empty(); });
            if (FQueue.empty()) return;  // ending, and nothing left to run
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        // Signalled after the lock is released, so a waiting Enqueue can take FLock at once.
        FRoom.notify_one();
        job();
    }
}

}  // namespace qv
