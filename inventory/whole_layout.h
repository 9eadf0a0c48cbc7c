// Every mapping of a process on one square of cells, with the gaps between them folded: the
// pages of each mapping one after another in address order, and one cell for each gap between
// two mappings that do not touch. The square is the smallest of side 32, 64, ..., 1024 that
// holds every cell; past 1024 x 1024 cells each cell holds 2^j pages (and folds). Cells run
// along rows from the lower left, or along a Hilbert curve of the same square.
#pragma once

#include "inventory/page_flags.h"
#include "inventory/region_list.h"

#include <cstdint>
#include <vector>

// The word of a folded gap's cell: free, and marked as a fold so that it is drawn as one.
constexpr PageFlags PF_FOLDED_GAP = 0x1000;
constexpr PageFlags kFoldedGapWord = PF_FREE | PF_FOLDED_GAP;

enum class CellOrder { Rows, Hilbert };

// A cell's place on the square: column from the left, row from the bottom.
struct CellPoint {
    std::uint32_t column = 0;
    std::uint32_t row = 0;

    bool operator==(const CellPoint&) const = default;
};

// What one cell holds, in the units of the layout: pages of mappings, and folded gaps.
struct CellContent {
    bool used = false;    // false for the cells past the last one
    bool gap = false;     // the cell holds one folded gap and nothing else
    ULONGLONG first = 0;  // the address of its first page, or the start of its gap
    ULONGLONG gapEnd = 0; // of a gap cell: where the next mapping begins
    // The index in the regions of the mapping of its first page; -1 for a gap cell.
    long long region = -1;
    ULONGLONG committed = 0; // pages of committed mappings
    ULONGLONG reserved = 0;  // pages of mappings without access
    ULONGLONG gaps = 0;      // folded gaps
};

class WholeLayout {
public:
    static constexpr std::uint32_t kSmallestSide = 32;
    static constexpr std::uint32_t kLargestSide = 1024;
    static constexpr std::uint32_t kMostCells = kLargestSide * kLargestSide;

    WholeLayout() = default;
    // The layout of the regions (rising, as a scan lists them) with pages of pageSize bytes.
    WholeLayout(const RegionList& regions, DWORD pageSize, CellOrder order);

    // The side of the square, 32 to 1024.
    std::uint32_t Side() const { return m_side; }
    // Pages (and folds) in one cell: 1 << Shift().
    unsigned Shift() const { return m_shift; }
    ULONGLONG UnitCount() const { return m_units; }
    // Cells that hold something; the rest of the square stays empty.
    std::uint32_t CellCount() const { return m_cells; }
    CellOrder Order() const { return m_order; }
    DWORD PageSize() const { return m_pageSize; }
    const RegionList& Regions() const { return m_regions; }

    CellPoint Position(std::uint32_t cell) const;
    // The cell at a place of the square (column and row below Side()).
    std::uint32_t CellAt(CellPoint point) const;

    // The cell of the page that holds the address, or of the fold that holds it; false for an
    // address below the first mapping or from the end of the last one on.
    bool CellOf(ULONGLONG address, std::uint32_t* cell) const;
    // The same for the unit (page or fold) that holds the address.
    bool UnitOf(ULONGLONG address, ULONGLONG* unit) const;
    // The cells [*first, *last] that hold some page of [start, end); false when none does.
    bool CellsOf(ULONGLONG start, ULONGLONG end, std::uint32_t* first, std::uint32_t* last) const;
    CellContent Describe(std::uint32_t cell) const;
    // The words of cells [first, first + count): the word of a cell's page; of a cell of several,
    // the word of its first page of the state most of its pages have (ties to committed over
    // reserved over a fold); kFoldedGapWord for a fold, 0 past the last cell.
    void CellWords(std::uint32_t first, std::uint32_t count, PageFlags* words) const;

    // The address of the page that a unit is, or the start of the fold it is; false past the end.
    bool UnitAddress(ULONGLONG unit, ULONGLONG* address) const;
    // The addresses a unit stands for: its page, or the whole gap of a fold.
    bool UnitRange(ULONGLONG unit, ULONGLONG* start, ULONGLONG* end) const;

private:
    // A mapping's pages, or one fold.
    struct Stretch {
        ULONGLONG firstUnit;
        ULONGLONG units;
        ULONGLONG start;
        ULONGLONG end;
        long long region; // -1 for a fold
    };
    // The stretch holding the unit (below m_units).
    std::size_t StretchOfUnit(ULONGLONG unit) const;

    RegionList m_regions;
    std::vector<Stretch> m_stretches;
    DWORD m_pageSize = 4096;
    ULONGLONG m_units = 0;
    std::uint32_t m_cells = 0;
    std::uint32_t m_side = kSmallestSide;
    unsigned m_shift = 0;
    CellOrder m_order = CellOrder::Rows;
};

// The side of the square for cells (after folding pages into cells): the smallest power of two
// from 32 to 1024 whose square holds them (1024 for more).
std::uint32_t SquareSide(ULONGLONG cells);
// The point of distance d along the Hilbert curve that fills a square of side (a power of two),
// starting at the lower left and ending at the lower right; and the distance of a point.
CellPoint HilbertPoint(std::uint32_t side, std::uint32_t d);
std::uint32_t HilbertDistance(std::uint32_t side, CellPoint point);
