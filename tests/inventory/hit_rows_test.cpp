// The hits a window lists, kept as rows: a search into rows gives the hits the plain search
// gives, batch by batch and up to a limit; hits described in runs are those described one by
// one, beside pages that cannot be read, gaps and address 0; and the values narrowing starts
// from come out of the bytes kept.
#include "inventory/hit_rows.h"
#include "inventory/memory_search.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG end, const char* access, std::string name = "") {
    PROCESS_MAPPING m;
    m.Start = start;
    m.End = end;
    std::memcpy(m.Access, access, 5);
    m.State = MEM_COMMIT;
    m.Protect = access[0] == '-' ? 0 : access[1] == 'w' ? PAGE_READWRITE : PAGE_READONLY;
    m.Type = MEM_PRIVATE;
    m.Name = std::move(name);
    return m;
}

void ExpectSameHit(const SearchHit& got, const SearchHit& want) {
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.region, want.region) << std::hex << want.address;
    EXPECT_EQ(got.contextStart, want.contextStart) << std::hex << want.address;
    EXPECT_EQ(got.context, want.context) << std::hex << want.address;
    EXPECT_EQ(got.contextRead, want.contextRead) << std::hex << want.address;
}

// A page at address 0, two read-write pages (the second not readable) and a page without access
// right after them, a gap,
// then a read-only file page and 3 MB of read-write memory (more than one chunk of a search).
class Rows : public testing::Test {
protected:
    static constexpr ULONGLONG kLow = 0x0;
    static constexpr ULONGLONG kA = 0x10000;
    static constexpr ULONGLONG kNone = kA + 0x2000;
    static constexpr ULONGLONG kFile = 0x20000;
    static constexpr ULONGLONG kBig = 0x100000;
    static constexpr ULONGLONG kBigSize = 0x300000;

    void SetUp() override {
        FakeProcess& p = fake.Add(7);
        p.mappings = {Mapping(kLow, kLow + 0x1000, "rw-p"), Mapping(kA, kNone, "rw-p", "[heap]"),
                      Mapping(kNone, kNone + 0x1000, "---p"),
                      Mapping(kFile, kFile + 0x1000, "r--p", "/lib/data"),
                      Mapping(kBig, kBig + kBigSize, "rw-p")};
        for (const PROCESS_MAPPING& m : p.mappings) {
            if (m.Access[0] == 'r') {
                std::vector<BYTE>& bytes = p.memory[m.Start];
                bytes.resize(m.End - m.Start);
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<BYTE>(i * 13 + 1);
            }
        }
        // The heap's second page cannot be read: a read across it is short.
        p.memory[kA].resize(0x1000);
        // Where the pattern is planted: by address 0, at the ends of mappings, across the
        // pages of one, and many close together.
        for (ULONGLONG at : {kLow + 1, kA, kNone - 2, kFile, kFile + 0xffe, kBig + 0xfff})
            planted.push_back(at);
        for (ULONGLONG at = kBig + 0x100000; at < kBig + 0x200000; at += 0x2000)
            planted.push_back(at);
        planted.push_back(kBig + kBigSize - 2);
        for (ULONGLONG at : planted)
            Plant(at);
        regions = std::make_shared<RegionList>(MakeRegionList(p.mappings, 0x800000000000ULL));
        EXPECT_EQ(reader.OpenProcessId(7), 0);
    }

    void Plant(ULONGLONG at) {
        for (auto& [start, bytes] : fake.processes.front().memory) {
            if (at >= start && at + 2 <= start + bytes.size()) {
                bytes[at - start] = 0xa5;
                bytes[at - start + 1] = 0x5a;
            }
        }
    }

    SearchPattern Pattern() {
        SearchPattern pattern;
        PatternRequest request{PatternKind::Hex, "a5 5a", false, 32};
        EXPECT_EQ(ParsePattern(request, &pattern), "");
        return pattern;
    }

    FakeProcessServices fake;
    ScopedProcessServices scoped{fake};
    std::shared_ptr<RegionList> regions;
    CMemoryReader reader;
    std::vector<ULONGLONG> planted;
};

