#include "upload/Waits.h"

#include "upload/DeadlineWake.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <optional>

bool WaitUntil(const std::function<bool()> &done, QDeadlineTimer deadline) {
    if (done())
        return true;
    if (deadline.hasExpired())
        return false;
    // One wake-up for the whole wait, so a nested wait keeps its own and the outer one
    // still ends at its deadline.
    std::optional<TDeadlineWake> wake;
    if (!deadline.isForever())
        wake.emplace(deadline);
    const TWakeWhenOver check([&] { return done() || deadline.hasExpired(); });
    for (;;) {
        if (wake)
            wake->Rearm();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

void vent(unsigned ms, const std::function<bool()> &leave) {
    vent(QDeadlineTimer(qint64(ms), Qt::PreciseTimer), leave);
}

void vent(const QDeadlineTimer &end, const std::function<bool()> &leave) {
    WaitUntil([&] { return leave && leave(); }, end);
}
