// Searching a fake process for values of every type: each width, sign and byte order of an
// integer, floats within their tolerance, text in UTF-8 and UTF-16 of either order with case
// and without, aligned and not; the region, range and writable scopes; and the hits kept as
// addresses and values.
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
    m.Protect = access[1] == 'w' ? PAGE_READWRITE : PAGE_READONLY;
    m.Type = MEM_PRIVATE;
    m.Name = std::move(name);
    return m;
}

// A writable page W and, right after it, a read-only page R, both of 0x11 bytes but for what
// a test plants.
class TypedSearch : public testing::Test {
protected:
    static constexpr ULONGLONG kW = 0x10000;
    static constexpr ULONGLONG kR = kW + 0x1000;
    static constexpr ULONGLONG kEnd = kR + 0x1000;

    void SetUp() override {
        FakeProcess& p = fake.Add(7);
        p.mappings = {Mapping(kW, kR, "rw-p"), Mapping(kR, kEnd, "r--p", "/lib/data")};
        p.memory[kW].assign(kEnd - kW, 0x11);
        regions = MakeRegionList(p.mappings, 0x800000000000ULL);
    }

    void Plant(ULONGLONG at, const std::vector<BYTE>& bytes) {
        std::memcpy(fake.processes.front().memory[kW].data() + (at - kW), bytes.data(),
                    bytes.size());
    }

    std::vector<ULONGLONG> Find(const PatternRequest& request,
                                const ScopeRequest& scope = ScopeRequest{}) {
        SearchPattern pattern;
        EXPECT_EQ(ParsePattern(request, &pattern), "") << request.text;
        std::vector<SearchRange> ranges;
        EXPECT_EQ(ResolveScope(regions, scope, &ranges), "");
        CMemoryReader reader;
        EXPECT_EQ(reader.OpenProcessId(7), 0);
        const FindOutcome found = FindValues(reader, ranges, pattern);
        EXPECT_TRUE(found.hits.IsWellFormed() || found.hits.Count() == 0);
        return found.hits.addresses;
    }

    FakeProcessServices fake;
    ScopedProcessServices scoped{fake};
    RegionList regions;
};

PatternRequest Request(PatternKind kind, std::string text, int width = 32) {
    return PatternRequest{kind, std::move(text), false, width};
}

