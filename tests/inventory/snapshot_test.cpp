// Snapshots on the fake process layer: which pages are read and hashed, cancel, what a
// comparison says of each page and region, and snapshot files, whole and damaged.
#include "inventory/snapshot_compare.h"
#include "inventory/snapshot_file.h"
#include "inventory/snapshot_job.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"
#include "tests/helpers/snapshot_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xxhash.h>

#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Checks snapshots from the taking of them to comparing, saving and loading. The fixture's tests
// run a job over a fake process and look at its page records, progress and cancelling. Comparison
// tests skip the job and build snapshots from strings with one letter a page, once page by page
// and once with stretches kept as runs. File tests write a snapshot and read it back, then forge
// damaged files with a correct checksum, so that the checks behind the checksum are reached.
constexpr ULONGLONG kPage = 4096;

// State and protection follow from the access text, so the two cannot contradict each other:
// "---p" becomes a reservation with protection 0, a w in second place makes it read-write, and the
// rest is read-only. The type is MEM_PRIVATE even for a row with a file name.
PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG pages, const char* access,
                        const std::string& name = "") {
    const bool none = std::strncmp(access, "---", 3) == 0;
    return TestMapping(start, pages, none ? MEM_RESERVE : MEM_COMMIT,
                       none               ? 0
                       : access[1] == 'w' ? PAGE_READWRITE
                                          : PAGE_READONLY,
                       MEM_PRIVATE, access, name);
}

std::vector<BYTE> Bytes(std::size_t size, BYTE seed) {
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The page number has to be added: 4096 * 13 is a multiple of 256, so the first two terms
        // alone would repeat on every page. With seed 1, page 0 starts with 1 and page 1 with 2,
        // and their hashes differ.
        bytes[i] = static_cast<BYTE>(i * 13 + seed + i / kPage);
    }
    return bytes;
}

// A fake process of pid 7 with a read-write region whose third page cannot be read, a
// reservation, and a read-only region across a 4 GB boundary.
class SnapshotOfFake : public ::testing::Test {
protected:
    static constexpr ULONGLONG kLow = 0x10000;
    // The last page below 0x7f0100000000, so the region's second page starts exactly on the 4 GB
    // boundary.
    static constexpr ULONGLONG kHigh = 0x7f00fffff000ULL;

    void SetUp() override {
        FakeProcess& p = fake.Add(7);
        p.mappings = {Mapping(kLow, 4, "rw-p", "[heap]"), Mapping(0x20000, 2, "---p"),
                      Mapping(kHigh, 2, "r--p", "/lib/x.so")};
        p.memory[kLow] = Bytes(2 * kPage, 1);
        // Memory is given for pages 0 and 1 and again for page 3. The gap at page 2 is what makes
        // that page unreadable inside a mapping that allows reading.
        p.memory[kLow + 3 * kPage] = Bytes(kPage, 2);
        p.memory[kHigh] = Bytes(2 * kPage, 3);
        p.userTop = 0x7ffffffff000ULL;
        ASSERT_EQ(table.Refresh(), 0);
    }

    // Prepare has to come before Run, which fills the snapshot from what was prepared. The checks
    // are EXPECT and not ASSERT because a fatal one can only be used in a function that returns
    // void.
    Snapshot Take() {
        CSnapshotJob job;
        EXPECT_EQ(job.Prepare(table, 0), 0);
        Snapshot snapshot;
        EXPECT_TRUE(job.Run(&snapshot));
        return snapshot;
    }

    FakeProcessServices fake;
    // Declared after the fake it refers to, and so destroyed before it.
    ScopedProcessServices installed{fake};
    CProcessTable table;
};

