/*
 * Turns a request for text, hex bytes or an integer into the bytes to look for and a parallel mask
 * that says which of them must match. ParsePattern trims the input where the kind allows it and
 * hands it to the parser of that kind, which appends to the pattern. Errors travel as sentences
 * for a person, with an empty string for success. After success bytes and fixed have the same
 * length; after a refusal both are empty.
 */
#include "inventory/search_pattern.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace {

bool IsSpace(char c) {
    // The cast matters for bytes above 0x7F: a negative char passed to isspace is undefined
    // behaviour.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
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
        // Digits pair up within a group only, so "4d5 a" is refused although it has four. An even
        // length also guarantees that group[k + 1] below exists.
        if (group.size() % 2 != 0)
            return "the hex bytes \"" + std::string(group) +
                   "\" have an odd number of digits; write each byte as two digits or ??";
        for (std::size_t k = 0; k < group.size(); k += 2) {
            // The 0 only holds the place so that both vectors stay in step; the false in fixed is
            // what marks the byte as free. A half wildcard such as "4?" is refused below, since
            // HexDigit gives -1 for the question mark.
            if (group[k] == '?' && group[k + 1] == '?') {
                pattern->bytes.push_back(0);
                pattern->fixed.push_back(false);
                continue;
            }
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

// The UTF-16LE units of UTF-8 text; false when it is not UTF-8.
bool Utf16Le(std::string_view text, std::vector<std::uint8_t>* out) {
    std::size_t i = 0;
    auto unit = [out](std::uint32_t u) {
        out->push_back(static_cast<std::uint8_t>(u & 0xFF));
        out->push_back(static_cast<std::uint8_t>(u >> 8));
    };
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        // The leading bits of the first byte give the length of the sequence. A continuation byte
        // (10xxxxxx) in this place fits no case and gives 0, which refuses the text.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. E2 82 AC goes from 2 to 0x82 to 0x20AC, written as AC 20.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, which spell a code in more bytes than it needs, codes beyond
        // Unicode's end, and surrogates, which are no characters of their own. kLeast is indexed
        // by the length, 1 to 4.
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            // Codes above 0xFFFF take a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits
            // give 0xD83D and whose lower ten give 0xDE00.
            code -= 0x10000;
            unit(0xD800 | (code >> 10));
            unit(0xDC00 | (code & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
    return true;
}

// Decimal (with a sign) or 0x hexadecimal, as width bits little-endian.
std::string ParseInteger(std::string_view text, int width, SearchPattern* pattern) {
    if (width != 32 && width != 64)
        return "an integer is 32 or 64 bits wide";
    const std::string shown = "\"" + std::string(text) + "\"";
    // The sign is taken off by hand because the number is parsed as unsigned, where from_chars
    // accepts none. This also allows "-0x10"; a leading plus is refused.
    const bool negative = text.starts_with('-');
    std::string_view digits = negative ? text.substr(1) : text;
    const bool hex = digits.starts_with("0x") || digits.starts_with("0X");
    if (hex)
        digits.remove_prefix(2);
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hex ? 16 : 10);
    // An overflow passes this test and is reported below as too large. A number with other
    // characters after it fails here even if it also overflows.
    if (digits.empty() || end != digits.data() + digits.size() ||
        (error != std::errc{} && error != std::errc::result_out_of_range))
        return shown + " is not a number; write it in decimal or as 0x and hex digits";
    // Positive values may use the full unsigned range, negative ones only the signed range. At 32
    // bits both 4294967295 and -1 are accepted and give the same bytes, FF FF FF FF.
    const std::uint64_t most = width == 32 ? 0xFFFFFFFFull : ~0ull;
    const std::uint64_t mostNegative = width == 32 ? 0x80000000ull : 0x8000000000000000ull;
    if (error == std::errc::result_out_of_range || (!negative && magnitude > most) ||
        (negative && magnitude > mostNegative))
        return shown + " does not fit in " + std::to_string(width) + " bits";
    // Unsigned subtraction wraps to the two's complement, so -2 at 32 bits yields FE FF FF FF once
    // the loop keeps the low four bytes.
    const std::uint64_t value = negative ? 0 - magnitude : magnitude;
    for (int k = 0; k < width / 8; ++k) {
        pattern->bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        pattern->fixed.push_back(true);
    }
    return "";
}

} // namespace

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
    }
    return "";
}

std::string ParsePattern(const PatternRequest& request, SearchPattern* pattern) {
    *pattern = {};
    // Text is searched as typed, spaces included; the other kinds ignore spaces around.
    const std::string_view text =
        request.kind == PatternKind::Text ? std::string_view(request.text) : Trimmed(request.text);
    // Hex and integer input of spaces alone is empty by now and refused, while text of spaces is a
    // valid thing to search for.
    if (text.empty())
        return std::string("the ") + PatternKindName(request.kind) + " to find is empty";
    std::string refusal;
    switch (request.kind) {
    case PatternKind::Text:
        if (request.utf16) {
            if (!Utf16Le(text, &pattern->bytes))
                refusal = "the text is not valid UTF-8, so it has no UTF-16 form";
        } else {
            // The bytes are taken as given, with no check that they are UTF-8; only the UTF-16
            // form needs that.
            pattern->bytes.assign(text.begin(), text.end());
        }
        pattern->fixed.assign(pattern->bytes.size(), true);
        break;
    case PatternKind::Hex:
        refusal = ParseHex(text, pattern);
        break;
    case PatternKind::Integer:
        refusal = ParseInteger(text, request.width, pattern);
        break;
    }
    // A parser may have appended bytes before it met the error, so the partial pattern is dropped.
    if (!refusal.empty())
        *pattern = {};
    return refusal;
}
