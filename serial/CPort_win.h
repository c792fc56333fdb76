#pragma once

// The private part of the port component on Windows: the device's state, which the device and
// the event thread share, and nothing outside serial/ uses.

#include "serial/CPortDevice.h"

#include <atomic>
#include <mutex>
#include <string>

// The platform's records carry the names of the project's own (CPortRecords.h); they are
// renamed while the platform header is read, so both can be used in one file.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#define DCB TWinDCB
#define COMMTIMEOUTS TWinCommTimeouts
#include <windows.h>
#undef DCB
#undef COMMTIMEOUTS

// A manual-reset event, closed with its owner; null when it could not be made.
class TWinEvent {
public:
    TWinEvent() : FHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~TWinEvent() {
        if (FHandle)
            CloseHandle(FHandle);
    }
    TWinEvent(const TWinEvent &) = delete;
    TWinEvent &operator=(const TWinEvent &) = delete;

    HANDLE Get() const { return FHandle; }

private:
    const HANDLE FHandle;
};

// False when an overlapped ReadFile or WriteFile neither finished nor is pending.
inline bool Started(BOOL result) {
    return result || GetLastError() == ERROR_IO_PENDING;
}

// Every device read is either the event thread's one-byte read, which waits for the first
// byte, or a read of exactly what the device says it holds. Both end alike on Windows and
// under wine, whose read time limits differ from Windows'. The bytes read wait here until the
// port reads them, so a read never waits for the device.
struct TComDevice::TState {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    COMMTIMEOUTS Timeouts{};
    // While true the event thread does every read; otherwise the port's own calls do.
    std::atomic<bool> ThreadReads{false};
    std::atomic<char> EventChar{0};
    std::atomic<int> Buffered{0};
    // Set when the port's own calls took bytes from the device, which the thread never saw.
    std::atomic<bool> NewInput{false};

    std::mutex Lock; // guards Received and Errors
    std::string Received;
    DWORD Errors = 0; // CE_ bits that reads found and the port has not yet taken

    void Append(const std::string &bytes);
    // ClearCommError, keeping its error bits for LineErrors; `found` gets them too.
    bool ClearErrors(COMSTAT &status, DWORD &found);
    // ClearCommError for the port: its error bits and those kept, all taken now. Raises
    // EComPort code 10 when it fails.
    DWORD TakeErrors(COMSTAT &status);
    // Appends to `taken` exactly the bytes the device holds, each transfer signalling
    // `event`. Gives 0 or the error number; bytes read before a failure are in `taken`.
    DWORD ReadQueued(HANDLE event, std::string &taken, DWORD &found);
};
