#pragma once

#include <QDeadlineTimer>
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
