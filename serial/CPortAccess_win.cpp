#include "serial/CPortAccess.h"

// Windows lets one program at a time hold a port: a refusal means another program has it.
std::string DeniedPortAdvice(const std::string &portName) {
    return HeldPortAdvice(portName);
}
