// Region sizes of the helper programs through the real services: every mapping of the layout
// once with its exact place, access, kind and name; the pages it wrote are resident and
// dirty; the totals are the sums of the rows and agree with the kernel's own rollup.
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr ULONGLONG kPage = HELPER_PAGE_SIZE;

// An access of four letters, as the kernel's maps file writes it, with the kind the region table
// should give.
struct ExpectedRow {
    const char* access;
    RegionKind kind;
};

// The last letter tells a private mapping from a shared one, and the access alone does not settle
// the kind: "r--p" is MappedFile for the file mapping but Private for the read-only split, and
// "rw-p" divides the same way.
ExpectedRow Expected(HelperRegionKind kind) {
    switch (kind) {
    case HELPER_PRIVATE_READ_WRITE:
    case HELPER_SPLIT_READ_WRITE:
        return {"rw-p", RegionKind::Private};
    case HELPER_NO_ACCESS:
        return {"---p", RegionKind::Reserved};
    case HELPER_FILE_READ_ONLY:
        return {"r--p", RegionKind::MappedFile};
    case HELPER_FILE_COPY_ON_WRITE:
        return {"rw-p", RegionKind::MappedFile};
    case HELPER_SHARED_READ_WRITE:
        return {"rw-s", RegionKind::Shared};
    case HELPER_EXECUTE_ONLY:
        return {"--xp", RegionKind::Private};
    case HELPER_SPLIT_READ_ONLY:
        return {"r--p", RegionKind::Private};
    }
    // A kind with no case gets a null access, which EXPECT_STREQ reports as different from any
    // text instead of crashing on it.
    return {};
}

// googletest puts this after the test's name, so it must be unique for each parameter and hold
// only letters, digits and underscores.
std::string BitsName(const testing::TestParamInfo<HelperBits>& info) {
    return info.param == HelperBits::k64 ? "Helper64" : "Helper32";
}

// googletest builds a new fixture for each test, so each has a helper of its own and one test may
// kill it without harm to the others.
class HelperSizesTest : public testing::TestWithParam<HelperBits> {
protected:
    // The helper must be running before the table is refreshed, or it would have no row. A fatal
    // failure here keeps the test body from running, so the tests use m_row without checking it
    // again.
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(GetParam())) << m_helper.Error();
        m_processes.Refresh();
        m_row = m_processes.FindProcessRow(static_cast<DWORD>(m_helper.Pid()));
        ASSERT_GE(m_row, 0);
    }

    bool Wide() const { return GetParam() == HelperBits::k64; }

    HelperProcess m_helper;
    CProcessTable m_processes;
    LONG m_row = -1;
};

TEST_P(HelperSizesTest, EveryMappingOfTheLayoutOnceWithItsPlaceAccessKindAndName) {
    CRegionTable table;
    ASSERT_EQ(table.Load(m_processes, m_row), 0);
    EXPECT_EQ(table.SizesNote(), "");
    for (unsigned i = 0; i < HELPER_REGION_COUNT; ++i) {
        const HelperRegion& layout = kHelperRegions[i];
        // The 32-bit helper has no mapping that reaches above 4 GB.
        if (layout.wideOnly && !Wide()) {
            continue;
        }
        SCOPED_TRACE(i);
        const auto row = table.RowOfAddress(layout.address);
        ASSERT_TRUE(row.has_value());
        const Region& region = table.RowRegion(*row);
        // The last page of the low 4 GB and the page above it are one mapping.
        const ULONGLONG end =
            layout.wideOnly ? HELPER_ABOVE_4GB + kPage : layout.address + layout.pages * kPage;
        // The end is exclusive: a mapping of 16 pages ends at its address plus 16 * kPage.
        EXPECT_EQ(region.start, layout.address);
        EXPECT_EQ(region.end, end);
        const ExpectedRow expected = Expected(layout.kind);
        EXPECT_STREQ(region.access, expected.access);
        EXPECT_EQ(region.kind, expected.kind);
        const bool file =
            layout.kind == HELPER_FILE_READ_ONLY || layout.kind == HELPER_FILE_COPY_ON_WRITE;
        if (file) {
            EXPECT_NE(region.name.find("memscape-helper-"), std::string::npos) << region.name;
        } else if (layout.kind != HELPER_SHARED_READ_WRITE) {
            // The shared mapping is the one whose name is not checked; the others without a file
            // must have none.
            EXPECT_EQ(region.name, "");
        }
        EXPECT_TRUE(region.sized);
        // RowOfAddress gives one row at most, so a mapping listed twice shows only in a count over
        // all the regions.
        std::size_t copies = 0;
        for (const Region& r : table.Regions().regions) {
            copies += r.start == layout.address;
        }
        EXPECT_EQ(copies, 1u);
    }
}

