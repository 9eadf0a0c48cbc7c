// Text drawn into a memory context: the colour it is drawn in belongs to that context.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/ui/draw_text.h"

namespace {

constexpr int kWidth = 80;
constexpr int kHeight = 30;

// Whether the context's picture, black before, holds some of the text and nothing in any
// other colour than shades of colour, which has one channel only.
bool DrawnIn(HDC dc, COLORREF colour) {
    bool drawn = false;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            if ((pixel & ~colour) != 0)
                return false;
            drawn = drawn || pixel != 0;
        }
    }
    return drawn;
}

} // namespace

TEST(DrawText, TextIsDrawnInTheContextsColour) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);

    // Black at first; each call gives the colour before it.
    EXPECT_EQ(SetTextColor(dc, RGB(0, 0, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(dc, RGB(255, 0, 0)), RGB(0, 0, 255));
    RECT box{0, 0, kWidth, kHeight};
    EXPECT_GT(DrawTextA(dc, "WIM", -1, &box, DT_LEFT | DT_SINGLELINE), 0);
    EXPECT_TRUE(DrawnIn(dc, RGB(255, 0, 0)));

    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // A new context starts black again.
    HDC another = CreateCompatibleDC(nullptr);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(SetTextColor(another, RGB(0, 255, 0)), RGB(0, 0, 0));
    DeleteDC(another);
}
