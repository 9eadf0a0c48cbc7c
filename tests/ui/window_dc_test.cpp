// Window device contexts: ::FillRect, ::BitBlt and WM_ICONERASEBKGND through
// CPaintDC's m_hDC land on the window's client area, below a menu bar too.
#include <cstdint>

#include <gtest/gtest.h>

#include <QImage>
#include <QMenuBar>
#include <QPalette>
#include <QWidget>

#include "platform/gdi/dc.h"
#include "platform/gdi/surface_sink.h"
#include "platform/ui/paint_dc.h"
#include "ui_test_support.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr std::uint32_t kBackground = 0x203040;
constexpr std::uint32_t kPicture = 0x00A0B0; // 0x00RRGGBB

class DrawingWnd : public CWnd {
public:
    HDC seen = nullptr;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        seen = dc.m_hDC;
        // The background first, through the handle a minimised window gets.
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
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
        GetDCPixels(memory.GetSafeHdc(), &pixels);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                pixels.Row(y)[x] = kPicture;
        ::BitBlt(dc.m_hDC, 40, 5, 8, 6, memory.GetSafeHdc(), 0, 0, SRCCOPY);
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
    QWidget* widget = wnd.GetWidget();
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
    widget->resize(widget->width(), widget->height() + top);

    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(wnd.seen, nullptr);
    struct Probe {
        int x, y;
        std::uint32_t pixel;
    };
    for (const Probe& p :
         {Probe{10, 10, 0xFF0000}, Probe{29, 19, 0xFF0000}, Probe{30, 19, kBackground},
          Probe{5, 30, kBackground}, Probe{40, 5, kPicture}, Probe{47, 10, kPicture},
          Probe{48, 10, kBackground}, Probe{99, 59, kBackground}}) {
        EXPECT_EQ(shown.pixel(p.x, p.y + top) & 0xFFFFFF, p.pixel) << p.x << "," << p.y;
    }
    // The context is gone with the paint.
    EXPECT_EQ(SinkOf(wnd.seen), nullptr);
}

} // namespace
