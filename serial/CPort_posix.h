#pragma once

// The private part of the port component on Linux: what the _posix files share with each
// other and with the tests, and nothing outside serial/ uses.

#include "serial/CPortRecords.h"
#include "serial/CPortTypes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

// Line settings (CPortTermios_posix.cpp)

// Raw bytes both ways, the receiver on and the modem lines ignored: how a device is set the
// moment it is opened, before any line settings, and the base of every line setting. Breaks
// are dropped, and the input comes marked (PARMRK): see TakeMarkedInput.
void MakeRaw(termios &settings);

// Received input as the line discipline gives it with PARMRK: a data byte 0xFF doubled, a byte
// with a parity or framing error as 0xFF 0x00 and the byte. Appends the data to `out`, a byte
// with an error as errorChar; a mark cut off at the end of `raw` waits in `pending`.
void TakeMarkedInput(std::string_view raw, std::string &pending, char errorChar, std::string &out);

// The line-settings record as far as termios offers it. DSR flow and sensitivity, the event
// character, zero-byte dropping and the XON/XOFF limits have no counterpart.
void DcbToTermios(const DCB &dcb, termios &settings);

// The Bxxx constant of a rate, or B0 when the rate needs BOTHER.
speed_t StandardSpeed(uint32_t rate);

// DTR and RTS as the record wants them; devices without modem lines are left alone.
void SetModemLines(int handle, const DCB &dcb);

// Rates without a Bxxx constant (CPortBaud_posix.cpp, apart because the kernel's termios2
// header clashes with <termios.h>)

// Sets a rate with TCSETS2 and BOTHER. Returns 0 or the errno.
int SetCustomBaudRate(int handle, uint32_t rate);

// Line state: counters and modem bits, for devices whose driver has them
// (CPortLineState_posix.cpp)

struct TLineCounters {
    int Cts = 0, Dsr = 0, Ring = 0, Dcd = 0;
    int Frame = 0, Overrun = 0, Parity = 0, Break = 0, BufferOverrun = 0;
};

// An ioctl error meaning "this device has no such thing" rather than a failure.
bool IsUnsupported(int error);

// false with errno set when the device has no counters or failed.
bool ReadLineCounters(int handle, TLineCounters &counters);
bool ReadModemBits(int handle, int &bits);

TModemSignals ModemBitsToSignals(int bits);
TComErrors ErrorsBetween(const TLineCounters &before, const TLineCounters &after, bool parityCheck);
TComEvents EventsBetween(const TLineCounters &before, const TLineCounters &after);
TComEvents EventsBetweenBits(int before, int after);

// The event thread's timed watches: device states Linux offers no wake-up for are checked on
// a timer (CPortWatch_posix.cpp)

using TWatchClock = std::chrono::steady_clock;

class TTimedWatch {
public:
    bool Active() const { return FActive; }
    void Stop() { FActive = false; }
    // The next check is due at once (when the watch runs at all).
    void CheckNow(TWatchClock::time_point now) {
        if (FActive)
            FDue = now;
    }
    // Milliseconds until the next check, -1 when inactive.
    int TimeoutMs(TWatchClock::time_point now) const;

protected:
    void Schedule(TWatchClock::time_point due) {
        FActive = true;
        FDue = due;
    }
    bool Due(TWatchClock::time_point now) const { return FActive && now >= FDue; }

private:
    bool FActive = false;
    TWatchClock::time_point FDue;
};

// Modem-line changes, breaks and line errors, where the driver has counters or modem bits.
class TLineWatch : public TTimedWatch {
public:
    TLineWatch(int handle, TComEvents mask);
    TComEvents Check(TWatchClock::time_point now);

private:
    static constexpr std::chrono::milliseconds Period{50};

    const int FHandle;
    bool FCounters = false;
    TLineCounters FLastCounters;
    int FLastBits = 0;
};

// After a write: the output queue (and the transmitter, where the driver says) has drained.
// pty output queues read 0 at once; real lines are checked with a growing interval.
class TTransmitWatch : public TTimedWatch {
public:
    explicit TTransmitWatch(int handle) : FHandle(handle) {}
    void Start(TWatchClock::time_point now);
    TComEvents Check(TWatchClock::time_point now);

private:
    static constexpr std::chrono::milliseconds FirstInterval{1};
    static constexpr std::chrono::milliseconds LongestInterval{20};

    bool Drained();

    const int FHandle;
    std::chrono::milliseconds FInterval{FirstInterval};
};
