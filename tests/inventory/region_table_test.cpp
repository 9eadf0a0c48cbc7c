// The region table over the fake services: rows joined with their sizes, totals by kind,
// sorting, reversing, filtering, a column and a filter added from outside, and a process
// whose sizes cannot be read.
#include "inventory/process_table.h"
#include "inventory/region_table.h"
#include "platform/process/fake_process_services.h"
#include "test_mappings.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Checks the region table from loading to the text of its cells. The fixture gives a fake process
// five mappings and four size records, refreshes the process list and loads the table; the tests
// then read cells by row and column, so they see the order and the rows that sorting and filtering
// leave. Totals are checked apart from the view, since a filter must not change them. Refresh has
// to come before Load, which takes an index into the refreshed list.
PROCESS_MAPPING Mapping(ULONGLONG start, ULONGLONG pages, DWORD state, DWORD protect, DWORD type,
                        const char* access, std::string name) {
    return TestMapping(start, pages, state, protect, type, access, std::move(name));
}

// Pss is set to half of the resident size so that a mix-up of the two columns shows: 16 KB
// resident gives 8 KB. The record carries the mapping's own start and end, by which it is joined
// to its row.
PROCESS_MAPPING_SIZES Sizes(const PROCESS_MAPPING& m, ULONGLONG rssKb, ULONGLONG dirtyKb) {
    return {m.Start, m.End, rssKb * 1024, rssKb * 512, dirtyKb * 1024, 0, 0, 0};
}

// Members are built in the order declared and destroyed in reverse, so the fake exists before it
// is installed and outlives the object that installs it.
class RegionTableTest : public testing::Test {
protected:
    void SetUp() override {
        FakeProcess& p = m_fake.Add(42);
        p.mappings = {
            Mapping(0x555555554000, 4, MEM_COMMIT, PAGE_EXECUTE_READ, MEM_IMAGE, "r-xp",
                    "/bin/app"),
            Mapping(0x555555558000, 33, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "[heap]"),
            Mapping(0x7f0000000000, 2, MEM_RESERVE, 0, MEM_PRIVATE, "---p", ""),
            Mapping(0x7f0000002000, 8, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", ""),
            Mapping(0x7ffd00000000, 33, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p", "[stack]"),
        };
        // The heap's sizes are missing: it changed between the two listings.
        p.sizes = {Sizes(p.mappings[0], 16, 0), Sizes(p.mappings[2], 0, 0),
                   Sizes(p.mappings[3], 32, 32), Sizes(p.mappings[4], 12, 12)};
        m_processes.Refresh();
        // A fatal failure in SetUp keeps the test body from running on a table that never loaded.
        ASSERT_EQ(m_table.Load(m_processes, 0), 0);
    }

    // Collects one column in the order on show, which lets a test compare a whole sort or filter
    // at once.
    std::vector<std::string> Column(std::size_t column) const {
        std::vector<std::string> texts;
        for (std::size_t row = 0; row < m_table.RowCount(); ++row) {
            texts.push_back(m_table.CellText(row, column));
        }
        return texts;
    }

    FakeProcessServices m_fake;
    ScopedProcessServices m_installed{m_fake};
    CProcessTable m_processes;
    CRegionTable m_table;
};

TEST_F(RegionTableTest, RowsShowTheirRegionsWithSizesJoinedByPlace) {
    ASSERT_EQ(m_table.RowCount(), 5u);
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kAddress), "0x0000555555554000");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kEnd), "0x0000555555558000");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kSize), "16");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kAccess), "r-xp");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kKind), "Image");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kResident), "16");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kPss), "8");
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kName), "/bin/app");
    // Unknown sizes are empty cells, not zeros.
    EXPECT_EQ(m_table.CellText(1, CRegionTable::kResident), "");
    // The length comes from the mapping and not from the size records, so it is known even here:
    // 33 pages of 4 KB are 132.
    EXPECT_EQ(m_table.CellText(1, CRegionTable::kSize), "132");
    // One missing record is no failure of the reading, so no note is given.
    EXPECT_EQ(m_table.SizesNote(), "");
    // Row 3 runs from 0x7f0000002000 for 8 pages up to 0x7f000000a000, and an address in the
    // middle of it finds it.
    EXPECT_EQ(m_table.RowOfAddress(0x7f0000002fff), std::optional<std::size_t>(3));
    EXPECT_EQ(m_table.RowOfAddress(0x7f0000100000), std::nullopt);
}

