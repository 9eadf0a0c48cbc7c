// CPaintDC with a QPainter on the widget being painted.
#include "platform/ui/paint_dc.h"

#include <algorithm>
#include <cstdint>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/detail/message_frame.h"
#include "platform/ui/wnd.h"

CPaintDC::CPaintDC(CWnd* wnd) {
    ui_detail::MessageFrame* frame = ui_detail::CurrentFrame();
    QWidget* widget = wnd != nullptr ? wnd->GetWidget() : nullptr;
    // Qt lets a widget be painted only from inside its paint event.
    if (frame == nullptr || widget == nullptr || frame->wnd != wnd || frame->widget != widget ||
        frame->event == nullptr || frame->event->type() != QEvent::Paint)
        return;
    const QRect area = static_cast<const QPaintEvent*>(frame->event)->rect();
    m_ps.fErase = TRUE;
    m_ps.rcPaint =
        RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    m_painter = std::make_unique<QPainter>(widget);
}

CPaintDC::~CPaintDC() = default;

BOOL CPaintDC::BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                      DWORD rop) {
    DCPixels pixels;
    if (m_painter == nullptr || src == nullptr || rop != SRCCOPY ||
        !GetDCPixels(src->GetSafeHdc(), &pixels))
        return FALSE;

    // The part of the source block that lies on the bitmap, in 64 bits so that
    // extreme arguments cannot overflow.
    const std::int64_t left = std::max<std::int64_t>(srcX, 0);
    const std::int64_t top = std::max<std::int64_t>(srcY, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{srcX} + width, pixels.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{srcY} + height, pixels.height);
    if (left >= right || top >= bottom)
        return TRUE;
    const int blockWidth = static_cast<int>(right - left);
    const int blockHeight = static_cast<int>(bottom - top);
    const int destX = static_cast<int>(x + (left - srcX));
    const int destY = static_cast<int>(y + (top - srcY));

    // A view of the bitmap's memory as it lies, rows in memory order.
    const QImage memory(reinterpret_cast<const uchar*>(pixels.bits), pixels.width, pixels.height,
                        static_cast<qsizetype>(pixels.bytesPerRow), QImage::Format_RGB32);
    if (!pixels.bottomUp) {
        m_painter->drawImage(
            QPoint(destX, destY), memory,
            QRect(static_cast<int>(left), static_cast<int>(top), blockWidth, blockHeight));
        return TRUE;
    }
    // Bottom-up rows: picture row r is memory row height - 1 - r, so the block
    // is drawn upside down from memory rows [height - bottom, height - top).
    const int memoryTop = static_cast<int>(pixels.height - bottom);
    m_painter->save();
    m_painter->translate(destX, destY + blockHeight);
    m_painter->scale(1, -1);
    m_painter->drawImage(QPoint(0, 0), memory,
                         QRect(static_cast<int>(left), memoryTop, blockWidth, blockHeight));
    m_painter->restore();
    return TRUE;
}
