// Loading the set-up services on Windows, without a window (wine's user32 would load the
// library for itself): the tests' own SetupApi.dll is put beside the program, or a variant
// of it, or none, from the doubles/ folder the script puts there.
#include "SetupApiTest.h"
#include "serial/CPortDiscovery.h"
#include "serial/SetupApi.h"

#include <windows.h>

namespace {

// Puts the double VARIANT (doubles/VARIANT/setupapi.dll) beside the program, or none.
bool UseDouble(const QString &variant) {
    QFile::remove(Here("setupapi.dll"));
    return variant.isEmpty() ||
           QFile::copy(Here("doubles/" + variant + "/setupapi.dll"), Here("setupapi.dll"));
}

HMODULE Library() {
    return GetModuleHandleA("setupapi.dll");
}

} // namespace

class TestSetupApiLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void referenceCount();
    void notLoadedIsNotTriedAgain();
    void unusableServices_data();
    void unusableServices();
};

void TestSetupApiLoad::initTestCase() {
    UseDeviceFiles();
    WriteDevices({"port COM1 \\\\?\\acpi#pnp0501#1#{4d36e978-e325-11ce-bfc1-08002be10318}"});
}

void TestSetupApiLoad::init() {
    QVERIFY(!Library());
    QVERIFY(UseDouble("full"));
    QFile::remove(Here("setupapi.log"));
}

// A case that failed half-way leaves nothing acquired for the next one.
void TestSetupApiLoad::cleanup() {
    for (int i = 0; i < 3; ++i)
        ReleaseSetupApi();
}

void TestSetupApiLoad::referenceCount() {
    QVERIFY(AcquireSetupApi());
    const HMODULE loaded = Library();
    QVERIFY(loaded);
    QVERIFY(AcquireSetupApi());
    ReleaseSetupApi();
    QCOMPARE(Library(), loaded);
    QCOMPARE(EnumeratePresentPorts({}).Ports.size(), 1u);
    ReleaseSetupApi();
    QVERIFY(!Library());
    QCOMPARE(LogLines().count("load"), 1);
    QCOMPARE(LogLines().count("unload"), 1);
    // The services are gone with the library.
    QVERIFY(EnumeratePresentPorts({}).Error != 0);
    QCOMPARE(LogLines().count("SetupDiGetClassDevsA"), 1);
}

// While the count stays raised after a failed load, acquisitions only count.
void TestSetupApiLoad::notLoadedIsNotTriedAgain() {
    QVERIFY(UseDouble(""));
    QVERIFY(!AcquireSetupApi());
    QVERIFY(UseDouble("full"));
    QVERIFY(!AcquireSetupApi());
    QVERIFY(!Library());
    ReleaseSetupApi();
    ReleaseSetupApi();
    QVERIFY(AcquireSetupApi());
    ReleaseSetupApi();
    QVERIFY(!Library());
}

void TestSetupApiLoad::unusableServices_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("library missing") << "" << QStringList();
    // Released at once, no entry point called.
    QTest::newRow("an entry point missing") << "lacking-entry" << QStringList{"load", "unload"};
}

// The window's list step returns on this error as it does for no device set.
void TestSetupApiLoad::unusableServices() {
    QFETCH(QString, variant);
    QFETCH(QStringList, log);
    QVERIFY(UseDouble(variant));
    QVERIFY(!AcquireSetupApi());
    QVERIFY(!Library());
    QVERIFY(EnumeratePresentPorts({}).Error != 0);
    QCOMPARE(LogLines(), log);
    ReleaseSetupApi();
}

QTEST_GUILESS_MAIN(TestSetupApiLoad)
#include "tst_setupapi_load.moc"
