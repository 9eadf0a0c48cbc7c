// The smaps parser on the kernel's text, and on text torn or damaged as another process's
// changing mappings or a hostile file can make it.
#include "platform/process/smaps_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One entry as the kernel prints it, with these sizes in kB.
std::string Entry(const char* header, unsigned rss, unsigned pss, unsigned dirty, unsigned swap,
                  unsigned anonHuge, unsigned filePmd, unsigned locked) {
    char text[1024];
    // The arguments follow the order of the format, not of the parameters: swap is printed after
    // anonHuge and filePmd. Shared_Dirty 7, Private_Clean 3 and SwapPss 99 are the same in every
    // entry, so each expected result has to hold them too.
    std::snprintf(text, sizeof text,
                  "%s\n"
                  "Size:                132 kB\n"
                  "KernelPageSize:        4 kB\n"
                  "Rss:                 %u kB\n"
                  "Pss:                 %u kB\n"
                  "Shared_Dirty:          7 kB\n"
                  "Private_Clean:         3 kB\n"
                  "Private_Dirty:       %u kB\n"
                  "AnonHugePages:       %u kB\n"
                  "FilePmdMapped:       %u kB\n"
                  "Swap:                %u kB\n"
                  "SwapPss:              99 kB\n"
                  "Locked:              %u kB\n"
                  "THPeligible:    0\n"
                  "VmFlags: rd wr mr mw me ac \n",
                  header, rss, pss, dirty, anonHuge, filePmd, swap, locked);
    return text;
}

// Lies below kLib, so the heap entry followed by the library's is in rising order; the cases of
// damaged text rely on that.
const char* kHeap =
    "55d0a0a3e000-55d0a0a5f000 rw-p 00000000 00:00 0                          [heap]";
const char* kLib = "7f3a00001000-7f3a00002000 r-xp 00001000 fe:00 1234   /usr/lib/with space.so";

TEST(SmapsParser, ReadsTheSizesOfEachEntryInBytes) {
    const auto entries =
        ParseSmaps(Entry(kHeap, 12, 10, 8, 4, 2048, 0, 0) + Entry(kLib, 4, 1, 0, 0, 0, 2048, 4));
    ASSERT_EQ(entries.size(), 2u);
    // Filled by position: start, end, Rss, Pss, Private_Dirty, Swap, huge pages, Locked,
    // Private_Clean, SwapPss. The 2048 kB come from AnonHugePages here and from FilePmdMapped in
    // the second entry, yet both land in the same member.
    PROCESS_MAPPING_SIZES heap{0x55d0a0a3e000, 0x55d0a0a5f000, 12 * 1024, 10 * 1024, 8 * 1024,
                               4 * 1024,       2048 * 1024,    0,         3 * 1024,  99 * 1024};
    // What every entry of the text says alike.
    heap.SharedDirty = 7 * 1024;
    heap.VmFlags = "rd wr mr mw me ac";
    // Compares the whole structure, so members set neither by the text nor above must keep their
    // initial value, and the flags must have lost the trailing space of their line.
    EXPECT_EQ(entries[0], heap);
    PROCESS_MAPPING_SIZES lib{0x7f3a00001000, 0x7f3a00002000, 4 * 1024, 1024,     0, 0,
                              2048 * 1024,    4 * 1024,       3 * 1024, 99 * 1024};
    lib.SharedDirty = 7 * 1024;
    lib.VmFlags = "rd wr mr mw me ac";
    EXPECT_EQ(entries[1], lib);
}

// Huge Pages is the memory of every kind the kernel maps in huge pages: transparent huge pages
// of anonymous memory, of shared memory and of files, and hugetlb pages, shared or private.
TEST(SmapsParser, HugePagesCountEveryKindOfHugePageOnce) {
    const char* shmemHeader =
        "7fdbaba00000-7fdbac200000 rw-s 00000000 00:2b 2            /tmp/mnt/x";
    // The expected sum is in kB. All five kinds together make 10240 kB, more than the Rss of 8192,
    // so the sum is not capped by it. The repeated line gives 4096 and not 6144: a later value
    // replaces the earlier one of its own kind, and only then are the kinds added.
    struct Case {
        const char* what;
        const char* lines;
        ULONGLONG huge;
    } cases[] = {
        {"none", "AnonHugePages:  0 kB\nShmemPmdMapped:  0 kB\nFilePmdMapped:  0 kB\n", 0},
        {"anonymous", "AnonHugePages:  4096 kB\n", 4096},
        {"shared memory on a huge tmpfs", "AnonHugePages:  0 kB\nShmemPmdMapped:  8192 kB\n", 8192},
        {"a file", "FilePmdMapped:  2048 kB\n", 2048},
        {"shared hugetlb", "Shared_Hugetlb:  6144 kB\nPrivate_Hugetlb:  0 kB\n", 6144},
        {"private hugetlb", "Shared_Hugetlb:  0 kB\nPrivate_Hugetlb:  2048 kB\n", 2048},
        {"all at once",
         "AnonHugePages: 2048 kB\nShmemPmdMapped: 2048 kB\nFilePmdMapped: 2048 kB\n"
         "Shared_Hugetlb: 2048 kB\nPrivate_Hugetlb: 2048 kB\n",
         5 * 2048},
        {"a line repeated: its last value", "ShmemPmdMapped: 2048 kB\nShmemPmdMapped: 4096 kB\n",
         4096},
    };
    for (const Case& c : cases) {
        const std::string entry = std::string(shmemHeader) + "\nSize:  8192 kB\nRss:  8192 kB\n" +
                                  c.lines + "Swap:  0 kB\nVmFlags: rd wr sh mr mw me ms \n";
        const auto entries = ParseSmaps(entry);
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].HugePages, c.huge * 1024) << c.what;
        EXPECT_EQ(entries[0].Rss, 8192u * 1024) << c.what;
        // The same lines without VmFlags: the rollup parser needs only a header before them and
        // must reach the same sum.
        const auto rollup = ParseSmapsRollup(std::string(shmemHeader) + "\n" + c.lines);
        ASSERT_TRUE(rollup.has_value()) << c.what;
        EXPECT_EQ(rollup->HugePages, c.huge * 1024) << c.what;
    }
}

