// The map's residency and the region table's Resident column describe the same pages: for
// every region of the helper, the resident cells of the map are its Resident size in pages.
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

constexpr ULONGLONG kPage = HELPER_PAGE_SIZE;
constexpr ULONGLONG kWindow = 0x100000000ULL;

TEST(ResidencyAndRegions, TheResidentCellsOfEveryRegionAreItsResidentColumn) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start(HelperProgram(HelperBits::k64), {"--residency"})) << helper.Error();
    CProcessTable table;
    ASSERT_EQ(table.Refresh(), 0);
    const LONG row = table.FindProcessRow(static_cast<DWORD>(helper.Pid()));
    ASSERT_GE(row, 0);
    CRegionTable regions;
    ASSERT_EQ(regions.Load(table, row), 0);
    ASSERT_TRUE(regions.AnySized()) << regions.SizesNote();

    // The residency of every window that holds a region, read as the map reads it.
    std::map<ULONGLONG, std::vector<BYTE>> windows;
    for (const Region& region : regions.Regions().regions) {
        for (ULONGLONG window = region.start / kWindow; window <= (region.end - 1) / kWindow;
             ++window) {
            const ULONGLONG base = window * kWindow;
            if (windows.count(base) != 0)
                continue;
            table.SetAddressWindow(base);
            std::vector<BYTE>& values = windows[base];
            values.resize(table.GetPageCount());
            ASSERT_EQ(table.ReadResidency(row, values.data()), 0) << std::hex << base;
        }
    }
    for (const Region& region : regions.Regions().regions) {
        if (!region.sized)
            continue;
        ULONGLONG resident = 0;
        for (ULONGLONG page = region.start; page < region.end; page += kPage) {
            const BYTE value = windows[page / kWindow * kWindow][(page % kWindow) / kPage];
            resident += value == PAGE_RESIDENCY_EXCLUSIVE || value == PAGE_RESIDENCY_SHARED;
        }
        EXPECT_EQ(resident * kPage, region.sizes.resident)
            << std::hex << region.start << "-" << region.end << " " << region.name;
    }
}

} // namespace
