/*
 * Drives the capture from two sides: directly, by feeding TCapture byte events and reading back
 * its log file and its count of answers, and through the TForm1 window connected to a
 * pseudo-terminal or a VirtualClock. Each test gets its own log path, which init derives from the
 * data tag, and a dialog recorder whose Errors list shows what the window reported. NewForm makes
 * the window and points it at that log path, and cleanup deletes it, so a test that deletes the
 * window itself must null Form. The data tables spell bytes as decimal lists that Bytes converts,
 * and logs as the text the capture writes.
 */
#include "FakeSysfs.h"
#include "LogBytes.h"
#include "PtyPair.h"
#include "RecordingDialogs.h"
#include "app/uRZ8.h"
#include "fetch/Capture.h"
#include "tools/VirtualClock.h"
#include "upload/Errors.h"

#include <QtTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Uses lstat, so a symbolic link reports its own mode rather than its target's. Returns 0 when
// nothing stands at the path, and masks off the file type so the result compares directly with
// 0600.
mode_t ModeOf(const QString &path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A CAN and three records as a clock sends them, and the log they give.
const QStringList Example{"24", "2,84,0,14,30,5,3,201", "2,72,1,0,3,77",
                          "2,80,0,0,0,0,0,12,1,44,3,99"};
// The leading CAN is not logged, and the blank and CR LF go only between records, never after the
// last one.
const QByteArray ExampleLog = "2,84,0,14,30,5,3,201 \r\n"
                              "2,72,1,0,3,77 \r\n"
                              "2,80,0,0,0,0,0,12,1,44,3,99";

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void logAndAnswers_data();
    void logAndAnswers();
    void endByteAnsweredBeforeTheChecksum();
    void reopeningStartsANewLog();
    void logCreatedSafely_data();
    void logCreatedSafely();

    void capturePortSettings();
    void windowCapturesTheClock_data();
    void windowCapturesTheClock();
    void logThatCannotBeCreatedClosesThePort_data();
    void logThatCannotBeCreatedClosesThePort();
    void failingWriteEndsTheCapture_data();
    void failingWriteEndsTheCapture();
    void openCaptureClosedWithTheWindow_data();
    void openCaptureClosedWithTheWindow();
    void decodingWhileRunning();

private:
    TForm1 *NewForm();
    // Opens the window's capture on the pseudo-terminal.
    void OpenCapture(TForm1 &form, const std::string &port);

    // One folder for the whole class, shared by every test; init gives each data row its own file
    // in it.
    QTemporaryDir Dir;
    QString LogPath;
    TFakeSysfs Sysfs;
    // The tests read the window's error dialogs from this recorder's Errors list; init makes a new
    // one for each test, so counts start at zero.
    TRecordingDialogs *Dialogs = nullptr;
    // Owned here so that cleanup deletes it; it is null whenever no window exists.
    TForm1 *Form = nullptr;
};

