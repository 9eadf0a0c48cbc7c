/*
 * Takes values found in a process's memory, reads them again and keeps those that pass a test
 * against their earlier value or a given number. Narrow picks the path by the form of the last
 * pass: a list of hits is read in batches of nearby runs, a snapshot segment by segment with one
 * bit for each slot still in play. Both end in Keeps for the decision and store the bytes just
 * read, which are the earlier values of the next pass. TakeValueSnapshot makes the first snapshot,
 * and a snapshot turns into a list once that is smaller. CNarrowing stacks the passes, so that
 * Undo can go back to the one before.
 */
#include "inventory/narrowing.h"

#include "platform/process/process_api.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A name's position here is the numeric value of its NarrowTest: both lookups below cast between
// the two, so this order and the enum's must change together.
constexpr const char* kTestNames[] = {"equal",        "not-equal",    "changed",
                                      "unchanged",    "increased",    "decreased",
                                      "increased-by", "decreased-by", "within"};

// The low bits that a value of this type fills: size 2 gives (1 << 16) - 1 = 0xFFFF. Size 8 is a
// case of its own because shifting a 64-bit number by 64 is undefined.
std::uint64_t Mask(const ValueType& type) {
    return type.size >= 8 ? ~0ull : (1ull << (8 * type.size)) - 1;
}

// Reads [start, start + size) into into: zeros of untouched memory are written (unless into
// holds zeros already), and each stretch that cannot be read is added to unreadable. False
// when the process has ended.
bool ReadSpan(CMemoryReader& reader, ULONGLONG start, std::size_t size, std::uint8_t* into,
              bool zeroed, std::vector<PROCESS_READ_GAP>* unreadable) {
    return reader.ReadSpans({{start, size, into}}, zeroed, unreadable);
}

// Whether [at, at + size) meets a stretch of the list (rising, from *next on, which moves
// past the stretches that end before at).
bool MeetsUnreadable(const std::vector<PROCESS_READ_GAP>& unreadable, std::size_t* next,
                     ULONGLONG at, std::size_t size) {
    // A stretch is passed only once it ends at or before this value. One that the value meets
    // stays current, since the next value may meet it too. Callers must therefore ask in rising
    // order of address.
    while (*next < unreadable.size() && unreadable[*next].End <= at)
        ++*next;
    // Both ends are half-open: with a stretch from 0x2000, a 4-byte value at 0x1FFE meets it
    // (0x2000 < 0x2002), while one at 0x1FFC ends just before it.
    return *next < unreadable.size() && unreadable[*next].Start < at + size;
}

bool Cancelled(const SearchControl& control) {
    return control.cancelled && control.cancelled();
}

// Narrows a list of hits, whose addresses must rise. When it is cancelled or the process ends, the
// outcome holds only the hits judged in the batches before, so its flags have to be looked at
// before kept is used.
NarrowOutcome NarrowHits(CMemoryReader& reader, const HitList& hits, const NarrowRule& rule,
                         const SearchControl& control) {
    NarrowOutcome outcome;
    HitList& kept = outcome.kept.hits;
    kept.type = hits.type;
    const std::size_t size = hits.type.size;
    const std::vector<HitRun> runs = HitRuns(hits);
    kept.addresses.reserve(hits.Count());
    kept.values.reserve(hits.values.size());
    ULONGLONG total = 0;
    for (const HitRun& run : runs)
        total += run.end - run.start;
    // These three live outside the loop so that each batch reuses the memory of the one before.
    std::vector<std::uint8_t> buffer;
    std::vector<PROCESS_READ_SPAN> spans;
    std::vector<PROCESS_READ_GAP> unreadable;
    ULONGLONG done = 0;
    for (std::size_t first = 0; first < runs.size();) {
        if (Cancelled(control)) {
            outcome.cancelled = true;
            return outcome;
        }
        // The runs read together: up to kNarrowBatchBytes of them, one at least.
        std::size_t last = first;
        std::size_t bytes = 0;
        // The first run is taken whatever its size, otherwise a run larger than the batch limit
        // would leave last at first and the loop would never advance.
        while (
            last < runs.size() &&
            (last == first || bytes + (runs[last].end - runs[last].start) <= kNarrowBatchBytes)) {
            bytes += static_cast<std::size_t>(runs[last].end - runs[last].start);
            ++last;
        }
        // The buffer has to grow before the spans are built, because they point into it and a
        // resize may move it.
        if (buffer.size() < bytes)
            buffer.resize(bytes);
        spans.clear();
        // The runs are packed back to back in the buffer, and spans[r - first] belongs to runs[r],
        // which the loop over the hits relies on.
        for (std::size_t r = first, at = 0; r < last; ++r) {
            const auto length = static_cast<std::size_t>(runs[r].end - runs[r].start);
            spans.push_back({runs[r].start, length, buffer.data() + at});
            at += length;
        }
        unreadable.clear();
        // Passed as not zeroed: after the first batch the buffer still holds older bytes, so
        // untouched memory must be written out as zeros.
        if (!reader.ReadSpans(spans, false, &unreadable)) {
            outcome.ended = true;
            return outcome;
        }
        // The runs rise, and so do the stretches that could not be read.
        std::size_t next = 0;
        for (std::size_t r = first; r < last; ++r) {
            const HitRun& run = runs[r];
            const auto* read = static_cast<const std::uint8_t*>(spans[r - first].Buffer);
            for (std::size_t i = run.first; i < run.last; ++i) {
                const ULONGLONG address = hits.addresses[i];
                // The hit's place in its run's bytes: a hit at 0x1010 in a run from 0x1000 is 16
                // bytes in.
                const std::uint8_t* now = read + (address - run.start);
                const bool lost =
                    !unreadable.empty() && MeetsUnreadable(unreadable, &next, address, size);
                // Whether the bytes were lost is settled first, since the buffer holds nothing
                // meaningful for a stretch that was not read.
                if (!lost && Keeps(hits.type, rule, hits.Value(i), now)) {
                    kept.addresses.push_back(address);
                    // The value just read replaces the old one, so the next pass compares with
                    // this pass and not with the first search.
                    kept.values.insert(kept.values.end(), now, now + size);
                } else {
                    // A hit that could not be read is dropped like one that failed the test, but
                    // is also counted, so the two can be told apart.
                    outcome.unreadable += lost ? 1 : 0;
                    outcome.dropped.push_back(address);
                }
            }
        }
        done += bytes;
        first = last;
        if (control.progress)
            control.progress(done, total);
    }
    return outcome;
}

