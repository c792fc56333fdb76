// The port setup dialog and its setting boxes, against pseudo-terminals and a fake device
// tree: what the boxes list and show, what "OK" writes to a closed or an open port, what
// every other way out leaves alone, and the failures.

#include "FakeSysfs.h"
#include "PortRecorder.h"
#include "PortTestSupport.h"
#include "SetupAnswer.h"
#include "serial/CPortCtl.h"
#include "serial/CPortSetup.h"
#include "serial/CPortStored.h"
#include "serial/EComPort.h"

#include <QScreen>
#include <QtTest>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using TPortSetup = std::function<void(TCustomComPort &)>;
// Lets a port-setup function serve as a QTest data column in okWithoutPicking_data.
Q_DECLARE_METATYPE(TPortSetup)

namespace {

speed_t SpeedOf(int handle) {
    // Reads the device's current termios settings. The tests compare its output speed with the B
    // constants.
    const termios settings = SettingsOf(handle);
    return cfgetospeed(&settings);
}

// The line settings the dialog edits, with the flow-control fields behind the composite, so
// a comparison shows any field a box changed.
QString LineSettings(const TCustomComPort &port) {
    const TComFlowControl &flow = port.FlowControl();
    // Enumerations and flags are printed as numbers, so two strings differ exactly when one of
    // these fields differs.
    return QString("baud %1 (custom %2) data %3 stop %4 parity %5 rts %6 cts %7 dsr %8 dtr %9 "
                   "xon in %10 out %11")
        .arg(port.BaudRate())
        .arg(port.CustomBaudRate())
        .arg(port.DataBits())
        .arg(port.StopBits())
        .arg(port.Parity().Bits())
        .arg(flow.ControlRTS())
        .arg(flow.OutCTSFlow())
        .arg(flow.OutDSRFlow())
        .arg(flow.ControlDTR())
        .arg(flow.XonXoffIn())
        .arg(flow.XonXoffOut());
}

QStringList Items(const QComboBox &box) {
    // The texts are kept in list order, so comparisons also check the sorting.
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// Picks given as "N text": N the box number, 1 for the port name to 6 for flow control.
void PickAll(TComSetupFrm &dialog, const QStringList &picks) {
    TComComboBox *const boxes[] = {dialog.Combo1, dialog.Combo2, dialog.Combo3,
                                   dialog.Combo4, dialog.Combo5, dialog.Combo6};
    for (const QString &pick : picks)
        Pick(boxes[pick.section(' ', 0, 0).toInt() - 1], pick.section(' ', 1));
}

void AddPorts(TFakeSysfs &sysfs, const QStringList &names) {
    for (const QString &name : names)
        sysfs.AddOnboardPort(name);
}

int SetupDialogsLeft() {
    // Hidden windows count too, so 0 means no setup dialog is left at all.
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<TComSetupFrm *>(widget) != nullptr;
    return count;
}

// Names under /dev that lead to pseudo-terminals, as an adapter's device node would; they
// go again with the fixture.
class TDevNames {
public:
    ~TDevNames() {
        // Removes only the links Add managed to create.
        for (const QByteArray &path : FPaths)
            unlink(path.constData());
    }
    // The new name, or empty when /dev takes no link.
    QString Add(const std::string &target) {
        // The process id and a running count keep names apart. For example, the second link made
        // by process 4321 is "rz8-test-4321-2".
        const QString name = QString("rz8-test-%1-%2").arg(getpid()).arg(FPaths.size() + 1);
        const QByteArray path = ("/dev/" + name).toLocal8Bit();
        unlink(path.constData()); // left by a run that crashed with the same id
        if (symlink(target.c_str(), path.constData()) != 0)
            return {};
        FPaths << path;
        return name;
    }

private:
    QList<QByteArray> FPaths;
};

// The four open and close events in their order for a single open or close. A reopen is expected
// as the last two followed by the first two.
const QStringList OpenClose = {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"};

} // namespace

class TestComSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The font the main window gives the application.
        QFont base("Liberation Sans");
        // layout checks this family and pixel size on the dialog and measures the captions with
        // it.
        base.setPixelSize(11);
        QApplication::setFont(base);
    }

