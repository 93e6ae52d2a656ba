// Ctrl-C, SIGTERM and SIGHUP as a request to stop: the handler only records
// the signal; long work looks at it between steps, cleans up after itself and
// the program then exits with the status shells expect (128 + the signal).
#pragma once

#include "platform/Exceptions.h"

namespace qv {

// Raised by work that sees a stop signal; carries the signal's number.
class EInterrupted : public Exception {
public:
    explicit EInterrupted(int signal);
    int Signal() const { return FSignal; }
    // 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
    int ExitStatus() const { return 128 + FSignal; }

private:
    int FSignal;
};

// Installs the handler for SIGINT, SIGTERM and SIGHUP and ignores SIGXFSZ
// (once; later calls do nothing). Without it the signals keep their default
// action.
void InstallStopSignals();

// The first stop signal received since start (or since ClearStopSignal), 0 when none.
int StopSignal();

// Raises EInterrupted when a stop signal was received.
void CheckStopSignal();

// Records a stop signal as the handler does (for event loops and tests).
void RaiseStopSignal(int signal);
void ClearStopSignal();

// A descriptor that becomes readable when a stop signal arrives, for an
// event loop to watch (one byte is written per signal). -1 before
// InstallStopSignals.
int StopSignalDescriptor();

}  // namespace qv
