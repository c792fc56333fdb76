#pragma once

// How the help texts name a port, in the platform's own terms. A macro, so that the texts stay
// literals.
#ifdef _WIN32
#define RZ8_PORT_EXAMPLES "COM1, COM3"
#else
#define RZ8_PORT_EXAMPLES "ttyUSB0, ttyS0 eller en sti"
#endif
