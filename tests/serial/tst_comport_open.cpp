// Opening and closing a port over a pseudo-terminal: event order, failures, a port the user
// may not open, a new port name while open (raw at once, also inside a settings update), and
// when settings reach the device.

#include "PortRecorder.h"
#include "PortTestSupport.h"
#include "TermiosSpeed.h"
#include "UserChild.h"

#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// The port's four open and close events in firing order; OpenClose.mid(2) + OpenClose.mid(0, 2) is
// a close followed by an open.
const QStringList OpenClose = {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"};

} // namespace

class TestComPortOpen : public QObject {
    Q_OBJECT

private slots:
    void openAndCloseFireInOrder() {
        PtyPair pty;
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        PortRecorder recorder(port);

        port.Open();
        // Connection reaches attached links before AfterOpen; the line states follow, each link
        // first, then the port's own event.
        QVERIFY(port.Connected());
        // A pseudo-terminal has no modem lines: they read as off.
        QCOMPARE(recorder.Log,
                 QStringList({"BeforeOpen", "link:Conn 1", "AfterOpen", "link:CTS 0", "CTS 0",
                              "link:DSR 0", "DSR 0", "link:RLSD 0", "RLSD 0"}));
        // Cleared so the next compare sees only what the second Open adds.
        recorder.Log.clear();
        port.Open();
        // Opening an open port fires nothing.
        QCOMPARE(recorder.Log, QStringList());

        port.Close();
        QVERIFY(!port.Connected());
        // On close the links hear every line go off, then the port's own line events, and only
        // then the close events.
        QCOMPARE(recorder.Log,
                 QStringList({"link:CTS 0", "link:DSR 0", "link:RLSD 0", "CTS 0", "DSR 0", "RLSD 0",
                              "BeforeClose", "link:Conn 0", "AfterClose"}));
        recorder.Log.clear();
        port.Close();
        port.SetConnected(false);
        // Closing a closed port, or clearing Connected on it, fires nothing.
        QCOMPARE(recorder.Log, QStringList());
        // Setting Connected opens the port.
        port.SetConnected(true);
        QVERIFY(port.Connected());
    }

