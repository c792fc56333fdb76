#pragma once

#include <QProcess>

// One run of a command-line tool: its exit status (-1 when it did not exit by itself), its
// output and its messages.
struct TRun {
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

// Waits for the tool to end, killing it after `ms`.
inline TRun Finish(QProcess &tool, int ms = 60000) {
    if (!tool.waitForFinished(ms))
        tool.kill();
    TRun run;
    run.Status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.Out = tool.readAllStandardOutput();
    run.Err = tool.readAllStandardError();
    return run;
}