TEST_F(Rows, ASearchIntoRowsGivesThePlainSearchsHitsInBatchesUpToItsLimit) {
    const std::vector<SearchRange> scope = SearchScope(*regions, 0, ~0ULL);
    const SearchPattern pattern = Pattern();
    for (const std::size_t limit : {std::size_t{1000}, std::size_t{5}}) {
        SCOPED_TRACE(limit);
        const SearchOutcome plain = SearchMemory(reader, *regions, scope, pattern, {}, limit);
        HitRows rows;
        std::size_t batches = 0;
        const ScanProgress progress =
            SearchRows(reader, regions, scope, pattern, {}, limit, [&](HitRows batch) {
                EXPECT_FALSE(batch.Empty());
                ++batches;
                rows.Append(std::move(batch));
            });
        EXPECT_EQ(progress.limited, plain.limited);
        EXPECT_EQ(progress.bytesDone, plain.bytesDone);
        ASSERT_EQ(rows.Count(), plain.hits.size());
        for (std::size_t i = 0; i < rows.Count(); ++i)
            ExpectSameHit(rows.Hit(i), plain.hits[i]);
        // All but the one planted in the heap's page that cannot be read.
        EXPECT_EQ(rows.Count(), limit == 5 ? 5u : planted.size() - 1);
        // A batch after each chunk that found any: the 3 MB make more than one.
        EXPECT_GE(batches, limit == 5 ? 1u : 3u);
    }
}

TEST_F(Rows, HitsDescribedInRunsAreThoseDescribedOneByOne) {
    // The planted hits and more: in the gap, in the page without access, in its first bytes,
    // at the very end of memory that can be read.
    std::vector<ULONGLONG> addresses = planted;
    for (ULONGLONG at :
         {kA + 0xff8, kA + 0x1004, kA + 0x1800, kNone + 0x10, kNone + 0x800, kFile - 0x100,
          kFile + 0xfff, kBig + kBigSize - 1, ULONGLONG{2}, ULONGLONG{0}})
        addresses.push_back(at);
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const HitRows rows = DescribeHits(reader, regions, addresses);
    ASSERT_EQ(rows.Count(), addresses.size());
    EXPECT_EQ(rows.Addresses(), addresses);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        ExpectSameHit(rows.Hit(i), DescribeHit(reader, *regions, addresses[i]));
    // Next to 0 fewer bytes come before the hit.
    EXPECT_EQ(rows.Hit(0).contextStart, 0u);
    EXPECT_EQ(rows.Hit(1).contextStart, 0u);
}

TEST_F(Rows, TheValuesForNarrowingComeFromTheBytesKept) {
    const HitRows rows = DescribeHits(reader, regions, {kA + 8, kBig + 0x40});
    HitList values;
    ASSERT_TRUE(rows.Values(ValueType{ValueKind::Unsigned, 4, false}, &values));
    ASSERT_EQ(values.Count(), 2u);
    EXPECT_TRUE(values.IsWellFormed());
    std::uint8_t want[4];
    ASSERT_EQ(reader.Read(kBig + 0x40, want, 4), 4u);
    EXPECT_EQ(std::memcmp(values.Value(1), want, 4), 0);
    // A value longer than the bytes kept from the hit on, or rows of addresses alone, give none.
    EXPECT_FALSE(rows.Values(ValueType{ValueKind::Bytes, 13, false}, &values));
    HitRows bare(regions);
    bare.AddAddress(kA);
    EXPECT_FALSE(bare.Values(ValueType{ValueKind::Unsigned, 4, false}, &values));
    EXPECT_TRUE(bare.Hit(0).context.empty());
    EXPECT_EQ(bare.Hit(0).region, "[heap]");

    // Rows of both kinds together: the ones without bytes read as none read.
    HitRows both = bare;
    both.Append(HitRows(rows));
    ASSERT_EQ(both.Count(), 3u);
    EXPECT_EQ(both.Hit(0).contextRead, std::vector<bool>(kSearchContextSize, false));
    ExpectSameHit(both.Hit(2), rows.Hit(1));
    HitRows added(regions);
    added.Add(rows.Hit(0));
    added.AddAddress(kA + 0x100);
    ExpectSameHit(added.Hit(0), rows.Hit(0));
    EXPECT_EQ(added.Hit(1).contextRead, std::vector<bool>(kSearchContextSize, false));
}

} // namespace
