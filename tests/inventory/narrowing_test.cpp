// Narrowing in a fake process whose values the test changes between passes: the tests of a
// rule on each type, passes from a hit list and from a value snapshot down to the one value
// that moved, values that can no longer be read, runs of nearby hits, and undo.
#include "inventory/narrowing.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct RuleCase {
    const char* type;
    NarrowTest test;
    const char* value;
    const char* high;
    std::uint64_t before, now; // the bits of the two values
    bool keeps;
};

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, KeepOrDrop) {
    const RuleCase& c = GetParam();
    const ValueType type = *ValueTypeNamed(c.type);
    NarrowRule rule;
    ASSERT_EQ(MakeNarrowRule(type, c.test, c.value, c.high, std::nullopt, &rule), "");
    std::uint8_t before[8] = {}, now[8] = {};
    WriteInteger(type, c.before, before);
    WriteInteger(type, c.now, now);
    EXPECT_EQ(Keeps(type, rule, before, now), c.keeps);
}

std::uint64_t Bits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

const RuleCase kRules[] = {
    {"i32le", NarrowTest::Changed, "", "", 5, 6, true},
    {"i32le", NarrowTest::Changed, "", "", 5, 5, false},
    {"u8", NarrowTest::Unchanged, "", "", 5, 5, true},
    {"i16be", NarrowTest::Equal, "-2", "", 0, 0xfffe, true},
    {"i16be", NarrowTest::NotEqual, "-2", "", 0, 0xfffe, false},
    // Signed and unsigned differ on what grew: 0xff is -1 signed, 255 unsigned.
    {"i8", NarrowTest::Increased, "", "", 0xff, 1, true},
    {"u8", NarrowTest::Increased, "", "", 0xff, 1, false},
    {"u8", NarrowTest::Decreased, "", "", 0xff, 1, true},
    // By an amount, as the width wraps.
    {"u8", NarrowTest::IncreasedBy, "2", "", 0xff, 1, true},
    {"u32le", NarrowTest::IncreasedBy, "7", "", 10, 17, true},
    {"u32le", NarrowTest::IncreasedBy, "7", "", 10, 18, false},
    {"i64be", NarrowTest::DecreasedBy, "3", "", 1, 0xfffffffffffffffeull, true},
    {"i32le", NarrowTest::Within, "-5", "5", 0, 0xfffffffb, true},
    {"i32le", NarrowTest::Within, "-5", "5", 0, 6, false},
    {"u32be", NarrowTest::Within, "0", "10", 0, 0xfffffffb, false},
    // Floats: equal within half the last digit typed.
    {"f32le", NarrowTest::Equal, "2.5", "", 0, Bits(2.54f), true},
    {"f32le", NarrowTest::Equal, "2.5", "", 0, Bits(2.56f), false},
    {"f32be", NarrowTest::Increased, "", "", Bits(-1.0f), Bits(0.5f), true},
    {"f32le", NarrowTest::IncreasedBy, "1.5", "", Bits(1.0f), Bits(2.5f), true},
    {"f32le", NarrowTest::Decreased, "", "", Bits(1.0f), 0x7fc00000, false}, // NaN
    {"bytes4", NarrowTest::Changed, "", "", 1, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Tests, Rules, testing::ValuesIn(kRules));

TEST(NarrowRules, WhatCannotBeAskedIsRefused) {
    NarrowRule rule;
    const ValueType text{ValueKind::Bytes, 6, false};
    EXPECT_NE(MakeNarrowRule(text, NarrowTest::Increased, "", "", std::nullopt, &rule).find("text"),
              std::string::npos);
    const ValueType u8 = *ValueTypeNamed("u8");
    EXPECT_NE(MakeNarrowRule(u8, NarrowTest::Equal, "256", "", std::nullopt, &rule).find("fit"),
              std::string::npos);
    EXPECT_NE(MakeNarrowRule(u8, NarrowTest::Within, "9", "3", std::nullopt, &rule).find("below"),
              std::string::npos);
    EXPECT_NE(
        MakeNarrowRule(u8, NarrowTest::Equal, "x", "", std::nullopt, &rule).find("not a number"),
        std::string::npos);
    for (int i = 0; i <= static_cast<int>(NarrowTest::Within); ++i) {
        const auto test = static_cast<NarrowTest>(i);
        EXPECT_EQ(NarrowTestNamed(NarrowTestName(test)), test);
    }
    EXPECT_FALSE(NarrowTestNamed("bigger"));
}

PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG end, const char* access) {
    PROCESS_MAPPING m;
    m.Start = start;
    m.End = end;
    std::memcpy(m.Access, access, 5);
    m.State = MEM_COMMIT;
    m.Protect = access[1] == 'w' ? PAGE_READWRITE : PAGE_READONLY;
    m.Type = MEM_PRIVATE;
    return m;
}

