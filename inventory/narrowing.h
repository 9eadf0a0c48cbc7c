// Narrowing: keeping from the hits of the pass before those whose value now passes a test
// (equal or not to a value, changed or not since that pass, increased or decreased, by an
// amount or any, within a range). Each pass reads again only the hits it keeps or drops, in
// runs of nearby hits, through the one reader; a pass from a value snapshot reads again the
// memory it holds. The passes are kept, so that the last can be undone.
#pragma once

#include "inventory/hit_list.h"
#include "inventory/memory_search.h"
#include "inventory/value_snapshot.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class NarrowTest {
    Equal,
    NotEqual,
    Changed,
    Unchanged,
    Increased,
    Decreased,
    IncreasedBy,
    DecreasedBy,
    Within,
};

// "equal", "not-equal", "changed", "unchanged", "increased", "decreased", "increased-by",
// "decreased-by", "within"; and back (nothing for any other name).
const char* NarrowTestName(NarrowTest test);
std::optional<NarrowTest> NarrowTestNamed(std::string_view name);
// Whether the test takes a value (one: equal, not-equal, the amounts; two: within).
int NarrowTestValues(NarrowTest test);

struct NarrowRule {
    NarrowTest test = NarrowTest::Changed;
    ValueNumber value;    // Equal, NotEqual, the amount of IncreasedBy/DecreasedBy, Within's low
    ValueNumber high;     // Within
    double tolerance = 0; // floats: how far from value (or the amount) still counts as equal
};

// The rule for values of the type from the values as typed (a float's tolerance, when none
// is given, half a unit of the last digit typed); the reason it cannot be used, or "": a
// value that is none, a test of size on text or bytes, which only change or stay.
std::string MakeNarrowRule(const ValueType& type, NarrowTest test, std::string_view value,
                           std::string_view high, std::optional<double> tolerance,
                           NarrowRule* rule);

// Whether a value that read before and reads now passes the rule.
bool Keeps(const ValueType& type, const NarrowRule& rule, const std::uint8_t* before,
           const std::uint8_t* now);

// Hits near enough to be read in one piece: a read costs about as much as copying this many
// bytes, so that reading across a gap up to it is cheaper than a read more.
constexpr ULONGLONG kNarrowRunGap = 16 * 1024;

// The runs of hits read together: so many bytes of them, which a pass holds at once.
constexpr std::size_t kNarrowBatchBytes = kSearchChunkSize;

// A run of hits read in one piece: hits [first, last) of the list, bytes [start, end).
struct HitRun {
    std::size_t first = 0;
    std::size_t last = 0;
    ULONGLONG start = 0;
    ULONGLONG end = 0;
};
// The runs of a list: hits less than kNarrowRunGap apart, up to kSearchChunkSize bytes a run.
std::vector<HitRun> HitRuns(const HitList& hits);

// What one pass kept: a hit list, or while the values are many, a value snapshot.
struct NarrowPass {
    HitList hits;
    std::shared_ptr<const CValueSnapshot> snapshot;

    bool IsSnapshot() const { return snapshot != nullptr; }
    std::size_t Count() const { return snapshot ? snapshot->Count() : hits.Count(); }
    const ValueType& Type() const { return snapshot ? snapshot->Type() : hits.type; }
};

struct NarrowOutcome {
    NarrowPass kept;
    // What this pass dropped, for the map (rising): the hits of a hit list; from a snapshot,
    // one address for each page whose values in the running it dropped every one of (see
    // CValueSnapshot::FindPages), since they may be millions.
    std::vector<ULONGLONG> dropped;
    std::size_t unreadable = 0; // values dropped since they could no longer be read
    bool cancelled = false;     // stopped: nothing of the pass is to be used
    bool ended = false;         // the process ended: likewise
    bool outOfMemory = false;   // no memory for the values of a snapshot's pass: likewise
};

// The first pass without a known value: every value of the type at each multiple of step in
// the runs of scope (writable memory), as it is now.
struct SnapshotOutcome : ScanProgress {
    std::shared_ptr<CValueSnapshot> snapshot;
    bool tooLarge = false;    // the scope holds more than kValueSnapshotLimit: nothing was read
    bool outOfMemory = false; // no memory for the values: nothing of it is to be used
};
// The most memory a first pass without a value reads: its values and their bits are held in
// memory (a bit a value is 1/32 of the bytes for 4-byte values, 1/8 at every byte), so a
// larger scope is refused; a region or a window narrows it.
constexpr ULONGLONG kValueSnapshotLimit = ULONGLONG{8} << 30;
SnapshotOutcome TakeValueSnapshot(CMemoryReader& reader, const std::vector<SearchRange>& scope,
                                  const ValueType& type, std::size_t step,
                                  const SearchControl& control = {});

// Narrows a pass by the rule, reading the values again through reader.
NarrowOutcome Narrow(CMemoryReader& reader, const NarrowPass& pass, const NarrowRule& rule,
                     const SearchControl& control = {});

// The passes of one narrowing, first to last. The memory of the snapshots' passes is kept
// for the next pass while the narrowing lasts, and given back when it ends.
class CNarrowing {
public:
    CNarrowing() = default;
    ~CNarrowing();
    CNarrowing(const CNarrowing&) = delete;
    CNarrowing& operator=(const CNarrowing&) = delete;
    void Start(NarrowPass first);
    // Ends it: no passes.
    void Clear();
    bool IsStarted() const { return !m_passes.empty(); }
    const NarrowPass& Current() const { return m_passes.back(); }
    std::size_t Passes() const { return m_passes.size(); }
    // Adds the outcome of a pass that was not cut short (cancelled, ended, out of memory).
    void Add(NarrowOutcome outcome);
    bool CanUndo() const { return m_passes.size() > 1; }
    // Back to the pass before; what the undone pass dropped is no longer known.
    void Undo();
    // What the last pass dropped.
    const std::vector<ULONGLONG>& Dropped() const { return m_dropped; }

private:
    std::vector<NarrowPass> m_passes;
    std::vector<ULONGLONG> m_dropped;
};