// The bits of slots [from, to) that meet a stretch that cannot be read, cleared.
void DropUnreadable(CValueSnapshot::Segment& segment, std::size_t valueSize, std::size_t step,
                    const std::vector<PROCESS_READ_GAP>& unreadable) {
    for (const PROCESS_READ_GAP& range : unreadable) {
        // Slots whose bytes [slot * step, slot * step + valueSize) meet the range.
        const ULONGLONG low = range.Start - segment.start;
        const ULONGLONG high = range.End - segment.start;
        // The first slot whose last byte reaches low, rounded up. With step 4, 8-byte values and
        // low 4096 it is (4096 + 1 - 8 + 3) / 4 = 1023, whose bytes 4092 to 4099 cross into the
        // range; slot 1022 ends at 4096 and stays. Near the segment's start the subtraction would
        // wrap below zero, so slot 0 is taken.
        const std::size_t first =
            low + 1 < valueSize ? 0
                                : static_cast<std::size_t>((low + 1 - valueSize + step - 1) / step);
        // One past the last slot that starts before high: high 8192 with step 4 gives 2048. It is
        // capped because the segment's last bytes may be too few to start a whole value.
        const std::size_t last = std::min<std::size_t>(
            segment.slotCount, static_cast<std::size_t>((high + step - 1) / step));
        for (std::size_t slot = first; slot < last; ++slot)
            segment.alive[slot / 64] &= ~(1ull << (slot % 64));
    }
}

// Counts whole words, so the bits past a segment's slotCount must be 0; TakeValueSnapshot clears
// them and later passes only clear more.
std::size_t CountAlive(const std::vector<std::uint64_t>& alive) {
    std::size_t count = 0;
    for (const std::uint64_t word : alive)
        count += static_cast<std::size_t>(std::popcount(word));
    return count;
}

