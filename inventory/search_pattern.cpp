/*
 * Turns what a person typed into the bytes a search compares, a mask of the bytes that count, and
 * the type and alignment of a hit. ParsePattern resets the result, trims the text where its kind
 * allows, and hands it to one parser per kind. Each parser fills the pattern in place and returns
 * a refusal, empty on success. Alignment for numbers comes after the parser, since it depends on
 * the type set there, and a refusal resets the pattern again.
 */
#include "inventory/search_pattern.h"

#include "inventory/hex_text.h"
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsSpace(char c) {
    // The cast matters for bytes of 0x80 and up: where char is signed they would be negative,
    // which std::isspace does not accept.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Returns a view into the caller's text, so the result must not outlive it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Whitespace-separated groups of two-character bytes: "4d 5a ?? 00", "4d5a??00".
std::string ParseHex(std::string_view text, SearchPattern* pattern) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSpace(text[end]))
            ++end;
        const std::string_view group = text.substr(i, end - i);
        // Each group must be even by itself, so "4 d" is refused although it has two digits in
        // all.
        if (group.size() % 2 != 0)
            return "the hex bytes \"" + std::string(group) +
                   "\" have an odd number of digits; write each byte as two digits or ??";
        for (std::size_t k = 0; k < group.size(); k += 2) {
            if (group[k] == '?' && group[k + 1] == '?') {
                // The 0 only holds the place, keeping bytes and fixed equally long; the false
                // entry is what marks the wildcard.
                pattern->bytes.push_back(0);
                pattern->fixed.push_back(false);
                continue;
            }
            // A wildcard covers a whole byte, so a half one such as "4?" comes to this check
            // instead of the branch above.
            const int high = HexDigit(group[k]);
            const int low = HexDigit(group[k + 1]);
            if (high < 0 || low < 0)
                return "\"" + std::string(group.substr(k, 2)) +
                       "\" is not a hex byte; use two digits 0-9, a-f, or ?? for any byte";
            pattern->bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
            pattern->fixed.push_back(true);
        }
        i = end;
    }
    if (std::find(pattern->fixed.begin(), pattern->fixed.end(), true) != pattern->fixed.end())
        return "";
    return "a pattern of ?? alone matches every byte; give at least one byte";
}

// The code points of UTF-8 text; false when it is not UTF-8.
bool CodePoints(std::string_view text, std::vector<std::uint32_t>* out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        // The high bits of the first byte give the length: 110xxxxx starts two bytes, 1110xxxx
        // three, 11110xxx four. A continuation byte (10xxxxxx) cannot start a character and gets
        // 0.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask drops the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. C3 A9
        // gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by length: the smallest code that needs that many bytes. It refuses overlong
        // forms such as C0 80, so AppendUtf8 later gives back exactly the bytes typed. Surrogates
        // and codes past 0x10FFFF are refused too.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        out->push_back(code);
        i += length;
    }
    return true;
}

// Expects a code that CodePoints accepted and writes its shortest form: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::uint32_t code, std::vector<std::uint8_t>* out) {
    if (code < 0x80) {
        out->push_back(static_cast<std::uint8_t>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<std::uint8_t>(0xC0 | code >> 6));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<std::uint8_t>(0xE0 | code >> 12));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<std::uint8_t>(0xF0 | code >> 18));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code >> 12 & 0x3F)));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code >> 6 & 0x3F)));
        out->push_back(static_cast<std::uint8_t>(0x80 | (code & 0x3F)));
    }
}

void AppendUtf16(std::uint32_t code, bool bigEndian, std::vector<std::uint8_t>* out) {
    auto unit = [&](std::uint32_t u) {
        const auto high = static_cast<std::uint8_t>(u >> 8);
        const auto low = static_cast<std::uint8_t>(u & 0xFF);
        out->push_back(bigEndian ? high : low);
        out->push_back(bigEndian ? low : high);
    };
    if (code >= 0x10000) {
        // Codes past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving D83D
        // and DE00. The byte order swaps bytes within a unit, while the high surrogate comes first
        // either way.
        code -= 0x10000;
        unit(0xD800 | (code >> 10));
        unit(0xDC00 | (code & 0x3FF));
    } else {
        unit(code);
    }
}

// The letter of the other case, for the letters of ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic (whose two cases take as many bytes in UTF-8 and UTF-16 alike); the code
// itself for every other character.
std::uint32_t OtherCase(std::uint32_t c) {
    // The gaps are not letters with a partner 0x20 away: 0xD7 and 0xF7 are the multiplication and
    // division signs, and final sigma 0x3C2 would land on the unassigned 0x3A2.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    // Latin Extended-A: pairs of capital and small, capital first, with its odd cases.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x178 && c != 0x17F) {
        // Capitals are even in most of the block but odd in these two stretches: 0x100 pairs with
        // 0x101, while 0x139 pairs with 0x13A.
        const bool shifted = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        return ((c % 2 == 0) != shifted) ? c + 1 : c - 1;
    }
    return c;
}