TEST_F(RegionTableTest, TotalsByKindAreTheSumsOfTheirRows) {
    const auto& totals = m_table.Totals();
    // The array has one entry for each kind, indexed by its value, and one more at
    // kRegionKindCount for the sum over all kinds.
    const auto of = [&](RegionKind kind) { return totals[static_cast<std::size_t>(kind)]; };
    EXPECT_EQ(of(RegionKind::Private).regions, 1u);
    EXPECT_EQ(of(RegionKind::Private).sizes.resident, 32u * 1024);
    EXPECT_EQ(of(RegionKind::Reserved).size, 2u * 4096);
    EXPECT_EQ(of(RegionKind::Heap).size, 33u * 4096);
    // Unknown sizes add nothing to a total, although the heap's 33 pages do count in its length.
    EXPECT_EQ(of(RegionKind::Heap).sizes.resident, 0u);
    EXPECT_EQ(of(RegionKind::Shared).regions, 0u);
    EXPECT_EQ(totals[kRegionKindCount].regions, 5u);
    EXPECT_EQ(totals[kRegionKindCount].size, (4u + 33 + 2 + 8 + 33) * 4096);
    // The reserved region adds 0 and the heap is unknown, which leaves 16 + 32 + 12 = 60 KB.
    EXPECT_EQ(totals[kRegionKindCount].sizes.resident, (16u + 32 + 12) * 1024);
    EXPECT_EQ(totals[kRegionKindCount].sizes.privateDirty, (32u + 12) * 1024);
}

TEST_F(RegionTableTest, SortsByAnyColumnAndReversesOnASecondClick) {
    // The first click on a column sorts it upwards. An unknown size sorts below a known 0, so the
    // heap's empty cell comes before the reservation's.
    m_table.SortByHeader(CRegionTable::kResident);
    EXPECT_EQ(Column(CRegionTable::kResident),
              (std::vector<std::string>{"", "0", "12", "16", "32"}));
    m_table.SortByHeader(CRegionTable::kResident);
    EXPECT_FALSE(m_table.SortAscending());
    EXPECT_EQ(Column(CRegionTable::kResident),
              (std::vector<std::string>{"32", "16", "12", "0", ""}));
    // Ties keep address order, both ways.
    m_table.SortByHeader(CRegionTable::kSize);
    EXPECT_EQ(Column(CRegionTable::kName),
              (std::vector<std::string>{"", "/bin/app", "", "[heap]", "[stack]"}));
    // Heap and stack both have 33 pages. Turning the whole list round would put the stack first;
    // the tie has to stay in address order while the other rows reverse.
    m_table.SortByHeader(CRegionTable::kSize);
    EXPECT_EQ(Column(CRegionTable::kName),
              (std::vector<std::string>{"[heap]", "[stack]", "", "/bin/app", ""}));
    // Sort takes the direction from its caller, so the downward order left by the last click does
    // not matter here.
    m_table.Sort(CRegionTable::kKind, true);
    EXPECT_EQ(Column(CRegionTable::kKind),
              (std::vector<std::string>{"Heap", "Image", "Private", "Reserved", "Stack"}));
}

