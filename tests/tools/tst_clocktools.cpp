/*
 * Runs the clock tools the way a user would. The command-line clock runs as a separate process
 * with its link, log and summary, and the demo script runs beside a script-made program. The
 * example import file's layout is checked as well. Executables and files are found through paths
 * given as macros, and process output is read until an expected line shows or 10 s pass.
 */
#include "LineClient.h"
#include "tools/VirtualClock.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

std::string Bytes(const char *hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    return std::string(b.constData(), std::size_t(b.size()));
}

// Reads the process's output until a line starting with `prefix` has come.
QString LineStartingWith(QProcess &process, const QString &prefix) {
    QString seen;
    QDeadlineTimer deadline(10s);
    while (!deadline.hasExpired() && process.waitForReadyRead(int(deadline.remainingTime()))) {
        seen += QString::fromUtf8(process.readAllStandardOutput());
        // Output is collected across reads and split afresh each time. A line counts only once a
        // newline follows it, so a half-written line is not returned.
        for (const QString &line : seen.split('\n'))
            if (line.startsWith(prefix) && seen.contains(line + '\n'))
                return line;
    }
    // Empty when the deadline passes or the process stops writing first.
    return {};
}

// Parses comma-separated numbers up to the first field that starts with '<'. Any field that is no
// whole number turns the result into {-1}, which the 0 to 255 check then rejects: "1,2,<x" gives
// {1, 2}, "1,x" gives {-1}.
QList<int> Values(const QByteArray &fields) {
    QList<int> out;
    for (const QByteArray &f : fields.split(',')) {
        if (f.startsWith('<'))
            break;
        bool ok = false;
        out << f.toInt(&ok);
        if (!ok)
            return {-1};
    }
    return out;
}

} // namespace

class TestClockTools : public QObject {
    Q_OBJECT
private slots:
    void commandLineClockAnswersAndLogs();
    void demoRunsClockBesideProgram();
    void exampleFileIsAValidImport();
};

void TestClockTools::commandLineClockAnswersAndLogs() {
    QTemporaryDir dir;
    const QString link = dir.filePath("clock");
    const QString log = dir.filePath("clock.log");
    QProcess clock;
    clock.start(RZ8_VIRTUAL_CLOCK_EXE,
                {"--link", link, "--log", log, "--nak", "1", "--gap", "15", "--quiet"});
    const QString line = LineStartingWith(clock, "Open this port in the program: ");
    // The printed line must name the link and, in brackets, the pseudo-terminal behind it.
    QVERIFY2(line.contains(link + " (/dev/pts/"), qPrintable(line));
    {
        // The port closes at the end of the block, before the clock is stopped.
        LineClient port(link.toStdString());
        QVERIFY(port.Write(Bytes("18")));
        QCOMPARE(port.Read(1), Bytes("06"));
        const std::string packet = VirtualClock::Frame(Bytes("43 01 02"));
        QVERIFY(port.Write(packet));
        // With --nak 1 the first sending is NAKed and the re-send ACKed, which the summary counts
        // as one packet with one re-send.
        QCOMPARE(port.Read(1), Bytes("15"));
        QVERIFY(port.Write(packet));
        QCOMPARE(port.Read(1), Bytes("06"));
    }
    // terminate sends SIGTERM; exit code 0 and a summary on standard output must follow.
    clock.terminate();
    QVERIFY(clock.waitForFinished(5000));
    QCOMPARE(clock.exitCode(), 0);
    const QString summary = QString::fromUtf8(clock.readAllStandardOutput());
    QVERIFY2(summary.contains("packets: 1, re-sends: 1"), qPrintable(summary));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("packet #0 (re-send 1) ok"));
    // The clock removes its link when it ends.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// The program is stood in for by a script that notes whether the clock's port is there.