// 64 KB of writable memory whose 4-byte words count up from 0 (so every value is there once,
// and most are 4-byte aligned), a counter among them that the test moves, and a page of
// untouched memory after it.
class Narrowing : public testing::Test {
protected:
    static constexpr ULONGLONG kBase = 0x200000;
    static constexpr ULONGLONG kSize = 0x10000;
    static constexpr ULONGLONG kCounter = kBase + 0x4444;
    static constexpr ULONGLONG kUntouched = kBase + kSize;

    void SetUp() override {
        FakeProcess& p = fake.Add(9);
        p.mappings = {Mapping(kBase, kUntouched + 0x1000, "rw-p")};
        p.memory[kBase].resize(kSize);
        for (ULONGLONG i = 0; i < kSize / 4; ++i)
            Set(kBase + 4 * i, static_cast<std::uint32_t>(i));
        p.untouched = {{kUntouched, kUntouched + 0x1000}};
        Set(kCounter, 100);
        ASSERT_EQ(reader.OpenProcessId(9), 0);
        scope = {{kBase, kUntouched + 0x1000}};
    }

    void Set(ULONGLONG at, std::uint32_t value) {
        std::memcpy(fake.processes.front().memory[kBase].data() + (at - kBase), &value, 4);
    }

    NarrowRule Rule(NarrowTest test, const char* value = "", const char* high = "") {
        NarrowRule rule;
        EXPECT_EQ(MakeNarrowRule(*ValueTypeNamed("u32le"), test, value, high, std::nullopt, &rule),
                  "");
        return rule;
    }

    void Pass(CNarrowing& narrowing, NarrowTest test, const char* value = "") {
        NarrowOutcome outcome = Narrow(reader, narrowing.Current(), Rule(test, value));
        ASSERT_FALSE(outcome.cancelled || outcome.ended);
        narrowing.Add(std::move(outcome));
    }

    FakeProcessServices fake;
    ScopedProcessServices scoped{fake};
    CMemoryReader reader;
    std::vector<SearchRange> scope;
};

TEST_F(Narrowing, FromAKnownValueToTheCounterAlone) {
    // 100 is there twice: word 100 and the counter.
    SearchPattern pattern;
    PatternRequest request{PatternKind::Integer, "100", false, 32};
    request.isUnsigned = true;
    request.aligned = true;
    ASSERT_EQ(ParsePattern(request, &pattern), "");
    FindOutcome found = FindValues(reader, scope, pattern);
    ASSERT_EQ(found.hits.addresses, (std::vector<ULONGLONG>{kBase + 400, kCounter}));
    CNarrowing narrowing;
    narrowing.Start({std::move(found.hits), nullptr});

    Set(kCounter, 107);
    Pass(narrowing, NarrowTest::IncreasedBy, "7");
    EXPECT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{kCounter});
    EXPECT_EQ(narrowing.Dropped(), std::vector<ULONGLONG>{kBase + 400});
    // Undo: both again, and nothing dropped shown.
    narrowing.Undo();
    EXPECT_EQ(narrowing.Current().Count(), 2u);
    EXPECT_TRUE(narrowing.Dropped().empty());
    EXPECT_FALSE(narrowing.CanUndo());
    Pass(narrowing, NarrowTest::Changed);
    Pass(narrowing, NarrowTest::Unchanged);
    Set(kCounter, 5);
    Pass(narrowing, NarrowTest::Decreased);
    Pass(narrowing, NarrowTest::Equal, "5");
    ASSERT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{kCounter});
    EXPECT_EQ(ValueText(narrowing.Current().hits.type, narrowing.Current().hits.Value(0)), "5");
    EXPECT_EQ(narrowing.Passes(), 5u);
}

