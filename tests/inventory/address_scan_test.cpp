// The address-space walk and the 4-byte read over the fake services.
#include "inventory/process_table.h"
#include "platform/process/fake_process_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 4 GB in pages of 4096 bytes: 0x100000000 / 0x1000 = 0x100000 entries. The table reports this
// count whatever page size the fake gives.
constexpr DWORD kPages = 0x100000;
// Differs from every word in the case table below, so an entry that still holds it was not written
// by the scan.
constexpr PageFlags kUntouched = 0xDEADBEEF;
constexpr DWORD kPage = 4096;

// The base serves as allocation base too, and the protection as allocation protection. Both base
// and size are 32-bit, so a region near 4 GB can claim a size that runs past the top.
MEMORY_BASIC_INFORMATION Region(DWORD base, DWORD size, DWORD state, DWORD protect, DWORD type) {
    return MEMORY_BASIC_INFORMATION{base, base, protect, size, state, protect, type};
}

// The order of the members matters: the fake is installed before the table is built and outlives
// it, since the table can still hold an open handle that its destructor closes.
class AddressScanTest : public ::testing::Test {
protected:
    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    CProcessTable table;
    // A few words past the end catch a walk that stores beyond the array.
    std::vector<PageFlags> flags = std::vector<PageFlags>(kPages + 8, kUntouched);

    // The rights given here decide which opens succeed, so a test leaves one out to force a
    // refusal. The process has index 0 in the table once Refresh has run, provided it was added
    // first.
    FakeProcess& Load(std::set<DWORD> rights = {PROCESS_ALL_ACCESS, PROCESS_QUERY_INFORMATION,
                                                PROCESS_VM_READ}) {
        FakeProcess& p = fake.Add(100, std::move(rights));
        return p;
    }
    // Needed before a process can be named by index; until then the scan and the read return -1.
    // ASSERT_EQ requires a function returning void, and a failure leaves this helper rather than
    // the calling test.
    void Refresh() { ASSERT_EQ(table.Refresh(), 0); }
    bool TailUntouched() const {
        for (DWORD i = kPages; i < flags.size(); ++i) {
            if (flags[i] != kUntouched) {
                return false;
            }
        }
        return true;
    }
};

struct WordCase {
    const char* name;
    DWORD state;
    DWORD protect;
    DWORD type;
    PageFlags word;
};

// A word is a sum of bits. Private read-write is 0x800 for private, 0x040 for committed and 0x003
// for read-write: 0x843. Guard adds 0x010 and no-cache 0x020. A protection that is not exactly one
// known base value, apart from those two modifiers, leaves the low digits at 0, and an unknown
// state or type adds nothing.
const WordCase kWordCases[] = {
    {"private read-write", MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, 0x843},
    {"free", MEM_FREE, PAGE_NOACCESS, 0, 0x080},
    {"reserved private", MEM_RESERVE, 0, MEM_PRIVATE, 0x900},
    {"image execute-read", MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE, 0x245},
    {"image write-copy", MEM_COMMIT, PAGE_WRITECOPY, MEM_IMAGE, 0x248},
    {"image execute-write-copy", MEM_COMMIT, PAGE_EXECUTE_WRITECOPY, MEM_IMAGE, 0x24C},
    {"mapped read-only", MEM_COMMIT, PAGE_READONLY, MEM_MAPPED, 0x441},
    {"execute only", MEM_COMMIT, PAGE_EXECUTE, MEM_PRIVATE, 0x844},
    {"execute read-write", MEM_COMMIT, PAGE_EXECUTE_READWRITE, MEM_PRIVATE, 0x847},
    {"guarded read-write", MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD, MEM_PRIVATE, 0x853},
    {"uncached read-write", MEM_COMMIT, PAGE_READWRITE | PAGE_NOCACHE, MEM_PRIVATE, 0x863},
    {"guard and no-cache", MEM_COMMIT, PAGE_READONLY | PAGE_GUARD | PAGE_NOCACHE, MEM_MAPPED,
     0x471},
    {"a further protection bit", MEM_COMMIT, PAGE_READWRITE | 0x400, MEM_PRIVATE, 0x840},
    {"two base protections", MEM_COMMIT, PAGE_READONLY | PAGE_READWRITE, MEM_PRIVATE, 0x840},
    {"no-access committed", MEM_COMMIT, PAGE_NOACCESS, MEM_PRIVATE, 0x840},
    {"unknown state and type", 0x4000, PAGE_READONLY, 0x80000, 0x001},
    {"all zero", 0, 0, 0, 0x000},
};

