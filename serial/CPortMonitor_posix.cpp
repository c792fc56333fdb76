/*
 * Watches udev's announcements for the tty subsystem and calls PortAdded when a batch of them
 * includes an "add". The constructor builds the udev context and monitor, narrows them to tty,
 * starts receiving and hands the monitor's descriptor to a QSocketNotifier owned by this object.
 * If any step fails, it tears down through Stop and the monitor stays inactive. Each notifier wake
 * runs Receive, which drains every waiting announcement. Stop may run more than once, since it
 * nulls each pointer after releasing it.
 */
#include "serial/CPortMonitor.h"

#include <QSocketNotifier>
#include <cstring>
#include <libudev.h>

namespace {
// Wakes that bring no announcement; this many in a row means the socket is broken, and
// watching it further would only spin.
constexpr int BrokenAfterEmptyWakes = 100;
} // namespace

struct TPortMonitor::TState {
    udev *Udev = nullptr;
    udev_monitor *Monitor = nullptr;
    QSocketNotifier *Notifier = nullptr;
    int EmptyWakes = 0;
};

TPortMonitor::TPortMonitor(std::function<void()> portAdded, QObject *parent)
    : QObject(parent), PortAdded(std::move(portAdded)), FState(std::make_unique<TState>()) {
    TState &state = *FState;
    state.Udev = udev_new();
    if (state.Udev)
        state.Monitor = udev_monitor_new_from_netlink(state.Udev, "udev");
    // A null Udev leaves Monitor null, so this one check covers both failures.
    if (!state.Monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(state.Monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(state.Monitor) < 0 ||
        udev_monitor_get_fd(state.Monitor) < 0) {
        Stop();
        return;
    }
    state.Notifier =
        new QSocketNotifier(udev_monitor_get_fd(state.Monitor), QSocketNotifier::Read, this);
    connect(state.Notifier, &QSocketNotifier::activated, this, &TPortMonitor::Receive);
}

TPortMonitor::~TPortMonitor() {
    Stop();
}

bool TPortMonitor::Active() const {
    return FState->Notifier != nullptr;
}

void TPortMonitor::Receive() {
    TState &state = *FState;
    bool added = false;
    bool received = false;
    // The socket does not block: read every announcement that is waiting.
    while (udev_device *device = udev_monitor_receive_device(state.Monitor)) {
        received = true;
        const char *action = udev_device_get_action(device);
        added = added || (action && std::strcmp(action, "add") == 0);
        udev_device_unref(device);
    }
    // Example: 100 wakes in a row that yield no device reach BrokenAfterEmptyWakes and stop the
    // watch; any wake that yields a device resets the count to 0.
    state.EmptyWakes = received ? 0 : state.EmptyWakes + 1;
    if (state.EmptyWakes >= BrokenAfterEmptyWakes)
        Stop();
    // At most one call per wake, however many "add" announcements the batch held.
    if (added && PortAdded)
        PortAdded();
}

void TPortMonitor::Stop() {
    TState &state = *FState;
    // The notifier goes first, so no further Receive runs on a monitor that is being released.
    delete state.Notifier;
    state.Notifier = nullptr;
    if (state.Monitor)
        udev_monitor_unref(state.Monitor);
    state.Monitor = nullptr;
    if (state.Udev)
        udev_unref(state.Udev);
    state.Udev = nullptr;
}
