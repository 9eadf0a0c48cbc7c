// The map in Whole Process: cells of every mapping and fold in their colours, gray lines
// and the frame once cells are large, hits at the corners and centres of cells at several
// zooms, in rows and along the curve, and a reduced picture that loses no significant cell.
#include "inventory/process_table.h"
#include "map/address_map.h"
#include "map/change_colouring.h"
#include "map/residency_colouring.h"
#include "platform/process/fake_process_services.h"
#include "tests/inventory/test_mappings.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <set>

#include "ui_test_support.h"

namespace {

constexpr LONG kWidth = 600;
constexpr LONG kHeight = 400;
constexpr unsigned kRed = 0xFF0000;
constexpr unsigned kBlue = 0x0000FF;
constexpr unsigned kFold = 0x008000;
constexpr unsigned kGray = 0x404040;
constexpr unsigned kYellow = 0xFFFF00;
constexpr unsigned kMark = 0xFF00FF;

PROCESS_MAPPING Committed(ULONGLONG start, ULONGLONG pages, std::string name = "") {
    return TestMapping(start, pages, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE, "rw-p",
                       std::move(name));
}
PROCESS_MAPPING Reserved(ULONGLONG start, ULONGLONG pages) {
    return TestMapping(start, pages, MEM_RESERVE, 0, MEM_PRIVATE, "---p", "");
}

class WholeMap : public ::testing::Test {
protected:
    WholeMap() {
        parent.Create(nullptr, "whole map test", 0, CRect(0, 0, 640, 440), nullptr, 0);
        map.Create("", WS_CHILD | WS_VISIBLE, CRect(20, 20, 20 + kWidth, 20 + kHeight), &parent,
                   1002);
        parent.ShowWindow(SW_SHOW);
    }

    void Load(std::vector<PROCESS_MAPPING> mappings, CellOrder order = CellOrder::Rows) {
        FakeProcess& process = fake.Add(100);
        process.mappings = std::move(mappings);
        process.userTop = 0x7ffffffff000ULL;
        ASSERT_EQ(table.Refresh(), 0);
        ASSERT_EQ(map.LoadWholeProcess(&table, 0, order), 0);
        ASSERT_NE(map.GetLayout(), nullptr);
    }

    // A small process: 3 committed pages, a fold, 2 reserved, a fold, 4 committed.
    void LoadSmall(CellOrder order = CellOrder::Rows) {
        Load({Committed(0x400000, 3, "/usr/bin/app"), Reserved(0x500000, 2),
              Committed(0x7f0000000000ULL, 4, "[stack]")},
             order);
    }

