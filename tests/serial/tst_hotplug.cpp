// clang-format off: GLib's headers come before Qt's, whose keyword macros clash with them.
#include <umockdev.h>
// clang-format on

#include "app/uRZ8.h"

#include <QtTest>

// Runs under umockdev-wrapper: the testbed stands in for /sys and for udev's announcements.
class TestHotplug : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pluggedInAdapterIsSelectedWithoutAClick();
    void typedPortSurvivesAnotherPortsArrival();
};

namespace {
// An on-board port of the 8250 driver, as udev describes it; the driver's device comes with
// the first port.
QByteArray OnboardPort(const QByteArray &name, bool first) {
    QByteArray text = "P: /devices/platform/serial8250/tty/" + name + "\nN: " + name +
                      "\nE: DEVNAME=/dev/" + name + "\nE: SUBSYSTEM=tty\nA: type=4\n" +
                      "L: device=../../../serial8250\n";
    if (first)
        text += "\nP: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n";
    return text;
}
} // namespace

void TestHotplug::pluggedInAdapterIsSelectedWithoutAClick() {
    if (!qgetenv("LD_PRELOAD").contains("umockdev"))
        QSKIP("needs umockdev-wrapper");
    UMockdevTestbed *testbed = umockdev_testbed_new();
    auto release = qScopeGuard([testbed] { g_object_unref(testbed); });
    TForm1 form;
    form.show();
    // Activation runs discovery too: let it happen before the adapter appears.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.cbserieporter->count(), 0);

    // Adding the device to the testbed announces it to udev's listeners as an "add".
    GError *error = nullptr;
    QVERIFY(umockdev_testbed_add_from_file(testbed, RZ8_ADAPTER_FILE, &error));
    QTRY_COMPARE(form.cbserieporter->currentText(), "ttyUSB0 Tavo USB TIMER ");
    QCOMPARE(form.cbserieporter->count(), 2);

    // Plugged in again after the user chose another entry: selected again.
    form.cbserieporter->setCurrentIndex(0);
    umockdev_testbed_uevent(
        testbed, "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0",
        "add");
    QTRY_COMPARE(form.cbserieporter->currentText(), "ttyUSB0 Tavo USB TIMER ");
}

void TestHotplug::typedPortSurvivesAnotherPortsArrival() {
    if (!qgetenv("LD_PRELOAD").contains("umockdev"))
        QSKIP("needs umockdev-wrapper");
    UMockdevTestbed *testbed = umockdev_testbed_new();
    auto release = qScopeGuard([testbed] { g_object_unref(testbed); });
    GError *error = nullptr;
    QVERIFY(umockdev_testbed_add_from_string(testbed, OnboardPort("ttyS1", true), &error));
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.cbserieporter->currentText(), "ttyS1 Serial port");
    form.cbserieporter->setEditText("/tmp/rz8-clock");

    QVERIFY(umockdev_testbed_add_from_string(testbed, OnboardPort("ttyS2", false), &error));
    QTRY_COMPARE(form.cbserieporter->count(), 2);
    QCOMPARE(form.cbserieporter->currentText(), "/tmp/rz8-clock");
}

QTEST_MAIN(TestHotplug)
#include "tst_hotplug.moc"
