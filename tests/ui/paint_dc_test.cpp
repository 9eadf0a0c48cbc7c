// CPaintDC: blits from memory pictures show their exact pixels on the window.
#include <cstdint>
#include <ostream>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "platform/gdi/dc.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/ui_application.h"
#include "ui_test_support.h"

namespace {

// The windows are created with exactly this client area, and the test walks every pixel of it, so
// stray drawing outside a block is noticed as well.
constexpr int kClientWidth = 120;
constexpr int kClientHeight = 90;
constexpr std::uint32_t kBackground = 0x123456; // what the window shows where nothing is blitted

// A different 0x00RRGGBB value for every pixel of a picture smaller than 256 x 256.
std::uint32_t Pattern(int x, int y) {
    // Green holds x and blue holds y, so a wrong pixel tells which picture position it came from;
    // red mixes both and wraps at 256. Pattern(10, 5) is 370 + 505 = 875, & 0xFF = 0x6B, giving
    // 0x6B0A05. No pixel equals kBackground: x = 0x34, y = 0x56 gives red 0x72, not 0x12.
    return (static_cast<std::uint32_t>((x * 37 + y * 101) & 0xFF) << 16) |
           (static_cast<std::uint32_t>(x) << 8) | static_cast<std::uint32_t>(y);
}

// The numbers handed to BitBlt: the block in client coordinates, then the picture position that
// lands on its top left corner. The source position may be negative or past the picture.
struct Blit {
    int x;
    int y;
    int width;
    int height;
    int srcX;
    int srcY;
};

struct BlitCase {
    const char* name;
    bool bottomUp; // a DIB section with a positive height, else a compatible bitmap
    int pictureWidth;
    int pictureHeight;
    Blit blit;
};

// Names the case in test output.
void PrintTo(const BlitCase& c, std::ostream* out) {
    *out << c.name;
}

// Paints a pattern picture of the case through its paint context.
class PictureWnd : public CWnd {
public:
    BlitCase picture{};
    // Starts as neither TRUE nor FALSE, so a paint that never ran cannot pass for a finished blit.
    BOOL blitResult = -1;

protected:
    // Builds the picture afresh on each paint, so the result does not depend on how often the
    // window has been painted before it is grabbed.
    void OnPaint() {
        CPaintDC dc(this);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        if (picture.bottomUp) {
            const BITMAPINFO info = RgbBitmapInfo(picture.pictureWidth, picture.pictureHeight);
            void* bits = nullptr;
            bitmap.Attach(
                CreateDIBSection(memory.GetSafeHdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        } else {
            bitmap.CreateCompatibleBitmap(&dc, picture.pictureWidth, picture.pictureHeight);
        }
        // The previous object is kept to be selected back at the end. Locals go in reverse order,
        // so bitmap is destroyed before memory and must no longer be selected by then.
        HGDIOBJ old = memory.SelectObject(&bitmap);
        DCPixels pixels;
        // Both kinds of bitmap are filled through the same row access, and the test expects row y
        // of it to be picture row y counted from the top, whichever way the bitmap stores its
        // rows.
        if (GetDCPixels(memory.GetSafeHdc(), &pixels)) {
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    pixels.Row(y)[x] = Pattern(x, y);
        }
        const Blit& b = picture.blit;
        blitResult = dc.BitBlt(b.x, b.y, b.width, b.height, &memory, b.srcX, b.srcY, SRCCOPY);
        memory.SelectGdiObject(old);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PictureWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class PaintBlit : public ::testing::TestWithParam<BlitCase> {
protected:
    void SetUp() override {
        // Must come before the window is created, because OnPaint reads the case and a default one
        // has an empty picture and block.
        wnd.picture = GetParam();
        ui_test::CreateTopLevel(wnd, CRect(40, 40, 40 + kClientWidth, 40 + kClientHeight));
        QWidget* widget = ui_test::WidgetOf(wnd);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kBackground));
        widget->setPalette(palette);
        // Makes Qt fill the widget with the Window colour before each paint event, so pixels the
        // blit leaves alone read as kBackground.
        widget->setAutoFillBackground(true);
    }
    PictureWnd wnd;
};

TEST_P(PaintBlit, ShowsThePicturePixelForPixel) {
    const BlitCase& c = GetParam();
    // Grabbing renders the widget and so runs OnPaint; that is why blitResult is looked at only
    // afterwards.
    const QImage shown =
        ui_test::WidgetOf(wnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(wnd.blitResult, TRUE);
    // The comparison needs one image pixel per client pixel. A screen scale other than 1 would
    // make the grabbed image larger and stop the test here.
    ASSERT_EQ(shown.width(), kClientWidth);
    ASSERT_EQ(shown.height(), kClientHeight);
    const Blit& b = c.blit;
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            // Maps a client pixel back to the picture. With the block {50, 40, 40, 30, 40, 30},
            // client (60, 50) comes from picture (50, 40). The 64 x 48 picture ends at client (73,
            // 57), so the rest of the block must stay background.
            const int srcX = b.srcX + (x - b.x);
            const int srcY = b.srcY + (y - b.y);
            const bool inBlock = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
            const bool onPicture =
                srcX >= 0 && srcX < c.pictureWidth && srcY >= 0 && srcY < c.pictureHeight;
            const std::uint32_t expected = inBlock && onPicture ? Pattern(srcX, srcY) : kBackground;
            // QImage::pixel returns an opaque alpha byte on top, which the pattern values do not
            // have.
            const std::uint32_t actual = shown.pixel(x, y) & 0xFFFFFF;
            ASSERT_EQ(actual, expected) << "at client pixel " << x << "," << y;
        }
    }
}

// The lambda turns each case name into part of the test name, so names must be unique and free of
// spaces. In BottomUpPastTopLeft the source starts at (-5, -10), so drawing begins at client (25,
// 30) instead of (20, 20).
INSTANTIATE_TEST_SUITE_P(
    Pictures, PaintBlit,
    ::testing::Values(BlitCase{"TopDownWhole", false, 64, 48, {0, 0, 64, 48, 0, 0}},
                      BlitCase{"BottomUpWhole", true, 64, 48, {0, 0, 64, 48, 0, 0}},
                      BlitCase{"TopDownPartMoved", false, 64, 48, {10, 5, 30, 20, 7, 9}},
                      BlitCase{"BottomUpPartMoved", true, 64, 48, {10, 5, 30, 20, 7, 9}},
                      BlitCase{"BottomUpClientSized",
                               true,
                               kClientWidth,
                               kClientHeight,
                               {0, 0, kClientWidth, kClientHeight, 0, 0}},
                      // Blocks reaching past the picture draw only the part on it.
                      BlitCase{"TopDownPastBottomRight", false, 64, 48, {50, 40, 40, 30, 40, 30}},
                      BlitCase{"BottomUpPastTopLeft", true, 64, 48, {20, 20, 30, 30, -5, -10}},
                      BlitCase{"BottomUpPastBottom", true, 64, 48, {0, 0, 20, 30, 3, 30}},
                      BlitCase{"WhollyOffThePicture", false, 64, 48, {0, 0, 20, 20, 64, 0}}),
    [](const ::testing::TestParamInfo<BlitCase>& info) { return info.param.name; });

// Counts its paints.
class CountingWnd : public CWnd {
public:
    int paints = 0;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        ++paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CountingWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(PaintRequests, InvalidateWaitsForTheEventLoopUpdateWindowPaintsAtOnce) {
    CountingWnd wnd;
    ui_test::CreateTopLevel(wnd, CRect(40, 40, 140, 140));
    // Lets the paints caused by showing the window finish. Their number is taken as the baseline
    // instead of being assumed.
    UiApplication::ProcessEvents();
    const int shown = wnd.paints;

    EXPECT_TRUE(wnd.InvalidateRect(nullptr, TRUE));
    EXPECT_EQ(wnd.paints, shown);
    UiApplication::ProcessEvents();
    EXPECT_EQ(wnd.paints, shown + 1);

    // Nothing was invalidated since the last paint, yet one more paint is expected, and without
    // running the event loop.
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, shown + 2);
}

TEST(PaintDC, OutsidePaintingItDrawsNothing) {
    CWnd wnd;
    ui_test::CreateTopLevel(wnd, CRect(40, 40, 140, 140));
    // Created from the test body and not from a paint handler, so there is no paint under way to
    // draw into; the blit has to report failure even though its source is a complete picture.
    CPaintDC dc(&wnd);
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(nullptr, 10, 10);
    HGDIOBJ old = memory.SelectObject(&bitmap);
    EXPECT_FALSE(dc.BitBlt(0, 0, 10, 10, &memory, 0, 0, SRCCOPY));
    memory.SelectGdiObject(old);
}

} // namespace
