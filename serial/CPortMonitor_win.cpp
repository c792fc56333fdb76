#include "serial/CPortMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <windows.h>
// After windows.h, whose types it uses.
#include <dbt.h>

namespace {

// Windows tells every top-level window of a port's arrival, unasked.
bool PortArrival(const MSG &msg) {
    if (msg.message != WM_DEVICECHANGE || msg.wParam != DBT_DEVICEARRIVAL || !msg.lParam)
        return false;
    return reinterpret_cast<const DEV_BROADCAST_HDR *>(msg.lParam)->dbch_devicetype ==
           DBT_DEVTYP_PORT;
}

} // namespace

// The application's messages pass through the filter, to whichever of its windows they go.
struct TPortMonitor::TState : QAbstractNativeEventFilter {
    explicit TState(TPortMonitor &monitor) : Monitor(monitor) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "windows_generic_MSG" || !PortArrival(*static_cast<const MSG *>(message)))
            return false;
        // The message is sent, so its sender waits for the answer; and one arrival reaches
        // each top-level window. The refresh runs once, after the answer.
        if (!Pending) {
            Pending = true;
            QMetaObject::invokeMethod(
                &Monitor, [this] { Monitor.Receive(); }, Qt::QueuedConnection);
        }
        return false;
    }

    TPortMonitor &Monitor;
    bool Installed = false;
    bool Pending = false;
};

TPortMonitor::TPortMonitor(std::function<void()> portAdded, QObject *parent)
    : QObject(parent), PortAdded(std::move(portAdded)), FState(std::make_unique<TState>(*this)) {
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->installNativeEventFilter(FState.get());
        FState->Installed = true;
    }
}

TPortMonitor::~TPortMonitor() {
    Stop();
}

bool TPortMonitor::Active() const {
    return FState->Installed;
}

void TPortMonitor::Receive() {
    FState->Pending = false;
    if (PortAdded)
        PortAdded();
}

void TPortMonitor::Stop() {
    if (FState->Installed && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(FState.get());
    FState->Installed = false;
}