void TestCapture::init() {
    // Characters outside a-z and 0-9 become underscores, capitals included, so the tag "example in
    // one event" gives rz8-example_in_one_event.log.
    LogPath = Dir.filePath(
        QString("rz8-%1.log")
            .arg(QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]"), "_")));
    // Removes a log left by an earlier run, so a test that expects no file or an empty one sees
    // only what it made itself.
    QFile::remove(LogPath);
    Dialogs = new TRecordingDialogs;
}

void TestCapture::cleanup() {
    // The window is deleted before the recorder, so the recorder outlives all of the window's
    // teardown.
    delete Form;
    Form = nullptr;
    delete Dialogs;
}

TForm1 *TestCapture::NewForm() {
    Form = new TForm1;
    // Set before any open, since the capture creates its log as soon as the port opens.
    Form->CaptureLogPath = LogPath.toStdString();
    // The fetch bar is defined hidden and disabled; the capture is tested as if shown.
    Form->Panel2->setEnabled(true);
    return Form;
}

void TestCapture::OpenCapture(TForm1 &form, const std::string &port) {
    // One click opens the port and starts the capture; on success the button's caption reads
    // Close.
    form.ComPort.SetPort(port);
    form.Button_Open->click();
    QVERIFY(form.CaptureRunning());
    QCOMPARE(form.Button_Open->text(), QString("Close"));
}

void TestCapture::logAndAnswers_data() {
    QTest::addColumn<QStringList>("events"); // the bytes of each received-data event
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("acks");
    QTest::addColumn<bool>("acknowledged");

    // The example gives 4 answers: one for the CAN and one for each record's end byte 3.
    QTest::newRow("example in one event")
        << QStringList{Example.join(',')} << ExampleLog << 4 << true;
    // The same stream as one-byte events, to show that the log does not depend on how the bytes
    // are split into events.
    QStringList single;
    for (const QString &value : Example.join(',').split(','))
        single << value;
    QTest::newRow("example byte by byte") << single << ExampleLog << 4 << true;
    // The first event stops after the second record's end byte, so its checksum arrives alone in
    // the next event.
    QTest::newRow("two records in one event, checksum alone")
        << QStringList{"24,2,84,0,14,30,5,3,201,2,72,1,0,3", "77", "2,80,0,0,0,0,0,12,1,44,3,99"}
        << ExampleLog << 4 << true;
    // Empty events between the real ones change nothing.
    QTest::newRow("events with no bytes between")
        << QStringList{"", "24", "", Example[1], "", Example[2], Example[3], ""} << ExampleLog << 4
        << true;
    // Here the 2 that starts the second event is data of the type 80 record, not a new start, so
    // the record stays on one line.
    QTest::newRow("data byte 2 begins an event")
        << QStringList{"2,80,0", "2,7,3,99"} << QByteArray("2,80,0,2,7,3,99") << 1 << true;
    // A 24 inside a record's data is kept in the log, yet it is answered at once, which makes two
    // answers together with the end byte.
    QTest::newRow("data byte 24 logged and answered")
        << QStringList{"2,84,0,24", "5,0,3,201"} << QByteArray("2,84,0,24,5,0,3,201") << 2 << true;
    QTest::newRow("checksum 24 logged and answered")
        << QStringList{"2,72,1,0,3", "24"} << QByteArray("2,72,1,0,3,24") << 2 << true;
    // Unlike a 24 in the data, a 24 right after the start byte or between records is dropped from
    // the log; both are still answered, which gives 4 answers for two records.
    QTest::newRow("CAN before the type and between records")
        << QStringList{"2,24,84,0,14", "30,5,3,201,24,2,72,1,0,3,77"}
        << QByteArray("2,84,0,14,30,5,3,201 \r\n2,72,1,0,3,77") << 4 << true;
    // Inside a type 72 record, a 3 followed by a 2 is kept as data rather than taken as an end and
    // a new start; both 3s are answered.
    QTest::newRow("data byte 3 and 2 inside a record")
        << QStringList{"2,72,3,2,3,77"} << QByteArray("2,72,3,2,3,77") << 2 << true;
    // With the unknown type 99, the record ends at its 3 and the following 2 starts a new line, so
    // that 2 is not taken as a checksum.
    QTest::newRow("unknown type: values rule")
        << QStringList{"2,99,3,2,5,3,1"} << QByteArray("2,99,3 \r\n2,5,3,1") << 2 << true;
    // The header carries one data byte more than usual, 9; after that byte the values decide, so
    // the 3 and the checksum 77 still end the record.
    QTest::newRow("longer than its type: values rule after its data")
        << QStringList{"2,72,1,0,9,3,77,2,84,0,14,30,5,3,201"}
        << QByteArray("2,72,1,0,9,3,77 \r\n2,84,0,14,30,5,3,201") << 2 << true;
    // Close writes a record that never ended just as it stands, with no separator after it.
    QTest::newRow("record cut short by the close")
        << QStringList{"2,80,0,0,3", "2"} << QByteArray("2,80,0,0,3,2") << 1 << true;
    // Bytes before any start byte are logged on a line of their own, which begins with a comma.
    QTest::newRow("stray bytes before the first record: a line of their own")
        << QStringList{"7", "0,2,72,1,0,3,77"} << QByteArray(",7,0 \r\n2,72,1,0,3,77") << 1 << true;
    // A lone CAN is answered but leaves Acknowledged false; in these rows Acknowledged is true
    // exactly when a byte 3 was answered.
    QTest::newRow("a lone CAN") << QStringList{"24"} << QByteArray() << 1 << false;
    QTest::newRow("an event with no bytes") << QStringList{""} << QByteArray() << 0 << false;
}

void TestCapture::logAndAnswers() {
    QFETCH(QStringList, events);
    QFETCH(QByteArray, log);
    QFETCH(int, acks);
    QFETCH(bool, acknowledged);
    TUploadFlags flags;
    int sent = 0;
    // The callback runs once for each answer the capture sends, so sent counts the answers.
    TCapture capture(flags, [&] { ++sent; });
    capture.Open(LogPath.toStdString());
    for (const QString &event : events)
        capture.Take(Bytes(event));
    // Close writes out the buffered log before it is read back.
    capture.Close();
    QCOMPARE(ReadFile(LogPath), log);
    QCOMPARE(sent, acks);
    QCOMPARE(flags.Acknowledged, acknowledged);
}

void TestCapture::endByteAnsweredBeforeTheChecksum() {
    TUploadFlags flags;
    QByteArrayList onDisk;
    std::unique_ptr<TCapture> capture;
    // Held through a pointer so that the callback can reach the capture it belongs to; each answer
    // flushes the log and takes a snapshot of the file, showing what was on disk when the answer
    // went out.
    capture = std::make_unique<TCapture>(flags, [&] {
        capture->Flush();
        onDisk << ReadFile(LogPath);
    });
    capture->Open(LogPath.toStdString());
    // Three bytes 3 give three snapshots, each ending at the 3 just answered and before its
    // checksum; the separator appears only after the second record's start byte has been taken.
    capture->Take(Bytes("2,84,0,14,3,5,3,201,2,72,1,0,3,77"));
    // A data byte 3 is answered at once too.
    QCOMPARE(onDisk, (QByteArrayList{"2,84,0,14,3", "2,84,0,14,3,5,3",
                                     "2,84,0,14,3,5,3,201 \r\n2,72,1,0,3"}));
    // The stream ended with a checksum, so the frame counts as ended.
    QVERIFY(capture->FrameEnded);
}

void TestCapture::reopeningStartsANewLog() {
    TUploadFlags flags;
    TCapture capture(flags, [] {});
    capture.Open(LogPath.toStdString());
    capture.Take(Bytes("2,84,0,14,30,5,3,201"));
    capture.Close();
    QVERIFY(capture.FrameEnded);

    // Reopening the same path truncates the old log at once and resets the frame state, so the new
    // log starts without a leading separator.
    capture.Open(LogPath.toStdString());
    QCOMPARE(ReadFile(LogPath), QByteArray()); // replaced at once, before anything comes
    QVERIFY(!capture.FrameEnded);
    QVERIFY(capture.AwaitingFirstRecord);
    capture.Take(Bytes("2,72,1,0,3,77"));
    capture.Close();
    QCOMPARE(ReadFile(LogPath), QByteArray("2,72,1,0,3,77"));
}

// The name sits in a folder every user can write: what is found there is never followed,
// and nobody else's file is emptied.
void TestCapture::logCreatedSafely_data() {
    QTest::addColumn<QString>("found"); // what stands at the path beforehand
    QTest::addColumn<QString>("error"); // empty: created
    QTest::newRow("nothing") << ""
                             << "";
    // An existing file of our own is reused, but its content is replaced and its mode set to 0600.
    QTest::newRow("our file, mode 0644") << "file"
                                         << "";
    // A symbolic link is refused whether or not its target exists, and the link is left in place.
    QTest::newRow("link to a file") << "link"
                                    << "I/O error 40";
    QTest::newRow("link to nowhere") << "dangling"
                                     << "I/O error 40";
    // A FIFO, another user's file and a second hard link to a file are all refused with the same
    // text.
    QTest::newRow("FIFO") << "fifo"
                          << "File access denied";
    QTest::newRow("another user's file") << "foreign"
                                         << "File access denied";
    QTest::newRow("second name of a file") << "hardlink"
                                           << "File access denied";
    QTest::newRow("missing folder") << "nofolder"
                                    << "Invalid filename";
}

void TestCapture::logCreatedSafely() {
    QFETCH(QString, found);
    QFETCH(QString, error);
    const QString target = Dir.filePath("target-" + found);
    const QByteArray kept = "someone else's data";
    QString path = LogPath;
    const QByteArray p = path.toLocal8Bit();
    // Only four cases need content: our own file and the foreign file are written at the path,
    // while the two link cases write the target.
    if (found != "" && found != "nofolder" && found != "fifo" && found != "dangling") {
        QFile file(found == "file" || found == "foreign" ? path : target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    // Mode 0644, so the later check shows that the capture set 0600.
    if (found == "file")
        QVERIFY(::chmod(p.constData(), 0644) == 0);
    if (found == "link" || found == "dangling")
        QVERIFY(QFile::link(target, path));
    if (found == "hardlink")
        QVERIFY(::link(target.toLocal8Bit().constData(), p.constData()) == 0);
    if (found == "fifo")
        QVERIFY(::mkfifo(p.constData(), 0666) == 0);
    if (found == "foreign") {
        // Only root can hand a file to another owner, so without root this row is skipped.
        if (::geteuid() != 0)
            QSKIP("needs root to give the file another owner");
        QVERIFY(::chown(p.constData(), 65534, 65534) == 0);
    }
    // The parent folder does not exist, so creation fails before any file is made.
    if (found == "nofolder")
        path = Dir.filePath("no-such-folder/rz8.log");

    TUploadFlags flags;
    TCapture capture(flags, [] {});
    QString raised;
    // Open, Take and Close share one try block, so an error from any of them lands in raised and
    // the later steps are not reached.
    try {
        capture.Open(path.toStdString());
        capture.Take(Bytes("2,72,3,77"));
        capture.Close();
    } catch (const EInOutError &e) {
        raised = e.what();
    }
    QCOMPARE(raised, error);
    // The capture is closed in every case, whether creation failed or the capture was closed
    // normally.
    QCOMPARE(capture.IsOpen(), false);
    if (error.isEmpty()) {
        QCOMPARE(ReadFile(path), QByteArray("2,72,3,77"));
        // Whether it was created or reused, only its owner may read and write the log.
        QCOMPARE(ModeOf(path), mode_t(0600));
        return;
    }
    // The refused cases leave what they found as it was: targets keep their data, links remain
    // links, and the dangling link's target is not created.
    if (found == "link" || found == "hardlink")
        QCOMPARE(ReadFile(target), kept);
    if (found == "foreign")
        QCOMPARE(ReadFile(path), kept);
    if (found == "link" || found == "dangling")
        QVERIFY(QFileInfo(path).isSymLink());
    if (found == "dangling")
        QVERIFY(!QFileInfo::exists(target));
}

void TestCapture::capturePortSettings() {
    TForm1 &form = *NewForm();
    // The window's defaults before any click: port, 4800 baud, byte 3 as the event character, all
    // events, DTR on and RTS off, and the second port's name.
    QCOMPARE(form.ComPort.Port(), std::string("ttyS0"));
    QCOMPARE(form.ComPort.BaudRate(), br4800);
    QCOMPARE(form.ComPort.EventChar(), char(3));
    QVERIFY(form.ComPort.Events() == AllComEvents);
    QCOMPARE(form.ComPort.FlowControl().ControlDTR(), dtrEnable);
    QCOMPARE(form.ComPort.FlowControl().ControlRTS(), rtsDisable);
    QCOMPARE(form.ComPort1.Port(), std::string("COM1"));
    QCOMPARE(form.Button_Open->text(), QString("Hent data"));
    QVERIFY(!form.CaptureRunning());
}

void TestCapture::windowCapturesTheClock_data() {
    QTest::addColumn<bool>("pace");
    QTest::newRow("unpaced") << false;
    QTest::newRow("paced at 4800 bit/s") << true;
}

void TestCapture::windowCapturesTheClock() {
    QFETCH(bool, pace);
    VirtualClock::Options options;
    options.pace = pace;
    // The clock replays Example: the CAN, then the three records.
    options.records = VirtualClock::ParseRecords(Example.join('\n').toStdString());
    VirtualClock clock(options);
    TForm1 &form = *NewForm();
    form.show();
    OpenCapture(form, clock.SlavePath());
    // Opening already creates the log, empty, before the clock sends anything.
    QCOMPARE(ReadFile(LogPath), QByteArray());
    clock.StartFetch();
    // Paced at the line's speed or not, the fetch must give the same answers and the same log.
    QTRY_VERIFY_WITH_TIMEOUT(clock.Fetch().done, 5000);
    // One answer for the CAN and one for each record's end byte.
    QCOMPARE(clock.Fetch().acks, 4);
    QVERIFY(form.Acknowledged);
    // A second click closes the port and the capture, which writes out the rest of the log.
    form.Button_Open->click();
    QVERIFY(!form.ComPort.Connected());
    QVERIFY(!form.CaptureRunning());
    QCOMPARE(form.Button_Open->text(), QString("Hent data"));
    QCOMPARE(ReadFile(LogPath), ExampleLog);
    QVERIFY(Dialogs->Errors.isEmpty());
}

void TestCapture::logThatCannotBeCreatedClosesThePort_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("error");
    // The window shows the capture's error text with a full stop added.
    QTest::newRow("missing folder") << ""
                                    << "Invalid filename.";
    QTest::newRow("symbolic link") << "link"
                                   << "I/O error 40.";
}

void TestCapture::logThatCannotBeCreatedClosesThePort() {
    QFETCH(QString, planted);
    QFETCH(QString, error);
    PtyPair pty;
    TForm1 &form = *NewForm();
    // An empty planted value points the window at a missing folder; otherwise a dangling link sits
    // at its log path, and its target must not be created.
    if (planted.isEmpty())
        form.CaptureLogPath = Dir.filePath("no-such-folder/rz8.log").toStdString();
    else
        QVERIFY(QFile::link(Dir.filePath("target"), LogPath));
    form.ComPort.SetPort(pty.SlavePath());
    form.Button_Open->click();
    // Exactly one error dialog, after which the port is closed again and the button shows its
    // first caption.
    QCOMPARE(Dialogs->Errors, QStringList{error});
    QVERIFY(!form.ComPort.Connected());
    QVERIFY(!form.CaptureRunning());
    QCOMPARE(form.Button_Open->text(), QString("Hent data"));
    QVERIFY(!QFileInfo::exists(Dir.filePath("target")));
}

// The write fails in a received-data event: the capture closes and says so once, instead
// of ending its event thread in silence with the port still open.
void TestCapture::failingWriteEndsTheCapture_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("error");
    QTest::newRow("disk full") << "tmpfs"
                               << "Disk full.";
    QTest::newRow("file size limit") << "fsize"
                                     << "I/O error 27.";
}

void TestCapture::failingWriteEndsTheCapture() {
    QFETCH(QString, limit);
    QFETCH(QString, error);
    const QString small = Dir.filePath("small");
    QVERIFY(QDir().mkpath(small));
    const QByteArray mountPoint = small.toLocal8Bit();
    if (limit == "tmpfs") {
        // An 8 KB tmpfs fills up before the whole log is written; mounting needs root, so without
        // it the row is skipped.
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=8k,mode=0700") != 0)
            QSKIP("cannot mount a small tmpfs here (needs root)");
        // Set before NewForm, which copies LogPath into the window.
        LogPath = small + "/rz8.log";
    }
    // The guards undo the mount, the limit and the signal handling even when the test skips or
    // fails midway; MNT_DETACH unmounts even while the log is still open.
    const auto unmount = qScopeGuard([&] {
        if (limit == "tmpfs")
            ::umount2(mountPoint.constData(), MNT_DETACH);
    });
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    if (limit == "fsize") {
        // With SIGXFSZ ignored, a write past the file size limit fails with an error instead of
        // ending the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        // 6000 bytes is below the full log's size; the hard limit is kept so the saved limit can
        // be restored.
        const rlimit tight{6000, saved.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &tight) == 0);
    }

    PtyPair pty;
    TForm1 &form = *NewForm();
    OpenCapture(form, pty.SlavePath());
    // About 4 KB of records, 14 KB as log text: more than either limit lets through.
    std::string records;
    // Each record logs as 35 characters plus the blank and CR LF, 38 bytes; 400 of them, less the
    // last separator, give 15197 bytes.
    for (int i = 0; i < 400; ++i)
        records += Bytes("2,180,181,182,183,184,185,186,3,199");
    pty.Write(records);
    // The failed write closes the port by itself, without any click.
    QTRY_VERIFY_WITH_TIMEOUT(!form.ComPort.Connected(), 5000);
    // Polled, because the dialog can come after the close; the error is reported only once.
    QTRY_COMPARE(Dialogs->Errors, QStringList{error});
    QVERIFY(!form.CaptureRunning());
    QCOMPARE(form.Button_Open->text(), QString("Hent data"));
    // What the log took stays in it, whole records from the start.
    const QByteArray kept = ReadFile(LogPath);
    // Part of the log survives the failure: at least 4096 bytes, starting with the first record
    // and its separator.
    QVERIFY(kept.size() >= 4096);
    QVERIFY(kept.startsWith("2,180,181,182,183,184,185,186,3,199 \r\n2,180"));
    // The capture can start again once there is room.
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Removing the log also frees the tmpfs, so the new capture has room to create its log.
    QFile::remove(LogPath);
    OpenCapture(form, pty.SlavePath());
    form.Button_Open->click();
    // Opening and closing with room to spare adds no error dialog.
    QCOMPARE(Dialogs->Errors.size(), 1);
}

