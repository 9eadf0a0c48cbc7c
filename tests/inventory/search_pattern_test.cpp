// Patterns of each kind as typed, and what is refused with which words.
#include "inventory/search_pattern.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace {

// Checks how typed text becomes the bytes to search for, or a refusal in words. Two parameterised
// suites run tables of cases through ParsePattern: the first compares bytes and wildcards, the
// second also the type name of the hits, their alignment and the bytes of the other letter case. A
// case that expects a refusal names part of its message and skips the checks on bytes. A last test
// covers the range that a typed float matches.
struct PatternCase {
    PatternKind kind;
    std::string text;
    bool utf16;
    int width;
    // Held as int and not as a byte, so that -1 stays distinct from 0xff, which is a valid byte to
    // search for.
    std::vector<int> bytes; // -1 for a wildcard
    std::string refusalHas; // "" when accepted
};

class Patterns : public testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, BytesOrRefusal) {
    const PatternCase& c = GetParam();
    SearchPattern pattern;
    // The result is the refusal itself, and an empty string means the pattern was accepted.
    const std::string refusal = ParsePattern({c.kind, c.text, c.utf16, c.width}, &pattern);
    if (!c.refusalHas.empty()) {
        EXPECT_NE(refusal.find(c.refusalHas), std::string::npos) << refusal;
        // A refused text must leave no half-built pattern, even when its first bytes were good, as
        // in "4d 5".
        EXPECT_EQ(pattern.Size(), 0u);
        return;
    }
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(pattern.Size(), c.bytes.size());
    ASSERT_EQ(pattern.fixed.size(), c.bytes.size());
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        // fixed says which positions have to match, so it must be as long as bytes and false
        // exactly at the wildcards.
        EXPECT_EQ(pattern.fixed[i], c.bytes[i] >= 0) << i;
        // The byte stored under a wildcard is left unchecked, since its value has no meaning.
        if (c.bytes[i] >= 0) {
            EXPECT_EQ(pattern.bytes[i], c.bytes[i]) << i;
        }
    }
}

// Some rows sit on a boundary. U+1F600 lies beyond 16 bits and becomes the surrogates D83D DE00,
// stored as 3d d8 00 de. The bytes ed a0 80 would encode a lone surrogate and are refused. In 32
// bits -1 and 4294967295 give the same four bytes, while 4294967296 and -2147483649 are each one
// step too far. A pattern of wildcards alone would match everywhere, so it is refused.
const PatternCase kCases[] = {
    // Text: as typed, spaces kept; UTF-8 as its bytes, or as UTF-16LE units.
    {PatternKind::Text, "MZ", false, 32, {0x4d, 0x5a}, ""},
    {PatternKind::Text, " a ", false, 32, {0x20, 0x61, 0x20}, ""},
    {PatternKind::Text, "\xc3\xa9", false, 32, {0xc3, 0xa9}, ""},
    {PatternKind::Text, "A\xc3\xa9", true, 32, {0x41, 0, 0xe9, 0}, ""},
    {PatternKind::Text, "\xf0\x9f\x98\x80", true, 32, {0x3d, 0xd8, 0x00, 0xde}, ""},
    {PatternKind::Text, "", false, 32, {}, "empty"},
    {PatternKind::Text, "\xc3", true, 32, {}, "not valid UTF-8"},
    {PatternKind::Text, "\xed\xa0\x80", true, 32, {}, "not valid UTF-8"},
    // Hex: groups of two-digit bytes, ?? for any byte.
    {PatternKind::Hex, "4d 5a ?? 00", false, 32, {0x4d, 0x5a, -1, 0}, ""},
    {PatternKind::Hex, " 4D5a??00 ", false, 32, {0x4d, 0x5a, -1, 0}, ""},
    {PatternKind::Hex, "?? ff", false, 32, {-1, 0xff}, ""},
    {PatternKind::Hex, "4d 5", false, 32, {}, "odd number of digits"},
    {PatternKind::Hex, "4d5a0", false, 32, {}, "odd number of digits"},
    {PatternKind::Hex, "4g", false, 32, {}, "\"4g\" is not a hex byte"},
    {PatternKind::Hex, "4?", false, 32, {}, "not a hex byte"},
    {PatternKind::Hex, "?? ??", false, 32, {}, "matches every byte"},
    {PatternKind::Hex, "   ", false, 32, {}, "empty"},
    // Integers: little-endian, decimal (signed or not) or 0x, and what fits the width.
    {PatternKind::Integer, "305419896", false, 32, {0x78, 0x56, 0x34, 0x12}, ""},
    {PatternKind::Integer, "0x12345678", false, 32, {0x78, 0x56, 0x34, 0x12}, ""},
    {PatternKind::Integer, "-1", false, 32, {0xff, 0xff, 0xff, 0xff}, ""},
    {PatternKind::Integer, "4294967295", false, 32, {0xff, 0xff, 0xff, 0xff}, ""},
    {PatternKind::Integer, "-2147483648", false, 32, {0, 0, 0, 0x80}, ""},
    {PatternKind::Integer, "0x7e0000000000", false, 64, {0, 0, 0, 0, 0, 0x7e, 0, 0}, ""},
    {PatternKind::Integer,
     "18446744073709551615",
     false,
     64,
     {255, 255, 255, 255, 255, 255, 255, 255},
     ""},
    {PatternKind::Integer, "4294967296", false, 32, {}, "does not fit in 32 bits"},
    {PatternKind::Integer, "-2147483649", false, 32, {}, "does not fit in 32 bits"},
    {PatternKind::Integer, "0x10000000000000000", false, 64, {}, "does not fit in 64 bits"},
    {PatternKind::Integer, "18446744073709551616", false, 64, {}, "does not fit in 64 bits"},
    {PatternKind::Integer, "12ab", false, 32, {}, "is not a number"},
    {PatternKind::Integer, "0x", false, 32, {}, "is not a number"},
    {PatternKind::Integer, "--1", false, 32, {}, "is not a number"},
    {PatternKind::Integer, "", false, 64, {}, "empty"},
    {PatternKind::Integer, "1", false, 24, {}, "8, 16, 32 or 64 bits"},
};

