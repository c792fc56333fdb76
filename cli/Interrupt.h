#pragma once

#include <QObject>
#include <memory>

// Turns the user's request to stop into a Qt signal on the thread that creates it, so the
// program can end in order from its event loop. On Linux: Ctrl-C (SIGINT), SIGTERM and
// SIGHUP (the terminal closed, ssh dropped), through a self-pipe; SIGPIPE is ignored
// meanwhile, so output to a reader that went away with the terminal fails instead of ending
// the program before it has closed its files. On Windows: the console's Ctrl-C and
// Ctrl-Break (reported as SIGINT), and its window closed or the session ending (SIGTERM).
// The platform's part: Interrupt_posix.cpp, Interrupt_win.cpp.
class TInterrupt : public QObject {
    Q_OBJECT
public:
    explicit TInterrupt(QObject *parent = nullptr);
    ~TInterrupt() override;

signals:
    void Interrupted(int signal);

private:
    struct TState;
    std::unique_ptr<TState> FState;
};
