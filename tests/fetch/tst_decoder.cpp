/*
 * Checks the decoder that turns a capture log into table rows: tklasse gets one row per class
 * record, and ttider gets one row per start number with its name and pass times. The decoder also
 * sets the window's pass number and caption. TFixture owns both tables, the decoder bound to them
 * and a log file in a temporary folder; each Run calls Start and then visdata and turns a thrown
 * exception into its message. Start resets the pass number and leaves each table with a pending
 * blank row, and visdata reads the log line by line, so repeated runs add rows rather than replace
 * them. ClassLine and PassLine build records from numbers, splitting each start number into a high
 * and a low byte.
 */
#include "TableRows.h"
#include "fetch/Decoder.h"
#include "upload/Errors.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Nulls show as -.
QString Shown(const TFieldValue &value) {
    return ::Shown(value, "-");
}
QStringList Rows(const TMemTable &table) {
    return ::Rows(table, "-");
}

// A type 67 record: 16 zero bytes, fra and til each as a high and a low byte, the start hour,
// minute and second, the interval's minutes and seconds, then 0,0,1, the end byte 3 and a fixed
// checksum.
QString ClassLine(int fra, int til, int h, int m, int s, int im, int is) {
    QStringList f{"2", "67"};
    for (int i = 0; i < 16; ++i)
        f << "0";
    // Shifting and masking split a value without range checks: -2 gives -1 and 254, and 70000
    // gives 273 and 112, which the decoder joins back as high*256+low.
    for (int v : {fra >> 8, fra & 255, til >> 8, til & 255, h, m, s, im, is, 0, 0, 1, 3, 40})
        f << QString::number(v);
    return f.join(',');
}

// The start number and the seconds each become a high and a low byte: PassLine(7, 3725) gives 0,7
// and 14,141.
QString PassLine(int startnr, int seconds) {
    return QString("2,80,0,0,0,0,%1,%2,%3,%4,3,99")
        .arg(startnr >> 8)
        .arg(startnr & 255)
        .arg(seconds >> 8)
        .arg(seconds & 255);
}

// Each header raises the pass number by one, and the pass records after it go into the matching
// tidsek field.
const QString Header = "2,72,1,0,3,77";
// Gives the caption RZ8 tid: 14:30:05.
const QString Clock = "2,84,0,14,30,5,3,201";

// One class for start numbers 1 to 3, a name for number 2, the clock, a header, one pass for
// number 2, and a pass for 9, which has no row and is skipped.
const QStringList WorkedExample{
    "2,67,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,3,10,30,0,1,30,0,0,1,3,40",
    "2,78,0,2,65,78,78,69,32,32,32,32,3,17",
    Clock,
    Header,
    "2,80,0,0,0,0,0,2,1,44,3,99",
    "2,80,0,0,0,0,0,9,0,59,3,12"};

// Both tables, the window's pass number and caption, and a log in a private folder.
struct TFixture {
    // The separator is fixed so that the expected times do not depend on the system's setting.
    TFixture() {
        Decoder.TimeSeparator = ':';
        Path = Dir.filePath("rz8.log").toStdString();
    }
    // Lines as the capture writes them: a blank and CR LF after each but the last.
    void WriteLog(const QStringList &lines) {
        // Opening WriteOnly truncates, so each call replaces the log.
        QFile file(QString::fromStdString(Path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines.join(" \r\n").toLatin1());
    }
    // One run as "Oppdater data" starts it; the error's text, or "" when none.
    QString Run() {
        try {
            // Start runs even when the log cannot be read, which is why failing runs still leave
            // pending rows.
            Decoder.Start();
            Decoder.visdata(Path);
        } catch (const std::exception &e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }
    QString Run(const QStringList &lines) {
        WriteLog(lines);
        return Run();
    }

    TMemTable tklasse{"tklasse", ClassTableFields()};
    TMemTable ttider{"ttider", TimesTableFields(), TimesTableKey};
    // Any value other than 0 shows that Start resets it.
    int32_t PassNumber = -5;
    // Stays as it is unless a clock record is decoded.
    QString Caption = "Panel2";
    // The decoder reports each new caption through this callback.
    TCaptureDecoder Decoder{tklasse, ttider, PassNumber, [this](const std::string &text) {
                                Caption = QString::fromStdString(text);
                            }};
    QTemporaryDir Dir;
    std::string Path;
};

// The six pass cells of a start number with no pass.
const QString Empty6 = "-|-|-|-|-|-";

} // namespace

class TestDecoder : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void timesShowTheSystemSeparator();
    void lagtid_data();
    void lagtid();
    void errorsEndTheRun_data();
    void errorsEndTheRun();
    void logThatCannotBeRead_data();
    void logThatCannotBeRead();
    void emptyLogLeavesPendingRows();
    void notRecords_data();
    void notRecords();
    void damagedLogBounds_data();
    void damagedLogBounds();
    void classRanges_data();
    void classRanges();
    void threePassesFillTheirFields();
    void passesBeforeAHeaderOrAfterTheThird_data();
    void passesBeforeAHeaderOrAfterTheThird();
    void nameEndsAtCodeZero();
    void twoRunsOverTheSameLog();
};

