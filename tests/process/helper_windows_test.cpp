// The 64-bit helper seen through its window above 4 GB, by the process services and by the
// process table: the same records and words as the low window's regions of the same kind,
// the copies' bytes, a mapping that straddles a window's end, and the list of windows.
#include "inventory/process_table.h"
#include "platform/process/process_services.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kPage = HELPER_PAGE_SIZE;
constexpr ULONGLONG kHigh = HELPER_HIGH_WINDOW;
// The window that begins where the high one ends, so a mapping across that border has its upper
// pages at offset 0 here.
constexpr ULONGLONG kNext = HELPER_HIGH_WINDOW + HELPER_WINDOW_SIZE;
// Filler put into the flags before a scan; an entry that still holds it afterwards was never
// written.
constexpr PageFlags kUntouched = 0xDEADBEEF;

// Turns an offset within a window into the pointer type the services take. It names a place in the
// helper, not in this process, and must not be dereferenced here.
LPCVOID At(std::uint64_t address) {
    return reinterpret_cast<LPCVOID>(static_cast<std::uintptr_t>(address));
}

// Execute-only pages count as unreadable along with PROT_NONE ones: reads of both must fail.
bool Readable(HelperRegionKind kind) {
    return kind != HELPER_NO_ACCESS && kind != HELPER_EXECUTE_ONLY;
}

// The services keep the window per handle, the process table keeps one for itself. A test can
// therefore hold handles to several windows at once, but has to set the table's window before each
// use that depends on it.
class HelperWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(HelperBits::k64)) << m_helper.Error();
        ASSERT_EQ(m_table.Refresh(), 0);
        m_row = m_table.FindProcessRow(static_cast<DWORD>(m_helper.Pid()));
        ASSERT_GE(m_row, 0);
    }

    // Opens the helper and binds the handle to one window; later addresses passed with it are
    // offsets from that base. The caller closes the handle.
    HANDLE Open(DWORD rights, ULONGLONG window) {
        HANDLE handle = m_os.OpenProcess(rights, FALSE, static_cast<DWORD>(m_helper.Pid()));
        EXPECT_NE(handle, nullptr);
        EXPECT_TRUE(m_os.SetAddressWindow(handle, window));
        return handle;
    }

    // The record is cleared first so that a failed call cannot leave values from an earlier query,
    // and only a completely filled record counts as success.
    bool Query(HANDLE handle, std::uint64_t offset, MEMORY_BASIC_INFORMATION& record) {
        record = MEMORY_BASIC_INFORMATION{};
        return m_os.VirtualQueryEx(handle, At(offset), &record, sizeof record) == sizeof record;
    }

    // Scans one window into a fresh array with one word per page. The table stays on this window
    // after the call.
    std::vector<PageFlags> Scan(ULONGLONG window) {
        std::vector<PageFlags> flags(m_table.GetPageCount(), kUntouched);
        m_table.SetAddressWindow(window);
        EXPECT_EQ(m_table.ScanAddressSpace(m_row, flags.data()), 0);
        return flags;
    }

    ProcessServices& m_os = LinuxProcessServices();
    HelperProcess m_helper;
    CProcessTable m_table;
    LONG m_row = -1;
};

TEST_F(HelperWindowTest, CopiesHaveTheRecordsOfTheirOriginalsAtTheSameOffsets) {
    HANDLE low = Open(PROCESS_QUERY_INFORMATION, 0);
    HANDLE high = Open(PROCESS_QUERY_INFORMATION, kHigh);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        // This mapping runs over the end of the low window. At the end of the high window lies the
        // straddling mapping instead, which has its own test.
        if (region.wideOnly) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        MEMORY_BASIC_INFORMATION original{};
        MEMORY_BASIC_INFORMATION copy{};
        ASSERT_TRUE(Query(low, region.address, original));
        ASSERT_TRUE(Query(high, region.address, copy));
        // The addresses can be equal only because records hold offsets from the window's base;
        // absolute ones would differ by kHigh.
        EXPECT_EQ(copy.BaseAddress, original.BaseAddress);
        EXPECT_EQ(copy.AllocationBase, original.AllocationBase);
        EXPECT_EQ(copy.RegionSize, original.RegionSize);
        EXPECT_EQ(copy.State, original.State);
        EXPECT_EQ(copy.Protect, original.Protect);
        EXPECT_EQ(copy.Type, original.Type);
    }
    EXPECT_TRUE(m_os.CloseHandle(low));
    EXPECT_TRUE(m_os.CloseHandle(high));
}

