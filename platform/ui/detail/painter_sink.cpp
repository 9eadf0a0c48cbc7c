// Fills and blits on a QPainter.
#include "platform/ui/detail/painter_sink.h"

#include <QImage>

namespace ui_detail {

void PainterSink::Fill(const RECT& rect, std::uint32_t pixel) {
    m_painter.fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                       QColor::fromRgb(static_cast<QRgb>(pixel | 0xFF000000U)));
}

void PainterSink::Blit(int x, int y, const DCPixels& source, int sourceX, int sourceY, int width,
                       int height) {
    // A view of the bitmap's memory as it lies, rows in memory order.
    const QImage memory(reinterpret_cast<const uchar*>(source.bits), source.width, source.height,
                        static_cast<qsizetype>(source.bytesPerRow), QImage::Format_RGB32);
    if (!source.bottomUp) {
        m_painter.drawImage(QPoint(x, y), memory, QRect(sourceX, sourceY, width, height));
        return;
    }
    // Bottom-up rows: picture row r is memory row height - 1 - r, so the block
    // is drawn upside down from memory rows [height - bottom, height - top).
    const int memoryTop = static_cast<int>(source.height) - (sourceY + height);
    m_painter.save();
    m_painter.translate(x, y + height);
    m_painter.scale(1, -1);
    m_painter.drawImage(QPoint(0, 0), memory, QRect(sourceX, memoryTop, width, height));
    m_painter.restore();
}

} // namespace ui_detail
