#include <asm/termbits.h>
#include <cerrno>
#include <cstdint>
#include <sys/ioctl.h>

// Declared in CPort_posix.h, which this file cannot include: <asm/termbits.h> and
// <termios.h> define the same names.
int SetCustomBaudRate(int handle, uint32_t rate) {
    termios2 settings{};
    if (ioctl(handle, TCGETS2, &settings) != 0)
        return errno;
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    return ioctl(handle, TCSETS2, &settings) == 0 ? 0 : errno;
}
