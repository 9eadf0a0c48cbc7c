// What the control shows: which picture, which part of it, the cell colours and
// the selection frame, read back from the painted pixels.
#include "map_fixture.h"

#include <limits>

namespace {

using MapPainting = MapFixture;

struct ZoomCase {
    float zoom;
    ViewSource source;
};

// The 6145 x 6145 picture on a 600 x 400 client, centred.
const ZoomCase kZoomCases[] = {
    {1.0f, {-1536, 0, 9217, 6145, false}},    {0.5f, {768, 1536, 4608, 3072, false}},
    {0.25f, {1920, 2304, 2304, 1536, false}}, {0.125f, {2496, 2688, 1152, 768, false}},
    {0.0625f, {2784, 2880, 576, 384, true}},  {0.03125f, {2928, 2976, 288, 192, true}},
};

TEST_F(MapPainting, EachZoomShowsItsPartOfItsPicture) {
    Load();
    for (const ZoomCase& c : kZoomCases) {
        SCOPED_TRACE(c.zoom);
        ASSERT_EQ(map.SetZoom(c.zoom), 0);
        EXPECT_TRUE(ShowsModel(c.source));
    }
}

TEST_F(MapPainting, BlackBeforeAnyLoad) {
    for (float zoom : {1.0f, 0.03125f, 4.0f}) {
        for (auto [x, y] : {std::pair{0.5f, 0.5f}, {-3.0f, 7.0f}, {0.0f, 1.0f}}) {
            SCOPED_TRACE(testing::Message() << zoom << " at " << x << ", " << y);
            map.SetZoom(zoom);
            map.SetCenter(x, y);
            EXPECT_TRUE(ShowsModel({-1'000'000, 0, 1, 1, false}));
        }
    }
}

TEST_F(MapPainting, BlackWhenTheViewHasNoSourceOrDoesNotFit) {
    Load();
    // W x zoom below 1: a source of no pixels.
    map.SetZoom(0.0001f);
    EXPECT_TRUE(ShowsModel({-1'000'000, 0, 1, 1, false}));
    // Source sizes and centres beyond the 32-bit range.
    map.SetZoom(1e7f);
    EXPECT_TRUE(ShowsModel({-1'000'000, 0, 1, 1, false}));
    map.SetZoom(1.0f);
    map.SetCenter(std::numeric_limits<float>::infinity(), 0.5f);
    EXPECT_TRUE(ShowsModel({-1'000'000, 0, 1, 1, false}));
}

TEST(CellColours, FreeOverReservedOverCommitted) {
    struct Case {
        PageFlags word;
        COLORREF colour;
    };
    const Case cases[] = {
        {PF_FREE, 0x00FF00},
        {PF_RESERVED, 0xFF0000},
        {PF_COMMITTED, 0x0000FF},
        {PF_FREE | PF_COMMITTED, 0x00FF00},
        {PF_FREE | PF_RESERVED | PF_COMMITTED, 0x00FF00},
        {PF_RESERVED | PF_COMMITTED, 0xFF0000},
        {PF_COMMITTED | PF_CAN_READ | PF_CAN_WRITE | PF_PRIVATE, 0x0000FF},
        {0, 0x404040},
        {PF_CAN_READ | PF_CAN_WRITE | PF_CAN_EXECUTE | PF_COPY_ON_WRITE | PF_GUARDED | PF_NO_CACHE |
             PF_IMAGE | PF_MAPPED | PF_PRIVATE,
         0x404040},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellColor(c.word), c.colour) << std::hex << c.word;
    }
}

class MapSelection : public MapFixture {
protected:
    static constexpr DWORD kPage = 512 * 1024 + 512;

    void SetUp() override {
        Load();
        map.SetZoom(0.03125f);
        CentreOnPage(kPage);
    }
    // The view of the picture that CentreOnPage(kPage) at zoom 1/32 gives.
    static ViewSource Source() { return {3075 - 144, 3069 - 96, 288, 192, true}; }
};

TEST_F(MapSelection, MovingToTheRightNeighbourKeepsTheSharedLineYellow) {
    map.SelectAddress(kPage * 4096);
    EXPECT_TRUE(ShowsModel(Source(), kPage));
    map.SelectAddress((kPage + 1) * 4096);
    // The old outline's other three sides are gray again, and no cell changed.
    EXPECT_TRUE(ShowsModel(Source(), kPage + 1));
}

TEST_F(MapSelection, LoadingAgainDropsTheFrameUntilTheNextSelection) {
    map.SelectAddress(kPage * 4096);
    Load();
    EXPECT_TRUE(ShowsModel(Source()));
    map.SelectAddress((kPage - 1024) * 4096);
    EXPECT_TRUE(ShowsModel(Source(), kPage - 1024));
}

TEST_F(MapSelection, FrameIsNotShownOnTheOverview) {
    map.SetZoom(1.0f);
    map.SetCenter(0.5f, 0.5f);
    const QImage before = Grab();
    map.SelectAddress(kPage * 4096);
    EXPECT_EQ(Grab(), before);
}

TEST(MapSelectionBeforeLoad, DoesNothing) {
    CAddressMap map;
    map.SelectAddress(0x1000);
    EXPECT_EQ(map.GetPageFlagsAt(0x1000), 0u);
}

} // namespace
