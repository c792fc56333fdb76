// WriteString and ReadString over a pseudo-terminal, with the link notifications around
// them, the write time limit, and what Close leaves behind.

#include "PortRecorder.h"
#include "PortTestSupport.h"

#include <QtTest>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

// Each test gets a fresh port opened on a pseudo-terminal. The recorder is attached only after
// Open, so the logs compared below hold just the test's own transfers.
class TestComPortTransfer : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPort> FRig;
    std::unique_ptr<PortRecorder> FRecorder;
    // FPty and FPort point into FRig and are valid only while FRig lives.
    PtyPair *FPty = nullptr;
    TComPort *FPort = nullptr;

private slots:
    void init() {
        FRig = std::make_unique<PtyPort>();
        FPty = &FRig->Pty;
        FPort = &FRig->Port;
        FPort->Open();
        FRecorder = std::make_unique<PortRecorder>(*FPort);
    }
    void cleanup() {
        // The recorder was built on the port, so it is reset first, before FRig destroys that
        // port.
        FRecorder.reset();
        FRig.reset();
    }

    void bytesPassBothWays_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Holds each of the 256 byte values once, in order, zero included.
        QByteArray every(256, 0);
        for (int i = 0; i < 256; ++i)
            every[i] = char(i);
        QTest::newRow("one byte") << QByteArray("\x18", 1);
        QTest::newRow("clock control bytes") << QByteArray("\x02\x03\x06\x15\x18", 5);
        QTest::newRow("every byte value") << every;
        // The explicit length 4 keeps the embedded zero byte, which the string literal alone would
        // end on.
        QTest::newRow("0xFF, which the line discipline doubles") << QByteArray("\xFF\xFF\0\xFF", 4);
        // 1024 bytes: the 256 values four times over.
        QTest::newRow("a long packet") << every.repeated(4);
    }
    void bytesPassBothWays() {
        QFETCH(QByteArray, bytes);
        const std::string data = bytes.toStdString();
        // The port sends and the master end must receive exactly those bytes. After that the
        // master sends the same bytes back.
        QCOMPARE(FPort->WriteString(data), int(data.size()));
        QCOMPARE(FPty->Read(data.size()), data);

        FPty->Write(data);
        // The bytes reach the port's input queue some time after the master writes them, so the
        // count is polled until it matches the full size.
        QTRY_COMPARE(FPort->InputQueueCount(), int(data.size()));
        std::string received;
        // Asking for 10 bytes more than are queued still returns only the queued bytes.
        QCOMPARE(FPort->ReadString(received, int(data.size()) + 10), int(data.size()));
        QCOMPARE(received, data);
    }

    void partialReadLeavesTheRest() {
        FPty->Write("abcdef");
        // Waits until all 6 bytes are queued, so the 4-byte read below cannot come up short.
        QVERIFY(FPty->WaitSlaveInputQueue(6));
        std::string received;
        QCOMPARE(FPort->ReadString(received, 4), 4);
        QCOMPARE(received, std::string("abcd"));
        QCOMPARE(FPort->InputQueueCount(), 2);
        QCOMPARE(FRecorder->Only({"link:Rx"}), QStringList()); // queue not empty yet
        // This read asks for 4, gets the remaining 2 and empties the queue. Only then is link:Rx 0
        // reported.
        QCOMPARE(FPort->ReadString(received, 4), 2);
        QCOMPARE(received, std::string("ef"));
        QCOMPARE(FRecorder->Only({"link:Rx"}), QStringList({"link:Rx 0"}));
    }

    void writeNotifiesLinksAndTransmitEmptyEndsIt() {
        QCOMPARE(FPort->WriteString("ping"), 4);
        // The first two notifications come before WriteString returns. The other three arrive
        // through the event loop, polled for up to 5000 ms.
        QCOMPARE(FRecorder->Log, QStringList({"link:Tx 1", "link:TxBuf ping"}));
        QTRY_COMPARE_WITH_TIMEOUT(FRecorder->Log.size(), 5, 5000);
        QCOMPARE(FRecorder->Log.mid(2), QStringList({"link:Tx 0", "link:TxEmpty", "TxEmpty"}));
    }

    void nothingToMove_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("empty write") << "write" << QStringList();
        QTest::newRow("read of 0 bytes") << "read 0" << QStringList();
        QTest::newRow("read with nothing there") << "read 10" << QStringList({"link:Rx 0"});
    }
    void nothingToMove() {
        QFETCH(QString, call);
        QFETCH(QStringList, links);
        // s starts non-empty, so the test shows that a read moving 0 bytes also clears it.
        std::string s = "old";
        if (call == "write") {
            QCOMPARE(FPort->WriteString(""), 0);
        } else {
            QCOMPARE(FPort->ReadString(s, call == "read 0" ? 0 : 10), 0);
            QCOMPARE(s, std::string());
        }
        QCOMPARE(FRecorder->Log, links);
        // Lets any queued notification run before the second check.
        QCoreApplication::processEvents();
        QCOMPARE(FRecorder->Log, links); // no transmit-empty either
        QCOMPARE(FPty->MasterInputQueue(), 0);
    }

    void writeStopsAtItsTimeLimit() {
        // Nobody reads the master: the pty stops taking bytes after some kilobytes.
        FPort->Timeouts().SetWriteTotalMultiplier(0);
        FPort->Timeouts().SetWriteTotalConstant(100);
        const std::string big(256 * 1024, 'x');
        // The write must stop early yet leave the port connected, with one TxBuf notification, and
        // exactly the returned count must be readable at the master.
        const int written = FPort->WriteString(big);
        QVERIFY(written > 0);
        QVERIFY(written < int(big.size()));
        QVERIFY(FPort->Connected());
        QCOMPARE(FRecorder->Only({"link:TxBuf"}).size(), 1);
        QCOMPARE(FPty->Read(size_t(written)).size(), size_t(written));
    }

    void closeDropsUnreadInput() {
        FPty->Write("stale");
        // Waits until all 5 bytes are queued at the slave, so Close has unread input to drop.
        QVERIFY(FPty->WaitSlaveInputQueue(5));
        FPort->Close();
        QCOMPARE(FPty->SlaveInputQueue(), 0);
        FPort->Open();
        QCOMPARE(FPort->InputQueueCount(), 0);
    }

    void closedPortFailsTransfers_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("error"); // -1: the code carries no error number
        QTest::newRow("write") << "write" << 2 << "WriteFile function failed" << EBADF;
        QTest::newRow("read") << "read" << 3 << "ReadFile function failed" << EBADF;
        QTest::newRow("queue count") << "queue" << 10 << "ClearCommError function failed" << EBADF;
        QTest::newRow("line errors") << "errors" << 10 << "ClearCommError function failed" << EBADF;
        QTest::newRow("modem lines")
            << "modem" << 11 << "GetCommModemStatus function failed" << EBADF;
        QTest::newRow("abort, no number") << "abort" << 5 << "PurgeComm function failed" << -1;
    }
    void closedPortFailsTransfers() {
        QFETCH(QString, call);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, error);
        FPort->Close();
        std::string s;
        // Maps each row's call name to the operation it runs. The read lambda fills the shared s,
        // and at throws for a name that is not listed.
        const std::map<QString, std::function<void()>> calls = {
            {"write", [&] { FPort->WriteString("x"); }},
            {"read", [&] { FPort->ReadString(s, 1); }},
            {"queue", [&] { FPort->InputQueueCount(); }},
            {"errors", [&] { FPort->LineErrors(); }},
            {"modem", [&] { FPort->ModemSignals(); }},
            {"abort", [&] { FPort->AbortTransfers(); }},
        };
        const ComFailure failure = FailureOf(calls.at(call));
        QCOMPARE(failure.Code, code);
        QCOMPARE(failure.Error, error);
        // A row with an error number gets it appended to the text, as in "WriteFile function
        // failed (win error code: N)". The abort row's -1 leaves the text bare.
        QCOMPARE(failure.Message,
                 error < 0 ? text : QString("%1 (win error code: %2)").arg(text).arg(error));
    }
};

// Runs the tests under a QCoreApplication, since nothing here creates widgets.
QTEST_GUILESS_MAIN(TestComPortTransfer)
#include "tst_comport_transfer.moc"
