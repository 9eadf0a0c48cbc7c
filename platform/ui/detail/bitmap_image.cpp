// Copies between QImage and the drawing layer's bitmaps.
#include "platform/ui/detail/bitmap_image.h"

#include <QPainter>
#include <QRect>

namespace ui_detail {

HBITMAP BitmapFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    // After the conversion each pixel is one 32-bit value, so the loop below can copy whole words
    // whatever format the image came in.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // A negative height stores rows top-down, as QImage does.
    const BITMAPINFO info = RgbBitmapInfo(rgb.width(), -rgb.height());
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr)
        return nullptr;
    // The memory belongs to the bitmap and goes away with it. Rows of 32-bit pixels need no
    // padding, so row y starts exactly y * width pixels in.
    auto* out = static_cast<std::uint32_t*>(bits);
    const auto width = static_cast<std::size_t>(rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        std::uint32_t* row = out + static_cast<std::size_t>(y) * width;
        // RGB32 keeps 0xFF in the top byte, which the drawing layer's pixels leave at 0.
        for (std::size_t x = 0; x < width; ++x)
            row[x] = in[x] & 0x00FFFFFFu;
    }
    return bitmap;
}

void DrawImageCrisp(QPainter& painter, const QRect& area, const QImage& image) {
    if (image.isNull() || area.isEmpty())
        return;
    QSize size = image.size();
    // Only shrinks, never enlarges. A 200x100 picture in a 50x50 area becomes 50x25. A 1000x1 one
    // in 100x100 would round to 100x0, which cannot be drawn, so each side is kept at 1 or more.
    if (size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QRect target(area.x() + (area.width() - size.width()) / 2,
                       area.y() + (area.height() - size.height()) / 2, size.width(), size.height());
    // At its own size the picture is drawn as it is, without a scaled copy.
    if (size == image.size()) {
        painter.drawImage(target.topLeft(), image);
        return;
    }
    painter.drawImage(target.topLeft(),
                      image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

} // namespace ui_detail
