#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>

// A log whose size or content would make decoding take memory without end.
class ELogDamaged : public std::runtime_error {
public:
    explicit ELogDamaged(const std::string &message) : std::runtime_error(message) {}
};

// The capture log read as text lines, counted from 1. A line ends at LF or CR LF; a CR
// before the end of the file is data.
class TLogLines {
public:
    TLogLines() = default;
    ~TLogLines();
    TLogLines(const TLogLines &) = delete;
    TLogLines &operator=(const TLogLines &) = delete;

    // Raises EInOutError when the file cannot be opened.
    void Open(const std::string &path);
    void Close();
    // Raises EInOutError when the file cannot be read, a folder among them.
    bool Eof();
    // The next line, without its end. A line longer than MaxLineBytes (0: no limit) raises
    // ELogDamaged, and is never held whole.
    std::string ReadLine();
    // The line ReadLine gave last; 0 before the first.
    long LineNo() const { return FLineNo; }

    std::size_t MaxLineBytes = 0;

private:
    // Reads the next chunk; false at the end of the file.
    bool Fill();

    std::FILE *FFile = nullptr;
    std::string FChunk;
    std::size_t FPos = 0;
    long FLineNo = 0;
};
