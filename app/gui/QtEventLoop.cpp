/*
 * Implements the event loop on Qt. Each StartTimer makes a single-shot precise QTimer keyed by a
 * new id in FTimers. A timer's entry leaves the map before its callback runs, or when it is
 * cancelled.
 */
#include "app/gui/QtEventLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace qv {

TQtEventLoop::TQtEventLoop() {
    FClock.start();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { FQuitting = true; });
}

TQtEventLoop::~TQtEventLoop() {
    if (&EventLoop() == this) SetEventLoop(nullptr);
}

uint32_t TQtEventLoop::TickCount() { return uint32_t(FClock.elapsed()); }

TTimerId TQtEventLoop::StartTimer(uint32_t Milliseconds, std::function<void()> Callback) {
    const TTimerId id = FNextId++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Frame delays are counted in milliseconds: no coarse rounding.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] {
        auto it = FTimers.find(id);
        if (it == FTimers.end()) return;
        // The callback is moved out and its entry erased first. This lets the callback start or
        // cancel timers, and cancelling its own id is then a no-op.
        std::function<void()> callback = std::move(it->second.Callback);
        it->second.Timer->deleteLater();
        FTimers.erase(it);
        callback();
    });
    FTimers.emplace(id, TPending{timer, std::move(Callback)});
    // QTimer takes an int, so longer delays are clamped to INT32_MAX milliseconds.
    timer->start(int(std::min<uint32_t>(Milliseconds, uint32_t(INT32_MAX))));
    return id;
}

void TQtEventLoop::CancelTimer(TTimerId Id) {
    auto it = FTimers.find(Id);
    if (it == FTimers.end()) return;
    it->second.Timer->stop();
    it->second.Timer->deleteLater();
    FTimers.erase(it);
}

void TQtEventLoop::Sleep(uint32_t Milliseconds) { QThread::msleep(Milliseconds); }

bool TQtEventLoop::ProcessMessages() {
    QCoreApplication::processEvents();
    return !FQuitting;
}

}  // namespace qv