TEST_F(AddressScanTest, EachRegionGivesItsWordToEveryPage) {
    FakeProcess& p = Load();
    Refresh();
    for (const WordCase& c : kWordCases) {
        SCOPED_TRACE(c.name);
        std::fill(flags.begin(), flags.end(), kUntouched);
        // Replacing the regions after Refresh is enough, because the scan queries them anew on
        // each call. Sixteen pages fill entries 0 to 15.
        p.regions = {Region(0, 16 * kPage, c.state, c.protect, c.type)};
        ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
        for (DWORD i = 0; i < 16; ++i) {
            ASSERT_EQ(flags[i], c.word) << "page " << i;
        }
        // The query at the 17th page fails: the walk ends and writes no more.
        EXPECT_EQ(flags[16], kUntouched);
    }
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

// 0x10000 bytes are 16 free pages, then come three image pages (0x200 + 0x040 + 0x001 = 0x241) and
// one reserved mapped page (0x400 + 0x100 = 0x500). The 21st entry shows that the walk stopped
// after page 19.
TEST_F(AddressScanTest, ConsecutiveRegionsFillTheirOwnPages) {
    FakeProcess& p = Load();
    p.regions = {Region(0, 0x10000, MEM_FREE, PAGE_NOACCESS, 0),
                 Region(0x10000, 3 * kPage, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE),
                 Region(0x13000, kPage, MEM_RESERVE, 0, MEM_MAPPED)};
    Refresh();
    ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    const std::vector<PageFlags> head(flags.begin(), flags.begin() + 21);
    std::vector<PageFlags> expected(16, 0x080);
    expected.insert(expected.end(), {0x241, 0x241, 0x241, 0x500, kUntouched});
    EXPECT_EQ(head, expected);
}

// 0xFFFFE000 bytes are 0xFFFFE pages, so the last entry written is 0xFFFFD. No region answers for
// the two pages above, and the walk ends there with success.
TEST_F(AddressScanTest, WalkEndsAtTheTopOfUserSpace) {
    FakeProcess& p = Load();
    p.regions = {Region(0, 0xFFFFE000, MEM_FREE, PAGE_NOACCESS, 0)};
    Refresh();
    ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(flags[0xFFFFD], 0x080u);
    EXPECT_EQ(flags[0xFFFFE], kUntouched);
    EXPECT_EQ(flags[0xFFFFF], kUntouched);
}

TEST_F(AddressScanTest, RegionRunningPastTheArrayFillsItToTheEndAndStops) {
    FakeProcess& p = Load();
    // The last record claims three pages where only one is left; the address then
    // wraps to 0, which must not be queried again.
    p.regions = {Region(0, 0xFFFFF000, MEM_FREE, PAGE_NOACCESS, 0),
                 Region(0xFFFFF000, 3 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE)};
    Refresh();
    ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(flags[0], 0x080u);
    EXPECT_EQ(flags[kPages - 1], 0x843u);
    // The two surplus pages of the last record would land in entries kPages and kPages + 1, which
    // are among the spare ones.
    EXPECT_TRUE(TailUntouched());
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

// Pages larger than 4 KB: the array reaches past 4 GB, where the 32-bit query address
// wraps to 0. The walk ends there; the entries above 4 GB keep the caller's values.
TEST_F(AddressScanTest, LargePagesEndTheWalkWhereTheAddressWraps) {
    for (const DWORD pageSize : {16384u, 65536u}) {
        SCOPED_TRACE(pageSize);
        // Without this the process of the previous round would keep index 0 and the new one would
        // not be scanned.
        fake.processes.clear();
        FakeProcess& p = Load();
        // The three regions cover the 4 GB without a gap: a free lower half, a private upper half
        // less one page, and an image region in that last page.
        p.regions = {
            Region(0, 0x80000000, MEM_FREE, PAGE_NOACCESS, 0),
            Region(0x80000000, 0x80000000 - pageSize, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE),
            Region(0x100000000 - pageSize, pageSize, MEM_COMMIT, PAGE_READONLY, MEM_IMAGE)};
        fake.pageSize = pageSize;
        Refresh();
        std::fill(flags.begin(), flags.end(), kUntouched);
        fake.openCalls.clear();
        ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
        // 0x40000 pages of 16 KB or 0x10000 pages of 64 KB, both fewer than the entries in the
        // array. The entry at half this count stands for address 0x80000000, where the second
        // region begins.
        const DWORD pagesIn4GB = static_cast<DWORD>(0x100000000ULL / pageSize);
        EXPECT_EQ(flags[0], 0x080u);
        EXPECT_EQ(flags[pagesIn4GB / 2], 0x843u);
        EXPECT_EQ(flags[pagesIn4GB - 1], 0x241u);
        for (DWORD i = pagesIn4GB; i < flags.size(); ++i) {
            ASSERT_EQ(flags[i], kUntouched) << "entry " << i;
        }
        EXPECT_EQ(fake.OpenHandleCount(), 0u);
    }
}

// Each of these sizes holds no whole page, so the walk could not move on by pages. The third
// region starts right behind the small one and would show up in entry 2 if the walk advanced by
// bytes instead.
TEST_F(AddressScanTest, RegionSmallerThanAPageEndsTheWalk) {
    for (DWORD size : {0u, 1u, kPage - 1}) {
        SCOPED_TRACE(size);
        fake.processes.clear();
        FakeProcess& p = Load();
        p.regions = {Region(0, 2 * kPage, MEM_COMMIT, PAGE_READONLY, MEM_PRIVATE),
                     Region(2 * kPage, size, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE),
                     Region(2 * kPage + size, kPage, MEM_FREE, PAGE_NOACCESS, 0)};
        Refresh();
        std::fill(flags.begin(), flags.end(), kUntouched);
        ASSERT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
        EXPECT_EQ(flags[1], 0x841u);
        EXPECT_EQ(flags[2], kUntouched);
        EXPECT_EQ(fake.OpenHandleCount(), 0u);
    }
}

// The codes in the order they are tested: -1 before a Refresh, -2 for an index outside the list,
// -3 when the process cannot be opened for queries.
TEST_F(AddressScanTest, FailuresLeaveTheArrayAlone) {
    EXPECT_EQ(table.ScanAddressSpace(0, flags.data()), -1);

    FakeProcess& p = Load({PROCESS_VM_READ, PROCESS_TERMINATE});
    p.regions = {Region(0, 16 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE)};
    Refresh();
    EXPECT_EQ(table.ScanAddressSpace(1, flags.data()), -2);
    EXPECT_EQ(table.ScanAddressSpace(-1, flags.data()), -2);
    // Drops the opens recorded so far, so that the comparison below sees those of one scan alone.
    fake.openCalls.clear();
    EXPECT_EQ(table.ScanAddressSpace(0, flags.data()), -3);
    // Exactly one attempt, with the query right alone.
    EXPECT_EQ(fake.openCalls, (std::vector<std::pair<DWORD, DWORD>>{{100, 0x400}}));
    EXPECT_EQ(flags[0], kUntouched);
}

// A process without regions refuses the query at address 0. That ends the walk like any later
// refusal, so the result is success with nothing written.
TEST_F(AddressScanTest, FirstQueryFailingStillSucceeds) {
    Load();
    Refresh();
    EXPECT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(flags[0], kUntouched);
}

TEST_F(AddressScanTest, PageCountIsFixedWhateverThePageSize) {
    for (DWORD size : {4096u, 8192u, 65536u, 0u}) {
        fake.pageSize = size;
        EXPECT_EQ(table.GetPageSize(), size);
        EXPECT_EQ(table.GetPageCount(), kPages);
    }
}

// With a page size of 0 no region can be counted in pages. The scan still opens and closes the
// process and reports success.
TEST_F(AddressScanTest, ZeroPageSizeWritesNothing) {
    FakeProcess& p = Load();
    p.regions = {Region(0, 16 * kPage, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE)};
    fake.pageSize = 0;
    Refresh();
    EXPECT_EQ(table.ScanAddressSpace(0, flags.data()), 0);
    EXPECT_EQ(flags[0], kUntouched);
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(AddressScanTest, ReadDwordCodes) {
    BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(table.ReadDword(0, 0x1000, out), -1);

    FakeProcess& p = Load({PROCESS_ALL_ACCESS, PROCESS_VM_READ});
    p.memory[0x1000] = {0x11, 0x22, 0x33, 0x44, 0x55};
    p.memory[0x2000] = {0x66, 0x77};
    // Index 1 may be queried but not read, which gives -3 below.
    fake.Add(101, {PROCESS_QUERY_INFORMATION});
    Refresh();

    EXPECT_EQ(table.ReadDword(2, 0x1000, out), -2);
    EXPECT_EQ(table.ReadDword(-1, 0x1000, out), -2);
    EXPECT_EQ(table.ReadDword(1, 0x1000, out), -3);
    EXPECT_EQ(out[0], 0xAA);

    // Starts one byte into the five stored at 0x1000 and ends exactly with the last of them.
    ASSERT_EQ(table.ReadDword(0, 0x1001, out), 0);
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{0x22, 0x33, 0x44, 0x55}));
    // Nothing is stored at 0x3000, so no byte is read: -4. At 0x2000 two of the four bytes exist,
    // and such a short read gives -5.
    EXPECT_EQ(table.ReadDword(0, 0x3000, out), -4);
    EXPECT_EQ(table.ReadDword(0, 0x2000, out), -5);
    // The one handle kept for the next read.
    EXPECT_EQ(fake.OpenHandleCount(), 1u);
}

// A read of a page costs less than opening the process: the handle of the last read is kept
// for the next, and a read it does not give whole is made again through a new one, so that
// it reads as a handle opened for it would.
TEST_F(AddressScanTest, ReadsKeepOneHandleAndReadAgainWhatItDoesNotGiveWhole) {
    FakeProcess& p = Load({PROCESS_ALL_ACCESS, PROCESS_VM_READ});
    p.memory[0x1000] = {0x11, 0x22, 0x33, 0x44, 0x55};
    Refresh();
    BYTE out[4] = {};
    ASSERT_EQ(table.ReadDword(0, 0x1000, out), 0);
    // The baseline includes the open made by the first read; the counts below are relative to it.
    const std::size_t opened = fake.openCalls.size();
    ASSERT_EQ(table.ReadDword(0, 0x1001, out), 0);
    EXPECT_EQ(out[3], 0x55);
    EXPECT_EQ(fake.openCalls.size(), opened);

    // The kept handle no longer reads (its process ended): the read is made again through a
    // new handle, which is kept in turn.
    fake.processes[0].ended = true;
    // The kept handle fails, one new handle is opened and fails as well, hence -4 and a single
    // further open.
    EXPECT_EQ(table.ReadDword(0, 0x1000, out), -4);
    EXPECT_EQ(fake.openCalls.size(), opened + 1);
    fake.processes[0].ended = false;
    // Works through the handle opened by the failed read, so the count of opens stays where it
    // was.
    ASSERT_EQ(table.ReadDword(0, 0x1000, out), 0);
    EXPECT_EQ(fake.openCalls.size(), opened + 1);
    EXPECT_EQ(fake.OpenHandleCount(), 1u);
    // Ending the table by hand shows that its destructor closes the kept handle. A new table is
    // built in the same storage because the fixture will destroy the member once more.
    table.~CProcessTable();
    new (&table) CProcessTable();
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

} // namespace
