// The event loop of the window: the animations' timers are Qt timers, so
// painters step on the user-interface thread between the window's events.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <map>

#include "platform/EventLoop.h"

class QTimer;

namespace qv {

class TQtEventLoop : public QObject, public TEventLoop {
    Q_OBJECT
public:
    // Needs the application object; install it with SetEventLoop.
    TQtEventLoop();
    // Uninstalls itself when it is the current loop.
    ~TQtEventLoop() override;

    uint32_t TickCount() override;
    TTimerId StartTimer(uint32_t Milliseconds, std::function<void()> Callback) override;
    void CancelTimer(TTimerId Id) override;
    void Sleep(uint32_t Milliseconds) override;
    // Processes the pending events; false once the application is quitting.
    bool ProcessMessages() override;

    size_t PendingTimers() const { return FTimers.size(); }

private:
    struct TPending {
        QTimer* Timer;
        std::function<void()> Callback;
    };
    QElapsedTimer FClock;
    std::map<TTimerId, TPending> FTimers;
    TTimerId FNextId = 1;
    bool FQuitting = false;
};

}  // namespace qv
