/*
 * Takes the first run of non-blank bytes from a port list text; all-blank or empty text gives an
 * empty name.
 */
#include "upload/PortName.h"

namespace {

bool IsBlank(char c) {
    // The cast keeps bytes above 127 from passing as blanks.
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

std::string PortNameFromList(const std::string &text) {
    std::size_t b = 0;
    while (b < text.size() && IsBlank(text[b]))
        ++b;
    std::size_t e = b;
    while (e < text.size() && !IsBlank(text[e]))
        ++e;
    return text.substr(b, e - b);
}
