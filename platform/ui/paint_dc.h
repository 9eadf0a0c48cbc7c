// CPaintDC: the drawing context of a window inside its WM_PAINT.
#pragma once

#include <memory>

#include "platform/gdi/dc.h"
#include "platform/ui/win_messages.h"

class CWnd;
class QPainter;

namespace ui_detail {
class PainterSink;
}

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint; // the part of the client area that needs painting
};

// Draws on the window's client area: m_hDC is a context of the drawing layer
// whose fills and blits (::FillRect, ::BitBlt, DrawIcon, WM_ICONERASEBKGND's
// wParam) land on the window. A memory context made compatible with it is
// compatible with the screen, as every memory context of the drawing layer is.
class CPaintDC : public CDC {
public:
    // Begins painting wnd. It draws only while wnd handles a WM_PAINT that came
    // from Qt; anywhere else it has nothing to draw on, m_hDC is null and its
    // blits fail.
    explicit CPaintDC(CWnd* wnd);
    // Ends painting.
    ~CPaintDC() override;

    // SRCCOPY of the bitmap selected into src, drawn from that bitmap's own
    // memory without a copy, in either row order. Source pixels outside the
    // bitmap draw nothing, leaving what the window showed there.
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                DWORD rop) override;

    PAINTSTRUCT m_ps{};

private:
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<ui_detail::PainterSink> m_sink;
};
