// The line-settings record translated to termios, and received input decoded. A
// pseudo-terminal forces 8 data bits and no parity and sends no breaks, so what a device test
// cannot see is checked here on the translation itself.

#include "TermiosSpeed.h"
#include "serial/CPort.h"
#include "serial/CPortRecords.h"
#include "serial/CPortStored.h"
#include "serial/CPort_posix.h"

#include <QtTest>
#include <cstring>

// Checks two things: how the clock line's settings record is translated into termios, and how
// received input marked by PARMRK is decoded. Each lineOptions row changes one field of a fresh
// clock-line record. It translates the record into a termios that starts either all clear or all
// set, then compares only the bits under that row's masks. markedInputIsDecoded feeds reads in
// order to TakeMarkedInput, which shares one pending buffer across the calls. Q_DECLARE_METATYPE
// lets DCB travel in a QTest data column.
Q_DECLARE_METATYPE(DCB)

namespace {

// The record of the clock line: 4800 baud, 8N1, no flow control, XON 17, XOFF 19.
DCB ClockLine() {
    // Each call builds a new TComPort, so a change made by one row never reaches the next.
    TComPort port;
    SetStoredSettings(port);
    return BuildDCB(port);
}

// Every flag and control character on, or all off: the translation has to set what it needs
// and clear what it must, whatever the device held before.
termios Translated(const DCB &dcb, bool allOn) {
    termios settings;
    // Filling with 0xff sets every flag, control character and speed field, so any bit the
    // translation fails to clear shows up as set.
    std::memset(&settings, allOn ? 0xff : 0, sizeof settings);
    DcbToTermios(dcb, settings);
    return settings;
}

// Each change becomes two rows, one per starting fill. A mask of 0 checks nothing: for "5 data
// bits", c_iflag & 0 equals 0 whatever the translation wrote.
void AddLineRow(const char *name, void (*change)(DCB &), tcflag_t cflagMask, tcflag_t cflag,
                tcflag_t iflagMask, tcflag_t iflag) {
    DCB dcb = ClockLine();
    change(dcb);
    for (const bool allOn : {false, true})
        QTest::addRow("%s, from all %s", name, allOn ? "on" : "off")
            << dcb << allOn << cflagMask << cflag << iflagMask << iflag;
}

// CMSPAR is in the mask, so odd and even parity must clear it while mark and space must set it.
constexpr tcflag_t ParityBits = PARENB | PARODD | CMSPAR;
// IXANY is in the mask but no row expects it, so every row that checks software flow requires it
// off.
constexpr tcflag_t SoftwareFlow = IXON | IXOFF | IXANY;
// INPCK marks a byte with a parity error (PARMRK is always on); IGNPAR would drop it.
constexpr tcflag_t ParityInput = INPCK | IGNPAR;

} // namespace