    void boxEntries_data() {
        QTest::addColumn<int>("property");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("none") << int(cpNone) << QStringList();
        QTest::newRow("baud rate")
            << int(cpBaudRate)
            << QStringList({"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                            "19200", "38400", "56000", "57600", "115200", "128000", "256000"});
        QTest::newRow("data bits") << int(cpDataBits) << QStringList({"5", "6", "7", "8"});
        QTest::newRow("stop bits") << int(cpStopBits) << QStringList({"1", "1.5", "2"});
        QTest::newRow("parity") << int(cpParity)
                                << QStringList({"None", "Odd", "Even", "Mark", "Space"});
        QTest::newRow("flow control")
            << int(cpFlowControl) << QStringList({"Hardware", "Software", "None", "Custom"});
    }
    void boxEntries() {
        QFETCH(int, property);
        QFETCH(QStringList, entries);
        TComComboBox box;
        // Setting the property fills the list. cpNone lists nothing and leaves index -1.
        box.SetComProperty(TComProperty(property));
        QVERIFY(!box.isEditable());
        QCOMPARE(Items(box), entries);
        // Without a port the first entry is selected.
        QCOMPARE(box.currentIndex(), entries.isEmpty() ? -1 : 0);
    }

    void portNames_data() {
        QTest::addColumn<QStringList>("onboard");
        QTest::addColumn<QStringList>("listed");
        // Sorting compares text and not numbers: "ttyS10" comes before "ttyS2" because '1' sorts
        // before '2'.
        QTest::newRow("numbers compared as text")
            << QStringList({"ttyS2", "ttyS10", "ttyS1", "ttyS0"})
            << QStringList({"ttyS0", "ttyS1", "ttyS10", "ttyS2"});
        QTest::newRow("letter case ignored") << QStringList({"ttyUSB0", "ttyama0", "ttyACM0"})
                                             << QStringList({"ttyACM0", "ttyama0", "ttyUSB0"});
        QTest::newRow("no ports") << QStringList() << QStringList();
    }
    void portNames() {
        QFETCH(QStringList, onboard);
        QFETCH(QStringList, listed);
        TFakeSysfs sysfs;
        AddPorts(sysfs, onboard);
        TComComboBox box;
        // The names are read from the fake tree when the property is set, so the tree must be
        // filled first.
        box.SetComProperty(cpPort);
        QCOMPARE(Items(box), listed);
        QCOMPARE(box.currentIndex(), listed.isEmpty() ? -1 : 0);
    }

    void portNamesAreThoseDiscoveryLists() {
        TFakeSysfs sysfs;
        sysfs.AddOnboardPort("ttyS0");
        sysfs.AddOnboardPort("ttyS1", 0); // a placeholder without hardware
        sysfs.AddVirtualTty("tty1");
        sysfs.AddUsbPort("ttyUSB0", "0403", "6001", "A900TEST");
        TComComboBox box;
        box.SetComProperty(cpPort);
        // Left out are ttyS1, added with 0 as a placeholder without hardware, and the virtual
        // tty1.
        QCOMPARE(Items(box), QStringList({"ttyS0", "ttyUSB0"}));
    }

    void boxFollowsItsPort() {
        auto port = std::make_unique<TComPort>();
        SetStoredSettings(*port);
        TComComboBox box;
        box.show();
        box.SetComPort(port.get());
        // Without a property the box lists nothing, even with a port set.
        QCOMPARE(box.count(), 0);
        box.SetComProperty(cpBaudRate); // lists, then shows the port's value
        QCOMPARE(box.currentText(), QString("4800"));

        // Auto apply is off, so the pick changes only the box and the port keeps 4800.
        Pick(&box, "9600");
        box.SetComPort(port.get()); // the same port: the pick stays
        QCOMPARE(box.currentText(), QString("9600"));
        QCOMPARE(port->BaudRate(), br4800);
        TComPort other;
        other.SetBaudRate(br115200);
        // Another port makes the box show that port's value, and going back shows the first port's
        // value again.
        box.SetComPort(&other);
        QCOMPARE(box.currentText(), QString("115200"));
        box.SetComPort(port.get());
        QCOMPARE(box.currentText(), QString("4800"));

        port.reset();
        // Destroying the port clears the box's link to it. The box then falls back to its first
        // entry, and loading or applying without a port changes nothing.
        QCOMPARE(box.ComPort(), nullptr);
        QCOMPARE(box.currentText(), QString("Custom"));
        box.LoadFromPort();
        box.ApplyToPort();
        QCOMPARE(box.currentText(), QString("Custom"));
    }

    void pickAppliesOnlyWithAutoApply_data() {
        QTest::addColumn<bool>("autoApply");
        QTest::newRow("auto apply off") << false;
        QTest::newRow("auto apply on") << true;
    }
    void pickAppliesOnlyWithAutoApply() {
        QFETCH(bool, autoApply);
        PtyPair pty;
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        port.Open();
        TComComboBox box;
        box.show();
        box.SetComProperty(cpBaudRate);
        box.SetComPort(&port);
        box.SetAutoApply(autoApply);

        Pick(&box, "9600");
        // With auto apply the pick reaches both the port and the device at once. Without it, only
        // the ApplyToPort call below does.
        QCOMPARE(port.BaudRate(), autoApply ? br9600 : br4800);
        QCOMPARE(SpeedOf(pty.Slave()), autoApply ? speed_t(B9600) : speed_t(B4800));
        box.ApplyToPort();
        QCOMPARE(port.BaudRate(), br9600);
        QCOMPARE(SpeedOf(pty.Slave()), speed_t(B9600));
    }

    void failingAutoApplyIsShown() {
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0", "ttyRZ8none"});
        PtyPair pty;
        TComPort port;
        port.SetPort(pty.SlavePath());
        port.Open();
        QStringList shown;
        struct TRestore {
            // The handler is global, so it is reset on every way out of the test, including a
            // failed check. Left in place, it would write into the destroyed list.
            ~TRestore() { SetComErrorHandler({}); }
        } restore;
        SetComErrorHandler([&](const std::exception &e) { shown << e.what(); });
        TComComboBox box;
        box.show();
        box.SetComProperty(cpPort);
        box.SetComPort(&port);
        box.SetAutoApply(true);

        // ttyRZ8none is listed by the fake tree but does not exist as a device, so reopening under
        // that name fails.
        Pick(&box, "ttyRZ8none");
        QCOMPARE(shown, QStringList({"Unable to open com port (win error code: 2)"}));
        // The port keeps the new name and ends up closed, and the pty's lock is released.
        QCOMPARE(port.Port(), std::string("ttyRZ8none"));
        QVERIFY(!port.Connected());
        QVERIFY(FlockFree(pty.Slave()));
    }

    void layout() {
        TFakeSysfs sysfs;
        TComSetupFrm dialog;
        QCOMPARE(dialog.windowTitle(), QString("Setup"));
        // Minimum and maximum sizes are equal, so the dialog cannot be resized. It must also sit
        // centred on the available screen area, within one pixel.
        QCOMPARE(dialog.size(), QSize(231, 216));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.font().family(), QString("Liberation Sans"));
        QCOMPARE(dialog.font().pixelSize(), 11);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((dialog.geometry().center() - screen.center()).manhattanLength() <= 1);

        QCOMPARE(dialog.GroupBox1->geometry(), QRect(8, 8, 217, 169));
        QCOMPARE(dialog.GroupBox1->title(), QString(" Settings "));
        const QLabel *labels[] = {dialog.Label1, dialog.Label2, dialog.Label3,
                                  dialog.Label4, dialog.Label5, dialog.Label6};
        const TComComboBox *boxes[] = {dialog.Combo1, dialog.Combo2, dialog.Combo3,
                                       dialog.Combo4, dialog.Combo5, dialog.Combo6};
        const QStringList captions = {"Port",      "Baud rate", "Data bits",
                                      "Stop bits", "Parity",    "Flow control"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(labels[i]->parentWidget(), dialog.GroupBox1);
            // Rows are 24 pixels apart, with each box 8 pixels above its label. The third row, for
            // example, has its label at y 72 and its box at y 64.
            QCOMPARE(labels[i]->pos(), QPoint(8, 24 + 24 * i));
            QCOMPARE(labels[i]->text(), captions[i]);
            // The caption fits its label.
            QVERIFY(labels[i]->fontMetrics().horizontalAdvance(captions[i]) <= labels[i]->width());
            QCOMPARE(boxes[i]->parentWidget(), dialog.GroupBox1);
            QCOMPARE(boxes[i]->geometry(), QRect(80, 16 + 24 * i, 129, 21));
            // Combo1 to Combo6 take the properties from cpPort onward, in enumeration order.
            QCOMPARE(boxes[i]->ComProperty(), TComProperty(cpPort + i));
            QCOMPARE(boxes[i]->AutoApply(), false);
        }
        QCOMPARE(dialog.Button1->geometry(), QRect(70, 184, 75, 25));
        QCOMPARE(dialog.Button1->text(), QString("OK"));
        QVERIFY(dialog.Button1->isDefault());
        QCOMPARE(dialog.Button2->geometry(), QRect(150, 184, 75, 25));
        QCOMPARE(dialog.Button2->text(), QString("Cancel"));
        QVERIFY(!dialog.Button2->isDefault());

        QStringList order;
        QWidget *widget = dialog.Combo1;
        // Walks the focus chain once around from Combo1. Only widgets reachable by Tab are listed,
        // so labels and the group box are left out.
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != dialog.Combo1);
        QCOMPARE(order, QStringList({"Combo1", "Combo2", "Combo3", "Combo4", "Combo5", "Combo6",
                                     "Button1", "Button2"}));
    }

