/*
 * Checks port discovery against a temporary device tree and the main form's port list. Each test
 * function, and each of its data rows, gets a fresh TFakeSysfs and TForm1 from init and loses them
 * in cleanup. Build turns short port descriptions into fake tree entries. The tests cover four
 * things: the entry texts PortEntries makes from a device path, the device paths
 * EnumeratePresentPorts reads, the list the form fills when first shown, and how later runs append
 * entries and pick a selection.
 */
#include "FakeSysfs.h"
#include "app/uRZ8.h"
#include "serial/CPortDiscovery.h"

#include <QDialog>
#include <QLineEdit>
#include <QtTest>

namespace {

// Suffixes that follow a port name in an entry, e.g. "ttyUSB0" + Timer gives "ttyUSB0 Tavo USB
// TIMER " with its trailing space.
const QString Timer = " Tavo USB TIMER ";
const QString Serial = " Serial port";

// Builds a tree from lines such as "usb ttyUSB0 0403 6001 A900TEST" or "onboard ttyS0".
void Build(TFakeSysfs &sysfs, const QStringList &ports) {
    // Words are split on single spaces. w.value(4) is empty for "usb ttyACM0 0403 6001", so
    // AddUsbPort writes no serial file for it. QFAIL returns only from Build, but the failure is
    // still recorded for the running test.
    for (const QString &line : ports) {
        const QStringList w = line.split(' ');
        if (w[0] == "onboard")
            sysfs.AddOnboardPort(w[1]);
        else if (w[0] == "placeholder")
            sysfs.AddOnboardPort(w[1], 0);
        else if (w[0] == "usb")
            sysfs.AddUsbPort(w[1], w[2], w[3], w.value(4));
        else if (w[0] == "virtual")
            sysfs.AddVirtualTty(w[1]);
        else if (w[0] == "dangling")
            sysfs.AddDanglingPort(w[1]);
        else
            QFAIL(qPrintable("unknown port kind " + w[0]));
    }
}

// Item texts in list order, so a whole list is checked with one QCOMPARE.
QStringList Entries(const QComboBox *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

} // namespace

// QtTest runs the private slots as test functions; init and cleanup wrap each one and each of its
// data rows.
class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void markerSpellings_data();
    void markerSpellings();
    void devicePaths_data();
    void devicePaths();
    void firstActivationFillsTheList_data();
    void firstActivationFillsTheList();
    void laterRunsOnlyAppend();
    void unreadableTreeLeavesTheList();
    void typedPortIsKept_data();
    void typedPortIsKept();

private:
    // Runs discovery again by clicking the form's LMDButton1.
    void Refresh() { QTest::mouseClick(Form->LMDButton1, Qt::LeftButton); }

    // Owned by the test: created in init and deleted in cleanup.
    TFakeSysfs *Sysfs = nullptr;
    TForm1 *Form = nullptr;
};

// Sysfs comes first: its constructor points discovery at its temporary tree before the form
// exists.
void TestDiscovery::init() {
    Sysfs = new TFakeSysfs;
    Form = new TForm1;
}

// Form goes first; Sysfs's destructor then resets the discovery root to "/sys".
void TestDiscovery::cleanup() {
    delete Form;
    delete Sysfs;
}

// The timer entry appears only when the vendor and product marker is written in all capitals or
// all small letters; any mix of cases, another product or an empty path gives only the serial
// entry.
void TestDiscovery::markerSpellings_data() {
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<bool>("timer");
    QTest::newRow("capitals") << "USB\\VID_0403&PID_6001\\A900TEST" << true;
    QTest::newRow("small letters") << "usb\\vid_0403&pid_6001" << true;
    QTest::newRow("capital P then small") << "USB\\VID_0403&Pid_6001" << false;
    QTest::newRow("small p then capitals") << "USB\\VID_0403&pID_6001" << false;
    QTest::newRow("other product") << "USB\\VID_0403&PID_6010" << false;
    QTest::newRow("on-board port") << "/sys/devices/platform/serial8250" << false;
    QTest::newRow("unknown device") << "" << false;
}

void TestDiscovery::markerSpellings() {
    QFETCH(QString, devicePath);
    QFETCH(bool, timer);
    // The first entry is always the unselected serial entry. An identified adapter adds a second,
    // selected entry.
    const auto entries = PortEntries({{"ttyUSB0", devicePath.toStdString()}});
    // The literals are unsigned to match the type of size().
    QCOMPARE(entries.size(), timer ? 2u : 1u);
    QCOMPARE(entries[0].Text, "ttyUSB0 Serial port");
    QVERIFY(!entries[0].Select);
    if (timer) {
        QCOMPARE(entries[1].Text, "ttyUSB0 Tavo USB TIMER ");
        QVERIFY(entries[1].Select);
    }
}

