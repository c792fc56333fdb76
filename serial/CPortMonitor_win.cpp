#include "serial/CPortMonitor.h"

// No announcements of new devices are watched on Windows yet: the monitor stays silent.
struct TPortMonitor::TState {};

TPortMonitor::TPortMonitor(std::function<void()> portAdded, QObject *parent)
    : QObject(parent), PortAdded(std::move(portAdded)), FState(std::make_unique<TState>()) {}

TPortMonitor::~TPortMonitor() = default;

bool TPortMonitor::Active() const {
    return false;
}
