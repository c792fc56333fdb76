/*
 * Drives a VirtualClock in-process through its pseudo-terminal, with LineClient acting as the
 * upload program. It wakes the clock with a CAN, sends framed packets and reads the single-byte
 * answers, then checks the clock's own records of packets, answers, timed bytes and the hex log.
 * Options set before construction script the behaviour: wake-up timing, NAKs, CAN, silence, a
 * responder, pacing, and the reverse direction in which the clock hands records over and waits for
 * ACKs. Expected answers are waited for up to 5 s; absent ones are checked as 100 ms of silence.
 */
#include "LineClient.h"
#include "tools/VirtualClock.h"

#include <QtTest>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using VC = VirtualClock;

namespace {

std::string Bytes(const char *hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    return std::string(b.constData(), std::size_t(b.size()));
}

QByteArray Hex(const std::string &bytes) {
    // Lower-case hex with a blank between bytes, so a failed QCOMPARE prints readable byte lists.
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toHex(' ');
}

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// "A", "N", "C", "AC", or "-" for silence.
QString Letters(const std::string &answer) {
    if (answer.empty())
        return "-";
    QString out;
    for (const char c : answer)
        out += c == VC::ACK ? 'A' : c == VC::NAK ? 'N' : c == VC::CAN ? 'C' : '?';
    return out;
}

// How long the line must stay quiet where no answer is due. An expected answer is waited
// for up to seconds instead.
constexpr auto Silence = 100ms;

// Wakes the clock as the program does and checks it answered.
bool WakeUp(LineClient &line) {
    return line.Write(Bytes("18")) && line.Read(1) == Bytes("06");
}

const std::string P0 = VC::Frame(Bytes("43 01 02"));
const std::string P1 = VC::Frame(Bytes("4E 00 01 41 4E 4E 45 20 20 20 20"));
const std::string P2 = VC::Frame(Bytes("43 05 06"));

} // namespace

class TestVirtualClock : public QObject {
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void wakeUp_data();
    void wakeUp();
    void packetAnswers_data();
    void packetAnswers();
    void sessionRecordAndLog();
    void ackSentBeforeAnyCan();
    void responderAndDelay();
    void pacing();
    void unplugHangsUpTheLine();
    void linkFollowsClockLifetime();
    void handOverWaitsForEveryAck();
    void handOverStopsWithoutAnAck();
    void recordsParse_data();
    void recordsParse();
};

void TestVirtualClock::checksum_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("ok");
    const auto add = [](const char *name, const std::string &p, bool ok) {
        QTest::newRow(name) << QByteArray(p.data(), qsizetype(p.size())) << ok;
    };
    // In the accepted record rows, the bytes after the first value, ETX and checksum included, sum
    // to 0 mod 256: 01+02+03+FA = 0x100.
    add("record", Bytes("02 43 01 02 03 FA"), true);
    add("empty record", Bytes("02 03 FD"), true);
    add("lone value is outside the sum", Bytes("02 05 03 FD"), true);
    // FF + FE + 03 = 0x200, which wraps to 0, so the checksum byte 00 is accepted.
    add("sum wraps to checksum 0", Bytes("02 00 FF FE 03 00"), true);
    add("plain line, no STX", Bytes("01 02 03 FB"), true);
    add("closing line", Bytes("03 FD"), true);
    add("checksum off by one", Bytes("02 43 01 02 03 FB"), false);
    // 43+01+02+03 = 0x49, so a sum that took in the first value would want B7; the refusal shows
    // that the first value is left out. STX likewise would want F8.
    add("first value summed too", Bytes("02 43 01 02 03 B7"), false);
    add("STX summed too", Bytes("02 43 01 02 03 F8"), false);
    add("no ETX before checksum", Bytes("02 43 01 02 04 F9"), false);
    add("too short", Bytes("02 FD"), false);
}

// The clock's test, and Frame() making what it accepts (tests build packets with Frame).
void TestVirtualClock::checksum() {
    QFETCH(QByteArray, packet);
    QFETCH(bool, ok);
    const std::string bytes(packet.constData(), std::size_t(packet.size()));
    QCOMPARE(VC::ChecksumOk(bytes), ok);
    // Only accepted packets are rebuilt with Frame; refused ones have no round trip to check.
    if (!ok)
        return;
    const bool record = bytes.front() == VC::STX;
    // A record loses STX at the front and ETX and checksum at the back, so 02 43 01 02 03 FA
    // leaves 43 01 02. A plain line loses only ETX and checksum, so 01 02 03 FB leaves 01 02.
    const std::string data = bytes.substr(record ? 1 : 0, bytes.size() - (record ? 3 : 2));
    QCOMPARE(Hex(VC::Frame(data, record)), Hex(bytes));
}

