#pragma once

// What bench_upload and its Windows counterpart share: the window's quiet dialogs, the
// import file they send and the protocol's floor for it.

#include "IdleCpu.h"
#include "app/Dialogs.h"
#include "app/uRZ8.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

class TQuietDialogs : public TDialogs {
public:
    void ShowMessage(QWidget *, const QString &text) override {
        std::printf("message: %s\n", qPrintable(text));
    }
    void ShowError(QWidget *, const QString &, const QString &text) override {
        std::printf("error: %s\n", qPrintable(text));
    }
};

// Handles the window's events for a while: its first show and activation, or a repaint.
inline void Settle(int ms) {
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
}

// Shows the window and prints what it costs while idle. Its first activation lists the
// ports again, which would replace a port text typed before it, so that comes first.
inline void ShowIdleWindow(TForm1 &form) {
    form.show();
    Settle(500);
    std::printf("platform %s; the window idle: CPU %.2f %% of one core\n",
                qPrintable(QGuiApplication::platformName()), PercentWhileIdle(5));
}

// The window both benches upload from, shown and idle, with quiet dialogs and a folder for
// the import file.
struct TBenchWindow {
    TBenchWindow() {
        SetDialogs(&Dialogs);
        ShowIdleWindow(Form);
    }
    ~TBenchWindow() { SetDialogs(nullptr); }
    TBenchWindow(const TBenchWindow &) = delete;
    TBenchWindow &operator=(const TBenchWindow &) = delete;

    TQuietDialogs Dialogs;
    QTemporaryDir Dir;
    TForm1 Form;
};

// One byte at 4800 bit/s, 8N1: ten bits.
inline constexpr double ByteSeconds = 10.0 / 4800;

// A header and lines-1 name records of 17 data bytes, then the closing line. bytesOnLine
// gets what goes on the wire: a name is its bytes, ETX and the checksum (no STX); the
// closing line is CAN, ETX and the checksum.
inline QString WriteImportFile(const QTemporaryDir &dir, int lines, long &bytesOnLine) {
    const QString path = dir.filePath("bench.RZ7");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?>\r\n<RZ7>\r\n<event>\r\n<version>\r\n<names>\r\n");
    bytesOnLine = 0;
    for (int i = 0; i < lines - 1; ++i) {
        file.write(QString("<name>,78,%1,%2,75,97,114,105,32,78,111,114,100,109,97,110,110\r\n")
                       .arg(i % 200)
                       .arg(i / 200)
                       .toLatin1());
        bytesOnLine += 17 + 2;
    }
    file.write("</names>\r\n</RZ7>\r\n");
    bytesOnLine += 1 + 2;
    return path;
}

// The least time the protocol allows for a packet of `bytes` (the closing line's CAN not
// counted): after each packet the program pauses 55 ms, and the next packet cannot go
// before the clock has had the packet and answered it. The write returns once the bytes
// are queued, so the pause and the line time overlap.
inline double PacketFloor(std::size_t bytes, bool paced) {
    const double exchange = paced ? double(bytes + 1) * ByteSeconds : 0.0;
    return std::max(0.055, exchange);
}
