#include "inventory/memory_search.h"

#include "inventory/address_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// A hit's context is read a page at a time where it lies outside the chunk searched.
constexpr ULONGLONG kPage = 4096;
// Hits described together are read in one run across gaps up to this (a read costs about as
// much as copying this many bytes).
constexpr ULONGLONG kDescribeRunGap = 16 * 1024;

// Finds the pattern in a buffer: a memchr scan for the pattern's byte that is rarest in
// the buffer's first bytes (of those that must be equal), each candidate then compared
// whole. For plain bytes memmem takes over where that byte turns out common, which keeps
// memory full of it (zero pages, say) from costing a call per byte. Text without case looks
// for either case of its anchor byte; a float is compared value by value with its range.
// Only hits at a multiple of the pattern's alignment count.
class Matcher {
public:
    explicit Matcher(const SearchPattern& pattern)
        : m_pattern(pattern),
          m_plain(!pattern.HasWildcards() && !pattern.IgnoresCase() && !pattern.IsRange()) {}

    // Calls found(offset) for each match in [data, data + size), rising, until it returns
    // false; data[0] lies at the address base.
    template <typename Found>
    void Find(const BYTE* data, std::size_t size, ULONGLONG base, Found&& found) const {
        const std::size_t n = m_pattern.Size();
        if (size < n)
            return;
        const std::size_t step = m_pattern.alignment;
        auto aligned = [&](std::size_t offset) { return step <= 1 || (base + offset) % step == 0; };
        if (m_pattern.IsRange()) {
            FindInRange(data, size, base, found);
            return;
        }
        const std::size_t anchor = RarestByte(data, size);
        const BYTE wanted = m_pattern.bytes[anchor];
        const BYTE other = m_pattern.IgnoresCase() ? m_pattern.otherCase[anchor] : wanted;
        // Candidates: the anchor's byte at offset + anchor, for offset in [0, size - n].
        const BYTE* scan = data + anchor;
        const BYTE* last = data + (size - n) + anchor;
        const BYTE* nextOther = nullptr; // the next byte of the other case from scan on
        std::size_t candidates = 0;
        while (scan <= last) {
            const auto left = static_cast<std::size_t>(last - scan) + 1;
            const BYTE* hit = static_cast<const BYTE*>(std::memchr(scan, wanted, left));
            if (other != wanted) {
                if (nextOther == nullptr || nextOther < scan)
                    nextOther = static_cast<const BYTE*>(std::memchr(scan, other, left));
                if (nextOther != nullptr && (hit == nullptr || nextOther < hit))
                    hit = nextOther;
            }
            if (hit == nullptr)
                return;
            const BYTE* start = hit - anchor;
            const auto offset = static_cast<std::size_t>(start - data);
            if (aligned(offset) && Matches(start) && !found(offset))
                return;
            scan = hit + 1;
            const auto scanned = static_cast<std::size_t>(scan - data);
            if (m_plain && ++candidates > kFewCandidates && candidates * kCommonGap > scanned) {
                FindWithMemmem(data, offset + 1, size, aligned, found);
                return;
            }
        }
    }

private:
    // The bytes looked at to choose the anchor, and when an anchor is common: more than
    // this many candidates, less than this many bytes apart on average.
    static constexpr std::size_t kSample = 4096;
    static constexpr std::size_t kFewCandidates = 256;
    static constexpr std::size_t kCommonGap = 64;

    // The index of the pattern's byte that must be equal and is seen least often (in either
    // case) in the buffer's first kSample bytes.
    std::size_t RarestByte(const BYTE* data, std::size_t size) const {
        std::size_t counts[256] = {};
        for (std::size_t i = 0; i < std::min(size, kSample); ++i)
            ++counts[data[i]];
        auto seen = [&](std::size_t k) {
            const BYTE byte = m_pattern.bytes[k];
            const BYTE other = m_pattern.IgnoresCase() ? m_pattern.otherCase[k] : byte;
            return counts[byte] + (other != byte ? counts[other] : 0);
        };
        std::size_t rarest = m_pattern.Size();
        for (std::size_t k = 0; k < m_pattern.Size(); ++k) {
            if (m_pattern.fixed[k] && (rarest == m_pattern.Size() || seen(k) < seen(rarest)))
                rarest = k;
        }
        return rarest;
    }

