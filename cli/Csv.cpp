/*
 * Builds the CSV text field by field: CsvField quotes a field only when it needs it, Cell turns
 * one stored value into text, and TableCsv writes the header and then every stored row.
 */
#include "cli/Csv.h"

#include "fetch/MemTable.h"
#include "fetch/MemTableModel.h"

std::string CsvField(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside the field is doubled, so a"b goes out as "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

namespace {

std::string Cell(const TFieldValue &value) {
    if (const auto *number = std::get_if<int32_t>(&value))
        return std::to_string(*number);
    if (const auto *text = std::get_if<std::string>(&value))
        return CsvField(FromWindows1252(*text).toUtf8().toStdString());
    // A value that is neither an int32_t nor a string gives an empty cell.
    return {};
}

} // namespace

std::string TableCsv(const TMemTable &table) {
    std::string csv;
    const auto &fields = table.Fields();
    for (size_t f = 0; f < fields.size(); ++f)
        csv += (f ? "," : "") + CsvField(fields[f].Name);
    csv += "\r\n";
    // A pending new row is not stored data: it shows in the grid only.
    const int stored = table.RowCount() - (table.State() == dsInsert ? 1 : 0);
    for (int row = 0; row < stored; ++row) {
        for (size_t f = 0; f < fields.size(); ++f)
            csv += (f ? "," : "") + Cell(table.Cell(row, int(f)));
        csv += "\r\n";
    }
    return csv;
}
