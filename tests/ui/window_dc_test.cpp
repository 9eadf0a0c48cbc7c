// Window device contexts: ::FillRect, ::BitBlt and WM_ICONERASEBKGND through
// CPaintDC's m_hDC land on the window's client area, below a menu bar too.
#include <cstdint>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMenuBar>
#include <QPalette>
#include <QWidget>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface_sink.h"
#include "platform/ui/images.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "ui_test_support.h"

namespace {

// A COLORREF keeps red in its low byte, so this is 0x0000FF, while the same red reads as 0xFF0000
// in the grabbed image.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr std::uint32_t kBackground = 0x203040;
constexpr std::uint32_t kPicture = 0x00A0B0; // 0x00RRGGBB

class DrawingWnd : public CWnd {
public:
    // Kept after the paint so that the test can ask whether the handle still leads to a surface.
    HDC seen = nullptr;

protected:
    // The order matters: erasing comes first because it covers the client area and would wipe out
    // the square and the picture drawn after it.
    void OnPaint() {
        CPaintDC dc(this);
        seen = dc.m_hDC;
        // The background first, through the handle a minimised window gets.
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
        // The right and bottom edges are excluded: the fill covers x 10 to 29 and y 10 to 19.
        const RECT square{10, 10, 30, 20};
        HBRUSH red = CreateSolidBrush(kRed);
        ::FillRect(dc.m_hDC, &square, red);
        DeleteObject(red);

        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 8, 6);
        HGDIOBJ old = memory.SelectObject(&bitmap);
        DCPixels pixels;
        // The pixels reached here are those of the bitmap selected into the memory context, so
        // this has to follow SelectObject. They are written directly, without a colour conversion.
        GetDCPixels(memory.GetSafeHdc(), &pixels);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                pixels.Row(y)[x] = kPicture;
        ::BitBlt(dc.m_hDC, 40, 5, 8, 6, memory.GetSafeHdc(), 0, 0, SRCCOPY);
        // bitmap is declared after memory and so is destroyed first. Putting the old object back
        // keeps it from being deleted while still selected.
        memory.SelectGdiObject(old);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DrawingWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(WindowDC, FillsBlitsAndErasingDrawOnTheClientArea) {
    DrawingWnd wnd;
    ui_test::CreateTopLevel(wnd, CRect(50, 50, 150, 110));
    QWidget* widget = ui_test::WidgetOf(wnd);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    widget->setPalette(palette);
    // A menu bar moves the client area down; the drawing moves with it.
    auto* bar = new QMenuBar(widget);
    bar->setObjectName("memscape_menu_bar");
    bar->addMenu("&File");
    bar->setGeometry(0, 0, widget->width(), bar->sizeHint().height());
    bar->show();
    const int top = bar->height();
    // Growing the widget by the bar's height keeps the client area at 100 x 60, so the probe at
    // (99, 59) is still its last pixel.
    widget->resize(widget->width(), widget->height() + top);

    // Grabbing renders the widget and thereby runs OnPaint; the check on seen confirms that it
    // did.
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(wnd.seen, nullptr);
    struct Probe {
        int x, y;
        std::uint32_t pixel;
    };
    // The probes sit on both sides of the edges. Red ends at x 29, so x 30 is background; the 8 x
    // 6 picture at (40, 5) covers x 40 to 47 and y 5 to 10, so x 48 is background.
    for (const Probe& p :
         {Probe{10, 10, 0xFF0000}, Probe{29, 19, 0xFF0000}, Probe{30, 19, kBackground},
          Probe{5, 30, kBackground}, Probe{40, 5, kPicture}, Probe{47, 10, kPicture},
          Probe{48, 10, kBackground}, Probe{99, 59, kBackground}}) {
        // The grabbed image includes the menu bar, so client rows start at top. The mask drops the
        // alpha byte, which the expected values leave out.
        EXPECT_EQ(shown.pixel(p.x, p.y + top) & 0xFFFFFF, p.pixel) << p.x << "," << p.y;
    }
    // The context is gone with the paint.
    EXPECT_EQ(SinkOf(wnd.seen), nullptr);
}

} // namespace

namespace {

constexpr UINT kIconId = 7777;
constexpr QRgb kIconColour = 0xFF10C020;

// A 32 x 32 icon of one colour, as a resource table holds it.
const ResourceTable* IconResources() {
    // The table points at file and file points into bytes, so all three are static and stay put
    // after the function returns. They are filled on the first call only.
    static QByteArray bytes;
    static FileResource file{};
    static ResourceTable table{};
    if (bytes.isEmpty()) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(kIconColour);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "ICO");
        // The data pointer is taken after the image is saved, since writing makes the array grow
        // and may move its storage.
        file = FileResource{RT_GROUP_ICON, kIconId,
                            reinterpret_cast<const unsigned char*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size())};
        table = ResourceTable{nullptr, 0, nullptr, 0, nullptr, 0, &file, 1, nullptr};
    }
    return &table;
}

class IconWnd : public CWnd {
public:
    HICON icon = nullptr;
    BOOL drawn = FALSE;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        drawn = DrawIcon(dc.m_hDC, 5, 6, icon);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(IconWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(DrawIcon, DrawsOnAWindowAndIntoABottomUpPicture) {
    // The table is installed just for the load and removed at once, so the icon has to stay
    // drawable without it, and later tests do not find it installed.
    AfxSetResourceTable(IconResources());
    HICON icon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(kIconId));
    AfxSetResourceTable(nullptr);
    ASSERT_NE(icon, nullptr);

    IconWnd wnd;
    wnd.icon = icon;
    ui_test::CreateTopLevel(wnd, CRect(50, 50, 110, 110));
    const QImage shown =
        ui_test::WidgetOf(wnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(wnd.drawn);
    // Drawn at (5, 6), the 32 x 32 icon covers x 5 to 36 and y 6 to 37. The probes are its first
    // and last pixels, then the ones diagonally outside.
    EXPECT_EQ(shown.pixel(5, 6), kIconColour);
    EXPECT_EQ(shown.pixel(36, 37), kIconColour);
    EXPECT_NE(shown.pixel(37, 38), kIconColour);
    EXPECT_NE(shown.pixel(4, 5), kIconColour);

    // A DIB section stores its rows bottom-up; drawing coordinates stay top-down.
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    const BITMAPINFO info = RgbBitmapInfo(40, 40);
    void* bits = nullptr;
    CBitmap bitmap;
    bitmap.Attach(CreateDIBSection(memory.GetSafeHdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ old = memory.SelectObject(&bitmap);
    EXPECT_TRUE(DrawIcon(memory.GetSafeHdc(), 2, 3, icon));
    const COLORREF colour = RGB(qRed(kIconColour), qGreen(kIconColour), qBlue(kIconColour));
    // At (2, 3) the icon covers x 2 to 33 and y 3 to 34. Were the rows of the 40-high picture
    // flipped, it would cover y 5 to 36 and this first pixel would be black.
    EXPECT_EQ(memory.GetPixel(2, 3), colour);
    EXPECT_EQ(memory.GetPixel(33, 34), colour);
    EXPECT_EQ(memory.GetPixel(34, 35), RGB(0, 0, 0));
    EXPECT_EQ(memory.GetPixel(1, 2), RGB(0, 0, 0));
    memory.SelectGdiObject(old);
}

} // namespace