class TestComTermios : public QObject {
    Q_OBJECT

private slots:
    void everyLineIsRawAndLocal_data() {
        QTest::addColumn<bool>("allOn");
        QTest::newRow("from all off") << false;
        QTest::newRow("from all on") << true;
    }
    void everyLineIsRawAndLocal() {
        QFETCH(bool, allOn);
        const termios settings = Translated(ClockLine(), allOn);
        // CLOCAL makes the line ignore modem control lines, and CREAD turns the receiver on.
        QCOMPARE(settings.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        QCOMPARE(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), tcflag_t(0));
        QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));
        // A break is dropped, not read as a 0; PARMRK makes the line discipline drop the ones
        // a driver hands over flagged.
        QCOMPARE(settings.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL),
                 tcflag_t(IGNBRK | PARMRK));
        // VMIN 1 with VTIME 0 makes a read wait for at least one byte and use no timer.
        QCOMPARE(int(settings.c_cc[VMIN]), 1);
        QCOMPARE(int(settings.c_cc[VTIME]), 0);
        QCOMPARE(int(settings.c_cc[VSTART]), 17);
        QCOMPARE(int(settings.c_cc[VSTOP]), 19);
        QCOMPARE(cfgetospeed(&settings), speed_t(B4800));
        QCOMPARE(cfgetispeed(&settings), speed_t(B4800));
        QCOMPARE(KernelInputSpeed(settings), speed_t(B4800));
    }

    void lineOptions_data() {
        QTest::addColumn<DCB>("dcb");
        QTest::addColumn<bool>("allOn");
        QTest::addColumn<tcflag_t>("cflagMask");
        QTest::addColumn<tcflag_t>("cflag");
        QTest::addColumn<tcflag_t>("iflagMask");
        QTest::addColumn<tcflag_t>("iflag");
        // 8N1 without flow control: CS8, and no parity, CSTOPB, CRTSCTS, software flow or parity
        // input flags.
        AddLineRow(
            "clock line 8N1", [](DCB &) {}, CSIZE | ParityBits | CSTOPB | CRTSCTS, CS8,
            SoftwareFlow | ParityInput, 0);
        AddLineRow(
            "5 data bits", [](DCB &d) { d.ByteSize = 5; }, CSIZE, CS5, 0, 0);
        AddLineRow(
            "6 data bits", [](DCB &d) { d.ByteSize = 6; }, CSIZE, CS6, 0, 0);
        AddLineRow(
            "7 data bits", [](DCB &d) { d.ByteSize = 7; }, CSIZE, CS7, 0, 0);
        AddLineRow(
            "odd parity", [](DCB &d) { d.Parity = prOdd; }, ParityBits, PARENB | PARODD, 0, 0);
        AddLineRow(
            "even parity", [](DCB &d) { d.Parity = prEven; }, ParityBits, PARENB, 0, 0);
        // With CMSPAR, PARODD chooses mark parity and its absence chooses space.
        AddLineRow(
            "mark parity", [](DCB &d) { d.Parity = prMark; }, ParityBits, PARENB | CMSPAR | PARODD,
            0, 0);
        AddLineRow(
            "space parity", [](DCB &d) { d.Parity = prSpace; }, ParityBits, PARENB | CMSPAR, 0, 0);
        AddLineRow(
            "2 stop bits", [](DCB &d) { d.StopBits = sbTwoStopBits; }, CSTOPB, CSTOPB, 0, 0);
        AddLineRow(
            "CTS flow", [](DCB &d) { d.fOutxCtsFlow = 1; }, CRTSCTS, CRTSCTS, SoftwareFlow, 0);
        AddLineRow(
            "RTS handshake", [](DCB &d) { d.fRtsControl = rtsHandshake; }, CRTSCTS, CRTSCTS,
            SoftwareFlow, 0);
        // Raising RTS alone must not turn on hardware handshake, and this row leaves c_iflag
        // unchecked.
        AddLineRow(
            "RTS raised, no handshake", [](DCB &d) { d.fRtsControl = rtsEnable; }, CRTSCTS, 0, 0,
            0);
        // fOutX becomes IXON, which pauses output on a received XOFF; fInX becomes IXOFF, which
        // sends XOFF as input fills.
        AddLineRow(
            "XON/XOFF out", [](DCB &d) { d.fOutX = 1; }, CRTSCTS, 0, SoftwareFlow, IXON);
        AddLineRow(
            "XON/XOFF in", [](DCB &d) { d.fInX = 1; }, CRTSCTS, 0, SoftwareFlow, IXOFF);
        // With both INPCK and IGNPAR off, a byte with a parity error is neither marked nor
        // dropped.
        AddLineRow(
            "parity check only: a bad byte passes unchanged",
            [](DCB &d) {
                d.Parity = prEven;
                d.fParity = 1;
            },
            ParityBits, PARENB, ParityInput, 0);
        // INPCK makes PARMRK mark the bad byte, and the decoder then turns it into ErrorChar.
        AddLineRow(
            "parity check with replacement: a bad byte comes marked",
            [](DCB &d) {
                d.Parity = prEven;
                d.fParity = 1;
                d.fErrorChar = 1;
                d.ErrorChar = '?';
            },
            ParityBits, PARENB, ParityInput, INPCK);
        // Without fParity, ErrorChar alone turns on neither parity input flag.
        AddLineRow(
            "replacement without check",
            [](DCB &d) {
                d.fErrorChar = 1;
                d.ErrorChar = '?';
            },
            0, 0, ParityInput, 0);
    }
    void lineOptions() {
        QFETCH(DCB, dcb);
        QFETCH(bool, allOn);
        QFETCH(tcflag_t, cflagMask);
        QFETCH(tcflag_t, cflag);
        QFETCH(tcflag_t, iflagMask);
        QFETCH(tcflag_t, iflag);
        const termios settings = Translated(dcb, allOn);
        QCOMPARE(settings.c_cflag & cflagMask, cflag);
        QCOMPARE(settings.c_iflag & iflagMask, iflag);
    }

    void markedInputIsDecoded_data() {
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QByteArray>("data");
        // Under PARMRK, a byte with an error arrives as 0xFF 0x00 followed by the byte, and a data
        // 0xFF arrives as 0xFF 0xFF.
        const QByteArray mark("\xFF\x00", 2);
        QTest::newRow("plain bytes, zeros among them")
            << QByteArrayList{QByteArray("a\0z", 3)} << QByteArray("a\0z", 3);
        QTest::newRow("a data 0xFF comes doubled")
            << QByteArrayList{"a\xFF\xFFz"} << QByteArray("a\xFFz");
        QTest::newRow("a run of 0xFF")
            << QByteArrayList{"\xFF\xFF\xFF\xFF\xFF\xFF"} << QByteArray("\xFF\xFF\xFF");
        // 'x' follows a mark, so "a", mark, "x", "z" decodes to "a?z".
        QTest::newRow("a byte with an error reads as the replacement")
            << QByteArrayList{"a" + mark + "xz"} << QByteArray("a?z");
        QTest::newRow("a marked 0 reads as the replacement")
            << QByteArrayList{mark + QByteArray(1, '\0')} << QByteArray("?");
        QTest::newRow("a doubled 0xFF cut between reads")
            << QByteArrayList{"a\xFF", "\xFFz"} << QByteArray("a\xFFz");
        // The lone 0xFF waits in pending until the next read supplies 0x00 and 'x'; together they
        // decode to '?', and "z" follows.
        QTest::newRow("a mark cut after its first byte")
            << QByteArrayList{"\xFF", mark.mid(1) + "x", "z"} << QByteArray("?z");
        QTest::newRow("a mark cut before its byte")
            << QByteArrayList{mark, "xz"} << QByteArray("?z");
        // 0xFF followed by 'z' is neither a doubling nor a mark, so both bytes pass through.
        QTest::newRow("0xFF before a byte that makes no mark")
            << QByteArrayList{"\xFFz"} << QByteArray("\xFFz");
    }
    void markedInputIsDecoded() {
        QFETCH(QByteArrayList, reads);
        QFETCH(QByteArray, data);
        // pending carries an incomplete sequence from one read into the next.
        std::string pending, decoded;
        for (const QByteArray &read : reads)
            TakeMarkedInput(read.toStdString(), pending, '?', decoded);
        QCOMPARE(QByteArray::fromStdString(decoded), data);
        // Every row ends on a complete sequence, so nothing may be left waiting.
        QCOMPARE(pending, std::string());
    }
};

QTEST_GUILESS_MAIN(TestComTermios)
#include "tst_comtermios.moc"
