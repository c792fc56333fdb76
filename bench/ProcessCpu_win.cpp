#include "IdleCpu.h"

#include <windows.h>

// Sums the process's kernel and user CPU time in seconds, giving 0 when GetProcessTimes fails.
double CpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return 0;
    // FILETIME counts 100-nanosecond units, so dividing by 1e7 gives seconds.
    const auto seconds = [](const FILETIME &t) {
        return double((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}
