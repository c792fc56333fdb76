#include "cli/FetchDecode.h"

#include "cli/Csv.h"
#include "fetch/Decoder.h"
#include "fetch/ResultTables.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace {

// A clock holds at most 65,536 start numbers; four times that leaves room for a log that
// holds a clock's classes more than once. About 0.5 KB a row: some 130 MB at the most.
constexpr int MaxRows = 4 * 65536;
// A record's line is below 150 bytes.
constexpr std::size_t MaxLineBytes = 64 * 1024;

} // namespace

int RunFetchDecode(const std::string &logPath, const std::string &table) {
    std::error_code error;
    if (std::filesystem::is_directory(logPath, error)) {
        std::fprintf(stderr, "rz8-fetch: %s er en mappe, ikke en logg\n", logPath.c_str());
        return 1;
    }
    TMemTable tklasse("tklasse", ClassTableFields());
    TMemTable ttider("ttider", TimesTableFields(), TimesTableKey);
    int32_t passNumber = 0;
    TCaptureDecoder decoder(tklasse, ttider, passNumber, [](const std::string &caption) {
        std::fprintf(stderr, "%s\n", caption.c_str());
    });
    decoder.MaxRows = MaxRows;
    decoder.MaxLineBytes = MaxLineBytes;
    decoder.OnSkipped = [](long line, const std::string &why) {
        std::fprintf(stderr, "rz8-fetch: linje %ld hoppet over: %s\n", line, why.c_str());
    };
    int status = 0;
    try {
        decoder.Start();
        decoder.visdata(logPath);
    } catch (const std::exception &error) {
        // What the lines before the error stored is printed all the same.
        if (decoder.LineNo() > 0)
            std::fprintf(stderr, "rz8-fetch: linje %ld: %s\n", decoder.LineNo(), error.what());
        else
            std::fprintf(stderr, "rz8-fetch: %s\n", error.what());
        status = 1;
    }
    std::string out;
    if (table.empty() || table == "tklasse")
        out += TableCsv(tklasse);
    if (table.empty())
        out += "\r\n";
    if (table.empty() || table == "ttider")
        out += TableCsv(ttider);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}
