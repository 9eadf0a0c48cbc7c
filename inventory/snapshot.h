// A snapshot of one process's whole address space at one moment: its regions (with kinds,
// access, names and page words) and a 64-bit hash of the contents of every page that could
// be read then. Pages that could not be read are marked so, never hashed as if they held
// zeros. A page keeps 8 bytes and one bit, except in a run of alike pages (memory never
// touched, a stretch that cannot be read), which keeps one record however long it is.
#pragma once

#include "inventory/region_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The hash of one page's bytes (XXH3, 64 bits).
std::uint64_t HashPage(const void* bytes, std::size_t size);

// Pages that share one record: all read with the same hash, or all unread (hash 0).
struct AlikePageRun {
    std::uint64_t first = 0; // index of its first page
    std::uint64_t count = 0;
    std::uint64_t hash = 0;
    bool read = false;
    std::uint64_t listedBefore = 0; // pages outside runs before it: its place in the listing

    bool operator==(const AlikePageRun&) const = default;
};

// What is recorded of one page: whether it was read and its hash (0 when unread), and how
// many pages from it on share the record (1 outside runs).
struct PageRecord {
    bool read = false;
    std::uint64_t hash = 0;
    std::uint64_t alike = 1;
};

struct Snapshot {
    static constexpr std::uint64_t kNoPages = ~std::uint64_t{0};

    DWORD processId = 0;
    std::string program;      // the executable's path, "" when unknown
    std::int64_t takenAt = 0; // seconds since 1970-01-01 UTC
    DWORD pageSize = 4096;
    RegionList regions;
    // Per region, the index of its first page, or kNoPages for a region that cannot be read
    // (no read access), whose pages are all unread.
    std::vector<std::uint64_t> firstPage;
    // The pages of the readable regions, in address order.
    std::uint64_t pageCount = 0;
    // Runs of alike pages, rising and apart.
    std::vector<AlikePageRun> runs;
    // One per page outside the runs, in page order: its hash, 0 for a page not read; pages
    // past the end of the list are unread.
    std::vector<std::uint64_t> hashes;
    // Bit i set: listed page i was read and hashes[i] is its hash.
    std::vector<std::uint64_t> readBits;

    // Whether page i was read, and its record.
    bool PageRead(std::uint64_t i) const { return Record(i).read; }
    PageRecord Record(std::uint64_t i) const;
    // The index of the page at address (of region r), or kNoPages.
    std::uint64_t PageIndex(std::size_t r, ULONGLONG address) const;
    // The pages, read or not, and those read.
    std::uint64_t PageCount() const { return pageCount; }
    std::uint64_t ReadPageCount() const;
    // Sets firstPage and pageCount from the regions, with every page unread.
    void LayOutPages();
    // Records page i, past every page recorded so far, as read with its hash.
    void RecordPage(std::uint64_t i, std::uint64_t hash);
    // Records count pages from first, past every page recorded so far, as alike: read with
    // one hash, or unread. A stretch too short to gain from a run is listed page by page.
    void RecordAlike(std::uint64_t first, std::uint64_t count, bool read, std::uint64_t hash);
    // The first page that may be recorded next.
    std::uint64_t RecordedEnd() const;
    // The pages inside runs.
    std::uint64_t RunPages() const {
        return runs.empty() ? 0 : runs.back().first + runs.back().count - RunsListedEnd();
    }
    // The bytes the page records take in memory.
    std::size_t MemoryBytes() const;

private:
    std::uint64_t RunsListedEnd() const { return runs.empty() ? 0 : runs.back().listedBefore; }
    void MarkListed(std::uint64_t listed, std::uint64_t hash);
};

// The fewest alike pages kept as a run: a run takes as many bytes as four listed pages.
constexpr std::uint64_t kPageRunAtLeast = 8;

// Whether a region's pages are read into a snapshot: those with read access (a mapping
// without it holds nothing that can be read).
bool SnapshotReads(const Region& region);
// The bytes of the regions that a snapshot reads.
ULONGLONG SnapshotBytes(const RegionList& regions);
