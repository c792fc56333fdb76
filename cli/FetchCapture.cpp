/*
 * Runs a capture from the command line. It opens the port with the stored capture settings and
 * hands the capture a callback that writes ACK to that port. Each batch of received bytes goes
 * through the session into the capture. The event loop runs until the first-byte wait, the silence
 * after the last byte, an interrupt or an error ends it. The exit status then also checks that
 * records came and that the last one is whole.
 */
#include "cli/FetchCapture.h"

#include "cli/FetchOptions.h"
#include "cli/Interrupt.h"
#include "fetch/CaptureOnPort.h"
#include "serial/CPort.h"
#include "serial/CPortStored.h"
#include "upload/ImportLine.h"
#include "upload/Protocol.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void Fail(const char *message) {
    std::fprintf(stderr, "rz8-fetch: %s\n", message);
}

void Fail(const std::exception &error) {
    Fail(error.what());
}

// A timer that fires once, `seconds` after it is started; 0 never.
void Arm(QTimer &timer, int seconds) {
    timer.setSingleShot(true);
    timer.setInterval(seconds * 1000);
    if (seconds > 0)
        timer.start();
}

} // namespace

int RunFetchCapture(const TFetchCommandLine &cl) {
    TUploadFlags flags;
    TComPort port;
    SetCaptureStoredSettings(port);
    port.SetPort(cl.Port);
    TCapture capture(flags, [&port] {
        std::string ack;
        IntToAscii(ACK, ack);
        port.WriteString(ack);
    });
    TCaptureOnPort session(port, capture);

    const bool terminal = isatty(STDERR_FILENO);
    // On a terminal the count is rewritten in place through CR after each batch; otherwise only
    // the final count is printed, once.
    const auto show = [&](bool last) {
        if (terminal)
            std::fprintf(stderr, "\rPoster mottatt: %ld%s", capture.Records, last ? "\n" : "");
        else if (last)
            std::fprintf(stderr, "Poster mottatt: %ld\n", capture.Records);
    };
    int status = 0;
    // Keeps the status for the checks after exec, since the value exec returns is not used.
    const auto finish = [&](int exitStatus) {
        status = exitStatus;
        QCoreApplication::exit(exitStatus);
    };

    // The clock may be started long after the capture: the silence counts from its first
    // byte, and until then the wait does.
    QTimer wait, silence;
    QObject::connect(&wait, &QTimer::timeout, [&] { finish(0); });
    QObject::connect(&silence, &QTimer::timeout, [&] { finish(0); });
    TInterrupt interrupt;
    QObject::connect(&interrupt, &TInterrupt::Interrupted, [&] { finish(0); });
    port.OnRxChar = [&](QObject *, int count) {
        try {
            session.Receive(count);
        } catch (const std::exception &error) {
            // The count line is ended first, so the error message starts on a line of its own.
            show(true);
            Fail(error);
            finish(1);
            return;
        }
        // Each batch stops the first-byte wait and restarts the silence timer, so the silence
        // counts from the latest byte.
        wait.stop();
        Arm(silence, cl.SilenceSeconds);
        show(false);
    };

    try {
        session.Open(cl.LogPath);
    } catch (const std::exception &error) {
        Fail(error);
        return 1;
    }
    Arm(wait, cl.WaitSeconds);
    show(false);
    QCoreApplication::exec();
    // Closing may throw; if it does, the status becomes 1 whatever it was.
    try {
        if (session.Running())
            session.Close();
    } catch (const std::exception &error) {
        Fail(error);
        status = 1;
    }
    show(true);
    // The log keeps whatever came; a fetch that did not bring it all is no success.
    if (status == 0 && capture.Records == 0) {
        Fail("Ingen poster mottatt");
        status = 1;
    } else if (status == 0 && capture.RecordCutShort()) {
        Fail("Den siste posten kom ikke hel; loggen har det som kom");
        status = 1;
    }
    return status;
}