    void modalResults_data() {
        QTest::addColumn<TClose>("close");
        QTest::addColumn<int>("result");
        // OK and Enter give 1, Cancel gives 2, and the close box and Escape give 0.
        QTest::newRow("OK") << TClose::Ok << 1;
        QTest::newRow("Enter in a box") << TClose::Enter << 1;
        QTest::newRow("Cancel") << TClose::Cancel << 2;
        QTest::newRow("close box") << TClose::CloseBox << 0;
        QTest::newRow("Escape") << TClose::Escape << 0;
    }
    void modalResults() {
        QFETCH(TClose, close);
        QFETCH(int, result);
        TFakeSysfs sysfs;
        TComSetupFrm dialog;
        // With no action the answer only closes the dialog. Answered then shows the dialog was
        // actually reached.
        TSetupAnswer answer(nullptr, close);
        QCOMPARE(dialog.exec(), result);
        QVERIFY(answer.Answered());
    }

    void okWithoutPicking_data() {
        QTest::addColumn<TPortSetup>("setup");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("name");
        const auto stored = [](const std::string &name) {
            // Builds a setup that loads the stored settings and then sets the given name.
            return TPortSetup([name](TCustomComPort &port) {
                SetStoredSettings(port);
                port.SetPort(name);
            });
        };
        QTest::newRow("stored settings")
            << stored("ttyS0") << QStringList({"ttyS0", "4800", "8", "1", "None", "None"})
            << "ttyS0";
        // Nothing selected and nothing picked: the name stays.
        QTest::newRow("name not listed")
            << stored("COM1") << QStringList({"", "4800", "8", "1", "None", "None"}) << "COM1";
        // The name matches a listed entry regardless of case. OK then stores the listed spelling,
        // "ttyS10".
        QTest::newRow("name listed in other letter case")
            << stored("TTYS10") << QStringList({"ttyS10", "4800", "8", "1", "None", "None"})
            << "ttyS10";
        const TPortSetup oddLine = [](TCustomComPort &port) {
            port.SetPort("ttyS2");
            port.SetBaudRate(br115200);
            port.SetDataBits(dbSeven);
            port.SetStopBits(sbOne5StopBits);
            port.Parity().SetBits(prMark);
            port.FlowControl().SetControlRTS(rtsEnable);
            port.FlowControl().SetControlDTR(dtrHandshake);
            port.FlowControl().SetXonXoffIn(true);
        };
        // RTS enabled, DTR handshake and XON on input match no named kind of flow control, so the
        // box shows Custom.
        QTest::newRow("odd line, flow control of no kind")
            << oddLine << QStringList({"ttyS2", "115200", "7", "1.5", "Mark", "Custom"}) << "ttyS2";
        const TPortSetup customRate = [](TCustomComPort &port) {
            port.SetPort("ttyS1");
            port.SetBaudRate(brCustom);
            port.SetCustomBaudRate(31250);
            port.SetDataBits(dbFive);
            port.SetStopBits(sbTwoStopBits);
            port.Parity().SetBits(prSpace);
            port.FlowControl().SetFlowControl(fcHardware);
            port.FlowControl().SetOutDSRFlow(true);
        };
        // The extra DSR output flow still shows as Hardware.
        QTest::newRow("custom rate, hardware flow")
            << customRate << QStringList({"ttyS1", "Custom", "5", "2", "Space", "Hardware"})
            << "ttyS1";
        const TPortSetup softwareFlow = [](TCustomComPort &port) {
            port.SetPort("ttyS1");
            port.SetBaudRate(br256000);
            port.SetDataBits(dbSix);
            port.Parity().SetBits(prOdd);
            port.FlowControl().SetFlowControl(fcSoftware);
        };
        QTest::newRow("software flow")
            << softwareFlow << QStringList({"ttyS1", "256000", "6", "1", "Odd", "Software"})
            << "ttyS1";
    }
    void okWithoutPicking() {
        QFETCH(TPortSetup, setup);
        QFETCH(QStringList, shown);
        QFETCH(QString, name);
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0", "ttyS1", "ttyS10", "ttyS2"});
        TComPort port;
        setup(port);
        const QString before = LineSettings(port);

        QStringList texts;
        // Starts at -2 so that a callback that never ran cannot pass as index -1 or 0.
        int portIndex = -2;
        TSetupAnswer answer(
            [&](TComSetupFrm &dialog) {
                texts = ShownTexts(dialog);
                portIndex = dialog.Combo1->currentIndex();
            },
            TClose::Ok);
        port.OpenSetupDialog();
        QVERIFY(answer.Answered());
        QCOMPARE(texts, shown);
        // An empty shown name must go with no selection, and a listed name with a selection.
        QCOMPARE(portIndex == -1, shown[0].isEmpty());
        // OK with nothing picked leaves every line setting as it was.
        QCOMPARE(LineSettings(port), before);
        QCOMPARE(QString::fromStdString(port.Port()), name);
    }