void TestDecoder::workedExample() {
    TFixture f;
    QCOMPARE(f.Run(WorkedExample), QString());
    QCOMPARE(Rows(f.tklasse), QStringList({"0|1|3|10:30:00|01:30|0|1"}));
    // Row 1 holds start number 2 with its padded name, and 300 seconds shown as 05:00 in the first
    // pass; the other passes stay null.
    QCOMPARE(Rows(f.ttider),
             QStringList({"0|1|-|" + Empty6, "1|2|ANNE    |300|05:00|-|-|-|-", "2|3|-|" + Empty6}));
    QCOMPARE(f.Caption, "RZ8 tid: 14:30:05");
    // One header, so one pass.
    QCOMPARE(f.PassNumber, 1);
    // Once records are stored, both tables end posted, with no pending row.
    QCOMPARE(f.tklasse.State(), dsBrowse);
    QCOMPARE(f.ttider.State(), dsBrowse);
}

void TestDecoder::timesShowTheSystemSeparator() {
    TFixture f;
    f.Decoder.TimeSeparator = '.';
    QCOMPARE(f.Run(WorkedExample), QString());
    QCOMPARE(Rows(f.tklasse), QStringList({"0|1|3|10.30.00|01.30|0|1"}));
    QCOMPARE(f.Caption, "RZ8 tid: 14.30.05");
    // A pass time keeps its colon.
    QCOMPARE(Shown(f.ttider.Cell(1, 4)), "05:00");
}

void TestDecoder::lagtid_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    const struct {
        int value;
        const char *text;
    } seconds[] = {{0, "00:00"},        {5, "00:05"},        {65, "01:05"},
                   {600, "10:00"},      {3599, "59:59"},     {3600, " 1:00:00"},
                   {3725, " 1:02:05"},  {35999, " 9:59:59"}, {36000, "10:00:00"},
                   {65535, "18:12:15"}, {360000, "10:00:00"}};
    // Under an hour the text is mm:ss, up to 35999 s the hour is padded with a space, and from
    // 36000 s it has two digits; 3725 s is 1 h 2 min 5 s, and 65535 s is 18 h 12 min 15 s.
    for (const auto &row : seconds)
        QTest::addRow("%d s", row.value) << row.value << 0 << row.text;
    // Unit 1 counts milliseconds and divides them down to whole seconds: 65535 ms is 65 s, shown
    // as 01:05.
    QTest::newRow("65535 ms") << 65535 << 1 << "01:05";
    QTest::newRow("999 ms: remainder dropped") << 999 << 1 << "00:00";
    QTest::newRow("unit 2 reads seconds") << 65 << 2 << "01:05";
}

void TestDecoder::lagtid() {
    QFETCH(int, value);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(::lagtid(value, unit)), text);
}

