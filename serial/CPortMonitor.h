#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Tells when a serial port appears, from the system's announcements of new devices, on the
// thread that creates it. Where there are none, or watching them fails, it stays silent.
class TPortMonitor : public QObject {
    Q_OBJECT
public:
    explicit TPortMonitor(std::function<void()> portAdded, QObject *parent = nullptr);
    ~TPortMonitor() override;

    bool Active() const;

private:
    void Receive();
    void Stop();

    std::function<void()> PortAdded;
    // The platform's part: udev's monitor of the tty subsystem (CPortMonitor_posix.cpp), or
    // the filter of the application's window messages (CPortMonitor_win.cpp).
    struct TState;
    std::unique_ptr<TState> FState;
};
