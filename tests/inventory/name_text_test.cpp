// Names as text: written out for a person, and whether JSON can hold them as they are.
#include "inventory/hex_text.h"
#include "inventory/name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    std::string name;
    std::string printable; // for a person
    bool utf8;
};

const NameCase kNames[] = {
    {"/usr/lib/libc.so.6", "/usr/lib/libc.so.6", true},
    // UTF-8 stays as it is; backslashes too.
    {"/opt/ziel\xc3\xb6/\xe2\x82\xac\xf0\x9f\x98\x80",
     "/opt/ziel\xc3\xb6/\xe2\x82\xac\xf0\x9f\x98\x80", true},
    {"dev-disk-by\\x2dlabel", "dev-disk-by\\x2dlabel", true},
    // Control characters.
    {"evil\tname\x1b]0;pwned\x07.bin", "evil\\tname\\x1b]0;pwned\\x07.bin", true},
    {"a\nb\rc\x7f", "a\\nb\\rc\\x7f", true},
    // A C1 control in UTF-8 (U+009B, which some terminals take as the start of a sequence).
    {"x\xc2\x9b"
     "31m",
     "x\\xc2\\x9b"
     "31m",
     true},
    // Bytes that are not UTF-8: lone, cut short, overlong, a surrogate, beyond U+10FFFF.
    {"caf\xe9", "caf\\xe9", false},
    {"\xff\x80", "\\xff\\x80", false},
    {"end\xe2\x82", "end\\xe2\\x82", false},
    {"\xc0\xaf", "\\xc0\\xaf", false},
    {"\xed\xa0\x80", "\\xed\\xa0\\x80", false},
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false},
};

TEST(NameText, PrintableNameWritesOutControlsAndBytesThatAreNotUtf8) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(PrintableName(c.name), c.printable) << c.printable;
        EXPECT_EQ(IsUtf8(c.name), c.utf8) << c.printable;
    }
    EXPECT_EQ(HexOfBytes("/tmp/x\xff"), "2f746d702f78ff");
    EXPECT_EQ(HexOfBytes(""), "");
}

} // namespace
