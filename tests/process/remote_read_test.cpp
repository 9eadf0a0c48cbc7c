// The one reader on real processes: memory never touched is neither read nor changed, a file
// mapping past its file's end is passed over in one step, the two ways of asking the pagemap
// agree, and a job whose process ends stops at once.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "inventory/memory_search.h"
#include "inventory/snapshot_job.h"
#include "platform/process/linux_mapping_query.h"
#include "platform/process/linux_pagemap.h"
#include "platform/process/linux_proc.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

namespace {

constexpr unsigned kSparseMegabytes = 4096;
constexpr ULONGLONG kSparseEnd = HELPER_SPARSE_BASE + (ULONGLONG{kSparseMegabytes} << 20);

// The helper started with those options, and its row in a table of it alone.
struct Target {
    HelperProcess process;
    CProcessTable table;
    LONG row = -1;

    explicit Target(const std::vector<std::string>& options) {
        if (process.Start(HelperProgram(HelperBits::k64), options)) {
            table.RefreshOne(static_cast<DWORD>(process.Pid()));
            row = table.FindProcessRow(static_cast<DWORD>(process.Pid()));
        }
    }
};

// The "VmPTE:" line of the process's status: the size of its page tables.
std::string PageTables(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmPTE:")) {
            return line;
        }
    }
    return "";
}

// Where the pages of [start, end) of the process are, by the pagemap.
std::vector<PageWhereRun> PagesInMemory(pid_t pid, ULONGLONG start, ULONGLONG end) {
    const UniqueFd pagemap = OpenProcEntry(static_cast<unsigned>(pid), "pagemap");
    std::vector<PageWhereRun> runs;
    std::uint64_t scanned = 0;
    EXPECT_TRUE(ScanPagesInMemory(pagemap.Get(), start, end, 1 << 20, &runs, &scanned));
    EXPECT_EQ(scanned, end);
    return runs;
}

SearchPattern Pattern(PatternKind kind, const std::string& text) {
    SearchPattern pattern;
    EXPECT_EQ(ParsePattern({kind, text, false, 32}, &pattern), "");
    return pattern;
}

TEST(SparseTarget, SnapshotAndSearchLeaveItsPageTablesAsTheyWere) {
    Target target({"--sparse", std::to_string(kSparseMegabytes)});
    ASSERT_GE(target.row, 0) << target.process.Error();
    const pid_t pid = target.process.Pid();
    const std::string tablesBefore = PageTables(pid);
    const auto pagesBefore = PagesInMemory(pid, HELPER_SPARSE_BASE, kSparseEnd);
    ASSERT_FALSE(tablesBefore.empty());
    ASSERT_EQ(pagesBefore.size(), 1u);
    EXPECT_EQ(pagesBefore[0].end, HELPER_SPARSE_BASE + HELPER_SPARSE_TOUCHED);

    CSnapshotJob job;
    ASSERT_EQ(job.Prepare(target.table, target.row), 0);
    Snapshot snapshot;
    ASSERT_TRUE(job.Run(&snapshot));
    // Every page of the mapping has a record: the untouched ones that of a page of zeros.
    std::size_t region = 0;
    while (snapshot.regions.regions[region].start != HELPER_SPARSE_BASE) {
        ASSERT_LT(++region, snapshot.regions.regions.size());
    }
    const std::vector<BYTE> zeros(HELPER_PAGE_SIZE, 0);
    const ULONGLONG untouched[] = {HELPER_SPARSE_BASE + HELPER_SPARSE_TOUCHED, kSparseEnd - 4096};
    for (ULONGLONG at : untouched) {
        const std::uint64_t i = snapshot.PageIndex(region, at);
        EXPECT_TRUE(snapshot.PageRead(i));
        EXPECT_EQ(snapshot.Record(i).hash, HashPage(zeros.data(), zeros.size()));
    }
    // ... kept as one run: far less than a record for each of its pages.
    EXPECT_LT(snapshot.MemoryBytes(), (kSparseEnd - HELPER_SPARSE_BASE) / HELPER_PAGE_SIZE / 2);

    CMemorySearch search;
    ASSERT_EQ(search.Prepare(target.table, target.row,
                             Pattern(PatternKind::Text, HELPER_SEARCH_TEXT), true, 0),
              0);
    const SearchOutcome outcome = search.Run();
    // One at the start of each touched page (the text may lie elsewhere in the helper too).
    const auto inSparse = std::count_if(outcome.hits.begin(), outcome.hits.end(), [](auto& hit) {
        return hit.address >= HELPER_SPARSE_BASE && hit.address < kSparseEnd;
    });
    EXPECT_EQ(static_cast<ULONGLONG>(inSparse), HELPER_SPARSE_TOUCHED / HELPER_PAGE_SIZE);
    EXPECT_EQ(outcome.bytesDone, outcome.bytesToRead);

    EXPECT_EQ(PageTables(pid), tablesBefore);
    EXPECT_EQ(PagesInMemory(pid, HELPER_SPARSE_BASE, kSparseEnd), pagesBefore);
}

