/*
 * Reads the log in 64 KiB chunks and cuts lines out of the current chunk, appending piece by piece
 * when a line runs across chunks. Eof refills a used-up chunk, so it reads from the file and can
 * raise. ReadLine counts the line before reading it.
 */
#include "fetch/LogLines.h"

#include "upload/Errors.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;

} // namespace

TLogLines::~TLogLines() {
    Close();
}

void TLogLines::Open(const std::string &path) {
    Close();
    // Binary mode keeps CR bytes, so ReadLine alone decides which CR ends a line.
    FFile = std::fopen(path.c_str(), "rb");
    if (!FFile)
        RaiseInOutError(errno);
    FChunk.clear();
    FPos = 0;
    FLineNo = 0;
}

void TLogLines::Close() {
    if (FFile)
        std::fclose(FFile);
    FFile = nullptr;
}

bool TLogLines::Fill() {
    if (!FFile)
        return false;
    FChunk.resize(ChunkSize);
    const std::size_t n = std::fread(FChunk.data(), 1, ChunkSize, FFile);
    // A folder opens, and fails only here (EISDIR).
    if (n == 0 && std::ferror(FFile))
        RaiseInOutError(errno);
    FChunk.resize(n);
    FPos = 0;
    return n > 0;
}

bool TLogLines::Eof() {
    return FPos == FChunk.size() && !Fill();
}

std::string TLogLines::ReadLine() {
    std::string line;
    ++FLineNo;
    while (FPos < FChunk.size() || Fill()) {
        const char *from = FChunk.data() + FPos;
        const std::size_t left = FChunk.size() - FPos;
        const auto *end = static_cast<const char *>(std::memchr(from, '\n', left));
        const std::size_t take = end ? std::size_t(end - from) : left;
        line.append(from, take);
        FPos += take;
        if (end) {
            ++FPos;
            // A CR is dropped only when an LF follows it; a lone CR at the file's end stays in the
            // line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        }
        // Until its end has come, the line may still lose a CR.
        if (MaxLineBytes > 0 && line.size() > MaxLineBytes + (end ? 0 : 1))
            throw ELogDamaged("linjen er lengre enn " + std::to_string(MaxLineBytes) +
                              " byte; loggen er skadet");
        if (end)
            break;
    }
    return line;
}
