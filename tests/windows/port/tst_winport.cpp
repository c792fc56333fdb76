// The port component over Win32, under wine, against virtual clocks on pseudo-terminals
// linked as COM ports. tst_winport.sh starts the clocks and names their control channels in
// RZ8_CLOCKS ("COM7=port,..."): COM7 unpaced, COM8 paced at 4800 bit/s, COM5 and COM6 to
// be unplugged once each; COM9 is missing; RZ8_HELD_PORT names a port another program holds,
// when there is one. Wine links COM1 and up to the machine's own serial ports (/dev/ttyS0...).

#include "ClockChannel.h"
#include "ComFailure.h"
#include "PortRecorder.h"
#include "RecordingHost.h"

#include <QtTest>
#include <map>
#include <numeric>

using namespace std::chrono_literals;

namespace {

// What OnRxChar saw, on whichever thread it ran.
struct TRxProbe {
    explicit TRxProbe(TComPort &port) {
        port.OnRxChar = [this, &port](QObject *, int count) {
            Counts << count;
            OnWindowThread = OnWindowThread && QThread::currentThread() == qApp->thread();
            std::string s;
            Read << port.ReadString(s, count);
            Received += QByteArray::fromStdString(s);
            if (During)
                During();
        };
    }
    QList<int> Counts;
    QList<int> Read;
    QByteArray Received;
    bool OnWindowThread = true;
    std::function<void()> During;
};

// A name record of three bytes: STX, 4E 01 02, ETX and its checksum on the wire.
const QByteArray NameLine = "<name>,78,1,2";
const QByteArray NamePacket = QByteArray::fromHex("024E010203FA");
const QByteArray ClosingLine = QByteArray::fromHex("1803FD");
const QByteArray WakeCan = QByteArray::fromHex("18");
// ERROR_NOT_READY: wine's word for a write to a line that has hung up (EIO).
constexpr int HungUp = 21;

} // namespace

class TestWinPort : public QObject {
    Q_OBJECT

    std::map<QString, std::unique_ptr<TClockChannel>> FClocks;
    QTemporaryDir FDir;

    TClockChannel &Clock(const QString &port) { return *FClocks.at(port); }

    // Uploads the header and `lines` to `port` with a recording host; the error, or "".
    QString Upload(TRecordingHost &host, const QByteArrayList &lines, const QString &port) {
        const QString path = FDir.filePath("import.RZ7");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return "cannot write the import file";
        file.write("<?xml?>\r\n<RZ7>\r\n\r\n\r\n" + lines.join("\r\n") + "\r\n");
        file.close();
        host.Transfer.AckTimeout = 400ms;
        return host.Run(QDir::toNativeSeparators(path).toStdString(), port.toStdString());
    }

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        for (const QString &entry :
             qEnvironmentVariable("RZ8_CLOCKS").split(',', Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split('=');
            auto channel = std::make_unique<TClockChannel>(parts.value(1).toInt());
            QVERIFY2(channel->IsOpen(), qPrintable("no control channel for " + entry));
            FClocks[parts.value(0)] = std::move(channel);
        }
        for (const char *port : {"COM7", "COM8", "COM5", "COM6"})
            QVERIFY2(FClocks.count(port), port);
    }

    void init() {
        for (const char *port : {"COM7", "COM8"})
            QCOMPARE(Clock(port).Ask("reset"), QByteArray("ok"));
    }

    // The stored settings reach the line: another handle reads them back.
    void openWithTheClocksSettings() {
        TComPort port;
        SetStoredSettings(port);
        PortRecorder recorder(port);
        port.SetPort("COM7");
        port.Open();
        QVERIFY(port.Connected());
        QCOMPARE(recorder.Only({"BeforeOpen", "AfterOpen", "link:Conn"}),
                 QStringList({"BeforeOpen", "link:Conn 1", "AfterOpen"}));
        // 4800 bit/s, 8 data bits, no parity (0), one stop bit (0).
        QCOMPARE(LineSettingsOf("COM7"), QList<int>({4800, 8, 0, 0}));
    }

