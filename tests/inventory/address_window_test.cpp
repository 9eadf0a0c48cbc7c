// Address windows over the fake services: which windows a process lists, the scan and the
// read through a chosen window, the mapping names a scan keeps, the windows' summaries.
#include "inventory/process_table.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD kPages = 0x100000;
constexpr DWORD kPage = 4096;
constexpr PageFlags kUntouched = 0xDEADBEEF;
// A multiple of 4 GB, as a window base must be; the low 32 bits of an address are then its offset
// in the window.
constexpr ULONGLONG kHigh = 0x7f3a00000000ULL;
constexpr ULONGLONG kNext = kHigh + 0x100000000ULL;
constexpr ULONGLONG kWindow = 0x100000000ULL;

// The base is an offset within a window, not a full address; the window comes from the list the
// region is put in.
MEMORY_BASIC_INFORMATION Region(DWORD base, DWORD size, DWORD state, DWORD protect, DWORD type) {
    return MEMORY_BASIC_INFORMATION{base, base, protect, size, state, protect, type};
}

MEMORY_BASIC_INFORMATION Free(DWORD base, DWORD size) {
    return Region(base, size, MEM_FREE, PAGE_NOACCESS, 0);
}

// The table is declared last, so it is built after the fake is installed and destroyed before the
// fake goes, while a handle it kept can still be closed.
class AddressWindowTest : public ::testing::Test {
protected:
    // A process with its program low, its libraries, heap and stack in a high window.
    FakeProcess& Load(std::set<DWORD> rights = {PROCESS_ALL_ACCESS, PROCESS_QUERY_INFORMATION,
                                                PROCESS_VM_READ}) {
        FakeProcess& p = fake.Add(100, std::move(rights));
        p.modules = {{0x10000, "/usr/bin/prog"}};
        // These regions belong to the window at 0. Those of the other windows are keyed by window
        // base, and the names by window base and offset together.
        p.regions = {Free(0, 0x10000),
                     Region(0x10000, 2 * kPage, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE),
                     Free(0x12000, 0x100000)};
        p.names[{0, 0x10000}] = "/usr/bin/prog";
        // The regions at 0x3000, 0x6000 and 0x8000 touch and have the same state, protection and
        // type, so their words are equal. Only the names, heap, none and stack, tell them apart.
        p.windows[kHigh] = {Free(0, 0x1000),
                            Region(0x1000, kPage, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE),
                            Region(0x2000, kPage, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE),
                            Region(0x3000, 3 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE),
                            Region(0x6000, 2 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE),
                            Region(0x8000, kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE),
                            Free(0x9000, 0x10000)};
        p.names[{kHigh, 0x1000}] = "/usr/lib/libc.so.6";
        p.names[{kHigh, 0x2000}] = "/usr/lib/libc.so.6";
        p.names[{kHigh, 0x3000}] = "[heap]";
        p.names[{kHigh, 0x8000}] = "[stack]";
        p.windows[kNext] = {Region(0, kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE)};
        return p;
    }
    void Refresh() { ASSERT_EQ(table.Refresh(), 0); }

    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    CProcessTable table;
};