// For a USB port, the expected path is built from the ids in capitals, plus the serial number when
// there is one (0a5c becomes 0A5C). An on-board port gives its resolved device folder, and a
// dangling link gives an empty path.
void TestDiscovery::devicePaths_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("devicePath");
    QTest::newRow("adapter with a serial number") << "usb ttyUSB0 0403 6001 A900TEST"
                                                  << "USB\\VID_0403&PID_6001\\A900TEST";
    QTest::newRow("adapter without one") << "usb ttyACM0 0403 6001"
                                         << "USB\\VID_0403&PID_6001";
    QTest::newRow("ids in small hex") << "usb ttyUSB1 0a5c 21e8"
                                      << "USB\\VID_0A5C&PID_21E8";
    QTest::newRow("on-board port: its device folder") << "onboard ttyS0"
                                                      << "ROOT/devices/platform/serial8250";
    QTest::newRow("device link to nowhere") << "dangling ttyS4"
                                            << "";
}

void TestDiscovery::devicePaths() {
    QFETCH(QString, port);
    QFETCH(QString, devicePath);
    Build(*Sysfs, {port});
    // Error 0 means the tree was read. section(' ', 1, 1) is the second word, the port name, e.g.
    // "ttyUSB0" from "usb ttyUSB0 0403 6001".
    const TPortEnumeration present = EnumeratePresentPorts(Sysfs->Root().toStdString());
    QCOMPARE(present.Error, 0);
    QCOMPARE(present.Ports.size(), 1u);
    QCOMPARE(QString::fromStdString(present.Ports[0].Name), port.section(' ', 1, 1));
    // ROOT is replaced by the temporary folder, since the real path is known only at run time.
    QCOMPARE(QString::fromStdString(present.Ports[0].DevicePath),
             devicePath.replace("ROOT", Sysfs->Root()));
}

// The expected entries are sorted by port name whatever the build order, and an adapter's serial
// entry comes before its timer entry. The selection is the timer of the adapter last in list
// order, or else the first entry.
void TestDiscovery::firstActivationFillsTheList_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QTest::newRow("on-board port, then adapter")
        << QStringList{"onboard ttyS0", "usb ttyUSB0 0403 6001"}
        << QStringList{"ttyS0" + Serial, "ttyUSB0" + Serial, "ttyUSB0" + Timer}
        << "ttyUSB0" + Timer;
    QTest::newRow("adapter listed first")
        << QStringList{"usb ttyACM0 0403 6001", "onboard ttyS0"}
        << QStringList{"ttyACM0" + Serial, "ttyACM0" + Timer, "ttyS0" + Serial}
        << "ttyACM0" + Timer;
    QTest::newRow("two ports, no adapter: the first")
        << QStringList{"onboard ttyS1", "onboard ttyS0"}
        << QStringList{"ttyS0" + Serial, "ttyS1" + Serial} << "ttyS0" + Serial;
    QTest::newRow("another USB device is a serial port")
        << QStringList{"usb ttyUSB0 067b 2303"} << QStringList{"ttyUSB0" + Serial}
        << "ttyUSB0" + Serial;
    QTest::newRow("two adapters: the last found")
        << QStringList{"usb ttyUSB1 0403 6001", "usb ttyUSB0 0403 6001"}
        << QStringList{"ttyUSB0" + Serial, "ttyUSB0" + Timer, "ttyUSB1" + Serial, "ttyUSB1" + Timer}
        << "ttyUSB1" + Timer;
    // Numbers are compared as numbers: ttyUSB2 comes before ttyUSB10, and the longer name is kept
    // whole.
    QTest::newRow("long names whole, in number order")
        << QStringList{"usb ttyUSB10 0403 6001", "usb ttyUSB2 067b 2303"}
        << QStringList{"ttyUSB2" + Serial, "ttyUSB10" + Serial, "ttyUSB10" + Timer}
        << "ttyUSB10" + Timer;
    // Type 0 placeholders and ttys without a device link give no entry.
    QTest::newRow("placeholders and ttys without a device skipped")
        << QStringList{"placeholder ttyS1", "onboard ttyS0", "virtual tty0", "virtual ptmx",
                       "placeholder ttyS2"}
        << QStringList{"ttyS0" + Serial} << "ttyS0" + Serial;
    QTest::newRow("unidentified device still listed")
        << QStringList{"dangling ttyS4"} << QStringList{"ttyS4" + Serial} << "ttyS4" + Serial;
    // With no port, the list stays empty and the combo box's text stays the initial one.
    QTest::newRow("no port: the initial text")
        << QStringList{"virtual tty0", "placeholder ttyS0"} << QStringList{} << "Ingen port funnet";
}

void TestDiscovery::firstActivationFillsTheList() {
    QFETCH(QStringList, ports);
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    Build(*Sysfs, ports);
    // Showing the form runs the first discovery; no refresh click is needed.
    Form->show();
    QCOMPARE(Entries(Form->cbserieporter), entries);
    QCOMPARE(Form->cbserieporter->currentText(), text);
}