    QImage Grab() {
        const QRect area = ui_test::WidgetOf(map)->geometry();
        return ui_test::WidgetOf(parent)->grab(area).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    static unsigned At(const QImage& image, LONG x, LONG y) { return image.pixel(x, y) & 0xFFFFFF; }

    // The client point of a picture point, and of a point of a cell given in parts of it.
    POINT ClientOf(double x, double y) {
        LONG cx = static_cast<LONG>(x);
        LONG cy = static_cast<LONG>(y);
        map.ImageToClient(&cx, &cy);
        return POINT{cx, cy};
    }
    POINT CellPart(std::uint32_t cell, double across, double down) {
        const WholeLayout& layout = *map.GetLayout();
        const double pitch = 6144.0 / layout.Side();
        const CellPoint p = layout.Position(cell);
        return ClientOf(pitch * (p.column + across), pitch * (layout.Side() - 1 - p.row + down));
    }
    bool Hit(POINT client, std::uint32_t* cell) {
        POINT screen = client;
        map.ClientToScreen(&screen);
        return map.HitTestCell(screen.x, screen.y, cell);
    }

    FakeProcessServices fake;
    ScopedProcessServices installed{fake};
    CProcessTable table;
    CWnd parent;
    CAddressMap map;
};

TEST_F(WholeMap, CellsShowTheirStatesAndFoldsDarkerWithGrayLinesOnceLarge) {
    LoadSmall();
    const WholeLayout& layout = *map.GetLayout();
    EXPECT_EQ(layout.Side(), 32u);
    EXPECT_EQ(layout.CellCount(), 11u);
    // At zoom 1 a cell of the 32-cell square is about 12 screen pixels: drawn with lines.
    const QImage shown = Grab();
    const unsigned expected[] = {kRed, kRed, kRed, kFold, kBlue, kBlue, kFold,
                                 kRed, kRed, kRed, kRed,  kGray, kGray};
    for (std::uint32_t cell = 0; cell < std::size(expected); ++cell) {
        const POINT centre = CellPart(cell, 0.5, 0.5);
        EXPECT_EQ(At(shown, centre.x, centre.y), expected[cell]) << "cell " << cell;
    }
    // The line left of cell 1 and the line above it are gray, as is the picture's edge.
    const POINT middle = CellPart(1, 0.5, 0.5);
    LONG x = middle.x;
    while (x > 0 && At(shown, x - 1, middle.y) == kRed)
        --x;
    EXPECT_EQ(At(shown, x - 1, middle.y), kGray);
    LONG y = middle.y;
    while (y > 0 && At(shown, middle.x, y - 1) == kRed)
        --y;
    EXPECT_EQ(At(shown, middle.x, y - 1), kGray);

    // Reduced until a cell is below 8 screen pixels: no lines, cells touch.
    map.SetZoom(2.0f);
    const QImage reduced = Grab();
    const POINT a = CellPart(0, 0.5, 0.5);
    const POINT b = CellPart(1, 0.5, 0.5);
    for (LONG i = a.x; i <= b.x; ++i)
        EXPECT_EQ(At(reduced, i, a.y), kRed) << i;
}

TEST_F(WholeMap, HitsNameTheCellAtItsCornersAndCentreAtEveryZoomInBothOrders) {
    LoadSmall();
    for (CellOrder order : {CellOrder::Rows, CellOrder::Hilbert}) {
        ASSERT_EQ(map.LoadWholeProcess(&table, 0, order), 0);
        for (float zoom : {1.0f, 0.25f, 0.03125f, 0.004f}) {
            map.SetZoom(zoom);
            map.CentreOnCell(5);
            const double pitch = 6144.0 / 32;
            // A screen pixel's hit is the picture pixel its corner lies in, and the way from a
            // picture point to a client point truncates the centre: keep two screen pixels and
            // a picture pixel inside the cell.
            const double scale = 9217.0 * zoom / kWidth;
            const double inset = std::min(0.45, (2 * scale + 2) / pitch);
            for (std::uint32_t cell : {4u, 5u, 6u}) {
                for (auto [across, down] : {std::pair{0.5, 0.5},
                                            {inset, inset},
                                            {1 - inset, inset},
                                            {inset, 1 - inset},
                                            {1 - inset, 1 - inset}}) {
                    const POINT client = CellPart(cell, across, down);
                    if (client.x < 0 || client.y < 0 || client.x >= kWidth || client.y >= kHeight)
                        continue;
                    std::uint32_t hit = 999;
                    ASSERT_TRUE(Hit(client, &hit))
                        << zoom << " " << cell << " at " << client.x << ", " << client.y;
                    EXPECT_EQ(hit, cell) << "zoom " << zoom << " at " << across << ", " << down;
                }
            }
        }
        // Past the last cell, and outside the picture, nothing is hit.
        map.SetZoom(1.0f);
        map.SetCenter(0.5f, 0.5f);
        std::uint32_t hit = 999;
        EXPECT_FALSE(Hit(CellPart(500, 0.5, 0.5), &hit));
        EXPECT_FALSE(Hit(POINT{2, 200}, &hit));
        EXPECT_EQ(hit, 999u);
    }
}

TEST_F(WholeMap, TheCurvePutsEachMappingInACompactBlock) {
    LoadSmall(CellOrder::Hilbert);
    const QImage shown = Grab();
    // Cells 0 to 3 of the curve are the lower-left square of four; cell 3 (a fold) at its
    // lower right.
    const POINT fold = CellPart(3, 0.5, 0.5);
    const POINT first = CellPart(0, 0.5, 0.5);
    EXPECT_EQ(At(shown, fold.x, fold.y), kFold);
    EXPECT_EQ(fold.y, first.y);
    EXPECT_GT(fold.x, first.x);
    EXPECT_EQ(At(shown, CellPart(1, 0.5, 0.5).x, CellPart(1, 0.5, 0.5).y), kRed);
    EXPECT_LT(CellPart(1, 0.5, 0.5).y, first.y) << "cell 1 lies above cell 0";
}

TEST_F(WholeMap, TheFrameGoesAroundTheCellOnShowOnceCellsAreLarge) {
    LoadSmall();
    QImage shown = Grab();
    const POINT centre = CellPart(4, 0.5, 0.5);
    LONG left = centre.x;
    while (At(shown, left - 1, centre.y) != kGray)
        --left;
    EXPECT_EQ(At(shown, left - 1, centre.y), kGray) << "no frame before a selection";
    map.SelectCell(4);
    shown = Grab();
    EXPECT_EQ(At(shown, left - 1, centre.y), kYellow);
    LONG right = centre.x;
    while (At(shown, right + 1, centre.y) == kBlue)
        ++right;
    EXPECT_EQ(At(shown, right + 1, centre.y), kYellow);
    EXPECT_EQ(At(shown, centre.x, centre.y), kBlue) << "the cell keeps its colour";
    // Another cell: the old frame goes.
    map.SelectCell(0);
    shown = Grab();
    EXPECT_EQ(At(shown, right + 1, centre.y), kGray);
}

TEST_F(WholeMap, AFrameOfSeveralCellsGoesAroundThemAsOne) {
    LoadSmall();
    // The stack's four cells, 7 to 10, on the bottom row.
    map.SelectCells(7, 10);
    EXPECT_EQ(map.GetSelectedCell(), 7u);
    const QImage shown = Grab();
    // The first pixel from a cell's centre that is not the cell's colour, stepping by (dx, dy).
    const auto lineFrom = [&](std::uint32_t cell, int dx, int dy) {
        POINT at = CellPart(cell, 0.5, 0.5);
        while (At(shown, at.x, at.y) == kRed) {
            at.x += dx;
            at.y += dy;
        }
        return At(shown, at.x, at.y);
    };
    EXPECT_EQ(lineFrom(7, -1, 0), kYellow);
    EXPECT_EQ(lineFrom(10, 1, 0), kYellow);
    // Above each (below them is the square's edge).
    for (std::uint32_t cell : {7u, 8u, 9u, 10u})
        EXPECT_EQ(lineFrom(cell, 0, -1), kYellow) << cell;
    // No line inside: the cells are framed as one.
    EXPECT_EQ(lineFrom(8, 1, 0), kGray);
    EXPECT_EQ(lineFrom(8, -1, 0), kGray);
    // One cell again: the frame of four goes.
    map.SelectCell(0);
    EXPECT_EQ(At(Grab(), CellPart(10, 0.5, 0.5).x, CellPart(10, 0.5, 0.5).y), kRed);
    const QImage one = Grab();
    POINT at = CellPart(10, 0.5, 0.5);
    while (At(one, at.x, at.y) == kRed)
        ++at.x;
    EXPECT_EQ(At(one, at.x, at.y), kGray);
}

TEST_F(WholeMap, AReducedPictureKeepsEveryCommittedCellFoldAndMark) {
    // 300,000 cells on the 1024 square: a cell is under half a screen pixel at zoom 1. One
    // committed page among reserved ones, and a mark on a reserved page.
    Load({Reserved(0x100000000ULL, 150000), Committed(0x200000000ULL, 1),
          Reserved(0x300000000ULL, 149997)});
    const WholeLayout& layout = *map.GetLayout();
    ASSERT_EQ(layout.Side(), 1024u);
    std::uint32_t red = 0;
    ASSERT_TRUE(layout.CellOf(0x200000000ULL, &red));
    const std::uint32_t marked = 200000;
    map.SetMarkedPages({marked});
    const QImage shown = Grab();
    std::set<unsigned> colours;
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            colours.insert(At(shown, x, y));
    EXPECT_TRUE(colours.count(kRed)) << "the one committed page";
    EXPECT_TRUE(colours.count(kMark)) << "the mark";
    // The pixel where the committed cell lies shows it, over its reserved neighbours.
    const POINT at = CellPart(red, 0.5, 0.5);
    EXPECT_EQ(At(shown, at.x, at.y), kRed);
    const POINT mark = CellPart(marked, 0.5, 0.5);
    EXPECT_EQ(At(shown, mark.x, mark.y), kMark);
}

TEST_F(WholeMap, ColouringsTakeCellNumbers) {
    LoadSmall();
    CResidencyColouring residency;
    residency.Values().assign(32 * 32, PAGE_RESIDENCY_UNKNOWN);
    residency.Values()[1] = PAGE_RESIDENCY_EXCLUSIVE;
    residency.Values()[8] = PAGE_RESIDENCY_SWAPPED;
    residency.SetKnown(true);
    map.SetColouring(&residency);
    const QImage shown = Grab();
    auto colourAt = [&](std::uint32_t cell) {
        const POINT p = CellPart(cell, 0.5, 0.5);
        return At(shown, p.x, p.y);
    };
    auto screen = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    EXPECT_EQ(colourAt(1), screen(ResidencyLegendOf(PAGE_RESIDENCY_EXCLUSIVE).colour));
    EXPECT_EQ(colourAt(8), screen(ResidencyLegendOf(PAGE_RESIDENCY_SWAPPED).colour));
    EXPECT_EQ(colourAt(4), kBlue) << "reserved keeps its state's colour";
    EXPECT_EQ(colourAt(3), kFold);
    map.SetColouring(nullptr);
    const QImage byState = Grab();
    const POINT p = CellPart(1, 0.5, 0.5);
    EXPECT_EQ(At(byState, p.x, p.y), kRed);
}

TEST_F(WholeMap, AComparisonShowsChangesOfPagesAndOfTheGapsAFoldStandsFor) {
    LoadSmall();
    auto comparison = std::make_shared<SnapshotComparison>();
    // Page 2 of the first mapping written; a region gone from the gap after it; the stack's
    // pages unchanged.
    comparison->runs = {{0x400000, 0x402000, PageChange::Unchanged},
                        {0x402000, 0x403000, PageChange::ContentsChanged},
                        {0x480000, 0x482000, PageChange::Unmapped},
                        {0x7f0000000000ULL, 0x7f0000004000ULL, PageChange::Unchanged}};
    CChangeColouring changes;
    changes.SetComparison(comparison, 0);
    changes.SetLayout(map.GetLayout());
    map.SetColouring(&changes);
    const QImage shown = Grab();
    auto colourAt = [&](std::uint32_t cell) {
        const POINT p = CellPart(cell, 0.5, 0.5);
        return At(shown, p.x, p.y);
    };
    auto screen = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    EXPECT_EQ(colourAt(2), screen(ChangeLegendOf(PageChange::ContentsChanged)->colour));
    EXPECT_EQ(colourAt(3), screen(ChangeLegendOf(PageChange::Unmapped)->colour));
    EXPECT_EQ(colourAt(0), screen(DimmedColour(0x0000FF)));
    EXPECT_EQ(colourAt(6), screen(DimmedColour(0x008000))) << "a fold where nothing changed";
    // Reduced: the written page outranks its unchanged neighbours.
    EXPECT_GT(changes.Significance(ChangeLegendOf(PageChange::ContentsChanged)->colour),
              changes.Significance(DimmedColour(0x0000FF)));
    map.SetColouring(nullptr);
}

TEST_F(WholeMap, AWindowLoadedAfterwardsIsDrawnFromItsPicturesAgain) {
    LoadSmall();
    EXPECT_EQ(map.GetOverviewDC(), nullptr) << "no pictures for the whole process";
    ASSERT_EQ(map.LoadProcess(&table, 0), 0);
    EXPECT_EQ(map.GetLayout(), nullptr);
    EXPECT_NE(map.GetOverviewDC(), nullptr);
    EXPECT_EQ(map.GetPageCount(), 0x100000u);
}

} // namespace
