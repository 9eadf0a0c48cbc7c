// The whole-process layout: which cell every page and every fold gets, in rows and along the
// Hilbert curve, the square's side, cells of several pages, and the way back from a cell.
#include "inventory/whole_layout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr ULONGLONG kPage = 4096;
constexpr PageFlags kCommitted = PF_COMMITTED | PF_CAN_READ | PF_CAN_WRITE | PF_PRIVATE;
constexpr PageFlags kReserved = PF_RESERVED | PF_PRIVATE;

// The end is exclusive: 3 pages from 0x555500000000 end at 0x555500003000, so a region starting
// there touches this one and leaves no fold between them.
Region MakeRegion(ULONGLONG start, ULONGLONG pages, PageFlags flags, const char* name = "") {
    Region region;
    region.start = start;
    region.end = start + pages * kPage;
    region.flags = flags;
    region.name = name;
    return region;
}

// Nothing is sorted here, so callers give the regions in ascending address order; the index a cell
// reports as its region is the position in this list.
RegionList ListOf(std::vector<Region> regions) {
    RegionList list;
    list.regions = std::move(regions);
    list.userTop = 0x7ffffffff000ULL;
    return list;
}

// A small process: two adjacent mappings, a gap, one reserved, a far gap, the stack.
RegionList SmallProcess() {
    // The units add up to 16: 3 + 2 pages, a fold, 4 pages, a fold, 5 pages. The first two regions
    // touch, so there is no fold between them.
    return ListOf({
        MakeRegion(0x555500000000ULL, 3, kCommitted, "/usr/bin/app"),
        MakeRegion(0x555500003000ULL, 2, kCommitted, "/usr/bin/app"),
        MakeRegion(0x555500010000ULL, 4, kReserved),
        MakeRegion(0x7ffd00000000ULL, 5, kCommitted, "[stack]"),
    });
}

TEST(WholeLayout, EveryPageAndEveryFoldHasItsCellInAddressOrder) {
    // Pages 0-4 of the adjacent pair, fold 5, reserved 6-9, fold 10, stack 11-15.
    struct Expected {
        // Addresses are taken from both ends of pages and folds: 0x555500002fff is the last byte
        // of the third page, so cell 2, and 0x555500005000 to 0x55550000ffff are eleven unmapped
        // pages that share cell 5.
        ULONGLONG address;
        std::uint32_t cell;
    } expected[] = {
        {0x555500000000ULL, 0},  {0x555500002fffULL, 2},  {0x555500003000ULL, 3},
        {0x555500004000ULL, 4},  {0x555500005000ULL, 5},  {0x55550000ffffULL, 5},
        {0x555500010000ULL, 6},  {0x555500013000ULL, 9},  {0x555500014000ULL, 10},
        {0x7ffcffffffffULL, 10}, {0x7ffd00000000ULL, 11}, {0x7ffd00004fffULL, 15},
    };
    // The order decides only where a cell is placed in the square, not its number, so both layouts
    // must pass the same table.
    for (CellOrder order : {CellOrder::Rows, CellOrder::Hilbert}) {
        const WholeLayout layout(SmallProcess(), kPage, order);
        EXPECT_EQ(layout.UnitCount(), 16u);
        EXPECT_EQ(layout.CellCount(), 16u);
        EXPECT_EQ(layout.Side(), 32u);
        EXPECT_EQ(layout.Shift(), 0u);
        for (const Expected& e : expected) {
            // No cell has the number 99, as there are only 16, so a lookup that returns true
            // without writing its result fails the comparison.
            std::uint32_t cell = 99;
            ASSERT_TRUE(layout.CellOf(e.address, &cell)) << std::hex << e.address;
            EXPECT_EQ(cell, e.cell) << std::hex << e.address;
        }
        std::uint32_t cell = 0;
        EXPECT_FALSE(layout.CellOf(0x5554ffffffffULL, &cell)) << "below the first mapping";
        EXPECT_FALSE(layout.CellOf(0x7ffd00005000ULL, &cell)) << "from the end of the last on";
    }
}