void TestClockTools::demoRunsClockBesideProgram() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("tools") && QDir(dir.path()).mkpath("app"));
    // The demo is given the directory as its root and must find the clock under tools/ and the
    // program under app/; a symbolic link puts the built clock there.
    QVERIFY(QFile::link(RZ8_VIRTUAL_CLOCK_EXE, dir.filePath("tools/rz8-virtual-clock")));
    const QString link = dir.filePath("port");
    const QString seen = dir.filePath("seen");
    QFile app(dir.filePath("app/rz8-filoverforing"));
    QVERIFY(app.open(QIODevice::WriteOnly));
    // The script writes `seen` only if the link is a character device while it runs, then exits 3,
    // so the demo's exit code 3 is the script's.
    app.write(
        QString("#!/bin/sh\n[ -c \"%1\" ] && echo up > \"%2\"\nexit 3\n").arg(link, seen).toUtf8());
    app.close();
    app.setPermissions(app.permissions() | QFileDevice::ExeUser);

    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The demo must use RZ8_CLOCK_LINK as the link path, since its output is checked to name that
    // path.
    env.insert("RZ8_CLOCK_LINK", link);
    demo.setProcessEnvironment(env);
    demo.start("bash", {RZ8_DEMO_SCRIPT, dir.path()});
    QVERIFY(demo.waitForFinished(15000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    QCOMPARE(demo.exitCode(), 3);
    const QString example = QFileInfo(RZ8_EXAMPLES_DIR "/stevne.RZ7").absoluteFilePath();
    QVERIFY2(out.contains("Velg filen " + example), qPrintable(out));
    QVERIFY2(out.contains("skriv " + link + " i portfeltet"), qPrintable(out));
    QVERIFY2(QFile::exists(seen), "the clock's port was not there while the program ran");
    QVERIFY2(!QFileInfo(link).isSymLink(), "the clock was left running");
}

// The layout the upload and a clock expect: every line a packet of bytes 0 to 255.
void TestClockTools::exampleFileIsAValidImport() {
    QFile file(RZ8_EXAMPLES_DIR "/stevne.RZ7");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Every line, the last included, must end in CR LF: no lone LF may occur.
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count('\n'), text.count("\r\n"));
    // CR LF become LF and the final LF is dropped so that split leaves no empty last line. value()
    // gives an empty array past the end, so a short file fails the compare rather than crashing.
    const QList<QByteArray> lines = QByteArray(text).replace("\r\n", "\n").chopped(1).split('\n');
    QCOMPARE(lines.value(1), QByteArray("<RZ7>"));
    QCOMPARE(lines.value(4), QByteArray("<classes>"));
    QCOMPARE(lines.last(), QByteArray("</RZ7>"));

    QList<QPair<int, int>> ranges;
    QSet<int> startNumbers;
    QByteArrayList sections;
    // Starts at the "<classes>" line and stops before the closing "</RZ7>".
    for (const QByteArray &line : lines.mid(4, lines.size() - 5)) {
        const int comma = line.indexOf(',');
        // Lines without a comma are section tags, checked in order after the loop.
        if (comma < 0) {
            sections << line;
            continue;
        }
        const QByteArray tag = line.left(comma);
        const QList<int> v = Values(line.mid(comma + 1));
        QVERIFY2(std::all_of(v.begin(), v.end(), [](int x) { return x >= 0 && x <= 255; }),
                 line.constData());
        if (tag == "<class>") {
            QCOMPARE(v.size(), 29);
            QCOMPARE(v[0], 67);
            // Bytes 17–18 and 19–20 are read as big-endian pairs giving a number range, so
            // 0,1,0,50 gives 1 to 50.
            ranges << qMakePair(v[17] * 256 + v[18], v[19] * 256 + v[20]);
        } else {
            QCOMPARE(tag, QByteArray("<name>"));
            QCOMPARE(v.size(), 11);
            QCOMPARE(v[0], 78);
            // A name's number, bytes 1–2 big-endian, must lie in a range from a class line read
            // earlier and be used only once.
            const int number = v[1] * 256 + v[2];
            QVERIFY2(std::any_of(ranges.begin(), ranges.end(),
                                 [&](auto r) { return number >= r.first && number <= r.second; }),
                     line.constData());
            QVERIFY(!startNumbers.contains(number));
            startNumbers << number;
        }
    }
    QCOMPARE(sections, QByteArrayList({"<classes>", "</classes>", "<names>", "</names>"}));
    QVERIFY(startNumbers.size() >= 24);
}

QTEST_GUILESS_MAIN(TestClockTools)
#include "tst_clocktools.moc"