TEST_F(HelperWindowTest, MappingAcrossAWindowsEndIsCutThereAndGoesOnInTheNext) {
    HANDLE high = Open(PROCESS_QUERY_INFORMATION, kHigh);
    HANDLE next = Open(PROCESS_QUERY_INFORMATION, kNext);
    const DWORD below = HELPER_STRADDLE_PAGES_BELOW * kPage;
    MEMORY_BASIC_INFORMATION record{};
    ASSERT_TRUE(Query(high, 0x100000000ULL - below, record));
    EXPECT_EQ(record.BaseAddress, 0x100000000ULL - below);
    EXPECT_EQ(record.AllocationBase, 0x100000000ULL - below);
    // The size counts only the pages up to the window's end, not the whole mapping.
    EXPECT_EQ(record.RegionSize, below);
    EXPECT_EQ(record.State, static_cast<DWORD>(MEM_COMMIT));
    // The mapping continues at this address, but offset 4 GB is already outside the window, so the
    // query fails instead of moving on to the next one.
    EXPECT_FALSE(Query(high, 0x100000000ULL, record));

    ASSERT_TRUE(Query(next, 0, record));
    EXPECT_EQ(record.BaseAddress, 0u);
    // The allocation really begins in the window before; seen from here its base is cut to the
    // window's start, as the region's base is.
    EXPECT_EQ(record.AllocationBase, 0u);
    EXPECT_EQ(record.RegionSize, HELPER_STRADDLE_PAGES_ABOVE * kPage);
    EXPECT_EQ(record.Protect, static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_TRUE(m_os.CloseHandle(high));
    EXPECT_TRUE(m_os.CloseHandle(next));
}

TEST_F(HelperWindowTest, QueriesFailPastTheEndOfUserSpace) {
    // The last window that holds user addresses on x86-64, the first one above them, and the
    // topmost of the 64-bit space.
    for (const ULONGLONG window : {0x7fff00000000ULL, 0x800000000000ULL, 0xffffffff00000000ULL}) {
        SCOPED_TRACE(window);
        HANDLE handle = Open(PROCESS_QUERY_INFORMATION, window);
        MEMORY_BASIC_INFORMATION record{};
        // In the first window this offset is address 0x7ffffffff000, the page just below 2^47,
        // which Linux keeps out of user space.
        EXPECT_FALSE(Query(handle, 0xfffff000, record));
        if (window == 0x7fff00000000ULL) {
            // One page lower, 0x7fffffffe000, is the last page a process can have, so the limit is
            // exact to the page.
            EXPECT_TRUE(Query(handle, 0xffffe000, record));
        }
        EXPECT_TRUE(m_os.CloseHandle(handle));
    }
    HANDLE handle =
        m_os.OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(m_helper.Pid()));
    // One page past a valid base is refused: a window cannot start at just any page.
    EXPECT_FALSE(m_os.SetAddressWindow(handle, kHigh + kPage));
    EXPECT_TRUE(m_os.CloseHandle(handle));
}

