// Where pages live: pagemap entries turned into residency values, and the residency of the
// helper's regions through the real services, each kind of page as the helper makes it.
#include "inventory/process_table.h"
#include "inventory/region_list.h"
#include "platform/process/linux_pagemap.h"
#include "tests/helpers/helper_layout.h"
#include "tests/helpers/helper_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// Checks residency values at two levels: ResidencyOfEntry on made-up pagemap entries, then
// ReadResidency and ReadWindow on a 64-bit helper started with --residency, whose pages are
// written, shared or left alone at known addresses. The fixture starts the helper and finds its
// row; Read takes the values of the current window and Pages cuts out those of one region. Several
// tests depend on the order of steps, because a read or a signal changes where the helper's pages
// live.
constexpr DWORD kPage = HELPER_PAGE_SIZE;

// Present comes first, and then the exclusive flag alone separates exclusive from shared; the
// file-or-shared flag changes nothing. A swapped page stays swapped even with the exclusive flag.
// The low bits 0x1234 and 0x5 must have no effect.
TEST(PagemapEntry, FlagsGiveTheResidencyWhateverTheFrameNumber) {
    struct Case {
        std::uint64_t entry;
        BYTE residency;
    };
    // Frame numbers read as 0 without CAP_SYS_ADMIN; the flags alone decide.
    const Case cases[] = {
        {0, PAGE_RESIDENCY_NOT_PRESENT},
        {kPagemapPresent | kPagemapExclusive | 0x1234, PAGE_RESIDENCY_EXCLUSIVE},
        {kPagemapPresent | kPagemapExclusive, PAGE_RESIDENCY_EXCLUSIVE},
        {kPagemapPresent | kPagemapExclusive | kPagemapFileOrShared, PAGE_RESIDENCY_EXCLUSIVE},
        {kPagemapPresent, PAGE_RESIDENCY_SHARED},
        {kPagemapPresent | kPagemapFileOrShared, PAGE_RESIDENCY_SHARED},
        {kPagemapSwapped | 0x5, PAGE_RESIDENCY_SWAPPED},
        {kPagemapSwapped | kPagemapExclusive, PAGE_RESIDENCY_SWAPPED},
        {kPagemapFileOrShared, PAGE_RESIDENCY_NOT_PRESENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResidencyOfEntry(c.entry), c.residency) << std::hex << c.entry;
}

class HelperResidency : public testing::Test {
protected:
    // The helper must be running before Refresh takes the table, or FindProcessRow would not find
    // it.
    void SetUp() override {
        ASSERT_TRUE(m_helper.Start(HelperProgram(HelperBits::k64), {"--residency"}))
            << m_helper.Error();
        ASSERT_EQ(m_table.Refresh(), 0);
        m_row = m_table.FindProcessRow(static_cast<DWORD>(m_helper.Pid()));
        ASSERT_GE(m_row, 0) << "the helper is not in the table";
    }

    // The array starts as 0xEE, so a zero in the result was written by the call and is not left
    // over from the vector.
    std::vector<BYTE> Read(LONG* code, std::string* why = nullptr) {
        std::vector<BYTE> values(m_table.GetPageCount(), 0xEE);
        *code = m_table.ReadResidency(m_row, values.data(), why);
        return values;
    }

    // The values of count pages from address.
    static std::vector<BYTE> Pages(const std::vector<BYTE>& values, ULONGLONG address,
                                   DWORD count) {
        // Here address is an offset in the window that was read. For window 0 it equals the
        // address in the process, as the tests with the HELPER_RES_ addresses use it.
        const auto first = values.begin() + static_cast<long>(address / kPage);
        return std::vector<BYTE>(first, first + count);
    }

    HelperProcess m_helper;
    CProcessTable m_table;
    LONG m_row = -1;
};

TEST_F(HelperResidency, EachKindOfPageLivesWhereTheHelperPutIt) {
    LONG code = -99;
    const std::vector<BYTE> values = Read(&code);
    ASSERT_EQ(code, 0);
    struct Case {
        const char* what;
        ULONGLONG address;
        DWORD pages;
        BYTE residency;
    };
    // A page written after the fork belongs to the helper alone, while one written before it is
    // still shared with the child until either side writes. The file is mapped twice, and both
    // mappings must read as shared. The last case takes the four pages right below
    // HELPER_RES_TOUCHED, which the helper's layout has to leave unmapped.
    const Case cases[] = {
        {"written after the fork", HELPER_RES_TOUCHED, HELPER_RES_PAGES, PAGE_RESIDENCY_EXCLUSIVE},
        {"never touched", HELPER_RES_UNTOUCHED, HELPER_RES_PAGES, PAGE_RESIDENCY_NOT_PRESENT},
        {"written before the fork", HELPER_RES_FORKED, HELPER_RES_PAGES, PAGE_RESIDENCY_SHARED},
        {"a shared file mapping", HELPER_RES_FILE, HELPER_FILE_SIZE / kPage, PAGE_RESIDENCY_SHARED},
        {"its twin", HELPER_RES_FILE_TWIN, HELPER_FILE_SIZE / kPage, PAGE_RESIDENCY_SHARED},
        {"not yet watched", HELPER_RES_WATCHED, HELPER_RES_PAGES, PAGE_RESIDENCY_NOT_PRESENT},
        // Reserved memory and gaps are not read at all.
        {"reserved", kHelperRegions[1].address, kHelperRegions[1].pages, PAGE_RESIDENCY_UNKNOWN},
        {"a gap", HELPER_RES_TOUCHED - 4 * kPage, 4, PAGE_RESIDENCY_UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pages(values, c.address, c.pages), std::vector<BYTE>(c.pages, c.residency))
            << c.what;
    }
}

// Reading a page that was never written (as the dump does) maps the shared zero page into
// it: the page is present but has no memory of its own, which the kernel's count of resident
// memory leaves out too.
TEST_F(HelperResidency, PagesReadButNeverWrittenHaveNoMemoryOfTheirOwn) {
    for (DWORD page = 0; page < HELPER_RES_PAGES; ++page) {
        // Starts as 0xFF, so that the zeros expected below must come from the helper's memory.
        BYTE bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_EQ(m_table.ReadDword(m_row, HELPER_RES_UNTOUCHED + page * kPage, bytes), 0);
        EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), std::vector<BYTE>(4, 0)) << page;
    }
    // Must come after the reads above, which are what puts the zero page into the region; before
    // them the pages would be absent anyway and the test would show nothing.
    LONG code = -99;
    const std::vector<BYTE> values = Read(&code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Pages(values, HELPER_RES_UNTOUCHED, HELPER_RES_PAGES),
              std::vector<BYTE>(HELPER_RES_PAGES, PAGE_RESIDENCY_NOT_PRESENT));
    // Pages shared with a child after a fork have memory, and stay shared.
    EXPECT_EQ(Pages(values, HELPER_RES_FORKED, HELPER_RES_PAGES),
              std::vector<BYTE>(HELPER_RES_PAGES, PAGE_RESIDENCY_SHARED));
}