    void openFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("advice"); // %1: the port's path
        // A bare name and a full path that do not exist both fail with ENOENT and get no advice.
        QTest::newRow("no such device name") << "missing name" << ENOENT << "";
        QTest::newRow("no such path") << "missing path" << ENOENT << "";
        // Only a held device gets advice, with the port's path in place of %1.
        QTest::newRow("held by another descriptor")
            << "locked" << EBUSY
            << "\nPorten %1 brukes av et annet program. Lukk det programmet, og prøv igjen.";
        // A regular file opens but is not a terminal, hence ENOTTY.
        QTest::newRow("a file, not a terminal") << "file" << ENOTTY << "";
    }
    void openFailures() {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QString, advice);
        PtyPair pty;
        QTemporaryFile file;
        // Opened so the file exists on disk, making ENOTTY rather than ENOENT the failure.
        QVERIFY(file.open());
        TComPort port;
        PortRecorder recorder(port);
        if (kind == "missing name")
            port.SetPort("ttyRZ8-none");
        else if (kind == "missing path")
            port.SetPort("/dev/rz8-none/ttyS0");
        else if (kind == "file")
            port.SetPort(file.fileName().toStdString());
        else {
            // Takes, on the pseudo-terminal's own descriptor, the exclusive lock an open port
            // holds, so the port's open finds the device busy.
            QCOMPARE(flock(pty.Slave(), LOCK_EX | LOCK_NB), 0);
            port.SetPort(pty.SlavePath());
        }
        const ComFailure failure = FailureOf([&] { port.Open(); });
        // Every open failure has code 1; Error carries the system error number and the message
        // ends with the advice, if any.
        QCOMPARE(failure.Code, 1);
        QCOMPARE(failure.Error, error);
        QCOMPARE(failure.Message,
                 QString("Unable to open com port (win error code: %1)").arg(error) +
                     advice.arg(QString::fromStdString(port.Port())));
        QVERIFY(!port.Connected());
        // A failed open fires BeforeOpen only: no connection notice to links and no AfterOpen.
        QCOMPARE(recorder.Log, QStringList({"BeforeOpen"}));
    }

    // Root opens any node, so a child started as an ordinary user tries it: the
    // pseudo-terminal's node, given to `group` with `mode`.
    void deniedOpenAdvisesJoiningTheGroup_data() {
        QTest::addColumn<QString>("group"); // a name, or a number no group has
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("user"); // 54321: a user id with no name
        // The user has the group, and a copy of the node lies on a nodev mount.
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("advice"); // %1: the node's path
        const uint nobody = TUserChild::Nobody;
        const QString relogin = " Endringen gjelder først når du har logget inn på nytt.";
        QTest::newRow("group dialout")
            << "dialout" << 0660u << nobody << false
            << "Porten %1 tilhører gruppen «dialout». Legg brukeren «nobody» til i gruppen med "
               "«sudo usermod -aG dialout nobody»." +
                   relogin;
        QTest::newRow("user without a name")
            << "dialout" << 0660u << 54321u << false
            << "Porten %1 tilhører gruppen «dialout». Legg brukeren din til i gruppen med «sudo "
               "usermod -aG dialout BRUKERNAVN»." +
                   relogin;
        QTest::newRow("group without a name")
            << "54321" << 0660u << nobody << false
            << "Porten %1 tilhører gruppen med nummer 54321, som ikke har noe navn. Be om at "
               "brukeren «nobody» legges til i den." +
                   relogin;
        // Joining would not help: no advice.
        QTest::newRow("group may only read") << "dialout" << 0640u << nobody << false << QString();
        QTest::newRow("root's group") << "root" << 0660u << nobody << false << QString();
        QTest::newRow("user in the group, node on a nodev mount")
            << "dialout" << 0660u << nobody << true << QString();
    }
    void deniedOpenAdvisesJoiningTheGroup() {
        QFETCH(QString, group);
        QFETCH(uint, mode);
        QFETCH(uint, user);
        QFETCH(bool, member);
        QFETCH(QString, advice);
        // The test has to give the node to another owner and group and start a child as another
        // user, which only root can do.
        if (geteuid() != 0)
            QSKIP("giving the node to another group and user needs root");
        bool numeric = false;
        // A group given as a number is expected to have no name here.
        gid_t gid = group.toUInt(&numeric);
        if (numeric && getgrgid(gid))
            QSKIP("that group has a name here");
        if (!numeric) {
            const ::group *entry = getgrnam(qPrintable(group));
            if (!entry)
                QSKIP("no such group here");
            gid = entry->gr_gid;
        }
        // The nameless-user row needs an id with no entry in the user database.
        if (user != TUserChild::Nobody && getpwuid(user))
            QSKIP("that user has a name here");
        PtyPair pty;
        // Only the member row gives the child the group as a supplementary group.
        TUserChild child(user, TUserChild::Nobody, member ? QList<gid_t>{gid} : QList<gid_t>{});
        if (!child.Refusal().isEmpty())
            QSKIP(qPrintable(child.Refusal()));
        QString node = QString::fromStdString(pty.SlavePath());
        QStringList command;
        QTemporaryDir mountPoint;
        // A member of the group could open the original node, so it gets a copy on a nodev mount
        // instead.
        if (member) {
            // nodev refuses every device node on the mount, whatever its mode and groups.
            struct stat slave {};
            QCOMPARE(fstat(pty.Slave(), &slave), 0);
            node = mountPoint.filePath("ttyRZ8");
            // The mount point is passed as $0; the child's command follows as "$@" and replaces
            // the shell once setup succeeds.
            const QString setup = QString("mount -t tmpfs -o nodev,mode=755 rz8 \"$0\" && "
                                          "mknod -m %1 \"$0/ttyRZ8\" c %2 %3 && "
                                          "chown 0:%4 \"$0/ttyRZ8\" && exec \"$@\"")
                                      .arg(QString::number(mode, 8))
                                      .arg(major(slave.st_rdev))
                                      .arg(minor(slave.st_rdev))
                                      .arg(gid);
            // unshare -m gives the shell a private mount namespace, so the tmpfs mount is seen
            // only by it and the child.
            command = QStringList{"unshare", "-m", "sh", "-c", setup, mountPoint.path()} +
                      child.Command({"--open", node});
        } else {
            // Root keeps ownership while the group and mode come from the row, so the child,
            // neither owner nor member, is refused.
            QCOMPARE(chown(pty.SlavePath().c_str(), 0, gid), 0);
            QCOMPARE(chmod(pty.SlavePath().c_str(), mode), 0);
            command = child.Command({"--open", node});
        }
        const QString shown = QString::fromUtf8(child.Run(command));
        // No output in the member row means the namespace or mount setup failed before the child
        // ran.
        if (member && shown.isEmpty())
            QSKIP("no private mount namespace with a nodev mount here");
        QVERIFY2(child.Failure().isEmpty(), qPrintable(child.Failure()));
        // Error 13, EACCES, appears in every row; advice, when there is some, follows on its own
        // line.
        QString expected = "Unable to open com port (win error code: 13)";
        if (!advice.isEmpty())
            expected += "\n" + advice.arg(node);
        // puts ends the child's line with a newline.
        QCOMPARE(shown, expected + "\n");
    }

    void failingSettingsCloseTheDeviceAgain_data() {
        QTest::addColumn<QString>("setting");
        // 1 << 20 is past the input size limit; the port throws std::out_of_range rather than a
        // port failure.
        QTest::newRow("input size beyond its limit") << "InputSize";
        // A custom rate of 0 is refused with code 7 and EINVAL.
        QTest::newRow("custom rate 0") << "CustomBaudRate";
    }
    void failingSettingsCloseTheDeviceAgain() {
        QFETCH(QString, setting);
        PtyPair pty;
        TComPort port;
        port.SetPort(pty.SlavePath());
        PortRecorder recorder(port);
        if (setting == "InputSize") {
            port.Buffer().SetInputSize(1 << 20);
            QVERIFY_THROWS_EXCEPTION(std::out_of_range, port.Open());
        } else {
            port.SetBaudRate(brCustom);
            port.SetCustomBaudRate(0);
            const ComFailure failure = FailureOf([&] { port.Open(); });
            QCOMPARE(failure.Code, 7);
            QCOMPARE(failure.Error, EINVAL);
        }
        QVERIFY(!port.Connected());
        QCOMPARE(recorder.Log, QStringList({"BeforeOpen"}));
        // The lock being free again shows the device that had been opened was closed when its
        // settings failed.
        QVERIFY(FlockFree(pty.Slave()));
    }

    void newPortNameWhileOpenReopens() {
        PtyPair first, second;
        TComPort port;
        port.SetPort(first.SlavePath());
        PortRecorder recorder(port);
        port.Open();
        recorder.Log.clear();
        port.SetPort(first.SlavePath());
        // Setting the name the port already has does nothing.
        QCOMPARE(recorder.Log, QStringList());

        port.SetPort(second.SlavePath());
        // A new name while open closes the old device and opens the new one.
        QCOMPARE(recorder.Only(OpenClose), OpenClose.mid(2) + OpenClose.mid(0, 2));
        QVERIFY(port.Connected());
        QCOMPARE(port.WriteString("x"), 1);
        QCOMPARE(second.Read(1), std::string("x"));
        // The first device's lock is released.
        QVERIFY(FlockFree(first.Slave()));
    }

    void portReopenedInsideAnUpdateIsRawAtOnce() {
        PtyPair first, second;
        // The new device as the kernel leaves it: line editing, echo and signal characters.
        termios cooked = SettingsOf(second.Slave());
        cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        // Makes the second device cooked, so raw mode has to be set when it is opened.
        tcsetattr(second.Slave(), TCSANOW, &cooked);
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(first.SlavePath());
        port.Open();

        port.BeginSettingsUpdate(); // as the setup dialog applies a new name
        port.SetPort(second.SlavePath());
        // Breaks dropped, flagged input marked, from the start.
        QCOMPARE(SettingsOf(second.Slave()).c_iflag & (IGNBRK | BRKINT | PARMRK),
                 tcflag_t(IGNBRK | PARMRK));
        // Under ISIG the 0x03 byte would raise a signal and under ICANON the newline would end an
        // edited line; getting both as plain bytes shows the line is raw.
        second.Write("\x03\n");
        QTRY_COMPARE(port.InputQueueCount(), 2);
        std::string received;
        QCOMPARE(port.ReadString(received, 2), 2);
        QCOMPARE(received, std::string("\x03\n"));
        // An echo would reach the device side ahead of this byte.
        QCOMPARE(port.WriteString("!"), 1);
        QCOMPARE(second.Read(1), std::string("!"));
        port.EndSettingsUpdate();
    }

    void settingsReachTheDeviceOnlyWhileOpen() {
        PtyPair pty;
        // The device as a shell leaves it: line editing, echo, CR mapping, modem control, and
        // reads that return after 0.5 s with nothing.
        termios original = SettingsOf(pty.Slave());
        original.c_iflag |= ICRNL | IXON;
        original.c_oflag |= OPOST | ONLCR;
        original.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        original.c_cflag &= ~CLOCAL;
        original.c_cc[VMIN] = 0;
        original.c_cc[VTIME] = 5;
        cfsetspeed(&original, B2400);
        tcsetattr(pty.Slave(), TCSANOW, &original);
        // Read back, so later compares use the flags as the kernel stored them.
        original = SettingsOf(pty.Slave());
        QCOMPARE(cfgetospeed(&original), speed_t(B2400));
        QCOMPARE(original.c_lflag & ICANON, tcflag_t(ICANON));

        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        port.FlowControl().SetFlowControl(fcHardware);
        port.Timeouts().SetWriteTotalConstant(10);
        // Changes made while the port is closed do not reach the device.
        QCOMPARE(SettingsOf(pty.Slave()).c_cflag, original.c_cflag);

        port.Open();
        termios applied = SettingsOf(pty.Slave());
        // 4800 is the rate the stored settings give, as this test expects.
        QCOMPARE(cfgetospeed(&applied), speed_t(B4800));
        QCOMPARE(applied.c_cflag & (CLOCAL | CREAD | CRTSCTS), tcflag_t(CLOCAL | CREAD | CRTSCTS));
        QCOMPARE(applied.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
        QCOMPARE(applied.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(applied.c_iflag & (ICRNL | IXON), tcflag_t(0));
        // VMIN 1 with VTIME 0: a read waits for at least one byte, with no timer.
        QCOMPARE(int(applied.c_cc[VMIN]), 1);
        QCOMPARE(int(applied.c_cc[VTIME]), 0);

        port.SetBaudRate(br115200); // while open: at once
        applied = SettingsOf(pty.Slave());
        QCOMPARE(cfgetospeed(&applied), speed_t(B115200));
        port.SetBaudRate(brCustom);
        port.SetCustomBaudRate(31250);
        // 31250 has no standard speed constant, so the custom path is taken.
        QCOMPARE(SettingsOf(pty.Slave()).c_cflag & CBAUD, tcflag_t(CBAUDEX)); // BOTHER

        port.BeginSettingsUpdate(); // held back until the update ends
        port.SetBaudRate(br9600);
        port.FlowControl().SetFlowControl(fcNone);
        applied = SettingsOf(pty.Slave());
        // Still the custom rate: the update holds back the new rate and flow control.
        QCOMPARE(applied.c_cflag & CBAUD, tcflag_t(CBAUDEX));
        port.EndSettingsUpdate();
        applied = SettingsOf(pty.Slave());
        QCOMPARE(cfgetospeed(&applied), speed_t(B9600));
        QVERIFY(!(applied.c_cflag & CRTSCTS));
        // The input speed follows the output speed.
        QCOMPARE(KernelInputSpeed(applied), speed_t(B9600));

        // Closed from a custom rate, to show restoring does not depend on the last rate used.
        port.SetBaudRate(brCustom); // closed from a custom rate
        port.Close();
        const termios restored = SettingsOf(pty.Slave());
        // Closing gives back every flag, every control character and the 2400 rate the device had
        // before it was opened.
        QCOMPARE(restored.c_cflag, original.c_cflag);
        QCOMPARE(restored.c_iflag, original.c_iflag);
        QCOMPARE(restored.c_oflag, original.c_oflag);
        QCOMPARE(restored.c_lflag, original.c_lflag);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(restored.c_cc), NCCS),
                 QByteArray(reinterpret_cast<const char *>(original.c_cc), NCCS));
        QCOMPARE(cfgetispeed(&restored), speed_t(B2400));
    }

    void syncMethodIsRefusedWhileOpen() {
        PtyPair pty;
        TComPort port;
        port.SetPort(pty.SlavePath());
        port.Open();
        const ComFailure failure = FailureOf([&] { port.SetSyncMethod(smNone); });
        // Code 14 with Error −1: a refusal with no system error behind it.
        QCOMPARE(failure.Code, 14);
        QCOMPARE(failure.Error, -1);
        // The refused change leaves the default, smThreadSync.
        QCOMPARE(port.SyncMethod(), smThreadSync);
        port.Close();
        // Allowed once the port is closed.
        port.SetSyncMethod(smNone);
        QCOMPARE(port.SyncMethod(), smNone);
    }

    void linksAttachOnce() {
        TComPort port;
        TComLink link;
        port.AttachLink(&link);
        // Attaching the same link twice throws, and so does detaching a link that is not attached.
        QVERIFY_THROWS_EXCEPTION(EComPort, port.AttachLink(&link));
        port.DetachLink(&link);
        QVERIFY_THROWS_EXCEPTION(EComPort, port.DetachLink(&link));
    }

    void destroyingAnOpenPortClosesIt() {
        PtyPair pty;
        QStringList log;
        {
            TComPort port;
            port.SetPort(pty.SlavePath());
            port.OnAfterClose = [&log](QObject *) { log << "AfterClose"; };
            port.Open();
            // An open port holds the device's lock.
            QVERIFY(!FlockFree(pty.Slave()));
        }
        // Destroying an open port closes it, so AfterClose fires from the destructor and the lock
        // is released.
        QCOMPARE(log, QStringList({"AfterClose"}));
        QVERIFY(FlockFree(pty.Slave()));
    }
};

namespace {

// The child's side of deniedOpenAdvisesJoiningTheGroup: opens the port as the user it runs as
// and prints what came of it.
int OpenAsChild(const char *path) {
    TComPort port;
    port.SetPort(path);
    try {
        port.Open();
        // The parent compares this output, so each outcome prints exactly one line.
        std::puts("opened");
    } catch (const EComPort &e) {
        // The port's message, compared by the parent test, including any advice.
        std::puts(e.what());
    }
    // Returns 0 either way, so the parent judges the child by what it printed.
    return 0;
}

} // namespace

// Its own main instead of QTEST_MAIN, so the same binary serves as the child for the denied-open
// test; no widgets are used, so QCoreApplication is enough.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Checked before qExec so the child's arguments are never read as test options.
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0)
        return OpenAsChild(argv[2]);
    TestComPortOpen test;
    // Records the source directory, as QTEST_MAIN would, for finding test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_comport_open.moc"
