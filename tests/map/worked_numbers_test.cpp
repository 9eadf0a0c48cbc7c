// Worked numbers of the view on the loaded 6145 x 6145 picture: how far apart one cell pitch
// of the picture lands on the 600 x 400 client at each zoom, which decides the picture shown.
#include "map_fixture.h"

#include <algorithm>

#include <QImage>
#include <QWidget>

#include "platform/ui/ui_application.h"
#include "ui_test_support.h"

namespace {

using MapWorkedNumbers = MapFixture;

TEST_F(MapWorkedNumbers, OneCellPitchOnTheClientAtEachZoom) {
    Load();
    const struct {
        float zoom;
        LONG dx;
        LONG dy;
    } cases[] = {{1.0f, 1, 0},   {0.5f, 1, 1},    {0.25f, 2, 2},
                 {0.125f, 4, 4}, {0.0625f, 7, 7}, {0.03125f, 13, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        ASSERT_EQ(map.SetZoom(c.zoom), 0);
        LONG x0 = 0;
        LONG y0 = 0;
        LONG x1 = 6;
        LONG y1 = 6;
        map.ImageToClient(&x0, &y0);
        map.ImageToClient(&x1, &y1);
        EXPECT_EQ(x1 - x0, c.dx);
        EXPECT_EQ(y1 - y0, c.dy);
    }
}

} // namespace

namespace {

// A table whose space holds 1000 pages: the grid is 32 columns of 31 rows, and
// the 8 pages past the last whole row have no cell.
class ThousandPageTable : public CProcessTable {
public:
    DWORD GetPageCount() const override { return 1000; }
};

TEST(MapThousandPages, PagesPastTheLastWholeRowAreNeitherDrawnNorHit) {
    FakeProcessServices fake;
    ScopedProcessServices installed(fake);
    FakeProcess& process = fake.Add(7);
    process.regions = {
        {0, 0, PAGE_READWRITE, 1000 * 4096, MEM_COMMIT, PAGE_READWRITE, MEM_PRIVATE}};
    ThousandPageTable table;
    ASSERT_EQ(table.Refresh(), 0);
    CWnd parent;
    parent.Create(nullptr, "map test", 0, CRect(0, 0, 240, 240), nullptr, 0);
    CAddressMap map;
    ASSERT_TRUE(map.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 203, 197), &parent, 1002));
    parent.ShowWindow(SW_SHOW);
    ASSERT_EQ(map.LoadProcess(&table, 0), 0);

    // At zoom 1.0 the 193 x 187 picture lies 1:1 on a client of its own size.
    DWORD highest = 0;
    int hits = 0;
    for (LONG y = 0; y < 187; ++y) {
        for (LONG x = 0; x < 193; ++x) {
            CPoint screen(x, y);
            map.ClientToScreen(&screen);
            DWORD address = 0;
            if (map.HitTest(screen.x, screen.y, &address)) {
                ++hits;
                highest = std::max(highest, address);
            }
        }
    }
    EXPECT_EQ(highest, 991u * 4096);
    EXPECT_EQ(map.GetPageFlagsAt(999 * 4096),
              PF_COMMITTED | PF_PRIVATE | PF_CAN_READ | PF_CAN_WRITE);
    EXPECT_GT(hits, 0);

    // Drawn: 992 red cells of 5 x 5 pixels, and not one more.
    UiApplication::ProcessEvents();
    const QImage shown =
        ui_test::WidgetOf(parent)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 10; y < 197; ++y) {
        for (int x = 10; x < 203; ++x)
            red += (shown.pixel(x, y) & 0xFFFFFF) == kScreenRed ? 1 : 0;
    }
    EXPECT_EQ(red, 992 * 25);
}

} // namespace