// A parameterised suite has no cases of its own; the table above reaches it through this line.
INSTANTIATE_TEST_SUITE_P(Kinds, Patterns, testing::ValuesIn(kCases));

// The other widths, signs and byte orders, floats, UTF-16BE and text without case: the bytes
// (and the other case's), the type of the hits and their alignment.
struct TypedCase {
    PatternRequest request;
    std::vector<int> bytes;
    std::string typeName;  // of the hits; "" when refused
    std::size_t alignment; // or the words of the refusal
    // Left out for patterns with no second case to look for, which are then expected to have none.
    std::vector<int> otherCase = {};
    std::string refusalHas = "";
};

// Sets the members that the shorter initialiser leaves at their defaults, so that a row of the
// table stays on one line.
PatternRequest Integer(std::string text, int width, bool isUnsigned, bool big,
                       bool aligned = false) {
    PatternRequest r{PatternKind::Integer, std::move(text), false, width};
    r.isUnsigned = isUnsigned;
    r.bigEndian = big;
    r.aligned = aligned;
    return r;
}

PatternRequest Float(std::string text, int width, bool big, bool aligned = false) {
    PatternRequest r{PatternKind::Float, std::move(text), false, width};
    r.bigEndian = big;
    r.aligned = aligned;
    return r;
}

// The width is the same 32 in each text row and no text case varies it.
PatternRequest Text(std::string text, bool utf16, bool big, bool ignoreCase, bool aligned = false) {
    PatternRequest r{PatternKind::Text, std::move(text), utf16, 32};
    r.bigEndian = big;
    r.ignoreCase = ignoreCase;
    r.aligned = aligned;
    return r;
}

class TypedPatterns : public testing::TestWithParam<TypedCase> {};

TEST_P(TypedPatterns, BytesTypeAndAlignment) {
    const TypedCase& c = GetParam();
    SearchPattern pattern;
    const std::string refusal = ParsePattern(c.request, &pattern);
    // In refused rows the type name and alignment are just fillers before the message, so nothing
    // but the message is compared.
    if (!c.refusalHas.empty()) {
        EXPECT_NE(refusal.find(c.refusalHas), std::string::npos) << refusal;
        return;
    }
    ASSERT_EQ(refusal, "");
    // Copied to int so that the two lists have one type and a failure prints numbers instead of
    // characters.
    EXPECT_EQ(std::vector<int>(pattern.bytes.begin(), pattern.bytes.end()), c.bytes);
    EXPECT_EQ(ValueTypeName(pattern.type), c.typeName);
    // Without a request for alignment this is 1 even for wide values. With one it is the value's
    // size, 4 for i32be, and 2 for a UTF-16 text, which is the size of its unit and not of the
    // whole text.
    EXPECT_EQ(pattern.alignment, c.alignment);
    EXPECT_EQ(std::vector<int>(pattern.otherCase.begin(), pattern.otherCase.end()), c.otherCase);
}