TEST_F(HelperResidency, TheHeapsLastPagesWereNeverTouched) {
    RegionList regions;
    ASSERT_EQ(m_table.ListRegions(m_row, &regions), 0);
    const Region* heap = nullptr;
    for (const Region& region : regions.regions) {
        if (region.name == "[heap]")
            heap = &region;
    }
    ASSERT_NE(heap, nullptr);
    // The subtraction further down goes back HELPER_HEAP_PAGES pages from the end and would leave
    // a smaller heap.
    ASSERT_GE(heap->Size(), HELPER_HEAP_PAGES * kPage);
    // Goes by the last page of the heap because end is exclusive: with an end of 0x55d100000000,
    // end itself already belongs to the next 4 GB window, while end - kPage is still in the heap's
    // own.
    m_table.SetAddressWindow(heap->end - kPage);
    LONG code = -99;
    const std::vector<BYTE> values = Read(&code);
    ASSERT_EQ(code, 0);
    const ULONGLONG last = (heap->end - HELPER_HEAP_PAGES * kPage) % 0x100000000ULL;
    EXPECT_EQ(Pages(values, last, HELPER_HEAP_PAGES),
              std::vector<BYTE>(HELPER_HEAP_PAGES, PAGE_RESIDENCY_NOT_PRESENT));
}

TEST_F(HelperResidency, AReadingAfterTheSignalDiffersInExactlyTheTouchedPages) {
    // ReadWindow is static and goes by pid, so these readings do not use the fixture's row; the
    // table gives just the page count.
    WindowReading before;
    CProcessTable::ReadWindow(static_cast<DWORD>(m_helper.Pid()), 0, m_table.GetPageCount(),
                              &before);
    ASSERT_EQ(before.residencyCode, 0) << before.residencyWhy;
    // Has to stand between the two readings, since the pages the helper touches on this signal are
    // the difference looked for.
    ASSERT_TRUE(m_helper.Signal(SIGUSR1, "touched"));
    WindowReading after;
    CProcessTable::ReadWindow(static_cast<DWORD>(m_helper.Pid()), 0, m_table.GetPageCount(),
                              &after);
    ASSERT_FALSE(after.ended);
    // Touching a page changes where it lives but not its mapping, so the words of the scan must be
    // the same.
    EXPECT_EQ(after.scan.words, before.scan.words);
    std::vector<DWORD> changed;
    for (DWORD page = 0; page < after.residency.size(); ++page) {
        if (after.residency[page] != before.residency[page]) {
            changed.push_back(page);
            EXPECT_EQ(after.residency[page], PAGE_RESIDENCY_EXCLUSIVE);
        }
    }
    const DWORD watched = HELPER_RES_WATCHED / kPage;
    // The loop above collects pages in rising order, so the list can be compared as it is. Pages 1
    // and 2 are neighbours and 7 stands alone; the untouched pages around them must not have
    // changed.
    EXPECT_EQ(changed, (std::vector<DWORD>{watched + 1, watched + 2, watched + 7}));
}

TEST_F(HelperResidency, AReadingOfAnEndedHelperSaysItEnded) {
    // Taken while the helper still runs, since both readings below need the pid after it has been
    // killed.
    const auto pid = static_cast<DWORD>(m_helper.Pid());
    // Not yet reaped: its /proc entry is still there, with no memory.
    m_helper.Kill(false);
    WindowReading reading;
    CProcessTable::ReadWindow(pid, 0, m_table.GetPageCount(), &reading);
    EXPECT_TRUE(reading.ended);
    // After the reaping the /proc entry is gone too, and the reading must come to the same answer
    // by that way.
    m_helper.Kill(true);
    CProcessTable::ReadWindow(pid, 0, m_table.GetPageCount(), &reading);
    EXPECT_TRUE(reading.ended);
}

} // namespace
