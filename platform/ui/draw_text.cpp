/*
 * Draws or measures one line of text with Qt's application font on the pixels a device context
 * holds. The text colour sits in the context's DcState, where SetTextColor swaps it and the next
 * DrawTextA reads it. Drawing wraps the context's own pixel memory in a QImage, so the painter's
 * strokes land there with no copy back.
 */
#include "platform/ui/draw_text.h"

#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/gdi/gdi.h"
#include "platform/gdi/object_table.h"

namespace {

using gdi_detail::DcState;
using gdi_detail::ObjectTable;

// Red is the lowest byte of a COLORREF: 0x000080FF gives red 255, green 128, blue 0.
QColor ColourOf(COLORREF colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    if (state == nullptr)
        return 0;
    const COLORREF previous = state->textColor;
    state->textColor = color;
    return previous;
}

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
    if (text == nullptr || rect == nullptr) {
        return 0;
    }
    const QString line =
        QString::fromLatin1(text, count < 0 ? static_cast<qsizetype>(std::strlen(text))
                                            : static_cast<qsizetype>(count));
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // Measuring returns before the context is looked up, so it works with a null dc too.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + metrics.horizontalAdvance(line);
        rect->bottom = rect->top + metrics.height();
        return metrics.height();
    }
    const DcState* state = ObjectTable::Instance().Get<DcState>(dc);
    DCPixels pixels;
    if (state == nullptr || !GetDCPixels(dc, &pixels) || pixels.width <= 0 || pixels.height <= 0) {
        return 0;
    }
    // The pixels are 0x00RRGGBB words, which is Qt's RGB32, seen in memory order; a picture
    // stored bottom-up is drawn on through a flip, which its row order undoes.
    QImage image(reinterpret_cast<uchar*>(pixels.bits), pixels.width, pixels.height,
                 static_cast<qsizetype>(pixels.bytesPerRow), QImage::Format_RGB32);
    QPainter painter(&image);
    // Maps y to height - y: in a picture 100 high, y 0 falls on the far edge of memory, where a
    // bottom-up picture keeps its top row.
    if (pixels.bottomUp) {
        painter.translate(0, pixels.height);
        painter.scale(1, -1);
    }
    painter.setFont(font);
    painter.setPen(ColourOf(state->textColor));
    const QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    painter.setClipRect(box);
    // DT_CENTER wins when DT_RIGHT is set as well.
    Qt::Alignment alignment = (format & DT_CENTER)  ? Qt::AlignHCenter
                              : (format & DT_RIGHT) ? Qt::AlignRight
                                                    : Qt::AlignLeft;
    alignment |= (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    painter.drawText(box, static_cast<int>(alignment | Qt::TextSingleLine), line);
    return metrics.height();
}