void TestVirtualClock::wakeUp_data() {
    QTest::addColumn<int>("atCan");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<int>("cans");
    QTest::addColumn<int>("ackedCan"); // 1-based; 0 = never
    QTest::newRow("first CAN") << 1 << 0 << 3 << 1;
    QTest::newRow("third CAN") << 3 << 0 << 4 << 3;
    // CANs every 200 ms: the third is 100 ms before the switch, the fourth 100 ms after.
    QTest::newRow("switched on after 500 ms") << 1 << 500 << 5 << 4;
    QTest::newRow("never") << 0 << 0 << 3 << 0;
}

void TestVirtualClock::wakeUp() {
    QFETCH(int, atCan);
    QFETCH(int, afterMs);
    QFETCH(int, cans);
    QFETCH(int, ackedCan);
    VC::Options options;
    options.wakeAtCan = atCan;
    options.wakeAfter = VC::Ms(afterMs);
    VC clock(options);
    LineClient line(clock.SlavePath());
    QVERIFY(line.IsOpen());
    int acked = 0;
    // Stops at the first ACK. The row's ACKed CAN waits up to 5 s for it, and every other CAN must
    // meet 100 ms of silence.
    for (int k = 1; k <= cans && acked == 0; ++k) {
        // CAN k goes at (k-1)·200 ms after the clock's start, so wakeAfter is measured on the same
        // grid as the CANs.
        std::this_thread::sleep_until(clock.StartTime() + (k - 1) * 200ms);
        QVERIFY(line.Write(Bytes("18")));
        const std::string answer = k == ackedCan ? line.Read(1) : line.ReadFor(Silence);
        QVERIFY2(answer.empty() || answer == Bytes("06"), Hex(answer).constData());
        if (!answer.empty())
            acked = k;
    }
    QCOMPARE(acked, ackedCan);
    QCOMPARE(clock.Woken(), ackedCan > 0);
    // Once woken, the clock holds only the CANs up to the ACKed one; unwoken, it holds every CAN
    // sent.
    QCOMPARE(int(clock.WakeCans().size()), ackedCan > 0 ? ackedCan : cans);
    // The wake-up ACK is the only answer on record.
    QCOMPARE(int(clock.Answers().size()), ackedCan > 0 ? 1 : 0);
}

void TestVirtualClock::packetAnswers_data() {
    QTest::addColumn<int>("nakTimes");
    QTest::addColumn<int>("nakPackets");
    QTest::addColumn<int>("canAfter");
    QTest::addColumn<int>("silentFrom");
    QTest::addColumn<bool>("badFirst");
    QTest::addColumn<QString>("answers"); // per packet, each sending's answer
    QTest::newRow("good packets are acked") << 0 << 1 << -1 << -1 << false << "A|A|A";
    QTest::newRow("bad checksum is nakked every time")
        << 0 << 1 << -1 << -1 << true << "N N N N N N|A|A";
    QTest::newRow("two NAKs, then ACK") << 2 << 1 << -1 << -1 << false << "N N A|A|A";
    QTest::newRow("a NAK for the first two packets") << 1 << 2 << -1 << -1 << false << "N A|N A|A";
    QTest::newRow("CAN after packet 1") << 0 << 1 << 1 << -1 << false << "A|AC";
    QTest::newRow("silent from packet 1") << 0 << 1 << -1 << 1 << false << "A|-|-";
}

