// The small /proc texts the process table reads: a command line's bytes and /proc/meminfo.
#include "platform/process/cmdline_text.h"
#include "platform/process/meminfo_parser.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineText, ArgumentsAreJoinedBySpacesAndOtherBytesKept) {
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {""s, ""s},
        {"/bin/sh\0-c\0echo hi\0"s, "/bin/sh -c echo hi"s},
        // A process that wrote its title over its arguments ends it as it likes.
        {"postgres: checkpointer"s, "postgres: checkpointer"s},
        {"a\0\0b\0\0"s, "a  b"s},
        {"tab\there\nline\xff\0"s, "tab\there\nline\xff"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLineText(c.bytes), c.text);
    }
}

TEST(Meminfo, TakesTheMachinesFiguresInBytes) {
    const auto memory = ParseMeminfo("MemTotal:       24678064 kB\n"
                                     "MemFree:         1000000 kB\n"
                                     "MemAvailable:   21879364 kB\n"
                                     "SwapTotal:            0 kB\n"
                                     "SwapFree:             0 kB\n"
                                     "HugePages_Total:      0\n");
    ASSERT_TRUE(memory.has_value());
    EXPECT_EQ(memory->Total, 24678064ull * 1024);
    EXPECT_EQ(memory->Available, 21879364ull * 1024);
    EXPECT_EQ(memory->SwapTotal, 0u);
    // An old kernel's text has no MemAvailable; a damaged value counts as none.
    const auto old = ParseMeminfo("MemTotal: 100 kB\nMemAvailable: lots\n");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->Total, 100u * 1024);
    EXPECT_EQ(old->Available, 0u);
    EXPECT_FALSE(ParseMeminfo("").has_value());
    EXPECT_FALSE(ParseMeminfo("MemFree: 10 kB\n").has_value());
    EXPECT_EQ(ParseMeminfo("MemTotal: 99999999999999999999 kB\n").value().Total, 0u);
}

} // namespace
