/*
 * Passes bytes from 0x20 up, except 0x7F, through unchanged and writes control characters as
 * backslash escapes, so the result holds no line break and bytes of UTF-8 characters stay intact.
 */
#include "app/printable_name.h"

#include <cstdio>

std::string PrintableName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // As unsigned, a byte from 0x80 up compares above 0x20 even where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}
