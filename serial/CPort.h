/*
 * Declares TCustomComPort, a QObject that owns one TComDevice, its settings, the attached links
 * and, while open, the event thread. Plain line settings are stored through StoreLine, which
 * applies them at once when CanApply holds. The parity, flow control, timeout and buffer groups
 * are built with the port as owner, and SettingsChanged applies one changed group. Each Do* method
 * fires its handler with the port as sender and can be overridden. NotifyLinks calls the matching
 * callback on every attached link. TComPort adds only the inherited constructors.
 */
#pragma once

#include "serial/CPortDevice.h"
#include "serial/CPortLink.h"
#include "serial/CPortSettings.h"
#include "serial/CPortTypes.h"
#include "serial/EComPort.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComThread;
class TComWindowSync;

// One serial line: its settings, the device, the attached links and, while open, the event
// thread that turns device events into the events below. Lives on the window thread.
class TCustomComPort : public QObject, private TComSettingsOwner {
    Q_OBJECT

public:
    explicit TCustomComPort(QObject *parent = nullptr);
    ~TCustomComPort() override;

    void Open();
    void Close();
    bool Connected() const { return FConnected; }
    void SetConnected(bool value);

    const std::string &Port() const { return FPort; }
    void SetPort(const std::string &value);

    // Empty text returns 0 without touching the device; otherwise returns the count the device
    // reports written.
    int WriteString(const std::string &s);
    int ReadString(std::string &s, int Count);
    int InputQueueCount();
    TModemSignals ModemSignals();
    TComErrors LineErrors();
    // Throws EComPort when the device is not open; otherwise does nothing.
    void AbortTransfers();

    // Calls nest: settings changed between Begin and the matching End are applied together at the
    // last End.
    void BeginSettingsUpdate();
    void EndSettingsUpdate();
    // Defined beside the dialog in rz8_serial_widgets, so the port itself needs no widgets.
    void OpenSetupDialog();

    void AttachLink(TComLink *link);
    void DetachLink(TComLink *link);

    TBaudRate BaudRate() const { return FBaudRate; }
    // Setting the value already held does nothing; a new value is applied at once when CanApply
    // holds.
    void SetBaudRate(TBaudRate value) { StoreLine(FBaudRate, value); }
    int32_t CustomBaudRate() const { return FCustomBaudRate; }
    void SetCustomBaudRate(int32_t value) { StoreLine(FCustomBaudRate, value); }
    TDataBits DataBits() const { return FDataBits; }
    void SetDataBits(TDataBits value) { StoreLine(FDataBits, value); }
    TStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TStopBits value) { StoreLine(FStopBits, value); }
    bool DiscardNull() const { return FDiscardNull; }
    void SetDiscardNull(bool value) { StoreLine(FDiscardNull, value); }
    char EventChar() const { return FEventChar; }
    void SetEventChar(char value) { StoreLine(FEventChar, value); }

    TComParity &Parity() { return FParity; }
    const TComParity &Parity() const { return FParity; }
    TComFlowControl &FlowControl() { return FFlowControl; }
    const TComFlowControl &FlowControl() const { return FFlowControl; }
    TComTimeouts &Timeouts() { return FTimeouts; }
    const TComTimeouts &Timeouts() const { return FTimeouts; }
    TComBuffer &Buffer() { return FBuffer; }
    const TComBuffer &Buffer() const { return FBuffer; }

    // Takes effect at the next Open.
    TComEvents Events() const { return FEvents; }
    // Empty events start no event thread at the next Open.
    void SetEvents(TComEvents value) { FEvents = value; }
    TSyncMethod SyncMethod() const { return FSyncMethod; }
    void SetSyncMethod(TSyncMethod value);
    bool TriggerRxChar() const { return FTriggerRxChar; }
    // When true and no link takes OnRxBuf, OnRxChar gets the count and the bytes stay unread.
    void SetTriggerRxChar(bool value) { FTriggerRxChar = value; }

    // Each handler gets the port as Sender and is skipped when empty.
    std::function<void(QObject *Sender)> OnBeforeOpen, OnAfterOpen, OnBeforeClose, OnAfterClose;
    std::function<void(QObject *Sender, int Count)> OnRxChar;
    std::function<void(QObject *Sender, const char *Buffer, int Count)> OnRxBuf;
    std::function<void(QObject *Sender)> OnTxEmpty, OnBreak, OnRing, OnRxFlag, OnRx80Full;
    std::function<void(QObject *Sender, bool OnOff)> OnCTSChange, OnDSRChange, OnRLSDChange;
    std::function<void(QObject *Sender, TComErrors Errors)> OnError;

