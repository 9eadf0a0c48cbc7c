#include "inventory/name_text.h"

#include <algorithm>

#include <cstdio>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 character that begins at name[at], 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, or cut short).
std::size_t CharacterLength(std::string_view name, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The bounds of the second byte, which rule out overlong forms, surrogates and values
    // beyond U+10FFFF; the bytes after it are any continuation bytes.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > name.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!IsContinuation(byte(k)))
            return 0;
    }
    return length;
}

void AppendByte(std::string& text, unsigned char byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    text += escaped;
}

} // namespace

void AppendPrintableName(std::string& shown, std::string_view name) {
    // Most names are printable ASCII, which stays as it is: taken whole.
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        shown.append(name);
        return;
    }
    shown.reserve(shown.size() + name.size());
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = CharacterLength(name, at);
        const auto byte = static_cast<unsigned char>(name[at]);
        const bool control =
            (length == 1 && (byte < 0x20 || byte == 0x7F)) ||
            (length == 2 && byte == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0);
        if (length != 0 && !control) {
            shown.append(name, at, length);
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\r') {
            shown += "\\r";
        } else {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k)
                AppendByte(shown, static_cast<unsigned char>(name[at + k]));
        }
        at += length == 0 ? 1 : length;
    }
}

std::string PrintableName(std::string_view name) {
    std::string shown;
    AppendPrintableName(shown, name);
    return shown;
}

bool IsUtf8(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = CharacterLength(name, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}
