// The grid, the view state and the conversions between screen, client and picture.
#include "map/view_math.h"
#include "map_fixture.h"

#include <array>
#include <limits>
#include <utility>

namespace {

using MapView = MapFixture;

TEST(MapGridLayout, SquareGridOfWholeRows) {
    struct Case {
        DWORD pages;
        DWORD columns;
        DWORD rows;
        LONG width;
        LONG height;
    };
    const Case cases[] = {
        {1048576, 1024, 1024, 6145, 6145},
        {1048575, 1024, 1023, 6145, 6139},
        {1000, 32, 31, 193, 187},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const MapGrid grid = LayOutGrid(c.pages);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(ImageExtent(grid.columns, 5, 1), c.width);
        EXPECT_EQ(ImageExtent(grid.rows, 5, 1), c.height);
    }
}

TEST_F(MapView, WorkedConversionsOnThe600By400Client) {
    Load();
    struct Case {
        LONG clientX, clientY;
        LONG imageX, imageY;
        bool hit;
        DWORD address;
    };
    const Case cases[] = {
        {300, 200, 3072, 3072, true, 0x80200000},
        {100, 399, 0, 6129, true, 0x00800000},
        {99, 399, -15, 6129, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clientX << ", " << c.clientY);
        LONG x = c.clientX;
        LONG y = c.clientY;
        map.ClientToImage(&x, &y);
        EXPECT_EQ(x, c.imageX);
        EXPECT_EQ(y, c.imageY);
        const POINT screen = ClientToScreen(c.clientX, c.clientY);
        DWORD address = 0xFEEDFACE;
        EXPECT_EQ(map.HitTest(screen.x, screen.y, &address), c.hit);
        EXPECT_EQ(address, c.hit ? c.address : 0xFEEDFACE);
    }
    for (auto [imageX, imageY, clientX, clientY] : {std::array{0, 0, 99, 0}, {6, 6, 100, 0}}) {
        LONG x = imageX;
        LONG y = imageY;
        map.ImageToClient(&x, &y);
        EXPECT_EQ(x, clientX);
        EXPECT_EQ(y, clientY);
    }
}

TEST_F(MapView, PagesRunFromTheLowerLeftRowByRowUpwards) {
    Load();
    ASSERT_EQ(map.SetZoom(0.03125f), 0);
    for (DWORD page : {0u, 1023u, 1024u, 0x80201u, 1048575u}) {
        SCOPED_TRACE(page);
        CentreOnPage(page);
        const POINT screen = ClientToScreen(kClientWidth / 2, kClientHeight / 2);
        DWORD address = 0;
        ASSERT_TRUE(map.HitTest(screen.x, screen.y, &address));
        EXPECT_EQ(address, page * 4096);
    }
}

TEST_F(MapView, GapAlongTheRightAndTopEdgesIsAMiss) {
    Load();
    DWORD address = 0xFEEDFACE;
    // At zoom 1 the client's top pixel row is the picture's top gap row.
    POINT screen = ClientToScreen(300, 0);
    EXPECT_FALSE(map.HitTest(screen.x, screen.y, &address));
    // The picture's last pixel column, x = 6144, lies right of the last cell.
    map.SetZoom(0.03125f);
    map.SetCenter(6144.5f / kImageSide, 0.5f);
    screen = ClientToScreen(kClientWidth / 2, kClientHeight / 2);
    EXPECT_FALSE(map.HitTest(screen.x, screen.y, &address));
    EXPECT_EQ(address, 0xFEEDFACEu);
}

TEST_F(MapView, EmptyGridBeforeTheFirstLoad) {
    for (auto [x, y] : {std::pair{0, 0}, {599, 399}, {300, 200}, {17, 380}}) {
        LONG imageX = x;
        LONG imageY = y;
        map.ClientToImage(&imageX, &imageY);
        EXPECT_EQ(imageX, 0);
        EXPECT_EQ(imageY, 0);
        const POINT screen = ClientToScreen(x, y);
        DWORD address = 0xFEEDFACE;
        EXPECT_TRUE(map.HitTest(screen.x, screen.y, &address));
        EXPECT_EQ(address, 0u);
    }
    EXPECT_EQ(map.GetPageFlagsAt(0x12345678), 0u);
    EXPECT_EQ(map.m_processIndex, -1);
}

TEST_F(MapView, PageWordsComeFromTheScan) {
    // Regions end at 64 KB: the rest of the array keeps the 0 it was allocated with.
    fake.processes[0].regions = {
        {0, 0, PAGE_READWRITE, 0x8000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
        {0x8000, 0x8000, 0, 0x8000, MEM_RESERVE, 0, MEM_PRIVATE}};
    Load();
    EXPECT_EQ(map.m_processIndex, 0);
    EXPECT_EQ(map.GetPageFlagsAt(0x7FFF), 0x843u);
    EXPECT_EQ(map.GetPageFlagsAt(0x8000), 0x900u);
    EXPECT_EQ(map.GetPageFlagsAt(0x10000), 0u);
    EXPECT_EQ(map.GetPageFlagsAt(0xFFFFFFFF), 0u);
}

// Each load keeps the regions of its own scan, named, with the words they gave.
TEST_F(MapView, ALoadKeepsTheNamedRegionsOfItsScan) {
    FakeProcess& process = fake.processes[0];
    process.regions = {{0, 0, PAGE_READWRITE, 0x8000, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE},
                       {0x8000, 0x8000, 0, 0x8000, MEM_RESERVE, 0, MEM_PRIVATE}};
    const struct {
        const char* name;
        DWORD reservedState;
        PageFlags reservedWord;
    } loads[] = {{"/data/first", MEM_RESERVE, 0x900u}, {"/data/second", MEM_COMMIT, 0x843u}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.name);
        process.names[{0, 0x8000}] = load.name;
        process.regions[1].State = load.reservedState;
        process.regions[1].Protect = load.reservedState == MEM_COMMIT ? PAGE_READWRITE : 0;
        Load();
        const AddressScan& scan = map.GetScan();
        EXPECT_EQ(map.GetPageFlags(), scan.words.data());
        EXPECT_EQ(scan.MappingName(0x8000), load.name);
        EXPECT_EQ(scan.MappingName(0x7FFF), "");
        ASSERT_NE(scan.RegionAt(0xFFFF), nullptr);
        EXPECT_EQ(scan.RegionAt(0xFFFF)->flags, load.reservedWord);
        EXPECT_EQ(map.GetPageFlagsAt(0xFFFF), load.reservedWord);
        EXPECT_EQ(scan.RegionAt(0x10000), nullptr);
    }
}

TEST_F(MapView, ZoomMustBeAboveZero) {
    for (float bad : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(map.SetZoom(bad), -1);
        EXPECT_EQ(map.GetZoom(), 1.0f);
    }
    EXPECT_EQ(map.SetZoom(0.000001f), 0);
    EXPECT_EQ(map.GetZoom(), 0.000001f);
}

TEST_F(MapView, CentreIsStoredUnchecked) {
    float x = 0;
    float y = 0;
    EXPECT_EQ(map.GetCenter(&x, &y), 0);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    EXPECT_EQ(map.SetCenter(-3.0f, 7.0f), 0);
    map.GetCenter(&x, &y);
    EXPECT_EQ(x, -3.0f);
    EXPECT_EQ(y, 7.0f);
}

TEST_F(MapView, ViewsThatDoNotFitHitNothing) {
    Load();
    DWORD address = 0xFEEDFACE;
    // A client area of no size gives ratios of 0/0.
    map.MoveWindow(20, 20, 0, 0);
    POINT screen = ClientToScreen(0, 0);
    EXPECT_FALSE(map.HitTest(screen.x, screen.y, &address));
    LONG x = 5;
    LONG y = 6;
    map.ClientToImage(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    map.UpdateWindow();

    // Picture points beyond the 32-bit range.
    map.MoveWindow(20, 20, kClientWidth, kClientHeight);
    map.SetZoom(1e30f);
    screen = ClientToScreen(0, 0);
    EXPECT_FALSE(map.HitTest(screen.x, screen.y, &address));
    map.SetZoom(1.0f);
    map.SetCenter(1e30f, 0.5f);
    EXPECT_FALSE(map.HitTest(screen.x, screen.y, &address));
    EXPECT_EQ(address, 0xFEEDFACEu);
}

TEST_F(MapView, NoHitOnlyWhereTheViewsArithmeticDoesNotFit) {
    Load();
    const POINT centre = ClientToScreen(kClientWidth / 2, kClientHeight / 2);
    struct Case {
        float zoom;
        bool hit;
        bool black;
    };
    // At zoom 10 the whole picture is a few dozen client pixels and the centre one shows
    // it; at 1e5 the centre pixel samples beside the picture, though its image point is the
    // picture's; from about 3.4e5 the view's arithmetic no longer fits 32 bits and it all
    // stays black.
    const Case cases[] = {
        {10.0f, true, false}, {1e5f, true, true}, {3.5e5f, false, true}, {1e6f, false, true}};
    for (const Case& c : cases) {
        map.SetZoom(c.zoom);
        map.SetCenter(0.5f, 0.5f);
        DWORD address = 0xFEEDFACE;
        EXPECT_EQ(map.HitTest(centre.x, centre.y, &address), c.hit) << c.zoom;
        const QImage shown = Grab();
        const bool black = shown.pixel(kClientWidth / 2, kClientHeight / 2) == 0xFF000000u;
        EXPECT_EQ(black, c.black) << c.zoom;
    }
}

// Zoomed in on the picture's left edge: a point less than one image pixel (about four
// client pixels here) left of it is still a hit of the edge's cell, by truncation toward
// zero; one further left misses.
TEST_F(MapView, APointLessThanAnImagePixelBesideThePictureHitsItsEdge) {
    Load();
    map.SetZoom(1.0f / 64);
    map.SetCenter(0.0f, 0.5f);
    struct Case {
        LONG left;
        bool hit;
    };
    for (const Case c : {Case{0, true}, Case{3, true}, Case{5, false}}) {
        const POINT point = ClientToScreen(kClientWidth / 2 - c.left, kClientHeight / 2);
        DWORD address = 0xFEEDFACE;
        EXPECT_EQ(map.HitTest(point.x, point.y, &address), c.hit) << c.left;
        if (c.hit) {
            EXPECT_EQ(address, 0x80000000u) << c.left;
        }
    }
    // The view shows black beside the picture there.
    EXPECT_EQ(Grab().pixel(kClientWidth / 2 - 3, kClientHeight / 2), 0xFF000000u);
}

} // namespace
