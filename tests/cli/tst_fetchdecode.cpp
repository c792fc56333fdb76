// rz8-fetch decode on logs a capture could leave: the lines it skips are named, a damaged
// log ends with a clear error, and the CSV is UTF-8 as the window's grid shows the names.

#include "ToolRun.h"
#include "cli/Csv.h"
#include "fetch/MemTable.h"
#include "fetch/ResultTables.h"

#include <QtTest>

namespace {

TRun Fetch(const QStringList &args) {
    QProcess tool;
    tool.start(RZ8_FETCH, args);
    return Finish(tool);
}

// Start numbers fra to til from 10:00:00.
QString ClassLine(int fra, int til) {
    return QString("2,67,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,%1,%2,%3,%4,10,0,0,0,30,0,0,1,3,40")
        .arg(fra >> 8)
        .arg(fra & 255)
        .arg(til >> 8)
        .arg(til & 255);
}

} // namespace

class TestFetchDecode : public QObject {
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
    void namesAsUtf8();
    void csvFields_data();
    void csvFields();

private:
    QTemporaryDir Dir;
};

void TestFetchDecode::messages_data() {
    QTest::addColumn<QStringList>("lines"); // the log, each line closed as the capture does
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("messages");
    QTest::addColumn<int>("rows"); // of ttider, as printed
    QTest::newRow("skipped lines named, decoding goes on")
        << QStringList{",84,0", ClassLine(1, 2), "2,80,0,0,0,0,0,9,0,5,3,1", "2,99,1",
                       "2,78,0,2,65,78,78,69,32,32,32,32,3,17"}
        << 0
        << QByteArray("rz8-fetch: linje 1 hoppet over: ikke en post\n"
                      "rz8-fetch: linje 3 hoppet over: startnummer 9 finnes ikke i ttider\n"
                      "rz8-fetch: linje 4 hoppet over: ikke en post\n")
        << 2;
    QTest::newRow("an error names its line")
        << QStringList{ClassLine(1, 2), "2,84,0,15,3", ClassLine(3, 3)} << 1
        << QByteArray("rz8-fetch: linje 2: '3 ' is not a valid integer value\n") << 2;
    QTest::newRow("a line over 64 KiB")
        << QStringList{ClassLine(1, 2), "2,99," + QString(65536, '7'), ClassLine(3, 3)} << 1
        << QByteArray("rz8-fetch: linje 2: linjen er lengre enn 65536 byte; loggen er skadet\n")
        << 2;
    // Each class of every start number: the fourth would pass 262,144 rows.
    const QString everyNumber = ClassLine(0, 65535);
    QTest::newRow("classes over the row bound")
        << QStringList{everyNumber, everyNumber, everyNumber, everyNumber} << 1
        << QByteArray("rz8-fetch: linje 4: tabellene ville fått mer enn 262144 rader; loggen er "
                      "skadet\n")
        << 3 * 65536;
}

void TestFetchDecode::messages() {
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    QFETCH(QByteArray, messages);
    QFETCH(int, rows);
    const QString path = Dir.filePath("rz8.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join(" \r\n").toLatin1());
    file.close();
    const TRun run = Fetch({"decode", path, "--table", "ttider"});
    QCOMPARE(run.Status, status);
    QCOMPARE(run.Err, messages);
    QCOMPARE(run.Out.count("\r\n") - 1, rows);
}

// Names are Windows-1252 bytes; the CSV has them as the grid shows them.
void TestFetchDecode::namesAsUtf8() {
    TMemTable ttider("ttider", TimesTableFields(), TimesTableKey);
    ttider.Open();
    ttider.AppendRecord({Null, 1, std::string("\xC5s\x80\x9A\x81\xFF")});
    const std::string csv = TableCsv(ttider);
    QCOMPARE(QByteArray::fromStdString(csv.substr(csv.find("\r\n") + 2)),
             QByteArray("0,1,\xC3\x85s\xE2\x82\xAC\xC5\xA1\xC2\x81\xC3\xBF,,,,,,\r\n"));
}

void TestFetchDecode::csvFields_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("ANNE    ") << QByteArray("ANNE    ");
    QTest::newRow("comma") << QByteArray("A,B") << QByteArray("\"A,B\"");
    QTest::newRow("quote doubled") << QByteArray("A\"B") << QByteArray("\"A\"\"B\"");
    QTest::newRow("line end") << QByteArray("A\r\nB") << QByteArray("\"A\r\nB\"");
}

void TestFetchDecode::csvFields() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    QCOMPARE(QByteArray::fromStdString(CsvField(text.toStdString())), field);
}

QTEST_GUILESS_MAIN(TestFetchDecode)
#include "tst_fetchdecode.moc"
