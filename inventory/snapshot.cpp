/*
 * Numbers the pages of a snapshot's readable regions in one run, region after region, and that
 * number indexes both the hashes and the read bits. PageIndex looks up the numbering that
 * LayOutPages fills, so LayOutPages has to run first, once the regions are set. SnapshotReads
 * alone decides which regions take part.
 */
#include "inventory/snapshot.h"

#include <xxhash.h>

std::uint64_t HashPage(const void* bytes, std::size_t size) {
    return XXH3_64bits(bytes, size);
}

bool SnapshotReads(const Region& region) {
    return region.access[0] == 'r';
}

ULONGLONG SnapshotBytes(const RegionList& regions) {
    ULONGLONG total = 0;
    for (const Region& region : regions.regions) {
        total += SnapshotReads(region) ? region.Size() : 0;
    }
    return total;
}

std::uint64_t Snapshot::PageIndex(std::size_t r, ULONGLONG address) const {
    if (r >= regions.regions.size() || firstPage[r] == kNoPages) {
        return kNoPages;
    }
    const Region& region = regions.regions[r];
    if (address < region.start || address >= region.end) {
        return kNoPages;
    }
    // Holds for an address inside a page too: 0x1800 past the start with 4096-byte pages gives the
    // region's first page plus 1.
    return firstPage[r] + (address - region.start) / pageSize;
}

std::uint64_t Snapshot::ReadPageCount() const {
    std::uint64_t count = 0;
    for (std::uint64_t word : readBits) {
        count += static_cast<std::uint64_t>(__builtin_popcountll(word));
    }
    return count;
}

// Readable regions of 3 and 2 pages with an unreadable one between get 0, kNoPages and 3, and 5
// hashes. Running it again clears the earlier records.
void Snapshot::LayOutPages() {
    firstPage.assign(regions.regions.size(), kNoPages);
    std::uint64_t pages = 0;
    for (std::size_t r = 0; r < regions.regions.size(); ++r) {
        const Region& region = regions.regions[r];
        if (SnapshotReads(region)) {
            firstPage[r] = pages;
            pages += region.Size() / pageSize;
        }
    }
    hashes.assign(pages, 0);
    // Rounds up to whole words: 130 pages take 193 / 64 = 3.
    readBits.assign((pages + 63) / 64, 0);
}

std::size_t Snapshot::MemoryBytes() const {
    return hashes.capacity() * sizeof hashes[0] + readBits.capacity() * sizeof readBits[0] +
           firstPage.capacity() * sizeof firstPage[0];
}
