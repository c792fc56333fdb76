// The clock's records through the capture into the log, and the log through the decoder:
// what the tables hold must be what the clock meant, however the bytes came in events.

#include "LogBytes.h"
#include "TableRows.h"
#include "fetch/Capture.h"
#include "fetch/Decoder.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The log of records that came whole: one a line.
QByteArray Lines(const QStringList &records) {
    return records.join(" \r\n").toLatin1();
}

// The stream cut into received-data events in several ways, each with its name; byte by
// byte first, since the answers of the others are compared with its.
QList<std::pair<QString, QStringList>> Splits(const QStringList &items) {
    const QStringList bytes = items.join(',').split(',');
    QStringList single, threes, itemWise, checksumMoved;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        single << bytes[i];
        if (i % 3 == 0)
            threes << bytes[i];
        else
            threes.last() += ',' + bytes[i];
    }
    // Each item's last byte, a checksum, in the event of the next item's first bytes.
    QString carried;
    for (const QString &item : items) {
        const qsizetype cut = item.lastIndexOf(',');
        checksumMoved << (carried.isEmpty() ? "" : carried + ",") + item.left(cut);
        carried = item.mid(cut + 1);
        itemWise << item;
    }
    checksumMoved << carried;
    return {{"byte by byte", single},
            {"one event", {items.join(',')}},
            {"three bytes an event", threes},
            {"an event an item", itemWise},
            {"checksum with the next item", checksumMoved}};
}

} // namespace

class TestCapturedRecords : public QObject {
    Q_OBJECT
private slots:
    void recordsKeptWhole_data();
    void recordsKeptWhole();

private:
    QTemporaryDir Dir;
    QString LogPath = Dir.filePath("rz8.log");
};

// Records of every day whose bytes the byte values would misplace; each must decode to what
// the clock meant, however the stream is cut into events.
void TestCapturedRecords::recordsKeptWhole_data() {
    QTest::addColumn<QStringList>("sent"); // the clock's items, in order
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("caption");
    const QString sixteen = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const QString none = "-|-|-|-|-|-";
    // Start numbers 1 to 3 from 10:30:00, every 01:30.
    const QString class1to3 = "2,67," + sixteen + ",0,1,0,3,10,30,0,1,30,0,0,1,3,40";
    const QString header = "2,72,1,0,3,77";

    const QStringList checksum2{class1to3, header, "2,80,0,0,0,0,0,2,1,44,3,2",
                                "2,80,0,0,0,0,0,1,0,65,3,99"};
    QTest::newRow("checksum 2 before the next record")
        << checksum2 << Lines(checksum2) << QStringList{"0|1|3|10:30:00|01:30|0|1"}
        << QStringList{"0|1|-|65|01:05|-|-|-|-", "1|2|-|300|05:00|-|-|-|-", "2|3|-|" + none}
        << "Panel2";

    const QStringList number24{"2,67," + sixteen + ",0,23,0,25,9,0,0,0,30,0,0,1,3,41",
                               "2,78,0,24,79,76,69,32,32,32,32,32,3,5", "2,84,0,14,24,5,3,201",
                               header, "2,80,0,0,0,0,0,24,14,141,3,7"};
    QTest::newRow("name, pass and clock time with data byte 24")
        << number24 << Lines(number24) << QStringList{"0|23|25|09:00:00|00:30|0|1"}
        << QStringList{"0|23|-|" + none, "1|24|OLE     |3725| 1:02:05|-|-|-|-", "2|25|-|" + none}
        << "RZ8 tid: 14:24:05";

    // Start numbers 2 and 3 from 10:02:00; 770 (3, 2) and 771 from 11:02:30.
    const QStringList data3then2{"2,67," + sixteen + ",0,2,0,3,10,2,0,0,30,0,0,1,3,8",
                                 "2,67," + sixteen + ",3,2,3,3,11,2,30,1,0,0,0,1,3,9", header,
                                 "2,80,0,0,0,0,0,3,2,88,3,4", "2,80,0,0,0,0,3,2,0,65,3,5"};
    QTest::newRow("data byte 3 followed by a 2")
        << data3then2 << Lines(data3then2)
        << QStringList{"0|2|3|10:02:00|00:30|0|1", "1|770|771|11:02:30|01:00|0|1"}
        << QStringList{"0|2|-|" + none, "1|3|-|600|10:00|-|-|-|-", "2|770|-|65|01:05|-|-|-|-",
                       "3|771|-|" + none}
        << "Panel2";

    const QStringList stray{"84,0", class1to3, "2,78,0,1,65,78,78,69,32,32,32,32,3,17"};
    QTest::newRow("stray bytes before the first record")
        << stray << ",84,0 \r\n" + Lines(stray.mid(1)) << QStringList{"0|1|3|10:30:00|01:30|0|1"}
        << QStringList{"0|1|ANNE    |" + none, "1|2|-|" + none, "2|3|-|" + none} << "Panel2";
}

void TestCapturedRecords::recordsKeptWhole() {
    QFETCH(QStringList, sent);
    QFETCH(QByteArray, log);
    QFETCH(QStringList, classes);
    QFETCH(QStringList, times);
    QFETCH(QString, caption);
    // The answers stay what they were: an ACK at once after each CAN and each byte 3.
    const std::string stream = Bytes(sent.join(','));
    QList<int> answered;
    for (int i = 0; i < int(stream.size()); ++i)
        if (stream[size_t(i)] == 3 || stream[size_t(i)] == 24)
            answered << i;

    QList<qint64> logSizeAtAcks;
    for (const auto &[how, events] : Splits(sent)) {
        TUploadFlags flags;
        QList<qint64> logSizes;
        QList<int> at;
        int taken = 0;
        TCapture *self = nullptr;
        TCapture capture(flags, [&] {
            self->Flush();
            logSizes << QFileInfo(LogPath).size();
            at << taken;
        });
        self = &capture;
        capture.Open(LogPath.toStdString());
        for (const QString &event : events) {
            const std::string bytes = Bytes(event);
            capture.Take(bytes);
            taken += int(bytes.size());
        }
        capture.Close();

        TMemTable tklasse("tklasse", ClassTableFields());
        TMemTable ttider("ttider", TimesTableFields(), TimesTableKey);
        int32_t passNumber = 0;
        QString shown = "Panel2";
        TCaptureDecoder decoder(tklasse, ttider, passNumber, [&](const std::string &text) {
            shown = QString::fromStdString(text);
        });
        decoder.TimeSeparator = ':';
        QString error;
        try {
            decoder.Start();
            decoder.visdata(LogPath.toStdString());
        } catch (const std::exception &e) {
            error = e.what();
        }
        const QString where = how + ": " + ReadFile(LogPath);
        QVERIFY2(error.isEmpty(), qPrintable(error + " in " + where));
        QVERIFY2(Rows(tklasse, "-") == classes, qPrintable(where));
        QVERIFY2(Rows(ttider, "-") == times, qPrintable(where));
        QCOMPARE(shown, caption);
        QVERIFY2(ReadFile(LogPath) == log, qPrintable(where));
        QVERIFY2(!capture.RecordCutShort(), qPrintable(where));
        if (how == "byte by byte") {
            QCOMPARE(at, answered);
            logSizeAtAcks = logSizes;
        }
        QVERIFY2(logSizes == logSizeAtAcks, qPrintable(where));
    }
}

QTEST_GUILESS_MAIN(TestCapturedRecords)
#include "tst_capturedrecords.moc"
