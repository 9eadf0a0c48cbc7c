// What changed between two snapshots (or a snapshot and now), compared by address: for each
// page, whether it was mapped or unmapped since, replaced by another mapping, had its access
// changed, or its contents; for each region, whether it is new, gone, replaced, grown,
// shrunk, changed its access, and how many of its pages were written; and the changed pages
// counted by the kind of their region.
#pragma once

#include "inventory/snapshot.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class PageChange : std::uint8_t {
    None,            // unmapped at both times
    NewlyMapped,     // unmapped before, mapped now
    Unmapped,        // mapped before, unmapped now
    AccessChanged,   // mapped at both times with different access
    ContentsChanged, // read at both times, and the hashes differ
    Unchanged,       // read at both times, the same hash
    Unknown,         // mapped at both times, but unread at one of them
    Replaced,        // mapped at both times by mappings of another kind, name, file or offset
};
constexpr int kPageChangeCount = 8;

// "unmapped at both times", "newly mapped", "unmapped", "access changed", "contents changed",
// "unchanged", "unknown (unread at one time)", "replaced".
const char* PageChangeName(PageChange change);

// A stretch of pages with the same change.
struct ChangeRun {
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    PageChange change = PageChange::None;
};

// One region of either time that changed, or that did not.
struct RegionChange {
    Region region;         // as it is now, or as it was for a gone region
    std::string oldAccess; // the access of its pages before, where it differs
    bool isNew = false;    // none of its pages was mapped before
    bool gone = false;     // none of its pages is mapped now
    bool grown = false;    // some of its pages were not mapped before
    bool shrunk = false;   // a region it was part of lost pages
    bool replaced = false; // every page of it that was mapped before was another mapping's
    ULONGLONG newPages = 0, unmappedPages = 0, accessPages = 0, writtenPages = 0, unknownPages = 0,
              replacedPages = 0;

    bool Changed() const {
        return isNew || gone || grown || shrunk || replacedPages != 0 || accessPages != 0 ||
               writtenPages != 0;
    }
    // Its changes in a few words: "new", "gone", "replaced" (every page of it that was mapped
    // before was another mapping's) or "replaced 2 pages", "grown 2 pages", "shrunk",
    // "access r--p->rw-p", "written 3 pages", joined by ", "; "" when unchanged.
    std::string Words() const;
};

struct SnapshotComparison {
    DWORD pageSize = 4096;
    std::vector<ChangeRun> runs;       // rising, every mapped page of either time
    std::vector<RegionChange> regions; // rising by start: the regions of now and the gone ones
    // Pages by the kind of their region (now, or before for unmapped pages) and change.
    std::array<std::array<ULONGLONG, kPageChangeCount>, kRegionKindCount> counts{};

    // The change of the page at address.
    PageChange At(ULONGLONG address) const;
    // The region of now that holds the address, or else the gone region that held it; null
    // in a gap of both times.
    const RegionChange* RegionAt(ULONGLONG address) const;
    // All pages of one change, over every kind.
    ULONGLONG Count(PageChange change) const;
};

// Compares two snapshots taken with the same page size (false otherwise, with why).
bool CompareSnapshots(const Snapshot& before, const Snapshot& after, SnapshotComparison* out,
                      std::string* why);