void TestCapture::openCaptureClosedWithTheWindow_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("window closed") << false;
    QTest::newRow("window destroyed") << true;
}

void TestCapture::openCaptureClosedWithTheWindow() {
    QFETCH(bool, destroy);
    PtyPair pty;
    TForm1 &form = *NewForm();
    form.show();
    OpenCapture(form, pty.SlavePath());
    pty.Write(Bytes("2,84,0,14,30,5,3,201"));
    // The record's byte 3 is answered with a single ACK byte, 6, on the master side.
    QTRY_COMPARE(pty.MasterInputQueue(), 1);
    QCOMPARE(pty.Read(1), std::string(1, char(6)));
    // The window has read every byte the pty held, so the record now sits in the capture's buffer.
    QTRY_VERIFY(pty.SlaveInputQueue() == 0);
    QCOMPARE(ReadFile(LogPath), QByteArray()); // still in the buffer
    // Deleting nulls Form, so cleanup does not delete it twice; closing and deleting must both
    // write out the buffer.
    if (destroy) {
        delete Form;
        Form = nullptr;
    } else {
        form.close();
        // Closing the window also closes its port.
        QVERIFY(!form.ComPort.Connected());
        QCOMPARE(form.Button_Open->text(), QString("Hent data"));
    }
    // The buffered record reaches the log with no separator after it.
    QCOMPARE(ReadFile(LogPath), QByteArray("2,84,0,14,30,5,3,201"));
}

