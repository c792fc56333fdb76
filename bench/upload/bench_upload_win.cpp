// bench_upload's upload figures under wine: the window uploads 500 lines to a virtual clock
// behind a COM port, unpaced (COM7) and paced at 4800 bit/s (COM8), against the protocol's
// floor. bench_upload_wine.sh starts the clocks and names their control channels in
// RZ8_CLOCKS ("COM7=port,COM8=port"); it gives the clocks' CPU and where the time above
// the floor went, from their logs. Offscreen: the platform plugin's folder comes as
// -platformpluginpath, since wine keeps QT_* variables from the program.
#include "ClockChannel.h"
#include "UploadBench.h"
#include "app/uRZ8.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int Lines = 500;
// A name on the wire (17 bytes, ETX, checksum); the closing line after its CAN.
constexpr std::size_t NameBytes = 19;
constexpr std::size_t ClosingBytes = 2;

void UploadFigures(TForm1 &form, const QTemporaryDir &dir, const QString &port, bool paced) {
    TClockChannel clock(
        qEnvironmentVariable("RZ8_CLOCKS").section(port + '=', 1, 1).section(',', 0, 0).toInt());
    if (!clock.IsOpen() || clock.Ask("reset") != "ok") {
        std::printf("no clock on %s\n", qPrintable(port));
        return;
    }
    long bytes = 0;
    const QString file = WriteImportFile(dir, Lines, bytes);
    form.Edit2->setText(QDir::toNativeSeparators(file));
    form.cbserieporter->setEditText(port);
    Settle(100);
    QElapsedTimer wall;
    const double cpu0 = CpuSeconds();
    wall.start();
    // The clock answers the wake-up at once; bound to this call, so the answer cannot
    // outlive the clock when the upload ends before its loop runs.
    QObject call;
    QTimer::singleShot(0, &call, [&clock] { clock.Ask("send 06"); });
    form.BitBtn2Click(&form);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = CpuSeconds() - cpu0;
    const double floor = (Lines - 1) * PacketFloor(NameBytes, paced) +
                         PacketFloor(ClosingBytes, paced) + (paced ? ByteSeconds : 0.0);
    std::printf("upload of %d lines (%s): %lld bytes heard of %ld, wall %.3f s, floor %.3f s, "
                "ratio %.4f, CPU %.2f %% of one core (program)\n",
                Lines, paced ? "line paced at 4800 bit/s" : "line not paced",
                static_cast<long long>(clock.Received().size()), bytes, seconds, floor,
                seconds / floor, 100.0 * cpu / seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TBenchWindow bench;
    UploadFigures(bench.Form, bench.Dir, "COM7", false);
    UploadFigures(bench.Form, bench.Dir, "COM8", true);
    return 0;
}