TEST_F(HelperWindowTest, MappedFileNames) {
    HANDLE high = Open(PROCESS_QUERY_INFORMATION, kHigh);
    char name[4096];
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (region.wideOnly) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        const DWORD length = m_os.GetMappedFileNameA(high, At(region.address), name, sizeof name);
        EXPECT_EQ(length, std::string(name, length).size());
        if (region.kind == HELPER_FILE_READ_ONLY || region.kind == HELPER_FILE_COPY_ON_WRITE) {
            EXPECT_TRUE(std::string(name).find("memscape-helper-") != std::string::npos) << name;
        } else if (region.kind == HELPER_SHARED_READ_WRITE) {
            // Linux backs shared anonymous memory with an internal file that it shows as
            // /dev/zero, usually with a suffix, so only the start is compared.
            EXPECT_TRUE(std::string(name).starts_with("/dev/zero")) << name;
        } else {
            // Memory without a file gives length 0, as does the unmapped offset 0 after the loop.
            EXPECT_EQ(length, 0u);
        }
    }
    EXPECT_EQ(m_os.GetMappedFileNameA(high, At(0), name, sizeof name), 0u);
    EXPECT_TRUE(m_os.CloseHandle(high));
}

TEST_F(HelperWindowTest, ListHoldsTheLowestTheHighAndTheNextWindow) {
    std::vector<ULONGLONG> bases;
    ASSERT_EQ(m_table.ListAddressWindows(m_row, &bases), 0);
    ASSERT_FALSE(bases.empty());
    EXPECT_EQ(bases[0], 0u);
    EXPECT_TRUE(std::is_sorted(bases.begin(), bases.end()));
    // adjacent_find sees only neighbours, but in a sorted list equal bases are neighbours, so this
    // excludes every duplicate.
    EXPECT_EQ(std::adjacent_find(bases.begin(), bases.end()), bases.end());
    // The window at 4 GB is there for the upper page of the mapping that crosses the low window's
    // end, and kNext for the upper pages of the straddling one.
    for (const ULONGLONG expected : {ULONGLONG{HELPER_ABOVE_4GB}, kHigh, kNext}) {
        EXPECT_NE(std::find(bases.begin(), bases.end(), expected), bases.end())
            << std::hex << expected;
    }
    // Nothing above user space: no window for [vsyscall].
    EXPECT_LT(bases.back(), 0x800000000000ULL);

    std::vector<AddressWindow> windows;
    ASSERT_EQ(m_table.DescribeAddressWindows(m_row, &windows), 0);
    // Descriptions must match the bases one to one and in the same order, so that an index into
    // one list is valid in the other.
    ASSERT_EQ(windows.size(), bases.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i].base, bases[i]);
        EXPECT_LE(windows[i].summary.size(), 60u);
    }
}

TEST_F(HelperWindowTest, ScanOfTheHighWindowGivesTheLowWordsAtTheSameOffsets) {
    const std::vector<PageFlags> low = Scan(0);
    const std::vector<PageFlags> high = Scan(kHigh);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (region.wideOnly) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        // The flags are indexed by page, so the region's offset is divided by the page size.
        const std::size_t first = region.address / kPage;
        // The bound is inclusive to take in the page just after the region: for 16 pages, 17 words
        // are compared, and a region drawn one page too long in only one window is noticed.
        for (std::size_t page = first; page <= first + region.pages; ++page) {
            EXPECT_EQ(high[page], low[page]) << "page " << page - first;
        }
        EXPECT_EQ(high[first], region.expectedWord);
    }
    // The window's top pages are the straddling mapping's; the whole window is walked.
    const std::size_t top = high.size() - HELPER_STRADDLE_PAGES_BELOW;
    // The page before the straddling mapping is still a gap, so its lower edge is checked from
    // both sides.
    EXPECT_EQ(high[top - 1], HELPER_GAP_WORD);
    EXPECT_EQ(high[top], 0x843u);
    EXPECT_EQ(high.back(), 0x843u);
    // No filler is left, so the scan wrote a word for every page, gaps included.
    EXPECT_EQ(std::count(high.begin(), high.end(), kUntouched), 0);
}

TEST_F(HelperWindowTest, ReadsOfTheHighWindowGiveTheCopiesBytes) {
    m_table.SetAddressWindow(kHigh);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (region.wideOnly) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        // Eight bytes before the region's end, so the four bytes read lie inside its last page and
        // do not touch what follows.
        const DWORD offset = region.pages * kPage - 8;
        BYTE out[4] = {};
        const LONG code =
            m_table.ReadDword(m_row, static_cast<DWORD>(region.address) + offset, out);
        if (!Readable(region.kind)) {
            // Unreadable pages have to give this error code, and there are no bytes to compare
            // then.
            EXPECT_EQ(code, -4);
            continue;
        }
        ASSERT_EQ(code, 0);
        for (DWORD k = 0; k < 4; ++k) {
            EXPECT_EQ(out[k], HelperHighByte(index, offset + k));
        }
    }
}

