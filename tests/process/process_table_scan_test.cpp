// The process table over the real process services, against the helper programs: the scan
// gives every known region its word, ReadDword gives the helper's bytes.
#include "inventory/process_table.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Starts a real helper process with a known memory layout, takes a process table and compares what
// the table says of the helper with that layout, once for a 64-bit and once for a 32-bit helper.
// The fixture does the start, the refresh and the row lookup; the tests then scan, read single
// dwords, list modules and windows, or kill the helper first. Scans write into an array filled
// with this value, so a page the scan left alone can be told from one it set.
constexpr PageFlags kUntouched = 0xDEADBEEF;
constexpr DWORD kPage = HELPER_PAGE_SIZE;
// The first page of a 32-bit process that is the kernel's.
constexpr DWORD kFirstKernelPage32 = 0xFFFFE000 / kPage;

std::string BitsName(const testing::TestParamInfo<HelperBits>& info) {
    return info.param == HelperBits::k64 ? "Helper64" : "Helper32";
}

class ProcessTableScanTest : public testing::TestWithParam<HelperBits> {
protected:
    // The helper has to run before Refresh, or it would have no row in the table. A failed ASSERT
    // in here keeps the test body from running, so the tests can rely on m_row.
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(GetParam())) << m_helper.Error();
        ASSERT_EQ(m_table.Refresh(), 0);
        m_row = m_table.FindProcessRow(static_cast<DWORD>(m_helper.Pid()));
        ASSERT_GE(m_row, 0) << "the helper is not in the table";
        ASSERT_EQ(m_table.GetPageSize(), kPage);
    }

    bool Wide() const { return GetParam() == HelperBits::k64; }

    // Some regions are made by the 64-bit helper alone; the tests pass over them for the 32-bit
    // one.
    bool Present(const HelperRegion& region) const { return Wide() || !region.wideOnly; }

    // Gives back the whole array even when the scan fails, so that a test can check what was
    // written in that case.
    std::vector<PageFlags> Scan(LONG* code) {
        std::vector<PageFlags> flags(m_table.GetPageCount(), kUntouched);
        *code = m_table.ScanAddressSpace(m_row, flags.data());
        return flags;
    }

    HelperProcess m_helper;
    CProcessTable m_table;
    LONG m_row = -1;
};

TEST_P(ProcessTableScanTest, EachRegionGetsItsWordAndGapsAreFree) {
    LONG code = -99;
    const std::vector<PageFlags> flags = Scan(&code);
    ASSERT_EQ(code, 0);
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (!Present(region)) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        const std::size_t first = region.address / kPage;
        for (std::size_t page = first; page < first + region.pages; ++page) {
            EXPECT_EQ(flags[page], region.expectedWord) << "page " << page - first;
        }
        // The page after a region is a gap unless the next entry of kHelperRegions begins right
        // there. Just that one entry is looked at, so the check counts on the regions being listed
        // by rising address.
        const std::size_t after = first + region.pages;
        const bool adjacent =
            index + 1 < HELPER_REGION_COUNT && kHelperRegions[index + 1].address / kPage == after;
        if (!adjacent && after < flags.size()) {
            EXPECT_EQ(flags[after], HELPER_GAP_WORD) << "page after the region";
        }
    }
}

// A 32-bit process: the walk ends below the kernel's top pages, which keep the caller's
// values. A 64-bit one: the walk covers all of the low 4 GB, its last page included.
TEST_P(ProcessTableScanTest, WalkEndsAtTheTopOfUserSpace) {
    LONG code = -99;
    const std::vector<PageFlags> flags = Scan(&code);
    ASSERT_EQ(code, 0);
    const std::size_t written = Wide() ? flags.size() : kFirstKernelPage32;
    for (std::size_t page = 0; page < flags.size(); ++page) {
        // Compares two conditions, so it fails both for a page that should have been written and
        // was not and for one written beyond the end. With pages of 4096 bytes a 32-bit helper
        // keeps exactly the last two. ASSERT stops at the first bad page instead of reporting up
        // to a million.
        ASSERT_EQ(flags[page] == kUntouched, page >= written) << "page " << page;
    }
    if (Wide()) {
        EXPECT_EQ(flags.back(), 0x843u);
    }
}

