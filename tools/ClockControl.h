#pragma once

#include "tools/VirtualClock.h"

#include <string>
#include <thread>
#include <vector>

// Lets a test program script a running clock between its cases: line commands over TCP on
// 127.0.0.1, one client at a time, each answered by one line, "ok ..." or "error ...".
// A Windows program under wine reaches it as any socket; ControlUsage lists the commands.
class ClockControl {
public:
    // Listens on 127.0.0.1:port (0: a free one). `clockArgs` is the clock's command line,
    // which `reset` starts from. Throws std::system_error.
    ClockControl(VirtualClock &clock, std::vector<std::string> clockArgs, int port);
    ~ClockControl();
    ClockControl(const ClockControl &) = delete;
    ClockControl &operator=(const ClockControl &) = delete;

    int Port() const { return port_; }
    // The answer to one command line, without the line end.
    std::string Answer(const std::string &command);

private:
    void Serve();

    VirtualClock &clock_;
    const std::vector<std::string> clockArgs_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

extern const char *const ControlUsage;
