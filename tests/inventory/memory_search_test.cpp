// Searching a fake process's memory: where hits are found (once each, across chunks and
// adjacent regions), where they are not (regions without read access, holes), the limit,
// cancel and progress, and a search prepared from a process table.
#include "inventory/memory_search.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr ULONGLONG kMiB = 1 << 20;

PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG end, const char* access, std::string name = "") {
    PROCESS_MAPPING m;
    m.Start = start;
    m.End = end;
    std::memcpy(m.Access, access, 5);
    m.State = access[0] == '-' && access[1] == '-' && access[2] == '-' ? MEM_RESERVE : MEM_COMMIT;
    m.Protect = access[1] == 'w'   ? PAGE_READWRITE
                : access[0] == 'r' ? PAGE_READONLY
                : access[2] == 'x' ? PAGE_EXECUTE
                                   : 0;
    m.Type = MEM_PRIVATE;
    m.Name = std::move(name);
    return m;
}

SearchPattern Pattern(PatternKind kind, const std::string& text) {
    SearchPattern pattern;
    EXPECT_EQ(ParsePattern({kind, text, false, 32}, &pattern), "");
    return pattern;
}

std::vector<ULONGLONG> Addresses(const SearchOutcome& outcome) {
    std::vector<ULONGLONG> addresses;
    for (const SearchHit& hit : outcome.hits)
        addresses.push_back(hit.address);
    return addresses;
}

// A process with a 3 MB read-write region A, a 1 MB read-only region B right after it, a
// hole of one unreadable page inside A, and beyond a gap a reservation and an execute-only
// region whose bytes would match if they were read.
class MemorySearch : public testing::Test {
protected:
    static constexpr ULONGLONG kA = 0x7f0000000000ULL;
    static constexpr ULONGLONG kB = kA + 3 * kMiB;
    static constexpr ULONGLONG kEnd = kB + kMiB;
    static constexpr ULONGLONG kHole = kA + 2 * kMiB + 0x10000;
    static constexpr ULONGLONG kReserved = kEnd + 0x100000;
    static constexpr ULONGLONG kExecuteOnly = kReserved + 0x10000;

    void SetUp() override {
        FakeProcess& p = fake.Add(7);
        whole.assign(kEnd - kA, 0x11);
        p.mappings = {Mapping(kA, kB, "rw-p"), Mapping(kB, kEnd, "r--p", "/data/file"),
                      Mapping(kReserved, kReserved + 0x1000, "---p"),
                      Mapping(kExecuteOnly, kExecuteOnly + 0x1000, "--xp")};
        p.memory[kReserved] = std::vector<BYTE>(0x1000, 'Q');
        p.memory[kExecuteOnly] = std::vector<BYTE>(0x1000, 'Q');
        regions = MakeRegionList(p.mappings, 0x800000000000ULL);
        Plant("", {});
    }

    // Writes text at each address, then lays the bytes out around the hole.
    void Plant(const std::string& text, std::vector<ULONGLONG> at) {
        for (ULONGLONG address : at)
            std::memcpy(whole.data() + (address - kA), text.data(), text.size());
        FakeProcess& p = fake.processes.front();
        const std::size_t hole = kHole - kA;
        p.memory[kA].assign(whole.begin(), whole.begin() + hole);
        p.memory[kHole + 0x1000].assign(whole.begin() + hole + 0x1000, whole.end());
    }

    SearchOutcome Search(const SearchPattern& pattern, const SearchControl& control = {}) {
        CMemoryReader reader;
        EXPECT_EQ(reader.OpenProcessId(7), 0);
        return SearchMemory(reader, regions, SearchScope(regions, 0, ~0ULL), pattern, control);
    }

    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    std::vector<BYTE> whole;
    RegionList regions;
};

TEST_F(MemorySearch, ScopeIsTheReadableRegionsWithAdjacentOnesJoined) {
    const std::vector<SearchRange> all = SearchScope(regions, 0, ~0ULL);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].start, kA);
    EXPECT_EQ(all[0].end, kEnd);
    const std::vector<SearchRange> cut = SearchScope(regions, kA + kMiB, kB + 0x1000);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].start, kA + kMiB);
    EXPECT_EQ(cut[0].end, kB + 0x1000);
    EXPECT_TRUE(SearchScope(regions, kReserved, ~0ULL).empty());
    EXPECT_EQ(ScopeSize(all), 4 * kMiB);
}

