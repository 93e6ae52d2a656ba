#include "platform/StopSignals.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qv {

namespace {

// Written by the handler: lock-free atomics and write(2) are async-signal-safe.
std::atomic<int> GStopSignal{0};
std::atomic<int> GWakeWrite{-1};
int GWakeRead = -1;
static_assert(std::atomic<int>::is_always_lock_free);

void OnStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    GStopSignal.compare_exchange_strong(none, signal);
    const int fd = GWakeWrite.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "interrupted";
        case SIGTERM: return "terminated";
        case SIGHUP: return "hung up";
        default: return "stopped by signal " + std::to_string(signal);
    }
}

}  // namespace

EInterrupted::EInterrupted(int signal) : Exception(SignalName(signal)), FSignal(signal) {}

void InstallStopSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            GWakeRead = fds[0];
            GWakeWrite = fds[1];
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
        // A write past the file size limit (ulimit -f) then fails with EFBIG,
        // which the writer reports and cleans up after, instead of killing
        // the program with its temporary files in place.
        action.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &action, nullptr);
    });
}

int StopSignal() { return GStopSignal.load(); }

void CheckStopSignal() {
    if (const int signal = GStopSignal.load()) throw EInterrupted(signal);
}

void RaiseStopSignal(int signal) { OnStopSignal(signal); }

void ClearStopSignal() { GStopSignal = 0; }

int StopSignalDescriptor() { return GWakeRead; }

}  // namespace qv