// Matching ignores case and looks at three texts: "STACK" finds the stack, "private" is found in a
// kind, and "p" keeps all 5 rows because each access ends in it.
TEST_F(RegionTableTest, FilterKeepsRowsWhoseNameKindOrAccessHoldItsText) {
    struct Case {
        const char* text;
        std::size_t rows;
    } cases[] = {
        {"", 5},     {"heap", 1}, {"STACK", 1}, {"rw-", 3},      {"private", 1}, {"---p", 1},
        {"/bin", 1}, {"p", 5},    {"zz", 0},    {"reserved", 1}, {"r-x", 1},     {"image", 1},
    };
    for (const Case& c : cases) {
        // A new text replaces the one before. If filters piled up, "STACK" after "heap" would
        // leave no row.
        m_table.SetFilterText(c.text);
        EXPECT_EQ(m_table.RowCount(), c.rows) << c.text;
    }
    // The totals describe the process, whatever is on show.
    EXPECT_EQ(m_table.Totals()[kRegionKindCount].regions, 5u);
    m_table.SetFilterText("rw-");
    m_table.SortByHeader(CRegionTable::kResident);
    EXPECT_EQ(Column(CRegionTable::kResident), (std::vector<std::string>{"", "12", "32"}));
    // The address is mapped, but its r-xp row is filtered out, and a hidden row has no position to
    // return.
    EXPECT_EQ(m_table.RowOfAddress(0x555555554000), std::nullopt);
}

TEST_F(RegionTableTest, TakesAColumnAndAFilterFromOutside) {
    // AddColumn returns the new column's index, which then works for sorting and for cell text
    // like a built-in one.
    const std::size_t pages = m_table.AddColumn(
        {"Pages", "pages", CellFormat::Number,
         [](const Region& r, std::size_t) -> RegionCell { return r.Size() / 4096; }});
    // The bound is strict: the image of exactly 4 pages is dropped along with the 2-page
    // reservation, leaving 33, 8 and 33 pages.
    m_table.AddFilter([](const Region& r, std::size_t) { return r.Size() > 4 * 4096; });
    EXPECT_EQ(m_table.RowCount(), 3u);
    m_table.SortByHeader(pages);
    m_table.SortByHeader(pages);
    EXPECT_EQ(Column(pages), (std::vector<std::string>{"33", "33", "8"}));
    EXPECT_EQ(m_table.Columns()[pages].key, "pages");
}

// Two failures are told apart: unreadable sizes still load the layout and return 0, while a
// process that cannot be opened fails the load.
TEST_F(RegionTableTest, SizesThatCannotBeReadLeaveTheLayoutAndSayWhy) {
    m_fake.processes[0].sizesError = EACCES;
    ASSERT_EQ(m_table.Load(m_processes, 0), 0);
    EXPECT_EQ(m_table.RowCount(), 5u);
    EXPECT_FALSE(m_table.AnySized());
    EXPECT_EQ(m_table.CellText(0, CRegionTable::kResident), "");
    EXPECT_NE(m_table.SizesNote().find("another user's process"), std::string::npos);
    EXPECT_NE(m_table.SizesNote().find("process 42"), std::string::npos);

    m_fake.processes[0].grantedRights = {};
    EXPECT_EQ(m_table.Load(m_processes, 0), -3);
    // A failed load empties the table, so rows of the earlier load are not taken for the current
    // state.
    EXPECT_EQ(m_table.RowCount(), 0u);
    EXPECT_EQ(m_table.Load(m_processes, 7), -2);
}

// Addresses are padded to 16 hex digits. Sizes are not cut down to whole kilobytes, as 1023 bytes
// show as 1, and a comma appears from 1,000 on. An empty cell gives empty text in a number format
// too.
TEST(RegionCells, FormatAddressesInFullAndSizesInGroupedKilobytes) {
    struct Case {
        RegionCell cell;
        CellFormat format;
        const char* text;
    } cases[] = {
        {ULONGLONG{0x7ffd00001000}, CellFormat::Address, "0x00007ffd00001000"},
        {ULONGLONG{0}, CellFormat::Kilobytes, "0"},
        {ULONGLONG{1023}, CellFormat::Kilobytes, "1"},
        {ULONGLONG{999 * 1024}, CellFormat::Kilobytes, "999"},
        {ULONGLONG{1000 * 1024}, CellFormat::Kilobytes, "1,000"},
        {ULONGLONG{0x7fff00000000}, CellFormat::Kilobytes, "137,434,759,168"},
        {std::monostate{}, CellFormat::Kilobytes, ""},
        {std::string("rw-p"), CellFormat::Text, "rw-p"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatCell(c.cell, c.format), c.text) << c.text;
    }
}

} // namespace