TEST_F(MemorySearch, FindsEachHitOnceAtEdgesAcrossChunksAndRegions) {
    static_assert(kMiB % kSearchChunkSize == 0, "the planted hits must straddle chunks");
    const std::string text = "Needle-12byt";
    const std::vector<ULONGLONG> planted = {
        kA,                             // the first byte of the scope
        kA + kSearchChunkSize - 5,      // across the first chunk boundary
        kA + 2 * kSearchChunkSize - 11, // one byte in the next chunk
        kHole + 0x1000,                 // right after the hole
        kB - 6,                         // across the two regions
        kEnd - text.size(),             // the last bytes of the scope
    };
    Plant(text, planted);
    const SearchOutcome outcome = Search(Pattern(PatternKind::Text, text));
    EXPECT_EQ(Addresses(outcome), planted);
    EXPECT_FALSE(outcome.limited);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.bytesToRead, 4 * kMiB);
    EXPECT_EQ(outcome.bytesDone, 4 * kMiB);
    EXPECT_EQ(outcome.bytesUnreadable, 0x1000u);

    // Names and context: four bytes before the hit, whether or not they can be read.
    EXPECT_EQ(outcome.hits[0].region, "Private");
    EXPECT_EQ(outcome.hits[0].contextStart, kA - kSearchContextBefore);
    const SearchHit& across = outcome.hits[1];
    EXPECT_EQ(across.contextStart, across.address - kSearchContextBefore);
    EXPECT_EQ(std::string(across.context.begin(), across.context.end()), "\x11\x11\x11\x11" + text);
    EXPECT_EQ(outcome.hits[4].region, "Private"); // begins in A
    EXPECT_EQ(outcome.hits[5].region, "/data/file");
}

// The context of a hit, a byte that could not be read as '?'.
std::string ContextSeen(const SearchHit& hit) {
    std::string seen;
    for (std::size_t i = 0; i < hit.context.size(); ++i)
        seen += hit.contextRead[i] ? static_cast<char>(hit.context[i]) : '?';
    return seen;
}

TEST_F(MemorySearch, ContextHoldsWhatCanBeReadAroundTheHit) {
    const std::string text = "Nd!";
    const std::string fill4(4, '\x11');
    const std::string fill9(9, '\x11');
    const std::string unread4(4, '?');
    const std::string unread9(9, '?');
    struct Case {
        ULONGLONG at;
        std::string context;
    };
    const Case cases[] = {
        {kA, unread4 + text + fill9},                      // after a gap
        {kA + kSearchChunkSize - 1, fill4 + text + fill9}, // across a chunk's edge
        {kHole - text.size(), fill4 + text + unread9},     // up to a page that is refused
        {kHole + 0x1000, unread4 + text + fill9},          // right after it
        {kB - 1, fill4 + text + fill9},                    // across two regions
        {kEnd - text.size(), fill4 + text + unread9},      // the end, before a gap
    };
    std::vector<ULONGLONG> planted;
    for (const Case& c : cases)
        planted.push_back(c.at);
    Plant(text, planted);
    const SearchOutcome outcome = Search(Pattern(PatternKind::Text, text));
    ASSERT_EQ(Addresses(outcome), planted);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const SearchHit& hit = outcome.hits[i];
        EXPECT_EQ(hit.contextStart, cases[i].at - kSearchContextBefore) << i;
        EXPECT_EQ(ContextSeen(hit), cases[i].context) << i;
    }
}

TEST_F(MemorySearch, WildcardsAndIntegersMatchLikeTheirBytes) {
    const std::string text("MZ\x90\x00\x03\x00", 6);
    Plant(text, {kA + 0x40, kA + kSearchChunkSize - 2, kB - 3});
    const std::vector<ULONGLONG> expected = {kA + 0x40, kA + kSearchChunkSize - 2, kB - 3};
    EXPECT_EQ(Addresses(Search(Pattern(PatternKind::Hex, "4d 5a ?? 00 ?? 00"))), expected);
    EXPECT_EQ(Addresses(Search(Pattern(PatternKind::Hex, "?? 5a 90"))), expected);
    EXPECT_EQ(Addresses(Search(Pattern(PatternKind::Integer, "0x00905a4d"))), expected);
    EXPECT_TRUE(Search(Pattern(PatternKind::Hex, "4d 5a ?? 01")).hits.empty());
}