TEST(SmapsParser, KeepsOnlyWholeEntriesOfDamagedText) {
    const std::string heap = Entry(kHeap, 12, 10, 8, 4, 0, 0, 0);
    const std::string lib = Entry(kLib, 4, 1, 0, 0, 0, 0, 0);
    // An entry counts once its VmFlags line has ended in a newline. Cutting three bytes leaves "me
    // a" and no newline, so the second entry is lost although all its sizes are there. Reversed or
    // repeated entries leave one, since the second would start below the end of the first. The
    // noise is given its length, 21, because it begins with a zero byte that would otherwise end
    // the string.
    struct Case {
        const char* what;
        std::string text;
        std::size_t entries;
    } cases[] = {
        {"empty", "", 0},
        {"cut inside the second entry", heap + lib.substr(0, lib.size() / 2), 1},
        {"cut inside its last line", heap + lib.substr(0, lib.size() - 3), 1},
        {"a header that does not parse", heap + "zz-yy r-xp\n" + lib.substr(lib.find('\n') + 1), 1},
        {"an entry that does not rise", lib + heap, 1},
        {"the same entry twice", heap + heap, 1},
        {"sizes before any header", lib.substr(lib.find('\n') + 1) + heap, 1},
        {"no newline at all", std::string(4096, 'R'), 0},
        {"binary noise", std::string("\0\xff\n:\n\x01:2 kB\nVmFlags:\n", 21) + heap, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSmaps(c.text).size(), c.entries) << c.what;
    }
}

TEST(SmapsParser, AValueThatDoesNotParseCountsAsNothing) {
    // The unit must be kB with nothing after it. Twenty nines do not fit in 64 bits even before
    // the multiplication by 1024; 2^54 does, and fails only there, as 2^54 * 2^10 = 2^64.
    struct Case {
        const char* line;
        ULONGLONG rss;
    } cases[] = {
        {"Rss:   16 kB", 16 * 1024},
        {"Rss:   16 MB", 0},
        {"Rss:   -16 kB", 0},
        {"Rss:   99999999999999999999 kB", 0},
        {"Rss:   18014398509481984 kB", 0}, // 2^54 kB is beyond 64 bits in bytes
        {"Rss:", 0},
        {"Rss:   16 kB trailing", 0},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kHeap) + "\n" + c.line + "\nVmFlags: rd\n";
        const auto entries = ParseSmaps(text);
        // A bad value costs only itself: the entry stays. A header, one size line and VmFlags are
        // enough to make one.
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].Rss, c.rss) << c.line;
    }
}

TEST(SmapsParser, RollupIsOneEntryWithoutVmFlags) {
    const std::string rollup = "55ee0ff05000-7fffc4798000 ---p 00000000 00:00 0   [rollup]\n"
                               "Rss:                5460 kB\n"
                               "Pss:                4125 kB\n"
                               "Private_Dirty:      4116 kB\n"
                               "Swap:                  8 kB\n"
                               "Locked:                0 kB\n";
    const auto totals = ParseSmapsRollup(rollup);
    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(totals->Rss, 5460u * 1024);
    EXPECT_EQ(totals->Pss, 4125u * 1024);
    EXPECT_EQ(totals->PrivateDirty, 4116u * 1024);
    EXPECT_EQ(totals->Swap, 8u * 1024);
    // Without a header in front there is no result at all, rather than totals of zero, even when a
    // well-formed Rss line follows.
    EXPECT_FALSE(ParseSmapsRollup("").has_value());
    EXPECT_FALSE(ParseSmapsRollup("garbage\nRss: 4 kB\n").has_value());
}

} // namespace