// Narrows a snapshot into a new one and leaves before as it was, which is what lets Undo return to
// it; both are in memory meanwhile. An early return leaves kept unfilled. At the end a list is
// weighed by its cost per value: 4-byte values take 8 + 4 = 12 bytes each with their address.
NarrowOutcome NarrowSnapshot(CMemoryReader& reader, const CValueSnapshot& before,
                             const NarrowRule& rule, const SearchControl& control) {
    NarrowOutcome outcome;
    const ValueType& type = before.Type();
    const std::size_t step = before.Step();
    auto after = std::make_shared<CValueSnapshot>(type, step, before.PageSize());
    ULONGLONG total = 0;
    for (const CValueSnapshot::Segment& segment : before.Segments())
        total += segment.bytes.Size();
    ULONGLONG done = 0;
    std::size_t count = 0;
    std::vector<PROCESS_READ_GAP> unreadable;
    for (const CValueSnapshot::Segment& old : before.Segments()) {
        CValueSnapshot::Segment segment;
        segment.start = old.start;
        segment.slotCount = old.slotCount;
        segment.bytes = CBulkMemory(old.bytes.Size());
        if (segment.bytes.Data() == nullptr) {
            outcome.outOfMemory = true;
            return outcome;
        }
        // Starts from the slots that survived so far; bits are only ever cleared from here on, so
        // a dropped value cannot come back.
        segment.alive = old.alive;
        unreadable.clear();
        // The whole segment is read however few slots are left, in chunks so that a cancel is
        // noticed between them.
        for (std::size_t at = 0; at < old.bytes.Size(); at += kSearchChunkSize) {
            if (Cancelled(control)) {
                outcome.cancelled = true;
                return outcome;
            }
            const std::size_t piece = std::min(kSearchChunkSize, old.bytes.Size() - at);
            if (!ReadSpan(reader, old.start + at, piece, segment.bytes.Data() + at,
                          segment.bytes.Fresh(), &unreadable)) {
                outcome.ended = true;
                return outcome;
            }
            done += piece;
            if (control.progress)
                control.progress(done, total);
        }
        const std::size_t before_count = CountAlive(segment.alive);
        // Done once the whole segment is read, because a value may straddle two chunks. Lost slots
        // go before the comparison, which would otherwise judge bytes that were never read.
        DropUnreadable(segment, type.size, step, unreadable);
        const std::size_t readable = CountAlive(segment.alive);
        outcome.unreadable += before_count - readable;
        const std::uint8_t* was = old.bytes.Data();
        const std::uint8_t* now = segment.bytes.Data();
        for (std::size_t word = 0; word < segment.alive.size(); ++word) {
            std::uint64_t bits = segment.alive[word];
            // Visits only the set bits: left & (left - 1) removes the lowest one each time. Bit 3
            // of word 1 is slot 67, which with step 4 lies 268 bytes into the segment. Failures
            // are cleared in bits, so the walk over left is not disturbed.
            for (std::uint64_t left = bits; left != 0; left &= left - 1) {
                const std::size_t slot =
                    word * 64 + static_cast<std::size_t>(std::countr_zero(left));
                if (!Keeps(type, rule, was + slot * step, now + slot * step))
                    bits &= ~(1ull << (slot % 64));
            }
            segment.alive[word] = bits;
            count += static_cast<std::size_t>(std::popcount(bits));
        }
        after->Segments().push_back(std::move(segment));
    }
    after->SetCount(count);
    // The map's marks, a page each however many values: what is left, and what this pass
    // emptied.
    outcome.dropped = after->FindPages(&before);
    // Once a list of the values left takes less memory than the snapshot, a list it is.
    if (count <= kHitListLimit && count * (sizeof(ULONGLONG) + type.size) < after->MemoryBytes())
        outcome.kept.hits = after->ToHits();
    else
        outcome.kept.snapshot = std::move(after);
    return outcome;
}

} // namespace

const char* NarrowTestName(NarrowTest test) {
    // The value is not checked, so test must be one of the named tests.
    return kTestNames[static_cast<int>(test)];
}

std::optional<NarrowTest> NarrowTestNamed(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kTestNames)); ++i) {
        if (name == kTestNames[i])
            return static_cast<NarrowTest>(i);
    }
    return std::nullopt;
}

// How many numbers the test needs from the user: MakeNarrowRule parses value when it is 1 or more,
// and high as well when it is 2.
int NarrowTestValues(NarrowTest test) {
    switch (test) {
    case NarrowTest::Equal:
    case NarrowTest::NotEqual:
    case NarrowTest::IncreasedBy:
    case NarrowTest::DecreasedBy:
        return 1;
    case NarrowTest::Within:
        return 2;
    default:
        return 0;
    }
}

