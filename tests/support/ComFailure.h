#pragma once

// The EComPort a call raises, as values a test compares.

#include "serial/EComPort.h"

#include <QString>

struct ComFailure {
    int Code = 0; // 0: the call did not fail
    int Error = -1;
    QString Message;
};

template <typename F> ComFailure FailureOf(F &&call) {
    try {
        call();
    } catch (const EComPort &e) {
        return {e.Code(), e.WinErrorCode(), QString(e.what())};
    }
    return {};
}
