// A device context's drawing on a QPainter: how window contexts draw.
#pragma once

#include <QPainter>

#include "platform/gdi/surface_sink.h"

namespace ui_detail {

class PainterSink : public SurfaceSink {
public:
    // The painter's origin is the client area's top-left corner.
    explicit PainterSink(QPainter& painter) : m_painter(painter) {}

    void Fill(const RECT& rect, std::uint32_t pixel) override;
    // Draws straight from the bitmap's memory, without a copy, in either row order.
    void Blit(int x, int y, const DCPixels& source, int sourceX, int sourceY, int width,
              int height) override;

    QPainter& Painter() { return m_painter; }

private:
    QPainter& m_painter;
};

} // namespace ui_detail