    void closedPortStoresTheChoices() {
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0"});
        PtyPair pty;
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        // The device's settings are kept to show that OK on a closed port does not touch it.
        const termios untouched = SettingsOf(pty.Slave());

        TSetupAnswer answer(
            [](TComSetupFrm &dialog) {
                PickAll(dialog, {"2 9600", "3 7", "4 2", "5 Even", "6 Hardware"});
            },
            TClose::Ok);
        port.OpenSetupDialog();
        QVERIFY(answer.Answered());
        QCOMPARE(port.BaudRate(), br9600);
        QCOMPARE(port.DataBits(), dbSeven);
        QCOMPARE(port.StopBits(), sbTwoStopBits);
        QCOMPARE(port.Parity().Bits(), prEven);
        QCOMPARE(port.FlowControl().FlowControl(), fcHardware);
        QCOMPARE(port.Port(), pty.SlavePath());
        QVERIFY(!port.Connected());
        // The device was neither opened nor locked, and its control flags are unchanged.
        QVERIFY(FlockFree(pty.Slave()));
        QCOMPARE(SettingsOf(pty.Slave()).c_cflag, untouched.c_cflag);

        port.Open();
        const termios applied = SettingsOf(pty.Slave());
        QCOMPARE(cfgetospeed(&applied), speed_t(B9600));
        // The next Open applies what was stored: 9600 baud, two stop bits (CSTOPB) and hardware
        // flow (CRTSCTS).
        QCOMPARE(applied.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(CSTOPB | CRTSCTS));
    }

