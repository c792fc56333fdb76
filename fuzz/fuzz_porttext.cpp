// The port name taken from a port list text, and the text forms of the port settings.
#include "FuzzSupport.h"
#include "serial/CPortText.h"
#include "upload/PortName.h"

#include <cstdint>
#include <string>

namespace {

// Bytes 0 to 32, which are control characters and space, count as blank. The byte is read
// unsigned, so bytes above 127 are not blank.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Only ASCII a to z change; every other byte is kept.
std::string Upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Every value's text reads back as that value, whatever its case; any text reads back as
// a value that has a text.
template <typename E>
void CheckSetting(const std::string &text, int count, std::string (*toStr)(E),
                  E (*fromStr)(const std::string &)) {
    // Each enumerator from 0 to count - 1 must have a text that reads back as itself, both as
    // shown and in upper case.
    for (int i = 0; i < count; ++i) {
        const E value = static_cast<E>(i);
        const std::string shown = toStr(value);
        if (shown.empty() || fromStr(shown) != value || fromStr(Upper(shown)) != value)
            Finding("a setting's text does not read back as its value");
    }
    const E read = fromStr(text);
    if (int(read) < 0 || int(read) >= count || toStr(read).empty())
        Finding("a text reads as no valid setting");
    if (fromStr(Upper(text)) != read)
        Finding("letter case changes the setting read");
}

} // namespace

// Checks PortNameFromList on any text. The name must have no blanks, must occur in the text, must
// start at its first non-blank byte, and must stay the same when read from itself or from behind
// extra blanks. Then each setting's text is checked for a round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    const std::string name = PortNameFromList(text);
    for (char c : name)
        if (IsBlank(c))
            Finding("port name with a blank");
    // An empty name is always found at 0, so only a non-empty name can fail here.
    const size_t at = text.find(name);
    if (at == std::string::npos)
        Finding("port name not in the list text");
    for (size_t i = 0; i < text.size() && !name.empty(); ++i) {
        if (!IsBlank(text[i])) {
            if (text.compare(i, name.size(), name) != 0)
                Finding("port name is not the first word");
            break;
        }
    }
    if (PortNameFromList(name) != name || PortNameFromList(" \t\x01" + text) != name)
        Finding("port name not stable");

    // Each count is the last enumerator plus one, so every value in the range is tried.
    CheckSetting<TBaudRate>(text, br256000 + 1, BaudRateToStr, StrToBaudRate);
    CheckSetting<TStopBits>(text, sbTwoStopBits + 1, StopBitsToStr, StrToStopBits);
    CheckSetting<TDataBits>(text, dbEight + 1, DataBitsToStr, StrToDataBits);
    CheckSetting<TParityBits>(text, prSpace + 1, ParityToStr, StrToParity);
    CheckSetting<TFlowControl>(text, fcCustom + 1, FlowControlToStr, StrToFlowControl);
    return 0;
}