    void openFailures_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("advice");
        QTest::newRow("missing port") << "COM9" << 2 << QString(); // ERROR_FILE_NOT_FOUND
        const QString held = qEnvironmentVariable("RZ8_HELD_PORT");
        QTest::newRow("port held by another program")
            << held << 5 // ERROR_ACCESS_DENIED
            << "\nPorten " + held +
                   " brukes av et annet program. Lukk det programmet, og prøv igjen.";
    }

    void openFailures() {
        QFETCH(QString, port);
        QFETCH(int, error);
        QFETCH(QString, advice);
        if (port.isEmpty())
            QSKIP("no port held by another program here (tst_winport.sh plays one as root)");
        TComPort com;
        SetStoredSettings(com);
        PortRecorder recorder(com);
        com.SetPort(port.toStdString());
        const ComFailure failure = FailureOf([&] { com.Open(); });
        QCOMPARE(failure.Code, 1);
        QCOMPARE(failure.Error, error);
        QCOMPARE(failure.Message,
                 QString("Unable to open com port (win error code: %1)").arg(error) + advice);
        QVERIFY(!com.Connected());
        QCOMPARE(recorder.Log, QStringList({"BeforeOpen"}));
    }

    void writeReachesTheClock() {
        TComPort port;
        SetStoredSettings(port);
        port.SetPort("COM7");
        port.Open();
        const QByteArray bytes = QByteArray::fromHex("0102034142");
        QCOMPARE(port.WriteString(bytes.toStdString()), int(bytes.size()));
        QVERIFY(QTest::qWaitFor([&] { return Clock("COM7").Received().size() >= bytes.size(); }));
        QCOMPARE(Clock("COM7").Received().toHex(), bytes.toHex());
    }

    // Every byte the clock sends is counted once, on the window thread, and read by its count.
    void rxCharCountsOnTheWindowThread_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one byte") << QByteArray("A");
        // It raises a flag event too, in the same report.
        QTest::newRow("the event character") << QByteArray("\x03");
        QByteArray burst;
        for (int i = 0; i < 1000; ++i)
            burst += char(i);
        QTest::newRow("a burst of 1000") << burst;
    }

    void rxCharCountsOnTheWindowThread() {
        QFETCH(QByteArray, bytes);
        const int size = int(bytes.size());
        TComPort port;
        SetStoredSettings(port);
        port.SetPort("COM7");
        TRxProbe rx(port);
        port.Open();
        QCOMPARE(Clock("COM7").Ask("send " + bytes.toHex()), QByteArray("ok"));
        QVERIFY(QTest::qWaitFor([&] { return rx.Received.size() >= size; }));
        QCOMPARE(rx.Received.toHex(), bytes.toHex());
        QCOMPARE(rx.Read, rx.Counts);
        QCOMPARE(std::accumulate(rx.Counts.begin(), rx.Counts.end(), 0), size);
        QVERIFY(rx.OnWindowThread);
    }

    // The event thread has handed a report over and waits for the window thread, which closes
    // the port: the report is delivered inside Close, and Close returns.
    void closeRunsADeliveryThatWaits() {
        TComPort port;
        SetStoredSettings(port);
        port.SetPort("COM7");
        PortRecorder recorder(port);
        TRxProbe rx(port);
        rx.During = [&] { recorder.Add("RxChar", port.Connected()); };
        port.Open();
        // Whatever the open itself posted is handled first.
        QVERIFY(QTest::qWaitFor([] { return !MessageWaiting(); }));
        QCoreApplication::processEvents();
        QCOMPARE(Clock("COM7").Ask("send 41"), QByteArray("ok"));
        QVERIFY(WaitForPostedMessage());
        QVERIFY(rx.Counts.isEmpty());
        recorder.Log.clear();
        port.Close();
        QCOMPARE(recorder.Only({"BeforeClose", "RxChar", "AfterClose"}),
                 QStringList({"BeforeClose", "RxChar 1", "AfterClose"}));
        QCOMPARE(rx.Received, QByteArray("A"));
    }

    // The clock answers a later wake-up CAN; one CAN goes a second until it does.
    void wakeUp_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("answeredCan");
        QTest::newRow("the first CAN, unpaced") << "COM7" << 1;
        QTest::newRow("the third CAN, unpaced") << "COM7" << 3;
        QTest::newRow("the third CAN, paced") << "COM8" << 3;
    }

    void wakeUp() {
        QFETCH(QString, port);
        QFETCH(int, answeredCan);
        QCOMPARE(Clock(port).Ask("reset --wake-at " + QByteArray::number(answeredCan)),
                 QByteArray("ok"));
        TRecordingHost host;
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(Upload(host, {NameLine, "</RZ7>"}, port), QString());
        // The first CAN goes after one tick of the wake-up timer.
        QVERIFY2(elapsed.elapsed() >= 1000 * answeredCan - 100,
                 qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(Clock(port).Received().toHex(),
                 (WakeCan.repeated(answeredCan) + NamePacket + ClosingLine).toHex());
        QCOMPARE(host.Statuses.last(), QString("Ferdig"));
    }

    // The clock's answers to one packet, on a line paced at 4800 bit/s and not.
    void packetAnswers_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("heard");
        QTest::addColumn<QString>("error");
        for (const QString port : {"COM7", "COM8"}) {
            const char *line = port == "COM7" ? "unpaced" : "paced";
            QTest::addRow("ACK, %s", line)
                << port << QByteArray() << NamePacket + ClosingLine << QString();
            QTest::addRow("one NAK, then ACK, %s", line)
                << port << QByteArray("--nak 1") << NamePacket + NamePacket + ClosingLine
                << QString();
            QTest::addRow("ACK then CAN, %s", line)
                << port << QByteArray("--can-after 0") << NamePacket << QString();
            QTest::addRow("silence, %s", line)
                << port << QByteArray("--silent-from 0") << NamePacket
                << QString("Klokken svarte ikke på linje 5");
        }
    }

    void packetAnswers() {
        QFETCH(QString, port);
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, heard);
        QFETCH(QString, error);
        QCOMPARE(Clock(port).Ask("reset " + script), QByteArray("ok"));
        TRecordingHost host;
        QCOMPARE(Upload(host, {NameLine, "</RZ7>"}, port), error);
        QCOMPARE(Clock(port).Received().toHex(), (WakeCan + heard).toHex());
        QCOMPARE(host.Statuses.last(), QString("Ferdig"));
        QVERIFY(!host.Port.Connected());
    }

    // The clock's adapter is pulled while the port is open: calls fail, nothing hangs, and
    // the port still closes.
    void unpluggedWhileOpen() {
        TComPort port;
        SetStoredSettings(port);
        port.SetPort("COM5");
        port.Open();
        QCOMPARE(Clock("COM5").Ask("unplug"), QByteArray("ok"));
        const ComFailure write = FailureOf([&] { port.WriteString("x"); });
        QCOMPARE(write.Code, 2);
        QCOMPARE(write.Error, HungUp);
        QVERIFY(port.Connected());
        QElapsedTimer elapsed;
        elapsed.start();
        port.Close();
        QVERIFY(!port.Connected());
        QVERIFY(elapsed.elapsed() < 2000);
    }

    // Pulled after the clock has answered two packets: the upload ends with the error.
    void unpluggedDuringAnUpload() {
        TRecordingHost host;
        const auto takeAnswer = host.Port.OnRxChar;
        bool unplugged = false;
        host.Port.OnRxChar = [&](QObject *sender, int count) {
            takeAnswer(sender, count);
            if (!unplugged && host.Transfer.Progress.Acknowledged == 1 &&
                host.Flags.PacketAcknowledged) {
                unplugged = true;
                QCOMPARE(Clock("COM6").Ask("unplug"), QByteArray("ok"));
            }
        };
        QByteArrayList lines;
        for (int i = 0; i < 20; ++i)
            lines << "<name>,78," + QByteArray::number(i) + ",2";
        QElapsedTimer elapsed;
        elapsed.start();
        const QString error = Upload(host, lines, "COM6");
        QVERIFY(unplugged);
        QCOMPARE(error, QString("WriteFile function failed (win error code: %1)").arg(HungUp));
        QVERIFY(elapsed.elapsed() < 10000);
        QCOMPARE(host.Statuses.last(), QString("Ferdig"));
        QVERIFY(!host.Port.Connected());
    }
};

QTEST_GUILESS_MAIN(TestWinPort)
#include "tst_winport.moc"