// Worked values: 1.5 as a 32-bit float is 3fc00000, hence 00 00 c0 3f in little-endian order. The
// capital omega U+03A9 is a9 03 in UTF-16LE and its small letter U+03C9 is c9 03. The literal for
// the accented letter is split before the "1" because a hex escape takes in every hex digit that
// follows it.
const TypedCase kTypedCases[] = {
    {Integer("-2", 8, false, false), {0xfe}, "i8", 1},
    {Integer("255", 8, true, false, true), {0xff}, "u8", 1},
    {Integer("256", 8, true, false), {}, "", 0, {}, "does not fit in 8 bits"},
    {Integer("-1", 16, true, false), {}, "", 0, {}, "below 0"},
    {Integer("0x1234", 16, false, true, true), {0x12, 0x34}, "i16be", 2},
    {Integer("0x1234", 16, true, false), {0x34, 0x12}, "u16le", 1},
    {Integer("-2", 32, false, true, true), {0xff, 0xff, 0xff, 0xfe}, "i32be", 4},
    {Integer("0x0102030405060708", 64, true, true, true), {1, 2, 3, 4, 5, 6, 7, 8}, "u64be", 8},
    {Float("1.5", 32, false, true), {0, 0, 0xc0, 0x3f}, "f32le", 4},
    {Float("1.5", 32, true), {0x3f, 0xc0, 0, 0}, "f32be", 1},
    {Float("-2", 64, false, true), {0, 0, 0, 0, 0, 0, 0, 0xc0}, "f64le", 8},
    {Float("1.5", 16, false), {}, "", 0, {}, "32 or 64 bits"},
    {Float("1,5", 32, false), {}, "", 0, {}, "not a number"},
    {Text("Ab", true, true, false, true), {0, 'A', 0, 'b'}, "bytes4", 2},
    {Text("Ab", false, false, true), {'A', 'b'}, "bytes2", 1, {'a', 'B'}},
    // Latin-1 and Greek letters change case in their last byte alone; digits have one case.
    {Text("\xc3\xa9"
          "1",
          false, false, true),
     {0xc3, 0xa9, '1'},
     "bytes3",
     1,
     {0xc3, 0x89, '1'}},
    {Text("\xce\xa9", true, false, true), {0xa9, 0x03}, "bytes2", 1, {0xc9, 0x03}},
    // Nothing with two cases: searched as it is.
    {Text("12", false, false, true), {'1', '2'}, "bytes2", 1},
    {Text("\xff", false, false, true), {}, "", 0, {}, "not valid UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Types, TypedPatterns, testing::ValuesIn(kTypedCases));

// The last digit of "2.5" stands for tenths, half of which is 0.05, giving 2.45 to 2.55. In "100"
// it stands for ones, giving 0.5 either way, and the exponent counts too: the last digit of
// "1.5e-3" is worth 1e-4.
TEST(FloatPatterns, TheToleranceIsHalfTheLastDigitTypedUnlessGiven) {
    struct Case {
        const char* text;
        std::optional<double> tolerance;
        double low, high;
    };
    for (const Case& c : {Case{"2.5", {}, 2.45, 2.55}, Case{"100", {}, 99.5, 100.5},
                          Case{"1.5e-3", {}, 1.45e-3, 1.55e-3}, Case{"3", 0.25, 2.75, 3.25}}) {
        PatternRequest request = Float(c.text, 32, false);
        request.tolerance = c.tolerance;
        SearchPattern pattern;
        ASSERT_EQ(ParsePattern(request, &pattern), "") << c.text;
        // The margin is far finer than a 32-bit float can hold near 2.45, so the bounds must be
        // kept in double although the pattern is 32 bits wide.
        EXPECT_NEAR(pattern.low, c.low, 1e-12) << c.text;
        EXPECT_NEAR(pattern.high, c.high, 1e-12) << c.text;
    }
    PatternRequest negative = Float("1", 32, false);
    negative.tolerance = -1;
    SearchPattern pattern;
    EXPECT_NE(ParsePattern(negative, &pattern).find("tolerance"), std::string::npos);
}

} // namespace
