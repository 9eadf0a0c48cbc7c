// Hexadecimal text read back from files: addresses and bytes, digits of either case, and
// nothing that is only nearly hexadecimal.
#include "inventory/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(HexText, AnAddressIsTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        bool taken;
        ULONGLONG address;
    };
    const Case cases[] = {
        {"0x0", true, 0},
        {"0x7ffffffff000", true, 0x7ffffffff000},
        {"0xFFFFffffFFFFffff", true, 0xffffffffffffffff},
        {"0x0000000000001000", true, 0x1000},
        {"0x", false, 0},
        {"0x10000000000000000", false, 0}, // 17 digits: past 64 bits
        {"4096", false, 0},
        {"0X10", false, 0},
        {"0x10 ", false, 0},
        {"0x-1", false, 0},
        {"0x1g", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        ULONGLONG address = 0xdead;
        EXPECT_EQ(ParseHexAddress(c.text, &address), c.taken) << c.text;
        EXPECT_EQ(address, c.taken ? c.address : 0xdead) << c.text;
    }
}

TEST(HexText, BytesGoBackToTheDigitsTheyAreWrittenAs) {
    struct Case {
        const char* text;
        bool taken;
        std::vector<std::uint8_t> bytes;
        const char* written; // as the bytes are written again
    };
    const Case cases[] = {
        {"", true, {}, ""},     {"00ff7F", true, {0x00, 0xff, 0x7f}, "00ff7f"},
        {"abc", false, {}, ""}, {"0g", false, {}, ""},
        {"0 ", false, {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(AppendBytesOfHex(c.text, &bytes), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
            EXPECT_EQ(HexOfBytes(bytes.data(), bytes.size()), c.written) << c.text;
        }
    }
    // A name's bytes, control characters and bytes that are not UTF-8 too, come back whole
    // after what was there.
    std::string name = "/";
    ASSERT_TRUE(AppendBytesOfHex(HexOfBytes(std::string("tmp\xff\n", 5)), &name));
    EXPECT_EQ(name, std::string("/tmp\xff\n", 6));
}

} // namespace
