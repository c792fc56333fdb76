/*
 * Runs one serial port on a TComDevice. Open calls the before-open handler, opens the device,
 * counts a new session, applies the settings and starts the event thread; if one of the last two
 * fails, it undoes the thread and the device. Links and handlers then hear of the connection and
 * of the current CTS, DSR and RLSD levels. The event thread hands reports to DeliverReport, which
 * marks the port in a thread-local list and runs ProcessEvents' steps in a fixed order.
 * StopEventThread reads that mark so a close from inside a delivery does not wait on its own
 * thread, and ProcessEvents compares session numbers so it stops after a close or reopen.
 */
#include "serial/CPort.h"

#include "serial/CPortRecords.h"
#include "serial/CPortThread.h"

#include <algorithm>
#include <vector>

namespace {

// Ports whose delivery runs on this thread right now.
thread_local std::vector<const TCustomComPort *> DeliveringPorts;

struct TEventStep {
    TComEvent Event;
    void (TCustomComPort::*Step)();
};

} // namespace

TCustomComPort::TCustomComPort(QObject *parent) : QObject(parent) {}

// If Close threw from a handler, or returned early, the port is still connected. The thread and
// the device are then released without running any handler.
TCustomComPort::~TCustomComPort() {
    try {
        Close();
    } catch (...) {
        // A close handler failed; the device is released below all the same.
    }
    if (FConnected) {
        StopEventThread();
        CloseDevice();
        FConnected = false;
    }
}

void TCustomComPort::Open() {
    if (FConnected)
        return;
    DoBeforeOpen();
    OpenDevice();
    FConnected = true;
    // A new session number makes a delivery that began under the previous open skip its remaining
    // steps.
    ++FSession;
    try {
        ApplyPortSettings();
        StartEventThread();
    } catch (...) {
        StopEventThread();
        CloseDevice();
        FConnected = false;
        throw;
    }
    NotifyLinks(&TComLink::OnConn, true);
    DoAfterOpen();
    CTSChanged();
    DSRChanged();
    RLSDChanged();
}

void TCustomComPort::Close() {
    // A delivery that runs while Close waits for the thread may call Close again.
    if (!FConnected || FClosing)
        return;
    // The guard clears FClosing on every way out, a throwing handler's too, so a later Close runs
    // again.
    FClosing = true;
    struct TClosingGuard {
        bool &Flag;
        ~TClosingGuard() { Flag = false; }
    } guard{FClosing};

    // The three lines are reported off, links first, before the before-close handler runs.
    NotifyLinks(&TComLink::OnCTSChange, false);
    NotifyLinks(&TComLink::OnDSRChange, false);
    NotifyLinks(&TComLink::OnRLSDChange, false);
    DoCTSChange(false);
    DoDSRChange(false);
    DoRLSDChange(false);
    DoBeforeClose();
    // The EComPort that AbortTransfers throws when the device is not open does not stop the close.
    try {
        AbortTransfers();
    } catch (const EComPort &) {
    }
    StopEventThread();
    CloseDevice();
    // Cleared only after the device closes, so a throw from an earlier handler leaves the port
    // connected.
    FConnected = false;
    NotifyLinks(&TComLink::OnConn, false);
    DoAfterClose();
}

void TCustomComPort::SetConnected(bool value) {
    if (value == FConnected)
        return;
    if (value)
        Open();
    else
        Close();
}

void TCustomComPort::SetPort(const std::string &value) {
    if (value == FPort)
        return;
    FPort = value;
    // A new port name takes effect through a close and reopen, with all their handlers.
    if (FConnected) {
        Close();
        Open();
    }
}

void TCustomComPort::SetSyncMethod(TSyncMethod value) {
    if (value == FSyncMethod)
        return;
    if (FConnected)
        throw EComPort(CError_ConnChangeProp);
    FSyncMethod = value;
}

void TCustomComPort::StartEventThread() {
    // With no events chosen, no thread runs. FThread then stays null, and WriteString and
    // InputQueueCount skip their watch calls.
    if (FEvents.Empty())
        return;
    if (FSyncMethod == smWindowSync)
        FWindowSync = new TComWindowSync(*this);
    FThread = std::make_unique<TComThread>(*this);
}

void TCustomComPort::StopEventThread() {
    if (FThread) {
        if (DeliveringOnThisThread()) {
            // Closed from inside one of its own deliveries: the thread cannot end before we
            // return, so it is told to stop and cleans up after itself.
            TComThread *thread = FThread.release();
            // Released from the unique_ptr because the object must outlive this call. deleteLater
            // on finished frees it once its run ends.
            thread->StopThread();
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        } else {
            FThread->StopThread();
            FThread->WaitForEnd();
            FThread.reset();
        }
    }
    // Deactivated at once but deleted through the event loop.
    if (FWindowSync) {
        FWindowSync->Deactivate();
        FWindowSync->deleteLater();
        FWindowSync = nullptr;
    }
}

