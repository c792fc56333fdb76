/*
 * Turns the present ports into the port list's entries, detects the timer's product id in a device
 * path, and tests whether a name can be written to the list and read back as the same port.
 */
#include "serial/CPortDiscovery.h"

#include <algorithm>

bool IsUsbTimer(const std::string &devicePath) {
    // Only all-capital or all-lowercase markers match; a mixed spelling such as "Pid_6001" does
    // not.
    return devicePath.find("PID_6001") != std::string::npos ||
           devicePath.find("pid_6001") != std::string::npos;
}

std::vector<TPortEntry> PortEntries(const std::vector<TPresentPort> &ports) {
    std::vector<TPortEntry> entries;
    for (const TPresentPort &port : ports) {
        entries.push_back({port.Name + " Serial port"});
        // A timer device gets a second, selected entry after its plain serial port entry.
        if (IsUsbTimer(port.DevicePath))
            entries.push_back({port.Name + " Tavo USB TIMER ", true});
    }
    return entries;
}

bool UsablePortName(const std::string &name) {
    return !name.empty() && std::all_of(name.begin(), name.end(),
                                        [](unsigned char c) { return c > ' ' && c < 0x7f; });
}
