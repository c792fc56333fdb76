/*
 * Runs the simulated clock from the command line until interrupted. Bad options exit with 2, help
 * prints both usage texts, and a failure to build the clock or control channel exits with 1. The
 * clock and the optional control channel live in one scope. The main thread then sleeps in sigwait
 * until SIGINT, SIGTERM or SIGHUP, and afterwards writes the hex log and the summary.
 */
#include "tools/ClockControl.h"
#include "tools/ClockOptions.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ClockCommandLine cl;
    try {
        cl = ParseClockCommandLine(args);
    } catch (const std::exception &e) {
        std::cerr << "rz8-virtual-clock: " << e.what() << '\n';
        return 2;
    }
    if (cl.help) {
        std::cout << ClockUsage << '\n' << ControlUsage;
        return 0;
    }
    // Blocked before the clock's thread starts, so only sigwait below sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    if (!cl.quiet)
        cl.clock.observer = [](const std::string &line) { std::cout << line << std::flush; };
    try {
        VirtualClock clock(cl.clock);
        std::cout << "Open this port in the program: "
                  << (clock.LinkPath().empty() ? clock.SlavePath()
                                               : clock.LinkPath() + " (" + clock.SlavePath() + ")")
                  << std::endl;
        // Declared after the clock, so it is destroyed first while the clock it refers to still
        // exists.
        std::optional<ClockControl> control;
        // A negative port leaves the control channel off.
        if (cl.controlPort >= 0) {
            control.emplace(clock, args, cl.controlPort);
            std::cout << "Control channel: 127.0.0.1:" << control->Port() << std::endl;
        }
        std::cout << "Stop with Ctrl-C." << std::endl;
        int sig = 0;
        // Which of the three signals arrived is not used; any of them ends the run the same way.
        sigwait(&stop, &sig);
        // A failed log write is only reported; the summary still prints and the exit code stays 0.
        if (!cl.logPath.empty() && !clock.WriteHexLog(cl.logPath))
            std::cerr << "rz8-virtual-clock: cannot write " << cl.logPath << '\n';
        std::cout << '\n' << clock.Summary() << std::flush;
        if (!cl.logPath.empty())
            std::cout << "hex log: " << cl.logPath << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "rz8-virtual-clock: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