protected:
    // Virtual so a subclass can replace device access; Open, Close and the destructor call these.
    virtual void OpenDevice();
    virtual void CloseDevice();
    virtual void ApplyPortSettings();
    void ApplyQueueSizes();
    void ApplyLineSettings();
    void ApplyTimeoutSettings();

    virtual void DoBeforeOpen() { Fire(OnBeforeOpen); }
    virtual void DoAfterOpen() { Fire(OnAfterOpen); }
    virtual void DoBeforeClose() { Fire(OnBeforeClose); }
    virtual void DoAfterClose() { Fire(OnAfterClose); }
    virtual void DoRxChar(int Count) { Fire(OnRxChar, Count); }
    virtual void DoRxBuf(const char *Buffer, int Count) { Fire(OnRxBuf, Buffer, Count); }
    virtual void DoTxEmpty() { Fire(OnTxEmpty); }
    virtual void DoBreak() { Fire(OnBreak); }
    virtual void DoRing() { Fire(OnRing); }
    virtual void DoRxFlag() { Fire(OnRxFlag); }
    virtual void DoRx80Full() { Fire(OnRx80Full); }
    virtual void DoCTSChange(bool OnOff) { Fire(OnCTSChange, OnOff); }
    virtual void DoDSRChange(bool OnOff) { Fire(OnDSRChange, OnOff); }
    virtual void DoRLSDChange(bool OnOff) { Fire(OnRLSDChange, OnOff); }
    virtual void DoError(TComErrors Errors) { Fire(OnError, Errors); }

private:
    friend class TComThread;
    friend class TComWindowSync;

    template <typename F, typename... A> void Fire(const F &handler, A... args) {
        if (handler)
            handler(this, args...);
    }
    // Equal values return before anything is applied.
    template <typename T> void StoreLine(T &field, T value) {
        if (field == value)
            return;
        field = value;
        ApplyLineSettings();
    }
    template <typename M, typename... A> void NotifyLinks(M TComLink::*callback, A... args) {
        // By index: a callback may detach links while we walk the list.
        for (size_t i = 0; i < FLinks.size(); ++i) {
            const auto &handler = FLinks[i]->*callback;
            if (handler)
                handler(this, args...);
        }
    }

    void SettingsChanged(TComSettingsGroup group) override;
    // False while closed or inside an update bracket; settings then wait for Open or the last
    // EndSettingsUpdate.
    bool CanApply() const { return FConnected && FUpdateCount == 0; }

    void UpdateLinkFlags();
    void StartEventThread();
    void StopEventThread();

    int ReadBuffer(char *buffer, int count);

    // Event delivery: the steps of one report, in order.
    bool DeliverReport(TComEvents events) noexcept;
    // showStepErrors: a failing step goes to the error handler and the next step runs.
    void ProcessEvents(TComEvents events, bool showStepErrors = false);
    bool DeliveringOnThisThread() const;
    void CheckLineErrors();
    void ReceivedData();
    void TransmitEmpty();
    void BreakReceived();
    void RingReceived();
    void CTSChanged();
    void DSRChanged();
    void RLSDChanged();
    void SignalChanged(TModemSignal signal,
                       std::function<void(QObject *, bool)> TComLink::*callback,
                       void (TCustomComPort::*fire)(bool));
    void FlagReceived();
    void Rx80Full();

    // Defaults are COM1 at 9600 baud, eight data bits and one stop bit.
    std::string FPort = "COM1";
    TBaudRate FBaudRate = br9600;
    int32_t FCustomBaudRate = 9600;
    TDataBits FDataBits = dbEight;
    TStopBits FStopBits = sbOneStopBit;
    bool FDiscardNull = false;
    char FEventChar = 0;
    // All events are chosen by default, so Open starts an event thread unless the events are
    // cleared.
    TComEvents FEvents = AllComEvents;
    TSyncMethod FSyncMethod = smThreadSync;
    bool FTriggerRxChar = true;
    TComParity FParity{this};
    TComFlowControl FFlowControl{this};
    TComTimeouts FTimeouts{this};
    TComBuffer FBuffer{this};

    TComDevice FDevice;
    bool FConnected = false;
    // Set while Close runs, so a nested Close returns at once.
    bool FClosing = false;
    unsigned FSession = 0; // counts opens, so a delivery notices a close and reopen beneath it
    // Depth of open BeginSettingsUpdate calls.
    int FUpdateCount = 0;
    std::vector<TComLink *> FLinks;
    // True when any attached link has OnRxBuf; refreshed on each attach and detach.
    bool FHasLink_OnRxBuf = false;
    // Owned by the port, except after a close from inside a delivery, when the thread is released
    // to delete itself.
    std::unique_ptr<TComThread> FThread;
    // A QPointer, so it reads null once the object is deleted.
    QPointer<TComWindowSync> FWindowSync;
};

// The port as the main window declares it.
class TComPort : public TCustomComPort {
    Q_OBJECT

public:
    using TCustomComPort::TCustomComPort;
};