// The decoder's way to read a running capture's log: the capture goes on afterwards.
void TestCapture::decodingWhileRunning() {
    PtyPair pty;
    TForm1 &form = *NewForm();
    OpenCapture(form, pty.SlavePath());
    pty.Write(Bytes("2,84,0,14,30,5,3,201"));
    QTRY_COMPARE(pty.MasterInputQueue(), 1);
    QCOMPARE(pty.Read(1), std::string(1, char(6)));
    QTRY_VERIFY(pty.SlaveInputQueue() == 0);
    // "Oppdater data" reads what the capture has taken, still in its buffer, and the
    // capture goes on.
    form.SpeedButton1Click(form.SpeedButton1);
    // The caption is "RZ8 tid: " followed by hour, separator, minute, separator and second; index
    // 11 is the first separator, whatever the system uses, so 14:30:05 gives "14", then the
    // separator, and ends in "30", the separator and "05".
    const QString caption = form.Panel2Caption->text();
    QVERIFY2(caption.startsWith("RZ8 tid: 14") &&
                 caption.endsWith("30" + caption.mid(11, 1) + "05"),
             qPrintable(caption));
    // The decoding wrote the buffered record to disk first, so the log now holds it, still without
    // a separator.
    QCOMPARE(ReadFile(LogPath), QByteArray("2,84,0,14,30,5,3,201"));
    // The capture keeps running: the second record is answered and, after the click, appended
    // after a separator.
    QVERIFY(form.CaptureRunning());
    pty.Write(Bytes("2,72,1,0,3,77"));
    QTRY_COMPARE(pty.MasterInputQueue(), 1);
    QCOMPARE(pty.Read(1), std::string(1, char(6)));
    form.Button_Open->click();
    QCOMPARE(ReadFile(LogPath), QByteArray("2,84,0,14,30,5,3,201 \r\n2,72,1,0,3,77"));
    QVERIFY(Dialogs->Errors.isEmpty());
}

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
