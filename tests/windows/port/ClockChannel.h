#pragma once

#include <QByteArray>
#include <cstdint>

// The test's end of a clock's control channel (tools/ClockControl.h), over Winsock. Apart
// from the port component's headers, whose records clash with windows.h.
class TClockChannel {
public:
    explicit TClockChannel(int port);
    ~TClockChannel();
    TClockChannel(const TClockChannel &) = delete;
    TClockChannel &operator=(const TClockChannel &) = delete;

    bool IsOpen() const;
    // The answer line; "" when the channel broke or no answer came within 5 s.
    QByteArray Ask(const QByteArray &command);
    // The bytes the clock heard since its last reset.
    QByteArray Received() { return QByteArray::fromHex(Ask("received").mid(3)); }

private:
    std::uintptr_t FSocket;
    QByteArray FPending;
};

// A Win32 message waits for this thread: something was posted to it.
bool MessageWaiting();
// Waits up to 5 s for a message posted to this thread, handling none; false if none came.
bool WaitForPostedMessage();

// The line settings another handle on the port reads: baud rate, data bits, parity and
// stop bits as GetCommState gives them; empty when the port cannot be read.
QList<int> LineSettingsOf(const char *port);