void TCustomComPort::OpenDevice() {
    FDevice.Open(FPort);
}

void TCustomComPort::CloseDevice() {
    FDevice.Close();
}

void TCustomComPort::ApplyPortSettings() {
    // Queue sizes, then line settings, then timeouts. Each is skipped while CanApply is false and
    // is applied later by Open or by the last EndSettingsUpdate.
    ApplyQueueSizes();
    ApplyLineSettings();
    ApplyTimeoutSettings();
}

void TCustomComPort::ApplyQueueSizes() {
    if (CanApply())
        FDevice.ApplyQueueSizes(BuildQueueSizes(FBuffer));
}

void TCustomComPort::ApplyLineSettings() {
    if (CanApply())
        FDevice.ApplyLineSettings(BuildDCB(*this));
}

void TCustomComPort::ApplyTimeoutSettings() {
    if (CanApply())
        FDevice.ApplyTimeouts(BuildCommTimeouts(FTimeouts));
}

void TCustomComPort::SettingsChanged(TComSettingsGroup group) {
    switch (group) {
    case TComSettingsGroup::LineSettings:
        ApplyLineSettings();
        break;
    case TComSettingsGroup::Timeouts:
        ApplyTimeoutSettings();
        break;
    case TComSettingsGroup::QueueSizes:
        ApplyQueueSizes();
        break;
    }
}

void TCustomComPort::BeginSettingsUpdate() {
    ++FUpdateCount;
}

// Begin, Begin, End, End applies the settings once, at the last End. An End with no open Begin is
// ignored.
void TCustomComPort::EndSettingsUpdate() {
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        ApplyPortSettings();
}

int TCustomComPort::WriteString(const std::string &s) {
    if (s.empty())
        return 0;
    // Our own copy: link callbacks may run other handlers that change the caller's string.
    const std::string bytes = s;
    // The device gets a callback that tells links OnTx true. After the write, the thread is asked
    // to watch for the transmit end, and OnTxBuf gets the same bytes.
    const int written = FDevice.Write(bytes.data(), static_cast<int>(bytes.size()),
                                      [this] { NotifyLinks(&TComLink::OnTx, true); });
    if (FThread)
        FThread->WatchTransmit();
    NotifyLinks(&TComLink::OnTxBuf, bytes.data(), static_cast<int>(bytes.size()));
    return written;
}

int TCustomComPort::ReadString(std::string &s, int Count) {
    if (Count <= 0) {
        s.clear();
        return 0;
    }
    // Count bytes are reserved and the string is cut to ReadBuffer's result, so s may be shorter
    // than Count.
    std::string bytes(static_cast<size_t>(Count), '\0');
    bytes.resize(static_cast<size_t>(ReadBuffer(bytes.data(), Count)));
    s = std::move(bytes);
    return static_cast<int>(s.size());
}

int TCustomComPort::ReadBuffer(char *buffer, int count) {
    const int read = FDevice.Read(buffer, count);
    // Links hear OnRx false only when the input queue is empty after the read.
    if (InputQueueCount() == 0)
        NotifyLinks(&TComLink::OnRx, false);
    return read;
}

int TCustomComPort::InputQueueCount() {
    const int count = FDevice.InputQueue();
    // Bytes taken here left the device unseen by the event thread: it reports them.
    if (FDevice.NewInputTaken() && FThread)
        FThread->WatchReceive();
    return count;
}

TModemSignals TCustomComPort::ModemSignals() {
    return FDevice.ModemSignals();
}

TComErrors TCustomComPort::LineErrors() {
    return FDevice.TakeLineErrors(FParity.Check());
}

void TCustomComPort::AbortTransfers() {
    // Transfers here finish inside WriteString and ReadString, so none is ever pending. This
    // code carries no error number.
    if (!FDevice.IsOpen())
        throw EComPort(CError_PurgeFailed);
}

