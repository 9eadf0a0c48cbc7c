// A snapshot of one process's whole address space at one moment: its regions (with kinds,
// access, names and page words) and a 64-bit hash of the contents of every page that could
// be read then. Pages that could not be read are marked so, never hashed as if they held
// zeros. A snapshot keeps 8 bytes a readable page and one bit more.
#pragma once

#include "inventory/region_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The hash of one page's bytes (XXH3, 64 bits).
std::uint64_t HashPage(const void* bytes, std::size_t size);

struct Snapshot {
    static constexpr std::uint64_t kNoPages = ~std::uint64_t{0};

    DWORD processId = 0;
    std::string program;      // the executable's path, "" when unknown
    std::int64_t takenAt = 0; // seconds since 1970-01-01 UTC
    DWORD pageSize = 4096;
    RegionList regions;
    // Per region, the index of its first page in hashes, or kNoPages for a region that
    // cannot be read (no read access), whose pages are all unread.
    std::vector<std::uint64_t> firstPage;
    // One per page of the readable regions, in address order.
    std::vector<std::uint64_t> hashes;
    // Bit i set: page i was read and hashes[i] is its hash.
    std::vector<std::uint64_t> readBits;

    // Whether page i of hashes was read.
    bool PageRead(std::uint64_t i) const {
        return i < hashes.size() && (readBits[i / 64] >> (i % 64) & 1) != 0;
    }
    void MarkRead(std::uint64_t i) { readBits[i / 64] |= std::uint64_t{1} << (i % 64); }
    // The index in hashes of the page at address (of region r), or kNoPages.
    std::uint64_t PageIndex(std::size_t r, ULONGLONG address) const;
    // The pages of hashes, read or not, and those read.
    std::uint64_t PageCount() const { return hashes.size(); }
    std::uint64_t ReadPageCount() const;
    // Sets firstPage from the regions and sizes hashes and readBits for them (all unread).
    void LayOutPages();
    // The bytes the page records take in memory.
    std::size_t MemoryBytes() const;
};

// Whether a region's pages are read into a snapshot: those with read access (a mapping
// without it holds nothing that can be read).
bool SnapshotReads(const Region& region);
// The bytes of the regions that a snapshot reads.
ULONGLONG SnapshotBytes(const RegionList& regions);
