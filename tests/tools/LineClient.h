#pragma once

#include <chrono>
#include <string>

// The program's end of the line: opens the clock's slave path raw, as a serial port would.
class LineClient {
public:
    using Ms = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Arrival {
        TimePoint first; // of the first and last byte read
        TimePoint last;
    };

    explicit LineClient(const std::string &path);
    ~LineClient();
    LineClient(const LineClient &) = delete;
    LineClient &operator=(const LineClient &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Write(const std::string &bytes);
    // An expected answer: waits until `count` bytes have come, or `deadline` has passed.
    std::string Read(std::size_t count, Ms deadline = Ms(5000), Arrival *arrival = nullptr);
    // Whatever comes within `window`; empty when the line stays silent.
    std::string ReadFor(Ms window);

private:
    int fd_ = -1;
};