TEST_F(AddressWindowTest, ListHoldsEveryWindowRisingWithTheLowestFirst) {
    Load();
    Refresh();
    // Starts with a stray entry to show that the list is replaced, not added to.
    std::vector<ULONGLONG> bases = {99};
    EXPECT_EQ(table.ListAddressWindows(0, &bases), 0);
    EXPECT_EQ(bases, (std::vector<ULONGLONG>{0, kHigh, kNext}));
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

// Forty more windows make 43 in all. The highest of them, 40 << 32 = 0x2800000000, lies below
// kHigh, so appending kHigh and kNext last keeps the expected list rising.
TEST_F(AddressWindowTest, ListOfManyWindowsIsWhole) {
    FakeProcess& p = Load();
    std::vector<ULONGLONG> expected = {0};
    for (ULONGLONG w = 1; w <= 40; ++w) {
        p.windows[w << 32] = {Region(0, kPage, MEM_COMMIT, PAGE_READONLY, MEM_PRIVATE)};
        expected.push_back(w << 32);
    }
    expected.push_back(kHigh);
    expected.push_back(kNext);
    Refresh();
    std::vector<ULONGLONG> bases;
    EXPECT_EQ(table.ListAddressWindows(0, &bases), 0);
    EXPECT_EQ(bases, expected);
}

// Both calls empty the caller's list on failure, so entries from an earlier process cannot be
// taken for this one's. The lists are filled beforehand to make that visible.
TEST_F(AddressWindowTest, ListFailuresLeaveNoWindow) {
    std::vector<ULONGLONG> bases = {1, 2};
    EXPECT_EQ(table.ListAddressWindows(0, &bases), -1);
    EXPECT_EQ(bases, std::vector<ULONGLONG>{});

    Load();
    // Index 1 lacks the query right and index 2 has its window listing set to fail; both give -3.
    // Index 3 is one past the end of the list.
    fake.Add(101, {PROCESS_VM_READ});
    FakeProcess& failing = fake.Add(102);
    failing.windowsFail = true;
    Refresh();
    const struct {
        LONG process;
        LONG code;
    } cases[] = {{-1, -2}, {3, -2}, {1, -3}, {2, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.process);
        bases = {1, 2};
        EXPECT_EQ(table.ListAddressWindows(c.process, &bases), c.code);
        EXPECT_EQ(bases, std::vector<ULONGLONG>{});
        std::vector<AddressWindow> windows = {{5, "x"}, {6, "y"}};
        EXPECT_EQ(table.DescribeAddressWindows(c.process, &windows), c.code);
        EXPECT_TRUE(windows.empty());
    }
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(AddressWindowTest, ScanAndReadGoThroughTheChosenWindow) {
    FakeProcess& p = Load();
    // Memory is keyed by full address. The same offset, 0x3000, holds different bytes in the two
    // windows, so the bytes read tell which window was used.
    p.memory[kHigh + 0x3000] = {0x11, 0x22, 0x33, 0x44};
    p.memory[0x3000] = {0x55, 0x66, 0x77, 0x88};
    Refresh();
    EXPECT_EQ(table.GetAddressWindow(), 0u);
    table.SetAddressWindow(kHigh);
    EXPECT_EQ(table.GetAddressWindow(), kHigh);

    std::vector<PageFlags> flags(kPages, kUntouched);
    ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(flags[0], 0x080u);
    EXPECT_EQ(flags[1], 0x245u);
    EXPECT_EQ(flags[3], 0x843u);
    // The last free region runs from 0x9000 to 0x19000, so entry 0x18 is the last one written and
    // 0x19 keeps the caller's value.
    EXPECT_EQ(flags[0x18], 0x080u);
    EXPECT_EQ(flags[0x19], kUntouched);

    BYTE out[4] = {};
    ASSERT_EQ(table.ReadDword(0, 0x3000, out), 0);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{0x11, 0x22, 0x33, 0x44}));

    table.SetAddressWindow(0);
    // The offset is unchanged; only the window differs, and the read now goes to address 0x3000
    // itself.
    ASSERT_EQ(table.ReadDword(0, 0x3000, out), 0);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(fake.OpenHandleCount(), 1u); // kept for the next read
}

// The low 32 bits are dropped: kHigh + 0x12345 becomes kHigh. No process list is needed to choose
// a window.
TEST_F(AddressWindowTest, WindowBaseIsAlignedTo4GB) {
    table.SetAddressWindow(kHigh + 0x12345);
    EXPECT_EQ(table.GetAddressWindow(), kHigh);
}

