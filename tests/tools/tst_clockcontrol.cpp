/*
 * Tests the clock's control channel, a loopback TCP line through which a test program resets the
 * clock's answer script, asks what the clock has received, sends bytes and unplugs the line. Each
 * test builds a ControlledClock, connects a ControlClient to its port and opens the clock's line
 * with LineClient. It then checks both the channel's answer text and what the line carries.
 * ControlClient writes one command per line and keeps any bytes after an answer's newline for the
 * next Ask.
 */
#include "LineClient.h"
#include "tools/ClockControl.h"

#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using VC = VirtualClock;

namespace {

// fromHex skips the blanks, so "43 01 02" gives three bytes.
std::string Bytes(const char *hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    return std::string(b.constData(), std::size_t(b.size()));
}

// A test program's end of the channel.
class ControlClient {
public:
    explicit ControlClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        // A failed connect closes the socket and leaves fd_ at -1, which IsOpen reports and every
        // test checks or trips over at once.
        if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ControlClient() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    // The answer line, or "" when none comes within 5 s.
    QByteArray Ask(const QByteArray &command) {
        const QByteArray line = command + '\n';
        if (write(fd_, line.constData(), std::size_t(line.size())) != line.size())
            return {};
        QDeadlineTimer deadline(5s);
        // A line already buffered by an earlier read is answered without reading. Each poll waits
        // only what is left of the 5 s, and a timeout, an error or a closed socket gives the empty
        // answer.
        while (!pending_.contains('\n')) {
            pollfd p{fd_, POLLIN, 0};
            char buf[256];
            const ssize_t n =
                poll(&p, 1, int(deadline.remainingTime())) == 1 ? read(fd_, buf, sizeof buf) : 0;
            if (n <= 0)
                return {};
            pending_.append(buf, n);
        }
        const qsizetype end = pending_.indexOf('\n');
        const QByteArray answer = pending_.left(end);
        // Drops the answer and its newline but keeps anything after them for the next Ask.
        pending_.remove(0, end + 1);
        return answer;
    }

private:
    int fd_ = -1;
    QByteArray pending_;
};

// A clock with its channel, as `rz8-virtual-clock --nak 1 --control 0` makes them.
struct ControlledClock {
    // Control is given Clock, so Clock must stay declared above it, because members are built in
    // declaration order. The arguments are the command line that a bare reset returns to, which is
    // why they repeat nakTimes = 1.
    ControlledClock() : Control(Clock, {"--nak", "1"}, 0) {}
    VC Clock{[] {
        VC::Options options;
        options.linkPath.clear();
        options.script.nakTimes = 1;
        return options;
    }()};
    ClockControl Control;
};

// Framed as 02 43 01 02 03 FA, the record row that the checksum tests accept.
const std::string Packet = VC::Frame(Bytes("43 01 02"));

} // namespace

class TestClockControl : public QObject {
    Q_OBJECT
private slots:
    void resetScriptsTheAnswers_data();
    void resetScriptsTheAnswers();
    void receivedIsWhatCameSinceTheReset();
    void sendAndUnplugReachTheLine();
    void refusalsLeaveTheChannelOpen_data();
    void refusalsLeaveTheChannelOpen();
};

// The answers to a wake-up CAN, then to a packet sent twice; "-" where none comes.
void TestClockControl::resetScriptsTheAnswers_data() {
    QTest::addColumn<QByteArray>("reset");
    QTest::addColumn<QByteArray>("wakeUp");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("back to the command line's one NAK")
        << QByteArray("reset") << QByteArray("06") << QByteArray("15") << QByteArray("06");
    QTest::newRow("no NAK") << QByteArray("reset --nak 0") << QByteArray("06") << QByteArray("06")
                            << QByteArray("06");
    QTest::newRow("two NAKs") << QByteArray("reset --nak=2") << QByteArray("06") << QByteArray("15")
                              << QByteArray("15");
    QTest::newRow("silent from the first packet")
        << QByteArray("reset --silent-from 0") << QByteArray("06") << QByteArray("-")
        << QByteArray("-");
    // The ACK to packet 0 is followed by a CAN, so "0618" reads two bytes; the second packet is
    // still ACKed.
    QTest::newRow("CAN after the first packet")
        << QByteArray("reset --nak 0 --can-after 0") << QByteArray("06") << QByteArray("0618")
        << QByteArray("06");
    QTest::newRow("no wake-up") << QByteArray("reset --no-wake") << QByteArray("-")
                                << QByteArray("-") << QByteArray("-");
}

