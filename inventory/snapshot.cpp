/*
 * Keeps the page hashes of a process's readable regions in little memory and finds them again by
 * page index. LayOutPages must come first: it numbers the pages and drops earlier records.
 * RecordPage and RecordAlike then append in rising order, long alike stretches as runs and other
 * read pages in hashes and readBits. Record turns a page index back into a run or a place in that
 * listing.
 */
#include "inventory/snapshot.h"

#include <xxhash.h>

#include <algorithm>
#include <stdexcept>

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
    // With firstPage 10 and 4096-byte pages, an address 0x2345 past the start is page 10 + 2 = 12.
    return firstPage[r] + (address - region.start) / pageSize;
}

PageRecord Snapshot::Record(std::uint64_t i) const {
    PageRecord record;
    if (i >= pageCount) {
        return record;
    }
    // The last run that starts at or before the page.
    const auto next = std::upper_bound(
        runs.begin(), runs.end(), i,
        [](std::uint64_t page, const AlikePageRun& run) { return page < run.first; });
    std::uint64_t listed = i;
    if (next != runs.begin()) {
        const AlikePageRun& run = *(next - 1);
        if (i - run.first < run.count) {
            record.read = run.read;
            record.hash = run.hash;
            record.alike = run.first + run.count - i;
            return record;
        }
        // Takes the pages inside runs out of the index. After a run of pages 10 to 29 with
        // listedBefore 10, page 35 is listed at 10 + (35 - 10 - 20) = 15.
        listed = run.listedBefore + (i - run.first - run.count);
    }
    if (listed < hashes.size()) {
        record.read = (readBits[listed / 64] >> (listed % 64) & 1) != 0;
        record.hash = hashes[listed];
    } else {
        // Past the listing every page up to the next run is unread.
        record.alike = (next == runs.end() ? pageCount : next->first) - i;
    }
    return record;
}

std::uint64_t Snapshot::ReadPageCount() const {
    std::uint64_t count = 0;
    for (std::uint64_t word : readBits) {
        // Counts bits, not nonzero hashes, since a page that was read may hash to 0.
        count += static_cast<std::uint64_t>(__builtin_popcountll(word));
    }
    for (const AlikePageRun& run : runs) {
        count += run.read ? run.count : 0;
    }
    return count;
}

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
    pageCount = pages;
    runs.clear();
    hashes.clear();
    readBits.clear();
}

std::uint64_t Snapshot::RecordedEnd() const {
    if (runs.empty()) {
        return hashes.size();
    }
    const AlikePageRun& last = runs.back();
    // If nothing was listed after the last run, recording goes on at the run's end. Otherwise each
    // listed page and each page in a run counts once: 11 listed and 20 in runs give 31.
    return hashes.size() <= last.listedBefore ? last.first + last.count
                                              : hashes.size() + RunPages();
}

void Snapshot::MarkListed(std::uint64_t listed, std::uint64_t hash) {
    // Listed pages skipped on the way are unread.
    hashes.resize(listed + 1, 0);
    readBits.resize(listed / 64 + 1, 0);
    hashes[listed] = hash;
    readBits[listed / 64] |= std::uint64_t{1} << (listed % 64);
}

void Snapshot::RecordPage(std::uint64_t i, std::uint64_t hash) {
    if (i < RecordedEnd() || i >= pageCount) {
        throw std::logic_error("pages are recorded once each, in rising order");
    }
    MarkListed(i - RunPages(), hash);
}

void Snapshot::RecordAlike(std::uint64_t first, std::uint64_t count, bool read,
                           std::uint64_t hash) {
    // Comparing with the pages left avoids overflow in first + count, and std::min keeps the
    // subtraction from wrapping.
    if (first < RecordedEnd() || count > pageCount - std::min(first, pageCount)) {
        throw std::logic_error("pages are recorded once each, in rising order");
    }
    if (count < kPageRunAtLeast) {
        // A short unread stretch stores nothing, as skipped pages already read back as unread.
        for (std::uint64_t p = 0; read && p < count; ++p) {
            RecordPage(first + p, hash);
        }
        return;
    }
    // One hash for all unread pages lets adjoining unread stretches merge below.
    hash = read ? hash : 0;
    if (!runs.empty() && runs.back().first + runs.back().count == first &&
        runs.back().read == read && runs.back().hash == hash) {
        // The runs adjoin, so no listed page lies between them and listedBefore stays right.
        runs.back().count += count;
        return;
    }
    // RunPages() here still counts only the earlier runs, which is what listedBefore needs.
    runs.push_back({first, count, hash, read, first - RunPages()});
}

// Counts capacity, the memory reserved, and leaves out the region list.
std::size_t Snapshot::MemoryBytes() const {
    return hashes.capacity() * sizeof hashes[0] + readBits.capacity() * sizeof readBits[0] +
           firstPage.capacity() * sizeof firstPage[0] + runs.capacity() * sizeof runs[0];
}
