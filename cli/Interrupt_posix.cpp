/*
 * The Linux side of TInterrupt. The handler writes each signal's number as one byte into a socket
 * pair, and a QSocketNotifier on the other end lets the event loop read those bytes and emit
 * Interrupted once for each. Both ends live at file scope because the handler can reach nothing
 * else. The destructor restores default handling before it closes them.
 */
#include "cli/Interrupt.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Pipe[2] = {-1, -1};
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

void Handler(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing else is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(Pipe[1], &byte, 1);
}

} // namespace

struct TInterrupt::TState {
    std::unique_ptr<QSocketNotifier> Notifier;
};

TInterrupt::TInterrupt(QObject *parent) : QObject(parent), FState(std::make_unique<TState>()) {
    // Non-blocking ends let the drain loop stop once the pair is empty and keep the handler from
    // blocking; if this fails, no handler is installed and Interrupted never comes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Pipe) != 0)
        return;
    FState->Notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    connect(FState->Notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(Pipe[0], &byte, 1) == 1)
            emit Interrupted(byte);
    });
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : Signals)
        sigaction(number, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TInterrupt::~TInterrupt() {
    for (const int number : Signals)
        std::signal(number, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    FState->Notifier.reset();
    for (int &end : Pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