TEST_F(TypedSearch, EachIntegerWidthSignAndByteOrderFindsItsPlantedValueOnly) {
    struct Case {
        int width;
        bool isUnsigned;
        bool big;
        const char* text;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {8, false, false, "-100", {0x9c}},
        {8, true, false, "200", {0xc8}},
        {16, false, false, "-300", {0xd4, 0xfe}},
        {16, true, true, "0xbeef", {0xbe, 0xef}},
        {32, false, true, "-123456789", {0xf8, 0xa4, 0x32, 0xeb}},
        {32, true, false, "3000000000", {0x00, 0x5e, 0xd0, 0xb2}},
        {64, false, false, "-81985529216486896", {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}},
        {64, true, true, "0x0102030405060708", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    ULONGLONG at = kW + 0x100;
    for (const Case& c : cases) {
        Plant(at, c.bytes);
        PatternRequest request = Request(PatternKind::Integer, c.text, c.width);
        request.isUnsigned = c.isUnsigned;
        request.bigEndian = c.big;
        EXPECT_EQ(Find(request), std::vector<ULONGLONG>{at}) << c.text;
        // The other byte order finds nothing (none of these reads the same backwards).
        request.bigEndian = !c.big;
        if (c.width > 8) {
            EXPECT_TRUE(Find(request).empty()) << c.text;
        }
        at += 0x40;
    }
}

TEST_F(TypedSearch, FloatsAreFoundWithinTheirToleranceInEitherOrder) {
    float f = 3.14159f;
    double d = -2.718281828;
    std::vector<BYTE> little(4), big(4), wide(8);
    std::memcpy(little.data(), &f, 4);
    big.assign(little.rbegin(), little.rend());
    std::memcpy(wide.data(), &d, 8);
    Plant(kW + 0x100, little);
    Plant(kW + 0x200, big);
    Plant(kW + 0x300, wide);
    PatternRequest request = Request(PatternKind::Float, "3.141");
    EXPECT_TRUE(Find(request).empty()); // 3.141 finds 3.1405 up to 3.1415
    request.text = "3.1416";
    EXPECT_EQ(Find(request), std::vector<ULONGLONG>{kW + 0x100});
    request.bigEndian = true;
    EXPECT_EQ(Find(request), std::vector<ULONGLONG>{kW + 0x200});
    request = Request(PatternKind::Float, "-2.7", 64);
    request.tolerance = 0.02;
    EXPECT_EQ(Find(request), std::vector<ULONGLONG>{kW + 0x300});
}

TEST_F(TypedSearch, AlignmentKeepsOnlyHitsAtAMultipleOfTheValuesSize) {
    Plant(kW + 0x100, {0x78, 0x56, 0x34, 0x12});
    Plant(kW + 0x201, {0x78, 0x56, 0x34, 0x12});
    Plant(kW + 0x302, {0x78, 0x56, 0x34, 0x12});
    PatternRequest request = Request(PatternKind::Integer, "0x12345678");
    EXPECT_EQ(Find(request), (std::vector<ULONGLONG>{kW + 0x100, kW + 0x201, kW + 0x302}));
    request.aligned = true;
    EXPECT_EQ(Find(request), std::vector<ULONGLONG>{kW + 0x100});
    // Floats too, and UTF-16 text at even addresses.
    Plant(kW + 0x400, {0, 0, 0xc0, 0x3f});
    Plant(kW + 0x501, {0, 0, 0xc0, 0x3f});
    PatternRequest number = Request(PatternKind::Float, "1.5");
    EXPECT_EQ(Find(number), (std::vector<ULONGLONG>{kW + 0x400, kW + 0x501}));
    number.aligned = true;
    EXPECT_EQ(Find(number), std::vector<ULONGLONG>{kW + 0x400});
    Plant(kW + 0x600, {'Q', 0, 'z', 0});
    Plant(kW + 0x701, {'Q', 0, 'z', 0});
    PatternRequest text = Request(PatternKind::Text, "Qz");
    text.utf16 = true;
    text.aligned = true;
    EXPECT_EQ(Find(text), std::vector<ULONGLONG>{kW + 0x600});
}

TEST_F(TypedSearch, TextWithoutCaseMatchesEachCharacterInEitherCaseWhole) {
    const std::string upper = "MEMSCAPE \xc3\x89T\xc3\x89 \xce\xa9"; // "MEMSCAPE ÉTÉ Ω"
    const std::string mixed = "memScape \xc3\xa9t\xc3\x89 \xcf\x89"; // "memScape étÉ ω"
    Plant(kW + 0x100, std::vector<BYTE>(upper.begin(), upper.end()));
    Plant(kW + 0x200, std::vector<BYTE>(mixed.begin(), mixed.end()));
    // Half of one case and half of the other in one character is no letter: "É" is c3 89,
    // "é" c3 a9; the bytes c3 a9 with the lead of another letter are not taken.
    PatternRequest request = Request(PatternKind::Text, "Memscape \xc3\xa9t\xc3\xa9 \xcf\x89");
    EXPECT_TRUE(Find(request).empty());
    request.ignoreCase = true;
    EXPECT_EQ(Find(request), (std::vector<ULONGLONG>{kW + 0x100, kW + 0x200}));

    // UTF-16 in both orders.
    Plant(kW + 0x400, {'H', 0, 'i', 0, 0xa9, 0x03}); // "Hi" and Ω, little-endian
    Plant(kW + 0x500, {0, 'h', 0, 'I', 0x03, 0xc9}); // "hI" and ω, big-endian
    PatternRequest wide = Request(PatternKind::Text, "hi\xcf\x89");
    wide.utf16 = true;
    wide.ignoreCase = true;
    EXPECT_EQ(Find(wide), std::vector<ULONGLONG>{kW + 0x400});
    wide.bigEndian = true;
    EXPECT_EQ(Find(wide), std::vector<ULONGLONG>{kW + 0x500});
}

TEST_F(TypedSearch, ScopesOfOneRegionARangeAndWritableMemory) {
    Plant(kW + 0x100, {'N', 'e', 'e', 'd', 'l', 'e'});
    fake.processes.front().memory[kW][kR - kW + 0x200] = 'N';
    std::memcpy(fake.processes.front().memory[kW].data() + (kR - kW + 0x200), "Needle", 6);
    const PatternRequest request = Request(PatternKind::Text, "Needle");
    EXPECT_EQ(Find(request), (std::vector<ULONGLONG>{kW + 0x100, kR + 0x200}));
    ScopeRequest scope;
    scope.kind = ScopeRequest::Kind::Region;
    scope.address = kR + 0x10;
    EXPECT_EQ(Find(request, scope), std::vector<ULONGLONG>{kR + 0x200});
    scope.kind = ScopeRequest::Kind::WholeProcess;
    scope.writableOnly = true;
    EXPECT_EQ(Find(request, scope), std::vector<ULONGLONG>{kW + 0x100});
    scope = {};
    scope.kind = ScopeRequest::Kind::Range;
    scope.low = kW + 0x101;
    scope.high = kEnd;
    EXPECT_EQ(Find(request, scope), std::vector<ULONGLONG>{kR + 0x200});

    // What holds nothing is refused with its reason.
    std::vector<SearchRange> ranges;
    scope = {};
    scope.kind = ScopeRequest::Kind::Region;
    scope.address = kEnd + 0x5000;
    EXPECT_NE(ResolveScope(regions, scope, &ranges).find("no mapping holds the address 0x17000"),
              std::string::npos);
    scope.address = kR;
    scope.writableOnly = true;
    EXPECT_NE(ResolveScope(regions, scope, &ranges).find("cannot be written"), std::string::npos);
    scope = {};
    scope.kind = ScopeRequest::Kind::Range;
    scope.low = scope.high = kW;
    EXPECT_NE(ResolveScope(regions, scope, &ranges).find("empty"), std::string::npos);
}

TEST_F(TypedSearch, HitsComeInBatchesAfterEachChunkAndKeepTheirValues) {
    // Two mappings of 1.5 MB each: at least two chunks with hits.
    FakeProcess& p = fake.processes.front();
    const ULONGLONG big = 0x100000000ULL;
    p.mappings.push_back(Mapping(big, big + 0x300000, "rw-p"));
    p.memory[big].assign(0x300000, 0);
    for (ULONGLONG at : {0x10ULL, 0x180000ULL, 0x2ffff0ULL})
        std::memcpy(p.memory[big].data() + at, "\x2a\x00\x00\x00\x99", 5);
    regions = MakeRegionList(p.mappings, 0x800000000000ULL);
    SearchPattern pattern;
    PatternRequest request = Request(PatternKind::Hex, "2a 00 00 00 99");
    ASSERT_EQ(ParsePattern(request, &pattern), "");
    std::vector<std::size_t> batches;
    SearchControl control;
    control.hitsFound = [&](std::vector<SearchHit> hits) { batches.push_back(hits.size()); };
    CMemoryReader reader;
    ASSERT_EQ(reader.OpenProcessId(7), 0);
    const SearchOutcome outcome =
        SearchMemory(reader, regions, SearchScope(regions, 0, ~0ULL), pattern, control);
    ASSERT_EQ(outcome.hits.size(), 3u);
    EXPECT_GE(batches.size(), 2u);
    std::size_t total = 0;
    for (std::size_t size : batches) {
        EXPECT_GT(size, 0u);
        total += size;
    }
    EXPECT_EQ(total, 3u);

    const FindOutcome values = FindValues(reader, SearchScope(regions, 0, ~0ULL), pattern);
    ASSERT_EQ(values.hits.Count(), 3u);
    EXPECT_EQ(values.hits.addresses[1], big + 0x180000);
    EXPECT_EQ(ValueText(values.hits.type, values.hits.Value(1)), "2a00000099");
    // A limit stops it, and says so.
    const FindOutcome limited = FindValues(reader, SearchScope(regions, 0, ~0ULL), pattern, {}, 2);
    EXPECT_EQ(limited.hits.Count(), 2u);
    EXPECT_TRUE(limited.limited);
}

} // namespace
