#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where the capture log goes unless told otherwise. A macro, so that help texts can name it.
#ifdef _WIN32
#define RZ8_CAPTURE_LOG_PATH "c:\\temp\\rz8.log"
#else
#define RZ8_CAPTURE_LOG_PATH "/tmp/rz8.log"
#endif

// The capture log as a buffered writer over a C runtime descriptor; the platform's part
// (CaptureLog_posix.cpp, CaptureLog_win.cpp) creates it. Every failure raises EInOutError
// with the runtime's code.
class TCaptureLog {
public:
    // Big enough that a running capture (about 1.7 KB of text a second at 4800 bit/s)
    // writes every few seconds, small enough that a flush is one cheap write.
    static constexpr std::size_t BufferSize = 4096;

    TCaptureLog() = default;
    // Writes out the buffered tail; an error here is lost.
    ~TCaptureLog();
    TCaptureLog(const TCaptureLog &) = delete;
    TCaptureLog &operator=(const TCaptureLog &) = delete;

    // Creates the file anew, empty, for its owner only, never through a link.
    void Create(const std::string &path);
    void Write(std::string_view text);
    // Puts what is buffered into the file; the log stays open.
    void Flush();
    // Flushes and closes. The file is closed even when the flush fails.
    void Close();
    bool IsOpen() const { return FHandle >= 0; }

private:
    void WriteOut();

    int FHandle = -1;
    std::string FBuffer;
};
