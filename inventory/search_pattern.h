// What a search looks for: text (UTF-8 or UTF-16 in either byte order, with case or
// without), bytes with wildcards, an integer of any width, sign and byte order, or a float
// within a tolerance, turned into the bytes to match and a mask of the bytes that must be
// equal, the type of the values found and where they may lie.
#pragma once

#include "inventory/value_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class PatternKind { Text, Hex, Integer, Float };

// The pattern as a person types it.
struct PatternRequest {
    PatternKind kind = PatternKind::Text;
    std::string text;
    bool utf16 = false;      // Text: as UTF-16 (little-endian unless bigEndian) instead of UTF-8
    int width = 32;          // Integer: 8, 16, 32 or 64 bits; Float: 32 or 64
    bool isUnsigned = false; // Integer: 0 and up; else signed (what fits unsigned as its bits)
    bool bigEndian = false;  // Integer, Float, UTF-16 text: the most significant byte first
    bool ignoreCase = false; // Text: either case of each letter that has two
    bool aligned = false;    // hits only at a multiple of the value's size (UTF-16: of 2)
    // Float: how far a value may be from the one typed; none: half a unit of the last digit
    // typed ("2.5" finds 2.45 up to 2.55, "100" finds 99.5 up to 100.5).
    std::optional<double> tolerance = std::nullopt;
};

struct SearchPattern {
    std::vector<std::uint8_t> bytes;
    // One entry per byte: true where the byte must be equal, false for a "??".
    std::vector<bool> fixed;
    // Text without case: the other case's bytes (the same where a character has one case),
    // and the size of each character's bytes in order, since a character matches in one case
    // or the other, never half of each. Empty when case counts.
    std::vector<std::uint8_t> otherCase;
    std::vector<std::uint8_t> characters;
    // Float: the values that match, [low, high]; bytes holds the value typed.
    double low = 0;
    double high = 0;
    // What a hit holds, and the multiple of which its address is.
    ValueType type;
    std::size_t alignment = 1;

    std::size_t Size() const { return bytes.size(); }
    bool HasWildcards() const;
    bool IgnoresCase() const { return !otherCase.empty(); }
    bool IsRange() const { return type.kind == ValueKind::Float; }
};

// Turns the request into a pattern: an empty text (""), otherwise the reason it cannot be
// searched for, in a sentence a person can act on: an empty pattern, hex text with an odd
// number of digits or a character that is no digit, wildcards alone, an integer that is
// not a number or does not fit its width, a width that is none.
std::string ParsePattern(const PatternRequest& request, SearchPattern* pattern);

// "text", "hex", "integer", "float": for messages.
const char* PatternKindName(PatternKind kind);
