// Port discovery in the window on Windows, run under wine against the tests' own
// SetupApi.dll (SetupApiDouble.cpp), which the script puts beside this program, where the
// window's LoadLibraryA finds it first; and once against wine's own. Wine's user32 loads the
// library with the application, so loading and unloading are tested without a window
// (tst_setupapi_load.cpp).
#include "SetupApiTest.h"
#include "app/uRZ8.h"
#include "serial/CPortCtl.h"
#include "serial/CPortDiscovery.h"
#include "serial/EComPort.h"
#include "serial/SetupApi.h"

#include <QLineEdit>
#include <QtTest>

// The platform's records carry the names of the port component's own.
#define DCB TWinDCB
#define COMMTIMEOUTS TWinCommTimeouts
#include "DeviceArrival.h"
#undef DCB
#undef COMMTIMEOUTS

namespace {

const QString Timer = " Tavo USB TIMER ";
const QString Serial = " Serial port";
const QString NoPort = "Ingen port funnet";
// Device paths as the platform writes them for the Ports class.
const QString Onboard = "\\\\?\\acpi#pnp0501#%1#{4d36e978-e325-11ce-bfc1-08002be10318}";
const QString Adapter =
    "\\\\?\\ftdibus#vid_0403+pid_6001+a900tst%1a#0000#{4d36e978-e325-11ce-bfc1-08002be10318}";
const QString OtherUsb =
    "\\\\?\\usb#vid_067b&pid_2303#5&1a2b&0&1#{86e0d1e0-8089-11d0-9ce4-08002b2f2b2f}";

QStringList Entries(const QComboBox *list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// The port list's box of the setup dialog, with the port names it read.
QStringList SetupBoxEntries() {
    TComComboBox box;
    box.SetComProperty(cpPort);
    return Entries(&box);
}

} // namespace

class TestSetupApi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstActivationFillsTheList_data();
    void firstActivationFillsTheList();
    void refreshOnlyAppends();
    void arrivalRefreshes_data();
    void arrivalRefreshes();
    void setupBoxSorted_data();
    void setupBoxSorted();
    void setupBoxRegistryError();
    void winesOwnSetupApi();

private:
    void Show() {
        Form = new TForm1;
        Form->show();
    }
    void Refresh() { QTest::mouseClick(Form->LMDButton1, Qt::LeftButton); }

    TForm1 *Form = nullptr;
    bool WinesOwn = false;
};

void TestSetupApi::initTestCase() {
    // The script's second run has wine's own library, which user32 has loaded already.
    char file[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA("setupapi.dll"), file, sizeof file);
    WinesOwn = QString(file).contains("system32", Qt::CaseInsensitive);
    UseDeviceFiles();
}

void TestSetupApi::init() {
    if (WinesOwn && QString(QTest::currentTestFunction()) != "winesOwnSetupApi")
        QSKIP("needs the double");
    if (!WinesOwn && QString(QTest::currentTestFunction()) == "winesOwnSetupApi")
        QSKIP("needs wine's own SetupApi.dll");
    WriteDevices({});
    QFile::remove(Here("setupapi.log"));
}

void TestSetupApi::cleanup() {
    delete Form;
    Form = nullptr;
    // Whatever the window acquired (each activation acquires once) is given back, so the
    // next case loads its own double.
    for (int i = 0; i < 10; ++i)
        ReleaseSetupApi();
    const QStringList log = LogLines();
    // Every device set given is released.
    QCOMPARE(log.count("SetupDiDestroyDeviceInfoList"), log.count("SetupDiGetClassDevsA"));
}

