#pragma once

#include <QProcess>
#include <QStringList>

// One run of rz8-fetch: its exit status (-1 when it did not exit by itself), its output and
// its messages.
struct TRun {
    int Status = -1;
    QByteArray Out;
    QByteArray Err;
};

inline TRun Finished(QProcess &tool) {
    if (!tool.waitForFinished(30000))
        tool.kill();
    TRun run;
    run.Status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.Out = tool.readAllStandardOutput();
    run.Err = tool.readAllStandardError();
    return run;
}

inline TRun Fetch(const QStringList &args) {
    QProcess tool;
    tool.start(RZ8_FETCH, args);
    return Finished(tool);
}
