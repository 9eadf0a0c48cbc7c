// What a search looks for: text, bytes with wildcards or a little-endian integer, turned
// into the bytes to match and a mask of the bytes that must be equal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PatternKind { Text, Hex, Integer };

// The pattern as a person types it.
struct PatternRequest {
    PatternKind kind = PatternKind::Text;
    std::string text;
    bool utf16 = false; // Text: as UTF-16LE instead of its UTF-8 bytes
    int width = 32;     // Integer: 32 or 64 bits
};

struct SearchPattern {
    std::vector<std::uint8_t> bytes;
    // One entry per byte: true where the byte must be equal, false for a "??".
    std::vector<bool> fixed;

    std::size_t Size() const { return bytes.size(); }
    bool HasWildcards() const;
};

// Turns the request into a pattern: an empty text (""), otherwise the reason it cannot be
// searched for, in a sentence a person can act on: an empty pattern, hex text with an odd
// number of digits or a character that is no digit, wildcards alone, an integer that is
// not a number or does not fit its width.
std::string ParsePattern(const PatternRequest& request, SearchPattern* pattern);

// "text", "hex", "integer": for messages.
const char* PatternKindName(PatternKind kind);