TEST_P(HelperSizesTest, WrittenPagesAreResidentAndPrivateDirty) {
    CRegionTable table;
    ASSERT_EQ(table.Load(m_processes, m_row), 0);
    // Region 0: 16 pages, every one written; the shared region: 2 pages written.
    const Region& written = table.RowRegion(*table.RowOfAddress(kHelperRegions[0].address));
    // All 16 pages were written, so both sizes must be the full 16 * kPage.
    EXPECT_EQ(written.sizes.resident, kHelperRegions[0].pages * kPage);
    EXPECT_EQ(written.sizes.privateDirty, kHelperRegions[0].pages * kPage);
    EXPECT_EQ(written.sizes.swap, 0u);
    const Region& shared = table.RowRegion(*table.RowOfAddress(kHelperRegions[4].address));
    EXPECT_EQ(shared.sizes.resident, kHelperRegions[4].pages * kPage);
    // No page of a PROT_NONE reservation can be touched.
    const Region& reserved = table.RowRegion(*table.RowOfAddress(kHelperRegions[1].address));
    EXPECT_EQ(reserved.sizes.resident, 0u);
}

TEST_P(HelperSizesTest, TotalsAreTheSumsOfTheRowsAndAgreeWithTheRollup) {
    ProcessServices& os = LinuxProcessServices();
    HANDLE handle =
        os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(m_helper.Pid()));
    ASSERT_NE(handle, nullptr);
    // The error starts at -1, so finding 0 proves that the call set it. The checks are EXPECT
    // because ASSERT cannot be used in a lambda that returns a value.
    auto rollup = [&] {
        PROCESS_MAPPING_SIZES sizes;
        int error = -1;
        EXPECT_TRUE(os.QueryProcessSizes(handle, &sizes, &error));
        EXPECT_EQ(error, 0);
        return sizes;
    };
    // The helper may still be settling just after it said it was ready (its C library's
    // first reads touch a page or two): the rows are compared with the kernel's own sum once
    // that sum is the same before and after they were read.
    CRegionTable table;
    PROCESS_MAPPING_SIZES before;
    PROCESS_MAPPING_SIZES after;
    // At most 500 tries with 20 ms between them, so about ten seconds. If the sums never settle,
    // the last try's values go on to the checks below.
    for (int attempt = 0; attempt < 500; ++attempt) {
        before = rollup();
        ASSERT_EQ(table.Load(m_processes, m_row), 0);
        after = rollup();
        // These two fields are the ones compared with the rollup at the end, so only they have to
        // hold still.
        if (before.Rss == after.Rss && before.PrivateDirty == after.PrivateDirty)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    os.CloseHandle(handle);

    // One slot for each kind and a last one, at kRegionKindCount, for all kinds together.
    std::array<RegionTotals, kRegionKindCount + 1> sums{};
    for (const Region& r : table.Regions().regions) {
        // Each region is added twice, to its own kind's slot and to the last one.
        for (RegionTotals* t : {&sums[static_cast<std::size_t>(r.kind)], &sums[kRegionKindCount]}) {
            ++t->regions;
            t->size += r.Size();
            t->sizes.resident += r.sizes.resident;
            t->sizes.pss += r.sizes.pss;
            t->sizes.privateDirty += r.sizes.privateDirty;
        }
    }
    // The bound is inclusive so that the slot for all kinds is checked too.
    for (std::size_t k = 0; k <= kRegionKindCount; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(table.Totals()[k].regions, sums[k].regions);
        EXPECT_EQ(table.Totals()[k].size, sums[k].size);
        EXPECT_EQ(table.Totals()[k].sizes.resident, sums[k].sizes.resident);
        EXPECT_EQ(table.Totals()[k].sizes.pss, sums[k].sizes.pss);
        EXPECT_EQ(table.Totals()[k].sizes.privateDirty, sums[k].sizes.privateDirty);
    }
    // Totals and sums would also agree if no region were classed as Image, so this asks for at
    // least one.
    EXPECT_GT(table.Totals()[static_cast<std::size_t>(RegionKind::Image)].regions, 0u);

    EXPECT_EQ(after.Rss, table.Totals()[kRegionKindCount].sizes.resident);
    EXPECT_EQ(after.PrivateDirty, table.Totals()[kRegionKindCount].sizes.privateDirty);
}

TEST_P(HelperSizesTest, SizesOfAnEndedProcessFailAndTheRightIsNeeded) {
    ProcessServices& os = LinuxProcessServices();
    const DWORD pid = static_cast<DWORD>(m_helper.Pid());
    // The helper is still alive here, so EINVAL comes from the missing query right and not from an
    // ended process.
    HANDLE readOnly = os.OpenProcess(PROCESS_VM_READ, FALSE, pid);
    ASSERT_NE(readOnly, nullptr);
    std::vector<PROCESS_MAPPING_SIZES> sizes;
    int error = 0;
    EXPECT_FALSE(os.QueryMappingSizes(readOnly, &sizes, &error));
    EXPECT_EQ(error, EINVAL);
    os.CloseHandle(readOnly);

    // Opened before the kill, so that what fails afterwards is the query on a handle already held,
    // with ESRCH, and not the opening.
    HANDLE handle = os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(handle, nullptr);
    m_helper.Kill(false);
    EXPECT_FALSE(os.QueryMappingSizes(handle, &sizes, &error));
    EXPECT_EQ(error, ESRCH);
    PROCESS_MAPPING_SIZES totals;
    EXPECT_FALSE(os.QueryProcessSizes(handle, &totals, &error));
    os.CloseHandle(handle);
}

INSTANTIATE_TEST_SUITE_P(Widths, HelperSizesTest, testing::Values(HelperBits::k64, HelperBits::k32),
                         BitsName);

} // namespace
