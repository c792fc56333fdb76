#pragma once

#include <string>

// The port name in a port list text: leading blanks and control bytes
// skipped, up to the next such byte.
std::string PortNameFromList(const std::string &text);