// The client sends as the row's answers say, as the program would: a packet again after each
// NAK, nothing after a CAN.
void TestVirtualClock::packetAnswers() {
    QFETCH(int, nakTimes);
    QFETCH(int, nakPackets);
    QFETCH(int, canAfter);
    QFETCH(int, silentFrom);
    QFETCH(bool, badFirst);
    QFETCH(QString, answers);
    VC::Options options;
    // The values follow the script's member order; -1 turns canAfter and silentFrom off, as the
    // first row shows.
    options.script = {nakTimes, nakPackets, canAfter, silentFrom, 0ms};
    VC clock(options);
    LineClient line(clock.SlavePath());
    QVERIFY(WakeUp(line));

    std::string bad = P0;
    // Raising the checksum byte by one makes P0 fail its check, as the "checksum off by one" row
    // shows; the row resends it six times and expects a NAK each time.
    bad.back() = char(bad.back() + 1);
    const std::vector<std::string> packets = {badFirst ? bad : P0, P1, P2};
    QStringList seen;
    std::vector<std::pair<int, int>> sendings;
    const QStringList expected = answers.split('|');
    for (int index = 0; index < int(expected.size()); ++index) {
        QStringList perPacket;
        const QStringList copies = expected[index].split(' ');
        // Each blank-separated answer is one sending of the same packet, so "N N A" sends packet 0
        // three times.
        for (int attempt = 0; attempt < int(copies.size()); ++attempt) {
            QVERIFY(line.Write(packets[std::size_t(index)]));
            const QString &due = copies[attempt];
            // A due answer's letter count is its byte count: "AC" waits for 2 bytes.
            perPacket << Letters(due == "-" ? line.ReadFor(Silence)
                                            : line.Read(std::size_t(due.size())));
            sendings.push_back({index, attempt});
        }
        seen << perPacket.join(' ');
    }
    QCOMPARE(seen.join('|'), answers);
    // After the last answer the line must stay silent, so no extra ACK or CAN was sent.
    QCOMPARE(Hex(line.ReadFor(Silence)), QByteArray());

    const std::vector<VC::Packet> heard = clock.Packets();
    // Every sending is recorded in send order, with the packet's index and its 0-based attempt.
    QCOMPARE(heard.size(), sendings.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        QCOMPARE(heard[i].index, sendings[i].first);
        QCOMPARE(heard[i].attempt, sendings[i].second);
        QCOMPARE(Hex(heard[i].bytes), Hex(packets[std::size_t(sendings[i].first)]));
    }
}

