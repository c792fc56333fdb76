// rz8-fetch as a user runs it: capture from the virtual clock over a pseudo-terminal, then
// decode the log, with its exit statuses and messages, and the ways a capture ends.

#include "ToolRun.h"
#include "serial/CPort.h"
#include "serial/CPortStored.h"
#include "tools/VirtualClock.h"

#include <QtTest>
#include <csignal>

using namespace std::chrono_literals;

namespace {

// Waits through Finish with its default 60 s; a tool still running then is killed and Status comes
// back as -1.
TRun Fetch(const QStringList &args) {
    QProcess tool;
    tool.start(RZ8_FETCH, args);
    return Finish(tool);
}

// Records in the clock's text form, one per line; LogOf trims the raw string's leading and
// trailing newline.
const char *const WorkedExample = R"(
2,67,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,3,10,30,0,1,30,0,0,1,3,40
2,78,0,2,65,78,78,69,32,32,32,32,3,17
2,84,0,14,30,5,3,201
2,72,1,0,3,77
2,80,0,0,0,0,0,2,1,44,3,99
2,80,0,0,0,0,0,9,0,59,3,12
)";

// What decode prints for WorkedExample: the tklasse table, a blank line, then ttider with one row
// per start number from fra to til, here 1 to 3; only number 2 has a name, with 300 seconds shown
// as 05:00.
const QByteArray Tables = "id,fra,til,tid,intervall,parstart,sjekk\r\n"
                          "0,1,3,10:30:00,01:30,0,1\r\n"
                          "\r\n"
                          "id,startnr,navn,tidsek1,tidstr1,tidsek2,tidstr2,tidsek3,tidstr3\r\n"
                          "0,1,,,,,,,\r\n"
                          "1,2,ANNE    ,300,05:00,,,,\r\n"
                          "2,3,,,,,,,\r\n";

// What the virtual clock's sample records mean: two classes, four names and four passes.
QByteArray SampleTables() {
    // Start numbers 1 to 30 of the first class and 770 to 772 of the second get ids 0 to 32 in
    // that order.
    QByteArray csv = "id,fra,til,tid,intervall,parstart,sjekk\r\n"
                     "0,1,30,10:00:00,00:30,0,1\r\n"
                     "1,770,772,11:02:30,01:00,0,2\r\n"
                     "\r\n"
                     "id,startnr,navn,tidsek1,tidstr1,tidsek2,tidstr2,tidsek3,tidstr3\r\n";
    const QMap<int, QByteArray> filled{{1, "PER     ,250,04:10"},
                                       {3, "KARI    ,600,10:00"},
                                       {24, "OLE     ,3725, 1:02:05"},
                                       {770, "\xC3\x85SE     ,65,01:05"}};
    QList<int> startNumbers;
    for (int n = 1; n <= 30; ++n)
        startNumbers << n;
    startNumbers << 770 << 771 << 772;
    // A number without an entry in filled gets ",," for name, seconds and time text; for example,
    // start number 5 gives "4,5,,,,,,,\r\n".
    for (int id = 0; id < startNumbers.size(); ++id)
        csv += QByteArray::number(id) + ',' + QByteArray::number(startNumbers[id]) + ',' +
               filled.value(startNumbers[id], ",,") + ",,,,\r\n";
    return csv;
}

// The log of records that came whole, one a line.
QByteArray LogOf(const char *records) {
    // Records are joined with " \r\n" between them and nothing after the last, so the expected log
    // has no line end after its final record.
    return QByteArray(records).trimmed().split('\n').join(" \r\n");
}

} // namespace

class TestFetchTool : public QObject {
    Q_OBJECT
private slots:
    void captureThenDecode_data();
    void captureThenDecode();
    void captureEnds_data();
    void captureEnds();
    void errors_data();
    void errors();

private:
    // Each log gets its own name in this folder, which is removed together with the test object.
    QTemporaryDir Dir;
};