void TestDecoder::errorsEndTheRun_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("classes");
    QTest::addColumn<int>("startNumbers");
    QTest::addColumn<QString>("caption");
    // Every log starts with a good class (1 to 2) and ends with one that is never reached.
    const QString good = ClassLine(1, 2, 8, 0, 0, 0, 30);
    const QString late = ClassLine(20, 29, 9, 0, 0, 1, 0);
    // Each log holds the good class, the clock, the bad line, and a class that the error keeps
    // from being read.
    auto log = [&](const QString &bad) { return QStringList{good, Clock, bad, late}; };
    const QString clock = "RZ8 tid: 14:30:05";
    QString shortClass = ClassLine(5, 6, 8, 0, 0, 0, 30);
    // Dropping the last five fields leaves a 0 as the last field, which is read together with the
    // blank before the line's end, hence '0 '.
    shortClass.chop(QString(",0,1,3,40").size());
    QTest::newRow("class record cut short: last field with its blank")
        << log(shortClass) << "'0 ' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("class record with an empty field")
        << log(ClassLine(5, 6, 8, 0, 0, 0, 30).replace(",0,0,1,3,40", ",0,,1,3,40"))
        << "'' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("class start hour 24") << log(ClassLine(5, 6, 24, 0, 0, 0, 30))
                                         << "Invalid argument to time encode" << 1 << 2 << clock;
    QTest::newRow("class start second 60") << log(ClassLine(5, 6, 8, 0, 60, 0, 30))
                                           << "Invalid argument to time encode" << 1 << 2 << clock;
    QTest::newRow("class interval minutes 60")
        << log(ClassLine(5, 6, 8, 0, 0, 60, 30)) << "Invalid argument to time encode" << 1 << 2
        << clock;
    // The bad clock record sets no caption, so the caption from the earlier Clock line remains.
    QTest::newRow("clock minute 60: caption stays")
        << log("2,84,0,15,60,0,3,1") << "Invalid argument to time encode" << 1 << 2 << clock;
    // This line has no leading 2; a type at the start of a line still counts as a record.
    QTest::newRow("clock hour 24")
        << log("84,0,24,0,0,3,1") << "Invalid argument to time encode" << 1 << 2 << clock;
    // The end byte becomes the last field and carries the line's trailing blank.
    QTest::newRow("clock record cut short")
        << log("2,84,0,15,3") << "'3 ' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("pass record with an empty field")
        << log("2,80,0,0,,0,0,1,0,5,3,1") << "'' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("header with a letter")
        << log("2,72,1,x,3,77") << "'x' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("name record cut short")
        << log("2,78,0,1,65,66") << "'66 ' is not a valid integer value" << 1 << 2 << clock;
    QTest::newRow("pass record cut short")
        << log("2,80,0,0,0,0,0,1,0") << "'0 ' is not a valid integer value" << 1 << 2 << clock;
    // Fields are not trimmed, so a blank before a digit fails as well.
    QTest::newRow("a leading blank is no integer")
        << log("2,80,0,0,0,0,0, 1,0,5,3,1") << "' 1' is not a valid integer value" << 1 << 2
        << clock;
}

void TestDecoder::errorsEndTheRun() {
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QFETCH(int, classes);
    QFETCH(int, startNumbers);
    QFETCH(QString, caption);
    TFixture f;
    QCOMPARE(f.Run(lines), error);
    // The late class is never read: one class row and the good class's two start numbers.
    QCOMPARE(f.tklasse.RowCount(), classes);
    QCOMPARE(f.ttider.RowCount(), startNumbers);
    QCOMPARE(f.Caption, caption);
    // What the good lines stored is untouched by the bad record.
    QCOMPARE(Rows(f.ttider), QStringList({"0|1|-|" + Empty6, "1|2|-|" + Empty6}));
}

void TestDecoder::logThatCannotBeRead_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << "missing"
                             << "File not found";
    QTest::newRow("a folder") << "folder"
                              << "File access denied";
}

void TestDecoder::logThatCannotBeRead() {
    QFETCH(QString, what);
    QFETCH(QString, error);
    TFixture f;
    if (what == "folder")
        QVERIFY(QDir().mkdir(QString::fromStdString(f.Path)));
    QCOMPARE(f.Run(), error);
    // Calling visdata directly throws EInOutError, the exception whose text Run returned.
    QVERIFY_THROWS_EXCEPTION(EInOutError, f.Decoder.visdata(f.Path));
    // Started anyway: both tables hold their pending blank row.
    QCOMPARE(f.tklasse.State(), dsInsert);
    QCOMPARE(f.ttider.State(), dsInsert);
    // Start reset the pass number from the fixture's -5 even though reading failed afterwards.
    QCOMPARE(f.PassNumber, 0);
}

void TestDecoder::emptyLogLeavesPendingRows() {
    TFixture f;
    // An empty file is no error; each table keeps only the pending row that Start added.
    QCOMPARE(f.Run(QStringList{}), QString());
    for (const TMemTable *table : {&f.tklasse, &f.ttider}) {
        QCOMPARE(table->State(), dsInsert);
        QCOMPARE(table->RowCount(), 1);
    }
}

