// rz8-fetch: the window's fetch from a terminal, with the same capture, tables and decoder.

#include "cli/Console.h"
#include "cli/FetchCapture.h"
#include "cli/FetchDecode.h"
#include "cli/FetchOptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    SetUpConsole();
    TFetchCommandLine cl;
    try {
        // argv[0], the program name, is left out; a usage error prints the message and the whole
        // usage to standard error and ends with status 2.
        cl = ParseFetchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "rz8-fetch: %s\n\n%s", error.what(), FetchUsage);
        return 2;
    }
    switch (cl.Command) {
    case TFetchCommandLine::Capture:
        return RunFetchCapture(cl);
    case TFetchCommandLine::Decode:
        return RunFetchDecode(cl.LogPath, cl.Table);
    // Help, and only Help, prints the usage to standard output with status 0.
    case TFetchCommandLine::Help:
        break;
    }
    std::fputs(FetchUsage, stdout);
    return 0;
}
