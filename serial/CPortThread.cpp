/*
 * Runs the event thread of one open port and hands its reports over in one of three ways fixed at
 * construction. smNone delivers directly on the event thread, smWindowSync goes through
 * TComWindowSync, and smThreadSync blocks on the port's own thread. The constructor copies the
 * port's event mask, sync method and 80% threshold, and opens the platform wait before it starts
 * the thread, so run() finds every field set. StopThread sets an atomic flag and signals the wait;
 * the destructor then joins.
 */
#include "serial/CPortThread.h"

#include "serial/CPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <stdexcept>

namespace {

// Example: an input size of 1000 gives 800; a size of zero or less gives 0, which turns off the
// evRx80Full report.
int Rx80Limit(int inputSize) {
    return inputSize > 0 ? inputSize * 4 / 5 : 0;
}

} // namespace

TComThread::TComThread(TCustomComPort &port)
    : FComPort(port), FWindowSync(port.FWindowSync), FMask(port.Events()),
      FSyncMethod(port.SyncMethod()), FRx80Limit(Rx80Limit(port.Buffer().InputSize())),
      FWait(OpenWait(port)) {
    setObjectName(QStringLiteral("TComThread"));
    start(QThread::NormalPriority);
}

TComThread::~TComThread() {
    StopThread();
    wait();
}

void TComThread::StopThread() {
    FStopping = true;
    Signal();
    yieldCurrentThread();
}

void TComThread::WatchTransmit() {
    FTransmitWatch = true;
    Signal();
}

void TComThread::WatchReceive() {
    FReceiveWatch = true;
    Signal();
}

bool TComThread::DeliverEvents() {
    TCustomComPort *port = &FComPort;
    const TComEvents events = FEvents;
    switch (FSyncMethod) {
    case smNone:
        return port->DeliverReport(events);
    case smWindowSync:
        FWindowSync->Send(events);
        return true;
    case smThreadSync:
        break;
    }
    bool delivered = false;
    auto deliver = [port, events, &delivered] { delivered = port->DeliverReport(events); };
    // A blocking queued call on the port's own thread would deadlock, so that case delivers
    // directly.
    if (QThread::currentThread() == port->thread())
        deliver();
    else
        QMetaObject::invokeMethod(port, deliver, Qt::BlockingQueuedConnection);
    return delivered;
}

void TComThread::WaitForEnd() {
    // Turn by turn, not a nested exec(): entering an event loop drops a quit request that
    // is already posted, and after exit() an exec() returns at once.
    QObject waker;
    connect(
        this, &QThread::finished, &waker, [] {}, Qt::QueuedConnection);
    // Connected before the check: an end after it still wakes the loop below.
    while (!isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wait();
}

TComWindowSync::TComWindowSync(TCustomComPort &port) : QObject(&port), FComPort(port) {}

void TComWindowSync::Send(TComEvents events) {
    auto take = [this, events] {
        QMetaObject::invokeMethod(
            this, [this, events] { Handle(events); }, Qt::QueuedConnection);
    };
    // The event thread waits only until take runs on the window thread; take queues Handle again,
    // so the report is handled after the event thread has moved on.
    QMetaObject::invokeMethod(this, take, Qt::BlockingQueuedConnection);
}

void TComWindowSync::Handle(TComEvents events) {
    // A report queued before Deactivate, or one reaching a port that is no longer connected, is
    // dropped here.
    if (!FActive || !FComPort.Connected())
        return;
    try {
        FComPort.ProcessEvents(events, true);
    } catch (...) {
        ShowComError(std::runtime_error("Unknown error in a port event"));
    }
}
