// Searching one process's memory for a pattern: which bytes are read (the readable
// regions of a scope), how (large chunks, each searched while it is fresh, with the tail
// of one carried into the next so that a hit across two chunks or two adjacent regions is
// found once), and what a hit is (its address, its region, the bytes around it).
#pragma once

#include "inventory/hit_list.h"
#include "inventory/hit_rows.h"
#include "inventory/memory_reader.h"
#include "inventory/region_list.h"
#include "inventory/search_pattern.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Bytes read at once: large enough that a read costs little per byte, small enough to stay
// in the cache while it is searched and to notice Cancel quickly.
constexpr std::size_t kSearchChunkSize = std::size_t{1} << 20;
// A search stops after this many hits and says so, unless it is given a limit of its own.
constexpr std::size_t kSearchHitLimit = 10000;

// A run of addresses [start, end) that a search reads.
struct SearchRange {
    ULONGLONG start = 0;
    ULONGLONG end = 0;
};

// The runs that a search of [low, high) reads: the regions with read access (a mapping
// without any access is a reservation, which holds nothing), and with writableOnly those
// that the process can write too (where the values that a program changes live), adjacent
// ones joined into one run, cut to [low, high).
std::vector<SearchRange> SearchScope(const RegionList& regions, ULONGLONG low, ULONGLONG high,
                                     bool writableOnly = false);

// Where a search looks, as a person chooses it.
struct ScopeRequest {
    enum class Kind {
        Window,       // the 4 GB window at window
        WholeProcess, // every mapping
        Region,       // the one mapping that holds address
        Range,        // [low, high)
    };
    Kind kind = Kind::WholeProcess;
    ULONGLONG window = 0;
    ULONGLONG address = 0;
    ULONGLONG low = 0;
    ULONGLONG high = 0;
    bool writableOnly = false;
};

// The runs of the scope, or the reason it holds nothing to read, for a person: no mapping
// holds the address, the mapping cannot be read (or written, with writableOnly), an empty
// range.
std::string ResolveScope(const RegionList& regions, const ScopeRequest& request,
                         std::vector<SearchRange>* scope);

// The bytes of the runs together.
ULONGLONG ScopeSize(const std::vector<SearchRange>& scope);

// The name of the region that holds the address (a path, "[heap]"), or its kind's name where
// it has none; "" in a gap.
std::string HitRegionName(const RegionList& regions, ULONGLONG address);

// How far a search came.
struct ScanProgress {
    bool limited = false; // there were more hits than a search keeps
    bool cancelled = false;
    bool ended = false; // the process ended (or ran another program) during the search
    ULONGLONG bytesToRead = 0;
    ULONGLONG bytesDone = 0;       // read or found unreadable
    ULONGLONG bytesUnreadable = 0; // pages of the scope that could not be read when their turn came
};

struct SearchOutcome : ScanProgress {
    std::vector<SearchHit> hits; // rising addresses, at most kSearchHitLimit
};

struct FindOutcome : ScanProgress {
    HitList hits;
};

// What the searching thread asks and tells between chunks: whether to stop, how far it is
// (bytes done of bytes to read), and the hits found since it last told (a batch after each
// chunk that found any, so that they can be shown as they come). Any may be left empty.
struct SearchControl {
    std::function<bool()> cancelled;
    std::function<void(ULONGLONG done, ULONGLONG total)> progress;
    std::function<void(std::vector<SearchHit> hits)> hitsFound = nullptr;
};

// Searches the runs of scope through reader. Memory the process never touched is searched as
// the zeros it holds without being read (a pattern of zeros is found there), and a stretch
// that cannot be read is passed over whole. The search stops before its next chunk once
// control.cancelled says so, after limit hits, and at once when the process ends.
SearchOutcome SearchMemory(CMemoryReader& reader, const RegionList& regions,
                           const std::vector<SearchRange>& scope, const SearchPattern& pattern,
                           const SearchControl& control = {}, std::size_t limit = kSearchHitLimit);

// The same search for a window that lists many hits: each hit becomes a row (named from
// regions), up to limit of them, handed over in a batch through rowsFound after each chunk
// that found any, and kept nowhere else. control.hitsFound is not used.
ScanProgress SearchRows(CMemoryReader& reader, std::shared_ptr<const RegionList> regions,
                        const std::vector<SearchRange>& scope, const SearchPattern& pattern,
                        const SearchControl& control, std::size_t limit,
                        const std::function<void(HitRows rows)>& rowsFound);

// The same search, keeping each hit's address and value (for narrowing) and no more, up to
// limit hits.
FindOutcome FindValues(CMemoryReader& reader, const std::vector<SearchRange>& scope,
                       const SearchPattern& pattern, const SearchControl& control = {},
                       std::size_t limit = kHitListLimit);

// A hit at address as SearchMemory gives it: its region's name and the bytes around it,
// read now.
SearchHit DescribeHit(CMemoryReader& reader, const RegionList& regions, ULONGLONG address);
// Hits at the addresses (rising) as DescribeHit gives them, read now in runs of nearby hits
// rather than a read or two each.
HitRows DescribeHits(CMemoryReader& reader, std::shared_ptr<const RegionList> regions,
                     const std::vector<ULONGLONG>& addresses);

// One search of one process, made ready on one thread and run on another: the process's
// regions and an open reader are taken when it is prepared, so running it needs nothing
// of the table.
class CMemorySearch {
public:
    // Prepares a search of the row's process: all of it, or the 4 GB window at window
    // alone. 0, or the codes of CProcessTable::ListRegions (-1 to -4), or -5 when its
    // memory cannot be read by this user.
    LONG Prepare(const CProcessTable& table, LONG process, const SearchPattern& pattern,
                 bool wholeProcess, ULONGLONG window);
    // The same with any scope: -6 when it holds nothing to read, with the reason in *why.
    LONG Prepare(const CProcessTable& table, LONG process, const SearchPattern& pattern,
                 const ScopeRequest& scope, std::string* why);
    ULONGLONG BytesToRead() const { return ScopeSize(m_scope); }
    const RegionList& Regions() const { return m_regions; }

    SearchOutcome Run(const SearchControl& control = {});
    // SearchRows of the search.
    ScanProgress RunForRows(const SearchControl& control, std::size_t limit,
                            const std::function<void(HitRows rows)>& rowsFound);
    FindOutcome RunForValues(const SearchControl& control = {});
    CMemoryReader& Reader() { return m_reader; }
    const std::vector<SearchRange>& Scope() const { return m_scope; }

private:
    CMemoryReader m_reader;
    RegionList m_regions;
    std::vector<SearchRange> m_scope;
    SearchPattern m_pattern;
};