void TestDiscovery::laterRunsOnlyAppend() {
    // Build adds to the same tree, so the later call keeps these two ports.
    Build(*Sysfs, {"onboard ttyS0", "onboard ttyS1"});
    Form->show();
    const QStringList two{"ttyS0" + Serial, "ttyS1" + Serial};
    // The user picks ttyS1; a refresh that finds nothing new must keep the pick.
    Form->cbserieporter->setCurrentIndex(1);
    Refresh();
    QCOMPARE(Entries(Form->cbserieporter), two);
    QCOMPARE(Form->cbserieporter->currentText(), "ttyS1" + Serial);

    // Plugging in the adapter appends its entries and selects the timer; again changes nothing.
    Build(*Sysfs, {"usb ttyUSB0 0403 6001 A900TEST"});
    // The new entries go after the old ones. The second loop pass checks that a run finding known
    // ports adds no duplicates.
    const QStringList four = two + QStringList{"ttyUSB0" + Serial, "ttyUSB0" + Timer};
    for (int run = 0; run < 2; ++run) {
        Refresh();
        QCOMPARE(Entries(Form->cbserieporter), four);
        QCOMPARE(Form->cbserieporter->currentText(), "ttyUSB0" + Timer);
    }

    // While the adapter is present, each run selects it again over the user's choice.
    Form->cbserieporter->setCurrentIndex(0);
    Refresh();
    QCOMPARE(Form->cbserieporter->currentText(), "ttyUSB0" + Timer);

    // Unplugged, its entries stay and the user's choice is kept.
    Sysfs->Remove("ttyUSB0");
    Form->cbserieporter->setCurrentIndex(1);
    Refresh();
    QCOMPARE(Entries(Form->cbserieporter), four);
    QCOMPARE(Form->cbserieporter->currentText(), "ttyS1" + Serial);
}

void TestDiscovery::unreadableTreeLeavesTheList() {
    // Saved so the fake tree can be made readable again. The fixture's destructor still resets the
    // root to "/sys" at cleanup.
    const std::string readable = Sysfs->Root().toStdString();
    SetSysfsRoot(readable + "/missing");
    // The adapter goes into the readable tree while discovery looks at a folder that does not
    // exist.
    Build(*Sysfs, {"usb ttyUSB0 0403 6001"});
    Form->show();
    QCOMPARE(Form->cbserieporter->count(), 0);
    QCOMPARE(Form->cbserieporter->currentText(), "Ingen port funnet");

    SetSysfsRoot(readable);
    Refresh();
    QCOMPARE(Form->cbserieporter->count(), 2);
    // A run that read the tree would select the timer again.
    Form->cbserieporter->setCurrentIndex(0);
    // The failed run must leave both the list and the user's choice alone, even though the adapter
    // is still present.
    SetSysfsRoot(readable + "/missing");
    Refresh();
    QCOMPARE(Form->cbserieporter->count(), 2);
    QCOMPARE(Form->cbserieporter->currentText(), "ttyUSB0" + Serial);
}

void TestDiscovery::typedPortIsKept_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QStringList>("plugged");
    QTest::addColumn<QString>("text");
    // A path typed as the port, which no discovered entry matches.
    const QString typed = "/tmp/rz8-clock";
    const QStringList onboard{"onboard ttyS0"};
    const QStringList second{"onboard ttyS1"};
    const QStringList adapter{"usb ttyUSB0 0403 6001"};
    // Each trigger gets three rows. A new port and a first port into an empty list both keep the
    // typed text; an adapter's arrival selects its timer instead.
    for (const QString trigger : {"refresh", "dialog closed", "window switch"}) {
        const QByteArray t = trigger.toLatin1();
        QTest::newRow(t + ", new port") << onboard << trigger << second << typed;
        QTest::newRow(t + ", first port") << QStringList() << trigger << second << typed;
        QTest::newRow(t + ", adapter") << onboard << trigger << adapter << "ttyUSB0" + Timer;
    }
}

// Each trigger is a real run of discovery: the new port's entry shows that it ran.
void TestDiscovery::typedPortIsKept() {
    QFETCH(QStringList, before);
    QFETCH(QString, trigger);
    QFETCH(QStringList, plugged);
    QFETCH(QString, text);
    Build(*Sysfs, before);
    Form->show();
    // Waiting for activation lets the discovery it runs happen before the typing, so that run
    // cannot replace the typed text.
    QVERIFY(QTest::qWaitForWindowActive(Form));
    QLineEdit *edit = Form->cbserieporter->lineEdit();
    // Selecting all first makes the typed clicks replace the current entry text rather than add to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, "/tmp/rz8-clock");
    Build(*Sysfs, plugged);
    // The count before the trigger; a larger count later proves discovery ran.
    const int entries = Form->cbserieporter->count();

    if (trigger == "refresh") {
        Refresh();
    } else {
        QDialog dialog;
        QWidget other;
        // The cast gives both branches of the conditional one pointer type.
        QWidget *away = trigger == "dialog closed" ? static_cast<QWidget *>(&dialog) : &other;
        away->show();
        away->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(away));
        if (away == &dialog)
            dialog.accept();
        // Coming back to the form is the activation that runs discovery for the two non-click
        // triggers.
        Form->activateWindow();
    }
    // Activation arrives through the event loop, so QTRY_VERIFY keeps processing events until the
    // new entries show up.
    QTRY_VERIFY(Form->cbserieporter->count() > entries);
    QCOMPARE(Form->cbserieporter->currentText(), text);
}

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
