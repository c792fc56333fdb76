#pragma once

#include "fetch/CaptureLog.h"

#include <string>
#include <vector>

// What rz8-fetch was asked to do.
struct TFetchCommandLine {
    enum TCommand { Capture, Decode, Help } Command = Help;
    std::string Port;                           // capture
    std::string LogPath = RZ8_CAPTURE_LOG_PATH; // written by capture, read by decode
    // Capture ends this long after the clock's last byte; 0: never.
    int SilenceSeconds = 10;
    // Capture gives up this long after its start when no byte has come; 0: never.
    int WaitSeconds = 120;
    std::string Table; // decode: "tklasse" or "ttider"; empty: both
};

extern const char *const FetchUsage;

// Throws std::invalid_argument naming what is wrong.
TFetchCommandLine ParseFetchCommandLine(const std::vector<std::string> &args);
