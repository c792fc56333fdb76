#pragma once

#include "serial/CPortRecords.h"
#include "serial/CPortTypes.h"

#include <functional>
#include <memory>
#include <string>

// One open serial device as the platform offers it. Every failure is an EComPort with the
// code of its step and the operating-system error number. Used from one thread at a time, as
// the port is; only WaitingInput may be called from the event thread meanwhile (which on
// Windows also does the device's reads).
class TComDevice {
public:
    TComDevice();
    ~TComDevice();
    TComDevice(const TComDevice &) = delete;
    TComDevice &operator=(const TComDevice &) = delete;

    // The device a port name stands for: on Linux "ttyUSB0" is /dev/ttyUSB0 and a name with
    // a '/' is a path; on Windows "COM1" is \\.\COM1.
    static std::string DevicePath(const std::string &portName);

    void Open(const std::string &portName);
    // Drops queued input and output, restores the device's own settings (Linux), releases it.
    void Close() noexcept;
    bool IsOpen() const;
    // The file descriptor (Linux only).
    int Handle() const;

    void ApplyLineSettings(const DCB &dcb);
    void ApplyTimeouts(const COMMTIMEOUTS &timeouts);
    void ApplyQueueSizes(const TComQueueSizes &sizes);

    // Blocks until all bytes are taken or the write time limit passed; calls started once
    // the first bytes went out. Returns the bytes taken.
    int Write(const char *data, int count, const std::function<void()> &started);
    // Returns at once with what has arrived, at most count bytes.
    int Read(char *data, int count);
    int InputQueue();
    // For the event thread: about the bytes waiting, without taking any; never raises.
    int WaitingInput() const noexcept;
    // True once after bytes were taken from the device: bytes that may have arrived after the
    // last count, which the event thread no longer sees arrive.
    bool NewInputTaken() noexcept;
    TModemSignals ModemSignals();
    // The line errors since the last call (or InputQueue), like clearing the device's error state.
    TComErrors TakeLineErrors(bool parityCheck);

private:
    // The Windows event thread reads the device into the received bytes (CPort_win.h).
    friend class TComThread;

    // Moves what has arrived into the received bytes; 0 or the error number of the read.
    int Take();

    struct TState;
    std::unique_ptr<TState> FState;
};
