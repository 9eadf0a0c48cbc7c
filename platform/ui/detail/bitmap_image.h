// Pictures between Qt and the drawing layer, and the one way controls show them.
#pragma once

#include <QImage>

#include "platform/gdi/gdi.h"

class QPainter;
class QRect;

namespace ui_detail {

// A top-down 32-bit bitmap of the drawing layer holding image's pixels; null
// for a null image or when the memory cannot be had.
HBITMAP BitmapFromImage(const QImage& image);

// Draws image centred in area at its own pixel size. A picture larger than the
// area is scaled down to fit, keeping its proportions, by whole pixels and never
// blended, so that black line drawings stay sharp.
void DrawImageCrisp(QPainter& painter, const QRect& area, const QImage& image);

} // namespace ui_detail