    template <typename Aligned, typename Found>
    void FindWithMemmem(const BYTE* data, std::size_t from, std::size_t size,
                        const Aligned& aligned, Found& found) const {
        const std::size_t n = m_pattern.Size();
        const BYTE* at = data + from;
        const BYTE* end = data + size;
        while (static_cast<std::size_t>(end - at) >= n) {
            const void* hit =
                memmem(at, static_cast<std::size_t>(end - at), m_pattern.bytes.data(), n);
            if (hit == nullptr)
                return;
            at = static_cast<const BYTE*>(hit);
            const auto offset = static_cast<std::size_t>(at - data);
            if (aligned(offset) && !found(offset))
                return;
            ++at;
        }
    }

    // Every value of the float type in the buffer (at each byte, or each aligned one) within
    // the pattern's range; NaN is within none.
    template <typename Found>
    void FindInRange(const BYTE* data, std::size_t size, ULONGLONG base, Found& found) const {
        const std::size_t n = m_pattern.Size();
        const std::size_t step = std::max<std::size_t>(m_pattern.alignment, 1);
        std::size_t offset = static_cast<std::size_t>((step - base % step) % step);
        for (; offset + n <= size; offset += step) {
            const double value = ReadValue(m_pattern.type, data + offset).f;
            if (value >= m_pattern.low && value <= m_pattern.high && !found(offset))
                return;
        }
    }

    bool Matches(const BYTE* at) const {
        if (m_plain)
            return std::memcmp(at, m_pattern.bytes.data(), m_pattern.Size()) == 0;
        if (m_pattern.IgnoresCase()) {
            // Each character in one case or the other, whole.
            std::size_t k = 0;
            for (const std::uint8_t length : m_pattern.characters) {
                if (std::memcmp(at + k, m_pattern.bytes.data() + k, length) != 0 &&
                    std::memcmp(at + k, m_pattern.otherCase.data() + k, length) != 0)
                    return false;
                k += length;
            }
            return true;
        }
        for (std::size_t k = 0; k < m_pattern.Size(); ++k) {
            if (m_pattern.fixed[k] && at[k] != m_pattern.bytes[k])
                return false;
        }
        return true;
    }

    const SearchPattern& m_pattern;
    bool m_plain;
};

// Whether a search reads the region's bytes: it has read access and is not a reservation,
// which holds nothing.
bool IsSearched(const Region& region) {
    return region.access[0] == 'r' && region.kind != RegionKind::Reserved;
}

// The bytes around a hit at address (kSearchContextSize of them from ContextStart(address) on),
// taken from the chunk (valid bytes from base on) where it holds them, else read a page at a
// time, so that a page that cannot be read (the last page of the mapping before, which may be
// a kernel page no other process may read, or one that is not mapped at all) leaves only its
// own bytes unread; bit k of the result says byte k was read.
std::uint16_t TakeContext(CMemoryReader& reader, const RegionList& regions, const BYTE* chunk,
                          ULONGLONG base, std::size_t valid, ULONGLONG address, BYTE* context) {
    const ULONGLONG start = ContextStart(address);
    std::fill_n(context, kSearchContextSize, 0);
    std::uint16_t read = 0;
    const ULONGLONG end = start + kSearchContextSize;
    for (ULONGLONG at = start; at < end;) {
        const ULONGLONG pieceEnd = std::min(end, (at | (kPage - 1)) + 1);
        const auto offset = static_cast<std::size_t>(at - start);
        const auto length = static_cast<std::size_t>(pieceEnd - at);
        BYTE* into = context + offset;
        std::size_t got = 0;
        if (chunk != nullptr && at >= base && pieceEnd <= base + valid) {
            std::memcpy(into, chunk + (at - base), length);
            got = length;
        } else if (const Region* region = regions.At(at);
                   region != nullptr && IsSearched(*region)) {
            got = reader.Read(at, into, length);
        }
        for (std::size_t k = 0; k < got; ++k)
            read = static_cast<std::uint16_t>(read | 1U << (offset + k));
        at = pieceEnd;
    }
    return read;
}

// The same into a hit.
void TakeContext(CMemoryReader& reader, const RegionList& regions, const BYTE* chunk,
                 ULONGLONG base, std::size_t valid, SearchHit* hit) {
    BYTE context[kSearchContextSize];
    const std::uint16_t read =
        TakeContext(reader, regions, chunk, base, valid, hit->address, context);
    SetContext(hit, context, read);
}

} // namespace

std::string HitRegionName(const RegionList& regions, ULONGLONG address) {
    const Region* region = regions.At(address);
    if (region == nullptr)
        return "";
    return region->name.empty() ? RegionKindName(region->kind) : region->name;
}

