#include "cli/Interrupt.h"

#include <QWinEventNotifier>
#include <atomic>
#include <csignal>
#include <windows.h>

namespace {

// Made once and never closed: a handler already running on its own thread when the
// interrupt is taken down may still set it.
HANDLE Event = nullptr;
std::atomic<int> Signal{0};

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI Handler(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Signal = SIGINT;
        SetEvent(Event);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        Signal = SIGTERM;
        SetEvent(Event);
        // The system ends the process as soon as this returns (or some seconds later):
        // holding it here gives the event loop that time to close the port and the log.
        // The program's own end stops this thread.
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct TInterrupt::TState {
    std::unique_ptr<QWinEventNotifier> Notifier;
};

TInterrupt::TInterrupt(QObject *parent) : QObject(parent), FState(std::make_unique<TState>()) {
    if (!Event)
        Event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!Event)
        return;
    // A request that came after an earlier interrupt was taken down is not this one's.
    ResetEvent(Event);
    // An auto-reset event: the notifier's wait takes it, so each request wakes the loop once.
    FState->Notifier = std::make_unique<QWinEventNotifier>(Event);
    connect(FState->Notifier.get(), &QWinEventNotifier::activated, this,
            [this] { emit Interrupted(Signal.exchange(0)); });
    SetConsoleCtrlHandler(Handler, TRUE);
}

TInterrupt::~TInterrupt() {
    SetConsoleCtrlHandler(Handler, FALSE);
    FState->Notifier.reset();
}
