// What a watch's later reading changed against the scan on show: the pages whose word
// changed, the committed pages whose residency changed, as merged runs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "inventory/reading_changes.h"

namespace {

constexpr DWORD kPage = 4096;
constexpr DWORD kPages = 128;
constexpr PageFlags kCommitted = PF_COMMITTED | PF_PRIVATE | PF_CAN_READ | PF_CAN_WRITE;
constexpr PageFlags kFree = PF_FREE;

// A walk of stretches, each from its first page to the next one's, the last to kPages.
using Stretches = std::vector<std::pair<DWORD, PageFlags>>;

AddressScan Scan(const Stretches& stretches) {
    AddressScan scan;
    scan.words.assign(kPages, 0);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const DWORD end = i + 1 < stretches.size() ? stretches[i + 1].first : kPages;
        for (DWORD page = stretches[i].first; page < end; ++page)
            scan.words[page] = stretches[i].second;
        scan.walk.push_back({ULONGLONG{stretches[i].first} * kPage, stretches[i].second});
    }
    scan.walk.push_back({ULONGLONG{kPages} * kPage, 0});
    return scan;
}

struct PlainRun {
    DWORD first;
    DWORD count;
    bool operator==(const PlainRun&) const = default;
};

void PrintTo(const PlainRun& run, std::ostream* out) {
    *out << "[" << run.first << ", +" << run.count << ")";
}

struct ChangeCase {
    const char* name;
    Stretches shown;
    Stretches later;
    // Pages whose residency differs in the later reading.
    std::vector<DWORD> residencyChanged;
    bool compareResidency;
    std::vector<PlainRun> expected;
};

class ReadingChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ReadingChanges, FindsThePagesThatChanged) {
    const ChangeCase& c = GetParam();
    const AddressScan shown = Scan(c.shown);
    const std::vector<BYTE> residency(kPages, PAGE_RESIDENCY_EXCLUSIVE);
    WindowReading later;
    later.scan = Scan(c.later);
    later.residency = residency;
    for (DWORD page : c.residencyChanged)
        later.residency[page] = PAGE_RESIDENCY_SWAPPED;

    std::vector<PlainRun> runs;
    for (const PageRun& run :
         ChangedPages(shown, c.compareResidency ? &residency : nullptr, later, kPage))
        runs.push_back({run.first, run.count});
    EXPECT_EQ(runs, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingChanges,
    ::testing::Values(ChangeCase{"SameWalkSameResidency",
                                 {{0, kFree}, {16, kCommitted}},
                                 {{0, kFree}, {16, kCommitted}},
                                 {},
                                 true,
                                 {}},
                      ChangeCase{"AMappingGrew",
                                 {{0, kFree}, {16, kCommitted}, {20, kFree}},
                                 {{0, kFree}, {16, kCommitted}, {24, kFree}},
                                 {},
                                 false,
                                 {{20, 4}}},
                      // Pages on both sides of a block of 32 pages are one run.
                      ChangeCase{"ARunAcrossABlockEdge",
                                 {{0, kFree}},
                                 {{0, kFree}, {30, kCommitted}, {34, kFree}},
                                 {},
                                 false,
                                 {{30, 4}}},
                      ChangeCase{"ResidencyOfCommittedPages",
                                 {{0, kFree}, {16, kCommitted}, {64, kFree}},
                                 {{0, kFree}, {16, kCommitted}, {64, kFree}},
                                 {17, 18, 40},
                                 true,
                                 {{17, 2}, {40, 1}}},
                      // Residency shows only on committed pages: free ones are passed over.
                      ChangeCase{"ResidencyOfFreePagesIsPassedOver",
                                 {{0, kFree}, {16, kCommitted}},
                                 {{0, kFree}, {16, kCommitted}},
                                 {3, 4},
                                 true,
                                 {}},
                      // While residency does not colour the map, it changes nothing on show.
                      ChangeCase{"ResidencyNotCompared",
                                 {{0, kFree}, {16, kCommitted}},
                                 {{0, kFree}, {16, kCommitted}},
                                 {17},
                                 false,
                                 {}},
                      // A word's run and a residency run that touch are one.
                      ChangeCase{"WordAndResidencyRunsMerge",
                                 {{0, kFree}, {16, kCommitted}, {20, kFree}},
                                 {{0, kFree}, {16, kCommitted}, {24, kFree}},
                                 {19},
                                 true,
                                 {{19, 5}}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST(ReadingChangesSizes, AReadingOfAnotherSizeChangesNothing) {
    const AddressScan shown = Scan({{0, kFree}});
    WindowReading later;
    later.scan = Scan({{0, kCommitted}});
    later.scan.words.resize(kPages / 2);
    EXPECT_TRUE(ChangedPages(shown, nullptr, later, kPage).empty());
}

} // namespace