TEST_F(SnapshotOfFake, HashesEveryReadablePageAndMarksTheRestUnread) {
    const Snapshot s = Take();
    EXPECT_EQ(s.processId, 7u);
    ASSERT_EQ(s.regions.regions.size(), 3u);
    EXPECT_EQ(s.regions.userTop, 0x7ffffffff000ULL);
    // Records are numbered straight through the regions that have them: 4 pages take 0 to 3, the
    // reservation takes none, and the last region starts at 4 and brings the count to 6.
    EXPECT_EQ(s.firstPage, (std::vector<std::uint64_t>{0, Snapshot::kNoPages, 4}));
    ASSERT_EQ(s.PageCount(), 6u);
    EXPECT_EQ(s.ReadPageCount(), 5u);
    EXPECT_FALSE(s.PageRead(2));
    // An unread page has hash 0, so the hash alone does not tell whether a page was read; PageRead
    // does.
    EXPECT_EQ(s.Record(2).hash, 0u);
    const std::vector<BYTE> low = Bytes(2 * kPage, 1);
    const std::vector<BYTE> high = Bytes(2 * kPage, 3);
    EXPECT_EQ(s.Record(0).hash, XXH3_64bits(low.data(), kPage));
    EXPECT_EQ(s.Record(1).hash, XXH3_64bits(low.data() + kPage, kPage));
    // Page 3 keeps its own record although the page before it failed, so one bad page neither ends
    // the region nor shifts the hashes after it.
    EXPECT_EQ(s.Record(3).hash, XXH3_64bits(Bytes(kPage, 2).data(), kPage));
    EXPECT_EQ(s.Record(5).hash, XXH3_64bits(high.data() + kPage, kPage)); // read across 4 GB
    // An address inside a page gives that page's record, here 5 bytes into the fourth page.
    EXPECT_EQ(s.PageIndex(0, kLow + 3 * kPage + 5), 3u);
    EXPECT_EQ(s.PageIndex(1, 0x20000), Snapshot::kNoPages);
    // The bound is 6 hashes of 8 bytes, one 8-byte word of read bits and 3 first-page numbers, 80
    // bytes in all.
    EXPECT_LE(s.MemoryBytes(), 6 * 8 + 8 + 3 * 8);
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(SnapshotOfFake, ReadsRegionsLargerThanAChunkWhole) {
    // Three pages more than a chunk holds, so the region takes two reads and the second is a short
    // one.
    const ULONGLONG pages = kSnapshotChunkSize / kPage + 3;
    fake.processes[0].mappings = {Mapping(kLow, pages, "rw-p")};
    fake.processes[0].memory = {{kLow, Bytes(pages * kPage, 9)}};
    std::vector<ULONGLONG> told;
    CSnapshotJob job;
    ASSERT_EQ(job.Prepare(table, 0), 0);
    EXPECT_EQ(job.BytesToRead(), pages * kPage);
    Snapshot s;
    ASSERT_TRUE(job.Run(&s, nullptr, [&](ULONGLONG done, ULONGLONG total) {
        EXPECT_EQ(total, pages * kPage);
        told.push_back(done);
    }));
    EXPECT_EQ(s.ReadPageCount(), pages);
    // Progress is told after each chunk as a running sum that ends at the total: first one chunk,
    // then chunk plus 3 pages.
    EXPECT_EQ(told, (std::vector<ULONGLONG>{kSnapshotChunkSize, pages * kPage}));
    const std::vector<BYTE> bytes = Bytes(pages * kPage, 9);
    // The last page lies in the second chunk. Its hash is right only if the offset within the
    // region carries on from the first.
    EXPECT_EQ(s.Record(pages - 1).hash, XXH3_64bits(bytes.data() + (pages - 1) * kPage, kPage));
}

TEST_F(SnapshotOfFake, CancelLeavesNoSnapshot) {
    fake.processes[0].mappings.push_back(Mapping(0x40000000, 600, "rw-p"));
    fake.processes[0].memory[0x40000000] = Bytes(600 * kPage, 4);
    Snapshot kept;
    // A mark that must survive: a cancelled run may not touch the snapshot it was given, so a
    // caller keeps what it had.
    kept.processId = 99;
    CSnapshotJob job;
    ASSERT_EQ(job.Prepare(table, 0), 0);
    // Set before the run starts, so the job has to look at the flag and not just at changes to it.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(job.Run(&kept, &cancel));
    EXPECT_EQ(kept.processId, 99u);

    // Cancelled from another thread's point of view while it runs: after its first chunk.
    cancel = false;
    int chunks = 0;
    // The same prepared job runs again after being cancelled. The callback raises the flag during
    // the first chunk, and the count of 1 below shows that no further chunk was reported.
    EXPECT_FALSE(job.Run(&kept, &cancel, [&](ULONGLONG, ULONGLONG) {
        ++chunks;
        cancel = true;
    }));
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(kept.processId, 99u);
    EXPECT_TRUE(kept.hashes.empty());
}

TEST_F(SnapshotOfFake, PrepareSaysWhyItCannotTakeOne) {
    // This process can be queried but its memory cannot be read, which gives -5 below. The next
    // one is the reverse and fails with -3, since its mappings cannot be listed.
    fake.Add(8, {PROCESS_QUERY_INFORMATION}).mappings = {Mapping(kLow, 1, "rw-p")};
    fake.Add(9, {PROCESS_VM_READ});
    // The fixture refreshed before these two processes existed, so they have no index until the
    // list is read again.
    ASSERT_EQ(table.Refresh(), 0);
    CSnapshotJob job;
    // Three processes have the indexes 0 to 2, so 5 is past the end.
    EXPECT_EQ(job.Prepare(table, 5), -2);
    EXPECT_EQ(job.Prepare(table, 1), -5);
    EXPECT_EQ(job.Prepare(table, 2), -3);
    EXPECT_NE(SnapshotPrepareError(-5).find("cannot be read"), std::string::npos);
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

// A snapshot laid out from regions given as (first page, access, pages): one character a
// page, a letter for its contents or '?' for a page that could not be read; then the
// mapping's name, file (inode) and offset in it. The kind follows: reserved without access,
// shared when shared, a mapped file with an inode, else private.
struct RegionSpec {
    ULONGLONG page;
    const char* access;
    const char* pages;
    const char* name = "";
    ULONGLONG inode = 0;
    // Counted in bytes. When a mapping is split, the offset of the later part has to grow by its
    // distance from the start, or the part counts as another mapping.
    ULONGLONG offset = 0;
};

// With runs, a stretch of one letter (or of '?') as long as a run takes is recorded as one.
Snapshot Build(const std::vector<RegionSpec>& shapes, bool runs = false) {
    Snapshot s;
    for (const RegionSpec& shape : shapes) {
        Region region;
        region.start = shape.page * kPage;
        region.end = region.start + std::strlen(shape.pages) * kPage;
        // Copies four characters and the terminating zero, so the access text must be exactly four
        // characters long.
        std::memcpy(region.access, shape.access, 5);
        // The order of the questions matters: no read access wins over shared, and shared wins
        // over having a file, so "rw-s" with an inode is Shared.
        region.kind = shape.access[0] == '-'   ? RegionKind::Reserved
                      : shape.access[3] == 's' ? RegionKind::Shared
                      : shape.inode != 0       ? RegionKind::MappedFile
                                               : RegionKind::Private;
        region.name = shape.name;
        region.inode = shape.inode;
        region.offset = shape.offset;
        s.regions.regions.push_back(region);
    }
    // Page records are numbered from the list of regions, so this has to wait until the last
    // region is in and must come before PageIndex is used. Pages start out unread.
    s.LayOutPages();
    for (std::size_t r = 0; r < shapes.size(); ++r) {
        const std::string pages = shapes[r].pages;
        for (std::size_t p = 0; p < pages.size();) {
            const std::uint64_t i = s.PageIndex(r, s.regions.regions[r].start + p * kPage);
            // Length of the stretch of equal characters from p on. When it reaches the end of the
            // string the search returns npos, which the minimum turns into the size: in "abzzz"
            // with p at 2 that is 5 - 2 = 3.
            const std::size_t alike =
                runs ? std::min(pages.find_first_not_of(pages[p], p), pages.size()) - p : 1;
            // The letter's code serves as the hash, so equal letters mean equal contents and "X"
            // differs from whatever stood there before.
            const auto hash = static_cast<std::uint64_t>(pages[p]);
            // Shorter stretches are listed page by page even when runs are asked for. A region
            // without records is skipped here and below.
            if (i != Snapshot::kNoPages && alike >= kPageRunAtLeast) {
                s.RecordAlike(i, alike, pages[p] != '?', hash);
            } else if (i != Snapshot::kNoPages && pages[p] != '?') {
                // An unread page needs no call, since it is still as LayOutPages left it.
                for (std::size_t k = 0; k < alike; ++k) {
                    s.RecordPage(i + k, hash);
                }
            }
            // Moves past the whole stretch, which is one page when runs are off.
            p += alike;
        }
    }
    return s;
}

TEST(SnapshotComparison, SaysWhatChangedOfEachPageAndRegion) {
    struct Case {
        const char* what;
        std::vector<RegionSpec> before, after;
        const char* pages;                // from page 0: . N X A C = ? R (PageChange in order)
        std::vector<std::string> regions; // "first page: words" of each changed region
    };
    // Whether a page counts as the same mapping is settled before its contents. A file split by
    // mprotect keeps its identity because the second part's offset is 6 pages, 4 plus the 2 pages
    // it lies further on; the same file at offset 8 instead of 0 is replaced. A name that gains "
    // (deleted)" is still the same file, but a new inode under the old name is not. The backslash
    // in "=?\?=" keeps the characters from being read as a trigraph.
    const Case cases[] = {
        {"the same", {{0, "rw-p", "abcd"}}, {{0, "rw-p", "abcd"}}, "====", {}},
        {"one page written",
         {{0, "rw-p", "abcd"}},
         {{0, "rw-p", "abXd"}},
         "==C=",
         {"0: written 1 page"}},
        {"unread at one time or the other",
         {{0, "rw-p", "a?cd"}},
         {{0, "rw-p", "ab?d"}},
         "=?\?=",
         {}},
        {"without read access at both times", {{0, "---p", "xx"}}, {{0, "---p", "xx"}}, "??", {}},
        {"a new region",
         {{0, "rw-p", "a"}},
         {{0, "rw-p", "a"}, {4, "r--p", "bc"}},
         "=...NN",
         {"4: new"}},
        {"a region gone",
         {{0, "rw-p", "a"}, {2, "rw-p", "bc"}},
         {{0, "rw-p", "a"}},
         "=.XX",
         {"2: gone"}},
        {"grown", {{0, "rw-p", "ab"}}, {{0, "rw-p", "abcd"}}, "==NN", {"0: grown 2 pages"}},
        {"shrunk", {{0, "rw-p", "abcd"}}, {{0, "rw-p", "ab"}}, "==XX", {"0: shrunk"}},
        {"access changed in the middle",
         {{0, "rw-p", "abcd"}},
         {{0, "rw-p", "a"}, {1, "r--p", "bc"}, {3, "rw-p", "d"}},
         "=AA=",
         {"1: access rw-p->r--p"}},
        {"a hole punched",
         {{0, "rw-p", "abcd"}},
         {{0, "rw-p", "a"}, {3, "rw-p", "X"}},
         "=XXC",
         {"0: shrunk", "3: shrunk, written 1 page"}},
        {"moved up a page",
         {{0, "rw-p", "ab"}},
         {{1, "rw-p", "bc"}},
         "X=N",
         {"1: grown 1 page, shrunk"}},
        // Another mapping at the same place, whatever its bytes and access.
        {"anonymous memory replaced by a file",
         {{0, "rw-p", "ab"}},
         {{0, "r--p", "ab", "/lib/x.so", 12}},
         "RR",
         {"0: replaced"}},
        {"a file replaced by another",
         {{0, "r--p", "ab", "/lib/x.so", 12}},
         {{0, "r--p", "ab", "/lib/y.so", 13}},
         "RR",
         {"0: replaced"}},
        {"the same file by another name and inode",
         {{0, "r--p", "ab", "/lib/x.so", 12}},
         {{0, "r--p", "ab", "/lib/x.so", 13}},
         "RR",
         {"0: replaced"}},
        {"another part of the same file",
         {{0, "r--p", "ab", "/lib/x.so", 12, 0}},
         {{0, "r--p", "ab", "/lib/x.so", 12, 8 * kPage}},
         "RR",
         {"0: replaced"}},
        {"shared where it was private",
         {{0, "rw-p", "ab", "/dev/zero (deleted)", 7}},
         {{0, "rw-s", "ab", "/dev/zero (deleted)", 7}},
         "RR",
         {"0: replaced"}},
        {"anonymous memory by another name",
         {{0, "rw-p", "ab"}},
         {{0, "rw-p", "ab", "[heap]"}},
         "RR",
         {"0: replaced"}},
        {"part of a region, and more",
         {{0, "rw-p", "abcd"}},
         {{0, "rw-p", "ab"}, {2, "r--p", "cdef", "/lib/x.so", 12}},
         "==RRNN",
         {"2: replaced, grown 2 pages"}},
        {"a region that grew over another",
         {{0, "rw-p", "ab"}, {2, "r--p", "cd", "/lib/x.so", 12}},
         {{0, "rw-p", "abcd"}},
         "==RR",
         {"0: replaced 2 pages"}},
        // The same mapping still.
        {"its file deleted",
         {{0, "r--p", "ab", "/lib/x.so", 12, 4 * kPage}},
         {{0, "r--p", "ab", "/lib/x.so (deleted)", 12, 4 * kPage}},
         "==",
         {}},
        {"a file's mapping split in two by mprotect",
         {{0, "r--p", "abcd", "/lib/x.so", 12, 4 * kPage}},
         {{0, "r--p", "ab", "/lib/x.so", 12, 4 * kPage},
          {2, "rw-p", "cd", "/lib/x.so", 12, 6 * kPage}},
         "==AA",
         {"2: access r--p->rw-p"}},
        {"anonymous memory split in two",
         {{0, "rw-p", "abcd"}},
         {{0, "rw-p", "ab"}, {2, "---p", "cd"}},
         "==AA",
         {"2: access rw-p->---p"}},
    };
    for (const Case& c : cases) {
        SnapshotComparison comparison;
        std::string why;
        ASSERT_TRUE(CompareSnapshots(Build(c.before), Build(c.after), &comparison, &why)) << c.what;
        std::string pages;
        std::array<ULONGLONG, kPageChangeCount> seen{};
        for (std::size_t p = 0; c.pages[p] != '\0'; ++p) {
            // Asks with an address 17 bytes into the page, so the answer must hold for the whole
            // page and not just for its first byte.
            const PageChange change = comparison.At(p * kPage + 17);
            pages += ChangeLetter(change);
            // The totals expected below are counted from the same answers, so each string has to
            // cover the pages mapped at either time.
            ++seen[static_cast<int>(change)];
        }
        EXPECT_EQ(pages, c.pages) << c.what;
        // Starts at 1 because value 0, shown as a dot, stands for pages mapped at neither time,
        // and those are not compared with a total.
        for (int change = 1; change < kPageChangeCount; ++change) {
            EXPECT_EQ(comparison.Count(static_cast<PageChange>(change)), seen[change])
                << c.what << ", " << PageChangeName(static_cast<PageChange>(change));
        }
        std::vector<std::string> regions;
        for (const RegionChange& region : comparison.regions) {
            // Unchanged regions are in the comparison as well, and are left out here so that a
            // case lists just what it expects to differ.
            if (region.Changed()) {
                regions.push_back(std::to_string(region.region.start / kPage) + ": " +
                                  region.Words());
            }
        }
        EXPECT_EQ(regions, c.regions) << c.what;
    }
}

// Pages kept as runs compare exactly as the same pages listed one by one, against either.
TEST(SnapshotComparison, RunsOfAlikePagesCompareAsTheirPages) {
    struct Case {
        const char* what;
        std::vector<RegionSpec> before, after;
    };
    // The stretches are long enough to be stored as runs. The cases set their edges against single
    // pages, against runs of another length and against region borders, where a run has to be
    // split for the comparison.
    const Case cases[] = {
        {"zeros at both times",
         {{0, "rw-p", "zzzzzzzzzzzzzzzzzzzz"}},
         {{0, "rw-p", "zzzzzzzzzzzzzzzzzzzz"}}},
        {"zeros written in the middle",
         {{0, "rw-p", "zzzzzzzzzzzzzzzzzzzz"}},
         {{0, "rw-p", "zzzzzzzzzXzzzzzzzzzz"}}},
        {"runs that do not line up",
         {{0, "rw-p", "abzzzzzzzzzzzzc????????????dzzzzzzzzz"}},
         {{0, "rw-p", "zzzzzzzzzzzzzzzzzzzz????????zzzzzzzzz"}}},
        {"unread stretches and a region moved",
         {{0, "rw-p", "????????????zzzzzzzzzzzz"}, {40, "r--p", "qqqqqqqqqqqqq"}},
         {{2, "rw-p", "zzzzzzzzzzzzzzzzzzzzzz"}, {40, "r--p", "qqqqq?????????"}}},
        {"a run across a change of access",
         {{0, "rw-p", "zzzzzzzzzzzzzzzzzzzz"}},
         {{0, "rw-p", "zzzzzzzzzz"}, {10, "r--p", "zzzzzzzzzz"}}},
    };
    // Turns a comparison into one string of its change runs, its regions with their words and
    // unknown pages, and its counts, so that two results can be checked for equality in one step.
    const auto text = [](const SnapshotComparison& c) {
        std::string out;
        for (const ChangeRun& run : c.runs) {
            out += std::to_string(run.start / kPage) + "-" + std::to_string(run.end / kPage) +
                   ChangeLetter(run.change) + " ";
        }
        for (const RegionChange& region : c.regions) {
            out += "| " + std::to_string(region.region.start / kPage) + ": " + region.Words() +
                   " " + std::to_string(region.unknownPages);
        }
        for (const auto& kind : c.counts) {
            for (ULONGLONG count : kind) {
                out += " " + std::to_string(count);
            }
        }
        return out;
    };
    for (const Case& c : cases) {
        std::string why;
        // The reference result, from both snapshots listed page by page. That is why the loop
        // below goes through the other three pairings and leaves out false with false.
        SnapshotComparison listed;
        ASSERT_TRUE(CompareSnapshots(Build(c.before), Build(c.after), &listed, &why));
        for (const auto& [beforeRuns, afterRuns] :
             {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
            const Snapshot before = Build(c.before, beforeRuns);
            const Snapshot after = Build(c.after, afterRuns);
            // Guards the test itself: if Build stored no run, the comparison would be of listed
            // pages with listed pages and prove nothing.
            EXPECT_FALSE((beforeRuns ? before : after).runs.empty()) << c.what;
            SnapshotComparison comparison;
            ASSERT_TRUE(CompareSnapshots(before, after, &comparison, &why));
            EXPECT_EQ(text(comparison), text(listed)) << c.what << beforeRuns << afterRuns;
            // A run has to count as its number of pages, not as one record.
            EXPECT_EQ(before.ReadPageCount(), Build(c.before).ReadPageCount()) << c.what;
        }
    }
}

TEST(SnapshotComparison, FindsTheRegionOfEitherTimeAndRefusesOtherPageSizes) {
    const Snapshot before = Build({{0, "rw-p", "ab"}, {4, "rw-p", "c"}});
    Snapshot after = Build({{0, "rw-p", "aX"}});
    SnapshotComparison comparison;
    std::string why;
    ASSERT_TRUE(CompareSnapshots(before, after, &comparison, &why));
    ASSERT_NE(comparison.RegionAt(kPage), nullptr);
    EXPECT_EQ(comparison.RegionAt(kPage)->writtenPages, 1u);
    // A region found just in the earlier snapshot can still be looked up by address and is marked
    // as gone.
    ASSERT_NE(comparison.RegionAt(4 * kPage + 1), nullptr);
    EXPECT_TRUE(comparison.RegionAt(4 * kPage + 1)->gone);
    // Page 3 lies between the two regions of the earlier time, and a gap has no region.
    EXPECT_EQ(comparison.RegionAt(3 * kPage), nullptr);
    // Counts are kept by kind of region and then by change; the single page of the lost region is
    // counted under its own kind.
    EXPECT_EQ(comparison.counts[static_cast<int>(RegionKind::Private)]
                               [static_cast<int>(PageChange::Unmapped)],
              1u);

    // Records of 4096 and 16384 bytes do not cover the same stretch of memory, so their hashes
    // cannot be set side by side.
    after.pageSize = 16384;
    EXPECT_FALSE(CompareSnapshots(before, after, &comparison, &why));
    EXPECT_NE(why.find("different page sizes"), std::string::npos);
}

TEST_F(SnapshotOfFake, FilesRoundTripAndAreWrittenWhole) {
    const Snapshot s = Take();
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("memscape-snapshot-" + std::to_string(getpid()));
    // A folder left by an earlier run under the same id would upset the count of entries below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "a.snapshot").string();
    std::string why;
    ASSERT_TRUE(SaveSnapshotFile(path, s, &why)) << why;
    Snapshot back;
    ASSERT_TRUE(LoadSnapshotFile(path, &back, &why)) << why;
    EXPECT_EQ(back.processId, s.processId);
    EXPECT_EQ(back.program, s.program);
    EXPECT_EQ(back.takenAt, s.takenAt);
    EXPECT_EQ(back.pageSize, s.pageSize);
    EXPECT_EQ(back.regions.userTop, s.regions.userTop);
    ASSERT_EQ(back.regions.regions.size(), s.regions.regions.size());
    for (std::size_t r = 0; r < s.regions.regions.size(); ++r) {
        const Region& a = s.regions.regions[r];
        const Region& b = back.regions.regions[r];
        EXPECT_EQ(std::tie(a.start, a.end, a.kind, a.flags, a.offset, a.inode, a.name),
                  std::tie(b.start, b.end, b.kind, b.flags, b.offset, b.inode, b.name));
        // Compared apart from the tuple because access is a character array, where == would
        // compare addresses and not text.
        EXPECT_STREQ(a.access, b.access);
    }
    EXPECT_EQ(back.firstPage, s.firstPage);
    EXPECT_EQ(back.hashes, s.hashes);
    EXPECT_EQ(back.readBits, s.readBits);
    EXPECT_EQ(back.runs, s.runs);

    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask cuts off the file type bits. Mode 0600 lets nobody but the owner read the snapshot.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Nothing but the file itself is left in the folder, and a file that cannot be written
    // leaves nothing either.
    EXPECT_FALSE(SaveSnapshotFile((folder / "missing" / "b.snapshot").string(), s, &why));
    // The message has to name the path that failed, since the caller shows nothing else about the
    // cause.
    EXPECT_NE(why.find("missing/b.snapshot"), std::string::npos) << why;
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename(), "a.snapshot");
        ++entries;
    }
    // A count of 1 shows that neither the save that worked nor the one that failed left a
    // temporary file here.
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(LoadSnapshotFile((folder / "none").string(), &back, &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    // A FIFO that no one writes is refused at once, not waited on.
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A plain open of a FIFO for reading waits until someone opens it for writing, so a loader
    // that opened it that way would hang the test here.
    EXPECT_FALSE(LoadSnapshotFile(fifo, &back, &why));
    EXPECT_EQ(why, "cannot open " + fifo + ": it is a FIFO (named pipe), not a regular file");
    std::filesystem::remove_all(folder);
}

// A file of the format around any header text, with a right checksum.
std::string Forge(const std::string& header, std::uint64_t pages, std::uint64_t bits) {
    // The magic is 18 bytes long. The version stands at offset 18, the header's size at 22 and the
    // header's text at 26, offsets that later tests rely on.
    std::string out = "memscape snapshot\n";
    const std::uint32_t version = 1;
    const auto size = static_cast<std::uint32_t>(header.size());
    out.append(reinterpret_cast<const char*>(&version), 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    out += header;
    out.append(reinterpret_cast<const char*>(&pages), 8);
    // One word holds the read bits of 64 pages, rounded up: 2 pages take one word, 65 take two and
    // 0 take none.
    for (std::uint64_t w = 0; w < (pages + 63) / 64; ++w) {
        out.append(reinterpret_cast<const char*>(&bits), 8);
    }
    out.append(pages * 8, '\x11');
    // The checksum covers everything written so far and must therefore be added last.
    const std::uint64_t sum = XXH3_64bits(out.data(), out.size());
    out.append(reinterpret_cast<const char*>(&sum), 8);
    return out;
}

TEST_F(SnapshotOfFake, DamagedFilesAreRefusedWithWhy) {
    const std::string whole = SerializeSnapshot(Take());
    Snapshot parsed;
    std::string why;
    // The undamaged file has to load first; otherwise the refusals below could have a cause other
    // than the damage.
    ASSERT_TRUE(ParseSnapshot(whole.data(), whole.size(), &parsed, &why)) << why;

    std::string flipped = whole;
    // The last 8 bytes are the checksum, so 20 from the end falls into the hashes, where a changed
    // bit breaks no structure and just the checksum can notice it.
    flipped[whole.size() - 20] ^= 0x40;
    std::string version3 = whole;
    // Changes the low byte of the version. The checksum no longer fits either, so the version must
    // be looked at first for the expected message to appear.
    version3[18] = 3;
    const std::string region =
        R"({"start":"0x1000","end":"0x3000","access":"rw-p","kind":"Private","word":2115,)"
        R"("offset":"0x0","inode":0,"name":"","read":true})";
    // The page count defaults to 2, which is what the region from 0x1000 to 0x3000 has, so a case
    // can set the two at odds.
    const auto header = [&](const std::string& regions, int pages = 2) {
        return R"({"format":"memscape snapshot","version":1,"processId":7,"program":"",)"
               R"("takenAt":0,"taken":"","pageSize":4096,"userTop":"0x7ffffffff000","pages":)" +
               std::to_string(pages) + R"(,"regions":[)" + regions + "]}";
    };
    std::string overlapping = region;
    // Starts at 0x2000 while the region before it ends at 0x3000, so the two share a page.
    overlapping.replace(overlapping.find("0x1000"), 6, "0x2000");
    // The sound forged header with one text in place of another.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = header(region);
        // The text to replace must occur in the header, as replace throws on a position of npos.
        // The 2 and 3 stand for two pages with both read bits set.
        return Forge(text.replace(text.find(from), from.size(), to), 2, 3);
    };
    const std::string longName(8193, 'n');

    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // Several numbers are chosen to look harmless once cut to 32 bits: 4294971392 is 2^32 + 4096
    // and would become a page size of 4096, and 4294967296 would become 0. The page size 12288 is
    // a multiple of 4096 but no power of two. Read bits of 7 mark a third page where there are
    // two.
    const Case cases[] = {
        {"empty", "", "not a Memscape snapshot"},
        {"foreign", "\x89PNG\r\n\x1a\n and more bytes than the magic", "not a Memscape snapshot"},
        {"only the magic", whole.substr(0, 20), "truncated"},
        {"cut in the header", whole.substr(0, 60), "truncated"},
        {"cut in the hashes", whole.substr(0, whole.size() - 12), "truncated"},
        {"without its checksum", whole.substr(0, whole.size() - 8), "truncated"},
        {"running on", whole + "x", "runs on past the end"},
        {"a byte changed", flipped, "checksum does not match"},
        {"a later version", version3, "format version 3, and this program reads versions 1 and 2"},
        {"a header that is not JSON", Forge("{not json", 2, 3), "not JSON"},
        {"a header of something else", Forge(R"({"format":"other"})", 2, 3),
         "not that of a Memscape snapshot"},
        {"a header without regions",
         Forge(R"({"format":"memscape snapshot","processId":7,"program":"","takenAt":0,)"
               R"("pageSize":4096,"userTop":"0x0","pages":2})",
               2, 3),
         "lacks a field"},
        {"a page count the header does not have", Forge(header(region, 3), 2, 3), "disagree"},
        {"pages the regions do not have", Forge(header(region, 3), 3, 7), "number of pages other"},
        {"regions that overlap", Forge(header(region + "," + overlapping, 2), 2, 3),
         "does not follow"},
        {"an address that is not one",
         Forge(header(std::string(region).replace(region.find("0x3000"), 6, "0x3z00")), 2, 3),
         "is not an address"},
        {"an unknown kind",
         Forge(header(std::string(region).replace(region.find("Private"), 7, "Attic")), 2, 3),
         "access or a kind"},
        {"a reservation recorded as read",
         Forge(header(std::string(region).replace(region.find("rw-p"), 4, "---p")), 2, 3),
         "recorded as read"},
        {"read bits past the last page", Forge(header(region), 2, 7), "marks pages as read"},
        {"a header of a later version", with(R"("version":1)", R"("version":99)"),
         "its header is of format version 99, and this program reads versions 1 and 2"},
        {"a header of the other version", with(R"("version":1)", R"("version":2)"),
         "its header is of format version 2, and its page records of version 1"},
        {"a header without its version", with(R"("version":1,)", ""), "no \"version\""},
        {"a process id past 2^32", with(R"("processId":7)", R"("processId":1099511627776)"),
         R"(its "processId" is 1099511627776, and it must be a whole number from 1 to 4194304)"},
        {"a negative process id", with(R"("processId":7)", R"("processId":-1)"),
         R"(its "processId" is -1, and it must be)"},
        {"process id 0", with(R"("processId":7)", R"("processId":0)"), R"("processId" is 0,)"},
        {"a time past any int64", with(R"("takenAt":0)", R"("takenAt":1.5e300)"),
         R"(its "takenAt" is 1.5e+300, and it must be a whole number from 0 to 253402300799)"},
        {"a time of more than four digits' years",
         with(R"("takenAt":0)", R"("takenAt":253402300800)"), R"("takenAt" is 253402300800,)"},
        {"a time before 1970", with(R"("takenAt":0)", R"("takenAt":-1)"), R"("takenAt" is -1,)"},
        {"a time that is text", with(R"("takenAt":0)", R"("takenAt":"now")"),
         R"("takenAt" is not a number)"},
        {"a page size past 2^32", with(R"("pageSize":4096)", R"("pageSize":4294971392)"),
         R"("pageSize" is 4294971392)"},
        {"a page size of no machine", with(R"("pageSize":4096)", R"("pageSize":12288)"),
         "the page size 12288 is not one of a machine"},
        {"a page word past 32 bits", with(R"("word":2115)", R"("word":4294967296)"),
         R"("word" is 4294967296)"},
        {"a name longer than any path", with(R"("name":"")", R"("name":")" + longName + "\""),
         "the region at 0x1000 has a name of 8193 bytes, longer than any path"},
        {"a name's bytes that are not hexadecimal", with(R"("name":"")", R"("nameHex":"fg")"),
         R"("nameHex" is not hexadecimal digits)"},
        {"regions listed twice", with(R"("regions":[)", R"("regions":[],"regions":[)"),
         "lists its regions twice"},
        {"regions that are not a list",
         Forge(header(region).replace(header(region).find(R"("regions":[)"), 11,
                                      R"("regions":{"a":[)") +
                   "}",
               2, 3),
         "regions are not a list"},
        {"a region that is not an object", with(R"("regions":[)", R"("regions":[1,)"),
         "regions are not a list of objects"},
        {"a known field of the wrong type", with(R"("inode":0)", R"("inode":{"deep":[0]})"),
         R"("inode" is not a number)"},
    };
    for (const Case& c : cases) {
        Snapshot out;
        // A value that the files do not contain. It must still be there after the refusal, so a
        // failed load never leaves a half-filled snapshot.
        out.processId = 12345;
        // Without this a case that gave no reason could pass on the words of the one before.
        why.clear();
        EXPECT_FALSE(ParseSnapshot(c.bytes.data(), c.bytes.size(), &out, &why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(out.processId, 12345u) << c.what;
    }
    // The forged file itself is sound: only what each case changes is refused. Keys that no
    // snapshot has are passed over, whatever they hold.
    const std::string sound[] = {
        Forge(header(region), 2, 3),
        with(R"("program":"")", R"("program":"","later":{"a":[1,{"b":null}],"c":"d"})"),
        with(R"("name":"")", R"("name":"","note":[[["x"]]])"),
    };
    for (const std::string& bytes : sound) {
        EXPECT_TRUE(ParseSnapshot(bytes.data(), bytes.size(), &parsed, &why)) << why;
    }
}

// A file of the current format from its parts, with a right checksum: runs of four numbers
// (first, count, hash, read), then listed records, each page's hash 0x11 and every bit bits.
std::string ForgeRuns(const std::string& header, std::uint64_t pages,
                      const std::vector<std::array<std::uint64_t, 4>>& runs, std::uint64_t listed,
                      std::uint64_t bits) {
    std::string out = "memscape snapshot\n";
    // Appends the raw bytes of a number, as many as its type has. That is why the calls below
    // spell out or cast the type: a plain 2 would be an int, and its size decides where the rest
    // of the file lies.
    const auto put = [&out](auto value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(std::uint32_t{2});
    put(static_cast<std::uint32_t>(header.size()));
    out += header;
    put(pages);
    // After the page count come the number of runs, 32 bytes for each run, the number of listed
    // records, their read bits and their hashes. With one run the listed count therefore stands 16
    // + 32 bytes after the header.
    put(static_cast<std::uint64_t>(runs.size()));
    for (const auto& run : runs) {
        for (std::uint64_t number : run) {
            put(number);
        }
    }
    put(listed);
    for (std::uint64_t w = 0; w < (listed + 63) / 64; ++w) {
        put(bits);
    }
    out.append(listed * 8, '\x11');
    // The sum is worked out before put appends it, so it does not include itself.
    put(XXH3_64bits(out.data(), out.size()));
    return out;
}

TEST(SnapshotFile, RunsOfAlikePagesAreKeptAndCheckedAsOutsideInput) {
    Snapshot s = Build(
        {{0, "rw-p", "abzzzzzzzzzzzc"}, {20, "---p", "xx"}, {30, "r--p", "??????????d"}}, true);
    // The loader accepts process ids from 1 to 4194304, and Build sets none.
    s.processId = 7;
    // One run of z pages and one of unread pages. The reservation between them has no records, and
    // single letters are listed.
    ASSERT_EQ(s.runs.size(), 2u);
    const std::string file = SerializeSnapshot(s);
    Snapshot back;
    std::string why;
    ASSERT_TRUE(ParseSnapshot(file.data(), file.size(), &back, &why)) << why;
    EXPECT_EQ(back.runs, s.runs);
    EXPECT_EQ(back.hashes, s.hashes);
    EXPECT_EQ(back.readBits, s.readBits);
    // Record looks a page up in the runs or in the list, so this loop also checks that the two
    // together still answer for each page.
    for (std::uint64_t i = 0; i < s.PageCount(); ++i) {
        EXPECT_EQ(back.Record(i).read, s.Record(i).read) << i;
        EXPECT_EQ(back.Record(i).hash, s.Record(i).hash) << i;
    }

    // 16 pages, 8 of them in a run from page 4, and the 8 others listed.
    const std::string header =
        R"({"format":"memscape snapshot","version":2,"processId":7,"program":"",)"
        R"("takenAt":0,"pageSize":4096,"userTop":"0x7ffffffff000","pages":16,)"
        R"("regions":[{"start":"0x1000","end":"0x11000","access":"rw-p","kind":"Private",)"
        R"("word":0,"offset":"0x0","inode":0,"name":"","read":true}]})";
    using Runs = std::vector<std::array<std::uint64_t, 4>>;
    // First page 4, 8 pages, hash 5, read: the run covers pages 4 to 11.
    const Runs run = {{4, 8, 5, 1}};
    // Times 8 bytes a hash this is 2^66, which wraps to 0 in 64 bits. A size check that multiplies
    // first would find it small enough.
    const std::uint64_t huge = std::uint64_t{1} << 63;
    // The sound file with the count at that offset after the page count set.
    const auto counted = [&](std::size_t offset, std::uint64_t count) {
        std::string bytes = ForgeRuns(header, 16, run, 8, 0xff);
        // The 26 bytes are magic, version and header size. The checksum is not renewed here, so
        // "truncated" has to come from a check of the size made before it.
        std::memcpy(bytes.data() + 26 + header.size() + offset, &count, 8);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* says; // "" for a file that is sound
    };
    // The limits in numbers: a run of 8 from page 12 ends at 20, past the 16 pages. Runs from 4 to
    // 8 and from 6 overlap. With 8 pages in a run at most 8 can be listed, so 9 are too many, and
    // bits of 0x1ff mark a ninth page where 8 are listed.
    const Case cases[] = {
        {"sound", ForgeRuns(header, 16, run, 8, 0xff), ""},
        {"listed pages fewer than there are", ForgeRuns(header, 16, run, 3, 7), ""},
        {"no runs", ForgeRuns(header, 16, {}, 16, 0xffff), ""},
        {"more runs than the file holds", counted(8, std::uint64_t{1} << 40), "truncated"},
        {"a run of no pages", ForgeRuns(header, 16, {{4, 0, 5, 1}}, 16, 0xffff), "out of order"},
        {"runs that overlap", ForgeRuns(header, 16, {{4, 4, 5, 1}, {6, 4, 5, 1}}, 8, 0xff),
         "out of order"},
        {"a run past the pages", ForgeRuns(header, 16, {{12, 8, 5, 1}}, 8, 0xff), "beyond"},
        {"a run of more pages than any", ForgeRuns(header, 16, {{4, huge, 5, 1}}, 8, 0xff),
         "beyond"},
        {"a run neither read nor unread", ForgeRuns(header, 16, {{4, 8, 5, 2}}, 8, 0xff),
         "neither read nor unread"},
        {"an unread run with a hash", ForgeRuns(header, 16, {{4, 8, 5, 0}}, 8, 0xff),
         "neither read nor unread"},
        {"more listed pages than the runs leave", ForgeRuns(header, 16, run, 9, 0x1ff),
         "lists more pages than its runs leave"},
        {"a listed count past the file", counted(16 + 32, huge), "truncated"},
        {"read bits past the listed pages", ForgeRuns(header, 16, run, 8, 0x1ff),
         "marks pages as read"},
        {"a header of the other version",
         ForgeRuns(std::string(header).replace(header.find(R"("version":2)"), 11, R"("version":1)"),
                   16, run, 8, 0xff),
         "its header is of format version 1, and its page records of version 2"},
    };
    for (const Case& c : cases) {
        Snapshot out;
        why.clear();
        const bool parsed = ParseSnapshot(c.bytes.data(), c.bytes.size(), &out, &why);
        // Empty words mean that the file should load. The search below then succeeds too, as an
        // empty string is found in any text.
        EXPECT_EQ(parsed, *c.says == '\0') << c.what << ": " << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
    Snapshot sound;
    ASSERT_TRUE(ParseSnapshot(cases[1].bytes.data(), cases[1].bytes.size(), &sound, &why));
    // This file lists 3 pages next to its run of 8, so pages 0 to 2 and 4 to 11 are read.
    EXPECT_EQ(sound.ReadPageCount(), 8u + 3u);
    EXPECT_TRUE(sound.PageRead(2));
    EXPECT_FALSE(sound.PageRead(3));
    // Page 3 is unread, and its stretch ends where the run starts at page 4, so it is 1 page long.
    EXPECT_EQ(sound.Record(3).alike, 1u);
    EXPECT_EQ(sound.Record(5).hash, 5u);
    // alike counts from the page asked for, not from the start of the run: from page 5 to 11 there
    // are 7.
    EXPECT_EQ(sound.Record(5).alike, 7u);
    // Past the listed records every page is unread, up to the end, as one stretch.
    EXPECT_FALSE(sound.PageRead(12));
    // Pages 12 to 15 follow the run and have no record of their own.
    EXPECT_EQ(sound.Record(12).alike, 4u);
}

// A snapshot of a process whose every mapping is unreadable has no page records at all.
TEST(SnapshotFile, OneWithoutPagesIsReadBack) {
    // The region is marked as not read, which is what lets a header with two pages of address
    // space give a page count of 0.
    const std::string header =
        R"({"format":"memscape snapshot","version":1,"processId":7,"program":"",)"
        R"("takenAt":1700000000,"pageSize":4096,"userTop":"0x7ffffffff000","pages":0,)"
        R"("regions":[{"start":"0x1000","end":"0x3000","access":"---p","kind":"Reserved",)"
        R"("word":0,"offset":"0x0","inode":0,"name":"","read":false}]})";
    // With 0 pages there are no bit words and no hashes: after the header come just the zero count
    // and the checksum.
    const std::string bytes = Forge(header, 0, 0);
    Snapshot parsed;
    std::string why;
    ASSERT_TRUE(ParseSnapshot(bytes.data(), bytes.size(), &parsed, &why)) << why;
    EXPECT_EQ(parsed.PageCount(), 0u);
    ASSERT_EQ(parsed.regions.regions.size(), 1u);
    EXPECT_EQ(parsed.takenAt, 1700000000);
    // Writing it again checks that the writer can also handle a snapshot without records, and that
    // the loader takes the result.
    const std::string again = SerializeSnapshot(parsed);
    EXPECT_TRUE(ParseSnapshot(again.data(), again.size(), &parsed, &why)) << why;
}

// File names are any bytes but '/' and NUL: every name is kept exactly, and the header stays
// valid JSON, with the names that are not UTF-8 also written in hexadecimal.
TEST_F(SnapshotOfFake, NamesThatAreNotUtf8AreKeptExactly) {
    struct Name {
        const char* what;
        std::string bytes;
        // Tells whether the name can stand in JSON as it is. If not, the exact bytes go into a
        // second, hexadecimal key.
        bool utf8;
    };
    // The sequence f4 90 80 80 would be U+110000, the first value past the end of Unicode. The
    // name with a real backslash followed by xff is plain text and must not be turned into a byte
    // on the way back.
    const Name names[] = {
        {"a byte that starts nothing", "/tmp/x\xff", false},
        {"an overlong form", "/tmp/\xc0\x80", false},
        {"a surrogate", "/tmp/\xed\xa0\x80", false},
        {"past U+10FFFF", "/tmp/\xf4\x90\x80\x80", false},
        {"a cut sequence at the end", "/tmp/\xe2\x82", false},
        {"a cut sequence inside", "/tmp/\xe2\x82x", false},
        {"Latin-1", "/tmp/caf\xe9", false},
        {"UTF-8", "/tmp/caf\xc3\xa9 \xf0\x9f\x98\x80", true},
        {"a backslash and x", "/tmp/a\\xffb", true},
        {"control characters", std::string("/tmp/a\tb\x1b]0;\x07", 14), true},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.what);
        Snapshot s = Take();
        s.program = n.bytes;
        // The program and the region names are stored under keys of their own, programHex and
        // nameHex, so both are set.
        s.regions.regions.back().name = n.bytes;
        const std::string file = SerializeSnapshot(s);
        Snapshot back;
        std::string why;
        ASSERT_TRUE(ParseSnapshot(file.data(), file.size(), &back, &why)) << why;
        EXPECT_EQ(back.program, n.bytes);
        EXPECT_EQ(back.regions.regions.back().name, n.bytes);
        // The header alone is strict JSON, which shows the name as far as it decodes.
        std::uint32_t size = 0;
        // Offset 22 follows 18 bytes of magic and 4 of version. The number is copied out because
        // it does not have to lie on a 4-byte boundary.
        std::memcpy(&size, file.data() + 22, 4);
        const auto header = nlohmann::json::parse(file.substr(26, size));
        EXPECT_EQ(header.contains("programHex"), !n.utf8);
        EXPECT_EQ(header["regions"].back().contains("nameHex"), !n.utf8);
        if (n.utf8) {
            EXPECT_EQ(header["program"], n.bytes);
        } else {
            // A name that is not UTF-8 shows the replacement character U+FFFD, the bytes ef bf bd,
            // in place of what does not decode. The exact name above came back all the same, so it
            // was read from the hexadecimal key.
            EXPECT_NE(header["program"].get<std::string>().find("\xef\xbf\xbd"), std::string::npos);
        }
    }
    // On disk and back, as File > Save Snapshot and Open Snapshot do.
    Snapshot s = Take();
    s.program = "/tmp/x\xff";
    // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
    // the six X characters.
    char folder[] = "/tmp/memscape-names-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/a.snapshot";
    std::string why;
    ASSERT_TRUE(SaveSnapshotFile(path, s, &why)) << why;
    Snapshot back;
    ASSERT_TRUE(LoadSnapshotFile(path, &back, &why)) << why;
    EXPECT_EQ(back.program, s.program);
    std::filesystem::remove_all(folder);
}

} // namespace
