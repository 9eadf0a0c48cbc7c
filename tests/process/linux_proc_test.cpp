// Reading a process's /proc entries: whole files of any length, links, the executable's width.
#include "platform/process/linux_proc.h"
#include "platform/process/maps_parser.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Files of every length arrive whole, at and around the sizes where the reading changes its
// buffer (16 KB reads into a small buffer up to 64 KB, then growing chunks).
TEST(ReadWholeFile, ReadsFilesOfEveryLengthWhole) {
    const std::size_t sizes[] = {0,     1,     4096,  16383,         16384,   16385,
                                 65535, 65536, 65537, 3 * 65536 + 7, 1u << 20};
    for (const std::size_t size : sizes) {
        char path[] = "/tmp/memscape-proc-test-XXXXXX";
        const UniqueFd written(::mkstemp(path));
        ASSERT_TRUE(written.Valid());
        std::string content(size, '\0');
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<char>(i * 31 + i / 4096);
        }
        ASSERT_EQ(::write(written.Get(), content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        const UniqueFd fd(::open(path, O_RDONLY));
        ::unlink(path);
        std::string text = "left over";
        ASSERT_TRUE(ReadWholeFile(fd.Get(), text)) << size;
        EXPECT_EQ(text, content) << size;
    }
}

// /proc files report size 0 and come in pieces; the maps of a process with thousands of
// mappings must arrive whole.
TEST(ReadWholeEntry, ReadsLargeMapsWhole) {
    constexpr std::size_t kPages = 4000;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* block = ::mmap(nullptr, kPages * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    for (std::size_t i = 0; i < kPages; i += 2) {
        ASSERT_EQ(::mprotect(static_cast<char*>(block) + i * page, page, PROT_NONE), 0);
    }

    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(::getpid()));
    std::string text;
    ASSERT_TRUE(ReadWholeEntry(folder.Get(), "maps", text));
    ::munmap(block, kPages * page);

    EXPECT_GT(text.size(), 2 * 64 * 1024u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(ParseMaps(text).size(), lines);
}

// The process exits while its maps are read: the kernel ends the text at a line boundary,
// as if it were whole. Only the check that follows the read tells the two apart.
TEST(ListingStillLive, TellsAWholeListingFromOneCutByAnExit) {
    for (const bool reap : {false, true}) {
        SCOPED_TRACE(reap ? "reaped" : "zombie");
        HelperProcess helper;
        ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
        const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(helper.Pid()));
        std::string whole;
        const UniqueFd live = OpenForReading(folder.Get(), "maps");
        ASSERT_TRUE(ReadWholeFile(live.Get(), whole));
        EXPECT_TRUE(ListingStillLive(live.Get()));

        const UniqueFd maps = OpenForReading(folder.Get(), "maps");
        ASSERT_TRUE(maps.Valid());
        char head[200];
        const ssize_t got = ::read(maps.Get(), head, sizeof head);
        ASSERT_GT(got, 0);
        helper.Kill(reap);
        std::string rest;
        if (!ReadWholeFile(maps.Get(), rest)) {
            // Once the process is reaped, the rest of the read fails outright.
            EXPECT_TRUE(reap);
            continue;
        }
        const std::string cut = std::string(head, static_cast<std::size_t>(got)) + rest;
        EXPECT_EQ(cut.back(), '\n');
        EXPECT_LT(ParseMaps(cut).size(), ParseMaps(whole).size());
        EXPECT_FALSE(ListingStillLive(maps.Get()));
    }
}

TEST(ReadWholeEntry, FailsForAMissingEntry) {
    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(::getpid()));
    std::string text = "old";
    EXPECT_FALSE(ReadWholeEntry(folder.Get(), "no-such-entry", text));
    EXPECT_TRUE(text.empty());
}

TEST(ReadLinkEntry, NamesTheExecutable) {
    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(::getpid()));
    std::string target;
    ASSERT_TRUE(ReadLinkEntry(folder.Get(), "exe", target));
    EXPECT_EQ(target, std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(ExecutableIs32Bit, TellsTheWidthOfTheProgram) {
    for (const HelperBits bits : {HelperBits::k64, HelperBits::k32}) {
        HelperProcess helper;
        ASSERT_TRUE(helper.Start(bits)) << helper.Error();
        const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(helper.Pid()));
        EXPECT_EQ(ExecutableIs32Bit(folder.Get()), bits == HelperBits::k32);
    }
}

TEST(OpenProcFolder, EntriesFailOnceTheProcessHasGone) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperBits::k64)) << helper.Error();
    const UniqueFd folder = OpenProcFolder(static_cast<unsigned>(helper.Pid()));
    ASSERT_TRUE(folder.Valid());
    helper.Kill();
    std::string text;
    EXPECT_FALSE(ReadWholeEntry(folder.Get(), "maps", text));
    EXPECT_FALSE(OpenForReading(folder.Get(), "mem").Valid());
}

} // namespace
