/*
 * Reads the capture log line by line, takes the record type from the first field (the second,
 * after a leading "2") and hands the rest of the line to one method per type. Each method converts
 * a fixed count of integer fields and joins high and low bytes into two-byte values. Class records
 * add a class row and one ttider row per start number. Pass and name records fill an existing
 * ttider row. Header records advance the shared pass counter, which names the columns that later
 * pass records fill.
 */
#include "fetch/Decoder.h"

#include "fetch/RecordLayout.h"
#include "upload/Errors.h"
#include "upload/ImportLine.h"

#include <QLocale>
#include <algorithm>
#include <array>

namespace {

// The highest value a two-byte start number holds; a class range is cut to 0..65535 before any
// rows are made.
constexpr int32_t MaxStartNumber = 65535;
// Class fields 1 to 16 are not read.
constexpr int ClassFieldsSkipped = 16;

// The next field of a record, read as an integer.
int32_t Converted(std::string &rest) {
    std::string field;
    strseparer(rest, field);
    return StrToInt(field);
}

void Skip(std::string &rest, int count) {
    std::string field;
    for (int i = 0; i < count; ++i)
        strseparer(rest, field);
}

// High byte and low byte; wraps as the clock's 32-bit arithmetic would.
int32_t Word(int32_t high, int32_t low) {
    // Word(1, 44) = 1*256 + 44 = 300. There is no range check, so Word(300, 0) gives 76800.
    return int32_t(uint32_t(high) * 256u + uint32_t(low));
}

// Callers run it before they add any row, so a record with a bad time stores nothing.
void CheckTime(int32_t hour, int32_t minute, int32_t second) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60)
        throw EConvertError("Invalid argument to time encode");
}

std::string TwoDigits(int32_t v) {
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

std::string Time(int32_t hour, int32_t minute, int32_t second, char sep) {
    return TwoDigits(hour) + sep + TwoDigits(minute) + sep + TwoDigits(second);
}

std::string NotInTable(int32_t startnr) {
    return "startnummer " + std::to_string(startnr) + " finnes ikke i ttider";
}

// RowCount less the row a table in dsInsert state holds open, so only rows already stored are
// counted.
int StoredRows(const TMemTable &table) {
    return table.RowCount() - (table.State() == dsInsert ? 1 : 0);
}

} // namespace

// 3725 seconds is 1 hour, 2 minutes and 5 seconds, giving " 1:02:05". With unit 1, 3725000 gives
// the same. 45 gives "00:45", with no hour part.
std::string lagtid(int32_t value, int unit) {
    if (unit == 1)
        value /= 1000;
    const int32_t hours = value / 3600;
    const int32_t minutes = value % 3600 / 60;
    const int32_t seconds = value % 60;
    std::string text;
    if (hours >= 1 && hours <= 9)
        text = " " + std::to_string(hours);
    else if (hours != 0)
        text = std::to_string(hours).substr(0, 2);
    if (!text.empty())
        text += ':';
    return text + TwoDigits(minutes) + ':' + TwoDigits(seconds);
}

char SystemTimeSeparator() {
    // The first character after the hours of the short time format, "HH:mm" -> ':'.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (i < 0)
        return ':';
    while (i < format.size() && (format[i] == 'h' || format[i] == 'H'))
        ++i;
    if (i >= format.size())
        return ':';
    const QChar sep = format[i];
    // A letter, digit, space, quote or character beyond one byte is taken as no separator, and ':'
    // stays. The format "h.mm" gives '.'.
    if (sep.isLetterOrNumber() || sep.isSpace() || sep == '\'' || sep.unicode() > 0xFF)
        return ':';
    return char(sep.unicode());
}

// Holds references to both tables and the pass counter, so these must outlive the decoder.
// TimeSeparator is read from the system once, here.
TCaptureDecoder::TCaptureDecoder(TMemTable &tklasse, TMemTable &ttider, int32_t &passNumber,
                                 std::function<void(const std::string &)> showClockTime)
    : TimeSeparator(SystemTimeSeparator()), FClasses(tklasse), FTimes(ttider),
      FPassNumber(passNumber), FShowClockTime(std::move(showClockTime)) {}

// With pass 0, the first header record makes the pass 1, so the pass records after it fill tidsek1
// and tidstr1.
void TCaptureDecoder::Start() {
    FPassNumber = 0;
    FTimes.Open();
    FTimes.Edit();
    FClasses.Open();
    FClasses.Edit();
}

