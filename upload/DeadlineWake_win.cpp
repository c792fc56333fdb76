#include "upload/DeadlineWake.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QWinEventNotifier>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Wakes the event loop at a deadline through a waitable timer that a QWinEventNotifier
// watches, so the loop blocks until then. Windows 10 1803 and later give a high-resolution
// timer (about 0.5 ms late); before that a plain timer ends on the system tick, made 1 ms
// for as long as the wait lasts. Where no timer can be had at all (out of handles), Qt's
// precise timer stands in: late by up to a millisecond, never early.
struct TDeadlineWake::TState {
    explicit TState(const QDeadlineTimer &deadline) : Deadline(deadline) {
        Handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
        if (!Handle) {
            Handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            FinerTick = Handle && timeBeginPeriod(1) == TIMERR_NOERROR;
        }
        if (Handle && Arm()) {
            // A synchronization timer: the notifier's wait resets it, so it wakes the loop once.
            Notifier.emplace(Handle);
            QObject::connect(&*Notifier, &QWinEventNotifier::activated, &*Notifier,
                             [this] { Fired = true; });
        } else {
            Fallback.emplace(Deadline);
        }
    }
    ~TState() {
        Notifier.reset();
        if (Handle)
            CloseHandle(Handle);
        if (FinerTick)
            timeEndPeriod(1);
    }
    void Rearm() {
        if (Fallback) {
            Fallback->Rearm();
        } else if (Fired) {
            // The timer's clock and the deadline's differ by a little: an early wake is set
            // again for the rest.
            Fired = false;
            if (!Arm()) {
                Notifier->setEnabled(false);
                Fallback.emplace(Deadline);
            }
        }
    }

    // Relative to now, in the timer's units of 100 ns; a negative due time is relative. The
    // rest is rounded up, so the wake is never early by the deadline's own clock.
    bool Arm() {
        const std::int64_t left = std::max<std::int64_t>(Deadline.remainingTimeNSecs(), 0);
        LARGE_INTEGER due;
        due.QuadPart = -std::max<std::int64_t>((left + 99) / 100, 1);
        return SetWaitableTimer(Handle, &due, 0, nullptr, nullptr, FALSE) != 0;
    }

    QDeadlineTimer Deadline;
    HANDLE Handle = nullptr;
    bool FinerTick = false;
    bool Fired = false;
    std::optional<QWinEventNotifier> Notifier;
    std::optional<TPreciseWake> Fallback;
};

TDeadlineWake::TDeadlineWake(const QDeadlineTimer &deadline)
    : FState(std::make_unique<TState>(deadline)) {}

TDeadlineWake::~TDeadlineWake() = default;

void TDeadlineWake::Rearm() {
    FState->Rearm();
}

namespace {

// The innermost wait of the thread: only it may cut the loop's sleep short.
thread_local const void *Innermost = nullptr;

} // namespace

// Not in a loop nested in the wait (a modal dialog's), which would only wake again and again.
struct TWakeWhenOver::TState {
    explicit TState(std::function<bool()> over)
        : Over(std::move(over)), Outer(Innermost), Level(QThread::currentThread()->loopLevel()) {
        Innermost = this;
        if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance())
            Check = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [this, loop] {
                if (Innermost == this && QThread::currentThread()->loopLevel() == Level && Over())
                    loop->wakeUp();
            });
    }
    ~TState() {
        QObject::disconnect(Check);
        Innermost = Outer;
    }

    std::function<bool()> Over;
    const void *Outer;
    int Level;
    QMetaObject::Connection Check;
};

TWakeWhenOver::TWakeWhenOver(std::function<bool()> over)
    : FState(std::make_unique<TState>(std::move(over))) {}

TWakeWhenOver::~TWakeWhenOver() = default;