TEST_F(Narrowing, FromNothingKnownToTheCounterAlone) {
    const ValueType type = *ValueTypeNamed("u32le");
    SnapshotOutcome first = TakeValueSnapshot(reader, scope, type, 4);
    ASSERT_TRUE(first.snapshot);
    // Every aligned value: the words and the untouched page's zeros.
    EXPECT_EQ(first.snapshot->Count(), (kSize + 0x1000) / 4);
    // The values' bytes, a bit for each, and an address for each page.
    const std::size_t values = kSize + 0x1000;
    EXPECT_LE(first.snapshot->MemoryBytes(), values + values / 4 / 8 + values / 0x1000 * 8 + 64);
    CNarrowing narrowing;
    narrowing.Start({{}, first.snapshot});

    Set(kCounter, 150);
    Set(kBase + 0x100, 1); // another value that moves down
    Pass(narrowing, NarrowTest::Changed);
    EXPECT_FALSE(narrowing.Current().IsSnapshot()); // two left: a list
    EXPECT_EQ(narrowing.Current().hits.addresses,
              (std::vector<ULONGLONG>{kBase + 0x100, kCounter}));
    Set(kCounter, 160);
    Pass(narrowing, NarrowTest::Increased);
    EXPECT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{kCounter});

    // From the snapshot again, an unchanged pass keeps all but the two that moved: it stays
    // a snapshot, and the one after narrows it further.
    narrowing.Undo();
    narrowing.Undo();
    Pass(narrowing, NarrowTest::Unchanged);
    EXPECT_TRUE(narrowing.Current().IsSnapshot());
    EXPECT_EQ(narrowing.Current().Count(), (kSize + 0x1000) / 4 - 2);
    Set(kBase + 0x200, 999999);
    Pass(narrowing, NarrowTest::IncreasedBy, "999871"); // the word at 0x200 held 128
    EXPECT_EQ(narrowing.Current().hits.addresses, std::vector<ULONGLONG>{kBase + 0x200});
}