// Returns "" when the rule is ready, otherwise the reason for a person. The rule is reset first
// and filled step by step, so after a refusal it may be half filled and is not to be used.
std::string MakeNarrowRule(const ValueType& type, NarrowTest test, std::string_view value,
                           std::string_view high, std::optional<double> tolerance,
                           NarrowRule* rule) {
    *rule = {};
    rule->test = test;
    const int values = NarrowTestValues(test);
    if (!type.IsNumber() && test != NarrowTest::Changed && test != NarrowTest::Unchanged)
        return "hits of text or bytes can only be narrowed to those that changed or stayed";
    if (values >= 1) {
        if (std::string refusal = ParseNumber(type, value, &rule->value); !refusal.empty())
            return refusal;
    }
    if (values == 2) {
        if (std::string refusal = ParseNumber(type, high, &rule->high); !refusal.empty())
            return refusal;
        // Compared in the type's own kind: as unsigned numbers, a signed range from -1 to 5 would
        // look upside down. Equal bounds pass and stand for a single value.
        const bool upsideDown = type.kind == ValueKind::Float    ? rule->high.f < rule->value.f
                                : type.kind == ValueKind::Signed ? rule->high.s < rule->value.s
                                                                 : rule->high.u < rule->value.u;
        if (upsideDown)
            return "the range ends below where it begins";
    }
    if (type.kind == ValueKind::Float && values == 1) {
        // Without a tolerance from the caller, one is derived from the text of value, so how the
        // number was written matters and not just its size.
        rule->tolerance = tolerance.value_or(HalfLastDigit(value));
        // Written as !(x >= 0) so that NaN is refused too, which x < 0 would let through. An
        // infinite tolerance would make every finite number equal.
        if (!(rule->tolerance >= 0) || !std::isfinite(rule->tolerance))
            return "the tolerance is a number of 0 or more";
    }
    return "";
}

bool Keeps(const ValueType& type, const NarrowRule& rule, const std::uint8_t* before,
           const std::uint8_t* now) {
    switch (rule.test) {
    case NarrowTest::Changed:
        // Compared as bytes, which also serves text. For floats this means that 0.0 turning into
        // -0.0 is a change, while a NaN with the same bits is not.
        return std::memcmp(before, now, type.size) != 0;
    case NarrowTest::Unchanged:
        return std::memcmp(before, now, type.size) == 0;
    default:
        break;
    }
    if (!type.IsNumber())
        return false;
    const ValueNumber was = ReadValue(type, before);
    const ValueNumber is = ReadValue(type, now);
    const bool isFloat = type.kind == ValueKind::Float;
    const bool isSigned = type.kind == ValueKind::Signed;
    switch (rule.test) {
    case NarrowTest::Equal:
    case NarrowTest::NotEqual: {
        // Integers are compared in the type's width alone: for a 1-byte type, 0xFF and a
        // sign-extended -1 are equal. A float that is NaN is never within the tolerance, so it
        // counts as not equal.
        const bool equal = isFloat ? std::fabs(is.f - rule.value.f) <= rule.tolerance
                                   : (is.u & Mask(type)) == (rule.value.u & Mask(type));
        return equal == (rule.test == NarrowTest::Equal);
    }
    case NarrowTest::Increased:
        // A NaN on either side makes the float comparison false, so such a value has neither
        // increased nor decreased.
        return isFloat ? is.f > was.f : isSigned ? is.s > was.s : is.u > was.u;
    case NarrowTest::Decreased:
        return isFloat ? is.f < was.f : isSigned ? is.s < was.s : is.u < was.u;
    case NarrowTest::IncreasedBy:
    case NarrowTest::DecreasedBy: {
        const bool up = rule.test == NarrowTest::IncreasedBy;
        if (isFloat)
            return std::fabs((up ? is.f - was.f : was.f - is.f) - rule.value.f) <= rule.tolerance;
        // In the width's own arithmetic, as the program's add or subtract wraps.
        const std::uint64_t change = up ? is.u - was.u : was.u - is.u;
        // The mask makes the wrap come out right: a 1-byte value that goes from 250 to 4 has
        // increased by 10, since (4 - 250) & 0xFF is 10.
        return (change & Mask(type)) == (rule.value.u & Mask(type));
    }
    case NarrowTest::Within:
        // Both bounds belong to the range, and floats get no tolerance here.
        return isFloat    ? is.f >= rule.value.f && is.f <= rule.high.f
               : isSigned ? is.s >= rule.value.s && is.s <= rule.high.s
                          : is.u >= rule.value.u && is.u <= rule.high.u;
    default:
        return false;
    }
}

// Groups hits so that near ones share a read; each run has the hits [first, last) and the
// addresses [start, end). Addresses must rise. Two 4-byte hits at 0x1000 and 0x1002 become one run
// [0x1000, 0x1006).
std::vector<HitRun> HitRuns(const HitList& hits) {
    std::vector<HitRun> runs;
    const std::size_t size = hits.type.size;
    for (std::size_t i = 0; i < hits.Count(); ++i) {
        const ULONGLONG at = hits.addresses[i];
        if (!runs.empty()) {
            HitRun& run = runs.back();
            // The second condition keeps a joined run within one search chunk, however densely the
            // hits lie.
            if (at < run.end + kNarrowRunGap && at + size - run.start <= kSearchChunkSize) {
                run.last = i + 1;
                run.end = std::max(run.end, at + size);
                continue;
            }
        }
        runs.push_back({i, i + 1, at, at + size});
    }
    return runs;
}