TEST(SparseTarget, APatternOfZerosIsFoundInMemoryNeverTouched) {
    Target target({"--sparse", "64"});
    ASSERT_GE(target.row, 0) << target.process.Error();
    RegionList regions;
    ASSERT_EQ(target.table.ListRegions(target.row, &regions), 0);
    CMemoryReader reader;
    ASSERT_EQ(reader.Open(target.table, target.row), 0);
    const ULONGLONG untouched = HELPER_SPARSE_BASE + HELPER_SPARSE_TOUCHED;
    // Zeros, wildcards between them: the first hits are where the untouched memory begins
    // (the touched pages end in their fill byte), and many more follow.
    const SearchOutcome outcome =
        SearchMemory(reader, regions, SearchScope(regions, untouched - 64, untouched + (1 << 20)),
                     Pattern(PatternKind::Hex, "00 00 ?? 00"));
    ASSERT_FALSE(outcome.hits.empty());
    EXPECT_EQ(outcome.hits[0].address, untouched);
    // The bytes around it: the fill of the last touched page, then zeros.
    std::vector<BYTE> around(16, 0);
    std::fill_n(around.begin(), 4,
                static_cast<BYTE>(HELPER_SPARSE_TOUCHED / HELPER_PAGE_SIZE - 1) % 251 + 1);
    EXPECT_EQ(outcome.hits[0].context, around);
    EXPECT_TRUE(outcome.limited);
    EXPECT_EQ(PagesInMemory(target.process.Pid(), untouched, untouched + (1 << 20)).size(), 0u);
}

TEST(Pagemap, TheScanRequestAndTheEntriesGiveTheSameAnswers) {
    Target target({"--sparse", "64", "--search-region", "8"});
    ASSERT_GE(target.row, 0) << target.process.Error();
    struct Stretch {
        ULONGLONG start;
        ULONGLONG end;
    };
    const Stretch stretches[] = {
        {HELPER_SPARSE_BASE, HELPER_SPARSE_BASE + (64 << 20)},
        {HELPER_SEARCH_WINDOW, HELPER_SEARCH_WINDOW + (8 << 20)},
        {0, 0x40000000},
    };
    for (const Stretch& stretch : stretches) {
        const auto asked = PagesInMemory(target.process.Pid(), stretch.start, stretch.end);
        UsePagemapScan(false);
        const auto read = PagesInMemory(target.process.Pid(), stretch.start, stretch.end);
        UsePagemapScan(true);
        EXPECT_EQ(asked, read) << std::hex << stretch.start;
        EXPECT_FALSE(read.empty()) << std::hex << stretch.start;
    }
}

TEST(PastTheFile, AMappingLongerThanItsFileIsPassedOverInOneStep) {
    constexpr unsigned kMegabytes = 256;
    Target target({"--past-file", std::to_string(kMegabytes)});
    ASSERT_GE(target.row, 0) << target.process.Error();
    RegionList regions;
    ASSERT_EQ(target.table.ListRegions(target.row, &regions), 0);
    CMemoryReader reader;
    ASSERT_EQ(reader.Open(target.table, target.row), 0);
    const ULONGLONG end = HELPER_PAST_FILE_BASE + (ULONGLONG{kMegabytes} << 20);
    int chunks = 0;
    SearchControl control;
    control.progress = [&](ULONGLONG, ULONGLONG) { ++chunks; };
    const SearchOutcome outcome =
        SearchMemory(reader, regions, SearchScope(regions, HELPER_PAST_FILE_BASE, end),
                     Pattern(PatternKind::Text, HELPER_SEARCH_TEXT), control);
    // One read gives the file's pages and stops at its end; the rest goes at once.
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(outcome.bytesDone, outcome.bytesToRead);
    EXPECT_EQ(outcome.bytesUnreadable, (ULONGLONG{kMegabytes} << 20) - HELPER_FILE_SIZE);
}

TEST(EndedTarget, ASearchAndASnapshotStopAtOnceWhenTheProcessEnds) {
    for (const bool snapshot : {false, true}) {
        Target target({"--search-region", "256"});
        ASSERT_GE(target.row, 0) << target.process.Error();
        int chunks = 0;
        const auto kill = [&](ULONGLONG, ULONGLONG) {
            if (++chunks == 1) {
                target.process.Kill();
            }
        };
        if (snapshot) {
            CSnapshotJob job;
            ASSERT_EQ(job.Prepare(target.table, target.row), 0);
            Snapshot taken;
            EXPECT_FALSE(job.Run(&taken, nullptr, kill));
            EXPECT_TRUE(job.ProcessEnded());
            EXPECT_EQ(taken.PageCount(), 0u);
        } else {
            CMemorySearch search;
            ASSERT_EQ(search.Prepare(target.table, target.row,
                                     Pattern(PatternKind::Text, HELPER_SEARCH_TEXT), true, 0),
                      0);
            SearchControl control;
            control.progress = kill;
            const SearchOutcome outcome = search.Run(control);
            EXPECT_TRUE(outcome.ended);
            EXPECT_LT(outcome.bytesDone, outcome.bytesToRead);
        }
        EXPECT_EQ(chunks, 1) << (snapshot ? "snapshot" : "search");
    }
}