// The map's marks from a snapshot, a page each: the pages with a value left, and those whose
// every value in the running a pass dropped. The words count up 1,024 a page, so a range of
// values keeps whole pages; the counter keeps a value of a page whose others go.
TEST_F(Narrowing, ASnapshotMarksThePagesLeftAndThoseAPassEmptied) {
    const auto pages = [](std::initializer_list<int> indexes) {
        std::vector<ULONGLONG> addresses;
        for (const int page : indexes)
            addresses.push_back(kBase + 0x1000 * static_cast<ULONGLONG>(page));
        return addresses;
    };
    CNarrowing narrowing;
    const SnapshotOutcome first = TakeValueSnapshot(reader, scope, *ValueTypeNamed("u32le"), 4);
    ASSERT_TRUE(first.snapshot);
    EXPECT_EQ(first.snapshot->Pages(),
              pages({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    narrowing.Start({{}, first.snapshot});

    // Pages 0-6 and the untouched one (zeros) wholly in the range, page 7 in part (words
    // 7168-7679 of its 7168-8191), the counter of page 4 (now 100) still; pages 8-15 not at
    // all. Enough stay to keep a snapshot.
    NarrowOutcome within =
        Narrow(reader, narrowing.Current(), Rule(NarrowTest::Within, "0", "7679"));
    ASSERT_TRUE(within.kept.IsSnapshot());
    EXPECT_EQ(within.kept.Count(), 7680u + 1024u);
    EXPECT_EQ(within.dropped, pages({8, 9, 10, 11, 12, 13, 14, 15}));
    narrowing.Add(std::move(within));
    EXPECT_EQ(narrowing.Current().snapshot->Pages(), pages({0, 1, 2, 3, 4, 5, 6, 7, 16}));
    EXPECT_EQ(narrowing.Dropped(), pages({8, 9, 10, 11, 12, 13, 14, 15}));
    // Two values move: a list again, and each page whose values all went is dropped, at its
    // first value that was in the running (page 7's first is its first word still).
    Set(kBase + 0x10, 5000);
    Set(kCounter, 150);
    Pass(narrowing, NarrowTest::Changed);
    ASSERT_FALSE(narrowing.Current().IsSnapshot());
    EXPECT_EQ(narrowing.Current().hits.addresses, (std::vector<ULONGLONG>{kBase + 0x10, kCounter}));
    EXPECT_EQ(narrowing.Dropped(), pages({1, 2, 3, 5, 6, 7, 16}));

    // Undo: the snapshot's pages again, and nothing dropped shown, as after a list's pass.
    narrowing.Undo();
    ASSERT_TRUE(narrowing.Current().IsSnapshot());
    EXPECT_EQ(narrowing.Current().snapshot->Pages(), pages({0, 1, 2, 3, 4, 5, 6, 7, 16}));
    EXPECT_TRUE(narrowing.Dropped().empty());
    // A page that can no longer be read loses its values: dropped, as a hit that cannot be
    // read is; the two that moved go, but their pages keep others.
    FakeProcess& p = fake.processes.front();
    std::vector<BYTE> all = p.memory[kBase];
    p.memory.clear();
    p.memory[kBase].assign(all.begin(), all.begin() + 0x2000);
    p.memory[kBase + 0x3000].assign(all.begin() + 0x3000, all.end());
    Pass(narrowing, NarrowTest::Unchanged);
    ASSERT_TRUE(narrowing.Current().IsSnapshot());
    EXPECT_EQ(narrowing.Current().Count(), 7680u + 1024u - 1024u - 2u);
    EXPECT_EQ(narrowing.Dropped(), pages({2}));
    EXPECT_EQ(narrowing.Current().snapshot->Pages(), pages({0, 1, 3, 4, 5, 6, 7, 16}));
}

// Which page a value belongs to at any step and start, against one value at a time.
TEST(SnapshotPages, EachPageOnceAtItsFirstValueLeftAndThoseEmptied) {
    struct Case {
        ULONGLONG start;
        std::size_t bytes, step, valueSize;
    };
    const Case cases[] = {
        {0x10000, 0x4000, 4, 4},         // aligned, whole pages
        {0x10000 + 0xffe, 0x3000, 1, 4}, // every byte, from just below a page's end
        {0x10003, 0x2ffd, 3, 2},         // a step that does not divide the page
        {0x10000, 0x5000, 8, 8},
        {0x10000 + 0x1000 - 4, 4, 4, 4}, // one value, the last of its page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.start << " " << c.bytes << " step " << c.step);
        const ValueType type{ValueKind::Unsigned, c.valueSize, false};
        CValueSnapshot before(type, c.step, 0x1000), after(type, c.step, 0x1000);
        CValueSnapshot::Segment segment;
        segment.start = c.start;
        segment.slotCount = SlotCount(c.bytes, c.valueSize, c.step);
        segment.alive.assign((segment.slotCount + 63) / 64, 0);
        CValueSnapshot::Segment later;
        later.start = c.start;
        later.slotCount = segment.slotCount;
        later.alive = segment.alive;
        std::vector<ULONGLONG> left, emptied;
        // Some pages keep a value, some lose all they had, some had none; the choice moves
        // with the slot so that pages differ.
        std::size_t seed = 12345;
        for (std::size_t slot = 0; slot < segment.slotCount; ++slot) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const ULONGLONG page = (c.start + slot * c.step) / 0x1000;
            const bool wasAlive = page % 3 != 2 && (seed >> 60) % 3 != 0;
            const bool isAlive = wasAlive && page % 3 == 0 && (seed >> 56) % 2 == 0;
            if (wasAlive)
                segment.alive[slot / 64] |= 1ull << (slot % 64);
            if (isAlive)
                later.alive[slot / 64] |= 1ull << (slot % 64);
        }
        // One value at a time: a page's first value alive now, else its first alive before.
        for (std::size_t slot = 0; slot < segment.slotCount; ++slot) {
            const ULONGLONG at = c.start + slot * c.step;
            const bool samePage = slot > 0 && (at - c.step) / 0x1000 == at / 0x1000;
            if (samePage)
                continue;
            std::size_t firstNow = SIZE_MAX, firstBefore = SIZE_MAX;
            for (std::size_t k = slot;
                 k < segment.slotCount && (c.start + k * c.step) / 0x1000 == at / 0x1000; ++k) {
                if (firstNow == SIZE_MAX && (later.alive[k / 64] >> (k % 64) & 1))
                    firstNow = k;
                if (firstBefore == SIZE_MAX && (segment.alive[k / 64] >> (k % 64) & 1))
                    firstBefore = k;
            }
            if (firstNow != SIZE_MAX)
                left.push_back(c.start + firstNow * c.step);
            else if (firstBefore != SIZE_MAX)
                emptied.push_back(c.start + firstBefore * c.step);
        }
        before.Segments().push_back(std::move(segment));
        after.Segments().push_back(std::move(later));
        EXPECT_EQ(after.FindPages(&before), emptied);
        EXPECT_EQ(after.Pages(), left);
        // Without the pass before, only the pages left.
        EXPECT_TRUE(after.FindPages().empty());
        EXPECT_EQ(after.Pages(), left);
    }
}

TEST_F(Narrowing, AFirstPassOverMoreThanItsLimitIsRefusedUnread) {
    int reads = 0;
    fake.onRead = [&] { ++reads; };
    const std::vector<SearchRange> huge = {
        {0x10000000000ULL, 0x10000000000ULL + kValueSnapshotLimit + 4096}};
    const SnapshotOutcome outcome = TakeValueSnapshot(reader, huge, *ValueTypeNamed("u32le"), 4);
    EXPECT_TRUE(outcome.tooLarge);
    EXPECT_EQ(outcome.snapshot->Count(), 0u);
    EXPECT_EQ(reads, 0);
}

TEST_F(Narrowing, ValuesThatCanNoLongerBeReadAreDroppedAndCounted) {
    HitList hits;
    hits.type = *ValueTypeNamed("u32le");
    for (ULONGLONG at : {kBase + 0x10, kBase + 0x2000, kBase + 0x8000}) {
        hits.addresses.push_back(at);
        hits.values.insert(hits.values.end(), 4, 0);
    }
    // The middle page goes.
    FakeProcess& p = fake.processes.front();
    std::vector<BYTE> all = p.memory[kBase];
    p.memory.clear();
    p.memory[kBase].assign(all.begin(), all.begin() + 0x2000);
    p.memory[kBase + 0x3000].assign(all.begin() + 0x3000, all.end());
    const NarrowOutcome outcome = Narrow(reader, {hits, nullptr}, Rule(NarrowTest::Changed));
    EXPECT_EQ(outcome.kept.hits.addresses, (std::vector<ULONGLONG>{kBase + 0x10, kBase + 0x8000}));
    EXPECT_EQ(outcome.unreadable, 1u);
    EXPECT_EQ(outcome.dropped, std::vector<ULONGLONG>{kBase + 0x2000});
    // An ended process ends the pass, and nothing of it is kept.
    p.ended = true;
    EXPECT_TRUE(Narrow(reader, {hits, nullptr}, Rule(NarrowTest::Changed)).ended);
}

// Hits over more runs than one read takes: blocks of 64 KB, 128 KB apart (each block its own
// run, some runs to a read), one block gone and one never touched. Half of the values
// changed; what is kept and dropped does not depend on where the reads were cut.
TEST(NarrowingManyRuns, KeepsAndDropsAcrossReadsAsValueByValue) {
    constexpr ULONGLONG kBase = 0x1000000;
    constexpr ULONGLONG kBlock = 0x10000;
    constexpr std::size_t kBlocks = 40;
    constexpr std::size_t kGone = 20;
    constexpr std::size_t kNeverTouched = 30;
    FakeProcessServices fake;
    ScopedProcessServices scoped{fake};
    FakeProcess& p = fake.Add(9);
    p.mappings = {Mapping(kBase, kBase + 2 * kBlock * kBlocks, "rw-p")};
    HitList hits;
    hits.type = *ValueTypeNamed("u32le");
    std::vector<ULONGLONG> kept;
    std::vector<ULONGLONG> dropped;
    for (std::size_t k = 0; k < kBlocks; ++k) {
        const ULONGLONG block = kBase + 2 * kBlock * k;
        if (k == kNeverTouched) {
            p.untouched.push_back({block, block + kBlock});
        } else if (k != kGone) {
            auto& bytes = p.memory[block];
            bytes.resize(kBlock);
            for (std::size_t i = 0; i < kBlock; ++i)
                bytes[i] = static_cast<BYTE>(i * 7 + k);
        }
        for (ULONGLONG at = block; at < block + kBlock; at += 512) {
            std::uint8_t now[4] = {};
            if (k != kNeverTouched && k != kGone)
                std::memcpy(now, p.memory[block].data() + (at - block), 4);
            const bool changes = hits.Count() % 2 == 1;
            now[0] ^= changes ? 1 : 0;
            hits.addresses.push_back(at);
            hits.values.insert(hits.values.end(), now, now + 4);
            (changes && k != kGone ? kept : dropped).push_back(at);
        }
    }
    ASSERT_GT(HitRuns(hits).size() * kBlock, 2 * kNarrowBatchBytes);
    CMemoryReader reader;
    ASSERT_EQ(reader.OpenProcessId(9), 0);
    NarrowRule rule;
    ASSERT_EQ(MakeNarrowRule(hits.type, NarrowTest::Changed, "", "", std::nullopt, &rule), "");
    const NarrowOutcome outcome = Narrow(reader, {hits, nullptr}, rule);
    ASSERT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.kept.hits.addresses, kept);
    EXPECT_EQ(outcome.dropped, dropped);
    EXPECT_EQ(outcome.unreadable, kBlock / 512);
    // The values kept are the ones read now: zeros where the memory was never touched.
    const auto& addresses = outcome.kept.hits.addresses;
    const auto untouchedHit = static_cast<std::size_t>(
        std::find(addresses.begin(), addresses.end(), kBase + 2 * kBlock * kNeverTouched + 512) -
        addresses.begin());
    ASSERT_LT(untouchedHit, addresses.size());
    EXPECT_EQ(ReadValue(hits.type, outcome.kept.hits.Value(untouchedHit)).u, 0u);
    EXPECT_EQ(ReadValue(hits.type, outcome.kept.hits.Value(0)).u,
              ReadValue(hits.type, p.memory[kBase].data() + 512).u);

    // The process ends in a later read: the pass ends, nothing of it to be used.
    int reads = 0;
    fake.onRead = [&] {
        if (++reads == 20)
            fake.processes.front().ended = true;
    };
    EXPECT_TRUE(Narrow(reader, {hits, nullptr}, rule).ended);
    EXPECT_GE(reads, 20);
}

TEST(HitRuns, NearbyHitsShareARunAndARunStaysWithinAChunk) {
    HitList hits;
    hits.type = *ValueTypeNamed("u64le");
    const std::vector<ULONGLONG> at = {0x1000,
                                       0x1008,
                                       0x1000 + kNarrowRunGap,     // one run
                                       0x1000 + 3 * kNarrowRunGap, // a run alone
                                       0x800000,
                                       0x800000 + kSearchChunkSize}; // too far apart
    hits.addresses = at;
    hits.values.assign(at.size() * 8, 0);
    const std::vector<HitRun> runs = HitRuns(hits);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].last, 3u);
    EXPECT_EQ(runs[0].end, 0x1000 + kNarrowRunGap + 8);
    EXPECT_EQ(runs[1].first, 3u);
    EXPECT_EQ(runs[2].last, 5u);
    EXPECT_EQ(runs[3].start, 0x800000 + kSearchChunkSize);
}

} // namespace