void TestSetupApi::firstActivationFillsTheList_data() {
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    const QString com1 = "port COM1 " + Onboard.arg(1);
    const QString com5 = "port COM5 " + Adapter.arg(5);
    QTest::newRow("COM1, then an adapter on COM5")
        << QStringList{com1, com5} << QStringList{"COM1" + Serial, "COM5" + Serial, "COM5" + Timer}
        << "COM5" + Timer;
    QTest::newRow("adapter listed first")
        << QStringList{com5, com1} << QStringList{"COM5" + Serial, "COM5" + Timer, "COM1" + Serial}
        << "COM5" + Timer;
    QTest::newRow("COM1 and COM2: the first")
        << QStringList{com1, "port COM2 " + Onboard.arg(2)}
        << QStringList{"COM1" + Serial, "COM2" + Serial} << "COM1" + Serial;
    QTest::newRow("marker in capitals")
        << QStringList{"port COM3 USB\\VID_0403&PID_6001\\A900TST3"}
        << QStringList{"COM3" + Serial, "COM3" + Timer} << "COM3" + Timer;
    QTest::newRow("mixed-case marker: no timer")
        << QStringList{"port COM3 \\\\?\\ftdibus#VID_0403+Pid_6001+A900TST3A#0000"}
        << QStringList{"COM3" + Serial} << "COM3" + Serial;
    QTest::newRow("another USB device is a serial port")
        << QStringList{"port COM4 " + OtherUsb} << QStringList{"COM4" + Serial} << "COM4" + Serial;
    QTest::newRow("COM10 whole") << QStringList{"port COM10 " + Adapter.arg(10)}
                                 << QStringList{"COM10" + Serial, "COM10" + Timer}
                                 << "COM10" + Timer;
    QTest::newRow("member without detail skipped")
        << QStringList{"nodetail COM5 " + Adapter.arg(5), com1} << QStringList{"COM1" + Serial}
        << "COM1" + Serial;
    QTest::newRow("device without PortName skipped")
        << QStringList{"noname COM5 " + Adapter.arg(5), com1} << QStringList{"COM1" + Serial}
        << "COM1" + Serial;
    QTest::newRow("device key not opened: skipped")
        << QStringList{com1, "nokey COM5 " + Adapter.arg(5)} << QStringList{"COM1" + Serial}
        << "COM1" + Serial;
    QTest::newRow("no device set: the initial text")
        << QStringList{"noset", com1} << QStringList{} << NoPort;
    QTest::newRow("no port: the initial text") << QStringList{} << QStringList{} << NoPort;
}

void TestSetupApi::firstActivationFillsTheList() {
    QFETCH(QStringList, devices);
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    WriteDevices(devices);
    Show();
    QCOMPARE(Entries(Form->cbserieporter), entries);
    QCOMPARE(Form->cbserieporter->currentText(), text);
}

void TestSetupApi::refreshOnlyAppends() {
    WriteDevices({"port COM1 " + Onboard.arg(1), "port COM2 " + Onboard.arg(2)});
    Show();
    const QStringList two{"COM1" + Serial, "COM2" + Serial};
    Form->cbserieporter->setCurrentIndex(1);
    Refresh();
    QCOMPARE(Entries(Form->cbserieporter), two);
    QCOMPARE(Form->cbserieporter->currentText(), "COM2" + Serial);

    // Plugged in, the adapter is enumerated between the two; its entries come last.
    WriteDevices({"port COM1 " + Onboard.arg(1), "port COM7 " + Adapter.arg(7),
                  "port COM2 " + Onboard.arg(2)});
    const QStringList four = two + QStringList{"COM7" + Serial, "COM7" + Timer};
    for (int run = 0; run < 2; ++run) {
        Refresh();
        QCOMPARE(Entries(Form->cbserieporter), four);
        QCOMPARE(Form->cbserieporter->currentText(), "COM7" + Timer);
    }
}

void TestSetupApi::arrivalRefreshes_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("text");
    QTest::newRow("adapter: selected") << "port COM7 " + Adapter.arg(7) << "COM7" + Timer;
    QTest::newRow("another port: the typed text kept") << "port COM2 " + Onboard.arg(2) << "COM9";
}

