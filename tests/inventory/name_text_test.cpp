// Names as text: written out for a person, and as valid UTF-8 that gives the exact bytes back.
#include "inventory/name_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

struct NameCase {
    std::string name;
    std::string printable; // for a person
    std::string unicode;   // for CSV and JSON
};

const NameCase kNames[] = {
    {"/usr/lib/libc.so.6", "/usr/lib/libc.so.6", "/usr/lib/libc.so.6"},
    // UTF-8 stays as it is, control characters stay in data.
    {"/opt/ziel\xc3\xb6/\xe2\x82\xac\xf0\x9f\x98\x80",
     "/opt/ziel\xc3\xb6/\xe2\x82\xac\xf0\x9f\x98\x80",
     "/opt/ziel\xc3\xb6/\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"evil\tname\x1b]0;pwned\x07.bin", "evil\\tname\\x1b]0;pwned\\x07.bin",
     "evil\tname\x1b]0;pwned\x07.bin"},
    {"a\nb\rc\x7f", "a\\nb\\rc\\x7f", "a\nb\rc\x7f"},
    // A C1 control in UTF-8 (U+009B, which some terminals take as the start of a sequence).
    {"x\xc2\x9b"
     "31m",
     "x\\xc2\\x9b"
     "31m",
     "x\xc2\x9b"
     "31m"},
    // Bytes that are not UTF-8: lone, cut short, overlong, a surrogate, beyond U+10FFFF.
    {"caf\xe9", "caf\\xe9", "caf\\xe9"},
    {"\xff\x80", "\\xff\\x80", "\\xff\\x80"},
    {"end\xe2\x82", "end\\xe2\\x82", "end\\xe2\\x82"},
    {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
    {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
    // Backslashes: doubled only where they would read as an escape.
    {"C:\\dir\\file", "C:\\dir\\file", "C:\\dir\\file"},
    {"dev-disk-by\\x2dlabel", "dev-disk-by\\x2dlabel", "dev-disk-by\\\\x2dlabel"},
    {"two\\\\", "two\\\\", "two\\\\\\"},
    {"\\\xff", "\\\\xff", "\\\\\\xff"},
    {"trailing\\", "trailing\\", "trailing\\"},
    {"\\xZ9 \\x4", "\\xZ9 \\x4", "\\xZ9 \\x4"},
};

TEST(NameText, PrintableNameWritesOutControlsAndBytesThatAreNotUtf8) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(PrintableName(c.name), c.printable) << c.printable;
    }
}

TEST(NameText, UnicodeNameIsValidUtf8AndGivesTheExactBytesBack) {
    for (const NameCase& c : kNames) {
        const std::string text = UnicodeName(c.name);
        EXPECT_EQ(text, c.unicode) << c.printable;
        EXPECT_EQ(NameFromUnicode(text), c.name) << c.printable;
        // A JSON writer that refuses what is not UTF-8 takes it, and reads it back the same.
        std::string dumped;
        EXPECT_NO_THROW(dumped = nlohmann::json(text).dump()) << c.printable;
        EXPECT_EQ(nlohmann::json::parse(dumped).get<std::string>(), text) << c.printable;
    }
}

} // namespace