// A whole upload's worth of bytes: what is recorded and how the hex log tells it.
void TestVirtualClock::sessionRecordAndLog() {
    VC clock;
    LineClient line(clock.SlavePath());
    QVERIFY(WakeUp(line));
    QVERIFY(line.Write(Bytes("18"))); // late wake-up CAN
    // A CAN after the wake-up is ignored rather than answered; waiting for the count lets the
    // clock read it before the silence check.
    QVERIFY(clock.WaitFor([&] { return clock.IgnoredCans() == 1; }, 2s));
    QCOMPARE(Hex(line.ReadFor(Silence)), QByteArray());
    const std::string plain = VC::Frame(Bytes("01 02"), false);
    // The same line twice is two packets once the first was acked.
    for (const std::string &p : {P0, P0, plain, Bytes("18 03 FD")}) {
        QVERIFY(line.Write(p));
        QCOMPARE(Hex(line.Read(1)), QByteArray("06"));
    }

    const std::vector<VC::Packet> packets = clock.Packets();
    QCOMPARE(packets.size(), std::size_t(4));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(std::pair(packets[i].index, packets[i].attempt), std::pair(i, 0));
    QVERIFY(packets[1].record && !packets[2].record && !packets[3].record);
    QCOMPARE(Hex(packets[3].bytes), QByteArray("03 fd"));
    QVERIFY(packets[3].closing && !packets[2].closing && packets[3].checksumOk);
    QCOMPARE(clock.ClosingCans(), 1);
    QCOMPARE(clock.WakeCans().size(), std::size_t(1));
    // Received holds every byte in arrival order, both CANs at the front.
    QCOMPARE(Hex(clock.Received()), Hex(Bytes("18 18") + P0 + P0 + plain + Bytes("18 03 FD")));
    const std::vector<VC::TimedByte> timed = clock.ReceivedBytes();
    QVERIFY(std::is_sorted(timed.begin(), timed.end(),
                           [](const auto &a, const auto &b) { return a.time < b.time; }));

    const QString log = QString::fromStdString(clock.HexLog());
    for (const char *expected : {"rx  18 ", "wake-up CAN #1, answered", "tx  06 ", "wake-up ACK",
                                 "late wake-up CAN", "rx  02 43 01 02 03 FA ", "packet #0 ok",
                                 "ACK to packet #0", "closing CAN", "rx  03 FD ", "packet #3 ok"})
        QVERIFY2(log.contains(expected), expected);
    // The closing CAN must be logged before the closing line, in the order the two came.
    QVERIFY(log.indexOf("closing CAN") < log.indexOf("rx  03 FD"));
    QTemporaryDir dir;
    const QString path = dir.filePath("clock.log");
    QVERIFY(clock.WriteHexLog(path.toStdString()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The written file must hold exactly the in-memory log, read back as Latin-1.
    QCOMPARE(QString::fromLatin1(file.readAll()), log);
}

// The program may see an ACK before its first CAN; the clock is then in its data phase.
void TestVirtualClock::ackSentBeforeAnyCan() {
    VC::Options options;
    // With wakeAtCan 0 no CAN is answered, as in the "never" wake-up row, so only the Send below
    // can wake the clock.
    options.wakeAtCan = 0;
    VC clock(options);
    LineClient line(clock.SlavePath());
    clock.Send(Bytes("06"));
    QCOMPARE(Hex(line.Read(1)), QByteArray("06"));
    QVERIFY(clock.Woken());
    QVERIFY(line.Write(P0));
    QCOMPARE(Hex(line.Read(1)), QByteArray("06"));
    QCOMPARE(clock.WakeCans().size(), std::size_t(0));
    // Answers counts the ACK given to Send as well as the packet's ACK.
    QCOMPARE(clock.Answers().size(), std::size_t(2));
}

void TestVirtualClock::responderAndDelay() {
    VC::Options options;
    // The responder decides the answers: a NAK at once to a first sending, an ACK 150 ms after a
    // re-send.
    options.responder = [](const VC::Packet &p) -> VC::Reply {
        if (p.attempt == 0)
            return {Bytes("15"), 0ms};
        return {Bytes("06"), 150ms};
    };
    VC clock(options);
    LineClient line(clock.SlavePath());
    QVERIFY(WakeUp(line));
    QVERIFY(line.Write(P1));
    QCOMPARE(Hex(line.Read(1)), QByteArray("15"));
    const Clock::time_point resent = Clock::now();
    QVERIFY(line.Write(P1));
    LineClient::Arrival arrival;
    QCOMPARE(Hex(line.Read(1, 5s, &arrival)), QByteArray("06"));
    // arrival.first is when the ACK was read; 140 rather than 150 ms allows for timer slack.
    QVERIFY2(MsBetween(resent, arrival.first) >= 140, "answer came before its delay");
    QCOMPARE(clock.Packets().back().attempt, 1);
}

// Generous bounds: 4800 bit/s makes 49 bytes take 102 ms and 24 bytes 50 ms.
void TestVirtualClock::pacing() {
    VC::Options options;
    options.pace = true;
    VC clock(options);
    LineClient line(clock.SlavePath());
    QVERIFY(WakeUp(line));
    // Frame adds STX, ETX and checksum, so 46 data bytes make a 49-byte packet.
    const std::string big = VC::Frame(std::string(46, 'x'));
    const Clock::time_point written = Clock::now();
    QVERIFY(line.Write(big));
    QCOMPARE(Hex(line.Read(1)), QByteArray("06"));
    const std::vector<VC::TimedByte> timed = clock.ReceivedBytes();
    // One more byte for the wake-up CAN, so timed[1] is the packet's first byte.
    QCOMPARE(timed.size(), 1 + big.size());
    // From first to last of 49 bytes is 48 byte times, 48·10 bits at 4800 bit/s = 100 ms; 85
    // allows slack.
    QVERIFY(MsBetween(timed[1].time, timed.back().time) >= 85);
    QVERIFY(MsBetween(written, clock.Answers().back().time) >= 95);

    clock.Send(std::string(24, 'y'));
    LineClient::Arrival arrival;
    QCOMPARE(line.Read(24, 5s, &arrival), std::string(24, 'y'));
    // 24 bytes take 50 ms paced, so a span of at least 35 ms shows they were not sent at once.
    QVERIFY(MsBetween(arrival.first, arrival.last) >= 35);
}

void TestVirtualClock::unplugHangsUpTheLine() {
    QTemporaryDir dir;
    VC::Options options;
    options.linkPath = dir.filePath("clock").toStdString();
    VC clock(options);
    LineClient line(clock.SlavePath());
    QVERIFY(WakeUp(line));
    clock.Unplug();
    pollfd p{line.Fd(), POLLIN, 0};
    QCOMPARE(poll(&p, 1, 2000), 1);
    QVERIFY(p.revents & POLLHUP);
    char c;
    // read returning 0 is end of file on the hung-up line, and a write then fails with EIO.
    QCOMPARE(read(line.Fd(), &c, 1), ssize_t(0));
    QVERIFY(!line.Write(Bytes("18")));
    QCOMPARE(errno, EIO);
    // Unplug also removes the link.
    QVERIFY(!QFileInfo::exists(QString::fromStdString(options.linkPath)));
    clock.Send(Bytes("06")); // harmless once unplugged
    // Only the wake-up CAN was received; neither the failed write nor the Send added a byte.
    QCOMPARE(Hex(clock.Received()), QByteArray("18"));
}

void TestVirtualClock::linkFollowsClockLifetime() {
    QTemporaryDir dir;
    const QString link = dir.filePath("clock");
    // A dangling link that a crashed run could leave; the clock must replace it with one to its
    // own slave path.
    QVERIFY(QFile::link("/nonexistent/left-by-a-crash", link));
    {
        VC::Options options;
        options.linkPath = link.toStdString();
        VC clock(options);
        QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromStdString(clock.SlavePath()));
        LineClient line(clock.LinkPath());
        QVERIFY(WakeUp(line));
    }
    // Destroying the clock removes the link.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Each item goes only once every ETX and CAN in the one before has had its ACK.
void TestVirtualClock::handOverWaitsForEveryAck() {
    VC::Options options;
    const std::string inner3 = Bytes("02 48 03 05 03 10"); // a data byte 3: two ACKs due
    options.records = {Bytes("18"), inner3, Bytes("02 54 01 03 FC")};
    VC clock(options);
    LineClient line(clock.SlavePath());
    QCOMPARE(line.ReadFor(Silence), std::string()); // waits for StartFetch
    clock.StartFetch();
    QCOMPARE(Hex(line.Read(1)), QByteArray("18"));
    QVERIFY(line.Write(Bytes("06")));
    // After the CAN's ACK the whole second record comes; the clock then waits for a second ACK,
    // because the record holds a data byte 03 besides its ETX.
    QCOMPARE(Hex(line.Read(inner3.size())), Hex(inner3));
    QVERIFY(line.Write(Bytes("06")));
    // One ACK covers only the data byte 03, so the last record must not come yet.
    QCOMPARE(line.ReadFor(Silence), std::string());
    QVERIFY(line.Write(Bytes("06")));
    QCOMPARE(Hex(line.Read(5)), QByteArray("02 54 01 03 fc"));
    QVERIFY(!clock.Fetch().done);
    QVERIFY(line.Write(Bytes("06")));
    QVERIFY(clock.WaitFor([&] { return clock.Fetch().done; }, 2s));
    QCOMPARE(clock.Fetch().sent, 3);
    // Four ACKs: one for the CAN, two for the inner record, one for the last record.
    QCOMPARE(clock.Fetch().acks, 4);
    QVERIFY(!clock.Woken()); // the hand-over is no upload wake-up
}

void TestVirtualClock::handOverStopsWithoutAnAck() {
    VC::Options options;
    options.records = VC::SampleRecords();
    // fetchAfter starts the hand-over on its own, here at once, so StartFetch is not called.
    options.fetchAfter = 0ms;
    // No ACK comes within 100 ms of the first CAN, so the clock gives up after one item.
    options.ackTimeout = 100ms;
    VC clock(options);
    LineClient line(clock.SlavePath());
    QCOMPARE(Hex(line.Read(1)), QByteArray("18"));
    QVERIFY(clock.WaitFor([&] { return clock.Fetch().gaveUp; }, 2s));
    QCOMPARE(line.ReadFor(Silence), std::string()); // no record follows, nothing is sent again
    QCOMPARE(clock.Fetch().sent, 1);
    QVERIFY(clock.Summary().find("stopped: no ACK") != std::string::npos);
}

void TestVirtualClock::recordsParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("items"); // hex, items split by '|'; "error" when refused
    // Decimal values become bytes: 84 is 0x54 and 201 is 0xC9.
    QTest::newRow("commas") << "2,84,0,3,201\n" << QByteArray("02540003c9");
    // Blanks and tabs separate values too, CR LF ends a line, and the last line needs no newline.
    // Each line is one item, so 24 gives 18 and "2 72 1 3 77" gives 02 48 01 03 4D.
    QTest::newRow("blanks, CR LF, no end") << "24\r\n2 72  1\t3 77" << QByteArray("18|02480103 4d");
    QTest::newRow("comments and empty lines") << "# time\n\n  \n0,255\n" << QByteArray("00ff");
    // A value above 255, a non-number or a sign makes ParseRecords throw invalid_argument.
    QTest::newRow("256") << "2,256,3" << QByteArray("error");
    QTest::newRow("not a number") << "2,x,3" << QByteArray("error");
    QTest::newRow("sign") << "2,-1,3" << QByteArray("error");
}

void TestVirtualClock::recordsParse() {
    QFETCH(QString, text);
    QFETCH(QByteArray, items);
    QByteArray got;
    try {
        for (const std::string &item : VC::ParseRecords(text.toStdString()))
            got += (got.isEmpty() ? "" : "|") + Hex(item).replace(' ', "");
    } catch (const std::invalid_argument &) {
        got = "error";
    }
    QCOMPARE(got, QByteArray(items).replace(' ', ""));
}

QTEST_GUILESS_MAIN(TestVirtualClock)
#include "tst_virtualclock.moc"