// The arrival is sent to the window as Windows sends it to every top-level window; from
// another process, the activations that come with it would refresh the list as well.
void TestSetupApi::arrivalRefreshes() {
    QFETCH(QString, device);
    QFETCH(QString, text);
    const QString com1 = "port COM1 " + Onboard.arg(1);
    WriteDevices({com1});
    Show();
    // Each activation runs discovery too: let it happen before the device arrives.
    QVERIFY(QTest::qWaitForWindowActive(Form));
    QCOMPARE(Entries(Form->cbserieporter), QStringList{"COM1" + Serial});
    QLineEdit *edit = Form->cbserieporter->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "COM9");

    WriteDevices({com1, device});
    const auto arrive = [this](bool port) {
        std::vector<char> record = ArrivalRecord(port, "COM7");
        SendMessageA(HWND(Form->winId()), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                     LPARAM(record.data()));
    };
    // Other devices' arrivals do not refresh; the refresh is queued.
    arrive(false);
    QCoreApplication::processEvents();
    QCOMPARE(Form->cbserieporter->count(), 1);
    arrive(true);
    QTRY_COMPARE(Form->cbserieporter->count(), device.contains("pid_6001") ? 3 : 2);
    QCOMPARE(Form->cbserieporter->currentText(), text);
}

void TestSetupApi::setupBoxSorted_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("as text: COM10 before COM2")
        << QStringList{"COM2", "COM10", "COM1"} << QStringList{"COM1", "COM10", "COM2"};
    QTest::newRow("letter case ignored")
        << QStringList{"com3", "COM20", "Com1"} << QStringList{"Com1", "COM20", "com3"};
    QTest::newRow("no key: no names") << QStringList{} << QStringList{};
    QTest::newRow("a name with a blank left out")
        << QStringList{"COM1", "COM 2"} << QStringList{"COM1"};
    QTest::newRow("a value not text left out")
        << QStringList{"COM1", "dword"} << QStringList{"COM1"};
}

void TestSetupApi::setupBoxSorted() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, entries);
    const char *path = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path);
    if (!names.isEmpty()) {
        HKEY key = nullptr;
        QCOMPARE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr),
                 ERROR_SUCCESS);
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray value = ("\\Device\\Serial" + QString::number(i)).toLatin1();
            // "dword" stands for a value that is a number, not a name: one whose bytes read
            // as "COM7" all the same.
            const DWORD number = 0x374D4F43;
            const QByteArray data = names[i].toLatin1();
            if (names[i] == "dword")
                RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                               sizeof number);
            else
                RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.data()),
                               DWORD(data.size() + 1));
        }
        RegCloseKey(key);
    }
    QCOMPARE(SetupBoxEntries(), entries);
}

// A value too long to read is a registry failure, not a missing port.
void TestSetupApi::setupBoxRegistryError() {
    const char *path = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path);
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
             ERROR_SUCCESS);
    const QByteArray data(300, 'X');
    RegSetValueExA(key, "\\Device\\Serial0", 0, REG_SZ,
                   reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size() + 1));
    RegCloseKey(key);
    try {
        SetupBoxEntries();
        QFAIL("no error");
    } catch (const EComPort &error) {
        QCOMPARE(error.Code(), int(CError_RegError));
        QCOMPARE(error.WinErrorCode(), int(ERROR_MORE_DATA));
        QCOMPARE(QString(error.what()), "Registry error (win error code: 234)");
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path);
}

// Whatever wine's own library lists, the run completes and every entry is well formed.
void TestSetupApi::winesOwnSetupApi() {
    Show();
    Refresh();
    for (const QString &entry : Entries(Form->cbserieporter)) {
        QVERIFY2(entry.endsWith(Serial) || entry.endsWith(Timer), qPrintable(entry));
        QVERIFY2(!entry.startsWith(' '), qPrintable(entry));
    }
    qInfo() << "wine's own SetupApi.dll lists" << Entries(Form->cbserieporter);
}

QTEST_MAIN(TestSetupApi)
#include "tst_setupapi.moc"