void TestDecoder::notRecords_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why"); // as the skipped line is named
    const QString notARecord = "ikke en post";
    QTest::newRow("empty line") << "" << notARecord;
    QTest::newRow("a blank") << " " << notARecord;
    QTest::newRow("start byte alone") << "2" << notARecord;
    QTest::newRow("unknown type") << "2,99,0,14,30,5,3,201" << notARecord;
    QTest::newRow("type with a blank") << "2,84 ,0,14,30,5,3,201" << notARecord;
    // A 2 followed by another 2 does not shift the record by one byte.
    QTest::newRow("second field not a type") << "2,2,84,0,14,30,5,3,201" << notARecord;
    QTest::newRow("first field neither 2 nor a type") << "3,84,0,14,30,5,3,201" << notARecord;
    // What the capture logs for stray bytes is skipped as well.
    QTest::newRow("stray bytes before the first record") << ",84,0" << notARecord;
    QTest::newRow("type as a letter") << "2,T,0,14,30,5,3,201" << notARecord;
    // The bytes 0,9 give start number 9, which has no row; the pass number is 0, since no header
    // has come.
    QTest::newRow("pass for a start number not in the table, pass 0")
        << "2,80,0,0,0,0,0,9,0,5,3,1"
        << "startnummer 9 finnes ikke i ttider";
    // The bytes 1,9 make start number 1*256+9 = 265.
    QTest::newRow("name for a start number not in the table")
        << "2,78,1,9,65,66,67,68,0,0,0,0,3,1"
        << "startnummer 265 finnes ikke i ttider";
}

void TestDecoder::notRecords() {
    QFETCH(QString, line);
    QFETCH(QString, why);
    TFixture f;
    QStringList skipped;
    f.Decoder.OnSkipped = [&](long lineNo, const std::string &text) {
        skipped << QString("%1: %2").arg(lineNo).arg(QString::fromStdString(text));
    };
    QCOMPARE(f.Run({ClassLine(1, 1, 8, 0, 0, 0, 30), line, "84,0,14,30,5,3,201"}), QString());
    QCOMPARE(Rows(f.ttider), QStringList({"0|1|-|" + Empty6}));
    QCOMPARE(f.PassNumber, 0);
    // The line after it is still decoded, and a type directly at the start counts.
    QCOMPARE(f.Caption, "RZ8 tid: 14:30:05");
    QCOMPARE(skipped, QStringList{"2: " + why});
}

// A damaged log can hold a line without end, or classes whose start numbers fill memory.
void TestDecoder::damagedLogBounds_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");
    QTest::addColumn<long>("lineNo");
    QTest::addColumn<int>("startNumbers"); // rows of ttider stored before the error
    // 205 characters, far over the 100-byte bound set below.
    const QString tooLong = "2,99," + QString(200, '7');
    QTest::newRow("a line over the bound")
        << QStringList{ClassLine(1, 2, 8, 0, 0, 0, 30), tooLong, ClassLine(3, 3, 8, 0, 0, 0, 30)}
        << "linjen er lengre enn 100 byte; loggen er skadet" << 2L << 2;
    QTest::newRow("a line at the bound")
        << QStringList{ClassLine(1, 2, 8, 0, 0, 0, 30), tooLong.left(99),
                       ClassLine(3, 3, 8, 0, 0, 0, 30)}
        << "" << 3L << 3;
    // With the class row: 1 + 6 + 1 + 2 = 10 rows fit, one more does not.
    QTest::newRow("classes over the row bound")
        << QStringList{ClassLine(1, 6, 8, 0, 0, 0, 30), ClassLine(7, 8, 8, 0, 0, 0, 30),
                       ClassLine(9, 9, 8, 0, 0, 0, 30)}
        << "tabellene ville fått mer enn 10 rader; loggen er skadet" << 3L << 8;
}

void TestDecoder::damagedLogBounds() {
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    QFETCH(long, lineNo);
    QFETCH(int, startNumbers);
    TFixture f;
    // Small bounds let a short log reach them; LineNo then gives the line where the run stopped.
    f.Decoder.MaxLineBytes = 100;
    f.Decoder.MaxRows = 10;
    QCOMPARE(f.Run(lines), error);
    QCOMPARE(f.Decoder.LineNo(), lineNo);
    QCOMPARE(f.ttider.RowCount(), startNumbers);
}

void TestDecoder::classRanges_data() {
    QTest::addColumn<int>("fra");
    QTest::addColumn<int>("til");
    QTest::addColumn<QList<int>>("startNumbers");
    QTest::newRow("til below fra: class row only") << 5 << 4 << QList<int>{};
    QTest::newRow("fra equal to til: one") << 7 << 7 << QList<int>{7};
    QTest::newRow("across the high byte") << 255 << 257 << QList<int>{255, 256, 257};
    // 65535 is the largest number that two bytes hold.
    QTest::newRow("the last start number") << 65535 << 65535 << QList<int>{65535};
    // Fields above a byte: only start numbers that fit in two bytes get rows.
    QTest::newRow("til past the last start number") << 65534 << 70000 << QList<int>{65534, 65535};
    QTest::newRow("til at the 32-bit limit") << 65535 << INT32_MAX << QList<int>{65535};
    // fra -2 arrives as the bytes -1 and 254; numbers below 0 get no row, so the rows start at 0.
    QTest::newRow("fra below 0") << -2 << 1 << QList<int>{0, 1};
}