TEST(WholeLayout, FoldsLieOnlyBetweenMappingsThatDoNotTouch) {
    const WholeLayout layout(SmallProcess(), kPage, CellOrder::Rows);
    std::vector<bool> gaps;
    for (std::uint32_t cell = 0; cell < layout.CellCount(); ++cell)
        gaps.push_back(layout.Describe(cell).gap);
    std::vector<bool> expected(16, false);
    expected[5] = expected[10] = true;
    EXPECT_EQ(gaps, expected);

    // The fold runs from the exclusive end of the reserved mapping, 0x555500010000 plus 4 pages,
    // up to the first byte of the stack.
    const CellContent fold = layout.Describe(10);
    EXPECT_EQ(fold.first, 0x555500014000ULL);
    EXPECT_EQ(fold.gapEnd, 0x7ffd00000000ULL);
    EXPECT_EQ(fold.region, -1);
    EXPECT_EQ(fold.gaps, 1u);
    // The stack starts at cell 11, so cell 12 is its second page, and 3 is the stack's index in
    // the region list.
    const CellContent stack = layout.Describe(12);
    EXPECT_EQ(stack.first, 0x7ffd00001000ULL);
    EXPECT_EQ(stack.region, 3);
    EXPECT_EQ(stack.committed, 1u);
    EXPECT_FALSE(layout.Describe(16).used);

    // One word more than there are cells, to check that the surplus entry is written as zero.
    PageFlags words[17];
    layout.CellWords(0, 17, words);
    EXPECT_EQ(words[0], kCommitted);
    EXPECT_EQ(words[5], kFoldedGapWord);
    EXPECT_EQ(words[6], kReserved);
    EXPECT_EQ(words[16], 0u) << "past the last cell";
}

TEST(WholeLayout, CellsGoAlongRowsFromTheLowerLeftOrAlongTheCurve) {
    // Only 16 cells are used, yet positions are defined for all 32 x 32 places, so the test can go
    // up to 1023 = 31 * 32 + 31.
    const WholeLayout rows(SmallProcess(), kPage, CellOrder::Rows);
    EXPECT_EQ(rows.Position(0), (CellPoint{0, 0}));
    EXPECT_EQ(rows.Position(31), (CellPoint{31, 0}));
    EXPECT_EQ(rows.Position(32), (CellPoint{0, 1}));
    EXPECT_EQ(rows.Position(1023), (CellPoint{31, 31}));

    const WholeLayout curve(SmallProcess(), kPage, CellOrder::Hilbert);
    // The curve's first square of four: up, right, down.
    EXPECT_EQ(curve.Position(0), (CellPoint{0, 0}));
    EXPECT_EQ(curve.Position(1), (CellPoint{0, 1}));
    EXPECT_EQ(curve.Position(2), (CellPoint{1, 1}));
    EXPECT_EQ(curve.Position(3), (CellPoint{1, 0}));
    // The curve starts in the lower left corner and ends in the lower right one.
    EXPECT_EQ(curve.Position(1023), (CellPoint{31, 0}));
    for (const WholeLayout* layout : {&rows, &curve}) {
        std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
        CellPoint last = layout->Position(0);
        for (std::uint32_t cell = 0; cell < 1024; ++cell) {
            const CellPoint point = layout->Position(cell);
            ASSERT_LT(point.column, 32u);
            ASSERT_LT(point.row, 32u);
            // CellAt must undo Position for each place, in both orders.
            EXPECT_EQ(layout->CellAt(point), cell);
            seen.insert({point.column, point.row});
            // Rows are left out because they jump from column 31 back to column 0 at each row's
            // end.
            if (layout == &curve && cell > 0) {
                // Each step of the curve goes to a neighbour.
                const int step = std::abs(int(point.column) - int(last.column)) +
                                 std::abs(int(point.row) - int(last.row));
                EXPECT_EQ(step, 1) << cell;
            }
            last = point;
        }
        EXPECT_EQ(seen.size(), 1024u) << "every place once";
    }
}