TEST_F(MemorySearch, PlainPatternsAreFoundWhereTheirBytesAreCommonToo) {
    // The first bytes hold no "a", so "a" looks rare; then a long run of it, where each "a"
    // is a candidate, ends in "aaab".
    const std::string run = std::string(100000, 'a') + "b";
    Plant(run, {kA + 0x10000});
    Plant("aaab", {kA + 0x2000, kB + 0x100});
    const std::vector<ULONGLONG> expected = {kA + 0x2000, kA + 0x10000 + run.size() - 4,
                                             kB + 0x100};
    EXPECT_EQ(Addresses(Search(Pattern(PatternKind::Text, "aaab"))), expected);
    EXPECT_EQ(Addresses(Search(Pattern(PatternKind::Hex, "61 61 ?? 62"))), expected);
}

TEST_F(MemorySearch, StopsAfterTheLimitAndSaysSo) {
    // Hits every other byte: as many as the limit, then one more.
    std::string many;
    for (std::size_t i = 0; i < kSearchHitLimit; ++i)
        many += "ab";
    Plant(many, {kA});
    SearchOutcome outcome = Search(Pattern(PatternKind::Text, "ab"));
    EXPECT_EQ(outcome.hits.size(), kSearchHitLimit);
    EXPECT_FALSE(outcome.limited);
    Plant("ab", {kB});
    outcome = Search(Pattern(PatternKind::Text, "ab"));
    EXPECT_EQ(outcome.hits.size(), kSearchHitLimit);
    EXPECT_TRUE(outcome.limited);
    EXPECT_EQ(outcome.hits.back().address, kA + 2 * (kSearchHitLimit - 1));
}

TEST_F(MemorySearch, CancelStopsBeforeTheNextChunkAndProgressRises) {
    Plant("zz", {kEnd - 2});
    bool cancel = false;
    std::vector<ULONGLONG> reports;
    const SearchControl control = {[&] { return cancel; },
                                   [&](ULONGLONG done, ULONGLONG total) {
                                       EXPECT_EQ(total, 4 * kMiB);
                                       reports.push_back(done);
                                       cancel = reports.size() == 2;
                                   }};
    const SearchOutcome outcome = Search(Pattern(PatternKind::Text, "zz"), control);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.hits.empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], kSearchChunkSize);
    EXPECT_EQ(reports[1], 2 * kSearchChunkSize);

    cancel = true;
    EXPECT_EQ(Search(Pattern(PatternKind::Text, "zz"), control).bytesDone, 0u);
}

TEST(MemorySearchPrepare, TakesTheRegionsOfTheWindowOrOfTheWholeProcess) {
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    FakeProcess& p = fake.Add(9);
    const ULONGLONG low = 0x10000;
    const ULONGLONG high = 0x7e0000000000ULL;
    p.mappings = {Mapping(low, low + 0x1000, "rw-p"), Mapping(high, high + 0x1000, "r--p")};
    p.memory[low] = std::vector<BYTE>(0x1000, 'k');
    p.memory[high] = std::vector<BYTE>(0x1000, 'k');
    fake.Add(10, {PROCESS_QUERY_INFORMATION});
    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    const SearchPattern pattern = Pattern(PatternKind::Text, "kkkk");

    CMemorySearch search;
    ASSERT_EQ(search.Prepare(table, 0, pattern, false, high + 0x123), 0);
    EXPECT_EQ(search.BytesToRead(), 0x1000u);
    SearchOutcome outcome = search.Run();
    ASSERT_EQ(outcome.hits.size(), 0x1000u - 3);
    EXPECT_EQ(outcome.hits.front().address, high);

    ASSERT_EQ(search.Prepare(table, 0, pattern, true, 0), 0);
    EXPECT_EQ(search.BytesToRead(), 0x2000u);
    outcome = search.Run();
    EXPECT_EQ(outcome.hits.size(), 2 * (0x1000u - 3));

    EXPECT_EQ(search.Prepare(table, 1, pattern, true, 0), -5);
    EXPECT_EQ(search.Prepare(table, 2, pattern, true, 0), -2);
}

} // namespace
