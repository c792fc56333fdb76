#pragma once

#include <string>

// For a port the user may not open (access denied), in Norwegian: on Linux the group that owns
// the device node at `device` and how to join it, on Windows that another program holds the
// port `device` names. Empty where that would not help, or nothing is known.
std::string DeniedPortAdvice(const std::string &device);
