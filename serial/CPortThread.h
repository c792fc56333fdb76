#pragma once

#include "serial/CPortTypes.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

class TCustomComPort;
class TComWindowSync;

// Waits for device events of one open port and hands each report over by its SyncMethod.
// Created (and started) by Open, destroyed by Close.
class TComThread : public QThread {
    Q_OBJECT

public:
    explicit TComThread(TCustomComPort &port);
    ~TComThread() override;

    void StopThread();
    // A write has gone out: report transmit-empty once the output queue has drained.
    void WatchTransmit();
    // Bytes were taken from the device outside a received-data step: report them.
    void WatchReceive();
    // Waits for the end while the calling thread keeps handling its events, so a delivery
    // that waits for this thread still runs.
    void WaitForEnd();

protected:
    void run() override;

private:
    bool DeliverEvents();

    // The platform's part (CPortThread_posix.cpp): the stop signal, and the wait on it and
    // on the device that run() does.
    struct TWait;
    struct TWaitCloser {
        void operator()(TWait *wait) const;
    };
    static TWait *OpenWait(TCustomComPort &port);
    void Signal();

    TCustomComPort &FComPort;
    TComWindowSync *const FWindowSync;
    const TComEvents FMask;
    const TSyncMethod FSyncMethod;
    const int FRx80Limit;
    const std::unique_ptr<TWait, TWaitCloser> FWait;
    TComEvents FEvents;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FTransmitWatch{false};
    std::atomic<bool> FReceiveWatch{false};
};

// Hidden receiver on the window thread for smWindowSync: the event thread waits only until
// a report has been taken; the report is handled afterwards, while the port is still open.
class TComWindowSync : public QObject {
    Q_OBJECT

public:
    explicit TComWindowSync(TCustomComPort &port);

    // Called on the event thread.
    void Send(TComEvents events);
    // The port closed: reports still queued are dropped.
    void Deactivate() { FActive = false; }

private:
    void Handle(TComEvents events);

    TCustomComPort &FComPort;
    bool FActive = true;
};