void TCustomComPort::AttachLink(TComLink *link) {
    // A null or already attached link throws CError_RegFailed; DetachLink throws for a null or
    // unknown one.
    if (!link || std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
        throw EComPort(CError_RegFailed);
    FLinks.push_back(link);
    UpdateLinkFlags();
}

void TCustomComPort::DetachLink(TComLink *link) {
    const auto found = std::find(FLinks.begin(), FLinks.end(), link);
    if (!link || found == FLinks.end())
        throw EComPort(CError_RegFailed);
    FLinks.erase(found);
    UpdateLinkFlags();
}

void TCustomComPort::UpdateLinkFlags() {
    FHasLink_OnRxBuf = std::any_of(FLinks.begin(), FLinks.end(),
                                   [](const TComLink *link) { return bool(link->OnRxBuf); });
}

// Never throws: the first exception from a step ends the report and becomes false. The port is
// popped from DeliveringPorts either way.
bool TCustomComPort::DeliverReport(TComEvents events) noexcept {
    DeliveringPorts.push_back(this);
    bool delivered = true;
    try {
        ProcessEvents(events);
    } catch (...) {
        delivered = false;
    }
    DeliveringPorts.pop_back();
    return delivered;
}

bool TCustomComPort::DeliveringOnThisThread() const {
    return std::find(DeliveringPorts.begin(), DeliveringPorts.end(), this) != DeliveringPorts.end();
}

void TCustomComPort::ProcessEvents(TComEvents events, bool showStepErrors) {
    // Sets the order in which one report's events run: line errors first, then received data, then
    // transmit and line events.
    static constexpr TEventStep Steps[] = {
        {evError, &TCustomComPort::CheckLineErrors}, {evRxChar, &TCustomComPort::ReceivedData},
        {evTxEmpty, &TCustomComPort::TransmitEmpty}, {evBreak, &TCustomComPort::BreakReceived},
        {evRing, &TCustomComPort::RingReceived},     {evCTS, &TCustomComPort::CTSChanged},
        {evDSR, &TCustomComPort::DSRChanged},        {evRxFlag, &TCustomComPort::FlagReceived},
        {evRLSD, &TCustomComPort::RLSDChanged},      {evRx80Full, &TCustomComPort::Rx80Full},
    };
    const unsigned session = FSession;
    for (const TEventStep &step : Steps) {
        if (!events.Contains(step.Event))
            continue;
        // A handler may have closed (and reopened) the port; the rest of the report is stale.
        if (!FConnected || FSession != session)
            return;
        try {
            (this->*step.Step)();
        } catch (const std::exception &error) {
            // Without showStepErrors, the first failing step ends the report. With it, only
            // std::exception is caught and shown, and the next step runs.
            if (!showStepErrors)
                throw;
            ShowComError(error);
        }
    }
}

void TCustomComPort::CheckLineErrors() {
    const TComErrors errors = LineErrors();
    if (!errors.Empty())
        DoError(errors);
}

void TCustomComPort::ReceivedData() {
    const int count = FDevice.InputQueue();
    // The count taken here is reported by this step. Taking the device's new-input mark keeps a
    // later InputQueueCount from asking the thread to report these bytes again.
    FDevice.NewInputTaken(); // counted here, so reported
    if (count <= 0)
        return;
    NotifyLinks(&TComLink::OnRx, true);
    // With TriggerRxChar set and no link taking the bytes, the handler gets only the count, and
    // the bytes stay in the device for it to read.
    if (FTriggerRxChar && !FHasLink_OnRxBuf) {
        DoRxChar(count);
        return;
    }
    // The component reads the bytes itself and hands the same bytes to every taker.
    std::vector<char> bytes(static_cast<size_t>(count));
    // The read may return fewer than count bytes; the handler and the links get the number
    // actually read.
    const int read = ReadBuffer(bytes.data(), count);
    DoRxBuf(bytes.data(), read);
    NotifyLinks(&TComLink::OnRxBuf, static_cast<const char *>(bytes.data()), read);
}

void TCustomComPort::TransmitEmpty() {
    NotifyLinks(&TComLink::OnTx, false);
    NotifyLinks(&TComLink::OnTxEmpty);
    DoTxEmpty();
}

void TCustomComPort::BreakReceived() {
    DoBreak();
}

void TCustomComPort::RingReceived() {
    NotifyLinks(&TComLink::OnRing);
    DoRing();
}

void TCustomComPort::SignalChanged(TModemSignal signal,
                                   std::function<void(QObject *, bool)> TComLink::*callback,
                                   void (TCustomComPort::*fire)(bool)) {
    // The level is read from the device when the step runs, so links and handler see the current
    // state. Links are told first, then the port's own handler.
    const bool on = ModemSignals().Contains(signal);
    NotifyLinks(callback, on);
    (this->*fire)(on);
}

void TCustomComPort::CTSChanged() {
    SignalChanged(msCTS, &TComLink::OnCTSChange, &TCustomComPort::DoCTSChange);
}

void TCustomComPort::DSRChanged() {
    SignalChanged(msDSR, &TComLink::OnDSRChange, &TCustomComPort::DoDSRChange);
}

void TCustomComPort::RLSDChanged() {
    SignalChanged(msRLSD, &TComLink::OnRLSDChange, &TCustomComPort::DoRLSDChange);
}

void TCustomComPort::FlagReceived() {
    NotifyLinks(&TComLink::OnRxFlag);
    DoRxFlag();
}

void TCustomComPort::Rx80Full() {
    DoRx80Full();
}