    void openPortTakesTheNewNameAtOnce() {
        PtyPair first, second;
        TDevNames dev;
        const QString firstName = dev.Add(first.SlavePath());
        const QString secondName = dev.Add(second.SlavePath());
        // The dialog lists names from the fake tree, which must resolve under /dev to reach the
        // ptys. Without the links the test cannot run.
        if (firstName.isEmpty() || secondName.isEmpty())
            QSKIP("/dev takes no links here");
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0", firstName, secondName});
        // Taken before the port opens the first device, to check that closing it restores these
        // settings.
        const termios firstOwn = SettingsOf(first.Slave());
        const speed_t secondOwn = SpeedOf(second.Slave());

        TComPort port;
        SetStoredSettings(port);
        port.SetPort(firstName.toStdString());
        port.Open();
        QCOMPARE(SpeedOf(first.Slave()), speed_t(B4800));
        PortRecorder recorder(port);
        // The device's rate when the port has just reopened under the new name.
        speed_t speedAtReopen = 0;
        // The handler logs AfterOpen itself, so the order check below still sees the event. It
        // also samples the second device's speed at that moment.
        port.OnAfterOpen = [&](QObject *) {
            recorder.Add("AfterOpen");
            speedAtReopen = SpeedOf(second.Slave());
        };

        QStringList shown;
        TSetupAnswer answer(
            [&](TComSetupFrm &dialog) {
                shown = ShownTexts(dialog);
                PickAll(dialog, {"1 " + secondName, "2 9600"});
            },
            TClose::Ok);
        port.OpenSetupDialog();
        QVERIFY(answer.Answered());
        QCOMPARE(shown.first(), firstName);
        // Renaming an open port closes it and then opens it again: BeforeClose, AfterClose,
        // BeforeOpen, AfterOpen.
        QCOMPARE(recorder.Only(OpenClose), OpenClose.mid(2) + OpenClose.mid(0, 2));
        QVERIFY(port.Connected());
        QCOMPARE(QString::fromStdString(port.Port()), secondName);
        // Held back while the port reopened, the line settings came once, at the end.
        QCOMPARE(speedAtReopen, secondOwn);
        QCOMPARE(SpeedOf(second.Slave()), speed_t(B9600));
        // Data now goes to the second device.
        QCOMPARE(port.WriteString("x"), 1);
        QCOMPARE(second.Read(1), std::string("x"));
        // The first device is closed and has its own settings back.
        QVERIFY(FlockFree(first.Slave()));
        QCOMPARE(SettingsOf(first.Slave()).c_cflag, firstOwn.c_cflag);
    }

