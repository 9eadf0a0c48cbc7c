// Patterns of each kind as typed, and what is refused with which words.
#include "inventory/search_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PatternCase {
    PatternKind kind;
    std::string text;
    bool utf16;
    int width;
    std::vector<int> bytes; // -1 for a wildcard
    std::string refusalHas; // "" when accepted
};

class Patterns : public testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, BytesOrRefusal) {
    const PatternCase& c = GetParam();
    SearchPattern pattern;
    const std::string refusal = ParsePattern({c.kind, c.text, c.utf16, c.width}, &pattern);
    if (!c.refusalHas.empty()) {
        EXPECT_NE(refusal.find(c.refusalHas), std::string::npos) << refusal;
        EXPECT_EQ(pattern.Size(), 0u);
        return;
    }
    ASSERT_EQ(refusal, "");
    ASSERT_EQ(pattern.Size(), c.bytes.size());
    ASSERT_EQ(pattern.fixed.size(), c.bytes.size());
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        EXPECT_EQ(pattern.fixed[i], c.bytes[i] >= 0) << i;
        if (c.bytes[i] >= 0) {
            EXPECT_EQ(pattern.bytes[i], c.bytes[i]) << i;
        }
    }
}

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
    {PatternKind::Integer, "1", false, 16, {}, "32 or 64 bits"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Patterns, testing::ValuesIn(kCases));

} // namespace