void TestDecoder::classRanges() {
    QFETCH(int, fra);
    QFETCH(int, til);
    QFETCH(QList<int>, startNumbers);
    TFixture f;
    // Extra bytes after the layout are not read.
    QCOMPARE(f.Run({ClassLine(fra, til, 23, 59, 59, 59, 59) + ",7,x,"}), QString());
    QCOMPARE(Rows(f.tklasse),
             QStringList({QString("0|%1|%2|23:59:59|59:59|0|1").arg(fra).arg(til)}));
    // With no start number ttider keeps the pending blank row of the start.
    const int rows = f.ttider.RowCount() - (f.ttider.State() == dsInsert ? 1 : 0);
    QList<int> stored;
    for (int r = 0; r < rows; ++r) {
        // Column 0 numbers the rows from 0 in the order they were added.
        QCOMPARE(std::get<int32_t>(f.ttider.Cell(r, 0)), r);
        stored << std::get<int32_t>(f.ttider.Cell(r, 1));
    }
    QCOMPARE(stored, startNumbers);
}

void TestDecoder::threePassesFillTheirFields() {
    TFixture f;
    // Three headers, each followed by a pass for start number 7, fill tidsek1 to tidsek3 in order;
    // the bytes after the last pass's layout are ignored.
    QCOMPARE(f.Run({ClassLine(6, 8, 8, 0, 0, 0, 30), Header, PassLine(7, 3725), Header,
                    PassLine(7, 65), Header, PassLine(7, 36000) + ",1,2,3"}),
             QString());
    // 36000 s shows with two hour digits, 3725 s with one digit padded by a space.
    QCOMPARE(Rows(f.ttider).at(1), "1|7|-|3725| 1:02:05|65|01:05|36000|10:00:00");
    QCOMPARE(f.PassNumber, 3);
}

void TestDecoder::passesBeforeAHeaderOrAfterTheThird_data() {
    QTest::addColumn<int>("headers");
    QTest::addColumn<QString>("error");
    // With no header the pass number is 0, and there is no field tidsek0; a fourth header asks for
    // tidsek4.
    QTest::newRow("no header") << 0 << "ttider: Field 'tidsek0' not found";
    QTest::newRow("fourth header") << 4 << "ttider: Field 'tidsek4' not found";
}

void TestDecoder::passesBeforeAHeaderOrAfterTheThird() {
    QFETCH(int, headers);
    QFETCH(QString, error);
    TFixture f;
    QStringList lines{ClassLine(7, 7, 8, 0, 0, 0, 30)};
    for (int i = 0; i < headers; ++i)
        lines << Header;
    // A start number not in the table is skipped before the lookup.
    lines << PassLine(9, 5) << PassLine(7, 5) << ClassLine(8, 8, 8, 0, 0, 0, 30);
    // PassLine(7, 5) raises the error, so the class after it is never read and row 7 gets no pass.
    QCOMPARE(f.Run(lines), error);
    QCOMPARE(Rows(f.ttider), QStringList({"0|7|-|" + Empty6}));
    QCOMPARE(f.tklasse.RowCount(), 1);
}

void TestDecoder::nameEndsAtCodeZero() {
    TFixture f;
    // The 0 among the name bytes ends the name, so the later bytes are dropped and no padding
    // follows, unlike the blanks in a full name.
    QCOMPARE(f.Run({ClassLine(1, 1, 8, 0, 0, 0, 30), "2,78,0,1,65,66,0,68,69,70,71,72,3,1"}),
             QString());
    QCOMPARE(Shown(f.ttider.Cell(0, 2)), "AB");
}

void TestDecoder::twoRunsOverTheSameLog() {
    TFixture f;
    f.WriteLog(WorkedExample);
    QCOMPARE(f.Run(), QString());
    QCOMPARE(f.Run(), QString());
    // Start resets the pass number on each run, so one header still gives 1.
    QCOMPARE(f.PassNumber, 1);
    QCOMPARE(Rows(f.tklasse),
             QStringList({"0|1|3|10:30:00|01:30|0|1", "1|1|3|10:30:00|01:30|0|1"}));
    // The second run adds class and start number rows after the first run's, but its name and pass
    // do not show on its own row 4, and row 1 stays as it was after one run.
    QCOMPARE(Rows(f.ttider),
             QStringList({"0|1|-|" + Empty6, "1|2|ANNE    |300|05:00|-|-|-|-", "2|3|-|" + Empty6,
                          "3|1|-|" + Empty6, "4|2|-|" + Empty6, "5|3|-|" + Empty6}));
}

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
