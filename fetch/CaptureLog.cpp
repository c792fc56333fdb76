#include "fetch/CaptureLog.h"

#include "upload/Errors.h"

#include <cerrno>
#include <unistd.h>

TCaptureLog::~TCaptureLog() {
    try {
        Close();
    } catch (...) {
    }
}

void TCaptureLog::Write(std::string_view text) {
    if (FHandle < 0)
        throw EInOutError(103, "I/O error 103"); // the runtime's "file not open"
    if (FBuffer.size() + text.size() > BufferSize)
        WriteOut();
    FBuffer.append(text);
}

void TCaptureLog::Flush() {
    if (FHandle >= 0)
        WriteOut();
}

void TCaptureLog::Close() {
    if (FHandle < 0)
        return;
    const int handle = FHandle;
    try {
        WriteOut();
    } catch (...) {
        ::close(handle);
        FHandle = -1;
        FBuffer.clear();
        throw;
    }
    FHandle = -1;
    FBuffer.clear();
    // A network file system may report a failed write only now.
    if (::close(handle) != 0 && errno != EINTR)
        RaiseInOutError(errno);
}

void TCaptureLog::WriteOut() {
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        const ssize_t n = ::write(FHandle, FBuffer.data() + done, FBuffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // What was written stays written; the rest is kept for a later try.
            FBuffer.erase(0, done);
            RaiseInOutError(errno);
        }
        done += std::size_t(n);
    }
    FBuffer.clear();
}