    void nothingAppliedUnlessOk_data() {
        QTest::addColumn<TClose>("close");
        QTest::newRow("Cancel") << TClose::Cancel;
        QTest::newRow("close box") << TClose::CloseBox;
        QTest::newRow("Escape") << TClose::Escape;
    }
    void nothingAppliedUnlessOk() {
        QFETCH(TClose, close);
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0", "ttyS1"});
        PtyPair pty;
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        port.Open();
        const QString before = LineSettings(port);
        const termios device = SettingsOf(pty.Slave());
        PortRecorder recorder(port);

        TSetupAnswer answer(
            [](TComSetupFrm &dialog) {
                // The picks cover the name and four line settings, so any leak of a pick would
                // show in one of the checks below.
                PickAll(dialog, {"1 ttyS1", "2 9600", "3 7", "5 Even", "6 Hardware"});
            },
            close);
        port.OpenSetupDialog();
        QVERIFY(answer.Answered());
        QCOMPARE(LineSettings(port), before);
        QCOMPARE(port.Port(), pty.SlavePath());
        QVERIFY(port.Connected());
        // No notification at all, so the port was not reopened.
        QCOMPARE(recorder.Log, QStringList());
        QCOMPARE(SettingsOf(pty.Slave()).c_cflag, device.c_cflag);
        // The dialog is gone whichever way it was left.
        QCOMPARE(SetupDialogsLeft(), 0);
    }

