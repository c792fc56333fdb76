/*
 * Builds the messages of port errors from a fixed table of texts indexed by code. It also sends
 * errors of window-delivered port events to one process-wide handler, and writes a warning to the
 * Qt log when no handler is set.
 */
#include "serial/EComPort.h"

#include <QtGlobal>
#include <string>

namespace {

const char *const ErrorTexts[] = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set property while connected",
    "EnumPorts function failed",
    "Failed to store settings",
    "Failed to load settings",
    "Link (un)registration failed",
    "Cannot change led state if ComPort is selected",
    "Cannot wait for event if event thread is created",
    "WaitForEvent method failed",
    "A component is linked to OnRxBuf event",
    "Registry error",
};

// Appends the system error number in parentheses unless it is -1; code 1 with 2 gives "Unable to
// open com port (win error code: 2)".
std::string Message(int code, int winErrorCode) {
    std::string text = EComPort::Text(code);
    if (winErrorCode != -1)
        text += " (win error code: " + std::to_string(winErrorCode) + ")";
    return text;
}

// A function-local static exists from its first use, so SetComErrorHandler and ShowComError share
// one handler whatever order statics are initialised in.
TComErrorHandler &Handler() {
    static TComErrorHandler handler;
    return handler;
}

} // namespace

EComPort::EComPort(int code, int winErrorCode)
    : std::runtime_error(Message(code, winErrorCode)), FCode(code), FWinErrorCode(winErrorCode) {}

// The advice goes on a line of its own only when it is not empty, so empty advice gives the same
// message as the two-argument constructor.
EComPort::EComPort(int code, int winErrorCode, const std::string &advice)
    : std::runtime_error(advice.empty() ? Message(code, winErrorCode)
                                        : Message(code, winErrorCode) + "\n" + advice),
      FCode(code), FWinErrorCode(winErrorCode) {}

// Codes count from 1, so code n reads entry n-1; 0, negatives and codes past the table give an
// empty text instead of reading outside it.
const char *EComPort::Text(int code) {
    constexpr int count = sizeof(ErrorTexts) / sizeof(ErrorTexts[0]);
    return code >= 1 && code <= count ? ErrorTexts[code - 1] : "";
}

void SetComErrorHandler(TComErrorHandler handler) {
    Handler() = std::move(handler);
}

// An empty std::function tests false, so after an empty handler is set the error goes to qWarning;
// the "%s" format keeps any percent sign in the message literal.
void ShowComError(const std::exception &error) {
    if (Handler())
        Handler()(error);
    else
        qWarning("%s", error.what());
}
