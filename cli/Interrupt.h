#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed, ssh dropped) into a Qt
// signal on the thread that creates it, through a self-pipe, so the program can end in order
// from its event loop. SIGPIPE is ignored meanwhile: output to a reader that went away with
// the terminal fails instead of ending the program before it has closed its files.
class TInterrupt : public QObject {
    Q_OBJECT
public:
    explicit TInterrupt(QObject *parent = nullptr);
    ~TInterrupt() override;

signals:
    void Interrupted(int signal);

private:
    QSocketNotifier *Notifier = nullptr;
};
