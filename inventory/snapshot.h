// A snapshot of one process's whole address space at one moment: its regions (with kinds,
// access, names and page words) and a 64-bit hash of the contents of every page that could
// be read then. Pages that could not be read are marked so, never hashed as if they held
// zeros. A snapshot keeps 8 bytes a readable page and one bit more.
#pragma once

#include "inventory/memory_reader.h"
#include "inventory/region_list.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bytes read at once: a read this large costs little per byte, stays in the cache while its
// pages are hashed, and lets Cancel be noticed quickly.
constexpr std::size_t kSnapshotChunkSize = std::size_t{1} << 20;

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

// Told on the snapshot's thread after each chunk: bytes done (read or found unreadable) of
// the bytes to read.
using SnapshotProgress = std::function<void(ULONGLONG done, ULONGLONG total)>;

// Whether a region's pages are read into a snapshot: those with read access (a mapping
// without it holds nothing that can be read).
bool SnapshotReads(const Region& region);
// The bytes of the regions that a snapshot reads.
ULONGLONG SnapshotBytes(const RegionList& regions);

// Reads and hashes every page of the readable regions of snapshot (laid out already)
// through reader. False, with the pages read so far left in it, once cancel (when given) is
// set from any thread; checked before each chunk.
bool ReadSnapshotPages(CMemoryReader& reader, Snapshot* snapshot,
                       const std::atomic<bool>* cancel = nullptr,
                       const SnapshotProgress& progress = {});

// One snapshot of one process, made ready on one thread and taken on another: the
// process's regions and an open reader are got when it is prepared, so taking it needs
// nothing of the table.
class CSnapshotJob {
public:
    // Prepares a snapshot of the row's process: 0, or the codes of
    // CProcessTable::ListRegions (-1 to -4), or -5 when its memory cannot be read by this user.
    LONG Prepare(const CProcessTable& table, LONG process);
    ULONGLONG BytesToRead() const;
    DWORD ProcessId() const { return m_snapshot.processId; }

    // Takes the snapshot into out: true, or false when cancelled, with out left as it was.
    bool Run(Snapshot* out, const std::atomic<bool>* cancel = nullptr,
             const SnapshotProgress& progress = {});

private:
    CMemoryReader m_reader;
    Snapshot m_snapshot;
};

// The words of what a Prepare code means, for a message: "the process has ended", ...
std::string SnapshotPrepareError(LONG code);
