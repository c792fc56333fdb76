#pragma once

// Stands in for the window in an upload: holds the port, the handshake flags, the import file
// and the transfer as the window does, runs the wake-up timer, and records what the window
// would show.

#include "serial/CPort.h"
#include "serial/CPortStored.h"
#include "upload/Transfer.h"

#include <QStringList>
#include <QTimer>
#include <functional>

class TRecordingHost : public TUploadHost {
public:
    // A long run keeps only the last status, so that the host's memory stays flat.
    explicit TRecordingHost(bool keepEveryStatus = true)
        : KeepEveryStatus(keepEveryStatus), Transfer(Port, Flags, File, *this) {
        SetStoredSettings(Port);
        Port.OnRxChar = [this](QObject *, int count) { ReadAnswer(Port, count, Flags); };
        WakeTimer.setInterval(1000);
        QObject::connect(&WakeTimer, &QTimer::timeout, &WakeTimer, [this] { Transfer.WakeTick(); });
    }
    TRecordingHost(const TRecordingHost &) = delete;
    TRecordingHost &operator=(const TRecordingHost &) = delete;

    void ShowStatus(const std::string &text) override {
        LastStatus = QString::fromStdString(text);
        if (KeepEveryStatus)
            Statuses << LastStatus;
        if (OnStatus)
            OnStatus(LastStatus);
    }
    void ShowMessage(const std::string &text) override { Messages << QString::fromStdString(text); }
    void SetWakeTimer(bool enabled) override {
        if (enabled)
            WakeTimer.start();
        else
            WakeTimer.stop();
    }
    bool LeaveRequested() const override { return false; }

    // Uploads `file` to the port named by the port list text `portText`; returns once the
    // transfer has ended, with the error raised, or an empty text.
    QString Run(const std::string &file, const std::string &portText) {
        try {
            Transfer.Run(file, portText);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    const bool KeepEveryStatus;
    TUploadFlags Flags;
    TImportFile File;
    TUploadTransfer Transfer;
    QStringList Statuses;
    QString LastStatus;
    QStringList Messages;
    // Runs at each status, inside the transfer.
    std::function<void(const QString &)> OnStatus;
    QTimer WakeTimer;
    // Last, so it goes first: a closing port still delivers to the handler above.
    TComPort Port;
};
