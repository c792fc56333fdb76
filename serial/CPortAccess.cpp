/*
 * Builds the Norwegian advice shown when another program holds a serial port.
 */
#include "serial/CPortAccess.h"

std::string HeldPortAdvice(const std::string &device) {
    return "Porten " + device + " brukes av et annet program. Lukk det programmet, og prøv igjen.";
}
