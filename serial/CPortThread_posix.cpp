#include "serial/CPort.h"
#include "serial/CPortThread.h"
#include "serial/CPort_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

enum : uint32_t { StopSource, DeviceSource };

int Earliest(int a, int b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

bool Watch(int epoll, int handle, uint32_t source, uint32_t events) {
    epoll_event entry{};
    entry.events = events;
    entry.data.u32 = source;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, handle, &entry) == 0;
}

} // namespace

struct TComThread::TWait {
    int Device = -1;
    int StopEvent = -1;
};

TComThread::TWait *TComThread::OpenWait(TCustomComPort &port) {
    const int stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent < 0)
        throw EComPort(CError_OpenFailed, errno);
    return new TWait{port.FDevice.Handle(), stopEvent};
}

void TComThread::TWaitCloser::operator()(TWait *wait) const {
    close(wait->StopEvent);
    delete wait;
}

void TComThread::Signal() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(FWait->StopEvent, &one, sizeof one);
}

// Received data is watched edge-triggered: the device wakes us when new bytes arrive, also
// while earlier bytes stay unread, and never again for bytes that are merely still queued.
// So a handler that reads nothing costs no wake-ups, and bytes arriving during a delivery
// are reported right after it. Bytes a read or a count takes from the device before we see
// them arrive are reported through WatchReceive. After a hang-up only the stop signal is
// watched.
void TComThread::run() {
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        return;
    const int device = FWait->Device;
    const bool watchRx = FMask.Contains(evRxChar) || FMask.Contains(evRx80Full);
    Watch(epoll, FWait->StopEvent, StopSource, EPOLLIN);
    Watch(epoll, device, DeviceSource, (watchRx ? EPOLLIN : 0u) | EPOLLET);
    TLineWatch lines(device, FMask);
    TTransmitWatch transmit(device);
    bool hungUp = false;
    bool above80 = false;

    while (!FStopping) {
        const auto now = TWatchClock::now();
        epoll_event ready[2];
        const int count =
            epoll_wait(epoll, ready, 2, Earliest(lines.TimeoutMs(now), transmit.TimeoutMs(now)));
        if (count < 0 && errno != EINTR)
            break;
        TComEvents report;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.u32 == StopSource) {
                uint64_t value;
                [[maybe_unused]] ssize_t read = ::read(FWait->StopEvent, &value, sizeof value);
            } else if (ready[i].events & (EPOLLHUP | EPOLLERR)) {
                hungUp = true;
                epoll_ctl(epoll, EPOLL_CTL_DEL, device, nullptr);
                lines.Stop();
                transmit.Stop();
            } else if (ready[i].events & EPOLLIN) {
                report.Include(evRxChar);
                // Errors that came with these bytes must be reported before the data step
                // reads the queue, which clears them.
                lines.CheckNow(now);
                const bool wasAbove = above80;
                above80 = FRx80Limit > 0 && FComPort.FDevice.WaitingInput() >= FRx80Limit;
                if (above80 && !wasAbove)
                    report.Include(evRx80Full);
            }
        }
        if (FStopping)
            break;
        if (FTransmitWatch.exchange(false) && !hungUp && FMask.Contains(evTxEmpty))
            transmit.Start(TWatchClock::now());
        if (FReceiveWatch.exchange(false) && !hungUp)
            report.Include(evRxChar);
        const auto checked = TWatchClock::now();
        report = report + lines.Check(checked) + transmit.Check(checked);
        FEvents = report * FMask;
        if (!FEvents.Empty() && !DeliverEvents())
            break; // a handler failed: end silently, the port stays open
    }
    close(epoll);
}