    void unreadableTree_data() {
        QTest::addColumn<bool>("file");
        QTest::addColumn<int>("error");
        QTest::newRow("tty folder missing") << false << ENOENT;
        QTest::newRow("tty folder is a file") << true << ENOTDIR;
    }
    void unreadableTree() {
        QFETCH(bool, file);
        QFETCH(int, error);
        TFakeSysfs sysfs;
        // Removing the tty folder leaves the fake tree without a port list. For the second row an
        // empty plain file is then created in its place.
        QVERIFY(QDir(sysfs.Root() + "/class/tty").removeRecursively());
        if (file) {
            QFile tty(sysfs.Root() + "/class/tty");
            QVERIFY(tty.open(QIODevice::WriteOnly));
        }
        TComPort port;
        SetStoredSettings(port);
        const QString before = LineSettings(port);

        // The answer fails the test if the dialog appears, since the failure must come before it
        // is shown.
        TSetupAnswer answer([](TComSetupFrm &) { QFAIL("the dialog was shown"); }, TClose::Cancel);
        const ComFailure failure = FailureOf([&] { port.OpenSetupDialog(); });
        QCOMPARE(failure.Code, 23);
        QCOMPARE(failure.Error, error);
        // Code 23 carries the errno of the failed folder read: ENOENT when the folder is missing,
        // ENOTDIR when it is a file.
        QCOMPARE(failure.Message, QString("Registry error (win error code: %1)").arg(error));
        QCOMPARE(LineSettings(port), before);
        QCOMPARE(SetupDialogsLeft(), 0);
    }

    void failingApply_data() {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("baudRate");
        // The baud rate is never applied: the port name comes first.
        QTest::newRow("new name that cannot be opened")
            << QStringList({"1 ttyRZ8none", "2 9600"}) << 1 << ENOENT << false << int(br4800);
        // The stored custom rate is 0, which the device refuses.
        QTest::newRow("line settings refused at the end")
            << QStringList({"2 Custom"}) << 7 << EINVAL << true << int(brCustom);
    }
    void failingApply() {
        QFETCH(QStringList, picks);
        QFETCH(int, code);
        QFETCH(int, error);
        QFETCH(bool, connected);
        QFETCH(int, baudRate);
        TFakeSysfs sysfs;
        AddPorts(sysfs, {"ttyS0", "ttyRZ8none"});
        PtyPair pty;
        TComPort port;
        SetStoredSettings(port);
        port.SetPort(pty.SlavePath());
        // Only the second row uses this, by picking Custom.
        port.SetCustomBaudRate(0);
        port.Open();

        TSetupAnswer answer([&](TComSetupFrm &dialog) { PickAll(dialog, picks); }, TClose::Ok);
        // The picks run inside the dialog, and the failure comes from applying them after OK.
        const ComFailure failure = FailureOf([&] { port.OpenSetupDialog(); });
        QVERIFY(answer.Answered());
        QCOMPARE(failure.Code, code);
        QCOMPARE(failure.Error, error);
        // In the first row the port is left closed under the bad name with 4800 kept. In the
        // second it stays open with brCustom.
        QCOMPARE(port.Connected(), connected);
        QCOMPARE(int(port.BaudRate()), baudRate);
        QCOMPARE(SetupDialogsLeft(), 0);

        // The settings update has ended: an open applies, and so does a change after it.
        if (!port.Connected()) {
            // The first row left the name ttyRZ8none, so the pty's name is set back before
            // reopening.
            port.SetPort(pty.SlavePath());
            port.Open();
            QCOMPARE(SpeedOf(pty.Slave()), speed_t(B4800));
        }
        // A change on the open port reaches the device at once, so nothing is still being held
        // back.
        port.SetBaudRate(br9600);
        QCOMPARE(SpeedOf(pty.Slave()), speed_t(B9600));
    }
};

// Creates a QApplication, which the combo boxes and the dialog need.
QTEST_MAIN(TestComSetup)
#include "tst_comsetup.moc"