// Copies the scope's memory with every readable slot in play, one segment for each range. The
// snapshot is set even when this returns early, then empty or with only the finished segments, so
// the outcome's flags must be checked first.
SnapshotOutcome TakeValueSnapshot(CMemoryReader& reader, const std::vector<SearchRange>& scope,
                                  const ValueType& type, std::size_t step,
                                  const SearchControl& control) {
    SnapshotOutcome outcome;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    outcome.snapshot = std::make_shared<CValueSnapshot>(type, step, system.dwPageSize);
    outcome.bytesToRead = ScopeSize(scope);
    // Checked before any segment is allocated, so a scope that is too large costs nothing.
    if (outcome.bytesToRead > kValueSnapshotLimit) {
        outcome.tooLarge = true;
        return outcome;
    }
    std::size_t count = 0;
    std::vector<PROCESS_READ_GAP> unreadable;
    for (const SearchRange& range : scope) {
        CValueSnapshot::Segment segment;
        segment.start = range.start;
        const auto size = static_cast<std::size_t>(range.end - range.start);
        segment.bytes = CBulkMemory(size);
        if (segment.bytes.Data() == nullptr) {
            outcome.outOfMemory = true;
            return outcome;
        }
        segment.slotCount = SlotCount(size, type.size, step);
        // One bit for each slot, rounded up to whole words, with the spare bits of the last word
        // cleared: 100 slots take two words, the second holding 36 set bits. Without that,
        // counting and narrowing would take in slots past the segment's end. With no slots the
        // vector is empty and back() is not reached.
        segment.alive.assign((segment.slotCount + 63) / 64, ~0ull);
        if (segment.slotCount % 64 != 0)
            segment.alive.back() = (1ull << (segment.slotCount % 64)) - 1;
        unreadable.clear();
        for (std::size_t at = 0; at < size; at += kSearchChunkSize) {
            if (Cancelled(control)) {
                outcome.cancelled = true;
                return outcome;
            }
            const std::size_t piece = std::min(kSearchChunkSize, size - at);
            // Marks where this chunk's stretches begin in the list, so that those of earlier
            // chunks are not added to bytesUnreadable again.
            const std::size_t before = unreadable.size();
            if (!ReadSpan(reader, range.start + at, piece, segment.bytes.Data() + at,
                          segment.bytes.Fresh(), &unreadable)) {
                outcome.ended = true;
                return outcome;
            }
            for (std::size_t k = before; k < unreadable.size(); ++k)
                outcome.bytesUnreadable += unreadable[k].End - unreadable[k].Start;
            outcome.bytesDone += piece;
            if (control.progress)
                control.progress(outcome.bytesDone, outcome.bytesToRead);
        }
        DropUnreadable(segment, type.size, step, unreadable);
        count += CountAlive(segment.alive);
        outcome.snapshot->Segments().push_back(std::move(segment));
    }
    outcome.snapshot->SetCount(count);
    outcome.snapshot->FindPages();
    return outcome;
}

NarrowOutcome Narrow(CMemoryReader& reader, const NarrowPass& pass, const NarrowRule& rule,
                     const SearchControl& control) {
    // A pass with a snapshot is narrowed from it, and its list of hits is then ignored.
    if (pass.snapshot)
        return NarrowSnapshot(reader, *pass.snapshot, rule, control);
    return NarrowHits(reader, pass.hits, rule, control);
}

CNarrowing::~CNarrowing() {
    // The passes go first, so that this object no longer holds any snapshot when the kept memory
    // is freed.
    m_passes.clear();
    FreeKeptBulkMemory();
}

void CNarrowing::Start(NarrowPass first) {
    m_passes.clear();
    m_dropped.clear();
    m_passes.push_back(std::move(first));
}

void CNarrowing::Clear() {
    m_passes.clear();
    m_dropped.clear();
    FreeKeptBulkMemory();
}

// The outcome's flags are not looked at here, so the caller decides whether one that was cancelled
// or cut short belongs on the stack. m_dropped describes the newest pass alone.
void CNarrowing::Add(NarrowOutcome outcome) {
    m_passes.push_back(std::move(outcome.kept));
    m_dropped = std::move(outcome.dropped);
}

// The dropped addresses are cleared even when there is nothing to undo; those of earlier passes
// were not kept and do not come back.
void CNarrowing::Undo() {
    if (CanUndo())
        m_passes.pop_back();
    m_dropped.clear();
}
