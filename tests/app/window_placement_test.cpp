// Where a window opens beside the main dialog: where it covers least of it, whole on the
// screen, on a 1600 x 1000 screen.
#include <gtest/gtest.h>

#include "app/window_placement.h"

namespace {

TEST(WindowPlacement, TheWindowGoesWhereItCoversLeastOfTheDialog) {
    struct Case {
        const char* what;
        CRect owner;
        int width, height;
        CPoint at;
    };
    const Case cases[] = {
        {"room to the right", {0, 0, 800, 700}, 780, 488, {816, 0}},
        {"room to the left only", {780, 50, 1580, 750}, 700, 488, {64, 50}},
        // Neither side has room for 1,400 pixels: below, moved up onto the screen, it covers
        // the dialog's lowest 188 rows.
        {"a wide window", {400, 100, 1200, 700}, 1400, 488, {200, 512}},
        {"wider than the screen is cut to it by the caller", {0, 0, 800, 700}, 1600, 488, {0, 512}},
        {"ties go to the first: the right", {0, 0, 1600, 1000}, 400, 300, {1200, 0}},
    };
    for (const Case& c : cases) {
        const CPoint at = LeastCoveringPlace(c.owner, c.width, c.height, 1600, 1000);
        EXPECT_EQ(at.x, c.at.x) << c.what;
        EXPECT_EQ(at.y, c.at.y) << c.what;
    }
}

} // namespace
