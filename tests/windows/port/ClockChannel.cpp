/*
 * Provides the test's Winsock client for a clock's loopback control channel, plus Win32 helpers
 * that watch this thread's message queue and read a COM port's line settings. The constructor
 * connects once, and a failed connect leaves the channel closed rather than throwing. Ask sends
 * one command line and returns one answer line, keeping any bytes after that line's newline in
 * FPending for the next Ask. Winsock is started by the first channel made and cleaned up at
 * program exit.
 */
#include "ClockChannel.h"

#include <QDeadlineTimer>
#include <QList>
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

namespace {

// Winsock for the whole test program.
struct TWinsock {
    TWinsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~TWinsock() { WSACleanup(); }
};

} // namespace

TClockChannel::TClockChannel(int port) {
    // A function-local static, so WSAStartup runs once, before the first socket, and WSACleanup
    // runs at program exit.
    static const TWinsock winsock;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(u_short(port));
    // A socket that cannot connect is closed and replaced by INVALID_SOCKET, so IsOpen reports
    // false and a later Ask fails at its send.
    if (s != INVALID_SOCKET &&
        connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
    // A clock that stops answering fails the case within 5 s, as the Linux client does.
    const DWORD timeout = 5000;
    // On Windows SO_RCVTIMEO takes a DWORD in milliseconds, so a recv that waits longer than 5000
    // ms fails.
    if (s != INVALID_SOCKET)
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout),
                   sizeof timeout);
    FSocket = s;
}

TClockChannel::~TClockChannel() {
    if (IsOpen())
        closesocket(FSocket);
}

bool TClockChannel::IsOpen() const {
    return FSocket != INVALID_SOCKET;
}

QByteArray TClockChannel::Ask(const QByteArray &command) {
    const QByteArray line = command + '\n';
    if (send(FSocket, line.constData(), int(line.size()), 0) != line.size())
        return {};
    // Reads until a whole line is buffered; with "ok\nok 41\n" buffered, this Ask returns "ok" and
    // "ok 41\n" stays for the next one.
    while (!FPending.contains('\n')) {
        char buf[4096];
        const int n = recv(FSocket, buf, sizeof buf, 0);
        // A timeout or error gives a negative n and a closed peer gives 0; either returns "", and
        // a partial line stays in FPending.
        if (n <= 0)
            return {};
        FPending.append(buf, n);
    }
    const qsizetype end = FPending.indexOf('\n');
    const QByteArray answer = FPending.left(end);
    FPending.remove(0, end + 1);
    return answer;
}

bool MessageWaiting() {
    // The high word of GetQueueStatus lists the message kinds now in the queue, masked here to
    // posted messages.
    return HIWORD(GetQueueStatus(QS_POSTMESSAGE)) != 0;
}

bool WaitForPostedMessage() {
    const QDeadlineTimer deadline(5000);
    while (!MessageWaiting()) {
        if (deadline.hasExpired())
            return false;
        // Wakes on a posted message, even one already seen, and takes none from the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(deadline.remainingTime()), QS_POSTMESSAGE,
                                    MWMO_INPUTAVAILABLE);
    }
    return true;
}

QList<int> LineSettingsOf(const char *port) {
    // The "\\.\" prefix opens the port by its device name.
    const HANDLE h =
        CreateFileA((QByteArray("\\\\.\\") + port).constData(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool read = GetCommState(h, &dcb);
    CloseHandle(h);
    if (!read)
        return {};
    // Returned in this order: baud rate, data bits, parity, stop bits.
    return {int(dcb.BaudRate), int(dcb.ByteSize), int(dcb.Parity), int(dcb.StopBits)};
}