TEST_P(ProcessTableScanTest, ReadDwordGivesBytesInAddressOrder) {
    for (unsigned index = 0; index < HELPER_REGION_COUNT; ++index) {
        const HelperRegion& region = kHelperRegions[index];
        if (!Present(region)) {
            continue;
        }
        SCOPED_TRACE("region " + std::to_string(index));
        // Eight bytes before the end of the region, so the four bytes read lie in its last page
        // and the read does not touch what follows.
        const DWORD offset = region.pages * kPage - 8;
        BYTE out[4] = {};
        const LONG code =
            m_table.ReadDword(m_row, static_cast<DWORD>(region.address) + offset, out);
        // These regions are mapped, yet a read of them is expected to give the same code as a read
        // of a gap.
        if (region.kind == HELPER_NO_ACCESS || region.kind == HELPER_EXECUTE_ONLY) {
            EXPECT_EQ(code, -4);
            continue;
        }
        ASSERT_EQ(code, 0);
        // Compared byte by byte, so the result must be in memory order and not a number in the
        // machine's byte order.
        for (DWORD k = 0; k < 4; ++k) {
            EXPECT_EQ(out[k], HelperByte(index, offset + k));
        }
    }
}

TEST_P(ProcessTableScanTest, ReadDwordRunningIntoAGapIsShort) {
    const HelperRegion& region = kHelperRegions[0];
    BYTE out[4] = {};
    const DWORD end = static_cast<DWORD>(region.address) + region.pages * kPage;
    // Two of the four bytes are still in the region and two in the gap, which gives -5; starting
    // at the end there is not one byte to read, which gives -4. This needs a gap right after
    // region 0.
    EXPECT_EQ(m_table.ReadDword(m_row, end - 2, out), -5);
    EXPECT_EQ(m_table.ReadDword(m_row, end, out), -4);
}

TEST_P(ProcessTableScanTest, RefreshListsTheExecutableFirstAndTheCLibrary) {
    const LONG count = m_table.GetModuleCount(m_row);
    ASSERT_GE(count, 2);
    // The kernel lists mapped files by their resolved path, so symbolic links in the helper's path
    // are resolved before comparing.
    EXPECT_EQ(std::string(m_table.GetModulePath(m_row, 0)),
              std::filesystem::canonical(HelperProgram(GetParam())).string());
    bool cLibrary = false;
    for (LONG m = 1; m < count; ++m) {
        const std::string name = std::filesystem::path(m_table.GetModulePath(m_row, m)).filename();
        // glibc's file is called libc.so.N or libc-N.so, depending on the release. The dot and the
        // dash keep out names such as libcap and libcrypto.
        cLibrary = cLibrary || name.starts_with("libc.so") || name.starts_with("libc-");
        EXPECT_NE(m_table.GetModuleBase(m_row, m), 0u);
    }
    EXPECT_TRUE(cLibrary);
}

// A 32-bit process has only the lowest window; through any other its scan walks nothing.
TEST_P(ProcessTableScanTest, WindowsOfTheProcess) {
    std::vector<ULONGLONG> bases;
    ASSERT_EQ(m_table.ListAddressWindows(m_row, &bases), 0);
    ASSERT_FALSE(bases.empty());
    EXPECT_EQ(bases.front(), 0u);
    if (!Wide()) {
        EXPECT_EQ(bases, std::vector<ULONGLONG>{0});
        m_table.SetAddressWindow(0x100000000ULL);
        LONG code = -99;
        const std::vector<PageFlags> flags = Scan(&code);
        // A window with nothing to walk is no error: the code is 0 and the array stays as it was.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(std::count(flags.begin(), flags.end(), kUntouched),
                  static_cast<std::ptrdiff_t>(flags.size()));
        BYTE out[4] = {};
        EXPECT_EQ(m_table.ReadDword(m_row, static_cast<DWORD>(kHelperRegions[0].address), out), -4);
    }
}

// The helper exits after the table was taken: the scan and the read give a code and leave
// the caller's memory as it was.
TEST_P(ProcessTableScanTest, ProcessThatExitsAfterRefresh) {
    // The order matters: a process can be a zombie first and reaped later, but not the other way
    // round.
    for (const bool reap : {false, true}) {
        SCOPED_TRACE(reap ? "reaped" : "zombie");
        m_helper.Kill(reap);
        LONG code = -99;
        const std::vector<PageFlags> flags = Scan(&code);
        if (reap) {
            EXPECT_EQ(code, -3);
        } else {
            // A zombie still has its /proc entry but no memory, so an empty walk and a failure are
            // both accepted. Once reaped, the process is gone and the scan has to fail.
            EXPECT_TRUE(code == 0 || code == -3) << code;
        }
        EXPECT_EQ(std::count(flags.begin(), flags.end(), kUntouched),
                  static_cast<std::ptrdiff_t>(flags.size()));
        BYTE out[4] = {};
        const LONG read =
            m_table.ReadDword(m_row, static_cast<DWORD>(kHelperRegions[0].address), out);
        EXPECT_TRUE(read == -3 || read == -4) << read;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, ProcessTableScanTest,
                         testing::Values(HelperBits::k64, HelperBits::k32), BitsName);

} // namespace