void TCaptureDecoder::visdata(const std::string &path) {
    // Closed on every way out, an error's too; its line count stays for the caller.
    struct TCloser {
        TLogLines &Log;
        ~TCloser() { Log.Close(); }
    } closer{FLog};
    FLog.MaxLineBytes = MaxLineBytes;
    FLog.Open(path);
    std::string field;
    while (!FLog.Eof()) {
        std::string rest = FLog.ReadLine();
        strseparer(rest, field);
        if (field == "2")
            strseparer(rest, field);
        // The type fields are the decimal texts of ClassRecord, ClockRecord, HeaderRecord,
        // PassRecord and NameRecord. An exception from a decoder ends the read, and the closer
        // still closes the log.
        if (field == "67")
            klasse(std::move(rest));
        else if (field == "84")
            tid(std::move(rest));
        else if (field == "72")
            header(std::move(rest));
        else if (field == "80")
            pass(std::move(rest));
        else if (field == "78")
            navn(std::move(rest));
        else
            Skipped("ikke en post");
    }
}

void TCaptureDecoder::klasse(std::string rest) {
    Skip(rest, ClassFieldsSkipped);
    // ClassFields minus the 16 skipped leaves 12 values: f[0..3] the start-number range, f[4..6]
    // and f[7..8] two times, f[9..10] parstart and f[11] sjekk.
    std::array<int32_t, ClassFields - ClassFieldsSkipped> f{};
    for (int32_t &v : f)
        v = Converted(rest);
    const int32_t fra = Word(f[0], f[1]);
    const int32_t til = Word(f[2], f[3]);
    const int32_t parstart = Word(f[9], f[10]);
    const int32_t sjekk = f[11];
    FClasses.Open();
    FClasses.Edit();
    CheckTime(f[4], f[5], f[6]);
    CheckTime(0, f[7], f[8]);
    // A start number is two bytes. Fields above a byte can name a range of billions,
    // which would fill memory from one line: only the part a clock can hold gets rows.
    const int64_t first = std::max<int64_t>(fra, 0);
    const int64_t last = std::min<int64_t>(til, MaxStartNumber);
    // Stored rows of both tables, plus the class row, plus the clipped range. With empty tables
    // and range 1..50 this is 0 + 0 + 1 + 50 = 51, which throws when MaxRows is 40. A til below
    // fra adds no ttider rows, but the class row still counts.
    const int64_t rows =
        StoredRows(FClasses) + StoredRows(FTimes) + 1 + std::max<int64_t>(last - first + 1, 0);
    if (MaxRows > 0 && rows > MaxRows)
        throw ELogDamaged("tabellene ville fått mer enn " + std::to_string(MaxRows) +
                          " rader; loggen er skadet");
    const char sep = TimeSeparator;
    FClasses.AppendRecord({Null, fra, til, Time(f[4], f[5], f[6], sep),
                           TwoDigits(f[7]) + sep + TwoDigits(f[8]), parstart, sjekk});
    for (int64_t startnr = first; startnr <= last; ++startnr)
        FTimes.AppendRecord({Null, int32_t(startnr)});
}

// f[0] is read but not used. No table changes; the time is only shown through the callback, when
// one is set.
void TCaptureDecoder::tid(std::string rest) {
    std::array<int32_t, ClockFields> f{};
    for (int32_t &v : f)
        v = Converted(rest);
    CheckTime(f[1], f[2], f[3]);
    if (FShowClockTime)
        FShowClockTime("RZ8 tid: " + Time(f[1], f[2], f[3], TimeSeparator));
}

void TCaptureDecoder::header(std::string rest) {
    for (int i = 0; i < HeaderFields; ++i)
        Converted(rest);
    ++FPassNumber;
}

void TCaptureDecoder::pass(std::string rest) {
    std::array<int32_t, PassFields> f{};
    for (int32_t &v : f)
        v = Converted(rest);
    // The start number comes from f[4..5] and the seconds from f[6..7]. f[6] = 14 and f[7] = 16
    // give 3600, stored as 3600 in tidsekN and " 1:00:00" in tidstrN.
    const int32_t startnr = Word(f[4], f[5]);
    const int32_t seconds = Word(f[6], f[7]);
    if (!FTimes.Locate(TimesTableKey, startnr)) {
        Skipped(NotInTable(startnr));
        return;
    }
    FTimes.Edit();
    const std::string pass = std::to_string(FPassNumber);
    FTimes.FieldByName("tidsek" + pass).SetAsInteger(seconds);
    FTimes.FieldByName("tidstr" + pass).SetAsString(lagtid(seconds, 0));
    FTimes.Post();
}

void TCaptureDecoder::navn(std::string rest) {
    std::array<int32_t, NameFields> f{};
    for (int32_t &v : f)
        v = Converted(rest);
    const int32_t startnr = Word(f[0], f[1]);
    std::string name;
    // f[2..9] become the name's eight characters, each taken from the low byte of its field.
    for (size_t i = 2; i < f.size(); ++i)
        name += char(uint8_t(f[i]));
    if (!FTimes.Locate(TimesTableKey, startnr)) {
        Skipped(NotInTable(startnr));
        return;
    }
    FTimes.Edit();
    FTimes.FieldByName("navn").SetAsString(name);
    FTimes.Post();
}

void TCaptureDecoder::Skipped(const std::string &why) {
    if (OnSkipped)
        OnSkipped(FLog.LineNo(), why);
}
