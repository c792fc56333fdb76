/*
 * Serves a line-based TCP control channel on loopback for a VirtualClock. The constructor binds
 * and listens, records the actual port in port_, and starts a thread running Serve; the destructor
 * wakes that thread through an eventfd and joins it. Serve handles one client at a time, splits
 * its input into lines and passes each to Answer. Answer reads the verb and calls the clock's
 * Received, Send, Unplug or Restart, always turning the result or any exception into one reply
 * line.
 */
#include "tools/ClockControl.h"

#include "tools/ClockOptions.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

const char *const ControlUsage =
    R"(Control channel (--control): one command a line, each answered by one line,
"ok [data]" or "error text":
  reset [OPTIONS]    start over as just switched on: forget what was heard, answer
                     by the command line's options changed by OPTIONS, which may be
                     --nak, --nak-packets, --can-after, --silent-from, --delay,
                     --wake-at and --no-wake
  received           the bytes heard since the start or the last reset, in hex
  send HEX           write these bytes to the line
  unplug             close the line, as a pulled USB adapter; for good
)";

namespace {

// What a reset may change; the rest stays as the clock was started.
const char *const ResetOptions[] = {"--nak",   "--nak-packets", "--can-after", "--silent-from",
                                    "--delay", "--wake-at",     "--no-wake"};

// Captures errno at the throw, so the exception carries the failing call's system error.
[[noreturn]] void Fail(const std::string &what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Gives two uppercase digits per byte, for example the bytes 18 06 become "1806".
std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int Nibble(char c) {
    const char *const digits = "0123456789abcdef";
    // The NUL check matters because strchr finds the terminator for '\0', which would otherwise
    // count as digit 16.
    const char *at = c ? std::strchr(digits, std::tolower(static_cast<unsigned char>(c))) : nullptr;
    return at ? int(at - digits) : -1;
}

// "18 06" or "1806"; throws std::invalid_argument.
std::string FromHex(const std::string &hex) {
    // Collects digits with whitespace skipped, then pairs them: "18 06" gives nibbles 1, 8, 0, 6
    // and the bytes 0x18 and 0x06.
    std::vector<int> nibbles;
    for (const char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (Nibble(c) < 0)
            throw std::invalid_argument(std::string("'") + c + "' is no hex digit");
        nibbles.push_back(Nibble(c));
    }
    // An odd count such as "186" cannot form whole bytes, so it is refused.
    if (nibbles.size() % 2 != 0)
        throw std::invalid_argument("an odd number of hex digits");
    std::string out;
    for (std::size_t i = 0; i < nibbles.size(); i += 2)
        out += char(nibbles[i] * 16 + nibbles[i + 1]);
    return out;
}

} // namespace

ClockControl::ClockControl(VirtualClock &clock, std::vector<std::string> clockArgs, int port)
    : clock_(clock), clockArgs_(std::move(clockArgs)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    try {
        // Either failure throws; the catch below closes whichever descriptor was opened, and no
        // thread has started yet.
        if (listenFd_ < 0 || stopFd_ < 0)
            Fail("socket");
        const int on = 1;
        // SO_REUSEADDR lets a restarted clock bind the same port while old connections linger.
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        socklen_t size = sizeof address;
        if (bind(listenFd_, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
            listen(listenFd_, 4) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            Fail("control port " + std::to_string(port));
        // getsockname reports the port actually bound, so a requested port of 0 yields the one the
        // kernel chose.
        port_ = ntohs(address.sin_port);
    } catch (...) {
        if (listenFd_ >= 0)
            close(listenFd_);
        if (stopFd_ >= 0)
            close(stopFd_);
        throw;
    }
    // Started last, so a throw above never leaves a thread using half-made descriptors.
    thread_ = std::thread([this] { Serve(); });
}

ClockControl::~ClockControl() {
    const std::uint64_t one = 1;
    // Writing to the eventfd makes Serve's first poll entry readable, which ends its loop.
    [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
    thread_.join();
    // Closed only after the join, so Serve never polls a closed descriptor.
    close(listenFd_);
    close(stopFd_);
}

std::string ClockControl::Answer(const std::string &command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    try {
        // The argument-count checks make, for example, "received x" fall through to the
        // unknown-command reply.
        if (verb == "received" && args.empty())
            return "ok " + Hex(clock_.Received());
        if (verb == "send" && !args.empty()) {
            // Takes the raw text after "send" rather than the split words, so "send 18 06" works;
            // a bad digit throws invalid_argument, answered as "error ..." below.
            clock_.Send(FromHex(command.substr(command.find("send") + 4)));
            return "ok";
        }
        if (verb == "unplug" && args.empty()) {
            clock_.Unplug();
            return "ok";
        }
        if (verb == "reset") {
            for (const std::string &a : args) {
                const std::string name = a.substr(0, a.find('='));
                // Only words starting with "--" are checked, against their name before any '='; an
                // option outside ResetOptions is refused before anything changes.
                if (name.rfind("--", 0) == 0 &&
                    std::find(std::begin(ResetOptions), std::end(ResetOptions), name) ==
                        std::end(ResetOptions))
                    return "error " + name + " cannot change after the start";
            }
            // Starts from the start-up arguments each time, so options from an earlier reset do
            // not carry over into this one.
            std::vector<std::string> all = clockArgs_;
            all.insert(all.end(), args.begin(), args.end());
            const ClockCommandLine cl = ParseClockCommandLine(all);
            clock_.Restart(cl.clock.script, cl.clock.wakeAtCan);
            return "ok";
        }
    } catch (const std::exception &e) {
        return std::string("error ") + e.what();
    }
    // An empty line also lands here, since its verb is empty.
    return "error unknown command '" + command + "' (see --help)";
}

void ClockControl::Serve() {
    int client = -1;
    std::string pending;
    for (;;) {
        // While a client is served, later ones wait in the backlog.
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {client >= 0 ? client : listenFd_, POLLIN, 0}};
        // An interrupted poll leaves revents at 0, so the checks below go round the loop again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            break;
        // POLLHUP and POLLERR are taken too, so a hung-up client is read, gets 0 or an error, and
        // is closed.
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        if (client < 0) {
            client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            // Cleared so no partial line from an earlier client joins this one's first command.
            pending.clear();
            // Out of descriptors: the connection stays pending and the listener readable,
            // so wait a while (or for the stop) before trying again rather than spin.
            if (client < 0)
                poll(fds, 1, 100);
            continue;
        }
        char buf[1024];
        const ssize_t n = read(client, buf, sizeof buf);
        // 0 means the client closed and a negative value an error; either way the listener is
        // watched again.
        if (n <= 0) {
            close(client);
            client = -1;
            continue;
        }
        pending.append(buf, std::size_t(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Accepts CRLF line ends as well as LF.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string answer = Answer(line) + "\n";
            // MSG_NOSIGNAL stops a vanished client from raising SIGPIPE; the break only leaves the
            // line loop, and the next read sees the hang-up.
            if (send(client, answer.data(), answer.size(), MSG_NOSIGNAL) < 0)
                break;
        }
    }
    if (client >= 0)
        close(client);
}
