#pragma once

#include <QDeadlineTimer>
#include <QTimer>
#include <functional>
#include <memory>

// Wakes the event loop at a deadline, so a wait that blocks in it ends on time. The
// platform's part of the waits (DeadlineWake_posix.cpp).
class TDeadlineWake {
public:
    explicit TDeadlineWake(const QDeadlineTimer &deadline);
    ~TDeadlineWake();
    TDeadlineWake(const TDeadlineWake &) = delete;
    TDeadlineWake &operator=(const TDeadlineWake &) = delete;

    // Called before each turn of the loop: after the early wake-up, or one that came early
    // for another reason, sets it again at the deadline itself.
    void Rearm();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// Qt's precise timer at the deadline, where the system's own timer cannot be had (out of
// descriptors or handles): a whole number of milliseconds, rounded up, so late by up to one,
// never early. Rearm before each turn of the loop starts it for the time left.
class TPreciseWake {
public:
    explicit TPreciseWake(const QDeadlineTimer &deadline) : Deadline(deadline) {
        Timer.setSingleShot(true);
        Timer.setTimerType(Qt::PreciseTimer);
    }
    void Rearm() {
        if (!Timer.isActive())
            Timer.start(int((Deadline.remainingTimeNSecs() + 999999) / 1000000));
    }

private:
    QDeadlineTimer Deadline;
    QTimer Timer;
};

// For as long as it lives, makes sure the event loop does not go to sleep once `over` holds:
// Windows' loop delivers the events posted from other threads (a port's report, the
// deadline's wake-up) as a turn begins, then sleeps all the same until the next event comes,
// so a wait that such an event ended would last until something else happened. There the
// innermost wait looks once more just before the loop sleeps and wakes it; Linux's loop
// returns after those events by itself.
class TWakeWhenOver {
public:
    explicit TWakeWhenOver(std::function<bool()> over);
    ~TWakeWhenOver();
    TWakeWhenOver(const TWakeWhenOver &) = delete;
    TWakeWhenOver &operator=(const TWakeWhenOver &) = delete;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