std::vector<SearchRange> SearchScope(const RegionList& regions, ULONGLONG low, ULONGLONG high,
                                     bool writableOnly) {
    std::vector<SearchRange> scope;
    for (const Region& region : regions.regions) {
        if (!IsSearched(region) || (writableOnly && region.access[1] != 'w'))
            continue;
        const ULONGLONG start = std::max(region.start, low);
        const ULONGLONG end = std::min(region.end, high);
        if (start >= end)
            continue;
        if (!scope.empty() && scope.back().end == start)
            scope.back().end = end;
        else
            scope.push_back({start, end});
    }
    return scope;
}

ULONGLONG ScopeSize(const std::vector<SearchRange>& scope) {
    ULONGLONG total = 0;
    for (const SearchRange& range : scope)
        total += range.end - range.start;
    return total;
}

namespace {

// Reads the runs of scope chunk by chunk and finds the pattern in each; onHit(address,
// buffer, base, valid) takes each hit (buffer holds valid bytes from the address base on)
// and returns false to stop the search as limited, and afterChunk() follows each chunk.
template <typename OnHit, typename AfterChunk>
void ScanScope(CMemoryReader& reader, const std::vector<SearchRange>& scope,
               const SearchPattern& pattern, const SearchControl& control, ScanProgress& outcome,
               OnHit&& onHit, AfterChunk&& afterChunk) {
    outcome.bytesToRead = ScopeSize(scope);
    const std::size_t n = pattern.Size();
    if (n == 0)
        return;
    const Matcher matcher(pattern);
    // A pattern that matches zeros is found all over untouched memory, which is searched as
    // the zeros it holds; any other one only where such memory meets other bytes.
    bool matchesZeros = true;
    for (std::size_t k = 0; k < n; ++k)
        matchesZeros = matchesZeros && (!pattern.fixed[k] || pattern.bytes[k] == 0);
    if (pattern.IsRange())
        matchesZeros = pattern.low <= 0 && pattern.high >= 0;
    // The first n - 1 bytes of the buffer are the last of the chunk before, when it ran
    // on: a match there begins in that chunk and ends in this one. Room is kept after the
    // chunk for as many zeros, where untouched memory follows it.
    const std::size_t keep = n - 1;
    // Room for the longest read the scope makes, which on a process of small mappings is far
    // less than a chunk; only the bytes the reads and the zeros fill are ever looked at.
    ULONGLONG longest = 0;
    for (const SearchRange& range : scope)
        longest = std::max(longest, range.end - range.start);
    const std::size_t chunk =
        static_cast<std::size_t>(std::min<ULONGLONG>(kSearchChunkSize, longest));
    const auto buffer = std::make_unique_for_overwrite<BYTE[]>(keep + chunk + keep);

    for (const SearchRange& range : scope) {
        ULONGLONG at = range.start; // the address of the bytes read next
        std::size_t carried = 0;
        while (at < range.end) {
            if (control.cancelled && control.cancelled()) {
                outcome.cancelled = true;
                return;
            }
            const std::size_t want =
                static_cast<std::size_t>(std::min<ULONGLONG>(kSearchChunkSize, range.end - at));
            const MemoryRead read = reader.ReadRun(at, buffer.get() + carried, want, range.end);
            if (read.next == MemoryRead::Next::Ended) {
                outcome.ended = true;
                return;
            }
            std::size_t valid = carried + read.copied;
            // How far the bytes of the buffer, and what was passed over, take the search.
            ULONGLONG next = at + read.copied;
            ULONGLONG unreadable = 0;
            bool runsOn = read.next == MemoryRead::Next::Done;
            if (read.next == MemoryRead::Next::Zeros) {
                const ULONGLONG zeros = read.run;
                if (matchesZeros || zeros < keep) {
                    // Searched as bytes, as much of them as fits.
                    const std::size_t take = static_cast<std::size_t>(
                        std::min<ULONGLONG>(zeros, want - read.copied + (zeros < keep ? keep : 0)));
                    std::memset(buffer.get() + valid, 0, take);
                    valid += take;
                    next += take;
                    runsOn = true;
                } else {
                    // A match reaches at most n - 1 bytes into the zeros from either side: the
                    // first of them end this buffer, the last begin the next one.
                    std::memset(buffer.get() + valid, 0, keep);
                    valid += keep;
                    next += zeros;
                    runsOn = true;
                }
            } else if (read.next == MemoryRead::Next::Unreadable) {
                unreadable = std::min<ULONGLONG>(read.run, range.end - next);
            }
            const ULONGLONG base = at - carried; // the address of buffer[0]
            const bool skipped =
                read.next == MemoryRead::Next::Zeros && !matchesZeros && read.run >= keep;
            const std::size_t searched = valid;

            matcher.Find(buffer.get(), searched, base, [&](std::size_t offset) {
                if (!onHit(base + offset, buffer.get(), base, valid)) {
                    outcome.limited = true;
                    return false;
                }
                return true;
            });
            afterChunk();
            if (outcome.limited)
                return;

            if (!runsOn) {
                // The process does not let these pages be read: the search goes on after
                // the whole stretch of them.
                outcome.bytesUnreadable += unreadable;
                next += unreadable;
                carried = 0;
            } else if (skipped) {
                // The last n - 1 zeros begin the next buffer.
                carried = keep;
                std::memset(buffer.get(), 0, carried);
            } else {
                carried = std::min(keep, valid);
                std::memmove(buffer.get(), buffer.get() + valid - carried, carried);
            }
            outcome.bytesDone += next - at;
            at = next;
            if (control.progress)
                control.progress(outcome.bytesDone, outcome.bytesToRead);
        }
    }
}

} // namespace

