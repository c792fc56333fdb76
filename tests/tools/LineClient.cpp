/*
 * Wraps one end of a terminal line for the tests. The constructor opens the path non-blocking and
 * switches it to raw mode. Write sends a whole string in one call, and Read gathers bytes until a
 * count is reached or a deadline passes.
 */
#include "LineClient.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

LineClient::LineClient(const std::string &path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
}

LineClient::~LineClient() {
    if (fd_ >= 0)
        close(fd_);
}

bool LineClient::Write(const std::string &bytes) {
    return write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

std::string LineClient::Read(std::size_t count, Ms deadline, Arrival *arrival) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + deadline;
    std::string out;
    while (out.size() < count) {
        // Each poll waits only the time left until `end`, rounded up so that 0.4 ms left still
        // polls 1 ms; the deadline bounds the whole read, not the gap between bytes.
        const auto left = std::chrono::ceil<Ms>(end - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0 || !(p.revents & POLLIN))
            break;
        char buf[256];
        // Asks for no more than is still wanted, so Read(1) leaves a second byte on the line for
        // the next call; with ReadFor's npos the 256-byte buffer is the limit.
        const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0)
            break;
        const TimePoint now = Clock::now();
        if (arrival && out.empty())
            arrival->first = now;
        if (arrival)
            arrival->last = now;
        out.append(buf, std::size_t(n));
    }
    return out;
}

std::string LineClient::ReadFor(Ms window) {
    return Read(std::string::npos, window);
}