// The side is a power of two from 32 to 1024. Past 1024 * 1024 cells it stays at 1024, and the
// layout puts more units in a cell instead.
TEST(WholeLayout, TheSquareIsTheSmallestThatHoldsTheCells) {
    struct Case {
        ULONGLONG cells;
        std::uint32_t side;
    } cases[] = {{0, 32},        {100, 32},     {1024, 32},      {1025, 64},     {2000, 64},
                 {300000, 1024}, {262144, 512}, {1048576, 1024}, {2000000, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(SquareSide(c.cells), c.side) << c.cells;

    // A process of that many pages in one mapping each, and the cells of several pages.
    struct Pages {
        ULONGLONG pages;
        std::uint32_t side;
        unsigned shift;
        std::uint32_t cells;
    } layouts[] = {{100, 32, 0, 100},          {2000, 64, 0, 2000},
                   {300000, 1024, 0, 300000},  {2000000, 1024, 1, 1000000},
                   {1048577, 1024, 1, 524289}, {5000000, 1024, 3, 625000}};
    // A single mapping has no folds, so units equal pages. The shift is the smallest that leaves
    // at most 1048576 cells: 5000000 pages still give 1250000 at shift 2, so it is 3. An odd unit
    // left over gets its own cell: 1048577 pages at shift 1 make 524289.
    for (const Pages& p : layouts) {
        const WholeLayout layout(ListOf({MakeRegion(0x10000000ULL, p.pages, kCommitted)}), kPage,
                                 CellOrder::Rows);
        EXPECT_EQ(layout.Side(), p.side) << p.pages;
        EXPECT_EQ(layout.Shift(), p.shift) << p.pages;
        EXPECT_EQ(layout.CellCount(), p.cells) << p.pages;
    }
}

TEST(WholeLayout, ACellOfSeveralPagesTakesTheStateMostOfThemHave) {
    // 2,000,000 pages and more: two units a cell. Units: 0-2 committed, 3 fold, 4-6 reserved,
    // 7 fold, 8 committed, 9 reserved, 10 fold, then the big mapping.
    const ULONGLONG big = 2000000;
    // The big mapping is there to force the shift: 11 + 2000000 units are too many for one unit a
    // cell, and half of them, 1000006 cells, fit.
    const WholeLayout layout(ListOf({
                                 MakeRegion(0x100000ULL, 3, kCommitted),
                                 MakeRegion(0x200000ULL, 3, kReserved),
                                 MakeRegion(0x300000ULL, 1, kCommitted),
                                 MakeRegion(0x301000ULL, 1, kReserved),
                                 MakeRegion(0x10000000ULL, big, kCommitted),
                             }),
                             kPage, CellOrder::Rows);
    // The words below assume pairs of units, cell n holding units 2n and 2n + 1, so another shift
    // would make them meaningless.
    ASSERT_EQ(layout.Shift(), 1u);
    PageFlags words[6];
    layout.CellWords(0, 6, words);
    EXPECT_EQ(words[0], kCommitted) << "two committed";
    EXPECT_EQ(words[1], kCommitted) << "committed and a fold tie: committed";
    EXPECT_EQ(words[2], kReserved);
    EXPECT_EQ(words[3], kReserved) << "reserved and a fold tie: reserved";
    EXPECT_EQ(words[4], kCommitted) << "committed and reserved tie: committed";
    EXPECT_EQ(words[5], kCommitted) << "a fold and a committed page tie: committed";

    // Cell 3 holds unit 6, the third reserved page at 0x202000, and the fold at unit 7. It counts
    // both, but is a gap only when nothing mapped shares it.
    const CellContent mixed = layout.Describe(3);
    EXPECT_EQ(mixed.first, 0x202000ULL);
    EXPECT_EQ(mixed.reserved, 1u);
    EXPECT_EQ(mixed.gaps, 1u);
    EXPECT_EQ(mixed.committed, 0u);
    EXPECT_FALSE(mixed.gap);

    std::uint32_t cell = 0;
    // The big mapping starts at unit 11, so its page 5 is unit 16 and lies in cell 8.
    ASSERT_TRUE(layout.CellOf(0x10000000ULL + 5 * kPage, &cell));
    EXPECT_EQ(cell, (11 + 5) / 2u);
    ULONGLONG address = 0;
    // Shifting the cell back gives its first unit, 8 << 1 = 16. The address comes back exactly
    // because unit 16 is even; an odd unit would give the page or fold before it.
    ASSERT_TRUE(layout.UnitAddress(ULONGLONG{cell} << 1, &address));
    EXPECT_EQ(address, 0x10000000ULL + 5 * kPage);
}

TEST(WholeLayout, RangesOfAddressesHaveTheirCells) {
    const WholeLayout layout(SmallProcess(), kPage, CellOrder::Rows);
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // The end of the range is exclusive: 0x555500014000 is the first address of fold 10, yet the
    // last cell is 9.
    ASSERT_TRUE(layout.CellsOf(0x555500010000ULL, 0x555500014000ULL, &first, &last));
    EXPECT_EQ(first, 6u);
    EXPECT_EQ(last, 9u);
    // A range reaching beyond the mappings is cut to the cells there are; one that meets none, as
    // below, gives false.
    ASSERT_TRUE(layout.CellsOf(0, ~0ULL, &first, &last)) << "the whole space";
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 15u);
    EXPECT_FALSE(layout.CellsOf(0x1000, 0x2000, &first, &last));

    // With no regions there are no cells, but the side keeps its minimum of 32 and lookups fail
    // cleanly instead of reading a region.
    const WholeLayout empty(ListOf({}), kPage, CellOrder::Hilbert);
    EXPECT_EQ(empty.CellCount(), 0u);
    EXPECT_EQ(empty.Side(), 32u);
    EXPECT_FALSE(empty.CellOf(0x1000, &first));
    EXPECT_FALSE(empty.Describe(0).used);
}

} // namespace