SearchOutcome SearchMemory(CMemoryReader& reader, const RegionList& regions,
                           const std::vector<SearchRange>& scope, const SearchPattern& pattern,
                           const SearchControl& control, std::size_t limit) {
    SearchOutcome outcome;
    std::size_t reported = 0;
    ScanScope(
        reader, scope, pattern, control, outcome,
        [&](ULONGLONG address, const BYTE* buffer, ULONGLONG base, std::size_t valid) {
            if (outcome.hits.size() == limit)
                return false;
            SearchHit hit;
            hit.address = address;
            hit.region = HitRegionName(regions, hit.address);
            TakeContext(reader, regions, buffer, base, valid, &hit);
            outcome.hits.push_back(std::move(hit));
            return true;
        },
        [&] {
            if (control.hitsFound && outcome.hits.size() > reported) {
                control.hitsFound(std::vector<SearchHit>(outcome.hits.begin() +
                                                             static_cast<std::ptrdiff_t>(reported),
                                                         outcome.hits.end()));
                reported = outcome.hits.size();
            }
        });
    return outcome;
}

ScanProgress SearchRows(CMemoryReader& reader, std::shared_ptr<const RegionList> regions,
                        const std::vector<SearchRange>& scope, const SearchPattern& pattern,
                        const SearchControl& control, std::size_t limit,
                        const std::function<void(HitRows rows)>& rowsFound) {
    ScanProgress outcome;
    std::size_t found = 0;
    HitRows batch(regions);
    ScanScope(
        reader, scope, pattern, control, outcome,
        [&](ULONGLONG address, const BYTE* buffer, ULONGLONG base, std::size_t valid) {
            if (found == limit)
                return false;
            BYTE context[kSearchContextSize];
            const std::uint16_t read =
                TakeContext(reader, *regions, buffer, base, valid, address, context);
            batch.AddContext(address, context, read);
            ++found;
            return true;
        },
        [&] {
            if (!batch.Empty()) {
                rowsFound(std::move(batch));
                batch = HitRows(regions);
            }
        });
    return outcome;
}

SearchHit DescribeHit(CMemoryReader& reader, const RegionList& regions, ULONGLONG address) {
    SearchHit hit;
    hit.address = address;
    hit.region = HitRegionName(regions, address);
    TakeContext(reader, regions, nullptr, 0, 0, &hit);
    return hit;
}

HitRows DescribeHits(CMemoryReader& reader, std::shared_ptr<const RegionList> regions,
                     const std::vector<ULONGLONG>& addresses) {
    HitRows rows(regions);
    std::vector<BYTE> buffer;
    BYTE context[kSearchContextSize];
    for (std::size_t first = 0; first < addresses.size();) {
        // Hits whose contexts lie near one another in one region are read as one run (a
        // context that reaches past the run, or into a page that cannot be read, is read as
        // DescribeHit reads it).
        const ULONGLONG start = ContextStart(addresses[first]);
        const Region* region = regions->At(addresses[first]);
        const ULONGLONG limit = std::min(
            region != nullptr ? region->end : start + kSearchContextSize, start + kSearchChunkSize);
        ULONGLONG end = start + kSearchContextSize;
        std::size_t last = first + 1;
        while (last < addresses.size()) {
            const ULONGLONG next = ContextStart(addresses[last]) + kSearchContextSize;
            if (next > limit || ContextStart(addresses[last]) > end + kDescribeRunGap)
                break;
            end = std::max(end, next);
            ++last;
        }
        const ULONGLONG readStart = region != nullptr ? std::max(start, region->start) : start;
        std::size_t valid = 0;
        if (region != nullptr && IsSearched(*region)) {
            const ULONGLONG readEnd = std::min(end, region->end);
            buffer.resize(static_cast<std::size_t>(readEnd - readStart));
            valid = reader.Read(readStart, buffer.data(), buffer.size());
        }
        for (std::size_t i = first; i < last; ++i) {
            const std::uint16_t read = TakeContext(reader, *regions, buffer.data(), readStart,
                                                   valid, addresses[i], context);
            rows.AddContext(addresses[i], context, read);
        }
        first = last;
    }
    return rows;
}

