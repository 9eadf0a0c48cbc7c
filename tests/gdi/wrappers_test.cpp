// CDC, CBitmap, CBrush and CGdiObject: ownership and the paint sequence of a view.
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/gdi/picture.h"

namespace {

// Three owners live in the inner block. The brush and the context are deleted by hand, while the
// bitmap is left to its destructor, so the count after the block covers both ways.
TEST_F(GdiTest, WrappersDeleteWhatTheyOwnOnce) {
    const DWORD before = GetGdiObjectCount();
    {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        // A wrapper that already holds a handle refuses to create another, because overwriting the
        // first would leave it with no owner to delete it.
        EXPECT_FALSE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 3, 2));
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&dc, 3, 2));
        CBrush brush(RGB(10, 20, 30));
        EXPECT_NE(static_cast<HBRUSH>(brush), nullptr);
        // One context, one bitmap and one brush: the two refused creations must not have left an
        // object behind.
        EXPECT_EQ(GetGdiObjectCount(), before + 3);

        BITMAP info{};
        EXPECT_EQ(bitmap.GetBitmap(&info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, 3);

        EXPECT_TRUE(brush.DeleteObject());
        EXPECT_EQ(brush.GetSafeHandle(), nullptr);
        // Deleting clears the handle, so a second deletion reports false, and the destructor later
        // finds nothing to delete.
        EXPECT_FALSE(brush.DeleteObject());
        EXPECT_TRUE(dc.DeleteDC());
        EXPECT_EQ(dc.GetSafeHdc(), nullptr);
        EXPECT_FALSE(dc.DeleteDC());
    }
    EXPECT_EQ(GetGdiObjectCount(), before);
}

TEST_F(GdiTest, DetachedObjectsOutliveTheirWrappers) {
    HBRUSH brush;
    HDC hdc;
    {
        CBrush wrapper(RGB(1, 1, 1));
        brush = static_cast<HBRUSH>(wrapper.Detach());
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        hdc = dc.Detach();
    }
    // This succeeds only if the wrapper's destructor left the detached brush alone.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteDC(hdc));

    CGdiObject owner;
    EXPECT_FALSE(owner.Attach(nullptr));
    EXPECT_TRUE(owner.Attach(CreateSolidBrush(RGB(2, 2, 2))));
    HBRUSH second = CreateSolidBrush(RGB(3, 3, 3));
    // A refused Attach does not take ownership: second still belongs to the test, which has to
    // delete it below or the fixture's object count would not match.
    EXPECT_FALSE(owner.Attach(second));
    CBrush owned(RGB(4, 4, 4));
    EXPECT_FALSE(owned.CreateSolidBrush(RGB(5, 5, 5)));
    DeleteObject(second);
}

// Members are destroyed in reverse order, so a picture's bitmap may go before
// the context it is still selected into.
TEST_F(GdiTest, BitmapWrapperDestroyedBeforeItsContext) {
    const DWORD before = GetGdiObjectCount();
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        {
            CBitmap bitmap;
            bitmap.CreateCompatibleBitmap(&dc, 4, 4);
            // The inner block ends with the bitmap still selected, so its wrapper is destroyed
            // while the context is drawing on it.
            dc.SelectObject(&bitmap);
        }
        CBrush white(RGB(255, 255, 255));
        const CRect all(0, 0, 4, 4);
        dc.FillRect(all, &white);
        // (3, 3) is the last pixel of the 4 by 4 bitmap. Reading white there shows that the
        // context still has that bitmap and not the 1 by 1 default one.
        EXPECT_EQ(dc.GetPixel(CPoint(3, 3)), RGB(255, 255, 255));
    }
    EXPECT_EQ(GetGdiObjectCount(), before);
}

// A window's paint: a back buffer filled black, a stretched view of a bottom-up
// picture, then a 1:1 copy to the target.
TEST_F(GdiTest, PaintSequenceThroughTheWrappers) {
    CDC picture;
    picture.CreateCompatibleDC(nullptr);
    const BITMAPINFO info = RgbBitmapInfo(2, 2);
    CBitmap pictureBitmap;
    pictureBitmap.Attach(
        CreateDIBSection(picture.GetSafeHdc(), &info, DIB_RGB_COLORS, nullptr, nullptr, 0));
    HGDIOBJ pictureOld = picture.SelectObject(&pictureBitmap);
    ASSERT_NE(pictureOld, nullptr);
    CBrush blue(RGB(0, 0, 255));
    const CRect pictureAll(0, 0, 2, 2);
    picture.FillRect(pictureAll, &blue);
    CBrush red(RGB(255, 0, 0));
    const CRect topLeft(0, 0, 1, 1);
    // Painted over the blue, this leaves the picture as red, blue in the upper row and blue, blue
    // in the lower.
    picture.FillRect(topLeft, &red);

    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap targetBitmap;
    targetBitmap.CreateCompatibleBitmap(&target, 6, 4);
    HGDIOBJ targetOld = target.SelectObject(&targetBitmap);
    CBrush green(RGB(0, 255, 0));
    const CRect targetAll(0, 0, 6, 4);
    // Green is in none of the expected rows, so a pixel that the final copy misses shows up.
    target.FillRect(targetAll, &green);

    {
        CDC back;
        back.CreateCompatibleDC(&target);
        CBitmap backBitmap;
        backBitmap.CreateCompatibleBitmap(&target, 6, 4);
        HGDIOBJ backOld = back.SelectObject(&backBitmap);
        EXPECT_EQ(back.SelectStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
        CBrush black;
        black.Attach(GetStockObject(BLACK_BRUSH));
        back.FillRect(targetAll, &black);
        // The stock brush is not the wrapper's to delete, so it is let go before the destructor
        // runs.
        black.Detach();
        EXPECT_EQ(back.SetStretchBltMode(COLORONCOLOR), BLACKONWHITE);
        EXPECT_EQ(back.GetStretchBltMode(), COLORONCOLOR);
        // Twice enlarged, one picture column of black band on each side.
        EXPECT_TRUE(back.StretchBlt(0, 0, 6, 4, &picture, -1, 0, 3, 2, SRCCOPY));
        EXPECT_TRUE(target.BitBlt(0, 0, 6, 4, &back, 0, 0, SRCCOPY));
        back.SelectGdiObject(backOld);
    }

    // 'R' red, 'B' blue, '.' the black background.
    const char* const rows[] = {"..RRBB", "..RRBB", "..BBBB", "..BBBB"};
    // Target pixel (x, y) shows picture pixel (x / 2 - 1, y / 2), rounded down. For x = 0 and 1
    // that is column -1, outside the picture, so the black fill stays; x = 2 and 3 give column 0,
    // x = 4 and 5 column 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char c = rows[y][x];
            const COLORREF expected = c == 'R'   ? RGB(255, 0, 0)
                                      : c == 'B' ? RGB(0, 0, 255)
                                                 : RGB(0, 0, 0);
            EXPECT_EQ(target.GetPixel(x, y), expected) << x << ", " << y;
        }
    target.SelectGdiObject(targetOld);
    picture.SelectGdiObject(pictureOld);
}

} // namespace