void TestClockControl::resetScriptsTheAnswers() {
    QFETCH(QByteArray, reset);
    QFETCH(QByteArray, wakeUp);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    ControlledClock clock;
    ControlClient control(clock.Control.Port());
    QVERIFY(control.IsOpen());
    LineClient line(clock.Clock.SlavePath());
    // The clock is first used as started, so the reset has something to undo.
    QVERIFY(line.Write(Bytes("18")));
    QCOMPARE(line.Read(1), Bytes("06"));
    // The reset must leave the clock unwoken, so the next CAN is answered as a wake-up again.
    QCOMPARE(control.Ask(reset), QByteArray("ok"));
    QVERIFY(!clock.Clock.Woken());

    // Half the hex length is the byte count to wait for, so "0618" waits for 2 bytes. "-" instead
    // needs 150 ms of silence and returns "-" only then.
    const auto answer = [&line](const QByteArray &expected) {
        if (expected == "-")
            return QByteArray(line.ReadFor(150ms).empty() ? "-" : "unexpected bytes");
        const std::string got = line.Read(std::size_t(expected.size() / 2));
        return QByteArray(got.data(), qsizetype(got.size())).toHex();
    };
    QVERIFY(line.Write(Bytes("18")));
    QCOMPARE(answer(wakeUp), wakeUp);
    QVERIFY(line.Write(Packet));
    QCOMPARE(answer(first), first);
    QVERIFY(line.Write(Packet));
    QCOMPARE(answer(second), second);
}

void TestClockControl::receivedIsWhatCameSinceTheReset() {
    ControlledClock clock;
    ControlClient control(clock.Control.Port());
    LineClient line(clock.Clock.SlavePath());
    // Nothing has been received yet, so the answer is "ok " with its trailing blank.
    QCOMPARE(control.Ask("received"), QByteArray("ok "));
    QVERIFY(line.Write(Bytes("18")));
    QCOMPARE(line.Read(1), Bytes("06"));
    QVERIFY(line.Write(Packet));
    QCOMPARE(line.Read(1), Bytes("15"));
    // Received is every byte in order, the wake-up CAN included, as upper-case hex with no blanks.
    QCOMPARE(control.Ask("received"),
             "ok 18" + QByteArray::fromStdString(Packet).toHex().toUpper());
    // Bytes written before the reset are gone after it, whether the clock had read them or
    // they still waited on the line.
    QVERIFY(line.Write(Bytes("41 42")));
    QCOMPARE(control.Ask("reset"), QByteArray("ok"));
    QCOMPARE(control.Ask("received"), QByteArray("ok "));
    QVERIFY(line.Write(Bytes("43")));
    // The clock reads the line on its own, so the test waits until the one byte is recorded;
    // asking at once could find it still on the line.
    QVERIFY(clock.Clock.WaitFor([&] { return clock.Clock.Received().size() == 1; }, 2s));
    QCOMPARE(control.Ask("received"), QByteArray("ok 43"));
}

void TestClockControl::sendAndUnplugReachTheLine() {
    ControlledClock clock;
    LineClient line(clock.Clock.SlavePath());
    {
        ControlClient control(clock.Control.Port());
        // Digits may mix cases and byte pairs may run together: "41 4a4B" is three bytes.
        QCOMPARE(control.Ask("send 41 4a4B"), QByteArray("ok"));
        QCOMPARE(line.Read(3), Bytes("41 4A 4B"));
        QCOMPARE(control.Ask("unplug"), QByteArray("ok"));
        pollfd p{line.Fd(), POLLIN, 0};
        // Unplug hangs up the line, which poll reports on the open end as POLLHUP within 2 s.
        QCOMPARE(poll(&p, 1, 2000), 1);
        QVERIFY(p.revents & POLLHUP);
    }
    // The next client is served once the first has gone.
    ControlClient next(clock.Control.Port());
    QCOMPARE(next.Ask("received"), QByteArray("ok "));
}

void TestClockControl::refusalsLeaveTheChannelOpen_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("unknown") << QByteArray("wake") << QByteArray("error unknown command 'wake'");
    QTest::newRow("a start option in a reset")
        << QByteArray("reset --pace") << QByteArray("error --pace cannot change after the start");
    QTest::newRow("a bad value in a reset")
        << QByteArray("reset --nak x") << QByteArray("error --nak wants a whole number");
    QTest::newRow("not hex") << QByteArray("send 4G") << QByteArray("error 'G' is no hex digit");
    QTest::newRow("half a byte") << QByteArray("send 414") << QByteArray("error an odd number");
    // A bare send, with no bytes, is refused as an unknown command and not as empty hex.
    QTest::newRow("nothing to send") << QByteArray("send") << QByteArray("error unknown command");
}

void TestClockControl::refusalsLeaveTheChannelOpen() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, error);
    ControlledClock clock;
    ControlClient control(clock.Control.Port());
    LineClient line(clock.Clock.SlavePath());
    const QByteArray answer = control.Ask(command);
    // startsWith lets the answer carry detail after the expected text; the whole answer is printed
    // on failure.
    QVERIFY2(answer.startsWith(error), answer.constData());
    // The same connection must still take commands after the refusal, and send must still reach
    // the line.
    QCOMPARE(control.Ask("send 06"), QByteArray("ok"));
    QCOMPARE(line.Read(1), Bytes("06"));
}

QTEST_GUILESS_MAIN(TestClockControl)
#include "tst_clockcontrol.moc"