TEST_F(AddressWindowTest, AScanKeepsTheNamesOfItsMappingsWithItsWords) {
    Load();
    Refresh();
    AddressScan scan;
    // A scan that was never filled answers with an empty name.
    EXPECT_EQ(scan.MappingName(0x1000), "");
    table.SetAddressWindow(kHigh);
    ASSERT_EQ(table.ScanAddressSpace(0, &scan), 0);
    EXPECT_EQ(scan.window, kHigh);
    EXPECT_EQ(scan.problem.Cause, ACCESS_PROBLEM_NONE);
    // Filled with 0 rather than the usual marker, because the words of a scan are 0 where the walk
    // did not reach, and the two arrays are compared whole.
    std::vector<PageFlags> flags(kPages, 0);
    ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(scan.words, flags);
    // Offsets sit on both sides of the borders. 0x2fff and 0x5fff are the last bytes of their
    // mappings, and 0x6000 has the heap's word but no name, so a name must not spread over a
    // neighbour with equal flags.
    const struct {
        DWORD offset;
        const char* name;
    } cases[] = {{0, ""},
                 {0x1000, "/usr/lib/libc.so.6"},
                 {0x2fff, "/usr/lib/libc.so.6"},
                 {0x3000, "[heap]"},
                 {0x5fff, "[heap]"},
                 {0x6000, ""},
                 {0x8123, "[stack]"},
                 {0x9000, ""},
                 // Past where the walk ended.
                 {0x19000, ""},
                 {0xFFFFFFFF, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(scan.MappingName(c.offset), c.name) << std::hex << c.offset;
    }
    // Where the walk found a mapping, the region that names it carries the same word.
    ASSERT_FALSE(scan.walk.empty());
    // The last entry of the walk is left out of the comparison. For the others a region must exist
    // exactly where the word is not the free one.
    for (std::size_t i = 0; i + 1 < scan.walk.size(); ++i) {
        const ScannedRegion& stretch = scan.walk[i];
        const auto* region = scan.RegionAt(static_cast<DWORD>(stretch.offset));
        EXPECT_EQ(region != nullptr, stretch.word != PF_FREE) << std::hex << stretch.offset;
        if (region != nullptr) {
            EXPECT_EQ(region->flags, stretch.word) << std::hex << stretch.offset;
        }
    }
    // A scan that cannot open the process keeps nothing of the one before but its words.
    fake.processes[0].grantedRights = {PROCESS_VM_READ};
    // The right was taken away after Refresh, and the scan fails because it opens the process
    // anew. Offset 0x3000 was named as the heap before, so an empty name shows that the old
    // regions are gone.
    EXPECT_EQ(table.ScanAddressSpace(0, &scan), -3);
    EXPECT_EQ(scan.MappingName(0x3000), "");
    EXPECT_TRUE(scan.walk.empty());
    EXPECT_TRUE(scan.regions.regions.empty());
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(AddressWindowTest, SummariesNameTheProgramLibrariesHeapAndStack) {
    Load();
    Refresh();
    std::vector<AddressWindow> windows;
    ASSERT_EQ(table.DescribeAddressWindows(0, &windows), 0);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].base, 0u);
    // File names appear without their folders.
    EXPECT_EQ(windows[0].summary, "prog");
    EXPECT_EQ(windows[1].base, kHigh);
    // The library has two mappings but is named once, and the unnamed region beside the heap goes
    // unmentioned. A window with nothing but unnamed memory gets the words tested for kNext.
    EXPECT_EQ(windows[1].summary, "libc.so.6, [heap], [stack]");
    EXPECT_EQ(windows[2].base, kNext);
    EXPECT_EQ(windows[2].summary, "anonymous memory");
    // The same windows from the regions a scan found, with no further reading.
    AddressScan scan;
    // The scan walks the window at 0, yet the regions it keeps cover all three windows, so the
    // second description needs no open of its own.
    ASSERT_EQ(table.ScanAddressSpace(0, &scan), 0);
    const std::size_t opened = fake.openCalls.size();
    std::vector<AddressWindow> fromScan;
    ASSERT_EQ(table.DescribeAddressWindows(0, scan.regions, &fromScan), 0);
    EXPECT_EQ(fake.openCalls.size(), opened);
    ASSERT_EQ(fromScan.size(), windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(fromScan[i].base, windows[i].base);
        EXPECT_EQ(fromScan[i].summary, windows[i].summary);
    }

    // The lowest window is left out when nothing is mapped there.
    fake.processes[0].regions = {Free(0, 0x100000)};
    ASSERT_EQ(table.DescribeAddressWindows(0, &windows), 0);
    ASSERT_FALSE(windows.empty());
    EXPECT_NE(windows[0].base, 0u);
    std::vector<ULONGLONG> bases;
    ASSERT_EQ(table.ListAddressWindows(0, &bases), 0);
    ASSERT_FALSE(bases.empty());
    EXPECT_NE(bases[0], 0u);
    // Describing looks through each window in turn; the table's own window stays.
    EXPECT_EQ(table.GetAddressWindow(), 0u);
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

// The summary stays within 60 characters. The expected text has 48; the next library,
// libQt6Core.so.6, would add 15 and a separator of 2, making 65. The dots mark what was dropped,
// and the stack keeps its place at the end.
TEST_F(AddressWindowTest, LongSummariesLeaveOutLibrariesFromTheEnd) {
    FakeProcess& p = Load();
    // Clearing the regions leaves the names from Load. The new mappings, at 0 to 0x6000, overwrite
    // those at their offsets, and the old stack name at 0x8000 no longer has a region.
    std::vector<MEMORY_BASIC_INFORMATION>& high = p.windows[kHigh];
    high.clear();
    const char* libraries[] = {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6",
                               "libstdc++.so.6",     "libm.so.6",      "libc.so.6"};
    DWORD at = 0;
    for (const char* library : libraries) {
        high.push_back(Region(at, kPage, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE));
        p.names[{kHigh, at}] = std::string("/usr/lib/x86_64-linux-gnu/") + library;
        at += kPage;
    }
    high.push_back(Region(at, kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE));
    p.names[{kHigh, at}] = "[stack]";
    Refresh();
    std::vector<AddressWindow> windows;
    ASSERT_EQ(table.DescribeAddressWindows(0, &windows), 0);
    // The program still occupies the window at 0, so the high window has index 1.
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[1].summary, "libQt6Widgets.so.6, libQt6Gui.so.6, ..., [stack]");
    EXPECT_LE(windows[1].summary.size(), 60u);
}

} // namespace

