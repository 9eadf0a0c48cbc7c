// Snapshots of the real helper before and after it maps, unmaps, protects and writes known
// pages: exactly those pages and regions are reported, and pages unread at either time are
// unknown, never unchanged.
#include "inventory/snapshot_compare.h"
#include "inventory/snapshot_job.h"
#include "tests/helpers/helper_process.h"
#include "tests/helpers/snapshot_fixture.h"

#include <gtest/gtest.h>

namespace {

// Exclusive end of 128 pages, so the string of page letters built in the test has 128 characters.
constexpr ULONGLONG kFixtureEnd = HELPER_CHANGE_BASE + 128 * HELPER_PAGE_SIZE;

// A process without a row gives an empty snapshot. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
Snapshot TakeOf(const CProcessTable& table, pid_t pid) {
    Snapshot snapshot;
    const LONG row = table.FindProcessRow(static_cast<DWORD>(pid));
    if (row >= 0) {
        CSnapshotJob job;
        EXPECT_EQ(job.Prepare(table, row), 0);
        EXPECT_TRUE(job.Run(&snapshot));
    }
    return snapshot;
}

class SnapshotOfHelper : public ::testing::TestWithParam<HelperBits> {};

TEST_P(SnapshotOfHelper, ReportsExactlyThePagesAndRegionsThatChanged) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(GetParam()), {"--snapshot-area", "0"}))
        << helper.Error();
    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    const Snapshot before = TakeOf(table, helper.Pid());
    ASSERT_FALSE(before.regions.regions.empty());
    // Has to fall between the two snapshots. The table is not refreshed again, so regions mapped
    // since then must come from the job's own listing.
    ASSERT_TRUE(helper.Tell("change", "changed")) << helper.Error();
    const Snapshot after = TakeOf(table, helper.Pid());

    SnapshotComparison comparison;
    std::string why;
    ASSERT_TRUE(CompareSnapshots(before, after, &comparison, &why)) << why;
    std::string pages;
    for (ULONGLONG at = HELPER_CHANGE_BASE; at < kFixtureEnd; at += HELPER_PAGE_SIZE) {
        // Character i stands for page i of the range, so a mismatch shows which page differs.
        pages += ChangeLetter(comparison.At(at));
    }
    EXPECT_EQ(pages, FixturePageChanges());

    std::vector<std::pair<unsigned long, std::string>> regions;
    for (const RegionChange& change : comparison.regions) {
        // Regions elsewhere in the helper may change on their own, so only those starting inside
        // the range count. Their order matters too, as the lists are compared element by element.
        if (change.region.start >= HELPER_CHANGE_BASE && change.region.start < kFixtureEnd &&
            change.Changed()) {
            regions.emplace_back(static_cast<unsigned long>(change.region.start), change.Words());
        }
    }
    EXPECT_EQ(regions, FixtureRegionChanges());
}

INSTANTIATE_TEST_SUITE_P(Widths, SnapshotOfHelper,
                         ::testing::Values(HelperBits::k64, HelperBits::k32), [](const auto& info) {
                             // Replaces the index GoogleTest would otherwise put at the end of the
                             // test's name.
                             return info.param == HelperBits::k64 ? "Helper64" : "Helper32";
                         });

} // namespace