// Encodes character by character, so that with ignoreCase both cases and the length of each
// character stay in step.
std::string ParseText(const PatternRequest& request, std::string_view text,
                      SearchPattern* pattern) {
    std::vector<std::uint32_t> codes;
    if (!CodePoints(text, &codes)) {
        if (request.utf16)
            return "the text is not valid UTF-8, so it has no UTF-16 form";
        if (request.ignoreCase)
            return "the text is not valid UTF-8, so its letters have no case to ignore";
        // Plain bytes, as typed.
        pattern->bytes.assign(text.begin(), text.end());
        pattern->fixed.assign(pattern->bytes.size(), true);
        return "";
    }
    for (const std::uint32_t code : codes) {
        const std::size_t before = pattern->bytes.size();
        if (request.utf16) {
            AppendUtf16(code, request.bigEndian, &pattern->bytes);
            // OtherCase keeps the encoded length, so one entry in characters serves both arrays.
            // In UTF-8, "é1" gives bytes C3 A9 31, otherCase C3 89 31 and characters 2, 1.
            if (request.ignoreCase)
                AppendUtf16(OtherCase(code), request.bigEndian, &pattern->otherCase);
        } else {
            AppendUtf8(code, &pattern->bytes);
            if (request.ignoreCase)
                AppendUtf8(OtherCase(code), &pattern->otherCase);
        }
        pattern->characters.push_back(static_cast<std::uint8_t>(pattern->bytes.size() - before));
    }
    if (!request.ignoreCase || pattern->otherCase == pattern->bytes) {
        // Nothing has a second case: the plain search is the same and faster.
        pattern->otherCase.clear();
        // IgnoresCase() goes by otherCase alone; the lengths are dropped with it because they
        // serve only the matching of two cases.
        pattern->characters.clear();
    }
    pattern->fixed.assign(pattern->bytes.size(), true);
    pattern->type = {ValueKind::Bytes, pattern->bytes.size(), false};
    if (request.aligned && request.utf16)
        pattern->alignment = 2;
    return "";
}

std::string ParseInteger(const PatternRequest& request, std::string_view text,
                         SearchPattern* pattern) {
    const int width = request.width;
    if (width != 8 && width != 16 && width != 32 && width != 64)
        return "an integer is 8, 16, 32 or 64 bits wide";
    // A single byte has no byte order, so bigEndian is dropped at width 8.
    const ValueType type{request.isUnsigned ? ValueKind::Unsigned : ValueKind::Signed,
                         static_cast<std::size_t>(width / 8), request.bigEndian && width > 8};
    ValueNumber number;
    // The pattern stays untouched until the number has been accepted for this type.
    if (std::string refusal = ParseNumber(type, text, &number); !refusal.empty())
        return refusal;
    pattern->bytes.resize(type.size);
    WriteInteger(type, number.u, pattern->bytes.data());
    pattern->fixed.assign(type.size, true);
    pattern->type = type;
    return "";
}

std::string ParseFloat(const PatternRequest& request, std::string_view text,
                       SearchPattern* pattern) {
    if (request.width != 32 && request.width != 64)
        return "a float is 32 or 64 bits wide";
    const ValueType type{ValueKind::Float, static_cast<std::size_t>(request.width / 8),
                         request.bigEndian};
    ValueNumber number;
    if (std::string refusal = ParseNumber(type, text, &number); !refusal.empty())
        return refusal;
    // The default needs the text, not the parsed value: "100" and "100.0" are the same number but
    // were typed to different precision.
    const double tolerance = request.tolerance.value_or(HalfLastDigit(text));
    // Written as a negation so that NaN, which fails every comparison, is refused as well; the
    // second test refuses infinity.
    if (!(tolerance >= 0) || !std::isfinite(tolerance))
        return "the tolerance is a number of 0 or more";
    pattern->bytes.resize(type.size);
    WriteFloat(type, number.f, pattern->bytes.data());
    pattern->fixed.assign(type.size, true);
    // The limits include both ends and are kept as doubles for 32-bit floats too; a tolerance of 0
    // makes both equal to the parsed number.
    pattern->low = number.f - tolerance;
    pattern->high = number.f + tolerance;
    pattern->type = type;
    return "";
}

} // namespace

// Only ParseHex puts false into the mask, so this can hold for hex patterns alone.
bool SearchPattern::HasWildcards() const {
    return std::find(fixed.begin(), fixed.end(), false) != fixed.end();
}

const char* PatternKindName(PatternKind kind) {
    switch (kind) {
    case PatternKind::Text:
        return "text";
    case PatternKind::Hex:
        return "hex";
    case PatternKind::Integer:
        return "integer";
    case PatternKind::Float:
        return "float";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string ParsePattern(const PatternRequest& request, SearchPattern* pattern) {
    *pattern = {};
    // Text is searched as typed, spaces included; the other kinds ignore spaces around.
    const std::string_view text =
        request.kind == PatternKind::Text ? std::string_view(request.text) : Trimmed(request.text);
    // A text of spaces passes, since it is not trimmed; for the other kinds the same input is
    // empty here.
    if (text.empty())
        return std::string("the ") + PatternKindName(request.kind) + " to find is empty";
    std::string refusal;
    switch (request.kind) {
    case PatternKind::Text:
        refusal = ParseText(request, text, pattern);
        break;
    case PatternKind::Hex:
        refusal = ParseHex(text, pattern);
        // The size of a hit is the number of bytes parsed, so this has to follow ParseHex.
        pattern->type = {ValueKind::Bytes, pattern->bytes.size(), false};
        break;
    case PatternKind::Integer:
        refusal = ParseInteger(request, text, pattern);
        break;
    case PatternKind::Float:
        refusal = ParseFloat(request, text, pattern);
        break;
    }
    // Must follow the switch: before it, the type is still the default one.
    if (request.aligned && pattern->type.IsNumber())
        pattern->alignment = NaturalAlignment(pattern->type);
    // A parser may stop halfway: "4d zz" has already stored 4d when it is refused. The reset keeps
    // such a part from reaching the caller.
    if (!refusal.empty())
        *pattern = {};
    return refusal;
}