namespace {

// A mapping of whole windows, from window first to window last.
PROCESS_MAPPING WindowsMapping(ULONGLONG first, ULONGLONG last, const char* name) {
    // Both ends count. Windows 2 to 4 start at 0x200000000 and take 3 * 0x100000 pages of 4096
    // bytes.
    return TestMapping(first * kWindow, (last - first + 1) * (kWindow / 4096), MEM_COMMIT,
                       PAGE_READWRITE, MEM_PRIVATE, "rw-p", name);
}

// Works on a ready list of mappings, so no fake services or process table are needed. In the last
// case user space ends at 0x300000000: the stack mapping over windows 2 and 3 is cut to window 2,
// and the one in window 9 disappears.
TEST(AddressWindowsFromRegions, EachWindowAMappingTouchesBelowTheEndOfUserSpace) {
    const std::string executable = "/usr/bin/prog";
    const struct {
        const char* what;
        std::vector<PROCESS_MAPPING> mappings;
        ULONGLONG userTop;
        std::vector<std::pair<ULONGLONG, std::string>> windows;
    } cases[] = {
        {"nothing mapped", {}, 0x800000000000ULL, {}},
        {"one page low",
         {TestMapping(0x10000, 1, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE, "r--p", executable)},
         0x800000000000ULL,
         {{0, "prog"}}},
        {"a mapping over three windows is in each",
         {WindowsMapping(2, 4, "[heap]"), WindowsMapping(6, 6, "")},
         0x800000000000ULL,
         {{2 * kWindow, "[heap]"},
          {3 * kWindow, "[heap]"},
          {4 * kWindow, "[heap]"},
          {6 * kWindow, "anonymous memory"}}},
        {"nothing from the end of user space on",
         {WindowsMapping(1, 1, "/lib/libc.so.6"), WindowsMapping(2, 3, "[stack]"),
          WindowsMapping(9, 9, "[vsyscall]")},
         3 * kWindow,
         {{kWindow, "libc.so.6"}, {2 * kWindow, "[stack]"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AddressWindow> windows =
            DescribeWindows(MakeRegionList(c.mappings, c.userTop), executable);
        // Comparing whole lists of pairs also checks the order and that no further window is
        // reported.
        std::vector<std::pair<ULONGLONG, std::string>> found;
        for (const AddressWindow& window : windows)
            found.emplace_back(window.base, window.summary);
        EXPECT_EQ(found, c.windows);
    }
}

} // namespace