void TestFetchTool::captureThenDecode_data() {
    QTest::addColumn<QByteArray>("records"); // as the clock hands them over
    QTest::addColumn<bool>("pace");
    QTest::addColumn<int>("acks");
    QTest::addColumn<int>("received");
    QTest::addColumn<QByteArray>("tables");
    QTest::addColumn<QByteArray>("messages"); // decode's standard error
    const QByteArray workedExampleMessages =
        "RZ8 tid: 14:30:05\nrz8-fetch: linje 6 hoppet over: startnummer 9 finnes ikke i ttider\n";
    // One ACK per end byte, and one for the class record's last start number, a data byte 3.
    QTest::newRow("worked example, unpaced")
        << QByteArray(WorkedExample) << false << 7 << 6 << Tables << workedExampleMessages;
    QTest::newRow("worked example, paced at 4800 bit/s")
        << QByteArray(WorkedExample) << true << 7 << 6 << Tables << workedExampleMessages;
    // Data bytes 3 followed by 2, data bytes 24, a checksum 2: one ACK for each 3 and 24.
    const QByteArray sample = "clock's sample";
    // This text is only a marker: captureThenDecode swaps it for the clock's built-in sample
    // records instead of parsing it.
    QTest::newRow("clock's sample, unpaced")
        << sample << false << 22 << 12 << SampleTables() << QByteArray("RZ8 tid: 14:24:05\n");
    QTest::newRow("clock's sample, paced at 4800 bit/s")
        << sample << true << 22 << 12 << SampleTables() << QByteArray("RZ8 tid: 14:24:05\n");
}

void TestFetchTool::captureThenDecode() {
    QFETCH(QByteArray, records);
    QFETCH(bool, pace);
    QFETCH(int, acks);
    QFETCH(int, received);
    QFETCH(QByteArray, tables);
    QFETCH(QByteArray, messages);
    VirtualClock::Options options;
    options.pace = pace;
    options.records = records == "clock's sample"
                          ? VirtualClock::SampleRecords()
                          : VirtualClock::ParseRecords(records.toStdString());
    // The clock begins handing over records 300 ms after it starts, while the tool is launched
    // just below.
    options.fetchAfter = 300ms;
    VirtualClock clock(options);
    const QString log = Dir.filePath("capture.log");
    const TRun capture = Fetch(
        {"capture", QString::fromStdString(clock.SlavePath()), "--log", log, "--silence", "1"});
    QCOMPARE(capture.Status, 0);
    // done and acks are the clock's own view: every record was handed over, and this many
    // acknowledgements came back.
    QVERIFY(clock.Fetch().done);
    QCOMPARE(clock.Fetch().acks, acks);
    // The count of received records must be the last line on standard error; on failure the whole
    // stream is printed.
    QVERIFY2(capture.Err.endsWith("Poster mottatt: " + QByteArray::number(received) + "\n"),
             capture.Err);

    const TRun decode = Fetch({"decode", log});
    QCOMPARE(decode.Status, 0);
    QCOMPARE(decode.Out, tables);
    QCOMPARE(decode.Err, messages);
    // With --table tklasse only the first table is printed: indexOf finds the blank line's CRLF
    // pair, and adding 2 keeps the CRLF that closes the table's last row.
    QCOMPARE(Fetch({"decode", log, "--table", "tklasse"}).Out,
             tables.left(tables.indexOf("\r\n\r\n") + 2));
}

// However a capture ends, its log holds every byte that came, and the port is free again.
void TestFetchTool::captureEnds_data() {
    QTest::addColumn<int>("fetchAfter"); // ms after the clock starts; -1: never
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("signal");  // sent once the clock has handed everything over
    QTest::addColumn<bool>("unplug"); // the same, the clock unplugged
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("ending"); // of standard error
    QTest::addColumn<QByteArray>("log");
    const QByteArray all = WorkedExample;
    const QByteArray done = "Poster mottatt: 6\n";
    // The clock starts at 1500 ms, which is more than --silence 1 allows, so this ending is
    // reached only if silence counts from the first byte; --wait 10 covers the time before it.
    QTest::newRow("silence counts from the first byte")
        << 1500 << all << QStringList{"--silence", "1", "--wait", "10"} << 0 << false << 0 << done
        << LogOf(WorkedExample);
    // The clock never starts, so --wait 1 runs out, the status is 1 and the log is empty.
    QTest::newRow("no byte within the wait")
        << -1 << all << QStringList{"--wait", "1"} << 0 << false << 1
        << QByteArray("rz8-fetch: Ingen poster mottatt\n") << QByteArray();
    // Each of the three signals, sent only after everything has come, must end the capture with
    // status 0 and the whole log.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        QTest::addRow("signal %d", signal) << 300 << all << QStringList{"--silence", "0"} << signal
                                           << false << 0 << done << LogOf(WorkedExample);
    // Its data byte 3 is answered, so the clock is done once all of it has come.
    const QByteArray cut = all + "2,80,0,0,2,3\n";
    // Unplugging once the clock is done leaves the last record cut: the status is 1, and the log
    // still holds its bytes with the same framing as LogOf.
    QTest::newRow("hang-up inside a record")
        << 300 << cut << QStringList{"--silence", "1"} << 0 << true << 1
        << QByteArray("rz8-fetch: Den siste posten kom ikke hel; loggen har det som kom\n")
        << LogOf(cut.constData());
}

