#pragma once

#include <string>

// For a port the user may not open (access denied), in Norwegian: on Linux the group that owns
// the device node at `device` and how to join it, on Windows HeldPortAdvice, since Windows
// denies a port another program holds. Empty where that would not help, or nothing is known.
std::string DeniedPortAdvice(const std::string &device);

// For a port another program holds (on Linux the open's EBUSY), in Norwegian.
std::string HeldPortAdvice(const std::string &device);
