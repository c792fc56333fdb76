/*
 * Dispatches one event report to the component's handlers. DeliverReport marks the port on a
 * thread-local stack while ProcessEvents runs and turns any exception into a false result, so
 * DeliveringOnThisThread can detect that a call comes from inside a delivery. ProcessEvents goes
 * through a fixed table in order, line errors first and received data second, and calls the step
 * for each event the report holds. Most steps notify the linked objects first and then call the
 * component's own Do handler. The walk stops once a handler has closed or reopened the port.
 */
#include "serial/CPort.h"
#include "serial/CPortErrorHandler.h"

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

bool TCustomComPort::DeliverReport(TComEvents events) noexcept {
    // This is a stack, not a flag, so nested deliveries for the same port or for other ports are
    // tracked. The pop is always reached because every exception is caught before it.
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

// With showStepErrors false a step's exception leaves the loop and propagates; with it true the
// error is shown and the remaining steps still run.
void TCustomComPort::ProcessEvents(TComEvents events, bool showStepErrors) {
    static constexpr TEventStep Steps[] = {
        {evError, &TCustomComPort::CheckLineErrors}, {evRxChar, &TCustomComPort::ReceivedData},
        {evTxEmpty, &TCustomComPort::TransmitEmpty}, {evBreak, &TCustomComPort::BreakReceived},
        {evRing, &TCustomComPort::RingReceived},     {evCTS, &TCustomComPort::CTSChanged},
        {evDSR, &TCustomComPort::DSRChanged},        {evRxFlag, &TCustomComPort::FlagReceived},
        {evRLSD, &TCustomComPort::RLSDChanged},      {evRx80Full, &TCustomComPort::Rx80Full},
    };
    // Opening the port again changes FSession, which is what lets the loop notice a reopen that
    // happened during a handler.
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
    FDevice.NewInputTaken(); // counted here, so reported
    if (count <= 0)
        return;
    NotifyLinks(&TComLink::OnRx, true);
    // With the character trigger on and no OnRxBuf link, the handler only gets the count, and the
    // bytes stay buffered for it to read.
    if (FTriggerRxChar && !FHasLink_OnRxBuf) {
        DoRxChar(count);
        return;
    }
    // The component reads the bytes itself and hands the same bytes to every taker.
    std::vector<char> bytes(static_cast<size_t>(count));
    const int read = ReadBuffer(bytes.data(), count);
    // The handlers get the number of bytes actually read, which can be fewer than count.
    DoRxBuf(bytes.data(), read);
    NotifyLinks(&TComLink::OnRxBuf, static_cast<const char *>(bytes.data()), read);
}

void TCustomComPort::TransmitEmpty() {
    // The transmit indicator is switched off before the links and the component are told the
    // output is empty.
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
    // The signal's state is read from the device when the step runs, not taken from the report, so
    // the handlers get its current state.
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