// Both windows have readable bytes right after their end; a read that would take them is
// short all the same.
TEST_F(HelperWindowTest, ReadsDoNotRunPastTheWindowsEnd) {
    // The layout's last entry is the mapping whose first page is the last page of the low window,
    // hence region offset 0 in its case below.
    const unsigned last = HELPER_REGION_COUNT - 1;
    const struct {
        ULONGLONG window;
        unsigned index;
        DWORD regionOffset; // of the window's last page in its region
    } cases[] = {{0, last, 0},
                 {kHigh, HELPER_STRADDLE_INDEX, (HELPER_STRADDLE_PAGES_BELOW - 1) * kPage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        m_table.SetAddressWindow(c.window);
        BYTE out[4] = {};
        // The last four bytes of the window, 0xFFFFFFFC to 0xFFFFFFFF, can still be read whole;
        // out[3] is the window's very last byte.
        ASSERT_EQ(m_table.ReadDword(m_row, 0xFFFFFFFC, out), 0);
        EXPECT_EQ(out[3], HelperByte(c.index, c.regionOffset + kPage - 1));
        // Two of these four bytes would lie beyond the end, and the table reports an error instead
        // of a partial value.
        EXPECT_EQ(m_table.ReadDword(m_row, 0xFFFFFFFE, out), -5);

        HANDLE handle = Open(PROCESS_VM_READ, c.window);
        BYTE bytes[8] = {};
        // A value the call cannot rightly return, so the 4 below must have been written by it.
        SIZE_T read = 99;
        // Unlike the table, the service treats a short read as success: of 8 bytes asked for, it
        // delivers the 4 up to the window's end.
        EXPECT_TRUE(m_os.ReadProcessMemory(handle, At(0xFFFFFFFC), bytes, 8, &read));
        EXPECT_EQ(read, 4u);
        EXPECT_TRUE(m_os.CloseHandle(handle));
    }
}

TEST_F(HelperWindowTest, MappingNamesOfTheScan) {
    AddressScan scan;
    m_table.SetAddressWindow(kHigh);
    ASSERT_EQ(m_table.ScanAddressSpace(m_row, &scan), 0);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (region.wideOnly) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        // The name is looked up at the region's last byte, so a range that ends too early in the
        // scan is noticed.
        const std::string name =
            scan.MappingName(static_cast<DWORD>(region.address + region.pages * kPage - 1));
        const bool file =
            region.kind == HELPER_FILE_READ_ONLY || region.kind == HELPER_FILE_COPY_ON_WRITE;
        // One comparison covers both directions: file mappings must carry the name and all others
        // must not.
        EXPECT_EQ(name.find("memscape-helper-") != std::string::npos, file) << name;
        if (region.kind == HELPER_PRIVATE_READ_WRITE) {
            EXPECT_EQ(name, "");
        }
    }
    EXPECT_EQ(scan.MappingName(0), "");
    // The words and the regions come from one reading: each stretch of the walk lies in a
    // region with its word, or in a gap.
    ASSERT_FALSE(scan.walk.empty());
    // The walk's last entry is left out of the comparison.
    for (std::size_t i = 0; i + 1 < scan.walk.size(); ++i) {
        const ScannedRegion& stretch = scan.walk[i];
        // No region at the stretch's start means a gap, which must carry the free word; otherwise
        // the region's own flags must equal the word the walk recorded.
        const Region* region = scan.RegionAt(static_cast<DWORD>(stretch.offset));
        if (region == nullptr) {
            EXPECT_EQ(stretch.word, PF_FREE) << std::hex << stretch.offset;
        } else {
            EXPECT_EQ(region->flags, stretch.word) << std::hex << stretch.offset;
        }
    }
}

} // namespace