// Reads inside one page end as the page's mapping says, however they are made: a page in
// memory whose mapping may not be read stops the read up to the mapping's end, not the page's.
TEST(OnePage, AReadEndsAsItsMappingSays) {
    const ULONGLONG page = static_cast<ULONGLONG>(::sysconf(_SC_PAGESIZE));
    constexpr ULONGLONG kPages = 6;
    auto* block = static_cast<unsigned char*>(
        ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    // Pages 0 and 1 written; 2 and 3 written, then shut; 4 and 5 never touched.
    for (ULONGLONG i = 0; i < 4 * page; ++i) {
        block[i] = static_cast<unsigned char>(i * 7 + i / page);
    }
    ASSERT_EQ(::mprotect(block + 2 * page, 2 * page, PROT_NONE), 0);
    const auto base = reinterpret_cast<ULONGLONG>(block);
    const ULONGLONG end = base + kPages * page;
    const struct {
        ULONGLONG offset;
        SIZE_T size;
        DWORD ends;
        SIZE_T copied;
        ULONGLONG run; // from the first byte not copied
    } cases[] = {
        {8, 100, PROCESS_READ_DONE, 100, 0},
        {page, page, PROCESS_READ_DONE, page, 0},
        {2 * page - 4, 8, PROCESS_READ_UNREADABLE, 4, 2 * page},
        {2 * page + 8, 100, PROCESS_READ_UNREADABLE, 0, 2 * page - 8},
        {3 * page, page, PROCESS_READ_UNREADABLE, 0, page},
        {4 * page + 8, 100, PROCESS_READ_ZEROS, 0, 2 * page - 8},
    };
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(::getpid()));
    ASSERT_NE(handle, nullptr);
    for (const bool query : {true, false}) {
        UseMappingQuery(query);
        for (const auto& c : cases) {
            std::vector<unsigned char> copy(c.size);
            PROCESS_READ read;
            ASSERT_TRUE(
                os.ReadProcessMemoryRun(handle, base + c.offset, copy.data(), c.size, end, &read));
            const std::string where = std::to_string(c.offset) + (query ? "" : ", no query");
            EXPECT_EQ(read.End, c.ends) << where;
            EXPECT_EQ(read.Copied, c.copied) << where;
            EXPECT_EQ(read.Run, c.run) << where;
            EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + static_cast<long>(read.Copied),
                                   block + c.offset))
                << where;
        }
    }
    UseMappingQuery(true);
    EXPECT_TRUE(os.CloseHandle(handle));
    ::munmap(block, kPages * page);
}

// A process that runs another program is not the one a handle was opened for, even where the
// new program holds the same pages at the same places: no read of the handle gives them.
TEST(EndedTarget, AProcessThatRunsAnotherProgramReadsAsEnded) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--snapshot-area", "0"}))
        << helper.Error();
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle = os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(helper.Pid()));
    ASSERT_NE(handle, nullptr);
    const ULONGLONG start = kHelperRegions[0].address;
    const ULONGLONG end = start + kHelperRegions[0].pages * HELPER_PAGE_SIZE;
    std::vector<char> bytes(end - start);
    PROCESS_READ read;
    ASSERT_TRUE(os.ReadProcessMemoryRun(handle, start, bytes.data(), 4, end, &read));
    EXPECT_EQ(read.End, PROCESS_READ_DONE);
    ASSERT_TRUE(helper.Tell("exec", "ready")) << helper.Error();
    const struct {
        ULONGLONG at;
        SIZE_T size;
    } reads[] = {{start, 4}, {start + 8, HELPER_PAGE_SIZE - 8}, {start, bytes.size()}, {start, 0}};
    for (const auto& r : reads) {
        read = PROCESS_READ();
        EXPECT_FALSE(os.ReadProcessMemoryRun(handle, r.at, bytes.data(), r.size, end, &read))
            << r.size;
        EXPECT_EQ(read.End, PROCESS_READ_ENDED) << r.size;
        EXPECT_EQ(read.Copied, 0u) << r.size;
    }
    EXPECT_TRUE(os.CloseHandle(handle));
    // A handle opened now reads the program the process runs now.
    handle = os.OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(helper.Pid()));
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(os.ReadProcessMemoryRun(handle, start, bytes.data(), 4, end, &read));
    EXPECT_EQ(read.End, PROCESS_READ_DONE);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), HelperByte(0, 0));
    EXPECT_TRUE(os.CloseHandle(handle));
}

} // namespace