void TestFetchTool::captureEnds() {
    QFETCH(int, fetchAfter);
    QFETCH(QByteArray, records);
    QFETCH(QStringList, options);
    QFETCH(int, signal);
    QFETCH(bool, unplug);
    QFETCH(int, status);
    QFETCH(QByteArray, ending);
    QFETCH(QByteArray, log);
    VirtualClock::Options clockOptions;
    clockOptions.records = VirtualClock::ParseRecords(records.toStdString());
    clockOptions.fetchAfter = std::chrono::milliseconds(fetchAfter);
    VirtualClock clock(clockOptions);
    // The data tag names the file, so each row writes its own log in the shared folder.
    const QString path = Dir.filePath(QString("ends-%1.log").arg(QTest::currentDataTag()));
    QProcess tool;
    tool.start(RZ8_FETCH,
               QStringList{"capture", QString::fromStdString(clock.SlavePath()), "--log", path} +
                   options);
    QVERIFY(tool.waitForStarted());
    // The signal or the unplug comes only once the clock has handed over everything, which is why
    // these rows expect every record in the log.
    if (signal || unplug)
        QVERIFY(clock.WaitFor([&] { return clock.Fetch().done; }, 10s));
    if (unplug)
        clock.Unplug();
    if (signal)
        ::kill(pid_t(tool.processId()), signal);
    const TRun run = Finish(tool);
    QCOMPARE(run.Status, status);
    QVERIFY2(run.Err.endsWith(ending), run.Err);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), log);
    // After an unplug, the check that the port opens again is skipped.
    if (unplug)
        return;
    // Opening the port again with the stored settings shows that the tool released it, whichever
    // way the capture ended.
    TComPort port;
    SetStoredSettings(port);
    port.SetPort(clock.SlavePath());
    port.Open();
    QVERIFY(port.Connected());
}

// Status 1 marks a run that failed and status 2 a bad command line; only the start of standard
// error is compared, and for status 2 the usage text must follow.
void TestFetchTool::errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing log") << QStringList{"decode", "/nonexistent/rz8.log"} << 1
                                 << "rz8-fetch: File not found\n";
    QTest::newRow("a folder as the log")
        << QStringList{"decode", "/tmp"} << 1 << "rz8-fetch: /tmp er en mappe, ikke en logg\n";
    QTest::newRow("port that cannot be opened")
        << QStringList{"capture", "ttyRZ8none", "--log", "/tmp/rz8-none.log"} << 1
        << "rz8-fetch: Unable to open com port (win error code: 2)\n";
    QTest::newRow("no command") << QStringList{} << 2 << "rz8-fetch: skriv capture eller decode";
    QTest::newRow("capture without a port")
        << QStringList{"capture"} << 2 << "rz8-fetch: capture vil ha én PORT";
    QTest::newRow("unknown table") << QStringList{"decode", "--table", "tider"} << 2
                                   << "rz8-fetch: --table vil ha tklasse eller ttider";
    QTest::newRow("bad silence") << QStringList{"capture", "ttyS0", "--silence", "x"} << 2
                                 << "rz8-fetch: --silence vil ha et helt antall sekunder";
    // 86401 is one second more than a day, so it is refused although it is a whole number.
    QTest::newRow("wait beyond a day") << QStringList{"capture", "ttyS0", "--wait", "86401"} << 2
                                       << "rz8-fetch: --wait vil ha et helt antall sekunder";
}

void TestFetchTool::errors() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    const TRun run = Fetch(args);
    QCOMPARE(run.Status, status);
    QVERIFY2(run.Err.startsWith(message.toUtf8()), run.Err);
    if (status == 2)
        QVERIFY(run.Err.contains("Bruk: rz8-fetch capture PORT"));
}

QTEST_GUILESS_MAIN(TestFetchTool)
#include "tst_fetchtool.moc"
