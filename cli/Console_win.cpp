#include "cli/Console.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

UINT ConsoleCodePage = 0;

// The console's code page outlives the program: the shell it ran in gets its own back.
void RestoreCodePage() {
    SetConsoleOutputCP(ConsoleCodePage);
}

} // namespace

void SetUpConsole() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ConsoleCodePage = GetConsoleOutputCP();
    if (ConsoleCodePage != 0 && ConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreCodePage);
}
