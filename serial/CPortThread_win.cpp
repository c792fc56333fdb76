#include "serial/CPort.h"
#include "serial/CPortThread.h"
#include "serial/CPort_win.h"

namespace {

// The events whose source is the received bytes: with any of them wanted the thread reads.
constexpr TComEvents ReceiveEvents{evRxChar, evRxFlag, evRx80Full, evError, evBreak};

// After a read failed on a device that still answers (somebody aborted it), the next one
// waits this long, so a read that keeps failing does not spin.
constexpr DWORD RetryMs = 10;

} // namespace

struct TComThread::TWait {
    HANDLE Wake = nullptr; // auto reset: stop, a write done, bytes taken elsewhere
};

TComThread::TWait *TComThread::OpenWait(TCustomComPort &port) {
    const HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!wake)
        throw EComPort(CError_OpenFailed, int(GetLastError()));
    port.FDevice.FState->ThreadReads = !(port.Events() * ReceiveEvents).Empty();
    return new TWait{wake};
}

void TComThread::TWaitCloser::operator()(TWait *wait) const {
    CloseHandle(wait->Wake);
    delete wait;
}

void TComThread::Signal() {
    SetEvent(FWait->Wake);
}

// The thread owns the device's reads (see CPort_win.h): a one-byte read waits for the first
// byte, the rest of what has arrived is read at once, and the report is handed over before
// the next read starts, so bytes arriving meanwhile end that read at once and are reported
// next. Bytes merely left unread cause no wake-up. WaitCommEvent is not used: under wine it
// fails or keeps ending at once. When the device is gone only the stop signal is waited for.
void TComThread::run() {
    TComDevice::TState &device = *FComPort.FDevice.FState;
    const HANDLE handle = device.Handle;
    const TWinEvent readDone;
    if (!readDone.Get())
        device.ThreadReads = false; // the port reads for itself then, and nothing is reported
    const bool reads = device.ThreadReads;
    OVERLAPPED read{};
    read.hEvent = readDone.Get();
    char first = 0;
    bool pending = false;
    bool gone = false;
    bool above80 = false;

    while (!FStopping) {
        TComEvents report;
        DWORD errors = 0;
        std::string taken;
        bool failed = false;
        if (reads && !pending && !gone) {
            const BOOL done = ReadFile(handle, &first, 1, nullptr, &read);
            pending = Started(done);
            failed = !pending;
            if (done)
                SetEvent(read.hEvent); // ended at once: handled below like a later end
        }
        if (pending) {
            const HANDLE objects[] = {FWait->Wake, read.hEvent};
            if (WaitForMultipleObjects(2, objects, FALSE, INFINITE) == WAIT_FAILED)
                break;
            if (FStopping)
                break;
            DWORD got = 0;
            if (HasOverlappedIoCompleted(&read)) {
                pending = false;
                failed = !GetOverlappedResult(handle, &read, &got, FALSE) || got == 0;
                taken.assign(&first, got);
                if (!failed)
                    failed = device.ReadQueued(read.hEvent, taken, errors) != 0;
            }
        } else if (!failed && WaitForSingleObject(FWait->Wake, INFINITE) == WAIT_FAILED) {
            break;
        }
        if (failed) {
            // A device that cannot say how it is has gone: no more reads, which would fail
            // at once, again and again.
            COMSTAT status{};
            gone = !device.ClearErrors(status, errors);
            if (!gone)
                WaitForSingleObject(FWait->Wake, RetryMs);
        }
        device.Append(taken);
        if (!taken.empty()) {
            report.Include(evRxChar);
            if (taken.find(device.EventChar) != std::string::npos)
                report.Include(evRxFlag);
            const bool wasAbove = above80;
            above80 = FRx80Limit > 0 && device.Buffered >= FRx80Limit;
            if (above80 && !wasAbove)
                report.Include(evRx80Full);
        }
        if (errors)
            report.Include(evError);
        if (errors & CE_BREAK)
            report.Include(evBreak);
        if (FStopping)
            break;
        if (FTransmitWatch.exchange(false) && !gone)
            report.Include(evTxEmpty);
        if (FReceiveWatch.exchange(false) && !gone)
            report.Include(evRxChar);
        FEvents = report * FMask;
        if (!FEvents.Empty() && !DeliverEvents())
            break; // a handler failed: end silently, the port stays open
    }
    DWORD got = 0;
    if (pending) {
        CancelIoEx(handle, &read);
        GetOverlappedResult(handle, &read, &got, TRUE);
    }
    // Closing drops what was read; otherwise the port goes on reading without the thread.
    if (!FStopping) {
        device.Append(std::string(&first, got));
        device.ThreadReads = false;
    }
}