FindOutcome FindValues(CMemoryReader& reader, const std::vector<SearchRange>& scope,
                       const SearchPattern& pattern, const SearchControl& control,
                       std::size_t limit) {
    FindOutcome outcome;
    outcome.hits.type = pattern.type;
    const std::size_t n = pattern.Size();
    ScanScope(
        reader, scope, pattern, control, outcome,
        [&](ULONGLONG address, const BYTE* buffer, ULONGLONG base, std::size_t) {
            if (outcome.hits.Count() == limit)
                return false;
            const BYTE* value = buffer + (address - base);
            outcome.hits.addresses.push_back(address);
            outcome.hits.values.insert(outcome.hits.values.end(), value, value + n);
            return true;
        },
        [] {});
    return outcome;
}

LONG CMemorySearch::Prepare(const CProcessTable& table, LONG process, const SearchPattern& pattern,
                            bool wholeProcess, ULONGLONG window) {
    ScopeRequest scope;
    scope.kind = wholeProcess ? ScopeRequest::Kind::WholeProcess : ScopeRequest::Kind::Window;
    scope.window = window;
    std::string why;
    // A window with nothing to read is searched, and finds nothing.
    const LONG code = Prepare(table, process, pattern, scope, &why);
    return code == -6 ? 0 : code;
}

std::string ResolveScope(const RegionList& regions, const ScopeRequest& request,
                         std::vector<SearchRange>* scope) {
    ULONGLONG low = 0;
    ULONGLONG high = ~0ULL;
    char text[96];
    switch (request.kind) {
    case ScopeRequest::Kind::WholeProcess:
        break;
    case ScopeRequest::Kind::Window:
        low = WindowBaseOf(request.window);
        high = low + kAddressWindowSize < low ? ~0ULL : low + kAddressWindowSize;
        break;
    case ScopeRequest::Kind::Region: {
        const Region* region = regions.At(request.address);
        if (region == nullptr) {
            std::snprintf(text, sizeof text, "no mapping holds the address 0x%llx",
                          static_cast<unsigned long long>(request.address));
            return text;
        }
        low = region->start;
        high = region->end;
        if (!IsSearched(*region) || (request.writableOnly && region->access[1] != 'w')) {
            std::snprintf(text, sizeof text, "the mapping at 0x%llx (%s) cannot be %s",
                          static_cast<unsigned long long>(low), region->access,
                          IsSearched(*region) ? "written, and only writable memory was asked for"
                                              : "read");
            return text;
        }
        break;
    }
    case ScopeRequest::Kind::Range:
        low = request.low;
        high = request.high;
        if (low >= high)
            return "the address range is empty";
        break;
    }
    *scope = SearchScope(regions, low, high, request.writableOnly);
    if (scope->empty())
        return request.writableOnly ? "nothing there can be read and written"
                                    : "nothing there can be read";
    return "";
}

LONG CMemorySearch::Prepare(const CProcessTable& table, LONG process, const SearchPattern& pattern,
                            const ScopeRequest& scope, std::string* why) {
    m_scope.clear();
    m_pattern = pattern;
    if (const LONG code = table.ListRegions(process, &m_regions); code != 0)
        return code;
    if (m_reader.Open(table, process) != 0)
        return -5;
    if (std::string refusal = ResolveScope(m_regions, scope, &m_scope); !refusal.empty()) {
        *why = std::move(refusal);
        return -6;
    }
    return 0;
}

SearchOutcome CMemorySearch::Run(const SearchControl& control) {
    return SearchMemory(m_reader, m_regions, m_scope, m_pattern, control);
}

ScanProgress CMemorySearch::RunForRows(const SearchControl& control, std::size_t limit,
                                       const std::function<void(HitRows rows)>& rowsFound) {
    return SearchRows(m_reader, std::make_shared<const RegionList>(m_regions), m_scope, m_pattern,
                      control, limit, rowsFound);
}

FindOutcome CMemorySearch::RunForValues(const SearchControl& control) {
    return FindValues(m_reader, m_scope, m_pattern, control);
}
