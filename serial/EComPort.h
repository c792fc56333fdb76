#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

// Error raised by every failing port operation; the message is the fixed text of its code,
// with the system error and, for some, advice on a second line.
class EComPort : public std::runtime_error {
public:
    explicit EComPort(int code, int winErrorCode = -1);
    // With advice for the user on a line of its own after the fixed text, when not empty.
    EComPort(int code, int winErrorCode, const std::string &advice);

    int Code() const { return FCode; }
    // The operating-system error number (errno, or GetLastError on Windows), -1 when none.
    int WinErrorCode() const { return FWinErrorCode; }

    static const char *Text(int code);

private:
    int FCode;
    int FWinErrorCode;
};

// The codes, and where each is raised ("errno": with the error number; on Windows
// GetLastError). Those raised nowhere keep their texts all the same.
enum : int {
    CError_OpenFailed = 1,          // Open: the device, or the event thread's stop signal; errno
    CError_WriteFailed = 2,         // WriteString; errno
    CError_ReadFailed = 3,          // ReadString, and the received-data step's own read; errno
    CError_InvalidAsync = 4,        // nowhere: every transfer has its record
    CError_PurgeFailed = 5,         // AbortTransfers on a closed port; no error number
    CError_AsyncCheck = 6,          // nowhere
    CError_SetStateFailed = 7,      // the line settings reaching the device; errno
    CError_SetTimeoutsFailed = 8,   // the timeouts reaching the device; errno (never on Linux)
    CError_SetupComFailed = 9,      // the queue sizes reaching the device; errno (never on Linux)
    CError_ClearComFailed = 10,     // InputQueueCount, LineErrors; errno
    CError_ModemStatFailed = 11,    // ModemSignals; errno
    CError_EscapeComFailed = 12,    // nowhere
    CError_TransmitCharFailed = 13, // nowhere
    CError_ConnChangeProp = 14,     // SetSyncMethod while open
    CError_EnumPortsFailed = 15,    // nowhere
    CError_StoreFailed = 16,        // nowhere
    CError_LoadFailed = 17,         // nowhere
    CError_RegFailed = 18,          // AttachLink, DetachLink
    CError_LedStateFailed = 19,     // TComLed::SetState while a port is attached
    CError_ThreadCreated = 20,      // nowhere
    CError_WaitFailed = 21,         // nowhere
    CError_HasLink = 22,            // nowhere
    CError_RegError = 23,           // the setup dialog's port box, listing the ports; errno
};

// Where errors of window-delivered port events go (the application points it at its error
// display). An empty handler restores the default, a warning on the log.
using TComErrorHandler = std::function<void(const std::exception &)>;

void SetComErrorHandler(TComErrorHandler handler);
void ShowComError(const std::exception &error);
