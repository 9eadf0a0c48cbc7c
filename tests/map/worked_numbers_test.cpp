// Worked numbers of the view on the loaded 6145 x 6145 picture: how far apart one cell pitch
// of the picture lands on the 600 x 400 client at each zoom, which decides the picture shown.
#include "map_fixture.h"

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
